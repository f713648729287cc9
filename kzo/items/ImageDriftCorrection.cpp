/*
 * Measures image drift in pixels by searching each complete page for a window cut from a reference
 * page. The pins must deliver in order: scan area settings, then the track, then images. The first
 * usable page only supplies the reference window; later pages are matched against it, and each
 * measured shift goes out as a signal. The state between pages lives in m_sTracker, which the
 * methods copy, change and store back. A page that no longer fits the reference drops it, and the
 * next complete page starts over.
 */
#include "kzo/items/ImageDriftCorrection.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

#include "kzo/items/DriftSearch.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"

namespace {

constexpr double kDriftMaxAngleChange = 5.0;   // degrees
constexpr double kDriftMinScaleRatio = 0.95;
constexpr double kDriftMaxScaleRatio = 1.95;
constexpr SDriftSearchRules kImageDriftRules{.bRowSums64 = false, .bCheckOffsets = false};

struct SDriftPageRelease {
    void operator()(CKyvPage* pPage) const { pPage->Release(); }
};
using DriftPageRef = std::unique_ptr<CKyvPage, SDriftPageRelease>;

float DriftSign(float f)
{
    // Zero counts as positive, so a page without a scale agrees in sign with one of positive
    // scale.
    return f < 0.0f ? -1.0f : 1.0f;
}

// Two zero scales (a page without physical scale) compare as matching.
bool DriftScaleRatioMatches(float fReference, float fPage)
{
    const double dRatio = std::fabs(static_cast<double>(fReference) / static_cast<double>(fPage));
    // 0/0 gives NaN, for which both comparisons are false, so the negated form accepts it; testing
    // for "inside the range" instead would reject it. A zero on one side only gives 0 or infinity
    // and fails. Scales of 1.2 and 1.0 give 1.2 and match, 2.0 and 1.0 give 2.0 and do not.
    return !(dRatio < kDriftMinScaleRatio || dRatio > kDriftMaxScaleRatio);
}

// The kind is compared here so that the callers' static_casts to the concrete signal class are
// valid; each caller must pass the kind that belongs to its cast.
const CSignalCustomData* DriftCustomDataOf(CKzoPin* pPin, int32_t nKind)
{
    const SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
    if (pSignal == nullptr || pSignal->m_Data.m_eType != SIGNAL_DATA_CUSTOM)
        return nullptr;
    const CSignalCustomData* pCustom = pSignal->m_Data.GetCustomData();
    return pCustom != nullptr && pCustom->m_nKind == nKind ? pCustom : nullptr;
}

}  // namespace

CImageDriftCorrection::~CImageDriftCorrection() = default;

void CImageDriftCorrection::RuntimeInit()
{
    CProcessAnalyze::RuntimeInit();
    // A page is used only after a new track has arrived, and a track only after new scan area
    // settings.
    m_bScanAreaReceived = 0;
    m_bTrackReceived = 0;
}

void CImageDriftCorrection::GetScanAreaSettingsFromPin(CKzoPin* pPin, tagSScanAreaSettings& settings)
{
    if (const auto* pCustom = DriftCustomDataOf(pPin, SIGNAL_CUSTOM_SCAN_AREA_SETTINGS))
        settings = static_cast<const CSignalScanAreaSettings*>(pCustom)->GetScanAreaSettings();
}

void CImageDriftCorrection::GetTrackFromPin(CKzoPin* pPin, tagSTrack& track)
{
    if (const auto* pCustom = DriftCustomDataOf(pPin, SIGNAL_CUSTOM_TRACK))
        track = static_cast<const CSignalTrack*>(pCustom)->GetTrack();
}

CKyvPage* CImageDriftCorrection::GetPageFromPin(CKzoPin* pPin)
{
    const auto* pCustom = DriftCustomDataOf(pPin, SIGNAL_CUSTOM_KYV_PAGE);
    CKyvPage* pPage = pCustom != nullptr ? static_cast<const CSignalKyvPage*>(pCustom)->GetPage() : nullptr;
    if (pPage != nullptr)
        pPage->AddRef();
    return pPage;
}

