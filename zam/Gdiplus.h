#pragma once
// The value types that the system's drawing code names after GDI+ and Win32 (points, sizes,
// rectangles, pixel formats, encoder ids), with conversions to the Qt types that draw here.

#include <cstdint>

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>

#include "platform/WinTypes.h"

namespace Gdiplus {

using INT = int32_t;
using REAL = float;
using PixelFormat = INT;

// An affine transform. Both GDI+ and Qt multiply row vectors, so GDI+'s prepend of A to m is
// A * m here and its append m * A.
using Matrix = QTransform;

// The pixel formats the system asks for, with their GDI+ values.
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
inline constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

struct Point {
    INT X = 0;
    INT Y = 0;
    Point() = default;
    Point(INT x, INT y) : X(x), Y(y) {}
    operator QPoint() const { return {X, Y}; }
};

struct PointF {
    REAL X = 0;
    REAL Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
    operator QPointF() const { return {X, Y}; }
};

struct Size {
    INT Width = 0;
    INT Height = 0;
    Size() = default;
    Size(INT width, INT height) : Width(width), Height(height) {}
    operator QSize() const { return {Width, Height}; }
};

struct SizeF {
    REAL Width = 0;
    REAL Height = 0;
    SizeF() = default;
    SizeF(REAL width, REAL height) : Width(width), Height(height) {}
    operator QSizeF() const { return {Width, Height}; }
};

struct Rect {
    INT X = 0;
    INT Y = 0;
    INT Width = 0;
    INT Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}

    INT GetLeft() const { return X; }
    INT GetTop() const { return Y; }
    INT GetRight() const { return Saturate(int64_t{X} + Width); }
    INT GetBottom() const { return Saturate(int64_t{Y} + Height); }
    // Left and top edges inside, right and bottom edges outside.
    bool Contains(INT x, INT y) const
    {
        return x >= X && int64_t{x} < int64_t{X} + Width && y >= Y && int64_t{y} < int64_t{Y} + Height;
    }
    bool Contains(const Rect& r) const
    {
        return X <= r.X && int64_t{r.X} + r.Width <= int64_t{X} + Width && Y <= r.Y &&
               int64_t{r.Y} + r.Height <= int64_t{Y} + Height;
    }
    void Inflate(INT dx, INT dy)
    {
        X -= dx;
        Y -= dy;
        Width += 2 * dx;
        Height += 2 * dy;
    }
    void Offset(INT dx, INT dy)
    {
        X += dx;
        Y += dy;
    }
    // Becomes the overlap with r; false (and an empty rectangle) when there is none.
    bool Intersect(const Rect& r) { return Intersect(*this, *this, r); }
    static bool Intersect(Rect& c, const Rect& a, const Rect& b)
    {
        const INT right = a.GetRight() < b.GetRight() ? a.GetRight() : b.GetRight();
        const INT bottom = a.GetBottom() < b.GetBottom() ? a.GetBottom() : b.GetBottom();
        const INT left = a.X > b.X ? a.X : b.X;
        const INT top = a.Y > b.Y ? a.Y : b.Y;
        c = Rect(left, top, right - left, bottom - top);
        return !c.IsEmptyArea();
    }
    // The smallest rectangle holding a and b; false when it is empty.
    static bool Union(Rect& c, const Rect& a, const Rect& b)
    {
        const INT right = a.GetRight() > b.GetRight() ? a.GetRight() : b.GetRight();
        const INT bottom = a.GetBottom() > b.GetBottom() ? a.GetBottom() : b.GetBottom();
        const INT left = a.X < b.X ? a.X : b.X;
        const INT top = a.Y < b.Y ? a.Y : b.Y;
        c = Rect(left, top, right - left, bottom - top);
        return !c.IsEmptyArea();
    }
    bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    operator QRect() const { return {X, Y, Width, Height}; }

private:
    static INT Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : INT(v); }
};

struct RectF {
    REAL X = 0;
    REAL Y = 0;
    REAL Width = 0;
    REAL Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL width, REAL height) : X(x), Y(y), Width(width), Height(height) {}

    REAL GetLeft() const { return X; }
    REAL GetTop() const { return Y; }
    REAL GetRight() const { return X + Width; }
    REAL GetBottom() const { return Y + Height; }
    bool Contains(REAL x, REAL y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
    bool Contains(const RectF& r) const
    {
        return X <= r.X && r.GetRight() <= GetRight() && Y <= r.Y && r.GetBottom() <= GetBottom();
    }
    void Inflate(REAL dx, REAL dy)
    {
        X -= dx;
        Y -= dy;
        Width += 2 * dx;
        Height += 2 * dy;
    }
    void Offset(REAL dx, REAL dy)
    {
        X += dx;
        Y += dy;
    }
    // Becomes the overlap with r; false (and an empty rectangle) when there is none.
    bool Intersect(const RectF& r) { return Intersect(*this, *this, r); }
    static bool Intersect(RectF& c, const RectF& a, const RectF& b)
    {
        const REAL right = a.GetRight() < b.GetRight() ? a.GetRight() : b.GetRight();
        const REAL bottom = a.GetBottom() < b.GetBottom() ? a.GetBottom() : b.GetBottom();
        const REAL left = a.X > b.X ? a.X : b.X;
        const REAL top = a.Y > b.Y ? a.Y : b.Y;
        c = RectF(left, top, right - left, bottom - top);
        return !c.IsEmptyArea();
    }
    // The smallest rectangle holding a and b; false when it is empty.
    static bool Union(RectF& c, const RectF& a, const RectF& b)
    {
        const REAL right = a.GetRight() > b.GetRight() ? a.GetRight() : b.GetRight();
        const REAL bottom = a.GetBottom() > b.GetBottom() ? a.GetBottom() : b.GetBottom();
        const REAL left = a.X < b.X ? a.X : b.X;
        const REAL top = a.Y < b.Y ? a.Y : b.Y;
        c = RectF(left, top, right - left, bottom - top);
        return !c.IsEmptyArea();
    }
    bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    operator QRectF() const { return {X, Y, Width, Height}; }
};

}  // namespace Gdiplus
