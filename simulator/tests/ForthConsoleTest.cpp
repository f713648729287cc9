/*
 * Exchanges lines with the simulated console over loopback UDP and compares the replies byte for
 * byte: the echoed line, a line end, the answer and " ok", or a refusal ending in ^. The fixture
 * pairs one console with one client socket; a test scripts behaviours first, sends lines, then
 * reads the replies in order. Flush and the WaitFor calls mark the point where the console has
 * dealt with what was sent, so silence can be checked without sleeping. The later tests hold the
 * same kind of exchange with a whole ControllerSim, including a file fetch over TFTP.
 */
#include "simulator/ForthConsole.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>
#include <vector>

#include "platform/Format.h"
#include "platform/Net.h"
#include "simulator/ControllerSim.h"

using namespace sim;
using platform::Ipv4Endpoint;
using platform::UdpSocket;

namespace {

// The same limit twice, since the console's waits take a chrono duration and WaitReadable takes
// microseconds; change both together.
constexpr auto kGenerous = std::chrono::seconds(10);
constexpr int64_t kGenerousUs = 10'000'000;
constexpr uint32_t kConsoleAddress = 0x7F000034;   // 127.0.0.52
constexpr uint32_t kClientAddress = 0x7F000035;    // 127.0.0.53

// A board-side console and a PC-side socket talking to it.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_console.Start({kConsoleAddress, 0}), 0);
        ASSERT_EQ(m_client.Open(), 0);
        ASSERT_EQ(m_client.Bind({kClientAddress, 0}), 0);
    }

    // Sends the text as it stands, so the caller supplies the line end. ASSERT_EQ needs a function
    // returning void, and its failure leaves only this helper, not the test.
    void Send(std::string_view text) { ASSERT_EQ(m_client.SendTo(text, m_console.GetEndpoint()), long(text.size())); }

    // The next datagram, or "<none>" when nothing came within the generous wait.
    std::string Receive()
    {
        if (platform::Poll::WaitReadable(m_client.Descriptor(), kGenerousUs) != 1)
            return "<none>";
        std::vector<std::byte> buffer(2000);
        Ipv4Endpoint from;
        const long n = m_client.ReceiveFrom(buffer, &from);
        // A fatal assertion cannot be used in a function that returns a string, so a wrong source
        // is reported and the text is still returned.
        EXPECT_EQ(from, m_console.GetEndpoint()) << "replies come from the console's own address";
        return n < 0 ? "<error>" : std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n));
    }

    // After Flush every reply the console was going to send is already queued on loopback.
    bool NothingMoreArrived()
    {
        // Without the flush, an empty queue could also mean that the console had not read the line
        // yet. The check takes a surplus reply off the queue if there is one; 16 bytes are enough,
        // as only its existence counts.
        EXPECT_TRUE(m_console.Flush(kGenerous));
        std::byte buffer[16];
        return m_client.TryReceiveFrom(buffer, nullptr) == -EAGAIN;
    }

    ForthConsole m_console;
    UdpSocket m_client;
};

}  // namespace

TEST_F(ConsoleTest, BindsAFreePortAndEchoesAPlainLineWithOk)
{
    EXPECT_NE(m_console.GetPort(), 0);
    EXPECT_EQ(m_console.GetEndpoint().address, kConsoleAddress);
    Send("hello\n");
    EXPECT_EQ(Receive(), "hello\n ok\n");
    // The echo is followed by a line end even when the datagram brought none.
    Send("no line end");
    EXPECT_EQ(Receive(), "no line end\n ok\n");
    EXPECT_TRUE(NothingMoreArrived());
}

TEST_F(ConsoleTest, LineEndingInCarriageReturnIsALineAndItsBytesStayRecorded)
{
    m_console.SetAnswer("1 2 + .", "3");
    Send("1 2 + .\r");
    EXPECT_EQ(Receive(), "1 2 + .\n3 ok\n");
    Send("\r");
    EXPECT_EQ(Receive(), "\n ok\n");
    ASSERT_TRUE(m_console.Flush(kGenerous));
    // Lines holds the text without its line end, Datagrams the bytes as received, so the lone
    // carriage return is an empty line in one and "\r" in the other.
    EXPECT_EQ(m_console.Lines(), (std::vector<std::string>{"1 2 + .", ""}));
    const std::vector<ReceivedDatagram> datagrams = m_console.Datagrams();
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(datagrams[0].bytes, "1 2 + .\r");
    EXPECT_EQ(datagrams[1].bytes, "\r");
}

