/*
 * Passes range, unit, label and gain between the two sides of output blocks when connections or
 * partner pins change. Range runs against the signal: the driven input's range becomes the range
 * of the block's own input or its range parameter, while labels and units can also go forward from
 * the source to the output. Connect and removal handlers set or reset the values and then call
 * CHWPrimitive; OnPinPropertyChange follows later changes and first sorts its two pins into own
 * and changed. CUXALMQ and CSTMPI derive their range again in RuntimeInit, after the base class.
 */
#include "kzo/blocks/RangePropagatingOutputBlocks.h"

#include <cmath>
#include <utility>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/VtUtil.h"

namespace {

// Takes the place of a partner's range when an output is left open: COSCBItem puts it on its pins,
// CSTMPI in its range parameter.
constexpr double kRangeUnconnected = 10.0;

// The DAC inputs a block reads its range from, in the order they are looked for.
constexpr std::pair<EKzoItemType, EKzoPinType> kRangeDACInputs[] = {
    {kItemDAC1, kPinDAC1Input}, {kItemDAC2, kPinDAC2Input},           {kItemDAC3, kPinDAC3Input},
    {kItemDAC4, kPinDAC4Input}, {kItemPllHSDAC1, kPinPllHSDAC1Input}, {kItemPllHSDAC2, kPinPllHSDAC2Input}};

bool RangeIsOSCBOutput(const CKzoPin* pPin)
{
    return pPin != nullptr && (pPin->GetType() == kPinOutputBlock1Output || pPin->GetType() == kPinOutputBlock2Output);
}

std::wstring RangeUnitOrVolt(const std::wstring& strUnit)
{
    return strUnit.empty() ? std::wstring(L"V") : strUnit;
}

// Of the two pins of a property change, the one the receiver owns and the one that changed.
std::pair<CKzoPin*, CKzoPin*> RangeSplitChange(const CKzoItem* pReceiver, CKzoPin* pPin, CKzoPin* pFromPin)
{
    // The event can name the pins in either order. If the receiver owns neither, both results are
    // null; the changed pin can also be null alone, so callers test both.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == pReceiver ? pPin : pFromPin;
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    if (pOwn == nullptr || pOwn->GetOwner() != pReceiver)
        return {nullptr, nullptr};
    return {pOwn, pChanged};
}

// The ramp spectroscopy settings pin the output drives, null when it drives none.
CKzoPin* RangeRampSettingsPin(CKzoPin* pOutput)
{
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    if (pOutput == nullptr || !pOutput->GetConnectedItem(kItemRampSpecSettings, kPinRampSpecSettingsRampOutput, pItem, pPin))
        return nullptr;
    return pPin;
}

} // namespace

// --- COSCBItem ---

COSCBItem::~COSCBItem() = default;

CKzoPin* COSCBItem::OwnInputPin() const
{
    // Each type but kItemOutputBlock2 gets the pins of block 1. OwnOutputPin must choose the same
    // way, or the handlers would join pins of different blocks.
    return GetInputPinFromType(GetType() == kItemOutputBlock2 ? kPinOutputBlock2Input : kPinOutputBlock1Input);
}

CKzoPin* COSCBItem::OwnOutputPin() const
{
    return GetOutputPinFromType(GetType() == kItemOutputBlock2 ? kPinOutputBlock2Output : kPinOutputBlock1Output);
}

void COSCBItem::SetOSCBOffsetRange(double dRange, CKzoPin* pOutput)
{
    if (!RangeIsOSCBOutput(pOutput))
        return;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // The sign is dropped so that the lower limit does not end up above the upper one: a range of
    // -5 gives -5 to 5, just as 5 does.
    SetMinMaxValue(101, KYVVARIANT(-std::fabs(dRange)), KYVVARIANT(std::fabs(dRange)), &sender, -1, true, true);
}

