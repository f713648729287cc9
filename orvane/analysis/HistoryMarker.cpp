/*
 * Draws a small square and builds its own rich-text tip when Qt asks for one; all other events
 * take the usual widget path.
 */
#include "orvane/analysis/HistoryMarker.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

CHistoryMarker::CHistoryMarker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HistoryMarker"));
    resize(kSide, kSide);
    setAttribute(Qt::WA_Hover);
}

void CHistoryMarker::SetMarkerToolTip(const std::wstring& text)
{
    m_strTip = text;
    setToolTip(QString::fromStdWString(text));
}

void CHistoryMarker::SetPagePosition(float x, float y)
{
    m_fX = x;
    m_fY = y;
}

bool CHistoryMarker::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // The tip wraps at half the screen's width and stays while the pointer rests here.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const int width = screen != nullptr ? screen->availableGeometry().width() / 2 : 400;
    // Escaping comes before the line breaks go in, or the br tags would be escaped too and show as
    // text.
    QString text = QString::fromStdWString(m_strTip).toHtmlEscaped();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    // The tip goes in last, so a "%1" within its text is not taken for the width's placeholder.
    const QString html = QStringLiteral("<div style=\"max-width:%1px\">%2</div>").arg(width).arg(text);
    // Passing the marker's rectangle makes Qt hide the tip once the pointer leaves it.
    QToolTip::showText(help->globalPos(), html, this, rect(), -1);
    return true;
}

void CHistoryMarker::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(kColor));
}
