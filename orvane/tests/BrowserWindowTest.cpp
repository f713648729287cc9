// The data-file browser as a person uses it in the analysis frame: opened from the frame's
// command, the folder tree of a test folder (the mount list and the three special folders point
// into it) with data files, pages and a recording, the page list with its thumbnails and details,
// and the copies, moves, deletes and saves a person makes from the tree.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/BrowseChildWnd.h"
#include "orvane/analysis/BrowseTreeView.h"
#include "orvane/analysis/BrowserFiles.h"
#include "orvane/analysis/BrowserListView.h"
#include "orvane/analysis/BrowserPrefDlg.h"
#include "orvane/analysis/BrowserSettingsDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqGraphMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/controls/TextProgressCtrl.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/OrqWndSessions.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Wz3Writer.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"
#pragma push_macro("signals")
#undef signals
#include "kzohistory/KzoHistory.h"
#pragma pop_macro("signals")

namespace orq_browser_window_test {

namespace fs = std::filesystem;
using analysis_pages::CFixtureFile;
using analysis_pages::MakeImagePage;
using analysis_pages::MakeLinePage;
using analysis_pages::SImageSpec;
using Tree = CBrowseTreeView;

// The expected messages come from the program's own string table, so a changed wording does not
// break the tests.
std::wstring Catalogue(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// An unreadable file gives an empty string, so comparing it with the bytes of a real file fails.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the file through a new reader, so the labels are those stored on disk and not those the
// browser holds. The page pointers are used while the reader lives and are not deleted here.
std::vector<std::wstring> Labels(const fs::path& path)
{
    CKyvFileProcessor reader(path.wstring().c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    std::vector<std::wstring> labels;
    for (const CKyvPage* page : pages) {
        std::wstring label;
        page->GetLabel(label);
        // Cuts trailing blanks. For a label of blanks alone the search gives npos, and npos + 1
        // wraps round to 0, which leaves an empty text.
        labels.push_back(label.substr(0, label.find_last_not_of(L' ') + 1));
    }
    return labels;
}

// The pages written into one file together are given different ids by the callers. The small
// default size keeps the files quick to write and draw.
std::unique_ptr<CImageDataPage> Image(const wchar_t* label, uint8_t id, int width = 8, int height = 8)
{
    SImageSpec spec;
    spec.label = label;
    spec.id = id;
    spec.width = width;
    spec.height = height;
    return MakeImagePage(spec);
}

// Builds a folder of data files, points the settings and the mount list at it and then opens the
// browser by the frame's command. The tests act on the tree or the list and check the other one,
// the messages told and the files on disk.
class BrowserWindow : public ::testing::Test {
protected:
    BrowserWindow()
    {
        InitOrvane();
        // Sends the user's ini settings into a test folder, so the tests neither read nor change
        // those of the person running them.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        m_root = m_data.Path();
        fs::create_directories(m_root / "scans" / "empty");
        fs::create_directories(m_root / "scans" / "deeper");
        fs::create_directories(m_root / "save");
        fs::create_directories(m_root / "auto");
        // The data: a WZ4 file of three pages, a WZ3 file beside a WZ4 file of its name, a WZ3
        // file of its own, a text file, a recording.
        auto first = Image(L"Topography", 1);
        auto second = Image(L"Current", 2);
        auto line = MakeLinePage({{1, 2, 3, 4}, {4, 3, 2, 1}}, L"V", 3);
        m_three = std::make_unique<CFixtureFile>(m_data, L"scans/three.WZ4",
                                                 std::vector<CKyvPage*>{first.get(), second.get(), line.get()});
        auto lone = Image(L"Lone", 4);
        // This object ends with the constructor. The tests count on its file staying on disk after
        // that.
        CFixtureFile same(m_data, L"scans/a.WZ4", std::vector<CKyvPage*>{lone.get()});
        auto old = Image(L"Old", 5);
        // One old page goes into two files. The tree hides a.wz3, because a.WZ4 has the same name,
        // and shows older.wz3.
        EXPECT_EQ(qmv::wz3::PutImageAsWz3File(platform::ToStoredPath(m_root / "scans" / "a.wz3"), {old.get()}), 1);
        EXPECT_EQ(qmv::wz3::PutImageAsWz3File(platform::ToStoredPath(m_root / "scans" / "older.wz3"), {old.get()}), 1);
        std::ofstream(m_root / "scans" / "notes.txt") << "not data";
        auto deep = Image(L"Deep", 6);
        CFixtureFile deeper(m_data, L"scans/deeper/deep.WZ4", std::vector<CKyvPage*>{deep.get()});
        {
            // The experiment file is written first, since the recording is given its path.
            const fs::path experiment = m_root / "expt.ihl";
            std::ofstream(experiment) << "<ConfigurationVector Version=\"2.12\"><HardwareSpace/></ConfigurationVector>\n";
            CKzoHistory history((m_root / "scans" / "run1").wstring(), experiment.wstring(), 1000000, FILE_ACCESS_WRITE);
            history.AddNotificationData(SNotifData(1000010, 7, L"scan started"), false);
            // Closed before the experiment file is copied into the recording's folder, so nothing
            // is still being written there.
            history.Close();
        }
        fs::copy_file(m_root / "expt.ihl", m_root / "scans" / "run1" / "expt.ihl");
        // The volumes: the test folder alone; the special folders point into it.
        std::ofstream(m_root / "mounts") << "/dev/sdz1 " << m_root.string() << " ext4 rw 0 0\n";
        SetMountListFileForTesting(m_root / "mounts");
        tagStmFile record;
        // The record is read, changed and set back, which keeps the fields not named here.
        CAppPrefPersistence::GetInstance().GetStmFile(record);
        // strField22, strField2 and strField23 show up in the tree as Browser Path, Save Path and
        // Ombrix Path.
        record.strField22 = (m_root / "scans").wstring();
        record.strField1.clear();
        record.strField2 = (m_root / "save").wstring();
        record.strField23 = (m_root / "auto").wstring();
        CAppPrefPersistence::GetInstance().SetStmFile(record);
        SBrowserListSettings list;
        // Setting 2 draws thumbnails of 64 by 64, the size the thumbnail tests reckon with.
        list.nThumbnailSize = 2;
        CBrowserPrefDlg::SetBrowserListSettings(list);

        m_frame.resize(1100, 760);
        m_frame.show();
        // Comes after the files, the mount list and the settings, because the tree is filled from
        // them when the browser opens.
        m_frame.OnCommand(COrqMDIFrameWnd::ID_ORQ_FILE_BROWSE, 0, nullptr);
        m_browser = dynamic_cast<CBrowseChildWnd*>(m_frame.GetBrowser());
    }
    ~BrowserWindow() override
    {
        // These settings outlive the fixture, so they are put back for the next test, also after a
        // failed ASSERT.
        SetMountListFileForTesting({});
        SetBrowserMovesAcrossVolumesForTesting(false);
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    }

    Tree* TreeView() const { return m_browser->GetTreeView(); }
    CBrowserListView* List() const { return m_browser->GetListView(); }
    // Selects the item of the folder or file (expanding to it) as a click would.
    QTreeWidgetItem* Select(const fs::path& path)
    {
        // ExpandTo() also makes the item current, which the return below relies on. On failure the
        // test goes on with whatever item is current.
        EXPECT_TRUE(TreeView()->ExpandTo(path.wstring())) << path;
        return TreeView()->currentItem();
    }
    // Makes the child current by a call and not by a mouse click; the list then follows the
    // selection. A missing child is recorded as a failure and returned as null.
    QTreeWidgetItem* SelectChild(QTreeWidgetItem* parent, const std::wstring& text)
    {
        QTreeWidgetItem* child = TreeView()->FindChild(parent, text);
        EXPECT_NE(child, nullptr) << platform::ToUtf8(text);
        if (child != nullptr) {
            const QRect place = TreeView()->visualItemRect(child);
            TreeView()->scrollToItem(child);
            TreeView()->setCurrentItem(child);
            static_cast<void>(place);
        }
        return child;
    }
    // The texts of the direct children in the order shown; deeper levels are left out.
    static std::vector<std::wstring> Texts(const QTreeWidgetItem* item)
    {
        std::vector<std::wstring> texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts.push_back(item->child(i)->text(0).toStdWString());
        return texts;
    }
    // Keeps the message boxes and leaves out the file dialogs recorded beside them, so back() is
    // the last message told. It needs at least one message.
    std::vector<std::wstring> Told() const
    {
        std::vector<std::wstring> texts;
        for (const RecordingDialogs::SCall& call : m_dialogs.Calls())
            if (call.kind == RecordingDialogs::EKind::MessageBox)
                texts.push_back(call.text);
        return texts;
    }
    // The next file dialog chooses path.
    void ChooseFile(const fs::path& path)
    {
        // The path is captured by value, because the hook runs later, when a dialog opens. The
        // hook only selects the file; the button comes from Answer(). Dialogs that are no file
        // dialogs are left alone.
        m_dialogs.OnDialog([path](QDialog& dialog) {
            if (auto* files = dynamic_cast<QFileDialog*>(&dialog))
                files->selectFile(QString::fromStdString(path.string()));
        });
    }

    // Members are destroyed from last to first, so the frame and its browser go before the test
    // folders, and the dialog recorder goes last.
    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings{"browser-settings"};
    lumo_test::TestFolder m_data{"browser-data"};
    fs::path m_root;
    std::unique_ptr<CFixtureFile> m_three;
    COrqMDIFrameWnd m_frame{nullptr, nullptr, 1};
    // Owned by the frame. After the browser is closed the pointer must not be used.
    CBrowseChildWnd* m_browser = nullptr;
};

// Covers the browser's life from the command that opens it to its closing, after which the frame
// still holds the last folder.
TEST_F(BrowserWindow, TheFrameOpensTheBrowserWithItsTreeItsListAndThePageCount)
{
    ASSERT_NE(m_browser, nullptr);
    EXPECT_EQ(OrqChildOf(m_browser)->GetOrqChildKind(), EOrqChildKind::Browser);
    QTreeWidgetItem* desktop = TreeView()->GetDesktopItem();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->text(0), QStringLiteral("Desktop"));
    const std::vector<std::wstring> special = {L"Browser Path(" + (m_root / "scans").wstring() + L")",
                                               L"Save Path(" + (m_root / "save").wstring() + L")",
                                               L"Ombrix Path(" + (m_root / "auto").wstring() + L")", L"My Computer"};
    std::vector<std::wstring> shown = Texts(desktop);
    // Entries after the first four are not compared. The minimum keeps resize() from padding a
    // shorter list with empty texts.
    shown.resize(std::min<size_t>(shown.size(), 4));
    EXPECT_EQ(shown, special);
    // The mount list names one volume, the test folder, so My Computer has a single child with the
    // whole path as its text.
    EXPECT_EQ(Texts(TreeView()->GetSpecialItem(Tree::kMyComputer)), std::vector<std::wstring>{m_root.wstring()});

    QTreeWidgetItem* scans = Select(m_root / "scans");
    ASSERT_NE(scans, nullptr);
    // The directory is the chain of texts from the tree's root. The volume counts as one step even
    // though its text holds a full path.
    EXPECT_EQ(TreeView()->GetDirectory(), L"Desktop\\My Computer\\" + m_root.wstring() + L"\\scans");
    // Three pages of three.WZ4, one of a.WZ4, one of older.wz3 and the recording.
    EXPECT_EQ(List()->GetItemCount(), 6);
    // The pane's place is looked up by its id, so the test does not depend on the order of the
    // panes.
    const int pane = m_browser->GetCustomStatusBar()->CommandToIndex(CBrowseChildWnd::ID_INDICATOR_PAGES);
    EXPECT_EQ(m_browser->GetCustomStatusBar()->GetPaneText(pane), L"Pages : 6");
    m_frame.GetMDIClient()->setActiveSubWindow(m_browser);
    m_browser->showMaximized();
    // Lets the maximized window lay itself out before its picture is taken.
    QApplication::processEvents();
    SaveTestShot(*m_browser, "orq-browser-thumbnails");
    m_browser->OnCommand(CBrowseChildWnd::ID_VIEW_DETAILS);
    EXPECT_TRUE(m_browser->IsCommandChecked(CBrowseChildWnd::ID_VIEW_DETAILS));
    EXPECT_FALSE(m_browser->IsCommandChecked(CBrowseChildWnd::ID_VIEW_THUMBNAILS));
    QApplication::processEvents();
    SaveTestShot(*m_browser, "orq-browser-details");

    // Closing tells the frame, which keeps where the browser stood.
    m_browser->close();
    // Lets the closing run its course before the frame is asked about it.
    QApplication::processEvents();
    EXPECT_EQ(m_frame.GetBrowser(), nullptr);
    EXPECT_EQ(m_frame.GetBrowserRecord().strCurrentFolder, L"Desktop\\My Computer\\" + m_root.wstring() + L"\\scans");
}

// Checks which entries a folder shows, in which order, and what a refresh keeps of the tree's
// state.
TEST_F(BrowserWindow, AFolderShowsDataFilesOnceRecordingsAndButtonsOnlyWhereThereIsSomethingInside)
{
    QTreeWidgetItem* scans = Select(m_root / "scans");
    ASSERT_NE(scans, nullptr);
    // Folders first, alphabetically; the WZ3 file beside a.WZ4 is hidden, the text file too.
    EXPECT_EQ(Texts(scans), (std::vector<std::wstring>{L"deeper", L"empty", L"a.WZ4", L"older.wz3", L"three.WZ4", L"run1"}));
    const auto child = [&](const wchar_t* text) { return TreeView()->FindChild(scans, text); };
    EXPECT_EQ(Tree::Info(child(L"run1"))->nKind, Tree::kHistory);
    EXPECT_EQ(Tree::Info(child(L"deeper"))->nKind, Tree::kFolder);
    EXPECT_EQ(Tree::Info(child(L"older.wz3"))->nKind, Tree::kDataFile);
    // Qt draws the expander under ShowIndicator even while an item has no child items, so a folder
    // or file can be offered for opening by its policy. The empty folder must not get one.
    EXPECT_EQ(child(L"empty")->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    EXPECT_EQ(child(L"deeper")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(child(L"three.WZ4")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // A data file's pages by their labels.
    child(L"three.WZ4")->setExpanded(true);
    // The line page goes by the label Line; the V passed to MakeLinePage() in the fixture does not
    // appear here.
    EXPECT_EQ(Texts(child(L"three.WZ4")), (std::vector<std::wstring>{L"Topography", L"Current", L"Line"}));
    // Refreshing keeps the folder expanded and selected.
    QTreeWidgetItem* deeper = SelectChild(scans, L"deeper");
    deeper->setExpanded(true);
    m_browser->OnCommand(CBrowseChildWnd::ID_OPTIONS_BROWSER_REFRESH);
    // The refresh makes new items, so pointers taken before it may no longer be followed. From
    // here on deeper serves just for the comparison of addresses.
    QTreeWidgetItem* again = TreeView()->currentItem();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, deeper) << "the tree was built anew";
    EXPECT_EQ(Tree::Info(again)->strPath, (m_root / "scans" / "deeper").wstring());
    EXPECT_TRUE(again->isExpanded());
    EXPECT_EQ(Texts(again), std::vector<std::wstring>{L"deep.WZ4"});
}

// Compares thumbnails by the set of colours in them, which holds whatever the scaling does to
// single pixels.
TEST_F(BrowserWindow, ADataFileListsEachPageAndATwoLevelImageShowsTheTwoEndsOfTheTable)
{
    SImageSpec spec;
    spec.width = 32;
    spec.height = 32;
    spec.id = 9;
    spec.label = L"Steps";
    // Two levels, split in the middle: rows 0 to 15 are 0 and rows 16 to 31 are 5000. They should
    // land on the two ends of the colour table.
    spec.value = [](int, int y) { return y < 16 ? 0 : 5000; };
    auto steps = MakeImagePage(spec);
    auto other = Image(L"Second", 10);
    auto third = Image(L"Third", 11);
    CFixtureFile file(m_data, L"scans/deeper/levels.WZ4", std::vector<CKyvPage*>{steps.get(), other.get(), third.get()});
    Select(file.Path());
    ASSERT_EQ(List()->GetItemCount(), 3);
    EXPECT_EQ(List()->GetIconList()->count(), 3);
    const tagLVItemInfo& item = List()->GetItems()[0];
    EXPECT_EQ(item.data.strName, L"Steps");
    EXPECT_EQ(item.data.strResolution, L"32 X 32");
    // 32 * 32 values of four bytes are 4096 bytes, exactly 4 KB.
    EXPECT_EQ(item.data.strSize, L"4 KB");
    EXPECT_EQ(item.data.strType, L"Image Data");
    EXPECT_EQ(item.data.strScanDirection, L"");
    // The thumbnail holds white around the image and the two end colours of its table.
    const SBrowserListSettings settings = CBrowserPrefDlg::GetBrowserListSettings();
    // Makes the expected colours with the settings and the size the list uses, so the test holds
    // for whichever colour set is chosen.
    auto map = fotrix::CImageDisplayProcessor::CreatePixmap(file.Read(0), SIZE{64, 64}, settings.nColorMode, settings.nMapMode, 255);
    ASSERT_NE(map, nullptr);
    std::array<RGBQUAD, 256> table{};
    // The table is made for 255 colours, indexes 0 to 254, so its upper end is table[254] and not
    // table[255].
    fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), map.get(), 255, TRUE);
    const auto rgb = [](const RGBQUAD& c) { return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue); };
    const QImage thumbnail = item.thumbnail.toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(thumbnail.size(), QSize(64, 64));
    std::set<QRgb> colours;
    // The top byte is set to 0xFF because qRgb() makes opaque colours, and the set compares them
    // as whole numbers.
    for (int y = 0; y < thumbnail.height(); ++y)
        for (int x = 0; x < thumbnail.width(); ++x)
            colours.insert(thumbnail.pixel(x, y) | 0xFF000000u);
    // White is the ground around the image. The check relies on neither end of the colour table
    // being white itself.
    colours.erase(qRgb(255, 255, 255));
    EXPECT_EQ(colours, (std::set<QRgb>{rgb(table[0]), rgb(table[254])}));
    // The pixmap is handed over to be freed and may not be used after this.
    fotrix::CImageDisplayProcessor::PixmapDelete(std::move(map));
    // A line page is drawn as its curves on the graph thumbnails' grey.
    Select(m_three->Path());
    ASSERT_EQ(List()->GetItemCount(), 3);
    // Index 2 is the line page, the third one written into three.WZ4.
    const QImage graph = List()->GetItems()[2].thumbnail.toImage().convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> drawn;
    for (int y = 0; y < graph.height(); ++y)
        for (int x = 0; x < graph.width(); ++x)
            drawn.insert(graph.pixel(x, y) | 0xFF000000u);
    EXPECT_TRUE(drawn.count(qRgb(0x7D, 0x7D, 0x7D)));
    EXPECT_GT(drawn.size(), 2u) << "curves over the grey";
    Select(file.Path());
    // The tip is the page information.
    EXPECT_FALSE(item.strPageInfo.empty());
    EXPECT_EQ(List()->GetIconList()->item(0)->toolTip().toStdWString(), item.strPageInfo);
}

// The kind of page decides the window: the image is opened with real mouse events, the line page
// through the list's own handler.
TEST_F(BrowserWindow, DoubleClicksOpenAnImageWindowOnAnImagePageAndAGraphFrameOnALinePage)
{
    QTreeWidgetItem* file = Select(m_three->Path());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(List()->GetItemCount(), 3);
    QListWidget* icons = List()->GetIconList();
    m_browser->showMaximized();
    QApplication::processEvents();
    // The item has to be in view, since the mouse events go to a point of the viewport.
    icons->scrollToItem(icons->item(1));
    QApplication::processEvents();
    // Asked for after the scrolling and its events, because both move the item's place.
    const QPoint second = icons->visualItemRect(icons->item(1)).center();
    // A double click as the platform delivers it: a click, then the second press as a double click.
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(icons->viewport(), Qt::LeftButton, {}, second);
    QApplication::processEvents();
    // Two mouse events, one window: the single click before the double click must not open one of
    // its own.
    ASSERT_EQ(m_frame.GetChildList().size(), 1u);
    // The frame counts its windows from 1, so the graph frame opened below is number 2.
    auto* window = dynamic_cast<CImageMDIChildFrm*>(m_frame.GetChild(1));
    ASSERT_NE(window, nullptr);
    std::wstring label;
    window->GetPage()->GetLabel(label);
    EXPECT_EQ(label.substr(0, label.find_last_not_of(L' ') + 1), L"Current");
    // A line page opens a graph frame on the graph pages of its file, nothing told.
    const size_t before = Told().size();
    List()->OnItemDoubleClicked(2);
    QApplication::processEvents();
    ASSERT_EQ(m_frame.GetChildList().size(), 2u);
    auto* graph = dynamic_cast<COrqGraphMDIChildFrm*>(m_frame.GetChild(2));
    ASSERT_NE(graph, nullptr);
    // Of the file's three pages only the line page belongs in a graph frame.
    ASSERT_EQ(graph->GetPages().size(), 1u);
    graph->GetPages().front()->GetLabel(label);
    EXPECT_EQ(label.substr(0, label.find_last_not_of(L' ') + 1), L"Line");
    EXPECT_EQ(Told().size(), before);
}

// The viewer is a window of its own and not a child of the frame, so it is looked for among the
// top-level windows.
TEST_F(BrowserWindow, ARecordingDoubleClickedOpensTheHistoryViewer)
{
    Select(m_root / "scans");
    // Stays -1 when the list holds no recording, which the check below turns into a failure.
    int recording = -1;
    for (int i = 0; i < List()->GetItemCount(); ++i)
        if (List()->GetItems()[static_cast<size_t>(i)].nKind == Tree::kHistory)
            recording = i;
    ASSERT_GE(recording, 0);
    // Finds viewers by visibility and the start of their title. The number is compared before and
    // after, so one that was already open does no harm.
    const auto viewers = [] {
        std::vector<QWidget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle().startsWith(QStringLiteral("Chronel")))
                found.push_back(widget);
        return found;
    };
    const size_t before = viewers().size();
    List()->OnItemDoubleClicked(recording);
    QApplication::processEvents();
    const std::vector<QWidget*> after = viewers();
    ASSERT_EQ(after.size(), before + 1);
    // Closed here so that no viewer stays open for the tests that follow.
    for (QWidget* viewer : after)
        viewer->close();
    QApplication::processEvents();
}

