#pragma once
// An IHL document context for tests: answers the two item lookups from an id map.

#include <map>

#include "kzo/model/IHLFile.h"

class FakeIHLFile : public CIHLFile {
public:
    FakeIHLFile() = default;

    void AddItem(int nItemID, CKzoItem* pItem) { m_mapItems[nItemID] = pItem; }

    CKzoItem* GetActivatableItemFromId(int nItemID, EKzoItemType, bool, int) override
    {
        const auto it = m_mapItems.find(nItemID);
        return it == m_mapItems.end() ? nullptr : it->second;
    }
    CKzoItem* GetHwItemFromId(int nItemID, EKzoItemType eType, bool bInComposite, int nParentCompID) override
    {
        return GetActivatableItemFromId(nItemID, eType, bInComposite, nParentCompID);
    }

private:
    std::map<int, CKzoItem*> m_mapItems;
};
