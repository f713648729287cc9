#pragma once
// The application's workspace controller: the palettes by name, the hardware connection, and
// every procedure start of the application: whatever starts a procedure calls ExecuteProcedure,
// and the workspace ends what runs, downloads the procedure when needed and starts it on a thread
// of its own. It also runs the compile-all thread of "Initialize". Its listeners hear message 0
// when the execution or the hardware state changes.
//
// Threads: every public call on the user-interface thread; EndThreads there too, before the lower
// layers go. The execute thread (one per start) and the compile thread call the execution manager
// and reach the main form only through the dispatcher. Lock order: the workspace's lock before
// nothing else; listeners and the main form are called after it is released.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

#include "app/LItemProfile.h"
#include "app/SingleTon.h"
#include "ovik/Notifier.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CConfigVector;
class CKzoItem;
class CPaletteItemGroup;
struct SProcedureInfo;

namespace App {
class CKzoModelDiagram;
class CUiDispatcher;
}  // namespace App

// What a form that listens to the workspace is called with: on the thread that notifies (the
// user-interface thread for message 0); the form moves the work on itself.
class IWorkspaceListener {
public:
    virtual ~IWorkspaceListener() = default;
    virtual void OnLWorkspaceNotifyEvent(int nMessage, intptr_t nParam) = 0;
};

// The window of a procedure-group form: it handles the workspace's message in its own window
// procedure. User-interface thread.
class IWorkspaceMessageWindow {
public:
    virtual ~IWorkspaceMessageWindow() = default;
    // wParam the listener message, lParam a pointer to its parameter, valid during the call.
    virtual intptr_t OnWorkspaceMessage(unsigned int nMessage, uintptr_t wParam, intptr_t lParam) = 0;
};

class CLWorkspaces : public CSingleTon<CLWorkspaces>, public CTNotifier {
public:
    static constexpr const wchar_t* kDefaultPalette = L"defaultpalette";
    static constexpr const wchar_t* kMicroscopeConfPalette = L"microscopeconf";
    static constexpr const wchar_t* kUserDefinedPalette = L"UserDefinedItems";
    // The palette reader's last error for a palette of a version it does not read.
    static constexpr uint32_t kErrorVersionNotSupported = 1756;

    // Initiator kinds: who starts a procedure decides how a running one is ended.
    static constexpr int kKindMainStart = 1;
    static constexpr int kKindImageScan = 3;             // procedure type 1 of the scan page
    static constexpr int kKindTipMove = 4;
    static constexpr int kKindApproach = 7;               // the motor page
    static constexpr int kKindProcedureGroup = 13;        // also the scan page's procedure thread
    static constexpr int kKindSpectroscopyScan = 14;      // procedure type 2
    static constexpr int kKindImageSpectroscopyScan = 15; // procedure types 3 and 5
    static constexpr int kKindBiasIncrement = 16;
    static constexpr int kKindBiasDecrement = 17;
    static constexpr int kKindProcedureItemPage = 18;
    static constexpr int kKindPllPage = 19;
    static constexpr int kKindSweepPage = 20;
    static constexpr int kKindMultiPassScan = 22;         // procedure type 4
    static constexpr int kKindMiniScan = 24;
    // The image scans are interrupted rather than stopped when another procedure starts.
    static bool IsImageScanKind(int nKind);

    // Listener message: the execution or the hardware state changed. It carries one intptr_t (0).
    static constexpr int kStateChanged = 0;
    // The message a procedure-group form's window gets for a listener message (WM_USER + 101).
    static constexpr unsigned int kWorkspaceWindowMessage = 0x0400 + 101;
    // The compile result that ends the compile-all loop at once.
    static constexpr int kCompileResultEndLoop = 40;

    // One start: the diagram to run, the initiator kind and the initiator object (not owned).
    struct SExecuteRequest {
        App::CKzoModelDiagram* pModel = nullptr;
        int nKind = 0;
        void* pObject = nullptr;
    };

