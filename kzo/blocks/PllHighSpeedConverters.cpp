/*
 * Keeps the pins of the high-speed converters in step with whatever is wired to them. The ADC
 * works forwards: label, unit and gain of its source go to its output, and the gain also to its
 * parameter. The DAC works backwards: range and unit of the stage it drives go to its input, its
 * output limits and its output gain, and from there to scan windows and ADCs on the same output.
 * Both follow connections, removals and property changes, and the DAC also reads the stage's range
 * at runtime start. Each of these handlers ends by passing the event to the base class.
 */
#include "kzo/blocks/PllHighSpeedConverters.h"

#include <cmath>

#include "kzo/blocks/ADC.h"
#include "kzo/blocks/DrivenStageInput.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

// One class serves two item types that differ in their pin numbers, so the pins are looked up by
// the item's type at run time.
struct SHSConverterPins {
    EKzoItemType eType;
    EKzoPinType eInput;
    EKzoPinType eOutput;
};

constexpr SHSConverterPins kHSAdcPins[] = {{kItemPllHSADC1, kPinPllHSADC1Input, kPinPllHSADC1Output},
                                           {kItemPllHSADC2, kPinPllHSADC2Input, kPinPllHSADC2Output}};
constexpr SHSConverterPins kHSDacPins[] = {{kItemPllHSDAC1, kPinPllHSDAC1Input, kPinPllHSDAC1Output},
                                           {kItemPllHSDAC2, kPinPllHSDAC2Input, kPinPllHSDAC2Output}};

// The gain the ADC's output returns to without a source, as the converter stores it.
constexpr float kHSAdcDefaultGain = 0.1f;

// N is deduced from the array, so a table can grow without a change here. A type without a row
// gives null, which the callers must handle.
template <size_t N>
const SHSConverterPins* HSPinsOf(const SHSConverterPins (&table)[N], EKzoItemType eType)
{
    for (const SHSConverterPins& pins : table)
        if (pins.eType == eType)
            return &pins;
    return nullptr;
}

// Null gives false, so a caller that goes on to use the item has to test for null itself.
bool HSIsADCBlock(const CKzoItem* pItem)
{
    return pItem != nullptr && (pItem->GetType() == kItemADC1 || pItem->GetType() == kItemADC2);
}

// Of the two pins of a property change, the one the item owns and the one that changed.
void HSSplitPins(const CKzoItem* pSelf, CKzoPin* pPin, CKzoPin* pFromPin, CKzoPin*& pOwn, CKzoPin*& pChanged)
{
    // If this item owns pPin, pOwn is pPin and pChanged is pFromPin; otherwise the roles are
    // swapped. When neither pin is owned, pOwn ends as null while pChanged may still point to a
    // pin, so callers have to test both.
    pOwn = pPin != nullptr && pPin->GetOwner() == pSelf ? pPin : pFromPin;
    pChanged = pOwn == pPin ? pFromPin : pPin;
    if (pOwn != nullptr && pOwn->GetOwner() != pSelf)
        pOwn = nullptr;
}

// The pin must not be null, but its descriptor may be; the label is then empty.
std::wstring HSDescriptorLabel(const CKzoPin* pPin)
{
    return pPin->GetPinInfo() != nullptr ? pPin->GetPinInfo()->m_strName : std::wstring();
}

} // namespace

// --- CPllhighSpeedAdc ---

CPllhighSpeedAdc::~CPllhighSpeedAdc() = default;

// Null when the item's type is not in the table or the pin does not exist. The handlers below
// compare it with the event's pin to recognise their own input.
CKzoPin* CPllhighSpeedAdc::OwnInputPin() const
{
    const SHSConverterPins* pPins = HSPinsOf(kHSAdcPins, GetType());
    return pPins != nullptr ? GetInputPinFromType(pPins->eInput) : nullptr;
}

CKzoPin* CPllhighSpeedAdc::OwnOutputPin() const
{
    const SHSConverterPins* pPins = HSPinsOf(kHSAdcPins, GetType());
    return pPins != nullptr ? GetOutputPinFromType(pPins->eOutput) : nullptr;
}

