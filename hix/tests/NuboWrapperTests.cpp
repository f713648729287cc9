/*
 * Tests the shared wrapper around the board library against two simulated controllers on
 * neighbouring loopback addresses. The fixture initialises the library, opens one board slot per
 * simulator and gives it a two-second read time-out. Tests then reach a board through the
 * wrapper's own calls, or through the library's C functions while holding the wrapper's lock.
 * Between them they check that threads share one instance and get their own board's reply, that a
 * long exchange resets the read time-out, and that a closed slot becomes free.
 */
#include "hix/link/NuboWrapper.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>

#include "hix/tests/SocketTestSupport.h"
#include "nubo/BoardSlots.h"
#include "nubo/Nubo.h"
#include "simulator/ControllerSim.h"

using socket_test::kGenerous;
using sim::Behaviour;

namespace {

// Two simulated controllers, each with a board slot opened to its console.
class NuboWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(init_sharc_lib(), 0);
        const char* const addresses[] = {"127.0.0.95", "127.0.0.96"};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(m_controllers[i].Start({0x7F00005Fu + static_cast<uint32_t>(i), 0}), 0);
            m_boards[i] = open_sharc(addresses[i], m_controllers[i].Console().GetPort());
            ASSERT_GE(m_boards[i], 0);
            set_read_timeout(m_boards[i], 2, 0);
        }
    }
    void TearDown() override { init_sharc_lib(); }

    static std::string Exchange(int board, const char* text)
    {
        // One lock covers the send, the error query and the copy of the reply. The returned string
        // is built before the guard is destroyed, so another thread that takes the lock cannot
        // replace the text first. A null reply becomes an empty string.
        CNuboWrapper& nubo = CNuboWrapper::GetInstance();
        std::lock_guard lock(nubo.m_csLock);
        const char* reply = sforth_text(board, text);
        sforth_lasterr();
        return reply ? reply : "";
    }

    sim::ControllerSim m_controllers[2];
    int m_boards[2] = {-1, -1};
};

}  // namespace

TEST_F(NuboWrapperTest, OneInstanceForEveryThread)
{
    // The async policy forces a second thread. With the default policy the lambda could run on
    // this one, and the comparison would prove nothing.
    auto other = std::async(std::launch::async, [] { return &CNuboWrapper::GetInstance(); });
    EXPECT_EQ(other.get(), &CNuboWrapper::GetInstance());
}

TEST_F(NuboWrapperTest, TwoThreadsAlwaysGetTheirOwnBoardsAnswer)
{
    m_controllers[0].SetAnswer("who", "A");
    m_controllers[1].SetAnswer("who", "B");
    // Returns the first wrong reply instead of a flag, so a failed comparison below shows whose
    // text arrived. The scripted "A" comes back as "\nA", because the line break after the echo
    // belongs to the reply.
    auto run = [this](int index, const std::string& expected) {
        for (int i = 0; i < 200; ++i) {
            const std::string reply = Exchange(m_boards[index], "who");
            if (reply != expected)
                return reply;
        }
        return expected;
    };
    auto a = std::async(std::launch::async, run, 0, std::string("\nA"));
    auto b = std::async(std::launch::async, run, 1, std::string("\nB"));
    ASSERT_EQ(a.wait_for(kGenerous), std::future_status::ready);
    ASSERT_EQ(b.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(a.get(), "\nA");
    EXPECT_EQ(b.get(), "\nB");
}

TEST_F(NuboWrapperTest, LongTimeoutExchangeCopiesTheReplyAndRestoresTheReadTimeout)
{
    const int board = m_boards[0];
    m_controllers[0].SetAnswer("include x.fs", "loaded");
    m_controllers[0].Console().ScriptLine("empty", Behaviour::Raw({"empty ok\n"}));
    // Set to 0.3 s before each exchange, so the 2 s found afterwards must come from the call and
    // not from SetUp.
    set_read_timeout(board, 0, 300000);

    // Must outlive the table below, which keeps a bare pointer to its characters.
    const std::string tooLong(300, 'w');
    struct Case {
        const char* text;
        std::optional<std::string> reply;
    };
    const Case cases[] = {
        {"include x.fs", "\nloaded"},
        {"empty", std::nullopt},            // answered, but nothing before " ok"
        {tooLong.c_str(), std::nullopt},    // too long to send: no reply at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.value_or("<none>"));
        EXPECT_EQ(CNuboWrapper::GetInstance().SendTextLongTimeout(board, c.text), c.reply);
        const nubo::ReadTimeout timeout = nubo::State().DSP[static_cast<size_t>(board)].read_timeout;
        EXPECT_EQ(timeout.tv_sec, 2);
        EXPECT_EQ(timeout.tv_usec, 0);
        set_read_timeout(board, 0, 300000);
    }
}

// A reply that never reaches its " ok" is no result: its text is handed back apart, for the
// caller's log, and the read time-out is restored all the same.
TEST_F(NuboWrapperTest, LongTimeoutExchangeGivesNoResultForAReplyCutBeforeItsEnd)
{
    const int board = m_boards[0];
    m_controllers[0].Console().ScriptLine("include cut.fs", Behaviour::Raw({"include cut.fs\n loaded"}));
    m_controllers[0].SetAnswer("include whole.fs", "loaded");
    // Starts with old text to show that both outcomes overwrite it: the cut reply puts its partial
    // text here, and the whole one leaves it empty.
    std::string cut = "stale";
    EXPECT_EQ(CNuboWrapper::GetInstance().SendTextLongTimeout(board, "include cut.fs", std::chrono::milliseconds(300),
                                                              std::chrono::seconds(2), &cut),
              std::nullopt);
    EXPECT_EQ(cut, "\n loaded");
    const nubo::ReadTimeout timeout = nubo::State().DSP[static_cast<size_t>(board)].read_timeout;
    EXPECT_EQ(timeout.tv_sec, 2);
    EXPECT_EQ(CNuboWrapper::GetInstance().SendTextLongTimeout(board, "include whole.fs", std::chrono::milliseconds(300),
                                                              std::chrono::seconds(2), &cut),
              std::optional<std::string>("\nloaded"));
    EXPECT_EQ(cut, "");
}

TEST_F(NuboWrapperTest, CloseBoardFreesTheSlot)
{
    EXPECT_EQ(CNuboWrapper::GetInstance().CloseBoard(m_boards[1]), 0);
    EXPECT_TRUE(nubo::State().DSP[static_cast<size_t>(m_boards[1])].IsFree());
    EXPECT_NE(CNuboWrapper::GetInstance().CloseBoard(m_boards[1]), 0) << "a free slot cannot be closed again";
}
