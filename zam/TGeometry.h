/*
 * Declares six value classes, an integer and a float version each of point, size and rectangle,
 * that share one pattern. Assigning from a foreign type forwards to the matching setter, and each
 * != negates the == for the same argument type. Where a point or size meets a rectangle, only the
 * part they have in common is copied or compared. The classes add no data members to their bases,
 * so an object can be passed wherever its GDI+ base is expected without losing anything.
 */
#pragma once
// The coordinate, size and rectangle types of the diagram framework and the display libraries.
// Each extends the GDI+-named value type of its shape and converts between the GDI+ and Win32
// forms: a point is a rectangle's position, a size its extent, a RECT its edges. Floats become
// integers by truncation toward zero, never by rounding.

#include "zam/Gdiplus.h"

// Truncation toward zero; NaN gives 0 and values beyond the 32-bit range give its nearest end.
int CTTruncToInt(float value);

// An integer position. Being derived from Gdiplus::Point, it also binds to the parameters of that
// type below, so a CTPoint can be compared with another CTPoint without an overload of its own.
class CTPoint : public Gdiplus::Point {
public:
    CTPoint() = default;
    CTPoint(const CTPoint&) = default;
    CTPoint(int x, int y);
    // The arguments must be both int or both float. A mixed pair, or a pair of doubles such as 1.5
    // and 2.5, is ambiguous between the two constructors and does not compile.
    CTPoint(float x, float y);
    // Not explicit, so a POINT can be given directly where a const CTPoint& is expected. There is
    // no SetPoint for a POINT in this class.
    CTPoint(const POINT& point);
    CTPoint(const Gdiplus::Point& point);
    CTPoint(const Gdiplus::PointF& point);
    CTPoint& operator=(const CTPoint&) = default;

    void SetPoint(int x, int y);
    void SetPoint(float x, float y);
    void SetPoint(const Gdiplus::Point& point);
    void SetPoint(const Gdiplus::PointF& point);
    void SetPoint(const Gdiplus::Rect& rect);
    void SetPoint(const Gdiplus::RectF& rect);
    // The assignments from other types return void, unlike the copy assignment above, so they can
    // only stand last in a chain: the result of one cannot be assigned further.
    void operator=(const Gdiplus::Point& point) { SetPoint(point); }
    void operator=(const Gdiplus::PointF& point) { SetPoint(point); }
    // Takes the rectangle's position and drops its extent.
    void operator=(const Gdiplus::Rect& rect) { SetPoint(rect); }
    void operator=(const Gdiplus::RectF& rect) { SetPoint(rect); }

    // Returns 1 or 0. The type of the argument selects the rule: integers are compared exactly,
    // floats after truncation.
    int operator==(const Gdiplus::Point& other) const;
    int operator==(const Gdiplus::PointF& other) const;
    int operator==(const Gdiplus::Rect& other) const;
    int operator==(const Gdiplus::RectF& other) const;
    // C++20 can derive != only from an == that returns bool; since these return int, each != has
    // to be written out.
    int operator!=(const Gdiplus::Point& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::PointF& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::Rect& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::RectF& other) const { return !(*this == other); }
};

// A float position. Integer coordinates are converted on the way in, exactly up to a magnitude of
// 16777216 and possibly rounded beyond that.
class CTPointF : public Gdiplus::PointF {
public:
    CTPointF() = default;
    CTPointF(const CTPointF&) = default;
    CTPointF(int x, int y);
    CTPointF(float x, float y);
    CTPointF(const POINT& point);
    // Implicit, so an integer point can be passed where a const CTPointF& is expected; the reverse
    // direction also exists in CTPoint, but loses fractions.
    CTPointF(const Gdiplus::Point& point);
    CTPointF(const Gdiplus::PointF& point);
    CTPointF& operator=(const CTPointF&) = default;

    void SetPoint(int x, int y);
    void SetPoint(float x, float y);
    void SetPoint(const Gdiplus::Point& point);
    void SetPoint(const Gdiplus::PointF& point);
    void SetPoint(const Gdiplus::Rect& rect);
    void SetPoint(const Gdiplus::RectF& rect);
    void operator=(const Gdiplus::Point& point) { SetPoint(point); }
    void operator=(const Gdiplus::PointF& point) { SetPoint(point); }
    void operator=(const Gdiplus::Rect& rect) { SetPoint(rect); }
    void operator=(const Gdiplus::RectF& rect) { SetPoint(rect); }

