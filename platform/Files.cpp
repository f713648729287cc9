/*
 * Does the program's file work on Linux: reads, writes and copies at offsets, the folders it keeps
 * data in, stored-path conversion, temporary files, shared mappings and replacement of files in
 * one step. AtomicFile collects bytes in a buffer, spills them to a temporary file beside the
 * target, and on Commit syncs and renames that file; destroyed without Commit, it leaves the
 * target as it was. The no-replace copy and move and WriteFileAtomically are built on it. Failures
 * travel mostly through errno, so cleanup calls are placed around a saved copy of it. Process-wide
 * atomics hold the read-only setting and the test hooks.
 */
#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Text.h"

namespace platform {

namespace {

// A relative value counts as unset, because it would mean another folder whenever the working
// directory changes. Callers test for the empty path and go on to their fallback.
fs::path EnvFolder(const char* variable)
{
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
        return {};
    fs::path p(value);
    return p.is_absolute() ? p : fs::path{};
}

// The process umask, without setting it: setting it to read it would, for a moment, let files
// that other threads create be open to everyone.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The digits are octal: "Umask:" followed by a tab and 0022 parses to 022, since stoul
        // skips the leading white space.
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    }
    // The usual umask stands in when /proc gives no such line; new files then come out as 0644.
    return 022;
}

int RenameOver(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno; }

