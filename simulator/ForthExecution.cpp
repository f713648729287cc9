// The running side of the dictionary: compiled code with its loops and branches, the PC's words
// by kind, states with their action and completion words and the throw that leaves them, the
// stacks, the data space, and the waits of the state machine with the lock left.

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

#include "platform/Format.h"
#include "simulator/ForthDictionary.h"
#include "simulator/ForthDictionaryInternals.h"
#include "simulator/ForthVocabulary.h"

namespace sim {

using namespace forth;

namespace {

constexpr uint64_t kConsoleStepLimit = 2'000'000;   // a console line that runs longer is refused
constexpr uint64_t kStopCheckSteps = 1 << 12;
constexpr uint64_t kYieldSteps = 1 << 17;            // the state machine lets the console in
constexpr size_t kMaxStrings = 100'000;

// The call depth of one run, back where it was however the call ends.
class CDepth {
public:
    CDepth(int& nDepth, std::string_view name) : m_nDepth(nDepth)
    {
        if (++m_nDepth > ForthDictionary::kMaxDepth)
            throw Fault{platform::Format("%s is nested too deep", std::string(name).c_str())};
    }
    ~CDepth() { --m_nDepth; }
    CDepth(const CDepth&) = delete;
    CDepth& operator=(const CDepth&) = delete;

private:
    int& m_nDepth;
};

}  // namespace

std::optional<std::string> ForthDictionary::RunGlobalState(int64_t nState, std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    Context ctx;
    ctx.bStateMachine = true;
    ctx.stop = std::move(stop);
    ctx.pLock = &lock;
    m_bStateMachineRunning = true;
    std::optional<std::string> fault;
    try {
        ExecuteXt(nState, ctx);
    } catch (const Fault& thrown) {
        fault = thrown.text;
    } catch (const ThrowSignal& thrown) {
        fault = platform::Format("throw %lld out of the state machine", static_cast<long long>(thrown.nLevels));
    } catch (const StopSignal&) {
    }
    m_bStateMachineRunning = false;
    return fault;
}

void ForthDictionary::ExecuteXt(int64_t nXt, Context& ctx)
{
    const int64_t nTable = static_cast<int64_t>(ControllerWords().size());
    if (nXt >= kControllerXtBase && nXt < kControllerXtBase + nTable) {
        ExecuteController(static_cast<int>(nXt - kControllerXtBase), ctx);
        return;
    }
    if (nXt >= kXtBase && nXt < kXtBase + static_cast<int64_t>(m_xts.size())) {
        const WordPtr pWord = m_xts[static_cast<size_t>(nXt - kXtBase)];
        ExecuteWord(pWord, ctx);
        return;
    }
    throw Fault{platform::Format("%lld is no execution token", static_cast<long long>(nXt))};
}

void ForthDictionary::ExecuteWord(const WordPtr& pWord, Context& ctx)
{
    Step(ctx);
    switch (pWord->kind) {
    case kColon:
        RunCode(*pWord, ctx);
        return;
    case kVariable:
    case kFVariable:
    case kCreated:
        ctx.ints.push_back(pWord->nAddress);
        return;
    case kValue:
        ctx.ints.push_back(Cell(pWord->nAddress, pWord->name));
        return;
    case kDeferred: {
        if (pWord->nDeferred == 0)
            throw Fault{platform::Format("%s is not set", pWord->name.c_str())};
        // A run of the global state's procedure, as the controller's state machine counts it.
        const bool bProcedure = ctx.bStateMachine && pWord->key == "generic_procedure" && m_pHost != nullptr;
        struct CRun {
            IControllerHost* pHost;
            ~CRun()
            {
                if (pHost)
                    pHost->ProcedureRunEnded();
            }
        } run{bProcedure ? m_pHost : nullptr};
        if (bProcedure)
            m_pHost->ProcedureRunStarted();
        const CDepth depth(ctx.nDepth, pWord->name);
        ExecuteXt(pWord->nDeferred, ctx);
        return;
    }
    case kState:
        RunState(*pWord, ctx);
        return;
    case kContext: {
        // The state's context comes back to the top of its hook.
        for (auto& [nHook, contexts] : m_hookContexts) {
            const auto found = std::ranges::find_if(contexts, [&](const SweepContext& c) { return c.nNameXt == pWord->nXt; });
            if (found != contexts.end()) {
                SweepContext context = *found;
                contexts.erase(found);
                contexts.push_back(std::move(context));
                SetHookValue(nHook);
                return;
            }
        }
        throw Fault{platform::Format("context %s is not set up", pWord->name.c_str())};
    }
    case kMarker:
        Forget(pWord->nEntriesBefore);
        return;
    case kControlWord:
    case kMachine:
        ctx.ints.push_back(pWord->nXt);
        return;
    default:
        throw Fault{platform::Format("%s cannot run", pWord->name.c_str())};
    }
}

void ForthDictionary::RunCode(const Word& word, Context& ctx)
{
    const CDepth depth(ctx.nDepth, word.name.empty() ? std::string_view(":noname") : std::string_view(word.name));
    struct Loop {
        int64_t nIndex;
    };
    std::vector<Loop> loops;   // the FOR loops of this call, the innermost last
    const std::vector<Instruction>& code = word.code;
    size_t pc = 0;
    while (pc < code.size()) {
        Step(ctx);
        const Instruction& instruction = code[pc++];
        switch (instruction.op) {
        case Op::Literal:
            ctx.ints.push_back(instruction.n);
            break;
        case Op::FLiteral:
            ctx.floats.push_back(instruction.f);
            break;
        case Op::PrintString:
            ctx.output += instruction.text;
            break;
        case Op::Call:
            ExecuteWord(instruction.pWord, ctx);
            break;
        case Op::Controller:
            ExecuteController(static_cast<int>(instruction.n), ctx);
            break;
        case Op::Branch:
            pc = static_cast<size_t>(instruction.n);
            break;
        case Op::Branch0:
            if (Pop(ctx, "IF") == 0)
                pc = static_cast<size_t>(instruction.n);
            break;
        case Op::For: {
            // FOR n runs its body n+1 times, the index counting n down to 0.
            const int64_t nCount = Pop(ctx, "FOR");
            if (nCount < 0)
                pc = static_cast<size_t>(instruction.n);
            else
                loops.push_back({nCount});
            break;
        }
        case Op::Next:
            if (loops.empty())
                throw Fault{"NEXT without a loop"};
            if (loops.back().nIndex > 0) {
                --loops.back().nIndex;
                pc = static_cast<size_t>(instruction.n);
            } else {
                loops.pop_back();
            }
            break;
        case Op::Leave:
            if (loops.empty())
                throw Fault{"leave without a loop"};
            loops.pop_back();
            pc = static_cast<size_t>(instruction.n);
            break;
        case Op::Unloop:
            if (loops.empty())
                throw Fault{"UNLOOP without a loop"};
            loops.pop_back();
            break;
        case Op::Exit:
            return;
        case Op::Index: {
            const auto nLevel = static_cast<size_t>(instruction.n);
            if (loops.size() <= nLevel)
                throw Fault{platform::Format("%s outside its FOR loop", nLevel == 0 ? "i" : nLevel == 1 ? "j" : "k")};
            ctx.ints.push_back(loops[loops.size() - 1 - nLevel].nIndex);
            break;
        }
        case Op::Of: {
            const int64_t nCase = Pop(ctx, "of");
            if (ctx.ints.empty())
                throw Fault{"stack underflow at of"};
            if (ctx.ints.back() == nCase)
                ctx.ints.pop_back();
            else
                pc = static_cast<size_t>(instruction.n);
            break;
        }
        case Op::Drop:
            Pop(ctx, "endcase");
            break;
        case Op::SetDeferred:
            instruction.pWord->nDeferred = Pop(ctx, "is");
            break;
        case Op::SetValue:
            Cell(instruction.pWord->nAddress, "to") = Pop(ctx, "to");
            break;
        }
    }
}

// Entering a state runs its action word, then its completion word. A throw of n leaves n states,
// each with its completion word, innermost first, and the run goes on after the state it leaves
// last.
void ForthDictionary::RunState(const Word& state, Context& ctx)
{
    const WordPtr pLevels = FindWord("#statelevels");
    const auto setLevel = [&](int nLevel) {
        ctx.nStateLevel = nLevel;
        if (pLevels)
            Cell(pLevels->nAddress, "#statelevels") = nLevel;
    };
    const int nOuter = ctx.nStateLevel;
    setLevel(nOuter + 1);
    ++ctx.nStatesEntered;
    struct CLevel {
        std::function<void()> restore;
        ~CLevel() { restore(); }
    } level{[&] { setLevel(nOuter); }};
    try {
        ExecuteXt(state.nAction, ctx);
    } catch (ThrowSignal& thrown) {
        ExecuteXt(state.nCompletion, ctx);
        if (--thrown.nLevels > 0)
            throw;
        return;
    }
    ExecuteXt(state.nCompletion, ctx);
}

void ForthDictionary::Step(Context& ctx)
{
    ++ctx.nSteps;
    if (!ctx.bStateMachine) {
        if (ctx.nSteps > kConsoleStepLimit)
            throw Fault{"the line runs too long"};
        return;
    }
    if (ctx.nSteps % kStopCheckSteps == 0 && ctx.stop.stop_requested())
        throw StopSignal{};
    if (ctx.nSteps % kYieldSteps == 0 && ctx.pLock != nullptr) {
        ctx.pLock->unlock();
        std::this_thread::yield();
        ctx.pLock->lock();
    }
}

int64_t ForthDictionary::Pop(Context& ctx, std::string_view word)
{
    if (ctx.ints.empty())
        throw Fault{platform::Format("stack underflow at %s", std::string(word).c_str())};
    const int64_t n = ctx.ints.back();
    ctx.ints.pop_back();
    return n;
}

double ForthDictionary::PopFloat(Context& ctx, std::string_view word)
{
    if (ctx.floats.empty())
        throw Fault{platform::Format("float stack underflow at %s", std::string(word).c_str())};
    const double f = ctx.floats.back();
    ctx.floats.pop_back();
    return f;
}

// A value text the PC formats by its parameter's kind: a float when one is there, else an integer.
double ForthDictionary::PopNumber(Context& ctx, std::string_view word)
{
    if (!ctx.floats.empty())
        return PopFloat(ctx, word);
    return static_cast<double>(Pop(ctx, word));
}

int64_t& ForthDictionary::Cell(int64_t nAddress, std::string_view word)
{
    const int64_t nOffset = nAddress - kDataBase;
    if (nOffset < 0 || nOffset % kCellSize != 0 || static_cast<size_t>(nOffset / kCellSize) >= m_data.size())
        throw Fault{platform::Format("invalid address %lld at %s", static_cast<long long>(nAddress),
                                     std::string(word).c_str())};
    return m_data[static_cast<size_t>(nOffset / kCellSize)].n;
}

double& ForthDictionary::FloatCell(int64_t nAddress, std::string_view word)
{
    Cell(nAddress, word);   // checks the address
    return m_data[static_cast<size_t>((nAddress - kDataBase) / kCellSize)].f;
}

std::string ForthDictionary::StringAt(int64_t nAddress, int64_t nLength) const
{
    const int64_t nIndex = nAddress - kStringBase;
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_strings.size() || nLength < 0)
        throw Fault{"invalid string"};
    const std::string& text = m_strings[static_cast<size_t>(nIndex)];
    return text.substr(0, std::min(text.size(), static_cast<size_t>(nLength)));
}