    // A form's registration: the listener callback's context, a strong reference to the form.
    using ListenerReference = std::shared_ptr<IWorkspaceListener>;
    // A procedure-group form's registration: a strong reference that keeps the form alive, and its
    // window (the form's own, not owned).
    struct SProcedureGroupListener {
        std::shared_ptr<void> pReference;
        IWorkspaceMessageWindow* pWindow = nullptr;
    };
    // The static callbacks the forms register with AddListener: the context is a pointer to a
    // ListenerReference, or to an SProcedureGroupListener, that the form keeps while registered.
    static void ListenerCallback(void* pUser, int nMessage, va_list args);
    static void ProcedureGroupCallback(void* pUser, int nMessage, va_list args);

    ~CLWorkspaces() override;

    // Loads the palettes: "defaultpalette" (repaired from its ".back" copy when it does not read,
    // and backed up when it does), "microscopeconf" and the user-defined items. FALSE leaves the
    // reason in the thread's last error.
    BOOL OnInitialUpdate();
    // Null for a palette not loaded.
    CLItemProfile* GetPalette(const std::wstring& strName) const;
    // The palette "defaultpalette".
    CLItemProfile* GetItemProfile() const { return GetPalette(kDefaultPalette); }
    // The palette's group for the space "workbench" or "procedurespace"; null for any other name.
    CPaletteItemGroup* GetModelPaletteGroup(const std::wstring& strPalette, const std::wstring& strSpace) const;
    // Writes "defaultpalette" back when it was modified. TRUE.
    BOOL OnAppClose();
    // Stops and joins the workspace's own threads (released from their waits), so that nothing
    // of it calls into the lower layers any more.
    void EndThreads();

    // Where "defaultpalette" is written back.
    static std::wstring DefaultPaletteWriteFile();

    // The hand-off onto the user-interface thread that the threads use; not owned, set by the
    // application object once it made it. Without one a thread does nothing on the main form.
    void SetDispatcher(App::CUiDispatcher* pDispatcher) { m_pDispatcher = pDispatcher; }

    // --- Hardware ---
    // Hands the item lists to the model (the initialisation and shut-down lists when given and not
    // empty), the model to the execution manager and starts the hardware items when they do not
    // run yet. The connected flag.
    BOOL ConnectHardware(CConfigVector* pModel, const std::list<CKzoItem*>& hwItems,
                         const std::list<CKzoItem*>* pInitItems, const std::list<CKzoItem*>* pShutdownItems,
                         BOOL bHardwareSpaceCompiled);
    // Stops everything (not finally: CompleteShutdown does that once the hardware stopped); the
    // procedure-stopped message when actions were running. FALSE when the stop failed.
    BOOL DisonnectHardware();
    void CompleteShutdown();
    // FALSE, with its box, while a procedure downloads or an execute thread still runs.
    BOOL CanStopHardware();
    BOOL IsHardwareConnected() const { return m_bHWConnected.load(); }

    // --- Procedures ---
    // Ends what runs and executes the model with itself as initiator object.
    BOOL StartProcedure(App::CKzoModelDiagram* pModel, int nKind);
    // Starts the execute thread for the model; FALSE (with its box, if any) when it cannot start.
    // The model and the object outlive the run.
    BOOL ExecuteProcedure(App::CKzoModelDiagram* pModel, int nKind, void* pObject, BOOL bRefuseWhenRunning);
    // Stops the running actions (the flag is the execution manager's); TRUE also makes the state
    // idle. FALSE when the stop failed.
    BOOL StopProcedureExecution(BOOL bFinal);
    // The one writer of the execution state: idle first, then running with kind and object when
    // bIdle is 0.
    void SetExecutionState(int nKind, int bIdle, void* pObject);
    // FALSE, with its box, while a procedure downloads or the previous execute thread still runs.
    BOOL CanStartExecution();
    // An execute thread has not ended yet (it may wait for the running procedure's end).
    bool IsExecuteThreadRunning() const { return m_bExecuteThreadRunning.load(); }
    // Tells the listeners to refresh their controls.
    void UpdateControls();
    std::wstring GetLastRunProcType() const;
    // The experiment's GUID, drawn anew by the main form and by each experiment read.
    void SetExperimentGUID(const GUID& guid) { m_guidExperiment = guid; }
    const GUID& GetExperimentGUID() const { return m_guidExperiment; }
    // The running initiator kind (0 when idle) and object (null when idle).
    int GetExecutionKind() const;
    void* GetExecutionObject() const;

