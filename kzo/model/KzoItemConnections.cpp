// The item's side of connections: wiring and unwiring through composite boundaries, the hooks
// item kinds override, the lookups with which documents re-attach connections, and handing data
// to the items behind an output.

#include <algorithm>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"

namespace {

// Input pins of this type were not counted by files older than the version below.
constexpr int32_t kItemConnFirstVersionCountingAllInputs = 1007;
// What wiring answers when an end is missing (a document naming a pin the item does not have).
constexpr int kItemConnMissingEnd = -1;
// A sequence ends at an input of this type.

CKzoContPin* ItemConnAsContainerPin(CKzoPin* pPin)
{
    return pPin != nullptr && pPin->IsContainerPin() != 0 ? static_cast<CKzoContPin*>(pPin) : nullptr;
}

// The container pin of that type whose chain of inner item ids is the given one.
CKzoPin* ItemConnFindContainerPin(const CKzoItem::PinList& pins, EKzoPinType eType, const std::list<int>& subIDs)
{
    for (const auto& pPin : pins) {
        CKzoContPin* pContainer = pPin->GetType() == eType ? ItemConnAsContainerPin(pPin.get()) : nullptr;
        if (pContainer == nullptr)
            continue;
        std::list<int> ids;
        pContainer->GetChildConnectionItemIDs(ids);
        if (CKzoItem::IsAllSubPinIDsMatching(ids, subIDs))
            return pContainer;
    }
    return nullptr;
}

using ItemConnPinChange = int (CKzoPin::*)(CKzoItem*, CKzoPin*);
using ItemConnHook = void (CKzoItem::*)(CKzoPin*, CKzoItem*, CKzoPin*);

// Wires or unwires at the own pin, then tells the items at both ends; an end on a composite's
// container pin is the child behind it, which is the item that does the work.
int ItemConnChangeWire(CKzoItem& from, CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin, ItemConnPinChange change,
                       ItemConnHook onFromEnd, ItemConnHook onToEnd)
{
    if (pOwnPin == nullptr || pItem == nullptr || pPin == nullptr)
        return kItemConnMissingEnd;
    const int nResult = (pOwnPin->*change)(pItem, pPin);
    if (nResult != 0)
        return nResult;
    CKzoItem* pFromItem = &from;
    CKzoPin* pFromPin = pOwnPin;
    CKzoItem* pToItem = pItem;
    CKzoPin* pToPin = pPin;
    from.ResolveConnection(pFromItem, pFromPin);
    pItem->ResolveConnection(pToItem, pToPin);
    if (pFromItem != nullptr)
        (pFromItem->*onFromEnd)(pFromPin, pToItem, pToPin);
    if (pToItem != nullptr)
        (pToItem->*onToEnd)(pToPin, pFromItem, pFromPin);
    return 0;
}

}  // namespace

// --- Resolving one end of a connection ---

EKzoConnectionType CKzoItem::ResolveConnection(CKzoItem*& pItem, CKzoPin*& pPin)
{
    CKzoContPin* pContainer = pItem != nullptr && pItem->IsCompositeItem() ? ItemConnAsContainerPin(pPin) : nullptr;
    if (pContainer == nullptr)
        return KZO_CONNECTION_DIRECT;
    pContainer->GetChildConnection(pItem, pPin);
    return pItem == this ? KZO_CONNECTION_BACK_TO_ITEM : KZO_CONNECTION_INTO_COMPOSITE;
}

EKzoConnectionType CKzoItem::ResolveFirstConnection(CKzoItem*& pItem, CKzoPin*& pPin)
{
    CKzoContPin* pContainer = pItem != nullptr && pItem->IsCompositeItem() ? ItemConnAsContainerPin(pPin) : nullptr;
    if (pContainer == nullptr)
        return KZO_CONNECTION_DIRECT;
    pContainer->GetFirstChildConnection(pItem, pPin);
    return pItem == this ? KZO_CONNECTION_BACK_TO_ITEM : KZO_CONNECTION_INTO_COMPOSITE;
}

// --- Wiring ---

int CKzoItem::ConnectItem(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    return ItemConnChangeWire(*this, pOwnPin, pItem, pPin, &CKzoPin::ConnectItem, &CKzoItem::OnOutputConect,
                              &CKzoItem::OnInputConect);
}

int CKzoItem::ConnectItem(CKzoItem* pFromItem, CKzoPin* pFromPin, CKzoItem* pToItem, CKzoPin* pToPin)
{
    if (pFromItem == nullptr)
        return kItemConnMissingEnd;
    return pFromItem->ConnectItem(pFromPin, pToItem, pToPin);
}

int CKzoItem::RemoveConnection(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    return ItemConnChangeWire(*this, pOwnPin, pItem, pPin, &CKzoPin::RemoveConnection, &CKzoItem::OnOutputRemoval,
                              &CKzoItem::OnInputRemoval);
}

int CKzoItem::RemoveConnection(CKzoItem* pFromItem, CKzoPin* pFromPin, CKzoItem* pToItem, CKzoPin* pToPin)
{
    if (pFromItem == nullptr)
        return kItemConnMissingEnd;
    return pFromItem->RemoveConnection(pFromPin, pToItem, pToPin);
}

