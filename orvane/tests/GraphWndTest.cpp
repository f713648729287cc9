/*
 * Exercises the chart window, its charts, axes, groups and curves, along with the class factories
 * and event nodes they rely on. Helpers build small trees top down, from window to chart, axis,
 * group, curve and curve data. The tests then change ranges or layout and read back rectangles,
 * ranges, events or rendered pixels. Recording subclasses and listeners capture what reaches the
 * window, and a global count of live parts shows whether teardown released them. Order matters in
 * the setup: a chart needs its initial update before its axes exist, and a layout or render must
 * run before plot rectangles mean anything.
 */
#include "orvane/chart/GraphWnd.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "orvane/chart/DCClipRgn.h"
#include "orvane/foundation/SysColors.h"
#include "zam/TGraphics.h"

namespace graph_wnd_test {

// The data identifiers of the data-modified events that pass a node.
class CDataModifiedLog : public CEventListener {
public:
    // The related node of a data-modified event carries a number in the pointer's place, so it is
    // cast back to an integer and must not be dereferenced. Events of other types fail the
    // dynamic_cast and leave the log unchanged.
    int HandleEvent(CEvent& event) override
    {
        if (const auto* mutation = dynamic_cast<CMutationEvent*>(&event))
            m_ids.push_back(static_cast<UINT>(reinterpret_cast<uintptr_t>(mutation->GetRelatedNode())));
        return 0;
    }
    // Repeats of an identifier are counted separately, which lets a test demand exactly one event
    // where a loop over three charts could have raised three.
    int Count(UINT id) const { return static_cast<int>(std::count(m_ids.begin(), m_ids.end(), id)); }
    std::vector<UINT> m_ids;
};

// A graph window that records the display updates and the events that reach its node.
class CRecordingGraphWnd : public CGraphWnd {
public:
    // The node is recorded first and the call then goes on to the base class, so a test sees the
    // update and the normal recomputation still takes place.
    void UpdateDisplay(CChartClassNode* node, const RECT* rect) override
    {
        m_updates.push_back(node);
        CGraphWnd::UpdateDisplay(node, rect);
    }
    // This does not call the base class, so a window of this class logs events without acting on
    // them. Tests of the window's own reaction to an event need a different class.
    int HandleEvent(CEvent& event) override
    {
        m_phases.push_back(event.GetEventPhase());
        return 0;
    }
    std::vector<CChartClassNode*> m_updates;
    // The phase numbers follow the DOM convention, in which 1 is the capturing phase.
    std::vector<int> m_phases;
};

// A uniform-X curve of values spread over start..end, appended to group.
CChartCurve* AddUniformCurve(CChartCurveGroup& group, const std::vector<float>& values, float start, float end)
{
    CChartCurve* curve = group.CreateCurveAt(-1);
    // The data object is made by the curve rather than with new, so that a class factory set
    // higher up in the tree can supply it.
    auto* data = curve->CreateCurveData();
    // The size is set before GetData is used, because std::copy writes straight into that buffer
    // and does not grow it.
    data->SetSize(static_cast<int>(values.size()));
    std::copy(values.begin(), values.end(), data->GetData());
    curve->SetYData(data);
    // The step divides by the number of values, not by one less, so the last sample lies one step
    // before end. Ten values over 0 to 10 have a step of 1 and stand at 0 to 9. The list must not
    // be empty, as its size is the divisor.
    curve->SetXData(start, end, (end - start) / static_cast<float>(values.size()));
    return curve;
}

// An X-data curve of the points (x, y).
CChartCurve* AddXYCurve(CChartCurveGroup& group, const std::vector<float>& x, const std::vector<float>& y)
{
    CChartCurve* curve = group.CreateCurveAt(-1);
    auto* yData = curve->CreateCurveData();
    // The sizes of x and y are taken separately and not compared, so the caller has to pass lists
    // of equal length.
    yData->SetSize(static_cast<int>(y.size()));
    std::copy(y.begin(), y.end(), yData->GetData());
    curve->SetYData(yData);
    auto* xData = curve->CreateCurveData();
    xData->SetSize(static_cast<int>(x.size()));
    std::copy(x.begin(), x.end(), xData->GetData());
    // This overload takes a data object with one X value per point, in contrast to the start, end
    // and step given for a uniform curve.
    curve->SetXData(xData);
    return curve;
}

// A chart appended to window with its axes and one group on the left axis.
CGraphChart* AddChart(CGraphWnd& window)
{
    CGraphChart* chart = window.CreateChartAt(-1);
    // A chart fresh from CreateChartAt has no axes, so the initial update must run before GetYAxis
    // is dereferenced. EXPECT is used because gtest's ASSERT macros return without a value and do
    // not compile in a function that returns one.
    EXPECT_EQ(chart->OnInitialUpdate(), 1);
    chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)->CreateGroupAt(-1);
    return chart;
}

// Both the left axis and its first group are dereferenced unchecked, so the chart must come from
// AddChart or have been given them by hand.
CChartCurveGroup& GroupOf(CGraphChart& chart)
{
    return *chart.GetYAxis(CChartAxis::AXIS_LEFT_Y)->GetGroupAt(0);
}

// A Y axis of a fixed strip width, for layout arithmetic.
class CFixedYAxis : public CChartYAxis {
public:
    explicit CFixedYAxis(int width) : m_nWidth(width) {}
    void GetSize(SIZE* size) const override { *size = SIZE{m_nWidth, 0}; }
    // Takes the strip off the left of rect and leaves the remainder for the plot. The axis
    // rectangle has to be stored before rect.left moves, since it starts at the old left edge.
    // With a width of 40 and a left of 10, the axis spans 10 to 50 and the plot begins at 50.
    void OnSetCurveRect(RECT& rect) override
    {
        m_rcAxis = RECT{rect.left, rect.top, rect.left + m_nWidth, rect.bottom};
        rect.left += m_nWidth;
    }

private:
    int m_nWidth;
};

// A created window of width x height under a host widget of its own.
struct SHostedWindow {
    QWidget host;
    // The pointer does not own the window: once created, the window is a Qt child of host and goes
    // with it. A test may also delete it sooner, because a dying QWidget takes itself off its
    // parent's child list.
    CRecordingGraphWnd* window = nullptr;
    SHostedWindow(int width, int height)
    {
        host.resize(width, height);
        window = new CRecordingGraphWnd;
        // A constructor cannot use ASSERT, so a failed Create is reported and the test carries on.
        EXPECT_EQ(window->Create(RECT{0, 0, width, height}, &host, 7), 1);
    }
};

// Measures the title by letting it cut its strip off the top of a tall rectangle. The top starts
// at 0, so the new top is the height itself, and the layout tests need no fixed pixel number.
int TitleHeight()
{
    CChartTitle title;
    RECT rect{0, 0, 100, 1000};
    title.OnSetCurveRect(rect);
    return rect.top;
}

// Derived parts that count how many of them are alive, made by the factories below.
int g_nLiveParts = 0;
// Adds one to the count for each object built and takes one off when it is destroyed. The
// destructor overrides a virtual one, so deletion through a base pointer still reaches it. The
// count is shared by the tests and not reset between them, so a test that leaks a part also upsets
// later checks for zero.
template <class TBase>
class CCounted : public TBase {
public:
    CCounted() { ++g_nLiveParts; }
    ~CCounted() override { --g_nLiveParts; }
};
// These two classes add nothing. They exist so that typeid can tell which factory made a curve.
class CWindowCurve : public CChartCurve {};
class CChartOwnCurve : public CChartCurve {};

// The new object is converted to TAs before it becomes a void pointer, because a void pointer may
// only be cast back to the type it was made from. TAs must therefore be the class that the
// receiver of that factory name expects.
template <class TMade, class TAs>
void* Make(const wchar_t*, void*)
{
    return static_cast<TAs*>(new TMade);
}
// Stands for a factory that knows the name but declines to make the object, which is a different
// case from a name with no creator.
void* AnswersNull(const wchar_t*, void*)
{
    return nullptr;
}
// The cookie is the axis type itself stored in a pointer, not an address. The X type yields a
// plain axis and other values a Y axis, and both are returned as CChartAxis so that the receiver
// can treat them alike.
void* MakeCountedAxis(const wchar_t*, void* cookie)
{
    if (reinterpret_cast<std::intptr_t>(cookie) == CChartAxis::AXIS_X)
        return static_cast<CChartAxis*>(new CCounted<CChartAxis>);
    return static_cast<CChartAxis*>(new CCounted<CChartYAxis>);
}
// Here the cookie really is an address, of a record whose kind selects the class: 1 gives average
// curve data and other kinds give plain data.
void* MakeCountedCurveData(const wchar_t*, void* cookie)
{
    if (static_cast<sCookieInfo*>(cookie)->nKind == 1)
        return static_cast<CChartCurveData*>(new CCounted<CChartAverageCurveData>);
    return static_cast<CChartCurveData*>(new CCounted<CChartCurveData>);
}
// The curve creator gets its kind as a number stored in the pointer, unlike the curve data
// creator, which has to dereference its cookie.
void* MakeCountedCurve(const wchar_t*, void* cookie)
{
    if (reinterpret_cast<std::intptr_t>(cookie) == 1)
        return static_cast<CChartCurve*>(new CCounted<CChartAverageCurve>);
    return static_cast<CChartCurve*>(new CCounted<CChartCurve>);
}

