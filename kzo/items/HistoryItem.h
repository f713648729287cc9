#pragma once
// The history item (kItemHistory): the history recording settings of a procedure. At procedure
// start it tells the history manager where to record, under which name and what.

#include <cstdint>

#include "kzo/items/VirtualHWItem.h"

class CHistoryItem : public CVirtualHWItem {
public:
    CHistoryItem() = default;
    CHistoryItem(int32_t nID, CKzoItemInfo* pInfo) : CVirtualHWItem(nID, pInfo) {}
    CHistoryItem(const CHistoryItem& other) = default;
    CHistoryItem& operator=(const CHistoryItem& other) = default;
    ~CHistoryItem() override;

    // Folder (100), file name (101) and save option (102) to the registered history manager;
    // nothing without one. The manager makes the name safe.
    void OnProcedureStart() override;
};
