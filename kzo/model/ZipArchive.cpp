/*
 * Writes and reads ZIP archives with minizip behind opaque handles. A created archive passes
 * through minizip's file callbacks into an atomic output file, which is committed over the target
 * or abandoned when the handle is closed. An opened archive has its entries listed once, and later
 * calls address them by index. A registry of live handles, guarded by one mutex, decides whether a
 * handle may be used and for which direction. Write errors are collected in two flags, one for the
 * output file and one for the archive, and both must be clear for the commit.
 */
#include "kzo/model/ZipArchive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr uint16_t kUtf8NamesFlag = 0x0800;   // general-purpose bit 11: the name is UTF-8
constexpr uint16_t kEncryptedFlag = 0x0001;
constexpr uLong kDosDirectoryAttribute = 0x10;
// The largest value a 32-bit ZIP size field can hold; ZIP reserves it as the marker for a ZIP64
// size, so a file of exactly this size already needs ZIP64.
constexpr uint64_t kZip64Threshold = 0xFFFFFFFFull;

// The archive being written: a temporary file beside the target that minizip writes through.
struct ZipOutput {
    explicit ZipOutput(fs::path target) : file(std::move(target)) {}
    platform::AtomicFile file;
    uint64_t size = 0;   // end of what was written, for seeks from the end
    bool failed = false;
};

// Pairs what callers see of an entry with what extraction needs: where minizip finds it again and
// its flag bits.
struct ArchiveEntry {
    STLZipEntry entry;
    unz64_file_pos position{};
    uint16_t flags = 0;
};

}  // namespace

// One handle type serves both directions: writing selects whether output and zip or unzip and
// entries are in use. There is no destructor that closes the minizip handles, so zipClose or
// unzClose must run before the object is dropped.
struct STLZipArchive {
    bool writing = false;
    // Writing.
    std::unique_ptr<ZipOutput> output;
    zipFile zip = nullptr;
    bool spoiled = false;   // an entry failed half-way; the archive must not be put in place
    // Reading.
    unzFile unzip = nullptr;
    std::vector<ArchiveEntry> entries;
};

namespace {

// Live handles, so that a stale or foreign pointer is reported instead of used.
std::mutex g_handlesLock;
std::set<const STLZipArchive*> g_handles;

HTLZIP Register(std::unique_ptr<STLZipArchive> archive)
{
    // The pointer is inserted before it is released: if the insertion throws, the unique_ptr still
    // owns the archive.
    std::lock_guard lock(g_handlesLock);
    g_handles.insert(archive.get());
    return archive.release();
}

// The archive behind a live handle of the given kind, or null.
STLZipArchive* Lookup(HTLZIP handle, bool writing)
{
    std::lock_guard lock(g_handlesLock);
    // The set is searched before the handle is dereferenced, since a closed handle points to freed
    // memory. The lock covers this check only, so a handle must not be closed on one thread while
    // another is still using it.
    if (handle == nullptr || g_handles.count(handle) == 0 || handle->writing != writing)
        return nullptr;
    return handle;
}

// Takes ownership back from the registry; null for a handle that is not live or not of that kind.
std::unique_ptr<STLZipArchive> Unregister(HTLZIP handle, bool writing)
{
    std::lock_guard lock(g_handlesLock);
    if (handle == nullptr || g_handles.count(handle) == 0 || handle->writing != writing)
        return nullptr;
    // Finding and erasing happen under one lock, so of two closes of the same handle just one
    // receives the archive and the other gets null.
    g_handles.erase(handle);
    return std::unique_ptr<STLZipArchive>(handle);
}

// minizip's file layer over ZipOutput.
voidpf ZCALLBACK OutputOpen(voidpf opaque, const void* /*name*/, int /*mode*/) { return opaque; }

// The archive is only ever created, not appended to, so there is nothing to read back.
uLong ZCALLBACK OutputRead(voidpf /*opaque*/, voidpf /*stream*/, void* /*buffer*/, uLong /*size*/) { return 0; }

// A failed write is only remembered: minizip's own error paths leak, so it always sees success,
// and the callers check ZipOutput::failed after every step.
uLong ZCALLBACK OutputWrite(voidpf /*opaque*/, voidpf stream, const void* buffer, uLong size)
{
    auto* out = static_cast<ZipOutput*>(stream);
    if (!out->failed && !out->file.Write(buffer, size))
        out->failed = true;
    // Takes the maximum because minizip goes back to fill in an entry's checksum and sizes. After
    // 1000 bytes, a seek to 14 and a rewrite of 12 bytes end at 26, and size must stay 1000.
    if (!out->failed)
        out->size = std::max(out->size, out->file.Position());
    return size;
}

ZPOS64_T ZCALLBACK OutputTell(voidpf /*opaque*/, voidpf stream)
{
    return static_cast<ZipOutput*>(stream)->file.Position();
}

// Turns minizip's three origins into an absolute position. As with writes, a failed seek is only
// remembered and success is returned. Once failed is set the file is no longer moved.
long ZCALLBACK OutputSeek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* out = static_cast<ZipOutput*>(stream);
    uint64_t target = offset;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        target = out->file.Position() + offset;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        target = out->size + offset;
    if (!out->failed && !out->file.Seek(target))
        out->failed = true;
    return 0;
}

