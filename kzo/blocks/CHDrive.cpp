/*
 * Models a drive block whose full-scale range comes from whatever its drive output is wired to,
 * and whose frequency may follow another block. The connection and pin-change hooks pass the far
 * pin's range and unit to the setters, which spread them over the block's pins, controls and
 * limits after dividing by powers of two. Property writes enter through OnSetProperty, and
 * ValidateParameter then refreshes whatever depends on them. m_dDriveInputRange holds the
 * undivided range these calculations start from, so it must be current before a divided range is
 * worked out. Wiring on the reference pins decides whether the block is master or slave.
 */
#include "kzo/blocks/CHDrive.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

#include "kzo/blocks/ControllerReply.h"
#include "kzo/blocks/LockinBlocks.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoValidation.h"

namespace {

// Pin roles, in the order of the pin table.
enum ECHDrivePinRole {
    kDriveIn,
    kAmplitudeIn,
    kControl107In,
    kReferenceIn,
    kKPIIn,
    // First output role. PinOf treats smaller values as inputs and this one and later ones as
    // outputs, so new roles must go on the correct side of it.
    kDriveOut,
    kReferenceOut,
    kFurtherOut,
    kCHDrivePinRoleCount
};

// Indexed by ECHDrivePinRole, so entries must keep the order of that enum. The second table below
// follows the same order for the other item type.
constexpr EKzoPinType kCHDrivePins9403[kCHDrivePinRoleCount] = {
    kPinCHDrive1Input703, kPinCHDrive1Input705, kPinCHDrive1Input707, kPinCHDrive1Input711,
    kPinCHDrive1Input715, kPinCHDrive1Output512, kPinCHDrive1Output558, kPinCHDrive1Output610,
};
constexpr EKzoPinType kCHDrivePins9413[kCHDrivePinRoleCount] = {
    kPinCHDrive2Input717, kPinCHDrive2Input719, kPinCHDrive2Input721, kPinCHDrive2Input725,
    kPinCHDrive2Input729, kPinCHDrive2Output516, kPinCHDrive2Output560, kPinCHDrive2Output612,
};
// The kinds of far pin the connection hooks tell apart: driven inputs, settings and measure
// inputs, reference inputs, and the reference outputs a drive's reference input takes.
constexpr std::initializer_list<EKzoPinType> kCHDriveTargets = {
    kPinExternalRealHWInput, kPinSTMHeadInput, kPinUXALMQRangeInput, kPinExternalHWOutInput};
// A far pin from this list takes the unit and gain of the drive output, but does not impose its
// own range as a pin in kCHDriveTargets does.
constexpr std::initializer_list<EKzoPinType> kCHDriveSettingsPins = {
    kPinRampSpecSettingsRampOutput, kPinFrequencySweepSettingsSweepOutput, kPinFiberSweepSettingsFiberOutput,
    kPinMeasureChannelIn};
constexpr std::initializer_list<EKzoPinType> kCHDriveReferenceInputs = {
    kPinLmqLockin1ReferenceIn, kPinLmqLockin2ReferenceIn, kPinCHDrive1Input711, kPinCHDrive2Input725,
    kPinPiezoModulationReferenceIn};
// Blocks that can make this one a slave through its reference input. The PLL output is included,
// which is why UpdateActualFrequency also handles a source that is not a drive.
constexpr std::initializer_list<EKzoPinType> kCHDriveReferenceSources = {
    kPinCHDrive1Output558, kPinCHDrive2Output560, kPinLmqPLLReferenceOutput};
// Full scale of the reference output, whose unit SetPinsUnit sets to Hz. It is exactly
// representable as a float, so the cast for the pin gain loses nothing.
constexpr double kCHDriveReferenceRange = 20000000.0;

bool CHDriveTypeIn(EKzoPinType eType, std::initializer_list<EKzoPinType> types)
{
    return std::find(types.begin(), types.end(), eType) != types.end();
}

bool CHDriveIsDrive(const CKzoItem* pItem)
{
    return pItem != nullptr && (pItem->GetType() == kItemCHDrive1 || pItem->GetType() == kItemCHDrive2);
}

// A far pin without a unit counts as volts, so the block's pins and controls never receive an
// empty unit through this helper.
std::wstring CHDriveUnitOrVolt(const std::wstring& strUnit)
{
    return strUnit.empty() ? std::wstring(L"V") : strUnit;
}

// 2^n for any exponent a file may hold: finite or infinite, never undefined.
double CHDrivePowerOfTwo(int64_t nExponent)
{
    // The clamp keeps the cast to int in range and still lies far beyond the exponents of a
    // double. An exponent of 3 gives 8, while 2000 gives infinity, and a finite range divided by
    // that becomes 0.
    return std::ldexp(1.0, static_cast<int>(std::clamp<int64_t>(nExponent, -100000, 100000)));
}

} // namespace

// The cached m_pDriveInfo is left out, so a copy starts with no snapshot and builds its own on the
// first GetChDriveInfo call.
CCHDrive::CCHDrive(const CCHDrive& other) : CHWPrimitive(other), m_dDriveInputRange(other.m_dDriveInputRange) {}

