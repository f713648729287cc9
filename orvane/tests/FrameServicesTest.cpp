// A page graph window hosted by a main window that is no CKyvMDIFrameWnd: a plain main window
// with an MDI area whose CTWin offers the frame services. The window, its charts and its curve
// dialog reach that frame only through IFrameServices; the frame keeps a real curve-attribute
// sheet, made through the creator the graph frames register.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>

#include "orvane/frames/CurveAttributeService.h"
#include "orvane/frames/FrameServices.h"
#include "orvane/graphframe/CurveAttribPropertySheet.h"
#include "orvane/graphframe/GraphCurveChildDlg.h"
#include "orvane/tests/KyvPageClassesFixture.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "zam/Wnd.h"
#include "zam/TWin.h"

namespace frame_services_test {

using namespace kyv_page_classes_fixture;
using kyv_page_graph_fixture::MakeLinePage;

// A main window of its own that answers the frame services and notes what it is asked.
class CServicesFrame : public QMainWindow, public CTWin, public IFrameServices {
public:
    // The arguments of one call, kept as they came. Both kinds go into one list, so their order
    // and number can be checked together.
    struct SSheetCall {
        std::string what;   // "open" or "reset"
        CGraphWnd* graph = nullptr;
        CGraphCurveChildDlg* curveDlg = nullptr;
        int curveIndex = 0;
        int axis = 0;
    };

    // QMainWindow is the first base and so is already constructed when CTWin is given this object.
    // The MDI area becomes the central widget and is deleted by the main window, which is why
    // m_pArea is a plain pointer.
    CServicesFrame() : CTWin(this), m_pArea(new QMdiArea(this)) { setCentralWidget(m_pArea); }
    ~CServicesFrame() override
    {
        // The sheet's dialog has this frame as its parent widget. It is destroyed here, while the
        // sheet and the frame are both whole, before the QMainWindow destructor deletes the
        // remaining child widgets.
        if (m_pSheet != nullptr)
            m_pSheet->DestroyWindow();
    }

    QMainWindow* GetFrameWindow() override { return this; }
    QMdiArea* GetMDIClient() const override { return m_pArea; }
    void OpenCurveAttributeDialog(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis) override
    {
        // Noted before anything else happens, so the call is on record even when no sheet can be
        // made.
        m_sheetCalls.push_back({"open", graph, curveDlg, curveIndex, axis});
        // The sheet is made on the first opening and used again after that. The creator may give
        // none, hence the second check.
        if (m_pSheet == nullptr)
            m_pSheet = CreateCurveAttributeService();
        if (m_pSheet != nullptr)
            m_pSheet->Open(this, graph, curveDlg, curveIndex, axis);
    }
    void ResetCurveAttributeDialog(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis) override
    {
        // A reset never makes a sheet: before the first opening it is only noted.
        m_sheetCalls.push_back({"reset", graph, curveDlg, curveIndex, axis});
        if (m_pSheet != nullptr)
            m_pSheet->Reset(graph, curveDlg, curveIndex, axis);
    }
    void UpdateDisplayedCurveStartIndex() override {}
    ICurveAttributeService* GetDlgCurveAttribute() const override { return m_pSheet.get(); }
    int OpenCrossGraphWindow(CKyvPage* xPage, CKyvPage* yPage) override
    {
        m_crossGraphs.emplace_back(xPage, yPage);
        return 1;
    }
    // Answers without running the dialog, as a modal loop would wait for a user the tests don't
    // have.
    int DoDlgModal(QDialog* dialog) override { return dialog != nullptr ? IDCANCEL : -1; }
    // From here on the services get fixed or empty answers; no test in this file depends on them.
    BOOL GetEnablePrintPreview() override { return FALSE; }
    int GetPrintPreviewWnd() const override { return 0; }
    void SetPrintPreviewWnd(int) override {}
    void SetPrintPreviewCloseProc(std::function<void()>) override {}
    void SetMessageText(const std::wstring&) override {}
    void OnCommand(UINT, UINT, CWnd*) override {}

