/*
 * Checks how a curve turns its values into pixel points and how it draws them: thinning to a few
 * points per column, zoomed and degenerate ranges, logarithmic axes, markers, bars, the average
 * curve, and the creation and release of its parts. Data goes in through SetYData and SetXData,
 * UpdateDataRange derives the uniform step from the number of values, UpdateData maps the shown
 * range to a pixel rectangle, and Draw paints the stored points. The order matters: with a step
 * still at 0, UpdateData produces no points. Drawing is verified on single pixels of an image in
 * memory.
 */
#include "orvane/chart/ChartCurve.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "orvane/chart/ChartCurveGroup.h"
#include "zam/TGraphics.h"

namespace {

constexpr RECT PLOT{10, 20, 510, 320};   // 500 x 300 pixels

// A curve with Y data and a uniform X scale, owned by the test through one reference.
struct SCurve {
    // Created without a reference; the constructor takes the one that the destructor gives back.
    CChartCurve* curve = new CChartCurve;

    explicit SCurve(const std::vector<float>& values, float start = 0.0F, float end = 1.0F)
    {
        curve->AddRef();
        curve->OnInitialUpdate();
        auto* data = new CChartCurveData;
        data->SetSize(static_cast<int>(values.size()));
        std::copy(values.begin(), values.end(), data->GetData());
        // The curve takes over the data and holds the only reference to it, so the test does not
        // delete it.
        curve->SetYData(data);
        curve->SetXData(start, end, 0.0F);
        curve->UpdateDataRange(nullptr);   // the step follows the number of values
    }
    // Dropping the last reference destroys the curve together with the data it holds.
    ~SCurve() { curve->Release(0); }
    // A copy would release the same curve a second time, so copying is ruled out.
    SCurve(const SCurve&) = delete;
    SCurve& operator=(const SCurve&) = delete;

    // Maps the given range to the rectangle but does not refresh the step; that was done in the
    // constructor.
    int Update(float x0, float x1, float y0, float y1, const RECT& rect = PLOT)
    {
        CChartCurve::SDataRange range;
        range.fXMin = x0;
        range.fXMax = x1;
        range.fYMin = y0;
        range.fYMax = y1;
        return curve->UpdateData(rect, range);
    }
    std::vector<CTPointF> Points() const
    {
        std::vector<CTPointF> points;
        for (int i = 0; i < curve->GetPoints().GetSize(); ++i)
            points.push_back(curve->GetPoints().GetAt(i));
        return points;
    }
};

QImage Render(CChartCurve& curve)
{
    QImage image(520, 330, QImage::Format_ARGB32);
    // A new QImage has undefined content, so it needs a known background before pixels can be
    // compared or counted.
    image.fill(Qt::white);
    {
        // The graphics object lives in an inner block so that it is finished with the image before
        // the image is returned.
        CTGraphics graphics(&image);
        curve.Draw(graphics, PLOT);
    }
    return image;
}

int CountNonWhite(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    return n;
}

class CPlotChart : public CChartClassNode, public IChartPlotHost {
public:
    CPlotChart() : CChartClassNode(NChartNodeName::GraphChart) {}
    RECT GetCurveRect() const override { return PLOT; }
};

}  // namespace

