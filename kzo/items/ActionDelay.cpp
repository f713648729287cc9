/*
 * Activates a delay on the controller and passes control on along its output; the base then closes
 * the path if IsLastLevelItem says so.
 */
#include "kzo/items/ActionDelay.h"
#include "kzo/model/ItemKinds.h"

namespace {
}

CActionDelay::CActionDelay(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CActionDelay::~CActionDelay() = default;

void CActionDelay::Execute(CKzoPin* /*pPin*/, int /*nValue*/, void* /*pData*/)
{
    ActivateAction();
}

void CActionDelay::OnExecutionComplete(int nResult)
{
    PropagateControl(GetOutputPinFromType(kPinDelayOutput), 0, nullptr);
    CActionPrimitive::OnExecutionComplete(nResult);
}
