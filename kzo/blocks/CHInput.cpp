/*
 * Keeps a channel input's full scale, units, label and output pin in step with its own settings
 * and with the pin wired to its input. The wiring handlers copy the far pin's unit and label to
 * the output pin and its gain to the scale property. They do not compute the full scale
 * themselves, but rely on the property write reaching OnSetProperty, which calls UpdateFullScale.
 * That method derives the full scale from the stored scale, gain exponent and input type, then
 * hands it to the input control's limits and the output pin's gain. Removing the wire puts the
 * neutral scale of 1 and the unit V back.
 */
#include "kzo/blocks/CHInput.h"

#include <cmath>

#include "kzo/blocks/ControllerReply.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

// The channel-input source whose input type the block cannot choose.

} // namespace

CCHInput::~CCHInput() = default;

// Picks the output pin by item type, since the four inputs share this class but have separate pin
// types. Any other type gives null, so callers test the result before using it.
CKzoPin* CCHInput::OwnOutputPin() const
{
    switch (GetType()) {
    case kItemCHInput1:
        return GetOutputPinFromType(kPinCHInput1Output);
    case kItemCHInput2:
        return GetOutputPinFromType(kPinCHInput2Output);
    case kItemCHInput3:
        return GetOutputPinFromType(kPinCHInput3Output);
    case kItemCHInput4:
        return GetOutputPinFromType(kPinCHInput4Output);
    default:
        return nullptr;
    }
}

void CCHInput::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // A scale of 1 is the neutral state without a source; OnInputRemoval returns to the same
    // value.
    SetDoublePropertyValue(KzoParams::CHInput::kScale, 1.0, &sender, true);
    SetLmqCtrlUnit(L"V", KzoParams::CHInput::kInput, reinterpret_cast<void*>(KZO_SENDER_SELF));
}

void CCHInput::SetPinsUnit()
{
    if (CKzoPin* pOut = OwnOutputPin())
        pOut->SetUnit(L"V");
}

bool CCHInput::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // The test is a span of ids, so an id added between kScale and kInputType also forces a
    // compile. The -1 limits it to the parameter itself, not a member of a composite.
    if (nCompositeID == -1 && nID >= KzoParams::CHInput::kScale && nID <= KzoParams::CHInput::kInputType)
        return true;
    return CHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}

bool CCHInput::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                             SSenderInfo* pSender)
{
    // The base handling goes first because UpdateFullScale reads the properties back from the item
    // instead of taking param.
    const bool bResult = CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
    // Writes from the build or the controller, and writes without a sender, do not recompute the
    // full scale. The self sender used by the wiring handlers does pass.
    if (pSender != nullptr && pSender->nSender != KZO_SENDER_BUILD && pSender->nSender != KZO_SENDER_CONTROLLER &&
        nCompositeID == -1 && nID >= KzoParams::CHInput::kScale && nID <= KzoParams::CHInput::kInputType)
        UpdateFullScale(args.bMarkModified);
    return bResult;
}

void CCHInput::UpdateFullScale(bool bModified)
{
    const EKzoItemType eType = GetType();
    const int32_t nInputType = GetPropertyValue<int32_t>(KzoParams::CHInput::kInputType).value_or(0);
    // Input type 3 on inputs 1 and 2, and type 1 on inputs 3 and 4, bring the factor ten. With
    // scale 2, gain exponent 3 and that factor the full scale is 2 / 8 * 10 = 2.5.
    const bool bTimesTen = ((eType == kItemCHInput1 || eType == kItemCHInput2) && nInputType == 3) ||
                           ((eType == kItemCHInput3 || eType == kItemCHInput4) && nInputType == 1);
    // A power of two, never a shift: any exponent from a file gives a finite divisor.
    const double dFullScale = GetPropertyValue<double>(KzoParams::CHInput::kScale).value_or(0.0) /
                              std::ldexp(1.0, GetPropertyValue<int32_t>(KzoParams::CHInput::kGain).value_or(0)) *
                              (bTimesTen ? 10.0 : 1.0);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // A negative scale would swap minimum and maximum, so the limits use the magnitude. The
    // full-scale property and the pin gain keep the sign.
    const double dLimit = std::fabs(dFullScale);
    SetMinMaxValue(KzoParams::Control::kValue, KYVVARIANT(-dLimit), KYVVARIANT(dLimit), &sender,
                   KzoParams::CHInput::kInput, true, true);
    SetDoublePropertyValue(KzoParams::CHInput::kFullScale, dFullScale, &sender, bModified);
    if (CKzoPin* pOut = OwnOutputPin())
        pOut->SetGain(static_cast<float>(dFullScale));
}

// The index is the exponent UpdateFullScale uses: a gain of 8 matches 1 << 3 and gives 3, and 2^3
// is 8 again. A gain of 1 matches nothing, and the 0 returned still fits it because 2^0 is 1.
int32_t CCHInput::GainIndex(int32_t nGain)
{
    for (int32_t nIndex = 1; nIndex <= 9; ++nIndex)
        if (nGain == (1 << nIndex))
            return nIndex;
    return 0;
}

