#pragma once
// The end of a procedure (item type 3617).

#include "kzo/items/ActionPrimitive.h"

class CStop : public CActionPrimitive {
public:
    CStop(int32_t nID, CKzoItemInfo* pInfo);
    ~CStop() override;
};
