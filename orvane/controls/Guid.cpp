#include "orvane/controls/Guid.h"

#include <optional>

#include "platform/Guid.h"

bool CGuid::Convert(const GUID& guid, std::wstring& text)
{
    text.clear();
    text = platform::GuidToString(guid);
    return text.size() == 38;
}

bool CGuid::Convert(const std::wstring& text, GUID& guid)
{
    if (text.size() < 36)
        return false;
    // What Convert(GUID) writes is braced; the older unbraced form reads as well.
    const std::optional<GUID> parsed =
        text.front() == L'{' ? platform::GuidFromString(text) : platform::GuidFromString(L"{" + text + L"}");
    if (!parsed)
        return false;
    guid = *parsed;
    return true;
}
