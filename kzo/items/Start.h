#pragma once
// The start of a procedure (item type 3593).

#include "kzo/items/ActionPrimitive.h"

class CStart : public CActionPrimitive {
public:
    CStart(int32_t nID, CKzoItemInfo* pInfo);
    ~CStart() override;
};
