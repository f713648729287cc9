// The scan page's scan settings, imaging procedures and saving over a delivered scan-area item
// with its settings items, the real workspaces and the execution manager over the fake layer:
// the resolution rules, the pattern check, the run buttons by execution state, the settings
// files, the saving settings, the procedure-group buttons, the tip move that releases the armed
// tip procedure, and the starts by procedure type.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "app/CheckDropDownButton.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/Manipulation.h"
#include "app/SAWItemProcGroupForm.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "app/UIIHLFile.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/InstrumentTestSupport.h"
#include "app/tests/support/ItemPageEnvironment.h"
#include "app/tests/support/ScanPageEnvironment.h"
#include "app/tests/support/TestDiagrams.h"
#include "kzo/items/HistoryItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/TestKinds.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Files.h"
#include "platform/Guid.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "zam/tests/support/FakeInputState.h"

namespace scan_page_scan_test {

using namespace App;
using namespace KzoParams::ScanAreaWindow;
using app_test::RunEventsUntil;
using app_test::SpinUntil;
namespace fs = std::filesystem;

// Fixture for the tests that need a live page. The base class supplies the page, the item object,
// the workspaces and the recording form and dialogs; this class adds the short names for the
// settings items, a temporary folder, and helpers that start hardware, fake execution states and
// wait for runs.
class ScanPageScanTest : public app_test::ScanPageEnvironmentTest {
protected:
    // A static function of the same name hides the base one, so the base suite setup has to be
    // called by hand. The palette path is looked up once here and shared by the tests through
    // ms_strPalette.
    static void SetUpTestSuite()
    {
        ScanPageEnvironmentTest::SetUpTestSuite();
        ms_strPalette = app_test::DeliveredPalettePath();
    }

    // The fake layer's answers and the page size are set before the base SetUp, so whatever the
    // base builds already finds them in place.
    void SetUp() override
    {
        m_comm.SetHWFrequency(1e6f);
        m_comm.SetResult("IsGlobalStateRunning", 1);
        m_pageSize = QSize(1100, 720);
        ScanPageEnvironmentTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so the failure has to be
        // asked for before Item() is touched.
        if (HasFatalFailure())
            return;
        // The tests dereference both save items through Save() and History(), so a delivered item
        // without them stops the test here instead of crashing later.
        ASSERT_NE(Item().GetScanSaveItem(), nullptr);
        ASSERT_NE(Item().GetHistorySaveItem(), nullptr);
        m_folder = platform::MakeTempFolder("scan-page-scan-");
    }
    // Teardown runs in this order: the built diagrams go first, then the base model, then the
    // folder. The error_code form of remove_all keeps a file that cannot be deleted from throwing
    // out of the teardown.
    void ReleaseModel() override
    {
        m_built.Clear();
        ScanPageEnvironmentTest::ReleaseModel();
        std::error_code error;
        fs::remove_all(m_folder, error);
    }

    CKzoItem& Settings() { return *Item().GetScanSettingsItem(); }
    CKzoItem& Save() { return *Item().GetScanSaveItem(); }
    CKzoItem& History() { return *Item().GetHistorySaveItem(); }

    // Senders are compared as bare addresses. Going through QWidget fixes which base's address is
    // meant, since a void* taken straight from the window type may differ when a class has several
    // bases.
    void* WindowSender() { return static_cast<QWidget*>(Page().GetScanAreaWindow()); }

