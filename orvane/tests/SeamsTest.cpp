/*
 * Tests three points where widgets meet the world around them: notifications and commands to an
 * ancestor, private messages between windows, and the dialogs shown to the user. The recording
 * parent and recording dialogs stand in at the other end, keep what arrives and give back a chosen
 * answer. Notifications and sent messages are handled before the call returns, while posted
 * messages wait for the event queue.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingNotifyParent.h"
#include "zam/TWin.h"

namespace {

// An Orvane-style window: a Qt widget paired with its CTWin.
class CChildWnd : public QLineEdit, public CTWin {
public:
    // CTWin is handed the widget it belongs to. QLineEdit comes first in the base list, so the
    // widget part is already built by then.
    explicit CChildWnd(QWidget* parent) : QLineEdit(parent), CTWin(this) {}
};

}  // namespace

TEST(ChildNotify, ReachesTheNearestNotifyingAncestorAndBringsItsAnswerBack)
{
    // Declared before its child window, so the child is destroyed first and detaches; in the other
    // order outer would try to delete an object on the stack.
    RecordingNotifyParent outer;
    RecordingNotifyParent parent(&outer);
    auto* between = new QWidget(&parent);   // a plain container
    auto* child = new CChildWnd(between);
    parent.answer = 1;   // veto
    int record = 5;
    EXPECT_EQ(SendNotify(child, 1001, 0xFFF0, &record), 1);
    ASSERT_EQ(parent.notifications.size(), 1u);
    // The cast matters: the CWnd part need not lie at the same address as the widget.
    EXPECT_EQ(parent.notifications[0].header.hwndFrom, static_cast<CWnd*>(child));
    EXPECT_EQ(parent.notifications[0].header.idFrom, 1001u);
    EXPECT_EQ(parent.notifications[0].header.code, 0xFFF0u);
    // The record travels as the same pointer, so a receiver works on the sender's own data.
    EXPECT_EQ(parent.notifications[0].record, &record);
    EXPECT_TRUE(outer.notifications.empty()) << "the nearest one answers";

    SendCommand(child, 1002, 0x0300);
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 1002u);
    EXPECT_EQ(parent.commands[0].from, static_cast<CWnd*>(child));

    auto* plain = new QLineEdit(between);
    // The parent still answers 1, even though the sender has no window to name in the header.
    EXPECT_EQ(SendNotify(plain, 7, 1), 1);
    EXPECT_EQ(parent.notifications.back().header.hwndFrom, nullptr) << "a plain widget is no window";

    QWidget alone;
    auto* orphan = new CChildWnd(&alone);
    EXPECT_EQ(SendNotify(orphan, 1, 1), 0) << "nothing hears it";
    EXPECT_EQ(SendNotify(nullptr, 1, 1), 0);
}

TEST(PrivateMessage, SendReturnsTheReceiversResultAndPostIsQueued)
{
    RecordingNotifyParent window;
    window.messageResult = 42;
    EXPECT_EQ(SendPrivateMessage(&window, WM_APP + 0x11A, 3, -4), 42);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].message, WM_APP + 0x11A);
    EXPECT_EQ(window.messages[0].wParam, 3u);
    // The negative value shows that lParam keeps its sign on the way.
    EXPECT_EQ(window.messages[0].lParam, -4);

    PostPrivateMessage(&window, WM_APP + 0x18, 1, 2);
    EXPECT_EQ(window.messages.size(), 1u) << "not before the event loop runs";
    QCoreApplication::sendPostedEvents(&window);
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[1].message, WM_APP + 0x18);

    QWidget plain;
    EXPECT_EQ(SendPrivateMessage(&plain, WM_APP, 0, 0), 0) << "no receiver";
    auto* doomed = new RecordingNotifyParent;
    PostPrivateMessage(doomed, WM_APP, 0, 0);
    // Qt removes events still waiting for an object when it is deleted, so the next line must run
    // without touching the freed window.
    delete doomed;
    QCoreApplication::sendPostedEvents();   // dropped with its widget
}

TEST(UserDialogs, RecordingDialogsAnswerFromTheirScriptWithoutAModalLoop)
{
    // Remembered so that the end can show the recording dialogs step aside when the inner block
    // destroys them.
    IUserDialogs* qtDialogs = &GetUserDialogs();
    {
        RecordingDialogs dialogs;
        EXPECT_EQ(&GetUserDialogs(), &dialogs);
        // Each scripted answer is used once: the first box takes IDNO, and the second finds the
        // script empty.
        dialogs.Answer(IDNO);
        RecordingNotifyParent owner;
        EXPECT_EQ(GetUserDialogs().MessageBox(&owner, L"Overwrite?", L"Save", MB_YESNO | MB_ICONQUESTION), IDNO);
        EXPECT_EQ(GetUserDialogs().MessageBox(nullptr, L"Done", L"Save", MB_OK), IDOK) << "the default answer";
        ASSERT_EQ(dialogs.Calls().size(), 2u);
        EXPECT_EQ(dialogs.Calls()[0].owner, static_cast<CWnd*>(&owner));
        EXPECT_EQ(dialogs.Calls()[0].text, L"Overwrite?");
        EXPECT_EQ(dialogs.Calls()[0].type, MB_YESNO | MB_ICONQUESTION);

        // Both the starting colour and the result: a pick overwrites it, and a cancelled one
        // leaves the last value alone.
        COLORREF colour = RGB(1, 2, 3);
        COLORREF custom[16] = {};
        dialogs.AnswerColor(RGB(9, 8, 7));
        EXPECT_TRUE(GetUserDialogs().PickColor(nullptr, colour, custom));
        EXPECT_EQ(colour, RGB(9, 8, 7));
        EXPECT_FALSE(GetUserDialogs().PickColor(nullptr, colour, custom)) << "cancelled once the script is used up";
        EXPECT_EQ(colour, RGB(9, 8, 7));

        QDialog dialog;
        dialog.setWindowTitle("Options");
        // The callback gets the dialog during DoModal and does what a user would do before it
        // closes with the scripted result.
        dialogs.OnDialog([](QDialog& d) { d.setProperty("filled", true); });
        dialogs.Answer(IDCANCEL);
        EXPECT_EQ(GetUserDialogs().DoModal(dialog), IDCANCEL);
        EXPECT_TRUE(dialog.property("filled").toBool());
        EXPECT_EQ(dialogs.Calls().back().text, L"Options");
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(&GetUserDialogs(), qtDialogs) << "the dialogs in place before come back";
}
