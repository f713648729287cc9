/*
 * Turns a stream of raw samples and their status words into forward and reverse image pages, line
 * by line. Execute takes scan settings on one pin and only stores them; a data block then runs
 * through GetFilteredData, which averages samples into pixels, and UpdatePages, which fills the
 * line buffer and writes full lines into the page of the current direction. SetupPage adopts the
 * stored settings and replaces both pages, at the first data block and again at each frame end.
 * The half-built pixel, line position, pixel counts and direction survive between blocks, so a
 * block may end anywhere. Settings must arrive before data, and the status signal must already be
 * on its pin when the data arrives.
 */
#include "kzo/items/ConvertToImagePageBase.h"

#include <algorithm>
#include <list>
#include <optional>

#include "kzo/items/ConvertToWZ4Item.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "qmvfileformat/ImagePage.h"

namespace {

// Property ids: the first two are read from the scan settings item, the line time from the scan
// area window item.
constexpr int32_t kImgBaseSingleDirectionParam = 100;
constexpr int32_t kImgBasePixelDelayParam = 109;
constexpr int32_t kImgBaseLineTimeParam = 126;

// The scan settings item behind the scan-settings pin: the item itself or the window's own one.
CScanSettingsItem* ImgBaseScanSettingsItemOf(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return nullptr;
    if (pItem->GetType() == kItemScanSettings)
        return dynamic_cast<CScanSettingsItem*>(pItem);
    if (pItem->GetType() == kItemScanAreaWindow)
        if (auto* pWindow = dynamic_cast<CScanAreaWindowItem*>(pItem))
            return pWindow->GetScanSettingsItem();
    return nullptr;
}

// The pointer leads into the signal's own buffer, so the caller has to keep the signal while it
// reads. A missing signal or another sample type gives null, which GetFilteredData treats as no
// pixels.
const int32_t* ImgBaseInt32Samples(const SSignalPtr& pSignal)
{
    if (!pSignal || pSignal->m_Data.m_eType != SIGNAL_DATA_INT32)
        return nullptr;
    return reinterpret_cast<const int32_t*>(pSignal->m_Data.GetBuffer());
}

}  // namespace

// The pages of the other object are not taken over here, so the pixel counts that describe their
// fill level start at zero; only the frame flag is carried across.
CConvertToImagePageBase::CConvertToImagePageBase(const CConvertToImagePageBase& other) : CConvertTo2DBase(other)
{
    m_nForwardPixelCount = 0;
    m_nReversePixelCount = 0;
    m_bFrameFlag = other.m_bFrameFlag;
}

// Drops this object's own pages instead of sharing the other's. With the line buffer flag cleared,
// the next data block goes through SetupPage and builds new ones.
CConvertToImagePageBase& CConvertToImagePageBase::operator=(const CConvertToImagePageBase& other)
{
    if (this != &other) {
        CConvertTo2DBase::operator=(other);
        ReleasePage(m_pForwardPage);
        ReleasePage(m_pReversePage);
        m_vecLineBuffer.clear();
        m_bLineBuffer = false;
    }
    return *this;
}

CConvertToImagePageBase::~CConvertToImagePageBase()
{
    // Pages are reference counted and may outlive this object while carrying a history callback
    // made by it, so the callbacks are closed before the pages are let go.
    CloseHistoryCallbacks();
    std::lock_guard lock(m_pageLock);
    ReleasePage(m_pForwardPage);
    ReleasePage(m_pReversePage);
}

// The pointer is lent: the lock covers reading the member, and no reference is added for the
// caller.
CImageDataPage* CConvertToImagePageBase::GetForwardPage()
{
    std::lock_guard lock(m_pageLock);
    return m_pForwardPage;
}

CImageDataPage* CConvertToImagePageBase::GetReversePage()
{
    std::lock_guard lock(m_pageLock);
    return m_pReversePage;
}

// Gives up this object's reference and nulls the caller's pointer, so a second call on the same
// member does nothing.
void CConvertToImagePageBase::ReleasePage(CImageDataPage*& pPage)
{
    if (pPage != nullptr)
        pPage->Release();
    pPage = nullptr;
}

void CConvertToImagePageBase::SetPageHistoryCallBack(CImageDataPage* pPage, CKzoPin* pOutPin)
{
    pPage->SetHistoryInfoCallBack(MakeHistoryInfoCallBack(pOutPin));
}

