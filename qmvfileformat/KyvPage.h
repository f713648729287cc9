#pragma once
// The data page: one acquired or processed data set (image, curves, histogram, text table,
// sequential records) with its header, values, thumbnails, history location, the hardware state
// of its acquisition and its undo and raw pages. Every page is one of the kinds in ImagePage.h
// and SpectraPage.h.
//
// Lifetime: a new page has reference count 0 and belongs to its creator; a holder that keeps a
// page passed to it calls AddRef. A page's undo and raw pages belong to it and are deleted with
// it, whatever their counts.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/HardwareRecords.h"
#include "qmvfileformat/MemMapMgr.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "qmvfileformat/QmvClassRef.h"
#include "qmvfileformat/RectSize.h"
#include "qmvfileformat/SPage.h"

// Kind of page (nPageDataType).
enum tagOutputDataTypes : int32_t {
    OUTPUT_IMAGE_DATA = 0,
    OUTPUT_LINE_DATA = 1,
    OUTPUT_HISTOGRAM_DATA = 2,
    OUTPUT_TEXT_DATA = 4,
    OUTPUT_SEQ_DATA = 6,
    OUTPUT_DRIFT_IMAGE_DATA = 7,
};

// How a page came about (nPageSourceType): 0 raw data, any other value the processing that made it.
enum tagSourceType : int32_t {
    SOURCE_RAW = 0,
};

// Values of the header fields whose meaning belongs to the acquisition and processing libraries.
enum tagImageType : int32_t {};
enum tagDataSource : int32_t {};
enum tagDataSubSource : int32_t {};
enum tagPlotType : int32_t {};

// Size of a page's thumbnail, as data files store it.
struct tagSThumbnailHeader {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nValue8 = 0;   // carried with the thumbnail as it is

    friend bool operator==(const tagSThumbnailHeader&, const tagSThumbnailHeader&) = default;
};
static_assert(sizeof(tagSThumbnailHeader) == 12);

// A group of pages of one data file; owned by the data-file processor.
struct tagSgroupData;

class CKyvPage : public CQmvClassRef {
public:
    // GetCopy and CopyToPage flags; tested in the order 2, 1, 4.
    static constexpr int kCopySameIdentity = 1;   // same GUID and page number, no group, no raw page
    static constexpr int kCopyBackup = 2;         // same page number, marked as backup
    static constexpr int kCopyDetached = 4;       // no raw page, no parameter blob
    static constexpr int kCopyHeaderOnly = 16;    // no values, no thumbnails

    // Most values a page holds: nPageDataSize counts their bytes in 32 bits.
    static constexpr uint64_t kMaxPageValues = 0xFFFFFFFFull / 4;

    // Running index that makes pixel-to-time file names unique within the process; starts at 1.
    static std::atomic<uint32_t> m_unPxl2TimeFileIndex;

    ~CKyvPage() override;

    // --- operations each kind may override ---
    virtual float* GetFloatDataPtr() { return nullptr; }
    virtual void SetTitle(const std::wstring* pTitle);
    virtual bool GetTitle(std::wstring& strTitle) const;
    virtual bool GetColorInfo(SColorInfo& info, int nIndex) const;
    virtual bool SetColorInfo(const SColorInfo* pInfo, int nIndex);
    // Replaces the colour list by copies of the given entries.
    virtual bool SetClrInfoList(const std::vector<SColorInfo>* pList);
    // The colour list itself, unlocked; null for pages without one.
    virtual std::vector<SColorInfo>* GetClrInfoList() { return nullptr; }
    // A copy of the colour list, taken under the page's lock.
    virtual bool GetClrInfoListTS(std::vector<SColorInfo>& list);
    virtual int GetClrInfoListCnt() const { return 0; }
    // Physical coordinate of a pixel along axis 0 (x) or any other (y).
    virtual float PixelToPhys(float x, float y, int nAxis) const;
    // Stores the smallest and largest value into nMinZValue and nMaxZValue.
    virtual void MaxMin() {}
    virtual bool IsImage() const { return false; }
    virtual bool IsSpectra() const { return false; }
    // Keeps a copy of the current content as the undo page before a processing step, and sets
    // the page's source type.
    virtual bool MakeUndoPage(tagSourceType nSourceType);
    // Copies header, values and attachments into a freshly made page of the same kind; 1 done.
    virtual int CopyToPage(CKyvPage* pTarget, int nFlags) const;
    // A new page of the same kind with this page's content and a copy of its raw page; null on
    // failure. The caller owns it (count 0).
    virtual CKyvPage* GetCopy(int nFlags) const;
    // nPageDataSize / 4.
    virtual int GetPageDataCount() const;
    virtual void UpdateHistoryInfo(const std::wstring& strHistoryPath);

