#pragma once
// Base of the items that stand for an outside program (the command receiver, the earlier
// acquisition program's link); the execution manager and the communication layer find them by
// IsExtAppItem.

#include <cstdint>

#include "kzo/model/KzoItem.h"

class CExtAppItem : public CKzoItem {
public:
    CExtAppItem() = default;
    CExtAppItem(int32_t nID, CKzoItemInfo* pInfo) : CKzoItem(nID, pInfo) {}
    CExtAppItem(const CExtAppItem& other) = default;
    CExtAppItem& operator=(const CExtAppItem& other) = default;
    ~CExtAppItem() override;

    bool IsExtAppItem() override { return true; }
};
