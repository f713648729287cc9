/*
 * Keeps a routing unit's input ranges, output gain and the scale of scan-area windows in step with
 * the stage its output feeds. The fed stage's range R is the starting point: the inputs get 10 * R
 * and the output gain becomes R. This happens at runtime start, on connecting and when the fed pin
 * reports a new Range; removal goes back to range 10 and gain 1. SetRangeToConnectedItem then
 * passes the input range on to scan-area windows on the output. Separate helpers turn a source
 * selection into controller words and an item type into a unit number.
 */
#include "kzo/blocks/SAUItem.h"

#include "kzo/blocks/DrivenStageInput.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"

namespace {

// The position in this list is the unit number that GetSAUID returns, so the order must stay.
constexpr EKzoItemType kSAUTypes[] = {kItemSAUUnit0, kItemSAUUnit1, kItemSAUUnit2, kItemSAUUnit3, kItemSAUUnit4,
                                      kItemSAUUnit5, kItemSAUUnit6, kItemSAUUnit7};
constexpr EKzoPinType kSAUInputs[] = {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637};

struct SSAUSource {
    int32_t nID;
    const wchar_t* pWord;
};
constexpr SSAUSource kSAUSources[] = {
    {101, L"sau-Xprocd"}, {102, L"sau-Yprocd"}, {103, L"sau-Zprocd"}, {104, L"sau-ZModDat"}, {105, L"sau-lmqctl"}};
// Indexed directly by the stored selection value 0 to 2, so the order is fixed.
constexpr const wchar_t* kSAUOperations[] = {L"niiac-uninv", L"niiac-dis", L"niiac-inv"};

bool SAUIsADC(const CKzoItem* pItem)
{
    return pItem != nullptr && (pItem->GetType() == kItemADC1 || pItem->GetType() == kItemADC2);
}

bool SAUIsADCOrWindow(const CKzoItem* pItem)
{
    return SAUIsADC(pItem) || (pItem != nullptr && pItem->GetType() == kItemScanAreaWindow);
}

} // namespace

CSAUItem::~CSAUItem() = default;

// The source word depends only on nID, the operation word on the stored value: nID 103 with value
// 2 gives sau-Zprocd and niiac-inv. An ID outside 101 to 105 leaves strSource as it was.
void CSAUItem::GetSAUBitpatAndOperation(int32_t nID, std::wstring& strSource, std::wstring& strOperation)
{
    for (const SSAUSource& source : kSAUSources)
        if (source.nID == nID)
            strSource = source.pWord;
    const std::optional<int32_t> nSelected = GetPropertyValue<int32_t>(nID);
    // The source word is already set at this point, even when no selection can be read.
    if (!nSelected)
        return;
    const int32_t nValue = *nSelected;
    if (nValue >= 0 && nValue <= 2)
        strOperation = kSAUOperations[nValue];
}

int32_t CSAUItem::GetSAUID() const
{
    for (int32_t i = 0; i < 8; ++i)
        if (kSAUTypes[i] == GetType())
            return i;
    return 0;
}

void CSAUItem::GetInOutPins(EKzoItemType eType, EKzoPinType& eIn1, EKzoPinType& eIn2, EKzoPinType& eIn3,
                            EKzoPinType& eOut)
{
    for (const EKzoItemType eUnit : kSAUTypes) {
        if (eUnit == eType) {
            eIn1 = kPinSAUInput633;
            eIn2 = kPinSAUInput635;
            eIn3 = kPinSAUInput637;
            eOut = kPinSAUOutput;
            return;
        }
    }
}

// Guards the connect and removal handlers, which leave the ranges alone unless all three pins
// exist.
bool CSAUItem::HasThreeInputs()
{
    for (const EKzoPinType eType : kSAUInputs)
        if (GetInputPinFromType(eType) == nullptr)
            return false;
    return true;
}

void CSAUItem::SetInputRanges(double dRange)
{
    for (const EKzoPinType eType : kSAUInputs)
        if (CKzoPin* pPin = GetInputPinFromType(eType))
            pPin->SetRange(dRange);
}

void CSAUItem::InitializePinProperties()
{
    SetInputRanges(10.0);
    CHWPrimitive::InitializePinProperties();
}

void CSAUItem::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    SetRangeFromConnectedItem();
}

