/*
 * Checks how external hardware items turn their factor (100), scale (101) and label (102)
 * parameters into the gain, unit, label and range of their pins. The tests build items in a
 * CTestModel from one shared descriptor, set parameters with a sender, and read the pins back.
 * Where a wire matters, it is connected after the parameters are set, because connecting passes
 * gain, unit or label between the two pins and can lock the label parameter. Later changes and
 * removal of the wire are then checked against that connected state.
 */
#include <gtest/gtest.h>

#include <string>

#include "kzo/blocks/ExternalHWItems.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"

namespace {

// Serves every hardware item kind used here. A pin type of 0 means no pin on that side, so a
// source passes 0 for eIn and a driven device 0 for eOut. strUnit goes to Scale only; Factor A
// stays at nm/V, which the detector test relies on when the two units are multiplied.
CClassRefPtr<CKzoItemInfo> ExtHWDescriptor(EKzoItemType eType, EKzoPinType eIn, EKzoPinType eOut,
                                           const std::wstring& strUnit)
{
    DescriptorBuilder builder(eType);
    if (eIn != 0)
        builder.InPin(eIn, L"descriptor in");
    if (eOut != 0)
        builder.OutPin(eOut, L"descriptor out");
    builder.Param(100, L"Factor A", KYV_R8, 1, 1.0).Unit(L"nm/V");
    builder.Param(101, L"Scale", KYV_R8, 1, 1.0).Unit(strUnit);
    builder.Param(102, L"Label", KYV_BSTR, 3, std::wstring());
    return builder.Build();
}

// Reads the parameter afresh on each call, so the flag reflects the wires as they are now. A
// failed read marks the test as failed, but the helper still goes on and returns a value.
bool ExtHWDisabled(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, -1));
    return (param.m_dwControlState & KZO_PARAM_DISABLED) != 0;
}

} // namespace

TEST(ExternalHW, UnitIsCutToItsNumeratorOnlyTowardsConverters)
{
    struct Case {
        const char* what;
        std::wstring strUnit;
        EKzoItemType eFar;
        std::wstring strExpected;
    };
    // The whole part before the slash survives, so nm*A/V becomes nm*A and not just nm. The last
    // row is the counter-case: a far item that is no converter leaves nm/V as it is.
    const Case cases[] = {
        {"DAC high-voltage channel", L"nm/V", kItemDACHVAmp1, L"nm"},
        {"DAC", L"nm*A/V", kItemDAC1, L"nm*A"},
        {"channel input", L"nm/V", kItemCHInput1, L"nm"},
        {"display item", L"nm/V", kTestKindA, L"nm/V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTestModel model;
        auto* pSource = model.Make<CExternalHWIn>(ExtHWDescriptor(kItemExternalHWIn, 0, 562, c.strUnit));
        auto* pFar = model.Make<CKzoItem>(DescriptorBuilder(c.eFar).InPin(kTestPinIn30).Build());
        SSenderInfo user{1, -1};
        ASSERT_TRUE(pSource->SetDoublePropertyValue(101, 2.0, &user));
        CKzoPin* pOut = pSource->GetOutputPinFromType(kPinExternalHWInOutput);
        // With no wire yet, the full unit is expected in every row; the cut depends on the kind of
        // item at the far end.
        EXPECT_EQ(pOut->GetUnit(), c.strUnit);
        EXPECT_FLOAT_EQ(pOut->GetGain(), 2.0f);
        ASSERT_EQ(CKzoItem::ConnectItem(pSource, pOut, pFar, pFar->GetInputPinFromType(kTestPinIn30)), 0);
        EXPECT_EQ(pOut->GetUnit(), c.strExpected);
        // The far pin was given no gain by the test, so 2.0 can only have come from the source's
        // scale through the connection.
        EXPECT_FLOAT_EQ(pFar->GetInputPinFromType(kTestPinIn30)->GetGain(), 2.0f);
        // A later change of the scale is cut the same way.
        ASSERT_TRUE(pSource->SetDoublePropertyValue(101, 3.0, &user));
        EXPECT_EQ(pOut->GetUnit(), c.strExpected);
    }
}

TEST(ExternalHW, EmptyLabelLeavesThePinLabel)
{
    CTestModel model;
    struct Case {
        const char* what;
        CKzoItem* pItem;
        CKzoPin* pPin;
    };
    auto* pIn = model.Make<CExternalHWIn>(ExtHWDescriptor(kItemExternalHWIn, 0, 562, L"V"));
    auto* pOut = model.Make<CExternalHWOut>(ExtHWDescriptor(kItemExternalHWOut, 781, 0, L"V"));
    auto* pDetector = model.Make<CCantileverDetectorItem>(ExtHWDescriptor(kItemCantileverDetector, 0, 640, L"V"));
    const Case cases[] = {
        {"source", pIn, pIn->GetOutputPinFromType(kPinExternalHWInOutput)},
        {"driven device", pOut, pOut->GetInputPinFromType(kPinExternalHWOutInput)},
        {"cantilever detector", pDetector, pDetector->GetOutputPinFromType(kPinCantileverDetectorOutput)},
    };
    SSenderInfo user{1, -1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.pItem->SetTextPropertyValue(102, L"Deflection", &user));
        EXPECT_EQ(c.pPin->GetLabel(), L"Deflection");
        // Setting an empty text succeeds and yet must not blank the pin. The non-empty label set
        // first is what makes a wrongly cleared pin visible.
        ASSERT_TRUE(c.pItem->SetTextPropertyValue(102, L"", &user));
        EXPECT_EQ(c.pPin->GetLabel(), L"Deflection");
    }
}

