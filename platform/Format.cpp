/*
 * Turns a printf-style format and its arguments into a narrow or wide string, for FormatV from C
 * varargs and for FormatArguments from tagged arguments. Both routes run the same Formatter, which
 * copies plain text, parses conversions and asks its argument source, VarArgs or TaggedArgs, for
 * the values. Floating-point values become a Decimal that the body functions round and lay out, or
 * hex digits for "%a"; integers go through IntegerDigits. Emit then joins prefix, body and
 * padding. Arguments are taken strictly in format order, so a conversion that took one too few or
 * too many would shift those after it.
 */
#include "platform/Format.h"

#include "platform/DebugOutput.h"
#include "platform/FormatConversion.h"
#include "platform/FormatDiagnostics.h"
#include "platform/Text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>


// The behaviour copied is that of the Windows C runtime the system was written against (the one
// with three exponent digits): floating-point values are first turned into 17 significant digits
// and then rounded half away from zero to the precision asked for, so "%.0f" of 2.5 is "3" and
// "%.20f" of 0.1 is "0.10000000000000001000". Infinity and NaN go through the same digit path
// with the mantissa "1#INF", "1#QNAN", "1#SNAN" or "1#IND" (the sign-set default NaN), exactly
// as that runtime does: "%g" gives "1.#INF", "%f" gives "1.#INF00", "%e" gives "1.#INF00e+000",
// and a short precision rounds the letters ("%.2f" gives "1.#J"). "%a" prints them unrounded.
//
// Other choices: 'l' on an integer is 32 bits, as Windows' long; 'L' on a floating-point value is
// this platform's long double. "%n" takes its pointer and writes nothing. Narrow text given to a
// wide format is read as UTF-8, or as Windows-1252 when it is not valid UTF-8; wide text given to
// a narrow format is written as UTF-8. An unknown conversion is copied to the output as written.


