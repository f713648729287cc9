/*
 * Holds pixels that all access reaches through m_pBits, which points either into m_owned or at a
 * foreign block. Constructors and Wrap leave a null bitmap when their arguments do not fit, so
 * callers test IsNull() instead of catching an error. Copying yields an owned bitmap, while moving
 * keeps the ownership as it was.
 */
#include "platform/Bitmap.h"

#include <cstdint>
#include <cstring>

namespace platform {

Bitmap::Bitmap(int width, int height)
{
    // The limit keeps width * 4 inside the int stride: the widest bitmap has 536870911 pixels in a
    // row.
    if (width <= 0 || height <= 0 || int64_t(width) * 4 > INT32_MAX)
        return;
    m_owned.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    m_pBits = m_owned.data();
    m_nWidth = width;
    m_nHeight = height;
    m_nStride = width * 4;
}

Bitmap::Bitmap(std::vector<uint8_t> pixels, int width, int height, int stride)
{
    if (width <= 0 || height <= 0 || int64_t(stride) < int64_t(width) * 4 ||
        pixels.size() < static_cast<size_t>(stride) * static_cast<size_t>(height))
        return;
    m_owned = std::move(pixels);
    m_pBits = m_owned.data();
    m_nWidth = width;
    m_nHeight = height;
    m_nStride = stride;
}

Bitmap Bitmap::Wrap(uint8_t* pixels, int width, int height, int stride)
{
    Bitmap b;
    if (pixels == nullptr || width <= 0 || height <= 0 || int64_t(stride) < int64_t(width) * 4)
        return b;
    b.m_pBits = pixels;
    b.m_nWidth = width;
    b.m_nHeight = height;
    b.m_nStride = stride;
    return b;
}

uint32_t Bitmap::Pixel(int x, int y) const
{
    if (IsNull() || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return 0;
    const uint8_t* p = Row(y) + 4 * x;
    // Bytes 00 00 FF 80 give 0x80FF0000, whatever the byte order of the machine.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Bitmap::SetPixel(int x, int y, uint32_t argb)
{
    if (IsNull() || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return;
    uint8_t* p = Row(y) + 4 * x;
    p[0] = uint8_t(argb);
    p[1] = uint8_t(argb >> 8);
    p[2] = uint8_t(argb >> 16);
    p[3] = uint8_t(argb >> 24);
}

Bitmap::Bitmap(Bitmap&& other) noexcept { *this = std::move(other); }

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    if (this == &other)
        return *this;
    // This is asked before the vector moves away, because ownership is read from m_owned being
    // non-empty.
    const bool owned = other.OwnsPixels();
    m_owned = std::move(other.m_owned);
    m_pBits = owned ? m_owned.data() : other.m_pBits;
    m_nWidth = other.m_nWidth;
    m_nHeight = other.m_nHeight;
    m_nStride = other.m_nStride;
    other.m_owned.clear();
    other.m_pBits = nullptr;
    other.m_nWidth = other.m_nHeight = other.m_nStride = 0;
    return *this;
}

Bitmap::Bitmap(const Bitmap& other) { *this = other; }

Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (this == &other)
        return *this;
    if (other.IsNull()) {
        *this = Bitmap();
        return *this;
    }
    std::vector<uint8_t> copy(static_cast<size_t>(other.m_nStride) * static_cast<size_t>(other.m_nHeight));
    // Whole rows are copied, padding included, so a wrapped block must hold stride * height bytes,
    // even after its last row's pixels.
    std::memcpy(copy.data(), other.m_pBits, copy.size());
    *this = Bitmap(std::move(copy), other.m_nWidth, other.m_nHeight, other.m_nStride);
    return *this;
}

}  // namespace platform