CCHDrive& CCHDrive::operator=(const CCHDrive& other)
{
    if (this != &other) {
        CHWPrimitive::operator=(other);
        m_dDriveInputRange = other.m_dDriveInputRange;
        // The snapshot describes the values held before the assignment, so it is dropped and not
        // kept beside the new ones.
        m_pDriveInfo.reset();
    }
    return *this;
}

CCHDrive::~CCHDrive() = default;

// Finds a pin by role, so the rest of the class need not know which of the two drives it is.
// Returns null for another item type or a role outside the table, so callers check the result
// before using it.
CKzoPin* CCHDrive::PinOf(int nRole) const
{
    const EKzoPinType* pTypes = nullptr;
    if (GetType() == kItemCHDrive1)
        pTypes = kCHDrivePins9403;
    else if (GetType() == kItemCHDrive2)
        pTypes = kCHDrivePins9413;
    if (pTypes == nullptr || nRole < 0 || nRole >= kCHDrivePinRoleCount)
        return nullptr;
    // Inputs and outputs are looked up by different calls, and the role's position relative to
    // kDriveOut picks the right one.
    return nRole < kDriveOut ? GetInputPinFromType(pTypes[nRole]) : GetOutputPinFromType(pTypes[nRole]);
}

// Gives the unit of a property, or an empty string when the property cannot be read. With a
// composite ID, nID names the part inside that control.
std::wstring CCHDrive::UnitOf(int32_t nID, int32_t nCompositeID)
{
    CKzoParam param;
    return GetProperty(nID, param, nCompositeID) ? param.m_strUnit : std::wstring();
}

void CCHDrive::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    SSenderInfo build{KZO_SENDER_BUILD, -1};
    UpdateParamControlState(KzoParams::CHDrive::kHarmonicFactor, false, &build);
    // Starts from a full scale of 1.0, which also gives the limits, control bounds and pin ranges
    // consistent values before anything is connected.
    SetRangeToLmqControl(1.0, true);
    // The source choice stays disabled until something is wired to the amplitude input;
    // OnInputConect enables it and OnInputRemoval disables it again.
    UpdateParamControlState(KzoParams::CHDrive::kAmplitudeSource, false, &build);
    // Named for the master flag from the start, as a read of the flag would name them.
    UpdateFrequencyLabel();
    UpdatePhaseOffsetLabel();
}

void CCHDrive::InitializePinProperties()
{
    for (int nRole : {kDriveIn, kKPIIn})
        if (CKzoPin* pPin = PinOf(nRole))
            pPin->SetRange(1.0);
    if (CKzoPin* pRefOut = PinOf(kReferenceOut))
        pRefOut->SetRange(kCHDriveReferenceRange);
    CHWPrimitive::InitializePinProperties();
}

void CCHDrive::SetPinsUnit()
{
    for (int nRole : {kDriveIn, kAmplitudeIn, kControl107In, kKPIIn, kFurtherOut})
        if (CKzoPin* pPin = PinOf(nRole))
            pPin->SetUnit(L"V");
    if (CKzoPin* pRefOut = PinOf(kReferenceOut))
        pRefOut->SetUnit(L"Hz");
}

// Reports the block's own top-level properties that need a recompile and leaves all others to the
// base. The test for -1 keeps a part of a composite control from matching by its number alone.
bool CCHDrive::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    namespace Drive = KzoParams::CHDrive;
    if (nCompositeID == -1 && (nID == Drive::kDriveRange || nID == Drive::kInputA || nID == Drive::kInputB ||
                               nID == Drive::kDriveMode || nID == Drive::kInputC || nID == Drive::kUpperLimit ||
                               nID == Drive::kLowerLimit))
        return true;
    return CHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}

// A flag that cannot be read counts as false, so the block then behaves as a slave or a
// free-running drive.
bool CCHDrive::IsMasterOscillator()
{
    return GetPropertyValue<bool>(kParamMasterOscillator).value_or(false);
}

// True when a drive block feeds the reference input. The type filter holds the two drive types
// alone, so another kind of source on that pin does not count here.
bool CCHDrive::RefInConnectedToMaster()
{
    CKzoPin* pRefIn = PinOf(kReferenceIn);
    if (pRefIn == nullptr)
        return false;
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    return pRefIn->GetConnectedItems(std::list<EKzoItemType>{kItemCHDrive1, kItemCHDrive2}, items, pins) &&
           !items.empty();
}

// True when at least one block that can follow a reference hangs on the reference output: a drive,
// a lock-in or the piezo modulation.
bool CCHDrive::RefOutConnectedToSlaves()
{
    CKzoPin* pRefOut = PinOf(kReferenceOut);
    if (pRefOut == nullptr)
        return false;
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    return pRefOut->GetConnectedItems(std::list<EKzoItemType>{kItemCHDrive1, kItemCHDrive2, kItemLmqLockin1,
                                                              kItemLmqLockin2, kItemPiezoModulation}, items, pins) &&
           !items.empty();
}

