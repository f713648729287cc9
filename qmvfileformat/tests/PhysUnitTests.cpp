/*
 * Pins down how CUtility turns numbers into texts with metric prefixes, reads such prefixes back,
 * and chooses tick increments for an axis. Two tables of expected texts pass through FormatAll,
 * which flattens them into one list; one test compares that list with the tables, another compares
 * it between two process locales. The remaining tests carry their own small tables or single
 * calls. The Ångström switch lives in settings shared through CKyvConf, so table rows set it right
 * before the call they check, and the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qmvfileformat/KyvConf.h"
#include "qmvfileformat/Utility.h"

namespace {

// This is the precomposed letter U+00C5. Texts are compared code by code, so the look-alike
// Ångström sign U+212B would not match.
const std::wstring kA = L"\u00C5";

// Switches the Ångström setting for a test and restores the defaults afterwards.
class PhysUnitTest : public ::testing::Test {
protected:
    // GoogleTest runs this even when a fatal assertion ends the test body early, so a changed
    // setting cannot leak into the next test.
    void TearDown() override { CKyvConf::InitUserInt(); }
    // Static, so that its address fits the plain function pointer FormatAll takes.
    static void SetAngstrom(bool on)
    {
        // Changes one field in a copy of the current settings and stores the whole copy, which
        // keeps the other settings as they were.
        tagSUserInt settings = CKyvConf::GetUserInt();
        settings.nAngstrom = on ? 1 : 0;
        CKyvConf::SetUserInt(settings);
    }
};

// One PhysUnit call and its exact text. A negative sign argument keeps the minus of the value,
// while zero or a positive one shows the magnitude: -2500 gives "-2.500 kV" with -1 but "2.500 kV"
// with 2. The precision is the number of decimals in the prefixed form; the exponent form drops
// trailing zeros, so 2e27 with precision 3 is "2E+27 V".
struct PhysUnitCase {
    double value;
    const wchar_t* unit;
    int sign;
    int precision;
    bool angstrom;
    std::wstring text;
};

const std::vector<PhysUnitCase>& PhysUnitCases()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid for callers.
    static const std::vector<PhysUnitCase> cases = {
        // Each bound selects its row; just below it the next row takes over.
        {1e26, L"V", -1, 2, false, L"1E+26 V"},
        {9.9e25, L"V", -1, 2, false, L"99.00 YV"},
        {5e23, L"V", -1, 2, false, L"0.50 YV"},
        {4.9e23, L"V", -1, 2, false, L"490.00 ZV"},
        {5e20, L"V", -1, 2, false, L"0.50 ZV"},
        {4.9e20, L"V", -1, 2, false, L"490.00 EV"},
        {5e17, L"V", -1, 2, false, L"0.50 EV"},
        {4.9e17, L"V", -1, 2, false, L"490.00 PV"},
        {5e14, L"V", -1, 2, false, L"0.50 PV"},
        {4.9e14, L"V", -1, 2, false, L"490.00 TV"},
        {5e11, L"V", -1, 2, false, L"0.50 TV"},
        {4.9e11, L"V", -1, 2, false, L"490.00 GV"},
        {5e8, L"V", -1, 2, false, L"0.50 GV"},
        {4.9e8, L"V", -1, 2, false, L"490.00 MV"},
        {5e5, L"V", -1, 2, false, L"0.50 MV"},
        {4.9e5, L"V", -1, 2, false, L"490.00 kV"},
        {500, L"V", -1, 2, false, L"0.50 kV"},
        {490, L"V", -1, 2, false, L"490.00 V"},
        {0.5, L"V", -1, 2, false, L"0.50 V"},
        {0.49, L"V", -1, 2, false, L"490.00 mV"},
        {5e-4, L"V", -1, 2, false, L"0.50 mV"},
        {4.9e-4, L"V", -1, 2, false, L"490.00 uV"},
        {5e-7, L"V", -1, 2, false, L"0.50 uV"},
        {4.9e-7, L"V", -1, 2, false, L"490.00 nV"},
        {5e-10, L"V", -1, 2, false, L"0.50 nV"},
        {4.9e-10, L"V", -1, 2, false, L"490.00 pV"},
        {5e-13, L"V", -1, 2, false, L"0.50 pV"},
        {4.9e-13, L"V", -1, 2, false, L"490.00 fV"},
        {5e-16, L"V", -1, 2, false, L"0.50 fV"},
        {4.9e-16, L"V", -1, 2, false, L"490.00 aV"},
        {5e-19, L"V", -1, 2, false, L"0.50 aV"},
        {4.9e-19, L"V", -1, 2, false, L"490.00 zV"},
        {5e-22, L"V", -1, 2, false, L"0.50 zV"},
        {4.9e-22, L"V", -1, 2, false, L"490.00 yV"},
        {5e-25, L"V", -1, 2, false, L"0.50 yV"},
        {4.9e-25, L"V", -1, 2, false, L"4.9E-25 V"},
        // Signs.
        {-2500, L"V", -1, 3, false, L"-2.500 kV"},
        {-2500, L"V", 2, 3, false, L"2.500 kV"},
        {-4.9e-4, L"V", -1, 2, false, L"-490.00 uV"},
        {-2e27, L"V", -1, 3, false, L"-2E+27 V"},
        {-2e27, L"V", 0, 3, false, L"2E+27 V"},
        // Whole numbers from 99 up when the magnitude is shown.
        {123.4, L"Hz", 0, 2, false, L"123 Hz"},
        {123.4, L"Hz", -1, 2, false, L"123.40 Hz"},
        {499.6, L"m", 0, 2, false, L"500 m"},
        {99, L"V", 1, 2, false, L"99 V"},
        {98.5, L"V", 1, 2, false, L"98.50 V"},
        {0.42, L"A", -1, 3, false, L"420.000 mA"},
        // Zero.
        {0, L"m", -1, 2, false, L"0.00 nm"},
        {0, L"m", -1, 2, true, L"0.00 " + kA},
        {0, L"m/s", -1, 2, true, L"0.00 nm/s"},
        {0, L"V", -1, 2, false, L"0.00 V"},
        {-0.0, L"V", -1, 2, false, L"0.00 V"},
        // Ångström: metres only, strictly above 1e-11, below the micro bound.
        {1.5e-9, L"m", -1, 2, false, L"1.50 nm"},
        {3e-9, L"m", -1, 2, true, L"30.00 " + kA},
        {-3e-9, L"m", -1, 2, true, L"-30.00 " + kA},
        {3e-9, L"V", -1, 2, true, L"3.00 nV"},
        {3e-9, L"mm", -1, 2, true, L"3.00 nmm"},
        {4.9e-7, L"m", -1, 2, true, L"4900.00 " + kA},
        {5e-7, L"m", -1, 2, true, L"0.50 um"},
        {1.01e-11, L"m", -1, 2, true, L"0.10 " + kA},
        {1e-11, L"m", -1, 2, true, L"10.00 pm"},
        // Exponent forms lose the leading zero of the exponent only.
        {2e27, L"V", -1, 3, false, L"2E+27 V"},
        {1e-30, L"V", -1, 3, false, L"1E-30 V"},
        {1.5e-26, L"V", -1, 3, false, L"1.5E-26 V"},
        {1.234e100, L"V", -1, 4, false, L"1.234E+100 V"},
    };
    return cases;
}

// One OrqPhysUnit call. There is no precision here: the prefixed form shows two decimals below 10,
// one from there to below 99, and none from 99 up, as in "9.80 V", "98.5 V" and "99 V". In the
// exponent form the sign argument also decides the gap before the unit: -1 gives "2.00E+015V", -2
// gives "2.00E+015 V".
struct OrqCase {
    float value;
    const wchar_t* unit;
    int sign;
    bool angstrom;
    std::wstring text;
};

// Values are floats, so a bound written in decimal may not be held exactly. The small bounds are
// therefore probed with 5.1 instead of 5, as in 5.1e-4f, to land clearly on the upper side. The
// prefixes run only from f to T, a narrower span than in the PhysUnit table.
const std::vector<OrqCase>& OrqCases()
{
    static const std::vector<OrqCase> cases = {
        {1e14f, L"V", -1, false, L"1.00E+014V"},
        {9e13f, L"V", -1, false, L"90.0 TV"},
        {5.1e11f, L"V", -1, false, L"0.51 TV"},
        {5e11f, L"V", -1, false, L"500 GV"},   // the float lies just below the bound
        {4.9e11f, L"V", -1, false, L"490 GV"},
        {5e8f, L"V", -1, false, L"0.50 GV"},
        {4.9e8f, L"V", -1, false, L"490 MV"},
        {5e5f, L"V", -1, false, L"0.50 MV"},
        {4.9e5f, L"V", -1, false, L"490 kV"},
        {500.0f, L"V", -1, false, L"0.50 kV"},
        {499.0f, L"V", -1, false, L"499 V"},
        {0.5f, L"V", -1, false, L"0.50 V"},
        {0.49f, L"V", -1, false, L"490 mV"},
        {5.1e-4f, L"V", -1, false, L"0.51 mV"},
        {4.9e-4f, L"V", -1, false, L"490 uV"},
        {5.1e-7f, L"V", -1, false, L"0.51 uV"},
        {4.9e-7f, L"V", -1, false, L"490 nV"},
        {5.1e-10f, L"V", -1, false, L"0.51 nV"},
        {4.9e-10f, L"V", -1, false, L"490 pV"},
        {5.1e-13f, L"V", -1, false, L"0.51 pV"},
        {4.9e-13f, L"V", -1, false, L"490 fV"},
        {5.1e-16f, L"V", -1, false, L"0.51 fV"},
        {4.9e-16f, L"V", -1, false, L"4.90E-016V"},
        {4.9e-16f, L"V", 3, false, L"4.90E-016 V"},
        // Digits by the size of the scaled value.
        {-42.0f, L"V", -1, false, L"-42.0 V"},
        {-42.0f, L"V", 1, false, L"42.0 V"},
        {7.77f, L"Hz", 0, false, L"7.77 Hz"},
        {10.0f, L"V", 0, false, L"10.0 V"},
        {9.8f, L"V", 0, false, L"9.80 V"},
        {99.0f, L"V", 0, false, L"99 V"},
        {98.5f, L"V", 0, false, L"98.5 V"},
        {-2500.0f, L"V", -1, false, L"-2.50 kV"},
        {2e15f, L"V", -1, false, L"2.00E+015V"},
        {2e15f, L"V", -2, false, L"2.00E+015 V"},
        {-2e15f, L"V", -2, false, L"-2.00E+015 V"},
        {0.0f, L"m", -1, false, L"0.00 nm"},
        {0.0f, L"m", -1, true, L"0.00 " + kA},
        {0.0f, L"m/s", -1, false, L"0.00 nm/s"},
        {0.0f, L"Hz", -1, false, L"0.00 Hz"},
        {3e-9f, L"m", -1, true, L"30.0 " + kA},
        {3e-9f, L"m", -1, false, L"3.00 nm"},
        {1e-11f, L"m", -1, true, L"10.0 pm"},
    };
    return cases;
}

// Formats every case and returns the texts, so two locales can be compared.
std::vector<std::wstring> FormatAll(void (*setAngstrom)(bool))
{
    // The list holds the PhysUnit texts first and the OrqPhysUnit texts after them. Callers that
    // index it rely on this order.
    std::vector<std::wstring> texts;
    CUtility utility;
    for (const auto& c : PhysUnitCases()) {
        // Set for each row, because neighbouring rows differ in the setting and it persists
        // between calls.
        setAngstrom(c.angstrom);
        texts.push_back(utility.PhysUnit(c.value, c.unit, c.sign, c.precision));
    }
    for (const auto& c : OrqCases()) {
        setAngstrom(c.angstrom);
        texts.push_back(utility.OrqPhysUnit(c.value, c.unit, c.sign));
    }
    return texts;
}

TEST_F(PhysUnitTest, FormatsEveryPrefixStepSignZeroAngstromAndExponentForm)
{
    const std::vector<std::wstring> texts = FormatAll(&PhysUnitTest::SetAngstrom);
    // Runs on through both loops without a reset, so the loops must visit the tables in the order
    // FormatAll did. A new table has to be added in both places.
    size_t i = 0;
    for (const auto& c : PhysUnitCases()) {
        SCOPED_TRACE(testing::Message() << "PhysUnit " << c.value << " " << c.unit << " sign " << c.sign);
        EXPECT_EQ(texts[i++], c.text);
    }
    for (const auto& c : OrqCases()) {
        SCOPED_TRACE(testing::Message() << "OrqPhysUnit " << c.value << " " << c.unit << " sign " << c.sign);
        EXPECT_EQ(texts[i++], c.text);
    }
}

TEST_F(PhysUnitTest, TextsDoNotFollowTheProcessLocale)
{
    const std::vector<std::wstring> inC = FormatAll(&PhysUnitTest::SetAngstrom);
    // German uses a decimal comma, so a formatter that followed the locale would give "0,50 V"
    // here. If the locale is missing, setlocale returns null and changes nothing, so leaving the
    // test at this point needs no restoring.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
    const std::vector<std::wstring> inGerman = FormatAll(&PhysUnitTest::SetAngstrom);
    // The locale belongs to the whole process; it is put back before the comparison so that later
    // tests run under "C" whatever the result.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(inGerman, inC);
}

TEST_F(PhysUnitTest, NotANumberIsShownWithoutPrefix)
{
    CUtility utility;
    // A NaN fails every ordered comparison, so it belongs to no prefix row. How a NaN is spelled
    // depends on the C library, hence only the ending is checked: a blank directly before V rules
    // out a prefix letter.
    const std::wstring text = utility.PhysUnit(std::numeric_limits<double>::quiet_NaN(), L"V", -1, 2);
    EXPECT_TRUE(text.ends_with(L" V")) << text;
    EXPECT_FALSE(utility.OrqPhysUnit(std::numeric_limits<float>::quiet_NaN(), L"V", -2).empty());
}

TEST_F(PhysUnitTest, PhysUpdateGivesThePrefixFactor)
{
    struct Case {
        float value;
        const wchar_t* unit;
        bool angstrom;
        // The number shown times this factor gives the value back: "2.500" times 1e3 is 2500.
        // Where the number is in plain or exponent form without a prefix, the factor is 1.
        float factor;
        const wchar_t* number;
        std::wstring prefix;
    };
    // Numbers in fixed form carry four digits in all, such as "1.500", "30.00" and "420.0". A
    // prefix already inside the unit is not interpreted, so 420 with "mA" keeps factor 1. The
    // lower end reaches further than in OrqPhysUnit: 2e-16 is still "0.200" fV.
    const Case cases[] = {
        {1.5e-9f, L"m", false, 1e-9f, L"1.500", L"nm"},
        {3e-9f, L"m", true, 1e-10f, L"30.00", kA},
        {2500.0f, L"V", false, 1e3f, L"2.500", L"kV"},
        {-2500.0f, L"V", false, 1e3f, L"-2.500", L"kV"},
        {420.0f, L"mA", false, 1.0f, L"420.0", L"mA"},
        {7e11f, L"Hz", false, 1e12f, L"0.700", L"THz"},
        {2e-16f, L"V", false, 1e-15f, L"0.200", L"fV"},
        {9e-17f, L"V", false, 1.0f, L"9E-017", L"V"},
        {2e15f, L"V", false, 1.0f, L"2E+015", L"V"},
        {0.0f, L"m", false, 1e-9f, L"0.000", L"nm"},
        {0.0f, L"m", true, 1e-10f, L"0.000", kA},
        {0.0f, L"m/s", true, 1e-9f, L"0.000", L"nm/s"},
        {0.0f, L"V", false, 1.0f, L"0.000", L"V"},
    };
    CUtility utility;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.unit);
        SetAngstrom(c.angstrom);
        // Filler that no row expects, so an output the call fails to write shows up as a mismatch.
        std::wstring number = L"untouched";
        std::wstring prefix = L"untouched";
        EXPECT_FLOAT_EQ(utility.PhysUpdate(c.value, c.unit, number, prefix), c.factor);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(prefix, c.prefix);
    }
    std::wstring number;
    std::wstring prefix;
    // Compared with EXPECT_EQ, as EXPECT_FLOAT_EQ would let a factor a few rounding steps away
    // from 1 pass.
    EXPECT_EQ(utility.PhysUpdate(42.0f, L"V", number, prefix), 1.0f);   // exactly 1 without prefix
    EXPECT_EQ(utility.PhysUpdate(std::numeric_limits<float>::quiet_NaN(), L"V", number, prefix), 1.0f);
    EXPECT_EQ(utility.PhysUpdate(std::numeric_limits<float>::infinity(), L"V", number, prefix), 1.0f);
}

TEST_F(PhysUnitTest, GetPhyUnitValueReadsPrefixAndUnit)
{
    // A blank text is valid but counts as no unit given, with factor 1. A malformed text also
    // yields factor 1, so a caller can tell it from a plain unit only by the valid flag.
    struct Case {
        std::wstring text;
        const wchar_t* unit;
        bool angstrom;
        float factor;
        int valid;
        int unitGiven;
    };
    // The whole text is tried as the unit too: "m" with unit "m" is metres with factor 1, not
    // milli. A prefix alone is enough, so "n" gives 1e-9. Leading blanks are skipped, but trailing
    // ones make the text malformed.
    const Case cases[] = {
        {L" nm", L"m", false, 1e-9f, 1, 1},
        {L"mm", L"m", false, 1e-3f, 1, 1},
        {L"m", L"m", false, 1.0f, 1, 1},
        {L"n", L"m", false, 1e-9f, 1, 1},
        {L"fm", L"m", false, 1e-15f, 1, 1},
        {L"Tm", L"m", false, 1e12f, 1, 1},
        {L"", L"m", false, 1.0f, 1, 0},
        {L"   ", L"m", false, 1.0f, 1, 0},
        {L"kV", L"V", false, 1e3f, 1, 1},
        {L"k", L"", false, 1e3f, 1, 1},
        {L"Mk", L"k", false, 1e6f, 1, 1},
        // Malformed: wrong case, unknown prefix, trailing or other white space, two prefixes.
        {L"nM", L"m", false, 1.0f, 0, 0},
        {L"kv", L"V", false, 1.0f, 0, 0},
        {L"Pm", L"m", false, 1.0f, 0, 0},
        {L"nm ", L"m", false, 1.0f, 0, 0},
        {L"\tnm", L"m", false, 1.0f, 0, 0},
        {L"knm", L"m", false, 1.0f, 0, 0},
        {L"x", L"", false, 1.0f, 0, 0},
        // Ångström only with the setting on and a unit starting with "m", and only alone.
        {kA, L"m", false, 1.0f, 0, 0},
        {kA, L"m", true, 1e-10f, 1, 1},
        {L"  " + kA, L"m", true, 1e-10f, 1, 1},
        {kA, L"mV", true, 1e-10f, 1, 1},
        {kA + L"m", L"m", true, 1.0f, 0, 0},
        {kA, L"V", true, 1.0f, 0, 0},
        {kA, L"", true, 1.0f, 0, 0},
    };
    CUtility utility;
    for (const auto& c : cases) {
        // Narrows character by character, which suits ASCII only; the result serves the failure
        // message and takes no part in a comparison.
        SCOPED_TRACE(testing::Message() << "'" << std::string(c.text.begin(), c.text.end()) << "' unit "
                                        << std::string(c.unit, c.unit + std::wcslen(c.unit)));
        SetAngstrom(c.angstrom);
        // Neither flag is expected to be -7, so a flag left unwritten fails the checks below.
        int valid = -7;
        int unitGiven = -7;
        EXPECT_EQ(utility.GetPhyUnitValue(c.text.c_str(), c.unit, &valid, &unitGiven), c.factor);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(unitGiven, c.unitGiven);
    }
}

TEST_F(PhysUnitTest, GetPhyUnitValueToleratesMissingArguments)
{
    CUtility utility;
    EXPECT_EQ(utility.GetPhyUnitValue(L"nm", L"m", nullptr, nullptr), 1e-9f);
    int valid = -7;
    // A null text reads like an empty one: factor 1 and valid. Below, a null unit likewise acts as
    // an empty unit, so a lone prefix is accepted.
    EXPECT_EQ(utility.GetPhyUnitValue(nullptr, L"m", &valid, nullptr), 1.0f);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(utility.GetPhyUnitValue(L"k", nullptr, &valid, nullptr), 1e3f);
    EXPECT_EQ(valid, 1);
}

// One LinePhysInc call. Length divided by spacing gives the number of ticks, and the range divided
// by that is rounded up to a 1, 2 or 5 step. The increment is in the units of the range, and
// dividing it by scale gives the number that goes with the label.
struct IncrementCase {
    float range;
    int length;
    int spacing;
    const wchar_t* unit;
    bool angstrom;
    float increment;
    float scale;
    std::wstring label;
};

TEST_F(PhysUnitTest, LinePhysIncChoosesIncrementScaleAndLabel)
{
    // In the first row 500 / 100 makes 5 ticks, 3.7e-7 / 5 is 7.4e-8, and rounding up gives 1e-7,
    // shown as 100 nm. The tick count is also limited: 3000 / 100 would be 30 ticks and a step of
    // 0.5, yet 2 is expected, which takes 6 to 11 ticks. The unit "none" gives an empty label, and
    // "**" stands in for a prefix beyond T.
    const IncrementCase cases[] = {
        {3.7e-7f, 500, 100, L"m", false, 1e-7f, 1e-9f, L"nm"},
        {3.7e-7f, 500, 100, L"m", true, 1e-7f, 1e-10f, kA},
        {3.7e-7f, 500, 100, L"V", true, 1e-7f, 1e-9f, L"nV"},
        {12.0f, 300, 100, L"V", false, 5.0f, 1.0f, L"V"},
        {-12.0f, 300, 100, L"V", false, 5.0f, 1.0f, L"V"},
        {12.0f, 3000, 100, L"none", false, 2.0f, 1.0f, L""},
        {4500.0f, 800, 100, L"Hz", false, 1000.0f, 1000.0f, L"kHz"},
        {1e25f, 400, 100, L"V", false, 1e24f, 1e24f, L"before"},
        {1e-20f, 400, 100, L"V", false, 1e-20f, 1e-20f, L"before"},
        {4e17f, 500, 100, L"V", false, 1e17f, 1e15f, L"**V"},
        // A spacing of zero or less counts as one pixel per tick.
        {12.0f, 300, 0, L"V", false, 2.0f, 1.0f, L"V"},
        {12.0f, 300, -5, L"V", false, 2.0f, 1.0f, L"V"},
        {12.0f, 3, 0, L"V", false, 5.0f, 1.0f, L"V"},
    };
    CUtility utility;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << " " << c.length << " " << c.spacing);
        SetAngstrom(c.angstrom);
        float scale = -1.0f;
        // Also an expected result: for the extreme ranges 1e25 and 1e-20 the label stays as the
        // caller passed it, and scale equals the increment.
        std::wstring label = L"before";
        EXPECT_FLOAT_EQ(utility.LinePhysInc(c.range, c.length, c.spacing, &scale, c.unit, label), c.increment);
        EXPECT_FLOAT_EQ(scale, c.scale);
        EXPECT_EQ(label, c.label);
    }
}

TEST_F(PhysUnitTest, LinePhysIncReturnsZeroForEmptyOrUnreadableRanges)
{
    // For these ranges the increment is 0, scale becomes 1 and the label is left alone. Code that
    // steps along an axis must check for 0 first, since adding it never advances.
    const float ranges[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    CUtility utility;
    for (const float range : ranges) {
        SCOPED_TRACE(range);
        for (const int spacing : {100, 0}) {
            float scale = -1.0f;
            std::wstring label = L"before";
            EXPECT_EQ(utility.LinePhysInc(range, 500, spacing, &scale, L"m", label), 0.0f);
            EXPECT_EQ(scale, 1.0f);
            EXPECT_EQ(label, L"before");
        }
    }
    std::wstring label;
    // The scale pointer may be null; the increment is still computed, here 12 / 3 = 4 rounded up
    // to 5.
    EXPECT_FLOAT_EQ(utility.LinePhysInc(12.0f, 300, 100, nullptr, L"V", label), 5.0f);
}

TEST_F(PhysUnitTest, LinePhysIncRoundsUpToOneTwoFiveStepsAcrossThirtyDecades)
{
    // Indexed by the power of 1000 plus 5, so 1e-15 finds "f" at 0, 1 finds the empty prefix at 5
    // and 1e12 finds "T" at 9.
    const wchar_t* const prefixes[] = {L"f", L"p", L"n", L"u", L"m", L"", L"k", L"M", L"G", L"T"};
    const double series[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500};
    CUtility utility;
    for (int decade = -15; decade <= 15; ++decade) {
        for (const double mantissa : {1.0, 1.3, 2.7, 4.4, 7.7, 9.99}) {
            const auto range = static_cast<float>(mantissa * std::pow(10.0, decade));
            SCOPED_TRACE(range);
            float scale = 0.0f;
            std::wstring label;
            const float increment = utility.LinePhysInc(range, 500, 100, &scale, L"V", label);
            // Taken from the range after its rounding to float, which is what the call received;
            // 500 / 100 gives the 5 ticks.
            const double raw = double(range) / 5;
            EXPECT_GE(increment, raw * (1 - 1e-6));
            // The widest gap in the 1, 2, 5 series lies between 2 and 5, so rounding up never
            // multiplies the raw step by more than 2.5. The small margin absorbs float rounding.
            EXPECT_LE(increment, raw * 2.5 * (1 + 1e-6));

            // Recovers the power of 1000 from the scale: 1e-9 has logarithm -9, so e is -3 and the
            // prefix below is "n".
            const double e = std::round(std::log10(double(scale)) / 3);
            EXPECT_NEAR(std::log10(double(scale)), 3 * e, 1e-5) << "scale is a power of 1000";
            const double step = increment / scale;
            bool inSeries = false;
            for (const double s : series)
                inSeries = inSeries || std::fabs(step / s - 1) < 1e-5;
            EXPECT_TRUE(inSeries) << step;
            // The range check comes first, so the array is indexed only with 0 to 9; other powers
            // expect "**".
            const std::wstring prefix = (e >= -5 && e <= 4) ? prefixes[int(e) + 5] : L"**";
            EXPECT_EQ(label, prefix + L"V");
        }
    }
}

}  // namespace
