// The small forms of the application shell as a person sees them: the about form, the firmware
// version conflict, the notification forms and the help menu's folders.

#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AboutForm.h"
#include "app/ExperimentSnapshotControl.h"
#include "app/ForthEditorForm.h"
#include "app/ProgressFrm.h"
#include "app/SessionSaveDlg.h"
#include "app/LumoApp.h"
#include "app/MainForm.h"
#include "app/MessageFormEx.h"
#include "app/MessageItemForm.h"
#include "kzo/model/ModelRecords.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/testing/TestFolder.h"

namespace {

using App::MessageItemForm;

// Both XDG folders are pointed into a folder of the test's own before a form is built, so settings
// looked up through them come from what the test wrote and not from the user's account. The tests
// then drive real forms by clicks, keys or direct calls of their slots, and read the outcome from
// the widgets, from the recorded message boxes or from the recorded addresses.
class ApplicationForms : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (m_folder.Path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_folder.Path() / "config").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // An empty address stands for a setting that is not there. Call this before the form that
    // should see the value does its work, since nothing here tells an existing form about a
    // change.
    void SetSupportAddress(const QString& address)
    {
        // The settings object is a local on purpose: its destructor writes the pending value to
        // the file, so the address is on disk when the function returns.
        QSettings settings(QString::fromStdString(CLumoApp::SettingsFile().string()), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Support/MailAddress"), address);
    }

    lumo_test::TestFolder m_folder{"app-forms"};
    RecordingDialogs m_dialogs;
};

// The text is checked first through the static function, which needs no window, and then once
// through a real form.
TEST_F(ApplicationForms, TheAboutTextNamesTheHardwareWhileConnectedAndLeavesOutTheMissingChassisSerial)
{
    struct SCase {
        const char* name;
        bool bConnected;
        const wchar_t* serial;
        const wchar_t* text;
    };
    // The serial 65535 stands for a missing one: its line is left out together with the blank line
    // that otherwise follows it. Without a connection the hardware type goes too, but its line
    // break stays, so that text starts with an empty line. The beta suffix is appended to the
    // firmware version in all three cases.
    const SCase cases[] = {
        {"connected", true, L"1207",
         L"Hardware Type: LMQ-2\r\nChassis SN: 1207\r\n\r\nSoftware Version: 3.1\r\nFirmware Version: 7.4 (beta)"},
        {"no serial", true, L"65535", L"Hardware Type: LMQ-2\r\nSoftware Version: 3.1\r\nFirmware Version: 7.4 (beta)"},
        {"not connected", false, L"65535", L"\r\nSoftware Version: 3.1\r\nFirmware Version: 7.4 (beta)"},
    };
    for (const SCase& test : cases) {
        SLumoHardwareInfo info{L"7.4", L"LMQ-2", test.serial, L" (beta)"};
        EXPECT_EQ(App::AboutForm::VersionsText(info, test.bConnected, L"3.1"), test.text) << test.name;
    }
    App::AboutForm form;
    form.SetVersions(SLumoHardwareInfo{L"7.4", L"LMQ-2", L"1207", L""}, true);
    EXPECT_EQ(form.windowTitle().toStdString(), "About Lumo");
    // VersionsText separates its lines with a carriage return and a line feed, while the edit
    // hands its text back with line feeds alone, hence the different line ends expected here.
    EXPECT_TRUE(form.VersionsBox()->toPlainText().startsWith(QStringLiteral("Hardware Type: LMQ-2\nChassis SN: 1207\n")));
    EXPECT_TRUE(form.VersionsBox()->isReadOnly());
    form.show();
    SaveTestShot(form, "about");
}

// The required version travels in the conflict's message and the current one in its hardware info,
// so swapping the two would show up both in the text and in the mail.
TEST_F(ApplicationForms, AVersionConflictShowsBothFirmwareVersionsAndMailsThemWithTheirLineFeedsEncoded)
{
    SetSupportAddress(QStringLiteral("support@example.invalid"));
    SLumoVersionConflictInfo conflict;
    conflict.m_strMessage = L"8.0";
    conflict.m_hardwareInfo.m_strFirmwareVersion = L"7.4";
    App::MessageFormEx form;
    form.SetVersionConflictInfo(conflict);
    EXPECT_EQ(form.windowTitle().toStdString(), "Lumo Firmware version mismatch");
    EXPECT_EQ(form.Heading()->text().toStdString(), "Your firmware is not compatible with this version of application");
    EXPECT_EQ(form.Text()->text().toStdString(), "Current Firmware Version: 7.4\nRequired Firmware Version: 8.0");
    ASSERT_TRUE(form.Mail().isValid());
    // Only the fully encoded form shows whether the line feeds really became %0A. A decoded string
    // would look right even if a mail program later cut the body at the first line.
    const QString mail = form.Mail().toString(QUrl::FullyEncoded);
    EXPECT_TRUE(mail.startsWith(QStringLiteral("mailto:support@example.invalid?subject=Firmware%20version%20mismatch&body=")))
        << mail.toStdString();
    // The expected body stops after the software version's label, because the version itself
    // belongs to the program being built and would make the test fail at each new one.
    EXPECT_TRUE(mail.contains(QStringLiteral("body=Current%20Firmware%20Version:%207.4%0ARequired%20Firmware%20Version:%208.0"
                                             "%0ASoftware%20Version:%20")))
        << mail.toStdString();
    form.show();
    SaveTestShot(form, "version-conflict");

    // The link opens the mail program with that mail.
    RecordingUrlHandler mailer(QStringLiteral("mailto"));
    // The signal is emitted directly, which stands for a click on the link without having to find
    // the link's place inside the label. The handler takes the mailto address, so no mail program
    // starts.
    emit form.MailLink()->linkActivated(QStringLiteral("#mail"));
    ASSERT_EQ(mailer.Urls().size(), 1u);
    EXPECT_EQ(mailer.Urls()[0], form.Mail());

    // Without an address in the settings there is no link.
    SetSupportAddress(QString());
    // A second form with the same conflict, so that the setting is the only difference. It is
    // never shown, so isVisible would be false either way, and the test asks isHidden instead.
    App::MessageFormEx plain;
    plain.SetVersionConflictInfo(conflict);
    EXPECT_FALSE(plain.Mail().isValid());
    EXPECT_TRUE(plain.MailLink()->isHidden());
}

// The ticks are called by hand, so the test does not wait three real seconds. The timer is only
// checked for being active and for its interval.
TEST_F(ApplicationForms, AMessageItemCountsDownEachSecondAndAnswersOkAtZero)
{
    MessageItemForm form;
    std::vector<int> told;
    form.SetAnswerSink([&told](CKzoItem*, int nAnswer) { told.push_back(nAnswer); });
    // The values after the text are the flag that suppresses the countdown, the seconds, whether a
    // procedure waits for the answer, the button type and the item. Here it counts down from 3 and
    // nobody waits.
    form.SetMessage({L"Approach done", false, 3, 0, 0, nullptr});
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Lumo Notification");
    EXPECT_EQ(form.MessageLabel()->text().toStdString(), "Approach done");
    EXPECT_TRUE(form.CountdownTimer().isActive());
    EXPECT_EQ(form.CountdownTimer().interval(), 1000);
    std::vector<std::string> shown{form.OkButton()->text().toStdString()};
    SaveTestShot(form, "message-item");
    form.OnCountdownTick();
    shown.push_back(form.OkButton()->text().toStdString());
    form.OnCountdownTick();
    shown.push_back(form.OkButton()->text().toStdString());
    // Starting at 3, the first two ticks give 2 and 1. The third would give 0, and instead of
    // showing that it closes the form with the answer 1, the same as OK.
    EXPECT_EQ(shown, (std::vector<std::string>{"OK (3)", "OK (2)", "OK (1)"}));
    EXPECT_TRUE(form.isVisible());
    form.OnCountdownTick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.LastAnswer(), 1);
    EXPECT_FALSE(form.CountdownTimer().isActive());
    EXPECT_TRUE(told.empty());   // nobody waits for it

