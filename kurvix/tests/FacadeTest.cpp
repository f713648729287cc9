// The facade: structure calls with their failure values, styles, tool modes and texts.
#include "kurvix/engine/ChartDraw.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/ChartTools.h"
#include "kurvix/engine/Kurvix.h"
#include "kurvix/tests/ChartTestHost.h"

#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <string>
#include <vector>

using namespace NChart;
using kurvix_test::CTestHost;

namespace {

// Other tests set one or two fields and leave the rest as they come, so a changed default alters
// what they work with.
TEST(KurvixFacade, CurveStyleDefaults)
{
    const SCurveStyle style;
    EXPECT_EQ(style.lineWidth, 1.0f);
    EXPECT_EQ(style.markerSize, 2.0f);
    EXPECT_EQ(style.lineColor, 0u);
    EXPECT_EQ(style.markerOutlineColor, RGB(127, 127, 127));
    EXPECT_EQ(style.markerFillColor, RGB(0, 0, 255));
    EXPECT_EQ(style.reserved, 0);
    EXPECT_EQ(style.penStyle, 0);
    EXPECT_EQ(style.drawMode, 1);
    EXPECT_EQ(style.markerShape, 4);
}

TEST(KurvixFacade, WithoutAGraphEveryCallFailsQuietly)
{
    // Without OnInitialUpdate there is no graph behind the facade. The failure value depends on
    // the call: -1 for a pane or curve, 0 for a group. Ids start at 1, so neither can be taken for
    // a real one.
    CChartInterface chart;
    EXPECT_EQ(chart.CreatePane(), -1);
    EXPECT_EQ(chart.RemovePane(1), 0);
    EXPECT_EQ(chart.CreateGroup(1, 0), 0);
    EXPECT_EQ(chart.CreateCurve(1, 0, 1), -1);
    EXPECT_EQ(chart.SetTitleText(L"x"), 0);
    EXPECT_EQ(chart.GetHitTestCode(), 0);
    EXPECT_EQ(chart.OnLButtonDown(0, POINT{1, 1}), 0);
    EXPECT_EQ(chart.UpdateData(), 0);
}

TEST(KurvixFacade, StructureFailures)
{
    CTestHost host;
    const int pane = host.CreatePane();
    // A missing pane gives -1, whereas an axis that is already there gives 0, as the second call
    // for the same pane below shows.
    EXPECT_EQ(host.CreateSecondaryAxis(99), -1);
    EXPECT_EQ(host.IsSecondaryAxisPresent(pane), 0);
    EXPECT_EQ(host.CreateSecondaryAxis(pane), 1);
    EXPECT_EQ(host.CreateSecondaryAxis(pane), 0);
    EXPECT_EQ(host.IsSecondaryAxisPresent(pane), 1);
    EXPECT_EQ(host.CreateGroup(99, 0), 0);
    const int group = host.CreateGroup(pane, 1);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(host.CreateGroup(pane, 1), 2);   // group ids count per axis
    // The same id as the first group of the secondary axis: a group is identified by pane, axis
    // and id together, not by the id alone.
    EXPECT_EQ(host.CreateGroup(pane, 0), 1);
    EXPECT_EQ(host.CreateCurve(pane, 1, 99), -1);
    const int curve = host.CreateCurve(pane, 1, group);
    EXPECT_EQ(curve, 1);
    // The kind has to be 0 for X or 1 for Y.
    EXPECT_EQ(host.SetCurveDataSize(pane, 1, group, curve, 2, 10), -1);
    EXPECT_EQ(host.SetCurveDataSize(pane, 1, group, curve, 1, 10), 1);
    EXPECT_EQ(host.SetCurveDataSize(pane, 1, group, curve, 0, 10), -1);   // no X data yet
    // Here the curve id is unknown, and in the next call the group id; both are refused with -1.
    EXPECT_EQ(host.SetXData(pane, 1, group, 7, 0, 1), -1);
    EXPECT_EQ(host.SetCurveBlockSize(pane, 1, 5, curve, 10), -1);
    SCurveStyle style;
    EXPECT_EQ(host.GetCurveStyle(pane, 1, group, 9, style), 0);
    EXPECT_EQ(host.SetYRange(99, 0, 1), 0);
    double min = 0, max = 0;
    EXPECT_EQ(host.GetYRange(99, min, max), 0);
    EXPECT_EQ(host.GetYAxisLabel(99, 0), nullptr);
    EXPECT_EQ(host.SetYAxisUnit(L"V", 99, 0), 0);
    EXPECT_EQ(host.ResetAxis(99, 0), 0);
    // Resetting takes away the secondary axis and also the groups of the primary one, so ids
    // obtained before it no longer lead anywhere.
    EXPECT_EQ(host.ResetPane(pane), 1);
    EXPECT_EQ(host.IsSecondaryAxisPresent(pane), 0);
    EXPECT_EQ(host.CreateCurve(pane, 0, 1), -1);   // the primary axis's groups went too
}

TEST(KurvixFacade, TextsAndStyleRoundTrip)
{
    CTestHost host;
    const int pane = host.CreatePane();
    EXPECT_EQ(host.GetTitleText(), L"Graph");
    EXPECT_EQ(host.SetTitleText(L"History"), 1);
    EXPECT_EQ(host.GetTitleText(), L"History");
    EXPECT_EQ(host.SetYAxisLabel(L"Height", pane, 0), 1);
    EXPECT_EQ(host.SetYAxisUnit(L"m", pane, 0), 1);
    // The getter returns a pointer, null when the pane or the axis does not exist, so callers have
    // to check it before reading the text.
    EXPECT_EQ(*host.GetYAxisLabel(pane, 0), L"Height");
    EXPECT_EQ(*host.GetYAxisUnit(pane, 0), L"m");
    EXPECT_EQ(host.GetYAxisLabel(pane, 1), nullptr);   // no secondary axis
    const int group = host.CreateGroup(pane, 0);
    const int curve = host.CreateCurve(pane, 0, group);
    SCurveStyle style;
    style.lineWidth = 2.5f;
    style.markerShape = 3;
    EXPECT_EQ(host.SetCurveStyle(pane, 0, group, curve, style), 1);
    // Starts with the defaults 1.0 and 4, so the values 2.5 and 3 can only come from the call.
    SCurveStyle back;
    EXPECT_EQ(host.GetCurveStyle(pane, 0, group, curve, back), 1);
    EXPECT_EQ(back.lineWidth, 2.5f);
    EXPECT_EQ(back.markerShape, 3);
}

TEST(KurvixFacade, LogicalFontsBecomeQtFonts)
{
    LOGFONTW font;
    const std::u16string face = u"Liberation Sans";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    // A negative height is the character height in pixels, so -17 has to become a pixel size of 17
    // and come back negative.
    font.lfHeight = -17;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfStrikeOut = 1;
    const QFont qfont = ToQFont(font);
    EXPECT_EQ(qfont.family(), QString("Liberation Sans"));
    EXPECT_EQ(qfont.pixelSize(), 17);
    EXPECT_EQ(qfont.weight(), QFont::Bold);
    EXPECT_TRUE(qfont.italic());
    EXPECT_FALSE(qfont.underline());
    EXPECT_TRUE(qfont.strikeOut());
    const LOGFONTW back = FromQFont(qfont);
    EXPECT_EQ(back.lfHeight, -17);
    EXPECT_EQ(back.lfWeight, 700);
    EXPECT_EQ(std::u16string(back.lfFaceName), face);

    CTestHost host;
    host.SetTitleFont(font);
    LOGFONTW title;
    host.GetTitleFont(title);
    // The whole structure is compared, so no field may get lost between setting and reading the
    // title font.
    EXPECT_EQ(title, font);
}

TEST(KurvixFacade, ShortenedTextsEndInThreeDots)
{
    const LOGFONTW font = SystemMessageFont();
    const std::wstring text = L"A rather long axis label";
    EXPECT_EQ(ShortenText(font, text, 10000), text);
    // Half the full width forces a cut. The dots have to fit into the limit along with the
    // remaining letters, which the last check measures.
    const std::wstring shortened = ShortenText(font, text, TextWidth(font, text) / 2);
    // Has to stop the test here, because size() - 3 would wrap around for a shorter text.
    ASSERT_GE(shortened.size(), 3u);
    EXPECT_EQ(shortened.substr(shortened.size() - 3), L"...");
    EXPECT_LE(TextWidth(font, shortened), TextWidth(font, text) / 2);
}

TEST(KurvixFacade, AZeroWidthXRangeWidensByHalfAStep)
{
    CTestHost host;
    host.AddLineCurve({1, 2, 3, 4}, 0, 2);
    host.UpdateData();
    // The values lie 2 apart, so half a step is 1 and the range becomes 5 ... 6. The lower end
    // stays where it was set.
    host.SetXRange(5, 5);
    double min = 0, max = 0;
    host.GetXRange(min, max);
    EXPECT_EQ(min, 5);
    EXPECT_EQ(max, 6);
}

TEST(KurvixFacade, ToolModes)
{
    CTestHost host;
    EXPECT_EQ(host.GetInputToolMode(), 1);
    // An unknown mode is refused with -1 and leaves the current one in force.
    EXPECT_EQ(host.SetInputToolMode(10), -1);
    EXPECT_EQ(host.GetInputToolMode(), 1);
    // Switching the input tool off takes the base tool with it, as the two checks below show.
    EXPECT_EQ(host.SetInputToolMode(0), 0);
    EXPECT_EQ(host.GetInputToolMode(), 0);
    EXPECT_EQ(host.GetBaseToolMode(), 0);
    // The result is the requested mode less one, not the former mode: the mode was 0 before this
    // call, yet it returns 3. Modes 0 and 1 both return 0.
    EXPECT_EQ(host.SetInputToolMode(4), 3);
    EXPECT_EQ(host.GetInputToolMode(), 4);
    EXPECT_EQ(host.GetBaseToolMode(), 1);   // the cursors need the curve select tool
    for (int mode = 1; mode <= 9; ++mode) {
        EXPECT_EQ(host.SetInputToolMode(mode), mode - 1);
        EXPECT_EQ(host.GetInputToolMode(), mode);
    }
    EXPECT_EQ(host.SetGraphToolMode(2), -1);
    EXPECT_EQ(host.SetGraphToolMode(1), 0);
    EXPECT_EQ(host.GetGraphToolMode(), 1);
    EXPECT_EQ(host.SetBaseToolMode(0), 0);
    EXPECT_EQ(host.GetBaseToolMode(), 0);
}

TEST(KurvixFacade, DrawWithAnXRangeServesThatDrawingOnly)
{
    CTestHost host;
    host.AddLineCurve({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    host.UpdateData();
    QImage image(400, 300, QImage::Format_ARGB32);
    QPainter painter(&image);
    RECT rect{0, 0, 400, 300};
    // The limits go in by pointer; Render passes null for both, which draws with the current
    // range.
    double lo = 2, hi = 4;
    host.Draw(painter, rect, 0, &lo, &hi, 1);
    painter.end();
    // The first tick at 2 shows that the axis was drawn for 2 ... 4, while the range read back
    // below is still 0 ... 10.
    EXPECT_NEAR(host.GetGraph()->GetXAxis()->GetLastTicks().front(), 2, 1e-6);
    double min = 0, max = 0;
    host.GetXRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 10);
}

TEST(KurvixFacade, ADrawingsOwnXRangeIsResampledAndTheCurrentOneRestored)
{
    CTestHost host;
    std::vector<double> values(100'000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = double(i % 7);
    host.AddLineCurve(values);
    host.UpdateData();
    const NChart::CChartCurve* curve = host.FindCurve(1, 0, 1, 1);
    // Remembered to compare with after the drawing: the points for the whole range must be back by
    // then.
    const size_t wholeRange = curve->GetData().size();
    host.Render(600, 300);   // stores the layout
    const RECT chart = host.GetGraph()->GetPaneAt(0)->GetChartRect();
    QImage image(600, 300, QImage::Format_ARGB32);
    QPainter painter(&image);
    RECT rect{0, 0, 600, 300};
    double lo = 1000, hi = 1100;
    // Drawn without storing the layout, so the chart rectangle taken from the drawing before still
    // applies.
    host.Draw(painter, rect, 0, &lo, &hi, 0);
    painter.end();
    const auto inside = std::count_if(curve->GetPixelPoints().begin(), curve->GetPixelPoints().end(),
                                      [&](const POINT& pt) { return pt.x >= chart.left && pt.x < chart.right; });
    // The range is a thousandth of the curve, so points sampled for the whole curve would leave
    // few in the chart. So many can only come from sampling for this drawing.
    EXPECT_GT(inside, 100);   // every value of the narrow range
    EXPECT_EQ(curve->GetData().size(), wholeRange);
    // A last point beyond 99,000 shows that these are the points of the whole curve and not those
    // of 1000 ... 1100.
    EXPECT_GT(curve->GetData().back().x, 99'000);
}

}  // namespace

namespace {

// A graph of the host's own class, as the history viewer installs one.
class COwnGraph : public CKurvix {
public:
    explicit COwnGraph(int* deleted) : m_pDeleted(deleted) {}
    // Counts through a pointer, so the counter has to outlive every graph that holds it.
    ~COwnGraph() override { ++*m_pDeleted; }

private:
    int* m_pDeleted;
};

class COwnGraphHost : public CChartInterface {
public:
    explicit COwnGraphHost(int* deleted) : m_pDeleted(deleted) {}
    int OnInitialUpdate() override
    {
        // Attached before the base class runs its set-up, which then works with this graph instead
        // of one of the default class.
        first = AttachGraph(new COwnGraph(m_pDeleted));
        auto* spare = new COwnGraph(m_pDeleted);
        second = AttachGraph(spare);
        // A refused graph remains the caller's, who has to delete it. An accepted one must not be
        // deleted here, since the chart frees it.
        delete spare;
        return CChartInterface::OnInitialUpdate();
    }
    // Both flags start as the opposite of what the test expects, so they pass only if AttachGraph
    // really set them.
    bool first = false;
    bool second = true;

private:
    int* m_pDeleted;
};

TEST(KurvixFacade, AHostInstallsAGraphOfItsOwnClassOnce)
{
    // Declared outside the inner block, because the installed graph still writes to it while the
    // host is being destroyed.
    int deleted = 0;
    {
        COwnGraphHost host(&deleted);
        EXPECT_EQ(host.OnInitialUpdate(), 1);
        EXPECT_TRUE(host.first);
        EXPECT_FALSE(host.second);
        EXPECT_EQ(deleted, 1);   // the spare, refused
        ASSERT_NE(dynamic_cast<COwnGraph*>(host.GetGraph()), nullptr);
        // The graph was connected to its host during the set-up, without a call to
        // SetInterfacePtr.
        EXPECT_EQ(host.GetGraph()->GetInterface(), &host);
        EXPECT_EQ(host.CreatePane(), 1);
    }
    // The spare and the installed graph, each deleted once; the second went together with the host
    // at the end of the block.
    EXPECT_EQ(deleted, 2);
}

}  // namespace
