/*
 * Runs the top-level analysis window: it builds the commands, tool bars, menus and status bar,
 * hosts the child windows and saves its layout when it closes. Actions and buttons made here are
 * tied to a numeric id, and a click brings that id to OnCommand, which opens windows, starts
 * operations or passes the command on. What is enabled or checked is not pushed by the children: a
 * timer and the opening menus poll it through CommandEnabled and CommandChecked. Children report
 * back through OnPrivateMessage, other programs through the desktop bus, and memory readings
 * arrive as node events. The wrapper and the window record are borrowed; either may be null, but
 * one that is given must outlive the frame.
 */
#include "orvane/analysis/OrqMDIFrameWnd.h"

#include <unistd.h>

#include <cwctype>
#include <filesystem>
#include <optional>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "orvane/analysis/BrowserPrefDlg.h"
#include "orvane/analysis/OrqBrowserWindow.h"
#include "orvane/analysis/OrqPrintPreview.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/analysis/ProcessMemoryMonitor.h"
#include "orvane/analysis/UserPreferencesDlg.h"
#include "orvane/analysis/WZ2FileConverterDlg.h"
#include "orvane/controls/CustomSBPersist.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/FramePrefPersistence.h"
#include "orvane/frames/KyvPreviewView.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/image/RangeBarWnd.h"
#include "platform/DesktopBus.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"

namespace orq_frame {

// Organisation and application name together decide which INI file QSettings uses. Changing either
// one makes the saved tool bar layouts unreachable.
constexpr const char* kSettingsOrganisation = "Local AppWizard-Generated Applications";
constexpr const char* kSettingsApplication = "LumoOrq";
constexpr const wchar_t* kLayoutFile = L"LumoOrqPersistence.xms";
// The first %s takes the memory in use, the second the page file usage, both already formatted by
// GetMemoryFormatText.
constexpr const wchar_t* kMemoryText = L"Memory: %s, VM Usage: %s";
constexpr const wchar_t* kMemoryWarning =
    L"Application memory usage exceeds the safe level. Please close some Windows or Restart the Application";

// The bars: id, button resource, caption.
struct SToolBar {
    // Kept on the bar as its controlId property, which is what GetToolBar compares.
    UINT id;
    UINT resource;
    const char* caption;
};
constexpr SToolBar kMain{COrqMDIFrameWnd::ID_MAIN_TOOLBAR, COrqMDIFrameWnd::IDR_ORQ_MAIN, "Orq Main Toolbar"};
constexpr SToolBar kExport{COrqMDIFrameWnd::ID_EXPORT_TOOLBAR, COrqMDIFrameWnd::IDR_EXPORT_IP, "Export & IP Toolbar"};
constexpr SToolBar kTools{COrqMDIFrameWnd::ID_TOOLS_TOOLBAR, COrqMDIFrameWnd::IDR_TOOLS, "Tools Toolbar"};
constexpr SToolBar kReset{COrqMDIFrameWnd::ID_RESET_TOOLBAR, COrqMDIFrameWnd::IDR_RESET, "Reset Toolbar"};

// The order here is the order of the panes, so the colour scale has index 1 as long as no other
// order is set. The code still asks CommandToIndex for an index instead of relying on a fixed
// number.
constexpr UINT kIndicators[] = {0, COrqMDIFrameWnd::ID_INDICATOR_COLOR_SCALE, COrqMDIFrameWnd::ID_INDICATOR_MESSAGE,
                                COrqMDIFrameWnd::ID_INDICATOR_MEMORY};

// The commands with a freedesktop icon of the theme.
struct SIcon {
    UINT command;
    const char* name;
};
// Searched by command id, both for the frame's actions and for tool bar buttons that come without
// an icon. A command without a row simply gets no icon, and the icon shown depends on the
// desktop's theme.
constexpr SIcon kIcons[] = {
    {COrqMDIFrameWnd::ID_FILE_OPEN_SESSION, "document-open"},
    {COrqMDIFrameWnd::ID_FILE_SAVE_SESSION, "document-save"},
    {COrqMDIFrameWnd::ID_FILE_BROWSE, "folder-open"},
    {CKyvMDIFrameWnd::ID_FILE_PRINT, "document-print"},
    {COrqMDIFrameWnd::ID_FILE_PRINT_PREVIEW, "document-print-preview"},
    {COrqMDIFrameWnd::ID_IMAGE_EXPORT, "document-save-as"},
    {COrqMDIFrameWnd::ID_IMAGE_PROCESSING, "applications-graphics"},
    {COrqMDIFrameWnd::ID_IMAGE_DIFFERENCE, "list-remove"},
    {COrqMDIFrameWnd::ID_IMAGE_SUM, "list-add"},
    {COrqMDIFrameWnd::ID_2D_HISTOGRAM, "accessories-calculator"},
    {COrqMDIFrameWnd::ID_DUAL_MASK, "edit-select-all"},
    {COrqMDIFrameWnd::ID_DRAW_3D_VIEW, "view-fullscreen"},
    {COrqMDIFrameWnd::ID_DRAW_CHART_PLOT, "x-office-spreadsheet"},
    {COrqMDIFrameWnd::ID_INTERACTIVE_3D, "object-rotate-right"},
    {COrqMDIFrameWnd::ID_3D_DUAL, "object-flip-horizontal"},
    {COrqMDIFrameWnd::ID_CROSS_GRAPH, "insert-object"},
    {COrqMDIFrameWnd::ID_ADD_PLOT, "insert-link"},
    {COrqMDIFrameWnd::ID_WINDOW_CLOSE, "window-close"},
    {COrqMDIFrameWnd::ID_WINDOW_CLOSE_ALL, "edit-clear"},
    {COrqMDIFrameWnd::ID_FILE_EXIT, "application-exit"},
    {COrqMDIFrameWnd::ID_PREF_USER_PREFERENCES, "preferences-system"},
    {COrqMDIFrameWnd::ID_PREF_BROWSER_PREFERENCES, "preferences-desktop"},
    {COrqMDIFrameWnd::ID_WZ2_CONVERTER, "system-run"},
    {COrqMDIFrameWnd::ID_HELP_CONTENTS, "help-contents"},
    {COrqMDIFrameWnd::ID_ABOUT, "help-about"},
};

// The bars' buttons, registered once.
void RegisterToolBars()
{
    // A function-local static is initialised on the first call only, so a second or third frame
    // does not register the same resources again. It must have run before LoadHiColorToolBar asks
    // for one of these resources.
    static const bool registered = [] {
        CHiColorToolBar::RegisterToolBarResource(
            COrqMDIFrameWnd::IDR_ORQ_MAIN,
            {COrqMDIFrameWnd::ID_FILE_OPEN_SESSION, COrqMDIFrameWnd::ID_FILE_SAVE_SESSION, 0,
             COrqMDIFrameWnd::ID_FILE_BROWSE, 0, CKyvMDIFrameWnd::ID_FILE_PRINT, COrqMDIFrameWnd::ID_FILE_PRINT_PREVIEW});
        CHiColorToolBar::RegisterToolBarResource(
            COrqMDIFrameWnd::IDR_EXPORT_IP,
            {COrqMDIFrameWnd::ID_IMAGE_EXPORT, COrqMDIFrameWnd::ID_IMAGE_PROCESSING, 0, COrqMDIFrameWnd::ID_IMAGE_DIFFERENCE,
             COrqMDIFrameWnd::ID_IMAGE_SUM, COrqMDIFrameWnd::ID_2D_HISTOGRAM, COrqMDIFrameWnd::ID_DUAL_MASK});
        CHiColorToolBar::RegisterToolBarResource(
            COrqMDIFrameWnd::IDR_TOOLS,
            {COrqMDIFrameWnd::ID_DRAW_3D_VIEW, COrqMDIFrameWnd::ID_DRAW_CHART_PLOT, COrqMDIFrameWnd::ID_INTERACTIVE_3D, 0,
             COrqMDIFrameWnd::ID_3D_DUAL, COrqMDIFrameWnd::ID_CROSS_GRAPH, COrqMDIFrameWnd::ID_ADD_PLOT});
        CHiColorToolBar::RegisterToolBarResource(
            COrqMDIFrameWnd::IDR_RESET, {COrqMDIFrameWnd::ID_WINDOW_CLOSE, COrqMDIFrameWnd::ID_WINDOW_CLOSE_ALL});
        return true;
    }();
    static_cast<void>(registered);
}

std::wstring Text(UINT id)
{
    return CLoadString(id).GetResourceString();
}

QSettings ToolBarSettings()
{
    // QSettings cannot be copied. Returning it works because the unnamed object is built directly
    // in the caller's variable; giving it a name here first would not compile.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kSettingsOrganisation, kSettingsApplication);
}

QString ToolBarKey(int index)
{
    // Index 0 gives "OrqToolBarPersistence0/State". QSettings reads the slash as a group
    // separator, so each index has its own section in the INI file.
    return QString::fromStdWString(platform::Format(L"OrqToolBarPersistence%d", index)) + QStringLiteral("/State");
}

// The extension of a path, lower case, without its dot.
std::wstring LowerExtension(const std::wstring& path)
{
    // "/data/Scan.WZ4" first yields ".WZ4", then "WZ4" without the dot, and finally "wz4". A path
    // without an extension gives an empty string, and so does a bare name such as ".xml", because
    // a leading dot does not start an extension.
    std::wstring extension = std::filesystem::path(path).extension().wstring();
    if (!extension.empty())
        extension.erase(0, 1);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return extension;
}

COrqMDIFrameWnd::MainWindowCommandSink& MainWindowSink()
{
    // One sink shared by all frames. As a function-local static it exists from its first use, so
    // it can be set from another file's static initialiser without depending on the initialisation
    // order.
    static COrqMDIFrameWnd::MainWindowCommandSink sink;
    return sink;
}

// The commands the frame hands on to the program's main window, and what they become there.
struct SForward {
    UINT command;
    UINT mainCommand;
};
// OnCommand looks up the frame's id here and sends the id beside it to the sink. An id that is
// listed among OnCommand's forwarded cases but has no row here would be swallowed without effect.
constexpr SForward kForwarded[] = {
    {COrqMDIFrameWnd::ID_FILE_EXIT, COrqMDIFrameWnd::ID_APP_EXIT},
    {COrqMDIFrameWnd::ID_VIEW_NAVIGATION_PANEL, COrqMDIFrameWnd::ID_MAIN_NAVIGATION_PANEL},
    {COrqMDIFrameWnd::ID_VIEW_ACQUISITION_PANEL, COrqMDIFrameWnd::ID_MAIN_ACQUISITION_PANEL},
    {COrqMDIFrameWnd::ID_HELP_CONTENTS, COrqMDIFrameWnd::ID_MAIN_HELP_CONTENTS},
    {COrqMDIFrameWnd::ID_ABOUT, COrqMDIFrameWnd::ID_MAIN_ABOUT},
};

// The frames take the application's first run of the window registrations.
void RegisterChildWindowsOnce()
{
    // Runs with the first frame that is constructed, before that frame can open a child, and not
    // again for later frames.
    static const bool registered = [] {
        RegisterOrqChildWindows();
        return true;
    }();
    static_cast<void>(registered);
}

// The analysis frame is how the wrapper makes frames.
[[maybe_unused]] const bool kFrameCreatorRegistered = [] {
    // Executed during static initialisation, so the wrapper can make frames without naming this
    // class. It depends on this object file being linked into the program. The frame keeps the
    // addresses of the wrapper and the record, and its destructor still writes to the record.
    COrqWrapper::SetFrameCreator([](COrqWrapper& wrapper, tagDataAnalysisWindow& record, int number) {
        return std::unique_ptr<IOrqAnalysisFrame>(std::make_unique<COrqMDIFrameWnd>(&wrapper, &record, number));
    });
    return true;
}();

}  // namespace orq_frame

