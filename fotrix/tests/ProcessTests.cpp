/*
 * Checks the static helpers of CProcess that turn numbers, pages and paths into text, and those
 * that read page geometry and pixel data. Most tests walk a table of inputs with the exact text
 * expected, so a row documents one formatting rule. Pages come from test::MakeImage and are then
 * given the scale, unit, marker or path under test. Two pieces of process-wide state matter, the
 * Ångström setting and the C locale, and both are put back after use.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "fotrix/Process.h"
#include "fotrix/tests/support/TestPages.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvConf.h"

namespace fotrix {
namespace {

// Switches the Ångström display for one test.
class AngstromSwitch {
public:
    // The member initialiser runs before the body, so m_saved takes the old setting before it is
    // overwritten.
    explicit AngstromSwitch(bool on) : m_saved(CKyvConf::ms_sUserInt.nAngstrom) { CKyvConf::ms_sUserInt.nAngstrom = on ? 1 : 0; }
    ~AngstromSwitch() { CKyvConf::ms_sUserInt.nAngstrom = m_saved; }
    // A copy would restore the saved setting a second time, when it is destroyed itself.
    AngstromSwitch(const AngstromSwitch&) = delete;
    AngstromSwitch& operator=(const AngstromSwitch&) = delete;

private:
    int32_t m_saved;
};

// One call of PhysUnit. The sign of width decides whether a minus is shown: negative widths keep
// it, zero and positive ones drop it. Apart from the natural length at -1 and 0, a width of n
// gives n - 1 characters, padded or cut: -12 gives 11, and -4 leaves just "-2.".
struct PhysCase {
    float value;
    const wchar_t* unit;
    int width;
    bool angstrom;
    const wchar_t* text;
};

// Values are shown with three significant digits, and the next prefix starts at 500: 499.99 gives
// "500 Hz" but 500 gives "0.50 kHz". Beyond the prefixes an exponent form takes over: 7.5e12 still
// reads "7.50 THz", while 1e14 reads "1.00E+014Hz", without a blank before the unit. The Ångström
// setting only affects lengths in a middle range, so 1.5e-9 m becomes 15.0 Å but 1.5e-6 m stays in
// um.
const PhysCase kPhysCases[] = {
    {0.0f, L"m", -1, false, L"0.00 nm"},
    {0.0f, L"m", -1, true, L"0.00 \u00C5"},
    {0.0f, L"m/s", -1, false, L"0.00 nm/s"},
    {0.0f, L"V", -1, false, L"0.00 V"},
    {1.5e-9f, L"m", -1, false, L"1.50 nm"},
    {1.5e-9f, L"m", -1, true, L"15.0 \u00C5"},
    {1e-11f, L"m", -1, true, L"10.0 pm"},   // at the bound the table takes over again
    {1.5e-6f, L"m", -1, true, L"1.50 um"},
    {-2.5e-3f, L"V", -12, false, L"-2.50 mV   "},
    {-2.5e-3f, L"V", 12, false, L"2.50 mV    "},
    {-2.5e-3f, L"V", -1, false, L"-2.50 mV"},
    {-2.5e-3f, L"V", 0, false, L"2.50 mV"},
    {-2.5e-3f, L"V", -4, false, L"-2."},
    {499.99f, L"Hz", -1, false, L"500 Hz"},
    {500.0f, L"Hz", -1, false, L"0.50 kHz"},
    {12.34f, L"V", -1, false, L"12.3 V"},
    {123.4f, L"V", -1, false, L"123 V"},
    {1.0f, L"", -1, false, L"1.00 "},
    {7.5e12f, L"Hz", -1, false, L"7.50 THz"},
    {3e-24f, L"A", -1, false, L"3.00 yA"},
    {2e15f, L"Hz", -1, false, L"2.00E+015Hz"},
    {2e15f, L"Hz", -12, false, L"2E+015 Hz  "},
    {1e14f, L"Hz", -1, false, L"1.00E+014Hz"},
    {1e-26f, L"V", -1, false, L"1.00E-026V"},
    {-1e-26f, L"V", -1, false, L"-1.00E-026V"},
};

void ExpectPhysTable()
{
    for (const PhysCase& c : kPhysCases) {
        SCOPED_TRACE(testing::Message() << c.value << " width " << c.width << " angstrom " << c.angstrom);
        // Constructed inside the loop so that each row puts the setting back before the next row
        // reads it.
        AngstromSwitch angstrom(c.angstrom);
        std::wstring out;
        // Both overloads, with and without the caller's string, must return the same text.
        EXPECT_EQ(CProcess::PhysUnit(c.value, c.unit, out, c.width), std::wstring(c.text));
        EXPECT_EQ(CProcess::PhysUnit(c.value, c.unit, c.width), std::wstring(c.text));
    }
}

TEST(ProcessPhysUnit, FormatsValuesWithPrefixesWidthsAndExponents) { ExpectPhysTable(); }

TEST(ProcessPhysUnit, IgnoresAGermanProcessLocale)
{
    // setlocale returns null when the system lacks the locale, and the test is then skipped
    // instead of failing.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // Makes sure the locale really uses a decimal comma; otherwise the table would pass without
    // testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ExpectPhysTable();
    // The locale belongs to the whole process, so it goes back to "C", the one a program starts
    // with.
    std::setlocale(LC_ALL, "C");
}

std::unique_ptr<CImageDataPage> TagPage(int marker, int scan, int pageNum, const wchar_t* label)
{
    auto page = test::MakeImage(2, 2, [](int, int) { return 0; });
    page->SetPageAsNew(marker);
    page->SetScan(scan);
    page->SetPageNum(pageNum);
    page->SetLabel(label);
    return page;
}

TEST(ProcessPageTag, ChoosesTheFormatByTheNewPageMarker)
{
    // Marker -1 puts the page number in brackets at the end, 1 starts with the time, cut at the
    // fraction of a second, and 0 starts with the file name, held to 12 characters. Scan values 0
    // to 4 read Reverse X, Forward X, Reverse Y, Forward Y and All Y. With max 19 the text is
    // first cut to "12:34:56/2 Reverse " and the blank at its end then goes, which leaves 18
    // characters.
    struct Case {
        int marker;
        int scan;
        int pageNum;
        const wchar_t* label;
        const wchar_t* time;
        const wchar_t* path;
        int max;
        const wchar_t* tag;
    };
    const Case cases[] = {
        {-1, 1, 3, L"Topography", L"", L"", 80, L"Forward X Scan Topography [3]"},
        {1, 2, 2, L"Z", L"12:34:56", L"", 80, L"12:34:56/2 Reverse Y Scan Z"},
        {1, 2, 2, L"Z", L"12:34:56.789", L"", 80, L"12:34:56/2 Reverse Y Scan Z"},
        {0, 4, 4, L"L", L"", L"C:\\data\\scan01.WZ2", 80, L"scan01/4 All Y Scan L"},
        {0, 4, 4, L"L", L"", L"data/run1/scan01.WZ2", 80, L"scan01/4 All Y Scan L"},
        {0, 4, 4, L"L", L"", L"/home/u/scan01.wz2", 80, L"scan01.wz2/4 All Y Scan L"},
        {0, 0, 1, L"L", L"", L"averyveryverylongname.wz4", 80, L"averyveryver/1 Reverse X Scan L"},
        {0, 3, 1, L"L", L"", L".WZ2", 80, L".WZ2/1 Forward Y Scan L"},
        {1, 2, 2, L"Z", L"12:34:56", L"", 10, L"12:34:56/2"},
        {1, 2, 2, L"Z", L"12:34:56", L"", 19, L"12:34:56/2 Reverse"},   // cut inside, blank trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.marker << " " << c.max);
        auto page = TagPage(c.marker, c.scan, c.pageNum, c.label);
        page->SetTime(c.time);
        page->SetPath(c.path);
        std::wstring tag;
        EXPECT_EQ(CProcess::PageTag(page.get(), tag, c.max), std::wstring(c.tag));
    }
}

// The limit of 1000 is far above the tag length, so only the label's own limit of 65 can shorten
// it.
TEST(ProcessPageTag, CutsLongLabelsAt65Characters)
{
    auto page = TagPage(-1, 0, 1, std::wstring(100, L'a').c_str());
    std::wstring tag;
    CProcess::PageTag(page.get(), tag, 1000);
    EXPECT_EQ(tag, L"Reverse X Scan " + std::wstring(65, L'a') + L" [1]");
}

TEST(ProcessComment, SplitsAtTheSeparatorsInTheFirst160Characters)
{
    // A single separator yields parts one and three and leaves part two empty. With two or more,
    // the first two separators count and later ones stay in part three. Blanks at the end of a
    // part are dropped. In the last row the separator comes after 170 characters, past the 160
    // searched, so the whole text becomes part three.
    struct Case {
        std::wstring comment;
        const wchar_t* p1;
        const wchar_t* p2;
        std::wstring p3;
    };
    const std::wstring longHead(170, L'x');
    const Case cases[] = {
        {L"plain text", L"", L"", L"plain text"},
        {L"p1\u00BBrest", L"p1", L"", L"rest"},
        {L"a  \u00BBb \u00BBc  ", L"a", L"b", L"c"},
        {L"a\u00BBb\u00BBc\u00BBd", L"a", L"b", L"c\u00BBd"},
        {longHead + L"\u00BBtail", L"", L"", longHead + L"\u00BBtail"},   // separator past the search
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.comment));
        // The outputs start as "old" so that a part which should be empty must really be cleared.
        std::wstring comment = c.comment, p1 = L"old", p2 = L"old", p3 = L"old";
        CProcess::ParseComment(comment, p1, p2, p3, 1);
        EXPECT_EQ(p1, c.p1);
        EXPECT_EQ(p2, c.p2);
        EXPECT_EQ(p3, c.p3);
    }
}

TEST(ProcessComment, JoinsThePartsWithOneSeparatorWhenThePartThreeIsEmpty)
{
    std::wstring comment, p1 = L"a", p2 = L"b", p3;
    CProcess::ParseComment(comment, p1, p2, p3, 0);
    // An empty part three adds no trailing separator.
    EXPECT_EQ(comment, L"a\u00BBb");
    p3 = L"c  ";
    CProcess::ParseComment(comment, p1, p2, p3, 0);
    EXPECT_EQ(comment, L"a\u00BBb\u00BBc");

    std::wstring q1, q2, q3;
    // The round trip needs three filled parts: a comment with one separator, such as the first one
    // above, would come back as parts one and three.
    CProcess::ParseComment(comment, q1, q2, q3, 1);   // round trip
    EXPECT_EQ(q1 + q2 + q3, L"abc");
}

TEST(ProcessPath, SplitsWindowsAndPosixPaths)
{
    // The folder keeps its closing separator, and the extension keeps its dot and is held to four
    // characters, so ".extension" becomes ".ext".
    struct Case {
        const wchar_t* path;
        const wchar_t* drive;
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* ext;
    };
    const Case cases[] = {
        {L"C:\\data\\scan01.WZ2", L"C:", L"\\data\\", L"scan01", L".WZ2"},
        {L"data/run1/scan01.WZ2", L"", L"data/run1/", L"scan01", L".WZ2"},
        {L"/home/u/x.wz4", L"", L"/home/u/", L"x", L".wz4"},
        {L"C:\\data/mixed\\a.b", L"C:", L"\\data/mixed\\", L"a", L".b"},
        {L"scan.extension", L"", L"", L"scan", L".ext"},
        {L"noext", L"", L"", L"noext", L""},
        {L"dir.v2/name", L"", L"dir.v2/", L"", L".v2/"},   // a dot in the folder gives the extension
        {L"", L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        std::wstring drive = L"x", folder = L"x", name = L"x", ext = L"x";
        CProcess::SplitPath(c.path, drive, folder, name, ext);
        EXPECT_EQ(drive, c.drive);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ext, c.ext);
        std::wstring pathName;
        // PathName must agree with SplitPath: its result is the name and extension joined, without
        // drive or folder.
        EXPECT_EQ(CProcess::PathName(c.path, pathName), std::wstring(c.name) + c.ext);
    }
}

TEST(ProcessText, TrimStringAndRoundOff)
{
    std::wstring text = L"ab  ";
    EXPECT_EQ(CProcess::TrimString(text), L"ab");
    text = L"   ";
    EXPECT_EQ(CProcess::TrimString(text), L"");
    // An exact half goes down, and a negative fraction goes to the lower integer: 1.5 gives 1,
    // 1.51 gives 2, and both -1.2 and -1.7 give -2.
    const double cases[][2] = {{1.5, 1.0}, {1.51, 2.0}, {-1.2, -2.0}, {-1.7, -2.0}, {2.0, 2.0}};
    for (const auto& c : cases)
        EXPECT_EQ(CProcess::RoundOff(c[0]), c[1]) << c[0];
}

TEST(ProcessPage, ZdataReadsPhysicalValuesInsideThePageOnly)
{
    auto page = test::MakeImage(4, 3, [](int c, int r) { return c + 10 * r; });
    page->SetZScale(0.5f);
    page->SetZOffset(-1.0f);
    // The raw value at column 3, row 2 is 3 + 20 = 23, so the physical value is 23 · 0.5 - 1 =
    // 10.5.
    EXPECT_FLOAT_EQ(CProcess::Zdata(page.get(), 3, 2), 23 * 0.5f - 1.0f);
    EXPECT_EQ(CProcess::Zdata(page.get(), 4, 0), 0.0f);   // x at the width
    EXPECT_EQ(CProcess::Zdata(page.get(), 0, 3), 0.0f);
    EXPECT_EQ(CProcess::Zdata(page.get(), -1, 0), 0.0f);
    page->SetZUnits(L"m");
    page->SetZScale(1e-9f);
    page->SetZOffset(0.0f);
    std::wstring text;
    EXPECT_TRUE(CProcess::ZdataPhys(page.get(), 2, 0, text));
    EXPECT_NE(text.find(L"nm"), std::wstring::npos) << text;
}

TEST(ProcessPage, ZdataRefusesAPageHoldingFewerValuesThanItsRectangle)
{
    auto page = test::MakeImage(4, 3, [](int, int) { return 5; });
    // The new rectangle asks for 16 values while the page holds 12. Even (0, 0), which does exist,
    // then reads 0 and not the stored 5.
    page->SetPageRect({0, 0, 4, 4});   // one row more than held
    EXPECT_EQ(CProcess::Zdata(page.get(), 0, 0), 0.0f);
}

TEST(ProcessPage, DistancesAndAnglesFollowThePageGeometry)
{
    // Without a page the distance is taken in plain grid units: 3 and 4 give 5.
    EXPECT_FLOAT_EQ(CProcess::PageDist(nullptr, 3.0f, 4.0f), 5.0f);
    auto page = test::MakeImage(2, 2, [](int, int) { return 0; }, 2.0f, 3.0f);
    page->SetXYscale(1.0f);
    // (dx·XS + dy·XYS, dy·YS) = (1·2 + 1·1, 1·3)
    EXPECT_FLOAT_EQ(CProcess::PageDist(page.get(), 1.0f, 1.0f), std::hypot(3.0f, 3.0f));

    // The first point is the corner, and the legs run from it to the second and third points.
    EXPECT_NEAR(CProcess::PageAngle(nullptr, 0, 0, 1, 0, 0, 1), 90.0f, 1e-4f);
    EXPECT_NEAR(CProcess::PageAngle(nullptr, 0, 0, 1, 0, 1, 1), 45.0f, 1e-4f);
    EXPECT_EQ(CProcess::PageAngle(nullptr, 0, 0, 0, 0, 1, 1), 0.0f);   // a zero leg
    // Legs along one line: the cosine rounds to about 1 and must still give an angle.
    const float straight = CProcess::PageAngle(nullptr, 0.1f, 0.3f, 0.7f, 2.1f, 1.3f, 3.9f);
    // Rounding can lift the cosine just above 1, where acos returns NaN.
    EXPECT_FALSE(std::isnan(straight));
    // Near 1 a single float step in the cosine already moves the angle by about 0.02°, hence the
    // wide tolerance.
    EXPECT_NEAR(straight, 0.0f, 0.1f);
    // Physical legs: x stretched by 2 turns 45° into atan(1/2).
    auto stretched = test::MakeImage(2, 2, [](int, int) { return 0; }, 2.0f, 1.0f);
    EXPECT_NEAR(CProcess::PageAngle(stretched.get(), 0, 0, 1, 0, 1, 1), std::atan(0.5) * 180.0 / M_PI, 1e-3);
}

TEST(ProcessPage, ImageYLineCopiesAColumnAndWritesItBack)
{
    // Four rows of three values, so column 1 sits at indices 1, 4, 7 and 10.
    int32_t data[12] = {0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32};
    int32_t line[4] = {};
    CProcess::ImageYLine(0, 1, line, data, 3, 4);
    EXPECT_EQ(line[0], 1);
    EXPECT_EQ(line[3], 31);
    for (int32_t& v : line)
        v = -v;
    // A first argument of 1 copies from the line into the image, where 0 copied out of it. Index
    // 10 takes the new value, and its neighbour at 9 must stay as it was.
    CProcess::ImageYLine(1, 1, line, data, 3, 4);
    EXPECT_EQ(data[10], -31);
    EXPECT_EQ(data[9], 30);
}

}   // namespace
}   // namespace fotrix
