/*
 * Shows the index curve of a page it owns. Redraw paints background, curve and edge into an
 * off-screen image and paintEvent only copies that, so a new page or size must pass through
 * Redraw.
 */
#include "orvane/analysis/HistoGraphWnd.h"

#include <QPainter>
#include <QResizeEvent>

#include "orvane/chart/TracelIndexDisplay.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/SysColors.h"
#include "qmvfileformat/KyvPage.h"

namespace histographwnd {

constexpr int kEdge = 2;

}  // namespace histographwnd

CHistoGraphWnd::CHistoGraphWnd(QWidget* parent) : QWidget(parent), CTWin(this)
{
    setMinimumSize(40, 30);
}

CHistoGraphWnd::~CHistoGraphWnd() = default;

void CHistoGraphWnd::SetPage(std::unique_ptr<CKyvPage> page)
{
    m_pPage = std::move(page);
    Redraw();
    update();
}

void CHistoGraphWnd::Redraw()
{
    // An empty QImage is null and cannot be painted on.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    m_bitmap = QImage(size, QImage::Format_RGB32);
    m_bitmap.fill(QColorFromColorRef(CTracelIndexDisplay::kIndexBackground));
    QPainter dc(&m_bitmap);
    if (m_pPage) {
        // A 100 by 60 window leaves 96 by 56 for the curve, starting at (2, 2).
        const QRect inner = QRect(QPoint(0, 0), size).adjusted(histographwnd::kEdge, histographwnd::kEdge, -histographwnd::kEdge, -histographwnd::kEdge);
        dc.save();
        dc.translate(inner.topLeft());
        // The curve is drawn for this picture alone: the display keeps no page beyond the call.
        CTracelIndexDisplay display;
        display.CreateIndexCurve(m_pPage.get(), &dc, RECT{0, 0, inner.width(), inner.height()}, 0, TRUE, TRUE);
        dc.restore();
    }
    // Drawn after restore, in whole-picture coordinates and over the curve.
    DrawSunkenEdge(dc, QRect(QPoint(0, 0), size));
}

void CHistoGraphWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.drawImage(0, 0, m_bitmap);
}

void CHistoGraphWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt repaints after a resize, so no update() is needed.
    Redraw();
}
