// What an item object does to the model around it: where it stands, what it tells when it goes,
// its connectors by connection and the parameters it takes from another object.
#include <list>
#include <vector>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/MainFormCallbacks.h"
#include "kzo/blocks/HWPrimitive.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"

namespace App {

namespace {

// The search runs in list order, so the first pin of the type wins, and null means the item has
// none. The result is borrowed from the smart pointer in the item's own list and is not the
// caller's to delete.
CKzoPin* FirstOutputPinOfType(CKzoItem& item, EKzoPinType eType)
{
    for (const auto& pin : item.GetOutputPins()) {
        if (pin->GetType() == eType)
            return pin.get();
    }
    return nullptr;
}

}  // namespace

// Climbs from the parent and gives the nearest state, unless a diagram or a composite comes first.
// An object inside a composite that itself sits in a state therefore gets null, not that outer
// state.
CKzoStateItemObject* CKzoItemObject::GetParentState() const
{
    for (const CTTreeNode* node = GetParentNode(); node; node = node->GetParentNode()) {
        if (dynamic_cast<const CKzoModelDiagram*>(node) || dynamic_cast<const CKzoCompositeItemObject*>(node))
            return nullptr;
        if (const auto* state = dynamic_cast<const CKzoStateItemObject*>(node))
            return const_cast<CKzoStateItemObject*>(state);
    }
    return nullptr;
}

// Tells the enclosing item objects from the innermost outwards, then the main form once the walk
// meets the diagram. It relies on the parent links, so it has to run while the object still hangs
// in the tree; without a diagram above it the form hears nothing.
void CKzoItemObject::NotifyRemovedFromKzo()
{
    for (CTTreeNode* node = GetParentNode(); node; node = node->GetParentNode()) {
        if (auto* object = dynamic_cast<CKzoItemObject*>(node)) {
            object->OnItemObjectRemovedFromKzo(this);
            continue;
        }
        if (dynamic_cast<CKzoModelDiagram*>(node)) {
            if (IMainFormCallbacks* form = GetMainFormCallbacks())
                form->OnItemRemovedFromKzo(this);
            return;
        }
    }
}

void CKzoItemObject::UpdateProcedureCompiledFlag()
{
    if (CKzoModelDiagram* diagram = GetParentModel())
        diagram->UpdateProcedureCompiledFlag();
}

bool CKzoItemObject::RemoveConnector(const SConnectionInfo& connection)
{
    if (CKzoStateItemObject* state = GetParentState()) {
        CKzoStateItemObject* owner = nullptr;
        // The connector may be held by an object other than the state asked, so the lookup also
        // hands back its holder, and the removal goes to that one. If either is missing, the
        // search goes on in the diagram.
        if (CKzoConnectorObject* connector = state->GetConnectorObject(connection, &owner); connector && owner) {
            // The extra reference keeps the connector alive until the removal call has returned,
            // even if the parent drops its own.
            const CTRefPtr<CKzoConnectorObject> keep(connector);
            return owner->RemoveChildObject(connector, 1) != 0;
        }
    }
    CKzoModelDiagram* diagram = GetParentModel();
    CKzoConnectorObject* connector = diagram ? diagram->GetConnectorObject(connection) : nullptr;
    if (!connector)
        return false;
    const CTRefPtr<CKzoConnectorObject> keep(connector);
    return diagram->RemoveChildObject(connector, 1) != 0;
}

void CKzoItemObject::RemoveConnections(CKzoPin* pPin)
{
    if (!pPin || !m_pItem)
        return;
    const bool bOutput = pPin->IsOutputPin();
    // Each removal edits the pin's list: the records are taken first.
    std::vector<SConnectionInfo> records;
    for (const CKzoPin::SConnectionInfo& far : pPin->GetConnections()) {
        if (!far.pItem || !far.pPin)
            continue;
        SConnectionInfo record;
        // A record names the output end first, whichever end this object is. If pin 2 of item 7 is
        // an input fed by pin 1 of item 3, the record is {3, 1, 7, 2}.
        if (bOutput)
            record = {m_pItem->GetId(), pPin->GetId(), far.pItem->GetId(), far.pPin->GetId()};
        else
            record = {far.pItem->GetId(), far.pPin->GetId(), m_pItem->GetId(), pPin->GetId()};
        records.push_back(record);
    }
    // Results are ignored on purpose of the loop: a connection that is not found does not stop the
    // rest.
    for (const SConnectionInfo& record : records)
        RemoveConnector(record);
}

void CKzoItemObject::CopyParameters(CKzoItemObject* pSource, CKzoCompositeItemObject* pComposite)
{
    CKzoItem* source = pSource ? pSource->GetItem() : nullptr;
    if (!m_pItem || !source)
        return;
    CKzoParam before;
    // The button type has to be read before the copy on the next line overwrites it; the message
    // case compares the two values.
    const bool bHadButtons = m_pItem->GetOriginalProperty(KzoParams::Message::kButtonType, before);
    m_pItem->CopyProperyValuesFrom(source);
    switch (m_pItem->GetType()) {
    case kItemMessage: {
        CKzoParam after;
        // The pin is touched only when both reads succeeded and the button type really changed.
        if (!bHadButtons || !m_pItem->GetOriginalProperty(KzoParams::Message::kButtonType, after) ||
            before.Equal(after))
            break;
        CKzoPin* own = FirstOutputPinOfType(*m_pItem, kPinMessageNoOut);
        const CKzoPin* theirs = FirstOutputPinOfType(*source, kPinMessageNoOut);
        if (own && theirs && own->IsSelected() != theirs->IsSelected()) {
            own->SetSelect(theirs->IsSelected(), true, nullptr);
            // The composite showing the pin, and those holding it, follow.
            if (pComposite)
                pComposite->UpdatePinSelection(own);
        }
        break;
    }
    case kItemCondition:
        // This has to follow the value copy, because it works on the loop reference the copy has
        // just brought in.
        if (CKzoModelDiagram* diagram = GetParentModel())
            diagram->CopyReferencedLoopItem(m_pItem.get());
        break;
    case kItemActivate: {
        auto* excite = dynamic_cast<CExcite*>(m_pItem.get());
        auto* theirs = dynamic_cast<CExcite*>(source);
        if (!excite || !theirs)
            break;
        // A null hardware item is taken over as well, but the property map is copied only when the
        // source has hardware for it to describe.
        excite->SetHWItem(theirs->GetHWItem());
        if (theirs->GetHWItem())
            excite->CopyHWItemPropertyMap(theirs->GetHWItemPropertyMap());
        break;
    }
    default:
        break;
    }
}

void CKzoItemObject::UpdateRefParamList()
{
    // The refresh is queued through each holder instead of calling the page directly from here.
    ForEachPage([](CPropertyPageHolder& holder) {
        holder.Queue([](KzoItemPropertyPageBase& page) { page.UpdateRefParamList(); });
    });
}

void CKzoItemObject::GetWatchableChannels(std::list<CKzoPin*>& channels)
{
    // A missing item gives a null cast, so the list is then left as the caller passed it, as it is
    // for hardware that is not real.
    auto* primitive = dynamic_cast<CHWPrimitive*>(m_pItem.get());
    if (primitive && primitive->IsRealHWItem() && primitive->HaveWatchableChannels())
        primitive->GetWatchableChannels(channels);
}

int CKzoItemObject::FindAndReplaceChildCompositeItemGUID(CKzoCompItemInfo*, const GUID&, CompositeInstanceMap&)
{
    return 0;
}

}  // namespace App
