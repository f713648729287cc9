// Editing a composite: the inner diagram cloned into a copy its own form shows, every change of
// the copy recorded, and the record applied to the composite type (its file, palette entry, every
// instance and every composite holding one) or to this instance as a new type, or cancelled.
#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/LItemProfile.h"
#include "app/MainFormCallbacks.h"
#include "app/ModelEditorForm.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/PaletteItem.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Guid.h"
#include "zam/TDCanvas.h"
#include "zam/TDEvent.h"
#include "zam/TDSelectionTool.h"
#include "zam/TEventNode.h"
#include "zam/TMConnector.h"
#include "zam/Wnd.h"

namespace App {

namespace {

constexpr const wchar_t* kCaption = L"Lumo";

// Gives null for a null pin, for a pin object of another kind and for one already unbound from its
// model pin, so callers test the result before use.
CKzoPin* KzoPinOfObject(CTMBlockPin* pPin)
{
    auto* pin = dynamic_cast<CKzoItemPin*>(pPin);
    return pin ? pin->GetKzoPin() : nullptr;
}

CKzoItem* ItemOfBlock(CTMBlock* pBlock)
{
    auto* object = dynamic_cast<CKzoItemObject*>(pBlock);
    return object ? object->GetItem() : nullptr;
}

// The -1 for a missing or foreign block travels on into the connection records, where it serves as
// an end that names no item.
int32_t ItemIdOf(CTMBlock* pBlock)
{
    CKzoItem* item = ItemOfBlock(pBlock);
    return item ? item->GetId() : -1;
}

// The side has to be given with the id because input and output pins are looked up separately. A
// null item gives null, which lets callers chain a failed item lookup into this one.
CKzoPin* FindPin(CKzoItem* pItem, int32_t nPinID, bool bInput)
{
    if (!pItem)
        return nullptr;
    return bInput ? pItem->GetInputPin(nPinID) : pItem->GetOutputPin(nPinID);
}

// Whether a model pin has a connection other than to a container pin showing it.
bool IsWired(const CKzoPin* pPin)
{
    if (!pPin)
        return false;
    const auto connections = pPin->GetConnections();
    // A pin that is merely shown on the composite's block has a container pin at the other end.
    // Such a link does not count, so a shown pin still reads as free inside the diagram.
    return std::any_of(connections.begin(), connections.end(), [](const CKzoPin::SConnectionInfo& c) {
        return c.pPin && !c.pPin->IsContainerPin();
    });
}

// Describes a connector by item and pin ids instead of pointers. The copy's objects do not exist
// in the other instances, so ids are what lets a recorded connector be found or rebuilt there. An
// end without a model pin leaves its field at the default.
SConnectionInfo ConnectionOf(CTMConnector* pConnector)
{
    SConnectionInfo info;
    info.nStartItemID = ItemIdOf(pConnector->GetSourceBlock());
    info.nEndItemID = ItemIdOf(pConnector->GetTargetBlock());
    if (CKzoPin* pin = KzoPinOfObject(pConnector->GetSourcePin()))
        info.nStartPinID = pin->GetId();
    if (CKzoPin* pin = KzoPinOfObject(pConnector->GetTargetPin()))
        info.nEndPinID = pin->GetId();
    return info;
}

// The connector of the connection in the diagram or in any of its states.
CKzoConnectorObject* FindConnector(CKzoModelDiagram& diagram, const SConnectionInfo& connection)
{
    if (CKzoConnectorObject* connector = diagram.GetConnectorObject(connection))
        return connector;
    // Connectors inside a state are kept by the state, so the second search starts from the state
    // that holds the end item. An end item outside any state gives null.
    CKzoItemObject* end = diagram.GetItemObject(connection.nEndItemID);
    if (CKzoStateItemObject* state = end ? end->GetParentState() : nullptr) {
        CKzoStateItemObject* owner = nullptr;
        return state->GetConnectorObject(connection, &owner);
    }
    return nullptr;
}

// Repaints the canvas showing the diagram this block sits in, not the canvas of its inner diagram.
// A diagram without an open canvas is left alone.
void InvalidateCanvas(CKzoItemObject& object)
{
    CKzoModelDiagram* diagram = object.GetParentModel();
    CTDCanvas* canvas = diagram ? diagram->GetOwnerCanvas() : nullptr;
    if (canvas && canvas->GetWindow())
        canvas->GetWindow()->InvalidateRect(nullptr, TRUE);
}

}  // namespace

// --- Opening ---

CKzoModelDiagram* CKzoCompositeItemObject::BeginEditing()
{
    CKzoModelDiagram* parent = GetParentModel();
    // A composite inside another composite's editing copy cannot be opened for editing itself; the
    // user is told and the caller gets null, as it does when there is nothing to clone.
    if (parent && parent->IsEditingCopy()) {
        IMainFormCallbacks* form = GetMainFormCallbacks();
        GetUserDialogs().MessageBox(form ? form->MainWindow() : nullptr, kNestedEditRefused, kCaption,
                                    MB_OK | MB_ICONWARNING);
        return nullptr;
    }
    // Opening a second time hands back the running copy with its record intact. Cloning again
    // would lose the changes so far and register the listeners twice.
    if (m_pEditingCopy)
        return m_pEditingCopy.Get();
    if (!m_pInnerDiagram)
        return nullptr;
    // Counting is off while the clone's items are created, so a working copy does not use up
    // instances. The earlier setting is put back instead of a fixed 1, because a caller may
    // already have switched it off.
    const int32_t counting = CKzoItemManager::GetEnableInstacneCounting();
    CKzoItemManager::EnableInstacneCounting(0);
    CTRefPtr<CKzoModelDiagram> copy = m_pInnerDiagram->Clone();
    CKzoItemManager::EnableInstacneCounting(counting);
    if (!copy)
        return nullptr;
    copy->SetOwnerComposite(this);
    copy->SetTitle(m_pInnerDiagram->GetTitle());
    copy->SetPaletteName(m_pInnerDiagram->GetPaletteName());
    copy->SetEditingCopy(true);
    copy->SetModified(0);
    m_pEditingCopy = copy;
    // Listening starts only after the copy is set up and marked unmodified, so neither the cloning
    // nor the setup enters the change record.
    AddListener();
    return m_pEditingCopy.Get();
}

// Registers this block for both phases on the copy. RemoveListener has to mirror the same events
// and the same capture values, or a registration would outlive the edit.
void CKzoCompositeItemObject::AddListener()
{
    if (!m_pEditingCopy)
        return;
    for (const int capture : {1, 0}) {
        m_pEditingCopy->AddListener(CTDMutationEvent::ObjectAdded, *this, capture, 0);
        m_pEditingCopy->AddListener(CTDMutationEvent::ObjectRemoving, *this, capture, 0);
    }
}

void CKzoCompositeItemObject::RemoveListener()
{
    if (!m_pEditingCopy)
        return;
    for (const int capture : {1, 0}) {
        m_pEditingCopy->RemoveListener(CTDMutationEvent::ObjectAdded, *this, capture, 0);
        m_pEditingCopy->RemoveListener(CTDMutationEvent::ObjectRemoving, *this, capture, 0);
    }
}

int CKzoCompositeItemObject::HandleEvent(CTEvent& event)
{
    auto* mutation = dynamic_cast<CTMutationEvent*>(&event);
    // Without an editing copy there is nothing to record against, so the event goes to the base
    // class like any event that is not a mutation.
    if (!mutation || !m_pEditingCopy)
        return CKzoItemObject::HandleEvent(event);
    // Registered for both phases: an event aimed at a state is met capturing and bubbling, one
    // aimed at the copy itself only at its target. Each is taken once.
    if (event.GetEventPhase() == CTEvent::BUBBLING_PHASE)
        return 0;
    // The related node is the object being added or removed and the event's target is its parent.
    // The parent tells OnObjectAdded whether the object went into a state or into the copy itself.
    auto* object = dynamic_cast<CTDObject*>(static_cast<CTEventNode*>(mutation->GetRelatedNode()));
    auto* parent = dynamic_cast<CTDObject*>(event.GetTarget());
    const wchar_t* type = event.GetEventType();
    if (!object || !type)
        return 0;
    if (std::wcscmp(type, CTDMutationEvent::ObjectAdded) == 0)
        OnObjectAdded(parent, object);
    else if (std::wcscmp(type, CTDMutationEvent::ObjectRemoving) == 0)
        OnObjectRemoving(object);
    return 1;
}

// For a block inside another composite's editing copy, finds its counterpart by item id in that
// composite's inner diagram. The copy takes over the counterpart's name and composite file name on
// the way, so calling this is not free of side effects. With no counterpart the block answers
// itself.
CKzoCompositeItemObject* CKzoCompositeItemObject::GetOriginalItemObject()
{
    CKzoModelDiagram* parent = GetParentModel();
    auto* owner = parent && parent->IsEditingCopy() ? dynamic_cast<CKzoCompositeItemObject*>(parent->GetOwnerComposite())
                                                    : nullptr;
    CKzoModelDiagram* inner = owner ? owner->GetInnerDiagram() : nullptr;
    auto* original = inner && m_pItem ? dynamic_cast<CKzoCompositeItemObject*>(inner->GetItemObject(m_pItem->GetId()))
                                      : nullptr;
    if (!original)
        return this;
    CKzoCompItemInfo* info = original->GetCompItemInfo();
    if (info && original->GetItem() && m_pItem) {
        m_pItem->SetName(original->GetItem()->GetName());
        if (CKzoCompItemInfo* mine = GetCompItemInfo(); mine && mine != info)
            mine->m_strCompositeFileName = info->m_strCompositeFileName;
    }
    return original;
}

// --- Recording ---

CTMBlockPin* CKzoCompositeItemObject::SinglePin(CTMConnector* pConnector) const
{
    // The connector maps are keyed by the pin on this side. A pin on the other side can fan out to
    // several connectors, which would overwrite one another under one key.
    return IsInputSingleSide() ? pConnector->GetTargetPin() : pConnector->GetSourcePin();
}

CTMBlock* CKzoCompositeItemObject::SingleBlock(CTMConnector* pConnector) const
{
    return IsInputSingleSide() ? pConnector->GetTargetBlock() : pConnector->GetSourceBlock();
}

// Compares the object as well as the id, so a different block that happens to carry a recorded id
// is not taken for the added one.
bool CKzoCompositeItemObject::IsAddedInEdit(CTMBlock* pBlock) const
{
    const int32_t id = ItemIdOf(pBlock);
    const auto it = m_pChangeInfo->mapAddedItems.find(id);
    return it != m_pChangeInfo->mapAddedItems.end() && it->second.Get() == pBlock;
}

// Goes from a pin of the copy to the pin with the same item id and pin id in the inner diagram,
// which stays untouched during the edit. The result is null for items added in the edit, as the
// inner diagram has no such item yet.
CKzoPin* CKzoCompositeItemObject::OriginalInnerPin(CTMBlockPin* pCopyPin, bool bInput) const
{
    CKzoPin* pin = KzoPinOfObject(pCopyPin);
    CKzoItem* item = pin ? pin->GetOwner() : nullptr;
    if (!item || !m_pInnerDiagram)
        return nullptr;
    CKzoItemObject* original = m_pInnerDiagram->GetItemObject(item->GetId());
    return original ? FindPin(original->GetItem(), pin->GetId(), bInput) : nullptr;
}

void CKzoCompositeItemObject::OnObjectAdded(CTDObject* pParent, CTDObject* pObject)
{
    // Changes within a state belong to that state's own record, which CanApplyChange later checks
    // state by state. They are not entered in this block's maps.
    if (auto* state = dynamic_cast<CKzoStateItemObject*>(pParent)) {
        if (auto* object = dynamic_cast<CKzoItemObject*>(pObject))
            state->OnItemObjectAdded(object);
        else if (auto* connector = dynamic_cast<CTMConnector*>(pObject))
            state->OnConnectorObjectAdded(connector, true);
        return;
    }
    if (auto* object = dynamic_cast<CKzoItemObject*>(pObject)) {
        if (object->GetItem())
            m_pChangeInfo->mapAddedItems[object->GetItem()->GetId()] = CTRefPtr<CKzoItemObject>(object);
    } else if (auto* connector = dynamic_cast<CTMConnector*>(pObject)) {
        // Two separate records are made: the first settles what the new connector means for the
        // pins shown on the block, the second keeps the connector itself so that it can be rebuilt
        // in each instance.
        OnChildConnectionAdded(connector);
        OnConnectorObjectAdded(connector, true);
    }
    if (m_pEditingCopy)
        m_pEditingCopy->SetModified(1);
}

void CKzoCompositeItemObject::OnObjectRemoving(CTDObject* pObject)
{
    if (auto* object = dynamic_cast<CKzoItemObject*>(pObject)) {
        OnItemObjectRemoved(object);
    } else if (auto* connector = dynamic_cast<CTMConnector*>(pObject)) {
        OnChildConnectionRemoved(connector);
        OnConnectorObjectRemoved(connector);
    }
    if (m_pEditingCopy)
        m_pEditingCopy->SetModified(1);
}

// Adding and then removing an item within one edit must cancel out. An item 12 added in this edit
// simply leaves mapAddedItems, while an item 5 from the original diagram is entered in
// mapRemovedItems, to be removed from each instance later.
void CKzoCompositeItemObject::OnItemObjectRemoved(CKzoItemObject* pObject)
{
    if (!pObject->GetItem())
        return;
    const int32_t id = pObject->GetItem()->GetId();
    if (IsAddedInEdit(pObject)) {
        m_pChangeInfo->mapAddedItems.erase(id);
        // Connectors and exposed pins recorded for the vanished item have to go as well, or the
        // record would refer to an item that no instance will ever receive.
        RemoveRemovedChildItemFromUpdationInfo(pObject);
        return;
    }
    m_pChangeInfo->mapRemovedItems[id] = id;
    AddRemovedChildItemToUpdationInfo(pObject);
}

void CKzoCompositeItemObject::OnConnectorObjectAdded(CTMConnector* pConnector, bool)
{
    if (CTMBlockPin* pin = SinglePin(pConnector))
        m_pChangeInfo->mapAddedConnectors[pin] = CTRefPtr<CTMConnector>(pConnector);
}

void CKzoActionCompositeItemObject::OnConnectorObjectAdded(CTMConnector* pConnector, bool bFlag)
{
    auto* start = dynamic_cast<CKzoItemObject*>(pConnector->GetSourceBlock());
    auto* end = dynamic_cast<CKzoItemObject*>(pConnector->GetTargetBlock());
    CKzoStateItemObject* startState = start ? start->GetParentState() : nullptr;
    CKzoStateItemObject* endState = end ? end->GetParentState() : nullptr;
    if (!startState && !endState) {
        CKzoCompositeItemObject::OnConnectorObjectAdded(pConnector, bFlag);
        return;
    }
    // Across states the start's state keeps it; with no state at the start, nothing does.
    if (startState)
        startState->GetChangeInfo().mapAddedConnectors[pConnector->GetSourcePin()] = CTRefPtr<CTMConnector>(pConnector);
}

void CKzoCompositeItemObject::OnConnectorObjectRemoved(CTMConnector* pConnector)
{
    CTMBlockPin* pin = SinglePin(pConnector);
    if (!pin)
        return;
    auto& added = m_pChangeInfo->mapAddedConnectors;
    // The object is compared because a pin may have both records. If connector A on pin P is
    // removed and B is drawn on P, removing B drops only B's entry; A's removal, kept under the
    // same pin in the other map, still stands.
    if (auto it = added.find(pin); it != added.end() && it->second.Get() == pConnector) {
        added.erase(it);
        return;
    }
    // The ends are written down as ids now, while the connector still knows its blocks and pins.
    m_pChangeInfo->mapRemovedConnections[pin] = ConnectionOf(pConnector);
}

// Pins of an item added in this edit are skipped here. GetPinList looks at how they are wired when
// the change is applied, so recording them too would count them twice.
void CKzoCompositeItemObject::OnChildConnectionAdded(CTMConnector* pConnector)
{
    if (!IsAddedInEdit(SingleBlock(pConnector)))
        AddAddedConObjInfoToUpdationInfo(SinglePin(pConnector), pConnector);
}

void CKzoCompositeItemObject::OnChildConnectionRemoved(CTMConnector* pConnector)
{
    if (!IsAddedInEdit(SingleBlock(pConnector)))
        AddRemovedConObjInfoToUpdationInfo(SinglePin(pConnector), pConnector);
}

// A newly wired inner pin no longer needs a pin on the block. If the same edit had freed it, the
// pending exposure is withdrawn and nothing else changes; otherwise the container pin showing it
// is queued for removal. A pin that was not shown needs neither.
void CKzoCompositeItemObject::AddAddedConObjInfoToUpdationInfo(CTMBlockPin* pPin, CTMConnector* pConnector)
{
    if (!pPin)
        return;
    const bool input = IsInputSingleSide();
    auto& expose = input ? m_pChangeInfo->mapInputPinsToExpose : m_pChangeInfo->mapOutputPinsToExpose;
    if (expose.erase(pPin) > 0)
        return;
    CKzoPin* original = OriginalInnerPin(pPin, input);
    CTMBlockPin* own = input ? GetInputContainerItemPin(original) : GetOutputContainerItemPin(original);
    if (!own)
        return;
    auto* object = dynamic_cast<CKzoItemObject*>(SingleBlock(pConnector));
    (input ? m_pChangeInfo->mapInputPinsToRemove : m_pChangeInfo->mapOutputPinsToRemove)[own] =
        CTRefPtr<CKzoItemObject>(object);
    // The key is this instance's own pin object, which means nothing to other instances. The id
    // stored beside it is what they look their own container pin up by.
    if (CKzoPin* cont = KzoPinOfObject(own))
        m_pChangeInfo->mapContainerPinIDs[own] = cont->GetId();
}

// Mirror of the method above: a freed inner pin should appear on the block. If its container pin
// was only queued for removal in this edit, withdrawing that entry restores the earlier state.
void CKzoCompositeItemObject::AddRemovedConObjInfoToUpdationInfo(CTMBlockPin* pPin, CTMConnector* pConnector)
{
    if (!pPin)
        return;
    const bool input = IsInputSingleSide();
    CKzoPin* original = OriginalInnerPin(pPin, input);
    CTMBlockPin* own = input ? GetInputContainerItemPin(original) : GetOutputContainerItemPin(original);
    auto& remove = input ? m_pChangeInfo->mapInputPinsToRemove : m_pChangeInfo->mapOutputPinsToRemove;
    if (own && remove.erase(own) > 0) {
        m_pChangeInfo->mapContainerPinIDs.erase(own);
        return;
    }
    // Still shown on the block: nothing to expose.
    if (own)
        return;
    auto* object = dynamic_cast<CKzoItemObject*>(SingleBlock(pConnector));
    (input ? m_pChangeInfo->mapInputPinsToExpose : m_pChangeInfo->mapOutputPinsToExpose)[pPin] =
        CTRefPtr<CKzoItemObject>(object);
}

// Records what removing an original item does to the pins shown on the block. Where item A feeds
// an input of item B and inputs are the single side, removing A frees B's input, so that pin is
// queued for exposure on the block, unless B was itself added in this edit or the pin is already
// shown.
void CKzoCompositeItemObject::AddRemovedChildItemToUpdationInfo(CKzoItemObject* pObject)
{
    const bool input = IsInputSingleSide();
    // The single side's pins forget their removed connection; the other side's connectors
    // are reported as removed child connections, unwiring their far ends.
    for (const auto& pin : input ? pObject->GetInPin() : pObject->GetOutPin()) {
        m_pChangeInfo->mapRemovedConnections.erase(pin.Get());
        AddRemovedPinToUpdationInfo(pin.Get(), input);
    }
    for (const auto& pin : input ? pObject->GetOutPin() : pObject->GetInPin()) {
        AddRemovedPinToUpdationInfo(pin.Get(), !input);
        const std::vector<CTMConnector*> connectors = pin->GetConnectors();
        for (CTMConnector* connector : connectors)
            OnChildConnectionRemoved(connector);
    }
}

// Withdraws a pending exposure of the pin and, where the block shows it, notes the container pin
// by id so that RemovePins can take it off every updated instance.
void CKzoCompositeItemObject::AddRemovedPinToUpdationInfo(CTMBlockPin* pPin, bool bInput)
{
    if (!pPin)
        return;
    // Only pins of the single side are ever entered in the exposure maps, so the other side has
    // nothing to withdraw.
    if (bInput == IsInputSingleSide())
        (bInput ? m_pChangeInfo->mapInputPinsToExpose : m_pChangeInfo->mapOutputPinsToExpose).erase(pPin);
    CKzoPin* original = OriginalInnerPin(pPin, bInput);
    CTMBlockPin* own = bInput ? GetInputContainerItemPin(original) : GetOutputContainerItemPin(original);
    if (CKzoPin* cont = KzoPinOfObject(own))
        (bInput ? m_pChangeInfo->mapRemovedInputContPins : m_pChangeInfo->mapRemovedOutputContPins)[cont->GetId()] =
            CTRefPtr<CTMBlockPin>(own);
    InvalidateCanvas(*this);
}

void CKzoCompositeItemObject::RemoveRemovedChildItemFromUpdationInfo(CKzoItemObject* pObject)
{
    auto& added = m_pChangeInfo->mapAddedConnectors;
    // A leftover connector would block the whole change: its end is neither among the added items
    // nor in the inner diagram, so CanApplyChange would answer false for every instance.
    std::erase_if(added, [pObject](const auto& entry) {
        return entry.second->GetSourceBlock() == pObject || entry.second->GetTargetBlock() == pObject;
    });
    for (auto* map : {&m_pChangeInfo->mapInputPinsToExpose, &m_pChangeInfo->mapOutputPinsToExpose})
        std::erase_if(*map, [pObject](const auto& entry) { return entry.second.Get() == pObject; });
}

// Starts the record afresh in this block and in the copy's states. It must come after the record
// has been applied or cancelled, since both read these maps.
void CKzoCompositeItemObject::ClearUpdationInfo()
{
    m_pChangeInfo->Clear();
    if (!m_pEditingCopy)
        return;
    // The states' records too, nested ones included.
    const auto clear = [](CTDGroupObject& layer, const auto& self) -> void {
        // The lambda receives itself as an argument because it cannot name itself; that is how it
        // descends into a state's item layer to reach states within states.
        for (CTTreeNode* node = layer.GetFirstChild(); node; node = node->GetNextSibling()) {
            if (auto* state = dynamic_cast<CKzoStateItemObject*>(node)) {
                state->GetChangeInfo().Clear();
                self(state->GetItemLayer(), self);
            }
        }
    };
    clear(m_pEditingCopy->GetBlockLayer(), clear);
}

// --- Cancelling ---

void CKzoCompositeItemObject::CancelChangesToCompositeItem()
{
    if (m_pEditingCopy) {
        // Works on a copy of the map: if the listeners are still registered, each removal comes
        // back through OnItemObjectRemoved and erases the entry being visited. The copied
        // references also keep the items alive during removal.
        const auto added = m_pChangeInfo->mapAddedItems;
        for (const auto& [id, object] : added) {
            if (object && object->GetParentNode())
                m_pEditingCopy->RemoveObject(object.Get(), 0);
        }
    }
    // Has to run before the record is cleared, because it reads the removed item ids from it.
    CancelChildItemRemoval();
    ClearUpdationInfo();
}

// Takes back the use counts of original items deleted in the copy. With a use count of 3, deleting
// one in the copy brings it to 2, and cancelling raises it to 3 again. An info whose limit is -1
// is left alone.
void CKzoCompositeItemObject::CancelChildItemRemoval()
{
    if (!m_pInnerDiagram)
        return;
    for (const auto& [id, unused] : m_pChangeInfo->mapRemovedItems) {
        CKzoItemObject* original = m_pInnerDiagram->GetItemObject(id);
        CKzoItemInfo* info = original && original->GetItem() ? original->GetItem()->GetItemInfo() : nullptr;
        // The copy's item gave its use back when it went.
        if (info && info->m_nInstanceLimit != -1)
            ++info->m_nUseCount;
    }
}

// --- Applying ---

void CKzoCompositeItemObject::UpdateInstancesOfThisType(bool bAllInstances)
{
    if (!m_pEditingCopy)
        return;
    // For a single instance the new type is created first, because that switches this block over
    // to it. The recorded changes then go only to this block, or to its counterpart when it sits
    // in an editing copy.
    if (!bAllInstances) {
        if (UpdateCompositeItemInfo(true))
            GetOriginalItemObject()->UpdateThisCompositeItemInstance(*m_pEditingCopy, *m_pChangeInfo);
        ClearUpdationInfo();
        return;
    }
    if (!UpdateCompositeItemInfo(false)) {
        ClearUpdationInfo();
        return;
    }
    // The key is read only after UpdateCompositeItemInfo, which has given the type a new GUID and
    // collected the instances under it.
    const std::wstring key = platform::GuidToString(m_guidComposite);
    std::vector<CKzoCompositeItemObject*> instances;
    if (auto it = m_mapInstances.find(key); it != m_mapInstances.end())
        instances.assign(it->second.lstInstances.begin(), it->second.lstInstances.end());
    // The edited block must take part even if the search did not list it, for example because
    // there is no main form to do the searching.
    if (std::find(instances.begin(), instances.end(), this) == instances.end())
        instances.insert(instances.begin(), this);
    // Holds every instance for the rest of the method, since updating one block can take objects
    // out of diagrams while the plain pointers in the list are still to be visited.
    std::vector<CTRefPtr<CKzoItemObject>> keep(instances.begin(), instances.end());
    for (CKzoCompositeItemObject* instance : instances)
        instance->UpdateThisCompositeItemInstance(*m_pEditingCopy, *m_pChangeInfo);
    // Holders are rewritten only after all instances have been updated, because their files are
    // made from diagrams containing those instances. The set is shared across the loop, so a
    // holder type met through several instances is written once.
    std::set<const CKzoItemInfo*> done;
    for (CKzoCompositeItemObject* instance : instances)
        instance->UpdateAllParentCompositeItem(done);
    m_mapInstances.clear();
    ClearUpdationInfo();
}

// Prepares the type side of a change before any diagram is touched. With bNewType a free name is
// found and a new type created for this block; otherwise the existing type is rewritten under a
// new GUID. False means that the instances must not be updated.
bool CKzoCompositeItemObject::UpdateCompositeItemInfo(bool bNewType)
{
    CKzoCompItemInfo* info = GetCompItemInfo();
    CLItemProfile* palette = GetProfile();
    if (!info || !palette || !m_pEditingCopy)
        return false;
    IMainFormCallbacks* form = GetMainFormCallbacks();
    const EKzoItemType type = m_pEditingCopy->GetDiagramType() == CKzoModelDiagram::kProcedureSpace
                                  ? kItemActionComposite
                                  : kItemHWComposite;
    if (bNewType) {
        // CeateNewCompositeItemInfo repeats this comparison to choose where the entry goes. The
        // two must agree, or the name would be checked for duplicates in one group and filed in
        // another.
        const std::wstring group = palette->GetPaletteName() != m_pEditingCopy->GetPaletteName()
                                       ? CLItemProfile::kScanHeadsGroup
                                       : CLItemProfile::kLumoCompositeGroup;
        const std::wstring proposal = palette->GetUniqueCompName(*info, group);
        std::wstring name;
        // Asks until the name is both unused in the group and valid as a composite name. An empty
        // answer stands for the proposal, so leaving the name dialog does not abandon the new
        // type.
        for (;;) {
            name = form ? form->AskCompositeItemName(info->m_strDisplayName, proposal) : proposal;
            if (name.empty())
                name = proposal;
            if (!palette->IsItemPresent(name, group, info->m_eItemType) && CLItemProfile::IsValidCompositeName(name))
                break;
            GetUserDialogs().MessageBox(form ? form->MainWindow() : nullptr,
                                        L"The composite item " + name + L" already exists.\nPlease provide another name.",
                                        kCaption, MB_OK | MB_ICONEXCLAMATION);
        }
        return CeateNewCompositeItemInfo(name, type);
    }
    // The type gets a fresh GUID; the instances met on the way are collected under it.
    palette->RemoveItemInfoFromMap(info);
    // The info is out of the palette's map while its GUID changes and is put back once the new
    // value is set.
    info->m_guidComposite = platform::NewGuid();
    m_guidComposite = info->m_guidComposite;
    m_mapInstances.clear();
    if (form)
        form->FindAndReplaceCompositeItemGUID(info, info->m_guidComposite, m_mapInstances);
    palette->AddItemInfoToMap(info);
    if (!UpdateExistingCompositeItemInfo(type))
        return false;
    // The holders' stored pin infos are extended before any instance is updated, because AddPin
    // later takes the next stored info when a holder gains a pin. It relies on m_mapInstances
    // having just been filled.
    UpdateAllParentCompositeItemInfo(*m_pChangeInfo);
    return true;
}

// Rewrites the palette's info from the editing copy and the change record, then tells the main
// form. The info's caption, not its item type, decides which of the two notifications is sent; the
// item type only sets the action flag.
bool CKzoCompositeItemObject::UpdateExistingCompositeItemInfo(int32_t nType)
{
    CKzoCompItemInfo* info = GetCompItemInfo();
    CLItemProfile* palette = GetProfile();
    if (!info || !palette || !m_pEditingCopy)
        return false;
    if (!palette->UpdateCompositeItemInfo(*m_pEditingCopy, *info, m_pChangeInfo.get()))
        return false;
    if (IMainFormCallbacks* form = GetMainFormCallbacks()) {
        const bool action = nType == kItemActionComposite;
        if (info->m_strCaption == kIHLComposite)
            form->OnUpdateIHLCompositeItem(info, action);
        else
            form->OnUpdateLumoCompositeItem(info, action);
    }
    return true;
}

// Turns the edited copy into a type of its own: file first, then palette item, then palette entry,
// and this block is rebound only once the entry exists. The changes themselves are applied
// afterwards by the caller.
bool CKzoCompositeItemObject::CeateNewCompositeItemInfo(const std::wstring& strName, int32_t nType)
{
    CKzoCompItemInfo* oldInfo = GetCompItemInfo();
    CLItemProfile* palette = GetProfile();
    if (!oldInfo || !palette || !m_pEditingCopy || !m_pItem)
        return false;
    const bool scanHeads = palette->GetPaletteName() != m_pEditingCopy->GetPaletteName();
    const std::wstring group = scanHeads ? CLItemProfile::kScanHeadsGroup : CLItemProfile::kLumoCompositeGroup;
    m_pEditingCopy->SetTitle(strName);
    // The inner diagram takes the new title too, since it remains this block's content after the
    // copy is dropped.
    if (m_pInnerDiagram)
        m_pInnerDiagram->SetTitle(strName);
    if (!CLItemProfile::CreateCompositeItemFileFromModel(*m_pEditingCopy, true))
        return false;
    // EndEditing runs the update with counting off, so it is switched on just for creating the
    // palette item and then returned to the caller's setting, on failure as well.
    const int32_t counting = CKzoItemManager::GetEnableInstacneCounting();
    CKzoItemManager::EnableInstacneCounting(1);
    std::unique_ptr<CPaletteItem> made =
        palette->CreateCompositePaletteItem(*m_pEditingCopy, static_cast<EKzoItemType>(nType), true, *oldInfo,
                                            *m_pChangeInfo);
    CKzoItemManager::EnableInstacneCounting(counting);
    if (!made)
        return false;
    auto* info = dynamic_cast<CKzoCompItemInfo*>(made->GetItemInfo());
    if (!info)
        return false;
    info->m_strCaption = kLumoComposite;
    // Ownership of the palette item moves into UpdatePaletteGroup on the next step. This reference
    // keeps the info alive until the block's item has been given it.
    const CClassRefPtr<CKzoItemInfo> keepInfo(info);
    CPaletteItem* entry = palette->UpdatePaletteGroup(std::move(made), group, true);
    if (!entry)
        return false;
    CKzoModelDiagram* parent = GetParentModel();
    IModelEditorForm* editor = parent && parent->GetEditorForm() ? parent->GetEditorForm() : m_pEditorForm;
    if (editor) {
        // A scan head composite is announced through both calls, any other composite through the
        // second alone.
        if (scanHeads)
            editor->OnAddMSConfCompositeItem(entry);
        editor->OnAddLumoCompositeItem(entry);
    }
    // This instance is one of the new type now.
    m_pItem->SetItemInfo(info);
    MoveCountedInstance(info);
    m_guidComposite = info->m_guidComposite;
    m_pItem->SetName(strName);
    return true;
}

// Rehearses the whole record against this instance without changing anything. Each id must resolve
// here before UpdateThisCompositeItemInstance starts, so a mismatched instance is left as it was
// instead of being half updated.
bool CKzoCompositeItemObject::CanApplyChange(CKzoModelDiagram& source, SCompItemObjectChangeInfo& change)
{
    auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get());
    CKzoModelDiagram* inner = m_pInnerDiagram.Get();
    if (!composite || !inner)
        return false;
    const auto hasContPin = [composite](int32_t id, bool input) {
        for (const auto& pin : input ? composite->GetInputPins() : composite->GetOutputPins()) {
            if (pin && pin->GetId() == id)
                return true;
        }
        return false;
    };
    for (const auto& [id, unused] : change.mapRemovedItems) {
        if (!inner->GetItemObject(id))
            return false;
    }
    for (const auto& [id, pin] : change.mapRemovedInputContPins) {
        if (!hasContPin(id, true))
            return false;
    }
    for (const auto& [id, pin] : change.mapRemovedOutputContPins) {
        if (!hasContPin(id, false))
            return false;
    }
    for (const auto* map : {&change.mapInputPinsToRemove, &change.mapOutputPinsToRemove}) {
        const bool input = map == &change.mapInputPinsToRemove;
        for (const auto& [pin, object] : *map) {
            // The pin object in the key belongs to the edited block, so the check goes by its
            // stored container pin id. An entry without an id fails the whole check.
            const auto id = change.mapContainerPinIDs.find(pin);
            if (id == change.mapContainerPinIDs.end() || !hasContPin(id->second, input))
                return false;
        }
    }
    // These keys are pins of the editing copy. They are matched here by item id and pin id, and
    // the item must already exist in this instance; pins of added items reach the block through
    // GetPinList instead.
    for (const auto* map : {&change.mapInputPinsToExpose, &change.mapOutputPinsToExpose}) {
        const bool input = map == &change.mapInputPinsToExpose;
        for (const auto& [pin, object] : *map) {
            CKzoPin* innerPin = KzoPinOfObject(pin);
            CKzoItemObject* here = object && object->GetItem() ? inner->GetItemObject(object->GetItem()->GetId()) : nullptr;
            if (!innerPin || !here || !FindPin(here->GetItem(), innerPin->GetId(), input))
                return false;
        }
    }
    for (const auto& [pin, connection] : change.mapRemovedConnections) {
        if (!FindConnector(*inner, connection))
            return false;
    }
    // An end of a new connector may lie on an item added by the same change, whose pins are
    // checked on the copy's object, or on an item that stays. An end on a removed item fails.
    const auto endExists = [&](int32_t id, int32_t pinID, bool input) {
        CKzoItemObject* here = nullptr;
        if (auto it = change.mapAddedItems.find(id); it != change.mapAddedItems.end())
            here = it->second.Get();
        else if (change.mapRemovedItems.count(id) == 0)
            here = inner->GetItemObject(id);
        return here && FindPin(here->GetItem(), pinID, input);
    };
    for (const auto& [pin, connector] : change.mapAddedConnectors) {
        const SConnectionInfo ends = ConnectionOf(connector.Get());
        if (!endExists(ends.nStartItemID, ends.nStartPinID, false) || !endExists(ends.nEndItemID, ends.nEndPinID, true))
            return false;
    }
    // The states' own records, against the states of the same ids here.
    for (CTTreeNode* node = source.GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* state = dynamic_cast<CKzoStateItemObject*>(node);
        // States added in the edit have no counterpart here yet; they are cloned as added items,
        // so there is nothing to compare.
        if (!state || !state->GetItem() || change.mapAddedItems.count(state->GetItem()->GetId()))
            continue;
        auto* mine = dynamic_cast<CKzoStateItemObject*>(inner->GetItemObject(state->GetItem()->GetId()));
        if (!mine || !mine->CanUpdateChildItems(*state))
            return false;
    }
    return true;
}

