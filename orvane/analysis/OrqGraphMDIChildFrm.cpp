/*
 * Opens pages in a graph window, as single pages, a list, a whole file or a cross graph, and shows
 * the recording history behind the selected curve. OnCreate builds the tool bar, menu and drift
 * page on top of the base frame, and an open call then fills the graph and ends in FinishLoad. The
 * history commands from bar and menu meet in OnCmdMsg, and their enabled state and action both
 * rest on SelectPage. The viewer and the image link hold pointers back to this window, so
 * OnDestroy and the destructor both cut them.
 */
#include "orvane/analysis/OrqGraphMDIChildFrm.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/chart/ChartCurve.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/graphframe/GraphCurveAttribPropPage.h"
#include "orvane/graphframe/GraphPropSheetBar.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "orvane/graphframe/OrqDriftSpecPropPage.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageCurveData.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "qmvfileformat/KyvPage.h"

namespace orq_graph_frame {

// Five checks a second: the selection can change without any signal reaching the history actions,
// so they are polled.
constexpr int kIdleMilliseconds = 200;

}  // namespace orq_graph_frame

COrqGraphMDIChildFrm::COrqGraphMDIChildFrm(COrqMDIFrameWnd* pFrame, QWidget* parent)
    : CGraphMDIChildFrm(parent), m_pOrqFrame(pFrame)
{
    // Closed in the main frame's area, the window goes.
    setAttribute(Qt::WA_DeleteOnClose);
}

COrqGraphMDIChildFrm::~COrqGraphMDIChildFrm()
{
    // A viewer left open must not call back into a window that is gone.
    if (m_pHistory)
        m_pHistory->ResetInterfacePtr();
    // Does nothing when OnDestroy has already dropped the link, since the member is null by then.
    SetImageGraphLink(nullptr);
}

int COrqGraphMDIChildFrm::OnCreate()
{
    // The base comes first: the inner window, the graph and the property sheet used below are
    // taken from it.
    if (CGraphMDIChildFrm::OnCreate() == -1)
        return -1;
    // The bar goes before the menu, which borrows the icon of the bar's action and its show/hide
    // switch.
    CreateHistoryToolBar();
    CreateFrameMenu();
    if (CGraphPropSheetBar* bar = GetPropSheetBar(); bar != nullptr && bar->GetPropertySheet() != nullptr) {
        // The raw pointer is kept before release() hands the page to the sheet; m_pDriftPage
        // therefore owns nothing. The page gets its graph before its listener is connected.
        auto page = std::make_unique<COrqDriftSpecPropPage>();
        m_pDriftPage = page.get();
        bar->GetPropertySheet()->AddPage(page.release());
        m_pDriftPage->SetGraphWnd(GetGraphWnd());
        m_pDriftPage->ConnectListner();
    }
    // A child of this window, so the timer goes with it and cannot fire on a destroyed frame.
    // Either action may be null, for instance the menu's when no frame menu was chosen.
    auto* idle = new QTimer(this);
    QObject::connect(idle, &QTimer::timeout, this, [this] {
        for (QAction* action : {m_pHistoryAction, m_pHistoryMenuAction})
            if (action != nullptr)
                OnUpdateShowHistoryButton(*action);
    });
    idle->start(orq_graph_frame::kIdleMilliseconds);
    return 0;
}

void COrqGraphMDIChildFrm::CreateHistoryToolBar()
{
    CHiColorToolBar::RegisterToolBarResource(IDR_HISTORY_TOOLBAR, {ID_SHOW_HISTORY_BUTTON});
    auto* bar = new CHiColorToolBar(FALSE, GetInnerWindow());
    m_pHistoryToolBar = bar;
    bar->setWindowTitle(QStringLiteral("History Toolbar"));
    bar->setObjectName(QStringLiteral("History Toolbar"));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    SetControlId(bar, static_cast<int>(ID_HISTORY_TOOLBAR));
    // A result of 0 from the high-colour load falls back to the plain tool bar of the same
    // resource.
    if (bar->LoadHiColorToolBar(IDR_HISTORY_TOOLBAR) == 0)
        bar->LoadToolBar(IDR_HISTORY_TOOLBAR);
    // The button is found by the command id in its action's data, so its place on the bar does not
    // matter. If it is not found, m_pHistoryAction stays null and its users test for that.
    for (QAction* action : bar->actions())
        if (action->data().toUInt() == ID_SHOW_HISTORY_BUTTON) {
            m_pHistoryAction = action;
            QObject::connect(action, &QAction::triggered, this, [this] { OnCmdMsg(ID_SHOW_HISTORY_BUTTON); });
            OnUpdateShowHistoryButton(*action);
        }
    // A row of its own: the graph bar keeps its width for the cursor-line boxes.
    GetInnerWindow()->addToolBarBreak(Qt::TopToolBarArea);
    GetInnerWindow()->addToolBar(Qt::TopToolBarArea, bar);
}

