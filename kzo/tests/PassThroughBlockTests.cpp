/*
 * Checks how converters, filters and input blocks carry a source's unit, gain and label from their
 * input pin to their output pin, and what pulse counters report without an input. The connection
 * tests give a plain source its output values, connect it, then change or remove it and read the
 * output pin and the block's parameter again. Blocks and sources in a test share one
 * CPaletteBlockModel, which has to report itself loaded first. The closing test creates items
 * straight from the profile's descriptors and compares class, pins and parameter with a table.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/blocks/PassThroughInputBlocks.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "kzo/tests/ItemParamHelpers.h"

namespace {

// A source with one output of the given unit and gain.
CKzoItem* PassThroughSource(CPaletteBlockModel& model, const std::wstring& strUnit, float fGain,
                            const std::wstring& strLabel = L"Height")
{
    // Unit, gain and label are set before the caller connects the pin, so a block has to pick them
    // up at connection time and not from a later change report.
    CKzoItem* pSource = model.Plain(DescriptorBuilder(kTestKindK).OutPin(kTestPinOut12, L"Source").Build());
    CKzoPin* pOut = pSource->GetOutputPins().front().get();
    pOut->SetUnit(strUnit);
    pOut->SetGain(fGain);
    pOut->SetLabel(strLabel);
    return pSource;
}

// The source needs at least one output, since front() on an empty container is undefined;
// PassThroughSource builds one with a single output.
CKzoPin* PassThroughSourcePin(CKzoItem* pSource)
{
    return pSource->GetOutputPins().front().get();
}

double PassThroughDouble(CKzoItem& item, int32_t nID)
{
    return ExpectDouble(item, nID);
}

// Reads the unit held by the parameter itself, which the input block test compares with the unit
// on the source's pin.
std::wstring PassThroughUnit(CKzoItem& item, int32_t nID)
{
    return ExpectParam(item, nID).m_strUnit;
}

} // namespace

TEST(LumoADCBlock, ConnectionScalesGainAndScaleByTheDefaultRange)
{
    struct Case {
        EKzoItemType eType;
        float fGain;
        const wchar_t* pszUnit;
        const wchar_t* pszOutUnit;
        double dExpected;
    };
    // The expected value is the source gain times the converter's default range, which is 10 for
    // kItemLumoADC5 and 1 for the other rows: 2.0 * 10 = 20.0, but 2.0 * 1 = 2.0. These figures
    // are exact in binary, so the float pin gain and the double parameter can share one expected
    // value.
    const Case cases[] = {
        {kItemLumoADC5, 2.0f, L"nA", L"nA", 20.0},
        {kItemLumoADC1, 2.0f, L"nA", L"nA", 2.0},
        {kItemLumoADC4, 2.0f, L"nA", L"nA", 2.0},
        // An empty unit reads as volts at the converter.
        {kItemLumoADC2, 0.5f, L"", L"V", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eType);
        // A new model for each row keeps its source and connection apart from those of the row
        // before.
        CPaletteBlockModel model;
        ASSERT_TRUE(model.Loaded());
        auto* pADC = model.Block<CLumoADC>(c.eType);
        ASSERT_NE(pADC, nullptr);
        CKzoItem* pSource = PassThroughSource(model, c.pszUnit, c.fGain);
        CKzoPin* pIn = pADC->GetInputPins().front().get();
        CKzoPin* pOut = pADC->GetOutputPinFromType(pADC->GetOutputPinType());
        ASSERT_NE(pOut, nullptr);
        // ConnectItem returns 0 on success. Asserting it stops the test before the output of an
        // unconnected converter is compared.
        ASSERT_EQ(CKzoItem::ConnectItem(pSource, PassThroughSourcePin(pSource), pADC, pIn), 0);
        EXPECT_EQ(pOut->GetUnit(), c.pszOutUnit);
        EXPECT_EQ(pOut->GetLabel(), L"Height");
        EXPECT_FLOAT_EQ(pOut->GetGain(), static_cast<float>(c.dExpected));
        EXPECT_DOUBLE_EQ(PassThroughDouble(*pADC, 100), c.dExpected);
    }
}

TEST(LumoADCBlock, RemovalAndGainChangesFollowTheDefaultRange)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pADC = model.Block<CLumoADC>(kItemLumoADC5);
    ASSERT_NE(pADC, nullptr);
    CKzoPin* pOut = pADC->GetOutputPinFromType(kPinLumoADC5Output);
    ASSERT_NE(pOut, nullptr);
    // Without a source the output gain is the bare range of 10, as if the source gain were 1.
    EXPECT_FLOAT_EQ(pOut->GetGain(), 10.0f);
    EXPECT_DOUBLE_EQ(PassThroughDouble(*pADC, 100), 10.0);

    CKzoItem* pSource = PassThroughSource(model, L"nA", 2.0f);
    CKzoPin* pIn = pADC->GetInputPins().front().get();
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, PassThroughSourcePin(pSource), pADC, pIn), 0);
    // The range is applied afresh to the new source gain: 3.0 * 10 = 30. Multiplying the former
    // output gain of 20 by 3.0 would give 60 and fail here.
    PassThroughSourcePin(pSource)->SetGain(3.0f);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 30.0f);
    EXPECT_DOUBLE_EQ(PassThroughDouble(*pADC, 100), 30.0);
    PassThroughSourcePin(pSource)->SetLabel(L"Current");
    EXPECT_EQ(pOut->GetLabel(), L"Current");

    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, PassThroughSourcePin(pSource), pADC, pIn), 0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 10.0f);
    EXPECT_DOUBLE_EQ(PassThroughDouble(*pADC, 100), 10.0);
    // Removal must not leave the source's last values behind: the unit goes from nA back to volts
    // and the label from "Current" to the name in the pin's descriptor.
    EXPECT_EQ(pOut->GetUnit(), L"V");
    EXPECT_EQ(pOut->GetLabel(), pOut->GetPinInfo()->m_strName);
}

TEST(LumoADCBlock, OnlyTheTenFoldConverterIsWatchable)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    // The first entry spells out std::pair so that the element type of the list can be deduced;
    // the braced entries after it then convert to that type.
    for (const auto& [eType, bWatchable] :
         {std::pair{kItemLumoADC5, true}, {kItemLumoADC1, false}, {kItemLumoADC3, false}}) {
        SCOPED_TRACE(eType);
        auto* pADC = model.Block<CLumoADC>(eType);
        ASSERT_NE(pADC, nullptr);
        std::list<CKzoPin*> watch;
        pADC->GetWatchableChannels(watch);
        EXPECT_EQ(watch.size(), bWatchable ? 1u : 0u);
        // Being monitorable does not depend on being watchable: the converters with an empty watch
        // list still offer their output pin here.
        std::list<CKzoPin*> monitor;
        pADC->GetMonitorablePins(&monitor);
        ASSERT_EQ(monitor.size(), 1u);
        EXPECT_EQ(monitor.front()->GetType(), pADC->GetOutputPinType());
        EXPECT_TRUE(pADC->HaveMonitorablePins());
    }
}

TEST(LmqFilterBlock, PassesTheSourceUnchangedAndResetsOnRemoval)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pFilter = model.Block<CLmqFilter>(kItemLowPassFilter2);
    ASSERT_NE(pFilter, nullptr);
    CKzoPin* pIn = pFilter->GetInputPinFromType(kPinLowPassFilter2Input);
    CKzoPin* pOut = pFilter->GetOutputPinFromType(kPinLowPassFilter2Output);
    ASSERT_NE(pIn, nullptr);
    ASSERT_NE(pOut, nullptr);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 1.0f);
    // The filter hands an empty unit on as it is, whereas the converter turns it into volts.
    CKzoItem* pSource = PassThroughSource(model, L"", 4.0f);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, PassThroughSourcePin(pSource), pFilter, pIn), 0);
    EXPECT_EQ(pOut->GetUnit(), L"");
    EXPECT_FLOAT_EQ(pOut->GetGain(), 4.0f);
    PassThroughSourcePin(pSource)->SetUnit(L"nm");
    EXPECT_EQ(pOut->GetUnit(), L"nm");
    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, PassThroughSourcePin(pSource), pFilter, pIn), 0);
    // Volts and a gain of 1.0 are the filter's state without a source. The source itself still has
    // nm and 4.0, so neither value can come from it.
    EXPECT_EQ(pOut->GetUnit(), L"V");
    EXPECT_FLOAT_EQ(pOut->GetGain(), 1.0f);

    // A parameter with nothing filled in is enough: the filter asks for compiling on parameter 100
    // whatever value it would be given here.
    CKzoParam dummy;
    EXPECT_TRUE(pFilter->IsCompilingRequired(100, dummy, -1));
    std::list<CKzoPin*> watch;
    pFilter->GetWatchableChannels(watch);
    EXPECT_EQ(watch, std::list<CKzoPin*>{pOut});
}

TEST(LmqFilterBlock, SnapshotHoldsForAProcedureUnlessRefreshed)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pFilter = model.Block<CLmqFilter>(kItemLowPassFilter1);
    ASSERT_NE(pFilter, nullptr);
    // Reads the whole parameter and replaces only its value, so its other fields are written back
    // as they were. A failed assertion in here leaves the lambda, not the test.
    auto setSetting = [&](int32_t nOption) {
        CKzoParam param;
        ASSERT_TRUE(pFilter->GetProperty(100, param));
        param.m_vtValue = KYVVARIANT(nOption);
        SSenderInfo sender{0, -1};
        pFilter->SetProperty(100, param, &sender, true);
    };
    // Option 0 reads as 1 kHz and option 2 as 100 kHz. The first one must be set before the
    // procedure starts, so that the snapshot holds it.
    setSetting(0);
    pFilter->OnProcedureStart();
    tagLowPassFilterInfo first;
    pFilter->GetLowPassFilterInfo(first, false);
    EXPECT_EQ(first.strCutOffFrequency, L"1 kHz");
    setSetting(2);
    tagLowPassFilterInfo second;
    // With false the answer comes from the procedure's snapshot and stays at 1 kHz although option
    // 2 is now set; with true it comes from the current setting.
    pFilter->GetLowPassFilterInfo(second, false);
    EXPECT_EQ(second.strCutOffFrequency, first.strCutOffFrequency);
    tagLowPassFilterInfo fresh;
    pFilter->GetLowPassFilterInfo(fresh, true);
    EXPECT_EQ(fresh.strCutOffFrequency, L"100 kHz");
    // A refresh does not replace the procedure's snapshot.
    pFilter->GetLowPassFilterInfo(second, false);
    EXPECT_EQ(second.strCutOffFrequency, L"1 kHz");
    // A new procedure drops the old snapshot. The setting is still option 2, so even a call
    // without refresh now gives 100 kHz.
    pFilter->OnProcedureStop();
    pFilter->OnProcedureStart();
    pFilter->GetLowPassFilterInfo(second, false);
    EXPECT_EQ(second.strCutOffFrequency, L"100 kHz");
}

TEST(ISCBBlock, ParameterUnitFollowsTheSourceUnitButNotItsGain)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pBlock = model.Block<CISCBItem>(kItemInputBlock2);
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(PassThroughUnit(*pBlock, 102), L"V");
    CKzoPin* pIn = pBlock->GetInputPinFromType(kPinInputBlock2Input);
    CKzoPin* pOut = pBlock->GetOutputPinFromType(kPinInputBlock2Output);
    ASSERT_NE(pIn, nullptr);
    ASSERT_NE(pOut, nullptr);
    CKzoItem* pSource = PassThroughSource(model, L"nA", 2.0f);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, PassThroughSourcePin(pSource), pBlock, pIn), 0);
    EXPECT_EQ(PassThroughUnit(*pBlock, 102), L"nA");
    EXPECT_FLOAT_EQ(pOut->GetGain(), 2.0f);
    // A gain report has to reach the output pin and still leave the unit of parameter 102 at nA;
    // only the unit change further down may alter it.
    PassThroughSourcePin(pSource)->SetGain(5.0f);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 5.0f);
    EXPECT_EQ(PassThroughUnit(*pBlock, 102), L"nA");
    PassThroughSourcePin(pSource)->SetUnit(L"pA");
    EXPECT_EQ(PassThroughUnit(*pBlock, 102), L"pA");
    EXPECT_EQ(pOut->GetUnit(), L"pA");
    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, PassThroughSourcePin(pSource), pBlock, pIn), 0);
    EXPECT_EQ(PassThroughUnit(*pBlock, 102), L"V");
    EXPECT_EQ(pOut->GetUnit(), L"V");
}

TEST(PulseCounterBlock, CountsInHertzAndIsNotOffered)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    for (const auto& [eType, ePin] : {std::pair{kItemPulseCounter1, kPinPulseCounter1CountRateOut},
                                      {kItemPulseCounter2, kPinPulseCounter2CountRateOut}}) {
        SCOPED_TRACE(eType);
        auto* pCounter = model.Block<CPulseCounter>(eType);
        ASSERT_NE(pCounter, nullptr);
        EXPECT_EQ(pCounter->GetOutputPinType(), ePin);
        CKzoPin* pOut = pCounter->GetOutputPinFromType(ePin);
        ASSERT_NE(pOut, nullptr);
        // The unit is checked after an explicit SetPinsUnit call, so the test makes no claim about
        // the unit before it.
        pCounter->SetPinsUnit();
        EXPECT_EQ(pOut->GetUnit(), L"Hz");
        EXPECT_EQ(pCounter->GetUnitsPerInputCount(), 1);
        EXPECT_FALSE(pCounter->HaveMonitorablePins());
    }
}

TEST(PassThroughBlockFactory, BuildsEachTypeAsItsClassWithItsPinsAndParameters)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    struct Case {
        EKzoItemType eType;
        // Held by reference because std::type_info cannot be copied; the objects that typeid names
        // live until the program ends.
        const std::type_info& type;
        std::vector<EKzoPinType> inputs;
        EKzoPinType eOutput;
        int32_t nParam;
    };
    // The empty input list of the pulse counters matches only an item without input pins. The
    // input blocks are looked up by parameter 102, the other types by 100.
    const Case cases[] = {
        {kItemLumoADC1, typeid(CLumoADC), {kPinLumoADC1Input}, kPinLumoADC1Output, 100},
        {kItemLumoADC2, typeid(CLumoADC), {kPinLumoADC2Input}, kPinLumoADC2Output, 100},
        {kItemLumoADC3, typeid(CLumoADC), {kPinLumoADC3Input}, kPinLumoADC3Output, 100},
        {kItemLumoADC4, typeid(CLumoADC), {kPinLumoADC4Input}, kPinLumoADC4Output, 100},
        {kItemLumoADC5, typeid(CLumoADC), {kPinLumoADC5Input}, kPinLumoADC5Output, 100},
        {kItemLowPassFilter1, typeid(CLmqFilter), {kPinLowPassFilter1Input}, kPinLowPassFilter1Output, 100},
        {kItemLowPassFilter2, typeid(CLmqFilter), {kPinLowPassFilter2Input}, kPinLowPassFilter2Output, 100},
        {kItemInputBlock1, typeid(CISCBItem), {kPinInputBlock1Input}, kPinInputBlock1Output, 102},
        {kItemInputBlock2, typeid(CISCBItem), {kPinInputBlock2Input}, kPinInputBlock2Output, 102},
        {kItemPulseCounter1, typeid(CPulseCounter), {}, kPinPulseCounter1CountRateOut, 100},
        {kItemPulseCounter2, typeid(CPulseCounter), {}, kPinPulseCounter2CountRateOut, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eType);
        CKzoItemInfo* pInfo = model.Profile().GetItemInfoFromType(c.eType);
        ASSERT_NE(pInfo, nullptr);
        EXPECT_NE(pInfo->GetParamInfo(c.nParam), nullptr);
        auto pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
        ASSERT_TRUE(pItem);
        // typeid on the dereferenced item gives its run-time class, so a base class or a subclass
        // built in its place fails as well.
        EXPECT_EQ(typeid(*pItem), c.type);
        std::vector<EKzoPinType> inputs;
        for (const auto& pPin : pItem->GetInputPins())
            inputs.push_back(pPin->GetType());
        // Compares number and order of the inputs, so an extra or swapped pin fails. The output is
        // only looked up by type.
        EXPECT_EQ(inputs, c.inputs);
        EXPECT_NE(pItem->GetOutputPinFromType(c.eOutput), nullptr);
    }
}
