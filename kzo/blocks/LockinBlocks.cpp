/*
 * Keeps the parameters and output pins of the lock-in blocks and the piezo modulation block in
 * step with what is wired to their inputs. A connection to the reference output of a drive or of
 * the PLL block makes a block a slave: its frequency and phase parameters are renamed as offsets
 * and its harmonic factor becomes adjustable. The actual frequency is then recomputed from the
 * block's own value and the oscillator's, on parameter changes and when a caller runs
 * UpdateSlaveOscillatorsFrequency on the oscillator's reference output. A connection to a signal
 * input passes unit, label and gain on to the outputs, and a removal puts defaults back. Pins are
 * looked up by item type through small tables, so a type without a table entry leaves the pin
 * handling idle.
 */
#include "kzo/blocks/LockinBlocks.h"

#include <algorithm>
#include <cmath>

#include "kzo/blocks/CHDrive.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

// Member order must match SLmqLockinPins: signal in, reference in, phase, amplitude, signal,
// second Vp. The initializers are positional, so two swapped entries would still compile and would
// route units and gains to the wrong output.
const SLmqLockinPins kLmqLockinPins9343{kPinLmqLockin1SignalIn,     kPinLmqLockin1ReferenceIn, kPinLmqLockin1PhaseOut,
                                        kPinLmqLockin1AmplitudeOut, kPinLmqLockin1SignalOut,   kPinLmqLockin1VpOut};
const SLmqLockinPins kLmqLockinPins9349{kPinLmqLockin2SignalIn,     kPinLmqLockin2ReferenceIn, kPinLmqLockin2PhaseOut,
                                        kPinLmqLockin2AmplitudeOut, kPinLmqLockin2SignalOut,   kPinLmqLockin2VpOut};

// The reference outputs of the drives and of the PLL block.
bool LockinIsReferenceSource(const CKzoPin* pPin)
{
    // Connection callbacks pass their far pin here unchecked, so null has to count as no reference
    // source.
    if (pPin == nullptr)
        return false;
    const EKzoPinType eType = pPin->GetType();
    return eType == kPinCHDrive1Output558 || eType == kPinCHDrive2Output560 || eType == kPinLmqPLLReferenceOutput;
}

// Judges the item, whereas LockinIsReferenceSource judges the pin. The PLL block is not included,
// so callers test for it separately because its reference frequency is read under a different
// parameter id.
bool LockinIsDrive(const CKzoItem* pItem)
{
    return pItem != nullptr && (pItem->GetType() == kItemCHDrive1 || pItem->GetType() == kItemCHDrive2);
}

// Returns the item at the far end of the pin, or null when the pin is null, unconnected or its
// connection cannot be resolved. Callers can therefore pass the result of a pin lookup straight
// in.
CKzoItem* LockinConnectedItem(CKzoPin* pPin)
{
    if (pPin == nullptr || !pPin->IsConnected())
        return nullptr;
    CKzoItem* pItem = nullptr;
    CKzoPin* pFar = nullptr;
    return pPin->GetConnectedItem(pItem, pFar) ? pItem : nullptr;
}

// The name from the pin's descriptor, which a signal output gets back as its label when its input
// is disconnected. Empty when the pin or its descriptor is missing.
std::wstring LockinDescriptorLabel(const CKzoPin* pPin)
{
    return pPin != nullptr && pPin->GetPinInfo() != nullptr ? pPin->GetPinInfo()->m_strName : std::wstring();
}

// Of the two pins of a pin-property change, the one the item owns.
CKzoPin* LockinOwnPin(const CKzoItem* pOwner, CKzoPin* pPin, CKzoPin* pFromPin)
{
    // When pPin is null or belongs to another item, pFromPin is returned without an ownership
    // check and may be null. Callers must test the result for null and compare its type before
    // using it.
    return pPin != nullptr && pPin->GetOwner() == pOwner ? pPin : pFromPin;
}

