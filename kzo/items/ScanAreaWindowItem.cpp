/*
 * Keeps a scan window's geometry as numbered parameters and converts between pixels and physical
 * positions with it. GetScanAreaSettings gathers size, offsets, rotation, aspect ratio and
 * resolutions into one record, from which the conversions, edges, increments and spectroscopy
 * points are computed. OnSetProperty routes a change to storage, hardware and the output pin, and
 * SetDerived writes computed values back as properties. The base's list owns the embedded settings
 * items; the fields here are plain pointers that AddEmbeddedItem sets and RemoveEmbeddedItem
 * clears. Pin data enters through Execute, which moves the tip or notifies the display.
 */
#include "kzo/items/ScanAreaWindowItem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/HistoryItem.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/YodInterface.h"

namespace {

// Single-precision degrees to radians, as the controller's geometry computes it.
constexpr float kSawDegToRad = 0.0174532952f;
// Equals what SetConversions stores for a source with a range of 10, and is restored when an input
// is disconnected.
constexpr double kSawDefaultConversion = 20.0;
// Value of nValue that asks Execute for a refresh of the settings; it works without a pin.
constexpr int kSawRefreshCode = 10001;

// A missing sender counts as outside here, while bOutsideSender in OnSetProperty is false for it.
// The answer decides whether a new scan size is deferred during a running imaging procedure.
bool SawIsOutsideSender(const SSenderInfo* pSender)
{
    if (pSender == nullptr)
        return true;
    switch (pSender->nSender) {
    case -1: case -2: case -3: case -5: case -6: case -7:
        return false;
    default:
        return true;
    }
}

SSenderInfo SawSender(intptr_t nSender)
{
    return SSenderInfo{nSender, -1};
}

// Only these three inputs have a conversion parameter; -1 tells SetConversions and OnInputRemoval
// to leave the others alone.
int32_t SawConversionParamOf(EKzoPinType eType)
{
    switch (eType) {
    case kPinScanAreaWindowXPositionIn: return 123;
    case kPinScanAreaWindowYPositionIn: return 124;
    case kPinScanAreaWindowZChannelIn: return 125;
    default: return -1;
    }
}

// The pin whose range is the span a connected block gives, by the block's item type.
EKzoPinType SawSpanPinOf(EKzoItemType eType)
{
    switch (eType) {
    case kItemDAC2: return kPinDAC2Input;
    case kItemDAC1: return kPinDAC1Input;
    case kItemADC1: return kPinADC1Input;
    case kItemPllHSDAC1: return kPinPllHSDAC1Input;
    case kItemPllHSDAC2: return kPinPllHSDAC2Input;
    case kItemDAC3: return kPinDAC3Input;
    case kItemDAC4: return kPinDAC4Input;
    case kItemADC2: return kPinADC2Input;
    default: return -1;
    }
}

// The activate item of a 2-D sweep inside the procedure items, depth first in list order.
CExcite* SawFindSweepExcite(const std::list<CKzoItem*>& items, int nDepth)
{
    if (nDepth > 64)
        return nullptr;   // a cyclic structure must not recurse for ever
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        CExcite* pFound = nullptr;
        switch (pItem->GetType()) {
        case kItemActionComposite:
            // The depth grows with each nested list, so the limit above counts nesting levels and
            // not the number of items.
            pFound = SawFindSweepExcite(pItem->EmbeddedItems(), nDepth + 1);
            break;
        case kItemState:
        case kItemLoop:
            if (auto* pSub = dynamic_cast<CActionSubKzoItem*>(pItem))
                pFound = SawFindSweepExcite(pSub->GetChildItems(), nDepth + 1);
            break;
        case kItemActivate:
            if (auto* pExcite = dynamic_cast<CExcite*>(pItem); pExcite != nullptr &&
                pExcite->GetHWItem() != nullptr && pExcite->GetHWItem()->GetType() == kItem2DSweep)
                pFound = pExcite;
            break;
        default:
            break;
        }
        if (pFound != nullptr)
            return pFound;
    }
    return nullptr;
}

}  // namespace

CScanAreaWindowItem::CScanAreaWindowItem() = default;

CScanAreaWindowItem::CScanAreaWindowItem(int32_t nID, CKzoItemInfo* pInfo) : CDisplayPrimitive(nID, pInfo) {}

// The settings item pointers are left out on purpose: they refer to items in the other window's
// embedded list, which this copy does not own.
CScanAreaWindowItem::CScanAreaWindowItem(const CScanAreaWindowItem& other)
    : CDisplayPrimitive(other),
      m_sSpecList(other.m_sSpecList),
      m_lstTipProcedure(other.m_lstTipProcedure),
      m_ullLastTipTime(other.m_ullLastTipTime),
      m_fTipX(other.m_fTipX),
      m_fTipY(other.m_fTipY),
      m_vecSpecPixels(other.m_vecSpecPixels),
      m_fPendingSize(other.m_fPendingSize)
{
}

CScanAreaWindowItem& CScanAreaWindowItem::operator=(const CScanAreaWindowItem& other)
{
    // Self-assignment must stop here, or the base would delete the embedded items of the very
    // window being copied.
    if (this == &other)
        return *this;
    CDisplayPrimitive::operator=(other);
    m_sSpecList = other.m_sSpecList;
    m_lstTipProcedure = other.m_lstTipProcedure;
    m_ullLastTipTime = other.m_ullLastTipTime;
    m_fTipX = other.m_fTipX;
    m_fTipY = other.m_fTipY;
    m_vecSpecPixels = other.m_vecSpecPixels;
    m_fPendingSize = other.m_fPendingSize;
    // The base deleted this window's embedded items; a copy takes none of the original's.
    ForgetSettingsItems();
    return *this;
}

CScanAreaWindowItem::~CScanAreaWindowItem()
{
    // The settings items point back at the window: they go while it is still whole.
    DeleteEmbeddedItems();
    // Deletion leaves the six fields pointing at freed items, so they are cleared before the base
    // destructor runs.
    ForgetSettingsItems();
}

// Clears pointers only and deletes nothing; callers use it once the embedded items are already
// gone.
void CScanAreaWindowItem::ForgetSettingsItems()
{
    m_pScanSettingsItem = nullptr;
    m_pScanSaveItem = nullptr;
    m_pHistorySaveItem = nullptr;
    m_pMPIZItem = nullptr;
    m_pMPIBiasItem = nullptr;
    m_pDriftSettingsItem = nullptr;
}

bool CScanAreaWindowItem::IsDisplayItem()
{
    return true;
}

// --- Parameter helpers ---

bool CScanAreaWindowItem::HasParam(int32_t nID)
{
    CKzoParam param;
    return GetProperty(nID, param);
}

// Reads the value as a double and narrows it, so geometry built from it has single precision. A
// missing parameter gives the default.
float CScanAreaWindowItem::FloatParam(int32_t nID, float fDefault)
{
    const std::optional<double> value = GetPropertyValue<double>(nID);
    return value ? static_cast<float>(*value) : fDefault;
}

double CScanAreaWindowItem::DoubleParam(int32_t nID, double dDefault)
{
    return GetPropertyValue<double>(nID).value_or(dDefault);
}

int32_t CScanAreaWindowItem::IntParam(int32_t nID, int32_t nDefault)
{
    return GetPropertyValue<int32_t>(nID).value_or(nDefault);
}

// Writes a computed value without changing the parameter's stored type, so a float stays a float
// and an integer stays an integer. A parameter this item does not have is skipped silently, which
// lets callers pass a fixed list of IDs.
void CScanAreaWindowItem::SetDerived(int32_t nID, double dValue, intptr_t nSender)
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return;
    switch (param.m_vtValue.vt) {
    case KYV_R4:
        param.m_vtValue = KYVVARIANT(static_cast<float>(dValue));
        break;
    case KYV_I4:
        // The cast cuts the fraction off toward zero: 2.9 becomes 2 and -2.9 becomes -2.
        param.m_vtValue = KYVVARIANT(static_cast<int32_t>(dValue));
        break;
    case KYV_BOOL:
        param.m_vtValue = KYVVARIANT(dValue != 0.0);
        break;
    default:
        param.m_vtValue = KYVVARIANT(dValue);
        break;
    }
    SSenderInfo sender = SawSender(nSender);
    SetProperty(nID, param, &sender);
}

