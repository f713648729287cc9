/*
 * Runs an MDI child window around one graph view: an inner main window holds the view in its
 * centre, a tool bar on top, a status bar and a dockable property bar. Tool bar and menu commands
 * meet in OnCmdMsg, which offers them to the view first. A timer polls the graph for button states
 * and status texts, so changes need not be pushed there. The cursor-line ticks live in m_lineBoxes
 * and in the graph, and are copied between the two. LoadFrame builds it all; OnDestroy, after an
 * accepted close or from the destructor, detaches the bar from the graph before the view is
 * deleted.
 */
#include "orvane/graphframe/GraphMDIChildFrm.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/CustomSBPersist.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/EditExEnter.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/controls/MsgControls.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/FramePrefPersistence.h"
#include "orvane/frames/FrameServices.h"
#include "orvane/graphframe/GraphPropSheetBar.h"
#include "orvane/graphframe/GraphView.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "qmvfileformat/KyvPage.h"

namespace graph_frame {

// The first pane has id 0, which OnIdleUpdate skips; the other panes get their text from
// GetStatusText by id.
constexpr UINT kIndicators[] = {0, CGraphMDIChildFrm::ID_INDICATOR_X, CGraphMDIChildFrm::ID_INDICATOR_Y,
                                CGraphMDIChildFrm::ID_INDICATOR_DX, CGraphMDIChildFrm::ID_INDICATOR_DY,
                                CGraphMDIChildFrm::ID_INDICATOR_TIME};
// Four passes a second: button states and pane texts may lag behind the graph by up to about this
// long.
constexpr int kIdleUpdateMs = 250;

// The graph tool bar's buttons; 0 is a separator. Buttons 8 and 9 become the slots of the start
// and count edits, 12 to 15 those of the cursor-line check boxes.
constexpr UINT kToolBarButtons[] = {
    CGraphMDIChildFrm::ID_AUTO_SCALE,       CGraphMDIChildFrm::ID_INTER_ZOOM,       CGraphMDIChildFrm::ID_PAN,
    CGraphMDIChildFrm::ID_CURSOR_MODE,      0,                                      CGraphMDIChildFrm::ID_PREV_CURVE,
    CGraphMDIChildFrm::ID_NEXT_CURVE,       CGraphMDIChildFrm::ID_CURVE_GROUP_PREV, CGraphMDIChildFrm::ID_EDIT_CURVE_START,
    CGraphMDIChildFrm::ID_EDIT_CURVE_COUNT, CGraphMDIChildFrm::ID_CURVE_GROUP_NEXT, 0,
    CGraphMDIChildFrm::ID_CHECK_VLINE1,     CGraphMDIChildFrm::ID_CHECK_VLINE2,     CGraphMDIChildFrm::ID_CHECK_DIAGONAL,
    CGraphMDIChildFrm::ID_CHECK_HORIZONTAL, 0,                                      CGraphMDIChildFrm::ID_SHOW_HIDE_DLG_BAR,
    CGraphMDIChildFrm::ID_EXPORT_BTN,       CGraphMDIChildFrm::ID_EDIT_COPY,
};
// These are positions in kToolBarButtons, counted from 0 with the separators included. Adding or
// removing an entry before them shifts the slots, so table and positions must change together.
constexpr int kStartEditButton = 8;
constexpr int kCountEditButton = 9;
constexpr int kFirstBoxButton = 12;

// One cursor-line check box of the tool bar: its control id, its caption and the width of the slot
// it sits in.
struct SLineBox {
    UINT id;
    const char* text;
    int width;   // of its slot
};
// The order matters twice. Entry i goes into tool bar slot 12 + i, and i is also the index under
// which m_lineBoxes keeps that box, so it must follow both the button table and the box numbers of
// CCursorLineBoxes.
constexpr SLineBox kLineBoxes[CCursorLineBoxes::BOX_COUNT] = {
    {CGraphMDIChildFrm::ID_CHECK_VLINE1, "Vertical Line 1", 100},
    {CGraphMDIChildFrm::ID_CHECK_VLINE2, "Vertical Line 2", 100},
    {CGraphMDIChildFrm::ID_CHECK_DIAGONAL, "Diagonal", 80},
    {CGraphMDIChildFrm::ID_CHECK_HORIZONTAL, "Horizontal - Both", 100},
};

// A centred, bordered number edit in the default GUI font that tells the frame of Enter and of
// leaving it.
CEditExEnter* MakeCurveEdit(QWidget* parent, UINT id, QWidget* frame)
{
    auto* edit = new CEditExEnter(parent);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFrame(true);
    edit->setFont(DefaultGuiFont());
    // Only a hint to input methods, not a validator: other text can still be typed or pasted, so
    // the readers parse it with NCurveWindow::EditValue.
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // OnNotify tells the two edits apart by this id.
    SetControlId(edit, static_cast<int>(id));
    edit->SetNotifyWnd(frame);
    return edit;
}

CCustomSBPersist& PaneSettings()
{
    // One object for the whole application, so graph frames share a single pane layout: a change
    // saved from one is what another gets when its indicators are next set.
    return CAppPrefPersistence::GetInstance().GetOrqFramePref().m_GraphWndPref.GetCustomSB();
}

std::optional<double> Value(int has, float value)
{
    // Keeps a missing reading apart from a reading of zero: has 0 gives no value, while has 1 with
    // 0.0 gives the value 0.0.
    return has != 0 ? std::optional<double>(value) : std::nullopt;
}

}  // namespace graph_frame

const wchar_t* const CGraphMDIChildFrm::NODE_NAME = IGraphFrameHost::NODE_NAME;

CGraphMDIChildFrm::CGraphMDIChildFrm(QWidget* parent) : COrvaneMDIChildWnd(parent), CEventNode(NODE_NAME) {}

CGraphMDIChildFrm::~CGraphMDIChildFrm()
{
    // A frame destroyed without an accepted close still has to be taken down here. The call names
    // the class because virtual dispatch in a destructor would not reach a derived override
    // anyway. After a failed LoadFrame m_bCreated is still false and the step is skipped.
    if (m_bCreated && !m_bDestroyed)
        CGraphMDIChildFrm::OnDestroy();
    delete m_pView.data();
}

