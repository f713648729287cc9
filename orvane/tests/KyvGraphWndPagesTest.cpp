/*
 * Exercises a graph window from outside: pages go in through OpenGraph, OpenCrossGraph or the
 * AddPage family, a load call turns the channels into charts, and the tests then read back charts,
 * axes, labels, curves, menus or painted pixels. Pages built by LabelledPage carry an id, and Guid
 * with the same number finds them again later. CScriptedWnd stands in where a pop-up menu would
 * wait for a user, recording the menu and returning a prepared command. Pages added one by one
 * appear on charts only after LoadGraph or LoadAllGraph, and pixel checks also need Create and a
 * display update first. The fixture resets the add-plot pointers of the global object, which
 * outlives a single test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/tests/KyvPageClassesFixture.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "qmvfileformat/LoadString.h"
#include "zam/TGraphics.h"
#include "zam/Wnd.h"

namespace kyv_graph_wnd_pages_test {

using namespace kyv_page_classes_fixture;
using kyv_page_graph_fixture::MakeLinePage;
namespace fs = std::filesystem;

// Gives a horizontal line of n equal values, so that a painted curve stays on one pixel row. n
// must not be negative, because the cast to an unsigned size would turn it into a huge length.
std::vector<float> Flat(int n, float value)
{
    // Parentheses pick the count-and-value constructor; braces would ask for a list of two
    // elements instead.
    return std::vector<float>(static_cast<std::size_t>(n), value);
}

// Builds a page of `lines` identical lines, 1 to 4, with four points each. The id becomes the
// page's identity: the page made with id 2 is the one found by Guid(2). The label is stored
// untrimmed, which the trimming checks rely on.
std::unique_ptr<CLineDataPage> LabelledPage(const wchar_t* label, uint8_t id, int lines = 2)
{
    std::vector<std::vector<float>> values;
    for (int i = 0; i < lines; ++i)
        values.push_back({1.0F, 2.0F, 3.0F, 4.0F});
    auto page = MakeLinePage(values, true, 1.0F, 1.0F, 0.0F, id);
    page->SetLabel(label);
    return page;
}

// A page whose copies cannot be made, as when memory runs out.
class CUncopyablePage : public CLineDataPage {
public:
    // Null is the failure signal that the window has to handle; the rest of the page behaves like
    // an ordinary line page.
    CLineDataPage* GetCopy(int) const override { return nullptr; }
};

// A window whose pop-up menus are answered from a script and which can be a real-time one.
class CScriptedWnd : public CKyvGraphWnd {
public:
    // Replaces the window's own answer, so a test can switch the kind of window by setting a field
    // before the menu is built.
    int GetRealTime() const override { return m_nRealTime; }
    // Returns at once with the prepared command instead of waiting for a click, so OnContextMenu
    // runs through to its command handling within the test.
    UINT TrackPopupMenu(const CMenu& menu, UINT, const POINT&) override
    {
        // A copy is kept because the reference need not outlive this call, while the tests inspect
        // the entries after OnContextMenu has returned.
        m_menus.push_back(menu);
        return m_nAnswer;
    }
    int m_nRealTime = 0;
    // Command ID handed back as the user's choice; 0 stands for a menu closed without choosing.
    UINT m_nAnswer = 0;
    // One entry for each menu shown, oldest first. Adding a menu may move the earlier ones in
    // memory, so references into this list do not survive another OnContextMenu.
    std::vector<CMenu> m_menus;
};

// Reduces a menu to its texts, with "-" for a separator, so that order and grouping can be
// compared with one list.
std::vector<std::wstring> Texts(const CMenu& menu)
{
    std::vector<std::wstring> texts;
    for (const auto& item : menu.GetItems())
        texts.push_back((item.nFlags & MF_SEPARATOR) != 0 ? L"-" : item.text);
    return texts;
}

// Matches the whole text, including a tab and shortcut such as "\tCtrl+C", and gives the first hit
// or null. The pointer refers into the menu, so it is valid only while that menu exists unchanged.
const CMenu::SItem* Find(const CMenu& menu, const std::wstring& text)
{
    for (const auto& item : menu.GetItems())
        if (item.text == text)
            return &item;
    return nullptr;
}

class KyvGraphWndPages : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The global object is shared by the whole test program. Without this reset a later test
        // could meet pointers to a chart and window that are already destroyed.
        COrvaneGlobal::GetInstance()->m_pAddPlotSourceChart = nullptr;
        COrvaneGlobal::GetInstance()->m_pAddPlotSourceWnd = nullptr;
    }
    orvane_test::TestFolder folder{"kyvpages"};
};

}  // namespace kyv_graph_wnd_pages_test

using namespace kyv_graph_wnd_pages_test;

// Covers opening with and without a selected page. Three pages give three channels and three
// visible charts but four charts in total, so chart count and visible count have to be told apart.
TEST_F(KyvGraphWndPages, OpeningAFileShowsEveryLinePageOnAChartOfItsOwn)
{
    auto a = LabelledPage(L" First ", 1);
    auto b = LabelledPage(L"Second", 2);
    auto c = LabelledPage(L"Third", 3);
    const fs::path path = folder / "three.wz4";
    // The writer gets plain pointers; the pages stay owned by a, b and c, which live to the end of
    // the test.
    WriteWz4(path, {a.get(), b.get(), c.get()});

    SPageWindow graph;
    ASSERT_EQ(graph.window->OpenGraph(path.wstring()), 1);
    EXPECT_EQ(graph.window->GetFileName(), path.wstring());
    EXPECT_EQ(graph.window->GetChannelSize(), 3);
    EXPECT_EQ(graph.window->GetPageCount(), 3);
    ASSERT_EQ(graph.window->GetChartCount(), 4);
    EXPECT_EQ(graph.window->GetVisibleChartCount(), 3);
    // The shown page keeps the blanks around " First ", while GetPageYLabel further down returns
    // the trimmed "First": trimming belongs to the label, not to the page.
    const wchar_t* labels[] = {L" First ", L"Second", L"Third"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LabelOf(graph.ShownPage(i)), labels[i]);
        EXPECT_EQ(graph.window->GetPageIndex(i, CChartAxis::AXIS_LEFT_Y), i);
    }
    std::wstring label;
    graph.window->GetPageYLabel(label, 0);
    EXPECT_EQ(label, L"First");
    EXPECT_EQ(graph.window->GetSelectedChartIndex(), 0);
    // Only the last visible chart shows the X divisions.
    EXPECT_EQ(graph.Chart(0)->GetXAxis()->GetShowDivision(), 0);
    EXPECT_EQ(graph.Chart(2)->GetXAxis()->GetShowDivision(), 1);
    EXPECT_EQ(graph.window->GetTitle()->GetTitleText(), L"Graph Data");

    SPageWindow selected;
    // The selection has to be set before OpenGraph, which uses it to decide what is shown while
    // loading.
    selected.window->SetSelectedPageGUID(Guid(2));
    ASSERT_EQ(selected.window->OpenGraph(path.wstring()), 1);
    EXPECT_EQ(selected.window->GetChannelSize(), 3);
    EXPECT_EQ(selected.window->GetVisibleChartCount(), 1);
    EXPECT_EQ(LabelOf(selected.ShownPage(0)), L"Second");
    // The selected page moves to channel 0 and the others keep their file order behind it: First,
    // Second, Third becomes Second, First, Third. All three stay loaded although one chart is
    // visible.
    EXPECT_EQ(LabelOf(selected.window->GetPageItem(0, 0)->GetPage()), L"Second");
    EXPECT_EQ(LabelOf(selected.window->GetPageItem(1, 0)->GetPage()), L" First ");
    EXPECT_EQ(LabelOf(selected.window->GetPageItem(2, 0)->GetPage()), L"Third");
}

TEST_F(KyvGraphWndPages, FiveHundredTwelveLinesFromTheStartIndexAreShown)
{
    SPageWindow graph;
    std::vector<std::vector<float>> lines(1000, std::vector<float>{1.0F, 2.0F});
    auto page = MakeLinePage(lines, true);
    ASSERT_EQ(graph.window->AddPageYLabel(page.get(), 0), 1);
    ASSERT_EQ(graph.window->LoadGraph(), 1);
    const CKyvPageCurveGroup& group = *graph.Group(0);
    ASSERT_EQ(group.GetCurveSize(), 512);
    // The curve's Y data knows which line of the page it reads, and the cast is needed to reach
    // that index.
    EXPECT_EQ(dynamic_cast<CKyvPageCurveData*>(group.GetAtCurve(0)->GetYData())->GetCurveIndex(), 0);
    EXPECT_EQ(dynamic_cast<CKyvPageCurveData*>(group.GetAtCurve(511)->GetYData())->GetCurveIndex(), 511);
}

// The selected axis must not keep naming an axis that has been removed. B is moved to the right
// axis of chart 0, selected there, and then taken away.
TEST_F(KyvGraphWndPages, RemovingTheSecondAxisOfTheSelectedChartSelectsTheFirst)
{
    SPageWindow graph;
    auto a = LabelledPage(L"A", 1);
    auto b = LabelledPage(L"B", 2);
    ASSERT_EQ(graph.window->AddPageYLabel(a.get(), 0), 1);
    ASSERT_EQ(graph.window->AddPageYLabel(b.get(), 0), 1);
    ASSERT_EQ(graph.window->LoadGraph(), 1);
    // Channel 1 goes to chart 0 as its right axis. GetPageIndex answers with the channel number,
    // so 1 below means B's channel and not a chart.
    ASSERT_EQ(graph.window->ChangeAxis(1, 0, CChartAxis::AXIS_RIGHT_Y), 1);
    EXPECT_EQ(graph.window->GetPageIndex(0, CChartAxis::AXIS_RIGHT_Y), 1);
    EXPECT_EQ(LabelOf(graph.ShownPage(0, CChartAxis::AXIS_RIGHT_Y)), L"B");
    graph.window->SetSelectedChartndex(0, 0);
    // Makes the axis about to be removed the selected one; otherwise the fall back from 2 to 1
    // would not be exercised.
    graph.window->SetSelectedAxis(2, 0);
    EXPECT_EQ(graph.window->GetSelectedAxis(), 2);
    EXPECT_EQ(graph.window->RemoveAxis(0, CChartAxis::AXIS_RIGHT_Y), 1);
    EXPECT_EQ(graph.window->GetSelectedAxis(), 1);
    // An axis that is no longer there reports -1 rather than a leftover channel number.
    EXPECT_EQ(graph.window->GetPageIndex(0, CChartAxis::AXIS_RIGHT_Y), -1);
}

// Units may hold the character U+00FB where a root sign is meant. The label replaces it with
// U+221A, but the replacement must not reach the page, whose unit text has to stay as stored.
TEST_F(KyvGraphWndPages, TheLabelShowsTheRootSignAndThePageKeepsItsUnit)
{
    SPageWindow graph;
    auto page = LabelledPage(L"  Noise  ", 1);
    page->SetZUnits(L"\u00fbHz");
    page->SetXUnits(L" Hz ");
    ASSERT_EQ(graph.window->AddPageYLabel(page.get(), 0), 1);
    ASSERT_EQ(graph.window->LoadGraph(), 1);
    std::wstring text;
    std::wstring unit;
    const CChartAxisLabel& y = *graph.Axis(0)->GetLabel();
    y.GetLabelText(&text);
    y.GetUnitText(unit);
    EXPECT_EQ(text, L"Noise");
    EXPECT_EQ(unit, L"\u221aHz");
    const CChartAxisLabel& x = *graph.Chart(0)->GetXAxis()->GetLabel();
    x.GetLabelText(&text);
    x.GetUnitText(unit);
    EXPECT_EQ(text, L"");   // " Hz " names no axis
    EXPECT_EQ(unit, L"Hz");
    std::wstring stored;
    // Both the page on display and the caller's page are read back, because a change written into
    // either of them would alter data and not only its presentation.
    graph.ShownPage(0)->GetZUnits(stored);
    EXPECT_EQ(stored, L"\u00fbHz");
    page->GetZUnits(stored);
    EXPECT_EQ(stored, L"\u00fbHz");
}

// When GetCopy gives null, the add call returns 0, one message box appears, and neither a channel
// nor a page is left behind half made.
TEST_F(KyvGraphWndPages, APageThatCannotBeCopiedShowsTheMemoryMessageAndIsNotAdded)
{
    SPageWindow graph;
    RecordingDialogs dialogs;
    CUncopyablePage page;
    EXPECT_EQ(graph.window->AddPageYLabel(&page, 1), 0);
    // Asserted rather than expected, because the checks below index the first call.
    ASSERT_EQ(dialogs.Calls().size(), 1U);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Not enough memory to open this file\n Increase Virtual memory size.");
    EXPECT_EQ(dialogs.Calls()[0].caption, CLoadString(CKyvGraphWnd::MEMORY_CAPTION_ID).GetResourceString());
    EXPECT_EQ(dialogs.Calls()[0].type, MB_OK | MB_ICONHAND);
    EXPECT_EQ(graph.window->GetChannelSize(), 0);
    EXPECT_EQ(graph.window->GetPageCount(), 0);
}

// With one channel and four charts, the tried numbers lie below the range, just past its end and
// far beyond it. Queries answer with neutral values: an empty text, null, 0, -1, or a weight of 1.
TEST_F(KyvGraphWndPages, IndexesOutsideTheWindowAreSafe)
{
    SPageWindow graph;
    auto page = LabelledPage(L"A", 1);
    ASSERT_EQ(graph.window->AddPageYLabel(page.get(), 0), 1);
    ASSERT_EQ(graph.window->LoadGraph(), 1);
    CKyvGraphWnd& window = *graph.window;
    for (int channel : {-1, 1, 99}) {
        SCOPED_TRACE(channel);
        // Starts non-empty so that the first check can tell a cleared string from one that was
        // left alone.
        std::wstring label = L"unchanged";
        window.GetPageYLabel(label, channel);
        EXPECT_EQ(label, L"");
        window.GetPageLabel(label, channel);
        EXPECT_EQ(label, L"");
        EXPECT_EQ(window.GetPageItem(channel, 0), nullptr);
        EXPECT_EQ(window.GetGroupSize(channel), 0);
        EXPECT_EQ(window.ChangeAxis(channel, 0, 1), 0);
    }
    // The low value is -2 because AddPage accepts -1 as a chart number, as the test of OnDestroy
    // does; 4 is the first number past the four charts.
    for (int chart : {-2, 4, 99}) {
        SCOPED_TRACE(chart);
        EXPECT_EQ(window.GetPageIndex(chart, 1), -1);
        EXPECT_EQ(window.RemoveAxis(chart, 1), 0);
        EXPECT_EQ(window.AddPage(page.get(), 0, chart), 0);
        EXPECT_EQ(window.SetPageAt(0, chart, page.get(), 1, 1), nullptr);
        EXPECT_EQ(window.GetCurveWeight(chart, 1, 0, 0), 1.0F);
        // These two calls return nothing to compare; the check is that they come back, and the
        // chart count further down shows that no chart was added or lost.
        window.SetCurveWeight(chart, 1, 0, 0, 5.0F);
        window.SetGraphLabel(chart, page.get(), 1);
    }
    // One argument at a time is out of range here: first the group, then the curve, then the axis.
    EXPECT_EQ(window.GetCurveWeight(0, 1, 5, 0), 1.0F);
    EXPECT_EQ(window.GetCurveWeight(0, 1, 0, 99), 1.0F);
    EXPECT_EQ(window.GetCurveWeight(0, 7, 0, 0), 1.0F);
    EXPECT_EQ(window.RemoveAxis(0, 7), 0);
    EXPECT_EQ(window.GetChartCount(), 4);
    EXPECT_EQ(window.GetSelectedChannelID(0), -1);
    EXPECT_EQ(window.GetDisableXScale(), 0);
    EXPECT_EQ(window.GetPhaseChannelIndex(), -1);
    EXPECT_EQ(window.GetAmplitudeChannelIndex(), -1);

    // The same setter with valid indexes, so that the neutral 1 above is not mistaken for a setter
    // without effect. The weight also reaches the markers: weight 2 gives curve 1 a marker size of
    // 3.
    window.SetCurveWeight(0, 1, 0, 1, 2.0F);
    EXPECT_EQ(window.GetCurveWeight(0, 1, 0, 1), 2.0F);
    EXPECT_EQ(graph.Group(0)->GetAtCurve(1)->GetStyle()->m_fMarkerSize, 3.0F);
    CChartCurveStyle& style = *graph.Group(0)->GetAtCurve(0)->GetStyle();
    // One call colours the line and both marker parts, so a curve and its markers stay in the same
    // colour.
    CKyvGraphWnd::SetStyleColor(&style, 0x123456);
    EXPECT_EQ(CKyvGraphWnd::GetStyleColor(&style), 0x123456U);
    EXPECT_EQ(style.m_crMarkerFill, 0x123456U);
    EXPECT_EQ(style.m_crMarkerOutline, 0x123456U);
}

// A destroyed window may still be remembered as the source of an add-plot action. It must drop
// that memory when it is the source, and leave it alone when another window is.
TEST_F(KyvGraphWndPages, DestroyingClearsThePendingAddPlotSourceOfThisWindowOnly)
{
    SPageWindow graph;
    SPageWindow other;
    auto page = LabelledPage(L"A", 1);
    ASSERT_EQ(graph.window->AddPage(page.get(), 0, -1), 1);
    ASSERT_EQ(other.window->AddPage(page.get(), 0, -1), 1);
    COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    // The same window gets OnDestroy in both rounds and only the remembered source changes. With
    // other as the source both pointers stay set; with graph as the source both become null, so
    // the two sides of each comparison agree in either round.
    for (SPageWindow* source : {&other, &graph}) {
        global->m_pAddPlotSourceWnd = source->window;
        global->m_pAddPlotSourceChart = source->Chart(0);
        graph.window->OnDestroy();
        EXPECT_EQ(global->m_pAddPlotSourceWnd == nullptr, source == &graph);
        EXPECT_EQ(global->m_pAddPlotSourceChart == nullptr, source == &graph);
    }
}

// Editing a page does not by itself refresh its charts: curves follow UpdatePageChange, labels
// follow UpdatePageLabelChange, and both act only when the GUID belongs to a shown page.
TEST_F(KyvGraphWndPages, PageChangesRebuildTheCurvesAndLabelsOfThatPage)
{
    SPageWindow graph;
    auto page = LabelledPage(L"A", 1, 3);
    ASSERT_EQ(graph.window->AddPageYLabel(page.get(), 0), 1);
    ASSERT_EQ(graph.window->LoadGraph(), 1);
    CKyvPage* shown = graph.ShownPage(0);
    // Cuts the page from three lines to two directly on the page being shown. The curve count
    // therefore stays 3 until the notification with the matching GUID arrives.
    shown->m_sPage.rcPage.height = 2;
    shown->SetLabel(L"Renamed");
    // An id that no page in this window has, used to show that foreign notifications change
    // nothing.
    GUID other = Guid(9);
    graph.window->UpdatePageChange(other);
    graph.window->UpdatePageLabelChange(other);
    EXPECT_EQ(graph.Group(0)->GetCurveSize(), 3);
    graph.window->UpdatePageChange(Guid(1));
    EXPECT_EQ(graph.Group(0)->GetCurveSize(), 2);
    graph.window->UpdatePageLabelChange(Guid(1));
    std::wstring text;
    graph.Axis(0)->GetLabel()->GetLabelText(&text);
    EXPECT_EQ(text, L"Renamed");
}

// Checks by pixel colour that the selected chart gets a frame just outside its plot and that a
// selected curve is drawn thicker. The layout and value range are fixed first, so that the probed
// positions are predictable.
TEST_F(KyvGraphWndPages, TheSelectedChartAndCurveArePaintedOverTheCharts)
{
    SPageWindow graph;
    auto page = MakeLinePage({Flat(50, 5.0F), Flat(50, 2.0F)}, true, 1.0F, 1.0F, 0.0F, 1);
    ASSERT_EQ(graph.window->AddPageYLabel(page.get(), 0), 1);
    ASSERT_EQ(graph.window->LoadGraph(), 1);
    graph.Create(600, 500);
    CKyvGraphChart& chart = *graph.Chart(0);
    // Automatic scaling would fit the range to the data. With it off and 0 to 10 fixed, the line
    // at 5 runs through the middle of the plot and the line at 2 well below it.
    chart.SetSharedYDataRangeAutoScale(0);
    float y0 = 0.0F;
    float y1 = 10.0F;
    chart.SetSharedYDataRange(&y0, &y1);
    graph.window->RecalcLayout();
    chart.UpdateDisplay(&chart, nullptr);
    constexpr COLORREF kCurve = 0x00C000;
    CChartCurveStyle& style = *graph.Group(0)->GetAtCurve(0)->GetStyle();
    // A colour given to this curve alone, a width of 1 and no markers make the number of coloured
    // rows in a column equal to the drawn line width.
    style.m_crLine = kCurve;
    style.m_fLineWidth = 1.0F;
    style.m_nMarkerType = 0;

    // Paints the whole window onto a fresh white image, so that nothing from an earlier painting
    // can satisfy a later check.
    auto paint = [&] {
        QImage image(600, 500, QImage::Format_ARGB32);
        image.fill(Qt::white);
        CTGraphics dc(&image);
        graph.window->DrawWindow(dc);
        return image;
    };
    // The mask drops the alpha byte, so colours compare by red, green and blue only.
    auto rgb = [](const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFU; };
    const RECT& plot = chart.GetPlotRect();
    const QRgb selection = ChartColor(graph.window->GetSelectionColor()).rgb() & 0xFFFFFFU;
    const int middleY = (plot.top + plot.bottom) / 2;
    const int middleX = (plot.left + plot.right) / 2;
    // Walks down one column through the middle of the plot and counts the pixels in the curve's
    // colour; for a horizontal line that is its thickness.
    auto curveRows = [&](const QImage& image) {
        int rows = 0;
        for (int y = plot.top; y < plot.bottom; ++y)
            rows += rgb(image, middleX, y) == (ChartColor(kCurve).rgb() & 0xFFFFFFU) ? 1 : 0;
        return rows;
    };

    QImage image = paint();
    // The right edge of the rectangle is exclusive, so the frame's pixels lie at left - 1 and at
    // right itself. The probe at left - 3 shows that the frame does not spread that far.
    EXPECT_EQ(rgb(image, plot.left - 1, middleY), selection);
    EXPECT_EQ(rgb(image, plot.right, middleY), selection);
    EXPECT_EQ(rgb(image, middleX, plot.top - 1), selection);
    EXPECT_NE(rgb(image, plot.left - 3, middleY), selection);
    EXPECT_EQ(curveRows(image), 1);

    graph.window->SetSelectLines(1, 0);
    image = paint();
    EXPECT_EQ(curveRows(image), CKyvGraphWnd::SELECTED_CURVE_WIDTH);
    // The extra width exists only in the painting. Were it written into the style, it would remain
    // after the curve is deselected.
    EXPECT_EQ(style.m_fLineWidth, 1.0F);
}

// Builds the menu for an ordinary and for a real-time window. The Explorer entry appears only in
// the ordinary one, giving five entries against four.
TEST_F(KyvGraphWndPages, TheWindowsMenuEntriesFollowItsStateAndKind)
{
    for (int realTime : {0, 1}) {
        SCOPED_TRACE(realTime);
        auto* window = new CScriptedWnd;
        window->m_nRealTime = realTime;
        SPageWindow graph(window);
        window->SetZoomEnable(1);
        CMenu menu;
        menu.CreatePopupMenu();
        // The result is the number of entries added, which a caller needs to know where further
        // entries and command IDs can follow.
        const int count = window->QueryContextMenu(menu, 0, CKyvGraphWnd::FIRST_MENU_ID, POINT{});
        std::vector<std::wstring> expected = {L"Zoom", L"Cursor", L"Auto", L"Copy to ClipBoard\tCtrl+C"};
        if (realTime == 0)
            expected.push_back(L"Show WZ4 in Windows Explorer");
        EXPECT_EQ(Texts(menu), expected);
        EXPECT_EQ(count, static_cast<int>(expected.size()));
        EXPECT_EQ(menu.GetItem(0)->nID, CKyvGraphWnd::FIRST_MENU_ID);
        // The mask isolates one flag: Zoom is checked because it was enabled above, while Cursor
        // is still off.
        EXPECT_EQ(menu.GetItem(0)->nFlags & MF_CHECKED, MF_CHECKED);
        EXPECT_EQ(menu.GetItem(1)->nFlags & MF_CHECKED, 0U);
        EXPECT_EQ(menu.GetItem(3)->nFlags & MF_GRAYED, 0U);
        EXPECT_EQ(window->HandleContextCommands(menu.GetItem(0)->nID), 1);
        EXPECT_EQ(window->GetZoomEnable(), 0);
        EXPECT_EQ(window->HandleContextCommands(menu.GetItem(1)->nID), 1);
        EXPECT_EQ(window->GetCursorMode(), 1);
        // A command the window does not know gives 0, which leaves it free to be offered to
        // another handler.
        EXPECT_EQ(window->HandleContextCommands(9999), 0);
    }
}

// A surrounding graph frame adds a separator and three entries for its bars, making 5 + 1 + 3 = 9.
// Their wording follows the current state, and their commands act on the frame.
TEST_F(KyvGraphWndPages, InsideAGraphFrameTheFrameEntriesToggleItsBars)
{
    CGraphMDIChildFrm frame;
    SPageWindow graph;
    // The window finds its frame through the chain of parents, so the host has to be attached
    // before the menu is built.
    graph.host.setParent(&frame);
    CKyvGraphWnd& window = *graph.window;
    EXPECT_EQ(window.GetGraphFrame(), &frame);
    // Hidden on purpose, so that one entry reads "Show" while the other two read "Hide".
    frame.SetGraphToolBarVisible(0);
    CMenu menu;
    menu.CreatePopupMenu();
    const int count = window.QueryContextMenu(menu, 0, CKyvGraphWnd::FIRST_MENU_ID, POINT{});
    const std::vector<std::wstring> expected = {L"Zoom", L"Cursor", L"Auto", L"Copy to ClipBoard\tCtrl+C", L"Show WZ4 in Windows Explorer", L"-",
                                                L"Hide Settings Tab", L"Show ToolBar", L"Hide Status Bar"};
    EXPECT_EQ(Texts(menu), expected);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(window.HandleContextCommands(Find(menu, L"Hide Settings Tab")->nID), 1);
    EXPECT_EQ(frame.GetPropSheetBarVisible(), 0);
    EXPECT_EQ(window.GetSettingsTabVisible(), 0);
    EXPECT_EQ(window.HandleContextCommands(Find(menu, L"Show ToolBar")->nID), 1);
    EXPECT_EQ(frame.GetGraphToolBarVisible(), 1);
    EXPECT_EQ(window.HandleContextCommands(Find(menu, L"Hide Status Bar")->nID), 1);
    EXPECT_EQ(frame.GetGraphStatusBarVisible(), 0);
    window.SetSettingsTabVisible(1);
    EXPECT_EQ(frame.GetPropSheetBarVisible(), 1);
    // A Qt parent deletes the children it still has, and the host is part of graph, so it is
    // detached before the two go out of scope.
    graph.host.setParent(nullptr);
}

// The file lies in a subfolder, so that opening its own folder can be told from opening the test's
// root folder.
TEST_F(KyvGraphWndPages, TheExplorerEntryOpensTheFilesFolder)
{
    auto page = LabelledPage(L"A", 1);
    const fs::path path = folder / "sub" / "shown.wz4";
    fs::create_directories(path.parent_path());
    WriteWz4(path, {page.get()});
    SPageWindow graph;
    ASSERT_EQ(graph.window->OpenGraph(path.wstring()), 1);
    // Catches the request to open a URL, so no file manager starts and the address can be
    // compared.
    RecordingUrlHandler handler;
    CMenu menu;
    menu.CreatePopupMenu();
    graph.window->QueryContextMenu(menu, 0, CKyvGraphWnd::FIRST_MENU_ID, POINT{});
    EXPECT_EQ(graph.window->HandleContextCommands(Find(menu, L"Show WZ4 in Windows Explorer")->nID), 1);
    ASSERT_EQ(handler.Urls().size(), 1U);
    EXPECT_EQ(handler.Urls()[0], QUrl::fromLocalFile(QString::fromStdString(path.parent_path().string())));
}

// One pop-up menu holds the window's entries, a separator and the entries of the chart under the
// pointer. A chosen ID has to reach the part that added it: Zoom changes the window, the bar style
// changes the chart.
TEST_F(KyvGraphWndPages, TheChartsEntriesFollowTheWindowsAndTakeWhatTheWindowDoesNot)
{
    auto* window = new CScriptedWnd;
    SPageWindow graph(window);
    auto page = LabelledPage(L"A", 1);
    ASSERT_EQ(window->AddPageYLabel(page.get(), 0), 1);
    ASSERT_EQ(window->LoadGraph(), 1);
    graph.Create(600, 500);
    const RECT& plot = graph.Chart(0)->GetPlotRect();
    POINT inside{(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2};
    // OnContextMenu expects screen coordinates, whereas the plot rectangle is measured inside the
    // window.
    window->ClientToScreen(inside);
    window->m_nAnswer = CKyvGraphWnd::FIRST_MENU_ID;   // Zoom
    window->OnContextMenu(inside);
    ASSERT_EQ(window->m_menus.size(), 1U);
    const CMenu& menu = window->m_menus[0];
    ASSERT_GT(menu.GetMenuItemCount(), 6);
    EXPECT_EQ(menu.GetItem(4)->text, L"Show WZ4 in Windows Explorer");
    EXPECT_NE(menu.GetItem(5)->nFlags & MF_SEPARATOR, 0U);
    EXPECT_EQ(menu.GetItem(6)->text, L"Unselect Lines");
    // The window's five entries come first and the separator takes position 5, so the chart's
    // first entry, at position 6, has the ID FIRST_MENU_ID + 6.
    EXPECT_EQ(menu.GetItem(6)->nID, CKyvGraphWnd::FIRST_MENU_ID + 1 + 5);
    EXPECT_EQ(window->GetZoomEnable(), 1);

    const CMenu::SItem* style = Find(menu, L"Switch to Bar Graph");
    ASSERT_NE(style, nullptr);
    // The ID is copied out before the next OnContextMenu, which appends to m_menus and may move
    // its contents; menu and style must not be used after that.
    window->m_nAnswer = style->nID;
    window->OnContextMenu(inside);
    EXPECT_EQ(graph.Chart(0)->GetChartStyle(), CKyvGraphChart::CHART_STYLE_BAR);

    // Outside every chart only the window's entries are offered.
    window->m_nAnswer = 0;
    POINT outside{2, 2};
    window->ClientToScreen(outside);
    window->OnContextMenu(outside);
    EXPECT_EQ(window->m_menus.back().GetMenuItemCount(), 5);
}

// Page x has four points in a line and y has six, so both are brought to four. The narrowing
// happens in the caller's y page too, not only in the one on display.
TEST_F(KyvGraphWndPages, ACrossGraphShowsTheYPageOverTheNarrowerWidth)
{
    SPageWindow graph;
    auto x = LabelledPage(L"X", 1);
    const std::vector<std::vector<float>> wide = {{1, 2, 3, 4, 5, 6}, {11, 12, 13, 14, 15, 16}};
    auto y = MakeLinePage(wide, true, 1.0F, 1.0F, 0.0F, 2);
    y->SetLabel(L"Y");
    // Either page missing makes the call fail before a channel is created, so the same window can
    // still open the real pair afterwards.
    EXPECT_EQ(graph.window->OpenCrossGraph(nullptr, y.get()), 0);
    EXPECT_EQ(graph.window->OpenCrossGraph(x.get(), nullptr), 0);
    EXPECT_EQ(graph.window->GetChannelSize(), 0);
    ASSERT_EQ(graph.window->OpenCrossGraph(x.get(), y.get()), 1);
    EXPECT_EQ(graph.window->GetTitle()->GetTitleText(), L"Cross Graph");
    EXPECT_EQ(graph.window->GetChannelSize(), 1);
    EXPECT_EQ(graph.window->GetChartCount(), 4);
    EXPECT_EQ(graph.window->GetVisibleChartCount(), 1);
    EXPECT_EQ(LabelOf(graph.ShownPage(0)), L"Y");
    EXPECT_EQ(graph.ShownPage(0)->m_sPage.rcPage.width, 4);
    EXPECT_EQ(y->m_sPage.rcPage.width, 4);
    // Each line keeps its own first values: the second line starts at 11, not at 5.
    EXPECT_EQ(y->m_pFloatData, (std::vector<float>{1, 2, 3, 4, 11, 12, 13, 14}));
    EXPECT_EQ(graph.window->GetLineType(), static_cast<int>(y->GetLineType()));

    // A wider X page of stored 32-bit values is narrowed line by line too.
    SPageWindow other;
    auto wideX = MakeLinePage(wide, false, 1.0F, 1.0F, 0.0F, 3);
    auto narrowY = LabelledPage(L"Y", 4);
    ASSERT_EQ(other.window->OpenCrossGraph(wideX.get(), narrowY.get()), 1);
    // Two lines of four values remain, 8 in all; at four bytes each that makes the size of 32
    // checked last.
    ASSERT_EQ(wideX->GetPageDataHeld(), 8U);
    EXPECT_EQ(std::vector<int32_t>(wideX->GetPageData(), wideX->GetPageData() + 8),
              (std::vector<int32_t>{1, 2, 3, 4, 11, 12, 13, 14}));
    EXPECT_EQ(wideX->GetPageDataSize(), 32U);
}

// LoadAllGraph puts both pages of channel 0 on the left axis of one chart, as two curve groups.
// Two channels therefore give two charts, although three pages were added.
TEST_F(KyvGraphWndPages, LoadingAllPagesPutsAChannelsFurtherPagesOnItsChart)
{
    SPageWindow graph;
    auto a = LabelledPage(L"A", 1);
    auto b = LabelledPage(L"B", 2);
    auto c = LabelledPage(L"C", 3);
    ASSERT_EQ(graph.window->AddPageYLabel({a.get(), b.get()}, 0, 0), 1);
    ASSERT_EQ(graph.window->AddPageToChannel({c.get()}, 1, nullptr), 1);
    // An empty list is refused with 0 and must not create a channel, or the chart count below
    // would be 3.
    EXPECT_EQ(graph.window->AddPageYLabel(std::vector<CKyvPage*>{}, 2, 0), 0);
    EXPECT_EQ(graph.window->GetGroupSize(0), 2);
    ASSERT_EQ(graph.window->LoadAllGraph(), 1);
    EXPECT_EQ(graph.window->GetChartCount(), 2);
    EXPECT_EQ(graph.window->GetCurveGroupCount(0, CChartAxis::AXIS_LEFT_Y), 2);
    EXPECT_EQ(LabelOf(graph.ShownPage(1)), L"C");
    // A page already held is moved, not copied again.
    CKyvPageItem* held = graph.window->GetPageItem(0, 1);
    ASSERT_EQ(graph.window->SetPage(b.get(), 1, 1), 1);
    // Comparing item pointers shows that the existing item itself changed channel; a second copy
    // of B would have another address.
    EXPECT_EQ(graph.window->GetPageItem(1, 1), held);
}

// Text, colour and font set on the window reach the X label of chart 1, the last visible chart.
// The Y labels follow in font and colour only after UpdateYLabelFont.
TEST_F(KyvGraphWndPages, TheXLabelSettingsPassToTheLastVisibleChartAndTheYLabels)
{
    SPageWindow graph;
    auto a = LabelledPage(L"A", 1);
    auto b = LabelledPage(L"B", 2);
    a->SetXLabel(L"Bias");
    ASSERT_EQ(graph.window->AddPageYLabel(a.get(), 0), 1);
    ASSERT_EQ(graph.window->AddPageYLabel(b.get(), 0), 1);
    ASSERT_EQ(graph.window->LoadGraph(), 1);
    CKyvGraphWnd& window = *graph.window;
    const LOGFONTW standard = ChartMessageFont(10, 400);
    EXPECT_EQ(window.GetXLabelFont().lfHeight, standard.lfHeight);
    EXPECT_EQ(window.GetXLabelFont().lfWeight, 400);
    window.SetXLabelText(L"Sample bias");
    window.SetXLabelColor(0x0000FF);
    LOGFONTW big = standard;
    // Doubling works for either sign of lfHeight, where a negative value measures the character
    // height instead of the cell height.
    big.lfHeight *= 2;
    window.SetXLabelFont(big);
    const CChartAxisLabel& last = *graph.Chart(1)->GetXAxis()->GetLabel();
    std::wstring text;
    last.GetLabelText(&text);
    EXPECT_EQ(text, L"Sample bias");
    EXPECT_EQ(last.GetTextColor(), 0x0000FFU);
    EXPECT_EQ(last.GetLabelFont().lfHeight, big.lfHeight);

    kyv_page_graph_fixture::CDataModifiedLog log;
    // Listens only around the one call under test, so an event from earlier label changes cannot
    // satisfy the check. The log is a local object and has to be removed before it goes out of
    // scope.
    graph.Axis(0)->GetLabel()->AddListener(CMutationEvent::DOMDataModified, &log, 0, 0);
    window.UpdateYLabelFont();
    graph.Axis(0)->GetLabel()->RemoveListener(CMutationEvent::DOMDataModified, &log, 0, 0);
    for (int chart : {0, 1}) {
        const CChartAxisLabel& y = *graph.Axis(chart)->GetLabel();
        EXPECT_EQ(y.GetLabelFont().lfHeight, big.lfHeight);
        EXPECT_EQ(y.GetTextColor(), 0x0000FFU);
    }
    EXPECT_NE(std::find(log.m_ids.begin(), log.m_ids.end(), NDataModified::YLabelFont), log.m_ids.end());
}

// In a frame that holds a cross graph page, the horizontal axis shows that page's Z quantity
// instead of the Y page's own X axis, so the unit V gives the name "Voltage".
TEST_F(KyvGraphWndPages, ACrossGraphFrameNamesTheXAxisByTheXPagesZUnit)
{
    CGraphMDIChildFrm frame;
    // The empty label ensures that the axis name can only come from the unit.
    auto x = LabelledPage(L"", 1);
    x->SetZUnits(L"V");
    // Set before LoadGraph, which builds the axis labels from the frame's page.
    frame.SetCrossGraphPage(x.get());
    SPageWindow graph;
    graph.host.setParent(&frame);
    auto y = LabelledPage(L" Y ", 2);
    y->SetZUnits(L"\u00fbA");
    ASSERT_EQ(graph.window->AddPageYLabel(y.get(), 0), 1);
    ASSERT_EQ(graph.window->LoadGraph(), 1);
    std::wstring text;
    std::wstring unit;
    const CChartAxisLabel& xLabel = *graph.Chart(0)->GetXAxis()->GetLabel();
    xLabel.GetLabelText(&text);
    xLabel.GetUnitText(unit);
    EXPECT_EQ(text, L"Voltage");
    EXPECT_EQ(unit, L"V");
    graph.Axis(0)->GetLabel()->GetUnitText(unit);
    EXPECT_EQ(unit, L"\u00fbA");   // taken as it stands
    graph.host.setParent(nullptr);
}

// The text drawn beside an axis is put together as a name followed by the unit in brackets, and is
// read here after a painting.
TEST_F(KyvGraphWndPages, PaintingTitlesTheAxesFromTheirLabelsAndUnits)
{
    SPageWindow graph;
    auto page = LabelledPage(L"Current", 1);
    page->SetXUnits(L"s");
    page->SetZUnits(L"A");
    ASSERT_EQ(graph.window->AddPageYLabel(page.get(), 0), 1);
    ASSERT_EQ(graph.window->LoadGraph(), 1);
    graph.Create(800, 600);
    graph.Chart(0)->UpdateDisplay(graph.Chart(0), nullptr);
    QImage image(800, 600, QImage::Format_ARGB32);
    {
        // The inner block ends the drawing object before the results are looked at.
        CTGraphics dc(&image);
        graph.window->DrawWindow(dc);
    }
    std::wstring drawn;
    graph.Chart(0)->GetXAxis()->GetLabel()->GetDrawLabelText(&drawn);
    // rfind with position 0 tests for a beginning. Only the start and the closing bracket are
    // compared, so the unit between them may carry a scale prefix that depends on the range.
    EXPECT_EQ(drawn.rfind(L"Time[ ", 0), 0U) << QString::fromStdWString(drawn).toStdString();
    EXPECT_EQ(drawn.substr(drawn.size() - 2), L" ]");
    graph.Axis(0)->GetLabel()->GetDrawLabelText(&drawn);
    EXPECT_EQ(drawn.rfind(L"Current[ ", 0), 0U) << QString::fromStdWString(drawn).toStdString();
}
