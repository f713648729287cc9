/*
 * Ties the bias parameters to the channel wired to the item's output pin. A new connection or a
 * change of the channel's pin brings its range and unit into the bias, the minimum and the rate.
 * In the other direction, OnSetProperty writes a new bias into the channel's linked control and on
 * to the controller. Range and unit updates carry KZO_SENDER_SELF, a sender whose values
 * OnSetProperty does not push back out to the channel.
 */
#include "kzo/items/BiasItem.h"

#include <cmath>

#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoLinkedParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

using KzoParams::Bias::kBiasRate;
constexpr int32_t kBiasValue = KzoParams::Bias::kBias;
constexpr int32_t kBiasMinimum = KzoParams::Bias::kMinimumBias;
using KzoParams::Bias::kSetByOutsideProgram;
constexpr int32_t kBiasControlValue = 200;   // the value inside a channel's control composite
// Changes an outside program made through the command receiver.
constexpr intptr_t kBiasSenderOutsideProgram = -7;

// Tests the pin's type only, and null gives false; OnPinPropertyChange adds the owner check.
bool BiasIsOwnOutput(const CKzoPin* pPin)
{
    return pPin != nullptr && pPin->GetType() == kPinBiasOut;
}

}  // namespace

CBiasItem::~CBiasItem() = default;

bool CBiasItem::ScriptGeneratable()
{
    return true;
}

bool CBiasItem::RecordHistoryOnParamChange(const CKzoParam& param, bool bFlag)
{
    // With bFlag false, even a change of the outside-program flag gives true.
    return !(bFlag && param.m_nID == kSetByOutsideProgram);
}

int CBiasItem::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID)
{
    if (CVirtualHWItem::ReadParameter(file, param, nCompositeID) == 0)
        return 0;
    // Sub-parameters are upgraded by the composite's reading.
    if (nCompositeID == -1)
        UpgradeSweepCtxtParams(file, param, nullptr);
    return 1;
}

void CBiasItem::SetPinsUnit()
{
    if (CKzoPin* pOut = GetOutputPinFromType(kPinBiasOut)) {
        pOut->SetUnit(L"V");
        pOut->SetGain(1.0f);
    }
}

void CBiasItem::SetBiasUnits(const std::wstring& strUnit)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // Reads the whole parameter, replaces its unit and writes it back, so the other fields return
    // as they were read. An id that GetProperty cannot deliver is skipped.
    const auto setUnit = [&](int32_t nID, const std::wstring& strText) {
        CKzoParam param;
        if (!GetProperty(nID, param))
            return;
        param.m_strUnit = strText;
        SetProperty(nID, param, &sender, false, -1, true);
    };
    setUnit(kBiasValue, strUnit);
    setUnit(kBiasMinimum, strUnit);
    setUnit(kBiasRate, strUnit + L"/s");
}

void CBiasItem::SetBiasVoltageRange(double dRange)
{
    // The sign of dRange is dropped, and the sign of the present bias picks the side. With minimum
    // 0.1 and range -10, a bias of 2 gets the limits 0.1..10 and a bias of -2 gets -10..-0.1; zero
    // counts as positive.
    const double dLimit = std::fabs(dRange);
    const double dBias = GetPropertyValue<double>(kBiasValue).value_or(0.0);
    const double dMinimum = GetPropertyValue<double>(kBiasMinimum).value_or(0.0);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    if (dBias >= 0.0)
        SetMinMaxValue(kBiasValue, KYVVARIANT(dMinimum), KYVVARIANT(dLimit), &sender, -1, false, true);
    else
        SetMinMaxValue(kBiasValue, KYVVARIANT(-dLimit), KYVVARIANT(-dMinimum), &sender, -1, false, true);
    CKzoParam minimum;
    // Only the upper limit follows the range; the lower one is passed back as read.
    if (GetProperty(kBiasMinimum, minimum))
        SetMinMaxValue(kBiasMinimum, minimum.m_vtMin, KYVVARIANT(dLimit), &sender, -1, false, true);
}

void CBiasItem::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // The range and unit come from the other side's pin; the base class is called for every pin,
    // not just the bias output.
    if (BiasIsOwnOutput(pOwnPin) && pPin != nullptr) {
        SetBiasVoltageRange(pPin->GetRange());
        SetBiasUnits(pPin->GetUnit());
    }
    CVirtualHWItem::OnOutputConect(pOwnPin, pItem, pPin);
}