using namespace orq_frame;

// Replaces the sink for all frames at once. An empty sink is allowed: OnCommand tests it before
// the call and then drops the forwarded commands.
void COrqMDIFrameWnd::SetMainWindowCommandSink(MainWindowCommandSink sink)
{
    MainWindowSink() = std::move(sink);
}

// Only pointers are stored, nothing is taken over. OnCreate runs inside the constructor, so bars,
// menus, timer and bus notifier are in place when it returns; the saved tool bar layout and the
// window record are applied by later calls.
COrqMDIFrameWnd::COrqMDIFrameWnd(COrqWrapper* wrapper, tagDataAnalysisWindow* record, int number, QWidget* parent)
    : CKyvMDIFrameWnd(parent), m_pWrapper(wrapper), m_pWindowRecord(record), m_nOrqNumber(number)
{
    SetNodeName(L"COrqMDIFrameWnd");
    RegisterChildWindowsOnce();
    OnCreate();
}

// The order matters. The monitor holds a reference to the frame and goes first, then the children,
// then the windows tracked separately, and last the record is marked as no longer in use.
COrqMDIFrameWnd::~COrqMDIFrameWnd()
{
    // Children go before the frame's node does: they may still reach it while they close.
    if (m_pMemoryMonitor)
        m_pMemoryMonitor.reset();
    for (const QPointer<QWidget>& child : m_childList)
        delete child.data();
    // These pointers are QPointers, which turn null when their widget is destroyed. A browser or
    // dialog that was already deleted in the loop above is therefore not deleted a second time.
    delete m_pBrowser.data();
    delete m_pFourierDlg.data();
    delete m_pAutoCorrelateDlg.data();
    if (m_pWindowRecord != nullptr)
        m_pWindowRecord->bInUse = FALSE;
}

// The steps build on each other: the bars and menus look up actions from CreateCommands, and
// UpdateFrameCommands dereferences the tool bars without a null test. The monitor comes after the
// status bar because OnMemoryChanged has nowhere to write until the bar exists.
BOOL COrqMDIFrameWnd::OnCreate()
{
    // Without this Qt delivers no drag events, and dragEnterEvent and dropEvent would never be
    // called.
    setAcceptDrops(true);
    // The title never carries a document's name.
    setWindowTitle(QString::fromStdWString(Text(IDR_ORQ_MAIN)));
    setMinimumSize(kMinWidth, kMinHeight);
    CreateCommands();
    CreateToolBars();
    CreateMenus();
    CreateStatusBar();
    m_pIdleTimer = new QTimer(this);
    // Four refreshes a second. A change of the active child or of the running operation shows in
    // the buttons within about a quarter of a second, without anyone having to report it.
    m_pIdleTimer->setInterval(250);
    QObject::connect(m_pIdleTimer, &QTimer::timeout, this, [this] { UpdateFrameCommands(); });
    m_pIdleTimer->start();
    UpdateFrameCommands();
    m_pMemoryMonitor = std::make_unique<CProcessMemoryMonitor>(*this);
    WatchDesktopBus();
    return TRUE;
}

