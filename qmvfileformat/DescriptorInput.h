#pragma once
// Sequential reading from an open file descriptor that the caller owns, with the file's length
// known up front, so that readers of old files check every size against what is there before
// they allocate or read.

#include <cstddef>
#include <cstdint>

namespace qmv {

class DescriptorInput {
public:
    // Reads from the descriptor's current position; never closes it.
    explicit DescriptorInput(int fd);

    bool IsOpen() const { return m_fd >= 0; }
    uint64_t Size() const { return m_nSize; }
    uint64_t Position() const { return m_nPos; }
    uint64_t Remaining() const { return m_nPos < m_nSize ? m_nSize - m_nPos : 0; }
    bool AtEnd() const { return Remaining() == 0; }

    // Reads exactly count bytes. When fewer remain it reads nothing, moves to the end of the file
    // (a short read uses up what was there) and returns false.
    bool Read(void* target, size_t count);
    // The same as Read, into the start of another file instead of memory, copied by the kernel.
    bool CopyTo(int targetFd, size_t count);
    // Reads up to count bytes; returns how many were read.
    size_t ReadSome(void* target, size_t count);
    // Moves the position; a position past the end is allowed (the next read falls short).
    bool Seek(uint64_t position);
    bool Skip(uint64_t count) { return Seek(m_nPos + count); }

    template <typename T>
    bool ReadValue(T& value)
    {
        return Read(&value, sizeof(T));
    }

private:
    int m_fd = -1;
    uint64_t m_nSize = 0;
    uint64_t m_nPos = 0;
};

}  // namespace qmv
