/*
 * Draws a bar into an off-screen picture and lets the user drag a band along it. The setters only
 * store values: the screen changes once UpdateDisplay has sized the picture, called the virtual
 * draw method for the type and asked for a repaint, which paintEvent answers by copying the
 * picture. A left press on the band starts a drag, vertical moves shift both positions and notify
 * the parent, and a release ends it. The colour scale bar goes through the same path with its own
 * colour drawing and tooltip text.
 */
#include "orvane/image/RangeBarWnd.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/image/ColorHelpers.h"

namespace rangebar {

// Red is the low byte and blue the third, so 0xFF0000 becomes QColor(0, 0, 255).
QColor ColourOf(COLORREF colour)
{
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace rangebar

CRangeBarWnd::CRangeBarWnd(QWidget* parent) : QWidget(parent), CTWin(this)
{
    // Without tracking, Qt sends moves only while a button is held, and the hover cursor and first
    // tooltip need them before that.
    setMouseTracking(true);
}

void CRangeBarWnd::SetType(int type)
{
    m_nType = type;
}

void CRangeBarWnd::SetPositions(double upper, double lower)
{
    // The drag code relies on both positions lying in 0 to 1. Either one may be the larger.
    m_fUpperPos = std::clamp(upper, 0.0, 1.0);
    m_fLowerPos = std::clamp(lower, 0.0, 1.0);
}

void CRangeBarWnd::SetColorTable(const RGBQUAD* pTable, int nColors)
{
    // A null table and a count of zero or less end in the same state, so drawing need only test
    // the pointer.
    m_pColorTable = nColors > 0 ? pTable : nullptr;
    m_nColors = m_pColorTable != nullptr ? nColors : 0;
}

std::wstring CRangeBarWnd::GetToolTipText() const
{
    return m_nType == kDataScale ? L"Data Range" : L"CTColor Scale";
}

// Taking the smaller distance makes the order of the positions irrelevant. With 0.2 and 0.5 at
// height 200, the band runs from row 100 up to, but not including, row 160.
int CRangeBarWnd::BandTop() const
{
    const double h = height();
    return static_cast<int>(std::lround(std::min(1.0 - m_fUpperPos, 1.0 - m_fLowerPos) * h));
}

int CRangeBarWnd::BandBottom() const
{
    const double h = height();
    return static_cast<int>(std::lround(std::max(1.0 - m_fUpperPos, 1.0 - m_fLowerPos) * h));
}

void CRangeBarWnd::DrawDataScale()
{
    if (m_memory.isNull())
        return;
    QPainter dc(&m_memory);
    dc.fillRect(m_memory.rect(), rangebar::ColourOf(kBackground));
    dc.fillRect(QRect(0, BandTop(), m_memory.width(), BandBottom() - BandTop()), rangebar::ColourOf(kBandColour));
}

void CRangeBarWnd::DrawColorScale()
{
    if (m_memory.isNull())
        return;
    QPainter dc(&m_memory);
    const int top = BandTop();
    const int bottom = BandBottom();
    dc.fillRect(QRect(0, 0, m_memory.width(), top), rangebar::ColourOf(kBackground));
    dc.fillRect(QRect(0, bottom, m_memory.width(), m_memory.height() - bottom), rangebar::ColourOf(kBelowBand));
    const int rows = bottom - top;
    for (int k = 0; k < rows; ++k) {
        // k counts up from the band's bottom line, the first table entry there.
        const int y = bottom - 1 - k;
        QColor colour = rangebar::ColourOf(kBandColour);
        if (m_pColorTable != nullptr) {
            // Spreads the table over the band: with 100 rows and 256 colours, k = 50 gives entry
            // 128 and k = 99 gives 253.
            const int index = std::min(m_nColors - 1, static_cast<int>(static_cast<double>(k) / rows * m_nColors));
            colour = QColor(QRgbOf(m_pColorTable[index]));
        }
        dc.setPen(colour);
        dc.drawLine(0, y, m_memory.width() - 1, y);
    }
}

void CRangeBarWnd::UpdateDisplay()
{
    // At zero width or height the previous picture stays, and it is null until a first real size,
    // which is why the draw methods test for that.
    if (m_memory.size() != size() && width() > 0 && height() > 0) {
        m_memory = QImage(size(), QImage::Format_RGB32);
        m_memory.fill(Qt::white);
    }
    if (m_nType == kDataScale)
        DrawDataScale();
    else
        DrawColorScale();
    update();
}

void CRangeBarWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (!m_memory.isNull())
        dc.drawImage(0, 0, m_memory);
}

void CRangeBarWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateDisplay();
}

