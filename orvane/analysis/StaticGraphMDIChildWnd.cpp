/*
 * Shows the lines of one or more pages as curves in one graph and serves the window's commands,
 * cursor read-outs and statistics. CreateStaticCurve starts the graph with its first page and sets
 * title, X range and units; AddPageToGraph works only after that and adds further pages. Both go
 * through AddPageCurves, which fills a layout per page and a data record and page index per curve,
 * so that a curve number leads back to its page. Tool bar and menu actions meet in OnCommand.
 * While the frame is picking windows, two mode flags, set by its private messages, send left
 * clicks and Escape to the frame instead of the graph.
 */
#include "orvane/analysis/StaticGraphMDIChildWnd.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <memory>

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "fotrix/Analyze.h"
#include "fotrix/Process.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/SliceMDIChildWnd.h"
#include "orvane/analysis/XRangeDlg.h"
#include "orvane/controls/CommandIcons.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/MessageBoxDlg.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"
#include "qmvfileformat/Utility.h"

namespace static_graph_wnd {

// For pages from these sources AddPageCurves sets bOwnX and counts one row of the page's height
// fewer as a line.
constexpr int kOwnXSources[] = {36, 37, 39};

std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool IsGraphPage(const CKyvPage* page)
{
    // A null page is answered with false, which lets both loading methods reject null and
    // unsuitable pages with this one test.
    return page != nullptr &&
           (page->GetPageDataType() == OUTPUT_LINE_DATA || page->GetPageDataType() == OUTPUT_HISTOGRAM_DATA);
}

std::wstring Unit(CUtility& utility, double value, const std::wstring& unit) { return utility.PhysUnit(value, unit, -1, 2); }

// The number and the prefixed unit of a physical value's text ("1.50 nm" -> 1.5, "nm").
double NumberOf(const std::wstring& text, std::wstring* pUnit)
{
    // Without a space the unit comes back empty. wcstod stops at the first character that is not
    // part of a number and gives 0 when there is none.
    const size_t space = text.find(L' ');
    if (pUnit != nullptr)
        *pUnit = space == std::wstring::npos ? std::wstring() : text.substr(space + 1);
    return std::wcstod(text.c_str(), nullptr);
}

// Gives each line end as exactly one "\r\n", whether it came as "\n", "\r" or the pair. The "\r"
// of a pair is skipped and its "\n" writes both, so "a\r\nb\nc" becomes "a\r\nb\r\nc" with nothing
// doubled.
std::wstring CrLf(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        if (text[i] == L'\n' || text[i] == L'\r')
            out += L"\r\n";
        else
            out += text[i];
    }
    return out;
}

struct SCommand {
    UINT id;
    const char* text;
};

// These get a button on the tool bar and an entry in m_Actions, through which OnCommand keeps
// their checked and enabled states up to date.
constexpr SCommand kToolCommands[] = {
    {CStaticGraphMDIChildWnd::ID_PREV_CURVE, "Previous Curve"}, {CStaticGraphMDIChildWnd::ID_NEXT_CURVE, "Next Curve"},
    {CStaticGraphMDIChildWnd::ID_SELECT_LINES, "Select Lines"},  {CStaticGraphMDIChildWnd::ID_ZOOM, "Zoom"},
    {CStaticGraphMDIChildWnd::ID_CURSOR_MODE, "Cursor Mode"},   {CStaticGraphMDIChildWnd::ID_AUTO_SCALE, "Auto Scale"},
    {CStaticGraphMDIChildWnd::ID_STATISTICS, "Statistics"},
};

// On the graph's context menu only.
constexpr SCommand kMenuCommands[] = {
    {CStaticGraphMDIChildWnd::ID_X_RANGE, "X &Range..."}, {CStaticGraphMDIChildWnd::ID_FILE_SAVE_AS, "Save &As..."},
    {CStaticGraphMDIChildWnd::ID_EXPORT_BTN, "&Export"},  {CStaticGraphMDIChildWnd::ID_SLICING, "S&licing"},
    {CStaticGraphMDIChildWnd::ID_PAGE_INFO, "Page &Info"}, {CStaticGraphMDIChildWnd::ID_ADD_PLOT, "Add &Plot"},
};

}  // namespace static_graph_wnd

CStaticGraphMDIChildWnd::CStaticGraphMDIChildWnd(COrqMDIFrameWnd* pFrame, QWidget* parent)
    : CTracelMDIChildWnd(parent), m_pFrame(pFrame)
{
    BuildBars();
    // The filter lets eventFilter see the graph's mouse events before the graph does, which the
    // picking modes depend on.
    GetGraphWidget()->installEventFilter(this);
    // Menu 7055 instead of the graph's list of actions.
    GetGraphWidget()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GetGraphWidget(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // While the frame is picking windows the graph offers no menu, so no other command can be
        // started from it in the middle of a pick.
        if (m_bCrossGraph || m_bAddPlot)
            return;
        // exec blocks until the menu closes, so the unique_ptr keeps the menu alive just long
        // enough.
        const std::unique_ptr<QMenu> menu = BuildContextMenu();
        menu->exec(GetGraphWidget()->mapToGlobal(at));
    });
}

CStaticGraphMDIChildWnd::~CStaticGraphMDIChildWnd() = default;

