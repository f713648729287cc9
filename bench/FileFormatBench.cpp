// Data files against plain I/O of the same bytes: WZ4 writes and reads of several page shapes,
// the preview open, and the spectrum data modes. Each project figure has its plain baseline in
// this program, so the ratio comes from one run (see README.md).
#include <benchmark/benchmark.h>

#include "bench/BenchFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessorEx.h"
#include "qmvfileformat/Utility.h"

namespace fs = std::filesystem;

namespace {

using bench::Folder;

// The list is the form the file processor takes and holds bare pointers; owned keeps those pages
// alive, so the two have to stay together. Moving a Pages leaves the pointers valid, as the pages
// themselves are on the heap.
struct Pages {
    std::list<CKyvPage*> list;
    std::vector<std::unique_ptr<CImageDataPage>> owned;
    uint64_t bytes = 0;   // of all values
};

Pages MakePages(int width, int height, int count)
{
    Pages pages;
    for (int p = 0; p < count; ++p) {
        auto page = std::make_unique<CImageDataPage>();
        page->SetPageRect({0, 0, width, height});
        // Given in bytes, while the allocation below counts values: a 256 x 256 page has 262,144
        // bytes and 65,536 values.
        page->SetPageDataSize(static_cast<uint32_t>(width * height * 4));
        page->AllocPageData(static_cast<uint64_t>(width) * height);
        // The ramp is shifted by the page number, so no two pages of a set are equal. The largest
        // shape ends at 16,777,215 * 7 = 117,440,505, well inside an int32_t.
        int32_t* values = page->GetPageData();
        for (int i = 0; i < width * height; ++i)
            values[i] = i * 7 + p;
        // The bare pointer is taken first, because page is empty after the move below.
        pages.list.push_back(page.get());
        pages.owned.push_back(std::move(page));
        pages.bytes += static_cast<uint64_t>(width) * height * 4;
    }
    return pages;
}

// Passes on the processor's result; callers take 1 as success.
int WriteWz4(const fs::path& path, const Pages& pages)
{
    CKyvFileProcessorEx processor;
    return processor.PutImageFile(path.wstring().c_str(), &pages.list, 0);
}

// The baseline for WriteWz4. The fsync belongs to the timed work, so the figure includes handing
// the data to the disk and not just to the page cache.
void PlainWrite(const fs::path& path, const std::vector<char>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    // write may take fewer bytes than asked, so each round goes on from done. A failed open gives
    // -1, which makes the first write fail and ends in the abort.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::abort();
        done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
}

// Arguments: width, height, pages.
void Shapes(benchmark::internal::Benchmark* b)
{
    // The first, second and last shapes all hold 64 MiB of values, in 1, 64 and 256 pages, so
    // their difference is the cost per page. The other two hold 256 KiB and 4 MiB.
    b->Args({4096, 4096, 1})->Args({512, 512, 64})->Args({256, 256, 1})->Args({256, 256, 16})->Args({256, 256, 256});
    b->Unit(benchmark::kMillisecond);
}

void BM_Wz4Write(benchmark::State& state)
{
    // The pages are filled before the loop, so only the writing is timed.
    const Pages pages = MakePages(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                  static_cast<int>(state.range(2)));
    const fs::path path = Folder() / "write.wz4";
    for (auto _ : state) {
        if (WriteWz4(path, pages) != 1)
            state.SkipWithError("PutImageFile failed");
    }
    // Counts the bytes of the values, not of the file; the plain baselines use the same number, so
    // the rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pages.bytes));
}
BENCHMARK(BM_Wz4Write)->Apply(Shapes);

// The same number of bytes as the WZ4 file, written with write() and fsync().
void BM_PlainWriteOfTheWz4Bytes(benchmark::State& state)
{
    const Pages pages = MakePages(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                  static_cast<int>(state.range(2)));
    const fs::path wz4 = Folder() / "size.wz4";
    // Written only to learn the file's size. The filler below has that length, so the plain write
    // moves as many bytes as the real file holds.
    WriteWz4(wz4, pages);
    const std::vector<char> bytes(static_cast<size_t>(fs::file_size(wz4)), 'v');
    const fs::path path = Folder() / "plain.bin";
    for (auto _ : state)
        PlainWrite(path, bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pages.bytes));
}
BENCHMARK(BM_PlainWriteOfTheWz4Bytes)->Apply(Shapes);

