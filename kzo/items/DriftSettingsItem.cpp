/*
 * Measures how far the image drifts between completed scan pages and turns that into a drift
 * velocity and, in offset mode, an end point for the scan processor. A completed page is held as
 * source, UpdateRefImage cuts the reference window from it, TrackImage searches a later page for
 * that window, and UpdateDisplayTrack hands the shift as a displacement to CalculateVectorDrift.
 * m_sTrack holds the requested centre and radii, m_sTracker those in force for the current
 * reference. Vector mode skips the search and applies the stored displacement.
 */
#include "kzo/items/DriftSettingsItem.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>
#include <system_error>

#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/DriftSearch.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/Utility.h"

namespace {

constexpr float kDriftItemDegToRad = 0.0174532952f;
constexpr double kDriftItemMaxAngle = 5.0;   // degrees
constexpr SDriftSearchRules kDriftItemRules{.bRowSums64 = true, .bCheckOffsets = true};

// The banner's date names months in English whatever the locale.
constexpr const char* kDriftItemMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};

const char* DriftItemMonthName(int nMonth)
{
    return nMonth >= 1 && nMonth <= 12 ? kDriftItemMonthNames[nMonth - 1] : "";
}

int DriftItemSign(float f)
{
    return f < 0.0f ? -1 : 1;
}

// |a / b| inside [fLow, fHigh]; a zero divisor passes only against a zero value.
bool DriftItemRatioWithin(float fA, float fB, double dLow, double dHigh)
{
    if (fB == 0.0f)
        return fA == 0.0f;
    const double dRatio = std::fabs(static_cast<double>(fA) / static_cast<double>(fB));
    return dRatio >= dLow && dRatio <= dHigh;
}

// Whether the n x n block at (x0, y0) lies inside the page's values.
bool DriftItemBlockInside(const SDriftSearchPage& page, int64_t x0, int64_t y0, int64_t n)
{
    return n > 0 && x0 >= 0 && y0 >= 0 && x0 + n <= page.nWidth && y0 + n <= page.nHeight &&
           static_cast<uint64_t>(page.nWidth) * static_cast<uint64_t>(page.nHeight) <= page.pixels.size();
}

std::string DriftItemNarrow(const std::wstring& strText)
{
    return platform::ToUtf8(strText);
}

}  // namespace

void CDriftSettingsItem::SPageRelease::operator()(CKyvPage* pPage) const
{
    pPage->Release();
}

// Takes one reference that SPageRelease gives back when the PageRef lets go, so the caller's own
// reference is untouched. A null page gives an empty PageRef.
CDriftSettingsItem::PageRef CDriftSettingsItem::HoldPage(CKyvPage* pPage)
{
    if (pPage != nullptr)
        pPage->AddRef();
    return PageRef(pPage);
}

CDriftSettingsItem::CDriftSettingsItem() = default;

CDriftSettingsItem::CDriftSettingsItem(int32_t nID, CKzoItemInfo* pInfo) : CExternalVirtualHW(nID, pInfo) {}

// Copies the settings and the tracker but no pages and no log. The tracker's reference window is a
// shared pointer, so both items refer to the same values until one of them takes a new reference.
CDriftSettingsItem::CDriftSettingsItem(const CDriftSettingsItem& other)
    : CExternalVirtualHW(other),
      m_sTrack(other.m_sTrack),
      m_sTracker(other.m_sTracker),
      m_nBestMatchIndex(other.m_nBestMatchIndex)
{
}

CDriftSettingsItem& CDriftSettingsItem::operator=(const CDriftSettingsItem& other)
{
    if (this == &other)
        return *this;
    CExternalVirtualHW::operator=(other);
    m_sTrack = other.m_sTrack;
    m_sTracker = other.m_sTracker;
    m_nBestMatchIndex = other.m_nBestMatchIndex;
    // Pages and the log stay with the item that opened them.
    ClearDriftImagePages(true);
    CloseDriftLog();
    m_bLogStarted = false;
    return *this;
}

CDriftSettingsItem::~CDriftSettingsItem()
{
    CloseDriftLog();
}

// --- Helpers ---

CScanAreaWindowItem* CDriftSettingsItem::GetWindow() const
{
    return dynamic_cast<CScanAreaWindowItem*>(GetHolderItem());
}

void CDriftSettingsItem::SetDoubleParam(int32_t nID, double dValue, SSenderInfo* pSender)
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return;
    // The stored parameter is read first to keep its type: a float parameter gets a float, any
    // other a double. If it cannot be read, nothing is set.
    param.m_vtValue = param.m_vtValue.vt == KYV_R4 ? KYVVARIANT(static_cast<float>(dValue)) : KYVVARIANT(dValue);
    SetProperty(nID, param, pSender);
}

void CDriftSettingsItem::ReportOnce(bool& bReported, const wchar_t* pszText)
{
    if (bReported)
        return;
    bReported = true;
    KzoInterface::ShowLog(L"%s", pszText);
}

// --- Pages and windows ---

void CDriftSettingsItem::ClearDriftImagePages(bool bAll)
{
    // The search window in m_sTracker is not released here. With bAll false the source page stays
    // too, so UpdateRefImage can still cut a new reference from it.
    m_pRefImage.reset();
    m_pCurImage.reset();
    if (bAll)
        m_pRefSourcePage.reset();
}