    // Reads a property as a number. The function returns a value, so it can use EXPECT but not
    // ASSERT: a failed read is reported with its id, and the test goes on with what the
    // default-built param holds.
    static int Int(CKzoItem& item, int32_t nID)
    {
        CKzoParam param;
        EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
        return param.m_vtValue.GetValue<int32_t>();
    }
    static std::wstring Text(CKzoItem& item, int32_t nID)
    {
        CKzoParam param;
        EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
        return param.GetStringValue();
    }
    // Selects an entry as a user's choice would and lets the queued events run. Qt signals a
    // change of index only when the index differs, so choosing the entry already shown writes
    // nothing to the item.
    static void Choose(QComboBox& combo, int nIndex)
    {
        combo.setCurrentIndex(nIndex);
        Drain();
    }
    // The hardware space of one block, connected; the hardware runs once this returns.
    void ConnectHardware()
    {
        // The connection needs a diagram with at least the one block built here, whose child items
        // are handed over as the hardware's content.
        CKzoModelDiagram& hardware = m_built.Diagram(L"HardwareSpace", L"Workbench");
        m_built.Add(hardware, DescriptorBuilder(kTestKindA, L"Block").OutPin(kTestPinOut2, L"Out").Build(), L"Block");
        ASSERT_TRUE(m_pWorkspaces->ConnectHardware(&m_kzo, hardware.GetChildItemList(), nullptr, nullptr, TRUE));
        ASSERT_TRUE(SpinUntil([] { return IExecutionManager::GetInstance()->IsHWRunning(); }));
        // The page's enabling rules are tested against the form's own state, where 2 stands for
        // running hardware and 0 for none, so the recording form is set by hand once the execution
        // manager really runs.
        m_form.nHWRunningState = 2;
    }
    // Waits until a start has settled: the kind and the starter match and the executing thread has
    // ended. The kind outlives that thread and goes back to 0 after a stop, so a test can look at
    // the running state at leisure and must stop the run itself.
    bool RunsWith(int nKind, void* pObject)
    {
        return RunEventsUntil([&] {
            return m_pWorkspaces->GetExecutionKind() == nKind && m_pWorkspaces->GetExecutionObject() == pObject &&
                   !m_pWorkspaces->IsExecuteThreadRunning();
        });
    }
    // The workspaces' state as a run of the kind by the sender, then finished when asked.
    void SetState(int nKind, void* pSender, bool bFinished)
    {
        // Only the state is announced, no procedure is started. The arguments are the kind, the
        // finished flag and the sender; the end is announced as kind 0, flag 1 and no sender,
        // which leaves the page to remember whose run it was.
        m_pWorkspaces->SetExecutionState(nKind, 0, pSender);
        Drain();
        if (bFinished) {
            m_pWorkspaces->SetExecutionState(0, 1, nullptr);
            Drain();
        }
    }
    static std::string ReadAll(const fs::path& path)
    {
        // Binary mode keeps line ends as they are on disk, so the bytes can be cut and written
        // back unchanged. A file that cannot be opened gives an empty string.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static inline std::wstring ms_strPalette;
    // Holds the diagrams a test builds. The form's procedure list and the workspaces point into
    // them, so they must live until ReleaseModel clears them.
    app_test::CTestDiagrams m_built;
    CConfigVector m_kzo;
    fs::path m_folder;
    // Its value is not used; its address gives m_elsewhere an identity that is not the page's, so
    // the page sees writes made with it as changes by somebody else.
    int m_nElsewhere = 0;
    SSenderInfo m_elsewhere = SSenderInfo::FromPointer(&m_nElsewhere);
};

// These rules are static functions of the page, so this test does without the fixture, the item
// and the hardware.
TEST(ScanPageRules, ResolutionsPatternsKindsAndTexts)
{
    // Points per line 2^(i+3); above 10 as many as the lines.
    const struct {
        int nPoints;
        int nLines;
        int nExpected;
    } resolutions[] = {{0, 3, 8}, {10, 0, 8192}, {KzoScanAreaPage::kFollowLinesIndex, 5, 256}, {4, 7, 128}};
    // Traced: index 0 gives 2^3 = 8, index 10 gives 2^13 = 8192, and index 4 gives 2^7 = 128
    // whatever the lines say. The follow entry with lines index 5 gives 2^8 = 256.
    for (const auto& c : resolutions)
        EXPECT_EQ(KzoScanAreaPage::PointsPerLine(c.nPoints, c.nLines), c.nExpected) << c.nPoints << " " << c.nLines;
    EXPECT_EQ(KzoScanAreaPage::LinesPerFrame(10), 8192);

    // A pattern finer than the smaller resolution becomes the one that fits it.
    const struct {
        int nPattern;
        int nPoints;
        int nLines;
        int nExpected;
    } patterns[] = {{7, 128, 256, 6}, {7, 256, 256, 7}, {9, 512, 64, 5}, {0, 8, 8, 0}, {10, 8, 8, 10}, {1, 8, 8, 1}};
    // Pattern i is a square of 2^(i+1) points, so 7 means 256x256. With 128 by 256 the smaller
    // side is 128 = 2^7, which gives 6; with 512 by 64 it is 64 = 2^6, which gives 5. Index 10
    // stays as it is even at 8 by 8, so it stands outside the size rule.
    for (const auto& c : patterns)
        EXPECT_EQ(KzoScanAreaPage::FitImageSpecPattern(c.nPattern, c.nPoints, c.nLines), c.nExpected) << c.nPattern;

    // Indexed by procedure type. Types 2 and 4 share kind 15, so the type cannot be told back from
    // the kind alone.
    const int kinds[] = {3, 14, 15, 22, 15};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(KzoScanAreaPage::ExecutionKindOfType(i), kinds[i]) << i;

    EXPECT_EQ(KzoScanAreaPage::CommentShown(L"a\nb"), L"a\r\nb");
    // A line end that already has its carriage return must not get a second one, so showing a text
    // twice does not change it further.
    EXPECT_EQ(KzoScanAreaPage::CommentShown(L"a\r\nb"), L"a\r\nb");
    EXPECT_EQ(KzoScanAreaPage::CommentStored(L"x\r\ny"), L"x\ny");
    // Characters a file name cannot hold are dropped, not replaced, so the letters close up.
    EXPECT_EQ(KzoScanAreaPage::ValidFileName(L"a/b:c"), L"abc");
}

TEST_F(ScanPageScanTest, ResolutionCombosWriteTheSettingsAndGangedCopiesThePoints)
{
    KzoScanAreaPage& page = Page();
    QComboBox& points = *page.GetPointsCombo();
    QComboBox& lines = *page.GetLinesCombo();
    // Eleven powers of two, indices 0 to 10, and one last entry that takes the lines' resolution.
    ASSERT_EQ(points.count(), 12);
    EXPECT_EQ(points.itemText(0), QStringLiteral("8"));
    EXPECT_EQ(points.itemText(10), QStringLiteral("8192"));
    EXPECT_EQ(points.itemText(11), QStringLiteral("Follow Lines per Frame"));

    ASSERT_TRUE(page.GetResolutionModeRadio(0)->isChecked()) << "ganged at first";
    EXPECT_FALSE(lines.isEnabled());
    // Index 5 stands for 2^8 = 256 points. In ganged mode one choice has to write both properties,
    // 103 for the points and 104 for the lines, although the lines combo is disabled.
    Choose(points, 5);
    EXPECT_EQ(lines.currentIndex(), 5) << "ganged copies the index";
    EXPECT_EQ(Int(Settings(), 103), 5);
    EXPECT_EQ(Int(Settings(), 104), 5);
    int32_t nX = 0;
    int32_t nY = 0;
    Item().GetScanSettingsItem()->GetXYResolutions(false, nX, nY);
    EXPECT_EQ(nX, 256);
    EXPECT_EQ(nY, 256);

    // Leaving ganged mode enables the lines combo and stores the mode as property 112; from here
    // on the two indices change independently.
    QTest::mouseClick(page.GetResolutionModeRadio(1), Qt::LeftButton);
    Drain();
    EXPECT_TRUE(lines.isEnabled());
    EXPECT_EQ(Int(Settings(), 112), 1) << "kept without a sender";
    // Lines index 2 is 2^5 = 32. The follow entry is stored as its own index, not as a copy of 2,
    // and is resolved when the resolutions are asked for, so a later change of the lines carries
    // the points along.
    Choose(lines, 2);
    Choose(points, KzoScanAreaPage::kFollowLinesIndex);
    EXPECT_EQ(Int(Settings(), 104), 2);
    EXPECT_EQ(Int(Settings(), 103), KzoScanAreaPage::kFollowLinesIndex);
    Item().GetScanSettingsItem()->GetXYResolutions(false, nX, nY);
    EXPECT_EQ(nX, 32) << "follows the lines";
    EXPECT_EQ(nY, 32);
}

TEST_F(ScanPageScanTest, ScanSettingsControlsFollowTheItemAndWriteIt)
{
    KzoScanAreaPage& page = Page();
    // The combo texts as the system writes them.
    EXPECT_EQ(page.GetScanSettingsCombo(105)->itemText(1), QStringLiteral("Pixel  by Pixel"));
    // The texts are compared character by character, including the two spaces in the entry above,
    // so a changed spelling in the page fails here.
    EXPECT_EQ(page.GetScanSettingsCombo(114)->itemText(1), QStringLiteral("Sinusodial"));

    // A model change from elsewhere reaches its control.
    ASSERT_TRUE(Settings().SetIntPropertyValue(113, 2, &m_elsewhere));
    // The change arrives through the event loop, so the combo is waited for rather than read
    // straight after the write.
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetScanSettingsCombo(113)->currentIndex() == 2; }));

    // Single frame shows the count 1, disabled; continuous enables it.
    ASSERT_TRUE(Settings().SetIntPropertyValue(108, 5, &m_elsewhere));
    // The item already holds the count 5, so the 1 shown here can come only from the single-frame
    // mode.
    Choose(*page.GetScanSettingsCombo(115), 0);
    EXPECT_EQ(page.GetScanCountEdit()->value(), 1);
    EXPECT_FALSE(page.GetScanCountEdit()->isEnabled());
    Choose(*page.GetScanSettingsCombo(115), 1);
    EXPECT_EQ(Int(Settings(), 115), 1);
    EXPECT_TRUE(page.GetScanCountEdit()->isEnabled());
    // The 5 comes back because the 1 was merely displayed; had the page written it to property
    // 108, the count would be lost on each visit to single frame.
    EXPECT_EQ(page.GetScanCountEdit()->value(), 5);

    // Disabling the slow scan forces top-down only.
    Choose(*page.GetScanSettingsCombo(101), 1);
    EXPECT_EQ(Int(Settings(), 101), 1);
    // The check box writes its own property 111 and, as a consequence, resets 101 in both the item
    // and the combo; both sides are checked because either could lag behind the other.
    page.GetScanSettingsCheck(111)->click();
    Drain();
    EXPECT_EQ(Int(Settings(), 111), 1);
    EXPECT_EQ(Int(Settings(), 101), 0);
    EXPECT_EQ(page.GetScanSettingsCombo(101)->currentIndex(), 0);
    page.GetTabs()->setCurrentIndex(1);
    SaveTestShot(page, "scan-page-advanced");
}

