// A pane's own axes: its X axis when the panes do not share one, and the secondary Y axis with a
// range of its own.
#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/Kurvix.h"
#include "kurvix/tests/ChartTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace NChart;
using kurvix_test::CTestHost;

namespace {

// Element i is from + i * step, so the last one is from + (n - 1) * step: Ramp(11, 1000, 100) ends
// at 2000, not 2100. n must not be negative, since it is cast to an unsigned size.
std::vector<double> Ramp(int n, double from, double step)
{
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = from + i * step;
    return values;
}

// Counts the pixels with a lightness below 100 on Qt's scale of 0 to 255. The right and bottom
// edges are exclusive, so an empty rectangle gives 0; r has to lie inside the image.
int DarkPixels(const QImage& image, const RECT& r)
{
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            count += image.pixelColor(x, y).lightness() < 100;
    return count;
}

TEST(KurvixPaneAxes, APaneDrawsItsOwnXAxisWhenThePanesShareNone)
{
    CTestHost host;
    host.AddLineCurve(Ramp(101, 0, 1));
    host.UpdateData();
    CChartPane* pane = host.GetGraph()->GetPaneAt(0);
    host.Render(600, 400);
    EXPECT_TRUE(pane->GetXAxis()->GetLastTicks().empty());   // shared: the pane's own stays hidden
    // Kept as a copy, because the later renders lay the pane out again and the last check needs
    // the rectangle from this first layout.
    const RECT sharedChart = pane->GetChartRect();

    host.GetGraph()->SetSharedXDataRange(0);
    const QImage image = host.Render(600, 400);
    const CChartAxis* axis = pane->GetXAxis();
    EXPECT_FALSE(axis->GetLastTicks().empty());
    const RECT chart = pane->GetChartRect();
    const RECT strip = axis->GetDivisionRect();
    const RECT& paneRect = pane->GetPaneRect();
    EXPECT_GE(strip.top, chart.bottom);
    EXPECT_LE(strip.bottom, paneRect.bottom);
    EXPECT_EQ(strip.left, chart.left);
    EXPECT_EQ(strip.right, chart.right);
    EXPECT_GT(DarkPixels(image, strip), 20);   // ticks and their texts
    // Without the shared axis below the panes, the pane is taller but its chart keeps room for
    // the pane's own axis.
    EXPECT_LT(chart.bottom, paneRect.bottom);
    EXPECT_GT(paneRect.bottom, sharedChart.bottom);

    host.GetGraph()->SetSharedXDataRange(1);
    host.Render(600, 400);
    EXPECT_EQ(pane->GetChartRect().bottom, sharedChart.bottom);
}

// Pane 1: a primary curve over 0 ... 9 and a secondary one over 1000 ... 2000.
class KurvixSecondaryAxis : public testing::Test {
protected:
    void SetUp() override
    {
        host.AddLineCurve(Ramp(10, 0, 1));
        // The returned 1 is the axis number passed to the calls below; the primary axis is 0. A
        // failed ASSERT leaves SetUp at once, with both pointers still null, and gtest then skips
        // the test body.
        ASSERT_EQ(host.CreateSecondaryAxis(1), 1);
        const int group = host.CreateGroup(1, 1);
        const int curve = host.CreateCurve(1, 1, group);
        host.SetValues({1, 1, group, curve, 1}, Ramp(11, 1000, 100));
        // Eleven points 0.9 apart, starting at 0, end at x = 9.
        host.SetXData(1, 1, group, curve, 0, 0.9);
        host.SetCurveDataSize(1, 1, group, curve, 1, 11);
        host.UpdateData();
        pane = host.GetGraph()->GetPaneAt(0);
        secondary = host.FindCurve(1, 1, group, curve);
    }

    CTestHost host;
    CChartPane* pane = nullptr;
    CChartCurve* secondary = nullptr;
};

TEST_F(KurvixSecondaryAxis, EachYAxisScalesToItsOwnCurves)
{
    EXPECT_EQ(pane->GetYRange().min, 0);
    EXPECT_EQ(pane->GetYRange().max, 9);
    EXPECT_EQ(pane->GetYRange(CHART_AXIS_Y2).min, 1000);
    EXPECT_EQ(pane->GetYRange(CHART_AXIS_Y2).max, 2000);

    // The ticks and pixel points checked below come from this drawing.
    host.Render(600, 400);
    const std::vector<double>& ticks = pane->GetYAxis(CHART_AXIS_Y2)->GetLastTicks();
    ASSERT_FALSE(ticks.empty());
    EXPECT_GE(*std::min_element(ticks.begin(), ticks.end()), 1000);
    EXPECT_LE(*std::max_element(ticks.begin(), ticks.end()), 2000);
    // The secondary curve spans the chart's height on its own scale.
    const RECT& chart = pane->GetChartRect();
    const std::vector<POINT>& pixels = secondary->GetPixelPoints();
    ASSERT_FALSE(pixels.empty());
    // Pixel y grows downwards, so low is the topmost point on the screen, the value 2000, and high
    // is the bottommost, 1000. One pixel of slack allows for rounding.
    const auto [low, high] = std::minmax_element(pixels.begin(), pixels.end(),
                                                 [](const POINT& a, const POINT& b) { return a.y < b.y; });
    EXPECT_LE(low->y, chart.top + 1);
    EXPECT_GE(high->y, chart.bottom - 1);
}

TEST_F(KurvixSecondaryAxis, ZoomingMovesBothAxesAlikeAndSettingTheRangeOnlyThePrimary)
{
    // 0 ... 4.5 is the lower half of the primary 0 ... 9, so the secondary axis takes the lower
    // half of its own range: 1000 + 0.5 * 1000 = 1500.
    pane->ZoomYDataRange(0, 4.5);
    EXPECT_EQ(pane->GetYAutoScale(), 0);
    EXPECT_NEAR(pane->GetYRange(CHART_AXIS_Y2).min, 1000, 1e-6);
    EXPECT_NEAR(pane->GetYRange(CHART_AXIS_Y2).max, 1500, 1e-6);

    // The secondary maximum must still be the 1500 left by the zoom, not a value rescaled to the
    // new 2 ... 3.
    host.SetYRange(1, 2, 3);
    EXPECT_EQ(pane->GetYRange().min, 2);
    EXPECT_NEAR(pane->GetYRange(CHART_AXIS_Y2).max, 1500, 1e-6);

    // With auto scale back on, the update takes both ranges from the data again, which drops the
    // zoom on the secondary axis too.
    host.SetYAutoScale(1, 1);
    host.UpdateData();
    EXPECT_EQ(pane->GetYRange().max, 9);
    EXPECT_EQ(pane->GetYRange(CHART_AXIS_Y2).max, 2000);
}

}  // namespace
