// Cost of the data path's hand-over to a consumer thread: two producers queue 1,000,000 signals
// into a consumer whose handler does nothing, until the consumer handled them all; against the
// plain baseline of a mutex-guarded deque with a condition variable and one worker thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "kzo/items/KzoSignalConsumer.h"

#include <benchmark/benchmark.h>

namespace {

// Compares two ways of handing signals from two producer threads to one consumer:
// CKzoSignalConsumer, and a hand-written locked deque. Both queue the same shared signal over and
// over, so an entry costs a pointer copy and no sample data. A pass ends when the producers have
// joined and the consumer has worked off its queue.
constexpr int kSignalsPerProducer = 500000;

class CIdleConsumer : public CKzoSignalConsumer {
public:
    // Stopping here, while the object is still a CIdleConsumer, matters because in the base
    // destructor a virtual call would no longer reach this ProcessSignal.
    ~CIdleConsumer() override { Stop(); }
    int64_t m_nHandled = 0;

protected:
    void ProcessSignal(std::shared_ptr<tagSSignal>) override { ++m_nHandled; }
};

std::shared_ptr<tagSSignal> MakeConsumerBenchSignal()
{
    const int32_t sample = 1;
    return std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_INT32, &sample, 1.0f, L"V", L"Z");
}

void BM_ConsumerTakesAMillionSignalsFromTwoProducers(benchmark::State& state)
{
    const auto pSignal = MakeConsumerBenchSignal();
    for (auto _ : state) {
        CIdleConsumer consumer;
        consumer.Start(true);
        {
            const auto produce = [&] {
                for (int i = 0; i < kSignalsPerProducer; ++i)
                    consumer.AddSignal(pSignal);
            };
            // The jthreads join at the closing brace, so both producers have queued everything
            // before SafeStop is called.
            std::jthread one(produce);
            std::jthread two(produce);
        }
        consumer.SafeStop();
        benchmark::DoNotOptimize(consumer.m_nHandled);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kSignalsPerProducer);
}
// The work is spread over several threads, so wall-clock time is used rather than the main
// thread's CPU time.
BENCHMARK(BM_ConsumerTakesAMillionSignalsFromTwoProducers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: what a bare queue with one worker costs for the same hand-over.
void BM_PlainLockedDequeWithAWorker(benchmark::State& state)
{
    const auto pSignal = MakeConsumerBenchSignal();
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::shared_ptr<tagSSignal>> queue;
        bool bDone = false;
        int64_t nHandled = 0;
        std::jthread worker([&] {
            std::unique_lock lock(mutex);
            for (;;) {
                cv.wait(lock, [&] { return !queue.empty() || bDone; });
                // Reached only when bDone is set and nothing is left, so entries still queued at
                // the end are handled first.
                if (queue.empty())
                    return;
                auto p = std::move(queue.front());
                queue.pop_front();
                // Counting and releasing the pointer happen without the lock, leaving producers
                // free to push. It is taken again before the next wait, which requires it.
                lock.unlock();
                ++nHandled;
                p.reset();
                lock.lock();
            }
        });
        {
            const auto produce = [&] {
                for (int i = 0; i < kSignalsPerProducer; ++i) {
                    {
                        std::lock_guard lock(mutex);
                        queue.push_back(pSignal);
                    }
                    cv.notify_one();
                }
            };
            std::jthread one(produce);
            std::jthread two(produce);
        }
        {
            // Setting the flag under the mutex prevents the worker from missing it between testing
            // the condition and going to sleep.
            std::lock_guard lock(mutex);
            bDone = true;
        }
        cv.notify_one();
        // Joined explicitly so that nHandled is final when it is read below.
        worker.join();
        benchmark::DoNotOptimize(nHandled);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kSignalsPerProducer);
}
BENCHMARK(BM_PlainLockedDequeWithAWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