// Inside a measure item the data and scan settings pins are those of the holder, while the status
// pin still comes from this item. A pin type of 0 means there is no such pin and gives null.
CKzoPin* CConvertToImagePageBase::GetConvert2ImageInputPin(EConvert2ImagePin ePin)
{
    if (IsMeasureEmbeddedItem() && GetHolderItem() != nullptr) {
        if (ePin == CONVERT2IMAGE_DATA)
            return GetHolderItem()->GetInputPinFromType(kPinMeasureChannelIn);
        if (ePin == CONVERT2IMAGE_SCAN_SETTINGS)
            return GetHolderItem()->GetInputPinFromType(kPinMeasureScanAreaWindowIn);
    }
    const EKzoPinType eType = GetConvert2ImageInputPinType(ePin);
    return eType != 0 ? GetInputPinFromType(eType) : nullptr;
}

CKzoPin* CConvertToImagePageBase::GetConvert2ImageOutputPin(EConvert2ImagePin ePin)
{
    const EKzoPinType eType = GetConvert2ImageOutputPinType(ePin);
    return eType != 0 ? GetOutputPinFromType(eType) : nullptr;
}

CKzoPin* CConvertToImagePageBase::GetDataInputPin()
{
    return GetConvert2ImageInputPin(CONVERT2IMAGE_DATA);
}

CKzoPin* CConvertToImagePageBase::GetScanSettingsPin()
{
    return GetConvert2ImageInputPin(CONVERT2IMAGE_SCAN_SETTINGS);
}

// Stores the settings without touching a frame in progress: the working copies that size the lines
// and pages change only in TakeScanSettings, when the next page set is made.
void CConvertToImagePageBase::SetScanSettings(CKzoPin* pPin)
{
    std::lock_guard lock(m_pageLock);
    SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
    if (pSignal && pSignal->m_Data.m_eType == SIGNAL_DATA_CUSTOM)
        if (auto* pSettings = dynamic_cast<CSignalScanSettings*>(pSignal->m_Data.GetCustomData()))
            m_sImageSettings = pSettings->GetScanSettings();
    m_bScanSettingsReceived = true;
}

// Builds one page and announces it on the output pin, if there is one. The header is filled in
// place, so the caller's copy is changed and serves again for the reverse page. The returned page
// is held by a member until ReleasePage.
CImageDataPage* CConvertToImagePageBase::MakeFramePage(bool bForward, tagSPage& header, CKzoPin* pOutPin)
{
    UpdatePageParams(m_bXFast, m_bFrameFlag, bForward, header);
    CImageDataPage* pPage = CreatePage(header);
    UpdateImageDriftInfo(pPage);
    UpdateHWItemInfoToPage(pPage, false);
    if (pOutPin != nullptr) {
        // The savers learn of the page before its signal reaches them.
        PostPageCall([this, pOutPin] { ValidateSaveWz4Pin(pOutPin); });
        // The history callback is attached before the page signal is created, so the page already
        // has it when it is announced.
        SetPageHistoryCallBack(pPage, pOutPin);
        CreatePageSignal(pPage, GetDataInputPin(), pOutPin);
        OnPageCreate(pOutPin);
    }
    return pPage;
}

void CConvertToImagePageBase::TakeScanSettings()
{
    m_bSingleDirection = m_sImageSettings.m_nSingleDirection == 1;
    m_bAlternateFrames = m_sImageSettings.m_nAlternateFrames == 1;
    m_bPixelByPixel = m_sImageSettings.m_nAcquisitionMode == 1;
    m_bOverSampling = m_sImageSettings.m_nAveraging == 1;
    m_bXFast = m_sImageSettings.m_nFastAxis == 0;
    // Negative sizes become 0; CopyLineData then accepts no pixels and no line is ever completed.
    m_nPointsPerLine = std::max(0, m_sImageSettings.m_nPointsPerLine);
    m_nLines = std::max(0, m_sImageSettings.m_nLines);
}

// Expects TakeScanSettings to have run, since the line buffer takes its size from the points per
// line. The old pages are saved first, because ResetPages releases them.
void CConvertToImagePageBase::PrepareNewFrame()
{
    UpdateCounterChannelMode();
    m_vecLineBuffer.assign(static_cast<size_t>(m_nPointsPerLine), 0);
    m_bLineBuffer = true;
    m_nLinePosition = 0;
    SavePages();
    ResetPages();
}

