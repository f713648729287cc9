/*
 * Turns blocks of samples, each with a status word, into spectroscopy pages made of curves.
 * Execute takes settings from one pin and data from another; a data block goes through
 * SpecDataUpdate, which gathers samples into a point, to UpdateSpecPageData, which stores the
 * closed point and counts points and curves. Settings and a positive marker must be there before
 * data has any effect, and the page is made only when the first usable sample arrives. The open
 * point, the curve position and the direction carry over from block to block and are guarded by
 * the page lock. An end sample, or the first block after the run has stopped, completes the page
 * and lets it go. Thumbnail means are gathered as runs of points and taken later, before others
 * are told to read them.
 */
#include "kzo/items/ConvertToSpecPage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <list>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kzo/items/ConvertToWZ4Item.h"
#include "kzo/items/FrequencySweepSettingsItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/HistoryManagerInterface.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "qmvfileformat/HardwareRecords.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

constexpr int32_t kSpecLineType = 7;
constexpr int32_t kSpecDataSource = 10;
constexpr int32_t kSpecSourcePoint = 38;
constexpr int32_t kSpecSourceGridOrLine = 16;
constexpr int32_t kSpecWindowAtTipParam = 153;
constexpr int32_t kSpecWindowGridIndexParam = 171;
constexpr const wchar_t* kSpecConversionError = L"Error in Page Conversion: Please check the procedure";

// The samples of a block and their status words, as many as both hold.
struct SSpecBlock {
    const int32_t* pData = nullptr;
    const uint32_t* pStatus = nullptr;
    uint32_t nCount = 0;
    uint64_t ullTimeStamp = 0;
};

// The two signals are handed back to the caller because the block holds only bare pointers into
// their buffers: the caller must keep pData and pStatus for as long as it reads the block. False
// means a pin, a signal or a buffer is absent or a type is not 32-bit, and the block must then not
// be used.
bool SpecBlockOf(CKzoPin* pDataPin, CKzoPin* pStatusPin, SSignalPtr& pData, SSignalPtr& pStatus, SSpecBlock& block)
{
    pData = pDataPin != nullptr ? pDataPin->GetData() : nullptr;
    pStatus = pStatusPin != nullptr ? pStatusPin->GetData() : nullptr;
    if (!pData || !pStatus || pData->m_Data.m_eType != SIGNAL_DATA_INT32 || pStatus->m_Data.m_eType != SIGNAL_DATA_INT32)
        return false;
    block.pData = reinterpret_cast<const int32_t*>(pData->m_Data.GetBuffer());
    block.pStatus = reinterpret_cast<const uint32_t*>(pStatus->m_Data.GetBuffer());
    if (block.pData == nullptr || block.pStatus == nullptr)
        return false;
    // A status block of another length than its data block is read only as far as both go.
    block.nCount = std::min(pData->m_Data.m_nCount, pStatus->m_Data.m_nCount);
    block.ullTimeStamp = pData->m_ullTimeStamp;
    return true;
}

// The page's values that are there to write into.
int64_t SpecPageCapacity(const CLineDataPage& page)
{
    // The smaller of the declared and the held count is the write limit, so a header that promises
    // more than was allocated cannot lead a write past the buffer. A page without data gives 0,
    // which makes the range checks in CopyCurveData refuse every point.
    if (page.GetPageData() == nullptr)
        return 0;
    return std::min<int64_t>(page.GetPageDataCount(), static_cast<int64_t>(page.GetPageDataHeld()));
}

// nSum / nCount for a positive count; in 32 bits where both fit, a shorter division.
int64_t SpecMean(int64_t nSum, int64_t nCount)
{
    // The division truncates toward zero, so -7 over 2 samples gives -3. A count of 0 is not
    // handled here; UpdateSpecPageData calls this only with at least one sample.
    constexpr int64_t nMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t nMax = std::numeric_limits<int32_t>::max();
    if (nSum >= nMin && nSum <= nMax && nCount <= nMax)
        return static_cast<int32_t>(nSum) / static_cast<int32_t>(nCount);
    return nSum / nCount;
}

int32_t SpecSaturate(int64_t nValue)
{
    return static_cast<int32_t>(std::clamp<int64_t>(nValue, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// One step of the thumbnail's running mean over dCurves curves, rounded to the nearest count:
// truncation would pull every negative mean toward zero. The result lies between the old mean and
// the value, so it stays within 32 bits.
int32_t SpecRunningMean(int32_t nValue, int32_t nMean, double dCurves)
{
    const double dMean = nMean;
    // The added 0.5 and the floor below round to the nearest count. With mean 0, value -5 and 4
    // curves this is -1.25 + 0.5 = -0.75; the cast gives 0, which lies above -0.75, so one is
    // taken off and the result is -1.
    const double dRounded = (static_cast<double>(nValue) - dMean) / dCurves + dMean + 0.5;
    auto nRounded = static_cast<int64_t>(dRounded);
    if (static_cast<double>(nRounded) > dRounded)
        --nRounded;   // floor
    return SpecSaturate(nRounded);
}

// Each mean takes the value beside it; the means are apart, so their divisions overlap, two at a
// time where the processor has the instructions for it.
void SpecThumbnailMeans(int32_t* pMeans, const int32_t* pValues, int64_t nCount, double dCurves)
{
    int64_t k = 0;
#if defined(__SSE2__)
    const __m128d vCurves = _mm_set1_pd(dCurves);
    const __m128d vHalf = _mm_set1_pd(0.5);
    // Each step loads and stores exactly two 32-bit values, so the loop stops while fewer than two
    // are left and nothing beyond nCount is touched.
    for (; k + 2 <= nCount; k += 2) {
        const __m128d vValues = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pValues + k)));
        const __m128d vMeans = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pMeans + k)));
        const __m128d vRounded =
            _mm_add_pd(_mm_add_pd(_mm_div_pd(_mm_sub_pd(vValues, vMeans), vCurves), vMeans), vHalf);
        // Truncated, then one less where that is above: the floor, as in SpecRunningMean.
        const __m128i vTruncated = _mm_cvttpd_epi32(vRounded);
        const __m128d vAbove = _mm_cmpgt_pd(_mm_cvtepi32_pd(vTruncated), vRounded);
        // The comparison leaves a 64-bit mask per value; the shuffle brings the low half of each
        // into the two lower 32-bit places. A set mask reads as -1, so adding it takes one off
        // exactly where truncation went up.
        const __m128i vLess = _mm_shuffle_epi32(_mm_castpd_si128(vAbove), _MM_SHUFFLE(3, 3, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pMeans + k), _mm_add_epi32(vTruncated, vLess));
    }
