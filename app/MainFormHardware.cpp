// The main form's hardware session: "Initialize" validates and connects the workbench, has every
// procedure compiled and runs the post-initialise and mode procedures; "Start" and "Stop" run the
// selected procedure; "Shutdown" and leaving the program run the pre-shutdown procedure first.

#include "app/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QToolButton>

#include <functional>
#include <list>
#include <string>
#include <string_view>

#include "app/DashBoardForm.h"
#include "app/KeepAwake.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/LApplication.h"
#include "app/LWorkspaces.h"
#include "app/LumoRootNode.h"
#include "app/ProcSpaceForm.h"
#include "app/WorkBenchForm.h"
#include "app/WorkspaceStateListener.h"
#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

// The result is null when there is no interface or it is not an execution manager, so each caller
// tests it before use.
IExecutionManager* SessionManager() { return dynamic_cast<IExecutionManager*>(KzoInterface::GetYodInterface()); }

bool ControllerConnected()
{
    IExecutionManager* const pManager = SessionManager();
    return pManager != nullptr && pManager->GetControllerConnectionStatus();
}

bool GlobalStateRunning()
{
    IExecutionManager* const pManager = SessionManager();
    return pManager != nullptr && pManager->IsGlobalStateRunning();
}

// Restores the cursor however the scope is left.
struct SWaitCursor {
    // Override cursors form a stack in Qt, so each set needs exactly one restore; a copy of this
    // object would restore twice, hence the deleted copy operations.
    SWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~SWaitCursor() { QApplication::restoreOverrideCursor(); }
    SWaitCursor(const SWaitCursor&) = delete;
    SWaitCursor& operator=(const SWaitCursor&) = delete;
};

// Every external-program command receiver of the items, inside composites too.
void ForEachCommandReceiver(const std::list<CKzoItem*>& items, const std::function<void(CExternalCmdReceiverItem&)>& function)
{
    for (CKzoItem* pItem : items)
        if (auto* const pReceiver = dynamic_cast<CExternalCmdReceiverItem*>(pItem))
            function(*pReceiver);
}

}  // namespace

void MainForm::ConnectSessionCommands()
{
    const QString home = QStringLiteral("Home");
    // A checkable button flips its own check mark on a click, before the handler runs. The
    // handlers and UpdateControls therefore set the mark again from the session's flags.
    for (const char* caption : {"Initialize", "Shutdown"})
        m_pRibbon->Button(home, QString::fromLatin1(caption))->setCheckable(true);
    QObject::connect(m_pRibbon->Button(home, QStringLiteral("Initialize")), &QToolButton::clicked, this, [this] { OnInitialize(); });
    QObject::connect(m_pRibbon->Button(home, QStringLiteral("Shutdown")), &QToolButton::clicked, this, [this] { OnShutdown(); });
    QObject::connect(m_pRibbon->Button(home, QStringLiteral("Start")), &QToolButton::clicked, this, [this] { OnStartExecution(); });
    QObject::connect(m_pRibbon->Button(home, QStringLiteral("Stop")), &QToolButton::clicked, this,
                     [this] { StopProcedureExecution(FALSE); });
    // The selected tab's form decides the execution controls.
    m_pTabSelection = std::make_unique<QObject>();
    // m_pTabSelection is the connection's context object, so destroying it cuts the connection.
    // When no editor is selected, the form of the running procedure decides instead.
    QObject::connect(m_pDocuments, &QMdiArea::subWindowActivated, m_pTabSelection.get(), [this] {
        KzoModelEditorForm* pForm = SelectedEditor();
        UpdateProcedureExecutionControls(pForm != nullptr ? pForm : RunningProcedureForm());
    });
    m_pKeepAwake = std::make_unique<CKeepAwake>([this](std::wstring_view line) { AddToLog(line); });
    m_pStateListener = std::make_unique<CWorkspaceStateListener>([this](int, void*) { UpdateControls(); });
    m_pStateListener->Register();
}

// Null when no run is recorded or the recorded form is not a model editor.
KzoModelEditorForm* MainForm::RunningProcedureForm() const
{
    return dynamic_cast<KzoModelEditorForm*>(m_session.pRunningForm.data());
}

