/*
 * Builds the browser window, a folder tree beside a list of pages with menu, tool bar and status
 * bar around them, and passes commands on to those parts. Menu and tool bar actions meet in
 * OnCommand, while the Update methods and OnPrivateMessage forward outside changes to the tree or
 * the list. The entries last shown stay in m_entries, so the list can be filled again without
 * asking the tree. A tree width asked for before the splitter has been laid out waits in
 * m_nPendingTreeWidth until eventFilter can apply it. On closing, the placement goes to the frame
 * before the frame is told that the browser has closed.
 */
#include "orvane/analysis/BrowseChildWnd.h"

#include <array>

#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>

#include "orvane/analysis/BrowserListView.h"
#include "orvane/analysis/BrowserSettingsDlg.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/SplitterWndEx.h"
#include "orvane/foundation/OrvaneDlg.h"
#include "orvane/frames/OrqWndSessions.h"
#include "platform/Format.h"

namespace orq_browse_child {

struct SButton {
    UINT id;
    const char* icon;
    const char* fallback;   // where the theme lacks the first
};

// The tool bar 0x1900 with the freedesktop icons of its commands.
constexpr std::array<SButton, 4> kButtons = {{
    {CBrowseChildWnd::ID_VIEW_THUMBNAILS, "view-grid", "image-x-generic"},
    {CBrowseChildWnd::ID_VIEW_DETAILS, "view-list-details", "format-justify-fill"},
    {CBrowseChildWnd::ID_OPTIONS_BROWSER_REFRESH, "view-refresh", "view-refresh"},
    {CBrowseChildWnd::ID_OPTIONS_BROWSER_SETTINGS, "preferences-system", "document-properties"},
}};

void RegisterToolBar()
{
    // The initialiser of a function-local static runs once per process, so opening further browser
    // windows does not register the tool bar again.
    static const bool registered = [] {
        std::vector<UINT> buttons;
        for (const SButton& button : kButtons)
            buttons.push_back(button.id);
        // Relies on the order of kButtons: the two view buttons come first, so position 2 puts the
        // separator between them and refresh. Reordering or adding buttons at the front means
        // changing this position.
        buttons.insert(buttons.begin() + 2, 0);   // a separator before refresh
        CHiColorToolBar::RegisterToolBarResource(CBrowseChildWnd::IDR_BROWSER, buttons);
        return true;
    }();
    static_cast<void>(registered);
}

}  // namespace orq_browse_child

using namespace orq_browse_child;

CBrowseChildWnd::CBrowseChildWnd(COrqMDIFrameWnd* frame, QWidget* parent) : COrvaneMDIChildWnd(parent), m_pFrame(frame)
{
    // An accepted close also deletes the window, so nobody may go on using a pointer to it after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pInner = new QMainWindow;   // the sub-window's widget
    // A QMainWindow is a top-level window by default; the plain widget flag lets it sit inside the
    // MDI sub-window, where it supplies the menu bar, tool bar area and status bar.
    m_pInner->setWindowFlags(Qt::Widget);
    setWidget(m_pInner);
    CreateMenu();
    CreateToolBar();
    CreateStatusBar();
    CreateClient();
    setWindowIcon(QIcon::fromTheme(QStringLiteral("folder-open"), QIcon::fromTheme(QStringLiteral("folder"))));
    resize(760, 520);
    COrvaneDlg::GetInstance()->RegisterWindowHandle(this);
}

CBrowseChildWnd::~CBrowseChildWnd()
{
    // Covers a window deleted without being closed; after a normal close, closeEvent has already
    // made this call.
    COrvaneDlg::GetInstance()->UnRegisterWindowHandle(this);
}

