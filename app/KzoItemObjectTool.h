#pragma once
// The tool of an item kind: it makes the kind's objects from a palette descriptor, places them,
// makes the connectors its drags start and opens an item's page.
//
// Threads: the user-interface thread.

#include "kzo/model/ClassRef.h"
#include "kzo/model/KzoItemInfo.h"
#include "zam/TMBlockTool.h"

namespace App {

class CKzoItemObject;

class CKzoItemObjectTool : public CTMBlockTool {
public:
    CKzoItemObjectTool() = default;
    ~CKzoItemObjectTool() override = default;

    using CTMBlockTool::CreateObject;
    // A new object of the kind with the diagram's next id and a model item of the descriptor;
    // null when the item manager refuses the item.
    CTDObject* CreateObject(void* context) override;
    CTMConnector* CreateConnectorObject() const override;
    // Adds through the framework, then shows the object's display.
    int AddBlock(CTMBlock* block, const CTPointF& point) override;
    using CTMBlockTool::OnRButtonUp;
    // Opens the item's page.
    int OnRButtonUp(unsigned flags, const CTPointF& point) override;

    // The commands of an item's context menu.
    static constexpr unsigned kMenuProperties = 1;
    static constexpr unsigned kMenuShowDiagram = 2;
    static constexpr unsigned kMenuShowDisplay = 3;
    // Shown when an external item's name is already one of the user-defined palette's.
    static constexpr const wchar_t* kLockedNameTaken = L"Another Item locked with same name";

    // The page entry, then what the attached object's kind offers.
    void AddContextMenu(CMenu* menu) override;
    // 1 opens the page (true); 2 shows a composite's diagram, 3 the display or, for an external
    // item, adds it to the palette (false).
    int OnContextMenu(unsigned commandId) override;
    // The external hardware item becomes a locked entry of the user-defined palette, unless an
    // item of its name is there already (told to the user); false then.
    static bool AddToUserDefinedPalette(CKzoItemObject& object);

    // The property bar of the form editing the object's diagram shows the object's pages.
    virtual void ShowPropertyPage();
    // Holds a reference to the descriptor; the old one is released.
    virtual void SetItemInfo(CKzoItemInfo* pInfo) { m_pItemInfo.reset(pInfo); }
    virtual const CKzoItemInfo* GetItemInfo() const { return m_pItemInfo.get(); }
    virtual CKzoItemInfo* GetItemInfo() { return m_pItemInfo.get(); }

    ZAM_CLASS_TYPE(CKzoItemObjectTool);

protected:
    // The object the tool edits, when it is an item object.
    CKzoItemObject* GetItemObject();
    // A new, empty object of the tool's kind.
    virtual CKzoItemObject* NewItemObject() const;

private:
    CClassRefPtr<CKzoItemInfo> m_pItemInfo;
};

}  // namespace App
