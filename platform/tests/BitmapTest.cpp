/*
 * Checks the pixel layout of a bitmap, who owns its pixels after wrapping, copying and moving, and
 * which sizes are refused by yielding a null bitmap.
 */
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

using platform::Bitmap;

TEST(Bitmap, PixelsAreStoredBlueGreenRedAlpha)
{
    Bitmap b(3, 2);
    ASSERT_FALSE(b.IsNull());
    EXPECT_EQ(b.Stride(), 12);
    b.SetPixel(1, 1, 0x80112233);
    const uint8_t* p = b.Row(1) + 4;
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    EXPECT_EQ(p[3], 0x80);
    EXPECT_EQ(b.Pixel(1, 1), 0x80112233u);
    EXPECT_EQ(b.Pixel(5, 5), 0u) << "outside the bitmap reads as 0";
}

TEST(Bitmap, WrapsExternalBlockAndCopiesDeeply)
{
    std::vector<uint8_t> block(2 * 16, 0);   // stride wider than the row
    Bitmap wrapped = Bitmap::Wrap(block.data(), 3, 2, 16);
    ASSERT_FALSE(wrapped.IsNull());
    EXPECT_FALSE(wrapped.OwnsPixels());
    wrapped.SetPixel(2, 1, 0xFFFFFFFF);
    // Row 1 starts at the stride, 16, and pixel 2 lies 2 * 4 bytes further on.
    EXPECT_EQ(block[16 + 8], 0xFF);

    Bitmap copy = wrapped;
    EXPECT_TRUE(copy.OwnsPixels());
    copy.SetPixel(2, 1, 0);
    EXPECT_EQ(wrapped.Pixel(2, 1), 0xFFFFFFFFu);

    Bitmap moved = std::move(copy);
    EXPECT_TRUE(copy.IsNull());
    EXPECT_EQ(moved.Pixel(2, 1), 0u);
}

TEST(Bitmap, RefusesBlocksTooSmallForTheirSize)
{
    // Two rows with a stride of 12 take 24 bytes; the block has 10.
    EXPECT_TRUE(Bitmap(std::vector<uint8_t>(10), 3, 2, 12).IsNull());
    EXPECT_TRUE(Bitmap::Wrap(nullptr, 3, 2, 12).IsNull());
    EXPECT_TRUE(Bitmap(0, 5).IsNull());
}
