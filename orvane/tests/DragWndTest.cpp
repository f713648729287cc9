/*
 * Checks CreateDragWndBitmapRegion, which turns a bitmap into a region by comparing pixels with a
 * key colour. With TRUE the region holds the pixels that differ from the key, with FALSE those
 * that match it. The result is optional, so a missing bitmap and an empty region stay distinct.
 */
#include "orvane/controls/DragWnd.h"
#include "orvane/foundation/DrawHelpers.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

namespace {

// Red and blue are equal here, so the value reads the same in COLORREF byte order and in RGB
// order.
constexpr COLORREF kMagenta = 0xFF00FF;

QImage Filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

}  // namespace

TEST(DragWndBitmapRegion, CutsAwayTheKeyColour)
{
    QImage bitmap = Filled(6, 3, Qt::magenta);
    bitmap.setPixelColor(1, 0, Qt::red);
    bitmap.setPixelColor(2, 0, Qt::blue);
    bitmap.setPixelColor(4, 0, Qt::black);
    bitmap.setPixelColor(0, 2, QColor(255, 0, 254));   // near magenta is not magenta
    const std::optional<QRegion> region = CreateDragWndBitmapRegion(bitmap, kMagenta, TRUE);
    ASSERT_TRUE(region.has_value());
    // Red and blue at x = 1 and 2 form one run, since just the difference from the key matters.
    // With (4, 0) and (0, 2) that makes three rectangles.
    EXPECT_EQ(region->rectCount(), 3);
    EXPECT_TRUE(region->contains(QPoint(1, 0)) && region->contains(QPoint(2, 0)) && region->contains(QPoint(4, 0)));
    EXPECT_TRUE(region->contains(QPoint(0, 2)));
    EXPECT_FALSE(region->contains(QPoint(3, 0)) || region->contains(QPoint(0, 0)) || region->contains(QPoint(5, 1)));

    // Without exclusion the region is the key colour itself; the alpha channel does not count.
    QImage translucent = Filled(2, 1, QColor(255, 0, 255, 10));
    const std::optional<QRegion> inverse = CreateDragWndBitmapRegion(translucent, kMagenta, FALSE);
    ASSERT_TRUE(inverse.has_value());
    EXPECT_EQ(inverse->boundingRect(), QRect(0, 0, 2, 1));
}

TEST(DragWndBitmapRegion, EmptyForAllKeyColourAndNoneForNoBitmap)
{
    // The 24-bit format shows that the comparison is not tied to 32-bit pixels.
    const std::optional<QRegion> empty = CreateDragWndBitmapRegion(Filled(8, 8, Qt::magenta, QImage::Format_RGB888), kMagenta, TRUE);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(CreateDragWndBitmapRegion(QImage(), kMagenta, TRUE).has_value());
    EXPECT_FALSE(CreateDragWndBitmapRegion(static_cast<const QImage*>(nullptr), kMagenta, TRUE).has_value());
}

TEST(DragWndBitmapRegion, LargeBitmapsAreCombinedInBatches)
{
    // A checkerboard gives one run per pixel: more than one batch of rectangles.
    QImage bitmap = Filled(100, 100, Qt::magenta);
    for (int y = 0; y < 100; ++y)
        for (int x = (y % 2); x < 100; x += 2)
            bitmap.setPixelColor(x, y, Qt::white);
    const std::optional<QRegion> region = CreateDragWndBitmapRegion(bitmap, kMagenta, TRUE);
    ASSERT_TRUE(region.has_value());
    // 100 rows of 50 white pixels each. Rows are offset by one pixel, so QRegion cannot merge
    // rectangles across them and the count stays 5000.
    EXPECT_EQ(region->rectCount(), 5000);
    EXPECT_TRUE(region->contains(QPoint(99, 1)));
    EXPECT_FALSE(region->contains(QPoint(98, 1)));
}