// The settings item decides when there is one, since its resolutions can differ for the procedure.
// Without it the stored parameters serve both cases and bProcedure has no effect.
void CScanAreaWindowItem::ResolutionsOf(bool bProcedure, int32_t& nX, int32_t& nY)
{
    if (m_pScanSettingsItem) {
        m_pScanSettingsItem->GetXYResolutions(bProcedure, nX, nY);
        return;
    }
    nX = IntParam(KzoParams::ScanAreaWindow::kXResolution);
    nY = IntParam(KzoParams::ScanAreaWindow::kYResolution);
}

// --- Geometry ---

void CScanAreaWindowItem::GetScanAreaSettings(bool bProcedure, tagSScanAreaSettings& settings)
{
    const EProcedureType eType = GetProcedureType();
    if (bProcedure && eType == PROCEDURE_LINE_SPECTROSCOPY) {
        settings.m_fSize = FloatParam(KzoParams::ScanAreaWindow::kLineSize);
        settings.m_fXOffset = FloatParam(KzoParams::ScanAreaWindow::kLineXOffset);
        settings.m_fYOffset = FloatParam(KzoParams::ScanAreaWindow::kLineYOffset);
        settings.m_fRotation = FloatParam(KzoParams::ScanAreaWindow::kLineRotation);
    } else if (bProcedure && eType == PROCEDURE_MINI_SCAN) {
        settings.m_fSize = FloatParam(KzoParams::ScanAreaWindow::kMiniScanSize);
        // The mini scan is centred on the tip position parameters instead of the frame's offsets.
        settings.m_fXOffset = FloatParam(KzoParams::ScanAreaWindow::kTipX);
        settings.m_fYOffset = FloatParam(KzoParams::ScanAreaWindow::kTipY);
        settings.m_fRotation = FloatParam(KzoParams::ScanAreaWindow::kRotation);
    } else {
        settings.m_fSize = FloatParam(KzoParams::ScanAreaWindow::kScanSize);
        settings.m_fXOffset = FloatParam(KzoParams::ScanAreaWindow::kXOffset);
        settings.m_fYOffset = FloatParam(KzoParams::ScanAreaWindow::kYOffset);
        settings.m_fRotation = FloatParam(KzoParams::ScanAreaWindow::kRotation);
    }
    // A missing aspect ratio falls back to 1, a square frame; the default of 0 would collapse the
    // x pitch to zero in SawScales.
    settings.m_fAspectRatio = FloatParam(KzoParams::ScanAreaWindow::kAspectRatio, 1.0f);
    ResolutionsOf(bProcedure, settings.m_nXResolution, settings.m_nYResolution);
    if (!bProcedure)
        return;
    // Makes the pitch size/(n-1) although SawScales later divides by n. A size of 100 with 11
    // points becomes 110, and 110/11 gives a pitch of 10, so the first and last of the 11 points
    // lie 100 apart. One point is excluded, as n-1 would be zero.
    if (eType == PROCEDURE_LINE_SPECTROSCOPY && settings.m_nXResolution > 1)
        settings.m_fSize = settings.m_fSize + settings.m_fSize / static_cast<float>(settings.m_nXResolution - 1);
    // Overrides the frame rotation read above, so the mini scan lies parallel to the axes.
    if (eType == PROCEDURE_MINI_SCAN)
        settings.m_fRotation = 0.0f;
    if (eType == PROCEDURE_LINE_SPECTROSCOPY || eType == PROCEDURE_MINI_SCAN)
        settings.m_fAspectRatio = 1.0f;
}

namespace {

// The pixel pitches, negative: pixel 0 lies at the positive end of both axes.
void SawScales(const tagSScanAreaSettings& s, float& fXScale, float& fYScale)
{
    // A resolution of zero counts as 1, which keeps the division defined.
    const float fXRes = s.m_nXResolution != 0 ? static_cast<float>(s.m_nXResolution) : 1.0f;
    const float fYRes = s.m_nYResolution != 0 ? static_cast<float>(s.m_nYResolution) : 1.0f;
    fXScale = -std::fabs(s.m_fSize / fXRes);
    fYScale = -std::fabs(s.m_fSize / fYRes);
    // The ratio only ever shrinks one axis: at 2 the y pitch is halved, at 0.5 the x pitch is
    // halved, and the other axis keeps the full size.
    if (s.m_fAspectRatio > 1.0f)
        fYScale = fYScale / s.m_fAspectRatio;
    else if (s.m_fAspectRatio < 1.0f)
        fXScale = fXScale * s.m_fAspectRatio;
}

}  // namespace

namespace {

// Moves the origin to the frame's centre, scales, rotates, then adds the offset. With size 100,
// 256 by 256 pixels, no rotation and no offset, the pitch is -0.390625, so column 0 gives -128 *
// -0.390625 = 50 and column 256 gives -50. Fractional pixels are allowed; adding 0.5 addresses a
// pixel's centre.
float SawPixelToPhys(const tagSScanAreaSettings& s, float fX, float fY, int nAxis)
{
    float fXScale = 0.0f;
    float fYScale = 0.0f;
    SawScales(s, fXScale, fYScale);
    const float fTheta = s.m_fRotation * kSawDegToRad;
    const float fDx = (fX - static_cast<float>(s.m_nXResolution) * 0.5f) * fXScale;
    const float fDy = (fY - static_cast<float>(s.m_nYResolution) * 0.5f) * fYScale;
    const float fCos = std::cos(fTheta);
    const float fSin = std::sin(fTheta);
    // Both coordinates enter each result through the rotation, so a caller needs two calls, one
    // for each axis. At 90 degrees the point 50 on x ends up at 50 on y.
    if (nAxis == 0) {
        const float fResult = fCos * fDx - fSin * fDy + s.m_fXOffset;
        return fResult;
    }
    const float fResult = fSin * fDx + fCos * fDy + s.m_fYOffset;
    return fResult;
}

}  // namespace

// Uses the procedure's geometry, while PhysToPixel uses the frame's. During line spectroscopy or a
// mini scan the two are therefore not inverses of each other.
float CScanAreaWindowItem::PixelToPhys(float fX, float fY, int nAxis)
{
    tagSScanAreaSettings s;
    GetScanAreaSettings(true, s);
    return SawPixelToPhys(s, fX, fY, nAxis);
}

