// The workspace's hardware connection, procedure starts and their threads.
#include "app/LWorkspaces.h"

#include <optional>
#include <utility>

#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "app/ThreadExceptionHandlr.h"
#include "app/UINotify.h"
#include "app/UiDispatcher.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/ModelRecords.h"
#include "orvane/foundation/UserDialogs.h"
#include "yod/ExecutionManager.h"

namespace {

using App::CKzoModelDiagram;
using App::CUiDispatcher;
using App::IMainFormCallbacks;

constexpr const wchar_t* kCaption = L"Lumo";
constexpr const wchar_t* kDownloadInProgressText = L"A procedure download is in progress.\nPlease try after sometime.";
constexpr const wchar_t* kInitializationInProgressText =
    L"Procedure initialization is in progress.\nPlease try after sometime.";
constexpr const wchar_t* kAnotherDownloadText = L"Another procedure downloading in progress";
constexpr const wchar_t* kAnotherInitializationText =
    L"Another procedure initialization in progress. Please try after some time";
constexpr const wchar_t* kMemoryText =
    L"Memory requirements for this experiment is high.\nPlease change some parameters or remove some measure "
    L"channels and try again.";
constexpr const wchar_t* kPostInitializeFailedText = L"Post-initialize procedure downloading failed.";
constexpr const wchar_t* kNoGlobalProcedureText = L"No Valid Global Procedure, Please check the Global Procedure";
constexpr const wchar_t* kPostInitializeType = L"Post-Initialize";
constexpr const wchar_t* kInitializationCompleteText = L"Initialization complete";

IExecutionManager& Manager()
{
    return *IExecutionManager::GetInstance();
}

IMainFormCallbacks* Form()
{
    return App::GetMainFormCallbacks();
}

// User-interface thread.
void ShowBox(const wchar_t* pszText, UINT nIcon)
{
    // Without a main form the box gets no parent window but still appears.
    IMainFormCallbacks* pForm = Form();
    GetUserDialogs().MessageBox(pForm != nullptr ? pForm->MainWindow() : nullptr, pszText, kCaption, MB_OK | nIcon);
}

std::wstring DownloadFailedText(const std::wstring& strName)
{
    return L"Procedure: " + strName + L" downloading failed.";
}

SProcedureInfo ProcedureInfoOf(CKzoModelDiagram& model)
{
    SProcedureInfo info;
    info.m_lstItems = model.GetChildItemList();
    info.m_strName = model.GetTitle();
    info.m_strProcType = model.GetProcedureType();
    info.m_nProcNumber = model.GetId();
    return info;
}

// Runs the function on the user-interface thread, not waited for; dropped once shutting down.
template <class F>
void PostOnUi(CUiDispatcher* pDispatcher, F function)
{
    // Without a dispatcher the function is dropped silently, so callers need no check of their
    // own.
    if (pDispatcher != nullptr)
        pDispatcher->Post(std::move(function));
}

// Runs the function on the user-interface thread and waits for it; false when it did not run
// (shutting down, or the thread asked to stop). It owns what it uses.
template <class F>
bool SendOnUi(CUiDispatcher* pDispatcher, std::stop_token token, F function)
{
    if (pDispatcher == nullptr)
        return false;
    // The wrapper returns true once the function has run; the false passed after it stands for
    // every case in which it did not.
    return pDispatcher->Send(
        [f = std::move(function)]() mutable {
            f();
            return true;
        },
        false, std::move(token));
}

void PostDownloadFailed(CUiDispatcher* pDispatcher, CKzoModelDiagram* pModel, const std::wstring& strName)
{
    // The text is built before posting and travels with the function, so the caller's string may
    // go. The model travels as a bare pointer and has to exist until the function has run.
    PostOnUi(pDispatcher, [pModel, strText = DownloadFailedText(strName)] {
        if (IMainFormCallbacks* pForm = Form()) {
            pForm->SetModelFormInvalid(pModel);
            pForm->AddOutputLines(strText);
        }
    });
}

}  // namespace

