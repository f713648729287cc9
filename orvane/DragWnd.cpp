/*
 * Builds a region from the pixels of a bitmap that match, or do not match, a colour. Each row is
 * cut into runs of wanted pixels, and the runs are merged into the region in batches.
 */
#include "orvane/DragWnd.h"

#include <vector>

#include <QRect>

namespace {

// Runs are turned into a region in batches: one region of many rectangles is much cheaper than
// many unions of one.
constexpr std::size_t kRectsPerBatch = 2000;

void Flush(QRegion& region, std::vector<QRect>& rects)
{
    if (rects.empty())
        return;
    QRegion batch;
    // setRects expects rectangles sorted by row and then by column that neither overlap nor touch
    // sideways. The scan delivers them so, since an unwanted pixel separates any two runs of a
    // row.
    batch.setRects(rects.data(), static_cast<int>(rects.size()));
    region |= batch;
    rects.clear();
}

}  // namespace

std::optional<QRegion> CreateDragWndBitmapRegion(const QImage& bitmap, COLORREF colour, BOOL exclude)
{
    if (bitmap.isNull())
        return std::nullopt;
    const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull())
        return std::nullopt;
    // COLORREF keeps red in the low byte and QRgb in the third, so 0x000000FF becomes 0x00FF0000.
    // Alpha is masked off on both sides.
    const QRgb key = qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                          static_cast<int>((colour >> 16) & 0xFF)) & 0x00FFFFFF;
    // The inequality acts as an exclusive or: exclude turns the match around.
    const auto wanted = [&](QRgb pixel) { return ((pixel & 0x00FFFFFF) == key) != (exclude != 0); };

    QRegion region;
    std::vector<QRect> rects;
    rects.reserve(100);
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int x = 0;
        while (x < width) {
            while (x < width && !wanted(row[x]))
                ++x;
            const int start = x;
            while (x < width && wanted(row[x]))
                ++x;
            if (x > start)
                rects.emplace_back(start, y, x - start, 1);
            if (rects.size() >= kRectsPerBatch)
                Flush(region, rects);
        }
    }
    Flush(region, rects);
    return region;
}

std::optional<QRegion> CreateDragWndBitmapRegion(const QImage* bitmap, COLORREF colour, BOOL exclude)
{
    if (bitmap == nullptr)
        return std::nullopt;
    return CreateDragWndBitmapRegion(*bitmap, colour, exclude);
}
