/*
 * Checks the dialog that asks for a colour table name and the helpers that move numbers between an
 * edit field and a double. Message boxes and opened links land in recording objects, so a test
 * reads what the user would have been told. A recorder is declared ahead of the dialog or call it
 * listens to, and each row of a case table that needs one gets a new one, so its count starts at
 * zero.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <QLineEdit>
#include <QTest>

#include "orvane/foundation/Help.h"
#include "orvane/image/ColorDataExchange.h"
#include "orvane/image/ColorTableNameDlg.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "qmvfileformat/LoadString.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingUrlHandler.h"

namespace {

// An editor that already holds some names.
class NamingOwner : public QWidget, public CTWin, public IColorTableNameCheck {
public:
    NamingOwner() : CTWin(this) {}
    bool IsColorTableNameUnique(const std::wstring& name, bool multiColorScale) const override
    {
        askedAsMulti = multiColorScale;
        return names.count(name) == 0;
    }
    std::set<std::wstring> names{L"Mine"};
    // Mutable because the uniqueness check is const. It lets the test see that the flag given to
    // SetParentWindow arrives here.
    mutable bool askedAsMulti = false;
};

}  // namespace

TEST(ColorTableNameDlg, RefusesEmptyReservedAndTakenNamesAndStaysOpen)
{
    struct Case {
        const wchar_t* typed;
        UINT message;   // 0: accepted
        const wchar_t* name;
    };
    // Blanks at both ends are cut off before the checks, so " Mine " collides with "Mine" and "
    // Sunset " comes back as "Sunset".
    const Case cases[] = {
        {L"", CColorTableNameDlg::kEmptyNameStringId, L""},
        {L"   ", CColorTableNameDlg::kEmptyNameStringId, L""},
        {L"  ********  ", CColorTableNameDlg::kReservedNameStringId, L""},
        {L"Mine", CColorTableNameDlg::kNameInUseStringId, L""},
        {L" Mine ", CColorTableNameDlg::kNameInUseStringId, L""},
        {L"  Sunset ", 0, L"Sunset"},
    };
    NamingOwner owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.typed).toStdString());
        RecordingDialogs dialogs;
        CColorTableNameDlg dialog;
        dialog.SetParentWindow(&owner, true);
        dialog.NameEdit()->setText(QString::fromWCharArray(c.typed));
        dialog.accept();
        std::wstring name;
        if (c.message == 0) {
            EXPECT_TRUE(dialogs.Calls().empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(dialog.GetColorTableName(name));
            EXPECT_EQ(name, c.name);
            continue;
        }
        // Fatal on purpose: the lines below index the first recorded call.
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(dialogs.Calls()[0].text, CLoadString(c.message).GetResourceString());
        EXPECT_FALSE(dialogs.Calls()[0].text.empty());
        EXPECT_EQ(dialogs.Calls()[0].type, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // A refused name must not be readable afterwards, or a caller could use it although the
        // dialog was not accepted.
        EXPECT_FALSE(dialog.GetColorTableName(name));
    }
    EXPECT_TRUE(owner.askedAsMulti);
}

TEST(ColorTableNameDlg, LimitsTheNameToTwentyFiveCharacters)
{
    CColorTableNameDlg dialog;
    // Thirty key presses, of which the last five must be dropped.
    QTest::keyClicks(dialog.NameEdit(), QString(30, 'x'));
    EXPECT_EQ(dialog.NameEdit()->text().size(), 25);
    EXPECT_EQ(dialog.NameEdit()->property("controlId").toInt(), CColorTableNameDlg::kNameEditId);
}

TEST(ColorTableNameDlg, F1OpensTheHelpAtTheNameField)
{
    // The help file in the test's own stand-in for the program's folder.
    ProgramFolderScope program;
    const std::filesystem::path path = GetHelpFilePath(EHelpFile::Analysis);
    // The file has to exist before the key is pressed, so that the help has something to open.
    std::ofstream(path) << "help";
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;
    CColorTableNameDlg dialog;
    QTest::keyClick(dialog.NameEdit(), Qt::Key_F1);
    ASSERT_EQ(urls.Urls().size(), 1u);
    // The link's fragment is the decimal id of the control that had the focus.
    EXPECT_EQ(urls.Urls()[0].fragment(), QString::number(CColorTableNameDlg::kNameEditId));
}

TEST(ColorDataExchange, ReadsNumbersWithBlanksAndRefusesTheRest)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Blanks around a number are skipped, a blank inside it is not. The 7.0 of the refused rows is
    // the starting value, which a failed read must leave alone.
    const Case cases[] = {
        {"1.5", true, 1.5},   {"  -2e3\t", true, -2000.0}, {"0", true, 0.0},
        {"1.5x", false, 7.0}, {"abc", false, 7.0},         {"", false, 7.0}, {"1 2", false, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingDialogs dialogs;
        QLineEdit edit;
        edit.setText(c.text);
        double value = 7.0;
        // True as the third argument reads from the edit into the value, false writes the value
        // into the edit.
        EXPECT_EQ(_TextFloatFormat(nullptr, edit, true, value, 6), c.ok);
        EXPECT_DOUBLE_EQ(value, c.value);
        ASSERT_EQ(dialogs.Calls().size(), c.ok ? 0u : 1u);
        if (!c.ok) {
            EXPECT_EQ(dialogs.Calls()[0].text, L"Please enter a number.");
        }
    }
}

TEST(ColorDataExchange, WritesWithThePrecisionOnlyWhenTheTextDiffers)
{
    QLineEdit edit;
    double value = 1.0 / 3.0;
    EXPECT_TRUE(_TextFloatFormat(nullptr, edit, false, value, 6));
    EXPECT_EQ(edit.text(), "0.333333");
    value = 280.0;
    _TextFloatFormat(nullptr, edit, false, value, 6);
    EXPECT_EQ(edit.text(), "280");
    // Connected only now, so the two earlier writes are not counted. Writing 280 over "280" must
    // not signal a change.
    int changes = 0;
    QObject::connect(&edit, &QLineEdit::textChanged, [&changes] { ++changes; });
    _TextFloatFormat(nullptr, edit, false, value, 6);
    EXPECT_EQ(changes, 0);
}

TEST(ColorDataExchange, RangeMessagesNameTheLimits)
{
    RecordingDialogs dialogs;
    // Both helpers show their message and return false. The limits appear without trailing zeros,
    // 0.0 as "0".
    EXPECT_FALSE(_FailMinMaxReal(nullptr, 0.0, 359.9, 6));
    EXPECT_FALSE(_FailMinMaxWithFormat(nullptr, 8, 256));
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Please enter a number between 0 and 359.9.");
    EXPECT_EQ(dialogs.Calls()[1].text, L"Please enter an integer between 8 and 256.");
    for (const auto& call : dialogs.Calls()) {
        EXPECT_EQ(call.caption, L"Lumo");
        EXPECT_EQ(call.type, MB_OK | MB_ICONEXCLAMATION);
    }
}
