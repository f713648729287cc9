/*
 * Turns a page header into its stored bytes and back: the fixed part, each text as a 32-bit count
 * and UTF-16 units, then zeros up to a multiple of 4. Sizing, writing and reading all walk
 * TextsOf, so its order is the stored order and the three must change together.
 */
#include "qmvfileformat/SPage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/BinaryIO.h"
#include "qmvfileformat/RecordText.h"

namespace {

constexpr int RoundUpTo4(int n) { return (n + 3) & ~3; }

}  // namespace

int tagSPage::GetSize() const
{
    // Nineteen empty texts come to 210 + 19 * 4 = 286, padded to 288.
    int size = GetFixedSize();
    for (const std::wstring* text : TextsOf(*this))
        size += 4 + 2 * static_cast<int>(qmv::Utf16Length(*text));
    return RoundUpTo4(size);
}

std::vector<uint8_t> tagSPage::GetData() const
{
    platform::BinaryWriter writer;
    // Alignment makes the struct larger than its 210 stored bytes, so sizeof would shift every
    // text.
    writer.WriteBytes(static_cast<const tagSPageFixed*>(this), GetFixedSize());
    for (const std::wstring* text : TextsOf(*this))
        writer.WriteString32(*text);
    writer.WriteZeros(static_cast<std::size_t>(RoundUpTo4(static_cast<int>(writer.Size()))) - writer.Size());
    return writer.Take();
}

int tagSPage::SetData(std::span<const uint8_t> data)
{
    platform::BinaryReader reader(data);
    const auto fixed = reader.Bytes(GetFixedSize());
    if (!reader.Ok())
        return 0;
    // Read everything before changing anything, so a short form leaves the record as it was.
    std::array<std::wstring, kStringCount> texts;
    std::array<bool, kStringCount> present{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        uint32_t length = 0;
        if (!reader.Read(length))
            return 0;
        if (length == 0)
            continue;
        if (!reader.ReadUtf16Units(texts[i], length))
            return 0;
        present[i] = true;
    }
    std::memcpy(static_cast<tagSPageFixed*>(this), fixed.data(), fixed.size());
    auto targets = TextsOf(*this);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (present[i])
            *targets[i] = std::move(texts[i]);
    }
    // Input may end without its padding: 286 bytes of empty texts return 286, not 288.
    return static_cast<int>(std::min(data.size(), static_cast<std::size_t>(RoundUpTo4(static_cast<int>(reader.Position())))));
}
