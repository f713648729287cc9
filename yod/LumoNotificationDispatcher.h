#pragma once
// The dispatcher of controller notifications (at most 10000 pending): on its thread it records
// every notification in the history and drives the items that wait for it: completes them with
// the output through which the procedure continues, starts them, shows their messages, updates
// hardware properties and tells swept items of their background sweeps.
//
// Threads: as every dispatcher (LumoDispatcherBase.h). The registrations on the execution thread
// and from items (through the execution manager) on any thread; the maps' two locks guard only
// the maps: every item call is made after they are released, DeactivateReceivers included. The
// run context it was made with is called on its thread.

#include <map>
#include <memory>

#include "platform/Sync.h"
#include "yod/LumoDispatcherBase.h"

class CActionPrimitive;
class CKzoItem;
class IRunContext;
enum EBGSweepState : int;

class CLumoNotificationDispatcher : public CLumoDispatcherBase {
public:
    static constexpr int32_t kLimit = 10000;

    // What a notification asks of the run (pauses, channels, background sweeps) goes to the
    // context, which outlives the dispatcher; without one it is left out.
    CLumoNotificationDispatcher() : CLumoNotificationDispatcher(nullptr) {}
    explicit CLumoNotificationDispatcher(IRunContext* pContext) : CLumoDispatcherBase(kLimit), m_pContext(pContext) {}
    ~CLumoNotificationDispatcher() override;

    // Processes what is pending, in order, outside the queue lock, until nothing more arrived;
    // logs how many were pending at first.
    void Flush() override;
    void Reset() override;
    void ResetProcedure() override;
    void Process(std::unique_ptr<tagSLumoAcqDataEx> pPacket) override;

    // A waiter: an activate item with a controller block as its target waits for that block's
    // type, any other action item for its notify id. The first registration of a key stays.
    void AddToNotifyReceiver(CKzoItem* pItem);
    // By notify id: the procedure's (below 9000) and the global procedure's.
    void AddProcedureItem(CKzoItem* pItem);
    void AddGlobalProcedureItem(CKzoItem* pItem);
    // By item id.
    void AddHWItem(CKzoItem* pItem);
    // DeActivateAction on every waiter (by type first); the waiters stay registered.
    void DeactivateReceivers();

private:
    using ActionMap = std::map<int32_t, CActionPrimitive*>;

    // The waiter, removed unless it runs in a scriptable state; null when there is none.
    CActionPrimitive* TakeWaiter(ActionMap& map, int32_t nKey);
    CActionPrimitive* FindProcedureItem(int32_t nNotifyID);
    CKzoItem* FindHWItem(int32_t nItemID);

    void Record(const tagSLumoAcqDataEx& packet);
    void FinishWaiterOfType(int32_t nType);
    void CompleteItem(int32_t nNotifyID, uint32_t nStatus);
    void StartItem(int32_t nNotifyID);
    void ExcitationDone(int32_t nNotifyID, int32_t nParamID);
    void ExcitationReadBack(int32_t nNotifyID, int32_t nParamID);
    void UpdateFullScales(bool bSweepsOnly);
    void PropertyChanged(int32_t nItemID, int32_t nParamID);
    void BackgroundSweep(tagSLumoAcqDataEx& packet, EBGSweepState eState);

    IRunContext* const m_pContext;             // not owned; null: none
    platform::CriticalSection m_csProcedure;   // the waiters and the two procedure maps
    platform::CriticalSection m_csHW;          // the hardware items
    ActionMap m_waitersByType;
    ActionMap m_waitersByNotifyID;
    std::map<int32_t, CKzoItem*> m_hwItems;
    ActionMap m_procedureItems;
    ActionMap m_globalProcedureItems;
};