namespace platform {
namespace {

using namespace format_detail;

constexpr int kMaxPrecision = 512;      // the runtime's own limit for numeric conversions
constexpr int kMaxWidth = 1 << 20;      // keeps an absurd '*' width from exhausting memory
// Significant digits kept before the rounding to the asked precision; digits past the 17th come
// out as zeros.
constexpr int kDoubleDigits = 17;

// ---------------------------------------------------------------------------------------------
// Floating point digits.

// A value as the runtime's converter sees it: mantissa digits d1d2d3... meaning 0.d1d2d3 * 10^decpt.
struct Decimal {
    // Without point or sign. Empty for zero, where RoundDigits supplies the zeros.
    std::string mantissa;
    // Where the point stands: 1 for 2.5 (0.25 * 10^1), -2 for 0.001 (0.1 * 10^-2). Rounding may
    // raise it by one.
    int decpt = 1;
    bool negative = false;
    bool zero = false;
    // Set for infinity and NaN. Only "%a" looks at it; the other conversions treat the letters as
    // if they were digits.
    bool special = false;
};

// Splits a value into sign, digits and exponent. The sign is taken from the sign bit, so -0.0 and
// negative NaNs keep theirs, and the digits are made from the absolute value.
Decimal ToDecimal(double value)
{
    Decimal d;
    d.negative = std::signbit(value);
    if (std::isinf(value)) {
        d.mantissa = "1#INF";
        d.special = true;
        return d;
    }
    if (std::isnan(value)) {
        const auto bits = std::bit_cast<uint64_t>(value);
        const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
        const uint64_t quietBit = uint64_t{1} << 51;
        // Only the bare quiet NaN with the sign set is "IND"; with further payload bits, or
        // without the sign, a quiet NaN is "QNAN".
        if (d.negative && fraction == quietBit)
            d.mantissa = "1#IND";
        else
            d.mantissa = (fraction & quietBit) ? "1#QNAN" : "1#SNAN";
        d.special = true;
        return d;
    }
    if (value == 0) {
        d.zero = true;
        return d;
    }
    char buffer[64];
    // Scientific form with 16 decimals gives one digit, a point, 16 digits and the exponent: 2.5
    // becomes "2.5000000000000000e+00". That is at most 23 characters, so the buffer cannot be too
    // small.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, kDoubleDigits - 1);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e = text.find('e');
    d.mantissa += text[0];
    // Skips the point at index 1, so the mantissa is 17 bare digits.
    d.mantissa += text.substr(2, e - 2);
    int exponent = 0;
    // from_chars takes a minus sign but refuses a plus sign, so a '+' has to be stepped over or
    // the exponent would stay 0.
    const char* first = text.data() + e + 1;
    if (*first == '+')
        ++first;
    std::from_chars(first, text.data() + text.size(), exponent);
    // The text means d.ddd * 10^exponent while Decimal means 0.dddd * 10^decpt, hence one more.
    d.decpt = exponent + 1;
    return d;
}

// The first n mantissa digits (zero padded), rounded half up on the next digit. A carry out of
// the first digit gives n + 1 digits and moves the decimal point one place right.
std::string RoundDigits(const std::string& mantissa, int n, int& decpt)
{
    // The rounding place lies more than one position before the first digit, so nothing can round
    // up into view: 0.05 with "%.0f" asks for -1 digits and prints "0".
    if (n < 0)
        return {};
    // The leading '0' is a spare place for the carry; it also stops the loop over the nines below
    // from running off the front.
    std::string digits = "0";
    for (int i = 0; i < n; ++i)
        digits += static_cast<size_t>(i) < mantissa.size() ? mantissa[static_cast<size_t>(i)] : '0';
    // The comparison is on character codes, so the letters of "1#INF" count as 5 or more and round
    // the character before them up, while '#' does not. With n = 0 only the spare place is left:
    // 0.5 with "%.0f" turns it into "1".
    if (static_cast<size_t>(n) < mantissa.size() && mantissa[static_cast<size_t>(n)] >= '5') {
        size_t p = digits.size() - 1;
        while (digits[p] == '9')
            digits[p--] = '0';
        ++digits[p];
    }
    // The spare place was carried into: "999" cut to two digits has become "100", which is kept
    // whole with decpt one higher.
    if (digits[0] == '1') {
        ++decpt;
        return digits;
    }
    return digits.substr(1);
}

std::string FixedBody(const Decimal& d, int precision, bool alternate)
{
    int decpt = d.decpt;
    // The count is worked out from the old decpt before the call; the layout below must use the
    // updated one, since a carry may have added a digit before the point, as when 9.99 with
    // precision 1 becomes "10.0".
    const std::string digits = RoundDigits(d.mantissa, precision + decpt, decpt);
    std::string body;
    std::string fraction;
    if (decpt <= 0) {
        body = "0";
        fraction.assign(static_cast<size_t>(std::min(-decpt, precision)), '0');
        fraction += digits;
    } else {
        body = digits.substr(0, static_cast<size_t>(decpt));
        body.resize(static_cast<size_t>(decpt), '0');
        if (digits.size() > static_cast<size_t>(decpt))
            fraction = digits.substr(static_cast<size_t>(decpt));
    }
    fraction.resize(static_cast<size_t>(precision), '0');
    if (precision > 0 || alternate)
        body += '.';
    return body + fraction;
}

// Lays out "%e" style: one digit, the fraction, and an exponent of at least three digits.
std::string ExponentBody(const Decimal& d, int precision, bool alternate, bool upperCase)
{
    int decpt = d.decpt;
    std::string digits = RoundDigits(d.mantissa, precision + 1, decpt);
    // Drops the extra digit a carry leaves: 9.99 with precision 1 rounds to "100" with decpt 2, is
    // cut to "10" and prints as "1.0e+001".
    digits.resize(static_cast<size_t>(precision) + 1, '0');
    std::string body(1, digits[0]);
    if (precision > 0 || alternate)
        body += '.';
    body += digits.substr(1);
    const int exponent = d.zero ? 0 : decpt - 1;
    body += upperCase ? 'E' : 'e';
    body += exponent < 0 ? '-' : '+';
    std::string number = std::to_string(std::abs(exponent));
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    return body + number;
}

// Drops trailing zeros of the fraction, and the point when nothing is left after it.
void CropZeros(std::string& body)
{
    const size_t point = body.find('.');
    if (point == std::string::npos)
        return;
    // An exponent part must survive the cropping, so only the zeros between the point and the 'e'
    // go: "1.500e+010" becomes "1.5e+010".
    size_t end = body.find_first_of("eE", point);
    if (end == std::string::npos)
        end = body.size();
    size_t keep = end;
    while (keep > point + 1 && body[keep - 1] == '0')
        --keep;
    if (keep == point + 1)
        keep = point;
    body.erase(keep, end - keep);
}

// Chooses between the two layouts for "%g", where precision counts significant digits rather than
// decimals; a precision of 0 counts as 1.
std::string GeneralBody(const Decimal& d, int precision, bool alternate, bool upperCase)
{
    if (precision == 0)
        precision = 1;
    int decpt = d.decpt;
    // Called only for its effect on decpt, because the choice depends on the exponent after
    // rounding: 999999.5 with precision 6 rounds to 1000000, whose exponent 6 is no longer below
    // the precision, so it prints as "1e+006".
    RoundDigits(d.mantissa, precision, decpt);
    const int exponent = d.zero ? 0 : decpt - 1;
    // In the fixed layout the exponent is below the precision, so the number of decimals passed on
    // cannot be negative.
    std::string body = (exponent < -4 || exponent >= precision)
        ? ExponentBody(d, precision - 1, alternate, upperCase)
        : FixedBody(d, precision - 1 - exponent, alternate);
    if (!alternate)
        CropZeros(body);
    return body;
}

// Builds the "%a" digits straight from the bits of the double. The caller writes the sign and "0x"
// and must keep infinity and NaN away, as their exponent bits would be read as an ordinary
// exponent.
std::string HexBody(double value, int precision, bool alternate, bool upperCase)
{
    const char* hex = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto bits = std::bit_cast<uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // Normal numbers have an implied leading 1. Zero and subnormals have none, and subnormals
    // share the fixed exponent -1022.
    int lead = biased == 0 ? 0 : 1;
    const int exponent = biased == 0 ? (fraction == 0 ? 0 : -1022) : biased - 1023;
    if (precision < 0)
        precision = 13;
    // The 52 fraction bits are exactly 13 hex digits; digits asked for beyond that are appended as
    // zeros further down.
    int shown = std::min(precision, 13);
    if (shown < 13) {
        const int shift = 4 * (13 - shown);
        const uint64_t remainder = fraction & ((uint64_t{1} << shift) - 1);
        fraction >>= shift;
        // Rounds half up on the bits cut off. A carry out of the fraction goes to the leading
        // digit and the exponent stays: 1.5 with precision 0 becomes "2p+0".
        if (remainder >= (uint64_t{1} << (shift - 1))) {
            ++fraction;
            if (fraction >> (4 * shown)) {
                fraction &= (uint64_t{1} << (4 * shown)) - 1;
                ++lead;
            }
        }
    }
    std::string body(1, hex[lead]);
    if (precision > 0 || alternate)
        body += '.';
    for (int i = shown - 1; i >= 0; --i)
        body += hex[(fraction >> (4 * i)) & 0xF];
    body.append(static_cast<size_t>(precision - shown), '0');
    body += upperCase ? 'P' : 'p';
    body += exponent < 0 ? '-' : '+';
    return body + std::to_string(std::abs(exponent));
}

// Digits are collected lowest first and reversed at the end, so the zeros that fill up to the
// precision are appended too. Zero yields no digits of its own: precision 1 gives "0", precision 0
// an empty string.
std::string IntegerDigits(uint64_t value, unsigned base, bool upperCase, int precision)
{
    const char* hex = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    while (value != 0) {
        digits += hex[value % base];
        value /= base;
    }
    if (digits.size() < static_cast<size_t>(precision))
        digits.append(static_cast<size_t>(precision) - digits.size(), '0');
    return {digits.rbegin(), digits.rend()};
}

// ---------------------------------------------------------------------------------------------
// printf.

struct Conversion {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    int precision = -1;   // -1: not given
    Length length = Length::None;
};

// Where the formatter takes its arguments from: C varargs, read as the conversions say, or the
// tagged arguments of the template front end, which are converted to what each conversion asks
// and never read as something they are not.
struct TextArgument {
    bool wide = false;
    const wchar_t* wideText = nullptr;
    const char* narrowText = nullptr;
};

class VarArgs {
public:
    // Holds a reference, so each read moves the list on for the next one. The types read must
    // match what was really passed; nothing here can check that.
    explicit VarArgs(va_list& args) : m_args(args) {}

