#pragma once
// The main window of the acquisition program: the ribbon, a tabbed document area that the
// editors fill, the dock panels with the log and output lists, the status bar with the hardware
// state, the memory figures and the progress bar; and the face the library's classes call through
// (IMainFormCallbacks). It installs itself as that face while it lives.
//
// Threads: the user-interface thread (as every operation of the face), except where an operation
// says that any thread may call it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include "app/MainFormCallbacks.h"
#include "app/MainFormGalleries.h"
#include "app/MainFormMessages.h"
#include "app/MainRibbon.h"
#include "app/RibbonTabbedChildForm.h"
#include "platform/Guid.h"
#include "zam/TBase.h"
#include "zam/TWin.h"

class IProcessMemorySource;
class QDockWidget;
class QLabel;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPoint;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

class CDesktopMessages;
class CConfigVector;
class CKzoCompItemInfo;
class CKzoItem;

namespace platform {
struct DesktopMessage;
}

namespace App {

class CKeepAwake;
class CUiDispatcher;
class CWorkspaceStateListener;
class DashBoardForm;
struct tagSKzoItemObjectInstace;
using CompositeInstanceMap = std::map<std::wstring, tagSKzoItemObjectInstace>;   // as ObjectChangeInfo.h
class ForthEditorForm;
class RecentFilesControl;
struct SIHLProperties;
class MessageDisplayForm;
class MessageItemForm;
class ProcSpaceForm;
class WorkBenchForm;

class MainForm : public QMainWindow, public CTWin, public IMainFormCallbacks {
public:
    // How long the connected state stays in the status bar; the unconnected one stays.
    static constexpr int kConnectedMessageMs = 10000;

    // The probe this program instance drives; above 0 it is named in the caption.
    explicit MainForm(int nProbeID = 0, QWidget* parent = nullptr);
    ~MainForm() override;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // The caption for a probe id: "Lumo", or "Lumo Tandemo[<id>]" above 0.
    static std::wstring CaptionFor(int nProbeID);

    // How the progress bar looks: no width, a normal bar 400 wide, a running marquee 100 wide.
    enum EProgressStyle { kProgressNone = 1, kProgressNormal = 2, kProgressMarquee = 3 };
    static constexpr int kMemoryIntervalMs = 5000;
    static constexpr int kUiTimerIntervalMs = 20;
    // The "Mode" button shows this many characters of its procedure's name.
    static constexpr std::size_t kModeCaptionLength = 4;
    // Private bytes above this are not safe for the program.
    static constexpr uint64_t kMemorySafeLimit = uint64_t{1} << 31;
    static constexpr const wchar_t* kMemoryWarning =
        L"Application memory usage exceeds the safe level. Please close some Windows or Restart the Application.";
    static constexpr const wchar_t* kDecimalSymbolWarning =
        L"Lumo requires decimal symbol as '.' to work properly.\nGo to Control panel->Region and "
        L"Language->Formats->Numbers to set the decimal symbol and restart the software.";

    QMdiArea* DocumentArea() const { return m_pDocuments; }
    const CMainRibbon& Ribbon() const { return *m_pRibbon; }
    QListWidget* LogList() const { return m_pLogList; }
    QListWidget* OutputList() const { return m_pOutputList; }
    QListWidget* KzoChangesList() const { return m_pKzoChanges; }
    // The "Explorer" panel: the workbench and each procedure space with their items by id,
    // states and composites holding theirs. Any change only asks for a rebuild; the tree is
    // built once the current events are done, top nodes keeping whether they were open.
    QTreeWidget* ExplorerTree() const { return m_pExplorer; }
    void ScheduleExplorerRebuild();
    void RebuildExplorer();
    // An item node: its editor form in front, the item selected there.
    void OnExplorerItemActivated(QTreeWidgetItem* pNode);
    QDockWidget* Dock(const QString& title) const;
    QProgressBar* ProgressBar() const { return m_pProgressBar; }
    QLabel* PhysicalMemoryField() const { return m_pPhysicalMemory; }
    QLabel* VirtualMemoryField() const { return m_pVirtualMemory; }
    QLabel* MemoryWarningField() const { return m_pMemoryWarning; }
    QLabel* HardwareStatusField() const { return m_pHwStatus; }
    const QTimer& MemoryTimer() const { return m_memoryTimer; }
    const QTimer& UiTimer() const { return m_uiTimer; }

    // The log and output lists: one line each, the list scrolled to it; also on standard error.
    void AddToLog(std::wstring_view line);
    void AddToOutputLog(std::wstring_view line);
    void ClearLog();
    void ClearOutputLog();
    // Any thread: the line reaches the output list on the user-interface thread.
    void AddErrorToOutputLog(std::wstring_view line);
    // The "Kzo Parameters" panel's list.
    void ClearKzoChanges();
    void AddToKzoChanges(std::wstring_view line);