TEST(ChartCurveStyle, DefaultsAndPens)
{
    CChartCurveStyle style;
    EXPECT_EQ(style.m_crLine, 0x0000FFU);
    EXPECT_EQ(style.m_fLineWidth, 1.0F);
    EXPECT_EQ(style.m_nLineStyle, 1);
    EXPECT_EQ(style.m_nMarkerType, 0);
    EXPECT_EQ(style.m_fMarkerSize, 2.0F);
    EXPECT_EQ(style.m_crMarkerOutline, 0x7F7F7FU);
    EXPECT_EQ(style.m_crMarkerFill, 0xFF0000U);
    // The lowest byte is red and the third is blue, so 0x00332211 becomes red 0x11, green 0x22,
    // blue 0x33. By the same rule the default line colour 0x0000FF is red and the marker fill
    // 0xFF0000 is blue.
    EXPECT_EQ(ChartColor(0x00332211), QColor(0x11, 0x22, 0x33, 255));

    const std::pair<int, Qt::PenStyle> dashes[] = {{0, Qt::SolidLine}, {1, Qt::SolidLine}, {2, Qt::DashLine}, {3, Qt::DotLine},
                                                   {4, Qt::DashDotLine}, {5, Qt::DashDotDotLine}, {6, Qt::SolidLine}};
    for (const auto& [lineStyle, want] : dashes) {
        SCOPED_TRACE(lineStyle);
        style.m_nLineStyle = lineStyle;
        style.m_fLineWidth = 2.5F;
        // The pen starts out dotted, so the solid cases prove that the style is really set. Values
        // without a dash pattern of their own, here 0 and 6, give a solid line.
        QPen pen(Qt::DotLine);
        style.SetStyle(pen);
        EXPECT_EQ(pen.style(), want);
        EXPECT_EQ(pen.color(), QColor(255, 0, 0));
        EXPECT_EQ(pen.widthF(), 2.5);
    }
}

TEST(ChartCurve, MillionUniformSamplesThinToAtMostFourPointsPerColumnCoveringItsExtent)
{
    std::vector<float> values(1000000);
    // 7919 and 1000 have no common factor, so 1000 samples in a row take each of the values 0 to
    // 0.999 once. A pixel column covers 1000000 / 500 = 2000 samples and therefore sees the full
    // height.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i * 7919) % 1000) / 1000.0F;   // a wild signal
    SCurve c(values, 0.0F, 1.0F);
    ASSERT_EQ(c.Update(0.0F, 1.0F, 0.0F, 1.0F), 1);
    const auto points = c.Points();
    ASSERT_FALSE(points.empty());
    // The plot is 500 pixels wide, but a point may also fall on the right edge itself, which makes
    // 501 possible columns.
    EXPECT_LE(points.size(), 4U * 501U);

    std::map<int, std::pair<float, float>> extents;   // column: top, bottom
    std::map<int, int> perColumn;
    for (const auto& p : points) {
        const int x = CTTruncToInt(p.X);
        // The first point of a column sets both ends of its extent, and later points only widen
        // it.
        auto [it, fresh] = extents.try_emplace(x, p.Y, p.Y);
        it->second.first = std::min(it->second.first, p.Y);
        it->second.second = std::max(it->second.second, p.Y);
        ++perColumn[x];
        EXPECT_GE(p.X, PLOT.left);
        EXPECT_LE(p.X, PLOT.right);
    }
    for (const auto& [x, n] : perColumn)
        EXPECT_LE(n, 4) << "column " << x;
    // Every inner column spans the whole height the signal reaches there.
    EXPECT_GE(extents.size(), 499U);
    // Every 37th column is checked. The two edge columns are left out because they need not hold a
    // full set of samples.
    for (int x = PLOT.left + 1; x < PLOT.right - 1; x += 37) {
        ASSERT_TRUE(extents.contains(x)) << x;
        // The largest value, 0.999, lies 299.7 pixels above the bottom, so the top is reached only
        // to within a pixel; the tolerance is 2.
        EXPECT_LE(extents[x].first, PLOT.top + 2.0F) << x;
        EXPECT_GE(extents[x].second, PLOT.bottom - 2.0F) << x;
    }
}

