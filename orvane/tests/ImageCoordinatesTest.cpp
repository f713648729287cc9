/*
 * Checks the conversions between page pixels, fractions of the image and view pixels, together
 * with line clipping, the scan size and the light and direction angles. Most tests run a table of
 * hand-computed cases, and the conversions are also run there and back, so that rounding in one
 * direction must agree with the other. The view conversions need a pixmap made from a page and
 * laid out in a pane first, as the image window does it. Edges are the main concern: exact halves,
 * the last pixel, empty images and points outside.
 */
#include "orvane/analysis/ImageCoordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/tests/support/AnalysisPages.h"

namespace image_coordinates_test {

using namespace image_coordinates;

TEST(ImageCoordinates, NormalizedToPixelRoundsToTheNearerPixelAndAnExactHalfDown)
{
    struct Case {
        LONG origin;
        LONG size;
        float fraction;
        LONG pixel;
    };
    // The fractions that are multiples of one eighth are exact in a float, so their products are
    // true halves. Rounding away from zero, as std::lround does, would turn the 2.5 of the first
    // row into 3.
    const Case cases[] = {
        {0, 10, 0.25f, 2},    // 2.5 goes down
        {0, 10, 0.26f, 3},    // 2.6
        {0, 10, 0.24f, 2},    // 2.4
        {5, 4, 0.5f, 7},      // 7 exactly
        {5, 4, 0.625f, 7},    // 7.5 goes down
        {5, 4, 0.875f, 8},    // 8.5 goes down
        {0, 100, 0.0f, 0},
        {0, 100, 1.0f, 100},
        {10, 20, -0.125f, 7},   // 7.5 left of the image goes down too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << " + " << c.size << " * " << c.fraction);
        EXPECT_EQ(NormalizedToPixel(c.origin, c.size, c.fraction), c.pixel);
    }
}

TEST(ImageCoordinates, NormalisedPositionsGoBackToTheirPixelsAndAnEmptyImageGivesZero)
{
    // The image covers columns 12 to 211 and rows 7 to 156. The point 212, 157 lies one past both,
    // has the fractions 1.0 and must come back unchanged too.
    const tagRECT_SIZE image{12, 7, 200, 150};
    for (const POINT p : {POINT{12, 7}, POINT{100, 80}, POINT{211, 156}, POINT{212, 157}}) {
        const SNormalizedPoint n = PixelToNormalized(image, static_cast<float>(p.x), static_cast<float>(p.y));
        const POINT back = NormalizedToPixel(image, n);
        EXPECT_EQ(back.x, p.x);
        EXPECT_EQ(back.y, p.y);
    }
    // The width alone is zero, yet both fractions are zero: an image empty in one direction has no
    // usable position in the other.
    const SNormalizedPoint none = PixelToNormalized(tagRECT_SIZE{3, 3, 0, 10}, 5.0f, 5.0f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    // The right and bottom of the rectangle are exclusive: 12 + 200 = 212 still fits, 213 does
    // not.
    EXPECT_TRUE(IsInside(image, RECT{12, 7, 212, 157}));
    EXPECT_FALSE(IsInside(image, RECT{11, 7, 100, 100}));
    EXPECT_FALSE(IsInside(image, RECT{12, 7, 213, 100}));
}

TEST(ImageCoordinates, LineClippingMovesAnOutsideEndToTheFirstEdgeItCrosses)
{
    // For clipping, 99 and 49 are the last pixels that belong to the rectangle, unlike the
    // exclusive edges of IsInside above.
    const RECT rect{0, 0, 99, 49};
    struct Case {
        const char* edge;
        POINT start;
        POINT end;
        POINT clipped;
    };
    // Starts lie inside the rectangle. From 10,10 to 30,90 a line falls 4 rows for each column, so
    // row 49 is reached at 10 + 39 / 4 = 19.75, column 20. From 49,0 to 149,100 it is at 98,49
    // before it could reach column 99 at row 50.
    const Case cases[] = {
        {"right", {50, 20}, {150, 20}, {99, 20}},
        {"bottom", {50, 20}, {50, 90}, {50, 49}},
        {"left", {50, 20}, {-40, 20}, {0, 20}},
        {"top", {50, 20}, {50, -30}, {50, 0}},
        // Passes the right edge's line below its last pixel: the bottom edge is crossed.
        {"bottom just left of the corner", {49, 0}, {149, 100}, {98, 49}},
        {"diagonal through the bottom", {10, 10}, {30, 90}, {20, 49}},
        {"inside stays", {10, 10}, {30, 40}, {30, 40}},
        {"on the last pixel stays", {10, 10}, {99, 49}, {99, 49}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        POINT end = c.end;
        LineClipping(rect, c.start, end);
        EXPECT_EQ(end.x, c.clipped.x);
        EXPECT_EQ(end.y, c.clipped.y);
    }
    // Parallel lines and overlapping lines on one axis have no single point, so the result tells
    // them apart from a crossing. The point is checked for the crossing alone.
    POINT crossing{};
    EXPECT_EQ(Lines_Intersect({0, 0}, {10, 0}, {0, 5}, {10, 5}, crossing), EIntersect::None);
    EXPECT_EQ(Lines_Intersect({0, 0}, {10, 0}, {5, 0}, {20, 0}, crossing), EIntersect::Collinear);
    EXPECT_EQ(Lines_Intersect({0, 0}, {10, 10}, {0, 10}, {10, 0}, crossing), EIntersect::Crossing);
    EXPECT_EQ(crossing.x, 5);
    EXPECT_EQ(crossing.y, 5);
}

TEST(ImageCoordinates, ClientToImageFindsThePagePixelDrawnThereForEverySignOfTheScales)
{
    struct Case {
        float xScale;
        float yScale;
    };
    // The signs decide which page corner is drawn at which side of the view, so the four
    // combinations cover both mirrorings and their product.
    for (const Case c : {Case{1e-9f, 1e-9f}, Case{-1e-9f, 1e-9f}, Case{1e-9f, -1e-9f}, Case{-1e-9f, -1e-9f}}) {
        SCOPED_TRACE(testing::Message() << c.xScale << ", " << c.yScale);
        analysis_pages::SImageSpec spec;
        spec.width = 16;
        spec.height = 8;
        spec.xScale = c.xScale;
        spec.yScale = c.yScale;
        auto page = analysis_pages::MakeImagePage(spec);
        tagSContrast contrast;
        auto map = fotrix::CImageDisplayProcessor::CreatePixmap(page.get(), &contrast);
        ASSERT_NE(map, nullptr);
        // A pane of 320 by 160 is 20 times the page in both directions, so a page pixel covers
        // many view pixels and the way back has to find the right one.
        fotrix::CImageDisplayProcessor::UpdateImageData(map.get(), 255, 320, 160, FALSE);
        for (const POINT p : {POINT{0, 0}, POINT{15, 0}, POINT{0, 7}, POINT{15, 7}, POINT{6, 3}}) {
            const POINT view = ImageToClient(*map, p.x, p.y);
            LONG x = view.x;
            LONG y = view.y;
            ASSERT_TRUE(ClientToImage(*map, x, y));
            EXPECT_EQ(x, p.x) << p.x << "," << p.y;
            EXPECT_EQ(y, p.y) << p.x << "," << p.y;
        }
        // Left of and below the image: the nearest edge pixel.
        const POINT corner = ImageToClient(*map, c.xScale < 0 ? 15 : 0, c.yScale > 0 ? 0 : 7);
        // A thousand pixels lies outside the pane for certain. With a positive x scale column 0 is
        // at the left, and with a positive y scale row 0 is at the bottom, so the expected corner
        // changes with the signs.
        LONG x = corner.x - 1000;
        LONG y = corner.y + 1000;
        ASSERT_TRUE(ClientToImage(*map, x, y));
        EXPECT_EQ(x, c.xScale < 0 ? 15 : 0);
        EXPECT_EQ(y, c.yScale > 0 ? 0 : 7);
        // The map is given up by move to its own delete function, before the page and the contrast
        // it was made from go out of scope.
        fotrix::CImageDisplayProcessor::PixmapDelete(std::move(map));
    }
}

TEST(ImageCoordinates, ScanSizeAndLightAnglesFollowTheirFormulas)
{
    const double a = 30.0 * 3.14159265358979323846 / 180.0;
    // The width goes with both scales and the height with the skew: 3e-7 * 0.5 + (2e-7 + 5e-9) *
    // 0.866 = 3.275e-7. The negative y scale counts by its size.
    EXPECT_NEAR(ScanSize(2e-9, -3e-9, 1e-10, 100, 50, 30.0),
                std::fabs(-3e-9 * 100) * std::sin(a) + (2e-9 * 100 + 1e-10 * 50) * std::cos(a), 1e-18);
    EXPECT_NEAR(ScanSize(2e-9, 3e-9, 0.0, 10, 10, 0.0), 2e-8, 1e-20);

    struct Case {
        int x, y, w, h;
        double theta, phi;
    };
    // Phi grows from 0 to 360 over the width and theta from 0 at the bottom row to 90 at the top:
    // column 99 of 100 gives 356.4, and row 50 of 101 gives 45. Without a width phi falls back to
    // 180.
    const Case cases[] = {
        {50, 0, 100, 101, 90.0, 180.0},    // top middle: light from straight above
        {0, 100, 100, 101, 0.0, 0.0},      // bottom left
        {99, 50, 100, 101, 45.0, 356.4},
        {10, 0, 100, 1, 0.0, 36.0},        // one pixel high: no division by zero
        {0, 0, 0, 0, 0.0, 180.0},          // no width
        {500, -40, 100, 101, 90.0, 360.0}, // outside: clipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " in " << c.w << "x" << c.h);
        const SLightAngles angles = LightShadeAngles(c.x, c.y, c.w, c.h);
        EXPECT_NEAR(angles.theta, c.theta, 1e-9);
        EXPECT_NEAR(angles.phi, c.phi, 1e-9);
    }

    struct Direction {
        double dx, dy, theta;
    };
    // Angles run from 0 to 360, so 3,-4 gives 360 - 53.13 = 306.87 and not a negative value. A dx
    // of zero must give 90 or 270 without a division.
    for (const Direction d : {Direction{3, 4, 53.130102}, Direction{3, -4, 306.869898}, Direction{-3, 4, 126.869898},
                              Direction{-3, -4, 233.130102}, Direction{0, 4, 90.0}, Direction{0, -4, 270.0}}) {
        SCOPED_TRACE(testing::Message() << d.dx << "," << d.dy);
        EXPECT_NEAR(DirectionDegrees(d.dx, d.dy), d.theta, 1e-5);
    }
}

}  // namespace image_coordinates_test
