/*
 * Keeps the parameters of a ramp sweep consistent and hands them on as one settings record. An
 * edit enters through OnSetProperty, which lets ValidateProperty recompute whatever depends on the
 * changed id; while the hardware runs, the edit also triggers Execute, which publishes a fresh
 * snapshot. Connecting, removing or changing the driven pin takes another path: its unit, label
 * and gain are mirrored to the output pin, and the gain sets the limits of start, end and step.
 * The recomputing steps read their inputs back from the stored parameters, so their order matters:
 * step before points, points before time and sections.
 */
#include "kzo/items/RampSpecSettingsItem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "kzo/items/Excite.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/SpecSettingsParams.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/YodInterface.h"

namespace {

// Parameter ids of this item. The two-section split writes its results to ids 129 to 140, which
// appear as plain numbers in SplitSweepInto2Sections.
constexpr int32_t kRampStart = 100;
constexpr int32_t kRampEnd = 101;
constexpr int32_t kRampStep = 102;
constexpr int32_t kRampPoints = 103;
constexpr int32_t kRampRepeat = 104;
constexpr int32_t kRampBothDirections = 105;
constexpr int32_t kRampOptionWord = 106;
constexpr int32_t kRampUnit = 107;
constexpr int32_t kRampSpeed1 = 108;
constexpr int32_t kRampSpeed2 = 109;
constexpr int32_t kRampBackwardStep = 110;
constexpr int32_t kRampPointsLess1 = 111;
constexpr int32_t kRampDelay = 112;
constexpr int32_t kRampSampling = 113;
constexpr int32_t kRampTimePerSpec = 114;
constexpr int32_t kRampStatusBit = 118;
constexpr int32_t kRampValueA = 119;
constexpr int32_t kRampValueB = 121;
constexpr int kRampStatusBitNotify = 1051;
// Relative, not absolute. A step stored as a 32-bit float differs slightly from the computed
// double (0.1 is off by about 1.5e-9, well under the 1e-7 allowed), so rounding alone does not
// cause a rewrite.
constexpr double kRampTolerance = 1.0e-6;

// Gives dValue the type that the parameter already holds, so that a derived value does not change
// an integer parameter into a floating one. The integer case clamps first, because casting a
// double outside the int32 range is undefined, and then drops the fraction: 2.9 becomes 2.
KYVVARIANT RampValueOfType(const KYVVARIANT& like, double dValue)
{
    switch (like.vt) {
    case KYV_I4:
        return KYVVARIANT(static_cast<int32_t>(std::clamp(dValue, -2147483648.0, 2147483647.0)));
    case KYV_R4:
        return KYVVARIANT(static_cast<float>(dValue));
    default:
        return KYVVARIANT(dValue);
    }
}

// The smallest step that spans start to end with the current points. One point spans nothing:
// false then, and there is no step to hold the limits to.
bool RampSmallestStep(CKzoItem& item, double& dStart, double& dEnd, double& d)
{
    dStart = SpecNumberParam(item, kRampStart);
    dEnd = SpecNumberParam(item, kRampEnd);
    const double dPoints = SpecNumberParam(item, kRampPoints);
    if (dPoints <= 1.0)
        return false;
    // n points have n - 1 gaps: 0 to 1 with 11 points gives 0.1. The result is a magnitude;
    // callers add the sign for a falling sweep. On the false return above, start and end are
    // filled in but d is left as it was.
    d = std::fabs(dEnd - dStart) / (dPoints - 1.0);
    return true;
}

// Once a product or sum has reached UINT64_MAX, further additions keep it there, so chained calls
// cannot fall back to a small number.
uint64_t RampMulSat(uint64_t a, uint64_t b)
{
    uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

uint64_t RampAddSat(uint64_t a, uint64_t b)
{
    uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

}   // namespace

CRampSpecSettingsItem::CRampSpecSettingsItem(int32_t nID, CKzoItemInfo* pInfo) : CExternalVirtualHW(nID, pInfo)
{
    // A virtual call made during construction stops at this class, so the save item is registered
    // by the AddEmbeddedItem below even when a derived kind is being built. The default
    // constructor does not create one.
    CreateSaveWz4();
}

CRampSpecSettingsItem::~CRampSpecSettingsItem()
{
    // The save item points back at its holder: it goes while this item is still whole.
    DeleteEmbeddedItems();
    m_pSaveItem = nullptr;
}

void CRampSpecSettingsItem::CreateSaveWz4()
{
    // Without a manager, or when the factory returns another type, the item simply has no save
    // item and m_pSaveItem stays null. An object of the wrong type is freed by its unique_ptr.
    CKzoItemManager* pManager = CKzoItemManager::Instance();
    if (pManager == nullptr)
        return;
    std::unique_ptr<CKzoItem> pItem = pManager->CreateItemFromType(kItemMeasureSaveWZ4);
    if (dynamic_cast<CMeasureSaveWZ4*>(pItem.get()) == nullptr)
        return;
    AddEmbeddedItem(std::move(pItem));
}

CKzoItem* CRampSpecSettingsItem::AddEmbeddedItem(std::unique_ptr<CKzoItem> pNew)
{
    // The base takes ownership first; from here on only plain pointers are used. Items that are
    // not save items, and the save item already registered, need nothing more.
    CKzoItem* pItem = CExternalVirtualHW::AddEmbeddedItem(std::move(pNew));
    auto* pSave = dynamic_cast<CMeasureSaveWZ4*>(pItem);
    if (pSave == nullptr || pItem->GetType() != kItemMeasureSaveWZ4 || pSave == m_pSaveItem)
        return pItem;
    // The member is cleared before the old item is removed, so it never points at an object being
    // deleted. The unique_ptr returned by RemoveEmbeddedItem is dropped at once, and that is what
    // deletes the old item.
    if (CMeasureSaveWZ4* pOld = std::exchange(m_pSaveItem, nullptr))
        RemoveEmbeddedItem(pOld);
    m_pSaveItem = pSave;
    m_pSaveItem->SetHolderItem(this);
    return pItem;
}

std::unique_ptr<CKzoItem> CRampSpecSettingsItem::RemoveEmbeddedItem(CKzoItem* pItem)
{
    std::unique_ptr<CKzoItem> pTaken = CExternalVirtualHW::RemoveEmbeddedItem(pItem);
    // The pointer is forgotten only when the base really gave the item up. The caller then owns
    // it, and letting the result go destroys it.
    if (pTaken && pItem == m_pSaveItem)
        m_pSaveItem = nullptr;
    return pTaken;
}

CKzoItem* CRampSpecSettingsItem::GetConnectedDriveItem()
{
    CKzoPin* pIn = GetInputPinFromType(GetSpecInputPinType());
    if (pIn == nullptr || pIn->GetConnections().empty())
        return nullptr;
    // Only the first connection counts as the driven item; further ones are ignored.
    return pIn->GetConnections().front().pItem;
}

double CRampSpecSettingsItem::DoubleParam(int32_t nID)
{
    return SpecNumberParam(*this, nID);
}

void CRampSpecSettingsItem::SetDerived(int32_t nID, double dValue, bool bNotify)
{
    SpecSetDerived(*this, nID, dValue, bNotify, RampValueOfType);
}

void CRampSpecSettingsItem::SetDerivedLimits(int32_t nID, double dMin, double dMax)
{
    // The current value is fetched just for its type, so the limits are stored in the same type as
    // the value they bound. A parameter the item does not have is skipped.
    CKzoParam param;
    if (!GetProperty(nID, param))
        return;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetMinMaxValue(nID, RampValueOfType(param.m_vtValue, dMin), RampValueOfType(param.m_vtValue, dMax), &sender, -1,
                   false, true);
}

int CRampSpecSettingsItem::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID)
{
    if (CExternalVirtualHW::ReadParameter(file, param, nCompositeID) == 0)
        return 0;
    if (param.m_nID == kRampPoints && param.m_pParamInfo != nullptr) {
        // A limit stored by an older file must not survive.
        param.m_vtMax = param.m_pParamInfo->m_vtMaxValue;
        // The limit is replaced both in the caller's copy and in the stored parameter, since the
        // two are separate objects and either could carry the old one on.
        if (CKzoParam* pStored = GetPropertyReference(kRampPoints))
            pStored->m_vtMax = param.m_pParamInfo->m_vtMaxValue;
    }
    return 1;
}

void CRampSpecSettingsItem::RuntimeInit()
{
    CExternalVirtualHW::RuntimeInit();
    // The shortest sampling time depends on the hardware frequency reported now, so a stored value
    // is checked again at each run-time initialization.
    ValidateSamplingTime(true);
}

void CRampSpecSettingsItem::RestoreParams()
{
    DiscardBackup();
}

void CRampSpecSettingsItem::OnActivateHardware(CExcite* pExcite)
{
    if (CKzoParam* pBit = GetPropertyReference(kRampStatusBit);
        pBit != nullptr && pBit->m_bModified != 0 && pBit->m_vtValue.GetValue<bool>()) {
        SSenderInfo sender{KZO_SENDER_EXCITE, -1};
        SendDisplayNotify(kRampStatusBitNotify, kRampStatusBit, nullptr, &sender);
    }
    CExternalVirtualHW::OnActivateHardware(pExcite);
    if (pExcite == nullptr)
        return;
    if (KzoParamMap* pMap = pExcite->GetHWItemPropertyMap()) {
        // Validation writes parameters, so the loop runs over a copy and stays valid even if the
        // map changes meanwhile.
        const KzoParamMap copy = *pMap;
        for (const auto& [nID, param] : copy)
            ValidateProperty(nID, param, true);
    }
}

bool CRampSpecSettingsItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                          SSenderInfo* pSender)
{
    CExternalVirtualHW::OnSetProperty(nID, nCompositeID, param, args, pSender);
    if (pSender != nullptr) {
        // Validation comes before publishing, so Execute below sends the adjusted dependants
        // together with the edited value.
        if (SpecValidatesSender(pSender->nSender))
            ValidateProperty(nID, param, args.bNotify);
        // A value that came from the controller ends here: it is neither published again nor
        // passed to UpdateHWProperty.
        if (pSender->nSender == KZO_SENDER_CONTROLLER)
            return true;
        if (pSender->nSender != KZO_SENDER_BUILD) {
            if (IYodInterface* pYod = KzoInterface::GetYodInterface(); pYod != nullptr && pYod->IsHWRunning())
                Execute(nullptr, 0, nullptr);
        }
    }
    // Also reached without a sender and for the build sender, both of which skip the publishing
    // above.
    if (args.bMarkModified)
        UpdateHWProperty(nID);
    return true;
}

