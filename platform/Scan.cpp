/*
 * Reads values out of narrow or wide text under an sscanf-style format. ScanWith and ScanTagged
 * wrap the destinations in VarArgs or TaggedTargets, and Scanner works with either, so the parsing
 * exists once. Run walks the format, matching spaces and literals itself and passing each "%" to
 * Directive, which reads the options and picks a reader; the reader advances m_pos and stores
 * through m_args. Destinations are used up strictly in order, so a suppressed field must not ask
 * for one. The result counts assigned fields, or is -1 when the input ends before any conversion
 * completes.
 */
#include "platform/Format.h"

#include "platform/DebugOutput.h"
#include "platform/FormatConversion.h"
#include "platform/FormatDiagnostics.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

// sscanf with the Windows runtime's behaviour in the C locale: widths count characters, a too long
// integer wraps around as it does there, and the infinity and NaN texts Format writes read back.

namespace platform {
namespace {

using namespace format_detail;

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
        // The comparison flips the answer for a negated set: with "[^a-c]", 'b' is found, true !=
        // true gives false, and 'b' is refused.
        return found != negated;
    }
};

// Where the scanner stores: C varargs, written as the conversions say, or the tagged targets of
// the template front end, written in the size of each target and only when its kind fits.
class VarArgs {
public:
    // Holds a reference, so each store moves the same list on to the next pointer.
    explicit VarArgs(va_list& args) : m_args(args) {}

    // Nothing here can check the caller's pointers, so the store reports success and the format
    // must match the arguments. Unsigned types also serve signed targets, since the bits are the
    // same: -1 stored as Short writes 0xFFFF, which a short reads as -1.
    bool StoreInteger(Length length, uint64_t value)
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
        return true;
    }

    bool StorePointer(void* value)
    {
        *va_arg(m_args, void**) = value;
        return true;
    }

    // The length picks the type written: plain "%f" needs a float pointer and "%lf" a double
    // pointer.
    bool StoreFloating(Length length, double value)
    {
        if (length == Length::LongDouble)
            *va_arg(m_args, long double*) = value;
        else if (length == Length::Long || length == Length::LongLong)
            *va_arg(m_args, double*) = value;
        else
            *va_arg(m_args, float*) = static_cast<float>(value);
        return true;
    }

    wchar_t* WideBuffer() { return va_arg(m_args, wchar_t*); }
    char* NarrowBuffer() { return va_arg(m_args, char*); }
    bool Mismatched() const { return false; }

private:
    va_list& m_args;
};

// Hands out the targets in order and checks each one's kind first. A conversion that does not fit
// its target gets nothing to write to, which ends the scan as a mismatch.
class TaggedTargets {
public:
    TaggedTargets(const ScanTarget* targets, size_t count) : m_targets(targets), m_count(count) {}

    // Little-endian: the low bytes of the value are the value cut to the target's size.
    bool StoreInteger(Length, uint64_t value)
    {
        const ScanTarget* target = Next(TargetKind::Integer);
        // A target wider than the 8-byte value is refused, because the copy below would read past
        // the value's end.
        if (!target || target->size > sizeof(value))
            return false;
        // For a 2-byte target, -2 is held as 0xFFFFFFFFFFFFFFFE and the bytes FE FF are copied,
        // which is -2 again.
        std::memcpy(target->address, &value, target->size);
        return true;
    }

    bool StorePointer(void* value)
    {
        const ScanTarget* target = Next(TargetKind::Pointer);
        if (!target)
            return false;
        *static_cast<void**>(target->address) = value;
        return true;
    }

    bool StoreFloating(Length, double value)
    {
        const ScanTarget* target = Next(TargetKind::Floating);
        if (!target)
            return false;
        // The target's own size decides, not the length in the format, so "%f" can fill a double.
        if (target->size == sizeof(float))
            *static_cast<float*>(target->address) = static_cast<float>(value);
        else if (target->size == sizeof(double))
            *static_cast<double*>(target->address) = value;
        else
            *static_cast<long double*>(target->address) = value;
        return true;
    }