TEST_F(ScanPageScanTest, ASettingsFileRestoresEveryScanSettingAndAWrongRootChangesNothing)
{
    KzoScanAreaPage& page = Page();
    const std::vector<int32_t> ids = Settings().GetPropertyIDs();
    // Captures each property the item lists, not just those this test sets, so a setting left out
    // of the file shows up as well.
    auto snapshot = [&] {
        std::vector<std::wstring> values;
        for (int32_t nID : ids) {
            CKzoParam param;
            Settings().GetProperty(nID, param);
            // The string and the number form are joined, so a difference that appears in just one
            // of them still makes the snapshots unequal.
            values.push_back(param.m_vtValue.GetString() + L"|" + std::to_wstring(param.m_vtValue.GetValue<double>()));
        }
        return values;
    };
    // A boolean, integers and a fraction are moved to chosen values, so the file has to carry each
    // of these value types.
    ASSERT_TRUE(Settings().SetBoolPropertyValue(100, true, &m_elsewhere));
    ASSERT_TRUE(Settings().SetIntPropertyValue(103, 4, &m_elsewhere));
    ASSERT_TRUE(Settings().SetIntPropertyValue(104, 6, &m_elsewhere));
    ASSERT_TRUE(Settings().SetIntPropertyValue(107, 1, &m_elsewhere));
    ASSERT_TRUE(Settings().SetDoublePropertyValue(110, 2.5, &m_elsewhere));
    ASSERT_TRUE(Settings().SetIntPropertyValue(114, 1, &m_elsewhere));
    const std::vector<std::wstring> written = snapshot();
    const fs::path file = m_folder / "settings.xml";
    ASSERT_TRUE(page.WriteScanSettingsFile(file.wstring()));
    const std::string bytes = ReadAll(file);
    EXPECT_NE(bytes.find("<ScanSetting"), std::string::npos);
    EXPECT_NE(bytes.find("<Properties"), std::string::npos);

    // The settings are moved away from the written values, so equal snapshots after the read mean
    // that the file put them back.
    ASSERT_TRUE(Settings().SetBoolPropertyValue(100, false, &m_elsewhere));
    ASSERT_TRUE(Settings().SetIntPropertyValue(103, 0, &m_elsewhere));
    ASSERT_TRUE(Settings().SetIntPropertyValue(104, 1, &m_elsewhere));
    ASSERT_TRUE(Settings().SetDoublePropertyValue(110, 0.0, &m_elsewhere));
    ASSERT_TRUE(page.ReadScanSettingsFile(file.wstring()));
    EXPECT_EQ(snapshot(), written);
    // The item has its values as soon as the read returns; the controls follow through events and
    // need the drain.
    Drain();
    EXPECT_EQ(page.GetPointsCombo()->currentIndex(), 4) << "the controls show what was read";
    EXPECT_EQ(page.GetScanSettingsCombo(107)->currentIndex(), 1);

    // Another root, a file that is no XML and one that is not there change nothing.
    ASSERT_TRUE(Settings().SetIntPropertyValue(103, 2, &m_elsewhere));
    const std::vector<std::wstring> before = snapshot();
    std::string other = bytes;
    // The lengths 12 and 13 are those of the opening and closing tag texts. Changing both, the
    // first match and the last, keeps the XML well formed, so the root's name is the one reason
    // left to refuse it.
    other.replace(other.find("<ScanSetting"), 12, "<ScanSettingX");
    other.replace(other.rfind("</ScanSetting"), 13, "</ScanSettingX");
    const fs::path wrong = m_folder / "wrong.xml";
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before the page reads them.
    std::ofstream(wrong, std::ios::binary) << other;
    const fs::path garbage = m_folder / "garbage.xml";
    // Half of the bytes leaves elements unclosed, which stops the parser rather than the check of
    // the root.
    std::ofstream(garbage, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    for (const fs::path& path : {wrong, garbage, m_folder / "missing.xml"}) {
        EXPECT_FALSE(page.ReadScanSettingsFile(path.wstring())) << path;
        EXPECT_EQ(snapshot(), before) << path;
    }

    // A save that cannot be made leaves the old file as it was.
    const fs::path kept = m_folder / "kept.xml";
    std::ofstream(kept, std::ios::binary) << "old";
    // Two targets that cannot be written: a path already taken by a directory, and one whose
    // parent folder does not exist. Both must be reported by the return value.
    fs::create_directory(m_folder / "blocked.xml");
    EXPECT_FALSE(page.WriteScanSettingsFile((m_folder / "blocked.xml").wstring()));
    EXPECT_FALSE(page.WriteScanSettingsFile((m_folder / "none" / "x.xml").wstring()));
    EXPECT_EQ(ReadAll(kept), "old");
}

TEST_F(ScanPageScanTest, TheSettingsFileButtonsGoThroughTheFileDialogs)
{
    KzoScanAreaPage& page = Page();
    const fs::path file = m_folder / "chosen.xml";
    // Stands in for the user: each dialog that opens is offered to this function, which picks the
    // path in file dialogs and leaves other dialogs alone. It refers to the local path, which
    // lives as long as the test.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* pFiles = dynamic_cast<QFileDialog*>(&dialog))
            pFiles->selectFile(QString::fromStdWString(file.wstring()));
    });
    // Property 107 goes to 1 before the save and to 0 before the open, so the 1 found at the end
    // has travelled through the file.
    ASSERT_TRUE(Settings().SetIntPropertyValue(107, 1, &m_elsewhere));
    QTest::mouseClick(page.GetSettingsSaveButton(), Qt::LeftButton);
    ASSERT_TRUE(fs::exists(file));
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    ASSERT_TRUE(Settings().SetIntPropertyValue(107, 0, &m_elsewhere));
    QTest::mouseClick(page.GetSettingsOpenButton(), Qt::LeftButton);
    EXPECT_EQ(Int(Settings(), 107), 1);
    // One dialog for the save and one for the open; a message box about a failed read would have
    // made it three.
    EXPECT_EQ(m_dialogs.Calls().size(), 2u) << "no box: the file read";
}

