/*
 * Carries the scale, unit and label of a signal across devices that exist only in the model, by
 * writing them to the items' pins. Changes arrive as a property set on the item, as a connection
 * made or removed, or as a report that a property of the far pin changed. The source and the
 * detector fill their output from their parameters; the device in between combines its input pin
 * with its own factor. Property handlers let the base class go first and stop when it refuses,
 * while connection and report handlers do their own work and call it last.
 */
#include "kzo/blocks/ExternalHWItems.h"

#include <algorithm>
#include <vector>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"

namespace {

// Channel drives, the PLL block, channel inputs, the pre-amplifier input block, the fast ADCs,
// the DAC high-voltage channels and the DAC.
constexpr EKzoItemType kExtHWConverterTypes[] = {
    kItemCHDrive1,  kItemCHDrive2,  kItemLmqPLL,    kItemCHInput1,  kItemCHInput2,  kItemCHInput3,
    kItemCHInput4,  kItemUXALMQ,    kItemLumoADC1,  kItemLumoADC2,  kItemLumoADC3,  kItemLumoADC4,
    kItemLumoADC5,  kItemDACHVAmp1, kItemDACHVAmp2, kItemDACHVAmp3, kItemDACHVAmp4, kItemDACHVAmp5,
    kItemDACHVAmp6, kItemDACHVAmp7, kItemDACHVAmp8, kItemDAC1};

SSenderInfo ExtHWSelf()
{
    return SSenderInfo{KZO_SENDER_SELF, -1};
}

// Unit stored with a top-level parameter; an empty string when the parameter cannot be read, which
// CExternalHWInOut::PropogateUnit takes as no factor.
std::wstring ExtHWUnit(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    if (!item.GetProperty(nID, param, -1))
        return {};
    return param.m_strUnit;
}

} // namespace

// --- Base ---

CExternalHW::~CExternalHW() = default;

bool CExternalHW::IsUnitReducingConverter(EKzoItemType eType)
{
    // A type missing from the list above counts as no converter, and pins connected to it then get
    // the whole unit.
    return std::find(std::begin(kExtHWConverterTypes), std::end(kExtHWConverterTypes), eType) !=
           std::end(kExtHWConverterTypes);
}

// Writes to pPin itself; the item at the far end only decides whether the unit is cut. An
// unconnected pin gets the unit whole, and a null pin is ignored, so callers can pass the result
// of a pin lookup directly.
void CExternalHW::PropogateUnitToPin(CKzoPin* pPin, const std::wstring& strUnit)
{
    if (pPin == nullptr)
        return;
    std::wstring strResult = strUnit;
    CKzoItem* pFar = pPin->GetConnectedItem();
    if (pFar != nullptr && IsUnitReducingConverter(pFar->GetType())) {
        std::vector<std::wstring> numerator;
        std::vector<std::wstring> denominator;
        // The denominator list is filled but dropped; only the numerator parts are joined again
        // for the pin.
        CKzoUtility::SplitNumeratorAndDemoniator(numerator, denominator, strUnit);
        strResult = CKzoUtility::ApplyMutliplier(numerator);
    }
    pPin->SetUnit(strResult);
}

void CExternalHW::PassOutputToConnectedPin(CKzoPin* pOwnPin, CKzoPin* pPin)
{
    if (pOwnPin == nullptr)
        return;
    // The far pin is filled before the own unit is cut below, so it receives the unit that the own
    // pin held on entry.
    if (pPin != nullptr) {
        pPin->SetUnit(pOwnPin->GetUnit());
        pPin->SetLabel(pOwnPin->GetLabel());
        pPin->SetGain(pOwnPin->GetGain());
    }
    PropogateUnitToPin(pOwnPin, pOwnPin->GetUnit());
}

// Reports may name the two pins in either order, so ownership decides. If pPin is not this item's,
// pFromPin is taken on trial and dropped again when another item owns it. pOwn is then null while
// pRemote may still be set, so callers must test both.
void CExternalHW::SplitReportPins(CKzoPin* pPin, CKzoPin* pFromPin, CKzoPin*& pOwn, CKzoPin*& pRemote) const
{
    pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    pRemote = pOwn == pPin ? pFromPin : pPin;
    if (pOwn != nullptr && pOwn->GetOwner() != this)
        pOwn = nullptr;
}

