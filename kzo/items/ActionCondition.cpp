#include "kzo/items/ActionCondition.h"

CActionCondition::CActionCondition(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CActionCondition::~CActionCondition() = default;
