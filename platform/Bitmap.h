#pragma once
// A 32-bit ARGB bitmap for the lower libraries: rows of pixels stored blue, green, red, alpha,
// with a stride. Owns its pixels or wraps a block that someone else owns.

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height);                                       // owned, zeroed, stride 4 x width
    Bitmap(std::vector<uint8_t> pixels, int width, int height, int stride);   // takes the block
    static Bitmap Wrap(uint8_t* pixels, int width, int height, int stride);   // does not own

    bool IsNull() const { return m_pBits == nullptr || m_nWidth <= 0 || m_nHeight <= 0; }
    bool OwnsPixels() const { return !m_owned.empty(); }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int Stride() const { return m_nStride; }
    uint8_t* Bits() { return m_pBits; }
    const uint8_t* Bits() const { return m_pBits; }
    uint8_t* Row(int y) { return m_pBits + static_cast<std::ptrdiff_t>(y) * m_nStride; }
    const uint8_t* Row(int y) const { return m_pBits + static_cast<std::ptrdiff_t>(y) * m_nStride; }

    uint32_t Pixel(int x, int y) const;             // 0xAARRGGBB
    void SetPixel(int x, int y, uint32_t argb);

    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap& other);                     // deep copy into an owned block
    Bitmap& operator=(const Bitmap& other);

private:
    std::vector<uint8_t> m_owned;
    uint8_t* m_pBits = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nStride = 0;
};

}  // namespace platform
