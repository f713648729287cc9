// The analysis frame's session files: what a save writes and copies, what a failed save leaves,
// and the windows a read makes through the creator table.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QSettings>

#include "orvane/analysis/BrowserPrefDlg.h"
#include "orvane/analysis/BrowserSettingsDlg.h"
#include "orvane/analysis/OrqBrowserWindow.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/controls/Guid.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/OrqGraphSessions.h"
#include "orvane/frames/OrqTracelSessions.h"
#include "orvane/frames/OrqWndSessions.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Files.h"

namespace orq_session_file_test {

using analysis_pages::CFixtureFile;
using analysis_pages::MakeImagePage;
using analysis_pages::MakeLinePage;
using analysis_pages::SImageSpec;
namespace fs = std::filesystem;

// Reads in binary so that a byte-for-byte comparison also covers line endings. A file that can't
// be opened gives an empty string, so comparing with non-empty text also proves that the file
// exists.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// line can read it. Binary mode keeps the \r\n of the session texts as typed on every platform.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Decodes the file as UTF-8, the encoding the checks on written session files assume, and gives
// wide text because the searches below use wide literals.
std::wstring WText(const fs::path& path)
{
    const std::string bytes = Bytes(path);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdWString();
}

// Gives the page's GUID in the text form CGuid::Convert makes. The same form goes into the
// hand-written PageID attributes and into the records of CSessionChild, so a page can be matched
// by plain string comparison.
std::wstring PageIdOf(const CKyvPage& page)
{
    GUID id;
    page.GetPageId(id);
    std::wstring text;
    CGuid::Convert(id, text);
    return text;
}

// Stands for an analysis window: its record names its page's file and GUID; the record it is
// restored from is kept.
class CSessionChild : public COrvaneMDIChildWnd, public IOrqChildWindow, public IOrqBrowserWindow {
public:
    // Takes over the pages, which then live as long as the window. The serial is used only to give
    // the window GUIDs in image records different last digits.
    CSessionChild(EOrqChildKind kind, std::vector<std::unique_ptr<CKyvPage>> pages, int serial)
        : m_kind(kind), m_pages(std::move(pages)), m_nSerial(serial)
    {
        setWidget(new QWidget);
    }
    EOrqChildKind GetOrqChildKind() const override { return m_kind; }
    int GetListPosition() const override { return m_nPosition; }
    void SetListPosition(int position) override { m_nPosition = position; }
    // Gives the first page only, so a window over two pages is represented by its first one. A
    // window made without pages, such as a browser, gives null, and callers have to check for
    // that.
    CKyvPage* GetPage() override { return m_pages.empty() ? nullptr : m_pages.front().get(); }
    BOOL IsPageModified() const override { return modified; }
    // Counts the call and reports success, but leaves the modified flag set. The counter shows
    // which of several windows of one page was asked to save, and how often.
    BOOL SaveModifiedPage() override
    {
        ++saves;
        return TRUE;
    }

    // Builds a new record for the window's kind and returns it with one reference already taken,
    // which the caller has to release. Kinds without a case of their own, such as the 3D views and
    // cross graphs, give null. A window without a page gives a record with empty file name and
    // GUID.
    CKyvDataNode* GetSession() override
    {
        CKyvPage* page = GetPage();
        std::wstring path;
        if (page != nullptr)
            page->GetPath(path);
        const std::wstring id = page != nullptr ? PageIdOf(*page) : std::wstring();
        CKyvDataNode* made = nullptr;
        switch (m_kind) {
        case EOrqChildKind::ImageWindow: {
            auto* record = new COrqImgWndSession();
            record->m_strFileName = path;
            record->m_strPageID = id;
            // The modulo keeps the last group at twelve digits, so the text stays a well-formed
            // GUID: serial 3 ends in ...0003, and serial 12 ends in ...0002. The GUIDs differ for
            // the first ten windows and then repeat.
            record->m_strWindowGuid = L"{00000000-0000-0000-0000-00000000000" + std::to_wstring(m_nSerial % 10) + L"}";
            record->m_nCursorMode = cursorMode;
            made = record;
            break;
        }
        case EOrqChildKind::StaticGraph: {
            auto* record = new COrqGraphWndSession();
            record->m_strFileName = path;
            record->m_strPageID = id;
            made = record;
            break;
        }
        case EOrqChildKind::GraphFrame: {
            auto* record = new COrqTracelWndSession();
            record->m_strFileName = path;
            record->m_strPageID = id;
            made = record;
            break;
        }
        case EOrqChildKind::Browser: {
            auto* record = new COrqBrowserSession();
            // A fixed folder, the same one the tests pass to OpenBrowser, so the path that comes
            // back after a read can be compared with it.
            record->m_strDirectory = L"/data";
            made = record;
            break;
        }
        default: break;
        }
        // The reference is taken here once for all the cases, and only when a record was made.
        if (made != nullptr)
            made->AddRef();
        return made;
    }
    // Keeps the element name for any record, and the file name only for image, graph and tracel
    // records. For other records, such as those of cross graphs, restoredFile keeps its earlier
    // value, which is empty in a new window.
    void SetSession(CKyvDataNode& record) override
    {
        restoredFrom = record.GetNodeName();
        if (auto* image = dynamic_cast<COrqImgWndSession*>(&record))
            restoredFile = image->m_strFileName;
        if (auto* graph = dynamic_cast<COrqGraphWndSession*>(&record))
            restoredFile = graph->m_strFileName;
        if (auto* tracel = dynamic_cast<COrqTracelWndSession*>(&record))
            restoredFile = tracel->m_strFileName;
    }

