// The main form's experiment documents: opening and saving experiments with two backup
// generations and a new GUID per save, the quick save before a run, new experiments, the
// experiment's properties, procedure spaces opened and saved alone, sessions and the recent files.

#include <filesystem>
#include <list>
#include <string>
#include <system_error>
#include <vector>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>
#include <QToolButton>
#include <QAction>

#include "app/ChannelDisplay.h"
#include "app/KzoModelDiagram.h"
#include "app/LApplication.h"
#include "app/LWorkspaces.h"
#include "app/LumoApp.h"
#include "app/LumoPersistence.h"
#include "app/LumoRootNode.h"
#include "app/MainForm.h"
#include "app/MainRibbon.h"
#include "app/ProcSpaceForm.h"
#include "app/RecentFilesControl.h"
#include "app/SessionSaveDlg.h"
#include "app/SupportFileArchive.h"
#include "app/UIIHLFile.h"
#include "app/WorkBenchForm.h"
#include "hix/link/CommunicationLayer.h"
#include "kzo/model/HistoryManagerInterface.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/YodInterface.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/LastError.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace fs = std::filesystem;

namespace {

// Reads and writes experiment files and keeps the name, GUID, modified flags and recent list in
// step with them. An open clears the old experiment, gives the workbench its new model, creates
// the procedure spaces and then restores the selections, which are found by GUID among those
// spaces. A user's save writes to a staged file first and moves it into place after the backups.
// Sessions use the same reader and writer with a persistence flag, which leaves the models' file
// names and the experiment's GUID alone when writing. Commands that replace the experiment call
// SaveExperiment first and stop when it returns false.
bool IsSameGuid(const GUID& a, const GUID& b) { return platform::GuidToString(a) == platform::GuidToString(b); }

bool IsNullGuid(const GUID& guid) { return IsSameGuid(guid, GUID{}); }

// Null when no interface is set or when it is not an execution manager; the callers test for it.
IExecutionManager* ExecutionManager()
{
    return dynamic_cast<IExecutionManager*>(KzoInterface::GetYodInterface());
}

bool IsConnected()
{
    const CLWorkspaces* const pWorkspaces = CLWorkspaces::Peek();
    return pWorkspaces != nullptr && pWorkspaces->IsHardwareConnected();
}

// The experiment's GUID to the execution manager and the controller.
void TellExperimentGuid(GUID guid, bool bToController)
{
    IExecutionManager* const pManager = ExecutionManager();
    if (pManager == nullptr)
        return;
    // Set in the manager before the controller update, which takes no GUID of its own.
    pManager->SetIHLGUID(guid);
    // An open passes false, a save true.
    if (bToController)
        pManager->UpdateIHLHGUIDtoHW();
}

// The path the user chose in the dialog; empty when cancelled.
std::wstring AskPath(QWidget* pOwner, bool bOpen, const wchar_t* filter, const wchar_t* title,
                     const std::wstring& strProposed = {})
{
    CFileDialogEx dialog(bOpen ? TRUE : FALSE, L"ihl", strProposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                         pOwner);
    // Without a title the dialog keeps its own.
    if (title != nullptr)
        dialog.setWindowTitle(QString::fromWCharArray(title));
    if (dialog.DoModal() != IDOK)
        return {};
    return dialog.GetPathName();
}

// Where the new content waits until the backups have moved: beside the target, hidden.
fs::path StagedPath(const fs::path& path) { return path.parent_path() / (L"." + path.filename().wstring() + L".saving"); }

}  // namespace

// Ties captions to actions. A caption the ribbon lacks is skipped, so the menu can be smaller than
// this list.
void MainForm::ConnectDocumentCommands()
{
    const auto on = [this](const char* caption, auto function) {
        if (QAction* const pItem = m_pRibbon->FileItem(QString::fromLatin1(caption)))
            QObject::connect(pItem, &QAction::triggered, this, function);
    };
    on("New IHDL Project", [this] {
        // False means the save was cancelled or failed; the present experiment then stays.
        if (SaveExperiment())
            CreateNewIHDLProject();
    });
    on("Open IHDL...", [this] { FileOpen(true); });
    on("Open Procedure Space...", [this] { FileOpen(false); });
    on("Save", [this] { SaveAllItems(false); });
    on("Save IHDL Project", [this] { SaveAllItems(false); });
    on("Save IHDL Project As...", [this] { SaveAllItems(true); });
    on("Save Procedure As...", [this] { SaveAsProcSpace(); });
    on("Open Session...", [this] { OnOpenSession(); });
    on("Save Session...", [this] { OnSaveSession(); });
    on("Export Support Files", [this] { OnExportSupportFiles(); });
    // The Home page's file buttons run the file menu's commands.
    for (const char* caption : {"New IHDL Project", "Open IHDL...", "Save"}) {
        QToolButton* const pButton = m_pRibbon->Button(QStringLiteral("Home"), QString::fromLatin1(caption));
        QAction* const pItem = m_pRibbon->FileItem(QString::fromLatin1(caption));
        // The button triggers the menu item instead of having a handler of its own, so both run
        // the same code.
        if (pButton != nullptr && pItem != nullptr)
            QObject::connect(pButton, &QToolButton::clicked, pItem, &QAction::trigger);
    }
    RecentFiles()->SetOpenHandler([this](const std::wstring& strPath) { OpenRecentFile(strPath); });
}

