/*
 * Feeds the measurement views signals with hand-set stamps and checks which display notifications
 * come out, with which value and in which order. ViewWindow stands in for the window and records
 * each callback. The monitor tests put a block on the source pin and hand over both pins, while
 * the page tests put a signal on the view's own pin and call Execute. Time is nothing but the
 * stamps on those signals, so no test sleeps and each throttling decision follows from the
 * offsets. The signal must be on its pin before the call that reads it, and RuntimeInit sets the
 * display time back to 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "kzo/items/MeasureImageItem.h"
#include "kzo/items/MeasureImageLineItem.h"
#include "kzo/items/MeasureMonitorItem.h"
#include "kzo/items/MeasureSpecItem.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"

namespace {

// Far from 0, so that the first block after run start is always far from the display time.
constexpr uint64_t kViewT = 1'000'000'000'000ull;
// One tick is 10 ns, so 10'090'000 ticks are 100.9 ms and kViewT lies 10,000 s after 0.
constexpr uint64_t kViewTicksPerMs = 100000;

// What a window registered as the item's display callback hears; the monitor's value is read
// while the call lasts, as a window must.
struct SViewNotice {
    int nCode;
    int nValue;
    // Kept for comparing addresses only; what it points at need not outlive the callback.
    void* pData;
    // 0 for every code but the monitor value, and also when that one comes with a null pointer.
    float fValue;
};

// Records the display notifications of one item for as long as it lives. The item holds this
// object's address, so the window cannot be copied and has to be destroyed before the item; the
// tests ensure this by declaring it after the model.
class ViewWindow {
public:
    explicit ViewWindow(CKzoItem& item) : m_pItem(&item) { item.SetDisplayNotifyCallback(&Callback, this); }
    // Without this the item would go on calling into a destroyed window, for example in the loops
    // that make a new window for each case.
    ~ViewWindow() { m_pItem->SetDisplayNotifyCallback(nullptr, nullptr); }
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    const std::vector<SViewNotice>& Notices() const { return m_notices; }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const auto& notice : m_notices)
            codes.push_back(notice.nCode);
        return codes;
    }
    void Clear() { m_notices.clear(); }

private:
    // Static, because the item takes a plain function and a context pointer; the context is the
    // window given at registration.
    static int Callback(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender)
    {
        EXPECT_EQ(pSender, nullptr) << nCode;
        // The code is tested before pData is read as a float: the page tests send the address of
        // an int through the same callback.
        const float fValue =
            nCode == KZO_NOTIFY_MEASURE_MONITOR_VALUE && pData != nullptr ? *static_cast<const float*>(pData) : 0.0f;
        static_cast<ViewWindow*>(pContext)->m_notices.push_back({nCode, nValue, pData, fValue});
        return 0;
    }

    CKzoItem* m_pItem;
    std::vector<SViewNotice> m_notices;
};

// Makes a block of samples in the layout of T. Nothing ties eType to T, so the caller has to name
// the matching type. An empty vector becomes a null pointer with a count of 0.
template <typename T>
SSignalPtr ViewBlock(uint64_t ullStamp, ESignalDataType eType, const std::vector<T>& samples, float fGain = 1.0f)
{
    return std::make_shared<tagSSignal>(ullStamp, static_cast<uint32_t>(samples.size()), eType,
                                        samples.empty() ? nullptr : samples.data(), fGain, L"V", L"");
}

SSignalPtr ViewIntBlock(uint64_t ullStamp, std::vector<int32_t> samples, float fGain = 1.0f)
{
    return ViewBlock(ullStamp, SIGNAL_DATA_INT32, samples, fGain);
}

// Carries no samples, since the page tests need nothing from the signal but its stamp.
SSignalPtr ViewPageSignal(uint64_t ullStamp)
{
    return std::make_shared<tagSSignal>(ullStamp, 0u, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
}

// Gives the creation of each view class one common signature, so that a table can hold it as a
// function pointer and treat the result as the base class.
template <typename T>
CMeasureRecieveItem* MakeMeasureView(CTestModel& model, EKzoItemType eType, EKzoPinType ePin)
{
    return model.Make<T>(DescriptorBuilder(eType).InPin(ePin).Build());
}

// A monitor view with its channel: the measure item hands the channel's pin and the view's pin.
class MeasureMonitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_pMonitor = m_model.Make<CMeasureMonitorItem>(
            DescriptorBuilder(CMeasureMonitorItem::ITEM_TYPE).InPin(CMeasureMonitorItem::MONITOR_INPUT_PIN).Build());
        m_pSource = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(kPinADC1Output).Build());
        m_pOwnPin = m_pMonitor->GetInputPinFromType(CMeasureMonitorItem::MONITOR_INPUT_PIN);
        m_pSourcePin = m_pSource->GetOutputPinFromType(kPinADC1Output);
        // Feed uses both pins unchecked, so a missing one has to end the test here.
        ASSERT_NE(m_pOwnPin, nullptr);
        ASSERT_NE(m_pSourcePin, nullptr);
        m_pMonitor->RuntimeInit();
    }

    // Plays the part of the measure item for one block: the block goes onto the channel's pin
    // first, because the monitor is handed pins and not the block itself.
    void Feed(const SSignalPtr& pBlock)
    {
        m_pSourcePin->SetData(pBlock);
        m_pMonitor->ReceiveMeasureData(m_pSourcePin, m_pOwnPin, 0, nullptr);
    }

    // Owns both items; the pointers below are borrowed and end with it.
    CTestModel m_model;
    CMeasureMonitorItem* m_pMonitor = nullptr;
    CKzoItem* m_pSource = nullptr;
    CKzoPin* m_pOwnPin = nullptr;
    CKzoPin* m_pSourcePin = nullptr;
};

}  // namespace

// Blocks 0 to 11 arrive 10 ms apart. Block 0 is sent at once, blocks 1 to 10 are summed, and block
// 11, at 110 ms, sends the average of what has gathered since block 0.
TEST_F(MeasureMonitorTest, BlocksEvery10MsGiveTheMeanOfTheBlockMeansOnceMoreThan100MsHavePassed)
{
    ViewWindow window(*m_pMonitor);
    // Block k holds {k, k + 2} at gain 0.5: its mean is 0.5 (k + 1).
    for (int k = 0; k <= 11; ++k) {
        SCOPED_TRACE(k);
        Feed(ViewIntBlock(kViewT + static_cast<uint64_t>(k) * 10 * kViewTicksPerMs, {k, k + 2}, 0.5f));
        // One notice from k = 0 on, still one at k = 10 (exactly 100 ms), and a second at k = 11.
        const size_t nExpected = k == 0 ? 1u : (k < 11 ? 1u : 2u);
        ASSERT_EQ(window.Notices().size(), nExpected);
    }
    const auto& notices = window.Notices();
    // The first block after run start is far from the display time 0.
    EXPECT_EQ(notices[0].nCode, KZO_NOTIFY_MEASURE_MONITOR_VALUE);
    // The monitor names its own pin by id here, not the channel's pin that supplied the block.
    EXPECT_EQ(notices[0].nValue, m_pOwnPin->GetId());
    EXPECT_FLOAT_EQ(notices[0].fValue, 0.5f);
    // The block at 100 ms is held back; the one at 110 ms carries the blocks 1 to 11:
    // 0.5 x the mean of 2 .. 12.
    EXPECT_EQ(notices[1].nCode, KZO_NOTIFY_MEASURE_MONITOR_VALUE);
    EXPECT_FLOAT_EQ(notices[1].fValue, 3.5f);
    // The display time becomes the stamp of the block that was sent, not the moment at which the
    // 100 ms ran out.
    EXPECT_EQ(m_pMonitor->GetDisplayTime(), kViewT + 110 * kViewTicksPerMs);
}

// The gap is cut to whole milliseconds and then has to exceed 100: 10'090'000 ticks give 100 and
// are held back, while 101 ms passes.
TEST_F(MeasureMonitorTest, AValueIsLetThroughAt101WholeMillisecondsAndNotBefore)
{
    ViewWindow window(*m_pMonitor);
    Feed(ViewIntBlock(kViewT, {1}));
    struct Case {
        uint64_t ullOffset;   // ticks after the last value sent
        bool bLetThrough;
    };
    // The rows build on each other: a block held back leaves the display time alone, so all three
    // offsets count from the block at kViewT. The row that passes must come last, as it moves that
    // time.
    const Case cases[] = {
        {100 * kViewTicksPerMs, false},
        {10'090'000, false},   // 100.9 ms
        {101 * kViewTicksPerMs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ullOffset);
        // Empties only the recorded list; the monitor keeps its sum and display time.
        window.Clear();
        Feed(ViewIntBlock(kViewT + c.ullOffset, {1}));
        EXPECT_EQ(window.Notices().size(), c.bLetThrough ? 1u : 0u);
    }
}

TEST_F(MeasureMonitorTest, ABlockWithoutSamplesIsSkipped)
{
    ViewWindow window(*m_pMonitor);
    // An empty first block sends nothing, not a NaN.
    Feed(ViewIntBlock(kViewT, {}));
    EXPECT_TRUE(window.Notices().empty());
    Feed(ViewIntBlock(kViewT + 10 * kViewTicksPerMs, {2, 2}));
    ASSERT_EQ(window.Notices().size(), 1u);
    EXPECT_FLOAT_EQ(window.Notices()[0].fValue, 2.0f);
    // An empty block between two others neither counts as a block nor spoils the sum.
    Feed(ViewIntBlock(kViewT + 50 * kViewTicksPerMs, {}));
    // 70 ms after the value sent at 10 ms, so this mean of 6 waits in the sum.
    Feed(ViewIntBlock(kViewT + 80 * kViewTicksPerMs, {6}));
    // 240 ms after the last value a block with samples would be sent; an empty one sends nothing
    // even then and leaves the waiting 6 in place.
    Feed(ViewIntBlock(kViewT + 250 * kViewTicksPerMs, {}));
    ASSERT_EQ(window.Notices().size(), 1u);
    Feed(ViewIntBlock(kViewT + 260 * kViewTicksPerMs, {4}));
    ASSERT_EQ(window.Notices().size(), 2u);
    EXPECT_FALSE(std::isnan(window.Notices()[1].fValue));
    // (6 + 4) / 2 = 5. Had the two empty blocks been counted, the result would be 10 / 4 = 2.5.
    EXPECT_FLOAT_EQ(window.Notices()[1].fValue, 5.0f);
}

// Each row gives the mean times the gain: {-3, 5} at 0.5 is 1 x 0.5, and {1.5, 2.5} at 2 is 2 x 2.
// The bytes add up to 555 and give 185; read as signed they would give about 14.3. Three times the
// largest 32-bit integer needs a sum wider than 32 bits.
TEST_F(MeasureMonitorTest, EachSampleTypeIsAveragedAsWhatItHolds)
{
    struct Case {
        const char* pszWhat;
        SSignalPtr pBlock;
        float fMean;
    };
    const int32_t nMax = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"32-bit integers at a gain", ViewIntBlock(kViewT, {-3, 5}, 0.5f), 0.5f},
        {"32-bit integers summed without overflow", ViewIntBlock(kViewT, {nMax, nMax, nMax}), static_cast<float>(nMax)},
        {"floats", ViewBlock<float>(kViewT, SIGNAL_DATA_FLOAT, {1.5f, 2.5f}, 2.0f), 4.0f},
        {"16-bit integers", ViewBlock<int16_t>(kViewT, SIGNAL_DATA_INT16, {-2, -4}), -3.0f},
        {"bytes", ViewBlock<uint8_t>(kViewT, SIGNAL_DATA_UINT8, {200, 100, 255}, 1.0f), 185.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // All blocks carry the stamp kViewT, so without a new run start every case after the first
        // would be held back.
        m_pMonitor->RuntimeInit();
        ViewWindow window(*m_pMonitor);
        Feed(c.pBlock);
        ASSERT_EQ(window.Notices().size(), 1u);
        EXPECT_FLOAT_EQ(window.Notices()[0].fValue, c.fMean);
    }
}

TEST_F(MeasureMonitorTest, TheViewPinSharesTheChannelBlockAndRunStartDropsTheBlocksOfTheLastRun)
{
    ViewWindow window(*m_pMonitor);
    const SSignalPtr pFirst = ViewIntBlock(kViewT, {10});
    Feed(pFirst);
    // Compares the pointers: the view's pin holds the very block of the channel, not an equal one.
    EXPECT_EQ(m_pOwnPin->GetData(), pFirst);
    // Held back: its mean waits in the sum.
    Feed(ViewIntBlock(kViewT + 20 * kViewTicksPerMs, {1000}));
    ASSERT_EQ(window.Notices().size(), 1u);

    m_pMonitor->RuntimeInit();
    // The waiting 1000 has to go together with the display time. If it stayed in the sum, the next
    // value would be (1000 + 4) / 2 = 502 instead of 4.
    EXPECT_EQ(m_pMonitor->GetDisplayTime(), 0u);
    Feed(ViewIntBlock(kViewT + 500 * kViewTicksPerMs, {4}));
    ASSERT_EQ(window.Notices().size(), 2u);
    EXPECT_FLOAT_EQ(window.Notices()[1].fValue, 4.0f);
}

TEST(MeasureViews, OnlyTheImageImageLineAndSpectrumKindsTakePages)
{
    struct Case {
        EKzoItemType eType;
        bool bPages;
    };
    const Case cases[] = {{kItemMeasureImage, true},    {kItemMeasureImageLine, true}, {kItemMeasureSpec, true},
                          {kItemMeasureMonitor, false}, {kItemMeasureOscScope, false}, {kItemMeasureMemScope, false}};
    CTestModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        // Each item is made as the common base class, so the answer comes from the item type alone
        // and not from an override in a view class.
        EXPECT_EQ(model.Make<CMeasureRecieveItem>(c.eType)->IsPageReceiveItem(), c.bPages);
    }
}

// Runs one list of steps through the three page views. A line is shown only when more than 200 ms
// lie between its stamp and the last one shown. A completion whose page has not been shown yet is
// preceded by a line notice, so the window learns of the page first.
TEST(MeasureViews, PageKindsThrottleLinesAndAnnounceANewPageBeforeItsCompletion)
{
    struct Kind {
        EKzoItemType eType;
        EKzoPinType ePin;
        CMeasureRecieveItem* (*pMake)(CTestModel&, EKzoItemType, EKzoPinType);
    };
    const Kind kinds[] = {
        {CMeasureImageItem::ITEM_TYPE, CMeasureImageItem::PAGE_INPUT_PIN, &MakeMeasureView<CMeasureImageItem>},
        {CMeasureImageLineItem::ITEM_TYPE, CMeasureImageLineItem::LINE_INPUT_PIN, &MakeMeasureView<CMeasureImageLineItem>},
        {CMeasureSpecItem::ITEM_TYPE, CMeasureSpecItem::SPECTRUM_INPUT_PIN, &MakeMeasureView<CMeasureSpecItem>},
    };
    struct Step {
        uint64_t ullOffset;   // stamp of the pin's page signal, ticks after T
        int nCode;
        std::vector<int> expected;
    };
    // The steps share the view's display time, so their order matters. The completion at 50 ms
    // announces its page and moves the time there, which is why the second completion at 50 ms
    // comes alone. The one at 60 ms does the same, so the line at 260 ms is exactly 200 ms late
    // and held back, and the one at 261 ms is shown.
    const Step steps[] = {
        {0, KZO_NOTIFY_DISPLAY_LINE, {KZO_NOTIFY_DISPLAY_LINE}},
        {50 * kViewTicksPerMs, KZO_NOTIFY_DISPLAY_LINE, {}},
        // Its lines were held back: the page is announced before it completes.
        {50 * kViewTicksPerMs, KZO_NOTIFY_PAGE_COMPLETE, {KZO_NOTIFY_DISPLAY_LINE, KZO_NOTIFY_PAGE_COMPLETE}},
        {50 * kViewTicksPerMs, KZO_NOTIFY_PAGE_COMPLETE, {KZO_NOTIFY_PAGE_COMPLETE}},
        {60 * kViewTicksPerMs, KZO_NOTIFY_SPECTRA_COMPLETE, {KZO_NOTIFY_DISPLAY_LINE, KZO_NOTIFY_SPECTRA_COMPLETE}},
        {60 * kViewTicksPerMs, 1001, {1001}},
        {260 * kViewTicksPerMs, KZO_NOTIFY_DISPLAY_LINE, {}},   // 200 ms after the last shown
        {261 * kViewTicksPerMs, KZO_NOTIFY_DISPLAY_LINE, {KZO_NOTIFY_DISPLAY_LINE}},
        {261 * kViewTicksPerMs, 1017, {1017}},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.eType);
        CTestModel model;
        CMeasureRecieveItem* pView = kind.pMake(model, kind.eType, kind.ePin);
        CKzoPin* pPin = pView->GetInputPinFromType(kind.ePin);
        ASSERT_NE(pPin, nullptr);
        // Comes before the window is made, because the image line and spectrum views send a run
        // start notice that would not belong to any step.
        pView->RuntimeInit();
        ViewWindow window(*pView);
        int payload = 0;
        for (const auto& step : steps) {
            SCOPED_TRACE(testing::Message() << step.nCode << " at " << step.ullOffset);
            window.Clear();
            // Execute gets no time of its own; the stamp has to be on the pin beforehand.
            pPin->SetData(ViewPageSignal(kViewT + step.ullOffset));
            pView->Execute(pPin, step.nCode, &payload);
            EXPECT_EQ(window.Codes(), step.expected);
            for (const auto& notice : window.Notices()) {
                // The line notice put in front of a completion also carries the caller's pin type
                // and payload address.
                EXPECT_EQ(notice.nValue, kind.ePin);
                EXPECT_EQ(notice.pData, &payload);
            }
        }
    }
}

TEST(MeasureViews, ImageLineAndSpectrumWindowsHearOfRunAndProcedureStart)
{
    struct Case {
        EKzoItemType eType;
        CMeasureRecieveItem* (*pMake)(CTestModel&, EKzoItemType, EKzoPinType);
        std::vector<int> runStart;
        std::vector<int> procedureStart;
    };
    const Case cases[] = {
        {CMeasureImageItem::ITEM_TYPE, &MakeMeasureView<CMeasureImageItem>, {}, {}},
        {CMeasureImageLineItem::ITEM_TYPE, &MakeMeasureView<CMeasureImageLineItem>, {KZO_NOTIFY_DISPLAY_RUN_START},
         {KZO_NOTIFY_XY_PROCEDURE_START}},
        {CMeasureSpecItem::ITEM_TYPE, &MakeMeasureView<CMeasureSpecItem>, {KZO_NOTIFY_DISPLAY_RUN_START},
         {KZO_NOTIFY_XY_PROCEDURE_START}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        CTestModel model;
        // No signal is fed in this test, so one pin type serves all kinds.
        CMeasureRecieveItem* pView = c.pMake(model, c.eType, 1);
        // Made before RuntimeInit, unlike in the step test above, since the run start notice is
        // what is checked here.
        ViewWindow window(*pView);
        pView->RuntimeInit();
        EXPECT_EQ(window.Codes(), c.runStart);
        EXPECT_EQ(pView->GetDisplayTime(), 0u);
        window.Clear();
        pView->OnProcedureStart();
        EXPECT_EQ(window.Codes(), c.procedureStart);
    }
}
