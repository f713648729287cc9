// The Fourier tools and image filters against plain baselines in the same program: FFTW's own
// transform pairs for the Fourier operations (planned the same way: FFTW_MEASURE for the filter,
// FFTW_ESTIMATE for the others), plain 3 x 3 and 23-tap loops for the image filters.

#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bench/ImagePages.h"
#include "fotrix/Analyze.h"
#include "fotrix/FFTData.h"
#include "fotrix/ImageProcess.h"
#include "fotrix/OrqInteractiveFFT.h"
#include "qmvfileformat/ImagePage.h"

namespace {

using fotrix::CAnalyze;
using fotrix::CImageProcess;
using fotrix::CProcess;

// Times fotrix's Fourier operations on 1024 x 1024 data and its image filters on 2048 x 2048
// pages, together with the loops and FFTW calls they are compared with. Each benchmark builds its
// own page, buffer or plan before the timed loop, so only the repeated work is counted. Nothing is
// restored between iterations: an operation that changes its data in place meets its own result
// the next time round. The settings for the cursor-mode views are global, so that benchmark puts
// them back when it is done.
constexpr int kFourierSize = 1024;
constexpr int kFilterSize = 2048;

std::unique_ptr<CImageDataPage> MakePage(int size)
{
    return bench::MakeImagePage(size, size, 1e-12f, [size](std::span<int32_t> values) {
        const auto width = static_cast<std::size_t>(size);
        uint32_t state = 12345;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The generator wraps modulo 2^32, and its low bits repeat after short periods, so the
            // noise is taken from the top 9 bits and lies between 0 and 511.
            state = state * 1664525u + 1013904223u;
            values[i] = static_cast<int32_t>((i % width) * 3 + (i / width) * 2) + static_cast<int32_t>(state >> 23);
        }
    });
}

// FFTW's real pair of a size x size image, out of place, planned with the given rigour.
struct SFFTWPair {
    // The spectrum of real input is conjugate symmetric, so half keeps only size / 2 + 1 columns,
    // 513 for a size of 1024. The arrays must exist before planning, because a plan is bound to
    // the pointers it was made with.
    explicit SFFTWPair(int size, unsigned planning = FFTW_ESTIMATE)
        : n(size),
          real(fftwf_alloc_real(static_cast<std::size_t>(size) * size)),
          half(fftwf_alloc_complex(static_cast<std::size_t>(size) * (size / 2 + 1)))
    {
        forward = fftwf_plan_dft_r2c_2d(size, size, real, half, planning);
        backward = fftwf_plan_dft_c2r_2d(size, size, half, real, planning);
        fftwf_forget_wisdom();   // so that it steers no plan the library makes later
        // Filled only after planning, since FFTW_MEASURE runs trial transforms that overwrite both
        // arrays.
        for (std::size_t i = 0; i < static_cast<std::size_t>(size) * size; ++i)
            real[i] = static_cast<float>(i % 977);
    }
    ~SFFTWPair()
    {
        // Plans and arrays come from FFTW, so they go back through its own calls; fftwf_alloc
        // memory must not be passed to free or delete.
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(backward);
        fftwf_free(real);
        fftwf_free(half);
    }
    // A copy would hold the same plans and arrays, and both destructors would release them.
    SFFTWPair(const SFFTWPair&) = delete;
    SFFTWPair& operator=(const SFFTWPair&) = delete;

    int n;
    float* real;
    fftwf_complex* half;
    fftwf_plan forward;
    fftwf_plan backward;
};

void BM_FFTWRealPair(benchmark::State& state)
{
    SFFTWPair pair(kFourierSize);
    for (auto _ : state) {
        fftwf_execute(pair.forward);
        fftwf_execute(pair.backward);
        benchmark::DoNotOptimize(pair.real);
    }
}

// The filter's plans are measured: its baseline is the pair planned the same way.
void BM_FFTWRealPairMeasured(benchmark::State& state)
{
    SFFTWPair pair(kFourierSize, FFTW_MEASURE);
    for (auto _ : state) {
        fftwf_execute(pair.forward);
        fftwf_execute(pair.backward);
        benchmark::DoNotOptimize(pair.real);
    }
}

void BM_FFTWRealForward(benchmark::State& state)
{
    SFFTWPair pair(kFourierSize);
    for (auto _ : state) {
        // An out-of-place real-to-complex transform leaves its input alone by default, so each
        // iteration transforms the same values.
        fftwf_execute(pair.forward);
        benchmark::DoNotOptimize(pair.half);
    }
}

