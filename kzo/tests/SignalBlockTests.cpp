/*
 * Checks the signal blocks of the item model: how they name, place and describe their pins, how a
 * source pin or a parameter passes its changes on to them, and which class is built for an item
 * type. Block tests put a descriptor together in code, let a CTestModel make the item from it, act
 * through setters or connections and compare the pins afterwards. Factory tests go through
 * CKzoItemManager instead, the last of them with descriptors loaded from the delivered palette.
 */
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
#include "kzo/model/ItemKinds.h"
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
    // The type number in the name lets a test recognise a pin that its block left alone: an output
    // of type 14 stays "out 14" unless the block renames it.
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
    // The model lasts just for this call. The labels are returned as copies, so they do not depend
    // on the item afterwards.
    CTestModel model;
    return BlockTestPinLabels(*model.Make<T>(BlockTestDescriptor(eType, std::move(inputs), std::move(outputs))));
}

} // namespace

TEST(SignalBlocks, PinsAreNamedByCreationOrderOverInputsThenOutputs)
{
    using Names = std::vector<std::wstring>;
    // The names in "got" are collected while the table is being built, so every block is created
    // before the loop sets its first trace.
    struct Case {
        const char* what;
        Names got;
        Names expected;
    };
    // A block names its pins from a list by position, and pins past the end of that list keep the
    // descriptor's name. The CECS switch has three names for four pins, so the pin at index 3
    // stays "out 14". The counter has no names and leaves both pins alone. The position ignores
    // direction: with one input and two outputs, the summing junction calls its first output
    // "Input 2".
    const Case cases[] = {
        {"switch", BlockTestNames<CSwitch>(kItemSwitch8093, {11, 13}, {12}), {L"Input 1", L"Input 2", L"Output"}},
        // The index runs over inputs, then outputs, whatever the direction of the pin.
        {"summing junction",
         BlockTestNames<CSummingJunction>(kItemSummingJunction, {11}, {12, 14}),
         {L"Input 1", L"Input 2", L"Output"}},
        {"amplifier", BlockTestNames<CAmplifier>(kItemAmplifier, {11}, {12}), {L"Input", L"Output"}},
        {"analog multiplier",
         BlockTestNames<CAnalogMultiplier>(kItemAnalogMultiplier, {11, 13}, {12}),
         {L"Input 1", L"Input 2", L"Output"}},
        {"attenuator", BlockTestNames<CAttenuator>(kItemAttenuator, {11}, {12}), {L"Input", L"Output"}},
        {"divider", BlockTestNames<CDivider>(kItemDivider, {11}, {12}), {L"Input", L"Output"}},
        {"switch of the CECS",
         BlockTestNames<CCECSSwitch>(kItemCECSSwitch, {11, 13}, {12, 14}),
         {L"Input 1", L"Input 2", L"Output", L"out 14"}},
        {"amplifier DAC", BlockTestNames<CAmpDAC>(kItemAmpDAC, {11}, {12}), {L"DAC 1", L"out 12"}},
        {"cordic", BlockTestNames<CCordic>(kItemCordic, {}, {12}), {L"DAC 1"}},
        {"digital response", BlockTestNames<CDigitalResponse>(kItemDigitalResponse, {11}, {}), {L"DIN 1"}},
        {"counter keeps names", BlockTestNames<CCounter>(kItemCounter, {11}, {12}), {L"in 11", L"out 12"}},
        {"multiplexer", BlockTestNames<CMultiplexer>(kItemMultiplexer, {11}, {12}), {L"ADC 1", L"out 12"}},
        {"filter of the PLL", BlockTestNames<CPFilter>(kItemPFilter, {11}, {12}), {L"ADC 1", L"out 12"}},
        {"signal generator", BlockTestNames<CSignalGenerator>(kItemSignalGenerator, {}, {12}), {L"Output signal"}},
        {"PLL",
         BlockTestNames<CPLL>(kItemPLL, {11, 13}, {kPinPLLOutput48, kPinPLLOutput50, kPinPLLOutput52, kPinPLLOutput54}),
         {L"Signal", L"Drive", L"dF", L"Amplitude", L"Phase", L"out 54"}},
        {"PLL amplifier", BlockTestNames<CPllHVAmplifier>(kItemPllHVAmplifier, {11}, {12}), {L"Signal", L"Signal"}},
        {"PLL oscillator",
         BlockTestNames<CPllNCOItem>(kItemPllNCO8243, {11}, {12, 14}),
         {L"dF", L"AC Signal", L"out 14"}},
        {"NSOM head",
         BlockTestNames<CPllNSOMHead>(kItemPllNSOMHead, {11}, {12, 14, 16}),
         {L"Probe Drive", L"Optical Output", L"Normal Force", L"out 16"}},
        {"AFM head beyond its five pins",
         BlockTestNames<CPllAFMHead>(kItemPllAFMHead, {11, 13}, {12, 14, 16, 18}),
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
    // The pins are made in the order 111, 110, 112, and the expected names Z, Y, X follow that
    // order rather than the type numbers.
    auto* pStage = model.Make<CHWScanStage>(BlockTestDescriptor(kItemHWScanStage, {111}, {110, 112}));
    struct Place {
        std::wstring name;
        int32_t nX;
        int32_t nY;
    };
    // Reads the name and place from the pin's descriptor entry, not from the pin's label, because
    // that is where a block records its placement. The values are copied out, inputs first, so the
    // index matches the creation order.
    auto places = [](const CKzoItem& item) {
        std::vector<Place> out;
        for (const auto* pList : {&item.GetInputPins(), &item.GetOutputPins()})
            for (const auto& pPin : *pList)
                out.push_back({pPin->GetPinInfo()->m_strName, pPin->GetPinInfo()->m_nX, pPin->GetPinInfo()->m_nY});
        return out;
    };
    const std::vector<Place> stage = places(*pStage);
    // ASSERT rather than EXPECT, since the loop below indexes three entries.
    ASSERT_EQ(stage.size(), 3u);
    const Place expected[] = {{L"Z Scan", 110, 30}, {L"Y Scan", 83, 86}, {L"X Scan", 82, 103}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stage[i].name, expected[i].name);
        EXPECT_EQ(stage[i].nX, expected[i].nX);
        EXPECT_EQ(stage[i].nY, expected[i].nY);
    }

    // An AFM head's sixth pin (index 5) keeps its descriptor's name and place.
    auto info = BlockTestDescriptor(kItemPllAFMHead, {11, 13}, {12, 14, 16, 18});
    // Must be set before the head is made, because the head assigns its places while it is being
    // created. 7 and 9 are marks that show whether the last output was passed over.
    info->GetOutPinInfo().back()->m_nX = 7;
    info->GetOutPinInfo().back()->m_nY = 9;
    // Checked before the head exists, so that the later 1 can be put down to making the head.
    EXPECT_EQ(info->m_bCustomPinPosition, 0);
    auto* pHead = model.Make<CPllAFMHead>(info);
    const std::vector<Place> head = places(*pHead);
    ASSERT_EQ(head.size(), 6u);
    // Index 1 is the second input and carries the same name as in the label table above. The five
    // names and places cover index 0 to 4.
    EXPECT_EQ(head[1].name, L"Probe Drive");
    EXPECT_EQ(head[1].nX, 20);
    EXPECT_EQ(head[1].nY, 156);
    EXPECT_EQ(head[5].name, L"out 18");
    EXPECT_EQ(head[5].nX, 7);
    EXPECT_EQ(head[5].nY, 9);

    // The head marks its descriptor as placed by hand, which the descriptor then writes.
    EXPECT_EQ(info->m_bCustomPinPosition, 1);
    // The test still holds its own reference to the descriptor, so it writes the same object that
    // the head has changed, not a copy.
    const std::wstring xml = kzo_test::WrittenXml([&](CItemProfileFile& file) { info->Write(file); });
    EXPECT_NE(xml.find(L"Custom-Pin-Position=\"TRUE\""), std::wstring::npos) << xml;
}

TEST(SignalBlocks, CrossCouplingMirrorsEachInputOnItsOutput)
{
    CTestModel model;
    // A plain source with one output serves as the far end of the connection. The coupling gets
    // two inputs and two outputs, so a change on one channel can be checked against the other.
    auto* pSource = model.Make<CHWPrimitive>(BlockTestDescriptor(kTestKindA, {}, {kTestPinOut30}));
    auto* pCoupling = model.Make<CCrossCouplingItem>(
        BlockTestDescriptor(kItemCrossCoupling, {kPinCrossCouplingInput317, kPinCrossCouplingInput319},
                            {kPinCrossCouplingOutput268, kPinCrossCouplingOutput270}));
    CKzoPin* pSourcePin = pSource->GetOutputPins().front().get();
    CKzoPin* pIn319 = pCoupling->GetInputPinFromType(kPinCrossCouplingInput319);
    CKzoPin* pOut270 = pCoupling->GetOutputPinFromType(kPinCrossCouplingOutput270);
    CKzoPin* pOut268 = pCoupling->GetOutputPinFromType(kPinCrossCouplingOutput268);
    // The pairs are 317 with 268 and 319 with 270. Asking for the mirror of an output gives null,
    // so the lookup works from input to output and not back.
    EXPECT_EQ(pCoupling->GetMirrorOutputPin(pCoupling->GetInputPinFromType(kPinCrossCouplingInput317)), pOut268);
    EXPECT_EQ(pCoupling->GetMirrorOutputPin(pIn319), pOut270);
    EXPECT_EQ(pCoupling->GetMirrorOutputPin(pOut270), nullptr);
    // Set before connecting, so the first checks show what the connection itself copies, apart
    // from what later changes forward.
    pSourcePin->SetLabel(L"Z");
    pSourcePin->SetUnit(L"nm");

    // ConnectItem returns 0 on success. Going on after a failure would make the label checks below
    // meaningless, hence ASSERT.
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, pCoupling, pIn319), 0);
    EXPECT_EQ(pOut270->GetLabel(), L"Z");
    EXPECT_EQ(pOut270->GetUnit(), L"nm");
    // The other channel keeps its descriptor name, as nothing is connected to input 317.
    EXPECT_EQ(pOut268->GetLabel(), L"out 268");

    // The source's later changes follow.
    pSourcePin->SetGain(2.5f);
    pSourcePin->SetLabel(L"Height");
    pSourcePin->SetUnit(L"um");
    // The gain, label and unit set on the source after connecting arrive at output 270 without a
    // further call on the coupling. Output 268 stays at gain 1.0.
    EXPECT_EQ(pOut270->GetGain(), 2.5f);
    EXPECT_EQ(pOut270->GetLabel(), L"Height");
    EXPECT_EQ(pOut270->GetUnit(), L"um");
    EXPECT_EQ(pOut268->GetGain(), 1.0f);

    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourcePin, pCoupling, pIn319), 0);
    // After the connection is removed, the output returns to its own descriptor name and to V. It
    // does not keep the last values of the source, "Height" and "um".
    EXPECT_EQ(pOut270->GetLabel(), L"out 270");
    EXPECT_EQ(pOut270->GetUnit(), L"V");
}

