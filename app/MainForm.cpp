/*
 * Builds the main window and joins the parts of the program to it: ribbon buttons, document tabs,
 * docks, status bar and the callbacks through which other code reports. The constructor makes and
 * connects the widgets; InitialUpdate must follow, since it shows the window, creates the first
 * tabs, starts the memory timer and loads the colour tables. Progress, error and message-box
 * reports may come from other threads and pass through OnUiThread, which runs them on the window's
 * thread. Changes of connection, procedure spaces, save paths and colour tables go out as root
 * node events whose values live only during the dispatch.
 */
#include "app/MainForm.h"
#include "app/WorkBenchForm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <string_view>
#include <thread>

#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMdiArea>
#include <QPixmap>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include "app/AboutForm.h"
#include "app/DashBoardForm.h"
#include "app/ForthEditorForm.h"
#include "app/KeepAwake.h"
#include "app/LApplication.h"
#include "app/LWorkspaces.h"
#include "app/LumoApp.h"
#include "app/MessageFormEx.h"
#include "app/MessageItemForm.h"
#include "app/LumoRootNode.h"
#include "app/MainRibbon.h"
#include "app/RecentFilesControl.h"
#include "app/UiDispatcher.h"
#include "app/WorkspaceStateListener.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/model/YodInterface.h"
#include "yod/ExecutionManager.h"
#include "orvane/analysis/ProcessMemoryMonitor.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/Text.h"

