#include "kzo/items/StateItem.h"

CStateItem::CStateItem(int32_t nID, CKzoItemInfo* pInfo) : CActionSubKzoItem(nID, pInfo) {}

CStateItem::~CStateItem() = default;