    // The progress bar; any thread. Showing and hiding wait until the bar changed; steps,
    // positions and captions are handed over without waiting. Showing makes the status bar
    // visible; hiding restores its visibility from before.
    void ShowProgressBar(bool bShow, int nStyle = kProgressNormal);
    void ShowMarqueeProgressBar(bool bShow);
    void StepProgressBar(int nStep);
    void SetProgressBarPos(int nPos);
    void SetProgressBarCaption(std::wstring_view caption) override;

    // What carries calls of other threads over; the application's unless a test puts its own.
    void SetDispatcher(CUiDispatcher* pDispatcher) { m_pDispatcher = pDispatcher; }
    // Where the memory figures come from; /proc/self/status unless a test puts its own.
    void SetMemorySource(std::unique_ptr<IProcessMemorySource> pSource);
    // The memory timer's tick: the figures into the status bar, the warning above the safe level.
    void OnMemoryTimer();
    // The user's decimal symbol; the system locale's unless a test puts its own.
    void SetDecimalSymbolProbe(std::function<QChar()> probe) { m_decimalProbe = std::move(probe); }
    // Tells the user once when the decimal symbol is not '.'.
    void CheckDecimalSymbol();

    CWnd* MainWindow() override { return this; }
    CMainFormMessages& MainFormMessages() override { return m_messages; }
    // Each line also goes to standard error as "Lumo: " + line.
    void AddLogLines(std::wstring_view line) override;
    void AddOutputLines(std::wstring_view line) override;
    void ForthReply(std::wstring_view line) override;
    void SelectAllInEditor() override;
    void DeleteInEditor() override;
    // The editing commands reach the selected editor form; the copied fragment stays here.
    void CutInEditor(KzoModelEditorForm& form) override;
    void CopyInEditor(KzoModelEditorForm& form) override;
    void PasteInEditor(KzoModelEditorForm& form) override;
    const std::wstring& EditorClipboard() const { return m_strClipboard; }
    void StopRunningProcedure() override;
    void OnStopCommand() override;
    std::vector<ProcSpaceForm*> GetProcSpaceForms() override;
    void OnProcedureSpaceFormChanged(ProcSpaceForm& form, int nChange) override;
    void AttachEditorForm(KzoModelEditorForm& form) override;
    // The procedure space's form out of the main window, shown, restored and in front; floating
    // with its attach tool button when bFloating.
    void ShowProcedureSpaceForm(CKzoModelDiagram* pDiagram, bool bFloating) override;
    // The workbench removes the entry when no item uses it; every editor's palette then reloads.
    void OnRemoveUserDefinedHWItem(CPaletteItem* pEntry) override;
    // The pin dialogs' changes reach every editor form.
    void OnItemPinConfigChanged(CKzoItemInfo* pInfo, CKzoItemObject* pObject, bool bShowHideOnly) override;
    void OnCompositeItemPinConfigChanged(CKzoItemInfo* pInfo, CKzoItemObject* pObject) override;
    void OnItemPinPosChanged(CKzoItemInfo* pInfo, CKzoItemObject* pPreview) override;
    // The workbench drawn again with its model's page.
    void ResetWorkBenchModel() override;
    // The validity icon of the form editing the diagram.
    void SetSpaceValidity(CKzoModelDiagram* pDiagram, bool bValid) override;
    // The editor form of the selected tab; null when the tab holds none.
    KzoModelEditorForm* SelectedEditor() const;
    WorkBenchForm* WorkbenchForm() const;
    CKzoModelDiagram* GetWorkbenchModel() const override;
    // The composite name dialog with the proposal: the typed name after OK, empty after Cancel
    // (the caller then keeps its proposal).
    std::wstring AskCompositeItemName(const std::wstring& strExisting, const std::wstring& strProposed) override;
    // "New Procedure Space": a form named "Procedure <n>" of the first procedure type.
    ProcSpaceForm* NewProcedureSpace();
    void RefreshPaletteEntry(CKzoItemInfo* pInfo) override;
    void ShowPlainMessage(std::wstring_view text) override;
    void SetExecutionState(intptr_t nState) override;
    void NotifyWorkspaceListeners(intptr_t nValue) override;
    void ShowNotificationMessage(std::wstring_view text) override;
    void SavePathChanged(intptr_t nPropertyId) override;
    void OnProcedureEnded() override;
    void OnHardwareItemsStarted() override;
    void OnHardwareStopped() override;
    void OnControllerAddressSet(intptr_t nReady) override;
    void OnConnectionState(bool bConnected) override;
    void OnRecompileAll() override;
    void OnReconnect() override;
    void ShowVersionConflict(const SLumoVersionConflictInfo& conflict) override;