// Ends the old page set and starts the next under one update. In a single direction scan the
// reverse page stays null, as ResetPages has just cleared it.
void CConvertToImagePageBase::SetupPage()
{
    CPageUpdate update(*this);
    TakeScanSettings();
    PrepareNewFrame();

    tagSPage header = m_sImageSettings;
    m_pForwardPage = MakeFramePage(true, header, GetConvert2ImageOutputPin(CONVERT2IMAGE_FORWARD));
    if (!m_bSingleDirection)
        m_pReversePage = MakeFramePage(false, header, GetConvert2ImageOutputPin(CONVERT2IMAGE_REVERSE));
}

// Reports each existing page as complete before dropping the reference to it. Pages that were
// never made send no completion.
void CConvertToImagePageBase::ResetPages()
{
    CPageUpdate update(*this);
    if (m_pForwardPage != nullptr) {
        OnPageComplete(GetConvert2ImageOutputPin(CONVERT2IMAGE_FORWARD));
        ReleasePage(m_pForwardPage);
    }
    if (m_pReversePage != nullptr) {
        OnPageComplete(GetConvert2ImageOutputPin(CONVERT2IMAGE_REVERSE));
        ReleasePage(m_pReversePage);
    }
}

void CConvertToImagePageBase::OnPageComplete(CKzoPin* pOutPin)
{
    if (pOutPin == nullptr)
        return;
    // The signal's time stamp is brought up to date before the event goes out, so that receivers
    // of the event find the final one.
    UpdatePageSignalTimeStamp(pOutPin);
    PostPageEvent(pOutPin, KZO_PAGE_COMPLETE);
}

// Puts the stream state back to its start: a half-averaged pixel and a half-filled line are
// forgotten, and the first line counts as forward.
void CConvertToImagePageBase::InitImage()
{
    m_nStatusSum = 0;
    m_nStatusCount = 0;
    m_nForwardPixelCount = 0;
    m_nReversePixelCount = 0;
    m_nLinePosition = 0;
    m_bForward = true;
    m_bFrameFlag = true;
}

void CConvertToImagePageBase::RuntimeInit()
{
    CConvertTo2DBase::RuntimeInit();
    std::lock_guard lock(m_pageLock);
    // Settings from an earlier run do not open the gate in Execute; a settings signal has to
    // arrive again before data is used.
    m_bScanSettingsReceived = false;
    m_vecLineBuffer.clear();
    m_bLineBuffer = false;
    ReleasePage(m_pForwardPage);
    ReleasePage(m_pReversePage);
    InitImage();
}

void CConvertToImagePageBase::RuntimeFinalize()
{
    {
        CPageUpdate update(*this);
        // Counts above zero mean a partly filled frame that is still to be saved. After a finished
        // frame both counts are 0 and the pages are new and empty, so nothing is saved.
        if (m_nForwardPixelCount > 0 || m_nReversePixelCount > 0)
            SavePages();
        m_nLinePosition = 0;
        m_vecLineBuffer.clear();
        m_bLineBuffer = false;
        ReleasePage(m_pForwardPage);
        ReleasePage(m_pReversePage);
        m_nForwardPixelCount = 0;
        m_nReversePixelCount = 0;
    }
    CVirtualHWItem::RuntimeFinalize();
}

// While pages exist the answer is the mode they were made with, even if newer settings have been
// stored. Without pages it comes from the stored settings.
bool CConvertToImagePageBase::IsPixelByPixelMode()
{
    std::lock_guard lock(m_pageLock);
    if (m_pForwardPage == nullptr && m_pReversePage == nullptr)
        return m_sImageSettings.m_nAcquisitionMode == 1;
    return m_bPixelByPixel;
}

