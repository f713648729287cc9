/*
 * Builds a dark palette and puts it on a widget, from which Qt hands it down to the children.
 * Nothing is kept between calls.
 */
#include "app/BlackSkin.h"

#include <QColor>
#include <QWidget>

namespace App {

QPalette BlackSkinPalette()
{
    const QColor panel(38, 38, 38);
    const QColor button(58, 58, 58);
    const QColor field(24, 24, 24);
    const QColor text(232, 232, 232);
    const QColor muted(128, 128, 128);
    QPalette palette;
    // Disabled differs from the other two groups in three roles only: WindowText, ButtonText and
    // Text drop from 232 to 128. Roles not set here, such as Link, are left to Qt.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool bDisabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, panel);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::Base, field);
        palette.setColor(group, QPalette::AlternateBase, panel);
        palette.setColor(group, QPalette::WindowText, bDisabled ? muted : text);
        palette.setColor(group, QPalette::ButtonText, bDisabled ? muted : text);
        palette.setColor(group, QPalette::Text, bDisabled ? muted : text);
        palette.setColor(group, QPalette::PlaceholderText, muted);
        // The shades for raised and sunken edges are ordered around the button's 58: 88 and 70 are
        // lighter, 48, 20 and black darker.
        palette.setColor(group, QPalette::Light, QColor(88, 88, 88));
        palette.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
        palette.setColor(group, QPalette::Mid, QColor(48, 48, 48));
        palette.setColor(group, QPalette::Dark, QColor(20, 20, 20));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Highlight, QColor(86, 110, 150));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::ToolTipBase, panel);
        palette.setColor(group, QPalette::ToolTipText, text);
    }
    return palette;
}

void ApplyBlackSkin(QWidget& widget)
{
    // A palette set on the form reaches every child that has none of its own.
    widget.setPalette(BlackSkinPalette());
    // A widget that is not a window does not paint its own background by default, so the panel
    // colour would not show on it.
    widget.setAutoFillBackground(true);
}

}  // namespace App
