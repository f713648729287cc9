// Throughput of the platform text services that every file writer and the command generator use.
#include <benchmark/benchmark.h>

#include "platform/Format.h"
#include "platform/Text.h"

// Times number formatting, a mixed command line and the conversion to Windows-1252 in three
// independent loops.
static void BM_FormatScientific(benchmark::State& state)
{
    double value = 1.2345678e-9;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::Format(L"%0.20e", value));
        // Gives each pass a slightly different number to format.
        value *= 1.0000001;
    }
}
BENCHMARK(BM_FormatScientific);

static void BM_FormatCommandLine(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Format(L"%d %s %0.8e set-value", 42, L"topoPI", 0.125));
}
BENCHMARK(BM_FormatCommandLine);

static void BM_ToWindows1252(benchmark::State& state)
{
    const std::wstring text(4096, L'\u00B5');
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::ToWindows1252(text));
    // The micro sign takes one byte in Windows-1252, so 4,096 characters count as 4,096 bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ToWindows1252);