namespace App {

namespace {

constexpr int kNormalProgressWidth = 400;
constexpr int kMarqueeProgressWidth = 100;

QListWidget* MakeList(const QString& name, QWidget* parent)
{
    auto* const pList = new QListWidget(parent);
    pList->setObjectName(name);
    // Lets Qt measure one row and use its size for the rest, which keeps long logs quick to lay
    // out.
    pList->setUniformItemSizes(true);
    return pList;
}

void AddLine(QListWidget* pList, std::wstring_view line)
{
    pList->addItem(QString::fromStdWString(std::wstring(line)));
    pList->scrollToBottom();
}

// Converts bytes to units of 1024 * 1024 with two decimals: 157286400 bytes show as "150.00 MB".
QString MemoryText(const wchar_t* label, uint64_t bytes)
{
    return QString::fromStdWString(platform::Format(L"%s: %.2f MB", label, static_cast<double>(bytes) / 1048576.0));
}

}  // namespace

// The order matters: the ribbon and the docks exist before the Connect methods look up their
// buttons and menus, and the window registers for callbacks last, when the widgets those callbacks
// touch are in place.
MainForm::MainForm(int nProbeID, QWidget* parent) : QMainWindow(parent), CTWin(this), m_nProbeID(nProbeID)
{
    setObjectName(QStringLiteral("MainForm"));
    m_pRibbon = std::make_unique<CMainRibbon>(*this);
    m_pDocuments = new QMdiArea(this);   // owned by the window
    m_pDocuments->setViewMode(QMdiArea::TabbedView);
    m_pDocuments->setDocumentMode(true);
    // Close buttons per tab: which tab may close follows the running procedure.
    m_pDocuments->setTabsClosable(false);
    // Tabs at their own widths from the left: spread out, one tab fills the whole bar, and the
    // other view's hidden tabs still take their share of it.
    if (QTabBar* const pTabs = m_pDocuments->findChild<QTabBar*>())
        pTabs->setExpanding(false);
    m_pDocuments->setObjectName(QStringLiteral("Documents"));
    setCentralWidget(m_pDocuments);
    MakeDocks();
    MakeStatusBar();
    ConnectDropDowns();
    ConnectTabContextMenu();
    ConnectEditorCommands();
    ConnectShellCommands();
    ConnectDocumentCommands();
    ConnectSessionCommands();
    ConnectChannelDisplayMenus();
    m_pChildFormHolder = new QWidget(this);
    m_pChildFormHolder->setObjectName(QStringLiteral("ChildFormHolderPanel"));
    m_pChildFormHolder->setGeometry(-1, -1, 1, 1);
    m_pChildFormHolder->hide();

    // Only the intervals are set here. The memory timer starts in InitialUpdate, so no reading is
    // taken while the window is still being built.
    m_uiTimer.setInterval(kUiTimerIntervalMs);
    m_memoryTimer.setInterval(kMemoryIntervalMs);
    QObject::connect(&m_memoryTimer, &QTimer::timeout, this, [this] { OnMemoryTimer(); });
    m_pMemorySource = std::make_unique<CProcStatusMemorySource>();
    // Held as a function so that the check in CheckDecimalSymbol asks for the system's separator
    // at the time it runs, not at construction.
    m_decimalProbe = [] { return QLocale::system().decimalPoint().front(); };

    QObject::connect(m_pRibbon->FileItem(QStringLiteral("Documentation")), &QAction::triggered, this, [this] { OnDocumentation(); });
    QObject::connect(m_pRibbon->FileItem(QStringLiteral("Explore Working Folder")), &QAction::triggered, this,
                     [this] { OnExploreWorkingFolder(); });
    QObject::connect(m_pRibbon->FileItem(QStringLiteral("About")), &QAction::triggered, this, [this] { OnAbout(); });
    QObject::connect(m_pRibbon->Button(QStringLiteral("View"), QStringLiteral("Command Console")), &QToolButton::clicked, this,
                     [this] { OnCommandConsole(); });
    // Both buttons lead to SetIHDLView and differ only in the view number, which each lambda
    // captures by value because nView ends with its loop pass.
    for (const char* view : {"IHDL", "Dashboard"}) {
        QToolButton* const pView = m_pRibbon->Button(QStringLiteral("Home"), QString::fromLatin1(view));
        pView->setCheckable(true);
        const int nView = std::string_view(view) == "IHDL" ? kTabbedView : kDashboardView;
        QObject::connect(pView, &QToolButton::clicked, this, [this, nView] { SetIHDLView(nView); });
    }
    // The maker's home page is a setting; without it the button hides. Only web addresses open.
    QToolButton* const pHome = m_pRibbon->Button(QStringLiteral("Home"), QStringLiteral("Home Page"));
    // An unset setting gives an empty and therefore invalid URL. Strict parsing also rejects
    // malformed text instead of repairing it, and the scheme test keeps out forms such as "file:"
    // that the desktop would otherwise open.
    const QUrl homePage(CLumoApp::SupportSetting(QStringLiteral("HomePage")), QUrl::StrictMode);
    const bool bWeb = homePage.isValid() && (homePage.scheme() == QLatin1String("https") || homePage.scheme() == QLatin1String("http"));
    pHome->setVisible(bWeb);
    QObject::connect(pHome, &QToolButton::clicked, this, [homePage] { QDesktopServices::openUrl(homePage); });
    QObject::connect(m_pRibbon->Button(QStringLiteral("Home"), QStringLiteral("Browser")), &QToolButton::clicked, this,
                     [this] { StartOrqProcess(); });
    QObject::connect(m_pRibbon->FileItem(QStringLiteral("Exit")), &QAction::triggered, this, [this] { close(); });
    QObject::connect(m_pRibbon->FileItem(QStringLiteral("Close")), &QAction::triggered, this, [this] { close(); });
    resize(1280, 800);
    setWindowTitle(QString::fromStdWString(CaptionFor(0)));
    SetMainFormCallbacks(this);
}

void MainForm::MakeDocks()
{
    m_pExplorer = new QTreeWidget(this);
    m_pExplorer->setObjectName(QStringLiteral("ExplorerTree"));
    m_pExplorer->setHeaderHidden(true);
    // Long names scroll sideways rather than lose their ends.
    m_pExplorer->setTextElideMode(Qt::ElideNone);
    QObject::connect(m_pExplorer, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* pNode) { OnExplorerItemActivated(pNode); });
    // With a single shot and an interval of 0, the rebuild runs once control is back in the event
    // loop, not inside the code that asked for it. Starting the timer again before it fires still
    // gives one rebuild.
    m_explorerRebuild.setSingleShot(true);
    m_explorerRebuild.setInterval(0);
    QObject::connect(&m_explorerRebuild, &QTimer::timeout, this, [this] { RebuildExplorer(); });
    m_pLogList = MakeList(QStringLiteral("LogList"), this);
    m_pOutputList = MakeList(QStringLiteral("OutputList"), this);
    m_pRecentFiles = new RecentFilesControl(this);   // the dock's
    m_pKzoChanges = MakeList(QStringLiteral("KzoChangesList"), this);
    // Makes a dock, names it after its title and records it in m_docks, where Dock() searches by
    // window title. Qt's saveState and restoreState recognise docks by object name, so changing a
    // title here also changes the key of a stored layout.
    const auto dock = [this](const QString& title, QWidget* pContent, Qt::DockWidgetArea area) {
        auto* const pDock = new QDockWidget(title, this);
        pDock->setObjectName(title);
        pDock->setWidget(pContent);
        addDockWidget(area, pDock);
        m_docks.push_back(pDock);
        return pDock;
    };
    QDockWidget* const pExplorer = dock(QStringLiteral("Explorer"), m_pExplorer, Qt::LeftDockWidgetArea);
    QDockWidget* const pRecent = dock(QStringLiteral("Recent Files"), m_pRecentFiles, Qt::LeftDockWidgetArea);
    // Tabbing puts the second dock on top of the first, so the one to be seen at the start is
    // raised afterwards: Explorer here, Output below.
    tabifyDockWidget(pExplorer, pRecent);
    pExplorer->raise();
    QDockWidget* const pLog = dock(QStringLiteral("Log"), m_pLogList, Qt::BottomDockWidgetArea);
    QDockWidget* const pOutput = dock(QStringLiteral("Output"), m_pOutputList, Qt::BottomDockWidgetArea);
    tabifyDockWidget(pLog, pOutput);
    pOutput->raise();
    // Created with the others so that its list can take lines at once, but hidden until it is
    // asked for.
    dock(QStringLiteral("Kzo Parameters"), m_pKzoChanges, Qt::RightDockWidgetArea)->hide();
    resizeDocks({pExplorer}, {220}, Qt::Horizontal);
    resizeDocks({pLog}, {150}, Qt::Vertical);
}