bool CCHInput::SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue)
{
    if (param.m_nID != KzoParams::CHInput::kGain && param.m_nID != KzoParams::CHInput::kCoupling)
        return CHWPrimitive::SetPropertyFromHW(param, strValue);
    const std::vector<int32_t> values = ReadControllerIntegers(strValue, 1);
    if (values.empty())
        return false;
    // A gain reply of 8 is stored as index 3. The coupling flag is inverted: a reply of 0 is
    // stored as 1, any other integer as 0.
    const int32_t nValue =
        param.m_nID == KzoParams::CHInput::kGain ? GainIndex(values.front()) : (values.front() == 0 ? 1 : 0);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    return SetIntPropertyValue(param.m_nID, nValue, &sender);
}

void CCHInput::ValidateInputType(bool bAllowed)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // Locking the choice first forces type 0, which carries no factor ten on any of the four
    // inputs. Unlocking only enables the control again; the type chosen earlier is not restored.
    if (!bAllowed)
        SetIntPropertyValue(KzoParams::CHInput::kInputType, 0, &sender);
    UpdateParamControlState(KzoParams::CHInput::kInputType, bAllowed, &sender);
}

void CCHInput::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = OwnOutputPin();
    if (pPin != nullptr && pOut != nullptr) {
        std::wstring strUnit = pPin->GetUnit();
        // A source without a unit is treated as volts, so the output pin, the full scale and the
        // input control all get the same unit text.
        if (strUnit.empty())
            strUnit = L"V";
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        pOut->SetUnit(strUnit, true, true, &sender);
        pOut->SetLabel(pPin->GetLabel(), true, true, &sender);
        // The far pin's gain becomes this block's scale, the starting value of the full-scale
        // formula.
        SetDoublePropertyValue(KzoParams::CHInput::kScale, static_cast<double>(pPin->GetGain()), &sender);
        SetPropertyUnit(KzoParams::CHInput::kFullScale, strUnit, &sender);
        SetLmqCtrlUnit(strUnit, KzoParams::CHInput::kInput, reinterpret_cast<void*>(KZO_SENDER_SELF));
        if (pItem != nullptr && pItem->GetType() == kItemUXALMQ)
            ValidateInputType(false);
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CCHInput::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    if (CKzoPin* pOut = OwnOutputPin()) {
        // The label falls back to the name in the pin's info, or to an empty text when the pin has
        // none.
        pOut->SetLabel(pOut->GetPinInfo() != nullptr ? pOut->GetPinInfo()->m_strName : std::wstring());
        pOut->SetUnit(L"V");
    }
    SetDoublePropertyValue(KzoParams::CHInput::kScale, 1.0, &sender);
    SetLmqCtrlUnit(L"V", KzoParams::CHInput::kInput, reinterpret_cast<void*>(KZO_SENDER_SELF));
    SetPropertyDefaultValue(KzoParams::CHInput::kScale, &sender);
    SetPropertyDefaultUnit(KzoParams::CHInput::kFullScale, &sender);
    // Mirrors the test in OnInputConect, so that removing the item that locked the input type
    // unlocks it.
    if (pItem != nullptr && pItem->GetType() == kItemUXALMQ)
        ValidateInputType(true);
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CCHInput::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                   CKzoPin* pPin, CKzoPin* pFromPin)
{
    // Of the two pins, the one this block owns is its input; the other one changed.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    // The two pins may arrive in either order, so the far pin is whichever one was not taken as
    // the own pin.
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    CKzoPin* pOut = OwnOutputPin();
    // A change that arrives over the block's own output pin is left to the base class; otherwise a
    // consumer could overwrite the scale and unit that belong to the source.
    if (pChanged != nullptr && pOut != nullptr && pOwn != nullptr && pOwn->IsInputPin()) {
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        if (strName == L"Label") {
            pOut->SetLabel(pChanged->GetLabel());
        } else if (strName == L"Unit") {
            pOut->SetUnit(pChanged->GetUnit());
            SetPropertyUnit(KzoParams::CHInput::kFullScale, pChanged->GetUnit(), &sender);
            SetLmqCtrlUnit(pChanged->GetUnit(), KzoParams::CHInput::kInput, reinterpret_cast<void*>(KZO_SENDER_SELF));
        } else if (strName == L"Gain") {
            SetDoublePropertyValue(KzoParams::CHInput::kScale, static_cast<double>(pChanged->GetGain()), &sender);
        }
    }
    CHWPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

void CCHInput::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    if (pPins != nullptr && HaveMonitorablePins() && OwnOutputPin() != nullptr)
        pPins->push_back(OwnOutputPin());
}

void CCHInput::GetWatchableChannels(std::list<CKzoPin*>& pins)
{
    if (HaveWatchableChannels() && OwnOutputPin() != nullptr)
        pins.push_back(OwnOutputPin());
}