// Replays the record on this instance in a fixed order: block pins off, items off, items in,
// connectors off, connectors in, block pins on. Later steps find their objects by the ids that
// earlier ones settled. Called for the edited block and for every other instance alike.
bool CKzoCompositeItemObject::UpdateThisCompositeItemInstance(CKzoModelDiagram& source,
                                                               SCompItemObjectChangeInfo& change)
{
    if (!CanApplyChange(source, change)) {
        if (IMainFormCallbacks* form = GetMainFormCallbacks())
            form->AddOutputLines(L"Composite instance " + GetName() + L" could not be updated");
        return false;
    }
    auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get());
    CKzoModelDiagram& inner = *m_pInnerDiagram;
    // Keeps this block alive to the end of the method, whatever the removals and notifications
    // below release.
    const CTRefPtr<CKzoItemObject> keepThis(this);
    // Container pins refer to pins of inner items, so they are taken off while those items are
    // still in place.
    RemovePins(change);
    for (const auto& [id, unused] : change.mapRemovedItems) {
        if (CKzoItemObject* object = inner.GetItemObject(id)) {
            // The item is first struck from the composite's list and then removed from the
            // diagram; the reference keeps the object valid across both.
            const CTRefPtr<CKzoItemObject> keep(object);
            composite->UpdateCompositeItemList(object->GetItem(), true);
            inner.RemoveObject(object, 0);
        }
    }
    std::vector<int32_t> addedIds;
    for (const auto& [id, object] : change.mapAddedItems)
        addedIds.push_back(id);
    // Ascending ids give each instance the same order of insertion. GetPinList sorts in the same
    // way, so new pins follow the same sequence.
    std::sort(addedIds.begin(), addedIds.end());
    for (const int32_t id : addedIds) {
        const CTRefPtr<CKzoItemObject>& object = change.mapAddedItems[id];
        // An item already present under this id is not cloned a second time.
        if (!object || inner.GetItemObject(id))
            continue;
        CTRefPtr<CKzoItemObject> clone = object->Clone();
        if (!clone || !clone->GetItem())
            continue;
        // The clone must carry the recorded id, since the connectors and pins below are looked up
        // by it. Each instance gets its own clone; the object in the record stays in the copy.
        clone->GetItem()->SetId(id);
        clone->SetRect(object->GetRect());
        inner.UpdateUID(id);
        inner.GetBlockLayer().AppendChild(*clone);
        inner.AddChildItem(clone->GetItem());
        composite->UpdateCompositeItemList(clone->GetItem(), false);
        clone->UpdatePinInfo();
    }
    // Where the copy placed the block's content, kept for the layout that follows.
    m_nCopyX = static_cast<int32_t>(source.GetRect().X);
    m_nCopyY = static_cast<int32_t>(source.GetRect().Y);
    inner.UpdateItemObjects(source, this);
    // Old connectors go before new ones arrive. When a pin is rewired from A to B, it is in both
    // maps, and taking A away first frees the pin for B.
    for (const auto& [pin, connection] : change.mapRemovedConnections) {
        if (CKzoConnectorObject* connector = FindConnector(inner, connection)) {
            const CTRefPtr<CKzoConnectorObject> keep(connector);
            inner.RemoveObject(connector, 0);
        }
    }
    for (const auto& [pin, connector] : change.mapAddedConnectors) {
        // The recorded connector joins objects of the copy. Its ends are translated to ids and
        // then to this instance's own items, pins and pin objects.
        const SConnectionInfo ends = ConnectionOf(connector.Get());
        CKzoItemObject* start = inner.GetItemObject(ends.nStartItemID);
        CKzoItemObject* end = inner.GetItemObject(ends.nEndItemID);
        CKzoPin* startPin = start ? FindPin(start->GetItem(), ends.nStartPinID, false) : nullptr;
        CKzoPin* endPin = end ? FindPin(end->GetItem(), ends.nEndPinID, true) : nullptr;
        CTMBlockPin* startObject = startPin ? start->GetItemPinFromKzoPin(startPin, false) : nullptr;
        CTMBlockPin* endObject = endPin ? end->GetItemPinFromKzoPin(endPin, true) : nullptr;
        // The model connection is made first and 0 means success. If it is refused, or an end is
        // missing, no connector is drawn, so the picture does not show a link that the model
        // lacks.
        if (!startObject || !endObject || CKzoItem::ConnectItem(start->GetItem(), startPin, end->GetItem(), endPin) != 0)
            continue;
        CTRefPtr<CKzoConnectorObject> made(new CKzoConnectorObject);
        made->SetSource(start, startObject);
        made->SetTarget(end, endObject);
        startObject->AddConnector(made.Get());
        endObject->AddConnector(made.Get());
        made->SetStartControlOffset(connector->GetStartControlOffset());
        made->SetEndControlOffset(connector->GetEndControlOffset());
        CKzoModelDiagram::SetConnProperties(inner.GetDiagramType(), *made, true,
                                            inner.GetDiagramType() != CKzoModelDiagram::kProcedureSpace &&
                                                CKzoModelDiagram::IsHwConnection(start->GetItem(), startPin,
                                                                                 end->GetItem(), endPin));
        inner.GetConnectorLayer().AppendChild(*made);
    }
    // Comes last because AddPins looks the inner items up in this instance, where the added ones
    // must already be in place.
    std::vector<SPinRef> pins;
    GetPinList(source, change, pins);
    AddPins(pins);
    ReOrderItemPins();
    m_rect.Width = 10;
    m_rect.Height = 10;
    UpdatePinPosition();
    InvalidateCanvas(*this);
    if (IMainFormCallbacks* form = GetMainFormCallbacks())
        form->OnUpdateCompositeItem(this);
    return true;
}

