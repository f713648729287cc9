// The XY graph facade: addressing by index, values kept in the control, ranges, tools and the
// callbacks, driven as the application's windows drive it.
#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/ChartTools.h"
#include "kurvix/engine/Kurvix.h"
#include "tracel/Tracel.h"
#include "tracel/TracelGraph.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

using namespace NTracelChart;

namespace {

// Records what the chart reports. The range arguments are references a host could change; this one
// leaves them alone, so the chart's own proposal stays in force and is what the tests see.
struct CRecordingHost : ITracelInterface {
    void UpdateDisplay() override { ++updates; }
    void ValidateXAutoRange(double& min, double& max) override { xAutoRanges.emplace_back(min, max); }
    void ValidateYAutoRange(int pane, double&, double&) override { yAutoPanes.push_back(pane); }
    void OnPaneSelected(int pane) override { selections.push_back(pane); }
    void OnError(int code) override { errors.push_back(code); }
    void OnPaneRightClick(int pane, POINT) override { rightClicks.push_back(pane); }

    int updates = 0;
    std::vector<std::pair<double, double>> xAutoRanges;
    std::vector<int> yAutoPanes;
    std::vector<int> selections;
    std::vector<int> errors;
    std::vector<int> rightClicks;
};

// Besides giving a picture, a drawing lays out the panes, so tests call this before they read a
// chart rectangle or pixel points. The painter is ended before the image is handed back.
QImage Render(CTracel& chart, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RECT rect{0, 0, width, height};
    chart.Draw(painter, rect, 0, nullptr, nullptr, 1);
    painter.end();
    return image;
}

// Walks the engine's objects directly, without the facade's index checks: pane and group must
// exist, or a null pointer may be followed. A curve index equal to the curve count gives the
// group's average curve while it has one.
CChartCurve* Curve(const CTracel& chart, int pane, int group, int curve)
{
    return chart.GetGraph()->GetPaneAt(pane)->GetYAxis(CHART_AXIS_Y)->GetGroupAt(group)->GetCurveAtEx(curve);
}

// The cast gives null both for a curve without Y data and for Y data of another class, so an empty
// result can mean either of these as well as a stored but empty array.
std::vector<double> StoredY(const CTracel& chart, int pane, int group, int curve)
{
    const auto* data = dynamic_cast<const CTracelCurveData*>(Curve(chart, pane, group, curve)->GetYData());
    return data ? data->GetValues() : std::vector<double>{};
}

// A chart with one pane, one group and one curve at index 0 each.
void AddCurve(CTracel& chart)
{
    const int pane = chart.CreatePane();
    // A new pane goes to the end, so its index is the count less one. A failing ASSERT leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(pane, chart.GetPaneCount() - 1);
    ASSERT_EQ(chart.CreateGroup(pane, 0), 0);
    ASSERT_EQ(chart.CreateCurve(pane, 0, 0), 0);
}

TEST(TracelFacade, XRangeIsSortedAndAZeroWidthOneTakesHalfTheDataStep)
{
    CTracel chart;
    AddCurve(chart);
    chart.SetXRange(9, 1);
    double min = 0, max = 0;
    chart.GetXRange(min, max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 9);
    // Giving a range by hand leaves X auto scaling off.
    EXPECT_EQ(chart.GetXAutoScale(), 0);

    const std::vector<double> values(20, 1.0);
    // The four numbers at the end are first X, X step, gain and offset; the step of 0.5 is what
    // the zero-width range below is widened by.
    EXPECT_EQ(chart.SetContinuousData(0, 0, 0, 0, values.data(), 20, 0.0, 0.5, 1.0, 0.0), 0);
    chart.SetXRange(5, 5);
    chart.GetXRange(min, max);
    EXPECT_EQ(min, 5);
    // Half the step is added to the upper end only: 5 + 0.5 / 2 = 5.25.
    EXPECT_EQ(max, 5.25);
}

TEST(TracelFacade, StoresOffsetPlusGainTimesValueInEveryFormAndAutoScalesToIt)
{
    const double doubles[] = {0, 1, 2};
    const int32_t longs[] = {0, 1, 2};
    const float floats[] = {0, 1, 2};
    CRecordingHost host;
    CTracel chart;
    chart.SetInterfacePtr(&host);
    AddCurve(chart);
    ASSERT_EQ(chart.CreateCurve(0, 0, 0), 1);
    ASSERT_EQ(chart.CreateCurve(0, 0, 0), 2);
    // Gain comes before offset: with 2.0 and 1.0 the values 0, 1, 2 are stored as 1 + 2 * 0 = 1, 3
    // and 5.
    EXPECT_EQ(chart.AddContinuousData(0, 0, 0, 0, doubles, 3, 2.0, 1.0), 0);
    EXPECT_EQ(chart.AddContinuousData(0, 0, 0, 1, longs, 3, 2.0, 1.0), 0);
    EXPECT_EQ(chart.AddContinuousData(0, 0, 0, 2, floats, 3, 2.0, 1.0), 0);
    for (int curve = 0; curve < 3; ++curve)
        EXPECT_EQ(StoredY(chart, 0, 0, curve), (std::vector<double>{1, 3, 5})) << "form " << curve;

    EXPECT_EQ(chart.GetYAutoScale(0), 1);
    // The auto ranges are worked out in the update, not when values are added, so the Y range is
    // read after it.
    EXPECT_EQ(chart.UpdateData(), 1);
    double min = 0, max = 0;
    EXPECT_EQ(chart.GetYRange(0, min, max), 1);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 5);
    EXPECT_GT(host.updates, 0);
    ASSERT_FALSE(host.xAutoRanges.empty());
    // Evenly spaced data reach one step beyond the last point: three values from 0 with step 1
    // give 0 to 0 + 3 * 1 = 3, though the last point lies at 2.
    EXPECT_EQ(host.xAutoRanges.back(), (std::pair<double, double>{0, 3}));

