/*
 * Queues page writes from its callers and carries them out one entry at a time into a single open
 * ring-buffer file. AddPageInfo appends an entry and signals, ConsumeData takes the front entry
 * and writes it, and StartPage opens a file when none is open, after deleting at most one old one.
 * Two locks are kept apart: m_csQueue covers the queue, m_mutexFile the open file and its name,
 * and neither is taken while the other is held.
 */
#include "kzo/items/RingBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoInterface.h"
#include "platform/Files.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/QmvFileFormat.h"
#include "qmvfileformat/RingBufferFile.h"

namespace fs = std::filesystem;

// Atomic because GetInstance reads it first without the lock; creation and Destroy are serialized
// by m_mutexInstance.
std::atomic<CRingBuffer*> CRingBuffer::m_pInstance{nullptr};
std::mutex CRingBuffer::m_mutexInstance;

namespace {

// A history's root file carries this text at byte 8, followed by a zero byte.
constexpr std::string_view kRingBufferHistoryMagic = "KYV_LUMO_HSTRY";
constexpr off_t kRingBufferHistoryMagicAt = 8;

bool HoldsHistoryRootFile(const fs::path& folder)
{
    // O_NOFOLLOW makes the open fail when Root.history itself is a symbolic link, so a link cannot
    // vouch for the folder.
    const int fd = ::open((folder / "Root.history").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // One byte more than the text, for the zero byte: 15 bytes are read, at offsets 8 to 22. A
    // file too short for them cannot match.
    std::array<char, kRingBufferHistoryMagic.size() + 1> bytes{};
    const bool bRead = platform::ReadAllAt(fd, bytes.data(), bytes.size(), kRingBufferHistoryMagicAt);
    ::close(fd);
    return bRead && std::string_view(bytes.data(), kRingBufferHistoryMagic.size()) == kRingBufferHistoryMagic &&
           bytes.back() == '\0';
}

void RefuseHistoryFolder(const fs::path& folder)
{
    KzoInterface::ShowLog(L"History folder not removed with its ring-buffer file (not a recorded history): %s",
                          folder.wstring().c_str());
}

bool IsRingBufferFileName(const std::string& name)
{
    // Prefix and extension take 7 characters together, so at least one must stand between them:
    // RB_1.wz4 passes, RB_.wz4 does not.
    return name.size() > 7 && name.starts_with("RB_") && name.ends_with(".wz4");
}

// When a file came into being; the modification time where the file system keeps no birth time.
std::optional<std::pair<int64_t, uint32_t>> CreationTime(const fs::path& file)
{
    struct statx stx {};
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &stx) != 0)
        return std::nullopt;
    const struct statx_timestamp& time = (stx.stx_mask & STATX_BTIME) != 0 ? stx.stx_btime : stx.stx_mtime;
    // Seconds come before nanoseconds, so comparing two pairs orders the files by time.
    return std::pair<int64_t, uint32_t>{time.tv_sec, time.tv_nsec};
}

}  // namespace

// Returns the file through the format interface that opened it, so the unique_ptr never applies a
// plain delete.
void CRingBuffer::SFileCloser::operator()(CRingBufferFile* pFile) const
{
    IQmvFileFormat::GetInstance()->QmvCloseRBFile(pFile);
}

CRingBuffer::CRingBuffer() { Start(true); }

CRingBuffer::~CRingBuffer()
{
    // The worker is stopped before the queue is emptied, so that both do not take entries at once.
    // Entries still queued here are released unwritten.
    Stop();
    FreeQueue();
}

CRingBuffer* CRingBuffer::GetInstance()
{
    if (CRingBuffer* pBuffer = m_pInstance.load())
        return pBuffer;
    std::lock_guard lock(m_mutexInstance);
    // Another thread may have made the instance while this one waited for the lock, so the pointer
    // is tested again.
    if (m_pInstance.load() == nullptr)
        m_pInstance = new CRingBuffer;
    return m_pInstance.load();
}

