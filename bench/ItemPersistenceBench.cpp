// Writing and reading back a model of 1,000 items with 20 parameters each through a memory IHL
// context, against the XML writer and reader doing the same elements and attributes alone; and a
// model of the delivered kinds through a file against pugixml.

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "platform/Format.h"

namespace {

namespace fs = std::filesystem;

// Times turning models of items into XML and back, next to loops that do comparable XML work
// without the item classes. The first group uses one made-up kind and stays in memory; the second
// uses the kinds of a palette that the factory can build and goes through a file. In both,
// FakeIHLFile holds the writer or reader, the caller opens each Item element, and the item handles
// the content inside it. Models are built before the timed loop, and in the file group a failed
// step aborts the program, so no figure comes from a partial run.
constexpr int kBenchItems = 1000;
constexpr int kBenchParams = 20;

// The items are created with a raw pointer to info. Members are destroyed in reverse order, so
// keeping info first means it is released after the items.
struct SBenchModel {
    CClassRefPtr<CKzoItemInfo> info;
    std::vector<std::unique_ptr<CKzoItem>> items;
};

SBenchModel BenchModel()
{
    DescriptorBuilder builder(8101, L"Kind");
    builder.InPin(5).OutPin(6);
    // Gives ids 100 to 119 and names P0 to P19.
    for (int param = 0; param < kBenchParams; ++param)
        builder.Param(100 + param, L"P" + std::to_wstring(param), KYV_R8, 1, 1.5).Range(-10.0, 10.0).Unit(L"V");
    // Build() fills info and the empty braces start items empty. The items point to the object
    // behind info, not to this struct, so moving the struct out to the caller leaves their
    // pointers valid.
    SBenchModel model{builder.Build(), {}};
    for (int item = 0; item < kBenchItems; ++item) {
        auto pItem = std::make_unique<CKzoItem>(item, model.info.get());
        pItem->Create(-1, nullptr);
        model.items.push_back(std::move(pItem));
    }
    return model;
}

// Opening the writer without a path keeps the document in memory, to be fetched with GetXml().
// Each call makes its own writer, so repeated passes don't add to one growing document.
std::wstring BenchWriteModel(SBenchModel& model)
{
    FakeIHLFile file;
    file.CreateWriter();
    CTXmlWriter* pWriter = file.GetWriter();
    pWriter->Open();
    pWriter->Tag(L"ConfigurationVector");
    for (auto& pItem : model.items) {
        pWriter->Tag(L"Item");
        pItem->Write(file);
        pWriter->EndTag();
    }
    pWriter->EndTag();
    return pWriter->GetXml();
}

void BM_WriteModelOfItems(benchmark::State& state)
{
    SBenchModel model = BenchModel();
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchWriteModel(model));
    state.SetItemsProcessed(state.iterations() * kBenchItems);
}
BENCHMARK(BM_WriteModelOfItems)->Unit(benchmark::kMillisecond);

void BM_ReadModelOfItems(benchmark::State& state)
{
    SBenchModel model = BenchModel();
    const std::wstring xml = BenchWriteModel(model);
    for (auto _ : state) {
        FakeIHLFile file;
        file.SetFlag(1);
        file.CreateReader();
        CTXmlReader* pReader = file.GetReader();
        // Open takes a writable buffer, so every pass parses its own copy and xml stays as
        // written. The copying is part of the measured time.
        std::wstring text = xml;
        pReader->Open(text.data());
        pReader->SetFirstChild();   // the root
        pReader->SetFirstChild();   // the first item
        auto it = model.items.begin();
        // Items and elements are paired by position, which works because the same vector was
        // written in this order. The loop ends when either side runs out, and the items are read
        // into again on every pass.
        do {
            // Reading an item moves the reader into its children. Going back to the saved node
            // afterwards makes Next() step to the following Item rather than on from somewhere
            // inside this one.
            void* const pNode = pReader->GetCurrentNode();
            (*it++)->Read(file);
            pReader->SetCurrentNode(pNode);
        } while (it != model.items.end() && pReader->Next());
    }
    state.SetItemsProcessed(state.iterations() * kBenchItems);
}
BENCHMARK(BM_ReadModelOfItems)->Unit(benchmark::kMillisecond);

