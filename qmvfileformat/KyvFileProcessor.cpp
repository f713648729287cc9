/*
 * Reads a measurement file into groups of pages and rewrites the file when pages are added,
 * removed, moved or replaced. The version found in the file selects the reader; the WZ4 processor
 * fills and writes the same group list this class owns. An edit with writing follows a fixed
 * order: PrepareRewrite fetches what is still only in the file, TakeSnapshot records the lists,
 * the lists are changed, RewriteFile writes, and Restore undoes the change if writing failed.
 * Replaced pages are destroyed only after a successful write, because a rollback lists them again.
 */
#include "qmvfileformat/KyvFileProcessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <limits>
#include <map>
#include <set>

#include "platform/Files.h"
#include "platform/UniqueFd.h"
#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/QmvLog.h"
#include "qmvfileformat/WZ2Converter.h"
#include "qmvfileformat/Wz3Format.h"
#include "qmvfileformat/Wz3Reader.h"
#include "qmvfileformat/Wz3Writer.h"

namespace {

// Line types of the spectra that an image's group holds.
bool IsSpectrumLineType(int nLineType)
{
    switch (nLineType) {
    case 7: case 8: case 13: case 16: case 22:
        return true;
    default:
        return false;
    }
}

bool FitsFileName(const wchar_t* szName)
{
    // Null passes, because several callers use it for "write to the processor's own name"; those
    // that need a name test for null themselves.
    return szName == nullptr || std::wcslen(szName) <= CKyvFileProcessor::kMaxFileName;
}

// Only regular files: opening a pipe or a device that a caller happens to name must not block.
int OpenReadOnly(const std::wstring& name)
{
    const std::filesystem::path path = platform::FromStoredPath(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    // The test is made on the open descriptor, so it concerns the very file that will be read.
    // O_NONBLOCK served only the opening and is cleared again for the reads.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

GUID PageIdOf(const CKyvPage* pPage)
{
    GUID id;
    pPage->GetPageId(id);
    return id;
}

// A page whose values stayed in its file: a preview read skips the values of pages with a
// thumbnail.
bool LacksValues(CKyvPage* pPage)
{
    // The header promises at least one 4-byte value, yet the page holds neither integer nor float
    // values.
    return pPage->GetPageDataSize() >= 4 && pPage->GetPageData() == nullptr && pPage->GetFloatDataPtr() == nullptr;
}

bool ChainLacksValues(CKyvPage* pPage)
{
    // The set of visited pages ends the walk even if the raw pages form a ring.
    std::set<const CKyvPage*> seen;
    for (CKyvPage* p = pPage; p != nullptr && seen.insert(p).second; p = p->GetRawPage())
        if (LacksValues(p))
            return true;
    return false;
}

// Moves the values that a full read gave `from` into `to`, a page of the same identity.
bool TakeValues(CKyvPage* to, CKyvPage* from)
{
    // Values already in memory win over those in the file, which may be older.
    if (!LacksValues(to))
        return true;
    // Type and size must agree with what the first read saw; otherwise the file holds something
    // else by now and its values do not fit this page's header.
    if (to->GetPageDataType() != from->GetPageDataType() || to->GetPageDataSize() != from->GetPageDataSize())
        return false;
    auto* toLine = dynamic_cast<CLineDataPage*>(to);
    auto* fromLine = dynamic_cast<CLineDataPage*>(from);
    if (toLine != nullptr && fromLine != nullptr && !fromLine->m_pFloatData.empty()) {
        toLine->m_pFloatData = std::move(fromLine->m_pFloatData);
        return true;
    }
    const std::size_t count = from->GetPageDataHeld();
    const int32_t* source = from->GetPageData();
    if (count == 0 || source == nullptr)
        return false;
    // SetPageData takes the buffer over, so the values are copied out of `from`, which goes on
    // owning its own.
    auto values = std::make_unique<int32_t[]>(count);
    std::copy_n(source, count, values.get());
    to->SetPageData(std::move(values), count);
    to->MemMapPageData();
    return true;
}

// A second WZ4 processor over the file the pages were read from, for what a first read left there.
struct SFileLoader {
    TGroupList groups;
    CKyvFileProcessorEx ex;
    platform::UniqueFd owned;   // the file opened here, when the processor had none open

    SFileLoader() = default;
    SFileLoader(const SFileLoader&) = delete;
    SFileLoader& operator=(const SFileLoader&) = delete;
    // The pages go while the WZ4 processor and the descriptor still exist. Members are destroyed
    // in reverse order, which alone would take the descriptor first.
    ~SFileLoader() { groups.clear(); }

    // openFd: the processor's descriptor when it kept the file open, else -1.
    bool Open(const std::wstring& name, int openFd)
    {
        ex.SetGroupList(&groups);
        ex.SetFileName(name.c_str());
        // A descriptor passed in is only borrowed and stays open afterwards. It also still shows
        // the file that was read first, even if the name leads to another file by now.
        if (openFd < 0) {
            owned.Reset(OpenReadOnly(name));
            openFd = owned.Get();
        }
        return openFd >= 0 && ex.ReadFile(openFd) == 1;
    }
};

}  // namespace

// What Restore needs to undo an edit: the groups with their page lists, the state of each page and
// the file name. It holds plain pointers and owns nothing, so no page in it may be destroyed while
// a rollback is still possible.
struct CKyvFileProcessor::SSnapshot {
    struct SGroup {
        tagSgroupData* pGroup = nullptr;
        int32_t nPageCount = 0;
        int32_t nGroupId = 0;
        std::list<CKyvPage*> pages;
    };
    // Kept for raw pages as well as listed ones.
    struct SPage {
        CKyvPage* pPage = nullptr;
        std::wstring strPath;
        int nPageNum = 0;
        tagSgroupData* pGroup = nullptr;
        tagOutputDataTypes nDataType = OUTPUT_IMAGE_DATA;
    };

    std::vector<SGroup> groups;
    std::vector<SPage> pages;
    std::wstring strFileName;
};

// ---- construction ----

CKyvFileProcessor::CKyvFileProcessor(const wchar_t* szPath, bool bKeepOpen, bool bUnused, bool bPreview)
{
    try {
        m_pFileProcessorEx = std::make_unique<CKyvFileProcessorEx>();
        m_pFileProcessorEx->SetGroupList(&m_GroupList);
    } catch (...) {
        // The exception must not leave the constructor: the object stays usable as an empty one,
        // and methods that need the WZ4 processor test for null. With a path given, the result
        // tells why nothing was read.
        m_pFileProcessorEx.reset();
        if (szPath != nullptr)
            m_nLastResult = kResultOutOfMemory;
        return;
    }
    if (szPath == nullptr)
        return;
    if (!StoreFileName(szPath)) {
        m_nLastResult = kResultNotRead;
        return;
    }
    m_nLastResult = ReadImageFile(bKeepOpen, bUnused, bPreview);
}

CKyvFileProcessor::~CKyvFileProcessor()
{
    // The pages go first, then the WZ4 processor that points at their list, and the descriptor it
    // read from last.
    Destroy();
    m_nVersion = -1;
    m_pFileProcessorEx.reset();
    CloseFile();
    m_ColorInfoList.clear();
}

bool CKyvFileProcessor::StoreFileName(const wchar_t* szName)
{
    if (szName == nullptr || !FitsFileName(szName))
        return false;
    // An empty name is stored as one blank.
    m_szFileName = *szName == L'\0' ? std::wstring(L" ") : std::wstring(szName);
    return true;
}

void CKyvFileProcessor::CloseFile()
{
    if (m_nFile >= 0)
        ::close(m_nFile);
    // Set even if nothing was open, so that a second call closes nothing.
    m_nFile = -1;
    m_bWz4FileOpen = false;
}

void CKyvFileProcessor::Destroy()
{
    m_GroupList.clear();   // each group destroys its pages
    m_DriftImages.clear();
    m_PendingValues.clear();
    m_bHeadersOnly = false;
}

// ---- reading ----

int CKyvFileProcessor::ReadImageFile(bool bKeepOpen, bool /*bUnused*/, bool bPreview)
{
    int result = kResultNotRead;
    m_PendingValues.clear();
    m_bHeadersOnly = false;
    m_DriftImages.clear();
    // Only ReadWz4File resets this, because drift images are fetched through the WZ4 index; after
    // other reads there is nothing to fetch before a rewrite.
    m_bDriftImagesLoaded = true;
    m_bWz4NameTaken = false;
    try {
        CloseFile();
        m_nFile = OpenReadOnly(m_szFileName);
        if (m_nFile >= 0) {
            m_nVersion = qmv::wz3::ReadFileVersion(m_nFile);
            switch (m_nVersion) {
            case qmv::wz3::kVersionWz2:
                CloseFile();   // WZ2 files are converted, not read
                break;
            case qmv::wz3::kVersion4000:
                result = ReadWz3File4000();
                // Converts only after a complete read, since a partial one would give a new file
                // with pages missing. The result of the read does not depend on the conversion.
                if (result == kResultRead)
                    ConvertVersion4000File();
                break;
            case qmv::wz3::kVersion4001:
                result = ReadWz3File4001();
                break;
            case qmv::wz3::kVersionWz4:
                result = ReadWz4File(bKeepOpen, bPreview);
                break;
            default:
                break;
            }
        }
    } catch (...) {
        // the result stays the one reached
    }
    m_ColorInfoList.clear();
    // The file stays open only if the caller asked for it and the read succeeded.
    if (!(bKeepOpen && result == kResultRead)) {
        CloseFile();
        m_bHeadersOnly = false;
    } else {
        // AttachOpenFile tests this flag, so single pages are fetched from an open WZ4 file but
        // not from an open file of an older version.
        m_bWz4FileOpen = m_nVersion == qmv::wz3::kVersionWz4;
    }
    return result;
}

int CKyvFileProcessor::ReadWz4File(bool bKeepOpen, bool bPreview)
{
    if (!m_pFileProcessorEx)
        return kResultOutOfMemory;
    m_pFileProcessorEx->SetFileName(m_szFileName.c_str());
    // Reads the headers and the index; what follows depends on the flags. Keeping the file open
    // without preview stops here, and pages are fetched singly later. Otherwise the pages are read
    // now, and a preview may leave values behind.
    int result = m_pFileProcessorEx->ReadFile(m_nFile);
    if (result != kResultRead)
        return result;
    // Remembered apart from m_szFileName, which SetFileName can change without writing: later
    // loads must still go to the file the pages came from.
    m_strReadFrom = m_szFileName;
    // Drift images are not read here; PrepareRewrite fetches them, so a file that is only looked
    // at does not pay for them.
    m_bDriftImagesLoaded = false;
    if (bKeepOpen && !bPreview) {
        m_bHeadersOnly = true;
        return result;
    }
    result = m_pFileProcessorEx->ReadPages(bPreview ? 1 : 0);
    // Ids are noted rather than pointers, so that the page can be found again in a second read of
    // the file. A page counts as pending even if just one of its raw pages lacks values.
    if (bPreview) {
        for (const auto& group : m_GroupList)
            for (CKyvPage* page : group->lstPages)
                if (ChainLacksValues(page))
                    m_PendingValues.push_back(PageIdOf(page));
    }
    return result;
}

int CKyvFileProcessor::ReadWz3File4000()
{
    qmv::wz3::CWz3Reader reader(m_nFile);
    const int result = reader.ReadWZ3File();
    // Pages are listed even after a failed read, so that they can be shown; PrepareRewrite refuses
    // to write as long as the read's result was not complete.
    ListPages(reader.TakePages());
    return result;
}

int CKyvFileProcessor::ReadWz3File4001()
{
    qmv::wz3::CWz3Reader reader(m_nFile);
    const int result = reader.ReadWZ3FileVerMin1();
    ListPages(reader.TakePages());
    return result;
}

void CKyvFileProcessor::ListPages(std::vector<std::unique_ptr<CKyvPage>> pages)
{
    for (auto& page : pages) {
        if (!page)
            continue;
        CKyvPage* replaced = nullptr;
        InsertPage(page.get(), replaced);
        // Given up only after the insertion: if the list cannot grow, the page is still owned here
        // and gets destroyed.
        page.release();
        DestroyReplaced(replaced);
    }
}

// A 004.000 file read completely is converted into a WZ4 file beside it ("x.wz3" gives "x.wz4").
// The source is never written, and a file that already has the new name is kept: then nothing
// is converted. The look before the write spares the work; the write itself refuses a file that
// appeared meanwhile. The new file carries the source's last-write time.
void CKyvFileProcessor::ConvertVersion4000File()
{
    const auto target = qmv::wz3::Wz4ConversionTarget(m_szFileName);
    if (!target) {
        // Rewrites of this processor would land on that name too (the writer renames ".wz3").
        m_bWz4NameTaken = CKyvFileProcessorEx::ChangeExtnToWZ4(m_szFileName) != m_szFileName;
        return;
    }
    if (!m_pFileProcessorEx)
        return;
    // A return of 1 means the new file is in place, and only then is the time copied. The error
    // EEXIST means that another file took the name after the look above.
    if (m_pFileProcessorEx->PutNewImageFile(target->c_str(), 1) == 1) {
        qmv::wz3::CopyLastWriteTime(m_szFileName, *target);
    } else if (m_pFileProcessorEx->GetCommitError() == EEXIST) {
        m_bWz4NameTaken = true;
        QmvLog::Write(0, L"%s was not converted: %s appeared meanwhile and is kept", m_szFileName.c_str(), target->c_str());
    }
}

int CKyvFileProcessor::ReadWz2File(int fd, const std::wstring& strSource)
{
    CWZ2Converter converter;
    if (converter.ReadFile(fd, strSource.c_str()) < 0)
        return kResultNotRead;
    // the converter's groups are taken over as they are, page numbers included
    for (auto& source : converter.TakePageGroups()) {
        auto group = std::make_unique<tagSgroupData>();
        group->nGroupId = source.nGroupId;
        m_GroupList.push_back(std::move(group));
        tagSgroupData* made = m_GroupList.back().get();
        for (auto& page : source.pages) {
            // Listed before it is released, so a failed allocation leaves the page with the
            // converter's group. InsertPage is not used, as it would give the pages new numbers.
            made->lstPages.push_back(page.get());
            CKyvPage* taken = page.release();
            ++made->nPageCount;
            taken->SetPath(m_szFileName);
            taken->SetGroupData(made);
        }
    }
    return kResultRead;
}

int CKyvFileProcessor::PutImageAsWz3File(const wchar_t* szPath)
{
    std::list<CKyvPage*> pages;
    GetPageList(&pages);
    // A null path writes to the processor's own name.
    return qmv::wz3::PutImageAsWz3File(szPath != nullptr ? std::wstring(szPath) : m_szFileName, pages);
}

int CKyvFileProcessor::IsFileSupported(const wchar_t* szPath)
{
    if (szPath == nullptr || !FitsFileName(szPath))
        return 0;
    const int fd = OpenReadOnly(szPath);
    if (fd < 0)
        return 0;
    // Leaves the version of the probed file in m_nVersion; the pages, the name and an open
    // descriptor are not touched.
    m_nVersion = qmv::wz3::ReadFileVersion(fd);
    ::close(fd);
    return m_nVersion != qmv::wz3::kVersionUnknown ? 1 : 0;
}

// ---- groups ----

void CKyvFileProcessor::GetPageList(std::list<CKyvPage*>* pList) const
{
    if (pList == nullptr)
        return;
    // Appends to the list given without emptying it. The pages stay owned by their groups.
    for (const auto& group : m_GroupList)
        pList->insert(pList->end(), group->lstPages.begin(), group->lstPages.end());
}

tagSgroupData* CKyvFileProcessor::FindGroup(int nGroupId) const
{
    for (const auto& group : m_GroupList)
        if (group->nGroupId == nGroupId)
            return group.get();
    return nullptr;
}

bool CKyvFileProcessor::IsSamePageID(const CKyvPage* pPage1, const CKyvPage* pPage2)
{
    // Compares page ids, so a page and a copy with the same identity match; IsPagePresent, in
    // contrast, looks for the very same object.
    return pPage1 != nullptr && pPage2 != nullptr && PageIdOf(pPage1) == PageIdOf(pPage2);
}

bool CKyvFileProcessor::IsPagePresent(const std::list<CKyvPage*>* pList, const CKyvPage* pPage)
{
    return pList != nullptr && pPage != nullptr && std::find(pList->begin(), pList->end(), pPage) != pList->end();
}

int CKyvFileProcessor::GetNewPageNum(const CKyvPage* pPage) const
{
    if (pPage == nullptr)
        return 1;
    const tagSgroupData* group = FindGroup(pPage->GetGroupId());
    // The number a page would get at the end of its group: 4 for a group of three pages, 1 if the
    // group does not exist yet.
    return group == nullptr ? 1 : 1 + static_cast<int>(group->lstPages.size());
}

// Lists a page in the group with its id, making the group if needed. A page with the same page id
// is unlisted and handed back in pReplaced, not destroyed, because the caller may have to roll
// back. From then on the group owns the page. Inserting a page that is already listed just renews
// its group link.
bool CKyvFileProcessor::InsertPage(CKyvPage* pPage, CKyvPage*& pReplaced)
{
    pReplaced = nullptr;
    if (tagSgroupData* group = FindGroup(pPage->GetGroupId())) {
        auto& pages = group->lstPages;
        const auto same = std::find_if(pages.begin(), pages.end(),
                                       [pPage](const CKyvPage* p) { return IsSamePageID(p, pPage); });
        if (same == pages.end()) {
            pages.push_back(pPage);
            ++group->nPageCount;
            // The size already includes the new page: the third page of a group gets number 3.
            pPage->SetPageNum(static_cast<int>(pages.size()));
            pPage->SetPath(m_szFileName);
        } else if (*same != pPage) {
            // nPageCount stays as it is in this branch, since one page comes and one goes. The new
            // page stands at the end, not in the old one's place.
            pages.push_back(pPage);   // first, so that a failed allocation leaves the old page listed
            pReplaced = *same;
            pages.erase(same);
            pPage->SetPath(m_szFileName);
        }
        pPage->SetGroupData(group);
        return true;
    }
    auto made = std::make_unique<tagSgroupData>();
    made->nPageCount = 1;
    made->nGroupId = pPage->GetGroupId();
    m_GroupList.push_back(std::move(made));
    tagSgroupData* group = m_GroupList.back().get();
    try {
        group->lstPages.push_back(pPage);
    } catch (...) {
        // Without this, a failed allocation would leave an empty group that claims one page.
        m_GroupList.pop_back();
        throw;
    }
    pPage->SetPath(m_szFileName);
    pPage->SetGroupData(group);
    return true;
}

// Unlists a page without destroying it and returns false if it was not listed. A group that loses
// its last page stays in the list, with a count of 0.
bool CKyvFileProcessor::TakeOutPage(CKyvPage* pPage)
{
    bool found = false;
    for (const auto& group : m_GroupList) {
        if (group->nGroupId != pPage->GetGroupId())
            continue;
        if (!IsPagePresent(&group->lstPages, pPage))
            break;
        group->lstPages.remove(pPage);
        --group->nPageCount;
        // A page that is being moved already points to its group in the destination; this test
        // keeps that link when the source lets go of the page.
        if (pPage->GetGroupData() == group.get())
            pPage->SetGroupData(nullptr);   // the page is the caller's again
        found = true;
    }
    return found;
}

void CKyvFileProcessor::DestroyReplaced(CKyvPage* pReplaced)
{
    // a backup page belongs to the page it backs up
    if (pReplaced != nullptr && !pReplaced->IsBackUpPage())
        delete pReplaced;
}

void CKyvFileProcessor::UpdateFileName()
{
    for (const auto& group : m_GroupList)
        for (CKyvPage* page : group->lstPages)
            page->SetPath(m_szFileName);
}

// ---- snapshots of the groups for rolling back a failed rewrite ----

CKyvFileProcessor::SSnapshot CKyvFileProcessor::TakeSnapshot(CKyvPage* pExtra) const
{
    SSnapshot snapshot;
    snapshot.strFileName = m_szFileName;
    // Shared by all pages, so a raw page reached from two pages is recorded once, and a ring of
    // raw pages ends.
    std::set<const CKyvPage*> seen;
    auto keepPage = [&](CKyvPage* page) {
        // the writer changes the paths of raw pages too
        for (CKyvPage* p = page; p != nullptr && seen.insert(p).second; p = p->GetRawPage()) {
            SSnapshot::SPage state;
            state.pPage = p;
            p->GetPath(state.strPath);
            state.nPageNum = p->GetPageNum();
            state.pGroup = p->GetGroupData();
            state.nDataType = p->GetPageDataType();
            snapshot.pages.push_back(std::move(state));
        }
    };
    for (const auto& group : m_GroupList) {
        SSnapshot::SGroup state;
        state.pGroup = group.get();
        state.nPageCount = group->nPageCount;
        state.nGroupId = group->nGroupId;
        // Copies the pointers with their order, which is what brings a replaced or removed page
        // back to its place.
        state.pages = group->lstPages;
        for (CKyvPage* page : state.pages)
            keepPage(page);
        snapshot.groups.push_back(std::move(state));
    }
    // A page about to be inserted is in no group here yet, but insertion changes its path, number
    // and group link, so its state is recorded too.
    if (pExtra != nullptr)
        keepPage(pExtra);
    return snapshot;
}

void CKyvFileProcessor::Restore(const SSnapshot& snapshot)
{
    // Groups are matched by address and used again rather than rebuilt, so that group pointers
    // held by pages stay valid after the rollback.
    std::map<const tagSgroupData*, std::unique_ptr<tagSgroupData>> current;
    for (auto& group : m_GroupList) {
        const tagSgroupData* key = group.get();
        current.emplace(key, std::move(group));
    }
    m_GroupList.clear();
    for (const auto& state : snapshot.groups) {
        auto found = current.find(state.pGroup);
        if (found == current.end())
            continue;
        std::unique_ptr<tagSgroupData> group = std::move(found->second);
        current.erase(found);
        group->nPageCount = state.nPageCount;
        group->nGroupId = state.nGroupId;
        // Pages that the edit added drop out here without being destroyed; they belong to the
        // caller again.
        group->lstPages = state.pages;
        m_GroupList.push_back(std::move(group));
    }
    // groups the edit made hold only pages that the snapshot knows: they must not destroy them
    for (auto& [key, group] : current)
        group->lstPages.clear();
    current.clear();
    // Comes after the lists are back and covers raw pages too. The data type is included because
    // ReplacePageInFile may change it.
    for (const auto& state : snapshot.pages) {
        state.pPage->SetPath(state.strPath);
        state.pPage->SetPageNum(state.nPageNum);
        state.pPage->SetGroupData(state.pGroup);
        state.pPage->SetPageDataType(state.nDataType);
    }
    m_szFileName = snapshot.strFileName;
}

// ---- what a rewrite needs from the file first ----

bool CKyvFileProcessor::IsPending(const CKyvPage* pPage) const
{
    const GUID id = PageIdOf(pPage);
    return std::find(m_PendingValues.begin(), m_PendingValues.end(), id) != m_PendingValues.end();
}

// Fetches the values that a preview read left in the file for the pages given. False means that
// something could not be fetched; callers then give up before changing any list.
bool CKyvFileProcessor::LoadPendingValues(const std::list<CKyvPage*>& pages)
{
    if (m_PendingValues.empty())
        return true;
    std::unique_ptr<SFileLoader> loader;
    for (CKyvPage* page : pages) {
        if (page == nullptr || !IsPending(page) || !ChainLacksValues(page))
            continue;
        // The file is read a second time only if some page really needs it, and once for all of
        // them.
        if (!loader) {
            loader = std::make_unique<SFileLoader>();
            if (!loader->Open(m_strReadFrom, m_nFile))
                return false;
        }
        CKyvPage* read = loader->ex.GetPage(PageIdOf(page));
        // Both raw chains are walked in step, so each raw page gets the values of its counterpart.
        // If the chain just read is shorter, the rest stays without values and the check after the
        // loop catches it.
        for (CKyvPage* to = page; to != nullptr && read != nullptr; to = to->GetRawPage(), read = read->GetRawPage())
            if (!TakeValues(to, read))
                return false;
        if (ChainLacksValues(page))
            return false;   // a rewrite now would store the page without its values
    }
    // The ids are struck off only when every page given has succeeded; after a failure they remain
    // and a later call tries again.
    std::erase_if(m_PendingValues, [&pages](const GUID& id) {
        return std::any_of(pages.begin(), pages.end(),
                           [&id](const CKyvPage* p) { return p != nullptr && PageIdOf(p) == id; });
    });
    return true;
}

bool CKyvFileProcessor::LoadUnreadPages()
{
    SFileLoader loader;
    // After a headers-only read the whole file is read by a second processor, whose pages are then
    // taken over one by one.
    if (!loader.Open(m_strReadFrom, m_nFile) || loader.ex.ReadPages(0) != kResultRead)
        return false;
    std::list<CKyvPage*> listed;
    GetPageList(&listed);
    for (const auto& group : loader.groups) {
        auto& pages = group->lstPages;
        for (auto it = pages.begin(); it != pages.end();) {
            CKyvPage* page = *it;
            const bool known = std::any_of(listed.begin(), listed.end(),
                                           [page](const CKyvPage* p) { return IsSamePageID(p, page); });
            if (known) {
                ++it;   // fetched before: the listed page stays, the one just read goes
                continue;
            }
            CKyvPage* replaced = nullptr;
            InsertPage(page, replaced);
            // Unlisted here because the page now belongs to this processor's group; left in, it
            // would be destroyed with the loader.
            it = pages.erase(it);
        }
    }
    // Cleared at the very end, so a failed load is tried again before the next rewrite.
    m_bHeadersOnly = false;
    return true;
}

// Brings into memory whatever a rewrite would otherwise drop: unread pages, drift images and
// values skipped by a preview. It must run before TakeSnapshot, so that a rollback keeps what was
// loaded. pExtra is a page that needs its values too, even if it is not listed here.
bool CKyvFileProcessor::PrepareRewrite(CKyvPage* pExtra)
{
    // A file read in part (or not at all) would lose, rewritten, what the read did not reach.
    if (m_nLastResult != kResultRead)
        return false;
    if (m_bHeadersOnly && !LoadUnreadPages())
        return false;
    if (!LoadDriftImages())
        return false;
    if (m_PendingValues.empty())
        return true;
    std::list<CKyvPage*> pages;
    GetPageList(&pages);
    // Added only if it is not listed already.
    if (pExtra != nullptr && std::find(pages.begin(), pages.end(), pExtra) == pages.end())
        pages.push_back(pExtra);
    return LoadPendingValues(pages);
}

bool CKyvFileProcessor::LoadDriftImages()
{
    if (m_bDriftImagesLoaded)
        return true;
    SFileLoader loader;
    if (!loader.Open(m_strReadFrom, m_nFile))
        return false;
    const auto& index = loader.ex.GetPageIndexList();
    // Counted from the index, so the number to expect is known before the first image is read.
    const auto count = std::count_if(index.begin(), index.end(), [](const tagSKyvPageIndex& entry) {
        return entry.nPageDataType == OUTPUT_DRIFT_IMAGE_DATA;
    });
    // The WZ4 processor hands out drift images by spectrum line; a probe whose line n shows
    // drift image n reads them all in file order.
    CLineDataPage probe;
    probe.m_sSpecDriftHeader.dwValue8 = 1;
    probe.SetPageRect({0, 0, 1, static_cast<int32_t>(std::min<std::ptrdiff_t>(count, std::numeric_limits<int32_t>::max()))});
    std::vector<std::unique_ptr<CKyvPage>> images;
    for (std::ptrdiff_t n = 0; n < count; ++n) {
        CKyvPage* read = nullptr;
        const int result = loader.ex.GetDriftImagePage(&probe, static_cast<unsigned>(n), read);
        // Takes ownership before the result is tested, so an image handed out along with a failure
        // is destroyed as well.
        std::unique_ptr<CKyvPage> image(read);
        if (result != kResultRead || !image)
            return false;   // a rewrite now would lose it
        images.push_back(std::move(image));
    }
    // The member changes only when all images have been read; a failure on the way leaves it and
    // the flag alone.
    m_DriftImages = std::move(images);
    m_bDriftImagesLoaded = true;
    return true;
}

// ---- writing ----

int CKyvFileProcessor::WriteWz4(const wchar_t* szPath, int bUpdateThumbnail)
{
    if (!m_pFileProcessorEx)
        return 0;
    // Under its own name this processor would write to a ".wz4" name that another file holds.
    // Writing is refused then, while an explicit path is still accepted.
    if (szPath == nullptr && m_bWz4NameTaken)
        return 0;
    // Without drift images the WZ4 processor writes the group list it was given in the
    // constructor. With them an explicit page list is needed, because they are in no group.
    if (m_DriftImages.empty()) {
        if (szPath == nullptr)
            m_pFileProcessorEx->SetFileName(m_szFileName.c_str());
        return m_pFileProcessorEx->PutImageFile(szPath, bUpdateThumbnail);
    }
    std::list<CKyvPage*> pages;
    GetPageList(&pages);
    CKyvPRMDataHolder* blob = nullptr;
    // The first page with a parameter block supplies it. Drift images go to the end of the list,
    // so each must carry the block, or the file would be written without it.
    for (const CKyvPage* page : pages) {
        if (page->GetPRMData() != nullptr) {
            blob = page->GetPRMData();
            break;
        }
    }
    // the list form takes the file's parameter block from its last page
    for (auto& image : m_DriftImages) {
        image->AttachPRMData(blob);
        pages.push_back(image.get());
    }
    // The list form gets a definite path: null is replaced by the processor's own name.
    const std::wstring target = szPath != nullptr ? std::wstring(szPath) : m_szFileName;
    return m_pFileProcessorEx->PutImageFile(target.c_str(), &pages, bUpdateThumbnail);
}

// Writes the current lists and brings the open descriptor back in line with the result. A null
// path means the processor's own file. It undoes nothing itself; callers hold the snapshot.
bool CKyvFileProcessor::RewriteFile(const wchar_t* szPath, bool bWz3)
{
    const int written = bWz3 ? PutImageAsWz3File(szPath) : WriteWz4(szPath, 1);
    if (written != 1)
        return false;
    if (bWz3)
        CloseFile();   // the WZ4 processor cannot read pages from the file now
    else
        ResyncOpenFile();
    return true;
}

// An open descriptor still shows the file as it was read, while the WZ4 processor's index now
// describes the file just written: reopen the processor's file and read its headers again.
void CKyvFileProcessor::ResyncOpenFile()
{
    // A processor that keeps no file open has nothing to bring in line.
    if (m_nFile < 0 || !m_pFileProcessorEx)
        return;
    CloseFile();
    m_nFile = OpenReadOnly(m_szFileName);
    // The write has already succeeded, so a failure from here on is not reported: the file just
    // stays closed, and single pages can no longer be fetched.
    if (m_nFile < 0)
        return;
    m_pFileProcessorEx->SetFileName(m_szFileName.c_str());
    if (m_pFileProcessorEx->ReadFile(m_nFile) != kResultRead) {
        CloseFile();
        return;
    }
    m_bWz4FileOpen = true;
    // Later loads now read the processor's own file, which the new descriptor shows.
    m_strReadFrom = m_szFileName;
}

// Makes sure the WZ4 processor can fetch single pages from the file kept open. Each of the
// single-page methods calls it first and gives up when it returns false.
bool CKyvFileProcessor::AttachOpenFile()
{
    if (m_nFile < 0 || !m_pFileProcessorEx || !m_bWz4FileOpen)
        return false;
    // Still attached from an earlier call, so the headers need not be read again.
    if (m_pFileProcessorEx->GetFileHandle() == m_nFile)
        return true;
    // reading the pages made the WZ4 processor forget the descriptor
    m_pFileProcessorEx->SetFileName(m_szFileName.c_str());
    return m_pFileProcessorEx->ReadFile(m_nFile) == kResultRead;
}

int CKyvFileProcessor::PutImageFile(const wchar_t* szPath, int bUpdateThumbnail)
{
    try {
        // A null path is allowed and stands for the processor's own name; anything not loaded yet
        // is fetched before the first byte is written.
        if (!m_pFileProcessorEx || !FitsFileName(szPath) || !PrepareRewrite(nullptr))
            return 0;
        const int written = WriteWz4(szPath, bUpdateThumbnail);
        if (written == 1)
            ResyncOpenFile();
        return written;
    } catch (...) {
        return 0;
    }
}

int CKyvFileProcessor::PutImageFile(const wchar_t* szPath, std::list<CKyvPage*>* pPages, int bUpdateThumbnail)
{
    try {
        if (!m_pFileProcessorEx || szPath == nullptr || pPages == nullptr || !FitsFileName(szPath))
            return 0;
        // The list given may hold pages that are not in the groups, so their values are loaded
        // separately.
        if (!PrepareRewrite(nullptr) || !LoadPendingValues(*pPages))
            return 0;
        return m_pFileProcessorEx->PutImageFile(szPath, pPages, bUpdateThumbnail);
    } catch (...) {
        return 0;
    }
}

// ---- page edits ----

bool CKyvFileProcessor::AddPage(CKyvPage* pPage, bool bWrite, const wchar_t* szPath, bool bWz3)
{
    if (pPage == nullptr || !FitsFileName(szPath))
        return false;
    try {
        // Changes the lists only. The page belongs to its group from here on, and a page of the
        // same id is destroyed at once, as there is no write that could fail.
        if (!bWrite) {
            CKyvPage* replaced = nullptr;
            InsertPage(pPage, replaced);
            DestroyReplaced(replaced);
            return true;
        }
        if (!PrepareRewrite(nullptr))
            return false;
        // Taken after PrepareRewrite, which may itself add pages to the groups: an earlier
        // snapshot would drop them on a rollback.
        const SSnapshot before = TakeSnapshot(pPage);
        CKyvPage* replaced = nullptr;
        // When either step fails, the lists go back and the new page is the caller's again. The
        // replaced page still exists at that point and returns to its place.
        if (!InsertPage(pPage, replaced) || !RewriteFile(szPath, bWz3)) {
            Restore(before);
            return false;
        }
        DestroyReplaced(replaced);
        return true;
    } catch (...) {
        return false;
    }
}

bool CKyvFileProcessor::RemovePage(CKyvPage* pPage, bool bWrite, bool bWz3)
{
    if (pPage == nullptr)
        return false;
    try {
        if (!bWrite) {
            // the page goes back to the caller, so it leaves with its values
            if (!LoadPendingValues({pPage}))
                return false;
            return TakeOutPage(pPage);
        }
        // Passes the page along, so that its own values are loaded before it leaves.
        if (!PrepareRewrite(pPage))
            return false;
        const SSnapshot before = TakeSnapshot(pPage);
        if (!TakeOutPage(pPage))
            return false;
        // A null path: the file is rewritten under the processor's own name. On success the page
        // belongs to the caller, on failure it is back in its group.
        if (!RewriteFile(nullptr, bWz3)) {
            Restore(before);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CKyvFileProcessor::DeletePage(CKyvPage* pPage, bool bWz3)
{
    if (pPage == nullptr)
        return false;
    try {
        // The page may be destroyed only when the file no longer holds it; after a failure it is
        // still listed and owned by its group.
        if (!RemovePage(pPage, true, bWz3))
            return false;
        delete pPage;
        return true;
    } catch (...) {
        return false;
    }
}

// Moves a page from the source's file into this one's. The source may be this processor itself,
// and then the page only goes to the end of its group. On failure the page is back with the
// source.
bool CKyvFileProcessor::MovePage(CKyvFileProcessor* pSource, CKyvPage* pPage, const wchar_t* szPath, bool bWz3)
{
    if (pSource == nullptr || pPage == nullptr || !FitsFileName(szPath))
        return false;
    try {
        std::list<CKyvPage*> sourcePages;
        pSource->GetPageList(&sourcePages);
        // The search is by object, not by id: the source must really own the page that is about to
        // change hands.
        if (std::find(sourcePages.begin(), sourcePages.end(), pPage) == sourcePages.end())
            return false;
        // Both sides load what they need before either list changes, so a failure here needs no
        // rollback.
        if (!pSource->PrepareRewrite(pPage) || (pSource != this && !PrepareRewrite(nullptr)))
            return false;

        const SSnapshot before = TakeSnapshot(pPage);
        CKyvPage* replaced = nullptr;
        if (pSource == this) {
            // Taken out and inserted again, the first of three pages becomes the last and gets
            // number 3; the other pages keep their numbers.
            if (!TakeOutPage(pPage) || !InsertPage(pPage, replaced) || !RewriteFile(szPath, false)) {
                Restore(before);
                return false;
            }
            DestroyReplaced(replaced);
            return true;
        }
        // The destination is written first: whatever fails later, the page is in one of the files.
        if (!InsertPage(pPage, replaced) || !RewriteFile(szPath, false)) {
            Restore(before);
            return false;
        }
        // Only now does the source rewrite its file without the page. Its TakeOutPage leaves the
        // page's group link alone, since that already points to this processor.
        if (pSource->RemovePage(pPage, true, bWz3)) {
            DestroyReplaced(replaced);
            return true;
        }
        // The source keeps the page: take it out of the destination again.
        Restore(before);
        // The snapshot gave the page its old path, number and group back; this writes the
        // destination's file once more without it. The move counts as failed whatever this write
        // returns.
        RewriteFile(szPath, false);
        return false;
    } catch (...) {
        return false;
    }
}

CKyvPage* CKyvFileProcessor::CopyPage(CKyvPage* pPage)
{
    if (pPage == nullptr)
        return nullptr;
    try {
        // a copy made without the values would carry none into the file it is added to
        if (!LoadPendingValues({pPage}))
            return nullptr;
        // The copy belongs to the caller and is not listed until it is passed to AddPage.
        CKyvPage* copy = pPage->GetCopy(CKyvPage::kCopyDetached);
        if (copy == nullptr)
            return nullptr;
        // Numbered as the next page of its group, though not yet in it: in a group of three pages
        // the copy gets 4.
        copy->SetPageNum(GetNewPageNum(copy));
        return copy;
    } catch (...) {
        return nullptr;
    }
}

int CKyvFileProcessor::ReplacePageInFile(const wchar_t* szPath, CKyvPage* pPage)
{
    return ReplacePageInFile(szPath, nullptr, pPage);
}

// Reads the file szPath anew, puts the page in the place of the one with the same id and writes
// the result to szTarget, or back to szPath if that is null. On success the processor goes on with
// the pages of that file, and the page given stays the caller's. A file without such a page is not
// written, and the result is 1 all the same.
int CKyvFileProcessor::ReplacePageInFile(const wchar_t* szPath, const wchar_t* szTarget, CKyvPage* pPage)
{
    if (szPath == nullptr || pPage == nullptr || !FitsFileName(szPath) || !FitsFileName(szTarget))
        return 0;
    // The processor's own state is put aside and comes back when the replacement fails.
    TGroupList held;
    const std::wstring heldName = m_szFileName;
    const std::wstring heldReadFrom = m_strReadFrom;
    const std::vector<GUID> heldPending = m_PendingValues;
    const bool heldHeadersOnly = m_bHeadersOnly;
    std::vector<std::unique_ptr<CKyvPage>> heldDrift = std::move(m_DriftImages);
    const bool heldDriftLoaded = m_bDriftImagesLoaded;
    auto putBack = [&] {
        // Destroys the pages read meanwhile, then brings the old groups back. The swap exchanges
        // the contents, so the WZ4 processor's pointer to the list stays right.
        m_GroupList.clear();
        m_GroupList.swap(held);
        m_szFileName = heldName;
        m_strReadFrom = heldReadFrom;
        m_PendingValues = heldPending;
        m_bHeadersOnly = heldHeadersOnly;
        m_DriftImages = std::move(heldDrift);
        m_bDriftImagesLoaded = heldDriftLoaded;
    };
    // the caller keeps its page even when it was one of the pages put aside
    auto releaseCallerPage = [&] {
        // The groups put aside are destroyed on return together with their pages, so the caller's
        // page has to be out of them before that.
        for (const auto& group : held)
            group->lstPages.remove(pPage);
        return 1;
    };
    try {
        // Must come before the file is read: ReadImageFile clears the list of pending values, and
        // a WZ4 read changes the file they would come from.
        if (!LoadPendingValues({pPage}))
            return 0;
        const int nGroupId = pPage->GetGroupId();
        CloseFile();
        m_GroupList.swap(held);
        m_szFileName = szPath;
        // a partial read would drop the pages it missed from the rewritten file
        if (ReadImageFile(false, true, false) != kResultRead) {
            putBack();
            return 0;
        }
        tagSgroupData* group = FindGroup(nGroupId);
        if (group == nullptr)
            return releaseCallerPage();   // no page of that id: the file stays as it is
        auto& pages = group->lstPages;
        const auto old = std::find_if(pages.begin(), pages.end(),
                                      [pPage](const CKyvPage* p) { return IsSamePageID(p, pPage); });
        if (old == pages.end())
            return releaseCallerPage();
        // The read just made leaves the drift images in the file, and the rewrite would drop them.
        if (!LoadDriftImages()) {
            putBack();
            return 0;
        }
        const SSnapshot before = TakeSnapshot(pPage);
        CKyvPage* oldPage = *old;
        // A drift image put in a normal page's place is stored as an ordinary image. The snapshot
        // was taken before, so a failed write gives the page its old type back.
        if (pPage->GetPageDataType() == OUTPUT_DRIFT_IMAGE_DATA)
            pPage->SetPageDataType(OUTPUT_IMAGE_DATA);
        // Inserted in front of the old page, which is then unlisted: the order of the pages and
        // their count stay the same. List iterators survive the insertion, so `old` can still be
        // erased.
        const auto placed = pages.insert(old, pPage);
        pages.erase(old);
        const bool written = RewriteFile(szTarget, false);
        // Done before the result is looked at, so that no path from here on leaves the caller's
        // page in a group that would destroy it.
        pages.erase(placed);   // the caller keeps its page
        if (!written) {
            Restore(before);
            putBack();
            return 0;
        }
        pPage->SetGroupData(nullptr);
        // Safe to destroy only now, as Restore would have listed the old page again.
        delete oldPage;
        return releaseCallerPage();
    } catch (...) {
        // Putting the state back copies strings and ids, which may throw as well; nothing may
        // leave this method.
        try {
            putBack();
        } catch (...) {
        }
        return 0;
    }
}

void CKyvFileProcessor::SetFileName(const wchar_t* szName, bool bWrite)
{
    try {
        if (!FitsFileName(szName))
            return;
        if (!bWrite) {
            if (szName != nullptr)
                StoreFileName(szName);
            // Without writing, the pages just take the new path; m_strReadFrom still names the
            // file that their missing values come from.
            UpdateFileName();
            return;
        }
        if (!PrepareRewrite(nullptr))
            return;
        const SSnapshot before = TakeSnapshot(nullptr);
        // Stored before the rewrite, because a null path writes to m_szFileName. If the write
        // fails, Restore brings the old name back.
        if (szName != nullptr)
            StoreFileName(szName);
        if (!RewriteFile(nullptr, false))
            Restore(before);
    } catch (...) {
    }
}

// Converts a WZ2 file, or a version 4000 one, into a WZ4 file at szTarget and returns 1 on
// success. Other versions are refused with 0.
int CKyvFileProcessor::ConvertWz2File(const wchar_t* szTarget, const wchar_t* szSource)
{
    if (szTarget == nullptr || szSource == nullptr || !m_pFileProcessorEx || !FitsFileName(szTarget) ||
        !FitsFileName(szSource))
        return 0;
    // The conversion works on groups of its own; the processor's pages, name and file stay.
    TGroupList held;
    const std::wstring heldName = m_szFileName;
    const int heldFile = m_nFile;
    int converted = 0;
    try {
        m_GroupList.swap(held);
        // The open descriptor is put aside, so nothing done during the conversion reads from it or
        // closes it.
        m_nFile = -1;
        m_szFileName = szSource;
        const int fd = OpenReadOnly(m_szFileName);
        if (fd >= 0) {
            m_nVersion = qmv::wz3::ReadFileVersion(fd);
            int read = kResultNotRead;
            if (m_nVersion == qmv::wz3::kVersionWz2) {
                read = ReadWz2File(fd, m_szFileName);
            } else if (m_nVersion == qmv::wz3::kVersion4000) {
                // ReadWz3File4000 reads from m_nFile, so the descriptor is lent to it for this one
                // call and closed below.
                m_nFile = fd;
                read = ReadWz3File4000();
                m_nFile = -1;
            }
            ::close(fd);
            m_ColorInfoList.clear();
            if (read == kResultRead) {
                m_szFileName = szTarget;
                m_pFileProcessorEx->SetFileName(m_szFileName.c_str());
                // With a null path the WZ4 processor writes the list it points to, m_GroupList,
                // which holds the converted pages at this moment, to the name set just before.
                converted = m_pFileProcessorEx->PutImageFile(nullptr, 1) == 1 ? 1 : 0;
            }
        }
    } catch (...) {
        converted = 0;
    }
    // Runs after success and failure alike: the converted pages are destroyed and the processor's
    // own pages, name and descriptor return.
    m_GroupList.clear();
    m_GroupList.swap(held);
    m_szFileName = heldName;
    m_nFile = heldFile;
    return converted;
}

// ---- spectra and their images ----

CKyvPage* CKyvFileProcessor::SpectralPage(CKyvPage* pPage, int nIndex)
{
    if (pPage == nullptr)
        return nullptr;
    const tagSgroupData* group = FindGroup(pPage->GetGroupId());
    if (group == nullptr)
        return nullptr;
    if (pPage->IsImage()) {
        // Only spectra are counted, not the other pages of the group: with an image, a spectrum, a
        // second image and a second spectrum, nIndex 1 gives the last of them.
        int count = 0;
        for (CKyvPage* page : group->lstPages) {
            if (!IsSpectrumLineType(page->GetLineType()))
                continue;
            if (count++ == nIndex) {
                // The spectrum takes over the scan of the image that asks, so the page found is
                // changed, not just looked up.
                page->SetScan(pPage->GetScan());
                return page;
            }
        }
        return nullptr;
    }
    // A line page asks for the image of its group: the first image page there.
    if (pPage->GetPageDataType() == OUTPUT_LINE_DATA && nIndex == 0) {
        for (CKyvPage* page : group->lstPages) {
            if (page->IsImage()) {
                page->SetScan(pPage->GetScan());
                return page;
            }
        }
    }
    return nullptr;
}

CKyvPage* CKyvFileProcessor::GetImagePageHeader(CKyvPage* pPage)
{
    if (pPage == nullptr || !pPage->IsSpectra())
        return nullptr;
    const tagSgroupData* group = FindGroup(pPage->GetGroupId());
    if (group == nullptr)
        return nullptr;
    // The image header of a spectrum is the first page of its group with line type 0.
    for (CKyvPage* page : group->lstPages)
        if (page->GetLineType() == 0)
            return page;
    return nullptr;
}

// ---- single pages from an open WZ4 file ----

CKyvPage* CKyvFileProcessor::GetPage(const GUID& id, bool bCopy)
{
    try {
        if (!AttachOpenFile())
            return nullptr;
        CKyvPage* page = m_pFileProcessorEx->GetPage(id);
        if (page == nullptr || !bCopy)
            return page;
        // With bCopy the caller gets a page of its own with the same identity; without it, the
        // very page the WZ4 processor returned.
        return page->GetCopy(CKyvPage::kCopySameIdentity);
    } catch (...) {
        return nullptr;
    }
}

CKyvPage* CKyvFileProcessor::GetPage2(const GUID& id, bool bCopy)
{
    try {
        if (!AttachOpenFile())
            return nullptr;
        // Unlike in GetPage, the page read is owned here: without bCopy it passes to the caller,
        // with bCopy it is destroyed once the copy is made.
        std::unique_ptr<CKyvPage> page(m_pFileProcessorEx->GetPage2(id));
        if (page == nullptr || !bCopy)
            return page.release();
        return page->GetCopy(CKyvPage::kCopySameIdentity);
    } catch (...) {
        return nullptr;
    }
}

int CKyvFileProcessor::GetDriftImagePage(CKyvPage* pPage, unsigned int nIndex, CKyvPage*& pDriftPage)
{
    try {
        // Without an open WZ4 file the result is 0, and pDriftPage is left as the caller set it.
        if (!AttachOpenFile())
            return 0;
        return m_pFileProcessorEx->GetDriftImagePage(pPage, nIndex, pDriftPage);
    } catch (...) {
        return 0;
    }
}

int CKyvFileProcessor::GetPRMData(char* pBuffer, int& nSize)
{
    try {
        if (!AttachOpenFile())
            return 0;
        // The buffer and the size go to the WZ4 processor unchanged, and its result is returned as
        // it is; 0 also stands for no open file or an exception.
        return m_pFileProcessorEx->GetPRMData(pBuffer, nSize);
    } catch (...) {
        return 0;
    }
}
