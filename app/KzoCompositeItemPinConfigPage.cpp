/*
 * Builds a composite from a palette descriptor and lists its boundary pins with check boxes.
 * SetItemInfo stores the descriptor and LoadData replaces the composite; handing that to the base
 * leads back into LoadData, where m_bBuilding sends the call on to the base to fill the lists.
 * PopulatePin keeps rows and side.pins parallel, and OnPinConfigurationChange relies on this to
 * carry each check to the right pin and its descriptor.
 */
#include "app/KzoCompositeItemPinConfigPage.h"

#include <QListWidget>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/UncountedInstances.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace App {

namespace {

// Null for a descriptor of another kind and when CreateItem fails, so the caller has to test the
// result. The microscope configurator gets no inner model type here because its constructor
// already sets 1.
CTRefPtr<CKzoItemObject> MakeComposite(CKzoItemInfo& info)
{
    CTRefPtr<CKzoCompositeItemObject> object;
    switch (info.m_eItemType) {
    case kItemActionComposite:
        object = CTRefPtr<CKzoCompositeItemObject>(new CKzoActionCompositeItemObject);
        object->SetInnerModelType(CKzoModelDiagram::kProcedureSpace);
        break;
    case kItemHWComposite:
        object = CTRefPtr<CKzoCompositeItemObject>(new CKzoCompositeItemObject);
        object->SetInnerModelType(CKzoModelDiagram::kHardwareSpace);
        break;
    case kItemMicroscopeConfigurator:
        object = CTRefPtr<CKzoCompositeItemObject>(new CKzoMSConfCompObject);
        break;
    default:
        return {};
    }
    // Stays in scope across CreateItem, so that the page's composite is not taken for a placed
    // instance while its inner model is made.
    const CUncountedInstances uncounted;
    if (!object->CreateItem(CKzoItemManager::GetCounterValue(), &info, nullptr))
        return {};
    return CTRefPtr<CKzoItemObject>(object.Get());
}

}  // namespace

KzoCompositeItemPinConfigPage::KzoCompositeItemPinConfigPage(QWidget* pParent) : KzoPinConfigurationBasePage(pParent)
{
    setObjectName(QStringLiteral("KzoCompositeItemPinConfigPage"));
}

KzoCompositeItemPinConfigPage::~KzoCompositeItemPinConfigPage()
{
    // Clearing the object can call LoadData again; with the flag up that call goes to the base and
    // builds no new composite during destruction.
    m_bBuilding = true;
    ReleaseObject();
}

void KzoCompositeItemPinConfigPage::ReleaseObject()
{
    // The pins lists hold plain pointers into the composite's item, so they are emptied before the
    // composite is let go.
    for (SSide* pSide : {&Inputs(), &Outputs()}) {
        pSide->pList->clear();
        pSide->pins.clear();
    }
    // The composite's own destruction empties its inner diagram.
    KzoPinConfigurationBasePage::SetItemObject(nullptr);
}

void KzoCompositeItemPinConfigPage::SetItemInfo(CKzoItemInfo* pInfo)
{
    m_pInfo.reset(pInfo);
    LoadData();
}

void KzoCompositeItemPinConfigPage::LoadData()
{
    // Setting the page's own composite loads the lists through the base.
    if (m_bBuilding) {
        KzoPinConfigurationBasePage::LoadData();
        return;
    }
    // Raised before ReleaseObject, which also sets the base's object. Without the flag, a LoadData
    // call coming back from there would release and build again.
    m_bBuilding = true;
    ReleaseObject();
    if (m_pInfo)
        if (const CTRefPtr<CKzoItemObject> object = MakeComposite(*m_pInfo))
            KzoPinConfigurationBasePage::SetItemObject(object.Get());
    m_bBuilding = false;
}

void KzoCompositeItemPinConfigPage::PopulatePin(SSide& side, bool bInput)
{
    side.pList->clear();
    side.pins.clear();
    CKzoItem* const pItem = GetItemObject() != nullptr ? GetItemObject()->GetItem() : nullptr;
    if (pItem == nullptr)
        return;
    for (const auto& pPin : bInput ? pItem->GetInputPins() : pItem->GetOutputPins()) {
        const auto* const pBoundary = dynamic_cast<const CKzoContPin*>(pPin.get());
        if (pBoundary == nullptr)
            continue;
        CKzoItem* pInnerItem = nullptr;
        CKzoPin* pInnerPin = nullptr;
        pBoundary->GetChildConnection(pInnerItem, pInnerPin);
        // Only what the inner diagram shows can be shown outside.
        if (pInnerItem == nullptr || pInnerPin == nullptr || !pInnerPin->IsSelected())
            continue;
        // An inner item "Laser" with a pin descriptor named "Out" is listed as "Laser_Out"; with
        // no descriptor, or one without a name, just "Laser".
        std::wstring caption = pInnerItem->GetName();
        if (const CKzoPinInfo* const pInfo = pPin->GetPinInfo(); pInfo != nullptr && !pInfo->m_strName.empty())
            caption += L"_" + pInfo->m_strName;
        auto* const pEntry = new QListWidgetItem(QString::fromStdWString(caption), side.pList);
        pEntry->setCheckState(pPin->IsSelected() ? Qt::Checked : Qt::Unchecked);
        // Added only together with its row, so row i and pins[i] mean the same pin even after pins
        // were skipped above.
        side.pins.push_back(pPin.get());
    }
}

void KzoCompositeItemPinConfigPage::OnPinConfigurationChange(SSide& side)
{
    CKzoItemObject* const pObject = GetItemObject();
    if (pObject == nullptr || !m_pInfo)
        return;
    for (int i = 0; i < side.pList->count() && i < static_cast<int>(side.pins.size()); ++i) {
        CKzoPin* const pPin = side.pins[static_cast<std::size_t>(i)];
        const int32_t bShown = side.pList->item(i)->checkState() == Qt::Checked ? 1 : 0;
        pPin->SetSelect(bShown, false, nullptr);
        // The descriptor takes the same value as the pin, and all rows are done before
        // UpdatePinInfo and the main form are called.
        if (CKzoPinInfo* const pInfo = pPin->GetPinInfo())
            pInfo->m_bSelected = bShown;
    }
    pObject->UpdatePinInfo();
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        pMain->OnCompositeItemPinConfigChanged(m_pInfo.get(), pObject);
    // The palette keeps the entry's pin descriptors: due to be written, unless the entry is the
    // experiment's own.
    const auto* const pComposite = dynamic_cast<const CKzoCompItemInfo*>(m_pInfo.get());
    if (pComposite == nullptr || pComposite->m_strCaption != CKzoCompositeItemObject::kIHLComposite)
        if (CLItemProfile* const pPalette = CLWorkspaces::Instance()->GetItemProfile())
            pPalette->SetModified(1);
}

}  // namespace App