// --- Source ---

CExternalHWIn::~CExternalHWIn() = default;

bool CExternalHWIn::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                  SSenderInfo* pSender)
{
    if (!CExternalHW::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    // An id other than -1 means a part of a composite parameter; the pin follows only top-level
    // parameters.
    if (nCompositeID != -1)
        return true;
    CKzoPin* pOutput = GetOutputPinFromType(kPinExternalHWInOutput);
    if (pOutput == nullptr)
        return true;
    if (nID == KzoParams::ExternalHWIn::kScale) {
        pOutput->SetGain(static_cast<float>(param.m_vtValue.GetValue<double>()));
        pOutput->SetUnit(param.m_strUnit);
        // Writes the unit a second time, cut to its numerator when a converter is connected;
        // otherwise the pin keeps the unit just set.
        PropogateUnitToPin(pOutput, param.m_strUnit);
    } else if (nID == KzoParams::ExternalHWIn::kLabel) {
        const std::wstring strLabel = param.GetStringValue();
        // An empty text leaves the pin's present label in place.
        if (!strLabel.empty())
            pOutput->SetLabel(strLabel);
    }
    return true;
}

void CExternalHWIn::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    PassOutputToConnectedPin(pOwnPin, pPin);
    CExternalHW::OnOutputConect(pOwnPin, pItem, pPin);
}

// --- Driven device ---

CExternalHWOut::~CExternalHWOut() = default;

// Copies from pin to parameter, the reverse of what OnSetProperty does with the label.
void CExternalHWOut::SetPropertyToControls()
{
    CKzoPin* pInput = GetInputPinFromType(kPinExternalHWOutInput);
    if (pInput == nullptr)
        return;
    SSenderInfo self = ExtHWSelf();
    SetTextPropertyValue(KzoParams::ExternalHWOut::kLabel, pInput->GetLabel(), &self, true, -1);
}

bool CExternalHWOut::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                   SSenderInfo* pSender)
{
    if (!CExternalHW::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nCompositeID != -1)
        return true;
    CKzoPin* pInput = GetInputPinFromType(kPinExternalHWOutInput);
    if (pInput == nullptr)
        return true;
    if (nID == KzoParams::ExternalHWOut::kRange) {
        // The value becomes the range of the input pin here, whereas a source stores its scale as
        // the gain of its output.
        pInput->SetRange(param.m_vtValue.GetValue<double>());
        pInput->SetUnit(param.m_strUnit);
        if (pInput->GetConnectedItemsCount() > 0)
            PropogateUnitToPin(pInput, param.m_strUnit);
    } else if (nID == KzoParams::ExternalHWOut::kLabel) {
        const std::wstring strLabel = param.GetStringValue();
        if (!strLabel.empty())
            pInput->SetLabel(strLabel);
    }
    return true;
}

// Range and label travel in opposite directions: the controller output takes the device's range as
// its gain, so a range of 10 gives a gain of 10, and the device takes the output's label.
void CExternalHWOut::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr) {
        pPin->SetGain(static_cast<float>(pOwnPin->GetRange()));
        pOwnPin->SetLabel(pPin->GetLabel());
        PropogateUnitToPin(pOwnPin, pOwnPin->GetUnit());
        // Must follow SetLabel on the own pin, because it reads the label from there.
        SetPropertyToControls();
        SSenderInfo self = ExtHWSelf();
        // While connected, the label comes from the far pin; the control state set to false here
        // goes back to true in OnInputRemoval.
        UpdateParamControlState(KzoParams::ExternalHWOut::kLabel, false, &self);
    }
    CExternalHW::OnInputConect(pOwnPin, pItem, pPin);
}