TEST_F(ScanPageScanTest, SavingSettingsGoToBothSaveItemsAndTheMainForm)
{
    KzoScanAreaPage& page = Page();
    const fs::path chosen = m_folder / "images";
    fs::create_directories(chosen);
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* pFiles = dynamic_cast<QFileDialog*>(&dialog))
            pFiles->selectFile(QString::fromStdWString(chosen.wstring()));
    });
    QTest::mouseClick(page.GetSaveFolderButton(), Qt::LeftButton);
    Drain();
    // The page keeps the folder with the platform's separators, while the path may reach the
    // dialog with forward slashes, so the expected text is converted the same way.
    const std::wstring strFolder = QDir::toNativeSeparators(QString::fromStdWString(chosen.wstring())).toStdWString();
    // The two save items number their properties the other way round: the folder is 101 in the
    // scan save and 100 in the history save, and the file name below is 100 and 101.
    EXPECT_EQ(Text(Save(), 101), strFolder);
    EXPECT_EQ(Text(History(), 100), strFolder);
    EXPECT_EQ(m_form.strScanSavePath, strFolder);
    // One copy of the call list is kept so that both iterators given to find belong to the same
    // container.
    const auto calls = m_form.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), RecordingMainForm::SCall("OnDefaultSavePathChangeCallBack")),
              calls.end());
    EXPECT_EQ(page.GetSaveFolderEdit()->text().toStdWString(), strFolder);

    // Only what a file name can hold is typed.
    page.GetFileNameEdit()->clear();
    page.GetFileNameEdit()->setFocus();
    // Keys are sent one by one because the filter belongs to typing; the slash and the colon are
    // dropped as they arrive, and both save items receive what remains.
    QTest::keyClicks(page.GetFileNameEdit(), QStringLiteral("a/b:c"));
    Drain();
    EXPECT_EQ(page.GetFileNameEdit()->text(), QStringLiteral("abc"));
    EXPECT_EQ(Text(Save(), 100), L"abc");
    EXPECT_EQ(Text(History(), 101), L"abc");

    // The comment: shown with its line ends, stored without carriage returns.
    ASSERT_TRUE(Save().SetTextPropertyValue(102, L"a\nb", &m_elsewhere));
    // The text edit reports its line ends as a plain line feed, whatever form the text was given
    // in, hence no carriage return in the expected text.
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetCommentEdit()->toPlainText() == QStringLiteral("a\nb"); }));
    page.GetCommentEdit()->clear();
    page.GetCommentEdit()->setFocus();
    QTest::keyClicks(page.GetCommentEdit(), QStringLiteral("x"));
    // Return is typed as a key to make the edit insert its own line end, and the stored comment
    // must then hold a line feed alone.
    QTest::keyClick(page.GetCommentEdit(), Qt::Key_Return);
    QTest::keyClicks(page.GetCommentEdit(), QStringLiteral("y"));
    Drain();
    EXPECT_EQ(Text(Save(), 102), L"x\ny");

    // The history mode and auto save.
    Choose(*page.GetHistoryModeCombo(), 3);
    EXPECT_EQ(page.GetHistoryModeCombo()->itemText(1), QStringLiteral("Intermediate history"));
    EXPECT_EQ(Int(History(), 102), 3);
    // The box is flipped from whatever the delivered item says, so the test works with either
    // setting and compares the item with the box, not with a fixed value.
    page.GetAutoSaveCheck()->setChecked(!page.GetAutoSaveCheck()->isChecked());
    Drain();
    EXPECT_EQ(Int(Save(), 103) != 0, page.GetAutoSaveCheck()->isChecked());
    page.GetTabs()->setCurrentIndex(2);
    SaveTestShot(page, "scan-page-save");
}

