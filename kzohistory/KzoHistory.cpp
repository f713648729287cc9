/*
 * Opens a history folder for recording or reading and passes the work to two kinds of files: the
 * root file, for signals, notifications and parameter changes, and pixel index files, opened by
 * name on first use, which turn pixels into times. Signals asked for by pixel are first turned
 * into a time range and then read by time. The files share the folder and one GUID, made new for a
 * recording and taken from the root header when reading. Reads by time or pixel run inside
 * Catching, which turns library exceptions into false and a stored text; writes let them through.
 */
#include "kzohistory/KzoHistory.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "kzo/model/ZipArchive.h"
#include "kzohistory/HistoryRootFile.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/PagePixel2TimeIndexFile.h"
#include "platform/Files.h"
#include "platform/Guid.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

fs::path KzoHistoryPath(const std::wstring& strPath)
{
    return fs::path(platform::ToUtf8(strPath));
}

std::wstring KzoHistoryWide(const fs::path& path)
{
    return platform::FromUtf8(path.string());
}

}  // namespace

CKzoHistory::CKzoHistory(const std::wstring& strFolder, const std::wstring& strIHLFile, ULONGLONG ullStartTime,
                         int nAccess)
    : m_strFolder(strFolder)
{
    const bool bWrite = IsWriteAccess(nAccess);
    if (bWrite) {
        // mkdir also fails when the folder exists, so a recording starts only in a folder it made
        // itself. The steps after it need the folder: first the archive, then the root file.
        if (::mkdir(KzoHistoryPath(strFolder).c_str(), 0777) != 0)
            throw CKyvFileException(strFolder, static_cast<DWORD>(errno));
        CopyIHLFile(strFolder, strIHLFile);
        m_Guid = platform::NewGuid();
    }
    m_pRootFile = std::make_unique<CHistoryRootFile>(strFolder, m_Guid, ullStartTime, nAccess);
    if (bWrite) {
        // Slot 0 is set before WriteFirst so that the first root file written already names the
        // experiment file; GetIHLFileName reads the same slot.
        m_pRootFile->GetSupportFiles().SetString(0, KzoHistoryWide(KzoHistoryPath(strIHLFile).filename()));
        // The folder is a history from here on, whatever happens to the recording.
        m_pRootFile->WriteFirst();
    } else
        m_Guid = m_pRootFile->GetHeader().m_Guid;
}

CKzoHistory::~CKzoHistory()
{
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from here; the recorder closes its history itself.
    }
}

bool CKzoHistory::CloseHistory()
{
    // The object must come from new and must not be used after this call. The destructor swallows
    // what Close throws, so a caller that wants to see a failure calls Close first.
    delete this;
    return true;
}

void CKzoHistory::Close()
{
    if (m_bClosed)
        return;
    // Set before the work, so that after a Close that threw, the destructor does not start a
    // second one.
    m_bClosed = true;
    CHistoryFirstFailure failure;
    // The pixel index files are closed first and the root file last. The failure is rethrown only
    // after the map is cleared and the root file has had its turn.
    for (auto& entry : m_PixelIndexFiles)
        failure.Run([&entry] { entry.second->Close(); });
    m_PixelIndexFiles.clear();
    if (m_pRootFile)
        failure.Run([this] { m_pRootFile->Close(); });
    failure.Rethrow();
}

void CKzoHistory::CopyIHLFile(const std::wstring& strFolder, const std::wstring& strIHLFile)
{
    // A recording without an experiment file has nothing to archive.
    if (strIHLFile.empty())
        return;
    // The archive takes the experiment file's name with the extension exchanged: "run.abc" becomes
    // "run.zip". UnZipIHLFile derives the same name from the recorded one, so the two must change
    // together.
    const fs::path archive =
        KzoHistoryPath(strFolder) / KzoHistoryPath(strIHLFile).filename().replace_extension(".zip");
    HTLZIP zip = TLCreateZip(KzoHistoryWide(archive).c_str(), nullptr);
    // The recording goes on without an archive when none can be created.
    if (zip == nullptr)
        return;
    // The entry is stored under the bare file name, without the folders of the source path.
    TLZipAdd(zip, KzoHistoryWide(KzoHistoryPath(strIHLFile).filename()).c_str(), strIHLFile.c_str());
    TLCloseZipZ(zip);
}

// --- Writing

void CKzoHistory::AddSignal(DWORD nPinType, const std::wstring& strLabel, const SSignalPtr& pSignal, bool bFlag)
{
    m_pRootFile->AddSignal(nPinType, strLabel, pSignal, bFlag);
}

