// Cost of the PC-side processing items: the spectrum analyser on 16 blocks of 65,536 samples
// (size exponent 6, one spectrum per block) against a plain radix-2 transform and power sum of
// the same blocks, and the drift search of the image drift correction on 512 x 512 pages
// (reference radius 8, search radius 16) against a plain sum of absolute differences over the
// same candidate positions.

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "kzo/items/DriftSearch.h"
#include "kzo/items/ImageDriftCorrection.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeYod.h"
#include "qmvfileformat/ImagePage.h"

#include <benchmark/benchmark.h>

namespace {

// Times the analyser and drift items and sets each beside hand-written arithmetic on the same
// generated input. BenchBlocks feeds both spectrum benchmarks; BenchPixel feeds both drift
// benchmarks, through BenchPageSignal for the item and directly for the baseline. Input is
// generated and items are set up before the timed loops, so only the work on blocks or pages is
// measured. The item benchmarks destroy the KzoInterface singleton on entry and on exit, so each
// starts without what an earlier one registered there.
constexpr uint32_t kBenchBlockSamples = 65536;
constexpr int kBenchBlocks = 16;
constexpr int32_t kBenchPageSide = 512;
constexpr int32_t kBenchRefRadius = 8;
constexpr int32_t kBenchSearchRadius = 16;

std::vector<SSignalPtr> BenchBlocks()
{
    std::vector<SSignalPtr> blocks;
    std::vector<int32_t> samples(kBenchBlockSamples);
    for (int b = 0; b < kBenchBlocks; ++b) {
        // A sine of amplitude 10,000 plus a pseudo-random part: the unsigned product wraps and its
        // top 10 bits give 0 to 1023, so values stay between -10,000 and 11,023. Block b starts 7
        // * b samples further along the sine, so the blocks differ.
        for (uint32_t i = 0; i < kBenchBlockSamples; ++i)
            samples[i] = static_cast<int32_t>(10000.0 * std::sin(0.013 * (i + b * 7.0)) + ((i * 2654435761u) >> 22));
        auto p = std::make_shared<tagSSignal>(0, kBenchBlockSamples, SIGNAL_DATA_INT32, samples.data(), 1.0f, L"V",
                                              L"Bench");
        blocks.push_back(p);
    }
    return blocks;
}

void BM_SpectrumAnalyserSixteenBlocks(benchmark::State& state)
{
    KzoInterface::Destroy();
    FakeYod yod;
    yod.SetHWRunning(true);
    // The interface is given the address of a local object, so the Destroy at the end of the
    // function must come while yod is still alive.
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    auto info = DescriptorBuilder(8761)
                    .Param(101, L"Size", KYV_I4, 1, int32_t{0})
                    .Param(107, L"Mode", KYV_I4, 1, int32_t{1})
                    .InPin(295)
                    .OutPin(240)
                    .OutPin(302)
                    .Build();
    CSpectrumAnalyzerItem item(1, info.get());
    item.Create(-1, nullptr);
    SSenderInfo sender{1, -1};
    // Set before RuntimeInit and the first Execute, so every timed block is processed at this one
    // size.
    item.SetIntPropertyValue(101, 6, &sender);
    item.RuntimeInit();
    const std::vector<SSignalPtr> blocks = BenchBlocks();
    CKzoPin* pIn = item.GetInputPinFromType(295);

    for (auto _ : state)
        for (const SSignalPtr& pBlock : blocks)
            item.Execute(pIn, 0, pBlock.get());

    // Items are samples, 16 * 65,536 = 1,048,576 per iteration, counted as in the baseline so that
    // the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kBenchBlocks * kBenchBlockSamples);
    benchmark::DoNotOptimize(item.GetOutputPinFromType(240)->GetData());
    KzoInterface::Destroy();
}
BENCHMARK(BM_SpectrumAnalyserSixteenBlocks)->Unit(benchmark::kMillisecond);

// Baseline: an iterative radix-2 transform of each block and the sum of |X|^2 into a spectrum.
void BM_PlainRadix2FftOfTheBlocks(benchmark::State& state)
{
    const std::vector<SSignalPtr> blocks = BenchBlocks();
    const uint32_t n = kBenchBlockSamples;
    std::vector<std::complex<float>> work(n);
    std::vector<float> power(n / 2 + 1);

    for (auto _ : state) {
        for (const SSignalPtr& pBlock : blocks) {
            const auto* pSamples = reinterpret_cast<const int32_t*>(pBlock->m_Data.GetBuffer());
            // Stores the samples in bit-reversed order, which the in-place butterflies need. j
            // counts in step with i but carries from the top bit downwards: with n = 8 it would
            // run 0, 4, 2, 6, 1, 5, 3, 7. After the last sample bit reaches 0, which ends the
            // inner loop.
            for (uint32_t i = 0, j = 0; i < n; ++i) {
                work[j] = std::complex<float>(static_cast<float>(pSamples[i]), 0.0f);
                uint32_t bit = n >> 1;
                for (; j & bit; bit >>= 1)
                    j ^= bit;
                j ^= bit;
            }
            // Sixteen passes for n = 65,536, each joining pairs of transforms of len / 2 into one
            // of len. The positive angle only mirrors the bins compared with a negative one, and
            // the power sum below folds mirrored bins together.
            for (uint32_t len = 2; len <= n; len <<= 1) {
                const std::complex<float> step = std::polar(1.0f, static_cast<float>(2.0 * std::numbers::pi / len));
                for (uint32_t start = 0; start < n; start += len) {
                    std::complex<float> w(1.0f, 0.0f);
                    for (uint32_t k = 0; k < len / 2; ++k) {
                        const std::complex<float> t = w * work[start + k + len / 2];
                        // The difference is written first because it needs the old value of
                        // work[start + k], which the next line changes.
                        work[start + k + len / 2] = work[start + k] - t;
                        work[start + k] += t;
                        w *= step;
                    }
                }
            }
            // Folds each bin with its mirror, for example 1 with 65,535. Bins 0 and n / 2 have no
            // partner and count once; the test also keeps k = 0 from reading work[n], one past the
            // end.
            for (uint32_t k = 0; k <= n / 2; ++k)
                power[k] = std::norm(work[k]) + (k > 0 && k < n / 2 ? std::norm(work[n - k]) : 0.0f);
        }
        benchmark::DoNotOptimize(power.data());
    }
    state.SetItemsProcessed(state.iterations() * kBenchBlocks * kBenchBlockSamples);
}
BENCHMARK(BM_PlainRadix2FftOfTheBlocks)->Unit(benchmark::kMillisecond);

// The value depends on the coordinates alone, so a page can be shifted by shifting the arguments.
// Negative coordinates work too, as the sum is converted to unsigned before mixing. Results lie in
// 0 to 65,535; (0, 0) gives 45,828.
int32_t BenchPixel(int64_t x, int64_t y)
{
    uint64_t h = static_cast<uint64_t>(x * 73856093 + y * 19349663 + 17);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int32_t>(h % 65536);
}

// Builds a page whose content is moved nShift columns to the right: with a shift of 3, what the
// reference has at column 256 is found at column 259. The columns uncovered at the left get fresh
// values from negative x, not a wrapped copy.
SSignalPtr BenchPageSignal(int32_t nShift)
{
    auto* pPage = new CImageDataPage();
    pPage->SetPageRect(tagRECT_SIZE{0, 0, kBenchPageSide, kBenchPageSide});
    const size_t nCount = size_t{kBenchPageSide} * kBenchPageSide;
    auto pValues = std::make_unique<int32_t[]>(nCount);
    for (int32_t y = 0; y < kBenchPageSide; ++y)
        for (int32_t x = 0; x < kBenchPageSide; ++x)
            pValues[static_cast<size_t>(y) * kBenchPageSide + x] = BenchPixel(int64_t{x} - nShift, y);
    pPage->SetPageData(std::move(pValues), nCount);
    pPage->SetXScale(1.0f);
    pPage->SetYScale(1.0f);
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalKyvPage>(pPage));
    return pSignal;
}

