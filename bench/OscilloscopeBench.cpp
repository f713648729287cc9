// The oscilloscope window fed with the controller's fastest stream (50 kHz) on one channel, in
// signals of 100 samples: each iteration is one second of the stream (500 signals) pushed from a
// thread of its own as a chart item's notification thread pushes them, then taken into the curve
// and painted on the user-interface thread, the window scrolling over its 2 s time range as it does
// live. Against a plain copy of the same values: the same signals handed over through a locked
// queue and copied into a vector of doubles. "stream_s_per_s" says how many seconds of the stream
// one second of work takes in.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QApplication>

#include "app/OscilloscopeGraph.h"
#include "kzo/model/Signal.h"

namespace {

constexpr float kStreamRate = 50000.0f;                 // samples per second
constexpr int kSamples = 100;                          // per signal
constexpr int kSignalsPerSecond = int(kStreamRate) / kSamples;
constexpr uint64_t kTicksPerSignal = uint64_t(1e8 / kStreamRate) * kSamples;
constexpr int kChannel = 1;

// One second of the stream starting with signal first: a slow sine with a little noise.
std::vector<SSignalPtr> OneSecond(uint64_t first)
{
    std::vector<SSignalPtr> second;
    second.reserve(kSignalsPerSecond);
    std::vector<float> values(kSamples);
    for (int k = 0; k < kSignalsPerSecond; ++k) {
        const uint64_t index = first + uint64_t(k);
        for (int i = 0; i < kSamples; ++i) {
            const auto n = int64_t(index * kSamples + uint64_t(i));
            values[size_t(i)] = float((n * 7919) % 2001 - 1000) * 1e-3f + float((n / 500) % 40);
        }
        auto signal = std::make_shared<tagSSignal>(index * kTicksPerSignal, uint32_t(kSamples), SIGNAL_DATA_FLOAT,
                                                   values.data(), 1.0f, L"V", L"Signal");
        signal->m_fSampleRate = kStreamRate;
        second.push_back(std::move(signal));
    }
    return second;
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kSignalsPerSecond * kSamples);
    state.counters["stream_s_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OscilloscopeFedAndPainted(benchmark::State& state)
{
    COscilloscopeGraph graph;
    graph.Create();
    const std::vector<SChannel> channels = {{kChannel, L"Signal", L"V"}};
    graph.OnChannelChange(&channels);
    graph.resize(800, 400);
    graph.show();
    QCoreApplication::processEvents();
    uint64_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<SSignalPtr> second = OneSecond(next);
        next += kSignalsPerSecond;
        state.ResumeTiming();
        {
            std::jthread feeder([&] {
                for (const SSignalPtr& signal : second)
                    graph.UpdateChannelData(signal, kChannel);
            });
        }
        graph.OnUpdateDisplay(0);
        graph.repaint();
        // The timer start the feeder posted.
        QCoreApplication::processEvents();
    }
    Report(state);
}

void BM_PlainCopyOfTheSameValues(benchmark::State& state)
{
    std::mutex lock;
    std::deque<SSignalPtr> queue;
    std::vector<double> curve;
    uint64_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<SSignalPtr> second = OneSecond(next);
        next += kSignalsPerSecond;
        // The curve keeps a time range of two seconds, as the window's.
        if (curve.size() >= size_t(2 * kSignalsPerSecond * kSamples))
            curve.clear();
        state.ResumeTiming();
        {
            std::jthread feeder([&] {
                for (const SSignalPtr& signal : second) {
                    std::lock_guard guard(lock);
                    queue.push_back(signal);
                }
            });
        }
        std::lock_guard guard(lock);
        for (const SSignalPtr& signal : queue) {
            const auto* values = reinterpret_cast<const float*>(signal->m_Data.GetBuffer());
            curve.insert(curve.end(), values, values + signal->m_Data.m_nCount);
        }
        queue.clear();
        benchmark::DoNotOptimize(curve.data());
    }
    Report(state);
}

}  // namespace

BENCHMARK(BM_OscilloscopeFedAndPainted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopyOfTheSameValues)->Unit(benchmark::kMillisecond)->UseRealTime();
