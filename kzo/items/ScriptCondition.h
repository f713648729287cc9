#pragma once
// A script condition (kItemScriptCondition): continues on output 644 or 646 according to a condition
// given as script text (parameter 100), which is compiled with the procedure.

#include "kzo/items/ActionPrimitive.h"

class CScriptCondition : public CActionPrimitive {
public:
    CScriptCondition(int32_t nID, CKzoItemInfo* pInfo);
    ~CScriptCondition() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void OnExecutionComplete(int nResult) override;
    bool HaveParallelOutputSequence() override;
    // A new script text needs a new compile.
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
};
