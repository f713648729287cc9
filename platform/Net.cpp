/*
 * Wraps Linux sockets, timed waits and IPv4 text in small calls that return error numbers instead
 * of throwing, apart from the Poll constructor. UdpSocket and TcpSocket each own one descriptor,
 * with -1 standing for closed, and must be opened before other calls can work. Endpoints stay in
 * host byte order until ToSockaddr and FromSockaddr convert them at the system call. Connect,
 * Poll::Wait and WaitReadable share PollFor, which keeps a fixed deadline across signals. Poll
 * adds an eventfd to its watched descriptors so that Wake can end a wait from another thread.
 */
#include "platform/Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <system_error>

#include "platform/Format.h"

namespace platform {

namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(endpoint.port);
    sa.sin_addr.s_addr = htonl(endpoint.address);
    return sa;
}

Ipv4Endpoint FromSockaddr(const sockaddr_in& sa)
{
    return {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

// Waits on the descriptors for the time left until the deadline, resuming after signals.
int PollFor(std::vector<pollfd>& fds, int64_t timeoutUs)
{
    using Clock = std::chrono::steady_clock;
    const bool bInfinite = timeoutUs < 0;
    // The deadline is fixed once, before the loop, so repeated signals cannot stretch the wait. A
    // negative time-out has no deadline and passes a null timespec to ppoll instead.
    const auto deadline = Clock::now() + std::chrono::microseconds(bInfinite ? 0 : timeoutUs);
    for (;;) {
        timespec left{};
        if (!bInfinite) {
            // Clamped at 0 because ppoll rejects a negative time; a deadline already passed
            // becomes one last check without waiting. With 1500000 microseconds left, ns is
            // 1500000000, giving 1 second and 500000000 nanoseconds.
            const auto ns = std::max<int64_t>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count());
            left.tv_sec = static_cast<time_t>(ns / 1000000000);
            left.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        const int n = ::ppoll(fds.data(), fds.size(), bInfinite ? nullptr : &left, nullptr);
        if (n >= 0 || errno != EINTR)
            return n < 0 ? -errno : n;
    }
}

// Linux releases the descriptor even when close reports an error; never close it twice.
int CloseDescriptor(int& fd)
{
    if (fd < 0)
        return 0;
    // The error is saved at once, before anything else can change errno.
    const int result = ::close(fd) == 0 ? 0 : errno;
    // Cleared on failure too: the number may already belong to a descriptor opened by another
    // thread, and a second close would hit that one.
    fd = -1;
    return result == EINTR ? 0 : result;
}

std::optional<Ipv4Endpoint> SocketName(int fd, bool bPeer)
{
    if (fd < 0)
        return std::nullopt;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int r = bPeer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    // The address is read as IPv4 only after the family confirms it, so a failed call or another
    // family gives nullopt.
    if (r != 0 || sa.sin_family != AF_INET)
        return std::nullopt;
    return FromSockaddr(sa);
}

int SetNonBlocking(int fd, bool bOn)
{
    // The current flags are read first so that only O_NONBLOCK changes and the others survive the
    // write.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return errno;
    const int wanted = bOn ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, wanted) == 0 ? 0 : errno;
}

}  // namespace

std::optional<uint32_t> ParseIpv4(std::string_view text)
{
    uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        // Digits only: from_chars would also take a sign, and "0x" must not pass either.
        size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        // Three digits at most keep the value within 999, so from_chars cannot overflow. Leading
        // zeros are allowed and stay decimal: "010" is 10.
        if (digits == 0 || digits > 3)
            return std::nullopt;
        unsigned value = 0;
        std::from_chars(text.data(), text.data() + digits, value);
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | value;
        text.remove_prefix(digits);
    }
    if (!text.empty())
        return std::nullopt;
    return address;
}

