/*
 * Checks the conversions between wide text and UTF-16, UTF-8 and Windows-1252, and the ASCII-only
 * case functions. Wide text is expected to hold one whole code point per wchar_t, as on Linux,
 * though surrogate pairs inside it are understood too. Malformed input is replaced and not
 * rejected: the Unicode conversions insert U+FFFD, and the Windows-1252 writer a question mark.
 * The tables fix how many replacements each kind of damage gives.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace platform;

TEST(Text, Utf16JoinsAndSplitsSurrogatePairs)
{
    const std::wstring wide = L"A\U0001F600\u00E9\U0010FFFF";
    const std::u16string utf16 = u"A\xD83D\xDE00\u00E9\xDBFF\xDFFF";
    EXPECT_EQ(ToUtf16(wide), utf16);
    EXPECT_EQ(FromUtf16(utf16), wide);
}

TEST(Text, UnpairedUtf16SurrogatesBecomeReplacementCharacters)
{
    struct Case { std::u16string in; std::wstring out; };
    // In the last case the first high half has no partner and is replaced alone; the second must
    // still join with the low half after it.
    const Case cases[] = {
        {u"a\xD83D", L"a\uFFFD"},
        {u"\xDE00x", L"\uFFFDx"},
        {u"\xD83Dx", L"\uFFFDx"},
        {u"\xD83D\xD83D\xDE00", L"\uFFFD\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.out));
        EXPECT_EQ(FromUtf16(c.in), c.out);
    }
}

TEST(Text, WideTextHoldingUtf16UnitsIsJoinedNotDoubled)
{
    const std::wstring pair{wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(ToUtf16(pair), u"\xD83D\xDE00");
    EXPECT_EQ(ToUtf8(pair), "\xF0\x9F\x98\x80");
    EXPECT_EQ(ToUtf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
    // 0x110000 is one past the last code point, so it cannot be written as a surrogate pair.
    EXPECT_EQ(ToUtf16(std::wstring(1, wchar_t(0x110000))), u"\xFFFD");
}

TEST(Text, Utf8RoundTripsEveryPlane)
{
    // The code points at the end sit on both sides of each length change: 7F and 80, 7FF and 800,
    // FFFF and 10000 are where UTF-8 goes to two, three and four bytes.
    const std::wstring wide = L"Gr\u00FC\u00DFe \u20AC \U0001F600 \u007F\u0080\u07FF\u0800\uFFFF\U00010000";
    const std::string utf8 = ToUtf8(wide);
    // Fixed bytes are needed besides the round trip, which two matching mistakes would pass.
    EXPECT_EQ(ToUtf8(L"\u20AC"), "\xE2\x82\xAC");
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(FromUtf8(utf8), wide);
}

TEST(Text, InvalidUtf8GivesOneReplacementPerMaximalBadRun)
{
    struct Case { std::string in; std::wstring out; };
    // Bytes that begin a valid sequence count as one run, so E2 82 gives one replacement. C0
    // cannot begin any sequence, ED accepts no A0 after it and F4 no 90, so there each byte is
    // replaced by itself. The literal "a\x80" "b" is split because b would otherwise be read as a
    // hex digit.
    const Case cases[] = {
        {"\xC3", L"\uFFFD"},                          // truncated two-byte sequence
        {"\xE2\x82", L"\uFFFD"},                      // truncated euro sign
        {"a\x80" "b", L"a\uFFFDb"},                   // stray continuation byte
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                // overlong '/'
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},      // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},   // past U+10FFFF
        {"\xFF", L"\uFFFD"},
        {"\xE2\x82x", L"\uFFFDx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_FALSE(IsValidUtf8(c.in));
        EXPECT_EQ(FromUtf8(c.in), c.out);
    }
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("plain"));
}

// Long ASCII runs are checked a word at a time: a bad or good sequence at every offset around
// the word edges must still be seen.
TEST(Text, Utf8ValidityHoldsAtEveryOffsetOfALongAsciiRun)
{
    const std::string ascii(40, 'x');
    // The upper bound is included, so the sequence is also placed at the very end, where E2 82 is
    // cut off by the end of the text and not by an 'x'.
    for (size_t at = 0; at <= ascii.size(); ++at) {
        SCOPED_TRACE(at);
        std::string bad = ascii;
        bad.insert(at, "\xE2\x82");
        EXPECT_FALSE(IsValidUtf8(bad));
        std::string stray = ascii;
        stray.insert(at, "\x80");
        EXPECT_FALSE(IsValidUtf8(stray));
        std::string good = ascii;
        good.insert(at, "\xE2\x82\xAC");
        EXPECT_TRUE(IsValidUtf8(good));
        // Takes the ASCII part before the insertion, which checks each length from 0 to 40 and so
        // each possible remainder after the last whole word.
        EXPECT_TRUE(IsValidUtf8(std::string_view(good).substr(0, at)));
    }
}

TEST(Text, Windows1252MapsTheWholeHighControlRange)
{
    // Indexed by byte minus 0x80. The bytes 81, 8D, 8F, 90 and 9D have no character assigned and
    // map to the control code of the same value, so that they survive a round trip.
    const wchar_t expected[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    for (int b = 0x80; b <= 0x9F; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::wstring wide = FromWindows1252(byte);
        ASSERT_EQ(wide.size(), 1u);
        EXPECT_EQ(wide[0], expected[b - 0x80]);
        EXPECT_EQ(ToWindows1252(wide), byte);
    }
}

TEST(Text, Windows1252RoundTripsEveryByte)
{
    std::string all;
    // The counter is an int because an unsigned char would wrap at 255 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::wstring wide = FromWindows1252(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(ToWindows1252(wide), all);
    EXPECT_EQ(wide[0xB5], L'\u00B5');
    EXPECT_EQ(wide[0xE9], L'\u00E9');
}

TEST(Text, Windows1252WritesUnmappableCharactersAsQuestionMarks)
{
    EXPECT_EQ(ToWindows1252(L"\u00B5m \u20AC"), "\xB5m \x80");
    EXPECT_EQ(ToWindows1252(L"\u4E2D\u0080\u0100"), "???");   // U+0080 has no byte: 0x80 is the euro sign
    // One character gives one question mark, whether it is held as a single code point or, as in
    // the next check, as two surrogates.
    EXPECT_EQ(ToWindows1252(L"a\U0001F600b"), "a?b");
    EXPECT_EQ(ToWindows1252(std::wstring{L'x', wchar_t(0xD83D), wchar_t(0xDE00)}), "x?");
}

TEST(Text, AsciiCaseLeavesOtherCharactersAlone)
{
    EXPECT_EQ(ToUpperAscii(L"abc xyz \u00E4\u00E9 09"), L"ABC XYZ \u00E4\u00E9 09");
    EXPECT_EQ(ToLowerAscii(L"ABC XYZ \u00C4\u00C9 09"), L"abc xyz \u00C4\u00C9 09");
    EXPECT_TRUE(EqualsNoCaseAscii(L"Scripts\\Init.FS", L"scripts\\init.fs"));
    // These two differ by 0x20, just like an ASCII letter pair, yet lie outside ASCII and must
    // stay different.
    EXPECT_FALSE(EqualsNoCaseAscii(L"\u00E9", L"\u00C9"));
    EXPECT_FALSE(EqualsNoCaseAscii(L"abc", L"abcd"));
    // '[' is 0x5B and '{' is 0x7B, so a comparison that merely ignored the 0x20 bit would call
    // them equal.
    EXPECT_FALSE(EqualsNoCaseAscii(L"[", L"{"));
}

TEST(Utf16Cut, NeverEndsInHalfASurrogatePair)
{
    const std::wstring text = L"ab\U0001F600c";   // units: a b D83D DE00 c
    EXPECT_EQ(platform::ToUtf16Cut(text, 10), u"ab\U0001F600c");
    // The limit counts UTF-16 units: two letters and one pair fill 4 exactly, while a limit of 3
    // would split the pair.
    EXPECT_EQ(platform::ToUtf16Cut(text, 4), u"ab\U0001F600");
    EXPECT_EQ(platform::ToUtf16Cut(text, 3), u"ab") << "the high half alone is dropped";
    EXPECT_EQ(platform::ToUtf16Cut(text, 0), u"");
}
