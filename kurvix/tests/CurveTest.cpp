// Curves: extents, block pulls, resampling of large curves, average curves and drawing.
#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/ChartTools.h"
#include "kurvix/engine/Kurvix.h"
#include "kurvix/tests/ChartTestHost.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace NChart;
using kurvix_test::CTestHost;

namespace {

// Each value equals its index, so a Y range read back from the chart tells directly which values
// were sampled.
std::vector<double> Ramp(int n)
{
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = i;
    return values;
}

// The ids that AddLineCurve produces on a fresh host: pane 1, primary axis, group 1, curve 1.
CChartCurve* FirstCurve(CTestHost& host)
{
    return host.FindCurve(1, 0, 1, 1);
}

TEST(KurvixCurve, EvenlySpacedCurveSpansItsValues)
{
    CTestHost host;
    host.AddLineCurve(Ramp(10));
    SDataRange extent;
    // Asks the curve itself, without an UpdateData first. The extent ends one step after the last
    // value: ten values from 0 with a step of 1 end at 10, not at 9.
    ASSERT_TRUE(FirstCurve(host)->UpdateXAutoRange(&extent));
    EXPECT_EQ(extent.min, 0);
    EXPECT_EQ(extent.max, 10);
    EXPECT_EQ(extent.absMin, 1);   // |dx| in place of 0
    host.UpdateData();
    double min = 0, max = 0;
    host.GetXRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 10);
}

TEST(KurvixCurve, ANewDataSizeMovesBothExtents)
{
    CTestHost host;
    host.AddLineCurve(Ramp(20));
    host.UpdateData();
    double min = 0, max = 0;
    host.GetXRange(min, max);
    EXPECT_EQ(max, 20);
    // Just the announced size shrinks; the host still holds twenty values. The X and the Y range
    // both have to follow the size.
    ASSERT_EQ(host.SetCurveDataSize(1, 0, 1, 1, 1, 10), 1);
    host.UpdateData();
    host.GetXRange(min, max);
    EXPECT_EQ(max, 10);   // the evenly spaced values end after the tenth
    host.GetYRange(1, min, max);
    EXPECT_EQ(max, 9);

    // New X values of a curve of pairs move its points, also in a fixed X range.
    CTestHost pairs;
    pairs.CreatePane();
    const int group = pairs.CreateGroup(1, 0);
    const int curve = pairs.CreateCurve(1, 0, group);
    // Without a start and a step the curve takes its X values from the host. This has to come
    // before the data size of kind 0, which is refused for a curve that has no X data yet.
    pairs.SetXData(1, 0, group, curve);
    pairs.SetValues({1, 0, group, curve, 0}, {3, 1, 2});
    pairs.SetValues({1, 0, group, curve, 1}, {30, 10, 20});
    pairs.SetCurveDataSize(1, 0, group, curve, 0, 3);
    pairs.SetCurveDataSize(1, 0, group, curve, 1, 3);
    // With the X range fixed, the second update cannot notice the new values through a changed
    // range.
    pairs.SetXRange(0, 10);
    pairs.UpdateData();
    pairs.SetValues({1, 0, group, curve, 0}, {6, 4, 5});
    // The size is the same as before; the call itself is what tells the chart that the values are
    // new.
    pairs.SetCurveDataSize(1, 0, group, curve, 0, 3);
    pairs.UpdateData();
    const auto& points = pairs.FindCurve(1, 0, group, curve)->GetData();
    ASSERT_EQ(points.size(), 3u);
    // The points keep the order in which the host gave them, 6, 4, 5, and are not sorted by X.
    EXPECT_EQ(points[0].x, 6);
    EXPECT_EQ(points[2].x, 5);
}

