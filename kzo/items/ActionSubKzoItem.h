#pragma once
// The procedure containers (states and loops): an action child list of the procedure items
// inside, distinct from a composite's child list. The container does not own its children.

#include <list>

#include "kzo/items/ActionPrimitive.h"

class CKzoPin;

class CActionSubKzoItem : public CActionPrimitive {
public:
    CActionSubKzoItem(int32_t nID, CKzoItemInfo* pInfo);
    ~CActionSubKzoItem() override;

    // Appends the item and makes this container its action container.
    void AddChildItem(CKzoItem* pItem);
    // Takes every occurrence of the item out of the list and clears its action container.
    void RemoveChildItem(CKzoItem* pItem);
    std::list<CKzoItem*>& GetChildItems() { return m_lstChildItems; }

    // The container's output pins that a composite around it exposes, with their items.
    void GetOutputPinList(std::list<CKzoPin*>& pins, std::list<CKzoItem*>& items, int nFileVersion, int bAll);

protected:
    std::list<CKzoItem*> m_lstChildItems;   // not owned
};