    // As the browser: the folders it was told to refresh.
    void UpdateBrowserSettings(BOOL) override {}
    void BrowserFileAdded(const std::wstring&) override {}
    void UpdateBrowserThumbNail(CKyvPage*) override {}
    void UpdateBrowserDefaultSavePath() override {}
    void UpdateBrowserTempPath() override {}
    // Keeps the folder only when both flags are set, so a refresh for a settings change alone or a
    // path change alone does not show up in refreshedPaths.
    void UpdateBrowserPath(BOOL settingsChanged, BOOL pathChanged, const std::wstring& folder) override
    {
        if (settingsChanged != FALSE && pathChanged != FALSE)
            refreshedPaths.push_back(folder);
    }

    // Set directly by a test to make the window count as unsaved; IsPageModified hands it to the
    // frame.
    BOOL modified = FALSE;
    int saves = 0;
    std::vector<std::wstring> refreshedPaths;
    int cursorMode = 0;
    std::wstring restoredFrom;
    std::wstring restoredFile;

private:
    EOrqChildKind m_kind;
    std::vector<std::unique_ptr<CKyvPage>> m_pages;
    int m_nSerial;
    int m_nPosition = -1;
};

// One window the frame asked for. The page pointers don't own anything: the window owns the pages,
// so they may be followed only while it lives. The QPointer turns null when the window is deleted,
// which is how the tests see that a window is gone.
struct SMade {
    EOrqChildKind kind;
    std::wstring path;
    std::vector<CKyvPage*> pages;
    QPointer<CSessionChild> window;
};

// Registers a creator for each listed kind, so that any such window the frame opens becomes a
// CSessionChild and is noted in creation order. The registrations are global, so they last exactly
// as long as this object.
class CSessionCreators {
public:
    static constexpr EOrqChildKind kKinds[] = {
        EOrqChildKind::ImageWindow, EOrqChildKind::View3D,     EOrqChildKind::Dual3DView,
        EOrqChildKind::StaticGraph, EOrqChildKind::SpectrumWindow, EOrqChildKind::CrossGraph,
        EOrqChildKind::GraphFrame,  EOrqChildKind::GraphFrameCrossGraph, EOrqChildKind::Browser};
    CSessionCreators()
    {
        for (const EOrqChildKind kind : kKinds)
            RegisterOrqChildCreator(kind, [this](SOrqChildRequest& request) -> std::unique_ptr<QWidget> {
                // The path is copied from the request before the pages are moved out of it, so the
                // note shows what the frame asked for.
                SMade made{request.kind, request.strPath, {}, {}};
                // The raw pointers have to be collected before the move into the window below.
                // Moving the unique_ptrs changes the owner but not the addresses, so the pointers
                // still hold afterwards.
                for (const auto& page : request.pages)
                    made.pages.push_back(page.get());
                // The serial is the number of windows noted so far, so the first window gets 0.
                // Clearing the list in a test starts the numbering again.
                auto window = std::make_unique<CSessionChild>(request.kind, std::move(request.pages),
                                                              static_cast<int>(created.size()));
                made.window = window.get();
                created.push_back(made);
                return window;
            });
    }
    // Empty creators replace the registered ones, because those capture this object and would
    // otherwise be called after it is gone.
    ~CSessionCreators()
    {
        for (const EOrqChildKind kind : kKinds)
            RegisterOrqChildCreator(kind, {});
    }
    // The registered creators hold this object's address, so a copy would note nothing, and its
    // destructor would take away the creators of the original.
    CSessionCreators(const CSessionCreators&) = delete;
    CSessionCreators& operator=(const CSessionCreators&) = delete;
    std::vector<SMade> created;
};

// Gives each test fresh folders, a program folder of its own, recorded dialogs and the creators
// above. The frames most tests use are locals of the test body, so they are destroyed before these
// members and can still use them while closing.
class SessionFile : public ::testing::Test {
protected:
    SessionFile()
    {
        InitOrvane();
        // Sends user settings in INI format to the test's own folder. QSettings::setPath doesn't
        // affect QSettings objects that already exist, so it has to run before the test body opens
        // any.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        // The selection is a singleton that outlives a test, so a pick left by an earlier one
        // would otherwise carry over into this one.
        COrqTwoWindowSelection::GetInstance().Clear();
    }
    // The write limit is static and would outlast the test. Lifting it here also covers a test
    // that an ASSERT ends while a limit is in force.
    ~SessionFile() override { platform::AtomicFile::SetWriteLimitForTesting(std::nullopt); }