// Passes an update down through nested diagrams. A block of the same type as the source replays
// the source's record; any other block hands the call to its inner diagram. The source must still
// have its editing copy, and it skips itself.
void CKzoCompositeItemObject::UpdateCompositeItemInstance(CKzoItemObject* pSource)
{
    auto* source = dynamic_cast<CKzoCompositeItemObject*>(pSource);
    if (source && source != this && source->GetEditingCopy() && GetCompItemInfo() == source->GetCompItemInfo()) {
        UpdateThisCompositeItemInstance(*source->GetEditingCopy(), source->GetChangeInfo());
        return;
    }
    if (m_pInnerDiagram)
        m_pInnerDiagram->UpdateCompositeItemInstance(pSource);
}

// Climbs from this block through the composites holding it and rewrites each type's file and
// palette entry from the diagram that now contains the updated block.
void CKzoCompositeItemObject::UpdateAllParentCompositeItem(std::set<const CKzoItemInfo*>& done)
{
    CKzoModelDiagram* parent = GetParentModel();
    auto* holder = parent ? dynamic_cast<CKzoCompositeItemObject*>(parent->GetOwnerComposite()) : nullptr;
    // The climb ends at the outermost diagram, and also at an editing copy, whose content reaches
    // its type only when that edit is applied.
    if (!holder || parent->IsEditingCopy())
        return;
    CKzoCompItemInfo* info = holder->GetCompItemInfo();
    CLItemProfile* palette = holder->GetProfile();
    if (info && palette && done.insert(info).second) {
        // The composite's file from its inner diagram; the palette written unless an experiment's.
        palette->UpdateCompositeItemInfo(*parent, *info);
        if (IMainFormCallbacks* form = GetMainFormCallbacks()) {
            const bool action = info->m_eItemType == kItemActionComposite;
            if (info->m_strCaption == kIHLComposite)
                form->OnUpdateIHLCompositeItem(info, action);
            else
                form->OnUpdateLumoCompositeItem(info, action);
        }
        InvalidateCanvas(*holder);
    }
    // Climbs on even if this holder's type was already written, because another instance of that
    // type may sit in a different outer composite.
    holder->UpdateAllParentCompositeItem(done);
}

