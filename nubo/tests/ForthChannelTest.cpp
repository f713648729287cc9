/*
 * Checks how a command line travels to a board's console and how its echo and answer are turned
 * into a reply class, with the simulator playing the board. sforth_text returns the reply and
 * leaves the class for sforth_lasterr, while sforth_command fills the caller's buffer and returns
 * the class or a negative error. Class 1 stands for ok, 2 for compiled, 3 for an error mark, 4 for
 * a reply without a marker and 5 for no answer. The slots and the last class are library state
 * shared between calls, so the fixture initialises the library before and after each test.
 */
#include "nubo/ForthChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nubo/BoardSlots.h"
#include "nubo/Nubo.h"
#include "simulator/ControllerSim.h"

using sim::Behaviour;

namespace {

constexpr auto kGenerous = std::chrono::seconds(10);
constexpr uint32_t kBoardAddress = 0x7F000047;   // 127.0.0.71
const char* const kBoardText = "127.0.0.71";

// A simulated controller with slot 0 opened to its console and a 2 s read time-out, as the
// communication layer sets it.
class ForthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_controller.Start({kBoardAddress, 0}), 0);
        ASSERT_EQ(init_sharc_lib(), 0);
        ASSERT_EQ(open_sharc(kBoardText, m_controller.Console().GetPort()), 0);
        set_read_timeout(0, 2, 0);
    }
    void TearDown() override { init_sharc_lib(); }

    sim::ForthConsole& Console() { return m_controller.Console(); }

    // Everything the slot sent, once the console has recorded it.
    std::vector<std::string> Received()
    {
        // Datagrams may still be on their way when a call returns, so the console is flushed
        // before its record is read.
        EXPECT_TRUE(Console().Flush(kGenerous));
        std::vector<std::string> bytes;
        for (const auto& datagram : Console().Datagrams())
            bytes.push_back(datagram.bytes);
        return bytes;
    }

    sim::ControllerSim m_controller;
};

}  // namespace

