#pragma once
// A condition (item type 3643) or a watch item (3671): continues on one of two outputs.

#include "kzo/items/ActionPrimitive.h"

class CActionCondition : public CActionPrimitive {
public:
    CActionCondition(int32_t nID, CKzoItemInfo* pInfo);
    ~CActionCondition() override;
};
