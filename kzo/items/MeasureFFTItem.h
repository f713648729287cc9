#pragma once
// The FFT view of a measure item (kItemMeasureFFT): analyses the channel's blocks with its own
// spectrum analyser and shows the spectra as pages of the FFT page converter.

#include <cstdint>

#include "kzo/items/MeasureGraphItem.h"

class CSpectrumAnalyzerItem;

class CMeasureFFTItem : public CMeasureGraphItem {
public:
    CMeasureFFTItem(int32_t nID, CKzoItemInfo* pInfo);
    CMeasureFFTItem(const CMeasureFFTItem& other) = default;
    CMeasureFFTItem& operator=(const CMeasureFFTItem& other) = default;
    ~CMeasureFFTItem() override;

    // The view's spectrum analyser, or null.
    CSpectrumAnalyzerItem* GetSpectrumAnalyzerItem() const;

    CKzoItem* GetSettingsItem() override;
    bool StartMeasure() override;
    bool StopMeasure() override;
    // While the analyser's run parameter is set.
    bool IsRunning() override;
    void ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin* pOwnPin, int nCode, void* pData) override;
};