TEST(ChartCurve, UniformWindowEdgeCases)
{
    const std::vector<float> ramp{0.0F, 1.0F, 2.0F, 3.0F, 4.0F, 5.0F, 6.0F, 7.0F, 8.0F, 9.0F};
    {
        SCOPED_TRACE("shown range right of the curve");
        SCurve c(ramp, 0.0F, 10.0F);
        c.Update(20.0F, 30.0F, 0.0F, 10.0F);
        EXPECT_TRUE(c.Points().empty());
        c.Update(-30.0F, -20.0F, 0.0F, 10.0F);
        EXPECT_TRUE(c.Points().empty());
    }
    {
        SCOPED_TRACE("zoomed: one sample beyond each edge");
        SCurve c(ramp, 0.0F, 10.0F);
        // The shown span of 2 is spread over 500 pixels, so one X unit is 250 pixels wide.
        c.Update(3.5F, 5.5F, 0.0F, 10.0F);
        const auto points = c.Points();
        ASSERT_EQ(points.size(), 5U);   // samples 3 to 7
        // Sample 3 lies 0.5 units before the left edge, which is 125 pixels, so its point is at 10
        // - 125 = -115. Points outside the plot are kept so that the line runs on to the edge.
        EXPECT_EQ(points.front().X, CTTruncToInt(PLOT.left + (3.0F - 3.5F) * 250.0F));
    }
    {
        SCOPED_TRACE("step 0");
        SCurve c(ramp, 0.0F, 10.0F);
        // Setting the scale again puts the step back to 0, and no range update follows, so there
        // is no spacing to place samples with.
        c.curve->SetXData(0.0F, 10.0F, 0.0F);
        c.Update(0.0F, 10.0F, 0.0F, 10.0F);
        EXPECT_TRUE(c.Points().empty());
    }
    {
        SCOPED_TRACE("negative step runs from the larger X");
        SCurve c(ramp, 10.0F, 0.0F);
        float start = 0.0F;
        float end = 0.0F;
        float step = 0.0F;
        c.curve->GetXData(&start, &end, &step);
        // Ten values from 10 down to 0 give (0 - 10) / 10 = -1.
        EXPECT_FLOAT_EQ(step, -1.0F);
        c.Update(0.0F, 10.0F, 0.0F, 10.0F);
        const auto points = c.Points();
        ASSERT_EQ(points.size(), 10U);
        // Sample 0 (value 0) at x = 10, the right end, at the bottom.
        EXPECT_EQ(points.front().X, PLOT.right);
        EXPECT_EQ(points.front().Y, PLOT.bottom);
        // The last sample is at 10 - 9 = 1, one unit or 50 pixels from the left edge. The points
        // keep sample order, so they run from right to left.
        EXPECT_EQ(points.back().X, PLOT.left + 50);
    }
}

TEST(ChartCurve, ZeroSpansMapToTheMiddleOfThePlot)
{
    // Flat data: Y span 0, a level line in the middle row.
    SCurve flat({0.5F, 0.5F, 0.5F, 0.5F}, 0.0F, 1.0F);
    // The lower and upper Y bounds are equal, so a plain scale would divide by zero. The value
    // goes to half the height instead, 150 pixels above the bottom.
    flat.Update(0.0F, 1.0F, 0.5F, 0.5F);
    for (const auto& p : flat.Points()) {
        EXPECT_EQ(p.Y, PLOT.bottom - 150);
        EXPECT_TRUE(std::isfinite(p.X));
    }
    EXPECT_FALSE(flat.Points().empty());

    // X data of a single value: X span 0, the point in the middle column.
    SCurve single({3.0F});
    auto* x = new CChartCurveData;
    x->SetSize(1);
    x->GetData()[0] = 2.0F;
    single.curve->SetXData(x);
    // X has no span and goes to the middle column. Y does have one: 3 in the range 0 to 6 is again
    // half the height.
    single.Update(2.0F, 2.0F, 0.0F, 6.0F);
    ASSERT_EQ(single.Points().size(), 1U);
    EXPECT_EQ(single.Points()[0].X, PLOT.left + 250);
    EXPECT_EQ(single.Points()[0].Y, PLOT.bottom - 150);
}