void COSCBItem::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pIn = OwnInputPin();
    if (pOwnPin != nullptr && pOwnPin == OwnOutputPin() && pIn != nullptr && pPin != nullptr) {
        if (pPin->GetType() == kPinExternalRealHWInput) {
            const std::wstring strUnit = RangeUnitOrVolt(pPin->GetUnit());
            pIn->SetUnit(strUnit);
            pOwnPin->SetUnit(pIn->GetUnit());
            pOwnPin->SetGain(static_cast<float>(pIn->GetRange()));
            SSenderInfo sender{KZO_SENDER_SELF, -1};
            SetPropertyUnit(KzoParams::OutputBlock::kOffset, strUnit, &sender);
            const double dRange = pPin->GetRange();
            pIn->SetRange(dRange);
            SetOSCBOffsetRange(dRange, pOwnPin);
        } else if (pPin->GetType() == kPinRampSpecSettingsRampOutput) {
            // Ramp settings impose no range on the block. Unit and range go from the block's input
            // to its output instead, where the range is carried as gain: an input range of 10
            // gives an output gain of 10.
            pOwnPin->SetUnit(pIn->GetUnit());
            pOwnPin->SetGain(static_cast<float>(pIn->GetRange()));
        }
    }
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void COSCBItem::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pIn = OwnInputPin();
    if (pOwnPin != nullptr && pOwnPin == OwnOutputPin() && pIn != nullptr && pPin != nullptr &&
        pPin->GetType() == kPinExternalRealHWInput) {
        // Undoes the external hardware branch of OnOutputConect. Removing ramp settings resets
        // nothing, since they put no range on the block.
        pIn->SetRange(kRangeUnconnected);
        pIn->SetUnit(L"V");
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        SetPropertyUnit(KzoParams::OutputBlock::kOffset, L"V", &sender);
        // The limits go to -1 ... 1 although the ranges go to 10; stored files rely on it.
        SetOSCBOffsetRange(1.0, pOwnPin);
        pOwnPin->SetRange(kRangeUnconnected);
        pOwnPin->SetUnit(L"V");
    }
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void COSCBItem::SetPinsUnit()
{
    for (CKzoPin* pPin : {OwnInputPin(), OwnOutputPin()})
        if (pPin != nullptr)
            pPin->SetUnit(L"V");
}

void COSCBItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                    CKzoPin* pFromPin)
{
    const auto [pOwn, pChanged] = RangeSplitChange(this, pPin, pFromPin);
    if (pOwn == nullptr || pChanged == nullptr)
        return;
    // A change at the output's partner goes back to the input, one at the input's partner goes on
    // to the output.
    if (pOwn == OwnOutputPin() && OwnInputPin() != nullptr)
        ReversePropagateProperty(strName, pChanged, OwnInputPin(), pOwn);
    else if (pOwn == OwnInputPin() && OwnOutputPin() != nullptr)
        ForwardPropagateProperty(strName, pChanged, OwnOutputPin());
}

void COSCBItem::ForwardPropagateProperty(const std::wstring& strName, CKzoPin* pChanged, CKzoPin* pOutput)
{
    if (pChanged == nullptr || pOutput == nullptr)
        return;
    // Range has no branch here: it comes from the driven side and is handled in
    // ReversePropagateProperty.
    if (strName == L"Gain")
        pOutput->SetGain(pChanged->GetGain());
    else if (strName == L"Label")
        pOutput->SetLabel(pChanged->GetLabel());
    else if (strName == L"Unit")
        pOutput->SetUnit(RangeUnitOrVolt(pChanged->GetUnit()));
}

void COSCBItem::ReversePropagateProperty(const std::wstring& strName, CKzoPin* pChanged, CKzoPin* pInput,
                                         CKzoPin* pOutput)
{
    if (pChanged == nullptr || pInput == nullptr || pOutput == nullptr)
        return;
    // A partner range of 5 gives the input a range of 5, the offset limits -5 and 5 and, if ramp
    // settings are connected to the same output, an output gain of 5.
    if (strName == L"Range") {
        const double dRange = pChanged->GetRange();
        pInput->SetRange(dRange);
        SetOSCBOffsetRange(dRange, pOutput);
        SetRangeToConnectedItem(dRange, pOutput);
    } else if (strName == L"Label") {
        pInput->SetLabel(pChanged->GetLabel());
    } else if (strName == L"Unit") {
        // An empty unit is replaced once, before it is handed out, so that offset, input and
        // output receive the same text.
        const std::wstring strUnit = RangeUnitOrVolt(pChanged->GetUnit());
        if (RangeIsOSCBOutput(pOutput)) {
            SSenderInfo sender{KZO_SENDER_SELF, -1};
            SetPropertyUnit(KzoParams::OutputBlock::kOffset, strUnit, &sender);
        }
        pInput->SetUnit(strUnit);
        SetUnitToConnectedItem(strUnit, pOutput);
    }
}

