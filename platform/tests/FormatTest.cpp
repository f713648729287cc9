/*
 * Compares the output of printf-style Format and FormatV and the results of scanf-style Scan with
 * literal expectations. WideCases formats its rows at the moment it is called, so the same table
 * can be built under the C locale and again under a German one and then compared row by row. Scan
 * targets are often preset to a sentinel or followed by a guard value, which exposes a store that
 * must not happen. The process locale and the debug output sink are global, so small scope objects
 * change them and their destructors reset them, also when a test ends early.
 */
#include "platform/Format.h"

#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdarg>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using platform::Format;
using platform::Scan;

namespace {

// Holds finished text rather than arguments, so the locale in force while a row is built decides
// what the row tests. The format is kept to name the row in a failure message.
struct Row {
    std::wstring format;
    std::wstring expected;
    std::wstring actual;
    std::wstring throughVaList;   // the same arguments given to FormatV
};

// Goes through real C variadic passing, so FormatV gets a bare va_list with no argument types and
// has to rely on the format alone. The result is stored first because va_end must run before the
// return.
std::wstring FormatThroughVaList(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring result = platform::FormatV(format, args);
    va_end(args);
    return result;
}

// The arguments are taken by value, so string literals decay to pointers and the same values can
// be passed on twice. The expected text comes first, before the format.
template <class... Args>
Row Case(const wchar_t* expected, const wchar_t* format, Args... args)
{
    return {format, expected, Format(format, args...), FormatThroughVaList(format, args...)};
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The sign bit, all exponent bits and the top fraction bit are set, which makes a negative quiet
// NaN. The table expects -1.#IND for it, but 1.#QNAN for the positive kNaN.
const double kIndefinite = std::bit_cast<double>(uint64_t{0xFFF8000000000000});   // what 0.0/0.0 gives on x86

// Formats all rows on each call, so a caller that wants another locale must set it before calling.
// Rounding example: 2.675 to 17 digits is 2.6749999999999998, so %.2f gives 2.67, while the exact
// tie 2.5 goes up to 3 with %.0f. With %g, 999999.5 rounds to 1.00000e+006 at six digits; exponent
// 6 is no longer below the precision, so the exponent style is used and the zeros are dropped.
std::vector<Row> WideCases()
{
    return {
        // Exponents have three digits.
        Case(L"1.00000000e+002", L"%0.8e", 100.0),
        Case(L"2e+015", L"%g", 2e15),
        Case(L"2.00E+015", L"%.2E", 2e15),
        Case(L"1e-005", L"%g", 1e-5),
        Case(L"1.e+002", L"%#.0e", 100.0),
        Case(L"0.000000e+000", L"%e", 0.0),
        Case(L"-1.234568e+003", L"%e", -1234.5678),
        Case(L"5e-300", L"%.0e", 5e-300),
        Case(L"1.797693e+308", L"%e", 1.7976931348623157e308),
        Case(L"1E-010", L"%G", 1e-10),
        // %g chooses between the styles on the rounded exponent and drops trailing zeros.
        Case(L"0.5", L"%g", 0.5),
        Case(L"0.0001", L"%g", 0.0001),
        Case(L"0.000123", L"%.3g", 0.0001234),
        Case(L"123456", L"%g", 123456.0),
        Case(L"1.23457e+006", L"%g", 1234567.0),
        Case(L"1e+006", L"%g", 999999.5),
        Case(L"100000", L"%g", 100000.0),
        Case(L"0", L"%g", 0.0),
        Case(L"1.00000", L"%#g", 1.0),
        Case(L"3", L"%.0g", 3.2),
        // %f; rounding is half away from zero on the decimal digits, past 17 digits zeros.
        Case(L"3.141590", L"%f", 3.14159),
        Case(L"2.67", L"%.2f", 2.675),
        Case(L"3", L"%.0f", 2.5),
        Case(L"1", L"%.0f", 0.5),
        Case(L"0.3", L"%.1f", 0.25),
        Case(L"0.0", L"%.1f", 0.04),
        Case(L"10.0", L"%.1f", 9.96),
        Case(L"0.10000000000000001000", L"%.20f", 0.1),
        Case(L"1.", L"%#.0f", 1.0),
        Case(L"-0.000000", L"%f", -0.0),
        Case(L"1000000000000000000000.000000", L"%f", 1e21),
        Case(L"1.5", L"%Lg", 1.5L),
        Case(L"2.5", L"%lg", 2.5),
        // Flags, width and precision, also from arguments.
        Case(L"    -1.500", L"%10.3f", -1.5),
        Case(L"1.5       |", L"%-10.1f|", 1.5),
        Case(L"+1.000000", L"%+f", 1.0),
        Case(L" 1.000000", L"% f", 1.0),
        Case(L"-000003.14", L"%010.2f", -3.14159),
        Case(L"+0001e+003", L"%+010.0e", 1000.0),
        Case(L"    3.14", L"%*.*f", 8, 2, 3.14159),
        Case(L"42   |", L"%-*d|", 5, 42),
        Case(L"42   |", L"%*d|", -5, 42),
        Case(L"1.500000", L"%.*f", -1, 1.5),
        // Hexadecimal floating point.
        Case(L"0x1.0000000000000p+0", L"%a", 1.0),
        Case(L"0x1.00p+0", L"%.2a", 1.0),
        Case(L"-0X1.4000000000000P+1", L"%A", -2.5),
        Case(L"0x1.8p-2", L"%.1a", 0.375),
        Case(L"0x0.0000000000000p+0", L"%a", 0.0),
        // Infinity and NaN as the Windows runtime prints them.
        Case(L"1.#INF00", L"%f", kInf),
        Case(L"1.#INF00e+000", L"%e", kInf),
        Case(L"1.#INF", L"%g", kInf),
        Case(L"-1.#INF", L"%g", -kInf),
        Case(L"    1.#INF", L"%10g", kInf),
        Case(L"1.#QNAN", L"%g", kNaN),
        Case(L"1.#QNAN0", L"%f", kNaN),
        Case(L"-1.#IND", L"%g", kIndefinite),
        Case(L"-1.#IND00", L"%f", kIndefinite),
        Case(L"1.#J", L"%.2f", kInf),
        Case(L"1", L"%.0f", kInf),
        Case(L"1.#INF", L"%a", kInf),
        // Integers and their length prefixes.
        Case(L"-42", L"%d", -42),
        Case(L"42", L"%i", 42),
        Case(L"   42|42   |", L"%5d|%-5d|", 42, 42),
        Case(L"-0042", L"%05d", -42),
        Case(L"+5 5", L"%+d% d", 5, 5),
        Case(L"007", L"%.3d", 7),
        Case(L"", L"%.0d", 0),
        Case(L"     007", L"%08.3d", 7),
        Case(L"4294967295", L"%u", -1),
        Case(L"ff FF 0xff 0XFF 0", L"%x %X %#x %#X %#x", 255, 255, 255, 255, 0),
        Case(L"10 010 0", L"%o %#o %#o", 8, 8, 0),
        Case(L"-9223372036854775808", L"%I64d", std::numeric_limits<int64_t>::min()),
        Case(L"18446744073709551615", L"%I64u", std::numeric_limits<uint64_t>::max()),
        Case(L"123456789abcdef", L"%llx", 0x123456789abcdefLL),
        Case(L"-5", L"%I32d", -5),
        Case(L"-7", L"%Id", ptrdiff_t{-7}),
        Case(L"12345678901", L"%Iu", size_t{12345678901}),
        Case(L"12345678901", L"%zu", size_t{12345678901}),
        Case(L"-12345678901", L"%jd", intmax_t{-12345678901}),
        Case(L"-3", L"%td", ptrdiff_t{-3}),
        Case(L"4464", L"%hd", 70000),
        Case(L"65535", L"%hu", -1),
        Case(L"44", L"%hhd", 300),
        Case(L"-5", L"%ld", -5L),
        Case(L"1", L"%lx", 0x100000001L),   // long is 32 bits on Windows
        Case(L"000000000012FF7C", L"%p", reinterpret_cast<void*>(0x12FF7C)),
        // Text: %s and %c are wide in a wide format.
        Case(L"wide", L"%s", L"wide"),
        Case(L"narrow", L"%S", "narrow"),
        Case(L"narrow", L"%hs", "narrow"),
        Case(L"wide wide", L"%ls %ws", L"wide", L"wide"),
        Case(L"(null)", L"%s", static_cast<const wchar_t*>(nullptr)),
        Case(L"(null)", L"%S", static_cast<const char*>(nullptr)),
        Case(L"abc", L"%.3s", L"abcdef"),
        Case(L"abc", L"%.3S", "abcdef"),
        Case(L"ab    |    ab", L"%-6s|%6s", L"ab", L"ab"),
        Case(L"000ab", L"%05s", L"ab"),
        Case(L"caf\u00E9 caf\u00E9", L"%S %S", "caf\xC3\xA9", "caf\xE9"),   // UTF-8, else Windows-1252
        Case(L"x\u00E9yzw", L"%c%c%hc%C%lc", L'x', L'\u00E9', 'y', 'z', L'w'),
        Case(L"  a", L"%3c", L'a'),
        // Everything else.
        Case(L"100% done", L"100%% done"),
        Case(L"%y", L"%y"),
        Case(L"50 %", L"%d %", 50),
        Case(L"\u00FCber 1.5", L"\u00FCber %g", 1.5),
    };
}

// Uses EXPECT, so one wrong row does not hide the ones after it. The format is printed because all
// rows fail at the same source line.
void ExpectAllRows(const std::vector<Row>& rows)
{
    for (const auto& row : rows) {
        EXPECT_EQ(row.actual, row.expected) << "format: " << testing::PrintToString(row.format);
        EXPECT_EQ(row.throughVaList, row.expected) << "FormatV, format: " << testing::PrintToString(row.format);
    }
}

// Sets a process locale for one test and puts the C locale back.
class ProcessLocale {
public:
    // setlocale returns null and leaves the locale as it was when the name is not installed, so
    // callers must look at ok() before relying on it.
    explicit ProcessLocale(const char* name) : m_ok(std::setlocale(LC_ALL, name) != nullptr) {}
    // Goes back to "C", not to whatever was set before, so two of these must not be nested.
    ~ProcessLocale() { std::setlocale(LC_ALL, "C"); }
    // A copy would reset the locale when it is destroyed, while the first object is still in use.
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

}  // namespace

TEST(Format, WritesWindowsRuntimeOutputInTheCLocale)
{
    ExpectAllRows(WideCases());
}

TEST(Format, IgnoresAGermanProcessLocale)
{
    // Must be built before the locale changes, because it is the baseline for the comparison
    // below.
    const std::vector<Row> inC = WideCases();
    ProcessLocale german("de_DE.UTF-8");
    if (!german.ok())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // Without this a locale that also uses a point would let the test pass and prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");   // the locale is really in effect
    const std::vector<Row> inGerman = WideCases();
    // The loop below indexes both tables with one counter, so a size mismatch has to end the test
    // here.
    ASSERT_EQ(inGerman.size(), inC.size());
    ExpectAllRows(inGerman);
    for (size_t i = 0; i < inC.size(); ++i)
        EXPECT_EQ(inGerman[i].actual, inC[i].actual) << testing::PrintToString(inC[i].format);
    EXPECT_EQ(Format("%g", 0.5), "0.5");
}

// In a narrow format %s and %hs take char text, while %S and %ls take wide text, which is written
// as UTF-8.
TEST(Format, NarrowFormatTakesNarrowSAndWideS)
{
    EXPECT_EQ(Format("%s|%S|%ls|%hs", "n", L"w", L"w", "n"), "n|w|w|n");
    EXPECT_EQ(Format("%ls", L"caf\u00E9"), "caf\xC3\xA9");
    // The accented letter needs two bytes, numbers 4 and 5. A limit of 4 would cut it in half, so
    // it is left out and three bytes remain.
    EXPECT_EQ(Format("%.4ls|", L"caf\u00E9"), "caf|");   // precision counts bytes, a character is never split
    EXPECT_EQ(Format("%c%C%lc", 'a', L'b', L'c'), "abc");
    EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(Format("%0.8e %g %I64d", 100.0, 1e-5, int64_t{-1}), "1.00000000e+002 1e-005 -1");
}

TEST(Format, NeverWritesThroughPercentN)
{
    int count = 123;
    // The 7 reaches %d, which shows that %n still uses up its own argument even though it stores
    // and prints nothing.
    EXPECT_EQ(Format(L"ab%n%d", &count, 7), L"ab7");
    EXPECT_EQ(count, 123);
}

TEST(Format, PrecisionBoundsAnUnterminatedString)
{
    // The arrays are exactly as long as the precision, so the length must be found by a bounded
    // search and not by looking for a terminator first.
    const char bytes[3] = {'a', 'b', 'c'};   // no terminator: reading past it would be caught
    const wchar_t wide[2] = {L'x', L'y'};
    EXPECT_EQ(Format("%.3s", bytes), "abc");
    EXPECT_EQ(Format(L"%.3S", bytes), L"abc");
    EXPECT_EQ(Format(L"%.2s", wide), L"xy");
}

TEST(Format, KeepsHugeWidthsAndPrecisionsBounded)
{
    // The expected size is the two characters of "1." plus 512 decimals, so a precision of 1000 is
    // cut to 512.
    EXPECT_EQ(Format(L"%.1000f", 1.0).size(), 2u + 512u);
    // A width of 2^30 is cut to 2^20, which limits the text to 1048576 characters.
    EXPECT_EQ(Format(L"%*d", 1 << 30, 1).size(), size_t{1} << 20);
    // This width does not fit in 64 bits, so reading its digits must stop at the limit instead of
    // wrapping round to some small number.
    EXPECT_EQ(Format(L"%99999999999999999999d", 1).size(), size_t{1} << 20);
}

TEST(Format, NullFormatGivesEmptyText)
{
    // The casts choose between the wide and the narrow overload, which a plain nullptr could not
    // do.
    EXPECT_EQ(Format(static_cast<const wchar_t*>(nullptr)), L"");
    EXPECT_EQ(Format(static_cast<const char*>(nullptr)), "");
}

// ---------------------------------------------------------------------------------------------

TEST(Scan, ReadsIntegersWithWidthsAndBases)
{
    struct Case { const wchar_t* text; const wchar_t* format; int result; int value; };
    // Differs from all expected values in the table, so an untouched target can be told from one
    // that was given 0.
    const int unset = -999;
    // A result of 0 means that the text did not match, and -1 that the input ended before the
    // first conversion, also when only white space was left. In "0xg" the 0 counts as a number
    // although no hexadecimal digit follows the x. 4294967295 read with %u sets all 32 bits, which
    // reads as -1 in an int.
    const Case cases[] = {
        {L"42", L"%d", 1, 42},
        {L"  -17", L"%d", 1, -17},
        {L"+8", L"%d", 1, 8},
        {L"ff", L"%x", 1, 255},
        {L"0xff", L"%x", 1, 255},
        {L"0XFF", L"%X", 1, 255},
        {L"0xg", L"%x", 1, 0},
        {L"017", L"%o", 1, 15},
        {L"0x1A", L"%i", 1, 26},
        {L"017", L"%i", 1, 15},
        {L"-12", L"%i", 1, -12},
        {L"12345", L"%3d", 1, 123},
        {L"4294967295", L"%u", 1, -1},
        {L"a=5", L"a=%d", 1, 5},
        {L"a = 5", L"a =%d", 1, 5},
        {L"b=5", L"a=%d", 0, unset},
        {L"abc", L"%d", 0, unset},
        {L"-", L"%d", 0, unset},
        {L"", L"%d", -1, unset},
        {L"   ", L"%d", -1, unset},
        {L"", L"a%d", -1, unset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text) + L" / " + c.format));
        // Reset for each case, otherwise a value stored by an earlier case could pass for a fresh
        // one.
        int value = unset;
        EXPECT_EQ(Scan(c.text, c.format, &value), c.result);
        EXPECT_EQ(value, c.value);
    }
}

