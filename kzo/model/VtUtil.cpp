/*
 * Converts tagged values to and from their stored text, and maps kind names, GUIDs and engineering
 * prefixes. Reading a number first tries a strict local parser, which either accepts the whole
 * text or declines it, and a declined text goes to the platform scanner. Writing picks a format by
 * tag, with doubles given enough digits to come back unchanged. Fixed tables drive the name and
 * prefix lookups, and no state is kept between calls.
 */
#include "kzo/model/VtUtil.h"

#include "platform/Format.h"
#include "platform/Guid.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// A model holds thousands of stored numbers: the usual forms ("-12", "1.50000000000000000000e+000")
// are read here, to the same value the scanner gives them; any other text goes to the scanner.
std::optional<int32_t> PlainInteger(std::wstring_view text)
{
    const bool negative = !text.empty() && text.front() == L'-';
    const std::wstring_view digits = negative ? text.substr(1) : text;
    // Nine digits reach at most 999999999, which fits in 32 bits, so the loop needs no overflow
    // check. Longer texts and a lone minus sign are declined.
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    int32_t value = 0;
    for (const wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        // For "-12" the value goes 1, then 1 * 10 + 2 = 12, and the sign is applied at the end.
        value = value * 10 + (c - L'0');
    }
    return negative ? -value : value;
}

std::optional<double> PlainFloating(std::wstring_view text)
{
    // Sign, digits, a fraction with digits, an exponent with digits; the whole text.
    std::array<char, 64> narrow{};
    // Keeps the copy into the 64-character array below within bounds.
    if (text.size() >= narrow.size())
        return std::nullopt;
    size_t at = 0;
    // Returns the index of the first non-digit; getting the start index back means there were no
    // digits.
    const auto digitsFrom = [&](size_t from) {
        size_t end = from;
        while (end < text.size() && text[end] >= L'0' && text[end] <= L'9')
            ++end;
        return end;
    };
    // Only a minus is taken here; a leading plus or space leaves no digits at this position and
    // the text is declined.
    if (at < text.size() && text[at] == L'-')
        ++at;
    size_t end = digitsFrom(at);
    if (end == at)
        return std::nullopt;
    if (end < text.size() && text[end] == L'.') {
        const size_t fraction = end + 1;
        end = digitsFrom(fraction);
        if (end == fraction)
            return std::nullopt;
    }
    if (end < text.size() && (text[end] == L'e' || text[end] == L'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == L'+' || text[exponent] == L'-'))
            ++exponent;
        end = digitsFrom(exponent);
        if (end == exponent)
            return std::nullopt;
    }
    // Trailing characters, as in "1.5 mm", make this a text for the scanner.
    if (end != text.size())
        return std::nullopt;
    // The narrowing loses nothing, since each character has been matched as a digit, sign, point
    // or exponent letter.
    for (size_t i = 0; i < text.size(); ++i)
        narrow[i] = static_cast<char>(text[i]);
    double value = 0.0;
    const auto result = std::from_chars(narrow.data(), narrow.data() + text.size(), value);
    // A well-formed number outside the range of a double, such as "1e999", is reported as an error
    // and declined.
    if (result.ec != std::errc() || result.ptr != narrow.data() + text.size())
        return std::nullopt;
    return value;
}

struct VtName {
    uint16_t vt;
    const wchar_t* name;
};

// Searched in both directions, so names and tags must each stay unique.
constexpr std::array<VtName, 6> kVtNames{{
    {KYV_BOOL, L"bool"},
    {KYV_I4, L"int"},
    {KYV_R4, L"float"},
    {KYV_R8, L"double"},
    {KYV_BSTR, L"string"},
    {KYV_COMPOSITE, L"composite"},
}};

// The position is the kind's number: "Options" is 0 and "Text" is 3. Inserting a name in the
// middle would renumber those after it.
constexpr std::array<const wchar_t*, 11> kParamTypeNames{
    L"Options", L"Variable", L"Boolean", L"Text", L"String", L"Check",
    L"FolderSelect", L"FileSave", L"FileOpen", L"IP", L"Button",
};

struct EngRow {
    double threshold;
    double divisor;   // 0: the number is left as it is
    wchar_t prefix;
};

// The first row whose threshold is reached wins, so the rows must run from large to small. Each
// threshold is half its unit: 750 reaches 500 and becomes 0.75 with 'k', while 499 falls through
// to the row that leaves it alone.
constexpr std::array<EngRow, 17> kEngRows{{
    {5e23, 1e24, L'Y'},
    {5e20, 1e21, L'Z'},
    {5e17, 1e18, L'E'},
    {5e14, 1e15, L'P'},
    {5e11, 1e12, L'T'},
    {5e8, 1e9, L'G'},
    {5e5, 1e6, L'M'},
    {500, 1e3, L'k'},
    {0.5, 0, L' '},
    {5e-4, 1e-3, L'm'},
    {5e-7, 1e-6, L'u'},
    {5e-10, 1e-9, L'n'},
    {5e-13, 1e-12, L'p'},
    {5e-16, 1e-15, L'f'},
    {5e-19, 1e-18, L'a'},
    {5e-22, 1e-21, L'z'},
    {5e-25, 1e-24, L'y'},
}};

// Toward zero, clamped to the 32-bit range; NaN gives 0.
int32_t TruncateToInt(double value)
{
    // Tested first because clamping lets NaN through, and converting NaN to an integer is
    // undefined.
    if (std::isnan(value))
        return 0;
    // Clamping comes before the cast for the same reason: 3e9 becomes 2147483647 rather than an
    // undefined result, and -2.7 becomes -2.
    return static_cast<int32_t>(std::trunc(std::clamp(value, -2147483648.0, 2147483647.0)));
}

// "%0.20e" with the exact decimal digits of the double and an exponent of at least three digits:
// 0.1 is "1.00000000000000005551e-001". Infinities and NaNs keep the runtime's own forms.
std::wstring FormatStoredDouble(double value)
{
    if (!std::isfinite(value))
        return platform::Format(L"%0.20e", value);
    char digits[64];
    // The longest result has 28 characters (sign, digit, point, 20 decimals, 'e', sign, three
    // exponent digits), so the array cannot run short.
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 20);
    const std::string_view text(digits, static_cast<size_t>(result.ptr - digits));
    const size_t e = text.find('e');
    std::wstring out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(e) + 2);   // mantissa, 'e', sign
    const std::string_view exponent = text.substr(e + 2);
    // The conversion writes at least two exponent digits, so "e-01" gets one zero and "e+100"
    // none.
    out.append(exponent.size() < 3 ? 3 - exponent.size() : 0, L'0');
    out.append(exponent.begin(), exponent.end());
    return out;
}

}  // namespace

