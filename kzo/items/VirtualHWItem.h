#pragma once
// The base of the items that do their work on the PC side during a procedure (measurement,
// display and page-conversion items): hardware items that are not controller blocks.

#include "kzo/blocks/HWItem.h"

class CVirtualHWItem : public CHWItem {
public:
    CVirtualHWItem() = default;
    CVirtualHWItem(int32_t nID, CKzoItemInfo* pInfo) : CHWItem(nID, pInfo) {}
    CVirtualHWItem(const CVirtualHWItem& other) = default;
    CVirtualHWItem& operator=(const CVirtualHWItem& other) = default;
    ~CVirtualHWItem() override;
};