CGraphView* CGraphMDIChildFrm::GetView() const
{
    return m_pView.data();
}

const EVENT_CONNECTION& CGraphMDIChildFrm::GetClassEventConnection()
{
    // Empty: the frames derived from this one handle what they hear.
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>({});
    return connection;
}

const EVENT_CONNECTION* CGraphMDIChildFrm::GetEventConnection() const
{
    return &GetClassEventConnection();
}

// --- creation ---------------------------------------------------------------------------------

BOOL CGraphMDIChildFrm::LoadFrame(const QRect& rect, QMdiArea* area)
{
    // A second call is refused, since it would build the bars and the view again over the existing
    // ones.
    if (m_bCreated)
        return 0;
    // A visible child with caption, system menu, sizing border and minimise box, never maximised.
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Closed, a frame of the area goes, as a frame window destroys itself.
    if (area != nullptr) {
        // On an accepted close closeEvent runs OnDestroy first and the deletion follows later; the
        // destructor then finds m_bDestroyed set and does not repeat it.
        setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(this);
    }
    if (OnCreate() == -1)
        return 0;
    // Set only after OnCreate has succeeded, since the destructor takes it as the sign that there
    // is something for OnDestroy to undo.
    m_bCreated = true;
    setGeometry(rect);
    show();
    return 1;
}

// Builds the contents in a fixed order and returns 0, or -1 when no view could be made. The bars
// come before the client because OnCreateClient hands the graph to the property bar; whatever
// reads or writes the graph comes after it.
int CGraphMDIChildFrm::OnCreate()
{
    LoadFrameMenu();
    m_pInner = new QMainWindow;
    m_pInner->setDockOptions(QMainWindow::AnimatedDocks);
    setWidget(m_pInner);
    CreateStatusBar();
    CreateGraphToolBar();
    CreatePropSheetBar();
    if (OnCreateClient() == 0)
        return -1;
    UpdateCurveDisplayEditCtrls();
    // Starts from the default ticks and writes them to the graph too, so that the boxes and the
    // graph's cursor-line flags agree from the beginning.
    m_lineBoxes = CCursorLineBoxes();
    ApplyLineBoxes();
    ShowCurveSelToolbarButtons(m_bCurveSelection);
    ConnectListner();
    // The bar starts shown; the flag says so from the start.
    m_bPropSheetBarVisible = m_pPropSheetBar->isHidden() ? 0 : 1;
    // Applies what SetGraphStatusBarVisible and SetGraphToolBarVisible may have stored before the
    // bars existed.
    m_pStatusBar->setVisible(m_bStatusBarVisible != 0);
    if (m_pGraphToolBar != nullptr)
        m_pGraphToolBar->setVisible(m_bToolBarVisible != 0);
    // Needs the property bar in its place, since a docked, shown bar raises the minimum height.
    UpdateMinTrackSize();
    // A child of the frame, so it is deleted with it; OnDestroy stops it earlier, before the view
    // goes.
    m_pIdleTimer = new QTimer(this);
    QObject::connect(m_pIdleTimer, &QTimer::timeout, this, [this] { OnIdleUpdate(); });
    m_pIdleTimer->start(graph_frame::kIdleUpdateMs);
    return 0;
}

void CGraphMDIChildFrm::CreateStatusBar()
{
    m_pStatusBar = new CCustomStatusBar(m_pInner);
    // The id is set on the bar before it is installed in the inner window; OnNotify, however,
    // recognises the status bar by its pointer, not by this id.
    SetControlId(m_pStatusBar, static_cast<int>(ID_GRAPH_STATUSBAR));
    m_pInner->setStatusBar(m_pStatusBar);
    m_pStatusBar->SetIndicators(graph_frame::kIndicators);
}

void CGraphMDIChildFrm::CreatePropSheetBar()
{
    m_pPropSheetBar = new CGraphPropSheetBar(QStringLiteral("Graph Bar"), m_pInner, ID_PROP_SHEET_BAR);
    // Joins the bar to the frame's event tree; OnDestroy takes it out again with RemoveChild.
    AppendChild(m_pPropSheetBar);
    // Closing the bar by its own button goes through the same path as the command, so the frame
    // narrows with it and the visible flag stays right.
    m_pPropSheetBar->SetCloseHandler([this] { SetPropSheetBarVisible(0); });
    // A docked bar gets the width the layout gives it, not its size hint: it keeps at least its
    // default width, so that its tabs and fields show whole.
    m_pPropSheetBar->setMinimumWidth(CGraphPropSheetBar::DEFAULT_WIDTH);
    m_pInner->addDockWidget(Qt::RightDockWidgetArea, m_pPropSheetBar);
    // Floating or docking the bar changes the minimum height, because GetMinTrackSize counts the
    // bar only while it is docked and shown.
    QObject::connect(m_pPropSheetBar, &QDockWidget::topLevelChanged, this, [this](bool) { UpdateMinTrackSize(); });
}

