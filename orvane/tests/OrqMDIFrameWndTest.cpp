/*
 * Drives the analysis frame with commands, private messages, drops and desktop messages, then
 * checks which windows it asks for, what it tells them and which dialogs it shows. Requests for
 * child windows go through the registered creators, so a CTestCreators object put in place first
 * turns each request into an SCreated record and a CTestChild. That child takes over the pages,
 * notes what the frame sends it and, through Click, answers a pending two-window operation as a
 * user would. The fixture points settings at a temporary folder and clears the process-wide window
 * selection, which would otherwise carry over from one test to the next.
 */
#include "orvane/analysis/OrqMDIFrameWnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/analysis/ProcessMemoryMonitor.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/image/RangeBarWnd.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/DesktopBus.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "qmvfileformat/LoadString.h"

namespace orq_frame_test {

using analysis_pages::CFixtureFile;
using analysis_pages::MakeImagePage;
using analysis_pages::MakeLinePage;
using analysis_pages::SImageSpec;
using Op = COrqMDIFrameWnd::EOperation;

// Binary mode keeps the \r\n of the session texts byte for byte. The stream is a temporary, so the
// file is flushed and closed before the function returns and can be opened at once.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Expected wording is looked up by identifier, so a changed string resource does not break the
// tests that compare with it.
std::wstring Catalogue(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// Stands for the analysis windows not built yet: keeps its pages, records the frame's messages
// and, clicked, names itself to the frame's selection callback of the pending operation.
class CTestChild : public COrvaneMDIChildWnd, public IOrqChildWindow, public IPrivateMessageReceiver {
public:
    // One message as the window heard it. The raw parameters are kept as numbers; a pointer in
    // wParam belongs to the sender and must not be followed later, which is why the path has its
    // own copy in text.
    struct SMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::wstring text;   // the path of the messages that carry one
    };

    // Takes over the pages, so raw pointers to them hold as long as the window lives. The empty
    // widget gives the subwindow some content.
    CTestChild(EOrqChildKind kind, std::vector<std::unique_ptr<CKyvPage>> pages)
        : m_kind(kind), m_pages(std::move(pages))
    {
        setWidget(new QWidget);
    }

    EOrqChildKind GetOrqChildKind() const override { return m_kind; }
    int GetListPosition() const override { return m_nPosition; }
    void SetListPosition(int position) override { m_nPosition = position; }
    // The operations work with a window's first page; a window made without pages answers null.
    CKyvPage* GetPage() override { return m_pages.empty() ? nullptr : m_pages.front().get(); }
    // Returns FALSE and leaves the caller's colours untouched until a test fills shownColors, so a
    // window has no colours to hand on unless the test says so.
    BOOL GetDisplayColors(SOrqDisplayColors& colors) const override
    {
        if (!shownColors)
            return FALSE;
        colors = *shownColors;
        return TRUE;
    }
    // Mask calls are just counted and reported as successful; the tests check which window was
    // asked, not any mask data.
    BOOL CreateMask() override
    {
        ++masksMade;
        return TRUE;
    }
    BOOL DualMaskImage(IOrqChildWindow&) override
    {
        ++masksApplied;
        return TRUE;
    }
    // Notes the pointer without taking the page over, so a test can compare it with the page the
    // other window still owns.
    BOOL AddGraphPage(CKyvPage* page) override
    {
        added.push_back(page);
        return TRUE;
    }
    void SetPrintPageInfo(BOOL print) override { printPageInfo = print; }
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // wParam is a text pointer for just these two messages, and even then may be zero; for
        // others it is a number or an object and must not be read as text. The text is copied now
        // because the sender's buffer need not outlive the call.
        std::wstring text;
        if ((message == COrqMDIFrameWnd::WM_PAGE_SAVED_TO_NEW_FILE || message == COrqMDIFrameWnd::WM_PARTIAL_FILE_ADDED) &&
            wParam != 0)
            text = reinterpret_cast<const wchar_t*>(wParam);
        messages.push_back({message, wParam, lParam, text});
        return 0;
    }

    // What a click does while the frame's operation waits for windows.
    void Click(COrqMDIFrameWnd& frame) const
    {
        // The frame's pending operation picks the callback, so one test window can play the first
        // or the second part of each operation. Sum and difference share a callback, since the
        // frame knows which of them it is waiting for. With no operation pending a click does
        // nothing.
        switch (frame.GetOperation()) {
        case Op::ImageSum:
        case Op::ImageDifference:
            frame.APlusCBImage(m_nPosition);
            break;
        case Op::Histogram2D:
            frame.Histogram2D(m_nPosition);
            break;
        case Op::DualMask:
            frame.SetDualMaskImage(m_nPosition);
            break;
        case Op::Dual3D:
            frame.Dual3D(m_nPosition, 0);
            break;
        case Op::CrossGraph:
            frame.CrossGraph(m_nPosition);
            break;
        case Op::AddPlot:
            frame.AddGraphPlot(m_nPosition);
            break;
        case Op::None:
            break;
        }
    }
    // The last value of a mode message the window heard, -1 for none.
    int LastMode(UINT message) const
    {
        // Scans to the end on purpose, because a later message replaces an earlier one: a window
        // told 1 at the start and 0 at the end yields 0. The -1 keeps "never told" apart from
        // "told to leave the mode".
        int mode = -1;
        for (const SMessage& heard : messages)
            if (heard.message == message)
                mode = static_cast<int>(heard.wParam);
        return mode;
    }

    // In order of arrival, so back() is the latest message and earlier start-up messages stay
    // visible before it.
    std::vector<SMessage> messages;
    std::vector<CKyvPage*> added;
    int masksMade = 0;
    int masksApplied = 0;
    // Starts at -1 so that a refusal, passed as 0, can be told from never having been asked.
    int printPageInfo = -1;
    std::optional<SOrqDisplayColors> shownColors;

private:
    EOrqChildKind m_kind;
    std::vector<std::unique_ptr<CKyvPage>> m_pages;
    int m_nPosition = -1;
};

// What a creator was asked for.
struct SCreated {
    EOrqChildKind kind;
    std::wstring title;
    UINT icon = 0;
    std::wstring path;
    GUID selected{};
    std::vector<CKyvPage*> pages;   // the window's
    // Turns null by itself when the frame deletes the window, so an old record never leads to a
    // dead object. It also stays null for the dialog kinds, which get no CTestChild.
    QPointer<CTestChild> window;
    SOrqDisplayColors colors;
};

// Test creators for the kinds given while alive; every request is recorded.
class CTestCreators {
public:
    // The registered functions capture this object's address. It must therefore stay where it is,
    // and the kinds must be unregistered before it goes, which the destructor does and the deleted
    // copy operations protect.
    explicit CTestCreators(std::vector<EOrqChildKind> kinds) : m_kinds(std::move(kinds))
    {
        for (const EOrqChildKind kind : m_kinds)
            RegisterOrqChildCreator(kind, [this](SOrqChildRequest& request) -> std::unique_ptr<QWidget> {
                // The record is filled from the request before the window is built, because
                // building the window moves the pages out of the request.
                SCreated made{request.kind, request.strTitle, request.nIconId, request.strPath, request.selectedPage,
                              {}, {}, request.colors};
                // Moving the vector of owners leaves the pages themselves where they are, so the
                // addresses noted here are still right once the window owns them.
                for (const auto& page : request.pages)
                    made.pages.push_back(page.get());
                // The frame handles these two kinds as dialogs and not as MDI children, so a plain
                // QDialog is enough and no window is recorded.
                if (request.kind == EOrqChildKind::FourierParamsDlg || request.kind == EOrqChildKind::AutoCorrelateDlg) {
                    created.push_back(made);
                    return std::make_unique<QDialog>();
                }
                auto window = std::make_unique<CTestChild>(request.kind, std::move(request.pages));
                // Must come before push_back, which stores a copy: a pointer set on the local
                // record afterwards would not reach the list.
                made.window = window.get();
                created.push_back(made);
                return window;
            });
    }
    // Puts an empty function in place of each creator, so a later request cannot call into the
    // destroyed object. Whatever was registered earlier for these kinds is not put back.
    ~CTestCreators()
    {
        for (const EOrqChildKind kind : m_kinds)
            RegisterOrqChildCreator(kind, {});
    }
    CTestCreators(const CTestCreators&) = delete;
    CTestCreators& operator=(const CTestCreators&) = delete;

    std::vector<SCreated> created;

private:
    std::vector<EOrqChildKind> m_kinds;
};