// Undoes SawPixelToPhys for the scan frame: subtract the offset, rotate back, divide by the pitch,
// move the origin to the corner. The result is not limited to the frame, so it can be negative or
// beyond the resolution and callers must check the range.
int CScanAreaWindowItem::PhysToPixel(float fX, float fY, int nAxis)
{
    tagSScanAreaSettings s;
    GetScanAreaSettings(false, s);
    float fXScale = 0.0f;
    float fYScale = 0.0f;
    SawScales(s, fXScale, fYScale);
    // The negative angle undoes the rotation, which is why the offset has to be removed first.
    const float fTheta = -s.m_fRotation * kSawDegToRad;
    const float fDx = fX - s.m_fXOffset;
    const float fDy = fY - s.m_fYOffset;
    const float fCos = std::cos(fTheta);
    const float fSin = std::sin(fTheta);
    float fPixel = 0.0f;
    if (nAxis == 0) {
        const float fRotated = fCos * fDx - fSin * fDy;
        fPixel = fRotated / fXScale + static_cast<float>(s.m_nXResolution) * 0.5f;
    } else {
        const float fRotated = fSin * fDx + fCos * fDy;
        fPixel = fRotated / fYScale + static_cast<float>(s.m_nYResolution) * 0.5f;
    }
    // A position far outside (or a damaged size) must not overflow the conversion.
    if (!std::isfinite(fPixel))
        return fPixel > 0.0f ? INT32_MAX : INT32_MIN;
    // Rounding down keeps positions just outside the frame outside: -0.3 becomes -1, where a plain
    // cast would give pixel 0. The clamp works in double, which holds both integer limits exactly.
    // A value that is not a number was already turned into INT32_MIN above.
    const double dFloor = std::floor(static_cast<double>(fPixel));
    return static_cast<int>(std::clamp(dFloor, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

EProcedureType CScanAreaWindowItem::GetProcedureType()
{
    return static_cast<EProcedureType>(IntParam(KzoParams::ScanAreaWindow::kProcedureType));
}

// Only line spectroscopy and the mini scan have a size of their own; other types give 0.
double CScanAreaWindowItem::GetCustomScanSize(EProcedureType eType)
{
    if (eType == PROCEDURE_LINE_SPECTROSCOPY)
        return DoubleParam(KzoParams::ScanAreaWindow::kLineSize);
    if (eType == PROCEDURE_MINI_SCAN)
        return DoubleParam(KzoParams::ScanAreaWindow::kMiniScanSize);
    return 0.0;
}

// Reads the stored parameters directly and does not ask the settings item, unlike ResolutionsOf.
void CScanAreaWindowItem::GetScanResolution(int32_t& nX, int32_t& nY)
{
    nX = IntParam(KzoParams::ScanAreaWindow::kXResolution);
    nY = IntParam(KzoParams::ScanAreaWindow::kYResolution);
}

// Numbers the powers of two from 16 to 8192 as 1 to 10: 16 gives 1, 256 gives 5, 8192 gives 10.
// Another resolution gives 0.
int CScanAreaWindowItem::GetXYResolutionIndex(int nResolution)
{
    int nIndex = 1;
    for (int n = 16; n <= 8192; n *= 2, ++nIndex) {
        if (n == nResolution)
            return nIndex;
    }
    return 0;
}

uint64_t CScanAreaWindowItem::GetAcqMemory()
{
    return m_pScanSettingsItem ? m_pScanSettingsItem->GetAcqMemory() : 0;
}

// Counts two line times for each line and one more on top: 0.5 per line and 256 lines give 0.5 + 2
// * 256 * 0.5 = 256.5.
double CScanAreaWindowItem::GetScanFrameDriftTime()
{
    const double dLineTime = DoubleParam(KzoParams::ScanAreaWindow::kTimePerLine);
    return dLineTime + 2.0 * static_cast<double>(IntParam(KzoParams::ScanAreaWindow::kYResolution)) * dLineTime;
}

// Publishes the frame's edges, centre, full and half extents as derived parameters. The frame's
// own geometry is used even when a line or mini scan runs, and the edges ignore rotation. IDs that
// the item lacks are skipped by SetDerived.
void CScanAreaWindowItem::UpdateScanAreaRectangle(bool bProcedure)
{
    tagSScanAreaSettings s;
    GetScanAreaSettings(false, s);
    double dW = s.m_fSize;
    double dH = s.m_fSize;
    const EProcedureType eType = GetProcedureType();
    if (bProcedure) {
        // One pixel pitch, taken off so that the extent reaches from the first to the last
        // position instead of covering whole pixels: size 100 with 256 lines gives 100 - 0.390625
        // = 99.609375. A resolution of zero takes nothing off.
        const double dDx = s.m_nXResolution != 0 ? s.m_fSize / static_cast<double>(s.m_nXResolution) : 0.0;
        const double dDy = s.m_nYResolution != 0 ? s.m_fSize / static_cast<double>(s.m_nYResolution) : 0.0;
        switch (eType) {
        case PROCEDURE_IMAGE_SCAN:
        case PROCEDURE_MULTIPASS_IMAGE:
        // These procedures shorten only the height; the two spectroscopy cases below shorten both
        // directions, as they stop at single points.
        case PROCEDURE_MINI_SCAN:
            dH -= dDy;
            break;
        case PROCEDURE_IMAGE_SPECTROSCOPY_GRID:
        case PROCEDURE_LINE_SPECTROSCOPY:
            dW -= dDx;
            dH -= dDy;
            break;
        default:
            break;
        }
    }
    const double dRatio = s.m_fAspectRatio;
    const double dXOff = s.m_fXOffset;
    const double dYOff = s.m_fYOffset;
    double dTop = 0.0, dBottom = 0.0, dLeft = 0.0, dRight = 0.0;
    // Below 1 the ratio narrows the width, otherwise it lowers the height: width 100 at ratio 0.5
    // spans 50, height 100 at ratio 2 spans 50. Dividing only when the ratio is at least 1 also
    // keeps a ratio of zero out of the divisor.
    if (dRatio < 1.0) {
        dTop = dYOff + dH / 2.0;
        dBottom = dYOff - dH / 2.0;
        dLeft = dXOff - dRatio * dW / 2.0;
        dRight = dXOff + dRatio * dW / 2.0;
    } else {
        dLeft = dXOff - dW / 2.0;
        dRight = dXOff + dW / 2.0;
        dTop = dYOff + (dH / 2.0) / dRatio;
        dBottom = dYOff - (dH / 2.0) / dRatio;
    }
    // The extents 161 to 164 and 186 to 189 are the sizes before the aspect ratio is applied; only
    // the four edges include it.
    const std::pair<int32_t, double> values[] = {
        {116, dTop}, {118, dLeft}, {117, dBottom}, {119, dRight}, {154, dXOff}, {155, dYOff},
        {161, dW}, {162, -dW}, {163, dW / 2.0}, {164, -dW / 2.0}, {186, dH}, {187, -dH},
        {188, dH / 2.0}, {189, -dH / 2.0},
    };
    for (const auto& [nID, dValue] : values)
        SetDerived(nID, dValue, KZO_SENDER_SELF);
    // The custom size is stored as it is, without the lengthening that GetScanAreaSettings gives a
    // line.
    if (bProcedure && (eType == PROCEDURE_LINE_SPECTROSCOPY || eType == PROCEDURE_MINI_SCAN)) {
        const double dCustom = GetCustomScanSize(eType);
        SetDerived(206, -dCustom, KZO_SENDER_SELF);
        SetDerived(190, dCustom * 0.5, KZO_SENDER_SELF);
        SetDerived(191, dCustom * -0.5, KZO_SENDER_SELF);
    }
}

// Stores the last pixel index and the signed pitch for both axes. Here bProcedure selects the
// geometry itself, so a line or mini scan yields increments for its own size.
void CScanAreaWindowItem::UpdateXYIncrement(bool bProcedure)
{
    tagSScanAreaSettings s;
    GetScanAreaSettings(bProcedure, s);
    const double dSize = s.m_fSize;
    const double dRatio = s.m_fAspectRatio;
    SetDerived(168, s.m_nXResolution - 1, KZO_SENDER_SELF);
    // The aspect ratio shortens the same axis as in SawScales: size 100 over 256 columns is
    // 0.390625, and a ratio of 0.5 makes it 0.1953125. A resolution of zero gives an increment of
    // zero.
    double dXInc = s.m_nXResolution != 0 ? dSize / s.m_nXResolution : 0.0;
    if (dRatio < 1.0)
        dXInc *= dRatio;
    SetDerived(137, dXInc, KZO_SENDER_SELF);
    SetDerived(136, -dXInc, KZO_SENDER_SELF);
    SetDerived(169, s.m_nYResolution - 1, KZO_SENDER_SELF);
    double dYInc = s.m_nYResolution != 0 ? dSize / s.m_nYResolution : 0.0;
    if (dRatio > 1.0)
        dYInc /= dRatio;
    SetDerived(121, dYInc, KZO_SENDER_SELF);
    SetDerived(120, -dYInc, KZO_SENDER_SELF);
}

// Copies the settings item's resolutions into this window's parameters, for readers that use the
// stored values, such as GetScanResolution.
void CScanAreaWindowItem::UpdateXYResolutions(bool bProcedure)
{
    if (!m_pScanSettingsItem)
        return;   // without a settings item the stored resolutions stand
    int32_t nX = 0;
    int32_t nY = 0;
    m_pScanSettingsItem->GetXYResolutions(bProcedure, nX, nY);
    SetDerived(108, nX, KZO_SENDER_SELF);
    SetDerived(109, nY, KZO_SENDER_SELF);
}

void CScanAreaWindowItem::UpdateScanCoordXYPos(double dX, double dY)
{
    SetDerived(175, dX, KZO_SENDER_SELF);
    SetDerived(176, dY, KZO_SENDER_SELF);
}

// Copies parameter 122 in mode 0 or 131 in mode 1 into the navigation speed, so it must run again
// whenever the mode or a source changes. Other modes leave the speed as it is.
void CScanAreaWindowItem::UpdateImageNavigationSpeed(SSenderInfo* pSender)
{
    CKzoParam mode;
    CKzoParam speed;
    if (!GetProperty(KzoParams::ScanAreaWindow::kNavigationSpeedMode, mode) ||
        !GetProperty(KzoParams::ScanAreaWindow::kNavigationSpeed, speed))
        return;
    CKzoParam source;
    const int32_t nMode = mode.m_vtValue.GetValue<int32_t>();
    if (nMode != 0 && nMode != 1)
        return;
    if (!GetProperty(nMode == 0 ? 122 : 131, source))
        return;
    // Only the value is taken over; the speed parameter keeps its other fields.
    speed.m_vtValue = source.m_vtValue;
    SetProperty(KzoParams::ScanAreaWindow::kNavigationSpeed, speed, pSender);
}

// Matches the running procedure by its exact type name, so a renamed or new imaging type needs an
// entry here. Until then, its scan size changes are stored at once instead of being deferred.
bool CScanAreaWindowItem::IsImagingProcRunning()
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod == nullptr || !pYod->IsActionsRunning())
        return false;
    const std::wstring strType = pYod->GetCurProcType();
    return strType == L"Scan" || strType == L"Image + Spectroscopy" || strType == L"MPI Bias" || strType == L"MPI Z";
}

// Keeps a size entered during imaging aside instead of storing it, so the running scan keeps its
// geometry. The flag announces the waiting value, which RecalculateScanSize or OnProcedureStop
// later applies. A size equal to the present one raises no flag.
bool CScanAreaWindowItem::OnRTScanAreaSizeChange(const CKzoParam& param)
{
    m_fPendingSize = static_cast<float>(param.m_vtValue.GetValue<double>());
    if (m_fPendingSize == FloatParam(KzoParams::ScanAreaWindow::kScanSize))
        return true;
    CKzoParam pending;
    if (!GetProperty(KzoParams::ScanAreaWindow::kSizeChangePending, pending))
        return false;
    pending.m_vtValue = KYVVARIANT(true);
    SSenderInfo sender = SawSender(KZO_SENDER_EXCITE);
    return SetProperty(KzoParams::ScanAreaWindow::kSizeChangePending, pending, &sender);
}

// Applies the waiting size in the middle of a scan. Without a scan processor, or when it gives no
// current y value, nothing changes and the size stays waiting.
void CScanAreaWindowItem::RecalculateScanSize()
{
    CScanProcessor* pProc = GetScanProcessorItem();
    double dCurY = 0.0;
    if (pProc == nullptr || !pProc->GetCurScanYValue(dCurY))
        return;
    const double dNew = m_fPendingSize;
    const double dOld = DoubleParam(KzoParams::ScanAreaWindow::kScanSize);
    SetDerived(197, 0.0, KZO_SENDER_EXCITE);
    SetDerived(198, 0.5 * dNew, KZO_SENDER_EXCITE);
    // Keeps the relative position within the frame: at y 20 of size 100, a new size of 50 gives
    // 10. An old size of zero gives 0 instead of a division by zero.
    SetDerived(199, dOld != 0.0 ? dNew * (dCurY / dOld) : 0.0, KZO_SENDER_EXCITE);
    SetDerived(103, dNew, KZO_SENDER_EXCITE);
    // Both updates read the scan size back from the parameters, so they have to follow the write
    // of 103.
    UpdateScanAreaRectangle(true);
    UpdateXYIncrement(true);
}

// Sends a snapshot of the frame's settings to the output pin, with the procedure's adjustments
// left out. Each call makes a new signal that owns its copy, so receivers do not see later
// changes.
void CScanAreaWindowItem::PropagateSAWSettings()
{
    tagSScanAreaSettings settings;
    GetScanAreaSettings(false, settings);
    CKzoPin* pOut = GetOutputPinFromType(kPinScanAreaWindowScanAreaSettingsOut);
    if (pOut == nullptr)
        return;
    auto pSignal = std::make_shared<tagSSignal>(0, 0, ESignalDataType(6), nullptr, 0.0f, L"", L"");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalScanAreaSettings>(settings));
    pOut->FillData(pSignal);
    PropagateData(pOut, 0, nullptr);
}