    // --- header fields ---
    void SetLabel(std::wstring str) { SetText(&tagSPage::strLabel, std::move(str)); }
    void GetLabel(std::wstring& str) const { GetText(&tagSPage::strLabel, str); }
    void SetSystemText(std::wstring str) { SetText(&tagSPage::strSystemText, std::move(str)); }
    void GetSystemText(std::wstring& str) const { GetText(&tagSPage::strSystemText, str); }
    void SetSessionText(std::wstring str) { SetText(&tagSPage::strSessionText, std::move(str)); }
    void GetSessionText(std::wstring& str) const { GetText(&tagSPage::strSessionText, str); }
    void SetUserText(std::wstring str) { SetText(&tagSPage::strUserText, std::move(str)); }
    void GetUserText(std::wstring& str) const { GetText(&tagSPage::strUserText, str); }
    void SetPath(std::wstring str) { SetText(&tagSPage::strPath, std::move(str)); }
    void GetPath(std::wstring& str) const { GetText(&tagSPage::strPath, str); }
    void SetDate(std::wstring str) { SetText(&tagSPage::strDate, std::move(str)); }
    void GetDate(std::wstring& str) const { GetText(&tagSPage::strDate, str); }
    void SetTime(std::wstring str) { SetText(&tagSPage::strTime, std::move(str)); }
    void GetTime(std::wstring& str) const { GetText(&tagSPage::strTime, str); }
    void SetXUnits(std::wstring str) { SetText(&tagSPage::strXUnits, std::move(str)); }
    void GetXUnits(std::wstring& str) const { GetText(&tagSPage::strXUnits, str); }
    void SetYUnits(std::wstring str) { SetText(&tagSPage::strYUnits, std::move(str)); }
    void GetYUnits(std::wstring& str) const { GetText(&tagSPage::strYUnits, str); }
    void SetZUnits(std::wstring str) { SetText(&tagSPage::strZUnits, std::move(str)); }
    void GetZUnits(std::wstring& str) const { GetText(&tagSPage::strZUnits, str); }
    void SetXLabel(std::wstring str) { SetText(&tagSPage::strXLabel, std::move(str)); }
    void GetXLabel(std::wstring& str) const { GetText(&tagSPage::strXLabel, str); }
    void SetYLabel(std::wstring str) { SetText(&tagSPage::strYLabel, std::move(str)); }
    void GetYLabel(std::wstring& str) const { GetText(&tagSPage::strYLabel, str); }
    void SetStatusChannelText(std::wstring str) { SetText(&tagSPage::strStatusChannelText, std::move(str)); }
    void GetStatusChannelText(std::wstring& str) const { GetText(&tagSPage::strStatusChannelText, str); }
    // The text counts from here on (a page being filled stores numbers: SetScanLineCount).
    void SetCompletedLineCount(std::wstring str);
    // "%04d" of the stored number, else the text.
    void GetCompletedLineCount(std::wstring& str) const { str = CompletedLineText(); }
    // The stored number, else the text's leading decimal digits, 0 when none.
    int GetCompletedLineCount() const;
    void SetOverSamplingCount(std::wstring str) { SetText(&tagSPage::strOverSamplingCount, std::move(str)); }
    void GetOverSamplingCount(std::wstring& str) const { GetText(&tagSPage::strOverSamplingCount, str); }
    void SetSlicedVoltage(std::wstring str) { SetText(&tagSPage::strSlicedVoltage, std::move(str)); }
    void GetSlicedVoltage(std::wstring& str) const { GetText(&tagSPage::strSlicedVoltage, str); }
    void SetVintorStatus(std::wstring str) { SetText(&tagSPage::strVintorStatus, std::move(str)); }
    void GetVintorStatus(std::wstring& str) const { GetText(&tagSPage::strVintorStatus, str); }
    void SetSetpointUnit(std::wstring str) { SetText(&tagSPage::strSetpointUnits, std::move(str)); }
    void GetSetpointUnits(std::wstring& str) const { GetText(&tagSPage::strSetpointUnits, str); }
    void SetCHDriveValues(std::wstring str) { SetText(&tagSPage::strCHDriveValues, std::move(str)); }
    void GetCHDriveValues(std::wstring& str) const { GetText(&tagSPage::strCHDriveValues, str); }

