/*
 * Checks how activating an excite item arms a memory scope on the controller, how the recorded
 * words come back and how the scope is closed again. The fixture fills a scope block with six
 * known property values and points an excite item at it. A test connects through Start, sets a
 * mark, activates or deactivates through the facade and compares the Forth lines sent since that
 * mark. Data records and notices arrive at the fake acquisition control, while the state kept by
 * the hardware interface goes from 0 to 1 when armed, to 2 once the buffer has come, and back to 0
 * on closing.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/blocks/PllMemoryScope.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "simulator/StreamSender.h"

namespace hix_memscope_activation_test {
namespace {

using namespace link_test;
using forth_test::CModelItem;
using Lines = std::vector<std::string>;

constexpr uint32_t kMemScopeReady = 6;
constexpr uint32_t kBufferComplete = 1005;
constexpr int32_t kScopeArm = 101;
constexpr size_t kScopeWords = 2048;   // buffer exponent 0: 2^1 kilo-words

class MemScopeActivation : public LinkFixture {
protected:
    // The ports go to the facade before Start connects, and the scope is looked up before the
    // excite item can refer to it. A failed ASSERT here ends the set-up, so no test runs on
    // half-prepared members.
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_TRUE(m_model.Loaded());
        ASSERT_NO_FATAL_FAILURE(UseFreeStreamPorts());
        m_ports.nMemScopeDataPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        ASSERT_NE(m_ports.nMemScopeDataPort, 0);
        m_pFacade->SetHWPortSettings(m_ports);
        m_pFacade->SetILControl(&m_control);

        m_pScope = m_model.Block<CPllMemoryScope>(kItemPllMemoryScope);
        ASSERT_NE(m_pScope, nullptr);
        // Source, trigger source, edge, two numbers and the buffer exponent, all to be sent.
        const int32_t values[] = {7, 3, 0, 1, 2, 0};
        // Property nID takes values[nID - 100]: 100 gets 7, 101 gets 3 and 105 gets 0. The array
        // must keep six entries as long as the loop runs to 105.
        for (int32_t nID = 100; nID <= 105; ++nID) {
            CKzoParam* pParam = m_pScope->GetPropertyReference(nID);
            ASSERT_NE(pParam, nullptr) << nID;
            pParam->m_vtValue = KYVVARIANT(values[nID - 100]);
            pParam->m_bModified = 1;
        }
        m_excite->SetHWItem(m_pScope);
        m_excite->SetNotifyID(12);
        for (int32_t nID = 100; nID <= 105; ++nID)
            m_excite->ActivateHWProperty(nID, true);
    }
    void TearDown() override
    {
        // The controller is closed while the control is still registered. The facade must then let
        // go of m_control, because that object is a member and ends with the fixture.
        if (m_pHW != nullptr)
            m_pHW->CloseController();
        m_pFacade->SetILControl(nullptr);
        LinkFixture::TearDown();
    }
    // The expected lines are those of the Forth generator, so the cast stops a test early if the
    // connection chose another kind of generator.
    void Start()
    {
        Connect();
        ASSERT_NE(dynamic_cast<CLmqForthCmdGenerator*>(m_pHW->GetGenerator().get()), nullptr);
        ASSERT_EQ(m_pFacade->InitDataAcquisition(), 0);
    }
    // Built at call time because SetUp picks the port. The second line follows the property
    // values: source 7 leads, 1 and 2 are the two numbers, and exponent 0 becomes 2 x 1024 = 2048
    // words.
    Lines ArmingLines() const
    {
        return {std::to_string(m_ports.nMemScopeDataPort) + " 1024 trec1 scope-open",
                "7 sw-trgsrc risingedge 1 2 2048 trec1 scope-arm", "1 waitformemscope !", "0 pauseproc !"};
    }
    static Lines Plus(Lines first, const Lines& second)
    {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    }
    const Lines m_closingLines{"trec1 scope-close", "0 waitformemscope !"};

    CPaletteBlockModel m_model;
    CModelItem<CExcite> m_excite{DescriptorBuilder(kItemActivate), 2};
    CPllMemoryScope* m_pScope = nullptr;
    FakeAcqControl m_control;
};

TEST_F(MemScopeActivation, AnArmedScopeSendsItsBufferWhenTheControllerHasItReady)
{
    Start();
    Mark();
    EXPECT_EQ(m_pFacade->ActivateItem(m_excite.get()), 0);
    EXPECT_EQ(SentSinceMark(), ArmingLines());
    EXPECT_EQ(m_pHW->GetMemScopeState(), 1);
    EXPECT_EQ(m_sim.ScopePort(), m_ports.nMemScopeDataPort);
    EXPECT_EQ(m_sim.ScopeSamples(), kScopeWords);

    const platform::Ipv4Endpoint notifications{platform::kIpv4Loopback,
                                               static_cast<uint16_t>(m_ports.nNotificationPort)};
    const std::string ready = sim::StreamSender::NotificationPacket(1, kMemScopeReady, 0, 0);
    // The simulator's sender plays the controller's part: this notification is what makes the
    // armed scope ask for its buffer. Send must report the whole packet, or the waits below would
    // run out for the wrong reason.
    ASSERT_EQ(m_sim.Sender().Send(ready, notifications), static_cast<long>(ready.size()));
    const size_t nDatagrams = kScopeWords / sim::ControllerSim::kScopeWordsPerDatagram;
    // One more than the data datagrams, since the buffer-complete notice counts as well.
    ASSERT_TRUE(m_control.WaitForCount(nDatagrams + 1, kGenerous));
    EXPECT_TRUE(m_lines.WaitForCount("trec1 scope-sendbuf", 1));
    EXPECT_EQ(m_pHW->GetMemScopeState(), 2);
    const auto records = m_control.AcqData();
    ASSERT_EQ(records.size(), nDatagrams);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]->m_sMarker.m_nKind, kMemScopeReady);
        EXPECT_EQ(records[i]->m_nDataSize, 1024);
        // Time stamps count words, not time: record 0 starts at 0 and record 1 at
        // kScopeWordsPerDatagram. A lost or swapped datagram would break the sequence.
        EXPECT_EQ(records[i]->m_ullTimeStamp, i * sim::ControllerSim::kScopeWordsPerDatagram);
    }
    const auto notices = m_control.Notifications();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->m_sMarker.m_nKind, kBufferComplete);

    Mark();
    EXPECT_EQ(m_pFacade->DeActivateItem(m_excite.get()), 0);
    EXPECT_EQ(SentSinceMark(), m_closingLines);
    EXPECT_EQ(m_pHW->GetMemScopeState(), 0);
    // Idle: nothing to transfer or close.
    EXPECT_EQ(m_pHW->StartMemScopeTransfer(0, 0), CLumoHWInterface::kMemScopeNotArmed);
    EXPECT_EQ(m_pHW->CloseMemoryScope(), CLumoHWInterface::kMemScopeNotArmed);
}

TEST_F(MemScopeActivation, ArmingAgainClosesTheFirstArmingFirst)
{
    Start();
    // Before the first arming there is no receiver.
    EXPECT_EQ(m_pHW->CloseMemoryScope(), CLumoHWInterface::kNoMemScopeReceiver);
    EXPECT_EQ(m_pHW->StartMemScopeTransfer(0, 0), CLumoHWInterface::kMemScopeNotArmed);
    Mark();
    EXPECT_EQ(m_pFacade->ActivateItem(m_excite.get()), 0);
    EXPECT_EQ(m_pFacade->ActivateItem(m_excite.get()), 0);
    // The closing lines must stand between the two armings. The state checked next is 1 again, so
    // the close belongs to the first arming and leaves the second in force.
    EXPECT_EQ(SentSinceMark(), Plus(Plus(ArmingLines(), m_closingLines), ArmingLines()));
    EXPECT_EQ(m_pHW->GetMemScopeState(), 1);
}

TEST_F(MemScopeActivation, OnlyAnActivateItemWithTheArmingPropertyArmsTheScope)
{
    Start();
    Mark();
    // The scope by itself, and an activate item without the arming property.
    EXPECT_EQ(m_pFacade->ActivateItem(m_pScope), 0);
    // This item refers to the same scope, but ActivateHWProperty is not called on it, so it has no
    // arming property to offer.
    CModelItem<CExcite> plain{DescriptorBuilder(kItemActivate), 3};
    plain->SetHWItem(m_pScope);
    EXPECT_EQ(m_pFacade->ActivateItem(plain.get()), 0);
    EXPECT_TRUE(SentSinceMark().empty());
    EXPECT_EQ(m_pHW->GetMemScopeState(), 0);
    // The fixture's own item does carry property 101, which is the difference that lets it arm the
    // scope in the other tests.
    CKzoParam arm;
    EXPECT_TRUE(m_excite->GetActivatedProperty(kScopeArm, arm));
}

}  // namespace
}  // namespace hix_memscope_activation_test
