// What the main form answers to the composites of its diagrams.
#include <vector>

#include <QTimer>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoModelEditorForm.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainForm.h"
#include "kzo/model/KzoItemInfo.h"

namespace App {

void MainForm::OnRemoveIHLCompositeItem(CKzoItemInfo* pInfo, bool)
{
    // The palette the descriptor belongs to; an experiment's composites join the default one.
    auto* palette = pInfo ? dynamic_cast<CLItemProfile*>(pInfo->m_pItemProfile) : nullptr;
    if (!palette)
        palette = CLWorkspaces::Instance()->GetItemProfile();
    if (palette)
        palette->RemoveIHLCompositeItem(pInfo);
    UpdateCompositeItemPalettes();
}

std::vector<KzoModelEditorForm*> MainForm::EditorForms() const
{
    // Attached or floating, every editor form is a descendant of the window.
    std::vector<KzoModelEditorForm*> forms;
    for (QWidget* widget : findChildren<QWidget*>())
        if (auto* const form = dynamic_cast<KzoModelEditorForm*>(widget))
            forms.push_back(form);
    return forms;
}

void MainForm::CloseOpenComposite(CKzoItemObject* pComposite)
{
    auto* const composite = dynamic_cast<CKzoCompositeItemObject*>(pComposite);
    CKzoModelDiagram* const copy = composite != nullptr ? composite->GetEditingCopy() : nullptr;
    if (copy == nullptr)
        return;
    for (KzoModelEditorForm* form : EditorForms())
        if (form->GetModelDiagram() == copy)
            form->close();
}

void MainForm::UpdateCompositeItemPalettes()
{
    // Told from inside a removal or a read: the palettes reload once that is over, with the
    // forms that are still there.
    QTimer::singleShot(0, this, [this] {
        for (KzoModelEditorForm* form : EditorForms())
            form->ReLoadItemPaletteBar();
    });
}

void MainForm::FindAndReplaceCompositeItemGUID(CKzoCompItemInfo* pInfo, const GUID& guidNew,
                                               CompositeInstanceMap& instances)
{
    for (KzoModelEditorForm* form : EditorForms())
        if (CKzoModelDiagram* const diagram = form->GetModelDiagram())
            CKzoCompositeItemObject::FindAndReplaceCompositeItemGUIDIn(*diagram, pInfo, guidNew, instances);
}

}  // namespace App