void CGraphMDIChildFrm::CreateGraphToolBar()
{
    using namespace graph_frame;
    // The button table must be registered under the id before the two load calls below ask for it.
    CHiColorToolBar::RegisterToolBarResource(IDR_GRAPH_TOOLBAR, std::vector<UINT>(std::begin(kToolBarButtons), std::end(kToolBarButtons)));
    auto* bar = new CHiColorToolBar(FALSE, m_pInner);
    m_pGraphToolBar = bar;
    bar->setWindowTitle(QStringLiteral("Graph Toolbar"));
    bar->setObjectName(QStringLiteral("Graph Toolbar"));
    SetControlId(bar, static_cast<int>(ID_GRAPH_TOOLBAR));
    // Without the bitmap beside the program the buttons show their names.
    if (bar->LoadHiColorToolBar(IDR_GRAPH_TOOLBAR) == 0)
        bar->LoadToolBar(IDR_GRAPH_TOOLBAR);
    // Turns the two buttons into blank slots of fixed width; SetCtrlInfo below then puts the edits
    // there under the same ids, so that HideButton can address them by id.
    bar->SetButtonInfo(kStartEditButton, ID_EDIT_CURVE_START, CHiColorToolBar::TBBS_SEPARATOR, EDIT_SLOT_WIDTH);
    bar->SetButtonInfo(kCountEditButton, ID_EDIT_CURVE_COUNT, CHiColorToolBar::TBBS_SEPARATOR, EDIT_SLOT_WIDTH);
    m_pStartEdit = MakeCurveEdit(bar, ID_EDIT_CURVE_START, this);
    m_pCountEdit = MakeCurveEdit(bar, ID_EDIT_CURVE_COUNT, this);
    bar->SetCtrlInfo(ID_EDIT_CURVE_START, m_pStartEdit);
    bar->SetCtrlInfo(ID_EDIT_CURVE_COUNT, m_pCountEdit);
    for (int i = 0; i < CCursorLineBoxes::BOX_COUNT; ++i) {
        const SLineBox& line = kLineBoxes[i];
        bar->SetButtonInfo(kFirstBoxButton + i, line.id, CHiColorToolBar::TBBS_SEPARATOR, line.width);
        // The box reports i + 1 with WM_CHECKBOX_CLICK, and OnCheckBoxClick takes the 1 off again.
        // The diagonal, i = 2, sits in slot 14 and reports 3.
        auto* box = new CMsgButton(this, WM_CHECKBOX_CLICK, i + 1, 0, bar);
        box->setText(QString::fromUtf8(line.text));
        SetControlId(box, static_cast<int>(line.id));
        bar->SetCtrlInfo(line.id, box);
        m_pCheckBoxes[i] = box;
    }
    // Sends each action that carries a nonzero id to OnCmdMsg. The id is captured by value, since
    // it lives for one pass of the loop only.
    for (QAction* action : bar->actions())
        if (const UINT id = action->data().toUInt(); id != 0)
            QObject::connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id); });
    m_pInner->addToolBar(Qt::TopToolBarArea, bar);
}

BOOL CGraphMDIChildFrm::OnCreateClient()
{
    // A null view makes OnCreate return -1 and LoadFrame return 0.
    std::unique_ptr<CGraphView> view = CreateView();
    if (view == nullptr)
        return 0;
    // The pointer and the event-tree entry are set before Create, so the view is already a child
    // of the frame while it builds its window. If Create fails both are undone, and the local
    // unique_ptr deletes the view on return.
    m_pView = view.get();
    AppendChild(view.get());
    // The rectangle is just a starting size: as the central widget, the view is then sized by the
    // inner window's layout.
    if (view->Create(RECT{0, 0, 400, 300}, m_pInner, ID_VIEW_PANE) == 0) {
        RemoveChild(view.get());
        m_pView.clear();
        return 0;
    }
    // The inner window owns its central widget from here on.
    m_pInner->setCentralWidget(view.release());
    ConnectEventNode();
    m_pView->setFocus();
    // Possible only now that the view has been created and has its graph window.
    m_pPropSheetBar->SetGraphWnd(m_pView->GetGraphWnd());
    return 1;
}

std::unique_ptr<CGraphView> CGraphMDIChildFrm::CreateView()
{
    return std::make_unique<CGraphView>();
}

void CGraphMDIChildFrm::OnDestroy()
{
    // May be reached from closeEvent and again from the destructor. The flag is set before any
    // work, so a repeated or nested call returns at once.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    // Stopped first, so that no idle pass asks the graph for states while it is being taken down.
    if (m_pIdleTimer != nullptr)
        m_pIdleTimer->stop();
    if (m_pPropSheetBar != nullptr) {
        // The property pages hold the graph by a plain pointer they do not own, so it is cleared
        // while the graph still exists.
        m_pPropSheetBar->SetGraphWnd(nullptr);
        RemoveChild(m_pPropSheetBar);
    }
    if (m_pView != nullptr) {
        RemoveChild(m_pView.data());
        m_pView->OnDestroy();
        // Takes the view back from the inner window, which owned it since OnCreateClient, so that
        // the delete below is the only one.
        if (m_pInner != nullptr && m_pInner->centralWidget() == m_pView.data())
            m_pInner->takeCentralWidget();
        delete m_pView.data();
    }
    RemoveListner();
    DisconnectEventNode();
    m_pPageInfoMenu.reset();
}

void CGraphMDIChildFrm::closeEvent(QCloseEvent* event)
{
    // The base class decides first whether the close goes ahead. If it ignores the event, the
    // frame stays whole and usable.
    COrvaneMDIChildWnd::closeEvent(event);
    if (event->isAccepted())
        OnDestroy();
}



// --- plain accessors --------------------------------------------------------------------------

CKyvGraphWnd* CGraphMDIChildFrm::GetGraphWnd() const
{
    // Null before the view is made, after OnDestroy, and when the view's window is not a
    // CKyvGraphWnd. Callers in the frame therefore test the result.
    return m_pView != nullptr ? dynamic_cast<CKyvGraphWnd*>(m_pView->GetGraphWnd()) : nullptr;
}

QToolBar* CGraphMDIChildFrm::GetGraphToolBar() const
{
    return m_pGraphToolBar;
}

QAbstractButton* CGraphMDIChildFrm::GetCheckBox(int box) const
{
    return box >= 0 && box < CCursorLineBoxes::BOX_COUNT ? m_pCheckBoxes[box] : nullptr;
}

void CGraphMDIChildFrm::SetCrossGraphPage(CKyvPage* page)
{
    // Giving the page that is already owned keeps it alive and owned. Any other pointer, null
    // included, deletes the owned page, and the new one is used without being owned.
    if (page != m_pOwnedCrossGraphPage.get())
        m_pOwnedCrossGraphPage.reset();
    m_pCrossGraphPage = page;
}

void CGraphMDIChildFrm::SetCrossGraphPage(std::unique_ptr<CKyvPage> page)
{
    // The previously owned page is deleted by the move. The plain pointer is read from the member
    // afterwards, because the parameter is empty by then; a null page leaves both null.
    m_pOwnedCrossGraphPage = std::move(page);
    m_pCrossGraphPage = m_pOwnedCrossGraphPage.get();
}

BOOL CGraphMDIChildFrm::GetGraphToolBarVisible() const
{
    // isHidden tells the bar's own state, while isVisible would also be false whenever the frame
    // itself is not shown. Before the bar exists the stored wish is returned.
    return m_pGraphToolBar != nullptr ? (m_pGraphToolBar->isHidden() ? 0 : 1) : m_bToolBarVisible;
}

