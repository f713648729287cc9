// Template correlation of a 512 x 512 image with a 16 x 16 template, against a plain loop that
// forms the 64-bit sum of w·T over the template at every window position.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bench/ImagePages.h"
#include "fotrix/Analyze.h"
#include "qmvfileformat/ImagePage.h"

namespace {

// Times fotrix's correlation of an image with a patch cut from that same image, and a direct
// quadruple loop over the same patch as the yardstick. Both benchmarks read one page that is built
// on first use and then kept, and both fetch it before their timed loop, so making it is not
// counted. The plain loop copies its patch out of the page first and writes one sum per window
// position into a buffer the size of the image.
constexpr int kImageSize = 512;
constexpr int kTemplateSize = 16;
constexpr int kTemplateX = 200;
constexpr int kTemplateY = 180;

std::unique_ptr<CImageDataPage> MakeCorrelationImage()
{
    return bench::MakeImagePage(kImageSize, kImageSize, 1e-12f, [](std::span<int32_t> values) {
        // The xorshift steps need a nonzero seed, since a state of 0 would stay 0 and the noise
        // would vanish.
        uint32_t state = 2463534242u;
        for (std::size_t i = 0; i < values.size(); ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // A lattice of bumps with noise, within 16 bits as acquired images are.
            const auto x = static_cast<int>(i % kImageSize);
            const auto y = static_cast<int>(i / kImageSize);
            // The bumps peak at 12 * 12 = 144 in x and 10 * 10 = 100 in y, so the largest value is
            // 244 * 40 + 1999 = 11759.
            values[i] = ((x % 24) * (24 - x % 24) + (y % 20) * (20 - y % 20)) * 40 + static_cast<int32_t>(state % 2000);
        }
    });
}

CImageDataPage& CorrelationImage()
{
    static const std::unique_ptr<CImageDataPage> page = MakeCorrelationImage();
    return *page;
}

void BM_AutoCorrelate(benchmark::State& state)
{
    CImageDataPage& image = CorrelationImage();
    fotrix::CAnalyze analyze;
    for (auto _ : state) {
        // The far corner is given as the last pixel of the template, 200 + 16 - 1 = 215 across and
        // 195 down.
        auto correlation = analyze.AutoCorrelate(&image, kTemplateX, kTemplateY, kTemplateX + kTemplateSize - 1,
                                                 kTemplateY + kTemplateSize - 1);
        benchmark::DoNotOptimize(correlation.get());
    }
}
BENCHMARK(BM_AutoCorrelate)->Unit(benchmark::kMillisecond);

void BM_PlainTemplateProductSums(benchmark::State& state)
{
    const int32_t* image = CorrelationImage().GetPageData();
    std::vector<int32_t> templ(static_cast<std::size_t>(kTemplateSize) * kTemplateSize);
    for (int j = 0; j < kTemplateSize; ++j)
        for (int i = 0; i < kTemplateSize; ++i)
            templ[static_cast<std::size_t>(j) * kTemplateSize + i] =
                image[static_cast<std::size_t>(kTemplateY + j) * kImageSize + kTemplateX + i];
    std::vector<int64_t> out(static_cast<std::size_t>(kImageSize) * kImageSize);
    for (auto _ : state) {
        // Window origins run from 0 to 495 both ways, so reads end at pixel 510 and the rest of
        // out stays 0.
        for (int y = 0; y < kImageSize - kTemplateSize; ++y) {
            for (int x = 0; x < kImageSize - kTemplateSize; ++x) {
                // 256 products of up to 11759 * 11759 can reach about 3.5e10, which 32 bits cannot
                // hold.
                int64_t sum = 0;
                for (int j = 0; j < kTemplateSize; ++j) {
                    const int32_t* w = image + static_cast<std::size_t>(y + j) * kImageSize + x;
                    const int32_t* t = templ.data() + static_cast<std::size_t>(j) * kTemplateSize;
                    for (int i = 0; i < kTemplateSize; ++i)
                        sum += static_cast<int64_t>(w[i]) * t[i];
                }
                out[static_cast<std::size_t>(y) * kImageSize + x] = sum;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainTemplateProductSums)->Unit(benchmark::kMillisecond);

}   // namespace
