// Cost of writing a procedure's state machine: the procedure generator makes the states of a
// start item, 124 states (each with a delay, an excitation of its own delivered DAC and the
// transition to the next state) and a stop, about 500 items, against the plain baseline of copying
// the same lines, made once beforehand, into a new list.

#include <cstdint>
#include <string>
#include <vector>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/PaletteBlockModel.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kStates = 124;

class CProcedure {
public:
    CProcedure()
    {
        if (!m_model.Loaded())
            return;
        m_pStart = m_model.Block<CActionPrimitive>(kItemStart);
        CKzoItem* pPrevious = m_pStart;
        EKzoPinType ePrevious = kPinStartOutput;
        for (int n = 0; n < kStates; ++n) {
            auto* pState = m_model.Block<CStateItem>(kItemState);
            auto* pDelay = m_model.Block<CActionPrimitive>(kItemDelay);
            auto* pExcite = m_model.Block<CExcite>(kItemActivate);
            auto* pDac = m_model.Block<CHWItem>(kItemDAC1);
            if (pState == nullptr || pDelay == nullptr || pExcite == nullptr || pDac == nullptr)
                return;
            pState->SetName(L"State " + std::to_wstring(n));
            pExcite->SetHWItem(pDac);
            for (int32_t nID : pDac->GetPropertyIDs())
                pExcite->ActivateHWProperty(nID, true);
            pState->AddChildItem(pDelay);
            pState->AddChildItem(pExcite);
            Wire(pDelay, kPinDelayOutput, pExcite, kPinActivateInput);
            Wire(pPrevious, ePrevious, pState, kPinStateInitializeIn);
            pPrevious = pState;
            ePrevious = kPinStateOutput;
        }
        CKzoItem* pStop = m_model.Block<CActionPrimitive>(kItemStop);
        Wire(pPrevious, ePrevious, pStop, kPinStopInput);
        m_bBuilt = pStop != nullptr;
    }

    bool Built() const { return m_bBuilt; }

    // One compile's state definitions.
    CommandList Define(CLmqForthCmdGenerator& generator)
    {
        generator.ResetCompileState();
        CommandHolder holder;
        generator.GetStateDefinition(m_pStart, holder, false);
        return holder ? std::move(*holder) : CommandList{};
    }

private:
    static void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        if (pFrom != nullptr && pTo != nullptr)
            CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn));
    }

    CPaletteBlockModel m_model;
    CKzoItem* m_pStart = nullptr;
    bool m_bBuilt = false;
};

void BM_ProcedureStatesOf500Items(benchmark::State& state)
{
    CProcedure procedure;
    if (!procedure.Built()) {
        state.SkipWithError("the delivered palette is missing");
        return;
    }
    CLmqForthCmdGenerator generator;
    size_t nLines = 0;
    for (auto _ : state) {
        const CommandList lines = procedure.Define(generator);
        nLines = lines.size();
        benchmark::DoNotOptimize(nLines);
    }
    state.counters["lines"] = static_cast<double>(nLines);
}
BENCHMARK(BM_ProcedureStatesOf500Items)->Unit(benchmark::kMicrosecond);

// Baseline: the same lines, made once, copied into a new list.
void BM_PlainLinesOfTheSameText(benchmark::State& state)
{
    CProcedure procedure;
    if (!procedure.Built()) {
        state.SkipWithError("the delivered palette is missing");
        return;
    }
    CLmqForthCmdGenerator generator;
    const CommandList made = procedure.Define(generator);
    const std::vector<std::wstring> source(made.begin(), made.end());
    for (auto _ : state) {
        CommandList lines;
        for (const std::wstring& strLine : source)
            lines.push_back(strLine);
        benchmark::DoNotOptimize(lines.size());
    }
    state.counters["lines"] = static_cast<double>(source.size());
}
BENCHMARK(BM_PlainLinesOfTheSameText)->Unit(benchmark::kMicrosecond);

}  // namespace
