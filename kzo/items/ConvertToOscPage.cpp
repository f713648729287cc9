/*
 * Cuts a stream of 32-bit sample blocks into one-line pages of a requested length. A control
 * message sets the length, and until a usable one arrives data blocks are ignored. For each block
 * Execute makes sure a page is open, then UpdateScopePage fills it, completes it when full and
 * opens the next while samples remain. The requested length, the open page's length and the fill
 * count carry over between blocks. Apart from this, GetPageList builds pages from recorded signals
 * without touching the live page.
 */
#include "kzo/items/ConvertToOscPage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureOscScopeItem.h"
#include "kzo/items/OscilloscopeItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

// Property read from the oscilloscope or the view's settings item; a value of 0 makes IsValidPage
// return false.
constexpr int32_t kOscRunParam = 103;
constexpr int32_t kOscLineType = 4;
constexpr int32_t kOscDataSource = 9;
// A page's data size is a signed 32-bit byte count.
constexpr int32_t kOscMaxPagePoints = std::numeric_limits<int32_t>::max() / 4;

// The header every oscilloscope page starts with, for nPoints samples.
CLineDataPage* OscNewPage(int32_t nPoints)
{
    auto* pPage = new CLineDataPage(tagPlotType{kOscLineType}, tagDataSource{kOscDataSource});
    tagSPage& header = pPage->m_sPage;
    header.rcPage.width = nPoints;
    header.rcPage.height = 1;
    header.strXUnits = L"s";
    header.strXLabel = L"time";
    header.fYScale = 1.0f;
    header.fXOffset = 0.0f;
    // Cannot overflow, because callers keep nPoints within kOscMaxPagePoints: 536870911 * 4 is
    // 2147483644.
    header.nPageDataSize = nPoints * 4;
    header.bNewPage = -1;
    header.nSource = 3;
    header.nSubSource = 0;
    CILUtility::KyvGetCurDate(header.strDate);
    CILUtility::KyvGetCurTime(header.strTime);
    header.b32BitData = 1;
    return pPage;
}

float OscSecondsPerPoint(const tagSSignal& signal)
{
    // A rate of 50000 gives 0.00002 s per point; an unset rate gives 0 instead of a division by
    // zero.
    return signal.m_fSampleRate != 0.0f ? 1.0f / signal.m_fSampleRate : 0.0f;
}

}   // namespace

void CConvertToOscPage::Execute(CKzoPin* pPin, int, void* pData)
{
    if (pPin == nullptr)
        return;
    // A block, or a control message, is one update of the page, against the procedure hooks.
    CPageUpdate update(*this);
    switch (pPin->GetType()) {
    case kPinConvertToOscPageDataIn:
        if (SetupScopePage())
            UpdateScopePage(static_cast<const tagSSignal*>(pData));
        break;
    case kPinConvertToOscPageControlIn:
        if (pData != nullptr) {
            // The message must hold at least two 32-bit words: the first is 0 to end the current
            // page, the second is the points per page.
            const auto* pMessage = static_cast<const int32_t*>(pData);
            // A count no page can hold (or a negative one) stops the pages like a halted scope.
            m_nRequested = pMessage[1] > 0 && pMessage[1] <= kOscMaxPagePoints ? pMessage[1] : 0;
            // With a nonzero first word the page stays open, and a changed length takes effect at
            // the next data block, when SetupScopePage sees the mismatch.
            if (pMessage[0] == 0)
                ResetPage();
        }
        break;
    default:
        break;
    }
}

CKzoPin* CConvertToOscPage::GetDataInputPin()
{
    if (IsMeasureEmbeddedItem())
        return GetMeasureDataInputPin();
    CKzoPin* pIn = GetInputPinFromType(kPinConvertToOscPageDataIn);
    if (pIn == nullptr || pIn->GetConnections().empty())
        return nullptr;
    // Just the first connection counts; if its item is not an oscilloscope there is no data pin to
    // report.
    const CKzoPin::SConnectionInfo connection = pIn->GetConnections().front();
    auto* pScope = dynamic_cast<COscilloscopeItem*>(connection.pItem);
    return pScope != nullptr ? pScope->GetMirrorPin(connection.pPin) : nullptr;
}

bool CConvertToOscPage::IsValidPage()
{
    if (IsMeasureEmbeddedItem()) {
        // The oscilloscope view decides through its settings item; other holders make pages.
        auto* pView = dynamic_cast<CMeasureOscScopeItem*>(GetHolderItem());
        CKzoItem* pSettings = pView != nullptr ? pView->GetSettingsItem() : nullptr;
        // Without a settings item to ask, pages count as valid.
        return pSettings == nullptr || pSettings->GetPropertyValue<int32_t>(kOscRunParam) != 0;
    }
    CKzoPin* pIn = GetInputPinFromType(kPinConvertToOscPageDataIn);
    if (pIn == nullptr || pIn->GetConnections().empty())
        return true;
    auto* pScope = dynamic_cast<COscilloscopeItem*>(pIn->GetConnections().front().pItem);
    if (pScope == nullptr)
        return true;
    return pScope->GetPropertyValue<int32_t>(kOscRunParam) != 0;
}