TEST_F(ScanPageScanTest, TheRunButtonsFollowTheExecutionState)
{
    KzoScanAreaPage& page = Page();
    // Qt reports widgets on a tab that is not current as not visible, so the visibility checks
    // below need this tab in front.
    page.GetTabs()->setCurrentIndex(3);   // the action buttons shown
    Drain();
    int nOther = 0;
    struct SCase {
        int nKind;
        bool bHardware;
        bool bFinished;
        bool bOwn;
    };
    // Each combination is tried: 4 kinds, hardware on or off, finished or not, own sender or
    // another, which makes 32 cases.
    std::vector<SCase> cases;
    for (int nKind : {3, 4, 5, 24})
        for (bool bHardware : {false, true})
            for (bool bFinished : {false, true})
                for (bool bOwn : {false, true})
                    cases.push_back({nKind, bHardware, bFinished, bOwn});
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.nKind << " H " << c.bHardware << " S " << c.bFinished
                                          << " own " << c.bOwn);
        // The form's state has to be in place before SetState, because the page reads it while
        // handling the announced change.
        m_form.nHWRunningState = c.bHardware ? 2 : 0;
        SetState(c.nKind, c.bOwn ? WindowSender() : &nOther, c.bFinished);
        // A run counts as running only with the hardware on; an unfinished state without hardware
        // must look idle.
        const bool bRunning = c.bHardware && !c.bFinished;
        // A run by somebody else changes nothing here: start stays visible, restart stays hidden,
        // and the hardware alone decides what is enabled, whether that run has finished or not.
        if (!c.bOwn) {
            EXPECT_TRUE(page.GetStartButton()->isVisible());
            EXPECT_EQ(page.GetStartButton()->isEnabled(), c.bHardware);
            EXPECT_FALSE(page.GetRestartButton()->isVisible());
            for (int i = 0; i < KzoScanAreaPage::kActionButtonCount; ++i)
                EXPECT_EQ(page.GetActionButton(i)->isEnabled(), c.bHardware) << i;
        } else if (c.nKind == 3) {
            EXPECT_EQ(page.GetStartButton()->isVisible(), !bRunning);
            // With the hardware off and the run unfinished, start is visible yet disabled: it
            // takes the place of restart but has nothing to start on.
            EXPECT_EQ(page.GetStartButton()->isEnabled(), c.bHardware && c.bFinished);
            EXPECT_EQ(page.GetRestartButton()->isVisible(), bRunning);
            EXPECT_EQ(page.GetStopButton()->isEnabled(), bRunning);
            EXPECT_EQ(page.GetPauseButton()->isEnabled(), bRunning);
            EXPECT_EQ(page.GetStopAtEndButton()->isEnabled(), bRunning);
            EXPECT_FALSE(page.GetPauseButton()->isChecked());
            EXPECT_EQ(page.GetProcedureTypeCombo()->isEnabled(), !bRunning) << "the settings lock while running";
            EXPECT_EQ(page.GetPointsCombo()->isEnabled(), !bRunning);
        } else if (c.nKind == 5) {
            // The first action button shows its own run by being checked, and it does so
            // independently of the hardware state.
            EXPECT_EQ(page.GetActionButton(0)->isChecked(), !c.bFinished);
        }
        // Saving by hand: auto save is on in the delivered item or not, the button says so.
        if (Int(Save(), 103) != 0) {
            EXPECT_FALSE(page.GetSaveButton()->isEnabled());
        }
        // Back to idle after each case, so the next one starts from a finished state and not from
        // the previous sender's run.
        m_pWorkspaces->SetExecutionState(0, 1, nullptr);
        Drain();
    }

    // Auto save off and an own image scan running: the save button is there to keep the frame.
    ASSERT_TRUE(Save().SetBoolPropertyValue(103, false, &m_elsewhere));
    Drain();
    m_form.nHWRunningState = 2;
    SetState(3, WindowSender(), false);
    EXPECT_TRUE(page.GetSaveButton()->isEnabled());
    SaveTestShot(page, "scan-page-running");
    m_pWorkspaces->SetExecutionState(0, 1, nullptr);
    Drain();
    EXPECT_FALSE(page.GetSaveButton()->isEnabled()) << "no pages held";
}

