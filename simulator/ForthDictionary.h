#pragma once
// The controller's Forth dictionary: the words the PC defines and the controller's own, checked
// and run as the controller takes them. A console line or an included file is interpreted word
// by word: definitions are compiled (their control words balanced, every name they use found),
// everything else runs at once on integer and float stacks, with variables whose values the
// console and the running procedure share. A word that is neither the PC's nor the controller's,
// and a stack that runs empty, are refused as a controller refuses them; the open definition is
// dropped. The global state machine runs the PC's states on a thread of its own (RunGlobalState).
//
// Threads: every public operation takes the dictionary's lock; the state machine's thread holds it
// while it runs words and leaves it while it waits on the sample clock.

#include <array>
#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Net.h"
#include "simulator/ControllerHost.h"

namespace sim {

class ForthDictionary {
public:
    // What the controller makes of one line.
    struct Outcome {
        std::optional<std::string> fault;   // the refusal, naming what is wrong
        bool bCompiling = false;            // a definition stays open after the line: " compiled"
        std::string output;                 // what the line printed
        std::optional<int64_t> globalState; // "start-global-state" asked to run this state
        bool bAbortStates = false;          // "AbortAllStates" asked to end the state machine
    };

    ForthDictionary();   // the controller's words; their actions reach no host
    explicit ForthDictionary(IControllerHost* pHost);
    ForthDictionary(const ForthDictionary& other);   // the definitions as they stand, without a host
    ForthDictionary& operator=(const ForthDictionary&) = delete;
    ~ForthDictionary();

    // One console line from the sender given. A fault leaves the definition it broke discarded and
    // the stacks empty, as the controller does.
    Outcome Line(std::string_view line, const platform::Ipv4Endpoint& from = {});
    // The lines of an included file, in order, up to the first fault, which is reported with the
    // file's name and the line's number; a definition still open at the end is a fault too.
    std::optional<std::string> File(std::string_view name, std::string_view text,
                                    const platform::Ipv4Endpoint& from = {});

    // Runs a state of the global state machine on the caller's thread until it returns, a fault
    // ends it (the fault is returned) or the stop is asked for.
    std::optional<std::string> RunGlobalState(int64_t nState, std::stop_token stop);

    // Compared without case, as the controller finds words.
    bool IsDefined(std::string_view name) const;
    bool IsDeferred(std::string_view name) const;
    // The names the PC defined, oldest first; a name defined twice is listed twice.
    std::vector<std::string> Names() const;
    bool IsCompiling() const;
    // The value of a variable (the PC's or the controller's); nullopt for a name that is none.
    std::optional<int64_t> Fetch(std::string_view variable) const;
    std::optional<double> FFetch(std::string_view variable) const;
    // The value a control was last set to (0 before).
    double ControlValue(std::string_view control) const;

    // A control word the controller takes beside its own, as a test declares it.
    void DeclareControlWord(std::string_view name);

    // The controller's own words and its deferred words.
    static bool IsControllerWord(std::string_view name);
    static bool IsControllerDeferredWord(std::string_view name);

    static constexpr int kMaxDepth = 64;              // nested calls before a run is refused
    static constexpr size_t kMaxDataCells = 1 << 20;  // the data space a text may allot
    static constexpr int kPointArrayCells = 4096;     // of XCoordinate and YCoordinate

private:
    struct Word;
    struct Context;
    struct Instruction;
    struct Control;
    class Scanner;
    using WordPtr = std::shared_ptr<Word>;

    // A sweep context on a hook, as the controller keeps it.
    struct SweepContext {
        int64_t nID = 0;
        int64_t nPTG = 0;
        int64_t nNameXt = 0;          // the CTXT: word that names it, 0 while none
        std::vector<int64_t> controls;
        bool bWaveform = false;
        bool bFastAborting = false;
    };
    // An open [ifdef] ... [then]: whether its lines are skipped, and whether the one it sits in is.
    struct Conditional {
        bool bSkipping;
        bool bOuterSkipping;
    };

