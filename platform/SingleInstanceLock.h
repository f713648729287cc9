#pragma once
// One running instance per name and user: an exclusive, non-blocking flock on
// "<runtime folder>/<name>.lock", held as long as the object (in practice the process) lives. The
// kernel lets go of it however the process ends, so a crashed instance never blocks the next.

#include <filesystem>
#include <string_view>

#include "platform/UniqueFd.h"

namespace platform {

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock() = default;
    SingleInstanceLock(SingleInstanceLock&&) noexcept = default;
    SingleInstanceLock& operator=(SingleInstanceLock&&) noexcept = default;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the lock of name (letting go of one held before): 0 when this object holds it now;
    // EWOULDBLOCK when another holder has it; EINVAL for a name that is not one file-name
    // component of letters, digits, '_' and '-'; EACCES when there is no private runtime folder
    // or the lock's name there is not a plain file; else errno of the open or the lock.
    int Acquire(std::string_view name);
    // Lets go of the lock; the file stays, so that every instance locks the same one.
    void Release();
    bool IsHeld() const { return m_fd.IsOpen(); }
    // The lock file of the lock held or last tried; empty before the first try.
    const std::filesystem::path& Path() const { return m_path; }

    // Whether name may name a lock.
    static bool IsValidName(std::string_view name);

private:
    UniqueFd m_fd;   // open (mode 0600, close-on-exec) and locked while held
    std::filesystem::path m_path;
};

}  // namespace platform
