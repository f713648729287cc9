/*
 * Turns 32-bit pixels into Base64 text and back. Writing goes from a bitmap through
 * CGetImageDataFromBitmap and SetBitmapData to MakeBlob, whose bytes are coded and put into the
 * writer. Reading goes from the reader's text through the decoder to ParseBlob, which fills
 * m_pixelBlock. Both directions share m_pPixels, which points either at pixels owned elsewhere or
 * into m_pixelBlock, and GetBitmap copies or moves depending on which it is.
 */
#include "ovik/ImageData.h"

#include <climits>
#include <cstddef>
#include <new>
#include <stdexcept>

#include "ovik/Base64Coder.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/BinaryIO.h"
#include "platform/Bitmap.h"

namespace {

// The fixed start of the blob, as stored.
struct ImageBlobHeader {
    uint32_t headerLength;   // bytes of the five fields that follow; ignored when reading
    int32_t reserved;
    int32_t bitsPerPixel;
    int32_t width;
    int32_t height;
    int32_t nameLength;      // UTF-16 units, terminator included
};
// The struct is written and read as raw bytes, so its layout is the stored format: moving or
// resizing a field would make existing documents unreadable.
static_assert(offsetof(ImageBlobHeader, headerLength) == 0);
static_assert(offsetof(ImageBlobHeader, reserved) == 4);
static_assert(offsetof(ImageBlobHeader, bitsPerPixel) == 8);
static_assert(offsetof(ImageBlobHeader, width) == 12);
static_assert(offsetof(ImageBlobHeader, height) == 16);
static_assert(offsetof(ImageBlobHeader, nameLength) == 20);
static_assert(sizeof(ImageBlobHeader) == 24);

constexpr uint32_t kHeaderLength = 20;
constexpr int kBitsPerPixel = 32;

// Rows are padded to a multiple of 4 bytes. 64-bit: 32 x INT_MAX does not fit 32 bits.
uint64_t RowStride(int bitsPerPixel, int width)
{
    // Rounds the bits up to whole 32-bit units: 3 pixels of 32 bits are 96, plus 31 is 127,
    // divided by 32 is 3, times 4 is 12 bytes.
    return (static_cast<uint64_t>(bitsPerPixel) * static_cast<uint64_t>(width) + 31) / 32 * 4;
}

}  // namespace

CGetImageDataFromBitmap::~CGetImageDataFromBitmap()
{
    FreeBitmapData();
}

void CGetImageDataFromBitmap::FreeBitmapData()
{
    m_pData.reset();
    m_pBitmap = nullptr;
}

