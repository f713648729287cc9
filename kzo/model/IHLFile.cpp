/*
 * Creates an IHL document's reader and writer on demand and turns version text into an integer
 * that can be compared. A new context has neither reader nor writer and starts at version 2012,
 * from "2.12", until SetVersion replaces it.
 */
#include "kzo/model/IHLFile.h"

#include <cwchar>

CIHLFile::CIHLFile() : m_nVersion(GetIntegerVersion(L"2.12")) {}

CIHLFile::~CIHLFile() = default;

int CIHLFile::CreateReader()
{
    if (m_pXMLReader)
        return 0;
    m_pXMLReader = std::make_unique<CTXmlReader>();
    return 1;
}

int CIHLFile::CreateWriter()
{
    if (m_pXMLWriter)
        return 0;
    m_pXMLWriter = std::make_unique<CTXmlWriter>(63, true);
    m_pXMLWriter->SetLineSize(-1);
    return 1;
}

int32_t CIHLFile::GetVersionFromVersionString(std::wstring text)
{
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        text.clear();
    else
        text = text.substr(first, text.find_last_not_of(L' ') - first + 1);
    if (text.empty())
        text = L"0.0";
    const size_t dot = text.find(L'.');
    if (dot == std::wstring::npos)
        return 1001;
    // Leading digits only, as the C library reads them; large values saturate rather than overflow.
    auto leading = [](const std::wstring& part) {
        const long value = std::wcstol(part.c_str(), nullptr, 10);
        return static_cast<int32_t>(value > 1000000 ? 1000000 : (value < -1000000 ? -1000000 : value));
    };
    // The minor part counts as a whole number, not a fraction: "1.2" gives 1002 and "1.10" gives
    // 1010, which ranks above it. In "1.2.3" reading stops at the second dot, giving 1002.
    return leading(text.substr(0, dot)) * 1000 + leading(text.substr(dot + 1));
}

int32_t CIHLFile::GetIntegerVersion(const std::wstring& text)
{
    return GetVersionFromVersionString(text);
}