// Delete is pressed on a folder, then twice on a page, answered first with No and then with Yes.
TEST_F(BrowserWindow, TheDeleteKeyLeavesFoldersAloneAndTakesOnlyTheChosenPageFromItsFile)
{
    QTreeWidgetItem* scans = Select(m_root / "scans");
    QTreeWidgetItem* deeper = SelectChild(scans, L"deeper");
    QTest::keyClick(TreeView(), Qt::Key_Delete);
    EXPECT_TRUE(m_dialogs.Calls().empty()) << "nothing asked on a folder";
    EXPECT_TRUE(fs::exists(m_root / "scans" / "deeper" / "deep.WZ4"));
    static_cast<void>(deeper);

    QTreeWidgetItem* file = SelectChild(scans, L"three.WZ4");
    file->setExpanded(true);
    SelectChild(file, L"Current");
    // Set before the key press, because the question opens and is answered while the key is
    // handled.
    m_dialogs.Answer(IDNO);
    QTest::keyClick(TreeView(), Qt::Key_Delete);
    ASSERT_EQ(Told().size(), 1u);
    EXPECT_EQ(Told().back(), Catalogue(Tree::IDS_DELETE_QUESTION));
    EXPECT_EQ(m_dialogs.Calls().back().caption, Catalogue(Tree::IDS_DELETE_CAPTION));
    // Read from the file itself, so this shows that nothing was written and not just that the tree
    // looks the same.
    EXPECT_EQ(Labels(m_three->Path()).size(), 3u) << "No keeps the page";
    m_dialogs.Answer(IDYES);
    QTest::keyClick(TreeView(), Qt::Key_Delete);
    EXPECT_EQ(Labels(m_three->Path()), (std::vector<std::wstring>{L"Topography", L"Line"}));
    // The file's item outlives the delete and its children follow, so the pointer taken earlier is
    // still used here.
    EXPECT_EQ(Texts(file), (std::vector<std::wstring>{L"Topography", L"Line"}));
    // The pages kept read back with their values.
    CKyvFileProcessor reader(m_three->Path().c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages.front()->GetPageData()[9], m_three->Read(0)->GetPageData()[9]);
}