bool CLWorkspaces::IsImageScanKind(int nKind)
{
    // ProcExeThread uses this to choose between interrupting the present run and stopping its
    // action items.
    return nKind == kKindImageScan || nKind == kKindSpectroscopyScan || nKind == kKindImageSpectroscopyScan ||
           nKind == kKindMultiPassScan;
}

// --- Listeners ---

void CLWorkspaces::NotifyStateChanged()
{
    // The zero is passed as intptr_t because the callbacks read it back with va_arg(args,
    // intptr_t); a plain int would not match that type.
    NotifyListeners(kStateChanged, intptr_t{0});
}

void CLWorkspaces::ListenerCallback(void* pUser, int nMessage, va_list args)
{
    const auto* pReference = static_cast<const ListenerReference*>(pUser);
    if (pReference == nullptr)
        return;
    // Held for the call: the form may let go of its registration meanwhile.
    const ListenerReference pForm = *pReference;
    if (!pForm)
        return;
    // An argument is read for kStateChanged alone. Reading one from a notice that was sent without
    // it would be undefined, so other messages get 0.
    const intptr_t nParam = nMessage == kStateChanged ? va_arg(args, intptr_t) : 0;
    pForm->OnLWorkspaceNotifyEvent(nMessage, nParam);
}

void CLWorkspaces::ProcedureGroupCallback(void* pUser, int nMessage, va_list args)
{
    const auto* pRecord = static_cast<const SProcedureGroupListener*>(pUser);
    if (pRecord == nullptr || pRecord->pWindow == nullptr)
        return;
    const intptr_t nParam = nMessage == kStateChanged ? va_arg(args, intptr_t) : 0;
    // The reference keeps the window's owner alive while the message waits in the queue.
    auto send = [pKeep = pRecord->pReference, pWindow = pRecord->pWindow, nMessage, nParam]() {
        // The window receives the address of this local, so the parameter can be read only while
        // the handler runs; a handler that needs it later has to copy it.
        intptr_t nValue = nParam;
        pWindow->OnWorkspaceMessage(kWorkspaceWindowMessage, static_cast<uintptr_t>(nMessage),
                                    reinterpret_cast<intptr_t>(&nValue));
    };
    // Queued from other threads with a copy of the parameter: the notifying thread never waits
    // for the user-interface thread, which may be waiting for it.
    const CLWorkspaces* pWorkspaces = Peek();
    CUiDispatcher* pDispatcher = pWorkspaces != nullptr ? pWorkspaces->m_pDispatcher.load() : nullptr;
    // On the user-interface thread the message is delivered at once. The same happens on whatever
    // thread is calling when there is no workspace or dispatcher to queue it.
    if (pDispatcher != nullptr && !pDispatcher->OnUiThread())
        pDispatcher->Post(std::move(send));
    else
        send();
}

// --- Hardware ---

BOOL CLWorkspaces::ConnectHardware(CConfigVector* pModel, const std::list<CKzoItem*>& hwItems,
                                   const std::list<CKzoItem*>* pInitItems, const std::list<CKzoItem*>* pShutdownItems,
                                   BOOL bHardwareSpaceCompiled)
{
    IExecutionManager& manager = Manager();
    // With the hardware already running only the flag is brought up to date; the model and the
    // item lists passed in are not used.
    if (manager.IsHWRunning()) {
        m_bHWConnected = 1;
        return TRUE;
    }
    if (pModel == nullptr)
        return m_bHWConnected.load();
    // The lists go into the model before the manager gets it, so that StartHWItems finds them
    // there. A null or empty init or shutdown list makes no call and leaves the model's own list
    // alone.
    pModel->SetHWItemList(hwItems, true);
    if (pInitItems != nullptr && !pInitItems->empty())
        pModel->SetInitItemList(*pInitItems);
    if (pShutdownItems != nullptr && !pShutdownItems->empty())
        pModel->SetShutdownItemList(*pShutdownItems);
    manager.SetKzo(pModel);
    manager.SetHardwareSpaceCompileFlag(bHardwareSpaceCompiled != FALSE);
    if (manager.StartHWItems())
        m_bHWConnected = 1;
    return m_bHWConnected.load();
}

