#pragma once
// The main form as the library sees it: the operations its classes call on the main window, so
// that none of them depends on the window itself. The main window implements it and installs
// itself with SetMainFormCallbacks.
//
// Threads: every operation on the user-interface thread; the setter and the getter on any thread.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Guid.h"
#include "platform/WinTypes.h"

class CChDispItem;
class CKzoCompItemInfo;
class CKzoItem;
class CKzoItemInfo;
class CKzoPin;
class CPaletteItem;
class CWnd;
struct SLumoVersionConflictInfo;

namespace App {

class CKzoItemObject;
class CKzoModelDiagram;
struct tagSKzoItemObjectInstace;
class CMainFormMessages;
class IModelEditorForm;
class KzoModelEditorForm;
class ProcSpaceForm;

class IMainFormCallbacks {
public:
    virtual ~IMainFormCallbacks() = default;

    // The window that owns the boxes the library shows; may be null.
    virtual CWnd* MainWindow() = 0;
    // The main form's message table, which the notifications reach it through.
    virtual CMainFormMessages& MainFormMessages() = 0;

    // One line each: the run log, the output log and the Forth console.
    virtual void AddLogLines(std::wstring_view line) = 0;
    virtual void AddOutputLines(std::wstring_view line) = 0;
    virtual void ForthReply(std::wstring_view line) = 0;
    virtual void SelectAllInEditor() = 0;
    virtual void DeleteInEditor() = 0;
    // A descriptor's use count reached its limit or left it; the descriptor stays the sender's.
    virtual void RefreshPaletteEntry(CKzoItemInfo* pInfo) = 0;
    virtual void ShowPlainMessage(std::wstring_view text) = 0;
    virtual void SetExecutionState(intptr_t nState) = 0;
    virtual void NotifyWorkspaceListeners(intptr_t nValue) = 0;
    virtual void ShowNotificationMessage(std::wstring_view text) = 0;
    virtual void SavePathChanged(intptr_t nPropertyId) = 0;

    virtual void OnProcedureEnded() = 0;
    virtual void OnHardwareItemsStarted() = 0;
    virtual void OnHardwareStopped() = 0;
    virtual void OnControllerAddressSet(intptr_t nReady) = 0;
    virtual void OnConnectionState(bool bConnected) = 0;
    virtual void OnRecompileAll() = 0;
    virtual void OnReconnect() = 0;
    // The record is freed once this returns.
    virtual void ShowVersionConflict(const SLumoVersionConflictInfo& conflict) = 0;

    // What the application object calls while the program starts and ends.
    // Shows the form, makes its model and sets the caption.
    virtual void InitialUpdate() = 0;
    virtual void LoadRecentFileList() = 0;
    // An empty experiment: the dashboard and the workbench's procedures forgotten.
    virtual void ResetIHL() = 0;
    // Opens an experiment or persistence document: as a new workbench, as persistence document,
    // taking its path as the experiment's name. FALSE when it could not be opened.
    virtual BOOL OpenIhlFile(const std::wstring& strPath, BOOL bNew, BOOL bPersistence, BOOL bSetName) = 0;
    // Writes every item to the path, the whole model or only the preferences and the experiment
    // path. FALSE when the file could not be written; an existing file is then left as it was.
    virtual BOOL SaveAllItems(const std::wstring& strPath, BOOL bModel, BOOL bPersistence) = 0;
    // The current experiment file; empty when the experiment is unnamed.
    virtual void SetIHLFileName(const std::wstring& strPath) = 0;
    virtual std::wstring GetIHLFileName() const = 0;
    virtual void SetModified(BOOL bModified) = 0;
    // Ends the session without questions, as on a logout or a service stop: the persistence
    // document is written, then the form closes.
    virtual void EndSession() = 0;

    // What the model diagram tells of its item objects; each object stays the diagram's.
    // An object was placed or read into a diagram.
    virtual void OnItemAddedCallBack(CKzoItemObject* pObject) = 0;
    // An object leaves its diagram (the object and its item still exist).
    virtual void OnItemRemovingCallBack(CKzoItemObject* pObject) = 0;
    // An object was taken out of the model.
    virtual void OnItemRemovedFromKzo(CKzoItemObject* pObject) = 0;
    // The model-editor form becomes a child of the main form and floats outside it, as a
    // document read says; the caller places it afterwards.
    virtual void DetachChildForm(IModelEditorForm* pForm) = 0;