void CGraphMDIChildFrm::SetGraphToolBarVisible(BOOL visible)
{
    // The wish is stored even without a bar, and OnCreate applies it once the bar has been made.
    m_bToolBarVisible = visible != 0 ? 1 : 0;
    if (m_pGraphToolBar != nullptr)
        m_pGraphToolBar->setVisible(visible != 0);
}

BOOL CGraphMDIChildFrm::GetGraphStatusBarVisible() const
{
    return m_pStatusBar != nullptr ? (m_pStatusBar->isHidden() ? 0 : 1) : m_bStatusBarVisible;
}

void CGraphMDIChildFrm::SetGraphStatusBarVisible(BOOL visible)
{
    m_bStatusBarVisible = visible != 0 ? 1 : 0;
    if (m_pStatusBar != nullptr)
        m_pStatusBar->setVisible(visible != 0);
}

// --- property bar -----------------------------------------------------------------------------

void CGraphMDIChildFrm::SetPropSheetBarVisible(BOOL visible)
{
    const bool show = visible != 0;
    // Before creation only this flag changes, and OnCreate sets it anew from the bar, which starts
    // shown.
    m_bPropSheetBarVisible = show ? 1 : 0;
    if (m_pPropSheetBar == nullptr)
        return;
    CKyvGraphWnd* graph = GetGraphWnd();
    // With a real-time graph or a floating bar only the visibility is switched; the frame's
    // geometry is not adjusted.
    if ((graph != nullptr && graph->GetRealTime() != 0) || m_pPropSheetBar->isFloating()) {
        m_pPropSheetBar->setVisible(show);
        UpdateMinTrackSize();
        return;
    }
    // Already in the wanted state: growing or shrinking again would add or take the bar's width
    // twice.
    if (show == !m_pPropSheetBar->isHidden()) {
        UpdateMinTrackSize();
        return;
    }
    // The graph keeps its size: the frame grows or shrinks by the bar.
    const int step = m_pPropSheetBar->GetBarWidth() + BAR_EXTRA_WIDTH;
    // Read before the bar is shown or hidden, so the new size is worked out from the frame as it
    // stood, not from what the layout makes of it meanwhile.
    QRect rect = geometry();
    if (show) {
        // Set by OnShowHideDlgBar and used up here: the rectangle from before the growth is kept,
        // so that hiding the bar can bring it back exactly.
        if (m_bRememberPos != 0) {
            m_rcRememberedPos = rect;
            m_bRememberPos = 0;
        }
        rect.setWidth(rect.width() + step);
        rect.setHeight(std::max(rect.height(), GetFrameMinHeight() + m_nExtraHeight));
        // Moves the grown frame back inside its parent. In an area from 0 to 999, a frame at 700
        // grown to a width of 500 would end at 1199; its right edge moves to 999 and its left to
        // 500. Left and top are tested last, so a frame larger than the area keeps its top left
        // corner in view and runs over at the right or bottom.
        if (const QWidget* parent = parentWidget()) {
            const QRect area = parent->contentsRect();
            if (rect.right() > area.right())
                rect.moveRight(area.right());
            if (rect.bottom() > area.bottom())
                rect.moveBottom(area.bottom());
            if (rect.left() < area.left())
                rect.moveLeft(area.left());
            if (rect.top() < area.top())
                rect.moveTop(area.top());
        }
        m_pPropSheetBar->show();
        UpdateMinTrackSize();
        setGeometry(rect);
        return;
    }
    m_pPropSheetBar->hide();
    // The minimum must drop before the frame shrinks, because setGeometry does not go below it: a
    // remembered height under the bar's minimum could not be restored otherwise.
    UpdateMinTrackSize();
    // A remembered rectangle brings back position as well as size, even if the frame was moved
    // meanwhile, and is used once. Without one, the frame just gets narrower by the bar's step,
    // down to its minimum width.
    if (!m_rcRememberedPos.isNull()) {
        rect = m_rcRememberedPos;
        m_rcRememberedPos = QRect();
    } else {
        rect.setWidth(std::max(rect.width() - step, minimumWidth()));
    }
    setGeometry(rect);
}

QSize CGraphMDIChildFrm::GetMinTrackSize() const
{
    // The width limit is the same with or without the bar. The height limit rises to the frame's
    // minimum only while the bar is docked and not hidden; a floating bar takes no room in the
    // frame.
    int height = m_nExtraHeight + MIN_HEIGHT_WITHOUT_BAR;
    if (m_pPropSheetBar != nullptr && !m_pPropSheetBar->isFloating() && !m_pPropSheetBar->isHidden())
        height = std::max(height, GetFrameMinHeight() + m_nExtraHeight);
    return QSize(GetFrameMinWidth() + m_nExtraWidth, height);
}

void CGraphMDIChildFrm::UpdateMinTrackSize()
{
    setMinimumSize(GetMinTrackSize());
}

// --- cursor lines -----------------------------------------------------------------------------

void CGraphMDIChildFrm::ApplyLineBoxes()
{
    // Copies m_lineBoxes outward, to the buttons and to the graph's four flags. It overwrites what
    // the graph holds, so a caller following a change made in the graph must run
    // ReadCursorLineFlags first. It does not redraw.
    for (int i = 0; i < CCursorLineBoxes::BOX_COUNT; ++i) {
        QAbstractButton* button = m_pCheckBoxes[i];
        if (button == nullptr)
            continue;
        const CCursorLineBoxes::SBox& box = m_lineBoxes.Box(i);
        button->setChecked(box.bChecked != 0);
        button->setEnabled(box.bEnabled != 0);
    }
    if (CKyvGraphWnd* graph = GetGraphWnd()) {
        graph->SetCursorModeVLine1(m_lineBoxes.Box(CCursorLineBoxes::VLINE1).bChecked);
        graph->SetCursorModeVLine2(m_lineBoxes.Box(CCursorLineBoxes::VLINE2).bChecked);
        graph->SetCursorModeDLine(m_lineBoxes.Box(CCursorLineBoxes::DIAGONAL).bChecked);
        graph->SetCursorModeHLines(m_lineBoxes.Box(CCursorLineBoxes::HORIZONTAL).bChecked);
    }
}

