#pragma once
// The execution object of one hardware run: its execution thread, item managers and dispatchers.
// So far only what the execution manager's facade calls, each doing nothing and answering false
// or null; the run itself comes with the item managers.
//
// Threads: the facade's callers (see ExecutionManager.h).

#include <list>
#include <string>

#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoTypes.h"

class CAcqControl;
class CConfigVector;
class CDispatcherPair;
class CKzoItem;
class CKzoPin;

// The step of a background sweep that the command receivers are told of.
enum EBGSweepState : int {
    BG_SWEEP_STARTED = 0,
    BG_SWEEP_STEP = 1,
    BG_SWEEP_COMPLETE = 2,
};

class CKzoExecution {
public:
    CKzoExecution() = default;
    virtual ~CKzoExecution() = default;
    CKzoExecution(const CKzoExecution&) = delete;
    CKzoExecution& operator=(const CKzoExecution&) = delete;

    // Neither is owned.
    void SetAcqControl(CAcqControl* pControl) { m_pAcqControl = pControl; }
    void SetKzo(CConfigVector* pKzo) { m_pKzo = pKzo; }
    void SetActionItems(const std::list<CKzoItem*>& items) { m_actionItems = items; }

    bool StartHW(bool bWait);
    bool StopHW(bool bFinal);
    bool StartActions(bool bWait);
    bool StopActions(bool bWait);
    bool PostActionExecuteRequest(CKzoItem* pItem, CKzoPin* pPin, int nValue, void* pData);
    // Queues a continue request of the item with the value.
    void ContinueMessageItem(CKzoItem* pItem, int nValue);
    // Set at the first action start, never cleared while the object lives.
    bool IsBlockedProcedure() const { return m_bBlockedProcedure; }
    // False, with the list unchanged, without a hardware item manager.
    bool GetActivatedChannels(std::list<CKzoConnectionPoint>& channels);
    // Null without a hardware item manager.
    CKzoItem* GetRTItem(EKzoItemType eType);
    void AddProcedureSequence(int nCount);
    void OnProcedureSequenceComplete();
    void FlushDataBufferOnHandshake();
    void AddToNotifyReceiver(CKzoItem* pItem);
    // Registers every action primitive of the list (all levels) as a global-procedure item.
    void RegisterGlobalProcedureItems(const std::list<CKzoItem*>& items);
    void OnPauseProcedure();
    void BackGroundSweepNotification(CKzoItem* pItem, int nKind, int nValue, EBGSweepState eState);
    // The run's dispatchers; null while the run has none.
    CDispatcherPair* GetDispatcherPair() const { return nullptr; }

private:
    CAcqControl* m_pAcqControl = nullptr;   // not owned
    CConfigVector* m_pKzo = nullptr;        // not owned
    std::list<CKzoItem*> m_actionItems;     // not owned
    bool m_bBlockedProcedure = false;
};