    // Text (ForthDictionary.cpp).
    void Interpret(std::string_view line, Context& ctx);
    void InterpretWord(std::string_view word, Scanner& scanner, Context& ctx);
    bool ConditionalWord(const std::string& lower, Scanner& scanner);
    bool ParsingWord(const std::string& lower, Scanner& scanner, Context& ctx);
    bool DefiningWord(const std::string& lower, std::string_view word, Scanner& scanner, Context& ctx);
    void CompileWord(std::string_view word, const std::string& lower, Scanner& scanner);
    bool CompileControlWord(const std::string& lower, std::string_view word);
    void EndDefinition(Context& ctx);
    void AbortDefinition();
    WordPtr Define(std::string_view name, int kind);
    WordPtr FindWord(std::string_view name) const;
    std::optional<int> FindController(std::string_view name) const;
    int64_t TickOf(std::string_view name, std::string_view tick) const;
    WordPtr TargetOf(std::string_view word, const std::string& lower, Scanner& scanner) const;
    bool IsSkipping() const { return !m_conditionals.empty() && m_conditionals.back().bSkipping; }
    int64_t Allocate(size_t nCells);
    void Forget(size_t nEntries);

    // Running (ForthExecution.cpp).
    void ExecuteXt(int64_t nXt, Context& ctx);
    void ExecuteWord(const WordPtr& pWord, Context& ctx);
    void RunCode(const Word& word, Context& ctx);
    void RunState(const Word& state, Context& ctx);
    void Step(Context& ctx);
    int64_t Pop(Context& ctx, std::string_view word);
    double PopFloat(Context& ctx, std::string_view word);
    double PopNumber(Context& ctx, std::string_view word);
    int64_t& Cell(int64_t nAddress, std::string_view word);
    double& FloatCell(int64_t nAddress, std::string_view word);
    std::string StringAt(int64_t nAddress, int64_t nLength) const;
    int64_t StoreString(std::string text);
    bool Watched(int64_t nXt, int64_t nHook, Context& ctx);
    // A wait of the host's, with the lock left and the watcher run between its slices.
    bool WaitUnlocked(int64_t nXt, int64_t nHook, Context& ctx,
                      const std::function<bool(const IControllerHost::Watch&)>& wait);

    // The controller's words (ForthControllerWords.cpp).
    void ExecuteController(int nIndex, Context& ctx);
    void ExecuteControllerAction(int nIndex, Context& ctx);
    void ContextWord(int nIndex, Context& ctx);
    void SweepWord(int nIndex, Context& ctx);
    void StreamWord(int nIndex, Context& ctx);
    SweepContext* TopContext(int64_t nHook);
    void SetHookValue(int64_t nHook);
    std::string ControlName(int64_t nControl) const;
    std::string ConstantName(int64_t nValue) const;
    bool IsScanProcessorControl(int64_t nControl) const;
    double ScriptedValue(std::string_view name);
    uint32_t StatusWord() const;

    IControllerHost* m_pHost = nullptr;
    mutable std::mutex m_mutex;

    // The PC's definitions, oldest first, and every execution token handed out.
    std::vector<WordPtr> m_entries;
    std::vector<WordPtr> m_xts;
    std::vector<WordPtr> m_controllerData;   // the controller's variables, values and deferred words
    std::vector<WordPtr> m_declaredControls;
    std::vector<Conditional> m_conditionals;
    // The console's stacks: a line leaves what it pushed for the lines after it ("st:" takes the
    // words two ":noname" lines left).
    std::vector<int64_t> m_consoleInts;
    std::vector<double> m_consoleFloats;

    // The open definition.
    WordPtr m_pDefining;
    bool m_bAnonymous = false;
    std::vector<Control> m_controls;
    int m_nAnonymousSinceState = 0;   // closed ":noname" definitions since the last "st:"

    // The data space: one integer and one float per cell, addressed from kDataBase in bytes.
    struct DataCell {
        int64_t n = 0;
        double f = 0;
    };
    std::vector<DataCell> m_data;
    std::vector<std::string> m_strings;   // what s" left, addressed from kStringBase

    // The controller's state.
    std::map<int64_t, std::vector<SweepContext>> m_hookContexts;   // by hook, the top last
    int64_t m_nNextContextID = 1;
    std::map<int64_t, double> m_controlValues;
    uint32_t m_nStatusBits = 0;                 // statbit-set and statbit-clr
    std::array<int64_t, 8> m_ptgBits{};         // the PTG tied to each PTG bit, 0 for none
    std::map<int64_t, int64_t> m_fieldControls; // (object << 16 | field) -> control id
    int64_t m_nXCoordinates = 0;                // the point arrays' first cells
    int64_t m_nYCoordinates = 0;
    int m_nPeakSearchPolls = -1;                // polls of a running peak search, -1 while none
    int m_nPeakMeasurePolls = -1;
    std::atomic<bool> m_bStateMachineRunning{false};
};

}  // namespace sim