BOOL CLWorkspaces::DisonnectHardware()
{
    IExecutionManager& manager = Manager();
    // Asked before Stop, because afterwards the manager could no longer tell whether a procedure
    // had been cut off, and that decides about the notice below.
    const bool bActionsRunning = manager.IsActionsRunning();
    if (!manager.Stop(false))
        return FALSE;
    {
        // Only the running items are forgotten here. The connected flag stays set until
        // CompleteShutdown clears it.
        std::lock_guard lock(m_lock);
        m_pRunningItems = nullptr;
    }
    if (bActionsRunning) {
        if (App::CUINotify* pNotify = App::CUINotify::GetInstance())
            pNotify->NotifyListeners(App::CUINotify::kProcedureStopped);
    }
    return TRUE;
}

void CLWorkspaces::CompleteShutdown()
{
    Manager().StopHWItems(true);
    m_bHWConnected = 0;
    bool bWasRunning = false;
    {
        std::lock_guard lock(m_lock);
        bWasRunning = MakeIdleLocked();
        m_strCurrentProcType.clear();
    }
    // Sent after the lock is released, since a listener that asks for the execution kind or object
    // takes the same lock. A run that was still active gives two notices: one for its end, one for
    // the lost connection.
    if (bWasRunning)
        NotifyStateChanged();
    NotifyStateChanged();
}

