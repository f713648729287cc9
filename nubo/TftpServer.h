#pragma once
// The TFTP server from which the controller's boards fetch their scripts and on which they store
// their result file: one server thread, one thread per transfer, and a text log of both.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "nubo/ServerState.h"
#include "platform/Net.h"

namespace nubo {

class TftpServer {
public:
    // States read by tftp_probe.
    enum : int {
        kNotArmed = 0,
        kListening = 1,
        kWaitFailed = 4,
        kWrongLength = 5,
        kWrongOpcode = 6,
        kOtherNetwork = 7,
    };
    static constexpr size_t kMaxTransfers = 16;
    // Of those, one client address is served by at most this many at a time: a host that floods
    // the server with requests cannot starve the controller's own fetches.
    static constexpr size_t kMaxTransfersPerClient = 4;

    struct Settings {
        std::string prefix;             // the requested names begin with it
        std::filesystem::path root;     // the files served lie under it
        uint32_t address = 0;           // the server's network (/24) is the only one served; bound (see Run)
        uint16_t port = 0;
        std::filesystem::path log;
    };

    static TftpServer& Instance();
    ~TftpServer();

    // From any thread: arming and disarming take turns, so a disarm on one thread (a link that
    // dropped) and the next arm on another (the reconnection) never meet.
    int Arm(Settings settings);   // 0 once listening, else an errno value
    int Disarm();                 // -1 without a server, else the state it had
    ServerState& State() { return m_state; }

    void SetWriteList(std::string_view names);

    // A read or write request as it arrived: opcode, name and mode (at most 63 characters).
    struct RequestText {
        uint16_t opcode = 0;
        std::string name;
        std::string mode;
    };
    // nullopt when the name or the mode does not end with a zero inside the datagram.
    static std::optional<RequestText> ReadRequest(std::span<const uint8_t> packet);
    // Where the request leads under the root: nullopt without the prefix, for a write off the
    // list, and for any name that would leave the root.
    std::optional<std::filesystem::path> LocalPath(const RequestText& request) const;
    // Prefix and root for LocalPath without a running server.
    void SetSettingsForTesting(Settings settings);

    // Waits until the predicate holds, testing it again after every log write; for tests, which
    // read the log to see what the server did.
    bool WaitForLogged(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

    // The name of the list entry that a requested rest (after the prefix) stands for.
    std::optional<std::string> WritableName(std::string_view rest) const;

    // What a transfer says to its board and hears from it: a transfer's own UDP socket, or what a
    // test or a fuzz target puts in its place.
    class TransferLink {
    public:
        virtual ~TransferLink() = default;
        // One datagram to the board: the bytes sent or -errno.
        virtual long Send(std::string_view packet) = 0;
        // The board's next datagram within the time-out: its length (what fits the buffer), 0 on
        // time-out, -1 when the wait fails.
        virtual long Receive(std::span<uint8_t> buffer, int64_t timeoutUs) = 0;
        virtual int Descriptor() const { return -1; }   // for the log
    };
    // The transfers of a read request (the file at path sent block by block) and of a write
    // request (the blocks stored at path, which keeps its old bytes unless all of them arrive).
    void SendFileOver(TransferLink& link, const std::filesystem::path& path);
    void ReceiveFileOver(TransferLink& link, const std::filesystem::path& path);

private:
    struct Request {
        platform::Ipv4Endpoint peer;
        std::filesystem::path path;
        std::string mode;
        int opcode = 0;
        uint32_t local = 0;   // the server's bound address: the transfer answers from it
    };
    struct Transfer {
        uint32_t client = 0;   // the requester's address
        std::jthread thread;
        std::atomic<bool> bDone{false};
    };

    TftpServer() = default;
    void Run(std::stop_token stop);
    void Serve(platform::UdpSocket& socket, std::stop_token stop);
    int Bind(platform::UdpSocket& socket);
    void CloseLog();
    void Accept(platform::UdpSocket& socket, const uint8_t* packet, long length, const platform::Ipv4Endpoint& from);
    void StartTransfer(Request request);
    void SendFile(const Request& request);
    void ReceiveFile(const Request& request);
    void Log(const std::string& text);
    void SendError(platform::UdpSocket& socket, const platform::Ipv4Endpoint& to, int code);
    void SendError(TransferLink& link, int code);

    int DisarmLocked();   // with m_armMutex held

    std::mutex m_armMutex;   // Arm and Disarm, and with them m_thread and m_settings
    Settings m_settings;     // written by Arm while no server thread runs
    ServerState m_state;
    std::mutex m_logMutex;
    FILE* m_log = nullptr;
    std::condition_variable m_logged;
    mutable std::mutex m_listMutex;
    std::vector<std::string> m_writeList{"sweepresponse.dat"};
    std::list<Transfer> m_transfers;   // the server thread's own
    std::atomic<bool> m_bThreadEnded{false};
    std::atomic<int> m_nThreadResult{0};
    uint32_t m_nBoundAddress = 0;   // the server thread's own
    std::jthread m_thread;
};

}  // namespace nubo
