#pragma once
// The base of the converters whose pages are images: keeps the page header template of a scan,
// turns the scan geometry into each page's size, direction, scales and period, makes the image
// pages and publishes each one on an output pin as a page signal.

#include <cstdint>

#include "kzo/items/ConvertToPage.h"
#include "kzo/items/DalvexImageSettings.h"

class CImageDataPage;

// Direction codes of an image page header: bit 0 the line direction, 2 and above Y fast.
inline constexpr int32_t KZO_SCAN_X_FORWARD = 1;
inline constexpr int32_t KZO_SCAN_X_REVERSE = 0;
inline constexpr int32_t KZO_SCAN_Y_FORWARD = 3;
inline constexpr int32_t KZO_SCAN_Y_REVERSE = 2;

class CConvertTo2DBase : public CConvertToPage {
public:
    CConvertTo2DBase() = default;
    CConvertTo2DBase(int32_t nID, CKzoItemInfo* pInfo) : CConvertToPage(nID, pInfo) {}
    CConvertTo2DBase(const CConvertTo2DBase& other) = default;
    CConvertTo2DBase& operator=(const CConvertTo2DBase& other) = default;
    ~CConvertTo2DBase() override;

    virtual CKzoPin* GetScanSettingsPin() = 0;
    // The factor by which the raw data were scaled up before they reached the converter.
    virtual int32_t GetDataConversionFactor();
    // A new image page with a fresh id, the current date and time and a zeroed buffer; the
    // converter holds one reference to it.
    virtual CImageDataPage* CreatePage(tagSPage& header);
    // Publishes the page on the output pin as a page signal shaped after the data input's signal.
    virtual void CreatePageSignal(CImageDataPage* pPage, CKzoPin* pDataPin, CKzoPin* pOutPin);
    virtual void SetupThumbnail(CImageDataPage* pPage);

    void OnLineComplete(CKzoPin* pOutPin) override;

    int32_t GetPointsPerLine() const { return m_nPointsPerLine; }
    int32_t GetLines() const { return m_nLines; }
    const tagDalvexImageSettings& GetPageHeaderTemplate() const { return m_sImageSettings; }
    // The page source code for a data unit (1 m, 2 A, 3 V, 4 N; 25 or 3 for other units).
    static int32_t GetSourceFromUnit(const std::wstring& strUnit, bool bCounterChannel);

protected:
    // Size, direction, geometry of the window on the scan-settings pin, and instrument values.
    void UpdatePageParams(bool bXFast, bool bFrameFlag, bool bForward, tagSPage& header);

    int32_t m_nPointsPerLine = 0;
    int32_t m_nLines = 0;
    tagDalvexImageSettings m_sImageSettings;
};