TEST(ChartCurve, XDataPointsDropOnlyAnEqualPixelWithADifferentX)
{
    SCurve c({1.0F, 2.0F, 3.0F, 4.0F, 5.0F});
    auto* x = new CChartCurveData;
    // The second value repeats the first exactly, and the third differs from it by far less than
    // one pixel.
    const float xs[] = {0.0F, 0.0F, 1.0e-10F, 0.5F, 1.0F};
    x->SetSize(5);
    std::copy(std::begin(xs), std::end(xs), x->GetData());
    c.curve->SetXData(x);
    EXPECT_EQ(c.curve->GetXMode(), 1);
    // The Y span of 5 over 300 pixels makes 60 pixels per unit, which the expected rows below use.
    c.Update(0.0F, 1.0F, 0.0F, 5.0F);
    const auto points = c.Points();
    // The repeated X stays (same X), the tiny offset lands on the same pixel with another X.
    ASSERT_EQ(points.size(), 4U);
    // This is the second sample, with value 2 and the repeated X. The third one was dropped, so
    // the next point is the sample at X 0.5.
    EXPECT_EQ(points[1].Y, PLOT.bottom - 2.0F * 60.0F);
    EXPECT_FLOAT_EQ(points[2].X, PLOT.left + 250.0F);

    // Back to a uniform scale: the X data goes and the curve draws a polyline again.
    x->AddRef();
    // The extra reference taken just before keeps the X data alive after the curve lets go of it,
    // so its parent and count can still be read.
    c.curve->SetDrawStyle(CChartCurve::DRAW_MARKERS);
    c.curve->SetXData(0.0F, 10.0F, 0.5F);
    EXPECT_EQ(c.curve->GetXData(), nullptr);
    EXPECT_EQ(x->GetParentNode(), nullptr);
    EXPECT_EQ(x->GetRefCount(), 1);
    EXPECT_EQ(c.curve->GetXMode(), 0);
    EXPECT_EQ(c.curve->GetDrawStyle(), CChartCurve::DRAW_POLYLINE);
    x->Release(0);
}

TEST(ChartCurve, DrawingFollowsLineStyleDrawStyleAndMarkers)
{
    SCurve c({0.5F, 0.5F, 0.5F}, 0.0F, 1.0F);
    c.Update(0.0F, 1.0F, 0.0F, 1.0F);
    {
        const QImage image = Render(*c.curve);
        // The value 0.5 lies 150 pixels above the bottom, and column 200 is between two samples,
        // so the pixel belongs to the connecting line.
        EXPECT_EQ(image.pixel(200, PLOT.bottom - 150), qRgb(255, 0, 0));
    }
    // Line style 0 gives a solid pen in SetStyle, but in polyline mode the curve skips its drawing
    // for it.
    c.curve->GetStyle()->m_nLineStyle = 0;
    c.curve->GetStyle()->m_nMarkerType = 4;
    EXPECT_EQ(CountNonWhite(Render(*c.curve)), 0) << "line style 0 in polyline mode draws nothing, not even markers";

    c.curve->SetDrawStyle(CChartCurve::DRAW_MARKERS);
    // The marker size is measured from the centre to the edge: with size 4 the outline is found 4
    // pixels away from the point.
    c.curve->GetStyle()->m_fMarkerSize = 4.0F;
    const QImage image = Render(*c.curve);
    const auto p = c.Points()[1];
    const int px = CTTruncToInt(p.X);
    const int py = CTTruncToInt(p.Y);
    EXPECT_EQ(image.pixel(px, py), qRgb(0, 0, 255)) << "fill at the centre";
    // The fill covers the outline on the left and top; it stays on the right and bottom edges.
    EXPECT_EQ(image.pixel(px + 4, py), qRgb(0x7F, 0x7F, 0x7F)) << "outline at the edge";
    EXPECT_EQ(image.pixel(px, py + 4), qRgb(0x7F, 0x7F, 0x7F)) << "outline at the edge";

    // The visible flag overrides the draw style and the markers that are still set.
    c.curve->SetVisible(0);
    EXPECT_EQ(CountNonWhite(Render(*c.curve)), 0);
}