    // No countdown when the flag says so or when the procedure waits.
    form.SetMessage({L"x", true, 3, 0, 0, nullptr});
    EXPECT_FALSE(form.CountdownTimer().isActive());
    EXPECT_EQ(form.OkButton()->text().toStdString(), "OK");
    // The flag allows the countdown and there are 3 seconds, but the waiting procedure alone is
    // enough to prevent it: its question must not be answered by the clock.
    form.SetMessage({L"x", false, 3, 1, 0, nullptr});
    EXPECT_FALSE(form.CountdownTimer().isActive());
}

// The answer 1 means OK or Yes and 2 means No. Closing the window counts as 1, even on a Yes/No
// question, whereas Escape there counts as 2.
TEST_F(ApplicationForms, AWaitingMessageItemTellsTheAnswerOfItsButtonsAndKeys)
{
    struct SCase {
        const char* name;
        int nButtonType;
        // Besides 0 for a click, -1 closes the window; any other value is the key to press.
        int nKey;              // 0: a click on the button named
        const char* button;
        // An empty list means that the form said nothing. That is expected for Escape on a plain
        // OK form, which also stays open, so the procedure goes on waiting.
        std::vector<int> told; // what the waiting procedure hears
        bool bHidden;
    };
    const SCase cases[] = {
        {"No clicked", 1, 0, "No", {2}, true},
        {"Yes clicked", 1, 0, "Yes", {1}, true},
        {"Enter on Yes/No", 1, Qt::Key_Return, "", {1}, true},
        {"Escape on Yes/No", 1, Qt::Key_Escape, "", {2}, true},
        {"Enter on OK", 0, Qt::Key_Return, "", {1}, true},
        {"Escape on OK", 0, Qt::Key_Escape, "", {}, false},
        {"window closed", 1, -1, "", {1}, true},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.name);
        MessageItemForm form;
        std::vector<int> told;
        form.SetAnswerSink([&told](CKzoItem*, int nAnswer) { told.push_back(nAnswer); });
        form.SetMessage({L"Retract the tip?", false, 0, 1, test.nButtonType, nullptr});
        form.show();
        // The button checks below use isVisible, which is true only inside a shown window, and the
        // simulated input needs the window as well.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.YesButton()->isVisible(), test.nButtonType == 1);
        EXPECT_EQ(form.NoButton()->isVisible(), test.nButtonType == 1);
        EXPECT_EQ(form.OkButton()->isVisible(), test.nButtonType == 0);
        if (test.nKey == 0)
            QTest::mouseClick(std::string(test.button) == "No" ? form.NoButton() : form.YesButton(), Qt::LeftButton);
        else if (test.nKey == -1)
            form.close();
        else
            QTest::keyClick(&form, static_cast<Qt::Key>(test.nKey));
        // The whole list is compared, so a second answer would be noticed too. After a click on No
        // the form hides, and if that were also taken as closing the window, the list would be {2,
        // 1} instead of {2}.
        EXPECT_EQ(told, test.told);
        EXPECT_EQ(form.isHidden(), test.bHidden);
    }
}

