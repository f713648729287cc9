// History recording and reading against plain zlib and I/O of the same samples: 100 channel
// blocks of 100,000 32-bit samples written into a history folder and read back, beside
// compressing and writing, then reading and inflating, the same bytes by hand; and a recording
// of 200,000 small blocks on 4 channels through the recorder, on 1 and 4 compression threads,
// beside one thread compressing the same samples at zlib's default level and writing them
// (see README.md).
#include <benchmark/benchmark.h>

#include "bench/BenchFolder.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "kzohistory/HistoryRootFile.h"
#include "kzohistory/RTHistory.h"
#include "platform/Guid.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// Measures writing and reading sampled signals through the history classes, beside loops that call
// zlib and the file functions directly on the same samples. Two data sets are generated once and
// shared: 100 large blocks for CHistoryRootFile, and many small entries on four channels for
// CRTHistory. Generating them before the timed loops keeps that cost out of the results. Rates
// count uncompressed sample bytes throughout, so the history and its baselines can be compared
// directly.
constexpr int kHistoryBenchBlocks = 100;
constexpr uint32_t kHistoryBenchSamples = 100000;
constexpr uint64_t kHistoryBenchStart = 1000000000;
constexpr float kHistoryBenchRate = 20000.0f;
// A sample spans 5,000 ticks and a block 500,000,000, so block b starts at 1,000,000,000 + b *
// 500,000,000 and the blocks follow one another without a gap.
constexpr uint64_t kHistoryBenchTicksPerBlock = 5000ull * kHistoryBenchSamples;

// A slowly varying signal with noise in its low bits, as a scan's Z channel gives.
std::vector<int32_t> HistoryBenchSamples(int block)
{
    std::vector<int32_t> samples(kHistoryBenchSamples);
    // The seed depends only on the block number, so blocks differ from one another but every run
    // compresses the same data.
    uint32_t noise = 12345u + static_cast<uint32_t>(block);
    for (uint32_t i = 0; i < kHistoryBenchSamples; ++i) {
        // Relies on unsigned arithmetic wrapping at 32 bits.
        noise = noise * 1664525u + 1013904223u;
        // The value climbs by 256 every 16 samples and starts over after 65,536; the top four
        // noise bits add 0 to 15. Sample 16, for instance, lies between 256 and 271, and the
        // largest possible value is 1,048,335.
        samples[i] = static_cast<int32_t>((i / 16) % 4096) * 256 + static_cast<int32_t>(noise >> 28);
    }
    return samples;
}

const std::vector<SSignalPtr>& HistoryBenchSignals()
{
    static const std::vector<SSignalPtr> signals = [] {
        std::vector<SSignalPtr> made;
        for (int b = 0; b < kHistoryBenchBlocks; ++b) {
            const auto samples = HistoryBenchSamples(b);
            auto signal = std::make_shared<tagSSignal>(kHistoryBenchStart + b * kHistoryBenchTicksPerBlock,
                                                       kHistoryBenchSamples, SIGNAL_DATA_INT32, samples.data(),
                                                       1.0f, L"V", L"Z");
            signal->m_fSampleRate = kHistoryBenchRate;
            made.push_back(std::move(signal));
        }
        return made;
    }();
    return signals;
}