// An older file cannot take the page itself, so pasting asks for a new name and writes the old
// pages together with the new one there.
TEST_F(BrowserWindow, APageGoesIntoAnOlderFileOnlyAsANewWz4FileAndDataFilesAreNeverPastedOverOthers)
{
    QTreeWidgetItem* scans = Select(m_root / "scans");
    QTreeWidgetItem* file = SelectChild(scans, L"three.WZ4");
    file->setExpanded(true);
    SelectChild(file, L"Topography");
    TreeView()->OnCommand(Tree::ID_COPY);
    QTreeWidgetItem* older = SelectChild(scans, L"older.wz3");
    // The menu is built but not shown, so its entries can be read without a loop that waits for
    // the mouse.
    const std::unique_ptr<QMenu> menu = TreeView()->BuildContextMenu(older);
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->data().toUInt() == Tree::ID_PASTE) {
            EXPECT_TRUE(action->isEnabled());
        }
    }
    // My Computer has no menu at all, even with a page waiting to be pasted.
    EXPECT_EQ(TreeView()->BuildContextMenu(TreeView()->GetSpecialItem(Tree::kMyComputer)), nullptr);
    const std::string wz3 = Bytes(m_root / "scans" / "older.wz3");
    // The name is chosen without an extension; the paste writes it as newer.wz4.
    ChooseFile(m_root / "scans" / "newer");
    m_dialogs.Answer(IDOK);
    TreeView()->OnCommand(Tree::ID_PASTE);
    EXPECT_EQ(Bytes(m_root / "scans" / "older.wz3"), wz3) << "the older file is unchanged";
    // The pages of the older file come first and the pasted one is added behind them.
    EXPECT_EQ(Labels(m_root / "scans" / "newer.wz4"), (std::vector<std::wstring>{L"Old", L"Topography"}));
    EXPECT_EQ(Told().back(), Catalogue(Tree::IDS_DONE));
    // Nobody asked for a refresh: the paste itself puts the new file into the tree.
    EXPECT_NE(TreeView()->FindChild(scans, L"newer.wz4"), nullptr);

    // A copied data file pasted where its name is taken: told, nothing replaced.
    std::ofstream(m_root / "scans" / "deeper" / "a.WZ4", std::ios::binary) << "kept";
    SelectChild(scans, L"a.WZ4");
    TreeView()->OnCommand(Tree::ID_COPY);
    SelectChild(scans, L"deeper");
    TreeView()->OnCommand(Tree::ID_PASTE);
    EXPECT_EQ(Bytes(m_root / "scans" / "deeper" / "a.WZ4"), "kept");
    // The message names the full path of the file that was in the way.
    EXPECT_EQ(Told().back(), platform::Format(Catalogue(Tree::IDS_TARGET_EXISTS).c_str(),
                                              (m_root / "scans" / "deeper" / "a.WZ4").wstring().c_str()));
    // Into a folder where it is free: copied, the original stays.
    SelectChild(scans, L"empty");
    // There is no second Copy before this, so a refused paste leaves the copied file ready for the
    // next one.
    TreeView()->OnCommand(Tree::ID_PASTE);
    EXPECT_EQ(Labels(m_root / "scans" / "empty" / "a.WZ4"), std::vector<std::wstring>{L"Lone"});
    EXPECT_TRUE(fs::exists(m_root / "scans" / "a.WZ4"));
}