#endif
    // Picks up at k: the odd last value after the paired loop, or the whole run where that loop is
    // not built. Both paths use the same arithmetic, so a mean does not depend on which one took
    // it.
    for (; k < nCount; ++k)
        pMeans[k] = SpecRunningMean(pValues[k], pMeans[k], dCurves);
}

}   // namespace

// The copy shares the page and takes a reference of its own for it. The pending thumbnail run is
// not copied: it stays with the other item, which still flushes it into the shared page, and a
// second flush would count the same values twice.
CConvertToSpecPage::CConvertToSpecPage(const CConvertToSpecPage& other)
    : CConvertToPage(other),
      m_nPointsPerCurve(other.m_nPointsPerCurve),
      m_nCurvesPerLocation(other.m_nCurvesPerLocation),
      m_bBothDirections(other.m_bBothDirections),
      m_pPage(other.m_pPage),
      m_pSettings(other.m_pSettings),
      m_nCurveIndex(other.m_nCurveIndex),
      m_nFilledPoints(other.m_nFilledPoints),
      m_bForward(other.m_bForward),
      m_nPointSum(other.m_nPointSum),
      m_nPointSamples(other.m_nPointSamples)
{
    if (m_pPage != nullptr)
        m_pPage->AddRef();
}

CConvertToSpecPage& CConvertToSpecPage::operator=(const CConvertToSpecPage& other)
{
    if (this == &other)
        return *this;
    CConvertToPage::operator=(other);
    // The new page is referenced before the old one is released: both items may hold the same
    // page, and releasing first could destroy it.
    if (other.m_pPage != nullptr)
        other.m_pPage->AddRef();
    // Must come before the fields below are overwritten, because the flush inside it places
    // pending values with the old page's m_nPointsPerCurve.
    DropPage();
    m_pPage = other.m_pPage;
    m_nPointsPerCurve = other.m_nPointsPerCurve;
    m_nCurvesPerLocation = other.m_nCurvesPerLocation;
    m_bBothDirections = other.m_bBothDirections;
    m_pSettings = other.m_pSettings;
    m_nCurveIndex = other.m_nCurveIndex;
    m_nFilledPoints = other.m_nFilledPoints;
    m_bForward = other.m_bForward;
    m_nPointSum = other.m_nPointSum;
    m_nPointSamples = other.m_nPointSamples;
    return *this;
}

CConvertToSpecPage::~CConvertToSpecPage()
{
    CloseHistoryCallbacks();
    DropPage();
}

// Gives back this item's reference without announcing anything; ResetPage is the way to complete a
// page. The flush has to come first, since pending means can be taken only while m_pPage still
// points to their page.
void CConvertToSpecPage::DropPage()
{
    FlushThumbnail();
    // A negative capacity means not yet measured; CopyCurveData measures it again at its next
    // write, so the limit of one page is not applied to another.
    m_nPageCapacity = -1;
    if (m_pPage != nullptr) {
        CLineDataPage* pPage = m_pPage;
        m_pPage = nullptr;   // cleared first: the release may reach back into this item
        pPage->Release();
    }
}

// No reference is added for the caller. The lock covers only the read of the pointer, and once it
// is let go another thread may drop the page, so a caller that needs the page for longer must keep
// the page set from changing meanwhile.
CLineDataPage* CConvertToSpecPage::GetCurrentPage() const
{
    std::lock_guard lock(m_pageLock);
    return m_pPage;
}

// The settings object is not changed after it is published: SetSpecSettings puts a new one in its
// place. A caller can therefore go on reading one consistent set after the lock is gone, even when
// new settings arrive.
std::shared_ptr<const SSpecSettings> CConvertToSpecPage::GetSpecSettings() const
{
    std::lock_guard lock(m_pageLock);
    return m_pSettings;
}

int32_t CConvertToSpecPage::GetCurveIndex() const
{
    std::lock_guard lock(m_pageLock);
    // Counts the finished curves of the page and so is also the index of the curve being filled;
    // forward and backward curves each count as one.
    return m_nCurveIndex;
}

int32_t CConvertToSpecPage::GetFilledPoints() const
{
    std::lock_guard lock(m_pageLock);
    return m_nFilledPoints;
}

bool CConvertToSpecPage::IsForward() const
{
    std::lock_guard lock(m_pageLock);
    return m_bForward;
}

// --- pins ---

CKzoPin* CConvertToSpecPage::GetDataInputPin()
{
    if (auto* pMeasure = dynamic_cast<CMeasureItem*>(GetHolderItem()))
        return pMeasure->GetInputPinFromType(CMeasureItem::CHANNEL_INPUT_PIN);
    return GetInputPinFromType(DATA_INPUT_PIN);
}

CKzoPin* CConvertToSpecPage::GetSpecSettingsPin()
{
    if (auto* pMeasure = dynamic_cast<CMeasureItem*>(GetHolderItem()))
        return pMeasure->GetInputPinFromType(CMeasureItem::SPEC_SETTINGS_INPUT_PIN);
    return GetInputPinFromType(SPEC_SETTINGS_INPUT_PIN);
}

CKzoPin* CConvertToSpecPage::GetScanSettingsPin()
{
    if (auto* pMeasure = dynamic_cast<CMeasureItem*>(GetHolderItem()))
        return pMeasure->GetInputPinFromType(CMeasureItem::SAW_INPUT_PIN);
    return GetInputPinFromType(SCAN_SETTINGS_INPUT_PIN);
}

