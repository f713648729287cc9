/*
 * Checks instrument items built from small hand-made descriptors, and then the entries of the
 * delivered palette. Most tests change a parameter as a user would and read the effect from the
 * item's pins: labels, units and ranges. Where items are wired together, the tests also follow a
 * range from the driven input back to the item that drives it. The last test loads the palette
 * file, compares each listed entry with the expected pins, parameters and class, and then selects
 * a calibration set on a piezo tube.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/blocks/DACHVAmpItem.h"
#include "kzo/blocks/ExternalHWItems.h"
#include "kzo/blocks/MicroscopeItem.h"
#include "kzo/blocks/PiezoCalibrationItems.h"
#include "kzo/blocks/PiezoDriveItems.h"
#include "kzo/blocks/PreAmplifierItems.h"
#include "kzo/blocks/SAUItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/DeliveredEntryChecks.h"

namespace {

// Records the pin property reports that reach it.
class CInstrumentReportRecorder : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // Placed at the driving end of a connection, this sees what the driven pin reports back. The
    // name is stored before the call is passed to the base class, so the normal handling still
    // takes place.
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override
    {
        m_vecNames.push_back(strName);
        CKzoItem::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
    }
    // Names are kept in order of arrival and repeats are not merged, so a test can check how often
    // a report came. Tests clear it before the step they measure.
    std::vector<std::wstring> m_vecNames;
};

// Callers keep the result in a local variable because the property setters take a pointer to it.
SSenderInfo InstrumentUser()
{
    return SSenderInfo{1, -1};
}

// Sensitivities start at 0.0, so a range that a test expects has to come from the value it sets.
// Parameter 104 is included as one that must not affect a range.
CClassRefPtr<CKzoItemInfo> PiezoTubeDescriptor()
{
    DescriptorBuilder builder(kItemPiezoTube);
    for (EKzoPinType ePin : {kPinPiezoTubeInput427, kPinPiezoTubeInput429, kPinPiezoTubeInput431, kPinPiezoTubeInput433,
                             kPinPiezoTubeInput435, kPinPiezoTubeInput777})
        builder.InPin(ePin);
    for (int32_t nID : {100, 101, 102, 103, 104})
        builder.Param(nID, L"Sensitivity " + std::to_wstring(nID), KYV_R8, 1, 0.0);
    return builder.Build();
}

// Five inputs share three sensitivities: two inputs for each of the first two parameters and one
// for the third.
CClassRefPtr<CKzoItemInfo> PiezoStageDescriptor()
{
    DescriptorBuilder builder(kItemXYZPiezoMotor);
    for (EKzoPinType ePin : {kPinXYZPiezoMotorInput383, kPinXYZPiezoMotorInput385, kPinXYZPiezoMotorInput387,
                             kPinXYZPiezoMotorInput389, kPinXYZPiezoMotorInput391})
        builder.InPin(ePin);
    for (int32_t nID : {100, 101, 102})
        builder.Param(nID, L"Sensitivity " + std::to_wstring(nID), KYV_R8, 1, 0.0);
    return builder.Build();
}

// Both pins are needed: the output meets the driven item, and the input receives the range worked
// out from it. The factor starts at 1.0, so until it is changed a range passes through unscaled.
CClassRefPtr<CKzoItemInfo> HVAmplifierDescriptor()
{
    return DescriptorBuilder(kItemHVAmplifier)
        .InPin(kPinHVAmplifierInput)
        .OutPin(kPinHVAmplifierOutput)
        .Param(100, L"Factor", KYV_R8, 1, 1.0)
        .Build();
}

} // namespace

TEST(InstrumentItems, ControllerInputShowsItsLabelParameterAfterEachChangeOfIt)
{
    CTestModel model;
    auto* pInput = model.Make<CLmqInput>(DescriptorBuilder(kItemLmqInput)
                                             .InPin(kPinLmqInputInput, L"pin")
                                             .Param(100, L"Label", KYV_BSTR, 0, std::wstring(L"ADC A"))
                                             .Param(101, L"Other", KYV_BSTR, 0, std::wstring(L"x"))
                                             .Build());
    CKzoPin* pPin = pInput->GetInputPinFromType(kPinLmqInputInput);
    ASSERT_NE(pPin, nullptr);
    // The descriptor named the pin "pin"; the value of parameter 100 has already replaced that
    // once the item is made, before any property change.
    EXPECT_EQ(pPin->GetLabel(), L"ADC A");
    EXPECT_EQ(pPin->GetUnit(), L"V");
    EXPECT_DOUBLE_EQ(pPin->GetRange(), 1.0);

    SSenderInfo user = InstrumentUser();
    ASSERT_TRUE(pInput->SetTextPropertyValue(100, L"Deflection", &user));
    EXPECT_EQ(pPin->GetLabel(), L"Deflection");
    // A label set directly acts as a marker. If a change of parameter 101 also refreshed the
    // label, "by hand" would be lost and the next check would fail.
    pPin->SetLabel(L"by hand");
    ASSERT_TRUE(pInput->SetTextPropertyValue(101, L"y", &user));
    EXPECT_EQ(pPin->GetLabel(), L"by hand");
    // The marker is not permanent: the next change of parameter 100 writes the label again.
    ASSERT_TRUE(pInput->SetTextPropertyValue(100, L"Friction", &user));
    EXPECT_EQ(pPin->GetLabel(), L"Friction");
}

TEST(InstrumentItems, ControllerOutputLabelsItsOutputAndPassesItsInputUnscaled)
{
    CTestModel model;
    // Without an input pin it initialises and its output keeps the unit of its descriptor.
    auto* pBare = model.Make<CLmqOutput>(DescriptorBuilder(kItemLmqOutput)
                                             .OutPin(kPinLmqOutputOutput)
                                             .Param(100, L"Label", KYV_BSTR, 0, std::wstring(L"DAC 1"))
                                             .Build());
    CKzoPin* pBareOut = pBare->GetOutputPinFromType(kPinLmqOutputOutput);
    ASSERT_NE(pBareOut, nullptr);
    // The unit is remembered instead of being compared with a fixed text, because the point is
    // that neither creating the item nor changing its label alters it.
    const std::wstring strUnit = pBareOut->GetUnit();
    EXPECT_EQ(pBareOut->GetLabel(), L"DAC 1");
    SSenderInfo user = InstrumentUser();
    ASSERT_TRUE(pBare->SetTextPropertyValue(100, L"Bias", &user));
    EXPECT_EQ(pBareOut->GetLabel(), L"Bias");
    EXPECT_EQ(pBareOut->GetUnit(), strUnit);

    // The same class with both pins: now the input is set up as well, with gain 1, while the label
    // still goes to the output alone.
    auto* pFull = model.Make<CLmqOutput>(DescriptorBuilder(kItemLmqOutput)
                                             .InPin(kPinLmqOutputInput)
                                             .OutPin(kPinLmqOutputOutput)
                                             .Param(100, L"Label", KYV_BSTR, 0, std::wstring(L"DAC 2"))
                                             .Build());
    CKzoPin* pIn = pFull->GetInputPinFromType(kPinLmqOutputInput);
    ASSERT_NE(pIn, nullptr);
    EXPECT_EQ(pIn->GetUnit(), L"");
    EXPECT_FLOAT_EQ(pIn->GetGain(), 1.0f);
    EXPECT_EQ(pFull->GetOutputPinFromType(kPinLmqOutputOutput)->GetLabel(), L"DAC 2");
    // Guards against the label being written to both pins.
    EXPECT_NE(pIn->GetLabel(), L"DAC 2");
}

TEST(InstrumentItems, OnlyTheMicroscopeItemsSayTheyAreMicroscopeItems)
{
    CTestModel model;
    struct Case {
        const char* what;
        CKzoItem* pItem;
        bool bMicroscope;
    };
    // The items are made from their kind alone, with no pins or parameters described, so these
    // classes must also cope with being created bare.
    const Case cases[] = {
        {"controller input", model.Make<CLmqInput>(kItemLmqInput), true},
        {"controller output", model.Make<CLmqOutput>(kItemLmqOutput), true},
        {"piezo tube", model.Make<CPiezoTubeItem>(kItemPiezoTube), false},
        {"stage", model.Make<CXYZPiezoMotor>(kItemXYZPiezoMotor), false},
        {"amplifier", model.Make<CHVAmplifier>(kItemHVAmplifier), false},
        {"STM head", model.Make<CSTMHead>(kItemSTMHead), false},
        {"laser diode", model.Make<CLaserDiode>(kItemLaserDiode), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pItem->IsMicroscopeItem(), c.bMicroscope);
        // The two properties exclude each other for the controller items. For the other rows this
        // holds whatever IsRealHWItem returns, so it says nothing about them.
        EXPECT_FALSE(c.pItem->IsRealHWItem() && c.bMicroscope);
    }
}

TEST(PiezoDriveItems, TubeSensitivitiesSetElectrodeRangesWithTheirSigns)
{
    CTestModel model;
    auto* pTube = model.Make<CPiezoTubeItem>(PiezoTubeDescriptor());
    // Every input is a displacement in metres, whichever electrode it belongs to.
    for (const auto& pPin : pTube->GetInputPins())
        EXPECT_EQ(pPin->GetUnit(), L"m");
    SSenderInfo user = InstrumentUser();
    // One row is one parameter, the value to set, and each pin whose range must follow, with its
    // sign.
    struct Case {
        int32_t nParam;
        double dValue;
        std::vector<std::pair<EKzoPinType, double>> ranges;
    };
    // Parameters 100 and 101 each drive a pair of opposite electrodes: 2.5e-6 gives +2.5e-6 on
    // input 427 and -2.5e-6 on input 429. Parameters 102 and 103 each drive one input with a
    // positive sign. The values differ from row to row, so a range taken from the wrong parameter
    // shows up.
    const Case cases[] = {
        {100, 2.5e-6, {{kPinPiezoTubeInput427, 2.5e-6}, {kPinPiezoTubeInput429, -2.5e-6}}},
        {101, 3e-6, {{kPinPiezoTubeInput431, 3e-6}, {kPinPiezoTubeInput433, -3e-6}}},
        {102, 1e-6, {{kPinPiezoTubeInput435, 1e-6}}},
        {103, 4e-7, {{kPinPiezoTubeInput777, 4e-7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nParam);
        ASSERT_TRUE(pTube->SetDoublePropertyValue(c.nParam, c.dValue, &user));
        for (const auto& [ePin, dRange] : c.ranges)
            EXPECT_DOUBLE_EQ(pTube->GetInputPinFromType(ePin)->GetRange(), dRange) << ePin;
    }

    // Another parameter changes no range.
    std::vector<double> before;
    // Both snapshots walk the same pin list in the same order, so comparing the vectors compares
    // pin by pin. The ranges are non-zero by now, which means a reset to 0 would be noticed too.
    for (const auto& pPin : pTube->GetInputPins())
        before.push_back(pPin->GetRange());
    ASSERT_TRUE(pTube->SetDoublePropertyValue(104, 9.0, &user));
    std::vector<double> after;
    for (const auto& pPin : pTube->GetInputPins())
        after.push_back(pPin->GetRange());
    EXPECT_EQ(after, before);
}

TEST(PiezoDriveItems, TubeZSensitivityMakesTheYMinusElectrodeReportItsRangeAgain)
{
    CTestModel model;
    auto* pTube = model.Make<CPiezoTubeItem>(PiezoTubeDescriptor());
    auto* pDriver = model.Make<CInstrumentReportRecorder>(DescriptorBuilder(kTestKindA).OutPin(kTestPinOut30).Build());
    // The recorder drives input 433, so changes reported by that pin travel back to it. Input 433
    // takes its range from parameter 101, not from the parameters changed below.
    ASSERT_EQ(CKzoItem::ConnectItem(pDriver, pDriver->GetOutputPinFromType(kTestPinOut30), pTube,
                                    pTube->GetInputPinFromType(kPinPiezoTubeInput433)),
              0);
    SSenderInfo user = InstrumentUser();
    // Making the connection may itself cause reports; clearing here leaves just those of the next
    // change.
    pDriver->m_vecNames.clear();
    // Parameter 102 sets the range of input 435, yet input 433 reports too. The vector must hold
    // exactly one "Range", so a missing report and a doubled one both fail.
    ASSERT_TRUE(pTube->SetDoublePropertyValue(102, 2e-6, &user));
    EXPECT_EQ(pDriver->m_vecNames, std::vector<std::wstring>{L"Range"});
    pDriver->m_vecNames.clear();
    // The contrast case: parameter 103 belongs to input 777 and must leave input 433 silent.
    ASSERT_TRUE(pTube->SetDoublePropertyValue(103, 2e-6, &user));
    EXPECT_TRUE(pDriver->m_vecNames.empty());
}

TEST(PiezoDriveItems, StageGivesBothInputsOfAnAxisTheSameSign)
{
    CTestModel model;
    auto* pStage = model.Make<CXYZPiezoMotor>(PiezoStageDescriptor());
    SSenderInfo user = InstrumentUser();
    // Three different values, so that an axis wired to the wrong parameter cannot pass by chance.
    ASSERT_TRUE(pStage->SetDoublePropertyValue(100, 2e-5, &user));
    ASSERT_TRUE(pStage->SetDoublePropertyValue(101, 3e-5, &user));
    ASSERT_TRUE(pStage->SetDoublePropertyValue(102, 4e-6, &user));
    // Unlike the tube, where the second electrode of a pair gets the negated value, both inputs of
    // a stage axis get the same positive range.
    const std::pair<EKzoPinType, double> expected[] = {{kPinXYZPiezoMotorInput383, 2e-5},
                                                       {kPinXYZPiezoMotorInput385, 2e-5},
                                                       {kPinXYZPiezoMotorInput387, 3e-5},
                                                       {kPinXYZPiezoMotorInput389, 3e-5},
                                                       {kPinXYZPiezoMotorInput391, 4e-6}};
    for (const auto& [ePin, dRange] : expected)
        EXPECT_DOUBLE_EQ(pStage->GetInputPinFromType(ePin)->GetRange(), dRange) << ePin;
    for (const auto& pPin : pStage->GetInputPins())
        EXPECT_EQ(pPin->GetUnit(), L"m");
}

TEST(PiezoDriveItems, AmplifierInputRangeFollowsTheStageItDrivesTimesItsFactor)
{
    CTestModel model;
    auto* pStage = model.Make<CXYZPiezoMotor>(PiezoStageDescriptor());
    auto* pAmp = model.Make<CHVAmplifier>(HVAmplifierDescriptor());
    SSenderInfo user = InstrumentUser();
    // Range and factor are both set before the items are wired, so the connection itself has to
    // bring the values together; no later change triggers it.
    ASSERT_TRUE(pStage->SetDoublePropertyValue(100, 1e-5, &user));
    ASSERT_TRUE(pAmp->SetDoublePropertyValue(100, 15.0, &user));
    CKzoPin* pIn = pAmp->GetInputPinFromType(kPinHVAmplifierInput);
    CKzoPin* pOut = pAmp->GetOutputPinFromType(kPinHVAmplifierOutput);

    ASSERT_EQ(CKzoItem::ConnectItem(pAmp, pOut, pStage, pStage->GetInputPinFromType(kPinXYZPiezoMotorInput383)), 0);
    // The output takes over the stage's 1e-5 and the input shows it times the factor: 1e-5 * 15 =
    // 1.5e-4.
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 1.5e-4);
    EXPECT_DOUBLE_EQ(pOut->GetRange(), 1e-5);

    // The stage's later change follows, and so does the factor.
    ASSERT_TRUE(pStage->SetDoublePropertyValue(100, 2e-5, &user));
    // The stage's new range is multiplied by the unchanged factor: 2e-5 * 15 = 3e-4. With the
    // factor lowered to 10 below, it becomes 2e-4.
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 3e-4);
    ASSERT_TRUE(pAmp->SetDoublePropertyValue(100, 10.0, &user));
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 2e-4);
    // Starting a run must give the same result again. Applying the factor to the range already on
    // the input would turn 2e-4 into 2e-3.
    pAmp->RuntimeInit();
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 2e-4);

    ASSERT_EQ(CKzoItem::RemoveConnection(pAmp, pOut, pStage, pStage->GetInputPinFromType(kPinXYZPiezoMotorInput383)),
              0);
    // With nothing left to follow, the input falls back to 1.0, not to the last computed range and
    // not to the factor of 10.
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 1.0);
}

TEST(PiezoDriveItems, UnwiredAmplifierKeepsItsInputRangeThroughRuntimeInit)
{
    CTestModel model;
    auto* pAmp = model.Make<CHVAmplifier>(HVAmplifierDescriptor());
    CKzoPin* pIn = pAmp->GetInputPinFromType(kPinHVAmplifierInput);
    // An arbitrary value that neither a default of 1.0 nor the factor could produce, so finding it
    // again proves that RuntimeInit left the range of an unwired amplifier alone.
    pIn->SetRange(7.5);
    pAmp->RuntimeInit();
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 7.5);
    pAmp->RuntimeFinalize();
}

TEST(PiezoDriveItems, HeadsGiveTheirPinsUnits)
{
    CTestModel model;
    // The descriptor uses another kind than kItemSTMHead with the same class and the same pin
    // types, so the units must come from the class and its pins, not from that one kind.
    auto* pSTM = model.Make<CSTMHead>(
        DescriptorBuilder(kItemUXALMQHead).InPin(kPinSTMHeadInput).OutPin(kPinSTMHeadOutput).Build());
    auto* pNSOM = model.Make<CNSOMHead>(
        DescriptorBuilder(kItemNSOMHead).OutPin(kPinNSOMHeadOutput320).OutPin(kPinNSOMHeadOutput316).Build());
    auto* pLaser = model.Make<CLaserDiode>(DescriptorBuilder(kItemLaserDiode).OutPin(kPinLaserDiodeOutput).Build());
    EXPECT_EQ(pSTM->GetOutputPinFromType(kPinSTMHeadOutput)->GetUnit(), L"A");
    EXPECT_EQ(pSTM->GetInputPinFromType(kPinSTMHeadInput)->GetUnit(), L"V");
    EXPECT_DOUBLE_EQ(pSTM->GetInputPinFromType(kPinSTMHeadInput)->GetRange(), 1.0);
    EXPECT_EQ(pNSOM->GetOutputPinFromType(kPinNSOMHeadOutput320)->GetUnit(), L"A");
    EXPECT_EQ(pNSOM->GetOutputPinFromType(kPinNSOMHeadOutput316)->GetUnit(), L"A");
    EXPECT_EQ(pLaser->GetOutputPinFromType(kPinLaserDiodeOutput)->GetUnit(), L"A");
}

TEST(InstrumentItemFactory, DeliveredPaletteEntriesBuildTheirClasses)
{
    CItemProfile profile;
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    // The palette is read from the folder of the running module, so the file has to be there.
    // Without it the test stops here, as no later check could mean anything.
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    using Check = std::function<bool(CKzoItem*)>;
    // Makes a check for the exact class: typeid of the object gives its dynamic type, so an
    // instance of a derived class fails. Capturing the type by reference is sound because
    // type_info objects live until the program ends.
    auto is = [](const std::type_info& type) -> Check { return [&type](CKzoItem* p) { return typeid(*p) == type; }; };
    struct Case {
        EKzoItemType eType;
        std::vector<EKzoPinType> inputs;
        std::vector<EKzoPinType> outputs;
        std::vector<int32_t> params;
        Check check;
    };
    // Several kinds share one class: eight SAU units, eight DACHVAmp kinds, three KyvUXA kinds and
    // four STM head kinds. Each kind still has its own row, because the palette holds an entry for
    // each and one could be wrong alone. A new palette entry is covered only once it has a row
    // here.
    const Case cases[] = {
        {kItemLmqPiezoTube,
         {kPinLmqPiezoTubeInput785, kPinLmqPiezoTubeInput787, kPinLmqPiezoTubeInput789, kPinLmqPiezoTubeInput791,
          kPinLmqPiezoTubeInput793, kPinLmqPiezoTubeInput1435, kPinLmqPiezoTubeInput795, kPinLmqPiezoTubeInput797},
         {},
         {100, 101, 102, 103, 104},
         is(typeid(CLmqPiezoTube))},
        {kItemLmqPiezoScanner,
         {kPinLmqPiezoScannerInput799, kPinLmqPiezoScannerInput801, kPinLmqPiezoScannerInput803,
          kPinLmqPiezoScannerInput805},
         {},
         {100, 101, 102, 103, 104},
         is(typeid(CLmqPiezoScanner))},
        {kItemLmqPiezoActuator,
         {kPinLmqPiezoActuatorInput807, kPinLmqPiezoActuatorInput809},
         {},
         {100, 101, 102, 103, 104},
         is(typeid(CLmqPiezoActuator))},
        {kItemLmqPiezoSenSelector,
         {},
         {kPinLmqPiezoSenSelectorOutput},
         {100, 101, 102, 103, 104},
         is(typeid(CLmqPiezoSenSelector))},
        {kItemExternalHWOut, {kPinExternalHWOutInput}, {}, {101, 102}, is(typeid(CExternalHWOut))},
        {kItemExternalHWIn, {}, {kPinExternalHWInOutput}, {101, 102}, is(typeid(CExternalHWIn))},
        {kItemExternalHWInOut,
         {kPinExternalHWInOutInput},
         {kPinExternalHWInOutOutput},
         {101, 102},
         is(typeid(CExternalHWInOut))},
        {kItemCantileverDetector,
         {},
         {kPinCantileverDetectorOutput},
         {100, 101, 102},
         is(typeid(CCantileverDetectorItem))},
        {kItemKyvUXA9059, {kPinKyvUXA9059Input}, {kPinKyvUXA9059Output}, {100}, is(typeid(CKyvUXAItem))},
        {kItemKyvUXA9067, {kPinKyvUXA9067Input}, {kPinKyvUXA9067Output}, {100}, is(typeid(CKyvUXAItem))},
        {kItemKyvUXA9091, {kPinKyvUXA9091Input}, {kPinKyvUXA9091Output}, {100}, is(typeid(CKyvUXAItem))},
        {kItemUXAPGA, {}, {}, {}, is(typeid(CUXAPGAItem))},
        {kItemSAUUnit0,
         {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637},
         {kPinSAUOutput},
         {101, 102, 103, 104, 105},
         is(typeid(CSAUItem))},
        {kItemSAUUnit1,
         {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637},
         {kPinSAUOutput},
         {101, 102, 103, 104, 105},
         is(typeid(CSAUItem))},
        {kItemSAUUnit2,
         {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637},
         {kPinSAUOutput},
         {101, 102, 103, 104, 105},
         is(typeid(CSAUItem))},
        {kItemSAUUnit3,
         {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637},
         {kPinSAUOutput},
         {101, 102, 103, 104, 105},
         is(typeid(CSAUItem))},
        {kItemSAUUnit4,
         {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637},
         {kPinSAUOutput},
         {101, 102, 103, 104, 105},
         is(typeid(CSAUItem))},
        {kItemSAUUnit5,
         {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637},
         {kPinSAUOutput},
         {101, 102, 103, 104, 105},
         is(typeid(CSAUItem))},
        {kItemSAUUnit6,
         {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637},
         {kPinSAUOutput},
         {101, 102, 103, 104, 105},
         is(typeid(CSAUItem))},
        {kItemSAUUnit7,
         {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637},
         {kPinSAUOutput},
         {101, 102, 103, 104, 105},
         is(typeid(CSAUItem))},
        {kItemDACHVAmp1,
         {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
         {kPinDACHVAmpHVOutput},
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
         is(typeid(CDACHVAmpItem))},
        {kItemDACHVAmp2,
         {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
         {kPinDACHVAmpHVOutput},
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
         is(typeid(CDACHVAmpItem))},
        {kItemDACHVAmp3,
         {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
         {kPinDACHVAmpHVOutput},
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
         is(typeid(CDACHVAmpItem))},
        {kItemDACHVAmp4,
         {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
         {kPinDACHVAmpHVOutput},
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
         is(typeid(CDACHVAmpItem))},
        {kItemDACHVAmp5,
         {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
         {kPinDACHVAmpHVOutput},
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
         is(typeid(CDACHVAmpItem))},
        {kItemDACHVAmp6,
         {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
         {kPinDACHVAmpHVOutput},
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
         is(typeid(CDACHVAmpItem))},
        {kItemDACHVAmp7,
         {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
         {kPinDACHVAmpHVOutput},
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
         is(typeid(CDACHVAmpItem))},
        {kItemDACHVAmp8,
         {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
         {kPinDACHVAmpHVOutput},
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
         is(typeid(CDACHVAmpItem))},
        {kItemFemtoPreAmp,
         {kPinFemtoPreAmpCurrentIn},
         {kPinFemtoPreAmpOutput},
         {100, 101, 102, 103},
         is(typeid(CFemtoPreAmpItem))},
        {kItemLmqInput, {kPinLmqInputInput}, {}, {100}, is(typeid(CLmqInput))},
        {kItemLmqOutput, {kPinLmqOutputInput}, {kPinLmqOutputOutput}, {100}, is(typeid(CLmqOutput))},
        {kItemLinearPiezo, {}, {}, {}, is(typeid(CLinearPiezoItem))},
        {kItemXYZPiezoMotor,
         {kPinXYZPiezoMotorInput383, kPinXYZPiezoMotorInput385, kPinXYZPiezoMotorInput387, kPinXYZPiezoMotorInput389,
          kPinXYZPiezoMotorInput391},
         {},
         {100, 101, 102},
         is(typeid(CXYZPiezoMotor))},
        {kItemLaserDiode, {}, {kPinLaserDiodeOutput}, {}, is(typeid(CLaserDiode))},
        {kItemNSOMHead, {}, {kPinNSOMHeadOutput320, kPinNSOMHeadOutput316}, {}, is(typeid(CNSOMHead))},
        {kItemSTMHead, {kPinSTMHeadInput}, {kPinSTMHeadOutput}, {}, is(typeid(CSTMHead))},
        {kItemUXALMQHead, {kPinSTMHeadInput}, {kPinSTMHeadOutput}, {}, is(typeid(CSTMHead))},
        {kItemSTMHead9533, {kPinSTMHeadInput}, {kPinSTMHeadOutput}, {}, is(typeid(CSTMHead))},
        {kItemSTMHead9539, {kPinSTMHeadInput}, {kPinSTMHeadOutput}, {}, is(typeid(CSTMHead))},
        {kItemHVAmplifier, {kPinHVAmplifierInput}, {kPinHVAmplifierOutput}, {100}, is(typeid(CHVAmplifier))},
        {kItemPiezoTube,
         {kPinPiezoTubeInput427, kPinPiezoTubeInput429, kPinPiezoTubeInput431, kPinPiezoTubeInput433,
          kPinPiezoTubeInput435, kPinPiezoTubeInput777},
         {},
         {100, 101, 102, 103},
         is(typeid(CPiezoTubeItem))},
        {kItemExtAppReceiver, {}, {}, {}, is(typeid(CExtAppReceiverItem))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        // Compares the entry's pins and parameters and hands back the item. The ASSERT after it is
        // needed because the class check dereferences the pointer.
        auto pItem = ExpectDeliveredEntry(profile, c.eType, c.inputs, c.outputs, c.params);
        ASSERT_TRUE(pItem);
        EXPECT_TRUE(c.check(pItem.get()));
    }

    // The delivered calibration sets hold their sensitivities, and selecting one sets the pins.
    auto pTube = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(kItemLmqPiezoTube));
    ASSERT_TRUE(pTube);
    SSenderInfo user = InstrumentUser();
    // Changes sensitivity 303 within the set stored under parameter 103 before that set is
    // selected, so the new value has to be kept there and used on selection.
    ASSERT_TRUE(pTube->SetDoublePropertyValue(303, 4e-6, &user, false, 103));
    // The selection counts from zero: value 2 picks the set named "Calibration 3".
    ASSERT_TRUE(pTube->SetIntPropertyValue(100, 2, &user));
    EXPECT_DOUBLE_EQ(pTube->GetInputPinFromType(kPinLmqPiezoTubeInput795)->GetRange(), 4e-6);
    // This value was not touched above, so it comes from the delivered set. It is negative because
    // the input is the opposite electrode of a pair.
    EXPECT_DOUBLE_EQ(pTube->GetInputPinFromType(kPinLmqPiezoTubeInput787)->GetRange(), -1e-6);
    // The cast relies on the palette entry building a CLmqPiezoTube, which the table above checks
    // for this kind.
    EXPECT_EQ(static_cast<CLmqPiezoTube*>(pTube.get())->GetSelCalibrationName(), L"Calibration 3");
}
