// The controller's own words as they run: the stack words, memory, output, the data streams, the
// state machine's notifications, status bits and waits, the PTGs and sweep contexts with their
// sweeps, the controls, the scripted signals, the memory scope and the PLL's peak words.

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/Format.h"
#include "simulator/ForthDictionary.h"
#include "simulator/ForthDictionaryInternals.h"
#include "simulator/ForthVocabulary.h"
#include "simulator/StreamSender.h"

namespace sim {

using namespace forth;
using A = EWordAction;

namespace {

// Used when there is no host to ask, so the clock words still give an answer: with it GetTick
// turns 0.5 s into 10000 ticks.
constexpr double kClockBeforeItIsSet = 20000.0;
constexpr double kFullScaleOfEverySource = 10.0;
constexpr double kMaxSweepSeconds = 600.0;   // longer sweeps are cut: a simulator that never ends helps nobody
constexpr int kRowsPerDatagram = 10;
// The field takes the low 10 bits, so an id can be split again only while the vocabulary has at
// most 1024 words. The Field action packs the two; ControlName and IsScanProcessorControl unpack
// them.
constexpr int kFieldShift = 10;   // a field control: the object's constant and the field's word
// Must divide 100: the status words count up to 100 / 50 = 2 polls and report the count times
// this, so 50 and then 100.
constexpr int kProgressPerPoll = 50;
// Has to agree with the text that Peaks prints, which lists two values.
constexpr int64_t kPeaksFound = 2;

// The stack effect of each controller word, parsed at the first call and kept. Entry n belongs to
// ControllerWords()[n] and one index reads both, so the loop has to keep the order and skip
// nothing.
const std::vector<SStackEffect>& Effects()
{
    static const std::vector<SStackEffect> effects = [] {
        std::vector<SStackEffect> all;
        for (const SControllerWord& word : ControllerWords())
            all.push_back(ParseStackEffect(word.effect));
        return all;
    }();
    return effects;
}

// Truth in Forth is a cell with all its bits set. With -1 the bitwise words also work as logic:
// invert of -1 is 0, whereas invert of 1 would be -2, which still counts as true.
int64_t Flag(bool b)
{
    return b ? -1 : 0;
}

}  // namespace

// Turns a value pushed by the Constant action back into its word's name, since that value is
// kConstantBase plus the word's index. A number outside the vocabulary gives an empty string and
// no fault, so callers must cope with an empty name.
std::string ForthDictionary::ConstantName(int64_t nValue) const
{
    const auto words = ControllerWords();
    if (nValue >= kConstantBase && nValue < kConstantBase + static_cast<int64_t>(words.size()))
        return std::string(words[static_cast<size_t>(nValue - kConstantBase)].name);
    return {};
}

// An id lies in one of three ranges: field controls, words of m_xts, and plain constants. The
// field range is tested first and has no upper bound, so its base must lie above the other two.
std::string ForthDictionary::ControlName(int64_t nControl) const
{
    if (nControl >= kFieldControlBase) {
        const int64_t nOffset = nControl - kFieldControlBase;
        const auto words = ControllerWords();
        // The inverse of the Field action. Object 3 with field 7 has the offset 3 * 1024 + 7 =
        // 3079; the low 10 bits give 7 and the shift gives 3.
        const auto nField = static_cast<size_t>(nOffset & ((1 << kFieldShift) - 1));
        const std::string field = nField < words.size() ? std::string(words[nField].name) : std::string();
        return ConstantName(kConstantBase + (nOffset >> kFieldShift)) + " " + field;
    }
    if (nControl >= kXtBase && nControl < kXtBase + static_cast<int64_t>(m_xts.size()))
        return m_xts[static_cast<size_t>(nControl - kXtBase)]->name;
    return ConstantName(nControl);
}

// Looks only at the object half of a field control, whatever the field is. SweepWord uses the
// answer to mark a plan as a scan frame.
bool ForthDictionary::IsScanProcessorControl(int64_t nControl) const
{
    if (nControl < kFieldControlBase)
        return false;
    return Lower(ConstantName(kConstantBase + ((nControl - kFieldControlBase) >> kFieldShift))) == "scanproc1";
}

// Without a host, or when the host has no value for the name, the answer is 0, which the flag
// words report as false.
double ForthDictionary::ScriptedValue(std::string_view name)
{
    if (m_pHost == nullptr)
        return 0;
    return m_pHost->ScriptedValue(name).value_or(0.0);
}

// The values are keyed by id and the caller has only a name, so each id is turned into its name
// and compared in lower case. A control that was not set yet reads 0, the same as one set to 0.
double ForthDictionary::ControlValue(std::string_view control) const
{
    std::lock_guard lock(m_mutex);
    const std::string key = Lower(control);
    for (const auto& [nControl, dValue] : m_controlValues) {
        if (Lower(ControlName(nControl)) == key)
            return dValue;
    }
    return 0;
}

uint32_t ForthDictionary::StatusWord() const
{
    return m_nStatusBits;
}

// A hook's contexts form a stack with the top at the back of the vector. The pointer leads into
// that vector, so it must not be kept across a push, drop or bury on the same hook.
ForthDictionary::SweepContext* ForthDictionary::TopContext(int64_t nHook)
{
    const auto found = m_hookContexts.find(nHook);
    if (found == m_hookContexts.end() || found->second.empty())
        return nullptr;
    return &found->second.back();
}

// A hook variable holds the controller's id of its top context, 0 for none.
void ForthDictionary::SetHookValue(int64_t nHook)
{
    // The hook's id is the address of its variable. An address below the data, between two cells
    // or past the end is passed over: the context stack works for such a hook too, only no
    // variable mirrors it.
    const int64_t nOffset = nHook - kDataBase;
    if (nOffset < 0 || nOffset % kCellSize != 0 || static_cast<size_t>(nOffset / kCellSize) >= m_data.size())
        return;
    const SweepContext* pTop = TopContext(nHook);
    m_data[static_cast<size_t>(nOffset / kCellSize)].n = pTop != nullptr ? pTop->nID : 0;
}

// Checks the depth of both stacks against the word's declared effect before the action runs. Swap,
// Rot, FTwoDup and others index the stacks from the end with no test of their own, so an effect
// text that declares too few inputs would let them read outside the vector.
void ForthDictionary::ExecuteController(int nIndex, Context& ctx)
{
    Step(ctx);
    const SControllerWord& word = ControllerWords()[static_cast<size_t>(nIndex)];
    const SStackEffect& effect = Effects()[static_cast<size_t>(nIndex)];
    if (static_cast<int>(ctx.ints.size()) < effect.nIntIn)
        throw Fault{platform::Format("stack underflow at %s", std::string(word.name).c_str())};
    if (static_cast<int>(ctx.floats.size()) < effect.nFloatIn)
        throw Fault{platform::Format("float stack underflow at %s", std::string(word.name).c_str())};
    // Inputs that may come from either stack can only be checked in the sum. A word with one
    // integer and one either input passes with two integers, or with one integer and one float.
    if (static_cast<int>(ctx.ints.size() + ctx.floats.size()) < effect.nIntIn + effect.nFloatIn + effect.nEitherIn)
        throw Fault{platform::Format("stack underflow at %s", std::string(word.name).c_str())};
    ExecuteControllerAction(nIndex, ctx);
}

// Actions not handled here fall through the default to StreamWord and from there to ContextWord,
// which faults on what no switch took. The first match wins, so a new action belongs in just one
// of the three.
void ForthDictionary::ExecuteControllerAction(int nIndex, Context& ctx)
{
    const SControllerWord& word = ControllerWords()[static_cast<size_t>(nIndex)];
    const std::string_view name = word.name;
    auto& s = ctx.ints;
    auto& f = ctx.floats;
    const auto pop = [&] { return Pop(ctx, name); };
    const auto popF = [&] { return PopFloat(ctx, name); };
    const auto push = [&](int64_t n) { s.push_back(n); };
    const auto pushF = [&](double d) { f.push_back(d); };
    const auto binary = [&](auto op) {
        // The top of the stack is the right operand and comes off first: 7 2 with Subtract gives 7
        // - 2 = 5.
        const int64_t b = pop();
        const int64_t a = pop();
        push(op(a, b));
    };
    const auto binaryF = [&](auto op) {
        const double b = popF();
        const double a = popF();
        // Here op pushes its own result, unlike in binary, because a float comparison leaves its
        // flag on the integer stack.
        op(a, b);
    };
    switch (word.action) {
    // Keeps the stacks balanced for a word without simulated behaviour: it takes the declared
    // inputs and pushes a zero for each declared output, so the words after it find the depth they
    // expect.
    case A::Consume: {
        const SStackEffect& effect = Effects()[static_cast<size_t>(nIndex)];
        for (int n = 0; n < effect.nIntIn; ++n)
            pop();
        for (int n = 0; n < effect.nFloatIn; ++n)
            popF();
        for (int n = 0; n < effect.nEitherIn; ++n)
            PopNumber(ctx, name);
        for (int n = 0; n < effect.nIntOut; ++n)
            push(0);
        for (int n = 0; n < effect.nFloatOut; ++n)
            pushF(0);
        return;
    }
    case A::Constant:
        push(kConstantBase + nIndex);
        return;
    case A::Field: {
        // The object constant is reduced to its index, cut to 16 bits and moved above the field
        // bits; the field word's own index fills the low ones.
        const int64_t nObject = pop() - kConstantBase;
        push(kFieldControlBase + ((nObject & 0xFFFF) << kFieldShift) + nIndex);
        return;
    }

    // The standard words.
    case A::Drop:
        pop();
        return;
    case A::Dup:
        // push takes its argument by value, so the item is copied before push_back can move the
        // stack's memory.
        push(s.back());
        return;
    case A::Swap:
        std::swap(s[s.size() - 1], s[s.size() - 2]);
        return;
    case A::Over:
        push(s[s.size() - 2]);
        return;
    case A::Rot:
        // The third item comes to the top: a b c becomes b c a. MinusRot turns the other way and
        // gives c a b.
        std::rotate(s.end() - 3, s.end() - 2, s.end());
        return;
    case A::MinusRot:
        std::rotate(s.end() - 3, s.end() - 1, s.end());
        return;
    case A::TwoDup:
        // The same index serves twice because the stack grows in between: a b becomes a b a, where
        // the second item from the top is now b, and the result is a b a b.
        push(s[s.size() - 2]);
        push(s[s.size() - 2]);
        return;
    case A::TwoDrop:
        pop();
        pop();
        return;
    case A::Nip:
        s.erase(s.end() - 2);
        return;
    case A::Add:
        // Cells wrap on overflow. Signed overflow is undefined in C++, so the sum is formed
        // unsigned and cast back: the largest cell plus 1 gives the smallest. The other integer
        // arithmetic follows the same rule.
        binary([](int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); });
        return;
    case A::Subtract:
        binary([](int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); });
        return;
    case A::Multiply:
        binary([](int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); });
        return;
    case A::Negate:
        push(static_cast<int64_t>(0 - static_cast<uint64_t>(pop())));
        return;
    case A::Abs: {
        const int64_t n = pop();
        // The smallest cell has no positive counterpart; negated as unsigned it comes back
        // unchanged.
        push(n < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(n)) : n);
        return;
    }
    case A::And:
        binary([](int64_t a, int64_t b) { return a & b; });
        return;
    case A::Or:
        binary([](int64_t a, int64_t b) { return a | b; });
        return;
    case A::Invert:
        push(~pop());
        return;
    case A::Equal:
        binary([](int64_t a, int64_t b) { return Flag(a == b); });
        return;
    case A::Less:
        binary([](int64_t a, int64_t b) { return Flag(a < b); });
        return;
    case A::Greater:
        binary([](int64_t a, int64_t b) { return Flag(a > b); });
        return;
    case A::ZeroEqual:
        push(Flag(pop() == 0));
        return;
    case A::ZeroNotEqual:
        push(Flag(pop() != 0));
        return;
    case A::FDup:
        pushF(f.back());
        return;
    case A::FDrop:
        popF();
        return;
    case A::FTwoDup:
        pushF(f[f.size() - 2]);
        pushF(f[f.size() - 2]);
        return;
    case A::FMinusRot:
        std::rotate(f.end() - 3, f.end() - 1, f.end());
        return;
    case A::FMultiply:
        binaryF([&](double a, double b) { pushF(a * b); });
        return;
    case A::FAbs:
        pushF(std::fabs(popF()));
        return;
    case A::FNegate:
        pushF(-popF());
        return;
    case A::FEqual:
        binaryF([&](double a, double b) { push(Flag(a == b)); });
        return;
    case A::FLess:
        binaryF([&](double a, double b) { push(Flag(a < b)); });
        return;
    case A::FGreater:
        binaryF([&](double a, double b) { push(Flag(a > b)); });
        return;
    case A::True:
        push(-1);
        return;
    case A::False:
        push(0);
        return;
    case A::Cells:
        push(static_cast<int64_t>(static_cast<uint64_t>(pop()) * kCellSize));
        return;
    case A::CellPlus:
        push(static_cast<int64_t>(static_cast<uint64_t>(pop()) + kCellSize));
        return;

    // Memory.
    case A::Fetch:
        push(Cell(pop(), name));
        return;
    case A::Store: {
        const int64_t nAddress = pop();
        const int64_t nValue = pop();
        Cell(nAddress, name) = nValue;
        // Tells the host of a store into a point array, giving the element's index in place of the
        // address: a store three cells past m_nXCoordinates is reported as point x 3. Other
        // addresses match neither range and go unreported.
        const auto report = [&](std::string_view what, int64_t nBase) {
            if (nAddress >= nBase && nAddress < nBase + kPointArrayCells * kCellSize && m_pHost)
                m_pHost->Event(platform::Format("point %s %lld = %lld", std::string(what).c_str(),
                                                static_cast<long long>((nAddress - nBase) / kCellSize),
                                                static_cast<long long>(nValue)));
        };
        report("x", m_nXCoordinates);
        report("y", m_nYCoordinates);
        if (const WordPtr pSize = FindWord("ArraySize"); pSize && pSize->nAddress == nAddress && m_pHost)
            m_pHost->Event(platform::Format("point array size %lld", static_cast<long long>(nValue)));
        return;
    }
    case A::FFetch:
        pushF(FloatCell(pop(), name));
        return;
    case A::FStore: {
        const int64_t nAddress = pop();
        FloatCell(nAddress, name) = popF();
        return;
    }
    case A::On:
        Cell(pop(), name) = -1;
        return;
    case A::Off:
        Cell(pop(), name) = 0;
        return;
    case A::PlusStore: {
        const int64_t nAddress = pop();
        int64_t& cell = Cell(nAddress, name);
        cell = static_cast<int64_t>(static_cast<uint64_t>(cell) + static_cast<uint64_t>(pop()));
        return;
    }
    case A::Allot: {
        const int64_t nBytes = pop();
        // The upper bound is tested before the rounding below, so the addition there cannot
        // overflow. Allocate still checks how much room is left.
        if (nBytes < 0 || nBytes > static_cast<int64_t>(kMaxDataCells) * kCellSize)
            throw Fault{"bad allot"};
        // Bytes are rounded up to whole cells: 0 bytes take none, 1 byte takes one cell and so do
        // kCellSize bytes.
        Allocate(static_cast<size_t>((nBytes + kCellSize - 1) / kCellSize));
        return;
    }

    // Output and execution.
    case A::Print:
        ctx.output += platform::Format("%lld ", static_cast<long long>(pop()));
        return;
    case A::PrintFloat:
        ctx.output += platform::Format("%e ", popF());
        return;
    case A::Execute:
        ExecuteXt(pop(), ctx);
        return;
    case A::NoOp:
        return;
    case A::Milliseconds:
        pop();   // the console does not wait: the PC only sends it before a restart
        return;
    case A::Throw: {
        // Zero means no error and does nothing. A negative value becomes an ordinary fault; a
        // positive one is a ThrowSignal with the number of levels, which Line turns into a fault
        // if nothing has caught it before.
        const int64_t nLevels = pop();
        if (nLevels == 0)
            return;
        if (nLevels < 0)
            throw Fault{platform::Format("throw %lld", static_cast<long long>(nLevels))};
        throw ThrowSignal{nLevels};
    }

    default:
        break;
    }
    StreamWord(nIndex, ctx);
}

