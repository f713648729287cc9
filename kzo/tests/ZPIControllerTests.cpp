/*
 * Checks how a CZPIController keeps its set point, gains, units and limits in step with the
 * selected feedback input, the feedback mode, STM mode and reports from the hardware layer. The
 * fixture builds the loop through the item manager from descriptors written here; tests change
 * properties under a chosen sender and read back the loop, the memory properties on its input
 * pins, or the calls recorded by m_hix. Selecting an input (130) or a mode (114) loads values from
 * that pin's memory, and editing a gain or the set point writes them back. The KzoInterface
 * singleton is shared state, so it is destroyed and set up again around each test. One test uses
 * the delivered palette instead of the descriptors here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <cwchar>
#include <typeinfo>
#include <vector>

#include "kzo/blocks/HWPrimitive.h"
#include "kzo/blocks/ZPIController.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/VtUtil.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/ItemXmlIO.h"

namespace {

// Adds a composite control whose value is sub-property 200 and whose rate is 201. Tests reach the
// value by passing the composite's ID as well, so (200, 100) is the set point and (200, 120) the
// lower bound.
void ZPITestControl(DescriptorBuilder& builder, int32_t nID, const wchar_t* pszName)
{
    builder.Param(nID, pszName, KYV_COMPOSITE, 0);
    builder.LastParam().m_nDefParamID = 12569;
    builder.SubParam(200, L"Value", KYV_R8, 1, 0.0).SubParam(201, L"Rate", KYV_R8, 1, 1.0);
    // LastParam still refers to the composite here, so the limits are written straight into its
    // sub-entry 200. This has to follow the SubParam call, because at() throws for an ID that has
    // not been added.
    CKzoParamInfo& value = *builder.LastParam().m_pSubParamInfos->at(200);
    value.m_vtMinValue = KYVVARIANT(-1e9);
    value.m_vtMaxValue = KYVVARIANT(1e9);
}

// The loop as the palette describes it, with the memory properties on every feedback input.
CClassRefPtr<CKzoItemInfo> ZPITestDescriptor()
{
    // The ranges given here are mostly a wide ±1e9, so narrower limits seen later, such as
    // ±50000000 on the set point, show what the loop itself has set.
    DescriptorBuilder builder(kItemZPIController);
    builder.GeneralProperties();
    ZPITestControl(builder, 100, L"Set Point");
    ZPITestControl(builder, 120, L"Lower Bound");
    ZPITestControl(builder, 121, L"Upper Bound");
    for (int32_t nID : {101, 102, 103, 115, 119, 122, 123, 124, 125, 126, 127, 128, 129})
        builder.Param(nID, L"Value", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    builder.Param(110, L"Proportional Gain", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    builder.Param(111, L"Integral Gain", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    builder.Param(112, L"Loop", KYV_I4, 1, int32_t{0});
    builder.Param(113, L"Tip Control", KYV_I4, 0, int32_t{4})
        .Options({L"Freeze", L"Retract", L"Reset", L"Unlimit", L"Bounded", L"Refused"});
    // Options are numbered from 0, so value 1 reads as "Mode B" and value 2 as "Mode C".
    builder.Param(114, L"Feedback Mode", KYV_I4, 0, int32_t{0}).Options({L"Mode A", L"Mode B", L"Mode C"});
    builder.Param(116, L"Polarity", KYV_I4, 1, int32_t{0});
    builder.Param(117, L"Range", KYV_R8, 1, 1.0).Range(0.0, 1e9);
    builder.Param(118, L"STM Mode", KYV_BOOL, 1, false);
    // The range reaches past the ten inputs on purpose of the selection tests: 12 is a permitted
    // value but has no pin behind it.
    builder.Param(130, L"Feedback Input", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{20});
    builder.InPin(kPinZPIControllerControllerInput, L"Controller Input");
    for (int i = 0; i < CZPIController::kFeedbackInputs; ++i) {
        // Input pin types are two apart, while index i counts from 0 and the pin names from 1.
        // Index 3 gives the first type plus 6, which is kPinZPIControllerFeedbackInput4In.
        builder.InPin(static_cast<EKzoPinType>(kPinZPIControllerFeedbackInput1In + 2 * i),
                      L"Feedback " + std::to_wstring(i));
        // Per-input memory: 100 holds the set point, 101 and 102 the proportional and integral
        // gain of mode 0, 103 and 104 those of mode 1, and 106 belongs to mode 2.
        for (int32_t nID = 100; nID <= 106; ++nID)
            builder.PinParam(nID, L"Memory", KYV_R8, 1, 0.0);
    }
    builder.OutPin(kPinZPIControllerOutput, L"Output");
    return builder.Build();
}

// A window whose Z Range (204) takes over the limits and unit of the loop's set point once its Z
// pin is reached from the loop's output.
CClassRefPtr<CKzoItemInfo> ZPITestWindowDescriptor()
{
    DescriptorBuilder builder(kItemScanAreaWindow);
    builder.GeneralProperties();
    builder.Param(204, L"Z Range", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    builder.InPin(kPinScanAreaWindowXPositionIn, L"X")
        .InPin(kPinScanAreaWindowYPositionIn, L"Y")
        .InPin(kPinScanAreaWindowZChannelIn, L"Z");
    return builder.Build();
}

// A pass-through stage that can sit between the loop's output and the window's Z input, to show
// that the window is also found one item further on.
CClassRefPtr<CKzoItemInfo> ZPITestProcessorDescriptor()
{
    DescriptorBuilder builder(kItemScanProcessor);
    builder.GeneralProperties();
    builder.InPin(kPinScanProcessorInput655, L"Z In").OutPin(kPinScanProcessorZOut, L"Z Out");
    return builder.Build();
}

// Owns one freshly created loop per test, together with the recording hardware layer it talks to.
class ZPIControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dropping the singleton first keeps registrations from an earlier test out of this one;
        // the layer must be registered before the item is created.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHixInterface(&m_hix);
        m_info = ZPITestDescriptor();
        m_pItem = CKzoItemManager::Instance()->CreateItem(m_info.get());
        ASSERT_TRUE(m_pItem);
        m_pLoop = dynamic_cast<CZPIController*>(m_pItem.get());
        ASSERT_NE(m_pLoop, nullptr);
        // Calls made while the item was being created are discarded, so tests count just what
        // their own steps cause.
        m_hix.Clear();
    }
    void TearDown() override
    {
        // The item goes before the interface. Left to the member destructors, it would be
        // destroyed only after TearDown had already removed the singleton.
        m_pItem.reset();
        KzoInterface::Destroy();
    }

    // Returns a copy of a property, so a test may alter it without touching the loop. A composite
    // ID of -1 means a top-level property.
    CKzoParam Param(int32_t nID, int32_t nCompositeID = -1)
    {
        CKzoParam param;
        EXPECT_TRUE(m_pLoop->GetProperty(nID, param, nCompositeID)) << nID << "/" << nCompositeID;
        return param;
    }
    double Value(int32_t nID, int32_t nCompositeID = -1) { return Param(nID, nCompositeID).m_vtValue.GetValue<double>(); }
    // Reads what an input pin remembers, whether or not that input is selected; nInput counts from
    // 0.
    double Memory(int nInput, int32_t nPropertyID)
    {
        CKzoParam param;
        CKzoPin* pPin = m_pLoop->GetInputPinFromType(static_cast<EKzoPinType>(kPinZPIControllerFeedbackInput1In + 2 * nInput));
        EXPECT_NE(pPin, nullptr);
        if (pPin != nullptr) {
            EXPECT_TRUE(pPin->GetProperty(nPropertyID, param));
        }
        return param.m_vtValue.GetValue<double>();
    }
    // Changes as the operator makes them.
    void SetDouble(int32_t nID, double dValue, int32_t nCompositeID = -1)
    {
        // Sender 0 stands for the operator. Tests that imitate a file, the item itself or a build
        // pass a KZO_SENDER_ value instead.
        SSenderInfo user{0, -1};
        EXPECT_TRUE(m_pLoop->SetDoublePropertyValue(nID, dValue, &user, true, nCompositeID));
    }
    void SetInt(int32_t nID, int32_t nValue)
    {
        SSenderInfo user{0, -1};
        EXPECT_TRUE(m_pLoop->SetIntPropertyValue(nID, nValue, &user, true));
    }
    void SetBool(int32_t nID, bool bValue)
    {
        SSenderInfo user{0, -1};
        EXPECT_TRUE(m_pLoop->SetBoolPropertyValue(nID, bValue, &user, true));
    }

    FakeHix m_hix;
    CClassRefPtr<CKzoItemInfo> m_info;
    std::unique_ptr<CKzoItem> m_pItem;
    // Non-owning view of m_pItem with its concrete type; it dangles once TearDown has reset the
    // owner.
    CZPIController* m_pLoop = nullptr;
};

} // namespace

TEST_F(ZPIControllerTest, FactoryBuildsTheAggregateLoop)
{
    // typeid compares the exact dynamic type, so a class derived from CZPIController would fail
    // here although the cast in SetUp would accept it.
    EXPECT_EQ(typeid(*m_pItem), typeid(CZPIController));
    EXPECT_TRUE(m_pLoop->IsPIControlItem());
    EXPECT_TRUE(m_pLoop->IsAggregate());
}

TEST_F(ZPIControllerTest, NewItemHasEachFeedbackInputsDefaults)
{
    for (int i = 0; i < CZPIController::kFeedbackInputs; ++i) {
        SCOPED_TRACE(i);
        CKzoPin* pPin = m_pLoop->GetInputPinFromType(static_cast<EKzoPinType>(kPinZPIControllerFeedbackInput1In + 2 * i));
        ASSERT_NE(pPin, nullptr);
        // Input 0 starts as a frequency in Hz, input 1 as a phase-like value in deg with range
        // 180, and the other eight as plain 1 V inputs.
        EXPECT_DOUBLE_EQ(pPin->GetRange(), i == 0 ? 50000000.0 : i == 1 ? 180.0 : 1.0);
        EXPECT_EQ(pPin->GetUnit(), i == 0 ? L"Hz" : i == 1 ? L"deg" : L"V");
    }
    EXPECT_EQ(m_pLoop->GetFBInputPin(), m_pLoop->GetInputPinFromType(kPinZPIControllerFeedbackInput1In));
    EXPECT_DOUBLE_EQ(Value(117), 1.0);
}

TEST_F(ZPIControllerTest, NewItemFollowsItsSelectedInputAndItsRange)
{
    // What loading the item would make of it, so that a saved new item reads back unchanged.
    const CKzoPin* pController = m_pLoop->GetInputPinFromType(kPinZPIControllerControllerInput);
    ASSERT_NE(pController, nullptr);
    // Input 0 is selected on a new item, so the controller input takes its range, and the set
    // point gets the same figure with both signs.
    EXPECT_DOUBLE_EQ(pController->GetRange(), 50000000.0);
    const CKzoParam setPoint = Param(200, 100);
    EXPECT_EQ(setPoint.m_strUnit, L"Hz");
    EXPECT_DOUBLE_EQ(setPoint.m_vtMin.GetValue<double>(), -50000000.0);
    EXPECT_DOUBLE_EQ(setPoint.m_vtMax.GetValue<double>(), 50000000.0);
    // With the range (117) at 1.0, the inner limits are 0.95 of it and the outer limits the full
    // value, each with both signs.
    EXPECT_DOUBLE_EQ(Value(115), -0.95);
    EXPECT_DOUBLE_EQ(Value(119), 0.95);
    EXPECT_DOUBLE_EQ(Value(122), 1.0);
    EXPECT_DOUBLE_EQ(Value(123), -1.0);
}

// Editing a gain or the set point on the loop copies the number into the selected pin's memory.
// The copy must carry the value alone: the memory's own name, unit and limits have to survive,
// which is why they are compared before and after.
TEST_F(ZPIControllerTest, MirroredValuesKeepTheMemorysNameAndValueRange)
{
    CKzoPin* pPin = m_pLoop->GetFBInputPin();
    ASSERT_NE(pPin, nullptr);
    struct Case {
        int32_t nID;
        int32_t nCompositeID;
        int32_t nPropertyID;
        double dValue;
    };
    // Pairs each loop property with its memory in mode 0: 110 goes to 101, 111 to 102, and the set
    // point's value to 100.
    const Case cases[] = {{110, -1, 101, 4.0}, {111, -1, 102, 5.0}, {200, 100, 100, 6.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPropertyID);
        CKzoParam before;
        ASSERT_TRUE(pPin->GetProperty(c.nPropertyID, before));
        SetDouble(c.nID, c.dValue, c.nCompositeID);
        CKzoParam after;
        ASSERT_TRUE(pPin->GetProperty(c.nPropertyID, after));
        EXPECT_DOUBLE_EQ(after.m_vtValue.GetValue<double>(), c.dValue);
        EXPECT_EQ(after.m_strName, before.m_strName);
        EXPECT_EQ(after.m_strUnit, before.m_strUnit);
        EXPECT_TRUE(CVtUtil::IsEqual(after.m_vtMin, before.m_vtMin));
        EXPECT_TRUE(CVtUtil::IsEqual(after.m_vtMax, before.m_vtMax));
    }
}

TEST_F(ZPIControllerTest, EachFeedbackInputRemembersItsSetPointAndGains)
{
    SetDouble(200, 0.5, 100);
    SetDouble(110, 11.0);
    SetDouble(111, 12.0);
    // Selecting input 3 must leave input 0's 0.5, 11 and 12 in its memory; the edits that follow
    // belong to input 3.
    SetInt(130, 3);
    EXPECT_EQ(m_pLoop->GetFBInputPin(), m_pLoop->GetInputPinFromType(kPinZPIControllerFeedbackInput4In));
    SetDouble(200, -0.25, 100);
    SetDouble(110, 31.0);
    SetDouble(111, 32.0);

    SetInt(130, 0);
    EXPECT_DOUBLE_EQ(Value(200, 100), 0.5);
    EXPECT_DOUBLE_EQ(Value(110), 11.0);
    EXPECT_DOUBLE_EQ(Value(111), 12.0);

    SetInt(130, 3);
    EXPECT_DOUBLE_EQ(Value(200, 100), -0.25);
    EXPECT_DOUBLE_EQ(Value(110), 31.0);
    // An edit made after coming back to an input must update that input's memory too. 33.0
    // replaces 31.0 for input 3, while input 0 keeps 11.0.
    SetDouble(110, 33.0);
    SetInt(130, 0);
    EXPECT_DOUBLE_EQ(Value(110), 11.0);
    EXPECT_DOUBLE_EQ(Memory(3, 101), 33.0);
    EXPECT_DOUBLE_EQ(Memory(0, 101), 11.0);
}

TEST_F(ZPIControllerTest, FeedbackModeLoadsItsOwnGainsAndIntegralUnit)
{
    SetDouble(110, 1.0);
    SetDouble(111, 2.0);
    // Units are built from the selected input's unit, here Hz. The integral gain reads V/Hzs in
    // mode 0 but V/s in mode 1.
    EXPECT_EQ(Param(111).m_strUnit, L"V/Hzs");
    EXPECT_EQ(Param(110).m_strUnit, L"V/Hz");
    SetInt(114, 1);
    // Mode 1 has its own pair of gains on the same input, still at the descriptor's 0.0, so the
    // 1.0 entered in mode 0 must not carry over.
    EXPECT_DOUBLE_EQ(Value(110), 0.0);
    SetDouble(110, 5.0);
    SetDouble(111, 6.0);
    EXPECT_EQ(Param(111).m_strUnit, L"V/s");
    EXPECT_DOUBLE_EQ(Memory(0, 103), 5.0);
    EXPECT_DOUBLE_EQ(Memory(0, 104), 6.0);
    SetInt(114, 0);
    EXPECT_DOUBLE_EQ(Value(110), 1.0);
    EXPECT_DOUBLE_EQ(Value(111), 2.0);
    SetInt(114, 1);
    EXPECT_DOUBLE_EQ(Value(110), 5.0);
    EXPECT_DOUBLE_EQ(Value(111), 6.0);
}

// Mode 2 belongs to STM mode. Leaving STM mode while it is chosen puts the mode back to 0 and
// withdraws the third option; entering STM mode again offers the option but does not have to
// select it.
TEST_F(ZPIControllerTest, LeavingSTMModeInModeTwoFallsBackAndHidesModeTwo)
{
    SetBool(118, true);
    SetInt(114, 2);
    SetBool(118, false);
    EXPECT_EQ(Param(114).m_vtValue.GetValue<int32_t>(), 0);
    EXPECT_EQ(Param(114).m_mapOptions.size(), 2u);
    SetBool(118, true);
    ASSERT_EQ(Param(114).m_mapOptions.size(), 3u);
    EXPECT_EQ(Param(114).m_mapOptions.at(2), L"Mode C");
}

TEST_F(ZPIControllerTest, STMModeKeepsTheSetPointOnThePolaritysSide)
{
    CKzoPin* pInput = m_pLoop->GetInputPinFromType(kPinZPIControllerFeedbackInput3In);
    ASSERT_NE(pInput, nullptr);
    // The set point of -2.0 is stored on input 2, and its pin range is changed while input 0 is
    // selected, so the limits and sign checked below come from the later selection.
    SetInt(130, 2);
    SetDouble(200, -2.0, 100);
    SetInt(130, 0);
    pInput->SetRange(10.0);
    SetBool(118, true);
    SetInt(130, 2);
    // With the initial polarity the set point may run from 0 to the pin range of 10, and the
    // remembered -2.0 is turned into 2.0 instead of being cut to 0.
    EXPECT_DOUBLE_EQ(Param(200, 100).m_vtMin.GetValue<double>(), 0.0);
    EXPECT_DOUBLE_EQ(Param(200, 100).m_vtMax.GetValue<double>(), 10.0);
    EXPECT_DOUBLE_EQ(Value(200, 100), 2.0);

    // The controller reports the other polarity: the rule is applied again and sent.
    CKzoParam polarity = Param(116);
    polarity.m_vtValue = KYVVARIANT(int32_t{1});
    // Cleared just before the report, so the single call counted below is the corrected set point
    // going out, not something from the earlier steps.
    m_hix.Clear();
    m_pLoop->OnPropertyChangeFromHW(116, polarity, nullptr);
    EXPECT_DOUBLE_EQ(Param(200, 100).m_vtMin.GetValue<double>(), -10.0);
    EXPECT_DOUBLE_EQ(Param(200, 100).m_vtMax.GetValue<double>(), 0.0);
    EXPECT_DOUBLE_EQ(Value(200, 100), -2.0);
    EXPECT_EQ(m_hix.Count("SetHardwarespaceVariablesParam"), 1u);
}

TEST_F(ZPIControllerTest, STMModeKeepsTheGainsPositive)
{
    SetDouble(110, -3.0);
    SetDouble(111, -4.0);
    SetBool(118, true);
    // Entering STM mode flips negative gains to their magnitude. The proportional gain's lower
    // limit is 1e-17, which keeps it above zero, while the integral gain may be exactly 0.
    EXPECT_DOUBLE_EQ(Value(110), 3.0);
    EXPECT_DOUBLE_EQ(Value(111), 4.0);
    EXPECT_DOUBLE_EQ(Param(110).m_vtMin.GetValue<double>(), 1e-17);
    EXPECT_DOUBLE_EQ(Param(111).m_vtMin.GetValue<double>(), 0.0);
    SetBool(118, false);
    EXPECT_DOUBLE_EQ(Param(110).m_vtMin.GetValue<double>(), -100000000.0);
}

// Changing the range rescales both pairs of limits: 8.0 × 0.95 gives ±7.6 for 115 and 119, and
// ±8.0 for 122 and 123.
TEST_F(ZPIControllerTest, RangeSetsTheDerivedLimits)
{
    SetDouble(117, 8.0);
    EXPECT_DOUBLE_EQ(Value(115), -7.6);
    EXPECT_DOUBLE_EQ(Value(119), 7.6);
    EXPECT_DOUBLE_EQ(Value(122), 8.0);
    EXPECT_DOUBLE_EQ(Value(123), -8.0);
}

// The valid indices are 0 to 9. With 12 selected, gains and set point still change on the loop
// itself, but there is no pin to mirror them to, so the memories of the ten inputs stay at 0.
TEST_F(ZPIControllerTest, SelectedInputOutsideTheTenGivesNoPinAndTouchesNoMemory)
{
    SSenderInfo file{KZO_SENDER_FILE, -1};
    ASSERT_TRUE(m_pLoop->SetIntPropertyValue(130, 12, &file));
    EXPECT_EQ(m_pLoop->GetFBInputPin(), nullptr);
    SetDouble(200, 0.75, 100);
    SetDouble(110, 9.0);
    SetDouble(111, 8.0);
    EXPECT_DOUBLE_EQ(Value(110), 9.0);
    for (int i = 0; i < CZPIController::kFeedbackInputs; ++i)
        for (int32_t nID = 100; nID <= 106; ++nID)
            EXPECT_DOUBLE_EQ(Memory(i, nID), 0.0) << i << "/" << nID;
}

TEST_F(ZPIControllerTest, ScanLocksTheFeedbackModeUntilItStops)
{
    struct Case {
        const wchar_t* pszType;
        bool bLocked;
    };
    // The procedure type must match exactly, including case: "Scan" locks the mode and "scan" does
    // not.
    const Case cases[] = {{L"Scan", true},     {L"Image + Spectroscopy", true}, {L"MPI Bias", true},
                          {L"MPI Z", true},    {L"Spec Along a Line", true},    {L"Global Procedure", false},
                          {L"scan", false}};
    for (const Case& c : cases) {
        // The iterator-pair constructor narrows each wide character separately, which works
        // because these names are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.pszType, c.pszType + std::wcslen(c.pszType)));
        m_hix.SetProcedure(c.pszType);
        // A new recorder per case, attached before the start, counts that start alone. A procedure
        // that does not lock must send no control notification.
        ItemNotifyRecorder recorder(*m_pLoop);
        m_pLoop->OnProcedureStart();
        EXPECT_EQ((Param(114).m_dwControlState & KZO_PARAM_DISABLED) != 0, c.bLocked);
        EXPECT_EQ(recorder.Count(KZO_NOTIFY_PARAM_CONTROL), c.bLocked ? 1u : 0u);
        m_pLoop->OnProcedureStop();
        EXPECT_EQ(Param(114).m_dwControlState & KZO_PARAM_DISABLED, 0u);
    }
}

// A mode change brackets itself with a store and a restore call to the hardware layer, in that
// order and with no other call between them.
TEST_F(ZPIControllerTest, MarkedModeChangeIsWrappedInStoreAndRestore)
{
    SetInt(114, 1);
    const auto names = m_hix.Names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "StoreZPIFeedbackParameter");
    EXPECT_EQ(names[1], "ReStoreZPIFeedbackParameter");

    // Destroying the interface drops the registered layer. The mode must still change, with no
    // calls recorded.
    KzoInterface::Destroy();
    m_hix.Clear();
    SetInt(114, 2);
    EXPECT_EQ(Param(114).m_vtValue.GetValue<int32_t>(), 2);
    EXPECT_TRUE(m_hix.Names().empty());
}

// The feedback text is captured when a procedure starts. Passing false returns that capture even
// after the mode has changed, so "Mode B" is held; passing true reads the present mode and gives
// "Mode A".
TEST_F(ZPIControllerTest, SnapshotCarriesTheFeedbackModeText)
{
    SetInt(114, 1);
    m_pLoop->OnProcedureStart();
    tagPIControllerInfo info;
    EXPECT_TRUE(m_pLoop->GetPIControlerInfo(info, false));
    EXPECT_EQ(info.strFeedbackType, L"Mode B");
    SSenderInfo self{KZO_SENDER_SELF, -1};
    m_pLoop->SetIntPropertyValue(114, 0, &self);
    tagPIControllerInfo held;
    EXPECT_TRUE(m_pLoop->GetPIControlerInfo(held, false));
    EXPECT_EQ(held.strFeedbackType, L"Mode B");
    tagPIControllerInfo fresh;
    EXPECT_TRUE(m_pLoop->GetPIControlerInfo(fresh, true));
    EXPECT_EQ(fresh.strFeedbackType, L"Mode A");
}

TEST_F(ZPIControllerTest, ScanAreaWindowFollowsTheSetPointsRangeAndUnit)
{
    // Runs once with the window wired straight to the loop and once through the processor; both
    // routes must find the same window.
    for (const bool bThroughProcessor : {false, true}) {
        SCOPED_TRACE(bThroughProcessor);
        auto windowInfo = ZPITestWindowDescriptor();
        auto pWindow = CKzoItemManager::Instance()->CreateItem(windowInfo.get());
        ASSERT_TRUE(pWindow);
        CKzoPin* pLoopOut = m_pLoop->GetOutputPinFromType(kPinZPIControllerOutput);
        CKzoPin* pWindowIn = pWindow->GetInputPinFromType(kPinScanAreaWindowZChannelIn);
        auto processorInfo = ZPITestProcessorDescriptor();
        std::unique_ptr<CKzoItem> pProcessor;
        if (bThroughProcessor) {
            pProcessor = std::make_unique<CHWPrimitive>(77, processorInfo.get());
            pProcessor->Create(-1, nullptr);
            ASSERT_EQ(CKzoItem::ConnectItem(m_pLoop, pLoopOut, pProcessor.get(),
                                            pProcessor->GetInputPinFromType(kPinScanProcessorInput655)),
                      0);
            ASSERT_EQ(CKzoItem::ConnectItem(pProcessor.get(), pProcessor->GetOutputPinFromType(kPinScanProcessorZOut),
                                            pWindow.get(), pWindowIn),
                      0);
        } else {
            ASSERT_EQ(CKzoItem::ConnectItem(m_pLoop, pLoopOut, pWindow.get(), pWindowIn), 0);
        }
        EXPECT_EQ(m_pLoop->GetConnectedSAWItem(), pWindow.get());

        SSenderInfo self{KZO_SENDER_SELF, -1};
        // Limits that are not symmetric, -3 to 4, show that both ends are carried over rather than
        // derived from one another.
        m_pLoop->SetMinMaxValue(200, KYVVARIANT(-3.0), KYVVARIANT(4.0), &self, 100);
        CKzoParam window;
        ASSERT_TRUE(pWindow->GetProperty(204, window));
        EXPECT_DOUBLE_EQ(window.m_vtMin.GetValue<double>(), -3.0);
        EXPECT_DOUBLE_EQ(window.m_vtMax.GetValue<double>(), 4.0);
        m_pLoop->SetLmqCtrlUnit(L"nA", 100, reinterpret_cast<void*>(KZO_SENDER_SELF));
        ASSERT_TRUE(pWindow->GetProperty(204, window));
        EXPECT_EQ(window.m_strUnit, L"nA");
        EXPECT_EQ(Param(200, 100).m_strUnit, L"nA");

        // Cutting only the far link leaves the loop joined to the processor, yet no window may be
        // reported. The links are then removed because the loop outlives the window and processor,
        // which end with this pass.
        if (bThroughProcessor) {
            CKzoItem::RemoveConnection(pProcessor.get(), pProcessor->GetOutputPinFromType(kPinScanProcessorZOut),
                                       pWindow.get(), pWindowIn);
            EXPECT_EQ(m_pLoop->GetConnectedSAWItem(), nullptr);
            CKzoItem::RemoveConnection(m_pLoop, pLoopOut, pProcessor.get(),
                                       pProcessor->GetInputPinFromType(kPinScanProcessorInput655));
        } else {
            CKzoItem::RemoveConnection(m_pLoop, pLoopOut, pWindow.get(), pWindowIn);
        }
        EXPECT_EQ(m_pLoop->GetConnectedSAWItem(), nullptr);
    }
}

// The include range and its two limits are kept per input like the set point: input 4 starts
// without one, and returning to input 0 brings back true with -0.5 and 0.5.
TEST_F(ZPIControllerTest, IncludeRangeOfTheSetPointIsRememberedPerInput)
{
    SSenderInfo user{0, -1};
    ASSERT_TRUE(m_pLoop->SetIncludeRange(200, true, &user, 100));
    ASSERT_TRUE(m_pLoop->SetIncludeLimits(200, -0.5, 0.5, &user, 100));
    SetInt(130, 4);
    EXPECT_FALSE(Param(200, 100).m_bIncludeRange);
    SetInt(130, 0);
    const CKzoParam value = Param(200, 100);
    EXPECT_TRUE(value.m_bIncludeRange);
    EXPECT_DOUBLE_EQ(value.m_vtIncludeLimit1.GetValue<double>(), -0.5);
    EXPECT_DOUBLE_EQ(value.m_vtIncludeLimit2.GetValue<double>(), 0.5);
}

// Files that store the bounds as plain properties 101 and 102 must end up with them in the
// composites 120 and 121.
TEST_F(ZPIControllerTest, OlderFileBoundsLandInTheBoundControls)
{
    FakeIHLFile file;
    file.SetFlag(1);
    std::wstring xml = L"<Item><Properties><Property Id=\"101\" Type=\"Value\" Value=\"-0.5\"/>"
                       L"<Property Id=\"102\" Type=\"Value\" Value=\"0.75\"/></Properties></Item>";
    // A fatal assertion inside a helper returns from that helper alone; this wrapper ends the test
    // too, so the values are not checked after a failed read.
    ASSERT_NO_FATAL_FAILURE(ReadItemXml(*m_pLoop, xml, file));
    EXPECT_DOUBLE_EQ(Value(200, 120), -0.5);
    EXPECT_DOUBLE_EQ(Value(200, 121), 0.75);
    // Moving a bound while loading does not count as an edit.
    EXPECT_EQ(Param(200, 120).m_bModified, 0);
}

TEST_F(ZPIControllerTest, UpgradedConnectionMovesTheOlderGainsIntoTheInputsMemory)
{
    SSenderInfo file{KZO_SENDER_FILE, -1};
    // Gives every older gain a distinct value, ID minus 120, so 124 holds 4.0 and 129 holds 9.0
    // and a mixed-up pair would show.
    for (int32_t nID = 124; nID <= 129; ++nID)
        ASSERT_TRUE(m_pLoop->SetDoublePropertyValue(nID, nID - 120.0, &file));
    ASSERT_TRUE(m_pLoop->SetDoublePropertyValue(110, 1.5, &file));
    ASSERT_TRUE(m_pLoop->SetDoublePropertyValue(111, 2.5, &file));
    ASSERT_TRUE(m_pLoop->SetDoublePropertyValue(200, 0.125, &file, false, 100));
    // The argument is the zero-based input index, so 5 selects the pin named Input6In.
    m_pLoop->UpgradeZPIConnection(5);
    EXPECT_EQ(m_pLoop->GetFBInputPin(), m_pLoop->GetInputPinFromType(kPinZPIControllerFeedbackInput6In));
    // Mode 0 takes the values in use; modes 1 and 2 the older pairs.
    EXPECT_DOUBLE_EQ(Memory(5, 101), 1.5);
    EXPECT_DOUBLE_EQ(Memory(5, 102), 2.5);
    // These come from 126 (6.0) and 129 (9.0). The 4.0 and 5.0 in 124 and 125 are not used for
    // mode 0, which takes 1.5 and 2.5 from 110 and 111.
    EXPECT_DOUBLE_EQ(Memory(5, 103), 6.0);
    EXPECT_DOUBLE_EQ(Memory(5, 106), 9.0);
    EXPECT_DOUBLE_EQ(Memory(5, 100), 0.125);
    EXPECT_DOUBLE_EQ(Value(110), 1.5);
    EXPECT_DOUBLE_EQ(Value(200, 100), 0.125);
}

TEST_F(ZPIControllerTest, ConnectedFeedbackInputTakesTheSourcesGainAndUnit)
{
    auto sourceInfo = DescriptorBuilder(kTestKindB).InPin(kTestPinIn705).OutPin(kTestPinOut300).Build();
    CHWPrimitive source(78, sourceInfo.get());
    source.Create(-1, nullptr);
    CKzoPin* pOut = source.GetOutputPinFromType(kTestPinOut300);
    // Gain and unit are set before connecting, because the input reads them when the link is made:
    // a gain of 20 becomes a range of 20.
    pOut->SetGain(20.0f);
    pOut->SetUnit(L"nA");
    CKzoPin* pIn = m_pLoop->GetInputPinFromType(kPinZPIControllerFeedbackInput2In);
    ASSERT_EQ(CKzoItem::ConnectItem(&source, pOut, m_pLoop, pIn), 0);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 20.0);
    EXPECT_EQ(pIn->GetUnit(), L"nA");
    SetInt(130, 1);
    EXPECT_EQ(Param(200, 100).m_strUnit, L"nA");
    EXPECT_EQ(Param(110).m_strUnit, L"V/nA");
    EXPECT_DOUBLE_EQ(Param(200, 100).m_vtMax.GetValue<double>(), 20.0);
    // Unplugging returns the input to its own defaults of 180 deg. It also detaches the source, a
    // local that is destroyed before the loop.
    CKzoItem::RemoveConnection(&source, pOut, m_pLoop, pIn);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 180.0);
    EXPECT_EQ(pIn->GetUnit(), L"deg");
}

TEST_F(ZPIControllerTest, DeliveredPaletteEntryBuildsAWorkingLoop)
{
    CItemProfile profile;
    // The palette is looked up in the module folder, so defaultpalette.xml has to be present there
    // for this test to run.
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    CKzoItemInfo* pInfo = profile.GetItemInfoFromType(kItemZPIController);
    ASSERT_NE(pInfo, nullptr);
    std::vector<EKzoPinType> inputs;
    for (const auto& pPin : pInfo->GetInPinInfo())
        inputs.push_back(pPin->m_ePinType);
    // The comparison covers order as well as content: the controller input first, then the ten
    // feedback inputs.
    const std::vector<EKzoPinType> expected{
        kPinZPIControllerControllerInput,  kPinZPIControllerFeedbackInput1In, kPinZPIControllerFeedbackInput2In,
        kPinZPIControllerFeedbackInput3In, kPinZPIControllerFeedbackInput4In, kPinZPIControllerFeedbackInput5In,
        kPinZPIControllerFeedbackInput6In, kPinZPIControllerFeedbackInput7In, kPinZPIControllerFeedbackInput8In,
        kPinZPIControllerFeedbackInput9In, kPinZPIControllerFeedbackInput10In};
    EXPECT_EQ(inputs, expected);
    ASSERT_EQ(pInfo->GetOutPinInfo().size(), 1u);
    EXPECT_EQ(pInfo->GetOutPinInfo().front()->m_ePinType, kPinZPIControllerOutput);
    for (int32_t nID : {100, 101, 102, 103, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124,
                        125, 126, 127, 128, 129, 130})
        EXPECT_NE(pInfo->GetParamInfo(nID), nullptr) << nID;

    auto pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
    ASSERT_TRUE(pItem);
    auto* pLoop = dynamic_cast<CZPIController*>(pItem.get());
    ASSERT_NE(pLoop, nullptr);
    CKzoParam mode;
    ASSERT_TRUE(pLoop->GetProperty(114, mode));
    EXPECT_EQ(mode.m_mapOptions.size(), 3u);
    CKzoParam memory;
    EXPECT_TRUE(pLoop->GetInputPinFromType(kPinZPIControllerFeedbackInput10In)->GetProperty(106, memory));
    EXPECT_EQ(memory.m_strUnit, L"V/s");
    SSenderInfo user{0, -1};
    // A round trip through another input: the gain of 4.0 set on input 0 must return with its V/Hz
    // unit after input 1 has shown its own deg and 180.
    ASSERT_TRUE(pLoop->SetDoublePropertyValue(110, 4.0, &user, true));
    ASSERT_TRUE(pLoop->SetIntPropertyValue(130, 1, &user, true));
    CKzoParam setPoint;
    ASSERT_TRUE(pLoop->GetProperty(200, setPoint, 100));
    EXPECT_EQ(setPoint.m_strUnit, L"deg");
    EXPECT_DOUBLE_EQ(setPoint.m_vtMax.GetValue<double>(), 180.0);
    ASSERT_TRUE(pLoop->SetIntPropertyValue(130, 0, &user, true));
    CKzoParam gain;
    ASSERT_TRUE(pLoop->GetProperty(110, gain));
    EXPECT_DOUBLE_EQ(gain.m_vtValue.GetValue<double>(), 4.0);
    EXPECT_EQ(gain.m_strUnit, L"V/Hz");
}

TEST_F(ZPIControllerTest, ControllerValuesReachTheirConsequences)
{
    struct Case {
        int32_t nID;
        int32_t nValue;
        const char* pszCall;   // what the communication layer is asked, or null
    };
    const Case cases[] = {{113, 2, nullptr}, {117, 0, "UpdateChannelPhysFS"}, {130, 4, "ActivateProperty"},
                          {112, 1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nID);
        m_hix.Clear();
        CKzoParam param = Param(c.nID);
        // The range is a floating-point property, so its case sends 5.0 and ignores the table's
        // integer.
        if (c.nID == 117)
            param.m_vtValue = KYVVARIANT(5.0);
        else
            param.m_vtValue = KYVVARIANT(c.nValue);
        // Applies the value as one reported by the hardware. A range change asks for
        // UpdateChannelPhysFS and an input change for ActivateProperty; the tip control and loop
        // values are taken without any call back.
        m_pLoop->OnPropertyChangeFromHW(c.nID, param, nullptr);
        const auto names = m_hix.Names();
        if (c.pszCall == nullptr) {
            EXPECT_TRUE(names.empty());
        } else {
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(names[0], c.pszCall);
        }
    }
    EXPECT_EQ(Param(113).m_vtValue.GetValue<int32_t>(), 2);
    EXPECT_EQ(Param(130).m_vtValue.GetValue<int32_t>(), 4);
    EXPECT_EQ(m_pLoop->GetFBInputPin(), m_pLoop->GetInputPinFromType(kPinZPIControllerFeedbackInput5In));
}

// Excite items are given a range that spans zero: 0 to 10 becomes -10 to 10. The widening is
// applied to the copy passed in, so the loop's own lower limit stays 0.
TEST_F(ZPIControllerTest, ExciteItemsSeeTheSetPointRangeWidenedToBothSigns)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    m_pLoop->SetMinMaxValue(200, KYVVARIANT(0.0), KYVVARIANT(10.0), &self, 100);
    CKzoParam setPoint = Param(100);
    EXPECT_TRUE(m_pLoop->OnGetExciteProperty(100, setPoint, -1, nullptr));
    CKzoParam value;
    ASSERT_TRUE(setPoint.GetParameter(200, value));
    EXPECT_DOUBLE_EQ(value.m_vtMin.GetValue<double>(), -10.0);
    EXPECT_DOUBLE_EQ(value.m_vtMax.GetValue<double>(), 10.0);
    // The loop's own range is left as it was.
    EXPECT_DOUBLE_EQ(Param(200, 100).m_vtMin.GetValue<double>(), 0.0);
}

TEST_F(ZPIControllerTest, STMCheckFallsBackOnlyWhenLeavingSTMInModeTwo)
{
    struct Case {
        int32_t nMode;
        bool bSTM;
        intptr_t nSender;
        bool bResult;
        int32_t nModeAfter;
    };
    // The fallback needs mode 2, STM off and a sender other than a build; the last three rows each
    // break one of these conditions and must leave the mode alone.
    const Case cases[] = {{2, false, 0, true, 0},  {1, false, 0, false, 1}, {2, true, 0, false, 2},
                          {2, false, KZO_SENDER_BUILD, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nMode << " " << c.bSTM << " " << c.nSender);
        SSenderInfo self{KZO_SENDER_SELF, -1};
        ASSERT_TRUE(m_pLoop->SetIntPropertyValue(114, c.nMode, &self));
        // The check is given a copy holding the proposed STM value; property 118 on the loop is
        // not changed.
        CKzoParam stm = Param(118);
        stm.m_vtValue = KYVVARIANT(c.bSTM);
        SSenderInfo sender{c.nSender, -1};
        EXPECT_EQ(m_pLoop->CheckSTMAndFeedbackMode(stm, &sender), c.bResult);
        EXPECT_EQ(Param(114).m_vtValue.GetValue<int32_t>(), c.nModeAfter);
        // Constrains just the case that fell back: a mode changed by the check must not be marked
        // as modified.
        EXPECT_FALSE(Param(114).m_bModified && c.bResult);
    }
}
