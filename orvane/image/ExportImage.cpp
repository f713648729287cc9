/*
 * Encodes bitmaps into image files and lists the values of a page as text. Export checks the
 * request, changes the pixel depth if asked and lets WriteFormat pick the writer; a QImage is
 * first turned into a header and bits by BitsOf, except for RAW, which has its own path. Writers
 * that need colours read them through CDibView with the top row first, whatever order the bits are
 * stored in. The writers return 1 or 0 and show no message; that is left to Export and
 * ListDataPage. ListDataPage saves the text that MakeListing composes for the kind of page.
 */
#include "orvane/image/ExportImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>

#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/DIBImageUtil.h"
#include "platform/BinaryIO.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/Utility.h"
#include "zam/TBitmap.h"

namespace fs = std::filesystem;

namespace orvane_export_image {

// Takes the whole content in one call, so a writer has finished encoding before the target file is
// touched.
bool Save(const fs::path& path, std::span<const uint8_t> bytes)
{
    return platform::WriteFileAtomically(path, bytes);
}

bool Save(const fs::path& path, const std::string& text)
{
    return Save(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The Sun raster header is big-endian on every machine, so the bytes are taken by shifts and not
// copied from memory: 24 goes out as 00 00 00 18.
void WriteBigEndian(platform::BinaryWriter& out, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    out.WriteBytes(bytes, sizeof bytes);
}

// One plane row run-length encoded: runs of up to 62 equal bytes as (0xC0 | count, value); a single
// byte of 0xC0 or above needs the count form too, so it is not read as one.
void EncodePcxPlane(platform::BinaryWriter& out, std::span<const uint8_t> plane)
{
    for (size_t i = 0; i < plane.size();) {
        const uint8_t value = plane[i];
        size_t run = 1;
        // The count shares its byte with the two marker bits, so it has to stay below 64. A run
        // also stops at the end of the plane row and never reaches into the next one.
        while (i + run < plane.size() && plane[i + run] == value && run < 62)
            ++run;
        // The bytes 7 7 7 200 7 become C3 07, C1 C8, 07: a run, a single high byte in count form,
        // and a plain byte.
        if (run > 1 || value >= 0xC0)
            out.Write(static_cast<uint8_t>(0xC0 | run));
        out.Write(value);
        i += run;
    }
}

// The printed size in inches: 7.5 wide, at most 10 high.
struct SPrintSize {
    double width = 7.5;
    double height = 0.0;
};

// Keeps the proportions of the image; w divides, so it must not be 0. An image of 1000 by 500
// prints 7.5 by 3.75 inches. One of 500 by 1000 would be 15 high, so both sides shrink by two
// thirds to 5 by 10.
SPrintSize EpsPrintSize(int w, int h)
{
    SPrintSize size;
    size.height = 7.5 * h / w;
    if (size.height > 10.0) {
        const double scale = 10.0 / size.height;
        size.width *= scale;
        size.height *= scale;
    }
    return size;
}

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& text, uint8_t value)
{
    text.push_back(kHex[value >> 4]);
    text.push_back(kHex[value & 0x0F]);
}

// The pixels of a bitmap, top row first, as the writers read them.
std::optional<CDibView> View(std::span<const uint8_t> bits, const BITMAPINFO& info)
{
    return CDibView::Make(info, bits);
}

// An Indexed8 image of an 8-bit bitmap (its colour table), else a 32-bit one.
QImage ToImage(const CDibView& view, const BITMAPINFO& info)
{
    const bool indexed = view.Bits() == 8;
    QImage image(view.Width(), view.Height(), indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    // QImage is null when it cannot be allocated. The caller tests for that, so it is returned as
    // it is.
    if (image.isNull())
        return image;
    if (indexed) {
        QList<QRgb> table;
        // The whole table is copied, not just biClrUsed entries, so an index above that count
        // still finds its colour.
        for (const RGBQUAD& c : info.bmiColors)
            table.push_back(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
        image.setColorTable(table);
    }
    for (int y = 0; y < view.Height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < view.Width(); ++x) {
            if (indexed) {
                row[x] = view.Index(x, y);
            } else {
                const CDibView::SRgb c = view.Pixel(x, y);
                // Each pixel of an RGB32 scan line is one QRgb, so the row can be addressed by x
                // after the cast.
                reinterpret_cast<QRgb*>(row)[x] = qRgb(c.r, c.g, c.b);
            }
        }
    }
    return image;
}

// The index comes from the output preferences. 0 and unknown values give a tab.
const wchar_t* Delimiter(DWORD index)
{
    switch (index) {
    case 1:
        return L",";
    case 2:
        return L" ";
    case 3:
        return L"#";
    default:
        return L"\t";
    }
}

// Appends a line ending CR LF.
void Line(std::wstring& text, const std::wstring& line)
{
    text += line;
    text += L"\r\n";
}

// Writes eight significant digits with an exponent, so 1.5 becomes 1.5000000E+00. The # flag keeps
// the decimal point in every finite number.
std::wstring Value(double value)
{
    return platform::Format(L"%#.7E", value);
}

// Text wrapped at 70 characters: a break after a blank or comma in the second half of the line,
// continuation lines indented by two blanks.
void WrapText(std::wstring& text, const std::wstring& body)
{
    constexpr size_t kWidth = 70;
    size_t start = 0;
    // With <= an empty body still gives one blank line, and so does the empty rest after a final
    // line feed.
    while (start <= body.size()) {
        size_t end = body.find(L'\n', start);
        if (end == std::wstring::npos)
            end = body.size();
        std::wstring rest = body.substr(start, end - start);
        // Line adds its own CR LF, so the CR of a CR LF pair in the body is dropped first.
        if (!rest.empty() && rest.back() == L'\r')
            rest.pop_back();
        bool first = true;
        do {
            const std::wstring indent = first ? L"" : L"  ";
            // The indent counts towards the width: 70 characters fit on the first line, 68 on a
            // continuation line.
            const size_t room = kWidth - indent.size();
            if (rest.size() <= room) {
                Line(text, indent + rest);
                break;
            }
            size_t cut = room;
            // Looks backwards for the last break that fits, on a first line from position 70 down
            // to 36. The blank or comma stays at the end of the line. When none is found, cut
            // keeps its value and the word is split at the full width.
            for (size_t i = room; i > room / 2; --i) {
                if (rest[i - 1] == L' ' || rest[i - 1] == L',') {
                    cut = i;
                    break;
                }
            }
            Line(text, indent + rest.substr(0, cut));
            // rest was longer than room and cut is at most room, so some text is always left and
            // the loop ends through the break above.
            rest.erase(0, cut);
            first = false;
        } while (!rest.empty());
        if (end == body.size())
            break;
        start = end + 1;
    }
}

}  // namespace orvane_export_image


CExportImage::~CExportImage() = default;

// Describes the bits in the form GetBitmapBits produces: 8 bits for an indexed image, 32 for any
// other, bottom row first because the height is positive. The two belong together, and a change to
// the layout has to be made in both.
std::unique_ptr<BITMAPINFO> CExportImage::CreateBitmapInfoStruct(const QImage& bitmap)
{
    using namespace orvane_export_image;
    if (bitmap.isNull())
        return nullptr;
    auto info = std::make_unique<BITMAPINFO>();
    BITMAPINFOHEADER& header = info->bmiHeader;
    const bool indexed = bitmap.format() == QImage::Format_Indexed8;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = bitmap.width();
    header.biHeight = bitmap.height();
    header.biPlanes = 1;
    header.biBitCount = indexed ? 8 : 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(CDibView::Stride(bitmap.width(), header.biBitCount) *
                                            static_cast<size_t>(bitmap.height()));
    if (indexed) {
        const QList<QRgb> table = bitmap.colorTable();
        // The bitmap table is filled with 256 entries at most, and biClrUsed records how many were
        // set. QRgb is split up because the bitmap entry stores blue first.
        const size_t count = std::min<size_t>(static_cast<size_t>(table.size()), 256);
        for (size_t i = 0; i < count; ++i) {
            const QRgb c = table[static_cast<qsizetype>(i)];
            info->bmiColors[i] = {static_cast<BYTE>(qBlue(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qRed(c)), 0};
        }
        header.biClrUsed = static_cast<DWORD>(count);
    }
    return info;
}

std::vector<uint8_t> CExportImage::GetBitmapBits(const QImage& bitmap, const BITMAPINFO& info)
{
    using namespace orvane_export_image;
    const int bits = info.bmiHeader.biBitCount;
    // An empty result means failure. Only the two depths that CreateBitmapInfoStruct hands out are
    // accepted.
    if (bitmap.isNull() || (bits != 8 && bits != 32))
        return {};
    // The depth in info decides the format, not the image's own, so the bits match the header they
    // are stored with.
    const QImage image = bitmap.convertToFormat(bits == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const size_t stride = CDibView::Stride(image.width(), bits);
    // Only the pixel bytes of a row are copied. The padding up to the stride keeps the zeros the
    // vector was created with: at width 5 and 8 bits, 5 bytes are copied and 3 stay 0.
    const size_t rowBytes = static_cast<size_t>(image.width()) * static_cast<size_t>(bits / 8);
    std::vector<uint8_t> out(stride * static_cast<size_t>(image.height()));
    // QImage has its top row first and the bitmap its bottom row, so of three rows image row 0 is
    // stored as row 2.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.data() + static_cast<size_t>(image.height() - 1 - y) * stride, image.constScanLine(y), rowBytes);
    return out;
}

// Gives the same picture as 24 or 32 bits per pixel. An empty result means failure, and converted
// is assigned only on success, so the caller must test the result before using it.
std::vector<uint8_t> CExportImage::ConvertPixelData(std::span<const uint8_t> bits, const BITMAPINFO& info,
                                                    int bitsPerPixel, BITMAPINFO& converted)
{
    using namespace orvane_export_image;
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return {};
    const std::optional<CDibView> view = View(bits, info);
    if (!view || (view->Bits() != 8 && view->Bits() != 16 && view->Bits() != 24 && view->Bits() != 32))
        return {};
    const size_t stride = CDibView::Stride(view->Width(), bitsPerPixel);
    const size_t height = static_cast<size_t>(view->Height());
    std::vector<uint8_t> out(stride * height);
    const size_t step = static_cast<size_t>(bitsPerPixel / 8);
    // The view counts y from the top, while storage follows the sign of biHeight, which the new
    // header inherits. With a height of 3, y 0 is stored as row 2; with -3 it is stored as row 0.
    for (int y = 0; y < view->Height(); ++y) {
        // The copy keeps the row order of the original.
        const size_t stored = info.bmiHeader.biHeight > 0 ? height - 1 - static_cast<size_t>(y) : static_cast<size_t>(y);
        uint8_t* row = out.data() + stored * stride;
        for (int x = 0; x < view->Width(); ++x) {
            const CDibView::SRgb c = view->Pixel(x, y);
            uint8_t* p = row + static_cast<size_t>(x) * step;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            // The fourth byte of a 32-bit pixel carries no colour and is set to 0.
            if (step == 4)
                p[3] = 0;
        }
    }
    // The header is copied first and then corrected. Compression becomes BI_RGB because the new
    // pixels are plain blue, green, red, whatever masks the source used.
    converted = info;
    converted.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
    converted.bmiHeader.biSizeImage = static_cast<DWORD>(out.size());
    converted.bmiHeader.biCompression = BI_RGB;
    return out;
}

// Writes the bytes as they come, with no header, no reordering and no removal of padding. The
// caller must supply rows without padding in the order wanted in the file.
int CExportImage::WriteRAWFile(std::span<const uint8_t> bits, const BITMAPINFO& info, const fs::path& path)
{
    using namespace orvane_export_image;
    const BITMAPINFOHEADER& header = info.bmiHeader;
    if (header.biWidth < 1 || header.biHeight == 0 || (header.biBitCount != 8 && header.biBitCount != 24))
        return 0;
    // The height is widened before its sign is changed, since the lowest 32-bit value has no
    // positive counterpart.
    const uint64_t rows = static_cast<uint64_t>(header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight);
    const uint64_t size = static_cast<uint64_t>(header.biWidth) * (header.biBitCount / 8) * rows;
    // 100 by 50 pixels at 24 bits need 15000 bytes. Fewer in bits is a failure; bytes beyond that
    // are left out of the file.
    if (size > bits.size())
        return 0;
    return Save(path, bits.first(static_cast<size_t>(size))) ? 1 : 0;
}

int CExportImage::WritePCXFile(std::span<const uint8_t> bits, const BITMAPINFO& info, const fs::path& path)
{
    using namespace orvane_export_image;
    const std::optional<CDibView> view = View(bits, info);
    // PCX keeps its sizes in 16-bit fields, so anything larger is refused before the casts below
    // could cut it off.
    if (!view || view->Width() > 0xFFFF || view->Height() > 0xFFFF)
        return 0;
    const int w = view->Width();
    const int h = view->Height();
    // Every plane row is as long as bytes per line: an odd width gets a 0 byte.
    const size_t bytesPerLine = (static_cast<size_t>(w) + 1) & ~size_t{1};
    platform::BinaryWriter out;
    // The header opens with the PCX signature, the version, the run-length flag and 8 bits per
    // sample in each plane.
    out.Write(uint8_t{10});
    out.Write(uint8_t{5});
    out.Write(uint8_t{1});
    out.Write(uint8_t{8});
    // The window corners are inclusive, hence w - 1 and h - 1; the last two values are the
    // resolution.
    for (const WORD v : {WORD{0}, WORD{0}, static_cast<WORD>(w - 1), static_cast<WORD>(h - 1), WORD{72}, WORD{72}})
        out.Write(v);
    out.WriteZeros(48 + 1);   // 16-colour map, reserved
    out.Write(uint8_t{3});
    for (const WORD v : {static_cast<WORD>(bytesPerLine), WORD{1}, WORD{1024}, WORD{768}})
        out.Write(v);
    // The header is always 128 bytes long. The fill is counted from what has been written, so a
    // field added above shortens it by itself.
    out.WriteZeros(128 - out.Size());
    std::vector<uint8_t> planes[3];
    for (auto& plane : planes)
        plane.assign(bytesPerLine, 0);
    // The plane buffers are reused from row to row. Only the first w bytes are overwritten, so the
    // extra byte of an odd width stays 0.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const CDibView::SRgb c = view->Pixel(x, y);
            planes[0][static_cast<size_t>(x)] = c.r;
            planes[1][static_cast<size_t>(x)] = c.g;
            planes[2][static_cast<size_t>(x)] = c.b;
        }
        // A row is stored as its red, green and blue planes in turn, each encoded by itself.
        for (const auto& plane : planes)
            EncodePcxPlane(out, plane);
    }
    return Save(path, out.Data()) ? 1 : 0;
}

int CExportImage::WriteTIFFFile(std::span<const uint8_t> bits, const BITMAPINFO& info, const fs::path& path)
{
    using namespace orvane_export_image;
    const std::optional<CDibView> view = View(bits, info);
    if (!view)
        return 0;
    constexpr WORD kShort = 3;
    constexpr WORD kLong = 4;
    constexpr WORD kRational = 5;
    constexpr uint32_t kRowsPerStrip = 8;
    // The position follows from what is written before it: 8 header bytes, 2 for the entry count,
    // 15 entries of 12 bytes and 4 for the next-directory offset make 194. The three 16-bit depths
    // take 6 more, which gives 200. Adding or removing an entry moves both constants.
    constexpr uint32_t kBitsAt = 194;
    constexpr uint32_t kStripOffsetsAt = 200;
    const uint32_t w = static_cast<uint32_t>(view->Width());
    const uint32_t h = static_cast<uint32_t>(view->Height());
    // Rounded up, so 20 rows make three strips of 8, 8 and 4 rows.
    const uint32_t strips = (h + kRowsPerStrip - 1) / kRowsPerStrip;
    // The offset table, the count table and two 8-byte resolutions follow each other. With three
    // strips the counts lie at 212, the resolutions at 224 and 232, and the pixels at 240. The
    // writes below must keep this order.
    const uint32_t countsAt = kStripOffsetsAt + 4 * strips;
    const uint32_t xResolutionAt = countsAt + 4 * strips;
    const uint32_t yResolutionAt = xResolutionAt + 8;
    const uint32_t dataAt = yResolutionAt + 8;
    const uint32_t rowBytes = 3 * w;
    // The last strip holds only the rows that are left. For 20 rows of 10 pixels the strips have
    // 240, 240 and 120 bytes.
    auto stripBytes = [&](uint32_t strip) { return std::min(kRowsPerStrip, h - strip * kRowsPerStrip) * rowBytes; };
    // A single value of four bytes lies in the entry itself.
    const bool inlineStrips = strips == 1;

    struct SEntry {
        WORD tag;
        WORD type;
        DWORD count;
        DWORD value;
    };
    // TIFF requires the entries in ascending tag order, so a new one has to go in at its place and
    // not at the end.
    const SEntry entries[] = {
        {254, kLong, 1, 0},
        {256, kLong, 1, w},
        {257, kLong, 1, h},
        {258, kShort, 3, kBitsAt},
        {259, kShort, 1, 1},
        {262, kShort, 1, 2},
        {273, kLong, strips, inlineStrips ? dataAt : kStripOffsetsAt},
        {274, kShort, 1, 1},
        {277, kShort, 1, 3},
        {278, kLong, 1, kRowsPerStrip},
        {279, kLong, strips, inlineStrips ? stripBytes(0) : countsAt},
        {282, kRational, 1, xResolutionAt},
        {283, kRational, 1, yResolutionAt},
        {284, kShort, 1, 1},
        {296, kShort, 1, 2},
    };
    platform::BinaryWriter out;
    out.WriteBytes("II", 2);
    out.Write(WORD{42});
    out.Write(DWORD{8});
    out.Write(static_cast<WORD>(std::size(entries)));
    for (const SEntry& e : entries) {
        out.Write(e.tag);
        out.Write(e.type);
        out.Write(e.count);
        out.Write(e.value);   // a SHORT value in the low half
    }
    // A zero offset says that no further image directory follows.
    out.Write(DWORD{0});
    for (const WORD v : {WORD{8}, WORD{8}, WORD{8}})
        out.Write(v);
    // Both strip tables are written even for a single strip, whose values already lie in the
    // entries. Leaving them out would move the pixels away from dataAt.
    uint32_t offset = dataAt;
    for (uint32_t s = 0; s < strips; ++s) {
        out.Write(DWORD{offset});
        offset += stripBytes(s);
    }
    for (uint32_t s = 0; s < strips; ++s)
        out.Write(DWORD{stripBytes(s)});
    // The horizontal and the vertical resolution, each a fraction of 72 over 1.
    for (int i = 0; i < 2; ++i) {
        out.Write(DWORD{72});
        out.Write(DWORD{1});
    }
    // The strips lie back to back and rows have no padding, so the pixels can be written in one
    // pass without regard to strip limits.
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const CDibView::SRgb c = view->Pixel(static_cast<int>(x), static_cast<int>(y));
            const uint8_t rgb[3] = {c.r, c.g, c.b};
            out.WriteBytes(rgb, 3);
        }
    }
    return Save(path, out.Data()) ? 1 : 0;
}