    void SetXScale(float f) { m_sPage.fXScale = f; }
    float GetXScale() const { return m_sPage.fXScale; }
    void SetYScale(float f) { m_sPage.fYScale = f; }
    float GetYScale() const { return m_sPage.fYScale; }
    void SetZScale(float f) { m_sPage.fZScale = f; }
    float GetZScale() const { return m_sPage.fZScale; }
    void SetXYscale(float f) { m_sPage.fXYScale = f; }
    float GetXYscale() const { return m_sPage.fXYScale; }
    void SetXOffset(float f) { m_sPage.fXOffset = f; }
    float GetXOffset() const { return m_sPage.fXOffset; }
    void SetYOffset(float f) { m_sPage.fYOffset = f; }
    float GetYOffset() const { return m_sPage.fYOffset; }
    void SetZOffset(float f) { m_sPage.fZOffset = f; }
    float GetZOffset() const { return m_sPage.fZOffset; }
    void SetPeriod(float f) { m_sPage.fPeriod = f; }
    float GetPeriod() const { return m_sPage.fPeriod; }
    void SetBias(float f) { m_sPage.fBias = f; }
    float GetBias() const { return m_sPage.fBias; }
    void SetCurrent(float f) { m_sPage.fCurrent = f; }
    float GetCurrent() const { return m_sPage.fCurrent; }
    void SetAngle(float f) { m_sPage.fAngle = f; }
    float GetAngle() const { return m_sPage.fAngle; }
    void SetMaskArea(float f) { m_sPage.fMaskArea = f; }
    float GetMaskArea() const { return m_sPage.fMaskArea; }
    void SetMinZValue(int32_t n) { m_sPage.nMinZValue = n; }
    int32_t GetMinZValue() const { return m_sPage.nMinZValue; }
    void SetMaxZValue(int32_t n) { m_sPage.nMaxZValue = n; }
    int32_t GetMaxZValue() const { return m_sPage.nMaxZValue; }
    void SetScan(int n) { m_sPage.nScan = n; }
    int GetScan() const { return m_sPage.nScan; }
    void SetGroupId(int n) { m_sPage.nGroupId = n; }
    int GetGroupId() const { return m_sPage.nGroupId; }
    void SetFileId(int n) { m_sPage.nFileId = n; }
    int GetFileId() const { return m_sPage.nFileId; }
    void SetPageNum(int n) { m_sPage.nPageNum = n; }
    int GetPageNum() const { return m_sPage.nPageNum; }
    void SetModified(int n) { m_sPage.bModified = n; }
    int IsModified() const { return m_sPage.bModified; }
    void SetPageAsNew(int n) { m_sPage.bNewPage = n; }
    int IsNewPage() const { return m_sPage.bNewPage; }
    void SetAsBackUp(bool b) { m_sPage.bBackUp = b ? 1 : 0; }
    bool IsBackUpPage() const { return m_sPage.bBackUp != 0; }
    void Set32BitData(bool b) { m_sPage.b32BitData = b ? 1 : 0; }
    bool Is32BitData() const { return m_sPage.b32BitData == 1; }
    void SetPageRect(tagRECT_SIZE rc) { m_sPage.rcPage = rc; }
    void GetPageRect(tagRECT_SIZE& rc) const { rc = m_sPage.rcPage; }
    // Bytes of the values, 4 per value.
    void SetPageDataSize(uint32_t n) { m_sPage.nPageDataSize = static_cast<int32_t>(n); }
    uint32_t GetPageDataSize() const { return static_cast<uint32_t>(m_sPage.nPageDataSize); }
    void SetImageType(tagImageType n) { m_sPage.nImageType = n; }
    tagImageType GetImageType() const { return static_cast<tagImageType>(m_sPage.nImageType); }
    void SetPageDataType(tagOutputDataTypes n) { m_sPage.nPageDataType = n; }
    tagOutputDataTypes GetPageDataType() const { return static_cast<tagOutputDataTypes>(m_sPage.nPageDataType); }
    void SetPageSourceType(tagSourceType n) { m_sPage.nPageSourceType = n; }
    tagSourceType GetPageSourceType() const { return static_cast<tagSourceType>(m_sPage.nPageSourceType); }
    void SetSource(tagDataSource n) { m_sPage.nSource = n; }
    tagDataSource GetSource() const { return static_cast<tagDataSource>(m_sPage.nSource); }
    void SetSubSource(tagDataSubSource n) { m_sPage.nSubSource = n; }
    tagDataSubSource GetSubSource() const { return static_cast<tagDataSubSource>(m_sPage.nSubSource); }
    tagPlotType GetLineType() const { return static_cast<tagPlotType>(m_sPage.nLineType); }
    void SetPageGridXSize(int n) { m_sPage.nGridXSize = n; }
    void SetPageGridYSize(int n) { m_sPage.nGridYSize = n; }
    int GetMinorVersion() const { return m_sPage.nMinorVersion; }
    void SetPageId(const GUID& id) { m_sPage.PageId = id; }
    void GetPageId(GUID& id) const { id = m_sPage.PageId; }
    void SetGroupData(tagSgroupData* pGroup) { m_pGroupData = pGroup; }
    tagSgroupData* GetGroupData() const { return m_pGroupData; }
    void SetCurvesToDisplay(int n) { m_nCurvesToDisplay = n; }
    int GetCurvesToDisplay() const { return m_nCurvesToDisplay; }