// Save As on a data file moves it. Four attempts follow each other, and the source must be
// unchanged after each one but the last.
TEST_F(BrowserWindow, SaveAsRefusesTheFileItselfAsksBeforeReplacingAndAFailedMoveKeepsTheOriginal)
{
    QTreeWidgetItem* scans = Select(m_root / "scans");
    const fs::path source = m_root / "scans" / "a.WZ4";
    // Read before the first attempt. It is the measure for the later comparisons and gives the
    // write limit for the failing copy.
    const std::string bytes = Bytes(source);
    SelectChild(scans, L"a.WZ4");
    // Onto its own path.
    ChooseFile(source);
    m_dialogs.Answer(IDOK);
    TreeView()->OnCommand(Tree::ID_SAVE_AS);
    EXPECT_EQ(Told().back(), Catalogue(Tree::IDS_SAVE_AS_SAME_FILE));
    EXPECT_EQ(Bytes(source), bytes);
    // Onto another file: asked, No keeps both.
    const fs::path other = m_root / "save" / "taken.WZ4";
    std::ofstream(other, std::ios::binary) << "kept";
    ChooseFile(other);
    // The answers are used in the order the dialogs open: OK for the file dialog, then No for the
    // question about replacing.
    m_dialogs.Answer(IDOK);
    m_dialogs.Answer(IDNO);
    TreeView()->OnCommand(Tree::ID_SAVE_AS);
    // The question is the last thing told, so answering No ends the command without a further
    // message.
    EXPECT_EQ(Told().back(), platform::Format(Catalogue(Tree::IDS_SAVE_AS_REPLACE).c_str(), other.wstring().c_str()));
    EXPECT_EQ(Bytes(other), "kept");
    EXPECT_EQ(Bytes(source), bytes);
    // A move across volumes whose copy fails: the original stays, no copy is left.
    SetBrowserMovesAcrossVolumesForTesting(true);
    // Half the file's size makes the copy fail on the way, after the target was begun.
    platform::AtomicFile::SetWriteLimitForTesting(bytes.size() / 2);
    ChooseFile(m_root / "save" / "moved.WZ4");
    m_dialogs.Answer(IDOK);
    TreeView()->OnCommand(Tree::ID_SAVE_AS);
    // Lifted before the checks, so the next move can write a whole file again.
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(Told().back(), Catalogue(Tree::IDS_MOVE_FAILED));
    EXPECT_EQ(Bytes(source), bytes);
    EXPECT_FALSE(fs::exists(m_root / "save" / "moved.WZ4"));
    // Yes replaces the other file and the original moves there.
    ChooseFile(other);
    // Moves still count as crossing volumes here, so this success also goes by a copy and the
    // removal of the original.
    m_dialogs.Answer(IDOK);
    m_dialogs.Answer(IDYES);
    TreeView()->OnCommand(Tree::ID_SAVE_AS);
    EXPECT_EQ(Told().back(), L"File Move success...");
    EXPECT_EQ(Bytes(other), bytes);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(TreeView()->FindChild(scans, L"a.WZ4"), nullptr) << "the tree follows the move";
}

