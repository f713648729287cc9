/*
 * Shows controls for a hardware item's parameters but reads and writes the copies that a CExcite
 * item holds. CreatePropetyPage binds the object, notes its hardware item and lets ShowActivated
 * decide which controls are visible. After that, the page's own edits and menu choices pass
 * through onValueWritten and ShowControl to the CExcite, while changes made elsewhere come back
 * through the two callbacks. Some properties pull a linked one along, which ApplyLinked does for
 * both the stored value and the menu. The updating flag marks refills, so that ShowControl does
 * not take them for a user's choice.
 */
#include "app/ActivateItemChildPage.h"

#include <QAction>
#include <QMenu>

#include "app/KzoFlowPanel.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoParamControls.h"
#include "app/PropertyHolder.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoParamInfo.h"

namespace App {

namespace {

// The Z feedback's tip control switches on for two of its modes, the others for one.
constexpr int32_t kLinkedOnValue = 5;
constexpr int32_t kZLinkedOnValue = 1;

}  // namespace

// Each of the three controllers has one pair, and only the lead's id finds it. For
// kItemZPIController, 113 gives {113, 120}, while 120 or any other id gives nothing, so a linked
// property never leads on to a further one.
std::optional<ActivateItemChildPage::SLinkedProperty> ActivateItemChildPage::LinkedProperty(EKzoItemType eHardware,
                                                                                            int32_t nLead)
{
    SLinkedProperty linked;
    if (eHardware == kItemKelvinPIController)
        linked = {114, 118};
    else if (eHardware == kItemZPIController)
        linked = {113, 120};
    else if (eHardware == kItemAuxPIController)
        linked = {107, 101};
    else
        return std::nullopt;
    if (linked.nLead != nLead)
        return std::nullopt;
    return linked;
}

// For kItemZPIController both 5 and 1 qualify; for every other type only 5 does. The type is not
// otherwise checked, so ApplyLinked uses the answer only where LinkedProperty found a pair.
bool ActivateItemChildPage::SwitchesLinkedOn(EKzoItemType eHardware, int32_t nValue)
{
    return nValue == kLinkedOnValue || (eHardware == kItemZPIController && nValue == kZLinkedOnValue);
}

ActivateItemChildPage::ActivateItemChildPage(int nPosition, QWidget* pParent) : KzoLayoutPropertyPage(pParent)
{
    SetDisplayLocation(nPosition);
    setWindowTitle(QString::fromWCharArray(KzoItemPropertyPage::kPublicTitle));
    // Functions are passed instead of pointers because the page is bound to its item only later,
    // in CreatePropetyPage.
    GetControls().GetHandler() = KzoParamControlHandler::ForExcite(
        [this] { return GetExcite(); }, [this] { return GetSender(); }, [this] { return IsUpdatingControls(); });
    // Only the properties an activate item may set.
    GetControls().SetParameterFilter([](const CKzoParamInfo& info) { return info.m_bActivate != 0; });
    // With bFromMenu false, ApplyLinked decides by the stored value alone and ignores the last
    // argument.
    GetControls().onValueWritten = [this](KzoParamControls::SControl& control) { ApplyLinked(control.nID, false, true); };
}

// Null when there is no item and also when the item is of another type, so the result is tested
// before use.
CExcite* ActivateItemChildPage::GetExcite() const
{
    return dynamic_cast<CExcite*>(GetKzoItem());
}

void ActivateItemChildPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    if (pObject == nullptr)
        return;
    SetPagePtr(pObject);
    CExcite* pExcite = GetExcite();
    // Set before AddProperties because CreateControls reads it and makes no controls while it is
    // null. The page does not follow a later change of hardware item; its owner builds a new page
    // for that.
    m_pHWItem = pExcite != nullptr ? pExcite->GetHWItem() : nullptr;
    AddProperties();
    ShowActivated();
}

int ActivateItemChildPage::CreateControls()
{
    if (m_pHWItem == nullptr)
        return 0;
    return GetControls().CreateParameterControls(GetDisplayLocation(), GetItemObject(), GetKzoItem(), -1, m_pHWItem);
}

void ActivateItemChildPage::ShowActivated()
{
    CExcite* pExcite = GetExcite();
    // While the flag is set, ShowControl leaves the activation alone, and the handler can ask for
    // it through the function given in the constructor.
    SetUpdatingControls(true);
    GetControls().ReadParameters();
    for (KzoParamControls::SControl& control : GetControls().GetControls()) {
        CKzoParam param;
        // Only the returned answer counts here; the value placed in param is dropped.
        control.pHolder->setVisible(pExcite != nullptr && pExcite->GetActivatedProperty(control.nID, param));
    }
    SetUpdatingControls(false);
    // The size is taken last, once the panel has closed the gaps of the hidden controls.
    GetPanel().ReArrange();
    UpdatePopupMenu();
    SetPageSize();
}