// --- Parameter changes ---

bool CScanAreaWindowItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                        SSenderInfo* pSender)
{
    // A change by the controller is stored but not sent to the hardware again, which would echo
    // the value back to where it came from. A missing sender also causes no hardware update.
    const bool bController = pSender != nullptr && pSender->nSender == KZO_SENDER_CONTROLLER;
    const bool bOutsideSender = pSender != nullptr && !bController;
    if (nCompositeID != -1 || nID < 100 || nID > 178) {
        if (!CDisplayPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender))
            return false;
        if (args.bMarkModified && bOutsideSender)
            UpdateHWProperty(nID);
        return true;
    }
    // Stores through the base with the original arguments; the cases below call it at different
    // points because some act before the value is stored.
    auto store = [&] { return CDisplayPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender); };
    bool bResult = true;
    switch (nID) {
    case 103:
        // Returns before storing, so the old size stays valid for the running scan and the new one
        // only waits in m_fPendingSize.
        if (IsImagingProcRunning() && SawIsOutsideSender(pSender))
            return OnRTScanAreaSizeChange(param);
        [[fallthrough]];
    case 100: case 101: case 104: case 116: case 117: case 118: case 119: case 156: case 157:
        bResult = store();
        if (bController)
            return true;
        if (args.bMarkModified && bOutsideSender)
            UpdateHWProperty(nID);
        break;
    // These parameters are stored and passed on to the output pin, but not written to the hardware
    // from here.
    case 111: case 112: case 113: case 114: case 115: case 152:
        bResult = store();
        break;
    case 122: case 126: case 129: case 131:
        bResult = store();
        if (bController)
            return true;
        // The speed is derived from these four, so it is refreshed before the hardware hears of
        // the change.
        UpdateImageNavigationSpeed(pSender);
        if (args.bMarkModified && bOutsideSender)
            UpdateHWProperty(nID);
        break;
    case 144:
        if (!store())
            return false;
        // The ID travels as an integer inside the pointer argument, so the receiver must cast it
        // back and not follow it. Only a change made by a running procedure is reported.
        if (pSender != nullptr && pSender->nSender == KZO_SENDER_EXCITE)
            SendDisplayNotify(KZO_NOTIFY_PROPERTY_CHANGED, 0, reinterpret_cast<void*>(static_cast<intptr_t>(nID)), pSender);
        return true;
    case 151:
        bResult = store();
        if (bController)
            return true;
        break;
    case 170:
        bResult = store();
        // A mode set by a procedure is forwarded to the settings item, which keeps its own copy.
        // The arguments are copied because the call may change them.
        if (pSender != nullptr && pSender->nSender == KZO_SENDER_EXCITE && m_pScanSettingsItem) {
            CKzoParam target;
            if (m_pScanSettingsItem->GetProperty(KzoParams::ScanSettings::kAcquisitionMode, target)) {
                target.m_vtValue = KYVVARIANT(param.m_vtValue.GetValue<int32_t>());
                SKzoParamArgs forwarded = args;
                m_pScanSettingsItem->SetProperty(KzoParams::ScanSettings::kAcquisitionMode, -1, target, forwarded,
                                                 pSender);
            }
        }
        break;
    case 178:
        bResult = store();
        if (pSender != nullptr && !bController) {
            SendDisplayNotify(KZO_NOTIFY_MPI_MODE, 178,
                              reinterpret_cast<void*>(static_cast<intptr_t>(param.m_vtValue.GetValue<int32_t>())),
                              pSender);
            // Only the item of the active multi-pass mode is refreshed; with the mode off there is
            // none.
            if (CMPIItemBase* pMPI = GetMPIItem())
                pMPI->UpdateRetraceValueCompCtrls();
        }
        break;
    default:
        if (!store())
            return false;
        if (args.bMarkModified && bOutsideSender)
            UpdateHWProperty(nID);
        return true;
    }
    if (!bResult)
        return false;
    // Decides which changes are worth a new settings signal. A parameter added to the first switch
    // has to be listed here as well, or the output pin keeps the former settings while the
    // hardware runs.
    switch (nID) {
    case 100: case 101: case 103: case 104: case 111: case 112: case 113: case 114: case 115: case 116:
    case 117: case 118: case 119: case 122: case 126: case 129: case 131: case 151: case 152: case 156:
    case 157: case 170: case 178:
        if (IYodInterface* pYod = KzoInterface::GetYodInterface(); pYod != nullptr && pYod->IsHWRunning())
            PropagateSAWSettings();
        break;
    default:
        break;
    }
    return true;
}