void CDriftSettingsItem::CopyPageForRefImage(CKyvPage* pPage)
{
    if (pPage == nullptr)
        return;
    PageRef pHeld = HoldPage(pPage);   // before the old one goes: it may be the same page
    m_pRefSourcePage = std::move(pHeld);
}

CDriftSettingsItem::PageRef CDriftSettingsItem::CreateDriftImagePage(CKyvPage* pPage)
{
    const int32_t n = m_sTracker.m_nWindowSize;
    if (pPage == nullptr || n <= 0)
        return nullptr;
    PageRef pCopy = HoldPage(pPage->GetCopy(CKyvPage::kCopySameIdentity | CKyvPage::kCopyHeaderOnly));
    if (pCopy == nullptr)
        return nullptr;
    if (!pCopy->AllocPageData(static_cast<uint64_t>(n) * static_cast<uint64_t>(n)))
        return nullptr;
    tagRECT_SIZE rcSource;
    pPage->GetPageRect(rcSource);
    pCopy->SetPageDataSize(static_cast<uint32_t>(n) * static_cast<uint32_t>(n) * 4u);
    tagRECT_SIZE rc = rcSource;
    rc.width = n;
    rc.height = n;
    pCopy->SetPageRect(rc);
    pCopy->SetXScale(pPage->GetXScale() * static_cast<float>(rcSource.width) / static_cast<float>(n));
    pCopy->SetYScale(pPage->GetYScale() * static_cast<float>(rcSource.height) / static_cast<float>(n));
    pCopy->SetCompletedLineCount(platform::Format(L"%04d", n));
    return pCopy;
}

void CDriftSettingsItem::UpdateCurImage(CKyvPage* pPage, int32_t i, int32_t j)
{
    m_pCurImage.reset();
    PageRef pCur = CreateDriftImagePage(pPage);
    if (pCur == nullptr)
        return;
    const int32_t n = m_sTracker.m_nWindowSize;
    // Rebuilds the top-left corner of the winning candidate from the centre, radius and margin of
    // the search, so TrackImage must store the clamped margin before calling this. Centre 100,
    // radius 16, margin 10 and i = 13 give 87, three pixels right of the reference corner at 84.
    const int64_t x0 = int64_t{m_sTracker.m_nRefCenterX} - m_sTracker.m_nSearchMargin - m_sTracker.m_nRefRadius + i;
    const int64_t y0 = int64_t{m_sTracker.m_nRefCenterY} - m_sTracker.m_nSearchMargin - m_sTracker.m_nRefRadius + j;
    const SDriftSearchPage page = DriftSearchPageOf(pPage);
    if (DriftItemBlockInside(page, x0, y0, n)) {
        int32_t* pTarget = pCur->GetPageData();
        for (int32_t row = 0; row < n; ++row)
            std::copy_n(&page.pixels[static_cast<size_t>((y0 + row) * page.nWidth + x0)], n, pTarget + row * n);
    }
    m_pCurImage = std::move(pCur);
}

void CDriftSettingsItem::CopyRefImage(CKyvPage* pPage)
{
    // Both go before the checks, so a page that cannot serve as reference leaves no stale window
    // behind; TrackImage reports no shift while the window is null.
    m_sTracker.m_pRefWindow.reset();
    m_pRefImage.reset();
    if (pPage == nullptr)
        return;
    m_pRefImage = CreateDriftImagePage(pPage);
    const int32_t n = m_sTracker.m_nWindowSize;
    const SDriftSearchPage page = DriftSearchPageOf(pPage);
    // Records the page's properties for the sign test in TrackImage and for
    // IsPageConfigurationChangedFromRefPage, and sets the first match error back to -1. It runs
    // even if the region check below fails.
    DriftTakeReferencePage(m_sTracker, page, pPage);
    m_sTracker.m_fRefXOffset = pPage->GetXOffset();
    m_sTracker.m_fRefYOffset = pPage->GetYOffset();
    const int32_t r = m_sTracker.m_nRefRadius;
    const int64_t x0 = int64_t{m_sTracker.m_nRefCenterX} - r;
    const int64_t y0 = int64_t{m_sTracker.m_nRefCenterY} - r;
    if (n <= 0 || !DriftItemBlockInside(page, x0, y0, n))
        return;   // a region outside the page gives no window; the configuration check drops it
    const size_t nValues = static_cast<size_t>(n) * static_cast<size_t>(n);
    auto pWindow = std::make_shared<int32_t[]>(nValues);
    if (!DriftTakeReferenceWindow(page, static_cast<int32_t>(x0), static_cast<int32_t>(y0), n,
                                  std::span<int32_t>(pWindow.get(), nValues), kDriftItemRules))
        return;
    // The reference image takes the raw pixels, whereas the window used by the search has its row
    // means removed.
    if (m_pRefImage != nullptr) {
        int32_t* pTarget = m_pRefImage->GetPageData();
        for (int32_t row = 0; row < n; ++row)
            std::copy_n(&page.pixels[static_cast<size_t>((y0 + row) * page.nWidth + x0)], n, pTarget + row * n);
    }
    m_sTracker.m_pRefWindow = std::move(pWindow);
}

// --- Starting a reference ---

