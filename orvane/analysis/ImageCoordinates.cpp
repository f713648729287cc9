/*
 * Converts positions between the view, the page and fractions of the visible image, and holds the
 * line and angle arithmetic around them. Fractions are taken before a resize and turned back into
 * pixels against the new rectangle. ClientToImage and ImageToClient run the same display transform
 * in opposite directions, both working from pixel centres. LineClipping rests on Lines_Intersect;
 * the remaining formulas stand alone.
 */
#include "orvane/analysis/ImageCoordinates.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fotrix/ImageDisplayProcessor.h"
#include "qmvfileformat/KyvPage.h"

namespace image_coordinates {

using fotrix::CImageDisplayProcessor;

// An image starting at 10 and 200 wide puts x = 60 at 0.25. Points outside are not clamped and
// give fractions below 0 or above 1.
SNormalizedPoint PixelToNormalized(const tagRECT_SIZE& image, float x, float y)
{
    if (image.width <= 0 || image.height <= 0)
        return {};
    return {(x - static_cast<float>(image.x)) / static_cast<float>(image.width),
            (y - static_cast<float>(image.y)) / static_cast<float>(image.height)};
}

SNormalizedRect PixelToNormalized(const tagRECT_SIZE& image, const RECT& rect)
{
    const SNormalizedPoint a = PixelToNormalized(image, static_cast<float>(rect.left), static_cast<float>(rect.top));
    const SNormalizedPoint b = PixelToNormalized(image, static_cast<float>(rect.right), static_cast<float>(rect.bottom));
    return {a.x, a.y, b.x, b.y};
}

LONG NormalizedToPixel(LONG origin, LONG size, float fraction)
{
    // Origin 10, size 100 and fraction 0.25 give 35. A fraction that is not finite falls back to
    // the origin.
    const double value = static_cast<double>(origin) + static_cast<double>(size) * static_cast<double>(fraction);
    if (!std::isfinite(value))
        return origin;
    // The nearer whole pixel; a fraction of exactly one half goes to the lower one.
    const double rounded = std::ceil(value - 0.5);
    // So 2.5 becomes 2 and -2.5 becomes -3. The clamp comes before the cast because converting a
    // double outside the integer's range is undefined.
    return static_cast<LONG>(std::clamp(rounded, -2147483648.0, 2147483647.0));
}

RECT NormalizedToPixel(const tagRECT_SIZE& image, const SNormalizedRect& rect)
{
    return {NormalizedToPixel(image.x, image.width, rect.left), NormalizedToPixel(image.y, image.height, rect.top),
            NormalizedToPixel(image.x, image.width, rect.right), NormalizedToPixel(image.y, image.height, rect.bottom)};
}

POINT NormalizedToPixel(const tagRECT_SIZE& image, const SNormalizedPoint& point)
{
    return {NormalizedToPixel(image.x, image.width, point.x), NormalizedToPixel(image.y, image.height, point.y)};
}

bool IsInside(const tagRECT_SIZE& image, const RECT& rect)
{
    return rect.left >= image.x && rect.top >= image.y && rect.right <= image.x + image.width &&
           rect.bottom <= image.y + image.height;
}

bool ClientToImage(const fotrix::SPixMap& map, LONG& x, LONG& y)
{
    if (map.pPage == nullptr)
        return false;
    // On every false return x and y keep the caller's values, since they are written only at the
    // end.
    const tagRECT_SIZE& drawn = map.rcImage;
    if (drawn.width <= 0 || drawn.height <= 0)
        return false;
    // The point on the drawn image: a click on the margin reads the nearest edge pixel.
    float fx = static_cast<float>(std::clamp<LONG>(x, drawn.x, drawn.x + drawn.width - 1)) + 0.5f;
    float fy = static_cast<float>(std::clamp<LONG>(y, drawn.y, drawn.y + drawn.height - 1)) + 0.5f;
    // The display transform carries the mirroring by the scales' signs, the skew and the angle.
    CImageDisplayProcessor::Transform(fx, fy, TRUE, map.sTransform);
    tagRECT_SIZE page;
    map.pPage->GetPageRect(page);
    if (page.width <= 0 || page.height <= 0 || !std::isfinite(fx) || !std::isfinite(fy))
        return false;
    // The inner clamp works in floating point, so that the cast stays in range; the outer one
    // brings the result onto the page. On a page 512 wide, 700.3 goes to 512 and then 511, and
    // -3.2 goes to -1 and then 0.
    x = std::clamp(static_cast<LONG>(std::clamp(std::floor(fx), -1.0f, static_cast<float>(page.width))), LONG{0},
                   static_cast<LONG>(page.width - 1));
    y = std::clamp(static_cast<LONG>(std::clamp(std::floor(fy), -1.0f, static_cast<float>(page.height))), LONG{0},
                   static_cast<LONG>(page.height - 1));
    return true;
}

POINT ImageToClient(const fotrix::SPixMap& map, LONG x, LONG y)
{
    float fx = static_cast<float>(x) + 0.5f;
    float fy = static_cast<float>(y) + 0.5f;
    CImageDisplayProcessor::Transform(fx, fy, FALSE, map.sTransform);
    // Floor, not truncation, so that -0.5 lands on -1 instead of sharing pixel 0. The result is
    // not clamped and may lie outside the view.
    return {static_cast<LONG>(std::floor(fx)), static_cast<LONG>(std::floor(fy))};
}

EIntersect Lines_Intersect(POINT p1, POINT p2, POINT p3, POINT p4, POINT& crossing)
{
    // In 64-bit arithmetic: view coordinates may be large after a zoom.
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
    // The line through p1 and p2 as a1·x + b1·y + c1 = 0. The signs of r3 and r4 tell the sides p3
    // and p4 lie on: the same side means no crossing, while zero is a point on the line and counts
    // as touching.
    const double a1 = y2 - y1, b1 = x1 - x2, c1 = x2 * y1 - x1 * y2;
    const double r3 = a1 * x3 + b1 * y3 + c1, r4 = a1 * x4 + b1 * y4 + c1;
    if (r3 != 0 && r4 != 0 && (r3 > 0) == (r4 > 0))
        return EIntersect::None;
    const double a2 = y4 - y3, b2 = x3 - x4, c2 = x4 * y3 - x3 * y4;
    const double r1 = a2 * x1 + b2 * y1 + c2, r2 = a2 * x2 + b2 * y2 + c2;
    if (r1 != 0 && r2 != 0 && (r1 > 0) == (r2 > 0))
        return EIntersect::None;
    const double denominator = a1 * b2 - a2 * b1;
    // Parallel lines that lie apart were turned away by the side tests, so zero here means one
    // common line, even if the segments do not overlap, or a segment shrunk to a point on the
    // other's line.
    if (denominator == 0)
        return EIntersect::Collinear;
    // (0,0)-(10,10) against (0,10)-(10,0) gives a denominator of -200 and the crossing (5,5).
    // crossing is written in this case only.
    crossing.x = static_cast<LONG>(std::lround((b1 * c2 - b2 * c1) / denominator));
    crossing.y = static_cast<LONG>(std::lround((a2 * c1 - a1 * c2) / denominator));
    return EIntersect::Crossing;
}

void LineClipping(const RECT& rect, POINT start, POINT& end)
{
    if (end.x >= rect.left && end.x <= rect.right && end.y >= rect.top && end.y <= rect.bottom)
        return;
    const POINT edges[4][2] = {{{rect.right, rect.top}, {rect.right, rect.bottom}},
                               {{rect.left, rect.bottom}, {rect.right, rect.bottom}},
                               {{rect.left, rect.top}, {rect.left, rect.bottom}},
                               {{rect.left, rect.top}, {rect.right, rect.top}}};
    // From (50,50) to (150,50) in a 0..100 square, the right edge gives (100,50). An edge along
    // the line reports Collinear and is passed over. If no edge crosses, end stays as it was.
    for (const auto& edge : edges) {
        POINT crossing{};
        if (Lines_Intersect(start, end, edge[0], edge[1], crossing) == EIntersect::Crossing) {
            end = crossing;
            return;
        }
    }
}

double ScanSize(double xScale, double yScale, double xyScale, int width, int height, double angleDegrees)
{
    // With scales 2 and 3, no skew and a width of 100, the result is 200 at 0 degrees and 300 at
    // 90.
    const double a = angleDegrees * std::numbers::pi / 180.0;
    return std::fabs(yScale * width) * std::fabs(std::sin(a)) +
           (std::fabs(xScale * width) + std::fabs(xyScale * height)) * std::fabs(std::cos(a));
}

SLightAngles LightShadeAngles(int x, int y, int width, int height)
{
    SLightAngles angles;
    // A view one pixel high or without width has no span to divide: the light stays level.
    if (height > 1)
        angles.theta = std::clamp(90.0 * (height - y - 1) / (height - 1), 0.0, 90.0);
    if (width > 0)
        angles.phi = std::clamp(360.0 * (x - width / 2.0) / width, -180.0, 180.0);
    // In a view 200 wide, x = 0, 50 and 100 give phi 0, 90 and 180. In one 101 high, y = 0, 50 and
    // 100 give theta 90, 45 and 0.
    angles.phi += 180.0;
    return angles;
}

double DirectionDegrees(double dx, double dy)
{
    if (dx == 0.0)
        return dy < 0.0 ? 270.0 : 90.0;
    // atan covers only -90 to 90, so the signs pick the quadrant: (1,-1) gives -45 and then 315,
    // (-1,1) gives 135, (-1,-1) gives 225. The zero vector has already returned 90.
    double theta = std::atan(dy / dx) * 180.0 / std::numbers::pi;
    if (dx > 0.0 && dy < 0.0)
        theta += 360.0;
    else if (dx < 0.0)
        theta += 180.0;
    return theta;
}

}  // namespace image_coordinates
