#include <gtest/gtest.h>

#include <list>
#include <typeinfo>
#include <string>
#include <vector>

#include "kzo/blocks/BasicSignalBlocks.h"
#include "kzo/blocks/PllModuleItems.h"
#include "kzo/blocks/SmallSignalBlocks.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/XmlTestHelpers.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/DeliveredEntryChecks.h"

namespace {

// A descriptor with the given inputs and outputs, each named after its type.
CClassRefPtr<CKzoItemInfo> BlockTestDescriptor(EKzoItemType eType, std::vector<EKzoPinType> inputs,
                                               std::vector<EKzoPinType> outputs)
{
    DescriptorBuilder builder(eType);
    for (EKzoPinType ePin : inputs)
        builder.InPin(ePin, L"in " + std::to_wstring(ePin));
    for (EKzoPinType ePin : outputs)
        builder.OutPin(ePin, L"out " + std::to_wstring(ePin));
    return builder.Build();
}

// The labels of the item's pins in creation order (inputs, then outputs).
std::vector<std::wstring> BlockTestPinLabels(const CKzoItem& item)
{
    std::vector<std::wstring> labels;
    for (const auto* pList : {&item.GetInputPins(), &item.GetOutputPins()})
        for (const auto& pPin : *pList)
            labels.push_back(pPin->GetLabel());
    return labels;
}

template <typename T>
std::vector<std::wstring> BlockTestNames(EKzoItemType eType, std::vector<EKzoPinType> inputs,
                                         std::vector<EKzoPinType> outputs)
{
    CTestModel model;
    return BlockTestPinLabels(*model.Make<T>(BlockTestDescriptor(eType, std::move(inputs), std::move(outputs))));
}

} // namespace