void CCHDrive::GetHWValidationFindings(std::vector<EKzoValidationError>& findings)
{
    // A drive that follows another drive may not pass a reference on as well, so chains of master
    // and slave are reported as a finding.
    if (RefInConnectedToMaster() && RefOutConnectedToSlaves())
        findings.push_back(KZO_VALN_REF_IN_AND_OUT);
}

// Turns the undivided range into the one behind the dividers. Kind 1 applies the drive divider,
// and kind 2 the amplitude divider on top of it. With a range of 10, a drive divider of 2 and an
// amplitude divider of 3, kind 1 gives 10 / 4 = 2.5 and kind 2 gives 10 / 32 = 0.3125. Another
// kind yields 1.0 whatever the range, and a divider that cannot be read counts as 0, which divides
// by 1.
double CCHDrive::CalculateDriveRange(double dRange, int nKind)
{
    switch (nKind) {
    case 1:
        return dRange / CHDrivePowerOfTwo(GetPropertyValue<int32_t>(KzoParams::CHDrive::kDriveDivider).value_or(0));
    case 2:
        return dRange /
               CHDrivePowerOfTwo(int64_t{GetPropertyValue<int32_t>(KzoParams::CHDrive::kAmplitudeDivider).value_or(0)} +
                                 GetPropertyValue<int32_t>(KzoParams::CHDrive::kDriveDivider).value_or(0));
    default:
        return 1.0;
    }
}

// Spreads a new undivided range over the block. The drive control and the drive pins get the
// divided range, while the offset, the limits and the kControl107In pin get the full one. For
// dRange 10 and a drive divider of 1, the drive runs from -5 to 5 and the offset from -10 to 10.
// The kKPIIn pin is not touched, so callers that change the range set it themselves.
void CCHDrive::SetRangeToLmqControl(double dRange, bool bModified)
{
    const double dDivided = CalculateDriveRange(dRange, 1);
    m_dDriveInputRange = dRange;
    if (CKzoPin* pOut = PinOf(kDriveOut))
        pOut->SetRange(dDivided);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // fabs keeps the minimum below the maximum even when the far pin reports a negative range.
    SetMinMaxValue(KzoParams::Control::kValue, KYVVARIANT(-std::fabs(dDivided)), KYVVARIANT(std::fabs(dDivided)),
                   &sender, KzoParams::CHDrive::kDrive, true, true);
    SetMinMaxValue(KzoParams::Control::kValue, KYVVARIANT(-std::fabs(dRange)), KYVVARIANT(std::fabs(dRange)), &sender,
                   KzoParams::CHDrive::kDriveOffset, true, true);
    if (CKzoPin* pIn = PinOf(kDriveIn))
        pIn->SetRange(dDivided);
    if (CKzoPin* pIn = PinOf(kControl107In))
        pIn->SetRange(dRange);
    SetDoublePropertyValue(KzoParams::CHDrive::kDriveRange, dRange, &sender, bModified);
    const double dLimit = std::fabs(dRange);
    SetMinMaxValue(KzoParams::CHDrive::kLowerLimit, KYVVARIANT(-dLimit), KYVVARIANT(dLimit), &sender, -1, true, true);
    SetMinMaxValue(KzoParams::CHDrive::kUpperLimit, KYVVARIANT(-dLimit), KYVVARIANT(dLimit), &sender, -1, true, true);
    // Both limits are reset to the full new range, so narrower limits set earlier do not survive a
    // call, including the one made after a change of the drive divider.
    SetDoublePropertyValue(KzoParams::CHDrive::kLowerLimit, -dLimit, &sender, true);
    SetDoublePropertyValue(KzoParams::CHDrive::kUpperLimit, dLimit, &sender, true);
    SetRangeToOscillationAmplitude(dRange);
    if (CKzoPin* pAmp = PinOf(kAmplitudeIn))
        pAmp->SetRange(CalculateDriveRange(dRange, 2));
}

// The amplitude is a magnitude, so its control starts at 0 and has no negative half. Its maximum
// is divided by both dividers.
void CCHDrive::SetRangeToOscillationAmplitude(double dRange)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    const double dMax = std::fabs(CalculateDriveRange(dRange, 2));
    SetMinMaxValue(KzoParams::Control::kValue, KYVVARIANT(0.0), KYVVARIANT(dMax), &sender,
                   KzoParams::CHDrive::kAmplitude, true, true);
}

// Gives the three controls and their input pins one unit, with the rate in that unit per second,
// so V leads to V/s. The drive output and the kKPIIn pin are left to the callers.
void CCHDrive::SetUnitAndRateToLmqControl(const std::wstring& strUnit)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    for (int32_t nControl :
         {KzoParams::CHDrive::kDrive, KzoParams::CHDrive::kAmplitude, KzoParams::CHDrive::kDriveOffset}) {
        SetPropertyUnit(KzoParams::Control::kValue, strUnit, &sender, false, nControl);
        SetPropertyUnit(KzoParams::Control::kRate, strUnit + L"/s", &sender, false, nControl);
    }
    for (int nRole : {kDriveIn, kAmplitudeIn, kControl107In})
        if (CKzoPin* pPin = PinOf(nRole))
            pPin->SetUnit(strUnit);
}

