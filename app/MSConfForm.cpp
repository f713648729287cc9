/*
 * Gives the hardware-space editor its palette and saves its single diagram to a file.
 */
#include "app/MSConfForm.h"

#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"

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
    // The path is taken over and the modified mark cleared only after the write succeeds, so a
    // cancelled or failed save leaves both as they were.
    pModel->SetFileName(strPath);
    SetModified(false);
    return true;
}

}  // namespace App