void LockinNameSlaveParams(CKzoItem& item, bool bSlave)
{
    // The helper names parameters by the LmqLockin ids but is applied to a piezo modulation item.
    // The assertion stops the build if the two id sets ever drift apart, since the wrong controls
    // would otherwise be renamed.
    static_assert(KzoParams::LmqLockin::kReferenceFrequency == KzoParams::PiezoModulation::kReferenceFrequency &&
                  KzoParams::LmqLockin::kPhaseOffset == KzoParams::PiezoModulation::kPhaseOffset);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    item.UpdateParamControlName(KzoParams::LmqLockin::kReferenceFrequency,
                                bSlave ? L"Frequency Offset" : L"Reference Frequency", &sender);
    item.UpdateParamControlName(KzoParams::LmqLockin::kPhaseOffset, bSlave ? L"Relative Phase Offset" : L"Phase Offset",
                                &sender);
}

// Whether a change from this sender is checked against the other parameters.
bool LockinValidatesSender(const SSenderInfo* pSender)
{
    // A null sender, the build phase and values reported by the controller are excluded. Changes
    // the blocks make themselves with KZO_SENDER_SELF do pass, so one internal write can trigger
    // the recalculation that depends on it.
    return pSender != nullptr && pSender->nSender != KZO_SENDER_BUILD && pSender->nSender != KZO_SENDER_CONTROLLER;
}

// Two changes count: the plain parameter 102, and sub-parameter 200 inside composite 106. The
// composite id has to be compared too, because 200 inside another composite, such as 100, has
// nothing to do with the frequency.
bool LockinChangesFrequency(int32_t nID, int32_t nCompositeID)
{
    return (nCompositeID == -1 && nID == 102) || (nCompositeID == 106 && nID == 200);
}

} // namespace

// Makes the lock-ins and piezo modulations connected to this output recompute their actual
// frequency. They read the oscillator's frequency back from its stored property, so the caller
// must have stored the new value before calling. Connected items of other types are passed over.
void UpdateSlaveOscillatorsFrequency(CKzoPin* pReferenceOutput)
{
    if (pReferenceOutput == nullptr)
        return;
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    pReferenceOutput->GetConnectedItems(items, pins);
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        // The type is checked before the cast, so that only the two LMQ lock-in kinds are handled
        // here; the cast result is still tested before use.
        if (pItem->GetType() == kItemLmqLockin1 || pItem->GetType() == kItemLmqLockin2) {
            if (auto* pLockin = dynamic_cast<CLmqLockin*>(pItem))
                pLockin->UpdateActualFrequency();
        } else if (pItem->GetType() == kItemPiezoModulation) {
            if (auto* pPiezo = dynamic_cast<CPiezoModulation*>(pItem))
                pPiezo->UpdateActualFrequency();
        }
    }
}

// --- CLmqLockin ---

CLmqLockin& CLmqLockin::operator=(const CLmqLockin& other)
{
    // The summary snapshot describes the item's former parameters, so it is dropped after the base
    // class has copied the new ones. Self-assignment changes nothing and keeps the snapshot.
    if (this != &other) {
        CHWPrimitive::operator=(other);
        m_pLockinInfo.reset();
    }
    return *this;
}

CLmqLockin::~CLmqLockin() = default;

// Selects the pin set by item type. Null for any other type, which the pin methods take as a
// reason to skip their own part and go on to the base class where they have one.
const SLmqLockinPins* CLmqLockin::GetPins() const
{
    switch (GetType()) {
    case kItemLmqLockin1:
        return &kLmqLockinPins9343;
    case kItemLmqLockin2:
        return &kLmqLockinPins9349;
    default:
        return nullptr;
    }
}

CKzoPin* CLmqLockin::GetRefInPin() const
{
    const SLmqLockinPins* pPins = GetPins();
    return pPins != nullptr ? GetInputPinFromType(pPins->eReferenceIn) : nullptr;
}

// Looks at the item behind the reference input, not at the pin type there. An unconnected input or
// another kind of item means the block runs on its own frequency.
bool CLmqLockin::IsSlaveOscillator()
{
    const CKzoItem* pItem = LockinConnectedItem(GetRefInPin());
    return LockinIsDrive(pItem) || (pItem != nullptr && pItem->GetType() == kItemLmqPLL);
}

