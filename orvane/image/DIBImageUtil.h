#pragma once
// Conversions between bitmaps (QImage, what a device-dependent bitmap was), packed
// device-independent bitmaps (header, colour table or masks, pixel rows) and BMP file images.
// CDibView reads the pixels of a packed bitmap for the export writers and the BMP reader; it
// checks every size against the bytes it is given before it reads one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QImage>

#include "platform/WinTypes.h"

class CTBitmap;
class CTGraphics;

// The pixels of a device-independent bitmap of 1, 4, 8, 16, 24 or 32 bits, uncompressed or with
// colour masks (16 and 32 bits). Rows are addressed top row first whichever way they are stored.
class CDibView {
public:
    struct SRgb {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        friend bool operator==(const SRgb&, const SRgb&) = default;
    };

    // Null when the header is not one of those bitmaps or the bits are shorter than its rows.
    // colours holds the colour table (palette depths), masks the three masks (BI_BITFIELDS).
    static std::optional<CDibView> Make(const BITMAPINFOHEADER& header, std::span<const RGBQUAD> colours,
                                        std::span<const DWORD> masks, std::span<const uint8_t> bits);
    // Over a BITMAPINFO: its colour table, or its first three entries as the masks.
    static std::optional<CDibView> Make(const BITMAPINFO& info, std::span<const uint8_t> bits);

    // ((width × bits + 31) / 32) × 4; 0 when it does not fit in 32 bits.
    static size_t Stride(int64_t width, int bits);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int Bits() const { return m_nBits; }
    size_t RowStride() const { return m_nStride; }
    // Row y counted from the top.
    const uint8_t* Row(int y) const;
    // The colour-table index of a palette pixel (0 for other depths).
    uint8_t Index(int x, int y) const;
    SRgb Pixel(int x, int y) const;

private:
    CDibView() = default;
    uint8_t MaskedChannel(uint32_t value, int channel) const;

    std::span<const uint8_t> m_bits;
    std::vector<RGBQUAD> m_colours;   // 2^bits entries for palette depths, missing ones black
    uint32_t m_masks[3] = {};
    bool m_bMasks = false;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBits = 0;
    size_t m_nStride = 0;
    bool m_bBottomUp = true;
};

class DIBImageUtil {
public:
    DIBImageUtil() = default;
    DIBImageUtil(const DIBImageUtil&) = delete;
    DIBImageUtil& operator=(const DIBImageUtil&) = delete;
    virtual ~DIBImageUtil();

    // A packed bitmap in the image's own colour depth (8 bits with its colour table or the given
    // palette, 24 bits for 24-bit images, else 32 bits), rows bottom-up; empty for a null image
    // or compression BI_BITFIELDS, which it never writes.
    static std::vector<uint8_t> DDBToDIB(const QImage& bitmap, const std::vector<RGBQUAD>* palette,
                                         DWORD compression = BI_RGB);
    // Colour-table entries of a packed bitmap's header: the used count, else 2^bits up to 8 bits.
    static int DIBNumColors(const BITMAPINFOHEADER& header);
    // Bytes of its colour table: 4 per colour for 40-byte headers, 3 otherwise.
    static int PaletteSize(const BITMAPINFOHEADER& header);

    // A BMP file image of the packed bitmap ("BM", file header, the bitmap); owned by this object
    // until the next call or its destruction. Null, size 0, when dib is not a packed bitmap.
    const uint8_t* DIBToBuffer(std::span<const uint8_t> dib, size_t& size);
    // A BMP file image back to a bitmap (8-bit images keep their indexes and colour table); null
    // unless it begins "BM" and every size and offset fits the bytes given.
    static std::unique_ptr<CTBitmap> DibBufferToBitmap(const uint8_t* buffer, size_t size);
    // Copies the whole bitmap to the top-left corner.
    static void DrawBitmap(CTGraphics& graphics, const QImage& bitmap);

private:
    std::vector<uint8_t> m_buffer;
};
