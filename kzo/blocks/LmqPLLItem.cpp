/*
 * Models the phase-locked loop block as one item made of four parameter groups: the drive (500 to
 * 520), the lock-in (600s), and two PI controllers, dissipation (700s) and frequency shift (800s).
 * Changes arrive as property writes, controller readings, or pin connections and pin changes, and
 * each path ends in the same small group helpers. These recalculate dependent limits, units, gains
 * and frequencies and write them back with the sender KZO_SENDER_SELF. The undivided drive range
 * in m_dDriveRange is shared state: the attenuations are applied to it each time limits are set.
 * Pins must get their unit before the PI gain units are composed, because those are read back from
 * the pins.
 */
#include "kzo/blocks/LmqPLLItem.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cwchar>
#include <optional>
#include <vector>
#include <utility>

#include "kzo/blocks/CHDrive.h"
#include "kzo/blocks/ControllerReply.h"
#include "kzo/blocks/LockinBlocks.h"
#include "kzo/blocks/PIControllerBase.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/YodInterface.h"

namespace {


// Shift from a stand-alone block's parameter id to the PLL's id for the same thing; other item
// types get 0, so the sum stays their own id. The drive's reference frequency 115 plus 400 is 515
// here.
int32_t PLLOffsetFor(EKzoItemType eType, int32_t nOffset)
{
    return eType == kItemLmqPLL ? nOffset : 0;
}

// 2^e for an exponent a file may hold; outside 0 ... 30 the controller's shift is undefined.
double PLLPowerOfTwo(int32_t nExponent)
{
    // The clamp also keeps the result between 1 and 2^30, so a division by it can never be a
    // division by zero: -2 gives 1, 3 gives 8, 40 gives 2^30.
    return std::ldexp(1.0, std::clamp(nExponent, 0, 30));
}

// One PI group's id offset and the pins it works through. Unit and range have separate input
// entries because the dissipation group takes them at two different pins, while the PLL group uses
// one pin for both.
struct SPLLPIPins {
    int32_t nOffset;          // 700 or 800
    EKzoPinType eUnitIn;      // takes the input unit
    EKzoPinType eRangeIn;     // takes the input gain as range
    EKzoPinType eOut;
};

// Indexed directly with EPIGroup, so the order of the rows must follow the values of
// PI_DISSIPATION and PI_PLL.
constexpr SPLLPIPins kPLLPIGroups[2] = {
    {700, kPinLmqPLLDissipationInputUnitIn, kPinLmqPLLDissipationInput, kPinLmqPLLDissipationOutput},
    {800, kPinLmqPLLPLLInput, kPinLmqPLLPLLInput, kPinLmqPLLFrequencyShiftOut}};

bool PLLTypeIn(EKzoPinType eType, std::initializer_list<EKzoPinType> types)
{
    return std::find(types.begin(), types.end(), eType) != types.end();
}

// A far pin without a unit counts as volts, so that units built from the result, such as the
// rate's V/s, have a numerator.
std::wstring PLLUnitOrVolt(const std::wstring& strUnit)
{
    return strUnit.empty() ? std::wstring(L"V") : strUnit;
}

// Far ends that dictate the drive's scale: connecting one hands its range and unit to the whole
// drive group and to the dissipation output.
constexpr std::initializer_list<EKzoPinType> kPLLDriveTargets = {kPinExternalRealHWInput, kPinSTMHeadInput,
                                                                 kPinUXALMQRangeInput, kPinExternalHWOutInput};
// Far ends that only use a signal. They leave the drive's scale alone; the own output pin is
// adjusted for them instead.
constexpr std::initializer_list<EKzoPinType> kPLLSettingsPins = {
    kPinRampSpecSettingsRampOutput, kPinFrequencySweepSettingsSweepOutput, kPinFiberSweepSettingsFiberOutput,
    kPinMeasureChannelIn};
// Inputs that run on this block's reference. Connecting or removing one at the reference output
// makes this block the master oscillator.
constexpr std::initializer_list<EKzoPinType> kPLLReferenceInputs = {kPinCHDrive1Input711, kPinLmqLockin2ReferenceIn,
                                                                    kPinPiezoModulationReferenceIn};

} // namespace

// The cached PLL info is not copied, so a copy collects its own on the first GetPLLInfo call.
CLmqPLLItem::CLmqPLLItem(const CLmqPLLItem& other)
    : CHWPrimitive(other), m_dDriveRange(other.m_dDriveRange), m_nClippingStatus(other.m_nClippingStatus)
{
}

CLmqPLLItem& CLmqPLLItem::operator=(const CLmqPLLItem& other)
{
    if (this != &other) {
        CHWPrimitive::operator=(other);
        m_dDriveRange = other.m_dDriveRange;
        m_nClippingStatus = other.m_nClippingStatus;
        // The snapshot described the parameters from before the assignment, so it must go with
        // them; the next GetPLLInfo call builds a new one.
        m_pPLLInfo.reset();
    }
    return *this;
}

CLmqPLLItem::~CLmqPLLItem() = default;

int32_t CLmqPLLItem::GetChDriveParamIdOffset(EKzoItemType eType)
{
    return PLLOffsetFor(eType, 400);
}

int32_t CLmqPLLItem::GetLockinParamIdOffset(EKzoItemType eType)
{
    return PLLOffsetFor(eType, 500);
}

int32_t CLmqPLLItem::GetDissPIParamIdOffset(EKzoItemType eType)
{
    return PLLOffsetFor(eType, 600);
}

int32_t CLmqPLLItem::GetPLLPIParamIdOffset(EKzoItemType eType)
{
    return PLLOffsetFor(eType, 700);
}

// Reads a plain parameter or a control alike as a double. A missing parameter or value member
// reads as 0.0, which callers can't tell from a real zero.
double CLmqPLLItem::ValueOf(int32_t nID)
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return 0.0;
    // A control reads its value sub-parameter.
    return param.m_vtValue.IsComposite() ? GetSubPropertyValue<double>(nID, KzoParams::Control::kValue).value_or(0.0)
                                         : param.m_vtValue.GetValue<double>();
}