// Baseline: the same elements and attributes, texts made once, through the writer alone.
void BM_PlainWriteOfTheSameElements(benchmark::State& state)
{
    // The texts are ready-made, so this loop spends no time formatting numbers.
    const std::wstring value = L"1.50000000000000000000e+000";
    const std::wstring limit = L"1.00000000000000000000e+001";
    for (auto _ : state) {
        CTXmlWriter writer(1, 63, false);
        writer.SetLineSize(-1);
        writer.Tag(L"ConfigurationVector");
        for (int item = 0; item < kBenchItems; ++item) {
            writer.Tag(L"Item");
            writer.Tag(L"PinProperties");
            // Two pins, matching the one input and one output pin that BenchModel gives its kind.
            for (int pin = 0; pin < 2; ++pin) {
                writer.StartTag(L"Pin");
                for (const wchar_t* name : {L"Name", L"TypeID", L"Range", L"Gain", L"Unit", L"ShowInHWSpace"})
                    writer.Attribute(name, value.c_str());
                writer.CloseStartTag(1);
            }
            writer.EndTag();
            writer.Tag(L"Properties");
            // With 9 attributes on each of 20 properties and 6 on each of 2 pins, an item writes
            // 192 attributes, or 192,000 a pass.
            for (int param = 0; param < kBenchParams; ++param) {
                writer.StartTag(L"Property");
                // Only MinValue and MaxValue begin with M, so those two get the limit text and the
                // other five get the value text.
                for (const wchar_t* name : {L"Name", L"Id", L"Unit", L"Type", L"Value", L"MinValue", L"MaxValue"})
                    writer.Attribute(name, name[0] == L'M' ? limit.c_str() : value.c_str());
                writer.Attribute(L"IncludeRange", L"FALSE");
                writer.Attribute(L"ExcludeRange", L"FALSE");
                writer.CloseStartTag(1);
            }
            writer.EndTag();
            writer.EndTag();
        }
        writer.EndTag();
        benchmark::DoNotOptimize(writer.GetXml());
    }
    state.SetItemsProcessed(state.iterations() * kBenchItems);
}
BENCHMARK(BM_PlainWriteOfTheSameElements)->Unit(benchmark::kMillisecond);

// Baseline: parsing the written model and reading every property's attributes, without items.
void BM_PlainReadOfTheSameElements(benchmark::State& state)
{
    SBenchModel model = BenchModel();
    const std::wstring xml = BenchWriteModel(model);
    for (auto _ : state) {
        CTXmlReader reader;
        std::wstring text = xml;
        reader.Open(text.data());
        double dSum = 0;
        // A std::function, because the lambda has to call itself by name. It works on the one
        // shared reader, so each level must put the position back before it moves on.
        std::function<void()> walk = [&] {
            if (!reader.SetFirstChild())
                return;
            do {
                void* const pNode = reader.GetCurrentNode();
                // Every element is asked for the same four attributes, whether or not it is a
                // Property.
                for (const wchar_t* name : {L"Value", L"MinValue", L"MaxValue"})
                    dSum += reader.GetDoubleAttribute(name, 0.0);
                benchmark::DoNotOptimize(reader.GetINTAttribute(L"Id", 0));
                walk();
                // The recursive call leaves the reader among the descendants; without this step
                // Next() would not continue with this element's siblings.
                reader.SetCurrentNode(pNode);
            } while (reader.Next());
        };
        walk();
        benchmark::DoNotOptimize(dSum);
    }
    state.SetItemsProcessed(state.iterations() * kBenchItems);
}
BENCHMARK(BM_PlainReadOfTheSameElements)->Unit(benchmark::kMillisecond);

}  // namespace

// A model of 2,000 items of every delivered kind in turn (the palette beside the program), saved
// to a file (written whole and flushed, as every save is) and loaded back into new items made by
// the factory, against pugixml saving and loading the same document.
namespace {

// An upper limit: an item the factory fails to make is skipped, so rates and checks use
// items.size() instead.
constexpr int kModelItems = 2000;

// The pointers in kinds come from profile, which therefore has to stay alive as long as they are
// used.
struct SDeliveredModel {
    CItemProfile profile;
    std::vector<CKzoItemInfo*> kinds;
    std::vector<std::unique_ptr<CKzoItem>> items;
};

// Built by the first caller and shared by the later ones. The object is never deleted, so its
// destructors don't run at program exit.
SDeliveredModel& DeliveredModel()
{
    static SDeliveredModel* const model = [] {
        auto* built = new SDeliveredModel;
        const std::wstring palette = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
        if (built->profile.LoadPalette(palette.c_str()) != 1)
            std::abort();
        // Tries each type number from 1 to 19999. A kind is kept only if the profile knows it and
        // the factory can make an item of it; that trial item is dropped at once.
        for (EKzoItemType eType = 1; eType < 20000; ++eType) {
            CKzoItemInfo* pInfo = built->profile.GetItemInfoFromType(eType);
            if (pInfo != nullptr && CKzoItemManager::Instance()->CreateItem(pInfo))
                built->kinds.push_back(pInfo);
        }
        // Besides catching a useless palette, this keeps the modulo below from dividing by zero.
        if (built->kinds.empty())
            std::abort();
        // Takes the kinds in rotation: with three kinds, items 0 to 5 get kinds 0, 1, 2, 0, 1, 2.
        for (int item = 0; item < kModelItems; ++item) {
            auto pItem = CKzoItemManager::Instance()->CreateItem(built->kinds[item % built->kinds.size()]);
            if (pItem)
                built->items.push_back(std::move(pItem));
        }
        return built;
    }();
    return *model;
}

const fs::path& ModelFile()
{
    static const fs::path path = bench::Folder() / "model.xml";
    return path;
}

// Given a path, the writer works on a file. Both Open and Close report failure as 0, and a save
// counts as done only once Close has succeeded.
void SaveDeliveredModel(SDeliveredModel& model, const fs::path& path)
{
    FakeIHLFile file;
    file.CreateWriter();
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter->Open(path.wstring().c_str()) == 0)
        std::abort();
    pWriter->Tag(L"ConfigurationVector");
    for (auto& pItem : model.items) {
        pWriter->StartTag(L"Item");
        // The type goes on the Item element itself, because the loader needs it to choose the kind
        // before there is an item to read into.
        pWriter->INTAttribute(L"TypeID", pItem->GetType());
        // With 0 the element stays open for the item's content and needs the EndTag below; the
        // plain writer loop passes 1 for elements that have no content and no EndTag.
        pWriter->CloseStartTag(0);
        pItem->Write(file);
        pWriter->EndTag();
    }
    pWriter->EndTag();
    if (pWriter->Close() == 0)
        std::abort();
}