TEST(ChartCurve, BarsWithThreePointsDrawTwoBars)
{
    class CBarCurve : public CChartCurve {
    public:
        // Chart style 1 makes the curve draw bars instead of a line; the points are computed as
        // before.
        void GetChartStyle(int* style) const override { *style = 1; }
    };
    CPlotChart chart;
    auto* curve = new CBarCurve;
    curve->AddRef();
    curve->SetParentNode(&chart);
    curve->OnInitialUpdate();
    auto* data = new CChartCurveData;
    data->SetSize(3);
    data->GetData()[0] = 1.0F;
    data->GetData()[1] = 2.0F;
    data->GetData()[2] = 1.0F;
    curve->SetYData(data);
    // Three values over a span of 3 give a step of 1, so the points lie at X 0, 1 and 2.
    curve->SetXData(0.0F, 3.0F, 0.0F);
    curve->UpdateDataRange(nullptr);
    CChartCurve::SDataRange range;
    range.fXMin = 0.0F;
    // Showing 0 to 2 makes one unit 250 pixels wide and puts the points in columns 10, 260 and
    // 510. Each bar runs from the point before it to its own point and takes its own point's
    // height, so three points make two bars.
    range.fXMax = 2.0F;
    range.fYMin = 0.0F;
    range.fYMax = 3.0F;
    curve->UpdateData(PLOT, range);
    ASSERT_EQ(curve->GetPoints().GetSize(), 3);

    // The range 0 to 3 makes 100 pixels per unit. Bar 1 has the value 2 and is 200 pixels high, so
    // 150 is inside and 250 above it; bar 2 is 100 high, so 50 is inside and 150 above.
    const QImage image = Render(*curve);
    const QRgb bar = qRgb(0x7F, 0x7F, 0x7F);
    // Bar 1 spans x 10..259 up to 2/3 of the height, bar 2 x 260..509 up to 1/3.
    EXPECT_EQ(image.pixel(100, PLOT.bottom - 150), bar);
    EXPECT_EQ(image.pixel(100, PLOT.bottom - 250), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(400, PLOT.bottom - 50), bar);
    EXPECT_EQ(image.pixel(400, PLOT.bottom - 150), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(5, PLOT.bottom - 10), qRgb(255, 255, 255)) << "the first point only opens a bar";
    curve->Release(0);
}

TEST(ChartAverageCurve, EmptySelectionIsNeitherVisibleNorDrawnAndDataIsTheMean)
{
    auto* average = new CChartAverageCurve;
    average->AddRef();
    average->OnInitialUpdate();
    EXPECT_EQ(average->GetKind(), 1);
    // With no parent there is no factory to ask, so this is the average curve's own default data
    // class.
    CChartCurveData* data = average->CreateCurveData();
    EXPECT_NE(dynamic_cast<CChartAverageCurveData*>(data), nullptr);
    // No reference was ever taken on this object, so it is deleted directly instead of released.
    delete data;
    // Nothing is selected yet, so there is no mean to show and the curve reports itself hidden.
    EXPECT_EQ(average->GetVisible(), 0);
    average->SetAvgCurveSelection({0});
    EXPECT_EQ(average->GetVisible(), 1);
    // A selection alone is not enough: the curve's own visible flag must be set too.
    average->SetVisible(0);
    EXPECT_EQ(average->GetVisible(), 0);
    average->Release(0);
}

TEST(ChartCurve, PartsComeFromTheFactoryWithTheCurveCookieAndAreReleasedWithTheCurve)
{
    // The creator below cannot capture anything, so it reports what it saw through static
    // variables.
    static sCookieInfo seen;
    static int made = 0;
    CClassFactory factory;
    factory.AddCreator(NChartClassName::CurveData, [](const wchar_t*, void* cookie) -> void* {
        // The cookie's content is copied here, so the test does not depend on the curve's cookie
        // after the call.
        seen = *static_cast<sCookieInfo*>(cookie);
        ++made;
        return new CChartAverageCurveData;
    });
    CChartClassNode group(NChartNodeName::CurveGroup);
    group.SetClassFactory(&factory);
    {
        auto* curve = new CChartAverageCurve;
        curve->AddRef();
        // The parent is set before the parts are created, because the curve reaches the factory
        // through it.
        curve->SetParentNode(&group);
        curve->OnInitialUpdate();
        // The factory has a creator for curve data only, yet the curve has a style: when no
        // factory provides one, the default class is used.
        EXPECT_NE(curve->GetStyle(), nullptr);
        EXPECT_EQ(curve->GetStyle()->GetParentNode(), curve);
        CChartCurveData* data = curve->CreateCurveData();
        EXPECT_EQ(made, 1);
        // The cookie names the curve's parent, not the curve itself, and its kind is the 1 that an
        // average curve reports.
        EXPECT_EQ(seen.pParentNode, &group);
        EXPECT_EQ(seen.nKind, 1);
        curve->SetYData(data);
        EXPECT_EQ(data->GetRole(), CChartCurveData::ROLE_Y);
        EXPECT_EQ(data->GetRefCount(), 1);
        // The curve holds the only references to its style and data, so they go with it, and the
        // allocation record checked below is empty.
        curve->Release(0);
    }
    EXPECT_TRUE(NClassBase::GetNewAllocData().empty());
    group.SetClassFactory(nullptr);
}