bool CImageDriftCorrection::IsTrackUsable() const
{
    // Equal radii are allowed: the search margin is then 0 and only the unshifted position is
    // compared.
    return m_sTrack.IsDriftEnabled() && m_sTrack.m_nRefRadius > 0 && m_sTrack.m_nSearchRadius >= m_sTrack.m_nRefRadius;
}

void CImageDriftCorrection::Execute(CKzoPin* pPin, int nValue, void*)
{
    if (pPin == nullptr || !pPin->IsInputPin())
        return;
    switch (pPin->GetType()) {
    case kPinImageDriftCorrectionScanAreaSettingsIn:
        GetScanAreaSettingsFromPin(pPin, m_sScanAreaSettings);
        m_bScanAreaReceived = 1;
        return;
    case kPinImageDriftCorrectionTrackIn:
        // A track that comes before the scan area settings is ignored and has to be sent again.
        if (m_bScanAreaReceived == 0)
            return;
        GetTrackFromPin(pPin, m_sTrack);
        m_bTrackReceived = 1;
        return;
    case kPinImageDriftCorrectionImageIn:
        break;
    default:
        return;
    }
    if (nValue != kPageCompleteCode || m_bTrackReceived == 0 || !IsTrackUsable())
        return;
    // Takes over the reference that GetPageFromPin added and gives it back on every return below.
    DriftPageRef pPage(GetPageFromPin(pPin));
    if (pPage == nullptr)
        return;
    // A page whose values do not fill its rectangle is not an image to track.
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    if (rc.width <= 0 || rc.height <= 0 || pPage->GetPageData() == nullptr ||
        pPage->GetPageDataHeld() < static_cast<size_t>(rc.width) * static_cast<size_t>(rc.height))
        return;
    // State 0 means that no reference is set up. The same page then continues into
    // UpdateDisplayTrack, where it becomes the reference.
    if (m_sTracker.m_nTrackingState == 0) {
        m_sScanAreaSettings.m_nXResolution = rc.width;
        m_sScanAreaSettings.m_nYResolution = rc.height;
        if (!DoTracking(m_sTrack.m_nRefCenterX, m_sTrack.m_nRefCenterY, pPage.get()))
            return;
    }
    UpdateDisplayTrack(pPage.get());
}

// Sets up tracking at a centre if the whole search square lies on the page, else leaves the state
// at 0 so that the next page tries again. With a search radius of 20 and a width of 256, x may run
// from 20 to 235.
bool CImageDriftCorrection::DoTracking(int32_t x, int32_t y, CKyvPage* pPage)
{
    const int32_t s = m_sTrack.m_nSearchRadius;
    tagSDriftSettings tracker;
    m_sTracker.GetDriftSettings(tracker);
    // The window may move by this much each way without leaving the search square: search radius
    // 20 and reference radius 8 give 12.
    tracker.m_nSearchMargin = s - m_sTrack.m_nRefRadius;
    m_sTracker.SetDriftSettings(tracker);

    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    // In 64 bits the sum of centre and radius cannot overflow.
    const int64_t llX = x, llY = y;
    if (llX < s || llX + s >= rc.width || llY < s || llY + s >= rc.height)
        return false;
    int32_t cx = x, cy = y;
    // Track number 0 only stores the centre and asks for a new reference, so no page is needed.
    // The state is set afterwards, on the settings that this call has stored.
    TrackImage(0, cx, cy, nullptr);
    m_sTracker.m_nTrackingState = 1;
    return true;
}

