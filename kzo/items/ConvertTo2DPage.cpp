#include "kzo/items/ConvertTo2DPage.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "qmvfileformat/ImagePage.h"

namespace {

// The raw position's top 20 bits run from -524288 to 524287.
constexpr double kConv2DPositionSpan = 1048575.0;
constexpr int32_t kConv2DPositionOffset = 524288;

// The samples of a position or value block, or null when the pin holds none of type 5.
const int32_t* Conv2DSamples(const SSignalPtr& pSignal)
{
    if (!pSignal || pSignal->m_Data.m_eType != SIGNAL_DATA_INT32)
        return nullptr;
    return reinterpret_cast<const int32_t*>(pSignal->m_Data.GetBuffer());
}

}  // namespace

CConvertTo2DPage::CConvertTo2DPage(const CConvertTo2DPage& other)
    : CConvertTo2DBase(other), m_nArrived(other.m_nArrived), m_pPage(other.m_pPage), m_nLastPixel(other.m_nLastPixel)
{
    if (m_pPage != nullptr)
        m_pPage->AddRef();
}

CConvertTo2DPage& CConvertTo2DPage::operator=(const CConvertTo2DPage& other)
{
    if (this == &other)
        return *this;
    CConvertTo2DBase::operator=(other);
    if (other.m_pPage != nullptr)
        other.m_pPage->AddRef();
    ReleasePage();
    m_pPage = other.m_pPage;
    m_nArrived = other.m_nArrived;
    m_nLastPixel = other.m_nLastPixel;
    return *this;
}

CConvertTo2DPage::~CConvertTo2DPage()
{
    ReleasePage();
}

void CConvertTo2DPage::ReleasePage()
{
    if (m_pPage != nullptr) {
        CImageDataPage* pPage = m_pPage;
        m_pPage = nullptr;   // cleared first: the release may reach back into this item
        pPage->Release();
    }
}

CImageDataPage* CConvertTo2DPage::GetCurrentPage() const
{
    std::lock_guard lock(m_pageLock);
    return m_pPage;
}

uint8_t CConvertTo2DPage::GetArrived() const
{
    std::lock_guard lock(m_pageLock);
    return m_nArrived;
}

int32_t CConvertTo2DPage::GetLastPixel() const
{
    std::lock_guard lock(m_pageLock);
    return m_nLastPixel;
}

CKzoPin* CConvertTo2DPage::GetPageOutputPin()
{
    return GetOutputPinFromType(kPinConvertTo2DPagePageOut);
}

// A measurement item hands its embedded converter its own data and settings inputs.
CKzoPin* CConvertTo2DPage::GetDataInputPin()
{
    if (IsMeasureEmbeddedItem() && GetHolderItem() != nullptr)
        return GetHolderItem()->GetInputPinFromType(kPinMeasureChannelIn);
    return GetInputPinFromType(kPinConvertTo2DPageDataIn);
}

CKzoPin* CConvertTo2DPage::GetScanSettingsPin()
{
    if (IsMeasureEmbeddedItem() && GetHolderItem() != nullptr)
        return GetHolderItem()->GetInputPinFromType(kPinMeasureScanAreaWindowIn);
    return GetInputPinFromType(kPinConvertTo2DPageSettingsIn);
}

float CConvertTo2DPage::GetTimePerPoint()
{
    return 1.0f;
}

int32_t CConvertTo2DPage::Map(int32_t nRaw, int32_t n)
{
    if (n <= 0)
        return 0;
    const double dPosition = static_cast<double>((nRaw >> 12) + kConv2DPositionOffset);
    const double dIndex = static_cast<double>(n) / kConv2DPositionSpan * dPosition + 0.5;
    return static_cast<int32_t>(std::clamp(dIndex, 0.0, static_cast<double>(n)));
}

void CConvertTo2DPage::Execute(CKzoPin* pPin, int, void*)
{
    if (pPin == nullptr)
        return;
    if (pPin == GetScanSettingsPin() || pPin == GetInputPinFromType(kPinConvertTo2DPageSettingsIn)) {
        SetScanSettings(pPin);
        return;
    }
    uint8_t nBit = 0;
    if (pPin == GetDataInputPin() || pPin == GetInputPinFromType(kPinConvertTo2DPageDataIn))
        nBit = kArrivedValue;
    else if (pPin == GetInputPinFromType(kPinConvertTo2DPageXIn))
        nBit = kArrivedX;
    else if (pPin == GetInputPinFromType(kPinConvertTo2DPageYIn))
        nBit = kArrivedY;
    if (nBit == 0)
        return;

    // The whole block is one update of the page, against the procedure hooks.
    CPageUpdate update(*this);
    if (!IsRunning()) {
        // The first block after the procedure stopped completes its page.
        if (!m_bScanCompleted) {
            OnScanComplete();
            m_bScanCompleted = true;
        }
        return;
    }
    if (nBit == kArrivedValue)
        SetupPage();
    m_nArrived |= nBit;
    if ((m_nArrived & kArrivedAll) == kArrivedAll) {
        m_nArrived = 0;
        UpdatePageData();
    }
}

