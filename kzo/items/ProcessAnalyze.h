#pragma once
// The base of the items that compute on the PC what the controller does not (graph processing,
// spectrum analysis, oscilloscope traces, image drift): PC-side virtual hardware.

#include <cstdint>

#include "kzo/items/VirtualHWItem.h"

class CProcessAnalyze : public CVirtualHWItem {
public:
    CProcessAnalyze() = default;
    CProcessAnalyze(int32_t nID, CKzoItemInfo* pInfo) : CVirtualHWItem(nID, pInfo) {}
    CProcessAnalyze(const CProcessAnalyze& other) = default;
    CProcessAnalyze& operator=(const CProcessAnalyze& other) = default;
    ~CProcessAnalyze() override;
};