// Stops a load of three pages after the second thumbnail. What was drawn by then must stay in the
// list.
TEST_F(BrowserWindow, EscapeWhileLoadingKeepsTheThumbnailsDrawnSoFar)
{
    QTreeWidgetItem* scans = Select(m_root / "scans");
    // Goes to another folder first, so that choosing three.WZ4 below starts a load the hook can
    // watch.
    SelectChild(scans, L"deeper");
    // While loading, the first pane shows the progress and how to stop it.
    std::wstring shown;
    // Called during the load with the number of thumbnails drawn so far. At 1 it reads the
    // progress text and at 2 it presses Escape, so the third page is not reached.
    List()->SetThumbnailDrawnHook([&](int drawn) {
        if (drawn == 1)
            if (auto* progress = m_browser->GetCustomStatusBar()->findChild<CTextProgressCtrl*>(); progress != nullptr) {
                std::array<wchar_t, 128> text{};
                progress->GetWindowText(text.data(), static_cast<int>(text.size()));
                shown = text.data();
            }
        if (drawn == 2)
            QTest::keyClick(List()->GetIconList(), Qt::Key_Escape);
    });
    SelectChild(scans, L"three.WZ4");
    // The hook refers to the local variable shown, so it is taken away before that goes out of
    // scope.
    List()->SetThumbnailDrawnHook({});
    EXPECT_EQ(shown, L"Loading images, Press 'Esc' key to cancel...");
    EXPECT_EQ(m_browser->GetCustomStatusBar()->findChild<CTextProgressCtrl*>(), nullptr) << "gone once loaded";
    EXPECT_TRUE(List()->WasLoadingCancelled());
    EXPECT_EQ(List()->GetItemCount(), 2);
    EXPECT_EQ(List()->GetIconList()->count(), 2);
}

// The settings dialog is used three times: unchanged, with a new folder and with a new size. Only
// the size may cost a redraw.
TEST_F(BrowserWindow, ANewThumbnailSizeRebuildsTheListAndOnlyANewFolderLeavesTheThumbnailsAsTheyAre)
{
    Select(m_three->Path());
    ASSERT_EQ(List()->GetItemCount(), 3);
    EXPECT_EQ(List()->GetIconList()->iconSize(), QSize(64, 64));
    // A pixmap that is drawn anew gets another cache key, so an equal key proves the thumbnail was
    // left alone without comparing pixels.
    const qint64 drawn = List()->GetItems()[0].thumbnail.cacheKey();
    // Only the folder changed: "Browser Path" shows it, the thumbnails stay as drawn.
    m_browser->OnCommand(CBrowseChildWnd::ID_OPTIONS_BROWSER_SETTINGS);   // answered OK unchanged
    // Changes the field and presses OK from inside the hook, while the dialog is open. Other
    // dialogs pass through unchanged.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* settings = dynamic_cast<CBrowserSettingsDlg*>(&dialog)) {
            settings->GetFolder()->setText(QString::fromStdString((m_root / "save").string()));
            settings->OnOK();
        }
    });
    m_browser->OnCommand(CBrowseChildWnd::ID_OPTIONS_BROWSER_SETTINGS);
    EXPECT_EQ(TreeView()->GetSpecialItem(Tree::kBrowserPath)->text(0).toStdWString(),
              L"Browser Path(" + (m_root / "save").wstring() + L")");
    EXPECT_EQ(List()->GetItems()[0].thumbnail.cacheKey(), drawn);
    // A new size: the image list is rebuilt and the thumbnails drawn at it.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* settings = dynamic_cast<CBrowserSettingsDlg*>(&dialog)) {
            // Index 4 is the setting for 128 by 128.
            settings->GetListControls().pThumbnailSize->setCurrentIndex(4);
            settings->OnOK();
        }
    });
    m_browser->OnCommand(CBrowseChildWnd::ID_OPTIONS_BROWSER_SETTINGS);
    EXPECT_EQ(List()->GetIconList()->iconSize(), QSize(128, 128));
    ASSERT_EQ(List()->GetItemCount(), 3);
    EXPECT_EQ(List()->GetItems()[0].thumbnail.size(), QSize(128, 128));
}

