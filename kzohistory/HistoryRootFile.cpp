/*
 * Keeps the root file of a history folder, which names the index and data files of each stream, in
 * step with those streams. Opening stored content loads the header, the support-file names and the
 * channel entries, then opens each named stream for reading. While recording, the first item of a
 * stream creates its files and only then is the root file rewritten to name them; later items go
 * straight to the stream. Close finishes the streams before it writes the root file a last time.
 * What is written of the root file comes from RootBytes, which derives offsets and counts from the
 * shared header, support names and channel map.
 */
#include "kzohistory/HistoryRootFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "kzo/model/KzoInterface.h"
#include "kzohistory/HistoryTestPoints.h"
#include "kzohistory/KyvException.h"
#include "platform/BinaryIO.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace {

// Thrown by GetSignals for a pin type the history has no stream for.
constexpr DWORD kHistoryChannelNotPresent = 3;

// Slots in the stored support-file strings. Slot 1 is unused but still written, so the gap has to
// stay: renumbering would make existing histories name the wrong files.
enum ERootSupportString : int {
    ROOT_SUPPORT_IHL = 0,
    ROOT_SUPPORT_PARAM_INDEX = 2,
    ROOT_SUPPORT_PARAM_DATA = 3,
    ROOT_SUPPORT_NOTIF_INDEX = 4,
    ROOT_SUPPORT_NOTIF_DATA = 5,
};

// Bytes 8 to 21 hold the magic and byte 22 is zero; nothing past the 16 magic bytes is looked at.
bool HasRootMagic(const char (&magic)[16])
{
    constexpr size_t length = sizeof SHistoryFileHeader::kMagic - 1;
    return std::memcmp(magic, SHistoryFileHeader::kMagic, length) == 0 && magic[length] == '\0';
}

// A stat that fails for whatever reason counts as no root file.
bool RootFileExists(const std::wstring& strFolder)
{
    const std::filesystem::path path =
        std::filesystem::path(platform::ToUtf8(strFolder)) / platform::ToUtf8(CHistoryRootFile::kRootFileName);
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// The GUID and start time passed in make the header of a new history. When the folder already
// holds one, Load puts the stored header in their place.
CHistoryRootFile::CHistoryRootFile(const std::wstring& strFolder, const GUID& guid, ULONGLONG ullStartTimeStamp,
                                   int nAccess)
    : CHistoryFile(strFolder, kRootFileName, nAccess), m_Header(guid, ullStartTimeStamp)
{
    if (HasStoredContent())
        Load();
}

// Close does nothing if it has run before. An exception leaving a destructor would end the
// program, hence the catch.
CHistoryRootFile::~CHistoryRootFile()
{
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from here; writers close the history themselves.
    }
}

bool CHistoryRootFile::IsHistoryFile(const std::wstring& strFolder)
{
    if (!RootFileExists(strFolder))
        return false;
    CKyvFile file(strFolder, kRootFileName, FILE_ACCESS_READ);
    // The magic starts at byte 8, after the header length and a reserved word. No other header
    // field is looked at.
    file.Seek(8);
    char magic[16] = {};
    file.Read(magic, sizeof magic);
    return HasRootMagic(magic);
}

// Makes one file name out of a channel label, so that a separator in it can't lead into another
// folder. "A..B/C" becomes "A_B_C" and "a...b" becomes "a_.b"; a single dot stays. The label
// itself is kept unchanged in the channel entry.
std::wstring CHistoryRootFile::FileStemFromLabel(const std::wstring& strLabel)
{
    std::wstring stem;
    for (size_t i = 0; i < strLabel.size(); ++i) {
        const wchar_t c = strLabel[i];
        if (c == L'.' && i + 1 < strLabel.size() && strLabel[i + 1] == L'.') {
            stem += L'_';
            // Steps over the second dot of the pair, which the one underscore already stands for.
            ++i;
        } else if (c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7F) {
            stem += L'_';
        } else {
            stem += c;
        }
    }
    return stem;
}

// --- Reading