// Opens and reads one file from scratch, in two steps: ReadFile first, then ReadPages only if that
// returned 1. A preview of 0 is the full read, 1 the preview open.
int ReadWz4(const fs::path& path, int preview)
{
    // Declared before the processor that is given its address, so it is destroyed after it.
    TGroupList groups;
    CKyvFileProcessorEx processor;
    processor.SetGroupList(&groups);
    processor.SetFileName(path.wstring().c_str());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int result = processor.ReadFile(fd);
    if (result == 1)
        result = processor.ReadPages(preview);
    ::close(fd);
    return result;
}

// Shared by the full read and the preview. The file is written once, and every iteration opens it
// anew. The rate is worked out from all values' bytes for both, so a preview's rate tells how fast
// files open, not how many bytes were read.
void ReadBenchmark(benchmark::State& state, int preview)
{
    const Pages pages = MakePages(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                  static_cast<int>(state.range(2)));
    const fs::path path = Folder() / "read.wz4";
    WriteWz4(path, pages);
    for (auto _ : state) {
        if (ReadWz4(path, preview) != 1)
            state.SkipWithError("reading failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pages.bytes));
}

void BM_Wz4Read(benchmark::State& state) { ReadBenchmark(state, 0); }
BENCHMARK(BM_Wz4Read)->Apply(Shapes);

void BM_Wz4PreviewOpen(benchmark::State& state) { ReadBenchmark(state, 1); }
BENCHMARK(BM_Wz4PreviewOpen)->Apply(Shapes);

// Peak resident memory of a full read above what the process held before it, per byte of page
// values ("peak_over_values"; the goal is at most 1.1), right after the read (last argument 0)
// and with every page of values touched as a viewer does (1). The peak is reset through
// clear_refs before each read, so the pages made to write the file do not count.
long StatusKiB(const char* field)
{
    // Scans the status file for one field and returns its number in KiB, or -1 if the file can't
    // be opened or has no such field.
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // The colon must follow directly, so a field whose name merely begins with the given one
        // does not match.
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            // strtol skips the blanks after the colon and stops at the unit, so "VmRSS:   1234 kB"
            // gives 1234.
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

// After this VmHWM starts again from the memory resident now, so a later reading shows the peak of
// the read alone.
bool ResetPeakResidentMemory()
{
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr)
        return false;
    const bool ok = std::fputs("5", refs) >= 0;
    // The text is buffered and may reach the kernel only at fclose, so that result counts too.
    // fclose stands first in the condition so that the file is closed even when fputs failed.
    return std::fclose(refs) == 0 && ok;
}

void BM_Wz4ReadPeakMemory(benchmark::State& state)
{
    const fs::path path = Folder() / "peak.wz4";
    uint64_t valueBytes = 0;
    {
        // The block frees the pages before the first measurement; only the file and its value
        // count remain.
        const Pages pages = MakePages(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                      static_cast<int>(state.range(2)));
        WriteWz4(path, pages);
        valueBytes = pages.bytes;
    }
    double worst = 0;
    for (auto _ : state) {
        // The resident size is taken for each iteration, so memory kept from an earlier read is
        // not charged to this one.
        const long before = StatusKiB("VmRSS");
        if (before < 0 || !ResetPeakResidentMemory()) {
            state.SkipWithError("no /proc/self/status or clear_refs");
            break;
        }
        {
            TGroupList groups;
            CKyvFileProcessorEx processor;
            processor.SetGroupList(&groups);
            processor.SetFileName(path.wstring().c_str());
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            int result = processor.ReadFile(fd);
            if (result == 1)
                result = processor.ReadPages(0);
            ::close(fd);
            if (result != 1)
                state.SkipWithError("reading failed");
            if (state.range(3) != 0) {   // a viewer touches every value once
                int64_t sum = 0;
                for (const auto& group : groups)
                    for (CKyvPage* page : group->lstPages) {
                        const int32_t* values = page->GetPageData();
                        const uint64_t count = page->GetPageDataHeld();
                        // A step of 1,024 values is 4,096 bytes, so one value is read from each 4
                        // KiB of the page, enough to bring that memory in. A page without values
                        // is skipped.
                        for (uint64_t i = 0; values != nullptr && i < count; i += 1024)
                            sum += values[i];
                    }
                benchmark::DoNotOptimize(sum);
            }
        }
        // The groups and the processor are gone by now, but VmHWM still holds the highest point
        // reached while they lived.
        const long peak = StatusKiB("VmHWM");
        // Both readings are in KiB, hence the 1,024. For 64 MiB of values a growth of 65,536 KiB
        // gives 1.0. The largest ratio of all iterations is kept.
        worst = std::max(worst, static_cast<double>(peak - before) * 1024.0 / static_cast<double>(valueBytes));
    }
    state.counters["peak_over_values"] = worst;
}
BENCHMARK(BM_Wz4ReadPeakMemory)->Args({4096, 4096, 1, 0})->Args({4096, 4096, 1, 1})->Unit(benchmark::kMillisecond);

// read() of the whole WZ4 file into fresh memory, as a page read fills fresh storage.
void BM_PlainReadOfTheWz4File(benchmark::State& state)
{
    const Pages pages = MakePages(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                  static_cast<int>(state.range(2)));
    const fs::path path = Folder() / "plainread.wz4";
    WriteWz4(path, pages);
    const auto size = static_cast<size_t>(fs::file_size(path));
    for (auto _ : state) {
        // new char[size] leaves the bytes unset, so the memory is first touched by read itself,
        // not by a clearing pass before it.
        std::unique_ptr<char[]> buffer(new char[size]);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buffer.get() + done, size - done);
            // Ends the loop on an error or at the end of the file, where read returns 0 and done
            // would stop growing.
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pages.bytes));
}
BENCHMARK(BM_PlainReadOfTheWz4File)->Apply(Shapes);