bool MainForm::IsKeepingAwake() const { return m_pKeepAwake != nullptr && m_pKeepAwake->IsRequested(); }

BOOL MainForm::GetRunning() const
{
    // Peek may give null, which counts as not connected.
    const CLWorkspaces* const pWorkspaces = CLWorkspaces::Peek();
    return pWorkspaces != nullptr && pWorkspaces->IsHardwareConnected() ? TRUE : FALSE;
}

int MainForm::GetHWRunningState() const
{
    // The order matters: hardware can already be connected while initialising and is still
    // connected while shutting down, so the two phases are tested before the connection. A
    // shutdown also hides kHWExiting.
    if (m_session.bInitialising)
        return kHWInitialising;
    if (m_session.bShuttingDown)
        return kHWShuttingDown;
    if (!GetRunning())
        return kHWNotConnected;
    return m_session.bExiting ? kHWExiting : kHWConnected;
}

KzoModelEditorForm* MainForm::ProcedureFormOf(CKzoModelDiagram* pModel) const
{
    if (pModel == nullptr)
        return nullptr;
    for (const SProcedureSpace& space : m_procedureSpaces)
        if (space.pModel == pModel)
            return dynamic_cast<KzoModelEditorForm*>(space.pForm);
    return nullptr;
}

// --- Initialising ---

void MainForm::OnInitialize()
{
    // The click has already flipped the check mark; a second click during initialising only puts
    // it back.
    if (m_session.bInitialising) {
        SetInitializeBtnState();
        return;
    }
    ConnectHardware(TRUE);
    SetInitializeBtnState();
}

// Begins the connection and does not wait for the session to be ready. After TRUE, bInitialising
// stays set until OnInitOrShutdownProcComplete clears it or the link is lost. FALSE means already
// connected, no workbench, a model that failed validation or a connection that was refused.
BOOL MainForm::ConnectHardware(BOOL bRunPostInit)
{
    CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    CKzoModelDiagram* const pWorkbench = GetWorkbenchModel();
    if (pWorkspaces->IsHardwareConnected() || pWorkbench == nullptr)
        return FALSE;
    // Validation comes before the progress display, so a failure here has nothing to hide again.
    if (!pWorkbench->ValidateCurrentModel())
        return FALSE;
    ShowProgress(kValidatingCaption);

    const std::list<CKzoItem*>& hwItems = pWorkbench->GetChildItemList();
    WorkBenchForm* const pWorkbenchForm = WorkbenchForm();
    const CKzoModelDiagram* const pInit = pWorkbenchForm != nullptr ? pWorkbenchForm->GetInitModelDiagram() : nullptr;
    const CKzoModelDiagram* const pShutdown = pWorkbenchForm != nullptr ? pWorkbenchForm->GetShutDownModelDiagram() : nullptr;
    // Read once, before the flag is set to true further down, because ConnectHardware must be told
    // the state from before this call.
    const bool bCompiled = pWorkbench->AreProceduresCompiled();
    // The workbench's flag decides for all procedures: when it is not set, each procedure space is
    // marked as not compiled too, and the manager forgets its words.
    if (!bCompiled) {
        for (CKzoModelDiagram* pProcedure : GetProcedureSpaceDiagrams())
            pProcedure->SetProceduresCompiled(false);
        if (IExecutionManager* const pManager = SessionManager())
            pManager->ForgetWords();
    }
    if (!m_pKzo)
        m_pKzo = std::make_unique<CConfigVector>();
    // The hardware's start tells the history this experiment; an unnamed delivered one too.
    m_pKzo->SetFileName(m_strHistoryIhlFile);
    // A missing initialise or shutdown diagram is passed as a null list; the workbench's own items
    // are passed in any case.
    const BOOL bConnected = pWorkspaces->ConnectHardware(m_pKzo.get(), hwItems, pInit ? &pInit->GetChildItemList() : nullptr,
                                                         pShutdown ? &pShutdown->GetChildItemList() : nullptr,
                                                         bCompiled ? TRUE : FALSE);
    pWorkbench->SetProceduresCompiled(true);
    m_session.bInitialising = bConnected != FALSE;
    // Kept for later, because the post-initialise procedure can start only after compiling;
    // OnCompileProceduresComplete reads it then.
    m_session.bRunPostInit = bConnected != FALSE && bRunPostInit != FALSE;
    if (bConnected) {
        if (pWorkbenchForm != nullptr)
            pWorkbenchForm->OnConnectHardware();
        // The matching Release is in CompleteShutdown.
        m_pKeepAwake->Acquire();
    } else {
        HideProgress();
    }
    pWorkspaces->UpdateControls();
    UpdateControls();
    return bConnected;
}

