#pragma once
// A message shown to the operator during a procedure (item type 3673); with yes/no buttons it
// continues on one of two outputs.

#include "kzo/items/ActionPrimitive.h"

class CMessageItem : public CActionPrimitive {
public:
    static constexpr int32_t BUTTON_TYPE_PARAM_ID = 104;
    static constexpr int32_t BUTTON_TYPE_YES_NO = 1;

    CMessageItem(int32_t nID, CKzoItemInfo* pInfo);
    ~CMessageItem() override;

    // The integer value of the button-type parameter; 0 when the item has none.
    int32_t GetMessageButtonType();
};