int CExportImage::WriteSunRasterFile(std::span<const uint8_t> bits, const BITMAPINFO& info, const fs::path& path)
{
    using namespace orvane_export_image;
    const std::optional<CDibView> view = View(bits, info);
    if (!view)
        return 0;
    const uint32_t w = static_cast<uint32_t>(view->Width());
    const uint32_t h = static_cast<uint32_t>(view->Height());
    // Sun raster rows have an even number of bytes: 5 pixels take 15 bytes and are stored as 16.
    const uint32_t rowBytes = (3 * w + 1) & ~uint32_t{1};
    platform::BinaryWriter out;
    // The data length in the header includes the padding, so it has to use the same rowBytes as
    // the loop below.
    for (const uint32_t v : {0x59A66A95u, w, h, 24u, rowBytes * h, 1u, 0u, 0u})
        WriteBigEndian(out, v);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const CDibView::SRgb c = view->Pixel(static_cast<int>(x), static_cast<int>(y));
            // The header announces the standard raster type, which stores blue first.
            const uint8_t bgr[3] = {c.b, c.g, c.r};
            out.WriteBytes(bgr, 3);
        }
        out.WriteZeros(rowBytes - 3 * w);
    }
    return Save(path, out.Data()) ? 1 : 0;
}

int CExportImage::WriteEPSFile(std::span<const uint8_t> bits, const BITMAPINFO& info, const fs::path& path,
                               bool colour)
{
    using namespace orvane_export_image;
    const std::optional<CDibView> view = View(bits, info);
    if (!view)
        return 0;
    const int w = view->Width();
    const int h = view->Height();
    // Used twice, for the placement in the program text and for the bounding box in the trailer,
    // so the two agree.
    const SPrintSize printed = EpsPrintSize(w, h);
    std::wstring date;
    CUtility().GetDate(date);
    std::string text = platform::Format(
        "%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: (atend)\n%%%%Orientation: (atend)\n%%%%Creator: Orvane v1.0\n"
        "%%%%Title: Orvane Output\n%%%%Creation Date: %s\n%%%%End Comments\n",
        platform::ToUtf8(date).c_str());
    // The data comes top row first while PostScript counts upwards, so the image matrix has a
    // negative height and starts at h. The origin is moved so that the top edge lies at 10.5
    // inches: an image 3.75 inches high starts at 6.75.
    text += platform::Format("/inch { 72 mul } def\n\n/picstr 24 string def\n/image_out\n  { %d %d 8 [ %d 0 0 %d 0 %d ]\n"
                             "    { currentfile picstr readhexstring pop }\n  false 3 colorimage\n  } def\n\n"
                             "%.2f inch %.2f inch translate\n%.2f inch %.2f inch scale\n\nimage_out\n",
                             w, h, w, -h, h, 0.5, 10.5 - printed.height, printed.width, printed.height);
    // Six digits per pixel plus an allowance for line breaks and the trailer. This only saves
    // reallocations; a wrong estimate would not change the text.
    text.reserve(text.size() + static_cast<size_t>(w) * static_cast<size_t>(h) * 6 * 68 / 66 + 256);
    size_t pixels = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const CDibView::SRgb c = view->Pixel(x, y);
            if (colour) {
                AppendHex(text, c.r);
                AppendHex(text, c.g);
                AppendHex(text, c.b);
            } else {
                // The sum is formed as an int, so three times 255 does not wrap. The grey goes out
                // three times because the program text always asks colorimage for three
                // components.
                const uint8_t grey = static_cast<uint8_t>((c.b + c.g + c.r) / 3);
                for (int i = 0; i < 3; ++i)
                    AppendHex(text, grey);
            }
            // Eleven pixels make a line of 66 digits. readhexstring skips the line breaks, so they
            // do not count as data.
            if (++pixels % 11 == 0)
                text.push_back('\n');
        }
    }
    // picstr reads 48 digits at a time: the data must fill its last read, or it eats the trailer.
    const size_t digits = pixels * 6;
    text.append((48 - digits % 48) % 48, '0');
    // The box of the image where it is placed: from half an inch left and the top at 10.5 inches.
    text += platform::Format("\nshowpage\n%%%%Trailer\n%%%%BoundingBox: %d %d %d %d\n%%%%Orientation: Portrait\n%%%%EOF\n",
                             36, static_cast<int>((10.5 - printed.height) * 72), static_cast<int>((0.5 + printed.width) * 72),
                             756);
    return Save(path, text) ? 1 : 0;
}