// Renames only when nothing is at `to`, in one step. Where the file system has no
// RENAME_NOREPLACE, a hard link does the same: it never replaces an existing name either.
int RenameIfAbsent(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors mean the flag is unsupported. EEXIST and EXDEV are real answers and go
    // straight to the caller; MoveFileNoReplace needs to see EXDEV to start copying.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

// Creating an entry in a folder takes both write and search permission on it.
bool IsWritableFolder(const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

// Test hook shared by every AtomicFile of the process.
std::atomic<bool> g_bWriteLimited{false};
std::atomic<uint64_t> g_nWriteBudget{0};

// Charges a write against the test budget; a refused write takes nothing. With 10 bytes left, a
// write of 6 leaves 4, and a following write of 5 fails and still leaves 4.
bool TakeFromBudget(size_t size)
{
    if (!g_bWriteLimited.load())
        return true;
    uint64_t budget = g_nWriteBudget.load();
    // A failed exchange reloads budget with the current value, so the size is tested again before
    // the next try and two threads cannot spend the same bytes.
    do {
        if (size > budget) {
            errno = ENOSPC;   // the budget stands for a full disk
            return false;
        }
    } while (!g_nWriteBudget.compare_exchange_weak(budget, budget - size));
    return true;
}

}  // namespace

// Reads until size bytes are in, the file ends or an error occurs. A short nDone with nError 0
// means end of file; bytes read before an error stay counted. pread leaves the descriptor's own
// position alone.
IoResult ReadSomeAt(int fd, void* data, size_t size, uint64_t offset)
{
    IoResult result;
    auto* p = static_cast<uint8_t*>(data);
    while (result.nDone < size) {
        const ssize_t n = ::pread(fd, p + result.nDone, size - result.nDone, static_cast<off_t>(offset + result.nDone));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result.nError = errno;
        if (n <= 0)
            break;
        result.nDone += static_cast<size_t>(n);
    }
    return result;
}

bool ReadAllAt(int fd, void* data, size_t size, uint64_t offset)
{
    const IoResult result = ReadSomeAt(fd, data, size, offset);
    // After a short read at end of file errno is 0, which lets the caller tell a file that is too
    // short from a failed read.
    errno = result.nError;
    return result.nDone == size;
}

bool WriteAllAt(int fd, const void* data, size_t size, uint64_t offset)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno, and retrying could loop for ever, so it is
        // reported as EIO.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

namespace {

bool CopyThroughMemory(int from, uint64_t fromOffset, int to, uint64_t toOffset, size_t size)
{
    // The buffer is 1 MiB at most and no larger than the job: 2.5 MiB go as 1, 1 and 0.5 MiB.
    std::vector<uint8_t> buffer(std::min<size_t>(size, size_t{1} << 20));
    while (size > 0) {
        const size_t n = std::min(size, buffer.size());
        if (!ReadAllAt(from, buffer.data(), n, fromOffset) || !WriteAllAt(to, buffer.data(), n, toOffset))
            return false;
        fromOffset += n;
        toOffset += n;
        size -= n;
    }
    return true;
}

}  // namespace

bool CopyAllAt(int from, uint64_t fromOffset, int to, uint64_t toOffset, size_t size)
{
    while (size > 0) {
        // The kernel advances these local offsets and not the descriptors' own positions. They are
        // built afresh each round from the counters below, which move only after a successful
        // step.
        auto in = static_cast<off_t>(fromOffset);
        auto out = static_cast<off_t>(toOffset);
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Not between these files (other file systems, special files): the same through memory.
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            return CopyThroughMemory(from, fromOffset, to, toOffset, size);
        // The source ended before size bytes were copied. This gives false with errno 0, the same
        // signal the copy through memory gets from ReadAllAt.
        if (n == 0)
            errno = 0;
        if (n <= 0)
            return false;
        fromOffset += static_cast<uint64_t>(n);
        toOffset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

fs::path ProgramFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path();
    return exe.parent_path();
}

// Takes $XDG_DATA_HOME/lumo, else ~/.local/share/lumo, else lumo in the temporary folder. A
// failure to create it is not reported here; the path is returned all the same and the caller's
// own open then fails.
fs::path UserDataFolder()
{
    fs::path base = EnvFolder("XDG_DATA_HOME");
    if (base.empty()) {
        fs::path home = EnvFolder("HOME");
        base = home.empty() ? fs::temp_directory_path() : home / ".local" / "share";
    }
    const fs::path folder = base / "lumo";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

fs::path RuntimeFolder()
{
    const fs::path folder = EnvFolder("XDG_RUNTIME_DIR");
    if (!folder.empty() && IsWritableFolder(folder))
        return folder;
    return PrivateFolderIn("/tmp");
}

fs::path PrivateFolderIn(const fs::path& temporary)
{
    // For user 1000 the names tried are lumo-1000, then lumo-1000-1 up to lumo-1000-15.
    constexpr int kAttempts = 16;
    const uid_t uid = ::getuid();
    const std::string name = "lumo-" + std::to_string(uid);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The same sequence for every program of the user, so they all settle on one folder.
        const fs::path folder = temporary / (attempt == 0 ? name : name + "-" + std::to_string(attempt));
        ::mkdir(folder.c_str(), 0700);
        // The mkdir result is not looked at, because a folder left by an earlier run is the normal
        // case; this check decides for old and new alike. lstat is needed so that a link under the
        // name is judged as a link and not as the folder it leads to.
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0)
            return folder;
    }
    throw std::runtime_error("No private runtime folder in " + temporary.string() + ": " + name
                             + " and its alternatives belong to someone else, are links or are open to others");
}

fs::path MakeTempFolder(std::string_view prefix)
{
    if (prefix.find('/') != std::string_view::npos || prefix == "." || prefix == "..")
        throw std::runtime_error("A temporary folder's prefix must be one name: " + std::string(prefix));
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    // mkdtemp overwrites the six X characters in place, so the string must be writable and holds
    // the real path afterwards.
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("Cannot create a temporary folder in " + base.string() + ": " + std::strerror(errno));
    return pattern;
}

namespace {
std::atomic<bool> g_bProgramFolderReadOnly{false};
}  // namespace

// One flag turns both lookups: writes then go to the per-user folder, and reads look there first.
void SetProgramFolderReadOnly(bool bReadOnly) { g_bProgramFolderReadOnly = bReadOnly; }

bool IsProgramFolderReadOnly() { return g_bProgramFolderReadOnly.load(); }

fs::path FindBesideProgram(const fs::path& name) { return FindBesideProgram(ProgramFolder(), name); }

fs::path WritableBesideProgram(const fs::path& name) { return WritableBesideProgram(ProgramFolder(), name); }

// The result need not exist. When neither place has the file, the path beside the program comes
// back in read-only mode and the per-user path otherwise.
fs::path FindBesideProgram(const fs::path& programFolder, const fs::path& name)
{
    const fs::path beside = programFolder / name;
    std::error_code ec;
    if (IsProgramFolderReadOnly()) {
        // The copy the program wrote back wins over the delivered one.
        const fs::path perUser = UserDataFolder() / name;
        return fs::exists(perUser, ec) ? perUser : beside;
    }
    if (fs::exists(beside, ec))
        return beside;
    return UserDataFolder() / name;
}

fs::path WritableBesideProgram(const fs::path& programFolder, const fs::path& name)
{
    if (IsProgramFolderReadOnly())
        return UserDataFolder() / name;
    const fs::path beside = programFolder / name;
    // The second test serves a name with a subfolder, such as sub/a.txt: a sub that does not exist
    // yet fails the first test, but can be created when the program folder is writable.
    if (IsWritableFolder(beside.parent_path()) ||
        (beside.parent_path() != programFolder && IsWritableFolder(programFolder)))
        return beside;
    return UserDataFolder() / name;
}

// Only the separators change: dir\a.txt becomes dir/a.txt, while C:\a becomes C:/a, which is a
// relative path on Linux.
fs::path FromStoredPath(std::wstring_view stored)
{
    std::wstring text(stored);
    for (wchar_t& c : text)
        if (c == L'\\')
            c = L'/';
    return fs::path(ToUtf8(text));
}

std::wstring ToStoredPath(const fs::path& path) { return FromUtf8(path.generic_string()); }

// Cuts after the last separator of either kind. Text without one comes back whole, and text ending
// in one gives an empty name.
std::wstring StoredFileName(std::wstring_view stored)
{
    const size_t cut = stored.find_last_of(L"\\/");
    return std::wstring(cut == std::wstring_view::npos ? stored : stored.substr(cut + 1));
}

bool IsValidFileNameChar(wchar_t c)
{
    return std::wstring_view(L"\\/:*?\"<>|").find(c) == std::wstring_view::npos;
}

// Checks twice: first the text, part by part, then the resolved locations. What is returned is the
// plain joined path, not the resolved one, and it need not exist, since weakly_canonical resolves
// only the leading part that does.
std::optional<fs::path> ContainedPath(const fs::path& root, std::wstring_view relative)
{
    if (relative.empty() || relative.front() == L'/' || relative.front() == L'\\')
        return std::nullopt;
    if (relative.size() >= 2 && relative[1] == L':')   // drive letter
        return std::nullopt;
    fs::path result = root;
    size_t start = 0;
    // The loop also runs with start equal to the size, so a trailing separator yields an empty
    // part and is refused. For "a/b" the parts are a (0 to 1) and b (2 to 3), then start is 4 and
    // the loop ends.
    while (start <= relative.size()) {
        size_t end = relative.find_first_of(L"\\/", start);
        if (end == std::wstring_view::npos)
            end = relative.size();
        const std::wstring_view part = relative.substr(start, end - start);
        if (part.empty() || part == L"." || part == L"..")
            return std::nullopt;
        for (wchar_t c : part)
            if (c == L'\0' || c == L':')
                return std::nullopt;
        result /= fs::path(ToUtf8(part));
        start = end + 1;
    }
    // Symbolic links inside root could still lead out of it.
    std::error_code ec;
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    if (ec)
        return std::nullopt;
    const fs::path realResult = fs::weakly_canonical(result, ec);
    if (ec)
        return std::nullopt;
    auto r = realRoot.begin();
    auto p = realResult.begin();
    // Comparing whole components and not characters keeps /data/root2 from passing as something
    // inside /data/root.
    for (; r != realRoot.end(); ++r, ++p) {
        // A root written with a trailing slash can end in an empty component, which has no name to
        // compare.
        if (r->empty())
            continue;
        if (p == realResult.end() || *p != *r)
            return std::nullopt;
    }
    return result;
}

TempFile::TempFile(std::string_view prefix, const fs::path& folder)
{
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());   // mkstemp creates with mode 0600
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    m_fd = fd;
    m_path = pattern;
}

