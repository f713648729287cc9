#include "app/ProcSpaceForm.h"

#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "app/ProcedureSpacePropertyPage.h"

namespace App {

ProcSpaceForm::ProcSpaceForm(const QString& caption, QWidget* pParent)
    : KzoModelEditorForm(caption, CKzoModelDiagram::kProcedureSpace, pParent)
{
    setObjectName(QStringLiteral("ProcSpaceForm"));
}

std::unique_ptr<KzoModelPropertyPage> ProcSpaceForm::CreateModelPropertyPage()
{
    return std::make_unique<ProcedureSpacePropertyPage>();
}

bool ProcSpaceForm::SaveAsProcedureSpace()
{
    CKzoModelDiagram* const pModel = GetModelDiagram();
    if (pModel == nullptr)
        return false;
    const std::wstring strPath = AskSavePath(pModel->GetSpaceName() + L".ihl");
    return !strPath.empty() && WriteSingleModel(*pModel, strPath);
}

void ProcSpaceForm::OnAttachToParentWindowClick()
{
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        pMain->AttachEditorForm(*this);
}

void ProcSpaceForm::NotifyProcedureChanged(int nChange)
{
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        pMain->OnProcedureSpaceFormChanged(*this, nChange);
}

bool ProcSpaceForm::OnCloseOutsideTabs()
{
    hide();
    if (CKzoModelDiagram* const pModel = GetModelDiagram())
        pModel->SetOpen(false);
    return false;
}

}  // namespace App