namespace {

// Answers for both axes, each with its own switch, so the same curve can be mapped logarithmically
// and linearly.
class CLogYAxis : public CChartClassNode, public IChartYAxisHost {
public:
    CLogYAxis() : CChartClassNode(NChartNodeName::YAxis) {}
    int IsXAxisLogarithmic() const override { return m_nX; }
    int IsYAxisLogarithmic() const override { return m_nY; }
    int m_nX = 1;
    int m_nY = 1;
};

}  // namespace

TEST(ChartCurve, LogarithmicAxesMapMagnitudesAndZeroToTheRangeStart)
{
    CLogYAxis axis;
    SCurve c({1.0F, -10.0F, 100.0F, 0.0F}, 1.0F, 5.0F);   // x = 1, 2, 3, 4
    c.curve->SetParentNode(&axis);
    c.Update(1.0F, 4.0F, 1.0F, 100.0F);
    const auto points = c.Points();
    ASSERT_EQ(points.size(), 4U);
    // The range 1 to 100 covers two decades over 300 pixels, so each factor of ten is 150 pixels.
    const float decade = 300.0F / 2.0F;
    EXPECT_EQ(points[0].Y, PLOT.bottom);
    EXPECT_EQ(points[1].Y, PLOT.bottom - decade);   // |-10|
    EXPECT_EQ(points[2].Y, PLOT.bottom - 2 * decade);
    EXPECT_EQ(points[3].Y, PLOT.bottom);            // 0 sits at the range start
    EXPECT_EQ(points[0].X, PLOT.left);
    // X runs from 1 to 4, and log 2 is half of log 4, so the point lies 250 pixels in. The
    // tolerance of 1 allows for cutting to whole pixels.
    EXPECT_NEAR(points[1].X, PLOT.left + std::log10(2.0) / std::log10(4.0) * 500.0, 1.0);
    EXPECT_EQ(points[3].X, PLOT.right);

    axis.m_nX = 0;
    axis.m_nY = 0;
    // The switches take effect with this new mapping. Over 0 to 100 one unit is 3 pixels, and -10
    // now keeps its sign and lands 30 pixels below the bottom edge.
    c.Update(1.0F, 4.0F, 0.0F, 100.0F);
    EXPECT_EQ(c.Points()[1].Y, PLOT.bottom + 30);   // linear: -10 lies below the plot
    c.curve->SetParentNode(nullptr);
}