void CPllhighSpeedAdc::SetHSADCGain(float fGain)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    CKzoParam param;
    // Starts from the stored parameter so that only its value is replaced. If there is none, the
    // gain stays on the output pin alone.
    if (!GetOriginalProperty(KzoParams::PllHSADC::kInputGain, param))
        return;
    // The parameter keeps its number type; a double holds the float's exact value.
    if (param.m_vtValue.vt == KYV_R4)
        param.m_vtValue = KYVVARIANT(fGain);
    else
        param.m_vtValue = KYVVARIANT(static_cast<double>(fGain));
    SetProperty(KzoParams::PllHSADC::kInputGain, param, &self, true);
}

// The input range is fixed at 10.0: a source later changes label, unit and gain, but not this
// range.
void CPllhighSpeedAdc::InitializePinProperties()
{
    if (CKzoPin* pIn = OwnInputPin())
        pIn->SetRange(10.0);
    CPllHWPrimitive::InitializePinProperties();
}

void CPllhighSpeedAdc::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    CKzoPin* pOut = OwnOutputPin();
    // pOwnPin is tested for null first, because OwnInputPin may return null as well and two nulls
    // would compare equal.
    if (pOwnPin != nullptr && pOwnPin == OwnInputPin() && pPin != nullptr && pOut != nullptr) {
        pOut->SetLabel(pPin->GetLabel(), true, true, &self);
        pOut->SetUnit(pPin->GetUnit(), true, true, &self);
        pOut->SetGain(pPin->GetGain(), true, true, &self);
        // The gain lives in two places, the output pin and the parameter, and both are written
        // together so that they agree.
        SetHSADCGain(pPin->GetGain());
    }
    CPllHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CPllhighSpeedAdc::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    CKzoPin* pOut = OwnOutputPin();
    // Undoes what OnInputConect copied: the label returns to the descriptor's name, the unit to V,
    // and the gain to 0.1 on both the pin and the parameter.
    if (pOwnPin != nullptr && pOwnPin == OwnInputPin() && pOut != nullptr) {
        pOut->SetLabel(HSDescriptorLabel(pOut), true, true, &self);
        pOut->SetUnit(L"V", true, true, &self);
        pOut->SetGain(kHSAdcDefaultGain, true, true, &self);
        SetHSADCGain(kHSAdcDefaultGain);
    }
    CPllHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CPllhighSpeedAdc::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                           CKzoPin* pPin, CKzoPin* pFromPin)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    CKzoPin* pOwn = nullptr;
    CKzoPin* pChanged = nullptr;
    HSSplitPins(this, pPin, pFromPin, pOwn, pChanged);
    CKzoPin* pOut = OwnOutputPin();
    // Only the reported property is copied. It is read from the changed pin and not from the value
    // argument, so the source has to hold its new value before it reports.
    if (pOwn != nullptr && pOwn == OwnInputPin() && pChanged != nullptr && pOut != nullptr) {
        if (strName == L"Label") {
            pOut->SetLabel(pChanged->GetLabel(), true, true, &self);
        } else if (strName == L"Unit") {
            pOut->SetUnit(pChanged->GetUnit(), true, true, &self);
        } else if (strName == L"Gain") {
            pOut->SetGain(pChanged->GetGain(), true, true, &self);
            SetHSADCGain(pChanged->GetGain());
        }
    }
    CPllHWPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

// --- CPllhighSpeedDac ---

CPllhighSpeedDac::~CPllhighSpeedDac() = default;

// For a type that is no high-speed DAC both references stay untouched. Callers therefore preset
// them to 0 and read 0 as no pin.
void CPllhighSpeedDac::GetInOutPins(EKzoItemType eType, EKzoPinType& eIn, EKzoPinType& eOut)
{
    if (const SHSConverterPins* pPins = HSPinsOf(kHSDacPins, eType)) {
        eIn = pPins->eInput;
        eOut = pPins->eOutput;
    }
}

CKzoPin* CPllhighSpeedDac::OwnInputPin() const
{
    EKzoPinType eIn = 0;
    EKzoPinType eOut = 0;
    GetInOutPins(GetType(), eIn, eOut);
    return eIn != 0 ? GetInputPinFromType(eIn) : nullptr;
}

CKzoPin* CPllhighSpeedDac::OwnOutputPin() const
{
    EKzoPinType eIn = 0;
    EKzoPinType eOut = 0;
    GetInOutPins(GetType(), eIn, eOut);
    return eOut != 0 ? GetOutputPinFromType(eOut) : nullptr;
}

