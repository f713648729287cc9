/*
 * Checks how the fast PLL converter items exchange range, unit, label and gain with whatever they
 * are wired to. Each test builds a CTestModel, makes items from descriptors, wires pins through
 * CKzoItem::ConnectItem and reads the result back from the pins and from GetProperty. The ADC
 * takes its presentation from the source on its input, while the DAC takes its range from the
 * stage or amplifier behind its output. Displays are the exception: they take the DAC range and
 * leave the converter alone. Unwiring is checked too, since the converter must then fall back to
 * its own defaults.
 */
#include <gtest/gtest.h>

#include <string>

#include "kzo/blocks/PllHighSpeedConverters.h"
#include "kzo/blocks/PiezoDriveItems.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"

namespace {

// A display that reads what it is wired to and changes nothing on either side.
class CConverterTestDisplay : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    bool IsDisplayItem() override { return true; }
};

// The pin types are arguments so that one descriptor serves both ADC items. The output label "Fast
// ADC" is what the pin must show again once its source is unwired.
CClassRefPtr<CKzoItemInfo> HSAdcDescriptor(EKzoItemType eType, EKzoPinType eIn, EKzoPinType eOut)
{
    return DescriptorBuilder(eType)
        .InPin(eIn, L"Signal")
        .OutPin(eOut, L"Fast ADC")
        .Param(104, L"Gain", KYV_R8, 1, 1.0)
        .Range(-1000.0, 1000.0)
        .Build();
}

// Parameter 104 is a composite: the value and its rate are sub-parameters 200 and 201, so tests
// read them with 104 as the composite ID.
CClassRefPtr<CKzoItemInfo> HSDacDescriptor(EKzoItemType eType = kItemPllHSDAC1, EKzoPinType eIn = kPinPllHSDAC1Input,
                                           EKzoPinType eOut = kPinPllHSDAC1Output)
{
    auto info = DescriptorBuilder(eType)
                    .InPin(eIn, L"Value")
                    .OutPin(eOut, L"Fast DAC")
                    .Param(104, L"Output", KYV_COMPOSITE, 0)
                    .SubParam(200, L"Value", KYV_R8, 1, 0.0)
                    .SubParam(201, L"Rate", KYV_R8, 1, 1.0)
                    .Build();
    // Both sub-parameters start with limits of ±1000. No test expects that number, so limits such
    // as ±3.5 can only have been written by the converter.
    for (auto& [nSubID, pSub] : *info->GetParamInfo(104)->m_pSubParamInfos) {
        pSub->m_vtMinValue = KYVVARIANT(-1000.0);
        pSub->m_vtMaxValue = KYVVARIANT(1000.0);
    }
    return info;
}

// A source whose output pin carries what the test gives it.
CKzoItem* HSSource(CTestModel& model, const std::wstring& strLabel, const std::wstring& strUnit, float fGain)
{
    auto* pSource = model.Make(DescriptorBuilder(kTestKindG).OutPin(kTestPinOut2).Build());
    CKzoPin* pOut = pSource->GetOutputPinFromType(kTestPinOut2);
    pOut->SetLabel(strLabel);
    pOut->SetUnit(strUnit);
    pOut->SetGain(fGain);
    return pSource;
}

// An nCompositeID of -1 addresses a top-level parameter; a sub-parameter needs the ID of its
// composite. A failed read is reported but does not stop the test.
double HSParamValue(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID)) << nID;
    return param.m_vtValue.GetValue<double>();
}

// Expects limits symmetric about zero, so dLimit is the magnitude: a range of -3.5 is checked with
// 3.5. A failing ASSERT leaves only this helper, and the calling test goes on.
void HSExpectLimits(CKzoItem& item, double dLimit)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(200, param, 104));
    EXPECT_DOUBLE_EQ(param.m_vtMin.GetValue<double>(), -dLimit);
    EXPECT_DOUBLE_EQ(param.m_vtMax.GetValue<double>(), dLimit);
}

} // namespace

