#pragma once
// The items of one model document (an experiment, a composite file, a procedure space): the
// document owns its top-level items, and each item owns the items embedded in it, so freeing the
// document frees every item once. Everything else (the configuration vector's lists, the
// procedure containers, the diagram) holds plain pointers that the document outlives.
// Used on the user-interface thread, like the document itself.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <utility>

class CKzoItem;

class CKzoDocumentItems {
public:
    CKzoDocumentItems();
    CKzoDocumentItems(const CKzoDocumentItems&) = delete;
    CKzoDocumentItems& operator=(const CKzoDocumentItems&) = delete;
    // Frees the items in the order they were added.
    ~CKzoDocumentItems();

    // Appends the item, owned by the document from now on; the item for plain references (null
    // for a null item).
    CKzoItem* Add(std::unique_ptr<CKzoItem> pItem);
    template <typename T>
    T* Add(std::unique_ptr<T> pItem)
    {
        T* pRaw = pItem.get();
        Add(std::unique_ptr<CKzoItem>(std::move(pItem)));
        return pRaw;
    }
    // Takes a top-level item out of the document and hands it to the caller (null when the
    // document does not hold it).
    std::unique_ptr<CKzoItem> Remove(CKzoItem* pItem);
    // Frees every item, as the destructor does.
    void Clear();

    // The top-level items in order, and the first with that id among them and, depth first,
    // their embedded items.
    std::list<CKzoItem*> Items() const;
    CKzoItem* Find(int32_t nID) const;
    std::size_t size() const { return m_lstItems.size(); }
    bool empty() const { return m_lstItems.empty(); }

private:
    std::list<std::unique_ptr<CKzoItem>> m_lstItems;
};
