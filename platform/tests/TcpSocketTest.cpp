/*
 * Drives the TCP socket wrapper through real loopback connections: exchange of data, end of
 * stream, refused and timed-out connects, moves and polling. Listener prepares a listening socket,
 * and Connect turns it into a Pair holding both ends of one connection, on which many of the tests
 * then work. Status calls give 0 or a positive errno; Send and Receive give a byte count or a
 * negated errno, and 0 from Receive means the peer has finished sending.
 */
#include "platform/Net.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/Loopback.h"

using namespace platform;

// Its own namespace: the platform tests are compiled together with the UDP tests' helpers.
namespace tcp_socket_test {
namespace {

constexpr int64_t kGenerousUs = 10'000'000;   // only reached when something is broken

using lumo_test::Loopback;
using lumo_test::Local;

// Opens, binds and listens in the order the socket API requires, on 127.0.0.n with a port chosen
// by the system. Callers learn the port through Local. Failures are recorded without stopping, as
// the function has to return a socket.
TcpSocket Listener(int n)
{
    TcpSocket socket;
    EXPECT_EQ(socket.Open(), 0);
    EXPECT_EQ(socket.Bind({Loopback(n), 0}), 0);
    EXPECT_EQ(socket.Listen(4), 0);
    return socket;
}

// A connected pair: the client and the connection the listener accepted.
struct Pair {
    TcpSocket client;
    TcpSocket server;
    Ipv4Endpoint peer;   // the client as the listener saw it
};

// Connects first and accepts afterwards on the same thread. This does not deadlock because the
// kernel completes the handshake and queues the connection until Accept takes it. The 5000 is a
// limit in milliseconds.
Pair Connect(TcpSocket& listener)
{
    Pair pair;
    EXPECT_EQ(pair.client.Open(), 0);
    EXPECT_EQ(pair.client.Connect(Local(listener), 5000), 0);
    EXPECT_EQ(listener.Accept(pair.server, &pair.peer), 0);
    return pair;
}

// Collects exactly length bytes, since a stream may deliver one send in several pieces. If 2 of 5
// bytes arrive first, the next round asks for 3, so bytes of a later message stay unread. End of
// stream or an error returns the shorter text, which then fails the caller's comparison.
std::string ReceiveText(TcpSocket& socket, size_t length)
{
    std::string text;
    std::vector<std::byte> buffer(length);
    while (text.size() < length) {
        const long n = socket.Receive(std::span(buffer).first(length - text.size()));
        if (n <= 0)
            break;
        text.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
    return text;
}

}  // namespace

TEST(TcpSocket, ClientAndAcceptedConnectionExchangeBytesBothWays)
{
    TcpSocket listener = Listener(4);
    EXPECT_EQ(Local(listener).address, Loopback(4));
    EXPECT_NE(Local(listener).port, 0) << "port 0 takes a free port";
    Pair pair = Connect(listener);

    // The listener's view of the client, the accepted socket's peer and the client's own local
    // endpoint must be one and the same.
    EXPECT_EQ(pair.peer, Local(pair.client));
    EXPECT_EQ(pair.server.PeerEndpoint(), Local(pair.client));
    EXPECT_EQ(pair.client.PeerEndpoint(), Local(listener));

    EXPECT_EQ(pair.client.Send(std::string_view("ping")), 4);
    EXPECT_EQ(ReceiveText(pair.server, 4), "ping");
    EXPECT_EQ(pair.server.Send(std::string_view("pong!")), 5);
    EXPECT_EQ(ReceiveText(pair.client, 5), "pong!");

    std::byte buffer[8];
    // Everything sent has been read, so this also shows that no extra bytes arrived.
    EXPECT_EQ(pair.client.TryReceive(buffer), -EAGAIN);
}

TEST(TcpSocket, FourMebibytesInOneSendArriveCompleteAndInOrder)
{
    TcpSocket listener = Listener(4);
    Pair pair = Connect(listener);
    ASSERT_EQ(pair.server.SetReceiveBufferSize(65536), 0);   // forces the sender into short writes

    std::vector<std::byte> payload(4u << 20);
    // The i / 251 term breaks the period of 256 that i * 7 alone would have: byte 0 is 0, while
    // byte 256 is (1792 + 1) & 0xFF = 1. Blocks that were lost or swapped would therefore show.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::byte>((i * 7 + i / 251) & 0xFF);

    // Reading needs a thread of its own: the payload can exceed what the socket buffers hold, and
    // Send would then wait for a reader that had not started.
    auto received = std::async(std::launch::async, [&] {
        std::vector<std::byte> all;
        std::vector<std::byte> buffer(100'000);
        while (all.size() < payload.size()) {
            const long n = pair.server.Receive(buffer);
            if (n <= 0)
                break;
            // Just the first n bytes belong to this receive; the rest of the buffer is left from
            // earlier rounds.
            all.insert(all.end(), buffer.begin(), buffer.begin() + n);
        }
        return all;
    });
    // The full length in a single result means that Send itself continues after short writes.
    EXPECT_EQ(pair.client.Send(payload), static_cast<long>(payload.size()));
    ASSERT_EQ(received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::vector<std::byte> all = received.get();
    ASSERT_EQ(all.size(), payload.size());
    EXPECT_TRUE(all == payload);
}

TEST(TcpSocket, ClosedPeerGivesEndOfStreamThenBrokenPipeWithoutASignal)
{
    TcpSocket listener = Listener(4);
    Pair pair = Connect(listener);
    ASSERT_EQ(pair.server.Close(), 0);

    std::byte buffer[8];
    EXPECT_EQ(pair.client.Receive(buffer), 0);
    // The first bytes still leave; the peer answers them with a reset, after which every send
    // fails. SIGPIPE would end this test program.
    long result = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The reset takes time to come back, so sends are repeated until one fails. The deadline ends
    // the loop if none does.
    while (result >= 0 && std::chrono::steady_clock::now() < deadline) {
        result = pair.client.Send(std::string_view("x"));
        if (result >= 0)
            std::this_thread::yield();
    }
    EXPECT_EQ(result, -EPIPE);
}

TEST(TcpSocket, ShutdownEndsThePeersStream)
{
    TcpSocket listener = Listener(4);
    Pair pair = Connect(listener);
    // The client's descriptor stays open here; ending its sending direction is enough for the
    // server to read end of stream.
    EXPECT_EQ(pair.client.Shutdown(), 0);
    std::byte buffer[8];
    EXPECT_EQ(pair.server.Receive(buffer), 0);
}

TEST(TcpSocket, ConnectToAPortWithoutListenerIsRefused)
{
    TcpSocket bound;   // holds the port so that nothing else listens on it
    ASSERT_EQ(bound.Open(), 0);
    ASSERT_EQ(bound.Bind({Loopback(4), 0}), 0);

    // A refusal must come through as ECONNREFUSED both with a negative time-out and with a limit
    // of 2000 ms.
    for (int timeoutMs : {-1, 2000}) {
        SCOPED_TRACE(timeoutMs);
        // A new socket for each round, because POSIX leaves the state of a socket unspecified
        // after a failed connect.
        TcpSocket client;
        ASSERT_EQ(client.Open(), 0);
        EXPECT_EQ(client.Connect(Local(bound), timeoutMs), ECONNREFUSED);
    }
}

TEST(TcpSocket, ConnectGivesUpAfterItsTimeOut)
{
    // With its accept queue full the listener drops further handshakes, so a connect only ends
    // by its time-out.
    TcpSocket listener;
    ASSERT_EQ(listener.Open(), 0);
    ASSERT_EQ(listener.Bind({Loopback(4), 0}), 0);
    // Even a backlog of 0 lets Linux queue a connection, so the first connects may succeed. The
    // loop goes on until one does not.
    ASSERT_EQ(listener.Listen(0), 0);
    std::vector<TcpSocket> clients;
    int result = 0;
    for (int i = 0; i < 8 && result == 0; ++i) {
        // The reference is good for this round alone, as the next emplace_back may move the
        // sockets to new storage.
        TcpSocket& client = clients.emplace_back();
        ASSERT_EQ(client.Open(), 0);
        result = client.Connect(Local(listener), 200);
    }
    EXPECT_EQ(result, ETIMEDOUT);
}

TEST(TcpSocket, BindingAPortWithAListenerGivesAddressInUse)
{
    TcpSocket listener = Listener(4);
    TcpSocket second;
    ASSERT_EQ(second.Open(), 0);
    // On Linux a listening socket blocks its port even for sockets that set SO_REUSEADDR, so the
    // result does not depend on that option.
    EXPECT_EQ(second.Bind(Local(listener)), EADDRINUSE);
}

TEST(TcpSocket, ClosedSocketRefusesEveryOperation)
{
    TcpSocket socket;
    TcpSocket connection;
    std::byte buffer[4];
    EXPECT_EQ(socket.Bind({Loopback(4), 0}), EBADF);
    EXPECT_EQ(socket.Listen(1), EBADF);
    EXPECT_EQ(socket.Accept(connection, nullptr), EBADF);
    // The missing descriptor is reported before any connecting, so it makes no difference whether
    // something listens on that port.
    EXPECT_EQ(socket.Connect({Loopback(4), 9}, 100), EBADF);
    EXPECT_EQ(socket.Send(std::string_view("x")), -EBADF);
    EXPECT_EQ(socket.Receive(buffer), -EBADF);
    EXPECT_EQ(socket.Shutdown(), EBADF);
    EXPECT_FALSE(socket.LocalEndpoint());
    EXPECT_FALSE(socket.PeerEndpoint());
    EXPECT_EQ(socket.Close(), 0);
}

TEST(TcpSocket, MoveHandsOverTheDescriptor)
{
    TcpSocket a = Listener(4);
    const int fd = a.Descriptor();
    TcpSocket b(std::move(a));
    EXPECT_EQ(a.Descriptor(), -1);
    EXPECT_EQ(b.Descriptor(), fd);
    TcpSocket c;
    c = std::move(b);
    EXPECT_EQ(c.Descriptor(), fd);
    // The object that received the descriptor counts as open, even though it was
    // default-constructed and not opened itself.
    EXPECT_TRUE(c.IsOpen());
}

TEST(TcpSocket, WakeReleasesAThreadWaitingOnAListenerOrAConnection)
{
    TcpSocket listener = Listener(4);
    Pair pair = Connect(listener);
    for (int fd : {listener.Descriptor(), pair.client.Descriptor()}) {
        SCOPED_TRACE(fd == listener.Descriptor() ? "listener" : "connection");
        // A new Poll for each descriptor, so neither a wake nor a watched socket carries over from
        // the previous round.
        Poll poll;
        poll.Add(fd);
        std::promise<void> waiting;
        auto done = std::async(std::launch::async, [&] {
            waiting.set_value();
            return poll.Wait(Poll::kInfinite);
        });
        waiting.get_future().wait();
        // May arrive before the other thread has entered Wait; the wake is kept, so the wait still
        // ends.
        poll.Wake();
        ASSERT_EQ(done.wait_for(std::chrono::microseconds(kGenerousUs)), std::future_status::ready);
        const Poll::Result result = done.get();
        EXPECT_TRUE(result.bWoken);
        // Neither socket has anything to read or accept, so the wake alone must have ended the
        // wait.
        EXPECT_TRUE(result.ready.empty());
    }
}

TEST(TcpSocket, PollSeesAWaitingConnection)
{
    TcpSocket listener = Listener(4);
    TcpSocket client;
    ASSERT_EQ(client.Open(), 0);
    EXPECT_EQ(Poll::WaitReadable(listener.Descriptor(), 0), 0);
    ASSERT_EQ(client.Connect(Local(listener), 5000), 0);
    // The connect has completed without an Accept; the queued connection is what makes the
    // listener readable.
    EXPECT_EQ(Poll::WaitReadable(listener.Descriptor(), kGenerousUs), 1);
    TcpSocket connection;
    EXPECT_EQ(listener.Accept(connection, nullptr), 0);
    EXPECT_TRUE(connection.IsOpen());
}

}  // namespace tcp_socket_test
