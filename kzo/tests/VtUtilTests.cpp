/*
 * Pins down how variants turn into text and numbers and back, how they compare, and how GUID text
 * and unit prefixes behave. Most conversions sit in one table, TextCases, and small helpers reduce
 * their results to wide strings so that all rows share one form. ExpectAll runs the table once in
 * the locale the process has and once under a German one, since stored text must not depend on the
 * decimal sign. The last test takes platform::Scan as the reference for reading numbers.
 */
#include "kzo/model/KzoUtility.h"
#include "kzo/model/VtUtil.h"
#include "platform/Format.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Sets a process locale for one test and puts the C locale back.
class ProcessLocale {
public:
    explicit ProcessLocale(const char* name) : m_ok(std::setlocale(LC_ALL, name) != nullptr) {}
    // Sets C by name, not the locale found on entry. It also runs when a test leaves early through
    // GTEST_SKIP or a failed ASSERT, so later tests do not inherit the decimal comma.
    ~ProcessLocale() { std::setlocale(LC_ALL, "C"); }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

struct TextCase {
    const char* what;
    std::function<std::wstring()> actual;
    std::wstring expected;
};

// The 3 does not shorten a double: 0.1 still comes out with twenty digits after the point and a
// three-digit exponent. Byte, short, pointer and composite values give an empty string.
std::wstring Text(const KYVVARIANT& value)
{
    return CVtUtil::ParseVariant(value, 3);
}

// GetValue converts floats and doubles too. The rows fit adding a half and then cutting toward
// zero: 2.5 gives 3, but -2.7 becomes -2.2 and gives -2. 1e20 stops at the largest int32_t, and
// NaN gives 0.
std::wstring Number(const KYVVARIANT& value)
{
    return std::to_wstring(value.GetValue<int32_t>());
}

std::wstring Bool(const KYVVARIANT& value)
{
    return value.vt == KYV_BOOL && value.GetValue<bool>() ? L"true" : L"false";
}

std::wstring Exact(const KYVVARIANT& value)
{
    // The bits of a double, so that "close" is never mistaken for "equal".
    return value.vt == KYV_R8 ? std::to_wstring(std::bit_cast<uint64_t>(value.dblVal)) : L"not a double";
}

// Builds a real bool first so that the tag is set, then overwrites only the payload. Byte 2 must
// print as false and byte 1 as true, so being nonzero is not enough.
KYVVARIANT BoolPayload(uint8_t byte)
{
    KYVVARIANT value(true);
    value.boolVal = byte;
    return value;
}

std::vector<TextCase> TextCases()
{
    // Static, so its address is still valid when the row's lambda runs after this function has
    // returned, and the lambda can name it without a capture.
    static int pointee = 0;
    // Int text that is present but unreadable gives 0, not the fallback: x with fallback 7.9 reads
    // as 0.
    return {
        {"double 0.1", [] { return Text(KYVVARIANT(0.1)); }, L"1.00000000000000005551e-001"},
        {"double 2.5", [] { return Text(KYVVARIANT(2.5)); }, L"2.50000000000000000000e+000"},
        {"double 0", [] { return Text(KYVVARIANT(0.0)); }, L"0.00000000000000000000e+000"},
        {"double -1234.5", [] { return Text(KYVVARIANT(-1234.5)); }, L"-1.23450000000000000000e+003"},
        {"double 1e100", [] { return Text(KYVVARIANT(1e100)); }, L"1.00000000000000001590e+100"},
        {"float 0.1f", [] { return Text(KYVVARIANT(0.1f)); }, L"0.1"},
        {"bool payload 2", [] { return Text(BoolPayload(2)); }, L"false"},
        {"bool payload 1", [] { return Text(BoolPayload(1)); }, L"true"},
        {"int 5", [] { return Text(KYVVARIANT(int32_t(5))); }, L"5"},
        {"string", [] { return Text(KYVVARIANT(L"a b")); }, L"a b"},
        {"byte", [] { return Text(KYVVARIANT(uint8_t(7))); }, L""},
        {"short", [] { return Text(KYVVARIANT(int16_t(7))); }, L""},
        {"pointer", [] { return Text(KYVVARIANT(static_cast<void*>(&pointee))); }, L""},
        {"composite", [] { return Text(CVtUtil::ParseVariant(KYV_COMPOSITE, L"", 0.0f)); }, L""},
        {"empty int, fallback 7.9", [] { return Number(CVtUtil::ParseVariant(KYV_I4, L"", 7.9f)); }, L"7"},
        {"empty int, fallback -7.9", [] { return Number(CVtUtil::ParseVariant(KYV_I4, L"", -7.9f)); }, L"-7"},
        {"int text", [] { return Number(CVtUtil::ParseVariant(KYV_I4, L"-42", 7.9f)); }, L"-42"},
        {"int text not a number", [] { return Number(CVtUtil::ParseVariant(KYV_I4, L"x", 7.9f)); }, L"0"},
        {"empty bool", [] { return Bool(CVtUtil::ParseVariant(KYV_BOOL, L"", 0.0f)); }, L"true"},
        {"bool TRUE", [] { return Bool(CVtUtil::ParseVariant(KYV_BOOL, L"TRUE", 0.0f)); }, L"true"},
        {"bool false", [] { return Bool(CVtUtil::ParseVariant(KYV_BOOL, L"false", 0.0f)); }, L"false"},
        {"double three-digit exponent",
         [] { return Exact(CVtUtil::ParseVariant(KYV_R8, L"1.5e-007", 0.0f)); }, Exact(KYVVARIANT(1.5e-7))},
        {"double two-digit exponent",
         [] { return Exact(CVtUtil::ParseVariant(KYV_R8, L"1.5e-07", 0.0f)); }, Exact(KYVVARIANT(1.5e-7))},
        {"double stored text round trip",
         [] { return Exact(CVtUtil::ParseVariant(KYV_R8, Text(KYVVARIANT(0.1)), 0.0f)); }, Exact(KYVVARIANT(0.1))},
        {"double abc", [] { return Exact(CVtUtil::ParseVariant(KYV_R8, L"abc", 5.0f)); }, Exact(KYVVARIANT(0.0))},
        {"float text", [] { return Text(CVtUtil::ParseVariant(KYV_R4, L"2.25", 0.0f)); }, L"2.25"},
        {"ParseVt Int", [] { return std::to_wstring(CVtUtil::ParseVt(L"Int")); }, L"0"},
        {"ParseVt composite", [] { return std::to_wstring(CVtUtil::ParseVt(L"composite")); }, L"40"},
        {"ParseVt 7", [] { return CVtUtil::ParseVt(7); }, L"double"},
        {"ParseVt 4", [] { return CVtUtil::ParseVt(4); }, L""},
        {"ParseParamType unknown", [] { return std::to_wstring(CVtUtil::ParseParamType(L"unknown")); }, L"1"},
        {"ParseParamType FileOpen", [] { return std::to_wstring(CVtUtil::ParseParamType(L"FileOpen")); }, L"8"},
        {"ParseParamType 10", [] { return CVtUtil::ParseParamType(10); }, L"Button"},
        {"ParseParamType 11", [] { return CVtUtil::ParseParamType(11); }, L""},
        {"ParseParamType -1", [] { return CVtUtil::ParseParamType(-1); }, L""},
        {"GetValue int of 1.5f", [] { return Number(KYVVARIANT(1.5f)); }, L"2"},
        {"GetValue int of -2.7", [] { return Number(KYVVARIANT(-2.7)); }, L"-2"},
        {"GetValue int of 2.5", [] { return Number(KYVVARIANT(2.5)); }, L"3"},
        {"GetValue int of 1e20", [] { return Number(KYVVARIANT(1e20)); }, L"2147483647"},
        {"GetValue int of NaN", [] { return Number(KYVVARIANT(std::nan(""))); }, L"0"},
        {"GetValue int of short", [] { return Number(KYVVARIANT(int16_t(9))); }, L"0"},
        {"GetValue int of bool", [] { return Number(KYVVARIANT(true)); }, L"1"},
    };
}

void ExpectAll(const std::vector<TextCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual(), c.expected);
    }
}

}  // namespace