TEST(ExternalHW, InOutScalesAndMultipliesWhatReachesItsInput)
{
    CTestModel model;
    auto* pSource = model.Make<CKzoItem>(DescriptorBuilder(kTestKindA).OutPin(kTestPinOut30).Build());
    auto* pDevice = model.Make<CExternalHWInOut>(ExtHWDescriptor(kItemExternalHWInOut, 783, 564, L"nm/V"));
    CKzoPin* pSourcePin = pSource->GetOutputPinFromType(kTestPinOut30);
    pSourcePin->SetGain(0.5f);
    pSourcePin->SetUnit(L"V");
    pSourcePin->SetLabel(L"Drive");
    SSenderInfo user{1, -1};
    // The scale of 2.0 nm/V is in place before the wire, so the output can be worked out from the
    // source pin: gain 0.5 * 2.0 = 1.0, unit V * nm/V = nm.
    ASSERT_TRUE(pDevice->SetDoublePropertyValue(101, 2.0, &user));
    ASSERT_EQ(
        CKzoItem::ConnectItem(pSource, pSourcePin, pDevice, pDevice->GetInputPinFromType(kPinExternalHWInOutInput)), 0);
    CKzoPin* pOut = pDevice->GetOutputPinFromType(kPinExternalHWInOutOutput);
    // The input pin took the source's gain and unit through their reports.
    EXPECT_EQ(pOut->GetLabel(), L"Drive");
    EXPECT_TRUE(ExtHWDisabled(*pDevice, 102));

    // The pin already holds 0.5, so going through 0.25 makes the second call a real change while
    // connected. If only the first one reached the device, the output would stay at 0.25 * 2.0 =
    // 0.5 instead of 1.0.
    pSourcePin->SetGain(0.25f);
    pSourcePin->SetGain(0.5f);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 1.0f);
    pSourcePin->SetUnit(L"mV");
    pSourcePin->SetUnit(L"V");
    EXPECT_EQ(pOut->GetUnit(), L"nm");
    pSourcePin->SetLabel(L"Height");
    EXPECT_EQ(pOut->GetLabel(), L"Height");

    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourcePin, pDevice,
                                         pDevice->GetInputPinFromType(kPinExternalHWInOutInput)),
              0);
    // Removal unlocks the label and puts the input gain back to 1.0, so the output falls back to
    // the bare scale, 1.0 * 2.0 = 2.0. The label text taken from the wire stays.
    EXPECT_FALSE(ExtHWDisabled(*pDevice, 102));
    EXPECT_FLOAT_EQ(pDevice->GetInputPinFromType(kPinExternalHWInOutInput)->GetGain(), 1.0f);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 2.0f);
    EXPECT_EQ(pOut->GetLabel(), L"Height");
}

TEST(ExternalHW, DrivenDeviceTakesItsLabelFromTheWireAndLocksItUntilRemoved)
{
    CTestModel model;
    auto* pSource = model.Make<CKzoItem>(DescriptorBuilder(kTestKindA).OutPin(kTestPinOut30).Build());
    auto* pDevice = model.Make<CExternalHWOut>(ExtHWDescriptor(kItemExternalHWOut, 781, 0, L"um"));
    CKzoPin* pSourcePin = pSource->GetOutputPinFromType(kTestPinOut30);
    pSourcePin->SetLabel(L"DAC 3");
    SSenderInfo user{1, -1};
    ASSERT_TRUE(pDevice->SetDoublePropertyValue(101, 4.0, &user));
    CKzoPin* pIn = pDevice->GetInputPinFromType(kPinExternalHWOutInput);
    // On a driven device the scale shows up as the range of its input pin, and the parameter's
    // unit goes to the same pin.
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 4.0);
    EXPECT_EQ(pIn->GetUnit(), L"um");

    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, pDevice, pIn), 0);
    // Here the gain runs against the signal: the device's scale of 4.0 is written to the source's
    // output pin, while the label travels from source to device.
    EXPECT_FLOAT_EQ(pSourcePin->GetGain(), 4.0f);
    EXPECT_EQ(pIn->GetLabel(), L"DAC 3");
    CKzoParam label;
    ASSERT_TRUE(pDevice->GetProperty(102, label, -1));
    EXPECT_EQ(label.GetStringValue(), L"DAC 3");
    EXPECT_TRUE(ExtHWDisabled(*pDevice, 102));

    // The lock does not stop the wire itself: a new label on the source still replaces the value
    // of the disabled parameter.
    pSourcePin->SetLabel(L"Z drive");
    ASSERT_TRUE(pDevice->GetProperty(102, label, -1));
    EXPECT_EQ(label.GetStringValue(), L"Z drive");

    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourcePin, pDevice, pIn), 0);
    EXPECT_FALSE(ExtHWDisabled(*pDevice, 102));
}

TEST(ExternalHW, CantileverDetectorMultipliesItsFactorsAndTheirUnits)
{
    CTestModel model;
    auto* pDetector = model.Make<CCantileverDetectorItem>(ExtHWDescriptor(kItemCantileverDetector, 0, 640, L"V"));
    SSenderInfo user{1, -1};
    ASSERT_TRUE(pDetector->SetDoublePropertyValue(100, 20.0, &user));
    ASSERT_TRUE(pDetector->SetDoublePropertyValue(101, 0.5, &user));
    CKzoPin* pOut = pDetector->GetOutputPinFromType(kPinCantileverDetectorOutput);
    // Gain is 20.0 * 0.5 = 10. The units multiply in the same way, nm/V * V, and the volts cancel
    // to nm.
    EXPECT_FLOAT_EQ(pOut->GetGain(), 10.0f);
    EXPECT_EQ(pOut->GetUnit(), L"nm");
}