void CLmqLockin::ClearLockinInfo()
{
    m_pLockinInfo.reset();
}

// Fills the summary from the current parameters, or returns the stored snapshot when no refresh is
// asked for. The first call without refresh after a procedure start or stop creates the snapshot,
// and later ones get the same values even if parameters have changed since. A refresh reads live
// values and leaves an existing snapshot as it was.
void CLmqLockin::GetLockinInfo(tagLockinInfo& info, bool bRefresh)
{
    if (!bRefresh && m_pLockinInfo != nullptr) {
        info = *m_pLockinInfo;
        return;
    }
    info.nSlave = IsSlaveOscillator() ? 1 : 0;
    CKzoParam param;
    // Set before the lookup, because info may still hold values from an earlier use and
    // GetProperty can fail.
    info.dFrequency = 0.0;
    info.strFrequencyUnit.clear();
    if (GetProperty(KzoParams::Control::kValue, param, KzoParams::LmqLockin::kReferenceFrequency)) {
        info.dFrequency = param.m_vtValue.GetValue<double>();
        info.strFrequencyUnit = param.m_strUnit;
    }
    info.dHarmonicFactor = GetPropertyValue<double>(KzoParams::LmqLockin::kHarmonicFactor).value_or(0.0);
    info.dCutOffFrequency = 0.0;
    info.strCutOffFrequencyUnit.clear();
    if (GetProperty(KzoParams::Control::kValue, param, KzoParams::LmqLockin::kPhaseOffset)) {
        info.dCutOffFrequency = param.m_vtValue.GetValue<double>();
        info.strCutOffFrequencyUnit = param.m_strUnit;
    }
    info.strPhaseOffset =
        GetProperty(KzoParams::LmqLockin::kPhaseMode, param, -1) ? param.GetOptionParamAsString() : std::wstring();
    // Stored only once all fields are filled, so that a later call without refresh gets a complete
    // copy.
    if (!bRefresh)
        m_pLockinInfo = std::make_unique<tagLockinInfo>(info);
}

void CLmqLockin::OnProcedureStart()
{
    CHWPrimitive::OnProcedureStart();
    // Drops the snapshot so that the new procedure's summary is built from the parameters in force
    // now.
    ClearLockinInfo();
}

void CLmqLockin::OnProcedureStop()
{
    ClearLockinInfo();
    CHWPrimitive::OnProcedureStop();
}

void CLmqLockin::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    SSenderInfo sender{KZO_SENDER_BUILD, -1};
    // The harmonic factor multiplies an oscillator's frequency and has no use without one, so its
    // control starts disabled. UpdateHarmonicFactor enables it when a reference source is
    // connected.
    UpdateParamControlState(KzoParams::LmqLockin::kHarmonicFactor, false, &sender);
}

void CLmqLockin::SetPinsUnit()
{
    if (const SLmqLockinPins* pPins = GetPins()) {
        const struct {
            EKzoPinType eType;
            const wchar_t* pszUnit;
        } units[] = {{pPins->ePhase, L"deg"}, {pPins->eAmplitude, L"Vp"}, {pPins->eSignal, L"V"}, {pPins->eSecondVp, L"Vp"}};
        for (const auto& u : units)
            if (CKzoPin* pPin = GetOutputPinFromType(u.eType))
                pPin->SetUnit(u.pszUnit);
    }
}

void CLmqLockin::InitializePinProperties()
{
    if (const SLmqLockinPins* pPins = GetPins()) {
        // The phase output carries degrees and gets a gain of 180; the other three start at 1
        // until a connected signal input supplies its own gain.
        for (const EKzoPinType eType : {pPins->ePhase, pPins->eAmplitude, pPins->eSignal, pPins->eSecondVp})
            if (CKzoPin* pPin = GetOutputPinFromType(eType))
                pPin->SetGain(eType == pPins->ePhase ? 180.0f : 1.0f);
    }
    CHWPrimitive::InitializePinProperties();
}

