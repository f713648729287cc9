#pragma once
// A bitmap of the drawing classes: a QImage in the pixel format that the system asks for by its
// GDI+ number, saved through the installed image encoders.

#include <filesystem>
#include <memory>

#include <QImage>

#include "zam/Gdiplus.h"
#include "zam/TGeometry.h"

namespace platform {
class Bitmap;
}

class CTBitmap : public QImage {
public:
    using Ptr = std::unique_ptr<CTBitmap>;

    // An empty (black) bitmap of that size and pixel format; a null image when the format is not
    // supported or the pixels cannot be allocated.
    CTBitmap(const CTSize& size, int pixelFormat);
    CTBitmap(int width, int height, int pixelFormat);
    explicit CTBitmap(const QImage& image);
    // Draws straight into the pixels of bitmap, which must outlive this object; nothing is copied.
    explicit CTBitmap(platform::Bitmap& bitmap);
    ~CTBitmap() override;

    // Null when the bitmap cannot be made.
    static Ptr Create(const CTSize& size, int pixelFormat);
    static Ptr Create(int width, int height, int pixelFormat);
    // Frees the bitmap; nothing for null.
    static void Delete(Ptr& bitmap);

    int GetWidth() const { return width(); }
    int GetHeight() const { return height(); }
    // The GDI+ number of the format, 0 when it has none.
    int GetPixelFormat() const;

    // Encodes with the encoder that GetEncoderClsid named and replaces the file atomically;
    // 1 when saved, 0 when not (the file then stays as it was).
    int Save(const std::filesystem::path& path, const CLSID& encoder) const;
};

// Index of the first installed image encoder whose MIME type is mimeType exactly (letter case
// counts), with its id stored in clsid; -1 when none matches (clsid is then untouched).
int GetEncoderClsid(const wchar_t* mimeType, CLSID* clsid);