void COrqGraphMDIChildFrm::CreateFrameMenu()
{
    // Adds menus only after LoadFrameMenu has set the id, so that call must come before this point
    // in OnCreate.
    if (m_nFrameMenu != IDR_GRAPH_MENU)
        return;
    QMenuBar* bar = GetInnerWindow()->menuBar();
    QMenu* history = bar->addMenu(QStringLiteral("&History"));
    m_pHistoryMenuAction = history->addAction(QStringLiteral("Show &History"));
    m_pHistoryMenuAction->setData(ID_SHOW_HISTORY_BUTTON);
    if (m_pHistoryAction != nullptr)
        m_pHistoryMenuAction->setIcon(m_pHistoryAction->icon());
    QObject::connect(m_pHistoryMenuAction, &QAction::triggered, this, [this] { OnCmdMsg(ID_SHOW_HISTORY_BUTTON); });
    // Brings the item up to date at the moment the menu opens, instead of leaving it as old as the
    // last timer tick.
    QObject::connect(history, &QMenu::aboutToShow, this, [this] { OnUpdateShowHistoryButton(*m_pHistoryMenuAction); });
    OnUpdateShowHistoryButton(*m_pHistoryMenuAction);
    if (m_pHistoryToolBar != nullptr) {
        QMenu* view = bar->addMenu(QStringLiteral("&View"));
        // Qt keeps this checkable action in step with the bar's visibility, also when the user
        // closes the bar by other means.
        view->addAction(m_pHistoryToolBar->toggleViewAction());
    }
}

// Outside pointers are cut before the base tears the graph down: first the viewer's, then the
// drift page's, then the link's. Leaving the frame's list comes last.
void COrqGraphMDIChildFrm::OnDestroy()
{
    if (m_pHistory)
        m_pHistory->ResetInterfacePtr();
    if (m_pDriftPage != nullptr)
        m_pDriftPage->SetGraphWnd(nullptr);
    SetImageGraphLink(nullptr);
    CGraphMDIChildFrm::OnDestroy();
    // Positions count from 1, so 0 means the window was never listed. The flag is set before the
    // call, so a second or nested OnDestroy cannot remove another window that has moved into this
    // position.
    if (!m_bLeftList && m_pOrqFrame != nullptr && m_nListPosition > 0) {
        m_bLeftList = true;
        m_pOrqFrame->RemoveChildWndFromList(m_nListPosition);
    }
}

void COrqGraphMDIChildFrm::ConnectEventNode()
{
    // The frame's own AppendChild keeps its window list; the node is the event tree's.
    if (m_pOrqFrame != nullptr && GetParentNode() == nullptr)
        static_cast<CEventNode*>(m_pOrqFrame)->AppendChild(this);
}

// Detaches only when the frame really is the parent node; a window never attached, or attached
// elsewhere, is left as it is.
void COrqGraphMDIChildFrm::DisconnectEventNode()
{
    CEventNode* node = m_pOrqFrame;
    if (node != nullptr && GetParentNode() == node)
        node->RemoveChild(this);
}

// ---- pages ----

BOOL COrqGraphMDIChildFrm::FinishLoad(int loaded)
{
    // A failed load leaves the attribute page and the curve boxes untouched. Any other value is
    // reported as plain 1.
    if (loaded == 0)
        return 0;
    if (CGraphPropSheetBar* bar = GetPropSheetBar(); bar != nullptr && bar->GetPropertySheet() != nullptr)
        if (CGraphCurveAttribPropPage* page = bar->GetPropertySheet()->GetCurveAttribPage())
            page->SetGraphWnd(GetGraphWnd());
    UpdateCurveDisplayEditCtrls();
    return 1;
}

BOOL COrqGraphMDIChildFrm::OpenGraph(CKyvPage* page)
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr || page == nullptr)
        return 0;
    graph->SetGraphTitle(page);
    graph->SetLineType(static_cast<int>(page->GetLineType()));
    // Adding the page with its Y label is what gives the graph a channel; LoadAllGraph then builds
    // the curves from what was added.
    if (graph->AddPageYLabel(page, FALSE) == 0)
        return 0;
    return FinishLoad(graph->LoadAllGraph());
}

