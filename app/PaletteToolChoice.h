#pragma once
// Which tool places a palette entry in each editor: the workbench and the microscope
// configurator choose by item type, a procedure space by the entry's name and type. The chosen
// tool becomes the canvas's tool for the next click.
//
// Threads: the user-interface thread.

#include <string>

#include "app/EditorFormKind.h"
#include "zam/TBase.h"

class CConfigVector;
class CKzoItemInfo;
class CTDCanvas;

namespace App {

class CKzoItemObjectTool;
class IModelEditorForm;

// A new tool of the kind that places the entry, holding the descriptor; composite tools also
// take the editor's vector and form and the inner diagram's type. Null without a descriptor.
CTRefPtr<CKzoItemObjectTool> CreatePaletteTool(EEditorFormKind editor, CKzoItemInfo* pInfo,
                                               const std::wstring& strEntryName, CConfigVector* pVector,
                                               IModelEditorForm* pForm);

// The chosen tool becomes the canvas's current tool, waiting to place, and the selection is
// cleared; false, with nothing changed, while the canvas takes no edits or without a tool.
bool SelectPaletteTool(CTDCanvas& canvas, EEditorFormKind editor, CKzoItemInfo* pInfo,
                       const std::wstring& strEntryName, CConfigVector* pVector, IModelEditorForm* pForm);

}  // namespace App
