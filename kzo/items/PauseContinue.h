#pragma once
// A pause of a procedure until the operator continues it (item type 3623).

#include "kzo/items/ActionPrimitive.h"

class CPauseContinue : public CActionPrimitive {
public:
    CPauseContinue(int32_t nID, CKzoItemInfo* pInfo);
    ~CPauseContinue() override;
};
