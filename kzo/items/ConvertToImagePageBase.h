#pragma once
// The common base of the converters that build scan images line by line: takes the scan settings
// from a settings signal, makes the page pair of a frame (forward, and reverse unless the scan
// runs one way), writes each finished line into its page in the scan's orientation, keeps every
// page's down-sized copy current and completes and releases the pages. It also carries the data
// path that turns samples marked by a status word into pixels (the simple image converter).
//
// The status word of a data sample is read from the signal stored on the status pin when the
// data signal arrives: the acquisition path stores a packet's status channel before its data
// channel reaches the data pin.

#include <cstdint>
#include <memory>
#include <vector>

#include "kzo/items/ConvertTo2DBase.h"

class CImageDataPage;
class CScanAreaWindowItem;

// The converter's pins by role; each converter maps them to its own pin types.
enum EConvert2ImagePin : int32_t {
    CONVERT2IMAGE_SCAN_SETTINGS = 0,
    CONVERT2IMAGE_DATA = 1,
    CONVERT2IMAGE_STATUS = 2,
    CONVERT2IMAGE_FORWARD = 3,
    CONVERT2IMAGE_REVERSE = 4,
    // 5 to 10: the further outputs of the multi-pass converter.
};

class CConvertToImagePageBase : public CConvertTo2DBase {
public:
    // Pages larger than this along either axis get a down-sized copy of at most this size.
    static constexpr int32_t kThumbnailMax = 128;

    CConvertToImagePageBase() = default;
    CConvertToImagePageBase(int32_t nID, CKzoItemInfo* pInfo) : CConvertTo2DBase(nID, pInfo) {}
    // A copy shares no page and no line buffer with the original.
    CConvertToImagePageBase(const CConvertToImagePageBase& other);
    CConvertToImagePageBase& operator=(const CConvertToImagePageBase& other);
    ~CConvertToImagePageBase() override;

    virtual void SetupPage();
    virtual void ResetPages();
    virtual EKzoPinType GetConvert2ImageInputPinType(EConvert2ImagePin ePin) = 0;
    virtual EKzoPinType GetConvert2ImageOutputPinType(EConvert2ImagePin ePin) = 0;
    virtual void SavePages() = 0;
    virtual void SetScanSettings(CKzoPin* pPin);
    virtual bool IsImageStatusBitEnabled(int32_t nStatus) = 0;

    CKzoPin* GetDataInputPin() override;
    CKzoPin* GetScanSettingsPin() override;
    bool IsValidPageDataPin(CKzoPin* pPin) override;
    void OnPageComplete(CKzoPin* pOutPin) override;
    void SetupThumbnail(CImageDataPage* pPage) override;
    float GetTimePerPoint() override;
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;

    CKzoPin* GetConvert2ImageInputPin(EConvert2ImagePin ePin);
    CKzoPin* GetConvert2ImageOutputPin(EConvert2ImagePin ePin);
    bool IsPixelByPixelMode();
    // Seconds per pixel: the pixel delay in pixel-by-pixel mode, else the line time / points.
    double GetPixelTime();

    // The pages now (under the page lock); a caller that keeps one adds a reference.
    CImageDataPage* GetForwardPage();
    CImageDataPage* GetReversePage();
    int32_t GetForwardPixelCount() const { return m_nForwardPixelCount; }
    int32_t GetReversePixelCount() const { return m_nReversePixelCount; }
    bool IsForward() const { return m_bForward; }
    bool GetFrameFlag() const { return m_bFrameFlag; }
    bool IsScanSettingsReceived() const { return m_bScanSettingsReceived; }

protected:
    void InitImage();
    // The flags, points per line and lines of the next frame, from the template's settings.
    void TakeScanSettings();
    // Counter mode and a fresh line buffer for the next frame; pages still open are saved and
    // completed.
    void PrepareNewFrame();
    // Copies samples from start on into the line buffer; true (line position back to 0) when the
    // buffer became full.
    bool CopyLineData(const int32_t* pSamples, int32_t nCount, int32_t nStart, int32_t& nCopied);
    // Writes the line buffer as the next line of the page; the pixel count grows by one line.
    void CopyPageLineData(CImageDataPage* pPage, int32_t& nPixelCount);
    void CopyPageThumbnailLineData(CImageDataPage* pPage, int32_t nStart);
    void UpdateCompletedLineCount(CImageDataPage* pPage, int32_t nPixelCount);
    void UpdateImageDriftInfo(CImageDataPage* pPage);
    // Tells the WZ4 save items on the output that a page will arrive there, for the scans of a
    // window whose procedure makes image pages.
    void ValidateSaveWz4Pin(CKzoPin* pOutPin);
    // The scan-area window on the scan-settings pin, or null.
    CScanAreaWindowItem* GetScanAreaWindow();
    // The pixels finished by the marked samples of the current blocks; sum and count carry over.
    std::vector<int32_t> GetFilteredData(CKzoPin* pDataPin);
    void UpdatePages(const std::vector<int32_t>& pixels);
    // Makes one page of the frame and publishes it on the output pin.
    CImageDataPage* MakeFramePage(bool bForward, tagSPage& header, CKzoPin* pOutPin);
    // The page tells this converter through that output when its history information changes,
    // for as long as the converter lives.
    void SetPageHistoryCallBack(CImageDataPage* pPage, CKzoPin* pOutPin);
    void ReleasePage(CImageDataPage*& pPage);
    void ClearLineBuffer();

    int32_t m_nForwardPixelCount = 0;
    int32_t m_nReversePixelCount = 0;
    bool m_bForward = true;
    bool m_bFrameFlag = true;
    bool m_bSingleDirection = false;
    bool m_bXFast = true;
    bool m_bAlternateFrames = false;
    bool m_bPixelByPixel = false;
    bool m_bOverSampling = false;
    int64_t m_nStatusSum = 0;
    uint32_t m_nStatusCount = 0;
    int32_t m_nLinePosition = 0;
    std::vector<int32_t> m_vecLineBuffer;
    bool m_bLineBuffer = false;
    bool m_bScanSettingsReceived = false;
    int32_t m_nPageCount = 0;
    int32_t m_nCurrentPage = 0;
    CImageDataPage* m_pForwardPage = nullptr;   // one reference held
    CImageDataPage* m_pReversePage = nullptr;   // one reference held
};