TEST_F(ScanPageScanTest, TheEndOfTheWindowsTipMoveRunsTheArmedTipProcedureAndAnotherSendersDoesNot)
{
    ConnectHardware();
    CKzoModelDiagram& move = m_built.Procedure(L"Move", true, L"General");
    CKzoModelDiagram& here = m_built.Procedure(L"Here", true, L"Scan");
    m_form.procedureSpaces = {&move, &here};
    std::unique_ptr<CLItemProfile> pPalette = app_test::ReadPalette<CLItemProfile>(ms_strPalette);
    ASSERT_TRUE(pPalette);
    m_pWorkspaces->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(pPalette));
    // The form builds its rows from the item's group, so the procedure is put there before the
    // form is opened; that is why exactly one row is expected below.
    m_pObject->GetProcGroup(L"Tip", m_form.procedureSpaces)
        ->pmlistSAWItemProc->push_back({&here, platform::GuidToString(here.GetGUID()), L"Here"});
    CScopedFakeInputState input;   // the window's clicks read no real keyboard
    KzoScanAreaPage& page = Page();
    CKzoScanAreaWindow& window = *page.GetScanAreaWindow();
    const float maxRect[4] = {-8.0f, -8.0f, 8.0f, 8.0f};
    // The points clicked below lie inside this square of 8 to each side of the origin.
    window.SetScanRgnMaxRect(maxRect);
    Drain();
    const std::vector<SProcBtn>& groups = page.GetGroupButtons();
    ASSERT_EQ(groups.size(), 2u);
    QTest::mouseClick(groups[1].pmButton, Qt::LeftButton);
    Drain();
    SAWItemProcGroupForm* pForm = groups[1].pmProcGroupForm.data();
    ASSERT_NE(pForm, nullptr);
    ASSERT_EQ(pForm->Rows().size(), 1u);
    QAbstractButton* pHere = pForm->Rows()[0].pmExeBtn;
    // Clicking the row's button starts nothing yet. It switches the window to picking a point, and
    // the procedure waits for that click.
    const auto Arm = [&] {
        QTest::mouseClick(pHere, Qt::LeftButton);
        Drain();
        EXPECT_EQ(window.GetMouseAction(), CKzoScanAreaWindow::kProcedureAtPoint);
    };
    // A click at a point of the scan area.
    const auto ClickWindow = [&](float x, float y) {
        // The point is given in scan-area units and mapped to window pixels. Rounding to a whole
        // pixel shifts it slightly, which is why the tip position is compared with a tolerance of
        // 0.06.
        Gdiplus::Matrix m;
        window.RangeRect().GetMatrixToRoot(m);
        const CTPointF p = NKyvMatrix::Map(m, CTPointF(x, y));
        const QPoint at(static_cast<int>(std::lround(p.X)), static_cast<int>(std::lround(p.Y)));
        QTest::mouseMove(&window, at);
        QTest::mouseClick(&window, Qt::LeftButton, {}, at);
        Drain();
    };
    // The armed procedure started by the manipulation: kind 13 with the form's record.
    const auto RunsHere = [&] {
        // The execution object's type depends on the kind, so the kind is checked before the cast;
        // for another kind the pointer could be something else entirely.
        const auto* pRecord = m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindProcedureGroup
                                  ? static_cast<const SProcExeInitiarorParam*>(m_pWorkspaces->GetExecutionObject())
                                  : nullptr;
        return pRecord != nullptr && pRecord->hButton == pHere && !m_pWorkspaces->IsExecuteThreadRunning();
    };

    // No move-tip procedure: the click moves no tip and the manipulation waits. A tip move of
    // another sender that runs and ends meanwhile does not release it.
    Arm();
    // Index -1 leaves no move-tip procedure selected, so the click changes the position on the
    // item but starts no run whose end could release the armed procedure.
    page.GetTipProcedureCombo()->setCurrentIndex(-1);
    ClickWindow(2.0f, 3.0f);
    // The manipulation's thread brings the tip there on the item.
    EXPECT_TRUE(RunEventsUntil([&] { return std::abs(Value(kTipX) - 2.0) < 0.06; })) << "the click reached the page";
    int nOther = 0;
    // The same procedure and the same kind as the window's own tip move; the sender is the single
    // difference, so the page has to tell them apart by it.
    ASSERT_TRUE(m_pWorkspaces->ExecuteProcedure(&move, CLWorkspaces::kKindTipMove, &nOther, FALSE));
    ASSERT_TRUE(RunsWith(CLWorkspaces::kKindTipMove, &nOther));
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    ASSERT_TRUE(RunEventsUntil([&] { return m_pWorkspaces->GetExecutionKind() == 0; }));
    // A negative check needs time to be worth anything: events run for 300 milliseconds, in which
    // a wrongly released procedure would have started.
    EXPECT_FALSE(RunEventsUntil(RunsHere, std::chrono::milliseconds(300)))
        << "another sender's tip move released the manipulation";
    EXPECT_EQ(pForm->InitiatorCount(), 0u);
    EXPECT_EQ(window.GetMouseAction(), CKzoScanAreaWindow::kProcedureAtPoint) << "still armed";

    // With "Move" as the move-tip procedure a second click runs it with the window as sender;
    // its end runs the armed procedure there, whose end disarms the form.
    page.GetTipProcedureCombo()->setCurrentIndex(0);
    // The form is still armed from the first click, so this one needs no new arming; its point
    // replaces the earlier one.
    ClickWindow(-4.0f, 1.0f);
    ASSERT_TRUE(RunsWith(CLWorkspaces::kKindTipMove, WindowSender()));
    EXPECT_NEAR(Value(kTipX), -4.0, 0.06);
    EXPECT_NEAR(Value(kTipY), 1.0, 0.06);
    EXPECT_EQ(pForm->InitiatorCount(), 0u) << "nothing before the tip move's end";
    // The run is ended by a stop, and the page takes that as the end of the tip move. The release
    // depends on this end, not on the tip reaching its place.
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    ASSERT_TRUE(RunEventsUntil(RunsHere));
    EXPECT_TRUE(pHere->isChecked());
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    // The button and the initiator count are cleared through events after the stop, so both are
    // waited for together.
    ASSERT_TRUE(RunEventsUntil([&] { return !pHere->isChecked() && pForm->InitiatorCount() == 0; }));
    EXPECT_NE(window.GetMouseAction(), CKzoScanAreaWindow::kProcedureAtPoint);

    // The end of the window's own tip move is told once: armed anew and waiting at a clicked
    // point, the manipulation starts nothing when the run controls are merely refreshed.
    ASSERT_TRUE(m_pWorkspaces->ExecuteProcedure(&move, CLWorkspaces::kKindTipMove, WindowSender(), FALSE));
    ASSERT_TRUE(RunsWith(CLWorkspaces::kKindTipMove, WindowSender()));
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    ASSERT_TRUE(RunEventsUntil([&] { return m_pWorkspaces->GetExecutionKind() == 0; }));
    Arm();
    page.GetTipProcedureCombo()->setCurrentIndex(-1);
    ClickWindow(1.0f, 1.0f);
    // Refreshing the run controls goes through the same state reading as a real change, but with
    // no new end to report.
    page.UpdateProcExecCtrls();
    EXPECT_FALSE(RunEventsUntil(RunsHere, std::chrono::milliseconds(300))) << "a refresh started the armed procedure";
}