void CRampSpecSettingsItem::ValidateProperty(int32_t nID, const CKzoParam& param, bool bNotify)
{
    switch (nID) {
    case kRampStart:
    case kRampEnd:
        // The step is widened first and the points are counted from it afterwards. With 0 to 1,
        // step 0.1 and 11 points, moving the end to 2 raises the step to 0.2 and keeps 11 points;
        // counting first would give 21 points and leave the step at 0.1. Time and sections come
        // last because they use the new count.
        ValidateOutputIncrement(bNotify);
        ValidatePointsPerSpectrum(bNotify);
        UpdateTimePerSpec(bNotify);
        SplitSweepInto2Sections(bNotify);
        break;
    case kRampStep:
        ValidatePointsPerSpectrum(bNotify);
        // The backward step is taken from the value passed in, not from the stored step, so during
        // activation it follows the value in the excite item's map.
        SetDerived(kRampBackwardStep, -param.m_vtValue.GetValue<double>(), bNotify);
        SplitSweepInto2Sections(bNotify);
        break;
    case kRampPoints:
        ValidatePointsPerSpectrum(bNotify);
        UpdateTimePerSpec(bNotify);
        SetDerived(kRampPointsLess1, DoubleParam(kRampPoints) - 1.0, bNotify);
        break;
    case kRampUnit:
        UpdateUnit();
        break;
    case kRampSpeed1:
    case kRampSpeed2:
    case kRampDelay:
        UpdateTimePerSpec(bNotify);
        break;
    case kRampSampling:
        ValidateSamplingTime(bNotify);
        UpdateTimePerSpec(bNotify);
        break;
    default:
        break;
    }
}

