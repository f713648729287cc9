// Writing and reading back a model of 1,000 items with 20 parameters each through a memory IHL
// context, against the XML writer and reader doing the same elements and attributes alone.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "platform/Format.h"

namespace {

constexpr int kBenchItems = 1000;
constexpr int kBenchParams = 20;

struct SBenchModel {
    CClassRefPtr<CKzoItemInfo> info;
    std::vector<std::unique_ptr<CKzoItem>> items;
};

SBenchModel BenchModel()
{
    DescriptorBuilder builder(8101, L"Kind");
    builder.InPin(5).OutPin(6);
    for (int param = 0; param < kBenchParams; ++param)
        builder.Param(100 + param, L"P" + std::to_wstring(param), KYV_R8, 1, 1.5).Range(-10.0, 10.0).Unit(L"V");
    SBenchModel model{builder.Build(), {}};
    for (int item = 0; item < kBenchItems; ++item) {
        auto pItem = std::make_unique<CKzoItem>(item, model.info.get());
        pItem->Create(-1, nullptr);
        model.items.push_back(std::move(pItem));
    }
    return model;
}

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
        std::wstring text = xml;
        pReader->Open(text.data());
        pReader->SetFirstChild();   // the root
        pReader->SetFirstChild();   // the first item
        auto it = model.items.begin();
        do {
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
    const std::wstring value = L"1.50000000000000000000e+000";
    const std::wstring limit = L"1.00000000000000000000e+001";
    for (auto _ : state) {
        CTXmlWriter writer(1, 63, false);
        writer.SetLineSize(-1);
        writer.Tag(L"ConfigurationVector");
        for (int item = 0; item < kBenchItems; ++item) {
            writer.Tag(L"Item");
            writer.Tag(L"PinProperties");
            for (int pin = 0; pin < 2; ++pin) {
                writer.StartTag(L"Pin");
                for (const wchar_t* name : {L"Name", L"TypeID", L"Range", L"Gain", L"Unit", L"ShowInHWSpace"})
                    writer.Attribute(name, value.c_str());
                writer.CloseStartTag(1);
            }
            writer.EndTag();
            writer.Tag(L"Properties");
            for (int param = 0; param < kBenchParams; ++param) {
                writer.StartTag(L"Property");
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
        std::function<void()> walk = [&] {
            if (!reader.SetFirstChild())
                return;
            do {
                void* const pNode = reader.GetCurrentNode();
                for (const wchar_t* name : {L"Value", L"MinValue", L"MaxValue"})
                    dSum += reader.GetDoubleAttribute(name, 0.0);
                benchmark::DoNotOptimize(reader.GetINTAttribute(L"Id", 0));
                walk();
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