    wchar_t* WideBuffer()
    {
        const ScanTarget* target = Next(TargetKind::WideText);
        return target ? static_cast<wchar_t*>(target->address) : nullptr;
    }

    char* NarrowBuffer()
    {
        const ScanTarget* target = Next(TargetKind::NarrowText);
        return target ? static_cast<char*>(target->address) : nullptr;
    }

    bool Mismatched() const { return m_mismatched; }

private:
    const ScanTarget* Next(TargetKind kind)
    {
        // Too few targets and a wrong kind are treated alike. The flag stays set for ScanTagged to
        // report, and m_next does not move, so the refused target is not used up.
        if (m_next >= m_count || m_targets[m_next].kind != kind) {
            m_mismatched = true;
            return nullptr;
        }
        return &m_targets[m_next++];
    }

    const ScanTarget* m_targets;
    size_t m_count;
    size_t m_next = 0;
    bool m_mismatched = false;
};

// One Scanner serves one Run, since the position and counts are never reset. Source is whichever
// destination class is in use and must offer the same Store and Buffer methods as the two above.
template <class CharT, class Source>
class Scanner {
public:
    // Only a view is kept, so the text must be null-terminated and outlive the scanner.
    Scanner(const CharT* text, Source& args)
        : m_text(text, std::char_traits<CharT>::length(text)), m_args(args) {}

