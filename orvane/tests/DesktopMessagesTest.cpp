/*
 * Checks that CDesktopMessages passes broadcasts from another endpoint to handlers registered by
 * message name. The fixture points XDG_RUNTIME_DIR at its own folder before it opens m_peer, so
 * the order in SetUp matters. A test broadcasts from m_peer and then spins the Qt event loop with
 * RunUntil, because handlers run from that loop and not inside Broadcast.
 */
#include "orvane/foundation/DesktopMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/TestFolder.h"

namespace {

constexpr wchar_t kRaise[] = L"KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB";
constexpr wchar_t kReload[] = L"KyvCLUTReloadMessage_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB";

// Endpoints in a runtime folder of the test's own.
class DesktopMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Copied into a string because a later setenv may invalidate the pointer from getenv. The
        // optional keeps an unset variable apart from an empty one, so TearDown can restore either
        // state.
        m_old = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_RUNTIME_DIR", m_folder.Path().c_str(), 1);
        ASSERT_EQ(m_peer.Open("LumoOrq"), 0);
    }
    void TearDown() override
    {
        m_peer.Close();
        if (m_old)
            ::setenv("XDG_RUNTIME_DIR", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Runs the event loop until done() holds or ten seconds passed.
    template <class Done>
    static bool RunUntil(Done done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Asked once more, so a condition met in the last pass counts even if the time ran out
        // during it.
        return done();
    }

    lumo_test::TestFolder m_folder{"desktop"};
    std::optional<std::string> m_old;
    platform::DesktopBus m_peer;
};

TEST_F(DesktopMessagesTest, TheEventLoopHandsEachMessageToTheHandlerOfItsName)
{
    CDesktopMessages messages;
    ASSERT_EQ(messages.Open("Lumo"), 0);
    std::vector<std::wstring> seen;
    messages.On(kRaise, [&](const platform::DesktopMessage& m) { seen.push_back(L"raise " + std::to_wstring(m.wParam)); });
    messages.On(kReload, [&](const platform::DesktopMessage&) { seen.push_back(L"reload"); });

    // Sent first, so a wrong delivery would show up in the exact comparison of seen below.
    EXPECT_EQ(m_peer.Broadcast(L"SomebodyElsesMessage", 0, 0), 1);
    EXPECT_EQ(m_peer.Broadcast(kRaise, 7, 0), 1);
    EXPECT_EQ(m_peer.Broadcast(kReload, 0, 0), 1);
    ASSERT_TRUE(RunUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"raise 7", L"reload"}));

    // A handler removed hears nothing more; the endpoint's own broadcasts never come back.
    messages.On(kReload, nullptr);
    EXPECT_EQ(messages.Bus().Broadcast(kRaise, 1, 0), 1);
    EXPECT_EQ(m_peer.Broadcast(kReload, 0, 0), 1);
    // Acts as an end marker: messages arrive in sending order, so once "raise 8" is in, a size of
    // 3 proves that the two before it were dropped.
    EXPECT_EQ(m_peer.Broadcast(kRaise, 8, 0), 1);
    ASSERT_TRUE(RunUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen.back(), L"raise 8");
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(DesktopMessagesTest, AHandlerMayCloseTheEndpointWhileItRuns)
{
    CDesktopMessages messages;
    ASSERT_EQ(messages.Open("Lumo"), 0);
    int calls = 0;
    messages.On(kRaise, [&](const platform::DesktopMessage&) {
        ++calls;
        messages.Close();
    });
    EXPECT_EQ(m_peer.Broadcast(kRaise, 0, 0), 1);
    // Both messages are sent before the loop runs, so the second is still waiting when the first
    // handler closes the endpoint.
    EXPECT_EQ(m_peer.Broadcast(kRaise, 0, 0), 1);
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    // One more pass gives the second message its chance to arrive wrongly.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(messages.IsOpen());
    // Reopened, it reads again with the handlers it had.
    ASSERT_EQ(messages.Open("Lumo"), 0);
    EXPECT_EQ(m_peer.Broadcast(kRaise, 0, 0), 1);
    ASSERT_TRUE(RunUntil([&] { return calls > 1; }));
}

TEST_F(DesktopMessagesTest, OpenRefusesWhatTheBusRefuses)
{
    CDesktopMessages messages;
    EXPECT_EQ(messages.Open("a/b"), EINVAL);
    EXPECT_FALSE(messages.IsOpen());
    messages.Dispatch();   // closed: nothing to read, nothing happens
}

}  // namespace
