#include "kzo/items/ScriptCondition.h"

CScriptCondition::CScriptCondition(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CScriptCondition::~CScriptCondition() = default;