void CRampSpecSettingsItem::ValidatePointsPerSpectrum(bool bNotify)
{
    const double dStart = DoubleParam(kRampStart);
    const double dEnd = DoubleParam(kRampEnd);
    const double dStep = DoubleParam(kRampStep);
    // A zero step cannot be divided by and means a single point.
    int32_t nPoints = 1;
    if (dStep != 0.0) {
        // Adding 0.5 before truncating rounds a positive quotient to the nearest whole number of
        // steps, and the final 1 counts the starting point. From 0 to 1 with step 0.3: 3.33 + 0.5
        // truncates to 3, giving 4 points. The clamp keeps the cast to int32 defined when the step
        // is tiny.
        const double dCount = std::trunc((dEnd - dStart) / dStep + 0.5) + 1.0;
        nPoints = static_cast<int32_t>(std::clamp(dCount, -2147483648.0, 2147483647.0));
    }
    // An unchanged count is not written, which spares a needless notification.
    if (static_cast<int32_t>(DoubleParam(kRampPoints)) != nPoints)
        SetDerived(kRampPoints, nPoints, bNotify);
}

void CRampSpecSettingsItem::SetOutputIncrMinMax(bool bNotify)
{
    (void)bNotify;
    double dStart = 0.0, dEnd = 0.0, d = 0.0;
    if (!RampSmallestStep(*this, dStart, dEnd, d))
        return;
    CKzoParam start;
    if (!GetProperty(kRampStart, start))
        return;
    // The largest step is the magnitude of the start value's upper limit, so that limit must be up
    // to date before this method runs.
    const double dM = std::fabs(start.m_vtMax.GetValue<double>());
    // The step carries the sweep's direction and the backward step the opposite one, so their
    // ranges mirror each other. With d = 0.1 and dM = 10, a rising sweep gets 0.1 to 10 and -10 to
    // -0.1; a falling one swaps the two.
    if (dEnd >= dStart) {
        SetDerivedLimits(kRampStep, d, dM);
        SetDerivedLimits(kRampBackwardStep, -dM, -d);
    } else {
        SetDerivedLimits(kRampStep, -dM, -d);
        SetDerivedLimits(kRampBackwardStep, d, dM);
    }
}