    // The procedure spaces: their forms in the order they were made, with what names their
    // compiled script files.
    struct SProcedureSpace {
        std::wstring strName;
        int nProcedureId = 0;
        RibbonTabbedChildForm* pForm = nullptr;   // the form's owner is the window
        CKzoModelDiagram* pModel = nullptr;       // the form's; none while the form stands in
        std::wstring strType;                     // the procedure type
        int nValidation = 0;                      // 0 not validated, 1 valid, 2 invalid
        bool bTabClosed = false;                  // its tab stays hidden in the tabbed view
    };
    const std::vector<SProcedureSpace>& ProcedureSpaces() const { return m_procedureSpaces; }
    // A new procedure space's form as a tab, selected, its diagram named and typed.
    RibbonTabbedChildForm* CreateProcSpaceForm(const std::wstring& strName, int nProcedureId,
                                               const std::wstring& strType = {});
    // A "Procedure" gallery entry chosen: the tabbed view when the dashboard shows, and that
    // procedure's form in front.
    void OnProcedureChosen(int nIndex);
    // The "Procedure" gallery's drop-down, filled as before it opens.
    QMenu* ProcedureGalleryMenu() const;
    // Closes every procedure-space form and deletes its compiled script from "Scripts" in the
    // working folder; a name that would lead outside that folder deletes nothing and is logged.
    void ClearExistingForms();
    // Asks whether to remove the procedure space and removes it on Yes; false when kept.
    bool RemoveProcedureForm(RibbonTabbedChildForm* pForm);
    // Moves a form out of the tabbed area into a window of its own, and back.
    void DetachForm(RibbonTabbedChildForm* pForm);
    void AttachForm(RibbonTabbedChildForm* pForm);
    // The context menu of a tab: "Detach" (or "Attach to Main window"), and "Delete" for a
    // procedure space. Shown at the tab bar's position; it stays the window's until closed.
    QMenu* ShowTabContextMenu(RibbonTabbedChildForm* pForm, const QPoint& globalPos);
    // The form of the selected tab; null when none.
    RibbonTabbedChildForm* SelectedForm() const;
    RibbonTabbedChildForm* Workbench() const { return m_pWorkbench; }
    RibbonTabbedChildForm* Dashboard() const { return m_pDashboard; }
    // The dashboard as its own form; null before the window's first update.
    DashBoardForm* GetDashBoardForm() const;

    // The experiment's views: 0 the spaces as tabs, 1 the dashboard. The dashboard view hides the
    // attached spaces, disables the editing commands and hides the procedure-space entries; the
    // tabbed view brings them back and reselects the tab selected before.
    enum EExperimentView { kTabbedView = 0, kDashboardView = 1 };
    void SetIHDLView(int nView);
    int ExperimentView() const { return m_nExperimentView; }
    // Whether the model editor holds copied items; Paste follows it in the tabbed view.
    void SetClipboardData(bool bHasData);

    // A procedure space changed: the root node hears it (not for index -1) and the "Mode"
    // button follows its procedure: the new name (four characters and dots), or "Mode" again
    // when it closed, went or changed its type, the workbench's reference cleared with it.
    void OnProcedureSpaceChanged(CKzoModelDiagram* pModel, int nIndex, int nChange, const std::wstring& strName);
    // Tells the listeners of procedure spaces of the one made last (kAdded).
    void AnnounceLastProcedureSpace();
    // What choosing an entry of the "Mode" gallery sets: the workbench's mode procedure and the
    // button's caption.
    void SetModeProcedure(CKzoModelDiagram* pModel, const std::wstring& strName);
    CKzoModelDiagram* ModeProcedure() const { return m_pModeProcedure; }
    // The workbench's mode procedure; kept here until the workbench form lands.
    CKzoModelDiagram* WorkbenchModeProcedure() const { return m_pWorkbenchModeProcedure; }
    // The indicator, the root node's event and the status line of the controller link.
    void SetHwConnectionStatus(bool bConnected);
    // The colour tables read again from the display preferences, then every display told.
    void ReLoadCLUTConfFile();

    // --- The offline program and the other programs on the desktop bus ---
    // The endpoint the form hears the other programs on and tells them through (not owned; unset
    // or outliving the form); null: nothing heard, nothing told. The caption is published on it.
    void SetDesktopMessages(CDesktopMessages* pMessages);
    // The offline program StartOrqProcess starts ("LumoOrq" beside the program unless a test puts
    // its own) and a file its output goes to (empty: this program's).
    void SetOrqProgram(const std::filesystem::path& program, const std::filesystem::path& output = {});
    // The folders handed to the offline program: scan saving and automatic saving ("spmdata" in the
    // home folder until set).
    void SetScanSaveFolder(const std::wstring& strFolder) { m_strScanSaveFolder = strFolder; }
    void SetOmbrixFolder(const std::wstring& strFolder) { m_strOmbrixFolder = strFolder; }
    const std::wstring& ScanSaveFolder() const { return m_strScanSaveFolder; }
    const std::wstring& OmbrixFolder() const { return m_strOmbrixFolder; }
    // Starts the offline program attached, without a shell; the child record is made on the
    // first start. A second start finds the running one and ends itself.
    void StartOrqProcess();
    // The close request to the offline program, when this form started one.
    void SendCloseMSGToLumoOrq();
    // The child record: the id of the offline program this form started; none before a start
    // and after its closed notice.
    std::optional<int64_t> OrqProcess() const { return m_orqProcess; }
    // A page handed over by the offline program, into every scan-area window of the workbench.
    void OnLoadImageInScanAreaWnd(const std::wstring& strPath, const GUID& guid);
    void LoadImageInScanAreaWnd(CKzoItem* pItem, const std::wstring& strPath, const GUID& guid);