TEST(ChartCurve, AppendedSamplesMoveTheUniformScaleAndResetKeepsTheMode)
{
    SCurve c({1.0F, 2.0F}, 0.0F, 2.0F);
    // Two values over a span of 2 give a step of 1. Three appended samples therefore move the end
    // from 2 to 5.
    c.curve->OnYDataModified(1, 0, 3);   // three appended
    // A sample dropped at index 0 moves the start by one step, from 0 to 1, so the samples that
    // remain keep their X positions.
    c.curve->OnYDataModified(2, 0, 1);   // one dropped at the front
    c.curve->OnYDataModified(2, 5, 1);   // not at the front: nothing
    float start = 0.0F;
    float end = 0.0F;
    float step = 0.0F;
    c.curve->GetXData(&start, &end, &step);
    EXPECT_EQ(start, 1.0F);
    EXPECT_EQ(end, 5.0F);

    c.curve->GetStyle()->m_nMarkerType = 3;
    // Drops the Y data and returns style and scale to their defaults, 0 to 1 with step 0.
    c.curve->ResetContent();
    EXPECT_EQ(c.curve->GetYData(), nullptr);
    EXPECT_EQ(c.curve->GetStyle()->m_nMarkerType, 0);
    c.curve->GetXData(&start, &end, &step);
    EXPECT_EQ(start, 0.0F);
    EXPECT_EQ(end, 1.0F);
    EXPECT_EQ(step, 0.0F);
    // A curve without data still updates successfully; it just has no points. The range update
    // further down does report the missing data, with 0.
    EXPECT_EQ(c.Update(0.0F, 1.0F, 0.0F, 1.0F), 1);
    EXPECT_TRUE(c.Points().empty());
    EXPECT_EQ(c.curve->UpdateDataRange(nullptr), 0);   // no Y data
}

TEST(ChartCurve, DataKeepingItsStepLeavesTheDrawStyleWhileAnExplicitScaleResetsIt)
{
    SCurve s({1.0F, 2.0F, 3.0F, 4.0F});
    // A draw style other than the default makes it visible whether a later change of the scale
    // resets it.
    s.curve->SetDrawStyle(CChartCurve::DRAW_MARKERS);
    s.curve->GetYData()->SetSize(8);   // modified: the next range update sets the step again
    s.curve->UpdateDataRange(nullptr);
    float start = 0.0F;
    float end = 0.0F;
    float step = 0.0F;
    s.curve->GetXData(&start, &end, &step);
    // Eight values over a span of 1 give 1 / 8 = 0.125. This step comes from the data and not from
    // the caller, so the draw style must survive it.
    EXPECT_EQ(step, 0.125F);
    EXPECT_EQ(s.curve->GetDrawStyle(), CChartCurve::DRAW_MARKERS);
    s.curve->SetXData(0.0F, 2.0F, 0.5F);
    EXPECT_EQ(s.curve->GetDrawStyle(), CChartCurve::DRAW_POLYLINE);
}

TEST(ChartCurveGroup, NoFactoryIsAskedForACurveKindThatDoesNotExist)
{
    static int asked = 0;
    CClassFactory factory;
    // Counts the requests and answers null, so one creator shows both whether it was asked and
    // what follows an empty answer.
    factory.AddCreator(NChartClassName::Curve, [](const wchar_t*, void*) -> void* {
        ++asked;
        return nullptr;
    });
    auto* group = new CChartCurveGroup;
    group->AddRef();
    group->SetClassFactory(&factory);
    // Kinds outside the known ones are turned down before the search for a factory begins, so the
    // counter stays at 0.
    EXPECT_EQ(group->CreateCurve(2), nullptr);
    EXPECT_EQ(group->CreateCurve(-1), nullptr);
    EXPECT_EQ(asked, 0);
    CChartCurve* curve = group->CreateCurve(0);   // a null answer: the default class
    EXPECT_EQ(asked, 1);
    ASSERT_NE(curve, nullptr);
    // The new curve has no reference yet. Taking one and releasing it is what destroys it.
    curve->AddRef();
    curve->Release(0);
    // Destroying the group also gives back its reference to the factory, which lives on the stack.
    group->Release(0);
    EXPECT_EQ(factory.GetRefCount(), 0);
}

