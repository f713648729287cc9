/*
 * Shows a data bar and, optionally, a colour bar whose band the user adjusts with two triangle
 * markers painted by this widget. The colour bar holds the band as fractions of its height, while
 * the widget keeps the matching pixel rows for painting and hit tests. SetMarkerPositions, a
 * resize or a notice from the bar recompute the rows from the band; a marker drag goes the other
 * way, from mouse row to fraction. Without a colour bar its pointer stays null and the marker code
 * does nothing.
 */
#include "orvane/realtime/ScaleDialogBar.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QVBoxLayout>

namespace scaledialogbar {

constexpr int kBarWidth = 24;

}  // namespace scaledialogbar

CScaleDialogBar::CScaleDialogBar(bool bColorScale, QWidget* parent) : QWidget(parent), CTWin(this)
{
    setWindowTitle(QStringLiteral("Data Range"));
    auto* column = new QVBoxLayout(this);
    auto* bars = new QHBoxLayout;
    column->addLayout(bars, 1);
    m_pDataBar = new CRangeBarWnd(this);
    m_pDataBar->SetID(kDataBarID);
    m_pDataBar->SetType(CRangeBarWnd::kDataScale);
    m_pDataBar->setFixedWidth(scaledialogbar::kBarWidth);
    bars->addWidget(m_pDataBar);
    if (bColorScale) {
        m_pColorBar = new CRangeBarWnd(this);
        m_pColorBar->SetID(kColorBarID);
        m_pColorBar->SetType(CRangeBarWnd::kColorScale);
        m_pColorBar->setFixedWidth(scaledialogbar::kBarWidth);
        bars->addWidget(m_pColorBar);
        // Room for the triangles, which paintEvent draws on this widget itself: 9 + 2 = 11 pixels,
        // the 2 matching the offset in MarkerX.
        bars->addSpacing(kMarkerWidth + 2);
    }
    m_pRange = new QLabel(this);
    column->addWidget(m_pRange);
    setMinimumSize(3 * scaledialogbar::kBarWidth + kMarkerWidth, 120);
}

void CScaleDialogBar::SetMarkerPositions(double upper, double lower)
{
    if (m_pColorBar == nullptr)
        return;
    // Clamped before the comparison below, so that a repeated 1.3 is compared as 1.0 and does not
    // repaint a band already at the end.
    upper = std::clamp(upper, 0.0, 1.0);
    lower = std::clamp(lower, 0.0, 1.0);
    // The colour scale is painted line by line: only a move repaints it.
    if (upper == m_pColorBar->GetUpperPos() && lower == m_pColorBar->GetLowerPos())
        return;
    m_pColorBar->SetPositions(upper, lower);
    m_pColorBar->UpdateDisplay();
    UpdateMarkers();
}

double CScaleDialogBar::GetUpperPos() const
{
    return m_pColorBar != nullptr ? std::max(m_pColorBar->GetUpperPos(), m_pColorBar->GetLowerPos()) : 1.0;
}

double CScaleDialogBar::GetLowerPos() const
{
    return m_pColorBar != nullptr ? std::min(m_pColorBar->GetUpperPos(), m_pColorBar->GetLowerPos()) : 0.0;
}

void CScaleDialogBar::SetColorTable(const RGBQUAD* pTable, int nColors)
{
    m_pDataBar->SetColorTable(pTable, nColors);
    if (m_pColorBar != nullptr) {
        m_pColorBar->SetColorTable(pTable, nColors);
        m_pColorBar->UpdateDisplay();
    }
}

void CScaleDialogBar::SetRangeText(const std::wstring& text)
{
    m_strRange = text;
    // The bar is as narrow as its scales: the value goes on a line of its own below its caption,
    // so that "Range:62.00 nm" shows whole.
    QString shown = QString::fromStdWString(text);
    // Only the first colon breaks the line: in "Range:62.00 nm" it is at index 5 and the break
    // goes in at 6. A text without a colon stays on one line.
    const qsizetype colon = shown.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        shown.insert(colon + 1, QLatin1Char('\n'));
    m_pRange->setText(shown);
}