    // The version-conflict form, modal.
    void ShowWarningMessage(const SLumoVersionConflictInfo& conflict);
    // Any thread: the re-used message-display form, modeless (type 0 OK, 1 Yes and No).
    void OnShowMessageBoxNotification(int nType, std::wstring_view text);
    // A procedure's message item: a beep, then the re-used message-item form, modeless.
    void ShowMsgForm(CKzoItem* pItem);
    MessageItemForm* MessageItem() const { return m_pMessageItem; }
    MessageDisplayForm* MessageDisplay() const { return m_pMessageDisplay; }
    // The help menu's commands: the documentation folder (working folder, then beside the
    // program) or "No Documentation Folder Present"; the working folder; the about form.
    void OnDocumentation();
    void OnExploreWorkingFolder();
    void OnAbout();
    // The Forth console, modal, while the controller is connected.
    void OnCommandConsole();
    // The working folder of the model hub; the per-user data folder while no hub names one.
    static std::filesystem::path WorkingFolder();

    void InitialUpdate() override;
    void LoadRecentFileList() override;
    void ResetIHL() override;
    BOOL OpenIhlFile(const std::wstring& strPath, BOOL bNew, BOOL bPersistence, BOOL bSetName) override;
    BOOL SaveAllItems(const std::wstring& strPath, BOOL bModel, BOOL bPersistence) override;
    // The window's layout into the preference nodes (experiment path, ribbon, status bar,
    // placement, docks, offline program), and back out of them onto the window, which shows.
    void SetPersistence();
    void InitFromPersistence();

    // The current file name; also the workbench model's file name (empty for none) and the
    // history manager's experiment file.
    void SetIHLFileName(const std::wstring& strPath) override;
    std::wstring GetIHLFileName() const override { return m_strIHLFileName; }
    void SetModified(BOOL bModified) override { m_bModified = bModified; }
    // While the hardware runs, the pre-shutdown procedure runs and the hardware stops (waited for
    // up to a minute); then the layout stored, the persistence document written
    // (WriteEndOfSession), and the form closes without asking.
    void EndSession() override;
    // The object's dashboard panel comes and goes with it.
    void OnItemAddedCallBack(CKzoItemObject* pObject) override;
    void OnItemRemovingCallBack(CKzoItemObject* pObject) override;
    void OnItemRemovedFromKzo(CKzoItemObject* pObject) override;
    // The model-editor forms come with their own window; nothing to re-parent before.
    void DetachChildForm(IModelEditorForm*) override {}
    // Every scan-area window of the workbench showing a channel of the item lets it go.
    void OnSAWNotifyChannelDispayItemRemoved(CChDispItem* pItem) override;
    void OnSAWNotifyChannelDisplayItemModified(CChDispItem* pItem) override;
    // The item displays, dock panels and the outside program's procedure commands come with
    // their forms.
    // A pin shown, hidden, renamed or wired: the editor showing the object draws it again.
    void OnItemPinPropertyChangeCallBack(CKzoItemObject* pObject) override;
    void InvokeOnItemPropertyChangeCallBack(CKzoItemObject* pObject, intptr_t nProperty) override;
    // A value range of the sweep and PLL kinds changed: the root node's 49 or 50.
    void OnItemPropertyMinMaxChangeCallBack(CKzoItemObject* pObject, intptr_t nIdentifier) override;
    // The scan page's default save folder changed: the root node's 48.
    void OnDefaultSavePathChangeCallBack() override;
    void OpenGraphDisplayUI(CKzoItem*) override {}
    void OnMessageItemNotification(CKzoItem* pItem) override;
    // The dock window of a docking item's dashboard page shows or hides.
    void SetDockPanelVisibility(CKzoItemObject* pObject, bool bVisible) override;
    // The tokens: the command word, the procedure name, the value.
    bool InvokeOnProcedureManipulationExternalCmdCallBack(int nCommand, const std::vector<std::wstring>& tokens,
                                                          std::wstring& strError) override;
    std::list<CKzoItem*>* GetWBItemList() override { return nullptr; }
    std::vector<CKzoModelDiagram*> GetProcedureSpaceDiagrams() override;
    // The last instance of an experiment's composite went: its palette entry and files go.
    void OnRemoveIHLCompositeItem(CKzoItemInfo* pInfo, bool bProcedureSpace) override;
    // The form editing the composite's copy closes.
    void CloseOpenComposite(CKzoItemObject* pComposite) override;
    // Every composite of the procedure, also inside its state and loop items, has its open
    // editor closed.
    void CheckForCompItemInProcedure(CKzoModelDiagram* pProcedure);
    // A composite type renewed: the palettes show its entry as it is now.
    void OnUpdateLumoCompositeItem(CKzoItemInfo* pInfo, bool bAction) override;
    void OnUpdateIHLCompositeItem(CKzoItemInfo* pInfo, bool bAction) override;
    // Every editor form loads its palette again.
    void UpdateCompositeItemPalettes() override;
    bool IsLoadingIHLFile() const override { return m_bLoadingIHLFile; }
    // Opening an experiment file sets it for the time of the read.
    void SetLoadingIHLFile(bool bLoading) { m_bLoadingIHLFile = bLoading; }
    // The composites of the descriptor in every open diagram take the new GUID and are collected
    // under it.
    void FindAndReplaceCompositeItemGUID(CKzoCompItemInfo* pInfo, const GUID& guidNew,
                                         CompositeInstanceMap& instances) override;
    // Opens the composite's editing copy in a form of its own; its closing ends the edit.
    void OnShowCompositeDiagram(CKzoItemObject* pComposite) override;
    // The editor forms the window holds: the workbench, the procedure spaces and the others.
    std::vector<KzoModelEditorForm*> EditorForms() const;

