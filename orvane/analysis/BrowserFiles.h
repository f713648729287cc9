#pragma once
// What the data-file browser asks of the file system: the mounted volumes shown under "My
// Computer" with their kinds, and the copies and moves of data files that never lose what is
// stored. Any thread; the test hooks are set before the windows run.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The drive kinds of the folder tree's drive items.
enum class EBrowserDriveType : int {
    Unknown = 0,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
};

struct SBrowserMount {
    std::filesystem::path path;   // the mount point
    EBrowserDriveType type = EBrowserDriveType::Fixed;

    bool operator==(const SBrowserMount&) const = default;
};

// The volumes of a mount table (the text of /proc/self/mounts): those of block devices and of
// network file systems, in table order, each mount point once (the last mount over it counts).
// Octal escapes of the table ("\040") are decoded; a line that is not a mount entry is skipped.
// isRemovable tells whether a block device ("/dev/sdb1") sits on a removable disk.
std::vector<SBrowserMount> ParseMountList(std::string_view table,
                                          const std::function<bool(const std::string& device)>& isRemovable);
// The volumes of this machine: the mount table of the process (or the test's file), removable
// disks from /sys/block/<disk>/removable.
std::vector<SBrowserMount> ReadMountList();
// Tests: the mount table is read from file (empty: the process's own again).
void SetMountListFileForTesting(const std::filesystem::path& file);

// Whether the folder holds a recording of the history library; false for one that cannot be read.
bool IsHistoryFolder(const std::filesystem::path& folder);

// Results of the browser's file operations.
enum class EBrowserFileResult {
    Done,
    SameFile,       // the target is the source itself
    TargetExists,   // a file of that name is there and was kept
    CopyFailed,     // nothing changed but perhaps a partial copy, which is removed
    NotVerified,    // the copy is not a complete readable data file: removed, the source kept
    SourceKept,     // the target is complete but the source could not be removed
};

// Whether two paths name the same file (normalised; an existing pair by identity).
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// Copies a data file to a free name; never replaces a file.
EBrowserFileResult CopyDataFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves a data file. On one volume it is renamed (replacing only with replace); across volumes
// it is copied beside the target, checked (size and its page list read back), put in place and
// only then removed at its source. Whatever fails, the source stays as it was.
EBrowserFileResult MoveDataFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);
// Tests: with true every move takes the path across volumes.
void SetBrowserMovesAcrossVolumesForTesting(bool across);