void BM_ImageFFTPair(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(kFourierSize);
    // The size equals that of the half spectrum as floats: 1024 rows * 513 complex values * 2 =
    // 1050624, which is n * n + 2 * n. The pixels fill the first n * n floats without gaps between
    // rows, and the remainder starts at zero.
    std::vector<float> buffer(n * n + 2 * n);
    for (std::size_t i = 0; i < n * n; ++i)
        buffer[i] = static_cast<float>(i % 977);
    for (auto _ : state) {
        // Both calls work on the same buffer and differ only in the last argument, so the second
        // one takes what the first one left there.
        CProcess::ImageFFT(buffer.data(), kFourierSize, kFourierSize, 1);
        CProcess::ImageFFT(buffer.data(), kFourierSize, kFourierSize, -1);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_ImageFilterFFT(benchmark::State& state)
{
    auto page = MakePage(kFourierSize);
    CImageProcess::ImageFilterFFT(page.get(), 0);   // its plans are made once, outside the figure
    for (auto _ : state) {
        CImageProcess::ImageFilterFFT(page.get(), 0);
        benchmark::DoNotOptimize(page->GetPageData());
    }
}

void BM_ImagePowerFFT(benchmark::State& state)
{
    auto page = MakePage(kFourierSize);
    for (auto _ : state) {
        auto power = CAnalyze::ImagePowerFFT(page.get(), 0);
        benchmark::DoNotOptimize(power.get());
    }
}

void BM_CursorModeViews4And5(benchmark::State& state)
{
    auto page = MakePage(kFourierSize);
    // Kept by value so that the settings can be put back after the loop; benchmarks run in one
    // process, and later ones would otherwise see views 4 and 5 selected.
    const fotrix::tagFFT_DATA saved = fotrix::g_sAnalyzeFFTData;
    fotrix::g_sAnalyzeFFTData.LeftMap = 4;
    fotrix::g_sAnalyzeFFTData.RightMap = 5;
    std::unique_ptr<fotrix::COrqInteractiveFFT> fft;
    // The pointer starts out null and is handed over for this call to fill, which keeps first-time
    // setup out of the figure. The loop dereferences it, so it must be set by then.
    CAnalyze::CursorModeCalculateFFT(fft, page.get(), 1);
    for (auto _ : state) {
        CAnalyze::CursorModeCalculateFFT(fft, page.get(), 1);
        benchmark::DoNotOptimize(fft->GetPage(5));
    }
    fotrix::g_sAnalyzeFFTData = saved;
}

// The baseline of the 3 x 3 filters: a plain weighted sum into a kept output.
void BM_Plain3x3WeightedSum(benchmark::State& state)
{
    auto page = MakePage(kFilterSize);
    const int32_t* in = page->GetPageData();
    const std::size_t w = kFilterSize;
    std::vector<int32_t> out(w * w);
    for (auto _ : state) {
        // Writing r + 1 < w keeps the row below inside the page. The one-pixel border of out is
        // never written and stays 0.
        for (std::size_t r = 1; r + 1 < w; ++r) {
            const int32_t* a = in + (r - 1) * w;
            const int32_t* b = a + w;
            const int32_t* c = b + w;
            int32_t* o = out.data() + r * w;
            // The weights add up to 4 + 4 * 2 + 4 * 1 = 16, so the shift by 4 brings the sum back
            // to scale: a flat area of 100 gives 1600 >> 4 = 100.
            for (std::size_t x = 1; x + 1 < w; ++x)
                o[x] = (4 * b[x] + 2 * (a[x] + c[x] + b[x - 1] + b[x + 1]) + a[x - 1] + a[x + 1] + c[x - 1] + c[x + 1]) >> 4;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_SmoothImage(benchmark::State& state)
{
    auto page = MakePage(kFilterSize);
    for (auto _ : state) {
        CImageProcess::SmoothImage(page.get());
        benchmark::DoNotOptimize(page->GetPageData());
    }
}

void BM_MedianFilterImage(benchmark::State& state)
{
    auto page = MakePage(kFilterSize);
    for (auto _ : state) {
        CImageProcess::MedianFilterImage(page.get());
        benchmark::DoNotOptimize(page->GetPageData());
    }
}

// The baseline of scan-line smoothing: a plain 23-tap float sum over every row.
void BM_Plain23TapRows(benchmark::State& state)
{
    auto page = MakePage(kFilterSize);
    int32_t* data = page->GetPageData();
    const std::size_t w = kFilterSize;
    float taps[23];
    for (float& t : taps)
        t = 1.0f / 23.0f;
    std::vector<float> line(w);
    for (auto _ : state) {
        for (std::size_t r = 0; r < w; ++r) {
            int32_t* row = data + r * w;
            // Eleven neighbours are needed on each side, so x runs from 11 to 2036 and the outer
            // 11 values of a row keep their old contents.
            for (std::size_t x = 11; x + 11 < w; ++x) {
                float sum = 0.0f;
                for (std::size_t k = 0; k < 23; ++k)
                    sum += taps[k] * static_cast<float>(row[x - 11 + k]);
                line[x] = sum;
            }
            // Copied back only once the whole line is done, because storing results at once would
            // feed filtered values into the sums that follow. The cast drops the fraction towards
            // zero.
            for (std::size_t x = 11; x + 11 < w; ++x)
                row[x] = static_cast<int32_t>(line[x]);
        }
        benchmark::DoNotOptimize(data);
    }
}

void BM_ScanSmoothImage(benchmark::State& state)
{
    auto page = MakePage(kFilterSize);
    for (auto _ : state) {
        CImageProcess::ScanSmoothImage(page.get());
        benchmark::DoNotOptimize(page->GetPageData());
    }
}

// Benchmarks of a file run and report in the order of registration, which puts the plain figures
// next to the operations they are read against.
BENCHMARK(BM_FFTWRealPair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTWRealPairMeasured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageFFTPair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageFilterFFT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTWRealForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagePowerFFT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorModeViews4And5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain3x3WeightedSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianFilterImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain23TapRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSmoothImage)->Unit(benchmark::kMillisecond);

}   // namespace
