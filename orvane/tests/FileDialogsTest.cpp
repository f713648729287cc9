/*
 * Tests two file dialogs and a colour button. CFileDialogEx maps filters to default extensions and
 * asks before replacing a file; CKyvFileDialog carries a panel, chosen by its last constructor
 * argument, for export sizes, session folders or automatic saving. A test prepares the answers
 * first, then drives the dialog by accept, clicks or sent events, and reads the result, the
 * recorded messages and the disk. Tests that check stored output preferences first put them to
 * known values, because the store outlives a single test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <iterator>

#include "orvane/controls/ColorButton.h"
#include "orvane/foundation/Help.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/KyvFileDialog.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingUrlHandler.h"

#include "orvane/controls/FileDialogEx.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/testing/TestFolder.h"

namespace fs = std::filesystem;

namespace file_dialogs_test {

const std::wstring kWz4Filter = L"WZ4 Files (*.wz4)|*.wz4|All Files (*.*)|*.*||";

// The user picks the filter of the 0-based row in the dialog's type list.
void PickFilter(QFileDialog& dialog, int row)
{
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    // A failed ASSERT in a helper leaves only the helper: the calling test is marked as failed and
    // runs on.
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(row);
    emit combo->activated(row);
    emit combo->textActivated(combo->itemText(row));
}

// Counts the name checks and answers them with m_bTake; the default refuses, so accept() must
// leave the dialog unaccepted.
class CRefusingDialog : public CFileDialogEx {
public:
    using CFileDialogEx::CFileDialogEx;
    bool OnFileNameOK() override
    {
        ++m_nAsked;
        return m_bTake;
    }
    int m_nAsked = 0;
    bool m_bTake = false;
};

}  // namespace file_dialogs_test

using namespace file_dialogs_test;

TEST(FileDialogEx, DefaultExtensionFollowsTheFilterButNeverAWildcard)
{
    CFileDialogEx dialog(FALSE, L"*.wz4", L"", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         L"Text (*.txt)|*.txt|" + kWz4Filter);
    // Three filters, counted from 1 by GetFileExtension: the closing "||" adds none.
    EXPECT_EQ(dialog.nameFilters().size(), 3);
    std::wstring extension;
    EXPECT_EQ(dialog.GetFileExtension(2, extension), TRUE);
    EXPECT_EQ(extension, L"*.wz4");
    // Outside 1 to 3 the result is FALSE and the string holds the dialog's default extension.
    EXPECT_EQ(dialog.GetFileExtension(4, extension), FALSE);
    EXPECT_EQ(extension, L"*.wz4");
    EXPECT_EQ(dialog.GetFileExtension(0, extension), FALSE);

    PickFilter(dialog, 0);
    // The dialog keeps the pattern form with the star, while Qt gets the bare suffix.
    EXPECT_EQ(dialog.GetDefaultExtension(), L"*.txt");
    EXPECT_EQ(dialog.defaultSuffix(), "txt");
    PickFilter(dialog, 2);   // "*.*"
    // The wildcard names no extension, so the last real one stays. Filter 9, which does not exist,
    // changes nothing either.
    EXPECT_EQ(dialog.GetDefaultExtension(), L"*.txt");
    dialog.OnTypeChange(9);
    EXPECT_EQ(dialog.GetDefaultExtension(), L"*.txt");
}

TEST(FileDialogEx, TwoFilterListKeepsItsExtensionForTheWildcardAndAMissingThird)
{
    CFileDialogEx dialog(FALSE, L"*.wz4", L"", 0, kWz4Filter);
    PickFilter(dialog, 1);
    EXPECT_EQ(dialog.GetDefaultExtension(), L"*.wz4");
    std::wstring extension;
    // The string starts empty, so the default extension is written into it even though the result
    // is FALSE.
    EXPECT_EQ(dialog.GetFileExtension(3, extension), FALSE);
    EXPECT_EQ(extension, L"*.wz4");
    EXPECT_EQ(dialog.GetFileExtension(1, extension), TRUE);
    EXPECT_EQ(extension, L"*.wz4");
}

TEST(FileDialogEx, AcceptAsksTheNameCheckAndThenBeforeReplacingAFile)
{
    lumo_test::TestFolder folder("lumo-filedlg");
    const fs::path existing = folder / "old.wz4";
    std::ofstream(existing) << "x";
    RecordingDialogs dialogs;

    CRefusingDialog refusing(FALSE, L"*.wz4", L"", OFN_OVERWRITEPROMPT, kWz4Filter);
    refusing.selectFile(QString::fromStdString((folder / "new.wz4").string()));
    refusing.accept();
    EXPECT_EQ(refusing.m_nAsked, 1);
    // Rejected is also the result of a QDialog that was never closed, so this says only that the
    // dialog was not accepted; the count above shows that the check was asked.
    EXPECT_EQ(refusing.result(), QDialog::Rejected);

    struct SCase {
        DWORD flags;
        int answer;
        bool asked;
        int result;
    };
    // A no leaves the dialog unaccepted, a yes accepts it. Without OFN_OVERWRITEPROMPT no question
    // may appear: the IDNO is ready, and the dialog is accepted all the same.
    for (const SCase c : {SCase{OFN_OVERWRITEPROMPT, IDNO, true, QDialog::Rejected},
                          SCase{OFN_OVERWRITEPROMPT, IDYES, true, QDialog::Accepted},
                          SCase{OFN_HIDEREADONLY, IDNO, false, QDialog::Accepted}}) {
        SCOPED_TRACE(c.flags);
        RecordingDialogs answers;
        answers.Answer(c.answer);
        CRefusingDialog dialog(FALSE, L"*.wz4", L"", c.flags, kWz4Filter);
        dialog.m_bTake = true;
        dialog.selectFile(QString::fromStdString(existing.string()));
        dialog.accept();
        EXPECT_EQ(dialog.result(), c.result);
        ASSERT_EQ(answers.Calls().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(answers.Calls()[0].text, existing.wstring() + L" already exists.\nDo you want to replace it?");
        }
    }
}

namespace file_dialogs_test {

QString QPath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Sets the values the export tests start from and leaves the other stored preferences as they are,
// since the current set is read first.
void SetOutputDefaults()
{
    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    output.SetExportWidth(500);
    output.SetExportHeight(500);
    output.SetExportSizeMode(0);
    output.SetSeparatorIndex(0);
    output.SetOverlay(1);
    CAppPrefPersistence::GetInstance().SetOutput(output);
}

// setText alone does not tell the dialog that editing is over. The focus-out event is sent
// directly, because a dialog that is not shown has no focus to lose.
void LeaveField(QWidget* edit, const QString& typed)
{
    static_cast<QLineEdit*>(edit)->setText(typed);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace file_dialogs_test

TEST(KyvFileDialog, ExportPanelShowsTheOutputPreferencesAndPutsBadSizesBack)
{
    SetOutputDefaults();
    RecordingDialogs dialogs;
    CKyvFileDialog dialog(FALSE, L"*.bmp", L"", OFN_OVERWRITEPROMPT, L"Bitmap (*.bmp)|*.bmp||", nullptr, 9616);
    // These must be set before OnInitDialog, which fills the read-only fields from them, as field
    // 9733 shows with its 256.
    dialog.m_nPageWidth = 256;
    dialog.m_nPageHeight = 256;
    dialog.m_nWindowWidth = 200;
    dialog.m_nWindowHeight = 200;
    dialog.OnInitDialog();

    EXPECT_EQ(dialog.m_nWidth, 500);
    EXPECT_EQ(dialog.m_nHeight, 500);
    EXPECT_EQ(dialog.m_nSizeMode, 0);
    EXPECT_TRUE(static_cast<QRadioButton*>(dialog.GetControl(9725))->isChecked());
    EXPECT_FALSE(static_cast<QRadioButton*>(dialog.GetControl(9726))->isChecked());
    for (const int id : {9728, 9729})
        EXPECT_TRUE(dialog.GetControl(id)->isEnabled()) << id;
    for (const int id : {9733, 9734, 9735, 9736}) {
        EXPECT_FALSE(dialog.GetControl(id)->isEnabled()) << id;
        EXPECT_TRUE(static_cast<QLineEdit*>(dialog.GetControl(id))->isReadOnly()) << id;
    }
    auto* combo = static_cast<QComboBox*>(dialog.GetControl(7490));
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), "TAB");
    EXPECT_EQ(combo->itemText(1), "Comma");
    EXPECT_EQ(combo->itemText(2), "Space");
    EXPECT_EQ(combo->itemText(3), "#");
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.GetControl(9733))->text(), "256");

    LeaveField(dialog.GetControl(9729), "300");
    EXPECT_EQ(dialog.m_nHeight, 300);
    // Sizes run from 1 to 8192. 9000 is too large, so the field returns to 500; below, 0 is too
    // small and the height returns to 300, the value accepted last, not to the 500 it started
    // with.
    LeaveField(dialog.GetControl(9728), "9000");
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.GetControl(9728))->text(), "500");
    EXPECT_EQ(dialog.m_nLastRestoredId, 9728);
    LeaveField(dialog.GetControl(9729), "0");
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.GetControl(9729))->text(), "300");   // its own previous value
    EXPECT_EQ(dialog.m_nLastRestoredId, 9729);

    dialog.UpdateExportType(1);
    EXPECT_TRUE(dialog.GetControl(9733)->isEnabled());
    EXPECT_FALSE(dialog.GetControl(9728)->isEnabled());
    EXPECT_TRUE(static_cast<QRadioButton*>(dialog.GetControl(9726))->isChecked());
    dialog.UpdateExportType(0);

    // Read-only stops a user's typing but not setText, so a bad value can be planted.
    // UpdateData(true) then fails with one message, and the field must hold a valid number again
    // before the panel can be read.
    static_cast<QLineEdit*>(dialog.GetControl(9735))->setText("9000");
    EXPECT_FALSE(dialog.UpdateData(true));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Please enter an integer between 1 and 8192.");
    static_cast<QLineEdit*>(dialog.GetControl(9735))->setText("200");

    // Row 3 is "#" and must reach the stored separator; the stored height must be the 300 typed
    // above.
    combo->setCurrentIndex(3);
    dialog.done(QDialog::Accepted);
    dialog.SetOutputParams();
    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    EXPECT_EQ(output.dwFields7[0], 3u);
    EXPECT_EQ(output.GetExportHeight(), 300u);
    // The preferences outlive this test, so the changed separator and height are put back.
    SetOutputDefaults();
}

TEST(KyvFileDialog, OverlayCheckIsNotReadWithoutAnOverlay)
{
    SetOutputDefaults();
    RecordingDialogs dialogs;
    CKyvFileDialog dialog(FALSE, L"*.bmp", L"", 0, L"Bitmap (*.bmp)|*.bmp||", nullptr, 9616);
    // Sizes within 1 to 8192, so the range check is not what decides UpdateData below.
    dialog.m_nPageWidth = dialog.m_nPageHeight = 256;
    dialog.m_nWindowWidth = dialog.m_nWindowHeight = 200;
    dialog.OnInitDialog();
    // -1 stands for no overlay. Ticking the box must not turn it into 0 or 1 when the panel is
    // read.
    dialog.m_bOverlay = -1;
    static_cast<QCheckBox*>(dialog.GetControl(9732))->setChecked(true);
    ASSERT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.m_bOverlay, -1);
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(KyvFileDialog, SessionFolderIsReplacedOnlyWhenItHoldsASession)
{
    lumo_test::TestFolder tree("lumo-session");
    // The dot in run.2 belongs to a folder: only the extension of the last part may be cut, so
    // run.2/sess.xms gives run.2/sess.
    const fs::path runs = tree / "s" / "run.2";
    fs::create_directories(runs);
    const fs::path chosen = runs / "sess.xms";
    const fs::path folder = runs / "sess";
    // Here a space follows the line break; the question about a plain file has none.
    const std::wstring question = folder.wstring() + L" already exists.\n Do you want to replace it?";

    {   // no: the dialog stays open and the folder stays
        fs::create_directories(folder);
        std::ofstream(folder / "a.xms") << "s";
        RecordingDialogs dialogs;
        dialogs.Answer(IDNO);
        CKyvFileDialog dialog(FALSE, L"*.xms", L"", OFN_OVERWRITEPROMPT, L"Sessions (*.xms)|*.xms||", nullptr, 133);
        dialog.selectFile(QPath(chosen));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.m_strSessionFolder, folder.wstring());
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(dialogs.Calls()[0].text, question);
        EXPECT_EQ(dialogs.Calls()[0].type, MB_YESNO | MB_ICONQUESTION);
        EXPECT_TRUE(fs::exists(folder / "a.xms"));
    }
    {   // yes: emptied, removed, the folder's name taken
        // Works on the folder and the a.xms left by the block above, so the order of these blocks
        // matters.
        RecordingDialogs dialogs;
        dialogs.Answer(IDYES);
        CKyvFileDialog dialog(FALSE, L"*.xms", L"", OFN_OVERWRITEPROMPT, L"Sessions (*.xms)|*.xms||", nullptr, 133);
        dialog.selectFile(QPath(chosen));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(fs::path(dialog.GetPathName()), folder);
    }
    {   // a folder of the user's with that name is kept byte for byte
        fs::create_directories(folder);
        std::ofstream(folder / "notes.txt") << "mine";
        RecordingDialogs dialogs;
        dialogs.Answer(IDYES);
        CKyvFileDialog dialog(FALSE, L"*.xms", L"", OFN_OVERWRITEPROMPT, L"Sessions (*.xms)|*.xms||", nullptr, 133);
        dialog.selectFile(QPath(chosen));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(ReadAll(folder / "notes.txt"), "mine");
        // Even after a yes the folder stays, since it holds no session file: the first message is
        // the question, the second says why it is kept.
        ASSERT_EQ(dialogs.Calls().size(), 2u);
        EXPECT_EQ(dialogs.Calls()[1].text, folder.wstring() + L" is not a session folder and is kept.");
    }
    {   // any extension, not only three letters
        RecordingDialogs dialogs;
        CKyvFileDialog dialog(FALSE, L"*.xms", L"", OFN_OVERWRITEPROMPT, L"Sessions (*.xms)|*.xms||", nullptr, 133);
        // Cutting a fixed four characters would leave x.ses instead of x. No folder x exists, so
        // nothing is asked.
        dialog.selectFile(QPath(tree / "s" / "x.session"));
        dialog.accept();
        EXPECT_EQ(dialog.m_strSessionFolder, (tree / "s" / "x").wstring());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialogs.Calls().empty());
    }
    {   // a plain file of the folder's name goes as a file
        std::ofstream(tree / "s" / "plain") << "f";
        RecordingDialogs dialogs;
        dialogs.Answer(IDYES);
        CKyvFileDialog dialog(FALSE, L"*.xms", L"", OFN_OVERWRITEPROMPT, L"Sessions (*.xms)|*.xms||", nullptr, 133);
        dialog.selectFile(QPath(tree / "s" / "plain.xms"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(fs::exists(tree / "s" / "plain"));
    }
}

TEST(KyvFileDialog, WithoutTheFolderOptionTheFileItselfIsAskedAbout)
{
    lumo_test::TestFolder tree("lumo-session");
    const fs::path chosen = tree / "sess.xms";
    std::ofstream(chosen) << "s";
    RecordingDialogs dialogs;
    dialogs.Answer(IDNO);
    CKyvFileDialog dialog(FALSE, L"*.xms", L"", OFN_OVERWRITEPROMPT, L"Sessions (*.xms)|*.xms||", nullptr, 133);
    EXPECT_FALSE(dialog.GetOverwritePrompt());   // the folder option is on
    // The constructor was given OFN_OVERWRITEPROMPT, but the file prompt is off while the folder
    // option asks its own question. Clearing the check turns the file prompt on again.
    static_cast<QCheckBox*>(dialog.GetControl(1047))->click();
    EXPECT_EQ(dialog.m_bSessionFolder, 0);
    EXPECT_TRUE(dialog.GetOverwritePrompt());
    dialog.selectFile(QPath(chosen));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, chosen.wstring() + L" already exists.\nDo you want to replace it?");
}

TEST(KyvFileDialog, AutoSaveChecksAndTheColourButton)
{
    RecordingDialogs dialogs;
    CKyvFileDialog dialog(FALSE, L"", L"", 0, L"", nullptr, 32);
    EXPECT_TRUE(static_cast<QCheckBox*>(dialog.GetControl(9372))->isChecked());
    EXPECT_FALSE(static_cast<QCheckBox*>(dialog.GetControl(9373))->isChecked());
    static_cast<QCheckBox*>(dialog.GetControl(9373))->click();
    EXPECT_EQ(dialog.m_bAutoName, 1);

    CColorButton button;
    // RGB() leaves the top byte zero, so this start value differs from each colour it can build,
    // black included.
    EXPECT_EQ(button.GetColor(), 0xFF000000u);
    EXPECT_EQ(button.m_strDefaultText, L"Automatic");
    EXPECT_EQ(button.m_strCustomText, L"More Colors...");
    button.SetColor(RGB(1, 2, 3));
    EXPECT_EQ(button.GetColor(), RGB(1, 2, 3));
    // One answer is prepared for two colour dialogs: the first gives the new colour, the second
    // finds none and counts as cancelled, which leaves the button as it was.
    dialogs.AnswerColor(RGB(9, 8, 7));
    button.click();   // the pop-up opens on "More Colors...", the colour is in no cell
    ASSERT_NE(button.GetPopUp(), nullptr);
    QTest::keyClick(button.GetPopUp(), Qt::Key_Return);
    EXPECT_EQ(button.GetColor(), RGB(9, 8, 7));
    button.click();
    QTest::keyClick(button.GetPopUp(), Qt::Key_Return);   // the colour dialog is cancelled
    EXPECT_EQ(button.GetColor(), RGB(9, 8, 7));
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[1].colour, RGB(9, 8, 7));
}

TEST(KyvFileDialog, F1OnTheWidthOpensItsHelpTopic)
{
    // The help file in the test's own stand-in for the program's folder.
    ProgramFolderScope program;
    const fs::path help = GetHelpFilePath(EHelpFile::Analysis);
    std::ofstream(help) << "help";
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;
    CKyvFileDialog dialog(FALSE, L"*.bmp", L"", 0, L"Bitmap (*.bmp)|*.bmp||", nullptr, 9616);
    QTest::keyClick(dialog.GetControl(9728), Qt::Key_F1);
    ASSERT_EQ(urls.Urls().size(), 1u);
    // The topic travels as the URL's fragment, which toLocalFile leaves out, so path and topic are
    // checked apart.
    EXPECT_EQ(fs::path(urls.Urls()[0].toLocalFile().toStdWString()), help);
    EXPECT_EQ(urls.Urls()[0].fragment(), "4333");
}