void CDriftSettingsItem::DoTracking(int32_t x, int32_t y, CKyvPage* pPage)
{
    // The margin is how far the window may shift inside the search square: search radius 40 and
    // reference radius 16 allow 24 pixels each way.
    m_sTracker.m_nSearchMargin = m_sTrack.m_nSearchRadius - m_sTrack.m_nRefRadius;
    // With 0 the two coordinates carry the centre in and the page is not read. The call leaves a
    // refresh pending, so the next tracked image only sizes the window unless
    // CopyRefImageFromPreviousImage runs first.
    TrackImage(0, x, y, pPage);
    m_sTracker.m_nTrackingState = 1;
    m_sTracker.m_nFollowReference =
        GetPropertyValue<int32_t>(KzoParams::DriftSettings::kFollowReference).value_or(0) != 0 ? 1 : 0;
}

// Starts a reference from a page that is already there. It sets the window size itself and clears
// the pending refresh, so the next completed page is compared at once instead of being spent on
// sizing.
void CDriftSettingsItem::CopyRefImageFromPreviousImage(int32_t x, int32_t y, CKyvPage* pPage)
{
    m_sTracker.m_nSearchMargin = m_sTrack.m_nSearchRadius - m_sTrack.m_nRefRadius;
    m_sTracker.m_nRefRadius = m_sTrack.m_nRefRadius;
    m_sTracker.m_nRefCenterX = x;
    m_sTracker.m_nRefCenterY = y;
    m_sTracker.m_nRefreshPending = 0;
    m_sTracker.m_nWindowSize = 2 * m_sTracker.m_nRefRadius + 1;
    m_sTracker.m_nImageCount = 0;
    CopyRefImage(pPage);
    m_sTracker.m_nTrackingState = 1;
    m_sTracker.m_nFollowReference =
        GetPropertyValue<int32_t>(KzoParams::DriftSettings::kFollowReference).value_or(0) != 0 ? 1 : 0;
}

// Swaps the reference page while tracking runs, keeping centre, radius, margin and image count. It
// does nothing unless the tracking state is 1.
void CDriftSettingsItem::ChangeDriftRefPage(CKyvPage* pPage)
{
    if (m_sTracker.m_nTrackingState != 1)
        return;
    m_sTracker.m_nRefreshPending = 0;
    m_sTracker.m_nWindowSize = 2 * m_sTracker.m_nRefRadius + 1;
    CopyRefImage(pPage);
}

void CDriftSettingsItem::GetRefRgnCenterValues()
{
    m_sTrack.m_nRefCenterX = GetPropertyValue<int32_t>(KzoParams::DriftSettings::kReferenceCentreX).value_or(0);
    m_sTrack.m_nRefCenterY = GetPropertyValue<int32_t>(KzoParams::DriftSettings::kReferenceCentreY).value_or(0);
}

void CDriftSettingsItem::UpdateRefImage()
{
    if (GetPropertyValue<int32_t>(KzoParams::DriftSettings::kDriftMode).value_or(0) != DRIFT_MODE_TRACKING ||
        m_pRefSourcePage == nullptr)
        return;
    // The centre is read from the parameters only while there is no reference image; later
    // m_sTrack may hold a centre moved by TrackImage, which reading again would undo.
    if (m_pRefImage == nullptr)
        GetRefRgnCenterValues();
    // The source page may be dropped by what follows: keep it for the two steps.
    PageRef pSource = HoldPage(m_pRefSourcePage.get());
    DoTracking(m_sTrack.m_nRefCenterX, m_sTrack.m_nRefCenterY, pSource.get());
    CopyRefImageFromPreviousImage(m_sTrack.m_nRefCenterX, m_sTrack.m_nRefCenterY, pSource.get());
    if (CScanAreaWindowItem* pWindow = GetWindow())
        pWindow->OnDriftRefImageUpdate();
}

// --- Tracking ---

