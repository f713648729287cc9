/*
 * Converts page IDs and font face names between the form a record holds and the text of an
 * attribute.
 */
#include "orvane/frames/OrqSessionAttributes.h"

#include <algorithm>
#include <iterator>
#include <cwctype>

namespace orq_session {

namespace {
constexpr std::size_t kGuidTextLength = 36;
}

std::wstring ReadPageIdText(const std::wstring& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::iswspace(text[first]) != 0)
        ++first;
    while (last > first && std::iswspace(text[last - 1]) != 0)
        --last;
    std::wstring trimmed = text.substr(first, last - first);
    // Length is tested before the braces go: a braced GUID of 38 characters passes and is then cut
    // to 36.
    if (trimmed.size() < kGuidTextLength)
        return {};
    if (trimmed.front() == L'{')
        trimmed.erase(trimmed.begin());
    if (!trimmed.empty() && trimmed.back() == L'}')
        trimmed.pop_back();
    return trimmed;
}

std::wstring PageIdToWrite(const std::wstring& text)
{
    // A leading brace means the text is already in written form, so no second pair is added.
    if (text.empty() || text.front() == L'{')
        return text;
    return L"{" + text + L"}";
}

std::wstring FaceNameOf(const LOGFONTW& font)
{
    std::wstring name;
    for (std::size_t i = 0; i < LF_FACESIZE && font.lfFaceName[i] != 0; ++i)
        name.push_back(static_cast<wchar_t>(font.lfFaceName[i]));
    return name;
}

void SetFaceName(LOGFONTW& font, const std::wstring& name)
{
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), WCHAR{0});
    // Stops one short of the array, at 31 of 32 characters, so the zero fill above leaves a
    // terminator.
    const std::size_t count = std::min<std::size_t>(name.size(), LF_FACESIZE - 1);
    for (std::size_t i = 0; i < count; ++i)
        font.lfFaceName[i] = static_cast<WCHAR>(name[i]);
}

}  // namespace orq_session