void CStaticGraphMDIChildWnd::BuildBars()
{
    // The base's body goes between the tool bar and the status bar.
    QWidget* body = widget();
    // The body is detached before it moves into the new column; the outer widget then takes its
    // place as the window's single widget.
    setWidget(nullptr);
    auto* outer = new QWidget(this);
    auto* column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pToolBar = new QToolBar(outer);
    m_pToolBar->setIconSize(QSize(16, 16));
    for (const auto& command : static_graph_wnd::kToolCommands) {
        const UINT id = command.id;
        auto* action = new QAction(QString::fromLatin1(command.text), this);
        action->setData(id);
        action->setIcon(CommandThemeIcon(id));
        // The resource string may hold two texts split by a line feed: "Enlarge a part\nZoom"
        // gives the status tip "Enlarge a part" and the tool tip "Zoom". Without a line feed, end
        // is npos and the whole string becomes the status tip.
        const std::wstring prompt = CLoadString(id).GetResourceString();
        if (!prompt.empty()) {
            const size_t end = prompt.find(L'\n');
            action->setStatusTip(QString::fromStdWString(prompt.substr(0, end)));
            if (end != std::wstring::npos)
                action->setToolTip(QString::fromStdWString(prompt.substr(end + 1)));
        }
        const bool toggles = id == ID_SELECT_LINES || id == ID_ZOOM || id == ID_CURSOR_MODE;
        action->setCheckable(toggles);
        // Previous and next walk the lines only while they are selectable.
        action->setEnabled(id != ID_PREV_CURVE && id != ID_NEXT_CURVE);
        // Qt flips a checkable action before it emits triggered. OnCommand afterwards sets the
        // check from the real mode, so a mode that could not be entered does not leave its button
        // pressed.
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_pToolBar->addAction(action);
        GetGraphWidget()->addAction(action);
        m_Actions.push_back(action);
    }
    // These actions go to the graph widget but not to m_Actions, so the state refresh in OnCommand
    // does not reach them.
    for (const auto& command : static_graph_wnd::kMenuCommands) {
        const UINT id = command.id;
        auto* action = new QAction(QString::fromLatin1(command.text), this);
        action->setData(id);
        action->setIcon(CommandThemeIcon(id));
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        GetGraphWidget()->addAction(action);
    }
    column->addWidget(m_pToolBar);
    if (body != nullptr)
        column->addWidget(body, 1);
    m_pStatusBar = new QStatusBar(outer);
    m_pStatusX = new QLabel(m_pStatusBar);
    m_pStatusY = new QLabel(m_pStatusBar);
    SetControlId(m_pStatusX, kStatusPaneX);
    SetControlId(m_pStatusY, kStatusPaneY);
    for (QLabel* pane : {m_pStatusX, m_pStatusY}) {
        pane->setMinimumWidth(140);
        m_pStatusBar->addPermanentWidget(pane);
    }
    // Stays hidden until SetSpecWndFlag turns it on.
    m_pStatusBar->hide();
    column->addWidget(m_pStatusBar);
    setWidget(outer);
    resize(640, 420);
}

std::vector<CKyvPage*> CStaticGraphMDIChildWnd::GetPages()
{
    // The pointers are borrowed: the window keeps ownership, and they dangle once
    // CreateStaticCurve clears m_Pages.
    std::vector<CKyvPage*> pages;
    for (const auto& page : m_Pages)
        pages.push_back(page.get());
    return pages;
}

// The caller keeps its page, since only a copy enters the graph. AddPageToGraph's 0 becomes TRUE
// and its -1 FALSE.
BOOL CStaticGraphMDIChildWnd::AddGraphPage(CKyvPage* page)
{
    if (page == nullptr)
        return FALSE;
    // The copy keeps the page's identity, by which a session finds it again in its file.
    return AddPageToGraph(std::unique_ptr<CKyvPage>(page->GetCopy(CKyvPage::kCopySameIdentity))) == 0 ? TRUE : FALSE;
}

// ---- loading ----

void CStaticGraphMDIChildWnd::AddPageCurves(int nPage)
{
    // The page must already be in m_Pages, and nPage must be its index there.
    CKyvPage& page = *m_Pages[static_cast<size_t>(nPage)];
    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    SPageLayout layout;
    layout.bOwnX = std::find(std::begin(static_graph_wnd::kOwnXSources), std::end(static_graph_wnd::kOwnXSources),
                             static_cast<int>(page.GetSource())) != std::end(static_graph_wnd::kOwnXSources);
    layout.nPoints = std::max(0, rect.width);
    layout.nLines = std::max(0, rect.height - (layout.bOwnX ? 1 : 0));
    // The page's curves start after those of the pages before it; a second page behind a first
    // with four curves starts at curve 4.
    layout.nFirstCurve = GetCurveCount();
    const tagCurveAttribList& formats = COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib;
    // The loop runs one step past the lines on purpose. A page of three lines, loaded first, makes
    // curves 0 to 3: curves 0 to 2 stand for lines, and curve 3 is the extra one, marked by bFlag
    // 1 and nCurveIndex -1.
    for (int line = 0; line <= layout.nLines; ++line) {
        const int index = CreateNewCurve(0);
        if (index < 0)
            break;
        // The default formats repeat when there are more curves than formats. The index counts
        // across the whole graph, so a second page goes on where the first stopped.
        tagCurveAttrib attrib = formats.sCurveAttrib[index % tagCurveAttribList::kCount];
        if (line == layout.nLines)
            attrib.bFlag = 1;
        SetCurveAttrib(index, attrib);
        tagSImageDataInfo info;
        info.nLineIndex = line;
        info.nCurveIndex = line == layout.nLines ? -1 : index;
        info.fXOffset = page.GetXOffset();
        // One record and one page index are added for each curve made, so both arrays can be
        // indexed by curve number.
        m_DataInfo.push_back(std::move(info));
        m_CurvePage.push_back(nPage);
    }
    // A stacked layout may have refused curves: the page keeps those it got.
    layout.nLines = std::max(0, std::min(layout.nLines, GetCurveCount() - layout.nFirstCurve - 1));
    // Added even when no curve could be made, so that m_Layout stays index for index with m_Pages.
    m_Layout.push_back(std::move(layout));
}