namespace {

// Stores the sender passed with each call, so a test can check both how often it was told and by
// which excitation.
class CBlockTestListener : public IStatusChannelSignalListener {
public:
    void OnChangeStatusChannelSignal(CDigitalExcitation* pExcitation) override { m_vecCalls.push_back(pExcitation); }
    std::vector<CDigitalExcitation*> m_vecCalls;
};

} // namespace

TEST(SignalBlocks, DigitalExcitationTellsEachRegistrationOnce)
{
    CTestModel model;
    auto* pExcitation =
        model.Make<CDigitalExcitation>(BlockTestDescriptor(kItemDigitalExcitation, {}, {kPinDigitalExcitationOutput}));
    CBlockTestListener first;
    CBlockTestListener second;
    // Registering the same listener twice counts twice: one signal change calls first two times
    // and second once.
    pExcitation->RegisterForSignalChange(&first);
    pExcitation->RegisterForSignalChange(&second);
    pExcitation->RegisterForSignalChange(&first);
    pExcitation->OnChangeSignal(nullptr);
    EXPECT_EQ(first.m_vecCalls.size(), 2u);
    // The argument of OnChangeSignal is null here, yet the listener receives the excitation
    // itself.
    EXPECT_EQ(second.m_vecCalls, std::vector<CDigitalExcitation*>{pExcitation});

    // Removal reports whether a registration was found, so the second attempt for the same
    // listener returns false.
    EXPECT_TRUE(pExcitation->UnRegisterForSignalChange(&second));
    EXPECT_FALSE(pExcitation->UnRegisterForSignalChange(&second));
    pExcitation->OnChangeSignal(nullptr);
    // Two earlier calls and two new ones make 4. The removed listener stays at 1.
    EXPECT_EQ(first.m_vecCalls.size(), 4u);
    EXPECT_EQ(second.m_vecCalls.size(), 1u);

    // A copy keeps the registrations.
    CDigitalExcitation copy(*pExcitation);
    // The copy calls first for both of its registrations, 4 + 2 = 6.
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
    // 8 is binary 1000, so bit 3 is set; 7 is 0111, so it is not. INT32_MIN has its top bit alone
    // set, which makes bit 31 count like the others. With -1 all 32 bits are set, so false for
    // bits 32 and 40 comes from the range check; in C++ a shift by the full width or more is
    // undefined. The float row has a sample too and is turned down because of its type.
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
        // A new model for each row, so that no data is left on a pin from the row before.
        CTestModel model;
        auto* pExcitation = model.Make<CDigitalExcitation>(
            BlockTestDescriptor(kItemDigitalExcitation, {}, {kPinDigitalExcitationOutput}));
        if (c.bSignal) {
            // An empty row passes a null pointer with a count of zero, so the signal exists but
            // has no last sample. That differs from the "no signal" row, where the pin is given no
            // data at all.
            auto pSignal = std::make_shared<tagSSignal>(0, static_cast<uint32_t>(c.samples.size()), c.eType,
                                                        c.samples.empty() ? nullptr : c.samples.data(), 1.0f, L"",
                                                        L"");
            pExcitation->GetOutputPinFromType(kPinDigitalExcitationOutput)->SetData(pSignal);
        }
        EXPECT_EQ(pExcitation->IsBitSet(c.nBit), c.bExpected);
    }
    CTestModel model;
    // Without its output pin the block has nowhere to look, and the answer must be false rather
    // than a crash.
    auto* pWithoutPin = model.Make<CDigitalExcitation>(BlockTestDescriptor(kItemDigitalExcitation, {}, {}));
    EXPECT_FALSE(pWithoutPin->IsBitSet(0));
}

