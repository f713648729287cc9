// Cost of the procedure vocabulary's property text: 500 delivered blocks of the kinds the palette
// does not limit, every parameter modified, turned into property-command records (the texts the
// hardware interface sends and records in the history), against the plain baseline of making
// the same texts, made once beforehand, into a list of lines.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/tests/support/PaletteBlockModel.h"

#include <benchmark/benchmark.h>

namespace {

constexpr size_t kItemCount = 500;
// The range the delivered kinds are numbered in.
constexpr EKzoItemType kFirstKind = 8000;
constexpr EKzoItemType kLastKind = 10000;

class CBlocks {
public:
    CBlocks()
    {
        if (!m_model.Loaded())
            return;
        std::vector<EKzoItemType> kinds;
        for (EKzoItemType eType = kFirstKind; eType <= kLastKind; ++eType) {
            const CKzoItemInfo* pInfo = m_model.Profile().GetItemInfoFromType(eType);
            if (pInfo != nullptr && pInfo->m_nInstanceLimit == -1)
                kinds.push_back(eType);
        }
        if (kinds.empty())
            return;
        // The kinds in turn until there are enough blocks; only hardware blocks have property text.
        for (size_t n = 0; m_items.size() < kItemCount && n < kItemCount * kinds.size(); ++n) {
            if (CHWItem* pItem = m_model.Block<CHWItem>(kinds[n % kinds.size()]))
                m_items.push_back(pItem);
        }
    }

    void ModifyAll()
    {
        for (CHWItem* pItem : m_items)
            pItem->SetModified(1);
    }

    // The records of every block, in model order.
    ParamCommandList Configure(CLmqForthCmdGenerator& generator)
    {
        ParamCommandList records;
        for (CHWItem* pItem : m_items) {
            CommandList lines = generator.GetSetPropertyCommands(pItem, 0, -1, &records, -1, nullptr, false);
            for (std::wstring& strLine : lines)
                records.emplace_back(std::move(strLine), nullptr, CKzoParam(), false);
        }
        return records;
    }

    size_t Count() const { return m_items.size(); }

private:
    CPaletteBlockModel m_model;
    std::vector<CHWItem*> m_items;   // owned by the model's document
};

void BM_ConfigureTextOf500Items(benchmark::State& state)
{
    CBlocks blocks;
    CLmqForthCmdGenerator generator;
    size_t nTexts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        blocks.ModifyAll();
        state.ResumeTiming();
        const ParamCommandList records = blocks.Configure(generator);
        nTexts = records.size();
        benchmark::DoNotOptimize(nTexts);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.Count()));
    state.counters["items"] = static_cast<double>(blocks.Count());
    state.counters["texts"] = static_cast<double>(nTexts);
}
BENCHMARK(BM_ConfigureTextOf500Items)->Unit(benchmark::kMillisecond);

// Baseline: the same texts, made once, appended to a new list of lines.
void BM_PlainLinesOfTheSameText(benchmark::State& state)
{
    CBlocks blocks;
    CLmqForthCmdGenerator generator;
    blocks.ModifyAll();
    std::vector<std::wstring> texts;
    for (const SParamCommand& record : blocks.Configure(generator))
        texts.push_back(record.m_strCommand);
    for (auto _ : state) {
        CommandList lines;
        for (const std::wstring& strText : texts)
            lines.push_back(strText);
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.Count()));
    state.counters["texts"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_PlainLinesOfTheSameText)->Unit(benchmark::kMillisecond);

}  // namespace
