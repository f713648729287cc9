/*
 * Checks how hue, saturation and value ramps become RGBQUAD palettes, from CSpmColorTable up to
 * the CreateColorTable overloads of CImageDisplayProcessor. The first tests pin down hue stepping,
 * linear fill and sector conversion; the later ones compare one overload's output with tables from
 * a simpler overload or from Rgb. Expected tables built that way follow a change in the shared
 * ramp code, so the literal values are what hold the arithmetic fixed. RGBQUAD literals list blue,
 * green, red and the reserved byte.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/SpmColorTable.h"
#include "support/TestPages.h"

namespace fotrix {
namespace {

using D = CImageDisplayProcessor;

// Makes the two fill steps callable on their own, so a wrong hue can be told apart from a wrong
// RGB conversion.
class CExposedTable : public CSpmColorTable {
public:
    using CSpmColorTable::LinearFillArray;
    using CSpmColorTable::SetHueVals;
};

TEST(SpmColorTable, HueRunsUpwardThroughFullCircle)
{
    CExposedTable table;
    // The count has to be set before SetHueVals, which takes no count of its own.
    table.SetColorTableEntries(4);
    table.SetHueVals(300.0f, 60.0f, 1);
    const float* hue = table.GetHueArray();
    // The way up from 300 to 60 is 120 degrees, so the step over 4 entries is 30. The third entry
    // stays 360 rather than becoming 0, and the last is the end hue 60, not the stepped 390, which
    // would be 30.
    EXPECT_EQ(std::vector<float>(hue, hue + 4), (std::vector<float>{300.0f, 330.0f, 360.0f, 60.0f}));
}

TEST(SpmColorTable, HueCasesByDirection)
{
    struct Case { float start; float end; int direction; std::vector<float> hues; };
    // Equal hues give a constant ramp with direction 0 but a full circle with direction 1, which
    // starts at 0 and not at the given 10. From 40 down to 320 is 80 degrees in steps of 20, and
    // the 0 reached on the way is stored as 360.
    const Case cases[] = {
        {10.0f, 10.0f, 0, {10.0f, 10.0f, 10.0f, 10.0f}},
        {10.0f, 10.0f, 1, {0.0f, 90.0f, 180.0f, 360.0f}},
        {40.0f, 80.0f, 1, {40.0f, 50.0f, 60.0f, 80.0f}},
        {40.0f, 320.0f, 0, {40.0f, 20.0f, 360.0f, 320.0f}},   // downward through 0
        {80.0f, 40.0f, 0, {80.0f, 70.0f, 60.0f, 40.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "->" << c.end << " dir " << c.direction);
        CExposedTable table;
        table.SetColorTableEntries(4);
        table.SetHueVals(c.start, c.end, c.direction);
        const float* hue = table.GetHueArray();
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(hue[i], c.hues[static_cast<std::size_t>(i)]) << i;
    }
}

TEST(SpmColorTable, LinearFillStepsByTheRangeOverTheCountAndEndsExactly)
{
    CExposedTable table;
    float values[3] = {};
    // The step is (3 - 0) / 3 = 1, so plain stepping would end at 2. The last element takes the
    // end value instead, which makes the final step larger than the others.
    table.LinearFillArray(0.0f, 3.0f, values, 3);
    EXPECT_EQ(std::vector<float>(values, values + 3), (std::vector<float>{0.0f, 1.0f, 3.0f}));
}

TEST(SpmColorTable, ConvertsEverySectorOfTheHueCircle)
{
    // The six hues sit in the middle of the six 60 degree sectors, so a swapped channel in one
    // sector fails in one row.
    struct Case { float hue; float r; float g; float b; };
    // s = 0.5, v = 1: p = 0.5; at 30 degrees into a sector f = 0.5, q = t = 0.75.
    const Case cases[] = {{30, 1, 0.75f, 0.5f}, {90, 0.75f, 1, 0.5f}, {150, 0.5f, 1, 0.75f},
                          {210, 0.5f, 0.75f, 1}, {270, 0.75f, 0.5f, 1}, {330, 1, 0.5f, 0.75f}};
    for (const Case& c : cases) {
        float r = 0;
        float g = 0;
        float b = 0;
        CSpmColorTable::ConvertHSVtoRGB(r, g, b, c.hue, 0.5f, 1.0f);
        EXPECT_FLOAT_EQ(r, c.r) << c.hue;
        EXPECT_FLOAT_EQ(g, c.g) << c.hue;
        EXPECT_FLOAT_EQ(b, c.b) << c.hue;
    }
    float r = 0;
    float g = 0;
    float b = 0;
    // Zero saturation gives grey: the three channels equal the value 0.4 and the hue of 123 has no
    // influence.
    CSpmColorTable::ConvertHSVtoRGB(r, g, b, 123.0f, 0.0f, 0.4f);
    EXPECT_EQ(r, 0.4f);
    EXPECT_EQ(g, 0.4f);
    EXPECT_EQ(b, 0.4f);
}

TEST(SpmColorTable, CopyKeepsTheComputedTable)
{
    CSpmColorTable table;
    table.SetColorTableInfo({0, 1, 1}, {240, 1, 1}, 1, 16);
    ASSERT_EQ(table.ComputeColorTable(), 1);
    const CSpmColorTable copy(table);
    ASSERT_EQ(copy.GetColorTableEntries(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(copy.GetColorTable()[i], table.GetColorTable()[i]);
    // A table without colour info reports 0, which tells it from a computed one.
    EXPECT_EQ(CSpmColorTable().ComputeColorTable(), 0);
}

// Gives one colour as the table code itself rounds it, through a one-entry table whose two ends
// are equal.
RGBQUAD Rgb(const tagsHSVColor& c)
{
    CSpmColorTable one;
    one.SetColorTableInfo(c, c, 0, 1);
    one.ComputeColorTable();
    return one.GetColorTable()[0];
}

TEST(ColorTables, ListFormFillsTheGapsWithTheEndColours)
{
    SColorInfo info;
    info.sHSVStart = {0.0f, 1.0f, 1.0f};
    info.sHSVEnd = {240.0f, 1.0f, 0.5f};
    info.fLowerBound = 0.25f;
    info.fUpperBound = 0.75f;
    const std::vector<SColorInfo> list{info};
    std::vector<RGBQUAD> table(256);
    // The bounds are fractions of the table: 0.25 and 0.75 of 256 put the ramp in entries 64 to
    // 191. Entries before it repeat the start colour, entries from 192 on the end colour.
    D::CreateColorTable(table.data(), &list, 256, 0);

    std::vector<RGBQUAD> ramp(128);
    // The same ramp built alone with 128 entries must match entry for entry, so the list form
    // steps by the ramp's own length and not by 256.
    D::CreateColorTable(ramp.data(), info.sHSVStart, info.sHSVEnd, info.nDirection, 128, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(table[static_cast<std::size_t>(i)], Rgb(info.sHSVStart)) << i;
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(table[static_cast<std::size_t>(64 + i)], ramp[static_cast<std::size_t>(i)]) << i;
    for (int i = 192; i < 256; ++i)
        EXPECT_EQ(table[static_cast<std::size_t>(i)], Rgb(info.sHSVEnd)) << i;
}

TEST(ColorTables, GammaIndicesQuantiseThenBend)
{
    SColorTransform linear(1);
    int index[4] = {};
    D::GetGammaColorIndex(0, linear, index, 4);
    EXPECT_EQ(std::vector<int>(index, index + 4), (std::vector<int>{0, 1, 2, 3}));

    SColorTransform gamma(1);
    // With i6 set, f0 acts as the exponent: 2 pulls the middle indices down to 0 and 1 while the
    // ends 0 and 3 stay put.
    gamma.i6 = 1;
    gamma.f0 = 2.0f;
    D::GetGammaColorIndex(0, gamma, index, 4);
    EXPECT_EQ(std::vector<int>(index, index + 4), (std::vector<int>{0, 0, 1, 3}));

    gamma.i7 = 1;   // inverted
    EXPECT_FLOAT_EQ(D::GetGammaColorIndex(0.0f, gamma, 4), 1.0f);
    // Of four levels, 0.5 falls in the one from 0.5 to 0.75, whose middle is 0.625. Squared that
    // is 0.390625, and inverted 0.609375. The input 0 is not moved to the middle of its level,
    // since it gives 1 above.
    EXPECT_FLOAT_EQ(D::GetGammaColorIndex(0.5f, gamma, 4), 1.0f - 0.625f * 0.625f);

    // The single ramp through the transform picks the ramp's entries by those indices.
    std::vector<RGBQUAD> ramp(4);
    std::vector<RGBQUAD> bent(4);
    // Inversion has to be off again, or the indices would no longer be 0, 0, 1, 3.
    gamma.i7 = 0;
    D::CreateColorTable(ramp.data(), {0, 1, 1}, {270, 1, 1}, 1, 4, nullptr);
    D::CreateColorTable(bent.data(), {0, 1, 1}, {270, 1, 1}, 1, 4, &gamma);
    EXPECT_EQ(bent[0], ramp[0]);
    EXPECT_EQ(bent[1], ramp[0]);
    EXPECT_EQ(bent[2], ramp[1]);
    EXPECT_EQ(bent[3], ramp[3]);
}

TEST(ColorTables, ColorModeSplitsColoursAndGrey)
{
    const std::vector<SColorInfo> list{SColorInfo()};
    // The nonzero reserved byte differs from the palette entries expected below, so the marker
    // shows whether an entry was written.
    const RGBQUAD marker{9, 9, 9, 9};
    tagSContrast contrast = CDisplayParams::m_sDefaultContrast;

    std::vector<RGBQUAD> plain(256);
    D::CreateColorTable(plain.data(), &list, 256, 0);

    for (const int mode : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        contrast.ColorMode = mode;
        std::vector<RGBQUAD> table(256, marker);
        D::CreateColorTable(table.data(), contrast, &list, 256, 0);
        switch (mode) {
        case 0: EXPECT_EQ(table[200], (RGBQUAD{200, 200, 200, 0})); break;
        case 1:
        case 4: EXPECT_EQ(table, plain); break;
        // The first 223 entries hold the colour ramp computed at that length, and the other 33 run
        // from black to white.
        case 2:
        case 3: {
            std::vector<RGBQUAD> colours(223);
            D::CreateColorTable(colours.data(), &list, 223, 0);
            EXPECT_EQ(std::vector<RGBQUAD>(table.begin(), table.begin() + 223), colours);
            EXPECT_EQ(table[223], (RGBQUAD{0, 0, 0, 0}));
            EXPECT_EQ(table[255], (RGBQUAD{255, 255, 255, 0}));
            break;
        }
        // Mode 5 leaves the first entry as the caller had it, so a caller can't count on a filled
        // table for an unknown mode.
        default: EXPECT_EQ(table[0], marker); break;
        }
    }
}

TEST(ColorTables, PixelMapFormMakesTheLastEntryWhiteOnARotatedPage)
{
    auto page = test::MakeImage(8, 8, [](int c, int r) { return c + r; });
    const std::vector<SColorInfo> list = *page->GetClrInfoList();
    tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
    contrast.AngleType = 2;

    for (const float angle : {0.0f, 30.0f}) {
        SCOPED_TRACE(angle);
        contrast.PlotAngle = angle;
        // The angle has to be in the contrast before this call, so the map is built anew for each
        // angle.
        auto map = D::CreatePixmap(page.get(), &contrast);
        std::vector<RGBQUAD> table(256);
        D::CreateColorTable(table.data(), map.get(), 256, 0);
        std::vector<RGBQUAD> expected(256);
        // At 30 degrees the ramp is computed for 255 entries and index 255 is white, so the ramp
        // is shortened rather than having its last colour overwritten.
        D::CreateColorTable(expected.data(), contrast, &list, angle == 0.0f ? 256 : 255, 0);
        if (angle != 0.0f)
            expected[255] = {255, 255, 255, 0};
        EXPECT_EQ(table, expected);
    }
}

TEST(ColorTables, OlderRampBuilderZeroFillsUnsaturatedEntriesAndCountsFromHues)
{
    std::unique_ptr<RGBQUAD[]> table;
    // A count of 4 means four steps and so five entries. Saturation falls from 1 to -1 by 0.5 a
    // step and reaches 0 at entry 2, which is why entries 2 to 4 are zero.
    EXPECT_EQ(D::CreateColorTable({120, 1.0f, 1.0f}, {120, -1.0f, 1.0f}, 1, 4, table), 5);
    EXPECT_EQ(table[0], (RGBQUAD{0, 255, 0, 0}));   // pure green
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(table[static_cast<std::size_t>(i)], (RGBQUAD{0, 0, 0, 0})) << i;

    struct Case { float start; float end; int direction; int count; };
    // With a count of -1 the table gets one entry per degree travelled plus one: 10 up to 100 is
    // 90 + 1, the way down 270 + 1. Equal hues give 361 upward and 2 downward.
    const Case cases[] = {{10, 100, 1, 91}, {10, 100, 0, 271}, {100, 10, 0, 91}, {100, 10, 1, 271}, {50, 50, 1, 361},
                          {50, 50, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "->" << c.end << " dir " << c.direction);
        EXPECT_EQ(D::CreateColorTable({c.start, 1, 1}, {c.end, 1, 1}, c.direction, -1, table), c.count);
    }
}

}   // namespace
}   // namespace fotrix