// Leaves the file open on purpose: ZipOutput owns it, and TLCloseZipZ still has to commit or
// abandon it after zipClose has called this.
int ZCALLBACK OutputClose(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }

int ZCALLBACK OutputError(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }

zlib_filefunc64_def OutputFunctions(ZipOutput* out)
{
    // Zero-initialised, so a callback not set here is null and not garbage.
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OutputOpen;
    functions.zread_file = OutputRead;
    functions.zwrite_file = OutputWrite;
    functions.ztell64_file = OutputTell;
    functions.zseek64_file = OutputSeek;
    functions.zclose_file = OutputClose;
    functions.zerror_file = OutputError;
    functions.opaque = out;
    return functions;
}

// The stored form of an entry name: '/' separated, without a trailing separator; nullopt for a
// name an archive must not carry.
std::optional<std::wstring> StoredEntryName(const wchar_t* name)
{
    if (name == nullptr)
        return std::nullopt;
    // Backslashes are converted first, so the checks below need to know one separator only. "Log\"
    // becomes "Log/" and then "Log"; a name made of separators alone ends up empty and is refused.
    std::wstring text(name);
    std::replace(text.begin(), text.end(), L'\\', L'/');
    while (!text.empty() && text.back() == L'/')
        text.pop_back();
    if (text.empty() || text.front() == L'/' || (text.size() >= 2 && text[1] == L':'))
        return std::nullopt;
    size_t start = 0;
    // Checks the name part by part. For "a/b", of length 3, start runs 0, 2, 4 and the loop ends
    // after "b". "a//b" fails on its empty middle part and "a/../b" on its "..".
    while (start <= text.size()) {
        size_t end = text.find(L'/', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring_view part = std::wstring_view(text).substr(start, end - start);
        if (part.empty() || part == L"." || part == L"..")
            return std::nullopt;
        if (std::any_of(part.begin(), part.end(), [](wchar_t c) { return c < 0x20 || c == L':'; }))
            return std::nullopt;
        start = end + 1;
    }
    return text;
}

bool IsAscii(std::wstring_view text)
{
    // The test for c >= 0 matters where wchar_t is signed: a negative value would otherwise pass
    // as below 0x80.
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; });
}

// Fills in the entry's timestamp in local time, since the DOS time fields of a ZIP carry no time
// zone. The month stays zero-based, as minizip expects.
zip_fileinfo EntryInfo(std::time_t when, bool folder)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    zip_fileinfo info{};
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    // tm_year counts from 1900, so 124 becomes 2024; minizip takes the full year.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    info.external_fa = folder ? kDosDirectoryAttribute : 0;
    return info;
}

// Begins a deflated entry; the caller must write its data and close it. Success here does not
// prove that the header reached the disk, because the write callback hides failures, so callers
// also check ZipOutput::failed.
int OpenEntry(STLZipArchive& archive, const std::wstring& storedName, const zip_fileinfo& info, bool zip64)
{
    const std::string name = platform::ToUtf8(storedName);
    // Only names beyond ASCII get the UTF-8 flag; an ASCII name has the same bytes either way.
    const uLong flags = IsAscii(storedName) ? 0 : kUtf8NamesFlag;
    // The negative window bits ask zlib for raw deflate data without a zlib header, which is the
    // form ZIP stores.
    const int result = zipOpenNewFileInZip4_64(archive.zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                               Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                               Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, zip64 ? 1 : 0);
    return result == ZIP_OK ? TLZIP_OK : TLZIP_E_WRITE;
}