    // The whole header; a null record changes nothing.
    void SetPage(const tagSPage* pPage);
    // The completed-line text is made from the stored number, so a copy never reads a text that
    // another thread is rewriting.
    void GetPage(tagSPage& page) const;
    // Same GUID.
    bool GuidEqual(const CKyvPage* pOther) const;
    // 1 when the other page has the same group id, date and time.
    int PageMatch(const CKyvPage* pOther) const;
    // Generation of the header from its version text: 2, 4, 5, 6, or 1 when unknown.
    int GetVersion() const;

    bool HasScanProcessorInfo() const { return m_pScanProcessorInfo != nullptr; }
    bool HasPLLInfo() const { return m_pPLLInfo != nullptr; }
    bool HasDrive1Info() const { return m_pDrive1Info != nullptr; }
    bool HasDrive2Info() const { return m_pDrive2Info != nullptr; }
    bool HasLockin0Info() const { return m_pLockin0Info != nullptr; }
    bool HasLockin1Info() const { return m_pLockin1Info != nullptr; }
    bool HasLowPassFilter0Info() const { return m_pLowPassFilter0Info != nullptr; }
    bool HasLowPassFilter1Info() const { return m_pLowPassFilter1Info != nullptr; }
    bool HasZPIInfo() const { return m_pZPIInfo != nullptr; }
    bool HasKPIInfo() const { return m_pKPIInfo != nullptr; }
    bool HasAuxPIInfo() const { return m_pAuxPIInfo != nullptr; }
    bool HasHistory() const;

    // --- values ---
    // The values (in memory, or the view of the whole temporary file), null when there are none.
    int32_t* GetPageData() { return m_pData; }
    const int32_t* GetPageData() const { return m_pData; }
    // Number of values actually held; readers and writers never go past it.
    std::size_t GetPageDataHeld() const { return m_nDataHeld; }
    bool IsMapped() const { return m_bMapped; }
    // The temporary file behind mapped values (-1 when they are not mapped): filling it through
    // the descriptor spares the page faults of storing through the mapping.
    int GetMappedDescriptor() const { return m_bMapped ? m_MemMap.GetDescriptor() : -1; }
    // Replaces the values by nCount zeroed values in memory; false (no values) when the count
    // is above what a page can hold or memory runs out.
    bool AllocPageData(uint64_t nCount);
    // Replaces the values by the given buffer of nCount values, in memory.
    void SetPageData(std::unique_ptr<int32_t[]> pValues, std::size_t nCount);
    // Pointer to the value at nIndex. A mapped page maps a window of nCount values there, valid
    // until the next call or until the values are destroyed. Null outside the values.
    int32_t* GetImageDataBuffer(int nIndex, int nCount);
    // Moves the values into the page's temporary file; on any failure they stay in memory.
    void MemMapPageData();
    // Replaces the values by nCount zeros in a new temporary file, reserved on disk and mapped
    // once, for a reader to fill in place. False when the file cannot be made or reserved
    // (a full disk): then the page holds no values.
    bool AllocMappedPageData(uint64_t nCount);
    // Drops the values; nPageDataSize is kept.
    void DestroyPageData();
    // Gives the page a parameter blob holder when it has none.
    void UpdatePRMData();
    // Shares a parameter blob holder: takes a reference on it and releases the previous one.
    void AttachPRMData(CKyvPRMDataHolder* pHolder);
    CKyvPRMDataHolder* GetPRMData() const { return m_pPRMData; }