    int Int() { return va_arg(m_args, int); }
    const void* Pointer() { return va_arg(m_args, void*); }
    double Floating(Length length)
    {
        return length == Length::LongDouble ? static_cast<double>(va_arg(m_args, long double))   // long double is double on Windows
                                            : va_arg(m_args, double);
    }
    unsigned long long Character(bool wide)
    {
        return wide ? static_cast<unsigned long long>(va_arg(m_args, wint_t)) : static_cast<unsigned long long>(va_arg(m_args, int));
    }
    TextArgument Text(bool wide)
    {
        if (wide)
            return {true, va_arg(m_args, const wchar_t*), nullptr};
        return {false, nullptr, va_arg(m_args, const char*)};
    }

    int64_t Signed(Length length)
    {
        // char and short arguments arrive promoted to int, so they are read as int and cut down
        // afterwards; asking va_arg for the small type would be undefined.
        switch (length) {
        case Length::Char: return static_cast<signed char>(va_arg(m_args, int));
        case Length::Short: return static_cast<short>(va_arg(m_args, int));
        case Length::Long: return static_cast<int32_t>(va_arg(m_args, long));   // 32 bits, as on Windows
        case Length::LongLong:
        case Length::LongDouble:
        case Length::Int64: return va_arg(m_args, long long);
        case Length::IntMax: return va_arg(m_args, intmax_t);
        case Length::Size: return static_cast<int64_t>(va_arg(m_args, size_t));
        case Length::PtrDiff: return va_arg(m_args, ptrdiff_t);
        case Length::Pointer: return va_arg(m_args, intptr_t);
        default: return va_arg(m_args, int);
        }
    }