// Covers only the direct holders of the collected instances, each type once. Three instances held
// by two blocks of one type lead to a single extension of that type's pin infos; a second would
// add the same pins again.
void CKzoCompositeItemObject::UpdateAllParentCompositeItemInfo(SCompItemObjectChangeInfo& change)
{
    std::set<const CKzoItemInfo*> done;
    for (const auto& [key, entry] : m_mapInstances) {
        for (CKzoCompositeItemObject* instance : entry.lstInstances) {
            CKzoModelDiagram* parent = instance->GetParentModel();
            auto* holder = parent ? dynamic_cast<CKzoCompositeItemObject*>(parent->GetOwnerComposite()) : nullptr;
            CKzoCompItemInfo* info = holder ? holder->GetCompItemInfo() : nullptr;
            if (!info || !done.insert(info).second)
                continue;
            int32_t inputs = 0;
            int32_t outputs = 0;
            CLItemProfile::AddNewPinInfoFromChildComposite(*info, change, true, inputs, outputs);
        }
    }
}

// True if this block or any composite found below it through the inner diagrams has an editing
// copy.
bool CKzoCompositeItemObject::IsItemUsedInOpenedWindow() const
{
    if (m_pEditingCopy)
        return true;
    if (!m_pInnerDiagram)
        return false;
    for (CTTreeNode* node = m_pInnerDiagram->GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* composite = dynamic_cast<CKzoCompositeItemObject*>(node); composite && composite->IsItemUsedInOpenedWindow())
            return true;
    }
    return false;
}

