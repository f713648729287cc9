#pragma once
/* The network link to the controller's DSP boards: 16 board slots over UDP, datagram primitives,
 * Forth command lines with classified replies, and the "make-me-boss" claim.
 *
 * A plain C interface with 8-bit texts. The library takes no locks: every call that addresses a
 * board must be serialised by the caller, and the reply text of sforth_text copied out before the
 * next call. */

#ifdef __cplusplus
extern "C" {
#endif

/* Results beside the ones each function lists. */
enum {
    NUBO_COMMAND_TOO_LONG = -4 /* sforth_command: a text above 254 characters, nothing sent */
};

/* Reply classes (sforth_lasterr, sforth_command, make_me_boss). */
enum {
    NUBO_REPLY_OK = 1,         /* " ok\n" */
    NUBO_REPLY_COMPILED = 2,   /* " compiled\n" */
    NUBO_REPLY_ERROR = 3,      /* '^' */
    NUBO_REPLY_INCOMPLETE = 4, /* no marker before the reads timed out */
    NUBO_REPLY_NONE = 5        /* sforth_text: no echo, not even to the recovery line */
};

/* Start and stop; status. */
int init_sharc_lib(void);
int shutdown_sharc_lib(void);
int get_nubo_status(int* error, int* count, int* pairs); /* pairs: room for 32 entries */
const char* nubo_dll_revision(void);

/* Slots. address: dotted IPv4 or "INADDR_ANY"; -3 for a text that names no board. */
int open_sharc(const char* address, int port);
int open_sharc_rec(int port);
int close_sharc(int sharc_num);
void set_read_timeout(int sharc_num, int sec, int usec);

/* Datagrams on a slot. Reads wait at most the slot's read time-out (-3 on silence). */
int byte_send_to_sharc(int sharc_num, int len, const char* data);
int byte_read_from_sharc(int sharc_num, int* size, char* buf);
int string_read_from_sharc(int sharc_num, int* size, char* buf);
int send_to_sharc(int sharc_num, int count, int* words);
int read_from_sharc(int sharc_num, int* count, int* words);

/* Forth text channel. */
int sforth_command(int sharc_num, const char* text, char* reply, int size);
char* sforth_text(int sharc_num, const char* text);
int sforth_lasterr(void);
int make_me_boss(int sharc_num);

/* Kernel channel: word datagrams to the board's kernel port (12) and reply port (10). The slot's
 * own port is set for the call and restored. */
int set_sharc_kernel_ports(int kernel_port, int reply_port); /* 0, or -1 for a port out of range */
int send_to_sharc_krnl(int sharc_num, int count, int* words);
int read_from_sharc_krnl(int sharc_num, int* count, int* words);
int send_to_sharc_reply(int sharc_num, int count, int* words);
/* Loads a COFF program into the board and starts it; mode 1 also restarts the board's network
 * and claims it again. 0; -1 for a mode other than 0 or 1; errno when the file cannot be opened;
 * 1 when it cannot be loaded or the board stops answering. */
int coff_load(int sharc_num, const char* path, int mode);

/* UDP data daemon: a thread collects the datagrams of up to ten local ports (rows 0 to 9). */
int init_udp_daemon(void);
int arm_udp_daemon(int port, int size);      /* the row; -1 none free or size < 1; or the port's error */
int disarm_udp_daemon(void);                 /* -1 when not running; closes every port it opened */
int get_udp_daemon_buff_size(int row);       /* -1 for a free row */
/* Copies up to *length collected bytes and reports how many; the rest stays for the next call.
 * *length := -1 when the daemon does not run or the row is free. */
void get_udp_daemon_data(int row, int* length, void* destination);
/* Exchanges the row's buffers and returns the filled one (valid until the next exchange);
 * *count := its bytes, or -1. swap: words from network order. */
int* get_udp_daemon_buf(int row, int* count, int swap);
/* "ADC1.dat" (and "ADC2.dat" when split) in the current folder: 0; -1 / -2 when ADC1 / ADC2
 * cannot be written (split), -3 when ADC1 cannot be written (not split). */
int write_udp_daemon_data_file(int row, int split);

/* BOOTP server: answers one boot request, with the address to hand out, then ends.
 * board_filter -1 and hardware words all 0 filter nothing. */
int arm_bootp(int port, int board_filter, int hw0, int hw1, int hw2, int hw3, const char* address);
int disarm_bootp(void);
int bootp_probe(void);
/* Where replies go: 255.255.255.255 port 68 unless set; taken when the server is armed. 0 or -1. */
int set_bootp_reply_address(const char* address, int port);

/* TFTP server: serves files under root to requests from the server address's /24 network whose
 * names begin with strip_prefix. log: empty for "tftp_server.log"; a relative path is placed
 * beside the program (or in the per-user data folder). */
int arm_tftp(const char* strip_prefix, const char* root, const char* address, int port, const char* log);
int disarm_tftp(void);
int tftp_probe(void);
/* Names relative to root, separated by ';', that a write request may create or replace
 * ("sweepresponse.dat" unless set); compared without regard to ASCII case. */
void set_tftp_write_list(const char* names);

#ifdef __cplusplus
}

/* In C++ the name "platform" is the platform layer's namespace, so the export is reached as
 * nubo::platform(); the symbol is the same unmangled "platform". */
namespace nubo {
extern "C" const char* platform(void);
}
#else
const char* platform(void); /* the build platform */
#endif