uint16_t CVtUtil::ParseVt(const std::wstring& name)
{
    for (const VtName& entry : kVtNames) {
        if (name == entry.name)
            return entry.vt;
    }
    return KYV_EMPTY;
}

std::wstring CVtUtil::ParseVt(uint16_t vt)
{
    for (const VtName& entry : kVtNames) {
        if (vt == entry.vt)
            return entry.name;
    }
    return {};
}

int32_t CVtUtil::ParseParamType(const std::wstring& name)
{
    for (size_t i = 0; i < kParamTypeNames.size(); ++i) {
        if (name == kParamTypeNames[i])
            return static_cast<int32_t>(i);
    }
    return 1;
}

std::wstring CVtUtil::ParseParamType(int32_t type)
{
    if (type < 0 || static_cast<size_t>(type) >= kParamTypeNames.size())
        return {};
    return kParamTypeNames[static_cast<size_t>(type)];
}

std::wstring CVtUtil::ParseVariant(const KYVVARIANT& value, int32_t /*nDecimalPoint*/)
{
    switch (value.vt) {
    case KYV_BOOL:
        // Exactly 1 is written as "true"; any other number, -1 included, gives "false".
        return value.boolVal == 1 ? L"true" : L"false";
    case KYV_I4:
        return platform::Format(L"%d", value.lVal);
    case KYV_R4:
        // Six significant digits are kept, so a float may change when stored and read back:
        // 0.12345678 becomes "0.123457".
        return platform::Format(L"%g", static_cast<double>(value.fltVal));
    case KYV_R8:
        // 21 significant digits are more than the 17 a double needs to be restored exactly.
        return FormatStoredDouble(value.dblVal);
    case KYV_BSTR:
        return value.GetString();
    default:
        return {};
    }
}

