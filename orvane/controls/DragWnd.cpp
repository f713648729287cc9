/*
 * Shows a child window in the outline of its skin picture and passes left clicks on to the parent.
 * Create sets the place, has LoadBitmapSkin fill m_bitmap and cut the mask, and shows the window
 * last, so it first appears in its final shape. Painting draws the same m_bitmap the mask was made
 * from, which keeps picture and outline in step. The mouse handlers keep no drag state: what a
 * drag does is up to the parent.
 */
#include "orvane/controls/DragWnd.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRect>

#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/PrivateMessage.h"
#include "platform/Format.h"

CDragWnd::CDragWnd(QWidget* parent) : QWidget(parent), CTWin(this)
{
}

BOOL CDragWnd::Create(const QRect& rect)
{
    setGeometry(rect);
    LoadBitmapSkin();
    show();
    return TRUE;
}

std::filesystem::path CDragWnd::SkinFolder()
{
    return GetProgramFolder() / "Images";
}

BOOL CDragWnd::LoadBitmapSkin()
{
    const std::filesystem::path file = SkinFolder() / platform::Format("%u.png", m_nBitmapID);
    m_bitmap = QImage(QString::fromStdWString(file.wstring()));
    // The outline of an earlier skin goes first, so that a failed load leaves the full rectangle
    // and not the old cut.
    clearMask();
    if (m_bitmap.isNull())
        return FALSE;
    // An empty region would hide the window altogether: it then keeps its rectangle.
    if (const std::optional<QRegion> region = CreateDragWndBitmapRegion(m_bitmap, kSeeThrough, TRUE); region && !region->isEmpty())
        setMask(*region);
    update();
    return TRUE;
}

void CDragWnd::paintEvent(QPaintEvent*)
{
    if (m_bitmap.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_bitmap);
}

void CDragWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && parentWidget() != nullptr)
        SendPrivateMessage(parentWidget(), kPressedMessage, m_nID, 1);
    QWidget::mousePressEvent(event);
}

void CDragWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        repaint();
        if (QWidget* parent = parentWidget()) {
            // Handed on as it came: the parent reads the point in this window's coordinates.
            QMouseEvent forwarded(QEvent::MouseButtonRelease, event->position(), event->globalPosition(), event->button(),
                                  event->buttons(), event->modifiers());
            QCoreApplication::sendEvent(parent, &forwarded);
        }
    }
    // The parent has its copy by now; an ignored event would be passed up by Qt and reach it a
    // second time.
    event->accept();
}
