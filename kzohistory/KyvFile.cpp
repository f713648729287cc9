/*
 * Wraps one POSIX file descriptor so that a call either moves the full byte count or throws with
 * the file's path. Read and Write advance the descriptor's own position, which Seek sets and
 * GetPosition asks the system for; no copy of it is kept here. Stored strings are built on the
 * same two calls, with the length checked against what is left in the file.
 */
#include "kzohistory/KyvFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>

#include "kzohistory/KyvException.h"
#include "platform/Text.h"

namespace {

int KyvOpenFlags(int nAccess)
{
    switch (nAccess) {
    case FILE_ACCESS_WRITE:
        // O_EXCL makes the open fail with EEXIST instead of writing into a file that is already
        // there.
        return O_WRONLY | O_CREAT | O_EXCL;
    case FILE_ACCESS_READWRITE:
        // Without O_TRUNC, existing content stays and the position starts at 0.
        return O_RDWR | O_CREAT;
    default:
        return O_RDONLY;
    }
}

}  // namespace

CKyvFile::CKyvFile(const std::wstring& strFolder, const std::wstring& strFileName, int nAccess)
    : m_nAccess(nAccess == FILE_ACCESS_WRITE || nAccess == FILE_ACCESS_READWRITE ? nAccess : FILE_ACCESS_READ)
{
    // Both paths are set before the open, since ThrowErrno puts m_strPath into the exception.
    m_path = std::filesystem::path(platform::ToUtf8(strFolder)) / platform::ToUtf8(strFileName);
    m_strPath = platform::FromUtf8(m_path.string());
    const int fd = ::open(m_path.c_str(), KyvOpenFlags(m_nAccess) | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowErrno(errno);
    m_hFile = platform::UniqueFd(fd);
}

CKyvFile::~CKyvFile() = default;

void CKyvFile::ThrowErrno(int nError) const
{
    throw CKyvFileException(m_strPath, static_cast<DWORD>(nError));
}

void CKyvFile::ThrowEndOfFile() const
{
    throw CKyvFileException(m_strPath, CKyvFileException::kEndOfFile);
}

void CKyvFile::Read(void* pBuffer, size_t nCount)
{
    auto* target = static_cast<uint8_t*>(pBuffer);
    size_t done = 0;
    // One read may return less than asked, so the loop goes on from the bytes already there: 100
    // asked and 60 returned leaves 40 for the next turn. A signal before any byte arrived (EINTR)
    // just repeats the call.
    while (done < nCount) {
        const ssize_t n = ::read(m_hFile.Get(), target + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            ThrowEndOfFile();
        done += static_cast<size_t>(n);
    }
}

void CKyvFile::Write(const void* pBuffer, size_t nCount)
{
    const auto* source = static_cast<const uint8_t*>(pBuffer);
    size_t done = 0;
    while (done < nCount) {
        const ssize_t n = ::write(m_hFile.Get(), source + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            throw CKyvFileException(m_strPath, CKyvFileException::kShortWrite);
        done += static_cast<size_t>(n);
    }
}

void CKyvFile::Seek(ULONGLONG ullOffset)
{
    // off_t is signed; a larger offset would turn negative in the cast.
    if (ullOffset > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max()))
        ThrowErrno(EINVAL);
    if (::lseek(m_hFile.Get(), static_cast<off_t>(ullOffset), SEEK_SET) < 0)
        ThrowErrno(errno);
}

void CKyvFile::ReadString(std::wstring& strText)
{
    uint32_t nCount = 0;
    Read(&nCount, sizeof nCount);
    if (nCount == 0) {
        strText.clear();
        return;
    }
    // The 2ull keeps the product in 64 bits: a count of 0x80000000 needs 0x100000000 bytes, which
    // would wrap to 0 in 32 bits and pass the check.
    RequireRemaining(2ull * nCount);
    std::u16string units(nCount, u'\0');
    Read(units.data(), 2ull * nCount);
    strText = platform::FromUtf16(units);
}

void CKyvFile::WriteString(const std::wstring& strText)
{
    // Converted before counting, because a character outside the 16-bit range takes two units in
    // the file.
    const std::u16string units = platform::ToUtf16(strText);
    const auto nCount = static_cast<uint32_t>(units.size());
    Write(&nCount, sizeof nCount);
    Write(units.data(), 2ull * nCount);
}

void CKyvFile::Sync()
{
    if (::fdatasync(m_hFile.Get()) != 0)
        ThrowErrno(errno);
}

ULONGLONG CKyvFile::GetLength() const
{
    struct stat info {};
    if (::fstat(m_hFile.Get(), &info) != 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(info.st_size);
}

ULONGLONG CKyvFile::GetPosition() const
{
    const off_t position = ::lseek(m_hFile.Get(), 0, SEEK_CUR);
    if (position < 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(position);
}

ULONGLONG CKyvFile::GetRemaining() const
{
    const ULONGLONG length = GetLength();
    const ULONGLONG position = GetPosition();
    // A seek may go past the end, where the unsigned subtraction would wrap to a huge remainder.
    return position < length ? length - position : 0;
}

void CKyvFile::RequireRemaining(ULONGLONG ullCount) const
{
    if (ullCount > GetRemaining())
        ThrowEndOfFile();
}