BOOL COrqGraphMDIChildFrm::OpenGraph(const std::vector<CKyvPage*>& pages, const std::vector<CKyvPage*>& secondPages,
                                     const std::vector<std::vector<int>>& lineSelections)
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr || pages.empty() || pages.front() == nullptr)
        return 0;
    graph->SetGraphTitle(pages.front());
    graph->SetLineType(static_cast<int>(pages.front()->GetLineType()));
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i] == nullptr)
            continue;
        // Taken before the add, the channel count is the index the new page will get. Null or
        // refused pages use up no channel: for pages A, null, B, page B lands in channel 1 while
        // its line selection and second page are still read at index 2.
        const int channel = graph->GetChannelSize();
        if (graph->AddPageYLabel(pages[i], FALSE) == 0)
            continue;
        // Set on the item before LoadAllGraph, so the curves are loaded with the selection in
        // place.
        if (i < lineSelections.size() && !lineSelections[i].empty())
            if (CKyvPageItem* item = graph->GetPageItem(channel, 0))
                item->SetLineVisibility(&lineSelections[i]);
        if (i < secondPages.size() && secondPages[i] != nullptr)
            graph->AddPageYLabel(std::vector<CKyvPage*>{secondPages[i]}, channel, FALSE);
    }
    // Reached with no channel when the graph refused every page it was offered.
    if (graph->GetChannelSize() == 0)
        return 0;
    return FinishLoad(graph->LoadAllGraph());
}

BOOL COrqGraphMDIChildFrm::OpenGraph(const std::wstring& path, const GUID& selectedPage)
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr || path.empty())
        return 0;
    // The id goes in before the file is opened, so that the load can already use it.
    graph->SetSelectedPageGUID(selectedPage);
    return FinishLoad(graph->OpenGraph(path));
}

BOOL COrqGraphMDIChildFrm::OpenCrossGraph(CKyvPage* xPage, CKyvPage* yPage)
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr || xPage == nullptr || yPage == nullptr)
        return 0;
    // The window keeps its own copies because the graph is handed raw pointers to them; the
    // caller's pages may go after this call.
    m_pCrossXPage.reset(xPage->GetCopy(CKyvPage::kCopySameIdentity));
    m_pCrossYPage.reset(yPage->GetCopy(CKyvPage::kCopySameIdentity));
    if (!m_pCrossXPage || !m_pCrossYPage)
        return 0;
    // Set only once both copies exist, so GetPages can rely on them. From here on the window also
    // reports another kind and writes a cross-graph session record.
    m_bCrossGraph = TRUE;
    SetCrossGraphPage(m_pCrossXPage.get());
    return FinishLoad(graph->OpenCrossGraph(m_pCrossXPage.get(), m_pCrossYPage.get()));
}

BOOL COrqGraphMDIChildFrm::UpdateGraph(const std::vector<CKyvPage*>& pages, const std::vector<CKyvPage*>& secondPages)
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr || pages.empty() || pages.front() == nullptr)
        return 0;
    graph->SetGraphTitle(pages.front());
    // The channel's item takes the new page, so every group showing it follows.
    for (size_t i = 0; i < pages.size(); ++i) {
        // Entry i goes to channel i, the first page as item 0 and the second as item 1. A null
        // entry leaves the page already there in place.
        const int channel = static_cast<int>(i);
        if (pages[i] != nullptr)
            graph->SetPage(pages[i], channel, 0);
        if (i < secondPages.size() && secondPages[i] != nullptr)
            graph->SetPage(secondPages[i], channel, 1);
    }
    UpdateCurveDisplayEditCtrls();
    return 1;
}

BOOL COrqGraphMDIChildFrm::UpdateGraph(CKyvPage* page)
{
    return UpdateGraph(std::vector<CKyvPage*>{page}, {});
}

void COrqGraphMDIChildFrm::SetImageGraphLink(CImageGraphLink* link)
{
    // Setting the same link again must stop here: releasing it first could destroy it before the
    // new reference is taken.
    if (link == m_pImageGraphLink)
        return;
    if (CImageGraphLink* old = m_pImageGraphLink) {
        // Cleared before the old link is called, so a call back into SetImageGraphLink(nullptr)
        // from there ends at the test above and does not release twice.
        m_pImageGraphLink = nullptr;
        old->RemoveFromParent();
        old->SetTargetFrame(nullptr);
        old->Release();
    }
    if (link != nullptr) {
        link->AddRef();
        link->SetTargetFrame(this);
        m_pImageGraphLink = link;
    }
}