// The same order as ColumnLess(), here reached by clicks on the header of the details list.
TEST_F(BrowserWindow, ClickingTheResolutionHeaderSortsByWidthThenHeight)
{
    auto tall = Image(L"Tall", 20, 64, 512);
    auto wide = Image(L"Wide", 21, 128, 64);
    // The wide page is stored first, so the first click has to change the order to pass.
    CFixtureFile file(m_data, L"scans/deeper/shapes.WZ4", std::vector<CKyvPage*>{wide.get(), tall.get()});
    Select(file.Path());
    m_browser->OnCommand(CBrowseChildWnd::ID_VIEW_DETAILS);
    QTreeWidget* details = List()->GetDetailsList();
    ASSERT_EQ(details->topLevelItemCount(), 2);
    EXPECT_EQ(details->headerItem()->text(3), QStringLiteral("Resolution"));
    QHeaderView* header = details->header();
    // Ten pixels inside the column, clear of its edge, where a press would take hold of the
    // divider and resize the column.
    const QPoint resolution(header->sectionViewportPosition(3) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, resolution);
    // 64 comes before 128 as a number; as texts the order would be the other way round.
    EXPECT_EQ(details->topLevelItem(0)->text(3), QStringLiteral("64 X 512"));
    EXPECT_EQ(details->topLevelItem(1)->text(3), QStringLiteral("128 X 64"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, resolution);
    EXPECT_EQ(details->topLevelItem(0)->text(3), QStringLiteral("128 X 64")) << "a second click turns the order";
}

}  // namespace orq_browser_window_test

namespace orq_browser_window_test {

// The commands of the context menu as shown: absent, or enabled.
std::map<UINT, bool> MenuState(Tree& tree, QTreeWidgetItem* item)
{
    // An item without a menu gives an empty map. Reading a missing command with [] gives false, so
    // such checks take an absent command and a disabled one alike; comparing the whole map tells
    // them apart.
    std::map<UINT, bool> state;
    if (const std::unique_ptr<QMenu> menu = tree.BuildContextMenu(item))
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                state[action->data().toUInt()] = action->isEnabled();
    return state;
}

// What the menu offers depends on the item and on what was copied or cut, so the same items are
// asked in three states: nothing, a page copied, a data file cut.
TEST_F(BrowserWindow, TheContextMenuShowsWhereItsCommandsCanApply)
{
    QTreeWidgetItem* scans = Select(m_root / "scans");
    QTreeWidgetItem* file = TreeView()->FindChild(scans, L"three.WZ4");
    QTreeWidgetItem* folder = TreeView()->FindChild(scans, L"deeper");
    QTreeWidgetItem* page = TreeView()->FindChild(file, L"Topography");
    QTreeWidgetItem* special = TreeView()->GetSpecialItem(Tree::kBrowserPath);
    ASSERT_TRUE(file != nullptr && folder != nullptr && page != nullptr && special != nullptr);
    using M = std::map<UINT, bool>;
    // Nothing copied: only on data files, with Paste off.
    EXPECT_EQ(MenuState(*TreeView(), file), (M{{Tree::ID_COPY, true}, {Tree::ID_CUT, true}, {Tree::ID_DELETE, true},
                                               {Tree::ID_PASTE, false}, {Tree::ID_PROPERTIES, true}, {Tree::ID_SAVE_AS, true},
                                               {Tree::ID_OPEN_ALL, true}, {Tree::ID_OPEN_IN_EXPLORER, true}}));
    // With nothing copied, folders and pages have no menu.
    EXPECT_TRUE(MenuState(*TreeView(), folder).empty());
    EXPECT_TRUE(MenuState(*TreeView(), page).empty());
    // A page copied: everywhere but the special items, Paste only on data files.
    TreeView()->setCurrentItem(page);
    TreeView()->OnCommand(Tree::ID_COPY);
    EXPECT_TRUE(MenuState(*TreeView(), special).empty());
    // Paste is on for a data file, which can take a page, and off for a folder, which cannot.
    EXPECT_TRUE(MenuState(*TreeView(), file)[Tree::ID_PASTE]);
    EXPECT_FALSE(MenuState(*TreeView(), folder)[Tree::ID_PASTE]);
    EXPECT_FALSE(MenuState(*TreeView(), folder)[Tree::ID_SAVE_AS]);
    // A data file cut: on folders only Paste; elsewhere no Save As, Paste or Open All.
    TreeView()->setCurrentItem(file);
    TreeView()->OnCommand(Tree::ID_CUT);
    M onFolder = MenuState(*TreeView(), folder);
    EXPECT_TRUE(onFolder[Tree::ID_PASTE]);
    // Together with the check above, the single enabled entry has to be Paste.
    EXPECT_EQ(std::count_if(onFolder.begin(), onFolder.end(), [](const auto& entry) { return entry.second; }), 1);
    M onFile = MenuState(*TreeView(), file);
    EXPECT_FALSE(onFile[Tree::ID_SAVE_AS]);
    EXPECT_FALSE(onFile[Tree::ID_PASTE]);
    EXPECT_FALSE(onFile[Tree::ID_OPEN_ALL]);
    EXPECT_TRUE(onFile[Tree::ID_COPY]);
}

// Three drops of one file: on its own folder, on a page and on a free folder. The first two are
// refused with different messages.
TEST_F(BrowserWindow, ADataFileDroppedOnAFolderMovesThereAndOtherDropsAreTold)
{
    QTreeWidgetItem* scans = Select(m_root / "scans");
    QTreeWidgetItem* file = TreeView()->FindChild(scans, L"a.WZ4");
    ASSERT_NE(file, nullptr);
    const std::string bytes = Bytes(m_root / "scans" / "a.WZ4");
    // Plays a drag of a.WZ4 onto the target without a real drag loop, so the test does not wait
    // for the platform.
    const auto drop = [&](QTreeWidgetItem* target) {
        // The target has to be in view before its rectangle is taken, as the events carry a point
        // of the viewport.
        TreeView()->scrollToItem(target);
        QApplication::processEvents();
        // Made and deleted here, because the events do not take it over. sendEvent() returns after
        // the event was handled, so the delete comes after the last use.
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("application/x-lumoorq-browser-file"),
                      QString::fromStdString((m_root / "scans" / "a.WZ4").string()).toUtf8());
        const QPoint at = TreeView()->visualItemRect(target).center();
        // As the platform delivers a drag: it enters, moves over the item and drops there.
        QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        // Sent first, because a view that has not accepted the entering drag would not expect the
        // move and the drop.
        QApplication::sendEvent(TreeView()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(TreeView()->viewport(), &move);
        QDropEvent event(QPointF(at), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(TreeView()->viewport(), &event);
        delete mime;
    };
    // On its own folder, on a page: told, nothing moved.
    drop(scans);
    ASSERT_EQ(Told().size(), 1u);
    EXPECT_EQ(Told().back(), Catalogue(Tree::IDS_DROP_ON_ITSELF));
    QTreeWidgetItem* three = TreeView()->FindChild(scans, L"three.WZ4");
    three->setExpanded(true);
    drop(TreeView()->FindChild(three, L"Line"));
    EXPECT_EQ(Told().back(), Catalogue(Tree::IDS_DROP_INVALID));
    EXPECT_EQ(Bytes(m_root / "scans" / "a.WZ4"), bytes);
    // On another folder: moved, and the tree shows it there.
    QTreeWidgetItem* empty = TreeView()->FindChild(scans, L"empty");
    drop(empty);
    EXPECT_FALSE(fs::exists(m_root / "scans" / "a.WZ4"));
    EXPECT_EQ(Bytes(m_root / "scans" / "empty" / "a.WZ4"), bytes);
    // Looked up again, since the move may have built the items anew and the old pointer may not be
    // followed.
    scans = TreeView()->FindItemByPath((m_root / "scans").wstring(), Tree::kFolder);
    ASSERT_NE(scans, nullptr);
    EXPECT_EQ(TreeView()->FindChild(scans, L"a.WZ4"), nullptr);
    EXPECT_NE(TreeView()->FindChild(TreeView()->FindChild(scans, L"empty"), L"a.WZ4"), nullptr);
}

// Two ways to a selection without a click: the message that a page was saved to a new file, and a
// session record given to a new browser.
TEST_F(BrowserWindow, AFileSavedByAWindowAppearsSelectedAndTheSessionRecordReopensTheFolder)
{
    QTreeWidgetItem* scans = Select(m_root / "scans");
    auto page = Image(L"Saved", 30);
    CFixtureFile saved(m_data, L"scans/saved.WZ4", std::vector<CKyvPage*>{page.get()});
    const std::wstring path = saved.Path();
    // The message carries the address of the text, so path has to live until the call returns.
    SendPrivateMessage(&m_frame, COrqMDIFrameWnd::WM_PAGE_SAVED_TO_NEW_FILE, reinterpret_cast<WPARAM>(path.c_str()), 0);
    ASSERT_NE(TreeView()->currentItem(), nullptr);
    EXPECT_EQ(Tree::Info(TreeView()->currentItem())->strPath, path);
    // The list follows the new selection: the one page of saved.WZ4 in place of the folder's
    // pages.
    EXPECT_EQ(List()->GetItemCount(), 1);
    static_cast<void>(scans);

    // The record a session keeps: the tree's width and the folder; a new browser opens there.
    SelectChild(TreeView()->FindItemByPath((m_root / "scans").wstring(), Tree::kFolder), L"deeper");
    using RecordPtr = std::unique_ptr<CKyvDataNode, void (*)(CKyvDataNode*)>;
    // The record belongs to the caller and is given back through Release(0), not delete, so the
    // pointer gets a deleter of its own.
    RecordPtr record(m_browser->GetSession(), [](CKyvDataNode* node) { node->Release(0); });
    auto* session = dynamic_cast<COrqBrowserSession*>(record.get());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->m_strDirectory, L"Desktop\\My Computer\\" + m_root.wstring() + L"\\scans\\deeper");
    EXPECT_GE(session->m_nTreeCtrlWidth, CBrowseChildWnd::kMinTreeWidth);
    // A browser without a frame, so the folder it opens can come from the record alone.
    CBrowseChildWnd other(nullptr);
    other.SetSession(*session);
    ASSERT_NE(other.GetTreeView()->currentItem(), nullptr);
    EXPECT_EQ(Tree::Info(other.GetTreeView()->currentItem())->strPath, (m_root / "scans" / "deeper").wstring());
}

}  // namespace orq_browser_window_test