// The first argument of the notification chooses the buttons: 1 asks Yes or No, 0 shows OK alone.
TEST_F(ApplicationForms, TheMainFormReusesItsNotificationFormsAndShowsTheRightButtons)
{
    App::MainForm form;
    form.show();
    form.OnShowMessageBoxNotification(1, L"The file could not be written. Try again?");
    App::MessageDisplayForm* const pDisplay = form.MessageDisplay();
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_TRUE(pDisplay->isVisible());
    EXPECT_TRUE(pDisplay->YesButton()->isVisible());
    EXPECT_FALSE(pDisplay->OkButton()->isVisible());
    SaveTestShot(*pDisplay, "message-display");
    QTest::mouseClick(pDisplay->NoButton(), Qt::LeftButton);
    EXPECT_FALSE(pDisplay->isVisible());
    form.OnShowMessageBoxNotification(0, L"The file is read-only.");
    // The same form object must come back, and it still carries the buttons of the earlier
    // question. Each showing therefore has to set both groups, or Yes and No would remain beside
    // OK.
    EXPECT_EQ(form.MessageDisplay(), pDisplay);
    EXPECT_TRUE(pDisplay->OkButton()->isVisible());
    EXPECT_FALSE(pDisplay->YesButton()->isVisible());

    // Even a null argument must bring up the item form, which is created on demand like the other
    // one.
    form.ShowMsgForm(nullptr);
    ASSERT_NE(form.MessageItem(), nullptr);
    EXPECT_TRUE(form.MessageItem()->isVisible());
}

