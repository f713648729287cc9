/*
 * Checks how parameter values travel between model items and the simulated controller: read back
 * as text, stored as named variables, or sent as input scaling. Calls enter through the facade and
 * reach the hardware interface, whose generator turns an item and its parameter into Forth lines.
 * Tests on the fixture call ConnectLmq first, since the expected lines are those of that
 * generator. The last test makes the same calls with no hardware interface behind the facade.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/PaletteBlockModel.h"

namespace hardware_variables_test {

using namespace link_test;
using forth_test::CModelItem;

constexpr int32_t kParamTypeVariable = 1;
constexpr int32_t kLockinSensitivity = 604;
// Scripted answers are keyed by the whole line, so this must match what the generator makes for
// parameter 604 of the PLL block.
constexpr const char* kSensitivityQuery = "i-src chansp@ fe.";

// Returns the item's own parameter, not a copy, so a flag set through the reference is seen by
// later calls on the item. The ID must exist on the item.
CKzoParam& Stored(CKzoItem& item, int32_t nID)
{
    CKzoParam* pParam = item.GetPropertyReference(nID);
    EXPECT_NE(pParam, nullptr) << "no parameter " << nID;
    return *pParam;
}

class HardwareVariables : public LinkFixture {
protected:
    // The assertion leaves SetUp at once when the palette did not load. GoogleTest then skips the
    // test body, so no test looks up blocks in an empty model.
    void SetUp() override
    {
        ASSERT_TRUE(m_model.Loaded());
        LinkFixture::SetUp();
    }

    // The generator of the newer kernels on a claimed controller.
    void ConnectLmq()
    {
        Connect();
        // Set after connecting, so that it replaces whichever generator is in place by then.
        m_pHW->SetGenerator(std::make_shared<CLmqForthCmdGenerator>());
    }

    // Made before the fixture points the program folder at the test's own.
    CPaletteBlockModel m_model;
};

TEST_F(HardwareVariables, AReadBackFillsTheTextOnlyWhenItFitsTheModelsBuffer)
{
    ConnectLmq();
    CHWItem* pPLL = m_model.Block<CHWItem>(kItemLmqPLL);
    ASSERT_NE(pPLL, nullptr);
    CKzoParam& param = Stored(*pPLL, kLockinSensitivity);

    // The limit is tried from both sides: 259 characters come through whole, while 260 leave the
    // old text as it was instead of cutting the reply short.
    m_sim.Console().SetAnswer(kSensitivityQuery, std::string(259, '7'));
    // A text other than empty tells "left alone" apart from "set to nothing".
    std::wstring strValue = L"old";
    m_pFacade->GetPropertyValueFromHW(pPLL, param, strValue);
    EXPECT_EQ(strValue, std::wstring(259, L'7'));

    m_sim.Console().SetAnswer(kSensitivityQuery, std::string(260, '8'));
    strValue = L"old";
    m_pFacade->GetPropertyValueFromHW(pPLL, param, strValue);
    EXPECT_EQ(strValue, L"old");
    // The interface itself hands on the whole reply.
    EXPECT_EQ(m_pHW->GetPropertyValueFromHW(pPLL, param), std::wstring(260, L'8'));

    // No reply reads as no value.
    m_sim.Console().ScriptLine(kSensitivityQuery, sim::Behaviour::Silent());
    // Silence overwrites the old text with an empty one, unlike the reply that was too long.
    strValue = L"old";
    m_pFacade->GetPropertyValueFromHW(pPLL, param, strValue);
    EXPECT_EQ(strValue, L"");
}

TEST_F(HardwareVariables, AReplyInTheControllersCodePageComesBackAsItsCharacters)
{
    ConnectLmq();
    CHWItem* pPLL = m_model.Block<CHWItem>(kItemLmqPLL);
    ASSERT_NE(pPLL, nullptr);
    // The byte B5 is the micro sign in Windows-1252 and becomes U+00B5. Read as UTF-8 it would be
    // a stray continuation byte. The escape ends before the V because V is no hex digit.
    m_sim.Console().SetAnswer(kSensitivityQuery, "5\xB5V");
    std::wstring strValue;
    m_pFacade->GetPropertyValueFromHW(pPLL, Stored(*pPLL, kLockinSensitivity), strValue);
    EXPECT_EQ(strValue, L"5\u00B5V");
}

TEST_F(HardwareVariables, AParameterWithoutAQueryAsksNothingAndGivesTheEmptyText)
{
    ConnectLmq();
    CHWItem* pFilter = m_model.Block<CHWItem>(kItemLowPassFilter1);
    ASSERT_NE(pFilter, nullptr);
    // One mark covers both calls below, so neither of them may send a line.
    Mark();
    std::wstring strValue = L"old";
    m_pFacade->GetPropertyValueFromHW(pFilter, Stored(*pFilter, 100), strValue);
    EXPECT_EQ(strValue, L"");
    // A null item is the facade's to refuse: the text stays.
    strValue = L"old";
    m_pFacade->GetPropertyValueFromHW(nullptr, Stored(*pFilter, 100), strValue);
    EXPECT_EQ(strValue, L"old");
    EXPECT_TRUE(SentSinceMark().empty());
}

TEST_F(HardwareVariables, VariablesOfAnItemAreStoredAndAnItemWithoutNoneIsSent)
{
    ConnectLmq();
    CModelItem<CHWItem> item{DescriptorBuilder(kItemLmqInput)
                                 .Param(110, L"Gain", KYV_I4, kParamTypeVariable, int32_t{5})
                                 .Param(112, L"Set Point", KYV_R8, kParamTypeVariable, 0.25),
                             7};
    CModelItem<CHWItem> without{DescriptorBuilder(kItemLmqInput).Param(110, L"Gain", KYV_I4, kParamTypeVariable,
                                                                       int32_t{5}),
                                8};
    // This flag is what makes a parameter a variable on the controller. The other item has the
    // same Gain parameter without it and sends nothing.
    Stored(*item, 110).m_bReferable = 1;
    Stored(*item, 112).m_bReferable = 1;

    Mark();
    m_pFacade->SetHardwarespaceVariables(without.get());
    m_pFacade->SetHardwarespaceVariables(without.get(), Stored(*without, 110));
    m_pFacade->SetHardwarespaceVariables(nullptr);
    EXPECT_TRUE(SentSinceMark().empty());

    Mark();
    m_pFacade->SetHardwarespaceVariables(item.get());
    // The name joins caption, parameter ID and item ID, with blanks turned into underscores: "Set
    // Point", 112 and 7 give Set_Point_112_7. The integer is stored with !, the real with f!, and
    // 0.25 is written as 2.5e-001.
    EXPECT_EQ(SentSinceMark(), (std::vector<std::string>{"5 Gain_110_7 ! ", "2.5e-001 Set_Point_112_7 f! "}));
    Mark();
    // Naming a parameter narrows the call to that one variable; Gain is not sent again.
    m_pFacade->SetHardwarespaceVariables(item.get(), Stored(*item, 112));
    EXPECT_EQ(SentSinceMark(), std::vector<std::string>{"2.5e-001 Set_Point_112_7 f! "});
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
}

TEST_F(HardwareVariables, ScalingSendsNothingForAnItemWithoutLines)
{
    ConnectLmq();
    CHWItem* pLockin = m_model.Block<CHWItem>(kItemLmqLockin1);
    ASSERT_NE(pLockin, nullptr);
    Mark();
    m_pFacade->UpdateHWScaling(pLockin);
    m_pFacade->UpdateHWScaling(nullptr);
    EXPECT_TRUE(SentSinceMark().empty());
}

TEST_F(HardwareVariables, ScalingListsFromTwoThreadsReachTheControllerWhole)
{
    ConnectLmq();
    CHWItem* pFirst = m_model.Block<CHWItem>(kItemCHInput1);
    CHWItem* pSecond = m_model.Block<CHWItem>(kItemCHInput2);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    constexpr int kRounds = 5;
    Mark();
    {
        // Both threads go through the same interface and its one pending list. Unless a whole list
        // is built and sent as a unit, lines of the two inputs would mix.
        const auto run = [this](CHWItem* pItem) {
            for (int i = 0; i < kRounds; ++i)
                m_pFacade->UpdateHWScaling(pItem);
        };
        // A jthread joins in its destructor, so the enclosing block ends only when both threads
        // are done and the log read after it is complete.
        std::jthread first(run, pFirst);
        std::jthread second(run, pSecond);
    }
    const std::vector<std::string> sent = SentSinceMark();
    // Two threads, five rounds and four lines make 40. This must be an assertion that stops the
    // test, because the loop below reads up to i + 3.
    ASSERT_EQ(sent.size(), static_cast<size_t>(2 * kRounds * 4));
    // Each list is four lines of one input, in order.
    for (size_t i = 0; i < sent.size(); i += 4) {
        // The first line of a group decides which input the other three must name. The order of
        // the groups among themselves is left open, as it depends on the scheduling.
        const std::string strInput = sent[i].find("HS1IN") != std::string::npos ? "HS1IN" : "HS2IN";
        EXPECT_NE(sent[i].find(strInput + "_DIFF"), std::string::npos) << sent[i];
        EXPECT_NE(sent[i + 1].find(strInput + "_BNC_1V_HIGH_Z"), std::string::npos) << sent[i + 1];
        EXPECT_NE(sent[i + 2].find(strInput + "_BNC_1V_50_OHM"), std::string::npos) << sent[i + 2];
        EXPECT_NE(sent[i + 3].find(strInput + "_BNC_10V_HIGH_Z"), std::string::npos) << sent[i + 3];
    }
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
}

TEST(HardwareVariablesFacade, WithoutAHardwareInterfaceTheTextStaysAndNothingIsMade)
{
    // No fixture is used here, so the test resets the singleton itself, once to start without an
    // interface and once to leave nothing behind.
    ResetCommunicationLayerForTesting();
    CModelItem<CHWItem> item{DescriptorBuilder(kItemLmqInput).Param(110, L"Gain", KYV_I4, kParamTypeVariable,
                                                                    int32_t{5})};
    ICommunicationLayer* pFacade = ICommunicationLayer::GetInstancePtr();
    std::wstring strValue = L"old";
    pFacade->GetPropertyValueFromHW(item.get(), Stored(*item, 110), strValue);
    pFacade->UpdateHWScaling(item.get());
    pFacade->SetHardwarespaceVariables(item.get());
    pFacade->SetHardwarespaceVariables(item.get(), Stored(*item, 110));
    EXPECT_EQ(strValue, L"old");
    // None of the calls above may create an interface on demand.
    EXPECT_EQ(pFacade->GetLumoHWInterface(), nullptr);
    ResetCommunicationLayerForTesting();
}

}  // namespace hardware_variables_test