int CStaticGraphMDIChildWnd::CreateStaticCurve(std::unique_ptr<CKyvPage> pPage)
{
    // Tested before anything is cleared: a refused page is destroyed with the parameter, and the
    // graph shown so far stays as it was.
    if (!static_graph_wnd::IsGraphPage(pPage.get()))
        return -1;
    // These containers refer to one another by index, so they are emptied together; a leftover
    // entry would tie a new curve to an old page or record.
    m_Pages.clear();
    m_Layout.clear();
    m_DataInfo.clear();
    m_CurvePage.clear();
    m_CurveGroup.m_Curves.clear();
    m_Pens.clear();
    m_CurveRects.clear();
    m_nSelectedCurve = 0;
    m_Pages.push_back(std::move(pPage));
    CKyvPage& page = *m_Pages.front();

    std::wstring title;
    page.GetTitle(title);
    // The title falls back in steps: the page's own title, then one made from its line type, then
    // its label. Trimming comes before the test so that a title of blanks counts as empty.
    title = static_graph_wnd::Trimmed(title);
    if (title.empty())
        title = GenerateTitleFromLineType(static_cast<int>(page.GetLineType()));
    if (title.empty())
        page.GetLabel(title);
    SetTitle(static_graph_wnd::Trimmed(title));

    AddPageCurves(0);

    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    const double first = page.GetXOffset();
    // The range covers as many steps as the page has points: offset -1, 200 points and a scale of
    // 0.01 give -1 to 1. A negative scale makes last smaller than first.
    const double last = first + static_cast<double>(std::max(0, rect.width)) * page.GetXScale();
    SetXRange(first, last);
    SetXDispRange(first, last);

    std::wstring zUnit;
    page.GetZUnits(zUnit);
    // Byte 0xFB is the root sign in DOS code page 437 but reads as U+00FB in Latin-1, so "V/ûHz"
    // becomes "V/√Hz". The unit is written back to the page because the statistics read it from
    // there again.
    std::replace(zUnit.begin(), zUnit.end(), L'\u00FB', L'\u221A');
    page.SetZUnits(zUnit);
    std::wstring xUnit;
    page.GetXUnits(xUnit);
    SetXUnit(xUnit);
    std::wstring xLabel;
    page.GetXLabel(xLabel);
    xLabel = static_graph_wnd::Trimmed(xLabel);
    if (xLabel.empty())
        GenerateLabelFromUnits(xUnit.c_str(), xLabel);
    SetXLabel(static_graph_wnd::Trimmed(xLabel));
    std::wstring label;
    page.GetLabel(label);
    // Covers the extra curve as well as the lines, since it runs over the whole graph.
    for (int i = 0; i < GetCurveCount(); ++i) {
        SetYAxisTitle(i, static_graph_wnd::Trimmed(label));
        SetYUnit(i, zUnit);
    }
    UpdateDisplayData();
    ApplyAverageMode();
    Refresh();
    return 0;
}

int CStaticGraphMDIChildWnd::AddPageToGraph(std::unique_ptr<CKyvPage> pPage)
{
    // Fails when no first page is loaded, because title, X range and X unit are set by
    // CreateStaticCurve alone and the new page is drawn under them. A refused page is destroyed on
    // return.
    if (!static_graph_wnd::IsGraphPage(pPage.get()) || m_Pages.empty() || GetPageCount() >= kMaxPages)
        return -1;
    // Remembered because the steps below may move the selection.
    const int selected = m_nSelectedCurve;
    m_Pages.push_back(std::move(pPage));
    const int index = GetPageCount() - 1;
    AddPageCurves(index);
    std::wstring label;
    m_Pages.back()->GetLabel(label);
    std::wstring zUnit;
    m_Pages.back()->GetZUnits(zUnit);
    // Starts at the new page's first curve, so the labels and units of earlier pages are left
    // alone.
    for (int i = m_Layout.back().nFirstCurve; i < GetCurveCount(); ++i) {
        SetYAxisTitle(i, static_graph_wnd::Trimmed(label));
        SetYUnit(i, zUnit);
    }
    ReadPageValues(index);
    ApplyAverageMode();
    // In these two modes the user's selected line is put back; in the others the selection stays
    // as ApplyAverageMode leaves it. The inner max keeps the upper bound of clamp from falling
    // below the lower one, which would be undefined.
    if (m_nAverageMode == kAverageOff || m_nAverageMode == kAverageWithLines)
        m_nSelectedCurve = std::clamp(selected, 0, std::max(0, GetCurveCount() - 1));
    Refresh();
    return 0;
}