    // Starts the compile-all thread over the procedure spaces' diagrams (they outlive it).
    void CompileProcedures(std::vector<App::CKzoModelDiagram*> models);

    // Whether no procedure runs any more, for tests that check a refused start left it alone.
    bool IsDoneSignalledForTesting() { return m_evDone.IsSet(); }

    // The connected flag as a hardware session would set it, for the forms' tests.
    void SetHardwareConnectedForTesting(bool bConnected) { m_bHWConnected = bConnected ? 1 : 0; }

    // Puts a palette in place under the name, as loading would (null takes it away); for tests,
    // fuzz targets and benchmarks that read diagrams over palettes of their own.
    void SetPaletteForTesting(const std::wstring& strName, std::unique_ptr<CLItemProfile> pPalette);

private:
    friend class CSingleTon<CLWorkspaces>;
    CLWorkspaces();

    // Loads "defaultpalette", repairing it from its backup; FALSE with the last error set.
    BOOL LoadDefaultPalette(CLItemProfile& palette);

    // Under the lock: the state idle, the done event signalled; true when it was not idle (the
    // caller then notifies the listeners, after the lock).
    bool MakeIdleLocked();
    void NotifyStateChanged();
    // The execute thread: ends or interrupts what runs, waits until it ended, runs the request.
    void ProcExeThread(std::stop_token token, std::unique_ptr<SExecuteRequest> pRequest);
    // Downloads when needed and starts the request's actions; on TRUE the request went on to the
    // user-interface thread.
    BOOL ExecuteCurrentProc(std::stop_token token, std::unique_ptr<SExecuteRequest>& pRequest);
    void CompileProceduresThread(std::stop_token token, std::vector<App::CKzoModelDiagram*> models);
    // Downloads one procedure with the canvas locked: the controller's result unchanged, none
    // when the user-interface thread could not lock it (shutting down). bOwnProgress: the bar is
    // shown for this download alone; otherwise the procedure information is handed over here.
    std::optional<int> DownloadProcedure(std::stop_token token, App::CKzoModelDiagram& model, SProcedureInfo& info,
                                         bool bOwnProgress);

    std::map<std::wstring, std::unique_ptr<CLItemProfile>> m_mapPalettes;
    GUID m_guidExperiment{};                    // drawn anew by the main form and each experiment read
    platform::Event m_evDone{platform::Event::ResetMode::Manual, false};     // set: no procedure runs
    platform::Event m_evCancel{platform::Event::ResetMode::Manual, false};   // releases a waiting execute thread
    int m_nRunningKind = 0;                     // the running initiator kind, 0 when nothing runs
    int m_bIdle = 1;
    std::list<CKzoItem*>* m_pRunningItems = nullptr;   // into the running model; null when none
    std::atomic<int> m_bHWConnected{0};
    void* m_pRunningObject = nullptr;           // the running initiator, not owned
    // Guards the idle flag, the kind, the object, the running items, model and procedure type.
    mutable std::recursive_mutex m_lock;
    std::jthread m_executeThread;
    platform::Event m_evCompileCancel{platform::Event::ResetMode::Manual, false};
    App::CKzoModelDiagram* m_pRunningModel = nullptr;   // the procedure's diagram, not owned
    std::wstring m_strCurrentProcType;
    // Set before an execute thread starts, cleared as its last step: the zero-time wait on it.
    std::atomic<bool> m_bExecuteThreadRunning{false};
    // After EndThreads no thread starts any more.
    std::atomic<bool> m_bThreadsEnded{false};
    std::atomic<App::CUiDispatcher*> m_pDispatcher{nullptr};
    std::jthread m_compileThread;
};
