#pragma once
// UDP and TCP sockets and readiness waits over POSIX sockets, in the shape the system's network code
// expects: results are 0 / byte counts or errno values, interrupted calls are retried inside,
// and a thread blocked in a wait can be released from any other thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr uint32_t kIpv4Any = 0x00000000;         // 0.0.0.0
inline constexpr uint32_t kIpv4Loopback = 0x7F000001;    // 127.0.0.1
inline constexpr uint32_t kIpv4Broadcast = 0xFFFFFFFF;   // 255.255.255.255

// An IPv4 address and port, both in host order.
struct Ipv4Endpoint {
    uint32_t address = kIpv4Any;
    uint16_t port = 0;

    friend bool operator==(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};

// Dotted IPv4 text: exactly four decimal parts 0 to 255, nothing before or after. The result is
// in host order; anything else gives nullopt.
std::optional<uint32_t> ParseIpv4(std::string_view text);
std::string FormatIpv4(uint32_t address);   // "127.0.0.1"
std::string FormatEndpoint(const Ipv4Endpoint& endpoint);   // "127.0.0.1:11"

// A UDP socket over IPv4; move-only, closed on destruction.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the socket (closing one held before); 0 or errno.
    int Open();
    // 0 or errno; port 0 takes a free port (LocalEndpoint tells which).
    int Bind(const Ipv4Endpoint& local);
    // The bound address and port; nullopt when closed or the system cannot tell.
    std::optional<Ipv4Endpoint> LocalEndpoint() const;

    // One datagram; bytes sent or -errno.
    long SendTo(std::span<const std::byte> data, const Ipv4Endpoint& to);
    long SendTo(std::string_view text, const Ipv4Endpoint& to);
    // Waits for one datagram and stores what fits; returns the datagram's full length (the bytes
    // beyond the buffer are dropped) or -errno. sender may be null.
    long ReceiveFrom(std::span<std::byte> buffer, Ipv4Endpoint* sender);
    // As ReceiveFrom without waiting: -EAGAIN when no datagram is queued.
    long TryReceiveFrom(std::span<std::byte> buffer, Ipv4Endpoint* sender);

    int SetBroadcast(bool allowed);       // 0 or errno
    int SetReceiveBufferSize(int bytes);  // 0 or errno

    // 0 or errno; the descriptor is released either way.
    int Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }   // -1 when closed

private:
    long Receive(std::span<std::byte> buffer, Ipv4Endpoint* sender, int flags);

    int m_fd = -1;
};

// A TCP socket over IPv4 (a listener or one connection); move-only, closed on destruction.
// Waits for a connection or for bytes go through Poll on Descriptor(), so another thread can end
// them with Poll::Wake instead of closing the socket under the waiting thread.
class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Creates the socket (closing one held before); 0 or errno.
    int Open();
    // 0 or errno, with SO_REUSEADDR; port 0 takes a free port (LocalEndpoint tells which).
    int Bind(const Ipv4Endpoint& local);
    int Listen(int backlog);   // 0 or errno
    // Waits for one connection; 0 or errno. peer may be null.
    int Accept(TcpSocket& connection, Ipv4Endpoint* peer);
    // 0, ECONNREFUSED, ETIMEDOUT after timeoutMs (negative: the system's own time-out) or errno.
    int Connect(const Ipv4Endpoint& to, int timeoutMs);

    std::optional<Ipv4Endpoint> LocalEndpoint() const;
    std::optional<Ipv4Endpoint> PeerEndpoint() const;

    // Sends every byte, continuing short writes; bytes sent or -errno (-EPIPE once the peer has
    // gone, never a signal).
    long Send(std::span<const std::byte> data);
    long Send(std::string_view text);
    // Waits for bytes; bytes received, 0 when the peer closed, or -errno.
    long Receive(std::span<std::byte> buffer);
    // As Receive without waiting: -EAGAIN when nothing is there.
    long TryReceive(std::span<std::byte> buffer);

    int SetReceiveBufferSize(int bytes);   // 0 or errno
    int Shutdown();                        // both directions; 0 or errno

    // 0 or errno; the descriptor is released either way.
    int Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }   // -1 when closed

private:
    long ReceiveWith(std::span<std::byte> buffer, int flags);

    int m_fd = -1;
};

// Waits until one of the watched descriptors is readable. One thread waits at a time; Wake may
// be called from any thread and ends the running wait, or the next one, at once.
class Poll {
public:
    static constexpr int64_t kInfinite = -1;   // wait without a time-out

    struct Result {
        int error = 0;              // errno of a failed wait, else 0
        bool bWoken = false;        // ended by Wake
        std::vector<int> ready;     // readable descriptors, in the order they were added
    };

    Poll();   // throws std::system_error when the wake descriptor cannot be created
    ~Poll();
    Poll(const Poll&) = delete;
    Poll& operator=(const Poll&) = delete;

    void Add(int descriptor);
    void Remove(int descriptor);

    // Waits up to timeoutUs microseconds (or kInfinite); a signal resumes the wait for the time
    // left. Empty ready list and no error on time-out.
    Result Wait(int64_t timeoutUs);
    void Wake();

    // One descriptor: 1 when readable within the time-out, 0 on time-out, -errno on failure.
    static int WaitReadable(int descriptor, int64_t timeoutUs);

private:
    int m_wakeFd = -1;              // eventfd
    std::vector<int> m_descriptors;
};

}  // namespace platform
