#pragma once
// The model editor's selection tool: only item objects and connectors can be selected, and each
// selection is told to the form that owns the editor, which opens the property page or the
// context menu from there.
//
// Threads: the user-interface thread.

#include "orvane/foundation/PrivateMessage.h"
#include "zam/TDSelectionTool.h"

namespace App {

class CKzoSelectionTool : public CTDSelectionTool {
public:
    // What the owning form hears: wParam the object, lParam the selection kind.
    static constexpr UINT kSelectObjectMessage = WM_APP + 4;
    static constexpr UINT kRightClickSelectObjectMessage = WM_APP + 21;

    CKzoSelectionTool() = default;

    int IsObjectSelectable(CTDObject* obj) override;
    void OnSelectObject(CTDObject* obj, int kind) const override;
    void OnRightClickSelectObject(CTDObject* obj, int kind) const override;

    ZAM_CLASS_TYPE(CKzoSelectionTool);

private:
    // The form: three levels above the canvas's window; null when the window sits less deep.
    QWidget* OwnerForm() const;
};

}  // namespace App
