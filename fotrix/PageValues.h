#pragma once
// Small helpers of the Fourier tools and image filters for reading and writing page integers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "qmvfileformat/KyvPage.h"

namespace fotrix {

// A computed value as a page integer: truncated toward zero, saturated at the 32-bit limits, 0
// for NaN (a converted infinity or NaN would be undefined).
inline int32_t ToPageInteger(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// ToPageInteger over an array of floats, eight at a time: the compiler leaves the plain loop
// scalar at -O2.
inline void ToPageIntegers(const float* pIn, int32_t* pOut, std::size_t nCount)
{
    using Floats [[gnu::vector_size(32)]] = float;
    using Ints [[gnu::vector_size(32)]] = int32_t;
    constexpr std::size_t kLanes = sizeof(Floats) / sizeof(float);
    constexpr float kTop = 2147483648.0f;      // 2^31
    constexpr float kBelow = 2147483520.0f;    // the largest float below 2^31
    const Floats zero = {};
    const Floats top = zero + kTop;
    const Floats below = zero + kBelow;
    const Ints largest = Ints{} + std::numeric_limits<int32_t>::max();
    std::size_t i = 0;
    for (; i + kLanes <= nCount; i += kLanes) {
        Floats v;
        std::memcpy(&v, pIn + i, sizeof v);
        Floats clamped = v == v ? v : zero;
        clamped = clamped < -top ? -top : clamped;
        clamped = clamped > below ? below : clamped;
        Ints n = __builtin_convertvector(clamped, Ints);
        n = v >= top ? largest : n;
        std::memcpy(pOut + i, &n, sizeof n);
    }
    for (; i < nCount; ++i) {
        const float v = pIn[i];
        float clamped = v == v ? v : 0.0f;
        clamped = clamped < -kTop ? -kTop : clamped;
        clamped = clamped > kBelow ? kBelow : clamped;
        const int32_t n = static_cast<int32_t>(clamped);
        pOut[i] = v >= kTop ? std::numeric_limits<int32_t>::max() : n;
    }
}

// Page integers as floats (exact up to 2^24, rounded to nearest above), eight at a time.
inline void ToFloats(const int32_t* pIn, float* pOut, std::size_t nCount)
{
    using Floats [[gnu::vector_size(32)]] = float;
    using Ints [[gnu::vector_size(32)]] = int32_t;
    constexpr std::size_t kLanes = sizeof(Ints) / sizeof(int32_t);
    std::size_t i = 0;
    for (; i + kLanes <= nCount; i += kLanes) {
        Ints v;
        std::memcpy(&v, pIn + i, sizeof v);
        const Floats f = __builtin_convertvector(v, Floats);
        std::memcpy(pOut + i, &f, sizeof f);
    }
    for (; i < nCount; ++i)
        pOut[i] = static_cast<float>(pIn[i]);
}

// An integer sum saturated into a page integer.
inline int32_t ClampToPageInteger(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The sizes the Fourier layouts take: 2, 4, ..., 32768.
inline bool IsFourierSize(int n) { return n >= 2 && n <= 32768 && (n & (n - 1)) == 0; }

// Width and height of an image page whose values are all there; false (both 0) otherwise.
inline bool ImageExtent(const CKyvPage* pPage, int& nWidth, int& nHeight)
{
    nWidth = nHeight = 0;
    if (pPage == nullptr || pPage->GetPageData() == nullptr)
        return false;
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    if (rc.width < 1 || rc.height < 1)
        return false;
    const uint64_t count = static_cast<uint64_t>(rc.width) * static_cast<uint64_t>(rc.height);
    if (count > pPage->GetPageDataHeld())
        return false;
    nWidth = rc.width;
    nHeight = rc.height;
    return true;
}

// A copy of the page (GetCopy flags) holding nCount fresh values in memory: the page's own when
// bCopyValues is set, otherwise left for the caller to fill. The copy skips the page's values and
// thumbnails, which the made pages replace (and a data copy would go through a temporary file).
inline std::unique_ptr<CKyvPage> CopyPageForValues(const CKyvPage& page, int nFlags, std::size_t nCount,
                                                   bool bCopyValues)
{
    std::unique_ptr<CKyvPage> copy(page.GetCopy(nFlags | CKyvPage::kCopyHeaderOnly));
    std::unique_ptr<int32_t[]> values(new (std::nothrow) int32_t[nCount]);
    if (!copy || !values || (bCopyValues && page.GetPageData() == nullptr))
        return nullptr;
    if (bCopyValues)
        std::copy_n(page.GetPageData(), nCount, values.get());
    copy->SetPageData(std::move(values), nCount);
    copy->SetPageDataSize(static_cast<uint32_t>(nCount * 4));
    return copy;
}

}   // namespace fotrix