void CRampSpecSettingsItem::ValidateOutputIncrement(bool bNotify)
{
    double dStart = 0.0, dEnd = 0.0, d = 0.0;
    if (!RampSmallestStep(*this, dStart, dEnd, d))
        return;
    const bool bDown = dEnd < dStart;
    const double dSigned = bDown ? -d : d;
    CKzoParam step;
    if (!GetProperty(kRampStep, step))
        return;
    const double dLow = step.m_vtMin.GetValue<double>();
    const double dHigh = step.m_vtMax.GetValue<double>();
    // Recovers the signed smallest step from the stored limits: the bound nearer zero, negative
    // when the range lies below zero. Limits of -10 to -0.1 give -0.1, which is compared with the
    // step needed now, so the limits are rewritten only when they no longer fit.
    double a = std::min(std::fabs(dLow), std::fabs(dHigh));
    if (dLow < 0.0)
        a = -a;
    if (!(std::fabs(a - dSigned) < kRampTolerance * std::fabs(dSigned)))
        SetOutputIncrMinMax(false);
    const double dStep = step.m_vtValue.GetValue<double>();
    // The step only grows here, never shrinks. If 0 to 1 with step 0.1 and 11 points is cut to 0
    // to 0.5, the smallest step is 0.05 but 0.1 stays, and the point count drops to 6. The sign is
    // set anew from the direction, so swapping start and end also flips the step.
    double dNew = std::max(std::fabs(dStep), d);
    if (bDown)
        dNew = -dNew;
    if (!(std::fabs(dStep - dNew) < kRampTolerance * std::fabs(dNew)))
        SetDerived(kRampStep, dNew, bNotify);
}

