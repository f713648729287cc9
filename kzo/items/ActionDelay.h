#pragma once
// A wait of a set time inside a procedure (item type 3613).

#include "kzo/items/ActionPrimitive.h"

class CActionDelay : public CActionPrimitive {
public:
    CActionDelay(int32_t nID, CKzoItemInfo* pInfo);
    ~CActionDelay() override;
};
