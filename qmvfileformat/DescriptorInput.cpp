/*
 * Reads a borrowed descriptor at a tracked position, checking sizes against the length taken once
 * at construction. Reads and copies work at explicit offsets, and the descriptor's own offset is
 * then moved to match.
 */
#include "qmvfileformat/DescriptorInput.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"

namespace qmv {

DescriptorInput::DescriptorInput(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return;
    // A descriptor that cannot seek, such as a pipe, leaves the object closed, as m_fd is set only
    // after this check.
    const off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0)
        return;
    m_fd = fd;
    m_nSize = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    m_nPos = static_cast<uint64_t>(pos);
}

size_t DescriptorInput::ReadSome(void* target, size_t count)
{
    if (m_fd < 0)
        return 0;
    const size_t done = platform::ReadSomeAt(m_fd, target, count, m_nPos).nDone;
    m_nPos += done;
    // Keep the descriptor's own position with ours, as callers may go on with it.
    ::lseek(m_fd, static_cast<off_t>(m_nPos), SEEK_SET);
    return done;
}

bool DescriptorInput::Read(void* target, size_t count)
{
    if (m_fd < 0)
        return false;
    // A read that cannot fit in the file fails without touching memory.
    if (count > Remaining()) {
        // With size 100 and position 120 the position stays at 120, never moving back.
        Seek(std::max(m_nPos, m_nSize));
        return false;
    }
    return ReadSome(target, count) == count;
}

bool DescriptorInput::CopyTo(int targetFd, size_t count)
{
    if (m_fd < 0)
        return false;
    if (count > Remaining()) {
        Seek(std::max(m_nPos, m_nSize));
        return false;
    }
    if (!platform::CopyAllAt(m_fd, m_nPos, targetFd, 0, count))
        return false;
    // The range check above keeps this sum within the file size.
    return Seek(m_nPos + count);
}

bool DescriptorInput::Seek(uint64_t position)
{
    if (m_fd < 0 || position > static_cast<uint64_t>(INT64_MAX))
        return false;
    if (::lseek(m_fd, static_cast<off_t>(position), SEEK_SET) < 0)
        return false;
    m_nPos = position;
    return true;
}

}  // namespace qmv
