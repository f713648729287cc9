/*
 * Drives a graph window and its charts with real pages and checks ranges, selection, cursors,
 * menus, dialogs and saved files. A laid-out graph with X and Y fixed at 0 to 10 serves as the
 * common start, so a test can turn a pixel into a value, press or drag there and compare the
 * ranges that result. Two subclasses stand in for the user's menu choice and for the main frame,
 * and dialogs are answered by a recorder. Many tests also read the log of change notifications,
 * which they clear right before the step of interest so that set-up noise is not counted. Add Plot
 * and Cross Graph keep their source chart in a global object, which is why the fixture resets it
 * after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>

#include <QCursor>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>

#include "fotrix/DisplayParams.h"
#include "orvane/controls/AppendOverwriteDlg.h"
#include "orvane/controls/MessageBoxDlg.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/KyvMDIFrameWnd.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Files.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "zam/TGraphics.h"
#include "zam/Wnd.h"

namespace kyv_graph_wnd_test {

using namespace kyv_page_graph_fixture;
namespace fs = std::filesystem;

// Gives n values rising by 1: Ramp(3, 1) is 1, 2, 3, and n of 0 gives an empty vector. n must not
// be negative, because the cast to an unsigned size would ask for a huge allocation.
std::vector<float> Ramp(int n, float from = 0.0F)
{
    std::vector<float> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        y[static_cast<std::size_t>(i)] = from + static_cast<float>(i);
    return y;
}

// A laid-out graph of a 3-line page on X 0..10 and Y 0..10, both fixed.
struct SLaidOut : SPageGraph {
    // Line k holds X + k, so the first line reads the same as X. Tests use that: a cursor at X 2
    // meets the first line at Y 2.
    std::unique_ptr<CLineDataPage> page = MakeLinePage({Ramp(11), Ramp(11, 1), Ramp(11, 2)}, true);
    explicit SLaidOut(CKyvGraphWnd* made = nullptr) : SPageGraph(made)
    {
        Show(*page);
        window->SetSharedXDataRange(BOOL{1});
        // Auto scaling goes off before the limits are set, on X here and on Y below, so that the
        // data cannot replace the fixed 0 to 10.
        window->SetSharedXDataRangeAutoScale(0);
        float x0 = 0.0F;
        float x1 = 10.0F;
        window->SetSharedXDataRange(&x0, &x1);
        chart->SetSharedYDataRangeAutoScale(0);
        float y0 = 0.0F;
        float y1 = 10.0F;
        chart->SetSharedYDataRange(&y0, &y1);
        // The tests translate between values and pixels, which needs a plot rectangle. The layout
        // therefore comes before the curves are processed and the chart is updated.
        Layout(500, 400);
        for (int i = 0; i < group->GetCurveSize(); ++i)
            Data(i).ProcessData();
        chart->UpdateDisplay(chart, nullptr);
        // A new window has no selected chart (index -1), and the selection calls in the tests work
        // on the selected one.
        window->SetSelectedChartndex(0, 0);
    }
    // Width of the shared X range: 10 after construction, less after zooming in and more after
    // zooming out.
    float XSpan() const
    {
        float min = 0.0F;
        float max = 0.0F;
        window->GetSharedXDataRange(&min, &max);
        return max - min;
    }
    // Integer division can put this pixel up to half a pixel off the true middle. Tests that need
    // its X value convert the pixel instead of assuming 5.
    POINT Centre() const
    {
        const RECT& plot = chart->GetPlotRect();
        return POINT{(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2};
    }
};

// A window whose pop-up menus are answered from a script and which can be a real-time one.
class CScriptedGraphWnd : public CKyvGraphWnd {
public:
    int GetRealTime() const override { return m_nRealTime; }
    // Keeps a copy of the menu and returns the scripted answer at once, so no real menu waits for
    // a user.
    UINT TrackPopupMenu(const CMenu& menu, UINT, const POINT&) override
    {
        m_menus.push_back(menu);
        return m_nAnswer;
    }
    int m_nRealTime = 0;
    UINT m_nAnswer = 0;
    std::vector<CMenu> m_menus;
};

// The main frame of the analysis program as far as the cross graph goes.
class CCrossGraphFrame : public CKyvMDIFrameWnd {
public:
    // Records the pair in the order received, X page first, and reports success without opening a
    // window. The pointers are not owned and are good only while the graphs showing those pages
    // live.
    int OpenCrossGraphWindow(CKyvPage* xPage, CKyvPage* yPage) override
    {
        m_opened.emplace_back(xPage, yPage);
        return 1;
    }
    std::vector<std::pair<CKyvPage*, CKyvPage*>> m_opened;
};

// Looks only at the top level and takes the first exact match. The result points to the item
// itself rather than to a copy, so the menu has to stay alive and unchanged while it is used.
const CMenu::SItem* FindItem(const CMenu& menu, const std::wstring& text)
{
    for (const auto& item : menu.GetItems())
        if (item.text == text)
            return &item;
    return nullptr;
}

// Finds the popup first and then the entry inside it. A result of 0 means that either of them is
// missing, so callers cannot tell which.
UINT IdOf(const CMenu& menu, const std::wstring& popup, const std::wstring& entry)
{
    const CMenu::SItem* sub = FindItem(menu, popup);
    if (sub == nullptr)
        return 0;
    for (const auto& item : sub->subItems)
        if (item.text == entry)
            return item.nID;
    return 0;
}

// Reads in binary mode so that line ends are not translated and two results can be compared byte
// for byte. A file that cannot be opened gives an empty string.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the pages by reading the file back through the file processor, so the number also shows
// that the file can still be parsed.
int PagesIn(const fs::path& path)
{
    CKyvFileProcessor processor(path.wstring().c_str());
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    return static_cast<int>(pages.size());
}

class KyvGraphWnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fotrix::CDisplayParams::Init(); }
    // Runs after the test body, when the graphs local to it are already destroyed. A test that
    // ends with Add Plot still active leaves the global pointing at such a chart, and the next
    // test would start with a dangling source.
    void TearDown() override
    {
        COrvaneGlobal::GetInstance()->m_pAddPlotSourceChart = nullptr;
        COrvaneGlobal::GetInstance()->m_pAddPlotSourceWnd = nullptr;
    }
};

}  // namespace kyv_graph_wnd_test

using namespace kyv_graph_wnd_test;

TEST_F(KyvGraphWnd, DefaultsOfANewWindow)
{
    CKyvGraphWnd window;
    EXPECT_EQ(window.GetNoOfCurvesToDisplay(), 512);
    EXPECT_EQ(window.GetDisplayedCurveStartIndex(), 1);
    EXPECT_EQ(window.GetSelectedAxis(), 1);
    EXPECT_EQ(window.GetCurveInColor(), 1);
    EXPECT_EQ(window.GetPrintPageInfo(), 1);
    EXPECT_EQ(window.GetRealTime(), 0);
    EXPECT_EQ(window.GetSelectedChartIndex(), -1);
    auto channel = CKyvGraphWnd::CreateChannelInfo();
    EXPECT_EQ(channel->nChannelId, -1);
    EXPECT_EQ(channel->dFactor, 1.0);
}

TEST_F(KyvGraphWnd, PageItemsOfChannels)
{
    auto page = MakeLinePage({{1, 2}}, true);
    CKyvGraphWnd window;
    auto* item = new CKyvPageItem;
    // The copy keeps the page's identity, so the lookup further down can use the id taken from the
    // original page and still find the item holding the copy.
    item->SetPage(page->GetCopy(CKyvPage::kCopySameIdentity));
    // Both levels grow to fit the indices: channel 2 makes 3 channels, and position 1 makes 2
    // places in that channel. The place skipped at position 0 stays null, and an index past the
    // end also reads as null.
    window.SetPageItem(item, 2, 1);
    EXPECT_EQ(window.GetChannelSize(), 3);
    EXPECT_EQ(window.GetGroupSize(2), 2);
    EXPECT_EQ(window.GetPageItem(2, 1), item);
    EXPECT_EQ(window.GetPageItem(2, 0), nullptr);
    EXPECT_EQ(window.GetPageItem(5, 0), nullptr);
    EXPECT_EQ(window.GetPageItem(item->GetPage()), item);
    GUID id{};
    page->GetPageId(id);
    EXPECT_EQ(window.GetPageItem(id), item);
    // Putting the same item into its own place again must neither add a reference nor drop the
    // last one, so the count stays at 1.
    window.SetPageItem(item, 2, 1);
    EXPECT_EQ(item->GetRefCount(), 1);
}

TEST_F(KyvGraphWnd, CursorModeAndZoomSwitchEachOtherOff)
{
    SLaidOut graph;
    graph.window->SetPanning(1);
    graph.window->SetZoomEnable(1);
    graph.log.m_ids.clear();
    // Turning on cursor mode puts the two lines at the ends of the shown range and the third in
    // the middle: 0, 10 and (0 + 10) / 2 = 5. It ends zooming and panning with one notification
    // for both.
    graph.window->SetCursorMode(1);
    EXPECT_EQ(graph.window->GetZoomEnable(), 0);
    EXPECT_EQ(graph.window->GetPanning(), 0);
    float l1 = 0.0F;
    float l2 = 0.0F;
    float t = 0.0F;
    graph.window->GetCursorModeRanges(l1, l2, t);
    EXPECT_EQ(l1, 0.0F);
    EXPECT_EQ(l2, 10.0F);
    EXPECT_EQ(t, 5.0F);
    EXPECT_EQ(graph.Count(NDataModified::CursorMode), 1);
    EXPECT_EQ(graph.Count(NDataModified::ZoomPanSwitched), 1);

    graph.window->SetPanning(1);
    graph.log.m_ids.clear();
    graph.window->SetZoomEnable(1);
    EXPECT_EQ(graph.window->GetCursorMode(), 0);
    EXPECT_EQ(graph.window->GetPanning(), 0);
    // The whole log is compared, so an extra, missing or reordered notification fails. Zoom and
    // pan are reported first, then the end of cursor mode, then the zoom itself.
    const std::vector<UINT> order{NDataModified::ZoomPanSwitched, NDataModified::CursorMode, NDataModified::InteractiveZoom};
    EXPECT_EQ(graph.log.m_ids, order);
}

TEST_F(KyvGraphWnd, SelectionWalksTheVisibleCurvesOfEveryGroup)
{
    SLaidOut graph;
    auto second = MakeLinePage({Ramp(11), Ramp(11)}, true, 1.0F, 1.0F, 0.0F, 9);
    auto* group2 = dynamic_cast<CKyvPageCurveGroup*>(graph.axis->CreateGroupAt(-1));
    group2->AddPage(second.get());
    CKyvGraphWnd& window = *graph.window;
    window.SetSelectLines(1, 0);
    window.SetSelectedCurveIndex(1, 0);
    window.SelectNextCurve();
    EXPECT_EQ(window.GetSelectedCurveIndex(), 2);
    window.SelectNextCurve();   // the hidden average curve is skipped
    EXPECT_EQ(window.GetSelectedGroupIndex(), 1);
    EXPECT_EQ(window.GetSelectedCurveIndex(), 0);
    window.SelectNextCurve();
    EXPECT_EQ(window.GetSelectedCurveIndex(), 1);
    window.SelectNextCurve();   // past the last visible curve of the last group
    EXPECT_EQ(window.GetSelectLines(), 0);
    EXPECT_EQ(window.GetSelectedGroupIndex(), 0);
    EXPECT_EQ(window.GetSelectedCurveIndex(), 0);

    // The selection stands on the first line of the first group, so one step back leaves the list
    // at its front. That ends line selection just as running past the end did.
    window.SetSelectLines(1, 0);
    window.SelectPreviousCurve();   // wraps backward while lines are selected
    EXPECT_EQ(window.GetSelectLines(), 0);

    // Hiding the selected curve selects the next visible one.
    window.SetSelectLines(1, 0);
    window.SetSelectedCurveIndex(1, 0);
    // Nobody calls a select method here: hiding the curve alone has to move the selection on, so
    // the window reacts to the curve's visibility.
    graph.group->GetAtCurve(1)->SetVisible(0);
    EXPECT_EQ(window.GetSelectedCurveIndex(), 2);
    EXPECT_EQ(window.GetSelectedCurve(), graph.group->GetAtCurve(2));
    // A hidden curve is not kept by a new selection of the chart.
    window.SetSelectedCurveIndex(1, 0);
    window.SetSelectedChartndex(0, 0);
    EXPECT_EQ(window.GetSelectedCurveIndex(), 0);
    EXPECT_EQ(window.GetSelectedAxis(), 1);
}

TEST_F(KyvGraphWnd, SelectedLineRecordsOfSpectraPages)
{
    SLaidOut graph;
    // The outputs start at -1 so that the check for 0 proves the method writes them even when it
    // reports failure, as it does for a page without these records.
    float dx = -1.0F;
    float dy = -1.0F;
    float time = -1.0F;
    EXPECT_EQ(graph.window->GetSelectedCurveDxDy(dx, dy), 0);
    EXPECT_EQ(dx, 0.0F);
    EXPECT_EQ(graph.window->GetSelectedCurveTime(time), 0);

    auto page = MakeLinePage({Ramp(4), Ramp(4), Ramp(4)}, true, 1.0F, 1.0F, 0.0F, 5);
    page->m_pSpecDrift.resize(3);
    page->m_pSpecDrift[1].fValues[0] = 7.0F;
    page->m_pSpecDrift[1].fValues[3] = 0.25F;
    page->m_pSpecDrift[1].fValues[4] = -0.5F;
    page->m_pXCoords = {1, 2, 3};
    page->m_pYCoords = {4, 5, 6};
    // No layout is needed for this graph, since the values come from the page's records and not
    // from pixels.
    SPageGraph records;
    records.Show(*page);
    records.window->SetSelectedChartndex(0, 0);
    records.window->SetSelectedCurveIndex(1, 0);
    EXPECT_EQ(records.window->GetSelectedCurveDxDy(dx, dy), 1);
    EXPECT_EQ(dx, 0.25F);
    EXPECT_EQ(dy, -0.5F);
    EXPECT_EQ(records.window->GetSelectedCurveTime(time), 1);
    EXPECT_EQ(time, 7.0F);
    float x = 0.0F;
    float y = 0.0F;
    EXPECT_EQ(records.window->GetSelectedCurveIndices(x, y), 0);   // only while lines are selected
    records.window->SetSelectLines(1, 0);
    records.window->SetSelectedCurveIndex(1, 0);
    EXPECT_EQ(records.window->GetSelectedCurveIndices(x, y), 1);
    EXPECT_EQ(x, 2.0F);
    EXPECT_EQ(y, 5.0F);
}

TEST_F(KyvGraphWnd, CursorShapes)
{
    SLaidOut graph;
    EXPECT_EQ(graph.window->OnSetCursor(), 0);
    graph.window->SetZoomEnable(1);
    EXPECT_EQ(graph.window->OnSetCursor(), CKyvGraphWnd::IDC_ZOOM);
    EXPECT_EQ(graph.window->cursor().shape(), Qt::CrossCursor);
    // Zoom is not switched off by the test first. Asking for panning is enough to change the
    // pointer, and the same holds for Add Plot below while panning was on.
    graph.window->SetPanning(1);
    EXPECT_EQ(graph.window->OnSetCursor(), CKyvGraphWnd::IDC_PAN);
    EXPECT_EQ(graph.window->cursor().shape(), Qt::OpenHandCursor);
    graph.chart->InitiateAddPlot(1);
    EXPECT_EQ(graph.window->OnSetCursor(), CKyvGraphWnd::IDC_SELECT_PLOT);
    EXPECT_EQ(graph.window->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(KyvGraphWnd, ClickZoomsInAroundThePointAndControlClickOut)
{
    // halfWidth is a divisor, not a width: half the zoom box is the plot width divided by it. On a
    // 400 pixel plot 5 gives 80 pixels to each side and a span of 10 * 160 / 400 = 4, while 1
    // gives 400 to each side and a span of 20.
    struct Case { UINT flags; int halfWidth; const char* what; };
    for (const Case& c : {Case{0, 5, "in"}, Case{CKyvGraphChart::MK_CONTROL_FLAG, 1, "out"}}) {
        SCOPED_TRACE(c.what);
        SLaidOut graph;
        graph.window->SetZoomEnable(1);
        const POINT centre = graph.Centre();
        const RECT plot = graph.chart->GetPlotRect();
        const int width = plot.right - plot.left;
        // Taken before the click, because afterwards the same pixel stands for another value
        // unless the zoom kept it in the centre, which is checked below.
        const float centreX = graph.chart->GetXPointToXRange(centre.x);
        EXPECT_EQ(graph.chart->OnLButtonDown(c.flags, centre), 1);
        EXPECT_EQ(graph.chart->OnLButtonUp(c.flags, centre), 1);
        // Divides as integers to match zooming by whole pixels. A 403 pixel plot gives 80 to each
        // side, so the span is 10 * 160 / 403, about 3.97, and not exactly 4.
        const int half = width / c.halfWidth;
        EXPECT_NEAR(graph.XSpan(), 10.0F * static_cast<float>(2 * half) / static_cast<float>(width), 1e-4F);
        float min = 0.0F;
        float max = 0.0F;
        graph.window->GetSharedXDataRange(&min, &max);
        EXPECT_NEAR((min + max) / 2.0F, centreX, 1e-4F);
        EXPECT_EQ(graph.window->GetSharedXDataRangeAutoScale(), 0);
    }
}

// A press may miss the plot by up to 15 pixels on the left and still start a zoom; at 16 pixels it
// is refused and no zoom begins.
TEST_F(KyvGraphWnd, APressOutsideThePlotMarginConsumesNothing)
{
    SLaidOut graph;
    graph.window->SetZoomEnable(1);
    const RECT plot = graph.chart->GetPlotRect();
    EXPECT_EQ(graph.chart->OnLButtonDown(0, POINT{plot.left - 16, plot.top + 5}), 0);
    EXPECT_EQ(graph.chart->IsZooming(), 0);
    EXPECT_EQ(graph.chart->OnLButtonDown(0, POINT{plot.left - 15, plot.top + 5}), 1);
}

TEST_F(KyvGraphWnd, PanningMovesTheSharedRanges)
{
    SLaidOut graph;
    graph.window->SetPanning(1);
    const POINT from = graph.Centre();
    const RECT plot = graph.chart->GetPlotRect();
    // Panning returns 0 for the press and for the move although both take effect, so the return
    // value tells a caller only whether the event was consumed.
    EXPECT_EQ(graph.chart->OnLButtonDown(0, from), 0);
    // Dragging left by 50 shows higher X values, and dragging down by 40 shows higher Y values,
    // since pixel rows count downward. On a plot 400 pixels wide X starts at 10 * 50 / 400 = 1.25,
    // and the span stays 10.
    EXPECT_EQ(graph.chart->OnMouseMove(0, POINT{from.x - 50, from.y + 40}), 0);
    float min = 0.0F;
    float max = 0.0F;
    graph.window->GetSharedXDataRange(&min, &max);
    EXPECT_NEAR(min, 10.0F * 50.0F / static_cast<float>(plot.right - plot.left), 1e-4F);
    EXPECT_NEAR(max - min, 10.0F, 1e-4F);
    graph.chart->GetSharedYDataRange(&min, &max);
    EXPECT_NEAR(min, 10.0F * 40.0F / static_cast<float>(plot.bottom - plot.top), 1e-4F);
    EXPECT_EQ(graph.chart->GetSharedYDataRangeAutoScale(), 0);
    EXPECT_EQ(graph.window->GetSharedXDataRangeAutoScale(), 0);
    graph.chart->OnLButtonUp(0, POINT{from.x - 50, from.y + 40});
}

TEST_F(KyvGraphWnd, DraggingTheThreeCursors)
{
    // Cursors at 2, 8 and the third at 5.
    struct Case { int dragged; float to; float l1, l2, t; const char* what; };
    const Case cases[] = {
        {0, 6, 5, 8, 6, "line 1 between the third and line 2 takes the third's place"},
        {0, 9, 9, 9, 9, "line 1 past both collapses all three"},
        {0, 1, 1, 8, 5, "line 1 stays line 1"},
        {1, 3, 2, 5, 3, "line 2 between line 1 and the third"},
        {1, 1, 1, 1, 1, "line 2 before both"},
        {1, 9, 2, 9, 5, "line 2 stays line 2"},
        {2, 9, 2, 9, 8, "third past line 2"},
        {2, 1, 1, 8, 2, "third before line 1"},
        {2, 4, 2, 8, 4, "third between"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SLaidOut graph;
        CKyvGraphWnd& window = *graph.window;
        window.SetCursorMode(1);
        window.SetShowThirdVerticalCursor(1);
        window.SetCursorModeRanges(2.0F, 8.0F, 5.0F);
        const float at[] = {2.0F, 8.0F, 5.0F};
        // Presses on the very pixel of the cursor to be dragged, so that it is the nearest one and
        // the direction read back equals the row's index.
        const POINT press{graph.chart->GetXRangeToXPoint(at[c.dragged]), graph.Centre().y};
        graph.log.m_ids.clear();
        ASSERT_EQ(graph.chart->OnLButtonDown(0, press), 1);
        EXPECT_EQ(window.GetCursorDirection(), c.dragged);
        const int px = graph.chart->GetXRangeToXPoint(c.to);
        // A mouse position is a whole pixel, so the dragged cursor lands on the value of that
        // pixel and not exactly on the wanted one. This value replaces it in the comparison below.
        const float x = graph.chart->GetXPointToXRange(px);
        EXPECT_EQ(graph.chart->OnMouseMove(0, POINT{px, press.y}), 1);
        float l1 = 0.0F;
        float l2 = 0.0F;
        float t = 0.0F;
        window.GetCursorModeRanges(l1, l2, t);
        // A wanted value equal to the drag target belongs to a moved cursor and is compared with
        // the pixel's value. The others must have kept the exact number from the table.
        auto expect = [&](float wanted, float got) { EXPECT_NEAR(got, wanted == c.to ? x : wanted, 1e-5F); };
        expect(c.l1, l1);
        expect(c.l2, l2);
        expect(c.t, t);
        EXPECT_GE(graph.Count(NDataModified::SelectedCurve), 2);
    }
}

TEST_F(KyvGraphWnd, APressWithoutTheThirdCursorTakesTheNearerLineAndLine1Midway)
{
    // Line 2 sits an even number of pixels after line 1, so that one pixel is exactly midway.
    struct Case { int offset; int dragged; const char* what; };
    const Case cases[] = {
        {0, CKyvGraphWnd::CURSOR_LINE1, "exactly midway takes line 1"},
        {-1, CKyvGraphWnd::CURSOR_LINE1, "one pixel nearer line 1"},
        {1, CKyvGraphWnd::CURSOR_LINE2, "one pixel nearer line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SLaidOut graph;
        CKyvGraphWnd& window = *graph.window;
        window.SetCursorMode(1);
        const int pa = graph.chart->GetXRangeToXPoint(2.0F);
        int pb = graph.chart->GetXRangeToXPoint(8.0F);
        float l2 = 8.0F;
        if ((pb - pa) % 2 != 0) {
            l2 = graph.chart->GetXPointToXRange(pb + 1);
            pb = graph.chart->GetXRangeToXPoint(l2);
        }
        // The new position went from pixel to value and back to pixel. If rounding undid the
        // shift, the midway row would not test a tie, so the test stops here.
        ASSERT_EQ((pb - pa) % 2, 0);
        window.SetCursorModeRanges(2.0F, l2, 5.0F);
        const POINT press{(pa + pb) / 2 + c.offset, graph.Centre().y};
        ASSERT_EQ(graph.chart->OnLButtonDown(0, press), 1);
        EXPECT_EQ(window.GetCursorDirection(), c.dragged);
        graph.chart->OnLButtonUp(0, press);
    }
}

TEST_F(KyvGraphWnd, APressPutsThePointerOnTheSnappedPoint)
{
    SLaidOut graph;
    graph.window->SetCursorMode(1);
    graph.window->SetCursorModeRanges(2.0F, 8.0F, 5.0F);
    const int px = graph.chart->GetXRangeToXPoint(2.0F);
    // The press is 3 pixels beside the line and still takes hold of it. The pointer must then jump
    // to the line's own point on the curve and not stay where it was pressed.
    ASSERT_EQ(graph.chart->OnLButtonDown(0, POINT{px + 3, graph.Centre().y}), 1);
    POINT snapped{px, 0};
    KyvSnapPointToCurve(*graph.group->GetAtCurve(0), snapped);
    EXPECT_EQ(QCursor::pos(), graph.window->mapToGlobal(QPoint(snapped.x, snapped.y)));
    // The Y range of 10 is spread over fewer than 400 pixels, so one pixel is worth more than
    // 0.025. The tolerance leaves room for that rounding.
    EXPECT_NEAR(graph.chart->GetYPointToYRange(snapped.y), 2.0F, 0.1F);   // the first line's value at X 2
}

// Works on a bare curve without window or page, so the expected pixels follow from the data and
// the rectangle alone.
TEST(KyvSnapPointToCurve, PointsOfXDataSnapToTheLowestAtTheNearestXAtOrRight)
{
    auto* curve = new CChartCurve;
    curve->AddRef();
    curve->OnInitialUpdate();
    auto fill = [](const std::vector<float>& values) {
        auto* data = new CChartCurveData;
        data->SetSize(static_cast<int>(values.size()));
        std::copy(values.begin(), values.end(), data->GetData());
        return data;
    };
    // With the X values below these are the points (4, 5), (1, 1), (3, 3), (1, 2) and (2, 4). X is
    // unsorted and has 1 twice, so snapping cannot rely on the order of the data.
    curve->SetYData(fill({5.0F, 1.0F, 3.0F, 2.0F, 4.0F}));
    curve->SetXData(fill({4.0F, 1.0F, 3.0F, 1.0F, 2.0F}));
    ASSERT_EQ(curve->GetXMode(), 1);
    CChartCurve::SDataRange range;
    range.fXMin = 0.0F;
    range.fXMax = 4.0F;
    range.fYMin = 0.0F;
    range.fYMax = 5.0F;
    // 400 pixels over 4 units of X and 5 units of Y give the scale used below. The two points at X
    // 1 fall on rows 400 - 80 = 320 and 400 - 160 = 240, and the snap takes 240, the smaller row.
    curve->UpdateData(RECT{0, 0, 400, 400}, range);
    ASSERT_EQ(curve->GetPoints().GetSize(), 5);
    // Pixels: X 100 per unit, Y 80 per unit from the bottom.
    const struct {
        int x;
        POINT snapped;
    } cases[] = {
        {50, {100, 240}},    // two points at X 1: the higher on the screen
        {100, {100, 240}},
        {150, {200, 80}},
        {450, {400, 0}},     // beyond the last X: the last point
    };
    for (const auto& c : cases) {
        POINT p{c.x, 0};
        KyvSnapPointToCurve(*curve, p);
        EXPECT_EQ(p.x, c.snapped.x) << c.x;
        EXPECT_EQ(p.y, c.snapped.y) << c.x;
    }
    // Gives back the reference taken right after the curve was created.
    curve->Release(0);
}

TEST_F(KyvGraphWnd, CursorsAreDrawnAtTheirPixels)
{
    SLaidOut graph;
    CKyvGraphWnd& window = *graph.window;
    window.SetCursorMode(1);
    window.SetShowThirdVerticalCursor(1);
    window.SetCursorModeRanges(2.0F, 8.0F, 5.0F);
    QImage image(500, 400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the graphics object before the pixels of the image are read.
        CTGraphics dc(&image);
        graph.chart->DrawCursorModeLine(&dc);
    }
    auto at = [&](float x) {
        POINT p{graph.chart->GetXRangeToXPoint(x), 0};
        KyvSnapPointToCurve(*graph.group->GetAtCurve(0), p);
        return p;
    };
    const POINT p1 = at(2.0F);
    const POINT p2 = at(8.0F);
    const POINT p3 = at(5.0F);
    // Drops the alpha byte, so only red, green and blue are compared.
    auto colour = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFFU; };
    // The first two cursors are checked just beside their point on the curve. The third is checked
    // near the top of the plot, where a vertical line passes whatever the curve does, and 8 pixels
    // to its right the background must still be white.
    EXPECT_EQ(colour(p1.x + 2, p1.y + 2), ChartColor(CKyvGraphChart::CURSOR1_COLOUR).rgb() & 0xFFFFFFU);
    EXPECT_EQ(colour(p2.x + 2, p2.y + 2), ChartColor(CKyvGraphChart::CURSOR2_COLOUR).rgb() & 0xFFFFFFU);
    const RECT& plot = graph.chart->GetPlotRect();
    EXPECT_EQ(colour(p3.x, plot.top + 3), ChartColor(CKyvGraphChart::CURSOR3_COLOUR).rgb() & 0xFFFFFFU);
    EXPECT_EQ(colour(p3.x + 8, plot.top + 3), 0xFFFFFFU);

    // Cursors outside the shown range go back to its ends and middle.
    window.SetCursorModeRanges(-5.0F, 20.0F, 1.0F);
    // The positions are corrected even when there is nothing to draw on. The third cursor at 1
    // lies inside the range and is still put back to 5 along with the other two.
    graph.chart->DrawCursorModeLine(nullptr);
    float l1 = 0.0F;
    float l2 = 0.0F;
    float t = 0.0F;
    window.GetCursorModeRanges(l1, l2, t);
    EXPECT_EQ(l1, 0.0F);
    EXPECT_EQ(l2, 10.0F);
    EXPECT_EQ(t, 5.0F);
}

TEST_F(KyvGraphWnd, ARealTimeWindowOffersNoPageEntries)
{
    for (int realTime : {0, 1}) {
        SCOPED_TRACE(realTime);
        auto* window = new CScriptedGraphWnd;
        window->m_nRealTime = realTime;
        SLaidOut graph(window);
        CMenu menu;
        menu.CreatePopupMenu();
        const int added = graph.chart->QueryContextMenu(menu, 0, 1537, graph.Centre());
        EXPECT_EQ(added, realTime != 0 ? 5 : 11);
        // Each of these entries must be there for an ordinary window and absent for a real-time
        // one, so the comparison covers both passes of the loop.
        for (const wchar_t* entry : {L"Add Plot", L"Slicing", L"Page Info", L"Cross Graph", L"Change Page"})
            EXPECT_EQ(FindItem(menu, entry) != nullptr, realTime == 0);
        if (realTime == 0) {
            EXPECT_NE(IdOf(menu, L"Change Page", L"Primary Axis"), 0U);
            // Sub-item 0 is the primary axis and 1 the second. An axis that does not exist keeps
            // its entry but has it greyed, so positions in the submenu stay the same.
            EXPECT_EQ(FindItem(menu, L"Change Page")->subItems[0].nFlags & MF_GRAYED, 0U);
            EXPECT_EQ(FindItem(menu, L"Change Page")->subItems[1].nFlags & MF_GRAYED, MF_GRAYED);   // no second axis
            EXPECT_EQ(FindItem(menu, L"Slicing")->subItems[0].nFlags & MF_GRAYED, MF_GRAYED);
            EXPECT_EQ(FindItem(menu, L"Add Plot")->subItems[1].nFlags & MF_GRAYED, MF_GRAYED);   // no second axis
        }
    }
}

TEST_F(KyvGraphWnd, AddPlotRefusalsAndCompletion)
{
    // Created before any click, so that refusals are recorded instead of opening a message box
    // that waits for a user.
    RecordingDialogs dialogs;
    SLaidOut graph;
    CKyvGraphChart& chart = *graph.chart;
    chart.InitiateAddPlot(1);
    // Clicking the source chart itself is refused with a message. The mode stays active, and the
    // clicks on other charts below rely on that without starting Add Plot again.
    chart.HandleLButtonDown(graph.Centre());
    ASSERT_EQ(dialogs.Calls().size(), 1U);
    EXPECT_EQ(dialogs.Calls()[0].text, CLoadString(30044).GetResourceString());

    struct Case { const wchar_t* xUnit; const wchar_t* zUnit; const wchar_t* message; };
    // The source page has V along X and A for its values. Each row changes just one of the two, so
    // only the message for that unit can appear.
    const Case cases[] = {
        {L"s", L"A", L"Pages with different x units cannot be combined"},
        {L"V", L"m", L"Pages with different Y units cannot be combined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto other = MakeLinePage({Ramp(11)}, true, 1.0F, 1.0F, 0.0F, 3);
        other->SetXUnits(c.xUnit);
        other->SetZUnits(c.zUnit);
        SLaidOut target;
        target.axis->DeleteAllGroup();
        dynamic_cast<CKyvPageCurveGroup*>(target.axis->CreateGroupAt(-1))->AddPage(other.get());
        const std::size_t before = dialogs.Calls().size();
        target.chart->HandleLButtonDown(target.Centre());
        ASSERT_EQ(dialogs.Calls().size(), before + 1);
        EXPECT_EQ(dialogs.Calls().back().text, c.message);
    }

    SLaidOut target;
    auto other = MakeLinePage({Ramp(11), Ramp(11)}, true, 1.0F, 1.0F, 0.0F, 4);
    target.axis->DeleteAllGroup();
    dynamic_cast<CKyvPageCurveGroup*>(target.axis->CreateGroupAt(-1))->AddPage(other.get());
    // The target now shows a new page and also the page the source has already. Both are taken
    // over, so the source goes from 1 group to 3, and group 1 holds the two lines of the new page.
    dynamic_cast<CKyvPageCurveGroup*>(target.axis->CreateGroupAt(-1))->AddPage(graph.page.get());
    const std::size_t before = dialogs.Calls().size();
    target.chart->HandleLButtonDown(target.Centre());
    EXPECT_EQ(dialogs.Calls().size(), before);
    EXPECT_EQ(graph.axis->GetGroupSize(), 3);
    EXPECT_EQ(dynamic_cast<CKyvPageCurveGroup*>(graph.axis->GetGroupAt(1))->GetCurveSize(), 2);
    // Completing a plot does not leave the mode, so more plots can be picked. The global source
    // stays set too and is cleared by the fixture.
    EXPECT_EQ(chart.GetSelectType(), CKyvGraphChart::SELECT_ADD_PLOT);
    EXPECT_EQ(COrvaneGlobal::GetInstance()->m_pAddPlotSourceChart, &chart);
}

TEST_F(KyvGraphWnd, CrossGraphGoesToTheFrameWithTheXPageFirst)
{
    CCrossGraphFrame frame;
    SLaidOut source;
    SLaidOut target;
    auto yPage = MakeLinePage({Ramp(11)}, true, 1.0F, 1.0F, 0.0F, 6);
    target.axis->DeleteAllGroup();
    dynamic_cast<CKyvPageCurveGroup*>(target.axis->CreateGroupAt(-1))->AddPage(yPage.get());
    auto* holder = new QWidget;
    frame.GetMDIClient()->addSubWindow(holder);
    // The chart has to reach the main frame from its window, so the window is placed inside one of
    // the frame's sub-windows first.
    source.window->setParent(holder);

    CMenu menu;
    menu.CreatePopupMenu();
    source.chart->QueryContextMenu(menu, 0, 1537, source.Centre());
    ASSERT_EQ(source.chart->HandleContextCommands(IdOf(menu, L"Cross Graph", L"Primary Axis")), 1);
    EXPECT_EQ(source.chart->GetSelectType(), CKyvGraphChart::SELECT_CROSS_GRAPH);
    target.chart->HandleLButtonDown(target.Centre());
    ASSERT_EQ(frame.m_opened.size(), 1U);
    // The chart where the command was chosen supplies the X page and the chart clicked afterwards
    // the Y page.
    EXPECT_EQ(frame.m_opened[0].first, source.chart->GetKyvPagePageItem(1, 0));
    EXPECT_EQ(frame.m_opened[0].second, target.chart->GetKyvPagePageItem(1, 0));
    // Unlike Add Plot, one pick finishes a cross graph: the mode ends and the global source is
    // cleared.
    EXPECT_EQ(source.chart->GetSelectType(), CKyvGraphChart::SELECT_NONE);
    EXPECT_EQ(COrvaneGlobal::GetInstance()->m_pAddPlotSourceChart, nullptr);
    // Qt deletes child widgets together with their parent, so the window goes back to its own host
    // instead of being left under the frame.
    source.window->setParent(&source.host);
}

TEST_F(KyvGraphWnd, SlicingPageInfoAndBarGraphCommands)
{
    RecordingDialogs dialogs;
    SLaidOut graph;
    graph.chart->SlicePage(1);
    ASSERT_EQ(dialogs.Calls().size(), 1U);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Slicing is not applicable ");
    EXPECT_EQ(dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(dialogs.Calls()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);

    QString shown;
    // The text is taken while the dialog exists. The callback fills a local by reference, and
    // other kinds of dialog leave it unchanged.
    dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&dialog))
            shown = QString::fromStdWString(box->m_strText);
    });
    graph.chart->ShowPageInfo(1);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.contains("\r\n"));
    // Line ends must be a carriage return followed by a newline, so a newline after any other
    // character fails.
    EXPECT_FALSE(shown.contains(QRegularExpression("[^\r]\n")));

    // The order matters: the second text is offered only after the first pass has switched the
    // style. The menu is built afresh each time because its text follows the current style.
    for (const wchar_t* text : {L"Switch to Bar Graph", L"Switch to Normal Graph"}) {
        CMenu menu;
        menu.CreatePopupMenu();
        graph.chart->QueryContextMenu(menu, 0, 1537, graph.Centre());
        const CMenu::SItem* item = FindItem(menu, text);
        ASSERT_NE(item, nullptr) << QString::fromWCharArray(text).toStdString();
        const int before = graph.chart->GetChartStyle();
        graph.chart->HandleContextCommands(item->nID);
        EXPECT_NE(graph.chart->GetChartStyle(), before);
        int style = -1;
        // The first curve must have taken the new style as well, not just the chart.
        graph.group->GetAtCurve(0)->GetChartStyle(&style);
        EXPECT_EQ(style, graph.chart->GetChartStyle());
    }
}

TEST_F(KyvGraphWnd, SaveFileAsOntoAnExistingFile)
{
    lumo_test::TestFolder folder("kyvsave");
    const fs::path path = folder / "saved.wz4";
    SLaidOut graph;
    auto existing = MakeLinePage({Ramp(5)}, true, 1.0F, 1.0F, 0.0F, 42);
    // Puts the file back to a single page before each answer. A failed assertion leaves only this
    // lambda, so the failure is recorded but the test goes on.
    auto write = [&] {
        CKyvFileProcessor processor;
        std::list<CKyvPage*> pages{existing.get()};
        ASSERT_EQ(processor.PutImageFile(path.wstring().c_str(), &pages, 1), 1);
    };
    // Runs one save with a fresh recorder. The file dialog is given the path, and the question
    // about the existing file gets the wanted answer; any value other than append or overwrite
    // cancels.
    auto save = [&](int answer) {
        RecordingDialogs dialogs;
        dialogs.OnDialog([&](QDialog& dialog) {
            if (auto* files = dynamic_cast<QFileDialog*>(&dialog))
                files->selectFile(QString::fromStdString(path.string()));
            if (auto* question = dynamic_cast<CAppendOverwriteDlg*>(&dialog)) {
                if (answer == CAppendOverwriteDlg::kAppend)
                    question->OnOK();
                else if (answer == CAppendOverwriteDlg::kOverwrite)
                    question->OnOverwrite();
                else
                    question->OnCancel();
            }
        });
        graph.chart->SaveFileAs();
        // The calls are copied out because the recorder ends with this lambda.
        std::vector<RecordingDialogs::SCall> calls = dialogs.Calls();
        return calls;
    };
    write();
    // One page in the file plus the one from the graph makes 2. Overwriting the restored file
    // below leaves just the graph's page.
    save(CAppendOverwriteDlg::kAppend);
    EXPECT_EQ(PagesIn(path), 2);
    write();
    save(CAppendOverwriteDlg::kOverwrite);
    EXPECT_EQ(PagesIn(path), 1);
    write();
    // Baseline for the cancel, the failed write and the read-only file, each of which must leave
    // these bytes as they are.
    const std::string old = Bytes(path);
    save(CAppendOverwriteDlg::kCancel);
    EXPECT_EQ(Bytes(path), old);

    // A write that fails on overwrite leaves the old file byte for byte and says so.
    platform::AtomicFile::SetWriteLimitForTesting(100);
    const auto calls = save(CAppendOverwriteDlg::kOverwrite);
    // The limit is static and would hit later writes too, so it is lifted before anything is
    // checked.
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(Bytes(path), old);
    // Stops here when no dialog came up, since taking the last element of an empty list is
    // undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().text, path.wstring() + L" -" + CLoadString(7334).GetResourceString());
    EXPECT_EQ(calls.back().caption, CLoadString(30178).GetResourceString());

    // A file nobody may write to gets the message and is left alone.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto readOnly = save(CAppendOverwriteDlg::kOverwrite);
    EXPECT_EQ(Bytes(path), old);
    ASSERT_FALSE(readOnly.empty());
    EXPECT_EQ(readOnly.back().kind, RecordingDialogs::EKind::MessageBox);
    // Write permission is given back before the test folder goes out of scope.
    fs::permissions(path, fs::perms::owner_all);
}

TEST_F(KyvGraphWnd, ReadOutsBetweenTheCursors)
{
    SLaidOut graph;
    CKyvGraphWnd& window = *graph.window;
    window.SetCursorMode(1);
    window.SetCursorModeRanges(2.0F, 8.0F, 5.0F);
    float maxY = 0;
    float xMax = 0;
    float minY = 0;
    float xMin = 0;
    std::wstring xUnit;
    std::wstring yUnit;
    // The search also takes in the first point beyond the right cursor: with cursors at 2 and 8
    // the maximum is 9 at X 9. The minimum is 2 at X 2, right on the left cursor.
    ASSERT_EQ(graph.chart->GetCursorModeCurvePeaks(maxY, xMax, minY, xMin, xUnit, yUnit), 1);
    EXPECT_EQ(maxY, 9.0F);
    EXPECT_EQ(xMax, 9.0F);
    EXPECT_EQ(minY, 2.0F);
    EXPECT_EQ(xMin, 2.0F);
    float a = 0;
    float b = 0;
    // The first output is the X of the maximum and the second the X of the minimum, the reverse of
    // the order in the method's name.
    graph.chart->GetXAtYMinMax(a, b);
    EXPECT_EQ(a, 9.0F);
    EXPECT_EQ(b, 2.0F);
    float y = 0;
    EXPECT_EQ(graph.chart->GetYPointFromXPointChart(5.0F, y), 1);
    EXPECT_EQ(y, 5.0F);
    float x = 0;
    EXPECT_EQ(graph.chart->GetHalfPowerPointFromChart(x, 4.5F, 3.0F, 0), 1);
    EXPECT_EQ(x, 3.0F);
    std::wstring status;
    EXPECT_EQ(graph.chart->GetCursorModeCurveStatus(status), 1);
    EXPECT_NE(status.find(L"Analysis of curve 1 from"), std::wstring::npos);

    std::wstring x1, y1, x2, y2, dx, dy, slope;
    ASSERT_EQ(graph.chart->GetCursorPosPhysValues(x1, y1, x2, y2, dx, dy, slope), 1);
    // The last four characters are the unit. A text shorter than that would make the start
    // position wrap around and substr throw.
    EXPECT_EQ(slope.substr(slope.size() - 4), L" A/V");
    // The conversion reads the leading number and stops at the unit. The first line rises by 1 for
    // each unit of X, so its slope is 1.
    EXPECT_NEAR(std::stod(slope), 1.0, 0.05);

    // Leaving cursor mode makes the read-out report 0, although the cursor positions were not
    // touched.
    window.SetCursorMode(0);
    EXPECT_EQ(graph.chart->GetYPointFromXPointChart(5.0F, y), 0);
}

TEST_F(KyvGraphWnd, AMousePressOnTheWindowSelectsTheChartItHits)
{
    SLaidOut graph;
    auto* second = dynamic_cast<CKyvGraphChart*>(graph.window->CreateChartAt(-1));
    auto other = MakeLinePage({Ramp(11)}, true, 1.0F, 1.0F, 0.0F, 8);
    dynamic_cast<CKyvPageCurveGroup*>(second->GetYAxis(1)->CreateGroupAt(-1))->AddPage(other.get());
    // The new chart has to be laid out before its plot rectangle is read, or the press below would
    // not be aimed at it.
    graph.window->RecalcLayout();
    const RECT& plot = second->GetPlotRect();
    graph.log.m_ids.clear();
    graph.window->SetZoomEnable(1);
    const POINT at{(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2};
    // This press goes to the window and not to a chart, so the window has to find the chart under
    // the point, select it with a single notification and pass the press on for the zoom to start.
    graph.window->OnLButtonDown(0, at);
    EXPECT_EQ(graph.window->GetSelectedChartIndex(), 1);
    EXPECT_EQ(graph.Count(NDataModified::SelectedChart), 1);
    EXPECT_EQ(second->IsZooming(), 1);
    graph.window->OnLButtonUp(0, at);
    EXPECT_EQ(second->IsZooming(), 0);
}

TEST_F(KyvGraphWnd, AutoScalingAndTheShownLineCountRebuildTheGraph)
{
    SLaidOut graph;
    CKyvGraphWnd& window = *graph.window;
    graph.log.m_ids.clear();
    window.AutoScaleGraph(1);
    EXPECT_EQ(window.GetSharedXDataRangeAutoScale(), 1);
    EXPECT_EQ(graph.chart->GetSharedYDataRangeAutoScale(), 1);
    ASSERT_FALSE(graph.log.m_ids.empty());
    EXPECT_EQ(graph.Count(NDataModified::YDataRange), 1);
    EXPECT_EQ(graph.log.m_ids.back(), NDataModified::XScale);

    window.SetSelectLines(1, 0);
    window.SetSelectedCurveIndex(2, 0);
    // Curve 2 is selected at this point. With only curves 0 and 1 left that index has no curve, so
    // the selection falls back to 0 and line selection ends.
    window.SetNoOfCurvesToDisplay(2);   // a created window rebuilds its groups at once
    EXPECT_EQ(graph.group->GetCurveSize(), 2);
    EXPECT_EQ(window.GetSelectLines(), 0);
    EXPECT_EQ(window.GetSelectedCurveIndex(), 0);

    // A second axis that goes away makes the first the selected one again.
    auto* right = dynamic_cast<CChartYAxis*>(graph.chart->CreateAxis(CChartAxis::AXIS_RIGHT_Y));
    graph.chart->SetYAxis(right, CChartAxis::AXIS_RIGHT_Y);
    window.SetSelectedAxis(2, 0);
    EXPECT_EQ(window.GetSelectedAxis(), 2);
    // Passing null removes the right axis. The window must drop its selection of axis 2 by itself,
    // or later calls would work on an axis that is gone.
    graph.chart->SetYAxis(nullptr, CChartAxis::AXIS_RIGHT_Y);
    EXPECT_EQ(window.GetSelectedAxis(), 1);

    // A hidden selected curve of a chart gives the group's first curve.
    window.SetSelectedCurveIndex(1, 0);
    graph.group->GetAtCurve(1)->SetVisible(0);
    window.SetSelectedCurveIndex(1, 0);
    EXPECT_EQ(window.GetSelectedChartCurveOfChart(0), graph.group->GetAtCurve(0));
    EXPECT_EQ(window.GetSelectedChartCurveOfChart(3), nullptr);
}

TEST_F(KyvGraphWnd, PixelRectanglesBecomeRangesOnLinearAndLogarithmicAxes)
{
    SLaidOut graph;
    const RECT plot = graph.chart->GetPlotRect();
    const int width = plot.right - plot.left;
    const int height = plot.bottom - plot.top;
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // The box is the lower left quarter. Pixel rows count downward, so its bottom edge gives the
    // low end of Y. Halves are rounded down: a plot 401 by 301 gives X up to 10 * 200 / 401 = 4.99
    // and Y up to 10 * 151 / 301 = 5.02.
    ASSERT_EQ(graph.chart->GetRectToUpdatedRange(RECT{plot.left, plot.top + height / 2, plot.left + width / 2, plot.bottom}, x0, x1, y0, y1), 1);
    EXPECT_NEAR(x0, 0.0F, 1e-5F);
    EXPECT_NEAR(x1, 10.0F * static_cast<float>(width / 2) / static_cast<float>(width), 1e-4F);
    EXPECT_NEAR(y0, 0.0F, 1e-5F);
    EXPECT_NEAR(y1, 10.0F * static_cast<float>(height - height / 2) / static_cast<float>(height), 1e-4F);
    EXPECT_EQ(graph.chart->GetXPointToXRange(plot.left - 30), 0.0F);   // clamped to the range
    EXPECT_EQ(graph.chart->GetXRangeToXPoint(50.0F), plot.right);

    graph.chart->GetXAxis()->SetLogarithmic(1);
    // A logarithmic axis has no place for 0, so the range is moved to 1 to 100, which spans two
    // decades. A position at fraction f of the width then stands for 10 to the power 2f, about 10
    // in the middle.
    float min = 1.0F;
    float max = 100.0F;
    graph.window->SetSharedXDataRange(&min, &max);
    // Left and right are given the wrong way round, as after a drag to the left, and the values
    // must still come back with the smaller one first.
    ASSERT_EQ(graph.chart->GetRectToUpdatedRange(RECT{plot.left + width, plot.top, plot.left + width / 2, plot.bottom}, x0, x1, y0, y1), 1);
    EXPECT_NEAR(x0, std::pow(10.0F, 2.0F * static_cast<float>(width / 2) / static_cast<float>(width)), 1e-3F);   // put in order
    EXPECT_NEAR(x1, 100.0F, 1e-3F);
}
