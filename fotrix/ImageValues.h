#pragma once
// The values of an image page as the analyses read them: width x height 32-bit integers, row 0
// first. A page that holds fewer values than its rectangle has no view, so nothing reads past
// what it holds.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "qmvfileformat/KyvPage.h"

namespace fotrix {

struct SImageValues {
    int32_t* pData = nullptr;
    int nWidth = 0;
    int nHeight = 0;

    std::size_t Count() const { return static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight); }
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(nWidth) + static_cast<std::size_t>(x);
    }
    int32_t At(int x, int y) const { return pData[Index(x, y)]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < nWidth && y < nHeight; }
};

// The page's values, or nothing for a null page, an empty rectangle or too few values.
inline std::optional<SImageValues> ImageValuesOf(CKyvPage* pPage)
{
    if (pPage == nullptr)
        return std::nullopt;
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    if (rc.width < 1 || rc.height < 1 || pPage->GetPageData() == nullptr)
        return std::nullopt;
    SImageValues values{pPage->GetPageData(), rc.width, rc.height};
    if (pPage->GetPageDataHeld() < values.Count())
        return std::nullopt;
    return values;
}

// A region's corners put in order and clamped to a width x height page.
struct SRegion {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    int Width() const { return x2 - x1 + 1; }
    int Height() const { return y2 - y1 + 1; }
    std::size_t Count() const { return static_cast<std::size_t>(Width()) * static_cast<std::size_t>(Height()); }
};

inline SRegion OrderedRegion(int x1, int y1, int x2, int y2, int nWidth, int nHeight)
{
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    SRegion r;
    r.x1 = clamp(x1 < x2 ? x1 : x2, nWidth - 1);
    r.x2 = clamp(x1 < x2 ? x2 : x1, nWidth - 1);
    r.y1 = clamp(y1 < y2 ? y1 : y2, nHeight - 1);
    r.y2 = clamp(y1 < y2 ? y2 : y1, nHeight - 1);
    return r;
}

}   // namespace fotrix