// Stores the rows as they are, with their padding and their order, and puts a file header in
// front. The view serves to check the bitmap and to give its stride; no pixel is converted.
int CExportImage::WriteDIB(std::span<const uint8_t> bits, const BITMAPINFO& info, const fs::path& path)
{
    using namespace orvane_export_image;
    const std::optional<CDibView> view = View(bits, info);
    if (!view)
        return 0;
    BITMAPINFOHEADER header = info.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    // Worked out from the stride, because uncompressed bitmaps may carry a 0 in this field and the
    // value also sets the number of bytes written below.
    header.biSizeImage = static_cast<DWORD>(view->RowStride() * static_cast<size_t>(view->Height()));
    size_t tableBytes = 0;
    if (header.biBitCount <= 8) {
        const DWORD entries = DWORD{1} << header.biBitCount;
        // Capped before DIBNumColors reads the header, so the table written is never based on more
        // colours than the depth can index: 256 at 8 bits.
        if (header.biClrUsed > entries)
            header.biClrUsed = entries;
        tableBytes = static_cast<size_t>(DIBImageUtil::DIBNumColors(header)) * sizeof(RGBQUAD);
    } else {
        header.biClrUsed = 0;   // no colour table: the header must not announce one
        // The three colour masks stand where the colour table would begin, so they are written
        // from bmiColors as well.
        if (header.biCompression == BI_BITFIELDS)
            tableBytes = 3 * sizeof(DWORD);
    }
    // Offset and size from what is written: headers, colour table or masks, rows.
    BITMAPFILEHEADER file;
    file.bfType = 0x4D42;
    // With 256 table entries the rows start at 14 + 40 + 1024 = 1078.
    file.bfOffBits = static_cast<DWORD>(sizeof file + sizeof header + tableBytes);
    file.bfSize = file.bfOffBits + header.biSizeImage;
    platform::BinaryWriter out;
    out.Write(file);
    out.Write(header);
    out.WriteBytes(info.bmiColors, tableBytes);
    out.WriteBytes(bits.data(), header.biSizeImage);
    return Save(path, out.Data()) ? 1 : 0;
}