TEST(Scan, StoresIntegersInTheSizeTheLengthPrefixNames)
{
    signed char c = 0;
    short h = 0;
    // %ld is paired with int32_t and not with long, since the length prefix stands for 32 bits
    // here whatever size long has on the platform.
    int32_t l = 0;
    int64_t ll = 0;
    int64_t i64 = 0;
    size_t z = 0;
    EXPECT_EQ(Scan(L"-1 -2 -3 -4 9000000000 18", L"%hhd %hd %ld %lld %I64d %zu", &c, &h, &l, &ll, &i64, &z), 6);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(h, -2);
    EXPECT_EQ(l, -3);
    EXPECT_EQ(ll, -4);
    EXPECT_EQ(i64, 9000000000);
    EXPECT_EQ(z, 18u);

    // The guard lies directly behind the value, so an eight-byte store would overwrite the 77. The
    // number scanned needs more than 32 bits; only the guard is checked, not what ends up in
    // value.
    struct { int32_t value; int32_t guard; } pair{0, 77};   // %ld must not write past 32 bits
    EXPECT_EQ(Scan(L"123456789012", L"%ld", &pair.value), 1);
    EXPECT_EQ(pair.guard, 77);

    void* pointer = nullptr;
    EXPECT_EQ(Scan(L"000000000012FF7C", L"%p", &pointer), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 0x12FF7Cu);
}

