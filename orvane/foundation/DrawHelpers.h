#pragma once
// Small drawing helpers of the display library and the charts.

#include <memory>
#include <optional>
#include <vector>

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include "platform/WinTypes.h"
#include "zam/TGraphics.h"

class CTBitmap;
class QPaintDevice;
class QPainter;

// The rectangle as Qt holds it: a RECT's right and bottom edges lie outside it.
inline QRect ToQRect(const RECT& rect)
{
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

// log10 |value|, or valueForZero when value is exactly 0.
float Log10(double value, float valueForZero);

// A new painter drawing on the bitmap or the device; null when none can be made (no bitmap, a
// null bitmap, a device that cannot be painted).
std::unique_ptr<CTGraphics> CreateGraphics(CTBitmap* bitmap);
std::unique_ptr<CTGraphics> CreateGraphics(QPaintDevice* device);

// The default GUI font ("MS Shell Dlg", 8 points), in its stand-in face.
QFont DefaultGuiFont();

// What the painter's device shows, in the painter's own coordinates; nullopt when the device has
// no size or the transform cannot be undone.
std::optional<QRect> PaintableArea(const QPainter& dc);

// The text's box (its left end at origin.x, its baseline at origin.y, in the painter's font) moved
// along the orientation the least that keeps it whole inside the painter's area, a pixel clear of
// its edges; nullopt when it cannot show whole there. A painter with no known area takes the box where it is.
std::optional<QRect> FitTextInside(const QPainter& dc, QPoint origin, const QString& text, Qt::Orientation move);

// Draws the text where FitTextInside puts it; nothing when it cannot show whole. False then.
bool DrawTextInside(QPainter& dc, QPoint origin, const QString& text, Qt::Orientation move);
// The same for one of a row of labels: one whose box would overlap a box in taken (the labels of
// the row drawn before it, which moving inward can bring together) is left out too; the box of a
// label drawn joins taken.
bool DrawTextInside(QPainter& dc, QPoint origin, const QString& text, Qt::Orientation move, std::vector<QRect>& taken);

// The two-pixel sunken edge round rect: shadow above and left, light below and right, in the
// system colours.
void DrawSunkenEdge(QPainter& dc, const QRect& rect);

// The pixels of bitmap that do not have colour (exclude set) or that have it (exclude clear), as
// a region of one-pixel-high runs; a pixel has the colour when its red, green and blue are the
// colour's (0x00BBGGRR). Nullopt for a null bitmap; an empty region when no pixel qualifies. The
// shape of the drag windows and of every window cut to a bitmap (BitmapRegion).
std::optional<QRegion> CreateDragWndBitmapRegion(const QImage& bitmap, COLORREF colour, BOOL exclude);
std::optional<QRegion> CreateDragWndBitmapRegion(const QImage* bitmap, COLORREF colour, BOOL exclude);

// The cursor of resource id (the floating-tool cursors 6834 and 6835, the selection cursor 8569),
// read from "Images" in the program's folder; fallback when the picture is not there.
QCursor ResourceCursor(UINT id, Qt::CursorShape fallback);
