/*
 * Keeps the one item manager behind a mutex, made on first use, and picks the descriptor class for
 * an item type. The two counters are atomics outside the manager object, so Destroy leaves their
 * values as they are.
 */
#include "kzo/model/KzoItemManager.h"

#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoProcGroupItemInfo.h"

#include <mutex>

std::atomic<int32_t> CKzoItemManager::s_nItemCounter{0};
std::atomic<int32_t> CKzoItemManager::s_bInstanceCounting{0};

namespace {

std::mutex g_itemManagerMutex;
std::unique_ptr<CKzoItemManager> g_pItemManager;

}  // namespace

CKzoItemManager* CKzoItemManager::Instance()
{
    std::lock_guard lock(g_itemManagerMutex);
    if (!g_pItemManager)
        g_pItemManager.reset(new CKzoItemManager);
    return g_pItemManager.get();
}

void CKzoItemManager::Destroy()
{
    std::lock_guard lock(g_itemManagerMutex);
    g_pItemManager.reset();
}

CKzoItemInfo* CKzoItemManager::CreateItemInfo(EKzoItemType eType)
{
    const SKzoKind* pKind = FindKzoKind(eType);
    // A type for which FindKzoKind returns null is treated as Plain and gets a bare CKzoItemInfo.
    switch (pKind != nullptr ? pKind->eInfoClass : EKzoInfoClass::Plain) {
    case EKzoInfoClass::ScanAreaWindow:
        return new CKzoSAWItemInfo;
    case EKzoInfoClass::ProcGroup:
        return new CKzoProcGroupItemInfo;
    case EKzoInfoClass::Plain:
        break;
    }
    return new CKzoItemInfo;
}