TempFile::~TempFile() { Close(); }

TempFile::TempFile(TempFile&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path))
{
    // The source must give up both members, or its destructor would close the descriptor and
    // delete the file now owned here.
    other.m_fd = -1;
    other.m_path.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
        other.m_path.clear();
    }
    return *this;
}

// Closing also deletes the file. Both members are reset, so a second call does nothing.
void TempFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_path.empty()) {
        std::error_code ec;
        fs::remove(m_path, ec);
        m_path.clear();
    }
}

// munmap gets the address and size that mmap worked with; m_pData may lie further inside the first
// block.
MappedFile::View::~View()
{
    if (m_pBase)
        ::munmap(m_pBase, m_nBaseSize);
}

MappedFile::View::View(View&& other) noexcept { *this = std::move(other); }

MappedFile::View& MappedFile::View::operator=(View&& other) noexcept
{
    if (this != &other) {
        if (m_pBase)
            ::munmap(m_pBase, m_nBaseSize);
        m_pBase = other.m_pBase;
        m_nBaseSize = other.m_nBaseSize;
        m_pData = other.m_pData;
        m_nSize = other.m_nSize;
        m_nOffset = other.m_nOffset;
        other.m_pBase = nullptr;
        other.m_pData = nullptr;
        other.m_nBaseSize = other.m_nSize = 0;
    }
    return *this;
}