// Gives -1 when nothing is wired or the wired item is no hardware item. Execute accepts only
// markers above 0, so data is then ignored for the whole run.
int32_t CConvertToSpecPage::GetSpecSettingsMarker()
{
    CKzoPin* pPin = GetSpecSettingsPin();
    auto* pSettings = pPin != nullptr ? dynamic_cast<CVirtualHWItem*>(pPin->GetConnectedItem()) : nullptr;
    return pSettings != nullptr ? pSettings->GetMarker() : -1;
}

CScanAreaWindowItem* CConvertToSpecPage::GetHolderScanAreaWindow()
{
    auto* pMeasure = dynamic_cast<CMeasureItem*>(GetHolderItem());
    return pMeasure != nullptr ? pMeasure->GetConnectedSAW() : nullptr;
}

// --- item operations ---

void CConvertToSpecPage::Execute(CKzoPin* pPin, int, void*)
{
    if (pPin == nullptr)
        return;
    switch (pPin->GetType()) {
    case SPEC_SETTINGS_INPUT_PIN:
        SetSpecSettings(pPin);
        break;
    case DATA_INPUT_PIN: {
        // The whole block is one update of the page, against the procedure hooks.
        CPageUpdate update(*this);
        if (!HoldsSettings() || GetSawMarker() <= 0)
            return;
        if (IsRunning()) {
            SpecDataUpdate();
        } else if (!m_bScanCompleted) {
            // The first block that finds the run stopped completes the page left open; the flag
            // set after it keeps the following blocks from doing so again.
            OnScanComplete();
            m_bScanCompleted = true;
        }
        break;
    }
    default:
        break;
    }
}

// Keeps a copy of the settings a signal carries. A signal of another type or kind, or a record
// type that does not match its class, leaves the former settings in place. A page already open
// keeps its shape, because SetupPage has copied the point and curve counts.
void CConvertToSpecPage::SetSpecSettings(CKzoPin* pPin)
{
    std::lock_guard lock(m_pageLock);
    const SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
    if (!pSignal || pSignal->m_Data.m_eType != SIGNAL_DATA_CUSTOM)
        return;
    const CSignalCustomData* pCustom = pSignal->m_Data.GetCustomData();
    const auto* pSpec = dynamic_cast<const CSignalSpecSettings*>(pCustom);
    if (pSpec == nullptr || pCustom->m_nKind != SIGNAL_CUSTOM_SPEC_SETTINGS)
        return;
    const SSpecSettings& settings = pSpec->GetSpecSettings();
    if (settings.m_nRecordType == 1) {
        // The copy is made with the concrete class: copying through the base would cut off the
        // ramp's fields, and CreatePage could no longer tell a ramp from a time spectrum by its
        // type.
        if (const auto* pRamp = dynamic_cast<const SRampSpecSettings*>(&settings))
            m_pSettings = std::make_shared<const SRampSpecSettings>(*pRamp);
    } else if (settings.m_nRecordType == 2) {
        if (const auto* pTime = dynamic_cast<const STimeSpecSettings*>(&settings))
            m_pSettings = std::make_shared<const STimeSpecSettings>(*pTime);
    }
}

bool CConvertToSpecPage::HoldsSettings()
{
    std::lock_guard lock(m_pageLock);
    return m_pSettings != nullptr;
}

// Taken from the settings instead of the controller's frequency, and 0 while no settings are held,
// so a caller that divides by it has to check first.
float CConvertToSpecPage::GetTimePerPoint()
{
    std::lock_guard lock(m_pageLock);
    return m_pSettings ? m_pSettings->m_fTimePerPoint : 0.0f;
}

// Multiplied by the input's gain in CreatePageSignal before the z scale is calculated; 1 leaves
// the gain as it is.
float CConvertToSpecPage::GetDataConversionFactor()
{
    return 1.0f;
}

void CConvertToSpecPage::OnProcedureStart()
{
    // One update: no block sees the run started with the last run's curve position.
    CPageUpdate update(*this);
    CConvertToPage::OnProcedureStart();
    InitSpec();
}

// Brings the gathering back to an empty first point of a forward curve. The marker is read here,
// at the start of the run, and decides which status bit SpecDataUpdate looks for; a settings item
// wired in later is not noticed until the next start.
void CConvertToSpecPage::InitSpec()
{
    m_bForward = true;
    m_nPointSum = 0;
    m_nPointSamples = 0;
    m_nCurveIndex = 0;
    m_nFilledPoints = 0;
    SetSawMarker(GetSpecSettingsMarker());
}

// A line event here stands for a single point. It is posted after the point is counted but before
// the curve is, so the last point of curve 3 with 100 points shows 100 points and curve 3, not 0
// points and curve 4.
void CConvertToSpecPage::OnLineComplete(CKzoPin* pOutPin)
{
    CPageUpdate update(*this);
    // The progress of now, shown when the point's event is sent.
    PostLineProgress(update, pOutPin, m_nFilledPoints, m_nCurveIndex, true);
}

// Called once the counters have moved on: m_nCurveIndex already includes the finished curve and
// m_nFilledPoints is 0. The stamp is updated before the event is queued.
void CConvertToSpecPage::OnSpectraComplete(CKzoPin* pOutPin)
{
    UpdatePageSignalTimeStamp(pOutPin);
    PostPageEvent(pOutPin, KZO_PAGE_SPECTRUM_COMPLETE);
}

void CConvertToSpecPage::OnScanComplete()
{
    ResetPage();
}

// Completes the open page and lets it go. With no page it does nothing, so the end samples that
// keep coming after the last point do not announce the same completion again.
void CConvertToSpecPage::ResetPage()
{
    CPageUpdate update(*this);
    if (m_pPage == nullptr)
        return;
    FlushThumbnail();
    OnPageComplete(GetOutputPinFromType(PAGE_OUTPUT_PIN));
    m_nCurveIndex = 0;
    // A page cut short by the end of the run leaves no partial curve for the next page.
    m_nFilledPoints = 0;
    m_nPointSum = 0;
    m_nPointSamples = 0;
    DropPage();
}

