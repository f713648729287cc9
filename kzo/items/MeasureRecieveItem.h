#pragma once
// A measurement receive item: embedded in a measurement window, it takes its data from a measure
// item it belongs to. The page converters it holds find that measure item through it.

#include <cstdint>

#include "kzo/items/VirtualHWItem.h"

class CMeasureItem;

class CMeasureRecieveItem : public CVirtualHWItem {
public:
    CMeasureRecieveItem() = default;
    CMeasureRecieveItem(int32_t nID, CKzoItemInfo* pInfo) : CVirtualHWItem(nID, pInfo) {}
    CMeasureRecieveItem(const CMeasureRecieveItem& other) = default;
    CMeasureRecieveItem& operator=(const CMeasureRecieveItem& other) = default;
    ~CMeasureRecieveItem() override;

    // The measure item this receive item belongs to, or null.
    CMeasureItem* GetMeasureItem() const { return m_pMeasureItem; }
    void SetMeasureItem(CMeasureItem* pItem) { m_pMeasureItem = pItem; }

private:
    CMeasureItem* m_pMeasureItem = nullptr;   // not owned
};