    uint64_t Unsigned(Length length)
    {
        switch (length) {
        case Length::Char: return static_cast<unsigned char>(va_arg(m_args, unsigned));
        case Length::Short: return static_cast<unsigned short>(va_arg(m_args, unsigned));
        case Length::Long: return static_cast<uint32_t>(va_arg(m_args, unsigned long));
        case Length::LongLong:
        case Length::LongDouble:
        case Length::Int64: return va_arg(m_args, unsigned long long);
        case Length::IntMax: return va_arg(m_args, uintmax_t);
        case Length::Size: return va_arg(m_args, size_t);
        case Length::PtrDiff: return static_cast<uint64_t>(va_arg(m_args, ptrdiff_t));
        case Length::Pointer: return va_arg(m_args, uintptr_t);
        default: return va_arg(m_args, unsigned);
        }
    }

    bool Mismatched() const { return false; }

private:
    va_list& m_args;
};

// The checked counterpart of VarArgs with the same member functions. An argument of the wrong kind
// is still used up, prints as zero or null text and sets the mismatch flag, so later conversions
// keep their places.
class TaggedArgs {
public:
    TaggedArgs(const FormatArgument* arguments, size_t count) : m_arguments(arguments), m_count(count) {}

    int Int() { return static_cast<int>(Integer()); }
    const void* Pointer()
    {
        const FormatArgument* argument = Next();
        if (!argument)
            return nullptr;
        switch (argument->kind) {
        case ArgumentKind::Pointer:
        case ArgumentKind::Null: return argument->pointer;
        case ArgumentKind::WideText: return argument->wide;
        case ArgumentKind::NarrowText: return argument->narrow;
        default: m_mismatched = true; return nullptr;
        }
    }
    double Floating(Length)
    {
        const FormatArgument* argument = Next();
        if (argument && argument->kind == ArgumentKind::Floating)
            return argument->floating;
        m_mismatched = true;
        return 0.0;
    }
    unsigned long long Character(bool) { return Integer(); }
    // The stored kind, not the format letter, decides whether the text is wide, so "%s" and "%ls"
    // both print either kind correctly. The wide flag serves only when there is no text to hand
    // back.
    TextArgument Text(bool wide)
    {
        const FormatArgument* argument = Next();
        if (argument && argument->kind == ArgumentKind::WideText)
            return {true, argument->wide, nullptr};
        if (argument && argument->kind == ArgumentKind::NarrowText)
            return {false, nullptr, argument->narrow};
        if (!argument || argument->kind != ArgumentKind::Null)
            m_mismatched = true;
        return {wide, nullptr, nullptr};
    }
    // The bits of the value cut to the size the length names, as the varargs read would.
    int64_t Signed(Length length)
    {
        // The default case covers both no length and 'l', each 32 bits: 4294967297 given to "%d"
        // prints as 1.
        const auto value = static_cast<int64_t>(Integer());
        switch (length) {
        case Length::Char: return static_cast<signed char>(value);
        case Length::Short: return static_cast<short>(value);
        case Length::LongLong:
        case Length::LongDouble:
        case Length::Int64:
        case Length::IntMax:
        case Length::Size:
        case Length::PtrDiff:
        case Length::Pointer: return value;
        default: return static_cast<int32_t>(value);
        }
    }
    uint64_t Unsigned(Length length)
    {
        const uint64_t value = Integer();
        switch (length) {
        case Length::Char: return static_cast<unsigned char>(value);
        case Length::Short: return static_cast<unsigned short>(value);
        case Length::LongLong:
        case Length::LongDouble:
        case Length::Int64:
        case Length::IntMax:
        case Length::Size:
        case Length::PtrDiff:
        case Length::Pointer: return value;
        default: return static_cast<uint32_t>(value);
        }
    }

