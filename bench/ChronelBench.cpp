// The history viewer's curve: a recording of 60 s at 10 kHz read block by block from the history
// folder, every sample made a point, and drawn at two zoom ranges in turn; against reading the
// same blocks and converting their samples in a plain loop.
#include "chronel/HistoryGraph.h"
#include "chronel/HistoryGraphInterface.h"
#include "chronel/KzoHistoryPtr.h"
#include "kzo/items/Signal.h"
#include "kzohistory/KyvFile.h"
#include "kzohistory/KzoHistory.h"
#include "bench/BenchFolder.h"
#include "platform/Text.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <list>
#include <vector>

namespace {

// Times are in ticks of 100,000,000 a second, as the block starts in Recording show; this is the
// absolute tick of the first sample.
constexpr ULONGLONG START = 1'000'000'000;
constexpr float RATE = 10000.0f;
constexpr int SECONDS = 60;
constexpr int BLOCK = 10000;   // one second a block, as acquisition hands them over
constexpr DWORD PIN = 301;
constexpr int WIDTH = 2000;
// 5,990,000,000 ticks are 59.9 s, just short of the 60 s recorded.
constexpr int HEIGHT = 500;
// The two zoom ranges, relative ticks: almost all of it, and 10 s to 50 s.
constexpr ULONGLONG RANGES[2][2] = {{0, 5'990'000'000}, {1'000'000'000, 5'000'000'000}};

void EnsureApplication()
{
    // QGuiApplication keeps references to argc and argv, so they are static like the application
    // itself.
    static int argc = 1;
    static char name[] = "ChronelBench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// The recording, written once.
const std::wstring& Recording()
{
    // Runs once, on the first call. The writer is closed before the path is returned, so both
    // benchmarks open a finished recording.
    static const std::wstring folder = [] {
        const std::wstring path = platform::FromUtf8((bench::Folder() / "History_1").string());
        CKzoHistory history(path, L"", START, FILE_ACCESS_WRITE);
        std::vector<int32_t> samples(BLOCK);
        for (int block = 0; block < SECONDS; ++block) {
            for (int i = 0; i < BLOCK; ++i)
                samples[size_t(i)] = int32_t(10000 * std::sin((block * BLOCK + i) * 1e-4));
            // Block 3 starts 300,000,000 ticks after START. The sine above counts samples across
            // blocks, so the curve has no jump where two blocks meet.
            auto signal = std::make_shared<tagSSignal>(START + ULONGLONG(block) * 100'000'000, BLOCK, SIGNAL_DATA_INT32,
                                                       samples.data(), 0.001f, L"V", L"Z");
            signal->m_fSampleRate = RATE;
            history.AddSignal(PIN, L"Z", signal, false);
        }
        // The end is the tick after the last block: START + 6,000,000,000.
        history.StopRecording(START + ULONGLONG(SECONDS) * 100'000'000);
        history.Close();
        return path;
    }();
    return folder;
}

void BM_HistoryCurveZoom(benchmark::State& state)
{
    EnsureApplication();
    CHistoryGraphInterface chart;
    chart.OnInitialUpdate();
    chart.SetInterfacePtr(&chart);
    chart.SetGraphToolMode(1);
    chart.CreateGraphObjects();
    chart.GetHistoryGraph()->SetHistory(KzoHistoryPtr(new CKzoHistory(Recording(), L"", 0, FILE_ACCESS_READ)));
    chart.GetHistoryGraph()->SetDefaultXRange(0, 0);
    chart.AddChannel(1, int(PIN), L"Bench Z", L"unit");
    QImage image(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    RECT rect{0, 0, WIDTH, HEIGHT};
    int which = 0;
    int64_t samples = 0;
    for (auto _ : state) {
        const ULONGLONG* range = RANGES[which];
        // Switches between 0 and 1, so each iteration asks for another range than the one the
        // chart shows.
        which = 1 - which;
        // The chart's X range takes ten units to a tick, relative to the start: 10 s is
        // 1,000,000,000 ticks and 10,000,000,000 here.
        chart.SetXRange(double(range[0]) * 10, double(range[1]) * 10);
        chart.UpdateData();
        QPainter painter(&image);
        chart.Draw(painter, rect, 0, nullptr, nullptr, 1);
        // At 10 kHz a sample spans 10,000 ticks, so the ranges count as 599,000 and 400,000
        // samples.
        samples += int64_t((range[1] - range[0]) / 10000);
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_HistoryCurveZoom)->Unit(benchmark::kMillisecond);

void BM_ReadSameBlocks(benchmark::State& state)
{
    CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
    std::vector<double> values;
    int which = 0;
    int64_t samples = 0;
    for (auto _ : state) {
        const ULONGLONG* range = RANGES[which];
        which = 1 - which;
        std::list<SSignalPtr> blocks;
        // The history is asked in absolute ticks, so START is added to the relative range.
        history.GetSignalList(PIN, START + range[0], START + range[1], blocks);
        // clear keeps the capacity, so later iterations seldom pay for growing the vector.
        values.clear();
        for (const SSignalPtr& block : blocks) {
            uint32_t size = 0;
            const uint8_t* data = nullptr;
            block->GetByteData(size, data);
            const double gain = block->m_Data.m_fGain;
            // Stops before a tail of fewer than four bytes, and at once for an empty block.
            for (uint32_t i = 0; i + 4 <= size; i += 4) {
                int32_t sample = 0;
                // Copied out because a byte pointer need not be aligned for an int32_t.
                std::memcpy(&sample, data + i, 4);
                values.push_back(sample * gain);
            }
        }
        benchmark::DoNotOptimize(values.data());
        // Counts the values really converted, whereas the curve benchmark works its count out from
        // the range.
        samples += int64_t(values.size());
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_ReadSameBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
