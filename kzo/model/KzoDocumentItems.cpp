#include "kzo/model/KzoDocumentItems.h"

#include <algorithm>

#include "kzo/model/KzoItem.h"
#include "kzo/model/OwnedList.h"

namespace {

// Embedded items nest at most as deep as a document may nest them; deeper chains are not searched.
constexpr int kDocumentMaxSearchDepth = 64;

CKzoItem* DocumentFind(const std::list<CKzoItem*>& items, int32_t nID, int nDepth)
{
    if (nDepth > kDocumentMaxSearchDepth)
        return nullptr;
    for (CKzoItem* pItem : items) {
        if (pItem->GetId() == nID)
            return pItem;
        if (CKzoItem* pFound = DocumentFind(pItem->EmbeddedItems(), nID, nDepth + 1))
            return pFound;
    }
    return nullptr;
}

}  // namespace

CKzoDocumentItems::CKzoDocumentItems() = default;

CKzoDocumentItems::~CKzoDocumentItems()
{
    Clear();
}

CKzoItem* CKzoDocumentItems::Add(std::unique_ptr<CKzoItem> pItem)
{
    return kzo_owned::Append(m_lstItems, std::move(pItem));
}

std::unique_ptr<CKzoItem> CKzoDocumentItems::Remove(CKzoItem* pItem)
{
    return kzo_owned::Take(m_lstItems, pItem);
}

void CKzoDocumentItems::Clear()
{
    while (!m_lstItems.empty()) {
        // Out of the list first: an item's listeners may still ask the document for its items.
        std::unique_ptr<CKzoItem> pFirst = std::move(m_lstItems.front());
        m_lstItems.pop_front();
        pFirst.reset();
    }
}

std::list<CKzoItem*> CKzoDocumentItems::Items() const
{
    std::list<CKzoItem*> items;
    for (const auto& pItem : m_lstItems)
        items.push_back(pItem.get());
    return items;
}

CKzoItem* CKzoDocumentItems::Find(int32_t nID) const
{
    return DocumentFind(Items(), nID, 0);
}
