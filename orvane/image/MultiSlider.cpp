/*
 * Keeps two thumb positions inside a whole-number range and converts them to and from pixels for
 * painting and dragging. XOf and PositionOf are the two directions of that conversion and share
 * the same track, which is inset by half a thumb at both ends. Setters and mouse handling both
 * keep low at or below high. The change callback runs from the mouse path alone, so an owner can
 * set positions without being called back.
 */
#include "orvane/image/MultiSlider.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "orvane/foundation/SysColors.h"

CMultiSlider::CMultiSlider(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CMultiSlider::Initialize()
{
    // The track is the client less 2 pixels.
    const int track = std::max(kMaxMark + 1, width() - 2 - 24);
    // A width of 200 gives the range 0 to 174. A width of 100 would give 74, so the lower limit of
    // 107 applies and the high mark at 106 still fits.
    m_nMin = 0;
    m_nMax = track;
    SetPositions(kMinMark, kMaxMark);
}

void CMultiSlider::SetRange(int minimum, int maximum)
{
    m_nMin = std::min(minimum, maximum);
    m_nMax = std::max(minimum, maximum);
    // Passes the old positions through again so that they are clamped to the new range.
    SetPositions(m_nLow, m_nHigh);
}

void CMultiSlider::SetPositions(int low, int high)
{
    m_nLow = std::clamp(std::min(low, high), m_nMin, m_nMax);
    m_nHigh = std::clamp(std::max(low, high), m_nMin, m_nMax);
    update();
}

int CMultiSlider::PositionOfValue(double value, double minimum, double maximum) const
{
    // Written as a negated comparison so that NaN limits are caught together with an empty or
    // reversed span.
    if (!(maximum > minimum) || !std::isfinite(value))
        return m_nMin;
    const double t = std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
    // Value 25 of 0 to 100 on the range 0 to 174 gives 43.5, rounded to 44.
    return m_nMin + static_cast<int>(std::lround(t * (m_nMax - m_nMin)));
}

void CMultiSlider::SetMinThumbpos(double value, double minimum, double maximum)
{
    // The low thumb stops at the high one. Without this limit SetPositions would swap the two
    // values and move the high thumb as well.
    SetPositions(std::min(PositionOfValue(value, minimum, maximum), m_nHigh), m_nHigh);
}

void CMultiSlider::SetMaxThumbpos(double value, double minimum, double maximum)
{
    SetPositions(m_nLow, std::max(PositionOfValue(value, minimum, maximum), m_nLow));
}

int CMultiSlider::XOf(int position) const
{
    const int span = std::max(1, m_nMax - m_nMin);
    // At width 100 the range ends map to x 4 and 95, which leaves room for half a thumb on both
    // sides. The span of at least 1 avoids dividing by zero when the range is a single position.
    return kThumbHalf + static_cast<int>(std::lround(double(position - m_nMin) * (width() - 2 * kThumbHalf - 1) / span));
}

int CMultiSlider::PositionOf(int x) const
{
    const int track = std::max(1, width() - 2 * kThumbHalf - 1);
    const double position = m_nMin + double(x - kThumbHalf) * (m_nMax - m_nMin) / track;
    return std::clamp(static_cast<int>(std::lround(position)), m_nMin, m_nMax);
}

void CMultiSlider::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const int mid = height() / 2;
    dc.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid));
    dc.drawLine(kThumbHalf, mid, width() - kThumbHalf - 1, mid);
    const bool enabled = isEnabled();
    const int positions[2] = {m_nLow, m_nHigh};
    const COLORREF colours[2] = {kMinThumbColor, kMaxThumbColor};
    // The high thumb is painted last and covers the low one where they overlap.
    for (int i = 0; i < 2; ++i) {
        dc.setPen(palette().color(QPalette::Shadow));
        dc.setBrush(enabled ? QBrush(QColorFromColorRef(colours[i])) : palette().window());
        dc.drawRect(XOf(positions[i]) - kThumbHalf, 2, 2 * kThumbHalf, height() - 5);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(0, 0, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &dc, this);
    }
}

void CMultiSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    // The nearer thumb; at a tie the one that can move that way.
    const int toLow = std::abs(x - XOf(m_nLow));
    const int toHigh = std::abs(x - XOf(m_nHigh));
    m_nDragging = toLow < toHigh || (toLow == toHigh && x < XOf(m_nLow)) ? 1 : 2;
    // Treats the press as a first move, so the chosen thumb jumps to the pointer at once.
    mouseMoveEvent(event);
}

void CMultiSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_nDragging == 0)
        return;
    const int position = PositionOf(event->position().toPoint().x());
    // The dragged thumb stops at the other one instead of pushing it along.
    const int low = m_nDragging == 1 ? std::min(position, m_nHigh) : m_nLow;
    const int high = m_nDragging == 2 ? std::max(position, m_nLow) : m_nHigh;
    if (low == m_nLow && high == m_nHigh)
        return;
    m_nLow = low;
    m_nHigh = high;
    update();
    if (m_onChange)
        m_onChange();
}

void CMultiSlider::mouseReleaseEvent(QMouseEvent*)
{
    m_nDragging = 0;
}