// Counterpart of ValueOf for units: a control keeps its unit on the value member, so param is
// loaded a second time with that member. A missing parameter gives an empty unit.
std::wstring CLmqPLLItem::UnitOf(int32_t nID)
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return {};
    if (param.m_vtValue.IsComposite())
        return GetProperty(KzoParams::Control::kValue, param, nID) ? param.m_strUnit : std::wstring();
    return param.m_strUnit;
}

// Divides a range by the attenuations, which are stored as exponents of two. Kind 1 applies the
// drive attenuation, kind 2 both; another kind gives 1.0 whatever the range. With range 10 and
// exponents 1 and 2, kind 1 gives 5 and kind 2 gives 10 / (2 * 4) = 1.25. A missing exponent
// counts as 0 and divides by 1.
double CLmqPLLItem::CalculateDriveRange(double dRange, int nKind)
{
    const int32_t e1 = GetPropertyValue<int32_t>(KzoParams::LmqPLL::kDriveAttenuation).value_or(0);
    const int32_t e2 = GetPropertyValue<int32_t>(KzoParams::LmqPLL::kAmplitudeAttenuation).value_or(0);
    switch (nKind) {
    case 1:
        return dRange / PLLPowerOfTwo(e1);
    case 2:
        return dRange / (PLLPowerOfTwo(e1) * PLLPowerOfTwo(e2));
    default:
        return 1.0;
    }
}

bool CLmqPLLItem::IsDriveMasterOscillator()
{
    return GetPropertyValue<bool>(kParamDriveMasterOscillator).value_or(false);
}

void CLmqPLLItem::SetPinsUnit()
{
    struct SPinUnit {
        EKzoPinType eType;
        bool bInput;
        const wchar_t* pszUnit;
    };
    static constexpr SPinUnit units[] = {
        {kPinLmqPLLDriveAmplitudeIn, true, L"V"},     {kPinLmqPLLOscillationAmplitudeIn, true, L"V"},
        {kPinLmqPLLSecondAmplitudeIn, true, L"V"},    {kPinLmqPLLReferenceOutput, false, L"Hz"},
        {kPinLmqPLLAmplitudeOut, false, L"Vp"},       {kPinLmqPLLPhaseOut, false, L"deg"},
        {kPinLmqPLLSignalVoltageOutput, false, L"V"}, {kPinLmqPLLAmplitude2Out, false, L"Vp"},
        {kPinLmqPLLAuxiliaryOutput, false, L"V"},
    };
    // bInput chooses whether the pin is looked up among the inputs or the outputs; a pin the block
    // doesn't have is skipped.
    for (const SPinUnit& unit : units) {
        CKzoPin* pPin = unit.bInput ? GetInputPinFromType(unit.eType) : GetOutputPinFromType(unit.eType);
        if (pPin != nullptr)
            pPin->SetUnit(unit.pszUnit);
    }
}

void CLmqPLLItem::InitializePinProperties()
{
    if (CKzoPin* pPin = GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn))
        pPin->SetRange(1.0);
    if (CKzoPin* pPin = GetOutputPinFromType(kPinLmqPLLReferenceOutput))
        pPin->SetRange(20000000.0);
    // The phase output's 180 matches the input range of 180 that InitializeProperties gives the
    // PLL controller, which works on the phase in degrees.
    for (const auto& [eType, fGain] : {std::pair<EKzoPinType, float>{kPinLmqPLLAmplitudeOut, 1.0f},
                                       {kPinLmqPLLPhaseOut, 180.0f},
                                       {kPinLmqPLLSignalVoltageOutput, 1.0f},
                                       {kPinLmqPLLAmplitude2Out, 1.0f}})
        if (CKzoPin* pPin = GetOutputPinFromType(eType))
            pPin->SetGain(fGain);
    CHWPrimitive::InitializePinProperties();
}

void CLmqPLLItem::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    for (EKzoPinType eType : {kPinLmqPLLDriveOutput, kPinLmqPLLAuxiliaryOutput, kPinLmqPLLAmplitudeOut,
                              kPinLmqPLLPhaseOut, kPinLmqPLLSignalVoltageOutput, kPinLmqPLLAmplitude2Out,
                              kPinLmqPLLDissipationOutput, kPinLmqPLLFrequencyShiftOut})
        AddMonitorablePin(eType, pPins);
}

// A narrower choice than GetMonitorablePins: of the pins offered for monitoring, just the
// amplitude and the auxiliary output can be watched.
void CLmqPLLItem::GetWatchableChannels(std::list<CKzoPin*>& pins)
{
    for (EKzoPinType eType : {kPinLmqPLLAmplitudeOut, kPinLmqPLLAuxiliaryOutput})
        AddMonitorablePin(eType, &pins);
}

// Looks the item up anew on each call. The result is null when there is no Yod interface, no such
// item, or an item of another class, so callers must test it.
CDigitalExcitation* CLmqPLLItem::RunningExcitation() const
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    return pYod != nullptr ? dynamic_cast<CDigitalExcitation*>(pYod->GetRTItem(kItemDigitalExcitation)) : nullptr;
}

void CLmqPLLItem::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    if (CDigitalExcitation* pExcitation = RunningExcitation())
        pExcitation->RegisterForSignalChange(this);
}

void CLmqPLLItem::RuntimeFinalize()
{
    // Mirror image of RuntimeInit: the registration is withdrawn before the base class finalizes,
    // so no signal change is delivered to a block already taken down.
    if (CDigitalExcitation* pExcitation = RunningExcitation())
        pExcitation->UnRegisterForSignalChange(this);
    CHWPrimitive::RuntimeFinalize();
}

// Called on status changes of the excitation. Only bit 0 matters here, and displays are told only
// when it flips, so repeated calls with the same state cause no notifications.
void CLmqPLLItem::OnChangeStatusChannelSignal(CDigitalExcitation* pExcitation)
{
    if (pExcitation == nullptr)
        return;
    const uint8_t nClipping = pExcitation->IsBitSet(0) ? 1 : 0;
    if (nClipping == m_nClippingStatus)
        return;
    // Stored before the notification goes out, so whoever reacts to it already finds the new state
    // in the block.
    m_nClippingStatus = nClipping;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SendDisplayNotify(KZO_NOTIFY_PLL_CLIPPING, nClipping, nullptr, &sender);
}

