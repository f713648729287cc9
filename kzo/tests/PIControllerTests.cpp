/*
 * Exercises four PI loop blocks, plus the helpers that parse number lists and derive a tip-control
 * state from two bounds. The loop tests build a descriptor by hand, make the block from it, then
 * change a property, a pin connection or a simulated controller reply and read parameters, units,
 * limits and pins back. Parameter ids differ between loop kinds, so a table of ids per kind lets
 * one descriptor builder and one set of readers serve all four. The fixture registers a fake
 * hardware layer with the KzoInterface singleton before its tests run a loop, and destroys the
 * singleton afterwards. The last test reads the delivered palette from disk instead of building
 * loop descriptors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/blocks/FurtherPIControllers.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/DeliveredEntryChecks.h"
#include "kzo/tests/support/ItemXmlIO.h"

namespace {

// Holds the item type, pin types and parameter ids that vary between loop kinds. Ids common to all
// four, such as 100 for the set point and 103 for the scale, are written as literals. The
// constants below are filled by position, so the order of the six ids must not change: gain,
// integral gain, lower bound, upper bound, tip control, range.
struct SPITestIds {
    EKzoItemType eType;
    EKzoPinType eIn;
    EKzoPinType eOut;
    int32_t nProp, nInt, nLower, nUpper, nTip, nRange;
};

// The Kelvin loop keeps its bounds in controls 118 and 119, while the other three use 101 and 102
// for them.
constexpr SPITestIds kPITestKelvin{
    kItemKelvinPIController, kPinKelvinPIControllerInput, kPinKelvinPIControllerOutput, 112, 113, 118, 119, 114, 115};
constexpr SPITestIds kPITestDiss{
    kItemDissPIControl, kPinDissPIControlInput, kPinDissPIControlOutput, 112, 113, 101, 102, 114, 115};
constexpr SPITestIds kPITestPLL{
    kItemPLLPIControl, kPinPLLPIControlInput, kPinPLLPIControlOutput, 112, 113, 101, 102, 114, 115};
// The Aux loop has its gains at 105 and 106, tip control at 107 and range at 108, where the other
// kinds use 112 to 115.
constexpr SPITestIds kPITestAux{
    kItemAuxPIController, kPinAuxPIControllerInput, kPinAuxPIControllerOutput, 105, 106, 101, 102, 107, 108};

// Adds a composite parameter whose sub-parameter 200 is the value and 201 the ramp rate. Tests
// reach these by passing 200 or 201 as the id and the control's own id as the composite id.
void PITestControl(DescriptorBuilder& builder, int32_t nID, const wchar_t* pszName)
{
    builder.Param(nID, pszName, KYV_COMPOSITE, 0);
    builder.LastParam().m_nDefParamID = 12569;   // a value the controller ramps
    builder.SubParam(200, L"Value", KYV_R8, 1, 0.0).SubParam(201, L"Rate", KYV_R8, 1, 1.0);
    // Taken by reference so that the limits land in the descriptor and not in a copy.
    // Sub-parameter 200 has to be added first, or at() finds nothing.
    CKzoParamInfo& value = *builder.LastParam().m_pSubParamInfos->at(200);
    // These limits are far wider than the 1, 10 or 1000 expected later, so a test that sees the
    // narrower ones knows the loop set them itself.
    value.m_vtMinValue = KYVVARIANT(-1e9);
    value.m_vtMaxValue = KYVVARIANT(1e9);
}

// The loop's descriptor as a palette gives it: controls for set point and bounds, plain gains
// and range, the tip-control option, and the older bound places for the Kelvin loop.
CClassRefPtr<CKzoItemInfo> PITestDescriptor(const SPITestIds& ids)
{
    DescriptorBuilder builder(ids.eType);
    builder.GeneralProperties();
    PITestControl(builder, 100, L"Set Point");
    PITestControl(builder, ids.nLower, L"Lower Bound");
    PITestControl(builder, ids.nUpper, L"Upper Bound");
    builder.Param(ids.nProp, L"P", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    builder.Param(ids.nInt, L"I", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    builder.Param(103, L"Scale", KYV_R8, 1, 0.0);
    // The stored number is the position in the option list: 0 Freeze, 1 Retract, 2 Reset, 3
    // Unlimit, 4 Bounded, 5 Other. A new loop therefore reads 4 until its bounds or an operator
    // change it.
    builder.Param(ids.nTip, L"Tip Control", KYV_I4, 0, int32_t{4})
        .Options({L"Freeze", L"Retract", L"Reset", L"Unlimit", L"Bounded", L"Other"});
    builder.Param(ids.nRange, L"Range", KYV_R8, 1, 1.0).Range(0.0, 1e9);
    if (ids.eType == kItemDissPIControl || ids.eType == kItemPLLPIControl)
        for (int32_t nID = 120; nID <= 123; ++nID)
            builder.Param(nID, L"Input value", KYV_R8, 1, 0.0);
    if (ids.eType == kItemKelvinPIController) {
        // These are plain values and not controls. Reading an older file fills them, and the loop
        // then carries them over to 118 and 119.
        builder.Param(101, L"Old Lower", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
        builder.Param(102, L"Old Upper", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    }
    builder.InPin(ids.eIn, L"Input").OutPin(ids.eOut, L"Output");
    return builder.Build();
}

// Reads a parameter or, when a composite id is given, one of its sub-parameters; -1 means the
// parameter itself. A failed read is reported with both ids but does not end the test, so the
// caller goes on with a default-constructed parameter.
CKzoParam PITestParam(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID)) << nID << "/" << nCompositeID;
    return param;
}

double PITestValue(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    return PITestParam(item, nID, nCompositeID).m_vtValue.GetValue<double>();
}

// A control's value and rate have separate units, so they are asked for separately: on a PLL
// bound, 200 gives Hz and 201 gives Hz/s.
std::wstring PITestUnit(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    return PITestParam(item, nID, nCompositeID).m_strUnit;
}

// Expects limits symmetric about zero on the control's value, so 7 means -7 to 7. The control id
// is printed because callers check several controls in a row.
void PITestExpectLimits(CKzoItem& item, int32_t nControl, double dLimit)
{
    const CKzoParam value = PITestParam(item, 200, nControl);
    EXPECT_DOUBLE_EQ(value.m_vtMin.GetValue<double>(), -dLimit) << nControl;
    EXPECT_DOUBLE_EQ(value.m_vtMax.GetValue<double>(), dLimit) << nControl;
}

// A source block whose output pin carries what the test gives it.
CHWPrimitive* PITestSource(CTestModel& model, EKzoPinType eOut, float fGain, double dRange, const wchar_t* pszUnit)
{
    auto* pSource = model.Make<CHWPrimitive>(DescriptorBuilder(kTestKindB).InPin(kTestPinIn705).OutPin(eOut).Build());
    CKzoPin* pPin = pSource->GetOutputPinFromType(eOut);
    // Gain and range are given different numbers to show which one a loop uses. Both callers pass
    // gain 5 and range 2 and then expect set point limits of 5, so it is the gain that counts.
    pPin->SetGain(fGain);
    pPin->SetRange(dRange);
    pPin->SetUnit(pszUnit);
    return pSource;
}

// Registers a fake communication layer for the test's lifetime.
class PIControllerTest : public ::testing::Test {
protected:
    // A singleton left from earlier work is dropped first, so that the fake layer is registered
    // with a new instance.
    void SetUp() override
    {
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHixInterface(&m_hix);
    }
    // The singleton was given the address of m_hix. It is destroyed here, before the fixture's
    // members go, so that it cannot be left with a dangling pointer.
    void TearDown() override { KzoInterface::Destroy(); }

    // Declared before m_model because members are destroyed in reverse order: the model goes
    // first, while the fake layer still exists.
    FakeHix m_hix;
    CTestModel m_model;
};

} // namespace

// Against a range of 10, two zero bounds mean reset, two bounds at +10 mean retract, and -10 with
// 10 means unlimit. Other equal pairs freeze, including -10 with -10, and what is left is bounded.
TEST(PIControllerTipControl, StateFollowsTheBoundsWithRangeTen)
{
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double dLower;
        double dUpper;
        EPITipControl eState;
    };
    // NaN compares unequal to everything, itself included, so a pair with a NaN bound matches none
    // of the special states and ends as bounded. The pair 9.9999 and 10 shows that a bound merely
    // close to the range is not taken as equal to it.
    const Case cases[] = {
        {0, 0, PI_TIP_RESET},        {10, 10, PI_TIP_RETRACT},   {-10, 10, PI_TIP_UNLIMIT},
        {-10, -10, PI_TIP_FREEZE},   {3, 7, PI_TIP_BOUNDED},     {0, 10, PI_TIP_BOUNDED},
        {9.9999, 10, PI_TIP_BOUNDED}, {dNaN, 1, PI_TIP_BOUNDED}, {1, dNaN, PI_TIP_BOUNDED},
        {3, 3, PI_TIP_FREEZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dLower << ", " << c.dUpper);
        EXPECT_EQ(PITipControlFromBounds(c.dLower, c.dUpper, 10.0), c.eState);
        // The sign of the range must not matter, so every pair has to give the same state for -10
        // as for 10.
        EXPECT_EQ(PITipControlFromBounds(c.dLower, c.dUpper, -10.0), c.eState);
    }
    // Without a range only equal non-zero bounds freeze.
    EXPECT_EQ(PITipControlFromBounds(0, 0.5, 0.0), PI_TIP_BOUNDED);
}

TEST(PIControllerTipControl, NumberListCountsEveryTokenUpToTheSlots)
{
    // The slots start at -1 so that a skipped slot is visible. The token x cannot be read, yet it
    // uses up the second slot and is counted, so the result is 3 and that slot keeps -1.
    double values[3] = {-1, -1, -1};
    EXPECT_EQ(ParseDoubleList(L"1  x 2", values), 3);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], -1.0);
    EXPECT_EQ(values[2], 2.0);

    double two[2] = {0, 0};
    // Parsing stops when the slots are full: four tokens into two slots gives 2, and 7 and 8 are
    // ignored.
    EXPECT_EQ(ParseDoubleList(L"  10 -10 7 8", two), 2);
    EXPECT_EQ(two[0], 10.0);
    EXPECT_EQ(two[1], -10.0);
    EXPECT_EQ(ParseDoubleList(L"", two), 0);
    EXPECT_EQ(ParseDoubleList(L"   ", two), 0);
    EXPECT_EQ(ParseDoubleList(L"5", two), 1);
    // With no slots the count is 0 even though the text holds a number.
    EXPECT_EQ(ParseDoubleList(L"1e-3 ", std::span<double>()), 0);
}

TEST_F(PIControllerTest, TipControlTableStoresEachStateOnTheItem)
{
    auto* pLoop = m_model.Make<CPLLPIControl>(PITestDescriptor(kPITestPLL));
    SSenderInfo self{KZO_SENDER_SELF, -1};
    // The state is judged against the range in parameter 115, which is 50000000 on a new PLL loop.
    // Setting it to 10 makes the 10 and -10 in the table count as full range.
    ASSERT_TRUE(pLoop->SetDoublePropertyValue(115, 10.0, &self));
    const struct {
        double dLower, dUpper;
        int32_t nState;
    } cases[] = {{0, 0, 2}, {10, 10, 1}, {-10, 10, 3}, {-10, -10, 0}, {3, 7, 4}, {0, 10, 4}, {9.9999, 10, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dLower << ", " << c.dUpper);
        EXPECT_TRUE(pLoop->UpdateTipControl(c.dLower, c.dUpper));
        EXPECT_EQ(PITestParam(*pLoop, 114).m_vtValue.GetValue<int32_t>(), c.nState);
        // A state worked out from the bounds is not an edit, so it must not leave the parameter
        // marked as modified.
        EXPECT_EQ(PITestParam(*pLoop, 114).m_bModified, 0);
    }
}

TEST_F(PIControllerTest, ReplyForTipControlSetsBothBoundsAndTheState)
{
    auto* pLoop = m_model.Make<CPLLPIControl>(PITestDescriptor(kPITestPLL));
    SSenderInfo self{KZO_SENDER_SELF, -1};
    ASSERT_TRUE(pLoop->SetDoublePropertyValue(115, 10.0, &self));
    CKzoParam tip = PITestParam(*pLoop, 114);

    // The reply for tip control carries both bounds, upper first. A single number is too few, so
    // the reply is refused, the upper bound keeps 0 and the state keeps its default of 4.
    EXPECT_FALSE(pLoop->SetPropertyFromHW(tip, L"5"));
    EXPECT_EQ(PITestValue(*pLoop, 200, 102), 0.0);
    EXPECT_EQ(PITestParam(*pLoop, 114).m_vtValue.GetValue<int32_t>(), 4);

    // The first number goes to the upper bound 102 and the second to the lower bound 101. With a
    // range of 10 the pair -10 and 10 is unlimit, state 3.
    EXPECT_TRUE(pLoop->SetPropertyFromHW(tip, L"10 -10"));
    EXPECT_DOUBLE_EQ(PITestValue(*pLoop, 200, 102), 10.0);
    EXPECT_DOUBLE_EQ(PITestValue(*pLoop, 200, 101), -10.0);
    EXPECT_EQ(PITestParam(*pLoop, 114).m_vtValue.GetValue<int32_t>(), 3);

    // The text is a variable because the call rewrites it. From the pair 2 and 1 only the upper
    // bound comes back, with eight decimals and a three-digit exponent.
    std::wstring strReply = L"2 1";
    EXPECT_TRUE(pLoop->UpdatePILimitsAndTipControl(114, strReply));
    EXPECT_EQ(strReply, L"2.00000000e+000");   // the controller text form of the bound
}

TEST_F(PIControllerTest, BoundReplyDerivesTheStateWithTheOtherBoundFromTheController)
{
    auto* pLoop = m_model.Make<CPLLPIControl>(PITestDescriptor(kPITestPLL));
    SSenderInfo self{KZO_SENDER_SELF, -1};
    ASSERT_TRUE(pLoop->SetDoublePropertyValue(115, 10.0, &self));
    // A reply for one bound says nothing about the other, so the fake layer is loaded with the
    // answer for the upper bound. Lower -10 from the reply and upper 10 from the layer give state
    // 3.
    m_hix.SetPropertyValueFromHW(pLoop, 102, L"10");
    CKzoParam lower = PITestParam(*pLoop, 101);
    EXPECT_TRUE(pLoop->SetPropertyFromHW(lower, L"-10"));
    EXPECT_DOUBLE_EQ(PITestValue(*pLoop, 200, 101), -10.0);
    EXPECT_EQ(PITestParam(*pLoop, 114).m_vtValue.GetValue<int32_t>(), 3);

    // An unreadable answer for the other bound counts as 0.
    m_hix.SetPropertyValueFromHW(pLoop, 101, L"junk");
    CKzoParam upper = PITestParam(*pLoop, 102);
    // Lower counts as 0 and the reply sets upper to 0, so the pair is reset, state 2. Had the
    // stored lower bound of -10 been used, the pair -10 and 0 would have given bounded, state 4.
    EXPECT_TRUE(pLoop->SetPropertyFromHW(upper, L"0"));
    EXPECT_EQ(PITestParam(*pLoop, 114).m_vtValue.GetValue<int32_t>(), 2);
}

TEST_F(PIControllerTest, OperatorCannotChooseTheBoundedStates)
{
    auto* pLoop = m_model.Make<CKelvinPIController>(PITestDescriptor(kPITestKelvin));
    ItemNotifyRecorder recorder(*pLoop);
    // Only the address matters: it identifies a sender other than the block itself.
    int nOperator = 0;
    for (const int32_t nState : {4, 5}) {
        SCOPED_TRACE(nState);
        SSenderInfo operatorSender = SSenderInfo::FromPointer(&nOperator);
        // Each round starts from state 2, so a refused choice has a known value to stay at.
        ASSERT_TRUE(pLoop->SetIntPropertyValue(114, 2, &operatorSender));
        // Drops the notifications of the set-up call, so that the count below covers the refused
        // choice alone.
        recorder.Clear();
        SSenderInfo again = SSenderInfo::FromPointer(&nOperator);
        // The call reports success although the state stays 2. One change notification still goes
        // out, which lets a view showing the refused choice return to the real state.
        EXPECT_TRUE(pLoop->SetIntPropertyValue(114, nState, &again, true));
        EXPECT_EQ(PITestParam(*pLoop, 114).m_vtValue.GetValue<int32_t>(), 2);
        EXPECT_EQ(recorder.Count(KZO_NOTIFY_PROPERTY_CHANGED), 1u);
    }
    SSenderInfo operatorSender = SSenderInfo::FromPointer(&nOperator);
    EXPECT_TRUE(pLoop->SetIntPropertyValue(114, 1, &operatorSender));
    EXPECT_EQ(PITestParam(*pLoop, 114).m_vtValue.GetValue<int32_t>(), 1);
}

TEST_F(PIControllerTest, OperatorBoundsStayOrdered)
{
    auto* pLoop = m_model.Make<CPLLPIControl>(PITestDescriptor(kPITestPLL));
    SSenderInfo self{KZO_SENDER_SELF, -1};
    // The loop sets the starting bounds itself, 2 below and 5 above, before an operator tries to
    // change them.
    ASSERT_TRUE(pLoop->SetDoublePropertyValue(200, 5.0, &self, false, 102));
    ASSERT_TRUE(pLoop->SetDoublePropertyValue(200, 2.0, &self, false, 101));
    int nOperator = 0;
    SSenderInfo first = SSenderInfo::FromPointer(&nOperator);
    // A lower bound of 6 would pass the upper bound of 5. It is refused, the stored value stays 2,
    // and nothing may be sent to the hardware.
    pLoop->SetDoublePropertyValue(200, 6.0, &first, true, 101);
    EXPECT_EQ(PITestValue(*pLoop, 200, 101), 2.0);
    EXPECT_EQ(m_hix.Count("ConfigureHardware"), 0u);

    // The whole control given at once is checked the same way.
    CKzoParam upper = PITestParam(*pLoop, 102);
    CKzoParam value;
    ASSERT_TRUE(upper.GetParameter(200, value));
    // Works on a copy of the control: its value becomes 1, below the lower bound of 2, and the
    // copy is then handed back whole. The loop must refuse it and keep 5.
    value.m_vtValue = KYVVARIANT(1.0);
    upper.SetParameter(200, value);
    SSenderInfo second = SSenderInfo::FromPointer(&nOperator);
    pLoop->SetProperty(102, upper, &second);
    EXPECT_EQ(PITestValue(*pLoop, 200, 102), 5.0);

    SSenderInfo third = SSenderInfo::FromPointer(&nOperator);
    // Equal bounds are in order, so a lower bound of 5 against an upper bound of 5 is accepted.
    pLoop->SetDoublePropertyValue(200, 5.0, &third, false, 101);
    EXPECT_EQ(PITestValue(*pLoop, 200, 101), 5.0);
}

TEST_F(PIControllerTest, SnapshotStaysFixedDuringAProcedure)
{
    auto* pLoop = m_model.Make<CAuxPIController>(PITestDescriptor(kPITestAux));
    SSenderInfo self{KZO_SENDER_SELF, -1};
    ASSERT_TRUE(pLoop->SetDoublePropertyValue(105, 0.5, &self));
    // From here until the procedure stops, a read with false returns the values held at this
    // moment, whatever is set later.
    pLoop->OnProcedureStart();
    tagPIControllerInfo first;
    // These two fields are filled beforehand to show that the call leaves them as they were.
    first.strFeedbackType = L"kept";
    first.nStringCount = 9;
    EXPECT_TRUE(pLoop->GetPIControlerInfo(first, false));
    EXPECT_EQ(first.dProportionalGain, 0.5);
    EXPECT_EQ(first.strProportionalGainUnit, L"V/V");
    EXPECT_EQ(first.strSetpointUnit, L"V");
    EXPECT_EQ(first.strFeedbackType, L"kept");
    EXPECT_EQ(first.nStringCount, 9);

    ASSERT_TRUE(pLoop->SetDoublePropertyValue(105, 0.25, &self));
    tagPIControllerInfo refreshed;
    // Passing true returns the present gain of 0.25 but does not replace the held values: the next
    // read with false still gives 0.5.
    EXPECT_TRUE(pLoop->GetPIControlerInfo(refreshed, true));
    EXPECT_EQ(refreshed.dProportionalGain, 0.25);
    tagPIControllerInfo later;
    EXPECT_TRUE(pLoop->GetPIControlerInfo(later, false));
    EXPECT_EQ(later.dProportionalGain, 0.5);

    pLoop->OnProcedureStop();
    // Once the procedure has stopped, false gives the present value as well.
    EXPECT_TRUE(pLoop->GetPIControlerInfo(later, false));
    EXPECT_EQ(later.dProportionalGain, 0.25);
}

TEST_F(PIControllerTest, NewLoopsCarryTheirDefaults)
{
    auto* pKelvin = m_model.Make<CKelvinPIController>(PITestDescriptor(kPITestKelvin));
    // Units are composed from the two pins: the gain is output per input, the scale input per
    // output, and the integral gain output per input and second. V on both sides gives V/V and
    // V/Vs; the PLL loop below, with V in and Hz out, gives Hz/V, V/Hz and Hz/Vs.
    EXPECT_EQ(PITestUnit(*pKelvin, 112), L"V/V");
    EXPECT_EQ(PITestUnit(*pKelvin, 103), L"V/V");
    EXPECT_EQ(PITestUnit(*pKelvin, 113), L"V/Vs");
    for (const int32_t nControl : {100, 118, 119})
        PITestExpectLimits(*pKelvin, nControl, 1.0);

    auto* pPLL = m_model.Make<CPLLPIControl>(PITestDescriptor(kPITestPLL));
    EXPECT_EQ(pPLL->GetOutputPinFromType(kPinPLLPIControlOutput)->GetUnit(), L"Hz");
    EXPECT_EQ(PITestUnit(*pPLL, 200, 101), L"Hz");
    EXPECT_EQ(PITestUnit(*pPLL, 201, 102), L"Hz/s");
    // Bounds are limited by the output range, here 50000000, and the set point by the input range,
    // here 1000.
    PITestExpectLimits(*pPLL, 101, 50000000.0);
    PITestExpectLimits(*pPLL, 102, 50000000.0);
    PITestExpectLimits(*pPLL, 100, 1000.0);
    EXPECT_EQ(PITestUnit(*pPLL, 112), L"Hz/V");
    EXPECT_EQ(PITestUnit(*pPLL, 103), L"V/Hz");
    EXPECT_EQ(PITestUnit(*pPLL, 113), L"Hz/Vs");
    EXPECT_EQ(PITestValue(*pPLL, 115), 50000000.0);

    auto* pDiss = m_model.Make<CDissPIControl>(PITestDescriptor(kPITestDiss));
    PITestExpectLimits(*pDiss, 101, 10.0);
    EXPECT_EQ(PITestUnit(*pDiss, 121), L"V");
    std::list<CKzoPin*> pins;
    // The dissipation loop offers no pin to monitor. The same list is then passed on without
    // clearing, so the final comparison relies on it being empty here.
    pDiss->GetMonitorablePins(&pins);
    EXPECT_TRUE(pins.empty());
    pPLL->GetMonitorablePins(&pins);
    EXPECT_EQ(pins, std::list<CKzoPin*>{pPLL->GetOutputPinFromType(kPinPLLPIControlOutput)});
}

TEST_F(PIControllerTest, EachLoopStartsWithItsRangesAndReturnsToThemWhenAnEndIsRemoved)
{
    struct Case {
        const char* name;
        // Held by reference, which works because the id tables live at namespace scope and outlast
        // the cases.
        const SPITestIds& ids;
        double dInputRange;
        double dOutputRange;
        const wchar_t* pszOutputUnit;
        // False for the PLL loop, whose range and unit are then not checked while an output is
        // connected. It still goes through the same connections and must show its defaults
        // afterwards.
        bool bFollowsOutput;
    };
    const Case cases[] = {
        {"Kelvin", kPITestKelvin, 1.0, 1.0, L"V", true},
        {"dissipation", kPITestDiss, 1.0, 10.0, L"V", true},
        {"PLL", kPITestPLL, 1000.0, 50000000.0, L"Hz", false},
        {"Aux", kPITestAux, 1.0, 1.0, L"V", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKzoItem* pLoop = nullptr;
        switch (c.ids.eType) {
        case kItemKelvinPIController: pLoop = m_model.Make<CKelvinPIController>(PITestDescriptor(c.ids)); break;
        case kItemDissPIControl: pLoop = m_model.Make<CDissPIControl>(PITestDescriptor(c.ids)); break;
        case kItemPLLPIControl: pLoop = m_model.Make<CPLLPIControl>(PITestDescriptor(c.ids)); break;
        default: pLoop = m_model.Make<CAuxPIController>(PITestDescriptor(c.ids)); break;
        }
        // Run once on the new loop and again after both connections are gone, so anything a
        // connection leaves behind is caught. The output range must agree in four places: the
        // range parameter, the output pin's gain and the limits of both bounds.
        auto expectDefaults = [&] {
            EXPECT_DOUBLE_EQ(PITestValue(*pLoop, c.ids.nRange), c.dOutputRange);
            EXPECT_FLOAT_EQ(pLoop->GetOutputPinFromType(c.ids.eOut)->GetGain(), static_cast<float>(c.dOutputRange));
            PITestExpectLimits(*pLoop, c.ids.nLower, c.dOutputRange);
            PITestExpectLimits(*pLoop, c.ids.nUpper, c.dOutputRange);
            EXPECT_EQ(pLoop->GetOutputPinFromType(c.ids.eOut)->GetUnit(), c.pszOutputUnit);
            PITestExpectLimits(*pLoop, 100, c.dInputRange);
            EXPECT_DOUBLE_EQ(pLoop->GetInputPinFromType(c.ids.eIn)->GetRange(), c.dInputRange);
            EXPECT_EQ(pLoop->GetInputPinFromType(c.ids.eIn)->GetUnit(), L"V");
        };
        expectDefaults();

        CHWPrimitive* pSource = PITestSource(m_model, kTestPinOut30, 5.0f, 2.0, L"nA");
        CKzoPin* pSourceOut = pSource->GetOutputPinFromType(kTestPinOut30);
        CKzoPin* pIn = pLoop->GetInputPinFromType(c.ids.eIn);
        // A result of 0 means the pins were connected; the checks after it make no sense
        // otherwise.
        ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourceOut, pLoop, pIn), 0);
        PITestExpectLimits(*pLoop, 100, 5.0);
        CKzoItem::RemoveConnection(pSource, pSourceOut, pLoop, pIn);

        // A hardware block with a type 705 input is a far end that both the Kelvin and the
        // dissipation loop accept.
        auto* pHW = m_model.Make<CHWPrimitive>(DescriptorBuilder(kTestKindD).InPin(kTestPinIn705).Build());
        CKzoPin* pHWIn = pHW->GetInputPinFromType(kTestPinIn705);
        pHWIn->SetRange(7.0);
        pHWIn->SetUnit(L"nm");
        CKzoPin* pOut = pLoop->GetOutputPinFromType(c.ids.eOut);
        ASSERT_EQ(CKzoItem::ConnectItem(pLoop, pOut, pHW, pHWIn), 0);
        if (c.bFollowsOutput) {
            EXPECT_DOUBLE_EQ(PITestValue(*pLoop, c.ids.nRange), 7.0);
            EXPECT_EQ(pOut->GetUnit(), L"nm");
        }
        CKzoItem::RemoveConnection(pLoop, pOut, pHW, pHWIn);
        expectDefaults();
    }
}

TEST_F(PIControllerTest, AuxInputFollowsItsSourceAndForgetsItOnRemoval)
{
    auto* pLoop = m_model.Make<CAuxPIController>(PITestDescriptor(kPITestAux));
    CHWPrimitive* pSource = PITestSource(m_model, kTestPinOut30, 5.0f, 2.0, L"nA");
    CKzoPin* pOut = pSource->GetOutputPinFromType(kTestPinOut30);
    CKzoPin* pIn = pLoop->GetInputPinFromType(kPinAuxPIControllerInput);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pOut, pLoop, pIn), 0);
    PITestExpectLimits(*pLoop, 100, 5.0);
    EXPECT_EQ(PITestUnit(*pLoop, 200, 100), L"nA");
    // With nA at the input and V at the output, the gain is V/nA, the scale nA/V and the integral
    // gain V/nAs.
    EXPECT_EQ(PITestUnit(*pLoop, 105), L"V/nA");
    EXPECT_EQ(PITestUnit(*pLoop, 103), L"nA/V");
    EXPECT_EQ(PITestUnit(*pLoop, 106), L"V/nAs");

    // The source's unit changes while the pins are connected, and the loop has to rebuild its own
    // units without a new connection.
    pOut->SetUnit(L"pA", true, true, nullptr);
    EXPECT_EQ(PITestUnit(*pLoop, 105), L"V/pA");

    CKzoItem::RemoveConnection(pSource, pOut, pLoop, pIn);
    PITestExpectLimits(*pLoop, 100, 1.0);
    EXPECT_EQ(PITestUnit(*pLoop, 200, 100), L"V");
    EXPECT_EQ(PITestUnit(*pLoop, 105), L"V/V");
}

TEST_F(PIControllerTest, OutputFollowsOnlyTheFarEndsItsKindAccepts)
{
    // Kelvin: real hardware only.
    auto* pKelvin = m_model.Make<CKelvinPIController>(PITestDescriptor(kPITestKelvin));
    // A plain CKzoItem, not a CHWPrimitive. Its pin offers range 7 and nm, but the Kelvin loop
    // must keep 1 and V.
    auto* pPlain = m_model.Make<CKzoItem>(DescriptorBuilder(kTestKindC).InPin(kTestPinIn31).Build());
    CKzoPin* pPlainIn = pPlain->GetInputPinFromType(kTestPinIn31);
    pPlainIn->SetRange(7.0);
    pPlainIn->SetUnit(L"nm");
    CKzoItem::ConnectItem(pKelvin, pKelvin->GetOutputPinFromType(kPinKelvinPIControllerOutput), pPlain, pPlainIn);
    EXPECT_EQ(PITestValue(*pKelvin, 115), 1.0);
    EXPECT_EQ(pKelvin->GetOutputPinFromType(kPinKelvinPIControllerOutput)->GetUnit(), L"V");

    auto* pHW =
        m_model.Make<CHWPrimitive>(DescriptorBuilder(kTestKindD).InPin(kTestPinIn705).InPin(kTestPinIn707).Build());
    CKzoPin* pHWIn = pHW->GetInputPinFromType(kTestPinIn705);
    pHWIn->SetRange(7.0);
    pHWIn->SetUnit(L"nm");
    CKzoItem::ConnectItem(pKelvin, pKelvin->GetOutputPinFromType(kPinKelvinPIControllerOutput), pHW, pHWIn);
    // The accepted pin passes its range and unit on to the range parameter, the limits of the
    // bounds and their units. The gain becomes nm/V because the input side is still in V.
    EXPECT_EQ(PITestValue(*pKelvin, 115), 7.0);
    PITestExpectLimits(*pKelvin, 118, 7.0);
    EXPECT_EQ(PITestUnit(*pKelvin, 200, 119), L"nm");
    EXPECT_EQ(PITestUnit(*pKelvin, 112), L"nm/V");
    CKzoItem::RemoveConnection(pKelvin, pKelvin->GetOutputPinFromType(kPinKelvinPIControllerOutput), pHW, pHWIn);
    EXPECT_EQ(PITestValue(*pKelvin, 115), 1.0);
    EXPECT_EQ(PITestUnit(*pKelvin, 200, 119), L"V");

    // Dissipation: pin types 705 and 719 only.
    auto* pDiss = m_model.Make<CDissPIControl>(PITestDescriptor(kPITestDiss));
    CKzoPin* pOther = pHW->GetInputPinFromType(kTestPinIn707);
    pOther->SetRange(3.0);
    // The type 707 pin offers range 3 but is not followed, so the loop keeps its default of 10.
    // The type 705 pin on the same block still has the range 7 set above, and that one is taken.
    CKzoItem::ConnectItem(pDiss, pDiss->GetOutputPinFromType(kPinDissPIControlOutput), pHW, pOther);
    EXPECT_EQ(PITestValue(*pDiss, 115), 10.0);
    CKzoItem::ConnectItem(pDiss, pDiss->GetOutputPinFromType(kPinDissPIControlOutput), pHW, pHWIn);
    EXPECT_EQ(PITestValue(*pDiss, 115), 7.0);
}

TEST_F(PIControllerTest, LoopsArePIControlItemsAndCompileOnTheirIds)
{
    auto* pKelvin = m_model.Make<CKelvinPIController>(PITestDescriptor(kPITestKelvin));
    auto* pAux = m_model.Make<CAuxPIController>(PITestDescriptor(kPITestAux));
    auto* pDiss = m_model.Make<CDissPIControl>(PITestDescriptor(kPITestDiss));
    auto* pPLL = m_model.Make<CPLLPIControl>(PITestDescriptor(kPITestPLL));
    for (CKzoItem* pItem : std::initializer_list<CKzoItem*>{pKelvin, pAux, pDiss, pPLL})
        EXPECT_TRUE(pItem->IsPIControlItem());
    // A lock-in is also a CHWPrimitive, so being a hardware block is not enough to count as a PI
    // control item.
    EXPECT_FALSE(m_model.Make<CHWPrimitive>(kItemLockin8101)->IsPIControlItem());

    // Every call gets the same empty parameter, so differing answers come from the id and the loop
    // kind. Tip control is 107 on the Aux loop and 114 on the others, and each id must count only
    // for its own kind.
    const CKzoParam plain;
    EXPECT_TRUE(pKelvin->IsCompilingRequired(114, plain, -1));
    EXPECT_TRUE(pDiss->IsCompilingRequired(116, plain, -1));
    EXPECT_FALSE(pPLL->IsCompilingRequired(107, plain, -1));
    EXPECT_TRUE(pAux->IsCompilingRequired(107, plain, -1));
    EXPECT_FALSE(pAux->IsCompilingRequired(114, plain, -1));
}

TEST_F(PIControllerTest, ControllerRangeChangeUpdatesTheOutputChannel)
{
    auto* pKelvin = m_model.Make<CKelvinPIController>(PITestDescriptor(kPITestKelvin));
    const CKzoParam range = PITestParam(*pKelvin, 115);
    // Parameter 112 is the gain and not the range, so it must leave the output channel alone. Only
    // 115 leads to an update.
    pKelvin->OnPropertyChangeFromHW(112, range, nullptr);
    EXPECT_EQ(m_hix.Count("UpdateChannelPhysFS"), 0u);
    pKelvin->OnPropertyChangeFromHW(115, range, nullptr);
    ASSERT_EQ(m_hix.Count("UpdateChannelPhysFS"), 1u);
    // The log can hold other calls too, so the update is picked out by name. The assertion above
    // has already made sure there is exactly one, which keeps this loop from passing without a
    // check.
    for (const SFakeCall& call : m_hix.Calls())
        if (call.strName == "UpdateChannelPhysFS") {
            EXPECT_EQ(call.items.at(0), pKelvin);
            EXPECT_EQ(call.pins.at(0), pKelvin->GetOutputPinFromType(kPinKelvinPIControllerOutput));
        }

    // The fixture's fake layer outlives the singleton, so its count can still be read: it stays at
    // 1. TearDown calls Destroy again, which therefore has to cope with there being no instance.
    KzoInterface::Destroy();
    pKelvin->OnPropertyChangeFromHW(115, range, nullptr);   // no layer: nothing to tell
    EXPECT_EQ(m_hix.Count("UpdateChannelPhysFS"), 1u);
}

TEST_F(PIControllerTest, KelvinFromAnOlderFileTakesItsBoundsFromTheOldPlaces)
{
    auto* pKelvin = m_model.Make<CKelvinPIController>(PITestDescriptor(kPITestKelvin));
    FakeIHLFile file;
    file.SetFlag(1);
    // The text gives the bounds under the old ids 101 and 102 and has no 118 or 119, so the values
    // expected there can only have been carried over.
    std::wstring xml = L"<Item><Properties><Property Id=\"101\" Type=\"Value\" Value=\"-0.5\"/>"
                       L"<Property Id=\"102\" Type=\"Value\" Value=\"0.75\"/>"
                       L"<Property Id=\"112\" Type=\"Value\" Value=\"3\"/></Properties></Item>";
    // A fatal failure inside a helper ends only that helper. This wrapper ends the test as well,
    // so the values are not checked after a failed read.
    ASSERT_NO_FATAL_FAILURE(ReadItemXml(*pKelvin, xml, file));
    EXPECT_DOUBLE_EQ(PITestValue(*pKelvin, 200, 118), -0.5);
    EXPECT_DOUBLE_EQ(PITestValue(*pKelvin, 200, 119), 0.75);
    EXPECT_DOUBLE_EQ(PITestValue(*pKelvin, 112), 3.0);
}

// Runs without the fixture, so it registers no hardware layer of its own before creating the
// loops.
TEST(PIControllerFactory, EachLoopTypeBuildsItsClass)
{
    struct Case {
        EKzoItemType eType;
        bool (*isClass)(CKzoItem*);
    };
    // On a dereferenced pointer typeid gives the object's actual class and needs an exact match. A
    // derived class would fail here, though it would pass a dynamic_cast.
    const Case cases[] = {
        {kItemKelvinPIController, [](CKzoItem* p) { return typeid(*p) == typeid(CKelvinPIController); }},
        {kItemDissPIControl, [](CKzoItem* p) { return typeid(*p) == typeid(CDissPIControl); }},
        {kItemPLLPIControl, [](CKzoItem* p) { return typeid(*p) == typeid(CPLLPIControl); }},
        {kItemAuxPIController, [](CKzoItem* p) { return typeid(*p) == typeid(CAuxPIController); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eType);
        // Only the general properties are present, so each loop must also come up without its own
        // parameters and pins.
        auto info = DescriptorBuilder(c.eType).GeneralProperties().Build();
        auto item = CKzoItemManager::Instance()->CreateItem(info.get());
        // The class check dereferences the pointer, so a null item has to end the test here.
        ASSERT_TRUE(item);
        EXPECT_TRUE(c.isClass(item.get()));
        EXPECT_TRUE(item->IsPIControlItem());
    }
}

TEST_F(PIControllerTest, DeliveredPaletteHoldsTheLockinAndLoopEntries)
{
    CItemProfile profile;
    // The file name is appended directly, so the folder text must end with a separator. The
    // palette has to be in that folder for the test to run.
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    struct Case {
        EKzoItemType eType;
        std::vector<EKzoPinType> inputs;
        std::vector<EKzoPinType> outputs;
        // For the loops this list includes ids that the hand-built descriptor lacks, such as 116.
        std::vector<int32_t> params;
    };
    const Case cases[] = {
        {kItemLockin8101,
         {kPinLockin8101Input},
         {kPinLockin8101PhaseOut, kPinLockin8101AmplitudeOut, kPinLockin8101SignalOut, kPinLockin8101Output},
         {}},
        {kItemLockin8369,
         {kPinLockin8369Input},
         {kPinLockin8369PhaseOut, kPinLockin8369AmplitudeOut, kPinLockin8369SignalOut, kPinLockin8369Output},
         {}},
        {kItemLockin8627,
         {kPinLockin8627Input},
         {kPinLockin8627PhaseOut, kPinLockin8627AmplitudeOut, kPinLockin8627SignalOut, kPinLockin8627Output},
         {}},
        {kItemLmqLockin1,
         {kPinLmqLockin1SignalIn, kPinLmqLockin1ReferenceIn},
         {kPinLmqLockin1PhaseOut, kPinLmqLockin1AmplitudeOut, kPinLmqLockin1SignalOut, kPinLmqLockin1VpOut},
         {100, 101, 102, 103, 106, 107, 108}},
        {kItemLmqLockin2,
         {kPinLmqLockin2SignalIn, kPinLmqLockin2ReferenceIn},
         {kPinLmqLockin2PhaseOut, kPinLmqLockin2AmplitudeOut, kPinLmqLockin2SignalOut, kPinLmqLockin2VpOut},
         {100, 101, 102, 103, 106, 107, 108}},
        {kItemPiezoModulation,
         {kPinPiezoModulationReferenceIn},
         {kPinPiezoModulationOutput1, kPinPiezoModulationOutput2},
         {100, 102, 104, 106, 107, 108}},
        {kItemKelvinPIController,
         {kPinKelvinPIControllerInput},
         {kPinKelvinPIControllerOutput},
         {100, 101, 102, 103, 112, 113, 114, 115, 116, 118, 119}},
        {kItemDissPIControl,
         {kPinDissPIControlInput},
         {kPinDissPIControlOutput},
         {100, 101, 102, 103, 112, 113, 114, 115, 116, 120, 121, 122, 123}},
        {kItemPLLPIControl,
         {kPinPLLPIControlInput},
         {kPinPLLPIControlOutput},
         {100, 101, 102, 103, 112, 113, 114, 115, 116, 120, 121, 122, 123}},
        {kItemAuxPIController,
         {kPinAuxPIControllerInput},
         {kPinAuxPIControllerOutput},
         {100, 101, 102, 103, 105, 106, 107, 108}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        auto pItem = ExpectDeliveredEntry(profile, c.eType, c.inputs, c.outputs, c.params);
        ASSERT_TRUE(pItem);
        // The cast accepts derived classes, so it holds for the loops and the lock-ins alike.
        EXPECT_NE(dynamic_cast<CHWPrimitive*>(pItem.get()), nullptr);
    }

    // A delivered loop has controller controls that ramp, and its defaults.
    auto pKelvin = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(kItemKelvinPIController));
    ASSERT_TRUE(pKelvin);
    // The set point and the lower bound must be marked in the palette itself as values the
    // controller ramps, as the hand-built descriptor does through m_nDefParamID.
    EXPECT_TRUE(PITestParam(*pKelvin, 100).IsLmqControl());
    EXPECT_TRUE(PITestParam(*pKelvin, 118).IsLmqControl());
    PITestExpectLimits(*pKelvin, 100, 1.0);
    EXPECT_EQ(PITestUnit(*pKelvin, 113), L"V/Vs");
    // The rate of a bound is in the output unit per second, which is V/s while nothing is
    // connected.
    EXPECT_EQ(PITestUnit(*pKelvin, 201, 119), L"V/s");
    auto pPiezo = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(kItemPiezoModulation));
    ASSERT_TRUE(pPiezo);
    // The limit sits on the value inside control 100, so it is read from sub-parameter 200 and not
    // from the control.
    EXPECT_DOUBLE_EQ(PITestParam(*pPiezo, 200, 100).m_vtMax.GetValue<double>(), 1.0);
}
