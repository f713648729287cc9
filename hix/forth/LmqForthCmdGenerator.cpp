#include "hix/forth/LmqForthCmdGenerator.h"

#include <cmath>
#include <limits>

#include "platform/Format.h"

namespace {

struct SHookSetup {
    int nNumber;
    const wchar_t* pszName;
};

// In the order they are made; the names are the controller variables of the prelude.
constexpr SHookSetup kContextHooks[] = {
    {CLmqForthCmdGenerator::kBgPtgHook, L"bgptghook"},
    {CLmqForthCmdGenerator::kPtgHook, L"ptghook"},
    {CLmqForthCmdGenerator::kAwgHook, L"awghook"},
    {CLmqForthCmdGenerator::kDriftBgHook, L"driftbghook"},
};

// A word that polls a variable until it is set, waiting one wait step between polls.
struct SWaitWord {
    const wchar_t* pszHeader;
    const wchar_t* pszDone;
};

constexpr SWaitWord kWaitWords[] = {
    {L": WaitForUserResponse ( -- )", L"continuemessage @ 0<> IF"},
    {L": WaitForDriftUpdate ( -- )", L"driftupdate @ 0<> IF"},
};

// The controller status bit that PauseLmqState holds set while the controller waits for the PC.
constexpr int kPauseStatusBit = 17;

}  // namespace

CLmqForthCmdGenerator::CLmqForthCmdGenerator()
{
    for (const SHookSetup& setup : kContextHooks)
        m_mapContextHooks.emplace(setup.nNumber, std::make_unique<CCtxtHook>(setup.pszName));
    // The foreground hook holds only contexts of the procedure being compiled.
    m_mapContextHooks.at(kPtgHook)->m_bClearOnCompile = 1;
}

CLmqForthCmdGenerator::~CLmqForthCmdGenerator()
{
    if (IGeneratorHost* pHost = GetHost()) {
        pHost->SetBgPtgHook(nullptr);
        pHost->SetDriftBgHook(nullptr);
    }
    m_mapContextHooks.clear();
}

// --- Context hooks ---

CCtxtHook* CLmqForthCmdGenerator::GetContextHook(int nHook) const
{
    const auto found = m_mapContextHooks.find(nHook);
    return found != m_mapContextHooks.end() ? found->second.get() : nullptr;
}

std::wstring CLmqForthCmdGenerator::GetContextHookName(int nHook)
{
    const CCtxtHook* pHook = GetContextHook(nHook);
    return pHook != nullptr ? pHook->GetName() : std::wstring();
}

std::wstring CLmqForthCmdGenerator::GetStateContextHookName(int32_t nStateID) const
{
    const CCtxtHook* pHook = GetContextHook(nStateID > 0 ? kPtgHook : kBgPtgHook);
    return pHook != nullptr ? pHook->GetName() : std::wstring();
}

// --- Compile bookkeeping ---

void CLmqForthCmdGenerator::ClearContextHookEntries()
{
    for (auto& [nNumber, pHook] : m_mapContextHooks) {
        // The hardware interface reads the entries when it releases a hook on its threads.
        platform::CriticalSection::Lock lock(pHook->m_csLock);
        if (pHook->m_bClearOnCompile)
            pHook->m_lstEntries.clear();
    }
}

void CLmqForthCmdGenerator::ResetCompileState()
{
    m_lstDefinedStates.clear();
    m_lstDefinedWatchers.clear();
    m_setDefinedStateKeys.clear();
    m_setDefinedWatcherKeys.clear();
    m_lstContextStates.clear();
    m_setContextStateKeys.clear();
    m_lstExcitedProperties.clear();
}

void CLmqForthCmdGenerator::ResetProcedureFlags()
{
    m_bFgInPtg = false;
    m_bFgOutPtg = false;
}

// --- Start-up definitions ---

int CLmqForthCmdGenerator::WaitSampleCount() const
{
    float fFrequency = SampleFrequency();   // the host stores the default in place of a 0
    if (!(fFrequency > 0.0f))
        fFrequency = IGeneratorHost::kDefaultSampleFrequency;
    // The sample period as the controller holds it, in single precision.
    const float fPeriod = 1.0f / fFrequency;
    const double dSamples = std::trunc(0.1 / static_cast<double>(fPeriod));
    if (!(dSamples < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int>(dSamples);
}

std::wstring CLmqForthCmdGenerator::GlobalWatcherWaitLine(int nSamples)
{
    return platform::Format(L"['] Global_Watcher %s %d state-delay", L"ptghook_delay", nSamples);
}

CommandList CLmqForthCmdGenerator::GetStartupDefinitions()
{
    CommandList list;
    GetVariableDefinitions(list);
    return list;
}

void CLmqForthCmdGenerator::GetVariableDefinitions(CommandList& list)
{
    const std::wstring strWait = GlobalWatcherWaitLine(WaitSampleCount());
    list.insert(list.end(), {
        // The procedure variables and their values at start-up.
        L"variable stopproc", L"variable pauseproc", L"variable stopatend", L"variable scanparamchange",
        L"variable interruptprocedure", L"variable continuemessage", L"variable driftupdate",
        L"variable LmqSHandshake", L"variable LmqStartProc", L"variable ShutDown?",
        L"0 pauseproc !", L"0 stopproc !", L"0 stopatend !", L"0 scanparamchange !",
        L"0 interruptprocedure !", L"0 continuemessage !", L"0 driftupdate !", L"0 LmqSHandshake !",
        L"-1 LmqStartProc !", L"FALSE ShutDown? !",
        // The hooks the sweep contexts are pushed on, and the delay hook of the waits.
        L"variable ptghook ptghook off", L"variable bgptghook bgptghook off", L"variable awghook awghook off",
        L"variable driftbghook driftbghook off", L"variable ptghook_delay ptghook_delay off",
        // The PTGs held across a procedure.
        L"variable fginptg", L"variable gfginptg", L"variable fgoutptg", L"variable gfgoutptg",
        L"variable bgptg", L"variable driftbgptg",
        // The global watcher until the global state installs its own.
        L": LmqWatch ( hook -- )", L"drop", L";", L"' LmqWatch is Global_Watcher",
    });
    // The controller holds status bit 17 while it waits for the PC to run an item.
    list.insert(list.end(), {
        L": PauseLmqState ( -- )",
        platform::Format(L"%d statbit-set", kPauseStatusBit),
        L"1000000 FOR",
        L"pauseproc @ 0= IF",
        platform::Format(L"%d statbit-clr", kPauseStatusBit),
        L"UNLOOP EXIT",
        L"ELSE",
        strWait,
        L"THEN",
        L"NEXT",
        L";",
    });
    // The waits for the user's answer to a message and for a drift update.
    for (const SWaitWord& word : kWaitWords)
        list.insert(list.end(), {word.pszHeader, L"1000000 FOR", word.pszDone, L"UNLOOP EXIT", L"ELSE", strWait,
                                 L"THEN", L"NEXT", L";"});
}

void CLmqForthCmdGenerator::GetBiasModAmpCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}
