/*
 * Keeps a DAC's input pin range, output gain and control limits consistent with what its output
 * drives. Driving a stage sets the input range to ten times that stage's range and the gain to the
 * range itself; external hardware instead sets the gain, unit and control limits directly. The
 * values are refreshed when the output is connected, when the far pin changes and at runtime
 * start, and removal restores the defaults. SetRangeToConnectedItem then passes the range on to
 * scan-area windows and ADCs on the same output, which take it but do not determine it.
 */
#include "kzo/blocks/DAC.h"

#include <cmath>

#include "kzo/blocks/ADC.h"
#include "kzo/blocks/DrivenStageInput.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"

namespace {

struct SDACPins {
    EKzoItemType eType;
    EKzoPinType eInput;
    EKzoPinType eOutput;
};

constexpr SDACPins kDACPins[] = {{kItemDAC1, kPinDAC1Input, kPinDAC1Output},
                                 {kItemDAC2, kPinDAC2Input, kPinDAC2Output},
                                 {kItemDAC3, kPinDAC3Input, kPinDAC3Output},
                                 {kItemDAC4, kPinDAC4Input, kPinDAC4Output}};

// Null for a type outside the table. The pin accessors and GetPropertyModeType depend on this to
// do nothing for an item that is not one of the four DACs.
const SDACPins* DACPinsOf(EKzoItemType eType)
{
    for (const SDACPins& pins : kDACPins)
        if (pins.eType == eType)
            return &pins;
    return nullptr;
}

bool DACIsADC(const CKzoItem* pItem)
{
    return pItem != nullptr && (pItem->GetType() == kItemADC1 || pItem->GetType() == kItemADC2);
}

// A display item, or an ADC: both take the DAC's range unchanged.
bool DACReadsBack(CKzoItem* pItem)
{
    return pItem != nullptr && (pItem->IsDisplayItem() || DACIsADC(pItem));
}

} // namespace

CDAC::~CDAC() = default;

CKzoPin* CDAC::OwnInputPin() const
{
    const SDACPins* pPins = DACPinsOf(GetType());
    return pPins != nullptr ? GetInputPinFromType(pPins->eInput) : nullptr;
}

CKzoPin* CDAC::OwnOutputPin() const
{
    const SDACPins* pPins = DACPinsOf(GetType());
    return pPins != nullptr ? GetOutputPinFromType(pPins->eOutput) : nullptr;
}

void CDAC::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    SetRangeToLmqControl(10.0);
}

void CDAC::InitializePinProperties()
{
    // 10 goes with a gain of 1 under the factor of ten, the same pair OnOutputRemoval restores for
    // a driven stage.
    if (CKzoPin* pIn = OwnInputPin())
        pIn->SetRange(10.0);
    CHWPrimitive::InitializePinProperties();
}

void CDAC::SetPinsUnit()
{
    if (CKzoPin* pOut = OwnOutputPin())
        pOut->SetUnit(L"V");
}

void CDAC::SetRangeToLmqControl(double dRange)
{
    // The magnitude keeps the minimum below the maximum when a range comes in negative.
    const double dLimit = std::fabs(dRange);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetMinMaxValue(200, KYVVARIANT(-dLimit), KYVVARIANT(dLimit), &sender, 104, true, true);
}

void CDAC::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    // Takes the range again from the wiring as it stands at start; without a driven stage the pins
    // keep their values.
    SetRangeFromConnectedItem();
}

void CDAC::SetRangeFromConnectedItem()
{
    CKzoPin* pOut = OwnOutputPin();
    if (pOut == nullptr)
        return;
    CKzoPin* pPin = FindDrivenStageInput(pOut);
    if (pPin == nullptr)
        return;
    // A driven input with range 0.5 gives this input pin a range of 5 and the output a gain of
    // 0.5.
    if (CKzoPin* pIn = OwnInputPin())
        pIn->SetRange(pPin->GetRange() * 10.0);
    pOut->SetGain(static_cast<float>(pPin->GetRange()));
}

bool CDAC::WaitForComplete(const KzoParamMap* pParams)
{
    int32_t nMode = 0;
    if (pParams != nullptr) {
        const auto it = pParams->find(GetPropertyModeType());
        if (it == pParams->end())
            return false;
        nMode = it->second.m_vtValue.GetValue<int32_t>();
    } else {
        CKzoParam param;
        if (!GetProperty(GetPropertyModeType(), param))
            return false;
        nMode = param.m_vtValue.GetValue<int32_t>();
    }
    // Only modes 0 and 1 wait. A mode that cannot be found has already returned false above.
    return nMode == 0 || nMode == 1;
}

bool CDAC::WaitForComplete(int)
{
    // The argument plays no part; a null map makes the other overload read the mode from the item.
    return WaitForComplete(static_cast<const KzoParamMap*>(nullptr));
}

