#include "qmvfileformat/KyvRBStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "platform/Text.h"

namespace {

// Every offset the format stores is a signed 32-bit value.
constexpr uint64_t kMaxRBStreamOffset = std::numeric_limits<int32_t>::max();

}  // namespace


CKyvRBStream::CKyvRBStream(int fd, bool bOwns) : m_fd(fd), m_bOwns(bOwns && fd >= 0) {}

CKyvRBStream::~CKyvRBStream() { Close(); }

std::wstring CKyvRBStream::GetErrorText() const
{
    if (m_nError == 0)
        return {};
    return platform::FromUtf8(std::system_category().message(m_nError));
}

bool CKyvRBStream::SetFailed(int nError)
{
    if (!m_bFailed) {
        m_bFailed = true;
        m_nError = nError != 0 ? nError : EIO;
    }
    return false;
}

bool CKyvRBStream::Seek(uint64_t nOffset)
{
    if (!IsOpen())
        return SetFailed(EBADF);
    if (m_bFailed)
        return false;
    m_nPos = nOffset;
    return true;
}

bool CKyvRBStream::SeekToEnd()
{
    const auto size = Size();
    return size ? Seek(*size) : SetFailed(errno);
}

std::optional<uint64_t> CKyvRBStream::Size() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool CKyvRBStream::Write(const void* pData, std::size_t nSize)
{
    if (!WriteAt(m_nPos, pData, nSize))
        return false;
    m_nPos += nSize;
    return true;
}

bool CKyvRBStream::WriteAt(uint64_t nOffset, const void* pData, std::size_t nSize)
{
    if (!IsOpen())
        return SetFailed(EBADF);
    if (m_bFailed)
        return false;
    if (nSize == 0)
        return true;
    if (nOffset > kMaxRBStreamOffset || nSize > kMaxRBStreamOffset + 1 - nOffset)
        return SetFailed(EFBIG);
    const auto* p = static_cast<const uint8_t*>(pData);
    while (nSize > 0) {
        const ssize_t n = ::pwrite(m_fd, p, nSize, static_cast<off_t>(nOffset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SetFailed(errno);
        if (n == 0)
            return SetFailed(EIO);
        p += n;
        nSize -= static_cast<std::size_t>(n);
        nOffset += static_cast<uint64_t>(n);
    }
    return true;
}

bool CKyvRBStream::WriteZerosAt(uint64_t nOffset, std::size_t nSize)
{
    static constexpr uint8_t kZeros[4096] = {};
    while (nSize > 0) {
        const std::size_t n = std::min(nSize, sizeof(kZeros));
        if (!WriteAt(nOffset, kZeros, n))
            return false;
        nOffset += n;
        nSize -= n;
    }
    return true;
}

bool CKyvRBStream::ReadAt(uint64_t nOffset, void* pTarget, std::size_t nSize) const
{
    if (m_fd < 0 || nSize == 0)
        return false;
    auto* p = static_cast<uint8_t*>(pTarget);
    while (nSize > 0) {
        const ssize_t n = ::pread(m_fd, p, nSize, static_cast<off_t>(nOffset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        nSize -= static_cast<std::size_t>(n);
        nOffset += static_cast<uint64_t>(n);
    }
    return true;
}

bool CKyvRBStream::Commit()
{
    if (!IsOpen())
        return SetFailed(EBADF);
    if (m_bFailed)
        return false;
    return ::fdatasync(m_fd) == 0 || SetFailed(errno);
}

void CKyvRBStream::Close()
{
    if (m_fd >= 0 && m_bOwns && ::close(m_fd) != 0)
        SetFailed(errno);
    m_fd = -1;
    m_bOwns = false;
}