TEST(KurvixCurve, PullsOnlyTheVisibleBlocksEachReleasedBeforeTheNext)
{
    CTestHost host;
    host.AddLineCurve(Ramp(5000), 0, 1, 1000);
    host.SetXRange(1500, 2600);
    // Drops whatever the set-up calls may have logged, so that the list holds the pulls of this
    // one update.
    host.pulls.clear();
    host.UpdateData();
    // The pull starts one value before the range, at 1499, which is offset 499 in block 1, and
    // takes the 501 values left there. Block 2 then supplies 601 values, up to 2600. Blocks 0, 3
    // and 4 are not touched.
    const std::vector<std::string> expected = {"get k1 b1 s499 n501", "release k1 b1", "get k1 b2 s0 n601",
                                               "release k1 b2"};
    EXPECT_EQ(host.pulls, expected);
    EXPECT_EQ(host.openBlocks, 0);
    double min = 0, max = 0;
    host.GetYRange(1, min, max);
    // One value of slack on either side allows for the neighbours that carry the line across the
    // edges of the range.
    EXPECT_GE(min, 1499);
    EXPECT_LE(max, 2601);
}

TEST(KurvixCurve, ANewXRangeResamplesAtTheNextUpdate)
{
    CTestHost host;
    host.AddLineCurve(Ramp(1000));
    host.UpdateData();
    double min = 0, max = 0;
    host.GetYRange(1, min, max);
    EXPECT_GT(max, 900);
    // No new data is announced here: the changed range alone has to make the next update sample
    // again, or the Y range would still reach beyond 900.
    host.SetXRange(100, 200);
    host.UpdateData();
    host.GetYRange(1, min, max);
    EXPECT_GE(min, 99);
    EXPECT_LE(max, 201);
}

TEST(KurvixCurve, AFailedBlockEndsThePullAndKeepsWhatCame)
{
    CTestHost host;
    host.AddLineCurve(Ramp(5000), 0, 1, 1000);
    host.failBlock = 2;
    host.pulls.clear();
    host.UpdateData();
    // The failed block has no release, since nothing was handed out, and blocks 3 and 4 are not
    // asked for after it.
    const std::vector<std::string> expected = {"get k1 b0 s0 n1000", "release k1 b0", "get k1 b1 s0 n1000",
                                               "release k1 b1", "get k1 b2 s0 n1000"};
    EXPECT_EQ(host.pulls, expected);
    EXPECT_EQ(host.openBlocks, 0);
    EXPECT_EQ(host.errors, std::vector<int>{CHART_ERROR_NO_DATA});
    EXPECT_FALSE(FirstCurve(host)->GetData().empty());
    // Blocks 0 and 1 end at value 1999, so no point may lie beyond X = 2000.
    EXPECT_LE(FirstCurve(host)->GetData().back().x, 2000);
}

TEST(KurvixCurve, NoStepOrNoBlockSizeDrawsSafely)
{
    {
        CTestHost host;   // every value at one X: no positions
        // A step of 0 would put all hundred values at X = 5. The update and the drawing have to
        // cope with a curve that yields no points.
        host.AddLineCurve(Ramp(100), 5, 0);
        host.UpdateData();
        host.Render(300, 200);
        EXPECT_TRUE(FirstCurve(host)->GetData().empty());
    }
    {
        CTestHost host;   // a block size of 0 counts as 1
        host.AddLineCurve(Ramp(100), 0, 1, 0);
        host.UpdateData();
        host.Render(300, 200);
        EXPECT_EQ(host.openBlocks, 0);
    }
}

TEST(KurvixCurve, AConstantZeroCurveGetsARangeOfWidth)
{
    CTestHost host;
    host.AddLineCurve(std::vector<double>(50, 0.0));
    host.UpdateData();
    double min = 0, max = 0;
    host.GetYRange(1, min, max);
    // The range must be widened around 0, because the conversion to pixels divides by its width.
    EXPECT_LT(min, max);
    EXPECT_LE(min, 0);
    EXPECT_GE(max, 0);
    host.Render(300, 200);   // UBSan would stop on a division by zero
    EXPECT_FALSE(FirstCurve(host)->GetPixelPoints().empty());
}

