#pragma once
// The oscilloscope view of a measure item (kItemMeasureOscScope): feeds the channel's blocks through
// its own oscilloscope item into an oscilloscope page converter and shows the traces.

#include <cstdint>

#include "kzo/items/MeasureGraphItem.h"

class COscilloscopeItem;

class CMeasureOscScopeItem : public CMeasureGraphItem {
public:
    CMeasureOscScopeItem(int32_t nID, CKzoItemInfo* pInfo);
    CMeasureOscScopeItem(const CMeasureOscScopeItem& other) = default;
    CMeasureOscScopeItem& operator=(const CMeasureOscScopeItem& other) = default;
    ~CMeasureOscScopeItem() override;

    // The view's oscilloscope item, or null.
    COscilloscopeItem* GetOscilloscopeItem() const;

    CKzoItem* GetSettingsItem() override;
    bool StartMeasure() override;
    bool StopMeasure() override;
    // While the oscilloscope item's run parameter is set.
    bool IsRunning() override;
    void ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin* pOwnPin, int nCode, void* pData) override;
};
