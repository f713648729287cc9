/*
 * Converts and compares integer and float points, sizes and rectangles. Most setters unpack their
 * argument and call another overload, and the member type of the argument decides whether the
 * integer or the float version runs; float data bound for an integer object passes through
 * CTTruncToInt on the way. Comparisons go member by member through the Same overloads, which adapt
 * the right-hand value to the type of the left-hand object, so swapping the operands of a mixed
 * comparison can change its result.
 */
#include "zam/TGeometry.h"

#include <cmath>
#include <cstdint>

// The checks must precede the cast, because converting a NaN or an out-of-range float to int is
// undefined behavior. Values in range just lose their fraction: 2.9 gives 2 and -2.9 gives -2.
int CTTruncToInt(float value)
{
    // NaN compares false with both bounds below, so it would otherwise reach the cast.
    if (std::isnan(value))
        return 0;
    // This bound is 2 to the power 31, which a float holds exactly, while INT32_MAX has no exact
    // float. The next float below it, 2147483520, still fits an int.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int>(value);
}

namespace {

// An integer member of this object against a float of the other: the float is truncated.
bool Same(int mine, float theirs)
{
    // So 3 equals 3.7f, and 0 equals both -0.5f and NaN.
    return mine == CTTruncToInt(theirs);
}

// A float member of this object against an integer of the other: the integer becomes a float.
bool Same(float mine, int64_t theirs)
{
    // Nothing is truncated here, so 3.7f differs from 3. Above 16777216 not every integer has its
    // own float, so 16777216.0f equals 16777217. The 64-bit parameter has room for extents
    // computed from RECT edges.
    return mine == static_cast<float>(theirs);
}

// Exact, with no tolerance: a tiny rounding difference makes two values unequal, and NaN is
// unequal even to itself.
bool Same(float mine, float theirs)
{
    return mine == theirs;
}

// Without this overload two ints would go to the int and float version, where 16777216 and
// 16777217 compare equal after rounding.
bool Same(int mine, int theirs)
{
    return mine == theirs;
}

int64_t RectWidth(const RECT& rect)
{
    // Widening before the subtraction prevents overflow: right 2147483647 and left -1 give
    // 2147483648. Swapped edges give a negative width, which is passed on as it is.
    return int64_t{rect.right} - rect.left;
}

int64_t RectHeight(const RECT& rect)
{
    return int64_t{rect.bottom} - rect.top;
}

}  // namespace

// CTPoint

CTPoint::CTPoint(int x, int y) : Gdiplus::Point(x, y) {}
CTPoint::CTPoint(float x, float y) : Gdiplus::Point(CTTruncToInt(x), CTTruncToInt(y)) {}
CTPoint::CTPoint(const POINT& point) : Gdiplus::Point(point.x, point.y) {}
CTPoint::CTPoint(const Gdiplus::Point& point) : Gdiplus::Point(point) {}
// Goes through the float constructor above so that NaN and huge coordinates are handled; the
// integer base constructor would convert them implicitly.
CTPoint::CTPoint(const Gdiplus::PointF& point) : CTPoint(point.X, point.Y) {}

void CTPoint::SetPoint(int x, int y)
{
    X = x;
    Y = y;
}
void CTPoint::SetPoint(float x, float y)
{
    SetPoint(CTTruncToInt(x), CTTruncToInt(y));
}
void CTPoint::SetPoint(const Gdiplus::Point& point)
{
    SetPoint(point.X, point.Y);
}
void CTPoint::SetPoint(const Gdiplus::PointF& point)
{
    // X and Y are floats here, so the float overload is chosen and (2.9, -2.9) is stored as (2,
    // -2).
    SetPoint(point.X, point.Y);
}
void CTPoint::SetPoint(const Gdiplus::Rect& rect)
{
    // Only the position is taken; the extent of the rectangle is ignored.
    SetPoint(rect.X, rect.Y);
}
void CTPoint::SetPoint(const Gdiplus::RectF& rect)
{
    SetPoint(rect.X, rect.Y);
}

int CTPoint::operator==(const Gdiplus::Point& other) const
{
    return Same(X, other.X) && Same(Y, other.Y);
}
int CTPoint::operator==(const Gdiplus::PointF& other) const
{
    return Same(X, other.X) && Same(Y, other.Y);
}
int CTPoint::operator==(const Gdiplus::Rect& other) const
{
    // The extent plays no part, so one point can equal two rectangles that differ from each other.
    return Same(X, other.X) && Same(Y, other.Y);
}
int CTPoint::operator==(const Gdiplus::RectF& other) const
{
    return Same(X, other.X) && Same(Y, other.Y);
}

// CTPointF

