#pragma once
// The drawing services the chart takes from Qt: colours, logical fonts, text and the system's
// default fonts and colours.

#include "kurvix/engine/ChartTypes.h"

#include <QColor>
#include <QFont>
#include <QRect>

#include <string>

namespace CHART_ENGINE_NAMESPACE {

QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);
QRect ToQRect(const RECT& rect);   // the edges right and bottom are exclusive, as in Win32
QFont ToQFont(const LOGFONTW& font);
LOGFONTW FromQFont(const QFont& font);
// The message-box and default GUI fonts of the system.
LOGFONTW SystemMessageFont();
// The face colour of buttons, the chart's background.
COLORREF SystemButtonFace();
int TextHeight(const LOGFONTW& font);
int TextWidth(const LOGFONTW& font, const std::wstring& text);
QString ToQString(const std::wstring& text);
// The text shortened with "..." so that it fits into width pixels.
std::wstring ShortenText(const LOGFONTW& font, const std::wstring& text, int width);

// The colour with hue, saturation and value each inverted (hue 0 to 359, S and V 0 to 255).
COLORREF InvertedHsv(COLORREF color);
// Hue |h - 95|, saturation 127, value 192 from the colour's hue.
COLORREF CursorHsv(COLORREF color);

RECT InflatedRect(const RECT& rect, int dx, int dy);
bool RectContains(const RECT& rect, POINT pt);

}  // namespace CHART_ENGINE_NAMESPACE
