// The offline program's start-up steps in this process: the user answered by RecordingDialogs,
// the analysis image window stood in for by a window that keeps its page and its record.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumoorq/LumoOrqApp.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/Guid.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/OrqWndSessions.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/KyvFileProcessor.h"

namespace lumo_orq_app_test {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as two characters, which the byte-for-byte comparison of a layout file
// needs. A file that cannot be opened gives an empty string, not an error.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An image window as the frame sees it: its record names its page's file and page.
class CStandInImageWindow : public COrvaneMDIChildWnd, public IOrqChildWindow {
public:
    // The window becomes the page's only owner. Its content is a bare widget: nothing of the page
    // is drawn.
    explicit CStandInImageWindow(std::unique_ptr<CKyvPage> page) : m_pPage(std::move(page)) { setWidget(new QWidget); }
    EOrqChildKind GetOrqChildKind() const override { return EOrqChildKind::ImageWindow; }
    int GetListPosition() const override { return m_nPosition; }
    void SetListPosition(int position) override { m_nPosition = position; }
    // Lent, not given: the pointer is good only as long as this window lives.
    CKyvPage* GetPage() override { return m_pPage.get(); }
    // Builds a new record on each call and keeps no pointer to it; the reference added before the
    // return is the caller's to release. Without a page, file name and page ID stay as the
    // record's constructor left them.
    CKyvDataNode* GetSession() override
    {
        auto* record = new COrqImgWndSession();
        if (m_pPage) {
            m_pPage->GetPath(record->m_strFileName);
            GUID id;
            m_pPage->GetPageId(id);
            CGuid::Convert(id, record->m_strPageID);
        }
        record->m_strWindowGuid = L"{00000000-0000-0000-0000-000000000001}";
        record->AddRef();
        return record;
    }
    // Keeps only the file name, for the reopening test to compare; nothing is loaded from it. A
    // record of another type is passed over and leaves restoredFile empty.
    void SetSession(CKyvDataNode& record) override
    {
        if (auto* image = dynamic_cast<COrqImgWndSession*>(&record))
            restoredFile = image->m_strFileName;
    }

    std::wstring restoredFile;

private:
    std::unique_ptr<CKyvPage> m_pPage;
    // -1 until SetListPosition gives the window a place.
    int m_nPosition = -1;
};

class LumoOrqAppTest : public ::testing::Test {
protected:
    LumoOrqAppTest()
    {
        // Each variable names a folder called after itself inside the test's folder. This happens
        // before a test body can make a CLumoOrqApp, so no path of the real user is picked up.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            fs::create_directories(m_folder.Path() / name);
            ::setenv(name, (m_folder.Path() / name).c_str(), 1);
        }
        // The runtime folder has to belong to its user alone; replace drops the group and other
        // permissions that the umask let through.
        fs::permissions(m_folder.Path() / "XDG_RUNTIME_DIR", fs::perms::owner_all, fs::perm_options::replace);
        // Qt keeps the settings path it once worked out for the process, so a changed variable
        // alone would not move it for later tests. setPath must run before the QSettings objects
        // it is meant for are created.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString((m_folder.Path() / "XDG_CONFIG_HOME").string()));
        platform::SetProgramFolderReadOnly(true);
        // The creator captures this fixture, so it must not stay registered longer than the
        // fixture lives.
        RegisterOrqChildCreator(EOrqChildKind::ImageWindow, [this](SOrqChildRequest& request) -> std::unique_ptr<QWidget> {
            // Without a page no window is made and m_made gets no entry, so a test's count covers
            // only windows that received a page.
            if (request.pages.empty())
                return nullptr;
            // Only the first page is moved out; further pages stay with the request.
            auto window = std::make_unique<CStandInImageWindow>(std::move(request.pages.front()));
            // Noted before ownership passes to the caller. The QPointer turns null when the window
            // is deleted, so the entry cannot dangle.
            m_made.push_back(window.get());
            return window;
        });
    }
    ~LumoOrqAppTest() override
    {
        // An empty creator replaces the one holding this fixture's pointer; otherwise a window
        // opened in a later test would write into a destroyed m_made.
        RegisterOrqChildCreator(EOrqChildKind::ImageWindow, {});
        platform::SetProgramFolderReadOnly(false);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            ::unsetenv(name);
    }