// The markers are searched in the order ok, compiled, caret, and the first kind found decides,
// wherever it stands. So a compiled line before an ok stays in the kept text and the class is 1.
// The ok and compiled markers need their leading space and closing line end; without them the
// reply is class 4 and stays uncut.
TEST(ClassifyReply, TestsTheMarkersInOrderAndCutsAtTheFirst)
{
    struct Case {
        const char* reply;
        int replyClass;
        const char* kept;
    };
    const Case cases[] = {
        {"\nA ok\nB^", 1, "\nA"},
        {"\n ok\n compiled\n", 1, "\n"},
        {"\n x compiled\n ok\n", 1, "\n x compiled\n"},
        {"\n ^ ok\n", 1, "\n ^"},
        {"\n compiled\n", 2, "\n"},
        {"\nab compiled\n^", 2, "\nab"},
        {"\n err ^ more ^", 3, "\n err "},
        {"\n ok", 4, "\n ok"},
        {"\n compiled", 4, "\n compiled"},
        {"\nok\n", 4, "\nok\n"},
        {"", 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // A copy is needed because classify_reply cuts the string it is given.
        std::string reply = c.reply;
        EXPECT_EQ(nubo::classify_reply(reply), c.replyClass);
        EXPECT_EQ(reply, c.kept);
    }
}

// The reply starts behind the echoed command, so text ahead of the echo is dropped and the line
// end after it is kept. Echo, text and marker may come in separate datagrams and are joined before
// they are classified.
TEST_F(ForthTest, RepliesAreClassifiedAfterTheEcho)
{
    struct Case {
        std::vector<std::string> datagrams;
        int replyClass;
        const char* reply;
    };
    const Case cases[] = {
        {{"x\nA ok\nB^"}, 1, "\nA"},
        {{"x\n compiled\n"}, 2, "\n"},
        {{"x\n err ^"}, 3, "\n err "},
        {{"x\n", "A", " ok\n"}, 1, "\nA"},
        {{"noise", "x\nB ok\n"}, 1, "\nB"},
        {{"x\n1 compiled\n2 ok\n"}, 1, "\n1 compiled\n2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datagrams.back());
        Console().ScriptLine("x", Behaviour::Raw(c.datagrams));
        EXPECT_STREQ(sforth_text(0, "x"), c.reply);
        EXPECT_EQ(sforth_lasterr(), c.replyClass);
    }
    EXPECT_EQ(Received().size(), std::size(cases)) << "each command sent once";
}

TEST_F(ForthTest, ReplyWithoutMarkerIsIncompleteAndKeepsItsText)
{
    Console().ScriptLine("x", Behaviour::Raw({"x\n ok"}));
    EXPECT_STREQ(sforth_text(0, "x"), "\n ok");
    EXPECT_EQ(sforth_lasterr(), 4);
    // Once the echo has been seen, a missing marker leads neither to a recovery line nor to a
    // second send.
    EXPECT_EQ(Received(), std::vector<std::string>{"x\n"});
}

TEST_F(ForthTest, SilentBoardGivesNoAnswerAfterOneRecoveryLine)
{
    Console().SetSilent(true);
    const char* reply = sforth_text(0, "x");
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(sforth_lasterr(), 5);
    EXPECT_EQ(Received(), (std::vector<std::string>{"x\n", "\n"})) << "one recovery line, no third send";
}

// The first x is met with silence, the bare line end is answered, and that answer is what makes
// the command worth sending again.
TEST_F(ForthTest, CommandIsSentAgainWhenTheRecoveryLineIsAnswered)
{
    set_read_timeout(0, 0, 300000);
    Console().ScriptLine("x", Behaviour::Answer("v").SilentFor(1));
    EXPECT_STREQ(sforth_text(0, "x"), "\nv");
    EXPECT_EQ(sforth_lasterr(), 1);
    EXPECT_EQ(Received(), (std::vector<std::string>{"x\n", "\n", "x\n"}));
}

TEST_F(ForthTest, CommandTimeOutWithoutEchoLeavesTheClass)
{
    // Sets the last class to a known 2, so the check at the end can tell that the time-out left it
    // alone. sforth_text, by contrast, records 5 for a silent board.
    Console().ScriptLine("a", Behaviour::Compiled());
    sforth_text(0, "a");
    ASSERT_EQ(sforth_lasterr(), 2);
    set_read_timeout(0, 0, 100000);
    Console().SetSilent(true);
    // The old text shows that the buffer is emptied on failure and not merely left untouched.
    char reply[64] = "junk";
    EXPECT_EQ(sforth_command(0, "b", reply, sizeof reply), -3);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(sforth_lasterr(), 2);
}

// With its line end the longest text makes 255 characters. A longer one is refused before anything
// is sent, and the caller's buffer is still emptied.
TEST_F(ForthTest, TextsUpTo254CharactersAreSentAndLongerOnesRefused)
{
    const std::string longest(254, 'a');
    char reply[1024];
    EXPECT_EQ(sforth_command(0, longest.c_str(), reply, sizeof reply), 1);
    EXPECT_STREQ(reply, "\n");

    const std::string tooLong(255, 'b');
    std::strcpy(reply, "junk");
    EXPECT_EQ(sforth_command(0, tooLong.c_str(), reply, sizeof reply), NUBO_COMMAND_TOO_LONG);
    EXPECT_STREQ(reply, "");
    EXPECT_STREQ(sforth_text(0, tooLong.c_str()), "");
    EXPECT_EQ(sforth_lasterr(), 5);
    EXPECT_EQ(Received(), std::vector<std::string>{longest + "\n"}) << "nothing sent for the long text";
}

// A size of 8 leaves room for seven characters and the terminator: q, the line end and five z.
// Removing the echoed q leaves six. The array has a ninth byte, beyond the size passed, to show
// any write past the end.
TEST_F(ForthTest, ReplyNeverPassesTheCallersBuffer)
{
    Console().SetAnswer("q", std::string(600, 'z'));
    char reply[9];
    std::memset(reply, '#', sizeof reply);
    EXPECT_EQ(sforth_command(0, "q", reply, 8), 4) << "the marker no longer fits";
    EXPECT_EQ(std::string(reply), "\nzzzzz") << "7 characters with the echo, which is then removed";
    EXPECT_EQ(reply[8], '#');
}

TEST_F(ForthTest, CommandOnASlotWithoutSocketGivesMinusTwo)
{
    char reply[16];
    // Slot 3 was never opened and slot 16 gives the same -2. On the open slot 0, a buffer size of
    // 0 or a null text gives -1.
    EXPECT_EQ(sforth_command(3, "x", reply, sizeof reply), -2);
    EXPECT_EQ(sforth_command(16, "x", reply, sizeof reply), -2);
    EXPECT_EQ(sforth_command(0, "x", reply, 0), -1);
    EXPECT_EQ(sforth_command(0, nullptr, reply, sizeof reply), -1);
    EXPECT_TRUE(Received().empty());
}

TEST_F(ForthTest, ClaimWithShortTimeoutIsSentOnceThenALineEnd)
{
    set_read_timeout(0, 0, 200000);
    EXPECT_EQ(make_me_boss(0), 1);
    // The length is given explicitly, so the string holds exactly these 18 bytes.
    const std::vector<std::string> expected{
        std::string("\x0A\x0A\x20\x6D\x61\x6B\x65\x2D\x6D\x65\x2D\x62\x6F\x73\x73\x20\x0A\x0A", 18), "\n\n"};
    EXPECT_EQ(Received(), expected);
    EXPECT_EQ(Console().ClaimCount(), 1);
    // The claim must leave the slot's read time-out as the caller set it.
    EXPECT_EQ(nubo::State().DSP[0].read_timeout.tv_sec, 0);
    EXPECT_EQ(nubo::State().DSP[0].read_timeout.tv_usec, 200000);
}

TEST_F(ForthTest, ClaimOfASilentBoardWithZeroSecondsIsSentOnce)
{
    // With zero whole seconds the claim is not repeated, even when nothing answers.
    set_read_timeout(0, 0, 200000);
    Console().SetSilent(true);
    EXPECT_EQ(make_me_boss(0), 5);
    EXPECT_EQ(Console().ClaimCount(), 1);
    EXPECT_EQ(Received().size(), 3u) << "claim, the line end and one recovery line";
}

TEST_F(ForthTest, ClaimOfASilentBoardRepeatsAndRestoresTheTimeout)
{
    Console().SetSilent(true);
    EXPECT_EQ(make_me_boss(0), 5);
    EXPECT_TRUE(Console().Flush(kGenerous));
    EXPECT_GE(Console().ClaimCount(), 2) << "a 2 s time-out repeats the claim while the board is silent";
    // Every attempt waits 200 ms for the echo and 200 ms for the recovery line, so two seconds
    // hold at most five attempts and the one begun just before the end.
    EXPECT_LE(Console().ClaimCount(), 6);
    // The attempts use waits of 200 ms, so the slot's own 2 s must be put back afterwards, also
    // when the claim fails.
    EXPECT_EQ(nubo::State().DSP[0].read_timeout.tv_sec, 2);
    EXPECT_EQ(nubo::State().DSP[0].read_timeout.tv_usec, 0);
}

TEST_F(ForthTest, ClaimAnsweredAfterSomeSilenceSucceeds)
{
    // In the first attempt both the line end after the claim and the recovery line meet silence,
    // so the claim is repeated. In the second the line end is ignored once more, the recovery line
    // is answered, and the line end sent again succeeds: two claims in all.
    Console().ScriptLine("\n", Behaviour::Answer("").SilentFor(2));
    Console().ScriptLine("", Behaviour::Answer("").SilentFor(1));   // the first recovery line too
    EXPECT_EQ(make_me_boss(0), 1);
    EXPECT_EQ(Console().ClaimCount(), 2);
}

TEST_F(ForthTest, ClaimOnASlotWithoutSocketSendsNothing)
{
    // A slot that was never opened and a negative number both give 5, the class for no answer, and
    // not the -2 of sforth_command.
    EXPECT_EQ(make_me_boss(7), 5);
    EXPECT_EQ(make_me_boss(-1), 5);
    EXPECT_TRUE(Received().empty());
}