// Time for one pixel: the pixel delay in pixel mode, otherwise the line time shared among the
// points. A line time of 2.0 over 400 points gives 0.005. Without a connected scan area window, or
// with no points, the result is 0.
double CConvertToImagePageBase::GetPixelTime()
{
    CKzoPin* pSettingsPin = GetScanSettingsPin();
    auto* pWindow = pSettingsPin != nullptr ? dynamic_cast<CScanAreaWindowItem*>(pSettingsPin->GetConnectedItem())
                                            : nullptr;
    CScanSettingsItem* pScan = pWindow != nullptr ? pWindow->GetScanSettingsItem() : nullptr;
    if (pScan == nullptr)
        return 0.0;
    if (m_bPixelByPixel)
        return pScan->GetPropertyValue<double>(kImgBasePixelDelayParam).value_or(0.0);
    if (m_nPointsPerLine <= 0)
        return 0.0;
    const std::optional<double> lineTime = pWindow->GetPropertyValue<double>(kImgBaseLineTimeParam);
    return lineTime ? *lineTime / m_nPointsPerLine : 0.0;
}

float CConvertToImagePageBase::GetTimePerPoint()
{
    return static_cast<float>(GetPixelTime());
}

CScanAreaWindowItem* CConvertToImagePageBase::GetScanAreaWindow()
{
    CKzoPin* pSettingsPin = GetScanSettingsPin();
    return pSettingsPin != nullptr ? dynamic_cast<CScanAreaWindowItem*>(pSettingsPin->GetConnectedItem()) : nullptr;
}

void CConvertToImagePageBase::UpdateImageDriftInfo(CImageDataPage* pPage)
{
    CScanAreaWindowItem* pWindow = GetScanAreaWindow();
    CDriftSettingsItem* pDrift = pWindow != nullptr ? pWindow->GetDriftSettingsItem() : nullptr;
    if (pDrift != nullptr && pPage != nullptr)
        pDrift->UpdateImageDriftInfo(pPage);
}

// Marks the connected save items as having to expect a page from this pin, for the procedures that
// make image pages.
void CConvertToImagePageBase::ValidateSaveWz4Pin(CKzoPin* pOutPin)
{
    CScanAreaWindowItem* pWindow = GetScanAreaWindow();
    if (pOutPin == nullptr || pWindow == nullptr)
        return;
    switch (pWindow->GetProcedureType()) {
    case PROCEDURE_IMAGE_SCAN:
    case PROCEDURE_IMAGE_SPECTROSCOPY_GRID:
    case PROCEDURE_MULTIPASS_IMAGE:
    case PROCEDURE_LINE_SPECTROSCOPY:
    case PROCEDURE_MINI_SCAN:
        break;
    default:
        return;   // point spectroscopy makes no image pages to wait for
    }
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    pOutPin->GetConnectedItems(std::list<EKzoItemType>{kItemMeasureSaveWZ4, kItemSaveWZ4}, items, pins);
    auto itPin = pins.begin();
    // The two lists are walked in step: the pin at a position belongs to the item at the same
    // position, so both iterators must advance even when an item is skipped.
    for (auto itItem = items.begin(); itItem != items.end() && itPin != pins.end(); ++itItem, ++itPin) {
        auto* pSave = dynamic_cast<CConvertToWZ4Item*>(*itItem);
        if (pSave == nullptr)
            continue;
        CVirtualHWItem* pHolder = pSave->GetHolderItem();
        // Only savers that stand alone or sit in a scan area window are marked; those held by
        // another kind of item are left as they are.
        if (pHolder == nullptr || pHolder->GetType() == kItemScanAreaWindow)
            pSave->SetConPinBit(*itPin, true);
    }
}

// Just the reverse output can be invalid, namely when the scan runs in a single direction. If that
// setting cannot be read, the reverse pin also counts as invalid.
bool CConvertToImagePageBase::IsValidPageDataPin(CKzoPin* pPin)
{
    if (pPin == nullptr || pPin != GetConvert2ImageOutputPin(CONVERT2IMAGE_REVERSE))
        return true;
    CKzoPin* pSettingsPin = GetScanSettingsPin();
    CScanSettingsItem* pScan =
        ImgBaseScanSettingsItemOf(pSettingsPin != nullptr ? pSettingsPin->GetConnectedItem() : nullptr);
    CKzoParam param;
    if (pScan == nullptr || !pScan->GetProperty(kImgBaseSingleDirectionParam, param, -1))
        return false;
    // The property may arrive as a bool or as an integer, so its stored type decides how it is
    // read.
    const bool bSingle = param.m_vtValue.vt == KYV_BOOL ? param.m_vtValue.GetValue<bool>()
                                                        : param.m_vtValue.GetValue<int32_t>() != 0;
    return !bSingle;
}

