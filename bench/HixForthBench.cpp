// Cost of writing a procedure's state machine: the procedure generator makes the states of a
// start item, 124 states (each with a delay, an excitation of its own delivered DAC and the
// transition to the next state) and a stop, about 500 items, against the plain baseline of copying
// the same lines, made once beforehand, into a new list.
//
// Cost of the procedure vocabulary's property text: 500 delivered blocks of the kinds the palette
// does not limit, every parameter modified, configured with a record list (the texts the hardware
// interface sends and records in the history), against the plain baseline of making the same
// texts, made once beforehand, into a list of lines.
//
// Cost of a whole compile's text: a procedure of about 500 items (124 states, 50 of them exciting
// a sweep of their own on the scan processor, the others a DAC) made into its procedure
// variables, initialise block, context names, context set-up and states, joined into the script's
// Windows-1252 CR LF bytes, against the plain baseline of writing those bytes to a file.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "platform/Text.h"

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

// --- Property text of delivered blocks ---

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

    // The records of every block, in model order, as the configure operation asks for them; the
    // lines that are no records are counted with them.
    ParamCommandList Configure(CLmqForthCmdGenerator& generator)
    {
        ParamCommandList records;
        for (CHWItem* pItem : m_items) {
            CommandHolder holder;
            generator.GetConfigureItemCommands(pItem, holder, 0, -1, &records, -1, nullptr, false);
            for (std::wstring& strLine : *holder)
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
void BM_PlainLinesOfTheConfigureText(benchmark::State& state)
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
BENCHMARK(BM_PlainLinesOfTheConfigureText)->Unit(benchmark::kMillisecond);

// --- A whole compile's text ---

constexpr int kSweepStates = 50;
constexpr int32_t kSweepMode = 101;

class CSweepProcedure {
public:
    CSweepProcedure()
    {
        if (!m_model.Loaded())
            return;
        m_pStart = m_model.Block<CActionPrimitive>(kItemStart);
        CKzoItem* pScanner = m_model.Block<CHWItem>(kItemScanProcessor);
        if (m_pStart == nullptr || pScanner == nullptr)
            return;
        m_items = {m_pStart, pScanner};
        CKzoItem* pPrevious = m_pStart;
        EKzoPinType ePrevious = kPinStartOutput;
        for (int n = 0; n < kStates; ++n) {
            auto* pState = m_model.Block<CStateItem>(kItemState);
            auto* pDelay = m_model.Block<CActionPrimitive>(kItemDelay);
            auto* pExcite = m_model.Block<CExcite>(kItemActivate);
            auto* pTarget = m_model.Block<CHWItem>(n < kSweepStates ? kItemSweepContext1 : kItemDAC1);
            if (pState == nullptr || pDelay == nullptr || pExcite == nullptr || pTarget == nullptr)
                return;
            pState->SetName(L"State " + std::to_wstring(n));
            if (n < kSweepStates) {
                pTarget->SetIntPropertyValue(kSweepMode, 1, nullptr);
                Wire(pTarget, kPinSweepContextChannel1Out, pScanner, kPinScanProcessorInput651);
            }
            pExcite->SetHWItem(pTarget);
            for (int32_t nID : pTarget->GetPropertyIDs())
                pExcite->ActivateHWProperty(nID, true);
            pState->AddChildItem(pDelay);
            pState->AddChildItem(pExcite);
            Wire(pDelay, kPinDelayOutput, pExcite, kPinActivateInput);
            Wire(pPrevious, ePrevious, pState, kPinStateInitializeIn);
            m_items.insert(m_items.end(), {pState, pDelay, pExcite, pTarget});
            pPrevious = pState;
            ePrevious = kPinStateOutput;
        }
        CKzoItem* pStop = m_model.Block<CActionPrimitive>(kItemStop);
        Wire(pPrevious, ePrevious, pStop, kPinStopInput);
        m_items.push_back(pStop);
        m_bBuilt = pStop != nullptr;
    }

    bool Built() const { return m_bBuilt; }
    size_t Items() const { return m_items.size(); }

    // The script's bytes of one compile, in the order the hardware interface writes them.
    std::string Compile(CLmqForthCmdGenerator& generator)
    {
        generator.ClearContextHookEntries();
        generator.ResetCompileState();
        generator.ResetProcedureFlags();
        CommandList lines;
        generator.GetProcedureVariableCommands(m_items, lines, CLmqForthCmdGenerator::kVarDefine |
                                                                   CLmqForthCmdGenerator::kVarStore);
        lines.insert(lines.end(), {L": Bench_1_1_Initialize", L"0 stopproc !", L"0 pauseproc !", L"0 stopatend !",
                                   L"0 interruptprocedure !", L"0 scanparamchange !", L"0 LmqSHandshake !",
                                   L"0 driftupdate !", L";"});
        CommandList names;
        CommandHolder setup = std::make_unique<CommandList>();
        setup->push_back(L": Bench_1_1_SetupCtxt");
        generator.GetContextSetupDefinition(m_pStart, setup, &names);
        setup->push_back(L";");
        lines.splice(lines.end(), names);
        lines.splice(lines.end(), *setup);
        setup->clear();
        generator.GetStateDefinition(m_pStart, setup, false);
        lines.splice(lines.end(), *setup);
        std::string bytes;
        for (const std::wstring& strLine : lines) {
            bytes += platform::ToWindows1252(strLine);
            bytes += "\r\n";
        }
        return bytes;
    }

private:
    static void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        if (pFrom != nullptr && pTo != nullptr)
            CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn));
    }

    CPaletteBlockModel m_model;
    CKzoItem* m_pStart = nullptr;
    std::list<CKzoItem*> m_items;
    bool m_bBuilt = false;
};

void BM_CompileTextOf500Items(benchmark::State& state)
{
    CSweepProcedure procedure;
    if (!procedure.Built()) {
        state.SkipWithError("the delivered palette is missing");
        return;
    }
    CLmqForthCmdGenerator generator;
    size_t nBytes = 0;
    for (auto _ : state) {
        const std::string bytes = procedure.Compile(generator);
        nBytes = bytes.size();
        benchmark::DoNotOptimize(nBytes);
    }
    state.counters["items"] = static_cast<double>(procedure.Items());
    state.counters["bytes"] = static_cast<double>(nBytes);
}
BENCHMARK(BM_CompileTextOf500Items)->Unit(benchmark::kMillisecond);

// Baseline: the same bytes, made once, written with write() to a file in $TMPDIR.
void BM_PlainWriteOfTheScriptBytes(benchmark::State& state)
{
    CSweepProcedure procedure;
    if (!procedure.Built()) {
        state.SkipWithError("the delivered palette is missing");
        return;
    }
    CLmqForthCmdGenerator generator;
    const std::string bytes = procedure.Compile(generator);
    const char* pszTmp = std::getenv("TMPDIR");
    const std::string path = std::string(pszTmp != nullptr && *pszTmp != '\0' ? pszTmp : "/tmp") +
                             "/HixForthBench_" + std::to_string(getpid()) + ".fs";
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            state.SkipWithError("no file in $TMPDIR");
            return;
        }
        const ssize_t nWritten = write(fd, bytes.data(), bytes.size());
        close(fd);
        benchmark::DoNotOptimize(nWritten);
    }
    unlink(path.c_str());
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PlainWriteOfTheScriptBytes)->Unit(benchmark::kMillisecond);

}  // namespace
