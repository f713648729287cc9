#pragma once
// The FFT page converter (kItemConvertToFFTPage): turns each spectrum of the spectrum analyser into
// a line page of float values, created and completed at once.

#include <cstdint>

#include "kzo/items/ConvertToLinePage.h"

struct tagSPage;
struct tagSSignal;

class CConvertToFFTPage : public CConvertToLinePage {
public:
    CConvertToFFTPage() = default;
    CConvertToFFTPage(int32_t nID, CKzoItemInfo* pInfo) : CConvertToLinePage(nID, pInfo) {}

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnMeasureStart() override;
    CKzoPin* GetDataInputPin() override;
    bool IsValidPage() override;
    // Hands the spectrum-complete notice on to the items behind the output.
    virtual void OnFFTSpectrumComplete(CKzoPin* pOutPin);

protected:
    void InitializeAcquisition();
    bool SetupFFTPage(const tagSPage* pHeader);
    void UpdateFFTPage(const tagSSignal* pSignal);
    void PropagatePage();
};
