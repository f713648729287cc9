/*
 * Vets a page request from another program step by step: the message kind, the data tag, the
 * record's layout, then the path it names. A refusal returns nullopt with its reason in why; on
 * success why is left untouched, so the optional alone tells the outcome.
 */
#include "app/OrqPageHandOver.h"

#include <filesystem>
#include <system_error>

#include "platform/Format.h"

namespace App {

namespace {

// The ending must be given in lower case, since only the text's tail is lowered: "A.WZ4" matches
// ".wz4", but nothing matches ".WZ4". Only A to Z are folded, whatever the locale.
bool EndsWithNoCase(std::wstring_view text, std::wstring_view end)
{
    if (text.size() < end.size())
        return false;
    const std::wstring_view tail = text.substr(text.size() - end.size());
    for (size_t i = 0; i < end.size(); ++i) {
        wchar_t c = tail[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != end[i])
            return false;
    }
    return true;
}

}  // namespace

bool IsReadableDataFileName(std::wstring_view strPath)
{
    return EndsWithNoCase(strPath, L".wz4") || EndsWithNoCase(strPath, L".wz3");
}

std::optional<SLoadImageInScanArea> TakeLoadImageInScanAreaMessage(const platform::DesktopMessage& message,
                                                                   std::wstring& why)
{
    if (message.kind != platform::DesktopMessage::Kind::ToWindow) {
        why = L"copy-data broadcast to every program ignored";
        return std::nullopt;
    }
    if (message.lParam != kLoadImageInScanAreaDataTag) {
        why = platform::Format(L"copy-data with data tag %I64d ignored", static_cast<long long>(message.lParam));
        return std::nullopt;
    }
    std::optional<SLoadImageInScanArea> page = ParseLoadImageInScanAreaData(message.data);
    if (!page) {
        why = platform::Format(L"a page record of %d bytes ignored (it has %d)", static_cast<int>(message.data.size()),
                               static_cast<int>(kLoadImageInScanAreaDataSize));
        return std::nullopt;
    }
    const std::filesystem::path path(page->strPath);
    std::error_code error;
    // With an error code the lookup returns false on failure instead of throwing, so an
    // unreachable path is refused too.
    if (!path.is_absolute() || !IsReadableDataFileName(page->strPath) ||
        !std::filesystem::is_regular_file(path, error)) {
        why = L"the page record names no data file: \"" + page->strPath + L"\"";
        return std::nullopt;
    }
    return page;
}

}  // namespace App