void MainForm::OnHardwareItemsStarted()
{
    CLWorkspaces::Instance()->CompileProcedures(GetProcedureSpaceDiagrams());
    if (IExecutionManager* const pManager = SessionManager()) {
        pManager->UpdateShutdownStatetoHW(0);
        pManager->UpdateIHLHGUIDtoHW();
    }
}

// When the post-initialise procedure starts, initialising stays open and OnProcedureEnded or
// OnProcedureExecutionFail closes it. When it is not wanted, is missing or cannot start, no such
// call would follow, so the phase is closed here.
void MainForm::OnCompileProceduresComplete()
{
    if (m_session.bRunPostInit && RunPostInitProcedure())
        return;
    OnInitOrShutdownProcComplete();
}

BOOL MainForm::RunPostInitProcedure()
{
    if (!m_session.bRunPostInit)
        return FALSE;
    WorkBenchForm* const pWorkbench = WorkbenchForm();
    return pWorkbench != nullptr ? StartProcedureExecution(pWorkbench->GetInitProcForm(), FALSE) : FALSE;
}

// The mode procedure set on the main form comes first; the workbench form's own one is used only
// when the first has no editor form among the procedure spaces.
BOOL MainForm::RunModeProcedure()
{
    KzoModelEditorForm* pForm = ProcedureFormOf(m_pWorkbenchModeProcedure);
    if (pForm == nullptr)
        if (WorkBenchForm* const pWorkbench = WorkbenchForm())
            pForm = pWorkbench->GetModeProcForm();
    return pForm != nullptr ? StartProcedureExecution(pForm, FALSE) : FALSE;
}

void MainForm::OnProcedureExecutionStart()
{
    // Runs outside the two phases, such as those from the Start button or a mode procedure, show
    // no progress bar.
    if (!m_session.bInitialising && !m_session.bShuttingDown)
        return;
    ShowMarqueeProgressBar(true);
    SetProgressBarCaption(platform::Format(L"Running %s procedure", m_session.bInitialising ? L"post-initialize" : L"pre-shutdown"));
}

void MainForm::OnProcedureEnded()
{
    // The final stop comes first because it clears the running form. The completion below may
    // start the mode procedure and record its form, which a later final stop would wipe out.
    StopProcedureExecution(TRUE);
    NotifyExternalPrograms();
    if (m_session.bInitialising || m_session.bShutdownInitiated)
        OnInitOrShutdownProcComplete();
}

void MainForm::NotifyExternalPrograms()
{
    if (CKzoModelDiagram* const pWorkbench = GetWorkbenchModel())
        ForEachCommandReceiver(pWorkbench->GetChildItemList(),
                               [](CExternalCmdReceiverItem& item) { item.SendStatusNotification(EXT_CMD_NOTIFY_PROCEDURE, 0); });
}

// A procedure that fails does not hold up its phase: initialising or shutting down goes on as if
// there had been nothing to run.
void MainForm::OnProcedureExecutionFail()
{
    if (m_session.bInitialising || m_session.bShuttingDown)
        OnInitOrShutdownProcComplete();
}