TEST(SignalBlocks, PinsAreNamedByCreationOrderOverInputsThenOutputs)
{
    using Names = std::vector<std::wstring>;
    struct Case {
        const char* what;
        Names got;
        Names expected;
    };
    const Case cases[] = {
        {"switch", BlockTestNames<CSwitch>(8093, {11, 13}, {12}), {L"Input 1", L"Input 2", L"Output"}},
        // The index runs over inputs, then outputs, whatever the direction of the pin.
        {"summing junction", BlockTestNames<CSummingJunction>(8123, {11}, {12, 14}),
         {L"Input 1", L"Input 2", L"Output"}},
        {"amplifier", BlockTestNames<CAmplifier>(8117, {11}, {12}), {L"Input", L"Output"}},
        {"analog multiplier", BlockTestNames<CAnalogMultiplier>(8573, {11, 13}, {12}),
         {L"Input 1", L"Input 2", L"Output"}},
        {"attenuator", BlockTestNames<CAttenuator>(8599, {11}, {12}), {L"Input", L"Output"}},
        {"divider", BlockTestNames<CDivider>(8597, {11}, {12}), {L"Input", L"Output"}},
        {"switch of the CECS", BlockTestNames<CCECSSwitch>(8647, {11, 13}, {12, 14}),
         {L"Input 1", L"Input 2", L"Output", L"out 14"}},
        {"amplifier DAC", BlockTestNames<CAmpDAC>(8581, {11}, {12}), {L"DAC 1", L"out 12"}},
        {"cordic", BlockTestNames<CCordic>(8707, {}, {12}), {L"DAC 1"}},
        {"digital response", BlockTestNames<CDigitalResponse>(8237, {11}, {}), {L"DIN 1"}},
        {"counter keeps names", BlockTestNames<CCounter>(7937, {11}, {12}), {L"in 11", L"out 12"}},
        {"multiplexer", BlockTestNames<CMultiplexer>(8693, {11}, {12}), {L"ADC 1", L"out 12"}},
        {"filter of the PLL", BlockTestNames<CPFilter>(8689, {11}, {12}), {L"ADC 1", L"out 12"}},
        {"signal generator", BlockTestNames<CSignalGenerator>(7951, {}, {12}), {L"Output signal"}},
        {"PLL", BlockTestNames<CPLL>(8111, {11, 13}, {48, 50, 52, 54}),
         {L"Signal", L"Drive", L"dF", L"Amplitude", L"Phase", L"out 54"}},
        {"PLL amplifier", BlockTestNames<CPllHVAmplifier>(9865, {11}, {12}), {L"Signal", L"Signal"}},
        {"PLL oscillator", BlockTestNames<CPllNCOItem>(8243, {11}, {12, 14}), {L"dF", L"AC Signal", L"out 14"}},
        {"NSOM head", BlockTestNames<CPllNSOMHead>(8269, {11}, {12, 14, 16}),
         {L"Probe Drive", L"Optical Output", L"Normal Force", L"out 16"}},
        {"AFM head beyond its five pins", BlockTestNames<CPllAFMHead>(8273, {11, 13}, {12, 14, 16, 18}),
         {L"Bias", L"Probe Drive", L"Normal Force", L"Lateral Force", L"Current", L"out 18"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(SignalBlocks, ScanStageAndHeadsPlaceTheirPins)
{
    CTestModel model;
    auto* pStage = model.Make<CHWScanStage>(BlockTestDescriptor(8209, {111}, {110, 112}));
    struct Place {
        std::wstring name;
        int32_t nX;
        int32_t nY;
    };
    auto places = [](const CKzoItem& item) {
        std::vector<Place> out;
        for (const auto* pList : {&item.GetInputPins(), &item.GetOutputPins()})
            for (const auto& pPin : *pList)
                out.push_back({pPin->GetPinInfo()->m_strName, pPin->GetPinInfo()->m_nX, pPin->GetPinInfo()->m_nY});
        return out;
    };
    const std::vector<Place> stage = places(*pStage);
    ASSERT_EQ(stage.size(), 3u);
    const Place expected[] = {{L"Z Scan", 110, 30}, {L"Y Scan", 83, 86}, {L"X Scan", 82, 103}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stage[i].name, expected[i].name);
        EXPECT_EQ(stage[i].nX, expected[i].nX);
        EXPECT_EQ(stage[i].nY, expected[i].nY);
    }

    // An AFM head's sixth pin (index 5) keeps its descriptor's name and place.
    auto info = BlockTestDescriptor(8273, {11, 13}, {12, 14, 16, 18});
    info->GetOutPinInfo().back()->m_nX = 7;
    info->GetOutPinInfo().back()->m_nY = 9;
    EXPECT_EQ(info->m_bCustomPinPosition, 0);
    auto* pHead = model.Make<CPllAFMHead>(info);
    const std::vector<Place> head = places(*pHead);
    ASSERT_EQ(head.size(), 6u);
    EXPECT_EQ(head[1].name, L"Probe Drive");
    EXPECT_EQ(head[1].nX, 20);
    EXPECT_EQ(head[1].nY, 156);
    EXPECT_EQ(head[5].name, L"out 18");
    EXPECT_EQ(head[5].nX, 7);
    EXPECT_EQ(head[5].nY, 9);

    // The head marks its descriptor as placed by hand, which the descriptor then writes.
    EXPECT_EQ(info->m_bCustomPinPosition, 1);
    const std::wstring xml = kzo_test::WrittenXml([&](CItemProfileFile& file) { info->Write(file); });
    EXPECT_NE(xml.find(L"Custom-Pin-Position=\"TRUE\""), std::wstring::npos) << xml;
}

TEST(SignalBlocks, CrossCouplingMirrorsEachInputOnItsOutput)
{
    CTestModel model;
    auto* pSource = model.Make<CHWPrimitive>(BlockTestDescriptor(5000, {}, {30}));
    auto* pCoupling = model.Make<CCrossCouplingItem>(BlockTestDescriptor(8821, {317, 319}, {268, 270}));
    CKzoPin* pSourcePin = pSource->GetOutputPins().front().get();
    CKzoPin* pIn319 = pCoupling->GetInputPinFromType(319);
    CKzoPin* pOut270 = pCoupling->GetOutputPinFromType(270);
    CKzoPin* pOut268 = pCoupling->GetOutputPinFromType(268);
    EXPECT_EQ(pCoupling->GetMirrorOutputPin(pCoupling->GetInputPinFromType(317)), pOut268);
    EXPECT_EQ(pCoupling->GetMirrorOutputPin(pIn319), pOut270);
    EXPECT_EQ(pCoupling->GetMirrorOutputPin(pOut270), nullptr);
    pSourcePin->SetLabel(L"Z");
    pSourcePin->SetUnit(L"nm");

    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, pCoupling, pIn319), 0);
    EXPECT_EQ(pOut270->GetLabel(), L"Z");
    EXPECT_EQ(pOut270->GetUnit(), L"nm");
    EXPECT_EQ(pOut268->GetLabel(), L"out 268");

    // The source's later changes follow.
    pSourcePin->SetGain(2.5f);
    pSourcePin->SetLabel(L"Height");
    pSourcePin->SetUnit(L"um");
    EXPECT_EQ(pOut270->GetGain(), 2.5f);
    EXPECT_EQ(pOut270->GetLabel(), L"Height");
    EXPECT_EQ(pOut270->GetUnit(), L"um");
    EXPECT_EQ(pOut268->GetGain(), 1.0f);

    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourcePin, pCoupling, pIn319), 0);
    EXPECT_EQ(pOut270->GetLabel(), L"out 270");
    EXPECT_EQ(pOut270->GetUnit(), L"V");
}