// --- Pins ---

void CKzoCompositeItemObject::GetPinList(CKzoModelDiagram& source, SCompItemObjectChangeInfo& change,
                                         std::vector<SPinRef>& pins)
{
    // Pins on the single side are shown only while unwired; pins on the other side are always
    // shown, since they can take further connections. An added item with two inputs, one of them
    // wired, and one output gives two entries when inputs are the single side: the free input and
    // the output.
    const bool hardware = IsInputSingleSide();
    std::vector<int32_t> ids;
    for (const auto& [id, object] : change.mapAddedItems)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (const int32_t id : ids) {
        CKzoItemObject* object = source.GetItemObject(id);
        CKzoItem* item = object ? object->GetItem() : nullptr;
        if (!item)
            continue;
        for (const auto& pin : item->GetInputPins()) {
            if (!hardware || !IsWired(pin.get()))
                pins.push_back({id, pin->GetId(), true});
        }
        for (const auto& pin : item->GetOutputPins()) {
            if (hardware || !IsWired(pin.get()))
                pins.push_back({id, pin->GetId(), false});
        }
    }
    // Then come the pins of existing items whose connector was removed in the edit. They all lie
    // on the single side, so the side flag is the same for each.
    const auto& expose = hardware ? change.mapInputPinsToExpose : change.mapOutputPinsToExpose;
    for (const auto& [pin, object] : expose) {
        CKzoPin* innerPin = KzoPinOfObject(pin);
        if (innerPin && object && object->GetItem())
            pins.push_back({object->GetItem()->GetId(), innerPin->GetId(), hardware});
    }
}

