/*
 * Shows a transfer curve with a range rectangle that the user can move or resize, and converts
 * that rectangle to and from the start and stop fractions of a contrast record. A press near or
 * inside the rectangle starts a track, moves update only the track's own rectangle, and the
 * release either commits it to the range and tells the owner or drops it. Painting takes the curve
 * from the owner and draws a simple ramp from the range when there is none. Setting the range from
 * code does not call the owner.
 */
#include "orvane/image/TranformDisplayWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QMouseEvent>
#include <QPainter>

#include "orvane/foundation/SysColors.h"
#include "qmvfileformat/ColorRecords.h"

namespace tranformdisplaywnd {

constexpr int kEdgeGrip = 3;   // a press this close to an edge takes that edge

// A NaN or infinite fraction counts as 0, since clamping would let NaN through to the rounding.
int Scaled(double fraction, int size)
{
    if (!std::isfinite(fraction))
        return 0;
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * size));
}

}  // namespace tranformdisplaywnd

CTranformDisplayWnd::CTranformDisplayWnd(ITranformDisplayOwner* owner, QWidget* parent)
    : QWidget(parent), CTWin(this), m_pOwner(owner)
{
    setWindowTitle(QStringLiteral("Transform Display Window"));
    setMouseTracking(false);
}

void CTranformDisplayWnd::SetRangeRect(const QRect& rect)
{
    m_rcRange = rect;
    update();
}

// Y fractions grow upwards and pixel rows downwards, so YStop gives the top edge. In a 200 by 100
// window, X 0.25 to 0.75 and Y 0.2 to 0.8 give x 50, y 20, width 100, height 60. A stop below its
// start gives size zero. The result is in pixels of the present size.
void CTranformDisplayWnd::SetRangeFromContrast(const tagSContrast& contrast)
{
    using tranformdisplaywnd::Scaled;
    const int w = width();
    const int h = height();
    const int left = Scaled(contrast.XStart, w);
    const int right = Scaled(contrast.XStop, w);
    const int top = h - Scaled(contrast.YStop, h);
    const int bottom = h - Scaled(contrast.YStart, h);
    SetRangeRect(QRect(left, top, std::max(0, right - left), std::max(0, bottom - top)));
}

// The inverse of SetRangeFromContrast, exact only to the pixel: x 50, y 20, width 100, height 60
// in 200 by 100 gives back 0.25, 0.75, 0.2 and 0.8. Just these four fields are written, and none
// when the window has no area.
void CTranformDisplayWnd::FillOtherStructuresValues(tagSContrast& contrast) const
{
    const double w = width();
    const double h = height();
    if (w <= 0.0 || h <= 0.0)
        return;
    const double left = m_rcRange.x();
    // Edges are computed as position plus size because QRect::right() and bottom() lie one pixel
    // short of that.
    const double right = m_rcRange.x() + m_rcRange.width();
    const double top = m_rcRange.y();
    const double bottom = m_rcRange.y() + m_rcRange.height();
    contrast.XStart = static_cast<float>(left / w);
    contrast.XStop = static_cast<float>(1.0 - (w - right) / w);
    contrast.YStart = static_cast<float>((h - bottom) / h);
    contrast.YStop = static_cast<float>(1.0 - top / h);
}

void CTranformDisplayWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), Qt::white);
    const QRect range = m_tracking ? m_tracking->current : m_rcRange;
    if (m_tracking) {
        // The tracker: a dotted outline while the rectangle moves.
        dc.setPen(QPen(Qt::black, 1, Qt::DotLine));
        dc.drawRect(range.adjusted(0, 0, -1, -1));
    } else {
        // The inset keeps the two-pixel pen, which is centred on the outline, inside the range.
        dc.setPen(QPen(QColorFromColorRef(kRangeColour), 2));
        dc.drawRect(range.adjusted(1, 1, -1, -1));
    }
    dc.setPen(QPen(QColorFromColorRef(kCurveColour), 1));
    const std::vector<QPoint>* points = m_pOwner != nullptr ? &m_pOwner->GetCurvePoints() : nullptr;
    if (points == nullptr || points->empty()) {
        // The substitute curve runs flat along the range's bottom, rises across it and stays flat
        // at its top. It uses the committed range, so it holds still during a drag.
        const int bottom = m_rcRange.y() + m_rcRange.height();
        const int right = m_rcRange.x() + m_rcRange.width();
        const QPoint line[] = {{0, bottom}, {m_rcRange.x(), bottom}, {right, m_rcRange.y()}, {width(), m_rcRange.y()}};
        dc.drawPolyline(line, 4);
    } else {
        dc.drawPolyline(points->data(), static_cast<int>(points->size()));
    }
}

