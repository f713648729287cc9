// XML against pugixml used directly: writing 100,000 elements of five attributes to memory, a
// buffered file and an unbuffered file, and reading a document back with a walk over every node
// and attribute. The ratio is pugixml's time over ours, from one run (see README.md).
#include <benchmark/benchmark.h>

#include "bench/BenchFolder.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace fs = std::filesystem;

namespace {

// Times writing and reading one generated document, a Model root holding 100,000 Item elements,
// with the project's XML classes and with pugixml. WriteDocument feeds the memory and file
// writers, and PugiDocument builds the same content as a tree before saving it. Both read
// benchmarks share the file that DocumentPath writes on first use, and add up attribute lengths so
// that the values are really fetched.
constexpr int kElements = 100'000;
const wchar_t* const kNames[5] = {L"name", L"x", L"y", L"unit", L"state"};
// Must keep the same names in the same order as kNames, since both sides pick attributes by index
// and the read walks should look up the same ones.
const char* const kNarrowNames[5] = {"name", "x", "y", "unit", "state"};

using bench::Folder;

void WriteDocument(CTXmlWriter& writer)
{
    writer.Tag(L"Model");
    for (int i = 0; i < kElements; ++i) {
        writer.StartTag(L"Item");
        writer.Attribute(kNames[0], L"channel");
        writer.INTAttribute(kNames[1], i);
        writer.INTAttribute(kNames[2], i * 3);
        writer.Attribute(kNames[3], L"nm");
        writer.Attribute(kNames[4], L"on");
        // Finishes the Item here, as there is no EndTag for it; the single EndTag after the loop
        // belongs to Model.
        writer.CloseStartTag(1);
    }
    writer.EndTag();
}

void BM_XmlWriteMemory(benchmark::State& state)
{
    for (auto _ : state) {
        CTXmlWriter writer(1, 63, false);
        WriteDocument(writer);
        int size = 0;
        benchmark::DoNotOptimize(writer.GetBuffer(&size));
        writer.Close();
    }
}
BENCHMARK(BM_XmlWriteMemory)->Unit(benchmark::kMillisecond);

void WriteFile(benchmark::State& state, bool buffered)
{
    const std::wstring path = (Folder() / (buffered ? "buffered.xml" : "unbuffered.xml")).wstring();
    for (auto _ : state) {
        // Opening, writing and closing all fall inside the timed loop, and each iteration writes
        // to the same path again.
        CTXmlWriter writer(path.c_str(), 63, buffered);
        WriteDocument(writer);
        if (writer.Close() != 1)
            state.SkipWithError("Close failed");
    }
}

void BM_XmlWriteBufferedFile(benchmark::State& state) { WriteFile(state, true); }
BENCHMARK(BM_XmlWriteBufferedFile)->Unit(benchmark::kMillisecond);

void BM_XmlWriteUnbufferedFile(benchmark::State& state) { WriteFile(state, false); }
BENCHMARK(BM_XmlWriteUnbufferedFile)->Unit(benchmark::kMillisecond);

// The nodes are light handles into the document's own storage, so the document itself is returned,
// by move, to keep the tree alive.
pugi::xml_document PugiDocument()
{
    pugi::xml_document document;
    pugi::xml_node model = document.append_child("Model");
    for (int i = 0; i < kElements; ++i) {
        pugi::xml_node item = model.append_child("Item");
        item.append_attribute(kNarrowNames[0]) = "channel";
        item.append_attribute(kNarrowNames[1]) = i;
        item.append_attribute(kNarrowNames[2]) = i * 3;
        item.append_attribute(kNarrowNames[3]) = "nm";
        item.append_attribute(kNarrowNames[4]) = "on";
    }
    return document;
}

// pugixml building the same document and saving it (its save does the same work as our writer).
void BM_PugixmlBuildAndSaveFile(benchmark::State& state)
{
    const std::string path = (Folder() / "pugi.xml").string();
    for (auto _ : state) {
        pugi::xml_document document = PugiDocument();
        if (!document.save_file(path.c_str()))
            state.SkipWithError("save_file failed");
    }
}
BENCHMARK(BM_PugixmlBuildAndSaveFile)->Unit(benchmark::kMillisecond);

const std::wstring& DocumentPath()
{
    // The static initialiser runs once, and both read benchmarks call this before their loops, so
    // writing the file is not timed. The writer is closed before the path is handed out, so
    // readers find a complete document.
    static const std::wstring path = [] {
        const std::wstring file = (Folder() / "read.xml").wstring();
        CTXmlWriter writer(file.c_str(), 63, true);
        WriteDocument(writer);
        writer.Close();
        return file;
    }();
    return path;
}

// Every node, and on each every attribute by name, as the model loaders read them.
void Walk(CTXmlReader& reader, long& total)
{
    // The reader must already stand on a node, because the body runs before Next is tried. An
    // absent attribute adds 0 through the empty default, as on Model; the Item with i = 0 adds 7 +
    // 1 + 1 + 2 + 2 = 13.
    do {
        for (const wchar_t* name : kNames)
            total += static_cast<long>(std::wcslen(reader.GetAttribute(name, L"")));
        if (reader.SetFirstChild())
            Walk(reader, total);   // comes back on this node
    } while (reader.Next());
}

void BM_XmlReadAndWalk(benchmark::State& state)
{
    const std::wstring& path = DocumentPath();
    for (auto _ : state) {
        CTXmlReader reader(path.c_str());
        long total = 0;
        if (reader.SetFirstChild())
            Walk(reader, total);
        // A zero sum means no attribute text was reached, so an empty read is reported instead of
        // passing as a fast one.
        if (total == 0)
            state.SkipWithError("nothing read");
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_XmlReadAndWalk)->Unit(benchmark::kMillisecond);

void BM_PugixmlLoadAndWalk(benchmark::State& state)
{
    const std::string path = fs::path(DocumentPath()).string();
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_file(path.c_str());
        long total = 0;
        // A local struct cannot use the function's local variables, so the sum is reached through
        // a pointer that must be set before traverse.
        struct Walker : pugi::xml_tree_walker {
            long* total = nullptr;
            bool for_each(pugi::xml_node& node) override
            {
                for (const char* name : kNarrowNames)
                    *total += static_cast<long>(std::strlen(node.attribute(name).value()));
                // Returning true keeps the traversal going; false would end it at this node.
                return true;
            }
        } walker;
        walker.total = &total;
        document.traverse(walker);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PugixmlLoadAndWalk)->Unit(benchmark::kMillisecond);

}  // namespace