void MainForm::MakeStatusBar()
{
    QStatusBar* const pBar = statusBar();
    m_pMemoryWarning = new QLabel(pBar);
    m_pMemoryWarning->setObjectName(QStringLiteral("MemoryWarning"));
    // A label does not paint its background by default; without this the red set in the palette
    // below would not show.
    m_pMemoryWarning->setAutoFillBackground(true);
    QPalette red = m_pMemoryWarning->palette();
    red.setColor(QPalette::Window, Qt::red);
    red.setColor(QPalette::WindowText, Qt::white);
    m_pMemoryWarning->setPalette(red);
    m_pMemoryWarning->hide();
    m_pHwStatus = new QLabel(pBar);
    m_pHwStatus->setObjectName(QStringLiteral("HardwareStatus"));
    m_pPhysicalMemory = new QLabel(pBar);
    m_pPhysicalMemory->setObjectName(QStringLiteral("PhysicalMemory"));
    m_pVirtualMemory = new QLabel(pBar);
    m_pVirtualMemory->setObjectName(QStringLiteral("VirtualMemory"));
    m_pProgressBar = new QProgressBar(pBar);
    m_pProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_pProgressBar->setRange(0, 100);
    // The bar takes no room until ApplyProgressBar gives it the width of the chosen style.
    m_pProgressBar->setFixedWidth(0);
    m_pProgressBar->hide();
    // Permanent widgets sit at the right and are not covered by the temporary texts that
    // ShowConnectionState puts in the same bar.
    pBar->addPermanentWidget(m_pMemoryWarning);
    pBar->addPermanentWidget(m_pHwStatus);
    pBar->addPermanentWidget(m_pPhysicalMemory);
    pBar->addPermanentWidget(m_pVirtualMemory);
    pBar->addPermanentWidget(m_pProgressBar);
}