QRect CTranformDisplayWnd::Tracked(const STrack& track, const QPoint& point) const
{
    // The offset is taken from the press point and applied to the original rectangle, so steps do
    // not accumulate error.
    const QPoint d = point - track.start;
    int left = track.original.x();
    int top = track.original.y();
    int right = left + track.original.width();
    int bottom = top + track.original.height();
    // No edge taken means the press was in the interior, and the whole rectangle moves.
    if (!track.left && !track.top && !track.right && !track.bottom) {
        left += d.x();
        right += d.x();
        top += d.y();
        bottom += d.y();
    } else {
        if (track.left)
            left += d.x();
        if (track.right)
            right += d.x();
        if (track.top)
            top += d.y();
        if (track.bottom)
            bottom += d.y();
    }
    // An edge dragged past its opposite turns the rectangle over instead of giving a negative
    // size: left 50 and right 150 moved by -120 give x 30, width 20.
    return QRect(std::min(left, right), std::min(top, bottom), std::abs(right - left), std::abs(bottom - top));
}

void CTranformDisplayWnd::mousePressEvent(QMouseEvent* event)
{
    using tranformdisplaywnd::kEdgeGrip;
    const QPoint p = event->position().toPoint();
    const QRect grip = m_rcRange.adjusted(-kEdgeGrip, -kEdgeGrip, kEdgeGrip, kEdgeGrip);
    if (event->button() != Qt::LeftButton || !grip.contains(p)) {
        QWidget::mousePressEvent(event);
        return;
    }
    STrack track;
    track.start = p;
    track.original = m_rcRange;
    track.current = m_rcRange;
    const int right = m_rcRange.x() + m_rcRange.width();
    const int bottom = m_rcRange.y() + m_rcRange.height();
    // A press near a corner takes two edges. When the rectangle is so narrow that both sides are
    // in reach, left wins over right, and likewise top over bottom.
    track.left = std::abs(p.x() - m_rcRange.x()) <= kEdgeGrip;
    track.right = !track.left && std::abs(p.x() - right) <= kEdgeGrip;
    track.top = std::abs(p.y() - m_rcRange.y()) <= kEdgeGrip;
    track.bottom = !track.top && std::abs(p.y() - bottom) <= kEdgeGrip;
    m_tracking = track;
    update();
}

void CTranformDisplayWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The outline may leave the window here; the limits are checked at release.
    m_tracking->current = Tracked(*m_tracking, event->position().toPoint());
    update();
}

void CTranformDisplayWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Computed from the release point, and before the reset that discards the track it needs.
    const QRect tracked = Tracked(*m_tracking, event->position().toPoint());
    m_tracking.reset();
    // A rectangle that would leave the client area, or has no size, keeps the old range.
    const bool inside = tracked.x() >= 0 && tracked.y() >= 0 && tracked.x() + tracked.width() <= width() &&
                        tracked.y() + tracked.height() <= height() && tracked.width() > 0 && tracked.height() > 0;
    // A click without movement leaves the range equal and does not reach the owner. The new range
    // is stored before UpdateContrast, so the owner can read it through FillOtherStructuresValues.
    if (inside && tracked != m_rcRange) {
        m_rcRange = tracked;
        if (m_pOwner != nullptr)
            m_pOwner->UpdateContrast();
    }
    update();
}
