/*
 * Paints the newest X, Y and Z of a scan monitor item as a dot in a plane and a bar. The values
 * arrive in atomics without triggering a repaint; a timer, started by OnInitialize and stopped by
 * OnFinalize, asks for the repaint that reads them. The creator given to Register ties tile and
 * item object together, and the destructor unties them.
 */
#include "app/ScanMonitorForm.h"

#include <memory>
#include <optional>

#include <QPainter>
#include <QPixmap>

#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/PlaneDrawing.h"
#include "kzo/model/ItemKinds.h"

namespace App {

namespace {

const QColor kMonitorBackground(239, 235, 239);

}  // namespace

KzoScanMonitorForm::KzoScanMonitorForm(int nPosition, QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    SetDisplayLocation(nPosition);
    // Qt then skips clearing the background before a paint, which holds only as long as paintEvent
    // covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kInitialSize);
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
}

KzoScanMonitorForm::~KzoScanMonitorForm()
{
    m_timer.stop();
    // The object keeps a plain pointer to its tile. It is cleared only if it still names this one,
    // so a tile set later stays connected.
    if (auto* pObject = dynamic_cast<CKzoScanMonitorItemObject*>(GetItemObject());
        pObject != nullptr && pObject->GetMonitorForm() == this)
        pObject->SetMonitorForm(nullptr);
    Dispose();
}

void KzoScanMonitorForm::SetXRange(double dMin, double dMax)
{
    m_dXMin = dMin;
    m_dXMax = dMax;
}

void KzoScanMonitorForm::SetYRange(double dMin, double dMax)
{
    m_dYMin = dMin;
    m_dYMax = dMax;
}

void KzoScanMonitorForm::SetZRange(double dMin, double dMax)
{
    m_dZMin = dMin;
    m_dZMax = dMax;
}

void KzoScanMonitorForm::OnInitialize() { m_timer.start(); }

void KzoScanMonitorForm::OnFinalize()
{
    m_timer.stop();
    // With the timer stopped, this last repaint brings values that came after the previous tick
    // onto the screen.
    update();
}

QRect KzoScanMonitorForm::PlaneRect() const
{
    // At the initial 240 x 200 the plane is 200 x 190 at (5, 5), and the bar starts at x 215,
    // after the gap of 10.
    return {kMargin, kMargin, width() - 2 * kMargin - kGap - kBarWidth, height() - 2 * kMargin};
}

QRectF KzoScanMonitorForm::InnerRect() const
{
    return QRectF(PlaneRect()).adjusted(kInnerInset, kInnerInset, -kInnerInset, -kInnerInset);
}

QRect KzoScanMonitorForm::BarRect() const
{
    return {width() - kMargin - kBarWidth, kMargin, kBarWidth, height() - 2 * kMargin};
}

void KzoScanMonitorForm::paintEvent(QPaintEvent*)
{
    // Into an off-screen picture first, then onto the window in one piece.
    QPixmap picture(size());
    picture.fill(kMonitorBackground);
    {
        // The inner block ends this painter before the picture is copied to the window.
        QPainter painter(&picture);
        const QRect plane = PlaneRect();
        const QRectF inner = InnerRect();
        DrawPlane(painter, plane);
        DrawCentreLines(painter, plane, inner);
        const double dX = m_dX.load();
        const double dY = m_dY.load();
        if (const std::optional<QPointF> dot = PlanePoint(inner, dX, dY, m_dXMin, m_dXMax, m_dYMin, m_dYMax);
            dot && plane.contains(dot->toPoint()))
            DrawDot(painter, *dot, kDotSize);
        DrawBar(painter, BarRect(), m_dZ.load(), m_dZMin, m_dZMax, false);
    }
    QPainter(this).drawPixmap(0, 0, picture);
}

void KzoScanMonitorForm::Register()
{
    KzoItemPropertyPage::RegisterPageCreator(kItemScanMonitor, [](CKzoItemObject& object, int nPosition) {
        auto pForm = std::make_unique<KzoScanMonitorForm>(nPosition);
        pForm->SetPagePtr(&object);
        // The object gets a bare pointer while the caller receives the ownership.
        if (auto* pMonitor = dynamic_cast<CKzoScanMonitorItemObject*>(&object))
            pMonitor->SetMonitorForm(pForm.get());
        return std::unique_ptr<KzoItemPropertyPageBase>(std::move(pForm));
    });
}

}  // namespace App