    // The file's page as a window keeps it: same GUID, same file.
    static std::unique_ptr<CKyvPage> Same(const CFixtureFile& file, std::size_t index)
    {
        // The copy belongs to the caller, while the file object keeps its own page. Thus several
        // windows can each own a page with the same identity, and the original stays there to
        // compare with.
        return std::unique_ptr<CKyvPage>(file.Read(index)->GetCopy(CKyvPage::kCopySameIdentity));
    }
    static void SendPage(COrqMDIFrameWnd& frame, std::unique_ptr<CKyvPage> page)
    {
        // A message parameter can't carry a unique_ptr, so release gives up ownership here and the
        // receiving frame has to take the page over.
        SendPrivateMessage(&frame, COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(page.release()), 0);
    }
    // Messages shown, in order.
    std::vector<std::wstring> Shown() const
    {
        // The file dialog is recorded like a message box, so it takes up an entry too. Tests that
        // count or slice this list have to allow for it.
        std::vector<std::wstring> texts;
        for (const auto& call : m_dialogs.Calls())
            texts.push_back(call.text);
        return texts;
    }
    bool WasShown(const std::wstring& text) const
    {
        const auto shown = Shown();
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }
    // Saves through the frame's save command with the name the user types.
    void SaveAs(COrqMDIFrameWnd& frame, const fs::path& chosen)
    {
        // The hook plays the user typing a name and has to be in place before the save starts. It
        // captures the path by value and ignores dialogs that aren't file dialogs.
        m_dialogs.OnDialog([chosen](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog))
                files->selectFile(QString::fromStdString(chosen.string()));
        });
        // Queued ahead of the save, since the dialog is opened and answered inside that call.
        m_dialogs.Answer(IDOK);
        frame.SaveSessionFile(0);
        // Removes the hook, so that a file dialog opened later in the test doesn't get this name.
        m_dialogs.OnDialog({});
    }
    // Two image pages and a file of them.
    std::unique_ptr<CFixtureFile> ImageFile(const std::wstring& name)
    {
        SImageSpec a;
        a.width = 8;
        a.height = 6;
        a.id = 1;
        // On 8 by 6 points each value occurs once, from 0 to 57; the point at x 3, y 2 is 23. A
        // shifted or transposed page would therefore not compare equal.
        a.value = [](int x, int y) { return x + 10 * y; };
        SImageSpec b;
        b.width = 4;
        b.height = 4;
        b.id = 2;
        // These values run from 100 to 109, above any value of the first page, so a mix-up of the
        // two pages shows in the data as well as in the GUID.
        b.value = [](int x, int y) { return 100 + x * y; };
        // The fixture owns both pages, because the file object below is handed plain pointers. A
        // second call in the same test would replace them.
        m_imageA = MakeImagePage(a);
        m_imageB = MakeImagePage(b);
        return std::make_unique<CFixtureFile>(m_data, name, std::vector<CKyvPage*>{m_imageA.get(), m_imageB.get()});
    }

    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_data{"orq-session-data"};
    // A place outside the data folder. A session that still pointed at its old folder would find
    // nothing there after the move.
    lumo_test::TestFolder m_elsewhere{"orq-session-moved"};
    lumo_test::TestFolder m_settings{"orq-session-settings"};
    // Declared after the folders and the dialogs, so it is destroyed first and the creators are
    // unregistered while those still exist.
    CSessionCreators m_creators;
    std::unique_ptr<CImageDataPage> m_imageA;
    std::unique_ptr<CImageDataPage> m_imageB;
};

// More than the root element and its attributes, written before the data copies are made; less
// than a data file and than a whole session file with its preview image.
constexpr uint64_t kSessionStartRoom = 1024;

// Collects one attribute's raw text from each element of a name, in document order, by searching
// the text and not by parsing. Entities are not decoded, and a > inside an attribute value would
// end the tag early.
std::vector<std::wstring> AttributeValues(const std::wstring& xml, const std::wstring& element, const std::wstring& attribute)
{
    std::vector<std::wstring> values;
    // The space after the name keeps Browser from matching a longer element name. It also skips
    // elements without attributes, which have nothing to give.
    for (std::size_t at = xml.find(L"<" + element + L" "); at != std::wstring::npos;
         at = xml.find(L"<" + element + L" ", at + 1)) {
        const std::size_t end = xml.find(L">", at);
        // The leading space keeps FileName from matching inside SecondFileName. A hit behind the
        // tag's end belongs to a later element and is dropped, so an element lacking the attribute
        // adds no value.
        const std::size_t name = xml.find(L" " + attribute + L"=\"", at);
        if (name == std::wstring::npos || name > end)
            continue;
        // The 3 stands for the space, the equals sign and the opening quote. For FileName, which
        // has 8 letters, the value starts 11 characters after the hit.
        const std::size_t from = name + attribute.size() + 3;
        values.push_back(xml.substr(from, xml.find(L'"', from) - from));
    }
    return values;
}