void BM_ImageDriftTrackOneCompletePage(benchmark::State& state)
{
    KzoInterface::Destroy();
    auto info = DescriptorBuilder(8929)
                    .Param(100, L"Follow", KYV_BOOL, 1, KYVVARIANT(false))
                    .InPin(403)
                    .InPin(405)
                    .InPin(407)
                    .OutPin(334)
                    .Build();
    CImageDriftCorrection item(1, info.get());
    item.Create(-1, nullptr);
    item.RuntimeInit();
    // Execute gets no signal here, so the data has to be on the pin before the call. The signal is
    // taken by value, so the timed loop can send pShifted again and again.
    auto Send = [&](EKzoPinType eType, SSignalPtr pSignal, int nCode) {
        CKzoPin* pPin = item.GetInputPinFromType(eType);
        pPin->SetData(std::move(pSignal));
        item.Execute(pPin, nCode, nullptr);
    };
    auto pArea = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 0.0f, L"", L"");
    pArea->m_Data.SetCustomData(std::make_unique<CSignalScanAreaSettings>(tagSScanAreaSettings{}));
    Send(403, pArea, 0);
    tagSTrack track;
    track.m_nRefRadius = kBenchRefRadius;
    track.m_nSearchRadius = kBenchSearchRadius;
    // With the centre at 256, a search radius of 16 covers 240 to 272 in both directions, well
    // inside the page.
    track.m_nRefCenterX = kBenchPageSide / 2;
    track.m_nRefCenterY = kBenchPageSide / 2;
    auto pTrack = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 0.0f, L"", L"");
    pTrack->m_Data.SetCustomData(std::make_unique<CSignalTrack>(track));
    Send(405, pTrack, 0);
    Send(407, BenchPageSignal(0), 1012);   // the reference
    // A shift of 3 is within the 16 - 8 = 8 pixels the window can move, so the matching position
    // is among the candidates.
    const SSignalPtr pShifted = BenchPageSignal(3);

    for (auto _ : state)
        Send(407, pShifted, 1012);

    benchmark::DoNotOptimize(item.GetOutputPinFromType(334)->GetData());
    KzoInterface::Destroy();
}
BENCHMARK(BM_ImageDriftTrackOneCompletePage)->Unit(benchmark::kMicrosecond);

