#pragma once
// Files and folders: the program's folder, per-user folders, temporary files, memory-mapped
// files, atomic rewrites and safe handling of paths that files and peers name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <string_view>

namespace platform {

namespace fs = std::filesystem;

// Folder of the running executable.
fs::path ProgramFolder();
// $XDG_DATA_HOME/lumo, else ~/.local/share/lumo (created on demand).
fs::path UserDataFolder();
// $XDG_RUNTIME_DIR, else /tmp/lumo-<uid> (created with mode 0700). Throws std::runtime_error
// when no safe folder can be had.
fs::path RuntimeFolder();
// The per-user folder in a shared temporary folder: lumo-<uid> when it is a real directory of
// this user that nobody else may enter, else the first such lumo-<uid>-<n>, made when missing.
// Someone else may have planted a folder or a link under the plain name. Throws
// std::runtime_error when there is none.
fs::path PrivateFolderIn(const fs::path& temporary);
// A new private folder "<temporary folder>/<prefix>XXXXXX" made with mkdtemp (mode 0700), for
// files the program hands to others; the caller removes it. Throws std::runtime_error on failure
// and for a prefix that is not one file-name component.
fs::path MakeTempFolder(std::string_view prefix);
// Where a file "beside the program" is read: beside the program when it exists there, else in the
// per-user data folder (the result may not exist). With the program folder read-only: the
// per-user copy when it exists (what the program wrote back), else the file beside the program.
fs::path FindBesideProgram(const fs::path& name);
// Where a file "beside the program" is written: beside the program when that folder is writable,
// else in the per-user data folder; always the per-user data folder with the program folder
// read-only.
fs::path WritableBesideProgram(const fs::path& name);
// The same rules for a program folder of the caller's (one a test stands in for the program's).
fs::path FindBesideProgram(const fs::path& programFolder, const fs::path& name);
fs::path WritableBesideProgram(const fs::path& programFolder, const fs::path& name);
// An installed program never writes beside itself, and what it wrote to the per-user folder is
// read before the delivered file. Off by default; the programs switch it on first thing.
void SetProgramFolderReadOnly(bool bReadOnly);
bool IsProgramFolderReadOnly();

// A path stored by the system, with either separator ("C:\data\x.wz4", "Images\x.png").
fs::path FromStoredPath(std::wstring_view stored);
// The form new paths are stored in: '/' separators.
std::wstring ToStoredPath(const fs::path& path);
// The last component of a stored path, with either separator.
std::wstring StoredFileName(std::wstring_view stored);
// Whether c may stand in a file name the system writes: any character but the nine Windows
// refuses in a name, \ / : * ? " < > |, so that a name stays one name on either system.
bool IsValidFileNameChar(wchar_t c);

// root joined with a relative name that a file or a peer gave; nullopt for absolute names, drive
// letters, "..", empty components or anything that would resolve outside root.
std::optional<fs::path> ContainedPath(const fs::path& root, std::wstring_view relative);

// A temporary file created with mkstemp (mode 0600); removed when closed or destroyed.
class TempFile {
public:
    TempFile() = default;
    // Creates "<folder>/<prefix>XXXXXX"; IsOpen() tells whether it worked.
    explicit TempFile(std::string_view prefix, const fs::path& folder = fs::temp_directory_path());
    ~TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    const fs::path& Path() const { return m_path; }
    void Close();   // closes and removes the file

private:
    int m_fd = -1;
    fs::path m_path;
};

// A file of exact size, mapped in views whose start is aligned down to kGranularity.
class MappedFile {
public:
    static constexpr uint64_t kGranularity = 64 * 1024;

    // A mapped region; unmapped when destroyed. Data() points at the offset that was asked for.
    class View {
    public:
        View() = default;
        ~View();
        View(View&& other) noexcept;
        View& operator=(View&& other) noexcept;
        View(const View&) = delete;
        View& operator=(const View&) = delete;

        uint8_t* Data() const { return m_pData; }
        size_t Size() const { return m_nSize; }
        uint64_t Offset() const { return m_nOffset; }
        bool Flush();

    private:
        friend class MappedFile;
        void* m_pBase = nullptr;
        size_t m_nBaseSize = 0;
        uint8_t* m_pData = nullptr;
        size_t m_nSize = 0;
        uint64_t m_nOffset = 0;
    };

    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the open file behind descriptor (duplicated; the caller keeps its own), resized to size.
    bool Create(int descriptor, uint64_t size);
    // Maps an existing file as it is, read-only or writable.
    bool Open(const fs::path& path, bool writable);
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    uint64_t Size() const { return m_nSize; }

