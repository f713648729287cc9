/*
 * Paints the small windows of a colour editor and passes the marker's mouse events to its parent.
 * The strip stores no colours: at each paint it looks up through its parents for an
 * IColorTableOwner and renders the table that owner returns. The value ramp is computed anew from
 * the stored hue and saturation. The marker never moves itself; it only forwards left presses and
 * releases, and the parent decides where it goes.
 */
#include "orvane/image/ColorTableWnd.h"

#include <algorithm>
#include <cstdlib>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include "orvane/controls/DragWnd.h"
#include "orvane/image/ColorHelpers.h"
#include "platform/Format.h"

namespace colortablewnd {

const IColorTableOwner* FindOwner(const QWidget* widget)
{
    // Starts at the parent, so a widget is never its own owner, and the nearest ancestor that
    // implements the interface wins.
    for (const QWidget* w = widget != nullptr ? widget->parentWidget() : nullptr; w != nullptr; w = w->parentWidget()) {
        if (const auto* owner = dynamic_cast<const IColorTableOwner*>(CTWin::FromWidget(w)))
            return owner;
    }
    return nullptr;
}

}  // namespace colortablewnd

CColorTableWnd::CColorTableWnd(QWidget* parent, int source) : QWidget(parent), CTWin(this), m_nSource(source)
{
}

QImage CColorTableWnd::RenderTable() const
{
    const IColorTableOwner* owner = colortablewnd::FindOwner(this);
    if (owner == nullptr || width() <= 0)
        return {};
    int count = 0;
    const RGBQUAD* table = owner->GetOwnerColorTable(m_nSource, count);
    if (table == nullptr || count <= 0)
        return {};
    QImage picture(width(), count, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        // Turns the table upside down: with 256 entries, entry 0 fills row 255 and entry 255 fills
        // row 0.
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(count - 1 - i));
        std::fill(row, row + width(), QRgbOf(table[i]));
    }
    return picture;
}

void CColorTableWnd::paintEvent(QPaintEvent*)
{
    const QImage picture = RenderTable();
    if (picture.isNull())
        return;
    QPainter dc(this);
    // The picture is one row per entry, so only here is it stretched or shrunk to the window's
    // height.
    dc.drawImage(rect(), picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

CVALWnd::CVALWnd(QWidget* parent) : QWidget(parent), CTWin(this)
{
}

void CVALWnd::SetHueSat(double hue, double saturation)
{
    m_dHue = hue;
    m_dSat = saturation;
    update();
}

void CVALWnd::HSVtoRGB(QPainter& dc) const
{
    const QImage ramp = HSVValueRamp(m_dHue, m_dSat, width(), height());
    if (!ramp.isNull())
        dc.drawImage(0, 0, ramp);
}

void CVALWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    HSVtoRGB(dc);
}

CMarkerWnd::CMarkerWnd(QWidget* parent) : QWidget(parent), CTWin(this), m_bitmap(DefaultMarker())
{
    // Keeps Qt from filling the background first, which would cover what should show through the
    // see-through pixels.
    setAttribute(Qt::WA_NoSystemBackground);
    resize(kSize, kSize);
}

BOOL CMarkerWnd::LoadMarkerBitmap(UINT id)
{
    // Recorded even when no picture loads and the default marker takes its place.
    m_nResourceID = id;
    const std::filesystem::path file = CDragWnd::SkinFolder() / platform::Format("%u.png", id);
    const QImage loaded(QString::fromStdWString(file.wstring()));
    m_bitmap = loaded.isNull() ? DefaultMarker() : loaded;
    update();
    return TRUE;
}

QImage CMarkerWnd::DefaultMarker()
{
    QImage marker(kSize, kSize, QImage::Format_RGB32);
    marker.fill(Qt::white);
    const int c = kSize / 2;
    for (int y = 0; y < kSize; ++y) {
        // The half width grows towards the middle row. With kSize 11, c is 5: row 0 blackens only
        // x = 5, row 2 x = 3 to 7, and row 5 the full 0 to 10.
        const int half = c - std::abs(y - c);
        for (int x = c - half; x <= c + half; ++x)
            marker.setPixel(x, y, qRgb(0, 0, 0));
    }
    return marker;
}

void CMarkerWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (m_bTransparent)
        TransparentBlt(dc, 0, 0, kSize, kSize, m_bitmap, 0, 0, kSeeThrough);
    else
        dc.drawImage(0, 0, m_bitmap, 0, 0, kSize, kSize);
}

void CMarkerWnd::mousePressEvent(QMouseEvent* event)
{
    QWidget* parent = parentWidget();
    if (event->button() != Qt::LeftButton || parent == nullptr) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The parent places the marker from the screen point, wherever the marker sits.
    const QPointF screen = event->globalPosition();
    // The screen point is passed as the local position too, so the parent must not read position()
    // as its own coordinates. A press at (3, 4) in a marker whose corner is at screen (500, 200)
    // arrives as (503, 204).
    QMouseEvent forwarded(QEvent::MouseButtonPress, screen, screen, event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(parent, &forwarded);
    event->accept();
}

void CMarkerWnd::mouseReleaseEvent(QMouseEvent* event)
{
    // A release of another button is not forwarded, yet it is accepted below and so goes no
    // further.
    if (event->button() == Qt::LeftButton) {
        if (QWidget* parent = parentWidget()) {
            QMouseEvent forwarded(QEvent::MouseButtonRelease, event->position(), event->globalPosition(),
                                  event->button(), event->buttons(), event->modifiers());
            QCoreApplication::sendEvent(parent, &forwarded);
        }
    }
    // Handled: left to the default, the release would reach the parent a second time.
    event->accept();
}
