#pragma once
// Bitmap pixels stored as the Base64 text content of an XML element, and made into a bitmap again
// when the document is read. The configuration model keeps the icons of its item descriptions so.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Bitmap;
}
class CTXmlReader;
class CTXmlWriter;

inline constexpr int PixelFormat32bppARGB = 0x0026200A;

// A read-only view of a bitmap's pixels: rows of 32-bit ARGB (bytes blue, green, red, alpha).
struct BitmapData {
    int Width = 0;
    int Height = 0;
    int Stride = 0;   // bytes from one row to the next
    int PixelFormat = PixelFormat32bppARGB;
    const uint8_t* Scan0 = nullptr;
};

// Locks a bitmap's pixels for reading; the view stays valid until the next call or destruction.
class CGetImageDataFromBitmap {
public:
    CGetImageDataFromBitmap() = default;
    ~CGetImageDataFromBitmap();
    CGetImageDataFromBitmap(const CGetImageDataFromBitmap&) = delete;
    CGetImageDataFromBitmap& operator=(const CGetImageDataFromBitmap&) = delete;

    // The whole bitmap; a null or empty bitmap gives a view without pixels. Null out of memory.
    BitmapData* operator()(const platform::Bitmap* bitmap);

private:
    void FreeBitmapData();

    std::unique_ptr<BitmapData> m_pData;
    const platform::Bitmap* m_pBitmap = nullptr;
};

// Writes a bitmap as the blob below, Base64-coded straight into the writer's output, and reads it
// back. Blob, all integers 32-bit little-endian: header length 20, reserved, bits per pixel (32),
// width, height, name length in UTF-16 units with the terminator, the name, then the rows, top row
// first, each ((bits per pixel x width + 31) / 32) x 4 bytes long.
class CTImageData {
public:
    CTImageData() = default;
    ~CTImageData();
    CTImageData(const CTImageData&) = delete;
    CTImageData& operator=(const CTImageData&) = delete;

    // Takes the size and pixels of locked data (not copied: it must outlive the writing).
    int SetBitmapData(const BitmapData* data);
    // 0 when there are no pixels or the blob could not be made. Throws what the writer throws.
    int Write(CTXmlWriter* writer);
    int Write(CTXmlWriter* writer, const BitmapData* data);
    int Write(CTXmlWriter* writer, const platform::Bitmap* bitmap);

    // Decodes the text of the reader's current node into a pixel block owned by this object.
    // 0 when there is no node or text, or the blob is not a whole 32-bit image.
    int Read(CTXmlReader* reader);
    // A view of the pixels; valid while this object holds them. Null when there are none.
    std::unique_ptr<BitmapData> GetBitmapData() const;
    // A bitmap that takes over the block Read made (this object then holds no pixels), or a copy
    // of pixels this object does not own. Null when there are none.
    std::unique_ptr<platform::Bitmap> GetBitmap();
    std::unique_ptr<BitmapData> ReadBitmapData(CTXmlReader* reader);
    std::unique_ptr<platform::Bitmap> ReadBitmap(CTXmlReader* reader);

private:
    std::vector<uint8_t> MakeBlob() const;
    bool ParseBlob(const std::vector<unsigned char>& blob);

    int m_nReserved = 0;
    int m_nBitsPerPixel = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nNameLength = 0;           // UTF-16 units, terminator included
    std::u16string m_name;
    const uint8_t* m_pPixels = nullptr;   // into the locked data, or into m_pixelBlock
    int m_nStride = 0;                    // of the rows m_pPixels points at
    const BitmapData* m_pLockedData = nullptr;   // being written; not owned
    std::vector<uint8_t> m_pixelBlock;    // rows made by Read
};