    // The integer point is converted to float, and this point is not truncated: (3.7, 0) differs
    // from (3, 0), although a CTPoint of (3, 0) equals a float point of (3.7, 0).
    int operator==(const Gdiplus::Point& other) const;
    int operator==(const Gdiplus::PointF& other) const;
    int operator==(const Gdiplus::Rect& other) const;
    int operator==(const Gdiplus::RectF& other) const;
    int operator!=(const Gdiplus::Point& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::PointF& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::Rect& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::RectF& other) const { return !(*this == other); }
};

// An integer extent. It has no constructor from Gdiplus::Size or SIZE; a Gdiplus::Size is taken
// over with SetSize or by assignment to an existing object.
class CTSize : public Gdiplus::Size {
public:
    CTSize() = default;
    CTSize(const CTSize&) = default;
    CTSize(int width, int height);
    CTSize(float width, float height);
    CTSize& operator=(const CTSize&) = default;

    // Stores the values unchecked, so zero and negative extents are allowed.
    void SetSize(int width, int height);
    void SetSize(float width, float height);
    void SetSize(const Gdiplus::Size& size);
    void SetSize(const Gdiplus::SizeF& size);
    void SetSize(const Gdiplus::Rect& rect);
    void SetSize(const Gdiplus::RectF& rect);
    void operator=(const Gdiplus::Size& size) { SetSize(size); }
    void operator=(const Gdiplus::SizeF& size) { SetSize(size); }
    // Takes the rectangle's extent and drops its position, the counterpart of what CTPoint does.
    void operator=(const Gdiplus::Rect& rect) { SetSize(rect); }
    void operator=(const Gdiplus::RectF& rect) { SetSize(rect); }

    int operator==(const Gdiplus::Size& other) const;
    int operator==(const Gdiplus::SizeF& other) const;
    int operator==(const Gdiplus::Rect& other) const;
    // Compares the truncated extent of the float rectangle and ignores where it lies.
    int operator==(const Gdiplus::RectF& other) const;
    int operator!=(const Gdiplus::Size& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::SizeF& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::Rect& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::RectF& other) const { return !(*this == other); }
};

// A float extent that keeps fractions. As with CTSize, the sources for construction are two
// numbers or another object of the class; other types come in through SetSize or assignment.
class CTSizeF : public Gdiplus::SizeF {
public:
    CTSizeF() = default;
    CTSizeF(const CTSizeF&) = default;
    CTSizeF(int width, int height);
    CTSizeF(float width, float height);
    CTSizeF& operator=(const CTSizeF&) = default;

    void SetSize(int width, int height);
    void SetSize(float width, float height);
    void SetSize(const Gdiplus::Size& size);
    void SetSize(const Gdiplus::SizeF& size);
    void SetSize(const Gdiplus::Rect& rect);
    void SetSize(const Gdiplus::RectF& rect);
    void operator=(const Gdiplus::Size& size) { SetSize(size); }
    void operator=(const Gdiplus::SizeF& size) { SetSize(size); }
    void operator=(const Gdiplus::Rect& rect) { SetSize(rect); }
    void operator=(const Gdiplus::RectF& rect) { SetSize(rect); }

    int operator==(const Gdiplus::Size& other) const;
    int operator==(const Gdiplus::SizeF& other) const;
    int operator==(const Gdiplus::Rect& other) const;
    // Exact float comparison of the extent, so values reached by different arithmetic may differ
    // in the last bit and compare unequal.
    int operator==(const Gdiplus::RectF& other) const;
    int operator!=(const Gdiplus::Size& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::SizeF& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::Rect& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::RectF& other) const { return !(*this == other); }
};

// An integer rectangle stored as position and extent, not as edges: moving it with SetPoint keeps
// its size, and its right edge follows as X plus Width. Win32 structures are not accepted here;
// CTRectF takes those.
class CTRect : public Gdiplus::Rect {
public:
    CTRect() = default;
    CTRect(const CTRect&) = default;
    CTRect(int x, int y, int width, int height);
    CTRect(float x, float y, float width, float height);
    CTRect(const Gdiplus::Point& point, const Gdiplus::Size& size);
    // Truncates position and extent separately, so the far edge need not equal the truncated sum
    // of the two.
    CTRect(const Gdiplus::PointF& point, const Gdiplus::SizeF& size);
    CTRect& operator=(const CTRect&) = default;

