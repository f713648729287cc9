/*
 * Checks how the chart's axis ranges come out of raw data ranges and page extents. Two
 * table-driven tests pass a minimum and maximum by pointer to the static validators and compare
 * the corrected pair. The third drives a real window: a channel is selected, a page is announced
 * and notified, and the shared X range is read once the page has reached the channel table.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QTest>

#include "fotrix/tests/support/TestPages.h"
#include "orvane/realtime/QuonGraphChart.h"
#include "orvane/realtime/QuonPageCurveData.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "qmvfileformat/SpectraPage.h"

namespace quon_ranges_test {

struct RangeCase {
    float min;
    float max;
    bool flag;   // X auto-scale, or the Y axis's margin
    float wantMin;
    float wantMax;
};

// Zero is brought in without the margin, so 2..5 becomes 0..5. With auto-scale each end moves out
// by 5 % of the span: 0..10 has a margin of 0.5 and gives -0.5..10.5.
TEST(QuonRanges, XDataRangesHoldZeroAndGrowWithAutoScale)
{
    const RangeCase cases[] = {
        {2.0f, 5.0f, false, 0.0f, 5.0f},
        {-3.0f, -1.0f, false, -3.0f, 0.0f},
        {1.0f, 1.0f, false, 0.0f, 1.05f},   // degenerate: 5 % at both ends, then 0 inside
        {0.0f, 0.0f, false, -1.0f, 1.0f},
        {0.0f, 10.0f, true, -0.5f, 10.5f},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " auto " << c.flag);
        float min = c.min;
        float max = c.max;
        CQuonPageCurveData::ValidateXRange(&min, &max, c.flag);
        EXPECT_FLOAT_EQ(min, c.wantMin);
        EXPECT_FLOAT_EQ(max, c.wantMax);
    }
}

// Unlike X, a Y range need not hold zero: -4..-2 stays as it is. Swapped ends are put in order, an
// empty range at 2 opens by 5 % of its value to 1.9..2.1, and the axis margin is 15 % of the span
// at each end.
TEST(QuonRanges, YDataRangesAreOrderedAndGetTheAxisMargin)
{
    const RangeCase cases[] = {
        {3.0f, 1.0f, false, 1.0f, 3.0f},
        {2.0f, 2.0f, false, 1.9f, 2.1f},
        {0.0f, 0.0f, false, -1.0f, 1.0f},
        {0.0f, 10.0f, true, -1.5f, 11.5f},
        {-4.0f, -2.0f, false, -4.0f, -2.0f},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " margin " << c.flag);
        float min = c.min;
        float max = c.max;
        CQuonGraphChart::ValidateRange(&min, &max, c.flag);
        EXPECT_FLOAT_EQ(min, c.wantMin);
        EXPECT_FLOAT_EQ(max, c.wantMax);
    }
}

// The extent is offset plus points times step: -2 + 32 * 0.5 = 14. A negative step gives -18,
// which then becomes the minimum.
TEST(QuonRanges, TheSharedXRangeIsThePageExtentWithAutoScale)
{
    struct Case {
        const char* name;
        bool image;
        float scale;
        bool autoScale;
        float wantMin;
        float wantMax;
    };
    const Case cases[] = {
        {"line page", false, 0.5f, true, -2.0f, 14.0f},
        {"line page scanned backwards", false, -0.5f, true, -18.0f, -2.0f},
        {"image page: from 0 with the absolute step", true, -0.5f, true, 0.0f, 16.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CKyvPage> page;
        if (c.image) {
            page = fotrix::test::MakeImage(32, 4, [](int, int) { return 0; });
        } else {
            auto line = std::make_unique<CLineDataPage>();
            line->SetPageRect({0, 0, 32, 4});
            line->SetPageDataSize(32 * 4 * 4);
            line->SetPageData(std::make_unique<int32_t[]>(32 * 4), 32 * 4);
            page = std::move(line);
        }
        page->SetXScale(c.scale);
        page->SetXOffset(-2.0f);
        // This reference is the test's own; the one added further down goes with the page change.
        page->AddRef();
        {
            CRealTimeGraphWnd window;
            auto channel = std::make_unique<SRealTimeChannelInfo>();
            channel->nChannelId = 1;
            const SRealTimeChannelInfo* set[] = {channel.get()};
            window.UpdateChannelSelection(set);
            auto change = std::make_unique<SRealTimeChannelInfo>();
            change->nChannelId = 1;
            page->AddRef();
            change->pPage = page.get();
            window.UpdatePageChange(std::move(change));
            window.UpdateChannelData(1, 4, 0, 0, page.get());
            // The page arrives through the event loop, which qWaitFor keeps running.
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.GetChannelTable().Find(1)->pPage != nullptr; }, 30000));
            window.SetSharedXDataRangeAutoScale(c.autoScale ? TRUE : FALSE);
            float min = 0.0f;
            float max = 0.0f;
            window.GetSharedXDataRange(&min, &max);
            EXPECT_FLOAT_EQ(min, c.wantMin);
            EXPECT_FLOAT_EQ(max, c.wantMax);
        }
        EXPECT_EQ(page->GetRefCount(), 1);
    }
}

}  // namespace quon_ranges_test