TEST(KurvixCurve, DeletingACurveRemovesItFromTheAverage)
{
    CTestHost host;
    host.AddLineCurve(Ramp(10));
    const int second = host.CreateCurve(1, 0, 1);
    CChartCurveGroup* group = host.FindAxis(1, 0)->GetGroup(1);
    CChartAverageCurve* average = group->GetAverageCurve();
    ASSERT_NE(average, nullptr);
    // The average curve belongs to its group and is reached through the curve id -1, next to the
    // ordinary ids that start at 1.
    EXPECT_EQ(host.FindCurve(1, 0, 1, -1), average);
    EXPECT_FALSE(average->IsShown());
    // The getter returns a reference, so the assignment changes the curve's own list. The average
    // counts as shown once that list has an id in it.
    average->GetAvgCurveIndexArray() = {1, second};
    EXPECT_TRUE(average->IsShown());
    EXPECT_EQ(average->GetStyle()->GetStyle().lineColor, RGB(255, 0, 0));
    // Deleting must also take the id out of the average's list, or the average would go on
    // referring to a curve that no longer exists. A second attempt finds nothing and returns 0.
    EXPECT_EQ(group->DeleteCurve(second), 1);
    EXPECT_EQ(average->GetAvgCurveIndexArray(), std::vector<int>{1});
    EXPECT_EQ(group->DeleteCurve(second), 0);
}

TEST(KurvixCurve, AverageCurveIsTheMeanOfItsCurves)
{
    CTestHost host;
    host.AddLineCurve(std::vector<double>(100, 2.0));
    // The second curve is made in the first one's group, because AddLineCurve would open a new
    // group and an average takes its curves from its own.
    const int second = host.CreateCurve(1, 0, 1);
    host.SetValues({1, 0, 1, second, 1}, std::vector<double>(100, 4.0));
    host.SetXData(1, 0, 1, second, 0, 1);
    host.SetCurveDataSize(1, 0, 1, second, 1, 100);
    host.FindAxis(1, 0)->GetGroup(1)->GetAverageCurve()->GetAvgCurveIndexArray() = {1, second};
    host.UpdateData();
    const auto& points = host.FindCurve(1, 0, 1, -1)->GetData();
    ASSERT_FALSE(points.empty());
    for (const PointF& pt : points)
        EXPECT_DOUBLE_EQ(pt.y, 3.0);
}