    // The initialise and shut-down sequence comes with the ribbon's hardware commands; until
    // then the form shows only the progress the workspace's threads report.
    void ShowProgress(std::wstring_view caption) override;
    void SetProgressPosition(int nPercent) override { SetProgressBarPos(nPercent); }
    void AdvanceProgress(int nStep) override { StepProgressBar(nStep); }
    void HideProgress() override { ShowProgressBar(false); }
    void OnProcedureExecutionStart() override;
    void OnProcedureExecutionFail() override;
    void OnCompileProceduresComplete() override;
    void SetModelFormInvalid(CKzoModelDiagram*) override {}
    BOOL IsShutdownInProgress() override { return m_session.bShuttingDown ? TRUE : FALSE; }
    void SetShutdownProcRunning() override { m_session.bShutdownInitiated = true; }
    void SetScanSavePath(const std::wstring& strPath) override { m_strScanSaveFolder = strPath; }
    std::wstring GetDefaultSaveFolder() override { return m_strScanSaveFolder; }

    // --- The hardware session: "Initialize", "Start", "Stop", "Shutdown" and leaving ---
    static constexpr const wchar_t* kGlobalProcedureType = L"Global Procedure";
    static constexpr const wchar_t* kValidatingCaption = L"Validating Hardware space...";
    static constexpr const wchar_t* kShuttingDownCaption = L"Shutting down...";
    static constexpr const wchar_t* kShutdownQuestion = L"Are you sure you wish to shutdown the Lmq?";
    static constexpr const wchar_t* kInitInProgress =
        L"IHL initialize is in progress.\nPlease wait until the initialization completes.\n";
    static constexpr const wchar_t* kExitQuestion = L"Do you want to exit Lumo?";
    // How long the end of a session waits for the hardware to stop.
    static constexpr int kEndSessionStopWaitMs = 60000;
    // 0 not connected, 1 initialising, 2 connected, 3 shutting down, 4 connected while exiting.
    enum EHWRunningState { kHWNotConnected = 0, kHWInitialising = 1, kHWConnected = 2, kHWShuttingDown = 3, kHWExiting = 4 };
    int GetHWRunningState() const override;
    BOOL GetRunning() const;
    BOOL InitInProgress() const { return m_session.bInitialising ? TRUE : FALSE; }
    // The ribbon's buttons.
    void OnInitialize();
    void OnShutdown();
    void OnStartExecution();
    BOOL ConnectHardware(BOOL bRunPostInit);
    // TRUE when the shut-down already completed.
    BOOL DisconnectHardware(BOOL bRunPreShutdown);
    void CompleteShutdown();
    BOOL RunPostInitProcedure();
    BOOL RunModeProcedure();
    BOOL RunPreShutdownProcedure();
    void OnInitOrShutdownProcComplete();
    BOOL StartProcedureExecution(KzoModelEditorForm* pForm, BOOL bSaveFirst);
    BOOL StopProcedureExecution(BOOL bFinal);
    void UpdateControls();
    void SetInitializeBtnState();
    void UpdateProcedureExecutionControls(KzoModelEditorForm* pForm);
    // Only the selected model editor whose own procedure runs shows a close button (closing it
    // stops that run); the workbench's never does.
    bool IsTabClosable(const RibbonTabbedChildForm* pForm) const;
    void UpdateTabClosing();
    // The tab's close button: the form hides but stays among the procedure spaces.
    void CloseTab(QMdiSubWindow* pWindow);
    // TRUE: the window may close now.
    BOOL OnApplicationExit();
    // A "Mode" gallery entry chosen: the workbench's mode procedure, started when the hardware runs.
    void OnModeChosen(int nIndex);
    KzoModelEditorForm* RunningProcedureForm() const;
    // Whether the machine is kept awake (the hardware runs).
    bool IsKeepingAwake() const;