// Falls back to the current time when the file cannot be queried, so a missing timestamp does not
// stop the add.
std::time_t ModificationTime(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::time(nullptr);
    return info.st_mtime;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Copies the source into the open entry; the entry is closed either way.
int CopyIntoEntry(STLZipArchive& archive, std::FILE* source)
{
    std::vector<char> buffer(kChunk);
    int result = TLZIP_OK;
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), source);
        if (got > 0 && zipWriteInFileInZip(archive.zip, buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
            result = TLZIP_E_WRITE;
            break;
        }
        // A short read means end of file or an error, and only ferror tells them apart. A source
        // of exactly 65536 bytes fills the first read, and a second read of 0 bytes ends the loop.
        if (got < buffer.size()) {
            if (std::ferror(source) != 0)
                result = TLZIP_E_READ;
            break;
        }
    }
    // The entry is closed after a failure too, but the first error is the one reported.
    if (zipCloseFileInZip(archive.zip) != ZIP_OK && result == TLZIP_OK)
        result = TLZIP_E_WRITE;
    return result;
}

// Decodes a name as UTF-8 when its flag says so or when the bytes happen to be valid UTF-8, which
// covers archivers that leave the flag unset. Otherwise it is taken as Windows-1252: a lone byte
// 0xE9 is not valid UTF-8 and becomes "é".
std::wstring EntryNameText(const std::string& raw, uint16_t flags)
{
    if ((flags & kUtf8NamesFlag) != 0 || platform::IsValidUtf8(raw))
        return platform::FromUtf8(raw);
    return platform::FromWindows1252(raw);
}

