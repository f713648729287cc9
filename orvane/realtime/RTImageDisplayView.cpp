/*
 * Joins Qt's widget events to the parent frame, which does the drawing and the menu work. Painting
 * and resizing pass straight through, while each mouse event first stores its position in frame
 * coordinates.
 */
#include "orvane/realtime/RTImageDisplayView.h"

#include <QMouseEvent>
#include <QPainter>

#include "orvane/realtime/RTImageDisplayFrameWnd.h"

CRTImageDisplayView::CRTImageDisplayView(CRTImageDisplayFrameWnd* pFrame) : QWidget(pFrame), CTWin(this), m_pFrame(pFrame)
{
    // Without tracking, Qt reports moves only while a button is held, and the stored position
    // would go stale.
    setMouseTracking(true);
    // The frame's picture covers the view: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CRTImageDisplayView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter dc(this);
    m_pFrame->PaintView(dc);
}

void CRTImageDisplayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_pFrame->OnViewResized();
}

void CRTImageDisplayView::Forward(const QPointF& point)
{
    // mapTo needs an ancestor of this widget; the constructor makes the frame its parent.
    m_lastFramePoint = mapTo(m_pFrame, point.toPoint());
}

void CRTImageDisplayView::mousePressEvent(QMouseEvent* event)
{
    Forward(event->position());
    if (event->button() == Qt::RightButton)
        m_pFrame->ShowViewMenu(event->globalPosition().toPoint());
}

void CRTImageDisplayView::mouseMoveEvent(QMouseEvent* event) { Forward(event->position()); }

void CRTImageDisplayView::mouseReleaseEvent(QMouseEvent* event) { Forward(event->position()); }
