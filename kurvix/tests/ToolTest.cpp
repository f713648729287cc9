// Tools driven through the facade's mouse calls over a laid-out chart.
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/ChartTools.h"
#include "kurvix/engine/Kurvix.h"
#include "kurvix/tests/ChartTestHost.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include <cmath>
#include <vector>

using namespace NChart;
using kurvix_test::CTestHost;

namespace {

// A ramp y = x over 0 ... 100 in a pane showing 0 ... 100 on both axes.
class KurvixTool : public testing::Test {
protected:
    // The order matters: the curve must exist before its style is changed, and the ranges must be
    // set before the render that lays out the chart. The rectangle stored at the end turns
    // fractions into mouse points for every test, so a test that renders at another size has to
    // fetch it again.
    void SetUp() override
    {
        std::vector<double> ramp(101);
        for (int i = 0; i <= 100; ++i)
            ramp[size_t(i)] = i;
        host.AddLineCurve(ramp);
        SCurveStyle style;
        // The style is read first and written back whole, so that only the line colour changes.
        // The pure blue is what the curve width test counts.
        host.GetCurveStyle(1, 0, 1, 1, style);
        style.lineColor = RGB(0, 0, 255);
        host.SetCurveStyle(1, 0, 1, 1, style);
        host.UpdateData();
        // Fixed ranges are needed because auto scale would end the X axis at 101 for these 101
        // points, and XAt assumes 100.
        host.SetXRange(0, 100);
        host.SetYRange(1, 0, 100);
        host.UpdateData();
        host.Render(700, 500);
        chart = host.GetGraph()->GetPaneAt(0)->GetChartRect();
    }

    // fy runs from the top, so At(0.25, 0.75) lies near the value (25, 25). The cast to LONG drops
    // the fraction of a pixel, which is why tests compare with XAt and YAt of the resulting point
    // instead of the fractions they asked for.
    POINT At(double fx, double fy) const   // a point by fractions of the chart rectangle
    {
        return POINT{LONG(chart.left + fx * (chart.right - chart.left)),
                     LONG(chart.top + fy * (chart.bottom - chart.top))};
    }
    SRange XRange() const
    {
        SRange r;
        host.GetXRange(r.min, r.max);
        return r;
    }
    SRange YRange() const
    {
        SRange r;
        host.GetYRange(1, r.min, r.max);
        return r;
    }
    // Holds only for the 0 ... 100 range from SetUp. After a zoom or a pan it still gives the
    // value the pixel had before.
    double XAt(LONG x) const { return 100.0 * (x - chart.left) / (chart.right - chart.left); }
    // Measured from the bottom edge, because pixel y grows downwards while values grow upwards.
    double YAt(LONG y) const { return 100.0 * (chart.bottom - y) / (chart.bottom - chart.top); }
    // Both x1 and x2 are included. Only exact black counts, so blended edge pixels are left out.
    int BlackPixelsInRow(const QImage& image, int y, int x1, int x2) const
    {
        int count = 0;
        for (int x = x1; x <= x2; ++x)
            count += image.pixelColor(x, y) == QColor(Qt::black);
        return count;
    }

