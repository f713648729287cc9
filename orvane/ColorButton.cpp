/*
 * Paints a colour swatch on a push button and, on a click, runs the colour dialog and stores the
 * choice; if none is made, the colour stays as it was.
 */
#include "orvane/ColorButton.h"

#include <QPainter>

#include "orvane/UserDialogs.h"

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent), CTWin(this)
{
    m_customColors.fill(RGB(255, 255, 255));
    connect(this, &QPushButton::clicked, this, [this] { OnClicked(); });
}

void CColorButton::SetColor(COLORREF color)
{
    m_color = color;
    if (isVisible())
        update();
}

bool CColorButton::OnClicked()
{
    // The automatic value is no colour a dialog could start from, so black is offered instead.
    COLORREF color = m_color == kAutomatic ? RGB(0, 0, 0) : m_color;
    if (!GetUserDialogs().PickColor(CTWin::FromWidget(window()), color, m_customColors))
        return false;
    SetColor(color);
    return true;
}

void CColorButton::paintEvent(QPaintEvent* event)
{
    // The button goes first, or it would paint over the swatch.
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    if (m_color == kAutomatic) {
        painter.drawText(swatch, Qt::AlignCenter, QString::fromStdWString(m_strDefaultText));
        return;
    }
    painter.fillRect(swatch, QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)));
}
