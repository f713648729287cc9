/*
 * Runs the IPv4 text conversions, the UDP socket wrapper and the poll object against real loopback
 * sockets. Each bound socket takes a port from the system, and a test reads the endpoint back
 * through Local before sending to it, so no port number is fixed in advance. Calls that return a
 * count or a ready state report failure as a negated errno, while calls that return just a status
 * give the positive errno. The Poll tests build on each other: one wake is remembered until a wait
 * takes it, which the cross-thread tests depend on.
 */
#include "platform/Net.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/Loopback.h"

using namespace platform;

namespace {

constexpr int64_t kGenerousUs = 10'000'000;   // only reached when something is broken

using lumo_test::Loopback;
using lumo_test::Local;

// A socket bound on 127.0.0.n, port chosen by the system.
UdpSocket BoundSocket(int n)
{
    UdpSocket socket;
    // ASSERT_EQ would return without a value, which a function returning a socket does not allow.
    // A failed step is recorded here and the caller carries on with the socket as it is.
    EXPECT_EQ(socket.Open(), 0);
    EXPECT_EQ(socket.Bind({Loopback(n), 0}), 0);
    return socket;
}

}  // namespace

TEST(ParseIpv4, AcceptsOnlyFourDecimalPartsUpTo255)
{
    struct Case {
        const char* text;
        std::optional<uint32_t> address;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"192.168.001.010", 0xC0A8010A},
        {"300.1.2.3", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"", std::nullopt},
        {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"1.2.3.-4", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},
        {"1.2.3.0256", std::nullopt},
        {"INADDR_ANY", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIpv4(c.text), c.address);
    }
}

TEST(ParseIpv4, RoundTripsThroughFormat)
{
    for (const char* text : {"127.0.0.1", "10.0.0.255", "0.0.0.0", "255.255.255.255"}) {
        SCOPED_TRACE(text);
        const auto address = ParseIpv4(text);
        // Has to be fatal, since the next line dereferences the optional.
        ASSERT_TRUE(address);
        EXPECT_EQ(FormatIpv4(*address), text);
    }
    // The first part of the text is the top byte of the number: 0x7F is 127 and the lowest byte is
    // 1.
    EXPECT_EQ(FormatEndpoint({0x7F000001, 11}), "127.0.0.1:11");
}

TEST(UdpSocket, DatagramArrivesWithItsBytesAndSender)
{
    // Sender and receiver sit on different loopback addresses, so a mix-up of the two endpoints
    // shows in the checks on the sender below.
    UdpSocket sender = BoundSocket(2);
    UdpSocket receiver = BoundSocket(3);
    const Ipv4Endpoint to = Local(receiver);
    EXPECT_EQ(to.address, Loopback(3));
    EXPECT_NE(to.port, 0) << "port 0 takes a free port";

    ASSERT_EQ(sender.SendTo(std::string_view("hello\n"), to), 6);
    // With this bounded wait a datagram that does not arrive ends the test here, before the
    // receive is tried.
    ASSERT_EQ(Poll::WaitReadable(receiver.Descriptor(), kGenerousUs), 1);
    std::byte buffer[64];
    Ipv4Endpoint from;
    const long n = receiver.ReceiveFrom(buffer, &from);
    ASSERT_EQ(n, 6);
    // The datagram carries no terminating zero, so the text is built with an explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 6), "hello\n");
    EXPECT_EQ(from, Local(sender));
    EXPECT_EQ(from.address, Loopback(2));
}

TEST(UdpSocket, LongDatagramIsCutToTheBufferButReportsItsLength)
{
    UdpSocket sender = BoundSocket(2);
    UdpSocket receiver = BoundSocket(3);
    std::vector<std::byte> payload(100);
    // Byte i holds the value i, so the ten bytes that survive the cut must read 0 to 9.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::byte>(i);
    ASSERT_EQ(sender.SendTo(payload, Local(receiver)), 100);
    ASSERT_EQ(sender.SendTo(std::string_view("next"), Local(receiver)), 4);

    std::byte buffer[10] = {};
    // The result is the datagram's full length, 100, although just 10 bytes were stored. A caller
    // must compare it with the buffer size before using it as a count of valid bytes.
    EXPECT_EQ(receiver.ReceiveFrom(buffer, nullptr), 100);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(buffer[i], static_cast<std::byte>(i));
    std::byte next[10] = {};
    EXPECT_EQ(receiver.ReceiveFrom(next, nullptr), 4) << "the dropped bytes do not leak into the next datagram";
    EXPECT_EQ(next[0], std::byte{'n'});
}

TEST(UdpSocket, BindingAPortInUseGivesAddressInUse)
{
    UdpSocket first = BoundSocket(3);
    UdpSocket second;
    ASSERT_EQ(second.Open(), 0);
    EXPECT_EQ(second.Bind(Local(first)), EADDRINUSE);
}

TEST(UdpSocket, ClosedSocketRefusesEveryOperation)
{
    UdpSocket socket;
    std::byte buffer[4];
    EXPECT_EQ(socket.Descriptor(), -1);
    EXPECT_EQ(socket.Bind({Loopback(3), 0}), EBADF);
    // Send and receive share their result with a byte count, hence the negated errno here and the
    // positive one from Bind.
    EXPECT_EQ(socket.SendTo(std::string_view("x"), {Loopback(3), 9}), -EBADF);
    EXPECT_EQ(socket.ReceiveFrom(buffer, nullptr), -EBADF);
    EXPECT_EQ(socket.SetBroadcast(true), EBADF);
    EXPECT_FALSE(socket.LocalEndpoint());
    EXPECT_EQ(socket.Close(), 0);
}