// Returning true reports the value as handled while it is dropped, so the read-back counts as no
// failure.
bool CScanAreaWindowItem::SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue)
{
    switch (param.m_nID) {
    case 116: case 117: case 118: case 119: case 120: case 121: case 127: case 128: case 136: case 137:
    case 154: case 155: case 161: case 162: case 163: case 164: case 168: case 169: case 172: case 173:
        return true;   // derived here, or the scan page's own: a read-back never overwrites them
    default:
        return CDisplayPrimitive::SetPropertyFromHW(param, strValue);
    }
}

// With b set, changes of these six parameters are kept out of the history; other parameters and
// calls follow the base.
bool CScanAreaWindowItem::RecordHistoryOnParamChange(const CKzoParam& param, bool b)
{
    if (b) {
        switch (param.m_nID) {
        case 100: case 101: case 104: case 181: case 182: case 183:
            return false;
        default:
            break;
        }
    }
    return CDisplayPrimitive::RecordHistoryOnParamChange(param, b);
}

int CScanAreaWindowItem::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID)
{
    if (CDisplayPrimitive::ReadParameter(file, param, nCompositeID) == 0)
        return 0;
    // Such a file has no value for the second type, so it takes the first one's. The sender marks
    // the write as coming from a file.
    if (file.GetVersion() < 2003 && nCompositeID == -1 && param.m_nID == 152) {
        // Older files knew one procedure-type parameter.
        CKzoParam second;
        if (GetProperty(KzoParams::ScanAreaWindow::kSecondProcedureType, second)) {
            second.m_vtValue = KYVVARIANT(param.m_vtValue.GetValue<int32_t>());
            SSenderInfo sender = SawSender(KZO_SENDER_FILE);
            SetProperty(KzoParams::ScanAreaWindow::kSecondProcedureType, second, &sender, false, -1, true);
        }
    }
    return 1;
}

// --- Settings items ---

CKzoItem* CScanAreaWindowItem::AddEmbeddedItem(std::unique_ptr<CKzoItem> pNew)
{
    // The base takes ownership first, so the setters below work on an item that is already in the
    // list. The returned pointer stays owned by that list.
    CKzoItem* pItem = CDisplayPrimitive::AddEmbeddedItem(std::move(pNew));
    if (pItem == nullptr)
        return nullptr;
    switch (pItem->GetType()) {
    case kItemScanSettings:
        // If the item reports the kind but is of another class, the cast gives null and the setter
        // ignores it; the item still stays in the list.
        SetScanSettingsItem(dynamic_cast<CScanSettingsItem*>(pItem));
        break;
    case kItemMeasureSaveWZ4:
        SetScanSaveItem(dynamic_cast<CMeasureSaveWZ4*>(pItem));
        break;
    case kItemHistory:
        SetHistorySaveItem(dynamic_cast<CHistoryItem*>(pItem));
        break;
    case kItemMPIZ:
        SetMPIZItem(dynamic_cast<CMPIItemBase*>(pItem));
        break;
    case kItemMPIBias:
        SetMPIBiasItem(dynamic_cast<CMPIItemBase*>(pItem));
        break;
    case kItemDriftSettings:
        SetDriftSettingsItem(dynamic_cast<CDriftSettingsItem*>(pItem));
        break;
    default:
        break;
    }
    return pItem;
}

// Ownership passes to the caller, so a field naming the item is cleared to keep it from dangling.
// If the base does not find the item, the fields stay as they are.
std::unique_ptr<CKzoItem> CScanAreaWindowItem::RemoveEmbeddedItem(CKzoItem* pItem)
{
    std::unique_ptr<CKzoItem> pTaken = CDisplayPrimitive::RemoveEmbeddedItem(pItem);
    if (!pTaken)
        return pTaken;
    if (pItem == m_pScanSettingsItem)
        m_pScanSettingsItem = nullptr;
    if (pItem == m_pScanSaveItem)
        m_pScanSaveItem = nullptr;
    if (pItem == m_pHistorySaveItem)
        m_pHistorySaveItem = nullptr;
    if (pItem == m_pMPIZItem)
        m_pMPIZItem = nullptr;
    if (pItem == m_pMPIBiasItem)
        m_pMPIBiasItem = nullptr;
    if (pItem == m_pDriftSettingsItem)
        m_pDriftSettingsItem = nullptr;
    return pTaken;
}

namespace {

// Records a settings item of the embedded list; the item it replaces leaves the list and is
// deleted. A null item (not of the kind's class) changes nothing.
template <typename T>
void SawAdopt(CScanAreaWindowItem& window, T*& field, T* pItem)
{
    if (field == pItem || pItem == nullptr)
        return;
    // The field is emptied before the removal, so it never names an item that is being deleted.
    // The returned owner is not kept, which deletes the old item at once.
    if (T* pOld = std::exchange(field, nullptr))
        window.RemoveEmbeddedItem(pOld);
    field = pItem;
    pItem->SetHolderItem(&window);
}

}  // namespace

void CScanAreaWindowItem::SetScanSettingsItem(CScanSettingsItem* pItem)
{
    SawAdopt(*this, m_pScanSettingsItem, pItem);
}

void CScanAreaWindowItem::SetScanSaveItem(CMeasureSaveWZ4* pItem)
{
    // Has to be worked out before the adoption, because afterwards the field equals the new item.
    // Setting the same item again therefore does not reset the operator's line-by-line choice.
    const bool bNew = pItem != nullptr && pItem != m_pScanSaveItem;
    SawAdopt(*this, m_pScanSaveItem, pItem);
    if (!bNew || !CHWConfigurationFile::GetInstance()->DefaultToSAWLineByLineOmbrix())
        return;
    SSenderInfo sender = SawSender(KZO_SENDER_SELF);
    pItem->SetBoolPropertyValue(CMeasureSaveWZ4::kLineByLine, true, &sender);
    // An interval of 1 writes each completed line.
    pItem->SetIntPropertyValue(CMeasureSaveWZ4::kLineInterval, 1, &sender);
}

void CScanAreaWindowItem::SetHistorySaveItem(CHistoryItem* pItem)
{
    SawAdopt(*this, m_pHistorySaveItem, pItem);
}

void CScanAreaWindowItem::SetMPIZItem(CMPIItemBase* pItem)
{
    SawAdopt(*this, m_pMPIZItem, pItem);
}

void CScanAreaWindowItem::SetMPIBiasItem(CMPIItemBase* pItem)
{
    SawAdopt(*this, m_pMPIBiasItem, pItem);
}

void CScanAreaWindowItem::SetDriftSettingsItem(CDriftSettingsItem* pItem)
{
    SawAdopt(*this, m_pDriftSettingsItem, pItem);
}

// The mode picks between the two items: 1 is the Z item, 2 the bias item. Null means either that
// the mode is off or that the item was not added, so callers must test for it.
CMPIItemBase* CScanAreaWindowItem::GetMPIItem()
{
    switch (IntParam(KzoParams::ScanAreaWindow::kMultiPassMode)) {
    case 1: return m_pMPIZItem;
    case 2: return m_pMPIBiasItem;
    default: return nullptr;
    }
}

