#pragma once
// What the formatter and the scanner share for their diagnostic lines.

#include "platform/Text.h"

#include <string>

namespace platform::format_detail {

// A format text as wide text, for the line about a call whose arguments do not fit it.
template <class CharT>
std::wstring DiagnosticText(const CharT* text)
{
    if constexpr (sizeof(CharT) > 1)
        return text;
    else
        return FromUtf8OrWindows1252(text);
}

}  // namespace platform::format_detail
