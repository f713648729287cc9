#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QComboBox>

#include "orvane/FileDialogEx.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/testing/TestFolder.h"

namespace fs = std::filesystem;

namespace file_dialogs_test {

const std::wstring kWz4Filter = L"WZ4 Files (*.wz4)|*.wz4|All Files (*.*)|*.*||";

// The user picks the filter of the 0-based row in the dialog's type list.
void PickFilter(QFileDialog& dialog, int row)
{
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(row);
    emit combo->activated(row);
    emit combo->textActivated(combo->itemText(row));
}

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
    EXPECT_EQ(dialog.nameFilters().size(), 3);
    std::wstring extension;
    EXPECT_EQ(dialog.GetFileExtension(2, extension), TRUE);
    EXPECT_EQ(extension, L"*.wz4");
    EXPECT_EQ(dialog.GetFileExtension(4, extension), FALSE);
    EXPECT_EQ(extension, L"*.wz4");
    EXPECT_EQ(dialog.GetFileExtension(0, extension), FALSE);

    PickFilter(dialog, 0);
    EXPECT_EQ(dialog.GetDefaultExtension(), L"*.txt");
    EXPECT_EQ(dialog.defaultSuffix(), "txt");
    PickFilter(dialog, 2);   // "*.*"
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
    EXPECT_EQ(refusing.result(), QDialog::Rejected);

    struct SCase {
        DWORD flags;
        int answer;
        bool asked;
        int result;
    };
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