// The mask drops the alpha byte, so only red, green and blue are compared. A COLORREF holds red in
// its low byte, so 0x0000FF is red and 0xFF0000 is blue, the reverse of the order in an image
// pixel.
bool IsColour(const QImage& image, int x, int y, COLORREF colour)
{
    return (image.pixel(x, y) & 0xFFFFFFU) == (ChartColor(colour).rgb() & 0xFFFFFFU);
}

// The pixel positions the stepping of an axis visits from min to max in divisions steps.
std::vector<int> StepPositions(float min, float max, int divisions, int origin, float scale, int sign)
{
    std::vector<int> positions;
    // Divisions must not be 0, as it is the divisor here.
    const float step = (max - min) / static_cast<float>(divisions);
    float v = min;
    // The value is built up by repeated addition, and the slack of a hundredth of a step keeps the
    // last position when rounding carries the sum just past max. From 0 to 1 in 4 divisions with
    // origin 50 and scale 200, the result is 50, 100, 150, 200 and 250. The limit on k ends the
    // loop when the step is 0 and v stands still.
    for (int k = 0; k <= divisions + 1 && v <= max + 0.01F * step; ++k, v += step)
        positions.push_back(origin + sign * CTTruncToInt((v - min) * scale));
    return positions;
}

bool Contains(const std::vector<int>& values, int v)
{
    return std::find(values.begin(), values.end(), v) != values.end();
}

}  // namespace graph_wnd_test

using namespace graph_wnd_test;

// The factories are declared outside the inner block so that they outlive the window. Their
// reference counts are read after the window is gone and must be back at 0.
TEST(GraphWndFactories, WindowFactoryMakesEveryCurveBelowItAndAChartFactoryWinsBelowItsChart)
{
    CClassFactory windowFactory;
    windowFactory.AddCreator(NChartClassName::Curve, &Make<CWindowCurve, CChartCurve>);
    CClassFactory chartFactory;
    chartFactory.AddCreator(NChartClassName::Curve, &Make<CChartOwnCurve, CChartCurve>);
    CClassFactory silentFactory;
    silentFactory.AddCreator(NChartClassName::Curve, &AnswersNull);
    {
        CGraphWnd window;
        window.SetClassFactory(&windowFactory);
        CGraphChart* first = AddChart(window);
        CGraphChart* second = AddChart(window);
        CGraphChart* third = AddChart(window);
        // The axes and the group of this chart already exist by now, so the chart's factory can
        // affect only what is made later, which here is the curve.
        second->SetClassFactory(&chartFactory);
        third->SetClassFactory(&silentFactory);
        first->GetYAxis(CChartAxis::AXIS_LEFT_Y)->CreateGroupAt(-1);
        // CreateAxis hands back an axis that is not yet part of the chart, so SetYAxis must
        // follow. The downcast holds because the right axis type is made as a Y axis.
        auto* right = static_cast<CChartYAxis*>(first->CreateAxis(CChartAxis::AXIS_RIGHT_Y));
        first->SetYAxis(right, CChartAxis::AXIS_RIGHT_Y);
        right->CreateGroupAt(-1);

        // Every group of the first chart, on either axis: the window's class, default data and style.
        for (CChartCurveGroup* group : {first->GetYAxis(1)->GetGroupAt(0), first->GetYAxis(1)->GetGroupAt(1), right->GetGroupAt(0)}) {
            CChartCurve* curve = AddUniformCurve(*group, {1.0F, 2.0F}, 0.0F, 1.0F);
            // The typeid of a dereferenced polymorphic object is its exact class, so a class
            // derived from the expected one would fail here where a dynamic_cast would pass. The
            // style and data are the default classes because the window's factory has a creator
            // for curves alone.
            EXPECT_EQ(typeid(*curve), typeid(CWindowCurve));
            EXPECT_EQ(typeid(*curve->GetStyle()), typeid(CChartCurveStyle));
            EXPECT_EQ(typeid(*curve->GetYData()), typeid(CChartCurveData));
        }
        EXPECT_EQ(typeid(*AddUniformCurve(GroupOf(*second), {1.0F}, 0.0F, 1.0F)), typeid(CChartOwnCurve));
        // A null answer is final: the default class, though the window's factory knows the name.
        EXPECT_EQ(typeid(*AddUniformCurve(GroupOf(*third), {1.0F}, 0.0F, 1.0F)), typeid(CChartCurve));

        // The axis types run from 0 to 2, so the values on either side of that range yield null.
        // The curve kinds end at 1, so 2 yields null as well.
        EXPECT_EQ(first->CreateAxis(3), nullptr);
        EXPECT_EQ(first->CreateAxis(-1), nullptr);
        EXPECT_EQ(GroupOf(*first).CreateCurve(2), nullptr);
        // The live tree still holds references to the factory at this point, which shows that the
        // zero after the block comes from releasing them.
        EXPECT_GT(windowFactory.GetRefCount(), 0);
    }
    EXPECT_EQ(windowFactory.GetRefCount(), 0);
    EXPECT_EQ(chartFactory.GetRefCount(), 0);
    EXPECT_EQ(silentFactory.GetRefCount(), 0);
}

namespace graph_wnd_test {

// A chart whose Y data range never goes below 0 and whose grids and curves stay 5 pixels inside.
class CClampedChart : public CGraphChart {
public:
    // Both ends are clamped separately, so -4 to 3 becomes 0 to 3, while a range wholly below zero
    // collapses to 0 to 0.
    void ValidateYDataRange(float* min, float* max) override
    {
        *min = std::max(*min, 0.0F);
        *max = std::max(*max, 0.0F);
    }
    // The rectangle is narrowed at the left and right only, so drawing may still reach the top and
    // bottom of the plot.
    void UpdateClipRect(RECT* rect) override
    {
        rect->left += 5;
        rect->right -= 5;
    }
};
class CWindowTitle : public CChartTitle {};

}  // namespace graph_wnd_test

TEST(GraphWndFactories, ChartsAndTitleComeFromTheFactoriesAndDerivedChartsValidateAndClip)
{
    CClassFactory factory;
    factory.AddCreator(NChartClassName::GraphChart, &Make<CClampedChart, CGraphChart>);
    factory.AddCreator(NChartClassName::Title, &Make<CWindowTitle, CChartTitle>);
    QWidget host;
    auto* window = new CGraphWnd(L"Spectra");
    // The factory is set before Create so that it is already in place when the window makes its
    // title.
    window->SetClassFactory(&factory);
    ASSERT_EQ(window->Create(RECT{0, 0, 300, 200}, &host, 1), 1);
    EXPECT_EQ(typeid(*window->GetTitle()), typeid(CWindowTitle));
    EXPECT_EQ(window->GetTitle()->GetTitleText(), L"Spectra");
    EXPECT_EQ(window->GetTitle()->GetAlignment(), CChartTitle::ALIGN_CENTER);
    CGraphChart* chart = AddChart(*window);
    EXPECT_EQ(typeid(*chart), typeid(CClampedChart));
    AddUniformCurve(GroupOf(*chart), {-4.0F, 2.0F, 3.0F}, 0.0F, 1.0F);
    float min = 0.0F;
    float max = 0.0F;
    // The data runs from -4 to 3, so a minimum of 0 shows that the derived chart's validation was
    // applied to the result.
    chart->GetYDataRange(&min, &max);
    EXPECT_EQ(min, 0.0F);
    EXPECT_EQ(max, 3.0F);
    window->RecalcLayout();
    QImage image(300, 200, QImage::Format_ARGB32);
    window->render(&image);
    // The curve is clipped 5 pixels inside the plot; its first point is at the left edge.
    const RECT& plot = chart->GetPlotRect();
    for (int y = plot.top + 1; y < plot.bottom - 1; ++y)
        for (int x = plot.left + 1; x < plot.left + 5; ++x)
            EXPECT_FALSE(IsColour(image, x, y, 0x0000FF)) << x << "," << y;
    int red = 0;
    // This column lies just inside the clip edge. Finding red here rules out that the check above
    // passed merely because no curve was drawn.
    for (int y = plot.top + 1; y < plot.bottom - 1; ++y)
        red += IsColour(image, plot.left + 6, y, 0x0000FF) ? 1 : 0;
    EXPECT_GT(red, 0);

    // A factory answering null for the chart: the default class.
    factory.RemoveCreator(NChartClassName::GraphChart);
    factory.AddCreator(NChartClassName::GraphChart, &AnswersNull);
    EXPECT_EQ(typeid(*window->CreateChartAt(-1)), typeid(CGraphChart));
    // The window is deleted by hand, ahead of its host, because the factory's count can be back at
    // 0 only after the window has let go of it.
    delete window;
    EXPECT_EQ(factory.GetRefCount(), 0);
}