// A page left over from before is dropped without a completion event, unlike in RuntimeFinalize.
// The settings go too, so the next procedure has to deliver its own before any data is taken.
void CConvertToSpecPage::RuntimeInit()
{
    CConvertToPage::RuntimeInit();
    CPageUpdate update(*this);
    DropPage();
    m_pSettings.reset();
}

void CConvertToSpecPage::RuntimeFinalize()
{
    {
        // The inner block ends the update before the base is finalized, so the lock is let go and
        // the queued completion is passed on while the base is still in its running state.
        CPageUpdate update(*this);
        ResetPage();
        m_pSettings.reset();
    }
    CConvertToPage::RuntimeFinalize();
}

// --- the data path ---

inline void CConvertToSpecPage::CopyCurveData(const int32_t* pValues, int32_t nCount)
{
    if (m_pPage == nullptr || pValues == nullptr || nCount <= 0)
        return;
    // Measured at the first write of a block and then reused, since SpecDataUpdate and DropPage
    // set it back to -1; the points of a block do not each pay for the lookup.
    if (m_nPageCapacity < 0)
        m_nPageCapacity = SpecPageCapacity(*m_pPage);
    const int64_t nTotal = m_nPageCapacity;
    int32_t* pData = m_pPage->GetPageData();
    const int64_t nPoints = m_nPointsPerCurve;
    int64_t nOffset = 0;
    if (m_bForward) {
        nOffset = int64_t{m_nCurveIndex} * nPoints + m_nFilledPoints;
        // With a capacity of 0 this is true for any count, so a page without data is turned away
        // before pData, null in that case, is used.
        if (nOffset + nCount > nTotal) {
            KzoInterface::ShowLog(L"%s", kSpecConversionError);
            return;
        }
        std::copy_n(pValues, nCount, pData + nOffset);
    } else {
        // A backward curve is stored from its end, so every curve runs in the forward order.
        nOffset = (int64_t{m_nCurveIndex} + 1) * nPoints - m_nFilledPoints - 1;
        // A backward run goes down from nOffset, so its first value is checked against the
        // capacity and its last against 0.
        if (nOffset >= nTotal || nOffset - (nCount - 1) < 0) {
            KzoInterface::ShowLog(L"%s", kSpecConversionError);
            return;
        }
        for (int32_t k = 0; k < nCount; ++k)
            pData[nOffset - k] = pValues[k];
    }
    CopyPageThumbnailData(m_pPage, nCount, nOffset);
}

// Takes no mean itself: it only lengthens the pending run, so that FlushThumbnail can treat many
// neighbouring values in one pass. It must be called before m_nFilledPoints is raised, as that is
// compared with the end of the run.
inline void CConvertToSpecPage::CopyPageThumbnailData(CLineDataPage* pPage, int32_t nCount, int64_t nOffset)
{
    if (pPage == nullptr || pPage->m_pThumbnail.empty() || nCount <= 0)
        return;
    SThumbnailRun& run = m_thumbnailRun;
    // The point joins the run only if curve, direction, point number and place in the page all
    // continue it. A forward run of 3 points from offset 205 goes on at 208, a backward one from
    // 399 at 396. Anything else flushes the run and starts a new one.
    const bool bNext = run.nCount > 0 && run.nCurve == m_nCurveIndex && run.bForward == m_bForward
                       && int64_t{run.nFirst} + run.nCount == m_nFilledPoints
                       && (m_bForward ? run.nOffset + run.nCount : run.nOffset - run.nCount) == nOffset;
    if (!bNext) {
        FlushThumbnail();
        run.nCurve = m_nCurveIndex;
        run.nFirst = m_nFilledPoints;
        run.bForward = m_bForward;
        run.nOffset = nOffset;
    }
    run.nCount += nCount;
}

