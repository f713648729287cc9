#pragma once
// The geometry of the analysis image window: view pixels against normalised image positions
// (which survive a resize), view pixels against page pixels through the display transform, the
// clipping of a section line to the visible image, and the small formulas of its status panes and
// light shading. Pure functions; the frame and the view call them on the user-interface thread.

#include <optional>

#include "platform/WinTypes.h"
#include "qmvfileformat/RectSize.h"

class CKyvPage;

namespace fotrix {
struct SPixMap;
}

namespace image_coordinates {

struct SNormalizedPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct SNormalizedRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// ((x - x0) / w, (y - y0) / h) against the visible rectangle; (0, 0) when it is empty.
SNormalizedPoint PixelToNormalized(const tagRECT_SIZE& image, float x, float y);
SNormalizedRect PixelToNormalized(const tagRECT_SIZE& image, const RECT& rect);
// x0 + w·u and y0 + h·v to the nearer whole pixel; an exact half goes down.
LONG NormalizedToPixel(LONG origin, LONG size, float fraction);
RECT NormalizedToPixel(const tagRECT_SIZE& image, const SNormalizedRect& rect);
POINT NormalizedToPixel(const tagRECT_SIZE& image, const SNormalizedPoint& point);
// Whether the rectangle lies inside the visible image, edges included.
bool IsInside(const tagRECT_SIZE& image, const RECT& rect);

// The page pixel under a view point: clamped to the drawn image, through the display transform
// and floored, clamped to the page. Nothing without a map or page.
bool ClientToImage(const fotrix::SPixMap& map, LONG& x, LONG& y);
// The view point of the centre of a page pixel.
POINT ImageToClient(const fotrix::SPixMap& map, LONG x, LONG y);

// Where the segments p1-p2 and p3-p4 cross.
enum class EIntersect { None, Crossing, Collinear };
EIntersect Lines_Intersect(POINT p1, POINT p2, POINT p3, POINT p4, POINT& crossing);
// With end outside the rectangle (right and bottom edges inside), end becomes the first crossing
// of start-end with the right, bottom, left and top edges, in that order.
void LineClipping(const RECT& rect, POINT start, POINT& end);

// |ys·w|·|sin a| + (|xs·w| + |xys·h|)·|cos a|, a in degrees.
double ScanSize(double xScale, double yScale, double xyScale, int width, int height, double angleDegrees);

// The light's angles for a view point (w, h the view's client size): theta 90·(h - y - 1)/(h - 1)
// in 0..90 (0 for h ≤ 1), phi 360·(x - w/2)/w in -180..180 (0 for w ≤ 0), then plus 180.
struct SLightAngles {
    double theta = 0.0;
    double phi = 0.0;
};
SLightAngles LightShadeAngles(int x, int y, int width, int height);

// The direction of (dx, dy) in degrees in 0..360: 90 or 270 for dx = 0.
double DirectionDegrees(double dx, double dy);

}  // namespace image_coordinates