void BM_SaveModelOfDeliveredKinds(benchmark::State& state)
{
    SDeliveredModel& model = DeliveredModel();
    for (auto _ : state)
        SaveDeliveredModel(model, ModelFile());
    // Taken after the loop, so it is the size of the last save, in units of 1,000,000 bytes.
    state.counters["file_MB"] = static_cast<double>(fs::file_size(ModelFile())) / 1e6;
    state.counters["kinds"] = static_cast<double>(model.kinds.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(model.items.size()));
}
BENCHMARK(BM_SaveModelOfDeliveredKinds)->Unit(benchmark::kMillisecond);

// Every item made by the factory from its kind and read with CKzoItem::Read.
void BM_LoadModelOfDeliveredKinds(benchmark::State& state)
{
    SDeliveredModel& model = DeliveredModel();
    // Saving here lets this benchmark run alone, without the save benchmark having made the file.
    SaveDeliveredModel(model, ModelFile());
    const std::wstring path = ModelFile().wstring();
    for (auto _ : state) {
        FakeIHLFile file;
        file.SetFlag(1);
        file.CreateReader();
        CTXmlReader* pReader = file.GetReader();
        if (!pReader->Open(path.c_str()) || !pReader->SetFirstChild())
            std::abort();
        std::wstring name;
        // Passes over any top-level nodes ahead of the root. The comma expression fetches the
        // current name first and then compares it, so name is fresh on every turn.
        while ((pReader->GetNodeName(name), name != L"ConfigurationVector"))
            if (!pReader->Next())
                std::abort();
        if (!pReader->SetFirstChild())
            std::abort();
        std::vector<std::unique_ptr<CKzoItem>> items;
        items.reserve(model.items.size());
        do {
            void* const pNode = pReader->GetCurrentNode();
            CKzoItemInfo* pInfo = model.profile.GetItemInfoFromType(pReader->GetINTAttribute(L"TypeID", 0));
            auto pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
            if (!pItem)
                std::abort();
            pItem->Read(file);
            items.push_back(std::move(pItem));
            pReader->SetCurrentNode(pNode);
        } while (pReader->Next());
        // A load that stopped early would look fast, so the count has to match what was saved.
        if (items.size() != model.items.size())
            std::abort();
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(model.items.size()));
}
BENCHMARK(BM_LoadModelOfDeliveredKinds)->Unit(benchmark::kMillisecond);

// Baseline: pugixml loading the saved model and visiting every attribute of every element.
void BM_PugixmlLoadAndWalkOfTheModel(benchmark::State& state)
{
    SaveDeliveredModel(DeliveredModel(), ModelFile());
    const std::string path = ModelFile().string();
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_file(path.c_str()))
            std::abort();
        size_t characters = 0;
        // strlen reads each value to its end, so the walk touches the attribute text and not just
        // the node tree.
        std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node node) {
            for (pugi::xml_attribute attribute : node.attributes())
                characters += std::strlen(attribute.value());
            for (pugi::xml_node child : node.children())
                walk(child);
        };
        walk(document);
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(BM_PugixmlLoadAndWalkOfTheModel)->Unit(benchmark::kMillisecond);

// Baseline: pugixml saving the loaded document to a file, flushed to the disk.
void BM_PugixmlSaveFileAndFsyncOfTheModel(benchmark::State& state)
{
    SaveDeliveredModel(DeliveredModel(), ModelFile());
    // Loaded once before the loop, so only saving and flushing are timed.
    pugi::xml_document document;
    if (!document.load_file(ModelFile().string().c_str()))
        std::abort();
    // A separate target, so the model file that the other benchmarks use is not overwritten.
    const std::string target = (bench::Folder() / "pugi-model.xml").string();
    for (auto _ : state) {
        if (!document.save_file(target.c_str()))
            std::abort();
        // save_file has closed its own handle by now. fsync acts on the file rather than on one
        // descriptor's writes, so a newly opened one, even read-only, flushes the data.
        const int fd = ::open(target.c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0)
            std::abort();
        ::close(fd);
    }
}
BENCHMARK(BM_PugixmlSaveFileAndFsyncOfTheModel)->Unit(benchmark::kMillisecond);

}  // namespace
