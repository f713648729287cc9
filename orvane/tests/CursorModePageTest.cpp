// The cursor-mode page and its per-pane read-out dialogs on a laid-out page graph.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QComboBox>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "orvane/controls/MessageBoxDlg.h"
#include "orvane/foundation/Event.h"
#include "orvane/graphframe/GraphCursorModeControlsDlg.h"
#include "orvane/graphframe/GraphCursorModePropPage.h"
#include "orvane/graphframe/GraphCurveAttribPropPage.h"
#include "orvane/graphframe/GraphLayoutPropPage.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/graphframe/GraphPropSheetBar.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "orvane/realtime/RealTimeGraphMDIChildFrm.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "qmvfileformat/LoadString.h"

namespace cursor_mode_page_test {

using namespace kyv_page_graph_fixture;
using Dlg = CGraphCursorModeControlsDlg;
using Page = CGraphCursorModePropPage;

// A graph of two charts over X 0..10 showing one curve of values, both fixed in range; the
// second chart shows the same page.
struct SCursorGraph : SPageGraph {
    std::unique_ptr<CLineDataPage> page;
    CKyvGraphChart* second = nullptr;

    explicit SCursorGraph(const std::vector<float>& values) : page(MakeLinePage({values}, true))
    {
        Show(*page);
        second = dynamic_cast<CKyvGraphChart*>(window->CreateChartAt(-1));
        // The new chart's axis gets a curve group first, because the page is added to a group and
        // not to the chart.
        second->GetYAxis(CChartAxis::AXIS_LEFT_Y)->CreateGroupAt(-1);
        dynamic_cast<CKyvPageCurveGroup*>(second->GetYAxis(CChartAxis::AXIS_LEFT_Y)->GetGroupAt(0))->AddPage(page.get());
        // The BOOL argument picks the overload that takes a flag; the overload with two pointers,
        // further down, sets the limits.
        window->SetSharedXDataRange(BOOL{1});
        // Automatic scaling goes off before the limits are set, so that the fixed 0 to 10 is not
        // replaced by the extent of the data.
        window->SetSharedXDataRangeAutoScale(0);
        float x0 = 0.0F;
        float x1 = 10.0F;
        window->SetSharedXDataRange(&x0, &x1);
        for (CGraphChart* c : {static_cast<CGraphChart*>(chart), static_cast<CGraphChart*>(second)}) {
            c->SetSharedYDataRangeAutoScale(0);
            float y0 = 0.0F;
            float y1 = 10.0F;
            c->SetSharedYDataRange(&y0, &y1);
        }
        Layout(500, 600);
        Data(0).ProcessData();
        chart->UpdateDisplay(chart, nullptr);
        window->SetSelectedChartndex(0, 0);
    }
    // Sets all three lines on each call, so nothing is left over from an earlier one.
    void Lines(bool v1, bool v2, bool diagonal = false)
    {
        window->SetCursorModeVLine1(v1 ? 1 : 0);
        window->SetCursorModeVLine2(v2 ? 1 : 0);
        window->SetCursorModeDLine(diagonal ? 1 : 0);
    }
};

// Gives eleven values, one for each X from 0 to 10, so an index is also a position. All of them
// lie inside the fixed Y range.
std::vector<float> Peaked()
{
    // Highest at x = 7, lowest at x = 2.
    return {5, 4, 1, 4, 5, 6, 8, 9, 6, 5, 5};
}

// Asks for the control's own hidden state, since isVisible would be false for every control while
// the page itself is not on screen. A control that does not exist counts as not shown.
bool Shown(const Dlg& dialog, UINT id)
{
    const QWidget* control = dialog.GetControl(id);
    return control != nullptr && !control->isHidden();
}

TEST(CursorModePage, BecomingActiveFillsTheCombosAndSwitchesCursorModeOn)
{
    SCursorGraph graph(Peaked());
    Page page;
    page.SetGraphWnd(graph.window);
    // Makes sure that cursor mode is off beforehand, so that the change below can only come from
    // the page.
    ASSERT_EQ(graph.window->GetCursorMode(), 0);
    page.OnSetActive();
    EXPECT_NE(graph.window->GetCursorMode(), 0);
    auto* panes = qobject_cast<QComboBox*>(page.GetControl(Page::IDC_PANE));
    auto* axes = qobject_cast<QComboBox*>(page.GetControl(Page::IDC_AXIS));
    ASSERT_NE(panes, nullptr);
    ASSERT_EQ(panes->count(), 2);
    EXPECT_EQ(panes->itemText(1), "Pane 2");
    EXPECT_EQ(panes->currentIndex(), 0);
    ASSERT_EQ(axes->count(), 1) << "no secondary axis";
    EXPECT_EQ(axes->itemText(0), "Primary Axis");
    EXPECT_TRUE(page.GetControl(Page::IDC_PAGE_STATUS)->isEnabled());

    // The visible panes' dialogs stack from 30 pixels below the top.
    const Dlg* first = page.GetControlsDlg(0);
    const Dlg* secondDlg = page.GetControlsDlg(1);
    EXPECT_FALSE(first->isHidden());
    EXPECT_FALSE(secondDlg->isHidden());
    // The page has more dialogs than this graph has panes; those left over stay hidden.
    EXPECT_TRUE(page.GetControlsDlg(2)->isHidden());
    EXPECT_EQ(first->y(), Page::kDialogTop);
    EXPECT_EQ(secondDlg->y(), first->y() + first->height());
    EXPECT_EQ(first->x(), page.GetControl(Page::IDC_FRAME)->x());
}

TEST(CursorModePage, AHiddenPaneShowsTheWarningAndKeepsThePreviousSelection)
{
    RecordingDialogs dialogs;
    SCursorGraph graph(Peaked());
    graph.second->SetVisible(0);
    Page page;
    page.SetGraphWnd(graph.window);
    page.OnSetActive();
    // Calls the handler as a choice in the combo would. Pane 2 is still offered although its chart
    // is hidden, which is how the warning can come up.
    page.OnPaneChosen(1);
    ASSERT_EQ(dialogs.Calls().size(), 1U);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Pane is not visible!\nResetting to Previous Selection.");
    EXPECT_EQ(dialogs.Calls()[0].caption, CLoadString(0x753A).GetResourceString());
    // The type also carries the button bits, so the mask leaves only the icon to compare.
    EXPECT_EQ(dialogs.Calls()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    // The graph and the combo must both be back at the first pane, or they would disagree about
    // the selection.
    EXPECT_EQ(graph.window->GetSelectedChartIndex(), 0);
    EXPECT_EQ(qobject_cast<QComboBox*>(page.GetControl(Page::IDC_PANE))->currentIndex(), 0);

    graph.second->SetVisible(1);
    page.OnPaneChosen(1);
    // The count is still 1: choosing a visible pane gives no further warning.
    EXPECT_EQ(dialogs.Calls().size(), 1U);
    EXPECT_EQ(graph.window->GetSelectedChartIndex(), 1);
}

TEST(CursorModePage, ReadoutsFollowTheCursorLines)
{
    SCursorGraph graph(Peaked());
    Page page;
    page.SetGraphWnd(graph.window);
    // All seven read-outs, each tested in every case for being shown or hidden. The last case
    // takes the whole array as its expected list, with a written-out 7 for its end, so a new entry
    // needs that number changed too.
    const UINT readouts[] = {Dlg::IDC_VALUE1, Dlg::IDC_VALUE2, Dlg::IDC_VALUE3, Dlg::IDC_VALUE4,
                             Dlg::IDC_MID_VALUE, Dlg::IDC_PEAK1, Dlg::IDC_PEAK2};
    struct Case {
        const char* what;
        bool v1, v2, diagonal;
        std::vector<UINT> shown;
    };
    const Case cases[] = {
        {"vertical line 1 alone", true, false, false, {Dlg::IDC_VALUE1}},
        {"both lines",
         true,
         true,
         false,
         {Dlg::IDC_VALUE1, Dlg::IDC_VALUE2, Dlg::IDC_VALUE3, Dlg::IDC_MID_VALUE, Dlg::IDC_PEAK1, Dlg::IDC_PEAK2}},
        {"both lines and the diagonal", true, true, true, {readouts, readouts + 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lines are set before the page becomes active, because that is when the page and its
        // dialogs take up their state.
        graph.Lines(c.v1, c.v2, c.diagonal);
        page.OnSetActive();
        // The lines belong to the window, not to one chart, so both panes must show the same
        // read-outs.
        for (int pane = 0; pane < 2; ++pane) {
            const Dlg& dialog = *page.GetControlsDlg(pane);
            for (UINT id : readouts) {
                const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
                EXPECT_EQ(Shown(dialog, id), expected) << "pane " << pane << " read-out " << id;
            }
            EXPECT_FALSE(Shown(dialog, Dlg::IDC_CURSOR_VALUE)) << "an analysis graph picks no cursor points";
        }
        EXPECT_EQ(!page.GetControl(Page::IDC_SUMMARY2)->isHidden(), c.v2);
        EXPECT_EQ(!page.GetControl(Page::IDC_SUMMARY3)->isHidden(), c.v1 && c.v2);
    }
    // With both lines the peaks between them are read out.
    EXPECT_FALSE(page.GetControlsDlg(0)->GetText(Dlg::IDC_VALUE1).isEmpty());
    // Relies on the last case of the loop, which leaves both lines on. The peak text joins a value
    // and its position with "at".
    EXPECT_TRUE(page.GetControlsDlg(0)->GetText(Dlg::IDC_PEAK1).contains(" at "));
}

TEST(CursorModePage, PeakButtonPutsTheLowerPositionOnLineOneWhicheverPeakIsHigher)
{
    struct Case {
        const char* what;
        std::vector<float> values;
        float line1, line2;
    };
    const Case cases[] = {
        {"highest to the right", Peaked(), 2.0F, 7.0F},
        {"highest to the left", {5, 6, 9, 6, 5, 5, 5, 5, 1, 5, 5}, 2.0F, 8.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCursorGraph graph(c.values);
        graph.Lines(true, true);
        Page page;
        page.SetGraphWnd(graph.window);
        page.OnSetActive();
        Dlg& dialog = *page.GetControlsDlg(0);
        // The handler is called directly below and would run even for a disabled button, so the
        // button's state is checked first.
        ASSERT_TRUE(dialog.GetControl(Dlg::IDC_PEAK)->isEnabled());
        dialog.OnPeakButton();
        float line1 = 0.0F;
        float line2 = 0.0F;
        float middle = 0.0F;
        graph.window->GetCursorModeRanges(line1, line2, middle);
        EXPECT_FLOAT_EQ(line1, c.line1);
        EXPECT_FLOAT_EQ(line2, c.line2);
        // The middle line lies halfway between the two: (2 + 7) / 2 = 4.5 in the first case and (2
        // + 8) / 2 = 5 in the second.
        EXPECT_FLOAT_EQ(middle, (c.line1 + c.line2) / 2.0F);
        EXPECT_NE(graph.window->GetCursorMode(), 0);
    }
}

TEST(CursorModePage, PageStatusShowsTheStatusWithCrLfOrTheNoStatusMessage)
{
    RecordingDialogs dialogs;
    std::wstring shown;
    // The text is copied while the dialog exists, since it is needed after the dialog has closed.
    // The cast passes over dialogs of other types.
    dialogs.OnDialog([&shown](QDialog& dialog) {
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&dialog))
            shown = box->m_strText;
    });
    SCursorGraph graph(Peaked());
    graph.Lines(true, true);
    Page page;
    page.SetGraphWnd(graph.window);
    page.OnSetActive();
    page.OnPageStatus();
    ASSERT_EQ(dialogs.Calls().size(), 1U);
    EXPECT_EQ(dialogs.Calls()[0].kind, RecordingDialogs::EKind::DoModal);
    // Without this check an empty text would pass the loop below with nothing tested.
    ASSERT_FALSE(shown.empty());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == L'\n') {
            // The test for i > 0 comes first, so that a line feed at the very start fails instead
            // of reading before the text.
            EXPECT_TRUE(i > 0 && shown[i - 1] == L'\r') << "every line ends in CR LF";
        }
    }

    // A chart without a curve gives no status.
    ShowCursorModePageStatus(&page, nullptr);
    ASSERT_EQ(dialogs.Calls().size(), 2U);
    // The status itself comes in a dialog of its own; the lack of one is told in a plain message
    // box.
    EXPECT_EQ(dialogs.Calls()[1].kind, RecordingDialogs::EKind::MessageBox);
    EXPECT_EQ(dialogs.Calls()[1].text, CLoadString(0x757D).GetResourceString());
    // Were the string resource missing, both sides of the comparison above could be empty and
    // still equal.
    EXPECT_FALSE(dialogs.Calls()[1].text.empty());
}

TEST(CursorModePage, EventsRefillTheControlsAndReLayTheDialogs)
{
    SCursorGraph graph(Peaked());
    CEventNode root;   // stands in for the MDI main frame's node
    // The window sends its events from its own node and the page listens at the root, so they
    // reach it only through this link.
    root.AppendChild(graph.window);
    Page page;
    page.ListenAt(&root);
    // The page has not been given a graph directly; it takes the window from this event.
    SendDataModifiedEvent(graph.window, NDataModified::GraphWindowSet, nullptr, static_cast<CGraphWnd*>(graph.window), nullptr);
    ASSERT_EQ(page.GetGraphWnd(), graph.window);
    page.OnSetActive();
    ASSERT_FALSE(page.GetControlsDlg(1)->isHidden());

    graph.second->SetVisible(0);
    SendDataModifiedEvent(graph.window, NDataModified::ChartPaneShown, nullptr, nullptr, nullptr);
    EXPECT_TRUE(page.GetControlsDlg(1)->isHidden()) << "code 43 lays the dialogs out again";

    graph.second->SetVisible(1);
    // The selection is changed first and the event sent by hand after it, so the combo has the new
    // index to read when it refills.
    graph.window->SetSelectedChartndex(1, FALSE);
    SendDataModifiedEvent(graph.window, NDataModified::SelectedChart, nullptr, graph.window, nullptr);
    EXPECT_EQ(qobject_cast<QComboBox*>(page.GetControl(Page::IDC_PANE))->currentIndex(), 1) << "code 25 refills";
    // Both links are undone before the objects go out of scope, so that no node is left pointing
    // to one already destroyed.
    page.ListenAt(nullptr);
    root.RemoveChild(graph.window);
}

TEST(CursorModePage, AxisChoiceResetsTheCurveSelection)
{
    SCursorGraph graph(Peaked());
    graph.window->SetSelectedCurveIndex(0, FALSE);
    // Setting up the graph may already have sent such events, so only growth beyond this count is
    // taken as an effect of the choice.
    const int before = graph.Count(NDataModified::CurveVisibility);
    SelectCursorModeAxis(*graph.window, 0);
    // The combo's entry 0, the primary axis, is axis 1 in the window's own numbering.
    EXPECT_EQ(graph.window->GetSelectedAxis(), 1);
    EXPECT_EQ(graph.window->GetSelectedCurveIndex(), 0);
    EXPECT_EQ(graph.window->GetSelectedGroupIndex(), 0);
    EXPECT_GT(graph.Count(NDataModified::CurveVisibility), before);
}

// A real-time frame of the given graph type that notes its cursor-point picks.
class CPickingFrame : public CRealTimeGraphMDIChildFrm {
public:
    explicit CPickingFrame(int type) : CRealTimeGraphMDIChildFrm(type) {}
    // Notes the increment and the selected chart at the moment of the pick. This shows that the
    // dialog has stored the one and selected the other before it calls the frame, not afterwards.
    BOOL OnSelectCursorPoints() override
    {
        m_picks.push_back({GetXIncr(), GetRealTimeGraphWnd()->GetSelectedChartIndex()});
        return TRUE;
    }
    std::vector<std::pair<float, int>> m_picks;
};

TEST(CursorModePage, TheCursorValueButtonShowsOnlyInRealTimeSweepFramesAndPicksThere)
{
    // Type 2 is the sweep graph, which offers the cursor value button; type 3 stands for a frame
    // that does not.
    for (const int type : {2, 3}) {
        SCOPED_TRACE(type);
        RecordingDialogs dialogs;
        CPickingFrame frame(type);
        ASSERT_EQ(frame.OnCreate(), 0);
        CRealTimeGraphWnd* window = frame.GetRealTimeGraphWnd();
        ASSERT_NE(window, nullptr);
        // Adds charts until there are two, however many the frame starts with, so that pane 1
        // exists.
        while (window->GetChartCount() < 2)
            window->CreateChartAt(-1);
        window->SetCursorModeVLine1(1);
        Dlg dialog;
        // The window and the pane index come first, because the read-outs are worked out from
        // them.
        dialog.SetGraphWnd(window);
        dialog.SetPaneIndex(1);
        dialog.UpdateReadouts();
        const bool sweep = type == 2;
        EXPECT_EQ(dialog.IsRealTimeSweepGraph(), sweep);
        EXPECT_EQ(Shown(dialog, Dlg::IDC_CURSOR_VALUE), sweep);
        if (sweep) {
            EXPECT_FLOAT_EQ(dialog.GetXIncrementEdit().GetValue(), frame.GetXIncr()) << "the frame's remembered value";
        }
        dialog.GetXIncrementEdit().SetValue(12.5F);
        // Called for both types: even when the handler runs in a frame without the button, it must
        // not start a pick.
        dialog.OnCursorValue();
        if (!sweep) {
            EXPECT_TRUE(frame.m_picks.empty());
            continue;
        }
        ASSERT_EQ(frame.m_picks.size(), 1U);
        EXPECT_FLOAT_EQ(frame.m_picks[0].first, 12.5F);
        EXPECT_EQ(frame.m_picks[0].second, 1) << "the pane's chart is the selected one";
        EXPECT_FLOAT_EQ(frame.GetXIncr(), 12.5F) << "remembered by the frame";
    }
}

// Serves as main window and as event node at once, so a sheet placed in one of its MDI children
// can hear what the graph's node sends up to it.
class CMainFrame : public QMainWindow, public CTWin, public CEventNode {
public:
    CMainFrame() : CTWin(this), CEventNode(L"frame") { setCentralWidget(new QMdiArea); }
    // The plain cast holds because the constructor puts a QMdiArea in the centre and nothing here
    // replaces it.
    QMdiArea* Area() const { return static_cast<QMdiArea*>(centralWidget()); }
};

TEST(GraphPropertySheetPages, TheSheetHoldsItsThreePagesAndPassesThemWhatItHears)
{
    CMainFrame frame;
    SCursorGraph graph(Peaked());
    frame.AppendChild(graph.window);   // the graph's node below the frame's, as its frame puts it
    QMdiSubWindow* child = frame.Area()->addSubWindow(new QWidget);
    auto* sheet = new CGraphPropertySheet(L"Graph");
    // The constructor builds the pages, so they are there before the sheet has a window.
    ASSERT_EQ(sheet->GetPageCount(), CGraphPropertySheet::kOwnPages);
    EXPECT_EQ(sheet->GetPage(0), sheet->GetCurveAttribPage());
    EXPECT_EQ(sheet->GetPage(1), sheet->GetLayoutPage());
    EXPECT_EQ(sheet->GetPage(2), sheet->GetCursorModePage());
    EXPECT_EQ(sheet->tabText(1), "Layout");
    // With the sheet as their parent node, the pages get events through it and need no listener of
    // their own.
    for (int i = 0; i < sheet->GetPageCount(); ++i)
        EXPECT_EQ(sheet->GetPage(i)->GetParentNode(), sheet);
    ASSERT_EQ(sheet->Create(child->widget()), 1);
    sheet->SetGraphWnd(graph.window);
    EXPECT_EQ(sheet->GetLayoutPage()->GetGraphWnd(), graph.window);
    EXPECT_EQ(sheet->GetCurveAttribPage()->GetGraphWnd(), graph.window);
    Page& cursor = *sheet->GetCursorModePage();
    EXPECT_EQ(cursor.GetGraphWnd(), graph.window);

    // Cursor mode is still off, so the button starts disabled. Changing the mode below is followed
    // by an event, and the button must follow from that without a second call to fill the
    // controls.
    cursor.FillControls();
    EXPECT_FALSE(cursor.GetControl(Page::IDC_PAGE_STATUS)->isEnabled());
    graph.window->SetCursorMode(1);
    SendDataModifiedEvent(graph.window, NDataModified::CursorMode, nullptr, static_cast<CGraphWnd*>(graph.window), nullptr);
    EXPECT_TRUE(cursor.GetControl(Page::IDC_PAGE_STATUS)->isEnabled()) << "code 21 reached the page through the sheet";
    // The sheet goes while the graph its pages point to still exists, and the graph's node is then
    // taken out of the frame before either is destroyed.
    delete sheet;
    frame.RemoveChild(graph.window);
}

TEST(GraphPropertySheetPages, TheCursorPageSwitchesCursorModeOnAndTellsItsGraphFrame)
{
    RecordingDialogs dialogs;
    QMdiArea area;
    area.resize(1200, 900);
    auto* frame = new CGraphMDIChildFrm;
    ASSERT_EQ(frame->LoadFrame(QRect(10, 10, 700, 500), &area), 1);
    CKyvGraphWnd* graph = frame->GetGraphWnd();
    ASSERT_NE(graph, nullptr);
    CGraphPropertySheet* sheet = frame->GetPropSheetBar()->GetPropertySheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->GetCursorModePage()->GetGraphWnd(), graph) << "the frame hands its window to the pages";
    QAbstractButton* line1 = frame->GetCheckBox(0);
    ASSERT_NE(line1, nullptr);
    // Disabled beforehand, so that the enabled state below is the result of opening the page.
    EXPECT_FALSE(line1->isEnabled());
    // Choosing the tab makes the page active by way of the sheet, where the tests further up call
    // the page directly.
    sheet->setCurrentIndex(sheet->GetPageIndex(sheet->GetCursorModePage()));
    EXPECT_NE(graph->GetCursorMode(), 0);
    EXPECT_TRUE(line1->isEnabled()) << "the frame enabled its cursor-line boxes";
    delete frame;
}

}  // namespace cursor_mode_page_test
