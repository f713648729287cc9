/*
 * Turns a palette entry into the tool that places it on a canvas. SelectPaletteTool asks
 * CreatePaletteTool for a tool, which picks the class by editor kind, then by item type, entry
 * name or both, and hands it the item info. Composite tools also receive the configuration vector
 * and the editor form. An empty reference means no tool at each step, and SelectPaletteTool turns
 * it into false.
 */
#include "app/PaletteToolChoice.h"

#include <new>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoDACItemObject.h"
#include "app/KzoDisplayItemObject.h"
#include "app/KzoHWWatcherItemObject.h"
#include "app/KzoHardwareItemObject.h"
#include "app/KzoImageDisplayItemObject.h"
#include "app/KzoItemObjectTool.h"
#include "app/KzoKindTools.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/KzoStateItemKinds.h"
#include "app/KzoStateItemObject.h"
#include "app/KzoTracelDisplayItemObject.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"
#include "zam/TMBlockTool.h"

namespace App {

namespace {

// Turns a failed allocation into an empty reference, which CreatePaletteTool tests once for all
// choices. Other exceptions from a tool's constructor still pass through.
template <class TTool>
CTRefPtr<CKzoItemObjectTool> Make()
{
    try {
        return CTRefPtr<CKzoItemObjectTool>(new TTool);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

CTRefPtr<CKzoItemObjectTool> GeneralTool(const std::wstring& strEntryName)
{
    return strEntryName == L"Description" ? Make<CKzoDescriptionItemObjectTool>() : Make<CKzoItemObjectTool>();
}

// Decides by type alone; the entry name has no say on the workbench, so an entry called
// "Description" gets no special tool here. A type without a case gets the plain item tool, so a
// new type that needs its own tool must be added here.
CTRefPtr<CKzoItemObjectTool> WorkbenchTool(EKzoItemType type)
{
    switch (type) {
    case kItemDisplay3D:
        return Make<CKzoImageDisplayItemObjectTool>();
    case kItemDAC1:
    case kItemDAC2:
    case kItemDAC3:
    case kItemDAC4:
        return Make<CKzoDACItemObjectTool>();
    case kItemActionComposite:
    case kItemHWComposite:
        return Make<CKzoCompositeItemObjectTool>();
    case kItemScript8681:
        return Make<CKzoScriptItemObjectTool>();
    case kItemScanMonitor:
        return Make<CKzoScanMonitorItemObjectTool>();
    case kItemScanAreaWindow:
        return Make<CKzoScanAreaItemObjectTool>();
    case kItemXYGraph:
        return Make<CKzoTracelDisplayItemObjectTool>();
    case kItemKyvMotrak:
        return Make<CKzoMotrakItemObjectTool>();
    case kItemMicroscopeConfigurator:
        return Make<CKzoMSConfCompObjectTool>();
    case kItemKyvPulvor:
        return Make<CKzoPulvorItemObjectTool>();
    case kItemPsdAlignmentWindow:
        return Make<CKzoPsdAlignmentWindowItemObjectTool>();
    case kItemLmqHWWatcher:
        return Make<CKzoHWWatcherItemObjectTool>();
    case kItemLmqPLL:
        return Make<CKzoPLLItemObjectTool>();
    case kItemNavigationHWItem:
        return Make<CKzoHardwareItemObjectTool>();
    default:
        return Make<CKzoItemObjectTool>();
    }
}

// The names are compared before the type, so an entry named "State" gets the state tool even if
// its type is kItemCondition. The match is exact, including case. Types without a case go on to
// GeneralTool, where the name can still select the description tool.
CTRefPtr<CKzoItemObjectTool> ProcedureTool(EKzoItemType type, const std::wstring& strEntryName)
{
    if (strEntryName == L"State")
        return Make<CKzoStateItemObjectTool>();
    if (strEntryName == L"Loop")
        return Make<CKzoLoopItemObjectTool>();
    switch (type) {
    case kItemActivate:
        return Make<CKzoExciteItemObjectTool>();
    case kItemCondition:
        return Make<CKzoConditionItemObjectTool>();
    case kItemActionComposite:
        return Make<CKzoCompositeItemObjectTool>();
    case kItemMessage:
        return Make<CKzoMessageItemObjectTool>();
    default:
        return GeneralTool(strEntryName);
    }
}

}  // namespace

CTRefPtr<CKzoItemObjectTool> CreatePaletteTool(EEditorFormKind editor, CKzoItemInfo* pInfo,
                                               const std::wstring& strEntryName, CConfigVector* pVector,
                                               IModelEditorForm* pForm)
{
    if (!pInfo)
        return {};
    const EKzoItemType type = pInfo->m_eItemType;
    CTRefPtr<CKzoItemObjectTool> tool;
    switch (editor) {
    case EEditorFormKind::Workbench:
        tool = WorkbenchTool(type);
        break;
    case EEditorFormKind::ProcedureSpace:
        tool = ProcedureTool(type, strEntryName);
        break;
    case EEditorFormKind::MicroscopeConfiguration:
        tool = type == kItemMicroscopeConfigurator ? Make<CKzoMSConfCompObjectTool>() : GeneralTool(strEntryName);
        break;
    }
    // Empty after a failed allocation, or when the editor kind matched no case above.
    if (!tool)
        return {};
    // Tests the class of the tool and not the item type, so tools derived from the composite tool
    // are set up here too, whichever editor chose them.
    if (auto* composite = dynamic_cast<CKzoCompositeItemObjectTool*>(tool.Get())) {
        composite->SetConfigVector(pVector);
        composite->SetEditorForm(pForm);
        // The workbench holds procedure composites and hardware ones; a procedure space and the
        // configurator keep their tool's own inner type.
        if (editor == EEditorFormKind::Workbench && !dynamic_cast<CKzoMSConfCompObjectTool*>(composite))
            composite->SetInnerModelType(type == kItemActionComposite ? CKzoModelDiagram::kProcedureSpace
                                                                      : CKzoModelDiagram::kHardwareSpace);
    }
    tool->SetItemInfo(pInfo);
    return tool;
}

// Returns false before touching the canvas if it is locked or no tool could be made, so the
// current tool and the selection stay as they were.
bool SelectPaletteTool(CTDCanvas& canvas, EEditorFormKind editor, CKzoItemInfo* pInfo,
                       const std::wstring& strEntryName, CConfigVector* pVector, IModelEditorForm* pForm)
{
    if (canvas.IsEditModeLocked())
        return false;
    CTRefPtr<CKzoItemObjectTool> tool = CreatePaletteTool(editor, pInfo, strEntryName, pVector, pForm);
    if (!tool)
        return false;
    // The tool gets its canvas and the placing state before it becomes the current one, so the
    // canvas is never given a half-prepared tool.
    tool->SetCanvas(&canvas);
    tool->SetState(CTMBlockTool::kStatePlacing);
    canvas.SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
    // The old selection is dropped only once the new tool is in place. A canvas without a
    // selection tool skips this, and the result is still true.
    if (CTDSelectionTool* selection = canvas.GetSelectionTool())
        selection->DeselectAll(1);
    return true;
}

}  // namespace App