// Gathers the samples of a block into points. A point still open at the end of the block is kept
// in m_nPointSum and m_nPointSamples and goes on with the next block. Runs of plain samples take
// the short inner loop; the first sample of a page, a change of direction and an end take the
// longer path below it.
void CConvertToSpecPage::SpecDataUpdate()
{
    SSignalPtr pData;
    SSignalPtr pStatus;
    SSpecBlock block;
    if (!SpecBlockOf(GetInputPinFromType(DATA_INPUT_PIN), GetInputPinFromType(STATUS_INPUT_PIN), pData, pStatus,
                     block))
        return;
    const int32_t nMarker = GetSawMarker();
    if (nMarker <= 0)
        return;
    // The marker's number picks the bit, so marker 3 looks for 0x8. The mask keeps the shift below
    // 32, beyond which it would be undefined.
    const uint32_t nMarkerBit = 1u << (static_cast<uint32_t>(nMarker) & 31u);
    // Looked up once for all points of the block and cleared at the end; UpdateSpecPageData looks
    // the pin up itself when this is null.
    m_pBlockOut = GetOutputPinFromType(PAGE_OUTPUT_PIN);
    m_nPageCapacity = -1;
    // A sample of the point being gathered, in its direction, that neither closes it nor ends
    // the page, only adds to it; the bits of each direction that say so.
    const uint32_t nOwn = KZO_SPEC_STATUS_SPECTRUM | nMarkerBit;
    // The forward mask leaves out the backward bit, because a sample with both bits counts as
    // forward in the longer path too. The backward mask includes both, so a backward match needs
    // the forward bit clear. The invert bit is in neither and is handled per sample.
    const uint32_t nForwardMask = KZO_SPEC_STATUS_SKIP | nOwn | KZO_SPEC_STATUS_END | KZO_SPEC_STATUS_FORWARD;
    const uint32_t nBackwardMask = nForwardMask | KZO_SPEC_STATUS_BACKWARD;
    for (uint32_t i = 0; i < block.nCount; ++i) {
        if (m_pPage != nullptr && (m_bForward || m_bBothDirections)) {
            const uint32_t nMask = m_bForward ? nForwardMask : nBackwardMask;
            const uint32_t nWant = nOwn | (m_bForward ? KZO_SPEC_STATUS_FORWARD : KZO_SPEC_STATUS_BACKWARD);
            int64_t nSum = m_nPointSum;
            int64_t nSamples = m_nPointSamples;
            for (; i < block.nCount && (block.pStatus[i] & nMask) == nWant; ++i) {
                const uint32_t nValue = static_cast<uint32_t>(block.pData[i]);
                const bool bInvert = (block.pStatus[i] & KZO_SPEC_STATUS_INVERT) != 0;
                // Negated as an unsigned value, so the lowest 32-bit number wraps to itself
                // instead of overflowing.
                nSum += static_cast<int32_t>(bInvert ? 0u - nValue : nValue);
                ++nSamples;
            }
            m_nPointSum = nSum;
            m_nPointSamples = nSamples;
            if (i == block.nCount)
                break;
            // The settling sample after the point closes it, as below.
            if ((block.pStatus[i] & nBackwardMask) == nOwn) {
                // Further settling samples also come through here, but find no gathered samples
                // and change nothing. The next round picks its mask anew, since closing the last
                // point of a curve may have turned the direction.
                UpdateSpecPageData(false, block.ullTimeStamp);
                continue;
            }
        }
        const uint32_t nWord = block.pStatus[i];
        if ((nWord & KZO_SPEC_STATUS_SKIP) != 0 || (nWord & KZO_SPEC_STATUS_SPECTRUM) == 0 || (nWord & nMarkerBit) == 0)
            continue;
        const bool bEnd = (nWord & KZO_SPEC_STATUS_END) != 0;
        // An end sample opens no page: the end bit stays set after the last point, and each such
        // sample would otherwise start an empty one. If SetupPage fails, it is tried again at the
        // next usable sample, and points closed until then are discarded.
        if (!bEnd && m_pPage == nullptr)
            SetupPage();
        const bool bForward = (nWord & KZO_SPEC_STATUS_FORWARD) != 0;
        const bool bBackward = (nWord & KZO_SPEC_STATUS_BACKWARD) != 0;
        if (!bForward && !bBackward) {
            // The settling time between two points closes the gathered point.
            UpdateSpecPageData(bEnd, block.ullTimeStamp);
            continue;
        }
        int32_t nValue = block.pData[i];
        if ((nWord & KZO_SPEC_STATUS_INVERT) != 0)
            nValue = static_cast<int32_t>(0u - static_cast<uint32_t>(nValue));
        if (bForward) {
            // A sample of the other direction closes the point gathered so far, so that no point
            // mixes the two. If nothing is gathered, as right after a finished curve, only the
            // direction changes.
            if (!m_bForward)
                UpdateSpecPageData(bEnd, block.ullTimeStamp);
            m_bForward = true;
            m_nPointSum += nValue;
            ++m_nPointSamples;
        } else {
            if (m_bForward)
                UpdateSpecPageData(bEnd, block.ullTimeStamp);
            // When only forward curves are recorded, a backward sample works like a settling
            // sample: it has closed the forward point above and adds nothing of its own.
            if (m_bBothDirections) {
                m_bForward = false;
                m_nPointSum += nValue;
                ++m_nPointSamples;
            }
        }
        // The end bit stays set on the samples after the last one: the point this sample
        // belongs to is the last, and no sample after it may gather into a point.
        if (bEnd)
            UpdateSpecPageData(true, block.ullTimeStamp);
    }
    // No run is left pending once the block is done, so whoever takes the page lock next finds the
    // thumbnail in step with the stored points.
    FlushThumbnail();
    m_pBlockOut = nullptr;
}

// Closes the gathered point, if there is one, stores it and moves the counters; bEnd then
// completes the page whether or not a point was stored. The order matters: the value is written at
// the old position, the point is counted and announced, and only then is a full curve counted.
void CConvertToSpecPage::UpdateSpecPageData(bool bEnd, uint64_t ullTimeStamp)
{
    if (m_nPointSamples > 0) {
        // Without a page (an end sample came first) the point has nowhere to go.
        if (m_pPage != nullptr) {
            const int64_t nSum = m_nPointSum;
            const int64_t nCount = m_nPointSamples;
            // A counter channel in mode 0 stores the total, any other channel the mean: samples
            // 10, 12 and 14 give 36 or 12.
            const bool bSum = IsCounterChannel() && GetCounterMode() == 0;
            // Kept as 32 bits, as the controller's counts are.
            const int32_t nValue = static_cast<int32_t>(static_cast<uint32_t>(bSum ? nSum : SpecMean(nSum, nCount)));
            m_nPointSum = 0;
            m_nPointSamples = 0;
            CopyCurveData(&nValue, 1);
            if (m_nFilledPoints == 0)
                AddPixelTimeStampHistory(ullTimeStamp, false);
            ++m_nFilledPoints;
            CKzoPin* pOut = m_pBlockOut != nullptr ? m_pBlockOut : GetOutputPinFromType(PAGE_OUTPUT_PIN);
            OnLineComplete(pOut);
            if (m_nFilledPoints >= m_nPointsPerCurve) {
                AddPixelTimeStampHistory(ullTimeStamp, true);
                // Stays at the highest index instead of overflowing; the range check in
                // CopyCurveData has the last word on what is written.
                if (m_nCurveIndex < std::numeric_limits<int32_t>::max())
                    ++m_nCurveIndex;
                m_nFilledPoints = 0;
                OnSpectraComplete(pOut);
                // Expects the next curve to run the other way, so its samples match the short loop
                // at once. A sample that says otherwise still corrects the direction.
                if (m_bBothDirections)
                    m_bForward = !m_bForward;
            }
        }
        m_nPointSum = 0;
        m_nPointSamples = 0;
    }
    if (bEnd)
        OnScanComplete();
}