    // A missing argument, or one of another kind than its conversion asked for.
    bool Mismatched() const { return m_mismatched || m_next < m_count; }

private:
    const FormatArgument* Next()
    {
        if (m_next >= m_count)
            return nullptr;
        return &m_arguments[m_next++];
    }
    unsigned long long Integer()
    {
        const FormatArgument* argument = Next();
        if (argument && argument->kind == ArgumentKind::Integer)
            return argument->integer;
        m_mismatched = true;
        return 0;
    }

    const FormatArgument* m_arguments;
    size_t m_count;
    size_t m_next = 0;
    bool m_mismatched = false;
};

// One parser for both character types and both argument sources. An object serves a single Run,
// which moves the collected output out at the end.
template <class CharT, class Source>
class Formatter {
public:
    using String = std::basic_string<CharT>;

    explicit Formatter(Source& args) : m_args(args) {}

    String Run(const CharT* format)
    {
        const CharT* p = format;
        while (*p) {
            if (*p != '%') {
                m_out += *p++;
                continue;
            }
            const CharT* start = p++;
            if (!Convert(p)) {
                // Unknown or incomplete: written as it stands, no argument taken for it.
                m_out.append(start, *p ? p + 1 : p);
                // p is on the terminator here; the increment below would step past it and read
                // beyond the format.
                if (!*p)
                    break;
            }
            // Convert stops on the last character of the conversion, not after it.
            ++p;
        }
        return std::move(m_out);
    }

private:
    static constexpr bool kWide = sizeof(CharT) > 1;

