// The item factory's creation of items: the kinds table (kzo/KzoKinds.cpp) names the class each
// item type builds; a type without a row gives a plain CKzoItem.

#include <algorithm>
#include <memory>

#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoKinds.h"

const SKzoKind* FindKzoKind(EKzoItemType eType)
{
    const std::span<const SKzoKind> kinds = KzoKinds();
    const auto it = std::lower_bound(kinds.begin(), kinds.end(), eType,
                                     [](const SKzoKind& kind, EKzoItemType e) { return kind.eType < e; });
    return it != kinds.end() && it->eType == eType ? &*it : nullptr;
}

bool KzoKindIs(EKzoItemType eType, uint64_t nFamily)
{
    const SKzoKind* pKind = FindKzoKind(eType);
    return pKind != nullptr && pKind->Is(nFamily);
}

int32_t KzoKindNumber(EKzoItemType eType, uint64_t nFamily)
{
    const SKzoKind* pKind = FindKzoKind(eType);
    const bool bNumbered = (nFamily & kKindNumberedFamilies) == nFamily;
    return bNumbered && pKind != nullptr && pKind->Is(nFamily) ? pKind->nNumber : 0;
}

std::list<EKzoItemType> KzoKindList(uint64_t nFamily)
{
    std::list<EKzoItemType> types;
    for (const SKzoKind& kind : KzoKinds())
        if (kind.Is(nFamily))
            types.push_back(kind.eType);
    return types;
}

namespace {

bool FactoryRefuses(const CKzoItemInfo& info)
{
    return CKzoItemManager::GetEnableInstacneCounting() && !info.IsNewInstancePossible();
}

// Id, creation flag, pins and parameters, and the instance count.
std::unique_ptr<CKzoItem> FactoryFinish(std::unique_ptr<CKzoItem> pItem, CKzoItemInfo& info, bool bCreationFlag)
{
    if (!pItem)
        return nullptr;
    // One atomic step, so items made on several threads never share an id.
    pItem->SetId(CKzoItemManager::s_nItemCounter.fetch_add(1));
    pItem->SetCreationFlag(bCreationFlag);
    pItem->Create(-1, nullptr);
    if (CKzoItemManager::GetEnableInstacneCounting())
        info.IncrementUseCount();
    return pItem;
}

}  // namespace

bool CKzoItemManager::IsMeasureDisplayType(EKzoItemType eType)
{
    return KzoKindIs(eType, kKindMeasureDisplay);
}

std::unique_ptr<CKzoItem> CKzoItemManager::CreateItem(CKzoItemInfo* pInfo, bool bCreationFlag)
{
    if (pInfo == nullptr || FactoryRefuses(*pInfo))
        return nullptr;
    const SKzoKind* pKind = FindKzoKind(pInfo->m_eItemType);
    std::unique_ptr<CKzoItem> pItem =
        pKind != nullptr ? pKind->pfnCreate(pInfo) : std::make_unique<CKzoItem>(-1, pInfo);
    return FactoryFinish(std::move(pItem), *pInfo, bCreationFlag);
}

std::unique_ptr<CKzoItem> CKzoItemManager::CreateItem(CKzoItemInfo* pInfo)
{
    return CreateItem(pInfo, false);
}

std::unique_ptr<CKzoItem> CKzoItemManager::CreateItemFromType(EKzoItemType eType)
{
    CItemProfile* pProfile = KzoInterface::GetDefItemProfile();
    if (pProfile == nullptr)
        return nullptr;
    CKzoItemInfo* pInfo = pProfile->GetItemInfoFromType(eType);
    return pInfo != nullptr ? CreateItem(pInfo) : nullptr;
}

std::unique_ptr<CKzoItem> CKzoItemManager::CreateMeasureDisplayItem(CKzoItemInfo* pInfo)
{
    if (pInfo == nullptr || !IsMeasureDisplayType(pInfo->m_eItemType))
        return nullptr;
    return CreateItem(pInfo);
}
