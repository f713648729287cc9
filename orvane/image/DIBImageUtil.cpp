/*
 * Converts images to packed bitmaps, packed bitmaps to BMP file images, and those back to images.
 * DDBToDIB writes header, colour table and padded rows; DIBToBuffer puts a file header in front;
 * DibBufferToBitmap parses the result and reads its pixels through a CDibView. CDibView::Make does
 * the size checks once, and Row, Index and Pixel rely on them without testing their coordinates. A
 * view copies its colours but only refers to the pixel bytes, so those must outlive it. Only
 * DIBToBuffer uses state of the object, the buffer it returns a pointer into.
 */
#include "orvane/image/DIBImageUtil.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/BinaryIO.h"
#include "zam/TBitmap.h"
#include "zam/TGraphics.h"

namespace orvane_dib_image_util {

// Stored low byte first, so 0x42, the letter B, leads the file.
constexpr WORD kBmType = 0x4D42;   // "BM"
constexpr uint32_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
// Larger images are refused before anything is allocated for them.
constexpr int64_t kMaxPixels = int64_t{1} << 28;
// 65536 for width and height alike. As the height is tested against it before its sign is dropped,
// negating the most negative 32-bit value cannot happen.
constexpr int kMaxSide = 1 << 16;

bool IsPaletteDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8;
}

bool IsKnownDepth(int bits)
{
    return IsPaletteDepth(bits) || bits == 16 || bits == 24 || bits == 32;
}

// The mask's channel value scaled to 8 bits: its top bit moved onto bit 7, the bits below the
// mask's width filled from its top bits.
uint8_t ScaleMasked(uint32_t value, uint32_t mask)
{
    // Without this a zero mask would give top = -1 and a meaningless shift. A channel with no mask
    // reads as 0.
    if (mask == 0)
        return 0;
    // For mask 0x7C00 top is 14 and width 5, so the value 0x4000 moves down 7 places to 0x80. The
    // fill then adds 0x80 >> 5 and gives 0x84. A full 0x7C00 becomes 0xF8 and then 0xFF, so the
    // brightest value reaches 255.
    const int top = 31 - std::countl_zero(mask);
    const int width = std::popcount(mask);
    uint32_t v = value & mask;
    v = top >= 7 ? v >> (top - 7) : v << (7 - top);
    v &= 0xFF;
    // Each pass doubles the number of valid bits. A set one-bit channel goes from 0x80 to 0xC0,
    // 0xF0 and 0xFF.
    for (int filled = std::min(width, 8); filled > 0 && filled < 8; filled *= 2)
        v |= v >> filled;
    return static_cast<uint8_t>(v);
}

// Pads the table with black to 256 entries, so that any byte stored as a pixel index has a colour.
// A table of 16 colours gets 240 black ones.
QList<QRgb> ColourTable(const std::vector<RGBQUAD>& colours)
{
    QList<QRgb> table;
    table.reserve(256);
    for (const RGBQUAD& c : colours)
        table.push_back(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    while (table.size() < 256)
        table.push_back(qRgb(0, 0, 0));
    return table;
}

}  // namespace orvane_dib_image_util

size_t CDibView::Stride(int64_t width, int bits)
{
    if (width < 0 || bits < 1)
        return 0;
    // Rounds the row up to whole 32-bit units. Three pixels of 24 bits are 72 bits, (72 + 31) / 32
    // is 3, so the stride is 12 bytes: 9 of pixels and 3 of padding.
    const uint64_t stride = ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) / 32) * 4;
    return stride > 0xFFFFFFFFull ? 0 : static_cast<size_t>(stride);
}

