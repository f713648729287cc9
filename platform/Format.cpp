#include "platform/Format.h"

#include "platform/Text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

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

constexpr int kMaxPrecision = 512;      // the runtime's own limit for numeric conversions
constexpr int kMaxWidth = 1 << 20;      // keeps an absurd '*' width from exhausting memory
constexpr int kDoubleDigits = 17;

enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble, Pointer, Int32, Int64, Wide };

template <class CharT>
constexpr bool IsDigit(CharT c) { return c >= '0' && c <= '9'; }

template <class CharT>
constexpr bool IsSpace(CharT c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads a run of decimal digits, saturating instead of overflowing.
template <class CharT>
int ReadNumber(const CharT*& p)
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
Length ReadLength(const CharT*& p)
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
bool IsWideArgument(Length length, bool upperCase, bool wideFormat)
{
    if (length == Length::Short)
        return false;
    if (length == Length::Long || length == Length::Wide)
        return true;
    return upperCase ? !wideFormat : wideFormat;
}

// Narrow text on this platform is UTF-8; bytes that are not valid UTF-8 are taken as Windows-1252.
std::wstring WidenNarrow(std::string_view text)
{
    return IsValidUtf8(text) ? FromUtf8(text) : FromWindows1252(text);
}

// ---------------------------------------------------------------------------------------------
// Floating point digits.

// A value as the runtime's converter sees it: mantissa digits d1d2d3... meaning 0.d1d2d3 * 10^decpt.
struct Decimal {
    std::string mantissa;
    int decpt = 1;
    bool negative = false;
    bool zero = false;
    bool special = false;
};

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
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, kDoubleDigits - 1);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e = text.find('e');
    d.mantissa += text[0];
    d.mantissa += text.substr(2, e - 2);
    int exponent = 0;
    const char* first = text.data() + e + 1;
    if (*first == '+')
        ++first;
    std::from_chars(first, text.data() + text.size(), exponent);
    d.decpt = exponent + 1;
    return d;
}

// The first n mantissa digits (zero padded), rounded half up on the next digit. A carry out of
// the first digit gives n + 1 digits and moves the decimal point one place right.
std::string RoundDigits(const std::string& mantissa, int n, int& decpt)
{
    if (n < 0)
        return {};
    std::string digits = "0";
    for (int i = 0; i < n; ++i)
        digits += static_cast<size_t>(i) < mantissa.size() ? mantissa[static_cast<size_t>(i)] : '0';
    if (static_cast<size_t>(n) < mantissa.size() && mantissa[static_cast<size_t>(n)] >= '5') {
        size_t p = digits.size() - 1;
        while (digits[p] == '9')
            digits[p--] = '0';
        ++digits[p];
    }
    if (digits[0] == '1') {
        ++decpt;
        return digits;
    }
    return digits.substr(1);
}

