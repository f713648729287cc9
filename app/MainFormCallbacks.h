#pragma once
// The main form as the library sees it: the operations its classes call on the main window, so
// that none of them depends on the window itself. The main window implements it and installs
// itself with SetMainFormCallbacks.
//
// Threads: every operation on the user-interface thread; the setter and the getter on any thread.

#include <cstdint>
#include <string_view>

class CKzoItemInfo;
class CWnd;
struct SLumoVersionConflictInfo;

namespace App {

class CMainFormMessages;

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
};

// Not owned; null when there is no main form. The form unsets itself before it is destroyed.
void SetMainFormCallbacks(IMainFormCallbacks* pCallbacks);
IMainFormCallbacks* GetMainFormCallbacks();

}  // namespace App