    // --- Model events ---
    // TRUE when the object may leave the workbench: no procedure refers to it, or the user agrees.
    BOOL ValidateHWItemRemoval(CKzoItemObject* pObject);
    // The procedure spaces whose procedure refers to the item, in their order.
    std::vector<std::wstring> ProceduresReferring(const CKzoItem* pItem) const;
    // The delete command of the selected editor form.
    void OnDelete();
    static constexpr const wchar_t* kSubItemsQuestion = L"This object has sub-items. Are you sure you want to delete it?";
    static constexpr const wchar_t* kWarningCaption = L"Lumo Warning";
    // 0 start, 1 stop, 2 pause ("true") or resume; FALSE with the reason in strResponse.
    BOOL OnProcedureManipulationExternalCmdCallBack(int nCommand, const std::wstring& strProcedure,
                                                    const std::wstring& strValue, std::wstring& strResponse);
    void OnItemPropertyChangeCallBack(CKzoItemObject* pObject, intptr_t nProperty);
    // The drop-down of a "Channel Display" button of the Window page, rebuilt before it opens:
    // "New" (a display of the kind's first data item) or "None", one entry per open display, and
    // for images one per image channel; its entries and tags go when it closes.
    QMenu* ChannelDisplayMenu(const QString& caption) const;
    void AddChannelDisplayMenuBarItems(QMenu& menu, int nChannelType);
    BOOL IsModified() const { return m_bModified; }