void COrqMDIFrameWnd::CreateCommands()
{
    // The commands the frame runs itself; forwarded ones reach the program's main window, which
    // this library does not have: they do nothing.
    struct SCommand {
        UINT id;
        const char* text;
        bool checkable;
    };
    // A single ampersand marks the keyboard mnemonic and a double one shows a real ampersand.
    // Printing and the status bar command are not in this table: the menus get those actions from
    // the base class through GetFrameAction.
    const SCommand commands[] = {
        {ID_FILE_OPEN_SESSION, "&Open Session...", false},
        {ID_FILE_SAVE_SESSION, "&Save Session...", false},
        {ID_FILE_BROWSE, "&Browse...", false},
        {ID_ORQ_FILE_BROWSE, "&Browser", false},
        {ID_FILE_CLOSE, "&Close", false},
        {ID_FILE_PRINT_PREVIEW, "Print Pre&view", false},
        {ID_IMAGE_EXPORT, "Image &Export", false},
        {ID_IMAGE_PROCESSING, "Image &Processing", false},
        {ID_IMAGE_DIFFERENCE, "Image &Difference", false},
        {ID_IMAGE_SUM, "Image &Scaled Sum", false},
        {ID_2D_HISTOGRAM, "&2-D Histogram", false},
        {ID_DUAL_MASK, "Dual &Mask", false},
        {ID_3D_DUAL, "3-D D&ual", false},
        {ID_CROSS_GRAPH, "&Cross Graph", false},
        {ID_ADD_PLOT, "&Add Plot", false},
        {ID_DRAW_3D_VIEW, "&3-D View", false},
        {ID_DRAW_CHART_PLOT, "C&hart Plot", false},
        {ID_INTERACTIVE_3D, "&Interactive 3-D", false},
        {ID_WINDOW_CLOSE, "Close &Window", false},
        {ID_WINDOW_CLOSE_ALL, "Close A&ll Windows", false},
        {ID_TOOLBAR_MAIN, "&Main Toolbar", true},
        {ID_TOOLBAR_EXPORT, "&Export && IP Toolbar", true},
        {ID_TOOLBAR_TOOLS, "&Tools Toolbar", true},
        {ID_TOOLBAR_RESET, "&Reset Toolbar", true},
        {ID_FILE_NEW, "&New", false},
        {ID_OPEN_CHILD_WINDOW, "Open Child &Window", false},
        {ID_FILE_EXIT, "E&xit", false},
        {ID_PREF_USER_PREFERENCES, "&User Preferences...", false},
        {ID_PREF_BROWSER_PREFERENCES, "&Browser Preferences...", false},
        {ID_VIEW_NAVIGATION_PANEL, "&Navigation Panel", false},
        {ID_VIEW_ACQUISITION_PANEL, "&Acquisition Panel", false},
        {ID_VIEW_AUTOCORRELATION_DLG, "A&uto-Correlation", true},
        {ID_VIEW_FOURIER_PARAM_DLG, "&Fourier View Parameters", true},
        {ID_WZ2_CONVERTER, "&WZ2 to WZ4 Converter...", false},
        {ID_WZ2_CONVERTER_2, "WZ2 to WZ4 Converter...", false},
        {ID_WZ2_CONVERTER_3, "WZ2 to WZ4 Converter...", false},
        {ID_HELP, "&Help", false},
        {ID_HELP_CONTENTS, "&Contents", false},
        {ID_ABOUT, "&About", false},
    };
    for (const SCommand& command : commands) {
        auto* action = new QAction(QString::fromUtf8(command.text), this);
        // The id travels with the action, so UpdateFrameCommands can find out which command it is
        // looking at.
        action->setData(command.id);
        action->setCheckable(command.checkable);
        for (const SIcon& icon : kIcons)
            if (icon.command == command.id)
                action->setIcon(QIcon::fromTheme(QString::fromLatin1(icon.name)));
        const UINT id = command.id;
        // Connected to triggered, not toggled. setChecked from UpdateFrameCommands emits only
        // toggled, so refreshing a check mark never runs the command itself.
        QObject::connect(action, &QAction::triggered, this, [this, id] { OnCommand(id, 0, nullptr); });
        m_actions[command.id] = action;
    }
}

void COrqMDIFrameWnd::CreateToolBars()
{
    RegisterToolBars();
    // Builds one bar from its description. The buttons are actions of their own, separate from
    // those in m_actions, so they need their own icons, connections and state updates.
    auto make = [this](const SToolBar& bar) {
        auto* toolBar = new CHiColorToolBar(FALSE, this);
        // saveState and restoreState recognise a bar by its object name. Changing a caption
        // therefore makes the saved position of that bar unusable.
        toolBar->setObjectName(QString::fromLatin1(bar.caption));
        toolBar->setWindowTitle(QString::fromLatin1(bar.caption));
        toolBar->setProperty("controlId", bar.id);
        toolBar->LoadHiColorToolBar(bar.resource);
        for (int index = 0; index < toolBar->GetButtonCount(); ++index) {
            QAction* button = toolBar->GetButtonAction(index);
            if (button == nullptr || button->isSeparator())
                continue;
            const UINT id = button->data().toUInt();
            // An icon from the bar's resource wins; the theme is asked only when the button has
            // none.
            if (button->icon().isNull())
                for (const SIcon& icon : kIcons)
                    if (icon.command == id)
                        button->setIcon(QIcon::fromTheme(QString::fromLatin1(icon.name)));
            QObject::connect(button, &QAction::triggered, this, [this, id] { OnCommand(id, 0, nullptr); });
        }
        toolBar->setAllowedAreas(Qt::AllToolBarAreas);
        return toolBar;
    };
    m_pMainToolBar = make(kMain);
    m_pExportToolBar = make(kExport);
    m_pToolsToolBar = make(kTools);
    m_pResetToolBar = make(kReset);
    addToolBar(Qt::TopToolBarArea, m_pMainToolBar);
    // Main, export, reset, tools: each to the right of the one before.
    addToolBar(Qt::TopToolBarArea, m_pExportToolBar);
    // The reset bar is added before the tools bar although it is created after it. This is only
    // the starting arrangement, which restoreState may replace in LoadToolBarState.
    addToolBar(Qt::TopToolBarArea, m_pResetToolBar);
    addToolBar(Qt::TopToolBarArea, m_pToolsToolBar);

    // Export and processing open their menus from an arrow beside the button.
    const std::pair<UINT, UINT> dropDowns[] = {{ID_IMAGE_EXPORT, ID_MENU_EXPORT_FORMATS},
                                              {ID_IMAGE_PROCESSING, ID_MENU_IMAGE_PROCESSING}};
    for (const auto& [button, menuId] : dropDowns) {
        QAction* action = m_pExportToolBar->CommandAction(button);
        // widgetForAction gives the widget the tool bar made for the action. If the action is
        // missing or its widget is not a tool button, the entry is skipped and that button stays
        // without a menu.
        auto* toolButton = action != nullptr ? qobject_cast<QToolButton*>(m_pExportToolBar->widgetForAction(action)) : nullptr;
        if (toolButton == nullptr)
            continue;
        // setMenu does not take ownership, so the tool button is made the parent and deletes the
        // menu along with itself.
        auto* menu = new QMenu(toolButton);
        menu->setObjectName(QStringLiteral("menu%1").arg(menuId));
        if (menuId == ID_MENU_EXPORT_FORMATS) {
            for (const char* format : {"&RAW", "&PCX", "&EPS", "&BMP", "&TIFF", "P&NG", "&JPEG", "&ASCII"})
                menu->addAction(QString::fromLatin1(format));
        } else {
            for (const char* step : {"&Filter", "&Correct", "&Fourier", "&Statistics"})
                menu->addAction(QString::fromLatin1(step));
        }
        toolButton->setMenu(menu);
        // In this mode a click on the button still triggers its action; only the arrow opens the
        // menu.
        toolButton->setPopupMode(QToolButton::MenuButtonPopup);
    }

    // The bars' commands in the View menu.
    const std::pair<UINT, QToolBar*> bars[] = {{ID_TOOLBAR_MAIN, m_pMainToolBar},
                                              {ID_TOOLBAR_EXPORT, m_pExportToolBar},
                                              {ID_TOOLBAR_TOOLS, m_pToolsToolBar},
                                              {ID_TOOLBAR_RESET, m_pResetToolBar}};
    for (const auto& [id, bar] : bars) {
        // The lookup with [] would insert a null action for an unknown id, and the next line would
        // then fail. The four ids must therefore have been created in CreateCommands.
        QAction* action = m_actions[id];
        action->setChecked(true);
        // Keeps the menu's check mark right when a bar is shown or hidden in some other way than
        // through its command. setChecked does not trigger the action, so no loop arises.
        QObject::connect(bar, &QToolBar::visibilityChanged, action, &QAction::setChecked);
    }
}

void COrqMDIFrameWnd::CreateStatusBar()
{
    m_pStatusBar = new CCustomStatusBar(this);
    m_pStatusBar->setProperty("controlId", ID_STATUS_BAR);
    setStatusBar(m_pStatusBar);
    // m_pStatusBar and its controlId are set before this call. OnNotify needs them to recognise
    // the bar and to put the stored pane settings on it when the kIndicatorsSet notification
    // comes.
    m_pStatusBar->SetIndicators(kIndicators);
    m_pStatusBar->SetSelectable(m_pStatusBar->CommandToIndex(0), FALSE);
    m_pStatusBar->SetSelectable(m_pStatusBar->CommandToIndex(ID_INDICATOR_COLOR_SCALE), FALSE);

    // A child of the status bar, not one of its panes. It has to be laid over the pane by hand,
    // which is why PlaceColorScaleWnd runs after each change of size or panes.
    m_pColorScale = new CColorScaleBarWnd(m_pStatusBar);
    m_pColorScale->setWindowTitle(QStringLiteral("Color Scale Window"));
    m_pColorScale->setAccessibleName(QStringLiteral("Color Scale Window"));
    m_pColorScale->SetID(ID_COLOR_SCALE_WND);
    m_pColorScale->setProperty("controlId", ID_COLOR_SCALE_WND);
    m_pColorScale->show();
    PlaceColorScaleWnd();
    m_pStatusBar->installEventFilter(this);
}

