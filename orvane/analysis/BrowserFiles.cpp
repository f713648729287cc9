/*
 * Lists the mounted volumes offered for browsing and copies or moves data files without
 * overwriting a target unless told to. A mount table is read as text, split into fields, unescaped
 * and sorted into drive types, with sysfs asked whether a disk is removable. A move within one
 * volume is a rename; otherwise the file is copied beside the target, checked, renamed into place,
 * and only then is the source deleted. Two process-wide settings, the mount table's path and a
 * switch forcing the cross-volume route, let tests steer both halves.
 */
#include "orvane/analysis/BrowserFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

// The history library names a parameter "signals", which Qt's headers take for their keyword.
#pragma push_macro("signals")
#undef signals
#include "kzohistory/KzoHistory.h"
#pragma pop_macro("signals")
#include "platform/Files.h"
#include "qmvfileformat/KyvFileProcessor.h"

namespace fs = std::filesystem;

namespace orq_browser_files {

// Guards MountFile(). Hold it for each read or write of that path, as a path object cannot be
// replaced atomically.
std::mutex& MountFileMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Empty until a test sets it; ReadMountList then falls back to the system's own table.
fs::path& MountFile()
{
    static fs::path file;
    return file;
}

std::atomic<bool>& MovesAcross()
{
    static std::atomic<bool> across{false};
    return across;
}

// The mount table's escapes: a backslash and three octal digits stand for one byte.
std::string Unescape(std::string_view field)
{
    // Example: "\040" gives 0*64 + 4*8 + 0 = 32, a space, so "/media/My\040Disk" becomes
    // "/media/My Disk".
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [](char c) { return c >= '0' && c <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // "\000" and values from "\400" (256) up fit no usable byte, so the backslash is kept
            // and the digits follow as plain text.
            if (value > 0 && value < 256) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// Splits at runs of blanks and tabs, so no field is empty. The views point into the caller's text
// and are valid only while it lives.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        if (at > start)
            fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

// Matches the whole type name. A type not listed here is judged by its device name in
// ParseMountList.
bool IsNetworkFileSystem(std::string_view type)
{
    static constexpr std::string_view kRemote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs",
                                                   "afs", "ncpfs", "9p", "davfs", "fuse.davfs2", "glusterfs", "ceph"};
    return std::find(std::begin(kRemote), std::end(kRemote), type) != std::end(kRemote);
}

bool IsOpticalFileSystem(std::string_view type)
{
    return type == "iso9660" || type == "udf";
}

// The disk of a partition's device name: "/dev/sdb1" gives "sdb", "/dev/nvme0n1p2" "nvme0n1",
// "/dev/mmcblk0p1" "mmcblk0".
std::string DiskOfDevice(const std::string& device)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is taken
    // as the name.
    std::string name = device.substr(device.find_last_of('/') + 1);
    // A whole disk has its own entry there, and the digits at its end belong to its name: "sr0"
    // must not be cut to "sr".
    if (fs::exists(fs::path("/sys/block") / name))
        return name;
    // The "p" counts as a separator only between digits. "nvme0n1p2" is cut at the "p" to
    // "nvme0n1", while in "sdp1" a "d" stands before it, so the name falls through to the digit
    // stripping and gives "sdp".
    const size_t p = name.find_last_of('p');
    if (p != std::string::npos && p + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(p) + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        p > 0 && name[p - 1] >= '0' && name[p - 1] <= '9')
        return name.substr(0, p);
    while (!name.empty() && name.back() >= '0' && name.back() <= '9')
        name.pop_back();
    return name;
}

bool IsRemovableDevice(const std::string& device)
{
    const std::string disk = DiskOfDevice(device);
    // The name becomes part of a path below, so an empty one or one with ".." must not lead out of
    // /sys/block.
    if (disk.empty() || disk.find("..") != std::string::npos)
        return false;
    const std::optional<std::string> flag = platform::ReadFileBytes(fs::path("/sys/block") / disk / "removable");
    return flag && !flag->empty() && (*flag)[0] == '1';
}

// The number of the file system holding path; nullopt when stat fails, for instance on a missing
// path.
std::optional<dev_t> DeviceOf(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

// When either device number is unknown the answer is false, which sends the move down the copying
// route, the one that does not depend on a shared volume.
bool OnOneVolume(const fs::path& from, const fs::path& to)
{
    if (MovesAcross().load())
        return false;
    const std::optional<dev_t> a = DeviceOf(from);
    // The target need not exist yet, so its folder is asked; a bare file name lies in the current
    // folder.
    const std::optional<dev_t> b = DeviceOf(to.parent_path().empty() ? fs::path(".") : to.parent_path());
    return a && b && *a == *b;
}

// The page count of a data file read completely, nullopt when it does not read.
std::optional<size_t> PageCount(const fs::path& file)
{
    CKyvFileProcessor reader(file.wstring().c_str());
    if (reader.GetLastResult() != CKyvFileProcessor::kResultRead)
        return std::nullopt;
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    return pages.size();
}

// Whether copy holds all of source: the same size and, where the source reads, the same pages.
bool IsCompleteCopy(const fs::path& source, const fs::path& copy)
{
    // Sizes are compared first because they are cheap; both files are parsed only when these
    // agree.
    std::error_code error;
    const auto sourceSize = fs::file_size(source, error);
    if (error)
        return false;
    const auto copySize = fs::file_size(copy, error);
    if (error || copySize != sourceSize)
        return false;
    const std::optional<size_t> sourcePages = PageCount(source);
    if (!sourcePages)
        return true;   // not a file the reader knows: the bytes are all there is to check
    const std::optional<size_t> copyPages = PageCount(copy);
    return copyPages && *copyPages == *sourcePages;
}

// A free name beside target for the copy under way.
fs::path TemporaryBeside(const fs::path& target)
{
    // For "a.wz3" the first try is "a.wz3.copy0.part". A name whose state cannot be determined
    // counts as taken, and after number 1001 an empty path tells the caller to give up.
    for (int n = 0;; ++n) {
        fs::path candidate = target;
        candidate += ".copy" + std::to_string(n) + ".part";
        std::error_code error;
        if (!fs::exists(candidate, error) && !error)
            return candidate;
        if (n > 1000)
            return {};
    }
}

}  // namespace orq_browser_files

using namespace orq_browser_files;

// Each line needs at least device, mount point and type, in that order; others are skipped. An
// empty isRemovable makes every plain disk Fixed.
std::vector<SBrowserMount> ParseMountList(std::string_view table,
                                          const std::function<bool(const std::string& device)>& isRemovable)
{
    std::vector<SBrowserMount> mounts;
    size_t at = 0;
    while (at < table.size()) {
        size_t end = table.find('\n', at);
        if (end == std::string_view::npos)
            end = table.size();
        const std::string_view line = table.substr(at, end - at);
        at = end + 1;
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() < 3)
            continue;
        // Unescaping comes after the split, otherwise a space within a mount point would break it
        // into two fields.
        const std::string device = Unescape(fields[0]);
        const std::string point = Unescape(fields[1]);
        const std::string type(fields[2]);
        if (point.empty() || point[0] != '/' || point.find('\0') != std::string::npos)
            continue;
        SBrowserMount mount;
        mount.path = fs::path(point).lexically_normal();
        if (!mount.path.has_filename() && mount.path != mount.path.root_path())
            mount.path = mount.path.parent_path();   // "/home/" is "/home"
        // The order of these tests matters. Network shares have no "/dev/" name and must be caught
        // before that test, and an optical image on "/dev/loop0" is listed as CdRom because its
        // type is seen before the loop test.
        if (IsNetworkFileSystem(type))
            mount.type = EBrowserDriveType::Remote;
        else if (device.rfind("/dev/", 0) != 0)
            continue;   // kernel and memory file systems hold no user's data
        else if (IsOpticalFileSystem(type))
            mount.type = EBrowserDriveType::CdRom;
        else if (device.rfind("/dev/loop", 0) == 0)
            continue;   // snap and image mounts
        else
            mount.type = isRemovable && isRemovable(device) ? EBrowserDriveType::Removable : EBrowserDriveType::Fixed;
        // A later mount over the same point hides the earlier one.
        std::erase_if(mounts, [&](const SBrowserMount& m) { return m.path == mount.path; });
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<SBrowserMount> ReadMountList()
{
    fs::path file;
    {
        std::lock_guard lock(MountFileMutex());
        // Copied under the lock so that the file is read without holding it.
        file = MountFile();
    }
    if (file.empty())
        file = "/proc/self/mounts";
    const std::optional<std::string> table = platform::ReadFileBytes(file);
    // With no readable table the root is still offered, so the list is not empty.
    if (!table)
        return {SBrowserMount{"/", EBrowserDriveType::Fixed}};
    return ParseMountList(*table, &IsRemovableDevice);
}

// An empty path brings back the system's table.
void SetMountListFileForTesting(const fs::path& file)
{
    std::lock_guard lock(MountFileMutex());
    MountFile() = file;
}

bool IsHistoryFolder(const fs::path& folder)
{
    try {
        return CKzoHistory::IsHistoryFile(folder.wstring());
    } catch (...) {
        return false;   // a root file that cannot be read is no recording to offer
    }
}

// Existing files are compared by identity, so a link and its target count as the same. If one is
// missing, the absolute paths are compared with links resolved as far as they exist.
bool IsSameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) {
        const bool same = fs::equivalent(a, b, error);
        if (!error)
            return same;
    }
    const fs::path na = fs::weakly_canonical(fs::absolute(a, error), error).lexically_normal();
    const fs::path nb = fs::weakly_canonical(fs::absolute(b, error), error).lexically_normal();
    return na == nb;
}

