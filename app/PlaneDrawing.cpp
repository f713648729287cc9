/*
 * Paints a framed plane, its centre cross, a dot and a value bar with QPainter, and does the
 * arithmetic that turns values into pixels. PlanePoint and BarFillHeight only compute: DrawBar
 * takes its fill from BarFillHeight, while DrawDot expects a centre the caller has already worked
 * out. DrawDot restores the painter's state; the other drawing functions leave the pen or brush
 * they set on the painter.
 */
#include "app/PlaneDrawing.h"

#include <cmath>

#include <QPainter>
#include <QPen>

namespace App {

void DrawPlane(QPainter& painter, const QRect& plane)
{
    painter.fillRect(plane, kPlaneFrameColour);
    painter.fillRect(plane.adjusted(kPlaneFrame, kPlaneFrame, -kPlaneFrame, -kPlaneFrame), kPlaneFillColour);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline of a QRect falls one pixel beyond its right and bottom, so the rectangle
    // is shrunk to keep the line inside the plane.
    painter.drawRect(plane.adjusted(0, 0, -1, -1));
}

void DrawCentreLines(QPainter& painter, const QRect& plane, const QRectF& inner)
{
    painter.setPen(QPen(Qt::white, 1));
    const QPointF centre = inner.center();
    painter.drawLine(QPointF(plane.left() + 1, centre.y()), QPointF(plane.right() - 1, centre.y()));
    painter.drawLine(QPointF(centre.x(), plane.top() + 1), QPointF(centre.x(), plane.bottom() - 1));
}

// The result is not clamped: a value outside its range gives a point outside the inner area. With
// inner.left() 6, a width of 100 and the range 0 to 10, dX 2.5 gives 6 + 2.5 * 100 / 10 = 31.
std::optional<QPointF> PlanePoint(const QRectF& inner, double dX, double dY, double dXMin, double dXMax,
                                  double dYMin, double dYMax)
{
    const double dXSpan = dXMax - dXMin;
    const double dYSpan = dYMax - dYMin;
    if (dXSpan == 0.0 || dYSpan == 0.0 || !std::isfinite(dXSpan) || !std::isfinite(dYSpan) || !std::isfinite(dX) ||
        !std::isfinite(dY))
        return std::nullopt;
    return QPointF(inner.left() + (dX - dXMin) * inner.width() / dXSpan,
                   inner.bottom() - (dY - dYMin) * inner.height() / dYSpan);
}

bool InRange(double dValue, double dMin, double dMax)
{
    // A NaN value fails both comparisons and so counts as outside.
    return dMax != dMin && dValue >= dMin && dValue <= dMax;
}

int BarFillHeight(double dValue, double dMin, double dMax, int nHeight)
{
    const double dSpan = dMax - dMin;
    // The finite check comes before the comparison with dMax, so an infinite value fills nothing
    // rather than the whole bar.
    if (dSpan == 0.0 || !std::isfinite(dSpan) || !std::isfinite(dValue) || dValue <= dMin)
        return 0;
    if (dValue >= dMax)
        return nHeight;
    // Halves round away from zero: 2.5 in the range 0 to 10 on a bar of 50 pixels gives 12.5 and
    // so 13.
    return static_cast<int>(std::lround((dValue - dMin) * nHeight / dSpan));
}

void DrawBar(QPainter& painter, const QRect& bar, double dValue, double dMin, double dMax, bool bOutline)
{
    const int nFill = BarFillHeight(dValue, dMin, dMax, bar.height());
    // QRect's bottom() is the last row inside the bar, hence the + 1. A bar with top 10 and height
    // 50 has bottom 59, and a fill of 13 covers rows 47 to 59.
    if (nFill > 0)
        painter.fillRect(QRect(bar.left(), bar.bottom() + 1 - nFill, bar.width(), nFill), kBarColour);
    if (bOutline) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bar.adjusted(0, 0, -1, -1));
    }
}

void DrawDot(QPainter& painter, const QPointF& centre, double dDiameter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawEllipse(centre, dDiameter / 2.0, dDiameter / 2.0);
    painter.restore();
}

}  // namespace App