// The queued call has the frame as its context, so Qt drops it if the frame is destroyed first.
// The event itself is not consumed here; it goes on to the base class.
bool COrqMDIFrameWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Seen before the bar takes its new size in: placed once the bar has.
    if (watched == m_pStatusBar && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, [this] { PlaceColorScaleWnd(); }, Qt::QueuedConnection);
    return CKyvMDIFrameWnd::eventFilter(watched, event);
}

void COrqMDIFrameWnd::PlaceColorScaleWnd()
{
    if (m_pStatusBar == nullptr || m_pColorScale == nullptr)
        return;
    const int bar = m_pStatusBar->CommandToIndex(ID_INDICATOR_COLOR_SCALE);
    RECT rect{};
    // The pane's rectangle of the visible panes; the window sits one pixel inside it.
    int visible = 0;
    // CommandToIndex counts all panes, while GetItemRect counts only the visible ones. With the
    // colour scale at index 1, the count is 1 when pane 0 is visible and 0 when it is hidden.
    for (int pane = 0; pane < bar; ++pane)
        visible += m_pStatusBar->GetPaneVisible(pane) ? 1 : 0;
    // A hidden pane or one without a rectangle hides the window too, as it would otherwise lie
    // over a neighbouring pane.
    if (!m_pStatusBar->GetPaneVisible(bar) || !m_pStatusBar->GetItemRect(visible, rect)) {
        m_pColorScale->hide();
        return;
    }
    // QRect includes both corner points, whereas the right and bottom of a RECT lie just outside
    // it. A pane from left 100 to right 200 covers pixels 100 to 199, and the window takes 101 to
    // 198, which leaves one free pixel on each side.
    m_pColorScale->setGeometry(QRect(QPoint(rect.left + 1, rect.top + 1), QPoint(rect.right - 2, rect.bottom - 2)));
    m_pColorScale->show();
    m_pColorScale->UpdateDisplay();
}

// The frame's own actions come first, then those of the base class. The result can be unusable for
// an unknown id, so CreateMenus tests it before adding it.
QAction* COrqMDIFrameWnd::GetFrameAction(UINT id) const
{
    const auto found = m_actions.find(id);
    return found != m_actions.end() ? found->second : GetCommandAction(id);
}

// Returns null when the id belongs to none of the four bars, or when the bars have not been
// created yet.
CHiColorToolBar* COrqMDIFrameWnd::GetToolBar(UINT id) const
{
    for (CHiColorToolBar* bar : {m_pMainToolBar, m_pExportToolBar, m_pToolsToolBar, m_pResetToolBar})
        if (bar != nullptr && bar->property("controlId").toUInt() == id)
            return bar;
    return nullptr;
}

void COrqMDIFrameWnd::CreateMenus()
{
    struct SMenu {
        const char* title;
        std::vector<UINT> commands;   // 0 a separator
    };
    const SMenu menus[] = {
        {"&File",
         {ID_FILE_OPEN_SESSION, ID_FILE_SAVE_SESSION, 0, ID_FILE_BROWSE, 0, CKyvMDIFrameWnd::ID_FILE_PRINT,
          ID_FILE_PRINT_PREVIEW, 0, ID_FILE_CLOSE, ID_FILE_EXIT}},
        {"&View",
         {ID_TOOLBAR_MAIN, ID_TOOLBAR_EXPORT, ID_TOOLBAR_TOOLS, ID_TOOLBAR_RESET, ID_VIEW_MAIN_STATUS_BAR, 0,
          ID_VIEW_FOURIER_PARAM_DLG, ID_VIEW_AUTOCORRELATION_DLG, 0, ID_VIEW_NAVIGATION_PANEL, ID_VIEW_ACQUISITION_PANEL}},
        {"&Tools", {ID_WZ2_CONVERTER}},
        {"&Preferences", {ID_PREF_USER_PREFERENCES, ID_PREF_BROWSER_PREFERENCES}},
        {"&Analysis",
         {ID_IMAGE_DIFFERENCE, ID_IMAGE_SUM, ID_2D_HISTOGRAM, ID_DUAL_MASK, 0, ID_DRAW_3D_VIEW, ID_INTERACTIVE_3D, ID_3D_DUAL,
          ID_DRAW_CHART_PLOT, 0, ID_CROSS_GRAPH, ID_ADD_PLOT}},
        {"&Window", {ID_WINDOW_CLOSE, ID_WINDOW_CLOSE_ALL}},
        {"&Help", {ID_HELP_CONTENTS, ID_ABOUT}},
    };
    for (const SMenu& entry : menus) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(entry.title));
        // The menus use the same QAction objects that are held in m_actions, so one update of an
        // action changes its menu entry as well. An id for which no action is found leaves no
        // entry.
        for (const UINT id : entry.commands) {
            if (id == 0)
                menu->addSeparator();
            else if (QAction* action = GetFrameAction(id))
                menu->addAction(action);
        }
        // Refreshes the state just before the menu appears, so it does not show what was true at
        // the last tick of the timer.
        QObject::connect(menu, &QMenu::aboutToShow, this, [this] { UpdateFrameCommands(); });
    }
}

// The answer has three values: true, false, or nothing. Nothing means that the frame has no rule
// for this command, and UpdateFrameCommands then leaves its enabled state as it is.
std::optional<bool> COrqMDIFrameWnd::CommandEnabled(UINT id) const
{
    const IOrqChildWindow* active = ActiveOrqChild();
    // Counts every subwindow, whereas active is null when the active subwindow is not an analysis
    // child. Export can therefore be enabled while the commands that need an active child are not.
    const bool anyChild = !GetMDIClient()->subWindowList().isEmpty();
    const auto kind = [&](EOrqChildKind wanted) { return active != nullptr && active->GetOrqChildKind() == wanted; };
    switch (id) {
    case ID_IMAGE_SUM:
    case ID_2D_HISTOGRAM:
        // Reached through the image windows' own menus, never from the frame's.
        return false;
    case ID_DRAW_CHART_PLOT:
        return kind(EOrqChildKind::ImageWindow) || kind(EOrqChildKind::View3D);
    case ID_IMAGE_EXPORT:
        return anyChild;
    case ID_IMAGE_PROCESSING:
        // m_nLoadImageL is the last value received with WM_LOAD_IMAGE_NW. As long as it is not
        // zero, or another operation is waiting for its windows, processing stays disabled.
        return anyChild && m_eOperation == EOperation::None && m_nLoadImageL == 0;
    case ID_WINDOW_CLOSE:
    case ID_WINDOW_CLOSE_ALL:
        return active != nullptr;
    case ID_CROSS_GRAPH:
        // Disabled only while this same operation is running, so it cannot be started twice in a
        // row. A running Add Plot does not block it.
        return kind(EOrqChildKind::StaticGraph) && m_eOperation != EOperation::CrossGraph;
    case ID_ADD_PLOT:
        return kind(EOrqChildKind::StaticGraph) && m_eOperation != EOperation::AddPlot;
    case ID_VIEW_AUTOCORRELATION_DLG:
        return !m_pAutoCorrelateDlg.isNull();
    case ID_VIEW_FOURIER_PARAM_DLG:
        return !m_pFourierDlg.isNull();
    case ID_FILE_PRINT_PREVIEW:
        return active != nullptr && GetPrintPreviewWnd() == 0;
    default:
        return std::nullopt;
    }
}

// Follows the same scheme as CommandEnabled: an empty answer leaves the check mark alone.
std::optional<bool> COrqMDIFrameWnd::CommandChecked(UINT id) const
{
    switch (id) {
    case ID_TOOLBAR_MAIN:
        // isVisibleTo asks whether the bar would be visible if the frame were. With isVisible the
        // check mark would vanish whenever the frame itself is hidden.
        return m_pMainToolBar->isVisibleTo(this);
    case ID_TOOLBAR_EXPORT:
        return m_pExportToolBar->isVisibleTo(this);
    case ID_TOOLBAR_TOOLS:
        return m_pToolsToolBar->isVisibleTo(this);
    case ID_TOOLBAR_RESET:
        return m_pResetToolBar->isVisibleTo(this);
    case ID_VIEW_AUTOCORRELATION_DLG:
        return !m_pAutoCorrelateDlg.isNull() && m_pAutoCorrelateDlg->isVisible();
    case ID_VIEW_FOURIER_PARAM_DLG:
        return !m_pFourierDlg.isNull() && m_pFourierDlg->isVisible();
    default:
        return std::nullopt;
    }
}

