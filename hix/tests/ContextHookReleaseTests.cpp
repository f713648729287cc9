/*
 * Drives the hardware interface against the controller simulator and checks how a context hook in
 * use becomes free again: through a packet from the controller, a request from the PC, an aborted
 * drift sweep or a lost connection. A test connects with both background hooks, takes one as a
 * user would, marks the line log and triggers the release. It then compares the lines the
 * controller got, the hook's flag and token, and the packets that reached the fake acquisition
 * control. The hooks come from the generator, so ConnectWithHooks has to run before they are used.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hix/forth/CtxtHook.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/LumoAcqData.h"

namespace hix_context_hook_release_test {
namespace {

using namespace link_test;
using sim::Behaviour;
using Lines = std::vector<std::string>;

constexpr int kLmqKernel = 20612;
constexpr uint32_t kBgPtgHookValue = 305419896;   // where the controller keeps each hook
constexpr uint32_t kDriftBgHookValue = 7;
constexpr uint32_t kPacketHookFired = 18;
constexpr uint32_t kPacketHookReleased = 2002;

// Only compared, never dereferenced.
CKzoItem* Item(uintptr_t n)
{
    return reinterpret_cast<CKzoItem*>(n * 64);
}

std::unique_ptr<tagSLumoAcqDataEx> Packet(uint32_t nKind, uint32_t nWord1 = 0)
{
    auto pPacket = std::make_unique<tagSLumoAcqDataEx>();
    pPacket->m_sMarker.m_nKind = nKind;
    pPacket->m_sMarker.m_nWord1 = nWord1;
    return pPacket;
}

class ContextHookRelease : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        m_sim.SetAnswer("bgptghook .", std::to_string(kBgPtgHookValue));
        m_sim.SetAnswer("driftbghook .", std::to_string(kDriftBgHookValue));
        // -1 is Forth's true flag, so by default the controller lets a hook's task end; a test
        // that wants a refusal answers 0 instead.
        m_sim.SetAnswer("bgptghook safe-abort-bgnd? .", "-1");
        m_sim.SetAnswer("driftbghook safe-abort-bgnd? .", "-1");
        m_pFacade->SetILControl(&m_acq);
    }

    // Claims the controller with the procedure generator, whose hooks the interface holds.
    void ConnectWithHooks(int nLmqVersion = kLmqKernel)
    {
        Connect();
        m_pHW->SetKernelVersionsForTesting(0, nLmqVersion);
        // BgPtgHook and DriftBgHook below ask this generator for their hooks, so it has to exist
        // before the interface is given them.
        m_pGenerator = std::make_shared<CLmqForthCmdGenerator>();
        m_pHW->SetGenerator(m_pGenerator);
        m_pHW->SetAcqControl(&m_acq);
        m_pHW->SetBgPtgHook(BgPtgHook());
        m_pHW->SetDriftBgHook(DriftBgHook());
    }
    CCtxtHook* BgPtgHook() const { return m_pGenerator->GetContextHook(CLmqForthCmdGenerator::kBgPtgHook); }
    CCtxtHook* DriftBgHook() const { return m_pGenerator->GetContextHook(CLmqForthCmdGenerator::kDriftBgHook); }

    // As a user takes it: the token taken, the hook armed.
    static void Take(CCtxtHook& hook)
    {
        ASSERT_TRUE(hook.m_hFree.Wait(0));
        hook.m_bInUse = true;
    }
    // Free: the next user gets the token at once.
    static bool IsFree(CCtxtHook& hook)
    {
        // The flag is looked at first, so the token of an armed hook is not touched. A hook counts
        // as free with both the flag clear and the token available.
        if (hook.m_bInUse || !hook.m_hFree.Wait(0))
            return false;
        // Wait took the auto-reset token, so it is put back; otherwise the check itself would
        // leave the hook taken.
        hook.m_hFree.Set();
        return true;
    }

    std::vector<const tagSLumoAcqDataEx*> Notifications() const { return m_acq.Notifications(); }

    FakeAcqControl m_acq;   // outlives the facade, which the base takes down
    std::shared_ptr<CLmqForthCmdGenerator> m_pGenerator;
};

TEST_F(ContextHookRelease, AFiredBackgroundHookIsFreedAndForwardedWithItsFirstUser)
{
    ConnectWithHooks();
    CCtxtHook& hook = *BgPtgHook();
    Take(hook);
    hook.AddEntry(41, -1, 1, Item(1), L"");
    hook.AddEntry(42, -1, 0, Item(2), L"second");

    Mark();
    // Word 1 equals the answer to the background hook's query, so the first question settles the
    // match and the drift hook is not asked about.
    m_pHW->OnNotificationPacket(Packet(kPacketHookFired, kBgPtgHookValue));
    // The controller fired it: it is not asked whether the task may end.
    EXPECT_EQ(SentSinceMark(), Lines{"bgptghook ."});
    EXPECT_TRUE(IsFree(hook));
    const auto notifications = Notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0]->m_sMarker.m_nKind, kPacketHookFired);
    ASSERT_NE(notifications[0]->m_pHookEntry, nullptr);
    EXPECT_EQ(notifications[0]->m_pHookEntry->m_nOwnerID, 41);
    EXPECT_EQ(notifications[0]->m_pHookEntry->m_nValue, 1);
    EXPECT_EQ(notifications[0]->m_pHookEntry->m_pData, Item(1));
    EXPECT_EQ(notifications[0]->GetStructDataSize(), 0);
    // A copy: the release lines drop only the first user's entry.
    ASSERT_EQ(hook.m_lstEntries.size(), 1u);
    EXPECT_EQ(hook.m_lstEntries.front().m_nOwnerID, 42);
}

TEST_F(ContextHookRelease, AHookPacketForNoHeldHookIsDropped)
{
    ConnectWithHooks();
    Take(*BgPtgHook());
    m_pHW->SetDriftBgHook(nullptr);
    Take(*DriftBgHook());

    Mark();
    m_pHW->OnNotificationPacket(Packet(kPacketHookFired, 99));
    // 99 matches neither 305419896 nor 7, so both hooks are asked about, the drift one too
    // although the interface no longer holds it.
    EXPECT_EQ(SentSinceMark(), (Lines{"bgptghook .", "driftbghook ."}));
    // This value does match the drift hook, but with none held by the interface the packet is
    // dropped and the generator's hook stays in use.
    m_pHW->OnNotificationPacket(Packet(kPacketHookFired, kDriftBgHookValue));
    EXPECT_TRUE(Notifications().empty());
    EXPECT_TRUE(BgPtgHook()->m_bInUse);
    EXPECT_TRUE(DriftBgHook()->m_bInUse);

    // A hook of another generator than the one in use is none the interface holds.
    CCtxtHook stranger(L"bgptghook");
    // Same name and same controller value as the generator's own hook: the object itself has to be
    // the same one.
    m_pHW->SetBgPtgHook(&stranger);
    Take(stranger);
    m_pHW->OnNotificationPacket(Packet(kPacketHookFired, kBgPtgHookValue));
    EXPECT_TRUE(stranger.m_bInUse);
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(ContextHookRelease, OtherPacketsAreForwardedAsTheyCameAndNothingBeforeTheAcquisition)
{
    ConnectWithHooks();
    Mark();
    m_pHW->OnNotificationPacket(Packet(3, 77));
    // The memory-scope transfer is not started from here: its announcement goes nowhere.
    m_pHW->OnNotificationPacket(Packet(6, 1));
    m_pHW->OnNotificationPacket(nullptr);
    m_pHW->SetAcqControl(nullptr);
    // Without an acquisition control a hook packet ends before the controller is asked which hook
    // fired, hence no lines at all below.
    m_pHW->OnNotificationPacket(Packet(kPacketHookFired, kBgPtgHookValue));
    m_pHW->OnNotificationPacket(Packet(4));

    EXPECT_TRUE(SentSinceMark().empty());
    const auto notifications = Notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0]->m_sMarker.m_nKind, 3u);
    EXPECT_EQ(notifications[0]->m_sMarker.m_nWord1, 77u);
    EXPECT_EQ(notifications[0]->m_pHookEntry, nullptr);
}

TEST_F(ContextHookRelease, AHookInUseIsReleasedOnlyWhenTheControllerSaysItsTaskMayEnd)
{
    ConnectWithHooks();
    CCtxtHook& hook = *BgPtgHook();
    Take(hook);
    hook.AddEntry(41, -1, 0, Item(1), L"");

    m_sim.SetAnswer("bgptghook safe-abort-bgnd? .", "0");
    Mark();
    // A refusal leaves everything as it was: flag set, token taken, entry kept, nobody told. The
    // same call can then succeed once the answer changes.
    m_pHW->ReleaseContextHook(&hook, true);
    EXPECT_EQ(SentSinceMark(), Lines{"bgptghook safe-abort-bgnd? ."});
    EXPECT_TRUE(hook.m_bInUse);
    EXPECT_FALSE(hook.m_hFree.Wait(0));
    EXPECT_TRUE(Notifications().empty());

    m_sim.SetAnswer("bgptghook safe-abort-bgnd? .", "-1");
    m_pHW->ReleaseContextHook(&hook, true);
    EXPECT_TRUE(IsFree(hook));
    const auto notifications = Notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0]->m_sMarker.m_nKind, kPacketHookReleased);
    ASSERT_NE(notifications[0]->m_pHookEntry, nullptr);
    EXPECT_EQ(notifications[0]->m_pHookEntry->m_nOwnerID, 41);

    // Without posting nobody is told.
    Take(hook);
    m_pHW->ReleaseContextHook(&hook, false);
    EXPECT_TRUE(IsFree(hook));
    EXPECT_EQ(Notifications().size(), 1u);
}

TEST_F(ContextHookRelease, AHookNotInUseIsLeftAloneAndNotHandedOn)
{
    ConnectWithHooks();
    CCtxtHook& hook = *BgPtgHook();
    ASSERT_TRUE(hook.m_hFree.Wait(0));   // taken by a user that has not armed it yet
    Mark();
    // The clear flag makes both release paths do nothing. If they set the token here, a second
    // user could take the hook while the first is about to arm it.
    m_pHW->ReleaseContextHook(&hook, true);
    m_pHW->ReleaseContextHookOnNotification(&hook);
    m_pHW->ReleaseContextHook(nullptr, true);
    EXPECT_TRUE(SentSinceMark().empty());
    EXPECT_FALSE(hook.m_hFree.Wait(0));
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(ContextHookRelease, BelowTheStateGateThePCReleasesNoHook)
{
    // 99 lies below the version gate and the default 20612 does not, so this one argument switches
    // the release off.
    ConnectWithHooks(99);
    CCtxtHook& hook = *DriftBgHook();
    Take(hook);
    Mark();
    m_pHW->ReleaseContextHook(&hook, true);
    // True although nothing was released: the result tells that a drift hook is held, as the next
    // test shows with its false.
    EXPECT_TRUE(m_pFacade->AbortDriftCorrectionSweep());
    EXPECT_TRUE(SentSinceMark().empty());
    EXPECT_TRUE(hook.m_bInUse);
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(ContextHookRelease, TheDriftSweepIsAbortedThroughItsHookWhenOneIsHeld)
{
    ConnectWithHooks();
    CCtxtHook& hook = *DriftBgHook();
    Take(hook);
    EXPECT_TRUE(m_pFacade->AbortDriftCorrectionSweep());
    EXPECT_TRUE(IsFree(hook));
    ASSERT_EQ(Notifications().size(), 1u);
    EXPECT_EQ(Notifications()[0]->m_sMarker.m_nKind, kPacketHookReleased);

    m_pHW->SetDriftBgHook(nullptr);
    EXPECT_FALSE(m_pFacade->AbortDriftCorrectionSweep());
}

TEST_F(ContextHookRelease, AReleaseBeforeTheAcquisitionIsSetUpTellsNobodyAndStillFreesTheHook)
{
    ConnectWithHooks();
    // ConnectWithHooks gave the callback to the interface directly; clearing it at the facade
    // reaches the interface as well, as PostHookNotification returning false shows.
    m_pFacade->SetILControl(nullptr);
    CCtxtHook& hook = *BgPtgHook();
    Take(hook);
    hook.AddEntry(1, -1, 0, Item(1), L"");
    m_pHW->ReleaseContextHook(&hook, true);
    EXPECT_TRUE(IsFree(hook));
    EXPECT_FALSE(m_pHW->PostHookNotification(std::make_unique<SCtxtHookEntry>(), false));
    EXPECT_TRUE(Notifications().empty());

    m_pFacade->SetILControl(&m_acq);
    // With false as the second argument the notice is of kind 2001, where the releases above give
    // 2002.
    EXPECT_TRUE(m_pHW->PostHookNotification(std::make_unique<SCtxtHookEntry>(), false));
    ASSERT_EQ(Notifications().size(), 1u);
    EXPECT_EQ(Notifications()[0]->m_sMarker.m_nKind, 2001u);
}

TEST_F(ContextHookRelease, AfterAConnectionLossBothHooksAreFreeWithoutAskingTheController)
{
    ConnectWithHooks();
    Take(*BgPtgHook());
    Take(*DriftBgHook());
    BgPtgHook()->AddEntry(5, -1, 0, Item(5), L"");

    // From here the controller answers nothing, so the pending line fails and the interface drops
    // to connection state 0. The hooks have to be freed on that alone, since no answer about their
    // tasks can come any more.
    m_sim.Console().SetSilent(true);
    Mark();
    m_pHW->PendingCommands() = {L"lost"};
    EXPECT_EQ(m_pHW->SendPendingCommands(), CLumoHWInterface::kLineFailed);
    EXPECT_EQ(m_pHW->GetConnectionState(), 0);

    EXPECT_TRUE(IsFree(*BgPtgHook()));
    EXPECT_TRUE(IsFree(*DriftBgHook()));
    for (const std::string& line : SentSinceMark())
        EXPECT_EQ(line.find("safe-abort-bgnd?"), std::string::npos) << line;
    const auto notifications = Notifications();
    ASSERT_EQ(notifications.size(), 2u);
    for (const tagSLumoAcqDataEx* pPacket : notifications) {
        EXPECT_EQ(pPacket->m_sMarker.m_nKind, kPacketHookReleased);
        // The drift hook had no entry added, yet its notice carries one too, so a receiver finds
        // an entry in both cases.
        ASSERT_NE(pPacket->m_pHookEntry, nullptr);
    }
    EXPECT_EQ(notifications[0]->m_pHookEntry->m_nOwnerID, 5);
}

}  // namespace
}  // namespace hix_context_hook_release_test
