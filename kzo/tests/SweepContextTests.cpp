#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/SweepContext.h"
#include "kzo/blocks/SweepContextBlock.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/ItemXmlIO.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "kzo/tests/ItemParamHelpers.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// Stands for a spectroscopy settings item.
class CSweepTestSettings : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // This answer alone makes the sweep treat the target as a settings item, which reverses the
    // direction in which unit and gain are passed.
    bool IsSpecSettingsItem() override { return true; }
};

// An item with one input of the given type, range, unit and label.
template <typename T = CScriptedTestItem>
CKzoItem* SweepTarget(CPaletteBlockModel& model, EKzoItemType eType, EKzoPinType ePin, int32_t nLinkedParam = 0)
{
    DescriptorBuilder builder(eType);
    builder.InPin(ePin, L"Target");
    // LastPin is the pin just added, so the link has to be set before another one follows. The
    // default of 0 means that the pin is linked to no parameter.
    builder.LastPin().m_nLinkParamID = nLinkedParam;
    return model.Plain<T>(builder.Build());
}

// Takes the first input without a check, so the item must have at least one.
CKzoPin* SweepIn(CKzoItem* pItem)
{
    return pItem->GetInputPins().front().get();
}

// Returns a copy. A test has to fetch the parameter again after a change, since an older copy does
// not follow the item.
CKzoParam SweepParam(CKzoItem& item, int32_t nID)
{
    return ExpectParam(item, nID);
}

double SweepDouble(CKzoItem& item, int32_t nID)
{
    return SweepParam(item, nID).m_vtValue.GetValue<double>();
}

// The parameter is fetched first and only its value is replaced, so the type, limits and unit go
// back unchanged. The default sender 0 counts as a change from outside; the tests of derived
// values pass other senders on purpose.
void SweepSet(CKzoItem& item, int32_t nID, const KYVVARIANT& value, intptr_t nSender = 0)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param)) << nID;
    param.m_vtValue = value;
    SSenderInfo sender{nSender, -1};
    item.SetProperty(nID, param, &sender, true);
}

// Records the parameters the controller's values are handed to.
class CSweepTestReadBack : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // Records only the ID and leaves the value alone, so the order and number of calls can be
    // compared.
    void UpdateParamValueFromHW(CKzoParam& param) override { m_readBack.push_back(param.m_nID); }
    std::vector<int32_t> m_readBack;
};

// The file version has to match the one in SweepRead, so that both directions use the same format.
std::wstring SweepWrite(CKzoItem& item)
{
    FakeIHLFile file;
    file.SetVersion(2012);
    return WriteItemXml(item, file);
}

void SweepRead(CKzoItem& item, std::wstring xml)
{
    FakeIHLFile file;
    file.SetVersion(2012);
    file.SetFlag(1);
    ReadItemXml(item, std::move(xml), file);
}

} // namespace

