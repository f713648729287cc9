#pragma once
// The main window of the acquisition program: a tabbed document area that the editors, logs and
// views fill, and the face the library's classes call through (IMainFormCallbacks). It installs
// itself as that face while it lives.
//
// Threads: the user-interface thread (as every operation of the face).

#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>

#include "app/MainFormCallbacks.h"
#include "app/MainFormMessages.h"
#include "zam/TWin.h"

class QMdiArea;

namespace App {

class MainForm : public QMainWindow, public CTWin, public IMainFormCallbacks {
public:
    // How long the connected state stays in the status bar; the unconnected one stays.
    static constexpr int kConnectedMessageMs = 10000;

    // The probe this program instance drives; above 0 it is named in the caption.
    explicit MainForm(int nProbeID = 0, QWidget* parent = nullptr);
    ~MainForm() override;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // The caption for a probe id: "Lumo", or "Lumo Tandemo[<id>]" above 0.
    static std::wstring CaptionFor(int nProbeID);

    // The lines of the two lists, oldest first.
    const std::vector<std::wstring>& LogLines() const { return m_logLines; }
    const std::vector<std::wstring>& OutputLines() const { return m_outputLines; }
    QMdiArea* DocumentArea() const { return m_pDocuments; }

    CWnd* MainWindow() override { return this; }
    CMainFormMessages& MainFormMessages() override { return m_messages; }
    // Each line also goes to standard error as "Lumo: " + line.
    void AddLogLines(std::wstring_view line) override;
    void AddOutputLines(std::wstring_view line) override;
    void ForthReply(std::wstring_view line) override;
    void SelectAllInEditor() override;
    void DeleteInEditor() override;
    void RefreshPaletteEntry(CKzoItemInfo* pInfo) override;
    void ShowPlainMessage(std::wstring_view text) override;
    void SetExecutionState(intptr_t nState) override;
    void NotifyWorkspaceListeners(intptr_t nValue) override;
    void ShowNotificationMessage(std::wstring_view text) override;
    void SavePathChanged(intptr_t nPropertyId) override;
    void OnProcedureEnded() override;
    void OnHardwareItemsStarted() override;
    void OnHardwareStopped() override;
    void OnControllerAddressSet(intptr_t nReady) override;
    void OnConnectionState(bool bConnected) override;
    void OnRecompileAll() override;
    void OnReconnect() override;
    void ShowVersionConflict(const SLumoVersionConflictInfo& conflict) override;

    void InitialUpdate() override;
    void LoadRecentFileList() override;
    void ResetIHL() override;
    BOOL OpenIhlFile(const std::wstring& strPath, BOOL bNew, BOOL bPersistence, BOOL bSetName) override;
    BOOL SaveAllItems(const std::wstring& strPath, BOOL bModel, BOOL bPersistence) override;
    void SetIHLFileName(const std::wstring& strPath) override { m_strIHLFileName = strPath; }
    std::wstring GetIHLFileName() const override { return m_strIHLFileName; }
    void SetModified(BOOL bModified) override { m_bModified = bModified; }
    // The persistence document written, then the form closes without asking.
    void EndSession() override;
    // The windows that show item objects come with the item displays.
    void OnItemAddedCallBack(CKzoItemObject*) override {}
    void OnItemRemovingCallBack(CKzoItemObject*) override {}
    void OnItemRemovedFromKzo(CKzoItemObject*) override {}
    // The model-editor forms come with their own window; nothing to re-parent before.
    void DetachChildForm(IModelEditorForm*) override {}
    // The scan-area windows that select image channel displays come with the scan area.
    void OnSAWNotifyChannelDispayItemRemoved(CChDispItem*) override {}
    void OnSAWNotifyChannelDisplayItemModified(CChDispItem*) override {}
    // The item displays, dock panels and the outside program's procedure commands come with
    // their forms.
    void OnItemPinPropertyChangeCallBack(CKzoItemObject*) override {}
    void InvokeOnItemPropertyChangeCallBack(CKzoItemObject*, intptr_t) override {}
    void OnItemPropertyMinMaxChangeCallBack(CKzoItemObject*, intptr_t) override {}
    void OpenGraphDisplayUI(CKzoItem*) override {}
    void OnMessageItemNotification(CKzoItem*) override {}
    void SetDockPanelVisibility(CKzoItemObject*, bool) override {}
    bool InvokeOnProcedureManipulationExternalCmdCallBack(int, const std::vector<std::wstring>&,
                                                          std::wstring& strError) override
    {
        strError = L"No procedure can be started from outside yet";
        return false;
    }
    std::list<CKzoItem*>* GetWBItemList() override { return nullptr; }
    // No status-bar progress bar and no procedure-space forms yet.
    void SetProgressBarCaption(std::wstring_view) override {}
    std::vector<CKzoModelDiagram*> GetProcedureSpaceDiagrams() override { return {}; }
    void SetSpaceValidity(CKzoModelDiagram*, bool) override {}

    // The progress bar and the initialise and shut-down sequence come with the ribbon's
    // hardware commands; until then the form only takes what the workspace's threads report.
    void ShowProgress(std::wstring_view) override {}
    void SetProgressPosition(int) override {}
    void AdvanceProgress(int) override {}
    void HideProgress() override {}
    void OnProcedureExecutionStart() override {}
    void OnProcedureExecutionFail() override {}
    void OnCompileProceduresComplete() override {}
    void SetModelFormInvalid(CKzoModelDiagram*) override {}
    BOOL IsShutdownInProgress() override { return FALSE; }
    void SetShutdownProcRunning() override {}
    BOOL IsModified() const { return m_bModified; }

private:
    static void WriteToStandardError(std::wstring_view line);
    // The controller link's state in words: to standard error on every change, and while no
    // controller answers also in the status bar's message field.
    void ShowConnectionState(bool bConnected);

    const int m_nProbeID;
    CMainFormMessages m_messages{*this};
    QMdiArea* m_pDocuments = nullptr;   // the central widget, the window's child
    std::vector<std::wstring> m_logLines;
    std::vector<std::wstring> m_outputLines;
    std::wstring m_strIHLFileName;      // empty: the experiment is unnamed
    BOOL m_bModified = FALSE;
    std::optional<bool> m_bConnectionShown;   // the state last told; none before the first
};

}  // namespace App