// ---- processing and averaging ----

void CStaticGraphMDIChildWnd::SetProcessingKind(int nKind)
{
    // The kind is kept even with no page loaded, so it can be chosen before the graph is filled.
    m_nProcessing = nKind;
    if (!m_Pages.empty())
        Refresh();
}

void CStaticGraphMDIChildWnd::SetAverageMode(int nMode)
{
    // Modes outside 0 to 4 are pulled to the nearest end: 7 becomes 4 and -1 becomes 0.
    m_nAverageMode = std::clamp(nMode, 0, 4);
    ApplyAverageMode();
    if (!m_Pages.empty())
        Refresh();
}

void CStaticGraphMDIChildWnd::MarkCurveVisible(int nIndex, BOOL bVisible)
{
    // An index for which GetCurve returns null, or one that IsAverageCurve accepts, is ignored
    // without a report.
    if (CCurve* curve = GetCurve(nIndex); curve != nullptr && !IsAverageCurve(nIndex))
        curve->m_bSelected = bVisible;
}

// ---- commands ----

void CStaticGraphMDIChildWnd::SelectNextCurve(int nStep)
{
    const int n = GetCurveCount();
    // Going up to n steps brings the search back to the current curve last, so a lone visible
    // curve is selected again and the loop ends even if none is visible. With no curves it does
    // not run, which also avoids the remainder by zero.
    for (int k = 1; k <= n; ++k) {
        // The remainder of a negative number is negative in C++, hence the added n. From curve 0
        // of 4 with step -1: -1 % 4 is -1, plus 4 is 3, so the walk wraps to the last curve.
        const int i = ((m_nSelectedCurve + nStep * k) % n + n) % n;
        if (GetCurve(i)->m_bVisible) {
            SelectCurve(i);
            break;
        }
    }
    if (GetCursorMode())
        UpdateCursorPosPhysValues();
    UpdateStatusPanes();
    DrawGraph();
}

void CStaticGraphMDIChildWnd::OnPageInfo()
{
    CKyvPage* page = GetPage();
    if (page == nullptr)
        return;
    std::wstring info;
    fotrix::CAnalyze analyze;
    analyze.PageInfo(page, info);
    // The dialog shows Windows line ends only.
    std::wstring text;
    for (std::size_t i = 0; i < info.size(); ++i) {
        // The "\r" of a pair is dropped because its "\n" writes both characters in the next pass.
        if (info[i] == L'\r' && i + 1 < info.size() && info[i + 1] == L'\n')
            continue;
        text += info[i] == L'\n' || info[i] == L'\r' ? std::wstring(L"\r\n") : std::wstring(1, info[i]);
    }
    CMessageBoxDlg dialog(this);
    dialog.m_strText = text;
    dialog.DoModal();
}

void CStaticGraphMDIChildWnd::OnSlicing()
{
    CKyvPage* page = GetPage();
    // Stays false when there is no frame, the page cannot be sliced, the copy fails or the frame
    // opens no window, so one message serves all four cases.
    bool made = false;
    if (m_pFrame != nullptr && CSliceMDIChildWnd::CanSlice(page)) {
        // The slice window gets a page of its own; this graph keeps its page and may be closed
        // independently.
        std::unique_ptr<CKyvPage> copy(page->GetCopy(CKyvPage::kCopySameIdentity));
        made = copy && m_pFrame->OpenSliceWindow(std::move(copy));
    }
    if (!made)
        GetUserDialogs().MessageBox(this, L"Slicing is not applicable ", L"Lumo", MB_OK | MB_ICONEXCLAMATION);
}

