#pragma once
// A loop of a procedure, repeating its children (item type 3659).

#include "kzo/items/ActionSubKzoItem.h"

class CLoopItem : public CActionSubKzoItem {
public:
    CLoopItem(int32_t nID, CKzoItemInfo* pInfo);
    ~CLoopItem() override;
};
