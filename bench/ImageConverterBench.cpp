// Cost of turning one 512 x 512 frame of the controller's scan stream into forward and reverse
// image pages, line by line (4 samples per pixel, resampled) and pixel by pixel (4 samples per
// pixel, averaged), against the plain baseline of averaging the same samples in groups of four
// into two arrays, and against that averaging found from the status words as the converter must
// find it (the honest floor: the converter cannot know pixels and lines without reading them).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t kBenchSize = 512;
constexpr int32_t kBenchSamplesPerPixel = 4;
constexpr int32_t kBenchMarker = 24;

struct SBenchBlocks {
    SSignalPtr pStatus;
    SSignalPtr pData;
    std::size_t nCount = 0;   // words in each
};

SSignalPtr BenchSignal(const std::vector<int32_t>& values)
{
    return std::make_shared<tagSSignal>(0, static_cast<uint32_t>(values.size()), SIGNAL_DATA_INT32, values.data(),
                                        1.0f, L"V", L"");
}

// One block per line: the samples of the line, then one sample that ends it; the last line ends
// the frame.
std::vector<SBenchBlocks> BenchFrame(bool bPixelMode)
{
    const int32_t nOwn = KZO_STATUS_IMAGE | (1 << kBenchMarker);
    std::vector<SBenchBlocks> blocks;
    for (int32_t nLine = 0; nLine < 2 * kBenchSize; ++nLine) {
        const bool bForward = nLine % 2 == 0;
        const bool bLast = nLine == 2 * kBenchSize - 1;
        std::vector<int32_t> status;
        std::vector<int32_t> data;
        for (int32_t p = 0; p < kBenchSize; ++p) {
            for (int32_t k = 0; k < kBenchSamplesPerPixel; ++k) {
                const int32_t nBit = bPixelMode ? (bForward ? KZO_STATUS_FORWARD_PIXEL : KZO_STATUS_REVERSE_PIXEL)
                                                : (bForward ? KZO_STATUS_FORWARD_LINE : KZO_STATUS_REVERSE_LINE);
                status.push_back(nOwn | nBit);
                data.push_back(p * 100 + k + nLine);
            }
            if (bPixelMode) {
                status.push_back(nOwn);
                data.push_back(0);
            }
        }
        status.push_back(nOwn | (bLast ? KZO_STATUS_FRAME_END : 0));
        data.push_back(0);
        blocks.push_back({BenchSignal(status), BenchSignal(data), data.size()});
    }
    return blocks;
}

