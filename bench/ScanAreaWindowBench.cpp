// A 512 x 512 image acquired line by line into the scan-area window: each line is delivered as
// the image data item delivers it (the page's count raised, the line mark put into the window's
// inbox) and taken in and painted on the user-interface thread, as the window does live. Against
// a plain fill of the same lines into a QImage of the window's size, in the same run.

#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QImage>

#include "app/ScanAreaWindow.h"
#include "fotrix/tests/support/TestPages.h"

namespace {

constexpr int kSide = 512;

std::unique_ptr<CImageDataPage> Page()
{
    return fotrix::test::MakeImage(kSide, kSide, [](int c, int r) { return (c * 31 + r * 17) % 4096; },
                                   10.0f / kSide, 10.0f / kSide);
}

void BM_ScanAreaWindowAcquiresLineByLine(benchmark::State& state)
{
    App::CKzoScanAreaWindow window;
    window.resize(520, 520);
    std::unique_ptr<CImageDataPage> page = Page();
    page->AddRef();
    for (auto _ : state) {
        page->SetScanLineCount(0);
        window.SetImagePage(page.get());
        QCoreApplication::processEvents();
        for (int line = 0; line < kSide; ++line) {
            page->SetScanLineCount(line + 1);
            window.UpdateLineCount();
            QCoreApplication::processEvents();
        }
        benchmark::DoNotOptimize(window.GetCurrentPageImage());
        window.DeletePageImages();
    }
    page->Release(1);
    state.SetItemsProcessed(state.iterations() * kSide);
}

void BM_PlainImageFillOfTheSameLines(benchmark::State& state)
{
    std::unique_ptr<CImageDataPage> page = Page();
    QImage image(520, 520, QImage::Format_RGB32);
    const int32_t* values = page->GetPageData();
    for (auto _ : state) {
        for (int line = 0; line < kSide; ++line) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(line));
            for (int c = 0; c < kSide; ++c) {
                const int v = values[static_cast<std::size_t>(line) * kSide + c] >> 4;
                row[c] = qRgb(v, v, v);
            }
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kSide);
}

BENCHMARK(BM_ScanAreaWindowAcquiresLineByLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainImageFillOfTheSameLines)->Unit(benchmark::kMillisecond);

}  // namespace
