#pragma once
// The system colours the display library paints with, taken from the application's palette, and
// the conversions between COLORREF (0x00BBGGRR) and Qt's colours.

#include <QColor>

#include "platform/WinTypes.h"

inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;

// The colour of that system element in the application's palette; 0 (black) for an index it has
// none for.
COLORREF GetSysColor(int index);

QColor QColorFromColorRef(COLORREF colour);
COLORREF ColorRefFromQColor(const QColor& colour);