void CLmqLockin::UpdateFrequencyLabel(bool bSlave)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    UpdateParamControlName(KzoParams::LmqLockin::kReferenceFrequency,
                           bSlave ? L"Frequency Offset" : L"Reference Frequency", &sender);
}

void CLmqLockin::UpdatePhaseOffsetLabel(bool bSlave)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    UpdateParamControlName(KzoParams::LmqLockin::kPhaseOffset, bSlave ? L"Relative Phase Offset" : L"Phase Offset",
                           &sender);
}

// Brings the factor into line with the mode. A slave with factor 0 gets 1, since 0 would cancel
// the oscillator's share, while a slave that already has 3 keeps it. Without an oscillator any
// other factor is reset to 0. The control is enabled for slaves only.
void CLmqLockin::UpdateHarmonicFactor(bool bSlave)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    const double dFactor = GetPropertyValue<double>(KzoParams::LmqLockin::kHarmonicFactor).value_or(0.0);
    if (bSlave && dFactor == 0.0)
        SetDoublePropertyValue(KzoParams::LmqLockin::kHarmonicFactor, 1.0, &sender, true);
    else if (!bSlave && dFactor != 0.0)
        SetDoublePropertyValue(KzoParams::LmqLockin::kHarmonicFactor, 0.0, &sender, true);
    UpdateParamControlState(KzoParams::LmqLockin::kHarmonicFactor, bSlave, &sender);
}

// Computes the actual frequency as the block's own value plus, for a slave, harmonic factor times
// oscillator frequency. With an own value of 10, a factor of 2 and an oscillator at 1000 the
// result is 2010. Missing properties count as 0.
void CLmqLockin::UpdateActualFrequency(bool bSlave)
{
    double dFrequency =
        GetSubPropertyValue<double>(KzoParams::LmqLockin::kReferenceFrequency, KzoParams::Control::kValue)
            .value_or(0.0);
    // With bSlave false the connection is not looked at. The removal handler relies on this: the
    // oscillator's share drops out even if the pin should still report its old partner.
    if (CKzoItem* pSource = bSlave ? LockinConnectedItem(GetRefInPin()) : nullptr) {
        bool bOscillator = true;
        double dOscillator = 0.0;
        // Drives and the PLL block keep the reference frequency under different parameter ids, so
        // the source type decides which one is read. Any other source adds nothing.
        if (LockinIsDrive(pSource))
            dOscillator =
                pSource
                    ->GetSubPropertyValue<double>(KzoParams::CHDrive::kReferenceFrequency, KzoParams::Control::kValue)
                    .value_or(0.0);
        else if (pSource->GetType() == kItemLmqPLL)
            dOscillator =
                pSource->GetSubPropertyValue<double>(KzoParams::LmqPLL::kReferenceFrequency, KzoParams::Control::kValue)
                    .value_or(0.0);
        else
            bOscillator = false;
        if (bOscillator)
            dFrequency += GetPropertyValue<double>(KzoParams::LmqLockin::kHarmonicFactor).value_or(0.0) * dOscillator;
    }
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(KzoParams::LmqLockin::kActualFrequency, dFrequency, &sender, false);
}

void CLmqLockin::UpdateActualFrequency()
{
    UpdateActualFrequency(IsSlaveOscillator());
}

