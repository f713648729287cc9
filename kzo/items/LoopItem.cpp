#include "kzo/items/LoopItem.h"

CLoopItem::CLoopItem(int32_t nID, CKzoItemInfo* pInfo) : CActionSubKzoItem(nID, pInfo) {}

CLoopItem::~CLoopItem() = default;