// Waits until the changed pages are written, over the whole aligned range. An empty view counts as
// flushed.
bool MappedFile::View::Flush() { return m_pBase == nullptr || ::msync(m_pBase, m_nBaseSize, MS_SYNC) == 0; }

MappedFile::~MappedFile() { Close(); }

MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_nSize = other.m_nSize;
        m_bWritable = other.m_bWritable;
        other.m_fd = -1;
        other.m_nSize = 0;
    }
    return *this;
}

bool MappedFile::Create(int descriptor, uint64_t size)
{
    Close();
    // Works on a duplicate, so the caller keeps its own descriptor and still has to close it.
    const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The blocks are reserved now: a mapping over a sparse file that cannot grow later (full disk,
    // small tmpfs) would kill the process with SIGBUS on the first store.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0
        || (size > 0 && ::posix_fallocate(fd, 0, static_cast<off_t>(size)) != 0)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_nSize = size;
    m_bWritable = true;
    return true;
}

bool MappedFile::Open(const fs::path& path, bool writable)
{
    Close();
    const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The check is made on the open descriptor, so it concerns the very file that will be mapped.
    // The size is taken once here, and Map keeps to it even if the file grows later.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_nSize = static_cast<uint64_t>(st.st_size);
    m_bWritable = writable;
    return true;
}

void MappedFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_nSize = 0;
}

// A length past the end of the file is cut to what is left. The view stays usable after Close,
// because a mapping does not need its descriptor.
std::optional<MappedFile::View> MappedFile::Map(uint64_t offset, size_t length)
{
    if (m_fd < 0 || offset >= m_nSize || length == 0)
        return std::nullopt;
    const uint64_t available = m_nSize - offset;
    const size_t size = length < available ? length : static_cast<size_t>(available);
    // mmap wants an aligned offset, so the mapping starts earlier and m_pData skips the
    // difference. If kGranularity were 65536, offset 70000 with length 100 would map 4564 bytes
    // from 65536, with the data 4464 bytes in.
    const uint64_t base = offset - offset % kGranularity;
    const size_t baseSize = static_cast<size_t>(offset - base) + size;
    const int protection = PROT_READ | (m_bWritable ? PROT_WRITE : 0);
    void* p = ::mmap(nullptr, baseSize, protection, MAP_SHARED, m_fd, static_cast<off_t>(base));
    if (p == MAP_FAILED)
        return std::nullopt;
    View view;
    view.m_pBase = p;
    view.m_nBaseSize = baseSize;
    view.m_pData = static_cast<uint8_t*>(p) + (offset - base);
    view.m_nSize = size;
    view.m_nOffset = offset;
    return view;
}

AtomicFile::AtomicFile(fs::path target) : m_target(std::move(target))
{
    // The temporary file must be in the target's folder, because rename works only within one file
    // system. For dir/a.txt it is dir/.a.txt.tmp plus six random characters; a bare name has no
    // parent and uses the current folder.
    fs::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string name = ".";
    name.append(m_target.filename().string()).append(".tmpXXXXXX");
    std::string pattern = (folder / name).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        m_bFailed = true;
        return;
    }
    m_fd = fd;
    m_temp = pattern;
    // A rewritten file keeps the permissions it had; a new one gets the usual ones.
    struct stat st {};
    // mkstemp made the file 0600, and fchmod ignores the umask, so the mask is applied by hand for
    // a new file: 0666 with umask 022 gives 0644.
    if (::stat(m_target.c_str(), &st) == 0)
        ::fchmod(m_fd, st.st_mode & 07777);
    else
        ::fchmod(m_fd, 0666 & ~CurrentUmask());
}

AtomicFile::~AtomicFile() { Abandon(); }