TEST(SignalBlocks, ExternalHardwareDescribesBothPinsFromItsParameters)
{
    CTestModel model;
    // The numbers 100, 101 and 102 are the ids under which the property setters below find the
    // label, the unit and the range. The block passes a new value on to its input and its output
    // pin.
    auto* pExternal = model.Make<CExternalRealHW>(DescriptorBuilder(kItemExternalRealHW)
                                                      .Param(100, L"Label", KYV_BSTR, 1, L"")
                                                      .Param(101, L"Unit", KYV_BSTR, 1, L"V")
                                                      .Param(102, L"Range", KYV_R8, 1, 10.0)
                                                      .InPin(kPinExternalRealHWInput, L"In")
                                                      .OutPin(kPinExternalRealHWOutput, L"Out")
                                                      .Build());
    CKzoPin* pIn = pExternal->GetInputPinFromType(kPinExternalRealHWInput);
    CKzoPin* pOut = pExternal->GetOutputPinFromType(kPinExternalRealHWOutput);

    // Blanks and the line break around the text are removed before it reaches the pins: " mV \n"
    // becomes "mV".
    EXPECT_TRUE(pExternal->SetTextPropertyValue(101, L" mV \n", nullptr));
    EXPECT_EQ(pIn->GetUnit(), L"mV");
    EXPECT_EQ(pOut->GetUnit(), L"mV");

    EXPECT_TRUE(pExternal->SetTextPropertyValue(100, L"Force", nullptr));
    EXPECT_TRUE(pExternal->SetTextPropertyValue(100, L"", nullptr));   // empty: labels stay
    EXPECT_EQ(pIn->GetLabel(), L"Force");
    EXPECT_EQ(pOut->GetLabel(), L"Force");

    // The range goes to both pins but the gain to the output alone: 2.5 there, while the input
    // keeps 1.0.
    EXPECT_TRUE(pExternal->SetDoublePropertyValue(102, 2.5, nullptr));
    EXPECT_EQ(pIn->GetRange(), 2.5);
    EXPECT_EQ(pOut->GetRange(), 2.5);
    EXPECT_EQ(pOut->GetGain(), 2.5f);
    EXPECT_EQ(pIn->GetGain(), 1.0f);
}

