/*
 * Converts between wide text, UTF-16, UTF-8 and Windows-1252, and offers ASCII-only case handling.
 * Wide text is treated as one code point per element, though surrogate pairs in it are joined on
 * the way out. Conversions from wide text to the other encodings share NextCodePoint, while
 * reading and validating UTF-8 share DecodeUtf8, so both agree on what is well-formed. Bad input
 * does not stop a conversion: it becomes U+FFFD, or '?' in Windows-1252.
 */
#include "platform/Text.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Reads one code point from wide text. A high/low surrogate pair (text that came in as UTF-16
// code units) is joined; lone surrogates and values past U+10FFFF become U+FFFD.
char32_t NextCodePoint(std::wstring_view text, size_t& i)
{
    const auto c = static_cast<char32_t>(text[i++]);
    // The cast to an unsigned type turns a negative wchar_t into a huge value, which is caught
    // here too.
    if (c > kMaxCodePoint)
        return kReplacement;
    if (!IsSurrogate(c))
        return c;
    // A high surrogate without a low one after it consumes only itself, so the next element is
    // still read in its own right. For D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(static_cast<char32_t>(text[i]))) {
        const auto low = static_cast<char32_t>(text[i++]);
        return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacement;
}

// Decodes one UTF-8 sequence starting at i. On an ill-formed sequence returns false and advances
// past its maximal well-formed prefix (at least one byte), so each bad run yields one U+FFFD.
bool DecodeUtf8(std::string_view text, size_t& i, char32_t& out)
{
    const auto lead = static_cast<uint8_t>(text[i++]);
    if (lead < 0x80) {
        out = lead;
        return true;
    }
    int trail = 0;
    // The range allowed for the next trailing byte. Some lead bytes narrow it for the first
    // trailing byte only; the loop then restores 80..BF.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    char32_t value = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII. They end in
    // the final else, as do stray trailing bytes and leads above F4, with just the one byte
    // consumed.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;   // no overlong forms
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // nothing past U+10FFFF
    } else {
        return false;
    }
    for (int k = 0; k < trail; ++k) {
        if (i >= text.size())
            return false;
        const auto b = static_cast<uint8_t>(text[i]);
        // The offending byte is not consumed, since it may start a sequence of its own: E2 82 41
        // fails after two bytes, and 41 is then read as 'A'.
        if (b < low || b > high)
            return false;
        // Each trailing byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (b & 0x3F);
        ++i;
        low = 0x80;
        high = 0xBF;
    }
    out = value;
    return true;
}

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes map to the C1 control of the same value.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code points 80..9F do not pass straight through, because those byte values belong to the table.
// U+20AC is found at index 0 and gives byte 0x80, while U+0080 is not in the table and gives '?'.
char To1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (size_t k = 0; k < kHigh1252.size(); ++k) {
        if (kHigh1252[k] == c)
            return static_cast<char>(0x80 + k);
    }
    return '?';
}

wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

std::u16string ToUtf16(std::wstring_view text)
{
    std::u16string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (c >= 0x10000) {
            // The 20 bits left after subtracting 0x10000 are split into two halves of ten: U+1F600
            // leaves 0xF600, which gives D83D and DE00.
            result += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(c);
        }
    }
    return result;
}

std::wstring FromUtf16(std::u16string_view text)
{
    std::wstring result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (!IsSurrogate(c)) {
            result += static_cast<wchar_t>(c);
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Storing the joined value in one element relies on a wchar_t wider than 16 bits.
            result += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            result += static_cast<wchar_t>(kReplacement);
        }
    }
    return result;
}

// NextCodePoint returns neither surrogates nor values past U+10FFFF, so the output is well-formed
// for any input. U+20AC takes the three-byte branch and becomes E2 82 AC.
std::string ToUtf8(std::wstring_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else if (c < 0x800) {
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            result += static_cast<char>(0xE0 | (c >> 12));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (c >> 18));
            result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return result;
}

std::wstring FromUtf8(std::string_view text)
{
    std::wstring result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = 0;
        // DecodeUtf8 advances i even when it fails, so the loop always ends.
        result += static_cast<wchar_t>(DecodeUtf8(text, i, c) ? c : kReplacement);
    }
    return result;
}

bool IsValidUtf8(std::string_view text)
{
    // Documents are mostly ASCII: eight bytes without a high bit are skipped at once.
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    for (size_t i = 0; i < text.size();) {
        if (text.size() - i >= sizeof(uint64_t)) {
            uint64_t word = 0;
            // Copying avoids an unaligned read, and byte order does not matter to a mask that is
            // the same in every byte. A word with a high bit set falls through to decode one code
            // point, after which the word test resumes from the new position.
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & kHighBits) == 0) {
                i += sizeof word;
                continue;
            }
        }
        char32_t c = 0;
        if (!DecodeUtf8(text, i, c))
            return false;
    }
    return true;
}

// Writes exactly one byte per code point read, so a joined surrogate pair yields a single '?'.
std::string ToWindows1252(std::wstring_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        result += To1252(NextCodePoint(text, i));
    return result;
}

std::wstring FromWindows1252(std::string_view text)
{
    std::wstring result;
    result.reserve(text.size());
    for (const char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        result += (b >= 0x80 && b <= 0x9F) ? static_cast<wchar_t>(kHigh1252[b - 0x80]) : static_cast<wchar_t>(b);
    }
    return result;
}

// The choice is made for the whole text: one ill-formed sequence makes all of it Windows-1252. A
// lone E9 is not valid UTF-8 and so becomes U+00E9, while pure ASCII reads the same either way.
std::wstring FromUtf8OrWindows1252(std::string_view text)
{
    return IsValidUtf8(text) ? FromUtf8(text) : FromWindows1252(text);
}

std::wstring ToUpperAscii(std::wstring_view text)
{
    std::wstring result(text);
    for (auto& c : result)
        c = AsciiUpper(c);
    return result;
}

std::wstring ToLowerAscii(std::wstring_view text)
{
    std::wstring result(text);
    for (auto& c : result)
        c = AsciiLower(c);
    return result;
}

bool EqualsNoCaseAscii(std::wstring_view a, std::wstring_view b)
{
    // ASCII folding never changes the length, so texts of different sizes cannot match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

std::u16string ToUtf16Cut(std::wstring_view text, size_t maxUnits)
{
    std::u16string units = ToUtf16(text);
    if (units.size() > maxUnits) {
        size_t keep = maxUnits;
        // ToUtf16 emits high surrogates only as part of a pair, so one at the end of the kept part
        // has lost its partner and is dropped as well. 'A' followed by U+1F600 is three units; cut
        // to 2, only 'A' remains.
        if (keep > 0 && units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF)
            --keep;
        units.resize(keep);
    }
    return units;
}

}  // namespace platform