    // Parses and writes one conversion; p points at its last character on return.
    bool Convert(const CharT*& p)
    {
        Conversion conversion;
        for (;; ++p) {
            if (*p == '-')
                conversion.left = true;
            else if (*p == '+')
                conversion.plus = true;
            else if (*p == ' ')
                conversion.space = true;
            else if (*p == '#')
                conversion.alternate = true;
            else if (*p == '0')
                conversion.zero = true;
            else
                break;
        }
        if (*p == '*') {
            ++p;
            const int width = m_args.Int();
            if (width < 0) {
                conversion.left = true;
                // A negative '*' width means left alignment with the positive width. INT_MIN has
                // no positive counterpart in an int, so it becomes INT_MAX, which the limit below
                // cuts anyway.
                conversion.width = width == INT_MIN ? INT_MAX : -width;
            } else {
                conversion.width = width;
            }
        } else {
            conversion.width = ReadNumber(p);
        }
        conversion.width = std::min(conversion.width, kMaxWidth);
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int precision = m_args.Int();
                // A negative '*' precision counts as not given, so the default of the conversion
                // applies.
                conversion.precision = precision < 0 ? -1 : precision;
            } else {
                conversion.precision = ReadNumber(p);
            }
        }
        conversion.length = ReadLength(p);

        switch (*p) {
        case 'd':
        case 'i': Signed(conversion); return true;
        case 'u': Unsigned(conversion, 10, false); return true;
        case 'o': Unsigned(conversion, 8, false); return true;
        case 'x': Unsigned(conversion, 16, false); return true;
        case 'X': Unsigned(conversion, 16, true); return true;
        case 'p': Pointer(conversion); return true;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': Floating(conversion, static_cast<char>(*p)); return true;
        case 'c':
        case 'C': Character(conversion, IsWideArgument(conversion.length, *p == 'C', kWide)); return true;
        case 's':
        case 'S': Text(conversion, IsWideArgument(conversion.length, *p == 'S', kWide)); return true;
        // The argument is taken all the same, so that the conversions after it get their own.
        case 'n':
            // Never written through: a format must not be able to store into memory.
            m_args.Pointer();
            return true;
        // Flags, width and precision are parsed but have no effect on a percent sign.
        case '%': m_out += '%'; return true;
        default: return false;
        }
    }

    void Signed(const Conversion& conversion)
    {
        const int64_t value = m_args.Signed(conversion.length);
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
        // does not fit the signed type.
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        std::string prefix;
        if (value < 0)
            prefix = "-";
        else if (conversion.plus)
            prefix = "+";
        else if (conversion.space)
            prefix = " ";
        Integer(conversion, prefix, magnitude, 10, false);
    }

    void Unsigned(const Conversion& conversion, unsigned base, bool upperCase)
    {
        const uint64_t value = m_args.Unsigned(conversion.length);
        std::string prefix;
        if (conversion.alternate && base == 16 && value != 0)
            prefix = upperCase ? "0X" : "0x";
        Integer(conversion, prefix, value, base, upperCase);
    }

    void Pointer(Conversion conversion)
    {
        const auto value = reinterpret_cast<uintptr_t>(m_args.Pointer());
        // Two digits for each byte of a pointer, zero filled, whatever precision the format gave:
        // null prints as sixteen zeros where pointers have 64 bits.
        conversion.precision = static_cast<int>(2 * sizeof(void*));
        Integer(conversion, conversion.alternate ? "0X" : "", value, 16, true);
    }

