#pragma once
// Owns an open file descriptor and closes it once, when reset or destroyed.

#include <unistd.h>

#include <utility>

namespace platform {

class UniqueFd {
public:
    UniqueFd() = default;
    // Takes the descriptor (-1: none).
    explicit UniqueFd(int fd) noexcept : m_fd(fd < 0 ? -1 : fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const noexcept { return m_fd; }
    bool IsOpen() const noexcept { return m_fd >= 0; }
    explicit operator bool() const noexcept { return IsOpen(); }

    // Gives the descriptor up without closing it.
    int Release() noexcept { return std::exchange(m_fd, -1); }
    // Closes the held descriptor and takes fd. False when the close failed (errno tells): a
    // delayed write error may only show there.
    bool Reset(int fd = -1) noexcept
    {
        const int old = std::exchange(m_fd, fd < 0 ? -1 : fd);
        return old < 0 || ::close(old) == 0;
    }

private:
    int m_fd = -1;
};

}  // namespace platform