// Hands out a snapshot of the settings. The first unforced call collects and keeps it, and later
// unforced calls return that copy even if parameters have changed since. With bForce the values
// are read fresh and the kept copy is left as it is.
void CLmqPLLItem::GetPLLInfo(tagPLLInfo& info, bool bForce)
{
    if (!bForce && m_pPLLInfo) {
        info = *m_pPLLInfo;
        return;
    }
    CKzoParam param;
    // The parameter counts its modes from 1 and the info from 0, so 1 becomes 0 and 2 becomes 1. A
    // missing parameter gives -1.
    info.nMode = GetPropertyValue<int32_t>(KzoParams::LmqPLL::kAmplitudeMode).value_or(0) - 1;
    info.dDriveAmplitude = ValueOf(510);
    info.dReferenceFrequency = ValueOf(515);
    info.dFrequencyOffset = ValueOf(606);
    info.dHarmonicFactor = ValueOf(602);
    info.dPhaseOffset = ValueOf(607);
    // Both lists use the same order relative to their group's offset: +3, +4, then the lower limit
    // +1 and the upper limit +2. Readers of the info depend on the position, so the two must stay
    // aligned.
    const int32_t frequencyPI[4] = {803, 804, 801, 802};
    const int32_t amplitudePI[4] = {703, 704, 701, 702};
    for (size_t n = 0; n < 4; ++n) {
        info.dFrequencyPI[n] = ValueOf(frequencyPI[n]);
        info.dAmplitudePI[n] = ValueOf(amplitudePI[n]);
    }
    info.strFilterCutOff.clear();
    if (GetProperty(KzoParams::LmqPLL::kFilterCutOff, param)) {
        // The info carries the option's text, not its index. An index without an option leaves the
        // string empty, as it was cleared above.
        const auto it = param.m_mapOptions.find(param.m_vtValue.GetValue<int32_t>());
        if (it != param.m_mapOptions.end())
            info.strFilterCutOff = it->second;
    }
    info.strDriveAmplitudeUnit = UnitOf(510);
    info.strReferenceFrequencyUnit = UnitOf(515);
    info.strFrequencyOffsetUnit = UnitOf(606);
    info.strPhaseOffsetUnit = UnitOf(607);
    // Stops before the fourth entry, the upper limit: PISetOutputUnit gives both limits the same
    // unit, so the lower limit's unit stands for both.
    for (size_t n = 0; n < 3; ++n) {
        info.strFrequencyPIUnits[n] = UnitOf(frequencyPI[n]);
        info.strAmplitudePIUnits[n] = UnitOf(amplitudePI[n]);
    }
    if (!bForce)
        m_pPLLInfo = std::make_unique<tagPLLInfo>(info);
}

void CLmqPLLItem::OnProcedureStart()
{
    // Drops the snapshot so that the first unforced GetPLLInfo call of the new run records the
    // settings of this run, not those of the last one.
    m_pPLLInfo.reset();
    CHWPrimitive::OnProcedureStart();
}

void CLmqPLLItem::OnProcedureStop()
{
    m_pPLLInfo.reset();
    CHWPrimitive::OnProcedureStop();
}

// Common way for the block to write its own values. For a control's value member, nID is 200 and
// nCompositeID is the control, as in SetValue(200, 0.0, 516).
void CLmqPLLItem::SetValue(int32_t nID, double dValue, int32_t nCompositeID)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(nID, dValue, &sender, false, nCompositeID);
}

// --- Drive group ---

void CLmqPLLItem::DriveSetRangeToLmqControl(double dRange, bool bNotify)
{
    // Keeps the undivided range, since later attenuation changes start from it again. With range
    // 10 and drive exponent 1, the drive output, its amplitude input and control 501 work with 5,
    // while control 507, the bounds 513 and 514 and the second amplitude input keep the full 10.
    m_dDriveRange = dRange;
    const double d = CalculateDriveRange(dRange, 1);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    if (CKzoPin* pOut = GetOutputPinFromType(kPinLmqPLLDriveOutput))
        pOut->SetRange(d);
    // The absolute values keep the minimum below the maximum even when the far pin reports a
    // negative range.
    SetMinMaxValue(200, KYVVARIANT(-std::fabs(d)), KYVVARIANT(std::fabs(d)), &sender, 501, true, true);
    SetMinMaxValue(200, KYVVARIANT(-std::fabs(dRange)), KYVVARIANT(std::fabs(dRange)), &sender, 507, true, true);
    for (int32_t nBound : {514, 513})
        SetMinMaxValue(nBound, KYVVARIANT(-std::fabs(dRange)), KYVVARIANT(std::fabs(dRange)), &sender, -1, true, true);
    if (CKzoPin* pIn = GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn))
        pIn->SetRange(d);
    if (CKzoPin* pIn = GetInputPinFromType(kPinLmqPLLSecondAmplitudeIn))
        pIn->SetRange(dRange);
    // The one write here that follows bNotify; the limits and pins are updated the same way
    // whether or not the caller wants a notification.
    SetDoublePropertyValue(KzoParams::LmqPLL::kDriveRange, dRange, &sender, bNotify);
    SetOscillationAmplitudeLimits(dRange);
}

// An amplitude has no sign, so its limits start at 0 instead of being symmetric. Both attenuations
// apply: range 10 with exponents 1 and 2 allows 0 to 1.25. It is separate from the range update
// because a change of 511 affects nothing else.
void CLmqPLLItem::SetOscillationAmplitudeLimits(double dRange)
{
    const double dDivided = CalculateDriveRange(dRange, 2);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetMinMaxValue(200, KYVVARIANT(0.0), KYVVARIANT(std::fabs(dDivided)), &sender, 510, true, true);
    if (CKzoPin* pIn = GetInputPinFromType(kPinLmqPLLOscillationAmplitudeIn))
        pIn->SetRange(dDivided);
}

void CLmqPLLItem::DriveSetUnitAndRateToLmqControl(const std::wstring& strUnit)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    for (const auto& [nControl, ePin] : {std::pair<int32_t, EKzoPinType>{501, kPinLmqPLLDriveAmplitudeIn},
                                         {510, kPinLmqPLLOscillationAmplitudeIn},
                                         {507, kPinLmqPLLSecondAmplitudeIn}}) {
        // The value member and the matching input pin take the unit together, so a control and the
        // pin feeding it show the same scale.
        SetPropertyUnit(KzoParams::Control::kValue, strUnit, &sender, false, nControl);
        if (CKzoPin* pIn = GetInputPinFromType(ePin))
            pIn->SetUnit(strUnit);
    }
    // The rate of change is per second, so a far end in nm gives the rates nm/s.
    for (int32_t nControl : {501, 510, 507})
        SetPropertyUnit(KzoParams::Control::kRate, strUnit + L"/s", &sender, false, nControl);
}