// Takes the pending run into the thumbnail and empties it. The run is cleared before the checks,
// so one that has no page or thumbnail to go to is discarded and not applied later.
void CConvertToSpecPage::FlushThumbnail()
{
    const SThumbnailRun run = m_thumbnailRun;
    m_thumbnailRun.nCount = 0;
    CLineDataPage* pPage = m_pPage;
    if (run.nCount <= 0 || pPage == nullptr || pPage->m_pThumbnail.empty())
        return;
    // The run's k-th value goes to the mean of point nFirst + k (forward) or of point
    // P - nFirst - 1 - k (backward); the value of mean m lies nDelta values further on, both ways.
    const int64_t nWidth = static_cast<int64_t>(pPage->m_pThumbnail.size());
    const int64_t nFirst = run.nFirst;
    const int64_t nLast = nFirst + run.nCount - 1;
    // Still the count the run was gathered with: SetupPage changes it only while no page is held,
    // and DropPage has flushed by then.
    const int64_t nPoints = m_nPointsPerCurve;
    // For a backward run of 4 points from the start of curve 3, with 100 points per curve, nOffset
    // is 399, nLow is 96 and nDelta is 300: means 96 to 99 take values 396 to 399. A forward run
    // from point 5 of curve 2 has nLow 5 and nDelta 200.
    const int64_t nLow = run.bForward ? nFirst : nPoints - 1 - nLast;
    const int64_t nDelta = run.bForward ? run.nOffset - nFirst : run.nOffset - (nPoints - 1 - nFirst);
    const int64_t nBegin = std::max<int64_t>(nLow, 0);
    const int64_t nEnd = std::min<int64_t>(nLow + run.nCount, nWidth);
    // The divisor is the number of curves including this one, so curve 0 divides by 1 and its
    // values replace the initial zeros. The bounds were cut to the thumbnail's width, and a run
    // wholly outside it takes no mean.
    if (nBegin < nEnd)
        SpecThumbnailMeans(pPage->m_pThumbnail.data() + nBegin, pPage->GetPageData() + nBegin + nDelta, nEnd - nBegin,
                           static_cast<double>(run.nCurve) + 1.0);
}

// Records the time of a curve's first or last point. For the last one m_nFilledPoints is already
// raised but the curve not yet counted, hence the 1 taken off: curve 2 with 100 points gives
// pixels 200 and 299. A backward curve is numbered in the order of recording, not by its place in
// the page.
void CConvertToSpecPage::AddPixelTimeStampHistory(uint64_t ullTime, bool bLast)
{
    // What reads the page from here on finds every mean taken.
    FlushThumbnail();
    IHistoryManager* pHistory = KzoInterface::GetHMInterface();
    if (m_pPage == nullptr || pHistory == nullptr)
        return;
    SPixel2TimeInfo info;
    const int64_t nPixel = int64_t{m_nCurveIndex} * m_nPointsPerCurve + m_nFilledPoints - (bLast ? 1 : 0);
    info.nPixel = SpecSaturate(nPixel);
    info.ullTimeStamp = ullTime;
    info.ullTimePerPixel = 0;
    pHistory->AddPixelTime(m_pPage, info, true);
}

// --- pages ---

void CConvertToSpecPage::SetupPage()
{
    CPageUpdate update(*this);
    if (!m_pSettings)
        return;
    // Copied out of the settings, so that new settings arriving in mid-page cannot shift the
    // offsets of the points still to be written.
    m_nPointsPerCurve = m_pSettings->m_nPointsPerCurve;
    m_nCurvesPerLocation = m_pSettings->m_nRepeatCount;
    m_bBothDirections = m_pSettings->m_nDirectionMode == 1;
    CLineDataPage* pPage = CreatePage();
    if (pPage == nullptr)
        return;
    m_pPage = pPage;
    // This is the reference DropPage gives back.
    m_pPage->AddRef();
    UpdateCounterChannelMode();
    UpdateHWItemInfoToPage(m_pPage, false);
    UpdateFrequenceySweepParams(m_pPage);
    CKzoPin* pOut = GetOutputPinFromType(PAGE_OUTPUT_PIN);
    // The savers learn of the page before its signal reaches them.
    PostPageCall([this, pOut] { ValidateSaveWz4Pin(pOut); });
    // Savers may keep the page after this converter is gone; the gate stops the callback then.
    m_pPage->SetHistoryInfoCallBack(MakeHistoryInfoCallBack(pOut));
    CreatePageSignal(m_pPage, GetInputPinFromType(DATA_INPUT_PIN), pOut);
    // Comes after the page signal is queued, so whatever it queues is sent when the pin already
    // holds the new page.
    OnPageCreate(pOut);
}

// Only an exact match counts: V gives Voltage, while mV or an unknown unit gives an empty name and
// so an empty axis label.
std::wstring CConvertToSpecPage::GetQuantityName(std::wstring_view strUnit)
{
    struct SQuantity {
        std::wstring_view unit;
        const wchar_t* name;
    };
    static constexpr SQuantity quantities[] = {
        {L"s", L"Time"},    {L"m", L"Distance"},   {L"N", L"Force"},   {L"V", L"Voltage"},
        {L"A", L"Current"}, {L"Hz", L"Frequency"}, {L"Z", L"Current"},
    };
    for (const SQuantity& quantity : quantities) {
        if (quantity.unit == strUnit)
            return quantity.name;
    }
    return {};
}