void COSCBItem::SetRangeToConnectedItem(double dRange, CKzoPin* pOutput)
{
    // One output can feed hardware and ramp settings together. The range that one partner reports
    // is then put on the output as gain, the form OnOutputConect uses for ramp settings.
    if (RangeRampSettingsPin(pOutput) != nullptr)
        pOutput->SetGain(static_cast<float>(dRange));
}

void COSCBItem::SetUnitToConnectedItem(const std::wstring& strUnit, CKzoPin* pOutput)
{
    if (RangeRampSettingsPin(pOutput) != nullptr)
        pOutput->SetUnit(strUnit);
}

// --- CUXALMQ ---

CUXALMQ::~CUXALMQ() = default;

double CUXALMQ::RangeFactor()
{
    // Only a stored 1 means a factor of 10; other values, or none at all, give 1.
    return GetPropertyValue<int32_t>(KzoParams::UXALMQ::kRangeSelection).value_or(0) == 1 ? 10.0 : 1.0;
}

void CUXALMQ::SetRangeFromConnectedItem()
{
    CKzoPin* pHeadOut = GetOutputPinFromType(kPinUXALMQSTMHeadOutput);
    CKzoPin* pIn = GetInputPinFromType(kPinUXALMQRangeInput);
    if (pHeadOut == nullptr || pIn == nullptr)
        return;
    // Starts at 1 so that without a head the range is the bare factor. With selection 1 and a head
    // input range of 5 the range input gets 50.
    double dHeadRange = 1.0;
    CKzoItem* pHead = nullptr;
    CKzoPin* pHeadIn = nullptr;
    if (pHeadOut->GetConnectedItem(kItemUXALMQHead, kPinSTMHeadInput, pHead, pHeadIn) && pHeadIn != nullptr)
        dHeadRange = pHeadIn->GetRange();
    pIn->SetRange(RangeFactor() * dHeadRange);
}

void CUXALMQ::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    SetRangeFromConnectedItem();
}

void CUXALMQ::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr) {
        if (pOwnPin->GetType() == kPinUXALMQSignalInput) {
            if (CKzoPin* pOut = GetOutputPinFromType(kPinUXALMQSignalVoltageOutput)) {
                // The output shows the source's gain times 10, so 0.5 becomes 5; unit and label
                // pass unchanged.
                pOut->SetUnit(pPin->GetUnit());
                pOut->SetLabel(pPin->GetLabel());
                pOut->SetGain(pPin->GetGain() * 10.0f);
            }
        } else if (pOwnPin->GetType() == kPinUXALMQRangeInput) {
            // The direction is reversed here: the connected partner's pin is written, from values
            // of the own pin.
            pPin->SetUnit(pOwnPin->GetUnit());
            pPin->SetRange(static_cast<double>(pOwnPin->GetGain()));
        }
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CUXALMQ::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinUXALMQSTMHeadOutput)
        SetRangeFromConnectedItem();
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void CUXALMQ::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // Sets what SetRangeFromConnectedItem computes without a head, but without asking for the
    // connection, so the result does not depend on whether it is still listed during removal.
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinUXALMQSTMHeadOutput)
        if (CKzoPin* pIn = GetInputPinFromType(kPinUXALMQRangeInput))
            pIn->SetRange(RangeFactor());
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CUXALMQ::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinUXALMQSignalInput)
        if (CKzoPin* pOut = GetOutputPinFromType(kPinUXALMQSignalVoltageOutput)) {
            pOut->SetUnit(L"V");
            pOut->SetLabel(L"Signal Voltage Output");
            // The open input counts as gain 1, so the factor of 10 remains.
            pOut->SetGain(10.0f);
        }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CUXALMQ::SetPinsUnit()
{
    for (CKzoPin* pPin : {GetInputPinFromType(kPinUXALMQSignalInput), GetInputPinFromType(kPinUXALMQRangeInput),
                          GetOutputPinFromType(kPinUXALMQSignalVoltageOutput),
                          GetOutputPinFromType(kPinUXALMQSTMHeadOutput)})
        if (pPin != nullptr)
            pPin->SetUnit(L"V");
}