TEST(VtUtil, TextFormsFollowTheWindowsRuntimeInTheCLocale)
{
    ExpectAll(TextCases());
}

TEST(VtUtil, TextFormsIgnoreAGermanProcessLocale)
{
    // Must be a named variable: a temporary would restore the C locale at the end of this
    // statement, before any row ran.
    ProcessLocale german("de_DE.UTF-8");
    if (!german.ok())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // Without this check the rows could pass under a locale that writes a point, and show nothing
    // about the comma.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ExpectAll(TextCases());
}

TEST(VtUtil, GetValueGivesDoublesForNumbersAndZeroOtherwise)
{
    EXPECT_EQ(KYVVARIANT(int32_t(-3)).GetValue<double>(), -3.0);
    EXPECT_EQ(KYVVARIANT(0.25f).GetValue<double>(), 0.25);
    EXPECT_EQ(KYVVARIANT(1e300).GetValue<double>(), 1e300);
    EXPECT_EQ(KYVVARIANT(true).GetValue<double>(), 1.0);
    // GetValue does not parse text, so "12" gives 0 and not 12. A byte gives 0 as well, although
    // it holds a number.
    EXPECT_EQ(KYVVARIANT(L"12").GetValue<double>(), 0.0);
    EXPECT_EQ(KYVVARIANT(uint8_t(3)).GetValue<double>(), 0.0);
    EXPECT_TRUE(KYVVARIANT(int32_t(4)).GetValue<bool>());
    EXPECT_FALSE(KYVVARIANT(int32_t(0)).GetValue<bool>());
    EXPECT_FALSE(KYVVARIANT(1.0).GetValue<bool>());
}

