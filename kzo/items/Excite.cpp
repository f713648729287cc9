#include "kzo/items/Excite.h"

namespace {
constexpr int kExciteHWItemChanged = 1013;
}

CExcite::CExcite(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CExcite::~CExcite() = default;

void CExcite::SetHWItem(CKzoItem* pItem)
{
    if (pItem == m_pHWItem)
        return;
    m_pHWItem = pItem;
    if (pItem)
        m_mapHWItemProperties.try_emplace(pItem->GetId());
    SSenderInfo sender{-5, -1};
    SendDisplayNotify(kExciteHWItemChanged, 0, nullptr, &sender);
}

KzoParamMap* CExcite::GetHWItemPropertyMap()
{
    return m_pHWItem ? GetHWItemPropertyMap(m_pHWItem->GetId()) : nullptr;
}

KzoParamMap* CExcite::GetHWItemPropertyMap(int32_t nItemID)
{
    auto it = m_mapHWItemProperties.find(nItemID);
    return it == m_mapHWItemProperties.end() ? nullptr : &it->second;
}