    void Integer(Conversion conversion, const std::string& prefix, uint64_t value, unsigned base, bool upperCase)
    {
        // A given precision switches the '0' flag off, so "%05.3d" of 7 is two spaces and "007".
        if (conversion.precision >= 0)
            conversion.zero = false;
        const int precision = conversion.precision < 0 ? 1 : std::min(conversion.precision, kMaxPrecision);
        std::string digits = IntegerDigits(value, base, upperCase, precision);
        // The octal '#' promises a leading zero and adds one only when it is absent: 8 gives
        // "010", while 0 stays "0", even with precision 0, which alone would print nothing.
        if (base == 8 && conversion.alternate && (digits.empty() || digits[0] != '0'))
            digits.insert(0, 1, '0');
        Emit(conversion, prefix, Widen(digits));
    }

    void Floating(Conversion conversion, char letter)
    {
        const double value = m_args.Floating(conversion.length);
        const bool upperCase = letter >= 'A' && letter <= 'Z';
        const char lower = static_cast<char>(upperCase ? letter - 'A' + 'a' : letter);
        if (conversion.precision > kMaxPrecision)
            conversion.precision = kMaxPrecision;

        std::string prefix;
        // Tests the sign bit rather than value < 0, so -0.0 prints as "-0.000000".
        if (std::signbit(value))
            prefix = "-";
        else if (conversion.plus)
            prefix = "+";
        else if (conversion.space)
            prefix = " ";

        std::string body;
        if (lower == 'a') {
            // Used here only to recognise infinity and NaN, which print without "0x" and without
            // regard to the precision.
            const Decimal special = ToDecimal(value);
            if (special.special) {
                body = "1." + special.mantissa.substr(1);
            } else {
                prefix += upperCase ? "0X" : "0x";
                body = HexBody(value, conversion.precision, conversion.alternate, upperCase);
            }
        } else {
            const Decimal d = ToDecimal(value);
            // The default of 6 is not for "%a", where a missing precision is passed on as -1 and
            // means the full 13 hex digits.
            const int precision = conversion.precision < 0 ? 6 : conversion.precision;
            if (lower == 'f')
                body = FixedBody(d, precision, conversion.alternate);
            else if (lower == 'e')
                body = ExponentBody(d, precision, conversion.alternate, upperCase);
            else
                body = GeneralBody(d, precision, conversion.alternate, upperCase);
        }
        Emit(conversion, prefix, Widen(body));
    }

    void Character(const Conversion& conversion, bool wideArgument)
    {
        String text;
        if (wideArgument) {
            const auto c = static_cast<wchar_t>(m_args.Character(true));
            if constexpr (kWide)
                text.assign(1, c);
            else
                text = ToUtf8(std::wstring_view(&c, 1));
        } else {
            const char c = static_cast<char>(m_args.Character(false));
            if constexpr (kWide)
                text = FromWindows1252(std::string_view(&c, 1));
            else
                text.assign(1, c);
        }
        Emit(conversion, "", text);
    }

    // Writes a string argument in the encoding of the output, cut to the precision. A null pointer
    // prints "(null)", cut as well: "%.3s" gives "(nu".
    void Text(const Conversion& conversion, bool wideArgument)
    {
        const size_t limit = conversion.precision < 0 ? SIZE_MAX : static_cast<size_t>(conversion.precision);
        String text;
        const TextArgument argument = m_args.Text(wideArgument);
        // The source says which pointer it filled in; with tagged arguments this may differ from
        // what the format asked for.
        if (argument.wide) {
            const wchar_t* s = argument.wideText;
            const std::wstring_view source = s ? std::wstring_view(s, Bounded(s, limit)) : std::wstring_view(L"(null)");
            if constexpr (kWide) {
                text = source.substr(0, std::min(limit, source.size()));
            } else {
                // The precision counts bytes written; never split a character.
                for (size_t i = 0; i < source.size(); ++i) {
                    // Encoding one character at a time lets the loop stop before one that does not
                    // fit: with precision 4, a two-byte character followed by a three-byte one
                    // leaves only the first.
                    const std::string encoded = ToUtf8(source.substr(i, 1));
                    if (text.size() + encoded.size() > limit)
                        break;
                    text += encoded;
                }
            }
        } else {
            const char* s = argument.narrowText;
            const std::string_view source = s ? std::string_view(s, Bounded(s, limit)) : std::string_view("(null)");
            if constexpr (kWide)
                text = FromUtf8OrWindows1252(source.substr(0, std::min(limit, source.size())));
            else
                text = source.substr(0, std::min(limit, source.size()));
        }
        Emit(conversion, "", text);
    }