void CBrowseChildWnd::CreateMenu()
{
    // The menu 0x1900 of the browser window.
    struct SEntry {
        // Index into the menus array below: 0 is File, 1 is View and 2 is Options.
        int menu;
        UINT id;
        const char* text;
        bool checkable;
    };
    static constexpr SEntry kEntries[] = {
        {0, ID_FILE_EXIT, "E&xit", false},
        {1, ID_VIEW_THUMBNAILS, "&Thumbnails", true},
        {1, ID_VIEW_DETAILS, "&Details", true},
        {1, ID_TOOLBAR_BROWSER, "Tool &Bar", true},
        {2, ID_OPTIONS_BROWSER_SETTINGS, "Browser &Settings...", false},
        {2, ID_OPTIONS_BROWSER_REFRESH, "&Refresh", false},
    };
    QMenuBar* bar = m_pInner->menuBar();
    QMenu* menus[] = {bar->addMenu(QStringLiteral("&File")), bar->addMenu(QStringLiteral("&View")),
                      bar->addMenu(QStringLiteral("&Options"))};
    for (const SEntry& entry : kEntries) {
        QAction* action = menus[entry.menu]->addAction(QString::fromLatin1(entry.text));
        // The id travels with the action, so GetMenuAction and the check update below can find it
        // without a second table.
        action->setData(entry.id);
        action->setCheckable(entry.checkable);
        // The id is copied into the lambda, as the loop variable is gone by the time the action is
        // triggered.
        connect(action, &QAction::triggered, this, [this, id = entry.id] { OnCommand(id); });
        m_menuActions.push_back(action);
    }
    // The checks follow the list and the bar as each menu opens.
    for (QMenu* menu : menus)
        connect(menu, &QMenu::aboutToShow, this, [this] {
            // Setting a check emits toggled but not triggered, so bringing the checks up to date
            // here runs no command.
            for (QAction* action : m_menuActions)
                if (action->isCheckable())
                    action->setChecked(IsCommandChecked(action->data().toUInt()) != FALSE);
        });
}

QAction* CBrowseChildWnd::GetMenuAction(UINT id) const
{
    for (QAction* action : m_menuActions)
        if (action->data().toUInt() == id)
            return action;
    return nullptr;
}

void CBrowseChildWnd::CreateToolBar()
{
    RegisterToolBar();
    m_pToolBar = new CBrowseWndToolBar(m_pInner);
    m_pToolBar->setObjectName(QStringLiteral("Browser Toolbar"));
    m_pToolBar->setWindowTitle(QStringLiteral("Browser Toolbar"));
    m_pToolBar->LoadHiColorToolBar(IDR_BROWSER);
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const SButton& button : kButtons) {
        QAction* action = m_pToolBar->CommandAction(button.id);
        if (action == nullptr)
            continue;
        // A theme icon is used only where the loaded tool bar brought none of its own.
        if (action->icon().isNull()) {
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(button.icon), QIcon::fromTheme(QString::fromLatin1(button.fallback))));
        }
        if (button.id == ID_VIEW_THUMBNAILS || button.id == ID_VIEW_DETAILS)
            action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, id = button.id] { OnCommand(id); });
    }
    m_pInner->addToolBar(Qt::TopToolBarArea, m_pToolBar);
}

void CBrowseChildWnd::CreateStatusBar()
{
    m_pStatusBar = new CCustomStatusBar(m_pInner);
    m_pInner->setStatusBar(m_pStatusBar);
    static constexpr UINT kIndicators[] = {0, ID_INDICATOR_PAGES};
    m_pStatusBar->SetIndicators(kIndicators);
    m_pStatusBar->SetPaneSize(1, 90);
    // The list does not exist at this point of the construction, so the pane starts at 0 pages;
    // ShowEntries brings the real count.
    UpdatePageCount();
}