void CHistoryRootFile::Load()
{
    // The header has to come first, since it holds the offsets, lengths and counts that
    // LoadSupportFiles and LoadChannels go by, and the GUID handed to each stream.
    const std::vector<uint8_t> bytes = ReadHeaderBytes(SHistoryFileHeader::kLength);
    platform::BinaryReader reader(bytes);
    m_Header.Read(reader);
    // Not a history: nothing else in it can be trusted to mean what a history's fields mean.
    if (!HasRootMagic(m_Header.m_szMagic))
        throw CKyvFileException(m_File.GetPath(), EINVAL);
    LoadSupportFiles();
    LoadChannels();

    // Only the names read above lead to the streams; the folder is not searched for files.
    for (const auto& [nPinType, info] : m_Channels) {
        m_SignalFiles.emplace(nPinType, std::make_unique<CSignalTimeIndexFile>(m_strFolder, m_Header.m_Guid,
                                                                               FILE_ACCESS_READ, nPinType,
                                                                               info.m_strings[0], info.m_strings[1]));
    }
    const auto& strings = m_SupportFiles.m_strings;
    // An empty name means that nothing of this kind was recorded. The file pointer then stays
    // null, which the reading methods take as no records.
    if (!strings[ROOT_SUPPORT_PARAM_INDEX].empty() && !strings[ROOT_SUPPORT_PARAM_DATA].empty()) {
        m_pParamFile = std::make_unique<CParamTimeIndexFile>(m_strFolder, m_Header.m_Guid, FILE_ACCESS_READ,
                                                             strings[ROOT_SUPPORT_PARAM_INDEX],
                                                             strings[ROOT_SUPPORT_PARAM_DATA]);
    }
    if (!strings[ROOT_SUPPORT_NOTIF_INDEX].empty() && !strings[ROOT_SUPPORT_NOTIF_DATA].empty()) {
        m_pNotifFile = std::make_unique<CNotifTimeIndexFile>(m_strFolder, m_Header.m_Guid, FILE_ACCESS_READ,
                                                             strings[ROOT_SUPPORT_NOTIF_INDEX],
                                                             strings[ROOT_SUPPORT_NOTIF_DATA]);
    }
    // Asked once all the streams are open. A torn tail is logged and does not keep the history
    // from opening.
    ReportTornTail();
}

void CHistoryRootFile::ReportTornTail() const
{
    bool bTorn = false;
    // The call stands left of ||, so each stream is asked even after one has reported a torn tail;
    // with bTorn first the rest would be skipped. However many are torn, one message is logged.
    for (const auto& channel : m_SignalFiles)
        bTorn = channel.second->HasTornTail() || bTorn;
    if (m_pNotifFile)
        bTorn = m_pNotifFile->HasTornTail() || bTorn;
    if (m_pParamFile)
        bTorn = m_pParamFile->HasTornTail() || bTorn;
    if (bTorn)
        KzoInterface::Log(platform::Format(L"History %s ends in an incomplete block (cut short, or still being "
                                           L"written): read up to its last complete block",
                                           m_strFolder.c_str())
                              .c_str());
}

void CHistoryRootFile::LoadSupportFiles()
{
    const DWORD nFixedLength = m_Header.m_nSupportFilesLength;
    // The fixed part has to hold at least the 4-byte string count. A longer one is accepted, and
    // the bytes after the count are read and ignored.
    if (nFixedLength < SHistorySupportFiles::GetStructSize())
        m_File.ThrowEndOfFile();
    m_File.Seek(m_Header.m_ullSupportFilesOffset);
    // Asked before the buffer is made, so that a damaged length does not turn into an allocation
    // of up to 4 GB.
    m_File.RequireRemaining(nFixedLength);
    std::vector<uint8_t> fixed(nFixedLength);
    m_File.Read(fixed.data(), fixed.size());
    DWORD nCount = 0;
    std::memcpy(&nCount, fixed.data(), sizeof nCount);
    // Every stored string takes at least its 4-byte count.
    if (nCount > m_File.GetRemaining() / 4)
        m_File.ThrowEndOfFile();
    SHistorySupportFiles support;
    for (DWORD i = 0; i < nCount; ++i) {
        std::wstring text;
        m_File.ReadString(text);
        if (i < SHistorySupportFiles::kStrings)
            support.m_strings[i] = std::move(text);   // further strings are read and dropped
    }
    // Replaced only once all the strings have been read, so a failure above leaves the names as
    // they were.
    m_SupportFiles = std::move(support);
}