TEST(SweepContextBlock, ChannelFollowsTheDrivenPinAndFallsBackWhenUnwired)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pSweep = model.Block<CSweepContext>(kItemSweepContext4);
    ASSERT_NE(pSweep, nullptr);
    CKzoPin* pOut = pSweep->GetOutputPinFromType(kPinSweepContextChannel2Out);
    ASSERT_NE(pOut, nullptr);
    CKzoItem* pTarget = SweepTarget(model, kItemDAC1, 31);
    // Range, unit and label are set before the wire is made, so the checks after connecting show
    // what the connection itself carries over.
    SweepIn(pTarget)->SetRange(10.0);
    SweepIn(pTarget)->SetUnit(L"V");
    SweepIn(pTarget)->SetLabel(L"Bias");
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pOut, pTarget, SweepIn(pTarget)), 0);
    EXPECT_EQ(pOut->GetLabel(), L"Bias");
    EXPECT_EQ(pOut->GetUnit(), L"V");
    // The range of 10 becomes the gain of the output and the limits -10 to 10 of amplitude 210,
    // which belongs to channel 1, the second output.
    EXPECT_FLOAT_EQ(pOut->GetGain(), 10.0f);
    CKzoParam amplitude = SweepParam(*pSweep, 210);
    EXPECT_EQ(amplitude.m_strUnit, L"V");
    EXPECT_DOUBLE_EQ(amplitude.m_vtMin.GetValue<double>(), -10.0);
    EXPECT_DOUBLE_EQ(amplitude.m_vtMax.GetValue<double>(), 10.0);
    // The rate in parameter 102 takes its unit from the wired output, with "/s" added.
    EXPECT_EQ(SweepParam(*pSweep, 102).m_strUnit, L"V/s");
    // Channel 0 is not touched by channel 1's wire.
    EXPECT_DOUBLE_EQ(SweepParam(*pSweep, 200).m_vtMax.GetValue<double>(), 100.0);

    // Later changes of the target travel back.
    SweepIn(pTarget)->SetRange(-4.0);
    EXPECT_DOUBLE_EQ(SweepParam(*pSweep, 210).m_vtMin.GetValue<double>(), -4.0);
    EXPECT_DOUBLE_EQ(SweepParam(*pSweep, 210).m_vtMax.GetValue<double>(), 4.0);
    SweepIn(pTarget)->SetUnit(L"nm");
    EXPECT_EQ(SweepParam(*pSweep, 210).m_strUnit, L"nm");

    ASSERT_EQ(CKzoItem::RemoveConnection(pSweep, pOut, pTarget, SweepIn(pTarget)), 0);
    EXPECT_EQ(pOut->GetLabel(), L"");
    EXPECT_EQ(pOut->GetUnit(), L"");
    // Fetched again because the earlier copy still holds the wired values. Unwired, the channel
    // falls back to the limits of 100 either way and no unit.
    amplitude = SweepParam(*pSweep, 210);
    EXPECT_EQ(amplitude.m_strUnit, L"");
    EXPECT_DOUBLE_EQ(amplitude.m_vtMin.GetValue<double>(), -100.0);
    EXPECT_DOUBLE_EQ(amplitude.m_vtMax.GetValue<double>(), 100.0);
}

TEST(SweepContextBlock, SettingsItemTakesTheOutputsUnitAndGain)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pSweep = model.Block<CSweepContext>(kItemSweepContext1);
    ASSERT_NE(pSweep, nullptr);
    CKzoPin* pOut = pSweep->GetOutputPinFromType(kPinSweepContextChannel5Out);
    // Set on the output before connecting, because here the sweep is the source. The target's own
    // range of 7 must give way to the gain of 3.
    pOut->SetUnit(L"mV");
    pOut->SetGain(3.0f);
    CKzoItem* pSettings = SweepTarget<CSweepTestSettings>(model, kItemRampSpecSettings, 677);
    SweepIn(pSettings)->SetRange(7.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pOut, pSettings, SweepIn(pSettings)), 0);
    EXPECT_EQ(SweepIn(pSettings)->GetUnit(), L"mV");
    EXPECT_FLOAT_EQ(SweepIn(pSettings)->GetGain(), 3.0f);
    // The sweep's own channel stays as it was.
    EXPECT_EQ(pOut->GetUnit(), L"mV");
    // 240 is the amplitude of the fifth output; its limits stay at the unwired 100 although the
    // target has a range.
    EXPECT_DOUBLE_EQ(SweepParam(*pSweep, 240).m_vtMax.GetValue<double>(), 100.0);
    ASSERT_EQ(CKzoItem::RemoveConnection(pSweep, pOut, pSettings, SweepIn(pSettings)), 0);
    // Once unwired, the settings input drops the borrowed mV and returns to V.
    EXPECT_EQ(SweepIn(pSettings)->GetUnit(), L"V");
}

