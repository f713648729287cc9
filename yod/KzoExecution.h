#pragma once
// The execution object of one hardware run: on its execution thread it builds the run (the
// hardware item manager, the dispatchers, the controller's data acquisition), starts and stops
// the procedures within it, executes the items' execute requests and completes the items whose
// continue requests arrive, one request at a time, and ends a procedure when its last sequence
// completes.
//
// Threads: the commands (CKzoExecutionBase) on the execution manager's callers' threads; the
// requests, the sequence counting and the forwarders on any thread (items post from the
// execution and dispatcher threads); the run itself on the execution thread. The managers and
// dispatchers are made and deleted on the execution thread; the forwarders reach them under the
// object's lock, and the item calls they lead to (OnProcedurePause) are made after it is released.
// What it asks of the execution manager it asks the run context it was made with, and hands that
// on to the managers and dispatchers it makes.

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>

#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoTypes.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/model/NotifyCodes.h"
#include "platform/Sync.h"
#include "yod/KzoExecutionBase.h"

class CAcqControl;
class CActionItemManager;
class CConfigVector;
class CDispatcherPair;
class CExtAppDataDispatcher;
class CHWItemManager;
class CKzoItem;
class CKzoPin;
class IRunContext;

// The step of a background sweep that the command receivers are told of.
enum EBGSweepState : int {
    BG_SWEEP_STARTED = 0,
    BG_SWEEP_STEP = 1,
    BG_SWEEP_COMPLETE = 2,
};

class CKzoExecution : public CKzoExecutionBase {
public:
    // How long the end of a procedure waits for the data queued before it.
    static constexpr int kDataDrainMs = 2000;

    // The context is the execution manager's; it outlives the object.
    explicit CKzoExecution(IRunContext& context);
    // Ends the thread first (stopping the hardware if it still runs).
    ~CKzoExecution() override;

    // Neither is owned; set before the command that uses them (the model on the caller's
    // thread, read on the execution thread).
    void SetAcqControl(CAcqControl* pControl) { m_pAcqControl = pControl; }
    void SetKzo(CConfigVector* pKzo) { m_pKzo = pKzo; }
    // The procedure the next action start runs (a copy; the items are the model's).
    void SetActionItems(const std::list<CKzoItem*>& items);

    // False for an item that is not an action primitive; else queued and counted.
    bool PostActionExecuteRequest(CKzoItem* pItem, CKzoPin* pPin, int nValue, void* pData);
    // Queues a continue request of the item with the value; false unless an action primitive.
    bool ContinueMessageItem(CKzoItem* pItem, int nValue);
    // Set at the first action start, never cleared while the object lives.
    bool IsBlockedProcedure() const { return m_bBlockedProcedure.load(); }
    // False, with the list unchanged, without a hardware item manager.
    bool GetActivatedChannels(std::list<CKzoConnectionPoint>& channels);
    // Null without a hardware item manager.
    CKzoItem* GetRTItem(EKzoItemType eType);
    void AddProcedureSequence(int nCount);
    // At 0 the notification dispatcher forgets the procedure, then the thread ends it.
    void OnProcedureSequenceComplete();
    int32_t GetProcedureSequenceCount() const { return m_nSequenceCount.load(); }
    void FlushDataBufferOnHandshake();
    void AddToNotifyReceiver(CKzoItem* pItem);
    // Registers every action primitive of the list (all levels) as a global-procedure item.
    void RegisterGlobalProcedureItems(const std::list<CKzoItem*>& items);
    // The hardware items' OnProcedurePause.
    void OnPauseProcedure();
    void BackGroundSweepNotification(CKzoItem* pItem, int nKind, int nValue, EBGSweepState eState);
    // The run's dispatchers; null while the run has none. For a test of their presence: the
    // pair may go as soon as the run stops.
    CDispatcherPair* GetDispatcherPair() const;

protected:
    void ClearRequests() override;
    void ExecuteNextRequest() override;
    void ContinueNextRequest() override;
    void OnStartHW() override;
    void OnStartActions() override;
    void OnStopHW() override;
    void OnStopActions() override;
    void OnSequenceComplete() override;

private:
    std::shared_ptr<CHWItemManager> HWItemManager() const;
    void WaitForQueuedData();
    static void Post(SKzoNotifyCode<SKzoNotifyNone> code);

    IRunContext& m_context;
    CAcqControl* m_pAcqControl = nullptr;        // not owned
    std::atomic<CConfigVector*> m_pKzo{nullptr};   // not owned

    // Made and deleted on the execution thread; read by the forwarders under the lock.
    mutable platform::CriticalSection m_csRun;
    std::unique_ptr<CDispatcherPair> m_pDispatcherPair;
    std::unique_ptr<CExtAppDataDispatcher> m_pExtAppDispatcher;
    // Shared: a forwarder that took it calls the items after the lock, while the run may stop.
    std::shared_ptr<CHWItemManager> m_pHWItemManager;
    std::unique_ptr<CActionItemManager> m_pActionItemManager;   // the execution thread's alone

    // Guarded by m_csRequests, in arrival order.
    std::deque<SItemExecuteRequest> m_executeRequests;
    std::deque<SItemExecuteRequest> m_continueRequests;
    std::list<CKzoItem*> m_actionItems;

    std::atomic<bool> m_bBlockedProcedure{false};
    std::atomic<int32_t> m_nSequenceCount{0};
};