BOOL CStaticGraphMDIChildWnd::OnCommand(UINT id)
{
    // Cases that end in break go on to the button refresh below the switch; those that return skip
    // it. A new command that changes a mode shown on a button has to break.
    switch (id) {
    case ID_PREV_CURVE:
    case ID_PREV_CURVE2:
        if (m_bSelectLines && GetCurveCount() > 0)
            SelectNextCurve(-1);
        return TRUE;
    case ID_NEXT_CURVE:
    case ID_NEXT_CURVE2:
        if (m_bSelectLines && GetCurveCount() > 0)
            SelectNextCurve(1);
        return TRUE;
    case ID_ZOOM:
    case ID_ZOOM2:
        SetZoomMode(GetZoomMode() ? FALSE : TRUE);
        break;
    case ID_CURSOR_MODE:
    case ID_CURSOR_MODE2: {
        // Cursor mode can be left at any time but entered only when a visible curve exists.
        // Otherwise the mode stays off, and the refresh below releases the button.
        const bool anyVisible = FirstVisibleFrom(0) >= 0;
        if (GetCursorMode())
            SetCursorMode(FALSE);
        else if (anyVisible)
            SetCursorMode(TRUE);
        break;
    }
    case ID_AUTO_SCALE:
    case ID_AUTO_SCALE2:
        // Hidden curves are reset too, so a curve shown later is also scaled automatically.
        for (int i = 0; i < GetCurveCount(); ++i)
            SetYAutoMode(i, TRUE);
        SetXAutoMode(TRUE);
        if (!m_Pages.empty())
            Refresh();
        break;
    case ID_SELECT_LINES:
        m_bSelectLines = m_bSelectLines ? FALSE : TRUE;
        break;
    case ID_STATISTICS:
        OnCursorModeStatButton();
        return TRUE;
    case ID_FILE_SAVE_AS:
        OnFileSaveAs();
        return TRUE;
    case ID_X_RANGE:
        OnXRange();
        return TRUE;
    case ID_SETTINGS:
        OnSettings();
        return TRUE;
    case ID_FORMAT_LINES:
        OnFormatLines();
        return TRUE;
    case ID_XY_SCALE:
        OnXYScale();
        return TRUE;
    case ID_SLICING:
        OnSlicing();
        return TRUE;
    case ID_PAGE_INFO:
        OnPageInfo();
        return TRUE;
    case ID_ADD_PLOT:
        // Not while the frame is picking windows already.
        if (m_pFrame != nullptr && !m_bCrossGraph && !m_bAddPlot) {
            // Marks this window as the one that started the operation, which closeEvent needs to
            // know. It is set before the call, so that a WM_SET_ADD_PLOT of 0 arriving during the
            // call can still clear it.
            m_bAddPlotPending = TRUE;
            m_pFrame->StartOperation(COrqMDIFrameWnd::EOperation::AddPlot);
        }
        return TRUE;

    case ID_EXPORT_BTN:
        ExportImageToFormat(m_nExportFormat);
        return TRUE;
    case ID_TOOL_BAR:
        m_pToolBar->setVisible(!m_pToolBar->isVisible());
        return TRUE;
    case ID_STATUS_BAR:
        // Without the flag from SetSpecWndFlag the command is accepted but has no effect.
        if (m_bSpecWnd)
            m_pStatusBar->setVisible(!m_pStatusBar->isVisible());
        return TRUE;
    default:
        // Export commands are a run of consecutive ids, and formats count from 1: ID_EXPORT_FIRST
        // gives format 1, the next id format 2. A disabled format is still reported as handled, so
        // the base class does not see it.
        if (id >= ID_EXPORT_FIRST && id <= ID_EXPORT_LAST) {
            if (IsExportEnabled(id))
                ExportImageToFormat(static_cast<int>(id - ID_EXPORT_FIRST) + 1);
            return TRUE;
        }
        return CTracelMDIChildWnd::OnCommand(id);
    }
    for (QAction* action : m_Actions) {
        const UINT command = action->data().toUInt();
        if (command == ID_SELECT_LINES)
            action->setChecked(m_bSelectLines != FALSE);
        else if (command == ID_ZOOM)
            action->setChecked(GetZoomMode() != FALSE);
        else if (command == ID_CURSOR_MODE)
            action->setChecked(GetCursorMode() != FALSE);
        else if (command == ID_PREV_CURVE || command == ID_NEXT_CURVE)
            action->setEnabled(m_bSelectLines != FALSE);
    }
    return TRUE;
}

LRESULT CStaticGraphMDIChildWnd::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    if (message == WM_SET_CROSS_GRAPH)
        m_bCrossGraph = wParam != 0 ? TRUE : FALSE;
    else if (message == WM_SET_ADD_PLOT) {
        // The end of the mode also ends this window's claim to have started it; otherwise a later
        // close could cancel an add plot begun elsewhere.
        m_bAddPlot = wParam != 0 ? TRUE : FALSE;
        if (!m_bAddPlot)
            m_bAddPlotPending = FALSE;
    }
    // Runs for other messages too, which is harmless because the cursor follows from the flags
    // alone.
    UpdateModeCursor();
    return 0;
}

void CStaticGraphMDIChildWnd::UpdateModeCursor()
{
    if (m_bCrossGraph || m_bAddPlot)
        GetGraphWidget()->setCursor(ResourceCursor(kPickCursor, Qt::PointingHandCursor));
    else
        GetGraphWidget()->unsetCursor();
}

bool CStaticGraphMDIChildWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GetGraphWidget() && m_pFrame != nullptr && (m_bCrossGraph || m_bAddPlot)) {
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        // The event type has to be tested first: the cast to QMouseEvent is valid only for mouse
        // events. Other buttons and other events go on to the base class.
        if ((press || doubleClick) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Qt delivers a double click as a press followed by the double click event, so the
            // first press has already gone to the branches below. In cross graph mode the second
            // event cancels; in add plot mode it does nothing, so one double click does not add
            // the graph twice.
            if (doubleClick && m_bCrossGraph)
                SendPrivateMessage(m_pFrame, COrqMDIFrameWnd::WM_CANCEL_CROSS_GRAPH, 0, 0);
            else if (m_bCrossGraph)
                m_pFrame->CrossGraph(GetListPosition());
            else if (press)
                m_pFrame->AddGraphPlot(GetListPosition());
            // Swallows the click, so picking a window does not also act on the graph in it.
            return true;
        }
    }
    return CTracelMDIChildWnd::eventFilter(watched, event);
}

