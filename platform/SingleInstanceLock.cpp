#include "platform/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/Files.h"

namespace platform {

bool SingleInstanceLock::IsValidName(std::string_view name)
{
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

int SingleInstanceLock::Acquire(std::string_view name)
{
    Release();
    if (!IsValidName(name))
        return EINVAL;
    std::filesystem::path folder;
    try {
        folder = RuntimeFolder();
    } catch (const std::runtime_error&) {
        return EACCES;
    }
    m_path = folder / (std::string(name) + ".lock");
    // No link is followed and nothing but a plain file is locked: whatever else lies under the
    // name (a FIFO would block the open) is somebody else's doing.
    UniqueFd fd(::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd)
        return errno == ELOOP ? EACCES : errno;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return EACCES;
    int result = 0;
    do {
        result = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return errno;   // EWOULDBLOCK: another holder
    m_fd = std::move(fd);
    return 0;
}

void SingleInstanceLock::Release()
{
    m_fd.Reset();
}

}  // namespace platform
