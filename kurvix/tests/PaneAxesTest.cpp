// A pane's own axes: its X axis when the panes do not share one.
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

std::vector<double> Ramp(int n, double from, double step)
{
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = from + i * step;
    return values;
}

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

}  // namespace