void BM_ImagePageConverterFrame(benchmark::State& state)
{
    const bool bPixelMode = state.range(0) != 0;
    auto pWindowInfo = DescriptorBuilder(8831).OutPin(336).Build();
    CScanAreaWindowItem window(1, pWindowInfo.get());
    window.Create(-1, nullptr);
    window.AssignMarker(kBenchMarker);
    auto pInfo = DescriptorBuilder(8779).InPin(299).InPin(301).InPin(303).OutPin(246).OutPin(248).Build();
    CConvertToImagePage conv(2, pInfo.get());
    conv.Create(-1, nullptr);
    CKzoItem::ConnectItem(&window, window.GetOutputPinFromType(336), &conv, conv.GetInputPinFromType(299));

    tagDalvexImageSettings settings;
    settings.m_nPointsPerLine = kBenchSize;
    settings.m_nLines = kBenchSize;
    settings.m_nAcquisitionMode = bPixelMode ? 1 : 0;
    settings.m_nAveraging = 1;
    conv.RuntimeInit();
    auto pSettings = std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    pSettings->m_Data.SetCustomData(std::make_unique<CSignalScanSettings>(settings));
    conv.GetInputPinFromType(299)->SetData(pSettings);
    conv.Execute(conv.GetInputPinFromType(299), 0, nullptr);
    conv.OnProcedureStart();

    const std::vector<SBenchBlocks> frame = BenchFrame(bPixelMode);
    CKzoPin* pStatus = conv.GetInputPinFromType(303);
    CKzoPin* pData = conv.GetInputPinFromType(301);
    for (auto _ : state) {
        for (const SBenchBlocks& block : frame) {
            pStatus->SetData(block.pStatus);
            pData->SetData(block.pData);
            conv.Execute(pData, 0, nullptr);
        }
    }
    conv.RuntimeFinalize();
}
BENCHMARK(BM_ImagePageConverterFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainGroupMeansIntoTwoArrays(benchmark::State& state)
{
    const std::vector<SBenchBlocks> frame = BenchFrame(false);
    std::vector<int32_t> forward(static_cast<size_t>(kBenchSize) * kBenchSize);
    std::vector<int32_t> reverse(forward.size());
    for (auto _ : state) {
        int32_t nLine = 0;
        for (const SBenchBlocks& block : frame) {
            const auto* pValues = reinterpret_cast<const int32_t*>(block.pData->m_Data.GetBuffer());
            std::vector<int32_t>& page = nLine % 2 == 0 ? forward : reverse;
            int32_t* pRow = page.data() + static_cast<size_t>(nLine / 2) * kBenchSize;
            for (int32_t p = 0; p < kBenchSize; ++p) {
                int64_t nSum = 0;
                for (int32_t k = 0; k < kBenchSamplesPerPixel; ++k)
                    nSum += pValues[p * kBenchSamplesPerPixel + k];
                pRow[p] = static_cast<int32_t>(nSum / kBenchSamplesPerPixel);
            }
            ++nLine;
        }
        benchmark::DoNotOptimize(forward.data());
        benchmark::DoNotOptimize(reverse.data());
    }
}
BENCHMARK(BM_PlainGroupMeansIntoTwoArrays)->Unit(benchmark::kMillisecond);

// The same means found from the status words: a sample counts when its word carries the frame's
// marker and a forward or reverse bit of the mode, which also says the page; in the line mode
// every four such samples make a pixel, in the pixel mode a marked word without the bit ends one.
void BM_PlainStatusScanAndGroupMeans(benchmark::State& state)
{
    const bool bPixelMode = state.range(0) != 0;
    const std::vector<SBenchBlocks> frame = BenchFrame(bPixelMode);
    const int32_t nOwn = KZO_STATUS_IMAGE | (1 << kBenchMarker);
    const int32_t nForwardBit = bPixelMode ? KZO_STATUS_FORWARD_PIXEL : KZO_STATUS_FORWARD_LINE;
    const int32_t nReverseBit = bPixelMode ? KZO_STATUS_REVERSE_PIXEL : KZO_STATUS_REVERSE_LINE;
    std::vector<int32_t> forward(static_cast<size_t>(kBenchSize) * kBenchSize);
    std::vector<int32_t> reverse(forward.size());
    for (auto _ : state) {
        std::size_t nForwardAt = 0;
        std::size_t nReverseAt = 0;
        for (const SBenchBlocks& block : frame) {
            const auto* pStatus = reinterpret_cast<const int32_t*>(block.pStatus->m_Data.GetBuffer());
            const auto* pValues = reinterpret_cast<const int32_t*>(block.pData->m_Data.GetBuffer());
            int64_t nSum = 0;
            int32_t nTaken = 0;
            bool bForward = true;
            const auto emit = [&] {
                const auto nMean = static_cast<int32_t>(nSum / nTaken);
                if (bForward && nForwardAt < forward.size())
                    forward[nForwardAt++] = nMean;
                else if (!bForward && nReverseAt < reverse.size())
                    reverse[nReverseAt++] = nMean;
                nSum = 0;
                nTaken = 0;
            };
            for (std::size_t i = 0; i < block.nCount; ++i) {
                const int32_t nWord = pStatus[i];
                if ((nWord & nOwn) != nOwn)
                    continue;
                if ((nWord & (nForwardBit | nReverseBit)) != 0) {
                    bForward = (nWord & nForwardBit) != 0;
                    nSum += pValues[i];
                    if (++nTaken == kBenchSamplesPerPixel && !bPixelMode)
                        emit();
                } else if (nTaken > 0) {
                    emit();
                }
            }
            if (nTaken > 0)
                emit();
        }
        benchmark::DoNotOptimize(forward.data());
        benchmark::DoNotOptimize(reverse.data());
    }
}
BENCHMARK(BM_PlainStatusScanAndGroupMeans)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