void CLmqLockin::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    const SLmqLockinPins* pPins = GetPins();
    if (pPins != nullptr && pOwnPin != nullptr && pPin != nullptr) {
        // Both pins must match. A different source on the reference input does not turn the block
        // into a slave, and its labels stay as they are.
        if (pOwnPin->GetType() == pPins->eReferenceIn && LockinIsReferenceSource(pPin)) {
            UpdateFrequencyLabel(true);
            UpdatePhaseOffsetLabel(true);
            UpdateActualFrequency(true);
            UpdateHarmonicFactor(true);
        } else if (pOwnPin->GetType() == pPins->eSignalIn) {
            SSenderInfo sender{KZO_SENDER_SELF, -1};
            // The signal output takes unit, label and gain from the source. The amplitude and
            // second Vp outputs take unit and gain but keep their own labels, and the phase output
            // is untouched because it stays in degrees.
            if (CKzoPin* pSignal = GetOutputPinFromType(pPins->eSignal)) {
                pSignal->SetUnit(pPin->GetUnit());
                pSignal->SetLabel(pPin->GetLabel());
                pSignal->SetGain(pPin->GetGain());
            }
            if (CKzoPin* pAmplitude = GetOutputPinFromType(pPins->eAmplitude)) {
                pAmplitude->SetUnit(pPin->GetUnit(), true, true, &sender);
                pAmplitude->SetGain(pPin->GetGain());
            }
            if (CKzoPin* pSecond = GetOutputPinFromType(pPins->eSecondVp)) {
                pSecond->SetUnit(pPin->GetUnit());
                pSecond->SetGain(pPin->GetGain());
            }
        }
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CLmqLockin::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    const SLmqLockinPins* pPins = GetPins();
    if (pPins != nullptr && pOwnPin != nullptr) {
        // Mirrors the condition used on connection, so that slave mode is left only for the kind
        // of source that could have started it.
        if (pOwnPin->GetType() == pPins->eReferenceIn && LockinIsReferenceSource(pPin)) {
            UpdateFrequencyLabel(false);
            UpdatePhaseOffsetLabel(false);
            UpdateActualFrequency(false);
            UpdateHarmonicFactor(false);
        } else if (pOwnPin->GetType() == pPins->eSignalIn) {
            SSenderInfo sender{KZO_SENDER_SELF, -1};
            if (CKzoPin* pSignal = GetOutputPinFromType(pPins->eSignal)) {
                // The label was overwritten by the source's on connection, so the name from the
                // pin descriptor is put back.
                pSignal->SetLabel(LockinDescriptorLabel(pSignal));
                pSignal->SetUnit(L"V");
                pSignal->SetGain(1.0f);
            }
            if (CKzoPin* pAmplitude = GetOutputPinFromType(pPins->eAmplitude)) {
                pAmplitude->SetUnit(L"Vp", true, true, &sender);
                pAmplitude->SetGain(1.0f);
            }
            if (CKzoPin* pSecond = GetOutputPinFromType(pPins->eSecondVp)) {
                pSecond->SetUnit(L"V");
                pSecond->SetGain(1.0f);
            }
        }
    }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

// Passes later changes of the source's label, unit or gain on to the outputs, as OnInputConect did
// with the first values. The source pin may arrive as either argument, so the pin that is not the
// block's own is taken as the source. Values are read from that pin, and the value argument only
// goes on to the base class.
void CLmqLockin::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                     CKzoPin* pPin, CKzoPin* pFromPin)
{
    const SLmqLockinPins* pPins = GetPins();
    CKzoPin* pOwn = LockinOwnPin(this, pPin, pFromPin);
    CKzoPin* pSource = pOwn == pPin ? pFromPin : pPin;
    if (pPins != nullptr && pOwn != nullptr && pSource != nullptr && pOwn->GetType() == pPins->eSignalIn) {
        CKzoPin* pSignal = GetOutputPinFromType(pPins->eSignal);
        CKzoPin* pAmplitude = GetOutputPinFromType(pPins->eAmplitude);
        CKzoPin* pSecond = GetOutputPinFromType(pPins->eSecondVp);
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        if (strName == L"Label") {
            if (pSignal != nullptr)
                pSignal->SetLabel(pSource->GetLabel());
        } else if (strName == L"Unit") {
            if (pSignal != nullptr)
                pSignal->SetUnit(pSource->GetUnit());
            if (pAmplitude != nullptr)
                pAmplitude->SetUnit(pSource->GetUnit(), true, true, &sender);
            if (pSecond != nullptr)
                pSecond->SetUnit(pSource->GetUnit());
        } else if (strName == L"Gain") {
            for (CKzoPin* pOut : {pSignal, pAmplitude, pSecond})
                if (pOut != nullptr)
                    pOut->SetGain(pSource->GetGain());
        }
    }
    CHWPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

bool CLmqLockin::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // A change of the plain parameter 100 requires compiling whatever the base class says; a
    // sub-parameter with id 100 does not qualify here.
    if (nID == 100 && nCompositeID == -1)
        return true;
    return CHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}

