// What the model diagram does for the editing of composites: the instances' objects follow the
// edited copy, and whether a composite type is open for editing.
#include "app/KzoCompositeItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoItem.h"

namespace App {

// Carries the state of one diagram's objects over to another and answers whether a composite is
// under edit. UpdateItemObjects walks the top level of the source, finds the counterpart here by
// item id and hands it the rectangle, a state's child items and the parameters.
// IsItemUsedInOpenedComposite descends through inner diagrams instead, looking for a composite
// that has an editing copy.
void CKzoModelDiagram::UpdateItemObjects(CKzoModelDiagram& source, CKzoCompositeItemObject* pComposite)
{
    for (CTTreeNode* node = source.GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* from = dynamic_cast<CKzoItemObject*>(node);
        if (!from || !from->GetItem())
            continue;
        // An item id without an object here is passed over. The two pointers are equal when the
        // source is this very diagram, and then there is nothing to copy.
        CKzoItemObject* here = GetItemObject(from->GetItem()->GetId());
        if (!here || here == from)
            continue;
        here->SetRect(from->GetRect());
        auto* stateFrom = dynamic_cast<CKzoStateItemObject*>(from);
        auto* stateHere = dynamic_cast<CKzoStateItemObject*>(here);
        if (stateFrom && stateHere)
            stateHere->UpdateChildItems(*stateFrom, pComposite);
        here->CopyParameters(from, pComposite);
    }
}

// A null pInfo matches any composite under edit. Otherwise the descriptor is compared by pointer,
// so an equal but separate descriptor does not match.
bool CKzoModelDiagram::IsItemUsedInOpenedComposite(const CKzoItemInfo* pInfo)
{
    for (CTTreeNode* node = GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* composite = dynamic_cast<CKzoCompositeItemObject*>(node);
        if (!composite)
            continue;
        if (composite->GetEditingCopy() && (!pInfo || composite->GetCompItemInfo() == pInfo))
            return true;
        if (CKzoModelDiagram* inner = composite->GetInnerDiagram(); inner && inner->IsItemUsedInOpenedComposite(pInfo))
            return true;
    }
    return false;
}

}  // namespace App