namespace {

class CBlockTestListener : public IStatusChannelSignalListener {
public:
    void OnChangeStatusChannelSignal(CDigitalExcitation* pExcitation) override { m_vecCalls.push_back(pExcitation); }
    std::vector<CDigitalExcitation*> m_vecCalls;
};

} // namespace

TEST(SignalBlocks, DigitalExcitationTellsEachRegistrationOnce)
{
    CTestModel model;
    auto* pExcitation = model.Make<CDigitalExcitation>(BlockTestDescriptor(8233, {}, {28}));
    CBlockTestListener first;
    CBlockTestListener second;
    pExcitation->RegisterForSignalChange(&first);
    pExcitation->RegisterForSignalChange(&second);
    pExcitation->RegisterForSignalChange(&first);
    pExcitation->OnChangeSignal(nullptr);
    EXPECT_EQ(first.m_vecCalls.size(), 2u);
    EXPECT_EQ(second.m_vecCalls, std::vector<CDigitalExcitation*>{pExcitation});

    EXPECT_TRUE(pExcitation->UnRegisterForSignalChange(&second));
    EXPECT_FALSE(pExcitation->UnRegisterForSignalChange(&second));
    pExcitation->OnChangeSignal(nullptr);
    EXPECT_EQ(first.m_vecCalls.size(), 4u);
    EXPECT_EQ(second.m_vecCalls.size(), 1u);

    // A copy keeps the registrations.
    CDigitalExcitation copy(*pExcitation);
    copy.OnChangeSignal(nullptr);
    EXPECT_EQ(first.m_vecCalls.size(), 6u);
}

