#pragma once
// Small windows shaped by a bitmap (the image view's drag handles) and the region they are cut
// to.

#include <optional>

#include <QImage>
#include <QRegion>

#include "platform/WinTypes.h"

// The pixels of bitmap that do not have colour (exclude set) or that have it (exclude clear), as
// a region of one-pixel-high runs; a pixel has the colour when its red, green and blue are the
// colour's (0x00BBGGRR). Nullopt for a null bitmap; an empty region when no pixel qualifies.
std::optional<QRegion> CreateDragWndBitmapRegion(const QImage& bitmap, COLORREF colour, BOOL exclude);
std::optional<QRegion> CreateDragWndBitmapRegion(const QImage* bitmap, COLORREF colour, BOOL exclude);