// The same two controls serve both roles: the master sets the frequency itself, while a block
// following another one only adds an offset to it, and the labels say so.
void CLmqPLLItem::DriveUpdateMasterLabels(bool bMaster)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    UpdateParamControlName(KzoParams::LmqPLL::kReferenceFrequency,
                           bMaster ? L"Reference Frequency" : L"Frequency Offset Input", &sender);
    UpdateParamControlName(KzoParams::LmqPLL::kPhaseOffset, bMaster ? L"Phase Offset" : L"Relative Phase Offset",
                           &sender);
}

// A master has no other phase to be offset from, so its offset is forced to zero and the control
// locked. Leaving the master role unlocks the control, but the former value does not come back.
void CLmqPLLItem::DriveUpdatePhaseOffset(bool bMaster)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    if (bMaster)
        SetValue(200, 0.0, 516);
    UpdateParamControlState(KzoParams::LmqPLL::kPhaseOffset, !bMaster, &sender);
}

// When enabled, a factor of 0 or less becomes 1 and a positive one is kept, so 3 stays 3. When
// disabled, the factor is 1 with bFallback and 0 without. The value is written only if it differs,
// which spares the recalculation that a change of 518 sets off.
void CLmqPLLItem::DriveUpdateHarmonicFactor(bool bEnable, bool bFallback)
{
    const double dCurrent = ValueOf(518);
    double dFactor = dCurrent;
    if (bEnable)
        dFactor = dCurrent <= 0.0 ? 1.0 : dCurrent;
    else
        dFactor = bFallback ? 1.0 : 0.0;
    if (dFactor != dCurrent)
        SetValue(518, dFactor);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    UpdateParamControlState(KzoParams::LmqPLL::kHarmonicFactor, bEnable, &sender);
}

// Computes 517, the frequency the drive really runs at. A master runs at its own 515. Otherwise
// 515 is an offset on the master's frequency times the harmonic factor 518: offset 100, master
// 1000000 and factor 2 give 2000100.
void CLmqPLLItem::DriveUpdateActualFrequency()
{
    double dFrequency = ValueOf(515);
    CKzoPin* pRefIn = GetInputPinFromType(kPinLmqPLLReferenceInput);
    if (!IsDriveMasterOscillator() && pRefIn != nullptr) {
        std::list<CKzoItem*> items;
        std::list<CKzoPin*> pins;
        // The first connected item is taken as the master. front() is evaluated only after the
        // lookup succeeded, so success has to mean a list that isn't empty.
        if (pRefIn->GetConnectedItems(std::list<EKzoItemType>{kItemCHDrive1, kItemCHDrive2, kItemLmqPLL}, items,
                                                              pins) &&
            items.front() != nullptr) {
            CKzoItem* pMaster = items.front();
            // The same control has different ids: 515 in a PLL, 115 in a drive block, the
            // difference being the drive offset of 400.
            const int32_t nReference = pMaster->GetType() == kItemLmqPLL ? 515 : 115;
            // If the master has no such value, the result stays at the block's own offset.
            if (const std::optional<double> reference =
                    pMaster->GetSubPropertyValue<double>(nReference, KzoParams::Control::kValue))
                dFrequency += *reference * ValueOf(518);
        }
    }
    SetValue(517, dFrequency);
}

// Passes no frequency along; it only asks the items at the reference output to work out theirs
// again. The casts are tested, so an item whose class doesn't match its type is passed over.
void CLmqPLLItem::DriveUpdateConnectedOscillatorsFrequency()
{
    CKzoPin* pRefOut = GetOutputPinFromType(kPinLmqPLLReferenceOutput);
    if (pRefOut == nullptr)
        return;
    std::list<CKzoItem*> items;
    pRefOut->GetConnectedItems(items);
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        const EKzoItemType eType = pItem->GetType();
        if (eType == kItemLmqLockin1 || eType == kItemLmqLockin2) {
            if (auto* pLockin = dynamic_cast<CLmqLockin*>(pItem))
                pLockin->UpdateActualFrequency();
        } else if (eType == kItemCHDrive1) {
            if (auto* pDrive = dynamic_cast<CCHDrive*>(pItem))
                pDrive->UpdateActualFrequency();
        } else if (eType == kItemPiezoModulation) {
            if (auto* pModulation = dynamic_cast<CPiezoModulation*>(pItem))
                pModulation->UpdateActualFrequency();
        }
    }
}

// --- Lock-in group ---

void CLmqPLLItem::LockinUpdateActualFrequency()
{
    // Offset plus reference times harmonic: 606 = 50, 515 = 1000 and 602 = 3 give 3050. It must
    // run again whenever one of the three changes, which OnSetProperty sees to.
    SetValue(608, ValueOf(606) + ValueOf(515) * ValueOf(602));
}

// Unlike the drive's factor, only an exact zero is replaced by 1 on enabling, so a negative
// harmonic such as -2 is kept. Disabling sets 0, which leaves the frequency offset alone as the
// lock-in's frequency.
void CLmqPLLItem::LockinUpdateHarmonicFactor(bool bEnable)
{
    const double dCurrent = ValueOf(602);
    const double dFactor = bEnable ? (dCurrent == 0.0 ? 1.0 : dCurrent) : 0.0;
    if (dFactor != dCurrent)
        SetValue(602, dFactor);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    UpdateParamControlState(KzoParams::LmqPLL::kLockInHarmonicFactor, bEnable, &sender);
}

void CLmqPLLItem::LockinUpdateLabels(bool bRelative)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    UpdateParamControlName(KzoParams::LmqPLL::kFrequencyOffset,
                           bRelative ? L"Frequency Offset" : L"Reference Frequency", &sender);
    UpdateParamControlName(KzoParams::LmqPLL::kRelativePhaseOffset,
                           bRelative ? L"Relative Phase Offset" : L"Phase Offset", &sender);
}

