/*
 * Checks how CDialogBody runs a dialog: initialisation before showing, the ways to end it, help on
 * F1 and control ids. CProbeDlg overrides the virtual handlers, counts the calls and forwards OnOK
 * and OnCancel to the base. DoModal blocks, so RunAsUser queues the user's action beforehand and
 * lets the dialog's own loop run it. One test puts RecordingDialogs in place of the user, and the
 * last needs no dialog at all.
 */
#include "orvane/controls/DialogBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/controls/ControlCodes.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"

namespace dialog_body_test {

// A dialog on the body that counts what the body calls.
class CProbeDlg : public CDialogBody {
public:
    static constexpr int kEditId = 9728;
    static constexpr DWORD kEditTopic = 4338;

    CProbeDlg()
    {
        setWindowTitle(QStringLiteral("Probe"));
        auto* layout = new QVBoxLayout(this);
        m_edit = new QLineEdit(this);
        SetControlId(m_edit, kEditId);
        m_ok = new QPushButton(QStringLiteral("OK"), this);
        SetControlId(m_ok, IDOK);
        // The Enter case depends on this: the key goes to the edit field, and the dialog then
        // clicks its default button.
        m_ok->setDefault(true);
        m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
        SetControlId(m_cancel, IDCANCEL);
        // The casts give the braced list one element type; three different pointer types would not
        // deduce.
        for (QWidget* widget : {static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_cancel)})
            layout->addWidget(widget);
        ConnectOkCancel(m_ok, m_cancel);
        InstallHelpTopics(EHelpFile::Analysis, {{kEditId, kEditTopic}});
    }

    BOOL OnInitDialog() override
    {
        ++nInit;
        // Read here because the dialog must still be hidden at this moment; after DoModal the
        // answer would be lost.
        bShownAtInit = isVisible();
        return TRUE;
    }
    void OnOK() override
    {
        ++nOK;
        // Ending the dialog is left to the base. Counting alone would leave it open, and RunAsUser
        // would report a failure.
        CDialogBody::OnOK();
    }
    void OnCancel() override
    {
        ++nCancel;
        CDialogBody::OnCancel();
    }

    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    int nInit = 0;
    int nOK = 0;
    int nCancel = 0;
    bool bShownAtInit = false;
};

// Runs the dialog modally in Qt's own loop; act plays the user once the dialog shows. Whatever
// act leaves open is closed as a failure, so that a broken body cannot hang the test.
int RunAsUser(CProbeDlg& dialog, const std::function<void(CProbeDlg&)>& act, int& initsWhenShown)
{
    // A zero timer fires on the first turn of the event loop, which here is the one inside
    // DoModal. The captured references stay valid because this function is still blocked there.
    QTimer::singleShot(0, &dialog, [&] {
        initsWhenShown = dialog.nInit;
        EXPECT_TRUE(dialog.isVisible());
        act(dialog);
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            // The qualified call skips an override of done(), so this way out does not depend on
            // the code under test.
            dialog.QDialog::done(QDialog::Rejected);
        }
    });
    return dialog.DoModal();
}

}  // namespace dialog_body_test

using namespace dialog_body_test;

TEST(DialogBody, InitialisesOnceBeforeShowingAndEndsAsTheUserLeftIt)
{
    struct Case {
        const char* name;
        std::function<void(CProbeDlg&)> act;
        int result;
        int oks;
        int cancels;
    };
    // The numbers are the result, the OnOK calls and the OnCancel calls. Escape and the close
    // button must pass through OnCancel just as the Cancel button does.
    const Case cases[] = {
        {"OK", [](CProbeDlg& d) { QTest::mouseClick(d.m_ok, Qt::LeftButton); }, IDOK, 1, 0},
        {"Cancel", [](CProbeDlg& d) { QTest::mouseClick(d.m_cancel, Qt::LeftButton); }, IDCANCEL, 0, 1},
        {"Escape", [](CProbeDlg& d) { QTest::keyClick(d.m_edit, Qt::Key_Escape); }, IDCANCEL, 0, 1},
        {"close button", [](CProbeDlg& d) { d.close(); }, IDCANCEL, 0, 1},
        {"Enter", [](CProbeDlg& d) { QTest::keyClick(d.m_edit, Qt::Key_Return); }, IDOK, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProbeDlg dialog;
        // Starts at -1 so that an action that never ran differs from a dialog shown without
        // initialisation, which would give 0.
        int initsWhenShown = -1;
        EXPECT_EQ(RunAsUser(dialog, c.act, initsWhenShown), c.result);
        EXPECT_EQ(initsWhenShown, 1);
        EXPECT_FALSE(dialog.bShownAtInit);
        EXPECT_EQ(dialog.nInit, 1);
        EXPECT_EQ(dialog.nOK, c.oks);
        EXPECT_EQ(dialog.nCancel, c.cancels);
    }
}

TEST(DialogBody, RunsThroughTheDialogsInPlace)
{
    RecordingDialogs dialogs;
    // The answer is set before DoModal, which returns it without a user. The hook reads nInit at
    // the moment the dialog is handed over, so 1 means that OnInitDialog had already run.
    dialogs.Answer(IDCANCEL);
    CProbeDlg dialog;
    int initsWhenAsked = -1;
    dialogs.OnDialog([&](QDialog&) { initsWhenAsked = dialog.nInit; });

    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Probe");
    EXPECT_EQ(initsWhenAsked, 1);
}

TEST(DialogBody, F1OpensTheTopicOfTheControlInTheProgramsHelpFile)
{
    ProgramFolderScope program;
    std::wstring help;
    GetOrqHelpPath(help);
    // An ASSERT, so the test stops before it writes a file outside the folder of its own.
    ASSERT_EQ(std::filesystem::path(help).parent_path(), program.Path());
    // The temporary stream closes at the end of this statement, so the file exists on disk before
    // F1 is pressed.
    std::ofstream(std::filesystem::path(help)) << "help";
    RecordingUrlHandler urls;
    CProbeDlg dialog;
    int initsWhenShown = -1;

    const int result = RunAsUser(
        dialog,
        [](CProbeDlg& d) {
            QTest::keyClick(d.m_edit, Qt::Key_F1);
            // F1 leaves the dialog open, so the action has to end it as well.
            QTest::mouseClick(d.m_ok, Qt::LeftButton);
        },
        initsWhenShown);

    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(urls.Urls().size(), 1u);
    EXPECT_EQ(std::filesystem::path(urls.Urls()[0].toLocalFile().toStdWString()), std::filesystem::path(help));
    // The topic travels as the URL's fragment, here "4338", behind the path of the help file.
    EXPECT_EQ(urls.Urls()[0].fragment(), QString::number(CProbeDlg::kEditTopic));
}

TEST(DialogBody, SetControlIdIsWhatControlIdAndFindControlRead)
{
    QWidget parent;
    auto* child = new QLineEdit(&parent);
    SetControlId(child, 7522);
    EXPECT_EQ(ControlId(child), 7522u);
    EXPECT_EQ(FindControl(parent, 7522), child);
    EXPECT_EQ(FindControl(parent, 7523), nullptr);
}
