#include "kzo/items/PauseContinue.h"

CPauseContinue::CPauseContinue(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CPauseContinue::~CPauseContinue() = default;