void CRingBuffer::Destroy()
{
    std::lock_guard lock(m_mutexInstance);
    CRingBuffer* pBuffer = m_pInstance.exchange(nullptr);
    if (pBuffer == nullptr)
        return;
    // Pumping comes before closing, since ConsumeData drops entries without writing them once no
    // file is open. The instance lock is held to the end, so a concurrent GetInstance waits until
    // the old object is gone.
    pBuffer->PumpAllData();
    pBuffer->CloseRingBufferFile();
    pBuffer->Stop();
    delete pBuffer;
}

bool CRingBuffer::StartPage(const std::wstring& strFolder, const std::wstring& strSubFolder, uint32_t unPageCount,
                            CKyvPage* pPage, int32_t nMaxFiles)
{
    std::lock_guard lock(m_mutexFile);
    if (!m_pFile) {
        const fs::path folder = platform::FromStoredPath(strFolder) / platform::FromStoredPath(strSubFolder);
        const std::wstring strPath = folder.wstring();
        if (CILUtility::CreateFolder(strPath.c_str()) != 0 || CILUtility::IsDirExist(strPath.c_str()) == 0)
            return false;
        // Clearing runs before the new file exists, so that file is neither counted nor chosen as
        // the oldest.
        ClearOutOldFiles(folder, nMaxFiles);
        std::unique_ptr<CRingBufferFile, SFileCloser> pFile(IQmvFileFormat::GetInstance()->QmvOpenRBFile(strPath));
        if (!pFile || !pFile->IsOpen())
            return false;
        // The name changes only after a successful open; after a failure the former name stays and
        // MoveFile still refers to it.
        pFile->GetFileFullName(m_strCurrentFileName);
        m_pFile = std::move(pFile);
    }
    m_pFile->WriteHeader(unPageCount, pPage);
    return true;
}

void CRingBuffer::AddPageInfo(CKyvPage* pPage, uint32_t unKind, uint32_t unValue)
{
    if (pPage == nullptr)
        return;
    // The entry keeps the page alive until the worker wrote it, whatever its owner does.
    pPage->AddRef();
    std::lock_guard lock(m_csQueue);
    m_WorkQueue.push_back({unKind, unValue, pPage});
    // Signalled after the entry is queued, so a woken worker finds it.
    ReleaseSemaphore();
}

void CRingBuffer::ConsumeData()
{
    // The entry is taken out under the queue lock and written after that lock is released, so a
    // slow disk does not hold up AddPageInfo.
    SKyvPageSaveInfo info;
    {
        std::lock_guard lock(m_csQueue);
        if (m_WorkQueue.empty())
            return;
        info = m_WorkQueue.front();
        m_WorkQueue.pop_front();
    }
    if (info.unKind == SKyvPageSaveInfo::kPageData) {
        SaveRingBufferData(info);
    } else if (info.unKind == SKyvPageSaveInfo::kHistoryInfo) {
        std::lock_guard lock(m_mutexFile);
        if (m_pFile)
            m_pFile->WriteHistoryInfo(info.pPage);
    }
    // Balances the AddRef of AddPageInfo, also when no file was open or the kind was unknown and
    // nothing was written.
    info.pPage->Release();
}

void CRingBuffer::SaveRingBufferData(const SKyvPageSaveInfo& info)
{
    std::lock_guard lock(m_mutexFile);
    if (m_pFile)
        m_pFile->SaveRingBufferData(info.unValue, info.pPage);
}

void CRingBuffer::FreeQueue()
{
    std::lock_guard lock(m_csQueue);
    while (!m_WorkQueue.empty()) {
        // AddPageInfo signalled once for each entry, so one count is taken back for each entry
        // dropped.
        TakeQueueCount();
        m_WorkQueue.front().pPage->Release();
        m_WorkQueue.pop_front();
    }
}

void CRingBuffer::WriteProcedureResults(std::list<CKyvPage*>& pages)
{
    std::lock_guard lock(m_mutexFile);
    if (m_pFile)
        m_pFile->WriteProcedureResults(pages);
}

void CRingBuffer::CloseRingBufferFile()
{
    std::lock_guard lock(m_mutexFile);
    m_pFile.reset();
}

std::wstring CRingBuffer::GetCurrentRBFileName() const
{
    std::lock_guard lock(m_mutexFile);
    return m_strCurrentFileName;
}

