/*
 * Answers Windows-style colour requests from the Qt application palette. GetSysColor asks for the
 * palette on every call, so a changed theme shows at the next request, and packs its choice
 * through ColorRefFromQColor; QColorFromColorRef goes the other way for painting with Qt.
 */
#include "orvane/foundation/SysColors.h"

#include <QGuiApplication>
#include <QPalette>

COLORREF GetSysColor(int index)
{
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case COLOR_WINDOW: return ColorRefFromQColor(palette.color(QPalette::Active, QPalette::Base));
    case COLOR_WINDOWTEXT: return ColorRefFromQColor(palette.color(QPalette::Active, QPalette::Text));
    case COLOR_APPWORKSPACE: return ColorRefFromQColor(palette.color(QPalette::Active, QPalette::Mid));
    case COLOR_HIGHLIGHT: return ColorRefFromQColor(palette.color(QPalette::Active, QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return ColorRefFromQColor(palette.color(QPalette::Active, QPalette::HighlightedText));
    case COLOR_BTNFACE: return ColorRefFromQColor(palette.color(QPalette::Active, QPalette::Button));
    case COLOR_BTNSHADOW: return ColorRefFromQColor(palette.color(QPalette::Active, QPalette::Dark));
    // The one entry read from the Disabled group; the rest come from Active.
    case COLOR_GRAYTEXT: return ColorRefFromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    case COLOR_BTNTEXT: return ColorRefFromQColor(palette.color(QPalette::Active, QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT: return ColorRefFromQColor(palette.color(QPalette::Active, QPalette::Light));
    default: return 0;
    }
}

QColor QColorFromColorRef(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF ColorRefFromQColor(const QColor& colour)
{
    // A COLORREF has no alpha, so it is dropped here. Red goes in the lowest byte: QColor(255,
    // 128, 0) becomes 0x000080FF.
    const QColor rgb = colour.toRgb();
    return RGB(static_cast<uint8_t>(rgb.red()), static_cast<uint8_t>(rgb.green()), static_cast<uint8_t>(rgb.blue()));
}
