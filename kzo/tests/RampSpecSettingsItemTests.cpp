/*
 * Checks how a ramp settings item keeps its dependent parameters in step. Writing start, end or
 * step as a user makes the item derive points, backward step, step limits and the two sweep
 * sections, while writes by the controller or an activation step are stored as they come. A
 * connected drive output supplies limits, unit and label, and takes them away again when it is
 * disconnected. Each test works on a bench with its own item and fake execution manager, sets
 * parameters by number through RampSet and reads the derived ones back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kzo/items/Excite.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/ItemXmlIO.h"
#include "kzo/tests/ItemParamHelpers.h"

namespace {

// The defaults agree with each other: from -1 to 1 in steps of 0.1 gives 2 / 0.1 + 1 = 21 points,
// 20 points less one and a backward step of -0.1. Changing one of them means changing the rest.
CClassRefPtr<CKzoItemInfo> RampTestInfo(EKzoItemType eType)
{
    DescriptorBuilder builder(eType);
    builder.GeneralProperties()
        .Param(100, L"Start", KYV_R8, 1, -1.0).Range(-10.0, 10.0)
        .Param(101, L"End", KYV_R8, 1, 1.0).Range(-10.0, 10.0)
        .Param(102, L"Step", KYV_R8, 1, 0.1).Range(-10.0, 10.0)
        .Param(103, L"Points", KYV_I4, 1, int32_t{21}).Range(int32_t{1}, int32_t{100000})
        .Param(104, L"Repeat", KYV_I4, 1, int32_t{1}).Range(int32_t{1}, int32_t{1000})
        .Param(105, L"Both Directions", KYV_BOOL, 2, false)
        .Param(106, L"Options", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{65535})
        .Param(107, L"Unit", KYV_BSTR, 3, std::wstring(L"V"))
        .Param(108, L"Speed 1", KYV_R8, 1, 0.0).Range(0.0, 1000.0)
        .Param(109, L"Speed 2", KYV_R8, 1, 0.0).Range(0.0, 1000.0)
        .Param(110, L"Backward Step", KYV_R8, 1, -0.1).Range(-10.0, 10.0)
        .Param(111, L"Points less 1", KYV_I4, 1, int32_t{20}).Range(int32_t{0}, int32_t{100000})
        .Param(112, L"Delay", KYV_R8, 1, 0.0).Range(0.0, 100.0)
        .Param(113, L"Sampling Time", KYV_R8, 1, 1.0e-3).Range(0.0, 100.0)
        .Param(114, L"Time per Spectrum", KYV_R8, 1, 0.0).Range(0.0, 1.0e9)
        .Param(118, L"Status Bit", KYV_BOOL, 2, false);
    for (int32_t nID = 129; nID <= 140; ++nID) {
        // 133 and 134 hold the point counts of the two sections, 139 and 140 their polarity
        // switches, so these four are integers; the other section values are real numbers.
        if (nID == 133 || nID == 134 || nID == 139 || nID == 140)
            builder.Param(nID, L"Section", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{100000});
        else
            builder.Param(nID, L"Section", KYV_R8, 1, 0.0).Range(-100.0, 100.0);
    }
    builder.InPin(kPinRampSpecSettingsRampOutput, L"Ramp Output")
        .OutPin(kPinRampSpecSettingsRampSettingsOut, L"Ramp Settings");
    return builder.Build();
}

// Its address, not its value, identifies the sender, which keeps it apart from the KZO_SENDER_
// codes.
const int kRampUserSender = 0;
// The display's notification that a status bit switch was activated switched on.
constexpr int kRampTestStatusBitNotify = 1051;

// Writes as a user, so the item validates the value and updates what depends on it. The double is
// converted to the parameter's stored type: integers drop the fraction, and for a switch anything
// but 0 means on.
void RampSet(CKzoItem& item, int32_t nID, double dValue)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param)) << nID;
    if (param.m_vtValue.vt == KYV_I4)
        param.m_vtValue = KYVVARIANT(static_cast<int32_t>(dValue));
    else if (param.m_vtValue.vt == KYV_BOOL)
        param.m_vtValue = KYVVARIANT(dValue != 0.0);
    else
        param.m_vtValue = KYVVARIANT(dValue);
    SSenderInfo sender = SSenderInfo::FromPointer(&kRampUserSender);
    ASSERT_TRUE(item.SetProperty(nID, param, &sender)) << nID;
}

double RampGet(CKzoItem& item, int32_t nID)
{
    return ExpectDouble(item, nID);
}

std::pair<double, double> RampLimits(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
    return {param.m_vtMin.GetValue<double>(), param.m_vtMax.GetValue<double>()};
}

struct SRampBench {
    explicit SRampBench(EKzoItemType eType = kItemRampSpecSettings)
    {
        // A fresh interface for each bench, with the fake registered before the item is made.
        // Since the singleton is replaced, two benches must not be alive at the same time.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterYodInterface(&yod);
        pItem = model.Make<CRampSpecSettingsItem>(RampTestInfo(eType));
    }
    // The body runs before the members are destroyed, so the singleton lets go of the fake first;
    // then the model goes, and the fake last.
    ~SRampBench() { KzoInterface::Destroy(); }
    FakeYod yod;
    CTestModel model;
    CRampSpecSettingsItem* pItem = nullptr;
};

}  // namespace

TEST(RampSpecSettingsItem, StepDecidesThePointsAndTheBackwardStep)
{
    SRampBench bench;
    RampSet(*bench.pItem, 100, -1.0);
    RampSet(*bench.pItem, 101, 1.0);
    RampSet(*bench.pItem, 102, 0.1);
    EXPECT_EQ(RampGet(*bench.pItem, 103), 21);
    // 2 / 0.2 + 1 = 11 points, hence 10 for the count less one; the backward step takes the new
    // size with the opposite sign.
    RampSet(*bench.pItem, 102, 0.2);
    EXPECT_EQ(RampGet(*bench.pItem, 103), 11);
    EXPECT_DOUBLE_EQ(RampGet(*bench.pItem, 110), -0.2);
    EXPECT_EQ(RampGet(*bench.pItem, 111), 10);
    EXPECT_TRUE(bench.pItem->IsSpecSettingsItem());
}

TEST(RampSpecSettingsItem, ADownwardSweepTurnsTheStepAndItsLimits)
{
    SRampBench bench;
    RampSet(*bench.pItem, 100, 1.0);
    RampSet(*bench.pItem, 101, 2.0);
    EXPECT_GT(RampGet(*bench.pItem, 102), 0.0);
    // Moving the end from 2 to -1 reverses the sweep from start 1, so the step has to change its
    // sign without being written itself.
    RampSet(*bench.pItem, 101, -1.0);
    EXPECT_LT(RampGet(*bench.pItem, 102), 0.0);
    // The step that the current points give over a span of 2, which is the smallest size allowed.
    // The limits keep the sign: the step may lie between -10 and -d, the backward step between d
    // and 10.
    const double d = 2.0 / (RampGet(*bench.pItem, 103) - 1.0);
    const auto [stepLow, stepHigh] = RampLimits(*bench.pItem, 102);
    EXPECT_DOUBLE_EQ(stepLow, -10.0);
    EXPECT_NEAR(stepHigh, -d, 1e-9);
    const auto [backLow, backHigh] = RampLimits(*bench.pItem, 110);
    EXPECT_NEAR(backLow, d, 1e-9);
    EXPECT_DOUBLE_EQ(backHigh, 10.0);
}

TEST(RampSpecSettingsItem, ASweepAcrossZeroIsSplitIntoTwoMagnitudeSections)
{
    struct Case {
        EKzoItemType eType;
        double dStart, dEnd, dStep;
        double expected[12];   // 129 .. 140
    };
    const Case cases[] = {
        {kItemRampSpecSettings, -1.0, 1.0, 0.1, {1, 0, 0.1, 1, 11, 10, -0.1, 0.1, 0.1, -0.1, 1, 0}},
        {kItemRampSpecSettings, 0.5, 2.0, 0.1, {0.5, 2, 0, 0, 16, 0, 0.1, 0.1, -0.1, -0.1, 0, 0}},
        // From 0 downwards: one section whose polarity is negative although it starts at 0.
        {kItemRampSpecSettings, 0.0, -1.0, -0.1, {0, 1, 0, 0, 11, 0, 0.1, 0.1, -0.1, -0.1, 1, 0}},
        // The frequency and fibre kinds have no polarity switch: nothing is written.
        {kItemFiberSweepSettings, -1.0, 1.0, 0.1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dStart);
        SRampBench bench(c.eType);
        RampSet(*bench.pItem, 100, c.dStart);
        RampSet(*bench.pItem, 101, c.dEnd);
        RampSet(*bench.pItem, 102, c.dStep);
        for (int32_t nID = 129; nID <= 140; ++nID)
            EXPECT_NEAR(RampGet(*bench.pItem, nID), c.expected[nID - 129], 1e-9) << nID;
    }
}

// At 50 kHz a period is 20 µs, so the requested 10 µs is raised to two periods, 40 µs. A frequency
// of 0 gives no period to work with, and 100 µs is used instead.
TEST(RampSpecSettingsItem, SamplingTimeIsAtLeastTwoControllerPeriods)
{
    struct Case { float fFrequency; double dExpected; };
    for (const Case c : {Case{50000.0f, 40e-6}, Case{0.0f, 100e-6}}) {
        SRampBench bench;
        // Set before the write, because the minimum is applied when parameter 113 is stored.
        bench.yod.SetHWFrequency(c.fFrequency);
        RampSet(*bench.pItem, 113, 10e-6);
        EXPECT_NEAR(RampGet(*bench.pItem, 113), c.dExpected, 1e-9);
    }
}

TEST(RampSpecSettingsItem, TimePerSpectrumAddsTheRampSpeeds)
{
    SRampBench bench;
    RampSet(*bench.pItem, 100, -1.0);
    RampSet(*bench.pItem, 101, 1.0);
    // A step of 2/99 over a span of 2 gives 99 steps and so 100 points, a round number for the
    // sums below.
    RampSet(*bench.pItem, 102, 2.0 / 99.0);
    ASSERT_EQ(RampGet(*bench.pItem, 103), 100);
    RampSet(*bench.pItem, 113, 1e-3);
    RampSet(*bench.pItem, 108, 1.0);
    // 100 points of 1 ms take 0.1 s; the other 2 s come from the speed of 1 in parameter 108.
    // Speed 2 is left at 0 and adds nothing.
    EXPECT_NEAR(RampGet(*bench.pItem, 114), 2.1, 1e-9);
}

TEST(RampSpecSettingsItem, AcquisitionMemoryCountsCurvesHeadersAndBuffers)
{
    SRampBench bench;
    RampSet(*bench.pItem, 100, -1.0);
    RampSet(*bench.pItem, 101, 1.0);
    RampSet(*bench.pItem, 102, 2.0 / 99.0);
    RampSet(*bench.pItem, 104, 3);
    RampSet(*bench.pItem, 105, 1);
    ASSERT_EQ(RampGet(*bench.pItem, 103), 100);
    // Three repeats in two directions make 6 curves a place, 12 for two places. A curve takes 400
    // bytes for its 100 points: 12 * 400 + 12 * 36 + 400 + 6 * 14336 = 91648. The last two terms
    // do not grow with the grid.
    EXPECT_EQ(bench.pItem->GetAcqMemory(2), 91648u);
    // A large grid: 2^31 places of six curves must not wrap the curve count or the header bytes.
    const uint64_t nCurves = 6ull << 31;
    EXPECT_EQ(bench.pItem->GetAcqMemory(1u << 31), nCurves * 400u + 36u * nCurves + 400u + 6u * 14336u);
}

TEST(RampSpecSettingsItem, OnePointLeavesTheStepLimits)
{
    SRampBench bench;
    const auto before = RampLimits(*bench.pItem, 102);
    RampSet(*bench.pItem, 102, 0.0);   // step 0: one point
    ASSERT_EQ(RampGet(*bench.pItem, 103), 1);
    // The smallest step is the span divided by points less one, which would be a division by zero
    // here, so the limits stay as they were.
    RampSet(*bench.pItem, 101, 3.0);
    EXPECT_EQ(RampLimits(*bench.pItem, 102), before);
}

TEST(RampSpecSettingsItem, AControllerWriteBackIsStoredUnvalidated)
{
    SRampBench bench;
    CKzoParam param;
    ASSERT_TRUE(bench.pItem->GetProperty(102, param));
    param.m_vtValue = KYVVARIANT(0.2);
    SSenderInfo sender{KZO_SENDER_CONTROLLER, -1};
    ASSERT_TRUE(bench.pItem->SetProperty(102, param, &sender));
    EXPECT_DOUBLE_EQ(RampGet(*bench.pItem, 102), 0.2);
    // The same write by a user would have given 11 points. Here the step and the points may
    // disagree for a while, as the controller's value is taken as it is.
    EXPECT_EQ(RampGet(*bench.pItem, 103), 21);
}

TEST(RampSpecSettingsItem, TheDrivenOutputsRangeLimitsStartAndEnd)
{
    struct Case { EKzoPinType eSourcePin; double dLower; };
    // A gain of 10 allows -10 to 10, except for output type 560, whose range starts at 0.
    for (const Case c : {Case{kPinCHDrive2Output560, 0.0}, Case{kTestPinOut559, -10.0}}) {
        SCOPED_TRACE(c.eSourcePin);
        SRampBench bench;
        CKzoItem* pSource = bench.model.Make(DescriptorBuilder(kTestKindB).OutPin(c.eSourcePin, L"Out").Build());
        CKzoPin* pSourcePin = pSource->GetOutputPinFromType(c.eSourcePin);
        // Gain, unit and label are set before connecting, so this checks what the item takes over
        // at the moment of connection.
        pSourcePin->SetGain(10.0f);
        pSourcePin->SetUnit(L"nm");
        pSourcePin->SetLabel(L"Z");
        ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, bench.pItem,
                                        bench.pItem->GetInputPinFromType(kPinRampSpecSettingsRampOutput)),
                  0);
        EXPECT_EQ(RampLimits(*bench.pItem, 100), std::make_pair(c.dLower, 10.0));
        EXPECT_EQ(RampLimits(*bench.pItem, 101), std::make_pair(c.dLower, 10.0));
        CKzoPin* pOut = bench.pItem->GetOutputPinFromType(kPinRampSpecSettingsRampSettingsOut);
        EXPECT_EQ(pOut->GetUnit(), L"nm");
        EXPECT_EQ(pOut->GetLabel(), L"Z");
        CKzoParam speed;
        ASSERT_TRUE(bench.pItem->GetProperty(108, speed));
        EXPECT_EQ(speed.m_strUnit, L"nm/s");
        EXPECT_EQ(bench.pItem->GetConnectedDriveItem(), pSource);

        CKzoItem::RemoveConnection(pSource, pSourcePin, bench.pItem,
                                   bench.pItem->GetInputPinFromType(kPinRampSpecSettingsRampOutput));
        // Without a source the gain falls back to 1 and the limits to -1 and 1, not to the -10 and
        // 10 of the descriptor. The label returns to the descriptor's own.
        EXPECT_EQ(RampLimits(*bench.pItem, 100), std::make_pair(-1.0, 1.0));
        EXPECT_EQ(pOut->GetLabel(), L"Ramp Settings");
        EXPECT_EQ(pOut->GetUnit(), L"");
        EXPECT_FLOAT_EQ(pOut->GetGain(), 1.0f);
        EXPECT_EQ(bench.pItem->GetConnectedDriveItem(), nullptr);
    }
}

TEST(RampSpecSettingsItem, RestoringAfterARunKeepsTheSettingsAsTheyAre)
{
    SRampBench bench;
    bench.pItem->BackupParams();
    ASSERT_TRUE(bench.pItem->BackupTaken());
    RampSet(*bench.pItem, 104, 7);
    // Ends the backup without writing the old values back: the repeat count stays at the 7 set in
    // between, not the default 1.
    bench.pItem->RestoreParams();
    EXPECT_EQ(RampGet(*bench.pItem, 104), 7);
    EXPECT_FALSE(bench.pItem->BackupTaken());
}

TEST(RampSpecSettingsItem, ActivationTellsTheDisplayOfASwitchedOnStatusBit)
{
    struct Case {
        bool bValue;
        bool bModified;
        size_t nNotifications;
    };
    for (const Case c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        SCOPED_TRACE(c.bValue);
        SCOPED_TRACE(c.bModified);
        SRampBench bench;
        CKzoParam bit;
        ASSERT_TRUE(bench.pItem->GetProperty(118, bit));
        bit.m_vtValue = KYVVARIANT(c.bValue);
        SSenderInfo user = SSenderInfo::FromPointer(&kRampUserSender);
        // The last argument marks the value as modified. RampSet cannot be used, as it has no way
        // to pass this flag.
        ASSERT_TRUE(bench.pItem->SetProperty(118, bit, &user, c.bModified));
        auto* pExcite = bench.model.Make<CExcite>(DescriptorBuilder(kItemActivate).Build());
        pExcite->SetHWItem(bench.pItem);
        // Attached after the switch was written, so the recorder sees the activation's notices
        // alone.
        ItemNotifyRecorder recorder(*bench.pItem);
        bench.pItem->OnActivateHardware(pExcite);
        ASSERT_EQ(recorder.Count(kRampTestStatusBitNotify), c.nNotifications);
        // With no notification recorded there is no record to examine, so the checks below are
        // skipped.
        if (c.nNotifications == 0)
            continue;
        const auto record = recorder.Last(kRampTestStatusBitNotify);
        EXPECT_EQ(record->nValue, 118);
        EXPECT_EQ(record->pData, nullptr);
        EXPECT_EQ(record->sender, KZO_SENDER_EXCITE);
    }
}

TEST(RampSpecSettingsItem, ActivationValidatesTheValuesItsStepApplied)
{
    SRampBench bench;
    auto* pExcite = bench.model.Make<CExcite>(DescriptorBuilder(kItemActivate).Build());
    pExcite->SetHWItem(bench.pItem);
    CKzoParam step;
    ASSERT_TRUE(bench.pItem->GetProperty(102, step));
    step.m_vtValue = KYVVARIANT(0.2);
    SSenderInfo user = SSenderInfo::FromPointer(&kRampUserSender);
    // The activation step has to hold the value too, since the activation derives from what its
    // step applied and not from each parameter of the item.
    ASSERT_TRUE(pExcite->SetHWProperty(102, step, &user, -1));
    // The step applies its values unvalidated; the activation derives what follows from them.
    SSenderInfo excite{KZO_SENDER_EXCITE, -1};
    ASSERT_TRUE(bench.pItem->SetProperty(102, step, &excite));
    EXPECT_EQ(RampGet(*bench.pItem, 103), 21);
    bench.pItem->OnActivateHardware(pExcite);
    EXPECT_EQ(RampGet(*bench.pItem, 103), 11);
    EXPECT_DOUBLE_EQ(RampGet(*bench.pItem, 110), -0.2);
}

// The file's lower limit of 2 for the points replaces the descriptor's 1, but its upper limit of
// 50 is dropped in favour of 100000.
TEST(RampSpecSettingsItem, AFileKeepsItsPointsButNotItsPointsLimit)
{
    SRampBench bench;
    FakeIHLFile file;
    file.SetFlag(1);
    ReadItemXml(*bench.pItem,
                L"<Item><Properties>"
                L"<Property Name=\"Points\" Id=\"103\" Value=\"21\" MinValue=\"2\" MaxValue=\"50\"/>"
                L"<Property Name=\"Repeat\" Id=\"104\" Value=\"3\" MinValue=\"1\" MaxValue=\"50\"/>"
                L"</Properties></Item>",
                file);
    EXPECT_EQ(RampGet(*bench.pItem, 103), 21);
    EXPECT_EQ(RampLimits(*bench.pItem, 103), std::make_pair(2.0, 100000.0));
    // Other parameters keep the limits the file stored.
    EXPECT_EQ(RampGet(*bench.pItem, 104), 3);
    EXPECT_EQ(RampLimits(*bench.pItem, 104), std::make_pair(1.0, 50.0));
    // A finer step than the old limit allowed gives its points.
    RampSet(*bench.pItem, 102, 2.0 / 79.0);
    EXPECT_EQ(RampGet(*bench.pItem, 103), 80);
}

TEST(RampSpecSettingsItem, TheDrivenOutputsLaterChangesReachTheRamp)
{
    SRampBench bench;
    CKzoItem* pSource = bench.model.Make(DescriptorBuilder(kTestKindB).OutPin(kTestPinOut559, L"Out").Build());
    CKzoPin* pSourcePin = pSource->GetOutputPinFromType(kTestPinOut559);
    pSourcePin->SetGain(10.0f);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, bench.pItem,
                                    bench.pItem->GetInputPinFromType(kPinRampSpecSettingsRampOutput)),
              0);
    CKzoPin* pOut = bench.pItem->GetOutputPinFromType(kPinRampSpecSettingsRampSettingsOut);

    // Changed while connected: the new gain of 5 must narrow the limits from -10 and 10 to -5 and
    // 5 with no reconnecting.
    pSourcePin->SetGain(5.0f, false, true, nullptr);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 5.0f);
    EXPECT_EQ(RampLimits(*bench.pItem, 100), std::make_pair(-5.0, 5.0));
    EXPECT_EQ(RampLimits(*bench.pItem, 101), std::make_pair(-5.0, 5.0));

    pSourcePin->SetUnit(L"nA", false, true, nullptr);
    EXPECT_EQ(pOut->GetUnit(), L"nA");
    CKzoParam unit;
    ASSERT_TRUE(bench.pItem->GetProperty(107, unit));
    // The unit is kept in two forms: as the value of parameter 107, and with "/s" added as the
    // unit of the speed parameters.
    EXPECT_EQ(unit.m_vtValue.GetString(), L"nA");
    CKzoParam speed;
    ASSERT_TRUE(bench.pItem->GetProperty(109, speed));
    EXPECT_EQ(speed.m_strUnit, L"nA/s");

    pSourcePin->SetLabel(L"Tunnel Current", false, true, nullptr);
    EXPECT_EQ(pOut->GetLabel(), L"Tunnel Current");
}

TEST(RampSpecSettingsItem, AStepTooFineForThePointCountKeepsTheSectionsWithinThePoints)
{
    // 6e9 steps do not fit the point count; the split must stay inside what the count holds.
    SRampBench bench;
    RampSet(*bench.pItem, 100, -3.0);
    RampSet(*bench.pItem, 101, 3.0);
    RampSet(*bench.pItem, 102, 1e-9);
    // Sections are compared in 64 bits so that adding the two counts cannot overflow and hide a
    // bad split. How many points the item settles on is left open; what must hold is that the
    // sections add up to it.
    const auto nPoints = static_cast<int64_t>(RampGet(*bench.pItem, 103));
    const auto nFirst = static_cast<int64_t>(RampGet(*bench.pItem, 133));
    const auto nSecond = static_cast<int64_t>(RampGet(*bench.pItem, 134));
    EXPECT_GE(nFirst, 1);
    EXPECT_GE(nSecond, 0);
    EXPECT_EQ(nFirst + nSecond, nPoints);
}
