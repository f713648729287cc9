#pragma once
// The two-dimensional sweep (kItem2DSweep): one output per axis (368, 370), each feeding a DAC
// input. The axis ranges (104, 105) follow the range of what each output drives and are handed
// on to the scan-area window, so that it shows the sweep in the same scale.

#include <cstdint>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

class C2DSweepItem : public CHWPrimitive {
public:
    C2DSweepItem() = default;
    C2DSweepItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    C2DSweepItem(const C2DSweepItem& other) = default;
    C2DSweepItem& operator=(const C2DSweepItem& other) = default;
    ~C2DSweepItem() override;

    void RuntimeInit() override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    // Unwiring a display item changes nothing and tells nobody.
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;

    // Each axis takes the range of the first DAC input its output drives; unchanged without.
    void SetRangeFromConnectedItem();
};
