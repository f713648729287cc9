#pragma once
// The base of the items that do their work on the PC side during a procedure (settings,
// measurement, display and page-conversion items): hardware items in the model that are not
// controller blocks. Adds the item that embeds this one and the status-word bit that flags the
// samples belonging to it.

#include <cstdint>

#include "kzo/blocks/HWItem.h"

class CVirtualHWItem : public CHWItem {
public:
    CVirtualHWItem() = default;
    CVirtualHWItem(int32_t nID, CKzoItemInfo* pInfo) : CHWItem(nID, pInfo) {}
    CVirtualHWItem(const CVirtualHWItem& other) = default;
    CVirtualHWItem& operator=(const CVirtualHWItem& other) = default;
    ~CVirtualHWItem() override;

    // Set once by the item that embeds this one; the embedded item then works on the holder's pins.
    void SetHolderItem(CVirtualHWItem* pItem) { m_pHolderItem = pItem; }
    CVirtualHWItem* GetHolderItem() const { return m_pHolderItem; }
    // The status-word bit (24 to 31, 0 for none) that the hardware item manager gives the item.
    void AssignMarker(int32_t nMarker) { m_nMarker = nMarker; }
    int32_t GetMarker() const { return m_nMarker; }

    // A measurement item calls these on its embedded items.
    virtual void OnMeasureStart();
    virtual void OnMeasureStop();
    // Whether the item's results are complete for the procedure step (a saver asks before it
    // finishes a file).
    virtual bool IsProcResultsUpdated();

    // The external LabVIEW item, the scan settings, scan-area window and bias items and every
    // spectroscopy settings item take part in activation.
    bool IsActivatableHWItem() override;
    bool RecordHistoryOnParamChange(const CKzoParam& param, bool b) override;

private:
    CVirtualHWItem* m_pHolderItem = nullptr;   // not owned
    int32_t m_nMarker = 0;
};
