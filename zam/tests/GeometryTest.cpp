/*
 * Checks how the point, size and rectangle types convert and compare. Floats are truncated toward
 * zero on their way into an integer type, and a comparison first brings the right operand to the
 * kind of the left one. Assignment from a partial shape, such as a size into a rectangle, changes
 * just the matching members, so one test builds up its objects in steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zam/TGeometry.h"

namespace {

TEST(Geometry, FloatsBecomeIntegersByTruncationTowardZero)
{
    // Negative values tell truncation from rounding down: -2.9 becomes -2, not -3.
    const CTRect r(2.9f, -2.9f, 10.5f, 0.5f);
    EXPECT_EQ(r.X, 2);
    EXPECT_EQ(r.Y, -2);
    EXPECT_EQ(r.Width, 10);
    EXPECT_EQ(r.Height, 0);

    struct Case {
        float value;
        int expected;
    };
    const Case cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {-0.5f, 0},
        {1e20f, INT32_MAX},   // beyond the range: its nearest end, never undefined behaviour
        {-1e20f, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTTruncToInt(c.value), c.expected) << c.value;

    const CTPoint p(Gdiplus::PointF(-7.99f, 7.99f));
    EXPECT_EQ(p.X, -7);
    EXPECT_EQ(p.Y, 7);
}

TEST(Geometry, ComparisonConvertsTheOthersMemberToThisObjectsKind)
{
    CTRect intRect(0, 0, 5, 5);
    CTRectF floatRect(0, 0, 5, 5);
    const Gdiplus::RectF wider(0.f, 0.f, 5.7f, 5.f);
    EXPECT_EQ(intRect == wider, 1);     // 5.7 truncated to 5
    EXPECT_EQ(floatRect == wider, 0);   // 5 as a float is not 5.7
    EXPECT_EQ(floatRect != wider, 1);

    // Each pair is (==, !=); != must always be the exact negation.
    struct Case {
        const char* what;
        int equal;
        int notEqual;
        int expected;
    };
    // The left operand sets the kind: 4.9 by 4.1 equals CTSize 4 by 4 after truncation, but not
    // CTSizeF 4 by 4, which keeps the fractions. The first three rows differ in one member at a
    // time, so width and height must both be compared.
    const Case cases[] = {
        {"CTSize 3x4, Size 4x4", CTSize(3, 4) == Gdiplus::Size(4, 4), CTSize(3, 4) != Gdiplus::Size(4, 4), 0},
        {"CTSizeF 3x4, Size 4x4", CTSizeF(3, 4) == Gdiplus::Size(4, 4), CTSizeF(3, 4) != Gdiplus::Size(4, 4), 0},
        {"CTSizeF 4x3, Size 4x4", CTSizeF(4, 3) == Gdiplus::Size(4, 4), CTSizeF(4, 3) != Gdiplus::Size(4, 4), 0},
        {"CTSize 4x4, SizeF 4.9x4.1", CTSize(4, 4) == Gdiplus::SizeF(4.9f, 4.1f),
         CTSize(4, 4) != Gdiplus::SizeF(4.9f, 4.1f), 1},
        {"CTSizeF 4x4, SizeF 4.9x4.1", CTSizeF(4, 4) == Gdiplus::SizeF(4.9f, 4.1f),
         CTSizeF(4, 4) != Gdiplus::SizeF(4.9f, 4.1f), 0},
        {"CTPoint, Rect at its position", CTPoint(1, 2) == Gdiplus::Rect(1, 2, 9, 9),
         CTPoint(1, 2) != Gdiplus::Rect(1, 2, 9, 9), 1},
        {"CTSize, RectF of that extent", CTSize(9, 9) == Gdiplus::RectF(1, 2, 9.5f, 9.2f),
         CTSize(9, 9) != Gdiplus::RectF(1, 2, 9.5f, 9.2f), 1},
        {"CTPointF 1.5, Point 1", CTPointF(1.5f, 2.f) == Gdiplus::Point(1, 2), CTPointF(1.5f, 2.f) != Gdiplus::Point(1, 2),
         0},
        {"CTPoint 1, PointF 1.5", CTPoint(1, 2) == Gdiplus::PointF(1.5f, 2.f), CTPoint(1, 2) != Gdiplus::PointF(1.5f, 2.f),
         1},
        {"CTPoint, Point swapped", CTPoint(1, 2) == Gdiplus::Point(2, 1), CTPoint(1, 2) != Gdiplus::Point(2, 1), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.equal, c.expected) << c.what;
        // Both operators have to return exactly 0 or 1 for this subtraction to hold.
        EXPECT_EQ(c.notEqual, 1 - c.expected) << c.what;
    }

    CTRectF positioned(1.f, 2.5f, 3.f, 4.f);
    EXPECT_EQ(positioned == Gdiplus::PointF(1.f, 2.5f), 1);
    EXPECT_EQ(positioned != Gdiplus::PointF(1.f, 2.5f), 0);
    EXPECT_EQ(positioned == Gdiplus::SizeF(3.f, 4.f), 1);
    // The outer parentheses are needed because the preprocessor would split the macro arguments at
    // the comma inside the braces.
    EXPECT_EQ(positioned == (SIZE{3, 4}), 1);
    EXPECT_EQ(positioned == (POINT{1, 2}), 0);
    EXPECT_EQ(CTRect(1, 2, 3, 4) == Gdiplus::Point(1, 2), 1);
    EXPECT_EQ(CTRect(1, 2, 3, 4) == Gdiplus::SizeF(3.9f, 4.2f), 1);
}

TEST(Geometry, RectangleFromEdgesAndBack)
{
    CTRectF r;
    // RECT stores edges, not an extent, so the width is 15 - 10 = 5 and the height 40 - 20 = 20.
    const RECT edges{10, 20, 15, 40};
    r = edges;
    EXPECT_EQ(r.X, 10.f);
    EXPECT_EQ(r.Y, 20.f);
    EXPECT_EQ(r.Width, 5.f);
    EXPECT_EQ(r.Height, 20.f);
    EXPECT_EQ(r == edges, 1);
    EXPECT_EQ(r != edges, 0);

    // Edges far apart do not overflow on the way.
    r.SetRect(RECT{INT32_MIN, 0, INT32_MAX, 1});
    // The difference, 4294967295, does not fit a 32-bit int, so the subtraction has to be done in
    // a wider type. A float holds the nearest value, 4294967296, and the literal rounds to the
    // same one.
    EXPECT_EQ(r.Width, 4294967295.f);
}

TEST(Geometry, AssignmentsTakeOnlyTheMembersTheirShapeStandsFor)
{
    CTPoint p(5, 5);
    p = Gdiplus::RectF(1.9f, -2.9f, 100.f, 200.f);
    EXPECT_EQ(p.X, 1);
    EXPECT_EQ(p.Y, -2);

    CTSizeF s;
    s = Gdiplus::Rect(7, 8, 30, 40);
    EXPECT_EQ(s.Width, 30.f);
    EXPECT_EQ(s.Height, 40.f);

    CTRect r(1, 2, 3, 4);
    // The steps build on each other: the size leaves X and Y at 1 and 2, and the point after it
    // leaves the extent at 30 by 40.
    r = Gdiplus::Size(30, 40);
    EXPECT_EQ(r == Gdiplus::Rect(1, 2, 30, 40), 1);
    r = Gdiplus::PointF(-1.5f, 9.9f);
    EXPECT_EQ(r == Gdiplus::Rect(-1, 9, 30, 40), 1);
    r = Gdiplus::RectF(0.5f, 1.5f, 2.5f, 3.5f);
    EXPECT_EQ(r == Gdiplus::Rect(0, 1, 2, 3), 1);

    CTRectF f(1, 2, 3, 4);
    f = POINT{7, 8};
    f = SIZE{9, 10};
    EXPECT_EQ(f == Gdiplus::RectF(7, 8, 9, 10), 1);
    f.SetSize(0.25f, 0.5f);
    EXPECT_EQ(f == Gdiplus::SizeF(0.25f, 0.5f), 1);

    const CTRect fromParts(Gdiplus::PointF(1.5f, 2.5f), Gdiplus::SizeF(3.5f, 4.5f));
    EXPECT_EQ(fromParts == Gdiplus::Rect(1, 2, 3, 4), 1);
    const CTRectF copy = CTRectF(Gdiplus::Point(1, 2), Gdiplus::Size(3, 4));
    EXPECT_EQ(copy == Gdiplus::RectF(1, 2, 3, 4), 1);
    const CTPointF fromWin(POINT{-3, 4});
    EXPECT_EQ(fromWin == Gdiplus::PointF(-3.f, 4.f), 1);
}

}  // namespace
