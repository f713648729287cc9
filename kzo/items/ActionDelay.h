#pragma once
// A delay of a procedure (kItemDelay): waits on the controller for parameter 100 seconds,
// then continues on output 18.

#include "kzo/items/ActionPrimitive.h"

class CActionDelay : public CActionPrimitive {
public:
    CActionDelay(int32_t nID, CKzoItemInfo* pInfo);
    ~CActionDelay() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void OnExecutionComplete(int nResult) override;
};
