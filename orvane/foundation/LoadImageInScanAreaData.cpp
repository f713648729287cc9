/*
 * Packs a GUID and a path into a fixed-size byte block and unpacks such a block again. Both
 * directions move numbers byte by byte at fixed offsets, so neither the host's byte order nor the
 * block's alignment matters; the record structure only supplies the size and the offsets.
 */
#include "orvane/foundation/LoadImageInScanAreaData.h"

#include <algorithm>

#include "platform/Text.h"

namespace {

constexpr size_t kPathOffset = offsetof(SLoadImageInScanAreaData, szPath);

// Lowest byte first: 0x1234 in two bytes becomes 34 12.
void PutLe(uint8_t* out, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLe(const uint8_t* in, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

}  // namespace

std::array<uint8_t, kLoadImageInScanAreaDataSize> MakeLoadImageInScanAreaData(std::wstring_view path,
                                                                               const GUID& guid)
{
    // The zero fill also supplies the path's terminator, since at most 259 of the 260 units are
    // written below.
    std::array<uint8_t, kLoadImageInScanAreaDataSize> block{};
    PutLe(block.data(), guid.Data1, 4);
    PutLe(block.data() + 4, guid.Data2, 2);
    PutLe(block.data() + 6, guid.Data3, 2);
    std::copy(std::begin(guid.Data4), std::end(guid.Data4), block.begin() + 8);
    const std::u16string units = platform::ToUtf16Cut(path, SLoadImageInScanAreaData::kMaxPathUnits - 1);
    for (size_t i = 0; i < units.size(); ++i)
        PutLe(block.data() + kPathOffset + 2 * i, units[i], 2);
    return block;
}

std::optional<SLoadImageInScanArea> ParseLoadImageInScanAreaData(std::span<const uint8_t> block)
{
    // Must come before any read: the last path unit ends at 16 + 2 × 260 = 536, exactly the
    // block's size.
    if (block.size() != kLoadImageInScanAreaDataSize)
        return std::nullopt;
    SLoadImageInScanArea request{};
    request.guid.Data1 = static_cast<uint32_t>(GetLe(block.data(), 4));
    request.guid.Data2 = static_cast<uint16_t>(GetLe(block.data() + 4, 2));
    request.guid.Data3 = static_cast<uint16_t>(GetLe(block.data() + 6, 2));
    std::copy(block.begin() + 8, block.begin() + 16, std::begin(request.guid.Data4));
    std::u16string units;
    for (size_t i = 0; i < SLoadImageInScanAreaData::kMaxPathUnits; ++i) {
        const auto unit = static_cast<char16_t>(GetLe(block.data() + kPathOffset + 2 * i, 2));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    request.strPath = platform::FromUtf16(units);
    return request;
}