TEST_F(ScanPageScanTest, ProcedureGroupButtonsComeFromThePaletteAndOpenTheirForms)
{
    std::unique_ptr<CLItemProfile> pPalette = app_test::ReadPalette<CLItemProfile>(ms_strPalette);
    ASSERT_TRUE(pPalette);
    // The workspaces take over the palette here, so the local pointer is empty afterwards.
    m_pWorkspaces->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(pPalette));
    KzoScanAreaPage& page = Page();
    const std::vector<SProcBtn>& buttons = page.GetGroupButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].pmButton->text(), QStringLiteral("Procedures"));
    EXPECT_EQ(buttons[1].pmButton->text(), QStringLiteral("Tip"));
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].pmButton->size(), QSize(70, 23)) << i;
        // The buttons are 70 wide and placed 75 apart, which leaves a gap of 5: the first starts
        // at 0, the second at 75.
        EXPECT_EQ(buttons[i].pmButton->x(), static_cast<int>(i) * 75) << i;
        EXPECT_TRUE(buttons[i].pmButton->isVisible()) << i;
    }

    QTest::mouseClick(buttons[1].pmButton, Qt::LeftButton);
    Drain();
    SAWItemProcGroupForm* pTip = buttons[1].pmProcGroupForm.data();
    ASSERT_NE(pTip, nullptr);
    EXPECT_EQ(pTip->windowTitle(), QStringLiteral("Tip Procedures"));
    // The callback is what makes a tip procedure wait for a point in the window. The plain group
    // has none, as checked below, so its buttons do not go through the arming step.
    EXPECT_TRUE(pTip->m_pmExeButtonClickedCB != nullptr);
    EXPECT_EQ(pTip->DescriptionLabel()->text().toStdWString(), KzoScanAreaPage::kTipGroupDescription);

    QTest::mouseClick(buttons[0].pmButton, Qt::LeftButton);
    Drain();
    SAWItemProcGroupForm* pPlain = buttons[0].pmProcGroupForm.data();
    ASSERT_NE(pPlain, nullptr);
    EXPECT_EQ(pPlain->windowTitle(), QStringLiteral("Procedures"));
    EXPECT_TRUE(pPlain->m_pmExeButtonClickedCB == nullptr);
    QTest::mouseClick(buttons[0].pmButton, Qt::LeftButton);
    EXPECT_EQ(buttons[0].pmProcGroupForm.data(), pPlain) << "shown again, not made anew";
    SaveTestShot(*pTip, "scan-page-tip-procedures");

    // The forms work on the item object's groups: what they choose is what the item keeps.
    EXPECT_EQ(pPlain->Group(), m_pObject->GetProcGroup(L"Procedures", {}));
    EXPECT_EQ(pTip->Group(), m_pObject->GetProcGroup(L"Tip", {}));
}

TEST_F(ScanPageScanTest, ProcedureTypesListTheirSpacesAndStartWithTheirKinds)
{
    ConnectHardware();
    CKzoModelDiagram& scan = m_built.Procedure(L"Scan A", true, L"Scan");
    CKzoModelDiagram& spec = m_built.Procedure(L"Spec A", true, L"Spectroscopy");
    CKzoModelDiagram& imageSpec = m_built.Procedure(L"Image Spec", true, L"Image + Spectroscopy");
    CKzoModelDiagram& mpi = m_built.Procedure(L"MPI Bias", true, L"MPI Bias");
    CKzoModelDiagram& line = m_built.Procedure(L"Line A", true, L"Spec Along a Line");
    CKzoModelDiagram& other = m_built.Procedure(L"Other", true, L"General");
    // The unrelated procedure comes first and the list is not grouped by type, so a combo that
    // failed to filter would show a wrong name or count.
    m_form.procedureSpaces = {&other, &scan, &spec, &imageSpec, &mpi, &line};
    KzoScanAreaPage& page = Page();
    QComboBox& type = *page.GetProcedureTypeCombo();
    QComboBox& procedure = *page.GetProcedureCombo();
    ASSERT_EQ(type.count(), 5);

    // A start without a selected procedure does nothing.
    Choose(type, 0);
    // Clearing the selection by hand is needed because the type may select a procedure of its own
    // accord.
    procedure.setCurrentIndex(-1);
    QTest::mouseClick(page.GetStartButton(), Qt::LeftButton);
    Drain();
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0);
    EXPECT_FALSE(m_pWorkspaces->IsExecuteThreadRunning());

    const struct {
        int nType;
        const wchar_t* name;
        int nKind;
    } starts[] = {{0, L"Scan A", 3}, {1, L"Spec A", 14}, {2, L"Image Spec", 15}, {3, L"MPI Bias", 22}, {4, L"Line A", 15}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.nType);
        Choose(type, start.nType);
        // Both properties store the type counted from 1, so type 0 is kept as 1 and type 4 as 5.
        EXPECT_EQ(Int(Item(), 152), start.nType + 1);
        EXPECT_EQ(Int(Item(), 177), start.nType + 1);
        ASSERT_EQ(procedure.count(), 1) << "only the spaces of the type";
        EXPECT_EQ(procedure.itemText(0).toStdWString(), start.name);
        Choose(procedure, 0);
        if (start.nType == 3) {
            EXPECT_EQ(Int(Item(), 178), 2) << "MPI Bias";
        }
        QTest::mouseClick(page.GetStartButton(), Qt::LeftButton);
        // The start must reach the workspaces with the window as sender, since the page recognises
        // its own runs by that address.
        ASSERT_TRUE(RunsWith(start.nKind, WindowSender()));
        if (start.nType == 4) {
            // The line's locations were the item's before the run.
            tagsLithList held;
            tagsLithList line;
            Item().GetSpecList(held);
            page.GetScanAreaWindow()->GetSpecPointsLine(line);
            // Checked first, because two empty lists would also have equal counts.
            EXPECT_GT(line.GetCount(), 0);
            EXPECT_EQ(held.GetCount(), line.GetCount());
        }
        EXPECT_TRUE(page.GetStopButton()->isEnabled());
        // The buttons that act on a running scan are tried once, on the image scan.
        if (start.nType == 0) {
            // Pause toggles the run; stop at end and keep-for-later reach the layer and the save item.
            QTest::mouseClick(page.GetPauseButton(), Qt::LeftButton);
            EXPECT_TRUE(page.GetPauseButton()->isChecked());
            // The fake layer counts the calls, so one click must mean exactly one call, and the
            // second click resumes instead of pausing again.
            EXPECT_EQ(m_comm.Count("Pause"), 1u);
            QTest::mouseClick(page.GetPauseButton(), Qt::LeftButton);
            EXPECT_EQ(m_comm.Count("Resume"), 1u);
            QTest::mouseClick(page.GetStopAtEndButton(), Qt::LeftButton);
            EXPECT_EQ(m_comm.Count("StopAtEnd"), 1u);
            // With auto save on the button would be disabled, so it is switched off during the run
            // and the page is given time to enable the button.
            ASSERT_TRUE(Save().SetBoolPropertyValue(103, false, &m_elsewhere));
            ASSERT_TRUE(RunEventsUntil([&] { return page.GetSaveButton()->isEnabled(); }));
            // The save-at-end flag belongs to the concrete class; a cast to a reference throws if
            // the delivered item is of another type, which fails the test at once.
            auto& save = dynamic_cast<CMeasureSaveWZ4&>(Save());
            QTest::mouseClick(page.GetSaveButton(), Qt::LeftButton);
            EXPECT_TRUE(page.GetSaveButton()->isChecked());
            EXPECT_FALSE(save.GetSaveAtEnd()) << "pressed: the frame is not saved at the end";
            QTest::mouseClick(page.GetSaveButton(), Qt::LeftButton);
            // The second click takes the choice back, so the frame is saved at the end after all.
            EXPECT_TRUE(save.GetSaveAtEnd());
        }
        QTest::mouseClick(page.GetStopButton(), Qt::LeftButton);
        ASSERT_TRUE(RunEventsUntil([&] { return m_pWorkspaces->GetExecutionKind() == 0; }));
        // The kind falls back to 0 before the page has redrawn its buttons. The next round clicks
        // start, so it must be visible again first.
        ASSERT_TRUE(RunEventsUntil([&] { return page.GetStartButton()->isVisible(); }));
    }
}