CTPointF::CTPointF(int x, int y) : Gdiplus::PointF(static_cast<float>(x), static_cast<float>(y)) {}
CTPointF::CTPointF(float x, float y) : Gdiplus::PointF(x, y) {}
CTPointF::CTPointF(const POINT& point) : CTPointF(point.x, point.y) {}
// The int members select the int constructor, which casts to float; coordinates beyond 16777216 in
// magnitude may be rounded.
CTPointF::CTPointF(const Gdiplus::Point& point) : CTPointF(point.X, point.Y) {}
CTPointF::CTPointF(const Gdiplus::PointF& point) : Gdiplus::PointF(point) {}

void CTPointF::SetPoint(int x, int y)
{
    SetPoint(static_cast<float>(x), static_cast<float>(y));
}
void CTPointF::SetPoint(float x, float y)
{
    X = x;
    Y = y;
}
void CTPointF::SetPoint(const Gdiplus::Point& point)
{
    SetPoint(point.X, point.Y);
}
void CTPointF::SetPoint(const Gdiplus::PointF& point)
{
    SetPoint(point.X, point.Y);
}
void CTPointF::SetPoint(const Gdiplus::Rect& rect)
{
    SetPoint(rect.X, rect.Y);
}
void CTPointF::SetPoint(const Gdiplus::RectF& rect)
{
    SetPoint(rect.X, rect.Y);
}

int CTPointF::operator==(const Gdiplus::Point& other) const
{
    // The explicit int64_t selects the integer version of Same. A plain int would be ambiguous,
    // since it converts equally well to int64_t and to float.
    return Same(X, int64_t{other.X}) && Same(Y, int64_t{other.Y});
}
int CTPointF::operator==(const Gdiplus::PointF& other) const
{
    return Same(X, other.X) && Same(Y, other.Y);
}
int CTPointF::operator==(const Gdiplus::Rect& other) const
{
    return Same(X, int64_t{other.X}) && Same(Y, int64_t{other.Y});
}
int CTPointF::operator==(const Gdiplus::RectF& other) const
{
    return Same(X, other.X) && Same(Y, other.Y);
}

// CTSize

CTSize::CTSize(int width, int height) : Gdiplus::Size(width, height) {}
// Negative extents are kept, and the fraction is dropped toward zero: 7.9 by -5.2 becomes 7 by -5.
CTSize::CTSize(float width, float height) : Gdiplus::Size(CTTruncToInt(width), CTTruncToInt(height)) {}

void CTSize::SetSize(int width, int height)
{
    Width = width;
    Height = height;
}
void CTSize::SetSize(float width, float height)
{
    SetSize(CTTruncToInt(width), CTTruncToInt(height));
}
void CTSize::SetSize(const Gdiplus::Size& size)
{
    SetSize(size.Width, size.Height);
}
void CTSize::SetSize(const Gdiplus::SizeF& size)
{
    SetSize(size.Width, size.Height);
}
void CTSize::SetSize(const Gdiplus::Rect& rect)
{
    SetSize(rect.Width, rect.Height);
}
void CTSize::SetSize(const Gdiplus::RectF& rect)
{
    SetSize(rect.Width, rect.Height);
}

int CTSize::operator==(const Gdiplus::Size& other) const
{
    return Same(Width, other.Width) && Same(Height, other.Height);
}
int CTSize::operator==(const Gdiplus::SizeF& other) const
{
    // The float side is truncated, so 7 by 5 equals 7.9 by 5.2. With a CTSizeF of 7.9 by 5.2 on
    // the left and the integer size on the right, the result is 0.
    return Same(Width, other.Width) && Same(Height, other.Height);
}
int CTSize::operator==(const Gdiplus::Rect& other) const
{
    return Same(Width, other.Width) && Same(Height, other.Height);
}
int CTSize::operator==(const Gdiplus::RectF& other) const
{
    return Same(Width, other.Width) && Same(Height, other.Height);
}

// CTSizeF

CTSizeF::CTSizeF(int width, int height) : Gdiplus::SizeF(static_cast<float>(width), static_cast<float>(height)) {}
CTSizeF::CTSizeF(float width, float height) : Gdiplus::SizeF(width, height) {}

// Like the other setters of this class, this ends in the float pair version, the one place where
// the members are written.
void CTSizeF::SetSize(int width, int height)
{
    SetSize(static_cast<float>(width), static_cast<float>(height));
}
void CTSizeF::SetSize(float width, float height)
{
    Width = width;
    Height = height;
}
void CTSizeF::SetSize(const Gdiplus::Size& size)
{
    SetSize(size.Width, size.Height);
}
void CTSizeF::SetSize(const Gdiplus::SizeF& size)
{
    SetSize(size.Width, size.Height);
}
void CTSizeF::SetSize(const Gdiplus::Rect& rect)
{
    SetSize(rect.Width, rect.Height);
}
void CTSizeF::SetSize(const Gdiplus::RectF& rect)
{
    SetSize(rect.Width, rect.Height);
}