EBrowserFileResult CopyDataFile(const fs::path& from, const fs::path& to)
{
    // Asked first, since a file copied onto itself also exists and would be reported as
    // TargetExists.
    if (IsSameFile(from, to))
        return EBrowserFileResult::SameFile;
    std::error_code error;
    if (fs::exists(to, error))
        return EBrowserFileResult::TargetExists;
    // The target may appear after the check above; the no-replace copy then fails with EEXIST,
    // which is reported like a target found earlier.
    if (!platform::CopyFileNoReplace(from, to))
        return errno == EEXIST ? EBrowserFileResult::TargetExists : EBrowserFileResult::CopyFailed;
    return EBrowserFileResult::Done;
}

// With replace false an existing target is left alone; with true it is replaced by a rename.
// SourceKept means the target is complete but the source could not be deleted, so both exist.
EBrowserFileResult MoveDataFile(const fs::path& from, const fs::path& to, bool replace)
{
    if (IsSameFile(from, to))
        return EBrowserFileResult::SameFile;
    std::error_code error;
    const bool exists = fs::exists(to, error);
    if (exists && !replace)
        return EBrowserFileResult::TargetExists;
    if (OnOneVolume(from, to)) {
        if (replace) {
            fs::rename(from, to, error);   // one step: the old target or the new one, never neither
            return error ? EBrowserFileResult::CopyFailed : EBrowserFileResult::Done;
        }
        if (platform::MoveFileNoReplace(from, to))
            return EBrowserFileResult::Done;
        return errno == EEXIST ? EBrowserFileResult::TargetExists : EBrowserFileResult::CopyFailed;
    }
    // Across volumes: the copy is made and checked beside the target before anything is given up.
    const fs::path part = TemporaryBeside(to);
    if (part.empty() || !platform::CopyFileNoReplace(from, part)) {
        fs::remove(part, error);
        return EBrowserFileResult::CopyFailed;
    }
    // The check runs on the temporary file, so a bad copy is dropped while source and any old
    // target are still untouched.
    if (!IsCompleteCopy(from, part)) {
        fs::remove(part, error);
        return EBrowserFileResult::NotVerified;
    }
    if (replace) {
        // The temporary file lies in the target's folder, so this is a rename within one directory
        // and readers never see a half-written target.
        fs::rename(part, to, error);
    } else if (!platform::MoveFileNoReplace(part, to)) {
        // Saved at once, because the remove that follows may change errno.
        const bool taken = errno == EEXIST;
        fs::remove(part, error);
        return taken ? EBrowserFileResult::TargetExists : EBrowserFileResult::CopyFailed;
    }
    if (error) {
        fs::remove(part, error);
        return EBrowserFileResult::CopyFailed;
    }
    // Deleted last: until here each failure leaves the source in place.
    fs::remove(from, error);
    return error || fs::exists(from) ? EBrowserFileResult::SourceKept : EBrowserFileResult::Done;
}

void SetBrowserMovesAcrossVolumesForTesting(bool across)
{
    MovesAcross().store(across);
}
