/*
 * Keeps the picture unscaled and makes the label's pixmap from it afresh on each set and resize,
 * so repeated resizing loses no detail.
 */
#include "orvane/analysis/HistoImageWnd.h"

#include <QPalette>
#include <QPixmap>
#include <QResizeEvent>

CHistoImageWnd::CHistoImageWnd(QWidget* parent) : QLabel(parent), CTWin(this)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

void CHistoImageWnd::SetBitmap(const QImage& picture, const QString& text)
{
    m_bitmap = picture;
    if (m_bitmap.isNull()) {
        setPixmap({});
        setText(text);
        return;
    }
    Fit();
}

void CHistoImageWnd::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (!m_bitmap.isNull())
        Fit();
}

void CHistoImageWnd::Fit()
{
    // At least one pixel each way: scaling to an empty size would give a null image. Callers check
    // first that a picture is held.
    const QSize inside = contentsRect().size().expandedTo(QSize(1, 1));
    setPixmap(QPixmap::fromImage(m_bitmap.scaled(inside, Qt::KeepAspectRatio)));
}