void CDAC::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = OwnOutputPin();
    CKzoPin* pIn = OwnInputPin();
    // The pin must be this block's own output, as the cases below write its gain and range.
    if (pItem != nullptr && pPin != nullptr && pOut != nullptr && pOwnPin == pOut) {
        if (pItem->GetType() == kItemExternalHWOut) {
            // External hardware takes its range without the factor of ten, and the control's
            // limits and unit follow it as well.
            pOut->SetGain(static_cast<float>(pPin->GetRange()));
            pOut->SetUnit(pPin->GetUnit());
            SetRangeToLmqControl(pPin->GetRange());
            SetLmqCtrlUnit(pPin->GetUnit(), 104, reinterpret_cast<void*>(KZO_SENDER_SELF));
        } else if (!DACReadsBack(pItem)) {
            // A driven pin with range 2 gives a range of 20 on the input pin and a gain of 2. The
            // 20 also goes to windows and ADCs already wired to this output.
            const double dRange = pPin->GetRange() * 10.0;
            if (pIn != nullptr)
                pIn->SetRange(dRange);
            pOut->SetGain(static_cast<float>(dRange / 10.0));
            SetRangeToConnectedItem(pItem, dRange, pOut);
        } else if (pIn != nullptr) {
            // A display or ADC receives the DAC's present range. The item passed is this one
            // because SetRangeToConnectedItem returns at once when given an ADC or a window, and
            // would then update nothing.
            SetRangeToConnectedItem(this, pIn->GetRange(), pOut);
        }
    }
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void CDAC::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = OwnOutputPin();
    if (pItem != nullptr && pOut != nullptr && pOwnPin == pOut) {
        if (pItem->GetType() == kItemExternalHWOut) {
            pOut->SetGain(10.0f);
            pOut->SetUnit(L"V");
            SetRangeToLmqControl(10.0);
            SetLmqCtrlUnit(L"V", 104, reinterpret_cast<void*>(KZO_SENDER_SELF));
        } else if (!DACReadsBack(pItem)) {
            // Back to the unconnected state, and readers still on the output get the range 10 too.
            // Removing a display or an ADC skips this, since neither one set the range.
            if (CKzoPin* pIn = OwnInputPin())
                pIn->SetRange(10.0);
            pOut->SetGain(1.0f);
            SetRangeToConnectedItem(pItem, 10.0, pOut);
        }
    }
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CDAC::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                               CKzoPin* pFromPin)
{
    // Of the two pins, the one this block owns is its output; the other one changed.
    CKzoPin* pOut = OwnOutputPin();
    // The pins may arrive in either order; the far one is the pin this item does not own.
    CKzoPin* pChanged = pPin != nullptr && pPin->GetOwner() == this ? pFromPin : pPin;
    CKzoItem* pFar = pChanged != nullptr ? pChanged->GetOwner() : nullptr;
    if (pFar == nullptr || pFar == this || pOut == nullptr)
        return;
    pItem = pFar;
    pPin = pChanged;
    if (pItem->GetType() == kItemExternalHWOut) {
        if (strName == L"Range") {
            pOut->SetGain(static_cast<float>(pPin->GetRange()));
            SetRangeToLmqControl(pPin->GetRange());
        } else if (strName == L"Unit") {
            pOut->SetUnit(pPin->GetUnit());
            SetLmqCtrlUnit(pPin->GetUnit(), 104, reinterpret_cast<void*>(KZO_SENDER_SELF));
        }
    } else if (strName == L"Range" && !DACIsADC(pItem) && pItem->GetType() != kItemScanAreaWindow) {
        // ADCs and windows are kept out because SetRangeToConnectedItem writes their ranges.
        // Taking such a range back would multiply it by ten again, turning 20 into 200.
        const double dRange = pPin->GetRange() * 10.0;
        SetRangeToConnectedItem(pItem, dRange, pOut);
        if (CKzoPin* pIn = OwnInputPin())
            pIn->SetRange(dRange);
        pOut->SetGain(static_cast<float>(dRange / 10.0));
    }
    (void)value;
    (void)pFromPin;
}

void CDAC::SetRangeToConnectedItem(CKzoItem* pItem, double dRange, CKzoPin* pOutPin)
{
    // pItem serves only as this filter; the items to update are found through the output pin's
    // connections.
    if (pOutPin == nullptr || pItem == nullptr || DACIsADC(pItem) || pItem->GetType() == kItemScanAreaWindow)
        return;
    // Each window input is looked up separately, because the output can feed the X, Y or Z
    // channel.
    for (EKzoPinType eType : {kPinScanAreaWindowXPositionIn, kPinScanAreaWindowYPositionIn,
                              kPinScanAreaWindowZChannelIn}) {
        CKzoItem* pWindow = nullptr;
        CKzoPin* pWindowPin = nullptr;
        if (!pOutPin->GetConnectedItem(kItemScanAreaWindow, eType, pWindow, pWindowPin) || pWindowPin == nullptr)
            continue;
        pWindowPin->SetRange(dRange);
        // Undoes the factor of ten, so the gain stays the driven stage's range.
        pOutPin->SetGain(static_cast<float>(dRange / 10.0));
        if (auto* pSAW = dynamic_cast<CScanAreaWindowItem*>(pWindow))
            pSAW->SetConversions(pWindowPin, dRange);
    }
    struct SADCInput {
        EKzoItemType eType;
        EKzoPinType eInput;
        EKzoPinType eOutput;
    };
    static constexpr SADCInput adcs[] = {{kItemADC1, kPinADC1Input, kPinADC1Output},
                                         {kItemADC2, kPinADC2Input, kPinADC2Output}};
    for (const SADCInput& adc : adcs) {
        CKzoItem* pADC = nullptr;
        CKzoPin* pADCIn = nullptr;
        if (!pOutPin->GetConnectedItem(adc.eType, adc.eInput, pADC, pADCIn) || pADCIn == nullptr)
            continue;
        pOutPin->SetGain(static_cast<float>(dRange / 10.0));
        // Both ends of the ADC take the range, so what is wired behind it sees the same scale as
        // the DAC.
        pADCIn->SetRange(dRange);
        CADC::SetRangePinProperty(pADC->GetOutputPinFromType(adc.eOutput), dRange);
    }
}

int32_t CDAC::GetPropertyModeType() const
{
    return DACPinsOf(GetType()) != nullptr ? 103 : 0;
}

void CDAC::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    if (pPins != nullptr && OwnOutputPin() != nullptr)
        pPins->push_back(OwnOutputPin());
}