TEST(KurvixCurve, DiscreteAverageIsThePointwiseMeanAndNothingWithoutPoints)
{
    CTestHost host;
    host.AddLineCurve({0, 10, 0, 10});
    const int second = host.CreateCurve(1, 0, 1);
    // Six values against the first curve's four, so the average has to stop at the end of the
    // shorter one.
    host.SetValues({1, 0, 1, second, 1}, {4, 4, 4, 4, 4, 4});
    host.SetXData(1, 0, 1, second, 0, 1);
    host.SetCurveDataSize(1, 0, 1, second, 1, 6);
    CChartCurveGroup* group = host.FindAxis(1, 0)->GetGroup(1);
    group->SetDiscreateGraph(1);
    CChartAverageCurve* average = group->GetAverageCurve();
    average->GetAvgCurveIndexArray() = {1, second};
    host.UpdateData();
    const auto& first = FirstCurve(host)->GetData();
    const auto& other = host.FindCurve(1, 0, 1, second)->GetData();
    const auto& points = average->GetData();
    ASSERT_EQ(points.size(), std::min(first.size(), other.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        // Points are paired by index, and X is averaged as well as Y: with Y values of 10 and 4 a
        // pair gives 7.
        EXPECT_DOUBLE_EQ(points[i].x, (first[i].x + other[i].x) / 2);
        EXPECT_DOUBLE_EQ(points[i].y, (first[i].y + other[i].y) / 2);
    }

    // Curves without display points, or none collected: no points and no extent.
    host.SetCurveDataSize(1, 0, 1, 1, 1, 0);
    host.SetCurveDataSize(1, 0, 1, second, 1, 0);
    host.UpdateData();
    EXPECT_TRUE(average->GetData().empty());
    // Recognisable numbers, to show that an average without points leaves the caller's extent as
    // it was.
    SDataRange untouched{7, 8, 0, 8, 0};
    average->AverageDiscreateData(SRange{0, 10}, &untouched);
    EXPECT_TRUE(average->GetData().empty());
    EXPECT_EQ(untouched.min, 7);
    SDataRange extent;
    EXPECT_EQ(average->UpdateYAutoRange(SRange{0, 10}, &extent), 0);
}

// A graph whose factory lacks the zoom tool.
class CNoZoomGraph : public CKurvix {
public:
    NClassBase::CClassRef* CreateClassObject(const wchar_t* name, NClassBase::CClassRef* parent) override
    {
        // The null check has to come first, since a std::wstring must not be built from a null
        // pointer. Any other name goes on to the normal factory.
        if (name && std::wstring(name) == L"CChartZoomTool")
            return nullptr;
        return CKurvix::CreateClassObject(name, parent);
    }
};

TEST(KurvixCurve, ErrorsReachTheHost)
{
    CTestHost host;
    auto* graph = new CNoZoomGraph;
    // This graph stands apart from the one the host already has. The reference taken here keeps it
    // alive until the Release at the end of the test.
    graph->AddRef();
    // Connected before the set-up runs, so that an error raised during it would reach the host's
    // list too.
    graph->SetInterface(&host);
    graph->OnInitialUpdate();
    EXPECT_TRUE(host.errors.empty());
    // Mode 2 needs the tool that the factory refuses. The call fails, the host hears of it once,
    // and the former mode 1 stays in force instead of a mode without a tool.
    EXPECT_EQ(graph->GetChartTool()->SetInputToolMode(2), -1);
    EXPECT_EQ(host.errors, std::vector<int>{CHART_ERROR_NO_OBJECT});
    EXPECT_EQ(graph->GetChartTool()->GetInputToolMode(), 1);
    graph->Release(0);
}

TEST(KurvixCurve, XYCurvesPullBothKinds)
{
    CTestHost host;
    host.CreatePane();
    const int group = host.CreateGroup(1, 0);
    const int curve = host.CreateCurve(1, 0, group);
    ASSERT_EQ(host.SetXData(1, 0, group, curve), 1);
    // The X values are out of order on purpose: the range must come from their minimum and
    // maximum, not from the first and last point.
    host.SetValues({1, 0, group, curve, 0}, {3, 1, 2});
    host.SetValues({1, 0, group, curve, 1}, {30, 10, 20});
    host.SetCurveDataSize(1, 0, group, curve, 0, 3);
    host.SetCurveDataSize(1, 0, group, curve, 1, 3);
    host.UpdateData();
    double min = 0, max = 0;
    host.GetXRange(min, max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 3);
    // The points at the ends of the automatic range count in the Y range.
    host.GetYRange(1, min, max);
    EXPECT_EQ(min, 10);
    EXPECT_EQ(max, 30);
    EXPECT_EQ(host.FindCurve(1, 0, group, curve)->GetData().size(), 3u);
    EXPECT_EQ(host.openBlocks, 0);
}

// The lowest and highest row drawn in each column of an image, -1 for an empty column.
std::vector<std::pair<int, int>> ColumnExtents(const QImage& image, QRgb background)
{
    std::vector<std::pair<int, int>> columns(size_t(image.width()), {-1, -1});
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                // Rows are scanned from the top, so the first hit fixes the smallest row and every
                // later hit overwrites the largest. A column with a single pixel gets the same row
                // twice.
                auto& c = columns[size_t(x)];
                if (c.first < 0)
                    c.first = y;
                c.second = y;
            }
    return columns;
}