// Baseline: the sum of absolute differences of the window at the same candidate positions,
// without row means.
void BM_PlainSumOfAbsoluteDifferences(benchmark::State& state)
{
    // The window is 17 pixels square and moves up to m = 8 pixels each way, which makes 17 * 17 =
    // 289 candidates of 289 differences each.
    const int32_t n = 2 * kBenchRefRadius + 1;
    const int32_t m = kBenchSearchRadius - kBenchRefRadius;
    const int32_t c = kBenchPageSide / 2;
    std::vector<int32_t> page(size_t{kBenchPageSide} * kBenchPageSide);
    for (int32_t y = 0; y < kBenchPageSide; ++y)
        for (int32_t x = 0; x < kBenchPageSide; ++x)
            page[static_cast<size_t>(y) * kBenchPageSide + x] = BenchPixel(int64_t{x} - 3, y);
    std::vector<int32_t> window(static_cast<size_t>(n) * n);
    // The window comes from the unshifted pattern while the page is shifted by 3, so one candidate
    // matches exactly: i = 11, j = 8 puts bx at 251, where the error is 0 and nBest becomes 8 * 17
    // + 11 = 147.
    for (int32_t r = 0; r < n; ++r)
        for (int32_t k = 0; k < n; ++k)
            window[static_cast<size_t>(r) * n + k] = BenchPixel(c - kBenchRefRadius + k, c - kBenchRefRadius + r);

    for (auto _ : state) {
        int64_t llBest = -1;
        int32_t nBest = 0;
        for (int32_t j = 0; j <= 2 * m; ++j)
            for (int32_t i = 0; i <= 2 * m; ++i) {
                int64_t llError = 0;
                const int32_t bx = c - kBenchRefRadius - m + i;
                const int32_t by = c - kBenchRefRadius - m + j;
                for (int32_t r = 0; r < n; ++r)
                    for (int32_t k = 0; k < n; ++k)
                        llError += std::llabs(int64_t{window[static_cast<size_t>(r) * n + k]} -
                                              page[static_cast<size_t>(by + r) * kBenchPageSide + bx + k]);
                // A negative llBest means no candidate has been taken yet. The strict comparison
                // keeps the first of equal candidates, in row order.
                if (llBest < 0 || llError < llBest) {
                    llBest = llError;
                    nBest = j * (2 * m + 1) + i;
                }
            }
        benchmark::DoNotOptimize(nBest);
    }
}
BENCHMARK(BM_PlainSumOfAbsoluteDifferences)->Unit(benchmark::kMicrosecond);

}  // namespace