namespace orq_browser_window_test {

// Stands for a window that waits for an image from the browser: keeps what it is handed.
class CWaitingWindow : public COrvaneMDIChildWnd, public IOrqChildWindow, public IPrivateMessageReceiver {
public:
    // Takes over the page. The empty widget given to setWidget() belongs to the window from then
    // on.
    explicit CWaitingWindow(std::unique_ptr<CKyvPage> page) : m_page(std::move(page)) { setWidget(new QWidget); }

    EOrqChildKind GetOrqChildKind() const override { return EOrqChildKind::ImageWindow; }
    int GetListPosition() const override { return m_nPosition; }
    void SetListPosition(int position) override { m_nPosition = position; }
    CKyvPage* GetPage() override { return m_page.get(); }
    // Answers one message. A wParam other than 0 is the address of a load record, read during the
    // call; a wParam of 0 ends the waiting. Other messages get 0 and leave no trace.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != CBrowserListView::WM_LOAD_IMAGE)
            return 0;
        if (wParam == 0) {
            // A zero wParam with a non-zero lParam is noted as a question mark, so the comparison
            // in the test fails on it.
            heard.push_back(lParam == 0 ? L"zeros" : L"?");
            return 0;
        }
        const auto* record = reinterpret_cast<const SBrowserLoadImage*>(wParam);
        std::wstring label;
        record->pPage->GetLabel(label);
        // The label is copied into the text at once, so nothing of the record is kept after the
        // call. The page Current in mode 3 is noted as "Current mode 3".
        heard.push_back(label.substr(0, label.find_last_not_of(L' ') + 1) + platform::Format(L" mode %d", record->nMode));
        return 0;
    }

    // In the order of arrival, so a test can check the sequence and not just the contents.
    std::vector<std::wstring> heard;

private:
    std::unique_ptr<CKyvPage> m_page;
    // -1 until SetListPosition() gives the window its place.
    int m_nPosition = -1;
};

// The waiting window is found by its place in the frame's list, so it has to be opened through the
// frame and not simply made.
TEST_F(BrowserWindow, AClickWhileAWindowWaitsForAnImageHandsItThePageThenZeros)
{
    CWaitingWindow* waiting = nullptr;
    // Takes the place of the real image window for one opening. The window goes to the caller and
    // waiting is just a look at it.
    RegisterOrqChildCreator(EOrqChildKind::ImageWindow, [&](SOrqChildRequest& request) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<CWaitingWindow>(std::move(request.pages.front()));
        waiting = window.get();
        return window;
    });
    // release() gives the page up; it reaches the creator above as an owned page of the request.
    SendPrivateMessage(&m_frame, COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(Image(L"Waiting", 40).release()), 0);
    // The real image window again for the tests after this one.
    RegisterOrqChildCreator(EOrqChildKind::ImageWindow, {});
    // Done before the ASSERT, so a failure there cannot leave the other tests without their image
    // window. The creator above also refers to local variables and must not outlive the test.
    RegisterOrqChildWindows();
    ASSERT_NE(waiting, nullptr);
    // The 1 starts the waiting; the last value names the window by its place in the list.
    SendPrivateMessage(&m_frame, COrqMDIFrameWnd::WM_LOAD_IMAGE_NW, 1, waiting->GetListPosition());
    Select(m_three->Path());
    QListWidget* icons = List()->GetIconList();
    m_browser->showMaximized();
    QApplication::processEvents();
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, icons->visualItemRect(icons->item(1)).center());
    // The page has to come first. The zeros after it tell the window that the browser no longer
    // serves it.
    EXPECT_EQ(waiting->heard, (std::vector<std::wstring>{L"Current mode 3", L"zeros"}));
}