    // --- history ---
    // A copy of the history record, which the history may give a page while it is shared; none
    // without one.
    std::optional<tagSHistoryInfo> GetHistoryInfo() const;
    // The recorded history folder when it exists, else the folder beside the data file.
    void GetHistoryPath(std::wstring& str) const;
    // Folder of the data file, "HistoryData", and the last component of the recorded path.
    void GetRelativeHistoryPath(std::wstring& str) const;
    void GetPixel2TimeFile(std::wstring& str) const;
    // Told after the pixel-to-time file name changed, on the thread that changed it (or that ends
    // a hold). Setting waits for a call in progress on another thread: once it returns, the
    // callback it replaced is never called again.
    void SetHistoryInfoCallBack(std::function<void()> callBack);
    // While held, a change of the name is told only when the hold ends, so that who renames a
    // page under a lock of its own can tell after releasing it. Ending tells once if the name
    // changed meanwhile.
    void HoldHistoryInfoCallBack();
    void ReleaseHistoryInfoCallBack();

    // --- undo and raw pages ---
    // The page with the unprocessed data; null when there is none or this page is raw itself.
    CKyvPage* GetRawPage() const { return m_pRawPage == this ? nullptr : m_pRawPage; }
    // Null makes this page its own raw page; the raw page's source type becomes 0.
    void SetRawPage(CKyvPage* pRawPage);
    CKyvPage* GetUndoPage() const { return m_pUndoPage; }
    // Stores the link only; frees and links nothing.
    void SetUndoPage(CKyvPage* pUndoPage) { m_pUndoPage = pUndoPage; }
    // Hands the undo page to the caller and forgets both links; null without one.
    CKyvPage* Undo();
    // Hands the raw page to the caller; null when there is none or this page is raw itself.
    CKyvPage* RestoreRawData();

    // Unused parts of the exported interface.
    void SetIdCount(int) {}
    int GetIdCount() const { return 9; }
    float Zdata(int, int) const { return 0.0f; }

    // --- data that the file code and the acquisition libraries fill directly ---
    int32_t m_nFilePos[6] = {};   // cursors of the ring-buffer writing; the page never reads them
    std::vector<int32_t> m_pAuxData;   // second value buffer, carried and copied
    std::vector<uint8_t> m_pMask;      // one byte per value, made by image processing; never copied
    std::vector<int32_t> m_pThumbnail;
    int32_t m_nThumbnailCount = 0;
    tagSThumbnailHeader m_sThumbnailHeader;
    std::vector<int32_t> m_pThumbnailAlt;   // used instead of m_pThumbnail for some line types
    tagSPage m_sPage;
    int m_nCurvesToDisplay = 1;
    std::unique_ptr<tagSHistoryInfo> m_pHistoryInfo;   // guarded by m_mutexHeader once the page is shared
    std::function<void()> m_HistoryInfoCallBack;   // guarded by m_mutexHistoryCallBack
    tagSPiezoSensitivityInfo m_sPiezoSensitivityInfo;
    std::unique_ptr<tagSScanProcessorInfo> m_pScanProcessorInfo;
    std::unique_ptr<tagPLLInfo> m_pPLLInfo;
    std::unique_ptr<tagDriveInfo> m_pDrive1Info;
    std::unique_ptr<tagDriveInfo> m_pDrive2Info;
    std::unique_ptr<tagLockinInfo> m_pLockin0Info;
    std::unique_ptr<tagLockinInfo> m_pLockin1Info;
    std::unique_ptr<tagLowPassFilterInfo> m_pLowPassFilter0Info;
    std::unique_ptr<tagLowPassFilterInfo> m_pLowPassFilter1Info;
    std::unique_ptr<tagPIControllerInfo> m_pZPIInfo;
    std::unique_ptr<tagPIControllerInfo> m_pKPIInfo;
    std::unique_ptr<tagPIControllerInfo> m_pAuxPIInfo;

protected:
    explicit CKyvPage(tagOutputDataTypes nDataType);
    // The completed-line count of a page being filled: stored (release) by the thread that fills
    // it after the line's values, read (acquire) by any thread; the header's text is made from it
    // whenever the header is read, copied or written.
    void StoreCompletedLineCount(int nCount);
    std::wstring CompletedLineText() const;
    // MaxMin's store: a saving thread makes it while the user interface copies the header.
    void StoreValueRange(int32_t nMin, int32_t nMax);
    // Header defaults of a new page, with a fresh GUID.
    void StmPageInitalize();
    // Names the pixel-to-time file after the label, the scan direction text and the process's
    // next index ("_%d.pixelindex"), then tells the callback.
    virtual void _UpdatePixelToTimeFileName(std::wstring_view strDirection = {});
    // Records the history path and renames the pixel-to-time file.
    void RecordHistory(const std::wstring& strHistoryPath, std::wstring_view strDirection);