    // Appending goes on after the stored values.
    EXPECT_EQ(chart.AddContinuousData(0, 0, 0, 0, doubles, 2, 1.0, 0.0), 0);
    // Gain and offset belong to the call, not to the curve: the new 0 and 1 are stored with gain 1
    // and offset 0, and the earlier 1, 3, 5 are not converted again.
    EXPECT_EQ(StoredY(chart, 0, 0, 0), (std::vector<double>{1, 3, 5, 0, 1}));
}

TEST(TracelFacade, DrawsTheCurveFromItsOwnValuesAlongThePoints)
{
    CTracel chart;
    AddCurve(chart);
    // Pure blue lets the curve be told from the rest of the chart by an exact colour match.
    Curve(chart, 0, 0, 0)->GetStyle()->GetStyle().lineColor = RGB(0, 0, 255);
    const double values[] = {0, 1, 2};
    // Stored as 1, 3, 5 at X 0, 1, 2, so the line is y = 1 + 2x; the points looked for below
    // follow from it, such as 0.25 giving 1.5.
    chart.AddContinuousData(0, 0, 0, 0, values, 3, 2.0, 1.0);
    chart.UpdateData();
    const QImage image = Render(chart, 500, 400);

    const CChartPane* pane = chart.GetGraph()->GetPaneAt(0);
    const RECT& rect = pane->GetChartRect();
    double xMin = 0, xMax = 0;
    chart.GetXRange(xMin, xMax);
    // Turns a value pair into pixels with the engine's own conversion, which overwrites pt, using
    // the ranges in force when the image was drawn. Changing a range between the drawing and this
    // call would make it look in the wrong place.
    const auto blueNear = [&](double x, double y) {
        PointF pt{x, y};
        _ValueToWindow(pt, rect, SRange{xMin, xMax}, 0, pane->GetYRange(), 0);
        // One pixel of play on each side absorbs rounding between the conversion and the line
        // drawing.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.pixelColor(int(std::lround(pt.x)) + dx, int(std::lround(pt.y)) + dy) == QColor(0, 0, 255))
                    return true;
        return false;
    };
    // The points and the middles of the segments between them.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0.5, 2}, {1, 3}, {1.5, 4}, {0.25, 1.5}})
        EXPECT_TRUE(blueNear(x, y)) << x << ", " << y;
    // At X 1 the curve is at 3, so 4.5 must be clear; without this a chart filled with blue would
    // pass.
    EXPECT_FALSE(blueNear(1, 4.5));
}