    int Run(const CharT* format)
    {
        const CharT* p = format;
        while (*p) {
            if (IsSpace(*p)) {
                // Any run of white space in the format matches any amount in the input, including
                // none.
                while (IsSpace(*p))
                    ++p;
                SkipSpace();
                continue;
            }
            if (*p != '%' || p[1] == '%') {
                if (*p == '%') {
                    // For "%%", p moves to the second '%', which is then compared as an ordinary
                    // literal. Unlike other literals it first skips white space in the input.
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
            // Directive moves p past the options and leaves it on the conversion character, or on
            // the closing ']' of a set, so the step below lands on the next format item.
            const Outcome outcome = Directive(p);
            if (outcome != Outcome::Done)
                return Finish(outcome == Outcome::InputEnded);
            ++p;
        }
        return m_assigned;
    }

private:
    static constexpr bool kWide = sizeof(CharT) > 1;
    // Input that ended is kept apart from a mismatch because only the former can turn the result
    // into -1.
    enum class Outcome { Done, Mismatch, InputEnded };

    struct Field {
        bool suppress = false;
        // SIZE_MAX means no limit, and a width of 0 in the format leaves it so.
        size_t width = SIZE_MAX;   // characters the field may take
        Length length = Length::None;
    };

    // Goes through the unsigned type first, or a char of 0xE9 would become 0xFFFFFFE9 where char
    // is signed.
    static char32_t Unit(CharT c) { return static_cast<char32_t>(static_cast<std::make_unsigned_t<CharT>>(c)); }

    // With "%d", empty text gives -1 and "x" gives 0. With "%*d %d", the text "5" gives 0, not -1,
    // because the suppressed conversion completed.
    int Finish(bool inputEnded) const { return (inputEnded && !m_converted) ? -1 : m_assigned; }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Gives 0 beyond the input, so readers can look ahead without a bounds check of their own.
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

        // Handled before the end-of-input test, so "%n" also works once all text is consumed. It
        // stores the characters consumed so far and does not raise the returned count.
        if (conversion == 'n') {
            if (!field.suppress && !m_args.StoreInteger(field.length, m_pos))
                return Outcome::Mismatch;
            return Outcome::Done;
        }
        // Characters and sets take white space as data, so it is not skipped for them.
        if (conversion != 'c' && conversion != 'C' && conversion != '[')
            SkipSpace();
        if (AtEnd())
            return Outcome::InputEnded;
        // "%5c" with three characters left fails here, before anything is written, instead of
        // filling part of the buffer.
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
        // Also reached when the format stops right after the '%'. Ending the scan here keeps Run
        // from stepping past the format's terminator.
        default: return Outcome::Mismatch;
        }
        if (!ok)
            return Outcome::Mismatch;
        // Set for suppressed fields too, since Finish needs to know that a conversion completed
        // even when nothing was assigned.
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
        // Larger than any base in use, so the "less than base" tests fail on a character that is
        // not a digit.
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
        // The prefix counts only if a hex digit follows inside the width. "0x1F" with base 0 reads
        // 31, while "0xg" with base 16 reads the 0 and leaves "xg".
        if ((base == 16 || base == 0) && n < limit && Peek(n) == '0') {
            const char32_t x = n + 1 < limit ? Peek(n + 1) : 0;
            if ((x == 'x' || x == 'X') && n + 2 < limit && DigitValue(Peek(n + 2)) < 16) {
                n += 2;
                base = 16;
            } else if (base == 0) {
                // The leading 0 is not skipped, so it counts as a digit: "017" reads 15, and a
                // lone "0" is still a valid number.
                base = 8;
            }
        }
        if (base == 0)
            base = 10;
        uint64_t value = 0;
        size_t digits = 0;
        while (n < limit && DigitValue(Peek(n)) < base) {
            // Unsigned arithmetic wraps modulo 2^64, so 18446744073709551617 reads as 1.
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(Peek(n)));
            ++n;
            ++digits;
        }
        // A sign alone is no number. It uses up width as well, so "%1d" fails on "-5". m_pos has
        // not moved yet at this point.
        if (digits == 0)
            return std::nullopt;
        m_pos += n;
        // Unsigned negation gives the two's complement bits: "-5" becomes 2^64 - 5, whose low 32
        // bits are -5 in an int32_t.
        return negative ? 0 - value : value;
    }

    bool Integer(const Field& field, int base)
    {
        const auto value = ReadInteger(field, base);
        // Suppression is tested before the store, so "%*d" takes no destination and the next field
        // gets the right one.
        return value && (field.suppress || m_args.StoreInteger(field.length, *value));
    }

    bool Pointer(const Field& field)
    {
        const auto value = ReadInteger(field, 16);
        return value && (field.suppress || m_args.StorePointer(reinterpret_cast<void*>(static_cast<uintptr_t>(*value))));
    }

    // Case-insensitive match of an ASCII word at offset n, inside the field's width.
    bool MatchWord(size_t& n, size_t limit, std::string_view word) const
    {
        // The callers keep n within limit (a sign takes one character and a width is at least 1),
        // so the subtraction cannot wrap. The word must be given in lower case, and n moves only
        // on a full match, which lets the caller try another word from the same offset.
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
        // Tried before plain decimals, because DecimalNumber would accept the "1." of "1.#INF" and
        // stop at the '#'.
        const bool windowsInfinity = MatchWord(end, limit, "1.#inf");
        if (windowsInfinity || MatchWord(end, limit, "1.#qnan") || MatchWord(end, limit, "1.#snan")
            || MatchWord(end, limit, "1.#ind")) {
            value = windowsInfinity ? HUGE_VAL : std::nan("");
            SkipDigits(end, limit);
            size_t exponent = end;
            // The exponent is tried on a copy of the offset and kept only if digits follow.
            // "1.#INF00e+000" is taken whole: 6 characters, 2 digits and 5 for the exponent.
            if (MatchWord(exponent, limit, "e+") || MatchWord(exponent, limit, "e-")) {
                const size_t digits = exponent;
                SkipDigits(exponent, limit);
                if (exponent > digits)
                    end = exponent;
            }
        } else if (MatchWord(end, limit, "inf")) {
            // The longer spelling is optional: "infinite" reads as "inf" and leaves "inite".
            MatchWord(end, limit, "inity");
            value = HUGE_VAL;
        } else if (MatchWord(end, limit, "nan")) {
            value = std::nan("");
        } else if (!DecimalNumber(end, limit, value)) {
            return false;
        }
        m_pos += end;
        // The sign is applied last, so it reaches infinity and zero as well as ordinary numbers.
        if (negative)
            value = -value;
        if (field.suppress)
            return true;
        return m_args.StoreFloating(field.length, value);
    }

    bool DecimalNumber(size_t& n, size_t limit, double& value) const
    {
        std::string text;
        const size_t start = n;
        SkipDigits(n, limit);
        const size_t integerDigits = n - start;
        size_t fractionDigits = 0;
        if (n < limit && Peek(n) == '.') {
            // Steps over the point and remembers where the fraction starts, so its digits can be
            // counted.
            const size_t fraction = ++n;
            SkipDigits(n, limit);
            fractionDigits = n - fraction;
        }
        // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
        if (integerDigits + fractionDigits == 0)
            return false;
        // The end moves past the exponent only if it has digits, so "1e+" is cut back to "1".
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
        // Copied to narrow text because from_chars reads only char; it also ignores the locale, so
        // the point is always '.'.
        for (size_t i = start; i < end; ++i)
            text += static_cast<char>(Peek(i));
        n = end;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars leaves value unchanged when the number is out of range, so the result is
        // chosen here: "1e400" becomes infinity and "1e-400" becomes 0.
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
        // Counts places from the first nonzero digit to the point: "123.4" gives 3 and "0.001"
        // gives -2. A mantissa of zeros stays at 0.
        if (first != std::string::npos)
            magnitude = first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
        if (e != std::string::npos) {
            long long shift = 0;
            const char* begin = text.data() + e + 1;
            const auto result = std::from_chars(begin, text.data() + text.size(), shift);
            // An exponent too long even for long long is replaced by 2^40 with its sign. That is
            // far outside a double's range, yet small enough to add to the mantissa's places
            // without overflow.
            if (result.ec == std::errc::result_out_of_range)
                shift = *begin == '-' ? -(1LL << 40) : (1LL << 40);
            magnitude += std::clamp(shift, -(1LL << 40), 1LL << 40);
        }
        return magnitude;
    }

    bool Word(const Field& field, bool wideTarget)
    {
        size_t n = 0;
        // Peek's 0 ends the word at the end of the input. Directive has already skipped spaces and
        // checked for the end, so at least one character is taken.
        while (n < field.width && Peek(n) != 0 && !IsSpace(Peek(n)))
            ++n;
        return StoreText(field, wideTarget, n);
    }

    // Exactly width characters (default one), no terminator; each converted on its own so the
    // count written is the count read.
    static size_t CharacterCount(const Field& field) { return field.width == SIZE_MAX ? 1 : field.width; }

    bool Characters(const Field& field, bool wideTarget)
    {
        const size_t count = CharacterCount(field);
        // Directive has made sure that count characters remain, so source is never shorter and the
        // loops below can index it freely.
        const auto source = m_text.substr(m_pos, count);
        m_pos += count;
        if (field.suppress)
            return true;
        if (wideTarget) {
            wchar_t* out = m_args.WideBuffer();
            if (!out)
                return false;
            for (size_t i = 0; i < count; ++i) {
                if constexpr (kWide)
                    out[i] = source[i];
                else
                    out[i] = FromWindows1252(source.substr(i, 1))[0];
            }
        } else {
            char* out = m_args.NarrowBuffer();
            if (!out)
                return false;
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
        // A ']' in first place, also after '^', belongs to the set instead of closing it: "[]a]"
        // accepts ']' and 'a'.
        const CharT* first = p;
        while (*p && (*p != ']' || p == first)) {
            const char32_t low = Unit(*p);
            // A '-' forms a range only with a character after it other than ']', so "[a-]" accepts
            // 'a' and '-'.
            if (p[1] == '-' && p[2] && p[2] != ']') {
                const char32_t high = Unit(p[2]);
                // Ordering the ends makes "z-a" mean the same as "a-z".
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
        // The bounds test is essential for negated sets: Peek gives 0 past the end, "[^,]" accepts
        // 0, and the loop would run on beyond the text.
        while (n < field.width && m_pos + n < m_text.size() && set.Contains(Peek(n)))
            ++n;
        // A set must match at least one character, unlike a white-space run in the format.
        if (n == 0)
            return false;
        return StoreText(field, IsWideArgument(field.length, false, kWide), n);
    }

    // Stores n input characters and a terminator. Wide input into a narrow buffer is written as
    // Windows-1252, one byte per character, so the width still bounds what is written.
    bool StoreText(const Field& field, bool wideTarget, size_t n)
    {
        const auto token = m_text.substr(m_pos, n);
        // The input is consumed even for a suppressed field, which then returns before asking for
        // a buffer.
        m_pos += n;
        if (field.suppress)
            return true;
        if (wideTarget) {
            std::wstring text;
            if constexpr (kWide)
                text = token;
            else
                text = FromUtf8OrWindows1252(token);
            wchar_t* out = m_args.WideBuffer();
            if (!out)
                return false;
            std::copy(text.begin(), text.end(), out);
            // The terminator goes after the converted text, whose length may differ from n.
            out[text.size()] = 0;
        } else {
            std::string text;
            if constexpr (kWide)
                text = ToWindows1252(token);
            else
                text = token;
            char* out = m_args.NarrowBuffer();
            if (!out)
                return false;
            std::copy(text.begin(), text.end(), out);
            // The buffer needs room for the terminator on top of the width: "%4s" on "abcdef"
            // writes 4 characters and a 0, so 5 bytes.
            out[text.size()] = 0;
        }
        return true;
    }

    std::basic_string_view<CharT> m_text;
    size_t m_pos = 0;            // characters consumed
    Source& m_args;
    int m_assigned = 0;
    bool m_converted = false;    // a conversion (assigned or suppressed) has completed
};

template <class CharT>
int ScanWith(const CharT* text, const CharT* format, va_list args)
{
    if (!text || !format)
        return -1;
    va_list copy;
    // A va_list parameter may have become a pointer, as on x86-64 Linux, and would not bind to the
    // reference VarArgs holds. The copy is a true va_list and also leaves the caller's list where
    // it was.
    va_copy(copy, args);
    VarArgs targets(copy);
    const int result = Scanner<CharT, VarArgs>(text, targets).Run(format);
    // Each va_copy needs its va_end, so the result waits in a local until the copy is released.
    va_end(copy);
    return result;
}

template <class CharT>
int ScanTagged(const CharT* text, const CharT* format, const ScanTarget* targets, size_t count)
{
    if (!text || !format)
        return -1;
    TaggedTargets source(targets, count);
    const int result = Scanner<CharT, TaggedTargets>(text, source).Run(format);
    // Reported after the scan without changing the result, so fields stored before the mismatch
    // still count. Targets left over because the format has fewer conversions are not reported.
    if (source.Mismatched())
        DebugOutput(L"platform::Scan: the targets do not fit the format \"" + format_detail::DiagnosticText(format) + L"\"");
    return result;
}

}  // namespace

int ScanV(const wchar_t* text, const wchar_t* format, va_list args) { return ScanWith(text, format, args); }
int ScanV(const char* text, const char* format, va_list args) { return ScanWith(text, format, args); }

namespace format_detail {

// These plain overloads give callers an entry point while the templates stay inside the unnamed
// namespace.
int ScanArguments(const wchar_t* text, const wchar_t* format, const ScanTarget* targets, size_t count)
{
    return ScanTagged(text, format, targets, count);
}

int ScanArguments(const char* text, const char* format, const ScanTarget* targets, size_t count)
{
    return ScanTagged(text, format, targets, count);
}

}  // namespace format_detail
}  // namespace platform