int CDriftSettingsItem::TrackImage(int nTrack, int32_t& dx, int32_t& dy, CKyvPage* pPage)
{
    m_sTracker.m_nFollowReference =
        GetPropertyValue<int32_t>(KzoParams::DriftSettings::kFollowReference).value_or(0) != 0 ? 1 : 0;
    if (nTrack == 0) {
        m_sTracker.m_nRefRadius = m_sTrack.m_nRefRadius;
        m_sTracker.m_nRefCenterX = dx;
        m_sTracker.m_nRefCenterY = dy;
        m_sTracker.m_nRefreshPending = 1;
        return 0;
    }
    if (pPage == nullptr)
        return 0;
    if (m_sTracker.m_nRefreshPending != 0) {
        m_sTracker.m_nWindowSize = 2 * m_sTracker.m_nRefRadius + 1;
        m_sTracker.m_nRefreshPending = 0;
        m_sTracker.m_nImageCount = 0;
        return 0;   // this image only sizes the window
    }
    // A page with an axis mirrored against the reference is not searched. dx and dy keep the
    // caller's values, and the 0 returned tells it not to use them.
    if (DriftItemSign(pPage->GetXScale()) != DriftItemSign(m_sTracker.m_fRefXScale) ||
        DriftItemSign(pPage->GetYScale()) != DriftItemSign(m_sTracker.m_fRefYScale)) {
        m_sTracker.m_nTrackingValid = 0;
        return 0;
    }
    dx = 0;
    dy = 0;
    if (m_sTracker.m_pRefWindow == nullptr)
        return 0;
    const SDriftSearchPage page = DriftSearchPageOf(pPage);
    const int32_t r = m_sTracker.m_nRefRadius;
    const int32_t cx = m_sTracker.m_nRefCenterX;
    const int32_t cy = m_sTracker.m_nRefCenterY;
    const int32_t n = m_sTracker.m_nWindowSize;
    // Shrinks the margin to the room between the reference block and each page edge. Centre 30
    // with radius 16 leaves 14 pixels on the left, so a margin of 24 becomes 14; on a page 256
    // wide the right side would leave 209. A negative result means that the block itself does not
    // fit.
    const int64_t llMargin = std::min({int64_t{m_sTracker.m_nSearchMargin}, int64_t{cx} - r, int64_t{cy} - r,
                                       int64_t{page.nWidth} - cx - r - 1, int64_t{page.nHeight} - cy - r - 1});
    const int32_t m = static_cast<int32_t>(std::clamp<int64_t>(llMargin, -1, INT32_MAX));
    // Stored because UpdateCurImage derives the block's corner from it. A reduced margin stays in
    // force until a new reference start sets it again.
    m_sTracker.m_nSearchMargin = m;
    // -1 stands for no match, so a search that ends early cannot leave an older index or error
    // behind.
    m_nBestMatchIndex = -1;
    m_sTracker.m_llBestMatchError = -1;
    if (m < 0 || n != 2 * r + 1)
        return 0;   // the window does not fit the page at all
    const size_t nValues = static_cast<size_t>(n) * static_cast<size_t>(n);
    const SDriftSearchResult best =
        DriftFindBestMatch(std::span<const int32_t>(m_sTracker.m_pRefWindow.get(), nValues), n, page, cx - r, cy - r,
                           m, kDriftItemRules);
    if (!best.bFound)
        return 0;
    m_nBestMatchIndex = best.nBestIndex;
    m_sTracker.m_llBestMatchError = best.llBestError;
    const int32_t nSide = 2 * m + 1;
    // Takes the index apart as DriftFindBestMatch built it: with m = 10, index 181 gives i = 181 %
    // 21 = 13 and j = 181 / 21 = 8, so dx = 3 and dy = -2. A match in the middle gives 0 and 0.
    const int32_t iBest = best.nBestIndex % nSide;
    const int32_t jBest = best.nBestIndex / nSide;
    UpdateCurImage(pPage, iBest, jBest);
    dx = iBest - m;
    dy = jBest - m;
    m_sTracker.m_nImageCount += 1;
    // Keeps the error of the first match after a new reference page, which had set it to -1; this
    // is the value the drift log writes.
    if (m_sTracker.m_llFirstMatchError < 0 && m_sTracker.m_llBestMatchError >= 0)
        m_sTracker.m_llFirstMatchError = m_sTracker.m_llBestMatchError;
    if (m_sTracker.m_nFollowReference != 0) {
        // Moves the requested centre, not the one in m_sTracker, so that the next UpdateRefImage
        // cuts the window where the matched block now lies.
        m_sTrack.m_nRefCenterX += dx;
        m_sTrack.m_nRefCenterY += dy;
    }
    return 1;
}

// A true result has side effects: the search window is dropped and a started log gets its closing
// line. A null page counts as unchanged.
bool CDriftSettingsItem::IsPageConfigurationChangedFromRefPage(CKyvPage* pPage)
{
    if (pPage == nullptr)
        return false;
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    const int64_t cx = m_sTracker.m_nRefCenterX;
    const int64_t cy = m_sTracker.m_nRefCenterY;
    const int64_t r = m_sTracker.m_nRefRadius;
    const bool bChanged =
        pPage->GetSource() != m_sTracker.m_nRefImageSource || rc.width != m_sTracker.m_nRefImageWidth ||
        rc.height != m_sTracker.m_nRefImageHeight ||
        std::fabs(static_cast<double>(m_sTracker.m_fRefImageAngle) - pPage->GetAngle()) > kDriftItemMaxAngle ||
        !DriftItemRatioWithin(m_sTracker.m_fRefXScale, pPage->GetXScale(), 0.95, 1.95) ||
        !DriftItemRatioWithin(m_sTracker.m_fRefYScale, pPage->GetYScale(), 0.95, 1.95) ||
        !DriftItemRatioWithin(m_sTracker.m_fRefXOffset, pPage->GetXOffset(), 0.95, 1.05) ||
        !DriftItemRatioWithin(m_sTracker.m_fRefYOffset, pPage->GetYOffset(), 0.95, 1.05) || cx + r >= rc.width ||
        cy + r >= rc.height || cx < r || cy < r;
    if (!bChanged)
        return false;
    m_sTracker.m_pRefWindow.reset();
    OnDriftCorrectionStopped();
    return true;
}

