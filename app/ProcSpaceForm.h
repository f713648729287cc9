#pragma once
// The form of one procedure space: its diagram, palette and pages; closed outside the tabbed
// area it only hides, and its name and type changes reach the workbench and the main form. Shown
// floating (a window of its own that a procedure group's "*" button asked for) it offers a tool
// button that puts it back into the main window.
//
// Threads: the user-interface thread.

#include <string>

#include "app/KzoModelEditorForm.h"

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
