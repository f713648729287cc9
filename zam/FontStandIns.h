#pragma once
// The faces that stand in here for the Windows font families the drawings name; they have the
// same metrics, so text measures as it did there.

#include <array>

struct SFontStandIn {
    const wchar_t* windows;
    const char* here;
};

inline constexpr std::array<SFontStandIn, 7> kFontStandIns{{
    {L"Arial", "Liberation Sans"},
    {L"Times New Roman", "Liberation Serif"},
    {L"Courier New", "Liberation Mono"},
    {L"MS Sans Serif", "Liberation Sans"},
    {L"MS Shell Dlg", "Liberation Sans"},   // the default GUI font
    {L"Tahoma", "Liberation Sans"},
    {L"Consolas", "Liberation Mono"},
}};