TEST_F(SessionFile, ASaveWithDataFilesCopiesEachPageOnceAndTheMovedFolderOpensTheSameWindows)
{
    auto file = ImageFile(L"D.wz4");
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    frame.show();
    // Three windows over two pages: the first two share a page and so must share a copy in the
    // saved folder, while the third needs its own.
    SendPage(frame, Same(*file, 0));
    SendPage(frame, Same(*file, 0));
    SendPage(frame, Same(*file, 1));
    ASSERT_EQ(m_creators.created.size(), 3u);

    SaveAs(frame, m_data / "S.xms");
    // The user picks S.xms, and the save makes a folder S beside it that holds the session file
    // and the data copies.
    const fs::path folder = m_data / "S";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"D.wz4", "D_1.wz4", "S.xms"}));
    EXPECT_EQ(Bytes(folder / "D.wz4"), Bytes(file->Path()));
    // Each copy is the whole data file with both pages, under a numbered name for the second page.
    // The file is not split up by page.
    EXPECT_EQ(Bytes(folder / "D_1.wz4"), Bytes(file->Path()));

    const std::wstring xml = WText(folder / "S.xms");
    // The names are relative, which lets the folder be moved, and they follow the order in which
    // the windows were opened.
    EXPECT_EQ(AttributeValues(xml, L"ImageWindow", L"FileName"), (std::vector<std::wstring>{L"D.wz4", L"D.wz4", L"D_1.wz4"}));
    for (const wchar_t* attribute : {L"WindowLeft", L"WindowTop", L"WindowRight", L"WindowBottom", L"WindowState"})
        EXPECT_EQ(AttributeValues(xml, L"OrqSession", attribute).size(), 1u) << attribute;
    const std::size_t preview = xml.rfind(L"<SESSIONPREVIEWIMAGE");
    ASSERT_NE(preview, std::wstring::npos);
    // The preview has to come after all the window elements and be the last child of the root. The
    // search starts one character past the < of the preview's end tag, so the next < found is that
    // of the next tag.
    EXPECT_EQ(xml.find(L"<ImageWindow", preview), std::wstring::npos);
    EXPECT_EQ(xml.find(L"<", xml.find(L"</SESSIONPREVIEWIMAGE>", preview) + 1), xml.find(L"</OrqSession>"));
    EXPECT_TRUE(Shown().size() == 1u) << "only the file dialog";

    // The folder moved elsewhere reads back: the windows before go, the same three come.
    const fs::path moved = m_elsewhere / "S";
    // The rename leaves nothing at the old path, so the read below can only succeed with names
    // resolved against the session file's new folder.
    fs::rename(folder, moved);
    // The old windows are noted before the list is cleared, since the list is then reused for the
    // windows the read makes.
    std::vector<QPointer<CSessionChild>> before;
    for (const SMade& made : m_creators.created)
        before.push_back(made.window);
    m_creators.created.clear();
    EXPECT_EQ(frame.ReadSessionFile((moved / "S.xms").wstring()), 1);
    // Deletes put off with deleteLater run only when their events are handled. No event loop runs
    // here, so the test delivers them itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A window counts as gone when it was deleted or is merely hidden.
    for (const auto& window : before)
        EXPECT_TRUE(window.isNull() || !window->isVisible());
    ASSERT_EQ(m_creators.created.size(), 3u);
    const CKyvPage* expected[] = {file->Read(0), file->Read(0), file->Read(1)};
    const wchar_t* names2[] = {L"D.wz4", L"D.wz4", L"D_1.wz4"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SMade& made = m_creators.created[i];
        EXPECT_EQ(made.kind, EOrqChildKind::ImageWindow);
        ASSERT_EQ(made.pages.size(), 1u);
        auto* page = dynamic_cast<CImageDataPage*>(made.pages[0]);
        auto* want = dynamic_cast<const CImageDataPage*>(expected[i]);
        ASSERT_TRUE(page != nullptr && want != nullptr);
        EXPECT_EQ(PageIdOf(*page), PageIdOf(*want));
        ASSERT_EQ(page->GetPageDataSize(), want->GetPageDataSize());
        // The size is divided by 4 to get from bytes to a count of values: 48 points of the 8 by 6
        // page take up 192 bytes. The sizes are asserted equal first, so the comparison can't run
        // past the wanted page.
        EXPECT_TRUE(std::equal(page->GetPageData(), page->GetPageData() + page->GetPageDataSize() / 4,
                               const_cast<CImageDataPage*>(want)->GetPageData()));
        ASSERT_FALSE(made.window.isNull());
        EXPECT_EQ(made.window->restoredFrom, L"ImageWindow");
        EXPECT_EQ(made.window->restoredFile, names2[i]);
    }
    // Three entries and not six, so the windows closed by the read have also left the frame's map.
    EXPECT_EQ(frame.GetImageMap().size(), 3u);

    // A file without window elements closes nothing.
    WriteText(m_data / "empty.xms", "<?xml version=\"1.0\"?>\r\n<OrqSession WindowLeft=\"0\"/>\r\n");
    EXPECT_EQ(frame.ReadSessionFile((m_data / "empty.xms").wstring()), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const SMade& made : m_creators.created)
        EXPECT_FALSE(made.window.isNull());
}