void CStaticGraphMDIChildWnd::closeEvent(QCloseEvent* event)
{
    if (m_pFrame != nullptr) {
        std::wstring message;
        // Zero means the frame refuses and has filled in the message. The window then stays open
        // with its list entry and any operation untouched, as the return comes before every
        // clean-up step.
        if (m_pFrame->CanUnload(GetListPosition(), message) == 0) {
            GetUserDialogs().MessageBox(this, message, CLoadString(kCloseCaptionStringId).GetResourceString(), MB_OK);
            event->ignore();
            return;
        }
        // The add plot this window started goes with it.
        if (m_bAddPlotPending && m_pFrame->GetOperation() == COrqMDIFrameWnd::EOperation::AddPlot)
            SendPrivateMessage(m_pFrame, COrqMDIFrameWnd::WM_CANCEL_ADD_PLOT, 0, 0);
        m_bAddPlotPending = FALSE;
        // Comes after the calls above that need the window's list position, and only once the
        // close has been agreed.
        m_pFrame->RemoveChildWndFromList(GetListPosition());
    }
    CTracelMDIChildWnd::closeEvent(event);
}

void CStaticGraphMDIChildWnd::keyPressEvent(QKeyEvent* event)
{
    // When both flags are set, Escape cancels the cross graph operation. Outside these modes the
    // key goes to the base class.
    if (event->key() == Qt::Key_Escape && m_pFrame != nullptr && (m_bCrossGraph || m_bAddPlot)) {
        SendPrivateMessage(m_pFrame, m_bCrossGraph ? COrqMDIFrameWnd::WM_CANCEL_CROSS_GRAPH : COrqMDIFrameWnd::WM_CANCEL_ADD_PLOT, 0, 0);
        unsetCursor();
        event->accept();
        return;
    }
    CTracelMDIChildWnd::keyPressEvent(event);
}

void CStaticGraphMDIChildWnd::OnXRange()
{
    CXRangeDlg dialog(this);
    tagSXRange range;
    GetXDispRange(&range.dMin, &range.dMax);
    range.nAuto = GetXAutoMode() ? 1 : 0;
    range.nLog = m_bXLog ? 1 : 0;
    dialog.SetXRange(range);
    if (dialog.DoModal() != IDOK)
        return;
    range = dialog.GetXRange();
    SetXAutoMode(range.nAuto != 0 ? TRUE : FALSE);
    // Typed limits count only when automatic scaling is off and the minimum is below the maximum.
    // With 5 and 5 the previous range stays, though the automatic flag has already been taken
    // over.
    if (range.nAuto == 0 && range.dMin < range.dMax)
        SetXDispRange(range.dMin, range.dMax);
    if (!m_Pages.empty())
        Refresh();
}

// ---- read-outs ----

QString CStaticGraphMDIChildWnd::GetStatusPaneText(int nPane) const
{
    if (nPane == kStatusPaneX)
        return m_pStatusX->text();
    if (nPane == kStatusPaneY)
        return m_pStatusY->text();
    return {};
}

void CStaticGraphMDIChildWnd::SetSpecWndFlag(int nFlag)
{
    // Nonzero shows the status bar and fills its panes; zero hides it, after which
    // UpdateStatusPanes returns without touching the texts.
    m_bSpecWnd = nFlag != 0 ? TRUE : FALSE;
    m_pStatusBar->setVisible(m_bSpecWnd != FALSE);
    UpdateStatusPanes();
}

void CStaticGraphMDIChildWnd::UpdateStatusPanes()
{
    const CKyvPage* page = GetPage();
    if (!m_bSpecWnd || page == nullptr)
        return;
    // The pixel of the page the selected line stands for.
    const tagSImageDataInfo* info = GetDataInfo(m_nSelectedCurve);
    // Only spectra pages carry coordinates per line. For other pages, and for a line index outside
    // the coordinate lists, both panes show zero.
    const auto* spectra = dynamic_cast<const CSpectraPage*>(page);
    float x = 0.0f;
    float y = 0.0f;
    if (spectra != nullptr && info != nullptr) {
        const int line = info->nLineIndex;
        if (line >= 0 && line < static_cast<int>(spectra->m_pXCoords.size()))
            x = spectra->m_pXCoords[static_cast<size_t>(line)];
        if (line >= 0 && line < static_cast<int>(spectra->m_pYCoords.size()))
            y = spectra->m_pYCoords[static_cast<size_t>(line)];
    }
    CUtility utility;
    m_pStatusX->setText(QString::fromStdWString(platform::Format(L" X : %s", static_graph_wnd::Unit(utility, x, L"m").c_str())));
    m_pStatusY->setText(QString::fromStdWString(platform::Format(L" Y : %s", static_graph_wnd::Unit(utility, y, L"m").c_str())));
}