void CConvertToOscPage::OnLineComplete(CKzoPin* pOutPin)
{
    CPageUpdate update(*this);
    const SSignalPtr pSignal = GetPageSignal(pOutPin);
    // The count of now, shown when the line's event is sent.
    PostPageProgress(pSignal, m_nFilled, 0, false);
    PostLineComplete(pOutPin, pSignal);
}

void CConvertToOscPage::RuntimeInit()
{
    CConvertToPage::RuntimeInit();
    CPageUpdate update(*this);
    InitializeAcquisition();
}

void CConvertToOscPage::OnMeasureStart()
{
    CPageUpdate update(*this);
    InitializeAcquisition();
}

void CConvertToOscPage::RuntimeFinalize()
{
    {
        CPageUpdate update(*this);
        // A partly filled page is still completed here, before the base class finalizes.
        ResetPage();
    }
    CConvertToPage::RuntimeFinalize();
}

void CConvertToOscPage::InitializeAcquisition()
{
    // A page still held from an earlier run is dropped, not completed: its run is over.
    DropPage();
    // Clears a stop request left from the earlier run, which would otherwise end the first block
    // at its first full page.
    StopAtPageEnd(false);
    m_nPagePoints = 0;
    // No page is made after this until a control message sets a length again.
    m_nRequested = 0;
}

void CConvertToOscPage::ResetPage()
{
    // A page without samples is dropped with no completion event. The completion comes before
    // DropPage, while the page and its fill count are still in place.
    if (m_pPage != nullptr && m_nFilled > 0)
        OnPageComplete(GetOutputPinFromType(kPinConvertToOscPagePageOut));
    DropPage();
    m_nPagePoints = 0;
}

CLineDataPage* CConvertToOscPage::CreatePage(int32_t nPoints)
{
    CLineDataPage* pPage = OscNewPage(nPoints);
    UpdateCurIHLValues(pPage->m_sPage);
    // The buffer starts zeroed, so points not yet filled read as 0. Its length must match the byte
    // size in the header, from which the capacity is computed.
    pPage->SetPageData(std::make_unique<int32_t[]>(static_cast<size_t>(nPoints)), static_cast<size_t>(nPoints));
    return pPage;
}

void CConvertToOscPage::CreatePageSignal(CLineDataPage* pPage, CKzoPin* pInPin, CKzoPin* pOutPin)
{
    if (pPage == nullptr || pOutPin == nullptr)
        return;
    // Units and scales come from the signal now stored on the input pin; without one the header
    // keeps its defaults and the gain is taken as 1.
    const SSignalPtr pIn = pInPin != nullptr ? pInPin->GetData() : nullptr;
    tagSPage& header = pPage->m_sPage;
    const std::wstring strLabel = GetChannelLabel();
    header.strLabel = strLabel;
    header.strYLabel = strLabel;
    if (pIn) {
        header.strZUnits = pIn->m_Data.m_strUnit;
        header.fZScale = CalculateZScale(pIn->m_Data.m_fGain);
        header.fXScale = OscSecondsPerPoint(*pIn);
    }
    FillPageSignal(pPage, pOutPin, pIn.get(), pIn ? pIn->m_Data.m_fGain : 1.0f, 0);
}

bool CConvertToOscPage::SetupScopePage()
{
    if (m_nRequested == 0)
        return false;
    // A new length closes the old page first: going from 1000 to 500 points completes what the
    // 1000-point page holds, then starts a 500-point one.
    if (m_pPage != nullptr && m_nPagePoints != m_nRequested)
        ResetPage();
    if (m_pPage != nullptr)
        return true;
    HoldPage(CreatePage(m_nRequested));
    m_nPagePoints = m_nRequested;
    CKzoPin* pOut = GetOutputPinFromType(kPinConvertToOscPagePageOut);
    // The page signal, with 0 points marked done, goes out before the creation event.
    CreatePageSignal(m_pPage, GetInputPinFromType(kPinConvertToOscPageDataIn), pOut);
    OnPageCreate(pOut);
    return true;
}

