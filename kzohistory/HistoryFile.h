#pragma once
// Bases of every file of a history folder: the open file and the folder it lies in. A file that
// was written is finished by Close, which throws on failure; destruction closes a file that was
// not closed, and can then only drop a failure, so writers call Close themselves.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "kzohistory/KyvFile.h"

class CHistoryFile {
public:
    // Opens the file of that name in the folder; a name that is not one plain file-name
    // component (a separator, NUL, "." or "..") throws CKyvFileException.
    CHistoryFile(const std::wstring& strFolder, const std::wstring& strFileName, int nAccess);
    virtual ~CHistoryFile() = default;
    CHistoryFile(const CHistoryFile&) = delete;
    CHistoryFile& operator=(const CHistoryFile&) = delete;

    // True for a single file-name component that stays inside the folder.
    static bool IsPlainFileName(const std::wstring& strName);

    const std::wstring& GetFolder() const { return m_strFolder; }
    int GetAccess() const { return m_File.GetAccess(); }
    CKyvFile& GetFile() { return m_File; }

protected:
    // Opened for reading, and not a file just created for writing too.
    bool HasStoredContent() const;
    // The whole header at offset 0 as its first u32 gives its length, which must be at least
    // nMinLength and lie within the file.
    std::vector<uint8_t> ReadHeaderBytes(DWORD nMinLength);

    CKyvFile m_File;
    std::wstring m_strFolder;
};

class CHistoryDataFile : public CHistoryFile {
public:
    using CHistoryFile::CHistoryFile;
};

class CHistoryIndexFileBase : public CHistoryFile {
public:
    using CHistoryFile::CHistoryFile;
};

// Runs every step of closing a history, keeping the first failure to throw once all were tried:
// one file that cannot be written must not keep the others from being finished.
class CHistoryFirstFailure {
public:
    template <typename F>
    void Run(F&& step)
    {
        try {
            step();
        } catch (...) {
            if (!m_pFirst)
                m_pFirst = std::current_exception();
        }
    }
    void Rethrow() const
    {
        if (m_pFirst)
            std::rethrow_exception(m_pFirst);
    }

private:
    std::exception_ptr m_pFirst;
};