void CKzoItem::OnOutputConect(CKzoPin* pOwnPin, CKzoItem*, CKzoPin*)
{
    SendDisplayNotify(KZO_NOTIFY_OUTPUT_CONNECTED, pOwnPin->GetId(), nullptr, nullptr);
}

void CKzoItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem*, CKzoPin*)
{
    SendDisplayNotify(KZO_NOTIFY_INPUT_CONNECTED, pOwnPin->GetId(), nullptr, nullptr);
}

void CKzoItem::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem*, CKzoPin*)
{
    SendDisplayNotify(KZO_NOTIFY_OUTPUT_REMOVED, pOwnPin->GetId(), nullptr, nullptr);
}

void CKzoItem::OnInputRemoval(CKzoPin*, CKzoItem*, CKzoPin* pPin)
{
    SendDisplayNotify(KZO_NOTIFY_INPUT_REMOVED, pPin != nullptr ? pPin->GetId() : -1, nullptr, nullptr);
}

// --- Questions about the wires ---

bool CKzoItem::IsFirstLevelItem()
{
    return std::none_of(m_vecInPins.begin(), m_vecInPins.end(), [](const auto& pPin) { return pPin->IsWired(); });
}

bool CKzoItem::IsLastLevelItem()
{
    return std::none_of(m_vecOutPins.begin(), m_vecOutPins.end(), [](const auto& pPin) { return pPin->IsWired(); });
}

CKzoItem* CKzoItem::GetConnectedItem()
{
    for (const auto& pPin : m_vecOutPins) {
        if (CKzoItem* pItem = pPin->GetConnectedItem())
            return pItem;
    }
    return nullptr;
}

CKzoItem* CKzoItem::GetFirstNonCompositeConnectedItem()
{
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    for (const auto& pOut : m_vecOutPins) {
        if (pOut->GetConnectedItem(pItem, pPin))
            break;
    }
    if (pItem == nullptr)
        return nullptr;
    ResolveConnection(pItem, pPin);
    if (pItem == nullptr || pPin == nullptr || pPin->GetType() == kPinStateResumeIn)
        return nullptr;
    return pItem;
}

bool CKzoItem::HaveParallelOutputSequence()
{
    CKzoItem* pFirst = nullptr;
    for (const auto& pPin : m_vecOutPins) {
        if (pPin->HaveParallelOutputSequence())
            return true;
        CKzoItem* pItem = pPin->GetConnectedItem();
        if (pItem == nullptr)
            continue;
        if (pFirst == nullptr)
            pFirst = pItem;
        else if (pItem != pFirst)
            return true;
    }
    return false;
}

void CKzoItem::PropagateData(CKzoPin* pPin, int nValue, void* pData)
{
    if (pPin == nullptr)
        return;
    // A snapshot: an item executed here may rewire the diagram, which publishes a new list.
    const CKzoPin::ConnectionsPtr pConnections = pPin->ConnectionSnapshot();
    for (const CKzoPin::SConnectionInfo& info : *pConnections)
        PropagateToConnection(info.pItem, info.pPin, nValue, pData);
}

void CKzoItem::PropagateToConnection(CKzoItem* pItem, CKzoPin* pFarPin, int nValue, void* pData)
{
    CKzoItem* pConnected = pItem;
    CKzoPin* pConnectedPin = pFarPin;
    if (pItem == nullptr)
        return;
    if (ResolveFirstConnection(pItem, pFarPin) == KZO_CONNECTION_BACK_TO_ITEM) {
        pConnected->PropagateData(pConnectedPin, nValue, pData);
        return;
    }
    if (pItem == nullptr)
        return;
    if (!pItem->IsRealHWItem() && !pItem->IsSpecSettingsItem())
        pItem->Execute(pFarPin, nValue, pData);
}

// --- Finding pins named by documents ---

CKzoPin* CKzoItem::FindInputPin(int32_t nFileVersion, int32_t nID, EKzoPinType eType, const std::list<int>& subIDs)
{
    if (eType == 0) {
        if (nFileVersion >= kItemConnFirstVersionCountingAllInputs)
            return GetInputPin(nID);
        // Older files numbered the inputs without the pins of one type: shift the id past them.
        int32_t nWanted = nID;
        for (const auto& pPin : m_vecInPins) {
            if (pPin->GetType() == kPinDACHVAmpInput813)
                ++nWanted;
            if (pPin->GetId() == nWanted)
                return pPin.get();
        }
        return nullptr;
    }
    if (subIDs.empty() || !IsCompositeItem())
        return GetInputPinFromType(eType);
    return ItemConnFindContainerPin(m_vecInPins, eType, subIDs);
}

CKzoPin* CKzoItem::FindOutputPin(int32_t, int32_t nID, EKzoPinType eType, const std::list<int>& subIDs)
{
    if (eType == 0)
        return GetOutputPin(nID);
    if (subIDs.empty() || !IsCompositeItem())
        return GetOutputPinFromType(eType);
    return ItemConnFindContainerPin(m_vecOutPins, eType, subIDs);
}

bool CKzoItem::IsAllSubPinIDsMatching(const std::list<int>& a, const std::list<int>& b)
{
    return a == b;
}

void CKzoItem::WritePinDataToIhdl(CIHLFile& file, int32_t bCustom)
{
    if (m_pItemInfo)
        m_pItemInfo->WritePinListToIhdl(file, bCustom);
}
