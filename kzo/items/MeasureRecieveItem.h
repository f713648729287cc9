#pragma once
// A measurement receive item: a live view that an application channel display attaches to a
// measure item. Page views take the measure item's pages through their Execute; every other
// kind takes the channel's data blocks through ReceiveMeasureData. The page converters a view
// holds find the measure item through it.

#include <cstdint>

#include "kzo/items/DisplayPrimitive.h"

class CKzoPin;
class CMeasureItem;

class CMeasureRecieveItem : public CPageDisplayItem {
public:
    CMeasureRecieveItem() = default;
    CMeasureRecieveItem(int32_t nID, CKzoItemInfo* pInfo) : CPageDisplayItem(nID, pInfo) {}
    CMeasureRecieveItem(const CMeasureRecieveItem& other) = default;
    CMeasureRecieveItem& operator=(const CMeasureRecieveItem& other) = default;
    ~CMeasureRecieveItem() override;

    // The measure item this view is attached to, or null; set and cleared by the measure item.
    CMeasureItem* GetMeasureItem() const { return m_pMeasureItem; }
    void SetMeasureItem(CMeasureItem* pItem) { m_pMeasureItem = pItem; }

    // A block of the measured channel (source pin) for this view's pin; nothing in the base.
    // Called on the thread that delivers the channel.
    virtual void ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin* pOwnPin, int nCode, void* pData);

    // True for the kinds that take pages (image, image line, spectrum).
    bool IsPageReceiveItem();

private:
    CMeasureItem* m_pMeasureItem = nullptr;   // not owned
};