// The recorders live through the whole test and their counts add up: one message box from the
// first call and none after it, then one address for the documentation and a second for the
// working folder.
TEST_F(ApplicationForms, DocumentationOpensTheFolderWhenPresentAndSaysSoWhenNot)
{
    App::MainForm form;
    RecordingUrlHandler viewer;
    form.OnDocumentation();
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"No Documentation Folder Present");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(m_dialogs.Calls()[0].type, MB_OK | MB_ICONINFORMATION);
    EXPECT_TRUE(viewer.Urls().empty());

    // The folder is made only now, because the first call above depends on its absence.
    const std::filesystem::path documentation = App::MainForm::WorkingFolder() / "Documentation";
    std::filesystem::create_directories(documentation);
    form.OnDocumentation();
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
    ASSERT_EQ(viewer.Urls().size(), 1u);
    EXPECT_EQ(viewer.Urls()[0].toLocalFile().toStdString(), documentation.string());
    form.OnExploreWorkingFolder();
    ASSERT_EQ(viewer.Urls().size(), 2u);
    EXPECT_EQ(viewer.Urls()[1].toLocalFile().toStdString(), App::MainForm::WorkingFolder().string());
}

}  // namespace

namespace {

// The controller's Forth interface as a transcript.
class RecordingForth : public App::IForthConsoleLink {
public:
    // The form takes ownership of the link, so the transcript is kept outside by reference. The
    // vector must outlive the form, which is why the test declares it first.
    explicit RecordingForth(std::vector<std::wstring>& calls) : m_calls(calls) {}
    void Open() override { m_calls.push_back(L"<open>"); }
    void Send(const std::wstring& strCommand) override { m_calls.push_back(strCommand); }
    void Close() override { m_calls.push_back(L"<close>"); }

private:
    std::vector<std::wstring>& m_calls;
};

// Runs of blanks, tabs and line feeds shrink to one space and the ends are trimmed, while a
// carriage return vanishes without leaving a space. So "a\r\nb" becomes "a b" but "x\ry" becomes
// "xy", and input made only of such characters gives an empty command.
TEST(ForthConsole, CommandsAreSentCleaned)
{
    struct SCase {
        const wchar_t* typed;
        const wchar_t* sent;
    };
    for (const SCase& test : {SCase{L"  1 2   +  .  ", L"1 2 + ."}, SCase{L"\t: sq\tdup * ;\t", L": sq dup * ;"},
                              SCase{L"a\r\nb", L"a b"}, SCase{L"x\ry", L"xy"}, SCase{L" \r\t ", L""},
                              SCase{L"words", L"words"}})
        EXPECT_EQ(App::ForthEditorForm::CleanCommand(test.typed), test.sent) << test.typed;
}

TEST_F(ApplicationForms, TheConsoleEchoesOnOpenSendsTypedCommandsWalksTheHistoryAndEndsRepliesWithOk)
{
    std::vector<std::wstring> calls;
    App::ForthEditorForm form(nullptr, std::make_unique<RecordingForth>(calls));
    // The link is opened here and not by showing the form, so the call has to come first. The echo
    // command must follow the opening, since it travels over the link.
    form.OnInitDialog();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"<open>", L"f-echo-on"}));

    form.ReceiveReply(L"Lumo Forth ok");
    form.ReceiveReply(L"3 ");
    form.ReceiveReply(L"4 ok");
    // A reply that ends in "ok" finishes its line, and any other is left open for the next one. "3
    // " and "4 ok" therefore share a line. Received text must not count as typed, so the command
    // buffer stays empty.
    EXPECT_EQ(form.Terminal()->toPlainText().toStdString(), "Lumo Forth ok\n3 4 ok\n");
    EXPECT_TRUE(form.GetCommandBuffer().isEmpty());

    form.Terminal()->setFocus();
    QTest::keyClicks(form.Terminal(), QStringLiteral("  1   2 +  "));
    QTest::keyClick(form.Terminal(), Qt::Key_Return);
    EXPECT_EQ(calls.back(), L"1 2 +");
    form.ReceiveReply(L" ok");
    QTest::keyClicks(form.Terminal(), QStringLiteral("."));
    QTest::keyClick(form.Terminal(), Qt::Key_Return);
    EXPECT_EQ(form.History(), (std::vector<std::wstring>{L"1 2 +", L"."}));
    form.ReceiveReply(L"3 ok");
    // The terminal keeps the command as typed, although the cleaned one was sent and stored in the
    // history. Return adds no line break; the reply's "ok" does. The two blanks typed after the
    // plus sign and the one that starts the reply make the three before "ok".
    EXPECT_TRUE(form.Terminal()->toPlainText().endsWith(QStringLiteral("  1   2 +   ok\n.3 ok\n")))
        << form.Terminal()->toPlainText().toStdString();

    // The history: back twice, forward past the end brings back what was typed.
    QTest::keyClicks(form.Terminal(), QStringLiteral("dup"));
    // The unfinished "dup" is put aside at the first Up. The walk then shows ".", "1 2 +", and "1
    // 2 +" again at the oldest entry; the first Down returns to "." and the second to "dup".
    QTest::keyClick(form.Terminal(), Qt::Key_Up);
    EXPECT_EQ(form.GetCommandBuffer().toStdString(), ".");
    QTest::keyClick(form.Terminal(), Qt::Key_Up);
    EXPECT_EQ(form.GetCommandBuffer().toStdString(), "1 2 +");
    QTest::keyClick(form.Terminal(), Qt::Key_Up);   // at the oldest
    EXPECT_EQ(form.GetCommandBuffer().toStdString(), "1 2 +");
    QTest::keyClick(form.Terminal(), Qt::Key_Down);
    QTest::keyClick(form.Terminal(), Qt::Key_Down);
    EXPECT_EQ(form.GetCommandBuffer().toStdString(), "dup");

    // The replies cannot be erased: Backspace at the mark and typing inside them change nothing.
    form.ClearCommandBuffer();
    const QString before = form.Terminal()->toPlainText();
    QTest::keyClick(form.Terminal(), Qt::Key_Backspace);
    EXPECT_EQ(form.Terminal()->toPlainText(), before);
    QTextCursor cursor = form.Terminal()->textCursor();
    // Position 2 lies within the first reply. The typed character must still land at the end of
    // the text, where the command is being entered.
    cursor.setPosition(2);
    form.Terminal()->setTextCursor(cursor);
    QTest::keyClicks(form.Terminal(), QStringLiteral("x"));
    EXPECT_EQ(form.Terminal()->toPlainText(), before + QStringLiteral("x"));
    SaveTestShot(form, "forth-console");

    // The transcript is emptied so that only the closing calls remain. The last command has to be
    // sent before the link closes, and the leftover "x" must be dropped from the buffer.
    calls.clear();
    form.reject();
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"timestamp-echo-on", L"<close>"}));
    EXPECT_TRUE(form.GetCommandBuffer().isEmpty());
}