void COrqMDIFrameWnd::UpdateFrameCommands()
{
    // Applied to menu actions and tool bar buttons alike, because both carry their id in data(). A
    // separator has no command and is skipped.
    auto update = [this](QAction* action) {
        if (action == nullptr || action->isSeparator())
            return;
        const UINT id = action->data().toUInt();
        if (const std::optional<bool> enabled = CommandEnabled(id))
            action->setEnabled(*enabled);
        // The check state is computed first and then used only for checkable actions, so a tool
        // bar button that cannot be checked is left unchanged.
        if (const std::optional<bool> checked = CommandChecked(id); checked && action->isCheckable())
            action->setChecked(*checked);
    };
    for (const auto& [id, action] : m_actions)
        update(action);
    for (CHiColorToolBar* bar : {m_pMainToolBar, m_pExportToolBar, m_pToolsToolBar, m_pResetToolBar})
        for (int index = 0; index < bar->GetButtonCount(); ++index)
            update(bar->GetButtonAction(index));
    // The text is blanked while no subwindow is active but stays in m_strOperationMessage, so it
    // returns as soon as a window is active again.
    if (m_pStatusBar != nullptr)
        m_pStatusBar->SetPaneText(m_pStatusBar->CommandToIndex(ID_INDICATOR_MESSAGE),
                                  GetMDIClient()->activeSubWindow() != nullptr ? m_strOperationMessage : std::wstring());
    // The colour-scale pane: an active image window gives its values; without one it is empty.
    const IOrqChildWindow* active = ActiveOrqChild();
    // The flag keeps this from clearing and redrawing the scale at every tick: SetColorScaleValues
    // with empty values sets it to false, and the next pass skips the call.
    if (m_bColorScaleValues && (active == nullptr || active->GetOrqChildKind() != EOrqChildKind::ImageWindow))
        SetColorScaleValues(nullptr, 0, nullptr, std::wstring());
}

void COrqMDIFrameWnd::AskPrintPageInfo()
{
    // Only image windows are asked about. The answer is stored in the child before printing
    // starts, and anything other than Yes means no page information.
    if (IOrqChildWindow* child = PrintingChild(); child != nullptr && child->GetOrqChildKind() == EOrqChildKind::ImageWindow) {
        const int answer = MessageBox(Text(IDS_PRINT_PAGE_INFO), Text(IDS_PRINT_PAGE_INFO_CAPTION), MB_YESNO | MB_ICONQUESTION);
        child->SetPrintPageInfo(answer == IDYES ? TRUE : FALSE);
    }
}

void COrqMDIFrameWnd::OnFilePrintWithPageInfo()
{
    // Printed from its preview, the page was asked about when the preview began.
    if (GetPreviewedChild() == nullptr)
        AskPrintPageInfo();
    OnFilePrint();
}

void COrqMDIFrameWnd::OnFilePrintPreview()
{
    // The subwindow is fetched once and handed to the view, so the preview stays with this child
    // even if another one becomes active.
    QMdiSubWindow* active = GetMDIClient()->activeSubWindow();
    // A view whose preview ended may still wait for its deletion: only a running preview stops a new one.
    if (active == nullptr || GetPrintPreviewWnd() != 0 || GetPreviewedChild() != nullptr)
        return;
    AskPrintPageInfo();
    // The child owns the view; the view deletes itself when the preview ends.
    auto* view = new COrqPrintPreview(*this, *active);
    // Stored before the preview starts, so that GetPreviewedChild can already find the view while
    // it is being set up.
    m_pPrintPreview = view;
    view->OnFilePrintPreview();
    // No preview view means that the preview did not start. Nothing would end it later and so
    // delete the object, which is why it is deleted here.
    if (view->GetPreviewView() == nullptr)
        delete view;
}

QMdiSubWindow* COrqMDIFrameWnd::GetPreviewedChild() const
{
    // Null covers three cases: there is no preview object, it is of another type, or its preview
    // has ended and it only waits to be deleted.
    const auto* view = dynamic_cast<const COrqPrintPreview*>(m_pPrintPreview.data());
    return view != nullptr && view->GetPreviewView() != nullptr ? view->GetPreviewedChild() : nullptr;
}

IOrqChildWindow* COrqMDIFrameWnd::PrintingChild() const
{
    // During a preview the previewed child is printed, not the active one. AskPrintPageInfo and
    // PrintPage both go through here and so agree on the window.
    if (QMdiSubWindow* previewed = GetPreviewedChild())
        return OrqChildOf(previewed);
    return ActiveOrqChild();
}

void COrqMDIFrameWnd::OnPrefUserPreferences()
{
    CUserPreferencesDlg dialog(this);
    dialog.OnInitDialog();
    DoDlgModal(&dialog);
}

void COrqMDIFrameWnd::OnWZ2ToWZ3Converter()
{
    CWZ2FileConverterDlg dialog(this);
    dialog.OnInitDialog();
    DoDlgModal(&dialog);
}

void COrqMDIFrameWnd::OnPreferencesBrowserpreferences()
{
    CBrowserPrefDlg dialog(this);
    dialog.OnInitDialog();
    DoDlgModal(&dialog);
    // The browsers draw their thumbnails again in the new way.
    if (!dialog.IsChanged())
        return;
    // With a wrapper the change is handed to it; a frame without one can refresh only its own
    // browser.
    if (m_pWrapper != nullptr)
        m_pWrapper->UpdateBrowserSettings(TRUE);
    else
        UpdateBrowserSettings(TRUE);
}

QStatusBar* COrqMDIFrameWnd::GetStatusbar()
{
    return m_pStatusBar;
}

// ---- the wrapper's calls ----

void COrqMDIFrameWnd::LoadToolBarState(int index)
{
    // Remembered even when the load is put off: changeEvent uses this index when a frame that
    // started minimised is restored for the first time.
    m_nToolBarStateIndex = index;
    if (m_bStartedMinimised)
        return;
    const QByteArray state = ToolBarSettings().value(ToolBarKey(index)).toByteArray();
    // An empty value means that nothing was saved under this index, and the arrangement from
    // CreateToolBars stays.
    if (!state.isEmpty())
        restoreState(state);
}

void COrqMDIFrameWnd::SaveToolBarState(int index)
{
    // A frame that started minimised has shown no bars yet: what it would save is no layout.
    if (!m_bStartedMinimised) {
        QSettings settings = ToolBarSettings();
        settings.setValue(ToolBarKey(index), saveState());
    }
    // The window record is updated even when the bars are not saved, since it does not depend on
    // their layout.
    SavePersistanceOfOrq();
}

void COrqMDIFrameWnd::ApplyWindowRecord(const tagDataAnalysisWindow& record)
{
    // An invalid rectangle, such as one from a record never filled in, leaves the frame's present
    // size and position alone. The show state in the record is not applied here.
    if (record.placement.rcNormalPosition.isValid())
        setGeometry(record.placement.rcNormalPosition);
    // Has to come before OpenBrowser, which takes its folder from this copy. The empty argument in
    // the call means that the recorded folder is kept.
    m_browserRecord = record.browser;
    if (record.bBrowserOpen != FALSE)
        OpenBrowser(std::wstring());
    setWindowTitle(QString::fromStdWString(Text(IDR_ORQ_MAIN)));
}

void COrqMDIFrameWnd::SavePersistanceOfOrq()
{
    if (m_pWindowRecord == nullptr)
        return;
    // normalGeometry gives the rectangle of the restored window. For a maximised frame geometry
    // would give the full screen size, and the size to return to would be lost.
    m_pWindowRecord->placement.rcNormalPosition = normalGeometry();
    // Writes 2 for minimised, 3 for maximised and 1 otherwise. Minimised is tested first, so a
    // frame minimised from the maximised state is stored as 2.
    m_pWindowRecord->placement.nShowCmd = isMinimized() ? 2 : isMaximized() ? 3 : 1;
    m_pWindowRecord->browser = m_browserRecord;
    m_pWindowRecord->bBrowserOpen = m_pBrowser.isNull() ? FALSE : TRUE;
    // Depends on m_bClosing, which closeEvent must therefore set before it calls this method.
    m_pWindowRecord->bInUse = m_bClosing ? FALSE : TRUE;
}