    // Length of a string looking at no more than limit characters, so a precision may bound an
    // array that has no terminator.
    template <class T>
    static size_t Bounded(const T* s, size_t limit)
    {
        size_t n = 0;
        // The limit is tested first, so s[limit] is not read.
        while (n < limit && s[n])
            ++n;
        return n;
    }

    // Copies character by character, which is right only because number bodies are plain ASCII.
    static String Widen(const std::string& ascii) { return String(ascii.begin(), ascii.end()); }

    // Pads to the width: '-' pads on the right, '0' with zeros after the sign or "0x" (for every
    // conversion, as the Windows runtime does), else spaces on the left.
    void Emit(const Conversion& conversion, const std::string& prefix, const String& body)
    {
        // The width counts units of the output type, which are UTF-8 bytes in a narrow result.
        // With "%06d", -42 has the prefix "-" and the body "42", so three zeros go between them:
        // "-00042".
        const size_t length = prefix.size() + body.size();
        const size_t pad = static_cast<size_t>(conversion.width) > length ? static_cast<size_t>(conversion.width) - length : 0;
        if (!conversion.left && !conversion.zero)
            m_out.append(pad, ' ');
        m_out.append(prefix.begin(), prefix.end());
        if (!conversion.left && conversion.zero)
            m_out.append(pad, '0');
        m_out += body;
        if (conversion.left)
            m_out.append(pad, ' ');
    }

    Source& m_args;
    String m_out;
};

template <class CharT>
std::basic_string<CharT> FormatWith(const CharT* format, va_list args)
{
    if (!format)
        return {};
    // VarArgs needs a reference to a real va_list, and a parameter of that type may have decayed
    // to a pointer. The copy provides one and leaves the caller's list unread; the caller still
    // ends its own.
    va_list copy;
    va_copy(copy, args);
    VarArgs source(copy);
    auto result = Formatter<CharT, VarArgs>(source).Run(format);
    va_end(copy);
    return result;
}

template <class CharT>
std::basic_string<CharT> FormatTagged(const CharT* format, const FormatArgument* arguments, size_t count)
{
    if (!format)
        return {};
    TaggedArgs source(arguments, count);
    auto result = Formatter<CharT, TaggedArgs>(source).Run(format);
    // Arguments left over count as a misfit too. It is only reported to the debug output; the
    // caller still gets the text as far as it could be formatted.
    if (source.Mismatched())
        DebugOutput(L"platform::Format: the arguments do not fit the format \"" + format_detail::DiagnosticText(format) + L"\"");
    return result;
}

}  // namespace

// The format has to describe the varargs exactly, since their types are taken from it alone. A
// null format gives an empty string.
std::wstring FormatV(const wchar_t* format, va_list args) { return FormatWith(format, args); }
std::string FormatV(const char* format, va_list args) { return FormatWith(format, args); }

namespace format_detail {

// Entry point for tagged arguments; the array is only read during the call, and count bounds how
// many the conversions may take.
std::wstring FormatArguments(const wchar_t* format, const FormatArgument* arguments, size_t count)
{
    return FormatTagged(format, arguments, count);
}

std::string FormatArguments(const char* format, const FormatArgument* arguments, size_t count)
{
    return FormatTagged(format, arguments, count);
}

}  // namespace format_detail
}  // namespace platform