int64_t ForthDictionary::StoreString(std::string text)
{
    if (m_strings.size() >= kMaxStrings)
        throw Fault{"dictionary full"};
    m_strings.push_back(std::move(text));
    return kStringBase + static_cast<int64_t>(m_strings.size() - 1);
}

// The watcher gets the hook; true when it passed control to another state.
bool ForthDictionary::Watched(int64_t nXt, int64_t nHook, Context& ctx)
{
    const uint64_t nEntered = ctx.nStatesEntered;
    ctx.ints.push_back(nHook);
    ExecuteXt(nXt, ctx);
    return ctx.nStatesEntered != nEntered;
}

// Waits on the sample clock with the lock left, the watcher run between slices; a transition in
// the watcher ends the wait. Faults and throws of the watcher end it too, with the lock held.
bool ForthDictionary::WaitUnlocked(int64_t nXt, int64_t nHook, Context& ctx,
                                   const std::function<bool(const IControllerHost::Watch&)>& wait)
{
    if (m_pHost == nullptr || ctx.pLock == nullptr) {
        // No clock: the wait passes at once, its watcher run once.
        return nXt == 0 || !Watched(nXt, nHook, ctx);
    }
    bool bLocked = false;
    const IControllerHost::Watch watch = [&] {
        ctx.pLock->lock();
        bLocked = true;
        const bool bGoOn = nXt == 0 || !Watched(nXt, nHook, ctx);
        bLocked = false;
        ctx.pLock->unlock();
        return bGoOn;
    };
    ctx.pLock->unlock();
    bool bWaited = false;
    try {
        bWaited = wait(watch);
    } catch (...) {
        if (!bLocked)
            ctx.pLock->lock();
        throw;
    }
    ctx.pLock->lock();
    if (ctx.bStateMachine && ctx.stop.stop_requested())
        throw StopSignal{};
    return bWaited;
}

}  // namespace sim
