// Cost of turning one memory-scope record of 65,536 words into the scope's two channel signals
// (split, sign-extended, one signal per output pin), against the plain baseline of splitting the
// same words into two freshly allocated sample arrays.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kzo/blocks/PllMemoryScope.h"
#include "kzo/items/LumoAcqData.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kScopeWords = 65536;

std::unique_ptr<tagSLumoAcqDataEx> MakeScopeRecord()
{
    auto pRecord = std::make_unique<tagSLumoAcqDataEx>();
    pRecord->m_sMarker.m_nWord1 = 4;
    pRecord->m_sMarker.m_nWord2 = kScopeWords;
    pRecord->m_nDataSize = static_cast<int32_t>(kScopeWords * 4);
    pRecord->m_pData = std::make_unique<uint8_t[]>(kScopeWords * 4);
    for (uint32_t i = 0; i < kScopeWords; ++i) {
        const uint32_t nWord = (i * 2654435761u) ^ 0x8000u;
        std::memcpy(pRecord->m_pData.get() + 4 * i, &nWord, 4);
    }
    return pRecord;
}

void BM_MemoryScopeRecordToTwoSignals(benchmark::State& state)
{
    auto info = DescriptorBuilder(8429).InPin(117).InPin(119).OutPin(94).OutPin(188).Build();
    CPllMemoryScope scope(1, info.get());
    scope.Create(-1, nullptr);
    const auto pRecord = MakeScopeRecord();

    for (auto _ : state)
        scope.Execute(nullptr, 6, pRecord.get());

    state.SetItemsProcessed(state.iterations() * kScopeWords);
    benchmark::DoNotOptimize(scope.GetOutputPinFromType(188)->GetData());
}
BENCHMARK(BM_MemoryScopeRecordToTwoSignals);

// Baseline: the split alone, into two new arrays of 32-bit samples.
void BM_PlainSplitIntoTwoSampleArrays(benchmark::State& state)
{
    const auto pRecord = MakeScopeRecord();

    for (auto _ : state) {
        auto pA = std::make_unique<int32_t[]>(kScopeWords);
        auto pB = std::make_unique<int32_t[]>(kScopeWords);
        const uint8_t* pBytes = pRecord->m_pData.get();
        for (uint32_t i = 0; i < kScopeWords; ++i) {
            uint32_t nWord = 0;
            std::memcpy(&nWord, pBytes + 4 * i, 4);
            pA[i] = static_cast<int16_t>(nWord >> 16);
            pB[i] = static_cast<int16_t>(nWord & 0xFFFFu);
        }
        benchmark::DoNotOptimize(pA.get());
        benchmark::DoNotOptimize(pB.get());
    }

    state.SetItemsProcessed(state.iterations() * kScopeWords);
}
BENCHMARK(BM_PlainSplitIntoTwoSampleArrays);

}  // namespace