TEST(SignalBlocks, StatusBitIsReadFromTheLastSampleOnlyWhenThereIsOne)
{
    struct Case {
        const char* what;
        bool bSignal;
        ESignalDataType eType;
        std::vector<int32_t> samples;
        uint32_t nBit;
        bool bExpected;
    };
    const Case cases[] = {
        {"bit 3 of 8", true, SIGNAL_DATA_INT32, {8}, 3, true},
        {"bit 3 of 7", true, SIGNAL_DATA_INT32, {7}, 3, false},
        {"last sample counts", true, SIGNAL_DATA_INT32, {0, 8}, 3, true},
        {"earlier sample does not", true, SIGNAL_DATA_INT32, {8, 0}, 3, false},
        {"bit 31", true, SIGNAL_DATA_INT32, {INT32_MIN}, 31, true},
        {"bit 32", true, SIGNAL_DATA_INT32, {-1}, 32, false},
        {"bit 40", true, SIGNAL_DATA_INT32, {-1}, 40, false},
        {"no samples", true, SIGNAL_DATA_INT32, {}, 0, false},
        {"not words", true, SIGNAL_DATA_FLOAT, {-1}, 0, false},
        {"no signal", false, SIGNAL_DATA_INT32, {}, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTestModel model;
        auto* pExcitation = model.Make<CDigitalExcitation>(BlockTestDescriptor(8233, {}, {28}));
        if (c.bSignal) {
            auto pSignal = std::make_shared<tagSSignal>(0, static_cast<uint32_t>(c.samples.size()), c.eType,
                                                        c.samples.empty() ? nullptr : c.samples.data(), 1.0f, L"",
                                                        L"");
            pExcitation->GetOutputPinFromType(28)->SetData(pSignal);
        }
        EXPECT_EQ(pExcitation->IsBitSet(c.nBit), c.bExpected);
    }
    CTestModel model;
    auto* pWithoutPin = model.Make<CDigitalExcitation>(BlockTestDescriptor(8233, {}, {}));
    EXPECT_FALSE(pWithoutPin->IsBitSet(0));
}

TEST(SignalBlocks, ExternalHardwareDescribesBothPinsFromItsParameters)
{
    CTestModel model;
    auto* pExternal = model.Make<CExternalRealHW>(DescriptorBuilder(8011)
                                                      .Param(100, L"Label", KYV_BSTR, 1, L"")
                                                      .Param(101, L"Unit", KYV_BSTR, 1, L"V")
                                                      .Param(102, L"Range", KYV_R8, 1, 10.0)
                                                      .InPin(49, L"In")
                                                      .OutPin(30, L"Out")
                                                      .Build());
    CKzoPin* pIn = pExternal->GetInputPinFromType(49);
    CKzoPin* pOut = pExternal->GetOutputPinFromType(30);

    EXPECT_TRUE(pExternal->SetTextPropertyValue(101, L" mV \n", nullptr));
    EXPECT_EQ(pIn->GetUnit(), L"mV");
    EXPECT_EQ(pOut->GetUnit(), L"mV");

    EXPECT_TRUE(pExternal->SetTextPropertyValue(100, L"Force", nullptr));
    EXPECT_TRUE(pExternal->SetTextPropertyValue(100, L"", nullptr));   // empty: labels stay
    EXPECT_EQ(pIn->GetLabel(), L"Force");
    EXPECT_EQ(pOut->GetLabel(), L"Force");

    EXPECT_TRUE(pExternal->SetDoublePropertyValue(102, 2.5, nullptr));
    EXPECT_EQ(pIn->GetRange(), 2.5);
    EXPECT_EQ(pOut->GetRange(), 2.5);
    EXPECT_EQ(pOut->GetGain(), 2.5f);
    EXPECT_EQ(pIn->GetGain(), 1.0f);
}

TEST(SignalBlocks, PLLStatesUnitsMonitorablePinsAndItsStatus)
{
    CTestModel model;
    auto* pPLL = model.Make<CPLL>(BlockTestDescriptor(8111, {11, 13}, {48, 50, 52, 54}));
    const std::vector<std::wstring> units = {L"Vp", L"Hz", L"Vrms", L"deg"};
    std::vector<std::wstring> got;
    std::list<CKzoPin*> expectedPins;
    for (const auto& pPin : pPLL->GetOutputPins()) {
        got.push_back(pPin->GetUnit());
        expectedPins.push_back(pPin.get());
    }
    EXPECT_EQ(got, units);
    std::list<CKzoPin*> pins;
    EXPECT_TRUE(pPLL->HaveMonitorablePins());
    pPLL->GetMonitorablePins(&pins);
    EXPECT_EQ(pins, expectedPins);

    auto* pDAC = model.Make<CHWPrimitive>(BlockTestDescriptor(8527, {211}, {198}));
    ASSERT_EQ(CKzoItem::ConnectItem(pPLL, pPLL->GetOutputPinFromType(54), pDAC, pDAC->GetInputPins().front().get()),
              0);
    EXPECT_EQ(pPLL->GetStatusText(), L"Amp   Out DAC : ...\r\n"
                                     L"Amplitude Scaling : 1 Vrms/V\r\n"
                                     L"Amplitude Setpoint : 0.000000 Vrms/V\r\n"
                                     L"Phase Out DAC : DAC2\r\n"
                                     L"Phase Scaling : 1 deg/V\r\n"
                                     L"Phase Setpoint : 0.000000 deg\r\n");
}

TEST(SignalBlocks, TTLBlocksListTheirOutputsByType)
{
    struct Case {
        EKzoItemType eType;
        std::vector<EKzoPinType> expected;
    };
    const Case cases[] = {
        {9151, {400, 402, 404, 406}},
        {9157, {416, 418, 420, 422}},
        {9161, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        CTestModel model;
        // Outputs in another order than the list, and pins of the other type too.
        auto* pTTL = model.Make<CTTLItem>(
            BlockTestDescriptor(c.eType, {}, {422, 406, 420, 404, 418, 402, 416, 400}));
        std::list<CKzoPin*> pins;
        pTTL->GetMonitorablePins(&pins);
        std::vector<EKzoPinType> types;
        for (CKzoPin* pPin : pins)
            types.push_back(pPin->GetType());
        EXPECT_EQ(types, c.expected);
        CKzoParam param;
        EXPECT_TRUE(pTTL->IsCompilingRequired(100, param, -1));
        EXPECT_TRUE(pTTL->IsCompilingRequired(103, param, -1));
    }
}

TEST(SignalBlocks, ScriptReportsOnlyCountsAboveItsLineLimit)
{
    CTestModel model;
    auto* pScript = model.Make<CScript>(DescriptorBuilder(8681)
                                            .Param(100, L"Lines", KYV_I4, 1, int32_t{100})
                                            .Param(101, L"Text", KYV_BSTR, 1, L"")
                                            .Build());
    ItemNotifyRecorder recorder(*pScript);
    EXPECT_FALSE(pScript->IsExceedsMaxLineCount(100));
    EXPECT_TRUE(recorder.Records().empty());
    EXPECT_TRUE(pScript->IsExceedsMaxLineCount(101));
    const auto records = recorder.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nCode, 1009);
    EXPECT_EQ(records[0].pData, reinterpret_cast<void*>(intptr_t{101}));
    EXPECT_FALSE(records[0].sender.has_value());
    CKzoParam param;
    EXPECT_TRUE(pScript->IsCompilingRequired(1, param, -1));

    auto* pWithoutLimit = model.Make<CScript>(8681);
    EXPECT_FALSE(pWithoutLimit->IsExceedsMaxLineCount(100000));
}

TEST(SignalBlocks, PLLModuleCopiesCarryTheirOwnValues)
{
    CTestModel model;
    auto* pShifter = model.Make<CPllPhaseShifter>(8263);
    EXPECT_EQ(pShifter->GetFactor1(), 1.0f);
    EXPECT_EQ(pShifter->GetOffset(), 0.0f);
    EXPECT_EQ(pShifter->GetFactor2(), 1.0f);
    pShifter->SetValues(2.0f, -0.5f, 3.0f);
    CPllPhaseShifter copy(*pShifter);
    EXPECT_EQ(copy.GetFactor1(), 2.0f);
    EXPECT_EQ(copy.GetOffset(), -0.5f);
    EXPECT_EQ(copy.GetFactor2(), 3.0f);
    EXPECT_EQ(copy.GetType(), 8263);
}

TEST(SignalBlockFactory, EachBlockTypeBuildsItsClass)
{
    struct Case {
        EKzoItemType eType;
        bool (*isClass)(CKzoItem*);
        const char* what;
    };
    const Case cases[] = {
        {7937, [](CKzoItem* p) { return typeid(*p) == typeid(CCounter); }, "CCounter"},
        {7949, [](CKzoItem* p) { return typeid(*p) == typeid(CTimer); }, "CTimer"},
        {7951, [](CKzoItem* p) { return typeid(*p) == typeid(CSignalGenerator); }, "CSignalGenerator"},
        {7993, [](CKzoItem* p) { return typeid(*p) == typeid(CFilter); }, "CFilter"},
        {8011, [](CKzoItem* p) { return typeid(*p) == typeid(CExternalRealHW); }, "CExternalRealHW"},
        {8069, [](CKzoItem* p) { return typeid(*p) == typeid(CHWScanGenerator); }, "CHWScanGenerator"},
        {8093, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {8293, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {8297, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {8311, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {8317, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {8329, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {8353, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {8363, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {8677, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {8111, [](CKzoItem* p) { return typeid(*p) == typeid(CPLL); }, "CPLL"},
        {8117, [](CKzoItem* p) { return typeid(*p) == typeid(CAmplifier); }, "CAmplifier"},
        {8123, [](CKzoItem* p) { return typeid(*p) == typeid(CSummingJunction); }, "CSummingJunction"},
        {8147, [](CKzoItem* p) { return typeid(*p) == typeid(CMultiplier); }, "CMultiplier"},
        {8209, [](CKzoItem* p) { return typeid(*p) == typeid(CHWScanStage); }, "CHWScanStage"},
        {8233, [](CKzoItem* p) { return typeid(*p) == typeid(CDigitalExcitation); }, "CDigitalExcitation"},
        {8237, [](CKzoItem* p) { return typeid(*p) == typeid(CDigitalResponse); }, "CDigitalResponse"},
        {8243, [](CKzoItem* p) { return typeid(*p) == typeid(CPllNCOItem); }, "CPllNCOItem"},
        {8419, [](CKzoItem* p) { return typeid(*p) == typeid(CPllNCOItem); }, "CPllNCOItem"},
        {8423, [](CKzoItem* p) { return typeid(*p) == typeid(CPllNCOItem); }, "CPllNCOItem"},
        {8263, [](CKzoItem* p) { return typeid(*p) == typeid(CPllPhaseShifter); }, "CPllPhaseShifter"},
        {8269, [](CKzoItem* p) { return typeid(*p) == typeid(CPllNSOMHead); }, "CPllNSOMHead"},
        {8273, [](CKzoItem* p) { return typeid(*p) == typeid(CPllAFMHead); }, "CPllAFMHead"},
        {8377, [](CKzoItem* p) { return typeid(*p) == typeid(CAnalogSummingJunction); }, "CAnalogSummingJunction"},
        {8431, [](CKzoItem* p) { return typeid(*p) == typeid(CReceiverPhase); }, "CReceiverPhase"},
        {8443, [](CKzoItem* p) { return typeid(*p) == typeid(CReceiverPhase); }, "CReceiverPhase"},
        {8467, [](CKzoItem* p) { return typeid(*p) == typeid(CNCO1Multiplier); }, "CNCO1Multiplier"},
        {8501, [](CKzoItem* p) { return typeid(*p) == typeid(CNCO1Multiplier); }, "CNCO1Multiplier"},
        {8513, [](CKzoItem* p) { return typeid(*p) == typeid(CPLLOscModeSwitch); }, "CPLLOscModeSwitch"},
        {8521, [](CKzoItem* p) { return typeid(*p) == typeid(CGround); }, "CGround"},
        {8573, [](CKzoItem* p) { return typeid(*p) == typeid(CAnalogMultiplier); }, "CAnalogMultiplier"},
        {8581, [](CKzoItem* p) { return typeid(*p) == typeid(CAmpDAC); }, "CAmpDAC"},
        {8597, [](CKzoItem* p) { return typeid(*p) == typeid(CDivider); }, "CDivider"},
        {8599, [](CKzoItem* p) { return typeid(*p) == typeid(CAttenuator); }, "CAttenuator"},
        {8647, [](CKzoItem* p) { return typeid(*p) == typeid(CCECSSwitch); }, "CCECSSwitch"},
        {8681, [](CKzoItem* p) { return typeid(*p) == typeid(CScript); }, "CScript"},
        {9860, [](CKzoItem* p) { return typeid(*p) == typeid(CScript); }, "CScript"},
        {8689, [](CKzoItem* p) { return typeid(*p) == typeid(CPFilter); }, "CPFilter"},
        {8693, [](CKzoItem* p) { return typeid(*p) == typeid(CMultiplexer); }, "CMultiplexer"},
        {8699, [](CKzoItem* p) { return typeid(*p) == typeid(CPhaseAccumulator); }, "CPhaseAccumulator"},
        {8707, [](CKzoItem* p) { return typeid(*p) == typeid(CCordic); }, "CCordic"},
        {8819, [](CKzoItem* p) { return typeid(*p) == typeid(CPllLockinMode); }, "CPllLockinMode"},
        {8821, [](CKzoItem* p) { return typeid(*p) == typeid(CCrossCouplingItem); }, "CCrossCouplingItem"},
        {9151, [](CKzoItem* p) { return typeid(*p) == typeid(CTTLItem); }, "CTTLItem"},
        {9157, [](CKzoItem* p) { return typeid(*p) == typeid(CTTLItem); }, "CTTLItem"},
        {9161, [](CKzoItem* p) { return typeid(*p) == typeid(CTTLItem); }, "CTTLItem"},
        {9173, [](CKzoItem* p) { return typeid(*p) == typeid(CTTLItem); }, "CTTLItem"},
        {9863, [](CKzoItem* p) { return typeid(*p) == typeid(CPllAttennuator); }, "CPllAttennuator"},
        {9864, [](CKzoItem* p) { return typeid(*p) == typeid(CPllDetector); }, "CPllDetector"},
        {9865, [](CKzoItem* p) { return typeid(*p) == typeid(CPllHVAmplifier); }, "CPllHVAmplifier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.eType) + " " + c.what);
        auto info = DescriptorBuilder(c.eType).GeneralProperties().Build();
        auto item = CKzoItemManager::Instance()->CreateItem(info.get());
        ASSERT_TRUE(item);
        EXPECT_TRUE(c.isClass(item.get()));
        EXPECT_NE(dynamic_cast<CHWPrimitive*>(item.get()), nullptr);
        EXPECT_EQ(item->GetType(), c.eType);
    }
}

TEST(SignalBlocks, ModelListsTheMonitorablePinsOfItsBlocksInOrder)
{
    CTestModel model;
    auto* pPLL = model.Make<CPLL>(BlockTestDescriptor(8111, {11, 13}, {54, 52, 50, 48}));
    auto* pTTL = model.Make<CTTLItem>(BlockTestDescriptor(9151, {}, {400}));
    auto* pUnlisted = model.Make<CTTLItem>(BlockTestDescriptor(9161, {}, {400}));
    auto* pPlain = model.Make(BlockTestDescriptor(8111, {}, {48}));   // not a block
    const std::list<CKzoItem*> source{pPlain, pPLL, pUnlisted, pTTL};

    std::list<CKzoPin*> pins{nullptr};   // emptied first
    CConfigVector::GetMonitorablePins(&source, &pins);
    const std::list<CKzoPin*> expected{pPLL->GetOutputPinFromType(48), pPLL->GetOutputPinFromType(50),
                                       pPLL->GetOutputPinFromType(52), pPLL->GetOutputPinFromType(54),
                                       pTTL->GetOutputPinFromType(400)};
    EXPECT_EQ(pins, expected);
    CConfigVector::GetMonitorablePins(nullptr, &pins);
    EXPECT_TRUE(pins.empty());
}

TEST(SignalBlockFactory, DeliveredPaletteHoldsThePinsAndParametersTheBlocksUse)
{
    CItemProfile profile;
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    struct Case {
        EKzoItemType eType;
        std::vector<EKzoPinType> inputs;
        std::vector<EKzoPinType> outputs;
        std::vector<int32_t> params;
    };
    const Case cases[] = {
        {8821, {317, 319}, {268, 270}, {}},
        {8233, {}, {28}, {}},
        {8011, {49}, {30}, {100, 101, 102}},
        {8111, {}, {48, 50, 52, 54}, {}},
        {9151, {}, {400, 402, 404, 406}, {100, 101, 102, 103}},
        {9157, {}, {416, 418, 420, 422}, {100, 101, 102, 103}},
        {8681, {}, {}, {100, 101}},
        {9860, {}, {}, {100, 101}},
        {8093, {}, {}, {}},
        {8273, {}, {}, {}},
        {8443, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        auto pItem = ExpectDeliveredEntry(profile, c.eType, c.inputs, c.outputs, c.params);
        ASSERT_TRUE(pItem);
        EXPECT_NE(dynamic_cast<CHWPrimitive*>(pItem.get()), nullptr);
    }
    // The external block takes its parameters from the delivered entry.
    auto pExternal = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(8011));
    ASSERT_TRUE(pExternal->SetTextPropertyValue(101, L"nA", nullptr));
    EXPECT_EQ(pExternal->GetOutputPinFromType(30)->GetUnit(), L"nA");
}