    // --- Experiment documents, procedure spaces alone, sessions and recent files ---
    static constexpr const wchar_t* kOpenFilter = L"IHDL Files (*.ihl)|*.ihl||";
    static constexpr const wchar_t* kSaveFilter = L"IHL Files (*.ihl)|*.ihl||";
    static constexpr const wchar_t* kSaveTitle = L"Save IHL File As";
    static constexpr const wchar_t* kProcSpaceFilter = L"Procedure Space Files (*.ihl)|*.ihl||";
    static constexpr const wchar_t* kSessionFilter = L"Session Files (*.shl)|*.shl||";
    static constexpr const wchar_t* kQuickSaveFile = L"Current.ihl";
    static constexpr const wchar_t* kSaveQuestion = L"Do you want to save experiment?";
    static constexpr const wchar_t* kSaveFailed = L"The experiment could not be saved to %s.\nThe file and its backups are as they were.";
    static constexpr const wchar_t* kValidationFailed = L" Open failed.\nError: Item validation failed";
    static constexpr const wchar_t* kProcedureExists = L"Procedure already exists.";
    static constexpr const wchar_t* kVersionNotSupported = L"Ihl version not supported";
    static constexpr uint32_t kErrorItemValidation = 50;
    static constexpr uint32_t kErrorProcedureExists = 80;
    // The open dialog of experiments (after offering to save the current one) or of procedure
    // spaces; the chosen file opens.
    void FileOpen(bool bExperiment);
    // Asks to save a modified experiment; FALSE when a save dialog was cancelled or the save failed.
    BOOL SaveExperiment();
    // The save command: asks for a path without a file name or with bSaveAs. The new content is
    // complete before the backups move ("_backup1" over "_backup2", the old file to "_backup1")
    // and the file is replaced; on failure nothing changes, the editors stay modified and the
    // user is told. FALSE when cancelled or failed.
    BOOL SaveAllItems(bool bSaveAs);
    // The two backup generations of the path and the staged new content put in place, in that
    // order; false (nothing changed, the staged file gone) when a step fails.
    static bool BackUpIHLFileBeforeSave(const std::filesystem::path& path, const std::filesystem::path& staged);
    static std::filesystem::path BackupPath(const std::filesystem::path& path, int nGeneration);
    // Before a run: everything to "Current.ihl" in the working folder, the modified state kept.
    void SaveCurrentIhl();
    bool IsModelEditorModified() const;
    // A new, empty, unnamed experiment.
    void CreateNewIHDLProject();
    void OnNewWorkBench();
    // The delivered default experiment as a new, unnamed, unmodified experiment; a missing or
    // unreadable file is told in the output list and the empty workbench stays.
    void LoadDefaultIhlFile(const std::wstring& strPath);
    // The name the workbench form and the dashboard show.
    void SetNewFileName(const std::wstring& strName);
    void GetIHLProperties(SIHLProperties& properties) const;
    void UpdateIHLProperties(const SIHLProperties& properties);
    // A procedure space's form for a model read from a file (it keeps name, index and id), or a
    // new "Procedure <n>" with the next procedure id for none.
    ProcSpaceForm* CreateProcSpaceForm(const CTRefPtr<CKzoModelDiagram>& pModel);
    // The selected procedure space written alone to a chosen file.
    bool SaveAsProcSpace();
    bool IsProcedureExists(const GUID& guid) const;
    bool IsProcedureGUIDOpen(const GUID& guid) const override { return IsProcedureExists(guid); }
    ProcSpaceForm* GetProcedureSpaceFromGUID(const GUID& guid) const;
    ProcSpaceForm* GetProcedureSpaceFromID(int nProcedureId) const;
    ProcSpaceForm* GetProcedureSpaceFromProcName(const std::wstring& strName) const;
    // "Save Session..." and "Open Session...".
    void OnSaveSession();
    void OnOpenSession();
    // A session file read as persistence document, then the experiment it names; FALSE when the
    // session does not read.
    BOOL OpenSession(const std::wstring& strPath);
    void AddToRecentFileList(const std::wstring& strPath);
    void UpdateRecentFileList();
    void ClearRecentFileList();
    RecentFilesControl* RecentFiles() const;
    // A recent-files panel item: the current experiment offered for saving first.
    BOOL OpenRecentFile(const std::wstring& strPath);
    // "Export Support Files".
    void OnExportSupportFiles();
    // The persistence document at the end of a session: with the model inside when the
    // experiment is unnamed or modified (and then no experiment named); the experiment's file
    // is never written here.
    BOOL WriteEndOfSession(const std::wstring& strPersistencePath);
    // The message of a failed open by the last error (50, 80, 1756; nothing for others).
    void ShowOpenFailure(const std::wstring& strPath, bool bNew);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    // Escape that no child took stops the running procedure (OnEscapeKey).
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    static void WriteToStandardError(std::wstring_view line);
    void MakeDocks();
    // The drop-downs of "Procedure", "Mode" and "Panels", filled each time before they open.
    void ConnectDropDowns();
    void ConnectTabContextMenu();
    // The ribbon's editing commands and "New Procedure Space" to the editors.
    void ConnectEditorCommands();
    // The "Show Panel" entries.
    void ConnectShellCommands();
public:
    // Escape: the running procedure's action items stop; the state goes idle when the model
    // tells the end.
    void OnEscapeKey();
    // Hides and shows again the panel of a "Show Panel" entry ("Property Bar" and "Palette" of the
    // selected editor, "Output", "Log", "Recent Files", "Status Bar"); false for an unknown one.
    bool ShowPanel(const QString& entry);
private:
    void AddAsTab(RibbonTabbedChildForm* pForm);
    // The compiled script of a procedure inside "Scripts" of the working folder; nullopt (with a
    // log line) when the name would lead outside it.
    std::optional<std::filesystem::path> CompiledScriptFile(const std::wstring& strName, int nProcedureId);
    // The window closes: the memory timer stops, the procedure spaces close with their scripts,
    // every channel display closes and the workbench goes.
    void CloseWindow();
    // The procedure spaces and the workbench's items as the drop-downs list them; no items
    // until the workbench lands.
    std::vector<SProcedureEntry> ProcedureEntries() const;
    std::vector<SPanelItem> PanelItems() const;
    // A "Panels" entry checked takes the item's panel out of its dock, unchecked docks it.
    void OnPanelsMenuEntry(int nIndex, bool bOutOfDock);
    // The dashboard of the workbench's model, its layout kept through the workbench form.
    DashBoardForm* MakeDashboard(WorkBenchForm& workbench);
    // The dashboard follows the experiment: its workbench page shows the workbench's current model
    // and a procedure space that goes takes its page with it (user-interface thread).
    void ResetDashboard();
    void RemoveDashboardProcedure(CKzoModelDiagram* pModel);
    static std::vector<std::wstring> ProcedureTypes();
    void MakeStatusBar();
    // Runs the function on the user-interface thread: at once there, else through the
    // application's dispatcher (waiting for it when bWait); dropped without a dispatcher.
    void OnUiThread(std::function<void()> function, bool bWait);
    void ApplyProgressBar(bool bShow, int nStyle);
    // The display preferences from "OrqConf.xml" in the working folder, else the built-in tables.
    static void ReadCLUTConfFile(const std::filesystem::path& workingFolder);
    // The status bar's picture of the controller link; empty when the picture is missing.
    void SetHwConnectionStatusImage(bool bConnected);
    // The history manager appears with the controller, after the experiment of the start opened.
    void TellHistoryTheExperiment() const;
    // The controller link's state in words: to standard error on every change, and while no
    // controller answers also in the status bar's message field.
    void ShowConnectionState(bool bConnected);

