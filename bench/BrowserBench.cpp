// The data-file browser's page list: a folder of 1,000 WZ4 files of one 256 x 256 image page each,
// listed with a thumbnail per page (ShowPage into an offscreen list), against reading the same
// files and their page lists alone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "bench/ImagePages.h"
#include "orvane/analysis/BrowserListView.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "qmvfileformat/KyvFileProcessor.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kSide = 256;

// The folder's files, written once.
const std::vector<tagListViewWZ3Info>& Entries()
{
    // A function-local static, so both benchmarks work on the same files and whichever runs first
    // writes them.
    static const std::vector<tagListViewWZ3Info> entries = [] {
        std::vector<tagListViewWZ3Info> made;
        const std::filesystem::path folder = bench::Folder() / "browser";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kFiles; ++i) {
            // The file number shifts the ramp, so neighbouring files differ: in file 5 the value
            // at k = 0 is 5, and at k = 600 it is 4,205 % 4,000 = 205.
            auto page = bench::MakeImagePage(kSide, kSide, 1e-3f, [i](std::span<int32_t> values) {
                for (size_t k = 0; k < values.size(); ++k)
                    values[k] = static_cast<int32_t>((k * 7 + static_cast<size_t>(i)) % 4000);
            });
            page->SetGroupId(1);
            page->SetLabel(L"Topography");
            // The list holds a bare pointer; page keeps the ownership and outlives the write
            // below.
            std::list<CKyvPage*> pages{page.get()};
            const std::wstring path = (folder / ("scan" + std::to_string(i) + ".WZ4")).wstring();
            CKyvFileProcessor writer;
            // A result other than 1 ends the program, since a missing file would leave the two
            // benchmarks with less work than they report.
            if (writer.PutImageFile(path.c_str(), &pages, 0) != 1)
                std::abort();
            made.push_back({path, 5, {}});
        }
        return made;
    }();
    return entries;
}

void BM_FolderThumbnails(benchmark::State& state)
{
    InitOrvane();
    // Fetched ahead of the loop, so writing the files is not timed.
    const std::vector<tagListViewWZ3Info>& entries = Entries();
    CBrowserListView list(nullptr);
    list.resize(800, 600);
    for (auto _ : state) {
        list.ShowPage(entries);
        benchmark::DoNotOptimize(list.GetItemCount());
    }
    state.counters["files"] = kFiles;
}
// Two fixed iterations, so one run lists 2,000 files.
BENCHMARK(BM_FolderThumbnails)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadSameFiles(benchmark::State& state)
{
    const std::vector<tagListViewWZ3Info>& entries = Entries();
    for (auto _ : state) {
        size_t pages = 0;
        for (const tagListViewWZ3Info& entry : entries) {
            // A fresh reader for each file, so opening is part of the baseline; the pages are
            // counted while their reader still exists.
            CKyvFileProcessor reader(entry.strPath.c_str());
            std::list<CKyvPage*> list;
            reader.GetPageList(&list);
            pages += list.size();
        }
        benchmark::DoNotOptimize(pages);
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_ReadSameFiles)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