std::string FormatIpv4(uint32_t address)
{
    return Format("%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
}

std::string FormatEndpoint(const Ipv4Endpoint& endpoint)
{
    return FormatIpv4(endpoint.address) + Format(":%u", static_cast<unsigned>(endpoint.port));
}

UdpSocket::~UdpSocket()
{
    Close();
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : m_fd(other.m_fd)
{
    // The source gives up the descriptor, or both destructors would close the same number.
    other.m_fd = -1;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept
{
    // Without this test a self-move would close the socket and lose it.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int UdpSocket::Open()
{
    // The old socket goes first, so a failed Open leaves the object closed rather than holding its
    // former descriptor.
    Close();
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    m_fd = fd;
    return 0;
}

int UdpSocket::Bind(const Ipv4Endpoint& local)
{
    if (m_fd < 0)
        return EBADF;
    const sockaddr_in sa = ToSockaddr(local);
    return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
}

std::optional<Ipv4Endpoint> UdpSocket::LocalEndpoint() const
{
    return SocketName(m_fd, false);
}

long UdpSocket::SendTo(std::span<const std::byte> data, const Ipv4Endpoint& to)
{
    if (m_fd < 0)
        return -EBADF;
    const sockaddr_in sa = ToSockaddr(to);
    for (;;) {
        const ssize_t n =
            ::sendto(m_fd, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        // Zero is a success here: an empty datagram is valid.
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            return -errno;
    }
}

long UdpSocket::SendTo(std::string_view text, const Ipv4Endpoint& to)
{
    return SendTo(std::as_bytes(std::span(text.data(), text.size())), to);
}

long UdpSocket::ReceiveFrom(std::span<std::byte> buffer, Ipv4Endpoint* sender)
{
    return Receive(buffer, sender, 0);
}

long UdpSocket::TryReceiveFrom(std::span<std::byte> buffer, Ipv4Endpoint* sender)
{
    return Receive(buffer, sender, MSG_DONTWAIT);
}

// Serves both the waiting and the non-waiting receive; they differ only in flags.
long UdpSocket::Receive(std::span<std::byte> buffer, Ipv4Endpoint* sender, int flags)
{
    if (m_fd < 0)
        return -EBADF;
    for (;;) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        // MSG_TRUNC makes the result the datagram's real length even when it did not fit.
        const ssize_t n = ::recvfrom(m_fd, buffer.data(), buffer.size(), flags | MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&sa), &len);
        if (n >= 0) {
            if (sender)
                *sender = FromSockaddr(sa);
            // The count can exceed the buffer: a 300-byte datagram read into 100 bytes returns 300
            // with 100 stored. Callers must compare it with the buffer size before using it as a
            // length.
            return static_cast<long>(n);
        }
        if (errno != EINTR)
            return -errno;
    }
}

int UdpSocket::SetBroadcast(bool allowed)
{
    if (m_fd < 0)
        return EBADF;
    const int value = allowed ? 1 : 0;
    return ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0 ? 0 : errno;
}

int UdpSocket::SetReceiveBufferSize(int bytes)
{
    if (m_fd < 0)
        return EBADF;
    return ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? 0 : errno;
}

int UdpSocket::Close()
{
    return CloseDescriptor(m_fd);
}

TcpSocket::~TcpSocket()
{
    Close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int TcpSocket::Open()
{
    Close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    m_fd = fd;
    return 0;
}

int TcpSocket::Bind(const Ipv4Endpoint& local)
{
    if (m_fd < 0)
        return EBADF;
    // A server restarted on its port must not wait out the old connections' TIME_WAIT.
    const int one = 1;
    if (::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return errno;
    const sockaddr_in sa = ToSockaddr(local);
    return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
}

int TcpSocket::Listen(int backlog)
{
    if (m_fd < 0)
        return EBADF;
    return ::listen(m_fd, backlog) == 0 ? 0 : errno;
}

int TcpSocket::Accept(TcpSocket& connection, Ipv4Endpoint* peer)
{
    if (m_fd < 0)
        return EBADF;
    for (;;) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (fd >= 0) {
            // The connection's former socket is closed only once a new one has arrived, so a
            // failed Accept leaves it untouched.
            connection.Close();
            connection.m_fd = fd;
            if (peer)
                *peer = FromSockaddr(sa);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

// A negative time-out uses a plain blocking connect. Otherwise the socket is made non-blocking,
// the attempt is started, and poll bounds the wait. Both ways meet at the poll below when the
// outcome is still open.
int TcpSocket::Connect(const Ipv4Endpoint& to, int timeoutMs)
{
    if (m_fd < 0)
        return EBADF;
    const sockaddr_in sa = ToSockaddr(to);
    if (timeoutMs < 0) {
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
        // An interrupted connect goes on in the background: wait for its outcome below.
    } else {
        if (const int r = SetNonBlocking(m_fd, true); r != 0)
            return r;
        const int c = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        // Kept in a local because the SetNonBlocking calls below may overwrite errno.
        const int connectError = c == 0 ? 0 : errno;
        if (c == 0) {
            SetNonBlocking(m_fd, false);
            return 0;
        }
        // EINPROGRESS and EINTR mean the attempt is still running; other errors are final, so
        // blocking mode is put back and the error returned.
        if (connectError != EINPROGRESS && connectError != EINTR) {
            SetNonBlocking(m_fd, false);
            return connectError;
        }
    }
    // A connecting socket becomes writable when the attempt ends, whether it succeeded or failed.
    std::vector<pollfd> fds{{m_fd, POLLOUT, 0}};
    // Widened to 64 bits before multiplying, so a large millisecond value does not overflow int.
    // 250 ms becomes 250000 microseconds.
    const int n = PollFor(fds, timeoutMs < 0 ? -1 : static_cast<int64_t>(timeoutMs) * 1000);
    int result = 0;
    if (n < 0) {
        result = -n;
    } else if (n == 0) {
        // The descriptor stays open after a time-out, and the attempt may still be under way on
        // it.
        result = ETIMEDOUT;
    } else {
        socklen_t len = sizeof result;
        // Being writable does not prove success. SO_ERROR fills result with the real outcome, 0 or
        // for example ECONNREFUSED.
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &result, &len) != 0)
            result = errno;
    }
    // Only the timed path changed the mode. Later Send and Receive calls rely on a blocking socket
    // to wait.
    if (timeoutMs >= 0)
        SetNonBlocking(m_fd, false);
    return result;
}

std::optional<Ipv4Endpoint> TcpSocket::LocalEndpoint() const
{
    return SocketName(m_fd, false);
}

std::optional<Ipv4Endpoint> TcpSocket::PeerEndpoint() const
{
    return SocketName(m_fd, true);
}

long TcpSocket::Send(std::span<const std::byte> data)
{
    if (m_fd < 0)
        return -EBADF;
    size_t sent = 0;
    // Each pass sends what remains after the bytes already taken. Empty data skips the loop and
    // returns 0.
    while (sent < data.size()) {
        const ssize_t n = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A zero result becomes -EIO so the loop cannot spin without progress. A failure after
        // some bytes went out returns the error, not the count.
        return n < 0 ? -errno : -EIO;
    }
    return static_cast<long>(sent);
}

long TcpSocket::Send(std::string_view text)
{
    return Send(std::as_bytes(std::span(text.data(), text.size())));
}

long TcpSocket::Receive(std::span<std::byte> buffer)
{
    return ReceiveWith(buffer, 0);
}

long TcpSocket::TryReceive(std::span<std::byte> buffer)
{
    return ReceiveWith(buffer, MSG_DONTWAIT);
}

long TcpSocket::ReceiveWith(std::span<std::byte> buffer, int flags)
{
    if (m_fd < 0)
        return -EBADF;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), flags);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            return -errno;
    }
}

int TcpSocket::SetReceiveBufferSize(int bytes)
{
    if (m_fd < 0)
        return EBADF;
    return ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? 0 : errno;
}

int TcpSocket::Shutdown()
{
    if (m_fd < 0)
        return EBADF;
    // Unlike Close, this keeps the descriptor, so Close is still needed afterwards.
    return ::shutdown(m_fd, SHUT_RDWR) == 0 ? 0 : errno;
}

int TcpSocket::Close()
{
    return CloseDescriptor(m_fd);
}

// Non-blocking, so that neither the read in Wait nor the write in Wake can stall its thread.
Poll::Poll() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_wakeFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

Poll::~Poll()
{
    ::close(m_wakeFd);
}

void Poll::Add(int descriptor)
{
    // A duplicate is ignored, or one descriptor would appear twice in the ready list. The list has
    // no lock, so Add and Remove must not overlap with Wait copying it.
    if (std::find(m_descriptors.begin(), m_descriptors.end(), descriptor) == m_descriptors.end())
        m_descriptors.push_back(descriptor);
}

void Poll::Remove(int descriptor)
{
    std::erase(m_descriptors, descriptor);
}

Poll::Result Poll::Wait(int64_t timeoutUs)
{
    std::vector<pollfd> fds;
    fds.reserve(m_descriptors.size() + 1);
    // The wake descriptor takes index 0 and the watched ones start at 1; the loops below depend on
    // that.
    fds.push_back({m_wakeFd, POLLIN, 0});
    for (int fd : m_descriptors)
        fds.push_back({fd, POLLIN, 0});

    Result result;
    const int n = PollFor(fds, timeoutUs);
    if (n < 0) {
        result.error = -n;
        return result;
    }
    if (fds[0].revents & POLLIN) {
        // Reading resets the eventfd counter to 0, so several earlier wakes count as one. Left
        // unread, it would end every later Wait at once.
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t r = ::read(m_wakeFd, &count, sizeof count);   // takes the wake
        result.bWoken = true;
    }
    // Runs after a wake as well, so one result can carry both bWoken and ready descriptors.
    for (size_t i = 1; i < fds.size(); ++i) {
        // An error or hang-up is reported as readable: the receive that follows tells what it is.
        if (fds[i].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))
            result.ready.push_back(fds[i].fd);
    }
    return result;
}

void Poll::Wake()
{
    // An eventfd takes writes of exactly 8 bytes. The counter keeps the value until it is read, so
    // a Wake sent before Wait starts is not lost.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t r = ::write(m_wakeFd, &one, sizeof one);
}

int Poll::WaitReadable(int descriptor, int64_t timeoutUs)
{
    if (descriptor < 0)
        return -EBADF;   // poll would ignore it and wait out the time-out
    std::vector<pollfd> fds{{descriptor, POLLIN, 0}};
    const int n = PollFor(fds, timeoutUs);
    if (n < 0)
        return n;
    // Only an invalid descriptor is an error here. A hang-up or socket error returns 1, and the
    // next receive reports it.
    if (n > 0 && (fds[0].revents & POLLNVAL))
        return -EBADF;
    return n > 0 ? 1 : 0;
}

}  // namespace platform