void CConvertToImagePageBase::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (!IsDataInputPin(pOwnPin))
        return;
    // Both outputs take name and unit from the source pin: a source labelled Height gives "Height:
    // Forward" and "Height: Reverse". OnPinPropertyChange keeps them matched when the source
    // changes later.
    if (pPin != nullptr) {
        if (CKzoPin* pForward = GetConvert2ImageOutputPin(CONVERT2IMAGE_FORWARD)) {
            pForward->SetLabel(pPin->GetLabel() + L": Forward");
            pForward->SetUnit(pPin->GetUnit());
        }
        if (CKzoPin* pReverse = GetConvert2ImageOutputPin(CONVERT2IMAGE_REVERSE)) {
            pReverse->SetLabel(pPin->GetLabel() + L": Reverse");
            pReverse->SetUnit(pPin->GetUnit());
        }
    }
    CVirtualHWItem::OnInputConect(pOwnPin, pItem, pPin);
}

void CConvertToImagePageBase::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*,
                                                  CKzoPin* pPin, CKzoPin* pFromPin)
{
    if (!IsDataInputPin(pPin) || pFromPin == nullptr)
        return;
    CKzoPin* pForward = GetConvert2ImageOutputPin(CONVERT2IMAGE_FORWARD);
    CKzoPin* pReverse = GetConvert2ImageOutputPin(CONVERT2IMAGE_REVERSE);
    if (strName == L"Label") {
        if (pForward != nullptr)
            pForward->SetLabel(pFromPin->GetLabel() + L": Forward");
        if (pReverse != nullptr)
            pReverse->SetLabel(pFromPin->GetLabel() + L": Reverse");
    } else if (strName == L"Unit") {
        if (pForward != nullptr)
            pForward->SetUnit(pFromPin->GetUnit());
        if (pReverse != nullptr)
            pReverse->SetUnit(pFromPin->GetUnit());
    }
}

void CConvertToImagePageBase::ClearLineBuffer()
{
    std::fill(m_vecLineBuffer.begin(), m_vecLineBuffer.end(), 0);
}

// Appends pixels to the line buffer and returns true once the line is full, resetting the
// position. With 4 points per line, position 3 and 6 pixels, the first call copies 1 and returns
// true, the next copies 4 and returns true, the last copies 1 and leaves position 1 for the next
// block.
bool CConvertToImagePageBase::CopyLineData(const int32_t* pSamples, int32_t nCount, int32_t nStart, int32_t& nCopied)
{
    nCopied = 0;
    if (m_nLinePosition >= m_nPointsPerLine || pSamples == nullptr)
        return false;
    nCopied = std::max(0, std::min(nCount - nStart, m_nPointsPerLine - m_nLinePosition));
    std::copy_n(pSamples + nStart, nCopied, m_vecLineBuffer.begin() + m_nLinePosition);
    m_nLinePosition += nCopied;
    if (m_nLinePosition < m_nPointsPerLine)
        return false;
    m_nLinePosition = 0;
    return true;
}

// Writes the full line buffer into the page at the line given by the pixel count, then moves the
// count on by one line. A missing page, a count outside the page or too small a data buffer leaves
// both page and count unchanged.
void CConvertToImagePageBase::CopyPageLineData(CImageDataPage* pPage, int32_t& nPixelCount)
{
    const int32_t nPoints = m_nPointsPerLine;
    if (pPage == nullptr || nPoints <= 0 || nPixelCount < 0 || int64_t{nPixelCount} >= int64_t{nPoints} * m_nLines)
        return;
    int32_t* pData = pPage->GetPageData();
    if (pData == nullptr || pPage->GetPageDataHeld() < static_cast<size_t>(nPoints) * m_nLines)
        return;
    const int32_t nLine = nPixelCount / nPoints;
    // A page written again from the top takes its published lines back first, so that no reader
    // copies a line while it is rewritten (the count waits for reads in progress).
    if (pPage->GetScanLineCount() > nLine)
        pPage->SetScanLineCount(nLine);
    const bool bForward = pPage->GetLineScanDirection();
    const int32_t* const pLine = m_vecLineBuffer.data();
    if (m_bXFast) {
        int32_t* const pRow = pData + static_cast<size_t>(nLine) * nPoints;
        if (bForward)
            std::copy_n(pLine, nPoints, pRow);
        else
            std::reverse_copy(pLine, pLine + nPoints, pRow);
    } else {
        for (int32_t i = 0; i < nPoints; ++i) {
            const int32_t nPos = bForward ? i : nPoints - 1 - i;
            pData[static_cast<size_t>(nPos) * m_nLines + nLine] = pLine[i];
        }
    }
    // The thumbnail reads the line back from the page and finds it by the old pixel count, so this
    // has to stand after the copy and before the count advances.
    if (!pPage->m_pThumbnail.empty())
        CopyPageThumbnailLineData(pPage, nPixelCount);
    nPixelCount += nPoints;
    // The line is published last, when its data is in place, so a reader going by the line count
    // does not meet a half-written line.
    UpdateCompletedLineCount(pPage, nPixelCount);
}

