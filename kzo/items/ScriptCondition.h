#pragma once
// A condition written as a script (item type 3691).

#include "kzo/items/ActionPrimitive.h"

class CScriptCondition : public CActionPrimitive {
public:
    CScriptCondition(int32_t nID, CKzoItemInfo* pInfo);
    ~CScriptCondition() override;
};