void ActivateItemChildPage::ShowControl(int nIndex, bool bShow)
{
    auto& controls = GetControls().GetControls();
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= controls.size())
        return;
    const int32_t nID = controls[static_cast<size_t>(nIndex)].nID;
    // Read before the base class changes it. isHidden reports the holder's own state, whereas
    // isVisible would also be false while the page itself is not on screen.
    const bool bWasShown = !controls[static_cast<size_t>(nIndex)].pHolder->isHidden();
    KzoLayoutPropertyPage::ShowControl(nIndex, bShow);
    CExcite* pExcite = GetExcite();
    if (bWasShown == bShow || pExcite == nullptr || IsUpdatingControls())
        return;
    // The value that decides is the one stored: read before it goes, after it is taken.
    if (!bShow)
        ApplyLinked(nID, true, false);
    pExcite->ActivateHWProperty(nID, bShow);
    if (bShow)
        ApplyLinked(nID, true, true);
}

// Example with the Kelvin controller: storing 5 in 114 switches 118 on, and storing 3 switches it
// off. From the menu, with 3 stored nothing happens, and with 5 stored 118 follows bActivate.
void ActivateItemChildPage::ApplyLinked(int32_t nLead, bool bFromMenu, bool bActivate)
{
    CExcite* pExcite = GetExcite();
    if (pExcite == nullptr || m_pHWItem == nullptr)
        return;
    const EKzoItemType eType = m_pHWItem->GetType();
    const std::optional<SLinkedProperty> linked = LinkedProperty(eType, nLead);
    CKzoParam lead;
    if (!linked || !pExcite->GetHWProperty(nLead, lead, -1))
        return;
    const bool bQualifies = SwitchesLinkedOn(eType, lead.m_vtValue.GetValue<int32_t>());
    // A value stored switches the linked property by itself; the menu only when the value allows.
    bool bOn = bQualifies;
    if (bFromMenu) {
        if (!bQualifies)
            return;
        bOn = bActivate;
    }
    pExcite->ActivateHWProperty(linked->nLinked, bOn);
    // The linked property may have no control on this page; it is switched in the CExcite all the
    // same.
    if (KzoParamControls::SControl* pControl = GetControls().ControlFromParamId(linked->nLinked)) {
        pControl->pHolder->setVisible(bOn);
        GetPanel().ReArrange();
    }
    SetMenuEntryChecked(linked->nLinked, bOn);
}

void ActivateItemChildPage::SetMenuEntryChecked(int32_t nID, bool bChecked)
{
    QMenu* pMenu = GetPopupMenu();
    const auto& controls = GetControls().GetControls();
    if (pMenu == nullptr)
        return;
    // The entries after "Clear All", "Select All" and the separator carry the control's place.
    for (QAction* pAction : pMenu->actions()) {
        // An entry without data also reads as 0, which is the first control's place, so the entry
        // must be checkable as well.
        const int nData = pAction->data().toInt();
        if (pAction->isCheckable() && nData >= 0 && static_cast<size_t>(nData) < controls.size()
            && controls[static_cast<size_t>(nData)].nID == nID)
            pAction->setChecked(bChecked);
    }
}

// Returns 1 only when a control was refreshed. The value handed in is not used; the control gets
// what the handler reads from the item now.
int ActivateItemChildPage::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam&, const SSenderInfo& sender)
{
    if (IsOwnChange(sender))
        return 0;
    KzoParamControls::SControl* pControl = GetControls().ControlFromParamId(static_cast<int32_t>(nIdentifier));
    CKzoParam param;
    if (pControl == nullptr || !GetControls().GetHandler().GetProperty(pControl->nID, param))
        return 0;
    SetUpdatingControls(true);
    GetControls().UpdateControlValue(param);
    SetUpdatingControls(false);
    return 1;
}

// Only the display follows here, since the property has already been switched; calling
// ActivateHWProperty would repeat the change. The control is looked up by id first and by name
// only if that fails and a name was given.
void ActivateItemChildPage::OnItemPropertySelectionChangedCallBack(int32_t nID, const std::wstring& strName,
                                                                   bool bVisible)
{
    KzoParamControls::SControl* pControl = GetControls().ControlFromParamId(nID);
    if (pControl == nullptr && !strName.empty())
        pControl = GetControls().ControlFromName(strName);
    if (pControl == nullptr)
        return;
    pControl->pHolder->setVisible(bVisible);
    CKzoParam param;
    if (bVisible && GetControls().GetHandler().GetProperty(pControl->nID, param)) {
        // The reference edit shows the held kind, value or reference.
        SetUpdatingControls(true);
        GetControls().UpdateControlValue(param);
        SetUpdatingControls(false);
    }
    GetPanel().ReArrange();
    UpdatePopupMenu();
    SetPageSize();
}

}  // namespace App
