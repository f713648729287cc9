// The item factory's creation of items: the kinds table (kzo/KzoKinds.cpp) names the class each
// item type builds; a type without a row gives a plain CKzoItem.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoKinds.h"

namespace {

// The row of every type from the table's first to its last, as its position plus one (0: no
// row). The generators ask for families on every line they write, so a lookup is one read.
class CKzoKindIndex {
public:
    explicit CKzoKindIndex(std::span<const SKzoKind> kinds) : m_kinds(kinds)
    {
        if (kinds.empty() || kinds.size() >= UINT16_MAX)
            return;
        m_nFirst = kinds.front().eType;
        const int64_t nSpan = int64_t{kinds.back().eType} - m_nFirst + 1;
        if (nSpan <= 0 || nSpan > kMaxSpan)
            return;   // searched instead
        m_slots.assign(static_cast<size_t>(nSpan), 0);
        for (size_t i = kinds.size(); i-- > 0;)   // the first row of a type wins, as in a search
            if (kinds[i].eType >= m_nFirst && int64_t{kinds[i].eType} - m_nFirst < nSpan)
                m_slots[static_cast<size_t>(kinds[i].eType - m_nFirst)] = static_cast<uint16_t>(i + 1);
    }

    const SKzoKind* Find(EKzoItemType eType) const
    {
        if (m_slots.empty()) {
            const auto it = std::lower_bound(m_kinds.begin(), m_kinds.end(), eType,
                                             [](const SKzoKind& kind, EKzoItemType e) { return kind.eType < e; });
            return it != m_kinds.end() && it->eType == eType ? &*it : nullptr;
        }
        const int64_t nOffset = int64_t{eType} - m_nFirst;
        if (nOffset < 0 || nOffset >= static_cast<int64_t>(m_slots.size()))
            return nullptr;
        const uint16_t nSlot = m_slots[static_cast<size_t>(nOffset)];
        return nSlot != 0 ? &m_kinds[nSlot - 1u] : nullptr;
    }

private:
    static constexpr int64_t kMaxSpan = int64_t{1} << 20;

    std::span<const SKzoKind> m_kinds;
    EKzoItemType m_nFirst = 0;
    std::vector<uint16_t> m_slots;
};

// Published once built, so that a lookup reads one pointer instead of passing a guard; null
// until the first lookup, whatever the order of static initialisation.
constinit std::atomic<const CKzoKindIndex*> s_pKzoKindIndex{nullptr};

const CKzoKindIndex& BuildKzoKindIndex()
{
    static const CKzoKindIndex index(KzoKinds());
    s_pKzoKindIndex.store(&index, std::memory_order_release);
    return index;
}

inline const CKzoKindIndex& KzoKindIndex()
{
    const CKzoKindIndex* pIndex = s_pKzoKindIndex.load(std::memory_order_acquire);
    return pIndex != nullptr ? *pIndex : BuildKzoKindIndex();
}

}  // namespace

const SKzoKind* FindKzoKind(EKzoItemType eType)
{
    return KzoKindIndex().Find(eType);
}

bool KzoKindIs(EKzoItemType eType, uint64_t nFamily)
{
    const SKzoKind* pKind = KzoKindIndex().Find(eType);
    return pKind != nullptr && pKind->Is(nFamily);
}

int32_t KzoKindNumber(EKzoItemType eType, uint64_t nFamily)
{
    const SKzoKind* pKind = KzoKindIndex().Find(eType);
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
