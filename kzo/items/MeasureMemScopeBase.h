#pragma once
// The base of the PLL memory scope's views of a measure item: they take the memory scope's
// sample count from the measure item and let page lines through every 2 ms.

#include <cstdint>

#include "kzo/items/MeasureGraphItem.h"

class CMeasureMemScopeBase : public CMeasureGraphItem {
public:
    CMeasureMemScopeBase(int32_t nID, CKzoItemInfo* pInfo, const SMeasureGraphKind& kind)
        : CMeasureGraphItem(nID, pInfo, kind)
    {
    }
    CMeasureMemScopeBase(const CMeasureMemScopeBase& other) = default;
    CMeasureMemScopeBase& operator=(const CMeasureMemScopeBase& other) = default;
    ~CMeasureMemScopeBase() override;

    // The number of samples of one memory-scope record; nothing before the page item exists.
    virtual void PropagateSampleCount(uint32_t nSamples) = 0;
};