void CRangeBarWnd::mousePressEvent(QMouseEvent* event)
{
    const int y = static_cast<int>(event->position().y());
    if (event->button() != Qt::LeftButton || y < BandTop() || y >= BandBottom()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_bDragging = true;
    m_nDragY = y;
    SetCapture();
    setCursor(Qt::ClosedHandCursor);
}

void CRangeBarWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bToolTipShown)
        ShowToolTip(event->globalPosition().toPoint());
    const int y = static_cast<int>(event->position().y());
    if (!m_bDragging) {
        const bool overBand = y >= BandTop() && y < BandBottom();
        setCursor(overBand ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    // A purely sideways move sends no notification, and the height test protects the division
    // below.
    if (height() <= 0 || y == m_nDragY)
        return;
    // Moving down lowers both positions; the band keeps its size and stays on the bar.
    double shift = -static_cast<double>(y - m_nDragY) / height();
    const double low = std::min(m_fUpperPos, m_fLowerPos);
    const double high = std::max(m_fUpperPos, m_fLowerPos);
    // Positions 0.2 and 0.5 allow shifts from -0.2 to 0.5. At height 200, 20 rows down is -0.1 and
    // gives 0.1 and 0.4.
    shift = std::clamp(shift, -low, 1.0 - high);
    m_nDragY = y;
    m_fUpperPos += shift;
    m_fLowerPos += shift;
    // Positions and picture are already new when the parent is notified, so it can read them back.
    UpdateDisplay();
    SendNotify(this, m_nID, kBandMovedCode);
}

void CRangeBarWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_bDragging = false;
    ReleaseCapture();
    setCursor(Qt::OpenHandCursor);
}

void CRangeBarWnd::ShowToolTip(const QPoint& globalPos)
{
    m_bToolTipShown = true;
    const QString text = QString::fromStdWString(GetToolTipText());
    setToolTip(text);
    QToolTip::showText(globalPos, text, this);
}

CColorScaleBarWnd::CColorScaleBarWnd(QWidget* parent) : CRangeBarWnd(parent)
{
}

// Hides the base method, which is not virtual, so it must be called on this type for m_pTable to
// be set.
void CColorScaleBarWnd::SetColorTable(const RGBQUAD* pTable, int nColors)
{
    m_pTable = nColors > 0 ? pTable : nullptr;
    m_nTableColors = m_pTable != nullptr ? nColors : 0;
    CRangeBarWnd::SetColorTable(pTable, nColors);
}

void CColorScaleBarWnd::DrawColorScale()
{
    QImage& memory = Memory();
    if (memory.isNull())
        return;
    QPainter dc(&memory);
    // The one-pixel margin is left as UpdateDisplay filled it, white.
    const QRect inner = memory.rect().adjusted(1, 1, -1, -1);
    if (m_pTable == nullptr || m_pContrast == nullptr) {
        dc.fillRect(inner, Qt::white);
        return;
    }
    const int width = inner.width();
    for (int i = 0; i < width; ++i) {
        // The fraction stays below 1: with 100 columns the last one maps 0.99.
        const float fraction = static_cast<float>(i) / static_cast<float>(width);
        const int index = fotrix::CImageDisplayProcessor::MapColor(fraction, *m_pContrast, 1, m_nTableColors, 0);
        if (index < 0 || index >= m_nTableColors)
            continue;
        dc.setPen(QColor(QRgbOf(m_pTable[index])));
        dc.drawLine(inner.left() + i, inner.top(), inner.left() + i, inner.bottom());
    }
}