// The cast is unchecked: m_pRecentFiles must hold a RecentFilesControl before this is used.
RecentFilesControl* MainForm::RecentFiles() const { return static_cast<RecentFilesControl*>(m_pRecentFiles); }

// Sets the name in the main form, the workbench's model and the history together.
// LoadDefaultIhlFile relies on the order and sets a different history file afterwards.
void MainForm::SetIHLFileName(const std::wstring& strPath)
{
    m_strIHLFileName = strPath;
    if (CKzoModelDiagram* const pModel = GetWorkbenchModel())
        pModel->SetFileName(strPath);
    m_strHistoryIhlFile = strPath;
    TellHistoryTheExperiment();
}

void MainForm::TellHistoryTheExperiment() const
{
    if (IHistoryManager* const pHistory = KzoInterface::GetHMInterface())
        pHistory->SetIHLFile(m_strHistoryIhlFile);
}

// Shows a name in the workbench and the explorer without changing m_strIHLFileName, so a save can
// show the new name before the file is written.
void MainForm::SetNewFileName(const std::wstring& strName)
{
    ScheduleExplorerRebuild();
    if (WorkBenchForm* const pWorkbench = WorkbenchForm())
        pWorkbench->SetNewFileName(strName);
}

// --- Opening ---

void MainForm::ClearExperiment()
{
    ScheduleExplorerRebuild();
    // The spaces go before the workbench's content is reset, while the items their procedures
    // refer to still exist.
    ClearExistingForms();
    if (CChannelDisplay* const pDisplays = CChannelDisplay::Peek())
        pDisplays->CloseAllDisplay();
    if (CKzoModelDiagram* const pModel = GetWorkbenchModel()) {
        pModel->ResetContent();
        pModel->SetFileName({});
        pModel->SetModified(0);
    }
    ResetIHL();
    // Both counters start over, so the next new space is "Procedure 1" with id 0. That needs the
    // list to be empty, or an id would occur twice.
    m_nNewProcedures = 0;
    m_nNextProcedureId = 0;
}

void MainForm::ShowOpenFailure(const std::wstring& strPath, bool bNew)
{
    // Reads the code the failed read left behind. OpenIhlFile sets it to 0 before reading, so an
    // older error is not reported here.
    switch (platform::GetLastError()) {
    case kErrorItemValidation:
        GetUserDialogs().MessageBox(this, strPath + kValidationFailed, kAppCaption, MB_OK | MB_ICONERROR);
        SetNewFileName({});
        break;
    case kErrorProcedureExists:
        GetUserDialogs().MessageBox(this, kProcedureExists, kAppCaption, MB_OK | MB_ICONEXCLAMATION);
        break;
    case CUIIHLFile::kErrorVersionNotSupported:
        GetUserDialogs().MessageBox(this, kVersionNotSupported, kAppCaption, MB_OK | MB_ICONEXCLAMATION);
        // A procedure space that fails to load into an open experiment must not take that
        // experiment's name away.
        if (bNew)
            SetNewFileName({});
        break;
    default:
        break;
    }
}