int CTSizeF::operator==(const Gdiplus::Size& other) const
{
    // The integers become floats and this object's values stay whole, so a fractional extent never
    // equals an integer one.
    return Same(Width, int64_t{other.Width}) && Same(Height, int64_t{other.Height});
}
int CTSizeF::operator==(const Gdiplus::SizeF& other) const
{
    return Same(Width, other.Width) && Same(Height, other.Height);
}
int CTSizeF::operator==(const Gdiplus::Rect& other) const
{
    return Same(Width, int64_t{other.Width}) && Same(Height, int64_t{other.Height});
}
int CTSizeF::operator==(const Gdiplus::RectF& other) const
{
    return Same(Width, other.Width) && Same(Height, other.Height);
}

// CTRect

CTRect::CTRect(int x, int y, int width, int height) : Gdiplus::Rect(x, y, width, height) {}
// The four values are truncated independently, so the far edge can shift by more than one unit: x
// 1.9 and width 2.9 give 1 and 2, which puts the right edge at 3 instead of 4.8.
CTRect::CTRect(float x, float y, float width, float height)
    : Gdiplus::Rect(CTTruncToInt(x), CTTruncToInt(y), CTTruncToInt(width), CTTruncToInt(height))
{
}
CTRect::CTRect(const Gdiplus::Point& point, const Gdiplus::Size& size)
    : Gdiplus::Rect(point.X, point.Y, size.Width, size.Height)
{
}
CTRect::CTRect(const Gdiplus::PointF& point, const Gdiplus::SizeF& size)
    : CTRect(point.X, point.Y, size.Width, size.Height)
{
}

void CTRect::SetRect(int x, int y, int width, int height)
{
    X = x;
    Y = y;
    Width = width;
    Height = height;
}
void CTRect::SetRect(float x, float y, float width, float height)
{
    SetRect(CTTruncToInt(x), CTTruncToInt(y), CTTruncToInt(width), CTTruncToInt(height));
}
void CTRect::SetRect(const Gdiplus::Rect& rect)
{
    SetRect(rect.X, rect.Y, rect.Width, rect.Height);
}
void CTRect::SetRect(const Gdiplus::RectF& rect)
{
    SetRect(rect.X, rect.Y, rect.Width, rect.Height);
}
// Leaves X and Y alone, so the rectangle grows or shrinks from its origin.
void CTRect::SetSize(int width, int height)
{
    Width = width;
    Height = height;
}
void CTRect::SetSize(const Gdiplus::Size& size)
{
    SetSize(size.Width, size.Height);
}
void CTRect::SetSize(const Gdiplus::SizeF& size)
{
    // CTRect has no SetSize for a float pair, so the truncation is done here. Passing the floats
    // on directly would still compile, but would bypass the NaN and range handling.
    SetSize(CTTruncToInt(size.Width), CTTruncToInt(size.Height));
}
void CTRect::SetPoint(int x, int y)
{
    X = x;
    Y = y;
}
void CTRect::SetPoint(float x, float y)
{
    SetPoint(CTTruncToInt(x), CTTruncToInt(y));
}
void CTRect::SetPoint(const Gdiplus::Point& point)
{
    SetPoint(point.X, point.Y);
}
void CTRect::SetPoint(const Gdiplus::PointF& point)
{
    SetPoint(point.X, point.Y);
}

int CTRect::operator==(const Gdiplus::Rect& other) const
{
    return Same(X, other.X) && Same(Y, other.Y) && Same(Width, other.Width) && Same(Height, other.Height);
}
int CTRect::operator==(const Gdiplus::RectF& other) const
{
    // A rectangle of (1, 1, 2, 2) equals (1.9, 1.5, 2.9, 2.0), because each of the four floats is
    // truncated before it is compared.
    return Same(X, other.X) && Same(Y, other.Y) && Same(Width, other.Width) && Same(Height, other.Height);
}
int CTRect::operator==(const Gdiplus::Point& other) const
{
    return Same(X, other.X) && Same(Y, other.Y);
}
int CTRect::operator==(const Gdiplus::PointF& other) const
{
    return Same(X, other.X) && Same(Y, other.Y);
}
int CTRect::operator==(const Gdiplus::Size& other) const
{
    return Same(Width, other.Width) && Same(Height, other.Height);
}
int CTRect::operator==(const Gdiplus::SizeF& other) const
{
    // Position is ignored, so rectangles at different places can equal the same size.
    return Same(Width, other.Width) && Same(Height, other.Height);
}

