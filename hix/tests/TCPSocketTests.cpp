/*
 * Runs CTCPSocket over real loopback connections, with plain platform sockets as the other end.
 * CCountingServer sets an event in its overrides, so a test can wait until the connection is up or
 * the send thread has entered SendData before it takes the next step. The fixture's StartServer
 * lets the system choose the port, which the test reads back for its client. Calls that might
 * never return run in std::async, and the test gives their future a limited time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "hix/tests/SocketTestSupport.h"

using namespace socket_test;

namespace {

// A server that counts its connections and lets the test read what arrives on the one it took.
class CCountingServer : public CTCPSocket {
public:
    // Ends the threads while the overrides and events of this class still exist. After this body
    // the members are destroyed and virtual calls no longer reach this class, so a thread still
    // running would set a destroyed event.
    ~CCountingServer() override
    {
        StopServer();
        StopThreads();
    }
    void OnConnected() override
    {
        // Counted before the event is set, so a test that Wait has released reads at least 1.
        ++m_nConnected;
        m_connected.Set();
    }
    int SendData(SSocketData& data) override
    {
        // Set before the base call, which may block: the event says that sending has begun, not
        // that bytes have left.
        m_sending.Set();
        return CTCPSocket::SendData(data);
    }
    // Bytes on the accepted connection until `length` came or it ended.
    std::string Read(size_t length)
    {
        std::string text;
        std::vector<std::byte> buffer(256);
        // The time limit holds for each wait, not for the whole read. The result may be longer
        // than `length`, as one Receive can bring up to 256 bytes and nothing is cut off.
        while (text.size() < length && platform::Poll::WaitReadable(m_sendSocket.Descriptor(), kGenerousUs) == 1) {
            const long n = m_sendSocket.Receive(buffer);
            if (n <= 0)
                break;
            text.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
        }
        return text;
    }
    std::optional<platform::Ipv4Endpoint> ConnectionPeer() const { return m_sendSocket.PeerEndpoint(); }

    std::atomic<int> m_nConnected{0};
    // Manual reset keeps the event set, so a Wait that starts after the connection came returns at
    // once.
    platform::Event m_connected{platform::Event::ResetMode::Manual};
    platform::Event m_sending{platform::Event::ResetMode::Manual};
};

class TCPSocketTest : public SocketFixture {
protected:
    // A server listening on a free port.
    void StartServer(CCountingServer& server)
    {
        // kDone here says only that the server was started. How the bind went is known after
        // WaitUntilListening, through GetServerResult.
        ASSERT_EQ(server.StartServer(0), SocketResult::kDone);
        ASSERT_TRUE(server.WaitUntilListening(kGenerousMs));
        ASSERT_EQ(server.GetServerResult(), SocketResult::kDone);
        ASSERT_NE(server.GetLocalPort(), 0);
    }

    // Binding to Loopback(n) before connecting gives each client an address of its own, by which
    // the server's peer address can be told. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    static platform::TcpSocket Client(int n, uint16_t port)
    {
        platform::TcpSocket client;
        EXPECT_EQ(client.Open(), 0);
        EXPECT_EQ(client.Bind({Loopback(n), 0}), 0);
        EXPECT_EQ(client.Connect({Loopback(n), port}, 5000), 0);
        return client;
    }

    static platform::TcpSocket Listener(int n)
    {
        platform::TcpSocket listener;
        EXPECT_EQ(listener.Open(), 0);
        EXPECT_EQ(listener.Bind({Loopback(n), 0}), 0);
        EXPECT_EQ(listener.Listen(4), 0);
        return listener;
    }
};

}  // namespace

TEST_F(TCPSocketTest, ServerTakesExactlyOneClient)
{
    CCountingServer server;
    StartServer(server);
    const auto port = static_cast<uint16_t>(server.GetLocalPort());
    platform::TcpSocket first = Client(92, port);
    ASSERT_TRUE(server.m_connected.Wait(kGenerousMs));
    EXPECT_EQ(server.ConnectionPeer(), first.LocalEndpoint());
    EXPECT_EQ(server.GetPeerAddress(), first.LocalEndpoint()) << "the peer address is the client's";
    EXPECT_EQ(server.StartServer(0), SocketResult::kThreadRunning);

    // A second client may still get through the system's handshake, but nobody serves it.
    platform::TcpSocket second;
    ASSERT_EQ(second.Open(), 0);
    // Either outcome of the connect is accepted. If it succeeds, the 6 bytes are sent so that a
    // server which served this client too would have something wrong to read.
    if (second.Connect({Loopback(93), port}, 1000) == 0) {
        EXPECT_EQ(second.Send(std::string_view("second")), 6);
    }
    ASSERT_EQ(first.Send(std::string_view("first")), 5);
    // Ends the stream, so Read(100) returns after the 5 bytes of "first" instead of waiting for 95
    // more.
    ASSERT_EQ(first.Shutdown(), 0);
    EXPECT_EQ(server.Read(100), "first");
    EXPECT_EQ(server.m_nConnected, 1);
}

TEST_F(TCPSocketTest, ConnectionSendsTheQueuedPacketsInNetworkOrder)
{
    CCountingServer server;
    StartServer(server);
    platform::TcpSocket client = Client(92, static_cast<uint16_t>(server.GetLocalPort()));
    ASSERT_TRUE(server.m_connected.Wait(kGenerousMs));
    ASSERT_EQ(server.StartSending(), SocketResult::kDone);
    // The first four bytes are one 32-bit word and go out reversed, as 4, 3, 2, 1. The two letters
    // do not fill a word and keep their order.
    auto buffer = Buffer(Bytes({1, 2, 3, 4, 'a', 'b'}));
    EXPECT_EQ(server.QueueSend(buffer, 6), 1);

    std::vector<std::byte> received(6);
    size_t got = 0;
    // TCP keeps no packet bounds, so the six bytes may come in several pieces and are collected
    // until all are there.
    while (got < received.size() && platform::Poll::WaitReadable(client.Descriptor(), kGenerousUs) == 1) {
        const long n = client.Receive(std::span(received).subspan(got));
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(received, Bytes({4, 3, 2, 1, 'a', 'b'}));
}

TEST_F(TCPSocketTest, ClientConnectsOnceAndFailsWithoutAListener)
{
    platform::TcpSocket listener = Listener(94);
    const uint16_t port = listener.LocalEndpoint().value().port;
    CCountingServer client;
    // Succeeds before the listener calls Accept, because the system completes the handshake for a
    // listening socket by itself.
    EXPECT_EQ(client.OpenSendSocket(port, "127.0.0.94"), SocketResult::kDone);
    EXPECT_EQ(client.OpenSendSocket(port, "127.0.0.94"), SocketResult::kSendSocketOpen);
    platform::TcpSocket accepted;
    ASSERT_EQ(listener.Accept(accepted, nullptr), 0);

    platform::TcpSocket bound;   // holds a port nobody listens on
    ASSERT_EQ(bound.Open(), 0);
    ASSERT_EQ(bound.Bind({Loopback(94), 0}), 0);
    CCountingServer refused;
    // The second attempt is the real check: a socket left over from the first would give
    // kSendSocketOpen instead of kConnectFailed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(refused.OpenSendSocket(bound.LocalEndpoint().value().port, "127.0.0.94"),
                  SocketResult::kConnectFailed)
            << "no send socket is left behind";
    }
}

TEST_F(TCPSocketTest, SendDataWithoutAConnectionFails)
{
    CCountingServer socket;
    SSocketData data;
    data.nLength = 4;
    data.pData = Buffer(Bytes("abcd"));
    EXPECT_EQ(socket.SendData(data), -1);
    EXPECT_EQ(socket.StartSending(), SocketResult::kNoSocket);
}

TEST_F(TCPSocketTest, ServerWaitingForAClientIsDestroyedAtOnce)
{
    auto destroyed = std::async(std::launch::async, [this] {
        auto server = std::make_unique<CCountingServer>();
        StartServer(*server);
        // No client ever connects, so the destructor has to end the server's wait for one.
        server.reset();
    });
    ASSERT_EQ(destroyed.wait_for(kGenerous), std::future_status::ready);
    destroyed.get();
}

TEST_F(TCPSocketTest, ServerOnAPortInUseReportsTheBindFailure)
{
    platform::TcpSocket listener;
    ASSERT_EQ(listener.Open(), 0);
    ASSERT_EQ(listener.Bind({platform::kIpv4Any, 0}), 0);
    ASSERT_EQ(listener.Listen(1), 0);
    CCountingServer server;
    ASSERT_EQ(server.StartServer(listener.LocalEndpoint().value().port), SocketResult::kDone);
    // Returns true although the bind fails: it reports that the start has been decided, and
    // GetServerResult tells how.
    ASSERT_TRUE(server.WaitUntilListening(kGenerousMs));
    EXPECT_EQ(server.GetServerResult(), SocketResult::kBindFailed);
}

TEST_F(TCPSocketTest, StopSendingEndsASendThatAPeerDoesNotRead)
{
    CCountingServer server;
    StartServer(server);
    platform::TcpSocket client = Client(92, static_cast<uint16_t>(server.GetLocalPort()));
    ASSERT_TRUE(server.m_connected.Wait(kGenerousMs));
    ASSERT_EQ(server.StartSending(), SocketResult::kDone);
    // Far more than the system buffers of both ends hold: the send thread blocks in the send.
    const unsigned length = 64u << 20;
    auto buffer = AllocateSocketBuffer(length);
    ASSERT_EQ(server.QueueSend(buffer, length), 1);
    // Without this wait StopSending could come before the send thread has entered SendData, and
    // the test would not cover a send in progress.
    ASSERT_TRUE(server.m_sending.Wait(kGenerousMs));
    auto stopped = std::async(std::launch::async, [&] { server.StopSending(); });
    ASSERT_EQ(stopped.wait_for(kGenerous), std::future_status::ready);
}
