/*
 * Checks how the display items turn incoming pin signals and run events into notifications. A
 * typical test builds an item in a CTestModel from a pin descriptor, attaches an
 * ItemNotifyRecorder, puts a time-stamped signal on an input pin with SetData and calls Execute,
 * then compares the recorded codes, values and pointers. The recorder sees only what is sent while
 * it exists, so where it is created relative to RuntimeInit or ConnectItem decides which events a
 * test can expect. The display time kept by throttling items carries over from one Execute to the
 * next, which makes the order of the calls part of several tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kzo/items/DisplayItems.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoProcGroupItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

namespace {

// A time far from 0, so that the first signal after run start is always far from the display
// time.
constexpr uint64_t kDisplayT = 1'000'000'000'000ull;
// One tick is 10 ns, so the 200 ms display limit equals 20,000,000 ticks.
constexpr uint64_t kTicksPerMs = 100000;

SSignalPtr DisplaySignal(uint64_t ullStamp, std::vector<float> values = {}, std::wstring strUnit = L"V")
{
    // An empty list is passed as a count of 0 with an explicit null pointer, because data() of an
    // empty vector need not be null. The sample pointer belongs to the by-value parameter and is
    // valid only until this function returns.
    return std::make_shared<tagSSignal>(ullStamp, static_cast<uint32_t>(values.size()), SIGNAL_DATA_FLOAT,
                                        values.empty() ? nullptr : values.data(), 1.0f, std::move(strUnit), L"");
}

CKzoPin* DisplayIn(CKzoItem& item, EKzoPinType eType)
{
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one. A missing pin is therefore recorded as a failure, and null still
    // goes back to the caller.
    CKzoPin* pPin = item.GetInputPinFromType(eType);
    EXPECT_NE(pPin, nullptr) << eType;
    return pPin;
}

// The codes the item sent, without the connection bookkeeping of the base item.
std::vector<int> DisplayCodes(const ItemNotifyRecorder& recorder)
{
    std::vector<int> codes;
    // The filter drops the closed range from INPUT_CONNECTED to OUTPUT_REMOVED, so it relies on
    // the bookkeeping codes being numbered together with no display code between them. The order
    // of the remaining codes is kept.
    for (int nCode : recorder.Codes())
        if (nCode < KZO_NOTIFY_INPUT_CONNECTED || nCode > KZO_NOTIFY_OUTPUT_REMOVED)
            codes.push_back(nCode);
    return codes;
}

// Looks at the unfiltered records, so connection bookkeeping recorded by the same recorder would
// have to be without a sender too.
void ExpectNoSenders(const ItemNotifyRecorder& recorder)
{
    for (const auto& record : recorder.Records())
        EXPECT_FALSE(record.sender.has_value()) << record.nCode;
}

}  // namespace

TEST(DisplayItems, MonitorLetsASignalThroughOnlyWhenMoreThan200MsFromTheLastOne)
{
    CTestModel model;
    auto* pMonitor = model.Make<CMonitor>(DescriptorBuilder(kItemMonitor).InPin(kTestPinIn1).Build());
    CKzoPin* pIn = DisplayIn(*pMonitor, 1);
    pMonitor->RuntimeInit();
    ItemNotifyRecorder recorder(*pMonitor);

    struct Case {
        uint64_t ullOffset;   // ticks after T
        bool bLetThrough;
    };
    // The cases build on each other and must stay in this order. A signal held back must not move
    // the display time: 201 ms passes because it is measured from T, whereas measured from the
    // preceding 200.9 ms signal it would be only 0.1 ms away. The 200.9 ms case shows that a
    // fraction above 200 is not enough; 201 whole milliseconds are.
    const Case cases[] = {
        {0, true},                   // far from the display time 0
        {100 * kTicksPerMs, false},
        {20'090'000, false},         // 200.9 ms
        {201 * kTicksPerMs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ullOffset);
        recorder.Clear();
        pIn->SetData(DisplaySignal(kDisplayT + c.ullOffset));
        pMonitor->Execute(pIn, 0, nullptr);
        const auto records = recorder.Records();
        // A fatal check, so that records[0] below is read only when a record exists.
        ASSERT_EQ(records.size(), c.bLetThrough ? 1u : 0u);
        if (c.bLetThrough) {
            EXPECT_EQ(records[0].nCode, KZO_NOTIFY_MONITOR_VALUE);
            EXPECT_EQ(records[0].nValue, pIn->GetId());
            EXPECT_EQ(records[0].pData, pIn);
            EXPECT_FALSE(records[0].sender.has_value());
        }
    }
    // Only the signals let through set the display time, so it ends at the last of them.
    EXPECT_EQ(pMonitor->GetDisplayTime(), kDisplayT + 201 * kTicksPerMs);
}

// Stamps are unsigned, so subtracting the display time from an older stamp would wrap to a huge
// number and let every older signal through. The case at exactly 200 ms back catches that: its
// distance is 20,000,000 ticks, which is not more than the limit.
TEST(DisplayItems, ThrottleMeasuresSignalsOlderThanTheDisplayTimeByTheirDistance)
{
    struct Case {
        uint64_t ullBack;   // ticks before the display time
        bool bLetThrough;
    };
    const Case cases[] = {
        {250 * kTicksPerMs, true},
        {200 * kTicksPerMs, false},
        {201 * kTicksPerMs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ullBack);
        // A new item and a fresh ullLast for each case keep the distances independent of each
        // other.
        CTestModel model;
        auto* pMonitor = model.Make<CMonitor>(DescriptorBuilder(kItemMonitor).InPin(kTestPinIn1).Build());
        CKzoPin* pIn = DisplayIn(*pMonitor, 1);
        uint64_t ullLast = kDisplayT;
        pIn->SetData(DisplaySignal(kDisplayT - c.ullBack));
        EXPECT_EQ(pMonitor->CheckTimeElapsed(pIn, ullLast), c.bLetThrough);
        // A signal let through becomes the new reference even when it is older, so the display
        // time can move backwards. A signal held back leaves the reference untouched.
        EXPECT_EQ(ullLast, c.bLetThrough ? kDisplayT - c.ullBack : kDisplayT);
    }
}

TEST(DisplayItems, ThrottleHoldsBackWithoutASignalAndRunStartForgetsTheDisplayTime)
{
    CTestModel model;
    auto* pMonitor = model.Make<CMonitor>(DescriptorBuilder(kItemMonitor).InPin(kTestPinIn1).Build());
    CKzoPin* pIn = DisplayIn(*pMonitor, 1);
    uint64_t ullLast = 0;
    // The pin has no signal yet, and the next call has no pin at all. Both count as not elapsed.
    EXPECT_FALSE(pMonitor->CheckTimeElapsed(pIn, ullLast));
    EXPECT_FALSE(pMonitor->CheckTimeElapsed(nullptr, ullLast));

    pMonitor->RuntimeInit();
    pIn->SetData(DisplaySignal(kDisplayT));
    pMonitor->Execute(pIn, 0, nullptr);
    // Proves that the display time really left 0; without this, the check after the second
    // RuntimeInit would pass even if nothing were reset.
    ASSERT_EQ(pMonitor->GetDisplayTime(), kDisplayT);
    pMonitor->RuntimeInit();
    EXPECT_EQ(pMonitor->GetDisplayTime(), 0u);
}

TEST(DisplayItems, PageDisplayThrottlesLinesAndAnnouncesAnUnseenPageBeforeItsCompletion)
{
    CTestModel model;
    auto* p3d = model.Make<C3dDisplay>(DescriptorBuilder(kItemDisplay3D).InPin(kTestPinIn41).Build());
    CKzoPin* pIn = DisplayIn(*p3d, 41);
    p3d->RuntimeInit();
    ItemNotifyRecorder recorder(*p3d);
    // Only the address of payload matters: the tests check that the same pointer comes out in
    // pData.
    int payload = 0;

    // The first line is far from run start, the next one 50 ms later is held back.
    pIn->SetData(DisplaySignal(kDisplayT));
    p3d->Execute(pIn, KZO_NOTIFY_DISPLAY_LINE, &payload);
    pIn->SetData(DisplaySignal(kDisplayT + 50 * kTicksPerMs));
    p3d->Execute(pIn, KZO_NOTIFY_DISPLAY_LINE, &payload);
    EXPECT_EQ(DisplayCodes(recorder), (std::vector<int>{KZO_NOTIFY_DISPLAY_LINE}));
    const auto line = recorder.Records().at(0);
    EXPECT_EQ(line.nValue, 41);
    EXPECT_EQ(line.pData, &payload);

    // That page completes: it was not announced yet, so its line event comes first.
    recorder.Clear();
    // The signal stamped T + 50 ms is still on the pin, and its line was held back above.
    // Completion sends that line despite the limit and moves the display time to T + 50 ms, as
    // checked below.
    p3d->Execute(pIn, KZO_NOTIFY_PAGE_COMPLETE, &payload);
    EXPECT_EQ(DisplayCodes(recorder), (std::vector<int>{KZO_NOTIFY_DISPLAY_LINE, KZO_NOTIFY_PAGE_COMPLETE}));
    EXPECT_EQ(p3d->GetDisplayTime(), kDisplayT + 50 * kTicksPerMs);

    // Completion of an announced page, spectra completion of it, and any other code go alone.
    for (int nCode : {KZO_NOTIFY_PAGE_COMPLETE, KZO_NOTIFY_SPECTRA_COMPLETE, 1001, 1017}) {
        SCOPED_TRACE(nCode);
        recorder.Clear();
        p3d->Execute(pIn, nCode, &payload);
        EXPECT_EQ(DisplayCodes(recorder), (std::vector<int>{nCode}));
        EXPECT_EQ(recorder.Records().at(0).nValue, 41);
        EXPECT_EQ(recorder.Records().at(0).pData, &payload);
    }
    ExpectNoSenders(recorder);
}

// The chart has no 200 ms limit: three lines only 1 ms apart each give a line event.
TEST(DisplayItems, ChartPassesEveryLineAndAnnouncesRunStart)
{
    CTestModel model;
    auto* pChart =
        model.Make<CChartDisplay>(DescriptorBuilder(kItemChart).InPin(kTestPinIn1).InPin(kTestPinIn3).Build());
    CKzoPin* pIn = DisplayIn(*pChart, 3);
    // Created before RuntimeInit so that the run start notification is recorded as well.
    ItemNotifyRecorder recorder(*pChart);
    pChart->RuntimeInit();
    int payload = 0;
    for (uint64_t ullOffset : {uint64_t{0}, kTicksPerMs, 2 * kTicksPerMs}) {
        pIn->SetData(DisplaySignal(kDisplayT + ullOffset));
        pChart->Execute(pIn, 0, &payload);
    }
    EXPECT_EQ(DisplayCodes(recorder), (std::vector<int>{KZO_NOTIFY_DISPLAY_RUN_START, KZO_NOTIFY_DISPLAY_LINE,
                                                        KZO_NOTIFY_DISPLAY_LINE, KZO_NOTIFY_DISPLAY_LINE}));
    const auto records = recorder.Records();
    // Index 1 refers to the unfiltered records. It is the first line after run start because
    // nothing is connected while this recorder listens.
    EXPECT_EQ(records[1].nValue, pIn->GetId());
    EXPECT_EQ(records[1].pData, &payload);
    ExpectNoSenders(recorder);
}

TEST(DisplayItems, ChartInputFollowsItsSourceAndFallsBackToItsDescriptorName)
{
    CTestModel model;
    auto* pChart = model.Make<CChartDisplay>(DescriptorBuilder(kItemChart).InPin(kTestPinIn1, L"Channel A").Build());
    auto* pSource = model.Make<CKzoItem>(DescriptorBuilder(kItemLmqInput).OutPin(kTestPinOut12).Build());
    CKzoPin* pSourceOut = pSource->GetOutputPins().front().get();
    pSourceOut->SetUnit(L"nA");
    pSourceOut->SetLabel(L"Tunnel current");
    CKzoPin* pIn = DisplayIn(*pChart, 1);

    // Connecting copies the unit and label of the source output to the chart input, and later
    // changes of the source follow through the link.
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourceOut, pChart, pIn), 0);
    EXPECT_EQ(pIn->GetUnit(), L"nA");
    EXPECT_EQ(pIn->GetLabel(), L"Tunnel current");

    // Attached only after the connection, so the count of one below belongs to the label change
    // alone.
    ItemNotifyRecorder recorder(*pChart);
    pSourceOut->SetLabel(L"Current");
    EXPECT_EQ(pIn->GetLabel(), L"Current");
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_DISPLAY_PIN_CHANGED), 1u);

    // With the link gone, the label returns to the name given in the descriptor and the unit
    // becomes empty, so nothing of the source remains on the pin.
    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourceOut, pChart, pIn), 0);
    EXPECT_EQ(pIn->GetLabel(), L"Channel A");
    EXPECT_EQ(pIn->GetUnit(), L"");
}

TEST(DisplayItems, RunStartAndEndNotificationsOfTheKinds)
{
    CTestModel model;
    auto* pScan = model.Make<CScanMonitorItem>(DescriptorBuilder(kItemScanMonitor).InPin(kTestPinIn1).Build());
    {
        ItemNotifyRecorder recorder(*pScan);
        CKzoPin* pIn = DisplayIn(*pScan, 1);
        pScan->RuntimeInit();
        pIn->SetData(DisplaySignal(kDisplayT));
        pScan->Execute(pIn, 0, nullptr);
        // The same signal is executed twice on purpose. Both calls must report data, which a time
        // limit would prevent since the distance is 0. The pin itself travels in pData, although
        // Execute was given a null payload.
        pScan->Execute(pIn, 0, nullptr);
        pScan->RuntimeFinalize();
        EXPECT_EQ(DisplayCodes(recorder),
                  (std::vector<int>{KZO_NOTIFY_SCAN_MONITOR_START, KZO_NOTIFY_SCAN_MONITOR_DATA,
                                    KZO_NOTIFY_SCAN_MONITOR_DATA, KZO_NOTIFY_SCAN_MONITOR_END}));
        EXPECT_EQ(recorder.Records()[1].pData, pIn);
        ExpectNoSenders(recorder);
    }
    auto* pXY = model.Make<CTracelItem>(DescriptorBuilder(kItemXYGraph).InPin(kTestPinIn1).Build());
    {
        ItemNotifyRecorder recorder(*pXY);
        pXY->RuntimeInit();
        // The procedure start is a separate event after run start, with its own code.
        pXY->OnProcedureStart();
        EXPECT_EQ(DisplayCodes(recorder),
                  (std::vector<int>{KZO_NOTIFY_DISPLAY_RUN_START, KZO_NOTIFY_XY_PROCEDURE_START}));
    }
}

TEST(DisplayItems, KindsAreDisplayItemsWithTheirAcquisitionType)
{
    CTestModel model;
    struct Case {
        CDisplayPrimitive* pItem;
        ACQTYPE eType;
    };
    // Storing each item as CDisplayPrimitive* already makes the compiler check the base class. Of
    // these kinds, only the 3D display and the XY graph report an acquisition type.
    const Case cases[] = {
        {model.Make<C3dDisplay>(kItemDisplay3D), ACQTYPE_ACQUISITION},
        {model.Make<CTracelItem>(kItemXYGraph), ACQTYPE_ACQUISITION},
        {model.Make<CChartDisplay>(kItemChart), ACQTYPE_NONE},
        {model.Make<CMonitor>(kItemMonitor), ACQTYPE_NONE},
        {model.Make<CScanMonitorItem>(kItemScanMonitor), ACQTYPE_NONE},
        {model.Make<CPsdAlignmentWindowItem>(kItemPsdAlignmentWindow), ACQTYPE_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pItem->GetType());
        EXPECT_TRUE(c.pItem->IsDisplayItem());
        EXPECT_EQ(c.pItem->GetAcqType(), c.eType);
    }
}

TEST(DisplayItems, AcquisitionDisplayAnnouncesALineByItsNumber)
{
    CTestModel model;
    auto* p3d = model.Make<C3dDisplay>(kItemDisplay3D);
    ItemNotifyRecorder recorder(*p3d);
    // Here nValue carries the line number and pData is null, unlike the lines sent through
    // Execute, which carry the pin number and the payload.
    EXPECT_TRUE(p3d->NotifyDisplayLineData(17));
    const auto records = recorder.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nCode, KZO_NOTIFY_DISPLAY_LINE);
    EXPECT_EQ(records[0].nValue, 17);
    EXPECT_EQ(records[0].pData, nullptr);
}

namespace {

// Describes a window with the four quadrant inputs, the settings input and one unrelated input.
// The pins A1, A2, B1 and B2 are named Quadrant A to D in that order, so the A2 pin used in the
// tests is Quadrant B.
CClassRefPtr<CKzoItemInfo> PsdWindowInfo()
{
    return DescriptorBuilder(kItemPsdAlignmentWindow)
        .InPin(kPinPsdAlignmentWindowQuadrantA1In, L"Quadrant A")
        .InPin(kPinPsdAlignmentWindowQuadrantA2In, L"Quadrant B")
        .InPin(kPinPsdAlignmentWindowQuadrantB1In, L"Quadrant C")
        .InPin(kPinPsdAlignmentWindowQuadrantB2In, L"Quadrant D")
        .InPin(kPinPsdAlignmentWindowSpectroscopySettingsIn, L"Spectroscopy Settings")
        .InPin(kTestPinIn1, L"Other")
        .Build();
}

}  // namespace

TEST(DisplayItems, PsdWindowTellsOfQuadrantsAndTheSpectroscopySettingsLink)
{
    CTestModel model;
    auto* pPsd = model.Make<CPsdAlignmentWindowItem>(PsdWindowInfo());
    auto* pSource = model.Make<CKzoItem>(DescriptorBuilder(kItemLmqInput).OutPin(kTestPinOut12).Build());
    auto* pSettings = model.Make<CKzoItem>(DescriptorBuilder(kItemRampSpecSettings).OutPin(kTestPinOut616).Build());
    CKzoPin* pSourceOut = pSource->GetOutputPins().front().get();
    CKzoPin* pSettingsOut = pSettings->GetOutputPins().front().get();
    CKzoPin* pQuadrantB = DisplayIn(*pPsd, kPinPsdAlignmentWindowQuadrantA2In);
    CKzoPin* pSpec = DisplayIn(*pPsd, kPinPsdAlignmentWindowSpectroscopySettingsIn);
    ItemNotifyRecorder recorder(*pPsd);

    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourceOut, pPsd, pQuadrantB), 0);
    ASSERT_EQ(CKzoItem::ConnectItem(pSettings, pSettingsOut, pPsd, pSpec), 0);
    // Must be asked while the settings link exists, hence before the connections are removed
    // below.
    EXPECT_EQ(pPsd->GetConnectedSpecSettingsItem(), pSettings);
    pSourceOut->SetUnit(L"mV");
    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourceOut, pPsd, pQuadrantB), 0);
    ASSERT_EQ(CKzoItem::RemoveConnection(pSettings, pSettingsOut, pPsd, pSpec), 0);

    struct Expected {
        int nCode;
        int nValue;
        void* pData;
    };
    // Quadrant events carry the quadrant's pin type and the output pin of the source. The settings
    // link instead carries the window's own input pin, and sends the same pair of values, 902 then
    // 903, both when it is made and when it is removed.
    const Expected expected[] = {
        {KZO_NOTIFY_PSD_CONNECTED, kPinPsdAlignmentWindowQuadrantA2In, pSourceOut},
        {KZO_NOTIFY_PSD_SPEC_LINK, 902, pSpec},
        {KZO_NOTIFY_PSD_SPEC_LINK, 903, pSpec},
        {KZO_NOTIFY_PSD_PIN_CHANGED, kPinPsdAlignmentWindowQuadrantA2In, pSourceOut},
        {KZO_NOTIFY_PSD_DISCONNECTED, kPinPsdAlignmentWindowQuadrantA2In, pSourceOut},
        {KZO_NOTIFY_PSD_SPEC_LINK, 902, pSpec},
        {KZO_NOTIFY_PSD_SPEC_LINK, 903, pSpec},
    };
    std::vector<ItemNotifyRecorder::SRecord> records;
    for (const auto& record : recorder.Records())
        if (record.nCode >= KZO_NOTIFY_PSD_DATA)
            records.push_back(record);
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].nCode, expected[i].nCode);
        EXPECT_EQ(records[i].nValue, expected[i].nValue);
        EXPECT_EQ(records[i].pData, expected[i].pData);
        EXPECT_FALSE(records[i].sender.has_value());
    }
}

TEST(DisplayItems, PsdWindowPassesQuadrantDataOnlyAndRunStartAndEnd)
{
    CTestModel model;
    auto* pPsd = model.Make<CPsdAlignmentWindowItem>(PsdWindowInfo());
    ItemNotifyRecorder recorder(*pPsd);
    pPsd->RuntimeInit();
    // Three inputs are executed, but only 821 may lead to a data event; 1 and 921 must stay
    // silent. None of them holds a signal, so the event depends on the pin and not on its data.
    pPsd->Execute(DisplayIn(*pPsd, 1), 0, nullptr);
    pPsd->Execute(DisplayIn(*pPsd, 921), 0, nullptr);
    pPsd->Execute(DisplayIn(*pPsd, 821), 0, nullptr);
    pPsd->RuntimeFinalize();
    EXPECT_EQ(DisplayCodes(recorder),
              (std::vector<int>{KZO_NOTIFY_PSD_RUN_START, KZO_NOTIFY_PSD_DATA, KZO_NOTIFY_PSD_RUN_END}));
    EXPECT_EQ(recorder.Records()[1].pData, DisplayIn(*pPsd, 821));
}

// Only the first sample of each quadrant counts: 1.5 from A2 plus -0.25 from B2 gives 1.25, and
// the 9.0 is ignored. A1 has a signal without samples and B1 has no signal, so neither adds
// anything. Units are not converted, although V and mV are mixed.
TEST(DisplayItems, PsdTotalSignalSumsTheQuadrantsThatHoldSamples)
{
    CTestModel model;
    auto* pPsd = model.Make<CPsdAlignmentWindowItem>(PsdWindowInfo());
    DisplayIn(*pPsd, kPinPsdAlignmentWindowQuadrantA1In)->SetData(DisplaySignal(kDisplayT, {}, L"pA")); // no samples
    DisplayIn(*pPsd, kPinPsdAlignmentWindowQuadrantA2In)->SetData(DisplaySignal(kDisplayT, {1.5f, 9.0f}, L"V"));
    DisplayIn(*pPsd, kPinPsdAlignmentWindowQuadrantB2In)->SetData(DisplaySignal(kDisplayT, {-0.25f}, L"mV"));

    // Starts at a value other than 0 to show that the total is overwritten and not added to.
    double dTotal = -1.0;
    std::wstring strUnit;
    pPsd->GetTotalSignal(dTotal, strUnit);
    EXPECT_DOUBLE_EQ(dTotal, 1.25);
    // The unit comes from the first quadrant that holds samples, so the pA of the empty A1 is
    // passed over.
    EXPECT_EQ(strUnit, L"V");

    // A unit that the caller has already filled in is kept.
    std::wstring strGiven = L"A";
    pPsd->GetTotalSignal(dTotal, strGiven);
    EXPECT_EQ(strGiven, L"A");
}

TEST(DisplayItems, DeliveredPsdWindowIsAProcedureGroupKind)
{
    CItemProfile profile;
    const std::wstring strPalette = CILUtility::GetModuleFolder() + L"/defaultpalette.xml";
    // The palette file must be in the module folder when the tests run. A return value of 1 means
    // it was loaded, and the lookups below depend on that.
    ASSERT_EQ(profile.LoadPalette(strPalette.c_str()), 1);
    // dynamic_cast of a null pointer gives null, so this check proves both that the kind is in the
    // palette and that it has the procedure group class.
    EXPECT_NE(dynamic_cast<CKzoProcGroupItemInfo*>(profile.GetItemInfoFromType(kItemPsdAlignmentWindow)), nullptr);
    EXPECT_EQ(dynamic_cast<CKzoProcGroupItemInfo*>(profile.GetItemInfoFromType(kItemChart)), nullptr);
}