BOOL CLWorkspaces::CanStopHardware()
{
    // A compile in the manager and a live execute thread are asked about separately: the thread
    // also spends time waiting for the previous run, when nothing is being compiled.
    if (Manager().GetProcedureExecutionState() == IYodInterface::kStateCompiling) {
        ShowBox(kDownloadInProgressText, MB_ICONERROR);
        return FALSE;
    }
    if (m_bExecuteThreadRunning.load()) {
        ShowBox(kInitializationInProgressText, MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

// --- The execution state ---

bool CLWorkspaces::MakeIdleLocked()
{
    // The caller holds m_lock. True is returned only for the change from running to idle, so the
    // caller knows whether to notify once it has let go of the lock.
    if (m_bIdle != 0)
        return false;
    m_bIdle = 1;
    // Wakes a ProcExeThread that waits for this run to end before it starts the next one.
    m_evDone.Set();
    m_nRunningKind = 0;
    m_pRunningObject = nullptr;
    return true;
}

void CLWorkspaces::SetExecutionState(int nKind, int bIdle, void* pObject)
{
    // Notices are counted under the lock and sent after it. Replacing a running procedure by
    // another gives two (ended, started), starting from idle gives one, and going idle when
    // already idle gives none. Listeners find the final state at both of the two notices.
    int nNotices = 0;
    {
        std::lock_guard lock(m_lock);
        if (MakeIdleLocked())
            ++nNotices;
        if (bIdle == 0) {
            m_bIdle = 0;
            m_nRunningKind = nKind;
            m_pRunningObject = pObject;
            ++nNotices;
        }
    }
    for (int i = 0; i < nNotices; ++i)
        NotifyStateChanged();
}

int CLWorkspaces::GetExecutionKind() const
{
    std::lock_guard lock(m_lock);
    // MakeIdleLocked puts 0 here, which is why StartProcedure takes a value other than 0 as a
    // recorded run.
    return m_nRunningKind;
}

void* CLWorkspaces::GetExecutionObject() const
{
    std::lock_guard lock(m_lock);
    // The lock covers the reading of the pointer, not the life of the object behind it.
    return m_pRunningObject;
}

std::wstring CLWorkspaces::GetLastRunProcType() const
{
    std::lock_guard lock(m_lock);
    return m_strCurrentProcType;
}

void CLWorkspaces::UpdateControls()
{
    NotifyStateChanged();
}

BOOL CLWorkspaces::StopProcedureExecution(BOOL bFinal)
{
    IExecutionManager& manager = Manager();
    // A refused stop returns before anything is changed, so the record of the run stays whole.
    if (manager.IsActionsRunning() && !manager.StopActionItems(bFinal != FALSE))
        return FALSE;
    bool bWasRunning = false;
    {
        std::lock_guard lock(m_lock);
        m_pRunningItems = nullptr;
        m_pRunningModel = nullptr;
        // Only a final stop makes the state idle and sets m_evDone. After any other stop the kind
        // and object remain until SetExecutionState replaces or clears them.
        if (bFinal)
            bWasRunning = MakeIdleLocked();
    }
    if (bWasRunning)
        NotifyStateChanged();
    return TRUE;
}

// --- Starting procedures ---

BOOL CLWorkspaces::CanStartExecution()
{
    if (Manager().GetProcedureExecutionState() == IYodInterface::kStateCompiling) {
        ShowBox(kAnotherDownloadText, MB_ICONERROR);
        return FALSE;
    }
    if (m_bExecuteThreadRunning.load()) {
        ShowBox(kAnotherInitializationText, MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

BOOL CLWorkspaces::StartProcedure(CKzoModelDiagram* pModel, int nKind)
{
    if (pModel == nullptr || m_bHWConnected.load() == 0)
        return FALSE;
    IExecutionManager& manager = Manager();
    // The old record is dropped only if nothing runs any more or the stop succeeded. A failed stop
    // does not end the start: ExecuteProcedure is told not to refuse, and its thread waits for the
    // old run to end.
    if (GetExecutionKind() != 0 && (!manager.IsActionsRunning() || manager.StopActionItems(false))) {
        std::lock_guard lock(m_lock);
        m_pRunningItems = nullptr;
        m_pRunningModel = nullptr;
    }
    return ExecuteProcedure(pModel, nKind, pModel, FALSE);
}

BOOL CLWorkspaces::ExecuteProcedure(CKzoModelDiagram* pModel, int nKind, void* pObject, BOOL bRefuseWhenRunning)
{
    // EndThreads sets m_bThreadsEnded before it joins, so no new thread can be started behind its
    // back.
    if (pModel == nullptr || m_bThreadsEnded.load() || m_pDispatcher.load() == nullptr)
        return FALSE;
    const std::list<CKzoItem*> items = pModel->GetChildItemList();
    IExecutionManager& manager = Manager();
    // Hardware and global state both have to be running first. Whether a running procedure is a
    // reason to refuse is up to the caller.
    if (!manager.IsHWRunning() || !manager.IsGlobalStateRunning() || (bRefuseWhenRunning && manager.IsActionsRunning()))
        return FALSE;
    std::list<CKzoItem*> workbenchItems;
    // Without a configuration in the manager, the memory check gets an empty workbench list.
    if (const CConfigVector* pKzo = manager.GetKzo())
        pKzo->GetHWItemList(workbenchItems);
    if (!CKzoValidation::Instance()->ValidateProcedureMemory(items, workbenchItems, pModel->GetProcedureType())) {
        ShowBox(kMemoryText, MB_ICONEXCLAMATION);
        return FALSE;
    }
    // A refused start changes nothing that a waiting thread depends on.
    if (!CanStartExecution())
        return FALSE;

    // The thread owns the request, but the model and object in it are bare pointers that have to
    // outlast the run.
    auto pRequest = std::make_unique<SExecuteRequest>(SExecuteRequest{pModel, nKind, pObject});
    // The new procedure waits until the running one has ended.
    if (manager.IsActionsRunning())
        m_evDone.Reset();
    else
        m_evDone.Set();
    // Reset here, not by the thread: a cancel from now on is never lost.
    m_evCancel.Reset();
    // The previous thread has ended (the flag said so); it only needs its join.
    if (m_executeThread.joinable())
        m_executeThread.join();
    // Set before the thread exists. If the thread set it, a second start could pass
    // CanStartExecution in the gap and then block in the join above.
    m_bExecuteThreadRunning = true;
    // The request is moved into the function, which must be mutable to pass it on. Clearing the
    // flag is the thread's last step, so the join in a later start has next to nothing to wait
    // for.
    m_executeThread = std::jthread([this, pOwned = std::move(pRequest)](std::stop_token token) mutable {
        App::RunGuarded("procedure execution", [&] { ProcExeThread(token, std::move(pOwned)); });
        m_bExecuteThreadRunning = false;
    });
    return TRUE;
}

void CLWorkspaces::ProcExeThread(std::stop_token token, std::unique_ptr<SExecuteRequest> pRequest)
{
    bool bInterrupt = false;
    {
        std::lock_guard lock(m_lock);
        // Read under the lock as a pair, so the kind belongs to the run that the idle flag speaks
        // of.
        bInterrupt = m_bIdle == 0 && IsImageScanKind(m_nRunningKind);
    }
    IExecutionManager& manager = Manager();
    if (bInterrupt)
        manager.InterruptProcedure();
    else
        manager.StopActionItems(false);

    constexpr int kDone = 1;
    // The result is the position in the list: 0 for cancel, 1 for done. The token is checked as
    // well, for a stop request that arrives when the old run has just ended. A cancelled start
    // leaves quietly, without the failure notice below.
    if (platform::WaitAny({&m_evCancel, &m_evDone}, platform::kInfinite) != kDone || token.stop_requested())
        return;

    CUiDispatcher* pDispatcher = m_pDispatcher.load();
    // False covers an invalid model, a download that failed or never began, and action items that
    // would not start; all of them end in the same notice.
    if (!ExecuteCurrentProc(token, pRequest)) {
        PostOnUi(pDispatcher, [] {
            if (IMainFormCallbacks* pForm = Form())
                pForm->OnProcedureExecutionFail();
        });
        return;
    }
    PostOnUi(pDispatcher, [] {
        if (IMainFormCallbacks* pForm = Form(); pForm != nullptr && pForm->IsShutdownInProgress())
            pForm->SetShutdownProcRunning();
    });
}

std::optional<int> CLWorkspaces::DownloadProcedure(std::stop_token token, CKzoModelDiagram& model,
                                                   SProcedureInfo& info, bool bOwnProgress)
{
    CUiDispatcher* pDispatcher = m_pDispatcher.load();
    CKzoModelDiagram* pModel = &model;
    // Waited for, so that the model has handled OnDownloadBegin before compiling starts. If the
    // call did not run, nothing is compiled and the caller gets no value, which differs from a
    // compile error (a number other than 0).
    const bool bBegun = SendOnUi(pDispatcher, token, [pModel, strCaption = L"Downloading " + info.m_strName] {
        pModel->OnDownloadBegin();
        if (IMainFormCallbacks* pForm = Form())
            pForm->ShowProgress(strCaption);
    });
    if (!bBegun)
        return std::nullopt;
    IExecutionManager& manager = Manager();
    // With its own progress the caller, ExecuteCurrentProc, has already given the manager this
    // info. The pass over all procedures has not, so it is done here for each one.
    if (!bOwnProgress)
        manager.SetProcedureInfo(info);
    const int nResult = manager.CompileProcedure(info);
    // Not waited for. In a pass over all procedures the progress display stays up, since
    // CompileProceduresThread advances and hides it itself.
    PostOnUi(pDispatcher, [pModel, bOwnProgress] {
        if (IMainFormCallbacks* pForm = Form(); pForm != nullptr && bOwnProgress) {
            pForm->SetProgressPosition(100);
            pForm->HideProgress();
        }
        pModel->OnDownloadComplete();
    });
    return nResult;
}

BOOL CLWorkspaces::ExecuteCurrentProc(std::stop_token token, std::unique_ptr<SExecuteRequest>& pRequest)
{
    // The reference is to the model, not the request, so it stays good after the request is moved
    // away at the end.
    CKzoModelDiagram& model = *pRequest->pModel;
    CUiDispatcher* pDispatcher = m_pDispatcher.load();
    IExecutionManager& manager = Manager();
    SProcedureInfo info = ProcedureInfoOf(model);
    manager.SetProcedureInfo(info);

    // A model that is already compiled skips both validation and download and goes straight to the
    // start.
    if (!model.AreProceduresCompiled()) {
        if (!model.ValidateCurrentModel())
            return FALSE;
        const std::optional<int> nResult = DownloadProcedure(token, model, info, true);
        if (!nResult)
            return FALSE;
        if (*nResult != 0) {
            model.SetProceduresCompiled(false);
            PostDownloadFailed(pDispatcher, &model, info.m_strName);
            return FALSE;
        }
        model.SetProceduresCompiled(true);
    }

    // Nothing about the new run is recorded before this succeeds, so a failed start leaves no
    // trace of it in the running fields.
    if (!manager.StartActionItems(info.m_lstItems))
        return FALSE;
    {
        std::lock_guard lock(m_lock);
        // Points at the list inside the model, not at a copy, so it is good only as long as the
        // model lives.
        m_pRunningItems = &model.GetChildItemList();
    }
    // The result is not used: the items are already running, whether or not the form could be
    // told.
    SendOnUi(pDispatcher, token, [] {
        if (IMainFormCallbacks* pForm = Form())
            pForm->OnProcedureExecutionStart();
    });
    {
        std::lock_guard lock(m_lock);
        m_pRunningModel = &model;
        m_strCurrentProcType = model.GetProcedureType();
    }
    // The main window's execution-state message: the run counts as started from its handler on.
    PostOnUi(pDispatcher, [pStarted = std::move(pRequest)] {
        // The workspace is looked up when the function runs instead of being captured, as it may
        // be gone by then.
        if (CLWorkspaces* pWorkspaces = Peek())
            pWorkspaces->SetExecutionState(pStarted->nKind, 0, pStarted->pObject);
    });
    return TRUE;
}

// --- Compiling every procedure ---

void CLWorkspaces::CompileProcedures(std::vector<CKzoModelDiagram*> models)
{
    if (m_bThreadsEnded.load() || m_pDispatcher.load() == nullptr)
        return;
    // Cleared before the old thread is joined, so a cancel that arrives during the join still
    // counts for the new pass. The old thread is ended by its token instead.
    m_evCompileCancel.Reset();
    if (m_compileThread.joinable()) {
        // Has to come before the join. The old thread may be waiting in SendOnUi, and the stop
        // request ends that wait; otherwise a caller on the user-interface thread would wait for a
        // thread that waits for it.
        m_compileThread.request_stop();
        m_compileThread.join();
    }
    m_compileThread = std::jthread([this, pending = std::move(models)](std::stop_token token) mutable {
        App::RunGuarded("procedure compile", [&] { CompileProceduresThread(token, std::move(pending)); });
    });
}

void CLWorkspaces::CompileProceduresThread(std::stop_token token, std::vector<CKzoModelDiagram*> models)
{
    CUiDispatcher* pDispatcher = m_pDispatcher.load();
    IExecutionManager& manager = Manager();
    PostOnUi(pDispatcher, [] {
        if (IMainFormCallbacks* pForm = Form())
            pForm->ShowProgress({});
    });
    // Whole-number share per model: three models give 33 each, 99 in all, and more than 100 models
    // give 0. The empty list is caught to avoid dividing by zero.
    const int nStep = models.empty() ? 0 : 100 / static_cast<int>(models.size());
    bool bFirstDownload = true;
    // If several models are global procedures, the last one in the list counts; its info and its
    // compiled state are replaced together.
    std::optional<SProcedureInfo> global;
    bool bGlobalCompiled = false;

    for (CKzoModelDiagram* pModel : models) {
        // Looked at between models, not during a compile. Leaving here skips the global state and
        // the completion call as well.
        if (m_evCompileCancel.IsSet() || token.stop_requested())
            return;
        if (pModel == nullptr)
            continue;
        SProcedureInfo info = ProcedureInfoOf(*pModel);
        const bool bGlobal = info.IsGlobalProcedure();
        if (bGlobal)
            global = info;
        bool bCompiled = pModel->AreProceduresCompiled();
        // Models that neither compile on initialize nor are global are passed over and only
        // advance the progress.
        if (!bCompiled && (pModel->GetCompileOnInitialize() || bGlobal)) {
            const bool bValid = pModel->ValidateCurrentModel();
            if (bValid) {
                if (bFirstDownload) {
                    // Done once per pass, right before the first download. A pass in which nothing
                    // is downloaded leaves the table as it is.
                    manager.ResetForthAllocationTable();
                    bFirstDownload = false;
                }
                const std::optional<int> nResult = DownloadProcedure(token, *pModel, info, false);
                if (!nResult)
                    return;
                if (*nResult == 0) {
                    pModel->SetProceduresCompiled(true);
                    bCompiled = true;
                } else {
                    PostDownloadFailed(pDispatcher, pModel, info.m_strName);
                }
                // This result ends the whole pass: later models are not compiled, no global state
                // is started and completion is not reported. After other failures the loop goes on
                // with the next model.
                if (*nResult == kCompileResultEndLoop) {
                    PostOnUi(pDispatcher, [] {
                        if (IMainFormCallbacks* pForm = Form())
                            pForm->HideProgress();
                    });
                    return;
                }
            }
            // Reached after a failed validation as well as a failed download, so both give the
            // box.
            if (!bCompiled && info.m_strProcType == kPostInitializeType) {
                PostOnUi(pDispatcher, [] { ShowBox(kPostInitializeFailedText, MB_ICONEXCLAMATION); });
            }
        }
        if (bGlobal)
            bGlobalCompiled = bCompiled;
        PostOnUi(pDispatcher, [nStep] {
            if (IMainFormCallbacks* pForm = Form())
                pForm->AdvanceProgress(nStep);
        });
    }

    PostOnUi(pDispatcher, [] {
        if (IMainFormCallbacks* pForm = Form()) {
            pForm->ShowProgress(kInitializationCompleteText);
            pForm->HideProgress();
        }
    });
    if (global && bGlobalCompiled) {
        // Set again because downloads later in the loop may have put another procedure's info in
        // the manager.
        manager.SetProcedureInfo(*global);
        manager.StartGlobalState(false);
    } else if (global) {
        PostOnUi(pDispatcher, [] {
            if (IMainFormCallbacks* pForm = Form())
                pForm->AddOutputLines(kNoGlobalProcedureText);
        });
    } else {
        // True is passed only when the list held no global procedure at all; one that failed to
        // compile gets the output line instead and starts nothing.
        manager.StartGlobalState(true);
    }
    PostOnUi(pDispatcher, [] {
        if (IMainFormCallbacks* pForm = Form())
            pForm->OnCompileProceduresComplete();
    });
}

void CLWorkspaces::EndThreads()
{
    // The order matters. The flag keeps new threads from starting, and the events end waits that
    // have no time limit, such as the one in ProcExeThread. The stop request then frees a thread
    // waiting in SendOnUi, and only after that can the join return.
    m_bThreadsEnded = true;
    m_evCompileCancel.Set();
    m_evCancel.Set();
    for (std::jthread* pThread : {&m_executeThread, &m_compileThread}) {
        if (pThread->joinable()) {
            pThread->request_stop();
            pThread->join();
        }
    }
}
