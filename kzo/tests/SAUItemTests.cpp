/*
 * Checks how a CSAUItem unit names its signal sources and how it trades ranges with the item its
 * output drives. A shared descriptor helper builds the unit, and a motor stage or a scan window is
 * wired to its output. With a stage, the range goes back from the stage to the unit's three
 * inputs; with a window, it goes forward from the unit's first input to the window.
 */
#include <gtest/gtest.h>

#include <string>

#include "kzo/blocks/PiezoDriveItems.h"
#include "kzo/blocks/SAUItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"

namespace {

CClassRefPtr<CKzoItemInfo> SAUTestDescriptor(EKzoItemType eType = kItemSAUUnit0)
{
    DescriptorBuilder builder(eType);
    for (EKzoPinType ePin : {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637})
        builder.InPin(ePin);
    builder.OutPin(kPinSAUOutput);
    // The options make the value an index: 0 is "+", 1 is "off" and 2 is "-", so every source
    // starts as "off". Parameter 111 is there as one that lies outside the five signals 101 to
    // 105.
    for (int32_t nID : {101, 102, 103, 104, 105, 111})
        builder.Param(nID, L"Source " + std::to_wstring(nID), KYV_I4, 0, int32_t{1}).Options({L"+", L"off", L"-"});
    return builder.Build();
}

} // namespace

TEST(SAUItem, SourceWordsAreOnlyThoseOfTheUnitsFiveSignals)
{
    CTestModel model;
    auto* pUnit = model.Make<CSAUItem>(SAUTestDescriptor(kItemSAUUnit4));
    EXPECT_EQ(pUnit->GetSAUID(), 4);
    SSenderInfo user{1, -1};
    ASSERT_TRUE(pUnit->SetIntPropertyValue(111, 2, &user));
    // The preset text shows whether the call writes the source word. For 111 it stays "kept",
    // while the operation is still filled in from value 2. For 105 both strings are written, the
    // operation from the default value 1.
    std::wstring strSource = L"kept";
    std::wstring strOperation;
    pUnit->GetSAUBitpatAndOperation(111, strSource, strOperation);
    EXPECT_EQ(strSource, L"kept");
    EXPECT_EQ(strOperation, L"niiac-inv");
    pUnit->GetSAUBitpatAndOperation(105, strSource, strOperation);
    EXPECT_EQ(strSource, L"sau-lmqctl");
    EXPECT_EQ(strOperation, L"niiac-dis");

    EKzoPinType a = 0, b = 0, c = 0, out = 0;
    // A kind that is no SAU unit leaves the output pin type at 0, so callers can use 0 as the sign
    // that nothing was found.
    CSAUItem::GetInOutPins(kItemDAC1, a, b, c, out);
    EXPECT_EQ(out, 0);
    CSAUItem::GetInOutPins(kItemSAUUnit7, a, b, c, out);
    EXPECT_EQ(a, 633);
    EXPECT_EQ(c, 637);
    EXPECT_EQ(out, 464);
}

