// Image pages read from a WZ4 file shown as page images over a window: converted with either
// colour source, a data range and either vertical direction, placed by whatever offsets, scales
// and angle the header holds, drawn whole and partly (every kind of completed-line count and scan
// direction), hit-tested and copied. Whatever the header holds, nothing throws, every bitmap
// matches its header, and drawing stays inside the window's bitmap.

#include <list>
#include <memory>

// Before any Qt header: the reader names a member "slots", which Qt defines as a keyword.
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"

#include "fuzz/FuzzSupport.h"
#include "orvane/image/KyvPageImage.h"
#include "zam/TBitmap.h"
#include "zam/TGraphics.h"

namespace {

// The window: a root that supplies a 64 x 48 client rectangle.
class CFuzzRoot : public CKyvDrawObject {
public:
    void GetRect(CTRectF& r) override { r = CTRectF(0.0f, 0.0f, 64.0f, 48.0f); }
};

void RequireConsistentBitmap(const CKyvPageImage& image)
{
    const SKyvBitmapInfo* info = image.GetBitmapInfo();
    if (image.GetBitmapData() == nullptr)
        return;
    fuzz::Require(info != nullptr, "bits come with their header");
    const BITMAPINFOHEADER& h = info->bmiHeader;
    fuzz::Require(h.biWidth > 0, "a positive width");
    fuzz::Require(h.biHeight > 0, "a positive height");
    const uint64_t stride = (static_cast<uint64_t>(h.biWidth) + 3) & ~uint64_t{3};
    fuzz::Require(h.biSizeImage == stride * static_cast<uint64_t>(h.biHeight), "the size is stride times height");
    fuzz::Require(h.biClrUsed >= 1 && h.biClrUsed <= 256, "the palette fits its table");
}

void Show(CKyvPage& source, int variant)
{
    CFuzzRoot root;
    CKyvPageImage image;
    root.AppendChild(&image);
    image.SetPageSource(variant & 1);
    image.SetVertReverse((variant >> 1) & 1);
    if (variant == 2)
        image.SetDataRange({1, 1, 3, 2});
    if (variant == 3)
        image.SetColorCount(1000);
    image.SetPage(&source, true, false);
    RequireConsistentBitmap(image);

    CTBitmap bitmap(64, 48, Gdiplus::PixelFormat32bppARGB);
    auto* page = dynamic_cast<CImagePage*>(image.GetPage());
    for (const int lines : {0, 1, 7, 100000}) {
        if (page != nullptr) {
            page->SetScanLineCount(lines);
            page->SetScan(variant);
        }
        CTGraphics g(&bitmap);
        image.Draw(&g);
        image.DrawSelection(&g);
        image.Draw(&g, CTRectF(2.0f, 2.0f, 20.0f, 10.0f));
    }
    for (const CPoint p : {CPoint(0, 0), CPoint(32, 24), CPoint(-5, 100)})
        image.HitTest(p);

    CKyvPageImage copy(image);
    RequireConsistentBitmap(copy);
    fuzz::Require(copy.GetImageSize() == image.GetImageSize(), "a copy has the same bitmap");
    root.RemoveChild(&image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const auto path = fuzz::WriteScratchFile("input.wz4", {data, size});
    CKyvFileProcessor processor(path.wstring().c_str(), false, true, false);
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    int shown = 0;
    for (CKyvPage* page : pages) {
        if (page == nullptr || !page->IsImage())
            continue;
        for (int variant = 0; variant < 4; ++variant)
            Show(*page, variant);
        if (++shown == 3)
            break;
    }
    return 0;
}
