#pragma once
// The rules a procedure (a state machine of action items) must satisfy: how starts, stops,
// states, pauses, watchers and conditions may be wired, what must or must not sit inside a
// state, what states and loops may contain, and which settings an activate item may combine.

#include "kzo/model/KzoItemValidation.h"

class CActionValidation : public CKzoItemValidation {
public:
    bool ValidateItems(const std::list<CKzoItem*>& items) override;
    using CKzoItemValidation::ValidateItems;
    bool ValidateItem(CKzoItem* pItem, CKzoItem* pContainer) override;
    EKzoValidationError ValidateConnection(CKzoPin* pFromPin, CKzoPin* pToPin, EConValnType eKind) override;
    // The condition rules.
    void ValidateItemHook(CKzoItem* pItem) override;

    // A watcher, condition or yes/no message item, or an item fed (backwards through input
    // pins, each item once) by one.
    static bool IsReachableFromWatcher(CKzoItem* pItem);

private:
    void ValidateRequiredPins(CKzoItem* pItem, bool bInsideState);
    void ValidateContent(CKzoItem* pItem);
    // The first finding of a non-scriptable state; true when one was recorded.
    bool ValidateNonScriptable(const std::list<CKzoItem*>& items, const std::wstring& strStateName);
    // The activate item's settings for its hardware item, which it has.
    void ValidateActivateRules(CKzoItem& activate);
    void ValidateReferences(CKzoItem* pItem);
};
