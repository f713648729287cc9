#pragma once
// A state of a procedure's state machine (item type 3583).

#include "kzo/items/ActionSubKzoItem.h"

class CStateItem : public CActionSubKzoItem {
public:
    CStateItem(int32_t nID, CKzoItemInfo* pInfo);
    ~CStateItem() override;
};
