#pragma once
// The base of procedure (action) items: the state or loop that holds the item, the notify id by
// which the controller's notifications name it, and the protocol by which an item is started,
// completes and passes control on along its output pins. The execution manager counts the open
// execution paths of a running procedure; every path opened here is closed again exactly once.

#include <cstdint>

#include "kzo/model/KzoItem.h"

class CActionSubKzoItem;
class CLoopItem;
class CStateItem;

class CActionPrimitive : public CKzoItem {
public:
    CActionPrimitive(int32_t nID, CKzoItemInfo* pInfo);
    CActionPrimitive(const CActionPrimitive& other) = default;
    ~CActionPrimitive() override;

    // --- Procedure slots ---
    virtual void OnExecutionStart();
    // Closes the item's path when it has no output wired; derived items pass control on first.
    virtual void OnExecutionComplete(int nResult);
    // Opens count further paths, in the execution manager and in the container.
    virtual void OnNewExecutionPath(int nCount);
    virtual void OnStateInit();
    virtual void OnStateResume();
    virtual void OnStatePause();
    // Activates the item on the controller; an item that does not wait completes at once.
    virtual void ActivateAction();
    virtual void DeActivateAction();
    // Clears every parameter reference of this item to the deleted item.
    virtual void OnHWItemDelete(CKzoItem* pDeleted);
    // Registers the item for the controller's notifications when it runs in a scriptable state.
    virtual void AddToNotifyReceiver();

    // --- Model-item overrides ---
    // True for conditions, script conditions, watch items and stops.
    bool WaitForComplete(int nValue) override;
    // On the execution manager's thread when it runs items there, else at once.
    void BeginExecute(CKzoPin* pPin, int nValue, void* pData) override;
    // Starts every item behind the output pin (looking through action composites), one path each.
    void PropagateControl(CKzoPin* pPin, int nValue, void* pData) override;
    void SetActionContainer(CActionSubKzoItem* pContainer) override;
    void RuntimeInit() override;
    bool IsActionItem() override;
    CKzoItem* GetParentStateItem() const override;

    CActionSubKzoItem* GetActionContainer() const { return m_pActionContainer; }
    // The first state (loop) up the chain of containers; null when there is none.
    CStateItem* GetParentState() const;
    CLoopItem* GetParentLoop() const;
    // -1 outside every loop; otherwise the nesting level of the given loop counted from the
    // innermost enclosing loop (0), or the number of enclosing loops less one when it is not one.
    int GetStackLevelInLoop(const CLoopItem* pLoop) const;
    // True without a parent state; otherwise whether the parent state runs on the controller.
    bool InScriptableState() const;
    // Message items are registered for notifications although they do not wait.
    bool IsNotificationReceiver() const;
    // Notify ids 9000 to 9999 belong to the global procedure.
    bool IsGlobalProcedureItem() const;

    int32_t GetNotifyID() const { return m_nNotifyID; }
    void SetNotifyID(int32_t nID) override { m_nNotifyID = nID; }

    // The pin types of the two result outputs of the item types that continue on one of two;
    // both are left as they are for any other type.
    static void GetConditionOutPinTypes(EKzoItemType eType, EKzoPinType& eFirst, EKzoPinType& eSecond);

protected:
    // Closes the item's path in the execution manager and in the container.
    void CompleteExecution();
    // An item that runs from a PC-side state must hear its own notifications.
    void AddToNotifyReceiver2();

    CActionSubKzoItem* m_pActionContainer = nullptr;   // not owned
    int32_t m_nNotifyID = 0;
};