// The three menus are filled anew each time they are about to open, so they show the current
// procedures and panels without having to be updated on every change.
void MainForm::ConnectDropDowns()
{
    const QString home = QStringLiteral("Home");
    QMenu* const pProcedure = m_pRibbon->Button(home, QStringLiteral("Procedure"))->menu();
    QObject::connect(pProcedure, &QMenu::aboutToShow, this, [this, pProcedure] {
        const std::vector<SProcedureEntry> entries = ProcedureEntries();
        const std::vector<std::wstring> types = ProcedureTypes();
        FillGalleryMenu(*pProcedure, ProcedureGalleryContent(entries, types), [this](int nIndex) { OnProcedureChosen(nIndex); });
    });
    QMenu* const pMode = m_pRibbon->Button(home, QStringLiteral("Mode"))->menu();
    QObject::connect(pMode, &QMenu::aboutToShow, this, [this, pMode] {
        const std::vector<SProcedureEntry> entries = ProcedureEntries();
        // Stays -1, with no entry checked, when no mode procedure is set or its model is no longer
        // among the procedure spaces.
        int nChecked = -1;
        for (std::size_t i = 0; i < m_procedureSpaces.size(); ++i)
            if (m_pModeProcedure != nullptr && m_procedureSpaces[i].pModel == m_pModeProcedure)
                nChecked = static_cast<int>(i);
        FillGalleryMenu(*pMode, ModeGalleryContent(entries, nChecked), [this](int nIndex) { OnModeChosen(nIndex); });
    });
    QMenu* const pPanels = m_pRibbon->Button(home, QStringLiteral("Panels"))->menu();
    QObject::connect(pPanels, &QMenu::aboutToShow, this, [this, pPanels] {
        const std::vector<SPanelItem> items = PanelItems();
        FillPanelsMenu(*pPanels, PanelsMenuContent(items), [this](int nIndex, bool bOut) { OnPanelsMenuEntry(nIndex, bOut); });
    });
}

QMenu* MainForm::ProcedureGalleryMenu() const
{
    return m_pRibbon->Button(QStringLiteral("Home"), QStringLiteral("Procedure"))->menu();
}

std::vector<std::wstring> MainForm::ProcedureTypes()
{
    std::list<std::wstring> types;
    CHWConfigurationFile::GetInstance()->GetProcedureTypeList(types);
    return {types.begin(), types.end()};
}

QDockWidget* MainForm::Dock(const QString& title) const
{
    for (QDockWidget* pDock : m_docks)
        if (pDock->windowTitle() == title)
            return pDock;
    return nullptr;
}

// Withdraws the window from the places that could still call it. The callback pointer is cleared
// only if it is still this window, so a form registered later keeps its place.
MainForm::~MainForm()
{
    m_memoryTimer.stop();
    SetDesktopMessages(nullptr);
    if (GetMainFormCallbacks() == this)
        SetMainFormCallbacks(nullptr);
}

// The number appears only for a positive id: 2 gives "Lumo Tandemo[2]", while 0 and negative ids
// give "Lumo".
std::wstring MainForm::CaptionFor(int nProbeID)
{
    return nProbeID > 0 ? platform::Format(L"Lumo Tandemo[%d]", nProbeID) : std::wstring(L"Lumo");
}