TEST(Scan, ReadsFloatingPointWhateverTheLocale)
{
    struct Case { const wchar_t* text; const wchar_t* format; int result; double value; };
    const double unset = -999;
    // Scanning stops at the first character that cannot continue the number: "1,5" gives 1 even
    // where the comma is the decimal sign, "1e" gives 1, and %4lf takes just "1.23". Numbers out
    // of range still count as converted and become infinity or 0.
    const Case cases[] = {
        {L"1.5", L"%lf", 1, 1.5},
        {L"-2.5e3", L"%lf", 1, -2500},
        {L"1e+5", L"%le", 1, 1e5},
        {L"  3.25xyz", L"%lg", 1, 3.25},
        {L".5", L"%lf", 1, 0.5},
        {L"5.", L"%lf", 1, 5},
        {L"1,5", L"%lf", 1, 1},
        {L"1e", L"%lf", 1, 1},
        {L"1.23456", L"%4lf", 1, 1.23},
        {L"1e999", L"%lf", 1, kInf},
        {L"-1e999", L"%lf", 1, -kInf},
        {L"1e-999", L"%lf", 1, 0},
        {L"1.#INF", L"%lf", 1, kInf},
        {L"-1.#INF00e+000", L"%lf", 1, -kInf},
        {L"Infinity", L"%lf", 1, kInf},
        {L"abc", L"%lf", 0, unset},
        {L".", L"%lf", 0, unset},
        {L"", L"%lf", -1, unset},
    };
    // Kept in a lambda so that exactly the same checks run under both locales.
    auto check = [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(c.text) + L" / " + c.format));
            double value = unset;
            EXPECT_EQ(Scan(c.text, c.format, &value), c.result);
            EXPECT_EQ(value, c.value);
        }
        double nan = 0;
        EXPECT_EQ(Scan(L"1.#QNAN", L"%lf", &nan), 1);
        // NaN is unequal to itself, so it cannot be a row in the table, which compares with ==.
        EXPECT_TRUE(std::isnan(nan));
        float f = 0;
        long double ld = 0;
        // 0.25 and 0.125 are exact in binary, so they can be compared for equality in float and
        // long double.
        EXPECT_EQ(Scan("0.25 0.125", "%f %Lf", &f, &ld), 2);
        EXPECT_EQ(f, 0.25f);
        EXPECT_EQ(ld, 0.125L);
    };
    // Runs before the locale is changed, so the C locale is covered even where the German one is
    // missing and the rest is skipped.
    check();
    ProcessLocale german("de_DE.UTF-8");
    if (!german.ok())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    check();
}