TEST_F(ApplicationForms, TheProgressFormStepsByFiveEveryTwoHundredMillisecondsAndClosesAtFifty)
{
    App::ProgressFrm form;
    form.show();
    EXPECT_TRUE(form.Timer().isActive());
    EXPECT_EQ(form.Timer().interval(), 200);
    EXPECT_EQ(form.Bar()->maximum(), 50);
    SaveTestShot(form, "progress-form");
    // Nine ticks bring the bar from 5 to 45 with the form still open. The tenth reaches the
    // maximum of 50, closes the form and stops the timer; at 200 milliseconds each that is two
    // seconds.
    for (int i = 1; i < 10; ++i) {
        form.OnTick();
        EXPECT_EQ(form.Bar()->value(), 5 * i);
    }
    EXPECT_TRUE(form.isVisible());
    form.OnTick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer().isActive());
}

TEST_F(ApplicationForms, TheSnapshotLogFollowsItsLastLineAndTheSessionDialogOffersTheEmbedding)
{
    App::ExperimentSnapshotControl snapshot;
    snapshot.resize(300, 300);
    snapshot.show();
    // A hundred lines are far more than the control's height can show, so the scroll bar has a
    // real range and the comparison below is not merely 0 with 0.
    for (int i = 0; i < 100; ++i)
        snapshot.Log()->addItem(QStringLiteral("line %1").arg(i));
    snapshot.resize(300, 320);
    // The list lays out its items and scroll range in the event loop, so both scroll bar values
    // are read only after the pending events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(snapshot.Log()->verticalScrollBar()->value(), snapshot.Log()->verticalScrollBar()->maximum());

    App::SessionSaveDlg dialog;
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog.nameFilters().contains(QStringLiteral("Session Files (*.shl)")));
    EXPECT_FALSE(dialog.IsEmbedExperiment());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.EmbedCheck()->isVisible());
    // A check box reacts on its mark and label, not on its full width. In a stretched layout a
    // click in the middle could miss, so this one goes close to the left edge.
    QTest::mouseClick(dialog.EmbedCheck(), Qt::LeftButton, {}, QPoint(8, dialog.EmbedCheck()->height() / 2));
    EXPECT_TRUE(dialog.IsEmbedExperiment());
    SaveTestShot(dialog, "session-save");
}

}  // namespace

