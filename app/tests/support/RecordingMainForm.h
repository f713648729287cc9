#pragma once
// A main form for tests: records every operation the library calls, in order, with the thread it
// was called on, and owns the message table as the real form does.
//
// Threads: the operations on the user-interface thread (each records whether it was); Calls and
// WaitForCalls on any thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/MainFormCallbacks.h"
#include "app/MainFormMessages.h"

namespace App {

class RecordingMainForm : public IMainFormCallbacks {
public:
    struct SCall {
        SCall(std::string strName, std::wstring strText = {}, intptr_t nVal = 0)   // implicit: {"Name"}
            : name(std::move(strName)), text(std::move(strText)), nValue(nVal)
        {
        }
        std::string name;
        std::wstring text;      // the line or text, when the operation takes one
        intptr_t nValue = 0;    // the value, when it takes one
        bool operator==(const SCall&) const = default;
    };

    RecordingMainForm() : m_uiThread(std::this_thread::get_id()) {}

    int nHWRunningState = 0;
    std::wstring strScanSavePath;

    std::vector<SCall> Calls() const;
    // Forgets what was recorded so far.
    void ClearCalls();
    // True once at least n calls were recorded; false when the time-out passes first. Runs the
    // event loop meanwhile when called on the user-interface thread.
    bool WaitForCalls(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // False when any operation ran off the user-interface thread.
    bool AllOnUiThread() const;

    CWnd* MainWindow() override { return m_pWindow; }
    CMainFormMessages& MainFormMessages() override { return m_messages; }
    void AddLogLines(std::wstring_view line) override { Record("AddLogLines", line); }
    void AddOutputLines(std::wstring_view line) override { Record("AddOutputLines", line); }
    void ForthReply(std::wstring_view line) override { Record("ForthReply", line); }
    void SelectAllInEditor() override { Record("SelectAllInEditor"); }
    void DeleteInEditor() override { Record("DeleteInEditor"); }
    void RefreshPaletteEntry(CKzoItemInfo* pInfo) override;
    void ShowPlainMessage(std::wstring_view text) override { Record("ShowPlainMessage", text); }
    void SetExecutionState(intptr_t nState) override { Record("SetExecutionState", {}, nState); }
    void NotifyWorkspaceListeners(intptr_t nValue) override { Record("NotifyWorkspaceListeners", {}, nValue); }
    void ShowNotificationMessage(std::wstring_view text) override { Record("ShowNotificationMessage", text); }
    void SavePathChanged(intptr_t nId) override { Record("SavePathChanged", {}, nId); }
    // Answers nHWRunningState; the scan page's save folder is recorded and kept.
    int GetHWRunningState() const override { return nHWRunningState; }
    void SetScanSavePath(const std::wstring& strPath) override
    {
        strScanSavePath = strPath;
        Record("SetScanSavePath", strPath);
    }
    void OnDefaultSavePathChangeCallBack() override { Record("OnDefaultSavePathChangeCallBack"); }
    std::wstring GetDefaultSaveFolder() override { return strScanSavePath; }
    void OnProcedureEnded() override { Record("OnProcedureEnded"); }
    void OnHardwareItemsStarted() override { Record("OnHardwareItemsStarted"); }
    void OnHardwareStopped() override { Record("OnHardwareStopped"); }
    void OnControllerAddressSet(intptr_t nReady) override;
    void OnConnectionState(bool bConnected) override { Record("OnConnectionState", {}, bConnected ? 1 : 0); }
    void OnRecompileAll() override { Record("OnRecompileAll"); }
    void OnReconnect() override { Record("OnReconnect"); }
    void ShowVersionConflict(const SLumoVersionConflictInfo& conflict) override;
    void InitialUpdate() override { Record("InitialUpdate"); }
    void LoadRecentFileList() override { Record("LoadRecentFileList"); }
    void ResetIHL() override { Record("ResetIHL"); }
    // Recorded with the path and the three flags as bits (new 1, persistence 2, set name 4).
    BOOL OpenIhlFile(const std::wstring& strPath, BOOL bNew, BOOL bPersistence, BOOL bSetName) override;
    // Recorded with the path and the flags (model 1, persistence 2); answers saveResult.
    BOOL SaveAllItems(const std::wstring& strPath, BOOL bModel, BOOL bPersistence) override;
    void SetIHLFileName(const std::wstring& strPath) override;
    std::wstring GetIHLFileName() const override;
    void SetModified(BOOL bModified) override { Record("SetModified", {}, bModified); }
    void EndSession() override { Record("EndSession"); }
    // Recorded with the object's address as the value.
    void OnItemAddedCallBack(CKzoItemObject* pObject) override { RecordObject("OnItemAddedCallBack", pObject); }
    void OnItemRemovingCallBack(CKzoItemObject* pObject) override { RecordObject("OnItemRemovingCallBack", pObject); }
    void OnItemRemovedFromKzo(CKzoItemObject* pObject) override { RecordObject("OnItemRemovedFromKzo", pObject); }
    void DetachChildForm(IModelEditorForm* pForm) override { RecordObject("DetachChildForm", pForm); }
    void OnSAWNotifyChannelDispayItemRemoved(CChDispItem* pItem) override
    {
        RecordObject("OnSAWNotifyChannelDispayItemRemoved", pItem);
    }
    void OnSAWNotifyChannelDisplayItemModified(CChDispItem* pItem) override
    {
        RecordObject("OnSAWNotifyChannelDisplayItemModified", pItem);
    }
    // Recorded with the object's address, or the item's, as the value; the identifier in text.
    void OnItemPinPropertyChangeCallBack(CKzoItemObject* pObject) override
    {
        RecordObject("OnItemPinPropertyChangeCallBack", pObject);
    }
    void InvokeOnItemPropertyChangeCallBack(CKzoItemObject* pObject, intptr_t nIdentifier) override
    {
        Record("InvokeOnItemPropertyChangeCallBack", std::to_wstring(nIdentifier), reinterpret_cast<intptr_t>(pObject));
    }
    void OnItemPropertyMinMaxChangeCallBack(CKzoItemObject* pObject, intptr_t nIdentifier) override
    {
        Record("OnItemPropertyMinMaxChangeCallBack", std::to_wstring(nIdentifier), reinterpret_cast<intptr_t>(pObject));
    }
    void OpenGraphDisplayUI(CKzoItem* pItem) override { RecordObject("OpenGraphDisplayUI", pItem); }
    void OnMessageItemNotification(CKzoItem* pItem) override { RecordObject("OnMessageItemNotification", pItem); }
    void SetDockPanelVisibility(CKzoItemObject* pObject, bool bVisible) override
    {
        Record("SetDockPanelVisibility", bVisible ? L"1" : L"0", reinterpret_cast<intptr_t>(pObject));
    }
    // Recorded with the tokens joined by spaces and the command; answers externalCmdResult with
    // externalCmdError.
    bool InvokeOnProcedureManipulationExternalCmdCallBack(int nCommand, const std::vector<std::wstring>& tokens,
                                                          std::wstring& strError) override;
    // Answers wbItems.
    std::list<CKzoItem*>* GetWBItemList() override
    {
        Record("GetWBItemList");
        return &wbItems;
    }
    void SetProgressBarCaption(std::wstring_view text) override { Record("SetProgressBarCaption", text); }
    // Answers procedureSpaces, recording nothing.
    std::vector<CKzoModelDiagram*> GetProcedureSpaceDiagrams() override { return procedureSpaces; }
    // Recorded with the diagram's space name and the flag.
    void SetSpaceValidity(CKzoModelDiagram* pDiagram, bool bValid) override;
    // Recorded with the diagram's title and 1 for a floating dashboard.
    void ShowProcedureSpaceForm(CKzoModelDiagram* pDiagram, bool bFloating) override;

    void ShowProgress(std::wstring_view caption) override { Record("ShowProgress", caption); }
    void SetProgressPosition(int nPercent) override { Record("SetProgressPosition", {}, nPercent); }
    void AdvanceProgress(int nStep) override { Record("AdvanceProgress", {}, nStep); }
    void HideProgress() override { Record("HideProgress"); }
    // Runs onProcedureExecutionStart first, then records.
    void OnProcedureExecutionStart() override;
    void OnProcedureExecutionFail() override { Record("OnProcedureExecutionFail"); }
    void OnCompileProceduresComplete() override { Record("OnCompileProceduresComplete"); }
    void SetModelFormInvalid(CKzoModelDiagram* pModel) override { RecordObject("SetModelFormInvalid", pModel); }
    // Answers shutdownInProgress, not recorded.
    BOOL IsShutdownInProgress() override { return shutdownInProgress; }
    void SetShutdownProcRunning() override { Record("SetShutdownProcRunning"); }

    // The owner window the boxes get; not owned.
    CWnd* m_pWindow = nullptr;
    // Runs inside OnControllerAddressSet, before it is recorded.
    std::function<void()> onControllerAddressSet;
    // Runs inside OnProcedureExecutionStart, before it is recorded.
    std::function<void()> onProcedureExecutionStart;
    BOOL shutdownInProgress = FALSE;
    // The answers of the document operations.
    BOOL openResult = FALSE;
    BOOL saveResult = TRUE;
    // The answers of the outside program's procedure commands and of the workbench list.
    bool externalCmdResult = true;
    std::wstring externalCmdError;
    std::list<CKzoItem*> wbItems;
    // What GetProcedureSpaceDiagrams answers.
    std::vector<CKzoModelDiagram*> procedureSpaces;

private:
    void Record(const char* pszName, std::wstring_view text = {}, intptr_t nValue = 0);
    void RecordObject(const char* pszName, const void* pObject)
    {
        Record(pszName, {}, reinterpret_cast<intptr_t>(pObject));
    }

    const std::thread::id m_uiThread;
    CMainFormMessages m_messages{*this};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<SCall> m_calls;
    std::wstring m_strIHLFileName;
    bool m_bOffThread = false;
};

}  // namespace App