void CBrowseChildWnd::CreateClient()
{
    m_pSplitter = new CSplitterWndEx;
    m_pSplitter->CreateStatic(1, 2);
    m_pTree = new CBrowseTreeView(this);
    m_pList = new CBrowserListView(this);
    m_pSplitter->SetPane(0, 0, m_pTree);
    m_pSplitter->SetPane(0, 1, m_pList);
    m_pInner->setCentralWidget(m_pSplitter);
    // The first widget of the splitter is the row that holds both panes. With stretch factors 0
    // and 1, extra width goes to the list and the tree keeps its own; neither pane can be dragged
    // shut.
    if (QSplitter* row = qobject_cast<QSplitter*>(m_pSplitter->widget(0))) {
        row->setStretchFactor(0, 0);
        row->setStretchFactor(1, 1);
        row->setChildrenCollapsible(false);
        // Lets eventFilter see the row's resize events, which is how a waiting tree width gets
        // applied.
        row->installEventFilter(this);
    }
    m_pTree->setMinimumWidth(kMinTreeWidth);
    ResizeTreeCtrl(kTreeWidth);
    m_pList->SetDetails(FALSE);
    m_pTree->PopulateTree();
}

void CBrowseChildWnd::ResizeTreeCtrl(int width)
{
    width = std::max(width, kMinTreeWidth);
    QSplitter* row = qobject_cast<QSplitter*>(m_pSplitter->widget(0));
    if (row == nullptr)
        return;
    // Before the first layout the splitter has no width to divide: the width waits for it.
    if (!row->isVisible() || row->width() <= width) {
        m_nPendingTreeWidth = width;
        return;
    }
    // A width applied now replaces one still waiting; otherwise the next resize would bring the
    // older one back.
    m_nPendingTreeWidth = 0;
    // The list takes what the tree and the handle leave: a row of 760 with a tree of 200 and a
    // handle of 5 leaves 555. It is never given less than 1.
    row->setSizes({width, std::max(1, row->width() - width - row->handleWidth())});
}

// Applies a waiting tree width on the first resize that makes the row wider than it. The width is
// cleared at that moment, so it acts once and later resizes leave alone what the user has dragged.
// The event itself always goes on to the base class.
bool CBrowseChildWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_nPendingTreeWidth > 0 && m_pSplitter != nullptr &&
        watched == m_pSplitter->widget(0)) {
        if (auto* row = static_cast<QSplitter*>(watched); row->width() > m_nPendingTreeWidth) {
            const int width = m_nPendingTreeWidth;
            m_nPendingTreeWidth = 0;
            row->setSizes({width, std::max(1, row->width() - width - row->handleWidth())});
        }
    }
    return COrvaneMDIChildWnd::eventFilter(watched, event);
}

// A width still waiting counts as the tree's width, so a placement or session taken before the
// first layout records the width asked for and not the widget's provisional one.
int CBrowseChildWnd::GetTreeWidth() const
{
    if (m_nPendingTreeWidth > 0)
        return m_nPendingTreeWidth;
    return m_pTree != nullptr ? m_pTree->width() : kTreeWidth;
}

void CBrowseChildWnd::SetCurrentDirectory(const std::wstring& directory, const std::wstring& /*selectedPath*/)
{
    m_pTree->SetCurrentFolder(directory);
    m_pTree->ExpandLastOpenedDirectory();
}

void CBrowseChildWnd::SetExportPersistance()
{
    // The placement the frame keeps for the next browser.
    if (m_pFrame == nullptr)
        return;
    tagBrowserPlacement record;
    record.placement.rcNormalPosition = geometry();
    // GetSession writes the same numbers for the three window states, so the two must be changed
    // together.
    record.placement.nShowCmd = isMaximized() ? 3 : isMinimized() ? 2 : 1;
    record.nTreeWidth = GetTreeWidth();
    record.strCurrentFolder = m_pTree->GetDirectory();
    // The browser keeps no separate selected path here, so the folder stands in for it.
    record.strSelectedPath = record.strCurrentFolder;
    m_pFrame->SetBrowserRecord(record);
}

QStatusBar* CBrowseChildWnd::GetStatusbar()
{
    return m_pStatusBar;
}

void CBrowseChildWnd::ShowEntries(std::vector<tagListViewWZ3Info> entries)
{
    // Stored before the list is filled, because UpdateBrowserSettings fills the list from this
    // copy again. The page count follows last, as it is read from the list.
    m_entries = std::move(entries);
    m_pList->ShowPage(m_entries);
    UpdatePageCount();
}