    void SetRect(int x, int y, int width, int height);
    void SetRect(float x, float y, float width, float height);
    void SetRect(const Gdiplus::Rect& rect);
    void SetRect(const Gdiplus::RectF& rect);
    // The only form for a number pair. To set a float extent, pass a Gdiplus::SizeF, which goes
    // through CTTruncToInt.
    void SetSize(int width, int height);
    void SetSize(const Gdiplus::Size& size);
    void SetSize(const Gdiplus::SizeF& size);
    void SetPoint(int x, int y);
    void SetPoint(float x, float y);
    void SetPoint(const Gdiplus::Point& point);
    void SetPoint(const Gdiplus::PointF& point);
    void operator=(const Gdiplus::Rect& rect) { SetRect(rect); }
    void operator=(const Gdiplus::RectF& rect) { SetRect(rect); }
    // Assigning a size or a point replaces just that half of the rectangle. After (1, 2, 30, 40)
    // is assigned the size 5 by 6, it is (1, 2, 5, 6).
    void operator=(const Gdiplus::Size& size) { SetSize(size); }
    void operator=(const Gdiplus::SizeF& size) { SetSize(size); }
    void operator=(const Gdiplus::Point& point) { SetPoint(point); }
    void operator=(const Gdiplus::PointF& point) { SetPoint(point); }

    int operator==(const Gdiplus::Rect& other) const;
    int operator==(const Gdiplus::RectF& other) const;
    // Equality with a point or a size tests one half only, so a rectangle that equals both a point
    // and a size is fully determined, while either one alone is not enough.
    int operator==(const Gdiplus::Point& other) const;
    int operator==(const Gdiplus::PointF& other) const;
    int operator==(const Gdiplus::Size& other) const;
    int operator==(const Gdiplus::SizeF& other) const;
    int operator!=(const Gdiplus::Rect& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::RectF& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::Point& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::PointF& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::Size& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::SizeF& other) const { return !(*this == other); }
};

// A float rectangle, and the one class here that takes RECT and SIZE. They have no constructor of
// their own, so the object is created first and then set or assigned.
class CTRectF : public Gdiplus::RectF {
public:
    CTRectF() = default;
    CTRectF(const CTRectF&) = default;
    CTRectF(int x, int y, int width, int height);
    CTRectF(float x, float y, float width, float height);
    CTRectF(const Gdiplus::Point& point, const Gdiplus::Size& size);
    CTRectF(const Gdiplus::PointF& point, const Gdiplus::SizeF& size);
    CTRectF& operator=(const CTRectF&) = default;

    void SetRect(int x, int y, int width, int height);
    void SetRect(float x, float y, float width, float height);
    // Expects edges, unlike the other overloads, which take an extent. If right is less than left,
    // the width becomes negative; the edges are not reordered.
    void SetRect(const RECT& rect);
    void SetRect(const Gdiplus::Rect& rect);
    void SetRect(const Gdiplus::RectF& rect);
    void SetSize(int width, int height);
    void SetSize(float width, float height);
    void SetSize(const SIZE& size);
    void SetSize(const Gdiplus::Size& size);
    void SetSize(const Gdiplus::SizeF& size);
    void SetPoint(int x, int y);
    void SetPoint(float x, float y);
    void SetPoint(const POINT& point);
    void SetPoint(const Gdiplus::Point& point);
    void SetPoint(const Gdiplus::PointF& point);
    void operator=(const RECT& rect) { SetRect(rect); }
    void operator=(const Gdiplus::Rect& rect) { SetRect(rect); }
    void operator=(const Gdiplus::RectF& rect) { SetRect(rect); }
    // Changes the extent alone, as do the other size assignments; position survives until a point
    // or a full rectangle is assigned.
    void operator=(const SIZE& size) { SetSize(size); }
    void operator=(const Gdiplus::Size& size) { SetSize(size); }
    void operator=(const Gdiplus::SizeF& size) { SetSize(size); }
    void operator=(const POINT& point) { SetPoint(point); }
    void operator=(const Gdiplus::Point& point) { SetPoint(point); }
    void operator=(const Gdiplus::PointF& point) { SetPoint(point); }

    // Compares against the width and height computed from the edges, not against right and bottom
    // themselves: (10, 20, 100, 50) equals the RECT with edges 10, 20, 110, 70.
    int operator==(const RECT& other) const;
    int operator==(const Gdiplus::Rect& other) const;
    int operator==(const Gdiplus::RectF& other) const;
    int operator==(const POINT& other) const;
    int operator==(const Gdiplus::Point& other) const;
    int operator==(const Gdiplus::PointF& other) const;
    int operator==(const SIZE& other) const;
    int operator==(const Gdiplus::Size& other) const;
    int operator==(const Gdiplus::SizeF& other) const;
    int operator!=(const RECT& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::Rect& other) const { return !(*this == other); }
    // With a NaN member this returns 1 even for an object compared with itself, because the == it
    // negates returns 0.
    int operator!=(const Gdiplus::RectF& other) const { return !(*this == other); }
    int operator!=(const POINT& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::Point& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::PointF& other) const { return !(*this == other); }
    int operator!=(const SIZE& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::Size& other) const { return !(*this == other); }
    int operator!=(const Gdiplus::SizeF& other) const { return !(*this == other); }
};
