#pragma once
// The start of a procedure (kItemStart): activated and completed at once.

#include "kzo/items/ActionPrimitive.h"

class CStart : public CActionPrimitive {
public:
    CStart(int32_t nID, CKzoItemInfo* pInfo);
    ~CStart() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
};