TEST(PllHighSpeedAdc, SourceLendsItsPresentationAndRemovalRestoresTheFloatDefaultGain)
{
    struct Case {
        EKzoItemType eType;
        EKzoPinType eIn;
        EKzoPinType eOut;
    };
    for (const Case& c : {Case{kItemPllHSADC1, kPinPllHSADC1Input, kPinPllHSADC1Output},
                          Case{kItemPllHSADC2, kPinPllHSADC2Input, kPinPllHSADC2Output}}) {
        SCOPED_TRACE(c.eType);
        CTestModel model;
        auto* pAdc = model.Make<CPllhighSpeedAdc>(HSAdcDescriptor(c.eType, c.eIn, c.eOut));
        CKzoPin* pIn = pAdc->GetInputPinFromType(c.eIn);
        CKzoPin* pOut = pAdc->GetOutputPinFromType(c.eOut);
        // The input has a range of 10 before anything is wired.
        EXPECT_DOUBLE_EQ(pIn->GetRange(), 10.0);

        CKzoItem* pSource = HSSource(model, L"Amplitude", L"nm", 2.5f);
        CKzoPin* pSourceOut = pSource->GetOutputPinFromType(kTestPinOut2);
        ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourceOut, pAdc, pIn), 0);
        EXPECT_EQ(pOut->GetLabel(), L"Amplitude");
        EXPECT_EQ(pOut->GetUnit(), L"nm");
        EXPECT_FLOAT_EQ(pOut->GetGain(), 2.5f);
        // The adopted gain must reach parameter 104 as well as the output pin. 2.5 has an exact
        // float form, so comparing it as a double loses nothing.
        EXPECT_DOUBLE_EQ(HSParamValue(*pAdc, 104), 2.5);

        // Later changes of the source follow.
        pSourceOut->SetUnit(L"pm");
        pSourceOut->SetGain(4.0f);
        EXPECT_EQ(pOut->GetUnit(), L"pm");
        EXPECT_DOUBLE_EQ(HSParamValue(*pAdc, 104), 4.0);

        ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourceOut, pAdc, pIn), 0);
        EXPECT_EQ(pOut->GetLabel(), L"Fast ADC");
        EXPECT_EQ(pOut->GetUnit(), L"V");
        // Compared exactly, because the next check depends on this being the float nearest to 0.1.
        EXPECT_EQ(pOut->GetGain(), 0.1f);
        // The gain is the float 0.1 held in a double, not the double 0.1.
        EXPECT_EQ(HSParamValue(*pAdc, 104), 0.10000000149011612);
    }
}

TEST(PllHighSpeedDac, OutputFeedingAStageTakesItsRangeAndGivesItBackWhenUnwired)
{
    CTestModel model;
    // The pins are made with the numbers 197 and 144 but looked up below as kPinPllHSDAC2Input and
    // kPinPllHSDAC2Output, so this also pins down the values of those constants.
    auto* pDac = model.Make<CPllhighSpeedDac>(HSDacDescriptor(kItemPllHSDAC2, 197, 144));
    auto* pStage = model.Make(DescriptorBuilder(kItemXYZPiezoMotor).InPin(kPinXYZPiezoMotorInput383).Build());
    CKzoPin* pStageIn = pStage->GetInputPinFromType(kPinXYZPiezoMotorInput383);
    // A negative range shows which results keep the sign: the input range and output gain become
    // -3.5, while the limits use the magnitude and become -3.5 to 3.5.
    pStageIn->SetRange(-3.5);
    pStageIn->SetUnit(L"um");
    CKzoPin* pIn = pDac->GetInputPinFromType(kPinPllHSDAC2Input);
    CKzoPin* pOut = pDac->GetOutputPinFromType(kPinPllHSDAC2Output);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 1.0);
    EXPECT_EQ(pIn->GetUnit(), L"V");

    ASSERT_EQ(CKzoItem::ConnectItem(pDac, pOut, pStage, pStageIn), 0);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), -3.5);
    EXPECT_EQ(pIn->GetUnit(), L"um");
    EXPECT_FLOAT_EQ(pOut->GetGain(), -3.5f);
    HSExpectLimits(*pDac, 3.5);
    CKzoParam value;
    ASSERT_TRUE(pDac->GetProperty(200, value, 104));
    EXPECT_EQ(value.m_strUnit, L"um");
    ASSERT_TRUE(pDac->GetProperty(201, value, 104));
    // The rate's unit is the value's unit with "/s" appended, so it has to follow when the stage
    // changes "V" to "um".
    EXPECT_EQ(value.m_strUnit, L"um/s");

    // A new range of the stage reaches the converter.
    pStageIn->SetRange(2.0);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 2.0);
    HSExpectLimits(*pDac, 2.0);

    // With the stage gone, range, gain and limits all return to 1 and the rate to "V/s"; nothing
    // of the stage's 2.0 may remain.
    ASSERT_EQ(CKzoItem::RemoveConnection(pDac, pOut, pStage, pStageIn), 0);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 1.0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 1.0f);
    HSExpectLimits(*pDac, 1.0);
    ASSERT_TRUE(pDac->GetProperty(201, value, 104));
    EXPECT_EQ(value.m_strUnit, L"V/s");
}

TEST(PllHighSpeedDac, DisplayWiringChangesNoRangesAndAnUnwiredDacKeepsItsRangeAtRunTime)
{
    CTestModel model;
    auto* pDac = model.Make<CPllhighSpeedDac>(HSDacDescriptor());
    auto* pDisplay = model.Make<CConverterTestDisplay>(DescriptorBuilder(kItemMeasureImage).InPin(kTestPinIn1).Build());
    CKzoPin* pIn = pDac->GetInputPinFromType(kPinPllHSDAC1Input);
    CKzoPin* pOut = pDac->GetOutputPinFromType(kPinPllHSDAC1Output);
    // With no wire on the output there is no range to take over, so the run time must leave the
    // default of 1.0.
    pDac->RuntimeInit();
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 1.0);
    pDac->RuntimeFinalize();

    // 5.0 differs from the default 1.0, so a reset caused by unwiring the display would be
    // noticed.
    pIn->SetRange(5.0);
    CKzoParam before;
    ASSERT_TRUE(pDac->GetProperty(200, before, 104));
    ASSERT_EQ(CKzoItem::ConnectItem(pDac, pOut, pDisplay, pDisplay->GetInputPinFromType(kTestPinIn1)), 0);
    ASSERT_EQ(CKzoItem::RemoveConnection(pDac, pOut, pDisplay, pDisplay->GetInputPinFromType(kTestPinIn1)), 0);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 5.0);
    // The gain is still 1 although the input range is 5: setting the range alone does not move it,
    // and neither does wiring a display.
    EXPECT_FLOAT_EQ(pOut->GetGain(), 1.0f);
    CKzoParam after;
    ASSERT_TRUE(pDac->GetProperty(200, after, 104));
    // Compared with the limits read before wiring, because the point is that the display leaves
    // them unchanged, whatever they were.
    EXPECT_EQ(after.m_vtMin.GetValue<double>(), before.m_vtMin.GetValue<double>());
    EXPECT_EQ(after.m_vtMax.GetValue<double>(), before.m_vtMax.GetValue<double>());
}