int CExportImage::WriteEncodedFile(std::span<const uint8_t> bits, const BITMAPINFO& info, const fs::path& path,
                                   const wchar_t* mimeType)
{
    using namespace orvane_export_image;
    const std::optional<CDibView> view = View(bits, info);
    CLSID encoder;
    // A negative result means that no encoder was found for the type. encoder is used only after
    // this test.
    if (!view || GetEncoderClsid(mimeType, &encoder) < 0)
        return 0;
    // An 8-bit bitmap stays an indexed image with its colour table, so it reaches the encoder
    // without being widened to true colour.
    const QImage image = ToImage(*view, info);
    if (image.isNull())
        return 0;
    return CTBitmap(image).Save(path, encoder) != 0 ? 1 : 0;
}

namespace orvane_export_image {

// A bitmap's bits and header, as the bitmap forms of the writers take them.
struct SBitmapBits {
    std::unique_ptr<BITMAPINFO> info;
    std::vector<uint8_t> bits;
};

// info stays null for a null image. Callers have to test it before they touch the header or the
// bits.
SBitmapBits BitsOf(const QImage& bitmap)
{
    SBitmapBits out;
    out.info = CExportImage::CreateBitmapInfoStruct(bitmap);
    if (out.info != nullptr)
        out.bits = CExportImage::GetBitmapBits(bitmap, *out.info);
    return out;
}

}  // namespace orvane_export_image

