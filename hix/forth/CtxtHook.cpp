/*
 * Keeps the list of a sweep-context hook's users and answers who is first and how deep a user's
 * context lies. New entries go to the back, so depth is counted from there. Removal, depth and
 * name all go through one search, and therefore agree on which entry is meant when several match.
 */
#include "hix/forth/CtxtHook.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParam.h"

CCtxtHook::CCtxtHook(std::wstring strName) : m_strName(std::move(strName)) {}

CCtxtHook::~CCtxtHook() = default;

void CCtxtHook::AddEntry(int32_t nOwnerID, int32_t nKey, int32_t nValue, CKzoItem* pData, std::wstring strName)
{
    m_lstEntries.push_back(SCtxtHookEntry{nOwnerID, nKey, nValue, pData, std::move(strName)});
}

// Value and name take no part in the match. Among duplicates the oldest entry wins.
std::list<SCtxtHookEntry>::const_iterator CCtxtHook::FindFirst(int32_t nOwnerID, int32_t nKey,
                                                                const CKzoItem* pData) const
{
    return std::find_if(m_lstEntries.begin(), m_lstEntries.end(), [&](const SCtxtHookEntry& entry) {
        return entry.m_nOwnerID == nOwnerID && entry.m_nKey == nKey && entry.m_pData == pData;
    });
}

// Takes out one entry per call, so a duplicate stays behind. Entries added before the removed one
// move one step nearer the top; later ones keep their depth.
void CCtxtHook::RemoveEntry(int32_t nOwnerID, int32_t nKey, const CKzoItem* pData)
{
    const auto found = FindFirst(nOwnerID, nKey, pData);
    if (found != m_lstEntries.end())
        m_lstEntries.erase(found);
}

int CCtxtHook::FindEntry(int32_t nOwnerID, int32_t nKey, const CKzoItem* pData) const
{
    const auto found = FindFirst(nOwnerID, nKey, pData);
    if (found == m_lstEntries.end())
        return -1;
    // With three entries, a match on the oldest has distance 3 and gives 2, and a match on the
    // newest gives 0.
    return static_cast<int>(std::distance(found, m_lstEntries.end())) - 1;
}

std::wstring CCtxtHook::GetEntryName(int32_t nOwnerID, int32_t nKey, const CKzoItem* pData) const
{
    const auto found = FindFirst(nOwnerID, nKey, pData);
    return found == m_lstEntries.end() ? std::wstring() : found->m_strName;
}

int CCtxtHook::GetFirstEntry(SCtxtHookEntry& entry) const
{
    if (m_lstEntries.empty())
        return 0;
    entry = m_lstEntries.front();
    return 1;
}

bool CCtxtHook::MatchesFirstEntry(CCtxtHook* pHook, CKzoItem* pItem, const CKzoParam* pParam)
{
    if (pHook == nullptr || pItem == nullptr)
        return false;
    // The entry is copied under the lock, which is released before GetProperty is called on the
    // item, so no item code runs while the hook is locked.
    SCtxtHookEntry entry;
    {
        platform::CriticalSection::Lock lock(pHook->m_csLock);
        if (pHook->GetFirstEntry(entry) == 0)
            return false;
    }
    // The entry's item is only compared until it is known to be the caller's, which is alive.
    if (entry.m_pData != pItem)
        return false;
    // Without a parameter to compare, an item of the right kind is enough.
    if (entry.m_nValue == 0 || pParam == nullptr)
        return true;
    // The entry's owner ID serves as the property ID to look up. A property that cannot be read
    // counts as no match.
    CKzoParam read;
    return pItem->GetProperty(entry.m_nOwnerID, read, -1) && read.m_nID == pParam->m_nID;
}