TEST(GraphWndFactories, CreatedAxesGetTheirTypeAndDefaultsFollowTheType)
{
    CClassFactory factory;
    factory.AddCreator(NChartClassName::Axis, &MakeCountedAxis);
    CGraphChart chart;
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        CChartAxis* plain = chart.CreateAxis(type);
        EXPECT_EQ(plain->GetAxisType(), type);
        EXPECT_EQ(dynamic_cast<CChartYAxis*>(plain) != nullptr, type != 0);
        // A new axis starts with no references, so taking one and releasing it destroys an axis
        // that was never attached to a chart. The live count checked further down depends on this.
        plain->AddRef();
        plain->Release(0);
    }
    chart.SetClassFactory(&factory);
    CChartAxis* made = chart.CreateAxis(2);
    EXPECT_EQ(made->GetAxisType(), 2);
    // The type arrives at the creator as its cookie, so type 2 must produce the counted Y axis and
    // not the counted plain one.
    EXPECT_NE(dynamic_cast<CCounted<CChartYAxis>*>(made), nullptr);
    made->AddRef();
    made->Release(0);
    EXPECT_EQ(g_nLiveParts, 0);
    chart.SetClassFactory(nullptr);
}

TEST(GraphWndFactories, CurveUpdatesReachTheWindowWithTheCurveAndAReplacedStyleIsCutOff)
{
    CRecordingGraphWnd window;
    CGraphChart* chart = AddChart(window);
    CChartCurve* curve = AddUniformCurve(GroupOf(*chart), {1.0F, 2.0F, 3.0F}, 0.0F, 3.0F);
    // Building the tree may have raised updates of its own, so the list is emptied to leave only
    // the call under test.
    window.m_updates.clear();
    // No node is passed, yet the window receives the curve, so the curve puts itself in as the
    // origin on the way up.
    curve->UpdateDisplay(nullptr, nullptr);
    ASSERT_EQ(window.m_updates.size(), 1U);
    EXPECT_EQ(window.m_updates[0], curve);
    // The chart recomputed on the way up: the curve has points.
    EXPECT_GT(curve->GetPoints().GetSize(), 0);

    CChartCurveStyle* old = curve->GetStyle();
    // The extra reference keeps the old style alive after its replacement. Without it, the checks
    // that follow could read a destroyed object.
    old->AddRef();
    curve->SetStyle(new CChartCurveStyle);
    EXPECT_EQ(old->GetParentNode(), nullptr);
    // The one reference left is the test's own, so the curve has given up its hold. The Release at
    // the end of the test then destroys the style.
    EXPECT_EQ(old->GetRefCount(), 1);
    window.m_updates.clear();
    old->UpdateDisplay(nullptr, nullptr);
    EXPECT_TRUE(window.m_updates.empty());
    old->Release(0);
}

TEST(GraphWndFactories, TeardownOfAFullTreeReleasesEveryPart)
{
    CClassFactory factory;
    factory.AddCreator(NChartClassName::Axis, &MakeCountedAxis);
    factory.AddCreator(NChartClassName::Curve, &MakeCountedCurve);
    factory.AddCreator(NChartClassName::CurveData, &MakeCountedCurveData);
    factory.AddCreator(NChartClassName::CurveStyle, &Make<CCounted<CChartCurveStyle>, CChartCurveStyle>);
    factory.AddCreator(NChartClassName::CurveGroup, &Make<CCounted<CChartCurveGroup>, CChartCurveGroup>);
    factory.AddCreator(NChartClassName::AxisLabel, &Make<CCounted<CChartAxisLabel>, CChartAxisLabel>);
    factory.AddCreator(NChartClassName::Title, &Make<CCounted<CChartTitle>, CChartTitle>);
    {
        SHostedWindow hosted(300, 200);
        CGraphWnd& window = *hosted.window;
        window.SetClassFactory(&factory);
        // Create ran inside SHostedWindow before the factory was set, so the title is made again
        // here to get a counted one.
        window.SetTitle(window.CreateTitle());
        for (int c = 0; c < 2; ++c) {
            CGraphChart* chart = AddChart(window);
            chart->SetYAxis(static_cast<CChartYAxis*>(chart->CreateAxis(2)), 2);
            chart->GetYAxis(2)->CreateGroupAt(-1);
            for (int type : {1, 2}) {
                CChartCurveGroup* group = chart->GetYAxis(type)->GetGroupAt(0);
                AddUniformCurve(*group, {1.0F, 2.0F, 3.0F}, 0.0F, 1.0F);
                AddXYCurve(*group, {0.0F, 1.0F}, {2.0F, 4.0F});
                // Switching on the average curve adds a further curve to the group, so teardown is
                // also tested for parts that the group makes for itself.
                EXPECT_EQ(group->SetAvgerageCurveVisible(1), 1);
            }
        }
        window.RecalcLayout();
        // Per chart there are three axes, two groups, four curves and six data objects, which
        // makes 15. Two charts give 30 and the title takes the count past that, before styles,
        // labels and average curves.
        EXPECT_GT(g_nLiveParts, 30);
        EXPECT_GT(factory.GetRefCount(), 0);
        delete hosted.window;
    }
    EXPECT_EQ(g_nLiveParts, 0);
    EXPECT_EQ(factory.GetRefCount(), 0);
}

TEST(GraphWndLayout, ChartsShareHeightsAndPlotEdgesAndOnlyTheLastSpendsHeightOnItsXAxis)
{
    const int titleHeight = TitleHeight();
    SHostedWindow hosted(500, 400 + titleHeight);
    CGraphWnd& window = *hosted.window;
    std::vector<CGraphChart*> charts;
    for (int c = 0; c < 3; ++c)
        charts.push_back(AddChart(window));
    // With its divisions hidden, an X axis takes no height. The first two charts are then
    // separated by the gap alone, and the strip counts once, under the last chart.
    charts[0]->GetXAxis()->SetShowDivision(0);
    charts[1]->GetXAxis()->SetShowDivision(0);
    CDataModifiedLog log;
    window.AddListener(CMutationEvent::DOMDataModified, &log, 0, 0);
    window.RecalcLayout();

    SIZE x{};
    charts[2]->GetXAxis()->GetSize(&x);
    ASSERT_GT(x.cy, 36);
    // Three heights, two gaps of 10 and one X strip have to fit into the 400 pixels below the
    // title. The formula takes off three gaps and gives one back. With a strip of 40, h is 340 / 3
    // = 113, and the charts start 0, 123 and 246 pixels below the title.
    const int h = (400 - 30 - x.cy + 10) / 3;
    int top = titleHeight;
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const RECT& plot = charts[static_cast<std::size_t>(c)]->GetPlotRect();
        EXPECT_EQ(plot.top, top);
        EXPECT_EQ(plot.bottom - plot.top, h);
        EXPECT_EQ(plot.left, charts[0]->GetPlotRect().left);
        EXPECT_EQ(plot.right, charts[0]->GetPlotRect().right);
        EXPECT_EQ(charts[static_cast<std::size_t>(c)]->GetClipRect(), plot);
        // The X axis runs along the plot only.
        EXPECT_EQ(charts[static_cast<std::size_t>(c)]->GetXAxis()->GetAxisRect().left, plot.left);
        EXPECT_EQ(charts[static_cast<std::size_t>(c)]->GetXAxis()->GetAxisRect().right, plot.right);
        top = plot.bottom + 10;
    }
    // The last chart is taller by its X strip, which ends inside the window.
    EXPECT_EQ(charts[2]->GetXAxis()->GetAxisRect().top, charts[2]->GetPlotRect().bottom);
    EXPECT_LE(charts[2]->GetPlotRect().bottom + x.cy, 400 + titleHeight);
    // The integer division drops up to 2 pixels, so the strip may end slightly above the window's
    // edge. With a strip of 40 it ends at 246 + 113 + 40 = 399 of 400.
    EXPECT_GE(charts[2]->GetPlotRect().bottom + x.cy, 400 + titleHeight - 3);
    // Without a right axis the right strip is the minimum.
    EXPECT_EQ(charts[0]->GetPlotRect().right, 500 - CGraphWnd::MIN_Y_AXIS_WIDTH);
    // One layout of three charts reports its new sizes once, not once per chart.
    EXPECT_EQ(log.Count(NDataModified::PaneSizes), 1);
    // The log is declared after the window and so is destroyed first. It must be taken off the
    // window before then, or the window would keep a pointer to a dead listener.
    window.RemoveListener(CMutationEvent::DOMDataModified, &log, 0, 0);
}

TEST(GraphWndLayout, AResizeLaysTheChartsOutAgainAndSizesTheMemoryContextToTheClient)
{
    SHostedWindow hosted(320, 240);
    CGraphWnd& window = *hosted.window;
    EXPECT_EQ(window.testAttribute(Qt::WA_OpaquePaintEvent), true);
    EXPECT_EQ(window.GetMemDC().GetWidth(), 10);   // until the first layout
    CGraphChart* chart = AddChart(window);
    QImage image(320, 240, QImage::Format_ARGB32);
    window.render(&image);   // delivers the pending resize
    EXPECT_EQ(window.GetMemDC().GetWidth(), 320);
    EXPECT_EQ(window.GetMemDC().GetHeight(), 240);
    EXPECT_EQ(chart->GetPlotRect().right, 320 - CGraphWnd::MIN_Y_AXIS_WIDTH);
    // Qt holds back the resize event of a widget that is not shown, so the new size takes effect
    // in the next render and not on this line.
    window.resize(200, 150);
    QImage smaller(200, 150, QImage::Format_ARGB32);
    window.render(&smaller);
    EXPECT_EQ(window.GetMemDC().GetWidth(), 200);
    EXPECT_EQ(window.GetMemDC().GetHeight(), 150);
    EXPECT_EQ(chart->GetPlotRect().right, 200 - CGraphWnd::MIN_Y_AXIS_WIDTH);
}