// Equal tag and payload are not enough: shorts, bytes, pointers and composites compare as unequal.
// Doubles compare as numbers, not bits, so 0.0 equals -0.0 and NaN differs from itself. Tags are
// not converted, so int 3 and double 3.0 differ.
TEST(VtUtil, IsEqualComparesOnlyComparableTags)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    KYVVARIANT composite = CVtUtil::ParseVariant(KYV_COMPOSITE, L"", 0.0f);
    struct Case {
        const char* what;
        KYVVARIANT a;
        KYVVARIANT b;
        bool equal;
    };
    const Case cases[] = {
        {"two shorts with one payload", KYVVARIANT(int16_t(4)), KYVVARIANT(int16_t(4)), false},
        {"two bytes with one payload", KYVVARIANT(uint8_t(4)), KYVVARIANT(uint8_t(4)), false},
        {"two empties", KYVVARIANT(), KYVVARIANT(), true},
        {"NaN doubles", KYVVARIANT(nan), KYVVARIANT(nan), false},
        {"NaN floats", KYVVARIANT(float(nan)), KYVVARIANT(float(nan)), false},
        {"0.0 and -0.0", KYVVARIANT(0.0), KYVVARIANT(-0.0), true},
        {"equal ints", KYVVARIANT(int32_t(3)), KYVVARIANT(int32_t(3)), true},
        {"int and double", KYVVARIANT(int32_t(3)), KYVVARIANT(3.0), false},
        {"equal texts", KYVVARIANT(L"abc"), KYVVARIANT(std::wstring(L"abc")), true},
        {"texts differing in case", KYVVARIANT(L"abc"), KYVVARIANT(L"ABC"), false},
        {"bools", KYVVARIANT(true), KYVVARIANT(true), true},
        {"pointers", KYVVARIANT(static_cast<void*>(nullptr)), KYVVARIANT(static_cast<void*>(nullptr)), false},
        {"composites", composite, composite, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CVtUtil::IsEqual(c.a, c.b), c.equal);
    }
    // Passes one object twice, so a shortcut that compares addresses would be caught here.
    EXPECT_FALSE(CVtUtil::IsEqual(composite, composite));
}

TEST(VtUtil, GuidTextRoundTripsAndBadTextGivesTheNullGuid)
{
    const GUID fresh = CVtUtil::GetGUIDFromString(L"");
    const GUID other = CVtUtil::GetGUIDFromString(std::wstring());
    // A null pointer gives a new valid GUID, unlike unreadable text, which gives GUID_NULL.
    const GUID fromNull = CVtUtil::GetGUIDFromString(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(CVtUtil::IsValidGUID(fresh));
    EXPECT_TRUE(CVtUtil::IsValidGUID(fromNull));
    EXPECT_FALSE(CVtUtil::IsEqualGUID(fresh, other));

    const std::wstring text = CVtUtil::GetStringFromGUID(fresh);
    // Two braces, 32 hex digits and four hyphens make 38. It is an ASSERT because front and back
    // are undefined on an empty string.
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), L'{');
    EXPECT_EQ(text.back(), L'}');
    for (wchar_t c : text)
        EXPECT_FALSE(c >= L'a' && c <= L'z') << "lower case in " << testing::PrintToString(text);
    EXPECT_TRUE(CVtUtil::IsEqualGUID(CVtUtil::GetGUIDFromString(text), fresh));

    const GUID bad = CVtUtil::GetGUIDFromString(L"not a guid");
    EXPECT_FALSE(CVtUtil::IsValidGUID(bad));
    EXPECT_TRUE(CVtUtil::IsEqualGUID(bad, GUID_NULL));
    EXPECT_FALSE(CVtUtil::IsValidGUID(GUID_NULL));
}