    // Mutable so that the const range helpers can call the facade's getters.
    mutable CTestHost host;
    RECT chart;
};

TEST_F(KurvixTool, ZoomClickZoomsInAroundThePointAndOutWithControl)
{
    host.SetInputToolMode(2);
    const POINT pt = At(0.5, 0.5);
    host.OnLButtonDown(0, pt);
    host.OnLButtonUp(0, pt);
    // A click divides each span by 2.5 and keeps the clicked value in place: around 50, the range
    // 0 ... 100 becomes 30 ... 70.
    EXPECT_NEAR(XRange().max - XRange().min, 40, 0.5);
    EXPECT_NEAR((XRange().max + XRange().min) / 2, XAt(pt.x), 0.5);
    EXPECT_NEAR(YRange().max - YRange().min, 40, 0.5);
    EXPECT_NEAR((YRange().max + YRange().min) / 2, YAt(pt.y), 0.5);

    const double span = XRange().max - XRange().min;
    host.Render(700, 500);
    // Zooming out doubles the span, 40 to 80. It is not the inverse of the zoom in, so a click and
    // a control click do not return to 0 ... 100.
    host.OnLButtonDown(MK_CONTROL, pt);
    host.OnLButtonUp(MK_CONTROL, pt);
    EXPECT_NEAR(XRange().max - XRange().min, 2 * span, 0.5);
}

// The drag covers x from 20 to 60, and that becomes the X range. It has no height to take a Y
// range from, so Y is zoomed as by a plain click, from 100 to 40.
TEST_F(KurvixTool, HorizontalDragSetsTheSpanAndZoomsYIn)
{
    host.SetInputToolMode(2);
    const POINT from = At(0.2, 0.5);
    const POINT to = At(0.6, 0.5);
    host.OnLButtonDown(0, from);
    host.OnMouseMove(0, to);
    host.OnLButtonUp(0, to);
    EXPECT_NEAR(XRange().min, XAt(from.x), 0.5);
    EXPECT_NEAR(XRange().max, XAt(to.x), 0.5);
    EXPECT_NEAR(YRange().max - YRange().min, 40, 0.5);
}

TEST_F(KurvixTool, RubberBandIsDrawnOnlyDuringTheDrag)
{
    host.SetInputToolMode(2);
    const POINT from = At(0.2, 0.3);
    const POINT to = At(0.6, 0.8);
    host.OnLButtonDown(0, from);
    host.OnMouseMove(0, to);
    const QImage during = host.Render(700, 500);
    // The top edge of the band runs along the row where the drag began. Five pixels are left out
    // at each end so that the corners do not count.
    EXPECT_GT(BlackPixelsInRow(during, from.y, from.x + 5, to.x - 5), 10);
    host.OnLButtonUp(0, to);
    const QImage after = host.Render(700, 500);
    EXPECT_LT(BlackPixelsInRow(after, from.y, from.x + 5, to.x - 5), 3);
}

TEST_F(KurvixTool, ALoneReleaseChangesNothing)
{
    // With a pane selected, a result of 0 below cannot be put down to there being no pane to act
    // on.
    host.GetTools()->SetPaneId(1);
    for (int mode : {2, 4, 5}) {
        SCOPED_TRACE(mode);
        host.SetInputToolMode(mode);
        const SRange x = XRange();
        const SRange y = YRange();
        double first = 0, second = 0;
        // Null for an input tool that is not a cursor tool. In mode 4 it is set, and the two
        // cursor positions must then survive the release as well.
        auto* cursors = dynamic_cast<CChartCursorTool*>(host.GetTools()->GetInputTool());
        if (cursors)
            cursors->GetCursorModeRanges(first, second);
        EXPECT_EQ(host.OnLButtonUp(0, At(0.3, 0.3)), 0);
        EXPECT_EQ(XRange().min, x.min);
        EXPECT_EQ(XRange().max, x.max);
        EXPECT_EQ(YRange().min, y.min);
        EXPECT_EQ(YRange().max, y.max);
        if (cursors) {
            double afterFirst = 0, afterSecond = 0;
            cursors->GetCursorModeRanges(afterFirst, afterSecond);
            EXPECT_EQ(afterFirst, first);
            EXPECT_EQ(afterSecond, second);
        }
    }
    // Nor after a finished drag.
    host.SetInputToolMode(2);
    host.OnLButtonDown(0, At(0.2, 0.2));
    host.OnMouseMove(0, At(0.4, 0.4));
    host.OnLButtonUp(0, At(0.4, 0.4));
    const SRange x = XRange();
    // The first release ended the drag, so a second one at the same point finds nothing to finish
    // and must leave the new range alone.
    EXPECT_EQ(host.OnLButtonUp(0, At(0.4, 0.4)), 0);
    EXPECT_EQ(XRange().min, x.min);
}

TEST_F(KurvixTool, XYMarkerWritesItsValuesOnlyWhileShown)
{
    // On a black background the marker's white text can be told apart by colour alone.
    host.SetPaneBackColor(RGB(0, 0, 0));
    host.SetInputToolMode(5);
    const POINT pt = At(0.5, 0.5);
    // The box lies above and to the right of the pointer, starting 10 pixels away from it, so that
    // whatever is drawn through the point itself is not counted.
    const auto whiteInBox = [&](const QImage& image) {
        int count = 0;
        for (int y = pt.y - 50; y < pt.y - 10; ++y)
            for (int x = pt.x + 10; x < pt.x + 70; ++x)
                count += image.pixelColor(x, y) == QColor(Qt::white);
        return count;
    };
    EXPECT_EQ(host.OnLButtonDown(0, pt), 1);
    EXPECT_GT(whiteInBox(host.Render(700, 500)), 5);
    EXPECT_EQ(host.OnLButtonUp(0, pt), 1);
    EXPECT_EQ(whiteInBox(host.Render(700, 500)), 0);
}

// Dragging left by a tenth of the width moves the range up by a tenth of its span, 0 ... 100 to 10
// ... 110: the content follows the mouse. The span itself stays 100.
TEST_F(KurvixTool, PanMovesTheRangesWithTheMouse)
{
    host.SetInputToolMode(3);
    const POINT from = At(0.5, 0.5);
    host.OnLButtonDown(0, from);
    // Asked between press and release, while the pan is under way.
    EXPECT_EQ(host.GetTools()->GetInputTool()->GetHitTestCode(0, from), HIT_PANNING);
    // The integer division drops part of a pixel, hence the tolerance of 0.5 on the range.
    host.OnMouseMove(0, POINT{from.x - (chart.right - chart.left) / 10, from.y});
    host.OnLButtonUp(0, POINT{from.x - (chart.right - chart.left) / 10, from.y});
    EXPECT_NEAR(XRange().min, 10, 0.5);
    EXPECT_NEAR(XRange().max, 110, 0.5);
}

TEST_F(KurvixTool, CursorsSwapWhenDraggedPastEachOtherAndThePointerFollowsTheCurve)
{
    // A cursor press is refused without a window. This one has the size of the rendered image, so
    // chart pixels can be mapped to the screen as window pixels.
    QWidget window;
    window.resize(700, 500);
    host.SetWindow(&window);
    host.SetInputToolMode(4);
    auto* select = dynamic_cast<CCurveSelectTool*>(host.GetTools()->GetBaseTool());
    ASSERT_NE(select, nullptr);
    // The arguments are axis 0, group 1 and curve 1, the ramp from SetUp. Its values decide the
    // height at which the pointer is placed.
    select->SetSelectedCurve(0, 1, 1);
    auto* cursors = dynamic_cast<CChartCursorTool*>(host.GetTools()->GetInputTool());
    ASSERT_NE(cursors, nullptr);
    host.GetTools()->SetPaneId(1);
    cursors->SetCursorModeRanges(20, 60);

    // The press at 59 is one unit from the cursor at 60 and 39 from the one at 20, so the second
    // cursor is grabbed.
    const POINT press = At(0.59, 0.5);
    ASSERT_EQ(host.OnLButtonDown(0, press), 1);
    EXPECT_EQ(cursors->GetActiveCursor(), 1);
    // The ramp has the value 60 at x = 60, which is 0.4 of the height from the top. The pointer
    // jumps there from the pressed point at (0.59, 0.5).
    const QPoint onCurve = window.mapToGlobal(QPoint(At(0.6, 0.4).x, At(0.6, 0.4).y));
    EXPECT_NEAR(QCursor::pos().x(), onCurve.x(), 1);
    EXPECT_NEAR(QCursor::pos().y(), onCurve.y(), 1);

    // The grabbed cursor goes from 60 to 10, past the one at 20. The pair stays in ascending
    // order, so it becomes 10 and 20, and the active index changes from 1 to 0 because the dragged
    // cursor is now the first.
    host.OnMouseMove(0, At(0.1, 0.5));
    double first = 0, second = 0;
    cursors->GetCursorModeRanges(first, second);
    EXPECT_NEAR(first, 10, 0.5);
    EXPECT_EQ(second, 20);
    EXPECT_EQ(cursors->GetActiveCursor(), 0);
    // The release also moves the cursor to its own position, so the first value ends at 15 and not
    // at the 10 of the last move.
    host.OnLButtonUp(0, At(0.15, 0.5));
    cursors->GetCursorModeRanges(first, second);
    EXPECT_NEAR(first, 15, 0.5);
}

TEST_F(KurvixTool, APressMidwayBetweenTheCursorsTakesTheFirst)
{
    QWidget window;
    window.resize(700, 500);
    host.SetWindow(&window);
    host.SetInputToolMode(4);
    dynamic_cast<CCurveSelectTool*>(host.GetTools()->GetBaseTool())->SetSelectedCurve(0, 1, 1);
    auto* cursors = dynamic_cast<CChartCursorTool*>(host.GetTools()->GetInputTool());
    ASSERT_NE(cursors, nullptr);
    host.GetTools()->SetPaneId(1);
    // At the ends of the range the cursors sit exactly on the plot's edge pixels; a plot of an
    // even width puts a pixel exactly midway.
    if ((chart.right - chart.left) % 2 != 0) {
        // One more pixel of image width should make the plot one pixel wider and so even. The
        // chart rectangle must be fetched again, and the ASSERT below confirms the result.
        host.Render(701, 500);
        chart = host.GetGraph()->GetPaneAt(0)->GetChartRect();
    }
    const LONG width = chart.right - chart.left;
    ASSERT_EQ(width % 2, 0) << "the midway pixel must be exact";
    struct Case {
        LONG x;
        int active;
    };
    // The cursors sit at offsets 0 and width. For a width of 600, offset 300 is equally far from
    // both and goes to the first, 301 is nearer the second and 299 nearer the first.
    const Case cases[] = {{chart.left + width / 2, 0}, {chart.left + width / 2 + 1, 1}, {chart.left + width / 2 - 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x - chart.left);
        // Set again for each case, because a press and release can move the grabbed cursor and the
        // distances would no longer be those of the table.
        cursors->SetCursorModeRanges(0, 100);
        ASSERT_EQ(host.OnLButtonDown(0, POINT{c.x, At(0, 0.5).y}), 1);
        EXPECT_EQ(cursors->GetActiveCursor(), c.active);
        host.OnLButtonUp(0, POINT{c.x, At(0, 0.5).y});
    }
}

TEST_F(KurvixTool, CursorPressNeedsAWindow)
{
    host.SetInputToolMode(4);
    EXPECT_EQ(host.OnLButtonDown(0, At(0.5, 0.5)), 0);
}

TEST_F(KurvixTool, SelectedCurveIsDrawnThreePixelsWide)
{
    host.SetBaseToolMode(1);
    host.GetTools()->SetPaneId(1);
    host.SetInputToolMode(0);   // no selection frame
    // Drawn before a curve is selected, to give the normal width for comparison.
    const QImage plain = host.Render(700, 500);
    dynamic_cast<CCurveSelectTool*>(host.GetTools()->GetBaseTool())->SetSelectedCurve(0, 1, 1);
    const QImage selected = host.Render(700, 500);
    // The ramp crosses this column once, so the count of blue pixels in it measures the line's
    // thickness. Only pure blue counts; blended edge pixels do not.
    const int column = At(0.5, 0).x;
    const auto blueIn = [&](const QImage& image) {
        int count = 0;
        for (int y = chart.top; y < chart.bottom; ++y)
            count += image.pixelColor(column, y) == QColor(0, 0, 255);
        return count;
    };
    EXPECT_LE(blueIn(plain), 2);
    EXPECT_GE(blueIn(selected), 3);
}

TEST_F(KurvixTool, HitCodesOnlyWithAGraphTool)
{
    host.SetInputToolMode(2);
    host.OnMouseMove(0, At(0.5, 0.5));
    host.OnMouseMove(0, POINT{1, 1});
    // The zoom tool is an input tool. Without a graph tool, neither the move over the pane nor the
    // one outside it reports a code.
    EXPECT_TRUE(host.hitCodes.empty());
    EXPECT_EQ(host.GetHitTestCode(), 0);

    host.SetGraphToolMode(1);
    // The selector starts with its range at 0.1 ... 0.3 of the width and its cursor line at 0.2,
    // so this point is on the line and 0.7 is well outside.
    host.OnMouseMove(0, At(0.2, 0.5));   // on the selector's cursor line
    EXPECT_EQ(host.GetHitTestCode(), HIT_SELECTOR_LINE);
    host.OnMouseMove(0, At(0.7, 0.5));   // outside the selector, over the pane
    EXPECT_EQ(host.GetHitTestCode(), HIT_ZOOM_OVER);
    EXPECT_EQ(host.hitCodes, (std::vector<int>{HIT_SELECTOR_LINE, HIT_ZOOM_OVER}));
}

TEST_F(KurvixTool, ZoomSelectorKeepsTwoPixelsFromThePaneEdge)
{
    host.SetGraphToolMode(1);
    auto* selector = dynamic_cast<CZoomSelectorTool*>(host.GetTools()->GetGraphTool());
    ASSERT_NE(selector, nullptr);
    // 0.25 lies between the cursor line at 0.2 and the end at 0.3, so the drag moves the whole
    // range instead of one line.
    const POINT grab = At(0.25, 0.5);   // inside the range, off its lines
    ASSERT_EQ(selector->GetHitTest(grab), 4);
    double start = 0, end = 0, cursor = 0;
    selector->GetFractions(start, end, cursor);
    const LONG startPixel = chart.left + LONG(start * (chart.right - chart.left));
    // With a plot 600 pixels wide the start is at offset 60 and tooFar is 59, which would put the
    // start at offset 1. The move is refused as a whole, not clamped: the range stays and no
    // change is reported.
    const LONG tooFar = startPixel - chart.left - 1;   // the start would land 1 pixel from the edge
    host.OnLButtonDown(0, grab);
    host.OnMouseMove(0, POINT{grab.x - tooFar, grab.y});
    double afterStart = 0, afterEnd = 0, afterCursor = 0;
    selector->GetFractions(afterStart, afterEnd, afterCursor);
    EXPECT_EQ(afterStart, start);
    EXPECT_EQ(afterEnd, end);
    EXPECT_TRUE(host.selectorChanges.empty());
    // Two pixels less puts the start at offset 3, which is allowed. The refused move did not end
    // the drag, so no new press is needed.
    host.OnMouseMove(0, POINT{grab.x - tooFar + 2, grab.y});
    selector->GetFractions(afterStart, afterEnd, afterCursor);
    EXPECT_LT(afterStart, start);
    EXPECT_EQ(host.selectorChanges.size(), 1u);
    host.OnLButtonUp(0, POINT{grab.x - tooFar + 2, grab.y});
    EXPECT_EQ(host.selectorEnds.size(), 1u);
    // The cursor travels with the range, and the host hears of it at each step.
    EXPECT_EQ(host.selectorCursors.size(), 2u);
    selector->GetFractions(afterStart, afterEnd, afterCursor);
    EXPECT_LT(afterCursor, cursor);
}

TEST_F(KurvixTool, ZoomSelectorPositionsFollowALogarithmicXAxis)
{
    // 1 ... 1000 spans three decades, so the fraction f stands for 10^(3f): 0.1 gives about 2, 0.3
    // about 7.9 and the cursor's 0.2 about 4.
    host.SetXRange(1, 1000);
    host.SetXLogarthmic(1);
    host.SetGraphToolMode(1);
    auto* selector = dynamic_cast<CZoomSelectorTool*>(host.GetTools()->GetGraphTool());
    ASSERT_NE(selector, nullptr);
    // The fractions 0.1, 0.3 and 0.2 of the axis's length are decades, not linear parts.
    double start = 0, end = 0;
    selector->GetZoomSelectorRange(start, end);
    EXPECT_NEAR(start, std::pow(10.0, 0.3), 1e-6);
    EXPECT_NEAR(end, std::pow(10.0, 0.9), 1e-6);
    EXPECT_NEAR(selector->GetCursor(), std::pow(10.0, 0.6), 1e-6);

    // Setting the range by value goes the other way: 100 is two of the three decades, so its
    // fraction is 2/3. The cursor keeps its 0.2, which still lies inside the new range.
    selector->SetZoomSelectorRange(1.5, 100);
    double fStart = 0, fEnd = 0, fCursor = 0;
    selector->GetFractions(fStart, fEnd, fCursor);
    EXPECT_NEAR(fStart, std::log10(1.5) / 3, 1e-6);
    EXPECT_NEAR(fEnd, 2.0 / 3, 1e-6);
    EXPECT_NEAR(fCursor, 0.2, 1e-12);

    // Emptied so that the single entry expected below can only come from the new axis range.
    host.selectorEnds.clear();
    // The selector keeps its fractions and its values follow the axis. 2 ... 2000 is again three
    // decades, so the start becomes 2 * 1.5 = 3 and the end 2 * 100 = 200.
    host.SetXRange(2, 2000);
    ASSERT_EQ(host.selectorEnds.size(), 1u);
    EXPECT_NEAR(host.selectorEnds[0].first, 2 * std::pow(10.0, 3 * fStart), 1e-6);
    EXPECT_NEAR(host.selectorEnds[0].second, 200, 1e-6);
}

// Each end moves towards the pointer by the same factor. Were WHEEL_ZOOM 2, a pointer at 25 would
// turn 0 ... 100 into 12.5 ... 62.5.
TEST_F(KurvixTool, WheelZoomsAroundThePointerOnTheToolsAxes)
{
    const POINT pt = At(0.25, 0.75);
    const double x = XAt(pt.x);
    const double y = YAt(pt.y);
    EXPECT_EQ(host.OnMouseWheel(0, WHEEL_DELTA, pt), 1);
    // Turning the wheel also selects the pane under the pointer, and the host is told.
    EXPECT_EQ(host.paneSelections, std::vector<int>{1});
    EXPECT_NEAR(XRange().min, x - x / WHEEL_ZOOM, 1e-6);   // the value under the pointer stays
    EXPECT_NEAR(XRange().max - XRange().min, 100 / WHEEL_ZOOM, 1e-6);
    EXPECT_NEAR(YRange().min, y - y / WHEEL_ZOOM, 1e-6);
    EXPECT_NEAR(YRange().max - YRange().min, 100 / WHEEL_ZOOM, 1e-6);
    // One notch back undoes one notch forward around the same point, which also restores the full
    // range for the Y zoom below.
    EXPECT_EQ(host.OnMouseWheel(0, -WHEEL_DELTA, pt), 1);
    EXPECT_NEAR(XRange().min, 0, 1e-6);
    EXPECT_NEAR(XRange().max, 100, 1e-6);
    EXPECT_EQ(host.OnMouseWheel(0, WHEEL_DELTA, POINT{1, 1}), 0);   // over no pane
    EXPECT_NEAR(XRange().max, 100, 1e-6);

    host.SetInputToolMode(6);   // the Y zoom leaves X alone
    // Two notches in one event apply the factor twice, so the span is divided by its square.
    host.OnMouseWheel(0, 2 * WHEEL_DELTA, pt);
    EXPECT_NEAR(XRange().max - XRange().min, 100, 1e-6);
    EXPECT_NEAR(YRange().max - YRange().min, 100 / (WHEEL_ZOOM * WHEEL_ZOOM), 1e-6);
}

TEST_F(KurvixTool, KeysMoveAndZoomTheSelectedPane)
{
    EXPECT_EQ(host.OnKeyDown(VK_RIGHT, 1, 0), 0);   // no pane selected yet
    // The click selects the pane. It must not zoom, since the first case starts from 0 ... 100.
    host.OnLButtonDown(0, At(0.5, 0.5));
    host.OnLButtonUp(0, At(0.5, 0.5));
    struct Case {
        UINT key;
        UINT repeat;
        SRange x, y;
    };
    // The cases build on each other, so their order matters. An arrow moves by a tenth of the span
    // per repeat: VK_LEFT with 2 goes from 10 ... 110 to -10 ... 90. VK_ADD divides the span by
    // 2.5 around the centre, -10 ... 90 to 20 ... 60, and VK_SUBTRACT doubles it to 0 ... 80.
    const Case cases[] = {
        {VK_RIGHT, 1, {10, 110}, {0, 100}},   {VK_LEFT, 2, {-10, 90}, {0, 100}},
        {VK_UP, 1, {-10, 90}, {10, 110}},     {VK_DOWN, 1, {-10, 90}, {0, 100}},
        {VK_ADD, 1, {20, 60}, {30, 70}},      {VK_SUBTRACT, 1, {0, 80}, {10, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(host.OnKeyDown(c.key, c.repeat, 0), 1);
        EXPECT_NEAR(XRange().min, c.x.min, 1e-6);
        EXPECT_NEAR(XRange().max, c.x.max, 1e-6);
        EXPECT_NEAR(YRange().min, c.y.min, 1e-6);
        EXPECT_NEAR(YRange().max, c.y.max, 1e-6);
    }
    EXPECT_EQ(host.OnKeyDown('A', 1, 0), 0);
}

TEST_F(KurvixTool, EscapeDropsAZoomDrag)
{
    host.SetInputToolMode(2);
    host.OnLButtonDown(0, At(0.2, 0.2));
    host.OnMouseMove(0, At(0.6, 0.6));
    const auto* zoom = dynamic_cast<const CChartZoomTool*>(host.GetTools()->GetInputTool());
    ASSERT_NE(zoom, nullptr);
    EXPECT_TRUE(zoom->IsDragging());
    EXPECT_EQ(host.OnKeyDown(VK_ESCAPE, 1, 0), 1);
    EXPECT_FALSE(zoom->IsDragging());
    // The release after Escape finds no drag, so the ranges must be exactly those from SetUp.
    host.OnLButtonUp(0, At(0.6, 0.6));
    EXPECT_EQ(XRange().min, 0);
    EXPECT_EQ(XRange().max, 100);
}

TEST_F(KurvixTool, ContextMenuZoomsAroundTheRightClickAndRestoresAutoScale)
{
    QMenu menu;
    EXPECT_EQ(host.AddContextMenu(nullptr), 0);
    EXPECT_EQ(host.AddContextMenu(&menu), 1);
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Zoom In"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Zoom Out"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Auto Scale"));

    const POINT pt = At(0.25, 0.5);
    const double x = XAt(pt.x);
    // The right click supplies the point that the menu's zoom commands keep in place;
    // OnContextMenu itself gets only the command's number, which each action carries in its data.
    host.OnRButtonDown(0, pt);
    EXPECT_EQ(host.OnContextMenu(actions[0]->data().toUInt()), 1);
    // Around x = 25, the range 0 ... 100 becomes 15 ... 55: each end is brought 2.5 times nearer
    // to the clicked value.
    EXPECT_NEAR(XRange().min, x - x / CLICK_ZOOM_IN, 1e-6);
    EXPECT_NEAR(XRange().max - XRange().min, 40, 1e-6);
    EXPECT_NEAR(YRange().max - YRange().min, 40, 1e-6);
    EXPECT_EQ(host.OnContextMenu(actions[1]->data().toUInt()), 1);
    EXPECT_NEAR(XRange().max - XRange().min, 80, 1e-6);

    EXPECT_EQ(host.OnContextMenu(actions[2]->data().toUInt()), 1);
    EXPECT_EQ(host.GetXAutoScale(), 1);
    EXPECT_EQ(XRange().min, 0);
    // Auto scale ends the X range one past the last point's 100, while Y ends at the largest
    // value.
    EXPECT_EQ(XRange().max, 101);
    EXPECT_EQ(YRange().min, 0);
    EXPECT_EQ(YRange().max, 100);
    // A command number that belongs to none of the menu's entries is turned down with 0.
    EXPECT_EQ(host.OnContextMenu(0x1234), 0);
}

}  // namespace
