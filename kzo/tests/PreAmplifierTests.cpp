/*
 * Tests two kinds of preamplifier items: the UXA channels, and the Femto amplifier that is
 * controlled over TTL lines. Both present the label of their source on the output and derive the
 * output gain from their own parameters. The Femto item also searches the model's hardware item
 * list for the TTL block chosen by its parameter 103 and writes its range and gain to that block's
 * four lines. CFemtoHWList plays the model's part by answering the list request, so it must be
 * attached to the amplifier before a property is set.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "kzo/blocks/MicroscopeItem.h"
#include "kzo/blocks/SmallSignalBlocks.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/blocks/PreAmplifierItems.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

namespace {

// The gain of 1e-9 in parameter 100 is what the tests expect on the output pin, whatever source is
// wired.
CClassRefPtr<CKzoItemInfo> UXATestDescriptor(EKzoItemType eType, EKzoPinType eIn, EKzoPinType eOut)
{
    return DescriptorBuilder(eType).InPin(eIn).OutPin(eOut).Param(100, L"Gain", KYV_R8, 1, 1e-9).Build();
}

} // namespace

TEST(PreAmplifiers, ChannelInputsFeedTheirOwnOutputWhateverTheItemType)
{
    struct Case {
        EKzoItemType eType;
        EKzoPinType eIn;
        EKzoPinType eOut;
    };
    // The last row has the input of another type: its mapping still holds.
    const Case cases[] = {{kItemKyvUXA9059, kPinKyvUXA9059Input, kPinKyvUXA9059Output},
                          {kItemKyvUXA9067, kPinKyvUXA9067Input, kPinKyvUXA9067Output},
                          {kItemKyvUXA9091, kPinKyvUXA9091Input, kPinKyvUXA9091Output},
                          {kItemKyvUXA9059, kPinKyvUXA9091Input, kPinKyvUXA9091Output}};
    for (const auto& c : cases) {
        // Two rows share an item type, so the input type is added to tell their failures apart.
        SCOPED_TRACE(c.eType * 1000 + c.eIn);
        CTestModel model;
        auto* pSource = model.Make<CKzoItem>(DescriptorBuilder(kTestKindA).OutPin(kTestPinOut30, L"tip").Build());
        auto* pAmp = model.Make<CKyvUXAItem>(UXATestDescriptor(c.eType, c.eIn, c.eOut));
        CKzoPin* pSourcePin = pSource->GetOutputPinFromType(kTestPinOut30);
        pSourcePin->SetLabel(L"Tip");
        pSourcePin->SetUnit(L"nA");
        ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, pAmp, pAmp->GetInputPinFromType(c.eIn)), 0);
        CKzoPin* pOut = pAmp->GetOutputPinFromType(c.eOut);
        EXPECT_EQ(pOut->GetLabel(), L"Tip");
        EXPECT_EQ(pOut->GetUnit(), L"nA");
        // Label and unit come from the source, but the gain is the item's own parameter 100.
        EXPECT_FLOAT_EQ(pOut->GetGain(), 1e-9f);
        ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourcePin, pAmp, pAmp->GetInputPinFromType(c.eIn)), 0);
        EXPECT_EQ(pOut->GetLabel(), L"");
        EXPECT_EQ(pOut->GetUnit(), L"A");
    }
}

// A controller output is treated differently from an ordinary source: it lends its label, but the
// channel keeps its unit "A".
TEST(PreAmplifiers, ChannelBehindAControllerOutputKeepsAmperesAndTakesTheLabel)
{
    CTestModel model;
    auto* pConnector = model.Make<CLmqOutput>(DescriptorBuilder(kItemLmqOutput)
                                                  .OutPin(kPinLmqOutputOutput)
                                                  .Param(100, L"Label", KYV_BSTR, 0, std::wstring(L"Out 2"))
                                                  .Build());
    // The pins are made with the numbers 495 and 386 and looked up by constant, so the lookups
    // succeed only if kPinKyvUXA9067Input and kPinKyvUXA9067Output have these values.
    auto* pAmp = model.Make<CKyvUXAItem>(UXATestDescriptor(kItemKyvUXA9067, 495, 386));
    CKzoPin* pOut = pAmp->GetOutputPinFromType(kPinKyvUXA9067Output);
    EXPECT_EQ(pOut->GetUnit(), L"A");
    // Gives the connector a unit that differs from "A", so that taking it over would be noticed.
    pConnector->GetOutputPinFromType(kPinLmqOutputOutput)->SetUnit(L"V");
    ASSERT_EQ(CKzoItem::ConnectItem(pConnector, pConnector->GetOutputPinFromType(kPinLmqOutputOutput), pAmp,
                                    pAmp->GetInputPinFromType(kPinKyvUXA9067Input)),
              0);
    EXPECT_EQ(pOut->GetUnit(), L"A");
    // No test line sets a label on the connector's pin; "Out 2" originates in its parameter 100.
    EXPECT_EQ(pOut->GetLabel(), L"Out 2");

    SSenderInfo user{1, -1};
    // Editing the parameter has to reach the output pin at once, without rewiring.
    ASSERT_TRUE(pAmp->SetDoublePropertyValue(100, 1e-6, &user));
    EXPECT_FLOAT_EQ(pOut->GetGain(), 1e-6f);
}

namespace {

// Answers the model's hardware item list (1062) with the items it holds.
class CFemtoHWList {
public:
    // Registers its own address as callback context, which is why copying is disabled. Declare it
    // after the model, so that it is destroyed first and can still unregister from the living
    // item.
    explicit CFemtoHWList(CKzoItem& item) : m_pItem(&item) { item.AddNotifyCallBack(&Answer, this); }
    ~CFemtoHWList() { m_pItem->RemoveNotifyCallBack(&Answer, this); }
    CFemtoHWList(const CFemtoHWList&) = delete;
    CFemtoHWList& operator=(const CFemtoHWList&) = delete;

    // Handed out by address, so it can be filled or changed after construction and the next
    // request sees the new content.
    std::list<CKzoItem*> m_lstItems;

private:
    static int Answer(void* pContext, int nCode, int, void* pData, SSenderInfo*)
    {
        // The caller passes the address of a list pointer, and the answer redirects that pointer
        // to m_lstItems. Ownership stays here; other codes pass through untouched.
        if (nCode == KZO_NOTIFY_HWITEM_LIST)
            *static_cast<std::list<CKzoItem*>**>(pData) = &static_cast<CFemtoHWList*>(pContext)->m_lstItems;
        return 0;
    }
    CKzoItem* m_pItem;
};

// Range 0 is high and 1 is low, each with its own gain parameter offering indexes 0 to 6.
// Parameter 103 starts at 1, the second TTL block, which the tests provide as kItemTTLOut2.
CClassRefPtr<CKzoItemInfo> FemtoTestDescriptor()
{
    return DescriptorBuilder(kItemFemtoPreAmp)
        .InPin(kPinFemtoPreAmpCurrentIn, L"Current")
        .OutPin(kPinFemtoPreAmpOutput, L"Converted")
        .Param(100, L"Range", KYV_I4, 0, int32_t{0})
        .Options({L"High", L"Low"})
        .Param(101, L"High gain", KYV_I4, 0, int32_t{0})
        .Options({L"0", L"1", L"2", L"3", L"4", L"5", L"6"})
        .Param(102, L"Low gain", KYV_I4, 0, int32_t{0})
        .Options({L"0", L"1", L"2", L"3", L"4", L"5", L"6"})
        .Param(103, L"TTL", KYV_I4, 0, int32_t{1})
        .Options({L"TTL A", L"TTL B"})
        .Build();
}

// Each line starts at 0, which is neither on (1) nor off (2), so a line the amplifier never wrote
// can be told from one it switched off.
CClassRefPtr<CKzoItemInfo> FemtoTTLDescriptor(EKzoItemType eType)
{
    DescriptorBuilder builder(eType);
    for (int32_t nID : {100, 101, 102, 103})
        builder.Param(nID, L"Line " + std::to_wstring(nID), KYV_I4, 0, int32_t{0}).Options({L"-", L"on", L"off"});
    return builder.Build();
}

std::vector<int32_t> FemtoLines(CKzoItem& ttl)
{
    std::vector<int32_t> lines;
    for (int32_t nID : {100, 101, 102, 103}) {
        CKzoParam param;
        EXPECT_TRUE(ttl.GetProperty(nID, param, -1));
        lines.push_back(param.m_vtValue.GetValue<int32_t>());
    }
    return lines;
}

int32_t FemtoValue(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, -1));
    return param.m_vtValue.GetValue<int32_t>();
}

} // namespace

TEST(FemtoPreAmp, RangeAndGainSetTheConversionFactorAndTheTTLLines)
{
    struct Case {
        int32_t nRange;
        int32_t nGainParam;
        int32_t nIndex;
        float fGain;
        std::vector<int32_t> lines;
    };
    // The high range gives 10^-(5 + index) and the low range 10^-(3 + index). The first three
    // lines carry the index in binary, lowest bit first, with 1 for on and 2 for off; the fourth
    // is on for the low range. Low index 4 is binary 100, so the gain is 1e-7 and the lines are
    // {2, 2, 1, 1}.
    const Case cases[] = {
        {1, 102, 4, 1e-7f, {2, 2, 1, 1}},
        {0, 101, 6, 1e-11f, {2, 1, 1, 2}},
        {0, 101, 0, 1e-5f, {2, 2, 2, 2}},
        {1, 102, 3, 1e-6f, {1, 1, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nGainParam * 10 + c.nIndex);
        CTestModel model;
        auto* pAmp = model.Make<CFemtoPreAmpItem>(FemtoTestDescriptor());
        auto* pTTL = model.Make<CTTLItem>(FemtoTTLDescriptor(kItemTTLOut2));
        CFemtoHWList list(*pAmp);
        // The amplifier itself comes first in the list, so the search must look for the right type
        // and not take the first entry.
        list.m_lstItems = {pAmp, pTTL};
        SSenderInfo user{1, -1};
        ASSERT_TRUE(pAmp->SetIntPropertyValue(c.nGainParam, c.nIndex, &user, true));
        ASSERT_TRUE(pAmp->SetIntPropertyValue(100, c.nRange, &user, true));
        EXPECT_FLOAT_EQ(pAmp->GetOutputPinFromType(kPinFemtoPreAmpOutput)->GetGain(), c.fGain);
        EXPECT_EQ(pAmp->GetOutputPinFromType(kPinFemtoPreAmpOutput)->GetUnit(), L"A");
        EXPECT_EQ(FemtoLines(*pTTL), c.lines);
        // Only the range's own gain may be edited.
        CKzoParam high;
        // Looks at the gain of the range that is not selected, which must be disabled.
        ASSERT_TRUE(pAmp->GetProperty(c.nRange == 0 ? 102 : 101, high, -1));
        EXPECT_NE(high.m_dwControlState & KZO_PARAM_DISABLED, 0u);
    }
}

TEST(FemtoPreAmp, GainIndexOutsideTheTablesLeavesGainAndLines)
{
    CTestModel model;
    auto* pAmp = model.Make<CFemtoPreAmpItem>(FemtoTestDescriptor());
    auto* pTTL = model.Make<CTTLItem>(FemtoTTLDescriptor(kItemTTLOut2));
    CFemtoHWList list(*pAmp);
    list.m_lstItems = {pTTL};
    SSenderInfo user{1, -1};
    ASSERT_TRUE(pAmp->SetIntPropertyValue(100, 1, &user, true));
    ASSERT_TRUE(pAmp->SetIntPropertyValue(102, 2, &user, true));
    const float fBefore = pAmp->GetOutputPinFromType(kPinFemtoPreAmpOutput)->GetGain();
    // Low range with index 2: 10^-(3 + 2) = 1e-5.
    EXPECT_FLOAT_EQ(fBefore, 1e-5f);
    const std::vector<int32_t> linesBefore = FemtoLines(*pTTL);

    SSenderInfo file{KZO_SENDER_FILE, -1};
    // 9 lies above the indexes 0 to 6 and -1 below them. Setting either one reports success, yet
    // the conversion factor must stay at the last valid one.
    ASSERT_TRUE(pAmp->SetIntPropertyValue(102, 9, &file, true));
    EXPECT_FLOAT_EQ(pAmp->GetOutputPinFromType(kPinFemtoPreAmpOutput)->GetGain(), fBefore);
    ASSERT_TRUE(pAmp->SetIntPropertyValue(102, -1, &file, true));
    // The run time starts with the index still at -1 and has to leave the gain alone as well.
    pAmp->RuntimeInit();
    EXPECT_FLOAT_EQ(pAmp->GetOutputPinFromType(kPinFemtoPreAmpOutput)->GetGain(), fBefore);
    // The range line is still written; the gain lines are not.
    EXPECT_EQ(FemtoLines(*pTTL), linesBefore);
    pAmp->RuntimeFinalize();
}

// Only the second TTL block is in the list, so choosing 0 for parameter 103 points to a block that
// is not there.
TEST(FemtoPreAmp, SelectingAMissingTTLBlockIsRefusedOnlyWhileTheHardwareRuns)
{
    KzoInterface::Destroy();
    FakeYod yod;
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    {
        // The inner scope destroys the model while the interface and the fake still exist; only
        // then is the interface destroyed.
        CTestModel model;
        auto* pAmp = model.Make<CFemtoPreAmpItem>(FemtoTestDescriptor());
        auto* pOther = model.Make<CTTLItem>(FemtoTTLDescriptor(kItemTTLOut2));
        CFemtoHWList list(*pAmp);
        list.m_lstItems = {pOther};
        ItemNotifyRecorder recorder(*pAmp);
        SSenderInfo user{1, -1};

        yod.SetHWRunning(true);
        // The call reports success even though the choice is turned down, so the refusal shows
        // only in the value, which stays 1.
        ASSERT_TRUE(pAmp->SetIntPropertyValue(103, 0, &user));
        EXPECT_EQ(FemtoValue(*pAmp, 103), 1);
        // After a refusal a change notification for 103 must still go out, so that a display
        // showing the new choice returns to the old one. The parameter ID travels in the data
        // pointer.
        bool bShown = false;
        for (const auto& r : recorder.Records())
            bShown |= r.nCode == KZO_NOTIFY_PROPERTY_CHANGED && r.pData == reinterpret_cast<void*>(intptr_t{103});
        EXPECT_TRUE(bShown);

        yod.SetHWRunning(false);
        const std::vector<int32_t> lines = FemtoLines(*pOther);
        // With the hardware stopped the choice is accepted. The chosen block is absent, so nothing
        // may be written to the other block's lines.
        ASSERT_TRUE(pAmp->SetIntPropertyValue(103, 0, &user));
        EXPECT_EQ(FemtoValue(*pAmp, 103), 0);
        EXPECT_EQ(FemtoLines(*pOther), lines);
    }
    KzoInterface::Destroy();
}

TEST(FemtoPreAmp, ActivationThroughAStepValidatesItsValuesInAscendingOrder)
{
    CTestModel model;
    auto* pAmp = model.Make<CFemtoPreAmpItem>(FemtoTestDescriptor());
    auto* pTTL = model.Make<CTTLItem>(FemtoTTLDescriptor(kItemTTLOut2));
    CFemtoHWList list(*pAmp);
    list.m_lstItems = {pTTL};
    auto* pExcite = model.Make<CExcite>(DescriptorBuilder(kItemActivate).Build());
    pExcite->SetHWItem(pAmp);
    SSenderInfo user{1, -1};
    CKzoParam high;
    ASSERT_TRUE(pAmp->GetProperty(101, high, -1));
    high.m_vtValue = KYVVARIANT(int32_t{5});
    CKzoParam low;
    ASSERT_TRUE(pAmp->GetProperty(102, low, -1));
    low.m_vtValue = KYVVARIANT(int32_t{1});
    // Stored as 102 before 101 on purpose: the result must follow the order of the IDs, not the
    // order of insertion.
    ASSERT_TRUE(pExcite->SetHWProperty(102, low, &user, -1));
    ASSERT_TRUE(pExcite->SetHWProperty(101, high, &user, -1));

    pAmp->OnActivateHardware(pExcite);
    // The step holds no value for the range. It becomes low because 102 is validated after 101 and
    // the last gain decides.
    EXPECT_EQ(FemtoValue(*pAmp, 100), 1);
    // Low range with index 1: 10^-(3 + 1) = 1e-4. On the lines, binary 001 gives {1, 2, 2} and the
    // low range adds a final 1.
    EXPECT_FLOAT_EQ(pAmp->GetOutputPinFromType(kPinFemtoPreAmpOutput)->GetGain(), 1e-4f);
    EXPECT_EQ(FemtoLines(*pTTL), (std::vector<int32_t>{1, 2, 2, 1}));
}

TEST(FemtoPreAmp, OutputTakesTheInputsLabelAndGetsItsOwnBack)
{
    CTestModel model;
    auto* pSource = model.Make<CKzoItem>(DescriptorBuilder(kTestKindA).OutPin(kTestPinOut30).Build());
    auto* pAmp = model.Make<CFemtoPreAmpItem>(FemtoTestDescriptor());
    CKzoPin* pSourcePin = pSource->GetOutputPinFromType(kTestPinOut30);
    pSourcePin->SetLabel(L"Tip");
    CKzoPin* pOut = pAmp->GetOutputPinFromType(kPinFemtoPreAmpOutput);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, pAmp, pAmp->GetInputPinFromType(kPinFemtoPreAmpCurrentIn)), 0);
    EXPECT_EQ(pOut->GetLabel(), L"Tip");
    // The label must follow the source while wired, not just be copied when the connection is
    // made.
    pSourcePin->SetLabel(L"Sample");
    EXPECT_EQ(pOut->GetLabel(), L"Sample");
    ASSERT_EQ(
        CKzoItem::RemoveConnection(pSource, pSourcePin, pAmp, pAmp->GetInputPinFromType(kPinFemtoPreAmpCurrentIn)), 0);
    // "Converted" is the output's label from the descriptor.
    EXPECT_EQ(pOut->GetLabel(), L"Converted");
    EXPECT_FALSE(pAmp->ScriptGeneratable());
    EXPECT_TRUE(pAmp->IsCompilingRequired(100, CKzoParam(), -1));
}