TEST(SAUItem, UnitFeedingAStageGivesItsInputsTenTimesTheStageRange)
{
    CTestModel model;
    auto* pUnit = model.Make<CSAUItem>(SAUTestDescriptor());
    auto* pStage = model.Make<CXYZPiezoMotor>(DescriptorBuilder(kItemXYZPiezoMotor)
                                                  .InPin(kPinXYZPiezoMotorInput383)
                                                  .InPin(kPinXYZPiezoMotorInput385)
                                                  .Param(100, L"X", KYV_R8, 1, 2e-6)
                                                  .Build());
    // Before any connection all three inputs stand at 10.0, the value that must come back after
    // removal.
    for (EKzoPinType ePin : {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637})
        EXPECT_DOUBLE_EQ(pUnit->GetInputPinFromType(ePin)->GetRange(), 10.0);
    CKzoPin* pOut = pUnit->GetOutputPinFromType(kPinSAUOutput);
    ASSERT_EQ(CKzoItem::ConnectItem(pUnit, pOut, pStage, pStage->GetInputPinFromType(kPinXYZPiezoMotorInput385)), 0);
    // All three inputs get ten times the stage's value, 10 * 2e-6 = 2e-5, and the output gain
    // takes the 2e-6 itself. Only parameter 100 exists on this stage, and it serves the pin
    // connected here.
    for (EKzoPinType ePin : {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637})
        EXPECT_DOUBLE_EQ(pUnit->GetInputPinFromType(ePin)->GetRange(), 2e-5) << ePin;
    EXPECT_FLOAT_EQ(pOut->GetGain(), 2e-6f);

    // The stage's later change follows, and the run time finds the same.
    SSenderInfo user{1, -1};
    ASSERT_TRUE(pStage->SetDoublePropertyValue(100, 3e-6, &user));
    EXPECT_DOUBLE_EQ(pUnit->GetInputPinFromType(kPinSAUInput637)->GetRange(), 3e-5);
    // One input is put out of step on purpose; RuntimeInit must derive 3e-5 again from the
    // connected stage.
    pUnit->GetInputPinFromType(kPinSAUInput633)->SetRange(1.0);
    pUnit->RuntimeInit();
    EXPECT_DOUBLE_EQ(pUnit->GetInputPinFromType(kPinSAUInput633)->GetRange(), 3e-5);
    pUnit->RuntimeFinalize();

    ASSERT_EQ(CKzoItem::RemoveConnection(pUnit, pOut, pStage, pStage->GetInputPinFromType(kPinXYZPiezoMotorInput385)),
              0);
    EXPECT_DOUBLE_EQ(pUnit->GetInputPinFromType(kPinSAUInput635)->GetRange(), 10.0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 1.0f);
}

TEST(SAUItem, UnitWiredToAScanWindowHandsItTheRangeOfItsFirstInput)
{
    CTestModel model;
    auto* pUnit = model.Make<CSAUItem>(SAUTestDescriptor());
    auto* pWindow = model.Make<CScanAreaWindowItem>(DescriptorBuilder(kItemScanAreaWindow)
                                                        .InPin(kPinScanAreaWindowXPositionIn)
                                                        .InPin(kPinScanAreaWindowYPositionIn)
                                                        .Param(123, L"X span", KYV_R8, 1, 0.0)
                                                        .Range(-1e9, 1e9)
                                                        .Param(124, L"Y span", KYV_R8, 1, 0.0)
                                                        .Range(-1e9, 1e9)
                                                        .Build());
    // Only the first input is changed, and before connecting, so the 4.0 found on the window's pin
    // can have come from nowhere else.
    pUnit->GetInputPinFromType(kPinSAUInput633)->SetRange(4.0);
    CKzoPin* pOut = pUnit->GetOutputPinFromType(kPinSAUOutput);
    ASSERT_EQ(CKzoItem::ConnectItem(pUnit, pOut, pWindow, pWindow->GetInputPinFromType(kPinScanAreaWindowYPositionIn)),
              0);
    EXPECT_DOUBLE_EQ(pWindow->GetInputPinFromType(kPinScanAreaWindowYPositionIn)->GetRange(), 4.0);
    // The gain is the handed-over range divided by ten: 4.0 / 10 = 0.4.
    EXPECT_FLOAT_EQ(pOut->GetGain(), 0.4f);
    CKzoParam span;
    // Parameter 124 belongs to the Y input wired above. The span covers both signs of the range,
    // from -4.0 to 4.0, which makes 8.0; the wide limits in the descriptor leave room for it.
    ASSERT_TRUE(pWindow->GetProperty(124, span, -1));
    EXPECT_DOUBLE_EQ(span.m_vtValue.GetValue<double>(), 8.0);
    // The unit's inputs keep their ranges: a display item sets none.
    EXPECT_DOUBLE_EQ(pUnit->GetInputPinFromType(kPinSAUInput635)->GetRange(), 10.0);
}