TEST(TracelFacade, AddressesPanesGroupsAndCurvesByIndex)
{
    CTracel chart;
    EXPECT_EQ(chart.CreatePane(), 0);
    EXPECT_EQ(chart.CreatePane(), 1);
    // The result is 1 for an axis newly made, 0 when the pane has one already and -1 for a bad
    // pane index.
    EXPECT_EQ(chart.CreateSecondaryAxis(0), 1);
    EXPECT_EQ(chart.CreateSecondaryAxis(0), 0);
    EXPECT_EQ(chart.CreateSecondaryAxis(2), -1);
    EXPECT_EQ(chart.CreateGroup(0, 0), 0);
    EXPECT_EQ(chart.CreateGroup(0, 0), 1);
    EXPECT_EQ(chart.CreateGroup(0, 1), 0);   // the secondary axis
    EXPECT_EQ(chart.CreateGroup(1, 1), 0);   // pane 1 has no secondary axis: failure is 0 too
    EXPECT_EQ(chart.CreateCurve(0, 0, 2), -1);   // group index = group count
    EXPECT_EQ(chart.CreateCurve(0, 0, -1), -1);
    EXPECT_EQ(chart.CreateCurve(3, 0, 0), -1);
    // Curve indexes count from 0 within their own group; these two land in group 1, which the
    // average curve checks below rely on.
    EXPECT_EQ(chart.CreateCurve(0, 0, 1), 0);
    EXPECT_EQ(chart.CreateCurve(0, 0, 1), 1);

    // Curve index = curve count is the group's average curve, while it has one.
    const double values[] = {1, 2};
    // Group 1 has curves 0 and 1, so index 2 is the average curve and index 3 is already out of
    // range.
    EXPECT_EQ(chart.AddContinuousData(0, 0, 1, 2, values, 2, 1.0, 0.0), 0);
    EXPECT_EQ(Curve(chart, 0, 1, 2), chart.GetGraph()->GetPaneAt(0)->GetYAxis(CHART_AXIS_Y)->GetGroupAt(1)->GetAverageCurve());
    EXPECT_EQ(chart.AddContinuousData(0, 0, 1, 3, values, 2, 1.0, 0.0), -1);
    // Without an average curve, index 2 is refused like other bad indexes, for adding values as
    // well as for setting X.
    chart.GetGraph()->GetPaneAt(0)->GetYAxis(CHART_AXIS_Y)->GetGroupAt(1)->SetAverageCurve(nullptr);
    EXPECT_EQ(chart.AddContinuousData(0, 0, 1, 2, values, 2, 1.0, 0.0), -1);
    EXPECT_EQ(chart.SetXData(0, 0, 1, 2, 0.0, 1.0), -1);

    // With two panes, 2 is the first index out of range. Here 0 means failure and 1 success,
    // unlike the calls that fail with -1.
    EXPECT_EQ(chart.RemovePane(2), 0);
    EXPECT_EQ(chart.RemovePane(-1), 0);
    EXPECT_EQ(chart.RemovePane(0), 1);
    EXPECT_EQ(chart.GetPaneCount(), 1);
    // The former pane 1 is pane 0 now.
    EXPECT_EQ(chart.CreateSecondaryAxis(0), 1);
    // A reset also drops the secondary axis: creating it afterwards answers 1 again, where an axis
    // still there would give 0.
    EXPECT_EQ(chart.ResetPane(0), 1);
    EXPECT_EQ(chart.CreateSecondaryAxis(0), 1);
    EXPECT_EQ(chart.ResetPane(1), 0);
}