void CConvertToOscPage::UpdateScopePage(const tagSSignal* pSignal)
{
    // Blocks of narrower or custom samples are skipped, since their buffers are shorter than the
    // count of 32-bit words.
    if (pSignal == nullptr || Count32BitSamples(*pSignal) == 0 || m_pPage == nullptr)
        return;
    CKzoPin* pOut = GetOutputPinFromType(kPinConvertToOscPagePageOut);
    const auto* pSamples = reinterpret_cast<const int32_t*>(pSignal->m_Data.GetBuffer());
    int64_t nCapacity = m_pPage->GetPageDataSize() / 4;
    int64_t nRemaining = Count32BitSamples(*pSignal);
    int64_t nNext = 0;
    // With 1000-point pages, 800 points filled and 2500 samples arriving, the passes copy 200,
    // 1000, 1000 and 300; three pages complete and the fourth stays open with 300.
    while (nRemaining > 0) {
        const int64_t n = std::min(nRemaining, nCapacity - m_nFilled);
        if (n > 0) {
            std::memcpy(m_pPage->GetPageData() + m_nFilled, pSamples + nNext, static_cast<size_t>(n) * 4);
            m_nFilled += static_cast<int32_t>(n);
            nNext += n;
            nRemaining -= n;
        }
        if (m_nFilled >= nCapacity) {
            OnLineComplete(pOut);
            // Leaves no page and a fill count of 0, so the next page starts from its first point.
            ResetPage();
            // The rest of the block is discarded when the converter is to stop at the page end.
            if (IsStopAtPageEnd())
                return;
        }
        // A block that ends exactly at the page end opens no new page; the next block does.
        if (nRemaining > 0) {
            if (!SetupScopePage())
                break;
            nCapacity = m_pPage->GetPageDataSize() / 4;
        }
    }
    // Reports the progress of a page that is still filling. After an exact fit the count is 0, so
    // the finished line is not reported twice.
    if (m_nFilled > 0)
        OnLineComplete(pOut);
}

CLineDataPage* CConvertToOscPage::CreateAndUpdatePage(const tagSSignal* pSignal, int32_t nFirst, int32_t nEnd)
{
    if (pSignal == nullptr)
        return nullptr;
    // Offsets from a recorded history are not trusted.
    const int64_t nCount = Count32BitSamples(*pSignal);
    // The end offset is exclusive: 100 to 350 gives 250 points, and equal offsets give an empty
    // page.
    if (nFirst < 0 || nEnd < nFirst || nEnd > nCount || nEnd - nFirst > kOscMaxPagePoints)
        return nullptr;
    const int32_t nPoints = nEnd - nFirst;
    if (nPoints > 0 && pSignal->m_Data.GetBuffer() == nullptr)
        return nullptr;
    CLineDataPage* pPage = OscNewPage(nPoints);
    tagSPage& header = pPage->m_sPage;
    // No live converter is involved, so bias and current are zeroed and the labels and units come
    // from the recorded signal.
    header.fBias = 0.0f;
    header.fCurrent = 0.0f;
    header.fXOffset = 0.0f;
    header.strYLabel = pSignal->m_Data.m_strLabel;
    header.strLabel = pSignal->m_Data.m_strLabel;
    header.strZUnits = pSignal->m_Data.m_strUnit;
    header.fZScale = pSignal->m_Data.m_fGain;
    header.fXScale = OscSecondsPerPoint(*pSignal);
    auto pValues = std::make_unique<int32_t[]>(static_cast<size_t>(nPoints));
    if (nPoints > 0)
        std::memcpy(pValues.get(), reinterpret_cast<const int32_t*>(pSignal->m_Data.GetBuffer()) + nFirst,
                    static_cast<size_t>(nPoints) * 4);
    pPage->SetPageData(std::move(pValues), static_cast<size_t>(nPoints));
    return pPage;
}

bool CConvertToOscPage::GetPageList(const std::list<SignalToPage>& entries, std::list<CLineDataPage*>& pages)
{
    bool bAny = false;
    for (const SignalToPage& entry : entries) {
        CLineDataPage* pPage =
            CreateAndUpdatePage(entry.pSignal.get(), static_cast<int32_t>(static_cast<uint32_t>(entry.ullFirstOffset)),
                                static_cast<int32_t>(static_cast<uint32_t>(entry.ullEndOffset)));
        // A failed entry is logged and skipped, so the pages may be fewer than the entries and
        // cannot be matched to them by position.
        if (pPage == nullptr) {
            KzoInterface::ShowLog(L"Error::Page Creation failed");
            continue;
        }
        pages.push_back(pPage);
        bAny = true;
    }
    // True as soon as one page was made, even if other entries failed.
    return bAny;
}

// The hub's entry point for the history viewer is defined beside the converter it forwards to,
// so that the model names no converter.
bool KzoInterface::GetPageList(const std::list<SignalToPage>& entries, std::list<CLineDataPage*>& pages)
{
    return CConvertToOscPage::GetPageList(entries, pages);
}
