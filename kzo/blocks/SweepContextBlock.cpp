/*
 * Keeps a sweep block's outputs, amplitudes and derived values in step with the pins they drive.
 * Connecting, disconnecting or a changed pin property passes through SetUnitsAndLabels and
 * SetGainsAndMinMax, which copy unit and range to the output pin and to its channel's amplitude.
 * Setting a parameter passes through OnSetProperty, which may recompute the derived values before
 * the hardware is updated. The block's own writes carry KZO_SENDER_SELF, and that code keeps them
 * from starting another recomputation.
 */
#include "kzo/blocks/SweepContextBlock.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoLinkedParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

// Upper bound for the channel loop, whatever the stored channel count says.
constexpr int32_t kSweepChannelCount = 5;
constexpr double kSweepUnconnectedRange = 100.0;

// Channels are ten ids apart: channel 2 has its amplitude at 220, its derived value at 221 and the
// flag that enables the derivation at 222.
int32_t SweepAmplitudeID(int32_t nChannel)
{
    return 200 + 10 * nChannel;
}

// 102 is the divisor, an id ending in 0 an amplitude and an id ending in 2 the enabling flag.
bool SweepTriggersDerivedValues(int32_t nID)
{
    switch (nID) {
    case 102: case 200: case 202: case 210: case 212: case 220: case 222:
        return true;
    default:
        return false;
    }
}

// A null sender does not recompute, and neither does KZO_SENDER_SELF, under which
// UpdateDerivedValues stores its results.
bool SweepSenderRecomputes(const SSenderInfo* pSender)
{
    return pSender != nullptr && pSender->nSender != KZO_SENDER_SELF && pSender->nSender != KZO_SENDER_CONTROLLER &&
           pSender->nSender != KZO_SENDER_EXCITE;
}

} // namespace

CSweepContext::~CSweepContext() = default;

int32_t CSweepContext::GetIndexFromPinType(EKzoPinType eType)
{
    switch (eType) {
    case kPinSweepContextChannel2Out:
        return 1;
    case kPinSweepContextChannel3Out:
        return 2;
    case kPinSweepContextChannel4Out:
        return 3;
    case kPinSweepContextChannel5Out:
        return 4;
    default:
        return 0;
    }
}

void CSweepContext::SetUnitsAndLabels(CKzoItem* pItem, CKzoPin* pPin, CKzoPin* pOwnPin, bool bConnected)
{
    if (pItem == nullptr || pPin == nullptr || pOwnPin == nullptr)
        return;
    // For a spec settings item the flow is reversed: the driven pin takes this output's unit, and
    // returns to "V" on disconnection.
    if (pItem->IsSpecSettingsItem()) {
        pPin->SetUnit(bConnected ? pOwnPin->GetUnit() : std::wstring(L"V"));
        return;
    }
    const std::wstring strLabel = bConnected ? pPin->GetLabel() : std::wstring();
    const std::wstring strUnit = bConnected ? pPin->GetUnit() : std::wstring();
    pOwnPin->SetLabel(strLabel);
    pOwnPin->SetUnit(strUnit);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetPropertyUnit(SweepAmplitudeID(GetIndexFromPinType(pOwnPin->GetType())), strUnit, &sender, false);
    // For this type the sweep value is a rate, so a pin in "V" gives it the unit "V/s".
    if (GetType() == kItemSweepContext4)
        SetPropertyUnit(KzoParams::SweepContext::kSweepValue, strUnit + L"/s", &sender, false);
}

void CSweepContext::SetGainsAndMinMax(CKzoItem* pItem, CKzoPin* pPin, CKzoPin* pOwnPin, bool bConnected)
{
    if (pItem == nullptr || pPin == nullptr || pOwnPin == nullptr)
        return;
    if (pItem->IsSpecSettingsItem()) {
        pPin->SetGain(pOwnPin->GetGain());
        return;
    }
    // The gain keeps the sign of the range while the limits are symmetric: a range of -10 gives
    // gain -10 and limits -10 to 10. Unconnected outputs get -100 to 100.
    const double dRange = bConnected ? pPin->GetRange() : kSweepUnconnectedRange;
    pOwnPin->SetGain(static_cast<float>(dRange));
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetMinMaxValue(SweepAmplitudeID(GetIndexFromPinType(pOwnPin->GetType())), KYVVARIANT(-std::fabs(dRange)),
                   KYVVARIANT(std::fabs(dRange)), &sender, -1, true, true);
}

