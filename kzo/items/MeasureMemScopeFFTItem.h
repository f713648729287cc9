#pragma once
// The memory-scope spectrum view of a measure item (kItemMeasureMemScopeFFT): analyses each
// memory-scope record with its own spectrum analyser, sized to the record.

#include <cstdint>

#include "kzo/items/MeasureMemScopeBase.h"

class CSpectrumAnalyzerItem;

class CMeasureMemScopeFFTItem : public CMeasureMemScopeBase {
public:
    CMeasureMemScopeFFTItem(int32_t nID, CKzoItemInfo* pInfo);
    CMeasureMemScopeFFTItem(const CMeasureMemScopeFFTItem& other) = default;
    CMeasureMemScopeFFTItem& operator=(const CMeasureMemScopeFFTItem& other) = default;
    ~CMeasureMemScopeFFTItem() override;

    // The view's spectrum analyser, or null.
    CSpectrumAnalyzerItem* GetSpectrumAnalyzerItem() const;
    // The spectrum size exponent for records of that many samples: log2(samples / 1024),
    // truncated; records shorter than 1024 samples take the smallest size, 0.
    static int32_t SizeExponentOf(uint32_t nSamples);

    // The analyser's size exponent follows the record length.
    void PropagateSampleCount(uint32_t nSamples) override;
    void ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin* pOwnPin, int nCode, void* pData) override;
    // The analyser runs for the whole procedure; the save item re-reads its inputs.
    void OnProcedureStart() override;
};
