/*
 * Draws a titled panel, keeps its content widget fitted below the title, and turns a left-button
 * drag on the lower-right grip into a resize. The press records the pointer's global position and
 * the size, each move derives the new size from those two, and the release ends the drag and calls
 * onResized. The content follows through resizeEvent, so the drag code does not touch it.
 */
#include "app/ResizableControl.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QString>

namespace App {

ResizableControl::ResizableControl(const std::wstring& strTitle, QWidget* pParent)
    : QWidget(pParent), CTWin(this), m_strTitle(strTitle)
{
    setMinimumSize(kDefaultMinimum);
    // Move events must also arrive with no button held, or the cursor would not change over the
    // grip.
    setMouseTracking(true);
    setAutoFillBackground(true);
}

void ResizableControl::SetTitle(const std::wstring& strTitle)
{
    m_strTitle = strTitle;
    update();
}

void ResizableControl::SetContent(QWidget* pContent)
{
    if (m_pContent == pContent)
        return;
    // The old content is destroyed before the new one is adopted; null just leaves the panel
    // empty.
    delete m_pContent;
    m_pContent = pContent;
    if (m_pContent == nullptr)
        return;
    m_pContent->setParent(this);
    m_pContent->setGeometry(ContentRect());
    m_pContent->show();
}

QRect ResizableControl::ContentRect() const
{
    // At the default minimum of 60 by 40 this leaves 58 by 10: 60 - 2 * 1, and 40 - 20 - 10.
    return QRect(kBorder, kTitleHeight, width() - 2 * kBorder, height() - kTitleHeight - kGripSize)
        .normalized();
}

QRect ResizableControl::GripRect() const
{
    return {width() - kGripSize, height() - kGripSize, kGripSize, kGripSize};
}

void ResizableControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(QRect(0, 0, width(), kTitleHeight), colours.color(QPalette::Highlight));
    painter.setPen(colours.color(QPalette::HighlightedText));
    painter.drawText(QRect(4, 0, width() - 8, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdWString(m_strTitle));
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // Three diagonal strokes mark the grip.
    const QRect grip = GripRect();
    for (int i = 3; i <= 9; i += 3)
        painter.drawLine(grip.right() - i, grip.bottom(), grip.right(), grip.bottom() - i);
}

void ResizableControl::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    if (m_pContent != nullptr)
        m_pContent->setGeometry(ContentRect());
}

void ResizableControl::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton || !GripRect().contains(pEvent->position().toPoint())) {
        QWidget::mousePressEvent(pEvent);
        return;
    }
    m_bDragging = true;
    m_dragStart = pEvent->globalPosition().toPoint();
    m_sizeAtStart = size();
    pEvent->accept();
}

void ResizableControl::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (!m_bDragging) {
        setCursor(GripRect().contains(pEvent->position().toPoint()) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
        QWidget::mouseMoveEvent(pEvent);
        return;
    }
    const QPoint delta = pEvent->globalPosition().toPoint() - m_dragStart;
    // Measuring from the start size keeps clamping from adding up: from width 100 with minimum 60,
    // a delta of -70 gives 60, and moving back to -20 gives 80.
    resize(std::max(minimumWidth(), m_sizeAtStart.width() + delta.x()),
           std::max(minimumHeight(), m_sizeAtStart.height() + delta.y()));
    pEvent->accept();
}

void ResizableControl::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (!m_bDragging || pEvent->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(pEvent);
        return;
    }
    m_bDragging = false;
    pEvent->accept();
    if (onResized)
        onResized(*this, size());
}

}  // namespace App