// Mode 0 sets a single pass and leaves the other fields untouched. If the mode is on but its item
// is missing, the record is not changed at all, so the caller should fill it beforehand.
void CScanAreaWindowItem::GetMPIScanSettings(tagMPISettings& settings)
{
    const int32_t nMode = IntParam(KzoParams::ScanAreaWindow::kMultiPassMode);
    if (nMode == 0) {
        settings.m_nPassCount = 1;
        return;
    }
    if (CMPIItemBase* pMPI = GetMPIItem())
        pMPI->GetMPIScanSettings(settings);
}

// Prefers the processor wired to the Z input over the one in the running procedure. Null when
// neither exists.
CScanProcessor* CScanAreaWindowItem::GetScanProcessorItem()
{
    if (CKzoPin* pZ = GetInputPinFromType(kPinScanAreaWindowZChannelIn)) {
        if (auto* pProc = dynamic_cast<CScanProcessor*>(pZ->GetConnectedItem()))
            return pProc;
    }
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    return pYod != nullptr ? dynamic_cast<CScanProcessor*>(pYod->GetRTItem(kItemScanProcessor)) : nullptr;
}

// Finds the controller behind the Z input, either directly connected or through a scan processor.
// In the second case the search goes on from the processor's own input.
CKzoItem* CScanAreaWindowItem::GetConnectedZPIItem()
{
    CKzoPin* pFrom = GetInputPinFromType(kPinScanAreaWindowZChannelIn);
    if (pFrom == nullptr)
        return nullptr;
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    if (pFrom->GetConnectedItem(kItemScanProcessor, kPinScanProcessorZOut, pItem, pPin) && pItem != nullptr) {
        if (CKzoPin* pProcIn = pItem->GetInputPinFromType(kPinScanProcessorInput655))
            pFrom = pProcIn;
    }
    // Reset so that results of the first search cannot be mistaken for those of the second.
    pItem = nullptr;
    pPin = nullptr;
    if (pFrom->GetConnectedItem(kItemZPIController, kPinZPIControllerOutput, pItem, pPin))
        return pItem;
    return nullptr;
}

// Takes over the unit and limits of the controller's setpoint but not its value, so the mini scan
// keeps the setpoint chosen for it within the controller's range.
void CScanAreaWindowItem::UpdateMiniScanSetpoint(SSenderInfo* pSender)
{
    CKzoItem* pZPI = GetConnectedZPIItem();
    if (pZPI == nullptr)
        return;
    CKzoParam setpoint;
    CKzoParam target;
    if (!pZPI->GetProperty(KzoParams::Control::kValue, setpoint, KzoParams::ZPIController::kSetPoint) ||
        !GetProperty(KzoParams::ScanAreaWindow::kMiniScanSetpoint, target))
        return;
    target.m_strUnit = setpoint.m_strUnit;
    target.m_vtMin = setpoint.m_vtMin;
    target.m_vtMax = setpoint.m_vtMax;
    SetProperty(KzoParams::ScanAreaWindow::kMiniScanSetpoint, target, pSender);
}

void CScanAreaWindowItem::OnRefImagePageNotify(int nCode, CKyvPage* pPage, SSenderInfo* pSender)
{
    if (m_pDriftSettingsItem)
        m_pDriftSettingsItem->OnRefImagePageNotify(nCode, pPage, pSender);
}

// --- Drift notifications ---

void CScanAreaWindowItem::NotifyDriftSelectionFailed()
{
    SendDisplayNotify(KZO_NOTIFY_DRIFT_SELECT_FAILED, 0, nullptr, nullptr);
}

void CScanAreaWindowItem::ResetDriftValues()
{
    SendDisplayNotify(KZO_NOTIFY_DRIFT_RESET, 0, nullptr, nullptr);
}

void CScanAreaWindowItem::OnDriftRefImageUpdate()
{
    SSenderInfo sender = SawSender(KZO_SENDER_SELF);
    SendDisplayNotify(KZO_NOTIFY_DRIFT_REF_IMAGE, 0, nullptr, &sender);
}

void CScanAreaWindowItem::OnDriftUpdate()
{
    SSenderInfo sender = SawSender(KZO_SENDER_SELF);
    SendDisplayNotify(KZO_NOTIFY_DRIFT_UPDATE, 0, nullptr, &sender);
}

void CScanAreaWindowItem::OnTotalDriftUpdate(int nValue, double dX, double dY)
{
    // The array lives on this stack frame, so a receiver has to copy both values before the
    // notification returns.
    double drift[2] = {dX, dY};
    SSenderInfo sender = SawSender(KZO_SENDER_SELF);
    SendDisplayNotify(KZO_NOTIFY_TOTAL_DRIFT, nValue, drift, &sender);
}

// --- Tip ---

void CScanAreaWindowItem::GetTipXYPosition(float& fX, float& fY) const
{
    fX = m_fTipX;
    fY = m_fTipY;
}

// Publishes the position as parameters and hands it to the tip procedure's sweep, if there is one.
// The fields m_fTipX and m_fTipY are not touched here; MoveTipFromPins sets them from measured
// data.
void CScanAreaWindowItem::SetTipPosition(double dX, double dY)
{
    SetDerived(127, dX, KZO_SENDER_SELF);
    SetDerived(128, dY, KZO_SENDER_SELF);
    UpdateScanCoordXYPos(dX, dY);
    CExcite* pExcite = SawFindSweepExcite(m_lstTipProcedure, 0);
    if (pExcite == nullptr)
        return;
    SSenderInfo sender = SawSender(KZO_SENDER_SELF);
    // Parameters 100 and 101 of the sweep receive x and y. One that the sweep does not know is
    // skipped and the other is still written.
    for (const auto& [nID, dValue] : {std::pair<int32_t, double>{100, dX}, {101, dY}}) {
        CKzoParam param;
        if (!pExcite->GetHWProperty(nID, param, -1))
            continue;
        // Keeps the parameter's number type: single precision stays single, anything else becomes
        // a double.
        param.m_vtValue = param.m_vtValue.vt == KYV_R4 ? KYVVARIANT(static_cast<float>(dValue)) : KYVVARIANT(dValue);
        pExcite->SetHWProperty(nID, param, &sender, -1);
    }
}

void CScanAreaWindowItem::SetTipControlProcedure(const std::list<CKzoItem*>& items)
{
    // Copies the pointers, not the items, so the items must stay alive as long as the list is
    // used.
    m_lstTipProcedure = items;
}

void CScanAreaWindowItem::MoveTipFromPins()
{
    // Works on a copy of the time mark, so an attempt that fails below does not use up the new
    // data and the matching arrival is still accepted.
    uint64_t ullTime = m_ullLastTipTime;
    CKzoPin* pX = GetInputPinFromType(kPinScanAreaWindowXPositionIn);
    CKzoPin* pY = GetInputPinFromType(kPinScanAreaWindowYPositionIn);
    if (pX == nullptr || pY == nullptr || !CheckTimeElapsed(pX, ullTime))
        return;
    // Holding the shared pointers keeps both blocks alive while they are compared and read.
    const SSignalPtr pXSignal = pX->GetData();
    const SSignalPtr pYSignal = pY->GetData();
    if (!pXSignal || !pYSignal || pXSignal->m_ullTimeStamp != pYSignal->m_ullTimeStamp)
        return;   // a pair from different blocks: the next arrival tries again
    if (pXSignal->m_Data.m_nCount == 0 || pYSignal->m_Data.m_nCount == 0)
        return;
    m_fTipX = pXSignal->GetPhysValue(0);
    m_fTipY = pYSignal->GetPhysValue(0);
    SendDisplayNotify(KZO_NOTIFY_TIP_POSITION, pX->GetId(), pX, nullptr);
    // Moved on only after a full pair was accepted, so the arrival on the other pin with the same
    // time does not report the position twice.
    m_ullLastTipTime = pXSignal->m_ullTimeStamp;
}

// --- Spectroscopy points ---

void CScanAreaWindowItem::SetSpecList(const tagsLithList& list)
{
    m_sSpecList = list;
}

void CScanAreaWindowItem::GetSpecList(tagsLithList& list) const
{
    list = m_sSpecList;
}

