// Redraw of a 2048 x 2048 page into a 2048 x 2048 output with 256 colours, against plain memory
// passes over the same data.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "bench/ImagePages.h"
#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "qmvfileformat/ImagePage.h"

namespace {

using fotrix::CDisplayParams;
using fotrix::CImageDisplayProcessor;

constexpr int kSize = 2048;

std::unique_ptr<CImageDataPage> MakePage()
{
    return bench::MakeImagePage(kSize, kSize, 1e-12f, [](std::span<int32_t> values) {
        uint32_t state = 12345;
        for (std::size_t i = 0; i < values.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            values[i] = static_cast<int32_t>((i % kSize) * 50 + (i / kSize) * 20) + static_cast<int32_t>(state >> 22);
        }
    });
}

CImageDataPage& Page()
{
    static const std::unique_ptr<CImageDataPage> page = MakePage();
    return *page;
}

void Redraw(benchmark::State& state, const tagSContrast& contrast)
{
    auto map = CImageDisplayProcessor::CreatePixmap(&Page(), &contrast);
    for (auto _ : state) {
        CImageDisplayProcessor::UpdateImageData(map.get(), 256, kSize, kSize, 0);
        benchmark::DoNotOptimize(map->pPixels.get());
    }
}

tagSContrast Linear()
{
    tagSContrast c = CDisplayParams::m_sDefaultContrast;
    c.SmoothFlag = 0;
    c.ScaleMode = 0;
    c.MapMode = 0;
    return c;
}

void BM_UpdateImageData_Linear(benchmark::State& state) { Redraw(state, Linear()); }

void BM_UpdateImageData_Equalised(benchmark::State& state)
{
    tagSContrast c = Linear();
    c.MapMode = 2;
    Redraw(state, c);
}

void BM_UpdateImageData_DefaultContrast(benchmark::State& state) { Redraw(state, CDisplayParams::m_sDefaultContrast); }

// Redraws of a page whose values change in place between redraws, as while a scan comes in: one
// value inside the range, which the redraws keep, or the largest value, which moves the range.
void RedrawChanging(benchmark::State& state, const tagSContrast& contrast, bool moveRange)
{
    auto page = MakePage();
    int32_t* values = page->GetPageData();
    const std::size_t count = static_cast<std::size_t>(kSize) * kSize;
    const std::size_t largest = static_cast<std::size_t>(std::max_element(values, values + count) - values);
    const std::size_t inside = count / 2 + kSize / 2;
    auto map = CImageDisplayProcessor::CreatePixmap(page.get(), &contrast);
    int32_t change = 1000;
    for (auto _ : state) {
        values[moveRange ? largest : inside] += change;
        change = -change;
        CImageDisplayProcessor::UpdateImageData(map.get(), 256, kSize, kSize, 0);
        benchmark::DoNotOptimize(map->pPixels.get());
    }
}

void BM_UpdateImageData_Linear_ValuesChanging(benchmark::State& state) { RedrawChanging(state, Linear(), false); }

void BM_UpdateImageData_Equalised_ValuesChanging(benchmark::State& state)
{
    tagSContrast c = Linear();
    c.MapMode = 2;
    RedrawChanging(state, c, false);
}

void BM_UpdateImageData_Equalised_RangeChanging(benchmark::State& state)
{
    tagSContrast c = Linear();
    c.MapMode = 2;
    RedrawChanging(state, c, true);
}

// The same redraws on processors without AVX-512.
void RedrawWithAvx2(benchmark::State& state, const tagSContrast& contrast)
{
    const auto previous = CImageDisplayProcessor::LimitVectorUnits(CImageDisplayProcessor::EVectorUnits::Avx2);
    Redraw(state, contrast);
    CImageDisplayProcessor::LimitVectorUnits(previous);
}

void BM_UpdateImageData_Linear_Avx2(benchmark::State& state) { RedrawWithAvx2(state, Linear()); }

void BM_UpdateImageData_Equalised_Avx2(benchmark::State& state)
{
    tagSContrast c = Linear();
    c.MapMode = 2;
    RedrawWithAvx2(state, c);
}

// The first drawing of a page: a new pixel map through ConvertPage2BMP, with the default contrast
// (its 11-point line smoothing among it) and with the plain linear one.
// The page is made before the clock starts: its first use would otherwise land in the first,
// timed call and steer the iteration count.
void FirstDraw(benchmark::State& state, const tagSContrast& contrast)
{
    CImageDataPage& page = Page();
    for (auto _ : state) {
        auto map = CImageDisplayProcessor::ConvertPage2BMP(&page, {kSize, kSize}, &contrast, 256, 256);
        if (map == nullptr)
            state.SkipWithError("nothing drawn");
        benchmark::DoNotOptimize(map.get());
    }
}

void BM_ConvertPage2BMP_FirstDraw_DefaultContrast(benchmark::State& state)
{
    FirstDraw(state, CDisplayParams::m_sDefaultContrast);
}

void BM_ConvertPage2BMP_FirstDraw_Linear(benchmark::State& state) { FirstDraw(state, Linear()); }

// The same first drawings with the window's previous map handed back: its 16-bit values and
// bitmap rows are drawn into again instead of fresh memory.
void FirstDrawIntoPreviousMap(benchmark::State& state, const tagSContrast& contrast)
{
    CImageDataPage& page = Page();
    std::unique_ptr<fotrix::SPixMap> previous;
    for (auto _ : state) {
        auto map = CImageDisplayProcessor::ConvertPage2BMP(&page, {kSize, kSize}, &contrast, 256, 256, std::move(previous));
        if (map == nullptr)
            state.SkipWithError("nothing drawn");
        benchmark::DoNotOptimize(map.get());
        previous = std::move(map);
    }
}

void BM_ConvertPage2BMP_IntoPreviousMap_DefaultContrast(benchmark::State& state)
{
    FirstDrawIntoPreviousMap(state, CDisplayParams::m_sDefaultContrast);
}

void BM_ConvertPage2BMP_IntoPreviousMap_Linear(benchmark::State& state) { FirstDrawIntoPreviousMap(state, Linear()); }

// A memcpy of the page's values into memory that is already there.
void BM_Baseline_MemcpyOfThePixelBytes(benchmark::State& state)
{
    const int32_t* values = Page().GetPageData();
    const std::size_t count = static_cast<std::size_t>(kSize) * kSize;
    std::vector<int32_t> out(count);
    for (auto _ : state) {
        std::memcpy(out.data(), values, count * sizeof(int32_t));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// One pass reading every 32-bit value once and writing one 16-bit value per pixel.
void BM_Baseline_MemoryPass(benchmark::State& state)
{
    const int32_t* values = Page().GetPageData();
    const std::size_t count = static_cast<std::size_t>(kSize) * kSize;
    std::vector<uint16_t> out(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint16_t>(values[i] >> 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// The memory pass plus a plain 11-tap double filter over every row.
void BM_Baseline_MemoryPassAndElevenTaps(benchmark::State& state)
{
    const int32_t* values = Page().GetPageData();
    const std::size_t count = static_cast<std::size_t>(kSize) * kSize;
    std::vector<uint16_t> out(count);
    std::vector<int32_t> rows(count);
    const double* taps = CDisplayParams::m_pdSmoothCoeff[4];
    for (auto _ : state) {
        for (int r = 0; r < kSize; ++r) {
            const int32_t* in = values + static_cast<std::size_t>(r) * kSize;
            int32_t* row = rows.data() + static_cast<std::size_t>(r) * kSize;
            for (int i = 5; i < kSize - 5; ++i) {
                double sum = 0.0;
                for (int j = 0; j < 11; ++j)
                    sum += taps[j] * in[i - 5 + j];
                row[i] = static_cast<int32_t>(sum);
            }
        }
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint16_t>(rows[i] >> 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

}   // namespace

BENCHMARK(BM_UpdateImageData_Linear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateImageData_Equalised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateImageData_DefaultContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateImageData_Linear_ValuesChanging)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateImageData_Equalised_ValuesChanging)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateImageData_Equalised_RangeChanging)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateImageData_Linear_Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateImageData_Equalised_Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPage2BMP_FirstDraw_DefaultContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPage2BMP_FirstDraw_Linear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPage2BMP_IntoPreviousMap_DefaultContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPage2BMP_IntoPreviousMap_Linear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_MemcpyOfThePixelBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_MemoryPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_MemoryPassAndElevenTaps)->Unit(benchmark::kMillisecond);
