#pragma once
// The socket family of the communication layer: a receive side (a bound socket, a receive thread
// that only queues what arrives, a process thread that a derived class supplies) and a send side
// (a socket aimed at a peer, a queue and a send thread). Both queues are bounded by their
// semaphores, and every thread is stopped and joined by the object that owns it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <thread>

#include "platform/Net.h"
#include "platform/Sync.h"

// One packet: its bytes, held in whole 32-bit words (the last one padded), and its length.
struct SSocketData {
    std::unique_ptr<int32_t[]> pData;
    unsigned nLength = 0;   // bytes

    std::span<std::byte> Bytes() { return {reinterpret_cast<std::byte*>(pData.get()), pData ? nLength : 0u}; }
    std::span<const std::byte> Bytes() const
    {
        return {reinterpret_cast<const std::byte*>(pData.get()), pData ? nLength : 0u};
    }
};

// A zeroed buffer for `bytes` bytes in whole words, as the socket classes take and hand out.
std::unique_ptr<int32_t[]> AllocateSocketBuffer(unsigned bytes);

// Results of the socket operations, in the communication layer's shared numbering.
namespace SocketResult {
inline constexpr int kDone = 0;
inline constexpr int kNoSocket = 1;            // none, or creating or accepting one failed
inline constexpr int kNoLocalPort = 2;
inline constexpr int kThreadRunning = 3;
inline constexpr int kBindFailed = 4;
inline constexpr int kLibraryFailed = 5;
inline constexpr int kReceiveStopped = 6;
inline constexpr int kReceiveQueueEmpty = 7;
inline constexpr int kReceiveTimedOut = 8;
inline constexpr int kSendStopped = 9;
inline constexpr int kSendQueueEmpty = 10;
inline constexpr int kListenFailed = 13;
inline constexpr int kReceiveSocketOpen = 24;
inline constexpr int kSendSocketOpen = 25;
inline constexpr int kConnectFailed = 32;
}  // namespace SocketResult

// The base of the socket family. The kind of socket (datagram or stream) comes from the derived
// class, which holds the sockets and supplies the few primitives declared at the end.
//
// Threads: the receive thread calls OnReceive (and ConvertReceived); the process thread runs
// ProcessThreadProc; the send thread calls SendData. A class that overrides a thread's body
// calls StopThreads() first in its own destructor, so no thread runs into a half-destroyed object.
class CBaseSocket {
public:
    static constexpr long kSendQueueMaximum = 100;
    static constexpr long kReceiveQueueMaximum = 100000;
    static constexpr int kDefaultReceiveBufferSize = 2048;

    CBaseSocket();
    virtual ~CBaseSocket();
    CBaseSocket(const CBaseSocket&) = delete;
    CBaseSocket& operator=(const CBaseSocket&) = delete;

    // Sends the record's bytes once to the peer; bytes sent or -1.
    virtual int SendData(SSocketData& data) = 0;
    virtual void SendThreadProc();
    virtual void ProcessThreadProc();   // nothing here: the derived classes interpret the packets
    // Queues a packet to send and takes `data` (a buffer of at least `length` bytes, see
    // AllocateSocketBuffer); the number of queued packets. 0 while sending is stopped or the
    // queue is full: `data` then stays the caller's, unchanged.
    virtual int QueueSend(std::unique_ptr<int32_t[]>& data, unsigned length);
    // Prepares the send side towards `address` (dotted IPv4; null: the local host) and `port`:
    // 25 when a send socket exists, 1 when the address does not parse or the socket cannot be
    // made, 0.
    virtual int OpenSendSocket(int port, const char* address);
    // Takes a received buffer, converts it and queues it; the queue length, or 0 when the packet
    // was dropped (queue full, or its lock taken while m_bDropWhenBusy is set).
    virtual int OnReceive(std::unique_ptr<int32_t[]> data, unsigned length);
    // Waits for a received packet: 6 when the receive side is stopped, 7 when the queue is empty,
    // 0 with the oldest packet moved into `out`.
    virtual int GetReceivedData(SSocketData& out);
    virtual void ReceiveThreadProc();
    // A right-sized copy as whole words, each from network order when m_bSwapOnReceive is set;
    // the 1 to 3 bytes after the last whole word are kept unchanged.
    virtual std::unique_ptr<SSocketData> ConvertReceived(std::unique_ptr<int32_t[]> data, unsigned length);
    // The same towards network order under m_bSwapOnSend.
    virtual std::unique_ptr<SSocketData> ConvertForSend(std::unique_ptr<int32_t[]> data, unsigned length);

    enum class ESocket { Receive, Send };
    // Creates the receive or the send socket (closing one held before): 1 on failure, 0.
    virtual int CreateSocket(ESocket which) = 0;
    // 2 without a local port, 1 without a receive socket, 3 when a receive thread exists, else
    // starts it and returns once it runs: 0.
    virtual int StartReceiving();
    // Ends the receive thread (waking it), closes the receive socket and posts the number of
    // receive calls since Bind to the user interface; 0.
    virtual int StopReceiving();

