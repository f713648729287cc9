#pragma once
// The pieces of a printf / scanf conversion that the formatter, the scanner and the compile-time
// check of literal formats all read the same way.

#include <climits>

namespace platform::format_detail {

enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble, Pointer, Int32, Int64, Wide };

template <class CharT>
constexpr bool IsDigit(CharT c) { return c >= '0' && c <= '9'; }

template <class CharT>
constexpr bool IsSpace(CharT c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads a run of decimal digits, saturating instead of overflowing.
template <class CharT>
constexpr int ReadNumber(const CharT*& p)
{
    int value = 0;
    while (IsDigit(*p)) {
        const int digit = static_cast<int>(*p - '0');
        value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
        ++p;
    }
    return value;
}

// h, hh, l, ll, L, j, z, t, w, I, I32, I64. Anything else leaves p where it is.
template <class CharT>
constexpr Length ReadLength(const CharT*& p)
{
    switch (*p) {
    case 'h':
        ++p;
        if (*p == 'h') {
            ++p;
            return Length::Char;
        }
        return Length::Short;
    case 'l':
        ++p;
        if (*p == 'l') {
            ++p;
            return Length::LongLong;
        }
        return Length::Long;
    case 'L': ++p; return Length::LongDouble;
    case 'j': ++p; return Length::IntMax;
    case 'z': ++p; return Length::Size;
    case 't': ++p; return Length::PtrDiff;
    case 'w': ++p; return Length::Wide;
    case 'I':
        ++p;
        if (p[0] == '6' && p[1] == '4') {
            p += 2;
            return Length::Int64;
        }
        if (p[0] == '3' && p[1] == '2') {
            p += 2;
            return Length::Int32;
        }
        return Length::Pointer;
    default: return Length::None;
    }
}

// Whether a %s / %c / %[ argument is wide: h forces narrow, l and w force wide, the upper-case
// conversion takes the other kind than the format, anything else the kind of the format.
constexpr bool IsWideArgument(Length length, bool upperCase, bool wideFormat)
{
    if (length == Length::Short)
        return false;
    if (length == Length::Long || length == Length::Wide)
        return true;
    return upperCase ? !wideFormat : wideFormat;
}

}  // namespace platform::format_detail
