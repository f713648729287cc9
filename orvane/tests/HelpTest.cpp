/*
 * Tests how help is opened, from the path of a help file to the URL handed over and the message
 * shown when the file is missing. A topic number travels as the URL's fragment, and F1 in a dialog
 * finds it through the controlId property of the widget asked about. RecordingUrlHandler and
 * RecordingDialogs collect the URLs and the messages, so a test can tell which of the two came
 * out. Tests that need a help file in the program's folder first put a ProgramFolderScope in
 * place, since the paths are worked out from that folder.
 */
#include "orvane/foundation/Help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "platform/Files.h"
#include "platform/testing/TestFolder.h"

namespace fs = std::filesystem;

namespace help_test {

void WriteFile(const fs::path& path)
{
    std::ofstream(path) << "help";
}

// The analysis help file in the test's stand-in for the program's folder.
fs::path AnalysisHelpFileInPlace()
{
    // Call this only while a ProgramFolderScope is alive; without one the path lies in the real
    // program folder and the file would be written there.
    const fs::path path = GetHelpFilePath(EHelpFile::Analysis);
    WriteFile(path);
    return path;
}

}  // namespace help_test

using namespace help_test;

TEST(Help, OpensTheFileUrlWithTheTopicAsFragment)
{
    lumo_test::TestFolder folder("lumo-help");
    const fs::path file = folder / "Help.chm";
    WriteFile(file);
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;

    EXPECT_EQ(OpenHelpFile(nullptr, file.wstring(), 4338), TRUE);
    // Topic 0 means no topic: the file opens with no fragment at all, rather than with "0".
    EXPECT_EQ(OpenHelpFile(nullptr, file.wstring(), 0), TRUE);

    ASSERT_EQ(urls.Urls().size(), 2u);
    EXPECT_EQ(urls.Urls()[0].toLocalFile().toStdWString(), file.wstring());
    EXPECT_EQ(urls.Urls()[0].fragment(), "4338");
    EXPECT_FALSE(urls.Urls()[1].hasFragment());
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(Help, HelpPathsLieInTheProgramsFolderWhateverTheCurrentFolder)
{
    lumo_test::TestFolder elsewhere("lumo-cwd");
    const fs::path before = fs::current_path();
    fs::current_path(elsewhere.Path());
    std::wstring orq;
    std::wstring quon;
    GetOrqHelpPath(orq);
    GetQuonHelpPath(quon);
    // The current folder belongs to the whole process, so it is put back before the checks; the
    // two paths were already taken while it pointed elsewhere.
    fs::current_path(before);
    EXPECT_EQ(fs::path(orq).parent_path(), platform::ProgramFolder());
    EXPECT_EQ(fs::path(quon).parent_path(), platform::ProgramFolder());
    {
        ProgramFolderScope program;
        // The path must be worked out anew on each call. One remembered from the calls above would
        // still name the old folder.
        GetOrqHelpPath(orq);
        EXPECT_EQ(fs::path(orq).parent_path(), program.Path());
    }
    GetOrqHelpPath(orq);
    EXPECT_EQ(fs::path(orq).parent_path(), platform::ProgramFolder()) << "the seam puts the program's folder back";
}

TEST(Help, MissingFileOrFolderAsFileGivesTheMessageAndFalse)
{
    lumo_test::TestFolder folder("lumo-help");
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;
    const std::wstring missing = (folder / "None.chm").wstring();

    EXPECT_EQ(OpenHelpFile(nullptr, missing, 1), FALSE);
    // The folder exists, so a check for existence alone would accept it; only a file will do. The
    // empty path is refused in the same way.
    EXPECT_EQ(OpenHelpFile(nullptr, folder.Path().wstring(), 1), FALSE);
    EXPECT_EQ(OpenHelpFile(nullptr, L"", 1), FALSE);

    ASSERT_EQ(dialogs.Calls().size(), 3u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"The help file " + missing + L" is not available.");
    // The mask keeps only the bits for the buttons, so the icon is left out of the comparison.
    EXPECT_EQ(dialogs.Calls()[0].type & MB_TYPEMASK, MB_OK);
    EXPECT_TRUE(urls.Urls().empty());
}

TEST(Help, MenuRequestsGiveTrueAndShowNothing)
{
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;
    const SHelpTopic topics[] = {{9728, 4338}};
    // The id is in the topic table, yet a menu item must not open its topic. TRUE still marks the
    // request as handled.
    EXPECT_EQ(OnHelpRequest(nullptr, EHelpFile::Analysis, HELPINFO_MENUITEM, 9728, topics), TRUE);
    EXPECT_TRUE(urls.Urls().empty());
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(Help, F1InADialogOpensTheTopicOfTheControlAskedAbout)
{
    ProgramFolderScope program;
    const fs::path help = AnalysisHelpFileInPlace();
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;

    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* known = new QLineEdit(&dialog);
    known->setProperty("controlId", 9728);
    auto* unknown = new QLineEdit(&dialog);
    unknown->setProperty("controlId", 9729);
    auto* inner = new QWidget(&dialog);   // a part of control 9728 without an id of its own
    inner->setProperty("controlId", 9728);
    // This field has no controlId, so the search has to go up to its parent, which carries 9728.
    auto* part = new QLineEdit(inner);
    layout->addWidget(known);
    layout->addWidget(unknown);
    layout->addWidget(inner);
    // 9729 is left out of the table on purpose: F1 there still opens the file, but without a
    // topic.
    InstallHelpKey(dialog, EHelpFile::Analysis, {{9728, 4338}, {9733, 4339}});
    QLineEdit outside;

    QTest::keyClick(known, Qt::Key_F1);
    QTest::keyClick(part, Qt::Key_F1);
    QTest::keyClick(unknown, Qt::Key_F1);
    QTest::keyClick(&outside, Qt::Key_F1);

    // Four key presses give three URLs, because the field outside the dialog is not covered by its
    // help key.
    ASSERT_EQ(urls.Urls().size(), 3u);
    EXPECT_EQ(fs::path(urls.Urls()[0].toLocalFile().toStdWString()), help);
    EXPECT_EQ(urls.Urls()[0].fragment(), "4338");
    EXPECT_EQ(urls.Urls()[1].fragment(), "4338");
    EXPECT_FALSE(urls.Urls()[2].hasFragment());
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(Help, F1WithoutTheHelpFileShowsTheMessage)
{
    ProgramFolderScope program;
    // Taken inside the scope and without creating the file, so it is the very path the message has
    // to name.
    const fs::path quon = GetHelpFilePath(EHelpFile::RealTime);
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    edit->setProperty("controlId", 9728);
    InstallHelpKey(dialog, EHelpFile::RealTime, {{9728, 4338}});

    QTest::keyClick(edit, Qt::Key_F1);

    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"The help file " + quon.wstring() + L" is not available.");
    EXPECT_TRUE(urls.Urls().empty());
}