std::string FixedBody(const Decimal& d, int precision, bool alternate)
{
    int decpt = d.decpt;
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

std::string ExponentBody(const Decimal& d, int precision, bool alternate, bool upperCase)
{
    int decpt = d.decpt;
    std::string digits = RoundDigits(d.mantissa, precision + 1, decpt);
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
std::string CropZeros(std::string body)
{
    const size_t point = body.find('.');
    if (point == std::string::npos)
        return body;
    size_t end = body.find_first_of("eE", point);
    if (end == std::string::npos)
        end = body.size();
    size_t keep = end;
    while (keep > point + 1 && body[keep - 1] == '0')
        --keep;
    if (keep == point + 1)
        keep = point;
    return body.erase(keep, end - keep);
}

std::string GeneralBody(const Decimal& d, int precision, bool alternate, bool upperCase)
{
    if (precision == 0)
        precision = 1;
    int decpt = d.decpt;
    RoundDigits(d.mantissa, precision, decpt);
    const int exponent = d.zero ? 0 : decpt - 1;
    std::string body = (exponent < -4 || exponent >= precision)
        ? ExponentBody(d, precision - 1, alternate, upperCase)
        : FixedBody(d, precision - 1 - exponent, alternate);
    return alternate ? body : CropZeros(std::move(body));
}

std::string HexBody(double value, int precision, bool alternate, bool upperCase)
{
    const char* hex = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto bits = std::bit_cast<uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    int lead = biased == 0 ? 0 : 1;
    const int exponent = biased == 0 ? (fraction == 0 ? 0 : -1022) : biased - 1023;
    if (precision < 0)
        precision = 13;
    int shown = std::min(precision, 13);
    if (shown < 13) {
        const int shift = 4 * (13 - shown);
        const uint64_t remainder = fraction & ((uint64_t{1} << shift) - 1);
        fraction >>= shift;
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

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    int precision = -1;   // -1: not given
    Length length = Length::None;
};

template <class CharT>
class Formatter {
public:
    using String = std::basic_string<CharT>;

    explicit Formatter(va_list& args) : m_args(args) {}

    String Run(const CharT* format)
    {
        const CharT* p = format;
        while (*p) {
            if (*p != '%') {
                m_out += *p++;
                continue;
            }
            const CharT* start = p++;
            if (!Conversion(p)) {
                // Unknown or incomplete: written as it stands, no argument taken for it.
                m_out.append(start, *p ? p + 1 : p);
                if (!*p)
                    break;
            }
            ++p;
        }
        return std::move(m_out);
    }

private:
    static constexpr bool kWide = sizeof(CharT) > 1;

    // Parses and writes one conversion; p points at its last character on return.
    bool Conversion(const CharT*& p)
    {
        Spec spec;
        for (;; ++p) {
            if (*p == '-')
                spec.left = true;
            else if (*p == '+')
                spec.plus = true;
            else if (*p == ' ')
                spec.space = true;
            else if (*p == '#')
                spec.alternate = true;
            else if (*p == '0')
                spec.zero = true;
            else
                break;
        }
        if (*p == '*') {
            ++p;
            const int width = va_arg(m_args, int);
            if (width < 0) {
                spec.left = true;
                spec.width = width == INT_MIN ? INT_MAX : -width;
            } else {
                spec.width = width;
            }
        } else {
            spec.width = ReadNumber(p);
        }
        spec.width = std::min(spec.width, kMaxWidth);
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int precision = va_arg(m_args, int);
                spec.precision = precision < 0 ? -1 : precision;
            } else {
                spec.precision = ReadNumber(p);
            }
        }
        spec.length = ReadLength(p);

        switch (*p) {
        case 'd':
        case 'i': Signed(spec); return true;
        case 'u': Unsigned(spec, 10, false); return true;
        case 'o': Unsigned(spec, 8, false); return true;
        case 'x': Unsigned(spec, 16, false); return true;
        case 'X': Unsigned(spec, 16, true); return true;
        case 'p': Pointer(spec); return true;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': Floating(spec, static_cast<char>(*p)); return true;
        case 'c':
        case 'C': Character(spec, IsWideArgument(spec.length, *p == 'C', kWide)); return true;
        case 's':
        case 'S': Text(spec, IsWideArgument(spec.length, *p == 'S', kWide)); return true;
        case 'n':
            // Never written through: a format must not be able to store into memory.
            va_arg(m_args, void*);
            return true;
        case '%': m_out += '%'; return true;
        default: return false;
        }
    }

    int64_t SignedArgument(Length length)
    {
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

    uint64_t UnsignedArgument(Length length)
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

    void Signed(const Spec& spec)
    {
        const int64_t value = SignedArgument(spec.length);
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        std::string prefix;
        if (value < 0)
            prefix = "-";
        else if (spec.plus)
            prefix = "+";
        else if (spec.space)
            prefix = " ";
        Integer(spec, prefix, magnitude, 10, false);
    }

    void Unsigned(const Spec& spec, unsigned base, bool upperCase)
    {
        const uint64_t value = UnsignedArgument(spec.length);
        std::string prefix;
        if (spec.alternate && base == 16 && value != 0)
            prefix = upperCase ? "0X" : "0x";
        Integer(spec, prefix, value, base, upperCase);
    }

    void Pointer(Spec spec)
    {
        const auto value = reinterpret_cast<uintptr_t>(va_arg(m_args, void*));
        spec.precision = static_cast<int>(2 * sizeof(void*));
        Integer(spec, spec.alternate ? "0X" : "", value, 16, true);
    }

    void Integer(Spec spec, const std::string& prefix, uint64_t value, unsigned base, bool upperCase)
    {
        if (spec.precision >= 0)
            spec.zero = false;
        const int precision = spec.precision < 0 ? 1 : std::min(spec.precision, kMaxPrecision);
        std::string digits = IntegerDigits(value, base, upperCase, precision);
        if (base == 8 && spec.alternate && (digits.empty() || digits[0] != '0'))
            digits.insert(0, 1, '0');
        Emit(spec, prefix, Widen(digits));
    }

    void Floating(Spec spec, char conversion)
    {
        const double value = spec.length == Length::LongDouble
            ? static_cast<double>(va_arg(m_args, long double))   // long double is double on Windows
            : va_arg(m_args, double);
        const bool upperCase = conversion >= 'A' && conversion <= 'Z';
        const char lower = static_cast<char>(upperCase ? conversion - 'A' + 'a' : conversion);
        if (spec.precision > kMaxPrecision)
            spec.precision = kMaxPrecision;

        std::string prefix;
        if (std::signbit(value))
            prefix = "-";
        else if (spec.plus)
            prefix = "+";
        else if (spec.space)
            prefix = " ";

        std::string body;
        if (lower == 'a') {
            const Decimal special = ToDecimal(value);
            if (special.special) {
                body = "1." + special.mantissa.substr(1);
            } else {
                prefix += upperCase ? "0X" : "0x";
                body = HexBody(value, spec.precision, spec.alternate, upperCase);
            }
        } else {
            const Decimal d = ToDecimal(value);
            const int precision = spec.precision < 0 ? 6 : spec.precision;
            if (lower == 'f')
                body = FixedBody(d, precision, spec.alternate);
            else if (lower == 'e')
                body = ExponentBody(d, precision, spec.alternate, upperCase);
            else
                body = GeneralBody(d, precision, spec.alternate, upperCase);
        }
        Emit(spec, prefix, Widen(body));
    }

    void Character(const Spec& spec, bool wideArgument)
    {
        String text;
        if (wideArgument) {
            const auto c = static_cast<wchar_t>(va_arg(m_args, wint_t));
            if constexpr (kWide)
                text.assign(1, c);
            else
                text = ToUtf8(std::wstring_view(&c, 1));
        } else {
            const char c = static_cast<char>(va_arg(m_args, int));
            if constexpr (kWide)
                text = FromWindows1252(std::string_view(&c, 1));
            else
                text.assign(1, c);
        }
        Emit(spec, "", text);
    }

    void Text(const Spec& spec, bool wideArgument)
    {
        const size_t limit = spec.precision < 0 ? SIZE_MAX : static_cast<size_t>(spec.precision);
        String text;
        if (wideArgument) {
            const wchar_t* s = va_arg(m_args, const wchar_t*);
            const std::wstring_view source = s ? std::wstring_view(s, Bounded(s, limit)) : std::wstring_view(L"(null)");
            if constexpr (kWide) {
                text = source.substr(0, std::min(limit, source.size()));
            } else {
                // The precision counts bytes written; never split a character.
                for (size_t i = 0; i < source.size(); ++i) {
                    const std::string encoded = ToUtf8(source.substr(i, 1));
                    if (text.size() + encoded.size() > limit)
                        break;
                    text += encoded;
                }
            }
        } else {
            const char* s = va_arg(m_args, const char*);
            const std::string_view source = s ? std::string_view(s, Bounded(s, limit)) : std::string_view("(null)");
            if constexpr (kWide)
                text = WidenNarrow(source.substr(0, std::min(limit, source.size())));
            else
                text = source.substr(0, std::min(limit, source.size()));
        }
        Emit(spec, "", text);
    }

    // Length of a string looking at no more than limit characters, so a precision may bound an
    // array that has no terminator.
    template <class T>
    static size_t Bounded(const T* s, size_t limit)
    {
        size_t n = 0;
        while (n < limit && s[n])
            ++n;
        return n;
    }

    static String Widen(const std::string& ascii) { return String(ascii.begin(), ascii.end()); }

    // Pads to the width: '-' pads on the right, '0' with zeros after the sign or "0x" (for every
    // conversion, as the Windows runtime does), else spaces on the left.
    void Emit(const Spec& spec, const std::string& prefix, const String& body)
    {
        const size_t length = prefix.size() + body.size();
        const size_t pad = static_cast<size_t>(spec.width) > length ? static_cast<size_t>(spec.width) - length : 0;
        if (!spec.left && !spec.zero)
            m_out.append(pad, ' ');
        m_out.append(prefix.begin(), prefix.end());
        if (!spec.left && spec.zero)
            m_out.append(pad, '0');
        m_out += body;
        if (spec.left)
            m_out.append(pad, ' ');
    }

    va_list& m_args;
    String m_out;
};

template <class CharT>
std::basic_string<CharT> FormatWith(const CharT* format, va_list args)
{
    if (!format)
        return {};
    va_list copy;
    va_copy(copy, args);
    auto result = Formatter<CharT>(copy).Run(format);
    va_end(copy);
    return result;
}

// ---------------------------------------------------------------------------------------------
// sscanf.

// Where a character set is given ("%[a-z]"), kept as ranges.
struct ScanSet {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool Contains(char32_t c) const
    {
        bool found = false;
        for (const auto& [low, high] : ranges)
            found = found || (c >= low && c <= high);
        return found != negated;
    }
};

template <class CharT>
class Scanner {
public:
    Scanner(const CharT* text, va_list& args)
        : m_text(text, std::char_traits<CharT>::length(text)), m_args(args) {}

    int Run(const CharT* format)
    {
        const CharT* p = format;
        while (*p) {
            if (IsSpace(*p)) {
                while (IsSpace(*p))
                    ++p;
                SkipSpace();
                continue;
            }
            if (*p != '%' || p[1] == '%') {
                if (*p == '%') {
                    ++p;
                    SkipSpace();
                }
                if (AtEnd())
                    return Finish(true);
                if (Peek() != Unit(*p))
                    return Finish(false);
                ++m_pos;
                ++p;
                continue;
            }
            ++p;
            const Outcome outcome = Directive(p);
            if (outcome != Outcome::Done)
                return Finish(outcome == Outcome::InputEnded);
            ++p;
        }
        return m_assigned;
    }

private:
    static constexpr bool kWide = sizeof(CharT) > 1;
    enum class Outcome { Done, Mismatch, InputEnded };

    struct Field {
        bool suppress = false;
        size_t width = SIZE_MAX;   // characters the field may take
        Length length = Length::None;
    };

    static char32_t Unit(CharT c) { return static_cast<char32_t>(static_cast<std::make_unsigned_t<CharT>>(c)); }

    int Finish(bool inputEnded) const { return (inputEnded && !m_converted) ? -1 : m_assigned; }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char32_t Peek(size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? Unit(m_text[m_pos + ahead]) : 0; }
    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(m_text[m_pos]))
            ++m_pos;
    }

    Outcome Directive(const CharT*& p)
    {
        Field field;
        if (*p == '*') {
            field.suppress = true;
            ++p;
        }
        if (IsDigit(*p)) {
            const int width = ReadNumber(p);
            if (width > 0)
                field.width = static_cast<size_t>(width);
        }
        field.length = ReadLength(p);
        const char32_t conversion = Unit(*p);

        if (conversion == 'n') {
            if (!field.suppress)
                StoreInteger(field.length, m_pos);
            return Outcome::Done;
        }
        if (conversion != 'c' && conversion != 'C' && conversion != '[')
            SkipSpace();
        if (AtEnd())
            return Outcome::InputEnded;
        if ((conversion == 'c' || conversion == 'C') && m_text.size() - m_pos < CharacterCount(field))
            return Outcome::InputEnded;

        bool ok = false;
        switch (conversion) {
        case 'd': ok = Integer(field, 10); break;
        case 'i': ok = Integer(field, 0); break;
        case 'u': ok = Integer(field, 10); break;
        case 'o': ok = Integer(field, 8); break;
        case 'x':
        case 'X': ok = Integer(field, 16); break;
        case 'p': ok = Pointer(field); break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': ok = Floating(field); break;
        case 's':
        case 'S': ok = Word(field, IsWideArgument(field.length, conversion == 'S', kWide)); break;
        case 'c':
        case 'C': ok = Characters(field, IsWideArgument(field.length, conversion == 'C', kWide)); break;
        case '[': ok = Set(field, p); break;
        default: return Outcome::Mismatch;
        }
        if (!ok)
            return Outcome::Mismatch;
        m_converted = true;
        if (!field.suppress)
            ++m_assigned;
        return Outcome::Done;
    }

    static int DigitValue(char32_t c)
    {
        if (c >= '0' && c <= '9')
            return static_cast<int>(c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<int>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F')
            return static_cast<int>(c - 'A' + 10);
        return 99;
    }

    // Sign, an optional "0x" for base 16 (base 0 also takes a leading 0 as octal), digits.
    // Too many digits wrap around, as the Windows runtime does; the bits stored are the same for
    // signed and unsigned targets.
    std::optional<uint64_t> ReadInteger(const Field& field, int base)
    {
        const size_t limit = field.width;
        size_t n = 0;
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') {
            negative = Peek() == '-';
            ++n;
        }
        if ((base == 16 || base == 0) && n < limit && Peek(n) == '0') {
            const char32_t x = n + 1 < limit ? Peek(n + 1) : 0;
            if ((x == 'x' || x == 'X') && n + 2 < limit && DigitValue(Peek(n + 2)) < 16) {
                n += 2;
                base = 16;
            } else if (base == 0) {
                base = 8;
            }
        }
        if (base == 0)
            base = 10;
        uint64_t value = 0;
        size_t digits = 0;
        while (n < limit && DigitValue(Peek(n)) < base) {
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(Peek(n)));
            ++n;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        m_pos += n;
        return negative ? 0 - value : value;
    }

    bool Integer(const Field& field, int base)
    {
        const auto value = ReadInteger(field, base);
        if (value && !field.suppress)
            StoreInteger(field.length, *value);
        return value.has_value();
    }

    bool Pointer(const Field& field)
    {
        const auto value = ReadInteger(field, 16);
        if (value && !field.suppress)
            *va_arg(m_args, void**) = reinterpret_cast<void*>(static_cast<uintptr_t>(*value));
        return value.has_value();
    }

    void StoreInteger(Length length, uint64_t value)
    {
        switch (length) {
        case Length::Char: *va_arg(m_args, unsigned char*) = static_cast<unsigned char>(value); break;
        case Length::Short: *va_arg(m_args, unsigned short*) = static_cast<unsigned short>(value); break;
        case Length::Long:   // 32 bits, as on Windows
        case Length::Int32: *va_arg(m_args, uint32_t*) = static_cast<uint32_t>(value); break;
        case Length::LongLong:
        case Length::LongDouble:
        case Length::Int64: *va_arg(m_args, unsigned long long*) = value; break;
        case Length::IntMax: *va_arg(m_args, uintmax_t*) = value; break;
        case Length::Size: *va_arg(m_args, size_t*) = static_cast<size_t>(value); break;
        case Length::PtrDiff: *va_arg(m_args, ptrdiff_t*) = static_cast<ptrdiff_t>(value); break;
        case Length::Pointer: *va_arg(m_args, uintptr_t*) = static_cast<uintptr_t>(value); break;
        default: *va_arg(m_args, unsigned*) = static_cast<unsigned>(value); break;
        }
    }

    // Case-insensitive match of an ASCII word at offset n, inside the field's width.
    bool MatchWord(size_t& n, size_t limit, std::string_view word) const
    {
        if (word.size() > limit - n)
            return false;
        for (size_t i = 0; i < word.size(); ++i) {
            const char32_t c = Peek(n + i);
            const char32_t lower = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
            if (lower != static_cast<char32_t>(word[i]))
                return false;
        }
        n += word.size();
        return true;
    }

    void SkipDigits(size_t& n, size_t limit) const
    {
        while (n < limit && IsDigit(Peek(n)))
            ++n;
    }

    // Decimal numbers with optional fraction and exponent, "inf", "infinity", "nan", and the
    // "1.#INF00e+000" forms Format writes for infinity and NaN (so they read back as such).
    // The longest prefix that forms a number is taken: "1e" reads 1 and leaves the "e".
    bool Floating(const Field& field)
    {
        const size_t limit = field.width;
        size_t n = 0;
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') {
            negative = Peek() == '-';
            ++n;
        }
        double value = 0;
        size_t end = n;
        const bool windowsInfinity = MatchWord(end, limit, "1.#inf");
        if (windowsInfinity || MatchWord(end, limit, "1.#qnan") || MatchWord(end, limit, "1.#snan")
            || MatchWord(end, limit, "1.#ind")) {
            value = windowsInfinity ? HUGE_VAL : std::nan("");
            SkipDigits(end, limit);
            size_t exponent = end;
            if (MatchWord(exponent, limit, "e+") || MatchWord(exponent, limit, "e-")) {
                const size_t digits = exponent;
                SkipDigits(exponent, limit);
                if (exponent > digits)
                    end = exponent;
            }
        } else if (MatchWord(end, limit, "inf")) {
            MatchWord(end, limit, "inity");
            value = HUGE_VAL;
        } else if (MatchWord(end, limit, "nan")) {
            value = std::nan("");
        } else if (!DecimalNumber(end, limit, value)) {
            return false;
        }
        m_pos += end;
        if (negative)
            value = -value;
        if (field.suppress)
            return true;
        if (field.length == Length::LongDouble)
            *va_arg(m_args, long double*) = value;
        else if (field.length == Length::Long || field.length == Length::LongLong)
            *va_arg(m_args, double*) = value;
        else
            *va_arg(m_args, float*) = static_cast<float>(value);
        return true;
    }

    bool DecimalNumber(size_t& n, size_t limit, double& value) const
    {
        std::string text;
        const size_t start = n;
        SkipDigits(n, limit);
        const size_t integerDigits = n - start;
        size_t fractionDigits = 0;
        if (n < limit && Peek(n) == '.') {
            const size_t fraction = ++n;
            SkipDigits(n, limit);
            fractionDigits = n - fraction;
        }
        if (integerDigits + fractionDigits == 0)
            return false;
        size_t end = n;
        if (n < limit && (Peek(n) == 'e' || Peek(n) == 'E')) {
            size_t e = n + 1;
            if (e < limit && (Peek(e) == '-' || Peek(e) == '+'))
                ++e;
            const size_t digits = e;
            SkipDigits(e, limit);
            if (e > digits)
                end = e;
        }
        for (size_t i = start; i < end; ++i)
            text += static_cast<char>(Peek(i));
        n = end;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec == std::errc::result_out_of_range)
            value = Magnitude(text) > 0 ? HUGE_VAL : 0.0;
        return result.ec == std::errc() || result.ec == std::errc::result_out_of_range;
    }

    // Roughly the decimal exponent of a number text (digits, '.', exponent): enough to tell an
    // overflow from an underflow when the value is out of range.
    static long long Magnitude(const std::string& text)
    {
        const size_t e = text.find_first_of("eE");
        const std::string mantissa = text.substr(0, e);
        long long magnitude = 0;
        const size_t point = std::min(mantissa.find('.'), mantissa.size());
        const size_t first = mantissa.find_first_of("123456789");
        if (first != std::string::npos)
            magnitude = first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
        if (e != std::string::npos) {
            long long shift = 0;
            const char* begin = text.data() + e + 1;
            const auto result = std::from_chars(begin, text.data() + text.size(), shift);
            if (result.ec == std::errc::result_out_of_range)
                shift = *begin == '-' ? -(1LL << 40) : (1LL << 40);
            magnitude += std::clamp(shift, -(1LL << 40), 1LL << 40);
        }
        return magnitude;
    }

    bool Word(const Field& field, bool wideTarget)
    {
        size_t n = 0;
        while (n < field.width && Peek(n) != 0 && !IsSpace(Peek(n)))
            ++n;
        StoreText(field, wideTarget, n);
        return true;
    }

    // Exactly width characters (default one), no terminator; each converted on its own so the
    // count written is the count read.
    static size_t CharacterCount(const Field& field) { return field.width == SIZE_MAX ? 1 : field.width; }

    bool Characters(const Field& field, bool wideTarget)
    {
        const size_t count = CharacterCount(field);
        const auto source = m_text.substr(m_pos, count);
        m_pos += count;
        if (field.suppress)
            return true;
        if (wideTarget) {
            wchar_t* out = va_arg(m_args, wchar_t*);
            for (size_t i = 0; i < count; ++i) {
                if constexpr (kWide)
                    out[i] = source[i];
                else
                    out[i] = FromWindows1252(source.substr(i, 1))[0];
            }
        } else {
            char* out = va_arg(m_args, char*);
            for (size_t i = 0; i < count; ++i) {
                if constexpr (kWide)
                    out[i] = ToWindows1252(source.substr(i, 1))[0];
                else
                    out[i] = source[i];
            }
        }
        return true;
    }

    bool Set(const Field& field, const CharT*& p)
    {
        ScanSet set;
        ++p;
        if (*p == '^') {
            set.negated = true;
            ++p;
        }
        const CharT* first = p;
        while (*p && (*p != ']' || p == first)) {
            const char32_t low = Unit(*p);
            if (p[1] == '-' && p[2] && p[2] != ']') {
                const char32_t high = Unit(p[2]);
                set.ranges.emplace_back(std::min(low, high), std::max(low, high));
                p += 3;
            } else {
                set.ranges.emplace_back(low, low);
                ++p;
            }
        }
        if (!*p)
            return false;   // no closing ']': the format is broken, stop here
        size_t n = 0;
        while (n < field.width && m_pos + n < m_text.size() && set.Contains(Peek(n)))
            ++n;
        if (n == 0)
            return false;
        StoreText(field, IsWideArgument(field.length, false, kWide), n);
        return true;
    }

    // Stores n input characters and a terminator. Wide input into a narrow buffer is written as
    // Windows-1252, one byte per character, so the width still bounds what is written.
    void StoreText(const Field& field, bool wideTarget, size_t n)
    {
        const auto token = m_text.substr(m_pos, n);
        m_pos += n;
        if (field.suppress)
            return;
        if (wideTarget) {
            std::wstring text;
            if constexpr (kWide)
                text = token;
            else
                text = WidenNarrow(token);
            wchar_t* out = va_arg(m_args, wchar_t*);
            std::copy(text.begin(), text.end(), out);
            out[text.size()] = 0;
        } else {
            std::string text;
            if constexpr (kWide)
                text = ToWindows1252(token);
            else
                text = token;
            char* out = va_arg(m_args, char*);
            std::copy(text.begin(), text.end(), out);
            out[text.size()] = 0;
        }
    }

    std::basic_string_view<CharT> m_text;
    size_t m_pos = 0;            // characters consumed
    va_list& m_args;
    int m_assigned = 0;
    bool m_converted = false;    // a conversion (assigned or suppressed) has completed
};

template <class CharT>
int ScanWith(const CharT* text, const CharT* format, va_list args)
{
    if (!text || !format)
        return -1;
    va_list copy;
    va_copy(copy, args);
    const int result = Scanner<CharT>(text, copy).Run(format);
    va_end(copy);
    return result;
}

}  // namespace

std::wstring FormatV(const wchar_t* format, va_list args) { return FormatWith(format, args); }
std::string FormatV(const char* format, va_list args) { return FormatWith(format, args); }

std::wstring Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    auto result = FormatWith(format, args);
    va_end(args);
    return result;
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    auto result = FormatWith(format, args);
    va_end(args);
    return result;
}

int ScanV(const wchar_t* text, const wchar_t* format, va_list args) { return ScanWith(text, format, args); }
int ScanV(const char* text, const char* format, va_list args) { return ScanWith(text, format, args); }

int Scan(const wchar_t* text, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = ScanWith(text, format, args);
    va_end(args);
    return result;
}

int Scan(const char* text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = ScanWith(text, format, args);
    va_end(args);
    return result;
}

}  // namespace platform