    // The undo-page pattern shared by the kinds; takes pMade, a new empty page of this kind.
    // Afterwards GetUndoPage() is that page.
    bool MakeUndoPageWith(std::unique_ptr<CKyvPage> pMade, tagSourceType nSourceType);
    // Gives a copy the raw page it should have: none when this page has none, itself when this
    // page is raw, else what makeRawCopy makes of the raw page. A null result fails the copy
    // when bNullFails, else the copy has no raw page.
    bool LinkCopyRawPage(CKyvPage& copy, const std::function<CKyvPage*(const CKyvPage& raw)>& makeRawCopy,
                         bool bNullFails) const;
    // Makes a raw page's copy: a new Kind into which the raw page is copied, raw itself.
    template <typename Kind>
    static std::function<CKyvPage*(const CKyvPage&)> RawCopyOf(int nFlags)
    {
        return [nFlags](const CKyvPage& raw) -> CKyvPage* {
            auto copy = std::make_unique<Kind>();
            if (raw.CopyToPage(copy.get(), nFlags) == 0)
                return nullptr;
            copy->SetRawPage(nullptr);
            return copy.release();
        };
    }

private:
    // The header's texts, its value range and the history record are read and written under
    // m_mutexHeader: a page being acquired is named, commented, given its history and saved on
    // other threads while the user interface copies it.
    void SetText(std::wstring tagSPage::*pText, std::wstring str);
    void GetText(std::wstring tagSPage::*pText, std::wstring& str) const;
    void CopyHWItemInfoToPage(CKyvPage& target) const;
    void Destroy();
    // Replaces the values by a new temporary file holding a copy of the given ones, written
    // with one call into the file rather than through mapped windows. False, with the values
    // as they were, when the file cannot be made, reserved or written.
    bool MapCopyOf(const int32_t* pValues, std::size_t nCount);

    int32_t* m_pData = nullptr;   // values: m_dataBuffer or m_dataView
    std::unique_ptr<int32_t[]> m_dataBuffer;
    std::optional<platform::MappedFile::View> m_dataView;   // whole temporary file
    std::size_t m_nDataHeld = 0;
    CKyvPRMDataHolder* m_pPRMData = nullptr;   // one reference held
    CKyvPage* m_pUndoPage = nullptr;   // owned unless it is also the raw page
    CKyvPage* m_pRawPage = nullptr;    // this page when raw; owned when another page
    CTMemMapMgr<int32_t> m_MemMap;
    bool m_bMapped = false;
    tagSgroupData* m_pGroupData = nullptr;   // not owned
    // Serialises the history callback's calls with its replacement; re-entrant, so that a
    // callback may replace itself.
    std::recursive_mutex m_mutexHistoryCallBack;
    int m_nHistoryCallBackHolds = 0;
    bool m_bHistoryInfoToTell = false;   // the name changed while held
    // -1: the header's text holds the count (as read from a file or set as text).
    std::atomic<int32_t> m_nCompletedLines{-1};
    mutable std::mutex m_mutexHeader;   // the texts and value range of m_sPage, m_pHistoryInfo
};