// A frame has at most one browser. A given folder is noted in the record in any case, but it is
// passed to a window only when a new browser is created; one that is already open is at most
// restored from its minimised state.
void COrqMDIFrameWnd::OpenBrowser(const std::wstring& folder)
{
    if (!folder.empty())
        m_browserRecord.strCurrentFolder = folder;
    if (!m_pBrowser.isNull()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(m_pBrowser.data()); sub != nullptr && sub->isMinimized())
            sub->showNormal();
        return;
    }
    SOrqChildRequest request;
    request.kind = EOrqChildKind::Browser;
    request.pFrame = this;
    request.strTitle = L"Browser";
    // A record that was never filled, or one with a negative width, gets a tree 200 wide; a
    // positive width is kept.
    if (m_browserRecord.nTreeWidth <= 0)
        m_browserRecord.nTreeWidth = 200;
    request.strPath = m_browserRecord.strCurrentFolder;
    QWidget* browser = OpenChild(request);
    if (browser == nullptr) {
        ShowCannotOpen();
        return;
    }
    m_pBrowser = browser;
    // The new browser was not there when the last WM_LOAD_IMAGE_NW arrived, so it is given the
    // remembered values now.
    SendPrivateMessage(browser, WM_LOAD_IMAGE_NW, static_cast<WPARAM>(m_nLoadImageW), m_nLoadImageL);
}

IOrqBrowserWindow* COrqMDIFrameWnd::BrowserWindow() const
{
    // Casts across from the widget to the browser interface. Without a browser the cast of a null
    // pointer gives null, and the update methods below then do nothing.
    return dynamic_cast<IOrqBrowserWindow*>(m_pBrowser.data());
}

void COrqMDIFrameWnd::UpdateBrowserSettings(BOOL reloadThumbnails)
{
    if (IOrqBrowserWindow* browser = BrowserWindow())
        browser->UpdateBrowserSettings(reloadThumbnails);
}

void COrqMDIFrameWnd::BrowserFileAdded(const std::wstring& path)
{
    if (IOrqBrowserWindow* browser = BrowserWindow())
        browser->BrowserFileAdded(path);
}

void COrqMDIFrameWnd::UpdateBrowserThumbNail(CKyvPage* page)
{
    if (IOrqBrowserWindow* browser = BrowserWindow(); browser != nullptr && page != nullptr)
        browser->UpdateBrowserThumbNail(page);
}

void COrqMDIFrameWnd::UpdateBrowserDefaultSavePath()
{
    if (IOrqBrowserWindow* browser = BrowserWindow())
        browser->UpdateBrowserDefaultSavePath();
}

void COrqMDIFrameWnd::UpdateBrowserTempPath()
{
    if (IOrqBrowserWindow* browser = BrowserWindow())
        browser->UpdateBrowserTempPath();
}

void COrqMDIFrameWnd::UpdateBrowser(const std::wstring& path)
{
    // Goes through the program's wrapper instance and not straight to this frame's own browser,
    // unlike BrowserFileAdded above.
    COrqWrapper::GetInstance()->UpdateBrowserFileAdded(path, 0);
}

void COrqMDIFrameWnd::InvalidateImageWnd()
{
    for (const QPointer<QWidget>& child : m_childList)
        if (IOrqChildWindow* window = OrqChildOf(child.data()); window != nullptr && window->GetOrqChildKind() == EOrqChildKind::ImageWindow)
            window->RepaintImage();
}

// ---- messages ----

