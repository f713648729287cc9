#pragma once
// The end of a procedure (item type 3617): activated, it completes when the controller reports it.

#include "kzo/items/ActionPrimitive.h"

class CStop : public CActionPrimitive {
public:
    CStop(int32_t nID, CKzoItemInfo* pInfo);
    ~CStop() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
};