// Only the control state of the label is turned back here; this method does not reset the label,
// range or unit of the input pin.
void CExternalHWOut::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    SSenderInfo self = ExtHWSelf();
    UpdateParamControlState(KzoParams::ExternalHWOut::kLabel, true, &self);
    CExternalHW::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CExternalHWOut::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                         CKzoPin* pPin, CKzoPin* pFromPin)
{
    CKzoPin* pOwn = nullptr;
    CKzoPin* pRemote = nullptr;
    SplitReportPins(pPin, pFromPin, pOwn, pRemote);
    // Of the far pin's properties only the label is followed, since range and unit are the
    // device's own parameters.
    if (pOwn != nullptr && pRemote != nullptr && pOwn->GetType() == kPinExternalHWOutInput && strName == L"Label") {
        pOwn->SetLabel(pRemote->GetLabel());
        SetPropertyToControls();
    }
    CExternalHW::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

// --- Device between an output and an input ---

CExternalHWInOut::~CExternalHWInOut() = default;

void CExternalHWInOut::PropogateLabel()
{
    CKzoPin* pInput = GetInputPinFromType(kPinExternalHWInOutInput);
    CKzoPin* pOutput = GetOutputPinFromType(kPinExternalHWInOutOutput);
    if (pInput != nullptr && pOutput != nullptr)
        pOutput->SetLabel(pInput->GetLabel());
}

// The output gain is the input gain times the scale: 2.0 at the input and a scale of 0.5 give 1.0.
// A scale that cannot be read counts as 1.0, so the gain passes unchanged.
void CExternalHWInOut::PropogateScale()
{
    CKzoPin* pInput = GetInputPinFromType(kPinExternalHWInOutInput);
    CKzoPin* pOutput = GetOutputPinFromType(kPinExternalHWInOutOutput);
    if (pInput != nullptr && pOutput != nullptr)
        pOutput->SetGain(static_cast<float>(
            pInput->GetGain() * GetPropertyValue<double>(KzoParams::ExternalHWInOut::kScale).value_or(1.0)));
}

// Always starts from the unit of the input pin, not from the output's previous one, so repeated
// calls do not multiply the factor's unit in again.
void CExternalHWInOut::PropogateUnit()
{
    CKzoPin* pInput = GetInputPinFromType(kPinExternalHWInOutInput);
    if (pInput == nullptr)
        return;
    std::wstring strUnit = pInput->GetUnit();
    const std::wstring strFactorUnit = ExtHWUnit(*this, KzoParams::ExternalHWInOut::kScale);
    if (!strFactorUnit.empty())
        strUnit = CKzoUtility::MultiplyUnits(strUnit, strFactorUnit);
    PropogateUnitToPin(GetOutputPinFromType(kPinExternalHWInOutOutput), strUnit);
}

bool CExternalHWInOut::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                     SSenderInfo* pSender)
{
    if (!CExternalHW::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nCompositeID != -1)
        return true;
    // The parameter holds both the factor and its unit, so a change of either renews the output's
    // gain and unit.
    if (nID == KzoParams::ExternalHWInOut::kScale) {
        PropogateScale();
        PropogateUnit();
    } else if (nID == KzoParams::ExternalHWInOut::kLabel) {
        // The input pin takes the label first, because PropogateLabel copies it from there to the
        // output.
        if (CKzoPin* pInput = GetInputPinFromType(kPinExternalHWInOutInput))
            pInput->SetLabel(param.GetStringValue());
        PropogateLabel();
    }
    return true;
}

void CExternalHWInOut::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    PassOutputToConnectedPin(pOwnPin, pPin);
    CExternalHW::OnOutputConect(pOwnPin, pItem, pPin);
}

// Copies only the label from the far pin. PropogateScale and PropogateUnit work from the gain and
// unit that the input pin holds at this moment.
void CExternalHWInOut::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr) {
        pOwnPin->SetLabel(pPin->GetLabel());
        SSenderInfo self = ExtHWSelf();
        SetTextPropertyValue(KzoParams::ExternalHWInOut::kLabel, pPin->GetLabel(), &self, false, -1);
        PropogateLabel();
        PropogateScale();
        PropogateUnit();
        UpdateParamControlState(KzoParams::ExternalHWInOut::kLabel, false, &self);
    }
    CExternalHW::OnInputConect(pOwnPin, pItem, pPin);
}

