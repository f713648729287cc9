/*
 * Helpers for painting on Qt devices: making painters, keeping text whole inside the visible area,
 * drawing a sunken edge, cutting a region from a bitmap and loading cursors. Text placement runs
 * in stages: the device's size is mapped back into painter coordinates, the text's box is moved
 * into that area, and only a box that fits is drawn. Failure is reported as null, nullopt or
 * false, and a missing cursor picture gives the fallback shape.
 */
#include "orvane/foundation/DrawHelpers.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QFontMetrics>
#include <QPixmap>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/SysColors.h"
#include "platform/Format.h"
#include "zam/TBitmap.h"

float Log10(double value, float valueForZero)
{
    // Only an exact zero has no logarithm here; the sign is dropped, so -100 gives 2.
    if (value == 0.0)
        return valueForZero;
    return static_cast<float>(std::log10(std::fabs(value)));
}

std::unique_ptr<CTGraphics> CreateGraphics(CTBitmap* bitmap)
{
    if (bitmap == nullptr || bitmap->isNull())
        return nullptr;
    auto graphics = std::make_unique<CTGraphics>(bitmap);
    // The move is needed because a conditional expression does not move a local by itself, and a
    // unique_ptr cannot be copied.
    return graphics->isActive() ? std::move(graphics) : nullptr;
}

std::unique_ptr<CTGraphics> CreateGraphics(QPaintDevice* device)
{
    // Qt allows one active painter on a device at a time, so a device already being painted is
    // refused.
    if (device == nullptr || device->paintingActive() || device->width() <= 0 || device->height() <= 0)
        return nullptr;
    auto graphics = std::make_unique<CTGraphics>(device);
    return graphics->isActive() ? std::move(graphics) : nullptr;
}

std::optional<QRect> PaintableArea(const QPainter& dc)
{
    const QPaintDevice* device = dc.device();
    if (device == nullptr || device->width() <= 0 || device->height() <= 0)
        return std::nullopt;
    bool invertible = false;
    // The inverse takes device pixels to painter coordinates: at a scale of 2, a device of 200 by
    // 100 shows an area of 100 by 50. Under a rotation mapRect gives the bounding rectangle.
    const QTransform back = dc.combinedTransform().inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    return back.mapRect(QRect(0, 0, device->width(), device->height()));
}

namespace {

// The start of a span of length moved the least to lie inside [low, high); nullopt when longer.
std::optional<int> FitSpan(int start, int length, int low, int high)
{
    // This test also keeps clamp valid, which needs its lower bound not above its upper one.
    if (length > high - low)
        return std::nullopt;
    // A span of 20 starting at 95 in [0, 100) moves to 80.
    return std::clamp(start, low, high - length);
}

}  // namespace

std::optional<QRect> FitTextInside(const QPainter& dc, QPoint origin, const QString& text, Qt::Orientation move)
{
    const QFontMetrics metrics(dc.font());
    // The origin lies on the baseline, so the box starts one ascent higher: with y 50, ascent 10
    // and descent 3 it has top 40 and height 13.
    QRect box(origin.x(), origin.y() - metrics.ascent(), metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent());
    std::optional<QRect> area = PaintableArea(dc);
    if (!area)
        return box;
    // A pixel clear of the edges: glyphs may reach the end of their advance.
    area = area->adjusted(1, 1, -1, -1);
    const bool horizontal = move == Qt::Horizontal;
    // QRect's right and bottom are inclusive, hence the 1 added for an exclusive bound: a width of
    // 100 from 0, less a pixel each side, becomes [1, 99).
    const std::optional<int> along = horizontal ? FitSpan(box.left(), box.width(), area->left(), area->right() + 1)
                                                : FitSpan(box.top(), box.height(), area->top(), area->bottom() + 1);
    // Fitted only as a test: a result that differs from the present start means the text would be
    // cut off on this axis.
    const std::optional<int> across = horizontal ? FitSpan(box.top(), box.height(), area->top(), area->bottom() + 1)
                                                 : FitSpan(box.left(), box.width(), area->left(), area->right() + 1);
    // Across the move the box stays where it is: it shows whole there or not at all.
    if (!along || !across || *across != (horizontal ? box.top() : box.left()))
        return std::nullopt;
    if (horizontal)
        box.moveLeft(*along);
    else
        box.moveTop(*along);
    return box;
}

bool DrawTextInside(QPainter& dc, QPoint origin, const QString& text, Qt::Orientation move)
{
    const std::optional<QRect> box = FitTextInside(dc, origin, text, move);
    if (!box)
        return false;
    // Adding the ascent turns the box's top back into the baseline that drawText expects.
    dc.drawText(QPoint(box->left(), box->top() + QFontMetrics(dc.font()).ascent()), text);
    return true;
}

bool DrawTextInside(QPainter& dc, QPoint origin, const QString& text, Qt::Orientation move, std::vector<QRect>& taken)
{
    const std::optional<QRect> box = FitTextInside(dc, origin, text, move);
    // The box is compared after its move, since the move is what can push labels together.
    if (!box || std::any_of(taken.begin(), taken.end(), [&](const QRect& other) { return other.intersects(*box); }))
        return false;
    dc.drawText(QPoint(box->left(), box->top() + QFontMetrics(dc.font()).ascent()), text);
    taken.push_back(*box);
    return true;
}

