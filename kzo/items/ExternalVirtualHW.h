#pragma once
// A virtual hardware item with no behaviour of its own: the plain PC-side item of the palette,
// and the base of the settings, WZ4 save, multi-pass and external-application items.

#include <cstdint>

#include "kzo/items/VirtualHWItem.h"

class CExternalVirtualHW : public CVirtualHWItem {
public:
    CExternalVirtualHW() = default;
    CExternalVirtualHW(int32_t nID, CKzoItemInfo* pInfo) : CVirtualHWItem(nID, pInfo) {}
    CExternalVirtualHW(const CExternalVirtualHW& other) = default;
    CExternalVirtualHW& operator=(const CExternalVirtualHW& other) = default;
    ~CExternalVirtualHW() override;
};