intptr_t CScaleDialogBar::OnNotify(const NMHDR& header, void* /*record*/)
{
    if (header.idFrom == kColorBarID && header.code == CRangeBarWnd::kBandMovedCode) {
        // The rows are refreshed first, so that a callback asking for the marker rows gets the new
        // ones.
        UpdateMarkers();
        if (m_markerMoved)
            m_markerMoved();
    }
    return 0;
}

int CScaleDialogBar::BarTop() const { return m_pColorBar != nullptr ? m_pColorBar->geometry().top() : 0; }

int CScaleDialogBar::BarBottom() const
{
    // One row past the bar's last, unlike QRect::bottom(), so that bottom minus top is the full
    // height mouseMoveEvent divides by.
    return m_pColorBar != nullptr ? m_pColorBar->geometry().top() + m_pColorBar->height() : 0;
}

// QRect::right() is the bar's last column, so + 2 leaves one empty column before the tips.
int CScaleDialogBar::MarkerX() const { return m_pColorBar != nullptr ? m_pColorBar->geometry().right() + 2 : 0; }

void CScaleDialogBar::UpdateMarkers()
{
    if (m_pColorBar == nullptr)
        return;
    m_nUpperY = BarTop() + m_pColorBar->BandTop();
    m_nLowerY = BarTop() + m_pColorBar->BandBottom();
    update();
}

void CScaleDialogBar::paintEvent(QPaintEvent* /*event*/)
{
    if (m_pColorBar == nullptr)
        return;
    QPainter dc(this);
    dc.setPen(Qt::black);
    dc.setBrush(Qt::black);
    const int x = MarkerX();
    const int half = kMarkerWidth / 2;
    // Each triangle points at the bar, its tip on the band's end.
    for (int y : {m_nUpperY, m_nLowerY})
        dc.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + kMarkerWidth, y - half), QPoint(x + kMarkerWidth, y + half)}));
}

void CScaleDialogBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateMarkers();
}

void CScaleDialogBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_pColorBar == nullptr || event->button() != Qt::LeftButton || p.x() < MarkerX() ||
        p.x() > MarkerX() + kMarkerWidth) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The reach is 9 / 2 + 1 = 5 rows either side of a tip. Markers may stand 5 rows apart, so
    // both can be in reach and the nearer wins: with rows 50 and 55, a press at 53 takes the
    // lower. A tie takes the upper.
    const int half = kMarkerWidth / 2 + 1;
    const int toUpper = std::abs(p.y() - m_nUpperY);
    const int toLower = std::abs(p.y() - m_nLowerY);
    if (toUpper <= half && toUpper <= toLower)
        m_nDragState = kUpperMarker;
    else if (toLower <= half)
        m_nDragState = kLowerMarker;
    if (m_nDragState != 0) {
        SetCapture();
        setCursor(Qt::SizeVerCursor);
    }
}

void CScaleDialogBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_nDragState == 0 || m_pColorBar == nullptr)
        return;
    const int top = BarTop();
    const int bottom = BarBottom();
    const int h = bottom - top;
    if (h <= 0)
        return;
    int y = std::clamp(static_cast<int>(event->position().y()), top, bottom);
    if (y - top <= kEndSnap)
        y = top;
    if (bottom - y <= kEndSnap)
        y = bottom;
    // The dragged marker stops short of the other and does not push it: with the lower at row 100,
    // a mouse at 98 puts the upper at 95.
    if (m_nDragState == kUpperMarker)
        m_nUpperY = std::min(y, m_nLowerY - kMarkerGap);
    else
        m_nLowerY = std::max(y, m_nUpperY + kMarkerGap);
    // Rows grow downwards, fractions upwards. With top 9 and height 200, an upper marker at row 59
    // gives 1 - 50 / 200 = 0.75; a mouse at row 11 has snapped to 9 and gives 1.0.
    const double upper = 1.0 - static_cast<double>(m_nUpperY - top) / h;
    const double lower = 1.0 - static_cast<double>(m_nLowerY - top) / h;
    m_pColorBar->SetPositions(std::clamp(upper, 0.0, 1.0), std::clamp(lower, 0.0, 1.0));
    m_pColorBar->UpdateDisplay();
    update();
    if (m_markerMoved)
        m_markerMoved();
}

void CScaleDialogBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_nDragState == 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_nDragState = 0;
    ReleaseCapture();
    unsetCursor();
}
