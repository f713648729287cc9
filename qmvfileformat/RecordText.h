#pragma once
// The text forms that stored records use: in data files a signed 16-bit count of UTF-16 units
// followed by the units; the page header's own serialised form uses a 32-bit count.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/BinaryIO.h"

namespace qmv {

// Readers take the 16-bit count as signed, so a longer text would make them misread every
// byte after it: stored texts are cut to this many units.
inline constexpr std::size_t kMaxStoredTextUnits = 32767;

// Number of UTF-16 units the text takes (characters past U+FFFF count two).
std::size_t Utf16Length(std::wstring_view text);

// Bytes of the 16-bit form: the count and the units, after the cut.
int StoredTextSize(std::wstring_view text);
void WriteStoredText(platform::BinaryWriter& writer, std::wstring_view text);
// A count below 1 gives an empty text; the text ends at its first zero unit, if any.
// False, with the reader failed and the text untouched, when the units run past the bytes.
bool ReadStoredText(platform::BinaryReader& reader, std::wstring& text);

}  // namespace qmv