void CStaticGraphMDIChildWnd::UpdateCursorPosPhysValues()
{
    const int a = SnapCursorIndex(GetCursorPosition(0));
    const int b = SnapCursorIndex(GetCursorPosition(1));
    // A negative index means there is no point to snap to; the earlier read-outs then stay as they
    // are.
    if (a < 0 || b < 0)
        return;
    // Kept in rising order whichever cursor the user dragged past the other.
    m_nCursorIndex[0] = std::min(a, b);
    m_nCursorIndex[1] = std::max(a, b);
    const int page = PageOfCurve(m_nSelectedCurve);
    const tagSImageDataInfo& info = m_DataInfo[static_cast<size_t>(m_nSelectedCurve)];
    double x1 = CurveX(m_nSelectedCurve, a);
    double x2 = CurveX(m_nSelectedCurve, b);
    double y1 = Physical(page, info.pBuffer[static_cast<size_t>(a)]);
    double y2 = Physical(page, info.pBuffer[static_cast<size_t>(b)]);
    // With a logarithmic X axis, two negative positions are read by magnitude. Points at -3 and -1
    // become 3 and 1, and the swap below then orders them as 1 and 3, each with its own Y value.
    if (m_bXLog && x1 < 0.0 && x2 < 0.0) {
        x1 = std::fabs(x1);
        x2 = std::fabs(x2);
    }
    // The Y values travel with their X values, so the X difference is not negative while the Y
    // difference keeps its sign.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    std::wstring xUnit;
    std::wstring yUnit;
    m_CurveGroup.GetXDataUnit(&xUnit);
    m_CurveGroup.GetYDataUnit(&yUnit, m_nSelectedCurve);
    CUtility utility;
    const std::wstring dX = static_graph_wnd::Unit(utility, x2 - x1, xUnit);
    const std::wstring dY = static_graph_wnd::Unit(utility, y2 - y1, yUnit);
    SetReadoutText(0, static_graph_wnd::Unit(utility, x1, xUnit));
    SetReadoutText(1, static_graph_wnd::Unit(utility, x2, xUnit));
    SetReadoutText(2, static_graph_wnd::Unit(utility, y1, yUnit));
    SetReadoutText(3, static_graph_wnd::Unit(utility, y2, yUnit));
    SetReadoutText(4, dX);
    SetReadoutText(5, dY);
    std::wstring dXUnit;
    std::wstring dYUnit;
    // The slope is worked out from the formatted differences, so that it matches the prefixed
    // units printed beside it: "5.00 pA" over "2.00 nm" reads "2.500 pA/nm". It therefore carries
    // their rounding.
    const double dXNumber = static_graph_wnd::NumberOf(dX, &dXUnit);
    const double dYNumber = static_graph_wnd::NumberOf(dY, &dYUnit);
    // Both tests are needed: the first catches cursors at practically the same X, the second a
    // difference whose text rounds to zero.
    const double slope = std::fabs(x2 - x1) > 1e-20 && dXNumber != 0.0 ? dYNumber / dXNumber : 0.0;
    SetReadoutText(6, platform::Format(L"%0.3f %s/%s", slope, dYUnit.c_str(), dXUnit.c_str()));
}

// ---- statistics ----