// The data streams, the state machine, the scope and the peak words.
void ForthDictionary::StreamWord(int nIndex, Context& ctx)
{
    const SControllerWord& word = ControllerWords()[static_cast<size_t>(nIndex)];
    const std::string_view name = word.name;
    const auto pop = [&] { return Pop(ctx, name); };
    const auto popF = [&] { return PopFloat(ctx, name); };
    // Ports arrive as 64-bit cells. The range check keeps the cast from turning 65536 into port 0.
    const auto port = [&](int64_t nPort) {
        if (nPort < 0 || nPort > 0xFFFF)
            throw Fault{platform::Format("bad port at %s", std::string(name).c_str())};
        return static_cast<uint16_t>(nPort);
    };
    IControllerHost* pHost = m_pHost;
    const auto frequency = [&] { return pHost != nullptr ? pHost->ClockFrequency() : kClockBeforeItIsSet; };

    switch (word.action) {
    case A::DaqActivate: {
        // The stack gives only the port; the address is that of the sender of the line, in
        // ctx.from. The value below the port is dropped.
        const uint16_t nPort = port(pop());
        pop();
        if (pHost)
            pHost->SetAcquisitionDestination({ctx.from.address, nPort});
        return;
    }
    case A::DaqDeactivate:
        if (pHost) {
            // The destination is cleared and channel 0 is switched off, a number that
            // ActivateChannel and DeactivateChannel never pass on.
            pHost->SetAcquisitionDestination({0, 0});
            pHost->SwitchChannel(0, false);
        }
        return;
    case A::NotificationPort: {
        const uint16_t nPort = port(pop());
        if (pHost)
            pHost->SetNotificationDestination({nPort == 0 ? 0 : ctx.from.address, nPort});
        return;
    }
    case A::ActivateChannel:
    case A::DeactivateChannel: {
        const int nChannel = ChannelOfSourceWord(ConstantName(pop()));
        if (pHost && nChannel != 0)
            pHost->SwitchChannel(nChannel, word.action == A::ActivateChannel);
        return;
    }
    case A::FullScale:
        pop();
        ctx.floats.push_back(kFullScaleOfEverySource);
        return;
    case A::SetSampleFrequency: {
        const double dHz = popF();
        // Written as "not greater than zero" so that NaN, which fails every such comparison, is
        // refused too.
        if (!(dHz > 0) || !std::isfinite(dHz))
            throw Fault{"bad frequency"};
        if (pHost)
            pHost->SetSampleFrequency(dHz);
        return;
    }
    case A::SampleFrequency:
        ctx.floats.push_back(frequency());
        return;
    case A::FilePath: {
        const int64_t nLength = pop();
        const std::string path = StringAt(pop(), nLength);
        if (pHost)
            pHost->SetFetchPrefix(path);
        return;
    }
    case A::OnlyPath:
        return;

    case A::SendNotification: {
        const auto nKind = static_cast<uint32_t>(pop());
        const auto nWord1 = static_cast<uint32_t>(pop());
        const auto nWord2 = static_cast<uint32_t>(pop());
        if (pHost) {
            pHost->Notify(nKind, nWord1, nWord2);
            pHost->Event(platform::Format("notify %u %u %u", nKind, nWord1, nWord2));
        }
        return;
    }
    case A::StatusBitSet:
    case A::StatusBitClear: {
        const int64_t nBit = pop();
        // Shifting a 32-bit value by 32 or more is undefined, so the bit number is checked before
        // the mask is built.
        if (nBit < 0 || nBit > 31)
            throw Fault{platform::Format("bad status bit %lld", static_cast<long long>(nBit))};
        // The old word shows whether the bit really changed: setting a bit that is already set
        // sends the host nothing.
        const uint32_t nBefore = m_nStatusBits;
        if (word.action == A::StatusBitSet)
            m_nStatusBits |= 1u << nBit;
        else
            m_nStatusBits &= ~(1u << nBit);
        if (pHost && nBefore != m_nStatusBits) {
            pHost->SetStatusWord(StatusWord());
            pHost->Event(platform::Format("status bit %lld %s", static_cast<long long>(nBit),
                                          word.action == A::StatusBitSet ? "set" : "cleared"));
        }
        return;
    }
    case A::PTGBitSet: {
        const int64_t nBit = pop();
        const int64_t nPTG = pop();
        if (nBit < 0 || nBit >= static_cast<int64_t>(m_ptgBits.size()))
            throw Fault{platform::Format("bad PTG bit %lld", static_cast<long long>(nBit))};
        // Ties a status bit to a PTG. SweepWord raises the bit in the plan of a streamed sweep
        // whose context has that PTG; storing 0 unties it.
        m_ptgBits[static_cast<size_t>(nBit)] = nPTG;
        return;
    }
    case A::StateDelay: {
        const int64_t nTicks = pop();
        const int64_t nHook = pop();
        const int64_t nXt = pop();
        // A negative count becomes 0 samples; cast straight to unsigned it would be an enormous
        // wait.
        const uint64_t nSamples = nTicks > 0 ? static_cast<uint64_t>(nTicks) : 0;
        const bool bWaited = WaitUnlocked(nXt, nHook, ctx, [&](const IControllerHost::Watch& watch) {
            return m_pHost->Wait(nSamples, watch, ctx.stop);
        });
        if (!bWaited && pHost)
            pHost->Event("delay ended by a transition");
        return;
    }
    case A::GetTick: {
        // Turns seconds into clock ticks, rounded: 0.0015 s at 20000 Hz is 30. NaN and negative
        // results give 0, and the cap of 1e15 keeps the cast within the integer range.
        const double dTicks = std::round(popF() * frequency());
        ctx.ints.push_back(dTicks > 0 ? static_cast<int64_t>(std::min(dTicks, 1e15)) : 0);
        return;
    }
    case A::StartGlobalState: {
        const WordPtr pGlobal = FindWord("globalstate");
        if (!pGlobal || pGlobal->nDeferred == 0)
            throw Fault{"globalstate is not set"};
        // Nothing is started here. The token is noted in the context and Line hands it to its
        // caller in the Outcome, as it does with bAbortStates.
        ctx.globalState = pGlobal->nDeferred;
        return;
    }
    case A::AbortAllStates:
        ctx.bAbortStates = true;
        return;
    case A::StateRunning:
        ctx.ints.push_back(Flag(m_bStateMachineRunning));
        return;

    case A::Monitor:
        ctx.floats.push_back(ScriptedValue(ConstantName(pop())));
        return;
    case A::BitIn: {
        const std::string portName = ConstantName(pop());
        // The mask lies under the port. A scripted value of 5 answers true for mask 4 and false
        // for mask 2.
        const int64_t nMask = pop();
        const auto nValue = static_cast<int64_t>(ScriptedValue(portName));
        ctx.ints.push_back(Flag((nValue & nMask) != 0));
        return;
    }
    case A::Flag:
        ctx.ints.push_back(Flag(ScriptedValue(name) != 0));
        return;
    case A::PixelStop:
        pop();
        pop();
        ctx.ints.push_back(Flag(ScriptedValue(name) != 0));
        return;

    case A::ScopeOpen: {
        pop();
        pop();
        const uint16_t nPort = port(pop());
        if (pHost)
            pHost->OpenScope({ctx.from.address, nPort});
        return;
    }
    case A::ScopeArm: {
        // Seven values are taken and two are used: the sample count is second from the top, the
        // trigger source sixth. The dropped ones must still be popped in their places.
        pop();
        const int64_t nSamples = pop();
        pop();
        pop();
        pop();
        const int64_t nTrigger = pop();
        pop();
        if (nSamples < 0 || nSamples > (int64_t{1} << 22))
            throw Fault{"bad count"};
        if (pHost)
            pHost->ArmScope(static_cast<uint32_t>(nSamples), Lower(ConstantName(nTrigger)) == "sw-trgsrc");
        return;
    }
    case A::ScopeSendBuffer:
    case A::ScopeClose:
    case A::ScopeSoftwareTrigger:
        pop();
        if (pHost) {
            if (word.action == A::ScopeSendBuffer)
                pHost->SendScope();
            else if (word.action == A::ScopeClose)
                pHost->CloseScope();
            else
                pHost->TriggerScope();
        }
        return;
    case A::PeakSearch:
        popF();
        popF();
        // Restarts the count of polls, which also lifts the -1 left by SweepStop. nPeaks goes to 0
        // so that an older result is not read while the new search runs.
        m_nPeakSearchPolls = 0;
        if (const WordPtr pPeaks = FindWord("nPeaks"))
            Cell(pPeaks->nAddress, name) = 0;
        if (pHost)
            pHost->StartPLLSweep();
        return;
    case A::PeakMeasure:
        pop();
        m_nPeakMeasurePolls = 0;
        if (pHost)
            pHost->StartPLLSweep();
        return;
    case A::PeakSearchStatus:
    case A::PeakMeasureStatus: {
        // The sweep is half done at the first look and done at the second.
        int& nPolls = word.action == A::PeakSearchStatus ? m_nPeakSearchPolls : m_nPeakMeasurePolls;
        // A negative count means stopped: the progress stays at 0 until a new search or
        // measurement resets the count.
        if (nPolls < 0) {
            ctx.ints.push_back(0);
            return;
        }
        nPolls = std::min(nPolls + 1, 100 / kProgressPerPoll);
        const int nProgress = nPolls * kProgressPerPoll;
        // nPeaks is filled in before 100 is pushed, so a program that sees the search done finds
        // the number ready. A measurement leaves it alone.
        if (nProgress >= 100 && word.action == A::PeakSearchStatus) {
            if (const WordPtr pPeaks = FindWord("nPeaks"))
                Cell(pPeaks->nAddress, name) = kPeaksFound;
        }
        ctx.ints.push_back(nProgress);
        return;
    }
    case A::ShowPeak:
        ctx.output += platform::Format("%lld 1.000000e+004 5.000000e-001", static_cast<long long>(pop()));
        return;
    case A::Peaks:
        ctx.output += "1.000000e+004 2.000000e+004";
        return;
    case A::SweepStop:
        m_nPeakSearchPolls = -1;
        return;
    case A::MeasureStop:
        m_nPeakMeasurePolls = -1;
        return;
    case A::SweepBufferToFile:
        return;   // the console's answer stores the file on the PC's server
    case A::PointArray: {
        const int64_t nIndex = pop();
        // Both arrays lie in m_data among the other cells, so an index outside would give the
        // address of something else.
        if (nIndex < 0 || nIndex >= kPointArrayCells)
            throw Fault{platform::Format("point %lld outside the array", static_cast<long long>(nIndex))};
        const int64_t nBase = Lower(name) == "xcoordinate" ? m_nXCoordinates : m_nYCoordinates;
        ctx.ints.push_back(nBase + nIndex * kCellSize);
        return;
    }
    default:
        break;
    }
    ContextWord(nIndex, ctx);
}

