// Loading and writing a palette of 500 item kinds with 20 parameters each.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "kzo/model/ItemProfile.h"

namespace {

namespace fs = std::filesystem;

fs::path GeneratedPalette()
{
    const fs::path path = fs::temp_directory_path() / ("lumo-palette-bench-" + std::to_string(::getpid()) + ".xml");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "<?xml version = \"1.0\"?>\n<Workspace Version=\"2.12\">\n<Workbench>\n<PaletteGroup Name=\"Blocks\">\n";
    for (int kind = 0; kind < 500; ++kind) {
        out << "<PaletteItem Name=\"Kind" << kind << "\" ID=\"" << 20000 + kind << "\" DisplayName=\"Kind " << kind
            << "\" Description=\"generated\" Icon=\"kind\">\n<InputPins><Pin Name=\"In\" ID=\"11\" PinType=\"1\" "
               "TypeID=\"0\" X=\"0\" Y=\"0\"><Parameters/></Pin></InputPins>\n<Parameters>\n";
        for (int param = 0; param < 20; ++param) {
            out << "<Parameter Name=\"P" << param << "\" DataType=\"double\" ID=\"" << 100 + param
                << "\" DisplayLocation=\"1\" ParameterType=\"Variable\" DefaultValue=\"1.5\" Unit=\"V\" "
                   "UnitEditable=\"FALSE\" NoScientificUnit=\"FALSE\"><Variable MinValue=\"-10\" MaxValue=\"10\"/>"
                   "</Parameter>\n";
        }
        out << "</Parameters>\n</PaletteItem>\n";
    }
    out << "</PaletteGroup>\n</Workbench>\n<ProcedureSpace/>\n</Workspace>\n";
    return path;
}

void BM_LoadPalette(benchmark::State& state)
{
    const fs::path path = GeneratedPalette();
    for (auto _ : state) {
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
    profile.LoadPalette(path.wstring().c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(profile.WritePalette(target.wstring().c_str()));
    fs::remove(path);
    fs::remove(target);
}
BENCHMARK(BM_WritePalette)->Unit(benchmark::kMillisecond);

}  // namespace
