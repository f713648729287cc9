#pragma once
// Image pages built in the tests.

#include <functional>
#include <memory>

#include "qmvfileformat/ImagePage.h"

namespace fotrix::test {

// A width x height image with unit scales; value(column, row) gives each pixel.
inline std::unique_ptr<CImageDataPage> MakeImage(int width, int height, const std::function<int32_t(int, int)>& value,
                                                 float xScale = 1.0f, float yScale = 1.0f)
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageRect({0, 0, width, height});
    page->SetXScale(xScale);
    page->SetYScale(yScale);
    page->SetZScale(1.0f);
    page->SetZOffset(0.0f);
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    page->SetPageDataSize(static_cast<uint32_t>(count * 4));
    auto values = std::make_unique<int32_t[]>(count);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            values[static_cast<std::size_t>(r) * width + c] = value(c, r);
    page->SetPageData(std::move(values), count);
    return page;
}

}   // namespace fotrix::test