TEST(Scan, SAndCFollowTheWideFormatRule)
{
    wchar_t first[16] = {};
    wchar_t second[16] = {};
    // One space in the format matches the run of two spaces in the text.
    EXPECT_EQ(Scan(L"hello  world", L"%s %s", first, second), 2);
    EXPECT_STREQ(first, L"hello");
    EXPECT_STREQ(second, L"world");

    char narrow[16] = {};
    char narrow2[16] = {};
    // U+4E2D has no Windows-1252 code, so a question mark is stored in its place. Each wide
    // character still takes one byte, which keeps the needed buffer size predictable.
    EXPECT_EQ(Scan(L"caf\u00E9 \u4E2Dx", L"%S %hs", narrow, narrow2), 2);
    EXPECT_STREQ(narrow, "caf\xE9");   // Windows-1252, one byte per character
    EXPECT_STREQ(narrow2, "?x");

    wchar_t fromNarrow[16] = {};
    // The opposite direction decodes UTF-8: the two bytes C3 A9 become the single character
    // U+00E9.
    EXPECT_EQ(Scan("caf\xC3\xA9", "%ls", fromNarrow), 1);
    EXPECT_STREQ(fromNarrow, L"caf\u00E9");
    char plain[16] = {};
    EXPECT_EQ(Scan("abc def", "%s", plain), 1);
    EXPECT_STREQ(plain, "abc");

    wchar_t c = 0;
    EXPECT_EQ(Scan(L" x", L"%c", &c), 1);   // %c does not skip white space
    EXPECT_EQ(c, L' ');
    char hc = 0;
    EXPECT_EQ(Scan(L"\u00B5", L"%hc", &hc), 1);
    EXPECT_EQ(hc, '\xB5');
}

