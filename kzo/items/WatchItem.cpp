/*
 * Activates the watch when control reaches it and leaves result routing, comparison visibility and
 * monitor channel upkeep to static functions of the condition class. Those take this item as an
 * argument, so both classes follow the same rules without one deriving from the other.
 */
#include "kzo/items/WatchItem.h"

#include "kzo/items/ActionCondition.h"

CWatchItem::CWatchItem(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CWatchItem::~CWatchItem() = default;

void CWatchItem::Execute(CKzoPin* /*pPin*/, int /*nValue*/, void* /*pData*/)
{
    ActivateAction();
}

void CWatchItem::OnExecutionComplete(int nResult)
{
    // The item completes here only if PropagateResult returns true.
    if (CActionCondition::PropagateResult(*this, nResult))
        CompleteExecution();
}

bool CWatchItem::HaveParallelOutputSequence()
{
    return CActionCondition::HaveParallelResultSequences(*this);
}

bool CWatchItem::IsCompilingRequired(int32_t /*nID*/, const CKzoParam& /*param*/, int32_t /*nCompositeID*/)
{
    return true;
}

bool CWatchItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                               SSenderInfo* pSender)
{
    const bool bResult = CActionPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
    // Runs after the base class has handled the value, and does not alter the result returned.
    CActionCondition::UpdateComparisonVisibility(*this, nID, param, pSender);
    return bResult;
}

void CWatchItem::OnHWItemDelete(CKzoItem* pDeleted)
{
    CActionPrimitive::OnHWItemDelete(pDeleted);
    CActionCondition::ResetDeletedMonitorChannel(*this, pDeleted, true);
}

void CWatchItem::UpdateWatchMonitorChannelValue(const std::list<CKzoPin*>* pMonitorablePins)
{
    CActionCondition::ClearUnavailableMonitorChannel(*this, pMonitorablePins);
}
