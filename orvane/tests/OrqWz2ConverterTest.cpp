// The WZ2 batch converter as a person runs it from the analysis frame: a source folder picked,
// files moved into the conversion list, WZ4 files written, existing ones replaced only on
// request.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "orvane/analysis/BrowserSettingsDlg.h"
#include "orvane/analysis/ConfirmFileReplaceDlg.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/UserPreferenceScopePage.h"
#include "orvane/analysis/UserPreferencesDlg.h"
#include "orvane/foundation/Help.h"
#include "orvane/analysis/WZ2FileConverterDlg.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Format.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"

namespace orq_wz2_converter_test {

namespace fs = std::filesystem;
using Dlg = CWZ2FileConverterDlg;

// Expected texts are looked up by id instead of being spelled out, so the tests that use this
// helper need no change when an entry of the catalogue is reworded.
std::wstring Catalogue(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// A WZ2 file of one 2 × 2 image of 16-bit values, as the old program wrote it.
void WriteWz2(const fs::path& path, int16_t first, const std::string& label)
{
    // The header is sixteen slots of 32 bytes, zeroed first, so the slots that get no text below,
    // such as the one at 288, stay all zero.
    std::vector<char> block(512, 0);
    // The copy stops at 32 bytes, so a long text cannot run into the next slot. No terminator is
    // copied: a shorter text is ended by the zeros already in the block, and one of 32 bytes or
    // more fills its slot without any.
    const auto slot = [&](int offset, const std::string& text) {
        std::memcpy(block.data() + offset, text.data(), std::min<size_t>(text.size(), 32));
    };
    slot(0, "QUiVexa 3.1 03-14-95 09:26:53");
    slot(32, "0 1 0 2 2 8 1");
    slot(64, "X 2.000000 10.000000 nm");
    slot(96, "Y 3.000000 20.000000 nm");
    slot(128, "Z 0.500000 3.000000 V");
    // The space after \xE9 ends the escape; a hexadecimal digit directly behind it would be read
    // as part of the same character.
    slot(160, "XY 0.000000 \xE9 0.000000");
    slot(192, "IV 1.500000 -0.250000");
    slot(224, "scan 1 0.002000");
    slot(256, "id 1 0");
    // The label is padded with blanks to 20 characters, which is why Labels() trims the end of
    // what it reads back. The format does not shorten a longer label; only the slot's 32 bytes do.
    slot(320, platform::Format("%-20s", label.c_str()));
    // The sums are of type int, so the casts are needed: narrowing inside the braces would not
    // compile. A first value of 100 gives 100, 110, 120 and 130.
    const int16_t values[] = {first, static_cast<int16_t>(first + 10), static_cast<int16_t>(first + 20),
                              static_cast<int16_t>(first + 30)};
    std::ofstream out(path, std::ios::binary);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    // The values go out just as they lie in memory, four times two bytes, directly behind the
    // header. The whole file is therefore 512 + 8 = 520 bytes long.
    out.write(reinterpret_cast<const char*>(values), sizeof(values));
}

std::string Contents(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, the same as a file without contents.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The labels of the pages of a WZ4 file; empty when it cannot be read.
std::vector<std::wstring> Labels(const fs::path& path)
{
    CKyvFileProcessor reader(path.wstring().c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    std::vector<std::wstring> labels;
    for (const CKyvPage* page : pages) {
        std::wstring label;
        page->GetLabel(label);
        // For "One" padded with blanks the last other character is at index 2, so three characters
        // are kept. A label of blanks alone gives npos, and npos + 1 wraps to 0, which leaves an
        // empty string.
        labels.push_back(label.substr(0, label.find_last_not_of(L' ') + 1));
    }
    return labels;
}

std::vector<std::wstring> Items(const QListWidget& list)
{
    std::vector<std::wstring> names;
    for (int row = 0; row < list.count(); ++row)
        names.push_back(list.item(row)->text().toStdWString());
    return names;
}

// Runs the converter without a person at the screen. The constructor plants the source files and
// installs one handler for every dialog that opens; Run() stores the user's steps and sends the
// frame's command. The handler then gets the converter and carries out the steps, and a folder
// browser or replace question opened by one of them comes back to the same handler while the steps
// are still running. What was asked and told is collected for checks afterwards.
class Wz2Converter : public ::testing::Test {
protected:
    Wz2Converter()
    {
        InitOrvane();
        // Settings go to a temporary folder, so a run neither reads nor changes those of the
        // person running the tests. Qt applies the path only to QSettings objects created after
        // this call.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        m_source = m_data / "old";
        m_target = m_data / "new";
        // The subfolder is there to be left out: the source list is expected to show files only.
        // Creating it also creates m_source above it.
        fs::create_directories(m_source / "sub");
        fs::create_directories(m_target);
        // The three names cover the extension that is swapped, the missing one and a foreign one.
        // Each file has its own label, so a converted file can be traced back to its source.
        WriteWz2(m_source / "one.WZ2", 100, "One");
        WriteWz2(m_source / "two", 200, "Two");
        WriteWz2(m_source / "three.dat", 300, "Three");
        // What the user does in each dialog: the folder browser picks m_pick, the converter runs
        // m_drive, the replace question is answered from m_replies.
        m_dialogs.OnDialog([this](QDialog& dialog) {
            if (auto* browser = dynamic_cast<QFileDialog*>(&dialog)) {
                browser->selectFile(QString::fromStdString(m_pick.string()));
            } else if (auto* converter = dynamic_cast<Dlg*>(&dialog)) {
                // Kept only as a sign that the command really opened the dialog. It is compared
                // with null after the run and not dereferenced, so it does not matter whether the
                // dialog still exists by then.
                m_converter = converter;
                converter->show();
                if (m_drive)
                    m_drive(*converter);
            } else if (auto* confirm = dynamic_cast<CConfirmFileReplaceDlg*>(&dialog)) {
                m_asked.push_back(confirm->GetMessage()->text().toStdWString());
                // When the replies have run out the answer is Cancel, so a question that a test
                // did not foresee stops the conversion. Replies are used up from the front, one
                // for each question.
                const int reply = m_replies.empty() ? CConfirmFileReplaceDlg::kCancel : m_replies.front();
                if (!m_replies.empty())
                    m_replies.erase(m_replies.begin());
                QTest::mouseClick(confirm->GetButton(reply), Qt::LeftButton);
            }
        });
    }

    // Opens the converter from the frame's command; drive is what the user does in it.
    void Run(std::function<void(Dlg&)> drive)
    {
        // The steps have to be stored before the command is sent, because the handler calls them
        // while the command is still being carried out.
        m_drive = std::move(drive);
        m_frame.OnCommand(COrqMDIFrameWnd::ID_WZ2_CONVERTER, 0, nullptr);
    }
    static void Click(Dlg& dialog, int id) { QTest::mouseClick(dialog.GetButton(id), Qt::LeftButton); }
    // Picks the source folder through its browser and moves every file into the list.
    void TakeAll(Dlg& dialog)
    {
        // The pick must be set before the click: the browser opens during the click, and the
        // handler reads m_pick at that moment.
        m_pick = m_source;
        Click(dialog, Dlg::IDC_SOURCE_SELECT);
        Click(dialog, Dlg::IDC_MOVE_ALL);
    }
    // The texts of the message boxes shown so far.
    std::vector<std::wstring> Told() const
    {
        // The recorder's log covers the whole test and holds other kinds of calls as well. The
        // filter keeps the order, so back() of the result is the latest message box.
        std::vector<std::wstring> texts;
        for (const RecordingDialogs::SCall& call : m_dialogs.Calls())
            if (call.kind == RecordingDialogs::EKind::MessageBox)
                texts.push_back(call.text);
        return texts;
    }

    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings{"wz2-settings"};
    lumo_test::TestFolder m_data{"wz2-data"};
    fs::path m_source;
    fs::path m_target;
    fs::path m_pick;
    std::function<void(Dlg&)> m_drive;
    std::vector<int> m_replies;
    std::vector<std::wstring> m_asked;
    Dlg* m_converter = nullptr;
    // Members are built in the order of declaration and destroyed in reverse. The frame comes
    // last, so the dialog recorder and the folders exist before it and are still there while it is
    // taken down.
    COrqMDIFrameWnd m_frame{nullptr, nullptr, 1};
};

TEST(Wz2ConverterNames, EveryFileGetsItsBaseNameWithTheWz4Extension)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* target;
    };
    // Only the part after the last dot counts. If it is wz2 in any of the tested spellings, just
    // the digit changes and the case stays, so Wz2 becomes Wz4. Any other extension is replaced by
    // WZ4 in capitals, and a name without one gets it appended.
    for (const Case& c : {Case{L"scan.WZ2", L"scan.WZ4"}, Case{L"scan.wz2", L"scan.wz4"}, Case{L"scan", L"scan.WZ4"},
                          Case{L"scan.dat", L"scan.WZ4"}, Case{L"scan.WZ4", L"scan.WZ4"}, Case{L"a.b.Wz2", L"a.b.Wz4"},
                          Case{L"a.b.txt", L"a.b.WZ4"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Dlg::TargetName(c.name), c.target);
    }
}

TEST_F(Wz2Converter, TheChosenFilesOfTheSourceFolderAreConvertedIntoTheSourceFolderWhenAskedTo)
{
    Run([&](Dlg& dialog) {
        // Nothing to move or convert yet.
        for (const int id : {Dlg::IDC_MOVE_SELECTED, Dlg::IDC_MOVE_ALL, Dlg::IDC_REMOVE, Dlg::IDC_REMOVE_ALL, Dlg::IDC_CONVERT})
            EXPECT_FALSE(dialog.GetButton(id)->isEnabled()) << id;
        m_pick = m_source;
        Click(dialog, Dlg::IDC_SOURCE_SELECT);
        EXPECT_EQ(dialog.GetSourceFolder()->text().toStdString(), m_source.string());
        // Every file, whatever its extension; no folders.
        EXPECT_EQ(Items(*dialog.GetSourceList()), (std::vector<std::wstring>{L"one.WZ2", L"three.dat", L"two"}));
        EXPECT_TRUE(dialog.GetButton(Dlg::IDC_MOVE_SELECTED)->isEnabled());
        EXPECT_FALSE(dialog.GetButton(Dlg::IDC_CONVERT)->isEnabled());

        // The third row is selected before the first, yet the names are expected in the order of
        // the list, not in the order of selection.
        dialog.GetSourceList()->item(2)->setSelected(true);
        dialog.GetSourceList()->item(0)->setSelected(true);
        Click(dialog, Dlg::IDC_MOVE_SELECTED);
        EXPECT_EQ(dialog.GetConvertNames(), (std::vector<std::wstring>{L"one.WZ2", L"two"}));
        EXPECT_TRUE(dialog.GetButton(Dlg::IDC_CONVERT)->isEnabled());
        // Remove without a selection says so; with one it takes it off.
        Click(dialog, Dlg::IDC_REMOVE);
        EXPECT_EQ(Told().back(), Catalogue(Dlg::IDS_NOTHING_TO_REMOVE));
        EXPECT_EQ(m_dialogs.Calls().back().caption, Catalogue(Dlg::IDS_CAPTION));
        dialog.GetConvertList()->item(1)->setSelected(true);
        Click(dialog, Dlg::IDC_REMOVE);
        EXPECT_EQ(dialog.GetConvertNames(), std::vector<std::wstring>{L"one.WZ2"});
        Click(dialog, Dlg::IDC_REMOVE_ALL);
        EXPECT_TRUE(dialog.GetConvertNames().empty());
        EXPECT_FALSE(dialog.GetButton(Dlg::IDC_CONVERT)->isEnabled());
        Click(dialog, Dlg::IDC_MOVE_ALL);
        EXPECT_EQ(dialog.GetConvertNames().size(), 3u);
        SaveTestShot(dialog, "orq-wz2-converter");

        // Without a destination: first No, then Yes to the source folder.
        m_dialogs.Answer(IDNO);
        // The answer was queued before this click because the question opens during it. After No
        // there is no further message, so the latest text is still the question itself.
        Click(dialog, Dlg::IDC_CONVERT);
        EXPECT_EQ(Told().back(), platform::Format(Catalogue(Dlg::IDS_CONVERT_IN_PLACE).c_str(), m_source.wstring().c_str()));
        EXPECT_FALSE(fs::exists(m_source / "one.WZ4"));
        m_dialogs.Answer(IDYES);
        Click(dialog, Dlg::IDC_CONVERT);
        // Yes does more than start the run: the source folder is also written into the destination
        // field.
        EXPECT_EQ(dialog.GetDestinationFolder()->text().toStdString(), m_source.string());
        EXPECT_EQ(Told().back(), L"WZ2 to WZ4 conversion completed.\n3 converted, 0 skipped, 0 failed.");
        EXPECT_EQ(m_dialogs.Calls().back().caption, Catalogue(Dlg::IDS_COMPLETED_CAPTION));
        // The mask 0xF0 keeps only the icon bits of the message box type, so the set of buttons
        // does not matter to the comparison.
        EXPECT_EQ(m_dialogs.Calls().back().type & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
    });
    // Without this check a command that opened no dialog would pass unnoticed, because the
    // expectations inside the steps would simply not run.
    ASSERT_NE(m_converter, nullptr);
    EXPECT_EQ(Labels(m_source / "one.WZ4"), std::vector<std::wstring>{L"One"});
    EXPECT_EQ(Labels(m_source / "two.WZ4"), std::vector<std::wstring>{L"Two"});
    EXPECT_EQ(Labels(m_source / "three.WZ4"), std::vector<std::wstring>{L"Three"});
    // None of the three WZ4 names existed beforehand, so there was nothing to ask about replacing.
    EXPECT_TRUE(m_asked.empty());
}

TEST_F(Wz2Converter, ConvertingWithoutSourceOrFilesIsTold)
{
    Run([&](Dlg& dialog) {
        // The source folder's name wiped after the files were taken.
        TakeAll(dialog);
        dialog.GetSourceFolder()->clear();
        Click(dialog, Dlg::IDC_CONVERT);
        // An ASSERT inside the steps leaves only the lambda, not the test. It is needed here
        // because back() on an empty list would be undefined.
        ASSERT_EQ(Told().size(), 1u);
        EXPECT_EQ(Told().back(), Catalogue(Dlg::IDS_NO_SOURCE_FOLDER));
        // Convert is not offered with an empty list; asked anyway, it says so.
        dialog.GetSourceFolder()->setText(QString::fromStdString(m_source.string()));
        Click(dialog, Dlg::IDC_REMOVE_ALL);
        EXPECT_FALSE(dialog.GetButton(Dlg::IDC_CONVERT)->isEnabled());
        // A click on a disabled button has no effect, so the button's handler is called directly
        // to reach its own check for an empty list.
        dialog.OnConvertToWZ3Button();
        ASSERT_EQ(Told().size(), 2u);
        EXPECT_EQ(Told().back(), Catalogue(Dlg::IDS_NOTHING_TO_CONVERT));
    });
    EXPECT_FALSE(fs::exists(m_source / "one.WZ4"));
}

TEST_F(Wz2Converter, ExistingTargetsAreReplacedOnlyAsTheUserSays)
{
    const std::string old = "old contents";
    const auto plantTargets = [&] {
        for (const char* name : {"one.WZ4", "three.WZ4", "two.WZ4"})
            std::ofstream(m_target / name, std::ios::binary) << old;
    };
    const auto convert = [&](Dlg& dialog) {
        TakeAll(dialog);
        dialog.GetDestinationFolder()->setText(QString::fromStdString(m_target.string()));
        Click(dialog, Dlg::IDC_CONVERT);
    };
    struct Case {
        const char* name;
        std::vector<int> replies;
        size_t questions;
        std::vector<bool> replaced;   // one.WZ4, three.WZ4, two.WZ4 in list order
        const wchar_t* told;
    };
    using R = CConfirmFileReplaceDlg;
    // Files are handled in list order: one, three, two. In the last case No skips one.WZ4 and
    // Cancel at three.WZ4 ends the run, so two.WZ4 is not asked about; the cancelled file is in
    // none of the counts, which gives 0 converted and 1 skipped from two questions.
    const Case cases[] = {
        {"yes to all at the first", {R::kYesToAll}, 1, {true, true, true},
         L"WZ2 to WZ4 conversion completed.\n3 converted, 0 skipped, 0 failed."},
        {"yes, then no, then yes", {R::kYes, R::kNo, R::kYes}, 3, {true, false, true},
         L"WZ2 to WZ4 conversion completed.\n2 converted, 1 skipped, 0 failed."},
        // A cancel ends the run and says so, with what was done until then.
        {"cancel at the second", {R::kNo, R::kCancel}, 2, {false, false, false},
         L"WZ2 to WZ4 conversion cancelled.\n0 converted, 1 skipped, 0 failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the same target folder, so the old contents are written anew each time;
        // otherwise a file replaced in one case would already differ in the next.
        plantTargets();
        m_asked.clear();
        // The handler removes replies from m_replies as it gives them, so it works on a copy and
        // the table stays whole.
        m_replies = c.replies;
        Run(convert);
        ASSERT_EQ(m_asked.size(), c.questions);
        EXPECT_EQ(Told().back(), c.told);
        EXPECT_EQ(m_asked[0], CConfirmFileReplaceDlg::MessageFor((m_target / "one.WZ4").wstring()));
        const char* names[] = {"one.WZ4", "three.WZ4", "two.WZ4"};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(Contents(m_target / names[i]) != old, c.replaced[i]);
        }
    }
}

TEST_F(Wz2Converter, AFileThatIsNoWz2FileIsLeftNamedAndTheOthersAreConverted)
{
    // The temporary stream is closed at the end of its statement, so the text is on disk before
    // the converter looks at the folder.
    std::ofstream(m_source / "notes.txt") << "not a data file";
    std::ofstream(m_source / "empty.wz2");
    Run([&](Dlg& dialog) {
        TakeAll(dialog);
        dialog.GetDestinationFolder()->setText(QString::fromStdString(m_target.string()));
        Click(dialog, Dlg::IDC_CONVERT);
    });
    EXPECT_FALSE(fs::exists(m_target / "notes.WZ4"));
    // The target would carry a small wz4, because the case of the source extension is kept. No
    // file may be left behind for a source that failed.
    EXPECT_FALSE(fs::exists(m_target / "empty.wz4"));
    for (const char* name : {"one.WZ4", "three.WZ4", "two.WZ4"})
        EXPECT_EQ(Labels(m_target / name).size(), 1u) << name;
    // Not told as a success.
    EXPECT_EQ(Told().back(), L"WZ2 to WZ4 conversion completed.\n3 converted, 0 skipped, 2 failed."
                             L"\n\nThese files could not be converted:\nempty.wz2\nnotes.txt");
    // A single failure is enough to change the icon from information to exclamation, even though
    // the caption text still speaks of a completed conversion.
    EXPECT_EQ(m_dialogs.Calls().back().type & 0xF0u, static_cast<UINT>(MB_ICONEXCLAMATION));
}

TEST_F(Wz2Converter, AWz4FileOfTheSourceFolderConvertedIntoItIsSkippedAndCounted)
{
    // The source list holds every file: a WZ4 file among them is its own target in its own folder.
    const fs::path wz4 = m_source / "done.WZ4";
    WriteWz2(m_source / "four.WZ2", 400, "Four");
    {
        // The inner block ends the life of this processor before the file is read for comparison.
        CKyvFileProcessor converter;
        ASSERT_EQ(converter.ConvertWz2File(wz4.wstring().c_str(), (m_source / "one.WZ2").wstring().c_str()), 1);
    }
    const std::string before = Contents(wz4);
    Run([&](Dlg& dialog) {
        TakeAll(dialog);
        dialog.GetDestinationFolder()->setText(QString::fromStdString(m_source.string()));
        Click(dialog, Dlg::IDC_CONVERT);
    });
    EXPECT_TRUE(m_asked.empty()) << "no question about the file itself";
    EXPECT_EQ(Contents(wz4), before);
    EXPECT_EQ(Labels(m_source / "four.WZ4"), std::vector<std::wstring>{L"Four"});
    // The folder holds five files: one, two, three and four are converted, and done.WZ4, whose
    // target name equals its own name, is the one skipped.
    EXPECT_EQ(Told().back(), L"WZ2 to WZ4 conversion completed.\n4 converted, 1 skipped, 0 failed.");
}

TEST_F(Wz2Converter, F1OpensTheTopicOfTheControlInTheHelpFileOfItsDialog)
{
    // Dummy help files are planted where GetHelpFilePath() points, for both dialog families, and
    // removed at the end so that later tests do not find them.
    for (const EHelpFile file : {EHelpFile::Analysis, EHelpFile::RealTime})
        std::ofstream(fs::path(GetHelpFilePath(file)), std::ios::binary) << "help";
    RecordingUrlHandler urls;
    Dlg converter;
    CUserPreferencesDlg preferences;
    CBrowserSettingsDlg settings(nullptr);
    struct Case {
        QWidget* control;
        EHelpFile file;
        UINT topic;
    };
    const Case cases[] = {
        {converter.GetSourceFolder(), EHelpFile::Analysis, Dlg::kSourceFolderHelpTopic},
        {converter.GetButton(Dlg::IDC_SOURCE_SELECT), EHelpFile::Analysis, Dlg::kSourceSelectHelpTopic},
        {preferences.GetScopePage()->GetEdit(), EHelpFile::RealTime, CUserPreferenceScopePage::kScopeRangeHelpTopic},
        {settings.GetFolder(), EHelpFile::Analysis, 0xFA4},
        {settings.GetBrowseButton(), EHelpFile::Analysis, 0xFA5},
        {settings.GetListControls().pColorMode, EHelpFile::Analysis, 0xFA6},
        {settings.GetListControls().pMapMode, EHelpFile::Analysis, 0xFA7},
        {settings.GetListControls().pThumbnailSize, EHelpFile::Analysis, 0xFA8},
    };
    // Each key press must add exactly one address, so the last one always belongs to the control
    // just tried. The total is compared with the size of the table after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        QTest::keyClick(c.control, Qt::Key_F1);
        ASSERT_FALSE(urls.Urls().empty());
        EXPECT_EQ(fs::path(urls.Urls().back().toLocalFile().toStdWString()), fs::path(GetHelpFilePath(c.file)));
        // The topic travels as the decimal fragment of the address: 0xFA4 is expected as "4004".
        EXPECT_EQ(urls.Urls().back().fragment(), QString::number(c.topic));
    }
    EXPECT_EQ(urls.Urls().size(), std::size(cases));
    EXPECT_TRUE(Told().empty());
    for (const EHelpFile file : {EHelpFile::Analysis, EHelpFile::RealTime})
        fs::remove(fs::path(GetHelpFilePath(file)));
}

}  // namespace orq_wz2_converter_test