QFont DefaultGuiFont()
{
    return CTGraphics::MakeFont(L"MS Shell Dlg", 8.0f, Gdiplus::FontStyleRegular);
}

void DrawSunkenEdge(QPainter& dc, const QRect& rect)
{
    // Sets the pen for each line and does not restore it, so the painter keeps the last colour.
    const auto line = [&](int x1, int y1, int x2, int y2, int sysColour) {
        dc.setPen(QColorFromColorRef(GetSysColor(sysColour)));
        dc.drawLine(x1, y1, x2, y2);
    };
    const int l = rect.left();
    const int t = rect.top();
    const int r = rect.right();
    const int b = rect.bottom();
    // The shadow lines stop a pixel short, which leaves the bottom-left and top-right corners to
    // the light lines.
    line(l, t, r - 1, t, COLOR_3DSHADOW);
    line(l, t, l, b - 1, COLOR_3DSHADOW);
    line(l, b, r, b, COLOR_3DHILIGHT);
    line(r, t, r, b, COLOR_3DHILIGHT);
    line(l + 1, t + 1, r - 2, t + 1, COLOR_WINDOWTEXT);
    line(l + 1, t + 1, l + 1, b - 2, COLOR_WINDOWTEXT);
    line(l + 1, b - 1, r - 1, b - 1, COLOR_3DFACE);
    line(r - 1, t + 1, r - 1, b - 1, COLOR_3DFACE);
}

namespace draw_helpers {

// Runs are turned into a region in batches: one region of many rectangles is much cheaper than
// many unions of one.
constexpr std::size_t kRectsPerBatch = 2000;

void FlushRegionRects(QRegion& region, std::vector<QRect>& rects)
{
    if (rects.empty())
        return;
    QRegion batch;
    // setRects needs disjoint rectangles sorted by row and then by x, not touching sideways; the
    // caller's scan yields whole runs in just that order.
    batch.setRects(rects.data(), static_cast<int>(rects.size()));
    region |= batch;
    rects.clear();
}

}  // namespace draw_helpers

std::optional<QRegion> CreateDragWndBitmapRegion(const QImage& bitmap, COLORREF colour, BOOL exclude)
{
    if (bitmap.isNull())
        return std::nullopt;
    // This format holds one QRgb in each pixel, which the cast of the scan line below relies on.
    const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull())
        return std::nullopt;
    // A COLORREF has red in its low byte, a QRgb has it above green and blue: 0x000000FF becomes
    // 0x00FF0000. The mask drops the alpha that qRgb sets.
    const QRgb key = qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                          static_cast<int>((colour >> 16) & 0xFF)) & 0x00FFFFFF;
    // The inequality flips the match when exclude is set.
    const auto wanted = [&](QRgb pixel) { return ((pixel & 0x00FFFFFF) == key) != (exclude != 0); };

    QRegion region;
    std::vector<QRect> rects;
    rects.reserve(100);
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int x = 0;
        // With exclude set, a row of key, key, other, other, key yields one run at x 2 of width 2.
        while (x < width) {
            while (x < width && !wanted(row[x]))
                ++x;
            const int start = x;
            while (x < width && wanted(row[x]))
                ++x;
            // Unwanted pixels at the row's end leave start equal to x, and no empty run is added.
            if (x > start)
                rects.emplace_back(start, y, x - start, 1);
            if (rects.size() >= draw_helpers::kRectsPerBatch)
                draw_helpers::FlushRegionRects(region, rects);
        }
    }
    draw_helpers::FlushRegionRects(region, rects);
    return region;
}

std::optional<QRegion> CreateDragWndBitmapRegion(const QImage* bitmap, COLORREF colour, BOOL exclude)
{
    if (bitmap == nullptr)
        return std::nullopt;
    return CreateDragWndBitmapRegion(*bitmap, colour, exclude);
}

QCursor ResourceCursor(UINT id, Qt::CursorShape fallback)
{
    // Hot spots of our own pictures: the arrow's tip, the centre of the cross and of the arrows.
    struct SHotSpot {
        UINT id;
        int x;
        int y;
    };
    static constexpr SHotSpot kHotSpots[] = {{6834, 15, 15}, {6835, 15, 15}, {8569, 1, 1}};
    const std::filesystem::path file = GetProgramFolder() / "Images" / platform::Format("%u.png", id);
    // Read once a file: the mouse asks on every move. Images, not pixmaps, outlive the application.
    static std::map<std::string, QImage> read;
    auto found = read.find(file.string());
    // A picture that fails to load is kept as a null image, so the file is not tried again.
    if (found == read.end())
        found = read.emplace(file.string(), QImage(QString::fromStdWString(file.wstring()))).first;
    if (found->second.isNull())
        return QCursor(fallback);
    for (const SHotSpot& spot : kHotSpots)
        if (spot.id == id)
            return QCursor(QPixmap::fromImage(found->second), spot.x, spot.y);
    // Without a listed hot spot Qt uses the picture's centre.
    return QCursor(QPixmap::fromImage(found->second));
}
