/*
 * Turns typed values and model values into consistent numbers for the scan page and picks the
 * parameters they are bound to. The timing methods end in the limits of Finish, which rest on the
 * frequency and points per line held by the object, so both must be set before a timing call. The
 * other rules are static and work on their arguments alone. Results come back as small records or
 * plain values, and applying them is left to the caller.
 */
#include "app/ScanPageModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/LWorkspaces.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/VtUtil.h"
#include "platform/Format.h"

namespace App {

namespace {

using namespace KzoParams::ScanAreaWindow;

// These four tables are indexed by EEditTarget, so the order must stay scan rectangle, line,
// region in each of them.
constexpr int32_t kSizeParams[] = {kScanSize, kLineSize, kRegionSize};
constexpr int32_t kXParams[] = {kXOffset, kLineXOffset, kRegionXOffset};
constexpr int32_t kYParams[] = {kYOffset, kLineYOffset, kRegionYOffset};
constexpr int32_t kAngleParams[] = {kRotation, kLineRotation, kRegionRotation};

int Target(int nTarget)
{
    // An unknown target falls to the nearest valid index instead of reading past a table.
    return std::clamp(nTarget, 0, 2);
}

}  // namespace

double ScanPageModel::MinLineTime() const
{
    // The negated comparison also catches NaN. With the default 256 points at 20000 Hz the result
    // is 0.0128 s.
    if (!(m_dFrequency > 0.0) || !std::isfinite(m_dFrequency) || m_nPointsPerLine <= 0)
        return 0.0;
    return m_nPointsPerLine / m_dFrequency;
}

SScanTiming ScanPageModel::Finish(double dSize, double dLineTime, bool bCapMaximum) const
{
    // The order matters: an infinite or NaN time becomes the maximum, then the clock's minimum
    // applies, then the cap, so the cap wins if the minimum lies above it. The speed is derived
    // last from the corrected time, which keeps size = speed x time.
    double t = std::isfinite(dLineTime) ? dLineTime : kMaxLineTime;
    t = std::max(t, MinLineTime());
    if (bCapMaximum)
        t = std::min(t, kMaxLineTime);
    // Without a pixel clock the minimum is 0: a zero line time would give an infinite speed.
    if (!(t > 0.0))
        t = kMaxLineTime;
    return {t, dSize / t};
}

SScanTiming ScanPageModel::SizeChanged(double dSize, int nSpeedMode, double dSpeed, double dLineTime) const
{
    if (nSpeedMode == kLineTimeFixed)
        return Finish(dSize, dLineTime, true);
    // A size of 10 um at 5 um/s gives 2 s. The zero test avoids a division by zero.
    const double t = dSpeed == 0.0 ? MinLineTime() : dSize / dSpeed;
    return Finish(dSize, t, true);
}

SScanTiming ScanPageModel::SpeedTyped(double dSize, double dSpeed) const
{
    return Finish(dSize, dSpeed == 0.0 ? kMaxLineTime : dSize / dSpeed, true);
}

SScanTiming ScanPageModel::SpeedFromModel(double dSize, double dSpeed) const
{
    // No cap here, unlike a typed speed: 10 um at 0.05 um/s stays at 200 s, while SpeedTyped would
    // shorten it to 100 s and raise the speed to 0.1 um/s.
    return Finish(dSize, dSpeed == 0.0 ? MinLineTime() : dSize / dSpeed, false);
}

SScanTiming ScanPageModel::LineTimeTyped(double dSize, double dLineTime) const
{
    // A typed 0 means the fastest line the clock allows. Without a usable clock it goes on to
    // Finish, which turns it into the maximum.
    if (dLineTime == 0.0 && MinLineTime() > 0.0)
        return {MinLineTime(), dSize / MinLineTime()};
    return Finish(dSize, dLineTime, true);
}

bool ScanPageModel::UpdateTipChecked(double dLineTime, int nRunningKind)
{
    const bool bImaging = nRunningKind == CLWorkspaces::kKindImageScan || nRunningKind == CLWorkspaces::kKindMultiPassScan;
    // The tolerance absorbs rounding: 0.9999995 s counts as 1 s, 0.99 s does not.
    const bool bBelow =
        dLineTime < kTipUpdateLineTime && std::fabs(dLineTime - kTipUpdateLineTime) > kTipUpdateTolerance;
    return !(bImaging && bBelow);
}

SRangeLimits ScanPageModel::RangeLimits(double dWidth, double dHeight)
{
    // Positions are centred on zero. A width of 100 um allows sizes from 10 nm to 100 um and X
    // from -50 to 50 um; the height limits Y alone.
    return {dWidth * kMinSizeOfRange, dWidth, -dWidth / 2.0, dWidth / 2.0, -dHeight / 2.0, dHeight / 2.0};
}

std::wstring ScanPageModel::EngLength(double dValue)
{
    const wchar_t prefix = CVtUtil::_ConvertToEngUnit(dValue);
    return platform::Format(L"%.2f %c%s", dValue, prefix, L"m");
}

std::wstring ScanPageModel::RangeLabel(double dZoomFactor, double dWidth, double dHeight)
{
    const std::wstring strWidth = EngLength(dWidth);
    const std::wstring strHeight = EngLength(dHeight);
    return platform::Format(L"  x %.2f (Max Area: %s X %s)", dZoomFactor, strWidth.c_str(), strHeight.c_str());
}

void ScanPageModel::FineOffsetStep(int nDirection, double dIncrementPercent, double dWidth, double dAngle, double& dX,
                                   double& dY)
{
    const double step = dIncrementPercent / 100.0 * dWidth;
    double x = 0.0;
    double y = 0.0;
    switch (nDirection) {
    case 0: y = step; break;
    case 1: y = -step; break;
    case 2: x = -step; break;
    case 3: x = step; break;
    default: break;
    }
    // Counter-clockwise turn of the step: 10 percent of 10 um, direction up, at 90 degrees gives X
    // -1 um and Y about 0. The outputs are overwritten, not added to, and an unknown direction
    // gives a zero step.
    const double a = dAngle * std::numbers::pi / 180.0;
    dX = x * std::cos(a) - y * std::sin(a);
    dY = x * std::sin(a) + y * std::cos(a);
}

float ScanPageModel::Rotate(float fAngle, int nKind, float fIncrement)
{
    switch (nKind) {
    case 0: fAngle -= fIncrement; break;
    case 1: fAngle += fIncrement; break;
    default: fAngle = 0.0f; break;
    }
    // The angle stops at the limit and does not wrap: 175 plus 10 gives 180.
    return std::clamp(fAngle, -kMaxAngle, kMaxAngle);
}

float ScanPageModel::LineAngleParam(float fWindowAngle, float fScanAngle)
{
    float fAngle = fWindowAngle + fScanAngle;
    CILUtility::ValidateAngle(fAngle);
    return fAngle;
}

float ScanPageModel::WindowLineAngle(float fLineParam, float fScanAngle)
{
    return fLineParam - fScanAngle;
}

int ScanPageModel::ZoomTrackValue(double dFactor)
{
    if (!(dFactor > 0.0) || !std::isfinite(dFactor))
        return 0;
    // Rounded to the nearest step: 1.44 gives 2, 1.0 gives 0 and 0.5 gives -4.
    return static_cast<int>(std::lround(std::log(dFactor) / std::log(kZoomStep)));
}

double ScanPageModel::EstimatedRegionPoints(int nSpacingIndex, double dRegionWidth, double dRegionHeight,
                                            double dScanWidth, double dScanHeight, int nXResolution, int nYResolution)
{
    // The spacing is 2^index scan pixels, so one index more doubles both steps and quarters the
    // estimate.
    const double spacing = std::ldexp(1.0, std::clamp(nSpacingIndex, 0, kSpacingCount - 1));
    const double stepX = spacing * dScanWidth / std::max(nXResolution, 1);
    const double stepY = spacing * dScanHeight / std::max(nYResolution, 1);
    // A scan without a size has no grid. The 0 returned makes ValidateSpacing keep the index it
    // was given.
    if (!(stepX > 0.0) || !(stepY > 0.0))
        return 0.0;
    return (std::fabs(dRegionWidth) / stepX) * (std::fabs(dRegionHeight) / stepY);
}

int ScanPageModel::ValidateSpacing(int nSpacingIndex, double dRegionWidth, double dRegionHeight, double dScanWidth,
                                   double dScanHeight, int nXResolution, int nYResolution)
{
    int nIndex = std::clamp(nSpacingIndex, 0, kSpacingCount - 1);
    // Only coarser spacings are tried. A 5 x 5 um region in a 10 x 10 um scan of 256 x 256 points
    // has 256 grid points at index 3 and 64 at index 4, so a request of 0 ends at 4.
    while (nIndex < kSpacingCount - 1 &&
           EstimatedRegionPoints(nIndex, dRegionWidth, dRegionHeight, dScanWidth, dScanHeight, nXResolution,
                                 nYResolution) > kMaxRegionPoints)
        ++nIndex;
    return nIndex;
}

std::wstring ScanPageModel::SpacingText(int nIndex)
{
    return platform::Format(L"1:%d", 1 << std::clamp(nIndex, 0, kSpacingCount - 1));
}

std::wstring ScanPageModel::LinePointText(int nIndex)
{
    // The clamp comes first because LinePointCount shifts by the index unchecked.
    return platform::Format(L"%d", LinePointCount(std::clamp(nIndex, 0, kLinePointCounts - 1)));
}

int ScanPageModel::EditTarget(int nMouseAction, int nSpecMode)
{
    if (nMouseAction != 1)
        return kScanRect;
    if (nSpecMode == 1)
        return kSpecLine;
    if (nSpecMode == 2)
        return kSpecRegion;
    return kScanRect;
}

int32_t ScanPageModel::SizeParam(int nTarget)
{
    return kSizeParams[Target(nTarget)];
}

int32_t ScanPageModel::XParam(int nTarget)
{
    return kXParams[Target(nTarget)];
}

int32_t ScanPageModel::YParam(int nTarget)
{
    return kYParams[Target(nTarget)];
}

int32_t ScanPageModel::AngleParam(int nTarget)
{
    return kAngleParams[Target(nTarget)];
}

SBindingRoute ScanPageModel::Route(const SSenderInfo* pSender, intptr_t nWindow, intptr_t nPage)
{
    SBindingRoute route;
    // Without a sender the defaults stay: the value goes to both window and control.
    if (pSender == nullptr || pSender->nSender == 0)
        return route;
    route.bFromWindow = pSender->nSender == nWindow;
    route.bPushWindow = pSender->nSender != nWindow;
    route.bPushControl = pSender->nSender != nPage;
    return route;
}

SDriftPixels ScanPageModel::DriftPixels(double dRadius, double dScanSize, int nPointsPerLine, bool bSearch)
{
    SDriftPixels result;
    result.dRadius = dRadius;
    if (!(dScanSize > 0.0) || !std::isfinite(dScanSize) || nPointsPerLine <= 0 || !std::isfinite(dRadius)) {
        result.bWrite = false;
        return result;
    }
    // Compare before the cast: a huge radius must not overflow the integer.
    const double dPixels = nPointsPerLine * dRadius / dScanSize;
    if (dPixels > nPointsPerLine) {
        result.nPixels = nPointsPerLine;
        result.dRadius = dScanSize / 2.0;
        result.bRadiusChanged = true;
    } else if (!(dPixels >= 1.0)) {
        // Also taken for a negative radius. For 256 points over 10 um, a radius of 0.01 um is
        // 0.256 pixels and becomes 1.
        result.nPixels = 1;
        const double dPixelSize = dScanSize / nPointsPerLine;
        result.dRadius = bSearch ? 3.0 * dPixelSize : dPixelSize;
        result.bRadiusChanged = true;
    } else {
        // The fraction is dropped: 1 um in that scan is 25.6 pixels, stored as 25 with 50 in the
        // edit, while the radius stays as given.
        result.nPixels = static_cast<int>(dPixels);
    }
    result.nPixelEdit = 2 * result.nPixels;
    return result;
}

int ScanPageModel::DriftCentrePixel(double dPixel, int nResolution)
{
    if (nResolution <= 0 || !std::isfinite(dPixel))
        return 0;
    // Limited before the cast so that a huge value cannot overflow; with a resolution of 256,
    // 300.7 gives 255.
    return static_cast<int>(std::clamp(dPixel, 0.0, static_cast<double>(nResolution - 1)));
}

SDriftControls ScanPageModel::DriftControls(int nMode, int nOffsetRadio)
{
    SDriftControls controls;
    switch (nMode) {
    case kDriftAuto:
        controls.bOffsetAndPrevious = true;
        controls.bAreaSelection = true;
        controls.bResetValues = true;
        break;
    case kDriftManual:
        controls.bValueEdits = true;
        controls.bVectorEdits = nOffsetRadio != 0;
        controls.bOffsetAndPrevious = true;
        break;
    // Off and unknown modes share this branch, which leaves manual as the one mode that keeps the
    // values.
    default:
        controls.bResetValues = true;
        break;
    }
    return controls;
}

SCumulativeDrift ScanPageModel::CumulativeDrift(int nFlags, double dX, double dY, double dEditX, double dEditY)
{
    SCumulativeDrift drift;
    // Flags 9, for example, take X from the report and Y from the edit, check the fit and forward
    // the values.
    drift.dX = (nFlags & kDriftXValid) != 0 ? dX : dEditX;
    drift.dY = (nFlags & kDriftYValid) != 0 ? dY : dEditY;
    drift.bCheckFit = (nFlags & kDriftNoFitCheck) == 0;
    drift.bForward = (nFlags & kDriftForward) != 0;
    // Tested on the values chosen above, so a nonzero edit value also shows the range.
    drift.bShowRange = drift.dX != 0.0 || drift.dY != 0.0;
    return drift;
}

}  // namespace App
