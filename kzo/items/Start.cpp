#include "kzo/items/Start.h"

CStart::CStart(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CStart::~CStart() = default;
