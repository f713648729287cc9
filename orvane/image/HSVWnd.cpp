/*
 * Shows the hue and saturation disc with two draggable markers and turns their positions into
 * colours for the owner. Create prepares the skin, then the markers, then the curve, because the
 * skin's width scales both. During a drag the marker's centre is converted and handed to the owner
 * through UpdateHueSat; on release the curve is read again from the owner's table and the markers
 * return to its ends. The window keeps only the points of the curve; colours and table stay with
 * the owner, which must outlive its use here.
 */
#include "orvane/image/HSVWnd.h"

#include <cmath>
#include <numbers>

#include <QMouseEvent>
#include <QPainter>

#include "fotrix/SpmColorTable.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/DragWnd.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/image/ColorHelpers.h"
#include "orvane/image/ColorTableWnd.h"
#include "orvane/image/HSVWheelRules.h"
#include "platform/Format.h"

namespace hsvwnd {

QPoint ToQPoint(const POINT& p)
{
    return {static_cast<int>(p.x), static_cast<int>(p.y)};
}

}  // namespace hsvwnd

CHSVWnd::CHSVWnd(QWidget* parent, int ownerKind) : QWidget(parent), CTWin(this), m_nOwnerKind(ownerKind)
{
    // Qt no longer clears the background before painting, so the skin drawn first in paintEvent is
    // what replaces the old curve. Without it the exclusive-or would work on the previous picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button must arrive too: they end a drag whose release went elsewhere.
    setMouseTracking(true);
}

CHSVWnd::~CHSVWnd() = default;

QImage CHSVWnd::DrawSkin()
{
    QImage skin(kSkinSize, kSkinSize, QImage::Format_RGB32);
    // Pixels beyond the radius keep this black, which Create then uses as the key for cutting the
    // window to the disc.
    skin.fill(Qt::black);
    for (int y = 0; y < kSkinSize; ++y) {
        auto* row = reinterpret_cast<QRgb*>(skin.scanLine(y));
        for (int x = 0; x < kSkinSize; ++x) {
            const double dx = x - kHSVWheelCentre;
            const double up = kHSVWheelCentre - y;
            const double distance = std::sqrt(dx * dx + up * up);
            if (distance > kHSVWheelRadius)
                continue;
            // atan2 gives negative angles below the centre: the pixel straight below it yields
            // -90, which becomes 270.
            double hue = std::atan2(up, dx) * 180.0 / std::numbers::pi;
            if (hue < 0.0)
                hue += 360.0;
            float red = 0.0f;
            float green = 0.0f;
            float blue = 0.0f;
            fotrix::CSpmColorTable::ConvertHSVtoRGB(red, green, blue, static_cast<float>(hue),
                                                    static_cast<float>(distance / kHSVWheelRadius), 1.0f);
            // Never pure black inside: black is the see-through key of the window's shape.
            row[x] = qRgb(std::max(1, static_cast<int>(red * 255.0f)), static_cast<int>(green * 255.0f),
                          static_cast<int>(blue * 255.0f));
        }
    }
    return skin;
}

BOOL CHSVWnd::Create(const QPoint& topLeft)
{
    const std::filesystem::path file = CDragWnd::SkinFolder() / platform::Format("%u.png", kSkinBitmapId);
    const QImage loaded(QString::fromStdWString(file.wstring()));
    // A skin file that is absent or cannot be read is replaced by the drawn disc. Both paths end
    // in RGB32.
    m_skin = loaded.isNull() ? DrawSkin() : loaded.convertToFormat(QImage::Format_RGB32);
    setGeometry(QRect(topLeft, m_skin.size()));
    // Without a usable region the window keeps its full rectangle.
    if (const auto region = BitmapRegion(&m_skin, 0x000000, TRUE); region && !region->isEmpty())
        setMask(*region);

    m_pStartMarker = new CMarkerWnd(this);
    m_pEndMarker = new CMarkerWnd(this);
    if (m_pStartMarker == nullptr || m_pEndMarker == nullptr)
        return FALSE;
    m_pStartMarker->setObjectName(QStringLiteral("Start Marker"));
    m_pEndMarker->setObjectName(QStringLiteral("End Marker"));
    SetControlId(m_pStartMarker, kStartMarkerId);
    SetControlId(m_pEndMarker, kEndMarkerId);
    for (CMarkerWnd* marker : {m_pStartMarker, m_pEndMarker}) {
        marker->resize(kMarkerSize, kMarkerSize);
        marker->show();
    }
    // These read the owner's colours and do nothing without an owner, so SetOwner has to come
    // before Create.
    SetStartMarkerPos();
    SetEndMarkerPos();
    CalcCurvePts();
    show();
    return TRUE;
}

// Moves the marker so that its centre, not its corner, lies on the colour. On a skin 180 wide, hue
// 0 and saturation 0.5 give the point (135, 90), so the 10-pixel marker goes to (130, 85).
void CHSVWnd::PlaceMarker(CMarkerWnd& marker, double hue, double saturation)
{
    const QPoint point = hsvwnd::ToQPoint(HSVColorToPoint(hue, saturation, m_skin.isNull() ? kSkinSize : m_skin.width()));
    marker.move(point - QPoint(kMarkerSize / 2, kMarkerSize / 2));
}

void CHSVWnd::SetStartMarkerPos()
{
    if (m_pOwner == nullptr || m_pStartMarker == nullptr)
        return;
    double hue = 0.0;
    double saturation = 0.0;
    m_pOwner->GetWheelHueSat(1, hue, saturation);
    PlaceMarker(*m_pStartMarker, hue, saturation);
}