bool CLmqLockin::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                               SSenderInfo* pSender)
{
    const bool bResult = CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
    // Comes after the base class has handled the change, because the recalculation works from the
    // item's stored properties and not from param.
    if (LockinValidatesSender(pSender))
        ValidateParameter(nID, param, nCompositeID);
    return bResult;
}

void CLmqLockin::ValidateParameter(int32_t nID, const CKzoParam&, int32_t nCompositeID)
{
    if (LockinChangesFrequency(nID, nCompositeID))
        UpdateActualFrequency();
}

int CLmqLockin::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID)
{
    const int nResult = CHWPrimitive::ReadParameter(file, param, nCompositeID);
    // A result of 0 is handed back before any conversion, so nothing is carried over from a
    // parameter that was not read. Any other result is reported as 1.
    if (nResult == 0)
        return nResult;
    // For a sub-parameter the id of the enclosing composite decides about the conversion, not the
    // sub-parameter's own id.
    UpgradeParameter(nCompositeID == -1 ? param.m_nID : nCompositeID, param);
    return 1;
}

// Carries the values of parameters 101 and 103 over into the value entries of composites 106 and
// 107. A file that gives 101 as 250 thus sets the value in 106 to 250. Other ids are left alone.
void CLmqLockin::UpgradeParameter(int32_t nID, const CKzoParam& param)
{
    int32_t nTarget = 0;
    if (nID == 101)
        nTarget = 106;
    else if (nID == 103)
        nTarget = 107;
    else
        return;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(KzoParams::Control::kValue, param.m_vtValue.GetValue<double>(), &sender, false, nTarget);
}

void CLmqLockin::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    if (const SLmqLockinPins* pTypes = GetPins())
        for (const EKzoPinType eType : {pTypes->ePhase, pTypes->eAmplitude, pTypes->eSignal, pTypes->eSecondVp})
            AddMonitorablePin(eType, pPins);
}

void CLmqLockin::GetWatchableChannels(std::list<CKzoPin*>& pins)
{
    // Narrower than the monitorable pins: only phase and amplitude can be watched.
    if (const SLmqLockinPins* pTypes = GetPins())
        for (const EKzoPinType eType : {pTypes->ePhase, pTypes->eAmplitude})
            AddMonitorablePin(eType, &pins);
}

// --- CLockin ---

namespace {

// One row for each CLockin item type. eOutputs and pszUnits are parallel arrays, so unit i belongs
// to output i.
struct SLockinPins {
    EKzoItemType eItem;
    EKzoPinType eInput;
    EKzoPinType eOutputs[4];
    const wchar_t* pszUnits[4];
};

// The outputs must stay in the order phase, amplitude, signal, further output, because
// SignalOutputFor takes index 2 as the signal output. The rows differ in the unit of the last
// output: Hz for kItemLockin8369 and Vp for the other two.
const SLockinPins kLockinPinTable[] = {
    {kItemLockin8101,
     kPinLockin8101Input,
     {kPinLockin8101PhaseOut, kPinLockin8101AmplitudeOut, kPinLockin8101SignalOut, kPinLockin8101Output},
     {L"deg", L"Vp", L"V", L"Vp"}},
    {kItemLockin8369,
     kPinLockin8369Input,
     {kPinLockin8369PhaseOut, kPinLockin8369AmplitudeOut, kPinLockin8369SignalOut, kPinLockin8369Output},
     {L"deg", L"Vp", L"V", L"Hz"}},
    {kItemLockin8627,
     kPinLockin8627Input,
     {kPinLockin8627PhaseOut, kPinLockin8627AmplitudeOut, kPinLockin8627SignalOut, kPinLockin8627Output},
     {L"deg", L"Vp", L"V", L"Vp"}},
};

// A linear search over the table; null when the item type has no row.
const SLockinPins* LockinPinsOf(EKzoItemType eType)
{
    for (const SLockinPins& pins : kLockinPinTable)
        if (pins.eItem == eType)
            return &pins;
    return nullptr;
}

} // namespace

