#pragma once
// The end of a procedure (kItemStop): activated, it completes when the controller reports it.

#include "kzo/items/ActionPrimitive.h"

class CStop : public CActionPrimitive {
public:
    CStop(int32_t nID, CKzoItemInfo* pInfo);
    ~CStop() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
};