LRESULT COrqMDIFrameWnd::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // What wParam and lParam hold depends on the message: plain numbers for some, addresses for
    // others. Sender and receiver must agree on this exactly, since the casts below cannot check
    // it.
    switch (message) {
    case WM_OPEN_WINDOW:
        // Ownership of the page moves to the frame with this message. The sender must have given
        // it up and must not delete it, or it would be freed twice.
        OnOpenWindow(std::unique_ptr<CKyvPage>(reinterpret_cast<CKyvPage*>(wParam)), static_cast<int>(lParam));
        return 0;
    case WM_BROWSER_CLOSED:
        // Forgotten here so that the next OpenBrowser creates a new window and does not try to
        // restore the closed one.
        m_pBrowser = nullptr;
        return 0;
    case WM_OPEN_TRACEL:
        OnOpenTracel();
        return 0;
    case WM_OPEN_GRAPH_SPECTRA:
        // The record is only read during the call and stays the sender's property, in contrast to
        // the page of WM_OPEN_WINDOW.
        if (lParam != 0)
            OnOpenGraphSpectra(*reinterpret_cast<const SOrqGraphSpectra*>(lParam));
        return 0;
    case WM_LOAD_IMAGE_NW:
        // Both values are kept for CommandEnabled and for a browser opened later. A zero lParam is
        // only recorded; just the other values are passed on to the children and the browser.
        m_nLoadImageW = static_cast<int>(wParam);
        m_nLoadImageL = static_cast<int>(lParam);
        if (lParam != 0) {
            SendToChildren(message, wParam, lParam);
            if (!m_pBrowser.isNull())
                SendPrivateMessage(m_pBrowser.data(), message, wParam, lParam);
        }
        return 0;
    case WM_CANCEL_CROSS_GRAPH:
        // Only the matching operation is ended. A cancel that arrives late, after another
        // operation has begun, leaves the new one running.
        if (m_eOperation == EOperation::CrossGraph)
            EndOperation();
        return 0;
    case WM_CANCEL_ADD_PLOT:
        if (m_eOperation == EOperation::AddPlot)
            EndOperation();
        return 0;
    case WM_OPEN_ALL_CHILD_GRAPH:
        if (wParam != 0)
            OpenAllGraph(reinterpret_cast<const wchar_t*>(wParam), GUID_NULL);
        return 0;
    case WM_PARTIAL_FILE_ADDED:
    case WM_TEMP_FOLDER_ADDED:
    case WM_PAGE_SAVED_TO_NEW_FILE:
        // The browser's tree shows the file (or folder); without a browser there is nothing to show.
        if (!m_pBrowser.isNull() && wParam != 0)
            return SendPrivateMessage(m_pBrowser.data(), message, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

// The single place where command ids turn into actions, for menus and tool bars alike. It does not
// check CommandEnabled, so a command that is disabled in the frame's menus still runs when another
// caller sends its id.
void COrqMDIFrameWnd::OnCommand(UINT id, UINT code, CWnd* from)
{
    switch (id) {
    case ID_FILE_BROWSE:
    case ID_ORQ_FILE_BROWSE:
        OpenBrowser(std::wstring());
        return;
    case ID_FILE_CLOSE:
        close();
        return;
    case ID_DRAW_3D_VIEW:
        OpenNew3DView(FALSE);
        return;
    case ID_INTERACTIVE_3D:
        OpenNew3DView(TRUE);
        return;
    case ID_DRAW_CHART_PLOT:
        OnDrawChartPlot();
        return;
    case ID_DUAL_MASK:
        StartOperation(EOperation::DualMask);
        return;
    case ID_IMAGE_DIFFERENCE:
        StartOperation(EOperation::ImageDifference);
        return;
    case ID_IMAGE_SUM:
        StartOperation(EOperation::ImageSum);
        return;
    case ID_2D_HISTOGRAM:
        StartOperation(EOperation::Histogram2D);
        return;
    case ID_3D_DUAL:
        StartOperation(EOperation::Dual3D);
        return;
    case ID_CROSS_GRAPH:
        StartOperation(EOperation::CrossGraph);
        return;
    case ID_ADD_PLOT:
        StartOperation(EOperation::AddPlot);
        return;
    case ID_FILE_SAVE_SESSION:
        // Processed images are offered for saving before the session is.
        OnFileSaveSession();
        return;
    case ID_FILE_OPEN_SESSION:
        OpenSessionFile();
        return;
    case CKyvMDIFrameWnd::ID_FILE_PRINT:
        OnFilePrintWithPageInfo();
        return;
    case ID_FILE_PRINT_PREVIEW:
        OnFilePrintPreview();
        return;
    case ID_PREF_USER_PREFERENCES:
        OnPrefUserPreferences();
        return;
    case ID_PREF_BROWSER_PREFERENCES:
        OnPreferencesBrowserpreferences();
        return;
    case ID_VIEW_AUTOCORRELATION_DLG:
        // The argument is true only for a dialog that exists and is hidden, so the command toggles
        // it. Without a dialog it is false. The Fourier dialog below works in the same way.
        ShowHideAutoCorrelateModelessDlg(!m_pAutoCorrelateDlg.isNull() && !m_pAutoCorrelateDlg->isVisible());
        return;
    case ID_VIEW_FOURIER_PARAM_DLG:
        ShowHideCursorModeFourierModelessDlg(!m_pFourierDlg.isNull() && !m_pFourierDlg->isVisible());
        return;
    case ID_WZ2_CONVERTER:
    case ID_WZ2_CONVERTER_2:
    case ID_WZ2_CONVERTER_3:
        OnWZ2ToWZ3Converter();
        return;
    // These ids are accepted and end here; they do not reach the base class.
    case ID_FILE_NEW:
    case ID_OPEN_CHILD_WINDOW:
    case ID_HELP:
        return;
    case ID_FILE_EXIT:
    case ID_VIEW_NAVIGATION_PANEL:
    case ID_VIEW_ACQUISITION_PANEL:
    case ID_HELP_CONTENTS:
    case ID_ABOUT:
        for (const SForward& forward : kForwarded)
            if (forward.command == id && MainWindowSink())
                MainWindowSink()(forward.mainCommand);
        return;
    case ID_WINDOW_CLOSE:
    case ID_WINDOW_CLOSE_ALL: {
        QMdiSubWindow* previous = nullptr;
        // Closes the active window again and again until none is left. If a window refuses to
        // close and stays active, it equals previous and the loop ends instead of asking forever.
        // The stored pointer is only compared, never dereferenced, as its window may be gone by
        // then.
        while (QMdiSubWindow* active = GetMDIClient()->activeSubWindow()) {
            // A subwindow that is not an analysis child also ends the loop and stays open.
            if (active == previous || OrqChildOf(active) == nullptr)
                break;
            active->close();
            previous = active;
            if (id == ID_WINDOW_CLOSE)
                break;
        }
        return;
    }
    case ID_TOOLBAR_MAIN:
    case ID_TOOLBAR_EXPORT:
    case ID_TOOLBAR_TOOLS:
    case ID_TOOLBAR_RESET: {
        CHiColorToolBar* bar = id == ID_TOOLBAR_MAIN     ? m_pMainToolBar
                               : id == ID_TOOLBAR_EXPORT ? m_pExportToolBar
                               : id == ID_TOOLBAR_TOOLS  ? m_pToolsToolBar
                                                         : m_pResetToolBar;
        // Sets only the visibility. The check mark in the View menu follows through
        // visibilityChanged and the next refresh.
        bar->setVisible(!bar->isVisible());
        return;
    }
    default:
        CKyvMDIFrameWnd::OnCommand(id, code, from);
    }
}

intptr_t COrqMDIFrameWnd::OnNotify(const NMHDR& header, void* record)
{
    if (header.idFrom != ID_STATUS_BAR && m_pStatusBar != nullptr && header.hwndFrom != m_pStatusBar)
        return CKyvMDIFrameWnd::OnNotify(header, record);
    CCustomSBPersist& persist = COrqFramePrefPersistence::GetInstance()->GetCustomSB();
    // Here the stored settings go to the bar, and with kPaneStructChanged below they come back
    // from it. A return of 1 tells the sender that the notification was handled.
    if (header.code == CCustomStatusBar::kIndicatorsSet && m_pStatusBar != nullptr) {
        persist.SetToControl(*m_pStatusBar);
        return 1;
    }
    if (header.code == CCustomStatusBar::kPaneStructChanged && m_pStatusBar != nullptr) {
        persist.GetFromControl(*m_pStatusBar);
        // A pane may have been hidden or moved, so the window lying over the colour scale pane has
        // to follow.
        PlaceColorScaleWnd();
        return 1;
    }
    return 0;
}

int COrqMDIFrameWnd::HandleEvent(CEvent& event)
{
    if (event.GetEventType() == CMutationEvent::DOMDataModified && event.GetEventPhase() != 1) {
        const auto& mutation = static_cast<CMutationEvent&>(event);
        // The related node carries a code, not an address: it is compared as a number and must not
        // be dereferenced. Whatever the code is, the event goes on to the base class.
        if (reinterpret_cast<uintptr_t>(mutation.GetRelatedNode()) == NDataModified::ProcessMemory)
            OnMemoryChanged();
    }
    return CKyvMDIFrameWnd::HandleEvent(event);
}

void COrqMDIFrameWnd::OnMemoryChanged()
{
    if (m_pStatusBar == nullptr)
        return;
    const int pane = m_pStatusBar->CommandToIndex(ID_INDICATOR_MEMORY);
    if (pane < 0)
        return;
    // The readings are not in the event; they are taken from the shared global record, which has
    // to be up to date when the event is sent.
    const SProcessMemoryInfo& info = COrvaneGlobal::ms_sProcessMem;
    const bool over = info.bLimitExceeded != FALSE;
    // Mode and tip text are written on every change, not only when the limit is crossed. Both
    // therefore go back to normal once usage falls below it again.
    m_pStatusBar->SetPaneMode(pane, over ? 1 : 0);
    std::wstring inUse;
    std::wstring pageFile;
    GetMemoryFormatText(info.ullMemoryInUse, inUse);
    GetMemoryFormatText(info.ullPageFileUsage, pageFile);
    m_pStatusBar->SetPaneText(pane, platform::Format(kMemoryText, inUse.c_str(), pageFile.c_str()));
    if (CCustomStatusBar::SPaneItem* item = m_pStatusBar->GetPaneStruct(ID_INDICATOR_MEMORY))
        item->m_strTipText = over ? kMemoryWarning : L"";
    m_pStatusBar->repaint();
}

// ---- the desktop bus ----

void COrqMDIFrameWnd::WatchDesktopBus()
{
    platform::DesktopBus* bus = COrqWrapper::GetInstance()->GetDesktopBus();
    // Without a bus, or with one that has no descriptor to watch, no notifier is made and the
    // frame simply hears no messages.
    if (bus == nullptr || bus->Descriptor() < 0)
        return;
    m_pBusNotifier = new QSocketNotifier(bus->Descriptor(), QSocketNotifier::Read, this);
    QObject::connect(m_pBusNotifier, &QSocketNotifier::activated, this, [this] { OnDesktopBusReadable(); });
}

// Each frame has its own notifier on the same descriptor, so several may wake for one message. The
// first one reads until Receive gives nothing and passes every message to all frames, itself
// included; the others then find the queue empty.
void COrqMDIFrameWnd::OnDesktopBusReadable()
{
    platform::DesktopBus* bus = COrqWrapper::GetInstance()->GetDesktopBus();
    if (bus == nullptr)
        return;
    // One endpoint for the program: every frame hears what arrives, whichever reads it.
    while (std::optional<platform::DesktopMessage> message = bus->Receive()) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* frame = dynamic_cast<COrqMDIFrameWnd*>(window))
                frame->OnDesktopMessage(*message);
    }
}

void COrqMDIFrameWnd::OnDesktopMessage(const platform::DesktopMessage& message)
{
    if (message.kind != platform::DesktopMessage::Kind::Broadcast)
        return;
    if (message.name == CAppPrefPersistence::LUMO_CLOSE_ORQ_MESSAGE) {
        // The main program goes: the frame stays, on its own.
        m_bAttached = FALSE;
        return;
    }
    if (message.name == CAppPrefPersistence::CLUT_RELOAD_MESSAGE) {
        CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
        // The file name must be set before ReadFile, and the event is sent only after reading, so
        // that whoever hears it finds the new colour tables.
        prefs.SetConfFile((GetProgramFolder() / CAppPrefPersistence::CONF_FILE_NAME).wstring());
        prefs.ReadFile();
        SendDataModifiedEvent(GetRootNode(), NDataModified::ColourTablesReloaded, nullptr, nullptr, nullptr);
    }
}

