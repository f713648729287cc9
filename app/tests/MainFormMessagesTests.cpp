/*
 * Feeds hand-built application messages to the main form's message table and compares what comes
 * out with an expected list. A recording form notes each operation called on it, in order, with
 * its text and number, and a recording dialog object notes the message boxes, so both outlets of
 * the table can be checked. One table-driven test covers the plain operations, and the other two
 * cover a message that carries a conflict record and the controller faults that end in an error
 * box. Each case starts with new recorders.
 */
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "app/MainFormMessages.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/model/NotifyCodes.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "zam/TWin.h"

namespace {

using namespace App;
using Calls = std::vector<RecordingMainForm::SCall>;

// The count includes the terminating null, so L"ab" takes three characters. The message gets a
// heap copy it can own and free, which a literal would not allow. The argument must not be null,
// and Message() tests that before calling.
std::unique_ptr<wchar_t[]> Text(const wchar_t* pszText)
{
    const size_t n = std::wcslen(pszText) + 1;
    auto pText = std::make_unique<wchar_t[]>(n);
    std::wmemcpy(pText.get(), pszText, n);
    return pText;
}

// The defaults let a case name just the fields it needs. With no text, pText is left untouched,
// which the "log without text" case relies on to expect no call.
SAppMessage Message(UINT nMessage, unsigned int nCode = 0, intptr_t nValue = 0, const wchar_t* pszText = nullptr)
{
    SAppMessage message;
    message.nMessage = nMessage;
    message.nCode = nCode;
    message.nValue = nValue;
    if (pszText != nullptr)
        message.pText = Text(pszText);
    return message;
}

TEST(MainFormMessages, EachMessageCallsItsOperation)
{
    struct Case {
        const char* name;
        UINT nMessage;
        unsigned int nCode;
        intptr_t nValue;
        const wchar_t* pszText;
        Calls expected;
    };
    // Log and output text is cut at each newline: L"a\n\nc" gives three calls, the middle one with
    // an empty line, while a plain message L"p\nq" stays one call. The connection state is reduced
    // to 0 or 1, so the value 2 arrives as 1.
    const Case cases[] = {
        {"log lines", WM_APP_LOG_TEXT, 0, 0, L"a\nb", {{"AddLogLines", L"a"}, {"AddLogLines", L"b"}}},
        {"log empty line kept", WM_APP_LOG_TEXT, 0, 0, L"a\n\nc",
         {{"AddLogLines", L"a"}, {"AddLogLines", L""}, {"AddLogLines", L"c"}}},
        {"log without text", WM_APP_LOG_TEXT, 0, 0, nullptr, {}},
        {"output lines", WM_APP_OUTPUT_TEXT, 0, 0, L"x\ny", {{"AddOutputLines", L"x"}, {"AddOutputLines", L"y"}}},
        {"forth reply", WM_APP_FORTH_REPLY, 0, 0, L"3 ok", {{"ForthReply", L"3 ok"}}},
        {"select all", WM_APP_SELECT_ALL, 0, 0, nullptr, {{"SelectAllInEditor"}}},
        {"delete", WM_APP_DELETE, 0, 0, nullptr, {{"DeleteInEditor"}}},
        {"plain message whole", WM_APP_PLAIN_MESSAGE, 0, 0, L"p\nq", {{"ShowPlainMessage", L"p\nq"}}},
        {"execution state", WM_APP_EXECUTION_STATE, 0, 3, nullptr, {{"SetExecutionState", L"", 3}}},
        {"workspace listeners", WM_APP_WORKSPACE_LISTENERS, 0, 5, nullptr, {{"NotifyWorkspaceListeners", L"", 5}}},
        {"notification message", WM_APP_NOTIFICATION_MESSAGE, 0, 0, L"n", {{"ShowNotificationMessage", L"n"}}},
        {"save path", WM_APP_SAVE_PATH, 0, 7, nullptr, {{"SavePathChanged", L"", 7}}},
        {"procedure ended", WM_APP_NOTIFY, KZO_NOTIFY_SEQUENCE_COMPLETE, 0, nullptr, {{"OnProcedureEnded"}}},
        {"hardware started", WM_APP_NOTIFY, KZO_NOTIFY_HW_STARTED, 0, nullptr, {{"OnHardwareItemsStarted"}}},
        {"hardware stopped", WM_APP_NOTIFY, KZO_NOTIFY_HW_STOPPED, 0, nullptr, {{"OnHardwareStopped"}}},
        {"address set", WM_APP_NOTIFY, HIX_NOTIFY_CONTROLLER_READY, 1, nullptr, {{"OnControllerAddressSet", L"", 1}}},
        {"connected", WM_APP_NOTIFY, HIX_NOTIFY_CONNECTION_STATE, 2, nullptr, {{"OnConnectionState", L"", 1}}},
        {"disconnected", WM_APP_NOTIFY, HIX_NOTIFY_CONNECTION_STATE, 0, nullptr, {{"OnConnectionState", L"", 0}}},
        {"recompile all", WM_APP_NOTIFY, HIX_NOTIFY_RECOMPILE_ALL, 0, nullptr, {{"OnRecompileAll"}}},
        {"reconnect", WM_APP_NOTIFY, HIX_NOTIFY_RESUMED, 0, nullptr, {{"OnReconnect"}}},
        {"other code ignored", WM_APP_NOTIFY, KZO_NOTIFY_LOG_TEXT, 0, L"t", {}},
        {"other message ignored", WM_APP + 0x30, 0, 0, L"t", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMainForm form;
        RecordingDialogs dialogs;
        // The result is 0 for handled messages and for ignored ones alike, so the recorded calls
        // are what tells the two apart.
        EXPECT_EQ(form.MainFormMessages().OnMessage(Message(c.nMessage, c.nCode, c.nValue, c.pszText)), 0);
        EXPECT_EQ(form.Calls(), c.expected);
        EXPECT_TRUE(dialogs.Calls().empty());
    }
}

TEST(MainFormMessages, VersionConflictIsShownWithItsRecord)
{
    RecordingMainForm form;
    // No text is passed here: what the form shows has to come from the record's m_strMessage.
    SAppMessage message = Message(WM_APP_NOTIFY, HIX_NOTIFY_VERSION_CONFLICT);
    message.pConflict = std::make_unique<SLumoVersionConflictInfo>();
    message.pConflict->m_strMessage = L"firmware 2.1, program 2.3";
    form.MainFormMessages().OnMessage(std::move(message));   // the record is freed here (ASan)
    EXPECT_EQ(form.Calls(), (Calls{{"ShowVersionConflict", L"firmware 2.1, program 2.3"}}));
}

TEST(MainFormMessages, ControllerFaultsShowTheirErrorBoxesOwnedByTheMainWindow)
{
    struct Case {
        unsigned int nCode;
        const wchar_t* pszText;
        std::wstring expected;
    };
    // The first box builds the file name from the message text into its sentence; the second has a
    // fixed text and must cope with a message that has none.
    const Case cases[] = {
        {HIX_NOTIFY_TFTP_TIMEOUT, L"init_lmqf.fs",
         L"TFTP Error: init_lmqf.fs file downloading failed. Restarting the controller\n. If this problem persists, "
         L"please check your firewall settings"},
        {HIX_NOTIFY_INIT_SCRIPT_FAULTY, nullptr,
         L"Initialization file missing or have errors\nPlease reinstall the application"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        RecordingMainForm form;
        QWidget widget;
        CTWin window(&widget);
        form.m_pWindow = &window;
        RecordingDialogs dialogs;
        form.MainFormMessages().OnMessage(Message(WM_APP_NOTIFY, c.nCode, 0, c.pszText));
        // Asserted, not just expected, because the lines below index the first call.
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(dialogs.Calls()[0].text, c.expected);
        EXPECT_EQ(dialogs.Calls()[0].caption, L"Lumo");
        EXPECT_EQ(dialogs.Calls()[0].type, MB_ICONERROR);
        EXPECT_EQ(dialogs.Calls()[0].owner, form.m_pWindow);
        // A fault ends in its box alone, with no operation on the form besides.
        EXPECT_TRUE(form.Calls().empty());
    }
}

}  // namespace