TEST(SweepContextBlock, DerivedValuesFollowOnlyOutsideChangesOfTheirInputs)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pSweep = model.Block<CSweepContext>(kItemSweepContext2);
    ASSERT_NE(pSweep, nullptr);
    SweepSet(*pSweep, 100, int32_t{2});
    // Channel 0 is switched to be derived through 202, while 212 at 0 leaves channel 1 out.
    SweepSet(*pSweep, 202, int32_t{1});
    SweepSet(*pSweep, 212, int32_t{0});
    // Written as the block's own change, so that storing the marker 7.0 does not itself start a
    // calculation.
    SweepSet(*pSweep, 211, 7.0, KZO_SENDER_SELF);
    SweepSet(*pSweep, 200, 4.0);
    SweepSet(*pSweep, 102, 2.0);
    // The derived value is the size of the amplitude divided by parameter 102: 4.0 / 2.0 = 2.0.
    // Channel 1 keeps its marker.
    EXPECT_DOUBLE_EQ(SweepDouble(*pSweep, 201), 2.0);
    EXPECT_DOUBLE_EQ(SweepDouble(*pSweep, 211), 7.0);

    // The block's own, the controller's and an excite item's changes recompute nothing.
    for (intptr_t nSender : {KZO_SENDER_SELF, KZO_SENDER_CONTROLLER, KZO_SENDER_EXCITE}) {
        SCOPED_TRACE(nSender);
        // The sender number is worked into the amplitude so that each pass writes a different
        // value and is a real change.
        SweepSet(*pSweep, 200, -10.0 - static_cast<double>(nSender), nSender);
        EXPECT_DOUBLE_EQ(SweepDouble(*pSweep, 201), 2.0);
    }
    // An outside sender again. The sign is dropped, so 8.0 / 2.0 gives 4.0.
    SweepSet(*pSweep, 200, -8.0);
    EXPECT_DOUBLE_EQ(SweepDouble(*pSweep, 201), 4.0);

    // Channel 3's parameters are not among the triggers.
    SweepSet(*pSweep, 100, int32_t{4});
    SweepSet(*pSweep, 231, 9.0, KZO_SENDER_SELF);
    SweepSet(*pSweep, 232, int32_t{1});
    // If this were a trigger, 231 would become 6.0 / 2.0 = 3.0 in place of the marker 9.0.
    SweepSet(*pSweep, 230, 6.0);
    EXPECT_DOUBLE_EQ(SweepDouble(*pSweep, 231), 9.0);

    // A zero divisor leaves the derived values as they were.
    SweepSet(*pSweep, 102, 0.0);
    EXPECT_DOUBLE_EQ(SweepDouble(*pSweep, 201), 4.0);
    EXPECT_TRUE(std::isfinite(SweepDouble(*pSweep, 231)));
    EXPECT_DOUBLE_EQ(SweepDouble(*pSweep, 231), 9.0);
}

TEST(SweepContextBlock, RecompilesForTheSweepAndChannelSettingsOnly)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pSweep = model.Block<CSweepContext>(kItemSweepContext3);
    ASSERT_NE(pSweep, nullptr);
    // Left blank, since the answer is expected to depend on the parameter ID and not on the value.
    CKzoParam any;
    // Besides three general settings these are the offsets 2, 4 and 5 of channels 0 to 3.
    for (int32_t nID : {101, 103, 104, 202, 204, 205, 212, 214, 215, 222, 224, 225, 232, 234, 235})
        EXPECT_TRUE(pSweep->IsCompilingRequired(nID, any, 7)) << nID;
    // The amplitudes and derived values need no new compile, and neither do 242 and 244, although
    // the same offsets count for the first four channels.
    for (int32_t nID : {100, 102, 200, 201, 203, 242, 244})
        EXPECT_FALSE(pSweep->IsCompilingRequired(nID, any, -1)) << nID;
}

TEST(SweepContextRecord, ContextTypeCompareMatchesTargetsByTypeAndParameter)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pFirst = model.Block<CSweepContext>(kItemSweepContext1);
    auto* pSecond = model.Block<CSweepContext>(kItemSweepContext1);
    auto* pThird = model.Block<CSweepContext>(kItemSweepContext1);
    auto* pIdle = model.Block<CSweepContext>(kItemSweepContext1);
    auto* pOtherIdle = model.Block<CSweepContext>(kItemSweepContext2);
    ASSERT_TRUE(pFirst && pSecond && pThird && pIdle && pOtherIdle);
    // A and B agree in item type and linked parameter, while C differs only in the parameter, 105
    // against 104. So a mismatch with C can come from nothing else.
    CKzoItem* pDACA = SweepTarget(model, kItemDAC1, 31, 104);
    CKzoItem* pDACB = SweepTarget(model, kItemDAC1, 31, 104);
    CKzoItem* pDACC = SweepTarget(model, kItemDAC1, 31, 105);
    ASSERT_EQ(
        CKzoItem::ConnectItem(pFirst, pFirst->GetOutputPinFromType(kPinSweepContextChannel1Out), pDACA, SweepIn(pDACA)),
        0);
    // Wired to the second output on purpose: the comparison looks at what is driven, not at which
    // channel drives it.
    ASSERT_EQ(CKzoItem::ConnectItem(pSecond, pSecond->GetOutputPinFromType(kPinSweepContextChannel2Out), pDACB,
                                    SweepIn(pDACB)),
              0);
    ASSERT_EQ(
        CKzoItem::ConnectItem(pThird, pThird->GetOutputPinFromType(kPinSweepContextChannel1Out), pDACC, SweepIn(pDACC)),
        0);
    const SSweepContext first(SSweepContext::KIND_SWEEP_ITEM, pFirst, nullptr);
    const SSweepContext second(SSweepContext::KIND_SWEEP_ITEM, pSecond, nullptr);
    const SSweepContext third(SSweepContext::KIND_SWEEP_ITEM, pThird, nullptr);
    const SSweepContext idle(SSweepContext::KIND_SWEEP_ITEM, pIdle, nullptr);
    const SSweepContext otherIdle(SSweepContext::KIND_SWEEP_ITEM, pOtherIdle, nullptr);
    EXPECT_TRUE(first.ContextTypeCompare(second));
    EXPECT_FALSE(first.ContextTypeCompare(third));
    // Two sweeps without any target match, even though they are different variants of the block.
    EXPECT_TRUE(idle.ContextTypeCompare(otherIdle));
    // One side without targets has no pair to compare.
    EXPECT_TRUE(first.ContextTypeCompare(idle));

    // A controller control of the same DAC parameter matches the sweep feeding it.
    CKzoParam control;
    control.m_nID = 104;
    const SSweepContext direct(SSweepContext::KIND_CONTROLLER_CONTROL, pDACA, &control);
    EXPECT_TRUE(first.ContextTypeCompare(direct));
    control.m_nID = 103;
    // Asked from the control's side this time, with 103 against the linked 104.
    EXPECT_FALSE(direct.ContextTypeCompare(first));
}

