#pragma once
// The colour-information record that travels between the colour editors and the images, and the
// names the editors treat specially.

#include <array>
#include <string_view>

#include "qmvfileformat/ColorRecords.h"

// SColorInfo whose defaults are the display parameters' current colour settings.
struct SColorInfo2 : SColorInfo {
    // Copied as a whole: the record has no members of its own.
    SColorInfo2() { SetDefault(); }
    // TRUE fills from the display parameters; FALSE keeps the base record's values.
    explicit SColorInfo2(bool bSetDefault)
    {
        if (bSetDefault)
            SetDefault();
    }
    SColorInfo2(const SColorInfo2&) = default;
    SColorInfo2& operator=(const SColorInfo2&) = default;
    SColorInfo2& operator=(const SColorInfo& other)
    {
        static_cast<SColorInfo&>(*this) = other;
        return *this;
    }

    // The display parameters' start and end colours, direction and number of colours.
    void SetDefault();
    void CopyTo(SColorInfo& target) const { target = *this; }
};
static_assert(sizeof(SColorInfo2) == 76);
static_assert(std::is_trivially_copyable_v<SColorInfo2>);

// The name of the unsaved current settings; never stored.
inline constexpr std::wstring_view kUnsavedCLUTName = L"********";

// Tables that come with the system: the editors neither overwrite nor delete them.
inline constexpr std::array<std::wstring_view, 8> kBuiltInCLUTNames = {
    L"OceanBlue", L"YellowGreen", L"TealDeal", L"Flame", L"KYV", L"Full Spectrum", L"Greyscale", L"Default",
};

// Whether name is one of the built-in tables, compared without letter case.
bool IsBuiltInCLUTName(std::wstring_view name);
