#include "kzo/items/MessageItem.h"

CMessageItem::CMessageItem(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CMessageItem::~CMessageItem() = default;

int32_t CMessageItem::GetMessageButtonType()
{
    CKzoParam param;
    if (!GetProperty(BUTTON_TYPE_PARAM_ID, param, -1))
        return 0;
    return param.m_vtValue.GetValue<int32_t>();
}
