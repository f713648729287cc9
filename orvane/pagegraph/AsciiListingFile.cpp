/*
 * Turns listing texts into Windows-1252 bytes with CR LF line ends and hands each text to the
 * atomic file in one write. Close commits at most once, and only if the file opened and no write
 * failed.
 */
#include "orvane/pagegraph/AsciiListingFile.h"

#include <string>

#include "platform/Text.h"

namespace ascii_listing_file {

constexpr wchar_t kSeparators[] = {L'\t', L',', L' ', L'#'};

}  // namespace ascii_listing_file

CAsciiListingFile::CAsciiListingFile(const std::filesystem::path& path, const SOutput& output) : m_file(path), m_output(output)
{
}

void CAsciiListingFile::Write(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size() + 8);
    std::size_t start = 0;
    // Equality is allowed: after "a\n" start is 2, the size, and the last pass adds an empty piece
    // and breaks.
    while (start <= text.size()) {
        const std::size_t end = text.find(L'\n', start);
        bytes += platform::ToWindows1252(text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
        if (end == std::wstring_view::npos)
            break;
        bytes += "\r\n";
        start = end + 1;
    }
    m_file.Write(bytes);
}

bool CAsciiListingFile::Close()
{
    if (m_bClosed)
        return false;
    m_bClosed = true;
    return m_file.IsOpen() && !m_file.Failed() && m_file.Commit();
}

wchar_t CAsciiListingFile::GetSeparator() const
{
    const DWORD index = m_output.GetSeparatorIndex();
    return index < std::size(ascii_listing_file::kSeparators) ? ascii_listing_file::kSeparators[index] : L'\t';
}