// Brings the input back to a neutral signal, gain 1 and no unit, and then recomputes the output.
// With a scale of 5 the output gain becomes 1 * 5 = 5, the device's own factor alone.
void CExternalHWInOut::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr) {
        pOwnPin->SetGain(1.0f);
        pOwnPin->SetUnit(L"");
    }
    CKzoParam label;
    // The input's label is set from the parameter before PropogateLabel passes it on to the
    // output.
    if (CKzoPin* pInput = GetInputPinFromType(kPinExternalHWInOutInput);
        pInput != nullptr && GetProperty(KzoParams::ExternalHWInOut::kLabel, label, -1))
        pInput->SetLabel(label.GetStringValue());
    PropogateLabel();
    PropogateScale();
    PropogateUnit();
    SSenderInfo self = ExtHWSelf();
    UpdateParamControlState(KzoParams::ExternalHWInOut::kLabel, true, &self);
    CExternalHW::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CExternalHWInOut::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                           CKzoPin* pPin, CKzoPin* pFromPin)
{
    CKzoPin* pOwn = nullptr;
    CKzoPin* pRemote = nullptr;
    SplitReportPins(pPin, pFromPin, pOwn, pRemote);
    if (pOwn != nullptr && pRemote != nullptr && pOwn->GetType() == kPinExternalHWInOutInput) {
        if (strName == L"Label") {
            pOwn->SetLabel(pRemote->GetLabel());
            SSenderInfo self = ExtHWSelf();
            SetTextPropertyValue(KzoParams::ExternalHWInOut::kLabel, pRemote->GetLabel(), &self, false, -1);
        } else if (strName == L"Gain") {
            // The input pin has to hold the new value before the output is recomputed from it; the
            // same goes for the unit below.
            pOwn->SetGain(pRemote->GetGain());
            PropogateScale();
        } else if (strName == L"Unit") {
            pOwn->SetUnit(pRemote->GetUnit());
            PropogateUnit();
        }
    }
    CExternalHW::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

// --- Cantilever detector ---

CCantileverDetectorItem::~CCantileverDetectorItem() = default;

void CCantileverDetectorItem::PropogateScale()
{
    if (CKzoPin* pOutput = GetOutputPinFromType(kPinCantileverDetectorOutput))
        pOutput->SetGain(
            static_cast<float>(GetPropertyValue<double>(KzoParams::CantileverDetector::kSensitivity).value_or(1.0) *
                               GetPropertyValue<double>(KzoParams::CantileverDetector::kFactor).value_or(1.0)));
}

// Multiplies the units of the same two parameters, so that unit and gain describe the same
// product; a converter at the far end still cuts the result.
void CCantileverDetectorItem::PropogateUnit()
{
    PropogateUnitToPin(GetOutputPinFromType(kPinCantileverDetectorOutput),
                       CKzoUtility::MultiplyUnits(ExtHWUnit(*this, KzoParams::CantileverDetector::kSensitivity),
                                                   ExtHWUnit(*this, KzoParams::CantileverDetector::kFactor)));
}

bool CCantileverDetectorItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                            SSenderInfo* pSender)
{
    if (!CExternalHW::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nCompositeID != -1)
        return true;
    // Either factor changes the product, so gain and unit are both rebuilt from the stored
    // parameters rather than from param.
    if (nID == KzoParams::CantileverDetector::kSensitivity || nID == KzoParams::CantileverDetector::kFactor) {
        PropogateScale();
        PropogateUnit();
    } else if (nID == KzoParams::CantileverDetector::kLabel) {
        const std::wstring strLabel = param.GetStringValue();
        if (!strLabel.empty())
            if (CKzoPin* pOutput = GetOutputPinFromType(kPinCantileverDetectorOutput))
                pOutput->SetLabel(strLabel);
    }
    return true;
}

// A newly connected pin takes over the gain, unit and label that the output already holds; nothing
// is recomputed here.
void CCantileverDetectorItem::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    PassOutputToConnectedPin(pOwnPin, pPin);
    CExternalHW::OnOutputConect(pOwnPin, pItem, pPin);
}
