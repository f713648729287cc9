// Cost of configuring a large model: the base generator makes the lines of a few thousand
// hardware items of every family with every parameter modified, against the plain baseline of
// appending the same lines, made once beforehand, to a list of wide strings.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "hix/forth/ForthCommandGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/SAUItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/DescriptorBuilder.h"

#include <benchmark/benchmark.h>

namespace {

// Times how long CForthCommandGenerator takes to produce the lines of a synthetic model, and how
// long a bare list fill with those lines takes. The family table drives CModel, which builds one
// descriptor per family and shares it among that family's items. ModifyAll has to run before
// Configure, which gathers the lines of all items into one list. Both benchmarks build the same
// model and report their rates per hardware item, not per line.
constexpr int kItemsPerFamily = 300;

// One family: its kind, its double parameters, its integer parameters and its output pins.
struct SFamily {
    EKzoItemType eType;
    std::vector<int32_t> doubles;
    std::vector<int32_t> integers;
    // Each pin listed here gets two parameters of its own in CModel, so a kItemPLL item carries 14
    // doubles, 6 integers and 4 x 2 pin parameters, 28 in all.
    std::vector<EKzoPinType> pins;
};

const SFamily kFamilies[] = {
    {kItemLockin8101, {102, 103}, {100, 101},
     {kPinLockin8101PhaseOut, kPinLockin8101AmplitudeOut, kPinLockin8101SignalOut, kPinLockin8101Output}},
    {kItemPLL, {100, 104, 105, 106, 107, 109, 110, 111, 114, 115, 118, 119, 120, 121}, {101, 103, 108, 122, 123, 124},
     {kPinPLLOutput48, kPinPLLOutput50, kPinPLLOutput52, kPinPLLOutput54}},
    {kItemPllNCO8423, {100, 101, 102}, {}, {}},
    {kItemADC1, {103}, {100, 101, 102}, {kPinADC1Output}},
    {kItemAmplifier, {}, {101}, {}},
    {kItemInputBlock1, {102}, {100, 101, 103}, {}},
    {kItemKelvinPIController, {101, 102, 103, 104, 112, 113, 115}, {114, 116}, {kPinKelvinPIControllerOutput}},
    {kItemZPIController, {103, 104, 110, 111, 117}, {113, 114}, {kPinZPIControllerOutput}},
    {kItemSAUUnit3, {106, 107}, {101, 102, 103, 104, 105}, {}},
    {kItemTTLOut0, {}, {100, 101, 102, 103}, {}},
    {kItemDigitalExcitation, {}, {100}, {}},
};

class CModel {
public:
    CModel()
    {
        // IDs run on across the families: the first gets 1 to 300, the second 301 to 600, and the
        // eleventh ends at 3300.
        int32_t nID = 1;
        for (const SFamily& family : kFamilies) {
            DescriptorBuilder builder(family.eType);
            for (int32_t id : family.doubles)
                builder.Param(id, L"D" + std::to_wstring(id), KYV_R8, 1, 0.5);
            for (int32_t id : family.integers)
                builder.Param(id, L"I" + std::to_wstring(id), KYV_I4, 1, int32_t{1});
            for (EKzoPinType ePin : family.pins)
                builder.OutPin(ePin).PinParam(100, L"Set point", KYV_R8, 1, 1.0).PinParam(101, L"Scale", KYV_R8, 1, 2.0);
            // The vector may move its smart pointers as it grows, but the descriptors stay where
            // they are, so the raw pointers given to the items remain valid.
            m_infos.push_back(builder.Build());
            for (int i = 0; i < kItemsPerFamily; ++i) {
                std::unique_ptr<CKzoItem> pItem;
                if (family.eType == kItemSAUUnit3)
                    pItem = std::make_unique<CSAUItem>(nID++, m_infos.back().get());
                else
                    pItem = std::make_unique<CHWItem>(nID++, m_infos.back().get());
                pItem->Create(-1, nullptr);
                m_items.push_back(std::move(pItem));
            }
        }
    }

    void ModifyAll()
    {
        for (const auto& pItem : m_items)
            pItem->SetModified(1);
    }

    // The lines of every item, in model order.
    CommandList Configure(CForthCommandGenerator& generator)
    {
        CommandList lines;
        for (const auto& pItem : m_items) {
            CommandHolder holder;
            generator.GetConfigureItemCommands(pItem.get(), holder, 0, -1, nullptr, -1, nullptr, false);
            // splice relinks the list nodes without copying a string, so gathering adds little to
            // the generator's own time.
            lines.splice(lines.end(), *holder);
        }
        return lines;
    }

    size_t Count() const { return m_items.size(); }

private:
    // Declared before m_items so that it is destroyed after it: the items were given bare pointers
    // to these descriptors.
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
    std::vector<std::unique_ptr<CKzoItem>> m_items;
};

void BM_ConfigureEveryModifiedItem(benchmark::State& state)
{
    CModel model;
    CForthCommandGenerator generator;
    size_t nLines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Marked afresh outside the timing, so that each pass starts with all items modified,
        // whatever the previous pass did to the flags.
        model.ModifyAll();
        state.ResumeTiming();
        const CommandList lines = model.Configure(generator);
        nLines = lines.size();
        benchmark::DoNotOptimize(nLines);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(model.Count()));
    state.counters["lines"] = static_cast<double>(nLines);
}
BENCHMARK(BM_ConfigureEveryModifiedItem)->Unit(benchmark::kMillisecond);

// Baseline: the same lines, made once, appended to a new list.
void BM_PlainAppendOfTheSameLines(benchmark::State& state)
{
    CModel model;
    CForthCommandGenerator generator;
    model.ModifyAll();
    const CommandList made = model.Configure(generator);
    // A contiguous copy, so the timed loop walks an array and pays for string copies and list
    // nodes; the list is also freed inside the timing, as in the other benchmark.
    const std::vector<std::wstring> source(made.begin(), made.end());
    for (auto _ : state) {
        CommandList lines;
        for (const std::wstring& strLine : source)
            lines.push_back(strLine);
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(model.Count()));
    state.counters["lines"] = static_cast<double>(source.size());
}
BENCHMARK(BM_PlainAppendOfTheSameLines)->Unit(benchmark::kMillisecond);

}  // namespace
