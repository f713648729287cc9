#pragma once
// GUIDs of pages, windows and files: random version 4, upper-case braced text form.

#include <optional>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace platform {

GUID NewGuid();
std::wstring GuidToString(const GUID& guid);                     // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::optional<GUID> GuidFromString(std::wstring_view text);      // the braced form, either case

}  // namespace platform
