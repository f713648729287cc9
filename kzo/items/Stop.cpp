/*
 * Running the stop item only activates it, whatever pin, value or data arrive.
 */
#include "kzo/items/Stop.h"

CStop::CStop(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CStop::~CStop() = default;

void CStop::Execute(CKzoPin* /*pPin*/, int /*nValue*/, void* /*pData*/)
{
    ActivateAction();
}