// Removes what an earlier pass or run left under this name, so each caller starts with an empty
// folder.
fs::path FreshHistoryBenchFolder(const char* name)
{
    const fs::path folder = bench::Folder() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void WriteHistoryBenchHistory(const fs::path& folder)
{
    CHistoryRootFile root(platform::FromUtf8(folder.string()), platform::NewGuid(), kHistoryBenchStart,
                          FILE_ACCESS_WRITE);
    for (const SSignalPtr& signal : HistoryBenchSignals())
        root.AddSignal(5, L"Z", signal, true);   // one block per signal
    // Closing is part of what the write benchmark times.
    root.Close();
}

void BM_HistoryWriteChannelBlocks(benchmark::State& state)
{
    // Makes the shared signals now; otherwise the first timed pass would pay for generating them.
    HistoryBenchSignals();
    for (auto _ : state) {
        // Deleting the previous pass's history is kept out of the measured time.
        state.PauseTiming();
        const fs::path folder = FreshHistoryBenchFolder("write");
        state.ResumeTiming();
        WriteHistoryBenchHistory(folder);
    }
    // 100 blocks of 100,000 four-byte samples make 40,000,000 bytes a pass, whatever their
    // compressed size.
    state.SetBytesProcessed(state.iterations() * kHistoryBenchBlocks * kHistoryBenchSamples * 4);
}
BENCHMARK(BM_HistoryWriteChannelBlocks)->Unit(benchmark::kMillisecond);

void BM_HistoryReadChannelBlocks(benchmark::State& state)
{
    const fs::path folder = FreshHistoryBenchFolder("read");
    WriteHistoryBenchHistory(folder);
    // The time of the very last sample: one sample step before the end of the last block, which
    // gives 50,999,995,000.
    const uint64_t last = kHistoryBenchStart + kHistoryBenchBlocks * kHistoryBenchTicksPerBlock - 5000;
    for (auto _ : state) {
        // Opened anew on each pass, so opening the history counts towards the read time.
        CHistoryRootFile root(platform::FromUtf8(folder.string()), GUID_NULL, 0, FILE_ACCESS_READ);
        std::list<SSignalPtr> signals;
        root.GetSignals(5, kHistoryBenchStart, last, signals);
        benchmark::DoNotOptimize(signals.front()->m_Data.GetBuffer());
    }
    state.SetBytesProcessed(state.iterations() * kHistoryBenchBlocks * kHistoryBenchSamples * 4);
}
BENCHMARK(BM_HistoryReadChannelBlocks)->Unit(benchmark::kMillisecond);

// Baseline: compress each block's samples and write them one after the other.
void BM_PlainCompressAndWriteOfTheSamples(benchmark::State& state)
{
    const auto& signals = HistoryBenchSignals();
    const uLong raw = kHistoryBenchSamples * 4;
    // compressBound gives the worst-case size, so even data that doesn't shrink fits and one
    // buffer serves every block.
    std::vector<uint8_t> compressed(compressBound(raw));
    for (auto _ : state) {
        const fs::path folder = FreshHistoryBenchFolder("plain-write");
        const int fd = ::open((folder / "samples").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const SSignalPtr& signal : signals) {
            // length goes in as the buffer's capacity and comes back as the compressed size, so it
            // must be set again for each block.
            uLongf length = compressed.size();
            ::compress(compressed.data(), &length, signal->m_Data.GetBuffer(), raw);
            benchmark::DoNotOptimize(::write(fd, compressed.data(), length));
        }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kHistoryBenchBlocks * kHistoryBenchSamples * 4);
}
BENCHMARK(BM_PlainCompressAndWriteOfTheSamples)->Unit(benchmark::kMillisecond);

// Baseline: read the compressed blocks and inflate them into one buffer.
void BM_PlainReadAndInflateOfTheSamples(benchmark::State& state)
{
    const auto& signals = HistoryBenchSignals();
    const uLong raw = kHistoryBenchSamples * 4;
    const fs::path folder = FreshHistoryBenchFolder("plain-read");
    // The blocks lie in the file back to back with no header, so their sizes are remembered here
    // for the reading loop.
    std::vector<uLongf> lengths;
    {
        std::vector<uint8_t> compressed(compressBound(raw));
        const int fd = ::open((folder / "samples").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const SSignalPtr& signal : signals) {
            uLongf length = compressed.size();
            ::compress(compressed.data(), &length, signal->m_Data.GetBuffer(), raw);
            benchmark::DoNotOptimize(::write(fd, compressed.data(), length));
            lengths.push_back(length);
        }
        ::close(fd);
    }
    for (auto _ : state) {
        // Allocated and zero-filled on every pass; block b is inflated to offset b * 400,000.
        std::vector<uint8_t> all(static_cast<size_t>(raw) * kHistoryBenchBlocks);
        std::vector<uint8_t> stored;
        const int fd = ::open((folder / "samples").c_str(), O_RDONLY);
        for (int b = 0; b < kHistoryBenchBlocks; ++b) {
            // Reads go on from the current file offset, so taking exactly the stored length leaves
            // the next read at the start of the next block.
            stored.resize(lengths[b]);
            benchmark::DoNotOptimize(::read(fd, stored.data(), stored.size()));
            uLongf length = raw;
            ::uncompress(all.data() + static_cast<size_t>(b) * raw, &length, stored.data(), stored.size());
        }
        ::close(fd);
        benchmark::DoNotOptimize(all.data());
    }
    state.SetBytesProcessed(state.iterations() * kHistoryBenchBlocks * kHistoryBenchSamples * 4);
}
BENCHMARK(BM_PlainReadAndInflateOfTheSamples)->Unit(benchmark::kMillisecond);

// --- A recording through the recorder

constexpr int kRecordingBenchEntries = 200000;
constexpr int kRecordingBenchChannels = 4;
constexpr uint32_t kRecordingBenchSamples = 128;
// An entry covers 640,000 ticks, the step between two successive entries of the same channel.
constexpr uint64_t kRecordingBenchTicksPerEntry = 5000ull * kRecordingBenchSamples;

// Entry e belongs to channel e % 4; each channel's entries follow one another in time.
const std::vector<SSignalPtr>& RecordingBenchSignals()
{
    static const std::vector<SSignalPtr> signals = [] {
        std::vector<SSignalPtr> made;
        made.reserve(kRecordingBenchEntries);
        uint32_t noise = 777u;
        std::vector<int32_t> samples(kRecordingBenchSamples);
        for (int e = 0; e < kRecordingBenchEntries; ++e) {
            // Entry 9, for example, is entry 2 of channel 1: it starts at 1,001,280,000 and its
            // samples count on from n = 256.
            const int nChannel = e % kRecordingBenchChannels;
            const uint64_t nEntryOfChannel = static_cast<uint64_t>(e / kRecordingBenchChannels);
            for (uint32_t i = 0; i < kRecordingBenchSamples; ++i) {
                noise = noise * 1664525u + 1013904223u;
                // Counting samples across entries lets each channel's staircase carry on from one
                // entry to the next instead of restarting every 128 samples.
                const uint64_t n = nEntryOfChannel * kRecordingBenchSamples + i;
                // The factor makes the steps 256, 512, 768 and 1,024 high on the four channels.
                // The largest product, 4,193,280, fits easily in 32 bits.
                samples[i] = static_cast<int32_t>((n / 16) % 4096) * 256 * (nChannel + 1) +
                             static_cast<int32_t>(noise >> 28);
            }
            static const wchar_t* const labels[kRecordingBenchChannels] = {L"Z", L"I", L"A", L"B"};
            auto signal = std::make_shared<tagSSignal>(kHistoryBenchStart + nEntryOfChannel * kRecordingBenchTicksPerEntry,
                                                       kRecordingBenchSamples, SIGNAL_DATA_INT32, samples.data(),
                                                       1.0f, L"V", labels[nChannel]);
            signal->m_fSampleRate = kHistoryBenchRate;
            made.push_back(std::move(signal));
        }
        return made;
    }();
    return signals;
}

void BM_HistoryRecordingOfSmallBlocks(benchmark::State& state)
{
    const auto& signals = RecordingBenchSignals();
    const auto nThreads = static_cast<unsigned>(state.range(0));
    unsigned long dropped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = FreshHistoryBenchFolder("recording");
        state.ResumeTiming();
        CRTHistory recorder;
        recorder.SetHistoryFolder(platform::FromUtf8((folder / "rec").string()));
        recorder.SetStartTime(kHistoryBenchStart);
        recorder.SetCompressionThreads(nThreads);
        recorder.Start();
        // Channels get ids 5 to 8, each with the label its signals were made with.
        for (int e = 0; e < kRecordingBenchEntries; ++e)
            recorder.AddSignal(static_cast<DWORD>(5 + e % kRecordingBenchChannels), signals[e]->m_Data.m_strLabel,
                               signals[e], false);
        // Summed over all passes and reported as a counter. The byte rate counts every entry
        // passed in, so the two should be read together.
        dropped += recorder.GetDroppedCount();
        // Stopping lies inside the timed part, so the recorder's shutdown is included.
        recorder.Stop();
    }
    state.counters["dropped"] = static_cast<double>(dropped);
    state.SetBytesProcessed(state.iterations() * kRecordingBenchEntries * kRecordingBenchSamples * 4);
}
// The argument is the number of compression threads. Wall-clock time is used because CPU time of
// the calling thread would leave their work out.
BENCHMARK(BM_HistoryRecordingOfSmallBlocks)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: each channel's samples joined into blocks of 8 MiB as the history does, each block
// compressed at zlib's default level and written, on one thread.
void BM_PlainDefaultCompressAndWriteOfTheSmallBlocks(benchmark::State& state)
{
    const auto& signals = RecordingBenchSignals();
    // An entry is 512 bytes, so 16,384 of them fill a block exactly. With 50,000 entries a channel
    // yields three full blocks and a rest of 848 entries.
    constexpr size_t kBlockBytes = 8u << 20;
    for (auto _ : state) {
        const fs::path folder = FreshHistoryBenchFolder("plain-recording");
        const int fd = ::open((folder / "samples").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::vector<uint8_t>> blocks(kRecordingBenchChannels);
        // Sized for a block plus one entry, because fullness is checked only after an entry is
        // appended and a block could pass the limit by part of one.
        std::vector<uint8_t> compressed(compressBound(kBlockBytes + kRecordingBenchSamples * 4));
        const auto flush = [&](std::vector<uint8_t>& block) {
            uLongf length = compressed.size();
            ::compress(compressed.data(), &length, block.data(), block.size());
            benchmark::DoNotOptimize(::write(fd, compressed.data(), length));
            // clear() keeps the vector's capacity, so the next block of this channel fills the
            // same memory.
            block.clear();
        };
        for (int e = 0; e < kRecordingBenchEntries; ++e) {
            std::vector<uint8_t>& block = blocks[e % kRecordingBenchChannels];
            const uint8_t* bytes = signals[e]->m_Data.GetBuffer();
            block.insert(block.end(), bytes, bytes + kRecordingBenchSamples * 4);
            if (block.size() >= kBlockBytes)
                flush(block);
        }
        // Writes the part-filled block left on each channel; without this the last 848 entries of
        // each would be missing from the work done.
        for (auto& block : blocks)
            if (!block.empty())
                flush(block);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kRecordingBenchEntries * kRecordingBenchSamples * 4);
}
BENCHMARK(BM_PlainDefaultCompressAndWriteOfTheSmallBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
