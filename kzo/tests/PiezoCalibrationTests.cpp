/*
 * Checks how piezo items turn the selected calibration into ranges on their input pins, and how a
 * selector item wired to a tube takes over that choice. The descriptors give each of four
 * calibration sets its own sensitivities, so a pin range shows which set and which sensitivity it
 * came from. Parameter 100 holds a zero-based choice, and choice i uses set parameter 101 + i.
 * Changes arrive either as property writes on the item or as custom property reports through the
 * tube's input 797, and the tests then compare ranges, names and the disabled state of the
 * controls.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kzo/blocks/PiezoCalibrationItems.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeYod.h"

namespace {

// Sensitivity k of set i in the test descriptors: unique per set and electrode group.
double PiezoCalTestSensitivity(int32_t nSet, int32_t nSensitivity)
{
    // Set 101 with sensitivity 300 gives 1e-6 + 1e-8 = 1.01e-6, and set 103 with 302 gives 3e-6 +
    // 3e-8 = 3.03e-6. The set shows in the leading digit and the sensitivity in the last, so a
    // mix-up cannot pass unnoticed.
    return (nSet - 100) * 1e-6 + (nSensitivity - 299) * 1e-8;
}

CClassRefPtr<CKzoItemInfo> PiezoCalTestDescriptor(EKzoItemType eType, std::vector<EKzoPinType> inputs,
                                                  std::vector<int32_t> sensitivities)
{
    DescriptorBuilder builder(eType);
    for (EKzoPinType ePin : inputs)
        builder.InPin(ePin);
    // The four options have to match the four sets below in number and order: "Cal A" is choice 0
    // and belongs to set 101, "Cal D" is choice 3 and belongs to set 104.
    builder.Param(100, L"Calibration", KYV_I4, 0, int32_t{0}).Options({L"Cal A", L"Cal B", L"Cal C", L"Cal D"});
    for (int32_t nSet = 101; nSet <= 104; ++nSet) {
        builder.Param(nSet, L"Set " + std::to_wstring(nSet), KYV_COMPOSITE, 0);
        for (int32_t nSens : sensitivities)
            builder.SubParam(nSens, L"S" + std::to_wstring(nSens), KYV_R8, 1, PiezoCalTestSensitivity(nSet, nSens));
    }
    // Lies outside the calibration sets; a test writes to it to show that the pins stay as they
    // are.
    builder.Param(110, L"Other", KYV_R8, 1, 0.0);
    return builder.Build();
}

CClassRefPtr<CKzoItemInfo> PiezoTubeCalDescriptor()
{
    // Input 797 takes the selector's connection and has no sensitivity of its own, which is why
    // the range helpers below leave it out.
    return PiezoCalTestDescriptor(kItemLmqPiezoTube,
                                  {kPinLmqPiezoTubeInput785, kPinLmqPiezoTubeInput787, kPinLmqPiezoTubeInput789,
                                   kPinLmqPiezoTubeInput791, kPinLmqPiezoTubeInput793, kPinLmqPiezoTubeInput1435,
                                   kPinLmqPiezoTubeInput795, kPinLmqPiezoTubeInput797},
                                  {300, 301, 302, 303});
}

CClassRefPtr<CKzoItemInfo> PiezoSelectorDescriptor()
{
    // The choice starts at 1 while the tube's starts at 0, so wiring the two together has a
    // visible effect. Parameters 101 to 104 hold the names for choices 0 to 3.
    return DescriptorBuilder(kItemLmqPiezoSenSelector)
        .OutPin(kPinLmqPiezoSenSelectorOutput)
        .Param(100, L"Calibration", KYV_I4, 0, int32_t{1})
        .Options({L"0", L"1", L"2", L"3"})
        .Param(101, L"Name 0", KYV_BSTR, 0, std::wstring(L"Soft"))
        .Param(102, L"Name 1", KYV_BSTR, 0, std::wstring(L"Hard"))
        .Param(103, L"Name 2", KYV_BSTR, 0, std::wstring(L"Cold"))
        .Param(104, L"Name 3", KYV_BSTR, 0, std::wstring(L"Hot"))
        .Build();
}

// Range expected on each tube electrode for set p.
std::map<EKzoPinType, double> PiezoTubeRanges(int32_t nSet)
{
    // Sensitivities 300 to 302 each drive a pair of electrodes with opposite signs, and 303 drives
    // input 795 alone. For set 101 input 785 expects 1.01e-6 and input 787 expects -1.01e-6.
    auto s = [nSet](int32_t k) { return PiezoCalTestSensitivity(nSet, k); };
    return {{kPinLmqPiezoTubeInput785, s(300)}, {kPinLmqPiezoTubeInput787, -s(300)},
            {kPinLmqPiezoTubeInput789, s(301)}, {kPinLmqPiezoTubeInput791, -s(301)},
            {kPinLmqPiezoTubeInput793, s(302)}, {kPinLmqPiezoTubeInput1435, -s(302)},
            {kPinLmqPiezoTubeInput795, s(303)}};
}

// Collects the ranges in the same form as PiezoTubeRanges, so the maps can be compared whole. That
// comparison is exact, without a tolerance, and works because the expected values come from the
// same function as the descriptor's defaults.
std::map<EKzoPinType, double> PiezoTubeActual(CKzoItem& tube)
{
    std::map<EKzoPinType, double> out;
    for (const auto& pPin : tube.GetInputPins())
        if (pPin->GetType() != kPinLmqPiezoTubeInput797)
            out[pPin->GetType()] = pPin->GetRange();
    return out;
}

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. If the
// read fails, the caller gets the parameter as far as it was filled and the test is marked as
// failed.
CKzoParam PiezoParam(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, -1)) << nID;
    return param;
}

// Tests the one flag bit, so other control state bits do not affect the answer.
bool PiezoDisabled(CKzoItem& item, int32_t nID)
{
    return (PiezoParam(item, nID).m_dwControlState & KZO_PARAM_DISABLED) != 0;
}

// Records the reports that reach it.
class CPiezoReportRecorder : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override
    {
        // Notes the name first and then passes the report to the base class, so the item still
        // handles it as usual.
        m_vecNames.push_back(strName);
        CKzoItem::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
    }
    std::vector<std::wstring> m_vecNames;
};

} // namespace

TEST(PiezoCalibration, TubeStartsWithTheRangesOfSetZeroInMetres)
{
    CTestModel model;
    auto* pTube = model.Make<CLmqPiezoTube>(PiezoTubeCalDescriptor());
    EXPECT_EQ(PiezoTubeActual(*pTube), PiezoTubeRanges(101));
    // The unit is checked on all inputs, including 797, which the range comparison skips.
    for (const auto& pPin : pTube->GetInputPins())
        EXPECT_EQ(pPin->GetUnit(), L"m");
}

TEST(PiezoCalibration, OnlyTheSelectedSetChangesPins)
{
    CTestModel model;
    auto* pTube = model.Make<CLmqPiezoTube>(PiezoTubeCalDescriptor());
    SSenderInfo user{1, -1};
    const auto before = PiezoTubeActual(*pTube);
    // The last argument names the set that holds sensitivity 301. Choice 0 is active and uses set
    // 101, so a write to set 102 must leave the pins alone.
    ASSERT_TRUE(pTube->SetDoublePropertyValue(301, 7e-6, &user, false, 102));
    EXPECT_EQ(PiezoTubeActual(*pTube), before);
    ASSERT_TRUE(pTube->SetDoublePropertyValue(110, 7e-6, &user));
    EXPECT_EQ(PiezoTubeActual(*pTube), before);

    // The same write to the active set reaches both electrodes of the pair, as 7e-6 and -7e-6,
    // while input 785, which depends on sensitivity 300, keeps its range.
    ASSERT_TRUE(pTube->SetDoublePropertyValue(301, 7e-6, &user, false, 101));
    EXPECT_DOUBLE_EQ(pTube->GetInputPinFromType(kPinLmqPiezoTubeInput789)->GetRange(), 7e-6);
    EXPECT_DOUBLE_EQ(pTube->GetInputPinFromType(kPinLmqPiezoTubeInput791)->GetRange(), -7e-6);
    EXPECT_DOUBLE_EQ(pTube->GetInputPinFromType(kPinLmqPiezoTubeInput785)->GetRange(),
                     before.at(kPinLmqPiezoTubeInput785));
}

TEST(PiezoCalibration, SelectingACalibrationSetsEveryElectrodeFromItsSet)
{
    CTestModel model;
    auto* pTube = model.Make<CLmqPiezoTube>(PiezoTubeCalDescriptor());
    SSenderInfo user{1, -1};
    // Choice 2 leads to set 101 + 2 = 103 and to the third option text, "Cal C".
    ASSERT_TRUE(pTube->SetIntPropertyValue(100, 2, &user));
    EXPECT_EQ(PiezoTubeActual(*pTube), PiezoTubeRanges(103));
    EXPECT_EQ(pTube->GetSelCalibrationName(), L"Cal C");
    double x = 0, y = 0, z = 0, zo = 0;
    // The gains come back with a plus sign, one for each sensitivity from 300 to 303: 3.01e-6,
    // 3.02e-6, 3.03e-6 and 3.04e-6 for set 103.
    pTube->GetCurrentPiezoTubeSensitivityGains(x, y, z, zo);
    EXPECT_DOUBLE_EQ(x, PiezoCalTestSensitivity(103, 300));
    EXPECT_DOUBLE_EQ(y, PiezoCalTestSensitivity(103, 301));
    EXPECT_DOUBLE_EQ(z, PiezoCalTestSensitivity(103, 302));
    EXPECT_DOUBLE_EQ(zo, PiezoCalTestSensitivity(103, 303));
}

TEST(PiezoCalibration, ScannerAndActuatorTakeTheirSensitivitiesWithPlusSign)
{
    CTestModel model;
    auto* pScanner =
        model.Make<CLmqPiezoScanner>(PiezoCalTestDescriptor(kItemLmqPiezoScanner,
                                                            {kPinLmqPiezoScannerInput799, kPinLmqPiezoScannerInput801,
                                                             kPinLmqPiezoScannerInput803, kPinLmqPiezoScannerInput805},
                                                            {300, 301, 302}));
    auto* pActuator = model.Make<CLmqPiezoActuator>(PiezoCalTestDescriptor(
        kItemLmqPiezoActuator, {kPinLmqPiezoActuatorInput807, kPinLmqPiezoActuatorInput809}, {300}));
    SSenderInfo user{1, -1};
    // The two items get different choices, so their sets can be told apart: choice 3 gives the
    // scanner 4.01e-6 from set 104, and choice 1 gives the actuator 2.01e-6 from set 102.
    ASSERT_TRUE(pScanner->SetIntPropertyValue(100, 3, &user));
    ASSERT_TRUE(pActuator->SetIntPropertyValue(100, 1, &user));
    EXPECT_DOUBLE_EQ(pScanner->GetInputPinFromType(kPinLmqPiezoScannerInput799)->GetRange(),
                     PiezoCalTestSensitivity(104, 300));
    EXPECT_DOUBLE_EQ(pScanner->GetInputPinFromType(kPinLmqPiezoScannerInput801)->GetRange(),
                     PiezoCalTestSensitivity(104, 301));
    EXPECT_DOUBLE_EQ(pScanner->GetInputPinFromType(kPinLmqPiezoScannerInput803)->GetRange(),
                     PiezoCalTestSensitivity(104, 302));
    EXPECT_DOUBLE_EQ(pActuator->GetInputPinFromType(kPinLmqPiezoActuatorInput807)->GetRange(),
                     PiezoCalTestSensitivity(102, 300));
    double x = 0, y = 0, z = 0;
    pScanner->GetCurrentPiezoScannerSensitivityGains(x, y, z);
    EXPECT_DOUBLE_EQ(z, PiezoCalTestSensitivity(104, 302));
    double a = 0;
    pActuator->GetCurrentPiezoActuatorSensitivityGains(a);
    EXPECT_DOUBLE_EQ(a, PiezoCalTestSensitivity(102, 300));
}

TEST(PiezoCalibration, TubeZSensitivityMakesTheYMinusElectrodeReportAgain)
{
    CTestModel model;
    auto* pTube = model.Make<CLmqPiezoTube>(PiezoTubeCalDescriptor());
    auto* pAmp =
        model.Make<CPiezoReportRecorder>(DescriptorBuilder(kItemDACHVAmp1).OutPin(kPinDACHVAmpHVOutput).Build());
    // The recorder feeds input 791, whose range depends on sensitivity 301. Range reports from
    // that pin travel back over the connection to the recorder.
    ASSERT_EQ(CKzoItem::ConnectItem(pAmp, pAmp->GetOutputPinFromType(kPinDACHVAmpHVOutput), pTube,
                                    pTube->GetInputPinFromType(kPinLmqPiezoTubeInput791)),
              0);
    SSenderInfo user{1, -1};
    // Cleared after connecting, so that only reports caused by the next write are counted.
    pAmp->m_vecNames.clear();
    ASSERT_TRUE(pTube->SetDoublePropertyValue(302, 5e-6, &user, false, 101));
    // Sensitivity 302 belongs to inputs 793 and 1435, yet input 791 must report its range too, and
    // exactly once. A change that updates only the pins of the written sensitivity would break
    // this.
    EXPECT_EQ(pAmp->m_vecNames, std::vector<std::wstring>{L"Range"});
    EXPECT_DOUBLE_EQ(pTube->GetInputPinFromType(kPinLmqPiezoTubeInput1435)->GetRange(), -5e-6);
}

TEST(PiezoCalibration, CustomReportsOfAnotherKindAreIgnored)
{
    CTestModel model;
    auto* pTube = model.Make<CLmqPiezoTube>(PiezoTubeCalDescriptor());
    // A plain item with the selector's output pin type stands in for the selector, so the tube has
    // to react to the report itself and not to the class of the sender.
    auto* pSource = model.Make<CKzoItem>(DescriptorBuilder(kTestKindA).OutPin(kPinLmqPiezoSenSelectorOutput).Build());
    CKzoPin* pOut = pSource->GetOutputPinFromType(kPinLmqPiezoSenSelectorOutput);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pOut, pTube, pTube->GetInputPinFromType(kPinLmqPiezoTubeInput797)), 0);

    SPinCustomProperty other;
    other.nKind = 2;
    // A property of kind 2 must leave both the choice and the ranges of set 101 untouched.
    pOut->SetCustomProperty(other);
    EXPECT_EQ(PiezoParam(*pTube, 100).m_vtValue.GetValue<int32_t>(), 0);
    EXPECT_EQ(PiezoTubeActual(*pTube), PiezoTubeRanges(101));

    SPiezoCalibrationSettings settings;
    settings.nSelected = 3;
    settings.names = {L"a", L"b", L"c", L"d"};
    // One report carries choice and names together: choice 3 gives the ranges of set 104 and the
    // fourth name, "d".
    pOut->SetCustomProperty(settings);
    EXPECT_EQ(PiezoParam(*pTube, 100).m_vtValue.GetValue<int32_t>(), 3);
    EXPECT_EQ(PiezoTubeActual(*pTube), PiezoTubeRanges(104));
    EXPECT_EQ(pTube->GetSelCalibrationName(), L"d");
}

TEST(PiezoCalibration, SelectorWiredToATubeRenamesAndLocksItsChoiceUntilUnwired)
{
    CTestModel model;
    auto* pTube = model.Make<CLmqPiezoTube>(PiezoTubeCalDescriptor());
    auto* pSelector = model.Make<CLmqPiezoSenSelector>(PiezoSelectorDescriptor());
    CKzoPin* pOut = pSelector->GetOutputPinFromType(kPinLmqPiezoSenSelectorOutput);
    CKzoPin* pIn = pTube->GetInputPinFromType(kPinLmqPiezoTubeInput797);
    ASSERT_EQ(CKzoItem::ConnectItem(pSelector, pOut, pTube, pIn), 0);

    const std::map<int32_t, std::wstring> names{{0, L"Soft"}, {1, L"Hard"}, {2, L"Cold"}, {3, L"Hot"}};
    // Connecting is enough to hand over the selector's state, without any write to it: choice 1,
    // its four names and the ranges of set 102.
    EXPECT_EQ(PiezoParam(*pTube, 100).m_vtValue.GetValue<int32_t>(), 1);
    EXPECT_EQ(PiezoParam(*pTube, 100).m_mapOptions, names);
    // The names also go to the set parameters: choice 2 belongs to set 103, which now carries
    // "Cold".
    EXPECT_EQ(PiezoParam(*pTube, 103).m_strName, L"Cold");
    EXPECT_TRUE(PiezoDisabled(*pTube, 100));
    EXPECT_EQ(PiezoTubeActual(*pTube), PiezoTubeRanges(102));
    // The selector's own options follow its names.
    EXPECT_EQ(PiezoParam(*pSelector, 100).m_mapOptions, names);

    // The selector's changes reach the tube.
    SSenderInfo user{1, -1};
    // Parameter 104 names choice 3. Choice 1 is still selected, so the current name remains "Hard"
    // and only the option text changes.
    ASSERT_TRUE(pSelector->SetTextPropertyValue(104, L"Warm", &user));
    EXPECT_EQ(pTube->GetSelCalibrationName(), L"Hard");
    EXPECT_EQ(PiezoParam(*pTube, 100).m_mapOptions.at(3), L"Warm");
    ASSERT_TRUE(pSelector->SetIntPropertyValue(100, 3, &user));
    EXPECT_EQ(pTube->GetSelCalibrationName(), L"Warm");
    EXPECT_EQ(PiezoTubeActual(*pTube), PiezoTubeRanges(104));

    // Unwiring undoes the whole takeover: names, lock, choice and ranges. The choice returns to 0
    // and does not stay at the selector's 3.
    ASSERT_EQ(CKzoItem::RemoveConnection(pSelector, pOut, pTube, pIn), 0);
    const std::map<int32_t, std::wstring> defaults{{0, L"Cal A"}, {1, L"Cal B"}, {2, L"Cal C"}, {3, L"Cal D"}};
    EXPECT_EQ(PiezoParam(*pTube, 100).m_vtValue.GetValue<int32_t>(), 0);
    EXPECT_EQ(PiezoParam(*pTube, 100).m_mapOptions, defaults);
    // The set parameter takes the option text "Cal B", not the "Set 102" it had in the descriptor.
    EXPECT_EQ(PiezoParam(*pTube, 102).m_strName, L"Cal B");
    EXPECT_FALSE(PiezoDisabled(*pTube, 100));
    EXPECT_EQ(PiezoTubeActual(*pTube), PiezoTubeRanges(101));
}

TEST(PiezoCalibration, EnablingCalibrationControlsKeepsAWiredChoiceLocked)
{
    CTestModel model;
    auto* pTube = model.Make<CLmqPiezoTube>(PiezoTubeCalDescriptor());
    // Disabling covers the choice and the active set 101 only; set 102 is not in use and stays
    // enabled.
    pTube->EnableCalibrationControls(false);
    EXPECT_TRUE(PiezoDisabled(*pTube, 100));
    EXPECT_TRUE(PiezoDisabled(*pTube, 101));
    EXPECT_FALSE(PiezoDisabled(*pTube, 102));
    pTube->EnableCalibrationControls(true);
    EXPECT_FALSE(PiezoDisabled(*pTube, 100));
    EXPECT_FALSE(PiezoDisabled(*pTube, 101));

    auto* pSelector = model.Make<CLmqPiezoSenSelector>(PiezoSelectorDescriptor());
    ASSERT_EQ(CKzoItem::ConnectItem(pSelector, pSelector->GetOutputPinFromType(kPinLmqPiezoSenSelectorOutput), pTube,
                                    pTube->GetInputPinFromType(kPinLmqPiezoTubeInput797)),
              0);
    // The wired selector has made choice 1 active, so the call enables set 102, but the choice
    // itself must stay locked because the selector owns it.
    pTube->EnableCalibrationControls(true);
    EXPECT_TRUE(PiezoDisabled(*pTube, 100));
    EXPECT_FALSE(PiezoDisabled(*pTube, 102));
}

TEST(PiezoCalibration, SelectorChoiceReadFromAFileIsLockedOnlyWhileTheHardwareRuns)
{
    // KzoInterface is a shared instance, so the test drops whatever an earlier one left before it
    // registers its own fake.
    KzoInterface::Destroy();
    FakeYod yod;
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    CTestModel model;
    auto* pSelector = model.Make<CLmqPiezoSenSelector>(PiezoSelectorDescriptor());
    SSenderInfo file{KZO_SENDER_FILE, -1};
    SSenderInfo user{1, -1};
    struct Case {
        const char* what;
        bool bRunning;
        SSenderInfo* pSender;
        bool bLocked;
    };
    // Only both conditions together lock the choice: the value comes from a file and the hardware
    // is running. The first two rows each miss one of them.
    const Case cases[] = {
        {"file, stopped", false, &file, false},
        {"user, running", true, &user, false},
        {"file, running", true, &file, true},
    };
    int32_t nValue = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Unlocks the choice first, so the result of a row does not depend on the one before.
        pSelector->UpdateParamControlState(100, true, &user);
        yod.SetHWRunning(c.bRunning);
        // Steps through 2, 3 and 0, starting from the default choice 1, so each write in the loop
        // changes the value.
        nValue = (nValue + 1) % 4;
        ASSERT_TRUE(pSelector->SetIntPropertyValue(100, nValue, c.pSender));
        EXPECT_EQ(PiezoDisabled(*pSelector, 100), c.bLocked);
    }
    // The fake is registered by address and is local to this test, so the instance has to go
    // before the fake does.
    KzoInterface::Destroy();
    // Without an execution manager the hardware counts as stopped.
    pSelector->UpdateParamControlState(100, true, &user);
    ASSERT_TRUE(pSelector->SetIntPropertyValue(100, 0, &file));
    EXPECT_FALSE(PiezoDisabled(*pSelector, 100));
}