    // The fixture does not create this folder: a test that puts a file here before start-up must
    // create it first.
    fs::path UserData() const { return m_folder.Path() / "XDG_DATA_HOME" / "lumo"; }

    // A data file of one 64 × 64 image page.
    std::wstring WriteImageFile(const std::string& name) const
    {
        analysis_pages::SImageSpec spec;
        spec.width = 64;
        spec.height = 64;
        std::unique_ptr<CImageDataPage> page = analysis_pages::MakeImagePage(spec);
        // The list only borrows the page, which must live until PutImageFile has returned.
        std::list<CKyvPage*> pages{page.get()};
        const std::wstring path = (m_folder.Path() / name).wstring();
        CKyvFileProcessor writer;
        // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_EQ(writer.PutImageFile(path.c_str(), &pages, 0), 1);
        return path;
    }

    // The messages shown from index first on.
    std::vector<std::wstring> ShownFrom(size_t first) const
    {
        // With one message at start-up and two later, first = 1 gives calls 1 and 2. An index at
        // or past the end gives an empty list.
        std::vector<std::wstring> texts;
        for (size_t i = first; i < m_dialogs.Calls().size(); ++i)
            texts.push_back(m_dialogs.Calls()[i].text);
        return texts;
    }

    // Lets the frame's deferred deletion run, as the event loop would once a close went through.
    static void RunDeferredDeletes()
    {
        // processEvents alone does not deliver deletions posted with deleteLater outside a running
        // event loop, so they are sent explicitly, for all receivers. The second call handles what
        // those deletions posted in turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Declared first, so destroyed last: the folder outlasts the other members.
    lumo_test::TestFolder m_folder{"lumoorq"};
    ProgramFolderScope m_program{"lumoorq-program"};
    RecordingDialogs m_dialogs;
    // Entries are never removed when a window goes, they only become null; check isNull before
    // use.
    std::vector<QPointer<CStandInImageWindow>> m_made;
};

TEST_F(LumoOrqAppTest, WithoutArgumentsTheFrameOpensUnattachedWithItsDefaultLayout)
{
    CLumoOrqApp app({});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.WasSecondInstance());
    COrqMDIFrameWnd* const frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->IsAttached());
    EXPECT_FALSE(frame->IsStartedMinimised());
    EXPECT_TRUE(frame->GetChildList().empty());
    EXPECT_EQ(app.GetCommandLine().kind, SOrqCommandLine::EKind::Empty);
    // Beside this test program lie no resource texts: the user is told, and start-up goes on.
    if (!app.ResourceLoaded()) {
        ASSERT_FALSE(m_dialogs.Calls().empty());
        EXPECT_EQ(m_dialogs.Calls().front().text, L"Unable to load Resource dll");
        EXPECT_EQ(m_dialogs.Calls().front().caption, L"LumoOrq");
    }
    EXPECT_EQ(app.ExitInstance(), 0);
    // The frame is given up in ExitInstance, so a test reads what it needs from the frame before
    // that call.
    EXPECT_EQ(app.GetMainFrame(), nullptr);
}