// Tests whether two pages agree closely enough for one to serve as reference for the other, and
// changes no state. The angles may differ by up to 5 degrees, and an offset of 0 matches only
// another 0.
bool CDriftSettingsItem::ComparePageParams(CKyvPage* pA, CKyvPage* pB)
{
    if (pA == nullptr || pB == nullptr)
        return false;
    tagRECT_SIZE rcA;
    tagRECT_SIZE rcB;
    pA->GetPageRect(rcA);
    pB->GetPageRect(rcB);
    return pA->GetSource() == pB->GetSource() && rcA.width == rcB.width && rcA.height == rcB.height &&
           std::fabs(static_cast<double>(pA->GetAngle()) - pB->GetAngle()) <= kDriftItemMaxAngle &&
           DriftItemRatioWithin(pA->GetXScale(), pB->GetXScale(), 0.95, 1.05) &&
           DriftItemRatioWithin(pA->GetYScale(), pB->GetYScale(), 0.95, 1.05) &&
           DriftItemRatioWithin(pA->GetXOffset(), pB->GetXOffset(), 0.95, 1.05) &&
           DriftItemRatioWithin(pA->GetYOffset(), pB->GetYOffset(), 0.95, 1.05);
}

void CDriftSettingsItem::UpdateDisplayTrack(CKyvPage* pPage)
{
    int32_t dx = 0;
    int32_t dy = 0;
    // TrackImage runs only in tracking state 1. Any result but 1 means there is no usable shift,
    // which includes a null page, so the page is read only after this test.
    if (m_sTracker.m_nTrackingState != 1 || TrackImage(1, dx, dy, pPage) != 1)
        return;
    const float fTheta = pPage->GetAngle() * kDriftItemDegToRad;
    // Pixels become lengths through the scales, then the vector is turned by the page angle: at 90
    // degrees a shift of 3 nm along the image's X becomes 3 nm along Y.
    const double ex = static_cast<double>(dx) * pPage->GetXScale();
    const double ey = static_cast<double>(dy) * pPage->GetYScale();
    const double rx = ex * std::cos(fTheta) - ey * std::sin(fTheta);
    const double ry = ex * std::sin(fTheta) + ey * std::cos(fTheta);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetDoubleParam(KzoParams::DriftSettings::kDisplacementX, rx, &sender);
    SetDoubleParam(KzoParams::DriftSettings::kDisplacementY, ry, &sender);
    CalculateVectorDrift(true, rx, ry);
}

// Adds a displacement to the present drift and, in offset mode, gives the scan processor an end
// point on the border of its range. For a tracked displacement the velocity is worked out anew,
// otherwise the stored one is used. Without a window or scan processor nothing happens, not even a
// log line.
void CDriftSettingsItem::CalculateVectorDrift(bool bTracked, double dx, double dy)
{
    CScanAreaWindowItem* pWindow = GetWindow();
    CScanProcessor* pProc = pWindow != nullptr ? pWindow->GetScanProcessorItem() : nullptr;
    if (pProc == nullptr)
        return;
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        pHix->AbortDriftCorrectionSweep();
    double cx = 0.0;
    double cy = 0.0;
    pProc->GetCurXYDriftValues(cx, cy);
    const double tx = cx + dx;
    const double ty = cy + dy;
    pWindow->OnTotalDriftUpdate(3, tx, ty);

    SSenderInfo sender{KZO_SENDER_SELF, -1};
    const bool bOffsetMode = GetPropertyValue<int32_t>(KzoParams::DriftSettings::kOffsetMode).value_or(0) == 1;
    double vx = GetPropertyValue<double>(KzoParams::DriftSettings::kVelocityX).value_or(0.0);
    double vy = GetPropertyValue<double>(KzoParams::DriftSettings::kVelocityY).value_or(0.0);
    if (bTracked) {
        const double T = pWindow->GetScanFrameDriftTime();
        // A zero frame time would mean dividing by zero; the stored velocity then serves for the
        // speed and the end point.
        if (T == 0.0) {
            ReportOnce(m_bReportedNoFrameTime, L"Drift correction: the frame time is 0, the drift velocity is kept.");
        } else {
            // In offset mode the measured shift counts as a remainder on top of the old velocity:
            // 2 nm in 100 s added to 0.05 nm/s gives 0.07 nm/s. Otherwise the velocity is the
            // measured one alone.
            const double vx0 = bOffsetMode ? vx : 0.0;
            const double vy0 = bOffsetMode ? vy : 0.0;
            vx = dx / T + vx0;
            vy = dy / T + vy0;
            SetDoubleParam(KzoParams::DriftSettings::kVelocityX, vx, &sender);
            SetDoubleParam(KzoParams::DriftSettings::kVelocityY, vy, &sender);
            // The local vx and vy keep the measured values, so the speed and the log below still
            // show them after the parameters return to 0.
            if (GetPropertyValue<int32_t>(KzoParams::DriftSettings::kOffsetMode).value_or(0) == 0) {
                // Each step's velocity stands alone: shown through the notifications, then held at 0.
                SetDoubleParam(KzoParams::DriftSettings::kVelocityX, 0.0, &sender);
                SetDoubleParam(KzoParams::DriftSettings::kVelocityY, 0.0, &sender);
            }
        }
    }
    SetDoubleParam(KzoParams::DriftSettings::kDriftSpeed, std::sqrt(vx * vx + vy * vy), &sender);

    if (bOffsetMode) {
        const double a = pProc->GetPropertyValue<double>(KzoParams::ScanProcessor::kXRange).value_or(0.0);
        const double b = pProc->GetPropertyValue<double>(KzoParams::ScanProcessor::kYRange).value_or(0.0);
        const double dXRoom = std::fabs(a) - std::fabs(tx);
        if (vx == 0.0 && vy == 0.0) {
            ReportOnce(m_bReportedNoVelocity, L"Drift correction: no drift velocity, the drift end point is kept.");
        } else if (dXRoom == 0.0) {
            ReportOnce(m_bReportedAtBorder, L"Drift correction: the drift lies on the X border, the end point is kept.");
        } else {
            // The slope of the remaining room is set against the slope of the velocity. From (0,
            // 0) with a = b = 10, Q is 1: velocity (2, 1) has slope 0.5 and goes to the X border
            // at (10, 5), velocity (1, 2) has slope 2 and goes to the Y border at (5, 10).
            const double Q = (std::fabs(b) - std::fabs(ty)) / dXRoom;
            // Without an X velocity the drift can only leave through the Y border.
            const bool bYBorder = vx == 0.0 || Q <= std::fabs(vy) / std::fabs(vx);
            double ex = 0.0;
            double ey = 0.0;
            if (bYBorder) {
                if (vy > 0.0) {
                    ex = tx + vx * (b - ty) / vy;
                    ey = b;
                } else if (vy < 0.0) {
                    ex = tx + vx * (-b - ty) / vy;
                    ey = -b;
                } else {
                    ex = a;
                    ey = -b;
                }
            } else if (vx > 0.0) {
                ex = a;
                ey = ty + vy * (a - tx) / vx;
            } else {
                ex = -a;
                ey = ty + vy * (-a - tx) / vx;
            }
            pProc->SetVectorDrift(ex, ey);
        }
    }
    UpdateDriftLog(dx, dy, vx, vy);
}