int CExportImage::WriteRAWFile(const fs::path& path, const QImage& bitmap)
{
    using namespace orvane_export_image;
    if (bitmap.isNull())
        return 0;
    // Indexed images as their indexes, others as blue, green, red; rows top first, unpadded.
    const bool indexed = bitmap.format() == QImage::Format_Indexed8;
    // BGR888 gives three bytes per pixel with blue first, so the rows need no reordering of
    // channels.
    const QImage image = indexed ? bitmap : bitmap.convertToFormat(QImage::Format_BGR888);
    const size_t rowBytes = static_cast<size_t>(image.width()) * (indexed ? 1 : 3);
    // QImage pads its scan lines to four bytes, so the rows are copied one at a time without that
    // tail: 15 of 16 bytes for 5 pixels of three bytes.
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(rows.data() + static_cast<size_t>(y) * rowBytes, image.constScanLine(y), rowBytes);
    // Only the three fields the RAW writer reads are filled in.
    BITMAPINFO info;
    info.bmiHeader.biWidth = image.width();
    info.bmiHeader.biHeight = image.height();
    info.bmiHeader.biBitCount = indexed ? 8 : 24;
    return WriteRAWFile(rows, info, path);
}

// Like the other forms below that take a QImage, this converts the image once, passes it to the
// writer for bits and returns 0 for a null image without a message.
int CExportImage::WritePCXFile(const fs::path& path, const QImage& bitmap)
{
    using namespace orvane_export_image;
    const SBitmapBits b = BitsOf(bitmap);
    return b.info != nullptr ? WritePCXFile(b.bits, *b.info, path) : 0;
}