void CRampSpecSettingsItem::UpdateTimePerSpec(bool bNotify)
{
    // Each point costs sampling plus delay, and each nonzero speed adds one pass over the whole
    // span. With 101 points of 0.02 s, no delay, a span of 2 and speeds 1 and 4: 2.02 + 2 + 0.5 =
    // 4.52 s. A speed of zero adds nothing, which also avoids the division.
    double t = DoubleParam(kRampPoints) * (DoubleParam(kRampSampling) + DoubleParam(kRampDelay));
    const double dSpan = std::fabs(DoubleParam(kRampEnd) - DoubleParam(kRampStart));
    if (const double dSpeed = DoubleParam(kRampSpeed1); dSpeed != 0.0)
        t += dSpan / dSpeed;
    if (const double dSpeed = DoubleParam(kRampSpeed2); dSpeed != 0.0)
        t += dSpan / dSpeed;
    SetDerived(kRampTimePerSpec, t, bNotify);
}

void CRampSpecSettingsItem::ValidateSamplingTime(bool bNotify)
{
    float f = 0.0f;
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        f = pYod->GetHWFrequency();
    // With no interface, or one that reports 0, 20000 Hz is assumed so that the division below has
    // a usable value.
    if (f == 0.0f)
        f = 20000.0f;
    // A point must last at least two periods of that frequency: 0.0001 s at 20000 Hz. Shorter
    // times are raised to this floor and longer ones are left alone.
    const float fFloor = 2.0f / f;
    if (DoubleParam(kRampSampling) < fFloor)
        SetDerived(kRampSampling, fFloor, bNotify);
}

void CRampSpecSettingsItem::UpdateUnit()
{
    CKzoParam unit;
    // Only checks that the unit parameter exists; without it the other units stay as they are.
    if (!GetProperty(kRampUnit, unit))
        return;
    const std::wstring u = SpecTextParam(*this, kRampUnit);
    for (int32_t nID : {kRampStart, kRampEnd, kRampStep, kRampBackwardStep, kRampValueA, kRampValueB})
        SpecSetUnit(*this, nID, u);
    // Speeds are in the sweep unit per second, so V becomes V/s.
    for (int32_t nID : {kRampSpeed1, kRampSpeed2})
        SpecSetUnit(*this, nID, u + L"/s");
}

void CRampSpecSettingsItem::GetRampSpecSettings(SRampSpecSettings& settings)
{
    settings.m_fStartValue = static_cast<float>(DoubleParam(kRampStart));
    settings.m_fEndValue = static_cast<float>(DoubleParam(kRampEnd));
    settings.m_fStep = static_cast<float>(DoubleParam(kRampStep));
    settings.m_nPointsPerCurve = static_cast<int32_t>(DoubleParam(kRampPoints));
    settings.m_nRepeatCount = static_cast<int32_t>(DoubleParam(kRampRepeat));
    // Any nonzero value becomes 1, the value GetAcqMemory tests for when it doubles the curves.
    settings.m_nDirectionMode = DoubleParam(kRampBothDirections) != 0.0 ? 1 : 0;
    settings.m_nOptionWord = static_cast<int32_t>(DoubleParam(kRampOptionWord));
    settings.m_strUnit = SpecTextParam(*this, kRampUnit);
    settings.m_fTimePerPoint = static_cast<float>(DoubleParam(kRampSampling));
}

