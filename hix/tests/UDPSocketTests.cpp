/*
 * Tests the datagram socket and the queues between its threads, partly with real datagrams on
 * loopback and partly by calling OnReceive and the conversions directly, without threads. Received
 * packets pass from the receive thread through the receive queue to the process thread and end in
 * m_log, where the tests wait for them. Packets to send go through QueueSend to the send thread,
 * which calls SendData. Bind must come before StartReceiving, and OpenSendSocket before
 * StartSending. The tests also pin down who owns a buffer after a refusal and how the queue
 * lengths and counters agree.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "hix/tests/SocketTestSupport.h"

using namespace socket_test;

namespace {

class UDPSocketTest : public SocketFixture {
protected:
    // Binds a free port and starts processing and receiving.
    void StartReceiver(CRecordingUdpSocket& socket)
    {
        ASSERT_EQ(socket.Bind(0), SocketResult::kDone);
        ASSERT_NE(socket.GetLocalPort(), 0);
        // Processing starts first, so the queue is already served when the first datagram arrives.
        ASSERT_EQ(socket.StartProcessing(), SocketResult::kDone);
        ASSERT_EQ(socket.StartReceiving(), SocketResult::kDone);
    }

    // The socket is bound by port alone, so the tests can reach it at a loopback address of their
    // choice, here number n.
    static platform::Ipv4Endpoint At(const CBaseSocket& socket, int n)
    {
        return {Loopback(n), static_cast<uint16_t>(socket.GetLocalPort())};
    }

    // Reads the word in the host's byte order; `index` counts words, so index 2 starts at byte 8.
    // The caller makes sure that the vector is long enough. memcpy avoids reading through a
    // pointer that may not be aligned.
    static int32_t Word(const std::vector<std::byte>& bytes, size_t index)
    {
        int32_t word = 0;
        std::memcpy(&word, bytes.data() + index * 4, 4);
        return word;
    }
};

// A datagram socket whose send thread stops in SendData until the test lets it go on.
class CHeldSender : public CRecordingUdpSocket {
public:
    // The send thread uses both events in SendData, so it must have ended before they are
    // destroyed.
    ~CHeldSender() override { StopThreads(); }
    int SendData(SSocketData& data) override
    {
        m_entered.Set();
        // The wait is limited, so a test that fails before it sets m_release does not hold the
        // send thread for good.
        m_release.Wait(kGenerousMs);
        return CRecordingUdpSocket::SendData(data);
    }
    platform::Event m_entered{platform::Event::ResetMode::Manual};
    // Manual reset: one Set lets the held packet and all that follow it pass.
    platform::Event m_release{platform::Event::ResetMode::Manual};
};

}  // namespace

TEST_F(UDPSocketTest, ResultCodesFollowTheCallingOrder)
{
    CRecordingUdpSocket socket;
    EXPECT_EQ(socket.StartReceiving(), SocketResult::kNoLocalPort) << "before Bind";
    EXPECT_EQ(socket.StartSending(), SocketResult::kNoSocket) << "before OpenSendSocket";
    ASSERT_EQ(socket.Bind(0), SocketResult::kDone);
    EXPECT_EQ(socket.Bind(0), SocketResult::kReceiveSocketOpen);
    ASSERT_EQ(socket.StartProcessing(), SocketResult::kDone);
    EXPECT_EQ(socket.StartProcessing(), SocketResult::kThreadRunning);
    ASSERT_EQ(socket.StartReceiving(), SocketResult::kDone);
    EXPECT_EQ(socket.StartReceiving(), SocketResult::kThreadRunning);

    // Opening a datagram socket sends nothing, so this succeeds whether or not anyone listens at
    // that address.
    EXPECT_EQ(socket.OpenSendSocket(9, "127.0.0.91"), SocketResult::kDone);
    EXPECT_EQ(socket.OpenSendSocket(9, "127.0.0.91"), SocketResult::kSendSocketOpen);
    EXPECT_EQ(socket.StartSending(), SocketResult::kDone);
    EXPECT_EQ(socket.StartSending(), SocketResult::kThreadRunning);

    CRecordingUdpSocket other;
    EXPECT_EQ(other.OpenSendSocket(9, "127.0.0"), SocketResult::kNoSocket) << "not dotted IPv4";
    EXPECT_EQ(other.OpenSendSocket(9, ""), SocketResult::kNoSocket);
}

TEST_F(UDPSocketTest, BindToAPortInUseFailsAndLeavesNoSocket)
{
    CRecordingUdpSocket first;
    ASSERT_EQ(first.Bind(0), SocketResult::kDone);
    CRecordingUdpSocket second;
    EXPECT_EQ(second.Bind(first.GetLocalPort()), SocketResult::kBindFailed);
    // A socket that was never bound reports kNoLocalPort, as the test above shows; after a failed
    // bind the answer is kNoSocket.
    EXPECT_EQ(second.StartReceiving(), SocketResult::kNoSocket);
    EXPECT_EQ(second.Bind(0), SocketResult::kDone) << "a failed bind keeps no socket";
}

TEST_F(UDPSocketTest, DatagramWordsAreQueuedFromNetworkOrderWhenAsked)
{
    // Three words with the high byte first: 1, 0x102 and 0x0A0B0C0D.
    const std::vector<std::byte> datagram = Bytes({0, 0, 0, 1, 0, 0, 1, 2, 0x0A, 0x0B, 0x0C, 0x0D});
    for (bool bSwap : {true, false}) {
        SCOPED_TRACE(bSwap ? "swapped" : "as sent");
        CRecordingUdpSocket socket;
        // Set before the threads start, so the flag is in force for the first datagram. Each pass
        // has a socket of its own for the same reason.
        socket.m_bSwapOnReceive = bSwap;
        StartReceiver(socket);
        platform::UdpSocket peer = UdpPeer(90);
        ASSERT_EQ(peer.SendTo(datagram, At(socket, 91)), 12);
        ASSERT_TRUE(socket.m_log.WaitFor(1));
        const std::vector<std::byte> queued = socket.m_log.Packets().at(0);
        ASSERT_EQ(queued.size(), 12u);
        if (bSwap) {
            EXPECT_EQ(Word(queued, 0), 1);
            EXPECT_EQ(Word(queued, 1), 0x102);
            EXPECT_EQ(Word(queued, 2), 0x0A0B0C0D);
        } else {
            EXPECT_EQ(queued, datagram);
        }
    }
}

TEST_F(UDPSocketTest, BytesAfterTheLastWholeWordStayAsTheyCame)
{
    struct Case {
        std::vector<std::byte> datagram;
        std::vector<std::byte> queued;
    };
    // A datagram of n bytes has n / 4 whole words, which are reversed, and n % 4 bytes that stay.
    // With 7 bytes, 1 2 3 4 becomes 4 3 2 1 and 5 6 7 remains; with a single byte there is no word
    // at all.
    const Case cases[] = {
        {Bytes({0, 0, 0, 7, 'x', 'y'}), Bytes({7, 0, 0, 0, 'x', 'y'})},
        {Bytes({'a'}), Bytes({'a'})},
        {Bytes({1, 2, 3, 4, 5, 6, 7}), Bytes({4, 3, 2, 1, 5, 6, 7})},
        {Bytes({1, 2, 3, 4, 5, 6, 7, 8}), Bytes({4, 3, 2, 1, 8, 7, 6, 5})},
    };
    // Neither bound nor started: both conversions are called on the test's thread, with the swap
    // flags left at their defaults.
    CRecordingUdpSocket socket;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datagram.size());
        const std::unique_ptr<SSocketData> record =
            socket.ConvertReceived(Buffer(c.datagram), static_cast<unsigned>(c.datagram.size()));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->nLength, c.datagram.size());
        // A view into the record's buffer, so it is compared before ConvertForSend takes that
        // buffer over.
        const auto bytes = record->Bytes();
        EXPECT_EQ(std::vector<std::byte>(bytes.begin(), bytes.end()), c.queued);
        // Sending converts back: what goes out is what came in.
        const std::unique_ptr<SSocketData> back = socket.ConvertForSend(std::move(record->pData), record->nLength);
        const auto sent = back->Bytes();
        EXPECT_EQ(std::vector<std::byte>(sent.begin(), sent.end()), c.datagram);
    }
}

TEST_F(UDPSocketTest, DatagramLongerThanTheBufferIsDroppedButCounted)
{
    CRecordingUdpSocket socket;
    socket.m_bSwapOnReceive = false;
    StartReceiver(socket);
    platform::UdpSocket peer = UdpPeer(90);
    // 3000 bytes do not fit into the receive buffer and the datagram is dropped whole, not queued
    // cut short. The next one has exactly 2048 bytes and is kept.
    ASSERT_EQ(peer.SendTo(std::vector<std::byte>(3000, std::byte{1}), At(socket, 91)), 3000);
    ASSERT_EQ(peer.SendTo(std::vector<std::byte>(2048, std::byte{2}), At(socket, 91)), 2048);
    ASSERT_EQ(peer.SendTo(std::string_view("next"), At(socket, 91)), 4);
    // Three datagrams were sent but two are queued. "next" went out last, so once it is logged the
    // long one has been dealt with.
    ASSERT_TRUE(socket.m_log.WaitFor(2));
    const auto packets = socket.m_log.Packets();
    EXPECT_EQ(packets.at(0), std::vector<std::byte>(2048, std::byte{2})) << "a full buffer still fits";
    EXPECT_EQ(packets.at(1), Bytes("next"));

    // The receive thread must have ended before its counter is read. The count is 3, since the
    // dropped datagram was received too, while the log still holds 2.
    EXPECT_EQ(socket.StopReceiving(), SocketResult::kDone);
    EXPECT_EQ(socket.m_nPacketsReceived, 3);
    EXPECT_EQ(socket.m_log.Packets().size(), 2u);
}

TEST_F(UDPSocketTest, StopReceivingWakesTheBlockedThreadAndReportsTheReceiveCalls)
{
    CRecordingUdpSocket socket;
    StartReceiver(socket);
    platform::UdpSocket peer = UdpPeer(90);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(peer.SendTo(std::string_view("abcd"), At(socket, 91)), 4);
    // Makes sure that all three datagrams were received before the stop, or the reported count
    // could be lower.
    ASSERT_TRUE(socket.m_log.WaitFor(3));

    // The receive thread now waits for a fourth datagram that never comes.
    auto stopped = std::async(std::launch::async, [&] { return socket.StopReceiving(); });
    ASSERT_EQ(stopped.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(stopped.get(), SocketResult::kDone);
    ASSERT_TRUE(WaitForTexts(kLogCode, 1));
    EXPECT_EQ(Texts(kLogCode), std::vector<std::wstring>{L"Packet received: 3\n"});

    // The process thread was released by the same stop.
    auto processed = std::async(std::launch::async, [&] { socket.StopProcessing(); });
    EXPECT_EQ(processed.wait_for(kGenerous), std::future_status::ready);
    // The port is free again: Bind starts afresh and the count with it.
    EXPECT_EQ(socket.Bind(0), SocketResult::kDone);
    // Bind has set the counter back from 3 to 0.
    EXPECT_EQ(socket.m_nPacketsReceived, 0);
}

TEST_F(UDPSocketTest, SendsToTheLocalHostWhenNoAddressIsGiven)
{
    platform::UdpSocket peer = UdpPeer(1);
    const uint16_t port = peer.LocalEndpoint().value().port;
    for (bool bSwap : {true, false}) {
        SCOPED_TRACE(bSwap ? "swapped" : "as given");
        CRecordingUdpSocket socket;
        socket.m_bSwapOnSend = bSwap;
        ASSERT_EQ(socket.OpenSendSocket(port, nullptr), SocketResult::kDone);
        EXPECT_EQ(socket.GetPeerAddress(), (platform::Ipv4Endpoint{platform::kIpv4Loopback, port}));
        ASSERT_EQ(socket.StartSending(), SocketResult::kDone);
        auto buffer = Buffer(Bytes({1, 2, 3, 4, 'z'}));
        // QueueSend takes the buffer by reference: when it accepts the packet it empties the
        // caller's pointer, and when it returns 0 it leaves it alone. The result 1 is the number
        // of packets now queued.
        EXPECT_EQ(socket.QueueSend(buffer, 5), 1);
        EXPECT_FALSE(buffer) << "the queue took the buffer";
        EXPECT_EQ(ReceiveDatagram(peer), bSwap ? Bytes({4, 3, 2, 1, 'z'}) : Bytes({1, 2, 3, 4, 'z'}));
        socket.StopSending();
    }
}

TEST_F(UDPSocketTest, QueueSendAfterStopSendingLeavesTheBufferWithTheCaller)
{
    CRecordingUdpSocket socket;
    ASSERT_EQ(socket.OpenSendSocket(9, "127.0.0.91"), SocketResult::kDone);
    ASSERT_EQ(socket.StartSending(), SocketResult::kDone);
    socket.StopSending();

    auto buffer = Buffer(Bytes({9, 8, 7, 6}));
    // Remembered to show that the caller keeps the very same buffer, not a copy put back after the
    // refusal.
    const int32_t* const before = buffer.get();
    EXPECT_EQ(socket.QueueSend(buffer, 4), 0);
    ASSERT_EQ(buffer.get(), before) << "still the caller's";
    EXPECT_EQ(std::memcmp(buffer.get(), Bytes({9, 8, 7, 6}).data(), 4), 0) << "and unchanged";
    EXPECT_EQ(socket.SendQueueLength(), 0u);
    // After StopSending, OpenSendSocket has to be called again before sending can restart.
    EXPECT_EQ(socket.StartSending(), SocketResult::kNoSocket) << "StopSending closed the send socket";
}

TEST_F(UDPSocketTest, FullSendQueueRefusesThePacketAndKeepsQueueAndCountInStep)
{
    platform::UdpSocket peer = UdpPeer(1);
    CHeldSender socket;
    socket.m_bSwapOnSend = false;
    ASSERT_EQ(socket.OpenSendSocket(peer.LocalEndpoint().value().port, nullptr), SocketResult::kDone);
    ASSERT_EQ(socket.StartSending(), SocketResult::kDone);
    auto first = Buffer(Bytes("held"));
    ASSERT_EQ(socket.QueueSend(first, 4), 1);
    // The held packet has left the queue by now. Without this wait it might still be counted, and
    // the numbers below would be off by one.
    ASSERT_TRUE(socket.m_entered.Wait(kGenerousMs)) << "the send thread holds the first packet";

    for (int i = 1; i <= CBaseSocket::kSendQueueMaximum; ++i) {
        auto buffer = Buffer(Bytes("more"));
        // The first of these returns 1, not 2, because the held packet no longer counts; the
        // hundredth returns 100 and fills the queue.
        ASSERT_EQ(socket.QueueSend(buffer, 4), i);
    }
    auto refused = Buffer(Bytes("over"));
    // The refusal must change neither the queue nor the counter, so both still give 100 below.
    EXPECT_EQ(socket.QueueSend(refused, 4), 0);
    EXPECT_TRUE(refused) << "a refused buffer stays the caller's";
    EXPECT_EQ(socket.SendQueueLength(), 100u);
    EXPECT_EQ(socket.SendCount(), 100);

    socket.m_release.Set();
    EXPECT_EQ(ReceiveDatagram(peer), Bytes("held"));
    // 101 datagrams arrive in all, the held one and these 100. The refused "over" is not among
    // them.
    for (int i = 0; i < CBaseSocket::kSendQueueMaximum; ++i)
        ASSERT_EQ(ReceiveDatagram(peer), Bytes("more")) << i;
    // A packet leaves the queue before it is sent, so once the last one has arrived both numbers
    // are 0.
    EXPECT_EQ(socket.SendQueueLength(), 0u);
    EXPECT_EQ(socket.SendCount(), 0);
}

TEST_F(UDPSocketTest, FullReceiveQueueDropsAndCountsThePacket)
{
    CRecordingUdpSocket socket;   // nothing takes packets out
    // Without a process thread each accepted packet stays, so the result climbs from 1 to 100000.
    for (long i = 0; i < CBaseSocket::kReceiveQueueMaximum; ++i)
        ASSERT_EQ(socket.OnReceive(Buffer(Bytes({1, 2, 3, 4})), 4), i + 1);
    // The packet past the limit gives 0, is counted as dropped and leaves the queue as it was.
    EXPECT_EQ(socket.OnReceive(Buffer(Bytes({5, 6, 7, 8})), 4), 0);
    EXPECT_EQ(socket.ReceiveDropCount(), 1);
    EXPECT_EQ(socket.ReceiveQueueLength(), 100000u);
    EXPECT_EQ(socket.ReceiveCount(), 100000);

    socket.StopReceiving();
    socket.ClearReceiveQueue();
    EXPECT_EQ(socket.ReceiveQueueLength(), 0u);
    EXPECT_EQ(socket.ReceiveCount(), 0);
    // The refused packet was never queued, so the log reports it apart: 1 dropped on arrival and
    // 100000 cleared.
    const std::wstring log = RunLog();
    EXPECT_NE(log.find(L"Receive queue full: dropped 1 received packets"), std::wstring::npos) << "the drop is reported";
    EXPECT_NE(log.find(L"Dropped 100000 queued packets"), std::wstring::npos) << "so is what was cleared";
}

TEST_F(UDPSocketTest, BusyQueueDropsThePacketOnlyWhenAsked)
{
    CRecordingUdpSocket socket;
    socket.m_bDropWhenBusy = true;
    std::promise<void> holding;
    std::promise<void> release;
    // The lock must belong to another thread, so that OnReceive on the test's thread finds it
    // taken. The promise `holding` is fulfilled only once the lock is held.
    auto holder = std::async(std::launch::async, [&] {
        std::lock_guard lock(socket.ReceiveQueueLock());
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    // Must return without waiting for the lock: the holder gives it up only after
    // release.set_value() below, so a blocking OnReceive would never come back.
    EXPECT_EQ(socket.OnReceive(Buffer(Bytes({1, 2, 3, 4})), 4), 0) << "dropped while the lock is taken";
    release.set_value();
    // Waits until the holder has ended and the lock is free; otherwise the next packet could be
    // dropped as busy too.
    holder.wait();
    // The result is 1, so the packet dropped before left nothing in the queue.
    EXPECT_EQ(socket.OnReceive(Buffer(Bytes({1, 2, 3, 4})), 4), 1);
    EXPECT_EQ(socket.ReceiveDropCount(), 0) << "a busy drop is not a full queue";
    socket.ClearReceiveQueue();
}

TEST_F(UDPSocketTest, DestroyedWhileItsThreadsWaitEndsCleanly)
{
    platform::UdpSocket peer = UdpPeer(1);
    // The socket is made and destroyed inside the task, so the time limit on the future covers the
    // destructor, which has to wake and end three threads.
    auto destroyed = std::async(std::launch::async, [&] {
        auto socket = std::make_unique<CRecordingUdpSocket>();
        EXPECT_EQ(socket->Bind(0), SocketResult::kDone);
        EXPECT_EQ(socket->StartProcessing(), SocketResult::kDone);
        EXPECT_EQ(socket->StartReceiving(), SocketResult::kDone);
        EXPECT_EQ(socket->OpenSendSocket(peer.LocalEndpoint().value().port, nullptr), SocketResult::kDone);
        EXPECT_EQ(socket->StartSending(), SocketResult::kDone);
        auto buffer = Buffer(Bytes("last"));
        EXPECT_EQ(socket->QueueSend(buffer, 4), 1);
        socket.reset();   // receive, process and send threads all wait
    });
    ASSERT_EQ(destroyed.wait_for(kGenerous), std::future_status::ready);
    // Passes on an exception thrown in the task, which would otherwise go unnoticed.
    destroyed.get();
}