void CKzoCompositeItemObject::AddPins(const std::vector<SPinRef>& pins)
{
    if (!m_pInnerDiagram || pins.empty())
        return;
    // Existing pins take their selection and position from the type's stored infos before new ones
    // are appended behind them.
    UpdateExistingPinWithPinInfo(true);
    UpdateExistingPinWithPinInfo(false);
    std::vector<std::pair<CKzoPin*, bool>> added;
    for (const SPinRef& ref : pins) {
        CKzoItemObject* object = m_pInnerDiagram->GetItemObject(ref.nItemID);
        CKzoPin* pin = object ? FindPin(object->GetItem(), ref.nPinID, ref.bInput) : nullptr;
        // A pin the block already shows is passed over, as is an entry whose item or pin cannot be
        // found here, so a repeated entry does not add a second container pin.
        if (!pin || (ref.bInput ? GetInputContainerItemPin(pin) : GetOutputContainerItemPin(pin)))
            continue;
        if (CKzoPin* cont = AddPin(object->GetItem(), pin, ref.bInput))
            added.emplace_back(cont, ref.bInput);
    }
    ReOrderItemPins();
    // A composite holding this one shows the new pins too.
    CKzoModelDiagram* parent = GetParentModel();
    auto* holder = parent ? dynamic_cast<CKzoCompositeItemObject*>(parent->GetOwnerComposite()) : nullptr;
    if (!holder || !m_pItem || added.empty())
        return;
    // Seen from the holder, this block is the inner item and the new container pin is the inner
    // pin.
    for (const auto& [cont, input] : added)
        holder->AddPin(m_pItem.get(), cont, input);
    holder->ReOrderItemPins();
}