void CStaticGraphMDIChildWnd::OnCursorModeStatButton()
{
    const tagSImageDataInfo* info = GetDataInfo(m_nSelectedCurve);
    const int nPage = PageOfCurve(m_nSelectedCurve);
    int a = SnapCursorIndex(GetCursorPosition(0));
    int b = SnapCursorIndex(GetCursorPosition(1));
    if (a > b)
        std::swap(a, b);
    // After the swap a is the smaller index, so testing it alone catches a failed snap of either
    // cursor. At least two points are required; a single one would give no span.
    if (info == nullptr || nPage < 0 || a < 0 || b - a + 1 < 2) {
        m_strStatistics = CLoadString(kNoStatisticsStringId).GetResourceString();
        GetUserDialogs().MessageBox(this, m_strStatistics, CLoadString(kCloseCaptionStringId).GetResourceString(), MB_OK);
        return;
    }
    const int n = b - a + 1;
    std::vector<double> xs;
    std::vector<double> ys;
    // Both cursor points are included: indices 10 and 14 give five values. The buffer's raw values
    // are turned into physical ones here, so all sums below are in the page's units.
    for (int i = a; i <= b; ++i) {
        xs.push_back(CurveX(m_nSelectedCurve, i));
        ys.push_back(Physical(nPage, info->pBuffer[static_cast<size_t>(i)]));
    }
    double maxY = ys[0];
    double minY = ys[0];
    double xMax = xs[0];
    double xMin = xs[0];
    double length = 0.0;
    double sx = 0.0;
    double sxx = 0.0;
    double sxy = 0.0;
    double sy = 0.0;
    double syy = 0.0;
    for (size_t k = 0; k < xs.size(); ++k) {
        // The strict comparison keeps the first of several equal extremes, so its position is the
        // one reported.
        if (ys[k] > maxY) {
            maxY = ys[k];
            xMax = xs[k];
        }
        if (ys[k] < minY) {
            minY = ys[k];
            xMin = xs[k];
        }
        // Sums the straight pieces between neighbouring points; from the second point on, as the
        // first has no predecessor.
        if (k > 0)
            length += std::hypot(xs[k] - xs[k - 1], ys[k] - ys[k - 1]);
        sx += xs[k];
        sxx += xs[k] * xs[k];
        sxy += xs[k] * ys[k];
        sy += ys[k];
        syy += ys[k] * ys[k];
    }
    const double dn = n;
    const double xFirst = xs.front();
    const double xLast = xs.back();
    const double yFirst = ys.front();
    const double yLast = ys.back();
    const double mean = sy / dn;
    const double span = xLast - xFirst;
    // Mean times span stands for the integral, and the area is what remains above the straight
    // line between the end points. For y = 1, 4, 1 at x = 0, 1, 2 the mean is 2 and the integral
    // 4; the line takes (1 + 1) * 2 / 2 = 2, leaving an area of 2.
    double integral = mean * span;
    double area = integral - (yFirst + yLast) * span / 2.0;
    // Least squares line through the points. For x = 0, 1, 2 and y = 1, 3, 5 the denominator is 3
    // * 5 - 3 * 3 = 6, the slope (3 * 13 - 9 * 3) / 6 = 2 and the intercept (9 - 2 * 3) / 3 = 1.
    // If all X are equal the denominator is zero; the slope is then 0 and the intercept the mean.
    const double denominator = dn * sxx - sx * sx;
    const double slope = denominator != 0.0 ? (dn * sxy - sy * sx) / denominator : 0.0;
    const double intercept = (sy - slope * sx) / dn;
    const double chord = std::hypot(span, yLast - yFirst);
    // Path length over the direct distance, less one, so a straight line gives 0. Points (0,0),
    // (3,4), (6,0) have length 10 and chord 6, which gives about 0.667.
    const double roughness = chord != 0.0 ? length / chord - 1.0 : 0.0;
    double sigma = 0.0;
    double residual = 0.0;
    // A second pass is needed because the deviations depend on the mean and the fitted line from
    // the first. Both sums are divided by n, not n - 1.
    for (size_t k = 0; k < xs.size(); ++k) {
        sigma += (ys[k] - mean) * (ys[k] - mean);
        const double e = ys[k] - slope * xs[k] - intercept;
        residual += e * e;
    }
    sigma = std::sqrt(sigma / dn);
    residual = std::sqrt(residual / dn);

    const CKyvPage& page = *m_Pages[static_cast<size_t>(nPage)];
    std::wstring xUnit;
    std::wstring zUnit;
    page.GetXUnits(xUnit);
    page.GetZUnits(zUnit);
    std::wstring areaUnit = platform::Format(L"%s-%s", zUnit.c_str(), xUnit.c_str());
    const bool rawOrSmoothed = m_nProcessing == kRawKind || m_nProcessing == kSmoothing;
    const bool analyzer = static_cast<int>(page.GetSource()) == kSpectrumSource && rawOrSmoothed;
    const int lineType = static_cast<int>(page.GetLineType());
    if (analyzer) {
        integral = std::sqrt(std::sqrt(span / dn) * syy);
        // Cuts the last four characters, which turns "V/√Hz" into "V". Units of four characters or
        // fewer are kept whole.
        areaUnit = zUnit.size() > 4 ? zUnit.substr(0, zUnit.size() - 4) : zUnit;
    } else if ((lineType == 1 || lineType == 14) && rawOrSmoothed) {
        // For these line types the values are summed per point instead of over the X span, so the
        // unit stays that of the values. With y = 1, 4, 1 the integral is 6 and the area (2 - 1) *
        // 3 = 3.
        integral = sy;
        area = (mean - (yFirst + yLast) / 2.0) * dn;
        areaUnit = zUnit;
    }
    std::wstring tag;
    fotrix::CProcess::PageTag(&page, tag, 80);
    CUtility utility;
    using static_graph_wnd::Unit;
    const std::wstring& title = GetGraphTitle();
    std::wstring text;
    if (analyzer) {
        text = platform::Format(L"%s: %s\n Analysis of spectrum analyzer %d from %s to %s\n  Maximum %s at %s, minimum %s at %s\n average %s sigma %s, rms integral %s\n",
                                tag.c_str(), title.c_str(), info->nLineIndex, Unit(utility, xFirst, xUnit).c_str(),
                                Unit(utility, xLast, xUnit).c_str(), Unit(utility, maxY, zUnit).c_str(),
                                Unit(utility, xMax, xUnit).c_str(), Unit(utility, minY, zUnit).c_str(),
                                Unit(utility, xMin, xUnit).c_str(), Unit(utility, mean, zUnit).c_str(),
                                Unit(utility, sigma, zUnit).c_str(), Unit(utility, integral, areaUnit).c_str());
    } else {
        const std::wstring slopeUnit = platform::Format(L"%s/%s", zUnit.c_str(), xUnit.c_str());
        // The format comes from the string table, so its placeholders must match the arguments
        // below in order and type: two strings, one integer, then fourteen strings. A mismatch
        // would not be caught when compiling.
        const std::wstring format = CLoadString(kStatisticsStringId).GetResourceString();
        text = platform::Format(format.c_str(), tag.c_str(), title.c_str(), info->nLineIndex + 1,
                                Unit(utility, xFirst, xUnit).c_str(), Unit(utility, xLast, xUnit).c_str(),
                                Unit(utility, maxY, zUnit).c_str(), Unit(utility, xMax, xUnit).c_str(),
                                Unit(utility, minY, zUnit).c_str(), Unit(utility, xMin, xUnit).c_str(),
                                Unit(utility, mean, zUnit).c_str(), Unit(utility, sigma, zUnit).c_str(),
                                utility.PhysUnit(roughness, L"U", 2, 2).c_str(), Unit(utility, integral, areaUnit).c_str(),
                                Unit(utility, area, areaUnit).c_str(), Unit(utility, slope, slopeUnit).c_str(),
                                Unit(utility, intercept, zUnit).c_str(), Unit(utility, residual, zUnit).c_str());
    }
    // Kept in the member as well as shown, so the last result or the refusal text can still be
    // read after the dialog closes.
    m_strStatistics = static_graph_wnd::CrLf(text);
    CMessageBoxDlg dialog(this);
    dialog.m_strText = m_strStatistics;
    dialog.DoModal();
}