// Works out the frequency the drive really runs at. A master or unconnected drive uses its own
// reference value; for a slave that value is an offset added to the harmonic factor times the
// source's reference frequency. With an offset of 100, a factor of 2 and a source at 50000, the
// result is 100100. When several items are connected, the first one counts.
void CCHDrive::UpdateActualFrequency()
{
    double dFrequency =
        GetSubPropertyValue<double>(KzoParams::CHDrive::kReferenceFrequency, KzoParams::Control::kValue).value_or(0.0);
    CKzoPin* pRefIn = PinOf(kReferenceIn);
    if (!IsMasterOscillator() && pRefIn != nullptr) {
        std::list<CKzoItem*> items;
        pRefIn->GetConnectedItems(items);
        CKzoItem* pSource = items.empty() ? nullptr : items.front();
        if (CHDriveIsDrive(pSource) || (pSource != nullptr && pSource->GetType() == kItemLmqPLL)) {
            // Drives and the PLL keep their reference frequency under different IDs, so the
            // source's type decides which one is read.
            const int32_t nControl = CHDriveIsDrive(pSource) ? KzoParams::CHDrive::kReferenceFrequency
                                                             : KzoParams::LmqPLL::kReferenceFrequency;
            // A source whose frequency cannot be read adds nothing, and the block's own value
            // stands alone.
            if (const std::optional<double> master =
                    pSource->GetSubPropertyValue<double>(nControl, KzoParams::Control::kValue))
                dFrequency += GetPropertyValue<double>(KzoParams::CHDrive::kHarmonicFactor).value_or(0.0) * *master;
        }
    }
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(KzoParams::CHDrive::kActualFrequency, dFrequency, &sender, false);
}

// Pushes a changed master frequency on to the blocks that follow it. Each connected drive
// recomputes its own result, because its offset and harmonic factor are its own.
void CCHDrive::UpdateConnectedOscillatorsFrequency()
{
    CKzoPin* pRefOut = PinOf(kReferenceOut);
    if (pRefOut == nullptr)
        return;
    std::list<CKzoItem*> items;
    pRefOut->GetConnectedItems(items);
    for (CKzoItem* pItem : items)
        if (auto* pDrive = dynamic_cast<CCHDrive*>(pItem); pDrive != nullptr && CHDriveIsDrive(pDrive))
            pDrive->UpdateActualFrequency();
    UpdateSlaveOscillatorsFrequency(pRefOut);
}

void CCHDrive::UpdatetMasterOscillator(bool bMaster)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetBoolPropertyValue(kParamMasterOscillator, bMaster, &sender, false);
}

// Keeps the factor in step with the wiring. A slave keeps a positive factor and otherwise gets 1,
// since 0 would cancel the source's share in UpdateActualFrequency. A block that is no slave gets
// 1 if others follow it and 0 if it stands alone. The user can edit the factor just while the
// block is a slave.
void CCHDrive::UpdateHarmonicFactor(bool bSlave, bool bHasSlaves)
{
    const double dFactor = GetPropertyValue<double>(KzoParams::CHDrive::kHarmonicFactor).value_or(0.0);
    double dNew = 0.0;
    if (bSlave)
        dNew = dFactor > 0.0 ? dFactor : 1.0;
    else
        dNew = bHasSlaves ? 1.0 : 0.0;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // Writing only on a real change avoids marking an unchanged factor as set again.
    if (dNew != dFactor)
        SetDoublePropertyValue(KzoParams::CHDrive::kHarmonicFactor, dNew, &sender, true);
    UpdateParamControlState(KzoParams::CHDrive::kHarmonicFactor, bSlave, &sender);
}

// A master is the phase zero for its followers, so its offset is set to 0 and locked. For other
// blocks the value stays and the control is opened.
void CCHDrive::UpdatePhaseOffset(bool bMaster)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    if (bMaster)
        SetDoublePropertyValue(KzoParams::Control::kValue, 0.0, &sender, false, KzoParams::CHDrive::kPhaseOffset);
    UpdateParamControlState(KzoParams::CHDrive::kPhaseOffset, !bMaster, &sender);
}

// The same control holds an absolute frequency on a master and an offset to the source on a slave,
// so its label follows the master flag.
void CCHDrive::UpdateFrequencyLabel()
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    UpdateParamControlName(KzoParams::CHDrive::kReferenceFrequency,
                           IsMasterOscillator() ? L"Reference Frequency" : L"Frequency Offset Input", &sender);
}

void CCHDrive::UpdatePhaseOffsetLabel()
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    UpdateParamControlName(KzoParams::CHDrive::kPhaseOffset,
                           IsMasterOscillator() ? L"Phase Offset" : L"Relative Phase Offset", &sender);
}