// Walks the central directory once and keeps each entry's position. It gives false on the first
// unreadable entry, so an archive is either listed completely or not opened at all.
bool ReadEntryList(STLZipArchive& archive)
{
    int step = unzGoToFirstFile(archive.unzip);
    while (step == UNZ_OK) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive.unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        // The first query supplied only the name's length; the second one, below, fills the buffer
        // sized from it.
        std::string raw(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(archive.unzip, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            return false;
        ArchiveEntry entry;
        entry.entry.index = static_cast<int32_t>(archive.entries.size());
        entry.entry.name = EntryNameText(raw, static_cast<uint16_t>(info.flag));
        entry.entry.uncompressedSize = info.uncompressed_size;
        entry.flags = static_cast<uint16_t>(info.flag);
        if (unzGetFilePos64(archive.unzip, &entry.position) != UNZ_OK)
            return false;
        archive.entries.push_back(std::move(entry));
        // Keeps the count within int32_t, because both the indexes and the count given for index
        // -1 are of that type.
        if (archive.entries.size() >= static_cast<size_t>(INT32_MAX))
            return false;
        step = unzGoToNextFile(archive.unzip);
    }
    // Only the regular end of the list counts as success; a different code means that the walk
    // broke off.
    return step == UNZ_END_OF_LIST_OF_FILE;
}

bool IsFolderEntry(const STLZipEntry& entry) { return !entry.name.empty() && entry.name.back() == L'/'; }

// Streams the current entry into the target; the target appears only when every byte arrived
// and the checksum matched.
int ExtractCurrent(STLZipArchive& archive, const ArchiveEntry& entry, const fs::path& target)
{
    // No password can be given, so an encrypted entry is refused before a target file is created.
    if ((entry.flags & kEncryptedFlag) != 0)
        return TLZIP_E_READ;
    if (unzOpenCurrentFile(archive.unzip) != UNZ_OK)
        return TLZIP_E_READ;
    platform::AtomicFile out(target);
    if (!out.IsOpen()) {
        unzCloseCurrentFile(archive.unzip);
        return TLZIP_E_WRITE;
    }
    std::vector<char> buffer(kChunk);
    uint64_t total = 0;
    int result = TLZIP_OK;
    for (;;) {
        // A positive result is a byte count, 0 is the end of the entry and a negative result is an
        // error.
        const int got = unzReadCurrentFile(archive.unzip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            result = TLZIP_E_READ;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<uint64_t>(got);
        if (!out.Write(buffer.data(), static_cast<size_t>(got))) {
            result = TLZIP_E_WRITE;
            break;
        }
    }
    // Closing checks the CRC once the whole entry was read.
    const int closed = unzCloseCurrentFile(archive.unzip);
    // The close result is consulted only if the loop ended normally, so an earlier read or write
    // error is not replaced. The byte count must also equal the size listed in the directory.
    if (result == TLZIP_OK && (closed != UNZ_OK || total != entry.entry.uncompressedSize))
        result = TLZIP_E_READ;
    if (result != TLZIP_OK) {
        out.Abandon();
        return result;
    }
    return out.Commit() ? TLZIP_OK : TLZIP_E_WRITE;
}

}  // namespace

HTLZIP TLCreateZip(const wchar_t* path, const char* password)
{
    if (path == nullptr || *path == L'\0' || password != nullptr)
        return nullptr;
    auto archive = std::make_unique<STLZipArchive>();
    archive->writing = true;
    // ZipOutput sits on the heap because minizip keeps its raw address as the opaque pointer; it
    // must neither move nor be freed before zipClose.
    archive->output = std::make_unique<ZipOutput>(platform::FromStoredPath(path));
    if (!archive->output->file.IsOpen())
        return nullptr;
    zlib_filefunc64_def functions = OutputFunctions(archive->output.get());
    // The name can be empty because OutputOpen ignores it and hands back the opaque pointer as the
    // stream.
    archive->zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
    if (archive->zip == nullptr)
        return nullptr;
    return Register(std::move(archive));
}

// Works in two stages. Problems with the name or the source are found before the entry is begun
// and leave the archive usable; from OpenEntry on, a failure marks it spoiled, since part of an
// entry may already be written.
int TLZipAdd(HTLZIP handle, const wchar_t* nameInArchive, const wchar_t* sourceFile)
{
    STLZipArchive* archive = Lookup(handle, true);
    if (archive == nullptr)
        return TLZIP_E_HANDLE;
    if (archive->spoiled)
        return TLZIP_E_WRITE;
    // A file's name never ends in a separator: that would read back as a folder.
    const std::wstring_view given = nameInArchive != nullptr ? nameInArchive : L"";
    const std::optional<std::wstring> name = StoredEntryName(nameInArchive);
    // back() needs a non-empty view, which holds here because StoredEntryName has already refused
    // null and empty names.
    if (!name || given.back() == L'/' || given.back() == L'\\')
        return TLZIP_E_NAME;
    if (sourceFile == nullptr)
        return TLZIP_E_OPEN;
    const fs::path source = platform::FromStoredPath(sourceFile);
    std::error_code ec;
    // On Linux fopen can open a directory for reading and only the first read fails, which would
    // be after the entry was begun and would spoil the archive.
    if (!fs::is_regular_file(source, ec))
        return TLZIP_E_OPEN;
    FilePtr file(std::fopen(source.c_str(), "rb"));
    if (!file)
        return TLZIP_E_OPEN;
    // The size is needed before the data, because the local header with or without ZIP64 fields is
    // written first.
    const uint64_t size = fs::file_size(source, ec);
    if (OpenEntry(*archive, *name, EntryInfo(ModificationTime(source), false), !ec && size >= kZip64Threshold) !=
        TLZIP_OK) {
        archive->spoiled = true;
        return TLZIP_E_WRITE;
    }
    int result = CopyIntoEntry(*archive, file.get());
    // The copy can look successful although the disk refused the data, so the remembered failure
    // is checked separately.
    if (result == TLZIP_OK && archive->output->failed)
        result = TLZIP_E_WRITE;
    if (result != TLZIP_OK)
        archive->spoiled = true;
    return result;
}

int TLZipAddFolder(HTLZIP handle, const wchar_t* folderName)
{
    STLZipArchive* archive = Lookup(handle, true);
    if (archive == nullptr)
        return TLZIP_E_HANDLE;
    if (archive->spoiled)
        return TLZIP_E_WRITE;
    const std::optional<std::wstring> name = StoredEntryName(folderName);
    if (!name)
        return TLZIP_E_NAME;
    // A folder entry has no data and is closed at once. The "/" added here is what IsFolderEntry
    // recognises when the archive is read.
    if (OpenEntry(*archive, *name + L"/", EntryInfo(std::time(nullptr), true), false) != TLZIP_OK ||
        zipCloseFileInZip(archive->zip) != ZIP_OK || archive->output->failed) {
        archive->spoiled = true;
        return TLZIP_E_WRITE;
    }
    return TLZIP_OK;
}

int TLCloseZipZ(HTLZIP handle)
{
    std::unique_ptr<STLZipArchive> archive = Unregister(handle, true);
    if (!archive)
        return TLZIP_E_HANDLE;
    // zipClose runs for a spoiled archive too, because it frees minizip's state. It also writes
    // the central directory through the callbacks, so it must come before the failure check and
    // the commit.
    const bool closed = zipClose(archive->zip, nullptr) == ZIP_OK;
    if (!closed || archive->spoiled || archive->output->failed) {
        archive->output->file.Abandon();
        return TLZIP_E_WRITE;
    }
    return archive->output->file.Commit() ? TLZIP_OK : TLZIP_E_WRITE;
}

HTLZIP TLOpenZip(const wchar_t* path, const char* password)
{
    if (path == nullptr || *path == L'\0' || password != nullptr)
        return nullptr;
    const fs::path file = platform::FromStoredPath(path);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return nullptr;
    auto archive = std::make_unique<STLZipArchive>();
    archive->unzip = unzOpen64(file.c_str());
    if (archive->unzip == nullptr)
        return nullptr;
    // Nothing is registered yet at this point, so a failed listing has to close the minizip handle
    // itself.
    if (!ReadEntryList(*archive)) {
        unzClose(archive->unzip);
        return nullptr;
    }
    return Register(std::move(archive));
}

int TLGetZipItem(HTLZIP handle, int32_t index, STLZipEntry& entry)
{
    STLZipArchive* archive = Lookup(handle, false);
    if (archive == nullptr)
        return TLZIP_E_HANDLE;
    // With three entries, index -1 sets entry.index to 3 and the valid indexes are 0 to 2.
    if (index == -1) {
        entry = STLZipEntry{};
        entry.index = static_cast<int32_t>(archive->entries.size());
        return TLZIP_OK;
    }
    if (index < 0 || static_cast<size_t>(index) >= archive->entries.size())
        return TLZIP_E_INDEX;
    entry = archive->entries[static_cast<size_t>(index)].entry;
    return TLZIP_OK;
}

int TLUnzipItem(HTLZIP handle, int32_t index, const wchar_t* targetPath)
{
    STLZipArchive* archive = Lookup(handle, false);
    if (archive == nullptr)
        return TLZIP_E_HANDLE;
    if (index < 0 || static_cast<size_t>(index) >= archive->entries.size())
        return TLZIP_E_INDEX;
    if (targetPath == nullptr || *targetPath == L'\0')
        return TLZIP_E_WRITE;
    const ArchiveEntry& entry = archive->entries[static_cast<size_t>(index)];
    const fs::path target = platform::FromStoredPath(targetPath);
    // Creates one level only, so the parent folder must exist already. An existing folder is
    // tested for first because create_directory returns false for it.
    if (IsFolderEntry(entry.entry)) {
        std::error_code ec;
        if (fs::is_directory(target, ec))
            return TLZIP_OK;
        return fs::create_directory(target, ec) && !ec ? TLZIP_OK : TLZIP_E_WRITE;
    }
    // The saved position makes extraction independent of order: entries can be unpacked in any
    // sequence and more than once.
    if (unzGoToFilePos64(archive->unzip, &entry.position) != UNZ_OK)
        return TLZIP_E_READ;
    return ExtractCurrent(*archive, entry, target);
}

int CloseZipU(HTLZIP handle)
{
    std::unique_ptr<STLZipArchive> archive = Unregister(handle, false);
    if (!archive)
        return TLZIP_E_HANDLE;
    unzClose(archive->unzip);
    return TLZIP_OK;
}
