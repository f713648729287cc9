// What the main form answers to the composites of its diagrams.
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "app/CompositeEditorForm.h"
#include "app/KzoCompositeItemObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoModelEditorForm.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MSConfForm.h"
#include "app/MainForm.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "zam/TBase.h"
#include "zam/TTreeNode.h"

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

void MainForm::CheckForCompItemInProcedure(CKzoModelDiagram* pProcedure)
{
    if (pProcedure == nullptr)
        return;
    // State and loop items hand it on to what they hold.
    std::vector<CTRefPtr<CKzoItemObject>> objects;
    for (CTTreeNode* node = pProcedure->GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling())
        if (auto* const object = dynamic_cast<CKzoItemObject*>(node))
            objects.emplace_back(object);
    for (const CTRefPtr<CKzoItemObject>& object : objects)
        object->CloseOpenComposite();
}

void MainForm::OnUpdateLumoCompositeItem(CKzoItemInfo*, bool) { UpdateCompositeItemPalettes(); }

void MainForm::OnUpdateIHLCompositeItem(CKzoItemInfo*, bool) { UpdateCompositeItemPalettes(); }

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

void MainForm::OnShowCompositeDiagram(CKzoItemObject* pComposite)
{
    auto* const composite = dynamic_cast<CKzoCompositeItemObject*>(pComposite);
    if (composite == nullptr)
        return;
    // Open already: its form comes to the front.
    if (CKzoModelDiagram* const open = composite->GetEditingCopy()) {
        for (KzoModelEditorForm* form : EditorForms())
            if (form->GetModelDiagram() == open) {
                form->raise();
                form->activateWindow();
                return;
            }
    }
    CKzoModelDiagram* const copy = composite->BeginEditing();
    if (copy == nullptr)
        return;
    const int kind = copy->GetDiagramType() == CKzoModelDiagram::kProcedureSpace ? 2 : 1;
    std::wstring title = composite->GetName();
    if (const CKzoItemInfo* const info = composite->GetItem() ? composite->GetItem()->GetItemInfo() : nullptr;
        title.empty() && info)
        title = info->m_strDisplayName;
    auto* const form = new CompositeEditorForm(QString::fromStdWString(title), kind, this);
    form->setWindowFlag(Qt::Window);
    form->setWindowTitle(QString::fromStdWString(title));
    form->setAttribute(Qt::WA_DeleteOnClose);
    const CTRefPtr<CKzoItemObject> keep(composite);
    if (!form->CreateEditorWindow()) {
        delete form;
        composite->EndEditing();
        return;
    }
    copy->SetEditorForm(form);
    form->SetModel(CTRefPtr<CKzoModelDiagram>(copy));
    form->LoadItemPaletteBar();
    // The edit ends once the form has gone: the questions come after its window closed.
    // A configurator opened from the microscope configuration's form may become a new one unasked.
    CKzoModelDiagram* const parent = composite->GetParentModel();
    const bool bFromMSConf = parent != nullptr && dynamic_cast<MSConfForm*>(parent->GetEditorForm()) != nullptr;
    QObject::connect(form, &QObject::destroyed, this, [this, keep, bFromMSConf] {
        // The form's canvas went with it: the copy no longer refers to either.
        if (auto* const edited = dynamic_cast<CKzoCompositeItemObject*>(keep.Get()))
            if (CKzoModelDiagram* const open = edited->GetEditingCopy()) {
                open->SetOwnerCanvas(nullptr);
                open->SetEditorForm(nullptr);
            }
        QTimer::singleShot(0, this, [keep, bFromMSConf] {
            if (auto* const edited = dynamic_cast<CKzoCompositeItemObject*>(keep.Get()))
                edited->EndEditing(bFromMSConf);
        });
    });
    // Room for the diagram beside the palette and the property sheet.
    form->resize(KzoModelEditorForm::kEditorWidth + 400, KzoModelEditorForm::kEditorHeight);
    form->show();
}

}  // namespace App