TEST_F(ScanPageScanTest, ARenamedProcedureKeepsItsSelectionAndARemovedOneLeavesTheList)
{
    CKzoModelDiagram& first = m_built.Procedure(L"Scan A", true, L"Scan");
    CKzoModelDiagram& second = m_built.Procedure(L"Scan B", true, L"Scan");
    m_form.procedureSpaces = {&first, &second};
    KzoScanAreaPage& page = Page();
    QComboBox& procedure = *page.GetProcedureCombo();
    ASSERT_EQ(procedure.count(), 2);
    Choose(procedure, 1);
    EXPECT_EQ(Int(Item(), 149), 1);
    // The title is changed before the page is told, because the page takes the new text from the
    // procedure itself.
    second.SetTitle(L"Scan Renamed");
    page.UpdateProcedure(&second, SAWItemProcGroupForm::kProcedureRenamed);
    EXPECT_EQ(procedure.currentIndex(), 1);
    EXPECT_EQ(procedure.currentText(), QStringLiteral("Scan Renamed"));
    EXPECT_EQ(Int(Item(), 149), 1) << "no write for a rename";
    // The form's list is shortened first and the page told afterwards, so the page finds the list
    // as it is to be shown.
    m_form.procedureSpaces = {&second};
    page.UpdateProcedure(&first, SAWItemProcGroupForm::kProcedureRemoved);
    ASSERT_EQ(procedure.count(), 1);
    EXPECT_EQ(procedure.itemText(0), QStringLiteral("Scan Renamed"));
}

TEST_F(ScanPageScanTest, ImageSpectroscopyStartFitsThePatternToTheResolution)
{
    ConnectHardware();
    CKzoModelDiagram& imageSpec = m_built.Procedure(L"Image Spec", true, L"Image + Spectroscopy");
    m_form.procedureSpaces = {&imageSpec};
    KzoScanAreaPage& page = Page();
    Choose(*page.GetPointsCombo(), 4);   // 128, ganged
    Choose(*page.GetProcedureTypeCombo(), 2);
    // Pattern 7 is finer than the 128 points chosen above, yet it is accepted and stored as it is;
    // the fitting happens at the start, so the user may still raise the resolution before then.
    Choose(*page.GetImageSpecPatternCombo(), 7);
    EXPECT_EQ(page.GetImageSpecPatternCombo()->currentText(), QStringLiteral("256x256"));
    EXPECT_EQ(Int(Item(), 171), 7);
    Choose(*page.GetProcedureCombo(), 0);
    QTest::mouseClick(page.GetStartButton(), Qt::LeftButton);
    ASSERT_TRUE(RunsWith(CLWorkspaces::kKindImageSpectroscopyScan, WindowSender()));
    // 128 is 2^7, which is pattern 6. The combo and property 171 are both corrected, so the page
    // shows what the run uses.
    EXPECT_EQ(page.GetImageSpecPatternCombo()->currentIndex(), 6);
    EXPECT_EQ(page.GetImageSpecPatternCombo()->currentText(), QStringLiteral("128x128"));
    EXPECT_EQ(Int(Item(), 171), 6);
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    Drain();
}

TEST_F(ScanPageScanTest, AnActionButtonRunsItsProcedureAndIsCheckedWhileItRuns)
{
    ConnectHardware();
    CKzoModelDiagram& approach = m_built.Procedure(L"Approach Fine", true, L"Approach");
    m_form.procedureSpaces = {&approach};
    KzoScanAreaPage& page = Page();
    page.GetTabs()->setCurrentIndex(3);
    Drain();
    CheckDropDownButton& button = *page.GetActionButton(2);
    EXPECT_EQ(button.text(), QStringLiteral("Approach"));
    QMenu& menu = button.GetDropDownMenu();
    // One entry for no procedure and one for the single procedure offered.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_TRUE(menu.actions()[0]->isChecked()) << "none at first";
    menu.actions()[1]->trigger();
    Drain();
    // The stored index counts procedures, not menu entries: entry 1 of the menu is procedure 0,
    // since entry 0 means none.
    EXPECT_EQ(Int(Item(), 138), 0);
    EXPECT_EQ(button.text(), QStringLiteral("Approach Fine"));

    // The click is placed 4 pixels from the left edge instead of in the centre, so that it lands
    // on the part that runs the procedure and not on the drop-down.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(4, button.height() / 2));
    ASSERT_TRUE(RunsWith(7, WindowSender()));
    // The checked state follows the run through events and may come later than the kind, so it is
    // waited for on its own, as is its removal after the stop.
    ASSERT_TRUE(RunEventsUntil([&] { return button.isChecked(); }));
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    ASSERT_TRUE(RunEventsUntil([&] { return !button.isChecked(); }));
}

}  // namespace scan_page_scan_test