    // false (and the peer unchanged) when `address` is not dotted IPv4; null: the local host.
    bool SetPeerAddress(int port, const char* address);
    // Binds a new receive socket to the bind address (any, unless set) and `port` (0: a free
    // one, which becomes the local port): 24 when a receive socket exists, CreateSocket's error,
    // 4 when binding fails, 0.
    int Bind(int port);
    // The local address later binds take (host order); servers for other programs keep to one.
    void SetBindAddress(uint32_t host) { m_nBindAddress = host; }
    // Starts the process thread: 3 when one exists, 0.
    int StartProcessing();
    // Ends the process thread and waits for it.
    void StopProcessing();
    // Starts the send thread once it runs: 1 without a send socket, 3 when one exists, 0.
    int StartSending();
    // Waits for a packet to send: 9 when stopped, 10 when the queue is empty, 0 with the oldest
    // packet moved into `out`.
    int GetNextToSend(SSocketData& out);
    // Stops queueing, ends the send thread and closes the send socket.
    void StopSending();
    // Free what is queued; what is freed is written to the run log.
    void ClearReceiveQueue();
    void ClearSendQueue();

    int GetLocalPort() const { return m_nLocalPort; }
    platform::Ipv4Endpoint GetPeerAddress() const;
    size_t ReceiveQueueLength();
    size_t SendQueueLength();
    long ReceiveDropCount() const { return m_nReceiveDropped; }   // full queue, since Bind

    std::atomic<int> m_nPacketsReceived{0};   // receive calls since Bind, delivered or not
    std::atomic<bool> m_bSwapOnSend{true};
    std::atomic<bool> m_bSwapOnReceive{true};
    std::atomic<bool> m_bDropWhenBusy{false};

protected:
    // Stops and joins every thread of the object and frees the queues. Idempotent.
    void StopThreads();
    // Appends a ready record to the receive queue within its bound; as OnReceive.
    int AppendReceived(std::unique_ptr<SSocketData> record);
    // Closes the send socket, or leaves that to StopReceiving while a receive thread may still
    // wait on it (the Forth console receives on its send socket).
    void RetireSendSocket();

    // The primitives of the socket kind. Descriptors are -1 when there is no socket.
    virtual int BindSocket(const platform::Ipv4Endpoint& local) = 0;   // the receive socket; errno
    virtual int SocketDescriptor(ESocket which) const = 0;
    virtual std::optional<platform::Ipv4Endpoint> SocketEndpoint(ESocket which) const = 0;
    // One packet from the receive socket without waiting: its full length or -errno.
    virtual long ReceivePacket(std::span<std::byte> buffer) = 0;
    virtual void CloseSocket(ESocket which) = 0;
    // Ends a send that blocks on a slow peer (stream sockets); called before the send thread is
    // joined.
    virtual void InterruptSending() {}

    // Send side.
    platform::Event m_sendThreadStarted{platform::Event::ResetMode::Manual};
    platform::Semaphore m_sendSemaphore{0, kSendQueueMaximum};   // one count per queued packet
    platform::Event m_sendStopEvent{platform::Event::ResetMode::Auto};
    platform::CriticalSection m_csSendQueue;
    std::deque<std::unique_ptr<SSocketData>> m_sendQueue;
    platform::Ipv4Endpoint m_peerAddress{platform::kIpv4Loopback, 0};
    bool m_bStopSending = false;                // guarded by m_csSendQueue
    std::atomic<bool> m_bSendSocketRetired{false};   // stopped, or reset by the peer: no more sends

    // Receive side.
    platform::Event m_receiveThreadStarted{platform::Event::ResetMode::Manual};
    std::atomic<bool> m_bStopReceiving{false};
    platform::Event m_receiveStopEvent{platform::Event::ResetMode::Auto};
    platform::Semaphore m_receiveSemaphore{0, kReceiveQueueMaximum};   // one count per queued packet
    platform::CriticalSection m_csReceiveQueue;
    std::deque<std::unique_ptr<SSocketData>> m_receiveQueue;
    platform::Ipv4Endpoint m_localAddress;
    std::atomic<uint32_t> m_nBindAddress{platform::kIpv4Any};
    std::atomic<int> m_nLocalPort{0};
    int m_nReceiveBufferSize = kDefaultReceiveBufferSize;
    std::atomic<long> m_nReceiveDropped{0};
    std::atomic<bool> m_bStopProcessing{false};
    platform::Poll m_receivePoll;   // the receive thread waits here; StopReceiving wakes it
    bool m_bCloseSendWithReceive = false;   // StopSending left the send socket to StopReceiving

    // Guards creating and closing the sockets against the threads that look at them.
    mutable platform::CriticalSection m_csSockets;

    // Last: joined before the members above go away.
    std::jthread m_sendThread;
    std::jthread m_processThread;
    std::jthread m_receiveThread;
};