TEST(SignalBlocks, PLLStatesUnitsMonitorablePinsAndItsStatus)
{
    CTestModel model;
    auto* pPLL = model.Make<CPLL>(
        BlockTestDescriptor(kItemPLL, {11, 13}, {kPinPLLOutput48, kPinPLLOutput50, kPinPLLOutput52, kPinPLLOutput54}));
    // In the order of outputs 48, 50, 52 and 54. The descriptor names no units, so these come from
    // the block.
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
    // The pins are compared by address, so the list must hold the item's own pins. Here the
    // descriptor order and the type order agree; the model-wide test further down tells them
    // apart.
    pPLL->GetMonitorablePins(&pins);
    EXPECT_EQ(pins, expectedPins);

    auto* pDAC = model.Make<CHWPrimitive>(BlockTestDescriptor(kItemDAC2, {kPinDAC2Input}, {kPinDAC2Output}));
    // Connects output 54, which the status text reports on its phase line. Nothing is connected
    // for the amplitude, so its line shows dots in place of a DAC.
    ASSERT_EQ(CKzoItem::ConnectItem(pPLL, pPLL->GetOutputPinFromType(kPinPLLOutput54), pDAC,
                                    pDAC->GetInputPins().front().get()),
              0);
    // The adjacent literals form one string, compared exactly: the column spacing, the six
    // decimals of the setpoints, the scaling printed as a bare 1 and the closing line break all
    // count.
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
    // The item type picks the list: 9151 gives outputs 400 to 406 and 9157 gives 416 to 422, both
    // ascending in steps of two. TTLOut0 lists nothing, although the item made below has all eight
    // pins.
    const Case cases[] = {
        {kItemTTL9151, {kPinTTL9151Output400, kPinTTL9151Output402, kPinTTL9151Output404, kPinTTL9151Output406}},
        {kItemTTL9157, {kPinTTL9157Output416, kPinTTL9157Output418, kPinTTL9157Output420, kPinTTL9157Output422}},
        {kItemTTLOut0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        CTestModel model;
        // Outputs in another order than the list, and pins of the other type too.
        auto* pTTL = model.Make<CTTLItem>(BlockTestDescriptor(
            c.eType, {},
            {kPinTTL9157Output422, kPinTTL9151Output406, kPinTTL9157Output420, kPinTTL9151Output404,
             kPinTTL9157Output418, kPinTTL9151Output402, kPinTTL9157Output416, kPinTTL9151Output400}));
        std::list<CKzoPin*> pins;
        pTTL->GetMonitorablePins(&pins);
        // Types are compared instead of addresses, so a failure prints numbers that show which pin
        // is missing or out of order.
        std::vector<EKzoPinType> types;
        for (CKzoPin* pPin : pins)
            types.push_back(pPin->GetType());
        EXPECT_EQ(types, c.expected);
        // An empty parameter is enough, and both ids tried here ask for a new compilation.
        CKzoParam param;
        EXPECT_TRUE(pTTL->IsCompilingRequired(100, param, -1));
        EXPECT_TRUE(pTTL->IsCompilingRequired(103, param, -1));
    }
}

TEST(SignalBlocks, ScriptReportsOnlyCountsAboveItsLineLimit)
{
    CTestModel model;
    // Parameter 100 holds the line limit, here 100 lines.
    auto* pScript = model.Make<CScript>(DescriptorBuilder(kItemScript8681)
                                            .Param(100, L"Lines", KYV_I4, 1, int32_t{100})
                                            .Param(101, L"Text", KYV_BSTR, 1, L"")
                                            .Build());
    // Attached after the script is made, so the records hold notices from the line checks and none
    // from creation.
    ItemNotifyRecorder recorder(*pScript);
    // The limit itself is still allowed: 100 gives false and no notice, while 101 gives true and
    // one notice.
    EXPECT_FALSE(pScript->IsExceedsMaxLineCount(100));
    EXPECT_TRUE(recorder.Records().empty());
    EXPECT_TRUE(pScript->IsExceedsMaxLineCount(101));
    const auto records = recorder.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nCode, 1009);
    // The line count travels in the pointer argument itself. It is a number cast to a pointer, so
    // a receiver must cast it back and not follow it.
    EXPECT_EQ(records[0].pData, reinterpret_cast<void*>(intptr_t{101}));
    EXPECT_FALSE(records[0].sender.has_value());
    CKzoParam param;
    EXPECT_TRUE(pScript->IsCompilingRequired(1, param, -1));

    // Made from the item type without the two parameters above. Having no limit to compare with,
    // even 100000 lines do not exceed it.
    auto* pWithoutLimit = model.Make<CScript>(kItemScript8681);
    EXPECT_FALSE(pWithoutLimit->IsExceedsMaxLineCount(100000));
}