TEST_F(LumoOrqAppTest, TheAttachFormAttachesTheFrameMinimisedWithBothFoldersAndAShortOneDoesNot)
{
    {
        // Trimmed, the first field is the marker. The "#" after "Sample.txt" ends field 2,
        // "/d/a#b/Sample.txt", whose folder is "/d/a#b"; the rest, "/d/o", is field 3.
        CLumoOrqApp app({L" Lumo_Attached#/d/a#b/Sample.txt#/d/o"});
        ASSERT_TRUE(app.InitInstance());
        COrqMDIFrameWnd* const frame = app.GetMainFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->IsAttached());
        EXPECT_TRUE(frame->IsStartedMinimised());
        EXPECT_TRUE(frame->isMinimized());
        // The folders are read back through the shared preferences, which shows that start-up
        // passed them on and did not merely parse them.
        tagStmFile record;
        CAppPrefPersistence::GetInstance().GetStmFile(record);
        EXPECT_EQ(record.strField2, L"/d/a#b");
        EXPECT_EQ(record.strField23, L"/d/o");
        app.ExitInstance();
    }
    {
        // Only two fields, the marker and "/d/x", so the form is short. The block above has ended
        // the first program; were it still running, this one would end as a second instance.
        CLumoOrqApp app({L" Lumo_Attached#/d/x"});
        ASSERT_TRUE(app.InitInstance());
        ASSERT_NE(app.GetMainFrame(), nullptr);
        EXPECT_FALSE(app.GetMainFrame()->IsAttached());
        EXPECT_FALSE(app.GetMainFrame()->isMinimized());
        EXPECT_TRUE(app.GetMainFrame()->GetChildList().empty()) << "the form is no file";
        app.ExitInstance();
    }
}

TEST_F(LumoOrqAppTest, FilesGivenOpenInTheFrameTheUnreadableAreToldAfterStartUpAndTheLayoutReopensTheWindow)
{
    const std::wstring image = WriteImageFile("scan.wz4");
    const std::wstring missing = (m_folder.Path() / "gone.wz4").wstring();
    const fs::path notes = m_folder.Path() / "notes.wz4";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the program reads it.
    std::ofstream(notes, std::ios::binary) << "not a data file\n";
    {
        CLumoOrqApp app({image, missing, notes.wstring()});
        ASSERT_TRUE(app.InitInstance());
        COrqMDIFrameWnd* const frame = app.GetMainFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(frame->IsAttached());
        // Nothing opens before the event loop runs: no question holds start-up.
        EXPECT_TRUE(frame->GetChildList().empty());
        // Counted after InitInstance, because start-up may already have told of missing resource
        // texts.
        const size_t shownAtStart = m_dialogs.Calls().size();
        QCoreApplication::processEvents();

        ASSERT_EQ(frame->GetChildList().size(), 1u);
        ASSERT_EQ(m_made.size(), 1u);
        ASSERT_FALSE(m_made.front().isNull());
        std::wstring shownFile;
        m_made.front()->GetPage()->GetPath(shownFile);
        EXPECT_EQ(fs::path(shownFile), fs::path(image));
        // The messages come in the order of the arguments, and the file that did open adds none.
        EXPECT_EQ(ShownFrom(shownAtStart),
                  (std::vector<std::wstring>{platform::Format(CLumoOrqApp::kCannotOpenText, missing.c_str()),
                                             platform::Format(CLumoOrqApp::kCannotOpenText, notes.wstring().c_str())}));

        // The end of a session: closed without a question, the layout written to the user's folder.
        frame->CloseWithoutAsking();
        EXPECT_EQ(ShownFrom(shownAtStart).size(), 2u) << "the close asked";
        app.ExitInstance();
        RunDeferredDeletes();
    }
    const fs::path layout = UserData() / "LumoOrqPersistence.xms";
    ASSERT_TRUE(fs::exists(layout));
    EXPECT_FALSE(fs::exists(m_program / "LumoOrqPersistence.xms"));
    const std::string text = Bytes(layout);
    EXPECT_NE(text.find("ImageWindow"), std::string::npos) << text;
    EXPECT_NE(text.find("scan.wz4"), std::string::npos) << text;

    // Drops the first run's entries, so the count below is of windows the second run made.
    m_made.clear();
    CLumoOrqApp again({});
    ASSERT_TRUE(again.InitInstance());
    ASSERT_NE(again.GetMainFrame(), nullptr);
    // No events are processed first: the layout's windows are reopened inside InitInstance, unlike
    // files given as arguments.
    EXPECT_EQ(again.GetMainFrame()->GetChildList().size(), 1u);
    ASSERT_EQ(m_made.size(), 1u);
    ASSERT_FALSE(m_made.front().isNull());
    // Filled only through SetSession, so this shows that the saved record reached the window, not
    // just that a window opened.
    EXPECT_EQ(fs::path(m_made.front()->restoredFile), fs::path(image));
    again.ExitInstance();
}