// --- Page events ---

void CDriftSettingsItem::OnRefImagePageNotify(int nCode, CKyvPage* pPage, SSenderInfo*)
{
    if (pPage == nullptr)
        return;
    CScanAreaWindowItem* pWindow = GetWindow();
    const int32_t nMode = GetPropertyValue<int32_t>(KzoParams::DriftSettings::kDriftMode).value_or(0);
    if (nCode == KZO_DRIFT_PAGE_CREATED) {
        if (m_pRefSourcePage != nullptr && !ComparePageParams(m_pRefSourcePage.get(), pPage))
            ClearDriftImagePages(true);
        // UpdateRefImage tests the mode and the source page itself. In tracking mode the first
        // reference is cut here, from a page completed before this one.
        if (m_pRefImage == nullptr)
            UpdateRefImage();
        if (nMode == DRIFT_MODE_TRACKING && m_pRefSourcePage != nullptr && IsPageConfigurationChangedFromRefPage(pPage)) {
            ClearDriftImagePages(true);
            if (pWindow != nullptr) {
                pWindow->OnDriftRefImageUpdate();
                pWindow->OnDriftUpdate();
                pWindow->ResetDriftValues();
            }
        }
        return;
    }
    if (nCode != KZO_DRIFT_PAGE_COMPLETE)
        return;
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    const bool bComplete = pPage->GetCompletedLineCount() == rc.height;
    if (nMode != DRIFT_MODE_OFF) {
        if (!bComplete)
            return;
        if (nMode == DRIFT_MODE_TRACKING) {
            // When the reference follows, it is cut anew from the previous page at the moved
            // centre, so each shift is measured from page to page and not from the first one.
            if (m_sTracker.m_nFollowReference != 0)
                UpdateRefImage();
            // Tracking that starts with no held page needs two completed pages. DoTracking leaves
            // this one to size the window, it is kept as source at the end, the next created page
            // has the reference cut from it, and that page's completion gives the first shift.
            if (m_sTracker.m_nTrackingState != 1 && m_pRefImage == nullptr) {
                GetRefRgnCenterValues();
                DoTracking(m_sTrack.m_nRefCenterX, m_sTrack.m_nRefCenterY, pPage);
            } else {
                m_sTracker.m_nTrackingState = 1;
            }
            UpdateDisplayTrack(pPage);
        } else if (nMode == DRIFT_MODE_VECTOR) {
            CalculateVectorDrift(false,
                                 GetPropertyValue<double>(KzoParams::DriftSettings::kDisplacementX).value_or(0.0),
                                 GetPropertyValue<double>(KzoParams::DriftSettings::kDisplacementY).value_or(0.0));
        }
        if ((nMode == DRIFT_MODE_TRACKING || nMode == DRIFT_MODE_VECTOR) && pWindow != nullptr)
            pWindow->OnDriftUpdate();
    }
    // Comes last because UpdateRefImage above must still find the previous page. Pages are also
    // kept while the mode is off, so that tracking switched on later can have a source at once.
    if (bComplete && (nMode == DRIFT_MODE_OFF || nMode == DRIFT_MODE_TRACKING))
        CopyPageForRefImage(pPage);
}