std::optional<CDibView> CDibView::Make(const BITMAPINFOHEADER& header, std::span<const RGBQUAD> colours,
                                       std::span<const DWORD> masks, std::span<const uint8_t> bits)
{
    using namespace orvane_dib_image_util;
    const int depth = header.biBitCount;
    if (!IsKnownDepth(depth) || header.biWidth < 1 || header.biHeight == 0 || header.biWidth > kMaxSide ||
        header.biHeight < -kMaxSide || header.biHeight > kMaxSide)
        return std::nullopt;
    const bool masked = header.biCompression == BI_BITFIELDS;
    // Masks are accepted only for 16 and 32 bits. Other compressions are refused because Row needs
    // rows of one fixed length.
    if (header.biCompression != BI_RGB && !(masked && (depth == 16 || depth == 32)))
        return std::nullopt;
    if (masked && masks.size() < 3)
        return std::nullopt;
    CDibView view;
    view.m_nWidth = header.biWidth;
    view.m_nHeight = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // A positive height means the bottom row is stored first, a negative one the top row.
    view.m_bBottomUp = header.biHeight > 0;
    view.m_nBits = depth;
    view.m_nStride = Stride(view.m_nWidth, depth);
    // Two sides within kMaxSide can still make 2^32 pixels, so the product is tested as well, in
    // 64 bits. The second test must come before bits.first, which may not be asked for more bytes
    // than the span has. The last row counts with its padding: 3 x 2 pixels of 24 bits need 24
    // bytes.
    if (int64_t{view.m_nWidth} * view.m_nHeight > kMaxPixels ||
        static_cast<uint64_t>(view.m_nStride) * static_cast<uint64_t>(view.m_nHeight) > bits.size())
        return std::nullopt;
    view.m_bits = bits.first(view.m_nStride * static_cast<size_t>(view.m_nHeight));
    if (IsPaletteDepth(depth)) {
        const size_t entries = size_t{1} << depth;
        view.m_colours.assign(colours.begin(), colours.begin() + static_cast<ptrdiff_t>(std::min(entries, colours.size())));
        // A full table of 2^bits entries lets Pixel use any index the bits can hold without a
        // range test.
        view.m_colours.resize(entries);
    }
    if (masked) {
        view.m_bMasks = true;
        std::copy_n(masks.begin(), 3, view.m_masks);
    } else if (depth == 16) {
        // Uncompressed 16-bit pixels hold five bits each of red, green and blue, with the top bit
        // unused. Setting these masks here lets Pixel treat both kinds of 16-bit bitmap alike.
        view.m_bMasks = true;
        view.m_masks[0] = 0x7C00;
        view.m_masks[1] = 0x03E0;
        view.m_masks[2] = 0x001F;
    }
    return view;
}

std::optional<CDibView> CDibView::Make(const BITMAPINFO& info, std::span<const uint8_t> bits)
{
    DWORD masks[3];
    // The same bytes are passed on both as colours and as masks; the other Make looks at the masks
    // only when the header says BI_BITFIELDS.
    std::memcpy(masks, info.bmiColors, sizeof masks);
    return Make(info.bmiHeader, info.bmiColors, masks, bits);
}

const uint8_t* CDibView::Row(int y) const
{
    // In a bottom-up bitmap of 3 rows, y = 0 is stored row 2. The caller must keep y between 0 and
    // the height less one.
    const int stored = m_bBottomUp ? m_nHeight - 1 - y : y;
    return m_bits.data() + static_cast<size_t>(stored) * m_nStride;
}

uint8_t CDibView::Index(int x, int y) const
{
    const uint8_t* row = Row(y);
    switch (m_nBits) {
    case 8:
        return row[x];
    case 4:
        // The left pixel of a pair is in the high four bits: x = 4 reads the high half of byte 2,
        // x = 5 the low half.
        return static_cast<uint8_t>((row[x / 2] >> ((x % 2) != 0 ? 0 : 4)) & 0x0F);
    case 1:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        return static_cast<uint8_t>((row[x / 8] >> (7 - x % 8)) & 1);
    default:
        return 0;
    }
}

uint8_t CDibView::MaskedChannel(uint32_t value, int channel) const
{
    return orvane_dib_image_util::ScaleMasked(value, m_masks[channel]);
}

CDibView::SRgb CDibView::Pixel(int x, int y) const
{
    const uint8_t* row = Row(y);
    switch (m_nBits) {
    case 1:
    case 4:
    case 8: {
        const RGBQUAD& c = m_colours[Index(x, y)];
        return {c.rgbRed, c.rgbGreen, c.rgbBlue};
    }
    case 16: {
        // Assembled low byte first, so the bytes 0x00 0x7C make 0x7C00, which is pure red under
        // the default masks.
        const uint32_t v = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
        return {MaskedChannel(v, 0), MaskedChannel(v, 1), MaskedChannel(v, 2)};
    }
    case 24: {
        const uint8_t* p = row + 3 * static_cast<size_t>(x);
        return {p[2], p[1], p[0]};
    }
    default: {
        const uint8_t* p = row + 4 * static_cast<size_t>(x);
        // Without masks the bytes are blue, green, red, and the fourth is ignored. With masks the
        // whole 32-bit value is needed, as a channel may lie anywhere in it.
        if (!m_bMasks)
            return {p[2], p[1], p[0]};
        const uint32_t v = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
        return {MaskedChannel(v, 0), MaskedChannel(v, 1), MaskedChannel(v, 2)};
    }
    }
}

