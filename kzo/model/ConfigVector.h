#pragma once
// The configuration vector of one experiment: the model's items in the four ordered lists that
// the execution manager walks, and the model-wide queries of the application and the execution
// manager. The lists hold pointers only; the application's model document owns the items.

#include <list>
#include <string>

#include "platform/Sync.h"

class CKzoItem;
class CKzoPin;

class CConfigVector {
public:
    using ItemList = std::list<CKzoItem*>;

    CConfigVector() = default;
    // A copy has the lists and the file name, and a lock of its own.
    CConfigVector(const CConfigVector& other);
    CConfigVector& operator=(const CConfigVector& other);
    virtual ~CConfigVector();

    // Each getter replaces the caller's list with a copy; getters and setters copy under the lock.
    void GetActionItemList(ItemList& items) const;
    void SetActionItemList(const ItemList& items);
    void GetHWItemList(ItemList& items) const;
    // With rearrange the scan processor is moved behind the high-voltage amplifiers.
    void SetHWItemList(const ItemList& items, bool bRearrange);
    void GetInitItemList(ItemList& items) const;
    void SetInitItemList(const ItemList& items);
    void GetShutdownItemList(ItemList& items) const;
    void SetShutdownItemList(const ItemList& items);

    void SetFileName(const std::wstring& strFileName);
    std::wstring GetFileName() const;

    // 0: the rule-based validation does the model's checks.
    int Validate();

    // Over the source list flattened through composites and procedure containers, in that
    // order; out is emptied first. No lock: the caller passes a list it copied.
    static void GetSAWItems(const ItemList* pSource, ItemList* pOut);
    static void GetExternalAppItems(const ItemList* pSource, ItemList* pOut);
    static void GetActivatableItems(const ItemList* pSource, ItemList* pOut);
    static void GetMeasureItems(const ItemList* pSource, ItemList* pOut);
    // The pins every signal-chain block with monitorable pins lists, block by block.
    static void GetMonitorablePins(const ItemList* pSource, std::list<CKzoPin*>* pOut);
    // Digital excitation items at the top of the hardware list; out is emptied first.
    void GetStatusItems(ItemList* pOut) const;

    void RearrangeHWItemList();
    // 0 neither a scan processor nor an amplifier, 2 an amplifier only, 1 a scan processor (now)
    // behind the last amplifier.
    static int RearrangeScanProcItem(ItemList& items);

private:
    ItemList m_lstActionItems;
    ItemList m_lstHWItems;
    ItemList m_lstInitItems;
    ItemList m_lstShutdownItems;
    std::wstring m_strFileName;
    mutable platform::CriticalSection m_lock;   // guards the four lists
};
