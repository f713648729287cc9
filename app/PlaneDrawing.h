#pragma once
// The drawing the alignment window and the scan monitor share: the grey plane a dot moves in,
// its centre lines, the dot's place for a value pair and the filled bar of a third value. A span
// of zero (or a value that is not finite) places no dot and fills no bar, rather than scaling by
// an infinite factor.
//
// Threads: the user-interface thread (painting).

#include <optional>

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>

class QPainter;

namespace App {

inline constexpr int kPlaneFrame = 6;
inline const QColor kPlaneFrameColour(163, 163, 163);
inline const QColor kPlaneFillColour(200, 200, 200);
inline const QColor kBarColour(0, 255, 255);   // "Aqua"

// Black outline, a frame of kPlaneFrame pixels around the fill.
void DrawPlane(QPainter& painter, const QRect& plane);
// White lines across the whole plane through the inner area's centre.
void DrawCentreLines(QPainter& painter, const QRect& plane, const QRectF& inner);
// Where (x, y) stands in the inner area for the ranges (y grows upwards); none for a zero or
// not finite span or value.
std::optional<QPointF> PlanePoint(const QRectF& inner, double dX, double dY, double dXMin, double dXMax,
                                  double dYMin, double dYMax);
// Whether the value lies in the range (ends included); false for a zero span.
bool InRange(double dValue, double dMin, double dMax);
// The filled height of a bar of that height: from the bottom, the whole bar above the maximum,
// nothing below the minimum or for a zero span.
int BarFillHeight(double dValue, double dMin, double dMax, int nHeight);
// The outline (when asked) and the "Aqua" fill from the bottom.
void DrawBar(QPainter& painter, const QRect& bar, double dValue, double dMin, double dMax, bool bOutline);
// A red antialiased dot of that diameter centred at the point.
void DrawDot(QPainter& painter, const QPointF& centre, double dDiameter);

}  // namespace App