void CGraphMDIChildFrm::OnCheckBoxClick(int code)
{
    QAbstractButton* button = GetCheckBox(code - 1);
    // The button has already changed its own state when the message arrives, so it is read as the
    // new one. Without a button the stored tick is reversed instead.
    const BOOL checked = button != nullptr ? (button->isChecked() ? 1 : 0) : (m_lineBoxes.Box(code - 1).bChecked != 0 ? 0 : 1);
    // The model decides whether the click counts and may adjust the other boxes; when it returns
    // false, neither the graph nor the buttons are touched.
    if (!m_lineBoxes.OnCheckBoxClick(code, checked))
        return;
    ApplyLineBoxes();
    RedrawCursorLines();
}

void CGraphMDIChildFrm::ReadCursorLineFlags()
{
    // The opposite direction of ApplyLineBoxes: takes the ticks from the graph and leaves
    // m_lineBoxes alone when there is none.
    if (const CKyvGraphWnd* graph = GetGraphWnd())
        m_lineBoxes.SetChecks(graph->GetCursorModeVLine1(), graph->GetCursorModeVLine2(), graph->GetCursorModeDLine(),
                              graph->GetCursorModeHLines());
}

void CGraphMDIChildFrm::RedrawCursorLines()
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr)
        return;
    graph->Redraw();
    // Listeners hear of a changed selected curve only in cursor mode; otherwise a redraw is
    // enough.
    if (graph->GetCursorMode() != 0)
        SendDataModifiedEvent(this, NDataModified::SelectedCurve, nullptr, graph, nullptr);
}

void CGraphMDIChildFrm::SetCheckBoxStatus(int box, BOOL checked)
{
    m_lineBoxes.SetCheckBoxStatus(box, checked);
    ApplyLineBoxes();
}

void CGraphMDIChildFrm::UpdateCursormodeStatus(BOOL enable, BOOL notify)
{
    // The graph's flags are read first, since ApplyLineBoxes below writes all four back and would
    // otherwise replace them with older ticks.
    ReadCursorLineFlags();
    const bool clicked = m_lineBoxes.UpdateCursormodeStatus(enable, notify);
    ApplyLineBoxes();
    // The model reports whether the change amounts to a click on a box; only then are the lines
    // redrawn and listeners told.
    if (clicked)
        RedrawCursorLines();
}

void CGraphMDIChildFrm::OnCursorModeChange()
{
    // Read, adjust, write back: the same order as in UpdateCursormodeStatus, but without a redraw
    // here.
    ReadCursorLineFlags();
    m_lineBoxes.OnCursorModeChange();
    ApplyLineBoxes();
}

void CGraphMDIChildFrm::OnFrequencySweepModeChange(LPARAM lParam)
{
    // The boxes sit in their slots and go with them.
    if (m_pGraphToolBar != nullptr)
        for (UINT id : {ID_CHECK_VLINE1, ID_CHECK_VLINE2, ID_CHECK_DIAGONAL, ID_CHECK_HORIZONTAL})
            m_pGraphToolBar->HideButton(id, lParam != 0 ? 1 : 0);
}

// --- curve window -----------------------------------------------------------------------------

void CGraphMDIChildFrm::UpdateCurveDisplyParams(int start, int count)
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr)
        return;
    graph->SetDisplayedCurveStartIndex(start);
    // At least one curve is shown: a count of 0 or below becomes 1. The start index is passed on
    // as given. The edits are then refilled from the graph, so they show what it holds.
    graph->SetNoOfCurvesToDisplay(std::max(count, 1));
    UpdateCurveDisplayEditCtrls();
}

void CGraphMDIChildFrm::UpdateCurveDisplayEditCtrls()
{
    const CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr)
        return;
    if (m_pStartEdit != nullptr)
        m_pStartEdit->setText(QString::fromStdWString(NCurveWindow::EditText(graph->GetDisplayedCurveStartIndex())));
    if (m_pCountEdit != nullptr)
        m_pCountEdit->setText(QString::fromStdWString(NCurveWindow::EditText(graph->GetNoOfCurvesToDisplay())));
}

void CGraphMDIChildFrm::OnNotifyEnterEditMaxCurvesToDisplay()
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr || m_pCountEdit == nullptr)
        return;
    // The text is parsed and written back in normal form before the comparison, so odd input is
    // tidied even when the number is unchanged. Enter followed by leaving the edit calls this
    // twice; the comparison keeps an unchanged count from being set again.
    const int count = NCurveWindow::EditValue(m_pCountEdit->text().toStdWString());
    m_pCountEdit->setText(QString::fromStdWString(NCurveWindow::EditText(count)));
    if (count != graph->GetNoOfCurvesToDisplay())
        graph->SetNoOfCurvesToDisplay(count);
}

void CGraphMDIChildFrm::OnNotifyEnterEditcurveStartIndex()
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr || m_pStartEdit == nullptr)
        return;
    const int start = NCurveWindow::EditValue(m_pStartEdit->text().toStdWString());
    m_pStartEdit->setText(QString::fromStdWString(NCurveWindow::EditText(start)));
    // An unchanged start ends here, so that merely leaving the edit neither moves the group
    // selection nor calls on the main frame.
    if (start == graph->GetDisplayedCurveStartIndex())
        return;
    graph->SetDisplayedCurveStartIndex(start);
    // The selection can follow the new start only once the graph window exists; the index itself
    // is stored either way.
    if (graph->IsCreated() != 0)
        graph->UpdateCurveGroupSelection();
    if (auto* main = GetFrameServices(this))
        main->UpdateDisplayedCurveStartIndex();
}

void CGraphMDIChildFrm::OnBtnCurveGroupPrev()
{
    // Only the start moves by a group; the count is passed along because UpdateCurveDisplyParams
    // sets both.
    if (CKyvGraphWnd* graph = GetGraphWnd())
        UpdateCurveDisplyParams(NCurveWindow::PreviousGroupStart(graph->GetDisplayedCurveStartIndex(), graph->GetNoOfCurvesToDisplay()),
                                graph->GetNoOfCurvesToDisplay());
}

void CGraphMDIChildFrm::OnBtnCurveGroupNext()
{
    if (CKyvGraphWnd* graph = GetGraphWnd())
        UpdateCurveDisplyParams(NCurveWindow::NextGroupStart(graph->GetDisplayedCurveStartIndex(), graph->GetNoOfCurvesToDisplay()),
                                graph->GetNoOfCurvesToDisplay());
}

