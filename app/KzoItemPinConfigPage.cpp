/*
 * Lists a placed item's configurable pins with check boxes and turns the checks back into pin
 * selection. PopulatePin fills the list widget and side.pins in step, and OnPinConfigurationChange
 * relies on that: entry i stands for pin i. Checks go to the model pins first, then the object
 * lays out its pins, and last the main form and the canvas window are told to refresh.
 */
#include "app/KzoItemPinConfigPage.h"

#include <QListWidget>

#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "zam/TDCanvas.h"

namespace App {

void KzoItemPinConfigPage::PopulatePin(SSide& side, bool bInput)
{
    side.pList->clear();
    side.pins.clear();
    CKzoItem* const pItem = GetItemObject() != nullptr ? GetItemObject()->GetItem() : nullptr;
    if (pItem == nullptr)
        return;
    for (const auto& pPin : bInput ? pItem->GetInputPins() : pItem->GetOutputPins()) {
        const CKzoPinInfo* const pInfo = pPin->GetPinInfo();
        if (pInfo == nullptr || !pInfo->m_bSelected)
            continue;
        const std::wstring& caption = pPin->GetLabel().empty() ? pInfo->m_strName : pPin->GetLabel();
        auto* const pEntry = new QListWidgetItem(QString::fromStdWString(caption), side.pList);
        pEntry->setCheckState(pPin->IsSelected() ? Qt::Checked : Qt::Unchecked);
        // A disabled entry cannot be clicked, but its check still shows the pin's state, so a
        // later change writes the same state back.
        if (pPin->IsConnected())
            pEntry->setFlags(pEntry->flags() & ~Qt::ItemIsEnabled);
        side.pins.push_back(pPin.get());
    }
}

void KzoItemPinConfigPage::OnPinConfigurationChange(SSide& side)
{
    // An entry joins the list before its pin joins side.pins, so the list can be one longer for a
    // moment; stopping at the shorter keeps the index valid.
    for (int i = 0; i < side.pList->count() && i < static_cast<int>(side.pins.size()); ++i)
        side.pins[static_cast<std::size_t>(i)]->SetSelect(side.pList->item(i)->checkState() == Qt::Checked ? 1 : 0,
                                                          true, nullptr);
    CKzoItemObject* const pObject = GetItemObject();
    if (pObject == nullptr)
        return;
    pObject->UpdatePinInfo();
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks()) {
        pMain->OnItemPinPropertyChangeCallBack(pObject);
        // Only this object's pins showed or hid: the editors redraw.
        if (CKzoItem* const pItem = pObject->GetItem())
            pMain->OnItemPinConfigChanged(pItem->GetItemInfo(), pObject, true);
    }
    for (CTTreeNode* pNode = pObject->GetParentNode(); pNode != nullptr; pNode = pNode->GetParentNode())
        if (auto* const pDiagram = dynamic_cast<CKzoModelDiagram*>(pNode)) {
            if (CTDCanvas* const pCanvas = pDiagram->GetOwnerCanvas(); pCanvas && pCanvas->GetWindow())
                pCanvas->GetWindow()->InvalidateRect(nullptr, TRUE);
            break;
        }
}

}  // namespace App