TEST_F(ConsoleTest, AnswersAsScripted)
{
    m_console.SetAnswer("board", "lmqf");
    m_console.ScriptLine(": w", Behaviour::Compiled());
    m_console.ScriptLine("bad", Behaviour::Error("bad?"));
    // Raw strings go out unchanged, one datagram each, so they must contain the echo and the ok
    // themselves. Answer, Compiled and Error add the echo and their own ending.
    m_console.ScriptLine("x", Behaviour::Raw({"x\nA ok\nB^"}));
    m_console.ScriptLine("split", Behaviour::Raw({"split\n", "part", " ok\n"}));
    m_console.ScriptLine("endless", Behaviour::Raw({"endless\n ok"}));
    struct Case {
        const char* line;
        std::vector<std::string> replies;
    };
    const Case cases[] = {
        {"board", {"board\nlmqf ok\n"}},
        {": w", {": w\n compiled\n"}},
        {"bad", {"bad\n bad? ^"}},
        {"x", {"x\nA ok\nB^"}},
        {"split", {"split\n", "part", " ok\n"}},
        {"endless", {"endless\n ok"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Send(std::string(c.line) + "\n");
        for (const std::string& reply : c.replies)
            EXPECT_EQ(Receive(), reply);
        EXPECT_TRUE(NothingMoreArrived());
    }
}

TEST_F(ConsoleTest, ExactLineWinsOverPrefixAndTheLastPrefixWins)
{
    m_console.ScriptPrefix("set ", Behaviour::Answer("first"));
    m_console.ScriptPrefix("set a", Behaviour::Answer("second"));
    m_console.SetAnswer("set a 1", "exact");
    // "set b" matches only the first prefix. "set a 2" matches both, and the one scripted later
    // answers. "set a 1" matches both prefixes and the exact line, which goes before them.
    Send("set b\n");
    EXPECT_EQ(Receive(), "set b\nfirst ok\n");
    Send("set a 2\n");
    EXPECT_EQ(Receive(), "set a 2\nsecond ok\n");
    Send("set a 1\n");
    EXPECT_EQ(Receive(), "set a 1\nexact ok\n");
}

TEST_F(ConsoleTest, SilentForTheFirstTimesThenAnswers)
{
    // The count is of matching lines: the first two get nothing, the third gets the empty answer,
    // which is the echo and " ok".
    m_console.ScriptLine("noop", Behaviour::Answer("").SilentFor(2));
    for (int i = 0; i < 2; ++i) {
        Send("noop\n");
        EXPECT_TRUE(NothingMoreArrived()) << "attempt " << i;
    }
    Send("noop\n");
    EXPECT_EQ(Receive(), "noop\n ok\n");
}

TEST_F(ConsoleTest, SilenceForEverythingUntilSwitchedBack)
{
    m_console.SetSilent(true);
    Send("a\n");
    Send("b\n");
    // The flush in this check has to come before silence ends; otherwise "a" or "b" might be
    // handled after the switch and be answered.
    EXPECT_TRUE(NothingMoreArrived());
    m_console.SetSilent(false);
    Send("c\n");
    EXPECT_EQ(Receive(), "c\n ok\n");
    EXPECT_EQ(m_console.Lines(), (std::vector<std::string>{"a", "b", "c"})) << "silence still records";
}

TEST_F(ConsoleTest, ClaimIsCountedAndNotAnswered)
{
    Send("\n\n make-me-boss \n\n");
    EXPECT_TRUE(NothingMoreArrived());
    EXPECT_EQ(m_console.ClaimCount(), 1);
    EXPECT_TRUE(m_console.Lines().empty());
    // Only one line end is stripped: the remaining "\n" is echoed, then the usual "\n ok\n" parts
    // follow with one more line end, which gives "\n\n ok\n".
    Send("\n\n");
    EXPECT_EQ(Receive(), "\n\n ok\n") << "the line after the claim is a bare line end";
}

TEST_F(ConsoleTest, TimestampsPrecedeTheAnswerOnceSwitchedOn)
{
    m_console.SetAnswer(".version", "2.6.12");
    Send(".version\n");
    EXPECT_EQ(Receive(), ".version\n2.6.12 ok\n");
    Send("timestamp-echo-on\n");
    // Takes the reply to the switch itself off the queue, so that the next Receive gets the
    // version.
    Receive();
    const uint32_t before = m_console.Ticks();
    Send(".version\n");
    const std::string reply = Receive();
    const uint32_t after = m_console.Ticks();
    ASSERT_TRUE(reply.starts_with(".version\n$")) << reply;
    ASSERT_TRUE(reply.ends_with(" 2.6.12 ok\n")) << reply;
    unsigned ticks = 0;
    // Skips the 10 characters of ".version\n$" to reach the digits.
    ASSERT_EQ(platform::Scan(reply.c_str() + 10, "%X", &ticks), 1);
    // The scan accepts hex digits of either case, so the reply is rebuilt from the number to pin
    // its case and spacing.
    EXPECT_EQ(reply, platform::Format(".version\n$%X 2.6.12 ok\n", ticks)) << "upper-case hex, one blank";
    EXPECT_GE(ticks, before);
    EXPECT_LE(ticks, after);
}

TEST_F(ConsoleTest, ResponderDecidesFirstAndCanLeaveLinesToTheScripts)
{
    m_console.SetAnswer("b", "scripted");
    // The strings returned are sent as whole replies with no echo or ok added; nullopt passes the
    // line on to the scripts.
    m_console.SetResponder([](std::string_view line, const Ipv4Endpoint& from) -> std::optional<std::vector<std::string>> {
        if (line == "a")
            return std::vector<std::string>{platform::Format("from %s", platform::FormatIpv4(from.address).c_str())};
        return std::nullopt;
    });
    Send("a\n");
    EXPECT_EQ(Receive(), "from 127.0.0.53");
    Send("b\n");
    EXPECT_EQ(Receive(), "b\nscripted ok\n");
}

TEST_F(ConsoleTest, RecordsEveryDatagramWithItsSourceAndArrival)
{
    const auto before = Clock::now();
    Send("one\n");
    Send("\n\n make-me-boss \n\n");
    // The claim gets no reply to wait for, so the test waits for the number of datagrams received.
    ASSERT_TRUE(m_console.WaitForDatagrams(2, kGenerous));
    const auto datagrams = m_console.Datagrams();
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(datagrams[0].bytes, "one\n");
    EXPECT_EQ(datagrams[1].bytes, "\n\n make-me-boss \n\n");
    EXPECT_EQ(datagrams[0].source, m_client.LocalEndpoint().value());
    EXPECT_GE(datagrams[0].arrival, before);
    EXPECT_LE(datagrams[0].arrival, datagrams[1].arrival);
}

TEST_F(ConsoleTest, KeepsOnlyTheLastLinesAndDatagramsWithinTheLimits)
{
    EXPECT_EQ(ForthConsole::kDefaultHistoryLines, 10'000u);
    // At most 3 lines and 3 datagrams, and at most 1000 bytes of datagrams. Of the six sent below,
    // five are lines, because the claim is a datagram but not a line.
    m_console.SetHistoryLimits(3, 1000);
    for (const char* line : {"a\n", "b\n", "\n\n make-me-boss \n\n", "c\n", "d\n", "e\n"})
        Send(line);
    ASSERT_TRUE(m_console.WaitForDatagrams(6, kGenerous)) << "every datagram counts, kept or not";
    EXPECT_EQ(m_console.Lines(), (std::vector<std::string>{"c", "d", "e"}));
    const auto datagrams = m_console.Datagrams();
    ASSERT_EQ(datagrams.size(), 3u);
    EXPECT_EQ(datagrams.front().bytes, "c\n");
    // The claim's datagram has been dropped by now, yet its count stays.
    EXPECT_EQ(m_console.ClaimCount(), 1);

    // Large datagrams are dropped by their bytes; the newest stays even when it alone is more.
    Send(std::string(600, 'x'));
    Send(std::string(600, 'y'));
    // The count runs over all datagrams since the start, 6 + 2, not over those kept. Together the
    // two large ones make 1200 bytes, over the limit of 1000, so only the newest remains.
    ASSERT_TRUE(m_console.WaitForDatagrams(8, kGenerous));
    EXPECT_EQ(m_console.Datagrams().size(), 1u);
    // A new limit applies at once to what is already stored.
    m_console.SetHistoryLimits(3, 100);
    ASSERT_EQ(m_console.Datagrams().size(), 1u);
    EXPECT_EQ(m_console.Datagrams().front().bytes, std::string(600, 'y'));
    // The byte limit does not touch the lines: "e" and the two of 600 characters stay although the
    // limit is 100.
    EXPECT_EQ(m_console.Lines().size(), 3u);
}

TEST_F(ConsoleTest, BackgroundAnswerDoesNotHoldUpTheLinesAfterIt)
{
    std::promise<void> release;
    // A shared future can be copied into the lambda and leaves the lambda copyable, which a plain
    // future would not.
    std::shared_future<void> released = release.get_future().share();
    m_console.ScriptLine("slow", Behaviour::ComputeInBackground([released](std::string_view, const Ipv4Endpoint&) {
                             released.wait_for(kGenerous);
                             return std::string("S");
                         }));
    Send("slow\n");
    // Makes sure that "slow" has been taken in before "fast" is sent; the order of the replies
    // would prove nothing otherwise.
    ASSERT_TRUE(m_console.WaitForLine("slow", kGenerous));
    Send("fast\n");
    EXPECT_EQ(Receive(), "fast\n ok\n") << "answered while the slow answer is still being made";
    release.set_value();
    EXPECT_EQ(Receive(), "slow\nS ok\n");
}

TEST_F(ConsoleTest, WaitForLineSeesLinesThatArrivedEarlierAndGivesUpOnMissingOnes)
{
    Send("early\n");
    EXPECT_TRUE(m_console.WaitForLine("early", kGenerous));
    EXPECT_TRUE(m_console.WaitForLine([](std::string_view l) { return l.starts_with("ear"); }, kGenerous));
    // This wait is expected to run out in full, so it is short.
    EXPECT_FALSE(m_console.WaitForLine("never", std::chrono::milliseconds(20)));
}

TEST_F(ConsoleTest, StopsPromptlyAndCanStartAgain)
{
    m_console.Stop();
    // Port 0 may give another port than before; Send asks for the endpoint each time and so
    // follows it.
    ASSERT_EQ(m_console.Start({kConsoleAddress, 0}), 0);
    Send("again\n");
    EXPECT_EQ(Receive(), "again\n ok\n");
}

TEST(ForthConsole, StartOnAPortInUseGivesTheError)
{
    ForthConsole first;
    ASSERT_EQ(first.Start({kConsoleAddress, 0}), 0);
    ForthConsole second;
    // The first console's endpoint holds the port the system really gave it. Start returns the
    // errno value, 0 on success.
    EXPECT_EQ(second.Start(first.GetEndpoint()), EADDRINUSE);
}

TEST(ControllerSim, AnswersTheStartupQueriesAsTheController)
{
    ControllerSim controller;
    ASSERT_EQ(controller.Start({kConsoleAddress, 0}), 0);
    UdpSocket client;
    ASSERT_EQ(client.Open(), 0);
    ASSERT_EQ(client.Bind({kClientAddress, 0}), 0);
    struct Case {
        const char* command;
        const char* reply;
    };
    // Answers given with the word check off. Flags are Forth numbers, 0 for false and -1 for true.
    const Case cases[] = {
        {"board", "board\nlmqf ok\n"},
        {".version", ".version\n2.6.12 ok\n"},
        {"chassis-serial .", "chassis-serial .\n1234 ok\n"},
        {"subrev .", "subrev .\n5 ok\n"},
        {"state-running? .", "state-running? .\n0 ok\n"},
        {"SafeShutdown @ .", "SafeShutdown @ .\n-1 ok\n"},
        {"unused .", "unused .\n2000000 ok\n"},
        {"samplefreq@ fe.", "samplefreq@ fe.\n2.000000e+004 ok\n"},
        {"decimal", "decimal\n ok\n"},
    };
    std::vector<std::byte> buffer(2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_GT(client.SendTo(std::string(c.command) + "\n", controller.Console().GetEndpoint()), 0);
        ASSERT_EQ(platform::Poll::WaitReadable(client.Descriptor(), kGenerousUs), 1);
        const long n = client.ReceiveFrom(buffer, nullptr);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n)), c.reply);
    }
    // A scripted answer replaces the controller's own one for the same line.
    controller.SetAnswer("board", "other");
    ASSERT_GT(client.SendTo(std::string_view("board\n"), controller.Console().GetEndpoint()), 0);
    ASSERT_EQ(platform::Poll::WaitReadable(client.Descriptor(), kGenerousUs), 1);
    const long n = client.ReceiveFrom(buffer, nullptr);
    // A failed receive is negative; the clamp keeps it from becoming a huge size.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), size_t(std::max(n, 0L))), "board\nother ok\n");
}