void CImageDriftCorrection::TakeReferenceWindow(tagSDriftSettings& tracker, CKyvPage* pPage)
{
    const int32_t r = tracker.m_nRefRadius;
    const int32_t n = 2 * r + 1;
    // The side is odd so that the centre is a pixel of its own: radius 8 gives 17 by 17, or 289
    // values.
    tracker.m_nWindowSize = n;
    tracker.m_nRefreshPending = 0;
    tracker.m_pRefWindow.reset();
    // A new buffer is made instead of refilling the old one, because copies of the item share that
    // one. It reaches the tracker only if the cut succeeds; otherwise the window stays null and
    // TrackImage measures nothing.
    auto pWindow = std::make_shared<int32_t[]>(static_cast<size_t>(n) * static_cast<size_t>(n));

    const SDriftSearchPage page = DriftSearchPageOf(pPage);
    DriftTakeReferencePage(tracker, page, pPage);
    tracker.m_fRefScanXOffset = m_sScanAreaSettings.m_fXOffset;
    tracker.m_fRefScanYOffset = m_sScanAreaSettings.m_fYOffset;
    if (DriftTakeReferenceWindow(page, tracker.m_nRefCenterX - r, tracker.m_nRefCenterY - r, n,
                                 std::span<int32_t>(pWindow.get(), static_cast<size_t>(n) * static_cast<size_t>(n)),
                                 kImageDriftRules))
        tracker.m_pRefWindow = std::move(pWindow);
    m_sTracker.SetDriftSettings(tracker);
}

// With track number 0 this arms a new reference centred on dx, dy. With any other number it cuts
// the pending reference out of the page, or matches the page against the window and returns the
// shift in dx, dy. On 0 the caller must not use dx and dy as a shift.
int CImageDriftCorrection::TrackImage(int nTrack, int32_t& dx, int32_t& dy, CKyvPage* pPage)
{
    const bool bFollowReference = GetPropertyValue<double>(kFollowReferenceParam).value_or(0.0) != 0.0;
    tagSDriftSettings tracker;
    m_sTracker.GetDriftSettings(tracker);

    if (nTrack == 0) {
        tracker.m_nRefRadius = m_sTrack.m_nRefRadius;
        tracker.m_nRefCenterX = dx;
        tracker.m_nRefCenterY = dy;
        tracker.m_nRefreshPending = 1;
        m_sTracker.SetDriftSettings(tracker);
        return 0;
    }
    if (pPage == nullptr)
        return 0;
    if (tracker.m_nRefreshPending != 0) {
        tracker.m_nImageCount = 0;
        TakeReferenceWindow(tracker, pPage);
        return 0;
    }
    // A page mirrored against the reference cannot be matched, but the reference is kept, so a
    // later page with the old signs is measured again.
    if (DriftSign(pPage->GetXScale()) != DriftSign(tracker.m_fRefXScale) ||
        DriftSign(pPage->GetYScale()) != DriftSign(tracker.m_fRefYScale)) {
        tracker.m_nTrackingValid = 0;
        m_sTracker.SetDriftSettings(tracker);
        return 0;
    }
    dx = 0;
    dy = 0;

    const SDriftSearchPage page = DriftSearchPageOf(pPage);
    const int32_t r = tracker.m_nRefRadius;
    const int32_t cx = tracker.m_nRefCenterX;
    const int32_t cy = tracker.m_nRefCenterY;
    // The window is comparable only with a page of the same source and size and of nearly the same
    // angle and scale. The last four tests keep the whole window on the page, which also keeps the
    // search margin below from going negative.
    const bool bMismatch =
        pPage->GetSource() != tracker.m_nRefImageSource || page.nWidth != tracker.m_nRefImageWidth ||
        page.nHeight != tracker.m_nRefImageHeight ||
        std::fabs(static_cast<double>(tracker.m_fRefImageAngle) - static_cast<double>(pPage->GetAngle())) >
            kDriftMaxAngleChange ||
        !DriftScaleRatioMatches(tracker.m_fRefXScale, pPage->GetXScale()) ||
        !DriftScaleRatioMatches(tracker.m_fRefYScale, pPage->GetYScale()) || int64_t{cx} + r >= page.nWidth ||
        int64_t{cy} + r >= page.nHeight || cx < r || cy < r;
    if (bMismatch) {
        // State 0 makes Execute call DoTracking for the next complete page, which then supplies a
        // new window.
        tracker.m_nTrackingState = 0;
        tracker.m_pRefWindow.reset();
        m_sTracker.SetDriftSettings(tracker);
        return 0;
    }
    if (tracker.m_pRefWindow == nullptr)
        return 0;

    // The margin is cut down so that no shifted window leaves the page. With centre x 20, radius 8
    // and margin 16 only 12 columns are free on the left, so the margin becomes 12. The smaller
    // value is stored and holds for later pages too.
    const int32_t m = std::min({tracker.m_nSearchMargin, cx - r, cy - r, page.nWidth - cx - r - 1,
                                page.nHeight - cy - r - 1});
    tracker.m_nSearchMargin = m;
    const int32_t n = tracker.m_nWindowSize;
    const SDriftSearchResult best = DriftFindBestMatch(
        std::span<const int32_t>(tracker.m_pRefWindow.get(), static_cast<size_t>(n) * static_cast<size_t>(n)), n,
        page, cx - r, cy - r, m, kImageDriftRules);
    if (!best.bFound) {
        m_sTracker.SetDriftSettings(tracker);
        return 0;
    }
    // The index counts the tested shifts row by row, from -m to m in both directions. With m = 12
    // a row has 25 shifts, so index 340 gives dx = 340 % 25 - 12 = 3 and dy = 340 / 25 - 12 = 1.
    const int32_t nSide = 2 * m + 1;
    dx = best.nBestIndex % nSide - m;
    dy = best.nBestIndex / nSide - m;
    tracker.m_llBestMatchError = best.llBestError;
    tracker.m_nImageCount += 1;
    // A negative first error means none is recorded yet. The first error above 0 is kept; an exact
    // match with error 0 leaves the place open.
    if (tracker.m_llFirstMatchError < 0 && tracker.m_llBestMatchError > 0)
        tracker.m_llFirstMatchError = tracker.m_llBestMatchError;
    m_sTracker.SetDriftSettings(tracker);

    // Must follow the store above, since ChangeDriftRefPage reads the tracker again. From here on
    // shifts are relative to this page, not to the first reference.
    if (bFollowReference)
        ChangeDriftRefPage(pPage);
    return 1;
}

