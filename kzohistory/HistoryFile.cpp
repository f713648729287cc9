/*
 * Guards the two ways into a history file: the name is checked before anything is opened, and the
 * stored header length is checked before memory is taken for it. Derived classes ask
 * HasStoredContent first and call ReadHeaderBytes only when it is true.
 */
#include "kzohistory/HistoryFile.h"

#include <cerrno>
#include <cstring>

#include "kzohistory/KyvException.h"

namespace {

// Called from the initializer list, so a bad name throws before m_File is constructed.
const std::wstring& CheckedHistoryFileName(const std::wstring& strFolder, const std::wstring& strFileName)
{
    if (!CHistoryFile::IsPlainFileName(strFileName))
        throw CKyvFileException(strFolder + L"/" + strFileName, EINVAL);
    return strFileName;
}

}  // namespace

CHistoryFile::CHistoryFile(const std::wstring& strFolder, const std::wstring& strFileName, int nAccess)
    : m_File(strFolder, CheckedHistoryFileName(strFolder, strFileName), nAccess), m_strFolder(strFolder)
{
}

bool CHistoryFile::IsPlainFileName(const std::wstring& strName)
{
    if (strName.empty() || strName == L"." || strName == L"..")
        return false;
    // The explicit length 3 makes the NUL part of the searched set.
    return strName.find_first_of(std::wstring_view(L"/\\\0", 3)) == std::wstring::npos;
}

bool CHistoryFile::HasStoredContent() const
{
    if (!IsReadAccess(GetAccess()))
        return false;
    // A file opened only for reading counts as stored even when empty; reading its header then
    // fails.
    return !IsWriteAccess(GetAccess()) || m_File.GetLength() > 0;
}

std::vector<uint8_t> CHistoryFile::ReadHeaderBytes(DWORD nMinLength)
{
    m_File.Seek(0);
    uint32_t nLength = 0;
    m_File.Read(&nLength, sizeof nLength);
    // Comes before the subtraction below, which would wrap for a length under 4.
    if (nLength < nMinLength)
        m_File.ThrowEndOfFile();
    m_File.RequireRemaining(nLength - sizeof nLength);
    std::vector<uint8_t> header(nLength);
    std::memcpy(header.data(), &nLength, sizeof nLength);
    m_File.Read(header.data() + sizeof nLength, nLength - sizeof nLength);
    return header;
}