    std::vector<SSheetCall> m_sheetCalls;
    std::vector<std::pair<CKyvPage*, CKyvPage*>> m_crossGraphs;

private:
    QMdiArea* m_pArea;   // the central widget
    // Null until the first OpenCurveAttributeDialog.
    std::unique_ptr<ICurveAttributeService> m_pSheet;
};

std::unique_ptr<CLineDataPage> Page(const wchar_t* label, uint8_t id, int lines)
{
    // Each line has four values and differs from the others in its first: three lines give {1, 2,
    // 3, 4}, {2, 2, 3, 4} and {3, 2, 3, 4}.
    std::vector<std::vector<float>> values;
    for (int i = 0; i < lines; ++i)
        values.push_back({1.0F + static_cast<float>(i), 2.0F, 3.0F, 4.0F});
    auto page = MakeLinePage(values, true, 1.0F, 1.0F, 0.0F, id);
    page->SetLabel(label);
    return page;
}

// Two charts, "Current" on the first and "Phase" on the second, in a sub-window of the frame,
// with the curve dialog of the first chart's left axis beside them.
struct SHostedGraph : SPageWindow {
    // Members are destroyed from last to first, so the curve dialog goes before the frame, and
    // both go before the two pages.
    std::unique_ptr<CLineDataPage> current = Page(L"Current", 1, 10);
    std::unique_ptr<CLineDataPage> phase = Page(L"Phase", 2, 3);
    RecordingDialogs dialogs;   // no test here expects a box
    CServicesFrame frame;
    CGraphCurveChildDlg child;

    SHostedGraph()
    {
        // Both pages and both charts are in place before ChangeAxis pairs them, page 0 with chart
        // 0 and page 1 with chart 1.
        EXPECT_EQ(window->AddPageYLabel(current.get(), 0), 1);
        EXPECT_EQ(window->AddPageYLabel(phase.get(), 0), 1);
        window->CreateChartAt(-1);
        window->CreateChartAt(-1);
        Create();
        EXPECT_EQ(window->ChangeAxis(0, 0, 1), 1);
        EXPECT_EQ(window->ChangeAxis(1, 1, 1), 1);
        window->RecalcLayout();
        // Puts the host inside the frame's MDI area, so that the frame is found from the graph
        // window. The first test asserts this before it relies on it.
        frame.GetMDIClient()->addSubWindow(&host);
        // The dialog is a member and not a heap object. It is destroyed before the base part of
        // this struct, and a QWidget takes itself off its parent, so the host never tries to
        // delete it.
        child.setParent(&host);
        child.SetGraphWnd(window);
        child.SetPaneIndex(0);
        child.SetAxis(1);
        child.SetPageIndex(0);
        // Called after the four setters, so the controls reflect the window, pane, axis and page
        // together.
        child.UpdateControls();
    }
    // The MDI area would delete the host as one of its child widgets when the frame is destroyed.
    // Taking it out first leaves it to the fixture.
    ~SHostedGraph() { frame.GetMDIClient()->removeSubWindow(&host); }

    // Clicks the real button, so the request takes the dialog's own way to the frame services.
    void ClickCurveAttributes() { dynamic_cast<QPushButton*>(child.GetControl(CGraphCurveChildDlg::IDC_CURVE_ATTRIBUTES))->click(); }
    CCurveAttribPropertySheet* Sheet() const { return CCurveAttribPropertySheet::Of(frame); }
    QPoint PlotCentre(int chart) const
    {
        // The point is in the window's coordinates and rounds down: sides at 100 and 301 give 200.
        const RECT& plot = Chart(chart)->GetPlotRect();
        return QPoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2);
    }
};

// Looks for an entry exactly one level down, inside a popup with the given text. The result is 0
// when there is no such entry.
UINT IdOf(const CMenu& menu, const std::wstring& popup, const std::wstring& entry)
{
    for (const auto& item : menu.GetItems()) {
        if (item.text != popup)
            continue;
        for (const auto& sub : item.subItems)
            if (sub.text == entry)
                return sub.nID;
    }
    return 0;
}

TEST(FrameServices, TheCurveDialogOpensTheSheetOfAFrameThatIsNoMDIMainFrame)
{
    SHostedGraph hosted;
    ASSERT_EQ(GetFrameServices(hosted.window), &hosted.frame);

    hosted.ClickCurveAttributes();
    ASSERT_EQ(hosted.frame.m_sheetCalls.size(), 1U);
    const CServicesFrame::SSheetCall& call = hosted.frame.m_sheetCalls[0];
    EXPECT_EQ(call.what, "open");
    EXPECT_EQ(call.graph, hosted.window);
    EXPECT_EQ(call.curveDlg, &hosted.child);
    // Index 0 and axis 1 are what the fixture gave the dialog through its setters.
    EXPECT_EQ(call.curveIndex, 0);
    EXPECT_EQ(call.axis, 1);

    CCurveAttribPropertySheet* sheet = hosted.Sheet();
    ASSERT_NE(sheet, nullptr) << "the frame's sheet is the registered one";
    ASSERT_NE(sheet->GetWindow(), nullptr);
    EXPECT_EQ(sheet->GetWindow()->windowTitle(), "Curve Attributes");
    EXPECT_EQ(sheet->GetWindow()->parentWidget(), &hosted.frame);
    EXPECT_FALSE(sheet->GetWindow()->isHidden());
    EXPECT_EQ(sheet->GetGraphWnd(), hosted.window);
    EXPECT_EQ(sheet->GetCurveDlg(), &hosted.child);
    // The first chart holds one page, so there is one tab; "Phase" on the second chart must not
    // add another.
    ASSERT_EQ(sheet->GetPageCount(), 1);
    EXPECT_EQ(sheet->GetTabs()->tabText(0), "Current");
}