// The base handles the write first and its result is returned unchanged; the follow-ups run even
// if it is false. Writes with no sender, or from the build or the controller, stop after the base.
// KZO_SENDER_SELF is not among these, so a write by this class that arrives here still triggers
// the follow-ups.
bool CCHDrive::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                             SSenderInfo* pSender)
{
    const bool bResult = CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
    if (pSender == nullptr || pSender->nSender == KZO_SENDER_BUILD || pSender->nSender == KZO_SENDER_CONTROLLER)
        return bResult;
    if (nCompositeID == -1 && nID == KzoParams::CHDrive::kDriveDivider) {
        // Starts again from the undivided range. Using a range that was already divided would
        // apply the divider twice.
        SetRangeToLmqControl(m_dDriveInputRange, false);
        CKzoPin* pIn = PinOf(kDriveIn);
        // Must follow SetRangeToLmqControl, which has just put the newly divided range on the
        // drive input that the gain is read from.
        if (CKzoPin* pOut = PinOf(kDriveOut); pOut != nullptr && pIn != nullptr)
            pOut->SetGain(static_cast<float>(pIn->GetRange()));
    } else if (nCompositeID == -1 && nID == KzoParams::CHDrive::kAmplitudeDivider) {
        SetRangeToOscillationAmplitude(m_dDriveInputRange);
    }
    ValidateParameter(nID, param, nCompositeID);
    return bResult;
}

void CCHDrive::ValidateParameter(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // For a part of a composite control the control's ID is the key, so the switch covers plain
    // properties and controls alike, and nID still tells which part changed.
    const int32_t nKey = nCompositeID != -1 ? nCompositeID : nID;
    switch (nKey) {
    case KzoParams::CHDrive::kReferenceFrequency:
        // A change of rate or another part of the control leaves the frequency as it is, so the
        // value alone triggers a recomputation.
        if (nID == KzoParams::Control::kValue) {
            UpdateActualFrequency();
            if (IsMasterOscillator())
                UpdateConnectedOscillatorsFrequency();
        }
        break;
    case KzoParams::CHDrive::kHarmonicFactor:
        UpdateActualFrequency();
        break;
    // The flag changes how the reference value is read, as a frequency or as an offset, so both
    // labels and the actual frequency must be renewed together.
    case kParamMasterOscillator:
        UpdateFrequencyLabel();
        UpdatePhaseOffsetLabel();
        UpdateActualFrequency();
        break;
    case KzoParams::CHDrive::kAmplitudeSource: {
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        // Source 1 locks the amplitude control; any other value, such as the 0 that OnInputRemoval
        // writes, leaves it open.
        UpdateParamControlState(KzoParams::CHDrive::kAmplitude, param.m_vtValue.GetValue<int32_t>() != 1, &sender);
        break;
    }
    default:
        break;
    }
}

bool CCHDrive::SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue)
{
    return SetDrivePropertyFromHW(*this, KzoParams::CHDrive::kDriveRange, param, strValue, PinOf(kDriveIn),
                                  GetPropertyValue<double>(KzoParams::CHDrive::kDriveRange).value_or(0.0));
}

// Stores a reply from the controller for a block whose drive properties sit at fixed distances
// from nBase. The property at nBase + 1 is also passed to a connected bias item; the others go to
// SetDriveStateFromHW first and to the base if it does not know them. A reply that is not a number
// returns false before the bias is touched.
bool SetDrivePropertyFromHW(CHWPrimitive& item, int32_t nBase, CKzoParam& param, const std::wstring& strValue,
                            CKzoPin* pDriveIn, double dRange)
{
    const int32_t nID = param.m_nID;
    if (nID == nBase + 1) {
        const std::optional<double> value = ReadControllerNumber(strValue);
        if (!value)
            return false;
        SetDriveValueToBiasItem(pDriveIn, *value);
        // The qualified call goes straight to the base. Dispatching to the override would lead
        // from CCHDrive::SetPropertyFromHW back into this function without end.
        return item.CHWPrimitive::SetPropertyFromHW(param, strValue);
    }
    if (const std::optional<bool> stored = SetDriveStateFromHW(item, nBase, nID, strValue, dRange))
        return *stored;
    return item.CHWPrimitive::SetPropertyFromHW(param, strValue);
}

// An empty result means the property is not handled here and the caller should go on to the base.
// A false result means it is handled here, but the reply could not be read or the value could not
// be stored.
std::optional<bool> SetDriveStateFromHW(CKzoItem& item, int32_t nBase, int32_t nID, std::wstring_view reply,
                                        double dRange)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    const int32_t nOffset = nID - nBase;
    if (nOffset == 2 || nOffset == 3 || nOffset == 5) {
        // Each state has its own bit in the reply: offset 2 reads mask 2, offset 3 reads mask 1
        // and offset 5 reads mask 16.
        const uint32_t nBit = nOffset == 2 ? 2u : nOffset == 3 ? 1u : 16u;
        const std::optional<int32_t> state = ReadControllerStateBits(reply, nBit);
        // The test asks whether a state was read, not whether it is nonzero, so a state of 0 is
        // stored too.
        return state && item.SetIntPropertyValue(nID, *state, &sender);
    }
    if (nOffset == 13 || nOffset == 14) {
        // The code is converted with the caller's range, which CCHDrive takes from its undivided
        // kDriveRange property.
        const std::optional<double> value = ReadControllerRangeCode(reply, dRange);
        return value && item.SetDoublePropertyValue(nID, *value, &sender);
    }
    return std::nullopt;
}

