// A state's share of a composite edit: what changed inside it while the composite's editing copy
// was open, and the same changes applied to the state of the same id in every instance.
#include <algorithm>
#include <list>
#include <vector>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "zam/TMConnector.h"

namespace App {

namespace {

// Null for a null pin as well as for a pin of another kind, because dynamic_cast passes null
// through.
CKzoPin* StatePinOf(CTMBlockPin* pPin)
{
    auto* pin = dynamic_cast<CKzoItemPin*>(pPin);
    return pin ? pin->GetKzoPin() : nullptr;
}

// The answer is -1 for a missing block, a block of another kind and an object without a model
// item.
int32_t StateIdOf(CTMBlock* pBlock)
{
    auto* object = dynamic_cast<CKzoItemObject*>(pBlock);
    return object && object->GetItem() ? object->GetItem()->GetId() : -1;
}

// Inputs and outputs are looked up separately, so the caller must say which side it means: the
// start of a connection is an output, its end an input.
CKzoPin* StatePinById(CKzoItem* pItem, int32_t nPinID, bool bInput)
{
    if (!pItem)
        return nullptr;
    return bInput ? pItem->GetInputPin(nPinID) : pItem->GetOutputPin(nPinID);
}

// Reduces a connector to four ids, in the order start item, start pin, end item, end pin, for
// example {12, 3, 15, 1}. Pointers from the editing copy mean nothing in another instance, but the
// ids match there. A part that cannot be resolved stays -1.
SConnectionInfo StateEnds(CTMConnector* pConnector)
{
    SConnectionInfo info{StateIdOf(pConnector->GetSourceBlock()), -1, StateIdOf(pConnector->GetTargetBlock()), -1};
    if (CKzoPin* pin = StatePinOf(pConnector->GetSourcePin()))
        info.nStartPinID = pin->GetId();
    if (CKzoPin* pin = StatePinOf(pConnector->GetTargetPin()))
        info.nEndPinID = pin->GetId();
    return info;
}

// Connections that lead only to container pins do not count as wiring, so such a pin is still
// treated as free.
bool IsStatePinWired(const CKzoPin* pPin)
{
    if (!pPin)
        return false;
    const auto connections = pPin->GetConnections();
    return std::any_of(connections.begin(), connections.end(),
                       [](const CKzoPin::SConnectionInfo& c) { return c.pPin && !c.pPin->IsContainerPin(); });
}

// The composite whose editing copy holds the state; null outside an edit.
CKzoCompositeItemObject* StateEditedComposite(const CKzoItemObject& object)
{
    CKzoModelDiagram* diagram = object.GetParentModel();
    if (!diagram || !diagram->IsEditingCopy())
        return nullptr;
    return dynamic_cast<CKzoCompositeItemObject*>(diagram->GetOwnerComposite());
}

}  // namespace

// Recorded only while a composite's editing copy is open. The map holds a reference, so the added
// object stays alive for as long as its entry does.
void CKzoStateItemObject::OnItemObjectAdded(CKzoItemObject* pObject)
{
    if (pObject && pObject->GetItem() && StateEditedComposite(*this))
        m_pChangeInfo->mapAddedItems[pObject->GetItem()->GetId()] = CTRefPtr<CKzoItemObject>(pObject);
}

// Keeps the record down to the net change. An item added and removed within the same edit leaves
// no entry, so instances never hear of it, while an item that was there before goes into
// mapRemovedItems by its id.
void CKzoStateItemObject::OnItemObjectRemoved(CKzoItemObject* pObject)
{
    if (!pObject || !pObject->GetItem() || !StateEditedComposite(*this))
        return;
    const int32_t id = pObject->GetItem()->GetId();
    auto& added = m_pChangeInfo->mapAddedItems;
    // The pointer is compared as well as the id, so that an entry made for a different object with
    // the same id is not cancelled by mistake.
    if (auto it = added.find(id); it != added.end() && it->second.Get() == pObject) {
        added.erase(it);
    } else {
        m_pChangeInfo->mapRemovedItems[id] = id;
        AddRemovedChildItemToUpdationInfo(pObject);
    }
    // Needed in both cases, since connectors added during the edit may end at the removed object
    // and could not be made again in an instance.
    RemoveRemovedChildItemFromUpdationInfo(pObject);
}

void CKzoStateItemObject::AddRemovedChildItemToUpdationInfo(CKzoItemObject* pObject)
{
    CKzoCompositeItemObject* composite = StateEditedComposite(*this);
    if (!composite)
        return;
    // Each connector into the removed item is reported to the composite as a removed connection.
    // The list is copied first, so the loop does not depend on the pin's own list during the
    // calls.
    for (const auto& pin : pObject->GetInPin()) {
        const std::vector<CTMConnector*> connectors = pin->GetConnectors();
        for (CTMConnector* connector : connectors)
            composite->OnChildConnectionRemoved(connector);
    }
    // An output that could show on the composite is reported as a removed pin. That covers its
    // connection too, so the separate entry for the connection is dropped.
    for (const auto& pin : pObject->GetOutPin()) {
        if (!CKzoUtility::IsPinExposibleToParentCompsoite(StatePinOf(pin.Get()), -1))
            continue;
        m_pChangeInfo->mapRemovedConnections.erase(pin.Get());
        composite->AddRemovedPinToUpdationInfo(pin.Get(), false);
    }
}

void CKzoStateItemObject::RemoveRemovedChildItemFromUpdationInfo(CKzoItemObject* pObject)
{
    // Both ends are checked, because the map's key names only the source pin and would miss
    // connectors that lead into the object.
    std::erase_if(m_pChangeInfo->mapAddedConnectors, [pObject](const auto& entry) {
        return entry.second->GetSourceBlock() == pObject || entry.second->GetTargetBlock() == pObject;
    });
}

// Finds the place where the connector belongs. With both ends in one state, that state records it,
// even if it is not this one. Otherwise the state at the target end gets one chance, and after
// that the composite takes it.
void CKzoStateItemObject::OnConnectorObjectAdded(CTMConnector* pConnector, bool bFlag)
{
    if (!pConnector || !StateEditedComposite(*this))
        return;
    auto* start = dynamic_cast<CKzoItemObject*>(pConnector->GetSourceBlock());
    auto* end = dynamic_cast<CKzoItemObject*>(pConnector->GetTargetBlock());
    CKzoStateItemObject* startState = start ? start->GetParentState() : nullptr;
    CKzoStateItemObject* endState = end ? end->GetParentState() : nullptr;
    if (startState && startState == endState) {
        startState->m_pChangeInfo->mapAddedConnectors[pConnector->GetSourcePin()] = CTRefPtr<CTMConnector>(pConnector);
        return;
    }
    // The call passes false, so the target's state cannot hand the connector on again and goes
    // straight to the composite.
    if (bFlag && endState) {
        endState->OnConnectorObjectAdded(pConnector, false);
        return;
    }
    if (CKzoCompositeItemObject* composite = StateEditedComposite(*this))
        composite->OnConnectorObjectAdded(pConnector, false);
}

// A connector made during this edit is simply forgotten. An older one is recorded by its ids,
// which are read from its ends, so this must run before the connector lets go of them.
void CKzoStateItemObject::OnConnectorObjectRemoved(CTMConnector* pConnector)
{
    if (!pConnector || !StateEditedComposite(*this))
        return;
    auto& added = m_pChangeInfo->mapAddedConnectors;
    if (auto it = added.find(pConnector->GetSourcePin()); it != added.end() && it->second.Get() == pConnector) {
        added.erase(it);
        return;
    }
    m_pChangeInfo->mapRemovedConnections[pConnector->GetSourcePin()] = StateEnds(pConnector);
}

// Reports only connections that start at an item older than this edit and at a pin that can show
// on the composite. Outputs of newly added items are gathered later by
// AddChildPinsToParentComposite.
void CKzoStateItemObject::OnChildConnectionAdded(CTMConnector* pConnector)
{
    CKzoCompositeItemObject* composite = StateEditedComposite(*this);
    const int32_t start = StateIdOf(pConnector->GetSourceBlock());
    if (composite && !m_pChangeInfo->mapAddedItems.count(start) &&
        CKzoUtility::IsPinExposibleToParentCompsoite(StatePinOf(pConnector->GetSourcePin()), -1))
        composite->AddAddedConObjInfoToUpdationInfo(pConnector->GetSourcePin(), pConnector);
}

// The counterpart of OnChildConnectionAdded, with the same two conditions, so that a pin reported
// when its connection was added is judged alike when the connection goes.
void CKzoStateItemObject::OnChildConnectionRemoved(CTMConnector* pConnector)
{
    CKzoCompositeItemObject* composite = StateEditedComposite(*this);
    const int32_t start = StateIdOf(pConnector->GetSourceBlock());
    if (composite && !m_pChangeInfo->mapAddedItems.count(start) &&
        CKzoUtility::IsPinExposibleToParentCompsoite(StatePinOf(pConnector->GetSourcePin()), -1))
        composite->AddRemovedConObjInfoToUpdationInfo(pConnector->GetSourcePin(), pConnector);
}

// A trial run of UpdateChildItems that changes nothing: it looks up the items, connections and
// pins that the recorded changes refer to. A new kind of change in UpdateChildItems needs its
// check here too.
bool CKzoStateItemObject::CanUpdateChildItems(CKzoStateItemObject& source)
{
    CKzoModelDiagram* diagram = GetParentModel();
    SStateItemObjectChangeInfo& change = source.GetChangeInfo();
    for (const auto& [id, unused] : change.mapRemovedItems) {
        if (!GetItemObject(id))
            return false;
    }
    for (const auto& [pin, connection] : change.mapRemovedConnections) {
        CKzoStateItemObject* owner = nullptr;
        if (!GetConnectorObject(connection, &owner) && !(diagram && diagram->GetConnectorObject(connection)))
            return false;
    }
    // An end may be an item that the same edit adds, which exists only in the source so far, or an
    // item already in this state and not about to be removed. With nestedOnly false the diagram is
    // searched as well.
    const auto endExists = [&](int32_t id, int32_t pinID, bool input, bool nestedOnly) {
        CKzoItemObject* here = nullptr;
        if (auto it = change.mapAddedItems.find(id); it != change.mapAddedItems.end())
            here = it->second.Get();
        else if (!change.mapRemovedItems.count(id))
            here = GetItemObject(id);
        if (!here && !nestedOnly && diagram)
            here = diagram->GetItemObject(id);
        return here && StatePinById(here->GetItem(), pinID, input);
    };
    // The start must lie inside this state, whereas the end may lie outside it. UpdateConnectors
    // draws the same line when it looks up the two items.
    for (const auto& [pin, connector] : change.mapAddedConnectors) {
        const SConnectionInfo ends = StateEnds(connector.Get());
        if (!endExists(ends.nStartItemID, ends.nStartPinID, false, true) ||
            !endExists(ends.nEndItemID, ends.nEndPinID, true, false))
            return false;
    }
    // Nested states carry their own change records, so each one is checked against its partner
    // here. A state added by the edit has no partner yet and is passed over.
    for (CTTreeNode* node = source.m_itemGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* nested = dynamic_cast<CKzoStateItemObject*>(node);
        if (!nested || !nested->GetItem() || change.mapAddedItems.count(nested->GetItem()->GetId()))
            continue;
        auto* mine = dynamic_cast<CKzoStateItemObject*>(GetItemObject(nested->GetItem()->GetId()));
        if (!mine || !mine->CanUpdateChildItems(*nested))
            return false;
    }
    return true;
}

// Replays the source's record on this state. The order matters: connections go while their items
// still exist, and new connectors are made last because they may join items cloned just before.
// Removals pass flag 0, so the replay is not itself recorded as an edit.
bool CKzoStateItemObject::UpdateChildItems(CKzoStateItemObject& source, CKzoCompositeItemObject* pComposite)
{
    CKzoModelDiagram* diagram = GetParentModel();
    SStateItemObjectChangeInfo& change = source.GetChangeInfo();
    // 1. The removed connections, here, in the enclosing state or in the diagram.
    for (const auto& [pin, connection] : change.mapRemovedConnections) {
        CKzoStateItemObject* owner = nullptr;
        if (CKzoConnectorObject* connector = GetConnectorObject(connection, &owner); connector && owner) {
            // The reference keeps the connector alive through its own removal, which takes it out
            // of the layer that held it.
            const CTRefPtr<CKzoConnectorObject> keep(connector);
            owner->RemoveChildObject(connector, 0);
        } else if (CKzoStateItemObject* parent = GetParentState();
                   parent && (connector = parent->GetConnectorObject(connection, &owner)) && owner) {
            const CTRefPtr<CKzoConnectorObject> keep(connector);
            owner->RemoveChildObject(connector, 0);
        } else if (diagram && (connector = diagram->GetConnectorObject(connection))) {
            const CTRefPtr<CKzoConnectorObject> keep(connector);
            diagram->RemoveChildObject(connector, 0);
        }
    }
    // 2. The removed items.
    for (const auto& [id, unused] : change.mapRemovedItems) {
        // Only direct children are searched, because RemoveChildObject refuses an object from a
        // deeper level, which GetItemObject could return.
        for (CTTreeNode* node = m_itemGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
            auto* object = dynamic_cast<CKzoItemObject*>(node);
            if (object && object->GetItem() && object->GetItem()->GetId() == id) {
                const CTRefPtr<CKzoItemObject> keep(object);
                RemoveChildObject(object, 0);
                // The node has left the list, so its sibling link must not be followed any
                // further.
                break;
            }
        }
    }
    // 3. The kept objects take the source's place and parameters.
    for (CTTreeNode* node = source.m_itemGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* from = dynamic_cast<CKzoItemObject*>(node);
        if (!from || !from->GetItem() || change.mapAddedItems.count(from->GetItem()->GetId()))
            continue;
        CKzoItemObject* here = nullptr;
        for (CTTreeNode* mine = m_itemGroup.GetFirstChild(); mine; mine = mine->GetNextSibling()) {
            auto* object = dynamic_cast<CKzoItemObject*>(mine);
            if (object && object->GetItem() && object->GetItem()->GetId() == from->GetItem()->GetId())
                here = object;
        }
        if (!here)
            continue;
        here->SetRect(from->GetRect());
        auto* nestedFrom = dynamic_cast<CKzoStateItemObject*>(from);
        auto* nestedHere = dynamic_cast<CKzoStateItemObject*>(here);
        // Each nested state replays its own record, which the loops of this level do not look
        // into.
        if (nestedFrom && nestedHere)
            nestedHere->UpdateChildItems(*nestedFrom, pComposite);
        here->CopyParameters(from, pComposite);
    }
    // 4. The added items, cloned with the copy's ids.
    std::vector<int32_t> ids;
    // Sorting fixes the order of cloning by id, for example 7, 12, 30, whatever order the map
    // yields, so the instances receive their items in the same sequence.
    for (const auto& [id, object] : change.mapAddedItems)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (const int32_t id : ids) {
        const CTRefPtr<CKzoItemObject>& object = change.mapAddedItems[id];
        // An id that is already present is skipped, so no item is cloned twice under one id.
        if (!object || GetItemObject(id))
            continue;
        CTRefPtr<CKzoItemObject> clone = object->Clone();
        if (!clone || !clone->GetItem())
            continue;
        // The clone must carry the id used in the editing copy, because connectors, later edits
        // and the pin lists all find it by that id.
        clone->GetItem()->SetId(id);
        clone->SetRect(object->GetRect());
        if (diagram)
            diagram->UpdateUID(id);
        m_itemGroup.AppendChild(*clone);
        // Appending places the drawn object, and this call places its model item in the container.
        // An item that the container already lists is not entered again.
        AddChildItem(clone->GetItem());
        clone->UpdatePinInfo();
        if (clone->GetItemType() == kItemCondition && diagram)
            diagram->CopyReferencedLoopItem(clone->GetItem());
        auto* nestedFrom = dynamic_cast<CKzoStateItemObject*>(object.Get());
        auto* nestedHere = dynamic_cast<CKzoStateItemObject*>(clone.Get());
        if (nestedFrom && nestedHere)
            nestedHere->UpdateChildItems(*nestedFrom, pComposite);
    }
    // 5. - 7.
    const bool connected = UpdateConnectors(source);
    AddChildPinsToParentComposite(source, pComposite);
    // The source's record stays for the next instance: the composite clears it once all took it.
    return connected;
}

// Rebuilds the source's added connectors between this state's own items, matched by id. It returns
// false at the first connector whose ends or pins cannot be found, and those made before it
// remain.
bool CKzoStateItemObject::UpdateConnectors(CKzoStateItemObject& source)
{
    CKzoModelDiagram* diagram = GetParentModel();
    for (const auto& [pin, connector] : source.GetChangeInfo().mapAddedConnectors) {
        const SConnectionInfo ends = StateEnds(connector.Get());
        CKzoItemObject* start = GetItemObject(ends.nStartItemID);
        if (!start)
            return false;
        CKzoItemObject* end = GetItemObject(ends.nEndItemID);
        // The end is looked for from the inside out: in this state, then in the enclosing state,
        // then in the diagram. This is what lets a connector leave the state.
        if (!end) {
            CKzoStateItemObject* parent = GetParentState();
            end = parent ? parent->GetItemObject(ends.nEndItemID) : nullptr;
        }
        if (!end && diagram)
            end = diagram->GetItemObject(ends.nEndItemID);
        if (!end)
            return false;
        CKzoPin* startPin = StatePinById(start->GetItem(), ends.nStartPinID, false);
        CKzoPin* endPin = StatePinById(end->GetItem(), ends.nEndPinID, true);
        CTMBlockPin* startObject = startPin ? start->GetItemPinFromKzoPin(startPin, false) : nullptr;
        CTMBlockPin* endObject = endPin ? end->GetItemPinFromKzoPin(endPin, true) : nullptr;
        if (!startObject || !endObject)
            return false;
        CTRefPtr<CKzoConnectorObject> made(new CKzoConnectorObject);
        made->SetStartControlOffset(connector->GetStartControlOffset());
        made->SetEndControlOffset(connector->GetEndControlOffset());
        made->SetSource(start, startObject);
        made->SetTarget(end, endObject);
        // The connector knows its ends from SetSource and SetTarget, but the pins keep lists of
        // their own and must be told separately.
        startObject->AddConnector(made.Get());
        endObject->AddConnector(made.Get());
        // So far only the drawn objects are joined; this joins the model items behind them.
        CKzoItem::ConnectItem(start->GetItem(), startPin, end->GetItem(), endPin);
        CKzoModelDiagram::SetConnProperties(CKzoModelDiagram::kProcedureSpace, *made, true, false);
        m_connectorGroup.AppendChild(*made);
    }
    return true;
}

// Offers the free outputs of the items just cloned to the composite, so it must run after the
// cloning and after UpdateConnectors. Without a composite there is nothing to offer them to.
void CKzoStateItemObject::AddChildPinsToParentComposite(CKzoStateItemObject& source, CKzoCompositeItemObject* pComposite)
{
    if (!pComposite)
        return;
    std::vector<CKzoCompositeItemObject::SPinRef> pins;
    std::vector<int32_t> ids;
    for (const auto& [id, object] : source.GetChangeInfo().mapAddedItems)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (const int32_t id : ids) {
        CKzoItemObject* here = GetItemObject(id);
        CKzoItemObject* from = source.GetChangeInfo().mapAddedItems[id].Get();
        if (!here || !from)
            continue;
        std::list<CKzoPin*> outputs;
        GetChildItemOutputPinList(*here, *from, outputs);
        for (CKzoPin* pin : outputs)
            pins.push_back({id, pin->GetId(), false});
    }
    pComposite->AddPins(pins);
}

// The source's pin decides whether an output is free, while the pin put in the list belongs to
// this state's object. The two are matched by pin id, and an output that the source lacks is left
// out.
void CKzoStateItemObject::GetChildItemOutputPinList(CKzoItemObject& object, CKzoItemObject& source,
                                                   std::list<CKzoPin*>& pins)
{
    if (!object.GetItem() || !source.GetItem())
        return;
    for (const auto& pin : object.GetItem()->GetOutputPins()) {
        CKzoPin* theirs = StatePinById(source.GetItem(), pin->GetId(), false);
        if (theirs && !IsStatePinWired(theirs) && CKzoUtility::IsPinExposibleToParentCompsoite(pin.get(), -1))
            pins.push_back(pin.get());
    }
}

// The lists run in parallel, the first item belonging to the first pin, so an entry is erased from
// both at once. Pins a, b, c with only b not exposable become a, c, and the items shrink in the
// same way. The walk ends with the shorter list.
void CKzoStateItemObject::GetSubCompositeOutputPins(std::list<CKzoPin*>& pins, std::list<CKzoItem*>& items)
{
    auto pin = pins.begin();
    auto item = items.begin();
    while (pin != pins.end() && item != items.end()) {
        if (CKzoUtility::IsPinExposibleToParentCompsoite(*pin, -1)) {
            ++pin;
            ++item;
        } else {
            pin = pins.erase(pin);
            item = items.erase(item);
        }
    }
}

}  // namespace App
