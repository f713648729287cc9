#include "kzo/items/ConvertToImagePage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kzo/items/Signal.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/HistoryManagerInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "qmvfileformat/ImagePage.h"

namespace {

constexpr double kImgPageTicksPerSecond = 100000000.0;
// The regression sums of a longer window would not fit 64 bits.
constexpr uint32_t kImgPageMaxFitSamples = 65536;

// The sample at a fractional position of the line, clamped to its ends. Local, so that the fit
// loops inline it; the line holds at least one sample.
inline int32_t LineSampleAt(const int32_t* pSamples, int64_t nLast, double dPosition)
{
    const double dIndex = std::trunc(dPosition);
    if (!(dIndex > 0.0))
        return pSamples[0];
    if (dIndex >= static_cast<double>(nLast))
        return pSamples[nLast];
    return pSamples[static_cast<size_t>(dIndex)];
}

// Whether a status word is a sample of the image of this saw marker (1 to 31).
inline bool IsImageSampleOfMarker(int32_t nStatus, int32_t nMarker)
{
    if (nMarker <= 0 || nMarker > 31)
        return false;
    const auto nWord = static_cast<uint32_t>(nStatus);
    return (nWord & KZO_STATUS_IGNORE) == 0 && (nWord & KZO_STATUS_IMAGE) != 0 && (nWord & (1u << nMarker)) != 0;
}

struct SImgPageBlocks {
    const int32_t* pStatus = nullptr;
    const int32_t* pData = nullptr;
    uint32_t nCount = 0;
    uint64_t ullTimeStamp = 0;
    double dTicksPerSample = 0.0;
};

// The status and data blocks the pins hold now; the smaller count of the two, so neither is read
// past its end.
bool ImgPageBlocks(CKzoPin* pStatusPin, CKzoPin* pDataPin, SImgPageBlocks& blocks)
{
    SSignalPtr pStatus = pStatusPin != nullptr ? pStatusPin->GetData() : nullptr;
    SSignalPtr pData = pDataPin != nullptr ? pDataPin->GetData() : nullptr;
    if (!pStatus || !pData || pStatus->m_Data.m_eType != SIGNAL_DATA_INT32 || pData->m_Data.m_eType != SIGNAL_DATA_INT32)
        return false;
    blocks.pStatus = reinterpret_cast<const int32_t*>(pStatus->m_Data.GetBuffer());
    blocks.pData = reinterpret_cast<const int32_t*>(pData->m_Data.GetBuffer());
    if (blocks.pStatus == nullptr || blocks.pData == nullptr)
        return false;
    blocks.nCount = std::min(pStatus->m_Data.m_nCount, pData->m_Data.m_nCount);
    blocks.ullTimeStamp = pData->m_ullTimeStamp;
    blocks.dTicksPerSample = pData->m_fSampleRate > 0.0f ? kImgPageTicksPerSecond / pData->m_fSampleRate : 0.0;
    return true;
}

uint64_t ImgPageSampleTime(const SImgPageBlocks& blocks, uint32_t nIndex)
{
    return blocks.ullTimeStamp + static_cast<uint64_t>(blocks.dTicksPerSample * nIndex);
}

// Sum over count, truncated. Sums of a pixel's samples mostly fit 32 bits, where the division
// takes a fraction of the time of the 64-bit one and gives the same quotient.
int32_t ImgPageMean(int64_t nSum, int64_t nCount)
{
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (nSum >= kMin && nSum <= kMax && nCount > 0 && nCount <= kMax)
        return static_cast<int32_t>(nSum) / static_cast<int32_t>(nCount);
    return static_cast<int32_t>(nSum / nCount);
}

// The fitted line's value at the window's centre from the window's sums; dFirst is the whole
// position of the window's first sample.
inline int32_t ImgPageLineValue(int64_t nSy, int64_t nSxy, double dCentre, double dFirst, uint32_t n, int64_t nSx,
                                int64_t nSxx, int64_t nDet)
{
    if (nDet == 0)
        return 0;
    const double dN = n;
    const double dSlope = (dN * static_cast<double>(nSxy) - static_cast<double>(nSx) * static_cast<double>(nSy))
                          / static_cast<double>(nDet);
    const double dIntercept = (static_cast<double>(nSy) * static_cast<double>(nSxx)
                               - static_cast<double>(nSx) * static_cast<double>(nSxy))
                              / static_cast<double>(nDet);
    const double dValue = dIntercept + dSlope * (dCentre - dFirst);
    if (dValue >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (dValue < -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(dValue);
}

// The fit over n samples in a row, read straight from the line.
inline int32_t ImgPageWholeWindowValue(const int32_t* pWindow, double dCentre, double dFirst, uint32_t n, int64_t nSx,
                                       int64_t nSxx, int64_t nDet)
{
    int64_t nSy = 0;
    int64_t nSxy = 0;
    for (uint32_t k = 1; k <= n; ++k) {
        const int64_t nY = pWindow[k - 1];
        nSy += nY;
        nSxy += int64_t{k} * nY;
    }
    return ImgPageLineValue(nSy, nSxy, dCentre, dFirst, n, nSx, nSxx, nDet);
}

// The line's value at the window's centre, from a straight line fitted over its samples.
int32_t ImgPageFittedValue(const int32_t* pSamples, int64_t nLast, double dCentre, double dStart, double dSpacing,
                           uint32_t n, int64_t nSx, int64_t nSxx, int64_t nDet)
{
    // A window on whole samples inside the line reads them straight: the positions are exact
    // whole numbers then, so they pick the same samples.
    if (dSpacing == 1.0 && dStart >= 0.0 && dStart == std::trunc(dStart) && dStart + (n - 1.0) <= static_cast<double>(nLast))
        return ImgPageWholeWindowValue(pSamples + static_cast<size_t>(dStart), dCentre, dStart, n, nSx, nSxx, nDet);
    int64_t nSy = 0;
    int64_t nSxy = 0;
    for (uint32_t k = 1; k <= n; ++k) {
        const int64_t nY = LineSampleAt(pSamples, nLast, dStart + (k - 1) * dSpacing);
        nSy += nY;
        nSxy += int64_t{k} * nY;
    }
    return ImgPageLineValue(nSy, nSxy, dCentre, std::trunc(dStart), n, nSx, nSxx, nDet);
}

}  // namespace

CConvertToImagePage::~CConvertToImagePage()
{
    CloseHistoryCallbacks();
}

EKzoPinType CConvertToImagePage::GetConvert2ImageInputPinType(EConvert2ImagePin ePin)
{
    switch (ePin) {
    case CONVERT2IMAGE_SCAN_SETTINGS: return kPinConvertToImagePageScanSettingsIn;
    case CONVERT2IMAGE_DATA: return kPinConvertToImagePageDataIn;
    case CONVERT2IMAGE_STATUS: return kPinConvertToImagePageStatusIn;
    default: return 0;
    }
}

EKzoPinType CConvertToImagePage::GetConvert2ImageOutputPinType(EConvert2ImagePin ePin)
{
    switch (ePin) {
    case CONVERT2IMAGE_FORWARD: return kPinConvertToImagePageForwardOut;
    case CONVERT2IMAGE_REVERSE: return kPinConvertToImagePageReverseOut;
    default: return 0;
    }
}

bool CConvertToImagePage::IsImageStatusBitEnabled(int32_t nStatus)
{
    return (nStatus & KZO_STATUS_IMAGE) != 0;
}

void CConvertToImagePage::Initialize()
{
    m_bForward = true;
    m_bFrameFlag = true;
    m_vecSamples.clear();
    CKzoPin* pSettingsPin = GetScanSettingsPin();
    auto* pWindow = pSettingsPin != nullptr ? dynamic_cast<CVirtualHWItem*>(pSettingsPin->GetConnectedItem())
                                            : nullptr;
    SetSawMarker(pWindow != nullptr ? pWindow->GetMarker() : -1);
}

void CConvertToImagePage::OnProcedureStart()
{
    CPageUpdate update(*this);
    CConvertToImagePageBase::OnProcedureStart();
    Initialize();
}

void CConvertToImagePage::Execute(CKzoPin* pPin, int, void*)
{
    if (pPin == nullptr)
        return;
    const EKzoPinType eType = pPin->GetType();
    if (eType == GetConvert2ImageInputPinType(CONVERT2IMAGE_SCAN_SETTINGS) || pPin == GetScanSettingsPin()) {
        SetScanSettings(pPin);
        return;
    }
    // Embedded in a measure item the data are read from the holder's channel pin, but the
    // measure item hands each block over through the converter's own data input.
    const bool bDataPin = pPin == GetDataInputPin() || eType == GetConvert2ImageInputPinType(CONVERT2IMAGE_DATA);
    if (!bDataPin)
        return;
    // The whole block is one update of the page set, against the procedure hooks.
    CPageUpdate update(*this);
    if (!IsScanSettingsReceived() || GetSawMarker() <= 0)
        return;
    if (IsRunning()) {
        if (IsPixelByPixelMode())
            PixelByPixelPageUpdate();
        else
            LinebyLinePageUpdate();
    } else if (!m_bScanCompleted.exchange(true)) {
        OnScanComplete();
    }
}

bool CConvertToImagePage::IsOwnImageSample(int32_t nStatus) const
{
    return IsImageSampleOfMarker(nStatus, GetSawMarker());
}

void CConvertToImagePage::LinebyLinePageUpdate()
{
    UpdatePagesFromBlocks(false);
}

void CConvertToImagePage::PixelByPixelPageUpdate()
{
    UpdatePagesFromBlocks(true);
}

void CConvertToImagePage::UpdatePagesFromBlocks(bool bPixelMode)
{
    SImgPageBlocks blocks;
    if (!ImgPageBlocks(GetConvert2ImageInputPin(CONVERT2IMAGE_STATUS), GetDataInputPin(), blocks))
        return;
    const int32_t nForwardBit = bPixelMode ? KZO_STATUS_FORWARD_PIXEL : KZO_STATUS_FORWARD_LINE;
    const int32_t nReverseBit = bPixelMode ? KZO_STATUS_REVERSE_PIXEL : KZO_STATUS_REVERSE_LINE;
    // One block is judged against one marker.
    const int32_t nMarker = GetSawMarker();
    // Whether a new page is due is asked again only after a call that can change the pages; a
    // frame end is asked each time. Adding samples and their time stamps changes no page.
    int nNewPageDue = -1;   // unknown
    const auto isStartNewPage = [this, &nNewPageDue](bool bFrameEnd) {
        if (bFrameEnd)
            return IsStartNewPage(true);
        if (nNewPageDue < 0)
            nNewPageDue = IsStartNewPage(false) ? 1 : 0;
        return nNewPageDue == 1;
    };
    for (uint32_t i = 0; i < blocks.nCount; ++i) {
        const int32_t nStatus = blocks.pStatus[i];
        if (!IsImageSampleOfMarker(nStatus, nMarker))
            continue;
        const bool bFrameEnd = (nStatus & KZO_STATUS_FRAME_END) != 0;
        if (isStartNewPage(bFrameEnd)) {
            m_vecSamples.clear();   // gathered while no page existed: they belong to no frame
            SetupPage();
            nNewPageDue = -1;
        }
        const bool bForwardSample = (nStatus & nForwardBit) != 0;
        if (bForwardSample || (nStatus & nReverseBit) != 0) {
            // A turn finishes the line (or pixel and line) of the other direction.
            if (m_bForward != bForwardSample) {
                if (bPixelMode)
                    UpdatePagePixelData(true, bFrameEnd, blocks.ullTimeStamp);
                else
                    UpdatePageLineData(bFrameEnd, blocks.ullTimeStamp);
                nNewPageDue = -1;
            }
            if (!bForwardSample && m_bSingleDirection)
                continue;
            m_bForward = bForwardSample;
            if (m_vecSamples.empty())
                AddPixelTimeStampHistory(bForwardSample, ImgPageSampleTime(blocks, i), false);
            m_vecSamples.push_back(blocks.pData[i]);
            // The samples right after it with the same status word take the same path (no turn,
            // no time stamp, and no new page while pages are held, which adding samples does not
            // change): they are added in one go.
            if (isStartNewPage(bFrameEnd))
                continue;
            uint32_t nEnd = i + 1;
            while (nEnd < blocks.nCount && blocks.pStatus[nEnd] == nStatus)
                ++nEnd;
            m_vecSamples.insert(m_vecSamples.end(), blocks.pData + i + 1, blocks.pData + nEnd);
            i = nEnd - 1;
        } else if (bPixelMode) {
            if (UpdatePagePixelData(false, bFrameEnd, blocks.ullTimeStamp))
                nNewPageDue = -1;
        } else if ((nStatus & (KZO_STATUS_FORWARD_PIXEL | KZO_STATUS_REVERSE_PIXEL)) == 0 || bFrameEnd) {
            // A sample that carries only a pixel bit does not end the line.
            UpdatePageLineData(bFrameEnd, blocks.ullTimeStamp);
            nNewPageDue = -1;
        }
    }
}

void CConvertToImagePage::GetLinearRegressionParams(uint32_t n, int64_t& nSx, int64_t& nSxx, int64_t& nDet)
{
    const int64_t nN = n;
    nSx = nN * (nN + 1) / 2;
    nSxx = nSx * (2 * nN + 1) / 3;
    nDet = nN * nSxx - nSx * nSx;
}

int32_t CConvertToImagePage::SampleAt(double dPosition) const
{
    return LineSampleAt(m_vecSamples.data(), static_cast<int64_t>(m_vecSamples.size()) - 1, dPosition);
}

int32_t CConvertToImagePage::GetAveragedPixelData(double dCentre, double dStart, double dSpacing, uint32_t n,
                                                  int64_t nSx, int64_t nSxx, int64_t nDet) const
{
    return ImgPageFittedValue(m_vecSamples.data(), static_cast<int64_t>(m_vecSamples.size()) - 1, dCentre, dStart,
                              dSpacing, n, nSx, nSxx, nDet);
}

void CConvertToImagePage::UpdatePageLineData(bool bFrameEnd, uint64_t ullTimeStamp)
{
    const auto nSamples = static_cast<uint32_t>(m_vecSamples.size());
    const int32_t nPoints = std::min<int32_t>(m_nPointsPerLine, static_cast<int32_t>(m_vecLineBuffer.size()));
    if (nSamples > 0 && nPoints > 0) {
        const double dStep = static_cast<double>(nSamples) / nPoints;
        const double dWindow = m_bOverSampling ? dStep : 1.0;
        auto n = static_cast<uint32_t>(dWindow);
        double dSpacing = 1.0;
        if (n < 2) {
            n = 2;
            dSpacing = dWindow / 2.0;
        }
        // A longer window is fitted over its central samples, at the same centre.
        double dFitShift = 0.0;
        if (n > kImgPageMaxFitSamples) {
            dFitShift = std::floor((n - kImgPageMaxFitSamples) / 2.0);
            n = kImgPageMaxFitSamples;
        }
        int64_t nSx = 0;
        int64_t nSxx = 0;
        int64_t nDet = 0;
        GetLinearRegressionParams(n, nSx, nSxx, nDet);
        const bool bSum = IsCounterChannel() && GetCounterMode() == 0;
        // With a whole step and a whole first window every window starts on a whole sample (the
        // sums stay exact, far below 2^53): only its end needs checking then.
        const double dFirstFit = dStep / 2.0 - dWindow / 2.0 + dFitShift;
        const bool bWholeWindows = !bSum && dSpacing == 1.0 && dStep == std::trunc(dStep) && dFirstFit >= 0.0
                                   && dFirstFit == std::trunc(dFirstFit);
        const auto dLast = static_cast<double>(nSamples) - 1.0;
        for (int32_t j = 0; j < nPoints; ++j) {
            const double dStart = dStep / 2.0 - dWindow / 2.0 + j * dStep;
            const double dEnd = dStep / 2.0 + dWindow / 2.0 + j * dStep;
            if (bWholeWindows && dStart + dFitShift + (n - 1.0) <= dLast) {
                const double dCentre = (dStep + 1.0) / 2.0 + j * dStep;
                const double dFirst = dStart + dFitShift;
                m_vecLineBuffer[static_cast<size_t>(j)] = ImgPageWholeWindowValue(
                    m_vecSamples.data() + static_cast<size_t>(dFirst), dCentre, dFirst, n, nSx, nSxx, nDet);
            } else if (bSum) {
                int64_t nSum = 0;
                const int32_t* const pSamples = m_vecSamples.data();
                const auto nLast = static_cast<int64_t>(nSamples) - 1;
                for (double x = dStart; x < dEnd; x += 1.0)
                    nSum += LineSampleAt(pSamples, nLast, x);
                m_vecLineBuffer[static_cast<size_t>(j)] = static_cast<int32_t>(static_cast<uint32_t>(nSum));
            } else {
                const double dCentre = (dStep + 1.0) / 2.0 + j * dStep;
                m_vecLineBuffer[static_cast<size_t>(j)] =
                    ImgPageFittedValue(m_vecSamples.data(), static_cast<int64_t>(nSamples) - 1, dCentre,
                                       dStart + dFitShift, dSpacing, n, nSx, nSxx, nDet);
            }
        }
        UpdateLineData(ullTimeStamp);
        m_vecSamples.clear();
    }
    if (bFrameEnd)
        OnScanComplete();
}

bool CConvertToImagePage::UpdatePagePixelData(bool bForceLineEnd, bool bFrameEnd, uint64_t ullTimeStamp)
{
    bool bHandedOn = false;
    const auto nSamples = static_cast<int64_t>(m_vecSamples.size());
    if (nSamples > 0) {
        int32_t nPixel = 0;
        if (m_bOverSampling) {
            int64_t nSum = 0;
            for (int32_t nValue : m_vecSamples)
                nSum += nValue;
            nPixel = IsCounterChannel() && GetCounterMode() == 0 ? static_cast<int32_t>(static_cast<uint32_t>(nSum))
                                                                 : ImgPageMean(nSum, nSamples);
        } else {
            nPixel = m_vecSamples[static_cast<size_t>(nSamples / 2)];
        }
        m_vecSamples.clear();
        const int32_t nPoints = std::min<int32_t>(m_nPointsPerLine, static_cast<int32_t>(m_vecLineBuffer.size()));
        if (m_nLinePosition < nPoints) {
            m_vecLineBuffer[static_cast<size_t>(m_nLinePosition)] = nPixel;
            ++m_nLinePosition;
            if (m_nLinePosition >= nPoints || bForceLineEnd) {
                UpdateLineData(ullTimeStamp);
                bHandedOn = true;
            }
        }
    } else if (bForceLineEnd && m_nLinePosition > 0) {
        // The turn came after the line's last pixel was closed: the partial line is still its
        // own, not the start of the next one.
        UpdateLineData(ullTimeStamp);
        bHandedOn = true;
    }
    if (bFrameEnd) {
        OnScanComplete();
        bHandedOn = true;
    }
    return bHandedOn;
}

void CConvertToImagePage::UpdateLineData(uint64_t)
{
    CImageDataPage* pPage = m_bForward ? m_pForwardPage : m_pReversePage;
    if (pPage == nullptr)
        return;
    CopyPageLineData(pPage, m_bForward ? m_nForwardPixelCount : m_nReversePixelCount);
    m_nLinePosition = 0;
    ClearLineBuffer();
    OnLineComplete(GetConvert2ImageOutputPin(m_bForward ? CONVERT2IMAGE_FORWARD : CONVERT2IMAGE_REVERSE));
    if (!m_bSingleDirection)
        m_bForward = !m_bForward;
}

int32_t CConvertToImagePage::GetCurPagePixelNo() const
{
    return GetPageOffset() + (m_bPixelByPixel ? m_nLinePosition : 0);
}

void CConvertToImagePage::AddPixelTimeStampHistory(bool, uint64_t ullTime, bool bBefore)
{
    // Without a history manager (no recording) nothing is asked of the page.
    IHistoryManager* pHistory = KzoInterface::GetHMInterface();
    if (pHistory == nullptr)
        return;
    CImageDataPage* pPage = GetKyvPage();
    if (pPage == nullptr)
        return;
    SPixel2TimeInfo info;
    info.nPixel = GetCurPagePixelNo() - (bBefore ? 1 : 0);
    info.ullTimeStamp = ullTime;
    const double dTicks = GetPixelTime() * kImgPageTicksPerSecond;
    info.ullTimePerPixel = dTicks > 0.0 ? static_cast<uint64_t>(dTicks) : 0;
    pHistory->AddPixelTime(pPage, info, true);
}

bool CConvertToImagePage::IsStartNewPage(bool bFrameEnd)
{
    return !bFrameEnd && m_pForwardPage == nullptr && m_pReversePage == nullptr;
}

CImageDataPage* CConvertToImagePage::GetKyvPage() const
{
    return m_bForward ? m_pForwardPage : m_pReversePage;
}

int32_t CConvertToImagePage::GetPageOffset() const
{
    return m_bForward ? m_nForwardPixelCount : m_nReversePixelCount;
}

void CConvertToImagePage::SavePages()
{
    CPageUpdate update(*this);
    if (m_pForwardPage != nullptr)
        SavePage(GetConvert2ImageOutputPin(CONVERT2IMAGE_FORWARD));
    if (m_pReversePage != nullptr)
        SavePage(GetConvert2ImageOutputPin(CONVERT2IMAGE_REVERSE));
}

void CConvertToImagePage::OnScanComplete()
{
    CPageUpdate update(*this);
    SavePages();
    if (m_pForwardPage != nullptr) {
        OnPageComplete(GetConvert2ImageOutputPin(CONVERT2IMAGE_FORWARD));
        ReleasePage(m_pForwardPage);
        m_nForwardPixelCount = 0;
        if (m_bAlternateFrames)
            m_bFrameFlag = !m_bFrameFlag;
    }
    if (m_pReversePage != nullptr) {
        OnPageComplete(GetConvert2ImageOutputPin(CONVERT2IMAGE_REVERSE));
        ReleasePage(m_pReversePage);
        m_nReversePixelCount = 0;
    }
    m_nLinePosition = 0;
}
