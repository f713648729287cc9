#pragma once
/* The C interface of the data-file library: opens a data file and reads its pages into flat
   records. Every function returns an error code (enum qmv_error); 0 is success. Texts are
   UTF-16, zero-terminated, cut to fit their fields. The header is valid C and C++. */

#include <stdint.h>

#ifdef __cplusplus
#include "platform/WinTypes.h"
#include "qmvfileformat/RectSize.h"
#else
#include <stddef.h>
#include <uchar.h>
typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef struct qmv_rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} qmv_rect;
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum qmv_error {
    QMV_OK = 0,
    QMV_FILE_NOT_FOUND = 1,     /* the file or its path does not exist */
    QMV_ACCESS_DENIED = 2,
    QMV_NULL_HANDLE = 3,
    QMV_PAGE_NOT_FOUND = 4,
    QMV_NULL_ARGUMENT = 5,
    QMV_NO_DATA = 6,            /* the page has no values */
    QMV_BUFFER_TOO_SMALL = 7,   /* kyv_pagedata.size then tells the bytes needed */
    QMV_OPEN_FAILED = 8,        /* any other failure to open */
};

/* An open data file. */
typedef struct qmv_file* qmv_handle;

/* A page's identity and label (2064 bytes). */
typedef struct kyv_page {
    GUID id;
    char16_t label[1024];
} kyv_page;

/* A caller's buffer for a page's values. size is the buffer's capacity in bytes on entry and
   the bytes of the values on return.
   The record was 8 bytes where pointers are 32-bit; because it holds a pointer it cannot keep
   that layout here: with 64-bit pointers it is 16 bytes (size, padding, pointer). */
typedef struct kyv_pagedata {
    uint32_t size;
    void* buffer;
} kyv_pagedata;

/* A page's header (34988 bytes). */
typedef struct kyv_pageheader {
    GUID id;                           /* 0x0000 */
    int32_t pagedatatype;              /* 0x0010 */
    int32_t source;                    /* 0x0014 */
    int32_t linetype;                  /* 0x0018 */
    qmv_rect rect;                     /* 0x001C: x origin, y origin, width, height */
    int32_t pagedatasize;              /* 0x002C: bytes of the values */
    float xscale;                      /* 0x0030 */
    float yscale;
    float zscale;
    float xyscale;
    float xoffset;
    float yoffset;
    float zoffset;
    float period;
    float bias;
    float current;
    float angle;
    int32_t scanmode;                  /* 0x005C */
    int32_t colorinfocount;            /* 0x0060 */
    int32_t gridxsize;                 /* 0x0064 */
    int32_t gridysize;                 /* 0x0068 */
    int32_t spare;                     /* 0x006C */
    int32_t spare2;                    /* 0x0070: the same value again */
    int32_t minorversion;              /* 0x0074 */
    uint8_t is32bitdata;               /* 0x0078 */
    uint8_t padding1;
    char16_t label[1024];              /* 0x007A */
    char16_t systemtext[2048];         /* 0x087A */
    char16_t sessiontext[2048];        /* 0x187A */
    char16_t usertext[2048];           /* 0x287A */
    char16_t path[1024];               /* 0x387A */
    char16_t date[1024];               /* 0x407A */
    char16_t time[1024];               /* 0x487A */
    char16_t xunits[1024];             /* 0x507A */
    char16_t yunits[1024];             /* 0x587A */
    char16_t zunits[1024];             /* 0x607A */
    char16_t xlabel[1024];             /* 0x687A */
    char16_t ylabel[1024];             /* 0x707A */
    char16_t statuschanneltext[1024];  /* 0x787A */
    char16_t completedlinecount[8];    /* 0x807A */
    char16_t oversamplingcount[8];     /* 0x808A */
    char16_t slicedvoltage[8];         /* 0x809A */
    char16_t controllerstatus[1024];   /* 0x80AA */
    uint8_t padding2[2];
} kyv_pageheader;

/* Opens a data file for reading its pages; *handle receives it. 0, or 1 (not found),
   2 (access denied), 5 (null argument), 8 (other failure); *handle is unchanged on failure. */
__attribute__((visibility("default"))) int qmv_openfile(const wchar_t* filename, qmv_handle* handle);
/* Closes the file; a null handle is ignored. */
__attribute__((visibility("default"))) int qmv_closefile(qmv_handle handle);
__attribute__((visibility("default"))) int qmv_getpagecount(qmv_handle handle, int* count);
/* One record per page, in file order; pages must have room for qmv_getpagecount records. */
__attribute__((visibility("default"))) int qmv_getpageinfoarray(qmv_handle handle, kyv_page* pages);
__attribute__((visibility("default"))) int qmv_getpageheader(qmv_handle handle, const GUID* id,
                                                             kyv_pageheader* header);
/* Copies the page's values into data->buffer when data->size can hold them; otherwise 7 with
   data->size set to the bytes needed. */
__attribute__((visibility("default"))) int qmv_getpagedata(qmv_handle handle, const GUID* id, kyv_pagedata* data);

#ifdef __cplusplus
}
#endif
