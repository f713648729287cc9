// What the main form answers to the composites of its diagrams.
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
}

}  // namespace App