// bNew replaces the experiment, otherwise the file's procedures join the open one. bPersistence
// marks a session or persistence document, and bSetName decides whether the path becomes the
// experiment's name. Returns FALSE when nothing was read.
BOOL MainForm::OpenIhlFile(const std::wstring& strPath, BOOL bNew, BOOL bPersistence, BOOL bSetName)
{
    // No experiment is exchanged while the hardware is connected.
    if (IsConnected())
        return FALSE;
    // A file that is not there leaves the experiment open now as it is.
    std::error_code error;
    if (strPath.empty() || !fs::is_regular_file(fs::path(strPath), error)) {
        AddOutputLines(L"The file " + strPath + L" was not found.");
        return FALSE;
    }
    // The old experiment goes before the new one is read. If the read fails from here on, an
    // empty, unnamed experiment remains, which is why the file's existence was checked first.
    if (bNew) {
        SetIHLFileName({});
        ClearExperiment();
    }
    WorkBenchForm* const pWorkbench = WorkbenchForm();
    CUIIHLFile document;
    document.SetEditorForm(pWorkbench);
    document.SetLoadChannelDisplays(bNew != FALSE);
    platform::SetLastError(0);
    // Set just for the length of the read, so that other code can tell items being loaded from
    // items the user adds.
    m_bLoadingIHLFile = true;
    const BOOL bRead = document.ReadIHLFile(strPath);
    m_bLoadingIHLFile = false;
    if (!bRead) {
        ShowOpenFailure(strPath, bNew != FALSE);
        return FALSE;
    }

    bool bRecent = false;
    if (bNew && document.GetWorkbenchModel() != nullptr && pWorkbench != nullptr) {
        // Held here while the model passes from the document to the form.
        CTRefPtr<CKzoModelDiagram> pModel(document.GetWorkbenchModel());
        pModel->SetEditorForm(pWorkbench);
        pWorkbench->SetModel(pModel);
        // After SetModel, because the dashboard is built again from the workbench's present model.
        ResetDashboard();
        // The name is given to the new model, so this too has to follow SetModel. Without bSetName
        // the model drops the name it was read with, and the line below then shows an empty one.
        if (bSetName)
            SetIHLFileName(strPath);
        else
            pModel->SetFileName({});
        SetNewFileName(pModel->GetFileName());
        // An empty workbench alone does not earn a place among the recent files; a procedure,
        // below, does.
        bRecent = !pModel->GetChildItemList().empty();
    }
    m_guidExperiment = document.GetExperimentGUID();
    for (const CTRefPtr<CKzoModelDiagram>& pModel : document.GetProcedureModels()) {
        if (!bNew)
            ++m_nNewProcedures;
        CreateProcSpaceForm(pModel);
        bRecent = true;
    }
    document.OnReadComplete();
    if (bRecent && bSetName && !bPersistence)
        AddToRecentFileList(strPath);
    // The properties name procedures by GUID, so the spaces must be listed before they can be
    // found.
    UpdateIHLProperties(document.GetProperties());
    // The count is the number the next new space builds on: after three spaces were opened it is
    // named "Procedure 4".
    m_nNewProcedures = static_cast<int>(m_procedureSpaces.size());
    for (KzoModelEditorForm* pForm : EditorForms())
        pForm->SetModified(false);
    m_bModified = FALSE;

    // A session brings settings along, which are taken over. For an ordinary experiment it goes
    // the other way: the present settings are collected and saved.
    if (bPersistence) {
        InitFromPersistence();
    } else if (CLApplication* const pApplication = CLApplication::Peek()) {
        SetPersistence();
        pApplication->SavePersistence();
    }
    // The controller is not told, since the open was refused if it were connected.
    TellExperimentGuid(m_guidExperiment, false);
    ScheduleExplorerRebuild();
    return TRUE;
}

// An experiment replaces the open one; a procedure space is added to it and so raises no question
// about saving.
void MainForm::FileOpen(bool bExperiment)
{
    const std::wstring strPath = AskPath(this, true, bExperiment ? kOpenFilter : kProcSpaceFilter, nullptr);
    if (strPath.empty())
        return;
    // Asked after the file was chosen, so a cancelled dialog costs the user no question.
    if (bExperiment && !SaveExperiment())
        return;
    if (OpenIhlFile(strPath, bExperiment ? TRUE : FALSE, FALSE, TRUE))
        OnIHLFileNameChanged(m_strIHLFileName);
}

void MainForm::LoadDefaultIhlFile(const std::wstring& strPath)
{
    if (!OpenIhlFile(strPath, TRUE, FALSE, FALSE)) {
        // A missing file was told by the open already.
        std::error_code error;
        // Only a file that exists but fails to read is reported here, which avoids telling a
        // missing one twice.
        if (fs::exists(fs::path(strPath), error))
            AddOutputLines(L"The default experiment " + strPath + L" does not read.");
        return;
    }
    // This empties the history's path as well, so the delivered file has to be set after it.
    SetIHLFileName({});
    // Unnamed until the user saves it, yet a scan's history keeps the experiment it ran: the
    // delivered file, without which the history viewer cannot open the recording.
    m_strHistoryIhlFile = strPath;
    TellHistoryTheExperiment();
    SetEditorsModified(false);
}

// --- Saving ---

bool MainForm::IsModelEditorModified() const
{
    // Three marks are looked at: the main form's own, the form's and the model's. One of them is
    // enough.
    if (m_bModified)
        return true;
    // Covers floating editors and spaces whose tab is closed too, as they are still descendants of
    // the main window.
    for (const KzoModelEditorForm* pForm : EditorForms()) {
        if (pForm->IsModelModified())
            return true;
        if (const CKzoModelDiagram* pModel = pForm->GetModelDiagram(); pModel != nullptr && pModel->GetModified() != 0)
            return true;
    }
    return false;
}

// Sets the same three marks that IsModelEditorModified reads, so after a call with false that
// method returns false until something changes.
void MainForm::SetEditorsModified(bool bModified)
{
    m_bModified = bModified ? TRUE : FALSE;
    for (KzoModelEditorForm* pForm : EditorForms()) {
        pForm->SetModified(bModified);
        if (CKzoModelDiagram* pModel = pForm->GetModelDiagram())
            pModel->SetModified(bModified ? 1 : 0);
    }
}