DIBImageUtil::~DIBImageUtil() = default;

std::vector<uint8_t> DIBImageUtil::DDBToDIB(const QImage& bitmap, const std::vector<RGBQUAD>* palette,
                                            DWORD compression)
{
    if (bitmap.isNull() || compression == BI_BITFIELDS)
        return {};
    std::vector<RGBQUAD> colours;
    QImage image;
    int bits = 32;
    if (bitmap.format() == QImage::Format_Indexed8 || bitmap.format() == QImage::Format_Grayscale8) {
        bits = 8;
        image = bitmap.convertToFormat(QImage::Format_Indexed8);
        // A given palette replaces only the colours; the pixel indexes are written unchanged.
        // Entries past 256 are dropped, since a byte cannot address them.
        if (palette != nullptr) {
            colours.assign(palette->begin(), palette->begin() + static_cast<ptrdiff_t>(std::min<size_t>(palette->size(), 256)));
        } else {
            for (const QRgb c : image.colorTable())
                colours.push_back({static_cast<BYTE>(qBlue(c)), static_cast<BYTE>(qGreen(c)),
                                   static_cast<BYTE>(qRed(c)), 0});
            // An image without a colour table gets a grey ramp, index i becoming grey level i.
            if (colours.empty())
                for (int i = 0; i < 256; ++i)
                    colours.push_back({static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
        }
    } else if (bitmap.format() == QImage::Format_RGB888 || bitmap.format() == QImage::Format_BGR888) {
        bits = 24;
        image = bitmap.convertToFormat(QImage::Format_BGR888);   // bytes blue, green, red
    } else {
        image = bitmap.convertToFormat(bitmap.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    if (image.isNull())
        return {};
    const int width = image.width();
    const int height = image.height();
    const size_t stride = CDibView::Stride(width, bits);
    // The pixel bytes of a row without padding. Only these are copied from the scan line, and
    // zeros fill the rest up to the stride, so the output does not depend on QImage's own padding.
    const size_t rowBytes = (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8;
    BITMAPINFOHEADER header;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(height));
    header.biXPelsPerMeter = image.dotsPerMeterX();
    header.biYPelsPerMeter = image.dotsPerMeterY();
    header.biClrUsed = static_cast<DWORD>(colours.size());
    platform::BinaryWriter out;
    out.Write(header);
    out.WriteBytes(colours.data(), colours.size() * sizeof(RGBQUAD));
    // The header's positive height promises the bottom row first, so the rows are written from the
    // last to the first.
    for (int y = height - 1; y >= 0; --y) {
        out.WriteBytes(image.constScanLine(y), rowBytes);
        out.WriteZeros(stride - rowBytes);
    }
    return out.Take();
}

int DIBImageUtil::DIBNumColors(const BITMAPINFOHEADER& header)
{
    if (header.biClrUsed != 0)
        return static_cast<int>(std::min<DWORD>(header.biClrUsed, 256));
    return header.biBitCount <= 8 ? 1 << header.biBitCount : 0;
}

int DIBImageUtil::PaletteSize(const BITMAPINFOHEADER& header)
{
    return DIBNumColors(header) * (header.biSize == sizeof(BITMAPINFOHEADER) ? 4 : 3);
}

const uint8_t* DIBImageUtil::DIBToBuffer(std::span<const uint8_t> dib, size_t& size)
{
    // Cleared before the checks, so a failed call also drops the previous result and a pointer
    // from an earlier call must no longer be used.
    m_buffer.clear();
    size = 0;
    BITMAPINFOHEADER header;
    if (dib.size() < sizeof header)
        return nullptr;
    std::memcpy(&header, dib.data(), sizeof header);
    // With BI_BITFIELDS three 4-byte masks take the place of the colour table. For a 40-byte
    // header and 256 colours the table is 1024 bytes and the pixels start at 14 + 40 + 1024 =
    // 1078.
    const uint64_t table = header.biCompression == BI_BITFIELDS ? 12 : static_cast<uint64_t>(PaletteSize(header));
    const uint64_t offset = sizeof(BITMAPFILEHEADER) + uint64_t{header.biSize} + table;
    // The last test leaves room for the 14-byte file header in the 32-bit bfSize. As header and
    // table must fit in dib, offset fits in 32 bits too.
    if (header.biSize < sizeof header || header.biSize + table > dib.size() || dib.size() > 0xFFFFFFFFu - 14)
        return nullptr;
    BITMAPFILEHEADER file;
    file.bfType = orvane_dib_image_util::kBmType;
    file.bfSize = static_cast<DWORD>(sizeof file + dib.size());
    file.bfOffBits = static_cast<DWORD>(offset);
    platform::BinaryWriter out;
    out.Write(file);
    out.WriteBytes(dib.data(), dib.size());
    m_buffer = out.Take();
    size = m_buffer.size();
    return m_buffer.data();
}

std::unique_ptr<CTBitmap> DIBImageUtil::DibBufferToBitmap(const uint8_t* buffer, size_t size)
{
    using namespace orvane_dib_image_util;
    if (buffer == nullptr)
        return nullptr;
    platform::BinaryReader in(buffer, size);
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER header;
    if (!in.Read(file) || file.bfType != kBmType || !in.Read(header) || header.biSize < kInfoHeaderSize ||
        header.biPlanes != 1)
        return nullptr;
    // Added in 64 bits, so a huge biSize cannot wrap round to a small offset.
    const uint64_t tableAt = sizeof file + uint64_t{header.biSize};
    DWORD masks[3] = {};
    std::vector<RGBQUAD> colours;
    if (header.biCompression == BI_BITFIELDS) {
        // Masks follow a 40-byte header; larger headers hold them at the same place inside.
        const uint64_t masksAt = sizeof file + kInfoHeaderSize;
        // A position past the end is cut back to the end, where no masks can be read, so a short
        // file yields null.
        if (!in.Seek(static_cast<size_t>(std::min<uint64_t>(masksAt, size))) || !in.Read(masks))
            return nullptr;
    } else if (IsPaletteDepth(header.biBitCount)) {
        // The count is unsigned and checked as such, against the depth and the bytes there, before
        // the table is made.
        const uint64_t most = uint64_t{1} << header.biBitCount;
        const uint64_t count = header.biClrUsed == 0 ? most : uint64_t{header.biClrUsed};
        if (count > most || tableAt + count * sizeof(RGBQUAD) > size)
            return nullptr;
        colours.resize(static_cast<size_t>(count));
        if (!in.Seek(static_cast<size_t>(tableAt)) || !in.ReadBytes(colours.data(), colours.size() * sizeof(RGBQUAD)))
            return nullptr;
    }
    // Keeps the subtraction below from wrapping. An offset equal to size gives an empty span,
    // which Make refuses.
    if (file.bfOffBits < tableAt || file.bfOffBits > size)
        return nullptr;
    const std::span<const uint8_t> bits(buffer + file.bfOffBits, size - file.bfOffBits);
    const std::optional<CDibView> view = CDibView::Make(header, colours, masks, bits);
    if (!view)
        return nullptr;
    const int width = view->Width();
    const int height = view->Height();
    const bool indexed = IsPaletteDepth(view->Bits());
    QImage image(width, height, indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    // One and 4-bit pixels also become one byte each, so the image keeps the file's index values
    // whatever the palette depth.
    if (indexed)
        image.setColorTable(ColourTable(colours));
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (indexed) {
                row[x] = view->Index(x, y);
            } else {
                const CDibView::SRgb c = view->Pixel(x, y);
                // qRgb makes the pixel opaque, so a fourth byte in 32-bit data is not carried over
                // as alpha.
                reinterpret_cast<QRgb*>(row)[x] = qRgb(c.r, c.g, c.b);
            }
        }
    }
    // The resolution is taken over only when both values are positive; otherwise the image keeps
    // the one it was created with.
    if (header.biXPelsPerMeter > 0 && header.biYPelsPerMeter > 0) {
        image.setDotsPerMeterX(header.biXPelsPerMeter);
        image.setDotsPerMeterY(header.biYPelsPerMeter);
    }
    auto bitmap = std::make_unique<CTBitmap>(image);
    // The move is required: the conditional expression would otherwise try to copy the unique_ptr.
    return bitmap->isNull() ? nullptr : std::move(bitmap);
}

void DIBImageUtil::DrawBitmap(CTGraphics& graphics, const QImage& bitmap)
{
    // An inactive painter or a null bitmap draws nothing.
    if (graphics.isActive() && !bitmap.isNull())
        graphics.drawImage(0, 0, bitmap);
}