TEST(VtUtil, ConvertToEngUnitReducesByTheNearestPowerOfAThousand)
{
    struct Case {
        double in;
        wchar_t prefix;
        double out;
    };
    const Case cases[] = {
        {999.7, L'k', 0.9997},  {0.4, L'm', 400.0},    {-2500.0, L'k', -2.5}, {5e-25, L'y', 0.5},
        {4e-25, L' ', 4e-25},   {0.0, L' ', 0.0},      {0.5, L' ', 0.5},      {499.9, L' ', 499.9},
        {5e23, L'Y', 0.5},      {1e30, L'Y', 1e6},     {2e-6, L'u', 2.0},     {-7e9, L'G', -7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        double value = c.in;
        EXPECT_EQ(CVtUtil::_ConvertToEngUnit(value), c.prefix);
        EXPECT_DOUBLE_EQ(value, c.out);
    }
    double nan = std::nan("");
    EXPECT_EQ(CVtUtil::_ConvertToEngUnit(nan), L' ');
    EXPECT_TRUE(std::isnan(nan));
}

TEST(KzoUtility, ParseValueLeavesTheValueAloneWhenNothingIsRead)
{
    int i = 11;
    float f = 1.5f;
    double d = 2.5;
    EXPECT_FALSE(CKzoUtility::ParseValue(L"", i));
    EXPECT_FALSE(CKzoUtility::ParseValue(L"x1", f));
    EXPECT_FALSE(CKzoUtility::ParseValue(L"abc", d));
    // Checked after all three failed calls: a caller can preset a default and keep it when
    // ParseValue returns false.
    EXPECT_EQ(i, 11);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, 2.5);

    EXPECT_TRUE(CKzoUtility::ParseValue(L" -17", i));
    EXPECT_TRUE(CKzoUtility::ParseValue(L"0.125", f));
    EXPECT_TRUE(CKzoUtility::ParseValue(L"1.5e-007", d));
    EXPECT_EQ(i, -17);
    EXPECT_EQ(f, 0.125f);
    EXPECT_EQ(d, 1.5e-7);
}

// Stored numbers of the usual forms are read without the general scanner: whatever the text, the
// value must be the scanner's, to the bit.
TEST(VtUtil, StoredNumbersReadAsTheScannerReadsThem)
{
    // Covers the int32_t limits, values too large or too small for a double, the edges of the
    // float range, and text that breaks off or runs on after a number, such as 1e and 1.5abc.
    const wchar_t* const texts[] = {
        L"1.50000000000000000000e+000", L"-1.00000000000000000000e+001", L"0.1", L"-0", L"0", L"7",
        L"123456789", L"1234567890", L"2147483647", L"-2147483648", L"99999999999999999999", L"1e308",
        L"1e400", L"-1e-400", L"4.9e-324", L"1.", L".5", L" 1.5", L"1.5abc", L"+3", L"1e", L"1e+",
        L"-", L"0x10", L"1.#INF00e+000", L"inf", L"3.4028235e38", L"3.4028236e38", L"1.17549435e-38",
    };
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(platform::ToUtf8(text));
        // Starts at zero because a scan that reads nothing leaves it so, and ParseVariant must
        // then give zero too.
        double dScanned = 0.0;
        platform::Scan(text, L"%lf", &dScanned);
        const KYVVARIANT r8 = CVtUtil::ParseVariant(KYV_R8, text, 0.0f);
        // Compares bits because == would accept 0 for -0 and miss a lost sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(r8.dblVal), std::bit_cast<uint64_t>(dScanned));
        // Scanned afresh as a float: narrowing the scanned double would round twice and could
        // differ in the last bit.
        float fScanned = 0.0f;
        platform::Scan(text, L"%f", &fScanned);
        const KYVVARIANT r4 = CVtUtil::ParseVariant(KYV_R4, text, 0.0f);
        EXPECT_EQ(std::bit_cast<uint32_t>(r4.fltVal), std::bit_cast<uint32_t>(fScanned));
        int32_t nScanned = 0;
        // An integer scan stops at the first character that cannot belong to an integer, so 1.5abc
        // reads as 1 and 0.1 as 0, without rounding.
        platform::Scan(text, L"%d", &nScanned);
        EXPECT_EQ(CVtUtil::ParseVariant(KYV_I4, text, 0.0f).lVal, nScanned);
    }
}