CLockin::~CLockin() = default;

// Returns the signal output only if pOwnPin is the block's signal input, and null otherwise. The
// connection handlers can therefore pass any pin and need to check nothing but the result.
CKzoPin* CLockin::SignalOutputFor(const CKzoPin* pOwnPin) const
{
    const SLockinPins* pPins = LockinPinsOf(GetType());
    if (pPins == nullptr || pOwnPin == nullptr || pOwnPin->GetType() != pPins->eInput)
        return nullptr;
    return GetOutputPinFromType(pPins->eOutputs[2]);
}

void CLockin::SetPinsUnit()
{
    if (const SLockinPins* pPins = LockinPinsOf(GetType()))
        for (size_t i = 0; i < 4; ++i)
            if (CKzoPin* pPin = GetOutputPinFromType(pPins->eOutputs[i]))
                pPin->SetUnit(pPins->pszUnits[i]);
}

void CLockin::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // Unlike CLmqLockin, only the signal output follows the source here; the other outputs keep
    // the units from the table.
    if (CKzoPin* pSignal = SignalOutputFor(pOwnPin); pSignal != nullptr && pPin != nullptr) {
        pSignal->SetUnit(pPin->GetUnit());
        pSignal->SetLabel(pPin->GetLabel());
        pSignal->SetGain(pPin->GetGain());
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CLockin::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (CKzoPin* pSignal = SignalOutputFor(pOwnPin)) {
        // The label is read from the signal output's own descriptor, so it does not depend on the
        // source pin, which may be null here.
        pSignal->SetLabel(LockinDescriptorLabel(pSignal));
        pSignal->SetUnit(L"V");
        pSignal->SetGain(1.0f);
    }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CLockin::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                  CKzoPin* pPin, CKzoPin* pFromPin)
{
    CKzoPin* pOwn = LockinOwnPin(this, pPin, pFromPin);
    CKzoPin* pSource = pOwn == pPin ? pFromPin : pPin;
    // The changed pin may be some other pin of the block. SignalOutputFor then gives null and only
    // the base class handles the change.
    if (CKzoPin* pSignal = SignalOutputFor(pOwn); pSignal != nullptr && pSource != nullptr) {
        if (strName == L"Label")
            pSignal->SetLabel(pSource->GetLabel());
        else if (strName == L"Unit")
            pSignal->SetUnit(pSource->GetUnit());
    }
    CHWPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

void CLockin::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    if (const SLockinPins* pTypes = LockinPinsOf(GetType()))
        for (const EKzoPinType eType : pTypes->eOutputs)
            AddMonitorablePin(eType, pPins);
}

// --- CPiezoModulation ---

CPiezoModulation::~CPiezoModulation() = default;

bool CPiezoModulation::IsSlaveOscillator()
{
    const CKzoItem* pItem = LockinConnectedItem(GetInputPinFromType(kPinPiezoModulationReferenceIn));
    return LockinIsDrive(pItem) || (pItem != nullptr && pItem->GetType() == kItemLmqPLL);
}

void CPiezoModulation::UpdateActualFrequency(bool bSlave)
{
    double dFrequency =
        GetSubPropertyValue<double>(KzoParams::PiezoModulation::kReferenceFrequency, KzoParams::Control::kValue)
            .value_or(0.0);
    CKzoItem* pSource = bSlave ? LockinConnectedItem(GetInputPinFromType(kPinPiezoModulationReferenceIn)) : nullptr;
    if (dynamic_cast<CCHDrive*>(pSource) != nullptr)
        dFrequency +=
            GetPropertyValue<double>(KzoParams::PiezoModulation::kHarmonicFactor).value_or(0.0) *
            pSource->GetSubPropertyValue<double>(KzoParams::CHDrive::kReferenceFrequency, KzoParams::Control::kValue)
                .value_or(0.0);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(KzoParams::PiezoModulation::kActualFrequency, dFrequency, &sender, false);
}