TEST_F(LumoOrqAppTest, ALayoutFileWithoutASessionEndsStartUpWithTheWrappersMessage)
{
    fs::create_directories(UserData());
    // Well-formed XML with a foreign root element: what fails is the search for the session, not
    // the parsing.
    std::ofstream(UserData() / "LumoOrqPersistence.xms", std::ios::binary) << "<?xml version=\"1.0\"?>\r\n<Other/>\r\n";
    CLumoOrqApp app({});
    EXPECT_FALSE(app.InitInstance());
    EXPECT_FALSE(app.WasSecondInstance()) << "the program ends with 1";
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    ASSERT_FALSE(m_dialogs.Calls().empty());
    // The last message, not the first: one about missing resource texts may come before it.
    EXPECT_EQ(m_dialogs.Calls().back().text, L"Cannot find Orq session info");
    // ExitInstance may follow a failed InitInstance and still returns 0; the exit code 1 is main's
    // own choice, made from WasSecondInstance.
    EXPECT_EQ(app.ExitInstance(), 0);
    // The file is the user's: it stays as it was.
    EXPECT_EQ(Bytes(UserData() / "LumoOrqPersistence.xms"), "<?xml version=\"1.0\"?>\r\n<Other/>\r\n");
}

TEST_F(LumoOrqAppTest, ASecondInstanceEndsAtOnceAndTheFirstKeepsItsFrame)
{
    // Both programs live in this one process, so the single-instance check must hold between two
    // objects as well as between two processes.
    CLumoOrqApp first({});
    ASSERT_TRUE(first.InitInstance());
    {
        CLumoOrqApp second({});
        EXPECT_FALSE(second.InitInstance());
        EXPECT_TRUE(second.WasSecondInstance());
        EXPECT_EQ(second.GetMainFrame(), nullptr);
        EXPECT_EQ(second.ExitInstance(), 0);
    }
    EXPECT_NE(first.GetMainFrame(), nullptr);
    first.ExitInstance();
}

TEST_F(LumoOrqAppTest, FileExitClosesTheFrameOnceTheQuestionIsAnsweredYes)
{
    CLumoOrqApp app({});
    ASSERT_TRUE(app.InitInstance());
    // A close may delete the frame, so the test watches it through a QPointer.
    QPointer<COrqMDIFrameWnd> frame(app.GetMainFrame());
    ASSERT_FALSE(frame.isNull());
    frame->show();
    QAction* exit = nullptr;
    for (QAction* menu : frame->menuBar()->actions())
        if (menu->menu() != nullptr)
            for (QAction* action : menu->menu()->actions())
                if (action->text() == QStringLiteral("E&xit"))
                    exit = action;
    ASSERT_NE(exit, nullptr);
    const size_t shownAtStart = m_dialogs.Calls().size();
    // The answer is set before the trigger, because the question is asked and answered while
    // trigger runs.
    m_dialogs.Answer(IDNO);
    exit->trigger();
    // Run after a No as well: a deletion scheduled despite the answer would show here as a null
    // frame.
    RunDeferredDeletes();
    ASSERT_FALSE(frame.isNull()) << "a No keeps the program";
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(m_dialogs.Calls().size(), shownAtStart + 1);
    // The low four bits of a message box type hold its button set and the higher ones its icon and
    // options: MB_YESNO with a question icon is 0x24, and 0x24 & 0xF is 4, MB_YESNO.
    EXPECT_EQ(m_dialogs.Calls().back().type & 0xF, static_cast<UINT>(MB_YESNO));
    m_dialogs.Answer(IDYES);
    exit->trigger();
    RunDeferredDeletes();
    // Deleted or merely hidden both count as closed; the null check comes first so a deleted frame
    // is not dereferenced.
    EXPECT_TRUE(frame.isNull() || !frame->isVisible()) << "File -> Exit left the frame open";
    EXPECT_EQ(m_dialogs.Calls().size(), shownAtStart + 2);
    app.ExitInstance();
}