void CHistoryRootFile::LoadChannels()
{
    const DWORD nFixedLength = m_Header.m_nChannelInfoLength;
    if (nFixedLength < SChannelSignalFileInfo::GetStructSize())
        m_File.ThrowEndOfFile();
    // Without channels the offset is not used at all. The fixed length has been checked by then,
    // so a bad one is refused even in an empty history.
    if (m_Header.m_nChannelCount == 0)
        return;
    m_File.Seek(m_Header.m_ullChannelsOffset);
    // A lower bound, as the strings come on top. The product is taken in 64 bits: 600,000,000
    // entries of 8 bytes are 4,800,000,000, which would wrap to 505,032,704 in 32 bits.
    m_File.RequireRemaining(ULONGLONG{m_Header.m_nChannelCount} * nFixedLength);
    std::vector<uint8_t> fixed(nFixedLength);
    for (DWORD n = 0; n < m_Header.m_nChannelCount; ++n) {
        m_File.Read(fixed.data(), fixed.size());
        SChannelSignalFileInfo info;
        DWORD nCount = 0;
        std::memcpy(&info.m_nPinType, fixed.data(), sizeof info.m_nPinType);
        std::memcpy(&nCount, fixed.data() + 4, sizeof nCount);
        // The same bound as for the support files: with 100 bytes left, a count above 25 is
        // refused before a string is read.
        if (nCount > m_File.GetRemaining() / 4)
            m_File.ThrowEndOfFile();
        for (DWORD i = 0; i < nCount; ++i) {
            std::wstring text;
            m_File.ReadString(text);
            if (i < SChannelSignalFileInfo::kStrings)
                info.m_strings[i] = std::move(text);
        }
        // When two entries share a pin type the first one stays. The strings of the second were
        // still read, because the entries follow one another without offsets of their own.
        m_Channels.emplace(info.m_nPinType, std::move(info));
    }
}

// --- Recording

void CHistoryRootFile::AddSignal(DWORD nPinType, const std::wstring& strLabel, const SSignalPtr& pSignal,
                                 bool bCloseBlock)
{
    // The label matters only for the first block of a pin type, when the files get their names;
    // later blocks find the stream by pin type alone.
    auto it = m_SignalFiles.find(nPinType);
    if (it == m_SignalFiles.end()) {
        const std::wstring stem = FileStemFromLabel(strLabel);
        SChannelSignalFileInfo info;
        info.m_nPinType = nPinType;
        info.m_strings = {stem + kIndexExtension, stem + kDataExtension, strLabel};
        // Made before either map is touched, so if the files can't be created the channel is not
        // listed.
        auto pFile = std::make_unique<CSignalTimeIndexFile>(m_strFolder, m_Header.m_Guid, FILE_ACCESS_WRITE, nPinType,
                                                            info.m_strings[0], info.m_strings[1]);
        pFile->SetCompressor(m_pCompressor);
        m_Channels[nPinType] = std::move(info);
        it = m_SignalFiles.emplace(nPinType, std::move(pFile)).first;
        // Named in the root file only once its files are there.
        Commit();
    }
    // Reached for the first block too, after the root file has been rewritten to name its stream.
    it->second->AddSignal(pSignal, bCloseBlock);
}

// Returns the notification or parameter-change stream, creating it on the first record. A
// recording without such records therefore has no files for them, and their two slots stay empty,
// which Load relies on.
template <typename TFile>
TFile& CHistoryRootFile::RecordFileForWriting(std::unique_ptr<TFile>& pFile, const wchar_t* pszStem, int nIndexSlot,
                                              int nDataSlot)
{
    if (!pFile) {
        const std::wstring index = std::wstring(pszStem) + kIndexExtension;
        const std::wstring data = std::wstring(pszStem) + kDataExtension;
        pFile = std::make_unique<TFile>(m_strFolder, m_Header.m_Guid, FILE_ACCESS_WRITE, index, data);
        pFile->SetCompressor(m_pCompressor);
        // The slots are set after the files are made and before Commit, which writes them to the
        // root file.
        m_SupportFiles.SetString(nIndexSlot, index);
        m_SupportFiles.SetString(nDataSlot, data);
        Commit();
    }
    return *pFile;
}

void CHistoryRootFile::AddNotification(const SNotifData& notification, bool bCloseBlock)
{
    RecordFileForWriting(m_pNotifFile, kNotificationStem, ROOT_SUPPORT_NOTIF_INDEX, ROOT_SUPPORT_NOTIF_DATA)
        .AddRecord(notification, bCloseBlock);
}

void CHistoryRootFile::AddParamChange(const SParamData& change, bool bCloseBlock)
{
    RecordFileForWriting(m_pParamFile, kParamChangeStem, ROOT_SUPPORT_PARAM_INDEX, ROOT_SUPPORT_PARAM_DATA)
        .AddRecord(change, bCloseBlock);
}

// --- Reading records

void CHistoryRootFile::GetSignals(DWORD nPinType, ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SSignalPtr>& signals)
{
    // An unknown pin type is an error here, while GetNotifications and GetParamChanges leave the
    // list as it is when their stream does not exist.
    const auto it = m_SignalFiles.find(nPinType);
    if (it == m_SignalFiles.end())
        throw CHistoryException(kHistoryChannelNotPresent);
    it->second->GetSignals(ullFrom, ullTo, signals);
}

