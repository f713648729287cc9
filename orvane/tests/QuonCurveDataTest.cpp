// The real-time curves read their channel's buffers in a page-graph tree built as the graph view
// builds it, with the real-time curve data put in place of the page curve data.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <QTest>

#include "orvane/chart/ChartCurve.h"
#include "orvane/realtime/QuonPageCurveData.h"
#include "orvane/realtime/RealTimeChannelInfo.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "orvane/tests/KyvPageGraphFixture.h"

namespace quon_curve_data_test {

// The factory passes objects around as void*, so the pointer is converted to the base class first.
// Whoever casts it back to CChartCurveData* then gets the right address even if the base does not
// sit at the start of the object.
void* MakeQuonCurveData(const wchar_t*, void*)
{
    return static_cast<CChartCurveData*>(new CQuonPageCurveData);
}

// Copies the processed points out for comparison, and leaves the data pointer alone when there are
// none.
std::vector<float> Values(const CQuonPageCurveData& data)
{
    return data.GetSize() == 0 ? std::vector<float>{} : std::vector<float>(data.GetData(), data.GetData() + data.GetSize());
}

TEST(QuonCurveData, CurvesReadTheirChannelBuffersForwardAndRetracesFromTheLineEnd)
{
    auto page = kyv_page_graph_fixture::MakeLinePage(
        {{0, 1, 2, 3, 4, 5, 6, 7}, {100, 101, 102, 103, 104, 105, 106, 107}}, false, 0.5f, 2.0f, 1.0f);
    page->SetZOffset(1.0f);
    page->SetCurvesToDisplay(2);
    page->AddRef();
    // The page outlives the window, which holds a reference on it.
    auto* window = new CRealTimeGraphWnd;
    kyv_page_graph_fixture::SPageGraph graph(window);
    // The name already has a creator for the page curve data, so that one is taken out before the
    // real-time one is added under the same name.
    graph.factory.RemoveCreator(NChartClassName::CurveData);
    graph.factory.AddCreator(NChartClassName::CurveData, &MakeQuonCurveData);

    {
        auto channel = std::make_unique<SRealTimeChannelInfo>();
        channel->nChannelId = 9;
        const SRealTimeChannelInfo* set[] = {channel.get()};
        window->UpdateChannelSelection(set);
        auto change = std::make_unique<SRealTimeChannelInfo>();
        change->nChannelId = 9;
        page->AddRef();
        change->pPage = page.get();
        window->UpdatePageChange(std::move(change));
        window->UpdateChannelData(9, 8, 0, 0, page.get());
        window->UpdateChannelData(9, 3, 1, 1, page.get());   // a retrace, 3 points so far
        // Two entries in yData mean that both the forward line and the retrace have arrived;
        // before that the curves would have nothing to read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->GetChannelTable().Find(9)->yData.size() == 2; }, 30000));

        // Curve data finds its channel by display index, not by the id 9 used in the window's
        // update calls.
        const int index = window->GetChannelTable().Find(9)->nDisplayIndex;
        std::vector<CQuonPageCurveData*> data;
        for (int curve = 0; curve < 2; ++curve) {
            CChartCurve* made = graph.group->CreateCurveAt(-1);
            ASSERT_NE(made, nullptr);
            made->SetYData(made->CreateCurveData());   // through the window's factory
            auto* d = dynamic_cast<CQuonPageCurveData*>(made->GetYData());
            ASSERT_NE(d, nullptr);
            d->SetChannelIndex(index);
            d->SetCurveIndex(curve);
            // The pixel count limits how much of the line is read: all 8 points of the forward
            // line, but only the 3 that the retrace has drawn so far.
            d->SetPixelCount(curve == 0 ? 8 : 3);
            data.push_back(d);
        }
        // Each value is raw * 2 + 1, from the Z scale of 2 and the offset of 1, so raw 0 to 7
        // gives 1 to 15. X runs from 1.0 to 1.0 + 8 * 0.5 = 5.0.
        ASSERT_EQ(data[0]->ProcessData(), 1);
        EXPECT_EQ(Values(*data[0]), (std::vector<float>{1, 3, 5, 7, 9, 11, 13, 15}));
        float start = 0.0f;
        float end = 0.0f;
        float step = 0.0f;
        graph.group->GetAtCurve(0)->GetUniformX(&start, &end, &step);
        EXPECT_FLOAT_EQ(start, 1.0f);
        EXPECT_FLOAT_EQ(end, 5.0f);
        EXPECT_FLOAT_EQ(step, 0.5f);

        // The retrace begins at the last column: raw 107, 106 and 105 give 215, 213 and 211. Its X
        // starts at 1.0 + 7 * 0.5 = 4.5 and takes three steps of -0.5 to 3.0, so points and
        // positions run backwards together.
        ASSERT_EQ(data[1]->ProcessData(), 1);
        EXPECT_EQ(Values(*data[1]), (std::vector<float>{215, 213, 211})) << "read from the line's end";
        EXPECT_EQ(data[1]->GetReverseScan(), 1);
        graph.group->GetAtCurve(1)->GetUniformX(&start, &end, &step);
        EXPECT_FLOAT_EQ(start, 4.5f);
        EXPECT_FLOAT_EQ(end, 3.0f);
        EXPECT_FLOAT_EQ(step, -0.5f);

        // The curve still holds three values from the call before. A failed lookup must clear them
        // as well as return 0, or the old line would stay on the chart.
        data[1]->SetChannelIndex(5);
        EXPECT_EQ(data[1]->ProcessData(), 0) << "no such channel";
        EXPECT_EQ(data[1]->GetSize(), 0);
    }
}

// The channel of id 9 in the window, showing page, with line 0 drawn (count points).
void ShowLine(CRealTimeGraphWnd& window, CKyvPage& page, int count)
{
    auto channel = std::make_unique<SRealTimeChannelInfo>();
    channel->nChannelId = 9;
    const SRealTimeChannelInfo* set[] = {channel.get()};
    window.UpdateChannelSelection(set);
    auto change = std::make_unique<SRealTimeChannelInfo>();
    change->nChannelId = 9;
    // The change record carries this reference into the window; the caller's own reference is
    // separate and stays with the caller.
    page.AddRef();
    change->pPage = &page;
    window.UpdatePageChange(std::move(change));
    window.UpdateChannelData(9, count, 0, 0, &page);
    // A fatal assertion returns from the function it stands in, which is why this helper returns
    // void. On a timeout only ShowLine ends, and the calling test goes on with its next statement.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.GetChannelTable().Find(9)->yData.empty(); }, 30000));
}

TEST(QuonCurveData, DataModesOtherThanPhysicalRunTheirCalculationOnTheRawLine)
{
    // Mode 0 gives the scaled value, 10 * 2 + 1 = 21. Mode 2 brings a constant line to 0, so a
    // calculation that was skipped could not pass unnoticed.
    struct Case {
        int mode;
        float expected;   // every point of a constant raw 10 with Z scale 2, offset 1
    };
    for (const Case& c : {Case{0, 21.0f}, Case{2, 0.0f}}) {
        SCOPED_TRACE(c.mode);
        auto page = kyv_page_graph_fixture::MakeLinePage({std::vector<float>(16, 10.0f)}, false, 0.5f, 2.0f, 0.0f);
        page->SetZOffset(1.0f);
        page->AddRef();
        {
            auto* window = new CRealTimeGraphWnd;
            kyv_page_graph_fixture::SPageGraph graph(window);
            graph.factory.RemoveCreator(NChartClassName::CurveData);
            graph.factory.AddCreator(NChartClassName::CurveData, &MakeQuonCurveData);
            // The data mode belongs to the axis and not to the curve data, so it has to be set
            // before ProcessData runs.
            graph.axis->m_nMode = c.mode;
            ShowLine(*window, *page, 16);
            CChartCurve* made = graph.group->CreateCurveAt(-1);
            made->SetYData(made->CreateCurveData());
            auto* data = dynamic_cast<CQuonPageCurveData*>(made->GetYData());
            ASSERT_NE(data, nullptr);
            data->SetChannelIndex(window->GetChannelTable().Find(9)->nDisplayIndex);
            data->SetCurveIndex(0);
            data->SetPixelCount(16);
            ASSERT_EQ(data->ProcessData(), 1);
            const std::vector<float> values = Values(*data);
            ASSERT_EQ(values.size(), 16u);
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_NEAR(values[i], c.expected, 1e-3) << "point " << i;
        }
    }
}

TEST(QuonCurveData, PagesOfXYKindsGiveTheChannelTheirXValues)
{
    struct Case {
        int source;
        bool explicitX;
    };
    // Sources 36, 37 and 39 supply explicit X values. 38 lies between them but does not, so a
    // plain range test on the number would be wrong.
    for (const Case& c : {Case{37, true}, Case{36, true}, Case{39, true}, Case{38, false}, Case{0, false}}) {
        SCOPED_TRACE(c.source);
        auto page = kyv_page_graph_fixture::MakeLinePage({{0, 2, 4, 6}, {10, 11, 12, 13}}, false);
        page->SetSource(static_cast<tagDataSource>(c.source));
        page->AddRef();
        {
            CRealTimeGraphWnd window;
            // Only one point is reported as drawn, yet all four X values of the first line are
            // expected: X does not wait for the drawing to advance.
            ShowLine(window, *page, 1);   // one point of line 0 so far
            const SRealTimeChannelInfo* channel = window.GetChannelTable().Find(9);
            // xData is present for both kinds of page. What tells them apart is whether its values
            // are filled, so code must test for emptiness and not for null.
            ASSERT_NE(channel->xData, nullptr);
            if (c.explicitX) {
                EXPECT_EQ(channel->xData->values, (std::vector<float>{0, 2, 4, 6})) << "all points of the first line";
                EXPECT_EQ(channel->xData->nValidCount, 4);
            } else {
                EXPECT_TRUE(channel->xData->values.empty());
            }
        }
        EXPECT_EQ(page->GetRefCount(), 1);
    }
}

TEST(QuonCurveData, CurvesOfXYPagesAreDrawnAgainstTheirXValues)
{
    struct Case {
        int source;
        bool explicitX;
    };
    for (const Case& c : {Case{37, true}, Case{36, true}, Case{39, true}, Case{38, false}}) {
        SCOPED_TRACE(c.source);
        // Line 0 holds the X values; line 1 is a retrace of which 2 points came so far.
        auto page = kyv_page_graph_fixture::MakeLinePage({{5, 1, 3, 9}, {10, 11, 12, 13}}, false);
        page->SetSource(static_cast<tagDataSource>(c.source));
        page->SetCurvesToDisplay(2);
        page->AddRef();
        {
            auto* window = new CRealTimeGraphWnd;
            kyv_page_graph_fixture::SPageGraph graph(window);
            graph.factory.RemoveCreator(NChartClassName::CurveData);
            graph.factory.AddCreator(NChartClassName::CurveData, &MakeQuonCurveData);
            ShowLine(*window, *page, 4);
            window->UpdateChannelData(9, 2, 1, 1, page.get());
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->GetChannelTable().Find(9)->yData.size() == 2; }, 30000));
            const int index = window->GetChannelTable().Find(9)->nDisplayIndex;
            for (int curve = 0; curve < 2; ++curve) {
                SCOPED_TRACE(curve);
                CChartCurve* made = graph.group->CreateCurveAt(-1);
                ASSERT_NE(made, nullptr);
                made->SetYData(made->CreateCurveData());
                auto* data = dynamic_cast<CQuonPageCurveData*>(made->GetYData());
                ASSERT_NE(data, nullptr);
                data->SetChannelIndex(index);
                data->SetCurveIndex(curve);
                data->SetPixelCount(curve == 0 ? 4 : 2);
                ASSERT_EQ(data->ProcessData(), 1);
                // The mode is read after ProcessData, the step that settles whether the curve has
                // its own X values or evenly spaced ones.
                EXPECT_EQ(made->IsUniformXMode(), c.explicitX ? 0 : 1);
                if (!c.explicitX)
                    continue;
                // The X values sit in a second curve data object of the same class, which exists
                // for explicit X only; the uniform case has left the loop body above.
                auto* x = dynamic_cast<CQuonPageCurveData*>(made->GetXData());
                ASSERT_NE(x, nullptr);
                // Each point keeps its own X value, the retrace's read from the line's end too.
                EXPECT_EQ(Values(*x), curve == 0 ? (std::vector<float>{5, 1, 3, 9}) : (std::vector<float>{9, 3}));
                EXPECT_EQ(Values(*data).size(), Values(*x).size());
                float start = 0.0f;
                float end = 0.0f;
                float step = 0.0f;
                made->GetXData(&start, &end, &step);
                // The X values are not sorted, so the range must come from their extremes and not
                // from the first and last point. Curve 0 has 5, 1, 3, 9 and must reach down to 1;
                // the retrace has 9, 3 and must reach down to 3.
                EXPECT_LE(start, curve == 0 ? 1.0f : 3.0f);
                EXPECT_GE(end, 9.0f) << "the range follows the X values";
            }
        }
        EXPECT_EQ(page->GetRefCount(), 1);
    }
}

}  // namespace quon_curve_data_test
