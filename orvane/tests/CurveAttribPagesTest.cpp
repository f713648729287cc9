// The curve-attribute page with its curve child dialogs, and the curve-attribute sheet with its
// pages, on page graph windows made with the page graph's own classes.

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>

#include "orvane/controls/MsgControls.h"
#include "orvane/controls/ReportList.h"
#include "orvane/controls/ToolTipComboBox.h"
#include "orvane/foundation/Event.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/KyvMDIFrameWnd.h"
#include "orvane/graphframe/CurveAttribPropertySheet.h"
#include "orvane/graphframe/GraphCurveAttribDlg.h"
#include "orvane/graphframe/GraphCurveAttribPropPage.h"
#include "orvane/graphframe/GraphCurveChildDlg.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/tests/KyvPageClassesFixture.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "qmvfileformat/DisplayRecords.h"
#include "qmvfileformat/LoadString.h"

namespace curve_attrib_pages_test {

using namespace kyv_page_classes_fixture;
using kyv_page_graph_fixture::CDataModifiedLog;
using kyv_page_graph_fixture::MakeLinePage;
using namespace NGraphPageRules;

std::unique_ptr<CLineDataPage> Page(const wchar_t* label, uint8_t id, int lines)
{
    std::vector<std::vector<float>> values;
    for (int i = 0; i < lines; ++i)
        values.push_back({1.0F + static_cast<float>(i), 2.0F, 3.0F, 4.0F});
    auto page = MakeLinePage(values, true, 1.0F, 1.0F, 0.0F, id);
    page->SetLabel(label);
    return page;
}

// A page window with a data-modified log, the channels "Current" (10 lines) and "Phase" (3).
struct SCurveGraph : SPageWindow {
    // Collects the ids of the data-modified notifications that reach the window, which Count
    // tallies.
    CDataModifiedLog log;
    // The pages stay owned here while the window is given plain pointers. They are added in this
    // order, so "Current" is page index 0 and "Phase" is 1.
    std::unique_ptr<CLineDataPage> current = Page(L"Current", 1, 10);
    std::unique_ptr<CLineDataPage> phase = Page(L"Phase", 2, 3);

