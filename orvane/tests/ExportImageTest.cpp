/*
 * Checks what CExportImage writes as TIFF, PCX, EPS, Sun raster, BMP, PNG, JPEG and raw files, and
 * how it converts pixels between depths. The helpers build a bottom-up bitmap in memory from a
 * function of (x, y); a test passes its bits and header to a writer and loads the resulting file
 * from a test folder. The file is then compared either byte by byte at fixed offsets or pixel by
 * pixel, decoded by Qt or by a small PCX decoder, with the same function giving the expected
 * colour. Writers answer 1 for success and 0 for failure, so tests assert that result before they
 * look at the file. The last tests cover failed writes, formats that write nothing and the
 * overloads that take a drawn image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "orvane/image/DIBImageUtil.h"
#include "orvane/image/ExportImage.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Time.h"
#include "platform/testing/TestFolder.h"
#include "zam/TBitmap.h"

namespace fs = std::filesystem;

namespace export_image_test {

using Bytes = std::vector<uint8_t>;
using PixelFn = std::function<CDibView::SRgb(int x, int y)>;

// A bitmap of the given depth (24 or 32) whose pixel (x, y from the top) is pixel(x, y), stored
// bottom-up as device-independent bitmaps are.
struct SDib {
    // Its bmiColors part serves two purposes in these tests: the palette of an 8-bit bitmap, or
    // the three channel masks of a 16-bit BI_BITFIELDS one.
    BITMAPINFO info;
    Bytes bits;
};

// Three bytes are stored per pixel, so a depth below 24 would run over the next pixel and, at the
// end, past the buffer.
SDib MakeDib(int w, int h, int bits, const PixelFn& pixel)
{
    SDib dib;
    BITMAPINFOHEADER& header = dib.info.bmiHeader;
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    const size_t stride = CDibView::Stride(w, bits);
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(h));
    // Zero fill matters beyond the pixels: row padding and the fourth byte of a 32-bit pixel are
    // not written below and stay 0.
    dib.bits.assign(header.biSizeImage, 0);
    for (int y = 0; y < h; ++y) {
        // Row y from the top lands at h - 1 - y in memory: with h = 3, the top row y = 0 is the
        // last one stored.
        uint8_t* row = dib.bits.data() + static_cast<size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const CDibView::SRgb c = pixel(x, y);
            uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
            // Device-independent bitmaps keep blue first, then green, then red.
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    return dib;
}

SDib Uniform(int w, int h, int bits, CDibView::SRgb c)
{
    return MakeDib(w, h, bits, [c](int, int) { return c; });
}

// An 8-bit bitmap with a grey ramp palette whose index at (x, y from the top) is index(x, y).
SDib MakeIndexed(int w, int h, const std::function<uint8_t(int, int)>& index, DWORD used = 256)
{
    SDib dib;
    BITMAPINFOHEADER& header = dib.info.bmiHeader;
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biClrUsed = used;
    const size_t stride = CDibView::Stride(w, 8);
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(h));
    // Blue falls while green and red rise at different speeds, so swapped channels show up: entry
    // 5 is blue 250, green 5, red 2.
    for (int i = 0; i < 256; ++i)
        dib.info.bmiColors[i] = {static_cast<BYTE>(255 - i), static_cast<BYTE>(i), static_cast<BYTE>(i / 2), 0};
    dib.bits.assign(header.biSizeImage, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib.bits[static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x)] = index(x, y);
    return dib;
}

// A file that can't be opened gives an empty vector rather than an error, so a missing output
// shows up in the size checks or as an exception from at().
Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Low byte first, as TIFF "II" files, PCX and BMP store numbers. The checked at() throws when the
// file is too short instead of reading past its end.
uint16_t U16(const Bytes& b, size_t at)
{
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

uint32_t U32(const Bytes& b, size_t at)
{
    return U16(b, at) | (uint32_t{U16(b, at + 2)} << 16);
}

// High byte first, the order of the Sun raster header.
uint32_t B32(const Bytes& b, size_t at)
{
    return (uint32_t{b.at(at)} << 24) | (uint32_t{b.at(at + 1)} << 16) | (uint32_t{b.at(at + 2)} << 8) | b.at(at + 3);
}

// There is no range check here: at + count must not exceed b.size().
Bytes Slice(const Bytes& b, size_t at, size_t count)
{
    return Bytes(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + count));
}

// QImageReader works out the format itself. If decoding fails the image is null with size 0 x 0,
// which the callers' size assertions catch.
QImage ReadImage(const fs::path& path)
{
    QImageReader reader(QString::fromStdString(path.string()));
    return reader.read();
}

CDibView::SRgb Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return {r, g, b};
}

// A pixel pattern that tells rows and columns apart.
CDibView::SRgb Pattern(int x, int y)
{
    // The casts wrap at 256, but rows stay distinct for the heights used here: y = 12 gives green
    // 245, and y = 13 gives 265 - 256 = 9, a value no other row up to 16 has.
    return Rgb(static_cast<uint8_t>(x * 40 + 3), static_cast<uint8_t>(y * 20 + 5), static_cast<uint8_t>(x * 7 + y * 11));
}

// The pixels of a PCX body decoded: rows of red, green and blue planes of bytesPerLine each.
Bytes DecodePcx(const Bytes& file, size_t expected)
{
    // Decoding starts after the 128-byte header and stops once expected bytes are out. A last run
    // can overshoot that number, so callers should compare the size of the result too.
    Bytes out;
    for (size_t i = 128; i < file.size() && out.size() < expected;) {
        const uint8_t b = file[i++];
        // Two set top bits mark a run whose length is the low six bits: 0xC2 0x10 yields 0x10
        // twice. Other bytes stand for themselves.
        if ((b & 0xC0) == 0xC0) {
            const size_t n = b & 0x3F;
            out.insert(out.end(), n, file.at(i++));
        } else {
            out.push_back(b);
        }
    }
    return out;
}

}  // namespace export_image_test

using namespace export_image_test;

// Strips hold 8 rows, so 10 rows need two: 8 x 4 x 3 = 96 bytes and 2 x 4 x 3 = 24 bytes.
TEST(ExportImageTiff, TenRowsMakeTwoStripsWithTheirTablesBehindTheDirectory)
{
    lumo_test::TestFolder folder("lumo-export");
    const fs::path path = folder / "a.tif";
    const SDib dib = Uniform(4, 10, 32, Rgb(0x11, 0x22, 0x33));
    ASSERT_EQ(CExportImage::WriteTIFFFile(dib.bits, dib.info, path), 1);
    const Bytes b = ReadAll(path);
    // 8 bytes of header, 2 + 15 x 12 + 4 of directory, 6 of bit depths, 8 + 8 of strip tables, 8 +
    // 8 of resolutions and 120 of pixels make 352.
    ASSERT_EQ(b.size(), 352u);
    EXPECT_EQ(Slice(b, 0, 8), (Bytes{0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}));
    ASSERT_EQ(U16(b, 8), 15);
    const uint16_t tags[] = {254, 256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 282, 283, 284, 296};
    // The entries start at 10, after the 8-byte header and the 2-byte entry count, and take 12
    // bytes each: tag at +0, type at +2, count at +4, value or offset at +8. TIFF wants the tags
    // in ascending order.
    for (size_t i = 0; i < std::size(tags); ++i)
        EXPECT_EQ(U16(b, 10 + 12 * i), tags[i]) << i;
    EXPECT_EQ(U32(b, 10 + 12 * 6 + 4), 2u);     // two strip offsets
    EXPECT_EQ(U32(b, 10 + 12 * 6 + 8), 200u);   // ... at 200
    EXPECT_EQ(U32(b, 10 + 12 * 10 + 8), 208u);  // the counts at 208
    EXPECT_EQ(U32(b, 190), 0u);                 // no next directory
    // The three bit depths take 6 bytes, too many for the 4-byte value field of an entry, so they
    // sit right behind the directory.
    EXPECT_EQ(U16(b, 194), 8);
    EXPECT_EQ(U16(b, 196), 8);
    EXPECT_EQ(U16(b, 198), 8);
    // The pixels start at 232 and the second strip follows the first directly: 232 + 96 = 328.
    EXPECT_EQ(U32(b, 200), 232u);
    EXPECT_EQ(U32(b, 204), 328u);
    EXPECT_EQ(U32(b, 208), 96u);
    EXPECT_EQ(U32(b, 212), 24u);
    // The horizontal and vertical resolutions are fractions of two 32-bit numbers, here 72/1 each.
    for (const size_t at : {216u, 224u}) {
        EXPECT_EQ(U32(b, at), 72u);
        EXPECT_EQ(U32(b, at + 4), 1u);
    }
    // The source stores blue first while TIFF wants red first, so this also proves that the
    // channels are swapped.
    EXPECT_EQ(Slice(b, 232, 6), (Bytes{0x11, 0x22, 0x33, 0x11, 0x22, 0x33}));
}

// With exactly 8 rows there is one strip, and a single 32-bit value fits into the entry itself. A
// reader would take an offset to a table there for the pixel position.
TEST(ExportImageTiff, OneStripHoldsItsOffsetAndCountInTheDirectory)
{
    lumo_test::TestFolder folder("lumo-export");
    const fs::path path = folder / "a.tif";
    const SDib dib = MakeDib(4, 8, 32, Pattern);
    ASSERT_EQ(CExportImage::WriteTIFFFile(dib.bits, dib.info, path), 1);
    const Bytes b = ReadAll(path);
    ASSERT_EQ(b.size(), 224u + 96u);
    EXPECT_EQ(U32(b, 10 + 12 * 6 + 4), 1u);
    EXPECT_EQ(U32(b, 10 + 12 * 6 + 8), 224u);   // the offset itself
    EXPECT_EQ(U32(b, 10 + 12 * 10 + 8), 96u);   // the count itself
    // The resolutions begin 8 bytes after the end of the bit depths at 200, so the pixels start at
    // 224 and not at 216.
    EXPECT_EQ(U32(b, 10 + 12 * 11 + 8), 208u);
    EXPECT_EQ(U32(b, 10 + 12 * 12 + 8), 216u);
    // The first pixel in the file is the top left one, although the bitmap in memory starts with
    // its bottom row.
    EXPECT_EQ(Slice(b, 224, 3), (Bytes{Pattern(0, 0).r, Pattern(0, 0).g, Pattern(0, 0).b}));
}

TEST(ExportImageTiff, FilesReadBackPixelForPixel)
{
    lumo_test::TestFolder folder("lumo-export");
    // The heights cover one full strip, a full strip with a remainder of 2 rows, and two full
    // strips with a remainder of 1. The odd width of 5 would expose padding mistakes within the
    // rows.
    for (const int h : {8, 10, 17}) {
        SCOPED_TRACE(h);
        const fs::path path = folder / ("p" + std::to_string(h) + ".tif");
        const SDib dib = MakeDib(5, h, 32, Pattern);
        ASSERT_EQ(CExportImage::WriteTIFFFile(dib.bits, dib.info, path), 1);
        const QImage image = ReadImage(path);
        ASSERT_EQ(image.size(), QSize(5, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 5; ++x) {
                const CDibView::SRgb c = Pattern(x, y);
                ASSERT_EQ(image.pixel(x, y), qRgb(c.r, c.g, c.b)) << x << "," << y;
            }
    }
}

// 64 equal bytes exceed the longest run this writer makes, 62, so each plane becomes a run of 62
// and one of 2. Three planes of 4 bytes after the 128-byte header make 140.
TEST(ExportImagePcx, HeaderAndRunsOfAWideRow)
{
    lumo_test::TestFolder folder("lumo-export");
    const fs::path path = folder / "a.pcx";
    const SDib dib = Uniform(64, 1, 32, Rgb(0x10, 0x20, 0x30));
    ASSERT_EQ(CExportImage::WritePCXFile(dib.bits, dib.info, path), 1);
    const Bytes b = ReadAll(path);
    ASSERT_EQ(b.size(), 140u);
    EXPECT_EQ(Slice(b, 0, 4), (Bytes{10, 5, 1, 8}));
    EXPECT_EQ(U16(b, 4), 0);
    EXPECT_EQ(U16(b, 6), 0);
    // The corners are inclusive, so a width of 64 ends at 63 and a height of 1 ends at 0.
    EXPECT_EQ(U16(b, 8), 63);
    EXPECT_EQ(U16(b, 10), 0);
    EXPECT_EQ(U16(b, 12), 72);
    EXPECT_EQ(U16(b, 14), 72);
    EXPECT_EQ(b[65], 3);
    EXPECT_EQ(U16(b, 66), 64);
    EXPECT_EQ(U16(b, 68), 1);
    EXPECT_EQ(U16(b, 70), 1024);
    EXPECT_EQ(U16(b, 72), 768);
    // 0xFE is 0xC0 + 62 and 0xC2 is 0xC0 + 2; the planes follow in the order red, green, blue.
    EXPECT_EQ(Slice(b, 128, 12), (Bytes{0xFE, 0x10, 0xC2, 0x10, 0xFE, 0x20, 0xC2, 0x20, 0xFE, 0x30, 0xC2, 0x30}));
}

// A byte of 0xC0 or more would be read as a run length, so even a single one must be written as a
// run: 0xC5 becomes 0xC1 0xC5. Shorter rows of an odd width get a 0 byte at the end of the plane.
// With 63 sevens, the run stops at 62 and the last seven is written as a plain byte before the
// padding.
TEST(ExportImagePcx, PlaneRowsEncodeHighBytesRunsAndOddWidths)
{
    struct SCase {
        const char* name;
        std::vector<uint8_t> red;
        Bytes encoded;   // the red plane of the only row
    };
    const SCase cases[] = {
        {"single high byte", {0xC5, 0x01}, {0xC1, 0xC5, 0x01}},
        {"odd width padded", {1, 2, 3}, {0x01, 0x02, 0x03, 0x00}},
        {"63 equal bytes", std::vector<uint8_t>(63, 7), {0xFE, 7, 7, 0x00}},
        {"single byte 0xC0", {0xC0, 0xC0, 0xBF, 0xC0}, {0xC2, 0xC0, 0xBF, 0xC1, 0xC0}},
    };
    lumo_test::TestFolder folder("lumo-export");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = static_cast<int>(c.red.size());
        const SDib dib = MakeDib(w, 1, 32, [&](int x, int) { return Rgb(c.red[static_cast<size_t>(x)], 0, 0); });
        const fs::path path = folder / "p.pcx";
        ASSERT_EQ(CExportImage::WritePCXFile(dib.bits, dib.info, path), 1);
        const Bytes b = ReadAll(path);
        // Rounds up to an even number of bytes per plane row: 3 gives 4, while 2 stays 2.
        EXPECT_EQ(U16(b, 66), (w + 1) & ~1);
        // Only the red plane is compared; green and blue are zero throughout and follow it.
        EXPECT_EQ(Slice(b, 128, c.encoded.size()), c.encoded);
    }
}

TEST(ExportImagePcx, DecoderReadsAnOddSizedImageBackPixelForPixel)
{
    lumo_test::TestFolder folder("lumo-export");
    const fs::path path = folder / "p.pcx";
    const SDib dib = MakeDib(5, 3, 32, Pattern);
    ASSERT_EQ(CExportImage::WritePCXFile(dib.bits, dib.info, path), 1);
    const Bytes file = ReadAll(path);
    // Width 5 rounded up to even; the sixth byte of each plane row is padding and is not compared.
    const size_t line = 6;
    const Bytes planes = DecodePcx(file, 3 * 3 * line);
    ASSERT_EQ(planes.size(), 3 * 3 * line);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const CDibView::SRgb c = Pattern(x, y);
            // An image row consists of three plane rows, so row y starts at y x 18, with green 6
            // and blue 12 bytes further on.
            const size_t row = static_cast<size_t>(y) * 3 * line;
            EXPECT_EQ(planes[row + static_cast<size_t>(x)], c.r);
            EXPECT_EQ(planes[row + line + static_cast<size_t>(x)], c.g);
            EXPECT_EQ(planes[row + 2 * line + static_cast<size_t>(x)], c.b);
        }
}

namespace export_image_test {

// Blank lines are kept, since the EPS checks count lines by position, and a last line without a
// newline still counts. A carriage return would stay in the text and make the comparisons fail.
std::vector<std::string> Lines(const Bytes& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (const uint8_t b : bytes) {
        if (b == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(b));
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Fixes the local time, because the EPS header contains the creation date and would otherwise
// differ from day to day.
class ExportImageEps : public testing::Test {
protected:
    void SetUp() override
    {
        SYSTEMTIME time;
        time.wYear = 2024;
        time.wMonth = 3;
        time.wDay = 9;
        time.wHour = 14;
        time.wMinute = 5;
        time.wSecond = 6;
        platform::SetLocalTimeForTesting(time);
    }
    // Drops the fixed time again so that it doesn't carry over into tests that run later in the
    // same process.
    void TearDown() override { platform::SetLocalTimeForTesting(std::nullopt); }

    lumo_test::TestFolder m_folder{"lumo-export"};
};

}  // namespace export_image_test

// 400 rows become 10 inches, so 200 columns become 5. With the half-inch offset and 72 points per
// inch the box runs from 36 to 36 + 360 = 396 across and to 36 + 720 = 756 upwards.
TEST_F(ExportImageEps, TallImageIsScaledToTenInchesAndItsDataFillsTheLastRead)
{
    const fs::path path = m_folder / "a.eps";
    const SDib dib = Uniform(200, 400, 24, Rgb(0xAB, 0xCD, 0xEF));
    ASSERT_EQ(CExportImage::WriteEPSFile(dib.bits, dib.info, path, true), 1);
    const std::vector<std::string> lines = Lines(ReadAll(path));
    // Guards the fixed positions used below: 20 head lines, 7273 lines of digits and 5 closing
    // lines are expected.
    ASSERT_GT(lines.size(), 7290u);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 22);
    const std::vector<std::string> expected = {
        "%!PS-Adobe-3.0 EPSF-3.0",
        "%%BoundingBox: (atend)",
        "%%Orientation: (atend)",
        "%%Creator: Orvane v1.0",
        "%%Title: Orvane Output",
        "%%Creation Date: 03/09/24",
        "%%End Comments",
        "/inch { 72 mul } def",
        "",
        "/picstr 24 string def",
        "/image_out",
        "  { 200 400 8 [ 200 0 0 -400 0 400 ]",
        "    { currentfile picstr readhexstring pop }",
        "  false 3 colorimage",
        "  } def",
        "",
        "0.50 inch 0.50 inch translate",
        "5.00 inch 10.00 inch scale",
        "",
        "image_out",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(head[i], expected[i]) << i;
    // A full line holds 11 pixels of 6 hex digits, 66 in all.
    std::string full;
    for (int i = 0; i < 11; ++i)
        full += "ABCDEF";
    size_t at = expected.size();
    size_t digits = 0;
    // 200 x 400 pixels need 480000 digits. 7272 full lines hold 479952 of them, which leaves 48
    // for the last line.
    for (size_t i = 0; i < 7272; ++i, ++at) {
        ASSERT_EQ(lines[at], full) << at;
        digits += lines[at].size();
    }
    EXPECT_EQ(lines[at], full.substr(0, 48));
    digits += lines[at].size();
    // picstr takes 24 bytes, or 48 digits, per read. If the digits ended in the middle of a read,
    // readhexstring would go on into "showpage" and use up the commands after the data.
    EXPECT_EQ(digits % 48, 0u);
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"showpage", "%%Trailer", "%%BoundingBox: 36 36 396 756",
                                              "%%Orientation: Portrait", "%%EOF"}));
}

// The mean of 0xAB, 0xCD and 0xEF is (171 + 205 + 239) / 3 = 205, or 0xCD. It is written for red,
// green and blue alike, so the same three-channel colorimage call can serve both variants.
TEST_F(ExportImageEps, GreyVariantWritesTheMeanThreeTimes)
{
    const fs::path path = m_folder / "g.eps";
    const SDib dib = Uniform(2, 1, 24, Rgb(0xAB, 0xCD, 0xEF));
    ASSERT_EQ(CExportImage::WriteEPSFile(dib.bits, dib.info, path, false), 1);
    const std::vector<std::string> lines = Lines(ReadAll(path));
    // 12 digits, padded to the 48 that picstr reads.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CDCDCDCDCDCD" + std::string(36, '0')), lines.end());
}

TEST_F(ExportImageEps, WideImageBoxFollowsWherePlacedAndPaddingEndsAtAReadBoundary)
{
    struct SCase {
        int w;
        int h;
        // Null where the box is not compared: at 13 x 1 the height is 540 / 13 points, which is
        // not a whole number.
        const char* box;
    };
    // 7.5 inches wide, 3.75 high: placed at (0.5, 6.75).
    for (const SCase c : {SCase{4, 2, "%%BoundingBox: 36 486 576 756"}, SCase{3, 3, "%%BoundingBox: 36 216 576 756"},
                          SCase{13, 1, nullptr}}) {
        SCOPED_TRACE(c.w);
        const fs::path path = m_folder / "w.eps";
        const SDib dib = Uniform(c.w, c.h, 24, Rgb(1, 2, 3));
        ASSERT_EQ(CExportImage::WriteEPSFile(dib.bits, dib.info, path, true), 1);
        const std::vector<std::string> lines = Lines(ReadAll(path));
        size_t digits = 0;
        // Digits start at index 20, right after the fixed head lines. 4 x 2 pixels need exactly 48
        // digits, 3 x 3 need 54 and 13 x 1 need 78, so the last two are padded to 96.
        for (size_t i = 20; i < lines.size() && lines[i] != "showpage"; ++i)
            digits += lines[i].size();
        EXPECT_EQ(digits % 48, 0u);
        EXPECT_GE(digits, static_cast<size_t>(6 * c.w * c.h));
        if (c.box != nullptr) {
            // The box comes third from the end, before the orientation and the end mark. For 4 x 2
            // it spans 540 by 270 points with its top at 756, hence a bottom of 486.
            EXPECT_EQ(lines[lines.size() - 3], c.box);
        }
    }
}

// Rows are padded to an even length: 3 pixels take 9 bytes plus one 0. Two such rows behind the
// 32-byte header make 52, and the length field counts the 20 bytes of pixels only.
TEST(ExportImageSunRaster, BigEndianHeaderAndEvenRowsOfBlueGreenRed)
{
    lumo_test::TestFolder folder("lumo-export");
    const fs::path path = folder / "a.ras";
    // Numbers the channels consecutively, so each byte of the file shows which pixel and channel
    // it came from: (0, 1) has red 10, green 11 and blue 12.
    const SDib dib = MakeDib(3, 2, 24, [](int x, int y) {
        const uint8_t base = static_cast<uint8_t>(1 + 3 * x + 9 * y);
        return Rgb(base, static_cast<uint8_t>(base + 1), static_cast<uint8_t>(base + 2));
    });
    ASSERT_EQ(CExportImage::WriteSunRasterFile(dib.bits, dib.info, path), 1);
    const Bytes b = ReadAll(path);
    ASSERT_EQ(b.size(), 52u);
    const uint32_t header[] = {0x59A66A95, 3, 2, 24, 20, 1, 0, 0};
    for (size_t i = 0; i < std::size(header); ++i)
        EXPECT_EQ(B32(b, 4 * i), header[i]) << i;
    EXPECT_EQ(Slice(b, 32, 10), (Bytes{0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0x00}));
    EXPECT_EQ(b[32 + 10], 0x0C);   // row 1 starts with the blue of (0, 1)
}

// 14 + 40 bytes of headers and 256 x 4 of palette put the pixels at 1078; two rows of 4 bytes end
// the file at 1086.
TEST(ExportImageBmp, OffsetAndSizeCountWhatIsWritten)
{
    lumo_test::TestFolder folder("lumo-export");
    const auto index = [](int x, int y) { return static_cast<uint8_t>(x + 10 * y + 1); };
    // In an 8-bit bitmap a colour count of 0 means the full 256, so both values must give the same
    // size and offset. Taking the 0 literally would drop the palette.
    for (const DWORD used : {DWORD{256}, DWORD{0}}) {
        SCOPED_TRACE(used);
        const fs::path path = folder / "a.bmp";
        const SDib dib = MakeIndexed(4, 2, index, used);
        ASSERT_EQ(CExportImage::WriteDIB(dib.bits, dib.info, path), 1);
        const Bytes b = ReadAll(path);
        ASSERT_EQ(b.size(), 1086u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), 1086u);
        EXPECT_EQ(U32(b, 10), 1078u);
        const QImage image = ReadImage(path);
        ASSERT_EQ(image.format(), QImage::Format_Indexed8);
        ASSERT_EQ(image.size(), QSize(4, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(image.pixelIndex(x, y), index(x, y));
                const RGBQUAD& c = dib.info.bmiColors[index(x, y)];
                EXPECT_EQ(image.color(index(x, y)), qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
            }
    }
}

TEST(ExportImageBmp, MaskedBitmapCarriesItsThreeMasksBeforeTheRows)
{
    lumo_test::TestFolder folder("lumo-export");
    SDib dib;
    dib.info.bmiHeader = {40, 2, 1, 1, 16, BI_BITFIELDS, 4, 0, 0, 0, 0};
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    // With BI_BITFIELDS the masks sit where the palette would otherwise start.
    std::memcpy(dib.info.bmiColors, masks, sizeof masks);
    // 16-bit pixels with the low byte first: 0xF800 is pure red and 0x001F pure blue.
    dib.bits = {0x00, 0xF8, 0x1F, 0x00};   // red, blue
    const fs::path path = folder / "m.bmp";
    ASSERT_EQ(CExportImage::WriteDIB(dib.bits, dib.info, path), 1);
    const Bytes b = ReadAll(path);
    ASSERT_EQ(b.size(), 14u + 40u + 12u + 4u);
    // The 12 bytes of masks count towards the pixel offset, 14 + 40 + 12 = 66. Without them a
    // reader would take the masks for pixels.
    EXPECT_EQ(U32(b, 10), 66u);
    EXPECT_EQ(U32(b, 2), 70u);
    const QImage image = ReadImage(path);
    ASSERT_EQ(image.size(), QSize(2, 1));
    // Qt's reader leaves the bits below a mask's width 0.
    EXPECT_EQ(image.pixel(0, 0), qRgb(0xF8, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0xF8));
}

TEST(ExportImageBmp, TrueColourBitmapAnnouncesNoColourTable)
{
    lumo_test::TestFolder folder("lumo-export");
    SDib dib = MakeDib(2, 1, 24, Pattern);
    // Claims seven colours that a 24-bit file doesn't carry. The writer has to put 0 into the
    // count field at 46 and leave the offset at 54, or readers would skip 28 bytes of pixels.
    dib.info.bmiHeader.biClrUsed = 7;
    const fs::path path = folder / "t.bmp";
    ASSERT_EQ(CExportImage::WriteDIB(dib.bits, dib.info, path), 1);
    const Bytes b = ReadAll(path);
    ASSERT_EQ(b.size(), 54u + 8u);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 46), 0u);
    const QImage image = ReadImage(path);
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixel(1, 0), qRgb(Pattern(1, 0).r, Pattern(1, 0).g, Pattern(1, 0).b));
}

TEST(ExportImageEncoded, PngAndJpegOfARampOpenWithTheirColours)
{
    lumo_test::TestFolder folder("lumo-export");
    // A smooth ramp, so that the JPEG encoder's loss stays small.
    SDib dib = MakeIndexed(16, 16, [](int x, int y) { return static_cast<uint8_t>(8 * (x + y)); });
    for (int i = 0; i < 256; ++i)
        dib.info.bmiColors[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i / 2 + 60), static_cast<BYTE>(255 - i / 2), 0};
    struct SCase {
        const wchar_t* mime;
        const char* name;
        // Largest difference allowed in one channel: 0 for PNG, which is lossless, and 8 for JPEG,
        // which is not.
        int tolerance;
    };
    for (const SCase c : {SCase{L"image/png", "r.png", 0}, SCase{L"image/jpeg", "r.jpg", 8}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        ASSERT_EQ(CExportImage::WriteEncodedFile(dib.bits, dib.info, path, c.mime), 1);
        const QImage image = ReadImage(path);
        ASSERT_EQ(image.size(), QSize(16, 16));
        int worst = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const RGBQUAD& e = dib.info.bmiColors[8 * (x + y)];
                const QRgb p = image.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(p) - e.rgbRed), std::abs(qGreen(p) - e.rgbGreen),
                                  std::abs(qBlue(p) - e.rgbBlue)});
            }
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(ExportImageRaw, RowsAsGivenWithoutHeaderOrPadding)
{
    lumo_test::TestFolder folder("lumo-export");
    BITMAPINFO info;
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 8;
    // 3 x 2 pixels of 8 bits need 6 bytes. The seventh must not reach the file, so the length has
    // to come from the header and not from the buffer.
    const Bytes rows = {1, 2, 3, 4, 5, 6, 99};
    const fs::path path = folder / "a.raw";
    ASSERT_EQ(CExportImage::WriteRAWFile(rows, info, path), 1);
    EXPECT_EQ(ReadAll(path), (Bytes{1, 2, 3, 4, 5, 6}));
    // One byte too few is refused before a file is created.
    EXPECT_EQ(CExportImage::WriteRAWFile(std::span(rows).first(5), info, folder / "short.raw"), 0);
    EXPECT_FALSE(fs::exists(folder / "short.raw"));

    // A bitmap's indexes top row first.
    QImage image(3, 2, QImage::Format_Indexed8);
    // Qt accepts only indexes within the colour table in setPixel, so the table has to exist
    // before the loop.
    image.setColorCount(256);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, static_cast<uint>(10 * y + x));
    ASSERT_EQ(CExportImage::WriteRAWFile(folder / "b.raw", image), 1);
    // Qt pads each 3-byte scan line to 4 bytes in memory; the file must hold the 6 pixel bytes
    // alone.
    EXPECT_EQ(ReadAll(folder / "b.raw"), (Bytes{0, 1, 2, 10, 11, 12}));
}

TEST(ExportImageConvert, DepthsConvertThroughPaletteMasksAndBytes)
{
    // 16 bits with masks 5-6-5 and, without, 5-5-5; the low bits filled from the top ones.
    SDib masked;
    masked.info.bmiHeader = {40, 3, 1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(masked.info.bmiColors, masks, sizeof masks);
    masked.bits = {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84, 0, 0};   // red, green, 10000 100000 10000
    BITMAPINFO converted;
    Bytes out = CExportImage::ConvertPixelData(masked.bits, masked.info, 24, converted);
    ASSERT_EQ(out.size(), 12u);
    // Repeating the top bits fills the low ones: 5-bit 16 becomes 128 + 4 = 0x84, and 6-bit 32
    // becomes 128 + 2 = 0x82. The output is in blue, green, red order; its 9 bytes are padded to
    // 12.
    EXPECT_EQ(Slice(out, 0, 9), (Bytes{0, 0, 0xFF, 0, 0xFF, 0, 0x84, 0x82, 0x84}));
    EXPECT_EQ(converted.bmiHeader.biBitCount, 24);
    EXPECT_EQ(converted.bmiHeader.biCompression, BI_RGB);
    EXPECT_EQ(converted.bmiHeader.biSizeImage, 12u);

    // The copy still carries the 5-6-5 masks in bmiColors, so the results below also show that
    // they are ignored once the compression is BI_RGB.
    SDib plain = masked;
    plain.info.bmiHeader.biCompression = BI_RGB;
    plain.bits = {0x00, 0x7C, 0xE0, 0x03, 0x10, 0x42, 0, 0};   // 5-5-5: red, green, 10000 10000 10000
    out = CExportImage::ConvertPixelData(plain.bits, plain.info, 32, converted);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out, (Bytes{0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0x84, 0x84, 0x84, 0}));

    const SDib indexed = MakeIndexed(2, 1, [](int x, int) { return static_cast<uint8_t>(x + 5); });
    out = CExportImage::ConvertPixelData(indexed.bits, indexed.info, 24, converted);
    const RGBQUAD c5 = indexed.info.bmiColors[5];
    const RGBQUAD c6 = indexed.info.bmiColors[6];
    EXPECT_EQ(out, (Bytes{c5.rgbBlue, c5.rgbGreen, c5.rgbRed, c6.rgbBlue, c6.rgbGreen, c6.rgbRed, 0, 0}));

    const SDib wide = MakeDib(1, 2, 32, [](int, int y) { return Rgb(static_cast<uint8_t>(y + 1), 7, 8); });
    out = CExportImage::ConvertPixelData(wide.bits, wide.info, 24, converted);
    EXPECT_EQ(out, (Bytes{8, 7, 2, 0, 8, 7, 1, 0}));   // bottom-up rows kept, padded to 4
    const SDib narrow = MakeDib(1, 1, 24, [](int, int) { return Rgb(1, 2, 3); });
    out = CExportImage::ConvertPixelData(narrow.bits, narrow.info, 32, converted);
    EXPECT_EQ(out, (Bytes{3, 2, 1, 0}));

    // A target of 8 bits is not supported, and input one byte short of its 8 is refused; both give
    // an empty result.
    EXPECT_TRUE(CExportImage::ConvertPixelData(narrow.bits, narrow.info, 8, converted).empty());
    EXPECT_TRUE(CExportImage::ConvertPixelData(std::span(wide.bits).first(7), wide.info, 24, converted).empty());
}

TEST(ExportImageFailure, UnwritableFolderShowsTheMessageAndKeepsTheOldFile)
{
    lumo_test::TestFolder folder("lumo-export");
    const fs::path inner = folder / "locked";
    fs::create_directory(inner);
    const Bytes old = {'o', 'l', 'd'};
    const SDib dib = MakeDib(3, 3, 32, Pattern);
    for (const int format : {1, 2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(format);
        const fs::path path = inner / ("old" + std::to_string(format));
        {
            // The temporary stream closes at the end of this statement, so the old content is on
            // disk before the folder becomes read-only.
            std::ofstream(path, std::ios::binary).write("old", 3);
        }
        ASSERT_TRUE(folder.MakeReadOnly(inner));
        // A new recorder for each format, so the count of one message belongs to this export
        // alone.
        RecordingDialogs dialogs;
        CExportImage writer;
        SDib input = format == 1 ? MakeIndexed(3, 3, [](int, int) { return uint8_t{1}; }) : dib;
        if (format == 5 || format == 7 || format == 8)
            input = MakeIndexed(3, 3, [](int x, int) { return static_cast<uint8_t>(x); });
        EXPECT_EQ(writer.Export(format, input.bits, &input.info, path), 0);
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        // The message must name the file, with the path put in place of the %s placeholder.
        EXPECT_NE(dialogs.Calls()[0].text.find(path.wstring()), std::wstring::npos);
        EXPECT_EQ(dialogs.Calls()[0].text.find(L"%s"), std::wstring::npos);
        // The next round creates its own old file in the same folder, so write access has to come
        // back first.
        folder.MakeWritable();
        EXPECT_EQ(ReadAll(path), old);
    }
}

TEST(ExportImageFailure, ExportConvertsIntoACopyAndFormatsWithoutWriterWriteNothing)
{
    lumo_test::TestFolder folder("lumo-export");
    RecordingDialogs dialogs;
    CExportImage writer;
    const SDib indexed = MakeIndexed(3, 2, [](int x, int y) { return static_cast<uint8_t>(x + 3 * y); });
    const Bytes before = indexed.bits;
    ASSERT_EQ(writer.Export(CExportImage::kFormatTiff, indexed.bits, &indexed.info, folder / "c.tif", 0, 0, 32), 1);
    // Export takes 8-bit pixels and is asked for 32 bits here; the caller's buffer must come out
    // of that unchanged.
    EXPECT_EQ(indexed.bits, before);
    const QImage image = ReadImage(folder / "c.tif");
    ASSERT_EQ(image.size(), QSize(3, 2));
    // Pixel (1, 1) has index 1 + 3 x 1 = 4.
    const RGBQUAD& e = indexed.info.bmiColors[4];
    EXPECT_EQ(image.pixel(1, 1), qRgb(e.rgbRed, e.rgbGreen, e.rgbBlue));
    // Unlike a failed write, a format number without a writer returns 0 quietly: no file and, as
    // checked at the end, no message.
    for (const int format : {0, 9, 10, 12}) {
        EXPECT_EQ(writer.Export(format, indexed.bits, &indexed.info, folder / "n.x"), 0);
        EXPECT_FALSE(fs::exists(folder / "n.x"));
    }
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(ExportImageBitmap, WritersTakeTheImageAWindowDrewInto)
{
    lumo_test::TestFolder folder("lumo-export");
    QImage drawn(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const CDibView::SRgb c = Pattern(x, y);
            drawn.setPixel(x, y, qRgb(c.r, c.g, c.b));
        }
    const std::unique_ptr<BITMAPINFO> info = CExportImage::CreateBitmapInfoStruct(drawn);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bmiHeader.biBitCount, 32);
    EXPECT_EQ(info->bmiHeader.biWidth, 5);
    // The height is positive, which in a bitmap header means rows stored bottom-up.
    EXPECT_EQ(info->bmiHeader.biHeight, 3);
    ASSERT_EQ(CExportImage::WriteTIFFFile(folder / "w.tif", drawn), 1);
    ASSERT_EQ(CExportImage::WriteDIB(folder / "w.bmp", drawn), 1);
    for (const char* name : {"w.tif", "w.bmp"}) {
        SCOPED_TRACE(name);
        const QImage back = ReadImage(folder / name);
        ASSERT_EQ(back.size(), QSize(5, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(back.pixel(x, y) & 0xFFFFFF, drawn.pixel(x, y) & 0xFFFFFF);
    }
    ASSERT_EQ(CExportImage::WriteSunRasterFile(folder / "w.ras", drawn), 1);
    // Each row is 5 x 3 = 15 bytes, padded to 16, behind the 32-byte header.
    EXPECT_EQ(ReadAll(folder / "w.ras").size(), 32u + 16u * 3u);
    ASSERT_EQ(CExportImage::WritePCXFile(folder / "w.pcx", drawn), 1);
    ASSERT_EQ(CExportImage::WriteEPSFile(folder / "w.eps", drawn, true), 1);
    CExportImage writer;
    RecordingDialogs dialogs;
    EXPECT_EQ(writer.Export(CExportImage::kFormatPng, CTBitmap(drawn), folder / "w.png"), 1);
    EXPECT_EQ(ReadImage(folder / "w.png").pixel(4, 2) & 0xFFFFFF, drawn.pixel(4, 2) & 0xFFFFFF);
    // A null image is reported as a failure through the return value.
    EXPECT_EQ(CExportImage::WriteTIFFFile(folder / "null.tif", QImage()), 0);
}
