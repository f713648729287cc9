// The main form's dashboard: made with the workbench, told of items, and its "Panels" menu.

#include "app/MainForm.h"

#include "app/DashBoardForm.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/ProcSpaceForm.h"
#include "app/WorkBenchForm.h"
#include "kzo/model/KzoItem.h"

namespace App {

// Passes item and procedure events from the main form to the dashboard, and hardware items also to
// the procedure spaces. The dashboard is created from the workbench's diagram and later reached
// through GetDashBoardForm, which may give null, so the callers test it. When a hardware item is
// added, the dashboard hears of it before the procedures; on removal the procedures come first and
// the dashboard last.
DashBoardForm* MainForm::MakeDashboard(WorkBenchForm& workbench)
{
    auto* const pDashboard = new DashBoardForm;   // the tab's
    pDashboard->CreateWorkBenchDashBoardCtrl(workbench.GetModelDiagram());
    workbench.SetDashboard(pDashboard);
    return pDashboard;
}

void MainForm::ResetDashboard()
{
    if (DashBoardForm* pDashboard = GetDashBoardForm()) {
        pDashboard->Reset();
        // Built again from the model the workbench has now, so a new model must be set before this
        // is called.
        pDashboard->CreateWorkBenchDashBoardCtrl(GetWorkbenchModel());
    }
}

void MainForm::RemoveDashboardProcedure(CKzoModelDiagram* pModel)
{
    // A space whose editor window failed has no model and so nothing on the dashboard.
    if (DashBoardForm* pDashboard = GetDashBoardForm(); pDashboard != nullptr && pModel != nullptr)
        pDashboard->RemoveProcedureForm(pModel);
}

DashBoardForm* MainForm::GetDashBoardForm() const
{
    // The member is a plain child form; the cast gives null before it is set.
    return dynamic_cast<DashBoardForm*>(m_pDashboard);
}

void MainForm::OnItemAddedCallBack(CKzoItemObject* pObject)
{
    ScheduleExplorerRebuild();
    AnnounceMeasureItem(pObject);
    if (DashBoardForm* pDashboard = GetDashBoardForm())
        pDashboard->AddDashBoardItem(pObject);
    if (IsHardwareItemObject(pObject)) {
        for (const SProcedureSpace& space : m_procedureSpaces) {
            // A form that shows the listed model handles the item itself. Otherwise, as when the
            // form is of another type or holds a different model, the listed model is told
            // directly.
            if (auto* const pForm = dynamic_cast<ProcSpaceForm*>(space.pForm); pForm && pForm->GetModelDiagram() == space.pModel)
                pForm->OnWorkbenchItemAdded(pObject);
            else if (space.pModel != nullptr)
                space.pModel->OnHWItemAddedCallBack(pObject);
        }
        SetInitializeBtnState();
    }
}

void MainForm::OnItemRemovingCallBack(CKzoItemObject* pObject)
{
    // The rebuild comes after the removal has finished.
    ScheduleExplorerRebuild();
    if (IsHardwareItemObject(pObject)) {
        for (CKzoModelDiagram* pProcedure : GetProcedureSpaceDiagrams())
            pProcedure->OnHWItemRemovingCallBack(pObject);
        SetInitializeBtnState();
    }
    if (DashBoardForm* pDashboard = GetDashBoardForm())
        pDashboard->RemoveDashBoardItem(pObject);
}

bool MainForm::IsHardwareItemObject(CKzoItemObject* pObject)
{
    // An item's palette type 2 marks a hardware item.
    const CKzoItem* const pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    // A null object or one without an item does not count as hardware.
    return pItem != nullptr && pItem->GetPaletteType() == 2;
}

void MainForm::SetDockPanelVisibility(CKzoItemObject* pObject, bool bVisible)
{
    if (DashBoardForm* pDashboard = GetDashBoardForm())
        pDashboard->ShowDockWindow(pObject, bVisible);
}

std::vector<SPanelItem> MainForm::PanelItems() const
{
    const DashBoardForm* const pDashboard = GetDashBoardForm();
    return pDashboard != nullptr ? pDashboard->PanelItems() : std::vector<SPanelItem>{};
}

void MainForm::OnPanelsMenuEntry(int nIndex, bool bOutOfDock)
{
    // The menu asks whether the panel is out of the dock, the dashboard whether it is in, hence
    // the negation.
    if (DashBoardForm* pDashboard = GetDashBoardForm())
        pDashboard->SetDocked(pDashboard->PanelItemObject(nIndex), !bOutOfDock);
}

}  // namespace App