void CUXALMQ::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                  CKzoPin* pFromPin)
{
    const auto [pOwn, pChanged] = RangeSplitChange(this, pPin, pFromPin);
    if (pOwn == nullptr || pChanged == nullptr)
        return;
    // Each handled pin has one target: the signal input acts on the voltage output with factor 10,
    // the head output acts back on the range input with the factor of the range selection. Changes
    // at other own pins find no target and end here.
    CKzoPin* pTarget = nullptr;
    float fGainFactor = 1.0f;
    if (pOwn->GetType() == kPinUXALMQSignalInput) {
        pTarget = GetOutputPinFromType(kPinUXALMQSignalVoltageOutput);
        fGainFactor = 10.0f;
    } else if (pOwn->GetType() == kPinUXALMQSTMHeadOutput) {
        pTarget = GetInputPinFromType(kPinUXALMQRangeInput);
        fGainFactor = static_cast<float>(RangeFactor());
    }
    if (pTarget == nullptr)
        return;
    if (strName == L"Label") {
        pTarget->SetLabel(pChanged->GetLabel());
    } else if (strName == L"Unit") {
        pTarget->SetUnit(pChanged->GetUnit());
    } else if (strName == L"Gain") {
        const float fGain = pChanged->GetGain() * fGainFactor;
        pTarget->SetGain(fGain);
        // For the head output the scaled gain is the range as well: a partner gain of 2 with
        // selection 1 puts 20 in both.
        if (pOwn->GetType() == kPinUXALMQSTMHeadOutput)
            pTarget->SetRange(static_cast<double>(fGain));
    }
}

bool CUXALMQ::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                            SSenderInfo* pSender)
{
    // Only a new range selection moves the range: reading the stored one leaves the pin as it is.
    CKzoParam before;
    // The old value must be read before the base class stores the new one. If it cannot be read,
    // the write counts as a change.
    const bool bChanged = nID == KzoParams::UXALMQ::kRangeSelection && nCompositeID == -1 &&
                          !(GetProperty(KzoParams::UXALMQ::kRangeSelection, before) &&
                            CVtUtil::IsEqual(before.m_vtValue, param.m_vtValue));
    const bool bResult = CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
    // Has to come after the store, because RangeFactor reads the stored selection. A write without
    // a sender counts as an ordinary one; during a build the pin is left as it is.
    if (bResult && bChanged && (pSender == nullptr || pSender->nSender != KZO_SENDER_BUILD))
        SetRangeFromConnectedItem();
    return bResult;
}

// --- CSTMPI ---

CSTMPI::~CSTMPI() = default;

void CSTMPI::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    SetRangeFromConnectedItem();
}

void CSTMPI::SetRangeFromConnectedItem()
{
    CKzoPin* pOut = GetOutputPinFromType(kPinSTMPIOutput);
    if (pOut == nullptr)
        return;
    // The first connected entry ends the search, so with DAC1 and DAC3 on the same output DAC1
    // decides. Without a match the stored range stays.
    for (const auto& [eItem, ePin] : kRangeDACInputs) {
        CKzoItem* pDAC = nullptr;
        CKzoPin* pDACIn = nullptr;
        if (pOut->GetConnectedItem(eItem, ePin, pDAC, pDACIn) && pDACIn != nullptr) {
            SetDoublePropertyValue(KzoParams::STMPI::kRange, pDACIn->GetRange(), nullptr, true);
            return;
        }
    }
}

void CSTMPI::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinSTMPIOutput && pPin != nullptr) {
        // Unlike the search in SetRangeFromConnectedItem, this accepts a partner of any type.
        // Parameter and pin get the same value and so agree.
        const double dRange = pPin->GetRange();
        SetDoublePropertyValue(KzoParams::STMPI::kRange, dRange, nullptr, true);
        pOwnPin->SetRange(dRange);
    }
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void CSTMPI::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinSTMPIOutput)
        SetDoublePropertyValue(KzoParams::STMPI::kRange, kRangeUnconnected, nullptr, true);
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CSTMPI::SetPinsUnit()
{
    if (CKzoPin* pOut = GetOutputPinFromType(kPinSTMPIOutput))
        pOut->SetUnit(L"m");
}

void CSTMPI::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                 CKzoPin* pFromPin)
{
    const auto [pOwn, pChanged] = RangeSplitChange(this, pPin, pFromPin);
    // Label, unit and gain changes of the partner are dropped; only its range matters to this
    // item, and it goes to pin and parameter together, as on connection.
    if (pOwn == nullptr || pChanged == nullptr || strName != L"Range")
        return;
    const double dRange = pChanged->GetRange();
    pOwn->SetRange(dRange);
    SetDoublePropertyValue(KzoParams::STMPI::kRange, dRange, nullptr, true);
}

void CSTMPI::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    // The output is the one pin added here; a null list is accepted and ignored.
    if (pPins != nullptr)
        AddMonitorablePin(kPinSTMPIOutput, pPins);
}