TEST_F(LumoOrqAppTest, TheBrowseCommandOpensTheDataFileBrowserAndTheLayoutKeepsItOpen)
{
    {
        CLumoOrqApp app({});
        ASSERT_TRUE(app.InitInstance());
        COrqMDIFrameWnd* const frame = app.GetMainFrame();
        ASSERT_NE(frame, nullptr);
        frame->show();
        frame->OnCommand(COrqMDIFrameWnd::ID_ORQ_FILE_BROWSE, 0, nullptr);
        IOrqChildWindow* browser = OrqChildOf(frame->GetBrowser());
        ASSERT_NE(browser, nullptr) << "the browser is among the frame's window kinds";
        EXPECT_EQ(browser->GetOrqChildKind(), EOrqChildKind::Browser);
        QCoreApplication::processEvents();
        SaveTestShot(*frame, "lumoorq-browser");
        frame->CloseWithoutAsking();
        app.ExitInstance();
        RunDeferredDeletes();
    }
    const std::string text = Bytes(UserData() / "LumoOrqPersistence.xms");
    EXPECT_NE(text.find("<Browser"), std::string::npos) << text;
    // The next start opens the browser again.
    CLumoOrqApp again({});
    // Started without arguments, so the browser can only come from the layout the first run wrote
    // on closing.
    ASSERT_TRUE(again.InitInstance());
    ASSERT_NE(again.GetMainFrame(), nullptr);
    EXPECT_NE(OrqChildOf(again.GetMainFrame()->GetBrowser()), nullptr);
    again.ExitInstance();
}

TEST_F(LumoOrqAppTest, LinePagesOpenInTheGraphFrameOfTheRunningProgram)
{
    CLumoOrqApp app({});
    ASSERT_TRUE(app.InitInstance());
    COrqMDIFrameWnd* const frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    frame->show();
    frame->resize(1100, 750);
    // The test owns this page and keeps it until the frame has closed and its deferred deletion
    // has run.
    auto line = analysis_pages::MakeLinePage({{0, 2, 4, 6, 8}, {8, 6, 4, 2, 0}}, L"m", 9);
    ASSERT_EQ(frame->OpenGraphPages({line.get()}, {}, {}), TRUE);
    ASSERT_EQ(frame->GetChildList().size(), 1u);
    // Positions count from 1, so with a single window open this is that window.
    IOrqChildWindow* graph = OrqChildOf(frame->GetChild(1));
    ASSERT_NE(graph, nullptr) << "the graph frame is among the frame's window kinds";
    EXPECT_EQ(graph->GetOrqChildKind(), EOrqChildKind::GraphFrame);
    EXPECT_EQ(graph->GetPages().size(), 1u);
    QCoreApplication::processEvents();
    SaveTestShot(*frame, "lumoorq-graph-frame");
    frame->CloseWithoutAsking();
    app.ExitInstance();
    RunDeferredDeletes();
}