TEST(UdpSocket, MoveHandsOverTheDescriptor)
{
    UdpSocket a = BoundSocket(3);
    const int fd = a.Descriptor();
    UdpSocket b(std::move(a));
    // Reading the moved-from socket is intended: it must look closed, or two objects would claim
    // one descriptor.
    EXPECT_EQ(a.Descriptor(), -1);
    EXPECT_EQ(b.Descriptor(), fd);
    UdpSocket c;
    c = std::move(b);
    EXPECT_EQ(c.Descriptor(), fd);
    // An equal number alone does not prove the descriptor is still open; setting options on it
    // does, as a closed one gives EBADF.
    EXPECT_EQ(c.SetReceiveBufferSize(65536), 0);
    EXPECT_EQ(c.SetBroadcast(true), 0);
}

TEST(UdpSocket, TryReceiveDoesNotWait)
{
    UdpSocket receiver = BoundSocket(3);
    std::byte buffer[4];
    EXPECT_EQ(receiver.TryReceiveFrom(buffer, nullptr), -EAGAIN);
}

TEST(Poll, WaitReadableTimesOutWithoutDataAndSeesADatagram)
{
    UdpSocket sender = BoundSocket(2);
    UdpSocket receiver = BoundSocket(3);
    EXPECT_EQ(Poll::WaitReadable(receiver.Descriptor(), 0), 0);
    // Times are in microseconds, so this waits 20 ms. The result is 0 for a time-out, 1 for
    // readable and a negated errno for an error.
    EXPECT_EQ(Poll::WaitReadable(receiver.Descriptor(), 20'000), 0);
    ASSERT_EQ(sender.SendTo(std::string_view("x"), Local(receiver)), 1);
    EXPECT_EQ(Poll::WaitReadable(receiver.Descriptor(), kGenerousUs), 1);
    // Plain poll() skips a negative descriptor and would merely time out; here it is reported as
    // an error.
    EXPECT_EQ(Poll::WaitReadable(-1, 0), -EBADF);
}

TEST(Poll, WaitReportsTheReadySocketsOnly)
{
    UdpSocket sender = BoundSocket(2);
    UdpSocket quiet = BoundSocket(3);
    // Same address as the quiet socket but another port, so the datagram reaches just one of them.
    UdpSocket busy = BoundSocket(3);
    Poll poll;
    poll.Add(quiet.Descriptor());
    poll.Add(busy.Descriptor());
    EXPECT_TRUE(poll.Wait(0).ready.empty());

    ASSERT_EQ(sender.SendTo(std::string_view("x"), Local(busy)), 1);
    const Poll::Result result = poll.Wait(kGenerousUs);
    EXPECT_EQ(result.error, 0);
    EXPECT_FALSE(result.bWoken);
    EXPECT_EQ(result.ready, std::vector<int>{busy.Descriptor()});

    poll.Remove(busy.Descriptor());
    // The datagram is still unread, so the socket would be reported again if it were still in the
    // set.
    EXPECT_TRUE(poll.Wait(0).ready.empty());
}

TEST(Poll, WakeFromAnotherThreadEndsAnInfiniteWait)
{
    UdpSocket socket = BoundSocket(3);
    Poll poll;
    poll.Add(socket.Descriptor());
    // Tells that the thread has started, not that it is already inside Wait. A wake that comes too
    // early is kept for the coming wait, so either order works.
    std::promise<void> waiting;
    // Declared after poll, so the future is destroyed first; its destructor waits for the task,
    // which still uses poll.
    auto done = std::async(std::launch::async, [&] {
        waiting.set_value();
        return poll.Wait(Poll::kInfinite);
    });
    waiting.get_future().wait();
    poll.Wake();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Poll::Result result = done.get();
    EXPECT_TRUE(result.bWoken);
    EXPECT_TRUE(result.ready.empty());
    EXPECT_EQ(result.error, 0);
}

TEST(Poll, WakeBeforeTheWaitEndsTheNextWaitOnly)
{
    Poll poll;
    poll.Wake();
    EXPECT_TRUE(poll.Wait(Poll::kInfinite).bWoken);
    EXPECT_FALSE(poll.Wait(0).bWoken) << "one wake ends one wait";
}

namespace {
std::atomic<int> g_signals{0};
// A handler has to exist: the default action of SIGUSR1 ends the process, and an ignored signal
// would not interrupt the wait. The counter is atomic because a handler may run at any point of
// the thread it interrupts.
void CountSignal(int)
{
    ++g_signals;
}
}  // namespace

TEST(Poll, SignalsDuringTheWaitDoNotEndIt)
{
    struct sigaction action {};
    action.sa_handler = CountSignal;   // no SA_RESTART: the wait sees EINTR and must resume itself
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    UdpSocket sender = BoundSocket(2);
    UdpSocket receiver = BoundSocket(3);
    Poll poll;
    poll.Add(receiver.Descriptor());
    // Carries the waiter's thread id, which pthread_kill needs to aim the signal at that thread
    // and not at the process.
    std::promise<pthread_t> started;
    auto done = std::async(std::launch::async, [&] {
        started.set_value(pthread_self());
        return poll.Wait(Poll::kInfinite);
    });
    const pthread_t waiter = started.get_future().get();
    for (int i = 0; i < 5; ++i)
        pthread_kill(waiter, SIGUSR1);
    // Sent after the signals, so a wait that one of them had ended would come back without the
    // receiver in its ready list.
    ASSERT_EQ(sender.SendTo(std::string_view("x"), Local(receiver)), 1);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Poll::Result result = done.get();
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.ready, std::vector<int>{receiver.Descriptor()});
    // Signal actions belong to the whole process, so the old one is put back for the tests that
    // follow.
    sigaction(SIGUSR1, &previous, nullptr);
}