// Turns physical points into pixels of the scan frame, dropping those outside it and those that
// fall into a pixel already listed. The result is a snapshot: after a change of size, offset or
// resolution it has to be made again.
void CScanAreaWindowItem::SetSpecPixels(const tagsLithList& list)
{
    m_vecSpecPixels.clear();
    int32_t nXRes = 0;
    int32_t nYRes = 0;
    ResolutionsOf(false, nXRes, nYRes);
    for (const tagsLithEntry& entry : list.GetEntries()) {
        const SSpecPixel pixel{PhysToPixel(entry.fX, entry.fY, 0), PhysToPixel(entry.fX, entry.fY, 1)};
        // Also rejects the limit values that PhysToPixel returns for positions it cannot
        // represent.
        if (pixel.nColumn < 0 || pixel.nColumn >= nXRes || pixel.nRow < 0 || pixel.nRow >= nYRes)
            continue;
        if (std::find(m_vecSpecPixels.begin(), m_vecSpecPixels.end(), pixel) == m_vecSpecPixels.end())
            m_vecSpecPixels.push_back(pixel);
    }
    // Sorted by row and then by column, the order in which a scan reaches them: (5,1) comes before
    // (2,3) when written as column and row.
    std::sort(m_vecSpecPixels.begin(), m_vecSpecPixels.end(), [](const SSpecPixel& a, const SSpecPixel& b) {
        return a.nRow != b.nRow ? a.nRow < b.nRow : a.nColumn < b.nColumn;
    });
}

void CScanAreaWindowItem::GetSpecPointPixels(std::vector<SSpecPixel>& pixels) const
{
    pixels = m_vecSpecPixels;
}

// Index 1 gives 4 points for each axis, 2 gives 8, and 9 gives 1024. An index outside 1 to 9 gives
// 1, which callers take as every pixel.
int CScanAreaWindowItem::GetImageSpecGridPoints(int nIndex)
{
    if (nIndex < 1 || nIndex > 9)
        return 1;
    return 2 << nIndex;
}

// Gives -1 for both axes when the points come from a list of pixels and not from a regular grid. A
// grid not finer than the image is replaced by the full resolution: index 3 means 16 points, which
// an image of 16 by 16 does not exceed.
void CScanAreaWindowItem::GetImageSpecGridSize(int32_t& nX, int32_t& nY)
{
    const int32_t nXRes = IntParam(KzoParams::ScanAreaWindow::kXResolution);
    const int32_t nYRes = IntParam(KzoParams::ScanAreaWindow::kYResolution);
    const int32_t nIndex = IntParam(KzoParams::ScanAreaWindow::kSpectroscopyGrid);
    if (nIndex >= 10) {
        nX = nY = -1;
        return;
    }
    const int32_t n = GetImageSpecGridPoints(nIndex);
    if (n < nXRes && n < nYRes && n != 1) {
        nX = nY = n;
        return;
    }
    nX = nXRes;
    nY = nYRes;
}

uint32_t CScanAreaWindowItem::GetSpecPointsCount(EProcedureType eType)
{
    if (eType == PROCEDURE_IMAGE_SPECTROSCOPY_GRID)
        return static_cast<uint32_t>(m_vecSpecPixels.size());
    // Parameter value 3 gives 1 << 4 = 16 points. The remainder keeps the shift below 32, as
    // shifting a 32-bit number further is undefined.
    if (eType == PROCEDURE_LINE_SPECTROSCOPY)
        return uint32_t{1} << ((static_cast<uint32_t>(IntParam(KzoParams::ScanAreaWindow::kLinePoints)) + 1u) % 32u);
    return 0;
}

// Fills both arrays with the current procedure's points, each repeated nRepeat times in a row, and
// returns the number of entries written. That number can be below nCount, so the caller must use
// it and not the array size.
int CScanAreaWindowItem::GetSpecPointList(float* pX, float* pY, int nCount, int nRepeat)
{
    // The list may have changed since the caller sized its arrays: write no more than they hold.
    if (pX == nullptr || pY == nullptr || nCount <= 0 || nRepeat <= 0)
        return 0;
    int nWritten = 0;
    auto put = [&](float fX, float fY) {
        // Stops inside a repeat group when the arrays are full: with nCount 5 and nRepeat 2, the
        // third point is written once. The false result then ends the caller's loop.
        for (int r = 0; r < nRepeat && nWritten < nCount; ++r) {
            pX[nWritten] = fX;
            pY[nWritten] = fY;
            ++nWritten;
        }
        return nWritten < nCount;
    };
    // One geometry for the whole list.
    tagSScanAreaSettings geometry;
    // Reading the parameters once spares a lookup for each point and keeps a change during the
    // loop from mixing two geometries.
    GetScanAreaSettings(true, geometry);
    auto putPixel = [&](double dColumn, double dRow) {
        const float fColumn = static_cast<float>(dColumn);
        const float fRow = static_cast<float>(dRow);
        return put(SawPixelToPhys(geometry, fColumn, fRow, 0), SawPixelToPhys(geometry, fColumn, fRow, 1));
    };
    switch (GetProcedureType()) {
    case PROCEDURE_POINT_SPECTROSCOPY: {
        // A missing parameter is an empty optional, which never equals 0, so in that case no point
        // is written.
        if (GetPropertyValue<int32_t>(KzoParams::ScanAreaWindow::kSpectroscopyAtTip) == 0)
            put(m_fTipX, m_fTipY);
        break;
    }
    case PROCEDURE_IMAGE_SPECTROSCOPY_GRID: {
        const std::optional<int32_t> index = GetPropertyValue<int32_t>(KzoParams::ScanAreaWindow::kSpectroscopyGrid);
        if (!index)
            break;
        const int32_t nIndex = *index;
        if (nIndex >= 10) {
            for (const SSpecPixel& pixel : m_vecSpecPixels) {
                // The stored indexes name a pixel's corner; the half pixel moves the point to its
                // centre.
                if (!putPixel(pixel.nColumn + 0.5, pixel.nRow + 0.5))
                    break;
            }
            break;
        }
        const int32_t nXRes = IntParam(KzoParams::ScanAreaWindow::kXResolution);
        const int32_t nYRes = IntParam(KzoParams::ScanAreaWindow::kYResolution);
        int32_t n = GetImageSpecGridPoints(nIndex);
        // The same fallback as in GetImageSpecGridSize: n = 1 stands for step 1 from 0, so each
        // pixel becomes a point.
        if (n >= nXRes || n >= nYRes)
            n = 1;
        // Splits the image into n cells and starts in the middle of the first: 256 columns with n
        // = 16 give step 16 and start 8, so columns 8, 24 and so on up to 248.
        const int32_t nStepX = n == 1 ? 1 : nXRes / n;
        const int32_t nStepY = n == 1 ? 1 : nYRes / n;
        const int32_t nStartX = n == 1 ? 0 : nStepX / 2;
        const int32_t nStartY = n == 1 ? 0 : nStepY / 2;
        // A step of zero would keep the loops from ever advancing.
        if (nStepX <= 0 || nStepY <= 0)
            break;
        bool bRoom = true;
        for (int32_t row = nStartY; bRoom && row < nYRes; row += nStepY) {
            for (int32_t column = nStartX; bRoom && column < nXRes; column += nStepX)
                bRoom = putPixel(column + 0.5, row + 0.5);
        }
        break;
    }
    case PROCEDURE_LINE_SPECTROSCOPY: {
        const int32_t m = m_sSpecList.nTotal;
        if (m < 1)
            break;
        const double dXRes = IntParam(KzoParams::ScanAreaWindow::kXResolution);
        const double dYHalf = IntParam(KzoParams::ScanAreaWindow::kYResolution) * 0.5;
        // Spreads m points over the full width with both ends included: 256 columns and 5 points
        // give steps of 64, at 0, 64, 128, 192 and 256. A single point has no step and stays at 0.
        const double dStep = m > 1 ? dXRes / (m - 1) : 0.0;
        double dPixel = 0.0;
        for (int32_t i = 0; i < m; ++i) {
            if (!putPixel(dPixel, dYHalf))
                break;
            dPixel += dStep;
        }
        break;
    }
    default:
        break;
    }
    return nWritten;
}

// --- Conversion spans ---