void CConvertTo2DPage::SetScanSettings(CKzoPin* pPin)
{
    std::lock_guard lock(m_pageLock);
    const SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
    if (!pSignal || pSignal->m_Data.m_eType != SIGNAL_DATA_CUSTOM)
        return;
    if (const auto* pSettings = dynamic_cast<const CSignalScanSettings*>(pSignal->m_Data.GetCustomData()))
        m_sImageSettings = pSettings->GetScanSettings();
}

void CConvertTo2DPage::SetupPage()
{
    CPageUpdate update(*this);
    const int32_t nPoints = m_sImageSettings.m_nPointsPerLine;
    const int32_t nLines = m_sImageSettings.m_nLines;
    if (m_pPage != nullptr && m_nPointsPerLine == nPoints && m_nLines == nLines)
        return;
    m_nPointsPerLine = nPoints;
    m_nLines = nLines;
    UpdateCounterChannelMode();
    ResetPage();
    // Settings from the earlier program's peer may have no points or no lines, or more pixels
    // than a page can hold: such a scan gets no page rather than one its positions overrun.
    const int64_t nPixels = int64_t{nPoints} * nLines;
    if (nPoints < 1 || nLines < 1 || nPixels > INT32_MAX / 4)
        return;
    UpdatePageParams(true, true, true, m_sImageSettings);
    CImageDataPage* pPage = CreatePage(m_sImageSettings);
    if (pPage->GetPageData() == nullptr || pPage->GetPageDataHeld() < static_cast<size_t>(nPixels)) {
        pPage->Release();   // no buffer for the values
        return;
    }
    m_pPage = pPage;
    m_nLastPixel = -1;   // the new page has no pixel yet, whatever the last one wrote
    UpdateHWItemInfoToPage(m_pPage, false);
    m_pPage->SetScanLineCount(nLines);
    CKzoPin* pOut = GetPageOutputPin();
    CreatePageSignal(m_pPage, GetDataInputPin(), pOut);
    OnPageCreate(pOut);
}

void CConvertTo2DPage::UpdatePageData()
{
    CPageUpdate update(*this);
    if (m_pPage == nullptr)
        return;
    CKzoPin* pXPin = GetInputPinFromType(kPinConvertTo2DPageXIn);
    CKzoPin* pYPin = GetInputPinFromType(kPinConvertTo2DPageYIn);
    CKzoPin* pValuePin = GetDataInputPin();
    const SSignalPtr pX = pXPin != nullptr ? pXPin->GetData() : nullptr;
    const SSignalPtr pY = pYPin != nullptr ? pYPin->GetData() : nullptr;
    const SSignalPtr pValue = pValuePin != nullptr ? pValuePin->GetData() : nullptr;
    const int32_t* pXs = Conv2DSamples(pX);
    const int32_t* pYs = Conv2DSamples(pY);
    const int32_t* pValues = Conv2DSamples(pValue);
    if (pXs == nullptr || pYs == nullptr || pValues == nullptr)
        return;

    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    const int32_t w = rc.width;
    const int32_t h = rc.height;
    int32_t* pData = m_pPage->GetPageData();
    if (w < 1 || h < 1 || pData == nullptr || m_pPage->GetPageDataHeld() < static_cast<size_t>(int64_t{w} * h))
        return;

    // Blocks of unequal length: only the instants all three hold.
    const uint32_t nCount = std::min({pX->m_Data.m_nCount, pY->m_Data.m_nCount, pValue->m_Data.m_nCount});
    bool bChanged = false;
    for (uint32_t i = 0; i < nCount; ++i) {
        const int32_t nCol = std::clamp(Map(pXs[i], w - 1), 0, w - 1);
        const int32_t nRow = std::clamp(Map(pYs[i], h - 1), 0, h - 1);
        // Both axes are stored reversed against the raw position order.
        const int32_t nPixel = w * (h - nRow - 1) + (w - nCol - 1);
        if (nPixel == m_nLastPixel)
            continue;   // a pixel keeps the first of its consecutive samples
        pData[nPixel] = pValues[i];
        m_nLastPixel = nPixel;
        bChanged = true;
    }
    if (bChanged)
        OnLineComplete(GetPageOutputPin());
}

void CConvertTo2DPage::ResetPage()
{
    CPageUpdate update(*this);
    if (m_pPage == nullptr)
        return;
    OnPageComplete(GetPageOutputPin());
    ReleasePage();
}

void CConvertTo2DPage::OnScanComplete()
{
    ResetPage();
}

void CConvertTo2DPage::OnProcedureStart()
{
    // One update: no block sees the run started with the last run's page.
    CPageUpdate update(*this);
    CConvertToPage::OnProcedureStart();
    m_nArrived = 0;
    // A page still held here was never completed by a run; it goes without notice.
    ReleasePage();
    m_nLastPixel = -1;
}

void CConvertTo2DPage::RuntimeFinalize()
{
    {
        CPageUpdate update(*this);
        ResetPage();
        m_nArrived = 0;
    }
    CConvertTo2DBase::RuntimeFinalize();
}
