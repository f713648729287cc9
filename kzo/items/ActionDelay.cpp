#include "kzo/items/ActionDelay.h"

namespace {
constexpr EKzoPinType kDelayOutputPin = 18;
}

CActionDelay::CActionDelay(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CActionDelay::~CActionDelay() = default;

void CActionDelay::Execute(CKzoPin* /*pPin*/, int /*nValue*/, void* /*pData*/)
{
    ActivateAction();
}

void CActionDelay::OnExecutionComplete(int nResult)
{
    PropagateControl(GetOutputPinFromType(kDelayOutputPin), 0, nullptr);
    CActionPrimitive::OnExecutionComplete(nResult);
}
