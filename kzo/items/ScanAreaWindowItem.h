#pragma once
// The scan-area window (item type 8831): the display item that shows the scanned channels. Its
// input pins 321, 323 and 325 take the X, Y and Z signals; the full span of each becomes one of
// its conversion parameters.

#include <cstdint>

#include "kzo/items/VirtualHWItem.h"

class CKzoPin;

// Display notification carrying the scan processor's drift correction; data = double[2] {x, y},
// valid during the call only.
inline constexpr int KZO_NOTIFY_TOTAL_DRIFT = 1064;

class CScanAreaWindowItem : public CVirtualHWItem {
public:
    CScanAreaWindowItem() = default;
    CScanAreaWindowItem(int32_t nID, CKzoItemInfo* pInfo) : CVirtualHWItem(nID, pInfo) {}
    CScanAreaWindowItem(const CScanAreaWindowItem& other) = default;
    CScanAreaWindowItem& operator=(const CScanAreaWindowItem& other) = default;
    ~CScanAreaWindowItem() override;

    bool IsDisplayItem() override;

    // The span |2 x range| of the pin's signal into 123, 124 or 125 for pins 321, 323, 325;
    // nothing for any other pin.
    virtual void SetConversions(CKzoPin* pPin, double dRange);
    void OnTotalDriftUpdate(int nFlags, double dX, double dY);
};