void CPllhighSpeedDac::SetDACOutputVolMinMaxValue(double dValue)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    // A range can be negative, for example on an electrode of opposite sign. With -5e-6 the limits
    // become -5e-6 and 5e-6; without the absolute value the minimum would lie above the maximum.
    const double dLimit = std::fabs(dValue);
    SetMinMaxValue(200, KYVVARIANT(-dLimit), KYVVARIANT(dLimit), &self, 104, true, true);
}

void CPllhighSpeedDac::SetOutputUnit(const std::wstring& strUnit)
{
    // The cast carries the sender constant in a pointer argument; it is a marker and not the
    // address of an object.
    SetLmqCtrlUnit(strUnit, 104, reinterpret_cast<void*>(KZO_SENDER_SELF));
}

// 1.0 is the range without a driven stage, the same value that OnOutputRemoval restores.
void CPllhighSpeedDac::InitializePinProperties()
{
    if (CKzoPin* pIn = OwnInputPin())
        pIn->SetRange(1.0);
    CPllHWPrimitive::InitializePinProperties();
}

void CPllhighSpeedDac::SetPinsUnit()
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    if (CKzoPin* pIn = OwnInputPin())
        pIn->SetUnit(L"V", true, true, &self);
}

void CPllhighSpeedDac::RuntimeInit()
{
    CPllHWPrimitive::RuntimeInit();
    SetRangeFromConnectedItem();
}

void CPllhighSpeedDac::SetRangeFromConnectedItem()
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    CKzoPin* pOut = OwnOutputPin();
    CKzoPin* pIn = OwnInputPin();
    if (pOut == nullptr || pIn == nullptr)
        return;
    CKzoPin* pFedPin = FindDrivenStageInput(pOut);
    // With no stage found, the input keeps the range it had from initialisation or an earlier
    // connection.
    if (pFedPin == nullptr)
        return;
    const double dRange = pFedPin->GetRange();
    pIn->SetRange(dRange, true, true, &self);
    pIn->SetGain(static_cast<float>(dRange), true, true, &self);
}

// Hands a range to the scan windows and ADCs wired to the output. pItem only decides whether
// anything happens: the receivers are found through pOutPin, so they need not be pItem itself.
void CPllhighSpeedDac::SetRangeToConnectedItem(CKzoItem* pItem, double dRange, CKzoPin* pInPin, CKzoPin* pOutPin)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    (void)pInPin;
    if (pItem == nullptr || pOutPin == nullptr || HSIsADCBlock(pItem) || pItem->IsDisplayItem())
        return;
    // Each axis is looked up separately and a miss only skips that axis, so an output wired to
    // both X and Y updates both window pins.
    for (const EKzoPinType eAxis : {kPinScanAreaWindowXPositionIn, kPinScanAreaWindowYPositionIn,
                                    kPinScanAreaWindowZChannelIn}) {
        CKzoItem* pWindow = nullptr;
        CKzoPin* pWindowPin = nullptr;
        if (!pOutPin->GetConnectedItem(kItemScanAreaWindow, eAxis, pWindow, pWindowPin) || pWindowPin == nullptr)
            continue;
        pWindowPin->SetRange(dRange, true, true, &self);
        pOutPin->SetGain(static_cast<float>(dRange), true, true, &self);
        // The window's conversions depend on the same range, so they are set along with the pin.
        if (pWindow != nullptr)
            pWindow->SetConversions(pWindowPin, dRange);
    }
    struct SHSADCInput {
        EKzoItemType eType;
        EKzoPinType eInput;
        EKzoPinType eOutput;
    };
    static constexpr SHSADCInput adcs[] = {{kItemADC1, kPinADC1Input, kPinADC1Output},
                                           {kItemADC2, kPinADC2Input, kPinADC2Output}};
    // An ADC gets the range at both ends: on its input here, and on its output through CADC, so
    // that items behind it see the same scale.
    for (const SHSADCInput& adc : adcs) {
        CKzoItem* pADC = nullptr;
        CKzoPin* pADCIn = nullptr;
        if (!pOutPin->GetConnectedItem(adc.eType, adc.eInput, pADC, pADCIn) || pADCIn == nullptr)
            continue;
        pADCIn->SetRange(dRange, true, true, &self);
        pOutPin->SetGain(static_cast<float>(dRange), true, true, &self);
        CADC::SetRangePinProperty(pADC->GetOutputPinFromType(adc.eOutput), dRange);
    }
}