    const int m_nProbeID;
    CMainFormMessages m_messages{*this};
    // The widgets are the window's children.
    QMdiArea* m_pDocuments = nullptr;   // the central widget
    std::unique_ptr<CMainRibbon> m_pRibbon;
    std::vector<QDockWidget*> m_docks;
    QTreeWidget* m_pExplorer = nullptr;
    QTimer m_explorerRebuild;   // single shot: many changes in a row rebuild the tree once
    QListWidget* m_pLogList = nullptr;
    QListWidget* m_pOutputList = nullptr;
    QListWidget* m_pRecentFiles = nullptr;
    QListWidget* m_pKzoChanges = nullptr;
    QLabel* m_pHwStatus = nullptr;
    QLabel* m_pMemoryWarning = nullptr;
    QLabel* m_pPhysicalMemory = nullptr;
    QLabel* m_pVirtualMemory = nullptr;
    QProgressBar* m_pProgressBar = nullptr;
    bool m_bLoadingIHLFile = false;
    QWidget* m_pChildFormHolder = nullptr;   // 1 x 1 at (-1, -1): holds detached child forms
    bool m_bStatusBarVisibleBeforeProgress = true;
    bool m_bProgressShown = false;
    QTimer m_uiTimer;       // made, never started here
    QTimer m_memoryTimer;
    std::unique_ptr<IProcessMemorySource> m_pMemorySource;
    std::function<QChar()> m_decimalProbe;
    std::vector<SProcedureSpace> m_procedureSpaces;
    RibbonTabbedChildForm* m_pWorkbench = nullptr;   // the window's
    RibbonTabbedChildForm* m_pDashboard = nullptr;   // the window's
    ForthEditorForm* m_pForthConsole = nullptr;        // the window's; made on first use
    MessageItemForm* m_pMessageItem = nullptr;         // the window's; made on first use
    MessageDisplayForm* m_pMessageDisplay = nullptr;   // the window's; made on first use
    CKzoModelDiagram* m_pModeProcedure = nullptr;           // the one the "Mode" button shows
    CKzoModelDiagram* m_pWorkbenchModeProcedure = nullptr;
    bool m_bFormCancel = true;
    int m_nExperimentView = kDashboardView;
    bool m_bClipboardData = false;
    std::wstring m_strClipboard;   // the editors' copied fragment
    int m_nNewProcedures = 0;
    QPointer<RibbonTabbedChildForm> m_pTabbedSelection;   // the tab selected when the tabs hid   // false while ClearExistingForms closes the children
    CUiDispatcher* m_pDispatcher = nullptr;   // not owned; outlives the form
    std::wstring m_strIHLFileName;      // empty: the experiment is unnamed
    std::wstring m_strHistoryIhlFile;   // the experiment file a scan's history keeps
    BOOL m_bModified = FALSE;
    std::optional<bool> m_bConnectionShown;   // the state last told; none before the first
    // The experiment documents.
    void ConnectDocumentCommands();
    // Writes the document to strWritePath; the models take strModelPath as their file name.
    BOOL WriteExperiment(const std::wstring& strWritePath, const std::wstring& strModelPath, bool bModel,
                         bool bPersistence);
    void SetEditorsModified(bool bModified);
    // Closes the procedure spaces and channel displays, resets the workbench and the numbering.
    void ClearExperiment();
    GUID m_guidExperiment{};           // the experiment's GUID as last read or written
    int m_nNextProcedureId = 0;        // the id the next procedure space takes
    std::wstring m_strRecentToShow;    // the file last added to the recent-file list
    // The offline program and the desktop bus.
    void OnCopyData(const platform::DesktopMessage& message);
    void OnOrqClosed();
    CDesktopMessages* m_pDesktopMessages = nullptr;   // not owned
    QMetaObject::Connection m_titleConnection;
    std::filesystem::path m_orqProgram;   // empty: "LumoOrq" beside the program
    std::filesystem::path m_orqOutput;
    std::wstring m_strScanSaveFolder;   // the scan pages' save folder, also told to the offline program
    std::wstring m_strOmbrixFolder;
    std::optional<int64_t> m_orqProcess;   // the child record
    // The hardware session.
    struct SSession {
        bool bInitialising = false;
        bool bRunPostInit = false;
        bool bShuttingDown = false;
        bool bShutdownInitiated = false;
        bool bExiting = false;
        bool bClosingAllowed = false;   // the close asks nothing more
        QPointer<QObject> pRunningForm;   // a KzoModelEditorForm
    };
    SSession m_session;
    std::unique_ptr<CConfigVector> m_pKzo;   // the hub's model of the connected workbench
    std::unique_ptr<CKeepAwake> m_pKeepAwake;
    std::unique_ptr<CWorkspaceStateListener> m_pStateListener;   // the controls follow the workspace
    // Context of the tab-selection hook: it goes with the members, before the window's own end
    // closes the tabs.
    std::unique_ptr<QObject> m_pTabSelection;
    void ConnectSessionCommands();
    void ConnectChannelDisplayMenus();
    KzoModelEditorForm* ProcedureFormOf(CKzoModelDiagram* pModel) const;
    void NotifyExternalPrograms();
    static bool IsHardwareItemObject(CKzoItemObject* pObject);
    // A measure item placed in a model gets its channel displays.
    static void AnnounceMeasureItem(CKzoItemObject* pObject);
};

}  // namespace App
