// The main form and its editor forms: the workbench and the procedure spaces made, the editing
// commands and the clipboard routed to the selected editor, and the procedure spaces' changes.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>

#include "app/KzoCompItemInfoForm.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoModelEditorForm.h"
#include "app/LWorkspaces.h"
#include "app/MainForm.h"
#include "app/ProcSpaceForm.h"
#include "app/WBInitSDConfUserCtrl.h"
#include "app/WorkBenchForm.h"
#include "kzo/model/KzoInterface.h"
#include "platform/Format.h"
#include "yod/ExecutionManager.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"

namespace App {

// Cut, Copy and Paste share one handler shape: the selected editor is looked up at the moment of
// the click, not when the buttons are wired, so the commands follow whichever form is selected
// then and do nothing when it is not an editor. Select All and Delete take no form argument and
// are called directly.
void MainForm::ConnectEditorCommands()
{
    const QString edit = QStringLiteral("Edit");
    // The inner lambda outlives this function, so it holds its own copy of the member pointer; the
    // reference to the local group name is used only while the buttons are being looked up here.
    const auto connect = [this, &edit](const char* command, auto action) {
        QObject::connect(m_pRibbon->Button(edit, QString::fromLatin1(command)), &QToolButton::clicked, this, [this, action] {
            if (KzoModelEditorForm* const pEditor = SelectedEditor())
                (this->*action)(*pEditor);
        });
    };
    connect("Cut", &MainForm::CutInEditor);
    connect("Copy", &MainForm::CopyInEditor);
    connect("Paste", &MainForm::PasteInEditor);
    QObject::connect(m_pRibbon->Button(edit, QStringLiteral("Select All")), &QToolButton::clicked, this,
                     [this] { SelectAllInEditor(); });
    QObject::connect(m_pRibbon->Button(edit, QStringLiteral("Delete")), &QToolButton::clicked, this,
                     [this] { DeleteInEditor(); });
    QObject::connect(m_pRibbon->FileItem(QStringLiteral("New Procedure Space")), &QAction::triggered, this,
                     [this] { NewProcedureSpace(); });
}

// Null both when no form is selected and when the selected form is of another kind, so callers
// must test the result.
KzoModelEditorForm* MainForm::SelectedEditor() const { return dynamic_cast<KzoModelEditorForm*>(SelectedForm()); }

WorkBenchForm* MainForm::WorkbenchForm() const { return dynamic_cast<WorkBenchForm*>(m_pWorkbench); }

// Null when there is no workbench form, which callers cannot tell from a workbench that returns a
// null diagram.
CKzoModelDiagram* MainForm::GetWorkbenchModel() const
{
    const WorkBenchForm* const pWorkbench = WorkbenchForm();
    return pWorkbench != nullptr ? pWorkbench->GetModelDiagram() : nullptr;
}

void MainForm::CopyInEditor(KzoModelEditorForm& form)
{
    // The text goes to a local first, so a copy that yields nothing leaves the earlier clipboard
    // content in place.
    std::wstring text = form.Copy();
    if (text.empty())
        return;
    m_strClipboard = std::move(text);
    SetClipboardData(true);
}

void MainForm::CutInEditor(KzoModelEditorForm& form)
{
    std::wstring text = form.Cut();
    if (text.empty())
        return;
    // The text is stored before SetClipboardData is called, in the same order as for Copy.
    m_strClipboard = std::move(text);
    SetClipboardData(true);
}

void MainForm::PasteInEditor(KzoModelEditorForm& form)
{
    // Pasting reads the main form's own m_strClipboard, which Copy and Cut fill; while it is empty
    // the editor is not called.
    if (!m_strClipboard.empty())
        form.Paste(m_strClipboard);
}

void MainForm::SelectAllInEditor()
{
    KzoModelEditorForm* const pEditor = SelectedEditor();
    CTDCanvas* const pCanvas = pEditor != nullptr ? pEditor->GetCanvas() : nullptr;
    // Nothing is selected when the form is not an editor, has no canvas or selection tool, or has
    // its edit mode locked.
    if (pCanvas != nullptr && pCanvas->GetSelectionTool() != nullptr && !pCanvas->IsEditModeLocked())
        pCanvas->GetSelectionTool()->SelectAll(1);
}

void MainForm::StopRunningProcedure()
{
    CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    // The actions stop; the state goes idle once the model tells the run's end.
    if (pWorkspaces->GetExecutionKind() != 0)
        pWorkspaces->StopProcedureExecution(FALSE);
}

// This command disconnects the hardware and does not go through StopRunningProcedure; it acts only
// while the hardware is connected and reports that it can be stopped.
void MainForm::OnStopCommand()
{
    CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    if (pWorkspaces->IsHardwareConnected() && pWorkspaces->CanStopHardware())
        pWorkspaces->DisonnectHardware();
}

// Spaces whose form is null or of another type are skipped, so an index into the result need not
// match one into m_procedureSpaces.
std::vector<ProcSpaceForm*> MainForm::GetProcSpaceForms()
{
    std::vector<ProcSpaceForm*> forms;
    for (const SProcedureSpace& space : m_procedureSpaces)
        if (auto* const pForm = dynamic_cast<ProcSpaceForm*>(space.pForm))
            forms.push_back(pForm);
    return forms;
}

// Spaces without a model are left out and the rest keep their order: with three spaces and no
// model in the second, the third's diagram lands at index 1.
std::vector<CKzoModelDiagram*> MainForm::GetProcedureSpaceDiagrams()
{
    std::vector<CKzoModelDiagram*> diagrams;
    for (const SProcedureSpace& space : m_procedureSpaces)
        if (space.pModel != nullptr)
            diagrams.push_back(space.pModel);
    return diagrams;
}

void MainForm::OnProcedureSpaceFormChanged(ProcSpaceForm& form, int nChange)
{
    for (std::size_t i = 0; i < m_procedureSpaces.size(); ++i) {
        SProcedureSpace& space = m_procedureSpaces[i];
        if (space.pForm != &form || space.pModel == nullptr)
            continue;
        // The name and type held in the space's record are refreshed from the model first, because
        // both the tab and the notification below use the stored name.
        space.strName = space.pModel->GetSpaceName();
        space.strType = space.pModel->GetProcedureType();
        // The tab follows the procedure's name.
        if (nChange == kProcedureRenamed)
            form.SetNewFileName(space.strName);
        OnProcedureSpaceChanged(space.pModel, static_cast<int>(i), nChange, space.strName);
        break;
    }
    // The workbench is told last, after the record is up to date, and also when no space matched
    // the form.
    if (WorkBenchForm* const pWorkbench = WorkbenchForm())
        pWorkbench->OnProcedureSpaceChanged(&form, nChange);
}

std::wstring MainForm::AskCompositeItemName(const std::wstring& strExisting, const std::wstring& strProposed)
{
    return CKzoCompItemInfoForm::Ask(this, strExisting, strProposed);
}

// The workbench removes the item first; if it refuses or is absent, no procedure space reloads its
// palette.
void MainForm::OnRemoveUserDefinedHWItem(CPaletteItem* pEntry)
{
    WorkBenchForm* const pWorkbench = WorkbenchForm();
    // The workbench has loaded its palette again; the procedure spaces follow.
    if (pWorkbench == nullptr || !pWorkbench->RemoveUserDefinedItem(pEntry))
        return;
    for (ProcSpaceForm* pForm : GetProcSpaceForms())
        pForm->ReLoadItemPaletteBar();
}

void MainForm::SetSpaceValidity(CKzoModelDiagram* pDiagram, bool bValid)
{
    // The workbench's diagram has no entry to update in this method, so it is checked first and
    // ends the call on a match.
    if (WorkBenchForm* const pWorkbench = WorkbenchForm(); pWorkbench && pWorkbench->GetModelDiagram() == pDiagram) {
        pWorkbench->SetValidity(bValid);
        return;
    }
    for (SProcedureSpace& space : m_procedureSpaces)
        if (space.pModel == pDiagram) {
            // The result is recorded in the space even when its form is not an editor and cannot
            // show it.
            space.nValidation = bValid ? KzoModelEditorForm::kValid : KzoModelEditorForm::kInvalid;
            if (auto* const pForm = dynamic_cast<KzoModelEditorForm*>(space.pForm))
                pForm->SetValidity(bValid);
        }
}

void MainForm::AttachEditorForm(KzoModelEditorForm& form) { AttachForm(&form); }

// The empty reference means no existing diagram is handed to CreateProcSpaceForm.
ProcSpaceForm* MainForm::NewProcedureSpace() { return CreateProcSpaceForm(CTRefPtr<CKzoModelDiagram>()); }

void MainForm::OnItemPinConfigChanged(CKzoItemInfo* pInfo, CKzoItemObject* pObject, bool bShowHideOnly)
{
    for (KzoModelEditorForm* pForm : EditorForms())
        pForm->OnItemPinConfigChanged(pInfo, pObject, bShowHideOnly);
}

// Passes false for bShowHideOnly, so editors treat the change as more than pins being shown or
// hidden.
void MainForm::OnCompositeItemPinConfigChanged(CKzoItemInfo* pInfo, CKzoItemObject* pObject)
{
    OnItemPinConfigChanged(pInfo, pObject, false);
}

void MainForm::OnItemPinPosChanged(CKzoItemInfo* pInfo, CKzoItemObject* pPreview)
{
    for (KzoModelEditorForm* pForm : EditorForms())
        pForm->OnItemPinPosChanged(pInfo, pPreview);
}

// Redraws the canvas, then passes the property bar a null selection; without a workbench it does
// nothing.
void MainForm::ResetWorkBenchModel()
{
    if (WorkBenchForm* const pWorkbench = WorkbenchForm()) {
        pWorkbench->RedrawCanvas();
        pWorkbench->UpdatePropertyBarSelection(nullptr, false);
    }
}

}  // namespace App