TEST_F(SessionFile, ASessionWithoutWindowsHoldsTheRootAndThePreviewAndUnkeptWindowsAreLeftOut)
{
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    frame.show();
    // Static graphs of line types 1, 2, 9 and 10, and an image window without a cursor element.
    std::vector<std::unique_ptr<CKyvPage>> lines;
    for (const int type : {1, 2, 9, 10}) {
        // Adding 10 to the line type gives the pages the ids 11, 12, 19 and 20, so no two of them
        // can be taken for the same page.
        auto page = MakeLinePage({{1, 2, 3}}, L"m", static_cast<uint8_t>(10 + type));
        page->m_sPage.nLineType = type;
        ASSERT_TRUE(frame.CreateGraphWindow(*page));
    }
    SaveAs(frame, m_data / "N.xms");
    const std::wstring xml = WText(m_data / "N" / "N.xms");
    // CSessionChild makes a record for a static graph whatever its line type, so leaving these
    // graphs out is the frame's own decision.
    EXPECT_EQ(xml.find(L"<GraphWindow"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<OrqSession "), std::wstring::npos);
    EXPECT_NE(xml.find(L"<SESSIONPREVIEWIMAGE"), std::wstring::npos);
    EXPECT_EQ(xml.find(L"<Browser"), std::wstring::npos);
    EXPECT_EQ(std::count(xml.begin(), xml.end(), L'<'), 5) << "declaration, root, preview start and end, root end";
}

TEST_F(SessionFile, AStaticAndAGraphFrameCrossGraphAreEachRestoredAsTheirOwnKind)
{
    auto lineA = MakeLinePage({{1, 2, 3}}, L"m", 21);
    auto lineB = MakeLinePage({{4, 5, 6}}, L"m", 22);
    CFixtureFile file(m_data, L"L.wz4", {lineA.get(), lineB.get()});
    const std::wstring a = PageIdOf(*lineA);
    const std::wstring b = PageIdOf(*lineB);
    // Both cross graphs use the same element name. They differ in how the second page's attributes
    // are called and in the ChannelInfo child, and the read has to tell the two kinds apart by
    // that. The Unknown element has to be passed over without a window.
    const std::string text =
        "<?xml version=\"1.0\"?>\r\n<OrqSession WindowLeft=\"10\" WindowTop=\"10\" WindowRight=\"1000\" WindowBottom=\"700\">"
        "<CrossGraphWindow FileName2=\"L.wz4\" PageID2=\"" + QString::fromStdWString(b).toStdString() +
        "\" FileName=\"L.wz4\" PageID=\"" + QString::fromStdWString(a).toStdString() + "\"/>"
        "<CrossGraphWindow SecondFileName=\"L.wz4\" SecondPageID=\"" + QString::fromStdWString(b).toStdString() +
        "\" FileName=\"L.wz4\" PageID=\"" + QString::fromStdWString(a).toStdString() + "\"><ChannelInfo/></CrossGraphWindow>"
        "<GraphWindow FileName=\"L.wz4\" PageID=\"" + QString::fromStdWString(b).toStdString() + "\"/>"
        "<TracelWindow FileName=\"L.wz4\" PageID=\"" + QString::fromStdWString(a).toStdString() +
        "\"><ChannelInfo/><SectionViewGraph Source=\"1\"/><CursorMode Enabled=\"TRUE\"/></TracelWindow>"
        "<Unknown/></OrqSession>\r\n";
    WriteText(m_data / "C.xms", text);
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    EXPECT_EQ(frame.ReadSessionFile((m_data / "C.xms").wstring()), 1);
    std::vector<EOrqChildKind> kinds;
    for (const SMade& made : m_creators.created)
        kinds.push_back(made.kind);
    // The windows come in document order, and the list of four also shows that the unknown element
    // opened nothing.
    EXPECT_EQ(kinds, (std::vector<EOrqChildKind>{EOrqChildKind::CrossGraph, EOrqChildKind::GraphFrameCrossGraph,
                                                 EOrqChildKind::StaticGraph, EOrqChildKind::GraphFrame}));
    ASSERT_EQ(m_creators.created.size(), 4u);
    EXPECT_EQ(m_creators.created[0].window->restoredFrom, L"CrossGraphWindow");
    // Both pages of a cross graph arrive in one request, not in two windows.
    EXPECT_EQ(m_creators.created[0].pages.size(), 2u);
    EXPECT_EQ(m_creators.created[1].pages.size(), 2u);
    // The session names the file only as L.wz4, so the full path here shows that names are
    // resolved against the session file's folder.
    EXPECT_EQ(m_creators.created[3].path, (m_data / "L.wz4").wstring());
    EXPECT_EQ(m_creators.created[3].window->restoredFrom, L"TracelWindow");
}

TEST_F(SessionFile, AFailedSaveIntoAFolderKeepsItsFilesAndTheOldSessionAndRemovesItsCopies)
{
    auto file = ImageFile(L"D.wz4");
    const fs::path folder = m_data / "S";
    fs::create_directory(folder);
    // A file the save knows nothing about; cleaning up after a failure must not touch it.
    WriteText(folder / "notes.txt", "mine");
    const std::string old = "<?xml version=\"1.0\"?>\r\n<OrqSession/>\r\n";
    WriteText(folder / "S.xms", old);
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    frame.show();
    SendPage(frame, Same(*file, 0));

    // Room for the session's start and the data copy, not for the rest of the session file.
    const uint64_t room = fs::file_size(file->Path()) + kSessionStartRoom;
    platform::AtomicFile::SetWriteLimitForTesting(room);
    SaveAs(frame, m_data / "S.xms");
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_TRUE(WasShown(L"Disk Full. Cant save session."));
    EXPECT_EQ(Bytes(folder / "S.xms"), old);
    EXPECT_EQ(Bytes(folder / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(folder / "D.wz4"));
    // Counting the entries also catches a leftover under some other name, such as a temporary
    // file, which the check for D.wz4 alone would not show.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    EXPECT_EQ(count, 2u);

    // A folder this save made goes with it.
    platform::AtomicFile::SetWriteLimitForTesting(room);
    SaveAs(frame, m_data / "T.xms");
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_FALSE(fs::exists(m_data / "T"));
}

TEST_F(SessionFile, ADiskFullOnADataCopyIsToldAndLeavesTheOldSessionTheFolderAndNoCopy)
{
    auto file = ImageFile(L"D.wz4");
    const fs::path folder = m_data / "S";
    fs::create_directory(folder);
    WriteText(folder / "notes.txt", "mine");
    const std::string old = "<?xml version=\"1.0\"?>\r\n<OrqSession/>\r\n";
    WriteText(folder / "S.xms", old);
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    frame.show();
    SendPage(frame, Same(*file, 0));
    SendPage(frame, Same(*file, 1));

    // The session's start fits, the data copy runs out of room.
    ASSERT_GT(fs::file_size(file->Path()), kSessionStartRoom);
    const uint64_t room = kSessionStartRoom;
    // The first name leads to a folder that already exists, the second to one the save has to
    // make, so both kinds of clean-up are run.
    for (const fs::path& chosen : {m_data / "S.xms", m_data / "T.xms"}) {
        SCOPED_TRACE(chosen.string());
        const std::size_t before = Shown().size();
        platform::AtomicFile::SetWriteLimitForTesting(room);
        SaveAs(frame, chosen);
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        const auto shown = Shown();
        // Skips the messages of earlier passes and the file dialog of this one. Each pass adds two
        // entries, so the slice starts at index 1 in the first pass and at 3 in the second.
        // Exactly one message may remain, so the general disk-full text must not follow.
        const std::vector<std::wstring> messages(shown.begin() + static_cast<std::ptrdiff_t>(before) + 1, shown.end());
        EXPECT_EQ(messages, std::vector<std::wstring>{L"wz4 file copy fails. Low disk space"}) << "after the file dialog";
    }
    EXPECT_EQ(Bytes(folder / "S.xms"), old);
    EXPECT_EQ(Bytes(folder / "notes.txt"), "mine");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"S.xms", "notes.txt"})) << "the copy this save made is gone";
    EXPECT_FALSE(fs::exists(m_data / "T")) << "a folder this save made goes with it";

    // With room again the same windows save whole.
    SaveAs(frame, m_data / "S.xms");
    EXPECT_EQ(Bytes(folder / "D.wz4"), Bytes(file->Path()));
    EXPECT_EQ(Bytes(folder / "D_1.wz4"), Bytes(file->Path()));
    EXPECT_GT(fs::file_size(folder / "S.xms"), kSessionStartRoom);
}