// Creates the container pin that shows an inner pin on the block and returns it, or null if this
// item is not a composite or no inner pin is given.
CKzoPin* CKzoCompositeItemObject::AddPin(CKzoItem* pInnerItem, CKzoPin* pInnerPin, bool bInput)
{
    auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get());
    CKzoItemInfo* info = m_pItem ? m_pItem->GetItemInfo() : nullptr;
    if (!composite || !pInnerPin)
        return nullptr;
    // The next stored pin info of the side, else the inner pin's own.
    CKzoPinInfo* pinInfo = pInnerPin->GetPinInfo();
    if (info) {
        const auto& stored = bInput ? info->GetInPinInfo() : info->GetOutPinInfo();
        // The count of existing pins is the index of the next info. With three inputs on the block
        // and five stored infos, the fourth is tried, and it is used only if its pin type matches
        // the inner pin's.
        const size_t next = (bInput ? composite->GetInputPins() : composite->GetOutputPins()).size();
        if (next < stored.size()) {
            const auto& candidate = *std::next(stored.begin(), static_cast<std::ptrdiff_t>(next));
            if (candidate && candidate->m_ePinType == pInnerPin->GetType())
                pinInfo = candidate.get();
        }
    }
    return composite->CreateContainerPinAndUpdatePinInfo(pInnerPin, pinInfo, pInnerItem, bInput, false);
}

// Gathers the ids from both sources, removed items and newly wired pins, before removing anything.
// The sets ensure that a pin recorded in both ways is removed once.
void CKzoCompositeItemObject::RemovePins(SCompItemObjectChangeInfo& change)
{
    std::set<int32_t> inputs;
    std::set<int32_t> outputs;
    for (const auto& [id, pin] : change.mapRemovedInputContPins)
        inputs.insert(id);
    for (const auto& [id, pin] : change.mapRemovedOutputContPins)
        outputs.insert(id);
    for (const auto& [pin, object] : change.mapInputPinsToRemove) {
        if (auto id = change.mapContainerPinIDs.find(pin); id != change.mapContainerPinIDs.end())
            inputs.insert(id->second);
    }
    for (const auto& [pin, object] : change.mapOutputPinsToRemove) {
        if (auto id = change.mapContainerPinIDs.find(pin); id != change.mapContainerPinIDs.end())
            outputs.insert(id->second);
    }
    for (const int32_t id : inputs)
        RemovePin(id, true);
    for (const int32_t id : outputs)
        RemovePin(id, false);
    // Reordering waits for the last removal because it also renews the pin ids. Doing it in
    // between could make a recorded id point to a different pin.
    if (!inputs.empty() || !outputs.empty())
        ReOrderItemPins();
}

void CKzoCompositeItemObject::RemovePin(int32_t nContainerPinID, bool bInput)
{
    if (!m_pItem)
        return;
    for (const auto& pin : bInput ? m_pItem->GetInputPins() : m_pItem->GetOutputPins()) {
        if (pin && pin->GetId() == nContainerPinID) {
            // The removal changes the list being walked, so the method returns at once and does
            // not touch the loop again.
            RemoveItemPin(pin.get(), bInput);
            return;
        }
    }
}

// Takes a pin off the block in steps: its connectors, the pins showing it further out, its pin
// object's binding, and finally the model pin. Since the holder runs the same method, the chain is
// removed from the outermost composite inwards.
void CKzoCompositeItemObject::RemoveItemPin(CKzoPin* pContainerPin, bool bInput)
{
    auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get());
    if (!composite || !pContainerPin)
        return;
    if (CTMBlockPin* object = GetItemPinFromKzoPin(pContainerPin, bInput))
        RemoveConnectors(object, bInput);
    // The holder's pin showing this one goes first.
    CKzoModelDiagram* parent = GetParentModel();
    if (auto* holder = parent ? dynamic_cast<CKzoCompositeItemObject*>(parent->GetOwnerComposite()) : nullptr) {
        auto* outer = dynamic_cast<CCompositeItem*>(holder->GetItem());
        CKzoContPin* shown = outer ? (bInput ? outer->GetInputContainerPin(pContainerPin)
                                             : outer->GetOutputContainerPin(pContainerPin))
                                   : nullptr;
        if (shown) {
            holder->RemoveItemPin(shown, bInput);
            holder->ReOrderItemPins();
        }
    }
    // Unbound from its pin object before it goes.
    for (const auto& object : bInput ? GetInPin() : GetOutPin()) {
        if (auto* itemPin = dynamic_cast<CKzoItemPin*>(object.Get()); itemPin && itemPin->GetKzoPin() == pContainerPin)
            itemPin->SetKzoPin(nullptr);
    }
    // The model pin goes last, as all steps above still use it; pContainerPin must not be used
    // after this call.
    composite->RemovePin(pContainerPin, bInput);
}

void CKzoCompositeItemObject::RemoveConnectors(CTMBlockPin* pPin, bool)
{
    if (!pPin)
        return;
    // Iterates over a copy because removing a connector changes the pin's own list. The reference
    // taken in the loop keeps each connector alive until its removal is complete.
    const std::vector<CTMConnector*> connectors = pPin->GetConnectors();
    for (CTMConnector* connector : connectors) {
        const CTRefPtr<CTMConnector> keep(connector);
        RemoveObject(connector, 0);
    }
}

