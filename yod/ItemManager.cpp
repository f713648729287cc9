/*
 * Runs operations over a run's list of model items and starts or stops its action items. Passes
 * over the list walk the copy from GetItems, so the list lock is free while item code runs, and a
 * SetItems during a pass shows only in the next one.
 */
#include "yod/ItemManager.h"

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoUtility.h"
#include "yod/DispatcherPair.h"
#include "yod/RunContext.h"

void CItemManager::SetItems(const std::list<CKzoItem*>& items)
{
    platform::CriticalSection::Lock lock(m_csItems);
    m_items = items;
}

std::list<CKzoItem*> CItemManager::GetItems() const
{
    platform::CriticalSection::Lock lock(m_csItems);
    return m_items;
}

void CItemManager::RuntimeInitItems()
{
    for (CKzoItem* pItem : GetItems())
        pItem->RuntimeInit();
}

void CItemManager::RuntimeFinalizeItems()
{
    for (CKzoItem* pItem : GetItems())
        pItem->RuntimeFinalize();
}

void CItemManager::SetModified(bool bModified)
{
    for (CKzoItem* pItem : GetItems()) {
        pItem->SetModified(bModified ? 1 : 0);
        std::list<CKzoItem*> embedded;
        pItem->GetEmbeddedItems(embedded);
        for (CKzoItem* pEmbedded : embedded)
            pEmbedded->SetModified(bModified ? 1 : 0);
    }
}

// With three first-level items the count rises by 3 at once; raised one by one, an item completing
// inside BeginExecute would take it from 1 to 0 and signal the end with two items unstarted.
void CActionItemManager::Start()
{
    std::list<CKzoItem*> firstLevel;
    CKzoUtility::GetFirstLevelItems(GetItems(), firstLevel);
    // Counted before any begins: a first item that completes at once must not end the procedure.
    m_context.AddProcedureSequence(static_cast<int>(firstLevel.size()));
    for (CKzoItem* pItem : firstLevel)
        pItem->BeginExecute(nullptr, 0, nullptr);
}

void CActionItemManager::Stop()
{
    if (m_pDispatcherPair != nullptr)
        m_pDispatcherPair->DeactivateReceivers();
}
