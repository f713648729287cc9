// The palette's pin dialogs of a model-editor form, and how their changes reach the objects
// already placed in the form's diagram.

#include <functional>
#include <memory>
#include <vector>

#include "app/KzoCompositeItemPinConfigForm.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoItemPinPosCustomizeForm.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoModelEditorForm.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/PaletteItem.h"
#include "zam/TDCanvas.h"
#include "zam/TMConnector.h"
#include "zam/TWin.h"

namespace App {

namespace {

// These are the kinds for which OnItemPinConfigChanged copies the changed object's pin
// descriptions to the other placed items.
bool IsCompositeType(EKzoItemType eType)
{
    return eType == kItemActionComposite || eType == kItemHWComposite || eType == kItemMicroscopeConfigurator;
}

// Descriptors are compared by address, so two descriptors with equal contents do not match. A null
// descriptor or an object without an item matches nothing, which lets a caller use GetItem()
// unchecked once this has returned true.
bool IsOfDescriptor(const CKzoItemObject& object, const CKzoItemInfo* pInfo)
{
    const CKzoItem* const pItem = object.GetItem();
    return pInfo != nullptr && pItem != nullptr && pItem->GetItemInfo() == pInfo;
}

// The connectors of the diagram (inside states too) that end at the pin.
std::vector<CTRefPtr<CTMConnector>> ConnectorsAt(CTTreeNode& root, const CTMBlockPin& pin)
{
    // The matches are gathered and held by reference, so the caller can remove connectors one by
    // one without upsetting the sibling walk that found them.
    std::vector<CTRefPtr<CTMConnector>> found;
    // The walk is a named std::function because it has to call itself for the children of each
    // node.
    const std::function<void(CTTreeNode&)> walk = [&](CTTreeNode& node) {
        for (CTTreeNode* pChild = node.GetFirstChild(); pChild != nullptr; pChild = pChild->GetNextSibling()) {
            if (auto* const pConnector = dynamic_cast<CTMConnector*>(pChild)) {
                // Either end is enough, and a connector with both ends at the pin is still added
                // just once. Connectors themselves are not searched for children.
                if (pConnector->GetSourcePin() == &pin || pConnector->GetTargetPin() == &pin)
                    found.emplace_back(pConnector);
                continue;
            }
            walk(*pChild);
        }
    };
    walk(root);
    return found;
}

}  // namespace

void KzoModelEditorForm::OnCMenuCustomizePinPosItemClick(CPaletteItem* pEntry)
{
    // The dialog edits the entry's descriptor, so an entry without one opens nothing. The dialog
    // is modal and local, hence it lives exactly as long as the editing.
    if (pEntry == nullptr || pEntry->GetItemInfo() == nullptr)
        return;
    KzoItemPinPosCustomizeForm dialog(FormKind(), this);
    dialog.SetItemInfo(pEntry->GetItemInfo(), pEntry->GetName());
    dialog.DoModal();
}

void KzoModelEditorForm::OnCMenuCompositePinConfigurationChangeItemClick(CPaletteItem* pEntry)
{
    if (pEntry == nullptr || pEntry->GetItemInfo() == nullptr)
        return;
    KzoCompositeItemPinConfigForm dialog(this);
    dialog.SetItemInfo(pEntry->GetItemInfo());
    dialog.DoModal();
}

// Pins are paired by their position in the lists, not by name, and the walk ends with the shorter
// list. With four target inputs and three source inputs, the fourth target input keeps the
// description it had. An object paired with its own item is left as it is.
void KzoModelEditorForm::CopyItemPinInfo(CKzoItemObject& target, const CKzoItemObject& source)
{
    CKzoItem* const pTarget = target.GetItem();
    const CKzoItem* const pSource = source.GetItem();
    if (pTarget == nullptr || pSource == nullptr || pTarget == pSource)
        return;
    for (const bool bInput : {true, false}) {
        const auto& from = bInput ? pSource->GetInputPins() : pSource->GetOutputPins();
        const auto& to = bInput ? pTarget->GetInputPins() : pTarget->GetOutputPins();
        auto itFrom = from.begin();
        for (auto itTo = to.begin(); itTo != to.end() && itFrom != from.end(); ++itTo, ++itFrom)
            (*itTo)->SetPinInfo((*itFrom)->GetPinInfo());
    }
}

// Brings the placed composite objects of this descriptor into line with the selection flags of
// their pins. It returns true when at least one such object was found, even if no connector had to
// go.
bool KzoModelEditorForm::UpdateItemPinConfiguration(CKzoItemInfo* pInfo)
{
    if (!m_pModel || pInfo == nullptr)
        return false;
    // The objects are collected before anything is changed, since removing connectors inside
    // ForEachObject would alter the diagram while it is being walked.
    std::vector<CTRefPtr<CKzoItemObject>> objects;
    ForEachObject(*m_pModel, [&objects, pInfo](CKzoItemObject& object) {
        if (object.IsCompositeItem() != 0 && IsOfDescriptor(object, pInfo))
            objects.emplace_back(&object);
    });
    for (const CTRefPtr<CKzoItemObject>& pObject : objects) {
        CKzoItem* const pItem = pObject->GetItem();
        for (const bool bInput : {true, false})
            for (const auto& pPin : bInput ? pItem->GetInputPins() : pItem->GetOutputPins()) {
                CKzoPinInfo* const pPinInfo = pPin->GetPinInfo();
                // A pin without a description counts as hidden, just like one whose selection flag
                // is zero.
                const bool bShown = pPinInfo != nullptr && pPinInfo->m_bSelected != 0;
                if (!bShown) {
                    // A hidden pin keeps no connector: each goes through its layer, which also
                    // disconnects the items.
                    if (CKzoItemPin* const pBlockPin = pObject->GetItemPinFromKzoPin(pPin.get(), bInput))
                        for (const CTRefPtr<CTMConnector>& pConnector : ConnectorsAt(*m_pModel, *pBlockPin))
                            pConnector->RemoveObject(pConnector.Get(), 1);
                    if (pPinInfo != nullptr)
                        pPinInfo->m_bSelected = 0;
                }
                // This runs for shown pins as well, so a pin that was hidden before is selected
                // again. For a hidden pin it comes after its connectors were removed.
                pPin->SetSelect(bShown ? 1 : 0, false, nullptr);
            }
        // One update per object is enough, made after both its input and output pins have their
        // new state.
        pObject->UpdatePinInfo();
    }
    if (!objects.empty())
        RedrawCanvas();
    return !objects.empty();
}

// The preview is the source of the new places, so it is skipped as a target. True means that at
// least one other object of the descriptor was updated.
bool KzoModelEditorForm::UpdateItemPinPosition(CKzoItemInfo* pInfo, const CKzoItemObject& preview)
{
    if (!m_pModel || pInfo == nullptr)
        return false;
    bool bFound = false;
    ForEachObject(*m_pModel, [&](CKzoItemObject& object) {
        if (&object == &preview || !IsOfDescriptor(object, pInfo))
            return;
        // The copy comes first, so that the measuring and placing below work with the new
        // descriptions instead of the old ones.
        CopyItemPinInfo(object, preview);
        // The size the picture gave is measured again with the new places.
        object.ResetImage();
        object.UpdatePinInfo();
        object.UpdatePinPosition();
        bFound = true;
    });
    if (bFound)
        RedrawCanvas();
    return bFound;
}

void KzoModelEditorForm::OnItemPinConfigChanged(CKzoItemInfo* pInfo, CKzoItemObject* pChanged, bool bShowHideOnly)
{
    // When pins were merely shown or hidden, or there is no descriptor to search by, no placed
    // object is altered and a repaint is all that follows.
    if (bShowHideOnly || pInfo == nullptr) {
        RedrawCanvas();
        return;
    }
    // The copy has to precede UpdateItemPinConfiguration, which reads the selection flags from the
    // pin descriptions to decide which connectors go. In the other order it would decide by the
    // old flags.
    if (pChanged != nullptr && IsCompositeType(pInfo->m_eItemType) && m_pModel)
        ForEachObject(*m_pModel, [pChanged, pInfo](CKzoItemObject& object) {
            if (&object != pChanged && IsOfDescriptor(object, pInfo))
                CopyItemPinInfo(object, *pChanged);
        });
    UpdateItemPinConfiguration(pInfo);
}

void KzoModelEditorForm::OnItemPinPosChanged(CKzoItemInfo* pInfo, CKzoItemObject* pPreview)
{
    if (pPreview != nullptr)
        UpdateItemPinPosition(pInfo, *pPreview);
}

void KzoModelEditorForm::RedrawCanvas()
{
    // A canvas may be absent or have no window, and then there is nothing to repaint. The null
    // rectangle marks the whole client area, and TRUE has the background erased too.
    if (CTDCanvas* const pCanvas = GetCanvas(); pCanvas && pCanvas->GetWindow())
        pCanvas->GetWindow()->InvalidateRect(nullptr, TRUE);
}

}  // namespace App