void CGraphMDIChildFrm::ShowCurveSelToolbarButtons(BOOL show)
{
    if (m_pGraphToolBar == nullptr)
        return;
    // HideButton takes the opposite sense, 1 to hide, so the flag is turned round. The two edits
    // go with the buttons, as their slots have ids of their own.
    for (UINT id : {ID_PREV_CURVE, ID_NEXT_CURVE, ID_CURVE_GROUP_PREV, ID_CURVE_GROUP_NEXT, ID_EDIT_CURVE_START, ID_EDIT_CURVE_COUNT})
        m_pGraphToolBar->HideButton(id, show != 0 ? 0 : 1);
}

// --- commands ---------------------------------------------------------------------------------

CKyvGraphChart* CGraphMDIChildFrm::GetSelectedVisibleChart() const
{
    const CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr)
        return nullptr;
    // The cast also turns away a chart of another kind, and a hidden chart counts as no selection.
    // The commands that work on a chart share this test.
    auto* chart = dynamic_cast<CKyvGraphChart*>(graph->GetChartAt(graph->GetSelectedChartIndex()));
    return chart != nullptr && chart->GetVisible() != 0 ? chart : nullptr;
}

BOOL CGraphMDIChildFrm::HasChartAxis(int axis) const
{
    const CKyvGraphChart* chart = GetSelectedVisibleChart();
    // An axis counts as present when it has at least a first page item, index 0.
    return chart != nullptr && chart->GetKyvPagePageItem(axis, 0) != nullptr ? 1 : 0;
}

void CGraphMDIChildFrm::OnPrevCurveButton()
{
    StepSelectedCurve(false);
}

void CGraphMDIChildFrm::OnNextCurveButton()
{
    StepSelectedCurve(true);
}

void CGraphMDIChildFrm::StepSelectedCurve(bool next)
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr)
        return;
    // A step with the selection of lines off switches it on first.
    if (graph->GetSelectLines() == 0) {
        // Listeners are told and the graph is redrawn before the step, so the same press both
        // switches the selection on and moves it.
        graph->SetSelectLines(1, 0);
        graph->AnnounceChange(NDataModified::CurveVisibility);
        graph->Redraw();
    }
    if (next)
        graph->SelectNextCurve();
    else
        graph->SelectPreviousCurve();
}

void CGraphMDIChildFrm::OnInterZoomOnOffButton()
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr)
        return;
    // Remembered before the zoom changes, because SetZoomEnable may itself end the cursor mode.
    // The boxes must be updated in that case too, which is why that call stands outside the inner
    // test.
    const BOOL cursorWasOn = graph->GetCursorMode();
    graph->SetZoomEnable(graph->GetZoomEnable() != 0 ? 0 : 1);
    if (cursorWasOn != 0 && graph->GetZoomEnable() != 0) {
        if (graph->GetCursorMode() != 0)
            graph->SetCursorMode(0);
        UpdateCursormodeStatus(0, 0);
    }
}

void CGraphMDIChildFrm::OnCursorMode()
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr)
        return;
    graph->SetCursorMode(graph->GetCursorMode() != 0 ? 0 : 1);
    // Passes on the mode the graph reports after the change, not the one asked for, so the boxes
    // follow the graph.
    UpdateCursormodeStatus(graph->GetCursorMode(), 1);
}

void CGraphMDIChildFrm::OnAutoScale()
{
    if (CKyvGraphWnd* graph = GetGraphWnd())
        graph->AutoScaleGraph(1);
}

void CGraphMDIChildFrm::OnEditCopy()
{
    if (CKyvGraphWnd* graph = GetGraphWnd())
        graph->CopyToClipboard();
}

void CGraphMDIChildFrm::OnExport(UINT id)
{
    // Greyed formats never become the remembered one, so the export button never runs them.
    const std::optional<int> format = NGraphExportCommand::FormatIndex(id);
    if (!format)
        return;
    // Remembered even without a graph; the export button and the menu's check mark use it from
    // then on.
    m_nExportFormat = *format;
    // The remembered index counts from 0 and the graph's formats from 1: the third export command
    // has index 2 and passes 3.
    if (CKyvGraphWnd* graph = GetGraphWnd())
        graph->ExportImageToFormat(m_nExportFormat + 1);
}

void CGraphMDIChildFrm::OnExportBtn()
{
    if (CKyvGraphWnd* graph = GetGraphWnd())
        graph->ExportImageToFormat(m_nExportFormat + 1);
}

void CGraphMDIChildFrm::OnShowHideDlgBar()
{
    const BOOL show = GetPropSheetBarVisible() != 0 ? 0 : 1;
    // Only a show asked for by this command remembers the frame's rectangle. A bar shown by
    // another route is hidden again by narrowing the frame.
    if (show != 0)
        m_bRememberPos = 1;
    SetPropSheetBarVisible(show);
}

void CGraphMDIChildFrm::OnPanButton()
{
    CKyvGraphWnd* graph = GetGraphWnd();
    if (graph == nullptr)
        return;
    const BOOL on = graph->GetPanning() != 0 ? 0 : 1;
    // Read before SetPanning, so that a cursor mode that comes on during the change is not
    // mistaken for one that was on before.
    const BOOL cursorWasOn = graph->GetCursorMode();
    graph->SetPanning(on);
    if (on != 0) {
        graph->OnSetCursor();
        // A hidden curve cannot sensibly stay selected while panning, so the selection moves on
        // from it.
        if (const CChartCurve* selected = graph->GetSelectedCurve(); selected != nullptr && selected->GetVisible() == 0)
            graph->SelectNextCurve();
        graph->AnnounceChange(NDataModified::InteractiveZoom);
        graph->AnnounceChange(NDataModified::CursorMode);
        graph->Redraw();
    }
    if (cursorWasOn != 0 && graph->GetCursorMode() != 0)
        graph->SetCursorMode(0);
    // Runs when panning goes off as well as on: either way the cursor mode ends and its line boxes
    // are updated to match.
    UpdateCursormodeStatus(0, 0);
}