void CCHDrive::SetValueToConnectedBiasItem(double dValue)
{
    SetDriveValueToBiasItem(PinOf(kDriveIn), dValue);
}

// Keeps a bias block wired to the drive input in step with the drive value. Without a pin or a
// connected bias item it does nothing, and when there are several the first is used.
void SetDriveValueToBiasItem(CKzoPin* pDriveIn, double dValue)
{
    if (pDriveIn == nullptr)
        return;
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    if (!pDriveIn->GetConnectedItems(kItemBias, items, pins) || items.empty() || items.front() == nullptr)
        return;
    CKzoItem* pBias = items.front();
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    pBias->SetDoublePropertyValue(KzoParams::Bias::kBias, dValue, &sender);
    CKzoParam param;
    // The property is read back after the write, so the hardware side receives the parameter as
    // the bias item now holds it.
    if (IHixInterface* pHix = KzoInterface::GetHixInterface();
        pHix != nullptr && pBias->GetProperty(KzoParams::Bias::kBias, param))
        pHix->SetHardwarespaceVariables(pBias, param);
}

// Fills info from the current properties or from a snapshot. The first call without bRefresh
// stores the snapshot, and later ones return it even if properties have changed since. A call with
// bRefresh reads fresh values but neither stores nor replaces the snapshot.
void CCHDrive::GetChDriveInfo(tagDriveInfo& info, bool bRefresh)
{
    if (bRefresh || !m_pDriveInfo) {
        info.nEnabled = IsMasterOscillator() ? 1 : 0;
        info.dAmplitude =
            GetSubPropertyValue<double>(KzoParams::CHDrive::kAmplitude, KzoParams::Control::kValue).value_or(0.0);
        info.dFrequency =
            GetSubPropertyValue<double>(KzoParams::CHDrive::kReferenceFrequency, KzoParams::Control::kValue)
                .value_or(0.0);
        info.dPhaseOffset =
            GetSubPropertyValue<double>(KzoParams::CHDrive::kPhaseOffset, KzoParams::Control::kValue).value_or(0.0);
        info.dHarmonicFactor = GetPropertyValue<double>(KzoParams::CHDrive::kHarmonicFactor).value_or(0.0);
        info.strAmplitudeUnit = UnitOf(KzoParams::Control::kValue, KzoParams::CHDrive::kAmplitude);
        info.strFrequencyUnit = UnitOf(KzoParams::Control::kValue, KzoParams::CHDrive::kReferenceFrequency);
        info.strPhaseOffsetUnit = UnitOf(KzoParams::Control::kValue, KzoParams::CHDrive::kPhaseOffset);
        info.strHarmonicFactorUnit.clear();
        if (bRefresh)
            return;
        m_pDriveInfo = std::make_unique<tagDriveInfo>(info);
        return;
    }
    info = *m_pDriveInfo;
}

void CCHDrive::OnProcedureStart()
{
    // Dropped at both start and stop, so values read before a procedure are not served during it,
    // nor its own values afterwards.
    m_pDriveInfo.reset();
    CHWPrimitive::OnProcedureStart();
}

void CCHDrive::OnProcedureStop()
{
    m_pDriveInfo.reset();
    CHWPrimitive::OnProcedureStop();
}

int CCHDrive::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID)
{
    const int nResult = CHWPrimitive::ReadParameter(file, param, nCompositeID);
    // A parameter that was not read, or that belongs to a composite control, needs no follow-up
    // here.
    if (nResult == 0 || nCompositeID != -1)
        return nResult;
    if (param.m_nID == KzoParams::CHDrive::kDriveRange) {
        // The member is no property and would keep its default after loading, so later divider
        // changes would start from the wrong range.
        m_dDriveInputRange = param.m_vtValue.GetValue<double>();
    } else if (param.m_nID == KzoParams::CHDrive::kFrequencyOld) {
        SSenderInfo sender{KZO_SENDER_FILE, -1};
        // A value filed under kFrequencyOld is carried over to the value of the reference
        // frequency control, which the rest of the class works with.
        SetDoublePropertyValue(KzoParams::Control::kValue, param.m_vtValue.GetValue<double>(), &sender, false,
                               KzoParams::CHDrive::kReferenceFrequency);
    }
    return nResult;
}