// A frame that notes the session files it is asked to read.
class CTestFrame : public COrqMDIFrameWnd {
public:
    CTestFrame() : COrqMDIFrameWnd(nullptr, nullptr, 1) {}
    // Replaces the reading of a session by a note of its path, so the drop test can use paths that
    // do not exist.
    int ReadSessionFile(const std::wstring& path) override
    {
        sessionsRead.push_back(path);
        return 1;
    }
    std::vector<std::wstring> sessionsRead;
};

// The data-modified identifiers raised at a node.
class CModifiedLog : public CEventListener {
public:
    int HandleEvent(CEvent& event) override
    {
        // Events of other types are passed over. For this notification the related node is no real
        // node but an identifier carried in the pointer, so it is turned back into a number and
        // must not be dereferenced.
        if (const auto* mutation = dynamic_cast<CMutationEvent*>(&event))
            ids.push_back(static_cast<UINT>(reinterpret_cast<uintptr_t>(mutation->GetRelatedNode())));
        return 0;
    }
    std::vector<UINT> ids;
};

// Gives the same figures at each read, which makes a refresh of the memory pane independent of the
// machine running the test.
class CFixedMemory : public IProcessMemorySource {
public:
    explicit CFixedMemory(SProcessMemoryFigures figures) : m_figures(figures) {}
    std::optional<SProcessMemoryFigures> Read() override { return m_figures; }

private:
    SProcessMemoryFigures m_figures;
};

// Common ground of the frame tests. The member folders and recorders exist before the constructor
// body runs, so the settings path can already point into m_settings there.
class AnalysisFrame : public ::testing::Test {
protected:
    AnalysisFrame()
    {
        InitOrvane();
        // Settings opened from here on in this format and scope land in the temporary folder, so
        // the tests neither read nor change the user's own toolbar state.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        // The selection is shared by the whole process. A window left in it would count as the
        // first choice of the next operation, so it is emptied on the way in and again on the way
        // out.
        COrqTwoWindowSelection::GetInstance().Clear();
    }
    ~AnalysisFrame() override { COrqTwoWindowSelection::GetInstance().Clear(); }

    // Opens the page in the frame as an analysis window's new page arrives.
    static void SendPage(COrqMDIFrameWnd& frame, std::unique_ptr<CKyvPage> page, int source = 0)
    {
        // The page travels as a bare pointer in wParam: release() gives up ownership here and the
        // frame takes it over. The source is the list position of the window the page came from,
        // with 0 for none.
        SendPrivateMessage(&frame, COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(page.release()), source);
    }
    // Gives null once the window has been deleted, so a test can use the result just while the
    // window is open.
    static CTestChild* Window(const SCreated& made) { return made.window.data(); }

    // Dialogs are answered from a queue and recorded instead of shown. An answer has to be queued
    // before the action that asks, and answers are used up in the order given.
    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings{"orq-settings"};
    lumo_test::TestFolder m_data{"orq-data"};
};

// ---- the wrapper and the frame it opens ----

TEST_F(AnalysisFrame, OpenPanelShowsTheCaptionedBarsTheFourPanesAndTheColourScaleInPaneOne)
{
    COrqWrapper* wrapper = COrqWrapper::GetInstance();
    IOrqAnalysisFrame* first = wrapper->OpenPanel(nullptr, 1, 0);
    ASSERT_NE(first, nullptr);
    // The wrapper hands out the frame's interface; the bars, panes and geometry are reached
    // through the concrete class.
    auto* frame = dynamic_cast<COrqMDIFrameWnd*>(first);
    ASSERT_NE(frame, nullptr);
    // Taken now so that the end of the test can see that the widget was really deleted and not
    // just dropped from the wrapper's list.
    QPointer<QWidget> firstWidget = frame;
    frame->showNormal();
    frame->resize(1000, 700);
    // Bars and panes get their final places while the show and resize events are handled, so the
    // geometry below means nothing before this.
    QApplication::processEvents();

    EXPECT_EQ(frame->windowTitle().toStdWString(), Catalogue(COrqMDIFrameWnd::IDR_ORQ_MAIN));
    struct Bar {
        UINT id;
        const char* caption;
    };
    for (const Bar& bar : {Bar{0x2005, "Orq Main Toolbar"}, Bar{0x200B, "Export & IP Toolbar"}, Bar{0x2009, "Tools Toolbar"},
                           Bar{0x2007, "Reset Toolbar"}}) {
        SCOPED_TRACE(bar.caption);
        CHiColorToolBar* toolBar = frame->GetToolBar(bar.id);
        ASSERT_NE(toolBar, nullptr);
        EXPECT_EQ(toolBar->windowTitle(), QString::fromLatin1(bar.caption));
        EXPECT_TRUE(toolBar->isVisible());
        EXPECT_GT(toolBar->GetButtonCount(), 0);
    }
    // Main, export, reset, tools: one line, left to right.
    const int mainX = frame->GetToolBar(0x2005)->geometry().x();
    // The expected order is 0x2005, 0x200B, 0x2007, 0x2009, which is neither the order of the
    // identifiers nor that of the list above. Equal y values of the first and last bar show that
    // the row did not wrap between them.
    EXPECT_LT(mainX, frame->GetToolBar(0x200B)->geometry().x());
    EXPECT_LT(frame->GetToolBar(0x200B)->geometry().x(), frame->GetToolBar(0x2007)->geometry().x());
    EXPECT_LT(frame->GetToolBar(0x2007)->geometry().x(), frame->GetToolBar(0x2009)->geometry().x());
    EXPECT_EQ(frame->GetToolBar(0x2005)->geometry().y(), frame->GetToolBar(0x2009)->geometry().y());

    CCustomStatusBar* bar = frame->GetCustomStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetPaneCount(), 4);
    // Expected identifiers by pane index. Pane 1, which has to hold the colour scale, is the one
    // with 0xE707.
    const UINT order[] = {0, 0xE707, 0xAFD4, 0xB3B2};
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(bar->GetPaneID(pane), order[pane]) << pane;
    CColorScaleBarWnd* scale = frame->GetColorScaleWnd();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->windowTitle(), QStringLiteral("Color Scale Window"));
    EXPECT_EQ(scale->GetID(), 0x1F5Fu);
    EXPECT_TRUE(scale->isVisible());
    RECT pane{};
    ASSERT_TRUE(bar->GetItemRect(1, pane));
    // RECT excludes its right and bottom edge while a QRect made of two points includes both,
    // hence the minus one: left 0 and right 100 become columns 0 to 99, still 100 wide.
    const QRect paneRect(QPoint(pane.left, pane.top), QPoint(pane.right - 1, pane.bottom - 1));
    EXPECT_TRUE(paneRect.contains(scale->geometry())) << scale->geometry().x() << "," << scale->geometry().width();
    SaveTestShot(*frame, "orq-frame");

    // No smaller than 900 × 600.
    frame->resize(400, 300);
    // The size asked for is below the minimum in both directions, so width and height each have to
    // be held at their own limit.
    EXPECT_GE(frame->width(), 900);
    EXPECT_GE(frame->height(), 600);

    IOrqAnalysisFrame* second = wrapper->OpenPanel(nullptr, 1, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetOrqNumber(), 1);
    EXPECT_EQ(second->GetOrqNumber(), 2);
    EXPECT_EQ(wrapper->GetFrames().size(), 2u);
    wrapper->RemoveOrqFromList(first);
    // Taking out the first frame does not free its number while the second is open: the count
    // stays at 3, the number after 2. It falls back to 1 only when the list becomes empty, as the
    // next removal shows.
    EXPECT_EQ(COrqWrapper::GetOrqCount(), 3);
    wrapper->RemoveOrqFromList(second);
    EXPECT_EQ(COrqWrapper::GetOrqCount(), 1);
    // Removed frames are deleted later through the event queue. No event loop runs between the
    // test's steps, so the pending deletions are carried out by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstWidget.isNull());
}

