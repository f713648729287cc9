/*
 * Checks the conversion between images, packed bitmaps (header, colours, rows) and complete BMP
 * buffers, which put a 14-byte file header in front. Pictures are sent through both directions and
 * also compared with Qt's own BMP reader and writer. The remaining tests patch or shorten a good
 * buffer and expect a null result when the headers promise more than the bytes hold. Two small
 * image makers and a 32-bit patch helper serve them all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "orvane/image/DIBImageUtil.h"
#include "zam/TBitmap.h"
#include "zam/TGraphics.h"

namespace dib_image_util_test {

using Bytes = std::vector<uint8_t>;

// Gives neighbouring pixels different colours, so shifted columns, flipped rows or swapped
// channels show up. Pixel (4, 2) is (121, 82, 54).
QImage Colourful(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 30 + 1, y * 40 + 2, (x + y) * 9));
    return image;
}

// An 8-bit picture with a full table of 256 different colours. Pixel (6, 3) has index 6 * 17 + 3 *
// 5 = 117, which is colour (117, 138, 39).
QImage Indexed(int w, int h)
{
    QImage image(w, h, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.push_back(qRgb(i, 255 - i, i / 3));
    image.setColorTable(table);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, static_cast<uint>((x * 17 + y * 5) % 256));
    return image;
}

// What the frame base writes as a session preview: Qt's BMP writer.
Bytes QtBmp(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "BMP"));
    return Bytes(data.begin(), data.end());
}

// Copies bytes because BMP fields sit at offsets such as 10 and 14 that are not aligned for 32
// bits. The caller must leave four bytes from at onwards.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

std::unique_ptr<CTBitmap> Read(const Bytes& b)
{
    return DIBImageUtil::DibBufferToBitmap(b.data(), b.size());
}

}  // namespace dib_image_util_test

using namespace dib_image_util_test;

TEST(DIBImageUtil, PackedBitmapsRoundTripThroughBmpBuffers)
{
    // Both widths need padding, as rows are filled up to 4 bytes: 5 pixels of 24 bits take 15
    // bytes stored as 16, and 7 indexed pixels take 8.
    for (const QImage& source : {Colourful(5, 3), Indexed(7, 4)}) {
        SCOPED_TRACE(source.format());
        const Bytes dib = DIBImageUtil::DDBToDIB(source, nullptr);
        ASSERT_FALSE(dib.empty());
        BITMAPINFOHEADER header;
        std::memcpy(&header, dib.data(), sizeof header);
        const bool indexed = source.format() == QImage::Format_Indexed8;
        EXPECT_EQ(header.biBitCount, indexed ? 8 : 24);
        EXPECT_EQ(DIBImageUtil::DIBNumColors(header), indexed ? 256 : 0);
        // Four bytes for each of 256 colours make 1024; 24-bit pixels carry their own colours and
        // need no table.
        EXPECT_EQ(DIBImageUtil::PaletteSize(header), indexed ? 1024 : 0);

        DIBImageUtil util;
        size_t size = 0;
        // The pointer is not freed here, and util stays alive for as long as the buffer is read.
        const uint8_t* buffer = util.DIBToBuffer(dib, size);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(size, dib.size() + 14);
        EXPECT_EQ(buffer[0], 'B');
        EXPECT_EQ(buffer[1], 'M');
        const std::unique_ptr<CTBitmap> back = DIBImageUtil::DibBufferToBitmap(buffer, size);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->size(), source.size());
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                EXPECT_EQ(back->pixel(x, y), source.pixel(x, y)) << x << "," << y;
                if (indexed) {
                    // Equal colours alone would also hold for a picture turned into true colour;
                    // equal indices show that it stayed indexed.
                    EXPECT_EQ(back->pixelIndex(x, y), source.pixelIndex(x, y));
                }
            }
        // Qt reads the same buffer as the same picture.
        const QImage qt = QImage::fromData(buffer, static_cast<int>(size), "BMP");
        ASSERT_EQ(qt.size(), source.size());
        // A corner of the top row tells whether the rows, stored bottom-up in a BMP, come out the
        // right way round.
        EXPECT_EQ(qt.pixel(source.width() - 1, 0), source.pixel(source.width() - 1, 0));
    }
    EXPECT_TRUE(DIBImageUtil::DDBToDIB(QImage(), nullptr).empty());
    EXPECT_TRUE(DIBImageUtil::DDBToDIB(Colourful(2, 2), nullptr, BI_BITFIELDS).empty());
}

TEST(DIBImageUtil, PreviewsWrittenByQtReadBackAtTheirSize)
{
    QImage argb(9, 5, QImage::Format_ARGB32);
    argb.fill(qRgba(10, 200, 30, 255));
    argb.setPixel(8, 4, qRgba(250, 1, 2, 255));
    QImage rgb(6, 7, QImage::Format_RGB32);
    rgb.fill(qRgb(1, 2, 3));
    rgb.setPixel(0, 6, qRgb(90, 80, 70));
    for (const QImage& preview : {argb, rgb, Indexed(3, 3)}) {
        SCOPED_TRACE(preview.format());
        const Bytes file = QtBmp(preview);
        const std::unique_ptr<CTBitmap> back = Read(file);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->size(), preview.size());
        const int x = preview.width() - 1;
        const int y = preview.height() - 1;
        // The top byte is alpha and is masked off, so just the three colour channels are compared.
        // In the 9 x 5 picture this corner is the differently coloured pixel (8, 4), so a flipped
        // result would fail.
        EXPECT_EQ(back->pixel(x, y) & 0xFFFFFF, preview.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(back->pixel(0, 0) & 0xFFFFFF, preview.pixel(0, 0) & 0xFFFFFF);
    }
}

TEST(DIBImageUtil, BuffersThatDoNotHoldWhatTheirHeadersClaimGiveNull)
{
    DIBImageUtil util;
    size_t size = 0;
    const Bytes dib = DIBImageUtil::DDBToDIB(Indexed(6, 4), nullptr);
    const uint8_t* p = util.DIBToBuffer(dib, size);
    ASSERT_NE(p, nullptr);
    // Copied so that each case can damage its own buffer. For 6 x 4 indexed pixels it holds 14 +
    // 40 + 1024 + 4 * 8 = 1110 bytes.
    const Bytes good(p, p + size);
    ASSERT_NE(Read(good), nullptr);

    struct SCase {
        const char* name;
        // Offset from the start of the file header, so the bitmap header's fields begin at 14:
        // width at 18, height at 22, colour count at 46.
        size_t at;
        uint32_t value;
        bool wide;   // a 32-bit field, else a 16-bit one
    };
    const SCase cases[] = {
        {"not BM", 0, 0x4D43, false},
        {"more rows than bytes", 22, 40, true},
        {"wider than the bytes", 18, 4000, true},
        {"bits offset past the end", 10, 0x7FFFFFFF, true},
        {"bits offset inside the headers", 10, 20, true},
        {"header larger than the buffer", 14, 0x10000, true},
        {"header smaller than 40", 14, 12, true},
        {"more colours than 8 bits hold", 46, 300, true},
        {"a colour count beyond 31 bits", 46, 0xF8FFFF00, true},
        {"a colour count of 2^31", 46, 0x80000000, true},
        {"the largest colour count", 46, 0xFFFFFFFF, true},
        {"run-length compression", 30, 1, true},
        {"unknown depth", 28, 7, false},
        {"zero width", 18, 0, true},
        {"zero height", 22, 0, true},
        {"negative width", 18, 0xFFFFFFFF, true},
        {"huge top-down height", 22, 0x80000000, true},
        {"two planes", 26, 2, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        if (c.wide) {
            Put32(bad, c.at, c.value);
        } else {
            // Low byte first, so 0x4D43 becomes "CM". Just two bytes are written, as a 32-bit
            // write to the planes at 26 would also overwrite the depth at 28.
            bad[c.at] = static_cast<uint8_t>(c.value);
            bad[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
        }
        EXPECT_EQ(Read(bad), nullptr);
    }
    // Cut anywhere: the rows no longer fit, or the headers are gone.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const Bytes part(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
        ASSERT_EQ(DIBImageUtil::DibBufferToBitmap(part.data(), part.size()), nullptr) << cut;
    }
    EXPECT_EQ(DIBImageUtil::DibBufferToBitmap(nullptr, 100), nullptr);
    // Twenty bytes cannot hold the 40-byte header. The size must be set back to 0 too, as it still
    // had the length from the call above.
    EXPECT_EQ(util.DIBToBuffer(std::span(dib).first(20), size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(DIBImageUtil, HeadersAloneWithAColourCountBeyond31BitsGiveNull)
{
    // A 1-bit 9 x 2 image cut after its headers, whose colour count reads as negative when signed.
    Bytes bytes(54, 0);
    const auto put16 = [&](size_t at, uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); };
    put16(0, 0x4D42);         // "BM"
    Put32(bytes, 2, 70);      // the file's size as its writer had it
    Put32(bytes, 10, 62);     // bits after the two colours
    Put32(bytes, 14, 40);
    Put32(bytes, 18, 9);
    Put32(bytes, 22, 2);
    put16(26, 1);
    put16(28, 1);
    // As a signed number this is -117440768, so a table size worked out from it would be negative
    // and slip under a plain length check.
    Put32(bytes, 46, 0xF8FFFF00);
    // Declared outside the macro, whose statement runs in a block of its own, so the result can be
    // checked afterwards.
    std::unique_ptr<CTBitmap> read;
    EXPECT_NO_THROW(read = Read(bytes));
    EXPECT_EQ(read, nullptr);
    // Its two colours claimed, but not there.
    Put32(bytes, 46, 2);
    EXPECT_EQ(Read(bytes), nullptr);
    // With its colours and rows it reads.
    bytes.resize(70, 0);
    EXPECT_NE(Read(bytes), nullptr);
}

TEST(DIBImageUtil, RandomlyDamagedBuffersNeverReadPastTheirBytes)
{
    const Bytes dib = DIBImageUtil::DDBToDIB(Colourful(5, 5), nullptr);
    DIBImageUtil util;
    size_t size = 0;
    const uint8_t* p = util.DIBToBuffer(dib, size);
    const Bytes good(p, p + size);
    // A fixed seed makes the rounds repeat exactly, so a failing one can be reproduced.
    std::mt19937 random(98);
    for (int round = 0; round < 2000; ++round) {
        Bytes bad = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        // The changes fall within the first 54 bytes, the two headers, where sizes and offsets
        // are.
        for (int i = 0; i < changes; ++i)
            bad[random() % 54] = static_cast<uint8_t>(random());
        // Cuts 0 to 7 bytes off the end, so an undamaged header can also claim slightly more than
        // is there.
        bad.resize(bad.size() - random() % 8);
        const std::unique_ptr<CTBitmap> read = Read(bad);
        // Some damage, such as a changed resolution field, leaves a readable picture, so a null
        // result is not demanded.
        if (read != nullptr) {
            EXPECT_LE(read->width(), 1 << 16);
        }
    }
}

TEST(DIBImageUtil, DrawBitmapCopiesToTheTopLeftCorner)
{
    CTBitmap target(QImage(4, 4, QImage::Format_ARGB32));
    target.fill(qRgb(0, 0, 0));
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(qRgb(255, 0, 0));
    {
        // The block ends the drawing before the target's pixels are read.
        CTGraphics graphics(&target);
        DIBImageUtil::DrawBitmap(graphics, red);
    }
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 0, 0));
    // The first pixel diagonally outside the 2 x 2 source stays black, which shows that the
    // picture was not stretched to fill the target.
    EXPECT_EQ(target.pixel(2, 2), qRgb(0, 0, 0));
}