void CDriftSettingsItem::UpdateImageDriftInfo(CKyvPage* pPage)
{
    auto* pImage = dynamic_cast<CImageDataPage*>(pPage);
    if (pImage == nullptr)
        return;
    pImage->m_sImageDriftHeader.ftStartTime = platform::FileTimeNow();
    // The count stays 0 when the drift mode is off or no scan processor is found; the seven values
    // are then not written.
    pImage->m_sImageDriftHeader.nCount = 0;
    CScanAreaWindowItem* pWindow = GetWindow();
    CScanProcessor* pProc = pWindow != nullptr ? pWindow->GetScanProcessorItem() : nullptr;
    if (GetPropertyValue<int32_t>(KzoParams::DriftSettings::kDriftMode).value_or(0) == DRIFT_MODE_OFF ||
        pProc == nullptr)
        return;
    pImage->m_sImageDriftHeader.nCount =
        GetPropertyValue<int32_t>(KzoParams::DriftSettings::kOffsetMode).value_or(0) == 1 ? 2 : 1;
    const double dProcX =
        pProc->GetSubPropertyValue<double>(KzoParams::DriftSettings::kVelocityX, KzoParams::Control::kValue)
            .value_or(0.0);
    const double dProcY =
        pProc->GetSubPropertyValue<double>(KzoParams::DriftSettings::kVelocityY, KzoParams::Control::kValue)
            .value_or(0.0);
    // The order is frame time, displacement X and Y, the velocity read from the scan processor,
    // then this item's own velocity. The conversion to float keeps about seven digits.
    const double values[7] = {pWindow->GetScanFrameDriftTime(),
                              GetPropertyValue<double>(KzoParams::DriftSettings::kDisplacementX).value_or(0.0),
                              GetPropertyValue<double>(KzoParams::DriftSettings::kDisplacementY).value_or(0.0),
                              dProcX,
                              dProcY,
                              GetPropertyValue<double>(KzoParams::DriftSettings::kVelocityX).value_or(0.0),
                              GetPropertyValue<double>(KzoParams::DriftSettings::kVelocityY).value_or(0.0)};
    for (size_t n = 0; n < 7; ++n)
        pImage->m_sImageDrift.fValues[n] = static_cast<float>(values[n]);
}

void CDriftSettingsItem::OnDriftModeChanged(int32_t nMode, SSenderInfo* pSender)
{
    // For a mode set with a controller, file or build sender, the pages and the tracking state
    // stay as they are. A null sender is handled like any other change.
    if (pSender != nullptr && (pSender->nSender == KZO_SENDER_CONTROLLER || pSender->nSender == KZO_SENDER_FILE ||
                               pSender->nSender == KZO_SENDER_BUILD))
        return;
    CScanAreaWindowItem* pWindow = GetWindow();
    switch (nMode) {
    case DRIFT_MODE_TRACKING:
        // While imaging runs the held page is dropped, so the reference comes from a page
        // completed after the switch. Otherwise it is kept for the next page created.
        if (m_pRefSourcePage != nullptr && pWindow != nullptr && pWindow->IsImagingProcRunning())
            ClearDriftImagePages(true);
        break;
    case DRIFT_MODE_OFF:
    case DRIFT_MODE_VECTOR:
        ClearDriftImagePages(true);
        if (pWindow != nullptr) {
            pWindow->OnDriftRefImageUpdate();
            pWindow->OnDriftUpdate();
        }
        m_sTracker.m_nTrackingState = 0;
        if (nMode == DRIFT_MODE_VECTOR &&
            GetPropertyValue<int32_t>(KzoParams::DriftSettings::kOffsetMode).value_or(0) == 1) {
            // Vector mode applies the displacement after every completed page, so a value left
            // over from tracking would be added again and again.
            SetDoubleParam(KzoParams::DriftSettings::kDisplacementX, 0.0, pSender);
            SetDoubleParam(KzoParams::DriftSettings::kDisplacementY, 0.0, pSender);
        }
        break;
    default:
        break;
    }
}

void CDriftSettingsItem::StopDriftCorrection()
{
    // OnDriftModeChanged does not turn this sender away, so a mode change that reaches it from
    // here also clears the pages and the tracking state.
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetIntPropertyValue(KzoParams::DriftSettings::kDriftMode, 0, &sender);
}

void CDriftSettingsItem::OnProcedureStart()
{
    CExternalVirtualHW::OnProcedureStart();
    m_sTracker.m_nTrackingState = 0;
}

void CDriftSettingsItem::OnProcedureStop()
{
    OnDriftCorrectionStopped();
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        pHix->AbortDriftCorrectionSweep();
    // The source page survives the stop, so the next run in tracking mode can cut its reference
    // from the last page kept.
    ClearDriftImagePages(false);
    CExternalVirtualHW::OnProcedureStop();
}

bool CDriftSettingsItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                       SSenderInfo* pSender)
{
    const bool bResult = CExternalVirtualHW::OnSetProperty(nID, nCompositeID, param, args, pSender);
    if (nCompositeID == -1) {
        switch (nID) {
        case 100:
            OnDriftModeChanged(param.m_vtValue.GetValue<int32_t>(), pSender);
            break;
        case 112:
            // Only noted here: the tracker keeps its margin and radius until a reference is next
            // started.
            m_sTrack.m_nSearchRadius = param.m_vtValue.GetValue<int32_t>();
            break;
        case 113:
            m_sTrack.m_nRefRadius = param.m_vtValue.GetValue<int32_t>();
            break;
        default:
            break;
        }
    }
    // A value that came from the controller is not passed to UpdateHWProperty, and neither is one
    // without a sender.
    if (args.bMarkModified && pSender != nullptr && pSender->nSender != KZO_SENDER_CONTROLLER)
        UpdateHWProperty(nID);
    return bResult;
}