void CHSVWnd::SetEndMarkerPos()
{
    if (m_pOwner == nullptr || m_pEndMarker == nullptr)
        return;
    double hue = 0.0;
    double saturation = 0.0;
    m_pOwner->GetWheelHueSat(2, hue, saturation);
    PlaceMarker(*m_pEndMarker, hue, saturation);
}

void CHSVWnd::CalcCurvePts()
{
    // Cleared before the checks, so a missing owner or table leaves an empty curve, which
    // paintEvent and MoveMarker skip, rather than an outdated one.
    m_curve.clear();
    if (m_pOwner == nullptr)
        return;
    const fotrix::CSpmColorTable& table = m_pOwner->GetWheelColorTable();
    const float* hues = table.GetHueArray();
    const float* sats = table.GetSatArray();
    const int count = table.GetColorTableEntries();
    if (hues == nullptr || sats == nullptr || count <= 0)
        return;
    const int width = m_skin.isNull() ? kSkinSize : m_skin.width();
    m_curve.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        m_curve.push_back(hsvwnd::ToQPoint(HSVColorToPoint(hues[i], sats[i], width)));
}

// Takes the positions from the first and last curve points, not from the owner's colours, so
// CalcCurvePts has to run first after a change of the table.
void CHSVWnd::MoveMarker()
{
    if (m_curve.empty() || m_pStartMarker == nullptr || m_pEndMarker == nullptr)
        return;
    const QPoint half(kMarkerSize / 2, kMarkerSize / 2);
    m_pStartMarker->move(m_curve.front() - half);
    m_pEndMarker->move(m_curve.back() - half);
}

// Draws nothing itself: it renews the points and asks for a repaint, and paintEvent does the
// drawing later.
void CHSVWnd::DrawXORCurve()
{
    CalcCurvePts();
    update();
}

void CHSVWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (!m_skin.isNull())
        dc.drawImage(0, 0, m_skin);
    if (m_curve.empty())
        return;
    // Exclusive-or, so the curve stays visible over every colour of the disc.
    dc.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    dc.setPen(QPen(QColor(kCurveColour), 1));
    if (m_curve.size() > 1)
        dc.drawPolyline(m_curve.data(), static_cast<int>(m_curve.size()));
    _DrawMarkerCross(dc, m_curve.front(), kCrossSize);
    // Two crosses at the same point would cancel each other under exclusive-or, so when the ends
    // coincide just one is drawn.
    if (m_curve.back() != m_curve.front())
        _DrawMarkerCross(dc, m_curve.back(), kCrossSize);
}

void CHSVWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_pStartMarker == nullptr) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Markers hand their presses on in screen points.
    const QPoint point = mapFromGlobal(event->globalPosition().toPoint());
    // The start marker is tested first and wins where the two overlap.
    if (m_pStartMarker->geometry().contains(point)) {
        // Keeps the marker from jumping to the pointer. Marker at (130, 85) pressed at (133, 90)
        // gives (-3, -5); with the pointer at (143, 90) the marker goes to (140, 85).
        m_dragOffset = m_pStartMarker->pos() - point;
        m_bDraggingStart = true;
    } else if (m_pEndMarker->geometry().contains(point)) {
        m_dragOffset = m_pEndMarker->pos() - point;
        m_bDraggingEnd = true;
    } else {
        return;
    }
    // Reached only when a marker was hit. Both ways out of a drag, the lost button in
    // mouseMoveEvent and EndDrag, release the capture again.
    SetCapture();
}

void CHSVWnd::mouseMoveEvent(QMouseEvent* event)
{
    // With mouse tracking on, moves also arrive when nothing is being dragged.
    if (!m_bDraggingStart && !m_bDraggingEnd)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The button went up where this window did not see it: the drag is over.
        m_bDraggingStart = false;
        m_bDraggingEnd = false;
        ReleaseCapture();
        return;
    }
    CMarkerWnd& marker = m_bDraggingStart ? *m_pStartMarker : *m_pEndMarker;
    marker.move(mapFromGlobal(event->globalPosition().toPoint()) + m_dragOffset);
    Publish();
    UpdateHSValues(marker, m_bDraggingStart ? 1 : 2);
}

void CHSVWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDraggingStart && !m_bDraggingEnd) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Must come before EndDrag, which clears the flags that select the marker here and publishes
    // the settings, so that the last publication includes the final position.
    UpdateHSValues(m_bDraggingStart ? *m_pStartMarker : *m_pEndMarker, m_bDraggingStart ? 1 : 2);
    EndDrag();
}

void CHSVWnd::EndDrag()
{
    // Cleared before Publish, so that whoever is told already sees the drag as finished.
    m_bDraggingStart = false;
    m_bDraggingEnd = false;
    Publish();
    ReleaseCapture();
    // A marker left outside the disc goes back to the colour it still has.
    CalcCurvePts();
    MoveMarker();
    update();
}

void CHSVWnd::Publish()
{
    // The stand-alone dialog has nobody to tell.
    if (m_pOwner != nullptr && m_nOwnerKind != kHSVDialog)
        m_pOwner->UpdateParams(1);
}

// A marker outside the disc or exactly on its centre has no colour, and the owner keeps the one it
// had. A marker at (129, 84) has its centre at (134, 89), which gives hue 0 and saturation 45 / 90
// = 0.5.
void CHSVWnd::UpdateHSValues(const CMarkerWnd& marker, int end)
{
    const QPoint centre = marker.pos() + QPoint(kMarkerSize / 2, kMarkerSize / 2);
    const auto colour = HSVFromMarkerCentre(centre.x(), centre.y());
    if (!colour || m_pOwner == nullptr)
        return;
    m_pOwner->UpdateHueSat(colour->hue, colour->saturation, end);
}
