#pragma once
// Conversions of the system's wide text at its boundaries: UTF-16LE in data files and records,
// UTF-8 to the terminal and to Qt, Windows-1252 (the "ANSI code page") in XML files.

#include <string>
#include <string_view>

namespace platform {

std::u16string ToUtf16(std::wstring_view text);     // characters past U+FFFF become surrogate pairs
std::wstring FromUtf16(std::u16string_view text);   // unpaired surrogates become U+FFFD
// At most maxUnits UTF-16 units of the text, never ending in half of a surrogate pair.
std::u16string ToUtf16Cut(std::wstring_view text, size_t maxUnits);

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);       // invalid sequences become U+FFFD
bool IsValidUtf8(std::string_view text);

std::string ToWindows1252(std::wstring_view text);      // unmappable characters become '?'
std::wstring FromWindows1252(std::string_view text);    // the five unassigned bytes map to themselves

// Narrow text of this platform: UTF-8, or Windows-1252 when the bytes are not valid UTF-8.
std::wstring FromUtf8OrWindows1252(std::string_view text);

// ASCII-only case handling, independent of the locale.
std::wstring ToUpperAscii(std::wstring_view text);
std::wstring ToLowerAscii(std::wstring_view text);
bool EqualsNoCaseAscii(std::wstring_view a, std::wstring_view b);

}  // namespace platform