// Walks from the selected chart through its axis and curve group to the page item. Axis values
// other than 1 and 2 count as no selection, and the cast turns away groups that are not made from
// pages.
CKyvPage* COrqGraphMDIChildFrm::SelectPage() const
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr)
        return nullptr;
    const CGraphChart* chart = graph->GetChartAt(graph->GetSelectedChartIndex());
    if (chart == nullptr)
        return nullptr;
    const int axis = graph->GetSelectedAxis();
    if (axis != 1 && axis != 2)
        return nullptr;
    const CChartYAxis* yAxis = chart->GetYAxis(axis);
    if (yAxis == nullptr)
        return nullptr;
    const auto* group = dynamic_cast<const CKyvPageCurveGroup*>(yAxis->GetGroupAt(graph->GetSelectedGroupIndex()));
    const CKyvPageItem* item = group != nullptr ? group->GetPageItem() : nullptr;
    return item != nullptr ? item->GetPage() : nullptr;
}

// A cross graph gives X, then Y. Otherwise the order is by channel, then by item: two channels
// with two pages each give both pages of channel 0 before those of channel 1. GetSession names the
// window's file after the first entry.
std::vector<CKyvPage*> COrqGraphMDIChildFrm::GetPages()
{
    std::vector<CKyvPage*> pages;
    if (m_bCrossGraph) {
        pages = {m_pCrossXPage.get(), m_pCrossYPage.get()};
        return pages;
    }
    if (CKyvGraphWnd* graph = GetGraphWnd())
        for (int channel = 0; channel < graph->GetChannelSize(); ++channel)
            for (int i = 0; i < graph->GetGroupSize(channel); ++i)
                if (CKyvPageItem* item = graph->GetPageItem(channel, i); item != nullptr && item->GetPage() != nullptr)
                    pages.push_back(item->GetPage());
    return pages;
}

// ---- the history viewer ----

bool COrqGraphMDIChildFrm::CanShowHistory() const
{
    const CKyvGraphWnd* graph = GetGraphWnd();
    const CKyvPage* page = SelectPage();
    // The test for a selected curve is what lets OnShowHistoryButton use that curve without
    // checking it again.
    return graph != nullptr && page != nullptr && page->HasHistory() && graph->GetSelectedCurve() != nullptr;
}

void COrqGraphMDIChildFrm::OnUpdateShowHistoryButton(QAction& action) const
{
    action.setEnabled(CanShowHistory());
}

void COrqGraphMDIChildFrm::OnShowHistoryButton()
{
    // Checked again because the enabled state may be a timer tick old, and the command can also
    // arrive through OnCmdMsg directly.
    if (!CanShowHistory())
        return;
    CKyvPage* page = SelectPage();
    const auto* data = dynamic_cast<const CKyvPageCurveData*>(GetGraphWnd()->GetSelectedCurve()->GetYData());
    if (data == nullptr)
        return;
    const int line = data->GetCurveIndex();
    tagRECT_SIZE rect{};
    page->GetPageRect(rect);
    const int width = rect.width;
    ShowHistory(page, width * line, width * (line + 1) - 1);
}

void COrqGraphMDIChildFrm::ShowHistory(CKyvPage* page, int firstPixel, int lastPixel)
{
    // One viewer serves all later calls. It is given this window as its IHistory, which is why
    // closing the window resets that pointer.
    if (!m_pHistory)
        m_pHistory = std::make_unique<CHistory>();
    m_pHistory->ShowHistory(page, firstPixel, lastPixel, this);
}

int COrqGraphMDIChildFrm::OnOpenZommPage(std::list<CKyvPage*> pages)
{
    // Handed over: ours to free; the main frame copies what it shows.
    std::vector<std::unique_ptr<CKyvPage>> owned;
    std::vector<CKyvPage*> shown;
    for (CKyvPage* page : pages) {
        if (page == nullptr)
            continue;
        // Ownership is taken before any return, so the pages are freed even when there is no main
        // frame. The frame must finish copying within the call below, since they go when this
        // method ends.
        owned.emplace_back(page);
        shown.push_back(page);
    }
    if (shown.empty() || m_pOrqFrame == nullptr)
        return 0;
    return m_pOrqFrame->OpenGraphPages(shown, {}, {});
}

// ---- commands ----

BOOL COrqGraphMDIChildFrm::OnCmdMsg(UINT id)
{
    // Tool bar and menu both send their command here; other ids go to the base frame.
    if (id == ID_SHOW_HISTORY_BUTTON) {
        OnShowHistoryButton();
        return 1;
    }
    return CGraphMDIChildFrm::OnCmdMsg(id);
}

BOOL COrqGraphMDIChildFrm::OnUpdateCmdUI(UINT id, QAction& action)
{
    if (id == ID_SHOW_HISTORY_BUTTON) {
        OnUpdateShowHistoryButton(action);
        return 1;
    }
    return CGraphMDIChildFrm::OnUpdateCmdUI(id, action);
}
