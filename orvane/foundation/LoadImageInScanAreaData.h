#pragma once
// The page record the offline program's image window hands to the main program as copy-data
// (data tag 6000): the page's GUID and its file path. The block comes from another program, so
// the receiver takes only a block of exactly the record's size and never reads the path past it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

// The stored layout, little-endian: the GUID in its Win32 field layout, then the path in UTF-16
// units, zero-terminated within the field.
struct SLoadImageInScanAreaData {
    static constexpr size_t kMaxPathUnits = 260;   // the terminator included

    GUID guid;
    char16_t szPath[kMaxPathUnits];
};
static_assert(offsetof(SLoadImageInScanAreaData, guid) == 0);
static_assert(offsetof(SLoadImageInScanAreaData, szPath) == 16);
static_assert(sizeof(SLoadImageInScanAreaData) == 536);

// The copy-data data tag of the record.
inline constexpr int64_t kLoadImageInScanAreaDataTag = 6000;
inline constexpr size_t kLoadImageInScanAreaDataSize = sizeof(SLoadImageInScanAreaData);

// What a received record asks for.
struct SLoadImageInScanArea {
    GUID guid;
    std::wstring strPath;
};

// The sender's block: the GUID and at most 259 UTF-16 units of the path (never half a surrogate
// pair), then zeros to the end.
std::array<uint8_t, kLoadImageInScanAreaDataSize> MakeLoadImageInScanAreaData(std::wstring_view path,
                                                                               const GUID& guid);
// The receiver's reading: nullopt unless the block has exactly the record's size; the path runs to
// its first zero unit, or to the end of its field when it has none.
std::optional<SLoadImageInScanArea> ParseLoadImageInScanAreaData(std::span<const uint8_t> block);