BitmapData* CGetImageDataFromBitmap::operator()(const platform::Bitmap* bitmap)
{
    // The earlier view goes first, so a failed allocation leaves the object without one.
    FreeBitmapData();
    try {
        m_pData = std::make_unique<BitmapData>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    m_pBitmap = bitmap;
    // Without a usable bitmap Scan0 stays null, which Write takes as nothing to write.
    if (bitmap && !bitmap->IsNull()) {
        m_pData->Width = bitmap->Width();
        m_pData->Height = bitmap->Height();
        m_pData->Stride = bitmap->Stride();
        m_pData->Scan0 = bitmap->Bits();
    }
    return m_pData.get();
}

CTImageData::~CTImageData() = default;

int CTImageData::SetBitmapData(const BitmapData* data)
{
    if (!data)
        return 0;
    try {
        // The only step that can fail comes first, so on a 0 result the object still describes its
        // former pixels. The name is empty: a single terminator, hence the length 1 below.
        m_name.assign(1, u'\0');
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_nReserved = 0;
    m_nBitsPerPixel = kBitsPerPixel;
    m_nWidth = data->Width;
    m_nHeight = data->Height;
    m_nNameLength = 1;
    m_pPixels = data->Scan0;
    m_nStride = data->Stride;
    m_pLockedData = data;
    m_pixelBlock.clear();
    return 1;
}

std::vector<uint8_t> CTImageData::MakeBlob() const
{
    const uint64_t stride = RowStride(m_nBitsPerPixel, m_nWidth);
    const uint64_t sourceRow = static_cast<uint64_t>(m_nWidth) * 4;
    // An empty result tells Write that no blob can be made. The source stride must cover at least
    // one row of pixels, or the copying below would run from one row into the next.
    if (m_nBitsPerPixel != kBitsPerPixel || m_nNameLength < 0 || m_nStride < 0 ||
        static_cast<uint64_t>(m_nStride) < sourceRow)
        return {};

    platform::BinaryWriter blob;
    blob.Write(ImageBlobHeader{kHeaderLength, m_nReserved, m_nBitsPerPixel, m_nWidth, m_nHeight, m_nNameLength});
    for (int i = 0; i < m_nNameLength; ++i) {
        // After a read m_name is empty while m_nNameLength keeps the stored count, so the absent
        // units are written as zeros and the blob stays as long as its header says.
        const char16_t unit = static_cast<size_t>(i) < m_name.size() ? m_name[static_cast<size_t>(i)] : u'\0';
        blob.Write(unit);
    }
    for (int y = 0; y < m_nHeight; ++y) {
        // Steps by the source's own stride but copies only the pixels, so padding in the source is
        // not stored.
        blob.WriteBytes(m_pPixels + static_cast<ptrdiff_t>(y) * m_nStride, static_cast<size_t>(sourceRow));
        blob.WriteZeros(static_cast<size_t>(stride - sourceRow));
    }
    return blob.Take();
}

int CTImageData::Write(CTXmlWriter* writer)
{
    if (!writer || !m_pPixels || m_nWidth <= 0 || m_nHeight <= 0)
        return 0;
    std::string text;
    try {
        const std::vector<uint8_t> blob = MakeBlob();
        if (blob.empty())
            return 0;
        text = Base64Coder::Encode(blob);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    // PutAnsiString takes its length as an int, so longer text is refused instead of being cut by
    // the cast.
    if (text.size() > static_cast<size_t>(INT_MAX))
        return 0;
    // The coded text needs no escaping: only Base64 characters and line breaks.
    writer->PutAnsiString(text.data(), static_cast<int>(text.size()));
    return 1;
}

int CTImageData::Write(CTXmlWriter* writer, const BitmapData* data)
{
    // m_pPixels goes on pointing into data after the call, so data must stay alive for a later
    // GetBitmap or GetBitmapData.
    if (!SetBitmapData(data))
        return 0;
    return Write(writer);
}

int CTImageData::Write(CTXmlWriter* writer, const platform::Bitmap* bitmap)
{
    CGetImageDataFromBitmap lock;
    const BitmapData* data = lock(bitmap);
    if (!data || !data->Scan0)
        return 0;
    const int written = Write(writer, data);
    // The lock ends here: nothing may point into it afterwards.
    m_pLockedData = nullptr;
    m_pPixels = nullptr;
    return written;
}

bool CTImageData::ParseBlob(const std::vector<unsigned char>& blob)
{
    platform::BinaryReader reader(blob.data(), blob.size());
    ImageBlobHeader header{};
    if (!reader.Read(header))
        return false;
    if (header.bitsPerPixel != kBitsPerPixel || header.width <= 0 || header.height <= 0 || header.nameLength < 0)
        return false;
    // Every size is checked against the decoded bytes before anything is allocated.
    if (!reader.Skip(static_cast<size_t>(header.nameLength) * 2))
        return false;
    const uint64_t stride = RowStride(header.bitsPerPixel, header.width);
    // Dividing the remaining bytes avoids an overflowing product. Width 2 and height 3 give a
    // stride of 8 and need 24 bytes; with 23 left, 23 / 8 is 2, less than 3, and the blob is
    // refused. The stride cannot be 0, as the width is at least 1.
    if (stride > static_cast<uint64_t>(INT_MAX) || static_cast<uint64_t>(header.height) > reader.Remaining() / stride)
        return false;
    const std::span<const uint8_t> rows = reader.Bytes(static_cast<size_t>(stride) * static_cast<size_t>(header.height));
    if (rows.empty())
        return false;

    // The copy may throw, so it comes before the other members change; m_pPixels can be set only
    // once the block has its final address.
    m_pixelBlock.assign(rows.begin(), rows.end());
    m_nReserved = header.reserved;
    m_nBitsPerPixel = header.bitsPerPixel;
    m_nWidth = header.width;
    m_nHeight = header.height;
    m_nNameLength = header.nameLength;
    m_name.clear();
    m_pPixels = m_pixelBlock.data();
    m_nStride = static_cast<int>(stride);
    m_pLockedData = nullptr;
    return true;
}

int CTImageData::Read(CTXmlReader* reader)
{
    if (!reader)
        return 0;
    std::wstring text;
    if (!reader->GetText(text) || text.empty())
        return 0;
    try {
        // Only ASCII can be Base64; the decoder skips everything else anyway.
        std::string coded;
        coded.reserve(text.size());
        for (wchar_t c : text) {
            // A plain cast of a wider character could make a false Base64 letter: U+0141 would be
            // cut to 0x41, which is "A".
            if (c > 0 && c < 0x80)
                coded.push_back(static_cast<char>(c));
        }
        return ParseBlob(Base64Coder::Decode(coded)) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::unique_ptr<BitmapData> CTImageData::GetBitmapData() const
{
    if (!m_pPixels)
        return nullptr;
    auto data = std::make_unique<BitmapData>();
    data->Width = m_nWidth;
    data->Height = m_nHeight;
    data->Stride = m_nStride;
    data->PixelFormat = PixelFormat32bppARGB;
    data->Scan0 = m_pPixels;
    return data;
}

std::unique_ptr<platform::Bitmap> CTImageData::GetBitmap()
{
    if (!m_pPixels || m_nWidth <= 0 || m_nHeight <= 0)
        return nullptr;
    std::vector<uint8_t> block;
    // True only while the rows are the ones Read made. They are moved out, so a second GetBitmap
    // without another Read returns null.
    if (!m_pixelBlock.empty() && m_pPixels == m_pixelBlock.data()) {
        block = std::move(m_pixelBlock);
        m_pixelBlock.clear();
        m_pPixels = nullptr;   // the bitmap owns the rows now
    } else {
        const size_t size = static_cast<size_t>(m_nStride) * static_cast<size_t>(m_nHeight);
        block.assign(m_pPixels, m_pPixels + size);
    }
    auto bitmap = std::make_unique<platform::Bitmap>(std::move(block), m_nWidth, m_nHeight, m_nStride);
    if (bitmap->IsNull())
        return nullptr;
    return bitmap;
}

std::unique_ptr<BitmapData> CTImageData::ReadBitmapData(CTXmlReader* reader)
{
    if (!Read(reader))
        return nullptr;
    // The view points into this object's block, so it must not be used after the object is gone or
    // has read another image.
    return GetBitmapData();
}

std::unique_ptr<platform::Bitmap> CTImageData::ReadBitmap(CTXmlReader* reader)
{
    if (!Read(reader))
        return nullptr;
    return GetBitmap();
}
