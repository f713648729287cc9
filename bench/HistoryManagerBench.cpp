// Feeding a running recording through the history manager, as the data dispatcher does: 10,000
// pairs of a status block (history bit set throughout) and a channel block of 1,000 samples, beside
// the least such a hand-over can cost: the same shared pointers appended to a bounded, locked
// queue, with and without a plain scan of every status word for the history bit (which the
// manager must read to know what to record; see README.md). The recording is written and closed
// outside the timed part.
#include <benchmark/benchmark.h>

#include "bench/BenchFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzohistory/HistoryManager.h"
#include "platform/Text.h"

namespace {

constexpr int kManagerBenchPairs = 10000;
constexpr uint32_t kManagerBenchSamples = 1000;
constexpr uint64_t kManagerBenchStart = 1000000000;
constexpr uint64_t kManagerBenchTicksPerBlock = 5000ull * kManagerBenchSamples;

struct SManagerBenchBlocks {
    std::vector<SSignalPtr> status;
    std::vector<SSignalPtr> channel;
};

const SManagerBenchBlocks& ManagerBenchBlocks()
{
    static const SManagerBenchBlocks blocks = [] {
        SManagerBenchBlocks made;
        std::vector<int32_t> words(kManagerBenchSamples, 0x800000);
        std::vector<int32_t> samples(kManagerBenchSamples);
        for (uint32_t i = 0; i < kManagerBenchSamples; ++i)
            samples[i] = static_cast<int32_t>(i * 37 % 4096);
        for (int b = 0; b < kManagerBenchPairs; ++b) {
            const uint64_t time = kManagerBenchStart + b * kManagerBenchTicksPerBlock;
            made.status.push_back(std::make_shared<tagSSignal>(time, kManagerBenchSamples, SIGNAL_DATA_INT32,
                                                               words.data(), 1.0f, L"", L"Status"));
            made.channel.push_back(std::make_shared<tagSSignal>(time, kManagerBenchSamples, SIGNAL_DATA_INT32,
                                                                samples.data(), 1.0f, L"V", L"Z"));
        }
        return made;
    }();
    return blocks;
}

std::unique_ptr<CKzoPin> ManagerBenchPin(EKzoPinType type, int32_t id)
{
    auto* info = new CKzoPinInfo();
    info->m_ePinType = type;
    return std::make_unique<CKzoPin>(id, info);
}

void BM_HistoryManagerAddSignalPairs(benchmark::State& state)
{
    const auto& blocks = ManagerBenchBlocks();
    const auto status = ManagerBenchPin(CHistoryManager::kStatusPinType, 1001);
    const auto channel = ManagerBenchPin(100, 1002);
    CILUtility::SetModuleFolderForTesting(bench::Folder());
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<CHistoryManager>();
        manager->SetHistoryPath(platform::FromUtf8(bench::Folder().string()));
        manager->SetHistoryFile(L"Bench");
        state.ResumeTiming();
        for (int b = 0; b < kManagerBenchPairs; ++b) {
            manager->AddSignal(status.get(), blocks.status[b], false);
            manager->AddSignal(channel.get(), blocks.channel[b], false);
        }
        state.PauseTiming();
        manager->ShutDown();
        manager.reset();
        std::filesystem::remove_all(bench::Folder() / "HistoryData");
        state.ResumeTiming();
    }
    CILUtility::SetModuleFolderForTesting({});
    state.SetItemsProcessed(state.iterations() * kManagerBenchPairs * 2);
}
BENCHMARK(BM_HistoryManagerAddSignalPairs)->Unit(benchmark::kMillisecond);

void BM_PlainLockedQueueOfTheBlocks(benchmark::State& state)
{
    const auto& blocks = ManagerBenchBlocks();
    std::mutex mutex;
    std::deque<SSignalPtr> queue;
    for (auto _ : state) {
        for (int b = 0; b < kManagerBenchPairs; ++b) {
            for (const SSignalPtr* block : {&blocks.status[b], &blocks.channel[b]}) {
                std::lock_guard lock(mutex);
                if (queue.size() < 200000)
                    queue.push_back(*block);
            }
        }
        state.PauseTiming();
        queue.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kManagerBenchPairs * 2);
}
BENCHMARK(BM_PlainLockedQueueOfTheBlocks)->Unit(benchmark::kMillisecond);

void BM_PlainHistoryBitScanAndLockedQueue(benchmark::State& state)
{
    const auto& blocks = ManagerBenchBlocks();
    std::mutex mutex;
    std::deque<SSignalPtr> queue;
    for (auto _ : state) {
        for (int b = 0; b < kManagerBenchPairs; ++b) {
            // Whether the history bit holds through the status block (the benchmark's blocks are
            // recorded throughout; a block where it changes would be walked again for the runs).
            const tagSSignal& status = *blocks.status[b];
            uint32_t nSize = 0;
            const uint8_t* pData = nullptr;
            status.GetByteData(nSize, pData);
            const uint32_t nCount = pData != nullptr ? std::min(status.m_Data.m_nCount, nSize / 4) : 0;
            uint32_t nFirst = 0;
            if (nCount > 0)
                std::memcpy(&nFirst, pData, sizeof nFirst);
            uint32_t nDiffer = 0;
            for (uint32_t i = 0; i < nCount; ++i) {
                uint32_t nWord = 0;
                std::memcpy(&nWord, pData + 4ull * i, sizeof nWord);
                nDiffer |= nWord ^ nFirst;
            }
            const uint32_t nChanges = nDiffer & CHistoryManager::kHistoryBit;
            benchmark::DoNotOptimize(nChanges);
            for (const SSignalPtr* block : {&blocks.status[b], &blocks.channel[b]}) {
                std::lock_guard lock(mutex);
                if (queue.size() < 200000)
                    queue.push_back(*block);
            }
        }
        state.PauseTiming();
        queue.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kManagerBenchPairs * 2);
}
BENCHMARK(BM_PlainHistoryBitScanAndLockedQueue)->Unit(benchmark::kMillisecond);

}  // namespace