void CConvertToImagePageBase::UpdateCompletedLineCount(CImageDataPage* pPage, int32_t nPixelCount)
{
    if (pPage != nullptr && m_nPointsPerLine > 0)
        pPage->SetScanLineCount(nPixelCount / m_nPointsPerLine);
}

// Only pages larger than the limit in at least one direction get a thumbnail; for others the
// vector stays as it was, and an empty one makes CopyPageLineData skip this work.
void CConvertToImagePageBase::SetupThumbnail(CImageDataPage* pPage)
{
    if (pPage == nullptr || (m_nPointsPerLine <= kThumbnailMax && m_nLines <= kThumbnailMax))
        return;
    const int32_t nWidth = std::min(m_nPointsPerLine, kThumbnailMax);
    const int32_t nHeight = std::min(m_nLines, kThumbnailMax);
    pPage->m_pThumbnail.assign(static_cast<size_t>(nWidth) * nHeight, 0);
    pPage->m_nThumbnailCount = nWidth * nHeight;
    pPage->m_sThumbnailHeader.nWidth = nWidth;
    pPage->m_sThumbnailHeader.nHeight = nHeight;
}

void CConvertToImagePageBase::CopyPageThumbnailLineData(CImageDataPage* pPage, int32_t nStart)
{
    const int32_t nWidth = pPage->m_sThumbnailHeader.nWidth;
    const int32_t nHeight = pPage->m_sThumbnailHeader.nHeight;
    if (nWidth <= 0 || nHeight <= 0 || m_nPointsPerLine <= 0
        || pPage->m_pThumbnail.size() < static_cast<size_t>(nWidth) * nHeight)
        return;
    const int32_t nXs = m_nPointsPerLine / nWidth;
    const int32_t nYs = m_nLines / nHeight;
    if (nXs <= 0 || nYs <= 0)
        return;
    const int32_t nLine = nStart / m_nPointsPerLine;
    const int32_t nRow = nLine / nYs;
    if (nRow >= nHeight)
        return;
    // Number of points already averaged into each cell of this row. With 2 by 2 points per cell,
    // the first line has 0, which discards the old cell value, and the second has 2, so the cell
    // is weighted by 2 and the new sum divided by 4.
    const int64_t nDone = int64_t{nLine % nYs} * nXs;
    const int32_t* pData = pPage->GetPageData();
    for (int32_t c = 0; c < nWidth; ++c) {
        int32_t& nCell = m_bXFast ? pPage->m_pThumbnail[static_cast<size_t>(nRow) * nWidth + c]
                                  : pPage->m_pThumbnail[static_cast<size_t>(c) * nHeight + nRow];
        int64_t nSum = int64_t{nCell} * nDone;
        for (int32_t p = c * nXs; p < c * nXs + nXs; ++p)
            nSum += m_bXFast ? pData[static_cast<size_t>(nLine) * m_nPointsPerLine + p]
                             : pData[static_cast<size_t>(p) * m_nLines + nLine];
        nCell = static_cast<int32_t>(static_cast<double>(nSum) / static_cast<double>(nDone + nXs) + 0.5);
    }
}