void CBiasItem::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (BiasIsOwnOutput(pOwnPin)) {
        // With the channel gone, the item returns to volts and a range of 1, so a positive bias is
        // then limited to minimum..1.
        pOwnPin->SetGain(1.0f);
        pOwnPin->SetUnit(L"V");
        SetBiasUnits(L"V");
        SetBiasVoltageRange(1.0);
    }
    CVirtualHWItem::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CBiasItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                    CKzoPin* pFromPin)
{
    // Of the two pins, the one this item owns is its output; the other one changed.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    // pOwn may be pFromPin, whose owner has not been tested yet, so it is tested here.
    // BiasIsOwnOutput comes first because it rejects null before GetOwner is called.
    if (!BiasIsOwnOutput(pOwn) || pOwn->GetOwner() != this || pChanged == nullptr)
        return;
    if (strName == L"Unit")
        SetBiasUnits(pChanged->GetUnit());
    else if (strName == L"Range")
        SetBiasVoltageRange(pChanged->GetRange());
}

void CBiasItem::UpdateParamValueFromHW(CKzoParam& param)
{
    if (param.m_nID != kBiasValue) {
        CVirtualHWItem::UpdateParamValueFromHW(param);
        return;
    }
    // The bias is refreshed through the parameter linked behind each output; param itself is not
    // written on this path.
    for (const auto& pOut : GetOutputPins())
        UpdateConnectedLinkedParamFromHW(pOut.get());
}

void CBiasItem::SetValueToConnectedItem(const CKzoParam& param)
{
    for (const auto& pOut : GetOutputPins()) {
        CKzoItem* pItem = nullptr;
        int32_t nLinked = 0;
        CKzoParam control;
        // The order matters: pItem is used only after the lookup has succeeded. An output with no
        // linked parameter, or with one that is not an LMQ control, is passed over and the next is
        // tried.
        if (!FindConnectedLinkedParam(pOut.get(), pItem, nLinked) || !pItem->GetProperty(nLinked, control) ||
            !control.IsLmqControl())
            continue;
        CKzoParam value;
        if (!control.GetParameter(kBiasControlValue, value))
            continue;
        // Only the value inside the control is replaced. The control is then written back as a
        // whole, first to the channel's item and then to the hardware interface, if there is one.
        value.m_vtValue = param.m_vtValue;
        control.SetParameter(kBiasControlValue, value);
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        pItem->SetProperty(nLinked, control, &sender, false, -1, true);
        if (IHixInterface* pHix = KzoInterface::GetHixInterface())
            pHix->SetHardwarespaceVariables(pItem, control);
    }
}

bool CBiasItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                              SSenderInfo* pSender)
{
    // The base class runs first, and its result is returned whatever the steps below do.
    const bool bResult = CVirtualHWItem::OnSetProperty(nID, nCompositeID, param, args, pSender);
    if (nCompositeID == -1 && nID == kBiasMinimum) {
        // Keep the bias out of the band around zero.
        const double dMinimum = param.m_vtValue.GetValue<double>();
        // With a new minimum of 0.5, a bias of 0.2 moves to 0.5, one of -0.2 to -0.5, and zero
        // goes to the positive side. A minimum of 0 moves nothing.
        const double dBias = GetPropertyValue<double>(kBiasValue).value_or(0.0);
        if (dBias >= 0.0 && dBias < dMinimum)
            SetDoublePropertyValue(kBiasValue, dMinimum, nullptr);
        else if (dBias < 0.0 && dBias > -dMinimum)
            SetDoublePropertyValue(kBiasValue, -dMinimum, nullptr);
    }
    if (nCompositeID == -1 && nID == kBiasValue && pSender != nullptr) {
        // Values set by the item itself or by the controller are not written to the channel again.
        if (pSender->nSender != KZO_SENDER_SELF && pSender->nSender != KZO_SENDER_CONTROLLER)
            SetValueToConnectedItem(param);
        if (pSender->nSender == kBiasSenderOutsideProgram)
            SetIntPropertyValue(kSetByOutsideProgram, 1, pSender);
    }
    if (args.bMarkModified)
        UpdateHWProperty(nID);
    return bResult;
}