// A file keeps one page per GUID in a group; two groups may hold pages of one GUID.
TEST_F(SessionFile, AGraphWindowWhoseGuidOccursTwiceInItsFileOpensTwoWindows)
{
    auto lineA = MakeLinePage({{1, 2, 3}}, L"m", 31);
    auto lineB = MakeLinePage({{4, 5, 6}}, L"m", 31);
    // Without a group of its own the second page would clash with the first in the file. The two
    // asserts below make sure that both pages were kept and share a GUID.
    lineB->SetGroupId(3);
    const CFixtureFile file(m_data, L"L.wz4", {lineA.get(), lineB.get()});
    ASSERT_EQ(file.Count(), 2u);
    ASSERT_EQ(PageIdOf(*file.Read(0)), PageIdOf(*file.Read(1)));

    WriteText(m_data / "G.xms", "<?xml version=\"1.0\"?>\r\n<OrqSession><GraphWindow FileName=\"L.wz4\" PageID=\"" +
                                    QString::fromStdWString(PageIdOf(*lineA)).toStdString() + "\"/></OrqSession>\r\n");
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    EXPECT_EQ(frame.ReadSessionFile((m_data / "G.xms").wstring()), 1);
    ASSERT_EQ(m_creators.created.size(), 2u);
    std::vector<int> groups;
    for (const SMade& made : m_creators.created) {
        EXPECT_EQ(made.kind, EOrqChildKind::StaticGraph);
        ASSERT_EQ(made.pages.size(), 1u);
        ASSERT_FALSE(made.window.isNull());
        EXPECT_EQ(made.window->restoredFrom, L"GraphWindow");
        EXPECT_EQ(PageIdOf(*made.pages[0]), PageIdOf(*lineA));
        groups.push_back(made.pages[0]->GetGroupId());
    }
    // Sorted because the test doesn't fix which of the two windows opens first. The groups are
    // what tells the pages apart, as their GUIDs are equal.
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<int>{2, 3})) << "each page of the GUID in its own window";
}

TEST_F(SessionFile, ThreeDViewsAreTitledWithTheFileTheLabelAndTheSlicedVoltageAndADualOneEndsTheDualPick)
{
    SImageSpec sliced;
    sliced.id = 41;
    sliced.label = L"Current";
    // Only this page has a sliced voltage, so only its titles may end in a bracketed value.
    sliced.slicedVoltage = L"1.5 V";
    SImageSpec plain;
    plain.id = 42;
    auto a = MakeImagePage(sliced);
    auto b = MakeImagePage(plain);
    const CFixtureFile file(m_data, L"V.wz4", {a.get(), b.get()});
    const std::string idA = QString::fromStdWString(PageIdOf(*a)).toStdString();
    const std::string idB = QString::fromStdWString(PageIdOf(*b)).toStdString();
    WriteText(m_data / "V.xms", "<?xml version=\"1.0\"?>\r\n<OrqSession>"
                                "<THREEDWindow FileName=\"V.wz4\" PageID=\"" + idA + "\"/>"
                                "<THREEDWindow FileName=\"V.wz4\" PageID=\"" + idB + "\"/>"
                                "<ThreeDDualWindow FileName=\"V.wz4\" PageID=\"" + idA +
                                "\" SecondFileName=\"V.wz4\" SecondPageID=\"" + idB + "\"/>"
                                "<ImageWindow FileName=\"V.wz4\" PageID=\"" + idA + "\"/></OrqSession>\r\n");
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    frame.OnCommand(COrqMDIFrameWnd::ID_3D_DUAL, 0, nullptr);   // a dual pick under way ends
    // Makes sure the pick has really begun; otherwise the check for None after the read would
    // prove nothing.
    ASSERT_EQ(frame.GetOperation(), COrqMDIFrameWnd::EOperation::Dual3D);
    EXPECT_EQ(frame.ReadSessionFile((m_data / "V.xms").wstring()), 1);
    EXPECT_EQ(frame.GetOperation(), COrqMDIFrameWnd::EOperation::None);
    std::vector<std::wstring> titles;
    for (const SMade& made : m_creators.created) {
        ASSERT_FALSE(made.window.isNull());
        titles.push_back(made.window->windowTitle().toStdWString());
    }
    // An image window of the same page names its page number as well.
    const std::wstring image = L"V/" + std::to_wstring(file.Read(0)->GetPageNum()) + L" Current (1.5 V)";
    // In the order of the elements: the sliced page, the plain page without brackets, the dual
    // view with its fixed title that names neither file nor label, and the image window.
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"V Current (1.5 V)", L"V Topography", L" 3DView Window ", image}));
}

