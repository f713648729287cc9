// Image pages read from a WZ4 file, drawn as the analysis program draws them: ConvertPage2BMP at a
// few output sizes and contrast settings, then a redraw at another size. Whatever the page header
// holds, drawing ends with no exception and an image no larger than the output allows.

#include <algorithm>
#include <list>
#include <memory>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fuzz/FuzzSupport.h"
#include "qmvfileformat/KyvFileProcessor.h"

namespace {

using fotrix::CDisplayParams;
using fotrix::CImageDisplayProcessor;

tagSContrast Contrast(int variant)
{
    tagSContrast c = CDisplayParams::m_sDefaultContrast;
    switch (variant) {
    case 1:
        c.AngleType = 1;   // the page's own angle
        break;
    case 2:
        c.AngleType = 1;
        c.ScaleMode = 3;
        c.MapMode = 3;
        break;
    case 3:
        c.AngleType = 2;
        c.PlotAngle = 30.0f;
        c.ScaleMode = 4;
        c.ColorMode = 4;
        break;
    default:
        break;
    }
    return c;
}

void RequireInsideOutput(const fotrix::SPixMap& map, SIZE size)
{
    // The drawn image stays within a few output sizes, whatever the page claims.
    const LONG side = std::max({size.cx, size.cy, LONG{1}});
    fuzz::Require(map.rcImage.width >= 0 && map.rcImage.height >= 0, "no negative image size");
    fuzz::Require(map.rcImage.width <= 64 * side && map.rcImage.height <= 64 * side, "image bounded by the output");
}

void Draw(CKyvPage& page)
{
    for (int variant = 0; variant < 4; ++variant) {
        const tagSContrast contrast = Contrast(variant);
        for (const SIZE size : {SIZE{1, 1}, SIZE{64, 48}, SIZE{200, 300}}) {
            std::unique_ptr<fotrix::SPixMap> map = CImageDisplayProcessor::ConvertPage2BMP(&page, size, &contrast, 256, 256);
            if (map != nullptr) {
                fuzz::Require(map->pPixels != nullptr, "a drawn map has pixels");
                RequireInsideOutput(*map, size);
            }
        }
        std::unique_ptr<fotrix::SPixMap> map = CImageDisplayProcessor::CreatePixmap(&page, &contrast);
        if (map == nullptr)
            continue;
        CImageDisplayProcessor::UpdateImageData(map.get(), 256, 40, 30, 0);
        CImageDisplayProcessor::UpdateImageData(map.get(), 256, 90, 20, 1);
        RequireInsideOutput(*map, {90, 30});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const auto path = fuzz::WriteScratchFile("input.wz4", {data, size});
    CKyvFileProcessor processor(path.wstring().c_str(), false, true, false);
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    int drawn = 0;
    for (CKyvPage* page : pages) {
        if (page == nullptr || !page->IsImage())
            continue;
        Draw(*page);
        if (++drawn == 4)
            break;
    }
    return 0;
}
