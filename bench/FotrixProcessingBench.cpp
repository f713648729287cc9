// Line and plane corrections and Z rescaling of a 2048 x 2048 page, each against a plain loop
// that does the least the operation must: the memory passes over every value, or the bare
// 11-tap filter.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "bench/ImagePages.h"
#include "fotrix/DisplayParams.h"
#include "fotrix/Process.h"
#include "qmvfileformat/ImagePage.h"

namespace {

using fotrix::CDisplayParams;
using fotrix::CProcess;

// Times line corrections, plane removal and Z rescaling on one synthetic scan, each followed by a
// plain loop of comparable memory traffic. The scan is computed once and kept, and every benchmark
// copies it into a page of its own before its loop starts. The line and plane benchmarks then keep
// working on their own output, while the two rescaling ones get the original values back before
// every timed pass. Many loops touch the data only through memory, so ClobberMemory is what makes
// the compiler carry out their stores.
constexpr int kSize = 2048;
constexpr std::size_t kCount = static_cast<std::size_t>(kSize) * kSize;

// A tilted, noisy scan whose values need rescaling (range about 2^20).
std::vector<int32_t> SceneValues()
{
    std::vector<int32_t> values(kCount);
    uint32_t state = 12345;
    for (std::size_t i = 0; i < kCount; ++i) {
        state = state * 1664525u + 1013904223u;
        // The slopes reach 2047 * 300 + 2047 * 200 = 1023500 and the noise adds up to 1023, so
        // values lie between 0 and 1024523, just under 2^20 = 1048576.
        values[i] = static_cast<int32_t>((i % kSize) * 300 + (i / kSize) * 200) + static_cast<int32_t>(state >> 22);
    }
    return values;
}

const std::vector<int32_t>& Scene()
{
    // Built on the first call and shared from then on; it is const because every page is filled
    // from it.
    static const std::vector<int32_t> values = SceneValues();
    return values;
}

std::unique_ptr<CImageDataPage> MakePage()
{
    return bench::MakeImagePage(kSize, kSize, 1e-12f,
                                [](std::span<int32_t> values) { std::copy(Scene().begin(), Scene().end(), values.begin()); });
}

// Copies kCount values of 4 bytes, 16 MiB, so the page must be kSize x kSize. Only the values are
// put back, not anything else the page holds.
void Restore(CImageDataPage& page) { std::memcpy(page.GetPageData(), Scene().data(), kCount * 4); }

// --- (a) line fit of every row ---
void BM_LineCorrectFitEveryRow(benchmark::State& state)
{
    auto page = MakePage();
    int32_t* data = page->GetPageData();
    for (auto _ : state) {
        for (int r = 0; r < kSize; ++r)
            CProcess::LineCorrect(kSize, 0, 2, data + static_cast<std::size_t>(r) * kSize, 0.0f, 0.0f, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LineCorrectFitEveryRow)->Unit(benchmark::kMillisecond);

void BM_PlainReadWritePass(benchmark::State& state)
{
    auto page = MakePage();
    int32_t* data = page->GetPageData();
    for (auto _ : state) {
        // Each pass lowers the values by 1; they start at 0 or above, so it would take over two
        // thousand million passes to overflow.
        for (std::size_t i = 0; i < kCount; ++i)
            data[i] = data[i] - 1;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainReadWritePass)->Unit(benchmark::kMillisecond);

// --- (b) smoothing only, 11 points ---
void BM_LineCorrectSmooth11EveryRow(benchmark::State& state)
{
    auto page = MakePage();
    int32_t* data = page->GetPageData();
    for (auto _ : state) {
        // The final argument 4 is the same index that the plain 11-tap loop uses to pick its
        // coefficients.
        for (int r = 0; r < kSize; ++r)
            CProcess::LineCorrect(kSize, 1, 0, data + static_cast<std::size_t>(r) * kSize, 0.0f, 0.0f, 0, 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LineCorrectSmooth11EveryRow)->Unit(benchmark::kMillisecond);

void BM_Plain11TapFloatEveryRow(benchmark::State& state)
{
    auto page = MakePage();
    int32_t* data = page->GetPageData();
    const float* c = CDisplayParams::m_pfSmooth[4];
    std::vector<float> y(kSize);
    for (auto _ : state) {
        for (int r = 0; r < kSize; ++r) {
            int32_t* row = data + static_cast<std::size_t>(r) * kSize;
            // The window spans i - 5 to i + 5, so i stops at 2042, where the last read is
            // row[2047]. Five values at each end stay unfiltered.
            for (int i = 5; i < kSize - 5; ++i) {
                float s = 0.0f;
                for (int j = 0; j < 11; ++j)
                    s += c[j] * static_cast<float>(row[i - 5 + j]);
                y[i] = s;
            }
            // A separate pass, so that the sums above read only unfiltered values of this row.
            for (int i = 5; i < kSize - 5; ++i)
                row[i] = static_cast<int32_t>(y[i]);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Plain11TapFloatEveryRow)->Unit(benchmark::kMillisecond);

// --- (c) plane fit and subtraction ---
void BM_PlaneFitAndSubtract(benchmark::State& state)
{
    auto page = MakePage();
    for (auto _ : state) {
        float xs = 0, ys = 0, z = 0;
        // The fit delivers the slopes and the level through its last three arguments, and the
        // subtraction needs them, so the order is fixed. From the second iteration on, the fit
        // sees what the subtraction left.
        CProcess::PlaneFitImage(page.get(), nullptr, xs, ys, z);
        CProcess::PlaneSubtractImage(page.get(), xs, ys, z);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlaneFitAndSubtract)->Unit(benchmark::kMillisecond);

// A reading pass (sums) then a read-write pass.
void BM_PlainTwoPasses(benchmark::State& state)
{
    auto page = MakePage();
    int32_t* data = page->GetPageData();
    for (auto _ : state) {
        // Four million values of up to about 2^20 add up to as much as 4.3e12, beyond 32 bits.
        int64_t sum = 0;
        for (std::size_t i = 0; i < kCount; ++i)
            sum += data[i];
        // kCount is unsigned, and dividing by it directly would turn a negative sum into a huge
        // positive one.
        const auto level = static_cast<int32_t>(sum / static_cast<int64_t>(kCount));
        for (std::size_t i = 0; i < kCount; ++i)
            data[i] = data[i] - level;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainTwoPasses)->Unit(benchmark::kMillisecond);

// --- (d) Z rescaling; the page is restored outside the timing ---
void BM_ImageRescale(benchmark::State& state)
{
    auto page = MakePage();
    for (auto _ : state) {
        // Without the copy, later iterations would time a page that has already been rescaled;
        // pausing the clock keeps the copy out of the figure.
        state.PauseTiming();
        Restore(*page);
        state.ResumeTiming();
        CProcess::ImageRescale(page.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ImageRescale)->Unit(benchmark::kMillisecond);

// A min/max pass then a read-write pass, restored the same way.
void BM_PlainTwoPassesRestored(benchmark::State& state)
{
    auto page = MakePage();
    int32_t* data = page->GetPageData();
    for (auto _ : state) {
        state.PauseTiming();
        Restore(*page);
        state.ResumeTiming();
        const auto [lo, hi] = std::minmax_element(data, data + kCount);
        // lo and hi point into data, so the midpoint has to be taken before the loop overwrites
        // them. The sum is widened so that it cannot overflow. With extremes 0 and 1024523, mid is
        // 512261 and the results run from -1001 to 1000.
        const int32_t mid = static_cast<int32_t>((static_cast<int64_t>(*lo) + *hi) / 2);
        for (std::size_t i = 0; i < kCount; ++i)
            data[i] = (data[i] - mid) >> 9;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainTwoPassesRestored)->Unit(benchmark::kMillisecond);

}   // namespace

// Defines main, which runs all registered benchmarks. A program can have only one, so bench files
// linked together with this one must not define another.
BENCHMARK_MAIN();
