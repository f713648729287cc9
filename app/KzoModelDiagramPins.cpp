// What the diagram answers about its pins and connectors as a whole: the connector of a
// connection, the channels the hardware watcher may watch, the pins a composite made of it
// exposes, and the flags it passes on to its items.
#include <list>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/ObjectChangeInfo.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"

namespace App {

namespace {

// Answers questions about pins and connectors by asking the diagram's objects and items in turn. A
// connector is found by comparing the ids at its two ends, and flags and channel requests are
// handed to the item objects. The pin lists depend on the kind of space: procedure spaces and the
// others differ in which side leaves out connected pins. The compiled flag travels the other way,
// outward through the owning composites.
CKzoItem* ItemOf(CTMBlock* block)
{
    auto* object = dynamic_cast<CKzoItemObject*>(block);
    return object ? object->GetItem() : nullptr;
}

CKzoPin* PinOf(CTMBlockPin* pin)
{
    auto* itemPin = dynamic_cast<CKzoItemPin*>(pin);
    return itemPin ? itemPin->GetKzoPin() : nullptr;
}

}  // namespace

// Returns the first connector whose two item ids and two pin ids all match, or null. A connector
// with an end that has no item or pin cannot match.
CKzoConnectorObject* CKzoModelDiagram::GetConnectorObject(const SConnectionInfo& connection)
{
    for (CTTreeNode* node = GetConnectorLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* connector = dynamic_cast<CKzoConnectorObject*>(node);
        if (!connector)
            continue;
        const CKzoItem* start = ItemOf(connector->GetSourceBlock());
        const CKzoItem* end = ItemOf(connector->GetTargetBlock());
        const CKzoPin* startPin = PinOf(connector->GetSourcePin());
        const CKzoPin* endPin = PinOf(connector->GetTargetPin());
        if (start && end && startPin && endPin && start->GetId() == connection.nStartItemID &&
            startPin->GetId() == connection.nStartPinID && end->GetId() == connection.nEndItemID &&
            endPin->GetId() == connection.nEndPinID)
            return connector;
    }
    return nullptr;
}

void CKzoModelDiagram::SetDockPanelVisibility(bool bVisible)
{
    ForEachItemObject([bVisible](CKzoItemObject& object) { object.SetDockPanelVisibility(bVisible); });
}

void CKzoModelDiagram::GetWatchableChannels(std::list<CKzoPin*>& channels)
{
    ForEachItemObject([&channels](CKzoItemObject& object) { object.GetWatchableChannels(channels); });
}

// A change inside a nested composite makes the enclosing procedures out of date too, so the flag
// is cleared here and then in one outer diagram after another until a diagram has no owner.
void CKzoModelDiagram::UpdateProcedureCompiledFlag()
{
    SetProceduresCompiled(false);
    // The composite's own diagram holds the procedure that runs it.
    CKzoModelDiagram* outer = m_pOwnerComposite ? m_pOwnerComposite->GetParentModel() : nullptr;
    if (outer && outer != this)
        outer->UpdateProcedureCompiledFlag();
}

// Points a condition's monitored channel at this diagram's own loop. It acts when the parameter
// refers to the index of a loop item; the loop with the same id here then replaces the one
// referred to.
void CKzoModelDiagram::CopyReferencedLoopItem(CKzoItem* pItem)
{
    CKzoParam param;
    if (!pItem || !pItem->GetOriginalProperty(KzoParams::Condition::kMonitorChannel, param))
        return;
    if (param.m_nStorageKind != KZO_PARAM_REFERENCE || !param.m_pRefItem ||
        param.m_pRefItem->GetType() != kItemLoop || param.m_nRefParamID != KzoParams::Loop::kIndex)
        return;
    CKzoItemObject* loop = GetItemObject(param.m_pRefItem->GetId());
    CKzoItem* target = loop ? loop->GetItem() : nullptr;
    // Nothing is written when the id finds no loop here or when the reference already points at
    // this diagram's loop.
    if (!target || target->GetType() != kItemLoop || target == param.m_pRefItem)
        return;
    param.m_pRefItem = target;
    pItem->SetProperty(KzoParams::Condition::kMonitorChannel, param, nullptr);
}

// In a procedure space connected inputs are listed too; in other spaces they are left out. The
// pointers stay owned by their items, so the list must not outlive them.
void CKzoModelDiagram::GetInputPinList(std::list<CKzoPin*>& pins)
{
    const bool bUnwiredOnly = m_nType != kProcedureSpace;
    for (CKzoItem* item : m_childItems) {
        for (const auto& pin : item->GetInputPins()) {
            if (!bUnwiredOnly || !pin->IsConnected())
                pins.push_back(pin.get());
        }
    }
}

// The reverse of the input rule: a procedure space leaves out connected outputs, while other
// spaces list them as well.
void CKzoModelDiagram::GetOutputPinList(std::list<CKzoPin*>& pins)
{
    const bool bUnwiredOnly = m_nType == kProcedureSpace;
    for (CKzoItem* item : m_childItems) {
        for (const auto& pin : item->GetOutputPins()) {
            if (!bUnwiredOnly || !pin->IsConnected())
                pins.push_back(pin.get());
        }
    }
}

}  // namespace App
