#pragma once
// The form of one procedure space: its diagram, palette and pages; closed outside the tabbed
// area it only hides, and its name and type changes reach the workbench and the main form. Shown
// floating (a window of its own that a procedure group's "*" button asked for) it offers a tool
// button that puts it back into the main window.
//
// Threads: the user-interface thread.

#include <string>

#include "app/KzoModelEditorForm.h"

class CExcite;
class CKzoItem;
class QToolBar;
class QToolButton;

namespace App {

class ProcSpaceForm : public KzoModelEditorForm {
public:
    // "Put the selected window back into the main window".
    static constexpr int kAttachToolTipId = 36166;

    explicit ProcSpaceForm(const QString& caption, QWidget* pParent = nullptr);

    EEditorFormKind FormKind() const override { return EEditorFormKind::ProcedureSpace; }
    std::unique_ptr<KzoModelPropertyPage> CreateModelPropertyPage() override;

    // Asks for a path and writes the diagram alone there; the model keeps its file name. False
    // when cancelled or not written.
    bool SaveAsProcedureSpace();
    // Back into the main form's tabbed area.
    void OnAttachToParentWindowClick();
    // Floating: out of the main window, with the attach tool button shown.
    void SetFloating(bool bFloating);
    bool IsFloating() const { return m_bFloating; }
    QToolButton* AttachButton() const { return m_pAttach; }
    // The procedure's name or type changed (change 2 or 3): the workbench, the dashboard and the
    // main form are told.
    void NotifyProcedureChanged(int nChange);

    // --- The workbench's hardware items as the procedure refers to them ---
    // Whether an item of the diagram (inside states, loops and composites too) refers to the
    // hardware item: directly by a parameter, in an activate item, in a watch or condition item,
    // through the item's embedded items, or in a controller control.
    static bool IsReferredInProcedure(CKzoModelDiagram& diagram, const CKzoItem* pHWItem);
    bool IsReferredInProcedure(const CKzoItem* pHWItem);
    // The activate item drives the hardware item or one of its values refers to it.
    static bool IsReferredInExcite(CExcite& excite, const CKzoItem* pHWItem);
    // A plain parameter of the item refers to the hardware item.
    static bool IsReferredInItem(CKzoItem& item, const CKzoItem* pHWItem);
    // A watch or condition item watches a channel of the hardware item.
    static bool IsUsedInWatchOrConditionItem(CKzoItem& item, const CKzoItem* pHWItem);
    // A controller control (a composite control parameter) of the item refers to the hardware item.
    static bool IsReferredInLmqControl(CKzoItem& item, const CKzoItem* pHWItem);
    // An item embedded in the hardware item is referred to by the diagram.
    static bool IsEmbeddedItemReferred(CKzoModelDiagram& diagram, const CKzoItem& hwItem);
    // A hardware item joined the workbench: the diagram's objects are told.
    void OnWorkbenchItemAdded(CKzoItemObject* pObject);
    // A hardware item left the workbench's model: the action items forget it, and the watched
    // channels no longer there are cleared.
    void OnWorkbenchItemRemovedFromKzo(CKzoItemObject* pObject);
    void NotifyActionItemsOnHWItemRemove(CKzoItem* pHWItem);
    // The condition items' and the watch items' channels that the workbench no longer offers
    // are cleared.
    void UpdateMonitorChannelValue();
    void UpdateWatchMonitorChannelValue();

protected:
    // Hides and marks the model not open; the form stays.
    bool OnCloseOutsideTabs() override;
    // In the tabbed area it floats no more.
    void OnAttached() override;

private:
    QToolBar* m_pToolBar = nullptr;
    QToolButton* m_pAttach = nullptr;
    bool m_bFloating = false;
};

}  // namespace App
