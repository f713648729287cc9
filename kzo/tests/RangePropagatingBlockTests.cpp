/*
 * Checks how blocks loaded from the palette pass range, unit, gain and label across a connection.
 * Most tests build a block, give it a plain consumer or source item, join the pins with
 * ConnectItem, and then compare the block's pins and parameters. Values run both ways: a
 * consumer's range and unit travel back to the block's input, while a source's gain, label and
 * unit travel forward to its output. Later tests also overwrite a derived value and call
 * RuntimeInit to see it derived again, or call RemoveConnection to see the unconnected values
 * return. The last test checks that the palette's descriptors build the expected classes and pins.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/blocks/RangePropagatingOutputBlocks.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "kzo/tests/ItemParamHelpers.h"

namespace {

// An item with one input of the given type and range (the consumer a block drives).
CKzoItem* RangeConsumer(CPaletteBlockModel& model, EKzoItemType eType, EKzoPinType ePin, double dRange,
                        const std::wstring& strUnit = L"")
{
    CKzoItem* pItem = model.Plain(DescriptorBuilder(eType).InPin(ePin, L"Consumer").Build());
    // Range and unit are set while the pin is still unconnected, so what a test sees right after
    // ConnectItem comes from the connection itself and not from a later change notice.
    CKzoPin* pIn = pItem->GetInputPins().front().get();
    pIn->SetRange(dRange);
    pIn->SetUnit(strUnit);
    return pItem;
}

CKzoPin* RangeFirstInput(CKzoItem* pItem)
{
    // Needs an item with at least one input, because front() on an empty list is undefined. The
    // consumers built above have exactly one.
    return pItem->GetInputPins().front().get();
}

CKzoParam RangeParam(CKzoItem& item, int32_t nID)
{
    return ExpectParam(item, nID);
}

void RangeSet(CKzoItem& item, int32_t nID, const KYVVARIANT& value)
{
    CKzoParam param;
    // The current parameter is read first so that only its value differs when it is written back.
    // A failed ASSERT leaves this helper only; the calling test runs on.
    ASSERT_TRUE(item.GetProperty(nID, param));
    param.m_vtValue = value;
    SSenderInfo sender{0, -1};
    item.SetProperty(nID, param, &sender, true);
}

} // namespace

TEST(OSCBBlock, DrivenPinSetsUnitsAndOffsetLimitsAndRemovalRestoresThem)
{
    // Both output block types share one class but have their own pin types, so the same steps run
    // for each pair.
    for (const auto& [eType, eIn, eOut] : {std::tuple{kItemOutputBlock1, kPinOutputBlock1Input, kPinOutputBlock1Output},
                                           {kItemOutputBlock2, kPinOutputBlock2Input, kPinOutputBlock2Output}}) {
        SCOPED_TRACE(eType);
        CPaletteBlockModel model;
        ASSERT_TRUE(model.Loaded());
        auto* pBlock = model.Block<COSCBItem>(eType);
        ASSERT_NE(pBlock, nullptr);
        CKzoPin* pIn = pBlock->GetInputPinFromType(eIn);
        CKzoPin* pOut = pBlock->GetOutputPinFromType(eOut);
        ASSERT_NE(pIn, nullptr);
        ASSERT_NE(pOut, nullptr);
        // A unit other than V is set beforehand. The consumer's unit is empty, so reading V after
        // the connection proves that an empty unit is replaced by V and that the old one does not
        // survive.
        pIn->SetUnit(L"nm");
        CKzoItem* pTarget = RangeConsumer(model, kItemExternalRealHW, 49, 5.0);
        ASSERT_EQ(CKzoItem::ConnectItem(pBlock, pOut, pTarget, RangeFirstInput(pTarget)), 0);
        EXPECT_EQ(pIn->GetUnit(), L"V");
        EXPECT_EQ(pOut->GetUnit(), L"V");
        EXPECT_DOUBLE_EQ(pIn->GetRange(), 5.0);
        // Parameter 101 takes its limits from the driven range: 5.0 gives -5.0 to 5.0. The helper
        // returns a copy, so it must be fetched again after each change.
        CKzoParam offset = RangeParam(*pBlock, 101);
        EXPECT_DOUBLE_EQ(offset.m_vtMin.GetValue<double>(), -5.0);
        EXPECT_DOUBLE_EQ(offset.m_vtMax.GetValue<double>(), 5.0);
        EXPECT_EQ(offset.m_strUnit, L"V");

        // A later range change of the target travels back, its unit too.
        RangeFirstInput(pTarget)->SetRange(-2.0);
        // The pin keeps the sign of the range, but the limit uses its magnitude: -2.0 on the pin
        // gives a maximum of 2.0.
        EXPECT_DOUBLE_EQ(pIn->GetRange(), -2.0);
        EXPECT_DOUBLE_EQ(RangeParam(*pBlock, 101).m_vtMax.GetValue<double>(), 2.0);
        RangeFirstInput(pTarget)->SetUnit(L"nm");
        EXPECT_EQ(pIn->GetUnit(), L"nm");
        EXPECT_EQ(RangeParam(*pBlock, 101).m_strUnit, L"nm");

        ASSERT_EQ(CKzoItem::RemoveConnection(pBlock, pOut, pTarget, RangeFirstInput(pTarget)), 0);
        offset = RangeParam(*pBlock, 101);
        // Without a target the two defaults differ: the offset limits return to -1.0 and 1.0,
        // while both pin ranges return to 10.0. The unit is V again although the target last had
        // nm.
        EXPECT_DOUBLE_EQ(offset.m_vtMin.GetValue<double>(), -1.0);
        EXPECT_DOUBLE_EQ(offset.m_vtMax.GetValue<double>(), 1.0);
        EXPECT_EQ(offset.m_strUnit, L"V");
        EXPECT_DOUBLE_EQ(pIn->GetRange(), 10.0);
        EXPECT_DOUBLE_EQ(pOut->GetRange(), 10.0);
        EXPECT_EQ(pIn->GetUnit(), L"V");
    }
}

TEST(OSCBBlock, RampSettingsTargetTakesLaterRangesAsTheOutputGain)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pBlock = model.Block<COSCBItem>(kItemOutputBlock1);
    ASSERT_NE(pBlock, nullptr);
    CKzoPin* pIn = pBlock->GetInputPinFromType(kPinOutputBlock1Input);
    CKzoPin* pOut = pBlock->GetOutputPinFromType(kPinOutputBlock1Output);
    // The input's 3.0 and mV differ from the target's 7.0 and empty unit, so the checks after
    // connecting can tell which side was used. For this kind of target it is the input: the output
    // gain becomes 3.0 and its unit mV.
    pIn->SetRange(3.0);
    pIn->SetUnit(L"mV");
    CKzoItem* pSettings = RangeConsumer(model, kItemRampSpecSettings, 677, 7.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pBlock, pOut, pSettings, RangeFirstInput(pSettings)), 0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 3.0f);
    EXPECT_EQ(pOut->GetUnit(), L"mV");
    // From here the direction turns: the target's new range 4.0 becomes both the output gain and
    // the input range.
    RangeFirstInput(pSettings)->SetRange(4.0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 4.0f);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 4.0);
    RangeFirstInput(pSettings)->SetUnit(L"nm");
    EXPECT_EQ(pOut->GetUnit(), L"nm");
    RangeFirstInput(pSettings)->SetUnit(L"");
    EXPECT_EQ(pOut->GetUnit(), L"V");

    // The same change from a target of another kind leaves the gain alone.
    auto* pOther = model.Block<COSCBItem>(kItemOutputBlock2);
    CKzoPin* pOtherOut = pOther->GetOutputPinFromType(kPinOutputBlock2Output);
    CKzoItem* pDriven = RangeConsumer(model, kItemExternalRealHW, 49, 5.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pOther, pOtherOut, pDriven, RangeFirstInput(pDriven)), 0);
    // The gain is read after connecting, so the comparison covers the range change to 8.0 alone
    // and not what the connection may have set.
    const float fGain = pOtherOut->GetGain();
    RangeFirstInput(pDriven)->SetRange(8.0);
    EXPECT_FLOAT_EQ(pOtherOut->GetGain(), fGain);
}

TEST(OSCBBlock, SourceChangesReachTheOutput)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pBlock = model.Block<COSCBItem>(kItemOutputBlock1);
    ASSERT_NE(pBlock, nullptr);
    CKzoItem* pSource = model.Plain(DescriptorBuilder(kTestKindK).OutPin(kTestPinOut12).Build());
    CKzoPin* pSourceOut = pSource->GetOutputPins().front().get();
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourceOut, pBlock, pBlock->GetInputPinFromType(kPinOutputBlock1Input)),
              0);
    CKzoPin* pOut = pBlock->GetOutputPinFromType(kPinOutputBlock1Output);
    // The source changes only after it is connected, so each setter has to reach the block's
    // output by itself. No consumer is needed for that.
    pSourceOut->SetGain(2.5f);
    pSourceOut->SetLabel(L"Bias");
    pSourceOut->SetUnit(L"x");
    EXPECT_FLOAT_EQ(pOut->GetGain(), 2.5f);
    EXPECT_EQ(pOut->GetLabel(), L"Bias");
    EXPECT_EQ(pOut->GetUnit(), L"x");
    // Clearing the source's unit does not clear the output's, which falls back to V.
    pSourceOut->SetUnit(L"");
    EXPECT_EQ(pOut->GetUnit(), L"V");
}

TEST(UXALMQBlock, SecondInputRangeFollowsTheHeadAndTheSelection)
{
    struct Case {
        int32_t nSelection;
        bool bHead;
        double dExpected;
    };
    // The expected range is a base times a factor. The base is the head's own range 0.1, or 1.0
    // when the target is no head, even though that target's pin also has 0.1. The factor is 10 for
    // selection 1 and 1 for selection 0. So selection 1 gives 0.1 * 10 = 1.0 with a head and 1.0 *
    // 10 = 10.0 without.
    const Case cases[] = {{1, true, 1.0}, {0, true, 0.1}, {1, false, 10.0}, {0, false, 1.0}};
    for (const Case& c : cases) {
        // Packs the case into one number for the failure message: 11 is selection 1 with a head,
        // 10 is selection 1 without one.
        SCOPED_TRACE(c.nSelection * 10 + (c.bHead ? 1 : 0));
        CPaletteBlockModel model;
        ASSERT_TRUE(model.Loaded());
        auto* pBlock = model.Block<CUXALMQ>(kItemUXALMQ);
        ASSERT_NE(pBlock, nullptr);
        RangeSet(*pBlock, 100, int32_t{c.nSelection});
        CKzoPin* pIn = pBlock->GetInputPinFromType(kPinUXALMQRangeInput);
        CKzoPin* pHeadOut = pBlock->GetOutputPinFromType(kPinUXALMQSTMHeadOutput);
        ASSERT_NE(pIn, nullptr);
        ASSERT_NE(pHeadOut, nullptr);
        CKzoItem* pHead =
            RangeConsumer(model, c.bHead ? kItemUXALMQHead : kItemExternalRealHW, c.bHead ? 399 : 49, 0.1);
        ASSERT_EQ(CKzoItem::ConnectItem(pBlock, pHeadOut, pHead, RangeFirstInput(pHead)), 0);
        EXPECT_DOUBLE_EQ(pIn->GetRange(), c.dExpected);
        // An arbitrary value replaces the derived one, so the next check passes only if
        // RuntimeInit works the range out again from the connection and the selection.
        pIn->SetRange(123.0);
        pBlock->RuntimeInit();
        EXPECT_DOUBLE_EQ(pIn->GetRange(), c.dExpected);
    }
}

TEST(UXALMQBlock, SelectionChangeAndRemovalRescaleTheSecondInput)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pBlock = model.Block<CUXALMQ>(kItemUXALMQ);
    ASSERT_NE(pBlock, nullptr);
    CKzoPin* pIn = pBlock->GetInputPinFromType(kPinUXALMQRangeInput);
    CKzoPin* pHeadOut = pBlock->GetOutputPinFromType(kPinUXALMQSTMHeadOutput);
    CKzoItem* pHead = RangeConsumer(model, kItemUXALMQHead, 399, 0.5);
    ASSERT_EQ(CKzoItem::ConnectItem(pBlock, pHeadOut, pHead, RangeFirstInput(pHead)), 0);
    // The selection has not been touched yet, and the head's 0.5 arrives unscaled. Selection 1
    // then makes it 5.0 without reconnecting.
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 0.5);
    RangeSet(*pBlock, 100, int32_t{1});
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 5.0);
    // A head gain change sets gain and range of the second input, scaled by the selection.
    RangeFirstInput(pHead)->SetGain(0.2f);
    EXPECT_FLOAT_EQ(pIn->GetGain(), 2.0f);
    // The product is formed in float before it is widened. In double, 0.2f * 10 would be about
    // 2.00000003, too far from 2.0 for EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(pIn->GetRange(), static_cast<double>(0.2f * 10.0f));
    ASSERT_EQ(CKzoItem::RemoveConnection(pBlock, pHeadOut, pHead, RangeFirstInput(pHead)), 0);
    // With the head gone the base is 1.0 again, and selection 1 still applies: 1.0 * 10 = 10.0.
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 10.0);
    // While the item's parameters are being built the selection rescales nothing.
    SSenderInfo building{KZO_SENDER_BUILD, -1};
    pBlock->SetIntPropertyValue(100, 0, &building);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 10.0);
    // Going through 1 first makes the following 0 a real change of value, whatever the build call
    // left stored. The range then drops to 1.0 * 1.
    RangeSet(*pBlock, 100, int32_t{1});
    RangeSet(*pBlock, 100, int32_t{0});
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 1.0);
}

TEST(UXALMQBlock, SignalSourceSetsTheSignalVoltageOutputAndRemovalRestoresIt)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pBlock = model.Block<CUXALMQ>(kItemUXALMQ);
    ASSERT_NE(pBlock, nullptr);
    CKzoPin* pOut = pBlock->GetOutputPinFromType(kPinUXALMQSignalVoltageOutput);
    CKzoItem* pSource = model.Plain(DescriptorBuilder(kTestKindK).OutPin(kTestPinOut12).Build());
    CKzoPin* pSourceOut = pSource->GetOutputPins().front().get();
    // Gain, label and unit are set before connecting, so the checks below show that the connection
    // alone hands them on. The output gain is ten times the source's: 0.5 gives 5.0, and later
    // 0.25 gives 2.5.
    pSourceOut->SetGain(0.5f);
    pSourceOut->SetLabel(L"Tip bias");
    pSourceOut->SetUnit(L"mV");
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourceOut, pBlock, pBlock->GetInputPinFromType(kPinUXALMQSignalInput)),
              0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 5.0f);
    EXPECT_EQ(pOut->GetLabel(), L"Tip bias");
    EXPECT_EQ(pOut->GetUnit(), L"mV");
    pSourceOut->SetGain(0.25f);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 2.5f);
    ASSERT_EQ(
        CKzoItem::RemoveConnection(pSource, pSourceOut, pBlock, pBlock->GetInputPinFromType(kPinUXALMQSignalInput)), 0);
    // Removal brings back the output's own label and unit, and its gain returns to 10.0, the same
    // factor of ten on a gain of 1.
    EXPECT_EQ(pOut->GetLabel(), L"Signal Voltage Output");
    EXPECT_EQ(pOut->GetUnit(), L"V");
    EXPECT_FLOAT_EQ(pOut->GetGain(), 10.0f);
}

TEST(STMPIBlock, RangeFollowsTheDrivenDACAndStaysWithoutOne)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pBlock = model.Block<CSTMPI>(kItemSTMPI);
    ASSERT_NE(pBlock, nullptr);
    CKzoPin* pOut = pBlock->GetOutputPinFromType(kPinSTMPIOutput);
    ASSERT_NE(pOut, nullptr);
    // With no DAC connected, RuntimeInit has nothing to take a range from and must leave the 3.0
    // alone.
    RangeSet(*pBlock, 115, 3.0);
    pBlock->RuntimeInit();
    EXPECT_DOUBLE_EQ(RangeParam(*pBlock, 115).m_vtValue.GetValue<double>(), 3.0);

    CKzoItem* pDAC = RangeConsumer(model, kItemDAC3, 213, 5.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pBlock, pOut, pDAC, RangeFirstInput(pDAC)), 0);
    EXPECT_DOUBLE_EQ(RangeParam(*pBlock, 115).m_vtValue.GetValue<double>(), 5.0);
    EXPECT_DOUBLE_EQ(pOut->GetRange(), 5.0);
    // Once a DAC is driven its range wins: the 1.0 written here is replaced by 5.0 at RuntimeInit.
    RangeSet(*pBlock, 115, 1.0);
    pBlock->RuntimeInit();
    EXPECT_DOUBLE_EQ(RangeParam(*pBlock, 115).m_vtValue.GetValue<double>(), 5.0);
    RangeFirstInput(pDAC)->SetRange(2.0);
    EXPECT_DOUBLE_EQ(RangeParam(*pBlock, 115).m_vtValue.GetValue<double>(), 2.0);
    ASSERT_EQ(CKzoItem::RemoveConnection(pBlock, pOut, pDAC, RangeFirstInput(pDAC)), 0);
    // Removal sets the default 10.0. It does not bring back the 3.0 that was stored before the
    // connection.
    EXPECT_DOUBLE_EQ(RangeParam(*pBlock, 115).m_vtValue.GetValue<double>(), 10.0);

    pBlock->SetPinsUnit();
    EXPECT_EQ(pOut->GetUnit(), L"m");
    EXPECT_FALSE(pBlock->HaveMonitorablePins());
}

TEST(RangePropagatingBlockFactory, BuildsEachTypeAsItsClassWithItsPinsAndParameters)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    struct Case {
        EKzoItemType eType;
        // A reference is enough here, since type_info objects live until the program ends.
        const std::type_info& type;
        std::vector<EKzoPinType> inputs;
        std::vector<EKzoPinType> outputs;
        int32_t nParam;
    };
    const Case cases[] = {
        {kItemOutputBlock1, typeid(COSCBItem), {kPinOutputBlock1Input}, {kPinOutputBlock1Output}, 101},
        {kItemOutputBlock2, typeid(COSCBItem), {kPinOutputBlock2Input}, {kPinOutputBlock2Output}, 101},
        {kItemUXALMQ,
         typeid(CUXALMQ),
         {kPinUXALMQSignalInput, kPinUXALMQRangeInput},
         {kPinUXALMQSignalVoltageOutput, kPinUXALMQSTMHeadOutput},
         100},
        {kItemSTMPI, typeid(CSTMPI), {}, {kPinSTMPIOutput}, 115},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eType);
        CKzoItemInfo* pInfo = model.Profile().GetItemInfoFromType(c.eType);
        ASSERT_NE(pInfo, nullptr);
        EXPECT_NE(pInfo->GetParamInfo(c.nParam), nullptr);
        auto pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
        ASSERT_TRUE(pItem);
        // Dereferencing gives the dynamic type, so this compares the class the manager really
        // built and not the static type of the pointer.
        EXPECT_EQ(typeid(*pItem), c.type);
        std::vector<EKzoPinType> inputs;
        std::vector<EKzoPinType> outputs;
        for (const auto& pPin : pItem->GetInputPins())
            inputs.push_back(pPin->GetType());
        for (const auto& pPin : pItem->GetOutputPins())
            outputs.push_back(pPin->GetType());
        // Comparing vectors checks the order of the pins as well as their types, and for the STMPI
        // block that there are no inputs.
        EXPECT_EQ(inputs, c.inputs);
        EXPECT_EQ(outputs, c.outputs);
    }
}
