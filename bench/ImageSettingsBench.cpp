// The scan page's image-settings panel while a 512 x 512 image is acquired: at each of the 512
// lines the window hands the panel the page cut to the lines so far (SetPage: the histogram
// recomputed and drawn) and the panel repaints its curve area; against plain ImageHistogram calls
// over the same lines. Both run the whole acquisition per iteration.

#include <benchmark/benchmark.h>

#include <memory>
#include <span>

#include <QApplication>

#include "app/ImageSettings.h"
#include "bench/ImagePages.h"
#include "fotrix/Analyze.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

constexpr int kSize = 512;

std::unique_ptr<CImageDataPage> MakePage()
{
    return bench::MakeImagePage(kSize, kSize, 1e-10f, [](std::span<int32_t> values) {
        for (int r = 0; r < kSize; ++r)
            for (int c = 0; c < kSize; ++c)
                values[static_cast<std::size_t>(r) * kSize + c] = ((c * 7919 + r * 104729) % 20000) - 10000;
    });
}

void PanelAcquisition(benchmark::State& state)
{
    Q_ASSERT(QApplication::instance() != nullptr);
    const std::unique_ptr<CImageDataPage> page = MakePage();
    App::ImageSettings panel;
    panel.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int line = 1; line <= kSize; ++line) {
            const tagRECT_SIZE rect{0, 0, kSize, line};
            panel.SetPage(page.get(), nullptr, &rect);
            panel.RepaintCurves();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSize);
}
BENCHMARK(PanelAcquisition)->Unit(benchmark::kMillisecond);

void PlainHistograms(benchmark::State& state)
{
    const std::unique_ptr<CImageDataPage> page = MakePage();
    const std::span<const int32_t> data(page->GetPageData(), page->GetPageDataHeld());
    for (auto _ : state) {
        for (int line = 1; line <= kSize; ++line) {
            auto histogram = fotrix::CAnalyze::ImageHistogram(page.get(), data, 0, 0, kSize - 1, line - 1, 1);
            benchmark::DoNotOptimize(histogram.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSize);
}
BENCHMARK(PlainHistograms)->Unit(benchmark::kMillisecond);

}  // namespace