void CKzoHistory::AddPixelTimeInfo(const std::wstring& strPixelIndexFile, const SRTPixel2TimeInfo& info)
{
    GetPagePixel2TimeIndexFile(strPixelIndexFile, FILE_ACCESS_WRITE).AddPixelTime(info);
}

void CKzoHistory::AddNotificationData(const SNotifData& data, bool bCloseBlock)
{
    m_pRootFile->AddNotification(data, bCloseBlock);
}

void CKzoHistory::AddParamData(const SParamData& data, bool bCloseBlock)
{
    m_pRootFile->AddParamChange(data, bCloseBlock);
}

void CKzoHistory::SetCompressor(CHistoryCompressor* pCompressor)
{
    m_pRootFile->SetCompressor(pCompressor);
}

void CKzoHistory::StopRecording(ULONGLONG ullStopTime)
{
    // Changes only the header in memory; it reaches the disk when the root file is next written,
    // so this has to come before Close.
    m_pRootFile->GetHeader().m_ullStopTimeStamp = ullStopTime;
}

// --- Reading

void CKzoHistory::GetFileHeader(SHistoryFileHeader& header) const
{
    if (m_pRootFile)
        header = m_pRootFile->GetHeader();
}

void CKzoHistory::GetSupportFiles(SHistorySupportFiles& files) const
{
    if (m_pRootFile)
        files = m_pRootFile->GetSupportFiles();
}

bool CKzoHistory::GetIHLFileName(std::wstring& strName) const
{
    if (!m_pRootFile)
        return false;
    strName = m_pRootFile->GetSupportFiles().GetString(0);
    return true;
}

bool CKzoHistory::GetChannelSignalFileInfo(DWORD nPinType, SChannelSignalFileInfo& info) const
{
    return m_pRootFile && m_pRootFile->GetChannelInfo(nPinType, info);
}

bool CKzoHistory::IsChannelPresent(DWORD nPinType) const
{
    SChannelSignalFileInfo info;
    return GetChannelSignalFileInfo(nPinType, info);
}

bool CKzoHistory::GetStartTimeStamp(ULONGLONG& ullTime) const
{
    if (!m_pRootFile)
        return false;
    ullTime = m_pRootFile->GetHeader().m_ullStartTimeStamp;
    return true;
}

// Runs a read and reports its outcome as a bool. Only CKyvException becomes false with its text in
// m_strLastError; other exceptions, such as a failed allocation, pass through. Success does not
// clear an earlier text, and a missing root file gives false without setting one.
template <typename F>
bool CKzoHistory::Catching(F&& read)
{
    try {
        if (!m_pRootFile)
            return false;
        read();
        return true;
    } catch (const CKyvException& e) {
        m_strLastError = e.GetErrorString();
        return false;
    }
}

bool CKzoHistory::GetSignalList(DWORD nPinType, ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SSignalPtr>& signals)
{
    return Catching([&] { m_pRootFile->GetSignals(nPinType, ullFrom, ullTo, signals); });
}

bool CKzoHistory::GetSignalList(const std::wstring& strPixelIndexFile, DWORD nPinType, int nPixelA, int nPixelB,
                                std::list<SSignalPtr>& signals)
{
    return Catching([&] {
        // The pixels may come in either order: 900 and 100 read from the time of pixel 100 to the
        // time of pixel 900. The step of the last pixel is not added to the end.
        const ULONGLONG from = PixelTime(strPixelIndexFile, std::min(nPixelA, nPixelB), nullptr);
        const ULONGLONG to = PixelTime(strPixelIndexFile, std::max(nPixelA, nPixelB), nullptr);
        m_pRootFile->GetSignals(nPinType, from, to, signals);
    });
}

bool CKzoHistory::GetTimeFromPixel(const std::wstring& strPixelIndexFile, int nPixel, ULONGLONG& ullTime)
{
    return Catching([&] { ullTime = PixelTime(strPixelIndexFile, nPixel, nullptr); });
}

bool CKzoHistory::GetTimeForPixel(const std::wstring& strPixelIndexFile, int nPixel, ULONGLONG& ullStart,
                                  ULONGLONG& ullEnd)
{
    return Catching([&] {
        ULONGLONG step = 0;
        const ULONGLONG start = PixelTime(strPixelIndexFile, nPixel, &step);
        // Assigned only after the lookup succeeded, so a failure leaves both outputs as they were.
        // A start of 1000 with a step of 50 gives 1000 and 1050.
        ullStart = start;
        ullEnd = start + step;
    });
}

