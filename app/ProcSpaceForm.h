#pragma once
// The form of one procedure space: its diagram, palette and pages; closed outside the tabbed
// area it only hides, and its name and type changes reach the workbench and the main form.
//
// Threads: the user-interface thread.

#include <string>

#include "app/KzoModelEditorForm.h"

namespace App {

class ProcSpaceForm : public KzoModelEditorForm {
public:
    explicit ProcSpaceForm(const QString& caption, QWidget* pParent = nullptr);

    EEditorFormKind FormKind() const override { return EEditorFormKind::ProcedureSpace; }
    std::unique_ptr<KzoModelPropertyPage> CreateModelPropertyPage() override;

    // Asks for a path and writes the diagram alone there; the model keeps its file name. False
    // when cancelled or not written.
    bool SaveAsProcedureSpace();
    // Back into the main form's tabbed area.
    void OnAttachToParentWindowClick();
    // The procedure's name or type changed (change 2 or 3): the workbench, the dashboard and the
    // main form are told.
    void NotifyProcedureChanged(int nChange);

protected:
    // Hides and marks the model not open; the form stays.
    bool OnCloseOutsideTabs() override;
};

}  // namespace App
