/*
 * Asks a recording generator to ramp a drive's control while a background hook is still running an
 * earlier ramp, and checks what happens to that hook. RunningRampOf puts the hook in the state an
 * earlier ramp leaves; Ramp marks the control as changed and has the commands generated. The
 * generator's recorded calls and the kinds of packets at the fake acquisition control then show
 * whether the old ramp was replaced, released or left running.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/LmqPropertyTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"

namespace lmq_property_test {
namespace {

using namespace link_test;
using Gen = CLmqForthCmdGenerator;

constexpr int kLmqKernel = 20612;
constexpr int32_t kDriveControl = 101;
constexpr uint32_t kPacketHookTaken = 2001;
constexpr uint32_t kPacketHookReleased = 2002;

// A ramp on a connected controller: the background hook of the ramp before it is released.
class ControlRamp : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_TRUE(m_model.Loaded());
        m_sim.SetAnswer("bgptghook safe-abort-bgnd? .", "-1");
        m_pFacade->SetILControl(&m_acq);
        Connect();
        m_pHW->SetKernelVersionsForTesting(0, kLmqKernel);
        m_pHW->SetGenerator(m_pGenerator);
        m_pHW->SetAcqControl(&m_acq);

        m_model.Profile().GetItemInfoFromType(kItemCHDrive1)->GetParamInfo(kDriveControl)->m_strControlName =
            L"lmq_fdac1_of_0";
        // Two items of one type, so that a running ramp can have the same control ID and still
        // belong to another item.
        m_pDrive = m_model.Block<CHWItem>(kItemCHDrive1);
        m_pOther = m_model.Block<CHWItem>(kItemCHDrive1);
        ASSERT_TRUE(m_pDrive && m_pOther);
        // Cleared here so that the control which Ramp flags is the change the generator finds.
        m_pDrive->SetModified(0);
        m_pHook = m_pGenerator->GetContextHook(Gen::kBgPtgHook);
        // The new context's entry, as the generator adds it.
        m_pGenerator->m_contextResult = [this](SweepSource, CKzoItem* pData) {
            m_pHook->AddEntry(kDriveControl, -1, 1, pData, L"");
            return m_pHook;
        };
    }

    // A ramp of the drive's control runs on the hook for that item.
    void RunningRampOf(CKzoItem* pItem)
    {
        // The token is free at the start of a test, so this works once per test unless the hook
        // was released in between.
        ASSERT_TRUE(m_pHook->m_hFree.Wait(0));
        m_pHook->m_bInUse = true;
        m_pHook->AddEntry(kDriveControl, -1, 1, pItem, L"");
        m_pHW->SetBgPtgHook(m_pHook);
    }
    // Asks for a new ramp of the drive's control.
    void Ramp()
    {
        CKzoParam* pControl = m_pDrive->GetPropertyReference(kDriveControl);
        ASSERT_NE(pControl, nullptr);
        for (int32_t nSubID : {kControlRamp, kControlValue}) {
            CKzoParam& sub = (*pControl->m_vtValue.pCompParam)[nSubID];
            sub.m_nID = nSubID;
            sub.m_vtValue = KYVVARIANT(1.0);
            sub.m_bModified = 1;
        }
        pControl->m_bModified = 1;
        m_pGenerator->GetSetPropertyCommands(m_pDrive, 0, -1, nullptr, -1, nullptr, false);
    }
    std::vector<uint32_t> Kinds() const
    {
        std::vector<uint32_t> kinds;
        for (const tagSLumoAcqDataEx* pPacket : m_acq.Notifications())
            kinds.push_back(pPacket->m_sMarker.m_nKind);
        return kinds;
    }

    FakeAcqControl m_acq;
    CPaletteBlockModel m_model;
    std::shared_ptr<CRecordingGenerator> m_pGenerator = std::make_shared<CRecordingGenerator>();
    CHWItem* m_pDrive = nullptr;
    CHWItem* m_pOther = nullptr;
    CCtxtHook* m_pHook = nullptr;
};

TEST_F(ControlRamp, ARampOfTheSameControlReplacesTheRunningOneWithoutARelease)
{
    RunningRampOf(m_pDrive);
    Mark();
    Ramp();
    // The controller is asked once whether the old task may end, even though the end of the same
    // control's ramp is not announced.
    EXPECT_EQ(m_lines.Count("bgptghook safe-abort-bgnd? ."), 1u);
    EXPECT_EQ(m_pGenerator->m_calls, (std::vector<std::wstring>{L"context -1", L"run 0 -1 1"}));
    // Only the new use is told, with the hook's first user.
    EXPECT_EQ(Kinds(), std::vector<uint32_t>{kPacketHookTaken});
    ASSERT_NE(m_acq.Notifications()[0]->m_pHookEntry, nullptr);
    EXPECT_EQ(m_acq.Notifications()[0]->m_pHookEntry->m_pData, m_pDrive);
    EXPECT_TRUE(m_pHook->m_bInUse);
    EXPECT_EQ(m_pHW->GetBgPtgHook(), m_pHook);
}

TEST_F(ControlRamp, ARampOfAnotherItemReleasesTheRunningOneWithItsNotice)
{
    RunningRampOf(m_pOther);
    Ramp();
    // The release comes before the new use, so the other item's user learns that its ramp ended
    // before the hook is given on.
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{kPacketHookReleased, kPacketHookTaken}));
    EXPECT_EQ(m_acq.Notifications()[0]->m_pHookEntry->m_pData, m_pOther);
}

TEST_F(ControlRamp, AHookTheControllerWillNotFreeLeavesTheRampOutAfterTheWait)
{
    m_sim.SetAnswer("bgptghook safe-abort-bgnd? .", "0");
    // Shortens the wait for the hook, which the controller refuses to free throughout this test.
    m_pGenerator->SetHookWaitForTesting(50);
    RunningRampOf(m_pOther);
    Ramp();
    // Neither a context nor a run was generated, so the old ramp keeps the hook.
    EXPECT_TRUE(m_pGenerator->m_calls.empty());
    EXPECT_TRUE(Kinds().empty());
    EXPECT_TRUE(WaitForText(L"Context hook bgptghook is busy, ramp left out"));
}

}  // namespace
}  // namespace lmq_property_test
