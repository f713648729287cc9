// Loading and writing palettes: 500 item kinds with 20 parameters each, and 50,000 kinds of a
// few attributes and one pin (about 10 MB) against pugixml loading the same file. The icons are
// the delivered ones beside the program; the kinds name a few of them and some none at all.

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/AllocationCounter.h"
#include "kzo/model/ItemProfile.h"

namespace {

namespace fs = std::filesystem;

// The palettes are generated as text into the temporary directory and then loaded or written
// through CItemProfile. The small one is made and removed by each benchmark that uses it, while
// the large one is made on first use, shared and removed when the program ends. The large-palette
// benchmarks also take heap readings around each load, which SetMemoryCounters turns into counters
// after the loop.
constexpr int kLargePaletteKinds = 50000;

fs::path PalettePath(const char* name)
{
    // The process id keeps runs at the same time apart, and the name keeps the palettes of one run
    // apart.
    return fs::temp_directory_path() / ("lumo-palette-bench-" + std::to_string(::getpid()) + "-" + name + ".xml");
}

void WriteHeader(std::ofstream& out)
{
    // Leaves Workspace, Workbench and PaletteGroup open; the kinds go in here, and WriteFooter has
    // to close the three.
    out << "<?xml version = \"1.0\"?>\n<Workspace Version=\"2.12\">\n<Workbench>\n<PaletteGroup Name=\"Blocks\">\n";
}

void WriteFooter(std::ofstream& out)
{
    out << "</PaletteGroup>\n</Workbench>\n<ProcedureSpace/>\n</Workspace>\n";
}

fs::path GeneratedPalette()
{
    const fs::path path = PalettePath("params");
    // Closed when the function returns, so the file is complete before the caller opens it.
    // Removing it is left to the caller.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    WriteHeader(out);
    for (int kind = 0; kind < 500; ++kind) {
        out << "<PaletteItem Name=\"Kind" << kind << "\" ID=\"" << 20000 + kind << "\" DisplayName=\"Kind " << kind
            << "\" Description=\"generated\" Icon=\"kind\">\n<InputPins><Pin Name=\"In\" ID=\"11\" PinType=\"1\" "
               "TypeID=\"0\" X=\"0\" Y=\"0\"><Parameters/></Pin></InputPins>\n<Parameters>\n";
        // The IDs 100 to 119 repeat in each kind; only the kinds' own IDs, 20000 to 20499, differ
        // across the file.
        for (int param = 0; param < 20; ++param) {
            out << "<Parameter Name=\"P" << param << "\" DataType=\"double\" ID=\"" << 100 + param
                << "\" DisplayLocation=\"1\" ParameterType=\"Variable\" DefaultValue=\"1.5\" Unit=\"V\" "
                   "UnitEditable=\"FALSE\" NoScientificUnit=\"FALSE\"><Variable MinValue=\"-10\" MaxValue=\"10\"/>"
                   "</Parameter>\n";
        }
        out << "</Parameters>\n</PaletteItem>\n";
    }
    WriteFooter(out);
    return path;
}

// Made once per program: every benchmark of the large palette reads the same file.
const fs::path& LargePalette()
{
    static const struct Owned {
        // Initialised before the constructor's body runs, which opens the file under this path.
        fs::path path = PalettePath("large");
        Owned()
        {
            // Chosen by kind % 5. "Converter" stands twice, so 20,000 kinds name it and 10,000
            // name each of the other three.
            const char* const icons[] = {"Converter", "Acquisition", "kind", "Converter", "Filter"};
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            WriteHeader(out);
            for (int kind = 0; kind < kLargePaletteKinds; ++kind) {
                out << "<PaletteItem Name=\"Kind" << kind << "\" ID=\"" << 100000 + kind << "\" DisplayName=\"Kind "
                    << kind << "\" Description=\"generated kind\" Icon=\"" << icons[kind % 5]
                    << "\">\n<InputPins><Pin Name=\"In\" ID=\"11\" PinType=\"1\" TypeID=\"0\" X=\"0\" Y=\"0\"/>"
                       "</InputPins>\n</PaletteItem>\n";
            }
            WriteFooter(out);
        }
        ~Owned()
        {
            // The error_code form does not throw for a failed removal, which would end the program
            // from within a destructor.
            std::error_code ec;
            fs::remove(path, ec);
        }
    } palette;
    return palette.path;
}

void SetMemoryCounters(benchmark::State& state, size_t before, size_t retained)
{
    // Needs a ResetHeapPeak after before was read; the peak then covers just what followed. MB
    // means 1e6 bytes here.
    state.counters["peak_MB"] = static_cast<double>(bench::HeapPeakBytes() - before) / 1e6;
    state.counters["retained_MB"] = static_cast<double>(retained - before) / 1e6;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(LargePalette())) / 1e6;
}

void BM_LoadPalette(benchmark::State& state)
{
    const fs::path path = GeneratedPalette();
    for (auto _ : state) {
        // Lives for one iteration, so destroying the loaded palette is timed too.
        CItemProfile profile;
        benchmark::DoNotOptimize(profile.LoadPalette(path.wstring().c_str()));
    }
    fs::remove(path);
}
BENCHMARK(BM_LoadPalette)->Unit(benchmark::kMillisecond);

void BM_WritePalette(benchmark::State& state)
{
    const fs::path path = GeneratedPalette();
    const fs::path target = path.string() + ".out";
    CItemProfile profile;
    // Loaded once, outside the timing; the loop writes the same palette over the same target again
    // and again.
    profile.LoadPalette(path.wstring().c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(profile.WritePalette(target.wstring().c_str()));
    fs::remove(path);
    fs::remove(target);
}
BENCHMARK(BM_WritePalette)->Unit(benchmark::kMillisecond);

// The heap figures are those of the last iteration: the peak while loading and what the loaded
// palette keeps.
void BM_LoadPaletteOfFiftyThousandKinds(benchmark::State& state)
{
    bench::CountPugixmlAllocations();
    // Also generates the file if this is its first use, ahead of the first heap reading.
    const std::wstring path = LargePalette().wstring();
    size_t before = 0;
    size_t retained = 0;
    for (auto _ : state) {
        // Read before the profile exists and after the previous one is gone, so the differences
        // belong to this load alone.
        before = bench::HeapBytesInUse();
        bench::ResetHeapPeak();
        CItemProfile profile;
        benchmark::DoNotOptimize(profile.LoadPalette(path.c_str()));
        // Must be read while the profile is still alive; after the closing brace its memory would
        // be missing from the figure.
        retained = bench::HeapBytesInUse();
    }
    SetMemoryCounters(state, before, retained);
}
BENCHMARK(BM_LoadPaletteOfFiftyThousandKinds)->Unit(benchmark::kMillisecond);

// Baseline: pugixml parsing the same file into its document.
void BM_PugixmlLoadFileOfThePalette(benchmark::State& state)
{
    bench::CountPugixmlAllocations();
    const std::string path = LargePalette().string();
    size_t before = 0;
    size_t retained = 0;
    for (auto _ : state) {
        before = bench::HeapBytesInUse();
        bench::ResetHeapPeak();
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_file(path.c_str()));
        // Read with the document still alive, as in the palette benchmark, so that both figures
        // mean the same.
        retained = bench::HeapBytesInUse();
    }
    SetMemoryCounters(state, before, retained);
}
BENCHMARK(BM_PugixmlLoadFileOfThePalette)->Unit(benchmark::kMillisecond);

}  // namespace