KYVVARIANT CVtUtil::ParseVariant(uint16_t vt, std::wstring_view text, float fFallback)
{
    switch (vt) {
    // Everything but the exact text "false" reads as true, an empty text included; the fallback
    // plays no part.
    case KYV_BOOL:
        return KYVVARIANT(text != L"false");
    case KYV_I4: {
        // The fallback loses its fraction here: 2.9 gives 2.
        if (text.empty())
            return KYVVARIANT(TruncateToInt(fFallback));
        if (const std::optional<int32_t> plain = PlainInteger(text))
            return KYVVARIANT(*plain);
        int32_t number = 0;
        // The view need not end in a null character, so the scanner gets a terminated copy.
        platform::Scan(std::wstring(text).c_str(), L"%d", &number);
        return KYVVARIANT(number);
    }
    case KYV_R4: {
        if (text.empty())
            return KYVVARIANT(fFallback);
        // The scanner reads a double and narrows it, as here.
        if (const std::optional<double> plain = PlainFloating(text))
            return KYVVARIANT(static_cast<float>(*plain));
        float number = 0.0f;
        platform::Scan(std::wstring(text).c_str(), L"%f", &number);
        return KYVVARIANT(number);
    }
    case KYV_R8: {
        if (text.empty())
            return KYVVARIANT(static_cast<double>(fFallback));
        if (const std::optional<double> plain = PlainFloating(text))
            return KYVVARIANT(*plain);
        double number = 0.0;
        platform::Scan(std::wstring(text).c_str(), L"%lf", &number);
        return KYVVARIANT(number);
    }
    case KYV_BSTR:
        return KYVVARIANT(std::wstring(text));
    // The text is ignored; the value carries the tag and a null composite pointer for the caller
    // to fill.
    case KYV_COMPOSITE: {
        KYVVARIANT value;
        value.vt = KYV_COMPOSITE;
        value.pCompParam = nullptr;
        return value;
    }
    // An unknown tag is kept on the value, with no content read from the text.
    default: {
        KYVVARIANT value;
        value.vt = vt;
        return value;
    }
    }
}

bool CVtUtil::IsEqual(const KYVVARIANT& a, const KYVVARIANT& b)
{
    // No conversion between kinds: an int 1 and a double 1.0 differ.
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case KYV_EMPTY:
        return true;
    case KYV_BOOL:
        return a.boolVal == b.boolVal;
    case KYV_I4:
        return a.lVal == b.lVal;
    // Floating values are compared exactly, without a tolerance, so NaN is unequal even to itself.
    case KYV_R4:
        return a.fltVal == b.fltVal;
    case KYV_R8:
        return a.dblVal == b.dblVal;
    case KYV_BSTR:
        return a.GetString() == b.GetString();
    // Composites land here, so two of them are never equal, even when both point to the same
    // object.
    default:
        return false;
    }
}

bool CVtUtil::IsValidGUID(const GUID& guid)
{
    return !(guid == GUID_NULL);
}

bool CVtUtil::IsEqualGUID(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

std::wstring CVtUtil::GetStringFromGUID(const GUID& guid)
{
    return platform::GuidToString(guid);
}

GUID CVtUtil::GetGUIDFromString(const wchar_t* text)
{
    if (text == nullptr || *text == L'\0')
        return platform::NewGuid();
    return platform::GuidFromString(text).value_or(GUID_NULL);
}

GUID CVtUtil::GetGUIDFromString(const std::wstring& text)
{
    return GetGUIDFromString(text.c_str());
}

wchar_t CVtUtil::_ConvertToEngUnit(double& dValue)
{
    // The size picks the row and the division keeps the sign: -2500 becomes -2.5 with 'k'.
    const double magnitude = std::fabs(dValue);
    for (const EngRow& row : kEngRows) {
        if (magnitude >= row.threshold) {
            if (row.divisor != 0)
                dValue /= row.divisor;
            return row.prefix;
        }
    }
    // Reached by zero, NaN and sizes below 5e-25; the number is left unchanged.
    return L' ';
}
