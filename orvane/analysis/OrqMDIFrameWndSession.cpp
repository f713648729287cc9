// The analysis frame's session files: the writer with its data copies and the reader, which
// makes every window through the creator table and hands it its record.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <utility>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "orvane/analysis/BrowserPrefDlg.h"
#include "orvane/analysis/BrowserSettingsDlg.h"
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageWindowRecords.h"
#include "orvane/analysis/OrqBrowserWindow.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/Guid.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/KyvFileDialog.h"
#include "orvane/frames/OrqGraphSessions.h"
#include "orvane/frames/OrqTracelSessions.h"
#include "orvane/frames/OrqWndSessions.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"

namespace {

// The writer opens the document with this tag and FindRoot looks for the same one, so changing it
// would make every session already on disk unreadable.
constexpr const wchar_t* kRoot = L"OrqSession";
constexpr const wchar_t* kSessionFilter = L"Session Files (*.xms)|*.xms|All Files (*.*)|*.*||";
constexpr const wchar_t* kCannotCreateFolder = L"Could not save session. Try again in a different Path";
constexpr const wchar_t* kUnsavedPages = L"There are unsaved pages existing. Do you want to save?";
constexpr const wchar_t* kSamePageTwice =
    L"One or more unsaved windows of the same page are open.\nDo you want to overwrite with the last opened image?";
constexpr const wchar_t* kDiskFull = L"Disk Full. Cant save session.";
constexpr const wchar_t* kWritingFailed = L"Session writing failed.";
constexpr const wchar_t* kIncomplete = L"Some of the processed info cannot be saved to session ";
// Shown when a data file could not be copied for want of space. kDiskFull is for the same trouble
// while the session file itself is written.
constexpr const wchar_t* kCopyLowSpace = L"wz4 file copy fails. Low disk space";
constexpr const wchar_t* kNoSessionInfo = L"Cannot find Orq session info";
constexpr UINT IDS_SESSION_CAPTION = 0x178A;

// Static graphs of these line types are not kept in sessions.
constexpr int kUnkeptLineTypes[] = {1, 2, 9, 10};

// Records are reference counted, so the smart pointer gives back one reference instead of
// deleting. A null pointer never reaches the deleter.
struct SReleaser {
    void operator()(CKyvDataNode* record) const { record->Release(0); }
};
using RecordPtr = std::unique_ptr<CKyvDataNode, SReleaser>;

// The reference taken here is the one SReleaser gives back, so a record lives as long as its
// pointer unless someone else has added a reference.
template <class T>
std::unique_ptr<T, SReleaser> NewRecord()
{
    T* record = new T();
    if (record != nullptr)
        record->AddRef();
    return std::unique_ptr<T, SReleaser>(record);
}

std::wstring Caption()
{
    return CLoadString(IDS_SESSION_CAPTION).GetResourceString();
}

// The kinds whose changed pages are offered for saving before a session is written.
// ReadSessionFile also closes windows of these kinds before it opens the session's own.
bool IsImageKind(EOrqChildKind kind)
{
    return kind == EOrqChildKind::ImageWindow || kind == EOrqChildKind::View3D || kind == EOrqChildKind::Dual3DView;
}

// Only these kinds are checked against kUnkeptLineTypes when writing. They are in neither group
// that ReadSessionFile closes, so static graphs already open stay open beside the session's.
bool IsStaticGraphKind(EOrqChildKind kind)
{
    return kind == EOrqChildKind::StaticGraph || kind == EOrqChildKind::SpectrumWindow ||
           kind == EOrqChildKind::CrossGraph;
}

// Graph frames are closed with the image kinds when a session is read, but their pages are not
// part of the unsaved pages question.
bool IsGraphFrameKind(EOrqChildKind kind)
{
    return kind == EOrqChildKind::GraphFrame || kind == EOrqChildKind::GraphFrameCrossGraph ||
           kind == EOrqChildKind::XYGraphWindow;
}

std::wstring PageIdText(const CKyvPage& page)
{
    GUID id;
    page.GetPageId(id);
    std::wstring text;
    CGuid::Convert(id, text);
    return text;
}

// The copies of the pages of a file whose GUID is the text's, in file order.
std::vector<std::unique_ptr<CKyvPage>> PagesWithId(const std::wstring& path, const std::wstring& idText)
{
    std::vector<std::unique_ptr<CKyvPage>> found;
    GUID id{};
    // No path, or a text that is not a GUID, gives an empty result without touching the file.
    // Callers rely on this for records that name no file or page.
    if (path.empty() || !CGuid::Convert(idText, id))
        return found;
    CKyvFileProcessor reader(path.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    for (CKyvPage* page : pages) {
        if (page == nullptr)
            continue;
        GUID pageId;
        page->GetPageId(pageId);
        // The caller owns the copies and can move them into a window request after the file reader
        // is gone. A copy that comes back null is dropped, so each entry found can be
        // dereferenced.
        if (std::memcmp(&pageId, &id, sizeof(GUID)) == 0)
            if (CKyvPage* copy = page->GetCopy(CKyvPage::kCopySameIdentity))
                found.emplace_back(copy);
    }
    return found;
}

// Whether the file holds a page of that GUID text.
bool HasPage(const std::wstring& path, const std::wstring& idText)
{
    return !PagesWithId(path, idText).empty();
}

std::wstring FileNameOnly(const std::wstring& path)
{
    return platform::StoredFileName(path);
}

// The browse path and the list settings of a session's browser go to the preference store; a
// list value out of its range keeps the stored one.
void TakeBrowserPreferences(const COrqBrowserSession& record)
{
    CBrowserSettingsDlg::SetBrowseFolder(record.m_strBrowserPath);
    SBrowserListSettings list = CBrowserPrefDlg::GetBrowserListSettings();
    list.nColorMode = record.m_bThumbNailColor != FALSE ? 1 : 0;
    // The stored list settings were loaded first, so a value such as -1 leaves the user's present
    // choice as it is instead of writing a bad index to the store.
    if (record.m_nThumbNailMode >= 0 && record.m_nThumbNailMode < SBrowserListSettings::kMapModeCount)
        list.nMapMode = record.m_nThumbNailMode;
    if (record.m_nThumbNailSize >= 0 && record.m_nThumbNailSize < SBrowserListSettings::kThumbnailSizeCount)
        list.nThumbnailSize = record.m_nThumbNailSize;
    CBrowserPrefDlg::SetBrowserListSettings(list);
}

// The element's reader positioned on the first element child of the document.
bool FindRoot(CTXmlReader& reader)
{
    void* document = reader.GetCurrentNode();
    // The document node is remembered so that a reader which did not move down counts as having no
    // children.
    if (!reader.SetFirstChild() || reader.GetCurrentNode() == document)
        return false;
    do {
        // Elements with other names are passed over too, so the root is found even when it is not
        // the first element. On success the reader stays on it, and the frame attributes are read
        // from there.
        if (reader.GetDomNodeType() != CTXmlReader::kElement)
            continue;
        std::wstring name;
        reader.GetNodeName(name);
        if (name == kRoot)
            return true;
    } while (reader.Next());
    return false;
}

}  // namespace

// ---- saving ----

BOOL COrqMDIFrameWnd::GetSessionSaveFileName(std::wstring& path, int& folderFlag)
{
    // Asks for the file and fills in path and folderFlag. FALSE means there is nothing to save:
    // the dialog was cancelled, the name was empty, or the session's folder could not be made.
    CKyvFileDialog dialog(FALSE, L"xms", L"*.xms", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSessionFilter, this,
                          CKyvFileDialog::kSessionTemplate);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    const std::filesystem::path chosen = platform::FromStoredPath(dialog.GetPathName());
    if (chosen.empty())
        return FALSE;
    folderFlag = dialog.m_bSessionFolder != 0 ? 1 : 0;
    if (folderFlag == 0) {
        path = platform::ToStoredPath(chosen);
        return TRUE;
    }
    // The session gets a folder named as the file without its extension; the file goes inside.
    std::filesystem::path folder = chosen;
    // With the folder option, /data/run.xms becomes /data/run/run.xms. A name without an
    // extension, /data/run, gives the same result: the folder takes the name as it is and the file
    // gets .xms added.
    std::filesystem::path file = chosen.filename();
    if (chosen.has_extension())
        folder.replace_extension();
    else
        file += ".xms";
    std::error_code error;
    // The flag is cleared first and set only when the folder is created here. WriteSessionFile
    // uses it to decide whether a failed save may remove the folder, so one that was there before
    // must leave it FALSE.
    m_bSessionFolderMade = FALSE;
    if (!std::filesystem::is_directory(folder, error)) {
        if (!std::filesystem::create_directory(folder, error)) {
            MessageBox(kCannotCreateFolder, Caption(), MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        m_bSessionFolderMade = TRUE;
    }
    path = platform::ToStoredPath(folder / file);
    return TRUE;
}

// Offers to save changed pages before the session is written, since a session refers to pages by
// file and GUID and does not hold them. Answering No still saves the session; cancelling the
// question about a page open twice stops the whole command.
void COrqMDIFrameWnd::OnFileSaveSession()
{
    int incomplete = 0;
    std::vector<std::pair<QWidget*, IOrqChildWindow*>> unsaved;
    for (const QPointer<QWidget>& child : m_childList)
        if (IOrqChildWindow* window = OrqChildOf(child.data()))
            if (IsImageKind(window->GetOrqChildKind()) && window->IsPageModified() != FALSE)
                unsaved.emplace_back(child.data(), window);
    if (!unsaved.empty() && MessageBox(kUnsavedPages, Caption(), MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
        std::set<std::wstring> pages;
        bool twice = false;
        for (const auto& [widget, window] : unsaved) {
            CKyvPage* page = window->GetPage();
            // Inserting a GUID that is already in the set fails, which shows that two changed
            // windows hold the same page. Windows without a page do not take part in this test.
            if (page != nullptr && !pages.insert(PageIdText(*page)).second)
                twice = true;
        }
        if (twice && MessageBox(kSamePageTwice, Caption(), MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return;
        // The most recently opened window of a page wins.
        std::set<std::wstring> saved;
        for (auto it = unsaved.rbegin(); it != unsaved.rend(); ++it) {
            CKyvPage* page = it->second->GetPage();
            const std::wstring id = page != nullptr ? PageIdText(*page) : std::wstring();
            // The GUID is marked before the save is tried, so an older window of the same page is
            // skipped even if saving the newest one fails.
            if (!id.empty() && !saved.insert(id).second)
                continue;
            // A page that cannot be saved does not stop the others or the session. It only passes
            // the incomplete mark on to SaveSessionFile.
            if (it->second->SaveModifiedPage() == FALSE)
                incomplete = 1;
        }
    }
    SaveSessionFile(incomplete);
}

// Copies a data file into the session folder and returns the copy's name without a folder, or an
// empty text on failure. diskFull, when given, tells lack of space from other failures, because
// only that ends the save.
std::wstring COrqMDIFrameWnd::SaveWZ4File(const std::wstring& source, const std::wstring& pageId,
                                          const std::filesystem::path& folder, bool* diskFull)
{
    if (diskFull != nullptr)
        *diskFull = false;
    // The key joins file and page, so several windows on the same page share one copy. The same
    // file asked for with another page id is copied again under a numbered name.
    const std::wstring key = source + L"|" + pageId;
    if (const auto known = m_sessionCopies.find(key); known != m_sessionCopies.end())
        return known->second;
    const std::filesystem::path from = platform::FromStoredPath(source);
    const std::filesystem::path name = from.filename();
    std::filesystem::path target = folder / name;
    std::error_code error;
    // Looks for a free name: if scan.wz4 exists in the folder, scan_1.wz4 is tried, then
    // scan_2.wz4 and so on. A failed existence test ends the search with an empty result, as it
    // would otherwise loop without an answer.
    for (int n = 1; std::filesystem::exists(target, error) || error; ++n) {
        if (error)
            return {};
        target = folder / (name.stem().string() + "_" + std::to_string(n) + name.extension().string());
    }
    // Never over an existing file: a name taken meanwhile fails the copy, and a failed copy
    // leaves nothing behind.
    if (!platform::CopyFileNoReplace(from, target)) {
        // errno has to be read straight after the copy, before another call can change it.
        if (diskFull != nullptr)
            *diskFull = errno == ENOSPC;
        return {};
    }
    // Only files made by this save enter the list, so the clean-up after a failure cannot delete
    // files that were in the folder before.
    m_madeCopies.push_back(target);
    const std::wstring copied = target.filename().wstring();
    m_sessionCopies[key] = copied;
    return copied;
}

// Writes the frame's place, the browser and the child windows, then puts the file in place.
// Returns 1 on success and 0 on failure, with a message shown in both failure paths. A non-zero
// argument means something was already left unsaved, so the user is told even if all goes well
// here.
int COrqMDIFrameWnd::WriteSessionFile(const std::wstring& path, int, int folderFlag, int argument)
{
    // Both belong to a single save. A name kept from an earlier one could point to a copy in
    // another session's folder.
    m_sessionCopies.clear();
    m_madeCopies.clear();
    m_bSessionIncomplete = argument != 0 ? TRUE : FALSE;
    const std::filesystem::path file = platform::FromStoredPath(path);
    const std::filesystem::path folder = file.parent_path();

    // The writer replaces the file only once all of it was written: a failure keeps the old one.
    const BOOL folderMade = std::exchange(m_bSessionFolderMade, FALSE);
    const auto removeMadeFolder = [&folder, folderMade] {
        std::error_code removeError;
        if (folderMade != FALSE)
            std::filesystem::remove(folder, removeError);   // only when empty: nothing but ours was there
    };
    CTXmlWriter writer;
    int opened = 0;
    try {
        // The writer reports errors by throwing wide texts as well as by its return value, so both
        // are brought to the same result before the test.
        opened = writer.Open(file.wstring().c_str());
    } catch (const wchar_t*) {
        opened = 0;
    }
    if (opened != 1) {
        removeMadeFolder();
        MessageBox(kWritingFailed, Caption(), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // Becomes 0 only when a copy runs out of disk space, and the user has been told by then. The
    // failure path below checks it to avoid a second message.
    int result = 1;
    const auto dropCopies = [this] {
        std::error_code error;
        for (const std::filesystem::path& copy : m_madeCopies)
            std::filesystem::remove(copy, error);
        m_madeCopies.clear();
        m_sessionCopies.clear();
    };

    // A failed write throws; the file is then left as it was.
    int writeError = 0;
    bool thrown = false;
    try {
        writer.WriteXMLStartTag(L"1.0", 1);
        writer.StartTag(kRoot);
        // A maximized or minimized frame stores its normal rectangle, so that after reading the
        // session the frame can still be restored to a useful size.
        const QRect frame = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        CXmlDataNode::WriteINTAttribute(writer, L"WindowLeft", frame.left());
        CXmlDataNode::WriteINTAttribute(writer, L"WindowTop", frame.top());
        // Right and bottom are written as left plus width and top plus height, not as Qt's
        // inclusive edges. Left 100 and width 800 give 900, and the reader gets 800 back by
        // subtracting.
        CXmlDataNode::WriteINTAttribute(writer, L"WindowRight", frame.left() + frame.width());
        CXmlDataNode::WriteINTAttribute(writer, L"WindowBottom", frame.top() + frame.height());
        // The states are 1 normal, 2 minimized and 3 maximized, and ReadSessionFile tests the same
        // numbers. Minimized is checked first, so it wins when the frame is both.
        CXmlDataNode::WriteINTAttribute(writer, L"WindowState", isMinimized() ? 2 : isMaximized() ? 3 : 1);
        writer.CloseStartTag(0);

        if (IOrqChildWindow* browser = OrqChildOf(m_pBrowser.data())) {
            RecordPtr record(browser->GetSession());
            if (auto* session = dynamic_cast<COrqBrowserSession*>(record.get())) {
                // The reader opens a browser only for a visible record, so one that is open now
                // has to be marked. The list settings come from the preference store, where
                // TakeBrowserPreferences puts them back.
                session->m_bVisible = TRUE;
                const SBrowserListSettings list = CBrowserPrefDlg::GetBrowserListSettings();
                session->m_bThumbNailColor = list.nColorMode != 0 ? TRUE : FALSE;
                session->m_nThumbNailMode = list.nMapMode;
                session->m_nThumbNailSize = list.nThumbnailSize;
                session->WriteXml(writer);
            }
        }

        for (const QPointer<QWidget>& child : m_childList) {
            IOrqChildWindow* window = OrqChildOf(child.data());
            // The browser was written above. A guarded pointer whose widget is gone gives no
            // window and is passed over.
            if (window == nullptr || child.data() == m_pBrowser.data())
                continue;
            const EOrqChildKind kind = window->GetOrqChildKind();
            if (IsStaticGraphKind(kind)) {
                const CKyvPage* page = window->GetPage();
                // A graph without a page counts as type 0, which is not in the list, so it is
                // kept.
                const int lineType = page != nullptr ? static_cast<int>(page->GetLineType()) : 0;
                if (std::ranges::find(kUnkeptLineTypes, lineType) != std::end(kUnkeptLineTypes))
                    continue;
            }
            // GetSession hands over a reference, which the pointer gives back at the end of each
            // round. A window may also return no record, and then it is left out without a mark.
            RecordPtr record(window->GetSession());
            if (!record)
                continue;
            // The copies go into the session folder and are named without a folder.
            const auto copy = [&](std::wstring& name, const std::wstring& pageId) {
                // Without a session folder the records keep their full paths. After a full disk
                // nothing more is copied, so a record with two files does not bring up the message
                // twice.
                if (folderFlag == 0 || name.empty() || result == 0)
                    return;
                bool diskFull = false;
                const std::wstring copied = SaveWZ4File(name, pageId, folder, &diskFull);
                if (copied.empty()) {
                    if (diskFull) {
                        MessageBox(kCopyLowSpace, Caption(), MB_OK | MB_ICONEXCLAMATION);
                        result = 0;
                    }
                    // Any failure other than a full disk leaves the full path in the record and
                    // lets the save go on. The session then points to the original file, and the
                    // user hears at the end that it is incomplete.
                    m_bSessionIncomplete = TRUE;
                    return;
                }
                name = copied;
            };
            // The dual record derives from the single 3D one, so it must be tested first. The
            // other way round its second file would never be copied.
            if (auto* dual = dynamic_cast<C3DDualWndSession*>(record.get())) {
                copy(dual->m_strFileName, dual->m_strPageID);
                copy(dual->m_strSecondFileName, dual->m_strSecondPageID);
            } else if (auto* view = dynamic_cast<C3DImgWndSession*>(record.get())) {
                copy(view->m_strFileName, view->m_strPageID);
            } else if (auto* image = dynamic_cast<COrqImgWndSession*>(record.get())) {
                copy(image->m_strFileName, image->m_strPageID);
            } else if (auto* tracel = dynamic_cast<COrqTracelWndSession*>(record.get())) {
                // A linked graph's record names its image's page, which the copy must hold.
                if (auto* link = dynamic_cast<CImageGraphLink*>(tracel->GetLink()); link != nullptr && link->m_strFileName == tracel->m_strFileName)
                    copy(link->m_strFileName, link->m_strPageID);
                if (!tracel->m_strFileName.empty()) {
                    // A graph whose page is not in the file on disk could not be found again when
                    // reading, so it keeps its path and marks the session incomplete. This check
                    // runs without a session folder too.
                    if (!HasPage(tracel->m_strFileName, tracel->m_strPageID))
                        m_bSessionIncomplete = TRUE;
                    else
                        copy(tracel->m_strFileName, tracel->m_strPageID);
                }
                if (auto* cross = dynamic_cast<COrqXYCrossGraphSession*>(tracel))
                    copy(cross->m_strSecondFileName, cross->m_strSecondPageID);
            }
            // Leaves the loop before the record is written. The end tag and Close are then skipped
            // as well, and the clean-up below takes over.
            if (result == 0)
                break;
            record->WriteXml(writer);
        }

        if (result != 0) {
            WritePreviewImageData(writer);
            writer.EndTag();
        }
    } catch (const wchar_t*) {
        // errno is kept at once, because the calls that follow may change it before the message is
        // chosen.
        writeError = errno;
        thrown = true;
    }
    // Cleared so that a value found after Close comes from Close and not from some earlier call.
    errno = 0;
    // The order of the tests matters: after a throw or a full disk Close is not called, so a
    // partly written file cannot take the old one's place.
    const bool written = !thrown && result != 0 && writer.Close() != 0;
    const int error = thrown ? writeError : errno;
    if (!written) {
        // An unfinished file never replaces the old session; it goes before its folder may.
        writer.Abandon();
        // The copies go before the folder, since removing a folder works only when it is empty.
        dropCopies();
        removeMadeFolder();
        if (result != 0)
            MessageBox(error == ENOSPC ? kDiskFull : kWritingFailed, Caption(), MB_OK | MB_ICONEXCLAMATION);
        m_bSessionIncomplete = FALSE;
        return 0;
    }
    // The copies now belong to the saved session, so they are struck from the list of files to
    // delete.
    m_madeCopies.clear();
    if (m_bSessionIncomplete != FALSE)
        MessageBox(kIncomplete, Caption(), MB_OK | MB_ICONEXCLAMATION);
    m_bSessionIncomplete = FALSE;
    return 1;
}

// ---- reading ----

std::wstring COrqMDIFrameWnd::GetFileNameFromSession(const std::wstring& name) const
{
    // Turns a stored name into a path that can be opened. Names without a folder, as SaveWZ4File
    // makes them, are looked for beside the session file: for /data/run/run.xms, scan.wz4 becomes
    // /data/run/scan.wz4. This lets a session folder be moved as a whole. An empty name stays
    // empty and later finds no pages.
    if (name.empty())
        return name;
    const std::filesystem::path stored = platform::FromStoredPath(name);
    if (stored.is_absolute())
        return platform::ToStoredPath(stored);
    return platform::ToStoredPath(platform::FromStoredPath(m_strSessionPath).parent_path() / stored);
}

// TRUE the first time a path comes up and FALSE after that. ReadSessionFile empties the set when
// it ends, so each session starts afresh.
BOOL COrqMDIFrameWnd::IsDisplayWarningMessage(const std::wstring& path)
{
    return m_warnedFiles.insert(path).second ? TRUE : FALSE;
}

// Finds the open image a derived graph belongs to. A histogram link that names its window is
// looked up in the map filled while reading, which tells two windows of one page apart. Other
// links take the first open image window with the same page GUID, and the result may be null.
CImageMDIChildFrm* COrqMDIFrameWnd::LinkedImageWindow(const CImageGraphLink& link) const
{
    if (const auto* histogram = dynamic_cast<const CHistogramImageGraphLink*>(&link); histogram != nullptr && !histogram->m_strImageWndGuid.empty())
        if (const auto found = m_imageMap.find(histogram->m_strImageWndGuid); found != m_imageMap.end())
            return dynamic_cast<CImageMDIChildFrm*>(found->second.data());
    for (const QPointer<QWidget>& child : m_childList)
        if (auto* image = dynamic_cast<CImageMDIChildFrm*>(child.data()); image != nullptr && image->GetPage() != nullptr)
            if (image_window_records::PageIdOf(*image->GetPage()) == link.m_strPageID)
                return image;
    return nullptr;
}

// Restores the frame, then walks the root's child elements and opens windows in the order they
// were written. Returns 0 only when the file cannot be opened; a file without session data shows a
// message and still returns 1. Elements whose pages cannot be found are skipped without stopping
// the rest.
int COrqMDIFrameWnd::ReadSessionFile(const std::wstring& path)
{
    CTXmlReader reader;
    if (path.empty() || reader.Open(platform::FromStoredPath(path).wstring().c_str()) != 1)
        return 0;
    // Must be set before any element is read, because GetFileNameFromSession resolves relative
    // names against it.
    m_strSessionPath = path;
    if (!FindRoot(reader)) {
        MessageBox(kNoSessionInfo, Caption(), MB_OK | MB_ICONEXCLAMATION);
        m_warnedFiles.clear();
        return 1;
    }

    // The frame's place and state.
    const int left = CXmlDataNode::ReadINTAttribute(reader, L"WindowLeft", 0);
    const int top = CXmlDataNode::ReadINTAttribute(reader, L"WindowTop", 0);
    const int right = CXmlDataNode::ReadINTAttribute(reader, L"WindowRight", 0);
    const int bottom = CXmlDataNode::ReadINTAttribute(reader, L"WindowBottom", 0);
    const int state = CXmlDataNode::ReadINTAttribute(reader, L"WindowState", 1);
    if (state == 2)
        m_bStartedMinimised = TRUE;
    m_nToolBarStateIndex = 1;
    // Missing attributes read as 0, and with neither width nor height above zero the frame keeps
    // its place. Otherwise each side is raised to the frame's minimum, so one bad value cannot
    // collapse it.
    if (right - left > 0 || bottom - top > 0)
        setGeometry(left, top, std::max(right - left, minimumWidth()), std::max(bottom - top, minimumHeight()));
    if (state == 2)
        showMinimized();
    else if (state == 3)
        showMaximized();
    else
        showNormal();

    // Old image and graph frame windows are closed once, just before the first element that needs
    // it. The flag is essential: a second run would close the windows this session has just
    // opened. A session holding only a browser or static graphs closes nothing.
    bool closed = false;
    const auto closeOpenWindows = [this, &closed] {
        if (closed)
            return;
        closed = true;
        // Works on a copy of the list, since the real one changes while windows are removed from
        // it.
        const std::vector<QPointer<QWidget>> children = m_childList;
        for (std::size_t i = 0; i < children.size(); ++i) {
            IOrqChildWindow* window = OrqChildOf(children[i].data());
            if (window == nullptr || children[i].data() == m_pBrowser.data())
                continue;
            const EOrqChildKind kind = window->GetOrqChildKind();
            if (!IsImageKind(kind) && !IsGraphFrameKind(kind))
                continue;
            // A window can refuse to close, and it then stays in the child list.
            if (children[i]->close())
                RemoveChildWndFromList(static_cast<int>(i) + 1);
        }
    };
    // The shared last step for each child: the window is made, added to the list, and only then
    // given its record. The record stays the caller's. When no window comes, nothing is added and
    // the result is null.
    const auto open = [this](SOrqChildRequest& request, CKyvDataNode& record) -> QWidget* {
        QWidget* window = OpenChild(request);
        if (window == nullptr)
            return nullptr;
        AppendChild(window);
        if (IOrqChildWindow* child = OrqChildOf(window))
            child->SetSession(record);
        return window;
    };

    if (reader.SetFirstChild()) {
        std::wstring name;
        do {
            // A continue in this loop still runs reader.Next(), so skipping an element moves on to
            // its sibling. For the same reason a record's ReadXml has to leave the reader on the
            // element it started from.
            if (reader.GetDomNodeType() != CTXmlReader::kElement)
                continue;
            reader.GetNodeName(name);
            if (name == COrqBrowserSession::kElement) {
                auto record = NewRecord<COrqBrowserSession>();
                record->ReadXml(reader);
                if (record->m_bVisible != FALSE) {
                    // The stored browser values are filled in before OpenBrowser runs, because the
                    // new window starts from them.
                    m_browserRecord.strCurrentFolder = record->m_strDirectory;
                    m_browserRecord.strSelectedPath = record->m_strBrowserPath;
                    m_browserRecord.nTreeWidth = record->m_nTreeCtrlWidth;
                    const RECT& rc = record->m_wp.rcNormalPosition;
                    // The record's right and bottom lie one past the edge, while a QRect built
                    // from two points includes both. Left 10 and right 110 become 10 to 109, which
                    // is again 100 wide.
                    m_browserRecord.placement.rcNormalPosition = QRect(QPoint(rc.left, rc.top), QPoint(rc.right - 1, rc.bottom - 1));
                    m_browserRecord.placement.nShowCmd = static_cast<int>(record->m_wp.showCmd);
                    TakeBrowserPreferences(*record);
                    OpenBrowser({});   // in the folder the record gives
                    if (IOrqBrowserWindow* browser = BrowserWindow())
                        browser->UpdateBrowserPath(TRUE, TRUE, record->m_strBrowserPath);
                    if (IOrqChildWindow* browser = OrqChildOf(m_pBrowser.data()))
                        browser->SetSession(*record);
                }
            } else if (name == COrqImgWndSession::kElement) {
                // Runs before the pages are looked up, so the old windows close even if this
                // image's file is gone.
                closeOpenWindows();
                auto record = NewRecord<COrqImgWndSession>();
                record->ReadXml(reader);
                const std::wstring file = GetFileNameFromSession(record->m_strFileName);
                IsDisplayWarningMessage(file);
                // One window is opened for each page with the GUID, and none when the file or page
                // is missing.
                for (auto& page : PagesWithId(file, record->m_strPageID)) {
                    SOrqChildRequest request;
                    request.kind = EOrqChildKind::ImageWindow;
                    request.strTitle = ImageWindowTitle(*page);
                    request.nIconId = ImageIconId(page->GetScan(), page->GetXScale(), page->GetYScale());
                    request.pages.push_back(std::move(page));
                    // Maps the window id stored in the session to the new window, so that
                    // histogram links read later can find it. If several pages matched, the last
                    // window stays in the map.
                    if (QWidget* window = open(request, *record))
                        m_imageMap[record->m_strWindowGuid] = window;
                }
            } else if (name == C3DImgWndSession::kElement || name == C3DDualWndSession::kElement) {
                closeOpenWindows();
                const bool dual = name == C3DDualWndSession::kElement;
                // Both arms must have the same type, so the dual record's pointer is released and
                // wrapped again as its base. Its single reference moves along and is given back
                // once.
                auto record = dual ? std::unique_ptr<C3DImgWndSession, SReleaser>(NewRecord<C3DDualWndSession>().release())
                                   : NewRecord<C3DImgWndSession>();
                record->ReadXml(reader);
                auto pages = PagesWithId(GetFileNameFromSession(record->m_strFileName), record->m_strPageID);
                if (pages.empty())
                    continue;
                SOrqChildRequest request;
                request.kind = dual ? EOrqChildKind::Dual3DView : EOrqChildKind::View3D;
                // With interactive light on, the view starts from the original contrast and not
                // from the other one in the record.
                request.colors.contrast = (record->m_bInteractiveLight != FALSE ? record->m_originalContrast : record->m_contrast).m_sContrast;
                request.colors.hsvStart = {record->m_fStartHue, record->m_fStartSaturation, record->m_fStartValue};
                request.colors.hsvEnd = {record->m_fEndHue, record->m_fEndSaturation, record->m_fEndValue};
                request.colors.nColorCount = record->m_nNoOfColors;
                request.colors.nColorDirection = record->m_nColorDirection;
                request.bInteractive = record->m_bInteractiveThreeD;
                request.strTitle = dual ? std::wstring(L" 3DView Window ") : View3DWindowTitle(*pages.front());
                request.nIconId = View3DIconId(pages.front()->GetScan());
                request.pages.push_back(std::move(pages.front()));
                if (dual) {
                    // The cast holds because the record was created as a dual one under the same
                    // condition. If the second page is missing, no window opens, not even with the
                    // first page alone.
                    auto& second = static_cast<C3DDualWndSession&>(*record);
                    auto others = PagesWithId(GetFileNameFromSession(second.m_strSecondFileName), second.m_strSecondPageID);
                    if (others.empty())
                        continue;
                    request.pages.push_back(std::move(others.front()));
                }
                open(request, *record);
                if (dual && m_eOperation == EOperation::Dual3D)
                    EndOperation();   // a dual view came; a pick under way is over
            } else if (RecordPtr made{name == COrqGraphWndSession::kElement || name == COrqCrossGraphWndSession::kElement
                                          ? CreateOrqSessionRecord(name, reader)
                                          : nullptr};
                       dynamic_cast<COrqGraphWndSession*>(made.get()) != nullptr) {
                // A static graph, or a static cross graph (told apart from a graph frame's by its attributes).
                std::unique_ptr<COrqGraphWndSession, SReleaser> record(static_cast<COrqGraphWndSession*>(made.release()));
                const bool cross = dynamic_cast<COrqCrossGraphWndSession*>(record.get()) != nullptr;
                record->ReadXml(reader);
                auto pages = PagesWithId(GetFileNameFromSession(record->m_strFileName), record->m_strPageID);
                if (cross) {
                    auto& second = static_cast<COrqCrossGraphWndSession&>(*record);
                    auto others = PagesWithId(GetFileNameFromSession(second.m_strFileName2), second.m_strPageID2);
                    // A cross graph needs both pages, in this order: the record's own first, then
                    // the second file's.
                    if (pages.empty() || others.empty())
                        continue;
                    SOrqChildRequest request;
                    request.kind = EOrqChildKind::CrossGraph;
                    request.strTitle = FileNameOnly(record->m_strFileName);
                    request.pages.push_back(std::move(pages.front()));
                    request.pages.push_back(std::move(others.front()));
                    open(request, *record);
                    continue;
                }
                for (auto& page : pages) {
                    SOrqChildRequest request;
                    // The record's flag chooses between a spectrum window and a plain static
                    // graph; the pages are found in the same way for both.
                    request.kind = record->m_bSpecWindowType != FALSE ? EOrqChildKind::SpectrumWindow : EOrqChildKind::StaticGraph;
                    request.bSpectrumWindow = record->m_bSpecWindowType;
                    request.strTitle = FileNameOnly(record->m_strFileName);
                    request.pages.push_back(std::move(page));
                    open(request, *record);
                }
            } else if (name == COrqTracelWndSession::kElement || name == COrqXYCrossGraphSession::kElement) {
                closeOpenWindows();
                const bool cross = name == COrqXYCrossGraphSession::kElement;
                auto record = cross ? std::unique_ptr<COrqTracelWndSession, SReleaser>(NewRecord<COrqXYCrossGraphSession>().release())
                                    : NewRecord<COrqTracelWndSession>();
                record->ReadXml(reader);
                const std::wstring file = GetFileNameFromSession(record->m_strFileName);
                SOrqChildRequest request;
                request.strTitle = FileNameOnly(file);
                // The link belongs to the record and is only borrowed here. Cross graphs are never
                // made again from an image, so theirs is not looked at.
                auto* link = cross ? nullptr : dynamic_cast<CImageGraphLink*>(record->GetLink());
                std::unique_ptr<CKyvPage> derived;
                if (link != nullptr) {
                    // A derived graph is made again from its image's page; it finds that page
                    // itself on its first refresh, unless its image window is open already. A
                    // link whose page is not found opens the graphs of the record's file.
                    if (!link->m_strFileName.empty())
                        link->m_strFileName = GetFileNameFromSession(link->m_strFileName);
                    // The name was made absolute in the link itself, so the window that gets the
                    // record later sees a path it can open. Only the first matching page is used
                    // for the calculation.
                    auto sources = PagesWithId(link->m_strFileName, link->m_strPageID);
                    if (!sources.empty())
                        derived = link->ComputePage(*sources.front());
                }
                if (derived) {
                    request.kind = EOrqChildKind::GraphFrame;
                    request.strTitle = FileNameOnly(link->m_strFileName);
                    request.pages.push_back(std::move(derived));
                    if (open(request, *record) != nullptr)
                        if (CImageMDIChildFrm* image = LinkedImageWindow(*link)) {
                            // The image window keeps the link after this record has let go of it,
                            // so it needs a reference of its own, taken before the link is handed
                            // over.
                            link->AddRef();
                            image->AddImageGraphLink(link);
                        }
                    continue;
                }
                if (cross) {
                    auto& second = static_cast<COrqXYCrossGraphSession&>(*record);
                    auto xPages = PagesWithId(file, record->m_strPageID);
                    auto yPages = PagesWithId(GetFileNameFromSession(second.m_strSecondFileName), second.m_strSecondPageID);
                    // As with static cross graphs, one missing axis page means no window at all.
                    if (xPages.empty() || yPages.empty())
                        continue;
                    request.kind = EOrqChildKind::GraphFrameCrossGraph;
                    request.pages.push_back(std::move(xPages.front()));
                    request.pages.push_back(std::move(yPages.front()));
                } else {
                    if (file.empty())
                        continue;
                    request.kind = EOrqChildKind::GraphFrame;
                    // An ordinary graph frame is given the file's path instead of page copies,
                    // with the recorded page as the selected one. A record without a file name was
                    // skipped just above.
                    request.strPath = file;
                    CGuid::Convert(record->m_strPageID, request.selectedPage);
                }
                open(request, *record);
            }
            // Other elements are not ours.
        } while (reader.Next());
    }
    m_warnedFiles.clear();
    return 1;
}
