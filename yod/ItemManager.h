#pragma once
// The model items of one run, held by the execution object: the hardware items while hardware
// runs (CHWItemManager, HWItemManager.h) and the action items of the procedure that runs
// (CActionItemManager). A manager reaches the controller only through the run context it was
// made with (the execution manager's) and the model only through the items' own operations; it
// ignores what those answer.
//
// Threads: every operation on the execution thread, except GetItems, which any thread may call
// (the list is guarded and handed out as a copy).

#include <list>

#include "platform/Sync.h"

class CDispatcherPair;
class CExtAppDataDispatcher;
class CKzoItem;
class IRunContext;

class CItemManager {
public:
    // The context outlives the manager.
    explicit CItemManager(IRunContext& context) : m_context(context) {}
    virtual ~CItemManager() = default;
    CItemManager(const CItemManager&) = delete;
    CItemManager& operator=(const CItemManager&) = delete;

    // RuntimeInit / RuntimeFinalize on every item, in list order.
    virtual void RuntimeInitItems();
    virtual void RuntimeFinalizeItems();
    // Both preparations do nothing in either kind and answer true.
    virtual bool Prepare() = 0;
    virtual bool Prepare(int nReserved) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;

    // Replaces the list with a copy; the items are the model's.
    void SetItems(const std::list<CKzoItem*>& items);
    std::list<CKzoItem*> GetItems() const;
    // SetModified on every item and on each of its embedded items (one level).
    void SetModified(bool bModified);

    // Neither is owned; null while the run has none.
    void SetDispatcherPair(CDispatcherPair* pPair) { m_pDispatcherPair = pPair; }
    void SetExtAppDispatcher(CExtAppDataDispatcher* pDispatcher) { m_pExtAppDispatcher = pDispatcher; }

protected:
    IRunContext& m_context;
    CDispatcherPair* m_pDispatcherPair = nullptr;
    CExtAppDataDispatcher* m_pExtAppDispatcher = nullptr;

private:
    mutable platform::CriticalSection m_csItems;
    std::list<CKzoItem*> m_items;   // guarded by m_csItems; not owned
};

// The action items of a procedure: starting it opens one sequence per first-level item and
// begins each of them.
class CActionItemManager : public CItemManager {
public:
    using CItemManager::CItemManager;
    bool Prepare() override { return true; }
    bool Prepare(int /*nReserved*/) override { return true; }
    // The run's sequence count rises by the number of first-level items, then each
    // of them begins to execute (BeginExecute with no pin, 0 and no data), in list order.
    void Start() override;
    // Deactivates the items that wait for notifications.
    void Stop() override;
};