void CBrowseChildWnd::UpdatePageCount()
{
    if (m_pStatusBar == nullptr)
        return;
    const int count = m_pList != nullptr ? m_pList->GetItemCount() : 0;
    // The pane is found by its id and not by a fixed position; a negative index means there is no
    // such pane.
    const int pane = m_pStatusBar->CommandToIndex(ID_INDICATOR_PAGES);
    if (pane >= 0)
        m_pStatusBar->SetPaneText(pane, platform::Format(L"Pages : %d", count));
}

// The one source of check marks for both menu and tool bar: it reads the state of the list and the
// bar themselves, so no separate flag can drift away from them.
BOOL CBrowseChildWnd::IsCommandChecked(UINT id) const
{
    switch (id) {
    case ID_VIEW_THUMBNAILS:
        return m_pList->IsDetails() == FALSE ? TRUE : FALSE;
    case ID_VIEW_DETAILS:
        return m_pList->IsDetails();
    case ID_TOOLBAR_BROWSER:
        // isHidden reports whether the bar itself was hidden; isVisible would also be false while
        // the window around it is not shown.
        return m_pToolBar->isHidden() ? FALSE : TRUE;
    default:
        return FALSE;
    }
}

void CBrowseChildWnd::OnCommand(UINT id)
{
    switch (id) {
    case ID_OPTIONS_BROWSER_SETTINGS:
        OnOptionsBrowsersettings();
        break;
    case ID_FILE_EXIT:
        // Exit is the frame's command: this window does not close itself here, and without a frame
        // nothing happens.
        if (m_pFrame != nullptr)
            m_pFrame->OnCommand(COrqMDIFrameWnd::ID_FILE_EXIT, 0, nullptr);
        break;
    case ID_VIEW_THUMBNAILS:
        m_pList->SetDetails(FALSE);
        break;
    case ID_VIEW_DETAILS:
        m_pList->SetDetails(TRUE);
        break;
    case ID_TOOLBAR_BROWSER:
        m_pToolBar->setVisible(m_pToolBar->isHidden());
        break;
    case ID_OPTIONS_BROWSER_REFRESH:
        m_pTree->Refresh();
        break;
    default:
        break;
    }
    // A click flips a checkable action by itself, so clicking Details while details are shown
    // would leave its button unchecked. Setting both buttons from the list's state after each
    // command corrects that and makes them act as a pair.
    for (const UINT check : {ID_VIEW_THUMBNAILS, ID_VIEW_DETAILS})
        if (QAction* action = m_pToolBar->CommandAction(check))
            action->setChecked(IsCommandChecked(check) != FALSE);
}

void CBrowseChildWnd::OnOptionsBrowsersettings()
{
    CBrowserSettingsDlg dialog(this, this);
    dialog.DoModal();
}

// Packs the tree width, the folders and the window placement into a new session record. The
// reference added here belongs to the caller, who has to release it.
CKyvDataNode* CBrowseChildWnd::GetSession()
{
    auto* record = new COrqBrowserSession();
    record->AddRef();
    record->m_nTreeCtrlWidth = GetTreeWidth();
    record->m_strDirectory = m_pTree->GetDirectory();
    record->m_strBrowserPath = CBrowserSettingsDlg::GetBrowseFolder();
    const QRect place = geometry();
    // QRect's right and bottom are the last pixels inside, while the record takes the edges just
    // beyond: a window at left 10 and 760 wide has right() 769 and is stored as 770.
    record->m_wp.rcNormalPosition = {place.left(), place.top(), place.right() + 1, place.bottom() + 1};
    record->m_wp.showCmd = isMaximized() ? 3 : (isMinimized() ? 2 : 1);
    return record;
}

// Takes the tree width and the folder from a browser session; a node of another type changes
// nothing.
void CBrowseChildWnd::SetSession(CKyvDataNode& node)
{
    auto* record = dynamic_cast<COrqBrowserSession*>(&node);
    if (record == nullptr)
        return;
    // A width of zero or less, or of 16384 and more, is ignored and the present one stays. A small
    // positive width is accepted and raised to the minimum by ResizeTreeCtrl.
    if (record->m_nTreeCtrlWidth > 0 && record->m_nTreeCtrlWidth < 16384)
        ResizeTreeCtrl(record->m_nTreeCtrlWidth);
    if (!record->m_strDirectory.empty())
        SetCurrentDirectory(record->m_strDirectory, {});
}