// Uses the thumbnails' cache keys to see which were drawn again, then goes through the commands
// that reach outside the browser.
TEST_F(BrowserWindow, ReloadsRedrawOnlyTheThumbnailsTheyConcernAndOpenAllAndTheFileManagerAreReached)
{
    QTreeWidgetItem* file = Select(m_three->Path());
    ASSERT_EQ(List()->GetItemCount(), 3);
    // One key for each page, in the list's order: two images, then the graph.
    const auto keys = [&] {
        std::vector<qint64> drawn;
        for (const tagLVItemInfo& item : List()->GetItems())
            drawn.push_back(item.thumbnail.cacheKey());
        return drawn;
    };
    const std::vector<qint64> before = keys();
    // New colour tables: the images of one colour set are drawn again, the graph stays.
    SendPrivateMessage(m_browser, CBrowseChildWnd::WM_UPDATE_COLOR_TABLE, 0, 0);
    std::vector<qint64> after = keys();
    EXPECT_NE(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    // A page changed in its window: only its thumbnail follows.
    std::unique_ptr<CKyvPage> changed(m_three->Read(1)->GetCopy(CKyvPage::kCopySameIdentity));
    // 64 values are the whole image of 8 by 8. Columns 0 to 3 become 0 and columns 4 to 7 become
    // 9000, so the picture surely changes.
    for (int i = 0; i < 64; ++i)
        changed->GetPageData()[i] = i % 8 < 4 ? 0 : 9000;
    // The changed page is a copy with the same identity, by which its thumbnail can be found. The
    // file on disk is not written.
    m_frame.UpdateBrowserThumbNail(changed.get());
    const std::vector<qint64> again = keys();
    EXPECT_EQ(again[0], after[0]);
    EXPECT_NE(again[1], after[1]);

    // Open All hands the file to the frame, which opens its graphs in one frame.
    std::wstring asked;
    // Notes the path asked for and returns a plain window, so no graph is drawn for this check.
    RegisterOrqChildCreator(EOrqChildKind::GraphFrame, [&](SOrqChildRequest& request) -> std::unique_ptr<QWidget> {
        asked = request.strPath;
        return std::make_unique<QMdiSubWindow>();
    });
    TreeView()->setCurrentItem(file);
    TreeView()->OnCommand(Tree::ID_OPEN_ALL);
    // The creator writes into the local variable asked, so it is removed as soon as the command
    // has run.
    RegisterOrqChildCreator(EOrqChildKind::GraphFrame, {});
    EXPECT_EQ(asked, m_three->Path());
    // The file manager shows the folder of a page.
    RecordingUrlHandler urls;
    file->setExpanded(true);
    SelectChild(file, L"Line");
    TreeView()->OnCommand(Tree::ID_OPEN_IN_EXPLORER);
    // The selected item is a page, yet the address is that of the folder holding its file.
    EXPECT_EQ(urls.Urls(), std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString((m_root / "scans").string()))});
    // The window's menu gives the same commands as its tool bar.
    ASSERT_NE(m_browser->GetMenuAction(CBrowseChildWnd::ID_VIEW_DETAILS), nullptr);
    m_browser->GetMenuAction(CBrowseChildWnd::ID_VIEW_DETAILS)->trigger();
    EXPECT_TRUE(List()->IsDetails());
    m_browser->GetMenuAction(CBrowseChildWnd::ID_VIEW_THUMBNAILS)->trigger();
    EXPECT_FALSE(List()->IsDetails());
}

}  // namespace orq_browser_window_test

namespace orq_browser_window_test {

// A whole and a partial page of the same size lie in one file, so the difference between their
// thumbnails comes from the line count alone.
TEST_F(BrowserWindow, APageScannedInPartIsDrawnFromTheLinesItHolds)
{
    auto whole = Image(L"Whole", 50, 16, 16);
    auto part = Image(L"Part", 51, 16, 16);
    // The count is set as a text of four digits and read back as a number: 8 of the 16 lines.
    part->SetCompletedLineCount(L"0008");
    CFixtureFile file(m_data, L"scans/deeper/part.WZ4", std::vector<CKyvPage*>{whole.get(), part.get()});
    Select(file.Path());
    ASSERT_EQ(List()->GetItemCount(), 2);
    // The rows of a thumbnail that are white from edge to edge.
    const auto whiteRows = [](const QPixmap& pixmap) {
        // Converted to one format first, so pixel() gives colours that can be compared with qRgb()
        // after the top byte is set.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y) {
            bool white = true;
            for (int x = 0; x < image.width() && white; ++x)
                white = (image.pixel(x, y) | 0xFF000000u) == qRgb(255, 255, 255);
            rows += white ? 1 : 0;
        }
        return rows;
    };
    // The square image fills its thumbnail from top to bottom, so the white rows of the other one
    // can only be missing lines.
    EXPECT_EQ(whiteRows(List()->GetItems()[0].thumbnail), 0);
    // Half the lines: half the height, the rest left white.
    EXPECT_GE(whiteRows(List()->GetItems()[1].thumbnail), 28);
    // 8 of 16 lines fill 32 of 64 rows. The range of 28 to 36 leaves four rows either way for the
    // scaling at the edge.
    EXPECT_LE(whiteRows(List()->GetItems()[1].thumbnail), 36);
    // The file keeps the page as it was.
    EXPECT_EQ(file.Read(1)->GetCompletedLineCount(), 8);
}

}  // namespace orq_browser_window_test

namespace orq_browser_window_test {

// A cut takes effect at the paste: the page or file leaves its old place once it is in the new
// one.
TEST_F(BrowserWindow, ACutPageMovesIntoAnotherFileAndACutDataFileIntoAnotherFolder)
{
    QTreeWidgetItem* scans = Select(m_root / "scans");
    QTreeWidgetItem* three = TreeView()->FindChild(scans, L"three.WZ4");
    three->setExpanded(true);
    SelectChild(three, L"Current");
    TreeView()->OnCommand(Tree::ID_CUT);
    SelectChild(scans, L"a.WZ4");
    TreeView()->OnCommand(Tree::ID_PASTE);
    EXPECT_EQ(Told().back(), Catalogue(Tree::IDS_DONE));
    // Both files are read from disk: the page is gone from the one and added behind the pages of
    // the other.
    EXPECT_EQ(Labels(m_three->Path()), (std::vector<std::wstring>{L"Topography", L"Line"}));
    EXPECT_EQ(Labels(m_root / "scans" / "a.WZ4"), (std::vector<std::wstring>{L"Lone", L"Current"}));
    EXPECT_EQ(Texts(TreeView()->FindChild(scans, L"three.WZ4")), (std::vector<std::wstring>{L"Topography", L"Line"}));
    // The cut is used up: the menu of a data file offers no paste any more.
    EXPECT_FALSE(MenuState(*TreeView(), TreeView()->FindChild(scans, L"a.WZ4"))[Tree::ID_PASTE]);

    // Kept to show that the older file is moved byte for byte and not rewritten in the newer
    // format.
    const std::string bytes = Bytes(m_root / "scans" / "older.wz3");
    SelectChild(scans, L"older.wz3");
    TreeView()->OnCommand(Tree::ID_CUT);
    SelectChild(scans, L"deeper");
    TreeView()->OnCommand(Tree::ID_PASTE);
    EXPECT_EQ(Told().back(), Catalogue(Tree::IDS_DONE));
    EXPECT_FALSE(fs::exists(m_root / "scans" / "older.wz3"));
    EXPECT_EQ(Bytes(m_root / "scans" / "deeper" / "older.wz3"), bytes);
    // The items are looked up again by path, as the move may have replaced those found before it.
    scans = TreeView()->FindItemByPath((m_root / "scans").wstring(), Tree::kFolder);
    EXPECT_EQ(TreeView()->FindChild(scans, L"older.wz3"), nullptr);
    EXPECT_NE(TreeView()->FindChild(TreeView()->FindChild(scans, L"deeper"), L"older.wz3"), nullptr);
}

}  // namespace orq_browser_window_test
