#pragma once
// The rules of the hardware signal chain: which pins may be connected (from the validation rule
// file), how many connections an input takes, and the rules of particular blocks.

#include "kzo/model/KzoItemValidation.h"

class CHWValidation : public CKzoItemValidation {
public:
    using CKzoItemValidation::ValidateItems;
    bool ValidateItems(const std::list<CKzoItem*>& items, CKzoItem* pContainer) override;
    bool ValidateItem(CKzoItem* pItem, CKzoItem* pContainer) override;
    EKzoValidationError ValidateConnection(CKzoPin* pFromPin, CKzoPin* pToPin, EConValnType eKind) override;
    void ValidateItemHook(CKzoItem* pItem) override;
};
