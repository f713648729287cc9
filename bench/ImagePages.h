#pragma once
// Image pages the benchmarks work on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "qmvfileformat/ImagePage.h"

namespace bench {

// A width x height page with 1 nm pixels and the Z scale given; fill writes its values, row by row.
inline std::unique_ptr<CImageDataPage> MakeImagePage(int width, int height, float zScale,
                                                     const std::function<void(std::span<int32_t>)>& fill)
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageRect({0, 0, width, height});
    page->SetXScale(1e-9f);
    page->SetYScale(1e-9f);
    page->SetZScale(zScale);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    page->SetPageDataSize(static_cast<uint32_t>(count * 4));
    auto values = std::make_unique<int32_t[]>(count);
    fill(std::span<int32_t>(values.get(), count));
    page->SetPageData(std::move(values), count);
    return page;
}

}  // namespace bench
