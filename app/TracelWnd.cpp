/*
 * Joins Qt events to the graph control. Create connects the control to this window and builds the
 * graph; after that the control reports changes through UpdateDisplay, which asks for a paint, and
 * paintEvent lets the control draw into m_picture before copying it to the screen. Mouse events go
 * the other way, turned into Windows-style flags and client points.
 */
#include "app/TracelWnd.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "zam/InputState.h"

namespace {

POINT ClientPoint(const QMouseEvent& event)
{
    const QPoint point = event.position().toPoint();
    return POINT{point.x(), point.y()};
}

UINT KeyFlags(const QMouseEvent& event)
{
    return MouseKeyFlags(event.buttons(), event.modifiers());
}

}  // namespace

CTracelWnd::CTracelWnd(QWidget* parent) : QWidget(parent), CTWin(this)
{
    // The whole client area is drawn on every paint: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking Qt sends moves only while a button is down, and the cursor would not follow
    // the mouse.
    setMouseTracking(true);
}

CTracelWnd::~CTracelWnd()
{
    // The control calls back into this window; not once this part of it is gone.
    m_tracel.SetInterfacePtr(nullptr);
}

BOOL CTracelWnd::Create()
{
    if (m_bCreated)
        return TRUE;
    if (m_tracel.GetGraph() == nullptr)
        return FALSE;
    m_tracel.SetWindow(this);
    m_tracel.SetInterfacePtr(this);
    m_tracel.SetBackColor(kBackColor);
    // Set before the graph is built, so a call of Create from within CreateGraphObjects returns at
    // once.
    m_bCreated = true;
    CreateGraphObjects();
    return TRUE;
}

void CTracelWnd::UpdateDisplay()
{
    update();
}

LRESULT CTracelWnd::OnPrivateMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void CTracelWnd::OnSetCursor()
{
    GetInputState().SetCursor(IDC_ARROW);
    ApplyCursor();
}

void CTracelWnd::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    // Device pixels: a 400 by 300 window at ratio 1.5 needs a 600 by 450 picture, while the
    // control still draws in 400 by 300 units.
    const QSize pixels = size() * ratio;
    if (pixels.isEmpty())
        return;
    if (m_picture.size() != pixels)
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(ratio);
    {
        // The inner block ends this painter before the picture is copied.
        QPainter memory(&m_picture);
        RECT client{0, 0, width(), height()};
        m_tracel.Draw(memory, client, 0, nullptr, nullptr, 1);
    }
    QPainter(this).drawImage(0, 0, m_picture);
}

void CTracelWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void CTracelWnd::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    m_tracel.OnMouseMove(KeyFlags(*event), ClientPoint(*event));
    OnSetCursor();
}

void CTracelWnd::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        // A grab already held by another widget is left alone.
        if (QWidget::mouseGrabber() == nullptr)
            SetCapture();
        OnSetCursor();
        m_tracel.OnLButtonDown(KeyFlags(*event), ClientPoint(*event));
    } else if (event->button() == Qt::RightButton) {
        m_tracel.OnRButtonDown(KeyFlags(*event), ClientPoint(*event));
    }
}

void CTracelWnd::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    ReleaseCapture();
    m_tracel.OnLButtonUp(KeyFlags(*event), ClientPoint(*event));
    OnSetCursor();
}
