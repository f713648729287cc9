#pragma once
// The procedure containers (states and loops): an action child list of the procedure items
// inside, distinct from a composite's child list, the children that start a path, and the count
// of paths still open inside the container during one execution. The container does not own its
// children (the document owns every item); it completes when the last open path inside it has
// completed. A child that is deleted leaves the lists, and a container that is deleted leaves no
// child pointing back to it. Edited on the user-interface thread.

#include <list>

#include "kzo/items/ActionPrimitive.h"
#include "platform/Sync.h"

class CKzoPin;

class CActionSubKzoItem : public CActionPrimitive {
public:
    CActionSubKzoItem(int32_t nID, CKzoItemInfo* pInfo);
    // A copy has its own lock and copies of the lists and the count; it watches the children too.
    CActionSubKzoItem(const CActionSubKzoItem& other);
    CActionSubKzoItem& operator=(const CActionSubKzoItem&) = delete;
    // Children whose action container is this one get none.
    ~CActionSubKzoItem() override;

    // --- Container slots ---
    // One path inside the container has completed; the last one completes the container.
    virtual void OnChildItemComplete();
    virtual void OnNewChildItemPath(int nCount);
    virtual void GetSweepContextlist(std::list<CKzoItem*>& out);
    // The first state in child order, looking inside action composites and loops.
    virtual CKzoItem* GetFirstSubState();
    virtual void GetActivateItemList(std::list<CKzoItem*>& out);
    // A direct child that is no state or loop, or an item at any depth of a nested state or loop.
    virtual bool IsItemInsideThisContainer(CKzoItem* pItem);

    // --- Model-item overrides ---
    bool IsItemHolder() override;
    bool HaveParallelOutputSequence() override;
    // Starts the first-level children, or runs the whole container on the controller.
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    // True when every child can be written as Forth.
    bool ScriptGeneratable() override;
    void SetParentCompositeItem(CKzoItem* pItem) override;

    // --- Child list ---
    // Appends the item and makes this container its action container.
    void AddChildItem(CKzoItem* pItem);
    // Takes every occurrence of the item out of the list and clears its action container.
    void RemoveChildItem(CKzoItem* pItem);
    // Changed only through AddChildItem and RemoveChildItem, which keep the watch on each child.
    const std::list<CKzoItem*>& GetChildItems() const { return m_lstChildItems; }
    // Appends every item of the type at any depth; an item of the type is not descended into.
    void GetChildItemList(std::list<CKzoItem*>& out, EKzoItemType eType);
    // Whether a direct child has the type.
    bool ContainsItemType(EKzoItemType eType);

    // --- Item lists for the Forth generation; each appends to out ---
    void GetWatchItemList(std::list<CKzoItem*>& out);
    void GetConditionItemList(std::list<CKzoItem*>& out);
    void GetScriptConditionItemList(std::list<CKzoItem*>& out);
    void GetYesNoMessageItemList(std::list<CKzoItem*>& out);

    // Registers each item, in list order, for the controller's notifications.
    void AddItemsToNotifyReceiver(std::list<CKzoItem*>& items);
    // The children's output pins that a composite around the container may show on its boundary,
    // each with its item; wired pins only with bAll from file version 2006 on.
    void GetOutputPinList(std::list<CKzoPin*>& pins, std::list<CKzoItem*>& items, int nFileVersion, int bAll);

    // The open paths of the current execution (for the execution manager's views and tests).
    int GetPendingPaths() const;

protected:
    // Sets the pending count to the stored first-level children, opens one procedure sequence
    // for each that is not a composite and starts them.
    void StartFirstLevelChildren(const std::list<CKzoItem*>& firstLevel);

    std::list<CKzoItem*> m_lstChildItems;        // not owned; each child watched for its deletion
    std::list<CKzoItem*> m_lstFirstLevelItems;   // not owned; of the children, filled at RuntimeInit
    int32_t m_nPendingPaths = 0;                 // guarded by m_lockPending
    mutable platform::CriticalSection m_lockPending;

private:
    void WatchChild(CKzoItem* pChild);
    // Stops watching once the item is no longer in the list.
    void UnwatchChild(CKzoItem* pChild);
    static int OnChildNotify(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender);
    void ForgetChild(CKzoItem* pChild);
};