// Failure sticks: after one, further writes and seeks are refused and Commit discards the
// temporary file, so a file with a gap never reaches the target.
bool AtomicFile::Fail()
{
    m_bFailed = true;
    return false;
}

bool AtomicFile::Write(const void* data, size_t size)
{
    if (m_fd < 0 || m_bFailed)
        return Fail();
    // The budget is charged before buffering, so a test limit shows at the write that exceeds it
    // and not at some later flush.
    if (!TakeFromBudget(size) || !Put(m_nPos, static_cast<const uint8_t*>(data), size))
        return Fail();
    m_nPos += size;
    return true;
}

// Leaves m_nPos alone, so sequential writing goes on where it was after an earlier part has been
// patched.
bool AtomicFile::WriteAt(uint64_t offset, const void* data, size_t size)
{
    if (m_fd < 0 || m_bFailed)
        return Fail();
    if (!TakeFromBudget(size) || !Put(offset, static_cast<const uint8_t*>(data), size))
        return Fail();
    return true;
}

// The buffer holds one unbroken run of bytes starting at m_nBufferAt. With bytes 100 to 149
// collected, 4 bytes at 110 are patched in memory and bytes at 150 are appended if they fit, while
// 20 bytes at 140 reach past the end and force a flush first.
bool AtomicFile::Put(uint64_t offset, const uint8_t* data, size_t size)
{
    const uint64_t end = m_nBufferAt + m_buffer.size();
    if (!m_buffer.empty() && offset >= m_nBufferAt && offset <= end && size <= end - offset) {
        std::memcpy(m_buffer.data() + (offset - m_nBufferAt), data, size);   // a patch of collected bytes
        return true;
    }
    const bool continues = !m_buffer.empty() && offset == end;
    if (continues && m_buffer.size() + size <= kBufferSize) {
        m_buffer.insert(m_buffer.end(), data, data + size);
        return m_buffer.size() < kBufferSize || Flush();
    }
    // Anything else goes after what was collected, so overlapping writes land in their order.
    if (!Flush())
        return false;
    // A block this large gains nothing from collecting and goes straight to the file; the buffer
    // is already empty here.
    if (size >= kBufferSize)
        return WriteAllAt(m_fd, data, size, offset);
    if (m_buffer.capacity() < kBufferSize)
        m_buffer.reserve(kBufferSize);
    m_nBufferAt = offset;
    m_buffer.assign(data, data + size);
    return true;
}

bool AtomicFile::Flush()
{
    if (m_buffer.empty())
        return true;
    const bool ok = WriteAllAt(m_fd, m_buffer.data(), m_buffer.size(), m_nBufferAt);
    // The bytes are dropped even when writing them failed; the callers then mark the whole file as
    // failed, so the loss cannot be committed.
    m_buffer.clear();
    return ok;
}

bool AtomicFile::Seek(uint64_t offset)
{
    if (m_fd < 0 || m_bFailed)
        return Fail();
    // Nothing is flushed here: Put notices at the next write that the offset does not continue the
    // run.
    m_nPos = offset;
    return true;
}

