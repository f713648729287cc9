#pragma once
// Image pages: the image base with its scan geometry, image data pages with colour information,
// drift, tip-track and API records, and histogram pages.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "qmvfileformat/DisplayRecords.h"
#include "qmvfileformat/KyvPage.h"

// Auto-correlation state that image processing keeps with a correlation image.
struct tagSAutoCorreleate {
    static constexpr int kMaxPoints = 2048;

    GUID SourcePageId;
    int32_t nImageWidth = 0;
    int32_t nImageHeight = 0;
    int32_t nTemplateWidth = 0;
    int32_t nTemplateHeight = 0;
    int32_t nPointCount = 0;        // picked points, at most kMaxPoints
    int32_t nSearchHalfWidth = 0;
    int32_t nAddMode = 0;           // non-zero: clicks add points
    int32_t nCropResult = 0;        // non-zero: the average image is cropped, not rescaled
    int32_t nXPositions[kMaxPoints] = {};
    int32_t nYPositions[kMaxPoints] = {};
    float fThreshold = 0.0f;
    int32_t nBinned = 0;
    int32_t nBinningMinimum = 0;
    double dBinningFactor = 0.0;
};

class CImagePage : public CKyvPage {
public:
    ~CImagePage() override = default;

    float PixelToPhys(float x, float y, int nAxis) const override;
    // Over the completed lines only, when the completed-line count is not 0.
    void MaxMin() override;
    bool IsImage() const override { return true; }
    int CopyToPage(CKyvPage* pTarget, int nFlags) const override;
    // Records the history path; the pixel-to-time file name carries the line direction.
    void UpdateHistoryInfo(const std::wstring& strHistoryPath) override;

    // 1 when the fast scan runs along y (nScan 2 and above).
    int GetScanDirection() const { return m_sPage.nScan >= 2 ? 1 : 0; }
    // Forward or reverse line: bit 0 of nScan.
    bool GetLineScanDirection() const { return (m_sPage.nScan & 1) != 0; }
    int GetPointsPerLine() const { return GetScanDirection() == 0 ? m_sPage.rcPage.width : m_sPage.rcPage.height; }
    int GetLinesPerFrame() const { return GetScanDirection() == 0 ? m_sPage.rcPage.height : m_sPage.rcPage.width; }
    // Completed lines; 0 when the text does not start with digits.
    int GetScanLineCount() const { return GetCompletedLineCount(); }
    // Safe while other threads read or copy the page; the header's text is "%04d" of it (a
    // negative count counts as 0). Only the thread that fills the page calls it. Lowering it,
    // which the filler does before it writes published lines again, waits for the reads of
    // published lines in progress; raising it never waits.
    void SetScanLineCount(int nCount);
    // Held by a thread that reads published lines while another fills the page, from before it
    // asks the count until it is done with the lines that count published: none of them is
    // written meanwhile. Held only while values are copied, never while waiting for anything.
    [[nodiscard]] std::shared_lock<std::shared_mutex> ReadPublishedLines() const
    {
        return std::shared_lock(m_publishedLines);
    }
    // How many times the count was lowered: a reader that last saw another number finds lines
    // it read written again, and reads them again from the first.
    uint32_t GetTakeBackCount() const { return m_nTakeBacks.load(std::memory_order_acquire); }
    // A copy holding only the lines published so far, read under their lock, for a reader on
    // another thread than the filler's: the other lines are zeros and the copy's count is the
    // lines copied. Null when no copy can be made.
    std::unique_ptr<CKyvPage> CopyPublishedLines() const;
    // A null record changes nothing.
    void SetAutoCorreleate(const tagSAutoCorreleate* pRecord);
    void GetAutoCorreleate(tagSAutoCorreleate& record) const { record = m_sAutoCorreleate; }

protected:
    explicit CImagePage(tagOutputDataTypes nDataType);

    tagSAutoCorreleate m_sAutoCorreleate;

private:
    mutable std::shared_mutex m_publishedLines;   // shared: readers of published lines; unique: lowering the count
    std::atomic<uint32_t> m_nTakeBacks{0};
};

// An acquired or processed image.
class CImageDataPage : public CImagePage {
public:
    CImageDataPage();
    ~CImageDataPage() override;

    bool SetClrInfoList(const std::vector<SColorInfo>* pList) override;
    std::vector<SColorInfo>* GetClrInfoList() override { return &m_vecColorInfo; }
    bool GetClrInfoListTS(std::vector<SColorInfo>& list) override;
    int GetClrInfoListCnt() const override { return m_sPage.nColorInfoCount; }
    int GetClrInfoListCntTS();
    void AddToClrInfoList(const SColorInfo& info);
    // Unlocked: for readers building a page and for destruction.
    void ClearColorInfoList();
    void ClearColorInfoListTS();

    bool MakeUndoPage(tagSourceType nSourceType) override;
    int CopyToPage(CKyvPage* pTarget, int nFlags) const override;
    CImageDataPage* GetCopy(int nFlags) const override;

    bool IsClutPresent() const { return m_bClutPresent; }
    void SetClutPresent(bool b) { m_bClutPresent = b; }
    void SetAPIImage(int n) { m_nAPIImage = n; }
    int GetAPIImage() const { return m_nAPIImage; }
    // Takes the API sweep settings of an image output record that describes an API image.
    void SetAPIInfo(const tagSImageOut& imageOut);
    void AddTipTrackInfo(tagSTipTrackInfo info) { m_lstTipTrackInfo.push_back(info); }
    std::list<tagSTipTrackInfo> GetTipTrackInfoList() const { return m_lstTipTrackInfo; }
    // Starts the drift recording now, with no entries.
    void InitDriftHeader();
    // A page made from the thumbnail; null without thumbnail or when its values cannot be held.
    CImageDataPage* GetDownSizedPage() const;

    // The colours of the "PseudoThermal" table that a new page starts with.
    static SColorInfo PseudoThermalColorInfo();

    tagSImageDriftHeader m_sImageDriftHeader;
    tagSImageDrift m_sImageDrift;
    tagSTipTrackInfoHeader m_sTipTrackInfoHeader;
    std::list<tagSTipTrackInfo> m_lstTipTrackInfo;
    std::unique_ptr<tagSAPIInfo> m_pAPIInfo;
    uint8_t m_bSpectralGrid = 1;   // the display draws the spectroscopy grid

protected:
    // Fills this page from the source's thumbnail; false when it cannot.
    bool DownSizeWith(const CImageDataPage& source);

private:
    std::vector<SColorInfo> m_vecColorInfo;   // one entry per colour table
    bool m_bClutPresent = false;              // the file held colour tables for the page
    int m_nAPIImage = 0;
    mutable platform::CriticalSection m_csColorInfo;   // guards m_vecColorInfo and nColorInfoCount
};

class CHistogramPage : public CImagePage {
public:
    CHistogramPage();
    ~CHistogramPage() override = default;

    bool MakeUndoPage(tagSourceType nSourceType) override;
    CHistogramPage* GetCopy(int nFlags) const override;
};
