/*
 * Keeps the two axis range parameters of a sweep block in step with what its outputs are wired to.
 * Initialization looks for a connected DAC input, while connecting and later range changes take
 * the range of the pin at the other end. Sweep2DAxisParam picks the parameter on each path, and
 * its 0 means the pin is no axis.
 */
#include "kzo/blocks/2DSweepItem.h"

#include <optional>
#include <utility>

#include "kzo/blocks/ADC.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"

namespace {

constexpr std::pair<EKzoItemType, EKzoPinType> kSweep2DDACInputs[] = {
    {kItemDAC1, kPinDAC1Input}, {kItemDAC2, kPinDAC2Input},           {kItemDAC3, kPinDAC3Input},
    {kItemDAC4, kPinDAC4Input}, {kItemPllHSDAC1, kPinPllHSDAC1Input}, {kItemPllHSDAC2, kPinPllHSDAC2Input}};

// The axis range parameter of an output, 0 for other pins.
int32_t Sweep2DAxisParam(const CKzoPin* pPin)
{
    if (pPin == nullptr)
        return 0;
    switch (pPin->GetType()) {
    case kPin2DSweepFirstAxisOut:
        return 104;
    case kPin2DSweepSecondAxisOut:
        return 105;
    default:
        return 0;
    }
}

} // namespace

C2DSweepItem::~C2DSweepItem() = default;

void C2DSweepItem::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    SetRangeFromConnectedItem();
}

void C2DSweepItem::SetRangeFromConnectedItem()
{
    for (EKzoPinType eAxis : {kPin2DSweepFirstAxisOut, kPin2DSweepSecondAxisOut}) {
        CKzoPin* pOut = GetOutputPinFromType(eAxis);
        if (pOut == nullptr)
            continue;
        for (const auto& [eItem, ePin] : kSweep2DDACInputs) {
            CKzoItem* pDAC = nullptr;
            CKzoPin* pDACIn = nullptr;
            if (!pOut->GetConnectedItem(eItem, ePin, pDAC, pDACIn) || pDACIn == nullptr)
                continue;
            const double dRange = pDACIn->GetRange();
            SetDoublePropertyValue(Sweep2DAxisParam(pOut), dRange, nullptr, true);
            CADC::SetRangePinProperty(pOut, dRange);
            // The first match in table order wins, so an output wired to both DAC1 and DAC3 takes
            // DAC1's range.
            break;
        }
    }
}

void C2DSweepItem::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    const int32_t nParam = Sweep2DAxisParam(pOwnPin);
    if (nParam != 0) {
        if (pItem != nullptr && pPin != nullptr && pItem->IsRealHWItem())
            SetDoublePropertyValue(nParam, pPin->GetRange(), nullptr, true);
        // Runs for partners that are not real hardware too: the parameter then keeps its value,
        // and that value goes to the pin.
        if (const std::optional<double> range = GetPropertyValue<double>(nParam))
            CADC::SetRangePinProperty(pOwnPin, *range);
    }
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void C2DSweepItem::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // Unplugging a display leaves the range alone; other removals reset it to 10.0.
    if (pItem != nullptr && pItem->IsDisplayItem())
        return;
    if (const int32_t nParam = Sweep2DAxisParam(pOwnPin); nParam != 0)
        SetDoublePropertyValue(nParam, 10.0, nullptr, true);
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void C2DSweepItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                       CKzoPin* pFromPin)
{
    if (strName != L"Range")
        return;
    // Of the two pins, the one this block owns is its output; the other one changed.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    // If pPin is ours, pFromPin changed, and the reverse otherwise. The fallback to pFromPin is
    // unproven, hence the owner test below.
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    if (pOwn == nullptr || pChanged == nullptr || pOwn->GetOwner() != this)
        return;
    const int32_t nParam = Sweep2DAxisParam(pOwn);
    // Ranges coming from a scan area window are ignored, but a changed pin without an owner still
    // counts.
    if (nParam == 0 || (pChanged->GetOwner() != nullptr && pChanged->GetOwner()->GetType() == kItemScanAreaWindow))
        return;
    const double dRange = pChanged->GetRange();
    SetDoublePropertyValue(nParam, dRange, nullptr, true);
    CADC::SetRangePinProperty(pOwn, dRange);
}