void CGraphMDIChildFrm::OnFileSaveAs()
{
    CKyvGraphWnd* graph = GetGraphWnd();
    CKyvGraphChart* chart = GetSelectedVisibleChart();
    // The same three conditions under which OnUpdateCmdUI enables the command, tested again
    // because a command may arrive without a fresh update.
    if (graph != nullptr && chart != nullptr && graph->GetRealTime() == 0)
        chart->SaveFileAs();
}

void CGraphMDIChildFrm::OnChartAxisCommand(UINT id)
{
    CKyvGraphChart* chart = GetSelectedVisibleChart();
    // The axis comes from the id's distance to ID_CROSS_GRAPH_PRIMARY: even is the left axis, odd
    // the right. The primary ids must therefore stay at even distances and the secondary ones at
    // odd.
    const int axis = (id - ID_CROSS_GRAPH_PRIMARY) % 2 == 0 ? CChartAxis::AXIS_LEFT_Y : CChartAxis::AXIS_RIGHT_Y;
    if (chart == nullptr || HasChartAxis(axis) == 0)
        return;
    switch (id) {
    case ID_CROSS_GRAPH_PRIMARY:
    case ID_CROSS_GRAPH_SECONDARY: chart->InitiateCrossGraph(axis); break;
    case ID_ADD_PLOT_PRIMARY:
    case ID_ADD_PLOT_SECONDARY: chart->InitiateAddPlot(axis); break;
    case ID_SLICE_PRIMARY:
    case ID_SLICE_SECONDARY: chart->SlicePage(axis); break;
    // OnCmdMsg sends just eight ids here, so what remains for this case is the two page info
    // commands.
    default: chart->ShowPageInfo(axis); break;
    }
}

QMenu* CGraphMDIChildFrm::GetPageInfoMenu()
{
    // Built on first use and then kept. The frame owns the menu, since an action that shows it
    // does not take ownership; OnDestroy deletes it.
    if (m_pPageInfoMenu == nullptr) {
        m_pPageInfoMenu = std::make_unique<QMenu>(QStringLiteral("&Page Info..."));
        for (auto [id, text] : {std::pair{ID_PAGE_INFO_PRIMARY, "&Primary Axis"}, std::pair{ID_PAGE_INFO_SECONDARY, "&Secondary Axis"}}) {
            QAction* action = m_pPageInfoMenu->addAction(QString::fromUtf8(text));
            action->setData(id);
            // Captured as id = id because a structured binding cannot be named in a plain capture
            // before C++20.
            QObject::connect(action, &QAction::triggered, this, [this, id = id] { OnCmdMsg(id); });
        }
        // The idle pass covers only the tool bar's actions, so these entries are brought up to
        // date when the menu opens.
        QObject::connect(m_pPageInfoMenu.get(), &QMenu::aboutToShow, this, [this] {
            for (QAction* action : m_pPageInfoMenu->actions())
                OnUpdateCmdUI(action->data().toUInt(), *action);
        });
    }
    return m_pPageInfoMenu.get();
}

void CGraphMDIChildFrm::OnUpdateMenuSlice(QAction& action)
{
    QMenu* menu = GetPageInfoMenu();
    // The submenu is attached on the first update only; later calls find it in place.
    if (action.menu() != menu) {
        action.setText(menu->title());
        action.setMenu(menu);
    }
    // The entry itself stays enabled even with no axis to show: the two items inside are greyed
    // one by one.
    action.setEnabled(true);
}

BOOL CGraphMDIChildFrm::OnCmdMsg(UINT id)
{
    // The view has the first say; what it handles never reaches the frame's own commands. The
    // result is 1 for a recognised id even if its handler found nothing to do, and 0 for an
    // unknown one.
    if (m_pView != nullptr && m_pView->OnCommand(id) != 0)
        return 1;
    if (NGraphExportCommand::IsExportCommand(id)) {
        OnExport(id);
        return 1;
    }
    switch (id) {
    case ID_PREV_CURVE: OnPrevCurveButton(); return 1;
    case ID_NEXT_CURVE: OnNextCurveButton(); return 1;
    case ID_INTER_ZOOM: OnInterZoomOnOffButton(); return 1;
    case ID_CURSOR_MODE: OnCursorMode(); return 1;
    case ID_AUTO_SCALE: OnAutoScale(); return 1;
    case ID_EDIT_COPY: OnEditCopy(); return 1;
    case ID_EXPORT_BTN: OnExportBtn(); return 1;
    case ID_SHOW_HIDE_DLG_BAR: OnShowHideDlgBar(); return 1;
    case ID_PAN: OnPanButton(); return 1;
    case ID_CURVE_GROUP_PREV: OnBtnCurveGroupPrev(); return 1;
    case ID_CURVE_GROUP_NEXT: OnBtnCurveGroupNext(); return 1;
    case ID_FILE_SAVE_AS: OnFileSaveAs(); return 1;
    case ID_CROSS_GRAPH_PRIMARY:
    case ID_CROSS_GRAPH_SECONDARY:
    case ID_ADD_PLOT_PRIMARY:
    case ID_ADD_PLOT_SECONDARY:
    case ID_SLICE_PRIMARY:
    case ID_SLICE_SECONDARY:
    case ID_PAGE_INFO_PRIMARY:
    case ID_PAGE_INFO_SECONDARY: OnChartAxisCommand(id); return 1;
    default: return 0;
    }
}