    // A test may pass a window of its own class, as the sweep test does, and ask for more than one
    // chart.
    explicit SCurveGraph(CKyvGraphWnd* made = nullptr, int charts = 1) : SPageWindow(made)
    {
        // Listening starts before the pages and charts are added, so the log may already hold
        // entries when a test begins. The checks in this constructor are EXPECT because a fatal
        // assertion cannot return from a constructor.
        window->AddListener(CMutationEvent::DOMDataModified, &log, 0, 0);
        EXPECT_EQ(window->AddPageYLabel(current.get(), 0), 1);
        EXPECT_EQ(window->AddPageYLabel(phase.get(), 0), 1);
        for (int i = 0; i < charts; ++i)
            window->CreateChartAt(-1);
        Create();
    }
    // The log is a member and is destroyed right after this body, so the window must drop its
    // pointer to it first.
    ~SCurveGraph() { window->RemoveListener(CMutationEvent::DOMDataModified, &log, 0, 0); }
    int Count(UINT id) const { return static_cast<int>(std::count(log.m_ids.begin(), log.m_ids.end(), id)); }
};

// Menus answered from a script.
class CScriptedChildDlg : public CGraphCurveChildDlg {
public:
    // Takes the place of the real popup, which would wait for a user: it keeps a copy of the menu
    // and answers at once with the id the test has set.
    UINT TrackPopupMenu(const CMenu& menu, UINT, const POINT&) override
    {
        m_menus.push_back(menu);
        return m_nAnswer;
    }
    UINT m_nAnswer = 0;
    std::vector<CMenu> m_menus;
};

// Searches depth first and returns the first match, or null. A popup entry is never matched by its
// own id, only searched. The result points into the given items, so callers keep the menu in a
// local variable for as long as they use it.
const CMenu::SItem* FindItem(const std::vector<CMenu::SItem>& items, UINT id)
{
    for (const CMenu::SItem& item : items) {
        if ((item.nFlags & MF_POPUP) != 0) {
            if (const CMenu::SItem* found = FindItem(item.subItems, id))
                return found;
        } else if (item.nID == id) {
            return &item;
        }
    }
    return nullptr;
}

// Keeps the plot settings' high-pass point as it was.
struct SPlotSetGuard {
    // The plot settings belong to a singleton shared by the whole test process. The copy goes back
    // in the destructor, so a test that stops at a failed ASSERT restores them too.
    tagSPlotSet saved = *CAppPrefPersistence::GetInstance().GetPlotSet();
    ~SPlotSetGuard() { *CAppPrefPersistence::GetInstance().GetPlotSet() = saved; }
};

// ---- curve child dialog ----

TEST(CurveChildDlg, DataModeMenuSetsModeAndLevelAndNeverOffersDensityOfStates)
{
    SCurveGraph graph;
    // The arguments are page index, pane and axis, where axis 1 is the primary and 2 the secondary
    // one.
    ASSERT_EQ(graph.window->ChangeAxis(0, 0, 1), 1);
    CScriptedChildDlg dialog;
    dialog.SetGraphWnd(graph.window);
    dialog.SetPaneIndex(0);
    dialog.SetAxis(1);
    dialog.SetPageIndex(0);
    dialog.UpdateControls();
    // Counted first, because setting up the graph may have logged notifications of the same kind.
    const int before = graph.Count(NDataModified::DataModeSwitched);
    // The scripted answer 0xE7E0 stands for mode 1 with level 4. The two results start at -1, so
    // values left unfilled cannot pass.
    dialog.m_nAnswer = 0xE7E0;
    dialog.OnDataModeButton();
    int mode = -1;
    int level = -1;
    graph.Axis(0)->GetDataMode(mode, level);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(level, 4);
    EXPECT_EQ(graph.Count(NDataModified::DataModeSwitched), before + 1);
    EXPECT_EQ(dialog.GetControl(CGraphCurveChildDlg::IDC_DATA_MODE) != nullptr, true);

    // The menu is built anew after the choice, so its check mark has to come from the axis's
    // present mode.
    const CMenu menu = dialog.BuildDataModeMenu();
    const CMenu::SItem* checked = FindItem(menu.GetItems(), 0xE7E0);
    ASSERT_NE(checked, nullptr);
    EXPECT_NE(checked->nFlags & MF_CHECKED, 0U) << "the axis's mode carries the mark";
    // Both ends of the id range are included. Each entry must be present, greyed and unmarked.
    for (UINT id = ID_DATAMODE_DOS_FIRST; id <= ID_DATAMODE_DOS_LAST; ++id) {
        const CMenu::SItem* item = FindItem(menu.GetItems(), id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_NE(item->nFlags & MF_GRAYED, 0U) << id;
        EXPECT_EQ(item->nFlags & MF_CHECKED, 0U) << "not in density-of-states mode: " << id;
    }
    // Calls the handler directly, since a greyed entry could not be picked; the handler itself
    // must leave the mode alone.
    dialog.OnDataModeCommand(0xE819);
    graph.Axis(0)->GetDataMode(mode, level);
    EXPECT_EQ(mode, 1) << "density of states is never set from the menu";
}

TEST(CurveChildDlg, AcDcMenuStoresTheHighPassCutOffInThePlotSettings)
{
    // Declared first and so destroyed last, after the dialog and the graph that may still use the
    // settings.
    SPlotSetGuard guard;
    SCurveGraph graph;
    ASSERT_EQ(graph.window->ChangeAxis(0, 0, 1), 1);
    CScriptedChildDlg dialog;
    dialog.SetGraphWnd(graph.window);
    dialog.SetPaneIndex(0);
    dialog.SetPageIndex(0);
    // This one id sets two things: AC mode 3 on the axis, and a high-pass point of 15 in the
    // settings shared by all graphs.
    dialog.m_nAnswer = 0x1781;
    dialog.OnAcDcButton();
    EXPECT_EQ(graph.Axis(0)->GetAcMode(), 3);
    EXPECT_EQ(CGraphCurveChildDlg::GetHighPassPoint(), 15);
    // The field is an integer that carries the bits of a float. 15.0F is stored as 0x41700000,
    // which an ordinary conversion would read as 1097859072.
    EXPECT_EQ(std::bit_cast<float>(CAppPrefPersistence::GetInstance().GetPlotSet()->dwFields[22]), 15.0F);
    EXPECT_EQ(dialog.GetControl(CGraphCurveChildDlg::IDC_ACDC) != nullptr, true);
    const CMenu menu = dialog.BuildAcDcMenu();
    // The mark must sit on the chosen cut-off alone, so its neighbour 0x1782 is checked as well.
    EXPECT_NE(FindItem(menu.GetItems(), 0x1781)->nFlags & MF_CHECKED, 0U);
    EXPECT_EQ(FindItem(menu.GetItems(), 0x1782)->nFlags & MF_CHECKED, 0U);
    dialog.OnAcDcCommand(0xE813);
    EXPECT_EQ(graph.Axis(0)->GetAcMode(), 1);
}

// The two selectors count differently. The primary axis lists the pages alone, while the secondary
// one puts "None" in front, which shifts each page by one: page 1 is item 1 in the first and item
// 2 in the second.
TEST(CurveChildDlg, ThePageSelectorListsThePagesAndNoneRemovesTheSecondaryAxis)
{
    SCurveGraph graph;
    ASSERT_EQ(graph.window->ChangeAxis(0, 0, 1), 1);
    ASSERT_EQ(graph.window->ChangeAxis(1, 0, 2), 1);
    CGraphCurveChildDlg primary;
    CGraphCurveChildDlg secondary;
    for (auto [dialog, axis] : {std::pair{&primary, 1}, std::pair{&secondary, 2}}) {
        dialog->SetGraphWnd(graph.window);
        dialog->SetPaneIndex(0);
        dialog->SetAxis(axis);
        // The index is taken from the graph and not from the selector, so UpdateControls has to
        // turn it into the right item.
        dialog->SetPageIndex(graph.window->GetPageIndex(0, axis));
        dialog->UpdateControls();
    }
    ASSERT_EQ(primary.GetPageSelector()->count(), 2);
    EXPECT_EQ(primary.GetPageSelector()->itemText(0), "Current");
    ASSERT_EQ(secondary.GetPageSelector()->count(), 3);
    EXPECT_EQ(secondary.GetPageSelector()->itemText(0), "None");
    EXPECT_EQ(secondary.GetPageSelector()->currentIndex(), 2) << "the page shown, after None";
    EXPECT_TRUE(secondary.GetControl(CGraphCurveChildDlg::IDC_DATA_MODE)->isEnabled());

    // Puts one record in place, so that finding the list empty later shows that choosing None
    // cleared it.
    secondary.GetPersistanceInfo().resize(1);
    // Selecting an item and calling UpdateChart together stand for the user's choice.
    secondary.GetPageSelector()->setCurrentIndex(0);
    secondary.UpdateChart();
    EXPECT_EQ(graph.Chart(0)->GetYAxis(2), nullptr) << "None removes the axis";
    EXPECT_EQ(secondary.GetPageIndex(), -1);
    EXPECT_TRUE(secondary.GetPersistanceInfo().empty());
    EXPECT_FALSE(secondary.GetControl(CGraphCurveChildDlg::IDC_DATA_MODE)->isEnabled()) << "no page, no buttons";

    // There is no None entry here, so item 1 is page 1, "Phase".
    primary.GetPageSelector()->setCurrentIndex(1);
    primary.UpdateChart();
    EXPECT_EQ(graph.window->GetPageIndex(0, 1), 1);
    EXPECT_EQ(LabelOf(graph.ShownPage(0)), L"Phase");
}

TEST(CurveChildDlg, ButtonImagesFollowTheModes)
{
    SCurveGraph graph;
    ASSERT_EQ(graph.window->ChangeAxis(0, 0, 1), 1);
    CGraphCurveChildDlg dialog;
    dialog.SetGraphWnd(graph.window);
    dialog.SetPaneIndex(0);
    dialog.SetPageIndex(0);
    int mode = 2;
    int level = 3;
    // The modes are set on the axis behind the dialog's back, so the images can only be right if
    // UpdateControls reads them from the graph.
    graph.Axis(0)->SetDataMode(mode, level);
    int acdc = 3;
    graph.Axis(0)->SetACDCMode(acdc);
    dialog.UpdateControls();
    EXPECT_EQ(dynamic_cast<CDropDownButton*>(dialog.GetControl(CGraphCurveChildDlg::IDC_DATA_MODE))->GetImage(), 0x22CEU);
    EXPECT_EQ(dynamic_cast<CDropDownButton*>(dialog.GetControl(CGraphCurveChildDlg::IDC_ACDC))->GetImage(), 0xE811U);
}

// ---- curve-attribute page ----

TEST(CurveAttribPage, RowsFollowTheGraphKindAndMissingChartsAreDisabled)
{
    struct Case {
        const char* what;
        int kind, rows;
    };
    // An ordinary graph has four rows and both sweep kinds two, whatever number of charts exists.
    const Case cases[] = {{"ordinary", 0, 4}, {"frequency sweep", 1, 2}, {"fibre sweep", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCurveGraph graph;
        graph.window->SetGraphItemType(c.kind);
        CGraphCurveAttribPropPage page;
        page.SetGraphWnd(graph.window);
        page.UpdateControls();
        ASSERT_EQ(page.GetRowCount(), c.rows);
        EXPECT_EQ(page.GetList()->GetRowCount(), c.rows);
        // The graph has one chart, so of the four or two rows only one may be enabled; the others
        // stay in the list but cannot be used.
        int enabled = 0;
        for (int row = 0; row < c.rows; ++row)
            enabled += page.GetShowBox(row)->isEnabled() ? 1 : 0;
        EXPECT_EQ(enabled, 1) << "one chart";
        EXPECT_NE(page.GetChildDlg(0, 1), nullptr);
        EXPECT_EQ(page.GetChildDlg(0, 2)->GetAxis(), 2);
    }
}

// Hides the two panes one after the other. The second attempt must be undone, in the chart as well
// as in the row's check box.
TEST(CurveAttribPage, HidingTheLastVisiblePaneShowsTheFirstAgain)
{
    SCurveGraph graph(nullptr, 2);
    ASSERT_EQ(graph.window->ChangeAxis(0, 0, 1), 1);
    ASSERT_EQ(graph.window->ChangeAxis(1, 1, 1), 1);
    CGraphCurveAttribPropPage page;
    page.SetGraphWnd(graph.window);
    page.UpdateControls();
    ASSERT_TRUE(page.IsRowChecked(0));
    EXPECT_EQ(page.GetChildDlg(1, 1)->GetPageIndex(), 1) << "rows take the graph's page indices";

    // The box is changed and its handler then called, as a click would do both.
    page.GetShowBox(1)->SetCheck(0, FALSE);
    page.OnShowPane(1);
    EXPECT_EQ(graph.Chart(1)->GetVisible(), 0);
    EXPECT_EQ(graph.Count(NDataModified::ChartPaneShown), 1);

    page.GetShowBox(0)->SetCheck(0, FALSE);
    page.OnShowPane(0);
    EXPECT_NE(graph.Chart(0)->GetVisible(), 0) << "a graph never shows no pane";
    EXPECT_TRUE(page.IsRowChecked(0));
    // The refused hiding adds one notification and not two, although the pane is visible again at
    // the end.
    EXPECT_EQ(graph.Count(NDataModified::ChartPaneShown), 2);
    EXPECT_FALSE(page.GetChildDlg(1, 1)->GetPageSelector()->isEnabled()) << "the hidden pane's controls";
}

// A real-time sweep window: amplitude channel 1, phase channel 0, channel ids 100 + index.
class CSweepWnd : public CKyvGraphWnd {
public:
    int GetRealTime() const override { return m_nRealTime; }
    // Adding 100 lets a test tell an id from an index: 101 on an axis means the channel id was
    // used, 1 the channel index.
    int GetSelectedChannelID(int channel) const override { return 100 + channel; }
    int GetAmplitudeChannelIndex() const override { return 1; }
    int GetPhaseChannelIndex() const override { return 0; }
    int m_nRealTime = 0;
};

// The first pane gets the amplitude channel. The second gets the phase channel in a frequency
// sweep and the amplitude channel again in a fibre sweep. In real time the ids take the place of
// the indices, so 1 and 0 become 101 and 100.
TEST(CurveAttribPage, SweepGraphsGetTheirDefaultCurvesOnCode15)
{
    struct Case {
        const char* what;
        int kind, realTime;
        int pane1, pane2;   // channel (or id) of each pane's primary axis
    };
    const Case cases[] = {
        {"frequency sweep", 1, 0, 1, 0},
        {"fibre sweep", 2, 0, 1, 1},
        {"real-time frequency sweep", 1, 1, 101, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* window = new CSweepWnd;
        window->m_nRealTime = c.realTime;
        SCurveGraph graph(window, 2);
        window->SetGraphItemType(c.kind);
        // Hidden beforehand, so that the pane being visible at the end is the work of the
        // notification.
        graph.Chart(1)->SetVisible(0);
        CEventNode root;   // stands in for the MDI main frame's node
        root.AppendChild(window);
        CGraphCurveAttribPropPage page;
        page.SetGraphWnd(window);
        // The page listens at the root while the event is sent at the window, so it arrives by way
        // of the parent node.
        page.ListenAt(&root);
        SendDataModifiedEvent(window, NDataModified::GraphPageControls, nullptr, static_cast<CGraphWnd*>(window), nullptr);
        EXPECT_EQ(window->GetPageIndex(0, 1), c.pane1);
        EXPECT_EQ(window->GetPageIndex(1, 1), c.pane2);
        EXPECT_NE(graph.Chart(1)->GetVisible(), 0) << "the default pane is shown";
        EXPECT_TRUE(page.IsRowChecked(1));
        // The page and the root are destroyed before the graph. Listening ends and the window is
        // detached while all of them still exist, so the window is not left with a parent that is
        // gone.
        page.ListenAt(nullptr);
        root.RemoveChild(window);
    }
}

// ---- curve-attribute sheet and its pages ----

class TestFrame : public CKyvMDIFrameWnd {};

// A curve graph whose host sits in a main frame's MDI area, with a child dialog set to the primary
// axis of pane 0. The sheet tests start from here, and message boxes are recorded instead of
// shown.
struct SSheetGraph : SCurveGraph {
    RecordingDialogs dialogs;   // no test here expects a box unless it says so
    TestFrame frame;
    CGraphCurveChildDlg child;

    SSheetGraph()
    {
        EXPECT_EQ(window->ChangeAxis(0, 0, 1), 1);
        frame.GetMDIClient()->addSubWindow(&host);
        child.SetGraphWnd(window);
        child.SetPaneIndex(0);
        child.SetAxis(1);
        child.SetPageIndex(0);
    }
    // Qt deletes child widgets along with their parent. The host belongs to this object, so it is
    // taken out of the MDI area before the frame is destroyed.
    ~SSheetGraph() { frame.GetMDIClient()->removeSubWindow(&host); }
    // Finds the sheet through the frame and dereferences it, so tests call Open first.
    CCurveAttribPropertySheet& Sheet() { return *CCurveAttribPropertySheet::Of(frame); }
    // Opens the sheet, or brings an open one up to date with the graph, and returns its first
    // page. Tests call it again after changing the graph or the remembered records.
    CGraphCurveAttribDlg& Open()
    {
        frame.OpenCurveAttributeDialog(window, &child, 0, 1);
        return *Sheet().GetPage(0);
    }
};

// Follows the number of pages as curve groups come and go: one group, then two, then one again,
// with Open called after each change.
TEST(CurveAttribSheet, OpensWithOneTabPerCurveGroupNamedAfterIt)
{
    SSheetGraph graph;
    CGraphCurveAttribDlg& page = graph.Open();
    CCurveAttribPropertySheet& sheet = graph.Sheet();
    ASSERT_EQ(sheet.GetPageCount(), 1);
    ASSERT_NE(sheet.GetWindow(), nullptr);
    EXPECT_EQ(sheet.GetWindow()->windowTitle(), "Curve Attributes");
    EXPECT_FALSE(sheet.GetWindow()->isModal());
    ASSERT_EQ(sheet.GetTabs()->count(), 1);
    EXPECT_EQ(sheet.GetTabs()->tabText(0), "Current");
    EXPECT_EQ(sheet.GetCloseButton()->text(), "Cl&ose");
    EXPECT_TRUE(sheet.GetCloseButton()->isEnabled());
    ASSERT_EQ(page.GetRows().size(), 11U) << "the average row and ten curves";
    EXPECT_EQ(page.GetRows()[0].strLabel, L"Avg");
    EXPECT_EQ(page.GetRows()[1].strLabel, L"1");
    EXPECT_TRUE(page.GetControl(CGraphCurveAttribDlg::IDC_AVERAGE)->isEnabled());
    // The records live in the child dialog and not in the sheet, so they can be applied again when
    // the sheet is reopened.
    ASSERT_EQ(graph.child.GetPersistanceInfo().size(), 1U) << "one record per group";
    EXPECT_EQ(graph.child.GetPersistanceInfo()[0].nCurveCount, 10);
    EXPECT_EQ(graph.child.GetPersistanceInfo()[0].nShowMode, kShowAll);

    // A second group, of curves without an average curve, makes a second page.
    CChartCurveGroup* plain = graph.Axis(0)->CreateGroupAt(-1);
    // Curves made by hand in a new group come without an average curve, unlike those of a page's
    // group. So this page has three rows and not four, and its tab is named by its position.
    for (int i = 0; i < 3; ++i)
        plain->CreateCurveAt(-1);
    ASSERT_EQ(plain->GetAvgerageCurve(), nullptr);
    graph.Open();
    ASSERT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(sheet.GetTabs()->tabText(1), "Group 2");
    const CGraphCurveAttribDlg& second = *sheet.GetPage(1);
    EXPECT_EQ(second.GetRows().size(), 3U) << "no average row without an average curve";
    EXPECT_FALSE(second.GetControl(CGraphCurveAttribDlg::IDC_AVERAGE)->isEnabled());

    // One group again: the page goes.
    graph.Axis(0)->DeleteAllGroup();
    // Deleting the groups leaves the axis bare; showing the page again gives it its single group
    // back.
    ASSERT_EQ(graph.window->ChangeAxis(0, 0, 1), 1);
    graph.Open();
    EXPECT_EQ(sheet.GetPageCount(), 1);
    EXPECT_EQ(sheet.GetTabs()->count(), 1);
}

// Covers the way from the button in the child dialog to the sheet, without the frame being called
// directly. The dialog has to find the main frame through its parents, so it needs the host as its
// parent.
TEST(CurveAttribSheet, TheCurveAttributesButtonOpensTheMainFramesSheet)
{
    SSheetGraph graph;
    graph.child.setParent(&graph.host);   // in the graph's frame, as the property bar puts it
    graph.child.UpdateControls();
    dynamic_cast<QPushButton*>(graph.child.GetControl(CGraphCurveChildDlg::IDC_CURVE_ATTRIBUTES))->click();
    CCurveAttribPropertySheet* sheet = CCurveAttribPropertySheet::Of(graph.frame);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetCurveDlg(), &graph.child);
    EXPECT_EQ(sheet->GetGraphWnd(), graph.window);
    EXPECT_EQ(sheet->GetPageCount(), 1);
    ASSERT_NE(sheet->GetWindow(), nullptr);
    EXPECT_FALSE(sheet->GetWindow()->isHidden());

    // Choosing a page for the axis the sheet shows saves and hides it.
    graph.child.GetPageSelector()->setCurrentIndex(1);
    graph.child.UpdateChart();
    // The sheet would otherwise go on showing curves of a page that is no longer on the axis.
    EXPECT_TRUE(sheet->GetWindow()->isHidden());
    EXPECT_EQ(graph.window->GetPageIndex(0, 1), 1);
}

// The remembered record holds good only while its curve count matches the group. The test changes
// the record by hand and opens the sheet again to see which of the two wins.
TEST(CurveAttribSheet, AChangedCurveCountRebuildsTheRememberedRecord)
{
    SSheetGraph graph;
    // Index 2 is curve 3 in the text, which is why the list reads 1-2,4-10.
    graph.Group(0)->GetAtCurve(2)->SetVisible(0);
    graph.Open();
    // A reference that is read again after later Open calls, so those must rewrite the record in
    // its place.
    SPersistanceInfo& info = graph.child.GetPersistanceInfo()[0];
    EXPECT_EQ(info.nShowMode, kShowList);
    EXPECT_EQ(info.strShowCurves, L"1-2,4-10");
    // The count still matches, so the text 5 is kept although it disagrees with the visible
    // curves.
    info.strShowCurves = L"5";
    info.nCurveCount = 10;
    graph.Open();
    EXPECT_EQ(graph.Sheet().GetPage(0)->GetShowText(), L"5") << "the same count keeps the record";
    // 7 differs from the ten curves of the group. The rebuilt text is the first one again, which
    // also shows that opening with 5 did not change which curves are visible.
    info.nCurveCount = 7;
    graph.Open();
    EXPECT_EQ(info.nCurveCount, 10);
    EXPECT_EQ(info.strShowCurves, L"1-2,4-10") << "rebuilt from the visible curves";
}

TEST(CurveAttribSheet, GuardsChangeNothing)
{
    SSheetGraph graph;
    CCurveAttribPropertySheet sheet;
    sheet.SetGraphWnd(graph.window);
    sheet.SetCurveDlg(&graph.child);
    // Pane 3 does not exist in a graph with one chart, so construction must end without a page and
    // without a record.
    sheet.SetCurveIndex(3);   // no such chart
    sheet.SetAxis(1);
    sheet.CommonConstruct();
    EXPECT_EQ(sheet.GetPageCount(), 0);
    EXPECT_TRUE(graph.child.GetPersistanceInfo().empty());

    CGraphCurveAttribDlg& page = graph.Open();
    page.OnShowMode(kShowNone);
    // Records and pages are matched by position, so with two records for one page nothing is
    // saved, neither to the records nor to the group.
    graph.child.GetPersistanceInfo().push_back({});   // two records, one page
    graph.Sheet().SavePersistance();
    EXPECT_EQ(graph.child.GetPersistanceInfo()[0].nShowMode, kShowAll) << "a record count that differs saves nothing";
    EXPECT_EQ(graph.Group(0)->GetShowCurveSelection(), 0);
    // With the counts equal again the same call stores the mode in both places.
    graph.child.GetPersistanceInfo().pop_back();
    graph.Sheet().SavePersistance();
    EXPECT_EQ(graph.child.GetPersistanceInfo()[0].nShowMode, kShowNone);
    EXPECT_EQ(graph.Group(0)->GetShowCurveSelection(), kShowNone);
}

// Goes through three visits to the edit: a reversed range that is put in order, a range outside
// the group, and a text that is typed and then emptied.
TEST(CurveAttribSheet, ShowTextIsValidatedAndRewrittenCanonically)
{
    SSheetGraph graph;
    RecordingDialogs& dialogs = graph.dialogs;
    CGraphCurveAttribDlg& page = graph.Open();
    auto* edit = dynamic_cast<QLineEdit*>(page.GetControl(CGraphCurveAttribDlg::IDC_SHOW_TEXT));
    ASSERT_NE(edit, nullptr);

    // The handlers are called in the order real typing gives: focus in, text changed, edited,
    // focus out. Validation happens at focus out.
    page.OnShowTextFocus(true);
    edit->setText("7-3");
    page.OnShowTextEdited();
    EXPECT_EQ(page.GetShowMode(), kShowList) << "typing selects the list";
    page.OnShowTextFocus(false);
    EXPECT_EQ(edit->text(), "3-7");
    // The text counts from 1 and the curves from 0, so 3-7 shows indices 2 to 6 and hides the
    // rest.
    for (int curve = 0; curve < 10; ++curve)
        EXPECT_EQ(graph.Group(0)->GetAtCurve(curve)->GetVisible() != 0, curve >= 2 && curve <= 6) << curve;
    EXPECT_TRUE(dialogs.Calls().empty());

    page.OnShowTextFocus(true);
    // The group has ten curves, so 20 is out of range. The user gets one message and the text is
    // cleared.
    edit->setText("20");
    page.OnShowTextEdited();
    page.OnShowTextFocus(false);
    ASSERT_EQ(dialogs.Calls().size(), 1U);
    EXPECT_EQ(dialogs.Calls()[0].text, L"This is not a valid Curve Range.");
    EXPECT_EQ(dialogs.Calls()[0].caption, CLoadString(0x178A).GetResourceString());
    EXPECT_EQ(dialogs.Calls()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_TRUE(edit->text().isEmpty());
    // Focus is not entered again here, so the second bad text brings no further message.
    edit->setText("30");
    page.OnShowTextFocus(false);
    EXPECT_EQ(dialogs.Calls().size(), 1U) << "once per focus";

    // The mode at the moment of focus is what an emptied text returns to, so it is set to none
    // first. Typing 5 switches to the list and clearing it switches back.
    page.OnShowMode(kShowNone);
    page.OnShowTextFocus(true);
    edit->setText("5");
    page.OnShowTextEdited();
    EXPECT_EQ(page.GetShowMode(), kShowList);
    edit->setText("");
    page.OnShowTextEdited();
    EXPECT_EQ(page.GetShowMode(), kShowNone) << "emptying restores the radio set at focus";
}

// Unchecks each row by hand in two starting modes. From "all" the page ends in "none", while an
// active list stays a list even with nothing checked.
TEST(CurveAttribSheet, UncheckingEveryCurveByHandSelectsNoneUnlessTheListIsActive)
{
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "list active" : "all shown");
        SSheetGraph graph;
        CGraphCurveAttribDlg& page = graph.Open();
        if (list) {
            page.OnShowMode(kShowList);
        }
        for (int row = 0; row < static_cast<int>(page.GetRows().size()); ++row) {
            // A row has controls only while it is bound, and the end of the range is not included,
            // so this binds one row at a time. The loop takes in the average row at index 0.
            page.BindRows(row, row + 1);
            ASSERT_NE(page.GetRowShowBox(row), nullptr);
            page.GetRowShowBox(row)->SetCheck(0, FALSE);
            page.OnRowShow(row);
        }
        EXPECT_EQ(page.GetShowMode(), list ? kShowList : kShowNone);
        EXPECT_EQ(graph.Group(0)->GetAtCurve(0)->GetVisible(), 0);
    }
}

TEST(CurveAttribSheet, RowEditsSetColourStyleAndWeight)
{
    SSheetGraph graph;
    CGraphCurveAttribDlg& page = graph.Open();
    page.BindRows(0, 3);
    const int row = 2;   // after the average row: curve 2, index 1
    // One colour choice reaches both the line and the marker fill of the curve.
    page.GetRowColourButton(row)->SetColor(0x123456);
    page.OnRowColour(row);
    // Item 2 is "Dot" and is stored as line style 3, so the item's position is not the stored
    // number.
    page.GetRowStyleCombo(row)->setCurrentIndex(2);
    page.OnRowStyle(row);
    // The weight is one more than the item's position: item 3 gives a width of 4 and item 1, used
    // for the average row below, a width of 2.
    page.GetRowWeightCombo(row)->setCurrentIndex(3);
    page.OnRowWeight(row);
    const CChartCurveStyle* style = graph.Group(0)->GetAtCurve(1)->GetStyle();
    EXPECT_EQ(style->m_crLine, 0x123456U);
    EXPECT_EQ(style->m_crMarkerFill, 0x123456U);
    EXPECT_EQ(style->m_nLineStyle, 3) << "Dot";
    EXPECT_FLOAT_EQ(style->m_fLineWidth, 4.0F);
    EXPECT_TRUE(page.GetModified());
    ASSERT_EQ(page.GetRowStyleCombo(row)->count(), 5);
    EXPECT_EQ(page.GetRowStyleCombo(row)->itemText(4), "Dash Dot Dot");
    EXPECT_EQ(page.GetRowWeightCombo(row)->count(), 4);

    // The average row's weight goes to the curve after the group's curves.
    page.GetRowWeightCombo(0)->setCurrentIndex(1);
    page.OnRowWeight(0);
    EXPECT_FLOAT_EQ(graph.Group(0)->GetAvgerageCurve()->GetStyle()->m_fLineWidth, 2.0F);
}

// Checks the average row and the list that says which curves are averaged, up to a list the page
// must refuse.
TEST(CurveAttribSheet, TheAverageRowComesFirstAndTheAverageFollowsTheMode)
{
    SSheetGraph graph;
    ASSERT_NE(graph.Group(0)->GetAvgerageCurve(), nullptr) << "page groups come with an average curve";
    CGraphCurveAttribDlg& page = graph.Open();
    ASSERT_EQ(page.GetRows().size(), 11U);
    EXPECT_EQ(page.GetRows()[0].strLabel, L"Avg");
    // The average curve is not one of the numbered curves, so its row carries -1 instead of a
    // curve index.
    EXPECT_EQ(page.GetRows()[0].nCurve, -1);
    EXPECT_TRUE(page.GetControl(CGraphCurveAttribDlg::IDC_AVERAGE)->isEnabled());

    dynamic_cast<QCheckBox*>(page.GetControl(CGraphCurveAttribDlg::IDC_AVERAGE))->setChecked(true);
    // Setting the check box from code is not a user's click, so the handler is called here
    // explicitly.
    page.OnAverageCheck();
    page.OnAverageMode(kAverageList);
    auto* text = dynamic_cast<QLineEdit*>(page.GetControl(CGraphCurveAttribDlg::IDC_AVERAGE_TEXT));
    // The parts are sorted and joined, so 4,2-3 becomes 2-4. The selection holds indices from 0:
    // 1, 2 and 3.
    text->setText("4,2-3");
    page.OnAverageTextFocus(false);
    const CChartAverageCurve* average = graph.Group(0)->GetAvgerageCurve();
    EXPECT_EQ(average->GetAvgCurveText(), L"2-4");
    EXPECT_EQ(*average->GetAverageSelection(), (std::vector<UINT>{1, 2, 3}));
    EXPECT_NE(graph.Group(0)->GetAvgerageCurveVisible(), 0);

    // 99 lies beyond the ten curves, so validation fails and the text is cleared.
    text->setText("99");
    EXPECT_FALSE(page.Validate()) << "an average list out of range keeps the page";
    EXPECT_TRUE(text->text().isEmpty());
}

TEST(CurveAttribSheet, TheThresholdEditIsEnabledOnlyInTheDensityOfStatesMode)
{
    SSheetGraph graph;
    CGraphCurveAttribDlg& page = graph.Open();
    EXPECT_FALSE(page.GetThresholdEdit().GetEditWindow()->isEnabled());
    // Set on the axis while the edit is still disabled; only the switch of mode below enables it.
    graph.Axis(0)->SetThresholdValue(2e-9F);
    int mode = CKyvPageChartYAxis::DATA_MODE_DOS;
    int points = 0;
    graph.Axis(0)->SetDataMode(mode, points);
    // Sends the notification that goes with a change of data mode, then refreshes the page, which
    // reads the mode from the axis.
    SendDataModifiedEvent(graph.window, NDataModified::DataModeSwitched, &graph.child, static_cast<CGraphWnd*>(graph.window), nullptr);
    page.UpdateControls();
    EXPECT_TRUE(page.GetThresholdEdit().GetEditWindow()->isEnabled());
    EXPECT_EQ(page.GetThresholdEdit().GetUnit(), L"A");
    // The value travels from the page back to the axis, in the same unit the axis uses.
    page.OnThresholdChanged(1e-9F);
    EXPECT_FLOAT_EQ(graph.Axis(0)->GetThresholdValue(), 1e-9F);
}

// Tries to close the sheet twice. The first time an invalid range keeps it open; the second time a
// valid one is saved and the sheet is hidden.
TEST(CurveAttribSheet, ClosingValidatesSavesAndHides)
{
    SSheetGraph graph;
    RecordingDialogs& dialogs = graph.dialogs;
    CGraphCurveAttribDlg& page = graph.Open();
    QDialog* window = graph.Sheet().GetWindow();
    ASSERT_FALSE(window->isHidden());
    page.OnShowMode(kShowList);
    auto* edit = dynamic_cast<QLineEdit*>(page.GetControl(CGraphCurveAttribDlg::IDC_SHOW_TEXT));
    // 50 is out of range for ten curves. The list mode must be active for this text to count.
    edit->setText("50");
    graph.Sheet().OnClose();
    EXPECT_FALSE(window->isHidden()) << "an invalid range with curves checked keeps the sheet";
    EXPECT_EQ(dialogs.Calls().size(), 1U);

    // Enter validates the page shown and is consumed: the sheet stays.
    edit->setText("4");
    // By default a QDialog answers Enter by pressing its default button, which could close it, so
    // the sheet must handle the key itself. The text 4 is applied to the graph: index 3 is visible
    // and index 2 is not.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(edit->text(), "4");
    EXPECT_NE(graph.Group(0)->GetAtCurve(3)->GetVisible(), 0);
    EXPECT_EQ(graph.Group(0)->GetAtCurve(2)->GetVisible(), 0);

    edit->setText("2-3");
    graph.Sheet().GetCloseButton()->click();
    EXPECT_TRUE(window->isHidden());
    // Closing stores the range both in the child dialog's record, for the next opening, and in the
    // curve group itself.
    EXPECT_EQ(graph.child.GetPersistanceInfo()[0].strShowCurves, L"2-3");
    EXPECT_EQ(graph.Group(0)->GetShowCurveText(), L"2-3");
}

}  // namespace curve_attrib_pages_test
