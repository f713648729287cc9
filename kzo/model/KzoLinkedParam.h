#pragma once
// Reaching the parameter a connected pin stands for: the item at the far end of one of an item's
// own pins, and the parameter the far pin is linked to.

#include <cstdint>

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

// The far item and its linked parameter's id; false when the pin is unconnected or the far pin
// links no parameter.
inline bool FindConnectedLinkedParam(CKzoPin* pOwn, CKzoItem*& pItem, int32_t& nLinkedID)
{
    CKzoPin* pPin = nullptr;
    pItem = nullptr;
    if (pOwn == nullptr || !pOwn->GetConnectedItem(pItem, pPin) || pItem == nullptr || pPin == nullptr ||
        pPin->GetPinInfo() == nullptr)
        return false;
    nLinkedID = pPin->GetPinInfo()->GetLinkedParamID();
    return nLinkedID > 0;
}

// Has the far item read the parameter linked to the pin again from the hardware.
inline void UpdateConnectedLinkedParamFromHW(CKzoPin* pOwn)
{
    CKzoItem* pItem = nullptr;
    int32_t nLinkedID = 0;
    CKzoParam linked;
    if (FindConnectedLinkedParam(pOwn, pItem, nLinkedID) && pItem->GetProperty(nLinkedID, linked))
        pItem->UpdateParamValueFromHW(linked);
}
