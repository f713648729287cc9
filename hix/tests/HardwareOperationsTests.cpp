/*
 * Drives the facade against a simulated controller and checks which lines go out when pins or
 * items are wired and unwired, and how the value of a monitored pin comes back. A connected test
 * marks the log of sent lines, makes its calls and compares what was sent since the mark. The
 * interface's list of pending commands is shared by these calls, so tests put a stale entry in it
 * to show that wiring replaces it and unwiring an item drops it. One test stays unconnected on
 * purpose.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "kzo/model/ItemKinds.h"

namespace {

using namespace link_test;
using forth_test::CModelItem;
using sim::Behaviour;

// Reading a pin of this type must fail without a line going out.
constexpr EKzoPinType kPinWithoutSource = 23;
// The value of this parameter decides the routing line: 1 gives one, 12 gives none.
constexpr int32_t kFeedbackSourceParam = 130;

class HardwareOperations : public LinkFixture {
protected:
    CModelItem<> m_lockin{DescriptorBuilder(kItemLockin8101).OutPin(kPinLockin8101PhaseOut)};
    CModelItem<> m_dac{DescriptorBuilder(kItemDAC1).InPin(kPinDAC1Input), 2};
    // Both points are taken from the items above. Members are initialised in declaration order, so
    // the items must stay declared first.
    CKzoConnectionPoint m_output = m_lockin.Point(kPinLockin8101PhaseOut);
    CKzoConnectionPoint m_input = m_dac.Point(kPinDAC1Input);
};

TEST_F(HardwareOperations, WiringAPinPairSendsItsRoutingLineInPlaceOfWhatWasPending)
{
    Connect();
    Mark();
    // Had the call appended to the list, "stale" would show up among the sent lines.
    m_pHW->PendingCommands() = {L"stale"};
    EXPECT_EQ(m_pFacade->ConnectHardware(&m_output, &m_input), 0);
    EXPECT_EQ(SentSinceMark(), (std::vector<std::string>{"p-src dac-ch1 plug-dac"}));
    EXPECT_TRUE(m_pHW->PendingCommands().empty());

    Mark();
    m_pHW->PendingCommands() = {L"stale"};
    EXPECT_EQ(m_pFacade->DisconnectHardware(&m_output, &m_input), 0);
    EXPECT_EQ(SentSinceMark(), (std::vector<std::string>{"p-src dac-ch1 unplug-dac"}));

    // The reversed pair is no route, and a missing point no call.
    Mark();
    // These calls also return 0, so the result alone does not tell a route from no route; only the
    // empty log does.
    EXPECT_EQ(m_pFacade->ConnectHardware(&m_input, &m_output), 0);
    EXPECT_EQ(m_pFacade->ConnectHardware(nullptr, &m_input), 0);
    EXPECT_EQ(m_pFacade->DisconnectHardware(&m_output, nullptr), 0);
    EXPECT_TRUE(SentSinceMark().empty());
}

TEST_F(HardwareOperations, WiredItemsSendOnlyTheLinesTheyNeed)
{
    struct Case {
        const char* name;
        DescriptorBuilder builder;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"known feedback source",
         DescriptorBuilder(kItemZPIController).Param(kFeedbackSourceParam, L"Feedback source", KYV_I4, 1, int32_t{1}),
         {"p-src myfpgarecid Z-FB-Src"}},
        // The generator gives one empty line for it, and an empty line is never sent.
        {"unknown feedback source",
         DescriptorBuilder(kItemZPIController).Param(kFeedbackSourceParam, L"Feedback source", KYV_I4, 1, int32_t{12}),
         {}},
        {"PLL", DescriptorBuilder(kItemLmqPLL), {"BiasPaccChan PhaseAcc1 pacc-set-refchan"}},
        {"lock-in", DescriptorBuilder(kItemLockin8101), {}},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModelItem<> item(c.builder);
        Mark();
        // Seeded for the cases without lines too: there the stale entry has to vanish although
        // nothing is sent.
        m_pHW->PendingCommands() = {L"stale"};
        EXPECT_EQ(m_pFacade->ConnectElements(item.get()), 0);
        EXPECT_EQ(SentSinceMark(), c.lines);
        EXPECT_TRUE(m_pHW->PendingCommands().empty());
    }
}

TEST_F(HardwareOperations, UnwiringAnItemOnlyDropsThePendingLines)
{
    Connect();
    // A PLL does give a line when it is wired, so the empty log below shows that unwiring has none
    // of its own.
    CModelItem<> pll{DescriptorBuilder(kItemLmqPLL)};
    Mark();
    m_pHW->PendingCommands() = {L"stale"};
    EXPECT_EQ(m_pFacade->DisconnectElements(pll.get()), 0);
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
    EXPECT_TRUE(SentSinceMark().empty());
}

TEST_F(HardwareOperations, WithoutAControllerTheLinesStayPendingAndNeedlessItemsStillGiveZero)
{
    CModelItem<> pll{DescriptorBuilder(kItemLmqPLL)};
    CModelItem<> lockin{DescriptorBuilder(kItemLockin8101)};
    EXPECT_EQ(m_pFacade->ConnectHardware(&m_output, &m_input), CLumoHWInterface::kNotConnected);
    // A failed send keeps its line in the list, and only the new one: nothing else may be queued
    // beside it.
    EXPECT_EQ(m_pHW->PendingCommands(), std::list<std::wstring>{L"p-src dac-ch1 plug-dac"});
    EXPECT_EQ(m_pFacade->ConnectElements(pll.get()), CLumoHWInterface::kNotConnected);
    // The lock-in needs no line, so there is nothing to fail on: the call gives 0 and leaves the
    // list empty after the two failures before it.
    EXPECT_EQ(m_pFacade->ConnectElements(lockin.get()), 0);
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
    // Any reading would overwrite the -1, so finding it afterwards shows that a failed read leaves
    // the output alone.
    double dValue = -1;
    CModelItem<> pllPin{DescriptorBuilder(kItemLockin8101).OutPin(kPinPLLOutput48)};
    EXPECT_EQ(m_pFacade->ReadChannelValue(pllPin->GetPinFromType(kPinPLLOutput48), dValue),
              CLumoHWInterface::kNoChannelValue);
    EXPECT_EQ(dValue, -1);
    Settle();
    EXPECT_TRUE(m_lines.Lines().empty());
}

TEST_F(HardwareOperations, AChannelValueIsReadFromTheMonitoredSource)
{
    CModelItem<> item{
        DescriptorBuilder(kItemLockin8101).OutPin(kPinPLLOutput48, L"Monitored").InPin(kPinWithoutSource, L"Other")};
    CKzoPin* pPin = item->GetPinFromType(kPinPLLOutput48);
    CKzoPin* pOther = item->GetPinFromType(kPinWithoutSource);
    ASSERT_NE(pPin, nullptr);
    ASSERT_NE(pOther, nullptr);
    m_sim.Console().SetAnswer("d-src monitor fe.", "1.5e+000");
    Connect();
    double dValue = 0;
    EXPECT_EQ(m_pFacade->ReadChannelValue(pPin, dValue), 0);
    // An exact comparison holds here because 1.5 has an exact binary form.
    EXPECT_EQ(dValue, 1.5);

    // No reply, an empty one, one that holds no number, or a pin whose source the controller
    // cannot monitor: no value.
    m_sim.Console().ScriptLine("d-src monitor fe.", Behaviour::Silent());
    dValue = -1;
    EXPECT_EQ(m_pFacade->ReadChannelValue(pPin, dValue), CLumoHWInterface::kNoChannelValue);
    EXPECT_EQ(dValue, -1);
    m_sim.Console().SetAnswer("d-src monitor fe.", "");
    EXPECT_EQ(m_pFacade->ReadChannelValue(pPin, dValue), CLumoHWInterface::kNoChannelValue);
    EXPECT_EQ(dValue, -1);
    m_sim.Console().SetAnswer("d-src monitor fe.", "undefined word");
    EXPECT_EQ(m_pFacade->ReadChannelValue(pPin, dValue), CLumoHWInterface::kNoChannelValue);
    EXPECT_EQ(dValue, -1);
    Mark();
    EXPECT_EQ(m_pFacade->ReadChannelValue(pOther, dValue),
              CLumoHWInterface::kNoChannelValue);
    EXPECT_TRUE(SentSinceMark().empty());
    // A null pin gives 0, the same as a successful read, so 0 from the facade does not prove that
    // dValue was filled.
    EXPECT_EQ(m_pFacade->ReadChannelValue(nullptr, dValue), 0);
}

}  // namespace
