#pragma once
// The memory-scope trace view of a measure item (kItemMeasureMemScope): puts the memory scope's
// records straight into an oscilloscope page converter of the record's length.

#include <cstdint>

#include "kzo/items/MeasureMemScopeBase.h"

class CMeasureMemScopeItem : public CMeasureMemScopeBase {
public:
    CMeasureMemScopeItem(int32_t nID, CKzoItemInfo* pInfo);
    CMeasureMemScopeItem(const CMeasureMemScopeItem& other) = default;
    CMeasureMemScopeItem& operator=(const CMeasureMemScopeItem& other) = default;
    ~CMeasureMemScopeItem() override;

    // Sends {1, samples} to the page converter's control input.
    void PropagateSampleCount(uint32_t nSamples) override;
    void ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin* pOwnPin, int nCode, void* pData) override;
    // The save item re-reads its inputs first.
    void OnProcedureStart() override;
};
