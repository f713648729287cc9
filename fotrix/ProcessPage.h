#pragma once
// The values of an image page as the processing operations read them: the page rectangle's
// width and height, and the values when the page holds at least width x height of them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "qmvfileformat/KyvPage.h"

namespace fotrix::detail {

struct SImageValues {
    int32_t* pData = nullptr;
    int nWidth = 0;
    int nHeight = 0;

    std::size_t Count() const { return static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight); }
    int32_t* Row(int r) const { return pData + static_cast<std::size_t>(r) * static_cast<std::size_t>(nWidth); }
};

// False (and pData null) for a null page, an empty rectangle or too few values held.
inline bool ImageValuesOf(const CKyvPage* pPage, SImageValues& values)
{
    values = {};
    if (pPage == nullptr)
        return false;
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    if (rc.width <= 0 || rc.height <= 0)
        return false;
    const auto count = static_cast<std::size_t>(rc.width) * static_cast<std::size_t>(rc.height);
    const int32_t* pData = pPage->GetPageData();
    if (pData == nullptr || pPage->GetPageDataHeld() < count)
        return false;
    // The operations that write go through a non-const page; the readers never write.
    values.pData = const_cast<int32_t*>(pData);
    values.nWidth = rc.width;
    values.nHeight = rc.height;
    return true;
}

// Truncation toward zero into a page integer; values past the 32-bit range stick at its ends
// and NaN gives 0, so no input can make the conversion undefined. Branch-free, so loops over
// lines stay vectorised.
template <typename Real>
inline int32_t TruncToInt32(Real v)
{
    // The largest value of the type below 2^31 (in float 2147483647 rounds up to 2^31).
    constexpr Real kHigh = sizeof(Real) == sizeof(float) ? static_cast<Real>(2147483520.0) : static_cast<Real>(2147483647.0);
    constexpr Real kLow = static_cast<Real>(-2147483648.0);
    v = v == v ? v : Real(0);
    v = v < kLow ? kLow : v;
    v = v > kHigh ? kHigh : v;
    return static_cast<int32_t>(v);
}

// d - r in 64 bits, held to the 32-bit range.
inline int32_t ClampToInt32(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

}   // namespace fotrix::detail
