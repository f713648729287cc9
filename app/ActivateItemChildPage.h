#pragma once
// The hardware item's side of an activate item's page: a control per public parameter of the
// chosen hardware item that the page's place shows, each visible only while the activate item
// holds that property. Values go to the activate item's copy of the property, never to the
// hardware item; the popup activates and deactivates properties. User-interface thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "app/KzoLayoutPropertyPage.h"
#include "kzo/model/KzoTypes.h"

class CExcite;
class CHWItem;

namespace App {

class ActivateItemChildPage : public KzoLayoutPropertyPage {
public:
    // A tip-control property whose value switches another one: storing the lead also activates
    // the linked property, on for the qualifying values.
    struct SLinkedProperty {
        int32_t nLead = 0;
        int32_t nLinked = 0;
    };
    static std::optional<SLinkedProperty> LinkedProperty(EKzoItemType eHardware, int32_t nLead);
    static bool SwitchesLinkedOn(EKzoItemType eHardware, int32_t nValue);

    explicit ActivateItemChildPage(int nPosition, QWidget* pParent = nullptr);

    // Binds the page to the activate item's object and shows the controls of its hardware item.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    int CreateControls() override;
    // Each control shown while its property is activated, with the activate item's value.
    void ShowActivated();

    // The activate item's copy of a hardware property changed.
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    // A property was activated (shown) or deactivated.
    void OnItemPropertySelectionChangedCallBack(int32_t nID, const std::wstring& strName, bool bVisible);

    CExcite* GetExcite() const;
    CHWItem* GetHWItem() const { return m_pHWItem; }

protected:
    void ShowControl(int nIndex, bool bShow) override;

private:
    // After a lead property was stored or switched: its linked property follows.
    void ApplyLinked(int32_t nLead, bool bFromMenu, bool bActivate);
    void SetMenuEntryChecked(int32_t nID, bool bChecked);

    CHWItem* m_pHWItem = nullptr;   // the workbench's, not owned; the page is rebuilt when it goes
};

}  // namespace App