int CExportImage::WriteTIFFFile(const fs::path& path, const QImage& bitmap)
{
    using namespace orvane_export_image;
    const SBitmapBits b = BitsOf(bitmap);
    return b.info != nullptr ? WriteTIFFFile(b.bits, *b.info, path) : 0;
}

int CExportImage::WriteSunRasterFile(const fs::path& path, const QImage& bitmap)
{
    using namespace orvane_export_image;
    const SBitmapBits b = BitsOf(bitmap);
    return b.info != nullptr ? WriteSunRasterFile(b.bits, *b.info, path) : 0;
}

int CExportImage::WriteEPSFile(const fs::path& path, const QImage& bitmap, bool colour)
{
    using namespace orvane_export_image;
    const SBitmapBits b = BitsOf(bitmap);
    return b.info != nullptr ? WriteEPSFile(b.bits, *b.info, path, colour) : 0;
}

int CExportImage::WriteDIB(const fs::path& path, const QImage& bitmap)
{
    using namespace orvane_export_image;
    const SBitmapBits b = BitsOf(bitmap);
    return b.info != nullptr ? WriteDIB(b.bits, *b.info, path) : 0;
}

// Picks the writer by format and passes its result on unchanged. The text format has no case here,
// as it goes through ListDataPage; Sun raster has none either and needs a direct call to its
// writer.
int CExportImage::WriteFormat(int format, std::span<const uint8_t> bits, const BITMAPINFO& info, const fs::path& path)
{
    using namespace orvane_export_image;
    switch (format) {
    case kFormatRaw:
        return WriteRAWFile(bits, info, path);
    case kFormatPcx:
        return WritePCXFile(bits, info, path);
    case kFormatGreyEps:
        return WriteEPSFile(bits, info, path, false);
    case kFormatColorEps:
        return WriteEPSFile(bits, info, path, true);
    case kFormatBmp:
        return WriteDIB(bits, info, path);
    case kFormatTiff:
        return WriteTIFFFile(bits, info, path);
    case kFormatPng:
        return WriteEncodedFile(bits, info, path, L"image/png");
    case kFormatJpeg:
        return WriteEncodedFile(bits, info, path, L"image/jpeg");
    default:
        return 0;
    }
}

// The string resource serves as the format, so it must hold one placeholder for a wide string, the
// path.
void CExportImage::ShowWriteFailed(const fs::path& path) const
{
    using namespace orvane_export_image;
    const CLoadString format(kWriteFailedStringId);
    GetUserDialogs().MessageBox(m_pOwner, platform::Format(format.GetResourceString(), path.wstring().c_str()), L"",
                                MB_OK | MB_ICONEXCLAMATION);
}