BOOL CGraphMDIChildFrm::OnUpdateCmdUI(UINT id, QAction& action)
{
    // The same order as in OnCmdMsg, so whoever would run a command also sets its state. An id
    // without a case returns 0 and its action is left as it was.
    if (m_pView != nullptr && m_pView->OnUpdateCommand(id, action) != 0)
        return 1;
    const CKyvGraphWnd* graph = GetGraphWnd();
    if (NGraphExportCommand::IsExportCommand(id)) {
        action.setEnabled(NGraphExportCommand::IsEnabled(id));
        action.setCheckable(true);
        // Marks the remembered format, as the offset of its id from the first export command.
        action.setChecked(static_cast<int>(id - NGraphExportCommand::FIRST) == m_nExportFormat);
        return 1;
    }
    // An action shows a check state only once it is checkable. A click flips such an action by
    // itself; the next idle pass sets it back to the true state.
    const auto check = [&action](bool on) {
        action.setCheckable(true);
        action.setChecked(on);
    };
    switch (id) {
    case ID_PREV_CURVE:
    case ID_NEXT_CURVE: action.setEnabled(GetSelectedVisibleChart() != nullptr); return 1;
    case ID_INTER_ZOOM: check(graph != nullptr && graph->GetZoomEnable() != 0); return 1;
    case ID_CURSOR_MODE: check(graph != nullptr && graph->GetCursorMode() != 0); return 1;
    case ID_AUTO_SCALE: action.setEnabled(graph != nullptr); return 1;
    // Checked while the bar is hidden, not while it is shown.
    case ID_SHOW_HIDE_DLG_BAR: check(GetPropSheetBarVisible() == 0); return 1;
    case ID_PAN: check(graph != nullptr && graph->GetPanning() != 0); return 1;
    case ID_CURVE_GROUP_PREV:
    case ID_CURVE_GROUP_NEXT: action.setEnabled(graph != nullptr && graph->GetRealTime() == 0); return 1;
    case ID_FILE_SAVE_AS: action.setEnabled(graph != nullptr && graph->GetRealTime() == 0 && GetSelectedVisibleChart() != nullptr); return 1;
    case ID_CROSS_GRAPH_PRIMARY:
    case ID_ADD_PLOT_PRIMARY:
    case ID_SLICE_PRIMARY:
    case ID_PAGE_INFO_PRIMARY: action.setEnabled(HasChartAxis(CChartAxis::AXIS_LEFT_Y) != 0); return 1;
    case ID_CROSS_GRAPH_SECONDARY:
    case ID_ADD_PLOT_SECONDARY:
    case ID_SLICE_SECONDARY:
    case ID_PAGE_INFO_SECONDARY: action.setEnabled(HasChartAxis(CChartAxis::AXIS_RIGHT_Y) != 0); return 1;
    case ID_MENU_SLICE: OnUpdateMenuSlice(action); return 1;
    default: return 0;
    }
}

std::wstring CGraphMDIChildFrm::GetStatusText(UINT id) const
{
    const CKyvGraphWnd* graph = GetGraphWnd();
    // These stay 0 when there is no graph or no reading, but has is 0 then too, so the text
    // functions receive no value instead of a zero.
    float a = 0.0F;
    float b = 0.0F;
    switch (id) {
    case ID_INDICATOR_X:
    case ID_INDICATOR_Y: {
        const int has = graph != nullptr ? graph->GetSelectedCurveIndices(a, b) : 0;
        return id == ID_INDICATOR_X ? NGraphStatusText::XLocation(graph_frame::Value(has, a))
                                    : NGraphStatusText::YLocation(graph_frame::Value(has, b));
    }
    case ID_INDICATOR_DX:
    case ID_INDICATOR_DY: {
        const int has = graph != nullptr ? graph->GetSelectedCurveDxDy(a, b) : 0;
        return id == ID_INDICATOR_DX ? NGraphStatusText::DxLocation(graph_frame::Value(has, a))
                                     : NGraphStatusText::DyLocation(graph_frame::Value(has, b));
    }
    case ID_INDICATOR_TIME: {
        const int has = graph != nullptr ? graph->GetSelectedCurveTime(a) : 0;
        return NGraphStatusText::Time(graph_frame::Value(has, a));
    }
    default: return {};
    }
}

void CGraphMDIChildFrm::OnIdleUpdate()
{
    // Pulls the state of each button that has an id; the same pass then refills the panes that
    // have one.
    if (m_pGraphToolBar != nullptr)
        for (QAction* action : m_pGraphToolBar->actions())
            if (const UINT id = action->data().toUInt(); id != 0)
                OnUpdateCmdUI(id, *action);
    if (m_pStatusBar != nullptr)
        m_pStatusBar->OnUpdateCmdUI([this](CCustomStatusBar::CCStatusCmdUI& ui) {
            if (ui.m_nID != 0)
                ui.SetText(GetStatusText(ui.m_nID).c_str());
        });
}

// --- notifications and messages ---------------------------------------------------------------

void CGraphMDIChildFrm::OnStatusBarUpdateIndicators()
{
    // The saved layout goes to the bar when its indicators have been set; the handler below takes
    // the opposite way after the panes were changed.
    graph_frame::PaneSettings().SetToControl(*m_pStatusBar);
}

void CGraphMDIChildFrm::OnStatusBarPaneItemChanged()
{
    graph_frame::PaneSettings().GetFromControl(*m_pStatusBar);
}

intptr_t CGraphMDIChildFrm::OnNotify(const NMHDR& header, void* /*record*/)
{
    // Notices from the status bar end here, whatever their code, and are not compared with the
    // edit codes below.
    if (m_pStatusBar != nullptr && header.hwndFrom == m_pStatusBar) {
        if (header.code == CCustomStatusBar::kIndicatorsSet)
            OnStatusBarUpdateIndicators();
        else if (header.code == CCustomStatusBar::kPaneStructChanged)
            OnStatusBarPaneItemChanged();
        return 0;
    }
    // Enter and leaving the edit both take its value.
    if (header.code != CEditExEnter::NM_EDIT_ENTER && header.code != CEditExEnter::NM_EDIT_KILLFOCUS)
        return 0;
    if (header.idFrom == ID_EDIT_CURVE_COUNT)
        OnNotifyEnterEditMaxCurvesToDisplay();
    else if (header.idFrom == ID_EDIT_CURVE_START)
        OnNotifyEnterEditcurveStartIndex();
    return 0;
}

void CGraphMDIChildFrm::OnCommand(UINT id, UINT /*code*/, CWnd* /*from*/)
{
    // Command notices take the same route as tool bar and menu commands; whether the id was known
    // is not reported back.
    OnCmdMsg(id);
}

LRESULT CGraphMDIChildFrm::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // wParam is the box's number counted from 1, as given to its button in CreateGraphToolBar.
    case WM_CHECKBOX_CLICK: OnCheckBoxClick(static_cast<int>(wParam)); return 0;
    case WM_CURSOR_MODE_CHANGE: OnCursorModeChange(); return 0;
    case WM_FREQUENCY_SWEEP_MODE_CHANGE: OnFrequencySweepModeChange(lParam); return 0;
    default: return 0;
    }
}