// The PC's TFTP server is a plain socket here, so the test decides when the fetch is answered.
TEST(ControllerSim, AnswersOtherLinesWhileAnIncludeFetchIsUnanswered)
{
    ControllerSim controller;
    ASSERT_EQ(controller.Start({kConsoleAddress, 0}), 0);
    UdpSocket pc;
    ASSERT_EQ(pc.Open(), 0);
    ASSERT_EQ(pc.Bind({kClientAddress, 0}), 0);
    UdpSocket tftp;
    ASSERT_EQ(tftp.Open(), 0);
    ASSERT_EQ(tftp.Bind({kClientAddress, 0}), 0);
    const auto console = controller.Console().GetEndpoint();
    std::vector<std::byte> buffer(2000);
    const auto receive = [&](UdpSocket& socket, Ipv4Endpoint* from = nullptr) {
        if (platform::Poll::WaitReadable(socket.Descriptor(), kGenerousUs) != 1)
            return std::string("<none>");
        const long n = socket.ReceiveFrom(buffer, from);
        return std::string(reinterpret_cast<const char*>(buffer.data()), size_t(std::max(n, 0L)));
    };

    const std::string port = platform::Format("%d to tftpd-port\n", int(tftp.LocalEndpoint()->port));
    ASSERT_GT(pc.SendTo(port, console), 0);
    // The sent line already ends in the line end that follows the echo, so only " ok\n" is added.
    EXPECT_EQ(receive(pc), port + " ok\n");
    ASSERT_GT(pc.SendTo(std::string_view("include a.fs\n"), console), 0);
    // Receives the address the fetch was sent from. The data must go back there, not to the
    // console's endpoint.
    Ipv4Endpoint board;
    EXPECT_EQ(receive(tftp, &board).substr(0, 2), std::string("\x00\x01", 2)) << "the fetch's read request";

    ASSERT_GT(pc.SendTo(std::string_view("board\n"), console), 0);
    EXPECT_EQ(receive(pc), "board\nlmqf ok\n");

    // Opcode 3 and block 1, then 5 bytes of text, 9 in all. A block under 512 bytes is the last,
    // so this ends the transfer. The colon also ends the \x01 escape; text beginning with a hex
    // digit would be read as part of it.
    ASSERT_GT(tftp.SendTo(std::string("\x00\x03\x00\x01: a ;", 9), board), 0);
    // The include line is answered only now, after the later "board" line, because its reply waits
    // for the file.
    EXPECT_EQ(receive(pc), "include a.fs\n ok\n");
    EXPECT_EQ(controller.FetchedFile("a.fs"), ": a ;");
}

TEST(PickFreeUdpPort, GivesAPortThatCanBeBound)
{
    const uint16_t port = PickFreeUdpPort(kConsoleAddress);
    ASSERT_NE(port, 0);
    UdpSocket socket;
    ASSERT_EQ(socket.Open(), 0);
    // Succeeds only if the picker no longer holds the port itself.
    EXPECT_EQ(socket.Bind({kConsoleAddress, port}), 0);
}