TEST(PllHighSpeedDac, WindowOrADCReadingTheOutputTakeTheDacRange)
{
    CTestModel model;
    auto* pDac = model.Make<CPllhighSpeedDac>(HSDacDescriptor());
    auto* pWindow = model.Make<CScanAreaWindowItem>(DescriptorBuilder(kItemScanAreaWindow)
                                                        .InPin(kPinScanAreaWindowXPositionIn)
                                                        .InPin(kPinScanAreaWindowYPositionIn)
                                                        .Param(123, L"X span", KYV_R8, 1, 0.0)
                                                        .Range(-1e9, 1e9)
                                                        .Param(124, L"Y span", KYV_R8, 1, 0.0)
                                                        .Range(-1e9, 1e9)
                                                        .Build());
    CKzoPin* pIn = pDac->GetInputPinFromType(kPinPllHSDAC1Input);
    CKzoPin* pOut = pDac->GetOutputPinFromType(kPinPllHSDAC1Output);
    // Here the range travels the other way than with a stage: the window's input receives the 3.0
    // of the DAC.
    pIn->SetRange(3.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pDac, pOut, pWindow, pWindow->GetInputPinFromType(kPinScanAreaWindowYPositionIn)),
              0);
    EXPECT_DOUBLE_EQ(pWindow->GetInputPinFromType(kPinScanAreaWindowYPositionIn)->GetRange(), 3.0);
    // Only the Y input is wired, so the X input keeps its 10.0 and the X span its 0.0.
    EXPECT_DOUBLE_EQ(pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn)->GetRange(), 10.0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 3.0f);
    // The span is the full width of a symmetric range: from -3 to 3 makes 2 * 3.0 = 6.0.
    EXPECT_DOUBLE_EQ(HSParamValue(*pWindow, 124), 6.0);
    EXPECT_DOUBLE_EQ(HSParamValue(*pWindow, 123), 0.0);
    // The window is a display: the converter's own range stays.
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 3.0);
}

TEST(PllHighSpeedDac, RunTimeTakesTheRangeOfTheAmplifierOrFirstWiredStageInput)
{
    CTestModel model;
    auto* pDac = model.Make<CPllhighSpeedDac>(HSDacDescriptor());
    // Two inputs, of which only the second gets wired, so the search at run time has to pass over
    // the unwired first one.
    auto* pStage = model.Make(DescriptorBuilder(kItemXYZPiezoMotor)
                                  .InPin(kPinXYZPiezoMotorInput383)
                                  .InPin(kPinXYZPiezoMotorInput387)
                                  .Build());
    CKzoPin* pOut = pDac->GetOutputPinFromType(kPinPllHSDAC1Output);
    CKzoPin* pIn = pDac->GetInputPinFromType(kPinPllHSDAC1Input);
    ASSERT_EQ(CKzoItem::ConnectItem(pDac, pOut, pStage, pStage->GetInputPinFromType(kPinXYZPiezoMotorInput387)), 0);
    // Only the run time looks again: set the pin behind the wiring's back.
    pStage->GetInputPinFromType(kPinXYZPiezoMotorInput387)->SetRange(7.0, false, false, nullptr);
    // Puts the converter back to 1.0, so that the 7.0 expected below can only come from
    // RuntimeInit.
    pIn->SetRange(1.0, false, false, nullptr);
    pDac->RuntimeInit();
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 7.0);
    EXPECT_FLOAT_EQ(pIn->GetGain(), 7.0f);
    pDac->RuntimeFinalize();

    // The stage stays wired with its range of 7. Expecting 12 therefore shows that the amplifier
    // wins over a stage that was connected earlier.
    auto* pAmp = model.Make(DescriptorBuilder(kItemHVAmplifier).InPin(kPinHVAmplifierInput).Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pDac, pOut, pAmp, pAmp->GetInputPinFromType(kPinHVAmplifierInput)), 0);
    pAmp->GetInputPinFromType(kPinHVAmplifierInput)->SetRange(12.0, false, false, nullptr);
    pDac->RuntimeInit();
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 12.0);
    pDac->RuntimeFinalize();
}
