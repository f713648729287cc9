/*
 * Exercises the geometry that places a page of samples in an output rectangle: fitting and
 * centring, the page-to-output matrix and its inverse, clipping, mirroring, and the rotate, skew
 * and offset steps on 16-bit pixels. Tests that need a page turn it into a map with MapOf, and
 * some then call SizePixmap, which works out rcImage, the scales and the transform. Page
 * properties therefore go in before MapOf, and rcRequired before SizePixmap. Many of the calls
 * take sizes or coordinates by reference and overwrite them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "support/TestPages.h"

namespace fotrix {
namespace {

using D = CImageDisplayProcessor;

// Works on a local copy of the contrast, so the shared default keeps its own AngleType. Callers
// declare the page before the map, so the page outlives it.
std::unique_ptr<SPixMap> MapOf(CKyvPage* page)
{
    tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
    contrast.AngleType = 0;
    return D::CreatePixmap(page, &contrast);
}

TEST(DisplayGeometry, SquarePageIsCentredInAWideOutput)
{
    auto page = test::MakeImage(256, 256, [](int, int) { return 0; });
    auto map = MapOf(page.get());
    D::SizePixmap(map.get(), 400, 300);
    // The square page is scaled to the smaller output side, 300, and the 100 spare columns are
    // split into 50 on either side.
    EXPECT_EQ(map->rcImage, (tagRECT_SIZE{50, 0, 300, 300}));
    // The page centre lands on the output centre; a page step is 300/256 output pixels.
    float x = 128.0f;
    float y = 128.0f;
    D::Transform(x, y, 0, map->sTransform);
    EXPECT_NEAR(x, 200.0f, 1e-3);
    EXPECT_NEAR(y, 150.0f, 1e-3);
    EXPECT_NEAR(map->sTransform.m11, 300.0f / 256.0f, 1e-6);
    EXPECT_NEAR(map->sTransform.m22, -300.0f / 256.0f, 1e-6);   // positive Y scale: rows run upward
    // x and y still hold the output point, so flag 1, the inverse direction, must bring them back
    // to 128.
    D::Transform(x, y, 1, map->sTransform);
    EXPECT_NEAR(x, 128.0f, 1e-3);
    EXPECT_NEAR(y, 128.0f, 1e-3);
}

TEST(DisplayGeometry, AspectOutsideTenFallsBackToThePixelAspect)
{
    struct Case { float xScale; float yScale; float aspect; };
    // The first page has sides in the ratio 20 to 1, beyond ten, so the result is the pixel aspect
    // 256 / 256 = 1. The ratios 2 and 1/3 are within the limit and come through unchanged.
    const Case cases[] = {{2000e-9f / 256, 100e-9f / 256, 1.0f}, {2e-9f, 1e-9f, 2.0f}, {1e-9f, 3e-9f, 1.0f / 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        auto page = test::MakeImage(256, 256, [](int, int) { return 0; }, c.xScale, c.yScale);
        auto map = MapOf(page.get());
        float f1 = 0.0f;
        float f2 = 0.0f;
        EXPECT_NEAR(D::PixmapAspect(map.get(), f1, f2), c.aspect, 1e-5);
        EXPECT_FLOAT_EQ(f1, 1.0f);
        EXPECT_FLOAT_EQ(f2, 1.0f);
    }
}

TEST(DisplayGeometry, RotationAndSkewResizeThePixels)
{
    struct Case { float angle; int w; int h; int w2; int h2; };
    const Case cases[] = {{90.0f, 100, 50, 50, 100}, {45.0f, 100, 100, 141, 141}, {0.0f, 7, 3, 7, 3}, {180.0f, 7, 3, 7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        std::vector<uint16_t> pixels(static_cast<std::size_t>(c.w) * c.h, 7);
        // The sizes go in by reference and come back as the rotated bounds: at 45 degrees 100 *
        // (cos + sin) = 141.4 is cut to 141.
        int w = c.w;
        int h = c.h;
        auto rotated = D::RotatePixmap(pixels.data(), 0x1FF, c.angle, w, h);
        EXPECT_EQ(w, c.w2);
        EXPECT_EQ(h, c.h2);
        ASSERT_NE(rotated, nullptr);
    }
    // 180 degrees turns the image over.
    const std::vector<uint16_t> small = {1, 2, 3, 4, 5, 6};   // 3 x 2
    int w = 3;
    int h = 2;
    auto turned = D::RotatePixmap(small.data(), 0, 180.0f, w, h);
    EXPECT_EQ(std::vector<uint16_t>(turned.get(), turned.get() + 6), (std::vector<uint16_t>{6, 5, 4, 3, 2, 1}));

    int sw = 3;
    int sh = 2;
    // A skew of 1.0 over two rows widens the image from 3 to 5 pixels. The first row moves right
    // by one, the second by none. Uncovered pixels get the background, whose low byte 0x09 fills
    // both halves of the pixel: 0x0909.
    auto skewed = D::SkewPixmap(small.data(), 0x109, 1.0f, sw, sh);
    ASSERT_EQ(sw, 5);
    EXPECT_EQ(std::vector<uint16_t>(skewed.get(), skewed.get() + 10),
              (std::vector<uint16_t>{0x909, 1, 2, 3, 0x909, 4, 5, 6, 0x909, 0x909}));
    int nw = 3;
    int nh = 2;
    // Without pixels there is no image to return, yet the width is still updated, so the rotated
    // size can be had on its own.
    EXPECT_EQ(D::RotatePixmap(nullptr, 0, 90.0f, nw, nh), nullptr);
    EXPECT_EQ(nw, 2);
}

TEST(DisplayGeometry, RequiredAreaBeyondTheEdgeMakesMargins)
{
    auto page = test::MakeImage(256, 256, [](int, int) { return 0; });
    auto map = MapOf(page.get());
    // The left edge lies 30 beyond the output, and this overhang widens both axes by 30 on either
    // side: 400 becomes 460 and 300 becomes 360, though the rectangle does not overrun vertically.
    map->rcRequired = {-30, 10, 100, 100};
    D::SizePixmap(map.get(), 400, 300);
    EXPECT_FLOAT_EQ(map->fScaleX, 400.0f / 460.0f);
    EXPECT_FLOAT_EQ(map->fScaleY, 300.0f / 360.0f);
    EXPECT_FLOAT_EQ(map->fMarginX, 400.0f / 460.0f * 30.0f);
    EXPECT_FLOAT_EQ(map->fMarginY, 300.0f / 360.0f * 30.0f);
    const float fx = 400.0f / 460.0f;
    const float fy = 300.0f / 360.0f;
    EXPECT_EQ(map->rcImage.width, static_cast<int>(300 * fx));
    EXPECT_EQ(map->rcImage.height, static_cast<int>(300 * fy));
    // The centring offset is scaled and truncated before the margin is added: 50 * 400 / 460 =
    // 43.5 becomes 43, plus 26.1 gives 69. Merging the two casts could move x by a pixel for other
    // sizes.
    EXPECT_EQ(map->rcImage.x, static_cast<int>(fx * 30 + static_cast<int>(fx * 50)));
    EXPECT_EQ(map->rcImage.y, static_cast<int>(fy * 30));
}

TEST(DisplayGeometry, NearlySingularMatrixHasAZeroInverse)
{
    STransform t;
    t.m11 = 1e-4f;
    t.m22 = 1e-3f;   // determinant 1e-7
    // So small a determinant counts as zero, and the inverse terms become 0 rather than huge
    // factors.
    D::SetInverseTransform(t);
    EXPECT_EQ(t.i11, 0.0f);
    EXPECT_EQ(t.i12, 0.0f);
    EXPECT_EQ(t.i21, 0.0f);
    EXPECT_EQ(t.i22, 0.0f);
    t.m11 = 2.0f;
    t.m12 = 1.0f;
    t.m21 = 0.0f;
    t.m22 = 4.0f;
    // The determinant is 2 * 4 - 1 * 0 = 8, so i11 = 4/8, i12 = -1/8 and i22 = 2/8.
    D::SetInverseTransform(t);
    EXPECT_FLOAT_EQ(t.i11, 0.5f);
    EXPECT_FLOAT_EQ(t.i12, -0.125f);
    EXPECT_FLOAT_EQ(t.i22, 0.25f);
}

TEST(DisplayGeometry, ClipsPointsAndRectangles)
{
    POINT pt{-5, 500};
    // Right and bottom are exclusive, so 500 stops at 99 and not at 100.
    D::Clip2Rect(pt, RECT{0, 0, 100, 100});
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 99);

    struct Case { tagRECT_SIZE in; tagRECT_SIZE out; };
    // Rectangles are shifted inside the bounds, not intersected with them: {6, 6, 4, 4} keeps its
    // size and moves to 4, 4. Only a size above 8 is cut, and a negative one becomes 0.
    const Case cases[] = {
        {{5, -3, 100, 100}, {0, 0, 8, 8}},
        {{6, 6, 4, 4}, {4, 4, 4, 4}},
        {{2, 3, 0, -1}, {2, 3, 0, 0}},
        {{-4, 1, 3, 2}, {0, 1, 3, 2}},
    };
    for (const Case& c : cases) {
        tagRECT_SIZE r = c.in;
        EXPECT_EQ(D::ClipRect({0, 0, 8, 8}, r), 0);
        EXPECT_EQ(r, c.out);
    }

    auto page = test::MakeImage(16, 16, [](int, int) { return 0; });
    auto map = MapOf(page.get());
    D::SizePixmap(map.get(), 32, 32);
    float x = -3.0f;
    float y = 40.0f;
    // The upper limit lies just below the page height of 16, so truncating the result still gives
    // the valid row 15.
    D::Clip2DataRange(x, y, map.get(), 1, 0);
    EXPECT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 15.99f);
}

TEST(DisplayGeometry, BackgroundColourNeed)
{
    struct Case { float pageAngle; float xyScale; int scanLines; BOOL fixedRange; int need; };
    // An angle of 1 degree either way needs no background, while 1.5 degrees, a nonzero xyScale or
    // counted scan lines do. bFixedRange overrides them: the row with 30 degrees and 3 lines gives
    // 0.
    const Case cases[] = {
        {1.0f, 0.0f, 0, 0, 0}, {-1.0f, 0.0f, 0, 0, 0}, {1.5f, 0.0f, 0, 0, 1}, {0.0f, 0.1f, 0, 0, 1},
        {0.0f, 0.0f, 3, 0, 1}, {30.0f, 0.0f, 3, 1, 0}, {0.0f, 0.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pageAngle << " " << c.xyScale << " " << c.scanLines);
        auto page = test::MakeImage(8, 8, [](int, int) { return 0; });
        page->SetAngle(c.pageAngle);
        page->SetXYscale(c.xyScale);
        page->SetScanLineCount(c.scanLines);
        auto map = MapOf(page.get());
        map->bFixedRange = c.fixedRange;
        EXPECT_EQ(D::NeedBackGndColor(map.get()), c.need);
    }
}

TEST(DisplayGeometry, NormalisedCornersMirrorWithTheScaleSigns)
{
    auto page = test::MakeImage(10, 20, [](int, int) { return 0; }, -1.0f, 1.0f);
    auto map = MapOf(page.get());
    map->rcData = {2, 3, 4, 5};
    LONG x = 0;
    LONG y = 0;
    // The negative x scale and the positive y scale both mirror, so the corner is measured from
    // the far edge: 4 and 12.
    D::NormalizedDataRangeTopLeft(x, y, map.get());
    EXPECT_EQ(x, 10 - 4 - 2);
    EXPECT_EQ(y, 20 - 5 - 3);
    // Flag 1 adds the size to the mirrored corner, 4 + 4 = 8 and 12 + 5 = 17. Flag 0 below adds it
    // to the unmirrored one, 2 + 4 = 6 and 3 + 5 = 8.
    D::GetDataRangeBottomRight(map.get(), x, y, 1);
    EXPECT_EQ(x, 10 - 2);
    EXPECT_EQ(y, 20 - 3);
    D::GetDataRangeBottomRight(map.get(), x, y, 0);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 8);
    int ix = 3;
    int iy = 4;
    // Mirrors against the full width and height, 10 - 3 and 20 - 4, without the minus one that a
    // pixel index would need.
    D::MakeImageDirection(ix, iy, map.get());
    EXPECT_EQ(ix, 7);
    EXPECT_EQ(iy, 16);
}

TEST(DisplayGeometry, OffsetPixmapPlacesTheImageInAFullOutput)
{
    auto page = test::MakeImage(4, 4, [](int c, int r) { return c + r; });
    auto map = MapOf(page.get());
    map->rcOutput = {0, 0, 6, 3};
    map->rcImage = {1, 1, 2, 1};
    map->nBackground = 0x107;
    // Two pixels wide but four allocated, because rows in the map's buffer are padded. After the
    // call a row of width 6 takes 8 entries, so row 1, column 1 is at index 9.
    map->pPixels = std::make_unique<uint16_t[]>(4);
    map->pPixels[0] = 5;
    map->pPixels[1] = 6;
    // The map gets a larger buffer here, so a raw pointer taken from pPixels earlier must not be
    // used afterwards.
    D::OffsetPixmap(map.get());
    EXPECT_EQ(map->rcImage, (tagRECT_SIZE{0, 0, 6, 3}));
    EXPECT_EQ(map->pPixels[8 + 1], 5);
    EXPECT_EQ(map->pPixels[8 + 2], 6);
    EXPECT_EQ(map->pPixels[0], 0x0707);
}

}   // namespace
}   // namespace fotrix