// TRUE means that the caller may go on: nothing was modified, the user declined to save, or the
// save worked. FALSE comes only from a save that was cancelled or failed.
BOOL MainForm::SaveExperiment()
{
    if (!IsModelEditorModified())
        return TRUE;
    const int nAnswer = GetUserDialogs().MessageBox(this, kSaveQuestion, kAppCaption,
                                                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    // No is the default button, and it discards the changes as far as the caller is concerned.
    if (nAnswer != IDYES)
        return TRUE;
    return SaveAllItems(false);
}

// Writes to one path while the models carry another: a user's save writes the staged file but
// names the final one. A persistence write leaves the names untouched.
BOOL MainForm::WriteExperiment(const std::wstring& strWritePath, const std::wstring& strModelPath, bool bModel,
                               bool bPersistence)
{
    CUIIHLFile document;
    document.SetEditorForm(WorkbenchForm());
    // The old names, kept to be put back if the write fails.
    std::vector<std::pair<CKzoModelDiagram*, std::wstring>> names;
    const auto add = [&](CKzoModelDiagram* pModel) {
        // Spaces without a model are left out of the document.
        if (pModel == nullptr)
            return;
        if (!bPersistence) {
            names.emplace_back(pModel, pModel->GetFileName());
            pModel->SetFileName(strModelPath);
        }
        document.AddModel(CTRefPtr<CKzoModelDiagram>(pModel));
    };
    add(GetWorkbenchModel());
    for (const SProcedureSpace& space : m_procedureSpaces)
        add(space.pModel);
    // A fresh GUID for each write. It becomes the experiment's own only after a successful write
    // that is not a persistence one, so a session save does not change which experiment this is.
    const GUID guid = platform::NewGuid();
    document.SetExperimentGUID(guid);
    GetIHLProperties(document.GetProperties());
    // Zero is success here, unlike ReadIHLFile, where zero is failure.
    if (document.WriteIHLFile(strWritePath, bModel, bPersistence) != 0) {
        for (const auto& [pModel, strName] : names)
            pModel->SetFileName(strName);
        return FALSE;
    }
    if (!bPersistence)
        m_guidExperiment = guid;
    return TRUE;
}

// Writes straight to the path, with no staged file and no backups. Session and end-of-session
// documents are written this way; the user's own saves go through the overload with the bSaveAs
// flag.
BOOL MainForm::SaveAllItems(const std::wstring& strPath, BOOL bModel, BOOL bPersistence)
{
    if (!WriteExperiment(strPath, strPath, bModel != FALSE, bPersistence != FALSE))
        return FALSE;
    if (!bPersistence)
        TellExperimentGuid(m_guidExperiment, true);
    return TRUE;
}

// The generation goes between stem and extension: scan.ihl gives scan_backup1.ihl and
// scan_backup2.ihl beside it.
fs::path MainForm::BackupPath(const fs::path& path, int nGeneration)
{
    return path.parent_path() /
           (path.stem().wstring() + platform::Format(L"_backup%d", nGeneration) + path.extension().wstring());
}

// Moves each generation one place back and the staged file into the free one. With A in the file,
// B in backup 1 and C in backup 2, a save leaves the new content, A and B. Returns false, with the
// staged file deleted, when a step fails.
bool MainForm::BackUpIHLFileBeforeSave(const fs::path& path, const fs::path& staged)
{
    const fs::path backup1 = BackupPath(path, 1);
    const fs::path backup2 = BackupPath(path, 2);
    // The copies wait under names like .scan_backup1.ihl.saving in the same folder, so the renames
    // stay on one volume and each replaces its target in one step.
    const fs::path next1 = StagedPath(backup1);
    const fs::path next2 = StagedPath(backup2);
    std::error_code error;
    // Uses an error code of its own and skips nothing that is missing, so it can be called at
    // every stage, whichever copies exist by then.
    const auto discard = [&] {
        std::error_code ignored;
        for (const fs::path& file : {next1, next2, staged})
            fs::remove(file, ignored);
        return false;
    };
    const bool bHadFile = fs::is_regular_file(path, error);
    // Without a present file nothing moves back, and an old backup 1 stays as it is. On a first
    // save only the last rename runs.
    const bool bHadBackup = bHadFile && fs::is_regular_file(backup1, error);
    // Copies first: until the renames nothing the user has is touched.
    if (bHadBackup && !fs::copy_file(backup1, next2, fs::copy_options::overwrite_existing, error))
        return discard();
    // The present file is copied, not moved, so it keeps its place until the new content replaces
    // it.
    if (bHadFile && !fs::copy_file(path, next1, fs::copy_options::overwrite_existing, error))
        return discard();
    if (bHadBackup) {
        // Oldest first: backup 2 has to take the content of backup 1 before backup 1 is replaced.
        fs::rename(next2, backup2, error);
        if (error)
            return discard();
    }
    if (bHadFile) {
        fs::rename(next1, backup1, error);
        if (error)
            return discard();
    }
    // The last step puts the new content in place. When an earlier one fails, the user's file
    // still has its old content under its own name.
    fs::rename(staged, path, error);
    if (error)
        return discard();
    return true;
}

// The save behind the menu commands: asks for a path when there is none, stages the file, moves
// the backups and only then takes over the new name.
BOOL MainForm::SaveAllItems(bool bSaveAs)
{
    // With no workbench there is nothing to save, which callers may treat as success.
    if (GetWorkbenchModel() == nullptr)
        return TRUE;
    std::wstring strPath = m_strIHLFileName;
    if (strPath.empty() || bSaveAs) {
        strPath = AskPath(this, false, kSaveFilter, kSaveTitle, m_strIHLFileName);
        // Cancelled: no name, flag or file has changed yet.
        if (strPath.empty())
            return FALSE;
        // Shown already while the file is being written; the failure branch sets the old name
        // again.
        SetNewFileName(strPath);
    }
    const fs::path target = platform::FromStoredPath(strPath);
    const fs::path staged = StagedPath(target);
    const std::wstring strOldName = m_strIHLFileName;
    const bool bWritten = WriteExperiment(staged.wstring(), strPath, true, false) != FALSE;
    // The backups move only after the whole new file was written, so a failed write costs no
    // generation.
    if (!bWritten || !BackUpIHLFileBeforeSave(target, staged)) {
        std::error_code ignored;
        // A write that broke off may have left part of the staged file.
        fs::remove(staged, ignored);
        SetIHLFileName(strOldName);
        SetNewFileName(strOldName);
        // Marked as modified, so the next attempt to leave the experiment asks about saving again.
        SetEditorsModified(true);
        GetUserDialogs().MessageBox(this, platform::Format(kSaveFailed, strPath.c_str()), kAppCaption,
                                    MB_OK | MB_ICONERROR);
        return FALSE;
    }
    // Told once the file with this GUID is in place under its final name.
    TellExperimentGuid(m_guidExperiment, true);
    SetIHLFileName(strPath);
    SetEditorsModified(false);
    OnIHLFileNameChanged(strPath);
    // The stored settings name the experiment file, so a new name is saved with them at once.
    if (bSaveAs) {
        SetPersistence();
        if (CLApplication* const pApplication = CLApplication::Peek())
            pApplication->SavePersistence();
    }
    return TRUE;
}

void MainForm::SaveCurrentIhl()
{
    // Taken before the write and put back after it, for unsaved work must still raise the save
    // question after a run.
    const bool bModified = IsModelEditorModified();
    const fs::path file = WorkingFolder() / kQuickSaveFile;
    const std::wstring strOldName = m_strIHLFileName;
    // The quick save is no save of the experiment: names and modified flags stay as they were.
    std::vector<std::pair<CKzoModelDiagram*, std::wstring>> names;
    for (KzoModelEditorForm* pForm : EditorForms())
        if (CKzoModelDiagram* pModel = pForm->GetModelDiagram())
            names.emplace_back(pModel, pModel->GetFileName());
    // WriteExperiment gives the quick save a GUID of its own and stores it as the experiment's.
    // The old one is restored, so the open experiment still matches its file on disk.
    const GUID guid = m_guidExperiment;
    const BOOL bWritten = WriteExperiment(file.wstring(), file.wstring(), true, false);
    m_guidExperiment = guid;
    for (const auto& [pModel, strName] : names)
        pModel->SetFileName(strName);
    SetEditorsModified(bModified);
    if (!bWritten) {
        AddOutputLines(L"The quick save " + file.wstring() + L" could not be written.");
        return;
    }
    // An experiment without a name has just the quick save as its file, so the workbench's model
    // points there. m_strIHLFileName stays empty, and Save still asks for a path.
    if (CKzoModelDiagram* const pModel = GetWorkbenchModel(); pModel != nullptr && strOldName.empty())
        pModel->SetFileName(file.wstring());
}

// --- New experiments and their properties ---

void MainForm::CreateNewIHDLProject()
{
    ClearExperiment();
    SetIHLFileName({});
    SetNewFileName({});
    // Comes last, as clearing and renaming may themselves mark something as modified.
    SetEditorsModified(false);
}

void MainForm::OnNewWorkBench()
{
    SetIHLFileName({});
    SetNewFileName({});
    ClearExperiment();
    SetEditorsModified(false);
}

void MainForm::ResetIHL()
{
    if (WorkBenchForm* const pWorkbench = WorkbenchForm()) {
        // The selections hold references to procedure models and have to let go of them when the
        // experiment is replaced.
        pWorkbench->InitSelection().Clear();
        pWorkbench->ShutdownSelection().Clear();
        pWorkbench->ModeSelection().Clear();
    }
    SetModeProcedure(nullptr, {});
    // Builds the dashboard from the workbench's model as it is after the clearing.
    ResetDashboard();
}

void MainForm::GetIHLProperties(SIHLProperties& properties) const
{
    // Starts empty, so a procedure that is not chosen is written as a null GUID, which
    // UpdateIHLProperties reads as no selection.
    properties = {};
    if (const WorkBenchForm* const pWorkbench = WorkbenchForm()) {
        if (const CKzoModelDiagram* pInit = pWorkbench->GetInitModelDiagram())
            properties.guidPreInitProcedure = pInit->GetGUID();
        if (const CKzoModelDiagram* pShutdown = pWorkbench->GetShutDownModelDiagram())
            properties.guidShutDownProcedure = pShutdown->GetGUID();
    }
    if (const KzoModelEditorForm* const pSelected = SelectedEditor())
        if (const CKzoModelDiagram* pModel = pSelected->GetModelDiagram())
            properties.guidSelectedProcedure = pModel->GetGUID();
    properties.nSelectedView = m_nExperimentView;
    if (m_pWorkbenchModeProcedure != nullptr)
        properties.guidModeProcedure = m_pWorkbenchModeProcedure->GetGUID();
}

// The counterpart of GetIHLProperties: turns stored GUIDs back into forms and models. The spaces
// must be in the list already.
void MainForm::UpdateIHLProperties(const SIHLProperties& properties)
{
    const auto select = [this](SProcedureSelection& selection, const GUID& guid) {
        // A GUID that is null or belongs to no listed space clears the selection instead of
        // leaving the old one.
        ProcSpaceForm* const pForm = IsNullGuid(guid) ? nullptr : GetProcedureSpaceFromGUID(guid);
        selection.pForm = pForm;
        selection.pModel = CTRefPtr<CKzoModelDiagram>(pForm != nullptr ? pForm->GetModelDiagram() : nullptr);
        return pForm;
    };
    if (WorkBenchForm* const pWorkbench = WorkbenchForm()) {
        select(pWorkbench->InitSelection(), properties.guidPreInitProcedure);
        select(pWorkbench->ShutdownSelection(), properties.guidShutDownProcedure);
        ProcSpaceForm* const pMode = select(pWorkbench->ModeSelection(), properties.guidModeProcedure);
        if (pMode != nullptr && pMode->GetModelDiagram() != nullptr)
            SetModeProcedure(pMode->GetModelDiagram(), pMode->GetModelDiagram()->GetSpaceName());
    }
    // Other stored values than the tabbed one lead to the dashboard.
    SetIHDLView(properties.nSelectedView == kTabbedView ? kTabbedView : kDashboardView);
    RibbonTabbedChildForm* pSelected = nullptr;
    // The workbench is compared separately, as it is not in the list the GUID search walks.
    if (const CKzoModelDiagram* pModel = GetWorkbenchModel();
        pModel != nullptr && IsSameGuid(pModel->GetGUID(), properties.guidSelectedProcedure))
        pSelected = m_pWorkbench;
    else if (!IsNullGuid(properties.guidSelectedProcedure))
        pSelected = GetProcedureSpaceFromGUID(properties.guidSelectedProcedure);
    // Done after the view switch, which activates the tab remembered from before; the stored
    // selection has the last word. A detached form has no tab to activate.
    if (pSelected != nullptr && pSelected->IsAttached() && m_nExperimentView == kTabbedView)
        if (auto* const pWindow = qobject_cast<QMdiSubWindow*>(pSelected->parentWidget()))
            m_pDocuments->setActiveSubWindow(pWindow);
}

// --- Procedure spaces ---

ProcSpaceForm* MainForm::CreateProcSpaceForm(const CTRefPtr<CKzoModelDiagram>& pModel)
{
    // No model means a new, empty space from the user; otherwise the space is made around a model
    // read from a file.
    if (!pModel) {
        std::list<std::wstring> types;
        if (IExecutionManager* const pManager = ExecutionManager())
            pManager->GetProcedureTypeList(types);
        // The name's number is counted up first and the id afterwards: with two spaces counted,
        // the third is "Procedure 3" with id 2 if none was removed before.
        const std::wstring strName = platform::Format(L"Procedure %d", ++m_nNewProcedures);
        auto* const pForm = dynamic_cast<ProcSpaceForm*>(
            CreateProcSpaceForm(strName, m_nNextProcedureId++, types.empty() ? std::wstring() : types.front()));
        if (pForm != nullptr && pForm->GetModelDiagram() != nullptr)
            pForm->GetModelDiagram()->SetModelName(L"ActionSpace");
        AnnounceLastProcedureSpace();
        return pForm;
    }
    // This call makes a blank model for the form, which is replaced below by the one that was
    // read.
    auto* const pForm = dynamic_cast<ProcSpaceForm*>(
        CreateProcSpaceForm(pModel->GetSpaceName(), m_nNextProcedureId++, pModel->GetProcedureType()));
    if (pForm == nullptr)
        return nullptr;
    pModel->SetEditorForm(pForm);
    pModel->SetOpen(true);
    pForm->SetModel(pModel);
    // The entry just added still points to the blank model that the form has given up. It must be
    // redirected before the space is announced, since listeners receive this pointer.
    m_procedureSpaces.back().pModel = pModel.Get();
    AnnounceLastProcedureSpace();
    return pForm;
}

void MainForm::AnnounceLastProcedureSpace()
{
    // The pages that offer procedures (the scan page's lists among them) may have been made
    // before the space, as when an experiment is opened: they hear of it with its final model.
    if (m_procedureSpaces.empty())
        return;
    const SProcedureSpace& space = m_procedureSpaces.back();
    OnProcedureSpaceChanged(space.pModel, static_cast<int>(m_procedureSpaces.size() - 1), SProcedureSpaceChange::kAdded,
                            space.strName);
}

// False when the current tab is not a procedure space, or when the form itself did not save.
bool MainForm::SaveAsProcSpace()
{
    auto* const pForm = dynamic_cast<ProcSpaceForm*>(SelectedForm());
    return pForm != nullptr && pForm->SaveAsProcedureSpace();
}

// Null when no listed model has the GUID. Spaces without a model are passed over.
ProcSpaceForm* MainForm::GetProcedureSpaceFromGUID(const GUID& guid) const
{
    for (const SProcedureSpace& space : m_procedureSpaces)
        if (space.pModel != nullptr && IsSameGuid(space.pModel->GetGUID(), guid))
            return dynamic_cast<ProcSpaceForm*>(space.pForm);
    return nullptr;
}

// Looks for the id given at creation, so it finds spaces without a model too.
ProcSpaceForm* MainForm::GetProcedureSpaceFromID(int nProcedureId) const
{
    for (const SProcedureSpace& space : m_procedureSpaces)
        if (space.nProcedureId == nProcedureId)
            return dynamic_cast<ProcSpaceForm*>(space.pForm);
    return nullptr;
}

// Compares the model's present name, not the one stored in the entry. Case counts, and of two
// spaces with the same name the first is returned.
ProcSpaceForm* MainForm::GetProcedureSpaceFromProcName(const std::wstring& strName) const
{
    for (const SProcedureSpace& space : m_procedureSpaces)
        if (space.pModel != nullptr && space.pModel->GetSpaceName() == strName)
            return dynamic_cast<ProcSpaceForm*>(space.pForm);
    return nullptr;
}

bool MainForm::IsProcedureExists(const GUID& guid) const { return GetProcedureSpaceFromGUID(guid) != nullptr; }

// --- Sessions ---

void MainForm::OnSaveSession()
{
    if (!SaveExperiment())
        return;
    SessionSaveDlg dialog(this);
    if (dialog.DoModal() != IDOK || dialog.selectedFiles().isEmpty())
        return;
    std::wstring strPath = dialog.selectedFiles().front().toStdWString();
    // A name with another ending keeps it: run.txt becomes run.txt.shl.
    if (fs::path(strPath).extension() != L".shl")
        strPath += L".shl";
    // Collects the settings first, so that clearing the experiment's path below is not overwritten
    // by it.
    SetPersistence();
    const bool bEmbed = dialog.IsEmbedExperiment();
    CLumoPrefPersistence& application = CLumoPrefPersistence::GetInstance();
    // With the experiment inside, the session names no file it would open instead.
    if (bEmbed)
        application.m_strIHLFile.clear();
    const BOOL bSaved = SaveAllItems(strPath, bEmbed ? TRUE : FALSE, TRUE);
    // Put back whether or not the save worked, as the settings in memory must name the open
    // experiment again.
    application.m_strIHLFile = m_strIHLFileName;
    if (!bSaved)
        GetUserDialogs().MessageBox(this, L"The session could not be saved to " + strPath + L".", kAppCaption,
                                    MB_OK | MB_ICONERROR);
}

// Reads the session, then the experiment it names, if it names one. Returns FALSE only when the
// session itself does not open.
BOOL MainForm::OpenSession(const std::wstring& strPath)
{
    CLumoPrefPersistence& application = CLumoPrefPersistence::GetInstance();
    // Cleared so that a path found after the read can only have come from the session.
    application.m_strIHLFile.clear();
    SetIHLFileName({});
    if (!OpenIhlFile(strPath, TRUE, TRUE, FALSE))
        return FALSE;
    // A copy, because opening the experiment collects the settings anew while the path is still in
    // use.
    const std::wstring strExperiment = application.m_strIHLFile;
    if (!strExperiment.empty() && OpenIhlFile(strExperiment, TRUE, FALSE, TRUE))
        return TRUE;
    SetIHLFileName({});
    SetNewFileName({});
    // Reached when the experiment came inside the session or the named one did not open. It has no
    // file of its own, so it counts as modified and leaving it raises the save question.
    SetModified(TRUE);
    return TRUE;
}

void MainForm::OnOpenSession()
{
    if (!SaveExperiment())
        return;
    CFileDialogEx dialog(TRUE, L"shl", L"", OFN_HIDEREADONLY, kSessionFilter, this);
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring strPath = dialog.GetPathName();
    if (!strPath.empty())
        OpenSession(strPath);
}

// --- Recent files ---

void MainForm::LoadRecentFileList()
{
    CLumoApp* const pApp = CLumoApp::GetInstance();
    if (pApp == nullptr)
        return;
    std::vector<std::wstring> files;
    pApp->GetRecentFileList(files);   // least recent first
    // Reading a file for its thumbnail must not change the instance counts of the open experiment.
    // The former setting is restored, not simply switched on.
    const int32_t bCounting = CKzoItemManager::GetEnableInstacneCounting();
    CKzoItemManager::EnableInstacneCounting(0);
    // Collected here and removed after the loop, once the counting setting is back.
    std::vector<std::wstring> unreadable;
    for (const std::wstring& strPath : files) {
        CUIIHLFile document;
        // Reads what the picture needs instead of a whole experiment.
        document.SetThumbNailOnly(true);
        std::error_code error;
        if (!fs::is_regular_file(fs::path(strPath), error) || !document.ReadIHLFile(strPath)) {
            unreadable.push_back(strPath);
            continue;
        }
        RecentFiles()->AddFile(strPath, document.GetThumbNail());
    }
    CKzoItemManager::EnableInstacneCounting(bCounting);
    for (const std::wstring& strPath : unreadable) {
        // The position is looked up anew for each path, since every removal shifts those behind
        // it. The search stops after removing, as its list has just changed.
        const std::vector<std::wstring>& recent = pApp->RecentFiles();
        for (std::size_t i = 0; i < recent.size(); ++i)
            if (recent[i] == strPath) {
                pApp->RemoveFromRecentFileList(static_cast<int>(i));
                break;
            }
    }
}

void MainForm::AddToRecentFileList(const std::wstring& strPath)
{
    if (CLumoApp* const pApp = CLumoApp::GetInstance())
        pApp->AddToRecentFileList(strPath);
    // Kept in a member so that the list on the page can be updated later as well, without the
    // path.
    m_strRecentToShow = strPath;
    UpdateRecentFileList();
}

void MainForm::UpdateRecentFileList()
{
    // A file already shown keeps its entry and picture.
    if (m_strRecentToShow.empty() || RecentFiles()->Contains(m_strRecentToShow))
        return;
    QImage thumbnail;
    // An empty workbench gives no picture; the file is then listed with a null image.
    if (CKzoModelDiagram* const pModel = GetWorkbenchModel(); pModel != nullptr && !pModel->GetChildItemList().empty())
        thumbnail = CKzoModelDiagram::GetThumbNail(pModel->GetImage(), RecentFilesControl::kThumbnailSize,
                                                   RecentFilesControl::kThumbnailSize, qRgb(0x80, 0x80, 0x80));
    RecentFiles()->AddFile(m_strRecentToShow, thumbnail);
}

void MainForm::ClearRecentFileList()
{
    RecentFiles()->clear();
    // Forgotten too, or the next update would put the last file back into the cleared list.
    m_strRecentToShow.clear();
    if (CLumoApp* const pApp = CLumoApp::GetInstance())
        pApp->ClearRecentFileList();
}

BOOL MainForm::OpenRecentFile(const std::wstring& strPath)
{
    if (!SaveExperiment())
        return FALSE;
    SetIHLFileName({});
    if (!OpenIhlFile(strPath, TRUE, FALSE, TRUE))
        return FALSE;
    // OpenIhlFile sets the name only when the file holds a workbench model; here the file gives
    // the experiment its name in either case.
    SetIHLFileName(strPath);
    return TRUE;
}

// --- Support files ---

void MainForm::OnExportSupportFiles()
{
    // The settings are collected and written first, so the archive gets the persistence file in
    // its present state.
    SetPersistence();
    CLApplication* const pApplication = CLApplication::Peek();
    if (pApplication != nullptr)
        pApplication->SavePersistence();
    // A named experiment with changes is saved; an unchanged one keeps its backups.
    if (!m_strIHLFileName.empty() && IsModelEditorModified())
        SaveAllItems(false);
    CSupportFileArchive archive(WorkingFolder(), this);
    // An experiment that was never saved has no file to add.
    if (!m_strIHLFileName.empty())
        archive.SetExperimentFile(platform::FromStoredPath(m_strIHLFileName));
    if (pApplication != nullptr)
        archive.SetPersistenceFile(platform::FromStoredPath(pApplication->GetPersistenceReadFile()));
    archive.SetPaletteFile(platform::FindBesideProgram(fs::path("defaultpalette.xml")));
    if (const ICommunicationLayer* const pLayer = ICommunicationLayer::GetInstancePtr())
        archive.SetCurrentLogFile(platform::FromStoredPath(pLayer->GetLogFileName()));
    SLumoHardwareInfo info;
    bool bConnected = false;
    if (IExecutionManager* const pManager = ExecutionManager()) {
        bConnected = pManager->GetControllerConnectionStatus();
        // Details are asked for only when a controller is connected; otherwise the archive gets
        // the default values together with the flag.
        if (bConnected)
            pManager->GetHardwareInfo(info);
    }
    archive.SetController(bConnected, info);
    archive.Export();
}

// --- The end of a session ---

BOOL MainForm::WriteEndOfSession(const std::wstring& strPersistencePath)
{
    // Nobody is there to answer a question. A modified experiment is not written over its file
    // unasked: the work goes into the persistence document, which then names no experiment.
    const bool bKeepWork = IsModelEditorModified() && !m_strIHLFileName.empty();
    // The settings must name no file, or the next start would open the older version from disk
    // instead of the work kept inside.
    if (bKeepWork)
        CLumoPrefPersistence::GetInstance().m_strIHLFile.clear();
    // The models go into the document when there are changes to keep or no file to return to. A
    // named, unchanged experiment is stored by its path alone.
    const BOOL bModel = bKeepWork || m_strIHLFileName.empty() ? TRUE : FALSE;
    const BOOL bSaved = SaveAllItems(strPersistencePath, bModel, TRUE);
    // Told in the output, since a message box would wait for an answer.
    if (!bSaved)
        AddOutputLines(L"The persistence document " + strPersistencePath + L" could not be written.");
    return bSaved;
}

}  // namespace App