void CHistoryRootFile::GetNotifications(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SNotifData>& notifications)
{
    if (m_pNotifFile)
        m_pNotifFile->GetNotifications(ullFrom, ullTo, notifications);
}

void CHistoryRootFile::GetParamChanges(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SParamData>& changes)
{
    if (m_pParamFile)
        m_pParamFile->GetParamChanges(ullFrom, ullTo, changes);
}

// On false, info is left as it was.
bool CHistoryRootFile::GetChannelInfo(DWORD nPinType, SChannelSignalFileInfo& info) const
{
    const auto it = m_Channels.find(nPinType);
    if (it == m_Channels.end())
        return false;
    info = it->second;
    return true;
}

// --- Closing

void CHistoryRootFile::Close()
{
    if (m_bClosed)
        return;
    // Set before the work starts, so after a failed Close a second call, such as the destructor's,
    // does not close the streams again.
    m_bClosed = true;
    // Failures are held back until the end, so a stream that can't be closed does not keep the
    // others from closing or the root file from being written.
    CHistoryFirstFailure failure;
    // The streams first: a close cut short then leaves a root file that names what is there.
    for (auto& channel : m_SignalFiles) {
        CSignalTimeIndexFile& file = *channel.second;
        failure.Run([&file] { file.Close(); });
        history_points::Reach(history_points::kStreamClosed);
    }
    if (m_pNotifFile) {
        failure.Run([this] { m_pNotifFile->Close(); });
        history_points::Reach(history_points::kStreamClosed);
    }
    if (m_pParamFile) {
        failure.Run([this] { m_pParamFile->Close(); });
        history_points::Reach(history_points::kStreamClosed);
    }
    // Writes the header as it stands now, including what has changed since the last stream was
    // added. A history opened for reading skips this.
    if (IsWriteAccess(GetAccess()))
        failure.Run([this] { Commit(); });
    failure.Rethrow();
}

// Reaches the streams already open and is remembered for those that AddSignal and
// RecordFileForWriting make later. Only the pointer is kept, so the compressor has to outlive its
// use by the streams or be replaced here first.
void CHistoryRootFile::SetCompressor(CHistoryCompressor* pCompressor)
{
    m_pCompressor = pCompressor;
    for (auto& channel : m_SignalFiles)
        channel.second->SetCompressor(pCompressor);
    if (m_pNotifFile)
        m_pNotifFile->SetCompressor(pCompressor);
    if (m_pParamFile)
        m_pParamFile->SetCompressor(pCompressor);
}

// Replaces the whole root file instead of patching it, since a new support-file name moves the
// channel entries behind it.
void CHistoryRootFile::Commit()
{
    if (!IsWriteAccess(GetAccess()))
        return;
    // errno can be 0 after a failure; EIO then makes sure the exception carries an error code.
    if (!platform::WriteFileAtomically(m_File.GetFileSystemPath(), RootBytes()))
        throw CKyvFileException(m_File.GetPath(), static_cast<DWORD>(errno != 0 ? errno : EIO));
}

// Writes through the open file from byte 0, where Commit replaces the file as a whole. Both take
// their bytes from RootBytes.
void CHistoryRootFile::WriteFirst()
{
    if (!IsWriteAccess(GetAccess()))
        return;
    const std::vector<uint8_t> bytes = RootBytes();
    m_File.Seek(0);
    m_File.Write(bytes.data(), bytes.size());
}

// Updates m_Header as well as building the bytes, so the header in memory agrees with what is
// about to be written.
std::vector<uint8_t> CHistoryRootFile::RootBytes()
{
    m_Header.m_ullSupportFilesOffset = SHistoryFileHeader::kLength;
    // With six empty names the channels start at 112 + 28 = 140; two names of 10 characters each
    // add 40 bytes and move them to 180.
    m_Header.m_ullChannelsOffset = ULONGLONG{SHistoryFileHeader::kLength} + m_SupportFiles.GetDataSize();
    m_Header.m_nChannelCount = static_cast<DWORD>(m_Channels.size());
    m_Header.m_nHeaderLength = SHistoryFileHeader::kLength;
    // Set anew because Write puts out exactly these sizes. Larger lengths left from a loaded
    // header would make a reader look for the strings in the wrong place.
    m_Header.m_nSupportFilesLength = SHistorySupportFiles::GetStructSize();
    m_Header.m_nChannelInfoLength = SChannelSignalFileInfo::GetStructSize();

    platform::BinaryWriter writer;
    m_Header.Write(writer);
    m_SupportFiles.Write(writer);
    // The entries are written back to back, as LoadChannels reads them, and their number is the
    // count set above.
    for (const auto& [nPinType, info] : m_Channels)
        info.Write(writer);
    return writer.Data();
}