// Each column's extent in `a` is reached by `b` within one column either side.
void ExpectExtentsReached(const std::vector<std::pair<int, int>>& a, const std::vector<std::pair<int, int>>& b)
{
    // Stops after five failures, so that a broken curve does not report some two thousand columns.
    int failures = 0;
    for (size_t x = 0; x < a.size() && failures < 5; ++x) {
        if (a[x].first < 0)
            continue;
        // Starting values that no drawn row can match: if the neighbouring columns of b are empty,
        // the check below fails as it should.
        int top = 1 << 30, bottom = -1;
        // The index is unsigned, so x - 1 would wrap around at column 0. Both lists must have the
        // same length, because b is indexed up to the end of a.
        for (size_t n = x == 0 ? 0 : x - 1; n <= std::min(a.size() - 1, x + 1); ++n)
            if (b[n].first >= 0) {
                top = std::min(top, b[n].first);
                bottom = std::max(bottom, b[n].second);
            }
        if (top > a[x].first || bottom < a[x].second) {
            ++failures;
            ADD_FAILURE() << "column " << x << ": " << a[x].first << ".." << a[x].second << " vs " << top << ".."
                          << bottom;
        }
    }
}

TEST(KurvixCurve, ResampledCurveDrawsLikeAllItsValues)
{
    constexpr int N = 10'000'000;
    constexpr int WIDTH = 2000;
    constexpr int HEIGHT = 300;
    std::vector<double> values(N);
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.05);
    // The argument grows to 60 over the whole curve, about nine and a half waves. The noise makes
    // neighbouring values jump, so a resampler that skipped peaks would show.
    for (int i = 0; i < N; ++i)
        values[size_t(i)] = std::sin(i * 6e-6) + noise(random);

    CTestHost host;
    host.AddLineCurve(values, 0, 1, 1'000'000);
    // A fixed Y range gives the resampled and the raw drawing the same vertical scale.
    host.SetYRange(1, -1.5, 1.5);
    host.UpdateData();
    host.Render(WIDTH + 100, HEIGHT);   // lays the pane out: the margins
    const RECT first = host.GetGraph()->GetPaneAt(0)->GetChartRect();
    // The first drawing shows how much the margins take; the second adds what the chart lacks. If
    // 2100 pixels gave a chart 1950 wide, the margins would be 150 and the new width 2150, leaving
    // exactly 2000.
    host.Render(WIDTH + 100 + WIDTH - (first.right - first.left), HEIGHT);
    CChartCurve* curve = FirstCurve(host);
    // Ten million values have to shrink to roughly three points for each of the 2000 pixel
    // columns.
    EXPECT_LE(curve->GetData().size(), 6200u);
    const RECT chart = host.GetGraph()->GetPaneAt(0)->GetChartRect();
    const int width = chart.right - chart.left;
    const int height = chart.bottom - chart.top;
    ASSERT_EQ(width, WIDTH);

    // The curve alone against the raw polyline of every value, in images of the same size; one
    // column wider, so that the range's end (on the rectangle's exclusive right edge) is drawn.
    const RECT local{0, 0, width, height};
    const SRange xRange{host.GetGraph()->GetXDataRange().min, host.GetGraph()->GetXDataRange().max};
    const SRange yRange{-1.5, 1.5};
    QImage resampled(width + 1, height, QImage::Format_RGB32);
    resampled.fill(Qt::white);
    {
        // The inner scope ends the painting before the image is read; the raw image below is
        // handled in the same way.
        QPainter painter(&resampled);
        curve->Draw(&painter, &local, &xRange, 0, &yRange, 0);
    }
    QImage raw(width + 1, height, QImage::Format_RGB32);
    raw.fill(Qt::white);
    {
        QPainter painter(&raw);
        // Black and one pixel wide, like the default curve style, so that the two drawings differ
        // in their points and not in their pen.
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        constexpr int CHUNK = 1'000'000;
        for (int begin = 0; begin < N - 1; begin += CHUNK) {
            // Without the shared point there would be a gap between chunks. The first one covers
            // values 0 to 1,000,000 and the next starts at 1,000,000 again; the last is cut at N.
            const int end = std::min(N, begin + CHUNK + 1);   // chunks share their end points
            QPolygon polyline(end - begin);
            for (int i = begin; i < end; ++i) {
                // The index serves as X because the curve starts at 0 with a step of 1.
                PointF pt{double(i), values[size_t(i)]};
                _ValueToWindow(pt, local, xRange, 0, yRange, 0);
                polyline.setPoint(i - begin, int(std::lround(pt.x)), int(std::lround(pt.y)));
            }
            painter.drawPolyline(polyline);
        }
    }
    // The extents are compared in both directions: first that the resampled curve loses no peak of
    // the raw one, then that it draws nothing the raw one does not reach.
    const auto rawColumns = ColumnExtents(raw, QColor(Qt::white).rgb());
    const auto resampledColumns = ColumnExtents(resampled, QColor(Qt::white).rgb());
    {
        SCOPED_TRACE("raw reached by resampled");
        ExpectExtentsReached(rawColumns, resampledColumns);
    }
    {
        SCOPED_TRACE("resampled reached by raw");
        ExpectExtentsReached(resampledColumns, rawColumns);
    }
}