void MainForm::WriteToStandardError(std::wstring_view line)
{
    // The whole line is put together first and written in one call, so prefix, text and line end
    // are not separate writes. It goes out as UTF-8 whatever the locale.
    const std::string text = "Lumo: " + platform::ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void MainForm::AddLogLines(std::wstring_view line) { AddToLog(line); }
void MainForm::AddOutputLines(std::wstring_view line) { AddToOutputLog(line); }

void MainForm::AddToLog(std::wstring_view line)
{
    AddLine(m_pLogList, line);
    WriteToStandardError(line);
}

void MainForm::AddToOutputLog(std::wstring_view line)
{
    AddLine(m_pOutputList, line);
    WriteToStandardError(line);
}

void MainForm::ClearLog() { m_pLogList->clear(); }
void MainForm::ClearOutputLog() { m_pOutputList->clear(); }
void MainForm::ClearKzoChanges() { m_pKzoChanges->clear(); }
void MainForm::AddToKzoChanges(std::wstring_view line) { AddLine(m_pKzoChanges, line); }

void MainForm::AddErrorToOutputLog(std::wstring_view line)
{
    // Not waited for, so the text is copied into the lambda: the caller's view may be gone by the
    // time the line is added.
    OnUiThread([this, text = std::wstring(line)] { AddToOutputLog(text); }, false);
}

// Runs a function on the thread this window belongs to. Called on that thread, it runs at once
// whatever bWait says, and so never waits for itself. From another thread it goes through the
// dispatcher, by Send when bWait is set and by Post otherwise; a posted function must own what it
// captures, apart from the window.
void MainForm::OnUiThread(std::function<void()> function, bool bWait)
{
    if (thread() == QThread::currentThread()) {
        function();
        return;
    }
    CLApplication* const pApplication = CLApplication::Peek();
    // The window's own dispatcher comes first, then the application's. Peek may give null, which
    // is why both steps are tested.
    CUiDispatcher* const pDispatcher =
        m_pDispatcher != nullptr ? m_pDispatcher : pApplication != nullptr ? pApplication->GetDispatcher() : nullptr;
    if (pDispatcher == nullptr)
        return;   // nothing carries it over: the program is ending
    if (bWait)
        pDispatcher->Send<bool>([function = std::move(function)] { function(); return true; }, false);
    else
        pDispatcher->Post([function = std::move(function)] { function(); });
}

void MainForm::ShowProgressBar(bool bShow, int nStyle)
{
    OnUiThread([this, bShow, nStyle] { ApplyProgressBar(bShow, nStyle); }, true);
}

void MainForm::ShowMarqueeProgressBar(bool bShow) { ShowProgressBar(bShow, kProgressMarquee); }

// Shows or hides the bar, and with it a status bar that the user may have switched off. The
// visibility from before the first show is remembered and put back on hiding.
void MainForm::ApplyProgressBar(bool bShow, int nStyle)
{
    if (!bShow) {
        // A hide without a show must stop here, or it would set the status bar to a visibility
        // that was never recorded for it.
        if (!m_bProgressShown)
            return;
        m_bProgressShown = false;
        m_pProgressBar->hide();
        // Drops any caption, so the next progress begins with the plain percentage unless it sets
        // its own.
        m_pProgressBar->setFormat(QStringLiteral("%p%"));
        statusBar()->setVisible(m_bStatusBarVisibleBeforeProgress);
        return;
    }
    // Recorded only on the first of several shows: a second one, such as a change from normal to
    // marquee, would find the status bar already shown by this method and lose the user's choice.
    // isVisibleTo gives the bar's own setting even while the window itself is hidden.
    if (!m_bProgressShown)
        m_bStatusBarVisibleBeforeProgress = statusBar()->isVisibleTo(this);
    m_bProgressShown = true;
    const int nWidth = nStyle == kProgressNormal ? kNormalProgressWidth : nStyle == kProgressMarquee ? kMarqueeProgressWidth : 0;
    if (nStyle == kProgressMarquee)
        m_pProgressBar->setRange(0, 0);   // no range: Qt runs the bar as a marquee
    else
        m_pProgressBar->setRange(0, 100);
    // Each show starts again from 0, also when the bar is already visible.
    m_pProgressBar->setValue(0);
    m_pProgressBar->setFixedWidth(nWidth);
    m_pProgressBar->show();
    statusBar()->show();
}

// Stops at the maximum: at 95 a step of 10 gives 100, not 105. In the marquee style the maximum is
// 0, so steps leave the value at 0.
void MainForm::StepProgressBar(int nStep)
{
    OnUiThread([this, nStep] { m_pProgressBar->setValue(std::min(m_pProgressBar->maximum(), m_pProgressBar->value() + nStep)); }, false);
}

void MainForm::SetProgressBarPos(int nPos)
{
    OnUiThread([this, nPos] { m_pProgressBar->setValue(nPos); }, false);
}

// The caption replaces the percentage inside the bar, and an empty one brings the percentage back.
// It is turned into a QString before the hand-over because the view may not outlive the call.
void MainForm::SetProgressBarCaption(std::wstring_view caption)
{
    OnUiThread([this, text = QString::fromStdWString(std::wstring(caption))] {
        m_pProgressBar->setFormat(text.isEmpty() ? QStringLiteral("%p%") : text);
        m_pProgressBar->setTextVisible(true);
    }, false);
}

// The caption may be set before the bar is shown, since showing leaves the format alone; only
// hiding resets it.
void MainForm::ShowProgress(std::wstring_view caption)
{
    SetProgressBarCaption(caption);
    ShowProgressBar(true, kProgressNormal);
}

void MainForm::SetMemorySource(std::unique_ptr<IProcessMemorySource> pSource) { m_pMemorySource = std::move(pSource); }

void MainForm::OnMemoryTimer()
{
    // Without a source or a reading, the labels and the warning keep their last state.
    const std::optional<SProcessMemoryFigures> figures = m_pMemorySource ? m_pMemorySource->Read() : std::nullopt;
    if (!figures)
        return;
    m_pPhysicalMemory->setText(MemoryText(L"Physical Memory", figures->ullMemoryInUse));
    m_pVirtualMemory->setText(MemoryText(L"Virtual Memory", figures->ullPageFileUsage));
    // The warning follows the page file figure, not the physical memory, and appears only above
    // the limit, not at it. It goes away by itself once a later reading is back within the limit.
    const bool bUnsafe = figures->ullPageFileUsage > kMemorySafeLimit;
    m_pMemoryWarning->setText(bUnsafe ? QString::fromWCharArray(kMemoryWarning) : QString());
    m_pMemoryWarning->setVisible(bUnsafe);
}

void MainForm::CheckDecimalSymbol()
{
    if (m_decimalProbe && m_decimalProbe() != QLatin1Char('.'))
        GetUserDialogs().MessageBox(this, kDecimalSymbolWarning, kAppCaption, MB_OK | MB_ICONEXCLAMATION);
}

// The second half of the start, to be called once the window is constructed. The experiment id is
// set before the workbench is made, and the tabs exist before SetIHDLView chooses between them.
void MainForm::InitialUpdate()
{
    show();
    // A new experiment until one is read.
    m_guidExperiment = platform::NewGuid();
    CLWorkspaces::Instance()->SetExperimentGUID(m_guidExperiment);
    m_memoryTimer.start();
    // A second call keeps the existing tabs. The dashboard is built from the workbench, so the
    // workbench has to be complete first.
    if (m_pWorkbench == nullptr) {
        auto* const pWorkbench = new WorkBenchForm;   // the tab's
        pWorkbench->CreateEditorWindow();
        pWorkbench->LoadItemPaletteBar();
        m_pWorkbench = pWorkbench;
        AddAsTab(m_pWorkbench);
        m_pDashboard = MakeDashboard(*pWorkbench);
        AddAsTab(m_pDashboard);
    }
    SetIHDLView(m_nExperimentView);
    ScheduleExplorerRebuild();
    IYodInterface* const pYod = KzoInterface::GetYodInterface();
    const bool bConnected = pYod != nullptr && pYod->GetControllerConnectionStatus();
    // Sets the picture and sends the event but leaves out ShowConnectionState, so the start itself
    // writes no connection message to the status bar or standard error.
    SetHwConnectionStatusImage(bConnected);
    BOOL bValue = bConnected ? TRUE : FALSE;
    CLumoRootNode::Send(NLumoRootEvent::HardwareConnection, &bValue);
    // The working folder holds "Scripts/", "Log/" and the quick save: the per-user data folder.
    const std::filesystem::path working = platform::UserDataFolder();
    // The folders are passed on only when a notify object is set. The data folder under HOME is
    // named only if HOME is an absolute path; otherwise the hub keeps the default it has.
    if (KzoInterface::GetNotify() != nullptr) {
        KzoInterface* const pHub = KzoInterface::GetInstance();
        pHub->SetWorkingFolderPath(platform::ToStoredPath(working));
        const char* const home = std::getenv("HOME");
        if (home != nullptr && home[0] == '/')
            pHub->SetDefaultSpmFolderPath(platform::ToStoredPath(std::filesystem::path(home) / "spmdata"));
    }
    setWindowTitle(QString::fromStdWString(CaptionFor(m_nProbeID)));
    ReadCLUTConfFile(working);
    OnMemoryTimer();
    CheckDecimalSymbol();
}

// Names the colour table file, then reads it. The name is set even when the file does not exist,
// because ReLoadCLUTConfFile later reads without naming it again. A missing or unreadable file
// leads to the built-in tables.
void MainForm::ReadCLUTConfFile(const std::filesystem::path& workingFolder)
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    const std::filesystem::path file = workingFolder / "OrqConf.xml";
    prefs.SetConfFile(platform::ToStoredPath(file));
    // With an error code, exists reports a failure as false instead of throwing, so an unreachable
    // folder counts as a missing file.
    std::error_code error;
    if (!std::filesystem::exists(file, error) || !prefs.ReadFile())
        prefs.InitCLUT();
}