// PTGs, sweep contexts, sweeps and controls.
void ForthDictionary::ContextWord(int nIndex, Context& ctx)
{
    const SControllerWord& word = ControllerWords()[static_cast<size_t>(nIndex)];
    const std::string_view name = word.name;
    const auto pop = [&] { return Pop(ctx, name); };
    const auto popF = [&] { return PopFloat(ctx, name); };
    const auto top = [&](int64_t nHook) {
        SweepContext* pTop = TopContext(nHook);
        if (pTop == nullptr)
            throw Fault{platform::Format("no sweep context on the hook at %s", std::string(name).c_str())};
        return pTop;
    };
    IControllerHost* pHost = m_pHost;

    switch (word.action) {
    case A::GetPTG: {
        pop();
        ctx.ints.push_back(pHost != nullptr ? pHost->TakePTG() : 1);
        return;
    }
    case A::ReleasePTG: {
        const int64_t nPTG = pop();
        if (pHost && nPTG > 0 && nPTG <= 0xFFFF)
            pHost->ReleasePTG(static_cast<int>(nPTG));
        return;
    }
    case A::PTGNumber:
        return;   // a PTG is its number
    case A::SafeAbortBackground:
        pop();
        ctx.ints.push_back(-1);
        return;
    case A::ContextPush: {
        const int64_t nHook = pop();
        const int64_t nPTG = pop();
        SweepContext context;
        // The id must not be 0, since a hook variable that holds 0 means no context.
        context.nID = m_nNextContextID++;
        context.nPTG = nPTG;
        m_hookContexts[nHook].push_back(std::move(context));
        SetHookValue(nHook);
        return;
    }
    case A::ContextName: {
        const int64_t nXt = pop();
        SweepContext* pTop = top(pop());
        // Only a word made by "ctxt:" may name a context. The range is tested first because the
        // token is used as an index into m_xts.
        const bool bContextWord = nXt >= kXtBase && nXt < kXtBase + static_cast<int64_t>(m_xts.size()) &&
                                  m_xts[static_cast<size_t>(nXt - kXtBase)]->kind == forth::kContext;
        if (!bContextWord)
            throw Fault{"TopCTXT->Name takes a CTXT: word"};
        pTop->nNameXt = nXt;
        return;
    }
    case A::ContextDrop:
    case A::ContextBury: {
        const int64_t nHook = pop();
        // Called for its check alone: pop_back and the rotation below need at least one context.
        top(nHook);
        std::vector<SweepContext>& contexts = m_hookContexts[nHook];
        // Burying moves the top to the bottom: 1 2 3 with 3 on top becomes 3 1 2, so 2 is the new
        // top. Both actions change the top, so the hook variable has to be written afterwards.
        if (word.action == A::ContextDrop)
            contexts.pop_back();
        else
            std::rotate(contexts.begin(), contexts.end() - 1, contexts.end());
        SetHookValue(nHook);
        return;
    }
    case A::ContextAddControl: {
        const int64_t nHook = pop();
        const int64_t nControl = pop();
        pop();
        pop();
        // Controls keep the order in which they were added, and SweepWord expects their targets on
        // the float stack in that order.
        top(nHook)->controls.push_back(nControl);
        return;
    }
    case A::ContextSetMode:
        top(pop());
        pop();
        pop();
        return;
    case A::ContextLinearMode:
        top(pop());
        popF();
        return;
    case A::ContextWaveformMode:
        top(pop())->bWaveform = true;
        pop();
        return;
    case A::ContextLiftMode:
        top(pop());
        pop();
        pop();
        popF();
        return;
    case A::ContextFreeze:
    case A::ContextMelt:
        pop();
        return;
    case A::ContextFastAborting: {
        const int64_t nFlag = pop();
        top(pop())->bFastAborting = nFlag != 0;
        return;
    }
    case A::ContextFastAborted:
        pop();
        ctx.ints.push_back(Flag(ScriptedValue(name) != 0));
        return;
    case A::SweepRun:
    case A::SweepRunRate:
    case A::BackgroundSweepRun:
    case A::BackgroundSweepRunRate:
        SweepWord(nIndex, ctx);
        return;

    case A::ControlSet:
    case A::ControlSetRelative: {
        const int64_t nControl = pop();
        const double dValue = popF();
        // A control seen for the first time starts from 0, so a relative set of 2 leaves it at 2.
        double& value = m_controlValues[nControl];
        value = word.action == A::ControlSet ? dValue : value + dValue;
        if (pHost)
            pHost->Event(platform::Format("control %s = %g", ControlName(nControl).c_str(), value));
        return;
    }
    case A::ControlSweep:
    case A::ControlSweepRelative: {
        const int64_t nControl = pop();
        if (word.action == A::ControlSweepRelative)
            popF();   // the rate
        const double dValue = popF();
        // The new value is taken at once; unlike in SweepWord no rows are streamed and nothing
        // waits.
        double& value = m_controlValues[nControl];
        value = word.action == A::ControlSweep ? dValue : value + dValue;
        return;
    }
    case A::ControlGet:
        ctx.floats.push_back(m_controlValues[pop()]);
        return;
    default:
        // The end of the chain of switches: an action that none of them handles is a fault and is
        // not silently ignored.
        throw Fault{platform::Format("%s cannot run here", std::string(name).c_str())};
    }
}