// ---- the frame's browser updates ----

void CBrowseChildWnd::UpdateBrowserSettings(BOOL reloadThumbnails)
{
    // The thumbnail list is made anew before the pages are shown again, so that the refill works
    // with the new one.
    m_pList->CreateThumbNailList();
    if (reloadThumbnails != FALSE)
        m_pList->ShowPage(m_entries);
    UpdatePageCount();
}

void CBrowseChildWnd::BrowserFileAdded(const std::wstring& path)
{
    // The list shows the file's pages anew where it lists the file's folder or the file.
    const bool listed = std::any_of(m_entries.begin(), m_entries.end(),
                                    [&](const tagListViewWZ3Info& entry) { return entry.strPath == path; });
    if (listed)
        m_pList->UpdateImageToView(path);
}

void CBrowseChildWnd::UpdateBrowserThumbNail(CKyvPage* page)
{
    m_pList->UpdateThumbnail(page);
}

void CBrowseChildWnd::UpdateBrowserDefaultSavePath()
{
    m_pTree->OnUpdateDefaultPath();
}

void CBrowseChildWnd::UpdateBrowserTempPath()
{
    m_pTree->OnUpdateTempPath();
}

void CBrowseChildWnd::UpdateBrowserPath(BOOL settingsChanged, BOOL pathChanged, const std::wstring& folder)
{
    if (pathChanged != FALSE)
        m_pTree->OnUpdateBrowserPath(folder);
    if (settingsChanged != FALSE)
        UpdateBrowserSettings(TRUE);
}

LRESULT CBrowseChildWnd::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_UPDATE_COLOR_TABLE:
        // Both display changes reload the thumbnails and differ only in the flag: TRUE for the
        // colour table, FALSE for the contrast.
        m_pList->ReloadThumbnails(TRUE);
        return 0;
    case WM_UPDATE_CONTRAST:
        m_pList->ReloadThumbnails(FALSE);
        return 0;
    case COrqMDIFrameWnd::WM_LOAD_IMAGE_NW:
        if (lParam != 0)
            m_pList->SetLoadImageRequest(wParam, lParam);
        return 0;
    case COrqMDIFrameWnd::WM_PARTIAL_FILE_ADDED:
        // For this message and the two file and folder messages below, wParam carries the address
        // of a zero-terminated path, which the sender must keep valid during the call. A zero is
        // ignored.
        if (wParam != 0)
            m_pTree->UpdateBrowseFileAdded(reinterpret_cast<const wchar_t*>(wParam), static_cast<int>(lParam), TRUE);
        return 0;
    case COrqMDIFrameWnd::WM_PAGE_SAVED_TO_NEW_FILE:
        if (wParam != 0)
            m_pTree->UpdateBrowseFileAdded(reinterpret_cast<const wchar_t*>(wParam), 0, FALSE);
        return 0;
    case COrqMDIFrameWnd::WM_TEMP_FOLDER_ADDED:
        if (wParam != 0)
            m_pTree->AddTempFolder(reinterpret_cast<const wchar_t*>(wParam));
        return 0;
    default:
        return 0;
    }
}

void CBrowseChildWnd::closeEvent(QCloseEvent* event)
{
    // Comes first, while the tree and the window geometry can still be read and before the frame
    // hears of the closing.
    SetExportPersistance();
    if (m_pFrame != nullptr)
        SendPrivateMessage(m_pFrame, COrqMDIFrameWnd::WM_BROWSER_CLOSED, 0, 0);
    // Qt deletes a closed window only later, so it is unregistered now and not left registered
    // until the destructor runs.
    COrvaneDlg::GetInstance()->UnRegisterWindowHandle(this);
    COrvaneMDIChildWnd::closeEvent(event);
}
