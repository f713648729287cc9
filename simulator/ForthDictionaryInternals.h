#pragma once
// The parts of the dictionary its three sources share: words, compiled code and the state of one
// run of words. Not for other users.

#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/ForthDictionary.h"

namespace sim {

namespace forth {

enum Kind : int {
    kColon, kVariable, kFVariable, kDeferred, kCreated, kMarker, kState, kContext, kValue, kControlWord, kMachine
};

enum class Op : uint8_t {
    Literal, FLiteral, PrintString, Call, Controller, Branch, Branch0, For, Next, Leave, Unloop, Exit, Index, Of, Drop,
    SetDeferred, SetValue,
};

// Execution tokens: PC words from kXtBase, controller words from kControllerXtBase; ids of the
// controller's constants from kConstantBase, so that none of them is a small number or an address.
inline constexpr int64_t kXtBase = 0x1000000;
inline constexpr int64_t kControllerXtBase = 0x2000000;
inline constexpr int64_t kConstantBase = 0x3000000;
inline constexpr int64_t kFieldControlBase = 0x4000000;
inline constexpr int64_t kDataBase = 0x10000;
inline constexpr int64_t kStringBase = 0x40000000;
inline constexpr int64_t kCellSize = 4;

// A fault the controller reports: the line or the run ends with it.
struct Fault {
    std::string text;
};
// "throw" with a count of states to leave.
struct ThrowSignal {
    int64_t nLevels;
};
// The stop of the state machine's thread.
struct StopSignal {};

inline std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace forth

struct ForthDictionary::Instruction {
    forth::Op op = forth::Op::Literal;
    int64_t n = 0;       // literal, branch target, controller word, loop level
    double f = 0;
    WordPtr pWord;       // Call, SetDeferred, SetValue
    std::string text;    // PrintString
};

struct ForthDictionary::Word {
    std::string name;   // as written
    std::string key;    // lower case
    int kind = forth::kColon;
    int64_t nXt = 0;
    std::vector<Instruction> code;   // Colon
    int64_t nAddress = 0;            // Variable, FVariable, Created, Value
    int64_t nDeferred = 0;           // Deferred: the token it runs, 0 while none
    int64_t nAction = 0;             // State: the two anonymous words
    int64_t nCompletion = 0;
    size_t nEntriesBefore = 0;       // Marker: the definitions it keeps
    bool bHidden = false;            // a colon word being defined is not found yet
};

// An open control structure of the definition being compiled.
struct ForthDictionary::Control {
    enum class Kind : uint8_t { If, Else, For, Begin, While, Case, Of };
    Kind kind;
    size_t nAt;                       // the instruction to patch, or the loop's start
    std::vector<size_t> exits;        // leave (For) or endof (Case) branches to patch at the end
};

// One run of words: the console's line, an included file, or the state machine.
struct ForthDictionary::Context {
    std::vector<int64_t> ints;
    std::vector<double> floats;
    std::string output;
    platform::Ipv4Endpoint from{0, 0};
    std::stop_token stop;
    std::unique_lock<std::mutex>* pLock = nullptr;   // left while the state machine waits
    bool bStateMachine = false;
    int nDepth = 0;
    int nStateLevel = 0;
    uint64_t nStatesEntered = 0;   // a transition inside a watcher ends its wait
    uint64_t nSteps = 0;
    std::optional<int64_t> globalState;
    bool bAbortStates = false;
};

}  // namespace sim
