#pragma once
// The FFT page converter (8839): turns each spectrum of the spectrum analyser into a line page
// of float values, created and completed at once.

#include <cstdint>

#include "kzo/items/ConvertToPage.h"

class CLineDataPage;
struct tagSPage;
struct tagSSignal;

class CConvertToFFTPage : public CConvertToPage {
public:
    CConvertToFFTPage() = default;
    CConvertToFFTPage(int32_t nID, CKzoItemInfo* pInfo) : CConvertToPage(nID, pInfo) {}
    // The page is shared, not duplicated.
    CConvertToFFTPage(const CConvertToFFTPage& other);
    CConvertToFFTPage& operator=(const CConvertToFFTPage& other);
    ~CConvertToFFTPage() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnMeasureStart() override;
    CKzoPin* GetDataInputPin() override;
    bool IsValidPage() override;
    // Hands the spectrum-complete notice on to the items behind the output.
    virtual void OnFFTSpectrumComplete(CKzoPin* pOutPin);

    CLineDataPage* GetCurrentPage() const { return m_pPage; }

protected:
    void InitializeAcquisition();
    bool SetupFFTPage(const tagSPage* pHeader);
    void UpdateFFTPage(const tagSSignal* pSignal);
    void PropagatePage();

private:
    void DropPage();

    CLineDataPage* m_pPage = nullptr;   // one reference held
    int32_t m_nFilled = 0;
};
