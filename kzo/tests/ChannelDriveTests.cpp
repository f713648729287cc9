/*
 * Exercises CCHDrive through hand-built descriptors and, in one test, through the delivered
 * palette. Tests write with DriveSet, which goes through SetProperty, then read with DriveGet what
 * that write changed elsewhere: limits, pin ranges, units, names, lock flags and the other drive.
 * The state behind most results is the drive range, set directly or taken from a connected input,
 * which the divider exponents then scale down. A CTestModel makes the items, so their pointers are
 * used only inside its scope. The reply test also fills the KzoInterface singleton and therefore
 * destroys it before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/blocks/CHDrive.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/ItemXmlIO.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// Wide bounds for the R8 parameters and for the control sub-parameters. The largest frequency the
// tests reach is 6005, so this limit does not clip it, and any narrower limit a test reads was
// worked out by the drive.
constexpr double kDriveTestLimit = 1.0e9;

// Builds the descriptor of one drive by hand, so tests need no palette file. Parameter ids are the
// same for both drive types; the pins differ, and asking a drive for a pin type of the other kind
// would find nothing in this descriptor.
CClassRefPtr<CKzoItemInfo> DriveTestInfo(EKzoItemType eType = kItemCHDrive1)
{
    DescriptorBuilder builder(eType);
    builder.GeneralProperties();
    // The range literals have to match the value type, double for KYV_R8 and int32_t otherwise.
    // Integer bounds of two thousand million leave room for the extreme exponents that the divider
    // test writes.
    const auto number = [&](int32_t nID, const wchar_t* pszName, uint16_t nType, KYVVARIANT vtDefault) {
        builder.Param(nID, pszName, nType, 1, vtDefault);
        if (nType == KYV_R8)
            builder.Range(-kDriveTestLimit, kDriveTestLimit);
        else
            builder.Range(int32_t{-2000000000}, int32_t{2000000000});
    };
    // A control is a composite without a value of its own: 200 holds the value and 201 the rate.
    // Tests address them as a sub id plus the control's id, for example 200 with composite 115 for
    // the frequency value.
    const auto control = [&](int32_t nID, const wchar_t* pszName) {
        builder.Param(nID, pszName, KYV_COMPOSITE, 0)
            .SubParam(200, L"Value", KYV_R8, 1, 0.0)
            .SubParam(201, L"Rate", KYV_R8, 1, 1.0);
    };
    number(100, L"Drive Range", KYV_R8, 1.0);
    control(101, L"Drive");
    number(102, L"Input A", KYV_I4, int32_t{0});
    number(103, L"Input B", KYV_I4, int32_t{0});
    number(104, L"Mode", KYV_I4, int32_t{0});
    number(105, L"Input C", KYV_I4, int32_t{0});
    number(106, L"Drive Divider", KYV_I4, int32_t{0});
    control(107, L"Offset");
    number(109, L"Old Frequency", KYV_R8, 0.0);
    control(110, L"Amplitude");
    number(111, L"Amplitude Divider", KYV_I4, int32_t{0});
    number(113, L"Upper", KYV_R8, 1.0);
    number(114, L"Lower", KYV_R8, -1.0);
    control(115, L"Frequency");
    control(116, L"Phase");
    number(117, L"Actual Frequency", KYV_R8, 0.0);
    number(118, L"Harmonic Factor", KYV_R8, 0.0);
    builder.Param(119, L"Master", KYV_BOOL, 2, false);
    number(120, L"Amplitude Source", KYV_I4, int32_t{0});
    // Any type other than kItemCHDrive1 gets the second pin set, so only the two drive types make
    // sense as arguments.
    const bool bFirst = eType == kItemCHDrive1;
    for (EKzoPinType ePin :
         bFirst ? std::vector<EKzoPinType>{kPinCHDrive1Input703, kPinCHDrive1Input705, kPinCHDrive1Input707,
                                           kPinCHDrive1Input711, kPinCHDrive1Input715}
                : std::vector<EKzoPinType>{kPinCHDrive2Input717, kPinCHDrive2Input719, kPinCHDrive2Input721,
                                           kPinCHDrive2Input725, kPinCHDrive2Input729})
        builder.InPin(ePin, L"in " + std::to_wstring(ePin));
    for (EKzoPinType ePin :
         bFirst ? std::vector<EKzoPinType>{kPinCHDrive1Output512, kPinCHDrive1Output558, kPinCHDrive1Output610}
                : std::vector<EKzoPinType>{kPinCHDrive2Output516, kPinCHDrive2Output560, kPinCHDrive2Output612})
        builder.OutPin(ePin, L"out " + std::to_wstring(ePin));
    auto info = builder.Build();
    // The control lambda gives no range to its sub-parameters, so their limits are written here,
    // once Build has created them. A composite added with control must also be listed here, or its
    // value and rate keep the default limits.
    for (int32_t nControl : {101, 107, 110, 115, 116})
        for (auto& [nSubID, pSub] : *info->GetParamInfo(nControl)->m_pSubParamInfos) {
            pSub->m_vtMinValue = KYVVARIANT(-kDriveTestLimit);
            pSub->m_vtMaxValue = KYVVARIANT(kDriveTestLimit);
        }
    return info;
}

// Reads the parameter first so that only its value changes and limits, unit and flags go back as
// they were. The ASSERT ends just this helper when the id is unknown; the calling test carries on.
// The outcome of SetProperty is not reported, so callers read the value back.
void DriveSet(CKzoItem& item, int32_t nID, const KYVVARIANT& value, int32_t nCompositeID = -1,
              intptr_t nSender = 0)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param, nCompositeID));
    param.m_vtValue = value;
    // The sender tells the drive where a write comes from. Zero is the ordinary case here, and the
    // divider test passes KZO_SENDER_FILE to write as a file being read would.
    SSenderInfo sender{nSender, -1};
    item.SetProperty(nID, param, &sender, true, nCompositeID);
}

// Uses EXPECT because a function that returns a value cannot use ASSERT. With an unknown id the
// test is marked failed and a default parameter comes back.
CKzoParam DriveGet(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID));
    return param;
}

double DriveDouble(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    return DriveGet(item, nID, nCompositeID).m_vtValue.GetValue<double>();
}

// Looks at the flag of the parameter itself. For a control such as 116 that is the composite, not
// its value 200, so the drive has to lock at that level for these checks to see it.
bool DriveEditable(CKzoItem& item, int32_t nID)
{
    return (DriveGet(item, nID).m_dwControlState & KZO_PARAM_DISABLED) == 0;
}

} // namespace

// Links two drives through the reference pins and follows the roles this gives them. The drive
// that feeds the reference becomes master and the one that receives it becomes slave; parameter
// names, locks and the actual frequency in 117 change with the role and return when the link is
// removed.
TEST(ChannelDrive, ReferenceChainMakesMasterAndSlave)
{
    CTestModel model;
    auto* pMaster = model.Make<CCHDrive>(DriveTestInfo(kItemCHDrive1));
    auto* pSlave = model.Make<CCHDrive>(DriveTestInfo(kItemCHDrive2));
    // A drive outside a reference chain has harmonic factor 0. The link below turns it into 1 on
    // both sides, and removing the link brings the 0 back on the master.
    EXPECT_DOUBLE_EQ(DriveDouble(*pMaster, 118), 0.0);
    // Both drives get distinct non-zero values before they are linked, so it shows which ones
    // survive: the master's phase of 30 is dropped, while the slave's 45 stays.
    DriveSet(*pMaster, 200, 1000.0, 115);
    DriveSet(*pMaster, 200, 30.0, 116);
    DriveSet(*pSlave, 200, 5.0, 115);
    DriveSet(*pSlave, 200, 45.0, 116);

    CKzoPin* pRefOut = pMaster->GetOutputPinFromType(kPinCHDrive1Output558);
    CKzoPin* pRefIn = pSlave->GetInputPinFromType(kPinCHDrive2Input725);
    ASSERT_EQ(CKzoItem::ConnectItem(pMaster, pRefOut, pSlave, pRefIn), 0);
    EXPECT_TRUE(pMaster->IsMasterOscillator());
    EXPECT_FALSE(pSlave->IsMasterOscillator());
    // The master defines the phase reference, so its own phase is forced to 0 and locked. The
    // slave's phase stays open because it is now relative to the master.
    EXPECT_DOUBLE_EQ(DriveDouble(*pMaster, 200, 116), 0.0);
    EXPECT_FALSE(DriveEditable(*pMaster, 116));
    EXPECT_TRUE(DriveEditable(*pSlave, 116));
    EXPECT_DOUBLE_EQ(DriveDouble(*pSlave, 200, 116), 45.0);
    EXPECT_DOUBLE_EQ(DriveDouble(*pMaster, 118), 1.0);
    EXPECT_DOUBLE_EQ(DriveDouble(*pSlave, 118), 1.0);
    // Only the slave may choose a harmonic, since the factor multiplies the frequency it receives.
    EXPECT_TRUE(DriveEditable(*pSlave, 118));
    EXPECT_FALSE(DriveEditable(*pMaster, 118));
    EXPECT_EQ(DriveGet(*pMaster, 115).m_strName, L"Reference Frequency");
    EXPECT_EQ(DriveGet(*pMaster, 116).m_strName, L"Phase Offset");
    EXPECT_EQ(DriveGet(*pSlave, 115).m_strName, L"Frequency Offset Input");
    EXPECT_EQ(DriveGet(*pSlave, 116).m_strName, L"Relative Phase Offset");

    // The slave's actual frequency is the master's frequency times the slave's factor plus the
    // slave's own offset: 1000 * 1 + 5 = 1005. Factor 2 then gives 2005, and moving the master to
    // 3000 gives 3000 * 2 + 5 = 6005.
    EXPECT_DOUBLE_EQ(DriveDouble(*pSlave, 117), 1005.0);
    DriveSet(*pSlave, 118, 2.0);
    EXPECT_DOUBLE_EQ(DriveDouble(*pSlave, 117), 2005.0);
    // This write goes to the master alone, so the slave's new frequency proves that the master
    // passes its change along the chain without the slave being touched.
    DriveSet(*pMaster, 200, 3000.0, 115);
    EXPECT_DOUBLE_EQ(DriveDouble(*pSlave, 117), 6005.0);
    EXPECT_DOUBLE_EQ(DriveDouble(*pMaster, 117), 3000.0);

    ASSERT_EQ(CKzoItem::RemoveConnection(pMaster, pRefOut, pSlave, pRefIn), 0);
    EXPECT_FALSE(pMaster->IsMasterOscillator());
    EXPECT_DOUBLE_EQ(DriveDouble(*pMaster, 118), 0.0);
    EXPECT_TRUE(DriveEditable(*pMaster, 116));
    EXPECT_EQ(DriveGet(*pMaster, 115).m_strName, L"Frequency Offset Input");
}

// The parameters 106 and 111 are exponents of two, not plain divisors. The drive limit is range /
// 2^106, and the amplitude limit divides that once more by 2^111; the offset keeps the whole
// range.
TEST(ChannelDrive, DividerExponentsLimitTheControls)
{
    CTestModel model;
    auto* pDrive = model.Make<CCHDrive>(DriveTestInfo());
    pDrive->SetRangeToLmqControl(10.0, true);
    DriveSet(*pDrive, 106, int32_t{2});
    // Range 10 with exponent 2 gives 10 / 4 = 2.5, on both sides of zero.
    EXPECT_DOUBLE_EQ(DriveGet(*pDrive, 200, 101).m_vtMin.GetValue<double>(), -2.5);
    EXPECT_DOUBLE_EQ(DriveGet(*pDrive, 200, 101).m_vtMax.GetValue<double>(), 2.5);
    EXPECT_DOUBLE_EQ(DriveGet(*pDrive, 200, 107).m_vtMin.GetValue<double>(), -10.0);
    EXPECT_DOUBLE_EQ(DriveGet(*pDrive, 200, 107).m_vtMax.GetValue<double>(), 10.0);
    // The range parameter and the upper and lower limits follow the undivided range. Only the
    // drive control and its input pin 703 show the divided 2.5.
    EXPECT_DOUBLE_EQ(DriveDouble(*pDrive, 100), 10.0);
    EXPECT_DOUBLE_EQ(DriveDouble(*pDrive, 113), 10.0);
    EXPECT_DOUBLE_EQ(DriveDouble(*pDrive, 114), -10.0);
    EXPECT_DOUBLE_EQ(pDrive->GetInputPinFromType(kPinCHDrive1Input703)->GetRange(), 2.5);
    DriveSet(*pDrive, 111, int32_t{1});
    // Amplitude starts at zero, and both exponents count: 10 / 2^2 / 2^1 = 1.25.
    EXPECT_DOUBLE_EQ(DriveGet(*pDrive, 200, 110).m_vtMin.GetValue<double>(), 0.0);
    EXPECT_DOUBLE_EQ(DriveGet(*pDrive, 200, 110).m_vtMax.GetValue<double>(), 1.25);

    // Exponents from a file of any size give finite limits.
    for (int32_t nExponent : {40, 2000000000, -2000000000}) {
        SCOPED_TRACE(nExponent);
        // Sent as a file write, the way such values can arrive without having been typed by an
        // operator.
        DriveSet(*pDrive, 106, nExponent, -1, KZO_SENDER_FILE);
        const double dMax = DriveGet(*pDrive, 200, 101).m_vtMax.GetValue<double>();
        EXPECT_FALSE(std::isnan(dMax));
        EXPECT_GE(dMax, 0.0);
    }
    DriveSet(*pDrive, 106, int32_t{40}, -1, KZO_SENDER_FILE);
    // Exponent 40 is wider than a 32-bit shift allows, so this exact value holds only if the
    // scaling is done in floating point.
    EXPECT_DOUBLE_EQ(DriveGet(*pDrive, 200, 101).m_vtMax.GetValue<double>(), std::ldexp(10.0, -40));
}

// Feeds controller reply text into SetPropertyFromHW and checks the result and the stored value.
// The rows share one drive and run in order, so a refused reply must leave the value from the row
// before it.
TEST(ChannelDrive, DecodesControllerReplies)
{
    CTestModel model;
    auto* pDrive = model.Make<CCHDrive>(DriveTestInfo());
    pDrive->SetRangeToLmqControl(5.0, true);
    struct Case {
        int32_t nID;
        const char* pszReply;
        bool bResult;
        double dValue;
    };
    // For 113 and 114 the whole int32 span maps onto -5 to 5. The span has 4294967295 steps, so 0
    // lies half a step above the middle and gives 5 / 4294967295. For 102, 103 and 105 a pair of
    // integers selects one of the values 0, 1 and 2; for 102 a single integer is refused and the
    // value stays.
    const Case cases[] = {
        {113, "-2147483648", true, -5.0}, {113, "2147483647", true, 5.0}, {114, "0", true, 5.0 / 4294967295.0},
        {113, "x", false, 5.0},
        {102, "1 1", true, 1}, {102, "3 3", true, 2},  {102, "3 1", true, 0},  {102, "3", false, 0},
        {102, "x", false, 0},  {103, "0 0", true, 1},  {103, "1 1", true, 2},  {103, "1 0", true, 0},
        {105, "15 0", true, 1}, {105, "16 16", true, 2}, {105, "16 15", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nID << " \"" << c.pszReply << '"');
        CKzoParam param = DriveGet(*pDrive, c.nID);
        // The replies are plain ASCII, so widening them character by character is enough.
        const std::wstring reply(c.pszReply, c.pszReply + std::strlen(c.pszReply));
        EXPECT_EQ(pDrive->SetPropertyFromHW(param, reply), c.bResult);
        const CKzoParam after = DriveGet(*pDrive, c.nID);
        // The table mixes integer and real parameters; both are brought to double so that one
        // comparison serves them all.
        const double dValue = after.m_vtValue.vt == KYV_I4 ? after.m_vtValue.GetValue<int32_t>()
                                                           : after.m_vtValue.GetValue<double>();
        // The expected value for the zero reply is about 1.16e-9, so a stored 0 would just miss
        // this tolerance.
        EXPECT_NEAR(dValue, c.dValue, 1e-9);
    }
}

// When the drive input is fed by a bias item, the value in a reply belongs to that item. The drive
// has to hand it to the bias parameter 104 and send that parameter on through the hardware
// interface.
TEST(ChannelDrive, DriveReplyReachesTheBiasItemAndTheController)
{
    // The interface is a singleton, so one left behind by an earlier test is dropped before the
    // fake is registered.
    KzoInterface::Destroy();
    FakeHix hix;
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    {
        // The inner scope ends the model before the singleton is destroyed, so the items never
        // outlive the interface. The fake is declared outside both and is still alive when Destroy
        // runs.
        CTestModel model;
        auto* pDrive = model.Make<CCHDrive>(DriveTestInfo());
        auto* pBias = model.Make<CKzoItem>(DescriptorBuilder(kItemBias)
                                               .Param(104, L"Bias", KYV_R8, 1, 0.0)
                                               .Range(-100.0, 100.0)
                                               .OutPin(kTestPinOut12)
                                               .Build());
        ASSERT_EQ(CKzoItem::ConnectItem(pBias, pBias->GetOutputPins().front().get(), pDrive,
                                        pDrive->GetInputPinFromType(kPinCHDrive1Input703)),
                  0);
        CKzoParam param = DriveGet(*pDrive, 101);
        EXPECT_TRUE(pDrive->SetPropertyFromHW(param, L"0.75"));
        EXPECT_DOUBLE_EQ(DriveDouble(*pBias, 104), 0.75);
        const std::vector<SFakeCall> calls = hix.Calls();
        const auto it = std::find_if(calls.begin(), calls.end(),
                                     [](const SFakeCall& call) { return call.strName == "SetHardwarespaceVariablesParam"; });
        ASSERT_NE(it, calls.end());
        ASSERT_EQ(it->items.size(), 1u);
        // The call must name the bias item and its own parameter id, not the drive and 101.
        EXPECT_EQ(it->items.front(), pBias);
        ASSERT_EQ(it->params.size(), 1u);
        EXPECT_EQ(it->params.front().m_nID, 104);
        CKzoParam again = DriveGet(*pDrive, 101);
        // An unreadable reply is refused and must not reach the bias item, which keeps 0.75.
        EXPECT_FALSE(pDrive->SetPropertyFromHW(again, L"x"));
        EXPECT_DOUBLE_EQ(DriveDouble(*pBias, 104), 0.75);
    }
    KzoInterface::Destroy();
}

// GetChDriveInfo with false returns a snapshot taken at the first such call; with true it reads
// the present values. The snapshot stays the same until OnProcedureStart drops it.
TEST(ChannelDrive, DriveInfoSnapshotLastsUntilAProcedureStarts)
{
    CTestModel model;
    auto* pDrive = model.Make<CCHDrive>(DriveTestInfo());
    DriveSet(*pDrive, 200, 0.5, 110);
    DriveSet(*pDrive, 200, 300.0, 115);
    tagDriveInfo first;
    pDrive->GetChDriveInfo(first, false);
    EXPECT_DOUBLE_EQ(first.dAmplitude, 0.5);
    EXPECT_DOUBLE_EQ(first.dFrequency, 300.0);
    EXPECT_EQ(first.nEnabled, 0);
    EXPECT_TRUE(first.strHarmonicFactorUnit.empty());

    DriveSet(*pDrive, 200, 0.25, 110);
    tagDriveInfo cached;
    pDrive->GetChDriveInfo(cached, false);
    EXPECT_DOUBLE_EQ(cached.dAmplitude, 0.5);
    tagDriveInfo fresh;
    pDrive->GetChDriveInfo(fresh, true);
    EXPECT_DOUBLE_EQ(fresh.dAmplitude, 0.25);
    // The forced read above returned 0.25 but did not replace the snapshot, so this call still
    // gives 0.5.
    pDrive->GetChDriveInfo(cached, false);
    EXPECT_DOUBLE_EQ(cached.dAmplitude, 0.5);

    // After the snapshot is dropped, the next plain read takes a new one, now with amplitude 0.25.
    pDrive->OnProcedureStart();
    pDrive->GetChDriveInfo(cached, false);
    EXPECT_DOUBLE_EQ(cached.dAmplitude, 0.25);

    // A copy keeps the range but not the snapshot.
    CCHDrive copy(*pDrive);
    // If the snapshot had been copied as well, the read below would return 0.25 instead of the
    // 0.125 written to the copy.
    EXPECT_DOUBLE_EQ(copy.GetDriveInputRange(), pDrive->GetDriveInputRange());
    DriveSet(copy, 200, 0.125, 110);
    tagDriveInfo copied;
    copy.GetChDriveInfo(copied, false);
    EXPECT_DOUBLE_EQ(copied.dAmplitude, 0.125);
}

// Connecting the drive output to a converter input makes the drive adopt that input's range and
// unit, and removing the connection puts the defaults back.
TEST(ChannelDrive, DrivingAConverterInputTakesItsRangeAndUnit)
{
    CTestModel model;
    auto* pDrive = model.Make<CCHDrive>(DriveTestInfo());
    // Exponent 1 halves the drive input's share of the range, so an undivided range and a divided
    // one can be told apart: 8 against 4 when connected.
    DriveSet(*pDrive, 106, int32_t{1});
    auto* pTarget = model.Make<CKzoItem>(DescriptorBuilder(kItemExternalRealHW).InPin(kPinExternalRealHWInput).Build());
    CKzoPin* pTargetIn = pTarget->GetInputPins().front().get();
    pTargetIn->SetRange(8.0);
    pTargetIn->SetUnit(L"nm");
    CKzoPin* pOut = pDrive->GetOutputPinFromType(kPinCHDrive1Output512);
    ASSERT_EQ(CKzoItem::ConnectItem(pDrive, pOut, pTarget, pTargetIn), 0);
    EXPECT_DOUBLE_EQ(pDrive->GetDriveInputRange(), 8.0);
    EXPECT_DOUBLE_EQ(pDrive->GetInputPinFromType(kPinCHDrive1Input703)->GetRange(), 4.0);
    EXPECT_EQ(pDrive->GetInputPinFromType(kPinCHDrive1Input715)->GetUnit(), L"nm");
    EXPECT_EQ(pOut->GetUnit(), L"nm");
    // The output gain follows the divided range: 8 / 2 = 4 while connected, and 1 / 2 = 0.5 after
    // the connection is gone.
    EXPECT_FLOAT_EQ(pOut->GetGain(), 4.0f);
    EXPECT_EQ(DriveGet(*pDrive, 200, 101).m_strUnit, L"nm");
    // Rates carry the value's unit per second, so a changed unit has to reach sub-parameter 201
    // too.
    EXPECT_EQ(DriveGet(*pDrive, 201, 107).m_strUnit, L"nm/s");
    EXPECT_DOUBLE_EQ(DriveDouble(*pDrive, 100), 8.0);

    ASSERT_EQ(CKzoItem::RemoveConnection(pDrive, pOut, pTarget, pTargetIn), 0);
    EXPECT_DOUBLE_EQ(pDrive->GetDriveInputRange(), 1.0);
    EXPECT_EQ(pDrive->GetInputPinFromType(kPinCHDrive1Input703)->GetUnit(), L"V");
    // The label returns to the name given in the pin descriptor.
    EXPECT_EQ(pDrive->GetInputPinFromType(kPinCHDrive1Input703)->GetLabel(), L"in 703");
    EXPECT_FLOAT_EQ(pOut->GetGain(), 0.5f);
    EXPECT_EQ(DriveGet(*pDrive, 200, 101).m_strUnit, L"V");
}

// Checks the delivered palette against what the drive code relies on: the parameter ids, the
// number of pins and the class made for both types. Parameter 109 is not asked for, as it carries
// the frequency of older drives.
TEST(ChannelDrive, FactoryBuildsTheDeliveredKinds)
{
    CItemProfile profile;
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    for (EKzoItemType eType : {kItemCHDrive1, kItemCHDrive2}) {
        SCOPED_TRACE(eType);
        CKzoItemInfo* pInfo = profile.GetItemInfoFromType(eType);
        ASSERT_NE(pInfo, nullptr);
        for (int32_t nID : {100, 101, 102, 103, 104, 105, 106, 107, 110, 111, 113, 114, 115, 116, 117, 118, 119, 120})
            EXPECT_NE(pInfo->GetParamInfo(nID), nullptr) << nID;
        EXPECT_EQ(pInfo->GetInPinInfo().size(), 5u);
        EXPECT_EQ(pInfo->GetOutPinInfo().size(), 3u);
        auto pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
        ASSERT_TRUE(pItem);
        // The exact class matters, because the cast below is static and a plain CKzoItem would not
        // have GetMonitorablePins.
        EXPECT_EQ(typeid(*pItem), typeid(CCHDrive));
        EXPECT_EQ(pItem->GetType(), eType);
        std::list<CKzoPin*> pins;
        static_cast<CCHDrive*>(pItem.get())->GetMonitorablePins(&pins);
        EXPECT_EQ(pins.size(), 2u);
    }
}

// Shows how connections open and lock parameters. An input fed from a feedback output locks the
// drive control 101; a signal on input 705 opens the amplitude source 120, which in turn can lock
// the amplitude 110.
TEST(ChannelDrive, InputConnectionsGateTheirControls)
{
    CTestModel model;
    auto* pDrive = model.Make<CCHDrive>(DriveTestInfo());
    EXPECT_FALSE(DriveEditable(*pDrive, 120));
    auto* pSource =
        model.Make<CKzoItem>(DescriptorBuilder(kTestKindV).OutPin(kPinBiasOut).OutPin(kTestPinOut12).Build());
    CKzoPin* pFeedback = pSource->GetOutputPinFromType(kPinBiasOut);
    CKzoPin* pPlain = pSource->GetOutputPinFromType(kTestPinOut12);

    // Fed from a feedback output the drive value is not the operator's.
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pFeedback, pDrive, pDrive->GetInputPinFromType(kPinCHDrive1Input703)), 0);
    EXPECT_FALSE(DriveEditable(*pDrive, 101));
    // Removing the connection must undo the lock, or the control would stay unusable with nothing
    // feeding it.
    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pFeedback, pDrive, pDrive->GetInputPinFromType(kPinCHDrive1Input703)),
              0);
    EXPECT_TRUE(DriveEditable(*pDrive, 101));

    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pPlain, pDrive, pDrive->GetInputPinFromType(kPinCHDrive1Input705)), 0);
    EXPECT_TRUE(DriveEditable(*pDrive, 120));
    // With source 1 the amplitude comes from the connected input, so the amplitude control is
    // locked.
    DriveSet(*pDrive, 120, int32_t{1});
    EXPECT_FALSE(DriveEditable(*pDrive, 110));
    // With the input gone, the source must fall back to 0 as well. Locking 120 while it still held
    // 1 would leave 110 locked with no way to open it.
    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pPlain, pDrive, pDrive->GetInputPinFromType(kPinCHDrive1Input705)),
              0);
    EXPECT_FALSE(DriveEditable(*pDrive, 120));
    EXPECT_EQ(DriveGet(*pDrive, 120).m_vtValue.GetValue<int32_t>(), 0);
    EXPECT_TRUE(DriveEditable(*pDrive, 110));
}

// Writes an older style drive to XML and reads it into a drive with the present descriptor. The
// range has to survive, the old frequency has to move to its new place and the amplitude limit has
// to be corrected.
TEST(ChannelDrive, ReadingCarriesOlderParametersOver)
{
    CTestModel model;
    // An older drive kept its frequency in 109 and had no control 115.
    auto oldInfo = DriveTestInfo();
    // The control is erased before the drive is made, so the written file has no value for 115 and
    // the reader can get the frequency from 109 alone.
    oldInfo->GetParamInfoMap().erase(115);
    auto* pSource = model.Make<CCHDrive>(oldInfo);
    pSource->SetRangeToLmqControl(6.0, true);
    DriveSet(*pSource, 109, 1234.0);
    SSenderInfo sender{0, -1};
    // Puts a negative lower amplitude limit into the file on purpose; the last check expects the
    // reader to replace it with 0.
    ASSERT_TRUE(pSource->SetMinMaxValue(200, KYVVARIANT(-3.0), KYVVARIANT(3.0), &sender, 110));

    FakeIHLFile file;
    file.SetVersion(1012);
    std::wstring xml = WriteItemXml(*pSource, file);

    auto* pRead = model.Make<CCHDrive>(DriveTestInfo());
    FakeIHLFile reading;
    reading.SetVersion(1012);
    reading.SetFlag(1);
    // The reading helper may end early on a fatal failure, and without this wrapper the test would
    // go on with a half-read drive.
    ASSERT_NO_FATAL_FAILURE(ReadItemXml(*pRead, xml, reading));
    EXPECT_DOUBLE_EQ(pRead->GetDriveInputRange(), 6.0);
    EXPECT_DOUBLE_EQ(DriveDouble(*pRead, 200, 115), 1234.0);
    // An amplitude is never negative, whatever the file says.
    EXPECT_DOUBLE_EQ(DriveGet(*pRead, 200, 110).m_vtMin.GetValue<double>(), 0.0);
}
