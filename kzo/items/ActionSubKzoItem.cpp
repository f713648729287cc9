#include "kzo/items/ActionSubKzoItem.h"

#include <algorithm>

CActionSubKzoItem::CActionSubKzoItem(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CActionSubKzoItem::~CActionSubKzoItem() = default;

void CActionSubKzoItem::AddChildItem(CKzoItem* pItem)
{
    if (!pItem)
        return;
    m_lstChildItems.push_back(pItem);
    pItem->SetActionContainer(this);
}

void CActionSubKzoItem::RemoveChildItem(CKzoItem* pItem)
{
    if (!pItem)
        return;
    std::erase(m_lstChildItems, pItem);
    pItem->SetActionContainer(nullptr);
}

void CActionSubKzoItem::GetOutputPinList(std::list<CKzoPin*>& /*pins*/, std::list<CKzoItem*>& /*items*/,
                                         int /*nFileVersion*/, int /*bAll*/)
{
    // A container exposes no output pins of its own yet.
}
