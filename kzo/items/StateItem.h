#pragma once
// A state of a procedure's state machine (kItemState). It runs on the controller when every
// item inside can be written as Forth (scriptable) and on the PC otherwise; it remembers the loop
// to resume when control comes back through its resume input, registers the items whose results
// the PC must hear, and tells the Forth generation about its watch item and fast-sweep abort.

#include <list>

#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/model/KzoValidation.h"

class CStateItem : public CActionSubKzoItem {
public:
    CStateItem(int32_t nID, CKzoItemInfo* pInfo);
    CStateItem(const CStateItem& other) = default;
    ~CStateItem() override;

    // 3 when the source pin is already connected to exactly that item and pin, else 0.
    virtual EKzoValidationError ValidateTarget(CKzoItem* pItem, CKzoPin* pPin, CKzoPin* pSource);

    // True when the initialize input is not wired.
    bool IsFirstLevelItem() override;
    bool WaitForComplete(int nValue) override;
    // Through the resume input with a loop stored: that loop continues; otherwise the state
    // initialises and starts its first-level children.
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void OnExecutionStart() override;
    void OnExecutionComplete(int nResult) override;
    // The whole state is started on the controller; it does not complete at once.
    void ActivateAction() override;
    void AddToNotifyReceiver() override;

    // The first watch item among the children that starts a path; null when none.
    CKzoItem* GetWatchItem();
    bool IsFastSweepAbortEnabled() const { return m_bFastSweepAbort; }
    void SetResumeItem(CActionPrimitive* pItem) { m_pResumeItem = pItem; }
    CActionPrimitive* GetResumeItem() const { return m_pResumeItem; }
    // Control leaves a state from inside a loop: the interrupted iteration counts as done and the
    // loop's state stores the loop to resume.
    void SaveState(CActionPrimitive* pAction);
    // Whether a watch item inside (nested states included) watches the fast-sweep-abort flag.
    void CheckForFastSweepAbortWatcher();
    // Registers each watcher whose result leads, possibly through scriptable states and
    // pause/continue items, to a PC-side state or a stop item.
    void AddWatchToNotifyReceiver(std::list<CKzoItem*> items, EKzoItemType eType);

private:
    void InitializeState();

    CActionPrimitive* m_pResumeItem = nullptr;   // the loop left through a transition; not owned
    bool m_bFastSweepAbort = false;
};
