/*
 * Runs CConvertToSpecPage from raw blocks to finished pages. A test publishes settings, starts the
 * procedure and feeds pairs of status and data blocks. The status bits decide which samples form a
 * point, in which direction the curve runs and when the page ends. The bench keeps the converter,
 * a settings item with a known marker and a sink that records the page events. Settings must be
 * published and the procedure started before data has any effect, and the status block must be on
 * its pin before the data pin is executed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kzo/items/ConvertToSpecPage.h"
#include "kzo/items/ConvertToWZ4Item.h"
#include "kzo/items/FrequencySweepSettingsItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/TimeSpecSettingsItem.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/WiredTestItem.h"
#include "kzo/tests/support/FakeHistoryManager.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "kzo/tests/support/PageOnPin.h"
#include "qmvfileformat/HardwareRecords.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

// The settings item's marker is the number of a status bit. Samples count for the converter when
// this bit is set together with the spectrum bit, so kOwn without a direction is a settling
// sample: it belongs to the spectroscopy but adds to no point.
constexpr int32_t kSpecTestMarker = 24;
// A sample of the settings item with marker 24, and its kinds.
constexpr uint32_t kOwn = KZO_SPEC_STATUS_SPECTRUM | (1u << kSpecTestMarker);
constexpr uint32_t kFwd = kOwn | KZO_SPEC_STATUS_FORWARD;
constexpr uint32_t kBwd = kOwn | KZO_SPEC_STATUS_BACKWARD;
// An end bit on a settling sample. The tests that need it on a sweep sample combine it with a
// direction bit themselves.
constexpr uint32_t kEnd = kOwn | KZO_SPEC_STATUS_END;
constexpr const wchar_t* kSpecTestError = L"Error in Page Conversion: Please check the procedure";

// Opens the steps the data path takes.
class CSpecProbe : public CConvertToSpecPage {
public:
    using CConvertToSpecPage::CConvertToSpecPage;
    using CConvertToSpecPage::ValidateSaveWz4Pin;
};

// Records the page events and the values of every page when it completes.
class CSpecSink : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // The values are copied while the event is handled, since the converter no longer holds the
    // page once it is completed. The event is noted before the checks, so it is counted even when
    // no page can be read.
    void Execute(CKzoPin* pPin, int nValue, void*) override
    {
        m_events.push_back(nValue);
        if (nValue != KZO_PAGE_COMPLETE || pPin == nullptr)
            return;
        auto* pPage = PageOnPin<CLineDataPage>(pPin);
        if (pPage != nullptr)
            m_completed.emplace_back(pPage->GetPageData(), pPage->GetPageData() + pPage->GetPageDataHeld());
    }
    int Count(int nEvent) const { return static_cast<int>(std::count(m_events.begin(), m_events.end(), nEvent)); }

    std::vector<int> m_events;
    std::vector<std::vector<int32_t>> m_completed;
};

// What an item behind the output finds when each page event reaches it.
struct SSpecSeen {
    int nEvent = 0;
    size_t nSignal = 0;   // which page signal, in the order they came
    // Points finished in the curve that was running when the event was made. It starts again at 1
    // with the first point of the next curve.
    int32_t nCompleted = 0;
    // Curves finished before that curve, so it is still 0 when the first curve's own completion
    // arrives.
    int32_t nProgress = 0;
    uint64_t ullStamp = 0;
    // A copy, as the page goes on changing its thumbnail with later blocks.
    std::vector<int32_t> thumbnail;
    // Lets a whole vector of events be compared in one expectation, with the order included.
    bool operator==(const SSpecSeen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SSpecSeen. Without it a mismatch would be printed as raw bytes.
void PrintTo(const SSpecSeen& seen, std::ostream* pOut)
{
    *pOut << "{event " << seen.nEvent << ", signal " << seen.nSignal << ", " << seen.nCompleted << "/"
          << seen.nProgress << ", stamp " << seen.ullStamp << ", thumbnail";
    for (int32_t nMean : seen.thumbnail)
        *pOut << " " << nMean;
    *pOut << "}";
}

class CSpecEventLog : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    void Execute(CKzoPin* pPin, int nValue, void*) override
    {
        const SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
        auto* pPageSignal = pSignal ? dynamic_cast<CSignalKyvPage*>(pSignal->m_Data.GetCustomData()) : nullptr;
        auto* pPage = pPageSignal != nullptr ? dynamic_cast<CLineDataPage*>(pPageSignal->GetPage()) : nullptr;
        if (pPage == nullptr) {
            // A missing page is reported as a failure, because otherwise the event would just be
            // absent from the list and harder to trace.
            ADD_FAILURE() << "event " << nValue << " without a page on the pin";
            return;
        }
        // Held, so that no later signal takes the address of an earlier one.
        const auto it = std::find(m_signals.begin(), m_signals.end(), pSignal);
        // For a signal not met before this equals the current size, which is the index that
        // push_back then gives it. Signals are so numbered 0, 1, 2 in order of arrival.
        const auto nSignal = static_cast<size_t>(it - m_signals.begin());
        if (it == m_signals.end())
            m_signals.push_back(pSignal);
        // Counters, stamp and thumbnail are read here and stored by value. Comparing them at the
        // end of the test would otherwise show the last state for every event.
        m_seen.push_back({nValue, nSignal, pPageSignal->m_nCompletedCount.load(), pPageSignal->m_nProgressCount.load(),
                          pSignal->m_ullTimeStamp, pPage->m_pThumbnail});
    }

    std::vector<SSignalPtr> m_signals;
    std::vector<SSpecSeen> m_seen;
};

// Defaults for a short forward ramp. The point count is set apart from the span and step, which
// would give 21 points here and not 4; pages take their width from nPoints.
struct SSpecSettingsCase {
    int32_t nPoints = 4;
    int32_t nRepeat = 1;
    bool bBoth = false;
    float fStart = -1.0f;
    float fEnd = 1.0f;
    float fStep = 0.1f;
    std::wstring strUnit = L"V";
};

// Scale 0.5, unit A and label Current are fixed here and expected again in the page header by the
// ramp axis test, so they must be changed together.
SSignalPtr SpecBlock(const std::vector<int32_t>& values, uint64_t ullStamp)
{
    auto pSignal = std::make_shared<tagSSignal>(ullStamp, static_cast<uint32_t>(values.size()), SIGNAL_DATA_INT32,
                                                values.data(), 0.5f, L"A", L"Current");
    pSignal->m_fSampleRate = 1000.0f;
    return pSignal;
}

// Wraps either kind of settings as custom signal data. Anything that is not a ramp is cast by
// reference to time settings, so a third kind would throw std::bad_cast instead of giving an empty
// signal.
SSignalPtr SpecSettingsSignal(const SSpecSettings& settings)
{
    auto pSignal = std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    if (const auto* pRamp = dynamic_cast<const SRampSpecSettings*>(&settings))
        pSignal->m_Data.SetCustomData(std::make_unique<CSignalSpecSettings>(*pRamp));
    else
        pSignal->m_Data.SetCustomData(std::make_unique<CSignalSpecSettings>(dynamic_cast<const STimeSpecSettings&>(settings)));
    return pSignal;
}

SRampSpecSettings RampOf(const SSpecSettingsCase& c)
{
    SRampSpecSettings ramp;
    ramp.m_nPointsPerCurve = c.nPoints;
    ramp.m_nRepeatCount = c.nRepeat;
    ramp.m_nDirectionMode = c.bBoth ? 1 : 0;
    ramp.m_fTimePerPoint = 1e-3f;
    ramp.m_fStartValue = c.fStart;
    ramp.m_fEndValue = c.fEnd;
    ramp.m_fStep = c.fStep;
    ramp.m_strUnit = c.strUnit;
    return ramp;
}

CClassRefPtr<CKzoItemInfo> SpecConverterInfo()
{
    return DescriptorBuilder(kItemConvertToSpecPage)
        .InPin(kPinConvertToSpecPageSpectroscopySettingsIn, L"Spectroscopy Settings")
        .InPin(kPinConvertToSpecPageDataIn, L"Data")
        .InPin(kPinConvertToSpecPageStatusIn, L"Status")
        .InPin(kPinConvertToSpecPageScanSettingsIn, L"Scan Settings")
        .OutPin(kPinConvertToSpecPagePageOut, L"Page")
        .Build();
}

// A scan-area window whose procedure parameters start at the given values.
CClassRefPtr<CKzoItemInfo> SpecWindowInfo(int32_t nProcedure, int32_t nAtTip = 1, int32_t nGridIndex = 1,
                                          int32_t nLineIndex = 1)
{
    // Grid and line points are given as indices, not as sizes. Index 1 gives a 4 x 4 grid and 4
    // line points, which is what the heights in the embedded test are built on.
    DescriptorBuilder builder(kItemScanAreaWindow);
    builder.GeneralProperties();
    builder.Param(108, L"X Resolution", KYV_I4, 1, int32_t{16}).Range(int32_t{0}, int32_t{100000});
    builder.Param(109, L"Y Resolution", KYV_I4, 1, int32_t{16}).Range(int32_t{0}, int32_t{100000});
    builder.Param(152, L"Procedure", KYV_I4, 1, nProcedure).Range(int32_t{0}, int32_t{10});
    builder.Param(153, L"At Tip", KYV_I4, 1, nAtTip).Range(int32_t{0}, int32_t{1});
    builder.Param(171, L"Grid", KYV_I4, 1, nGridIndex).Range(int32_t{0}, int32_t{100});
    builder.Param(185, L"Line Points", KYV_I4, 1, nLineIndex).Range(int32_t{0}, int32_t{30});
    builder.OutPin(kPinScanAreaWindowScanAreaSettingsOut, L"Geometry");
    return builder.Build();
}

// A converter with a settings item (marker 24) on its settings input and a recording sink on its
// page output; the history and log fakes are registered with the hub.
class SpecBench {
public:
    SpecBench()
    {
        // The hub is replaced before the fakes are registered and before any item is made, so
        // nothing from an earlier bench stays in use.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHMInterface(&m_history);
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
        m_pConv = m_model.Make<CSpecProbe>(SpecConverterInfo());
        m_pSettingsItem = m_model.Make<CVirtualHWItem>(
            DescriptorBuilder(kItemRampSpecSettings).OutPin(kPinRampSpecSettingsRampSettingsOut, L"Settings").Build());
        // Without this marker the converter would take none of the samples built from kOwn.
        m_pSettingsItem->AssignMarker(kSpecTestMarker);
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(CKzoItem::ConnectItem(
                      m_pSettingsItem, m_pSettingsItem->GetOutputPinFromType(kPinRampSpecSettingsRampSettingsOut),
                      m_pConv, m_pConv->GetInputPinFromType(kPinConvertToSpecPageSpectroscopySettingsIn)),
                  0);
        m_pSink = m_model.Make<CSpecSink>(DescriptorBuilder(kTestKindD).InPin(kTestPinIn1, L"Page").Build());
        EXPECT_EQ(CKzoItem::ConnectItem(m_pConv, m_pConv->GetOutputPinFromType(kPinConvertToSpecPagePageOut), m_pSink,
                                        m_pSink->GetInputPinFromType(kTestPinIn1)),
                  0);
    }
    ~SpecBench()
    {
        // Finalizing first closes a page that is still open while the sink, the fakes and the hub
        // exist. The hub is removed next, before the members it was given addresses of are
        // destroyed.
        m_pConv->RuntimeFinalize();
        KzoInterface::Destroy();
    }

    void Publish(const SSpecSettings& settings)
    {
        CKzoPin* pIn = m_pConv->GetInputPinFromType(kPinConvertToSpecPageSpectroscopySettingsIn);
        // Setting the pin's data does not run the converter here, so Execute is called on the same
        // pin to make it take the settings.
        pIn->SetData(SpecSettingsSignal(settings));
        m_pConv->Execute(pIn, 0, nullptr);
    }
    // Run-time start, settings, procedure start, as a run brings them.
    void Start(const SSpecSettings& settings)
    {
        m_pConv->RuntimeInit();
        Publish(settings);
        m_pConv->OnProcedureStart();
    }
    void StartRamp(const SSpecSettingsCase& c = {}) { Start(RampOf(c)); }

    // Status first, as the acquisition path stores a packet's channels.
    void Feed(const std::vector<uint32_t>& status, const std::vector<int32_t>& data, uint64_t ullStamp = 1000)
    {
        // The status bits travel as 32-bit signed samples, like any other channel. The conversion
        // keeps the bit pattern. Both blocks get the same time stamp.
        std::vector<int32_t> words(status.begin(), status.end());
        m_pConv->GetInputPinFromType(kPinConvertToSpecPageStatusIn)->SetData(SpecBlock(words, ullStamp));
        CKzoPin* pData = m_pConv->GetInputPinFromType(kPinConvertToSpecPageDataIn);
        pData->SetData(SpecBlock(data, ullStamp));
        // Execute is called for the data pin alone; the converter then reads the status block that
        // is already waiting on the other pin.
        m_pConv->Execute(pData, 0, nullptr);
    }
    // One point per value: each value as one sample of the direction bit, then a settling sample.
    void FeedPoints(uint32_t nDirection, const std::vector<int32_t>& values, uint64_t ullStamp = 1000)
    {
        // The values {1, 2} become the status forward, own, forward, own and the data 1, 0, 2, 0.
        // The settling sample closes the point before it, and its 0 does not enter the mean, so
        // each value arrives unchanged as one point.
        std::vector<uint32_t> status;
        std::vector<int32_t> data;
        for (int32_t nValue : values) {
            status.insert(status.end(), {nDirection, kOwn});
            data.insert(data.end(), {nValue, 0});
        }
        Feed(status, data, ullStamp);
    }
    std::vector<int32_t> Values(size_t nCount) const
    {
        const CLineDataPage* pPage = m_pConv->GetCurrentPage();
        if (pPage == nullptr || pPage->GetPageData() == nullptr)
            return {};
        // The count is limited to what the page holds, and no page gives an empty list. An empty
        // result therefore means that no page was opened, while points not yet measured read as 0.
        return {pPage->GetPageData(), pPage->GetPageData() + std::min(nCount, pPage->GetPageDataHeld())};
    }
    std::vector<std::wstring> LogLines()
    {
        // The notifier is flushed before the texts are read, so that a line still on its way is
        // not missed. A failed flush fails the test.
        EXPECT_TRUE(FlushNotifier());
        return m_ui.Texts();
    }

    // Members are destroyed in reverse order, so the model with its items goes before the fakes
    // declared above it.
    FakeHistoryManager m_history;
    FakeUINotify m_ui;
    CTestModel m_model;
    CSpecProbe* m_pConv = nullptr;
    CVirtualHWItem* m_pSettingsItem = nullptr;
    CSpecSink* m_pSink = nullptr;
};

}  // namespace

TEST(SpecPageConverter, APointIsTheTruncatingMeanOfItsMarkedSamples)
{
    struct Case {
        const char* pszName;
        std::vector<uint32_t> status;
        std::vector<int32_t> data;
        int32_t nExpected;
    };
    // The sum must be wider than 32 bits: 2147483647 twice is 4294967294, halved again to
    // 2147483647. Division cuts toward zero, so -15 / 2 gives -7. An inverted sample enters with
    // its sign changed: (-10 + 4) / 2 = -3. A skipped or foreign sample must stay out of both sum
    // and count, since 1010 / 2 would give 505 and not 10.
    const Case cases[] = {
        {"five forward samples", {kFwd, kFwd, kFwd, kFwd, kFwd, kOwn}, {1, 2, 3, 4, 6, 0}, 3},
        {"truncation toward zero", {kFwd, kFwd, kOwn}, {-7, -8, 0}, -7},
        {"no overflow of the sum", {kFwd, kFwd, kOwn}, {2147483647, 2147483647, 0}, 2147483647},
        {"the lowest sum of 32 bits", {kFwd, kFwd, kFwd, kOwn}, {-2147483647 - 1, 0, 0, 0}, -715827882},
        {"the highest sum of 32 bits", {kFwd, kFwd, kFwd, kOwn}, {2147483647, 0, 0, 0}, 715827882},
        {"inverted samples", {kFwd | KZO_SPEC_STATUS_INVERT, kFwd, kOwn}, {10, 4, 0}, -3},
        {"skipped samples", {kFwd, kFwd | KZO_SPEC_STATUS_SKIP, kOwn}, {10, 1000, 0}, 10},
        {"samples that are no spectroscopy", {kFwd, kFwd & ~KZO_SPEC_STATUS_SPECTRUM, kOwn}, {10, 1000, 0}, 10},
        {"samples of another settings item", {kFwd, (kFwd & ~(1u << 24)) | (1u << 25), kOwn}, {10, 1000, 0}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SpecBench bench;
        bench.StartRamp();
        bench.Feed(c.status, c.data);
        EXPECT_EQ(bench.m_pConv->GetFilledPoints(), 1);
        // The second value is still 0, so the samples formed one point and the unused part of the
        // page is cleared.
        EXPECT_EQ(bench.Values(2), (std::vector<int32_t>{c.nExpected, 0}));
    }
}

TEST(SpecPageConverter, BackwardCurvesAreStoredFromTheEndOfTheirSlotAndTheThumbnailIsTheirRunningMean)
{
    SpecBench bench;
    bench.StartRamp({.nPoints = 3, .nRepeat = 1, .bBoth = true});
    // The backward sweep's first sample closes the forward curve's last point.
    bench.Feed({kFwd, kOwn, kFwd, kOwn, kFwd, kBwd, kOwn, kBwd, kOwn, kBwd, kOwn},
               {10, 0, 20, 0, 30, 33, 0, 22, 0, 11, 0});
    const CLineDataPage* pPage = bench.m_pConv->GetCurrentPage();
    ASSERT_NE(pPage, nullptr);
    // One repeat in both directions needs two curves, so the page has two rows of three points.
    EXPECT_EQ(pPage->m_sPage.rcPage.height, 2);
    // The backward sweep delivers 33, 22, 11 and fills its slot from index 5 down to 3. Equal
    // columns of both rows thus belong to equal ramp positions.
    EXPECT_EQ(bench.Values(6), (std::vector<int32_t>{10, 20, 30, 11, 22, 33}));
    // Point by point in sweep order: trunc((v - t) / curves + t + 0.5).
    EXPECT_EQ(pPage->m_pThumbnail, (std::vector<int32_t>{11, 21, 32}));
    EXPECT_EQ(pPage->m_sThumbnailHeader.nWidth, 3);
    EXPECT_EQ(pPage->m_sThumbnailHeader.nHeight, 1);
    // A curve event comes with each finished curve and a line event with each of the six points,
    // which is the rate at which a display behind the output is called.
    EXPECT_EQ(bench.m_pSink->Count(KZO_PAGE_SPECTRUM_COMPLETE), 2);
    EXPECT_EQ(bench.m_pSink->Count(KZO_PAGE_LINE_COMPLETE), 6);
    EXPECT_EQ(bench.m_pConv->GetCurveIndex(), 2);
    // After a finished backward curve the next one is expected forward again.
    EXPECT_TRUE(bench.m_pConv->IsForward());
}

TEST(SpecPageConverter, TheThumbnailIsTheRoundedMeanAlsoOfNegativeValues)
{
    struct Case {
        const char* pszName;
        std::vector<std::vector<int32_t>> curves;
        std::vector<int32_t> expected;
    };
    // Halves go up, so -10.5 becomes -10 and 3.5 becomes 4. In the case of thirds the first column
    // has the mean -25 / 3 = -8.33; adding 0.5 gives -7.83, which must go down to -8, while
    // cutting toward zero would give -7. The last case needs differences wider than 32 bits, as
    // its two values lie almost 2^32 apart.
    const Case cases[] = {
        {"one curve", {{-10, -3, 5}}, {-10, -3, 5}},
        {"two curves of whole means", {{-10, -4, 4}, {-14, -4, 8}}, {-12, -4, 6}},
        {"halves round up", {{-10, -3, 3}, {-11, -4, 4}}, {-10, -3, 4}},
        {"thirds round down below zero too", {{-10, -4, 4}, {-14, -4, 8}, {-1, -2, -3}}, {-8, -3, 3}},
        {"the ends of 32 bits",
         {{2147483647, -2147483647 - 1, 2147483647}, {-2147483647 - 1, 2147483647, -2147483647 - 1}},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SpecBench bench;
        // Three repeats are set even for the cases with fewer curves, so a thumbnail is kept from
        // the first curve on.
        bench.StartRamp({.nPoints = 3, .nRepeat = 3});
        for (const std::vector<int32_t>& curve : c.curves)
            bench.FeedPoints(kFwd, curve);
        const CLineDataPage* pPage = bench.m_pConv->GetCurrentPage();
        ASSERT_NE(pPage, nullptr);
        EXPECT_EQ(pPage->m_pThumbnail, c.expected);
    }
}

TEST(SpecPageConverter, BackwardSamplesWithoutBothDirectionsAreDroppedButCloseAPendingPoint)
{
    SpecBench bench;
    bench.StartRamp({.nPoints = 2});
    // The first backward sample closes the point (5 + 7) / 2 = 6, though its own value 100 is not
    // stored. Without that close, the following 9 would join the same point and give 21 / 3 = 7.
    bench.Feed({kFwd, kFwd, kBwd, kBwd, kFwd, kOwn}, {5, 7, 100, 100, 9, 0});
    ASSERT_NE(bench.m_pConv->GetCurrentPage(), nullptr);
    EXPECT_EQ(bench.Values(2), (std::vector<int32_t>{6, 9}));
    // Two points fill a curve, so the index has moved to 1 and the count within the curve is back
    // at 0.
    EXPECT_EQ(bench.m_pConv->GetCurveIndex(), 1);
    EXPECT_EQ(bench.m_pConv->GetFilledPoints(), 0);
    // One curve: no thumbnail.
    EXPECT_TRUE(bench.m_pConv->GetCurrentPage()->m_pThumbnail.empty());
}

TEST(SpecPageConverter, ACounterChannelInCounterModeZeroStoresTheSumOfEachPoint)
{
    SpecBench bench;
    auto* pCounter = bench.m_model.Make(DescriptorBuilder(kTestKindS).OutPin(kTestPinOut620, L"Counts").Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pCounter, pCounter->GetOutputPinFromType(kTestPinOut620), bench.m_pConv,
                                    bench.m_pConv->GetInputPinFromType(kPinConvertToSpecPageDataIn)),
              0);
    bench.StartRamp();
    bench.Feed({kFwd, kFwd, kFwd, kOwn}, {5, 7, 9, 0});
    EXPECT_TRUE(bench.m_pConv->IsCounterChannel());
    // Counts are added up, 5 + 7 + 9 = 21. The mean would be 7 and would lose the events counted
    // during the point.
    EXPECT_EQ(bench.Values(1), (std::vector<int32_t>{21}));
}

TEST(SpecPageConverter, TheEndBitCompletesThePageAndOpensNoneItself)
{
    SpecBench bench;
    bench.StartRamp();
    // An end bit with no page open is ignored, even on a forward sample. Opening a page here would
    // send out an empty one for each end bit left over from the last spectroscopy.
    bench.Feed({kEnd | KZO_SPEC_STATUS_FORWARD, kEnd}, {1, 0});
    EXPECT_EQ(bench.m_pConv->GetCurrentPage(), nullptr);
    EXPECT_TRUE(bench.m_pSink->m_events.empty());

    // Two points, then the end on a settling sample: the page goes out with what it has.
    bench.Feed({kFwd, kOwn, kFwd, kEnd}, {1, 0, 2, 0});
    EXPECT_EQ(bench.m_pConv->GetCurrentPage(), nullptr);
    ASSERT_EQ(bench.m_pSink->m_completed.size(), 1u);
    // The second point was still open when the end bit came. It is closed first and then the page
    // is completed, so 2 is kept and the two points never measured stay 0.
    EXPECT_EQ(bench.m_pSink->m_completed[0], (std::vector<int32_t>{1, 2, 0, 0}));
    EXPECT_EQ(bench.m_pSink->Count(KZO_PAGE_CREATED), 1);
    EXPECT_EQ(bench.m_pSink->Count(KZO_PAGE_SAVE), 1);

    // The next page starts at its first point, not where the cut-short curve stopped.
    bench.FeedPoints(kFwd, {3});
    EXPECT_EQ(bench.Values(2), (std::vector<int32_t>{3, 0}));
}

TEST(SpecPageConverter, AnEndBitOnASweepSampleClosesItsPointAndCompletesThePage)
{
    struct Case {
        const char* pszName;
        bool bBoth;
        std::vector<uint32_t> status;
        std::vector<int32_t> data;
        std::vector<int32_t> expected;
    };
    // The end bit stays set on the samples that follow, until the procedure clears the status bits.
    const uint32_t kFwdEnd = kFwd | KZO_SPEC_STATUS_END;
    const uint32_t kBwdEnd = kBwd | KZO_SPEC_STATUS_END;
    // A sweep sample that carries the end bit still counts for its point: (2 + 4) / 2 = 3 forward
    // and (5 + 7) / 2 = 6 backward, the latter at the end of its slot. Where backward is not
    // recorded, the sample just closes the pending 2. The samples of 100 after it must neither
    // change the page nor open another.
    const Case cases[] = {
        {"forward", false, {kFwd, kOwn, kFwd, kFwdEnd, kFwdEnd, kFwdEnd}, {1, 0, 2, 4, 100, 100}, {1, 3, 0, 0}},
        {"backward", true, {kFwd, kOwn, kFwd, kOwn, kBwd, kBwdEnd, kBwdEnd}, {1, 0, 2, 0, 5, 7, 100},
         {1, 2, 0, 6}},
        {"backward dropped", false, {kFwd, kOwn, kFwd, kBwdEnd, kBwdEnd}, {1, 0, 2, 100, 100}, {1, 2, 0, 0}},
        {"settling", false, {kFwd, kOwn, kFwd, kEnd, kEnd}, {1, 0, 2, 100, 100}, {1, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SpecBench bench;
        // Four values a page: two curves of two points, one of them backward with both directions.
        bench.StartRamp({.nPoints = 2, .nRepeat = c.bBoth ? 1 : 2, .bBoth = c.bBoth});
        bench.Feed(c.status, c.data);
        EXPECT_EQ(bench.m_pConv->GetCurrentPage(), nullptr);
        // Exactly one completed page, although the end bit is set on several samples in a row.
        ASSERT_EQ(bench.m_pSink->m_completed.size(), 1u);
        EXPECT_EQ(bench.m_pSink->m_completed[0], c.expected);
        // Once the bits are cleared, the next spectroscopy starts a page of its own samples alone.
        bench.FeedPoints(kFwd, {9});
        EXPECT_EQ(bench.Values(2), (std::vector<int32_t>{9, 0}));
    }
}

TEST(SpecPageConverter, APointPastThePageIsLoggedAndDroppedWhileCountingGoesOn)
{
    SpecBench bench;
    bench.StartRamp({.nPoints = 2, .nRepeat = 1});
    bench.FeedPoints(kFwd, {1, 2, 3});
    EXPECT_EQ(bench.Values(2), (std::vector<int32_t>{1, 2}));
    // The third point had no place in the page, yet it was counted as the first point of curve 1.
    // Positions thus stay in step with the sweep even when values are dropped.
    EXPECT_EQ(bench.m_pConv->GetCurveIndex(), 1);
    EXPECT_EQ(bench.m_pConv->GetFilledPoints(), 1);
    // One dropped point gives one log line.
    EXPECT_EQ(bench.LogLines(), (std::vector<std::wstring>{kSpecTestError}));
}

TEST(SpecPageConverter, TheHistoryGetsTheTimeOfEachCurvesFirstAndLastPoint)
{
    SpecBench bench;
    bench.StartRamp({.nPoints = 3, .nRepeat = 2});
    bench.FeedPoints(kFwd, {1}, 100);
    bench.FeedPoints(kFwd, {2}, 200);
    bench.FeedPoints(kFwd, {3}, 300);
    bench.FeedPoints(kFwd, {4, 5, 6}, 400);
    const std::vector<FakeHistoryManager::SPixelTime> times = bench.m_history.PixelTimes();
    struct Expected {
        int32_t nPixel;
        uint64_t ullTime;
    };
    // Pixels count through the page: with three points a curve, the first runs from 0 to 2 and the
    // second from 3 to 5. Middle points are not reported. The time is the stamp of the block that
    // held the point, so the second curve, fed as one block, has 400 at both ends.
    const Expected expected[] = {{0, 100}, {2, 300}, {3, 400}, {5, 400}};
    ASSERT_EQ(times.size(), std::size(expected));
    for (size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(times[i].pPage, bench.m_pConv->GetCurrentPage());
        EXPECT_EQ(times[i].info.nPixel, expected[i].nPixel);
        EXPECT_EQ(times[i].info.ullTimeStamp, expected[i].ullTime);
        EXPECT_EQ(times[i].info.ullTimePerPixel, 0u);
        EXPECT_TRUE(times[i].bNewRun);
    }
}

TEST(SpecPageConverter, ARampGivesTheXAxisOfItsSweptQuantity)
{
    struct Case {
        float fStart, fEnd, fStep;
        const wchar_t* pszUnit;
        float fXScale;
        const wchar_t* pszLabel;
    };
    // The sign of the X scale follows from start and end, not from the sign of the given step:
    // from 1 to -1 both 0.02 and -0.02 give -0.02. A unit without a known quantity, such as mV,
    // leaves the label empty but keeps scale, offset and unit.
    const Case cases[] = {
        {1.0f, -1.0f, 0.02f, L"V", -0.02f, L"Voltage"},
        {1.0f, -1.0f, -0.02f, L"V", -0.02f, L"Voltage"},
        {-1.0f, 1.0f, -0.1f, L"V", 0.1f, L"Voltage"},
        {0.0f, 1.0e-9f, 1.0e-11f, L"m", 1.0e-11f, L"Distance"},
        {-1.0f, 1.0f, 0.1f, L"mV", 0.1f, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fStart << " .. " << c.fEnd << " step " << c.fStep);
        SpecBench bench;
        bench.StartRamp({.nPoints = 100, .nRepeat = 2, .fStart = c.fStart, .fEnd = c.fEnd, .fStep = c.fStep,
                     .strUnit = c.pszUnit});
        bench.FeedPoints(kFwd, {1});
        const CLineDataPage* pPage = bench.m_pConv->GetCurrentPage();
        ASSERT_NE(pPage, nullptr);
        const tagSPage& header = pPage->m_sPage;
        EXPECT_FLOAT_EQ(header.fXScale, c.fXScale);
        EXPECT_FLOAT_EQ(header.fXOffset, c.fStart);
        EXPECT_EQ(header.strXUnits, c.pszUnit);
        EXPECT_EQ(header.strXLabel, c.pszLabel);
        EXPECT_EQ(header.nLineType, 7);
        EXPECT_EQ(header.nSource, 10);
        EXPECT_EQ(header.rcPage.width, 100);
        EXPECT_EQ(header.rcPage.height, 2);
        // 100 points in 2 curves with 4 bytes each, 800 bytes. The size is in bytes while width
        // and height are in values.
        EXPECT_EQ(header.nPageDataSize, 100 * 2 * 4);
        EXPECT_EQ(header.strYUnits, L" ");
        EXPECT_EQ(header.fYScale, 1.0f);
        EXPECT_EQ(header.b32BitData, 1);
        EXPECT_EQ(header.bNewPage, 1);
        EXPECT_EQ(header.nPageNum, 0);
        // Unit, scale and label come from the data block, the period from the ramp's time per
        // point.
        EXPECT_EQ(header.strZUnits, L"A");
        EXPECT_FLOAT_EQ(header.fZScale, 0.5f);
        EXPECT_FLOAT_EQ(header.fPeriod, 1.0e-3f);
        EXPECT_EQ(header.strLabel, L"Current");
        EXPECT_EQ(pPage->GetCurvesToDisplay(), 2);
        // These lists have one entry for each curve, so their length must follow the page height.
        EXPECT_EQ(pPage->m_pXCoords.size(), 2u);
        EXPECT_EQ(pPage->m_pSpecDrift.size(), 2u);
    }
}

TEST(SpecPageConverter, UnitsNameTheirQuantityExactly)
{
    // The whole string must match, with its case: "V" is a voltage, "v" and "mV" are nothing
    // known. "Z" shares its name with "A". An unknown or empty unit gives an empty name and no
    // error.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"s", L"Time"},    {L"m", L"Distance"},   {L"N", L"Force"}, {L"V", L"Voltage"}, {L"A", L"Current"},
        {L"Hz", L"Frequency"}, {L"Z", L"Current"}, {L"mV", L""},     {L"v", L""},       {L"", L""},
    };
    for (const auto& [pszUnit, pszName] : cases)
        EXPECT_EQ(CConvertToSpecPage::GetQuantityName(pszUnit), pszName) << pszUnit;
}

TEST(SpecPageConverter, ATimeSeriesGivesATimeAxisOfItsDuration)
{
    SpecBench bench;
    STimeSpecSettings time;
    time.m_nPointsPerCurve = 100;
    time.m_nRepeatCount = 1;
    time.m_fDuration = 0.5f;
    time.m_fTimePerPoint = 0.005f;
    bench.Start(time);
    bench.FeedPoints(kFwd, {1});
    const CLineDataPage* pPage = bench.m_pConv->GetCurrentPage();
    ASSERT_NE(pPage, nullptr);
    // The duration is spread over the points: 0.5 s / 100 = 0.005 s. The axis starts at 0, as time
    // settings have no start value.
    EXPECT_FLOAT_EQ(pPage->m_sPage.fXScale, 0.005f);
    EXPECT_EQ(pPage->m_sPage.fXOffset, 0.0f);
    EXPECT_EQ(pPage->m_sPage.strXUnits, L"s");
    EXPECT_FLOAT_EQ(bench.m_pConv->GetTimePerPoint(), 0.005f);
}

TEST(SpecPageConverter, ThePageSignalCarriesTheProgressOfTheCurves)
{
    SpecBench bench;
    bench.StartRamp({.nPoints = 3, .nRepeat = 2, .bBoth = true});
    bench.FeedPoints(kFwd, {1, 2, 3});
    // One backward point after a full forward curve: one curve is finished and one point of the
    // next is done, which the two counters below must show.
    bench.FeedPoints(kBwd, {4});
    const SSignalPtr pSignal = bench.m_pConv->GetOutputPinFromType(kPinConvertToSpecPagePageOut)->GetData();
    ASSERT_TRUE(pSignal);
    EXPECT_EQ(pSignal->m_Data.m_eType, SIGNAL_DATA_CUSTOM);
    // The count leaves out the direction: 2 repeats x 3 points = 6, while the page itself has 4
    // curves. Code that needs the page size must take it from the page.
    EXPECT_EQ(pSignal->m_Data.m_nCount, 6u);   // repeats x points
    auto* pPageSignal = dynamic_cast<CSignalKyvGraphPage*>(pSignal->m_Data.GetCustomData());
    ASSERT_NE(pPageSignal, nullptr);
    EXPECT_EQ(pPageSignal->GetPage(), bench.m_pConv->GetCurrentPage());
    EXPECT_EQ(pPageSignal->m_nCompletedCount.load(), 1);
    EXPECT_EQ(pPageSignal->m_nProgressCount.load(), 1);
    EXPECT_EQ(pPageSignal->m_nFlag.load(), 1);
    EXPECT_EQ(bench.m_pConv->GetCurrentPage()->GetCurvesToDisplay(), 4);
}

TEST(SpecPageConverter, EmbeddedInAMeasureItemItUsesTheHoldersPinsAndItsScanAreaWindow)
{
    struct Case {
        int32_t nProcedure, nAtTip, nGridIndex;
        int32_t nHeight, nSource, nGridX, nGridY;
    };
    // 100 points, repeat 2, both directions; a 16 x 16 window, grid index 1 (4 x 4), 4 line points.
    const Case cases[] = {
        {5, 1, 1, 2 * 4 * 2, 16, -1, -1},
        {2, 0, 1, 2 * 2, 38, 0, 0},
        {2, 1, 1, 2 * 2, 38, 0, 0},   // the grid stays as the page starts it
        {3, 1, 1, 2 * 16 * 2, 16, 4, 4},
        {1, 1, 1, 2 * 16 * 2, 10, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "procedure " << c.nProcedure << " at tip " << c.nAtTip);
        SpecBench bench;
        auto* pMeasure = bench.m_model.Make<CMeasureItem>(DescriptorBuilder(kItemMeasure)
                                                              .InPin(kPinMeasureChannelIn, L"Channel")
                                                              .InPin(kPinMeasureStatusIn)
                                                              .InPin(kPinMeasureScanAreaWindowIn)
                                                              .InPin(kPinMeasureSpectroscopySettingsIn)
                                                              .Build());
        auto* pWindow = bench.m_model.Make<CScanAreaWindowItem>(SpecWindowInfo(c.nProcedure, c.nAtTip, c.nGridIndex));
        auto* pHeldSettings = bench.m_model.Make<CVirtualHWItem>(
            DescriptorBuilder(kItemRampSpecSettings).OutPin(kPinRampSpecSettingsRampSettingsOut).Build());
        pHeldSettings->AssignMarker(kSpecTestMarker);
        ASSERT_EQ(CKzoItem::ConnectItem(pWindow, pWindow->GetOutputPinFromType(kPinScanAreaWindowScanAreaSettingsOut),
                                        pMeasure, pMeasure->GetInputPinFromType(kPinMeasureScanAreaWindowIn)),
                  0);
        ASSERT_EQ(CKzoItem::ConnectItem(pHeldSettings,
                                        pHeldSettings->GetOutputPinFromType(kPinRampSpecSettingsRampSettingsOut),
                                        pMeasure, pMeasure->GetInputPinFromType(kPinMeasureSpectroscopySettingsIn)),
                  0);
        bench.m_pConv->SetHolderItem(pMeasure);
        // Once it has a holder, the converter must look at the holder's pins for data, settings
        // and scan area instead of its own.
        EXPECT_EQ(bench.m_pConv->GetDataInputPin(), pMeasure->GetInputPinFromType(kPinMeasureChannelIn));
        EXPECT_EQ(bench.m_pConv->GetSpecSettingsPin(),
                  pMeasure->GetInputPinFromType(kPinMeasureSpectroscopySettingsIn));
        EXPECT_EQ(bench.m_pConv->GetScanSettingsPin(), pMeasure->GetInputPinFromType(kPinMeasureScanAreaWindowIn));
        // The marker now comes from the holder's settings item alone.
        bench.m_pSettingsItem->AssignMarker(0);
        bench.StartRamp({.nPoints = 100, .nRepeat = 2, .bBoth = true});
        bench.FeedPoints(kFwd, {1});
        const CLineDataPage* pPage = bench.m_pConv->GetCurrentPage();
        ASSERT_NE(pPage, nullptr);
        EXPECT_EQ(pPage->m_sPage.rcPage.height, c.nHeight);
        EXPECT_EQ(pPage->m_sPage.nSource, c.nSource);
        EXPECT_EQ(pPage->m_sPage.nGridXSize, c.nGridX);
        EXPECT_EQ(pPage->m_sPage.nGridYSize, c.nGridY);
        EXPECT_EQ(pPage->m_pXCoords.size(), static_cast<size_t>(c.nHeight));
        // The size in bytes must grow with the height: 16 curves of 100 points take 6400 bytes.
        EXPECT_EQ(pPage->GetPageDataSize(), static_cast<uint32_t>(100 * c.nHeight * 4));
    }
}

TEST(SpecPageConverter, EachEventOfARunFindsThePageAsItWasWhenTheEventWasMade)
{
    SpecBench bench;
    auto* pLog = bench.m_model.Make<CSpecEventLog>(DescriptorBuilder(kTestKindD).InPin(kTestPinIn1, L"Page").Build());
    ASSERT_EQ(CKzoItem::ConnectItem(bench.m_pConv, bench.m_pConv->GetOutputPinFromType(kPinConvertToSpecPagePageOut),
                                    pLog, pLog->GetInputPinFromType(kTestPinIn1)),
              0);
    bench.StartRamp({.nPoints = 2, .nRepeat = 1, .bBoth = true});
    // A forward curve and the first point of the backward one; the backward curve's last point,
    // the end of the page and the first point of the next page; that page's first curve.
    bench.Feed({kFwd, kOwn, kFwd, kOwn, kBwd, kOwn}, {1, 0, 2, 0, 3, 0}, 100);
    // The last backward point, the end of the page and the first point of the next page arrive in
    // one block. A receiver must therefore take the page from the signal that comes with the
    // event, not from the converter, which may already hold the next one.
    bench.Feed({kBwd, kOwn, kEnd, kFwd, kOwn}, {4, 0, 0, 5, 0}, 200);
    bench.FeedPoints(kFwd, {6}, 300);

    // Each block's events go out once the block is read, with the progress and stamp of when
    // each was made and the means of the whole block.
    const std::vector<int32_t> firstBlock{1, 3};
    // The value 4 now reaches column 0: (4 - 1) / 2 + 1 + 0.5 = 3.
    const std::vector<int32_t> firstPage{3, 3};
    const std::vector<int32_t> secondBlock{5, 0};
    const std::vector<int32_t> lastBlock{5, 6};
    const std::vector<SSpecSeen> expected{
        {KZO_PAGE_CREATED, 0, 0, 0, 100, firstBlock},
        {KZO_PAGE_LINE_COMPLETE, 0, 1, 0, 100, firstBlock},
        {KZO_PAGE_LINE_COMPLETE, 0, 2, 0, 100, firstBlock},
        {KZO_PAGE_SPECTRUM_COMPLETE, 0, 2, 0, 100, firstBlock},
        {KZO_PAGE_LINE_COMPLETE, 0, 1, 1, 100, firstBlock},
        {KZO_PAGE_LINE_COMPLETE, 0, 2, 1, 200, firstPage},
        {KZO_PAGE_SPECTRUM_COMPLETE, 0, 2, 1, 200, firstPage},
        {KZO_PAGE_COMPLETE, 0, 2, 1, 200, firstPage},
        {KZO_PAGE_SAVE, 0, 2, 1, 200, firstPage},
        {KZO_PAGE_CREATED, 1, 0, 0, 200, secondBlock},
        {KZO_PAGE_LINE_COMPLETE, 1, 1, 0, 200, secondBlock},
        {KZO_PAGE_LINE_COMPLETE, 1, 2, 0, 300, lastBlock},
        {KZO_PAGE_SPECTRUM_COMPLETE, 1, 2, 0, 300, lastBlock},
    };
    // A single comparison covers order, signal, progress, stamp and thumbnail, so swapped or
    // missing events fail as well. The second page must show signal 1 and counters that start
    // again from 0.
    EXPECT_EQ(pLog->m_seen, expected);
}

TEST(SpecPageConverter, SaveItemsLearnThatASpectroscopyPageWillArrive)
{
    enum EHolder { kNone, kWindow, kSpecSettings, kOther };
    struct Case {
        EHolder eHolder;
        int32_t nProcedure;   // 0: no window on the scan-settings input
        bool bExpected;
    };
    // With no holder, procedures 2, 3 and 5 or no window at all announce a page. A window as
    // holder accepts 3 and 5, a settings item as holder accepts 2 or no window. Any other holder
    // announces nothing.
    const Case cases[] = {
        {kNone, 0, true},           {kNone, 2, true},          {kNone, 3, true},
        {kNone, 5, true},           {kNone, 1, false},         {kNone, 4, false},
        {kWindow, 3, true},         {kWindow, 5, true},        {kWindow, 2, false},
        {kWindow, 0, false},        {kSpecSettings, 2, true},  {kSpecSettings, 0, true},
        {kSpecSettings, 3, false},  {kOther, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "holder " << c.eHolder << " procedure " << c.nProcedure);
        SpecBench bench;
        auto* pSave = bench.m_model.Make<CConvertToWZ4Item>(
            DescriptorBuilder(kItemSaveWZ4).InPin(kPinSaveWZ4Page1In).InPin(kPinSaveWZ4Page2In).Build());
        ASSERT_EQ(CKzoItem::ConnectItem(bench.m_pConv,
                                        bench.m_pConv->GetOutputPinFromType(kPinConvertToSpecPagePageOut), pSave,
                                        pSave->GetInputPinFromType(kPinSaveWZ4Page2In)),
                  0);
        if (c.nProcedure != 0) {
            auto* pWindow = bench.m_model.Make<CScanAreaWindowItem>(SpecWindowInfo(c.nProcedure));
            ASSERT_EQ(CKzoItem::ConnectItem(
                          pWindow, pWindow->GetOutputPinFromType(kPinScanAreaWindowScanAreaSettingsOut), bench.m_pConv,
                          bench.m_pConv->GetInputPinFromType(kPinConvertToSpecPageScanSettingsIn)),
                      0);
        }
        if (c.eHolder == kWindow) {
            // The holder window is set to procedure 1 throughout. The expected results differ only
            // with the window on the converter's scan-settings input, which shows that this one is
            // asked.
            pSave->SetHolderItem(bench.m_model.Make<CScanAreaWindowItem>(SpecWindowInfo(1)));
        } else if (c.eHolder != kNone) {
            auto* pHolder = bench.m_model.Make<CTimeSpecSettingsItem>(
                DescriptorBuilder(kItemTimeSpecSettings).OutPin(kPinTimeSpecSettingsTimeSettingsOut).Build());
            auto* pOther = bench.m_model.Make<CVirtualHWItem>(DescriptorBuilder(kItemBias).Build());
            // The two branches have different pointer types, and the cast gives the conditional
            // expression a common one.
            pSave->SetHolderItem(c.eHolder == kSpecSettings ? static_cast<CVirtualHWItem*>(pHolder) : pOther);
        }
        bench.m_pConv->ValidateSaveWz4Pin(bench.m_pConv->GetOutputPinFromType(kPinConvertToSpecPagePageOut));
        // Bits count the save item's inputs from 0. The converter is connected to the second page
        // input, so bit 1 may change and bit 0 must stay clear.
        EXPECT_EQ(pSave->GetConnectedBits().test(1), c.bExpected);
        EXPECT_FALSE(pSave->GetConnectedBits().test(0));
    }
}

TEST(SpecPageConverter, ARunningFrequencySweepLeavesItsResultsToBeUpdated)
{
    for (const bool bRunning : {true, false}) {
        SCOPED_TRACE(bRunning);
        SpecBench bench;
        auto* pSweep = bench.m_model.Make<CFrequencySweepSettingsItem>(
            DescriptorBuilder(kItemFrequencySweepSettings)
                .InPin(kPinFrequencySweepSettingsSweepOutput)
                .OutPin(kPinFrequencySweepSettingsSweepSettingsOut, L"Sweep Settings")
                .Build());
        pSweep->AssignMarker(kSpecTestMarker);
        CKzoPin* pIn = bench.m_pConv->GetInputPinFromType(kPinConvertToSpecPageSpectroscopySettingsIn);
        // The bench's settings item has to leave the input first, so that the sweep item is the
        // one found behind it.
        CKzoItem::RemoveConnection(bench.m_pSettingsItem,
                                   bench.m_pSettingsItem->GetOutputPinFromType(kPinRampSpecSettingsRampSettingsOut),
                                   bench.m_pConv, pIn);
        ASSERT_EQ(CKzoItem::ConnectItem(pSweep,
                                        pSweep->GetOutputPinFromType(kPinFrequencySweepSettingsSweepSettingsOut),
                                        bench.m_pConv, pIn),
                  0);
        // The flag starts as the opposite of what is expected below: true becomes false with a
        // running sweep, false becomes true without one. A flag that was just left alone would
        // fail in both cases.
        pSweep->SetProcResultsUpdated(bRunning);
        pSweep->SetSweepRunning(bRunning);
        bench.StartRamp();
        bench.FeedPoints(kFwd, {1});
        const CLineDataPage* pPage = bench.m_pConv->GetCurrentPage();
        ASSERT_NE(pPage, nullptr);
        EXPECT_EQ(pSweep->IsProcResultsUpdated(), !bRunning);
        // Sweep data is attached to the page only while the sweep runs, so readers must check this
        // pointer for null.
        EXPECT_EQ(pPage->m_pFrequencySweepData != nullptr, bRunning);
    }
}

TEST(SpecPageConverter, DataWithoutUsableSettingsIsIgnored)
{
    struct Case {
        const char* pszName;
        int32_t nPoints, nRepeat;
        bool bSettings;
        int32_t nMarker;
    };
    // Each case lacks one thing that a page needs: settings, a marker bit to recognise samples by,
    // or a positive number of points and repeats. A size of 0 or -5 must be stopped before a page
    // is made from it.
    const Case cases[] = {
        {"no settings", 4, 1, false, kSpecTestMarker},
        {"settings item without marker", 4, 1, true, 0},
        {"no points", 0, 1, true, kSpecTestMarker},
        {"negative points", -5, 1, true, kSpecTestMarker},
        {"no repeats", 4, 0, true, kSpecTestMarker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SpecBench bench;
        bench.m_pSettingsItem->AssignMarker(c.nMarker);
        bench.m_pConv->RuntimeInit();
        if (c.bSettings)
            bench.Publish(RampOf({.nPoints = c.nPoints, .nRepeat = c.nRepeat}));
        bench.m_pConv->OnProcedureStart();
        bench.FeedPoints(kFwd, {1, 2, 3, 4, 5});
        // Backward and end samples take other branches than forward ones, so they are tried
        // without usable settings too.
        bench.Feed({kFwd, kBwd, kEnd}, {1, 2, 3});
        EXPECT_EQ(bench.m_pConv->GetCurrentPage(), nullptr);
        EXPECT_TRUE(bench.m_pSink->m_events.empty());
        // Ignored data leaves no log line, as it can arrive at any time before settings are
        // published.
        EXPECT_TRUE(bench.LogLines().empty());
    }
}

TEST(SpecPageConverter, SettingsReplacedWhileBlocksArriveLeaveEveryBlockReadable)
{
    // The settings item publishes from its own thread while the data thread delivers blocks.
    SpecBench bench;
    bench.StartRamp({.nPoints = 4});
    // The point count changes between 4, 5 and 6, so the held settings are replaced by different
    // ones while blocks are being read. A block must work with one set of settings from start to
    // end.
    std::thread settings([&bench] {
        for (int i = 0; i < 300; ++i)
            bench.Publish(RampOf({.nPoints = 4 + i % 3}));
    });
    for (int i = 0; i < 300; ++i)
        bench.FeedPoints(kFwd, {1, 2, 3});
    // Joining before the checks makes sure that nothing changes the converter while its state is
    // read. It also has to happen before the thread object is destroyed, or the program would
    // terminate.
    settings.join();
    const CLineDataPage* pPage = bench.m_pConv->GetCurrentPage();
    ASSERT_NE(pPage, nullptr);
    // The exact values depend on how the threads interleave, so the test just checks that the
    // filled points stay within the page.
    EXPECT_LE(static_cast<size_t>(bench.m_pConv->GetFilledPoints()), pPage->GetPageDataHeld());
}

TEST(SpecPageConverter, SettingsOfAnotherKindLeaveTheHeldSettings)
{
    SpecBench bench;
    bench.StartRamp({.nPoints = 7});
    CKzoPin* pIn = bench.m_pConv->GetInputPinFromType(kPinConvertToSpecPageSpectroscopySettingsIn);
    auto pOther = std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    pOther->m_Data.SetCustomData(std::make_unique<CSignalDriftOffset>(SDriftOffset{}));
    // Custom data of another kind, a plain sample block and an empty signal. Each is executed on
    // the settings pin, and the settings of 7 points must survive all three.
    for (const SSignalPtr& pSignal : {pOther, SpecBlock({1, 2}, 0), SSignalPtr()}) {
        pIn->SetData(pSignal);
        bench.m_pConv->Execute(pIn, 0, nullptr);
        ASSERT_NE(bench.m_pConv->GetSpecSettings(), nullptr);
        EXPECT_EQ(bench.m_pConv->GetSpecSettings()->m_nPointsPerCurve, 7);
    }
}

TEST(SpecPageConverter, MalformedBlocksAreReadOnlyAsFarAsBothGo)
{
    struct Case {
        const char* pszName;
        std::vector<uint32_t> status;
        std::vector<int32_t> data;
        std::vector<int32_t> expected;
    };
    // Samples are read up to the shorter of the two blocks. In the second case the 6 is read, but
    // the block ends before a sample closes its point, so the page still shows 0 there. With
    // either block empty no page is opened, and Values returns an empty list.
    const Case cases[] = {
        {"status shorter than data", {kFwd, kOwn}, {4, 0, 9, 9, 9}, {4, 0}},
        {"status longer than data", {kFwd, kOwn, kFwd, kOwn, kFwd, kOwn}, {4, 0, 6}, {4, 0}},
        {"empty status", {}, {4, 0}, {}},
        {"empty data", {kFwd, kOwn}, {}, {}},
        {"both empty", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SpecBench bench;
        bench.StartRamp({.nPoints = 2});
        bench.Feed(c.status, c.data);
        EXPECT_EQ(bench.Values(2), c.expected.empty() ? std::vector<int32_t>{} : c.expected);
    }
    // A status block of another sample type is not read at all.
    SpecBench bench;
    bench.StartRamp({.nPoints = 2});
    const std::vector<float> floats = {1.0f, 2.0f};
    // Two floats match the data block in length, so the sample type is the one reason to refuse
    // them. Read as bit words they would give a meaningless status.
    bench.m_pConv->GetInputPinFromType(kPinConvertToSpecPageStatusIn)->SetData(
        std::make_shared<tagSSignal>(0, 2u, SIGNAL_DATA_FLOAT, floats.data(), 1.0f, L"", L""));
    CKzoPin* pData = bench.m_pConv->GetInputPinFromType(kPinConvertToSpecPageDataIn);
    pData->SetData(SpecBlock({1, 2}, 0));
    bench.m_pConv->Execute(pData, 0, nullptr);
    EXPECT_EQ(bench.m_pConv->GetCurrentPage(), nullptr);
}

TEST(SpecPageConverter, APageIsCompletedOnceWhenTheRunEnds)
{
    struct Case {
        const char* pszName;
        int nWay;
    };
    for (const Case& c : {Case{"first data after the stop", 0}, Case{"run-time end", 1}, Case{"next start", 2}}) {
        SCOPED_TRACE(c.pszName);
        SpecBench bench;
        bench.StartRamp();
        bench.FeedPoints(kFwd, {1, 2});
        ASSERT_NE(bench.m_pConv->GetCurrentPage(), nullptr);
        switch (c.nWay) {
        case 0:
            bench.m_pConv->OnProcedureStop();
            // The first block after the stop completes the open page. Neither its 3 nor the later
            // 4 may be stored or start a new page.
            bench.FeedPoints(kFwd, {3});
            bench.FeedPoints(kFwd, {4});
            break;
        case 1:
            bench.m_pConv->RuntimeFinalize();
            // A second finalize finds no open page, so it must not send the completion again. The
            // bench's destructor relies on this as well.
            bench.m_pConv->RuntimeFinalize();
            break;
        default:
            bench.m_pConv->OnProcedureStop();
            bench.m_pConv->OnProcedureStart();
            // The new start also resets the position, so that the next page begins at its first
            // point.
            EXPECT_EQ(bench.m_pConv->GetCurveIndex(), 0);
            EXPECT_EQ(bench.m_pConv->GetFilledPoints(), 0);
            break;
        }
        EXPECT_EQ(bench.m_pConv->GetCurrentPage(), nullptr);
        ASSERT_EQ(bench.m_pSink->m_completed.size(), 1u);
        EXPECT_EQ(bench.m_pSink->m_completed[0], (std::vector<int32_t>{1, 2, 0, 0}));
    }
}

TEST(SpecPageConverter, ACopySharesThePageWithTheOriginal)
{
    SpecBench bench;
    bench.StartRamp({.nPoints = 3});
    // The block ends inside the second point: 5 is stored, while 8 is still being collected when
    // the copy is made.
    bench.Feed({kFwd, kOwn, kFwd}, {5, 0, 8});
    {
        CConvertToSpecPage copy(*bench.m_pConv);
        EXPECT_EQ(copy.GetCurrentPage(), bench.m_pConv->GetCurrentPage());
        EXPECT_EQ(copy.GetSpecSettings(), bench.m_pConv->GetSpecSettings());
        EXPECT_EQ(copy.GetFilledPoints(), 1);
    }
    // The copy let its reference go; the original still writes into the page.
    bench.Feed({kOwn}, {0});
    // The settling sample closes the pending point with 8. It lands in the page that the destroyed
    // copy had shared, so the copy's end neither completed nor freed it.
    EXPECT_EQ(bench.Values(3), (std::vector<int32_t>{5, 8, 0}));
}

TEST(SpecPageConverter, TheRampItemsPublishedSettingsShapeThePage)
{
    SpecBench bench;
    DescriptorBuilder builder(kItemRampSpecSettings);
    builder.GeneralProperties()
        .Param(100, L"Start", KYV_R8, 1, -1.0).Range(-10.0, 10.0)
        .Param(101, L"End", KYV_R8, 1, 1.0).Range(-10.0, 10.0)
        .Param(102, L"Step", KYV_R8, 1, 0.1).Range(-10.0, 10.0)
        .Param(103, L"Points", KYV_I4, 1, int32_t{21}).Range(int32_t{1}, int32_t{100000})
        .Param(104, L"Repeat", KYV_I4, 1, int32_t{3}).Range(int32_t{1}, int32_t{1000})
        .Param(105, L"Both Directions", KYV_BOOL, 2, true)
        .Param(107, L"Unit", KYV_BSTR, 3, std::wstring(L"V"))
        .Param(113, L"Sampling Time", KYV_R8, 1, 2.0e-3).Range(0.0, 100.0)
        .InPin(kPinRampSpecSettingsRampOutput, L"Ramp Output")
        .OutPin(kPinRampSpecSettingsRampSettingsOut, L"Ramp Settings");
    // Uses the real ramp item in place of the bench's stand-alone settings, so the path from its
    // parameters to the page is checked as a whole.
    auto* pRamp = bench.m_model.Make<CRampSpecSettingsItem>(builder.Build());
    pRamp->AssignMarker(kSpecTestMarker);
    CKzoPin* pIn = bench.m_pConv->GetInputPinFromType(kPinConvertToSpecPageSpectroscopySettingsIn);
    CKzoItem::RemoveConnection(bench.m_pSettingsItem,
                               bench.m_pSettingsItem->GetOutputPinFromType(kPinRampSpecSettingsRampSettingsOut),
                               bench.m_pConv, pIn);
    ASSERT_EQ(CKzoItem::ConnectItem(pRamp, pRamp->GetOutputPinFromType(kPinRampSpecSettingsRampSettingsOut),
                                    bench.m_pConv, pIn),
              0);

    bench.m_pConv->RuntimeInit();
    // Executing the ramp item sends its settings through the connection. It takes the place of
    // Publish in the usual order, after the run-time start and before the procedure start.
    pRamp->Execute(nullptr, 0, nullptr);
    bench.m_pConv->OnProcedureStart();
    bench.FeedPoints(kFwd, {1});
    const CLineDataPage* pPage = bench.m_pConv->GetCurrentPage();
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->m_sPage.rcPage.width, 21);
    // Three repeats in both directions make 6 curves. The width is the Points parameter, 21, which
    // fits a ramp from -1 to 1 in steps of 0.1 with both ends included.
    EXPECT_EQ(pPage->m_sPage.rcPage.height, 6);
    EXPECT_EQ(pPage->m_sPage.nScan, 1);
    EXPECT_FLOAT_EQ(pPage->m_sPage.fXScale, 0.1f);
    EXPECT_FLOAT_EQ(pPage->m_sPage.fXOffset, -1.0f);
    EXPECT_EQ(pPage->m_sPage.strXLabel, L"Voltage");
    EXPECT_FLOAT_EQ(bench.m_pConv->GetTimePerPoint(), 2.0e-3f);
}