// Averages each run of samples whose status has the image bit into one pixel. The first sample
// without the bit closes the run: 10, 20, 30 followed by an unmarked sample gives 20. A run still
// open at the end of the block stays in the sum and count and continues in the next block.
std::vector<int32_t> CConvertToImagePageBase::GetFilteredData(CKzoPin* pDataPin)
{
    std::vector<int32_t> pixels;
    CKzoPin* pStatusPin = GetConvert2ImageInputPin(CONVERT2IMAGE_STATUS);
    SSignalPtr pData = pDataPin != nullptr ? pDataPin->GetData() : nullptr;
    SSignalPtr pStatus = pStatusPin != nullptr ? pStatusPin->GetData() : nullptr;
    const int32_t* pValues = ImgBaseInt32Samples(pData);
    const int32_t* pWords = ImgBaseInt32Samples(pStatus);
    if (pValues == nullptr || pWords == nullptr)
        return pixels;
    // Kept at 1 or more, as each sample is divided by it.
    const int32_t nFactor = std::max(1, GetDataConversionFactor());
    // A status block shorter than its data block must not be read past its end.
    const uint32_t nCount = std::min(pData->m_Data.m_nCount, pStatus->m_Data.m_nCount);
    for (uint32_t i = 0; i < nCount; ++i) {
        if (IsImageStatusBitEnabled(pWords[i])) {
            m_nStatusSum += pValues[i] / nFactor;
            ++m_nStatusCount;
        } else if (m_nStatusCount > 0) {
            pixels.push_back(static_cast<int32_t>(m_nStatusSum / static_cast<int64_t>(m_nStatusCount)));
            m_nStatusSum = 0;
            m_nStatusCount = 0;
        }
    }
    return pixels;
}

void CConvertToImagePageBase::UpdatePages(const std::vector<int32_t>& pixels)
{
    const auto nCount = static_cast<int32_t>(pixels.size());
    int32_t nUsed = 0;
    const int64_t nPageSize = int64_t{m_nPointsPerLine} * m_nLines;
    while (nUsed < nCount) {
        int32_t nCopied = 0;
        const bool bFull = CopyLineData(pixels.data(), nCount, nUsed, nCopied);
        nUsed += nCopied;
        if (!bFull) {
            // Nothing was copied, so the line cannot take pixels; leaving here prevents an endless
            // loop.
            if (nCopied == 0)
                break;
            continue;
        }
        CImageDataPage* pPage = m_bForward ? m_pForwardPage : m_pReversePage;
        // A reference, so that CopyPageLineData and the wrap to 0 below act on the member count of
        // this direction.
        int32_t& nPixelCount = m_bForward ? m_nForwardPixelCount : m_nReversePixelCount;
        CopyPageLineData(pPage, nPixelCount);
        OnLineComplete(GetConvert2ImageOutputPin(m_bForward ? CONVERT2IMAGE_FORWARD : CONVERT2IMAGE_REVERSE));
        if (nPixelCount >= nPageSize)
            nPixelCount = 0;   // the next line overwrites the page from the top
        ClearLineBuffer();
        if (!m_bSingleDirection)
            m_bForward = !m_bForward;
        // Both counts are 0 only when each direction in use has filled its page. With two lines
        // each way, the last forward line wraps its count to 0 while reverse still stands at one
        // line; the last reverse line then ends the frame. In a single direction scan the reverse
        // count stays 0.
        if (m_nForwardPixelCount == 0 && m_nReversePixelCount == 0) {
            // Flipped before SetupPage, which passes the flag on to the parameters of the new
            // pages.
            if (m_bAlternateFrames)
                m_bFrameFlag = !m_bFrameFlag;
            SetupPage();
        }
    }
}

void CConvertToImagePageBase::Execute(CKzoPin* pPin, int, void*)
{
    if (pPin == nullptr)
        return;
    if (pPin == GetScanSettingsPin()) {
        SetScanSettings(pPin);
        return;
    }
    // One block is one update of the page set, against the procedure hooks.
    CPageUpdate update(*this);
    // Data that comes before the first settings signal is dropped, since line and page sizes are
    // not known yet.
    if (!m_bScanSettingsReceived || pPin != GetDataInputPin())
        return;
    // No line buffer means no page set since the start or since an assignment, so the first data
    // block creates it.
    if (!m_bLineBuffer)
        SetupPage();
    std::vector<int32_t> pixels = GetFilteredData(pPin);
    if (!pixels.empty() && (m_pForwardPage != nullptr || m_pReversePage != nullptr))
        UpdatePages(pixels);
}