// A sweep of the hook's top context: the watcher and the hook on the data stack, the controls'
// targets and the duration (or rate) on the float stack.
void ForthDictionary::SweepWord(int nIndex, Context& ctx)
{
    const SControllerWord& word = ControllerWords()[static_cast<size_t>(nIndex)];
    const std::string_view name = word.name;
    const bool bBackground = word.action == A::BackgroundSweepRun || word.action == A::BackgroundSweepRunRate;
    const bool bRate = word.action == A::SweepRunRate || word.action == A::BackgroundSweepRunRate;
    const int64_t nHook = Pop(ctx, name);
    // The background words have no watcher on the stack; popping one would take a value that
    // belongs to the program.
    const int64_t nWatcher = bBackground ? 0 : Pop(ctx, name);
    SweepContext* pTop = TopContext(nHook);
    if (pTop == nullptr)
        throw Fault{platform::Format("no sweep context on the hook at %s", std::string(name).c_str())};
    const SweepContext context = *pTop;
    const double dTime = PopFloat(ctx, name);
    std::vector<double> targets(context.controls.size());
    // The last control's target lies on top, so the list is filled from the back: with controls A
    // B and the floats 1 2 under the time, A gets 1 and B gets 2.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        *it = PopFloat(ctx, name);

    double dSeconds = dTime;
    // With a rate the longest way sets the time for all controls: moves of 1 and 4 at a rate of 2
    // take 4 / 2 = 2 s. The distances must be taken before the loop below overwrites
    // m_controlValues. A rate of zero or less gives 0 s.
    if (bRate) {
        double dDistance = 0;
        for (size_t i = 0; i < targets.size(); ++i)
            dDistance = std::max(dDistance, std::fabs(targets[i] - m_controlValues[context.controls[i]]));
        dSeconds = dTime > 0 ? dDistance / dTime : 0;
    }
    // NaN and infinity are replaced before the clamp, since clamp would let NaN through.
    dSeconds = std::clamp(std::isfinite(dSeconds) ? dSeconds : 0.0, 0.0, kMaxSweepSeconds);
    SSweepPlan plan;
    for (size_t i = 0; i < targets.size(); ++i) {
        // The controls take their end values before any streaming starts, and without a host as
        // well.
        m_controlValues[context.controls[i]] = targets[i];
        plan.controls.push_back(ControlName(context.controls[i]));
        plan.bScanFrame = plan.bScanFrame || IsScanProcessorControl(context.controls[i]);
    }
    if (m_pHost == nullptr)
        return;
    if (bBackground) {
        m_pHost->Event(platform::Format("background sweep of %d controls for %g s", static_cast<int>(targets.size()),
                                        dSeconds));
        m_pHost->StartBackgroundSweep(dSeconds, context.nID);
        return;
    }
    const double dHz = m_pHost->ClockFrequency();
    // The small subtraction absorbs rounding errors: 50.0000000001 rows stay 50 and do not become
    // 51. Zero seconds still give 0.
    const auto nRows = static_cast<uint64_t>(std::ceil(dSeconds * dHz - 1e-9));
    // Rounds up to whole datagrams in integers: 51 gives (51 + 9) / 10 * 10 = 60, while 50 and 0
    // stay as they are.
    plan.nRows = (nRows + kRowsPerDatagram - 1) / kRowsPerDatagram * kRowsPerDatagram;
    for (size_t nBit = 0; nBit < m_ptgBits.size(); ++nBit) {
        // 0 marks a bit that has no PTG, so a context whose PTG is 0 must not match it.
        if (m_ptgBits[nBit] != 0 && m_ptgBits[nBit] == context.nPTG)
            plan.nStatusBits |= 1u << nBit;
    }
    std::string controls;
    for (const std::string& control : plan.controls)
        controls += (controls.empty() ? "" : ", ") + control;
    m_pHost->Event(plan.bScanFrame ? platform::Format("sweep of %s streams the scan frame", controls.c_str())
                                   : platform::Format("sweep of %s streams %llu rows", controls.c_str(),
                                                      static_cast<unsigned long long>(plan.nRows)));
    const bool bDone = WaitUnlocked(nWatcher, nHook, ctx, [&](const IControllerHost::Watch& watch) {
        return m_pHost->StreamSweep(plan, watch, ctx.stop);
    });
    if (!bDone)
        m_pHost->Event("sweep ended by a transition");
}

}  // namespace sim