    // A view of length bytes at offset, cut at the end of the file; no view (nullopt) for an
    // offset at or past the size, or a length of 0.
    std::optional<View> Map(uint64_t offset, size_t length);

private:
    int m_fd = -1;
    uint64_t m_nSize = 0;
    bool m_bWritable = false;
};

// I/O at an offset, retried after signals and short transfers.
struct IoResult {
    size_t nDone = 0;   // bytes transferred
    int nError = 0;     // errno of the failure that stopped it; 0 when none (or the file ended)
};
// Reads until size bytes are in, the file ends or a read fails.
IoResult ReadSomeAt(int fd, void* data, size_t size, uint64_t offset);
// The whole range: false on an error or (reading) when the file ends first. errno tells the
// error (EIO for a write that made no progress; 0 for a file that ended).
bool ReadAllAt(int fd, void* data, size_t size, uint64_t offset);
bool WriteAllAt(int fd, const void* data, size_t size, uint64_t offset);
// Copies size bytes from one descriptor's offset to another's, inside the kernel where the file
// systems allow it (no copy through user memory, no page faults in a mapping of the target);
// false on an error or when the source ends first.
bool CopyAllAt(int from, uint64_t fromOffset, int to, uint64_t toOffset, size_t size);

// Rewrites a file without ever destroying what was there: writes go to a temporary file in the
// target's folder, each checked; Commit flushes and renames it over the target. On any failure,
// or when Commit is never called, the target stays byte for byte and the temporary file is removed.
class AtomicFile {
public:
    explicit AtomicFile(fs::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Failed() const { return m_bFailed; }
    const fs::path& Target() const { return m_target; }

    bool Write(const void* data, size_t size);
    bool Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    bool WriteAt(uint64_t offset, const void* data, size_t size);   // leaves the position alone
    bool Seek(uint64_t offset);
    uint64_t Position() const { return m_nPos; }

    enum class CommitMode {
        ReplaceTarget,        // the rewrite replaces what is at the target
        KeepExistingTarget,   // the commit fails (EEXIST) when anything is at the target by then
    };
    // Flushes and renames onto the target; false, with the target unchanged and the temporary
    // file removed, after any failure. The existence check of KeepExistingTarget and the rename
    // are one step: a file that appears meanwhile is never replaced.
    bool Commit(CommitMode mode = CommitMode::ReplaceTarget);
    // Why Commit failed: the errno of its flush, sync, close or rename; 0 when it did not fail there.
    int CommitError() const { return m_nCommitError; }
    // Drops the temporary file; the target stays as it was.
    void Abandon();

    // Tests: every AtomicFile write fails once this many bytes were written in the process.
    // nullopt lifts the limit.
    static void SetWriteLimitForTesting(std::optional<uint64_t> bytes);

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    bool Fail();
    bool Put(uint64_t offset, const uint8_t* data, size_t size);
    bool Flush();

    fs::path m_target;
    fs::path m_temp;
    int m_fd = -1;
    uint64_t m_nPos = 0;
    bool m_bFailed = false;
    int m_nCommitError = 0;
    // Small writes are collected here and written in large ones; m_nBufferAt is the file offset
    // of its first byte.
    std::vector<uint8_t> m_buffer;
    uint64_t m_nBufferAt = 0;
};

// Moves a file the way callers of the Windows move expect: never onto an existing name (false,
// errno EEXIST, both files kept). Across file systems the file is copied beside the destination,
// put there without replacing anything and only then removed at its source; a failed copy leaves
// the source as it was and no copy behind. errno tells why a move failed.
bool MoveFileNoReplace(const fs::path& from, const fs::path& to);
// Copies a plain file to a name that must be free: the copy appears complete or not at all and
// never replaces anything (false, errno EEXIST, when the name is taken by then). Its writes count
// against AtomicFile's test write limit. errno tells why a copy failed.
bool CopyFileNoReplace(const fs::path& from, const fs::path& to);
// Tests: with true every MoveFileNoReplace finds its rename crossing file systems (EXDEV).
void SetMoveAcrossFileSystemsForTesting(bool bAcross);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const fs::path& path);
// Writes a whole file through AtomicFile.
bool WriteFileAtomically(const fs::path& path, std::span<const uint8_t> bytes);

}  // namespace platform