TEST(Scan, WidthBoundsWhatIsStored)
{
    // A width of 3 needs room for four characters with %s, because the terminator is not part of
    // the width. The fill shows whether it was written.
    wchar_t buffer[4] = {L'#', L'#', L'#', L'#'};
    EXPECT_EQ(Scan(L"abcdef", L"%3s", buffer), 1);
    EXPECT_STREQ(buffer, L"abc");

    char chars[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(Scan("abcdef", "%3c", chars), 1);   // no terminator for %c
    // The length is given explicitly because the buffer has no terminator; the last '#' proves
    // that only three characters were stored.
    EXPECT_EQ(std::string(chars, 4), "abc#");
    // %3c needs all three characters, so input that ends after two gives -1 and not a partial
    // success.
    EXPECT_EQ(Scan("ab", "%3c", chars), -1);
}

TEST(Scan, ReadsCharacterSets)
{
    wchar_t word[16] = {};
    int number = 0;
    EXPECT_EQ(Scan(L"abc123", L"%[a-z]%d", word, &number), 2);
    EXPECT_STREQ(word, L"abc");
    EXPECT_EQ(number, 123);

    // The set stops in front of the comma without taking it, so the format has to match the comma
    // itself before %d.
    EXPECT_EQ(Scan(L"name, 5", L"%[^,], %d", word, &number), 2);
    EXPECT_STREQ(word, L"name");
    EXPECT_EQ(number, 5);

    // A closing bracket directly after the opening one belongs to the set, so the set is ']' and
    // 'a' and reading stops at 'b'.
    EXPECT_EQ(Scan(L"]]a]b", L"%[]a]", word), 1);
    EXPECT_STREQ(word, L"]]a]");

    // A set must match at least one character; no match is a failure and not an empty string.
    EXPECT_EQ(Scan(L"123", L"%[a-z]", word), 0);
    EXPECT_EQ(Scan(L"abc", L"%[a-z", word), 0);   // no closing bracket
}

TEST(Scan, CountsConsumedCharactersAndSuppressedFields)
{
    int a = 0;
    int b = 0;
    int consumed = 0;
    // %n is not counted in the result, hence 2. It stores 3: two digits and the space that the
    // format skipped.
    EXPECT_EQ(Scan(L"12 34", L"%d %n%d", &a, &consumed, &b), 2);
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(b, 34);

    // The star reads a number but neither stores nor counts it, and takes no argument, so &b
    // belongs to the second %d.
    EXPECT_EQ(Scan(L"1 2", L"%*d %d", &b), 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(Scan(L"5", L"%*d%d", &b), 0);   // input ended after a conversion: not EOF
    EXPECT_EQ(Scan(L"5", L"%d %d", &a, &b), 1);
    EXPECT_EQ(Scan(L"50%", L"%d%%", &a), 1);
    EXPECT_EQ(a, 50);
}

TEST(Scan, NullTextOrFormatIsEndOfInput)
{
    int value = 0;
    EXPECT_EQ(Scan(static_cast<const wchar_t*>(nullptr), L"%d", &value), -1);
    // The format is null here while the text is valid, so both arguments are covered.
    EXPECT_EQ(Scan("1", static_cast<const char*>(nullptr), &value), -1);
}

TEST(Scan, ReadsBackWhatFormatWrites)
{
    // Seventeen significant digits identify a double uniquely, so the value read back must be
    // equal and not just close. The infinities check that Scan accepts the spelling Format gives
    // them.
    for (const double value : {0.0, -1.5, 1e-300, 123456.789, 2e15, kInf, -kInf}) {
        SCOPED_TRACE(value);
        double back = 0;
        ASSERT_EQ(Scan(Format(L"%.17g", value).c_str(), L"%lf", &back), 1);
        EXPECT_EQ(back, value);
    }
}

// ---------------------------------------------------------------------------------------------
// A format known only at run time is checked as it is used.

namespace {

// Collects what the formatter reports on the debug output for the length of a test.
class ReportedLines {
public:
    ReportedLines()
    {
        // The sink keeps a pointer to this object, so the object must neither move nor die while
        // it is installed. Each line is copied into a string of its own, because a view does not
        // keep its text alive.
        platform::SetDebugOutputSinkForTesting([this](std::wstring_view line) { m_lines.emplace_back(line); });
    }
    // Replaces the sink before m_lines is destroyed, so that no later report reaches a dead
    // vector.
    ~ReportedLines() { platform::SetDebugOutputSinkForTesting({}); }
    ReportedLines(const ReportedLines&) = delete;
    ReportedLines& operator=(const ReportedLines&) = delete;
    const std::vector<std::wstring>& lines() const { return m_lines; }

private:
    std::vector<std::wstring> m_lines;
};

// A scoped enum does not convert to int by itself, and this one is a single byte wide, so it tests
// the conversion inside Format.
enum class Colour : uint8_t { Red = 3 };

}  // namespace

TEST(Format, RuntimeFormatWithWrongArgumentsNeverReadsThemAsSomethingElse)
{
    const wchar_t* text = L"text";
    using Call = std::wstring (*)(const wchar_t* format, const wchar_t* text);
    struct Case { const wchar_t* format; Call call; const wchar_t* expected; };
    // Each lambda fixes one argument list and gets the format as a parameter. They capture
    // nothing, which lets them convert to the plain function pointer in Case. An argument that is
    // missing or of the wrong kind prints as (null) for text and 0 for a number.
    const Case cases[] = {
        {L"%s|%d", [](const wchar_t* f, const wchar_t* t) { return Format(f, 5, t); }, L"(null)|0"},   // swapped
        {L"%d|%d", [](const wchar_t* f, const wchar_t* t) { return Format(f, 5, t); }, L"5|0"},        // a pointer for %d
        {L"%g|%s", [](const wchar_t* f, const wchar_t*) { return Format(f, 5); }, L"0|(null)"},        // missing text
        {L"%d %d %d", [](const wchar_t* f, const wchar_t*) { return Format(f, 5); }, L"5 0 0"},        // missing numbers
        {L"%d", [](const wchar_t* f, const wchar_t* t) { return Format(f, 5, t); }, L"5"},             // one too many
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.format)));
        // A new collector for each case makes the count below start from zero.
        ReportedLines reported;
        EXPECT_EQ(c.call(c.format, text), c.expected);
        // One call gives one report, even when two arguments are missing as in "%d %d %d". ASSERT
        // protects the access to the first line below.
        ASSERT_EQ(reported.lines().size(), 1u);
        EXPECT_NE(reported.lines()[0].find(c.format), std::wstring::npos);
    }
}

