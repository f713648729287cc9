#include "kzo/items/ActionDelay.h"

CActionDelay::CActionDelay(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CActionDelay::~CActionDelay() = default;