TEST_F(SessionFile, ADataFileThatCannotBeCopiedMarksTheSessionIncomplete)
{
    auto file = ImageFile(L"D.wz4");
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    frame.show();
    SendPage(frame, Same(*file, 0));
    // Done only after the window has its page, so opening works and just the copying fails.
    fs::remove(file->Path());   // the source is gone
    SaveAs(frame, m_data / "S.xms");
    EXPECT_TRUE(WasShown(L"Some of the processed info cannot be saved to session "));
    // Unlike a full disk, a source that can't be copied does not undo the save: the user is told,
    // and the session file is still written.
    EXPECT_TRUE(fs::exists(m_data / "S" / "S.xms"));
}

TEST_F(SessionFile, UnsavedPagesAreSavedOncePerPageNewestWindowFirstWhenTheUserSaysSo)
{
    auto file = ImageFile(L"D.wz4");
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    frame.show();
    SendPage(frame, Same(*file, 0));
    SendPage(frame, Same(*file, 0));
    for (const SMade& made : m_creators.created)
        made.window->modified = TRUE;
    // The answers are used in the order they are queued, so they have to follow the order of the
    // questions. Saving the pages comes before the file dialog, which is why cancelling there
    // still leaves the page saved.
    m_dialogs.Answer(IDYES);   // save the unsaved pages
    m_dialogs.Answer(IDOK);    // the newest window of the page wins
    m_dialogs.Answer(IDCANCEL);   // the file dialog
    frame.OnFileSaveSession();
    EXPECT_TRUE(WasShown(L"There are unsaved pages existing. Do you want to save?"));
    EXPECT_TRUE(WasShown(
        L"One or more unsaved windows of the same page are open.\nDo you want to overwrite with the last opened image?"));
    // The first window is the older one and must not be asked. One save by the newer window covers
    // the page for both.
    EXPECT_EQ(m_creators.created[0].window->saves, 0);
    EXPECT_EQ(m_creators.created[1].window->saves, 1);
}

TEST_F(SessionFile, AnOpenBrowserIsWrittenFirstAndOpensAgainAndAFileWithoutSessionIsTold)
{
    auto file = ImageFile(L"D.wz4");
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    frame.show();
    SendPage(frame, Same(*file, 0));
    frame.OpenBrowser(L"/data");
    ASSERT_NE(frame.GetBrowser(), nullptr);
    const fs::path path = m_data / "B.xms";
    // Writes straight to the given path, without a dialog, a session folder or data copies.
    ASSERT_EQ(frame.WriteSessionFile(path.wstring(), 1, 0, 0), 1);
    const std::wstring xml = WText(path);
    const std::size_t browser = xml.find(L"<Browser ");
    ASSERT_NE(browser, std::wstring::npos);
    // The browser was opened after the image window, so its place in front comes from the writer
    // and not from the order of opening.
    EXPECT_LT(browser, xml.find(L"<ImageWindow "));
    EXPECT_EQ(AttributeValues(xml, L"Browser", L"Visible"), std::vector<std::wstring>{L"TRUE"});
    // Without data copies the window names its file by its full path.
    EXPECT_EQ(AttributeValues(xml, L"ImageWindow", L"FileName"), std::vector<std::wstring>{file->Path()});

    COrqMDIFrameWnd other(nullptr, nullptr, 2);
    // The first frame and its windows stay open; clearing the list leaves only what the second
    // frame creates to be counted.
    m_creators.created.clear();
    EXPECT_EQ(other.ReadSessionFile(path.wstring()), 1);
    ASSERT_EQ(m_creators.created.size(), 2u);
    EXPECT_EQ(m_creators.created[0].kind, EOrqChildKind::Browser);
    EXPECT_EQ(m_creators.created[0].path, L"/data");
    EXPECT_EQ(m_creators.created[1].kind, EOrqChildKind::ImageWindow);

    WriteText(m_data / "other.xms", "<?xml version=\"1.0\"?>\r\n<Other><ImageWindow/></Other>\r\n");
    // A file that can be read but has another root still returns 1 and is reported by a message,
    // while a file that doesn't exist returns 0.
    EXPECT_EQ(other.ReadSessionFile((m_data / "other.xms").wstring()), 1);
    EXPECT_TRUE(WasShown(L"Cannot find Orq session info"));
    EXPECT_EQ(other.ReadSessionFile((m_data / "missing.xms").wstring()), 0);
    // Still the two windows of the earlier read: the ImageWindow under the foreign root opened
    // nothing.
    EXPECT_EQ(m_creators.created.size(), 2u);
}