TEST(Format, RuntimeFormatWithFittingArgumentsReportsNothing)
{
    ReportedLines reported;
    const wchar_t* format = L"%s=%d %c %I64d %p";
    // The plain int 7 is widened for %I64d, and a null pointer prints as sixteen zeros; neither
    // counts as a mismatch.
    EXPECT_EQ(Format(format, L"x", Colour::Red, L'y', 7, nullptr), L"x=3 y 7 0000000000000000");
    const char* narrow = "%.1f %S %hs";
    EXPECT_EQ(Format(narrow, 2.25f, L"w", "n"), "2.3 w n");
    EXPECT_TRUE(reported.lines().empty());
}

TEST(Format, TakesEnumsBooleansAndCharactersAsIntegers)
{
    EXPECT_EQ(Format(L"%d %d %u %c %C", Colour::Red, true, static_cast<unsigned char>(200), L'w', 'n'), L"3 1 200 w n");
    // Arguments are fitted to the size the format names: -2 keeps its sign when widened to 64
    // bits, and 0x100000005 keeps its low 32 bits, which are 5.
    EXPECT_EQ(Format(L"%I64d %d", int32_t{-2}, int64_t{0x100000005}), L"-2 5");
}

TEST(Scan, StoresInTheSizeOfTheTarget)
{
    double value = 0;
    // The type of the target decides the size of the store, not the missing l in the format.
    EXPECT_EQ(Scan(L"0.1", L"%f", &value), 1);   // a float would lose the digits
    EXPECT_EQ(value, 0.1);
    int64_t big = -1;
    EXPECT_EQ(Scan(L"9000000000", L"%I64d", &big), 1);
    EXPECT_EQ(big, 9000000000);
    // The 16-bit guard follows the value directly, so a store of a full int for %d would change
    // it.
    struct { int16_t value; int16_t guard; } pair{0, 77};
    EXPECT_EQ(Scan(L"70000", L"%d", &pair.value), 1);   // cut to the target, never past it
    EXPECT_EQ(pair.guard, 77);
}

TEST(Scan, RuntimeFormatWithWrongTargetsStopsWithoutStoring)
{
    ReportedLines reported;
    const wchar_t* format = L"%d %s";
    int number = 0;
    double value = 9;
    // The number converted before the mismatch stays stored and counted, hence the result 1.
    EXPECT_EQ(Scan(L"4 word", format, &number, &value), 1);   // a double is no text buffer
    EXPECT_EQ(number, 4);
    EXPECT_EQ(value, 9);
    const char* narrow = "%s";
    // The 'k' marks the buffer, so even a single stored character would show.
    wchar_t wide[8] = {L'k', 0};
    EXPECT_EQ(Scan("word", narrow, wide), 0);                  // a narrow %s never fills a wide buffer
    EXPECT_EQ(wide[0], L'k');
    // Each of the two failed scans reports once.
    EXPECT_EQ(reported.lines().size(), 2u);
}