// Raises a negative minimum of the amplitude loaded from a file to 0, the lower bound
// SetRangeToOscillationAmplitude uses. A stored minimum of -5 becomes 0, while one of another
// variant type is left alone.
int CCHDrive::ReadCompositeParameter(CIHLFile& file, CKzoParam& param)
{
    const int nResult = CHWPrimitive::ReadCompositeParameter(file, param);
    if (param.m_nID == KzoParams::CHDrive::kAmplitude && param.m_vtValue.IsComposite() &&
        param.m_vtValue.pCompParam != nullptr) {
        const auto it = param.m_vtValue.pCompParam->find(KzoParams::Control::kValue);
        if (it != param.m_vtValue.pCompParam->end() && it->second.m_vtMin.vt == KYV_R8 &&
            it->second.m_vtMin.GetValue<double>() < 0.0)
            it->second.m_vtMin = KYVVARIANT(0.0);
    }
    return nResult;
}

// Adapts the block to a pin newly wired to one of its outputs. A driven input on the drive output
// sets range and unit for the whole block; a settings or measure input just receives the present
// unit and gain. On the reference output, a reference input makes this block master unless it
// follows another drive itself.
void CCHDrive::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr) {
        const EKzoPinType eFar = pPin->GetType();
        CKzoPin* pDriveIn = PinOf(kDriveIn);
        CKzoPin* pKPI = PinOf(kKPIIn);
        if (pOwnPin == PinOf(kDriveOut)) {
            if (CHDriveTypeIn(eFar, kCHDriveTargets)) {
                m_dDriveInputRange = pPin->GetRange();
                const std::wstring strUnit = CHDriveUnitOrVolt(pPin->GetUnit());
                const double dDivided = CalculateDriveRange(m_dDriveInputRange, 1);
                // The kKPIIn pin is set here because neither SetRangeToLmqControl nor
                // SetUnitAndRateToLmqControl reaches it.
                for (CKzoPin* pIn : {pDriveIn, pKPI}) {
                    if (pIn != nullptr) {
                        pIn->SetUnit(strUnit);
                        pIn->SetRange(dDivided);
                    }
                }
                if (pDriveIn != nullptr) {
                    pOwnPin->SetUnit(pDriveIn->GetUnit());
                    // The gain is the divided range: a far range of 10 with a drive divider of 1
                    // gives 5. It is read after the loop above has updated the drive input.
                    pOwnPin->SetGain(static_cast<float>(pDriveIn->GetRange()));
                }
                SetRangeToLmqControl(m_dDriveInputRange, true);
                SetUnitAndRateToLmqControl(strUnit);
            } else if (CHDriveTypeIn(eFar, kCHDriveSettingsPins) && pDriveIn != nullptr) {
                pOwnPin->SetUnit(pDriveIn->GetUnit());
                pOwnPin->SetGain(static_cast<float>(pDriveIn->GetRange()));
            }
        } else if (pOwnPin == PinOf(kReferenceOut)) {
            if (CHDriveTypeIn(eFar, kCHDriveReferenceInputs)) {
                const bool bSlave = RefInConnectedToMaster();
                UpdatetMasterOscillator(!bSlave);
                UpdateHarmonicFactor(bSlave, RefOutConnectedToSlaves());
                UpdatePhaseOffset(!bSlave);
            } else if (CHDriveTypeIn(eFar, kCHDriveSettingsPins)) {
                pOwnPin->SetRange(kCHDriveReferenceRange);
                pOwnPin->SetGain(static_cast<float>(kCHDriveReferenceRange));
            }
        }
    }
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

