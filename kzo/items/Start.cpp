/*
 * Executing the item activates its action at once, whatever the arguments.
 */
#include "kzo/items/Start.h"

CStart::CStart(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CStart::~CStart() = default;

void CStart::Execute(CKzoPin* /*pPin*/, int /*nValue*/, void* /*pData*/)
{
    ActivateAction();
}