// Closes whichever phase is open: initialising ends here and hands over to the mode procedure,
// while shutting down goes on to disconnect the hardware. With no phase open it only hides the
// progress display.
void MainForm::OnInitOrShutdownProcComplete()
{
    HideProgress();
    if (m_session.bInitialising) {
        // Both flags are cleared before the mode procedure starts. Otherwise its start would be
        // captioned as post-initialize and its end would complete initialising a second time.
        m_session.bInitialising = false;
        m_session.bRunPostInit = false;
        CLWorkspaces::Instance()->UpdateControls();
        UpdateControls();
        RunModeProcedure();
        return;
    }
    // bShuttingDown stays set through the disconnection; CompleteShutdown clears it once the
    // hardware has stopped.
    if (m_session.bShuttingDown) {
        ShowMarqueeProgressBar(true);
        SetProgressBarCaption(kShuttingDownCaption);
        CLWorkspaces::Instance()->DisonnectHardware();
    }
}

// --- Shutting down ---

void MainForm::OnShutdown()
{
    QToolButton* const pButton = m_pRibbon->Button(QStringLiteral("Home"), QStringLiteral("Shutdown"));
    // A shutdown is already under way, so the click only gets its check mark back and no second
    // question is asked.
    if (m_session.bShuttingDown) {
        pButton->setChecked(true);
        return;
    }
    CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    if (!pWorkspaces->CanStopHardware()) {
        pButton->setChecked(false);
        return;
    }
    if (GetUserDialogs().MessageBox(this, kShutdownQuestion, kAppCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) {
        pButton->setChecked(false);
        return;
    }
    DisconnectHardware(TRUE);
    UpdateControls();
}

// TRUE means the shutdown was finished within this call. FALSE covers both nothing being connected
// and a shutdown that is still going on, so a caller that must tell them apart checks GetRunning
// first, as OnApplicationExit does.
BOOL MainForm::DisconnectHardware(BOOL bRunPreShutdown)
{
    if (!GetRunning())
        return FALSE;
    // Set before any procedure starts, because the caption in OnProcedureExecutionStart and the
    // branch taken in OnInitOrShutdownProcComplete depend on it.
    m_session.bShuttingDown = true;
    UpdateControls();
    if (bRunPreShutdown)
        RunPreShutdownProcedure();
    else
        OnInitOrShutdownProcComplete();
    return m_session.bShuttingDown || GetRunning() ? FALSE : TRUE;
}

// The result tells only whether a pre-shutdown procedure was started. FALSE does not mean that the
// shutdown was given up.
BOOL MainForm::RunPreShutdownProcedure()
{
    WorkBenchForm* const pWorkbench = WorkbenchForm();
    if (pWorkbench != nullptr && StartProcedureExecution(pWorkbench->GetShutdownProcForm(), FALSE))
        return TRUE;
    CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    IExecutionManager* const pManager = SessionManager();
    if (pWorkspaces->GetExecutionKind() != 0 || (pManager != nullptr && pManager->IsActionsRunning())) {
        // The end of the running procedure goes on with the shut-down.
        m_session.bShutdownInitiated = true;
        // A request, not the final stop, so the running form stays recorded until
        // OnProcedureEnded. The flag above is set first so that an end reported during this call
        // already finds it.
        StopProcedureExecution(FALSE);
        return FALSE;
    }
    // Nothing to run and nothing to wait for, so the disconnection follows at once.
    OnInitOrShutdownProcComplete();
    return FALSE;
}

void MainForm::OnHardwareStopped() { CompleteShutdown(); }

// Last step of a shutdown, and the place where an exit put off by OnApplicationExit is finished.
// The workspaces are completed first, then the session's flags are cleared, and only then is the
// experiment saved or the controls refreshed.
void MainForm::CompleteShutdown()
{
    CLWorkspaces::Instance()->CompleteShutdown();
    if (m_session.bShuttingDown) {
        m_session.bShuttingDown = false;
        m_session.bShutdownInitiated = false;
        HideProgress();
    }
    m_session.pRunningForm = nullptr;
    if (m_session.bExiting) {
        // Cleared before saving: if SaveExperiment fails, the exit is dropped, the program stays
        // open and the rest runs as for an ordinary shutdown.
        m_session.bExiting = false;
        if (SaveExperiment()) {
            SetPersistence();
            if (CLApplication* const pApplication = CLApplication::Peek())
                pApplication->SavePersistence();
            // Lets closeEvent through without asking and saving again.
            m_session.bClosingAllowed = true;
            close();
            return;
        }
    }
    m_pKeepAwake->Release();
    if (WorkBenchForm* const pWorkbench = WorkbenchForm())
        pWorkbench->OnDisconnectHardware();
    CLWorkspaces::Instance()->UpdateControls();
    UpdateControls();
}

void MainForm::OnReconnect()
{
    // The controller came back: connected again without the post-initialise procedure.
    ConnectHardware(FALSE);
}

void MainForm::OnConnectionState(bool bConnected)
{
    SetHwConnectionStatus(bConnected);
    // Initialize and Shutdown follow the link the moment it changes, not the next click.
    UpdateControls();
    // Only the loss of the link under connected hardware needs more than refreshed controls.
    if (bConnected || !GetRunning())
        return;
    if (CKzoModelDiagram* const pWorkbench = GetWorkbenchModel())
        pWorkbench->SetProceduresCompiled(false);
    for (CKzoModelDiagram* pProcedure : GetProcedureSpaceDiagrams())
        pProcedure->SetProceduresCompiled(false);
    // With bInitialising still set, OnInitOrShutdownProcComplete would take its initialising
    // branch and run the mode procedure instead of disconnecting.
    m_session.bInitialising = false;
    m_session.bRunPostInit = false;
    // FALSE skips the pre-shutdown procedure, since the controller that would run it is out of
    // reach.
    DisconnectHardware(FALSE);
}

// --- Procedures ---

void MainForm::OnStartExecution()
{
    SWaitCursor wait;
    KzoModelEditorForm* pForm = SelectedEditor();
    // In the dashboard view the dashboard's selection replaces the tab's, even when it is null and
    // so nothing starts. Without a dashboard form the tab's selection stands.
    if (m_nExperimentView == kDashboardView)
        if (DashBoardForm* const pDashboard = GetDashBoardForm())
            pForm = dynamic_cast<KzoModelEditorForm*>(pDashboard->GetSelectedModelEditorForm());
    StartProcedureExecution(pForm, TRUE);
}

// Only the Start button passes TRUE for bSaveFirst; the procedures started by the session itself
// run without saving.
BOOL MainForm::StartProcedureExecution(KzoModelEditorForm* pForm, BOOL bSaveFirst)
{
    if (pForm == nullptr || pForm->GetModelDiagram() == nullptr)
        return FALSE;
    CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    // Asked before saving, so a start that is refused here does not write the experiment.
    if (!pWorkspaces->CanStartExecution())
        return FALSE;
    if (bSaveFirst)
        SaveCurrentIhl();
    if (!pWorkspaces->StartProcedure(pForm->GetModelDiagram(), CLWorkspaces::kKindMainStart))
        return FALSE;
    // Recorded only after a successful start, so a refused one leaves the earlier running form in
    // place.
    m_session.pRunningForm = pForm;
    UpdateControls();
    return TRUE;
}

// With bFinal FALSE this asks a run to stop and keeps its form recorded; OnProcedureEnded later
// calls it with TRUE to clear up. With nothing running and bFinal FALSE it does nothing but
// refresh the controls and returns TRUE.
BOOL MainForm::StopProcedureExecution(BOOL bFinal)
{
    CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    IExecutionManager* const pManager = SessionManager();
    const bool bRunning = pWorkspaces->GetExecutionKind() != 0 || (pManager != nullptr && pManager->IsActionsRunning());
    BOOL bStopped = TRUE;
    // The final stop also makes an ended run's state idle.
    if (bRunning || bFinal)
        bStopped = pWorkspaces->StopProcedureExecution(bFinal);
    if (bFinal)
        m_session.pRunningForm = nullptr;
    UpdateControls();
    return bStopped;
}

void MainForm::OnModeChosen(int nIndex)
{
    // This also turns away -1, the index of the gallery's placeholder entry.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_procedureSpaces.size()))
        return;
    const SProcedureSpace& space = m_procedureSpaces[static_cast<std::size_t>(nIndex)];
    SetModeProcedure(space.pModel, space.strName);
    if (WorkBenchForm* const pWorkbench = WorkbenchForm()) {
        pWorkbench->ModeSelection().pForm = dynamic_cast<ProcSpaceForm*>(space.pForm);
        pWorkbench->ModeSelection().pModel = CTRefPtr<CKzoModelDiagram>(space.pModel);
    }
    // The choice is stored in any case but started now only on connected hardware outside both
    // phases. During initialising, OnInitOrShutdownProcComplete runs the mode procedure at the
    // end.
    if (GetRunning() && !m_session.bInitialising && !m_session.bShuttingDown)
        RunModeProcedure();
}

// --- Controls ---

void MainForm::UpdateControls()
{
    const bool bRunning = GetRunning() != FALSE;
    // Opening, closing and creating experiments is barred from the start of initialising until the
    // hardware is disconnected.
    const bool bIdle = !bRunning && !m_session.bInitialising;
    for (const char* item : {"Close", "Open IHDL...", "Open Procedure Space...", "New IHDL Project"})
        if (QAction* const pItem = m_pRibbon->FileItem(QString::fromLatin1(item)))
            pItem->setEnabled(bIdle);
    const QString home = QStringLiteral("Home");
    for (const char* button : {"New IHDL Project", "Open IHDL..."})
        if (QToolButton* const pButton = m_pRibbon->Button(home, QString::fromLatin1(button)))
            pButton->setEnabled(bIdle);
    SetInitializeBtnState();
    QToolButton* const pShutdown = m_pRibbon->Button(home, QStringLiteral("Shutdown"));
    pShutdown->setEnabled(ControllerConnected() && bRunning && !m_session.bInitialising);
    pShutdown->setChecked(m_session.bShuttingDown);
    // Start acts on the selected tab, so its form decides; the running one when no tab is selected.
    KzoModelEditorForm* pForm = SelectedEditor();
    if (pForm == nullptr)
        pForm = RunningProcedureForm();
    UpdateProcedureExecutionControls(pForm);
    if (m_nExperimentView == kTabbedView)
        m_pRibbon->Button(QStringLiteral("Edit"), QStringLiteral("Paste"))->setEnabled(m_bClipboardData);
    BOOL bValue = bRunning ? TRUE : FALSE;
    CLumoRootNode::Send(NLumoRootEvent::ControlsRefreshed, &bValue);
}

void MainForm::SetInitializeBtnState()
{
    QToolButton* const pInitialize = m_pRibbon->Button(QStringLiteral("Home"), QStringLiteral("Initialize"));
    const CKzoModelDiagram* const pWorkbench = GetWorkbenchModel();
    const bool bHasItems = pWorkbench != nullptr && !pWorkbench->GetChildItemList().empty();
    // The button stays enabled during initialising although hardware may be connected by then;
    // afterwards a connected session disables it.
    pInitialize->setEnabled(ControllerConnected() && bHasItems && (!GetRunning() || m_session.bInitialising));
    pInitialize->setChecked(m_session.bInitialising);
}

void MainForm::UpdateProcedureExecutionControls(KzoModelEditorForm* pForm)
{
    UpdateTabClosing();
    const QString home = QStringLiteral("Home");
    QToolButton* const pStart = m_pRibbon->Button(home, QStringLiteral("Start"));
    QToolButton* const pStop = m_pRibbon->Button(home, QStringLiteral("Stop"));
    // No form at all is treated like the workbench: Start and Stop are hidden and disabled. Below
    // the early return pForm is therefore not null.
    const bool bWorkbench = pForm == nullptr || pForm->FormKind() == EEditorFormKind::Workbench;
    // The procedure's own entries show only for a procedure space's tab.
    const bool bProcedureEntries = !bWorkbench && m_nExperimentView == kTabbedView;
    if (QAction* const pSaveProcedure = m_pRibbon->FileItem(QStringLiteral("Save Procedure As...")))
        pSaveProcedure->setVisible(bProcedureEntries);
    pStart->setVisible(bProcedureEntries);
    pStop->setVisible(bProcedureEntries);
    if (bWorkbench) {
        pStart->setEnabled(false);
        pStop->setEnabled(false);
        return;
    }
    const CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    CKzoModelDiagram* const pModel = pForm->GetModelDiagram();
    // Stop belongs to the tab whose model is being executed. With procedure A running and the tab
    // of B selected, Stop is disabled and the conditions for Start decide.
    const bool bOwnRunning =
        pForm == SelectedEditor() && pWorkspaces->GetExecutionKind() != 0 && pWorkspaces->GetExecutionObject() == pModel;
    if (bOwnRunning) {
        pStop->setEnabled(ControllerConnected());
        pStart->setEnabled(false);
        return;
    }
    pStop->setEnabled(false);
    const std::wstring strType = pModel != nullptr ? pModel->GetProcedureType() : std::wstring();
    // Case is ignored here, unlike in the galleries, which compare procedure types exactly.
    const bool bGlobal = QString::fromStdWString(strType).compare(QString::fromStdWString(kGlobalProcedureType), Qt::CaseInsensitive) == 0;
    // Start needs all of these at once: the controller link, connected hardware, no open phase, a
    // procedure that is not of the global type, and a running global state.
    pStart->setEnabled(ControllerConnected() && GetRunning() && !m_session.bInitialising && !m_session.bShuttingDown &&
                       !bGlobal && GlobalStateRunning());
}

// --- Leaving ---

BOOL MainForm::OnApplicationExit()
{
    if (m_session.bInitialising) {
        GetUserDialogs().MessageBox(this, kInitInProgress, kAppCaption, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    if (!pWorkspaces->CanStopHardware())
        return FALSE;
    if (GetUserDialogs().MessageBox(this, kExitQuestion, kAppCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDNO)
        return FALSE;
    if (GetRunning()) {
        // The shutdown is already on its way, so it is not started again; marking the exit is
        // enough.
        if (m_session.bShuttingDown) {
            m_session.bExiting = true;
        } else {
            StopProcedureExecution(FALSE);
            // bExiting is set only after the call returns. If the shutdown finishes inside it,
            // CompleteShutdown sees no exit, and the saving is done once, further down.
            if (!DisconnectHardware(TRUE))
                m_session.bExiting = true;
        }
        if (m_session.bExiting)
            return FALSE;
    }
    // An experiment that was not saved keeps the program open.
    if (!SaveExperiment())
        return FALSE;
    SetPersistence();
    if (CLApplication* const pApplication = CLApplication::Peek())
        pApplication->SavePersistence();
    return TRUE;
}

void MainForm::closeEvent(QCloseEvent* pEvent)
{
    // bClosingAllowed is already set when CompleteShutdown or EndSession calls close, so the
    // questions are not asked for those.
    if (!m_session.bClosingAllowed && !OnApplicationExit()) {
        pEvent->ignore();
        return;
    }
    m_session.bClosingAllowed = true;
    SendCloseMSGToLumoOrq();
    CloseWindow();
    QMainWindow::closeEvent(pEvent);
}

void MainForm::EndSession()
{
    // Nobody answers questions now; a running hardware still gets its pre-shutdown procedure.
    m_session.bExiting = false;
    if (GetRunning() && !m_session.bShuttingDown) {
        StopProcedureExecution(FALSE);
        DisconnectHardware(TRUE);
    }
    if (m_session.bShuttingDown) {
        QElapsedTimer waited;
        waited.start();
        // Events must be processed while waiting, since the report of the stop reaches the form
        // through them. Each turn takes about 50 ms at most, and the loop ends when
        // CompleteShutdown clears the flag or the time runs out.
        while (m_session.bShuttingDown && waited.elapsed() < kEndSessionStopWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (m_session.bShuttingDown)
            AddToOutputLog(L"The hardware did not report its stop in time; the session ends.");
    }
    SetPersistence();
    if (CLApplication* const pApplication = CLApplication::Peek())
        WriteEndOfSession(pApplication->GetPersistenceWriteFile());
    // Set even after a timeout, so that closeEvent does not ask and cannot keep the window open.
    m_session.bClosingAllowed = true;
    close();
}

}  // namespace App