TEST(FrameServices, HidingAChartResetsTheFramesSheetForThatPaneOnly)
{
    SHostedGraph hosted;
    hosted.ClickCurveAttributes();
    ASSERT_NE(hosted.Sheet(), nullptr);
    QDialog* sheet = hosted.Sheet()->GetWindow();
    ASSERT_NE(sheet, nullptr);

    struct Case {
        int chart;
        bool hides;   // the sheet shows pane 0
    };
    // The order matters: hiding chart 0 hides the sheet, after which the case of chart 1 could no
    // longer show that the sheet stays.
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.chart);
        // Drops the "open" call of the click and the call of the case before, so the count below
        // is that of this case alone.
        hosted.frame.m_sheetCalls.clear();
        hosted.Chart(c.chart)->SetVisible(FALSE);
        ASSERT_EQ(hosted.frame.m_sheetCalls.size(), 1U);
        const CServicesFrame::SSheetCall& call = hosted.frame.m_sheetCalls[0];
        EXPECT_EQ(call.what, "reset");
        EXPECT_EQ(call.graph, hosted.window);
        EXPECT_EQ(call.curveDlg, nullptr);
        // In this reset the index is the number of the hidden chart; no dialog is given and the
        // axis is -1.
        EXPECT_EQ(call.curveIndex, c.chart);
        EXPECT_EQ(call.axis, -1);
        EXPECT_EQ(sheet->isHidden(), c.hides);
    }
}

TEST(FrameServices, DestroyingTheWindowHidesTheSheetThatShowsIt)
{
    SHostedGraph hosted;
    hosted.ClickCurveAttributes();
    ASSERT_NE(hosted.Sheet(), nullptr);
    QDialog* sheet = hosted.Sheet()->GetWindow();
    ASSERT_NE(sheet, nullptr);
    ASSERT_FALSE(sheet->isHidden());

    // The dialog holds a pointer to the window, so it is detached before the window is deleted.
    hosted.child.SetGraphWnd(nullptr);
    delete hosted.window;
    // Leaves no pointer to the deleted window in the fixture, which still has to be torn down.
    hosted.window = nullptr;
    EXPECT_TRUE(sheet->isHidden());
    // Hiding is not enough: the sheet outlives the window and must also forget it.
    EXPECT_EQ(hosted.Sheet()->GetGraphWnd(), nullptr);
}

TEST(FrameServices, ACrossGraphIsAskedOfTheFrameWithTheXPageFirst)
{
    SHostedGraph hosted;
    CKyvGraphChart* source = hosted.Chart(0);
    CMenu menu;
    menu.CreatePopupMenu();
    const RECT& plot = source->GetPlotRect();
    source->QueryContextMenu(menu, 0, 1537, POINT{(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2});
    // The command ID is looked up by the texts of the menu, so the test doesn't depend on how the
    // entries are numbered. After this command the source chart waits for a click on another
    // chart.
    ASSERT_EQ(source->HandleContextCommands(IdOf(menu, L"Cross Graph", L"Primary Axis")), 1);

    // The user clicks the chart whose page gives the Y values; with one Y axis no menu asks which.
    ASSERT_EQ(hosted.Chart(1)->GetYAxis(CChartAxis::AXIS_RIGHT_Y), nullptr);
    // The click goes to the window, which has to find the chart under the point.
    QTest::mouseClick(hosted.window, Qt::LeftButton, {}, hosted.PlotCentre(1));
    ASSERT_EQ(hosted.frame.m_crossGraphs.size(), 1U);
    EXPECT_EQ(hosted.frame.m_crossGraphs[0].first, source->GetKyvPagePageItem(1, 0));
    EXPECT_EQ(hosted.frame.m_crossGraphs[0].second, hosted.Chart(1)->GetKyvPagePageItem(1, 0));
    // Rules out that the two checks above agree only because both lookups gave the same page or
    // none at all.
    EXPECT_NE(hosted.frame.m_crossGraphs[0].first, hosted.frame.m_crossGraphs[0].second);
    // The click ends the selection, so a later click doesn't ask for another graph.
    EXPECT_EQ(source->GetSelectType(), CKyvGraphChart::SELECT_NONE);
}

}  // namespace frame_services_test