// A file that cannot supply session information gives null, exactly one message and no half-opened
// frame in the wrapper's list.
TEST_F(AnalysisFrame, OpenPanelRefusesAFileWithoutSessionInfo)
{
    struct Case {
        const char* name;
        const char* text;
    };
    // The first case is well-formed and even contains an OrqSession element, but below another
    // root, so finding the name somewhere in the file is not enough. The other two cannot be
    // parsed as XML at all.
    for (const Case& c : {Case{"other-root.xms", "<?xml version=\"1.0\"?>\r\n<ORQ><OrqSession/></ORQ>\r\n"},
                          Case{"not-xml.xms", "OrqSession"}, Case{"empty.xms", ""}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = m_data / c.name;
        WriteText(path, c.text);
        // The recorder keeps its calls through the whole loop, so each case compares with the
        // number before it rather than with zero.
        const size_t before = m_dialogs.Calls().size();
        const std::wstring file = path.wstring();
        EXPECT_EQ(COrqWrapper::GetInstance()->OpenPanel(&file, 0, 0), nullptr);
        ASSERT_EQ(m_dialogs.Calls().size(), before + 1);
        EXPECT_EQ(m_dialogs.Calls().back().text, L"Cannot find Orq session info");
        EXPECT_TRUE(COrqWrapper::GetInstance()->GetFrames().empty());
    }
}

TEST_F(AnalysisFrame, UpdateBrowserFileAddedSendsAtMost259CharactersToEveryFrame)
{
    // Has to be in place before the frame opens its browser, because the request goes to whatever
    // creator is registered at that moment.
    CTestCreators creators({EOrqChildKind::Browser});
    COrqWrapper* wrapper = COrqWrapper::GetInstance();
    IOrqAnalysisFrame* frame = wrapper->OpenPanel(nullptr, 1, 0);
    ASSERT_NE(frame, nullptr);
    frame->OpenBrowser(L"");
    ASSERT_EQ(creators.created.size(), 1u);
    // The path has 6 + 400 + 4 = 410 characters. Cut at 259 it keeps "/data/" and 253 letters and
    // loses its extension, so the check can tell a cut path from a whole one.
    const std::wstring path = L"/data/" + std::wstring(400, L'a') + L".wz4";
    wrapper->UpdateBrowserFileAdded(path, 1);
    CTestChild* browser = Window(creators.created[0]);
    ASSERT_FALSE(browser->messages.empty());
    // The last message is looked at because the browser may have heard others while it was being
    // opened.
    const CTestChild::SMessage& heard = browser->messages.back();
    EXPECT_EQ(heard.message, COrqMDIFrameWnd::WM_PARTIAL_FILE_ADDED);
    EXPECT_EQ(heard.lParam, 1);
    EXPECT_EQ(heard.text, path.substr(0, 259));
    wrapper->RemoveOrqFromList(frame);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(AnalysisFrame, ClosingAFrameOfTheWrapperKeepsTheLayoutFileWhenTheLayoutCannotBeWritten)
{
    const std::filesystem::path layout = m_program / "LumoOrqPersistence.xms";
    // Written before the frame opens, as the layout left by an earlier start. Its exact bytes are
    // compared at the end.
    const std::string before = "<?xml version=\"1.0\"?>\r\n<OrqSession><Windows/></OrqSession>\r\n";
    WriteText(layout, before);
    IOrqAnalysisFrame* frame = COrqWrapper::GetInstance()->OpenPanel(nullptr, 1, 0);
    ASSERT_NE(frame, nullptr);
    QPointer<QWidget> widget = frame->GetFrameWidget();
    // Closing asks for confirmation, so the answer must be waiting before close() is called.
    m_dialogs.Answer(IDYES);
    // A limit of zero makes the layout's write fail. The limit is a static setting, so it is
    // lifted straight after the close; otherwise later writes in the same process would fail as
    // well.
    platform::AtomicFile::SetWriteLimitForTesting(0);
    // A layout that cannot be saved must not hold the window open: the close still succeeds.
    EXPECT_TRUE(widget->close());
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    // The frame leaves the list, and the file of the last start is there as it was.
    EXPECT_TRUE(COrqWrapper::GetInstance()->GetFrames().empty());
    EXPECT_EQ(COrqWrapper::GetOrqCount(), 1);
    // Read in binary for the same reason it was written so: a translated line ending would hide or
    // fake a difference.
    std::ifstream in(layout, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, before);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
}

TEST_F(AnalysisFrame, ANewFrameTakesTheLoadRequestAndTheBrowserOfTheFrameBeforeIt)
{
    CTestCreators creators({EOrqChildKind::Browser});
    COrqWrapper* wrapper = COrqWrapper::GetInstance();
    // The request is made before there is a frame. The wrapper keeps the two numbers, gives them
    // to the frame it opens next, and the frame passes them to its browser as wParam 3 and lParam
    // 4.
    wrapper->OnImageLoadNW(3, 4);
    const std::wstring folder = m_data.Path().wstring();
    IOrqAnalysisFrame* first = wrapper->OpenPanel(&folder, 1, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(creators.created.size(), 1u);
    EXPECT_EQ(creators.created[0].path, folder);
    // The browser heard the load request the frame was given.
    const CTestChild* browser = Window(creators.created[0]);
    ASSERT_FALSE(browser->messages.empty());
    EXPECT_EQ(browser->messages.back().message, COrqMDIFrameWnd::WM_LOAD_IMAGE_NW);
    EXPECT_EQ(browser->messages.back().wParam, 3u);
    EXPECT_EQ(browser->messages.back().lParam, 4);

    // This close, unlike a plain removal from the list, goes through the question and leaves the
    // record that the second frame reads.
    m_dialogs.Answer(IDYES);
    EXPECT_TRUE(first->GetFrameWidget()->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The closed frame's record says its browser was open: the next frame opens one at once.
    IOrqAnalysisFrame* second = wrapper->OpenPanel(nullptr, 1, 0);
    ASSERT_NE(second, nullptr);
    // The list was empty again, so numbering starts over and the new frame is number 1 like the
    // one before it.
    EXPECT_EQ(second->GetOrqNumber(), 1);
    ASSERT_EQ(creators.created.size(), 2u);
    // No path was given to this OpenPanel call, so the folder can have come only from the record
    // of the closed frame.
    EXPECT_EQ(creators.created[1].path, folder);
    // The wrapper outlives the test; resetting the load request keeps the next frame from
    // receiving 3 and 4.
    wrapper->OnImageLoadNW(0, 0);
    wrapper->RemoveOrqFromList(second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- opening pages ----

TEST_F(AnalysisFrame, AnImagePageOpensTitledWithTheIconOfItsScanDirection)
{
    CTestCreators creators({EOrqChildKind::ImageWindow});
    CTestFrame frame;
    struct Case {
        int scan;
        float xScale;
        float yScale;
        UINT icon;
    };
    // The icon depends on the scan direction and on whether the two scales have the same sign. For
    // scan 3, +/+ and -/- both give 0x2524, while +/- gives 0x2525. Scan 4, which has no icon of
    // its own, gets the icon of scan 0.
    const Case cases[] = {{0, 1e-9f, 1e-9f, 0x2522}, {0, -1e-9f, 1e-9f, 0x2523}, {1, 1e-9f, 1e-9f, 0x2520},
                          {1, 1e-9f, -1e-9f, 0x2521}, {2, 1e-9f, 1e-9f, 0x2526}, {2, -1e-9f, 1e-9f, 0x2527},
                          {3, 1e-9f, 1e-9f, 0x2524}, {3, -1e-9f, -1e-9f, 0x2524}, {3, 1e-9f, -1e-9f, 0x2525},
                          {4, 1e-9f, 1e-9f, 0x2522}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        SCOPED_TRACE(c.xScale * c.yScale);
        SImageSpec spec;
        spec.scan = c.scan;
        spec.xScale = c.xScale;
        spec.yScale = c.yScale;
        spec.label = L"  Topography ";
        auto page = MakeImagePage(spec);
        // The page is written to a file and read back because the title is built from the file's
        // name and the page's number there.
        CFixtureFile file(m_data, L"sample.wz4", {page.get()});
        const size_t before = creators.created.size();
        std::unique_ptr<CKyvPage> sent = file.Page(0);
        // The identifier is copied out before the page is handed over, since the test no longer
        // owns the page after SendPage.
        GUID stored;
        sent->GetPageId(stored);
        SendPage(frame, std::move(sent));
        ASSERT_EQ(creators.created.size(), before + 1);
        const SCreated& made = creators.created.back();
        EXPECT_EQ(made.kind, EOrqChildKind::ImageWindow);
        EXPECT_EQ(made.icon, c.icon);
        // The extension is dropped from the file name and the spaces around the label are trimmed:
        // "sample.wz4" and "  Topography " become "sample/", the page number and " Topography".
        EXPECT_EQ(made.title, platform::Format(L"sample/%d Topography", file.Read(0)->GetPageNum()));
        ASSERT_EQ(made.pages.size(), 1u);
        // The window is listed, under its page's id, and was told to start.
        EXPECT_EQ(frame.GetChild(Window(made)->GetListPosition()), Window(made));
        EXPECT_EQ(frame.GetImageMap()[platform::GuidToString(stored)].data(), Window(made));
        EXPECT_EQ(Window(made)->messages.back().message, COrqMDIFrameWnd::WM_INIT_CHILD);
    }
    EXPECT_TRUE(m_dialogs.Calls().empty());

    // A page from an image window takes that window's colours; from no window, the defaults.
    CTestChild* source = Window(creators.created[0]);
    SOrqDisplayColors shown;
    shown.nColorCount = 77;
    shown.contrast.Gamma = 2.5f;
    source->shownColors = shown;
    SImageSpec derived;
    // The page names its source by list position. The frame asks the window at that position for
    // its colours and puts them into the request for the new window.
    SendPage(frame, MakeImagePage(derived), source->GetListPosition());
    EXPECT_EQ(creators.created.back().colors.nColorCount, 77);
    EXPECT_EQ(creators.created.back().colors.contrast.Gamma, 2.5f);
    SendPage(frame, MakeImagePage(derived), 0);
    // Follows directly on a window with 77 colours to show that the source's colours are not kept
    // for the next page.
    EXPECT_NE(creators.created.back().colors.nColorCount, 77);

    SImageSpec sliced;
    sliced.slicedVoltage = L"1.5 V";
    // The page belongs to no file, so the part before the slash is empty and the number is 0. The
    // sliced voltage follows the label in brackets.
    EXPECT_EQ(COrqMDIFrameWnd::ImageWindowTitle(*MakeImagePage(sliced)), L"/0 Topography (1.5 V)");
}

TEST_F(AnalysisFrame, ALinePageWithoutSourceOpensItsWholeFileAndAnUnregisteredKindIsTold)
{
    auto line = MakeLinePage({{1, 2, 3}, {4, 5, 6}}, L"V", 7);
    CFixtureFile file(m_data, L"spectra.wz4", {line.get()});
    {
        // Confined to a block so that the creator is gone at its end. The second half of the test
        // needs GraphFrame to be unregistered.
        CTestCreators creators({EOrqChildKind::GraphFrame});
        CTestFrame frame;
        std::unique_ptr<CKyvPage> sent = file.Page(0);
        GUID stored;
        sent->GetPageId(stored);
        SendPage(frame, std::move(sent));
        ASSERT_EQ(creators.created.size(), 1u);
        EXPECT_EQ(creators.created[0].kind, EOrqChildKind::GraphFrame);
        // The request names the file and the page to select in it; the single page sent serves to
        // find both. The title is the file name with its extension, unlike that of an image
        // window.
        EXPECT_EQ(creators.created[0].path, file.Path());
        EXPECT_EQ(creators.created[0].selected, stored);
        EXPECT_EQ(creators.created[0].title, L"spectra.wz4");
        EXPECT_TRUE(m_dialogs.Calls().empty());
    }
    // Image pages have a window of their own now: without its creator the kind is unregistered.
    RegisterOrqChildCreator(EOrqChildKind::ImageWindow, {});
    CTestFrame frame;
    SImageSpec spec;
    std::vector<std::unique_ptr<CKyvPage>> pages;
    // One page of each sort, line and image, to show that both ways of opening a window end in the
    // same message when no creator is registered.
    pages.push_back(file.Page(0));
    pages.push_back(MakeImagePage(spec));
    for (std::unique_ptr<CKyvPage>& page : pages) {
        const size_t before = m_dialogs.Calls().size();
        SendPage(frame, std::move(page));
        ASSERT_EQ(m_dialogs.Calls().size(), before + 1);
        EXPECT_EQ(m_dialogs.Calls().back().text, Catalogue(COrqMDIFrameWnd::IDS_CANNOT_OPEN_WINDOW));
    }
    // A request that produced no window must leave no entry behind in the frame's list.
    EXPECT_TRUE(frame.GetChildList().empty());
}

TEST_F(AnalysisFrame, AFileWithoutGraphPagesSaysSoAndOpensNothing)
{
    CTestCreators creators({EOrqChildKind::GraphFrame});
    SImageSpec spec;
    auto image = MakeImagePage(spec);
    CFixtureFile file(m_data, L"images.wz4", {image.get()});
    CTestFrame frame;
    const std::wstring path = file.Path();
    // Here wParam points to text that the test goes on owning, unlike the page of WM_OPEN_WINDOW,
    // which is given away. The string therefore has to live until the call returns.
    SendPrivateMessage(&frame, COrqMDIFrameWnd::WM_OPEN_ALL_CHILD_GRAPH, reinterpret_cast<WPARAM>(path.c_str()), 0);
    EXPECT_TRUE(creators.created.empty());
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"No Graph Present in this File.");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, Catalogue(COrqMDIFrameWnd::IDS_NO_GRAPH_CAPTION));
}

// ---- the operations of two windows ----

TEST_F(AnalysisFrame, TheScaledSumOfTwoSelectedImagesOpensAPlusHalfB)
{
    tagSProcessData saved;
    // The preferences are shared by the process. The test changes one value in a copy, so the
    // other settings keep what they had, and puts the saved set back at the end.
    fotrix::CImageProcessPreference::GetProcessData(saved);
    tagSProcessData settings = saved;
    fotrix::processdata::SetFloat(settings, fotrix::processdata::kCombineFactor, 0.5f);
    fotrix::CImageProcessPreference::SetProcessData(settings);

    CTestCreators creators({EOrqChildKind::ImageWindow});
    CTestFrame frame;
    SImageSpec a;
    a.id = 1;
    // The two images differ in pattern, z scale and offset, so mixing up A and B, or adding raw
    // data instead of scaled values, would show. For B the heights run from 0.25 - 2 * 0.004 =
    // 0.242 to 0.258.
    a.value = [](int x, int y) { return 300 * x - 70 * y; };
    SImageSpec b;
    b.id = 2;
    b.zScale = 4e-3f;
    b.zOffset = 0.25f;
    b.value = [](int x, int y) { return (x * y) % 5 - 2; };
    auto pageA = MakeImagePage(a);
    auto pageB = MakeImagePage(b);
    CFixtureFile file(m_data, L"pair.wz4", {pageA.get(), pageB.get()});
    SendPage(frame, file.Page(0));
    SendPage(frame, file.Page(1));
    ASSERT_EQ(creators.created.size(), 2u);

    frame.OnCommand(COrqMDIFrameWnd::ID_IMAGE_SUM, 0, nullptr);
    EXPECT_EQ(frame.GetOperationMessage(), Catalogue(COrqMDIFrameWnd::IDS_PROMPT_FIRST));
    // The second window is asked on purpose: the mode is announced to the open windows before one
    // of them has been clicked.
    EXPECT_EQ(Window(creators.created[1])->LastMode(COrqMDIFrameWnd::WM_IMAGE_SUM_MODE), 1);
    // The order of the clicks decides the parts: the first window gives A and the second B, the
    // one multiplied by the factor.
    Window(creators.created[0])->Click(frame);
    EXPECT_EQ(frame.GetOperationMessage(), Catalogue(COrqMDIFrameWnd::IDS_PROMPT_SECOND));
    Window(creators.created[1])->Click(frame);

    ASSERT_EQ(creators.created.size(), 3u);
    // Opening the result ends the operation: the prompt is cleared and the windows hear the mode
    // message once more, now with 0.
    EXPECT_EQ(frame.GetOperation(), Op::None);
    EXPECT_TRUE(frame.GetOperationMessage().empty());
    EXPECT_EQ(Window(creators.created[0])->LastMode(COrqMDIFrameWnd::WM_IMAGE_SUM_MODE), 0);
    ASSERT_EQ(creators.created[2].pages.size(), 1u);
    const CKyvPage& sum = *creators.created[2].pages[0];
    // Expected values come from the pages as read from the file, so rounding done when the file
    // was written does not count against the sum.
    const CKyvPage& readA = *file.Read(0);
    const CKyvPage& readB = *file.Read(1);
    // Turns a raw data value into a physical one: raw value times z scale plus offset. The raw
    // values of pages with different scales cannot be compared directly.
    auto physical = [](const CKyvPage& page, int index) {
        return page.GetPageData()[index] * static_cast<double>(page.GetZScale()) + page.GetZOffset();
    };
    // Exact to the coarser of the result's step and the sum's own step.
    const double step = std::max(std::fabs(static_cast<double>(sum.GetZScale())), 1e-3 / 7.95 * 2.0);
    for (int index = 0; index < a.width * a.height; ++index)
        EXPECT_NEAR(physical(sum, index), physical(readA, index) + 0.5 * physical(readB, index), step * 1.01) << index;
    fotrix::CImageProcessPreference::SetProcessData(saved);
}

// The sizes are compared only after the second click, since the first window alone cannot be
// wrong. A mismatch ends the whole operation: the selection is emptied and the windows are told to
// leave the mode.
TEST_F(AnalysisFrame, DualMaskOfImagesOfOtherSizesIsToldAndLeavesNoModeActive)
{
    CTestCreators creators({EOrqChildKind::ImageWindow});
    CTestFrame frame;
    SImageSpec small;
    SImageSpec large;
    large.width = 5;
    large.id = 2;
    SendPage(frame, MakeImagePage(small));
    SendPage(frame, MakeImagePage(large));
    frame.OnCommand(COrqMDIFrameWnd::ID_DUAL_MASK, 0, nullptr);
    EXPECT_EQ(frame.GetOperationMessage(), Catalogue(COrqMDIFrameWnd::IDS_PROMPT_MASK_FIRST));
    Window(creators.created[0])->Click(frame);
    EXPECT_EQ(frame.GetOperationMessage(), Catalogue(COrqMDIFrameWnd::IDS_PROMPT_MASK_SECOND));
    Window(creators.created[1])->Click(frame);

    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Both Mask data and Image data must have the same XY pixel dimensions");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(frame.GetOperation(), Op::None);
    EXPECT_EQ(COrqTwoWindowSelection::GetInstance().GetCount(), 0);
    EXPECT_EQ(Window(creators.created[0])->LastMode(COrqMDIFrameWnd::WM_DUAL_MASK_MODE), 0);
    // The size check comes before any mask is made, so a refused pair leaves the first window
    // unchanged.
    EXPECT_EQ(Window(creators.created[0])->masksMade, 0);

    // Of one size the first makes the mask and the second applies it.
    SImageSpec same;
    // Of the same size as the first image, so the operation can be repeated with windows 0 and 2
    // after the refusal. That it works also shows that nothing of the failed attempt is left over.
    same.id = 3;
    SendPage(frame, MakeImagePage(same));
    frame.OnCommand(COrqMDIFrameWnd::ID_DUAL_MASK, 0, nullptr);
    Window(creators.created[0])->Click(frame);
    Window(creators.created[2])->Click(frame);
    EXPECT_EQ(Window(creators.created[0])->masksMade, 1);
    EXPECT_EQ(Window(creators.created[2])->masksApplied, 1);
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
}

TEST_F(AnalysisFrame, CrossGraphOfAWindowWithItselfRunsAndAddPlotWithItselfIsRefused)
{
    CTestCreators creators({EOrqChildKind::StaticGraph, EOrqChildKind::CrossGraph});
    CTestFrame frame;
    auto line = MakeLinePage({{1, 2, 3}}, L"V", 1);
    ASSERT_TRUE(frame.CreateGraphWindow(*line));
    ASSERT_EQ(creators.created.size(), 1u);
    CTestChild* graph = Window(creators.created[0]);

    frame.OnCommand(COrqMDIFrameWnd::ID_CROSS_GRAPH, 0, nullptr);
    EXPECT_EQ(graph->LastMode(COrqMDIFrameWnd::WM_CROSS_GRAPH_MODE), 1);
    // Clicking the same window twice is meant: for a cross graph it counts as both the first and
    // the second choice, and its page is used for both axes.
    graph->Click(frame);
    graph->Click(frame);
    ASSERT_EQ(creators.created.size(), 2u);
    EXPECT_EQ(creators.created[1].kind, EOrqChildKind::CrossGraph);
    EXPECT_EQ(creators.created[1].pages.size(), 2u);
    EXPECT_EQ(creators.created[1].title, graph->windowTitle().toStdWString());
    EXPECT_EQ(frame.GetOperation(), Op::None);
    EXPECT_TRUE(m_dialogs.Calls().empty());

    frame.OnCommand(COrqMDIFrameWnd::ID_ADD_PLOT, 0, nullptr);
    graph->Click(frame);
    graph->Click(frame);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, Catalogue(COrqMDIFrameWnd::IDS_SAME_WINDOW));
    // The refusal comes before any page is passed on, and it ends the operation just as a success
    // would.
    EXPECT_TRUE(graph->added.empty());
    EXPECT_EQ(frame.GetOperation(), Op::None);

    // Of two graphs with other units, each unit is told; of matching ones the pages are added.
    struct Case {
        const wchar_t* xUnits;
        const wchar_t* yUnits;
        const wchar_t* message;
    };
    // The first graph has V and A as its units. The first case differs in x only, the second in y
    // only, and the third in neither, so each message can come from just one check.
    const Case cases[] = {{L"s", L"A", L"Pages with different x units cannot be combined"},
                          {L"V", L"N", L"Pages with different Y units cannot be combined"},
                          {L"V", L"A", nullptr}};
    uint8_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xUnits);
        auto other = MakeLinePage({{4, 5, 6}}, c.xUnits, id++, 0, c.yUnits);
        ASSERT_TRUE(frame.CreateGraphWindow(*other));
        CTestChild* second = Window(creators.created.back());
        // Counted anew in each round, because the refusals of the earlier cases are still in the
        // recorder.
        const size_t told = m_dialogs.Calls().size();
        frame.OnCommand(COrqMDIFrameWnd::ID_ADD_PLOT, 0, nullptr);
        graph->Click(frame);
        second->Click(frame);
        if (c.message != nullptr) {
            ASSERT_EQ(m_dialogs.Calls().size(), told + 1);
            EXPECT_EQ(m_dialogs.Calls().back().text, c.message);
            EXPECT_TRUE(graph->added.empty());
        } else {
            EXPECT_EQ(m_dialogs.Calls().size(), told);
            ASSERT_EQ(graph->added.size(), 1u);
            // The window clicked first receives the page of the one clicked second, and it is the
            // very page and not a copy.
            EXPECT_EQ(graph->added[0], second->GetPage());
        }
    }
}

TEST_F(AnalysisFrame, TheCommandsFollowTheActiveWindowAndThePendingOperation)
{
    CTestCreators creators({EOrqChildKind::ImageWindow, EOrqChildKind::StaticGraph});
    CTestFrame frame;
    frame.show();
    // The actions' states are worked out by UpdateFrameCommands, so it has to run before each
    // look; without it the answer would be that of the last update.
    auto enabled = [&](UINT id) {
        frame.UpdateFrameCommands();
        return frame.GetFrameAction(id)->isEnabled();
    };
    EXPECT_FALSE(enabled(COrqMDIFrameWnd::ID_IMAGE_EXPORT));
    EXPECT_FALSE(enabled(COrqMDIFrameWnd::ID_CROSS_GRAPH));
    SImageSpec spec;
    SendPage(frame, MakeImagePage(spec));
    // The commands go by the active subwindow, so the test sets it explicitly instead of relying
    // on which window was opened last.
    frame.GetMDIClient()->setActiveSubWindow(Window(creators.created[0]));
    EXPECT_TRUE(enabled(COrqMDIFrameWnd::ID_IMAGE_EXPORT));
    EXPECT_TRUE(enabled(COrqMDIFrameWnd::ID_DRAW_CHART_PLOT));
    EXPECT_TRUE(enabled(COrqMDIFrameWnd::ID_IMAGE_PROCESSING));
    EXPECT_FALSE(enabled(COrqMDIFrameWnd::ID_CROSS_GRAPH));
    // One image is open at this point, which is not enough to offer the scaled sum.
    EXPECT_FALSE(enabled(COrqMDIFrameWnd::ID_IMAGE_SUM));

    auto line = MakeLinePage({{1, 2, 3}}, L"V", 1);
    ASSERT_TRUE(frame.CreateGraphWindow(*line));
    frame.GetMDIClient()->setActiveSubWindow(Window(creators.created[1]));
    // A single graph window is enough here, in keeping with the rule that a window can be crossed
    // with itself.
    EXPECT_TRUE(enabled(COrqMDIFrameWnd::ID_CROSS_GRAPH));
    EXPECT_FALSE(enabled(COrqMDIFrameWnd::ID_DRAW_CHART_PLOT));
    frame.OnCommand(COrqMDIFrameWnd::ID_CROSS_GRAPH, 0, nullptr);
    // While an operation waits for its windows, neither its own command nor image processing can
    // be started on top of it.
    EXPECT_FALSE(enabled(COrqMDIFrameWnd::ID_CROSS_GRAPH));
    EXPECT_FALSE(enabled(COrqMDIFrameWnd::ID_IMAGE_PROCESSING));
    // The operation's prompt shows in its pane while a window is active.
    const CCustomStatusBar* bar = frame.GetCustomStatusBar();
    EXPECT_EQ(bar->GetPaneText(bar->CommandToIndex(COrqMDIFrameWnd::ID_INDICATOR_MESSAGE)),
              Catalogue(COrqMDIFrameWnd::IDS_PROMPT_FIRST));
    // The message ends the operation from outside: the windows are told to leave the mode, and the
    // command becomes available again.
    SendPrivateMessage(&frame, COrqMDIFrameWnd::WM_CANCEL_CROSS_GRAPH, 0, 0);
    EXPECT_EQ(frame.GetOperation(), Op::None);
    EXPECT_EQ(Window(creators.created[1])->LastMode(COrqMDIFrameWnd::WM_CROSS_GRAPH_MODE), 0);
    EXPECT_TRUE(enabled(COrqMDIFrameWnd::ID_CROSS_GRAPH));

    // Hiding a bar unchecks its command.
    frame.OnCommand(COrqMDIFrameWnd::ID_TOOLBAR_TOOLS, 0, nullptr);
    // The check mark is brought up to date with the bar's visibility here and not by the command
    // itself.
    frame.UpdateFrameCommands();
    EXPECT_FALSE(frame.GetToolBar(COrqMDIFrameWnd::ID_TOOLS_TOOLBAR)->isVisible());
    EXPECT_FALSE(frame.GetFrameAction(COrqMDIFrameWnd::ID_TOOLBAR_TOOLS)->isChecked());
}

TEST_F(AnalysisFrame, PrintingAnImageAsksWhetherThePageInformationGoesWithIt)
{
    CTestCreators creators({EOrqChildKind::ImageWindow});
    CTestFrame frame;
    frame.show();
    SImageSpec spec;
    SendPage(frame, MakeImagePage(spec));
    frame.GetMDIClient()->setActiveSubWindow(Window(creators.created[0]));
    // Answers are used in order: the first goes to the question about the page information, the
    // second cancels the print dialog, so nothing is printed.
    m_dialogs.Answer(IDNO);
    m_dialogs.Answer(IDCANCEL);   // the print dialog
    frame.OnCommand(CKyvMDIFrameWnd::ID_FILE_PRINT, 0, nullptr);
    ASSERT_GE(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, Catalogue(COrqMDIFrameWnd::IDS_PRINT_PAGE_INFO));
    EXPECT_EQ(m_dialogs.Calls()[0].caption, Catalogue(COrqMDIFrameWnd::IDS_PRINT_PAGE_INFO_CAPTION));
    // A refusal reaches the window as 0. The field starts at -1, so this also proves that the
    // window was told before the print dialog was cancelled.
    EXPECT_EQ(Window(creators.created[0])->printPageInfo, 0);
}

// Unlike the dual mask, a difference in size is only reported here; the view opens all the same.
// The icon is taken from the first window clicked and the colours from the second.
TEST_F(AnalysisFrame, ADual3DViewOfOtherSizesIsToldAndStillOpensInTheSecondWindowsColours)
{
    CTestCreators creators({EOrqChildKind::ImageWindow, EOrqChildKind::Dual3DView});
    CTestFrame frame;
    SImageSpec small;
    SImageSpec large;
    // The differing width brings up the message. Scan 2 marks the first window, so icon 0x2526 on
    // the view shows which of the two it was taken from.
    large.width = 6;
    large.scan = 2;
    SendPage(frame, MakeImagePage(large));
    SendPage(frame, MakeImagePage(small));
    SOrqDisplayColors colours;
    colours.nColorCount = 33;
    // Just the second window offers colours, so the 33 found in the view's request can have come
    // from no other.
    Window(creators.created[1])->shownColors = colours;
    frame.OnCommand(COrqMDIFrameWnd::ID_3D_DUAL, 0, nullptr);
    EXPECT_EQ(frame.GetOperationMessage(), Catalogue(COrqMDIFrameWnd::IDS_PROMPT_3D_FIRST));
    Window(creators.created[0])->Click(frame);
    EXPECT_EQ(frame.GetOperationMessage(), Catalogue(COrqMDIFrameWnd::IDS_PROMPT_3D_SECOND));
    Window(creators.created[1])->Click(frame);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, Catalogue(COrqMDIFrameWnd::IDS_3D_DUAL_SIZES));
    ASSERT_EQ(creators.created.size(), 3u);
    const SCreated& view = creators.created[2];
    EXPECT_EQ(view.kind, EOrqChildKind::Dual3DView);
    EXPECT_EQ(view.title, L" 3DView Window ");
    EXPECT_EQ(view.icon, 0x2526u);
    EXPECT_EQ(view.colors.nColorCount, 33);
    ASSERT_EQ(view.pages.size(), 2u);
    EXPECT_EQ(view.pages[0]->GetPageData()[5], Window(creators.created[0])->GetPage()->GetPageData()[5]);
    EXPECT_EQ(frame.GetOperation(), Op::None);
}

