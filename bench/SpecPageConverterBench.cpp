// Cost of turning the controller's stream of a 64 x 64 spectroscopy grid (256-point curves,
// forward and backward at every location, 4 samples and a settling sample per point) into one
// spectroscopy page, against the plain baseline of finding the points in the same status words and
// averaging their samples into one array, backward curves reversed (and, for comparison, of
// averaging the samples in groups of four without reading the status words).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "kzo/items/ConvertToSpecPage.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "qmvfileformat/SpectraPage.h"

#include <benchmark/benchmark.h>

namespace {

// Times the converter on a complete grid stream and compares it with two plain loops over the same
// blocks. SpecBenchStream prepares one pair of status and data signals per curve, forward and
// backward in turn. The converter learns the grid and its marker through a measure item wired to a
// scan window and a settings item, and must have its settings and the procedure start before the
// first block. One baseline relies on the fixed sample layout, the other reads the status words.
// All three report points as items, so their rates compare directly.
constexpr int32_t kSpecBenchGrid = 64;
constexpr int32_t kSpecBenchPoints = 256;
constexpr int32_t kSpecBenchSamplesPerPoint = 4;
constexpr int32_t kSpecBenchMarker = 24;
// Two curves, one each way, at each of the 64 * 64 locations: 8192 in all.
constexpr int32_t kSpecBenchCurves = kSpecBenchGrid * kSpecBenchGrid * 2;

// The two signals run in parallel: status word i describes data sample i, so both must have the
// same length.
struct SSpecBenchBlock {
    SSignalPtr pStatus;
    SSignalPtr pData;
};

SSignalPtr SpecBenchSignal(const std::vector<int32_t>& values)
{
    return std::make_shared<tagSSignal>(0, static_cast<uint32_t>(values.size()), SIGNAL_DATA_INT32, values.data(),
                                        1.0f, L"V", L"");
}

// One block per curve; the last sample of the grid ends the spectroscopy.
std::vector<SSpecBenchBlock> SpecBenchStream()
{
    // The status bits that every word of the stream carries. The marker bit has to agree with the
    // marker assigned to the settings item in the converter benchmark.
    const uint32_t nOwn = KZO_SPEC_STATUS_SPECTRUM | (1u << kSpecBenchMarker);
    std::vector<SSpecBenchBlock> blocks;
    for (int32_t nCurve = 0; nCurve < kSpecBenchCurves; ++nCurve) {
        const uint32_t nDirection = nCurve % 2 == 0 ? KZO_SPEC_STATUS_FORWARD : KZO_SPEC_STATUS_BACKWARD;
        std::vector<int32_t> status;
        std::vector<int32_t> data;
        // A point is four samples with a direction bit and one settling sample without, so a curve
        // takes 256 * 5 = 1280 words. Point 2 of curve 5 holds 205, 206, 207 and 208; their sum
        // 826 gives a mean of 206 after integer division.
        for (int32_t p = 0; p < kSpecBenchPoints; ++p) {
            for (int32_t k = 0; k < kSpecBenchSamplesPerPoint; ++k) {
                status.push_back(static_cast<int32_t>(nOwn | nDirection));
                data.push_back(p * 100 + k + nCurve);
            }
            status.push_back(static_cast<int32_t>(nOwn));
            data.push_back(0);
        }
        // This makes the last block one word longer than the others, 1281 instead of 1280. The
        // stride baseline never reads that word.
        if (nCurve == kSpecBenchCurves - 1) {
            status.push_back(static_cast<int32_t>(nOwn | KZO_SPEC_STATUS_END));
            data.push_back(0);
        }
        blocks.push_back({SpecBenchSignal(status), SpecBenchSignal(data)});
    }
    return blocks;
}

CClassRefPtr<CKzoItemInfo> SpecBenchWindowInfo()
{
    // A 256 x 256 scan with a spectroscopy grid of 64 x 64 (grid index 5).
    return DescriptorBuilder(8831)
        .Param(108, L"X Resolution", KYV_I4, 1, int32_t{256})
        .Param(109, L"Y Resolution", KYV_I4, 1, int32_t{256})
        .Param(152, L"Procedure", KYV_I4, 1, int32_t{PROCEDURE_IMAGE_SPECTROSCOPY_GRID})
        .Param(171, L"Grid", KYV_I4, 1, int32_t{5})
        .OutPin(336)
        .Build();
}

void BM_SpecPageConverterGrid(benchmark::State& state)
{
    // The info objects are kept in locals because the items are constructed from raw pointers to
    // them.
    auto pWindowInfo = SpecBenchWindowInfo();
    CScanAreaWindowItem window(1, pWindowInfo.get());
    window.Create(-1, nullptr);
    auto pSettingsInfo = DescriptorBuilder(8963).OutPin(358).Build();
    CVirtualHWItem settingsItem(2, pSettingsInfo.get());
    settingsItem.Create(-1, nullptr);
    settingsItem.AssignMarker(kSpecBenchMarker);
    auto pMeasureInfo = DescriptorBuilder(8933).InPin(419).InPin(421).InPin(423).InPin(425).Build();
    CMeasureItem measure(3, pMeasureInfo.get());
    measure.Create(-1, nullptr);
    // Connects the window and the settings item to the measure item's inputs; the converter is not
    // wired to them but is given the measure item as its holder.
    CKzoItem::ConnectItem(&window, window.GetOutputPinFromType(336), &measure, measure.GetInputPinFromType(423));
    CKzoItem::ConnectItem(&settingsItem, settingsItem.GetOutputPinFromType(358), &measure,
                          measure.GetInputPinFromType(425));
    auto pInfo = DescriptorBuilder(8969).InPin(441).InPin(443).InPin(445).InPin(779).OutPin(360).Build();
    CConvertToSpecPage conv(4, pInfo.get());
    conv.Create(-1, nullptr);
    conv.SetHolderItem(&measure);

    SRampSpecSettings ramp;
    ramp.m_nPointsPerCurve = kSpecBenchPoints;
    ramp.m_nRepeatCount = 1;
    ramp.m_nDirectionMode = 1;
    ramp.m_fStartValue = -1.0f;
    ramp.m_fEndValue = 1.0f;
    // 256 points have 255 gaps between them, so a step of 2 / 255 runs from -1 to exactly +1 with
    // both ends included.
    ramp.m_fStep = 2.0f / (kSpecBenchPoints - 1);
    ramp.m_strUnit = L"V";
    auto pSettings = std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    pSettings->m_Data.SetCustomData(std::make_unique<CSignalSpecSettings>(ramp));
    // The order matters: the item is initialised, then takes its settings from pin 441, and only
    // then is the procedure started. None of this is timed.
    conv.RuntimeInit();
    conv.GetInputPinFromType(441)->SetData(pSettings);
    conv.Execute(conv.GetInputPinFromType(441), 0, nullptr);
    conv.OnProcedureStart();

    const std::vector<SSpecBenchBlock> stream = SpecBenchStream();
    CKzoPin* pStatus = conv.GetInputPinFromType(445);
    CKzoPin* pData = conv.GetInputPinFromType(443);
    for (auto _ : state) {
        for (const SSpecBenchBlock& block : stream) {
            // Both pins are loaded before the single Execute on the data pin, since that call
            // carries no signal itself and the samples mean nothing without the status words of
            // the same block.
            pStatus->SetData(block.pStatus);
            pData->SetData(block.pData);
            conv.Execute(pData, 0, nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSpecBenchCurves} * kSpecBenchPoints);
    conv.RuntimeFinalize();
}
BENCHMARK(BM_SpecPageConverterGrid)->Unit(benchmark::kMillisecond);

void BM_PlainPointMeansIntoOneArray(benchmark::State& state)
{
    const std::vector<SSpecBenchBlock> stream = SpecBenchStream();
    constexpr int32_t nStride = kSpecBenchSamplesPerPoint + 1;
    for (auto _ : state) {
        // Allocated and zeroed inside the timed loop, so the cost of a fresh page counts in every
        // iteration.
        std::vector<int32_t> page(static_cast<size_t>(kSpecBenchCurves) * kSpecBenchPoints);
        int32_t nCurve = 0;
        for (const SSpecBenchBlock& block : stream) {
            const auto* pValues = reinterpret_cast<const int32_t*>(block.pData->m_Data.GetBuffer());
            int32_t* pRow = page.data() + static_cast<size_t>(nCurve) * kSpecBenchPoints;
            const bool bForward = nCurve % 2 == 0;
            for (int32_t p = 0; p < kSpecBenchPoints; ++p) {
                // Point p starts at index p * 5, so point 2 sums samples 10 to 13 and skips the
                // settling sample at 14.
                int64_t nSum = 0;
                for (int32_t k = 0; k < kSpecBenchSamplesPerPoint; ++k)
                    nSum += pValues[p * nStride + k];
                // Backward curves are stored from the end, so point 0 goes to column 255 and both
                // curves of a location share one column order.
                pRow[bForward ? p : kSpecBenchPoints - 1 - p] = static_cast<int32_t>(nSum / kSpecBenchSamplesPerPoint);
            }
            ++nCurve;
        }
        benchmark::DoNotOptimize(page.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSpecBenchCurves} * kSpecBenchPoints);
}
BENCHMARK(BM_PlainPointMeansIntoOneArray)->Unit(benchmark::kMillisecond);

// The plain code that, like the converter, finds the points in the status words: a sample of the
// grid's own marker in a sweep direction joins the point, the settling sample closes it with the
// mean of what it gathered.
void BM_PlainStatusScanPointMeans(benchmark::State& state)
{
    const std::vector<SSpecBenchBlock> stream = SpecBenchStream();
    constexpr uint32_t nOwn = KZO_SPEC_STATUS_SPECTRUM | (1u << kSpecBenchMarker);
    constexpr uint32_t nDirections = KZO_SPEC_STATUS_FORWARD | KZO_SPEC_STATUS_BACKWARD;
    for (auto _ : state) {
        std::vector<int32_t> page(static_cast<size_t>(kSpecBenchCurves) * kSpecBenchPoints);
        int32_t nCurve = 0;
        for (const SSpecBenchBlock& block : stream) {
            const auto* pValues = reinterpret_cast<const int32_t*>(block.pData->m_Data.GetBuffer());
            const auto* pWords = reinterpret_cast<const uint32_t*>(block.pStatus->m_Data.GetBuffer());
            // The shorter of the two lengths bounds the loop, so neither buffer is read past its
            // end.
            const uint32_t nCount = std::min(block.pData->m_Data.m_nCount, block.pStatus->m_Data.m_nCount);
            int32_t* pRow = page.data() + static_cast<size_t>(nCurve) * kSpecBenchPoints;
            // Sum, count and point index start anew with each block, which works because a block
            // holds exactly one whole curve.
            int64_t nSum = 0;
            int64_t nSamples = 0;
            bool bForward = true;
            int32_t p = 0;
            for (uint32_t i = 0; i < nCount; ++i) {
                const uint32_t nWord = pWords[i];
                // Both the spectrum bit and the marker bit must be set; a word with only one of
                // them is not part of this grid.
                if ((nWord & nOwn) != nOwn)
                    continue;
                if ((nWord & nDirections) != 0) {
                    // The direction comes from the status word, not from the curve number, and is
                    // kept for the settling word, which has no direction bit of its own.
                    bForward = (nWord & KZO_SPEC_STATUS_FORWARD) != 0;
                    nSum += pValues[i];
                    ++nSamples;
                } else if (nSamples > 0 && p < kSpecBenchPoints) {
                    pRow[bForward ? p : kSpecBenchPoints - 1 - p] = static_cast<int32_t>(nSum / nSamples);
                    ++p;
                    nSum = 0;
                    nSamples = 0;
                }
            }
            ++nCurve;
        }
        benchmark::DoNotOptimize(page.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSpecBenchCurves} * kSpecBenchPoints);
}
BENCHMARK(BM_PlainStatusScanPointMeans)->Unit(benchmark::kMillisecond);

}  // namespace
