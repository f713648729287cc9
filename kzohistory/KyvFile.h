#pragma once
// The one way history files are read and written: exact byte counts, absolute positions and
// stored strings, every failure thrown as CKyvFileException.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/UniqueFd.h"
#include "platform/WinTypes.h"

// How a history file is opened. Bit 0 tells reading, bit 1 writing.
enum EFileAccess : int {
    FILE_ACCESS_READ = 1,         // an existing file
    FILE_ACCESS_WRITE = 2,        // a new file; fails when it exists
    FILE_ACCESS_READWRITE = 3,    // opened, or created when missing
};

inline bool IsReadAccess(int nAccess) { return (nAccess & FILE_ACCESS_READ) != 0; }
inline bool IsWriteAccess(int nAccess) { return (nAccess & FILE_ACCESS_WRITE) != 0; }

class CKyvFile {
public:
    // Opens folder / file name; any mode other than 2 and 3 reads.
    CKyvFile(const std::wstring& strFolder, const std::wstring& strFileName, int nAccess);
    virtual ~CKyvFile();
    CKyvFile(const CKyvFile&) = delete;
    CKyvFile& operator=(const CKyvFile&) = delete;

    void Read(void* pBuffer, size_t nCount);
    void Write(const void* pBuffer, size_t nCount);
    void Seek(ULONGLONG ullOffset);
    // A u32 count of UTF-16 units, then the units; a count beyond the file's end throws before
    // anything is allocated.
    void ReadString(std::wstring& strText);
    void WriteString(const std::wstring& strText);
    // Puts what was written on the disk (the data, and the length when it grew).
    void Sync();

    // Bounds for readers that size buffers from what the file says.
    ULONGLONG GetLength() const;
    ULONGLONG GetPosition() const;
    ULONGLONG GetRemaining() const;
    // Throws the end-of-file error unless that many bytes follow the position.
    void RequireRemaining(ULONGLONG ullCount) const;
    // The end-of-file error for this file, for checks the caller makes itself.
    [[noreturn]] void ThrowEndOfFile() const;

    int GetAccess() const { return m_nAccess; }
    const std::wstring& GetPath() const { return m_strPath; }
    const std::filesystem::path& GetFileSystemPath() const { return m_path; }

private:
    [[noreturn]] void ThrowErrno(int nError) const;

    platform::UniqueFd m_hFile;
    int m_nAccess;
    std::wstring m_strPath;
    std::filesystem::path m_path;
};