TEST(SignalBlocks, PLLModuleCopiesCarryTheirOwnValues)
{
    CTestModel model;
    auto* pShifter = model.Make<CPllPhaseShifter>(kItemPllPhaseShifter);
    // The starting values are 1, 0 and 1. The ones set below differ from these and from each
    // other, so a swapped or forgotten member in the copy constructor is noticed.
    EXPECT_EQ(pShifter->GetFactor1(), 1.0f);
    EXPECT_EQ(pShifter->GetOffset(), 0.0f);
    EXPECT_EQ(pShifter->GetFactor2(), 1.0f);
    pShifter->SetValues(2.0f, -0.5f, 3.0f);
    // Copied directly, not through the model. The item type must come along with the three values.
    CPllPhaseShifter copy(*pShifter);
    EXPECT_EQ(copy.GetFactor1(), 2.0f);
    EXPECT_EQ(copy.GetOffset(), -0.5f);
    EXPECT_EQ(copy.GetFactor2(), 3.0f);
    EXPECT_EQ(copy.GetType(), kItemPllPhaseShifter);
}

TEST(SignalBlockFactory, EachBlockTypeBuildsItsClass)
{
    // The check is a plain function pointer, which lambdas without captures convert to. Each one
    // compares typeid, so the class must match exactly; a dynamic_cast would also accept a class
    // derived from the expected one.
    struct Case {
        EKzoItemType eType;
        bool (*isClass)(CKzoItem*);
        const char* what;
    };
    // Several item types may share one class, as the switches, the oscillators and the TTL blocks
    // do. A new block type needs a row here as well as an entry in the factory.
    const Case cases[] = {
        {kItemCounter, [](CKzoItem* p) { return typeid(*p) == typeid(CCounter); }, "CCounter"},
        {kItemTimer, [](CKzoItem* p) { return typeid(*p) == typeid(CTimer); }, "CTimer"},
        {kItemSignalGenerator, [](CKzoItem* p) { return typeid(*p) == typeid(CSignalGenerator); }, "CSignalGenerator"},
        {kItemFilter, [](CKzoItem* p) { return typeid(*p) == typeid(CFilter); }, "CFilter"},
        {kItemExternalRealHW, [](CKzoItem* p) { return typeid(*p) == typeid(CExternalRealHW); }, "CExternalRealHW"},
        {kItemHWScanGenerator, [](CKzoItem* p) { return typeid(*p) == typeid(CHWScanGenerator); }, "CHWScanGenerator"},
        {kItemSwitch8093, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {kItemSwitch8293, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {kItemSwitch8297, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {kItemSwitch8311, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {kItemSwitch8317, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {kItemSwitch8329, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {kItemSwitch8353, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {kItemSwitch8363, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {kItemSwitch8677, [](CKzoItem* p) { return typeid(*p) == typeid(CSwitch); }, "CSwitch"},
        {kItemPLL, [](CKzoItem* p) { return typeid(*p) == typeid(CPLL); }, "CPLL"},
        {kItemAmplifier, [](CKzoItem* p) { return typeid(*p) == typeid(CAmplifier); }, "CAmplifier"},
        {kItemSummingJunction, [](CKzoItem* p) { return typeid(*p) == typeid(CSummingJunction); }, "CSummingJunction"},
        {kItemMultiplier, [](CKzoItem* p) { return typeid(*p) == typeid(CMultiplier); }, "CMultiplier"},
        {kItemHWScanStage, [](CKzoItem* p) { return typeid(*p) == typeid(CHWScanStage); }, "CHWScanStage"},
        {kItemDigitalExcitation, [](CKzoItem* p) { return typeid(*p) == typeid(CDigitalExcitation); },
         "CDigitalExcitation"},
        {kItemDigitalResponse, [](CKzoItem* p) { return typeid(*p) == typeid(CDigitalResponse); }, "CDigitalResponse"},
        {kItemPllNCO8243, [](CKzoItem* p) { return typeid(*p) == typeid(CPllNCOItem); }, "CPllNCOItem"},
        {kItemPllNCO8419, [](CKzoItem* p) { return typeid(*p) == typeid(CPllNCOItem); }, "CPllNCOItem"},
        {kItemPllNCO8423, [](CKzoItem* p) { return typeid(*p) == typeid(CPllNCOItem); }, "CPllNCOItem"},
        {kItemPllPhaseShifter, [](CKzoItem* p) { return typeid(*p) == typeid(CPllPhaseShifter); }, "CPllPhaseShifter"},
        {kItemPllNSOMHead, [](CKzoItem* p) { return typeid(*p) == typeid(CPllNSOMHead); }, "CPllNSOMHead"},
        {kItemPllAFMHead, [](CKzoItem* p) { return typeid(*p) == typeid(CPllAFMHead); }, "CPllAFMHead"},
        {kItemAnalogSummingJunction, [](CKzoItem* p) { return typeid(*p) == typeid(CAnalogSummingJunction); },
         "CAnalogSummingJunction"},
        {kItemReceiverPhase8431, [](CKzoItem* p) { return typeid(*p) == typeid(CReceiverPhase); }, "CReceiverPhase"},
        {kItemReceiverPhase8443, [](CKzoItem* p) { return typeid(*p) == typeid(CReceiverPhase); }, "CReceiverPhase"},
        {kItemNCO1Multiplier8467, [](CKzoItem* p) { return typeid(*p) == typeid(CNCO1Multiplier); }, "CNCO1Multiplier"},
        {kItemNCO1Multiplier8501, [](CKzoItem* p) { return typeid(*p) == typeid(CNCO1Multiplier); }, "CNCO1Multiplier"},
        {kItemPLLOscModeSwitch, [](CKzoItem* p) { return typeid(*p) == typeid(CPLLOscModeSwitch); },
         "CPLLOscModeSwitch"},
        {kItemGround, [](CKzoItem* p) { return typeid(*p) == typeid(CGround); }, "CGround"},
        {kItemAnalogMultiplier, [](CKzoItem* p) { return typeid(*p) == typeid(CAnalogMultiplier); },
         "CAnalogMultiplier"},
        {kItemAmpDAC, [](CKzoItem* p) { return typeid(*p) == typeid(CAmpDAC); }, "CAmpDAC"},
        {kItemDivider, [](CKzoItem* p) { return typeid(*p) == typeid(CDivider); }, "CDivider"},
        {kItemAttenuator, [](CKzoItem* p) { return typeid(*p) == typeid(CAttenuator); }, "CAttenuator"},
        {kItemCECSSwitch, [](CKzoItem* p) { return typeid(*p) == typeid(CCECSSwitch); }, "CCECSSwitch"},
        {kItemScript8681, [](CKzoItem* p) { return typeid(*p) == typeid(CScript); }, "CScript"},
        {kItemScript9860, [](CKzoItem* p) { return typeid(*p) == typeid(CScript); }, "CScript"},
        {kItemPFilter, [](CKzoItem* p) { return typeid(*p) == typeid(CPFilter); }, "CPFilter"},
        {kItemMultiplexer, [](CKzoItem* p) { return typeid(*p) == typeid(CMultiplexer); }, "CMultiplexer"},
        {kItemPhaseAccumulator, [](CKzoItem* p) { return typeid(*p) == typeid(CPhaseAccumulator); },
         "CPhaseAccumulator"},
        {kItemCordic, [](CKzoItem* p) { return typeid(*p) == typeid(CCordic); }, "CCordic"},
        {kItemPllLockinMode, [](CKzoItem* p) { return typeid(*p) == typeid(CPllLockinMode); }, "CPllLockinMode"},
        {kItemCrossCoupling, [](CKzoItem* p) { return typeid(*p) == typeid(CCrossCouplingItem); },
         "CCrossCouplingItem"},
        {kItemTTL9151, [](CKzoItem* p) { return typeid(*p) == typeid(CTTLItem); }, "CTTLItem"},
        {kItemTTL9157, [](CKzoItem* p) { return typeid(*p) == typeid(CTTLItem); }, "CTTLItem"},
        {kItemTTLOut0, [](CKzoItem* p) { return typeid(*p) == typeid(CTTLItem); }, "CTTLItem"},
        {kItemTTLOut2, [](CKzoItem* p) { return typeid(*p) == typeid(CTTLItem); }, "CTTLItem"},
        {kItemPllAttenuator, [](CKzoItem* p) { return typeid(*p) == typeid(CPllAttennuator); }, "CPllAttennuator"},
        {kItemPllDetector, [](CKzoItem* p) { return typeid(*p) == typeid(CPllDetector); }, "CPllDetector"},
        {kItemPllHVAmplifier, [](CKzoItem* p) { return typeid(*p) == typeid(CPllHVAmplifier); }, "CPllHVAmplifier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.eType) + " " + c.what);
        auto info = DescriptorBuilder(c.eType).GeneralProperties().Build();
        auto item = CKzoItemManager::Instance()->CreateItem(info.get());
        // The class check dereferences the pointer, so a null item must end the test here.
        ASSERT_TRUE(item);
        EXPECT_TRUE(c.isClass(item.get()));
        EXPECT_NE(dynamic_cast<CHWPrimitive*>(item.get()), nullptr);
        // Where one class serves several item types, the class check cannot tell them apart; this
        // shows that the item kept the type it was asked for.
        EXPECT_EQ(item->GetType(), c.eType);
    }
}

TEST(SignalBlocks, ModelListsTheMonitorablePinsOfItsBlocksInOrder)
{
    CTestModel model;
    // The outputs are given from 54 down to 48 while the expected list runs upwards, so the order
    // must come from the block and not from its descriptor.
    auto* pPLL = model.Make<CPLL>(
        BlockTestDescriptor(kItemPLL, {11, 13}, {kPinPLLOutput54, kPinPLLOutput52, kPinPLLOutput50, kPinPLLOutput48}));
    auto* pTTL = model.Make<CTTLItem>(BlockTestDescriptor(kItemTTL9151, {}, {400}));
    // Has the same output as the block above but an item type with no list, so it adds nothing.
    auto* pUnlisted = model.Make<CTTLItem>(BlockTestDescriptor(kItemTTLOut0, {}, {400}));
    auto* pPlain = model.Make(BlockTestDescriptor(kItemPLL, {}, {kPinPLLOutput48})); // not a block
    // The result follows this order, the pins of the PLL before those of the TTL block. The plain
    // item stands first and must be skipped without ending the walk: it has the PLL's item type
    // and an output the PLL would list, but not its class.
    const std::list<CKzoItem*> source{pPlain, pPLL, pUnlisted, pTTL};

    std::list<CKzoPin*> pins{nullptr};   // emptied first
    CConfigVector::GetMonitorablePins(&source, &pins);
    const std::list<CKzoPin*> expected{
        pPLL->GetOutputPinFromType(kPinPLLOutput48), pPLL->GetOutputPinFromType(kPinPLLOutput50),
        pPLL->GetOutputPinFromType(kPinPLLOutput52), pPLL->GetOutputPinFromType(kPinPLLOutput54),
        pTTL->GetOutputPinFromType(kPinTTL9151Output400)};
    EXPECT_EQ(pins, expected);
    // A null source still empties the list, which holds five pins at this point.
    CConfigVector::GetMonitorablePins(nullptr, &pins);
    EXPECT_TRUE(pins.empty());
}

TEST(SignalBlockFactory, DeliveredPaletteHoldsThePinsAndParametersTheBlocksUse)
{
    CItemProfile profile;
    // The palette is read from the folder of the running module, so the file must be placed there
    // for this test. The folder text is joined without a separator and therefore has to end with
    // one.
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    // LoadPalette returns 1 on success. Without a loaded palette each row below would fail, hence
    // ASSERT.
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    struct Case {
        EKzoItemType eType;
        std::vector<EKzoPinType> inputs;
        std::vector<EKzoPinType> outputs;
        std::vector<int32_t> params;
    };
    // Rows name pins and parameters that blocks look up by number, such as 100, 101 and 102 for
    // the external block's label, unit and range. A number changed in the palette but not in the
    // code would leave a lookup without a result, and the tests with descriptors built in code
    // would not notice.
    const Case cases[] = {
        {kItemCrossCoupling,
         {kPinCrossCouplingInput317, kPinCrossCouplingInput319},
         {kPinCrossCouplingOutput268, kPinCrossCouplingOutput270},
         {}},
        {kItemDigitalExcitation, {}, {kPinDigitalExcitationOutput}, {}},
        {kItemExternalRealHW, {kPinExternalRealHWInput}, {kPinExternalRealHWOutput}, {100, 101, 102}},
        {kItemPLL, {}, {kPinPLLOutput48, kPinPLLOutput50, kPinPLLOutput52, kPinPLLOutput54}, {}},
        {kItemTTL9151,
         {},
         {kPinTTL9151Output400, kPinTTL9151Output402, kPinTTL9151Output404, kPinTTL9151Output406},
         {100, 101, 102, 103}},
        {kItemTTL9157,
         {},
         {kPinTTL9157Output416, kPinTTL9157Output418, kPinTTL9157Output420, kPinTTL9157Output422},
         {100, 101, 102, 103}},
        {kItemScript8681, {}, {}, {100, 101}},
        {kItemScript9860, {}, {}, {100, 101}},
        {kItemSwitch8093, {}, {}, {}},
        {kItemPllAFMHead, {}, {}, {}},
        {kItemReceiverPhase8443, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        // The helper also returns an item for the entry, which must exist before its class is
        // checked.
        auto pItem = ExpectDeliveredEntry(profile, c.eType, c.inputs, c.outputs, c.params);
        ASSERT_TRUE(pItem);
        EXPECT_NE(dynamic_cast<CHWPrimitive*>(pItem.get()), nullptr);
    }
    // The external block takes its parameters from the delivered entry.
    auto pExternal = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(kItemExternalRealHW));
    // This works just when the delivered entry declares parameter 101. The unit then has to reach
    // the output pin, as it does with the descriptor built in code.
    ASSERT_TRUE(pExternal->SetTextPropertyValue(101, L"nA", nullptr));
    EXPECT_EQ(pExternal->GetOutputPinFromType(kPinExternalRealHWOutput)->GetUnit(), L"nA");
}
