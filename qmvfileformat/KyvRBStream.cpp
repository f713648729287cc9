/*
 * Reads and writes a file at explicit offsets through a descriptor the object owns. Write places
 * bytes at m_nPos by way of WriteAt and then advances it, while WriteAt, WriteZerosAt and ReadAt
 * take an offset of their own. SetFailed latches the first error; from then on Seek, Commit and
 * writes of one or more bytes return false, but ReadAt still works while the descriptor is open.
 */
#include "qmvfileformat/KyvRBStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "platform/Files.h"
#include "platform/Text.h"

namespace {

// Every offset the format stores is a signed 32-bit value.
constexpr uint64_t kMaxRBStreamOffset = std::numeric_limits<int32_t>::max();

}  // namespace


CKyvRBStream::CKyvRBStream(platform::UniqueFd fd) : m_fd(std::move(fd)) {}

CKyvRBStream::~CKyvRBStream() { Close(); }

std::wstring CKyvRBStream::GetErrorText() const
{
    if (m_nError == 0)
        return {};
    return platform::FromUtf8(std::system_category().message(m_nError));
}

bool CKyvRBStream::SetFailed(int nError)
{
    // Only the first error is stored, and 0 becomes EIO so that a failed stream never reports
    // error 0. The constant false result lets callers chain this after a failed call with ||.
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
    if (!IsOpen() || ::fstat(m_fd.Get(), &st) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool CKyvRBStream::Write(const void* pData, std::size_t nSize)
{
    if (!WriteAt(m_nPos, pData, nSize))
        return false;
    // Reached only after a complete write, so a failed one leaves the position where it was.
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
    // The offset is tested first, so the subtraction cannot wrap. At offset 2147483647 exactly one
    // byte still fits.
    if (nOffset > kMaxRBStreamOffset || nSize > kMaxRBStreamOffset + 1 - nOffset)
        return SetFailed(EFBIG);
    return platform::WriteAllAt(m_fd.Get(), pData, nSize, nOffset) || SetFailed(errno);
}

bool CKyvRBStream::WriteZerosAt(uint64_t nOffset, std::size_t nSize)
{
    static constexpr uint8_t kZeros[4096] = {};
    while (nSize > 0) {
        // A run of 10000 zeros goes out as 4096, 4096 and 1808 bytes.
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
    return IsOpen() && nSize > 0 && platform::ReadAllAt(m_fd.Get(), pTarget, nSize, nOffset);
}

bool CKyvRBStream::Commit()
{
    if (!IsOpen())
        return SetFailed(EBADF);
    if (m_bFailed)
        return false;
    return ::fdatasync(m_fd.Get()) == 0 || SetFailed(errno);
}

void CKyvRBStream::Close()
{
    if (!m_fd.Reset())
        SetFailed(errno);
}