// --- PI groups ---

void CLmqPLLItem::PISetInputGain(EPIGroup eGroup, double dGain)
{
    // The input gain is the largest signal the controller can see, so it also bounds the setpoint
    // control, whose id is the group's offset itself: a gain of 180 limits control 800 to -180 ...
    // 180.
    const SPLLPIPins& group = kPLLPIGroups[eGroup];
    if (CKzoPin* pIn = GetInputPinFromType(group.eRangeIn))
        pIn->SetRange(dGain);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetMinMaxValue(200, KYVVARIANT(-std::fabs(dGain)), KYVVARIANT(std::fabs(dGain)), &sender, group.nOffset, true,
                   true);
}

void CLmqPLLItem::PISetOutputGain(EPIGroup eGroup, double dGain)
{
    const SPLLPIPins& group = kPLLPIGroups[eGroup];
    if (CKzoPin* pOut = GetOutputPinFromType(group.eOut))
        pOut->SetGain(static_cast<float>(dGain));
    // Member +15 keeps the output gain because UpdateTipControl later compares the output bounds
    // with it.
    SetValue(group.nOffset + 15, dGain);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // The output bounds may not go beyond what the output can deliver: a gain of 10 allows -10 ...
    // 10 for each. The gain is taken to be positive here.
    for (int32_t nBound : {group.nOffset + 1, group.nOffset + 2})
        SetMinMaxValue(200, KYVVARIANT(-dGain), KYVVARIANT(dGain), &sender, nBound, true, true);
}

void CLmqPLLItem::PISetInputUnit(EPIGroup eGroup, const std::wstring& strUnit)
{
    const SPLLPIPins& group = kPLLPIGroups[eGroup];
    if (CKzoPin* pIn = GetInputPinFromType(group.eUnitIn))
        pIn->SetUnit(strUnit);
    SetLmqCtrlUnit(strUnit, group.nOffset, reinterpret_cast<void*>(KZO_SENDER_SELF));
    // Only the dissipation group has these four extra parameters that are measured in the input
    // unit.
    if (eGroup == PI_DISSIPATION) {
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        for (int32_t nID = 720; nID <= 723; ++nID)
            SetPropertyUnit(nID, strUnit, &sender);
    }
    // Has to come after the pin's SetUnit, because the gain units are composed from what the pins
    // report.
    PIUpdateGainUnits(eGroup);
}

void CLmqPLLItem::PISetOutputUnit(EPIGroup eGroup, const std::wstring& strUnit)
{
    const SPLLPIPins& group = kPLLPIGroups[eGroup];
    if (CKzoPin* pOut = GetOutputPinFromType(group.eOut))
        pOut->SetUnit(strUnit);
    for (int32_t nBound : {group.nOffset + 1, group.nOffset + 2})
        SetLmqCtrlUnit(strUnit, nBound, reinterpret_cast<void*>(KZO_SENDER_SELF));
    PIUpdateGainUnits(eGroup);
}

// Builds the units of the gain members from both pins. With V at the input and nm at the output,
// +12 gets nm/V, +3 the inverse V/nm, and +13 nm/Vs. Either unit may have changed, so all three
// are rewritten each time.
void CLmqPLLItem::PIUpdateGainUnits(EPIGroup eGroup)
{
    const SPLLPIPins& group = kPLLPIGroups[eGroup];
    CKzoPin* pIn = GetInputPinFromType(group.eUnitIn);
    CKzoPin* pOut = GetOutputPinFromType(group.eOut);
    const std::wstring strIn = pIn != nullptr ? pIn->GetUnit() : std::wstring();
    const std::wstring strOut = pOut != nullptr ? pOut->GetUnit() : std::wstring();
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetPropertyUnit(group.nOffset + 12, strOut + L"/" + strIn, &sender);
    SetPropertyUnit(group.nOffset + 3, strIn + L"/" + strOut, &sender);
    SetPropertyUnit(group.nOffset + 13, strOut + L"/" + strIn + L"s", &sender);
}

// Derives the tip control state +14 from the output bounds and the output gain stored in +15, so
// PISetOutputGain must have run before. Bounds are passed lower first.
void CLmqPLLItem::UpdateTipControl(int32_t nOffset, double dLower, double dUpper)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetIntPropertyValue(nOffset + 14, PITipControlFromBounds(dLower, dUpper, ValueOf(nOffset + 15)), &sender);
}

void CLmqPLLItem::UpdateDissPITipControl(double dLower, double dUpper)
{
    UpdateTipControl(700, dLower, dUpper);
}

void CLmqPLLItem::UpdatePLLPITipControl(double dLower, double dUpper)
{
    UpdateTipControl(800, dLower, dUpper);
}

// --- Item behaviour ---

void CLmqPLLItem::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    SSenderInfo build{KZO_SENDER_BUILD, -1};
    // OnSetProperty does not react to the build sender, so the consequences of being master are
    // applied by hand in the calls that follow.
    SetBoolPropertyValue(kParamDriveMasterOscillator, true, &build);
    DriveUpdateMasterLabels(true);
    DriveUpdatePhaseOffset(true);
    // Sets the drive's harmonic factor to 1 and locks it, as a master follows nobody's frequency.
    DriveUpdateHarmonicFactor(false, true);
    DriveSetRangeToLmqControl(1.0, false);
    LockinUpdateLabels(true);
    LockinUpdateActualFrequency();
    LockinUpdateHarmonicFactor(true);
    PISetInputUnit(PI_DISSIPATION, L"V");
    PISetOutputUnit(PI_DISSIPATION, L"V");
    PISetInputGain(PI_DISSIPATION, 1.0);
    PISetOutputGain(PI_DISSIPATION, 1.0);
    // The PLL controller turns a phase error in degrees into a frequency shift in Hz, hence the
    // limits of 180 on its setpoint and 50000000 on its output bounds.
    PISetInputUnit(PI_PLL, L"deg");
    PISetOutputUnit(PI_PLL, L"Hz");
    PISetInputGain(PI_PLL, 180.0);
    PISetOutputGain(PI_PLL, 50000000.0);
}