TEST(SweepContextRecord, LinkedInfoNamesTheTargetsAndFallsBackToThePinType)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pSweep = model.Block<CSweepContext>(kItemSweepContext3);
    ASSERT_NE(pSweep, nullptr);
    // Its link to parameter 104 takes priority over pin type 211. The second target has no link,
    // so its pin type 49 is reported in place of a parameter.
    CKzoItem* pLinked = SweepTarget(model, kItemDAC2, 211, 104);
    CKzoItem* pUnlinked = SweepTarget(model, kItemExternalRealHW, 49, 0);
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pSweep->GetOutputPinFromType(kPinSweepContextChannel1Out), pLinked,
                                    SweepIn(pLinked)),
              0);
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pSweep->GetOutputPinFromType(kPinSweepContextChannel3Out), pUnlinked,
                                    SweepIn(pUnlinked)),
              0);
    std::vector<int32_t> types, items, params;
    SSweepContext(SSweepContext::KIND_SWEEP_ITEM, pSweep, nullptr).GetLinkedParamInfo(types, items, params);
    EXPECT_EQ(types, (std::vector<int32_t>{kItemDAC2, kItemExternalRealHW}));
    // The item list names the sweep for both entries, not the targets, which appear only through
    // their types.
    EXPECT_EQ(items, (std::vector<int32_t>{pSweep->GetId(), pSweep->GetId()}));
    EXPECT_EQ(params, (std::vector<int32_t>{104, 49}));

    CKzoParam control;
    control.m_nID = 200;
    // Emptied so that entries of the sweep cannot be mistaken for those of the control.
    types.clear();
    items.clear();
    params.clear();
    // A control stands for itself: the type and ID are those of the item it belongs to, and the
    // parameter is its own ID, whatever the item's input is linked to.
    SSweepContext(SSweepContext::KIND_CONTROLLER_CONTROL, pLinked, &control).GetLinkedParamInfo(types, items, params);
    EXPECT_EQ(types, std::vector<int32_t>{kItemDAC2});
    EXPECT_EQ(items, std::vector<int32_t>{pLinked->GetId()});
    EXPECT_EQ(params, std::vector<int32_t>{200});
}