    // What the composites tell; nothing by default. The last instance of a composite type taken
    // from an experiment file went: its "IHL Composite" entry leaves the palette.
    virtual void OnRemoveIHLCompositeItem(CKzoItemInfo* /*pInfo*/, bool /*bProcedureSpace*/) {}
    // The form that edits the composite's copy closes.
    virtual void CloseOpenComposite(CKzoItemObject* /*pComposite*/) {}
    // The palettes' composite groups show what the composites are now.
    virtual void UpdateCompositeItemPalettes() {}
    // While an experiment file is opened, composites read from it are "IHL Composite" types.
    virtual bool IsLoadingIHLFile() const { return false; }
    // The composites of the descriptor in every open diagram take the new GUID and are
    // collected under it.
    virtual void FindAndReplaceCompositeItemGUID(CKzoCompItemInfo* /*pInfo*/, const GUID& /*guidNew*/,
                                                 std::map<std::wstring, tagSKzoItemObjectInstace>& /*instances*/)
    {
    }
    // The composite name dialog for an edit saved as a new type; empty when cancelled.
    virtual std::wstring AskCompositeItemName(const std::wstring& /*strExisting*/, const std::wstring& strProposed)
    {
        return strProposed;
    }
    // A composite type's descriptor was renewed: its "Lumo Composite" or "IHL Composite" entry
    // shows it again in every form (procedure space for an action composite).
    virtual void OnUpdateLumoCompositeItem(CKzoItemInfo* /*pInfo*/, bool /*bAction*/) {}
    virtual void OnUpdateIHLCompositeItem(CKzoItemInfo* /*pInfo*/, bool /*bAction*/) {}
    // A composite instance took its type's changes.
    virtual void OnUpdateCompositeItem(CKzoItemObject* /*pComposite*/) {}
    // The form of the diagram holding the composite asks to edit it.
    virtual void OnShowCompositeDiagram(CKzoItemObject* /*pComposite*/) {}

    // The editing commands of a model-editor form reach the main form, which keeps the copied
    // fragment; nothing by default.
    virtual void CutInEditor(KzoModelEditorForm& /*form*/) {}
    virtual void CopyInEditor(KzoModelEditorForm& /*form*/) {}
    virtual void PasteInEditor(KzoModelEditorForm& /*form*/) {}
    // Escape in an editor: the running procedure stops.
    virtual void StopRunningProcedure() {}
    // The ribbon's stop command: the hardware session ends.
    virtual void OnStopCommand() {}
    // The procedure-space forms, in their order; they stay the main form's.
    virtual std::vector<ProcSpaceForm*> GetProcSpaceForms() { return {}; }
    // A procedure space's name (change 2) or type (3) changed.
    virtual void OnProcedureSpaceFormChanged(ProcSpaceForm& /*form*/, int /*nChange*/) {}
    // A detached form goes back into the tabbed area.
    virtual void AttachEditorForm(KzoModelEditorForm& /*form*/) {}
    // "Remove Item" of a user-defined hardware item's palette entry (the palette's).
    virtual void OnRemoveUserDefinedHWItem(CPaletteItem* /*pEntry*/) {}
    // The experiment's file name changed (a workbench saved under a new name).
    virtual void OnIHLFileNameChanged(const std::wstring& /*strPath*/) {}

    // What a document being read asks of the experiment open; nothing open by default.
    // A procedure space (or experiment) of that GUID is open.
    virtual bool IsProcedureGUIDOpen(const GUID& /*guid*/) const { return false; }
    // The open workbench's diagram and the composite model being edited; null when none.
    virtual CKzoModelDiagram* GetWorkbenchModel() const { return nullptr; }
    virtual CKzoModelDiagram* GetEditedCompositeModel() const { return nullptr; }
    // The channels the hardware watcher may watch: those of the workbench's real hardware items.
    virtual void GetWatchableChannels(std::list<CKzoPin*>& channels);

    // What the channel displays tell of a measure item's channel display item; the item stays
    // the channel display manager's.
    // The measure item lost its signal while a scan-area window is connected to it: the windows
    // let go of the item's image displays.
    virtual void OnSAWNotifyChannelDispayItemRemoved(CChDispItem* pItem) = 0;
    // The item's measure type changed.
    virtual void OnSAWNotifyChannelDisplayItemModified(CChDispItem* pItem) = 0;