void MainForm::SetHwConnectionStatusImage(bool bConnected)
{
    const std::filesystem::path image =
        platform::ProgramFolder() / "Images" / (bConnected ? "OnlineHWStatus.png" : "OfflineHWStatus.png");
    const QPixmap picture(QString::fromStdString(image.string()));
    m_pHwStatus->setPixmap(picture);   // a missing picture leaves the field empty
    m_pHwStatus->setToolTip(bConnected ? QStringLiteral("Controller connected") : QStringLiteral("Controller not connected"));
}

// Filled as the editors, the console, the views and the session commands arrive.
void MainForm::ShowVersionConflict(const SLumoVersionConflictInfo& conflict) { ShowWarningMessage(conflict); }

void MainForm::ShowWarningMessage(const SLumoVersionConflictInfo& conflict)
{
    MessageFormEx form(this);
    form.SetVersionConflictInfo(conflict);
    form.DoModal();
}

// The form is made at the first message and then reused, so a new message replaces the text of the
// one before. The caller waits until it is shown, not until the user closes it.
void MainForm::OnShowMessageBoxNotification(int nType, std::wstring_view text)
{
    OnUiThread([this, nType, strText = std::wstring(text)] {
        if (m_pMessageDisplay == nullptr)
            m_pMessageDisplay = new MessageDisplayForm(this);   // the window's
        m_pMessageDisplay->SetMessageBoxType(nType, strText);
        m_pMessageDisplay->show();
        m_pMessageDisplay->raise();
    }, true);
}