void CImageDriftCorrection::ChangeDriftRefPage(CKyvPage* pPage)
{
    if (m_sTracker.m_nTrackingState == 0)
        return;
    tagSDriftSettings tracker;
    m_sTracker.GetDriftSettings(tracker);
    TakeReferenceWindow(tracker, pPage);
}

bool CImageDriftCorrection::UpdateDisplayTrack(CKyvPage* pPage)
{
    int32_t dx = 0, dy = 0;
    // A measured shift of 0, 0 is sent as well; only a page without a measurement sends nothing.
    if (m_sTracker.m_nTrackingState != 1 || TrackImage(1, dx, dy, pPage) != 1)
        return false;
    PropagatedXdY(static_cast<float>(dx), static_cast<float>(dy));
    return true;
}

void CImageDriftCorrection::PropagatedXdY(float dx, float dy)
{
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 0.0f, L"", L"");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalDriftOffset>(SDriftOffset{dx, dy}));
    const std::wstring strLine =
        platform::Format(L"Image Drift : dX %f, dY %f", static_cast<double>(dx), static_cast<double>(dy));
    KzoInterface::ShowLog(L"%s", strLine.c_str());
    CKzoPin* pOut = GetOutputPinFromType(kPinImageDriftCorrectionDriftOffsetOut);
    if (pOut == nullptr)
        return;
    // The pin is filled before the propagation, because a receiver such as Execute above reads the
    // data from the pin. The log line is written even without an output pin.
    pOut->FillData(pSignal);
    PropagateData(pOut, 0, nullptr);
}
