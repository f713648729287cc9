// The real-time chart's update queue: 1,000,000 line notices (1024-point lines notified every 16
// points) pushed from a worker thread while this thread drains, against the same records pushed
// into a mutex-guarded std::deque and popped here; and one 1024-point line drained into its
// curve buffer (no painting) against a plain int32-to-float copy of the line with scale and
// offset.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fotrix/tests/support/TestPages.h"
#include "orvane/realtime/RTChartUpdateQueue.h"
#include "orvane/realtime/RealTimeChannelInfo.h"
#include "qmvfileformat/ImagePage.h"

namespace {

// Times the chart's update queue in two ways, each beside a plain counterpart. For throughput, a
// worker thread pushes notices while the benchmark thread drains them into a target that counts.
// For the cost of one line, a single thread pushes a notice and drains it at once into a target
// that copies the samples. The queue is told its channel and its pending page before the first
// notice, and the drain reports to an IRTChartDrainTarget. All four benchmarks use the same
// generated page.
constexpr int kNotices = 1'000'000;
constexpr int kPoints = 1024;
constexpr int kStep = 16;
constexpr int kLines = 64;
constexpr int kChannel = 7;

std::unique_ptr<CImageDataPage> MakePage()
{
    // Samples run from -10,000 to 9,999 and depend only on the position in the page, so every
    // benchmark sees the same data.
    auto page = fotrix::test::MakeImage(kPoints, kLines, [](int column, int row) {
        const auto i = static_cast<std::size_t>(row) * kPoints + static_cast<std::size_t>(column);
        return static_cast<int32_t>((i * 7919) % 20000) - 10000;
    });
    page->SetZScale(1e-10f);
    page->SetZOffset(0.5f);
    page->SetCurvesToDisplay(2);
    page->AddRef();   // the benchmark's: nothing else deletes it
    return page;
}

// A drain that only counts the lines it is given.
class CCountingTarget : public IRTChartDrainTarget {
public:
    void AdoptPage(int, CKyvPage* page) override { m_channel.SetPage(page); }
    void DrawLine(int, int, int, int) override { ++m_nLines; }
    int GetPointsPerLine(int) override { return kPoints; }

    SRealTimeChannelInfo m_channel;
    long m_nLines = 0;
};

// A drain that copies each line into the channel's curve buffer, as the chart window does.
class CCopyingTarget : public IRTChartDrainTarget {
public:
    void AdoptPage(int, CKyvPage* page) override { m_channel.SetPage(page); }
    void DrawLine(int, int count, int line, int flag) override { CopyLineToChannel(m_channel, count, line, flag, 0); }
    int GetPointsPerLine(int) override { return kPoints; }

    SRealTimeChannelInfo m_channel;
};

void BM_RealtimeChartNotices(benchmark::State& state)
{
    const auto page = MakePage();
    for (auto _ : state) {
        CRTChartUpdateQueue queue;
        const int ids[] = {kChannel};
        queue.SetChannels(ids);
        // A reference is added for each hand-over, before the queue gets the raw pointer, so the
        // one taken in MakePage stays with the benchmark however often a new queue is set up.
        queue.SetPendingPage(kChannel, [&] { page->AddRef(); return page.get(); }());
        CCountingTarget target;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int n = 0; n < kNotices; ++n) {
                const int line = n / (kPoints / kStep);
                queue.PushNotice(kChannel, (n % (kPoints / kStep) + 1) * kStep, line, 0, page.get());
            }
            done.store(true, std::memory_order_release);
        });
        // The flag is read before the length. Once the acquire load sees the worker's release
        // store, every push is visible, so a length of 0 then means that nothing more will come.
        // Read the other way round, late notices could be left behind.
        while (!done.load(std::memory_order_acquire) || queue.GetLength(kChannel) > 0)
            queue.Drain(kChannel, target);
        worker.join();
        benchmark::DoNotOptimize(target.m_nLines);
    }
    state.SetItemsProcessed(state.iterations() * kNotices);
}
// Wall-clock time is used because part of the work runs on the worker, whose processor time is not
// in the benchmark thread's own.
BENCHMARK(BM_RealtimeChartNotices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainDequeOfNotices(benchmark::State& state)
{
    const auto page = MakePage();
    for (auto _ : state) {
        std::mutex lock;
        std::deque<SUpdateData> queue;
        std::atomic<bool> done{false};
        long taken = 0;
        std::thread worker([&] {
            for (int n = 0; n < kNotices; ++n) {
                const int line = n / (kPoints / kStep);
                std::lock_guard guard(lock);
                queue.push_back(SUpdateData{line, (n % (kPoints / kStep) + 1) * kStep, 0, page.get(), 0});
            }
            done.store(true, std::memory_order_release);
        });
        for (;;) {
            // Read before the queue is emptied: if the worker had finished by then, this pass
            // takes all that is left. Reading it after the clear could end the loop with notices
            // still queued.
            const bool finished = done.load(std::memory_order_acquire);
            std::lock_guard guard(lock);
            taken += static_cast<long>(queue.size());
            queue.clear();
            if (finished)
                break;
        }
        worker.join();
        benchmark::DoNotOptimize(taken);
    }
    state.SetItemsProcessed(state.iterations() * kNotices);
}
BENCHMARK(BM_PlainDequeOfNotices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RealtimeChartLineDrain(benchmark::State& state)
{
    const auto page = MakePage();
    CRTChartUpdateQueue queue;
    const int ids[] = {kChannel};
    queue.SetChannels(ids);
    queue.SetPendingPage(kChannel, [&] { page->AddRef(); return page.get(); }());
    CCopyingTarget target;
    int line = 0;
    for (auto _ : state) {
        queue.PushNotice(kChannel, kPoints, line, 0, page.get());
        queue.Drain(kChannel, target);
        line = (line + 1) % kLines;
        benchmark::DoNotOptimize(target.m_channel.yData[0]->values.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_RealtimeChartLineDrain);

void BM_PlainLineCopy(benchmark::State& state)
{
    const auto page = MakePage();
    std::vector<float> values(kPoints);
    const float scale = page->GetZScale();
    const float offset = page->GetZOffset();
    int line = 0;
    for (auto _ : state) {
        const int32_t* raw = page->GetPageData() + static_cast<std::size_t>(line) * kPoints;
        for (int i = 0; i < kPoints; ++i)
            values[static_cast<std::size_t>(i)] = static_cast<float>(raw[i]) * scale + offset;
        line = (line + 1) % kLines;
        benchmark::DoNotOptimize(values.data());
        // Makes the compiler treat the stored floats as read, so the copy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainLineCopy);

}  // namespace