// The listed ids count only as plain parameters. A change to a control's member, or to another id,
// is left to the base class to judge.
bool CLmqPLLItem::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    if (nCompositeID == -1) {
        for (int32_t nRequired : {500, 502, 503, 504, 505, 513, 514, 600, 714, 716, 814, 816})
            if (nID == nRequired)
                return true;
    }
    return CHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}

int CLmqPLLItem::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID)
{
    const int nResult = CHWPrimitive::ReadParameter(file, param, nCompositeID);
    // A range loaded from a file must reach m_dDriveRange too; otherwise the next attenuation
    // change would recalculate the limits from the old range. A nonzero result means the parameter
    // was read.
    if (nResult != 0 && param.m_nID == 500 && !param.m_vtValue.IsComposite())
        m_dDriveRange = param.m_vtValue.GetValue<double>();
    return nResult;
}

// Lets the base class handle the change first and stops if it refuses, then updates what depends
// on the changed parameter. Values written while building or reported by the controller don't set
// off these updates, nor do writes without a sender.
bool CLmqPLLItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                SSenderInfo* pSender)
{
    if (!CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    // The id the change is about: the composite's for a value member.
    const int32_t nEffective = nCompositeID != -1 ? nCompositeID : nID;
    // Tells a new value from a change to another member of the control. Setting control 515
    // arrives as nID 200 with composite 515, while a change to its unit or limits has another nID
    // and must not move any frequency.
    const bool bSubValue = nCompositeID != -1 && nID == 200;
    // The block's own sender is not excluded, so its writes can set off further updates. The chain
    // ends because the computed frequencies 517 and 608 have no reaction below.
    const bool bReacts =
        pSender != nullptr && pSender->nSender != KZO_SENDER_BUILD && pSender->nSender != KZO_SENDER_CONTROLLER;
    if (!bReacts)
        return true;
    if (nEffective >= 500 && nEffective <= 520) {
        switch (nEffective) {
        case 506:
            // The range at the far end is unchanged, only its division is new. This call must come
            // first, since the output gain below is taken from the input pin's range that it sets.
            DriveSetRangeToLmqControl(m_dDriveRange, false);
            if (CKzoPin* pOut = GetOutputPinFromType(kPinLmqPLLDriveOutput))
                if (CKzoPin* pIn = GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn))
                    pOut->SetGain(static_cast<float>(pIn->GetRange()));
            break;
        case 511:
            SetOscillationAmplitudeLimits(m_dDriveRange);
            break;
        case 515:
            if (bSubValue) {
                DriveUpdateActualFrequency();
                // Only a master feeds its own frequency to others, so a following block doesn't
                // disturb the connected items.
                if (IsDriveMasterOscillator())
                    DriveUpdateConnectedOscillatorsFrequency();
                // The lock-in runs at a multiple of this frequency too.
                LockinUpdateActualFrequency();
            }
            break;
        case 518:
            DriveUpdateActualFrequency();
            break;
        case kParamDriveMasterOscillator:
            DriveUpdateMasterLabels(IsDriveMasterOscillator());
            DriveUpdateActualFrequency();
            break;
        case 520: {
            SSenderInfo sender{KZO_SENDER_SELF, -1};
            // In mode 1 the oscillation amplitude can't be set by hand, so its control is locked;
            // other modes unlock it.
            UpdateParamControlState(KzoParams::LmqPLL::kOscillationAmplitude, param.m_vtValue.GetValue<int32_t>() != 1,
                                    &sender);
            break;
        }
        default:
            break;
        }
    } else if (nEffective == 602 || (nEffective == 606 && bSubValue)) {
        // Together with the 515 case above, this covers all three inputs of the lock-in's
        // frequency.
        LockinUpdateActualFrequency();
    }
    return true;
}

// --- Controller readings ---

bool CLmqPLLItem::DriveSetPropertyFromHW(CKzoParam& param, const std::wstring& strValue)
{
    return SetDrivePropertyFromHW(*this, 500, param, strValue, GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn),
                                  ValueOf(500));
}

// Takes over a controller reading for one PI group. The limits and the tip control state depend on
// each other, so a reading of one also updates the other; remaining members go to the base class.
bool CLmqPLLItem::PISetPropertyFromHW(int32_t nOffset, CKzoParam& param, const std::wstring& strValue)
{
    const int32_t nID = param.m_nID;
    const int32_t nLower = nOffset + 1;
    const int32_t nUpper = nOffset + 2;
    if (nID == nLower || nID == nUpper) {
        CKzoParam other;
        std::wstring strOther;
        // The state depends on both limits, but only one was reported, so the other is fetched
        // from the controller as well. If that fails, the state stays as it is and the reported
        // limit is still stored.
        if (GetProperty(nID == nLower ? nUpper : nLower, other) && GetCurrentPropertyValueFromHW(other, strOther)) {
            const double dReported = std::wcstod(strValue.c_str(), nullptr);
            const double dOther = std::wcstod(strOther.c_str(), nullptr);
            if (nID == nLower)
                UpdateTipControl(nOffset, dReported, dOther);
            else
                UpdateTipControl(nOffset, dOther, dReported);
        }
        return CHWPrimitive::SetPropertyFromHW(param, strValue);
    }
    if (nID == nOffset + 14) {
        double bounds[2] = {0.0, 0.0};
        // The reading holds two numbers, the upper limit first: 10 and -10 give a lower limit of
        // -10 and an upper limit of 10. With fewer than two it is refused before anything is
        // written.
        if (ParseDoubleList(strValue, bounds) < 2)
            return false;
        SetValue(200, bounds[1], nLower);
        SetValue(200, bounds[0], nUpper);
        UpdateTipControl(nOffset, bounds[1], bounds[0]);
        return true;
    }
    return CHWPrimitive::SetPropertyFromHW(param, strValue);
}

// Sorts readings by id range. The setpoint's id doubles as the offset of its PI group; ids in none
// of the three ranges, such as the lock-in's, are handled by the base class.
bool CLmqPLLItem::SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue)
{
    const int32_t nID = param.m_nID;
    if (nID >= 500 && nID <= 520)
        return DriveSetPropertyFromHW(param, strValue);
    if (nID >= 700 && nID <= 723)
        return PISetPropertyFromHW(KzoParams::LmqPLL::kAmplitudeSetpoint, param, strValue);
    if (nID >= 800 && nID <= 823)
        return PISetPropertyFromHW(KzoParams::LmqPLL::kFrequencySetpoint, param, strValue);
    return CHWPrimitive::SetPropertyFromHW(param, strValue);
}