void MainForm::ShowMsgForm(CKzoItem* pItem)
{
    QApplication::beep();
    if (m_pMessageItem == nullptr)
        m_pMessageItem = new MessageItemForm(this);   // the window's
    m_pMessageItem->SetMessageItem(pItem);
    if (m_pMessageItem->isHidden())
        m_pMessageItem->show();
    m_pMessageItem->raise();
}

// Before the hub has been given a working folder, this falls back to the same per-user folder that
// InitialUpdate hands to it.
std::filesystem::path MainForm::WorkingFolder()
{
    const std::wstring working = KzoInterface::GetWorkingFolderPath();
    return working.empty() ? platform::UserDataFolder() : platform::FromStoredPath(working);
}

void MainForm::OnDocumentation()
{
    std::error_code error;
    // The working folder's copy comes before the one installed with the program, and the first
    // that exists is opened. A folder that cannot be examined counts as absent, so the message
    // appears only when neither is found.
    for (const std::filesystem::path& folder : {WorkingFolder() / "Documentation", platform::ProgramFolder() / "Documentation"})
        if (std::filesystem::is_directory(folder, error)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
            return;
        }
    GetUserDialogs().MessageBox(this, L"No Documentation Folder Present", kAppCaption, MB_OK | MB_ICONINFORMATION);
}

void MainForm::OnExploreWorkingFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(WorkingFolder().string())));
}

void MainForm::OnAbout()
{
    AboutForm form(this);
    SLumoHardwareInfo info;
    bool bConnected = false;
    if (IYodInterface* const pYod = KzoInterface::GetYodInterface()) {
        bConnected = pYod->GetControllerConnectionStatus();
        // The hardware details come from a second interface that the connected object may or may
        // not offer; without it, info keeps its initial values.
        if (auto* const pManager = dynamic_cast<IExecutionManager*>(pYod))
            pManager->GetHardwareInfo(info);
    }
    form.SetVersions(info, bConnected);
    form.DoModal();
}

void MainForm::OnCommandConsole()
{
    IYodInterface* const pYod = KzoInterface::GetYodInterface();
    // Without a connected controller the command does nothing, and the console form is not even
    // created.
    if (pYod == nullptr || !pYod->GetControllerConnectionStatus())
        return;
    if (m_pForthConsole == nullptr)
        m_pForthConsole = new ForthEditorForm(this);   // the window's
    m_pForthConsole->DoModal();
}

// A reply that arrives while the console is not open is dropped, not kept for the next time.
void MainForm::ForthReply(std::wstring_view line)
{
    if (m_pForthConsole != nullptr && m_pForthConsole->isVisible())
        m_pForthConsole->ReceiveReply(line);
}
void MainForm::RefreshPaletteEntry(CKzoItemInfo*) {}
void MainForm::ShowPlainMessage(std::wstring_view) {}
void MainForm::SetExecutionState(intptr_t) {}
void MainForm::NotifyWorkspaceListeners(intptr_t) {}
void MainForm::ShowNotificationMessage(std::wstring_view) {}
void MainForm::SavePathChanged(intptr_t nPropertyId)
{
    // The displays' save pages look at the parameter the id names.
    int nId = static_cast<int>(nPropertyId);
    CLumoRootNode::Send(NLumoRootEvent::DisplaySavePath, &nId);
}
void MainForm::OnControllerAddressSet(intptr_t) {}
void MainForm::OnRecompileAll() {}

