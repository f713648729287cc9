#include "app/MSConfForm.h"

#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoItemPropertySheet.h"
#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/WorkBenchForm.h"

namespace App {

MSConfForm::MSConfForm(QWidget* pParent)
    : KzoModelEditorForm(QStringLiteral("Microscope Configuration"), CKzoModelDiagram::kHardwareSpace, pParent)
{
    setObjectName(QStringLiteral("MSConfForm"));
}

CPaletteItemGroup* MSConfForm::GetModelPaletteGroup() const
{
    return CLWorkspaces::Instance()->GetModelPaletteGroup(CLWorkspaces::kMicroscopeConfPalette, L"workbench");
}

void MSConfForm::QueryItemPropertyPage(CKzoItemObject& object, KzoItemPropertySheet& sheet, bool bSelect)
{
    KzoModelEditorForm::QueryItemPropertyPage(object, sheet, bSelect);
    if (std::unique_ptr<KzoItemPropertyPageBase> pGroup = WorkBenchForm::GetPinPropertyPage(object))
        sheet.AddPropertyPage(pGroup.release());
}

bool MSConfForm::Save(bool bSaveAs)
{
    CKzoModelDiagram* const pModel = GetModelDiagram();
    if (pModel == nullptr)
        return false;
    std::wstring strPath = pModel->GetFileName();
    if (strPath.empty() || bSaveAs)
        strPath = AskSavePath(strPath.empty() ? std::wstring(L"MicroscopeConfiguration.ihl") : strPath);
    if (strPath.empty() || !WriteSingleModel(*pModel, strPath))
        return false;
    pModel->SetFileName(strPath);
    SetModified(false);
    return true;
}

}  // namespace App