bool CKzoHistory::GetNotificationData(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SNotifData>& data)
{
    return Catching([&] {
        // Collected in a local list first: a failure halfway leaves the caller's list untouched,
        // and splice then moves the nodes to its end without copying the records.
        std::list<SNotifData> read;
        m_pRootFile->GetNotifications(ullFrom, ullTo, read);
        data.splice(data.end(), read);
    });
}

bool CKzoHistory::GetParamData(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SParamData>& data)
{
    return Catching([&] {
        std::list<SParamData> read;
        m_pRootFile->GetParamChanges(ullFrom, ullTo, read);
        data.splice(data.end(), read);
    });
}

ULONGLONG CKzoHistory::PixelTime(const std::wstring& strPixelIndexFile, int nPixel, ULONGLONG* pTimePerPixel)
{
    SPixelTimeRunEntry entry;
    // GetTime also fills the run entry, from which the time per pixel is taken when the caller
    // asks for it.
    const ULONGLONG time = GetPagePixel2TimeIndexFile(strPixelIndexFile, FILE_ACCESS_READ).GetTime(nPixel, entry);
    if (pTimePerPixel != nullptr)
        *pTimePerPixel = entry.m_ullTimePerPixel;
    return time;
}

// Returns the open file of that name, opening it on first use. The access mode counts only for
// that opening; later calls get the same object whatever they pass. The file is constructed before
// emplace runs, so a failed open leaves no empty entry behind. The reference holds until Close
// clears the map.
CPagePixel2TimeIndexFile& CKzoHistory::GetPagePixel2TimeIndexFile(const std::wstring& strName, int nAccess)
{
    auto it = m_PixelIndexFiles.find(strName);
    if (it == m_PixelIndexFiles.end())
        it = m_PixelIndexFiles
                 .emplace(strName, std::make_unique<CPagePixel2TimeIndexFile>(m_strFolder, strName, m_Guid, nAccess))
                 .first;
    return *it->second;
}

bool CKzoHistory::IsHistoryFile() const
{
    // The length is bounded to 16 because the magic may fill its field without a terminating zero.
    return m_pRootFile && std::string_view(m_pRootFile->GetHeader().m_szMagic,
                                           strnlen(m_pRootFile->GetHeader().m_szMagic, 16)) ==
                              SHistoryFileHeader::kMagic;
}

bool CKzoHistory::IsHistoryFile(const std::wstring& strFolder)
{
    return CHistoryRootFile::IsHistoryFile(strFolder);
}

// --- The experiment file

bool CKzoHistory::UnZipIHLFile(std::wstring& strPath)
{
    std::wstring name;
    GetIHLFileName(name);
    // The name comes from the folder's root file: only a plain name may lead to a path.
    if (!CHistoryFile::IsPlainFileName(name)) {
        m_strLastError = L"The experiment file name of the history is not a plain file name: " + name;
        return false;
    }
    const fs::path folder = KzoHistoryPath(m_strFolder);
    const fs::path beside = folder / KzoHistoryPath(name);
    // With an error code, the file checks answer false on a system error instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(beside, ec)) {
        strPath = KzoHistoryWide(beside);
        return false;
    }
    const fs::path archive = fs::path(beside).replace_extension(".zip");
    if (!fs::is_regular_file(archive, ec))
        return false;

    fs::path temporary;
    try {
        temporary = platform::MakeTempFolder("lumo-history-");
    } catch (const std::exception& e) {
        m_strLastError = platform::FromUtf8(e.what());
        return false;
    }
    // The copy takes the recorded name, never a name stored inside the archive.
    const fs::path target = temporary / KzoHistoryPath(name);
    HTLZIP zip = TLOpenZip(KzoHistoryWide(archive).c_str(), nullptr);
    STLZipEntry entry;
    // The steps stop at the first failure, and the last check confirms that a regular file really
    // stands at the target.
    const bool bUnpacked = zip != nullptr && TLGetZipItem(zip, 0, entry) == TLZIP_OK &&
                           TLUnzipItem(zip, 0, KzoHistoryWide(target).c_str()) == TLZIP_OK &&
                           fs::is_regular_file(target, ec);
    if (zip != nullptr)
        CloseZipU(zip);
    if (!bUnpacked) {
        m_strLastError = L"The experiment file cannot be unpacked from " + KzoHistoryWide(archive);
        // The archive is closed by now, and the temporary folder goes with whatever was partly
        // unpacked into it.
        fs::remove_all(temporary, ec);
        return false;
    }
    strPath = KzoHistoryWide(target);
    return true;
}