TEST_F(AnalysisFrame, TheActiveImageGivesA3DViewAndAChartPlotBesideIt)
{
    CTestCreators creators({EOrqChildKind::ImageWindow, EOrqChildKind::View3D, EOrqChildKind::ChartPlot});
    CTestFrame frame;
    frame.show();
    struct Case {
        int scan;
        UINT icon;
    };
    for (const Case& c : {Case{0, 0x2522}, Case{1, 0x2520}, Case{2, 0x2526}, Case{3, 0x2524}}) {
        SCOPED_TRACE(c.scan);
        SImageSpec spec;
        spec.scan = c.scan;
        spec.label = L"Height";
        SendPage(frame, MakeImagePage(spec));
        CTestChild* image = Window(creators.created.back());
        frame.GetMDIClient()->setActiveSubWindow(image);
        frame.OnCommand(COrqMDIFrameWnd::ID_DRAW_3D_VIEW, 0, nullptr);
        EXPECT_EQ(creators.created.back().kind, EOrqChildKind::View3D);
        EXPECT_EQ(creators.created.back().icon, c.icon);
        EXPECT_EQ(creators.created.back().title, L" Height");
        // Both commands work on the active window. The image is activated again because a new 3D
        // view has been opened since.
        frame.GetMDIClient()->setActiveSubWindow(image);
        frame.OnCommand(COrqMDIFrameWnd::ID_DRAW_CHART_PLOT, 0, nullptr);
        const SCreated& plot = creators.created.back();
        EXPECT_EQ(plot.kind, EOrqChildKind::ChartPlot);
        // The plot is placed relative to its image, 40 pixels right and 40 down, so this holds
        // wherever the image itself was put.
        EXPECT_EQ(Window(plot)->pos(), image->pos() + QPoint(40, 40));
    }
}

