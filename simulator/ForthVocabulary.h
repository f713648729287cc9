#pragma once
// The controller's own words as the PC meets them: each with its stack effect and, where the PC
// can see it, what it does. A word the PC sends that is neither here nor defined by the PC is one
// a controller refuses.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sim {

// What a controller word does when it runs. Most words configure hardware the simulator does not
// model: they take their arguments and leave their results as zeros (Consume).
enum class EWordAction : uint8_t {
    Consume,   // pops its inputs, pushes zeros
    Constant,  // pushes its own id: sources, objects, modes, filters, PTG pools
    Field,     // ( object -- control ): the control of an object ("ScanProc1 XO9Ctrl")
    // Stack and arithmetic.
    Drop, Dup, Swap, Over, Rot, MinusRot, TwoDup, TwoDrop, Nip,
    Add, Subtract, Multiply, Negate, Abs, And, Or, Invert, Equal, Less, Greater, ZeroEqual, ZeroNotEqual,
    FDup, FDrop, FTwoDup, FMinusRot, FMultiply, FAbs, FNegate, FEqual, FLess, FGreater,
    True, False, Cells, CellPlus,
    // Memory.
    Fetch, Store, FFetch, FStore, On, Off, PlusStore, Allot,
    // Output.
    Print, PrintFloat, Execute, NoOp,
    // The controller's console settings and data streams.
    DaqActivate, DaqDeactivate, NotificationPort, ActivateChannel, DeactivateChannel, FullScale, SetSampleFrequency,
    SampleFrequency, FilePath, OnlyPath,
    // Procedures.
    SendNotification, StatusBitSet, StatusBitClear, PTGBitSet, StateDelay, GetTick, StartGlobalState, AbortAllStates,
    StateRunning, Throw,
    // PTGs and sweep contexts.
    GetPTG, ReleasePTG, PTGNumber, SafeAbortBackground, ContextPush, ContextName, ContextDrop, ContextBury,
    ContextAddControl, ContextSetMode, ContextLinearMode, ContextWaveformMode, ContextLiftMode, ContextFreeze,
    ContextMelt, ContextFastAborting, ContextFastAborted, SweepRun, SweepRunRate, BackgroundSweepRun,
    BackgroundSweepRunRate,
    // Controls.
    ControlSet, ControlSetRelative, ControlSweep, ControlSweepRelative, ControlGet,
    // Signals and flags a test scripts.
    Monitor, BitIn, Flag, PixelStop,
    // Memory scope, peak search and peak measurement.
    ScopeOpen, ScopeArm, ScopeSendBuffer, ScopeClose, ScopeSoftwareTrigger, PeakSearch, PeakSearchStatus, PeakMeasure,
    PeakMeasureStatus, ShowPeak, Peaks, SweepStop, MeasureStop, SweepBufferToFile,
    // Point arrays.
    PointArray,
    // The console's own words.
    Milliseconds,
};

struct SControllerWord {
    std::string_view name;
    // Inputs, deepest first, then "-", then outputs: 'i' an integer, 'r' a float on the float stack,
    // 'x' a number on either stack (a value text the PC formats by its parameter's kind).
    std::string_view effect;
    EWordAction action = EWordAction::Consume;
};

// The table, and the word of a name compared without case; nullopt for a name the controller does
// not know. Indices into the table are stable for the process.
std::span<const SControllerWord> ControllerWords();
std::optional<int> FindControllerWord(std::string_view name);

// The controller's variables, values and deferred words: names the PC stores into, fetches, ticks
// or makes the target of "is".
enum class EControllerDataKind : uint8_t { Variable, FVariable, Value, Deferred, Array };
struct SControllerData {
    std::string_view name;
    EControllerDataKind kind;
    int nCells = 1;       // an array's cells
};
std::span<const SControllerData> ControllerData();

// Stack-effect counts of an effect text.
struct SStackEffect {
    int nIntIn = 0, nFloatIn = 0, nEitherIn = 0, nIntOut = 0, nFloatOut = 0;
};
SStackEffect ParseStackEffect(std::string_view effect);

}  // namespace sim