    // What the item objects' display notifications tell, on the user-interface thread; objects
    // and items stay the diagram's.
    // The object's pins or a pin's property changed.
    virtual void OnItemPinPropertyChangeCallBack(CKzoItemObject* pObject) = 0;
    // The palette's pin dialogs changed a descriptor's pins: every editor form brings the placed
    // objects in step; nothing by default. The object is the dialog's or the page's.
    // The pin configuration of a placed item (bShowHideOnly: only its pins showed or hid).
    virtual void OnItemPinConfigChanged(CKzoItemInfo* /*pInfo*/, CKzoItemObject* /*pObject*/, bool /*bShowHideOnly*/) {}
    virtual void OnCompositeItemPinConfigChanged(CKzoItemInfo* /*pInfo*/, CKzoItemObject* /*pObject*/) {}
    virtual void OnItemPinPosChanged(CKzoItemInfo* /*pInfo*/, CKzoItemObject* /*pPreview*/) {}
    // A pin dialog closed: the workbench shows its model afresh.
    virtual void ResetWorkBenchModel() {}
    // A parameter of the object's item changed; the identifier is the parameter id.
    virtual void InvokeOnItemPropertyChangeCallBack(CKzoItemObject* pObject, intptr_t nIdentifier) = 0;
    virtual void OnItemPropertyMinMaxChangeCallBack(CKzoItemObject* pObject, intptr_t nIdentifier) = 0;
    // A spectroscopy-settings or memory-scope item asks for its graph display.
    virtual void OpenGraphDisplayUI(CKzoItem* pItem) = 0;
    // A message item's notice for the user.
    virtual void OnMessageItemNotification(CKzoItem* pItem) = 0;
    // A docking item's panel shown or hidden.
    virtual void SetDockPanelVisibility(CKzoItemObject* pObject, bool bVisible) = 0;
    // An outside program starts, stops or pauses a procedure (command 0, 1, 2 with the command's
    // tokens); false with the reason in strError when refused. The model thread waits for it.
    virtual bool InvokeOnProcedureManipulationExternalCmdCallBack(int nCommand, const std::vector<std::wstring>& tokens,
                                                                  std::wstring& strError) = 0;
    // The workbench's items; the list stays the form's. The model thread waits for it.
    virtual std::list<CKzoItem*>* GetWBItemList() = 0;

    // The progress bar's caption while it is shown (below). The model diagrams hand it over
    // from their validation thread, so it arrives on the user-interface thread.
    virtual void SetProgressBarCaption(std::wstring_view text) = 0;
    // The diagrams of the procedure-space forms, in the forms' order; they stay the forms'.
    virtual std::vector<CKzoModelDiagram*> GetProcedureSpaceDiagrams() = 0;
    // Shows the procedure space's form: opened when needed, detached when docked, restored when
    // minimised and brought to the front; as a floating dashboard (taken out of the main window
    // with its attach-to-main-window item, the selected page refreshed) when bFloating. Nothing
    // where no form shows procedure spaces.
    virtual void ShowProcedureSpaceForm(CKzoModelDiagram* /*pDiagram*/, bool /*bFloating*/) {}
    // The validity icon of the form that edits the diagram (the workbench or a procedure space).
    virtual void SetSpaceValidity(CKzoModelDiagram* pDiagram, bool bValid) = 0;

    // What the workspace's execute and compile threads have done on the main form (handed over
    // through the dispatcher). The progress bar: shown (normal style) with the caption, set to a
    // percentage, moved on by a step, hidden.
    virtual void ShowProgress(std::wstring_view caption) = 0;
    virtual void SetProgressPosition(int nPercent) = 0;
    virtual void AdvanceProgress(int nStep) = 0;
    virtual void HideProgress() = 0;
    // A procedure's actions started (the execute thread waits for it), its start failed, and
    // the compile-all thread ended.
    virtual void OnProcedureExecutionStart() = 0;
    virtual void OnProcedureExecutionFail() = 0;
    virtual void OnCompileProceduresComplete() = 0;
    // The diagram's form shows that its procedure did not download; the diagram stays its form's.
    virtual void SetModelFormInvalid(CKzoModelDiagram* pModel) = 0;
    // The hardware running state: 0 not connected, 1 initialising, 2 connected, 3 shutting down,
    // 4 connected while the program exits.
    virtual int GetHWRunningState() const { return 0; }
    // The scan page's default save folder: kept by the form, told to the form's listeners, and
    // the folder a browser starts in when the page has none.
    virtual void SetScanSavePath(const std::wstring& /*strPath*/) {}
    virtual void OnDefaultSavePathChangeCallBack() {}
    virtual std::wstring GetDefaultSaveFolder() { return {}; }
    // While the form shuts down, the procedure that started is its shut-down procedure.
    virtual BOOL IsShutdownInProgress() = 0;
    virtual void SetShutdownProcRunning() = 0;
};

// Not owned; null when there is no main form. The form unsets itself before it is destroyed.
void SetMainFormCallbacks(IMainFormCallbacks* pCallbacks);
IMainFormCallbacks* GetMainFormCallbacks();
// The main form's procedure-space diagrams; none without a main form. User-interface thread.
std::vector<CKzoModelDiagram*> GetProcedureSpaces();

}  // namespace App
