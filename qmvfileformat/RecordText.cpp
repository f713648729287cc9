/*
 * Sizing and writing cut a text through the same helper, so the size computed for a record matches
 * the bytes written for it, and the reader takes the same form back.
 */
#include "qmvfileformat/RecordText.h"

#include <algorithm>
#include <cstdint>

#include "platform/Text.h"

namespace qmv {

namespace {

std::u16string StoredUnits(std::wstring_view text) { return platform::ToUtf16Cut(text, kMaxStoredTextUnits); }

}  // namespace

std::size_t Utf16Length(std::wstring_view text)
{
    return platform::ToUtf16(text).size();
}

int StoredTextSize(std::wstring_view text)
{
    // The count takes 2 bytes and each unit 2 more, so "abc" gives 2 + 2 * 3 = 8.
    return static_cast<int>(2 + 2 * StoredUnits(text).size());
}

void WriteStoredText(platform::BinaryWriter& writer, std::wstring_view text)
{
    const std::u16string units = StoredUnits(text);
    writer.Write(static_cast<uint16_t>(units.size()));
    writer.WriteBytes(units.data(), units.size() * 2);
}

bool ReadStoredText(platform::BinaryReader& reader, std::wstring& text)
{
    int16_t count = 0;
    if (!reader.Read(count))
        return false;
    if (count < 1) {
        text.clear();
        return true;
    }
    std::wstring read;
    if (!reader.ReadUtf16Units(read, static_cast<std::size_t>(count)))
        return false;
    if (const auto zero = read.find(L'\0'); zero != std::wstring::npos)
        read.resize(zero);
    text = std::move(read);
    return true;
}

}  // namespace qmv