void CScanAreaWindowItem::SetConversions(CKzoPin* pPin, double dRange)
{
    if (pPin == nullptr)
        return;
    const int32_t nID = SawConversionParamOf(pPin->GetType());
    if (nID == -1)
        return;
    SSenderInfo sender = SawSender(KZO_SENDER_SELF);
    SetDoublePropertyValue(nID, std::fabs(2.0 * dRange), &sender);
}

void CScanAreaWindowItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pItem != nullptr && pPin != nullptr) {
        // The Z input shows the unit of whatever feeds it; OnInputRemoval puts metres back.
        if (pOwnPin->GetType() == kPinScanAreaWindowZChannelIn)
            pOwnPin->SetUnit(pPin->GetUnit());
        const EKzoItemType eType = pItem->GetType();
        if (eType == kItem2DSweep) {
            // Another pin of the sweep leaves the conversion as it is.
            const EKzoPinType eSweepPin = pPin->GetType();
            // A sweep states the span of each axis in a parameter of its own, 104 for the first
            // and 105 for the second, so its pin range is not consulted here.
            const int32_t nSpanParam = eSweepPin == kPin2DSweepFirstAxisOut    ? 104
                                       : eSweepPin == kPin2DSweepSecondAxisOut ? 105
                                                                               : -1;
            if (nSpanParam != -1)
                if (const std::optional<double> span = pItem->GetPropertyValue<double>(nSpanParam))
                    SetConversions(pOwnPin, *span);
        } else if (const EKzoPinType eSpanPin = SawSpanPinOf(eType); eSpanPin != -1) {
            if (CKzoPin* pSpan = pItem->GetPinFromType(eSpanPin))
                SetConversions(pOwnPin, pSpan->GetRange());
        }
    }
    CDisplayPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CScanAreaWindowItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr) {
        if (pOwnPin->GetType() == kPinScanAreaWindowZChannelIn)
            pOwnPin->SetUnit(L"m");
        const int32_t nID = SawConversionParamOf(pOwnPin->GetType());
        if (nID != -1) {
            SSenderInfo sender = SawSender(KZO_SENDER_SELF);
            // Without a source there is no span to derive, so the conversion returns to its
            // default.
            SetDoublePropertyValue(nID, kSawDefaultConversion, &sender);
        }
    }
    CDisplayPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CScanAreaWindowItem::SetPinsUnit()
{
    // The base runs first, so its choice cannot overwrite the metres set for Z.
    CDisplayPrimitive::SetPinsUnit();
    if (CKzoPin* pZ = GetInputPinFromType(kPinScanAreaWindowZChannelIn))
        pZ->SetUnit(L"m");
}

// Keeps the conversion in step when the range of a connected source changes later. Either argument
// can be this window's pin, so the own end is found first and the range is read from the other.
void CScanAreaWindowItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                              CKzoPin* pPin, CKzoPin* pFromPin)
{
    CDisplayPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
    if (strName != L"Range")
        return;
    CKzoPin* pOwn = OwnPinOf(pPin, pFromPin);
    CKzoPin* pOther = pOwn == pPin ? pFromPin : pPin;
    if (pOwn != nullptr && pOther != nullptr)
        SetConversions(pOwn, pOther->GetRange());
}

// --- Run time ---

void CScanAreaWindowItem::Execute(CKzoPin* pPin, int nValue, void* pData)
{
    // Handled before the pin test, so a refresh without a pin works. The settings item runs first,
    // so that the signal carries its updated values.
    if (nValue == kSawRefreshCode) {
        if (m_pScanSettingsItem)
            m_pScanSettingsItem->Execute(nullptr, 0, nullptr);
        PropagateSAWSettings();
    }
    if (pPin == nullptr)
        return;
    switch (pPin->GetType()) {
    case kPinScanAreaWindowXPositionIn:
    case kPinScanAreaWindowYPositionIn:
        // Either input triggers the same attempt; the position is accepted once both hold data
        // with the same time.
        MoveTipFromPins();
        break;
    case kPinScanAreaWindowZChannelIn:
        // Data already shown is not reported again. The channel input below has no such test and
        // passes nValue on as the notification code.
        if (CheckTimeElapsed(pPin, m_ullDisplayTime))
            SendDisplayNotify(KZO_NOTIFY_Z_CHANNEL, pPin->GetId(), pPin, nullptr);
        break;
    case kPinScanAreaWindowChannelIn:
        SendDisplayNotify(nValue, pPin->GetId(), pPin, nullptr);
        break;
    default:
        break;
    }
    (void)pData;
}

void CScanAreaWindowItem::RuntimeInit()
{
    CDisplayPrimitive::RuntimeInit();
    // A time mark from the last run could hide the first positions of the new one.
    m_ullLastTipTime = 0;
    if (m_pScanSettingsItem)
        m_pScanSettingsItem->RuntimeInit();
    if (m_pMPIZItem)
        m_pMPIZItem->RuntimeInit();
    if (m_pMPIBiasItem)
        m_pMPIBiasItem->RuntimeInit();
    if (m_pDriftSettingsItem)
        m_pDriftSettingsItem->RuntimeInit();
    // Sent last, so the display hears of the start when the settings items are ready.
    SendDisplayNotify(KZO_NOTIFY_SAW_RUNTIME_START, 0, nullptr, nullptr);
}

void CScanAreaWindowItem::RuntimeFinalize()
{
    // The reverse of RuntimeInit: the display is told first, while the items still hold their
    // run-time state, and the base ends last.
    SendDisplayNotify(KZO_NOTIFY_SAW_RUNTIME_END, 0, nullptr, nullptr);
    if (m_pScanSettingsItem)
        m_pScanSettingsItem->RuntimeFinalize();
    if (m_pMPIZItem)
        m_pMPIZItem->RuntimeFinalize();
    if (m_pMPIBiasItem)
        m_pMPIBiasItem->RuntimeFinalize();
    if (m_pDriftSettingsItem)
        m_pDriftSettingsItem->RuntimeFinalize();
    CDisplayPrimitive::RuntimeFinalize();
}

void CScanAreaWindowItem::OnProcedureStart()
{
    SetDerived(197, 0.0, KZO_SENDER_EXCITE);
    if (m_pScanSettingsItem)
        m_pScanSettingsItem->OnProcedureStart();
    if (m_pHistorySaveItem)
        m_pHistorySaveItem->OnProcedureStart();
    if (m_pDriftSettingsItem)
        m_pDriftSettingsItem->OnProcedureStart();
}

// A size still waiting is applied now that no scan can be disturbed by it. The items then stop in
// the reverse order of OnProcedureStart, so the settings item goes last.
void CScanAreaWindowItem::OnProcedureStop()
{
    if (GetPropertyValue<bool>(KzoParams::ScanAreaWindow::kSizeChangePending).value_or(false))
        SetDerived(103, m_fPendingSize, KZO_SENDER_EXCITE);
    if (m_pDriftSettingsItem)
        m_pDriftSettingsItem->OnProcedureStop();
    if (m_pHistorySaveItem)
        m_pHistorySaveItem->OnProcedureStop();
    if (m_pScanSettingsItem)
        m_pScanSettingsItem->OnProcedureStop();
}

void CScanAreaWindowItem::OnProcedurePause()
{
    SendDisplayNotify(KZO_NOTIFY_SAW_PAUSED, 0, nullptr, nullptr);
}

void CScanAreaWindowItem::RestoreParams()
{
    // The saved backup is dropped: the geometry the operator set during the run stands.
    DiscardBackup();
}

// Recomputes the derived geometry when the procedure's activation carries parameter 150 for this
// window; without it the stored values stand.
void CScanAreaWindowItem::OnActivateHardware(CExcite* pExcite)
{
    CDisplayPrimitive::OnActivateHardware(pExcite);
    if (pExcite == nullptr)
        return;
    const KzoParamMap* pMap = pExcite->GetHWItemPropertyMap(GetId());
    if (pMap == nullptr || pMap->count(150) == 0)
        return;
    // The settings item is brought up to date first, because the three updates below take their
    // resolutions from it.
    if (m_pScanSettingsItem)
        m_pScanSettingsItem->Execute(nullptr, 1, nullptr);
    UpdateScanAreaRectangle(true);
    UpdateXYIncrement(true);
    UpdateXYResolutions(true);
}
