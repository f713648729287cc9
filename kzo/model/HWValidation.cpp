/*
 * Checks a hardware signal chain at two levels: one connection between two pins, and a list of
 * items as a whole. ValidateItems gathers what can be judged only across the list, such as which
 * TTL outputs are present and how many masters there are, and passes each item to ValidateItem for
 * its own rules. Both record findings while a check scope is open and return true when that scope
 * found nothing. ValidateConnection records nothing and returns a single code.
 */
#include "kzo/model/HWValidation.h"
#include "kzo/model/ItemKinds.h"

#include <vector>

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/KzoUtility.h"

namespace {
constexpr int32_t kHWValnFemtoDigitalParam = 103;

bool IsHWValnDrive(const CKzoItem* pItem)
{
    return pItem->GetType() == kItemCHDrive1 || pItem->GetType() == kItemCHDrive2;
}
}   // namespace

EKzoValidationError CHWValidation::ValidateConnection(CKzoPin* pFromPin, CKzoPin* pToPin, EConValnType eKind)
{
    CKzoItem* pFromItem = nullptr;
    CKzoItem* pToItem = nullptr;
    ResolvePin(pFromPin, pFromItem);
    ResolvePin(pToPin, pToItem);
    // Tested after ResolvePin, so the check covers the pins as they stand once resolved.
    if (pFromPin == nullptr || pToPin == nullptr)
        return KZO_VALN_INVALID_HW_CONNECTION;
    const CKzoPinValidationInfo* pRule = pFromPin->GetPinValidationInfo();
    // A source pin without rule information connects to nothing: a missing rule refuses just like
    // a rule that excludes the target's type.
    if (pRule == nullptr || !pRule->IsConnectable(pToPin->GetType()))
        return KZO_VALN_INVALID_HW_CONNECTION;
    // An exposure on a composite's boundary counts as the container pin's connections.
    const int nConnected = pToPin->GetConnectedItemsCount();
    // With KZO_CONVALN_NONE_YET one existing connection is already too many; with
    // KZO_CONVALN_AT_MOST_ONE a count of 1 passes and 2 is refused.
    if ((eKind == KZO_CONVALN_NONE_YET && nConnected > 0) || (eKind == KZO_CONVALN_AT_MOST_ONE && nConnected > 1))
        return KZO_VALN_INPUT_CONNECTED;
    return KZO_VALN_SUCCESS;
}

bool CHWValidation::ValidateItems(const std::list<CKzoItem*>& items, CKzoItem* pContainer)
{
    CCheckScope scope(*this, {}, false);
    int nMasters = 0;
    // Looked up before the loop, so the verdict on a preamplifier does not depend on where the TTL
    // items stand in the list.
    const bool bHasTtl0 = CKzoUtility::IsItemTypeInList(items, kItemTTLOut0);
    const bool bHasTtl2 = CKzoUtility::IsItemTypeInList(items, kItemTTLOut2);
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        if (pItem->GetType() == kItemLmqPLL) {
            ++nMasters;
        } else if (IsHWValnDrive(pItem)) {
            if (pItem->IsMasterOscillator())
                ++nMasters;
        } else if (pItem->GetType() == kItemFemtoPreAmp) {
            CKzoParam param;
            if (pItem->GetProperty(kHWValnFemtoDigitalParam, param, -1)) {
                const int32_t nValue = param.m_vtValue.GetValue<int32_t>();
                // Value 0 needs kItemTTLOut0, value 1 needs kItemTTLOut2, and other values need
                // both, so a value of 2 with neither present records two findings.
                if (!bHasTtl2 && nValue != 0)
                    RecordFinding(KZO_VALN_TTL2_MISSING);
                if (!bHasTtl0 && nValue != 1)
                    RecordFinding(KZO_VALN_TTL0_MISSING);
            }
        }
        ValidateItem(pItem, pContainer);
    }
    if (nMasters >= 2)
        RecordFinding(KZO_VALN_MANY_MASTERS);
    return !scope.Found();
}

// The item must not be null, as it is used at once; ValidateItems skips null entries before
// calling.
bool CHWValidation::ValidateItem(CKzoItem* pItem, CKzoItem* pContainer)
{
    CCheckScope scope(*this, {}, false);
    const std::wstring strName = pItem->GetName();
    for (const auto& pPin : pItem->GetInputPins()) {
        if (pPin->GetConnectedItemsCount() > 1)
            RecordFinding(KZO_VALN_MULTIPLE_INPUTS, {L"Input", strName});
    }
    // The measure item's and the drives' own rules.
    if (pItem->GetType() == kItemMeasure || IsHWValnDrive(pItem)) {
        std::vector<EKzoValidationError> findings;
        pItem->GetHWValidationFindings(findings);
        for (EKzoValidationError eCode : findings)
            RecordFinding(eCode, {strName});
    }
    ValidateItemConnections(pItem, pContainer);
    return !scope.Found();
}

void CHWValidation::ValidateItemHook(CKzoItem*) {}