// Translates the controller's state numbers into the model's option indexes. The lock state is
// taken as it is; for 520, zero becomes 1 and anything else 2; for 814, 3 becomes 2 and anything
// else 1. The writes go out under the block's own sender, so OnSetProperty doesn't hold back its
// reactions to them.
void CLmqPLLItem::OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* /*pExcite*/)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    const int32_t nReported = param.m_vtValue.GetValue<int32_t>();
    switch (nID) {
    case 116:
        SetIntPropertyValue(KzoParams::LmqPLL::kLockState, nReported, &sender);
        break;
    case 520:
        SetIntPropertyValue(KzoParams::LmqPLL::kAmplitudeMode, nReported != 0 ? 2 : 1, &sender);
        break;
    case 814:
        SetIntPropertyValue(KzoParams::LmqPLL::kPLLState, nReported == 3 ? 2 : 1, &sender);
        break;
    default:
        break;
    }
}

// --- Pin connections ---

void CLmqPLLItem::SetAsMaster()
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // The flag comes first; OnSetProperty answers it with the labels and the actual frequency, so
    // only the harmonic factor and the phase offset are left to set here.
    SetBoolPropertyValue(kParamDriveMasterOscillator, true, &sender);
    DriveUpdateHarmonicFactor(false, true);
    DriveUpdatePhaseOffset(true);
}

void CLmqPLLItem::LockinOutputsFollow(const std::wstring& strUnit, float fGain)
{
    for (EKzoPinType eType : {kPinLmqPLLSignalVoltageOutput, kPinLmqPLLAmplitudeOut, kPinLmqPLLAmplitude2Out}) {
        if (CKzoPin* pOut = GetOutputPinFromType(eType)) {
            pOut->SetUnit(strUnit);
            pOut->SetGain(fGain);
        }
    }
}

// Adapts the block to a new source. A bias output at the drive input determines the amplitude, so
// the manual control is locked. A source at the signal input passes its unit and gain on to the
// lock-in outputs and to the dissipation controller's input.
void CLmqPLLItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr) {
        if (pOwnPin->GetType() == kPinLmqPLLDriveAmplitudeIn && pPin->GetType() == kPinBiasOut) {
            SSenderInfo sender{KZO_SENDER_SELF, -1};
            UpdateParamControlState(KzoParams::LmqPLL::kDriveAmplitude, false, &sender);
        } else if (pOwnPin->GetType() == kPinLmqPLLSignalInput) {
            LockinOutputsFollow(pPin->GetUnit(), pPin->GetGain());
            if (CKzoPin* pSignal = GetOutputPinFromType(kPinLmqPLLSignalVoltageOutput))
                pSignal->SetLabel(pPin->GetLabel());
            PISetInputGain(PI_DISSIPATION, pPin->GetGain());
            PISetInputUnit(PI_DISSIPATION, pPin->GetUnit());
        }
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

// Undoes what the connection set: the amplitude control is unlocked again, or the signal outputs
// and the dissipation input return to fixed units and a gain of 1.
void CLmqPLLItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr) {
        if (pOwnPin->GetType() == kPinLmqPLLDriveAmplitudeIn && pPin->GetType() == kPinBiasOut) {
            SSenderInfo sender{KZO_SENDER_SELF, -1};
            UpdateParamControlState(KzoParams::LmqPLL::kDriveAmplitude, true, &sender);
        } else if (pOwnPin->GetType() == kPinLmqPLLSignalInput) {
            for (const auto& [eType, pszUnit] :
                 {std::pair<EKzoPinType, const wchar_t*>{kPinLmqPLLSignalVoltageOutput, L"V"},
                  {kPinLmqPLLAmplitudeOut, L"Vp"},
                  {kPinLmqPLLAmplitude2Out, L"V"}}) {
                if (CKzoPin* pOut = GetOutputPinFromType(eType)) {
                    pOut->SetUnit(pszUnit);
                    pOut->SetGain(1.0f);
                }
            }
            // The label had been taken from the source, so the pin's own name is restored,
            // provided its pin info exists.
            if (CKzoPin* pSignal = GetOutputPinFromType(kPinLmqPLLSignalVoltageOutput);
                pSignal != nullptr && pSignal->GetPinInfo() != nullptr)
                pSignal->SetLabel(pSignal->GetPinInfo()->m_strName);
            PISetInputUnit(PI_DISSIPATION, L"V");
            PISetInputGain(PI_DISSIPATION, 1.0);
        }
    }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CLmqPLLItem::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr) {
        const EKzoPinType eFar = pPin->GetType();
        CKzoPin* pDriveIn = GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn);
        if (pOwnPin->GetType() == kPinLmqPLLDriveOutput && PLLTypeIn(eFar, kPLLDriveTargets)) {
            const double dRange = pPin->GetRange();
            const std::wstring strUnit = PLLUnitOrVolt(pPin->GetUnit());
            // The input pin is set first because the output copies from it. A far range of 10 with
            // drive exponent 1 gives the input a range of 5, and the output then gets a gain of 5.
            if (pDriveIn != nullptr) {
                pDriveIn->SetUnit(strUnit);
                pDriveIn->SetRange(CalculateDriveRange(dRange, 1));
                pOwnPin->SetUnit(pDriveIn->GetUnit());
                pOwnPin->SetGain(static_cast<float>(pDriveIn->GetRange()));
            }
            DriveSetRangeToLmqControl(dRange, true);
            DriveSetUnitAndRateToLmqControl(strUnit);
            PISetOutputUnit(PI_DISSIPATION, pPin->GetUnit());
            PISetOutputGain(PI_DISSIPATION, pPin->GetGain());
        } else if (pOwnPin->GetType() == kPinLmqPLLDriveOutput && PLLTypeIn(eFar, kPLLSettingsPins) &&
                   pDriveIn != nullptr) {
            // Such a far end brings no scale of its own, so the output presents the one the drive
            // input has now.
            pOwnPin->SetUnit(pDriveIn->GetUnit());
            pOwnPin->SetGain(static_cast<float>(pDriveIn->GetRange()));
        } else if (pOwnPin->GetType() == kPinLmqPLLReferenceOutput && PLLTypeIn(eFar, kPLLReferenceInputs)) {
            SetAsMaster();
        } else if (pOwnPin->GetType() == kPinLmqPLLReferenceOutput && PLLTypeIn(eFar, kPLLSettingsPins)) {
            // The reference output carries a frequency, so its full scale is set to the same
            // 20000000 that InitializePinProperties uses.
            pOwnPin->SetRange(20000000.0);
            pOwnPin->SetGain(20000000.0f);
        }
    }
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void CLmqPLLItem::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr) {
        const EKzoPinType eFar = pPin->GetType();
        if (pOwnPin->GetType() == kPinLmqPLLDriveOutput) {
            // Without a far end the drive falls back to a range of 1, still divided by the
            // attenuation: with exponent 1 the output's range becomes 0.5.
            m_dDriveRange = 1.0;
            const double dDivided = CalculateDriveRange(1.0, 1);
            pOwnPin->SetRange(dDivided);
            // Only these far ends had changed the drive's unit, limits and dissipation output, so
            // only their removal resets them.
            if (PLLTypeIn(eFar, kPLLDriveTargets)) {
                if (CKzoPin* pDriveIn = GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn)) {
                    pDriveIn->SetRange(dDivided);
                    pDriveIn->SetUnit(L"V");
                    // The drive input may carry the far pin's label, copied in
                    // OnPinPropertyChange, so it gets its own name back.
                    if (pDriveIn->GetPinInfo() != nullptr)
                        pDriveIn->SetLabel(pDriveIn->GetPinInfo()->m_strName);
                }
                pOwnPin->SetGain(static_cast<float>(dDivided));
                pOwnPin->SetUnit(L"V");
                DriveSetUnitAndRateToLmqControl(L"V");
                DriveSetRangeToLmqControl(1.0, true);
                PISetOutputUnit(PI_DISSIPATION, L"V");
                PISetOutputGain(PI_DISSIPATION, 1.0);
            }
        } else if (pOwnPin->GetType() == kPinLmqPLLReferenceOutput && PLLTypeIn(eFar, kPLLReferenceInputs)) {
            SetAsMaster();
        }
    }
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

