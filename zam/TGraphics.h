#pragma once
// The drawing surface of the framework and the display libraries: a QPainter on a window, a
// printer or a CTBitmap, with the fonts the system names mapped to the metric-compatible
// Liberation faces.

#include <string_view>

#include <QFont>
#include <QPainter>

#include "zam/TGeometry.h"

class CTBitmap;

namespace Gdiplus {

// Font styles, combinable as in GDI+.
inline constexpr int FontStyleRegular = 0;
inline constexpr int FontStyleBold = 1;
inline constexpr int FontStyleItalic = 2;
inline constexpr int FontStyleBoldItalic = 3;
inline constexpr int FontStyleUnderline = 4;
inline constexpr int FontStyleStrikeout = 8;

}  // namespace Gdiplus

class CTGraphics : public QPainter {
public:
    // Draws on a device (what a device context was on Windows); inactive for null.
    explicit CTGraphics(QPaintDevice* device);
    // Draws into the bitmap; inactive for null or a null bitmap.
    explicit CTGraphics(CTBitmap* bitmap);
    // Ends painting.
    ~CTGraphics();

    CTGraphics(const CTGraphics&) = delete;
    CTGraphics& operator=(const CTGraphics&) = delete;

    // A font of family at points with a GDI+ style; Arial, Times New Roman and Courier New become
    // Liberation Sans, Serif and Mono, which have the same metrics.
    static QFont MakeFont(std::wstring_view family, float points, int style);
    // The face that stands in here for a Windows font family; the family itself when none does.
    static QString FontFamily(std::wstring_view family);

    // The size text takes in font inside a layout box (wrapping at words), with Qt alignment flags,
    // measured for this surface when it is active, else for the screen.
    CTSizeF MeasureString(std::wstring_view text, const QFont& font, const CTSizeF& layout, int flags) const;
    static CTSizeF MeasureStringOnScreen(std::wstring_view text, const QFont& font, const CTSizeF& layout,
                                         int flags);
};

// What every Draw of the diagram framework receives: the canvas passes its CTGraphics.
using CTDGC = QPainter;