bool CRingBuffer::MoveFile(const std::wstring& strDestFolder, const std::wstring& strDestPath)
{
    if (!strDestFolder.empty() && CILUtility::IsDirExist(strDestFolder.c_str()) == 0) {
        if (CILUtility::CreateFolder(strDestFolder.c_str()) != 0 || CILUtility::IsDirExist(strDestFolder.c_str()) == 0)
            KzoInterface::ShowLog(L"%s%s", L" Unable to create destination direcory ", strDestFolder.c_str());
    }
    // The name outlives CloseRingBufferFile, so a closed file can still be moved. It is empty
    // until a first file was opened, and then nothing is moved.
    const std::wstring strCurrent = GetCurrentRBFileName();
    if (strCurrent.empty() || strDestPath.empty())
        return false;
    return platform::MoveFileNoReplace(platform::FromStoredPath(strCurrent), platform::FromStoredPath(strDestPath));
}

void CRingBuffer::ClearOutOldFiles(const fs::path& folder, int32_t nMaxFiles)
{
    struct SCandidate {
        std::pair<int64_t, uint32_t> created;
        std::string strName;
    };
    std::vector<SCandidate> files;
    std::error_code ec;
    // Errors come back as codes: a folder that cannot be read ends the loop, and the files found
    // so far are still considered.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!IsRingBufferFileName(name) || !it->is_regular_file(typeError) || it->is_symlink(typeError))
            continue;
        if (const auto created = CreationTime(it->path()))
            files.push_back({*created, std::move(name)});
    }
    // Room is needed for the file about to open: with nMaxFiles 5, four files stay and a fifth
    // makes the oldest go. The empty test keeps min_element from an end iterator when nMaxFiles is
    // zero or negative.
    if (files.empty() || static_cast<int64_t>(files.size()) < nMaxFiles)
        return;
    // Equal times: the first name wins, as directory order means nothing here.
    const auto oldest = std::min_element(files.begin(), files.end(), [](const SCandidate& a, const SCandidate& b) {
        return std::tie(a.created, a.strName) < std::tie(b.created, b.strName);
    });
    DeleteRingBufferFile(folder / oldest->strName);
}

// The histories go first, because the pages inside the file are what names them. The inner block
// ends the reader before the file is removed.
void CRingBuffer::DeleteRingBufferFile(const fs::path& file)
{
    {
        // A processor of its own, reading previews only: the facade's file is the application's.
        CKyvFileProcessor reader(file.wstring().c_str(), false, true, true);
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        for (const CKyvPage* pPage : pages) {
            if (!pPage->HasHistory())
                continue;
            std::wstring strHistory;
            pPage->GetHistoryPath(strHistory);
            if (!strHistory.empty())
                RemoveHistoryFolder(strHistory);
        }
    }
    std::error_code ec;
    // A failed removal is ignored, so it does not keep StartPage from opening a new file.
    fs::remove(file, ec);
}

void CRingBuffer::RemoveHistoryFolder(const std::wstring& strFolder)
{
    // A trailing separator leaves no file name, so HistoryData/A/ is cut back to HistoryData/A
    // before the checks.
    fs::path folder = platform::FromStoredPath(strFolder).lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path();
    std::error_code ec;
    // Looks at the entry itself, not at a link's target: a symbolic link is not a directory and is
    // refused below.
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (ec || status.type() == fs::file_type::not_found)
        return;   // nothing left to remove
    if (status.type() != fs::file_type::directory) {
        RefuseHistoryFolder(folder);
        return;
    }
    // Links in the parent are resolved first, so the name test applies to the real parent folder
    // and not to a link called HistoryData.
    const fs::path parent = fs::canonical(folder.parent_path().empty() ? fs::path(".") : folder.parent_path(), ec);
    if (ec || parent.filename() != "HistoryData" || !HoldsHistoryRootFile(folder)) {
        RefuseHistoryFolder(folder);
        return;
    }
    // Built from the resolved parent, so the removal acts on the location that was just checked.
    const fs::path target = parent / folder.filename();
    if (!CILUtility::RemoveDirectoryW(target.wstring().c_str(), parent))
        KzoInterface::ShowLog(L"History folder could not be removed: %s", target.wstring().c_str());
}