// Keeps the block in step when a connected pin changes its range, unit, label or gain. It applies
// the same rules as the connect handlers, but mostly for the one property that strName names.
void CLmqPLLItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& /*value*/,
                                      CKzoItem* /*pItem*/, CKzoPin* pPin, CKzoPin* pFromPin)
{
    // Of the two pins, the one this block owns is the one the change arrived at.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    // The other pin may be null. The drive output then falls back to a range of 1 and volts, while
    // the two input branches do nothing.
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    if (pOwn == nullptr)
        return;
    CKzoPin* pDriveIn = GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn);
    CKzoPin* pDriveOut = GetOutputPinFromType(kPinLmqPLLDriveOutput);
    const EKzoPinType eOwn = pOwn->GetType();
    if (eOwn == kPinLmqPLLDriveOutput) {
        const double dRange = pChanged != nullptr ? pChanged->GetRange() : 1.0;
        const std::wstring strUnit = PLLUnitOrVolt(pChanged != nullptr ? pChanged->GetUnit() : std::wstring());
        if (strName == L"Range")
            DriveSetRangeToLmqControl(dRange, true);
        else if (strName == L"Unit")
            DriveSetUnitAndRateToLmqControl(strUnit);
        // Runs for any property name, so the stored range and the output pin's range follow the
        // far pin even when only its label or unit changed.
        m_dDriveRange = dRange;
        const double dDivided = CalculateDriveRange(dRange, 1);
        pOwn->SetRange(dDivided);
        if (pDriveIn != nullptr) {
            if (strName == L"Range") {
                pDriveIn->SetRange(dDivided);
                pOwn->SetGain(static_cast<float>(dDivided));
            } else if (strName == L"Label" && pChanged != nullptr) {
                pDriveIn->SetLabel(pChanged->GetLabel());
            } else if (strName == L"Unit") {
                pDriveIn->SetUnit(strUnit);
                pOwn->SetUnit(strUnit);
            }
        }
        if (strName == L"Unit")
            PISetOutputUnit(PI_DISSIPATION, strUnit);
        else if (strName == L"Range")
            PISetOutputGain(PI_DISSIPATION, dRange);
    } else if (eOwn == kPinLmqPLLDriveAmplitudeIn && pDriveOut != nullptr && pChanged != nullptr) {
        // What feeds the drive amplitude input shows at the drive output, so its gain, label and
        // unit are passed straight on.
        if (strName == L"Gain")
            pDriveOut->SetGain(pChanged->GetGain());
        else if (strName == L"Label")
            pDriveOut->SetLabel(pChanged->GetLabel());
        else if (strName == L"Unit")
            pDriveOut->SetUnit(PLLUnitOrVolt(pChanged->GetUnit()));
    } else if (eOwn == kPinLmqPLLSignalInput && pChanged != nullptr) {
        // The label goes only to the signal voltage output, which carries the input signal itself;
        // unit and gain also concern the amplitudes and the dissipation controller's input.
        if (strName == L"Label") {
            if (CKzoPin* pSignal = GetOutputPinFromType(kPinLmqPLLSignalVoltageOutput))
                pSignal->SetLabel(pChanged->GetLabel());
        } else if (strName == L"Unit") {
            for (EKzoPinType eType : {kPinLmqPLLSignalVoltageOutput, kPinLmqPLLAmplitudeOut, kPinLmqPLLAmplitude2Out})
                if (CKzoPin* pOut = GetOutputPinFromType(eType))
                    pOut->SetUnit(pChanged->GetUnit());
            PISetInputUnit(PI_DISSIPATION, pChanged->GetUnit());
        } else if (strName == L"Gain") {
            for (EKzoPinType eType : {kPinLmqPLLSignalVoltageOutput, kPinLmqPLLAmplitudeOut, kPinLmqPLLAmplitude2Out})
                if (CKzoPin* pOut = GetOutputPinFromType(eType))
                    pOut->SetGain(pChanged->GetGain());
            PISetInputGain(PI_DISSIPATION, pChanged->GetGain());
        }
    }
}