// Closing a window that is already chosen would leave the operation with a selection that no
// longer exists, so the frame refuses it and says which operation is the reason. Windows not
// chosen may close in the meantime.
TEST_F(AnalysisFrame, ASelectedWindowCannotCloseWhileItsOperationWaits)
{
    CTestCreators creators({EOrqChildKind::ImageWindow});
    CTestFrame frame;
    SImageSpec spec;
    SendPage(frame, MakeImagePage(spec));
    SendPage(frame, MakeImagePage(spec));
    struct Case {
        UINT command;
        const wchar_t* name;
    };
    const Case cases[] = {{COrqMDIFrameWnd::ID_IMAGE_SUM, L"Image Scaled sum Analyse"},
                          {COrqMDIFrameWnd::ID_IMAGE_DIFFERENCE, L"Image Difference Analyse"},
                          {COrqMDIFrameWnd::ID_2D_HISTOGRAM, L"Histogram Analyse"},
                          {COrqMDIFrameWnd::ID_DUAL_MASK, L"Dual Mask Image Mode"},
                          {COrqMDIFrameWnd::ID_3D_DUAL, L"3-D Dual Mode"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        frame.OnCommand(c.command, 0, nullptr);
        // One click of the two needed: the window is selected and the operation still waits for
        // the second.
        Window(creators.created[0])->Click(frame);
        // Filled beforehand to show that the text is replaced on refusal. The same variable must
        // come back empty when closing is allowed.
        std::wstring message = L"left over";
        EXPECT_EQ(frame.CanUnload(Window(creators.created[0])->GetListPosition(), message), 0);
        EXPECT_EQ(message, std::wstring(L"This window will not be closed now,\nsince it is selected for ") + c.name);
        EXPECT_EQ(frame.CanUnload(Window(creators.created[1])->GetListPosition(), message), 1);
        EXPECT_TRUE(message.empty());
        // Cancelling drops the selection, which is what makes the window closable again and lets
        // the next case start from nothing.
        frame.CancelOperation();
        EXPECT_EQ(frame.CanUnload(Window(creators.created[0])->GetListPosition(), message), 1);
    }
}

TEST_F(AnalysisFrame, OpenCrossGraphWindowRefusesOtherXUnitsAndOpensCopiesOfEqualOnes)
{
    CTestCreators creators({EOrqChildKind::GraphFrameCrossGraph});
    CTestFrame frame;
    auto x = MakeLinePage({{1, 2, 3}}, L"V", 1);
    auto time = MakeLinePage({{4, 5, 6}}, L"s", 2);
    auto y = MakeLinePage({{7, 8, 9}}, L"V", 3);
    // Volts against seconds: the x units have to agree, so the call returns 0 after one message
    // and asks for no window.
    EXPECT_EQ(frame.OpenCrossGraphWindow(x.get(), time.get()), 0);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Cross Graph of pages with different x axis is not possible");
    EXPECT_TRUE(creators.created.empty());

    EXPECT_EQ(frame.OpenCrossGraphWindow(x.get(), y.get()), 1);
    ASSERT_EQ(creators.created.size(), 1u);
    const SCreated& made = creators.created[0];
    EXPECT_EQ(made.title, L"Cross Graph Window");
    ASSERT_EQ(made.pages.size(), 2u);
    // The window gets copies, because the originals stay with the caller, here the unique pointers
    // of this test. The values checked next show that the data went along.
    EXPECT_NE(made.pages[0], x.get());
    EXPECT_NE(made.pages[1], y.get());
    EXPECT_EQ(made.pages[0]->GetPageData()[2], 3);
    EXPECT_EQ(made.pages[1]->GetPageData()[0], 7);
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
}

TEST_F(AnalysisFrame, TheModelessDialogsAreTheFramesAndAFailedOneIsTold)
{
    CTestFrame frame;
    // Without a creator of its kind (the program registers both dialogs') none is made.
    RegisterOrqChildCreator(EOrqChildKind::FourierParamsDlg, {});
    RegisterOrqChildCreator(EOrqChildKind::AutoCorrelateDlg, {});
    EXPECT_FALSE(frame.CreateCursorModeFourierModelessDlg());
    EXPECT_FALSE(frame.CreateAutoCorrelateModelessDlg(nullptr));
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, Catalogue(COrqMDIFrameWnd::IDS_FOURIER_DLG_FAILED));
    EXPECT_EQ(m_dialogs.Calls()[1].text, Catalogue(COrqMDIFrameWnd::IDS_AUTOCORRELATE_DLG_FAILED));

    CTestCreators creators({EOrqChildKind::FourierParamsDlg, EOrqChildKind::AutoCorrelateDlg});
    ASSERT_TRUE(frame.CreateCursorModeFourierModelessDlg());
    // The second call finds the dialog already there and reports success without asking for
    // another, hence one record after two calls.
    ASSERT_TRUE(frame.CreateCursorModeFourierModelessDlg());
    EXPECT_EQ(creators.created.size(), 1u);
    QPointer<QWidget> fourier = frame.GetFourierParamsDlg();
    ASSERT_FALSE(fourier.isNull());
    // The frame is the parent, so the dialog goes when the frame does, yet it remains a window of
    // its own and not a widget inside the frame.
    EXPECT_EQ(fourier->parentWidget(), &frame);
    EXPECT_TRUE(fourier->isWindow());
    frame.ShowHideCursorModeFourierModelessDlg(TRUE);
    EXPECT_TRUE(fourier->isVisible());
    frame.DestroyCursorModeFourierDlgModeless();
    // Checked without running deferred deletions, so the dialog has to be deleted by the time the
    // call returns.
    EXPECT_TRUE(fourier.isNull());

    // Only its owner (or nobody in particular) ends the auto-correlation dialog.
    QWidget owner;
    QWidget other;
    ASSERT_TRUE(frame.CreateAutoCorrelateModelessDlg(&owner));
    ASSERT_EQ(creators.created.size(), 2u);
    // A request from someone other than the owner is ignored. The next creation call therefore
    // finds the old dialog and the number of records stays at 2.
    frame.DestroyAutoCorrelateModelessDlg(&other);
    EXPECT_TRUE(frame.CreateAutoCorrelateModelessDlg(&owner));
    EXPECT_EQ(creators.created.size(), 2u);
    frame.DestroyAutoCorrelateModelessDlg(&owner);
    // Now the owner has ended the dialog, so this call has to make a new one, the third record. It
    // has no owner and is ended below with a null one.
    EXPECT_TRUE(frame.CreateAutoCorrelateModelessDlg(nullptr));
    EXPECT_EQ(creators.created.size(), 3u);
    frame.DestroyAutoCorrelateModelessDlg(nullptr);
    EXPECT_EQ(m_dialogs.Calls().size(), 2u);
}

