/*
 * Builds images on QImage while callers keep using GDI+ pixel format numbers and encoder ids.
 * QtFormat and GetPixelFormat translate in opposite directions and must stay matched. To save, a
 * caller gets an id for a MIME type from GetEncoderClsid and passes it to Save, which finds the
 * encoder again by that id. Both walk the same list of Qt's writers, and ids depend only on the
 * MIME text, so they hold between calls.
 */
#include "zam/TBitmap.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImageWriter>

#include "platform/Bitmap.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

QImage::Format QtFormat(int pixelFormat)
{
    switch (pixelFormat) {
    case Gdiplus::PixelFormat24bppRGB: return QImage::Format_RGB888;
    case Gdiplus::PixelFormat32bppRGB: return QImage::Format_RGB32;
    case Gdiplus::PixelFormat32bppARGB: return QImage::Format_ARGB32;
    case Gdiplus::PixelFormat32bppPARGB: return QImage::Format_ARGB32_Premultiplied;
    default: return QImage::Format_Invalid;
    }
}

QImage MakeImage(int width, int height, int pixelFormat)
{
    const QImage::Format format = QtFormat(pixelFormat);
    if (format == QImage::Format_Invalid || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, format);   // null when the pixels cannot be allocated
    // QImage leaves new pixels uninitialised, so they are zeroed here.
    if (!image.isNull())
        image.fill(0);
    return image;
}

QImage Wrap(platform::Bitmap& bitmap)
{
    // Four bytes per pixel are needed: a width of 100 calls for a stride of at least 400.
    // Otherwise the result is a null image.
    if (bitmap.IsNull() || bitmap.Stride() < bitmap.Width() * 4)
        return {};
    // Blue, green, red, alpha bytes are QImage's ARGB32 on a little-endian machine.
    return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), QImage::Format_ARGB32);
}

struct SEncoder {
    QByteArray mimeType;
    QByteArray format;
    CLSID clsid;
};

// A stable id per MIME type: a 64-bit FNV-1a hash of its text in the first three fields.
CLSID EncoderId(const QByteArray& mimeType)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : mimeType) {
        // The cast matters where char is signed: byte 0xE9 would otherwise widen to
        // 0xFFFFFFFFFFFFFFE9 and flip the hash's upper bits as well.
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    CLSID id;
    // A hash of 0x1122334455667788 gives Data1 0x55667788, Data2 0x3344 and Data3 0x1122.
    id.Data1 = static_cast<uint32_t>(hash);
    id.Data2 = static_cast<uint16_t>(hash >> 32);
    id.Data3 = static_cast<uint16_t>(hash >> 48);
    const uint8_t tag[8] = {'Z', 'a', 'm', 'I', 'm', 'a', 'g', 'e'};
    std::memcpy(id.Data4, tag, sizeof tag);
    return id;
}

std::vector<SEncoder> InstalledEncoders()
{
    std::vector<SEncoder> encoders;
    for (const QByteArray& mimeType : QImageWriter::supportedMimeTypes()) {
        const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mimeType);
        // A MIME type may have several format names; the first one is used, and a type without any
        // is left out.
        if (!formats.isEmpty())
            encoders.push_back({mimeType, formats.first(), EncoderId(mimeType)});
    }
    return encoders;
}

}  // namespace

CTBitmap::CTBitmap(const CTSize& size, int pixelFormat) : QImage(MakeImage(size.Width, size.Height, pixelFormat)) {}

CTBitmap::CTBitmap(int width, int height, int pixelFormat) : QImage(MakeImage(width, height, pixelFormat)) {}

CTBitmap::CTBitmap(const QImage& image) : QImage(image) {}

CTBitmap::CTBitmap(platform::Bitmap& bitmap) : QImage(Wrap(bitmap)) {}

CTBitmap::~CTBitmap() = default;

CTBitmap::Ptr CTBitmap::Create(const CTSize& size, int pixelFormat)
{
    return Create(size.Width, size.Height, pixelFormat);
}

CTBitmap::Ptr CTBitmap::Create(int width, int height, int pixelFormat)
{
    // Failure arrives in two ways, a null QImage for bad arguments or missing pixel memory and
    // bad_alloc for the object itself; callers see nullptr for both.
    try {
        auto bitmap = std::make_unique<CTBitmap>(width, height, pixelFormat);
        if (bitmap->isNull())
            return nullptr;
        return bitmap;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CTBitmap::Delete(Ptr& bitmap)
{
    bitmap.reset();
}

int CTBitmap::GetPixelFormat() const
{
    switch (format()) {
    case QImage::Format_RGB888: return Gdiplus::PixelFormat24bppRGB;
    case QImage::Format_RGB32: return Gdiplus::PixelFormat32bppRGB;
    case QImage::Format_ARGB32: return Gdiplus::PixelFormat32bppARGB;
    case QImage::Format_ARGB32_Premultiplied: return Gdiplus::PixelFormat32bppPARGB;
    default: return 0;
    }
}

int CTBitmap::Save(const std::filesystem::path& path, const CLSID& encoder) const
{
    if (isNull())
        return 0;
    for (const SEncoder& installed : InstalledEncoders()) {
        if (installed.clsid != encoder)
            continue;
        // Encoded in memory first, so a failing encoder leaves an existing file at the path
        // untouched.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return 0;
        QImageWriter writer(&buffer, installed.format);
        if (!writer.write(*this))
            return 0;
        buffer.close();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        return platform::WriteFileAtomically(path, std::span(data, static_cast<size_t>(bytes.size()))) ? 1 : 0;
    }
    // No installed encoder has this id, so nothing was written.
    return 0;
}

int GetEncoderClsid(const wchar_t* mimeType, CLSID* clsid)
{
    // Failure is -1 because 0 is a valid result, the index of the first encoder; clsid is then
    // left as it was.
    if (!mimeType)
        return -1;
    const std::string wanted = platform::ToUtf8(mimeType);
    const std::vector<SEncoder> encoders = InstalledEncoders();
    for (size_t i = 0; i < encoders.size(); ++i) {
        // The comparison is exact, including case: "image/PNG" does not match "image/png".
        if (encoders[i].mimeType.toStdString() == wanted) {
            // The id is optional; a caller may pass null to learn only whether the type is
            // supported.
            if (clsid)
                *clsid = encoders[i].clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}