// Splits a sweep that crosses zero into two sections, each on one side of zero, given as
// magnitudes with a separate polarity flag. Example: -1 to 2, step 0.5, 7 points. Section 1 runs
// from 1 to 0 with 3 points, section 2 from 0.5 to 2 with 4 points. Other item kinds return at
// once.
void CRampSpecSettingsItem::SplitSweepInto2Sections(bool bNotify)
{
    if (GetType() != kItemRampSpecSettings)
        return;
    const double dS = DoubleParam(kRampStart);
    const double dE = DoubleParam(kRampEnd);
    const double dI = DoubleParam(kRampStep);
    const int32_t nN = static_cast<int32_t>(DoubleParam(kRampPoints));
    // Default for a sweep that stays on one side or has a zero step: section 1 is the whole sweep
    // and section 2 has no points.
    double dStart1 = dS, dEnd1 = dE, dStart2 = 0.0, dEnd2 = 0.0;
    int32_t nPoints1 = nN, nPoints2 = 0;
    const bool bSameSide = (dS <= 0.0 && dE <= 0.0) || (dS >= 0.0 && dE >= 0.0);
    if (!bSameSide && dI != 0.0) {
        // A step finer than the point count can hold would put more points in section 1 than
        // the sweep has: section 1 takes them all then.
        const int32_t k = static_cast<int32_t>(std::min(std::trunc(std::fabs(dS / dI)), std::max(nN - 1.0, 0.0)));
        dEnd1 = dS + k * dI;
        nPoints1 = k + 1;
        dStart2 = dEnd1 + dI;
        dEnd2 = dE;
        // Computed in 64 bits because the subtraction could pass below the int32 range if the
        // point count were already near its lower end.
        nPoints2 = static_cast<int32_t>(std::max(int64_t{nN} - k - 1, int64_t{INT32_MIN}));
    }
    // The section bounds are stored as magnitudes, so the step's sign tells whether the magnitude
    // falls or rises. Going from -1 to 0 yields -0.5 although the real step is +0.5; from 0.5 to 2
    // it is +0.5.
    auto stepOf = [dI](double dFrom, double dTo) {
        return std::fabs(dTo) < std::fabs(dFrom) ? -std::fabs(dI) : std::fabs(dI);
    };
    // 1 marks a section with a negative bound, 0 one without. In the example section 1 gets 1 and
    // section 2 gets 0.
    auto polarityOf = [](double dFrom, double dTo) { return dFrom < 0.0 || dTo < 0.0 ? 1 : 0; };
    SetDerived(129, std::fabs(dStart1), bNotify);
    SetDerived(130, std::fabs(dEnd1), bNotify);
    SetDerived(133, nPoints1, bNotify);
    SetDerived(135, stepOf(dStart1, dEnd1), bNotify);
    SetDerived(137, -stepOf(dStart1, dEnd1), bNotify);
    SetDerived(131, std::fabs(dStart2), bNotify);
    SetDerived(132, std::fabs(dEnd2), bNotify);
    SetDerived(134, nPoints2, bNotify);
    SetDerived(136, stepOf(dStart2, dEnd2), bNotify);
    SetDerived(138, -stepOf(dStart2, dEnd2), bNotify);
    SetDerived(139, polarityOf(dStart1, dEnd1), bNotify);
    SetDerived(140, polarityOf(dStart2, dEnd2), bNotify);
}

bool CRampSpecSettingsItem::IsUnipolarPin(const CKzoPin* pPin)
{
    const EKzoPinType eType = pPin != nullptr ? pPin->GetType() : 0;
    return eType == kPinCHDrive1Output558 || eType == kPinCHDrive2Output560 || eType == kPinLmqPLLReferenceOutput;
}

void CRampSpecSettingsItem::SetSpecSettingsGain(float fGain, bool bUnipolar)
{
    // The sign of the gain plays no part: -10 allows -10 to 10, or 0 to 10 when unipolar.
    const double dUpper = std::fabs(fGain);
    const double dLower = bUnipolar ? 0.0 : -dUpper;
    SetDerivedLimits(kRampStart, dLower, dUpper);
    SetDerivedLimits(kRampEnd, dLower, dUpper);
    // Must follow the start limits, because the largest step is read from the start value's
    // maximum.
    SetOutputIncrMinMax(true);
}

void CRampSpecSettingsItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr && pOwnPin->GetType() == GetSpecInputPinType()) {
        if (CKzoPin* pOut = GetOutputPinFromType(GetSpecOutputPinType())) {
            pOut->SetUnit(pPin->GetUnit());
            pOut->SetLabel(pPin->GetLabel());
            pOut->SetGain(pPin->GetGain());
        }
        SetSpecSettingsGain(pPin->GetGain(), IsUnipolarPin(pPin));
        CKzoParam unit;
        if (GetProperty(kRampUnit, unit)) {
            unit.m_vtValue = KYVVARIANT(pPin->GetUnit());
            SSenderInfo sender{KZO_SENDER_SELF, -1};
            SetProperty(kRampUnit, unit, &sender);
        }
        // Called directly, so the other parameters take the new unit whether or not the write
        // above leads to validation.
        UpdateUnit();
    }
    CExternalVirtualHW::OnInputConect(pOwnPin, pItem, pPin);
}