// ---- closing and the other programs ----

class AnalysisFrameOnTheBus : public AnalysisFrame {
protected:
    AnalysisFrameOnTheBus()
    {
        // The variable is changed for the whole process, so its old value is copied first; the
        // text getenv returns may not survive the setenv that follows.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_oldRuntime = old;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        // Both ends are opened after the variable is set, so they meet in the temporary folder and
        // not on the user's own bus. m_bus serves the frame, and m_peer plays the main program.
        EXPECT_EQ(m_bus.Open("LumoOrq"), 0);
        EXPECT_EQ(m_peer.Open("Lumo"), 0);
        COrqWrapper::GetInstance()->SetDesktopBus(&m_bus);
    }
    ~AnalysisFrameOnTheBus() override
    {
        // The wrapper keeps a plain pointer to the bus, so it is taken back before the bus is
        // closed and destroyed.
        COrqWrapper::GetInstance()->SetDesktopBus(nullptr);
        m_bus.Close();
        m_peer.Close();
        // An absent variable and an empty one are different things: without an old value the
        // variable is removed rather than set to nothing.
        if (m_oldRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    // The names the peer received so far.
    std::vector<std::wstring> PeerHeard()
    {
        // Receiving empties the queue, so a second call reports only what has arrived since the
        // first.
        std::vector<std::wstring> names;
        while (std::optional<platform::DesktopMessage> message = m_peer.Receive())
            names.push_back(message->name);
        return names;
    }

    lumo_test::TestFolder m_runtime{"orq-runtime"};
    std::optional<std::string> m_oldRuntime;
    platform::DesktopBus m_bus;
    platform::DesktopBus m_peer;
};

TEST_F(AnalysisFrameOnTheBus, ClosingAttachedAsksAndTellsTheMainProgramOnce)
{
    CTestFrame frame;
    frame.SetAttached(TRUE);
    frame.show();
    m_dialogs.Answer(IDNO);
    // A "no" leaves the frame as it was: visible, not marked as closing, and with nothing sent to
    // the main program.
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.IsClosing());
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, Catalogue(COrqMDIFrameWnd::IDS_CLOSE_QUESTION));
    EXPECT_TRUE(PeerHeard().empty());