namespace {

// Only a web address may show the button. An empty value, a local file and plain text each leave
// it hidden, though it still exists and can be looked up.
TEST_F(ApplicationForms, TheHomePageButtonShowsOnlyForAWebAddressInTheSettingsAndOpensIt)
{
    struct SCase {
        const char* setting;
        bool bShown;
    };
    for (const SCase& test : {SCase{"", false}, SCase{"https://example.invalid/lumo", true},
                              SCase{"file:///etc/passwd", false}, SCase{"not a url at all", false}}) {
        SCOPED_TRACE(test.setting);
        {
            // The inner block ends the settings object before the main form is built, so the value
            // is already written when the form looks for it.
            QSettings settings(QString::fromStdString(CLumoApp::SettingsFile().string()), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Support/HomePage"), QString::fromLatin1(test.setting));
        }
        App::MainForm form;
        form.show();
        QToolButton* const pHome = form.Ribbon().Button(QStringLiteral("Home"), QStringLiteral("Home Page"));
        EXPECT_EQ(pHome->isVisible(), test.bShown);
        if (!test.bShown)
            continue;
        RecordingUrlHandler browser(QStringLiteral("https"));
        QTest::mouseClick(pHome, Qt::LeftButton);
        ASSERT_EQ(browser.Urls().size(), 1u);
        EXPECT_EQ(browser.Urls()[0].toString().toStdString(), test.setting);
    }
}

}  // namespace