// ---- closing ----

void COrqMDIFrameWnd::closeEvent(QCloseEvent* event)
{
    // While a preview is open the base class decides what closing means. The second test lets a
    // repeated close event through without asking or saving again.
    if (GetPrintPreviewWnd() == 1 || m_bClosing) {
        CKyvMDIFrameWnd::closeEvent(event);
        return;
    }
    // Any answer other than Yes cancels the close, and nothing has been saved or announced up to
    // this point.
    if (m_bCloseUnasked == FALSE &&
        MessageBox(Text(IDS_CLOSE_QUESTION), Text(IDR_ORQ_MAIN), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        event->ignore();
        return;
    }
    GetMDIClient()->hide();
    // Saved while the children still exist, because the frame hands the event to the base class
    // only at the end.
    SaveOrqSession();
    if (m_bAttached != FALSE) {
        if (platform::DesktopBus* bus = COrqWrapper::GetInstance()->GetDesktopBus())
            bus->Broadcast(CAppPrefPersistence::ORQ_CLOSED_MESSAGE, 0, 0);
    }
    // Set before SavePersistanceOfOrq, which writes bInUse from it; in the other order the record
    // would still be marked as in use.
    m_bClosing = TRUE;
    SavePersistanceOfOrq();
    // The frame is used once more after this call, so the wrapper must not destroy it from within
    // RemoveOrqFromList.
    if (m_pWrapper != nullptr)
        m_pWrapper->RemoveOrqFromList(this);
    CKyvMDIFrameWnd::closeEvent(event);
}

void COrqMDIFrameWnd::CloseWithoutAsking()
{
    // close delivers the close event before it returns, so the flag covers just this one attempt.
    // It is cleared afterwards, and a later close by the user asks again.
    m_bCloseUnasked = TRUE;
    close();
    m_bCloseUnasked = FALSE;
}

void COrqMDIFrameWnd::SaveOrqSession()
{
    // The session file is written only for a frame that has a wrapper; the tool bar state below is
    // saved without one too.
    if (m_pWrapper != nullptr) {
        // Beside the program when it may be written there, else (an installed program always) in
        // the per-user data folder, where the next start looks first. Written whole or not at all:
        // the layout of the last start stays when this fails.
        WriteSessionFile(platform::WritableBesideProgram(GetProgramFolder(), kLayoutFile).wstring(), 1, 0, 0);
    }
    if (!m_bStartedMinimised) {
        QSettings settings = ToolBarSettings();
        // Uses index 0 regardless of the index last loaded, which is the same key as
        // SaveToolBarState(0).
        settings.setValue(ToolBarKey(0), saveState());
    }
}

// ---- window events ----

void COrqMDIFrameWnd::resizeEvent(QResizeEvent* event)
{
    CKyvMDIFrameWnd::resizeEvent(event);
    PlaceColorScaleWnd();
}

void COrqMDIFrameWnd::changeEvent(QEvent* event)
{
    CKyvMDIFrameWnd::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_bStartedMinimised)
        return;
    if ((windowState() & (Qt::WindowMinimized)) == 0) {
        // Restored for the first time: the bars may now be loaded and saved.
        m_bStartedMinimised = FALSE;
        LoadToolBarState(m_nToolBarStateIndex);
    }
}

void COrqMDIFrameWnd::dragEnterEvent(QDragEnterEvent* event)
{
    // Any URL is accepted at this stage; dropEvent later picks out the local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void COrqMDIFrameWnd::dropEvent(QDropEvent* event)
{
    std::vector<std::wstring> paths;
    // Web addresses and other remote URLs are left out. If none is local, OnDropFiles gets an
    // empty list and does nothing.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdWString());
    OnDropFiles(paths);
    event->acceptProposedAction();
}

void COrqMDIFrameWnd::OnDropFiles(const std::vector<std::wstring>& paths)
{
    if (paths.empty())
        return;
    // Only the first file of a drop is used, and its extension alone decides: xml and xms are read
    // as sessions, wz3 and wz4 lead to the browser, and everything else is ignored.
    const std::wstring& path = paths.front();
    const std::wstring extension = LowerExtension(path);
    if (extension == L"xml" || extension == L"xms") {
        ReadSessionFile(path);
    } else if (extension == L"wz3" || extension == L"wz4") {
        // The browser's tree names a file below these two fixed nodes, so the path is appended to
        // them. The result is stored as the browser's current folder.
        OpenBrowser(L"Desktop\\My Computer\\" + path);
    }
}

void COrqMDIFrameWnd::keyPressEvent(QKeyEvent* event)
{
    COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    if (event->key() == Qt::Key_Escape && global->m_bSelectParameter != FALSE) {
        // Cleared before the mouse move is sent, so that the window already sees the selection as
        // ended when it chooses its cursor.
        global->m_bSelectParameter = FALSE;
        // The window under the mouse chooses its cursor anew, as on a move of the mouse: the
        // pick cursor goes, a cursor of the window's own stays.
        const QPoint mouse = QCursor::pos();
        if (QWidget* under = QApplication::widgetAt(mouse)) {
            // Made up from the real pointer position, buttons and modifiers, with no button as the
            // cause, as for a genuine move. sendEvent delivers it at once, so the event can live
            // on the stack.
            QMouseEvent move(QEvent::MouseMove, QPointF(under->mapFromGlobal(mouse)), QPointF(mouse), Qt::NoButton,
                             QApplication::mouseButtons(), QApplication::keyboardModifiers());
            QCoreApplication::sendEvent(under, &move);
        }
        event->accept();
        return;
    }
    CKyvMDIFrameWnd::keyPressEvent(event);
}

int COrqMDIFrameWnd::PrintPage(QPainter& painter)
{
    IOrqChildWindow* child = PrintingChild();
    // Returns 0 when there is neither a previewed nor an active analysis child.
    return child != nullptr ? child->PrintPage(painter) : 0;
}

void COrqMDIFrameWnd::SetColorScaleValues(const RGBQUAD* table, int colorCount, const tagSContrast* contrast,
                                          const std::wstring& unit)
{
    if (m_pColorScale == nullptr)
        return;
    // True when at least one of the three values was given. UpdateFrameCommands reads it to see
    // whether there is anything to clear.
    m_bColorScaleValues = table != nullptr || contrast != nullptr || !unit.empty();
    // Table and contrast are copied into members, so the pointers handed to the scale stay valid
    // after the caller's data is gone. A null table or a count of 0 empties the copy, and the
    // scale then gets a null pointer with size 0.
    if (table != nullptr && colorCount > 0)
        m_colorScaleTable.assign(table, table + colorCount);
    else
        m_colorScaleTable.clear();
    if (contrast != nullptr)
        m_colorScaleContrast = *contrast;
    m_pColorScale->SetColorTable(m_colorScaleTable.empty() ? nullptr : m_colorScaleTable.data(),
                                 static_cast<int>(m_colorScaleTable.size()));
    // Without a contrast the scale gets null, even though the member still holds the values of an
    // earlier call.
    m_pColorScale->SetContrast(contrast != nullptr ? &m_colorScaleContrast : nullptr);
    m_pColorScale->SetToolTipText(unit);
    m_pColorScale->UpdateDisplay();
}

void COrqMDIFrameWnd::SetStatusBarMessageString(const std::wstring& text)
{
    // Kept as well as shown, because UpdateFrameCommands writes the pane anew at every tick and
    // would otherwise wipe the text.
    m_strOperationMessage = text;
    if (m_pStatusBar != nullptr)
        m_pStatusBar->SetPaneText(m_pStatusBar->CommandToIndex(ID_INDICATOR_MESSAGE), text);
}

int COrqMDIFrameWnd::MessageBox(const std::wstring& text, const std::wstring& caption, UINT type)
{
    // Questions and warnings of this frame all take this way, so whatever GetUserDialogs provides
    // also answers the question asked on closing.
    return GetUserDialogs().MessageBox(this, text, caption, type);
}

void COrqMDIFrameWnd::ShowCannotOpen()
{
    MessageBox(Text(IDS_CANNOT_OPEN_WINDOW), Text(IDR_ORQ_MAIN), MB_OK | MB_ICONEXCLAMATION);
}