    m_dialogs.Answer(IDYES);
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(frame.IsClosing());
    // Comparing the whole list, not just searching it, shows that the message was sent once and
    // that no other came with it.
    EXPECT_EQ(PeerHeard(), std::vector<std::wstring>{CAppPrefPersistence::ORQ_CLOSED_MESSAGE});
}

TEST_F(AnalysisFrameOnTheBus, TheMainProgramsCloseRequestDetachesAndTheLaterCloseBroadcastsNothing)
{
    CTestFrame frame;
    frame.SetAttached(TRUE);
    frame.show();
    ASSERT_EQ(m_peer.Broadcast(CAppPrefPersistence::LUMO_CLOSE_ORQ_MESSAGE, 0, 0), 1);
    // The request is handled in the event loop. Waiting this way runs the loop until the frame has
    // detached, for five seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.IsAttached() == FALSE; }, 5000));
    EXPECT_TRUE(frame.isVisible());
    m_dialogs.Answer(IDYES);
    EXPECT_TRUE(frame.close());
    // The main program asked for the detachment itself, so a later close by the user has nothing
    // to report to it.
    EXPECT_TRUE(PeerHeard().empty());
}

TEST_F(AnalysisFrameOnTheBus, TheColourTableReloadRereadsThePreferencesAndTellsTheWindows)
{
    CTestFrame frame;
    CModifiedLog log;
    frame.AddListener(CMutationEvent::DOMDataModified, &log, FALSE, FALSE);
    CAppPrefPersistence::GetInstance().SetConfFile(L"");
    ASSERT_EQ(m_peer.Broadcast(CAppPrefPersistence::CLUT_RELOAD_MESSAGE, 0, 0), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log.ids.empty(); }, 5000));
    // Exactly one identifier: a reload notifies the listeners once.
    EXPECT_EQ(log.ids, std::vector<UINT>{NDataModified::ColourTablesReloaded});
    EXPECT_EQ(CAppPrefPersistence::GetInstance().GetConfFile(), (m_program / "OrqConf.xml").wstring());
    // The log is declared after the frame and so is destroyed before it; it has to be unregistered
    // while it still exists.
    frame.RemoveListener(CMutationEvent::DOMDataModified, &log, FALSE, FALSE);
}

