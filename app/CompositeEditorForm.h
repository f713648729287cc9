#pragma once
// The form that edits a composite's editing copy: the workbench's or the procedure space's
// editor, without their own saving; closing it ends the edit.
//
// Threads: the user-interface thread.

#include "app/KzoModelEditorForm.h"

namespace App {

class CompositeEditorForm : public KzoModelEditorForm {
public:
    // nKind: 1 a hardware composite, 2 a procedure composite.
    CompositeEditorForm(const QString& caption, int nKind, QWidget* pParent = nullptr);

    EEditorFormKind FormKind() const override { return m_eKind; }

private:
    EEditorFormKind m_eKind;
};

}  // namespace App
