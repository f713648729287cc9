/*
 * Draws a colour as a swatch on a tool button. A click runs Pick, which asks the one picker shared
 * by all buttons, shows the answer through SetColor and then calls the change handler.
 */
#include "chronel/ColorButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace Chronel {

namespace color_button {

QColor ToQColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

std::optional<COLORREF> AskColorDialog(COLORREF current, QWidget* parent)
{
    const QColor chosen = QColorDialog::getColor(ToQColor(current), parent);
    if (!chosen.isValid())
        return std::nullopt;
    return RGB(uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue()));
}

ColorButton::Picker& CurrentPicker()
{
    static ColorButton::Picker picker = AskColorDialog;
    return picker;
}

}  // namespace color_button

using namespace color_button;

ColorButton::ColorButton(QWidget* parent) : QToolButton(parent), CTWin(this)
{
    // Set before SetColor, which makes the swatch in this size.
    setIconSize(QSize(40, 14));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] { Pick(); });
    SetColor(0);
}

void ColorButton::SetColor(COLORREF color)
{
    m_color = color;
    QPixmap swatch(iconSize());
    swatch.fill(ToQColor(color));
    {
        // The inner block ends the painter before the icon takes the pixmap.
        QPainter painter(&swatch);
        painter.setPen(palette().color(QPalette::WindowText));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so 39 by 13
        // fills the 40 by 14 swatch.
        painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    setIcon(QIcon(swatch));
}

void ColorButton::SetPicker(Picker picker)
{
    // An empty picker brings the colour dialog back.
    CurrentPicker() = picker ? std::move(picker) : Picker(AskColorDialog);
}

void ColorButton::Pick()
{
    const std::optional<COLORREF> chosen = CurrentPicker()(m_color, this);
    // Picking the same colour again counts as cancelling.
    if (!chosen || *chosen == m_color)
        return;
    SetColor(*chosen);
    if (m_onChange)
        m_onChange(*chosen);
}

}  // namespace Chronel