TEST(TracelFacade, BadPanesGiveTheFailureValues)
{
    CTracel chart;
    chart.CreatePane();
    // Start values the chart would not give by itself, to show that a failed GetYRange leaves the
    // caller's variables as they were.
    double min = 7, max = 8;
    EXPECT_EQ(chart.GetYRange(1, min, max), 0);
    EXPECT_EQ(min, 7);
    EXPECT_EQ(chart.SetYRange(1, 0, 1), 0);
    // The failure value 0 is also the answer for auto scaling switched off, so a caller can't tell
    // a bad pane from the result alone.
    EXPECT_EQ(chart.GetYAutoScale(1), 0);
    EXPECT_EQ(chart.GetYLogarthmic(-1), 0);
    EXPECT_EQ(chart.SetYAxisLabel(L"Z", 0, 1), 0);   // no secondary axis yet
    // Label and unit come back as pointers, null when the pane or axis does not exist; callers
    // have to check before they dereference, as the ASSERT below does.
    EXPECT_EQ(chart.GetYAxisLabel(0, 1), nullptr);
    EXPECT_EQ(chart.GetYAxisUnit(1, 0), nullptr);
    EXPECT_EQ(chart.SetYAxisLabel(L"Height", 0, 0), 1);
    EXPECT_EQ(chart.SetYAxisUnit(L"m", 0, 0), 1);
    ASSERT_NE(chart.GetYAxisLabel(0, 0), nullptr);
    EXPECT_EQ(*chart.GetYAxisLabel(0, 0), L"Height");
    EXPECT_EQ(*chart.GetYAxisUnit(0, 0), L"m");
    EXPECT_EQ(chart.SetTitleText(L"Scope"), 1);
    EXPECT_EQ(chart.GetGraph()->GetTitle()->GetText(), L"Scope");
    EXPECT_EQ(chart.SetSharedXAxisLabel(L"Time"), 1);
    EXPECT_EQ(chart.SetSharedXAxisUnit(L"s"), 1);
    const double values[] = {1};
    EXPECT_EQ(chart.AddContinuousData(0, 0, 0, 0, values, 1, 1.0, 0.0), -1);   // no group
    EXPECT_EQ(chart.ClearData(0, 0, 0, 0), -1);
}

TEST(TracelFacade, DiscreteDataClearAndSizeHint)
{
    CTracel chart;
    AddCurve(chart);
    const double x[] = {1, 2, 3};
    const double y[] = {0, 5, 10};
    // Gain 2 and offset 1 apply to both arrays: X 1, 2, 3 becomes 3, 5, 7 and Y 0, 5, 10 becomes
    // 1, 11, 21. With X values of its own the curve's range ends at its last point, without the
    // extra step of evenly spaced data.
    EXPECT_EQ(chart.AddDiscreteData(0, 0, 0, 0, x, y, 3, 2.0, 1.0), 0);
    chart.UpdateData();
    double min = 0, max = 0;
    chart.GetXRange(min, max);
    EXPECT_EQ(min, 3);   // X values are converted too
    EXPECT_EQ(max, 7);
    chart.GetYRange(0, min, max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 21);

    // A pair without its Y values is refused whole.
    EXPECT_EQ(chart.AddDiscreteData(0, 0, 0, 0, x, nullptr, 3, 1.0, 0.0), -1);
    const auto* xs = dynamic_cast<const CTracelCurveData*>(Curve(chart, 0, 0, 0)->GetXData());
    ASSERT_NE(xs, nullptr);
    // Still three X values: the call is refused before X is appended, which keeps both arrays the
    // same length.
    EXPECT_EQ(xs->GetValues().size(), 3u);

    // Set replaces what Add has gathered: the range shrinks from 3 to 7 down to 1 to 2, the two X
    // values given here.
    EXPECT_EQ(chart.SetDiscreteData(0, 0, 0, 0, x, y, 2, 1.0, 0.0), 0);
    chart.UpdateData();
    chart.GetXRange(min, max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 2);

    // New values wait for the next update: a drawing before it still shows the points it had.
    Render(chart, 300, 200);
    CChartCurve* curve = Curve(chart, 0, 0, 0);
    ASSERT_FALSE(curve->GetPixelPoints().empty());
    chart.AddDiscreteData(0, 0, 0, 0, x, y, 1, 1.0, 0.0);
    EXPECT_FALSE(curve->GetData().empty());

    // Unlike adding, clearing takes effect at once, without an update. It also removes the X array
    // and puts the curve back to even spacing from 0 with step 1, so an earlier SetXData has to be
    // repeated.
    EXPECT_EQ(chart.ClearData(0, 0, 0, 0), 0);
    EXPECT_TRUE(curve->GetData().empty());
    EXPECT_TRUE(StoredY(chart, 0, 0, 0).empty());
    EXPECT_EQ(curve->GetXData(), nullptr);
    EXPECT_EQ(curve->GetX0(), 0.0);
    EXPECT_EQ(curve->GetDx(), 1.0);

    // The hint reserves room and adds no values: the array stays empty with space for at least
    // 1000. A negative size is refused.
    EXPECT_EQ(chart.SetYDataArraySize(0, 0, 0, 0, 1000), 0);
    const auto* data = dynamic_cast<const CTracelCurveData*>(curve->GetYData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetSizeHint(), 1000);
    EXPECT_GE(data->GetValues().capacity(), 1000u);
    EXPECT_TRUE(data->GetValues().empty());
    EXPECT_EQ(chart.SetYDataArraySize(0, 0, 0, 0, -1), -1);

    // Evenly spaced again after the clear.
    EXPECT_EQ(chart.SetXData(0, 0, 0, 0, 10.0, 2.0), 0);
    chart.AddContinuousData(0, 0, 0, 0, y, 3, 1.0, 0.0);
    EXPECT_EQ(chart.SetGraphModified(), 0);
    chart.SetXAutoScale(1);
    chart.UpdateData();
    chart.GetXRange(min, max);
    EXPECT_EQ(min, 10);
    EXPECT_EQ(max, 16);
}