// --- Drift log ---

void CDriftSettingsItem::WriteLog(const std::string& strText)
{
    if (m_pLog == nullptr)
        return;
    std::string strOut;
    strOut.reserve(strText.size() + 16);
    for (char c : strText) {
        // The file is opened in binary mode, so line ends become CR LF here. Text passed in must
        // use a bare line feed, or the carriage return would be written twice.
        if (c == '\n')
            strOut += '\r';
        strOut += c;
    }
    m_pLog->write(strOut.data(), static_cast<std::streamsize>(strOut.size()));
    m_pLog->flush();
}

void CDriftSettingsItem::CreateDriftLog()
{
    if (m_pLog != nullptr)
        return;
    const std::wstring strWorking = KzoInterface::GetWorkingFolderPath();
    if (strWorking.empty()) {
        ReportOnce(m_bReportedNoLogFolder, L"Drift correction: no working folder, the drift log is not written.");
        return;
    }
    const std::filesystem::path folder = platform::FromStoredPath(strWorking) / "Drift";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        std::filesystem::create_directories(folder, ec);
    const SYSTEMTIME now = platform::LocalTime();
    const std::wstring strName =
        platform::Format(L"Drift_Log_%2d_%s_%02d_%02d_%02d_%02d.log", static_cast<int>(now.wYear),
                         platform::MonthAbbreviation(now.wMonth), static_cast<int>(now.wDay),
                         static_cast<int>(now.wHour), static_cast<int>(now.wMinute), static_cast<int>(now.wSecond));
    auto pLog = std::make_unique<std::ofstream>(folder / strName, std::ios::binary | std::ios::trunc);
    if (!pLog->is_open())
        return;   // the lines are skipped until a later one can create it
    m_pLog = std::move(pLog);
}

void CDriftSettingsItem::UpdateDriftLog(double dx, double dy, double vx, double vy)
{
    CreateDriftLog();
    if (m_pLog == nullptr)
        return;
    const SYSTEMTIME now = platform::LocalTime();
    // The banner is written once per start. OnDriftCorrectionStopped clears the flag but leaves
    // the file open, so a restart adds a new banner to the same file.
    if (!m_bLogStarted) {
        const std::string strDate = platform::Format("%02d %s %d", static_cast<int>(now.wDay),
                                                     DriftItemMonthName(now.wMonth), static_cast<int>(now.wYear));
        const std::string strStamp =
            platform::Format("%s %02d:%02d:%02ds", strDate.c_str(), static_cast<int>(now.wHour),
                             static_cast<int>(now.wMinute), static_cast<int>(now.wSecond));
        WriteLog(platform::Format("\n\t\t***********Drift Correction Started on %s *********\n", strStamp.c_str()));
        WriteLog("\n\t System Time \t Image Count \t ErrorX \t ErrorY \t\t Drift Error \t PixelFitPoint \t\t XRate "
                 "\t\t YRate");
        WriteLog("\n\t " + std::string(86, '-') + "\n\n");
        m_bLogStarted = true;
    }
    const std::string strTime = platform::Format("%02d:%02d:%02d", static_cast<int>(now.wHour),
                                                 static_cast<int>(now.wMinute), static_cast<int>(now.wSecond));
    int nImageCount = 0;
    if (CScanAreaWindowItem* pWindow = GetWindow())
        nImageCount = pWindow->GetPropertyValue<int32_t>(KzoParams::ScanAreaWindow::kImageCount).value_or(0);
    CUtility utility;
    const std::string strDx = DriftItemNarrow(utility.PhysUnit(dx, L"m", -1, 2));
    const std::string strDy = DriftItemNarrow(utility.PhysUnit(dy, L"m", -1, 2));
    const int64_t llError = m_sTracker.m_llFirstMatchError;
    if (GetPropertyValue<int32_t>(KzoParams::DriftSettings::kOffsetMode).value_or(0) == 1) {
        const std::string strVx = DriftItemNarrow(utility.PhysUnit(vx, L"m/s", -1, 2));
        const std::string strVy = DriftItemNarrow(utility.PhysUnit(vy, L"m/s", -1, 2));
        WriteLog(platform::Format("\n\t %s \t\t %d \t\t %s \t %s \t\t %I64d \t %d \t\t %s \t\t %s", strTime.c_str(),
                                  nImageCount, strDx.c_str(), strDy.c_str(), llError, m_nBestMatchIndex,
                                  strVx.c_str(), strVy.c_str()));
    } else {
        WriteLog(platform::Format("\n\t %s \t\t %d \t\t %s \t %s \t\t %I64d \t %d ", strTime.c_str(), nImageCount,
                                  strDx.c_str(), strDy.c_str(), llError, m_nBestMatchIndex));
    }
}

void CDriftSettingsItem::OnDriftCorrectionStopped()
{
    // A second stop, such as a changed page followed by the end of the procedure, adds no second
    // closing line, and a stop without a banner adds none at all.
    if (!m_bLogStarted)
        return;
    WriteLog("\n\t\t**********Drift Correction Stopped********\n\n\n\n\n");
    m_bLogStarted = false;
}

void CDriftSettingsItem::CloseDriftLog()
{
    m_pLog.reset();
}