TEST(KurvixCurve, LineColourAlongThePointsAndHiddenStyles)
{
    CTestHost host;
    host.AddLineCurve({1, 1, 1, 1, 1});
    host.SetPaneBackColor(RGB(255, 255, 255));
    SCurveStyle style;
    ASSERT_EQ(host.GetCurveStyle(1, 0, 1, 1, style), 1);
    style.lineColor = RGB(0, 0, 255);
    host.SetCurveStyle(1, 0, 1, 1, style);
    // With a range of 0 to 2 the constant value 1 runs through the vertical middle of the chart,
    // which is where the pixels are probed.
    host.SetYRange(1, 0, 2);
    host.UpdateData();
    QImage image = host.Render(400, 300);
    const RECT chart = host.GetGraph()->GetPaneAt(0)->GetChartRect();
    const int midY = (chart.top + chart.bottom) / 2;
    const int x = (chart.left + chart.right) / 2;
    const auto colourNearMiddle = [&](const QImage& picture, const QColor& colour) {
        // Two rows of tolerance either way, since rounding and margins may shift the line off the
        // exact middle.
        for (int y = midY - 2; y <= midY + 2; ++y)
            if (picture.pixelColor(x, y) == colour)
                return true;
        return false;
    };
    EXPECT_TRUE(colourNearMiddle(image, QColor(0, 0, 255)));

    // The plus turns each captureless lambda into a plain function pointer. Without it the two
    // would have different types and could not share one list.
    for (auto hide : {+[](SCurveStyle& s) { s.penStyle = PEN_STYLE_NULL; },
                      +[](SCurveStyle& s) { s.drawMode = DRAW_MODE_HIDDEN; }}) {
        // A fresh copy for each round, so that every way of hiding is tested on its own and not on
        // top of the one before.
        SCurveStyle hidden = style;
        hide(hidden);
        host.SetCurveStyle(1, 0, 1, 1, hidden);
        image = host.Render(400, 300);
        EXPECT_FALSE(colourNearMiddle(image, QColor(0, 0, 255)));
    }
}

TEST(KurvixCurve, MarkersOfEveryShape)
{
    QImage image(40, 40, QImage::Format_RGB32);
    for (int shape = 0; shape <= 5; ++shape) {
        SCOPED_TRACE(shape);
        image.fill(Qt::white);
        SCurveStyle style;
        style.markerShape = shape;
        style.markerSize = 6;
        {
            QPainter painter(&image);
            CChartCurve::DrawMarker(painter, POINT{20, 20}, style);
        }
        // One coloured pixel out of two is enough: the centre, or the point six pixels left and
        // up, as far as the marker size. A shape that leaves its centre white can still count as
        // drawn.
        const bool drawn = image.pixelColor(20, 20) != QColor(Qt::white) ||
                           image.pixelColor(14, 14) != QColor(Qt::white);
        // Shape 0 means no marker and must leave both pixels white.
        EXPECT_EQ(drawn, shape != 0);
    }
}

}  // namespace