// Determines the slave state from the current connection. UpdateSlaveOscillatorsFrequency and
// ValidateParameter come in here because neither knows that state.
void CPiezoModulation::UpdateActualFrequency()
{
    UpdateActualFrequency(IsSlaveOscillator());
}

// Derives the upper limit of value 200 in composite 100 as 2 to the power of minus n. An exponent
// of 3 gives 0.125; a missing or negative one counts as 0 and gives 1.0, and anything above 31 is
// treated as 31. The lower limit is always 0.
void CPiezoModulation::UpdateFullScale()
{
    const int32_t n = GetPropertyValue<int32_t>(KzoParams::PiezoModulation::kFullScaleExponent).value_or(0);
    // A file can hold any integer: the shift stays defined and the limit finite.
    const double dMax = std::ldexp(1.0, -std::clamp(n, 0, 31));
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetMinMaxValue(200, KYVVARIANT(0.0), KYVVARIANT(dMax), &sender, 100, true, true);
}

void CPiezoModulation::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    SSenderInfo sender{KZO_SENDER_BUILD, -1};
    UpdateParamControlState(KzoParams::PiezoModulation::kHarmonicFactor, false, &sender);
    // Sets the limit from the exponent the base class has just initialized, since no parameter
    // change has triggered it yet.
    UpdateFullScale();
}

int CPiezoModulation::ReadCompositeParameter(CIHLFile& file, CKzoParam& param)
{
    CHWPrimitive::ReadCompositeParameter(file, param);
    if (param.m_nID == 100) {
        CKzoParam value;
        // Raises a negative minimum read from a file to 0, in line with the lower limit
        // UpdateFullScale sets, and keeps the maximum. The entry is a copy, so it has to be
        // written back into the composite.
        if (param.GetParameter(KzoParams::Control::kValue, value) && value.m_vtMin.GetValue<double>() < 0.0) {
            value.SetMinMaxValue(KYVVARIANT(0.0), value.m_vtMax);
            param.SetParameter(KzoParams::Control::kValue, value);
        }
    }
    return 1;
}

// Switches names, factor and control together. Unlike the LMQ lock-in, which keeps a slave's
// nonzero factor, this writes 1 on every connection and 0 on every removal, so a factor of 3 is
// lost when the reference is reconnected.
void CPiezoModulation::UpdateSlaveMode(bool bSlave)
{
    LockinNameSlaveParams(*this, bSlave);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(KzoParams::PiezoModulation::kHarmonicFactor, bSlave ? 1.0 : 0.0, &sender, true);
    UpdateParamControlState(KzoParams::PiezoModulation::kHarmonicFactor, bSlave, &sender);
}

void CPiezoModulation::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinPiezoModulationReferenceIn && LockinIsReferenceSource(pPin))
        UpdateSlaveMode(true);
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CPiezoModulation::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinPiezoModulationReferenceIn && LockinIsReferenceSource(pPin))
        UpdateSlaveMode(false);
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

bool CPiezoModulation::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                     SSenderInfo* pSender)
{
    const bool bResult = CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
    if (LockinValidatesSender(pSender)) {
        // Only the plain parameter 104 moves the limit. The exponent is read back from the stored
        // property, so this has to follow the base class call.
        if (nID == 104 && nCompositeID == -1)
            UpdateFullScale();
        ValidateParameter(nID, param, nCompositeID);
    }
    return bResult;
}

void CPiezoModulation::ValidateParameter(int32_t nID, const CKzoParam&, int32_t nCompositeID)
{
    if (LockinChangesFrequency(nID, nCompositeID))
        UpdateActualFrequency();
}

void CPiezoModulation::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    AddMonitorablePin(kPinPiezoModulationOutput1, pPins);
    AddMonitorablePin(kPinPiezoModulationOutput2, pPins);
}
