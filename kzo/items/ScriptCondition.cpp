/*
 * Runs a condition as a procedure action and passes its result on. Execute only activates the
 * action; the result arrives later in OnExecutionComplete, and the handling of result outputs is
 * shared with CActionCondition.
 */
#include "kzo/items/ScriptCondition.h"

#include "kzo/items/ActionCondition.h"

namespace {
constexpr int32_t kScriptConditionTextParam = 100;
}

CScriptCondition::CScriptCondition(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CScriptCondition::~CScriptCondition() = default;

void CScriptCondition::Execute(CKzoPin* /*pPin*/, int /*nValue*/, void* /*pData*/)
{
    ActivateAction();
}

void CScriptCondition::OnExecutionComplete(int nResult)
{
    // The action completes here only when PropagateResult returns true.
    if (CActionCondition::PropagateResult(*this, nResult))
        CompleteExecution();
}

bool CScriptCondition::HaveParallelOutputSequence()
{
    return CActionCondition::HaveParallelResultSequences(*this);
}

bool CScriptCondition::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    if (nID == kScriptConditionTextParam)
        return true;
    return CActionPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}
