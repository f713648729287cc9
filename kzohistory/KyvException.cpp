/*
 * Turns failure codes into text for the two exception kinds. Both constructors store the code
 * first and then fill m_strWhat through their own GetErrorString, so what() only hands out a
 * finished UTF-8 string.
 */
#include "kzohistory/KyvException.h"

#include "kzohistory/HistoryUtil.h"
#include "platform/Text.h"

namespace {

std::wstring KyvFileCodeText(DWORD nCode)
{
    if (nCode < CKyvFileException::kEndOfFile)
        return CHistoryUtil::GetErrorStringFromCode(nCode);
    if (nCode == CKyvFileException::kEndOfFile)
        return L"Read failed because end of file reached.";
    if (nCode == CKyvFileException::kShortWrite)
        return L"Allbytes are not written.";
    return L"Unknown file error";
}

}  // namespace

CKyvFileException::CKyvFileException(std::wstring strPath, DWORD nCode)
    : CKyvException(nCode), m_strPath(std::move(strPath))
{
    // Runs in the body because the text is built from the path and the code, which the initializer
    // list has to set first.
    m_strWhat = platform::ToUtf8(GetErrorString());
}

std::wstring CKyvFileException::GetErrorString() const
{
    return m_strPath + L" : " + KyvFileCodeText(m_nCode);
}

CHistoryException::CHistoryException(DWORD nCode) : CKyvException(nCode)
{
    m_strWhat = platform::ToUtf8(GetErrorString());
}

std::wstring CHistoryException::GetErrorString() const
{
    static const wchar_t* const texts[] = {
        L"Success",
        L"Thread creation failed",
        L"History recording is not started",
        L"Channel is not present",
        L"Invalid timestamp",
        L"Invalid pixel",
        L"Compression failed",
        L"Decompression failed",
    };
    // The code is the index: 3 gives "Channel is not present", while 8 is past the last text, 7,
    // and gives an empty string.
    if (m_nCode < std::size(texts))
        return texts[m_nCode];
    return {};
}