// Undoes what the connection hook set up. Losing a driven input returns ranges, gain, label and
// units to a full scale of 1.0 in volts, still divided by the drive divider.
void CCHDrive::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr) {
        const EKzoPinType eFar = pPin->GetType();
        if (pOwnPin == PinOf(kDriveOut)) {
            m_dDriveInputRange = 1.0;
            const double dDivided = CalculateDriveRange(m_dDriveInputRange, 1);
            pOwnPin->SetRange(dDivided);
            if (CHDriveTypeIn(eFar, kCHDriveTargets)) {
                for (CKzoPin* pIn : {PinOf(kDriveIn), PinOf(kKPIIn)}) {
                    if (pIn != nullptr) {
                        pIn->SetRange(dDivided);
                        pIn->SetUnit(L"V");
                    }
                }
                // The label may have been copied from the far pin in OnPinPropertyChange, so the
                // name from the pin info is put back.
                if (CKzoPin* pDriveIn = PinOf(kDriveIn); pDriveIn != nullptr && pDriveIn->GetPinInfo() != nullptr)
                    pDriveIn->SetLabel(pDriveIn->GetPinInfo()->m_strName);
                pOwnPin->SetGain(static_cast<float>(dDivided));
                pOwnPin->SetUnit(L"V");
                SetUnitAndRateToLmqControl(L"V");
                SetRangeToLmqControl(1.0, true);
            }
        } else if (pOwnPin == PinOf(kReferenceOut) && CHDriveTypeIn(eFar, kCHDriveReferenceInputs)) {
            const bool bSlave = RefInConnectedToMaster();
            const bool bHasSlaves = RefOutConnectedToSlaves();
            // Unlike on connecting, a block is master here just if others still follow it; with
            // its last follower gone it is neither master nor slave.
            const bool bMaster = !bSlave && bHasSlaves;
            UpdatetMasterOscillator(bMaster);
            UpdateHarmonicFactor(bSlave, bHasSlaves);
            UpdatePhaseOffset(bMaster);
        }
    }
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CCHDrive::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    if (pOwnPin != nullptr && pPin != nullptr) {
        if (pOwnPin == PinOf(kDriveIn) && pPin->GetType() == kPinBiasOut) {
            // With a bias wired in, the drive value comes from that item, so the block's own
            // control is locked until the wire is removed.
            UpdateParamControlState(KzoParams::CHDrive::kDrive, false, &sender);
        } else if (pOwnPin == PinOf(kAmplitudeIn)) {
            UpdateParamControlState(KzoParams::CHDrive::kAmplitudeSource, true, &sender);
        } else if (pOwnPin == PinOf(kReferenceIn) && CHDriveTypeIn(pPin->GetType(), kCHDriveReferenceSources)) {
            // A reference source makes this block a slave, and UpdateHarmonicFactor makes sure its
            // factor is positive.
            UpdatetMasterOscillator(false);
            UpdateHarmonicFactor(true, RefOutConnectedToSlaves());
        }
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CCHDrive::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    if (pOwnPin != nullptr && pPin != nullptr) {
        if (pOwnPin == PinOf(kDriveIn) && pPin->GetType() == kPinBiasOut) {
            UpdateParamControlState(KzoParams::CHDrive::kDrive, true, &sender);
        } else if (pOwnPin == PinOf(kAmplitudeIn)) {
            UpdateParamControlState(KzoParams::CHDrive::kAmplitudeSource, false, &sender);
            SetIntPropertyValue(KzoParams::CHDrive::kAmplitudeSource, 0, &sender);
        } else if (pOwnPin == PinOf(kReferenceIn) && CHDriveTypeIn(pPin->GetType(), kCHDriveReferenceSources)) {
            // Without its source the block becomes master if others follow it; otherwise it runs
            // alone with a factor of 0.
            const bool bMaster = RefOutConnectedToSlaves();
            UpdatetMasterOscillator(bMaster);
            UpdateHarmonicFactor(false, bMaster);
        }
    }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

// Carries range, unit, label and gain across the block. A change at the far side of the drive
// output moves back to the inputs, and a change at the far side of the drive input moves on to the
// output.
void CCHDrive::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                   CKzoPin* pPin, CKzoPin* pFromPin)
{
    // Of the two pins, the one this block owns is the one the change arrived at.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    CKzoPin* pDriveIn = PinOf(kDriveIn);
    CKzoPin* pKPI = PinOf(kKPIIn);
    CKzoPin* pDriveOut = PinOf(kDriveOut);
    if (pOwn != nullptr && pOwn == pDriveOut) {
        // With no far pin the block falls back to a full scale of 1.0 and volts, the same state
        // OnOutputRemoval leaves.
        const double dRange = pChanged != nullptr ? pChanged->GetRange() : 1.0;
        const std::wstring strUnit = CHDriveUnitOrVolt(pChanged != nullptr ? pChanged->GetUnit() : std::wstring());
        if (strName == L"Range")
            SetRangeToLmqControl(dRange, true);
        else if (strName == L"Unit")
            SetUnitAndRateToLmqControl(strUnit);
        m_dDriveInputRange = dRange;
        const double dDivided = CalculateDriveRange(m_dDriveInputRange, 1);
        pDriveOut->SetRange(dDivided);
        if (strName == L"Range") {
            // Repeats the divided range on the drive input and adds the kKPIIn pin, which
            // SetRangeToLmqControl leaves out.
            for (CKzoPin* pIn : {pDriveIn, pKPI})
                if (pIn != nullptr)
                    pIn->SetRange(dDivided);
            pDriveOut->SetGain(static_cast<float>(dDivided));
        } else if (strName == L"Label" && pDriveIn != nullptr && pChanged != nullptr) {
            pDriveIn->SetLabel(pChanged->GetLabel());
        } else if (strName == L"Unit") {
            for (CKzoPin* pTarget : {pDriveIn, pKPI, pDriveOut})
                if (pTarget != nullptr)
                    pTarget->SetUnit(strUnit);
        }
    } else if (pOwn != nullptr && pOwn == pDriveIn && pChanged != nullptr && pDriveOut != nullptr) {
        if (strName == L"Gain")
            pDriveOut->SetGain(pChanged->GetGain());
        else if (strName == L"Label")
            pDriveOut->SetLabel(pChanged->GetLabel());
        else if (strName == L"Unit")
            pDriveOut->SetUnit(CHDriveUnitOrVolt(pChanged->GetUnit()));
    }
    CHWPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

// Appends to the caller's list without clearing it and skips a pin that does not exist.
void CCHDrive::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    if (pPins == nullptr)
        return;
    for (int nRole : {kDriveOut, kFurtherOut})
        if (CKzoPin* pPin = PinOf(nRole))
            pPins->push_back(pPin);
}

void CCHDrive::GetWatchableChannels(std::list<CKzoPin*>& pins)
{
    if (CKzoPin* pPin = PinOf(kFurtherOut))
        pins.push_back(pPin);
}