void CSAUItem::SetRangeFromConnectedItem()
{
    CKzoPin* pOut = GetOutputPinFromType(kPinSAUOutput);
    if (pOut == nullptr)
        return;
    if (CKzoPin* pFedPin = FindDrivenStageInput(pOut)) {
        const double R = pFedPin->GetRange();
        SetInputRanges(10.0 * R);
        pOut->SetGain(static_cast<float>(R));
    }
    // Passing this instead of the connected item gets past the guard in SetRangeToConnectedItem,
    // which returns at once for an ADC or a window.
    if (pOut->GetConnectedItemsCount() > 0 && SAUIsADCOrWindow(pOut->GetConnectedItem()))
        if (CKzoPin* pIn = GetInputPinFromType(kPinSAUInput633))
            SetRangeToConnectedItem(this, pIn->GetRange(), pOut);
}

void CSAUItem::SetRangeToConnectedItem(CKzoItem* pItem, double dRange, CKzoPin* pPin)
{
    if (pPin == nullptr || SAUIsADCOrWindow(pItem))
        return;
    for (const EKzoPinType eAxis : {kPinScanAreaWindowXPositionIn, kPinScanAreaWindowYPositionIn,
                                    kPinScanAreaWindowZChannelIn}) {
        CKzoItem* pWindow = nullptr;
        CKzoPin* pWindowPin = nullptr;
        if (!pPin->GetConnectedItem(kItemScanAreaWindow, eAxis, pWindow, pWindowPin) || pWindow == nullptr)
            continue;
        CKzoPin* pInput = pWindow->GetInputPinFromType(eAxis);
        if (pInput == nullptr)
            continue;
        pInput->SetRange(dRange);
        // The gain is the range relative to the default of 10: a range of 20 gives a gain of 2.
        pPin->SetGain(static_cast<float>(dRange / 10.0));
        if (auto* pScanWindow = dynamic_cast<CScanAreaWindowItem*>(pWindow))
            pScanWindow->SetConversions(pInput, dRange);
    }
}

void CSAUItem::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (HasThreeInputs() && pItem != nullptr && pPin != nullptr) {
        CKzoPin* pOut = GetOutputPinFromType(kPinSAUOutput);
        // Displays and ADCs do not dictate the scale, so for them the present input range is only
        // handed on to the windows; other items set it.
        if (!pItem->IsDisplayItem() && !SAUIsADC(pItem)) {
            // A fed pin with range 5 gives input ranges of 50 and an output gain of 5.
            const double R = 10.0 * pPin->GetRange();
            SetInputRanges(R);
            if (pOwnPin != nullptr)
                pOwnPin->SetGain(static_cast<float>(R / 10.0));
            SetRangeToConnectedItem(pItem, R, pOut);
        } else if (CKzoPin* pIn = GetInputPinFromType(kPinSAUInput633)) {
            SetRangeToConnectedItem(this, pIn->GetRange(), pOut);
        }
    }
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void CSAUItem::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // Displays and ADCs did not set the scale, so their removal must not reset it.
    if (pItem != nullptr && !pItem->IsDisplayItem() && HasThreeInputs() && !SAUIsADC(pItem)) {
        SetInputRanges(10.0);
        CKzoPin* pOut = GetOutputPinFromType(kPinSAUOutput);
        if (pOut != nullptr)
            pOut->SetGain(1.0f);
        SetRangeToConnectedItem(pItem, 10.0, pOut);
    }
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CSAUItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                   CKzoPin* pPin, CKzoPin* pFromPin)
{
    // Either argument may be this unit's own pin; the other one then belongs to the fed stage.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pRemote = pOwn == pPin ? pFromPin : pPin;
    CKzoItem* pReporter = pRemote != nullptr ? pRemote->GetOwner() : nullptr;
    // Only the fed stage's ranges count: a report from the driving side would overwrite them.
    if (strName == L"Range" && pOwn != nullptr && pOwn->GetOwner() == this && pOwn->GetType() == kPinSAUOutput &&
        pReporter != nullptr && !SAUIsADCOrWindow(pReporter)) {
        for (const EKzoPinType eType : kSAUInputs) {
            CKzoPin* pInput = GetInputPinFromType(eType);
            if (pInput == nullptr)
                continue;
            const double R = 10.0 * pRemote->GetRange();
            SetRangeToConnectedItem(pReporter, R, pOwn);
            pInput->SetRange(R);
            pOwn->SetGain(static_cast<float>(R / 10.0));
        }
    }
    CHWPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}