namespace chart_curve_thinning_test {

// The column thinning sample by sample, as the curve defines it: every sample's pixel, the
// column's first, top-most, bottom-most and last pixel where they differ, the last column open.
std::vector<CTPointF> ThinSampleBySample(const std::vector<float>& y, float start, float step, const RECT& r, float x0, float x1, float y0, float y1)
{
    // Either scale can be negative when its range is given upside down; the rows then simply run
    // the other way.
    const float xScale = static_cast<float>(r.right - r.left) / (x1 - x0);
    const float yScale = static_cast<float>(r.bottom - r.top) / (y1 - y0);
    const auto bottom = static_cast<float>(r.bottom);
    std::vector<CTPointF> points;
    int column = 0;
    int first = 0;
    int top = 0;
    int low = 0;
    int last = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        // X is worked out in double from the index and then cut to float. Adding up the step
        // instead would pile up rounding errors over thousands of samples, and the points are
        // later compared for exact equality.
        const auto x = static_cast<float>(static_cast<double>(start) + static_cast<double>(i) * static_cast<double>(step));
        const int px = CTTruncToInt(static_cast<float>(r.left) + (x - x0) * xScale);
        const int py = CTTruncToInt(bottom - (0.0F + (y[i] - y0) * yScale));
        // Within a column nothing is written yet; only the extremes and the latest row are kept.
        if (i > 0 && px == column) {
            top = std::min(top, py);
            low = std::max(low, py);
            last = py;
            continue;
        }
        // A new column closes the one before. Its first point is already written, and each further
        // one is added only if it differs from the one before it: rows 50, 20, 90, 60 give all
        // four points, while 50, 50, 50 gives just one.
        if (i > 0) {
            const auto fx = static_cast<float>(column);
            if (top != first)
                points.emplace_back(fx, static_cast<float>(top));
            if (low != top)
                points.emplace_back(fx, static_cast<float>(low));
            if (last != low)
                points.emplace_back(fx, static_cast<float>(last));
        }
        // The first sample of a column is written at once. Nothing closes the last column after
        // the loop, so it keeps only this point.
        points.emplace_back(static_cast<float>(px), static_cast<float>(py));
        column = px;
        first = top = low = last = py;
    }
    return points;
}

}  // namespace chart_curve_thinning_test

TEST(ChartCurve, ColumnThinningGivesThePointsOfTheSampleBySampleRule)
{
    using chart_curve_thinning_test::ThinSampleBySample;
    std::vector<float> values(20000);
    // A fixed seed repeats the same signal in each run, and unsigned arithmetic wraps around by
    // definition. The values come out between -1 and 1.
    unsigned seed = 12345;
    for (float& v : values) {
        seed = seed * 1103515245U + 12345U;
        v = static_cast<float>((seed >> 8) % 20001U) / 10000.0F - 1.0F;
    }
    // Values that are not finite have no proper pixel row. They check that both calculations treat
    // them alike, also for opposite infinities side by side.
    values[17] = std::numeric_limits<float>::quiet_NaN();
    values[4000] = std::numeric_limits<float>::infinity();
    values[4001] = -std::numeric_limits<float>::infinity();
    values[12345] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float start, end, y0, y1;
    };
    // The cases change the signs of both scales. In the last one a span of 0.2 makes 1500 pixels
    // per unit, so most rows lie far outside the plot and must not be clamped.
    const Case cases[] = {
        {"rising X", 0.0F, 3.0F, -1.0F, 1.0F},
        {"falling X", 3.0F, 0.0F, -1.0F, 1.0F},
        {"Y range upside down", 0.0F, 3.0F, 0.8F, -0.6F},
        {"values past the Y range", -2.0F, 5.0F, -0.1F, 0.1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCurve s(values, c.start, c.end);
        float min = 0.0F;
        float max = 0.0F;
        float step = 0.0F;
        // The step is read back from the curve, so that both calculations start from the same
        // float.
        s.curve->GetXData(&min, &max, &step);
        ASSERT_NE(step, 0.0F);
        // The shown range is given in ascending order even when the curve itself runs from the
        // larger X to the smaller.
        const float x0 = std::min(c.start, c.end);
        const float x1 = std::max(c.start, c.end);
        s.Update(x0, x1, c.y0, c.y1);
        const std::vector<CTPointF> expected = ThinSampleBySample(values, c.start, step, PLOT, x0, x1, c.y0, c.y1);
        const std::vector<CTPointF> points = s.Points();
        // The sizes must agree before the loop, which indexes both lists with one counter.
        ASSERT_EQ(points.size(), expected.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].X, expected[i].X) << i;
            EXPECT_EQ(points[i].Y, expected[i].Y) << i;
        }
    }
}