// Builds a page complete with header, coordinates, data and thumbnail, or returns null with
// nothing left behind, as the page is owned locally until the last line. m_nPointsPerCurve,
// m_nCurvesPerLocation and m_bBothDirections must be set from the settings first.
CLineDataPage* CConvertToSpecPage::CreatePage()
{
    if (!m_pSettings || m_nPointsPerCurve < 1 || m_nCurvesPerLocation < 1)
        return nullptr;   // settings that describe no curve give no page to write into
    auto pPage = std::make_unique<CLineDataPage>(tagPlotType{kSpecLineType}, tagDataSource{kSpecDataSource});
    tagSPage& header = pPage->m_sPage;
    header.rcPage.width = m_nPointsPerCurve;
    header.rcPage.height = m_nCurvesPerLocation;
    UpdatePageRectangle(header);
    // Multiplied in 64 bits so that the limit is checked on the true product. The height is
    // checked too, because a window without any locations makes it 0.
    const int64_t nValues = int64_t{header.rcPage.width} * header.rcPage.height;
    if (header.rcPage.height < 1 || static_cast<uint64_t>(nValues) > CKyvPage::kMaxPageValues)
        return nullptr;
    pPage->SetCurvesToDisplay(m_nCurvesPerLocation * (m_bBothDirections ? 2 : 1));
    header.nPageDataSize = static_cast<int32_t>(nValues * 4);
    header.b32BitData = 1;
    header.nPageNum = 0;
    header.bNewPage = 1;
    CILUtility::KyvGetCurDate(header.strDate);
    CILUtility::KyvGetCurTime(header.strTime);
    UpdateCurIHLValues(header);
    header.nScan = m_pSettings->m_nDirectionMode;
    if (const auto* pRamp = dynamic_cast<const SRampSpecSettings*>(m_pSettings.get())) {
        // The step's size is used with the direction of the ramp, whatever sign the step itself
        // has: from 1 to -1 with step 0.01 the scale is -0.01 and the offset 1.
        const float fSign = pRamp->m_fEndValue - pRamp->m_fStartValue < 0.0f ? -1.0f : 1.0f;
        header.fXScale = std::fabs(pRamp->m_fStep) * fSign;
        header.fXOffset = pRamp->m_fStartValue;
        header.strXUnits = pRamp->m_strUnit;
        header.strXLabel = GetQuantityName(pRamp->m_strUnit);
    } else if (const auto* pTime = dynamic_cast<const STimeSpecSettings*>(m_pSettings.get())) {
        // A duration of 2 s over 200 points gives 0.01 s per point; the division is covered by the
        // check for at least one point at the top.
        header.fXScale = pTime->m_fDuration / static_cast<float>(m_nPointsPerCurve);
        header.fXOffset = 0.0f;
        header.strXUnits = L"s";
    }
    header.strYUnits = L" ";
    header.fYScale = 1.0f;
    header.fAngle = 0.0f;
    header.fYOffset = 0.0f;
    header.fZOffset = 0.0f;

    const auto nCurves = static_cast<size_t>(header.rcPage.height);
    // One pair of coordinates for each curve of the page, not for each location. They stay 0 when
    // the holder gives no scan area window.
    pPage->m_pXCoords.assign(nCurves, 0.0f);
    pPage->m_pYCoords.assign(nCurves, 0.0f);
    if (CScanAreaWindowItem* pWindow = GetHolderScanAreaWindow()) {
        pWindow->GetSpecPointList(pPage->m_pXCoords.data(), pPage->m_pYCoords.data(), header.rcPage.height,
                                  m_nCurvesPerLocation * (m_bBothDirections ? 2 : 1));
    }
    pPage->m_pSpecDrift.assign(nCurves, tagSSpecDrift{});
    pPage->InitDriftHeader();
    if (!pPage->AllocPageData(static_cast<uint64_t>(nValues)))
        return nullptr;
    SetupThumbnail(pPage.get());
    return pPage.release();
}

// The height comes in as the repeats at one location and leaves as the curves of the whole page: 3
// repeats on a line of 10 locations in both directions give 3 * 10 * 2 = 60. Without a window a
// single location is assumed.
void CConvertToSpecPage::UpdatePageRectangle(tagSPage& header)
{
    if (CScanAreaWindowItem* pWindow = GetHolderScanAreaWindow()) {
        const EProcedureType eType = pWindow->GetProcedureType();
        UpdatePageSource(eType, header);
        UpdateXYGridSize(eType, pWindow, header);
    }
    if (m_bBothDirections)
        header.rcPage.height = SpecSaturate(int64_t{header.rcPage.height} * 2);
}

void CConvertToSpecPage::UpdatePageSource(EProcedureType eType, tagSPage& header)
{
    switch (eType) {
    case PROCEDURE_POINT_SPECTROSCOPY:
        header.nSource = kSpecSourcePoint;
        break;
    case PROCEDURE_IMAGE_SPECTROSCOPY_GRID:
    case PROCEDURE_LINE_SPECTROSCOPY:
        header.nSource = kSpecSourceGridOrLine;
        break;
    default:
        break;
    }
}

// Sets the grid size and multiplies the height by the number of locations. A point spectrum has
// one location and keeps its height; a line is marked with -1 in both grid sizes.
void CConvertToSpecPage::UpdateXYGridSize(EProcedureType eType, CScanAreaWindowItem* pWindow, tagSPage& header)
{
    if (pWindow == nullptr)
        return;
    switch (eType) {
    case PROCEDURE_POINT_SPECTROSCOPY: {
        if (pWindow->GetPropertyValue<int32_t>(kSpecWindowAtTipParam) == 0) {
            header.nGridXSize = 0;
            header.nGridYSize = 0;
        }
        break;
    }
    case PROCEDURE_LINE_SPECTROSCOPY:
        header.nGridXSize = -1;
        header.nGridYSize = -1;
        header.rcPage.height =
            SpecSaturate(int64_t{header.rcPage.height} * pWindow->GetSpecPointsCount(PROCEDURE_LINE_SPECTROSCOPY));
        break;
    default: {
        int32_t nX = 0;
        int32_t nY = 0;
        pWindow->GetImageSpecGridSize(nX, nY);
        header.nGridXSize = nX;
        header.nGridYSize = nY;
        // From 10 on, the number of locations comes from the window's own count instead of the
        // grid's sides. Otherwise a grid of 4 by 5 with 2 repeats gives a height of 40.
        const bool bCustom = pWindow->GetPropertyValue<int32_t>(kSpecWindowGridIndexParam) >= 10;
        const int64_t nLocations = bCustom ? int64_t{pWindow->GetSpecPointsCount(eType)} : int64_t{nX} * nY;
        // A product that is too large stops at the 32-bit limit instead of wrapping to a small or
        // negative height, and CreatePage then judges the resulting size.
        header.rcPage.height = SpecSaturate(int64_t{header.rcPage.height} * nLocations);
        break;
    }
    }
}

