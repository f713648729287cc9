/*
 * Tests the time and frequency-sweep settings items on a bare model, with items made from
 * hand-written descriptors. A test builds an SSweepBench, writes properties through SweepSet and
 * then checks derived properties, pins, embedded items or notifications. KzoInterface is a
 * process-wide singleton, so the bench destroys it both before and after use. Expected numbers
 * below depend on the defaults and ranges in the two descriptor functions, and the two must change
 * together.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kzo/items/DisplayItems.h"
#include "kzo/items/FrequencySweepSettingsItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/TimeSpecSettingsItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/ItemParamHelpers.h"
#include "qmvfileformat/HardwareRecords.h"

namespace {

// The value is never read; the variable's address identifies the ordinary sender in SweepSet.
const int kSweepUserSender = 0;

// Fetches the stored parameter first and swaps in the value, so SetProperty gets the item's own
// range and unit. An nSender of 0 selects the address-based sender and can't be passed as an ID. A
// failed ASSERT leaves this helper but not the calling test.
void SweepSet(CKzoItem& item, int32_t nID, const KYVVARIANT& value, intptr_t nSender = 0, bool bMarkModified = false)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param)) << nID;
    param.m_vtValue = value;
    SSenderInfo sender = nSender != 0 ? SSenderInfo{nSender, -1} : SSenderInfo::FromPointer(&kSweepUserSender);
    ASSERT_TRUE(item.SetProperty(nID, param, &sender, bMarkModified)) << nID;
}

double SweepGet(CKzoItem& item, int32_t nID)
{
    return ExpectDouble(item, nID);
}

// The defaults agree at 20000 points per unit of duration: 0.1 in property 110 gives 2000 points
// in 111, and 115 holds one less, 1999.
CClassRefPtr<CKzoItemInfo> TimeSpecTestInfo()
{
    DescriptorBuilder builder(kItemTimeSpecSettings);
    builder.GeneralProperties();
    for (int32_t nID = 100; nID <= 109; ++nID)
        builder.Param(nID, L"Level", KYV_R4, 1, 0.0f).Range(-10.0f, 10.0f);
    builder.Param(110, L"Duration", KYV_R4, 1, 0.1f).Range(0.0f, 1000.0f)
        .Param(111, L"Points", KYV_I4, 1, int32_t{2000}).Range(int32_t{0}, int32_t{100000000})
        .Param(112, L"Repeat", KYV_I4, 1, int32_t{1}).Range(int32_t{1}, int32_t{1000})
        .Param(113, L"Options", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{65535})
        .Param(114, L"Unit", KYV_BSTR, 3, std::wstring(L"V"))
        .Param(115, L"Points less 1", KYV_I4, 1, int32_t{1999}).Range(int32_t{0}, int32_t{100000000})
        .OutPin(kPinTimeSpecSettingsTimeSettingsOut, L"Time Settings");
    return builder.Build();
}

// The default sweep is consistent: 1000 to 2000 in steps of 10 is 100 steps, so 101 points with
// both ends.
CClassRefPtr<CKzoItemInfo> FrequencySweepTestInfo()
{
    DescriptorBuilder builder(kItemFrequencySweepSettings);
    builder.GeneralProperties()
        .Param(100, L"Start", KYV_R8, 1, 1000.0).Range(0.0, 1.0e6)
        .Param(101, L"End", KYV_R8, 1, 2000.0).Range(0.0, 1.0e6)
        .Param(102, L"Step", KYV_R8, 1, 10.0).Range(-1.0e6, 1.0e6)
        .Param(103, L"Points", KYV_I4, 1, int32_t{101}).Range(int32_t{1}, int32_t{100000});
    // Indexed by nID - 901, so it needs one entry for each ID of the loop below.
    const wchar_t* units[] = {L"Hz", L"V", L"V", L"", L""};
    for (int32_t nID = 901; nID <= 905; ++nID)
        builder.Param(nID, L"Result", KYV_R8, 1, 0.0).Range(-1.0e9, 1.0e9).Unit(units[nID - 901]);
    builder.Param(913, L"Amplitude Start", KYV_R8, 1, 0.0).Range(-1.0, 1.0)
        .Param(914, L"Amplitude End", KYV_R8, 1, 0.0).Range(-1.0, 1.0);
    builder.InPin(kPinFrequencySweepSettingsSweepOutput, L"Sweep Output")
        .OutPin(kPinFrequencySweepSettingsSweepSettingsOut, L"Sweep Settings");
    return builder.Build();
}

// The destructor body runs before the members are destroyed, so the interface goes while yod,
// whose address it was given, still exists.
struct SSweepBench {
    SSweepBench()
    {
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    }
    ~SSweepBench() { KzoInterface::Destroy(); }
    FakeYod yod;
    CTestModel model;
};

// Unwraps the time settings from a pin's signal. Gives null if there is no signal, or if its
// custom data or the settings inside are of another type. The pointer owns nothing: it is good
// only while the pin or another holder keeps the signal.
const STimeSpecSettings* PublishedTimeSettings(CKzoPin* pPin)
{
    const SSignalPtr pSignal = pPin->GetData();
    if (!pSignal)
        return nullptr;
    const auto* pCustom = dynamic_cast<const CSignalSpecSettings*>(pSignal->m_Data.GetCustomData());
    return pCustom != nullptr ? dynamic_cast<const STimeSpecSettings*>(&pCustom->GetSpecSettings()) : nullptr;
}

}  // namespace

// A duration of 0.5 at 20000 points per unit gives 10000 points. The settings must agree: 0.5 /
// 10000 is the time per point and 10000 / 0.5 = 20000 the sample rate.
TEST(TimeSpecSettingsItem, DurationDerivesThePointsAndThePointsLessOne)
{
    SSweepBench bench;
    auto* pItem = bench.model.Make<CTimeSpecSettingsItem>(TimeSpecTestInfo());
    SweepSet(*pItem, 110, KYVVARIANT(0.5f));
    EXPECT_EQ(SweepGet(*pItem, 111), 10000);
    EXPECT_EQ(SweepGet(*pItem, 115), 9999);
    STimeSpecSettings settings;
    pItem->GetTimeSpecSettings(settings);
    EXPECT_EQ(settings.m_nPointsPerCurve, 10000);
    EXPECT_FLOAT_EQ(settings.m_fTimePerPoint, 0.5f / 10000.0f);
    EXPECT_FLOAT_EQ(settings.m_fSampleRate, 20000.0f);
    EXPECT_TRUE(pItem->IsSpecSettingsItem());
}

TEST(TimeSpecSettingsItem, ADurationAsTypedGivesAllItsPoints)
{
    // Stored as floats these durations lie just below the typed value.
    struct Case { float fDuration; double dPoints; };
    // For example, 0.35f is about 0.34999999, and 20000 times that is about 6999.9999. Cutting off
    // the fraction would give 6999 points instead of 7000.
    for (const Case c : {Case{0.35f, 7000}, Case{0.7f, 14000}, Case{0.9f, 18000}, Case{2.3f, 46000}}) {
        SCOPED_TRACE(c.fDuration);
        SSweepBench bench;
        auto* pItem = bench.model.Make<CTimeSpecSettingsItem>(TimeSpecTestInfo());
        SweepSet(*pItem, 110, KYVVARIANT(c.fDuration));
        EXPECT_EQ(SweepGet(*pItem, 111), c.dPoints);
        EXPECT_EQ(SweepGet(*pItem, 115), c.dPoints - 1);
    }
}

// A user write of 0.25 would derive 5000 points. From the controller it leaves the 2000 already
// there, yet the output pin gets new settings, which hold the new duration beside the old point
// count.
TEST(TimeSpecSettingsItem, AControllerWriteBackIsStoredUnvalidatedButStillPublished)
{
    SSweepBench bench;
    auto* pItem = bench.model.Make<CTimeSpecSettingsItem>(TimeSpecTestInfo());
    bench.yod.SetHWRunning(true);
    SweepSet(*pItem, 110, KYVVARIANT(0.25f), KZO_SENDER_CONTROLLER);
    EXPECT_EQ(SweepGet(*pItem, 111), 2000);   // not derived again
    const STimeSpecSettings* pSettings =
        PublishedTimeSettings(pItem->GetOutputPinFromType(kPinTimeSpecSettingsTimeSettingsOut));
    ASSERT_NE(pSettings, nullptr);
    EXPECT_FLOAT_EQ(pSettings->m_fDuration, 0.25f);
    EXPECT_EQ(pSettings->m_nPointsPerCurve, 2000);
}

// Dividing the zero duration by zero points would give NaN, which fails the exact comparison with
// 0, so this test catches an unguarded division.
TEST(TimeSpecSettingsItem, NoPointsGiveNoTimePerPoint)
{
    SSweepBench bench;
    auto* pItem = bench.model.Make<CTimeSpecSettingsItem>(TimeSpecTestInfo());
    SweepSet(*pItem, 110, KYVVARIANT(0.0f));
    STimeSpecSettings settings;
    pItem->GetTimeSpecSettings(settings);
    EXPECT_EQ(settings.m_nPointsPerCurve, 0);
    EXPECT_EQ(settings.m_fTimePerPoint, 0.0f);
}

TEST(TimeSpecSettingsItem, TheUnitFollowsToTheOutputLevels)
{
    SSweepBench bench;
    auto* pItem = bench.model.Make<CTimeSpecSettingsItem>(TimeSpecTestInfo());
    SweepSet(*pItem, 114, KYVVARIANT(std::wstring(L"nm")));
    for (int32_t nID : {100, 105, 109}) {
        CKzoParam param;
        ASSERT_TRUE(pItem->GetProperty(nID, param));
        EXPECT_EQ(param.m_strUnit, L"nm") << nID;
    }
}

TEST(FrequencySweepSettingsItem, ResultsCarryTheirUnitsAndMarkTheResultsUpdated)
{
    SSweepBench bench;
    auto* pItem = bench.model.Make<CFrequencySweepSettingsItem>(FrequencySweepTestInfo());
    EXPECT_EQ(pItem->GetSpecOutputPinType(), kPinFrequencySweepSettingsSweepSettingsOut);
    EXPECT_EQ(pItem->GetSpecInputPinType(), kPinFrequencySweepSettingsSweepOutput);
    // Gives 901 the value 1.0 and so on up to 5.0 for 905, so that mixed-up fields would show.
    for (int32_t nID = 901; nID <= 905; ++nID)
        SweepSet(*pItem, nID, KYVVARIANT(double(nID - 900)));
    tagSFrequencySweepData data;
    data.dTotalSignal = 7.0;
    pItem->GetFrequencySweepData(data);
    EXPECT_EQ(data.dTotalSignal, 7.0);   // no alignment window: left as it was
    EXPECT_EQ(data.dPeakFrequency, 1.0);
    EXPECT_EQ(data.strPeakFrequencyUnit, L"Hz");
    EXPECT_EQ(data.dPeakAmplitude, 2.0);
    EXPECT_EQ(data.strPeakAmplitudeUnit, L"V");
    EXPECT_EQ(data.dQFactor, 5.0);

    // Writing the result properties doesn't raise this flag; the OnUpdateFreqSweepResults call
    // does.
    EXPECT_FALSE(pItem->IsProcResultsUpdated());
    pItem->OnUpdateFreqSweepResults();
    EXPECT_TRUE(pItem->IsProcResultsUpdated());
    EXPECT_FALSE(pItem->IsSweepRunning());
    pItem->SetSweepRunning(true);
    EXPECT_TRUE(pItem->IsSweepRunning());
}

TEST(RampSpecSettingsItem, ANewSaveItemReplacesTheEmbeddedOne)
{
    SSweepBench bench;
    auto* pItem = bench.model.Make<CFrequencySweepSettingsItem>(FrequencySweepTestInfo());
    EXPECT_EQ(pItem->GetScanSaveItem(), nullptr);   // no item profile: the factory makes none
    const CClassRefPtr<CKzoItemInfo> saveInfo = DescriptorBuilder(kItemMeasureSaveWZ4).GeneralProperties().Build();
    auto pFirst = std::make_unique<CMeasureSaveWZ4>(90, saveInfo.get());
    auto pSecond = std::make_unique<CMeasureSaveWZ4>(91, saveInfo.get());
    CMeasureSaveWZ4* pSecondRaw = pSecond.get();
    // Each call hands ownership to the settings item. The second save item takes the place of the
    // first, so the list stays at one entry.
    pItem->AddEmbeddedItem(std::move(pFirst));
    pItem->AddEmbeddedItem(std::move(pSecond));
    EXPECT_EQ(pItem->GetScanSaveItem(), pSecondRaw);
    EXPECT_EQ(pSecondRaw->GetHolderItem(), pItem);
    EXPECT_EQ(pItem->EmbeddedItems().size(), 1u);
    // Results handed to a save item that holds no page change nothing and finish nothing.
    pItem->OnUpdateFreqSweepResults();
    EXPECT_TRUE(pItem->IsProcResultsUpdated());
}

TEST(RampSpecSettingsItem, TheFactoryEmbedsASaveItemHeldByTheSettingsItem)
{
    SSweepBench bench;
    CItemProfile profile;
    const CClassRefPtr<CKzoItemInfo> saveInfo = DescriptorBuilder(kItemMeasureSaveWZ4).GeneralProperties().Build();
    profile.AddItemInfoToMap(saveInfo.get());
    // Must come before Make, because the save item is created along with the settings item, from
    // the default profile's entry for its kind.
    KzoInterface::GetInstance()->SetDefItemProfile(&profile);
    auto* pItem = bench.model.Make<CFrequencySweepSettingsItem>(FrequencySweepTestInfo());
    // Cleared here because profile is declared after bench and so is destroyed first, which would
    // leave the interface with a dangling pointer.
    KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
    CMeasureSaveWZ4* pSave = pItem->GetScanSaveItem();
    ASSERT_NE(pSave, nullptr);
    EXPECT_EQ(pSave->GetHolderItem(), pItem);
    ASSERT_EQ(pItem->EmbeddedItems().size(), 1u);
    EXPECT_EQ(pItem->EmbeddedItems().front(), pSave);
}

// Links the sweep's output to one window input per case. Through the settings input, peak results
// go forward as notifications and the window's total signal comes back in GetFrequencySweepData;
// through the quadrant input neither happens.
TEST(FrequencySweepSettingsItem, PeakResultsReachTheAlignmentWindowOnItsSettingsInputOnly)
{
    struct Case {
        EKzoPinType eWindowPin;
        bool bLinked;
    };
    for (const Case c :
         {Case{kPinPsdAlignmentWindowSpectroscopySettingsIn, true}, Case{kPinPsdAlignmentWindowQuadrantA1In, false}}) {
        SCOPED_TRACE(c.eWindowPin);
        SSweepBench bench;
        auto* pItem = bench.model.Make<CFrequencySweepSettingsItem>(FrequencySweepTestInfo());
        auto* pWindow = bench.model.Make<CPsdAlignmentWindowItem>(
            DescriptorBuilder(kItemPsdAlignmentWindow)
                .InPin(kPinPsdAlignmentWindowQuadrantA1In, L"Quadrant A")
                .InPin(kPinPsdAlignmentWindowSpectroscopySettingsIn, L"Spectroscopy Settings")
                .Build());
        CKzoPin* pWindowIn = pWindow->GetInputPinFromType(c.eWindowPin);
        ASSERT_EQ(CKzoItem::ConnectItem(pItem, pItem->GetOutputPinFromType(kPinFrequencySweepSettingsSweepSettingsOut),
                                        pWindow, pWindowIn),
                  0);
        // Attached after connecting, so the records hold just what the writes below cause.
        ItemNotifyRecorder recorder(*pWindow);
        for (int32_t nID : {901, 902, 903, 904, 905})
            SweepSet(*pItem, nID, KYVVARIANT(1.5));
        std::vector<int> linked;
        for (const auto& record : recorder.Records()) {
            if (record.nCode != KZO_NOTIFY_LINKED_PROPERTY)
                continue;
            linked.push_back(record.nValue);
            EXPECT_EQ(record.pData, pWindowIn);
        }
        // Five properties are written, but only 902 and 903 are forwarded, once each and in the
        // order of writing.
        EXPECT_EQ(linked, c.bLinked ? (std::vector<int>{902, 903}) : std::vector<int>{});

        // The window's total signal goes into the sweep's results only through the same link.
        const float fQuadrant = 2.5f;
        // With this one quadrant at 2.5 the total is 2.5 as well. The value is exact in binary, so
        // EXPECT_EQ can compare it as a double.
        pWindow->GetInputPinFromType(kPinPsdAlignmentWindowQuadrantA1In)->SetData(
            std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_FLOAT, &fQuadrant, 1.0f, L"V", L"A"));
        tagSFrequencySweepData data;
        data.dTotalSignal = -1.0;
        pItem->GetFrequencySweepData(data);
        EXPECT_EQ(data.dTotalSignal, c.bLinked ? 2.5 : -1.0);
        EXPECT_EQ(data.strTotalSignalUnit, c.bLinked ? L"V" : L"");
        EXPECT_EQ(data.dPeakAmplitude, 1.5);
    }
}

TEST(FrequencySweepSettingsItem, TheDrivenOutputsRangeAlsoLimitsTheAmplitudes)
{
    SSweepBench bench;
    auto* pItem = bench.model.Make<CFrequencySweepSettingsItem>(FrequencySweepTestInfo());
    CKzoItem* pSource = bench.model.Make(DescriptorBuilder(kTestKindB).OutPin(kTestPinOut558, L"Out").Build());
    CKzoPin* pSourcePin = pSource->GetOutputPinFromType(kTestPinOut558);
    // Set before connecting, so that the connection brings the limits with it. A gain of 10 gives
    // 0 to 10, replacing 0 to 1e6 for properties 100 and 101 and -1 to 1 for 913 and 914.
    pSourcePin->SetGain(10.0f);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, pItem,
                                    pItem->GetInputPinFromType(kPinFrequencySweepSettingsSweepOutput)),
              0);
    for (int32_t nID : {100, 101, 913, 914}) {
        CKzoParam param;
        ASSERT_TRUE(pItem->GetProperty(nID, param));
        EXPECT_EQ(param.m_vtMin.GetValue<double>(), 0.0) << nID;
        EXPECT_EQ(param.m_vtMax.GetValue<double>(), 10.0) << nID;
    }
    CKzoItem::RemoveConnection(pSource, pSourcePin, pItem,
                               pItem->GetInputPinFromType(kPinFrequencySweepSettingsSweepOutput));
    // Without the connection the amplitudes must have their descriptor range again, negative half
    // included.
    for (int32_t nID : {913, 914}) {
        CKzoParam param;
        ASSERT_TRUE(pItem->GetProperty(nID, param));
        EXPECT_EQ(param.m_vtMin.GetValue<double>(), -1.0) << nID;
        EXPECT_EQ(param.m_vtMax.GetValue<double>(), 1.0) << nID;
    }
}
