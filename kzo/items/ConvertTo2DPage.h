#pragma once
// The position-addressed image converter (kItemConvertTo2DPage): writes every value sample into the
// pixel that the X and Y position samples of the same instant address, so that an image forms from
// a scan along any path. The image settings come from the earlier acquisition program's link.

#include <cstdint>

#include "kzo/items/ConvertTo2DBase.h"

class CImageDataPage;

class CConvertTo2DPage : public CConvertTo2DBase {
public:
    // The arrived flags of one set of blocks.
    static constexpr uint8_t kArrivedX = 0x01;
    static constexpr uint8_t kArrivedY = 0x02;
    static constexpr uint8_t kArrivedValue = 0x04;
    static constexpr uint8_t kArrivedAll = kArrivedX | kArrivedY | kArrivedValue;

    CConvertTo2DPage() = default;
    CConvertTo2DPage(int32_t nID, CKzoItemInfo* pInfo) : CConvertTo2DBase(nID, pInfo) {}
    // A copy shares the open page with the original.
    CConvertTo2DPage(const CConvertTo2DPage& other);
    CConvertTo2DPage& operator=(const CConvertTo2DPage& other);
    ~CConvertTo2DPage() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void OnProcedureStart() override;
    // Completes the page of a run whose end no block after the stop reported.
    void RuntimeFinalize() override;
    CKzoPin* GetDataInputPin() override;
    void OnScanComplete() override;
    float GetTimePerPoint() override;
    CKzoPin* GetScanSettingsPin() override;

    // Spreads the signed top 20 bits of a raw position onto 0 .. n.
    static int32_t Map(int32_t nRaw, int32_t n);

    // The page now (under the page lock); a caller that keeps it adds a reference.
    CImageDataPage* GetCurrentPage() const;
    uint8_t GetArrived() const;
    int32_t GetLastPixel() const;

protected:
    void SetScanSettings(CKzoPin* pPin);
    // Opens a page for the current image settings unless one of that size is open.
    void SetupPage();
    // Writes one set of X, Y and value blocks into the page.
    void UpdatePageData();
    // Completes and releases the open page.
    void ResetPage();

private:
    CKzoPin* GetPageOutputPin();
    void ReleasePage();

    uint8_t m_nArrived = 0;
    CImageDataPage* m_pPage = nullptr;   // one reference held
    int32_t m_nLastPixel = -1;           // index of the last pixel written
};