// ---- the browser, dropped files and the bars' state ----

TEST_F(AnalysisFrame, APageGraphsSaveReachesTheBrowserWithItsPath)
{
    CTestCreators creators({EOrqChildKind::Browser});
    CTestFrame frame;
    frame.OnCommand(COrqMDIFrameWnd::ID_FILE_BROWSE, 0, nullptr);
    ASSERT_EQ(creators.created.size(), 1u);
    EXPECT_EQ(creators.created[0].title, L"Browser");
    const std::wstring path = L"/data/saved.wz4";
    // The path is only lent for the length of the call. The browser window keeps its own copy,
    // which is what the check below reads.
    SendPrivateMessage(&frame, COrqMDIFrameWnd::WM_PAGE_SAVED_TO_NEW_FILE, reinterpret_cast<WPARAM>(path.c_str()), 0);
    const CTestChild* browser = Window(creators.created[0]);
    ASSERT_FALSE(browser->messages.empty());
    EXPECT_EQ(browser->messages.back().message, COrqMDIFrameWnd::WM_PAGE_SAVED_TO_NEW_FILE);
    EXPECT_EQ(browser->messages.back().text, path);
    // A second browse restores the one there is.
    frame.OnCommand(COrqMDIFrameWnd::ID_ORQ_FILE_BROWSE, 0, nullptr);
    // The other browse command was used this time, so the rule of one browser per frame holds for
    // both.
    EXPECT_EQ(creators.created.size(), 1u);
}

TEST_F(AnalysisFrame, ADroppedSessionIsReadAndOnlyTheFirstOfSeveralFilesCounts)
{
    CTestCreators creators({EOrqChildKind::Browser});
    CTestFrame frame;
    frame.show();
    auto drop = [&](const QStringList& files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls.push_back(QUrl::fromLocalFile(file));
        mime.setUrls(urls);
        // The drag enters before it drops, as in a real one, so the frame can accept it first. The
        // events are sent directly and handled before the local mime data goes out of scope.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frame, &enter);
        QDropEvent event(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frame, &event);
    };
    // The extension is in capitals to show that its case does not matter.
    drop({QStringLiteral("/data/A.XMS")});
    EXPECT_EQ(frame.sessionsRead, std::vector<std::wstring>{L"/data/A.XMS"});
    // The first file decides alone: it is of a kind the frame does not open, and the session after
    // it is not tried in its place.
    drop({QStringLiteral("/data/notes.txt"), QStringLiteral("/data/B.xml")});
    EXPECT_EQ(frame.sessionsRead.size(), 1u);
    EXPECT_TRUE(creators.created.empty());
    drop({QStringLiteral("/data/scan.WZ4"), QStringLiteral("/data/C.xms")});
    EXPECT_EQ(frame.sessionsRead.size(), 1u);
    ASSERT_EQ(creators.created.size(), 1u);
    // A data file goes to the browser, which receives its path with a desktop prefix in front. The
    // session dropped along with it is ignored again.
    EXPECT_EQ(creators.created[0].path, L"Desktop\\My Computer\\/data/scan.WZ4");
}

TEST_F(AnalysisFrame, AFrameStartedMinimisedSavesNoBarStateUntilRestored)
{
    CTestFrame frame;
    // Set before the frame is shown. Bars of a window that has only ever been minimised have no
    // useful layout, and saving it would overwrite a good one.
    frame.SetStartedMinimised(TRUE);
    frame.setWindowState(Qt::WindowMinimized);
    frame.show();
    frame.SaveToolBarState(0);
    {
        // Organisation, application and format have to match what the frame uses to save, or the
        // key would be missing for the wrong reason. The block closes this object before the next
        // save.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Local AppWizard-Generated Applications", "LumoOrq");
        EXPECT_FALSE(settings.contains(QStringLiteral("OrqToolBarPersistence0/State")));
    }
    frame.setWindowState(Qt::WindowNoState);
    // Restoring the window clears the mark by itself, and from then on saving works as usual.
    EXPECT_FALSE(frame.IsStartedMinimised());
    frame.SaveToolBarState(0);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Local AppWizard-Generated Applications", "LumoOrq");
    EXPECT_TRUE(settings.contains(QStringLiteral("OrqToolBarPersistence0/State")));
}

// ---- the memory pane ----

TEST_F(AnalysisFrame, MemoryAboveTheSafeLevelTurnsThePaneToItsWarningMode)
{
    CTestFrame frame;
    CCustomStatusBar* bar = frame.GetCustomStatusBar();
    const int pane = bar->CommandToIndex(COrqMDIFrameWnd::ID_INDICATOR_MEMORY);
    ASSERT_GE(pane, 0);
    struct Case {
        uint64_t inUse;
        uint64_t pageFile;
        int mode;
    };
    // The figures are 2.5 GiB with 768 MiB, 2 GiB with 1 MiB, and 300 MiB with none. The first
    // stands for too much; the others come after it to show that the pane returns to normal. The
    // 64-bit type is needed because 5 << 29 does not fit a 32-bit int.
    const Case cases[] = {{(uint64_t{5} << 29), uint64_t{3} << 28, 1}, {uint64_t{1} << 31, 1 << 20, 0}, {300u << 20, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inUse);
        frame.GetMemoryMonitor().SetSource(std::make_unique<CFixedMemory>(SProcessMemoryFigures{c.inUse, c.pageFile}));
        // Reads the source at once instead of waiting for the timer, whose period is five seconds.
        ASSERT_TRUE(frame.GetMemoryMonitor().Refresh());
        EXPECT_EQ(COrvaneGlobal::ms_sProcessMem.bLimitExceeded, c.mode == 1 ? TRUE : FALSE);
        EXPECT_EQ(bar->GetPaneMode(pane), c.mode);
        std::wstring inUse;
        std::wstring pageFile;
        GetMemoryFormatText(c.inUse, inUse);
        GetMemoryFormatText(c.pageFile, pageFile);
        EXPECT_EQ(bar->GetPaneText(pane), L"Memory: " + inUse + L", VM Usage: " + pageFile);
        // The hint belongs to the warning alone and has to be cleared with it, or it would stay on
        // a pane that looks normal.
        EXPECT_EQ(bar->GetPaneStruct(COrqMDIFrameWnd::ID_INDICATOR_MEMORY)->m_strTipText,
                  c.mode == 1 ? L"Application memory usage exceeds the safe level. Please close some Windows or Restart the "
                                L"Application"
                              : L"");
    }
    EXPECT_EQ(frame.GetMemoryMonitor().GetTimer().interval(), 5000);
    EXPECT_TRUE(frame.GetMemoryMonitor().GetTimer().isActive());
}

TEST(ProcessMemory, StatusFiguresAreReadInKilobytesAndBadTextGivesNone)
{
    // The figures are given in kB and returned in bytes: 2048 kB become 2,097,152. The page file
    // figure is the sum of RssAnon and VmSwap, 1000 + 24 = 1024 kB, and lines with other names are
    // skipped.
    const auto figures = CProcStatusMemorySource::Parse("Name:\tx\nVmRSS:\t  2048 kB\nRssAnon:\t 1000 kB\nVmSwap:\t24 kB\n");
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->ullMemoryInUse, 2048u * 1024);
    EXPECT_EQ(figures->ullPageFileUsage, 1024u * 1024);
    // Three ways to get no result: a value that is not a number, a name that merely begins like
    // the right one, and a number too large for 64 bits.
    EXPECT_FALSE(CProcStatusMemorySource::Parse("VmRSS: lots\n"));
    EXPECT_FALSE(CProcStatusMemorySource::Parse("VmRSSx: 12 kB\n"));
    EXPECT_FALSE(CProcStatusMemorySource::Parse("VmRSS: 99999999999999999999 kB\n"));
    // Reads the status of the running test process itself, so it checks that the real text can be
    // parsed and not just the sample above.
    EXPECT_TRUE(CProcStatusMemorySource().Read());
}

}  // namespace orq_frame_test
