#pragma once
// Static operations around the tagged value: the names of value and parameter kinds, the text
// form stored in experiment and palette files, equality, GUIDs and engineering prefixes.

#include <cstdint>
#include <string>
#include <string_view>

#include "kzo/model/KyvVariant.h"
#include "platform/WinTypes.h"

class CVtUtil {
public:
    virtual ~CVtUtil() = default;

    // "bool", "int", "float", "double", "string", "composite" (exact case) and back; unknown
    // texts give 0, other tags the empty text.
    static uint16_t ParseVt(const std::wstring& name);
    static std::wstring ParseVt(uint16_t vt);

    // Parameter kinds 0 "Options" to 10 "Button"; an unknown text gives 1 ("Variable"), an
    // unknown number the empty text.
    static int32_t ParseParamType(const std::wstring& name);
    static std::wstring ParseParamType(int32_t type);

    // The stored text of a value; the decimal places are accepted and do not change the text.
    static std::wstring ParseVariant(const KYVVARIANT& value, int32_t nDecimalPoint = 3);
    // A value of the tag from its stored text; an empty text takes the fallback for numbers.
    static KYVVARIANT ParseVariant(uint16_t vt, std::wstring_view text, float fFallback);

    // Equal only for the same tag among 0, 2, 5, 6, 7, 8 with equal contents.
    static bool IsEqual(const KYVVARIANT& a, const KYVVARIANT& b);

    static bool IsValidGUID(const GUID& guid);
    static bool IsEqualGUID(const GUID& a, const GUID& b);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
    static std::wstring GetStringFromGUID(const GUID& guid);
    // Null or empty gives a new GUID; a text that is not a braced GUID gives GUID_NULL.
    static GUID GetGUIDFromString(const wchar_t* text);
    static GUID GetGUIDFromString(const std::wstring& text);

    // Divides the number by the power of a thousand nearest its size (from half of it) and
    // returns the SI prefix: 999.7 -> 0.9997 'k', 0.4 -> 400 'm'; ' ' when none applies.
    static wchar_t _ConvertToEngUnit(double& dValue);
};
