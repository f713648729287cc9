/*
 * Pins colour records, lighting tables and drawing helpers to worked-out values. The lighting
 * tests share one path: GreyTable supplies a palette whose grey level equals its index, Initialize
 * divides it into elevation and azimuth steps, LightTable shades it for one light direction, and
 * GetLightColorTablePtr hands out the result, so a shaded entry's red value tells which palette
 * entry was picked. Drawing helpers are checked by reading pixels back from small QImages. The
 * first test changes static CDisplayParams members and so has to put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <QImage>
#include <QPainter>

#include "fotrix/DisplayParams.h"
#include "orvane/image/ColorHelpers.h"
#include "orvane/image/ColorInfo2.h"
#include "orvane/image/LightShade.h"

namespace {

// Entry i is (i, i, i): an entry's index shows in the shaded table.
std::vector<RGBQUAD> GreyTable(int n)
{
    // Indices are narrowed to BYTE, so levels are unique only up to 256 entries; a larger table
    // would start again at 0.
    std::vector<RGBQUAD> table(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        table[static_cast<std::size_t>(i)] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    return table;
}

}  // namespace

TEST(ColorInfo2, DefaultsFollowTheDisplayParametersAndFalseKeepsTheBase)
{
    // These members are static and outlive the test, so the old values are kept for the restore at
    // the end. The checks in between are EXPECTs because a failing ASSERT would return early and
    // skip that restore.
    const auto savedStart = fotrix::CDisplayParams::m_HSVStart;
    const auto savedEnd = fotrix::CDisplayParams::m_HSVEnd;
    const auto savedDirection = fotrix::CDisplayParams::m_nColorDirection;
    const auto savedCount = fotrix::CDisplayParams::m_nNoOfColors;
    fotrix::CDisplayParams::m_HSVStart = {12.0f, 0.25f, 0.5f};
    fotrix::CDisplayParams::m_HSVEnd = {200.0f, 0.75f, 1.0f};
    fotrix::CDisplayParams::m_nColorDirection = 0;
    fotrix::CDisplayParams::m_nNoOfColors = 64;

    const SColorInfo2 fromParams;
    EXPECT_EQ(fromParams.sHSVStart, (tagsHSVColor{12.0f, 0.25f, 0.5f}));
    EXPECT_EQ(fromParams.sHSVEnd, (tagsHSVColor{200.0f, 0.75f, 1.0f}));
    EXPECT_EQ(fromParams.nDirection, 0);
    EXPECT_EQ(fromParams.nColors, 64);
    EXPECT_EQ(fromParams.nSize, 76);
    EXPECT_EQ(SColorInfo2(true), fromParams);

    const SColorInfo2 base(false);
    // With false the display parameters set above must not leak in; the base part has to equal a
    // plain SColorInfo.
    EXPECT_EQ(static_cast<const SColorInfo&>(base), SColorInfo());

    SColorInfo copy;
    fromParams.CopyTo(copy);
    EXPECT_EQ(copy, static_cast<const SColorInfo&>(fromParams));

    fotrix::CDisplayParams::m_HSVStart = savedStart;
    fotrix::CDisplayParams::m_HSVEnd = savedEnd;
    fotrix::CDisplayParams::m_nColorDirection = savedDirection;
    fotrix::CDisplayParams::m_nNoOfColors = savedCount;
}

TEST(ColorInfo2, BuiltInNamesMatchWithoutLetterCase)
{
    struct Case {
        const wchar_t* name;
        bool builtIn;
    };
    // "Greyscale2" and "Grey" show that the whole name has to match, not just a prefix in either
    // direction.
    const Case cases[] = {
        {L"greyscale", true}, {L"FULL SPECTRUM", true}, {L"Default", true}, {L"kyv", true},
        {L"Greyscale2", false}, {L"Grey", false},       {L"", false},       {L"********", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBuiltInCLUTName(c.name), c.builtIn) << std::string(c.name, c.name + std::wcslen(c.name));
}

TEST(LightShade, StepsFollowTheNumberOfColoursAndTooFewFail)
{
    struct Case {
        int colours;
        int result;
        int elevations;
        int azimuths;
    };
    // The expected steps fit E = floor(sqrt(n / 4)) and A = 4 * E: 256 gives 8 and 32, 100 gives 5
    // and 20. Three colours give E = 0, so there is no grid and Initialize fails.
    const Case cases[] = {{256, 1, 8, 32}, {4, 1, 1, 4}, {100, 1, 5, 20}, {3, 0, 0, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        // At least one entry keeps data() a usable pointer, so with 0 colours the count alone
        // causes the failure.
        const auto table = GreyTable(std::max(c.colours, 1));
        CLightShade shade;
        EXPECT_EQ(shade.Initialize(table.data(), tagSContrast{}, c.colours), c.result);
        EXPECT_EQ(shade.GetElevationSteps(), c.elevations);
        EXPECT_EQ(shade.GetAzimuthSteps(), c.azimuths);
        // Starts as null so that a failed Initialize can be seen to leave no table behind.
        const RGBQUAD* shaded = nullptr;
        EXPECT_EQ(shade.GetLightColorTablePtr(shaded), c.result != 0 ? c.colours : 0);
        EXPECT_EQ(shaded != nullptr, c.result != 0);
    }
    CLightShade noTable;
    EXPECT_EQ(noTable.Initialize(nullptr, tagSContrast{}, 256), 0);
}

TEST(LightShade, DirectionsStartAtTheFixedAnglesAndStepEvenly)
{
    const auto table = GreyTable(256);
    CLightShade shade;
    ASSERT_EQ(shade.Initialize(table.data(), tagSContrast{}, 256), 1);
    EXPECT_FLOAT_EQ(shade.GetAzimuthCos()[0], std::cos(-3.0252373f));
    // Sixteen of the 32 azimuth steps make half a turn, so this entry is the first angle plus pi.
    // The looser tolerance leaves room for float rounding.
    EXPECT_NEAR(shade.GetAzimuthCos()[16], std::cos(-3.0252373 + std::numbers::pi), 1e-5);
    EXPECT_FLOAT_EQ(shade.GetElevationSin()[0], std::sin(0.10471976f));
    // The eight elevation steps divide a quarter turn, which makes each pi / 16; the last is about
    // 84.75 degrees, just short of straight up.
    EXPECT_NEAR(shade.GetElevationSin()[7], std::sin(0.10471976 + 7 * std::numbers::pi / 16), 1e-5);
}

TEST(LightShade, LightOverheadGivesOneColourPerElevation)
{
    const auto table = GreyTable(256);
    CLightShade shade;
    ASSERT_EQ(shade.Initialize(table.data(), tagSContrast{}, 256), 1);
    tagSContrast light;
    light.Theta = 90.0f;
    // An arbitrary azimuth: with the light straight overhead it must make no difference.
    light.PI = 37.0f;
    shade.LightTable(light, FALSE);
    const RGBQUAD* shaded = nullptr;
    ASSERT_EQ(shade.GetLightColorTablePtr(shaded), 256);
    for (int i = 0; i < 8; ++i) {
        // Brightness is the sine of the surface's elevation scaled to 256 entries: row 0 gives
        // sin(6 degrees) * 256 = 26.8, cut to 26. The check allows 1 either way because rounding
        // may tip a value over a whole number before the cut.
        const int expected = std::min(255, static_cast<int>(std::sin(0.10471976 + i * std::numbers::pi / 16) * 256));
        // The table is laid out by elevation first, 32 azimuth entries to a row, hence the index i
        // * 32 + j.
        for (int j = 0; j < 32; ++j)
            ASSERT_NEAR(shaded[i * 32 + j].rgbRed, expected, 1) << i << " " << j;
    }
}

TEST(LightShade, SurfacesFacingTheLightAreBrightestAndFlipMirrorsTheAzimuth)
{
    const auto table = GreyTable(256);
    CLightShade shade;
    ASSERT_EQ(shade.Initialize(table.data(), tagSContrast{}, 256), 1);
    tagSContrast light;
    light.Theta = 6.0f;     // as low as the first elevation step
    light.PI = 0.0f;        // along +x
    shade.LightTable(light, FALSE);
    const RGBQUAD* shaded = nullptr;
    shade.GetLightColorTablePtr(shaded);
    // Azimuth steps run from just past -180 degrees: step 16 faces +x, step 0 faces -x.
    EXPECT_GT(shaded[16].rgbRed, 240);
    EXPECT_EQ(shaded[0].rgbRed, 0);

    // The pointer fetched earlier is reused, so this also relies on LightTable writing into the
    // same buffer again.
    shade.LightTable(light, TRUE);   // 180 - 0: the light now comes from -x
    EXPECT_EQ(shaded[16].rgbRed, 0);
    EXPECT_GT(shaded[0].rgbRed, 240);
}

TEST(LightShade, EntriesPastTheGridTakeTheFlatGroundColour)
{
    // 103 colours: E = 5, A = 20, so three entries lie past the direction grid.
    const auto table103 = GreyTable(103);
    CLightShade shade;
    ASSERT_EQ(shade.Initialize(table103.data(), tagSContrast{}, 103), 1);
    // Fixes 100 as the first index past the grid, which the loop below takes for granted.
    ASSERT_EQ(shade.GetElevationSteps() * shade.GetAzimuthSteps(), 100);
    tagSContrast light;
    light.Theta = 30.0f;
    shade.LightTable(light, FALSE);
    const RGBQUAD* shaded = nullptr;
    shade.GetLightColorTablePtr(shaded);
    // Flat ground under a light at 30 degrees has brightness sin(30 degrees) = 0.5, and 0.5 * 103
    // = 51.5 picks entry 51, whose grey level is 51.
    for (int k = 100; k < 103; ++k)
        EXPECT_EQ(shaded[k].rgbRed, static_cast<int>(0.5 * 103)) << k;
}

TEST(ColorHelpers, ValueRampRunsFromBlackToTheFullColour)
{
    struct Case {
        double hue;
        double saturation;
        QRgb bottom;   // the colour at value (height - 1) / height
    };
    const int height = 256;
    // Row y has value y / height, so the last row reaches 255 / 256 and its full channel is 254,
    // not 255. In the third case saturation 0 makes the hue irrelevant and gives grey.
    const Case cases[] = {
        {0.0, 1.0, qRgb(254, 0, 0)},
        {120.0, 1.0, qRgb(0, 254, 0)},
        {240.0, 0.0, qRgb(254, 254, 254)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        const QImage ramp = HSVValueRamp(c.hue, c.saturation, 4, height);
        ASSERT_EQ(ramp.size(), QSize(4, height));
        // The mask drops the alpha byte, so only red, green and blue are compared.
        EXPECT_EQ(ramp.pixel(0, 0) & 0xFFFFFF, 0u);
        EXPECT_EQ(ramp.pixel(3, height - 1) & 0xFFFFFF, c.bottom & 0xFFFFFF);
        // Summing the channels makes the halfway check independent of which one the hue lights up.
        EXPECT_EQ(qRed(ramp.pixel(0, 128)) + qGreen(ramp.pixel(0, 128)) + qBlue(ramp.pixel(0, 128)) > 0, true);
    }
    EXPECT_TRUE(HSVValueRamp(0.0, 1.0, 0, 10).isNull());
}

TEST(ColorHelpers, FindAngleUsesTheTruePi)
{
    struct Case {
        POINT b;
        double degrees;
    };
    const POINT a{10, 10};
    const POINT c{20, 10};
    // Angles are measured at a, from the direction of c towards b, growing with y. The point (10,
    // 0) gives 270 rather than -90, so results stay non-negative.
    const Case cases[] = {
        {{10, 20}, 90.0}, {{0, 10}, 180.0}, {{10, 0}, 270.0}, {{30, 10}, 0.0}, {{20, 20}, 45.0},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(FindAngleD(a, k.b, c), k.degrees, 1e-9) << k.b.x << "," << k.b.y;
}

TEST(ColorHelpers, TransparentBltLeavesTheTransparentColourShowing)
{
    QImage marker(3, 1, QImage::Format_RGB32);
    marker.setPixel(0, 0, qRgb(255, 255, 255));
    marker.setPixel(1, 0, qRgb(1, 2, 3));
    marker.setPixel(2, 0, qRgb(255, 255, 255));
    QImage target(5, 1, QImage::Format_RGB32);
    // A new QImage has undefined contents, so it needs a known background before pixels can count
    // as untouched.
    target.fill(qRgb(9, 9, 9));
    {
        // The inner scope ends the painter before the image is read.
        QPainter dc(&target);
        // The marker lands at x = 1, so its pixels 0 to 2 map to target pixels 1 to 3.
        TransparentBlt(dc, 1, 0, 3, 1, marker, 0, 0, 0xFFFFFF);
    }
    EXPECT_EQ(target.pixel(1, 0), qRgb(9, 9, 9));
    EXPECT_EQ(target.pixel(2, 0), qRgb(1, 2, 3));
    EXPECT_EQ(target.pixel(3, 0), qRgb(9, 9, 9));
}

TEST(ColorHelpers, ClutStripHasOneColumnPerEntry)
{
    const auto table = GreyTable(10);
    QImage target(12, 3, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter dc(&target);
        // The rectangle is 10 wide to match the 10 entries, as the table is passed without a
        // length.
        _DrawClut(dc, QRect(1, 0, 10, 3), table.data());
    }
    // Column 1 shows entry 0, hence col - 1. Reading row 2, the lowest, shows that the strip fills
    // its full height.
    for (int col = 1; col <= 10; ++col)
        EXPECT_EQ(qRed(target.pixel(col, 2)), col - 1) << col;
}