TEST_F(SessionFile, TheBrowsersListSettingsAndPathGoToAndFromThePreferenceStore)
{
    // The stored values are kept so that the end of the test can put them back.
    const std::wstring folderBefore = CBrowserSettingsDlg::GetBrowseFolder();
    const SBrowserListSettings listBefore = CBrowserPrefDlg::GetBrowserListSettings();
    // Written: the list settings the store holds.
    CBrowserPrefDlg::SetBrowserListSettings({0, 5, 1});
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    frame.OpenBrowser(L"/data");
    ASSERT_NE(frame.GetBrowser(), nullptr);
    const fs::path written = m_data / "W.xms";
    ASSERT_EQ(frame.WriteSessionFile(written.wstring(), 1, 0, 0), 1);
    const std::wstring xml = WText(written);
    EXPECT_EQ(AttributeValues(xml, L"Browser", L"ThumbNailColor"), std::vector<std::wstring>{L"FALSE"});
    EXPECT_EQ(AttributeValues(xml, L"Browser", L"ThumbNailMode"), std::vector<std::wstring>{L"5"});
    EXPECT_EQ(AttributeValues(xml, L"Browser", L"ThumbNailSize"), std::vector<std::wstring>{L"1"});

    // Read: an open browser's path and settings reach the store, and the browser is told.
    struct Case {
        const char* name;
        const char* attributes;
        std::wstring folder;
        SBrowserListSettings list;
    };
    // Each case starts from the folder /before and the list 1, 1, 2. In the second case mode 8 and
    // size -1 are refused one by one, so 1 and 2 stay, while the path and the colour are taken. In
    // the closed case nothing is taken over, though all the values are valid.
    const Case cases[] = {
        {"open", "Visible=\"TRUE\" BrowserPath=\"/data/run\" ThumbNailColor=\"FALSE\" ThumbNailMode=\"3\" ThumbNailSize=\"4\"",
         L"/data/run", {0, 3, 4}},
        {"values out of range keep the stored ones",
         "Visible=\"TRUE\" BrowserPath=\"/data/b\" ThumbNailColor=\"TRUE\" ThumbNailMode=\"8\" ThumbNailSize=\"-1\"",
         L"/data/b", {1, 1, 2}},
        {"closed", "Visible=\"FALSE\" BrowserPath=\"/data/c\" ThumbNailColor=\"FALSE\" ThumbNailMode=\"3\" ThumbNailSize=\"4\"",
         L"/before", {1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that values stored by the case before can't make a later one
        // pass.
        CBrowserSettingsDlg::SetBrowseFolder(L"/before");
        CBrowserPrefDlg::SetBrowserListSettings({1, 1, 2});
        const fs::path path = m_data / "R.xms";
        WriteText(path, std::string("<?xml version=\"1.0\"?>\r\n<OrqSession><Browser ") + c.attributes + "/></OrqSession>\r\n");
        m_creators.created.clear();
        COrqMDIFrameWnd other(nullptr, nullptr, 2);
        EXPECT_EQ(other.ReadSessionFile(path.wstring()), 1);
        EXPECT_EQ(CBrowserSettingsDlg::GetBrowseFolder(), c.folder);
        EXPECT_EQ(CBrowserPrefDlg::GetBrowserListSettings(), c.list);
        // Derived from the expected folder: only the closed case keeps /before, and only there
        // must no browser window be made.
        const bool open = c.folder != L"/before";
        ASSERT_EQ(m_creators.created.size(), open ? 1u : 0u);
        if (open) {
            ASSERT_FALSE(m_creators.created[0].window.isNull());
            // Exactly one entry, so the browser is told once, with both flags set and with the new
            // path.
            EXPECT_EQ(m_creators.created[0].window->refreshedPaths, std::vector<std::wstring>{c.folder});
        }
    }
    CBrowserSettingsDlg::SetBrowseFolder(folderBefore);
    CBrowserPrefDlg::SetBrowserListSettings(listBefore);
}

TEST_F(SessionFile, TheLayoutWrittenWhenAFrameClosesIsReadBackByTheNextFrame)
{
    auto file = ImageFile(L"D.wz4");
    COrqWrapper* wrapper = COrqWrapper::GetInstance();
    IOrqAnalysisFrame* first = wrapper->OpenPanel(nullptr, 1, 0);
    ASSERT_NE(first, nullptr);
    auto* frame = dynamic_cast<COrqMDIFrameWnd*>(first);
    ASSERT_NE(frame, nullptr);
    frame->showNormal();
    frame->setGeometry(40, 50, 1000, 700);
    QApplication::processEvents();
    // The window system may adjust the geometry asked for, so the one actually reached after the
    // events is what the next frame is compared with.
    const QRect placed = frame->geometry();
    SendPage(*frame, Same(*file, 1));
    ASSERT_EQ(m_creators.created.size(), 1u);
    // Queued before close, because a question asked while closing has to find its answer already
    // there.
    m_dialogs.Answer(IDYES);
    EXPECT_TRUE(frame->close());
    // Carries out the deletes that closing put off. The frame pointer must not be used from here
    // on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const fs::path layout = m_program / "LumoOrqPersistence.xms";
    ASSERT_TRUE(fs::exists(layout));

    // Leaves only the windows that the second frame makes from the layout file.
    m_creators.created.clear();
    const std::wstring path = layout.wstring();
    // This time a path is passed, so the panel takes its place and windows from the layout the
    // first frame left.
    IOrqAnalysisFrame* next = wrapper->OpenPanel(&path, 0, 0);
    ASSERT_NE(next, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(next->GetFrameWidget()->geometry(), placed);
    ASSERT_EQ(m_creators.created.size(), 1u);
    EXPECT_EQ(m_creators.created[0].kind, EOrqChildKind::ImageWindow);
    ASSERT_EQ(m_creators.created[0].pages.size(), 1u);
    // The window was opened on the second page of the file, so a read that simply took the first
    // page would be noticed.
    EXPECT_EQ(PageIdOf(*m_creators.created[0].pages[0]), PageIdOf(*file->Read(1)));
    // This frame came from the wrapper and is not a local of the test, so it doesn't go away by
    // itself. It is taken off the list and its pending delete is run while the creators and
    // folders it may use still exist.
    wrapper->RemoveOrqFromList(next);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace orq_session_file_test