void CPllhighSpeedDac::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    CKzoPin* pOut = OwnOutputPin();
    CKzoPin* pIn = OwnInputPin();
    if (pOwnPin != nullptr && pOwnPin == pOut && pIn != nullptr && pItem != nullptr && pPin != nullptr) {
        // The kind of item decides the direction. A stage imposes its range on the DAC, whereas an
        // ADC or display item takes the range the DAC already has.
        if (!pItem->IsDisplayItem() && !HSIsADCBlock(pItem)) {
            // A stage input with range 2e-5 and unit m gives the DAC's input the same range and
            // unit, the output limits -2e-5 and 2e-5, and the output gain 2e-5.
            const double dRange = pPin->GetRange();
            const std::wstring strUnit = pPin->GetUnit();
            pIn->SetRange(dRange, true, true, &self);
            pIn->SetUnit(strUnit, true, true, &self);
            SetDACOutputVolMinMaxValue(dRange);
            SetOutputUnit(strUnit);
            pOut->SetGain(static_cast<float>(dRange), true, true, &self);
            SetRangeToConnectedItem(pItem, dRange, pIn, pOut);
        } else {
            // Passes this instead of pItem, because the guard in SetRangeToConnectedItem turns
            // ADCs and display items away and the new receiver would get no range.
            SetRangeToConnectedItem(this, pIn->GetRange(), pIn, pOut);
        }
    }
    CPllHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void CPllhighSpeedDac::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    CKzoPin* pOut = OwnOutputPin();
    CKzoPin* pIn = OwnInputPin();
    // Unplugging an ADC or display item changes nothing, since the range never came from it. Only
    // the loss of another kind of item takes the DAC back to 1.0 and V.
    if (pOwnPin != nullptr && pOwnPin == pOut && pIn != nullptr && pItem != nullptr && !pItem->IsDisplayItem() &&
        !HSIsADCBlock(pItem)) {
        pIn->SetRange(1.0, true, true, &self);
        pOut->SetGain(1.0f, true, true, &self);
        // Windows and ADCs found on the output follow the DAC back to 1.0, so they do not go on
        // scaling with the range of the removed stage.
        SetRangeToConnectedItem(pItem, 1.0, pIn, pOut);
        SetDACOutputVolMinMaxValue(1.0);
        SetOutputUnit(L"V");
    }
    CPllHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CPllhighSpeedDac::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                           CKzoPin* pPin, CKzoPin* pFromPin)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    CKzoPin* pOwn = nullptr;
    CKzoPin* pChanged = nullptr;
    HSSplitPins(this, pPin, pFromPin, pOwn, pChanged);
    CKzoPin* pOut = OwnOutputPin();
    CKzoPin* pIn = OwnInputPin();
    CKzoItem* pFar = pChanged != nullptr ? pChanged->GetOwner() : nullptr;
    // The test against this drops events whose two pins both belong to the DAC, so it does not
    // react to itself.
    if (pOwn != nullptr && pOwn == pOut && pIn != nullptr && pFar != nullptr && pFar != this) {
        // ADCs and display items are left out because SetRangeToConnectedItem writes ranges to ADC
        // inputs; taking such a range back would let a receiver overrule the stage.
        if (strName == L"Range" && !HSIsADCBlock(pFar) && !pFar->IsDisplayItem()) {
            const double dRange = pChanged->GetRange();
            SetRangeToConnectedItem(pFar, dRange, pIn, pOut);
            pIn->SetRange(dRange, true, true, &self);
            pOut->SetGain(static_cast<float>(dRange), true, true, &self);
            // The limits follow the range here, but the unit does not: it arrives as a separate
            // report and is handled in the branch below.
            SetDACOutputVolMinMaxValue(dRange);
        } else if (strName == L"Unit") {
            pIn->SetUnit(pChanged->GetUnit(), true, true, &self);
            SetOutputUnit(pChanged->GetUnit());
        }
    }
    CPllHWPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}
