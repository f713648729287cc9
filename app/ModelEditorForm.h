#pragma once
// What a model diagram needs of the form that edits it: whether the form floats outside the main
// window, where it is, and placing it there again after a document is read. The model-editor
// form implements it.
//
// Threads: the user-interface thread.

#include <QRect>

class CPaletteItem;
class QWidget;

namespace App {

class CKzoCompositeItemObject;
class CKzoItemObject;
class CKzoModelDiagram;
class CUIIHLFile;

class IModelEditorForm {
public:
    virtual ~IModelEditorForm() = default;

    // 1 while the form floats outside the main window.
    virtual int GetDetached() const = 0;
    // The form's frame on the desktop.
    virtual QRect GetBounds() const = 0;
    // Moves and sizes the form's frame.
    virtual void SetPlacement(const QRect& bounds) = 0;
    // The form's window; null before it is made.
    virtual QWidget* GetWidget() const = 0;

    // --- The layouts an experiment document keeps of the workbench form; nothing by default ---
    // The dashboard's element, into the document's writer.
    virtual void WriteLayoutXml(CUIIHLFile& /*file*/) {}
    // The procedure space's excite items, inside its "ExciteItemsLayout".
    virtual void WritePSLayoutXml(CUIIHLFile& /*file*/, CKzoModelDiagram& /*model*/) {}
    // The reader stands on the element the matching writer wrote.
    virtual void ReadLayout(CUIIHLFile& /*file*/) {}
    virtual void ReadPSLayoutXml(CUIIHLFile& /*file*/, CKzoModelDiagram& /*model*/) {}

    // The property bar shows the object's pages, or the model's page for none; bRightClick: the
    // right button opened them. Nothing by default.
    virtual void UpdatePropertyBarSelection(CKzoItemObject* /*pObject*/, bool /*bRightClick*/) {}

    // --- Composites; nothing by default ---
    // Opens the composite's inner diagram for editing.
    virtual void OnShowCompositeDiagram(CKzoCompositeItemObject* /*pComposite*/) {}
    // A composite entry joined the palette's "Lumo Composite" or "Scan Heads" group.
    virtual void OnAddLumoCompositeItem(CPaletteItem* /*pEntry*/) {}
    virtual void OnAddMSConfCompositeItem(CPaletteItem* /*pEntry*/) {}
};

}  // namespace App
