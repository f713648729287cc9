/*
 * Lets the user place item objects in a model diagram and serves the mouse and menu commands on
 * them. On creation the diagram's next id is only peeked at until the model has made the item, and
 * the display opens after the base tool has placed the block. The context menu is built from the
 * item's kind, and the handler tests the kind again because one command id can have two meanings.
 * External hardware can also be stored from the menu as a named entry in the user-defined palette.
 */
#include "app/KzoItemObjectTool.h"

#include <memory>
#include <new>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/ModelEditorForm.h"
#include "kzo/model/ItemKinds.h"
#include "orvane/foundation/UserDialogs.h"
#include "zam/TDCanvas.h"
#include "zam/TMModelCanvas.h"
#include "zam/Wnd.h"

namespace App {

const CTType CKzoItemObjectTool::ms_ClassType(&CTMBlockTool::GetClassType(), L"CKzoItemObjectTool",
                                              &CKzoItemObjectTool::CreateObject);

// Running out of memory becomes null, so CreateObject treats it like any other refusal.
CKzoItemObject* CKzoItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CTDObject* CKzoItemObjectTool::CreateObject(void*)
{
    // Without a model diagram or a description of the item to make, nothing is allocated and no id
    // is used.
    auto* diagram = dynamic_cast<CKzoModelDiagram*>(GetModelDiagram());
    if (!diagram || !m_pItemInfo)
        return nullptr;
    // Unreferenced until the caller holds it, as the framework's objects come.
    std::unique_ptr<CKzoItemObject> object(NewItemObject());
    // The id is taken only once the model gave the item, so a refusal leaves the diagram as it was.
    if (!object || !object->CreateItem(diagram->PeekNextUID(), m_pItemInfo.get()))
        return nullptr;
    // The result is dropped because the item already carries this id: if the peek gave 12, the
    // item was made as 12 and this call uses 12 up. Nothing in between may draw an id from the
    // diagram.
    diagram->GetNextUID();
    // Ownership passes to the caller here; on the earlier returns the unique pointer deletes the
    // object.
    return object.release();
}

CTMConnector* CKzoItemObjectTool::CreateConnectorObject() const
{
    try {
        return new CKzoConnectorObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int CKzoItemObjectTool::AddBlock(CTMBlock* block, const CTPointF& point)
{
    // The block has to be placed first, because the test for a parent model below depends on it.
    if (!CTMBlockTool::AddBlock(block, point))
        return 0;
    if (auto* object = dynamic_cast<CKzoItemObject*>(block); object && object->GetParentModel())
        object->ShowDisplay(true, true);
    // Success means that the block was placed, whether or not a display was shown.
    return 1;
}

int CKzoItemObjectTool::OnRButtonUp(unsigned, const CTPointF&)
{
    ShowPropertyPage();
    InvalidateRect(nullptr);
    return 1;
}

namespace {

// Used both to build the menu and to carry out its command, so the two agree on which kinds
// qualify.
bool IsExternalHardware(EKzoItemType type)
{
    return type == kItemExternalHWOut || type == kItemExternalHWIn || type == kItemExternalHWInOut;
}

// The extra entry of the kinds that have one; null for the others.
const wchar_t* KindEntry(EKzoItemType type, unsigned& command)
{
    // The command is meaningful only when a text is returned. A chart leaves with
    // kMenuShowDisplay, a hardware composite with kMenuShowDiagram; for null the caller has to
    // ignore it.
    command = CKzoItemObjectTool::kMenuShowDisplay;
    switch (type) {
    case kItemChart:
        return L"Show Chart Window";
    case kItemDisplay3D:
        return L"Show Display";
    case kItemXYGraph:
        return L"Show XY Graph Window";
    default:
        break;
    }
    command = CKzoItemObjectTool::kMenuShowDiagram;
    switch (type) {
    case kItemMicroscopeConfigurator:
        return L"New Microscope Configurator";
    case kItemLabVIEWAction:
    case kItemActionComposite:
    case kItemHWComposite:
    case kItemDiagramKind9852:
    case kItemDiagramKind9853:
        return L"Show Diagram";
    default:
        return nullptr;
    }
}

}  // namespace

void CKzoItemObjectTool::ShowPropertyPage()
{
    CKzoItemObject* const object = GetItemObject();
    CKzoModelDiagram* const diagram = object != nullptr ? object->GetParentModel() : nullptr;
    // A missing object, diagram or editor form makes this a silent no-op, so callers need not
    // check first.
    if (IModelEditorForm* const form = diagram != nullptr ? diagram->GetEditorForm() : nullptr)
        form->UpdatePropertyBarSelection(object, true);
}

CKzoItemObject* CKzoItemObjectTool::GetItemObject()
{
    return dynamic_cast<CKzoItemObject*>(GetObjectW());
}

void CKzoItemObjectTool::AddContextMenu(CMenu* menu)
{
    CKzoItemObject* object = GetItemObject();
    if (!menu || !object)
        return;
    menu->AppendMenu(MF_STRING, kMenuProperties, L"Properties...");
    const EKzoItemType type = object->GetItemType();
    unsigned command = 0;
    if (const wchar_t* entry = KindEntry(type, command)) {
        menu->AppendMenu(MF_STRING, command, entry);
        // A kind with its own entry never gets the palette entry, so kMenuShowDisplay appears at
        // most once in a menu.
        return;
    }
    const CKzoItemInfo* info = object->GetItem() ? object->GetItem()->GetItemInfo() : nullptr;
    // The entry is left out for hardware whose description already carries a user-defined id. It
    // reuses kMenuShowDisplay, which OnContextMenu tells apart by the item's kind.
    if (IsExternalHardware(type) && info && !info->HasUserDefinedHWItemGUID())
        menu->AppendMenu(MF_STRING, kMenuShowDisplay, L"Add To Palette");
}

int CKzoItemObjectTool::OnContextMenu(unsigned commandId)
{
    // The tool holds the object while a command may take it out of its diagram.
    const CTRefPtr<CKzoItemObject> object(GetItemObject());
    // The return value is 1 only for the properties command; the others give 0 even when they did
    // something.
    if (!object)
        return 0;
    const EKzoItemType type = object->GetItemType();
    switch (commandId) {
    case kMenuProperties:
        ShowPropertyPage();
        InvalidateRect(nullptr);
        return 1;
    case kMenuShowDiagram:
        if (type == kItemActionComposite || type == kItemHWComposite || type == kItemMicroscopeConfigurator) {
            if (auto* composite = dynamic_cast<CKzoCompositeItemObject*>(object.Get()))
                composite->ShowDiagram();
        }
        return 0;
    case kMenuShowDisplay:
        // One id, two meanings: the three display kinds open their window, while external hardware
        // goes to the palette.
        if (type == kItemChart || type == kItemDisplay3D || type == kItemXYGraph)
            object->ShowDisplay(true, true);
        else if (IsExternalHardware(type))
            AddToUserDefinedPalette(*object);
        return 0;
    default:
        return 0;
    }
}

bool CKzoItemObjectTool::AddToUserDefinedPalette(CKzoItemObject& object)
{
    CKzoItem* item = object.GetItem();
    CLItemProfile* palette = CLWorkspaces::Instance()->GetPalette(CLWorkspaces::kUserDefinedPalette);
    if (!item || !item->GetItemInfo() || !palette)
        return false;
    const std::wstring name = item->GetName();
    // The name is checked before anything is created, so a refusal leaves the palette unchanged.
    // The message box has no owner window when there is no main form.
    if (palette->IsUDItemAlreadyDefined(item->GetItemInfo(), name)) {
        IMainFormCallbacks* form = GetMainFormCallbacks();
        GetUserDialogs().MessageBox(form ? form->MainWindow() : nullptr, kLockedNameTaken, L"Lumo",
                                    MB_OK | MB_ICONERROR);
        return false;
    }
    CKzoItemInfo* locked = palette->CreateLockedExternalHWItemInfo(item);
    if (!locked)
        return false;
    // The palette knows its locked items by the name they were added under.
    locked->m_strName = name;
    locked->m_strDisplayName = name;
    // The names have to be set before this call builds the visible entry from the description, and
    // the profile is updated last so that it includes the new entry.
    palette->CreateNewPaletteItem(locked, L"External Hardware");
    palette->UpdateUDHWItemProfile();
    return true;
}

}  // namespace App