void CSweepContext::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    SetUnitsAndLabels(pItem, pPin, pOwnPin, true);
    SetGainsAndMinMax(pItem, pPin, pOwnPin, true);
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void CSweepContext::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // Passing false clears the label and unit and restores the unconnected range, so nothing of
    // the removed pin stays on the amplitude.
    SetUnitsAndLabels(pItem, pPin, pOwnPin, false);
    SetGainsAndMinMax(pItem, pPin, pOwnPin, false);
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CSweepContext::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                        CKzoPin* pFromPin)
{
    // Of the two pins, the one this block owns is its output; the other one changed.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    if (pOwn == nullptr || pChanged == nullptr || pOwn->GetOwner() != this)
        return;
    if (strName == L"Unit")
        SetUnitsAndLabels(pChanged->GetOwner(), pChanged, pOwn, true);
    else if (strName == L"Range")
        SetGainsAndMinMax(pChanged->GetOwner(), pChanged, pOwn, true);
}

bool CSweepContext::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    switch (nID) {
    case 101: case 103: case 104:
    case 202: case 204: case 205: case 212: case 214: case 215:
    case 222: case 224: case 225: case 232: case 234: case 235:
        return true;
    default:
        return CHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
    }
}

// Example: with divisor 4, amplitude -10 in 200 and flag 1 in 202, the value 2.5 is stored in 201.
void CSweepContext::UpdateDerivedValues()
{
    CKzoParam divisor;
    CKzoParam count;
    if (!GetProperty(KzoParams::SweepContext::kSweepValue, divisor) ||
        !GetProperty(KzoParams::SweepContext::kChannels, count))
        return;
    const double dDivisor = divisor.m_vtValue.GetValue<double>();
    // A zero divisor would store an infinite value that the controller would then be sent.
    if (dDivisor == 0.0 || !std::isfinite(dDivisor))
        return;
    // A count of zero or below leaves the loop without a pass.
    const int32_t nCount = std::min(count.m_vtValue.GetValue<int32_t>(), kSweepChannelCount);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    for (int32_t nChannel = 0; nChannel < nCount; ++nChannel) {
        const int32_t nAmplitudeID = SweepAmplitudeID(nChannel);
        // The flag has to be exactly 1; a flag that cannot be read compares unequal and skips the
        // channel.
        if (GetPropertyValue<int32_t>(nAmplitudeID + 2) != 1)
            continue;
        const std::optional<double> amplitude = GetPropertyValue<double>(nAmplitudeID);
        if (!amplitude)
            continue;
        SetDoublePropertyValue(nAmplitudeID + 1, std::fabs(*amplitude / dDivisor), &sender, false);
    }
}

bool CSweepContext::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                  SSenderInfo* pSender)
{
    // The model item's handling: the hardware update is asked for below, once.
    if (!CKzoItem::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    // The base class has stored the new value by now, and the derived values are refreshed before
    // the hardware update below.
    if (SweepSenderRecomputes(pSender) && SweepTriggersDerivedValues(nID))
        UpdateDerivedValues();
    if (args.bMarkModified)
        UpdateHWProperty(nID);
    return true;
}

void CSweepContext::UpdateParamValueFromHW(CKzoParam& param)
{
    // Only these amplitude ids trigger a refresh, which then covers all input and output pins of
    // the block.
    if (param.m_nID != 200 && param.m_nID != 210 && param.m_nID != 220)
        return;
    for (const auto* pList : {&GetInputPins(), &GetOutputPins()}) {
        for (const auto& pOwn : *pList)
            UpdateConnectedLinkedParamFromHW(pOwn.get());
    }
}

int CSweepContext::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID)
{
    const int nResult = CHWPrimitive::ReadParameter(file, param, nCompositeID);
    if (nResult == 0)
        return nResult;
    // Sub-parameters are upgraded by the composite's reading.
    if (nCompositeID == -1)
        UpgradeSweepCtxtParams(file, param, nullptr);
    return 1;
}