TEST(GraphWndLayout, LeftStripsTakeTheWidestAxisAndHiddenChartsTakeNoPlace)
{
    SHostedWindow hosted(400, 300);
    CGraphWnd& window = *hosted.window;
    CGraphChart* wide = AddChart(window);
    CGraphChart* hidden = AddChart(window);
    CGraphChart* narrow = AddChart(window);
    // The three widths differ so that the source of the common edge can be told: 50 is the widest
    // visible axis, 40 a narrower one, and 80 belongs to the hidden chart and must not count.
    wide->SetYAxis(new CFixedYAxis(50), 1);
    narrow->SetYAxis(new CFixedYAxis(40), 1);
    hidden->SetYAxis(new CFixedYAxis(80), 1);
    hidden->SetVisible(0);
    window.RecalcLayout();
    EXPECT_EQ(wide->GetPlotRect().left, 50);
    EXPECT_EQ(narrow->GetPlotRect().left, 50);
    // The axis is 40 wide in a strip of 50, so it spans 10 to 50. The spare space goes to its
    // left.
    EXPECT_EQ(narrow->GetYAxis(1)->GetAxisRect().right, 50);   // the ticks stay at the plot's edge
    SIZE x{};
    wide->GetXAxis()->GetSize(&x);
    // The X divisions of the upper chart are shown in this test, so its strip comes between the
    // two plots in addition to the gap of 10.
    EXPECT_EQ(narrow->GetPlotRect().top, wide->GetPlotRect().bottom + x.cy + 10);
    EXPECT_EQ(hidden->GetPlotRect(), (RECT{0, 0, 1, 1}));
    // A chart without a left axis moves its plot by the minimum alone.
    CGraphChart bare;
    bare.SetMinimumYAxisSize(30, 1);
    bare.SetMinimumYAxisSize(20, 2);
    bare.SetMinimumYAxisSize(99, 0);
    // The left minimum of 30 and the right one of 20 turn 0 to 200 into 30 to 180. The full height
    // remains because there is no X axis, and the 99 given for type 0 is ignored.
    bare.SetRect(RECT{0, 0, 200, 100});
    EXPECT_EQ(bare.GetPlotRect(), (RECT{30, 0, 180, 100}));
    EXPECT_EQ(bare.GetMinimumYAxisSize(0), 0);
}

TEST(GraphWndLayout, NoVisibleChartStopsAfterTheTitleWithoutEvent)
{
    SHostedWindow hosted(400, 300);
    CGraphWnd& window = *hosted.window;
    CGraphChart* chart = AddChart(window);
    chart->SetVisible(0);
    CDataModifiedLog log;
    window.AddListener(CMutationEvent::DOMDataModified, &log, 0, 0);
    window.RecalcLayout();
    EXPECT_EQ(log.Count(NDataModified::PaneSizes), 0);
    EXPECT_EQ(chart->GetPlotRect(), (RECT{0, 0, 1, 1}));
    // The title is laid out even though the layout then stops for lack of a visible chart.
    EXPECT_EQ(window.GetTitle()->GetTitleRect().bottom, TitleHeight());
    EXPECT_EQ(window.GetLastVisibleChart(), nullptr);
    // An empty list is a separate case from a list of hidden charts, and it must raise no event
    // either.
    window.DeleteAllChart();
    window.RecalcLayout();
    EXPECT_EQ(log.Count(NDataModified::PaneSizes), 0);
    window.RemoveListener(CMutationEvent::DOMDataModified, &log, 0, 0);
}

