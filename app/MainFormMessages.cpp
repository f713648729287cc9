/*
 * Turns application messages into calls on the main form and answers 0 whatever the message was.
 * OnMessage chooses by message number and hands notifications to OnNotify, which chooses by code;
 * both let unknown numbers pass without effect. Texts go to the form either whole or cut into
 * lines. The message is held by value until OnMessage returns, so the views and references the
 * form receives point into storage that ends with that call.
 */
#include "app/MainFormMessages.h"

#include <string>
#include <string_view>

#include "app/MainFormCallbacks.h"
#include "kzo/model/NotifyCodes.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"

namespace App {

namespace {

// Calls the sink once per line of the text; the text may be absent.
template <class Sink>
void ForEachLine(const wchar_t* pszText, Sink sink)
{
    if (pszText == nullptr)
        return;
    // The sink runs at least once for a text that is present: "a\nb" gives "a" and "b", "a\n"
    // gives "a" and an empty line, and "" gives one empty line.
    std::wstring_view rest(pszText);
    for (;;) {
        const size_t nEnd = rest.find(L'\n');
        sink(rest.substr(0, nEnd));
        if (nEnd == std::wstring_view::npos)
            return;
        // Steps over the break itself; when it was the last character, the rest is empty and the
        // next pass ends the loop.
        rest.remove_prefix(nEnd + 1);
    }
}

std::wstring_view TextOf(const SAppMessage& message)
{
    // A view must not be built from a null pointer, so an absent text becomes an empty view.
    return message.pText ? std::wstring_view(message.pText.get()) : std::wstring_view();
}

}  // namespace

intptr_t CMainFormMessages::OnMessage(SAppMessage message)
{
    const wchar_t* pszText = message.pText.get();
    switch (message.nMessage) {
    case WM_APP_NOTIFY:
        OnNotify(message);
        break;
    case WM_APP_LOG_TEXT:
        ForEachLine(pszText, [&](std::wstring_view line) { m_form.AddLogLines(line); });
        break;
    case WM_APP_SELECT_ALL:
        m_form.SelectAllInEditor();
        break;
    case WM_APP_DELETE:
        m_form.DeleteInEditor();
        break;
    case WM_APP_INSTANCE_LIMIT:
        // The record is not owned by the message and is passed on as it came, null included.
        m_form.RefreshPaletteEntry(message.pInfo);
        break;
    case WM_APP_OUTPUT_TEXT:
        ForEachLine(pszText, [&](std::wstring_view line) { m_form.AddOutputLines(line); });
        break;
    case WM_APP_PLAIN_MESSAGE:
        m_form.ShowPlainMessage(TextOf(message));
        break;
    case WM_APP_EXECUTION_STATE:
        m_form.SetExecutionState(message.nValue);
        break;
    case WM_APP_FORTH_REPLY:
        ForEachLine(pszText, [&](std::wstring_view line) { m_form.ForthReply(line); });
        break;
    case WM_APP_WORKSPACE_LISTENERS:
        m_form.NotifyWorkspaceListeners(message.nValue);
        break;
    case WM_APP_NOTIFICATION_MESSAGE:
        m_form.ShowNotificationMessage(TextOf(message));
        break;
    case WM_APP_SAVE_PATH:
        m_form.SavePathChanged(message.nValue);
        break;
    default:
        break;
    }
    return 0;
}

void CMainFormMessages::OnNotify(SAppMessage& message)
{
    switch (message.nCode) {
    case KZO_NOTIFY_SEQUENCE_COMPLETE:
        // The form makes the run's end final (its session decides what follows); a second final
        // stop here would also stop a start that waited for this very end.
        m_form.OnProcedureEnded();
        break;
    case KZO_NOTIFY_HW_STARTED:
        m_form.OnHardwareItemsStarted();
        break;
    case KZO_NOTIFY_HW_STOPPED:
        m_form.OnHardwareStopped();
        break;
    case HIX_NOTIFY_CONTROLLER_READY:
        m_form.OnControllerAddressSet(message.nValue);
        break;
    case HIX_NOTIFY_CONNECTION_STATE:
        m_form.OnConnectionState(message.nValue != 0);
        break;
    case HIX_NOTIFY_RECOMPILE_ALL:
        m_form.OnRecompileAll();
        break;
    case HIX_NOTIFY_RESUMED:
        m_form.OnReconnect();
        break;
    case HIX_NOTIFY_VERSION_CONFLICT:
        // The form takes the record by reference, so a notification without one is dropped here.
        if (message.pConflict)
            m_form.ShowVersionConflict(*message.pConflict);
        break;
    case HIX_NOTIFY_TFTP_TIMEOUT: {
        // An absent text leaves the file name empty, because a null pointer must not reach %s.
        const std::wstring text = platform::Format(
            L"TFTP Error: %s file downloading failed. Restarting the controller\n. If this problem persists, "
            L"please check your firewall settings",
            message.pText ? message.pText.get() : L"");
        GetUserDialogs().MessageBox(m_form.MainWindow(), text, kAppCaption, MB_ICONERROR);
        break;
    }
    case HIX_NOTIFY_INIT_SCRIPT_FAULTY:
        GetUserDialogs().MessageBox(m_form.MainWindow(), kInitScriptFaultyText, kAppCaption, MB_ICONERROR);
        break;
    default:
        break;
    }
}

}  // namespace App