// Does nothing unless the wired settings item is a frequency sweep. An idle sweep is marked as
// having its results, and the page gets no sweep record; during a running sweep the page carries a
// fresh record.
void CConvertToSpecPage::UpdateFrequenceySweepParams(CLineDataPage* pPage)
{
    CKzoPin* pPin = GetSpecSettingsPin();
    CKzoItem* pItem = pPin != nullptr ? pPin->GetConnectedItem() : nullptr;
    if (pPage == nullptr || pItem == nullptr || pItem->GetType() != kItemFrequencySweepSettings)
        return;
    auto* pSweep = dynamic_cast<CFrequencySweepSettingsItem*>(pItem);
    if (pSweep == nullptr)
        return;
    // While the application evaluates a running sweep, the page waits for its results.
    pSweep->SetProcResultsUpdated(!pSweep->IsSweepRunning());
    if (!pSweep->IsProcResultsUpdated())
        pPage->m_pFrequencySweepData = std::make_unique<tagSFrequencySweepData>();
}

// Marks the savers behind the output that have to wait for this page. It is queued by SetupPage
// and so runs after the update, ahead of the page signal. It only sets pin bits and clears none.
void CConvertToSpecPage::ValidateSaveWz4Pin(CKzoPin* pOutPin)
{
    if (pOutPin == nullptr)
        return;
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    pOutPin->GetConnectedItems(std::list<EKzoItemType>{kItemMeasureSaveWZ4, kItemSaveWZ4}, items, pins);
    CKzoPin* pScanPin = GetScanSettingsPin();
    auto* pWindow = pScanPin != nullptr ? dynamic_cast<CScanAreaWindowItem*>(pScanPin->GetConnectedItem()) : nullptr;
    // Without a scan area window on the settings pin the run counts as a point spectrum.
    const EProcedureType eType = pWindow != nullptr ? pWindow->GetProcedureType() : PROCEDURE_POINT_SPECTROSCOPY;
    const bool bPoint = eType == PROCEDURE_POINT_SPECTROSCOPY;
    const bool bGridOrLine = eType == PROCEDURE_IMAGE_SPECTROSCOPY_GRID || eType == PROCEDURE_LINE_SPECTROSCOPY;
    auto itPin = pins.begin();
    // The two lists are walked side by side, each pin belonging to the item at the same place, so
    // a saver that is skipped must still move both on.
    for (auto itItem = items.begin(); itItem != items.end() && itPin != pins.end(); ++itItem, ++itPin) {
        auto* pSave = dynamic_cast<CConvertToWZ4Item*>(*itItem);
        if (pSave == nullptr)
            continue;
        CVirtualHWItem* pHolder = pSave->GetHolderItem();
        bool bWaits = false;
        // A saver with no holder waits for point, grid and line spectra, one held by a scan area
        // window only for grid and line, and one held by a spectroscopy settings item only for
        // point spectra.
        if (pHolder == nullptr)
            bWaits = bPoint || bGridOrLine;
        else if (pHolder->GetType() == kItemScanAreaWindow)
            bWaits = bGridOrLine;
        else
            bWaits = pHolder->IsSpecSettingsItem() && bPoint;
        if (bWaits)
            pSave->SetConPinBit(*itPin, true);
    }
}

// Fills the header fields that depend on the input signal, then queues a signal that carries the
// page. Without an input signal the gain counts as 1 and the units and period keep what the header
// had.
void CConvertToSpecPage::CreatePageSignal(CLineDataPage* pPage, CKzoPin* pInPin, CKzoPin* pOutPin)
{
    if (pPage == nullptr || pOutPin == nullptr)
        return;
    const SSignalPtr pIn = pInPin != nullptr ? pInPin->GetData() : nullptr;
    tagSPage& header = pPage->m_sPage;
    const float fGain = pIn ? pIn->m_Data.m_fGain : 1.0f;
    header.fZScale = CalculateZScale(GetDataConversionFactor() * fGain);
    std::wstring strLabel = GetChannelLabel();
    // The label of the channel comes first; the signal's own label is used only when that is
    // empty.
    if (strLabel.empty() && pIn)
        strLabel = pIn->m_Data.m_strLabel;
    header.strLabel = strLabel;
    header.strYLabel = strLabel;
    if (pIn) {
        header.strZUnits = pIn->m_Data.m_strUnit;
        // A rate of 1000 gives a period of 0.001; a rate of 0 gives 0 instead of a division by
        // zero.
        header.fPeriod = pIn->m_fSampleRate != 0.0f ? 1.0f / pIn->m_fSampleRate : 0.0f;
    }
    const int64_t nCount = int64_t{m_nCurvesPerLocation} * m_nPointsPerCurve;
    auto pSignal = std::make_shared<tagSSignal>(
        pIn ? pIn->m_ullTimeStamp : 0, static_cast<uint32_t>(std::clamp<int64_t>(nCount, 0, std::numeric_limits<uint32_t>::max())),
        SIGNAL_DATA_CUSTOM, nullptr, fGain, pIn ? pIn->m_Data.m_strUnit : std::wstring(),
        pIn ? pIn->m_Data.m_strLabel : std::wstring());
    auto pPageSignal = std::make_unique<CSignalKyvGraphPage>(pPage);
    pPageSignal->m_nFlag = m_bBothDirections ? 1 : 0;
    pSignal->m_Data.SetCustomData(std::move(pPageSignal));
    PostPageSignal(pOutPin, std::move(pSignal));
}

// One mean per point of a curve, starting at 0. A page with a single curve gets none, as its mean
// would be the curve itself; the empty vector then makes the thumbnail steps of the data path
// return early.
void CConvertToSpecPage::SetupThumbnail(CLineDataPage* pPage)
{
    if (pPage == nullptr || pPage->m_sPage.rcPage.height <= 1)
        return;
    const int32_t nWidth = pPage->m_sPage.rcPage.width;
    pPage->m_pThumbnail.assign(static_cast<size_t>(std::max(nWidth, 0)), 0);
    pPage->m_nThumbnailCount = nWidth;
    pPage->m_sThumbnailHeader.nWidth = nWidth;
    pPage->m_sThumbnailHeader.nHeight = 1;
}