TEST(TracelFacade, OffersInputToolsOneToSevenOnly)
{
    CTracel chart;
    EXPECT_EQ(chart.GetInputToolMode(), 1);
    EXPECT_EQ(chart.GetBaseToolMode(), 0);
    // A refused mode gives -1 and leaves the current tool, here mode 1 of a new chart, in place.
    for (int mode : {8, 9, 10, -1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(chart.SetInputToolMode(mode), -1);
        EXPECT_EQ(chart.GetInputToolMode(), 1);
    }
    // The engine build has no X-only tools and no zoom selector either.
    CActiveTools* tools = chart.GetGraph()->GetChartTool();
    // The engine refuses by itself, so going round the facade does not bring these tools back.
    EXPECT_EQ(tools->SetInputToolMode(8), -1);
    EXPECT_EQ(tools->SetGraphToolMode(1), -1);
    EXPECT_EQ(tools->GetGraphTool(), nullptr);

    EXPECT_GE(chart.SetInputToolMode(7), 0);
    EXPECT_EQ(chart.GetInputToolMode(), 7);
    // Asks the tool object for its class, since the mode number alone would not show that the
    // right tool was made.
    EXPECT_TRUE(tools->GetInputTool()->IsKindOf(CChartYPanTool::s_className));
    // Choosing the cursor tool changes the base tool mode from 0 to 1 as a side effect; the base
    // tool can then be switched off on its own.
    EXPECT_EQ(chart.SetInputToolMode(4), 3);   // the cursor tool brings the curve select tool
    EXPECT_EQ(chart.GetBaseToolMode(), 1);
    EXPECT_EQ(chart.SetBaseToolMode(0), 0);
    EXPECT_EQ(chart.GetBaseToolMode(), 0);
    // Mode 0 is accepted and reads back as 0, unlike the refused numbers above.
    EXPECT_EQ(chart.SetInputToolMode(0), 0);
    EXPECT_EQ(chart.GetInputToolMode(), 0);

    // Without a tool holder the input calls do nothing.
    chart.GetGraph()->ReleaseTool();
    const POINT pt{10, 10};
    EXPECT_EQ(chart.SetInputToolMode(1), -1);
    EXPECT_EQ(chart.GetInputToolMode(), 0);
    EXPECT_EQ(chart.OnMouseMove(0, pt), 0);
    EXPECT_EQ(chart.OnLButtonDown(0, pt), 0);
    EXPECT_EQ(chart.OnKeyDown(65, 1, 0), 0);
    EXPECT_EQ(chart.SetCursor(1), 0);
    EXPECT_EQ(chart.AddContextMenu(nullptr), 0);
    EXPECT_EQ(chart.OnContextMenu(1), 0);
}

// A ramp y = x over 0 ... 100 shown as 0 ... 100 on both axes, laid out by a drawing.
class TracelTool : public testing::Test {
protected:
    void SetUp() override
    {
        chart.SetInterfacePtr(&host);
        AddCurve(chart);
        std::vector<double> ramp(101);
        for (int i = 0; i <= 100; ++i)
            ramp[size_t(i)] = i;
        // Auto scaling would show 101 values from 0 with step 1 as 0 to 101, so SetUp fixes both
        // ranges at 0 to 100 afterwards. One percent of the chart rectangle is then one unit of
        // value.
        chart.SetContinuousData(0, 0, 0, 0, ramp.data(), 101, 0.0, 1.0, 1.0, 0.0);
        chart.UpdateData();
        chart.SetXRange(0, 100);
        chart.SetYRange(0, 0, 100);
        chart.UpdateData();
        // The chart rectangle is read only after a drawing, because that is what lays out the
        // pane.
        Render(chart, 700, 500);
        rect = chart.GetGraph()->GetPaneAt(0)->GetChartRect();
    }
    // Takes fractions of the chart rectangle, with fy running down from the top. The result is cut
    // to whole pixels, so tests work out expected values from the returned point and not from the
    // fraction.
    POINT At(double fx, double fy) const
    {
        return POINT{LONG(rect.left + fx * (rect.right - rect.left)), LONG(rect.top + fy * (rect.bottom - rect.top))};
    }

    // Declared before the chart, so it is destroyed after it and the interface pointer stays valid
    // for the chart's whole life.
    CRecordingHost host;
    CTracel chart;
    RECT rect{};
};

TEST_F(TracelTool, ZoomClickZoomsTwoAndAHalfInAroundThePoint)
{
    chart.SetInputToolMode(2);
    const POINT pt = At(0.5, 0.5);
    // Press and release at the same point make a click, not a drag.
    chart.OnLButtonDown(0, pt);
    chart.OnLButtonUp(0, pt);
    double min = 0, max = 0;
    chart.GetXRange(min, max);
    // The range of 100 is divided by 2.5, which leaves 40.
    EXPECT_NEAR(max - min, 40, 0.5);
    EXPECT_NEAR((max + min) / 2, 100.0 * (pt.x - rect.left) / (rect.right - rect.left), 0.5);
    chart.GetYRange(0, min, max);
    EXPECT_NEAR(max - min, 40, 0.5);
    // Window Y grows downwards while values grow upwards, so the height is measured from the
    // bottom edge.
    EXPECT_NEAR((max + min) / 2, 100.0 * (rect.bottom - pt.y) / (rect.bottom - rect.top), 0.5);
}

TEST_F(TracelTool, CallbacksNamePanesByIndex)
{
    // Pane 1 (the engine's pane id 2) with a curve of its own.
    AddCurve(chart);
    const double values[] = {1, 2, 3};
    chart.AddContinuousData(1, 0, 0, 0, values, 3, 1.0, 0.0);
    // Drops what SetUp's updates recorded for pane 0, so that only the next update counts.
    host.yAutoPanes.clear();
    chart.UpdateData();
    // Pane 0 has had a fixed Y range since SetUp and is not asked about; only the new pane still
    // scales itself.
    EXPECT_EQ(host.yAutoPanes, (std::vector<int>{1}));

    // Pane 1 has no usable rectangle until a drawing has laid it out.
    Render(chart, 700, 500);
    const RECT second = chart.GetGraph()->GetPaneAt(1)->GetChartRect();
    const POINT pt{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
    chart.OnLButtonDown(0, pt);
    chart.OnLButtonUp(0, pt);
    EXPECT_EQ(host.selections, (std::vector<int>{1}));
    chart.OnRButtonDown(0, pt);
    EXPECT_EQ(host.rightClicks, (std::vector<int>{1}));
    chart.RemovePane(1);
    // Removing the selected pane reports a selection of -1, meaning that no pane is selected.
    EXPECT_EQ(host.selections, (std::vector<int>{1, -1}));
}

TEST(TracelFacade, CopiesShareTheGraphAndEachReleasesItsOwnReference)
{
    auto original = std::make_unique<CTracel>();
    CKurvix* graph = original->GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetRefCount(), 1);
    {
        CTracel copy(*original);
        CTracel assigned;
        // Until here assigned held a graph of its own, which the assignment exchanges for the
        // shared one.
        assigned = *original;
        const CTracel& same = assigned;
        assigned = same;   // assigning itself keeps the one reference
        EXPECT_EQ(copy.GetGraph(), graph);
        EXPECT_EQ(assigned.GetGraph(), graph);
        // One reference each for original, copy and assigned; the self-assignment neither adds nor
        // loses one.
        EXPECT_EQ(graph->GetRefCount(), 3);
        // Made through the copy, the pane is seen through original below, as both stand on the
        // same graph.
        EXPECT_EQ(copy.CreatePane(), 0);
    }
    EXPECT_EQ(graph->GetRefCount(), 1);
    EXPECT_EQ(original->GetPaneCount(), 1);
    // The plain pointer in graph dangles from here on and must not be used.
    original.reset();   // the last holder deletes the graph, once
}

}  // namespace