TEST(GraphWndCharts, ListQueriesAnswerNullOrZeroOutsideAndCountVisibleChartsFromOne)
{
    CGraphWnd window;
    EXPECT_EQ(window.GetVisibleIndexToChartIndex(0), -1);
    EXPECT_EQ(window.GetVisibleIndexToChartIndex(1), -1);
    CGraphChart* a = AddChart(window);
    CGraphChart* b = AddChart(window);
    CGraphChart* c = AddChart(window);
    // Visible positions count from 1 and the answers are list indexes from 0. With the middle
    // chart hidden, position 1 gives index 0 and position 2 gives index 2. Positions 0 and 3 match
    // nothing and give -1.
    b->SetVisible(0);
    EXPECT_EQ(window.GetVisibleIndexToChartIndex(0), -1);
    EXPECT_EQ(window.GetVisibleIndexToChartIndex(1), 0);
    EXPECT_EQ(window.GetVisibleIndexToChartIndex(2), 2);
    EXPECT_EQ(window.GetVisibleIndexToChartIndex(3), -1);
    EXPECT_EQ(window.GetVisibleChartCount(), 2);
    EXPECT_EQ(window.GetLastVisibleChart(), c);

    int count = 0;
    // The array belongs to the window and is just borrowed here. Once the list is empty, the call
    // returns null and sets the count to 0.
    CGraphChart* const* array = window.GetChartArray(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(array[0], a);
    EXPECT_EQ(array[2], c);
    EXPECT_EQ(window.GetChartSize(), 3);
    EXPECT_EQ(window.GetChartAt(-1), nullptr);
    EXPECT_EQ(window.GetChartAt(3), nullptr);
    EXPECT_EQ(a->GetGraphWnd(), &window);

    // Parts by chart, group, curve and axis type.
    AddUniformCurve(GroupOf(*a), {1.0F}, 0.0F, 1.0F);
    EXPECT_EQ(window.GetAxis(0, 0), a->GetXAxis());
    EXPECT_EQ(window.GetAxis(0, 1), a->GetYAxis(1));
    // Null has two causes here: type 2 is valid but this chart has no right axis, while type 3 is
    // not an axis type.
    EXPECT_EQ(window.GetAxis(0, 2), nullptr);
    EXPECT_EQ(window.GetAxis(0, 3), nullptr);
    EXPECT_EQ(window.GetAxis(5, 0), nullptr);
    EXPECT_EQ(window.GetCurveGroupCount(0, 1), 1);
    // The X axis holds no groups, so its count is 0, the same answer as for a chart index outside
    // the list.
    EXPECT_EQ(window.GetCurveGroupCount(0, 0), 0);
    EXPECT_EQ(window.GetCurveGroupCount(9, 1), 0);
    EXPECT_EQ(window.GetGroupAt(0, 0, 1), &GroupOf(*a));
    EXPECT_EQ(window.GetGroupAt(0, 1, 1), nullptr);
    EXPECT_EQ(window.GetGroupAt(0, -1, 1), nullptr);
    EXPECT_EQ(window.GetGroupCurveSize(0, 0, 1), 1);
    EXPECT_EQ(window.GetGroupCurveSize(0, 0, 2), 0);
    EXPECT_EQ(window.GetGroupCurveAt(0, 0, 0, 1), GroupOf(*a).GetAtCurve(0));
    EXPECT_EQ(window.GetGroupCurveAt(0, 0, 1, 1), nullptr);
    EXPECT_EQ(window.GetGroupCurveAt(0, 0, -1, 1), nullptr);

    // Insertion at an index, deletion by index and by pointer.
    CGraphChart* front = window.CreateChartAt(0);
    EXPECT_EQ(window.GetChartAt(0), front);
    EXPECT_EQ(front->GetXAxis(), nullptr);   // the caller runs OnInitialUpdate
    EXPECT_EQ(window.DeleteChartAt(4), 0);
    EXPECT_EQ(window.DeleteChartAt(-1), 0);
    EXPECT_EQ(window.DeleteChart(nullptr), 0);
    // This chart lives on the stack and belongs to no window. DeleteChart must look it up in the
    // list and refuse, as deleting it would destroy a local object.
    CGraphChart stranger;
    EXPECT_EQ(window.DeleteChart(&stranger), 0);
    // The list is now front, a, b, c. Removing b by pointer and then index 0 leaves a and c, so a
    // moves up to index 0 and the count is 2.
    EXPECT_EQ(window.DeleteChart(b), 1);
    EXPECT_EQ(window.DeleteChartAt(0), 1);
    EXPECT_EQ(window.GetChartAt(0), a);
    EXPECT_EQ(window.GetChartCount(), 2);
    // A null chart is not inserted, and the result is null too.
    EXPECT_EQ(window.InsertChartAt(-1, nullptr), nullptr);
    window.DeleteAllChart();
    EXPECT_EQ(window.GetChartArray(&count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(GraphWndCharts, ItemTypesLimitThePanesAndColoursAreStored)
{
    CGraphWnd window;
    struct Case {
        int type;
        int panes;
    };
    // Types 1 and 2 allow two panes, types 0 and 3 allow four.
    for (const Case& c : {Case{0, 4}, Case{1, 2}, Case{2, 2}, Case{3, 4}}) {
        window.SetGraphItemType(c.type);
        EXPECT_EQ(window.GetGraphMaxPane(), c.panes);
    }
    COLORREF colour = 0;
    window.GetGridColor(colour);
    EXPECT_EQ(colour, 0x7F7F7FU);
    window.GetAxisColor(colour);
    EXPECT_EQ(colour, 0x000000U);
    window.GetBackColor(colour);
    EXPECT_EQ(colour, 0xFFFFFFU);
    const COLORREF green = 0x00FF00;
    window.SetGridColor(&green);
    window.GetGridColor(colour);
    EXPECT_EQ(colour, green);
    CGraphChart* chart = AddChart(window);
    // The chart takes its grid colour from the window it belongs to. A chart without a window
    // falls back to the default grey.
    EXPECT_EQ(chart->GetGridColor(), green);
    CGraphChart alone;
    EXPECT_EQ(alone.GetGridColor(), 0x7F7F7FU);
}

TEST(GraphWndRanges, SharedXWithAutomaticScalingShowsTheUnionOfTheVisibleCharts)
{
    CGraphWnd window;
    CGraphChart* a = AddChart(window);
    CGraphChart* b = AddChart(window);
    CGraphChart* hidden = AddChart(window);
    AddUniformCurve(GroupOf(*a), {1.0F, 2.0F}, 0.0F, 1.0F);
    AddXYCurve(GroupOf(*b), {2.0F, 5.0F}, {1.0F, 3.0F});
    // The wide range of -50 to 50 would dominate the union if hidden charts were counted. The
    // visible ones cover 0 to 1 and 2 to 5, which gives 0 to 5.
    AddXYCurve(GroupOf(*hidden), {-50.0F, 50.0F}, {1.0F, 3.0F});
    hidden->SetVisible(0);

    float min = 0.0F;
    float max = 0.0F;
    window.GetXDataRange(&min, &max);
    EXPECT_EQ(min, 0.0F);
    EXPECT_EQ(max, 5.0F);
    // With one integer, this overload switches sharing on or off. The overload with two pointers
    // stores a range instead.
    window.SetSharedXDataRange(1);
    window.SetSharedXDataRangeAutoScale(1);
    // The two switches are followed by UpdateData, which brings the axes to the shared range
    // before they are read.
    window.UpdateData();
    for (CGraphChart* chart : {a, b}) {
        chart->GetXAxis()->GetRange(&min, &max);
        EXPECT_EQ(min, 0.0F);
        EXPECT_EQ(max, 5.0F);
    }
    window.GetSharedXDataRange(&min, &max);
    EXPECT_EQ(max, 5.0F);
    window.GetXDrawRange(&min, &max);
    EXPECT_EQ(min, 0.0F);
    EXPECT_EQ(max, 5.0F);

    // The data grows: the next update widens every chart and the stored range.
    AddXYCurve(GroupOf(*b), {-1.0F, 0.0F}, {1.0F, 3.0F});
    window.UpdateData();
    a->GetXAxis()->GetRange(&min, &max);
    EXPECT_EQ(min, -1.0F);
    window.GetXDrawRange(&min, &max);
    EXPECT_EQ(min, -1.0F);
    EXPECT_EQ(max, 5.0F);
}

TEST(GraphWndRanges, SharedXWithoutAutomaticScalingShowsTheStoredRangeAndRaisesOneEvent)
{
    CGraphWnd window;
    std::vector<CGraphChart*> charts;
    for (int c = 0; c < 3; ++c) {
        charts.push_back(AddChart(window));
        // The charts have data ranges of their own, 0 to 1, 0 to 2 and 0 to 3, so an equal result
        // on their axes can only come from the shared range.
        AddUniformCurve(GroupOf(*charts.back()), {1.0F, 2.0F, 3.0F}, 0.0F, static_cast<float>(c + 1));
    }
    window.SetSharedXDataRange(1);
    CDataModifiedLog log;
    window.AddListener(CMutationEvent::DOMDataModified, &log, 0, 0);
    float min = 2.0F;
    float max = 5.0F;
    window.SetSharedXDataRange(&min, &max);
    for (CGraphChart* chart : charts) {
        float a = 0.0F;
        float b = 0.0F;
        chart->GetXAxis()->GetRange(&a, &b);
        EXPECT_EQ(a, 2.0F);
        EXPECT_EQ(b, 5.0F);
        CChartCurve::SDataRange left;
        // The second argument may be null when the range of the right axis is not wanted.
        chart->UpdateDataRange(&left, nullptr);
        EXPECT_EQ(left.fXMin, 2.0F);
        EXPECT_EQ(left.fXMax, 5.0F);
    }
    // Three charts change, but the window raises a single scale event for them together.
    EXPECT_EQ(log.Count(NDataModified::XScale), 1);
    window.RemoveListener(CMutationEvent::DOMDataModified, &log, 0, 0);

    // Off: each chart follows its own data again; the window reports 0 to 1.
    window.SetSharedXDataRange(0);
    window.GetSharedXDataRange(&min, &max);
    EXPECT_EQ(min, 0.0F);
    EXPECT_EQ(max, 1.0F);
    window.UpdateData();
    charts[2]->GetXAxis()->GetRange(&min, &max);
    EXPECT_EQ(min, 0.0F);
    // The third chart's data ends at 3, so this value shows that the stored 2 to 5 no longer
    // applies.
    EXPECT_EQ(max, 3.0F);

    // A stored range is only reported while there are charts.
    CGraphWnd empty;
    empty.SetSharedXDataRange(1);
    min = 4.0F;
    max = 6.0F;
    // The window stores 4 to 6 but has no chart to show it, so the queries below still answer 0 to
    // 1.
    empty.SetXDrawRange(min, max);
    empty.GetSharedXDataRange(&min, &max);
    EXPECT_EQ(min, 0.0F);
    EXPECT_EQ(max, 1.0F);
    empty.UpdateSharedXDrawRange(&min, &max);
    EXPECT_EQ(max, 1.0F);
}

TEST(GraphWndRanges, SharedXWithSharedAutomaticYShowsTheYRangeOfTheSamplesInView)
{
    CGraphWnd window;
    CGraphChart* chart = AddChart(window);
    std::vector<float> values(10);
    for (int i = 0; i < 10; ++i)
        values[static_cast<std::size_t>(i)] = static_cast<float>(i);   // y = x
    AddUniformCurve(GroupOf(*chart), values, 0.0F, 10.0F);
    chart->SetSharedYDataRange(1);
    chart->SetSharedYDataRangeAutoScale(1);
    window.SetSharedXDataRange(1);
    // The range lies between the samples at 3 and 4, so no sample falls inside it. Since y equals
    // x here, the expected Y range has the same two numbers.
    float min = 3.25F;
    float max = 3.75F;
    window.SetSharedXDataRange(&min, &max);
    CChartCurve::SDataRange left;
    chart->UpdateDataRange(&left, nullptr);
    EXPECT_FLOAT_EQ(left.fXMin, 3.25F);
    EXPECT_FLOAT_EQ(left.fXMax, 3.75F);
    // Strictly between two samples: the interpolated values at the window's edges.
    EXPECT_FLOAT_EQ(left.fYMin, 3.25F);
    EXPECT_FLOAT_EQ(left.fYMax, 3.75F);
}

TEST(GraphWndRanges, SetXDrawRangeMovesEveryChartWhenShared)
{
    CGraphWnd window;
    CGraphChart* a = AddChart(window);
    CGraphChart* b = AddChart(window);
    AddUniformCurve(GroupOf(*a), {1.0F, 2.0F}, 0.0F, 1.0F);
    window.SetSharedXDataRange(1);
    // The second chart has no curves, yet its axis must move as well, so the range does not depend
    // on the data of the chart.
    window.SetXDrawRange(-3.0F, 7.0F);
    float min = 0.0F;
    float max = 0.0F;
    for (CGraphChart* chart : {a, b}) {
        chart->GetXAxis()->GetRange(&min, &max);
        EXPECT_EQ(min, -3.0F);
        EXPECT_EQ(max, 7.0F);
    }
    window.GetXDrawRange(&min, &max);
    EXPECT_EQ(min, -3.0F);
    window.UpdateSharedXDrawRange(&min, &max);
    EXPECT_EQ(max, 7.0F);
}

TEST(GraphWndRanges, XLogarithmicChangesOnlyTheChartsTheItemTypeShows)
{
    SHostedWindow hosted(400, 300);
    CGraphWnd& window = *hosted.window;
    std::vector<CGraphChart*> charts;
    for (int c = 0; c < 3; ++c) {
        charts.push_back(AddChart(window));
        AddUniformCurve(GroupOf(*charts.back()), {1.0F, 2.0F, 3.0F}, 1.0F, 100.0F);
    }
    window.SetSharedXDataRange(1);
    // Item type 1 allows two panes, so the third chart lies beyond the limit and must keep its
    // linear axis.
    window.SetGraphItemType(1);
    window.SetXLogarthmic(1);
    // Switching to logarithmic X also turns on automatic scaling of the shared range, which was
    // not requested before.
    EXPECT_EQ(window.GetSharedXDataRangeAutoScale(), 1);
    EXPECT_EQ(charts[0]->GetXAxis()->GetLogarithmic(), 1);
    EXPECT_EQ(charts[1]->GetXAxis()->GetLogarithmic(), 1);
    EXPECT_EQ(charts[2]->GetXAxis()->GetLogarithmic(), 0);
}

TEST(GraphChartRanges, YRangesFollowTheAxesDataTheSharedRangeAndEmptyAxes)
{
    CGraphWnd window;
    CGraphChart* chart = AddChart(window);
    float min = 0.0F;
    float max = 0.0F;
    // An empty chart: no axis reports.
    chart->GetYDataRange(&min, &max);
    // With no data, the range falls back to 0 to 1. The logarithmic one starts at 0.1, because 0
    // has no logarithm.
    EXPECT_EQ(min, 0.0F);
    EXPECT_EQ(max, 1.0F);
    chart->GetYLogDataRange(&min, &max);
    EXPECT_EQ(min, 0.1F);
    EXPECT_EQ(max, 1.0F);
    CChartCurve::SDataRange left;
    chart->UpdateDataRange(&left, nullptr);
    EXPECT_EQ(left.fYMin, 0.0F);   // auto scaling over nothing: a zero span, drawn as such
    EXPECT_EQ(left.fYMax, 0.0F);
    EXPECT_EQ(left.fXMin, 0.0F);
    EXPECT_EQ(left.fXMax, 1.0F);
    EXPECT_EQ(chart->GetLogarthmicSmallValue(), 1.0e-12F);

    auto* right = static_cast<CChartYAxis*>(chart->CreateAxis(2));
    chart->SetYAxis(right, 2);
    EXPECT_EQ(right->GetXAxis(), chart->GetXAxis());
    right->CreateGroupAt(-1);
    // The two axes have separate Y ranges, -3 to 2 on the left and 10 to 20 on the right. Their X
    // ranges end at 1 and 4, so a mix-up between the axes would show in the numbers below.
    AddUniformCurve(GroupOf(*chart), {-3.0F, 0.0F, 2.0F}, 0.0F, 1.0F);
    AddUniformCurve(*right->GetGroupAt(0), {10.0F, 20.0F}, 0.0F, 4.0F);
    chart->GetYDataRange(&min, &max);
    EXPECT_EQ(min, -3.0F);
    EXPECT_EQ(max, 20.0F);
    chart->GetYLogDataRange(&min, &max);
    // The logarithmic range goes by magnitude and leaves out zero. The values count as 3, 2, 10
    // and 20, which gives 2 to 20.
    EXPECT_EQ(min, 2.0F);
    EXPECT_EQ(max, 20.0F);
    CChartCurve::SDataRange rightRange;
    chart->UpdateDataRange(&left, &rightRange);
    EXPECT_EQ(left.fYMin, -3.0F);
    EXPECT_EQ(left.fYMax, 2.0F);
    EXPECT_EQ(rightRange.fYMin, 10.0F);
    EXPECT_EQ(left.fXMax, 4.0F);   // the X range is the union of both axes'
    EXPECT_EQ(rightRange.fXMax, 4.0F);

    // Shared Y: both axes show one range, stored or following the data.
    chart->SetSharedYDataRange(1);
    min = -1.0F;
    max = 1.0F;
    CDataModifiedLog log;
    window.AddListener(CMutationEvent::DOMDataModified, &log, 0, 0);
    chart->SetSharedYDataRange(&min, &max);
    EXPECT_EQ(log.Count(NDataModified::YDataRange), 1);
    chart->UpdateDataRange(&left, &rightRange);
    EXPECT_EQ(left.fYMin, -1.0F);
    EXPECT_EQ(rightRange.fYMax, 1.0F);
    // Automatic scaling replaces the stored -1 to 1 by the union of both axes' data, -3 to 20, and
    // each axis then reports that union.
    chart->SetSharedYDataRangeAutoScale(1);
    chart->UpdateDataRange(&left, &rightRange);
    EXPECT_EQ(left.fYMin, -3.0F);
    EXPECT_EQ(rightRange.fYMax, 20.0F);
    // Automatic scaling must be off again, since otherwise the data's range would take the place
    // of the one set next.
    chart->SetSharedYDataRangeAutoScale(0);
    chart->SetYDrawRange(5.0F, 6.0F);
    right->GetRange(&min, &max);
    EXPECT_EQ(min, 5.0F);
    EXPECT_EQ(max, 6.0F);

    // Without automatic scaling of an axis its stored range stands.
    chart->SetSharedYDataRange(0);
    // Automatic scaling is a setting of the single axis, so the right one keeps -7 to 7 while the
    // left one goes on following its data down to -3.
    right->SetAutoScale(0);
    right->SetRange(-7.0F, 7.0F);
    chart->UpdateDataRange(&left, &rightRange);
    EXPECT_EQ(rightRange.fYMin, -7.0F);
    EXPECT_EQ(left.fYMin, -3.0F);
    window.RemoveListener(CMutationEvent::DOMDataModified, &log, 0, 0);
}

TEST(GraphChartRanges, LogarithmicAxesGetUsableRangesAndTheChartsFlagsPass)
{
    CGraphChart chart;
    ASSERT_EQ(chart.OnInitialUpdate(), 1);
    chart.GetYAxis(1)->CreateGroupAt(-1);
    // The values are chosen to be awkward for a logarithmic scale: a negative and a zero Y value,
    // and an X range that starts at -1.
    AddUniformCurve(GroupOf(chart), {-4.0F, 0.0F, 0.5F}, -1.0F, 99.0F);
    chart.SetLogarthmic(1);
    EXPECT_EQ(chart.GetYAxis(1)->GetLogarithmic(), 1);
    chart.GetXAxis()->SetLogarithmic(1);
    CChartCurve::SDataRange left;
    chart.UpdateDataRange(&left, nullptr);
    // The X axis keeps the data range; what is shown starts at a positive value.
    float min = 0.0F;
    float max = 0.0F;
    chart.GetXAxis()->GetRange(&min, &max);
    EXPECT_EQ(min, -1.0F);
    EXPECT_GT(left.fXMin, 0.0F);
    EXPECT_EQ(left.fXMax, 99.0F);
    // The left axis shows the logarithmic Y range.
    EXPECT_EQ(left.fYMin, 0.5F);
    // The value -4 counts by its magnitude and becomes the top, zero is skipped, and 0.5 is the
    // bottom.
    EXPECT_EQ(left.fYMax, 4.0F);
    // Marking the data modified reaches every curve.
    GroupOf(chart).GetAtCurve(0)->GetYData()->SetDataModified(0);
    // The flag was cleared just before, so finding it set again must be the work of this call.
    chart.SetYDataModified();
    EXPECT_EQ(GroupOf(chart).GetAtCurve(0)->GetYData()->GetDataModified(), 1);
}

TEST(GraphChartAxes, ReplacingTheXAxisRelinksTheYAxesAndBadTypesDoNothing)
{
    CGraphChart chart;
    ASSERT_EQ(chart.OnInitialUpdate(), 1);
    EXPECT_EQ(chart.GetYAxis(2), nullptr);
    EXPECT_EQ(chart.GetYAxis(0), nullptr);
    auto* x = new CChartAxis;
    // From here on the chart holds the axis. Replacing the X axis must also renew the link kept by
    // the Y axis, or that would still point to the old one.
    chart.SetXAxis(x);
    EXPECT_EQ(chart.GetYAxis(1)->GetXAxis(), x);
    EXPECT_EQ(x->GetAxisType(), CChartAxis::AXIS_X);
    EXPECT_NE(x->GetLabel(), nullptr);   // OnInitialUpdate ran
    auto* y = new CChartYAxis;
    // The test takes its own reference so that the axis outlives the refused call below and its
    // count can be read.
    y->AddRef();
    chart.SetYAxis(y, 3);
    EXPECT_EQ(y->GetParentNode(), nullptr);
    // The count is still 1, so a call with a bad type neither attaches the axis nor takes a
    // reference.
    EXPECT_EQ(y->GetRefCount(), 1);
    chart.SetYAxis(y, 2);
    EXPECT_EQ(y->GetAxisType(), 2);
    EXPECT_EQ(y->GetXAxis(), x);
    EXPECT_EQ(y->GetParentNode(), &chart);
    // One reference is the chart's and one is the test's. Releasing the test's leaves the chart as
    // sole holder.
    EXPECT_EQ(y->GetRefCount(), 2);
    y->Release(0);
}

TEST(GraphWndEvents, ListensAtTheMdiFrameInTheCapturingPhaseUntilDestroyed)
{
    // A main frame whose window object is an event node, as the MDI frames are.
    class CFrame : public QMainWindow, public CTWin, public CEventNode {
    public:
        CFrame() : CTWin(this), CEventNode(L"frame") {}
    };
    CFrame frame;
    auto* area = new QMdiArea;
    frame.setCentralWidget(area);
    auto* child = new QWidget;
    area->addSubWindow(child);
    CEventNode document(L"document");
    // The document becomes a child node of the frame, so an event sent to it passes through the
    // frame on the way down. That is where the window's listeners sit.
    frame.AppendChild(&document);

    auto* window = new CRecordingGraphWnd;
    ASSERT_EQ(window->Create(RECT{0, 0, 200, 100}, child, 3), 1);
    EXPECT_EQ(window->objectName(), QStringLiteral("CGraphWnd"));
    EXPECT_EQ(window->property("controlId").toInt(), 3);
    EXPECT_EQ(window->parentWidget(), child);
    // Two listeners are needed because data-modified events and window events are registered
    // separately. The test sends one of each.
    EXPECT_EQ(frame.GetListenerCount(), 2);
    EXPECT_EQ(window->Create(RECT{0, 0, 200, 100}, child, 3), 0);   // once only

    SendDataModifiedEvent(&document, NDataModified::XScale, nullptr, nullptr, nullptr);
    ASSERT_EQ(window->m_phases.size(), 1U);
    // Phase 1 means that the frame's listener saw the event on its way down to the document,
    // before the target itself.
    EXPECT_EQ(window->m_phases[0], 1);
    CWindowEvent command;
    command.InitEvent(CWindowEvent::COMMAND, TRUE, FALSE, nullptr, 0, 100, 0, 0);
    document.DispatchEvent(command);
    EXPECT_EQ(window->m_phases.size(), 2U);

    // The window must take its listeners off the frame as it dies. The event sent afterwards would
    // otherwise be delivered to a destroyed object.
    delete window;
    EXPECT_EQ(frame.GetListenerCount(), 0);
    SendDataModifiedEvent(&document, NDataModified::XScale, nullptr, nullptr, nullptr);
    // The document is a local declared after the frame and dies first, so it is detached before
    // the frame could refer to it.
    frame.RemoveChild(&document);
}

TEST(GraphWndEvents, AFrameDestroyedFirstTakesTheWindowWithItAndAWindowWithoutFrameConnectsNothing)
{
    class CFrame : public QMainWindow, public CTWin, public CEventNode {
    public:
        CFrame() : CTWin(this), CEventNode(L"frame") {}
    };
    auto frame = std::make_unique<CFrame>();
    auto* area = new QMdiArea;
    frame->setCentralWidget(area);
    QMdiSubWindow* sub = area->addSubWindow(new QWidget);
    // A QPointer turns null when its widget is destroyed, so the test can ask about the window
    // without touching freed memory.
    QPointer<CGraphWnd> window = new CGraphWnd;
    ASSERT_EQ(window->Create(RECT{0, 0, 100, 100}, sub->widget(), 1), 1);
    EXPECT_EQ(frame->GetListenerCount(), 2);
    // This is the reverse of the previous test's order: the frame dies first and takes its child
    // widgets along, the chart window among them.
    frame.reset();
    EXPECT_TRUE(window.isNull());

    QWidget plain;
    // Declared after its parent, this window is destroyed first and leaves the parent's child
    // list. In the opposite order the parent would try to delete an object on the stack.
    CGraphWnd alone;
    // Create refuses a null parent with 0, and the same object can still be created with a proper
    // parent afterwards.
    EXPECT_EQ(alone.Create(RECT{0, 0, 50, 50}, nullptr, 1), 0);
    ASSERT_EQ(alone.Create(RECT{0, 0, 50, 50}, &plain, 1), 1);
    alone.ConnectListner();
    alone.RemoveListner();
}

TEST(DCClipRgn, ClipsWhileAliveAndRestoresTheEarlierClipOrNone)
{
    QImage image(20, 20, QImage::Format_ARGB32);
    QPainter dc(&image);
    {
        const CDCClipRgn clip(dc, RECT{2, 3, 10, 12});
        EXPECT_TRUE(dc.hasClipping());
        // The right and bottom edges of a RECT lie outside it, so 2 to 10 is 8 pixels wide and 3
        // to 12 is 9 high.
        EXPECT_EQ(dc.clipBoundingRect().toRect(), QRect(2, 3, 8, 9));
    }
    EXPECT_FALSE(dc.hasClipping());
    dc.setClipRect(QRect(0, 0, 5, 5));
    {
        const CDCClipRgn clip(dc, RECT{1, 1, 19, 19});
        // The new clip reaches beyond the earlier 5 x 5 one and is in force at full size, so it
        // replaces the earlier clip and does not intersect with it.
        EXPECT_EQ(dc.clipBoundingRect().toRect(), QRect(1, 1, 18, 18));
    }
    EXPECT_TRUE(dc.hasClipping());
    EXPECT_EQ(dc.clipBoundingRect().toRect(), QRect(0, 0, 5, 5));
}

namespace graph_wnd_test {

// A 400 x 300 window of two charts rendered offscreen: a red constant 0.5 over 0..1 in the upper
// chart (its X divisions hidden), markers over a fixed Y range of 0..1 in the lower.
class GraphWndRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hosted = std::make_unique<SHostedWindow>(400, 300);
        CGraphWnd& window = *m_hosted->window;
        m_upper = AddChart(window);
        m_upper->GetXAxis()->SetShowDivision(0);
        AddUniformCurve(GroupOf(*m_upper), std::vector<float>(100, 0.5F), 0.0F, 1.0F);
        m_lower = AddChart(window);
        // With automatic scaling off, the range of 0 to 1 stays fixed. The tests can then work out
        // grid rows and marker heights without asking for the data's range.
        m_lower->GetYAxis(1)->SetAutoScale(0);
        m_lower->GetYAxis(1)->SetRange(0.0F, 1.0F);
        m_markers = AddUniformCurve(GroupOf(*m_lower), {0.2F, 0.8F, 0.4F, 0.6F, 0.5F}, 0.0F, 1.0F);
        m_markers->SetDrawStyle(CChartCurve::DRAW_MARKERS);
        CChartCurveStyle* style = m_markers->GetStyle();
        style->m_nMarkerType = 4;
        style->m_fMarkerSize = 4.0F;
        // As COLORREF values the outline is green and the fill is blue. Both differ from the red
        // curve, the grey grid, the white plot and the black frame, so a pixel's colour tells
        // which part drew it.
        style->m_crMarkerOutline = 0x00FF00;
        style->m_crMarkerFill = 0xFF0000;
        // The layout runs here so that the plot rectangles are already valid when a test reads
        // them.
        window.RecalcLayout();
    }

    QImage Render()
    {
        QImage image(400, 300, QImage::Format_ARGB32);
        // No part of the window is drawn in magenta, so a pixel that the window failed to paint
        // cannot pass for plot, grid or margin.
        image.fill(Qt::magenta);
        m_hosted->window->render(&image);
        return image;
    }

    // The grid's pixel positions on the plot of chart along X (columns) and Y (rows).
    static std::vector<int> GridColumns(CGraphChart& chart)
    {
        const RECT& plot = chart.GetPlotRect();
        CChartCurve::SDataRange range;
        chart.UpdateDataRange(&range, nullptr);
        // The scale is in pixels per unit of X. The X range must have a width, as its span is the
        // divisor.
        const float scale = static_cast<float>(plot.right - plot.left) / (range.fXMax - range.fXMin);
        return StepPositions(range.fXMin, range.fXMax, chart.GetXAxis()->GetGridDivision(), plot.left, scale, 1);
    }

    std::unique_ptr<SHostedWindow> m_hosted;
    CGraphChart* m_upper = nullptr;
    CGraphChart* m_lower = nullptr;
    CChartCurve* m_markers = nullptr;
};

}  // namespace graph_wnd_test

using namespace graph_wnd_test;

TEST_F(GraphWndRendering, FramesAreBlackLinesAtThePlotRectanglesAlignedLeftAndRight)
{
    const QImage image = Render();
    EXPECT_EQ(m_upper->GetPlotRect().left, m_lower->GetPlotRect().left);
    EXPECT_EQ(m_upper->GetPlotRect().right, m_lower->GetPlotRect().right);
    for (CGraphChart* chart : {m_upper, m_lower}) {
        const RECT& p = chart->GetPlotRect();
        for (int x = p.left; x < p.right; ++x) {
            // The right and bottom edges lie outside the rectangle, so the frame's last column is
            // right - 1 and its last row bottom - 1.
            EXPECT_TRUE(IsColour(image, x, p.top, 0x000000)) << x;
            EXPECT_TRUE(IsColour(image, x, p.bottom - 1, 0x000000)) << x;
        }
        // The sides are checked only in the upper third, since other parts may cover the frame
        // lower down. The upper curve runs at half height, and the first marker of the lower chart
        // stands on the left edge at 0.2 of its range.
        for (int y = p.top + 2; y < p.top + (p.bottom - p.top) / 3; ++y) {
            EXPECT_TRUE(IsColour(image, p.left, y, 0x000000)) << y;
            EXPECT_TRUE(IsColour(image, p.right - 1, y, 0x000000)) << y;
        }
        // Just outside the frame is the button face of the margin.
        EXPECT_TRUE(IsColour(image, p.right + 2, (p.top + p.bottom) / 2, GetSysColor(COLOR_BTNFACE)));
    }
    // The gap between the charts.
    EXPECT_TRUE(IsColour(image, 200, m_upper->GetPlotRect().bottom + 5, GetSysColor(COLOR_BTNFACE)));
}

TEST_F(GraphWndRendering, InsideThePlotOnlyGridCurveAndMarkersLeaveWhite)
{
    const QImage image = Render();
    const RECT& up = m_upper->GetPlotRect();
    const std::vector<int> upperColumns = GridColumns(*m_upper);
    // The loops below would check little if hardly any grid columns were found, so the test stops
    // here in that case.
    ASSERT_GE(upperColumns.size(), 3U);
    // The flat curve: a level line on the middle row, the Y axis draws no grid.
    const int middle = up.bottom - CTTruncToInt(static_cast<float>(up.bottom - up.top) / 2.0F);
    int red = 0;
    for (int y = up.top + 1; y < up.bottom - 1; ++y) {
        for (int x = up.left + 1; x < up.right - 1; ++x) {
            // Every pixel inside the frame must fall into one of three classes: red on the middle
            // row, grey on a computed grid column, or white.
            if (IsColour(image, x, y, 0x0000FF)) {
                EXPECT_EQ(y, middle) << x;
                ++red;
            } else if (IsColour(image, x, y, 0x7F7F7F)) {
                EXPECT_TRUE(Contains(upperColumns, x)) << x << "," << y;
            } else {
                EXPECT_TRUE(IsColour(image, x, y, 0xFFFFFF)) << x << "," << y;
            }
        }
    }
    // The hundred samples are 0.01 apart and the last lies at 0.99, so the line ends just short of
    // the right edge. Nine tenths of the width leaves room for that.
    EXPECT_GT(red, (up.right - up.left) * 9 / 10);
    // Each inner grid column is dotted over the plot's height.
    for (int x : upperColumns) {
        // Columns that coincide with the frame are drawn over in black and show no dots.
        if (x <= up.left || x >= up.right - 1)
            continue;
        int grey = 0;
        for (int y = up.top + 1; y < up.bottom - 1; ++y)
            grey += IsColour(image, x, y, 0x7F7F7F) ? 1 : 0;
        // The dots leave gaps and the curve covers some of the column, so a third of the height is
        // demanded and not the whole.
        EXPECT_GE(grey, (up.bottom - up.top) / 3) << x;
    }

    // The lower chart: grid rows of its 0..1 axis too, and the markers' pixels near their points.
    const RECT& low = m_lower->GetPlotRect();
    const std::vector<int> lowerColumns = GridColumns(*m_lower);
    const float yScale = static_cast<float>(low.bottom - low.top);
    // Rows are counted upwards from the bottom of the plot, hence the sign of -1. The axis covers
    // exactly 0 to 1, so the plot's height serves as the scale.
    const std::vector<int> lowerRows = StepPositions(0.0F, 1.0F, m_lower->GetYAxis(1)->GetGridDivision(), low.bottom, yScale, -1);
    const auto& points = m_markers->GetPoints();
    ASSERT_EQ(points.GetSize(), 5);
    // A pixel belongs to a marker if it is within 5 pixels of a point both across and down, which
    // is the marker size of 4 and one pixel to spare.
    auto nearMarker = [&](int x, int y) {
        for (int i = 0; i < points.GetSize(); ++i)
            if (std::abs(x - CTTruncToInt(points.GetAt(i).X)) <= 5 && std::abs(y - CTTruncToInt(points.GetAt(i).Y)) <= 5)
                return true;
        return false;
    };
    for (int y = low.top + 1; y < low.bottom - 1; ++y) {
        for (int x = low.left + 1; x < low.right - 1; ++x) {
            if (IsColour(image, x, y, 0x7F7F7F)) {
                EXPECT_TRUE(Contains(lowerColumns, x) || Contains(lowerRows, y)) << x << "," << y;
            } else if (!IsColour(image, x, y, 0xFFFFFF)) {
                EXPECT_TRUE(nearMarker(x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(GraphWndRendering, MarkersShowTheirFillAtTheCentreAndTheOutlineAtTheEdge)
{
    const QImage image = Render();
    // The data's range updates keep the uniform curve's step but not at the cost of its markers.
    EXPECT_EQ(m_markers->GetDrawStyle(), CChartCurve::DRAW_MARKERS);
    const auto& points = m_markers->GetPoints();
    ASSERT_EQ(points.GetSize(), 5);
    for (int i = 1; i < points.GetSize(); ++i) {   // the first stands on the frame
        SCOPED_TRACE(i);
        const int x = CTTruncToInt(points.GetAt(i).X);
        const int y = CTTruncToInt(points.GetAt(i).Y);
        EXPECT_TRUE(IsColour(image, x, y, 0xFF0000));
        // The outline is looked for 4 pixels from the centre because the fixture sets the marker
        // size to 4.
        EXPECT_TRUE(IsColour(image, x + 4, y, 0x00FF00));
        EXPECT_TRUE(IsColour(image, x, y + 4, 0x00FF00));
    }
}

TEST_F(GraphWndRendering, XDivisionsStandAsFourPixelTicksBelowTheAxisWithTheirValues)
{
    const QImage image = Render();
    const RECT& axis = m_lower->GetXAxis()->GetAxisRect();
    const RECT& plot = m_lower->GetPlotRect();
    EXPECT_EQ(axis.top, plot.bottom);
    const int divisions = m_lower->GetXAxis()->GetLabelDivision();
    // The lower chart shows X from 0 to 1, so the axis width in pixels is also the number of
    // pixels per unit.
    const float scale = static_cast<float>(axis.right - axis.left);
    const std::vector<int> ticks = StepPositions(0.0F, 1.0F, divisions, axis.left, scale, 1);
    // Dividing the axis into n parts takes n + 1 ticks, as both ends have one.
    ASSERT_EQ(static_cast<int>(ticks.size()), divisions + 1);
    const int textTop = axis.top + 4 + m_lower->GetXAxis()->GetTextOffset();
    for (int x : ticks) {
        SCOPED_TRACE(x);
        // The image has 400 columns, so a tick beyond the last one is held to column 399 and its
        // line is not checked. Its text is still looked for around that column.
        const int column = std::min(x, 399);
        if (x < 400) {
            for (int y = axis.top; y < axis.top + 4; ++y)
                EXPECT_TRUE(IsColour(image, column, y, 0x000000)) << y;
            // The row after the four tick rows must not be black, which fixes the tick's length
            // from above as well.
            EXPECT_FALSE(IsColour(image, column, axis.top + 4, 0x000000));
        }
        int text = 0;
        for (int y = textTop; y < textTop + 14; ++y)
            for (int dx = -20; dx <= 20; ++dx)
                if (column + dx >= 0 && column + dx < 400 && qGray(image.pixel(column + dx, y)) < 100)
                    ++text;
        EXPECT_GT(text, 5);
    }
    // The upper chart's hidden divisions leave the space under its plot to the gap.
    const RECT& up = m_upper->GetPlotRect();
    EXPECT_TRUE(IsColour(image, (up.left + up.right) / 2, up.bottom + 1, GetSysColor(COLOR_BTNFACE)));
}

TEST(GraphWndRenderingZeroSpans, FlatSinglePointAndEmptyChartsPaintWithoutGridAlongTheZeroSpan)
{
    SHostedWindow hosted(300, 400);
    CGraphWnd& window = *hosted.window;
    CGraphChart* flat = AddChart(window);
    // Three ways to a zero span: equal values give no Y span, a single point gives neither an X
    // nor a Y span, and the empty chart has no Y data. A scale computed by plain division would
    // divide by zero here.
    AddUniformCurve(GroupOf(*flat), {2.0F, 2.0F, 2.0F}, 0.0F, 1.0F);
    CGraphChart* single = AddChart(window);
    CChartCurve* point = AddXYCurve(GroupOf(*single), {3.0F}, {7.0F});
    point->SetDrawStyle(CChartCurve::DRAW_MARKERS);
    point->GetStyle()->m_nMarkerType = 4;
    point->GetStyle()->m_fMarkerSize = 3.0F;
    point->GetStyle()->m_crMarkerOutline = 0x00FF00;   // apart from the grid's grey
    CGraphChart* empty = AddChart(window);
    window.RecalcLayout();
    QImage image(300, 400, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    window.render(&image);

    // The single point: both spans are zero, the marker sits in the middle and there is no grid.
    const RECT& p = single->GetPlotRect();
    const int cx = p.left + CTTruncToInt(static_cast<float>(p.right - p.left) / 2.0F);
    const int cy = p.bottom - CTTruncToInt(static_cast<float>(p.bottom - p.top) / 2.0F);
    // The fill colour was not set for this marker, so the blue found here is the style's default.
    EXPECT_TRUE(IsColour(image, cx, cy, 0xFF0000));
    for (CGraphChart* chart : {flat, single, empty}) {
        const RECT& r = chart->GetPlotRect();
        int greyRows = 0;
        for (int y = r.top + 1; y < r.bottom - 1; ++y) {
            bool rowGrey = true;
            // A dotted line leaves no two neighbouring pixels blank, so a row counts as a grid
            // line if each pair holds a grey pixel. The dots of vertical grid lines fill single
            // columns and cannot make a whole row pass.
            for (int x = r.left + 1; x < r.right - 1 && rowGrey; x += 2)
                rowGrey = IsColour(image, x, y, 0x7F7F7F) || IsColour(image, x + 1, y, 0x7F7F7F);
            greyRows += rowGrey ? 1 : 0;
        }
        EXPECT_EQ(greyRows, 0);   // no Y grid over a zero Y span
        // The black corners show that the frame was drawn, so the missing grid lines are not due
        // to a chart that was left out.
        EXPECT_TRUE(IsColour(image, r.left, r.top, 0x000000));
        EXPECT_TRUE(IsColour(image, r.right - 1, r.bottom - 1, 0x000000));
    }
    // The single point's X span is zero too: no grid column either.
    for (int x = p.left + 1; x < p.right - 1; ++x)
        for (int y = p.top + 1; y < p.bottom - 1; ++y)
            EXPECT_FALSE(IsColour(image, x, y, 0x7F7F7F)) << x << "," << y;
}