// The window's own display is brought up to date before the event goes out, so listeners that look
// at it find the new state.
void MainForm::SetHwConnectionStatus(bool bConnected)
{
    SetHwConnectionStatusImage(bConnected);
    ShowConnectionState(bConnected);
    BOOL bValue = bConnected ? TRUE : FALSE;
    CLumoRootNode::Send(NLumoRootEvent::HardwareConnection, &bValue);
}

// Reads the file named by ReadCLUTConfFile. The event is sent whether the file or the built-in
// tables were used, as the tables may have changed either way.
void MainForm::ReLoadCLUTConfFile()
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    if (!prefs.ReadFile())
        prefs.InitCLUT();
    CLumoRootNode::Send(NLumoRootEvent::ColourTablesReloaded);
}

// Sets both mode pointers together and shows the shortened name on the button. A null model clears
// them and brings back the plain "Mode" caption.
void MainForm::SetModeProcedure(CKzoModelDiagram* pModel, const std::wstring& strName)
{
    m_pModeProcedure = pModel;
    m_pWorkbenchModeProcedure = pModel;
    m_pRibbon->Button(QStringLiteral("Home"), QStringLiteral("Mode"))
        ->setText(pModel != nullptr ? QString::fromStdWString(FormatTextWithDots(strName, kModeCaptionLength)) : QStringLiteral("Mode"));
}

// Keeps the Mode button in step with its procedure, then tells the listeners. Only a change to the
// chosen model touches the button, and an added space leaves it as it is.
void MainForm::OnProcedureSpaceChanged(CKzoModelDiagram* pModel, int nIndex, int nChange, const std::wstring& strName)
{
    ScheduleExplorerRebuild();
    if (pModel != nullptr && pModel == m_pModeProcedure) {
        QToolButton* const pMode = m_pRibbon->Button(QStringLiteral("Home"), QStringLiteral("Mode"));
        if (nChange == SProcedureSpaceChange::kRenamed) {
            pMode->setText(QString::fromStdWString(FormatTextWithDots(strName, kModeCaptionLength)));
        } else if (nChange == SProcedureSpaceChange::kClosedOrRemoved || nChange == SProcedureSpaceChange::kTypeChanged) {
            // The model may be about to go or no longer fit the mode, so the pointers to it are
            // dropped here, before the event is sent.
            pMode->setText(QStringLiteral("Mode"));
            m_pModeProcedure = nullptr;
            if (m_pWorkbenchModeProcedure == pModel)
                m_pWorkbenchModeProcedure = nullptr;
        }
    }
    // -1 means that the space has no place in the list, so there is nothing to tell listeners; the
    // explorer and the Mode button have been dealt with by then.
    if (nIndex == -1)
        return;
    SProcedureSpaceChange change{pModel, nIndex, nChange};
    CLumoRootNode::Send(NLumoRootEvent::ProcedureSpaceChanged, &change);
}

// Reports a change of connection in the status bar and on standard error. A repeat of the state
// already shown returns early, so repeated reports do not fill the error stream.
void MainForm::ShowConnectionState(bool bConnected)
{
    if (m_bConnectionShown == bConnected)
        return;
    m_bConnectionShown = bConnected;
    const CHWConfigurationFile* const pConf = CHWConfigurationFile::GetInstance();
    SLumoHardwarePortSettings ports;
    pConf->GetLumoHWPortSettings(ports);
    // The link tries the loopback address when the configuration names none.
    std::wstring strAddress = pConf->GetSharcIP();
    if (strAddress.empty())
        strAddress = L"127.0.0.1";
    if (bConnected) {
        const std::wstring text = L"controller connected at " + strAddress;
        // This message goes away after kConnectedMessageMs, while the one for a lost connection
        // below has no time limit and stays until another text replaces it.
        statusBar()->showMessage(QString::fromStdWString(text), kConnectedMessageMs);
        WriteToStandardError(text);
        return;
    }
    const std::wstring text = platform::Format(L"no controller answers at %s (console port %d); Lumo keeps trying",
                                               strAddress.c_str(), ports.nConsolePort);
    statusBar()->showMessage(QString::fromStdWString(text));
    WriteToStandardError(text);
}


}  // namespace App