bool AtomicFile::Commit(CommitMode mode)
{
    if (m_fd < 0 || m_bFailed) {
        Abandon();
        return false;
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // empty or partial file.
    const bool synced = Flush() && ::fsync(m_fd) == 0;
    // errno is saved before close can overwrite it. An error from close counts too, but does not
    // hide an earlier one.
    int error = synced ? 0 : errno;
    if (::close(m_fd) != 0 && error == 0)
        error = errno;
    m_fd = -1;
    if (error == 0)
        error = mode == CommitMode::ReplaceTarget ? RenameOver(m_temp, m_target) : RenameIfAbsent(m_temp, m_target);
    if (error != 0) {
        m_nCommitError = error;
        m_bFailed = true;
        Abandon();
        return false;
    }
    // The temporary name no longer belongs to this object, so the destructor must not unlink it.
    m_temp.clear();
    // Make the rename itself durable.
    fs::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    // Failure to open or sync the folder does not change the result, because the target already
    // has its new content.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Can be called repeatedly, and after a successful Commit it finds nothing to do. The target is
// not touched.
void AtomicFile::Abandon()
{
    m_buffer.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

void AtomicFile::SetWriteLimitForTesting(std::optional<uint64_t> bytes)
{
    // The budget is stored before the flag, so a writer that sees the limit switched on also sees
    // the new amount. No value lifts the limit.
    g_nWriteBudget = bytes.value_or(0);
    g_bWriteLimited = bytes.has_value();
}

namespace {

// Makes MoveFileNoReplace take its copying path without a second file system at hand.
std::atomic<bool> g_bMoveAcrossForTesting{false};

// A checked copy committed without replacing: the copy's name appears complete or not at all.
// A source that is no plain file fails with nonRegularError.
bool CopyPlainFile(const fs::path& from, const fs::path& to, int nonRegularError)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    struct stat st {};
    if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : nonRegularError;
        ::close(source);
        errno = error;
        return false;
    }
    AtomicFile copy(to);
    std::vector<uint8_t> buffer(size_t{1} << 20);
    uint64_t offset = 0;
    bool ok = copy.IsOpen();
    while (ok) {
        const IoResult read = ReadSomeAt(source, buffer.data(), buffer.size(), offset);
        if (read.nError != 0) {
            errno = read.nError;
            ok = false;
            break;
        }
        if (read.nDone == 0)
            break;
        ok = copy.Write(buffer.data(), read.nDone);
        offset += read.nDone;
    }
    ::close(source);
    if (!ok) {
        // Abandon's system calls may change errno, so it is saved first. EIO stands in when the
        // failed step left none; the callers set errno to 0 beforehand so that a stale value is
        // not reported.
        const int error = errno != 0 ? errno : EIO;
        copy.Abandon();
        errno = error;
        return false;
    }
    // A target that appeared while the copy was running makes this fail and stays untouched.
    if (!copy.Commit(AtomicFile::CommitMode::KeepExistingTarget)) {
        errno = copy.CommitError() != 0 ? copy.CommitError() : EIO;
        return false;
    }
    ::chmod(to.c_str(), st.st_mode & 07777);
    return true;
}

// The cross-file-system half of a move: the copy, then the source removed.
bool CopyThenRemove(const fs::path& from, const fs::path& to)
{
    // Only plain files are copied; anything else stays where it is.
    if (!CopyPlainFile(from, to, EXDEV))
        return false;
    if (::unlink(from.c_str()) != 0) {
        // Both names would now hold the data: take the copy back rather than leave two files.
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
        return false;
    }
    return true;
}

}  // namespace

// Tries a rename first, and only EXDEV leads on to copying. Any other error, EEXIST among them,
// ends the move with the source in place.
bool MoveFileNoReplace(const fs::path& from, const fs::path& to)
{
    if (from.empty() || to.empty()) {
        errno = ENOENT;
        return false;
    }
    int error = 0;
    if (g_bMoveAcrossForTesting.load()) {
        struct stat st {};
        // Imitates the rename between file systems: an existing target, even a dangling link,
        // gives EEXIST, and otherwise EXDEV starts the copy.
        error = ::lstat(to.c_str(), &st) == 0 ? EEXIST : EXDEV;
    } else {
        error = RenameIfAbsent(from, to);
    }
    if (error == 0)
        return true;
    if (error != EXDEV) {
        errno = error;
        return false;
    }
    errno = 0;
    return CopyThenRemove(from, to);
}

bool CopyFileNoReplace(const fs::path& from, const fs::path& to)
{
    if (from.empty() || to.empty()) {
        errno = ENOENT;
        return false;
    }
    errno = 0;
    return CopyPlainFile(from, to, EINVAL);
}

void SetMoveAcrossFileSystemsForTesting(bool bAcross) { g_bMoveAcrossForTesting = bAcross; }

std::optional<std::string> ReadFileBytes(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The size is a first guess only: files of /proc and pipes say 0, and a file may grow.
    struct stat info {};
    const size_t guess = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    // The spare byte lets a right guess finish without growing: for 1000 bytes the buffer is 1001,
    // the first read takes 1000 and the next returns 0.
    std::string bytes(guess + 1, '\0');
    size_t used = 0;
    for (;;) {
        // A full buffer has to grow first, because a read of zero bytes returns 0 and would pass
        // for the end of the file.
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

// If either step fails, the destructor removes the temporary file and the old content at path
// remains.
bool WriteFileAtomically(const fs::path& path, std::span<const uint8_t> bytes)
{
    AtomicFile file(path);
    return file.Write(bytes) && file.Commit();
}

}  // namespace platform
