#pragma once
// Drawing helpers the colour editors share: masked bitmap copies, marker crosses, colour-table
// strips, the value ramp of one hue, and the angle between two rays.

#include <QImage>
#include <QPoint>
#include <QRect>

#include "platform/WinTypes.h"

class QPainter;

// Draws width x height pixels of bitmap from (srcX, srcY) at (x, y), leaving the destination
// showing where the bitmap has the transparent colour (0x00BBGGRR).
void TransparentBlt(QPainter& dc, int x, int y, int width, int height, const QImage& bitmap, int srcX, int srcY,
                    COLORREF transparent);

// An X of two-pixel strokes from centre +- size to one pixel before the centre in each direction.
void _DrawMarkerCross(QPainter& dc, QPoint centre, int size);

// One vertical line per column of rect in the colour of table entry (column - left); the table
// has at least rect.width() entries.
void _DrawClut(QPainter& dc, const QRect& rect, const RGBQUAD* pTable);

// A width x height picture of the values of one hue and saturation: row y has value y / height,
// black at the top and the full colour at the bottom.
QImage HSVValueRamp(double hue, double saturation, int width, int height);

// The angle in degrees (0 up to 360) from ray a->c to ray a->b.
double FindAngleD(POINT a, POINT b, POINT c);

// The colour of a table entry for Qt.
inline QRgb QRgbOf(const RGBQUAD& entry) { return qRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue); }
