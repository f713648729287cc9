/*
 * Sorts the arguments into an attach request or a list of files. A lone argument whose first "#"
 * field, once trimmed, equals the marker is the attach form; everything else is taken as files.
 * The fields are views into the caller's strings, copied only when stored in the result.
 */
#include "lumoorq/OrqCommandLine.h"

#include <algorithm>
#include <cwctype>

namespace {

constexpr std::wstring_view kSampleFile = L"Sample.txt#";

std::wstring_view Trimmed(std::wstring_view text)
{
    const auto blank = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The end of field 2 in rest (what follows field 1's "#"): the "#" of the first "Sample.txt#" that
// stands as a file name (bySample set), else the first "#"; npos when there is none.
std::size_t SecondFieldEnd(std::wstring_view rest, bool& bySample)
{
    // The folder may itself hold "#": in D:\a#1\Sample.txt#E:\t the name matches at 7, after a
    // separator, so 17 is returned and not the "#" at 4. A match inside a longer name, such as
    // MySample.txt#, is passed over.
    for (std::size_t at = rest.find(kSampleFile); at != std::wstring_view::npos; at = rest.find(kSampleFile, at + 1)) {
        if (at == 0 || IsSeparator(rest[at - 1])) {
            bySample = true;
            return at + kSampleFile.size() - 1;
        }
    }
    bySample = false;
    return rest.find(L'#');
}

}  // namespace

SOrqCommandLine ParseOrqCommandLine(const std::vector<std::wstring>& arguments)
{
    SOrqCommandLine line;
    if (arguments.empty())
        return line;
    if (arguments.size() == 1) {
        const std::wstring_view form = arguments.front();
        const std::size_t first = form.find(L'#');
        if (Trimmed(form.substr(0, first)) == kOrqAttachMarker) {
            // Stays the result if either "#" is missing; the paths are then left empty.
            line.kind = SOrqCommandLine::EKind::ShortAttach;
            if (first == std::wstring_view::npos)
                return line;
            const std::wstring_view rest = form.substr(first + 1);
            bool sampleSplit = false;
            const std::size_t second = SecondFieldEnd(rest, sampleSplit);
            if (second == std::wstring_view::npos)
                return line;
            std::wstring_view third = rest.substr(second + 1);
            // After a Sample.txt split the last field keeps any further "#"; otherwise it ends at
            // the next one, or runs to the end.
            if (!sampleSplit)
                third = third.substr(0, third.find(L'#'));
            line.kind = SOrqCommandLine::EKind::Attach;
            line.strSamplePath = std::wstring(rest.substr(0, second));
            line.strOmbrixPath = std::wstring(third);
            const std::size_t cut = line.strSamplePath.find_last_of(L"\\/");
            line.strSaveFolder = cut == std::wstring::npos ? std::wstring() : line.strSamplePath.substr(0, cut);
            return line;
        }
    }
    // Empty arguments are dropped, so a list of nothing else counts as Empty.
    for (const std::wstring& argument : arguments)
        if (!argument.empty())
            line.files.push_back(argument);
    line.kind = line.files.empty() ? SOrqCommandLine::EKind::Empty : SOrqCommandLine::EKind::Files;
    return line;
}