void CKzoCompositeItemObject::ReOrderItemPins()
{
    auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get());
    if (!composite)
        return;
    // The model's pins are put in order and numbered first; the pin objects below are then
    // arranged to match.
    composite->ReorderContPinList();
    composite->ReorderPinId();
    // Pin objects keep their connectors: each follows its model pin into the new order.
    const auto rebind = [this](PinArray& objects, const CKzoItem::PinList& pins) {
        // Suppose objects a, b and c are bound to pins 1, 2 and 3, and the model now lists 3, 1
        // and a new pin. The result is c, a and a fresh object, while b is left over. An object
        // unbound by RemoveItemPin matches no pin and is left over in the same way.
        PinArray ordered;
        for (const auto& pin : pins) {
            auto it = std::find_if(objects.begin(), objects.end(), [&pin](const CTRefPtr<CTMBlockPin>& object) {
                auto* itemPin = dynamic_cast<CKzoItemPin*>(object.Get());
                return itemPin && itemPin->GetKzoPin() == pin.get();
            });
            if (it != objects.end()) {
                ordered.push_back(*it);
                continue;
            }
            CTRefPtr<CTMBlockPin> made(CreatePinInfo());
            if (auto* itemPin = dynamic_cast<CKzoItemPin*>(made.Get()))
                itemPin->SetKzoPin(pin.get());
            if (made)
                ordered.push_back(made);
        }
        // Pin objects left over lost their pin: their connectors go with them.
        for (const auto& object : objects) {
            const bool kept = std::any_of(ordered.begin(), ordered.end(),
                                          [&object](const CTRefPtr<CTMBlockPin>& o) { return o.Get() == object.Get(); });
            if (!kept)
                RemoveConnectors(object.Get(), true);
        }
        objects = std::move(ordered);
    };
    rebind(GetInPin(), m_pItem->GetInputPins());
    rebind(GetOutPin(), m_pItem->GetOutputPins());
    // Positions depend on the order of the pin objects, so they are worked out after both sides
    // have been rebound.
    UpdatePinPosition();
}

// Pairs pins and stored infos by position and stops at the shorter list. A pair whose pin types
// differ is skipped, but both sides still advance, so later pairs stay aligned.
void CKzoCompositeItemObject::UpdateExistingPinWithPinInfo(bool bInput)
{
    CKzoItemInfo* info = m_pItem ? m_pItem->GetItemInfo() : nullptr;
    if (!info)
        return;
    const auto& stored = bInput ? info->GetInPinInfo() : info->GetOutPinInfo();
    const auto& pins = bInput ? m_pItem->GetInputPins() : m_pItem->GetOutputPins();
    auto storedInfo = stored.begin();
    for (size_t i = 0; i < pins.size() && storedInfo != stored.end(); ++i, ++storedInfo) {
        if (pins[i] && *storedInfo && pins[i]->GetPinInfo() && pins[i]->GetType() == (*storedInfo)->m_ePinType) {
            CKzoPinInfo& own = *pins[i]->GetPinInfo();
            own.m_bSelected = (*storedInfo)->m_bSelected;
            own.m_nX = (*storedInfo)->m_nX;
            own.m_nY = (*storedInfo)->m_nY;
        }
    }
}

// Carries an inner output pin's selection to the container pin showing it and then outwards, each
// container pin acting as the inner pin of the next composite. It ends where the pin is no longer
// shown or there is no holder.
void CKzoCompositeItemObject::UpdatePinSelection(CKzoPin* pInnerPin)
{
    auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get());
    CKzoContPin* cont = composite && pInnerPin ? composite->GetOutputContainerPin(pInnerPin) : nullptr;
    if (!cont)
        return;
    if (cont->IsSelected() != pInnerPin->IsSelected())
        cont->SetSelect(pInnerPin->IsSelected(), false, nullptr);
    CKzoModelDiagram* parent = GetParentModel();
    if (auto* holder = parent ? dynamic_cast<CKzoCompositeItemObject*>(parent->GetOwnerComposite()) : nullptr)
        holder->UpdatePinSelection(cont);
}

// Null covers a null inner pin as well as one the block does not show. The recording methods rely
// on this and pass on the result of OriginalInnerPin unchecked.
CTMBlockPin* CKzoCompositeItemObject::GetInputContainerItemPin(CKzoPin* pInnerPin)
{
    auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get());
    CKzoContPin* cont = composite && pInnerPin ? composite->GetInputContainerPin(pInnerPin) : nullptr;
    return cont ? GetItemPinFromKzoPin(cont, true) : nullptr;
}

CTMBlockPin* CKzoCompositeItemObject::GetOutputContainerItemPin(CKzoPin* pInnerPin)
{
    auto* composite = dynamic_cast<CCompositeItem*>(m_pItem.get());
    CKzoContPin* cont = composite && pInnerPin ? composite->GetOutputContainerPin(pInnerPin) : nullptr;
    return cont ? GetItemPinFromKzoPin(cont, false) : nullptr;
}

// --- End of the edit ---

void CKzoCompositeItemObject::DropEditingCopy()
{
    if (!m_pEditingCopy)
        return;
    // The local reference keeps the copy alive while the member is already empty, so anything
    // reaching this block during the teardown finds no edit in progress.
    const CTRefPtr<CKzoModelDiagram> copy = m_pEditingCopy;
    m_pEditingCopy = CTRefPtr<CKzoModelDiagram>();
    copy->SetOwnerCanvas(nullptr);
    copy->SetEditorForm(nullptr);
    copy->SetModified(0);
    // The clone was made with counting off, so its content is also released with counting off;
    // otherwise the use counts would drop for items that were never counted.
    const int32_t counting = CKzoItemManager::GetEnableInstacneCounting();
    CKzoItemManager::EnableInstacneCounting(0);
    copy->SetOwnerComposite(nullptr);
    copy->ResetContent();
    CKzoItemManager::EnableInstacneCounting(counting);
}

// Closes the edit: asks what to do with a modified copy, applies or cancels the record, then drops
// the copy in either case. An unmodified copy is dropped without a question.
void CKzoCompositeItemObject::EndEditing(bool bFromMSConfForm)
{
    if (!m_pEditingCopy)
        return;
    // Listeners go first, so that objects removed while cancelling or tearing down are not
    // recorded as further changes.
    RemoveListener();
    CKzoCompItemInfo* info = GetCompItemInfo();
    const bool modified = m_pEditingCopy->GetModified() != 0;
    const int32_t counting = CKzoItemManager::GetEnableInstacneCounting();
    if (modified && info) {
        // Applying clones and removes items in many diagrams, which must not shift the use counts.
        // The setting saved above is put back at the end, whichever way the user answers.
        CKzoItemManager::EnableInstacneCounting(0);
        IMainFormCallbacks* form = GetMainFormCallbacks();
        CWnd* window = form ? form->MainWindow() : nullptr;
        const int32_t limit = CLItemProfile::GetCompositeInstanceCount(*m_pEditingCopy);
        const auto cancel = [this, counting] {
            // The added items give their uses back as they go.
            CKzoItemManager::EnableInstacneCounting(counting);
            // The selection is cleared first, so the selection tool does not hold on to items
            // about to be removed.
            if (CTDCanvas* canvas = m_pEditingCopy->GetOwnerCanvas()) {
                if (auto* tool = dynamic_cast<CTDSelectionTool*>(canvas->GetTool(CTDCanvas::TOOL_SELECTION)))
                    tool->DeselectAll(0);
            }
            CancelChangesToCompositeItem();
        };
        // A type with a fixed GUID edited from that form is not changed in place: the edit becomes
        // a new type for this block, without asking.
        if (bFromMSConfForm && info->HasFixedGUID()) {
            UpdateInstancesOfThisType(false);
        } else if (limit == -1 || info->m_nUseCount <= limit) {
            // Updating all instances is offered only if the use count fits the limit found in the
            // edited copy. With a limit of 2 and two uses the user may choose all, this one or
            // cancel; with three uses only this one or cancel remain. A limit of -1 means
            // unlimited.
            const int answer = GetUserDialogs().MessageBox(window, kAskUpdateAll, kCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDYES)
                UpdateInstancesOfThisType(true);
            else if (answer == IDNO)
                UpdateInstancesOfThisType(false);
            else
                cancel();
        } else {
            const int answer = GetUserDialogs().MessageBox(window, kAskUpdateThis, kCaption, MB_OKCANCEL | MB_ICONQUESTION);
            if (answer == IDOK)
                UpdateInstancesOfThisType(false);
            else
                cancel();
        }
    }
    // Must follow the update, which reads both the copy and the recorded objects belonging to it.
    DropEditingCopy();
    CKzoItemManager::EnableInstacneCounting(counting);
    m_bClearOnShow = true;
}

}  // namespace App