// ---------------------------------------------------------------------------------------------

constexpr int kSpectrumPoints = 1'000'000;
constexpr int kSmoothed = 1;
constexpr int kOrder = 1;   // five points: -88, 351, 497, 351, -88 (/ 1024)

// A sawtooth that climbs by 0.25 from 0 to 244 and starts again at index 977.
std::vector<float> Spectrum()
{
    std::vector<float> values(kSpectrumPoints);
    for (int i = 0; i < kSpectrumPoints; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(i % 977) * 0.25f;
    return values;
}

// With this scale and offset a value of 10 comes out as 10 * 2 + 0.5 = 20.5, so neither step can
// be left out unnoticed.
tagSPage SpectrumHeader()
{
    tagSPage page;
    page.fXScale = 1e-3f;
    page.fZScale = 2.0f;
    page.fZOffset = 0.5f;
    return page;
}

void BM_CalculateDataMode(benchmark::State& state)
{
    std::vector<float> values = Spectrum();
    const tagSPage page = SpectrumHeader();
    CUtility utility;
    for (auto _ : state) {
        // Adding up the results and handing the sum to DoNotOptimize keeps the calls from being
        // dropped as unused.
        float total = 0;
        for (int i = 0; i < kSpectrumPoints; ++i)
            total += utility.CalculateDataMode(values.data(), kSmoothed, kOrder, kSpectrumPoints, page, i, 1, nullptr, 0);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSpectrumPoints);
}
BENCHMARK(BM_CalculateDataMode)->Unit(benchmark::kMillisecond);

// The same five-point weighted sum written inline.
void BM_InlineWeightedSum(benchmark::State& state)
{
    std::vector<float> values = Spectrum();
    const tagSPage page = SpectrumHeader();
    static constexpr float kWeights[5] = {-88, 351, 497, 351, -88};
    for (auto _ : state) {
        float total = 0;
        for (int i = 0; i < kSpectrumPoints; ++i) {
            // The last five points, from 999,995 on, are only scaled. The last weighted one,
            // 999,994, reads up to 999,998, so the sum stays inside the array.
            if (i > kSpectrumPoints - 6) {
                total += values[static_cast<size_t>(i)] * page.fZScale + page.fZOffset;
                continue;
            }
            // The window starts at point i and runs forward over five points; it is not centred on
            // i.
            float sum = 0;
            for (int k = 0; k < 5; ++k)
                sum += kWeights[k] * values[static_cast<size_t>(i + k)];
            // The weights add up to 1,023, so a flat stretch of 10 gives 10,230 / 1,024, about
            // 9.99, and about 20.48 once scaled.
            total += sum / 1024 * page.fZScale + page.fZOffset;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSpectrumPoints);
}
BENCHMARK(BM_InlineWeightedSum)->Unit(benchmark::kMillisecond);

}  // namespace