// CTRectF

CTRectF::CTRectF(int x, int y, int width, int height)
    : Gdiplus::RectF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                     static_cast<float>(height))
{
}
CTRectF::CTRectF(float x, float y, float width, float height) : Gdiplus::RectF(x, y, width, height) {}
CTRectF::CTRectF(const Gdiplus::Point& point, const Gdiplus::Size& size)
    : CTRectF(point.X, point.Y, size.Width, size.Height)
{
}
CTRectF::CTRectF(const Gdiplus::PointF& point, const Gdiplus::SizeF& size)
    : Gdiplus::RectF(point.X, point.Y, size.Width, size.Height)
{
}

void CTRectF::SetRect(int x, int y, int width, int height)
{
    SetRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
}
void CTRectF::SetRect(float x, float y, float width, float height)
{
    X = x;
    Y = y;
    Width = width;
    Height = height;
}
// Turns edges into position and extent: left 10, top 20, right 110, bottom 70 become (10, 20, 100,
// 50).
void CTRectF::SetRect(const RECT& rect)
{
    // The extent is subtracted as integers and only then made a float. With left 16777217 and
    // right 16777219 that gives width 2, whereas subtracting the rounded floats would give 4.
    SetRect(static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(RectWidth(rect)),
            static_cast<float>(RectHeight(rect)));
}
void CTRectF::SetRect(const Gdiplus::Rect& rect)
{
    SetRect(rect.X, rect.Y, rect.Width, rect.Height);
}
void CTRectF::SetRect(const Gdiplus::RectF& rect)
{
    SetRect(rect.X, rect.Y, rect.Width, rect.Height);
}
void CTRectF::SetSize(int width, int height)
{
    SetSize(static_cast<float>(width), static_cast<float>(height));
}
void CTRectF::SetSize(float width, float height)
{
    Width = width;
    Height = height;
}
void CTRectF::SetSize(const SIZE& size)
{
    SetSize(size.cx, size.cy);
}
void CTRectF::SetSize(const Gdiplus::Size& size)
{
    SetSize(size.Width, size.Height);
}
void CTRectF::SetSize(const Gdiplus::SizeF& size)
{
    SetSize(size.Width, size.Height);
}
void CTRectF::SetPoint(int x, int y)
{
    SetPoint(static_cast<float>(x), static_cast<float>(y));
}
void CTRectF::SetPoint(float x, float y)
{
    X = x;
    Y = y;
}
void CTRectF::SetPoint(const POINT& point)
{
    SetPoint(point.x, point.y);
}
void CTRectF::SetPoint(const Gdiplus::Point& point)
{
    SetPoint(point.X, point.Y);
}
void CTRectF::SetPoint(const Gdiplus::PointF& point)
{
    SetPoint(point.X, point.Y);
}

// Derives the extent from the edges just as SetRect does, so a rectangle set from a RECT equals
// that RECT afterwards, even where the conversion to float rounded.
int CTRectF::operator==(const RECT& other) const
{
    return Same(X, int64_t{other.left}) && Same(Y, int64_t{other.top}) && Same(Width, RectWidth(other)) &&
           Same(Height, RectHeight(other));
}
int CTRectF::operator==(const Gdiplus::Rect& other) const
{
    return Same(X, int64_t{other.X}) && Same(Y, int64_t{other.Y}) && Same(Width, int64_t{other.Width}) &&
           Same(Height, int64_t{other.Height});
}
int CTRectF::operator==(const Gdiplus::RectF& other) const
{
    // All four members must match exactly; a single NaN makes a rectangle unequal to its own copy.
    return Same(X, other.X) && Same(Y, other.Y) && Same(Width, other.Width) && Same(Height, other.Height);
}
int CTRectF::operator==(const POINT& other) const
{
    return Same(X, int64_t{other.x}) && Same(Y, int64_t{other.y});
}
int CTRectF::operator==(const Gdiplus::Point& other) const
{
    return Same(X, int64_t{other.X}) && Same(Y, int64_t{other.Y});
}
int CTRectF::operator==(const Gdiplus::PointF& other) const
{
    return Same(X, other.X) && Same(Y, other.Y);
}
int CTRectF::operator==(const SIZE& other) const
{
    // The extent is compared as floats, so a width of 100.5 does not equal a cx of 100.
    return Same(Width, int64_t{other.cx}) && Same(Height, int64_t{other.cy});
}
int CTRectF::operator==(const Gdiplus::Size& other) const
{
    return Same(Width, int64_t{other.Width}) && Same(Height, int64_t{other.Height});
}
int CTRectF::operator==(const Gdiplus::SizeF& other) const
{
    return Same(Width, other.Width) && Same(Height, other.Height);
}
