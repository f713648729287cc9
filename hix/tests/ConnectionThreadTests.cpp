/*
 * Follows the connection thread from its first claim of the controller to the loss of the link,
 * and the watchdog that pings while the link is up. The tests switch the simulated console between
 * silent and answering, then wait for received lines, log texts or notification payloads. State 0
 * is posted when a thread starts and again when the link is lost, 1 when it comes up, so several
 * checks depend on how often a payload has been seen. Settle is used where lines still under way
 * must arrive before a count. The BOOTP server is a single instance shared by the tests, so its
 * settings outlive a test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "hix/tests/LinkTestSupport.h"
#include "nubo/BootpServer.h"
#include "simulator/BootpClient.h"

namespace {

using namespace link_test;

// Must match the logged wording exactly. The BOOTP test expects a count of 0, which a text that
// matches nothing would also give.
const std::wstring kClaimFailed = L"failed to connect to the hardware, make_me_boss return 5";

using ConnectionThread = LinkFixture;

// Waits for the shared server to reach the state and returns false if it has not done so within
// kGenerous.
bool BootpStateBecomes(int state)
{
    return nubo::BootpServer::Instance().State().WaitFor([state](int s) { return s == state; }, kGenerous);
}

TEST_F(ConnectionThread, LogsAClaimFailureOncePerSeriesAndComesUpWhenTheControllerAnswers)
{
    CLumoHWInterface::STiming timing = FastTiming();
    timing.watchdogInterval = std::chrono::milliseconds(200);
    m_pHW->SetTimingForTesting(timing);
    // Silent before the start, so that the first claims are bound to fail.
    m_sim.Console().SetSilent(true);
    m_pFacade->SetSharcIP(kControllerAddressText, 0);
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    // Several claims have gone out before the text is counted, so a count of 1 means that the
    // repeats were not logged.
    ASSERT_TRUE(m_lines.WaitForClaims(4));
    ASSERT_TRUE(WaitForText(kClaimFailed));
    EXPECT_EQ(CountText(kClaimFailed), 1u);
    EXPECT_EQ(m_pHW->GetConnectionState(), 0);
    EXPECT_FALSE(m_pFacade->GetControllerConnectionStatus());

    m_sim.Console().SetSilent(false);
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    // 0 when the thread started, 1 once the first "noop" was answered.
    const std::vector<uintptr_t> states = Payloads(HIX_NOTIFY_CONNECTION_STATE);
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], 0u);
    EXPECT_EQ(states[1], 1u);
    EXPECT_EQ(m_pHW->GetConnectionState(), 1);
    EXPECT_TRUE(m_pFacade->GetControllerConnectionStatus());
    EXPECT_EQ(CountText(kClaimFailed), 1u);
    EXPECT_EQ(m_lines.Count("1024 5000 daq-activate"), 1u);
    EXPECT_EQ(m_lines.Count("5001 set-notification-port"), 1u);

    // The success cleared the mark: the next series of failures is logged again.
    m_sim.Console().SetSilent(true);
    // The link is up at this point, so its loss must be noticed before claims start to fail again.
    // The 2 asks for the second occurrence, since the first series already logged one.
    ASSERT_TRUE(WaitForText(kClaimFailed, 2));
    EXPECT_EQ(m_pHW->GetConnectionState(), 0);
}

TEST_F(ConnectionThread, StartingAgainEndsTheRunningThreadFirst)
{
    m_sim.Console().SetSilent(true);
    m_pFacade->SetSharcIP(kControllerAddressText, 0);
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    // Makes sure the first thread is at work before the second start has to end it.
    ASSERT_TRUE(m_lines.WaitForClaims(1));
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    // The first thread has ended: only the second can bring the link up.
    m_sim.Console().SetSilent(false);
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    // Each thread reported the state 0 when it started.
    EXPECT_EQ(std::ranges::count(Payloads(HIX_NOTIFY_CONNECTION_STATE), 0u), 2);

    EXPECT_EQ(m_pFacade->CloseController(), 0);
    EXPECT_EQ(m_pHW->GetBoard(), -1);
    EXPECT_FALSE(m_pFacade->GetControllerConnectionStatus());
    // The data streams were told to stop before the board closed.
    Settle();
    // Exactly one, although the controller was initialized twice: the first thread never brought
    // the link up.
    EXPECT_EQ(m_lines.Count("daq-deactivate"), 1u);
}

TEST_F(ConnectionThread, WithoutAConfiguredAddressTheDefaultOneIsUsedAndLoggedOnce)
{
    CLumoHWInterface::STiming timing = FastTiming();
    // Keeps the wait for an unanswered line short, since this test is about the address and not
    // about a link.
    timing.readTimeout = std::chrono::milliseconds(50);
    m_pHW->SetTimingForTesting(timing);
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    const std::wstring text = L"Using the default controller address 127.0.0.1";
    ASSERT_TRUE(WaitForText(text));
    EXPECT_EQ(m_pFacade->GetSharcIP(), L"127.0.0.1");
    m_pFacade->CloseController();
    // Counted after closing, so that a repeat caused by the second start would be included.
    EXPECT_EQ(CountText(text), 1u);
}

TEST_F(ConnectionThread, BootpGivesTheControllerItsAddressThenTheClaimSucceeds)
{
    m_sim.Console().SetSilent(true);
    sim::BootpClient board;
    // Port 0 lets the system choose a free port; the next line directs the server's reply to it.
    ASSERT_EQ(board.Open({kControllerAddress, 0}), 0);
    ASSERT_EQ(set_bootp_reply_address(kControllerAddressText, board.LocalEndpoint().port), 0);
    m_pFacade->SetSharcIP(kControllerAddressText, 1);
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    ASSERT_TRUE(WaitForText(L"arm_bootp..."));
    // A datagram sent before the server listens would be lost, and the board sends its request
    // just once.
    ASSERT_TRUE(BootpStateBecomes(nubo::BootpServer::kListening));
    // The controller answers again once it has its address; the thread claims after the reply.
    m_sim.Console().SetSilent(false);
    ASSERT_EQ(board.Send({}, {kControllerAddress, static_cast<uint16_t>(m_ports.nBootpPort)}), 0);
    const auto reply = board.WaitForReply(kGenerous);
    // The reply address belongs to the whole process. It is put back before the assertions, which
    // could leave the test early.
    set_bootp_reply_address("255.255.255.255", 68);
    ASSERT_TRUE(reply.has_value());
    // Guards the iterators below: the address field of a BOOTP reply takes bytes 16 to 19, so 20
    // bytes are needed.
    ASSERT_GE(reply->size(), 20u);
    // The address handed out is the controller's.
    EXPECT_EQ(std::vector<uint8_t>(reply->begin() + 16, reply->begin() + 20), (std::vector<uint8_t>{127, 0, 0, 74}));

    ASSERT_TRUE(WaitForText(L"arm_bootp success"));
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    // The 1 given to SetSharcIP asked for the assignment; success clears it, so a later claim does
    // not start with BOOTP again.
    EXPECT_FALSE(m_pHW->IsAssignAddress());
    EXPECT_EQ(CountText(kClaimFailed), 0u);
}

TEST_F(ConnectionThread, ABootpPortInUseEndsTheRearmWithItsStateAndControllerNotReady)
{
    // Holds the port until the test ends, so the server cannot bind it.
    platform::UdpSocket occupant;
    ASSERT_EQ(occupant.Open(), 0);
    ASSERT_EQ(occupant.Bind({platform::kIpv4Any, static_cast<uint16_t>(m_ports.nBootpPort)}), 0);
    m_sim.Console().SetSilent(true);
    m_pFacade->SetSharcIP(kControllerAddressText, 1);
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    ASSERT_TRUE(WaitForText(L"arm_bootp failed 9"));
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONTROLLER_READY, 0));
    EXPECT_EQ(m_pHW->GetBoard(), -1);
    EXPECT_EQ(m_pHW->GetConnectionState(), 0);
    // Unlike after a success, the request to assign the address stays set.
    EXPECT_TRUE(m_pHW->IsAssignAddress());
}

TEST_F(ConnectionThread, WithoutTheAssignFlagNoBootpServerIsEverArmed)
{
    // Earlier tests may have moved the shared server's state, so the count is compared with its
    // value at the start and not with zero.
    const uint64_t before = nubo::BootpServer::Instance().State().Changes();
    m_sim.Console().SetSilent(true);
    m_pFacade->SetSharcIP(kControllerAddressText, 0);
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    // Repeated failures give the thread the occasion to arm the server, if it were going to.
    ASSERT_TRUE(m_lines.WaitForClaims(3));
    ASSERT_TRUE(WaitForText(kClaimFailed));
    m_pFacade->CloseController();
    EXPECT_EQ(nubo::BootpServer::Instance().State().Changes(), before);
    EXPECT_EQ(CountText(L"arm_bootp..."), 0u);
}

TEST_F(ConnectionThread, DestroyingTheInterfaceEndsItsThreadsBeforeAnythingTheyUse)
{
    CLumoHWInterface::STiming timing = FastTiming();
    timing.watchdogInterval = std::chrono::milliseconds(20);
    m_pHW->SetTimingForTesting(timing);
    Connect();
    ASSERT_TRUE(m_lines.WaitForCount("noop", 3));
    // The connection thread, waiting for its next pass, and the watchdog, pinging, both run.
    ResetCommunicationLayerForTesting();
    // The fixture's own reference has to go as well, or the interface would live on.
    m_pHW = nullptr;
    Settle();
    // The first Settle lets lines already sent arrive. With a ping every 20 ms, a watchdog that
    // outlived the interface would add to the count during the second.
    const size_t nLines = m_lines.Lines().size();
    Settle();
    EXPECT_EQ(m_lines.Lines().size(), nLines);
}

// --- the watchdog

class Watchdog : public LinkFixture {
protected:
    CLumoHWInterface::STiming Timing() const override
    {
        CLumoHWInterface::STiming timing = FastTiming();
        timing.watchdogInterval = std::chrono::milliseconds(200);
        return timing;
    }
    CHWConnectionStatus& Status() { return m_pHW->ConnectionStatus(); }
};

TEST_F(Watchdog, AnUnansweredPingFollowedByAnAnsweredRetryKeepsTheLink)
{
    // Nubo tries a line twice before it gives up: pings 2 and 3 make one unanswered ping.
    // The console thread keeps the responder past the test body (the tear-down still sends), so the
    // count lives as long as the responder.
    auto pNoops = std::make_shared<std::atomic<int>>(0);
    // An empty optional leaves the line to the console's usual answer, while an empty list means
    // that no reply is sent.
    m_sim.Console().SetResponder([pNoops](std::string_view line, const platform::Ipv4Endpoint&)
                                     -> std::optional<std::vector<std::string>> {
        if (line != "noop")
            return std::nullopt;
        const int n = ++*pNoops;
        if (n == 2 || n == 3)
            return std::vector<std::string>{};
        return std::nullopt;
    });
    Connect();
    // Ping 1 brings the link up, 2 and 3 go unanswered and 4 is answered. Waiting for a fifth
    // shows that pinging goes on after the retry.
    ASSERT_TRUE(m_lines.WaitForCount("noop", 5));
    EXPECT_EQ(Status().GetWaitTime(), 200u);
    EXPECT_EQ(m_pHW->GetConnectionState(), 1);
    EXPECT_TRUE(m_pFacade->GetControllerConnectionStatus());
    // A link lost and regained in between would have added another 0 and 1.
    EXPECT_EQ(Payloads(HIX_NOTIFY_CONNECTION_STATE), (std::vector<uintptr_t>{0, 1}));
    EXPECT_EQ(CountText(L"Hardware connection timed out"), 0u);
}

TEST_F(Watchdog, ThreeUnansweredPingsLoseTheLinkAndTheControllerIsClaimedAgain)
{
    Connect();
    const int nClaims = m_lines.Claims();
    m_sim.Console().SetSilent(true);
    // The 2 asks for the second 0, because the first was posted when the thread started.
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 0, 2));
    EXPECT_EQ(CountText(L"Hardware connection timed out"), 1u);
    EXPECT_FALSE(m_pFacade->GetControllerConnectionStatus());
    EXPECT_EQ(RunLog().find(L"Hardware connection timed out") != std::wstring::npos, true);

    m_sim.Console().SetSilent(false);
    // The first activation came from Connect, so a second one proves that the start-up dialogue
    // ran again.
    ASSERT_TRUE(m_lines.WaitForCount("1024 5000 daq-activate", 2));
    EXPECT_GT(m_lines.Claims(), nClaims);
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1, 2));
}

TEST_F(Watchdog, SilentChannelDataAndOneUnansweredPingLoseTheLink)
{
    Connect();
    m_sim.Console().SetSilent(true);
    // Both flags are needed: data were flowing and have now stopped. That takes the shorter way to
    // a lost link, with its own log text.
    m_pHW->SetChannelActive(true);
    m_pHW->SetChannelDataSilent(true);
    ASSERT_TRUE(WaitForText(L"Hardware connection (Channel Data) timed out"));
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 0, 2));
    // The loss clears both flags, so the next connection does not begin with stale channel data.
    EXPECT_FALSE(m_pHW->IsChannelActive());
    EXPECT_FALSE(m_pHW->IsChannelDataSilent());
    EXPECT_EQ(CountText(L"Hardware connection timed out"), 0u);
}

TEST_F(Watchdog, WhileDataFlowsNoPingIsSent)
{
    Connect();
    m_pHW->SetChannelActive(true);
    // The pass under way may still ping; the ones after it must not.
    ASSERT_TRUE(Status().WaitForPasses(Status().GetPassCount() + 1, kGenerous));
    Settle();
    // The baseline is taken after a full pass and a Settle, so a ping from the pass under way is
    // already counted.
    const size_t nNoops = m_lines.Count("noop");
    ASSERT_TRUE(Status().WaitForPasses(Status().GetPassCount() + 3, kGenerous));
    Settle();
    EXPECT_EQ(m_lines.Count("noop"), nNoops);
    EXPECT_EQ(m_pHW->GetConnectionState(), 1);

    // Data that stop, answered by the controller: the link stays and the flag is cleared.
    m_pHW->SetChannelDataSilent(true);
    ASSERT_TRUE(m_lines.WaitForCount("noop", nNoops + 1));
    // The ping is recorded when it arrives, before its answer has been handled; one more pass
    // makes sure the flag was dealt with.
    ASSERT_TRUE(Status().WaitForPasses(Status().GetPassCount() + 1, kGenerous));
    EXPECT_FALSE(m_pHW->IsChannelDataSilent());
    EXPECT_TRUE(m_pHW->IsChannelActive());
    EXPECT_EQ(m_pHW->GetConnectionState(), 1);
}

}  // namespace
