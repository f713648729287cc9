/*
 * Sets up a composite's editor: kind 2 reports a procedure space, other values a workbench.
 */
#include "app/CompositeEditorForm.h"

namespace App {

CompositeEditorForm::CompositeEditorForm(const QString& caption, int nKind, QWidget* pParent)
    : KzoModelEditorForm(caption, nKind, pParent),
      m_eKind(nKind == 2 ? EEditorFormKind::ProcedureSpace : EEditorFormKind::Workbench)
{
    SetCompositeItemDiagram(true);
}

}  // namespace App