TEST_F(LumoOrqAppTest, TheImageWindowsMenusProcessThePageAndSaveItIntoItsFile)
{
    // The program's own image window in place of the stand-in.
    RegisterOrqChildCreator(EOrqChildKind::ImageWindow, {});
    // The real windows serve this test, so m_made stays empty. The fixture's destructor clears the
    // image window's creator again.
    RegisterOrqChildWindows();
    CLumoOrqApp app({});
    ASSERT_TRUE(app.InitInstance());
    COrqMDIFrameWnd* const frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    frame->show();
    frame->resize(1100, 750);
    analysis_pages::SImageSpec spec;
    spec.width = 16;
    spec.height = 16;
    // A ramp of 10 per column, 150 at most, with spikes of 4000 for the median to remove: (1,0)
    // gives 7 and so the value 10, while (1,4) gives 27, divisible by 9, and so 4000.
    spec.value = [](int x, int y) { return (x * 7 + y * 5) % 9 == 0 ? 4000 : 10 * x; };
    auto page = analysis_pages::MakeImagePage(spec);
    const std::wstring path = (m_folder.Path() / "menus.wz4").wstring();
    {
        std::list<CKyvPage*> pages{page.get()};
        CKyvFileProcessor writer;
        ASSERT_EQ(writer.PutImageFile(path.c_str(), &pages, 0), 1);
    }
    // The page is read back from the file rather than used as made, so that it comes from the file
    // the save command is to write into.
    CKyvFileProcessor reader(path.c_str());
    std::list<CKyvPage*> read;
    reader.GetPageList(&read);
    ASSERT_EQ(read.size(), 1u);
    SendPrivateMessage(frame, COrqMDIFrameWnd::WM_OPEN_WINDOW,
                       reinterpret_cast<WPARAM>(read.front()->GetCopy(CKyvPage::kCopySameIdentity)), 0);
    auto* window = dynamic_cast<CImageMDIChildFrm*>(frame->GetLastNewWindow());
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();

    // The commands as the window's menus show them.
    const auto action = [window](const char* menuTitle, UINT id) -> QAction* {
        // Titles are compared without their "&", removed from a copy of the text, so "&File"
        // matches "File"; the item is then found by the command number in its data. No match gives
        // null.
        for (QMenuBar* bar : window->findChildren<QMenuBar*>())
            for (QAction* top : bar->actions())
                if (top->menu() != nullptr && top->text().remove(QLatin1Char('&')) == QLatin1String(menuTitle))
                    for (QAction* item : top->menu()->actions())
                        if (item->data().toUInt() == id) {
                            // The menu is never really opened, so the signal is sent by hand to
                            // let its handlers bring the items up to date before isEnabled is
                            // read.
                            emit top->menu()->aboutToShow();
                            return item;
                        }
        return nullptr;
    };
    QAction* median = action("Process", CImageMDIChildFrm::ID_MEDIAN);
    ASSERT_NE(median, nullptr);
    ASSERT_TRUE(median->isEnabled());
    m_dialogs.Answer(IDOK);
    median->trigger();
    ASSERT_TRUE(window->IsModified());
    // A copy of the filtered values, taken before saving, so the comparison with the file does not
    // depend on the window's page afterwards.
    const std::vector<int32_t> filtered(window->GetPage()->GetPageData(),
                                        window->GetPage()->GetPageData() + window->GetPage()->GetPageDataCount());
    QAction* save = action("File", CImageMDIChildFrm::ID_FILE_SAVE);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    EXPECT_FALSE(window->IsPageModified());
    // A new reader, so the values come from the file as saved and not from the pages read earlier.
    CKyvFileProcessor again(path.c_str());
    std::list<CKyvPage*> saved;
    again.GetPageList(&saved);
    // Still one page: the save replaced the page in its file instead of adding a second.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(std::vector<int32_t>(saved.front()->GetPageData(), saved.front()->GetPageData() + saved.front()->GetPageDataCount()),
              filtered);
    SaveTestShot(*frame, "lumoorq-image-processing");
    frame->CloseWithoutAsking();
    app.ExitInstance();
    RunDeferredDeletes();
}

}  // namespace lumo_orq_app_test