TEST(SweepContextFactory, BuildsEachTypeAsTheBlockWithItsChannels)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    for (EKzoItemType eType : {kItemSweepContext1, kItemSweepContext2, kItemSweepContext3, kItemSweepContext4}) {
        SCOPED_TRACE(eType);
        CKzoItemInfo* pInfo = model.Profile().GetItemInfoFromType(eType);
        ASSERT_NE(pInfo, nullptr);
        for (int32_t nID : {100, 101, 102, 103, 104})
            EXPECT_NE(pInfo->GetParamInfo(nID), nullptr) << nID;
        // Offset 3 is left out, so the test makes no demand on parameters such as 203. The highest
        // ID checked is 200 + 10 * 4 + 5 = 245.
        for (int32_t nChannel = 0; nChannel < 5; ++nChannel)
            for (int32_t nOffset : {0, 1, 2, 4, 5})
                EXPECT_NE(pInfo->GetParamInfo(200 + 10 * nChannel + nOffset), nullptr);
        auto pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
        ASSERT_TRUE(pItem);
        // typeid compares the exact class, so a class derived from CSweepContext would fail here.
        EXPECT_EQ(typeid(*pItem), typeid(CSweepContext));
        std::vector<EKzoPinType> outputs;
        for (const auto& pPin : pItem->GetOutputPins())
            outputs.push_back(pPin->GetType());
        // The order is part of the check, not just the presence of the five outputs.
        EXPECT_EQ(outputs, (std::vector<EKzoPinType>{kPinSweepContextChannel1Out, kPinSweepContextChannel2Out,
                                                     kPinSweepContextChannel3Out, kPinSweepContextChannel4Out,
                                                     kPinSweepContextChannel5Out}));
    }
}

TEST(SweepContextBlock, AmplitudeReadBacksRefreshTheLinkedParametersOfTheTargets)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pSweep = model.Block<CSweepContext>(kItemSweepContext1);
    ASSERT_NE(pSweep, nullptr);
    DescriptorBuilder linkedBuilder(kItemDAC1);
    linkedBuilder.Param(104, L"Output", KYV_R8, 1, 0.0).InPin(kPinDAC1Input, L"In");
    // The link ties the input to parameter 104, the one the sweep should ask the target to
    // refresh. The second target has no link and so nothing to refresh.
    linkedBuilder.LastPin().m_nLinkParamID = 104;
    auto* pLinked = model.Plain<CSweepTestReadBack>(linkedBuilder.Build());
    auto* pUnlinked = model.Plain<CSweepTestReadBack>(
        DescriptorBuilder(kItemExternalRealHW).InPin(kPinExternalRealHWInput, L"In").Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pSweep->GetOutputPinFromType(kPinSweepContextChannel1Out), pLinked,
                                    SweepIn(pLinked)),
              0);
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pSweep->GetOutputPinFromType(kPinSweepContextChannel2Out), pUnlinked,
                                    SweepIn(pUnlinked)),
              0);
    // 200 and 201 belong to channel 0, which drives the linked target; 210 belongs to the unlinked
    // one, and 220 and 230 have no wire.
    for (int32_t nID : {200, 201, 230, 210, 220}) {
        CKzoParam value = SweepParam(*pSweep, nID);
        pSweep->UpdateParamValueFromHW(value);
    }
    // Three refreshes are more than 200 and 201 can account for at one each, so a read-back is not
    // confined to the target of its own channel.
    EXPECT_EQ(pLinked->m_readBack, (std::vector<int32_t>{104, 104, 104}));
    EXPECT_TRUE(pUnlinked->m_readBack.empty());
}

TEST(SweepContextBlock, ReadsBackWhatItWrote)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pSweep = model.Block<CSweepContext>(kItemSweepContext4);
    ASSERT_NE(pSweep, nullptr);
    SweepSet(*pSweep, 100, int32_t{1});
    SweepSet(*pSweep, 202, int32_t{1});
    SweepSet(*pSweep, 200, -6.0);
    SweepSet(*pSweep, 102, 4.0);
    SweepSet(*pSweep, 103, int32_t{512});
    // 6.0 / 4.0 = 1.5 was calculated by the block and not set by the test. It is checked before
    // writing, so that the comparison below is not made between two defaults.
    ASSERT_DOUBLE_EQ(SweepDouble(*pSweep, 201), 1.5);
    const std::wstring xml = SweepWrite(*pSweep);
    // A second block of the same variant starts from its defaults, so matching values can only
    // have come through the XML.
    auto* pRead = model.Block<CSweepContext>(kItemSweepContext4);
    ASSERT_NE(pRead, nullptr);
    SweepRead(*pRead, xml);
    // The derived 201 is compared along with the two values it depends on, so reading must not
    // leave them out of step.
    for (int32_t nID : {102, 200, 201})
        EXPECT_DOUBLE_EQ(SweepDouble(*pRead, nID), SweepDouble(*pSweep, nID)) << nID;
    EXPECT_EQ(SweepParam(*pRead, 103).m_vtValue.GetValue<int32_t>(), 512);
}