// Undoes what connecting did: the output pin gets its descriptor name back, an empty unit and gain
// 1, and start and end return to the limits -1 to 1.
void CRampSpecSettingsItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == GetSpecInputPinType()) {
        if (CKzoPin* pOut = GetOutputPinFromType(GetSpecOutputPinType())) {
            pOut->SetLabel(pOut->GetPinInfo() != nullptr ? pOut->GetPinInfo()->m_strName : std::wstring());
            pOut->SetUnit(L"");
            pOut->SetGain(1.0f);
        }
        SetSpecSettingsGain(1.0f, false);
        CKzoParam unit;
        if (GetProperty(kRampUnit, unit)) {
            unit.m_vtValue = KYVVARIANT(std::wstring());
            SSenderInfo sender{KZO_SENDER_SELF, -1};
            SetProperty(kRampUnit, unit, &sender);
        }
        UpdateUnit();
    }
    CExternalVirtualHW::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CRampSpecSettingsItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                                CKzoPin* pPin, CKzoPin* pFromPin)
{
    CExternalVirtualHW::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
    // The changing pin notifies with the receiver's pin first; tell the two apart by owner.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    // Changes that do not arrive through the spectroscopy input are ignored, as is a call that
    // lacks either pin.
    if (pOwn == nullptr || pChanged == nullptr || pOwn->GetOwner() != this || pOwn->GetType() != GetSpecInputPinType())
        return;
    CKzoPin* pOut = GetOutputPinFromType(GetSpecOutputPinType());
    if (strName == L"Label") {
        if (pOut != nullptr)
            pOut->SetLabel(pChanged->GetLabel());
    } else if (strName == L"Unit") {
        if (pOut != nullptr)
            pOut->SetUnit(pChanged->GetUnit());
        CKzoParam unit;
        if (GetProperty(kRampUnit, unit)) {
            unit.m_vtValue = KYVVARIANT(pChanged->GetUnit());
            SSenderInfo sender{KZO_SENDER_SELF, -1};
            SetProperty(kRampUnit, unit, &sender);
        }
        UpdateUnit();
    } else if (strName == L"Gain") {
        // A new gain moves the limits as a new connection would, with the polarity judged from the
        // driven pin rather than from the item's own.
        if (pOut != nullptr)
            pOut->SetGain(pChanged->GetGain());
        SetSpecSettingsGain(pChanged->GetGain(), IsUnipolarPin(pChanged));
    }
}

void CRampSpecSettingsItem::Execute(CKzoPin*, int nValue, void*)
{
    // Other codes do nothing. The settings are collected at the time of the call, so a signal
    // already published does not follow later edits.
    if (nValue != 0)
        return;
    CKzoPin* pOut = GetOutputPinFromType(GetSpecOutputPinType());
    if (pOut == nullptr)
        return;
    SRampSpecSettings settings;
    GetRampSpecSettings(settings);
    SpecPublishSettings(*this, *pOut, settings);
}

uint64_t CRampSpecSettingsItem::GetAcqMemory(uint32_t nLocations)
{
    SRampSpecSettings settings;
    GetRampSpecSettings(settings);
    // In 64 bits, saturating: a large grid must not wrap to a small figure that seems to fit.
    uint64_t nCurves = static_cast<uint32_t>(settings.m_nRepeatCount);
    if (settings.m_nDirectionMode == 1)
        nCurves *= 2;
    const uint64_t k = RampMulSat(nCurves, nLocations);
    const uint64_t nPoints = static_cast<uint32_t>(settings.m_nPointsPerCurve);
    uint64_t nMemory = RampAddSat(RampMulSat(RampMulSat(k, nPoints), 4), RampMulSat(36, k));
    if (k > 1)
        nMemory = RampAddSat(nMemory, nPoints * 4);
    // This product needs no saturation: at most 2^33 curves times 14336 stays far below 2^64.
    return RampAddSat(nMemory, nCurves * 14336u);
}
