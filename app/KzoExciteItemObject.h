#pragma once
// An activate item of a procedure space: the step that sets a hardware item's parameters. It
// follows the hardware items of the workbench as they go, and mirrors its hardware properties to
// its reference object by the activate item's own rules.
//
// Threads: the user-interface thread, except OnItemCallback and NotifyRefItems (the notifying
// thread: they change the model and queue the rest, the pages' part included).

#include <functional>
#include <optional>
#include <string>

#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyLayout.h"

class CExcite;
class CTXmlReader;
class IXmlWriter;

namespace App {

class ActivateItemPublicPropPage;

class CKzoExciteItemObject : public CKzoItemObject {
public:
    CKzoExciteItemObject() = default;

    // 1018 (a hardware property), 1052 (its limits), 1013 (the hardware item), 1021 (the
    // property selection) are the activate item's own; every other code is the base's.
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;
    // The reference item takes the same hardware item; 1018 copies the changed property, 1021
    // activates or deactivates it; then the reference object handles the notification.
    int NotifyRefItems(CKzoItemObject* pSource, int nCode, int nValue, void* pData, SSenderInfo* pSender) override;
    // The workbench's object is going: a composite item by item, else the item itself stops being
    // the activate item's hardware item, and its stored properties go.
    void OnHWItemRemovingCallBack(CKzoItemObject* pObject) override;
    // Added and renamed hardware items reach the public pages' choice.
    void OnHWItemAddedCallBack(CKzoItemObject* pObject) override;
    void OnHWItemNameChangeCallBack(CKzoItemObject* pObject, const std::wstring& strNewName) override;
    // Placing another one takes the activation tool.
    CTDObjectTool* CreateObjectTool() const override;

    // --- The dashboard layout of the hardware item's page ---
    // "ExciteItemLayout" with "Id" and the layout of the page on the dashboard, else the one read.
    void WriteExciteItemLayout(IXmlWriter& writer) const;
    // The reader stands on "ExciteItemLayout"; its "Properties" is kept for the page.
    void ReadExciteItemLayout(CTXmlReader& reader);
    // The layout read, applied once when the dashboard's page is first built; null for none.
    const CKzoItemPropertyLayout* GetChildLayout() const { return m_childLayout ? &*m_childLayout : nullptr; }

    ZAM_CLASS_TYPE(CKzoExciteItemObject);

private:
    CExcite* GetExcite() const;
    void ForgetHardwareItem(CKzoItem* pItem);
    // The public pages among the open pages (user-interface thread).
    void ForEachPublicPage(const std::function<void(ActivateItemPublicPropPage&)>& function) const;

    std::optional<CKzoItemPropertyLayout> m_childLayout;
};

}  // namespace App
