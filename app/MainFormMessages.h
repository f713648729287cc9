#pragma once
// The main form's table of the messages the lower layers' notifications become: each message
// calls its operation of the main form; a notification message (WM_APP_NOTIFY) goes by its code.
// Owned by the main form.
//
// Threads: the user-interface thread only.

#include <cstdint>
#include <memory>

#include "kzo/model/ModelRecords.h"
#include "platform/WinTypes.h"

class CKzoItemInfo;

namespace App {

class IMainFormCallbacks;

inline constexpr UINT WM_APP = 0x8000;
inline constexpr UINT WM_APP_NOTIFY = WM_APP + 0x2;          // by the notification's code
inline constexpr UINT WM_APP_LOG_TEXT = WM_APP + 0x7;
inline constexpr UINT WM_APP_SELECT_ALL = WM_APP + 0xC;
inline constexpr UINT WM_APP_DELETE = WM_APP + 0xD;
inline constexpr UINT WM_APP_INSTANCE_LIMIT = WM_APP + 0xF;
inline constexpr UINT WM_APP_OUTPUT_TEXT = WM_APP + 0x10;
inline constexpr UINT WM_APP_PLAIN_MESSAGE = WM_APP + 0x11;
inline constexpr UINT WM_APP_EXECUTION_STATE = WM_APP + 0x12;
inline constexpr UINT WM_APP_FORTH_REPLY = WM_APP + 0x13;
inline constexpr UINT WM_APP_WORKSPACE_LISTENERS = WM_APP + 0x14;
inline constexpr UINT WM_APP_NOTIFICATION_MESSAGE = WM_APP + 0x17;
inline constexpr UINT WM_APP_SAVE_PATH = WM_APP + 0x18;

// One message with what it carries; the text and the record are owned by the message.
struct SAppMessage {
    UINT nMessage = 0;
    unsigned int nCode = 0;      // WM_APP_NOTIFY: the notification's code
    intptr_t nValue = 0;         // a value payload
    std::unique_ptr<wchar_t[]> pText;
    std::unique_ptr<SLumoVersionConflictInfo> pConflict;
    CKzoItemInfo* pInfo = nullptr;   // the sender's
};

class CMainFormMessages {
public:
    explicit CMainFormMessages(IMainFormCallbacks& form) : m_form(form) {}
    CMainFormMessages(const CMainFormMessages&) = delete;
    CMainFormMessages& operator=(const CMainFormMessages&) = delete;

    // Handles the message and frees what it carries; 0, as a window procedure answers.
    intptr_t OnMessage(SAppMessage message);

private:
    void OnNotify(SAppMessage& message);

    IMainFormCallbacks& m_form;   // the owner
};

// The box text of a faulty start-up script, and the caption of the boxes.
inline constexpr const wchar_t* kInitScriptFaultyText =
    L"Initialization file missing or have errors\nPlease reinstall the application";
inline constexpr const wchar_t* kAppCaption = L"Lumo";

}  // namespace App