// Returns 1 when a file was written. A missing header or an unknown format gives 0 silently; any
// later failure also shows a message, so callers need not report it again.
int CExportImage::Export(int format, std::span<const uint8_t> bits, const BITMAPINFO* pInfo, const fs::path& path,
                         int width, int height, int bitsPerPixel)
{
    using namespace orvane_export_image;
    if (pInfo == nullptr)
        return 0;
    const bool known = (format >= kFormatRaw && format <= kFormatJpeg);
    if (!known)
        return 0;   // nothing is written for other formats
    try {
        BITMAPINFO info = *pInfo;
        // A size other than 0 replaces the one in the header. The pixels are not scaled, so it
        // must fit the layout of bits.
        if (width != 0)
            info.bmiHeader.biWidth = width;
        if (height != 0)
            info.bmiHeader.biHeight = height;
        // Declared outside the condition below because source points into it until the writer has
        // returned.
        std::vector<uint8_t> converted;
        std::span<const uint8_t> source = bits;
        // Conversion is left out when no depth is asked for or the bitmap already has it. RAW is
        // never converted, so its indexes reach the file unchanged.
        if (bitsPerPixel != 0 && bitsPerPixel != info.bmiHeader.biBitCount && format != kFormatRaw) {
            BITMAPINFO convertedInfo;
            converted = ConvertPixelData(bits, info, bitsPerPixel, convertedInfo);
            if (converted.empty()) {
                ShowWriteFailed(path);
                return 0;
            }
            info = convertedInfo;
            source = converted;
        }
        const int written = WriteFormat(format, source, info, path);
        if (written == 0)
            ShowWriteFailed(path);
        return written;
    } catch (const std::exception&) {
        // Exceptions, such as a failed allocation while the file is built in memory, end here as a
        // message and a 0.
        GetUserDialogs().MessageBox(m_pOwner, L"Export Failed", L"", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
}

int CExportImage::Export(int format, const QImage& bitmap, const fs::path& path, int width, int height,
                         int bitsPerPixel)
{
    using namespace orvane_export_image;
    // BitsOf would give a true-colour image as padded 32-bit rows with the bottom first, a depth
    // the RAW writer refuses. RAW therefore takes the form for a QImage, and width, height and
    // bitsPerPixel have no effect on it.
    if (format == kFormatRaw) {
        const int written = WriteRAWFile(path, bitmap);
        if (written == 0)
            ShowWriteFailed(path);
        return written;
    }
    const SBitmapBits b = BitsOf(bitmap);
    if (b.info == nullptr) {
        ShowWriteFailed(path);
        return 0;
    }
    // From here the other Export shows the messages, so none is added for its result.
    return Export(format, b.bits, b.info.get(), path, width, height, bitsPerPixel);
}

namespace orvane_export_image {

std::wstring Slashes(std::wstring text)
{
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return text;
}

void ListHeader(std::wstring& text, CKyvPage& page)
{
    CUtility utility;
    std::wstring date;
    std::wstring time;
    utility.GetDate(date);
    utility.GetTime(time);
    std::wstring label, path, pageDate, pageTime, setpointUnit, system, session, user;
    page.GetLabel(label);
    page.GetPath(path);
    page.GetDate(pageDate);
    page.GetTime(pageTime);
    page.GetSetpointUnits(setpointUnit);
    page.GetSystemText(system);
    page.GetSessionText(session);
    page.GetUserText(user);
    Line(text, L"Ascii Data Listing");
    Line(text, L"");
    Line(text, platform::Format(L"Data listed on %s %s", date.c_str(), time.c_str()));
    // A page without a path is named by its label instead. The date and time here are the page's
    // own, those in the line before are the time of listing.
    Line(text, platform::Format(L"file %s, %s %s", Slashes(path.empty() ? label : path).c_str(), pageDate.c_str(),
                                pageTime.c_str()));
    const std::wstring bias = utility.PhysUnit(page.GetBias(), L"V", -1, 2);
    const std::wstring current = utility.PhysUnit(page.GetCurrent(), setpointUnit, -1, 2);
    Line(text, platform::Format(L"\t%s bias %s, current %s", label.c_str(), bias.c_str(), current.c_str()));
    Line(text, platform::Format(L"\t%s; %s; %s", system.c_str(), session.c_str(), user.c_str()));
}

// The listed rectangle, clipped to the page; false when nothing of it lies on the page.
bool ClipListing(const tagRECT_SIZE& rc, int& left, int& top, int& right, int& bottom)
{
    // Clips in place, so the caller sees the new limits even when the result is false. On a page
    // 512 wide, columns -5 to 999 become 0 to 511.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, rc.width - 1);
    bottom = std::min(bottom, rc.height - 1);
    return left <= right && top <= bottom;
}

// Value i of a curve page: the floats when it holds them, else the scaled integers.
std::optional<double> CurveValue(CKyvPage& page, size_t i)
{
    // The pointer alone does not tell how many floats there are, so the length is taken from the
    // line page that holds them. Floats in a page of another type give no value.
    if (const float* floats = page.GetFloatDataPtr(); floats != nullptr) {
        const auto* lines = dynamic_cast<CLineDataPage*>(&page);
        if (lines != nullptr && i < lines->m_pFloatData.size())
            return floats[i];
        return std::nullopt;
    }
    const int32_t* data = page.GetPageData();
    if (data == nullptr || i >= page.GetPageDataHeld())
        return std::nullopt;
    // With offset 1 and scale 0.5, a stored 4 stands for 3.
    return page.GetZOffset() + static_cast<double>(page.GetZScale()) * data[i];
}

void ListImage(std::wstring& text, CKyvPage& page, const wchar_t* delimiter, bool headings, int left, int top,
               int right, int bottom)
{
    CUtility utility;
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    std::wstring xUnits, yUnits, zUnits, label;
    page.GetXUnits(xUnits);
    page.GetYUnits(yUnits);
    page.GetZUnits(zUnits);
    page.GetLabel(label);
    // Clipped before the line below is written, so that line names the range really listed.
    const bool any = ClipListing(rc, left, top, right, bottom);
    Line(text, platform::Format(L"page size %d by %d pixels, listing (%d,%d) to (%d,%d)", rc.width, rc.height, left,
                                top, right, bottom));
    // A scale may be negative when an axis runs backwards; the printed dimension is its length
    // without the sign.
    const std::wstring width = utility.PhysUnit(std::fabs(page.GetXScale()) * rc.width, xUnits, 1, 2);
    const std::wstring height = utility.PhysUnit(std::fabs(page.GetYScale()) * rc.height, yUnits, 1, 2);
    Line(text, platform::Format(L"page dimensions %s by %s", width.c_str(), height.c_str()));
    text += platform::Format(L"\r\nImage data: %s [%s]\r\n\r\n", label.c_str(), zUnits.c_str());
    if (headings)
        Line(text, platform::Format(L"DATA TABLE %d", 1));
    const int32_t* data = page.GetPageData();
    // The headings are already in the text at this point, so a page without data still gives a
    // listing with its description.
    if (!any || data == nullptr)
        return;
    const double offset = page.GetZOffset();
    const double scale = page.GetZScale();
    for (int y = top; y <= bottom; ++y) {
        std::wstring row = platform::Format(L"%10d", y);
        for (int x = left; x <= right; ++x) {
            // The values are stored row by row: at width 512, the one at column 3 of row 2 has
            // index 1027.
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(rc.width) + static_cast<size_t>(x);
            // Ends the row where the held data ends. Rows after that point carry just their
            // number.
            if (i >= page.GetPageDataHeld())
                break;
            row += delimiter;
            row += Value(offset + scale * data[i]);
        }
        Line(text, row);
    }
}

void ListCurves(std::wstring& text, CKyvPage& page, int kind, const wchar_t* delimiter, bool headings)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    std::wstring label, xUnits, zUnits, xLabel, yLabel;
    page.GetLabel(label);
    page.GetXUnits(xUnits);
    page.GetZUnits(zUnits);
    page.GetXLabel(xLabel);
    page.GetYLabel(yLabel);
    // A negative size counts as 0, which leaves the loops empty and keeps it out of the unsigned
    // index below.
    const int points = std::max(rc.width, 0);
    const int lines = std::max(rc.height, 0);
    // The two kinds differ only in these opening lines; the table after them is the same.
    if (kind == CExportImage::kListLine) {
        Line(text, platform::Format(L"page %d of %d has %d lines of %d points", 1, 1, lines, points));
        Line(text, label);
        Line(text, platform::Format(L"X axis %s [%s]", xLabel.c_str(), xUnits.c_str()));
        Line(text, platform::Format(L"Y axis %s [%s]", yLabel.c_str(), zUnits.c_str()));
        Line(text, L"raw data");
    } else {
        Line(text, platform::Format(L"%d lines of %d points, x units %s y units %s", lines, points, xUnits.c_str(),
                                    zUnits.c_str()));
        Line(text, label);
        Line(text, L"raw data");
    }
    if (headings)
        Line(text, platform::Format(L"DATA TABLE %d", 1));
    std::wstring columns;
    // Each curve gets an x and a y column. Two curves in nm and A are headed 1x nm, y1 A, 2x nm,
    // y2 A, with the delimiter between them.
    for (int l = 0; l < lines; ++l) {
        if (l > 0)
            columns += delimiter;
        columns += platform::Format(L"%dx %s", l + 1, xUnits.c_str());
        columns += delimiter;
        columns += platform::Format(L"y%d %s", l + 1, zUnits.c_str());
    }
    Line(text, columns);
    // One text row per point, with x repeated for every curve to match the column pairs.
    for (int p = 0; p < points; ++p) {
        std::wstring row;
        const double x = page.GetXOffset() + static_cast<double>(page.GetXScale()) * p;
        for (int l = 0; l < lines; ++l) {
            // Values are stored curve after curve: with 100 points each, point 5 of the second
            // curve is value 105.
            const std::optional<double> y =
                CurveValue(page, static_cast<size_t>(l) * static_cast<size_t>(points) + static_cast<size_t>(p));
            if (!y)
                break;
            if (l > 0)
                row += delimiter;
            row += Value(x);
            row += delimiter;
            row += Value(*y);
        }
        Line(text, row);
    }
}

// A text page holds its characters as its values, up to the first 0.
void ListText(std::wstring& text, CKyvPage& page)
{
    std::wstring body;
    const int32_t* data = page.GetPageData();
    // Null data gives an empty body. Negative values and those above the last Unicode code point
    // become a question mark, so one bad value does not end the text.
    for (size_t i = 0; data != nullptr && i < page.GetPageDataHeld() && data[i] != 0; ++i)
        body.push_back(data[i] > 0 && data[i] <= 0x10FFFF ? static_cast<wchar_t>(data[i]) : L'?');
    WrapText(text, body);
}

}  // namespace orvane_export_image

// Composes the listing in memory from the output preferences. The rectangle limits only image
// listings; curves and text are listed in full.
std::string CExportImage::MakeListing(CKyvPage& page, int kind, int left, int top, int right, int bottom)
{
    using namespace orvane_export_image;
    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    const wchar_t* delimiter = Delimiter(output.GetSeparatorIndex());
    const bool headings = output.GetColumnHeading() != 0;
    std::wstring text;
    if (output.GetHeaderSuppression() == 0)
        ListHeader(text, page);
    switch (kind) {
    case kListImage:
        ListImage(text, page, delimiter, headings, left, top, right, bottom);
        break;
    case kListLine:
    case kListSpectra:
        ListCurves(text, page, kind, delimiter, headings);
        break;
    case kListText:
        ListText(text, page);
        break;
    default:
        break;
    }
    // Converted as the last step, so the text is put together and wrapped in wide characters and
    // only the file is in the single-byte code page.
    return platform::ToWindows1252(text);
}

int CExportImage::ListDataPage(CKyvPage* pPage, int kind, const fs::path& path, int left, int top, int right,
                               int bottom)
{
    using namespace orvane_export_image;
    if (pPage == nullptr)
        return 0;
    try {
        // The listing is complete before Save is called, so an exception while composing it leaves
        // the target file alone.
        if (!Save(path, MakeListing(*pPage, kind, left, top, right, bottom))) {
            ShowWriteFailed(path);
            return 0;
        }
        return 1;
    } catch (const std::exception&) {
        GetUserDialogs().MessageBox(m_pOwner, L"Export Failed", L"", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
}
