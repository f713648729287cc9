#pragma once
// The spectroscopy page converter (kItemConvertToSpecPage): while the controller sweeps a quantity
// (a ramp of bias, position or frequency, or a time series) it averages the marked samples of each
// sweep point into one value, writes the values point by point into curves and collects every curve
// of a spectroscopy run (repeats, forward and backward, at every location) in one line page, with a
// running mean of the curves as the page's thumbnail. Embedded in a measure item it takes the
// holder's settings, channel and scan-area pins.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kzo/items/ConvertToPage.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"

class CLineDataPage;
struct SSpecSettings;
struct tagSPage;

// Bits of the status word that travels with every spectroscopy sample.
inline constexpr uint32_t KZO_SPEC_STATUS_INVERT = 0x10000;     // the sample is taken negated
inline constexpr uint32_t KZO_SPEC_STATUS_SKIP = 0x20000;
inline constexpr uint32_t KZO_SPEC_STATUS_SPECTRUM = 0x80000;   // samples without it are not spectroscopy
inline constexpr uint32_t KZO_SPEC_STATUS_FORWARD = 0x100000;
inline constexpr uint32_t KZO_SPEC_STATUS_BACKWARD = 0x200000;
inline constexpr uint32_t KZO_SPEC_STATUS_END = 0x400000;       // the page is complete after this sample

class CConvertToSpecPage : public CConvertToPage {
public:
    static constexpr EKzoPinType SPEC_SETTINGS_INPUT_PIN = kPinConvertToSpecPageSpectroscopySettingsIn;
    static constexpr EKzoPinType DATA_INPUT_PIN = kPinConvertToSpecPageDataIn;
    static constexpr EKzoPinType STATUS_INPUT_PIN = kPinConvertToSpecPageStatusIn;
    static constexpr EKzoPinType SCAN_SETTINGS_INPUT_PIN = kPinConvertToSpecPageScanSettingsIn;
    static constexpr EKzoPinType PAGE_OUTPUT_PIN = kPinConvertToSpecPagePageOut;

    CConvertToSpecPage() = default;
    CConvertToSpecPage(int32_t nID, CKzoItemInfo* pInfo) : CConvertToPage(nID, pInfo) {}
    // A copy shares the page and the settings with the original and copies the gathered samples.
    CConvertToSpecPage(const CConvertToSpecPage& other);
    CConvertToSpecPage& operator=(const CConvertToSpecPage& other);
    ~CConvertToSpecPage() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnProcedureStart() override;
    CKzoPin* GetDataInputPin() override;
    void OnLineComplete(CKzoPin* pOutPin) override;
    void OnScanComplete() override;
    // The settings' time per point; 0 without settings.
    float GetTimePerPoint() override;

    // Raw counts per value of the page; the controller delivers them unscaled.
    virtual float GetDataConversionFactor();
    // Tells the items behind the output that a curve is complete.
    virtual void OnSpectraComplete(CKzoPin* pOutPin);
    // Pages of more than one curve get a one-line thumbnail of a point per curve point.
    virtual void SetupThumbnail(CLineDataPage* pPage);

    CKzoPin* GetSpecSettingsPin();
    CKzoPin* GetScanSettingsPin();
    // The status-word marker of the settings item on the settings pin, -1 when there is none.
    int32_t GetSpecSettingsMarker();
    // Takes a copy of the spectroscopy settings the pin's signal carries; anything else is ignored.
    void SetSpecSettings(CKzoPin* pPin);
    // Reports the time of the current curve point to the history manager; the last point of a
    // curve is the one before the current position.
    void AddPixelTimeStampHistory(uint64_t ullTime, bool bLast);
    // Completes and releases the open page.
    void ResetPage();

    // "Voltage" for "V" and so on; empty for a unit that names no quantity.
    static std::wstring GetQuantityName(std::wstring_view strUnit);

    // The state now, under the page lock; a caller that keeps the page adds a reference.
    CLineDataPage* GetCurrentPage() const;
    std::shared_ptr<const SSpecSettings> GetSpecSettings() const;
    int32_t GetCurveIndex() const;
    int32_t GetFilledPoints() const;
    bool IsForward() const;

protected:
    void InitSpec();
    // One block: the data on the data input with its status words on the status input.
    void SpecDataUpdate();
    // Closes the gathered point: its mean (or sum) becomes the next curve point.
    void UpdateSpecPageData(bool bEnd, uint64_t ullTimeStamp);
    void FlushThumbnail();
    void SetupPage();
    // A new page for the held settings, or null when they describe no curve.
    CLineDataPage* CreatePage();
    void CreatePageSignal(CLineDataPage* pPage, CKzoPin* pInPin, CKzoPin* pOutPin);
    void UpdatePageRectangle(tagSPage& header);
    void UpdatePageSource(EProcedureType eType, tagSPage& header);
    void UpdateXYGridSize(EProcedureType eType, CScanAreaWindowItem* pWindow, tagSPage& header);
    void UpdateFrequenceySweepParams(CLineDataPage* pPage);
    // Tells the WZ4 save items on the output that a page will arrive there, when the procedure
    // is one whose spectra they save.
    void ValidateSaveWz4Pin(CKzoPin* pOutPin);

private:
    // Every point of a block passes these two: inline, in this converter's source only.
    inline void CopyCurveData(const int32_t* pValues, int32_t nCount);
    // Adds the nCount values just written at nOffset to the thumbnail's running mean. The means
    // of a run of neighbouring points are taken together (FlushThumbnail), before the block's
    // events are sent and before the page is let go, in the order the points came.
    inline void CopyPageThumbnailData(CLineDataPage* pPage, int32_t nCount, int64_t nOffset);
    // The scan-area window of a measure item that holds this converter, or null.
    CScanAreaWindowItem* GetHolderScanAreaWindow();
    void DropPage();
    // Settings arrive on the settings item's thread while blocks come on the data thread: the
    // held record is read and replaced under the page lock.
    bool HoldsSettings();

    int32_t m_nPointsPerCurve = 0;
    int32_t m_nCurvesPerLocation = 0;   // the settings' repeat count
    bool m_bBothDirections = false;
    CLineDataPage* m_pPage = nullptr;   // one reference held
    std::shared_ptr<const SSpecSettings> m_pSettings;   // a ramp or time record by its record type
    int32_t m_nCurveIndex = 0;
    int32_t m_nFilledPoints = 0;        // points written into the current curve
    bool m_bForward = true;
    // Under the page lock while a block is read: its output pin, and the values of the page that
    // there are to write into (-1 until looked up for the page).
    CKzoPin* m_pBlockOut = nullptr;
    int64_t m_nPageCapacity = -1;
    // The samples gathered for the point being measured.
    int64_t m_nPointSum = 0;
    int64_t m_nPointSamples = 0;
    // Points written into the page whose thumbnail means are still to be taken: nCount points of
    // curve nCurve from its point nFirst on, the first at nOffset of the page. Only within a
    // block; never copied.
    struct SThumbnailRun {
        int32_t nCurve = 0;
        int32_t nFirst = 0;
        int32_t nCount = 0;
        bool bForward = true;
        int64_t nOffset = 0;
    };
    SThumbnailRun m_thumbnailRun;
};
