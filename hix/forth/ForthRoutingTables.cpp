// The controller's signal routing: the lines that plug an output into a DAC channel, a PI
// set point or an input selector when two pins are wired in the model, and unplug it again.
//
// The tables are the controller's own routing data, keyed by pin type: many of the pins here
// belong to blocks whose routing is their only use on the PC. The key text writes the two
// numbers ("%d-%d", output pin type first).

#include "hix/forth/ForthCommandGenerator.h"

#include <iterator>

#include "kzo/blocks/ZPIController.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoItem.h"
#include "platform/Format.h"

namespace {

// Ties a pin type to the controller word for it. The same shape serves both sides of the regular
// block: a source word such as "ad1-src" or a destination such as "dac-ch2".
struct SPinWord {
    EKzoPinType ePinType;
    const wchar_t* pszWord;
};

// One wired pair with its complete line, for routes that do not follow the source, destination,
// action pattern. The line is stored as written, never used as a format.
struct SRoute {
    EKzoPinType eOutput;
    EKzoPinType eInput;
    const wchar_t* pszLine;
};

// Outputs that plug into every destination of the regular block.
constexpr SPinWord kFullSources[] = {
    {kPinLockin8101PhaseOut, L"p-src"},
    {kPinLockin8101AmplitudeOut, L"a-src"},
    {kPinLockin8101SignalOut, L"i-src"},
    {kPinLockin8101Output, L"q-src"},
    {kPinLockin8627PhaseOut, L"p1-src"},
    {kPinLockin8627AmplitudeOut, L"a1-src"},
    {kPinLockin8627SignalOut, L"i1-src"},
    {kPinLockin8627Output, L"q1-src"},
    {kPinLockin8369PhaseOut, L"p2-src"},
    {kPinLockin8369AmplitudeOut, L"a2-src"},
    {kPinLockin8369SignalOut, L"i2-src"},
    {kPinLockin8369Output, L"q2-src"},
    {kPinPLLOutput48, L"d-src"},
    {kPinPLLOutput50, L"f-src"},
    {kPinPLLOutput52, L"a-src"},
    {kPinPLLOutput54, L"p-src"},
    {kPinADC1Output, L"ad1-src"},
    {kPinADC2Output, L"ad2-src"},
    {kPinPllLockinModePhaseOut, L"p-src"},
    {kPinPllLockinModeAmplitudeOut, L"a-src"},
    {kPinPllLockinModeInPhaseOut, L"i-src"},
    {kPinPllLockinModeDissipationOut, L"d-src"},
};

// The DAC channels and PI set points an output can be plugged into; the first four are the slow
// DACs, the next two the fast ones.
constexpr SPinWord kDestinations[] = {
    {kPinDAC1Input, L"dac-ch1"},
    {kPinDAC2Input, L"dac-ch2"},
    {kPinDAC3Input, L"dac-ch3"},
    {kPinDAC4Input, L"dac-ch4"},
    {kPinPllHSDAC1Input, L"fdac-1"},
    {kPinPllHSDAC2Input, L"fdac-2"},
    {kPinDissPIControlSetPoint539In, L"dissPI pi-sp"},
    {kPinDissPIControlSetPoint543In, L"dissPI pi-sp"},
    {kPinDissPIControlSetPoint547In, L"dissPI pi-sp"},
    {kPinPLLPIControlSetPoint541In, L"PllPI pi-sp"},
    {kPinPLLPIControlSetPoint545In, L"PllPI pi-sp"},
    {kPinKelvinPIControllerSetPointIn, L"kelvinPI pi-sp"},
    {kPinSTMPISetPointIn, L"stmpi pi-sp"},
    {kPinZPIControllerControllerInput, L"topopi pi-sp"},
};
// Both counts are prefixes of kDestinations, so the order of that table matters: a row inserted
// among its first six would shift which channels the Kelvin and Z outputs can reach.
constexpr size_t kSlowDACs = 4;
// The four slow DACs plus the two fast ones. Rows from index 6 on are PI set points.
constexpr size_t kAllDACs = 6;

// The Kelvin controller's output reaches the slow DACs only, the Z controller's all DACs.
constexpr SPinWord kKelvinSource = {kPinKelvinPIControllerOutput, L"k-src"};
// Stopping at the six DACs also means that no route leads from the Z output to a PI set point.
constexpr SPinWord kZSource = {kPinZPIControllerOutput, L"z-src"};

// Switches the first fast DAC over to the sweep in one line: four other sources are disabled
// first, then fdacs-Lmqctrl is set uninverted and enabled. The 2dup copies the source and unit on
// the stack, because niiac-uninv uses up one pair and niiac-en needs another. All five sweep
// channels share this line.
const wchar_t* const kFastDAC1Sum =
    L"fdacs-CORDIC FDAC1SAU niiac-dis fdacs-RecPhas FDAC1SAU niiac-dis fdacs-ADCDat FDAC1SAU niiac-dis "
    L"fdacs-Kelvin FDAC1SAU niiac-dis fdacs-Lmqctrl FDAC1SAU 2dup niiac-uninv niiac-en";
// The same sequence for the second fast DAC; only the unit name differs, so a change to one text
// normally belongs in both.
const wchar_t* const kFastDAC2Sum =
    L"fdacs-CORDIC FDAC2SAU niiac-dis fdacs-RecPhas FDAC2SAU niiac-dis fdacs-ADCDat FDAC2SAU niiac-dis "
    L"fdacs-Kelvin FDAC2SAU niiac-dis fdacs-Lmqctrl FDAC2SAU 2dup niiac-uninv niiac-en";

// Literal lines for pairs outside the regular block, such as input selectors, scope sources,
// reference channels and amplitude multiplexers. Different pairs may share a line, since the
// controller is told about the source and not about the pin. Of these rows, only the last two,
// from the dissipation controller to the drives, have a counterpart in the disconnect table, with
// FALSE in place of TRUE.
const SRoute kConnectSpecials[] = {
    {kPinFastDAC1Source2Output, kPinPllHSDAC1Input, L"2 myfpgarecid DAC1Source"},
    {kPinFastDAC2Source0Output142, kPinPllHSDAC2Input, L"0 myfpgarecid DAC2Source"},
    {kPinPllHSADC1Output, kPinLockin8627Input, L"0 rec1InSel"},
    {kPinPllHSADC1Output, kPinReceiverInput239, L"0 rec2InSel"},
    {kPinPllHSADC1Output, kPinPllHSDAC1Input, L"3 myfpgarecid DAC1Source"},
    {kPinPllHSADC1Output, kPinPllMemoryScopeChannelAInput, L"0 0 ScopeSource"},
    {kPinPllHSADC1Output, kPinReceiverInput67, L"0 rec0InSel"},
    {kPinPllHSADC1Output, kPinLockin8101Input, L"0 rec0InSel"},
    {kPinPllHSADC1Output, kPinLockin8369Input, L"0 rec2InSel"},
    {kPinPllHSADC2Output, kPinLockin8101Input, L"1 rec0InSel"},
    {kPinPllHSADC2Output, kPinLockin8627Input, L"1 rec1InSel"},
    {kPinPllHSADC2Output, kPinReceiverInput239, L"1 rec1InSel"},
    {kPinPllHSADC2Output, kPinPllHSDAC2Input, L"3 myfpgarecid DAC2Source"},
    {kPinPllHSADC2Output, kPinPllMemoryScopeChannelBInput, L"0 0 ScopeSource"},
    {kPinPllHSADC2Output, kPinReceiverInput67, L"1 rec0InSel"},
    {kPinPllHSADC2Output, kPinLockin8369Input, L"1 rec2InSel"},
    {kPinPllHSDAC1Output, kPinPllMemoryScopeChannelAInput, L"0 1 ScopeSource"},
    {kPinPllHSDAC2Output, kPinPllMemoryScopeChannelBInput, L"0 1 ScopeSource"},
    {kPinFastDAC1Source0Output, kPinPllHSDAC1Input, L"0 myfpgarecid DAC1Source"},
    {kPinFastDAC1Source0Output, kPinFastDAC1SourceInput267, L"0 myfpgarecid DAC1Source"},
    {kPinFastDAC2Source0Output150, kPinPllHSDAC2Input, L"0 myfpgarecid DAC2Source"},
    {kPinFastDAC2Source2Output, kPinFastDAC2SourceInput263, L"2 myfpgarecid DAC2Source"},
    {kPinScopeSource2Output, kPinPllMemoryScopeChannelAInput, L"0 2 ScopeSource"},
    {kPinScopeSource2Output, kPinPllMemoryScopeChannelBInput, L"0 2 ScopeSource"},
    {kPinPllModeOutput, kPinPllModeInput, L"Pll-mode"},
    {kPinSelfOscModeOutput, kPinSelfOscModeInput, L"Selfosc-mode"},
    {kPinKelvinPIControllerOutput, kPinPllHSDAC2Input, L"0 myfpgarecid DAC2Source"},
    {kPinKelvinPIControllerOutput, kPinCHDrive1Input715, L"fdacs-Kelvin FDAC1SAU niiac-en"},
    {kPinKelvinPIControllerOutput, kPinCHDrive2Input729, L"fdacs-Kelvin FDAC2SAU niiac-en"},
    {kPinKelvinPIControllerOutput, kPinFastDAC2SumInput893, L"fdacs-Kelvin FDAC2SAU niiac-en"},
    {kPinSweepContextChannel1Out, kPinPllHSDAC1Input, kFastDAC1Sum},
    {kPinSweepContextChannel2Out, kPinPllHSDAC1Input, kFastDAC1Sum},
    {kPinSweepContextChannel3Out, kPinPllHSDAC1Input, kFastDAC1Sum},
    {kPinSweepContextChannel4Out, kPinPllHSDAC1Input, kFastDAC1Sum},
    {kPinSweepContextChannel5Out, kPinPllHSDAC1Input, kFastDAC1Sum},
    {kPinSweepContextChannel1Out, kPinPllHSDAC2Input, kFastDAC2Sum},
    {kPinSweepContextChannel2Out, kPinPllHSDAC2Input, kFastDAC2Sum},
    {kPinSweepContextChannel3Out, kPinPllHSDAC2Input, kFastDAC2Sum},
    {kPinSweepContextChannel4Out, kPinPllHSDAC2Input, kFastDAC2Sum},
    {kPinSweepContextChannel5Out, kPinPllHSDAC2Input, kFastDAC2Sum},
    {kPinCHInput1Output, kPinLmqLockin1SignalIn, L"0 rec0InSel"},
    {kPinCHInput1Output, kPinLmqPLLSignalInput, L"0 rec0InSel"},
    {kPinCHInput1Output, kPinCHDrive1Input703, L"3 myfpgarecid DAC1Source"},
    {kPinCHInput1Output, kPinPllMemoryScopeChannelAInput, L"0 0 ScopeSource"},
    {kPinCHInput1Output, kPinLmqLockin2SignalIn, L"0 rec1InSel"},
    {kPinCHInput1Output, kPinFastDAC1SumInput713, L"fdacs-ADCOut FDAC1SAU niiac-en"},
    {kPinCHInput2Output, kPinLmqLockin1SignalIn, L"1 rec0InSel"},
    {kPinCHInput2Output, kPinLmqPLLSignalInput, L"1 rec0InSel"},
    {kPinCHInput2Output, kPinCHDrive2Input717, L"3 myfpgarecid DAC2Source"},
    {kPinCHInput2Output, kPinPllMemoryScopeChannelBInput, L"0 0 ScopeSource"},
    {kPinCHInput2Output, kPinLmqLockin2SignalIn, L"1 rec1InSel"},
    {kPinCHInput2Output, kPinFastDAC2SumInput727, L"fdacs-ADCOut FDAC2SAU niiac-en"},
    {kPinCHInput2Output, kPinLmqPLLDriveAmplitudeIn, L"3 myfpgarecid DAC2Source"},
    {kPinCHInput2Output, kPinFastDAC2SumInput891, L"fdacs-ADCOut FDAC2SAU niiac-en"},
    {kPinScopeSource1Output514, kPinPllMemoryScopeChannelAInput, L"0 1 ScopeSource"},
    {kPinScopeSource1Output518, kPinPllMemoryScopeChannelBInput, L"0 1 ScopeSource"},
    {kPinScopeSource1Output592, kPinPllMemoryScopeChannelBInput, L"0 1 ScopeSource"},
    {kPinCHDrive1Output558, kPinLmqLockin1ReferenceIn, L"ProbeDrivePaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinCHDrive1Output558, kPinLmqLockin2ReferenceIn, L"ProbeDrivePaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinCHDrive1Output558, kPinCHDrive2Input725, L"ProbeDrivePaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinCHDrive1Output558, kPinPiezoModulationReferenceIn, L"ProbeDrivePaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinCHDrive2Output560, kPinLmqLockin1ReferenceIn, L"BiasPaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinCHDrive2Output560, kPinLmqLockin2ReferenceIn, L"BiasPaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinCHDrive2Output560, kPinCHDrive1Input711, L"BiasPaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinCHDrive2Output560, kPinPiezoModulationReferenceIn, L"BiasPaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinPLLPhaseAccumulatorOutput, kPinLmqLockin2ReferenceIn, L"PLLPaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinPLLPhaseAccumulatorOutput, kPinCHDrive1Input711, L"PLLPaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinPLLPhaseAccumulatorOutput, kPinCHDrive2Input725, L"PLLPaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinRec1PhaseAccumulatorOutput, kPinLmqLockin1ReferenceIn, L"Rec1PaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinRec1PhaseAccumulatorOutput, kPinCHDrive1Input711, L"Rec1PaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinRec1PhaseAccumulatorOutput, kPinCHDrive2Input725, L"Rec1PaccChan PhaseAcc1 pacc-set-refchan"},
    {kPinLowPassFilter1Output, kPinAuxPIControllerInput, L"filt1-src myfpgarecid aux-fb-src"},
    {kPinLowPassFilter2Output, kPinAuxPIControllerInput, L"filt2-src myfpgarecid aux-fb-src"},
    {kPinDissPIControlOutput, kPinCHDrive1Input705, L"TRUE 0 NCO1_Amp_Mux_Sel"},
    {kPinDissPIControlOutput, kPinCHDrive2Input719, L"TRUE 0 NCO2_Amp_Mux_Sel"},
};

// The Z controller's feedback input takes only these outputs.
const SRoute kConnectZFeedback[] = {
    {kPinLockin8101PhaseOut, kPinZPIControllerFeedbackIn, L"p-src myfpgarecid Z-FB-Src"},
    {kPinLmqLockin1PhaseOut, kPinZPIControllerFeedbackIn, L"p-src myfpgarecid Z-FB-Src"},
    {kPinLmqPLLPhaseOut, kPinZPIControllerFeedbackIn, L"p-src myfpgarecid Z-FB-Src"},
    {kPinLockin8101AmplitudeOut, kPinZPIControllerFeedbackIn, L"a-src myfpgarecid Z-FB-Src"},
    {kPinLmqLockin1AmplitudeOut, kPinZPIControllerFeedbackIn, L"a-src myfpgarecid Z-FB-Src"},
    {kPinLmqPLLAmplitudeOut, kPinZPIControllerFeedbackIn, L"a-src myfpgarecid Z-FB-Src"},
    {kPinLockin8101SignalOut, kPinZPIControllerFeedbackIn, L"i-src myfpgarecid Z-FB-Src"},
    {kPinLmqLockin1SignalOut, kPinZPIControllerFeedbackIn, L"i-src myfpgarecid Z-FB-Src"},
    {kPinLmqPLLSignalVoltageOutput, kPinZPIControllerFeedbackIn, L"i-src myfpgarecid Z-FB-Src"},
    {kPinLockin8627SignalOut, kPinZPIControllerFeedbackIn, L"i1-src myfpgarecid Z-FB-Src"},
    {kPinLmqLockin2SignalOut, kPinZPIControllerFeedbackIn, L"i1-src myfpgarecid Z-FB-Src"},
    {kPinLowPassFilter1Output, kPinZPIControllerFeedbackIn, L"filt1-src myfpgarecid Z-FB-Src"},
    {kPinLowPassFilter2Output, kPinZPIControllerFeedbackIn, L"filt2-src myfpgarecid Z-FB-Src"},
    {kPinPLLOutput48, kPinZPIControllerFeedbackIn, L"d-src 0 Z-FB-Src"},
    {kPinDissPIControlOutput, kPinZPIControllerFeedbackIn, L"d-src 0 Z-FB-Src"},
    {kPinPllLockinModeDissipationOut, kPinZPIControllerFeedbackIn, L"d-src 0 Z-FB-Src"},
    {kPinLmqPLLDissipationOutput, kPinZPIControllerFeedbackIn, L"d-src 0 Z-FB-Src"},
    {kPinPLLOutput50, kPinZPIControllerFeedbackIn, L"f-src 0 Z-FB-Src"},
    {kPinPLLPIControlOutput, kPinZPIControllerFeedbackIn, L"f-src 0 Z-FB-Src"},
    {kPinLmqPLLFrequencyShiftOut, kPinZPIControllerFeedbackIn, L"f-src 0 Z-FB-Src"},
    {kPinPLLOutput52, kPinZPIControllerFeedbackIn, L"a-src 0 Z-FB-Src"},
    {kPinPLLOutput54, kPinZPIControllerFeedbackIn, L"p-src 0 Z-FB-Src"},
    {kPinCHInput3Output, kPinZPIControllerFeedbackIn, L"ad3-src 0 Z-FB-Src"},
    {kPinLumoADC5Output, kPinZPIControllerFeedbackIn, L"ad5-src 0 Z-FB-Src"},
};

// The 2-D sweep's outputs unplug without a source word; the Z feedback keys of the
// PLL outputs answer with the connect line.
const SRoute kDisconnectSpecials[] = {
    {kPinPLLOutput48, kPinZPIControllerFeedbackIn, L"d-src 0 Z-FB-Src"},
    {kPinPllLockinModeDissipationOut, kPinZPIControllerFeedbackIn, L"d-src 0 Z-FB-Src"},
    {kPinPLLOutput50, kPinZPIControllerFeedbackIn, L"f-src 0 Z-FB-Src"},
    {kPinPLLOutput52, kPinZPIControllerFeedbackIn, L"a-src 0 Z-FB-Src"},
    {kPinPLLOutput54, kPinZPIControllerFeedbackIn, L"p-src 0 Z-FB-Src"},
    {kPin2DSweepFirstAxisOut, kPinDAC1Input, L"dac-ch1 unplug-dac"},
    {kPin2DSweepSecondAxisOut, kPinDAC1Input, L"dac-ch1 unplug-dac"},
    {kPin2DSweepFirstAxisOut, kPinDAC2Input, L"dac-ch2 unplug-dac"},
    {kPin2DSweepSecondAxisOut, kPinDAC2Input, L"dac-ch2 unplug-dac"},
    {kPin2DSweepFirstAxisOut, kPinDAC3Input, L"dac-ch3 unplug-dac"},
    {kPin2DSweepSecondAxisOut, kPinDAC3Input, L"dac-ch3 unplug-dac"},
    {kPin2DSweepFirstAxisOut, kPinDAC4Input, L"dac-ch4 unplug-dac"},
    {kPin2DSweepSecondAxisOut, kPinDAC4Input, L"dac-ch4 unplug-dac"},
    {kPin2DSweepFirstAxisOut, kPinPllHSDAC1Input, L"fdac-1 unplug-dac"},
    {kPin2DSweepSecondAxisOut, kPinPllHSDAC1Input, L"fdac-1 unplug-dac"},
    {kPin2DSweepFirstAxisOut, kPinPllHSDAC2Input, L"fdac-2 unplug-dac"},
    {kPin2DSweepSecondAxisOut, kPinPllHSDAC2Input, L"fdac-2 unplug-dac"},
    {kPinDissPIControlOutput, kPinCHDrive1Input705, L"FALSE 0 NCO1_Amp_Mux_Sel"},
    {kPinDissPIControlOutput, kPinCHDrive2Input719, L"FALSE 0 NCO2_Amp_Mux_Sel"},
};

// The Z controller's feedback source, by the value of its source parameter.
const wchar_t* const kZFeedbackSources[] = {
    L"f-src 0 Z-FB-Src",
    L"p-src myfpgarecid Z-FB-Src",
    L"d-src 0 Z-FB-Src",
    L"a-src myfpgarecid Z-FB-Src",
    L"i-src myfpgarecid Z-FB-Src",
    L"i1-src myfpgarecid Z-FB-Src",
    L"ad3-src 0 Z-FB-Src",
    L"ad5-src 0 Z-FB-Src",
    L"filt1-src myfpgarecid Z-FB-Src",
    L"filt2-src myfpgarecid Z-FB-Src",
};

// Filling and lookup both build their keys here, so the format can only change for both at once.
// The dash keeps pairs apart that would otherwise run together: 1 and 23 give "1-23", 12 and 3
// give "12-3". The order counts too, so a pair looked up with input and output swapped is a
// different key.
std::wstring PinPairKey(EKzoPinType eOutput, EKzoPinType eInput)
{
    return platform::Format(L"%d-%d", eOutput, eInput);
}

// An existing key keeps its first line.
void AddRoute(CForthCommandGenerator::PinPairLinesMap& map, EKzoPinType eOutput, EKzoPinType eInput,
              std::wstring strLine)
{
    // The line is wrapped in a list of one, so a pair that is found yields exactly one line. Since
    // try_emplace leaves an existing entry alone, the order in which the tables are added decides
    // which line a shared key keeps.
    map.try_emplace(PinPairKey(eOutput, eInput), CommandList{std::move(strLine)});
}

// Crosses the source words with the destination words and ends each line with the action. Connect
// and disconnect differ here only in that last word, so both maps get the same pairs from this
// block. The 22 full sources times 14 destinations, plus 4 for Kelvin and 6 for Z, make 318 pairs
// when all pin types are distinct.
void AddRegularBlock(CForthCommandGenerator::PinPairLinesMap& map, const wchar_t* pszAction)
{
    // Takes the destinations from the start of the table up to the given count, which is how a
    // source is limited to the slow DACs or to all DACs.
    const auto addSource = [&](const SPinWord& source, size_t nDestinations) {
        for (size_t i = 0; i < nDestinations; ++i) {
            const SPinWord& destination = kDestinations[i];
            // The first ADC output wired to the second slow DAC gives "ad1-src dac-ch2 plug-dac",
            // and with the other action "ad1-src dac-ch2 unplug-dac".
            AddRoute(map, source.ePinType, destination.ePinType,
                     platform::Format(L"%s %s %s", source.pszWord, destination.pszWord, pszAction));
        }
    };
    for (const SPinWord& source : kFullSources)
        addSource(source, std::size(kDestinations));
    // The limit matters beyond the slow DACs: kConnectSpecials has its own line for the Kelvin
    // output into the second fast DAC. If this call covered the fast DACs as well, it would claim
    // that key first and the special line would be dropped.
    addSource(kKelvinSource, kSlowDACs);
    addSource(kZSource, kAllDACs);
}

// The parameter is a reference to the array itself, whatever its length, so the range loop knows
// where to stop. Passed as a plain pointer, the table would lose its size.
void AddRoutes(CForthCommandGenerator::PinPairLinesMap& map, const auto& routes)
{
    for (const SRoute& route : routes)
        AddRoute(map, route.eOutput, route.eInput, route.pszLine);
}

// Hands back a copy, so callers can extend or change their list without touching the shared map. A
// pair without a route is no error; it gives an empty list.
CommandList LinesOf(const CForthCommandGenerator::PinPairLinesMap& map, const CKzoConnectionPoint& output,
                    const CKzoConnectionPoint& input)
{
    // Only the two pin types take part in the lookup. Which items the pins sit on and what values
    // they hold make no difference to the line.
    const auto it = map.find(PinPairKey(output.GetType(), input.GetType()));
    return it == map.end() ? CommandList{} : it->second;
}

}  // namespace

// The map is built on the first call and only read afterwards. The language guarantees that a
// local static is initialised once, even when several threads arrive together. The returned
// reference stays valid until the statics are destroyed at program exit.
const CForthCommandGenerator::PinPairLinesMap& CForthCommandGenerator::ConnectMap()
{
    // Filling the map inside a lambda that is called at once lets kMap itself be const.
    static const PinPairLinesMap kMap = [] {
        PinPairLinesMap map;
        // The regular block goes in first, so its line would win over a special one for the same
        // pair. Moving this call below the others would reverse that.
        AddRegularBlock(map, L"plug-dac");
        AddRoutes(map, kConnectSpecials);
        // This table is added to the connect map only; the disconnect map takes its few Z feedback
        // pairs from its own special rows.
        AddRoutes(map, kConnectZFeedback);
        return map;
    }();
    return kMap;
}

// Built in the same way as the connect map but not as its mirror: apart from the regular block it
// knows only the pairs in kDisconnectSpecials. Any other pair, such as an ADC into a receiver
// selector, gives no line when it is unwired. A new special route that needs undoing therefore
// wants a row of its own there.
const CForthCommandGenerator::PinPairLinesMap& CForthCommandGenerator::DisconnectMap()
{
    static const PinPairLinesMap kMap = [] {
        PinPairLinesMap map;
        AddRegularBlock(map, L"unplug-dac");
        // Five of the 24 Z feedback pairs are found here, and they answer with the line that
        // selects the source. The sweep rows name only the channel to free, for example "dac-ch1
        // unplug-dac", and they have no matching rows on the connect side.
        AddRoutes(map, kDisconnectSpecials);
        return map;
    }();
    return kMap;
}

// Direction matters: the output pin must come first, since the keys are written that way. The
// caller gets the text only; nothing is sent from here.
CommandList CForthCommandGenerator::GetConnectHardwareCommands(const CKzoConnectionPoint& output,
                                                               const CKzoConnectionPoint& input) const
{
    return LinesOf(ConnectMap(), output, input);
}

// An empty result means that no line is known for undoing this pair, which can happen even when
// connecting it gave one.
CommandList CForthCommandGenerator::GetDisconnectHardwareCommands(const CKzoConnectionPoint& output,
                                                                  const CKzoConnectionPoint& input) const
{
    return LinesOf(DisconnectMap(), output, input);
}

// Adds the lines that depend on an item rather than on a pair of pins. The result tells whether
// the list holds anything at the end, including lines the caller had put there before, so it is
// not a sign that this item added something. To learn that, compare the list's size before and
// after.
bool CForthCommandGenerator::GetConnectElementsCommands(CKzoItem* pItem, CommandList& list) const
{
    // Without an item nothing is added, and the answer reflects only what the list already held.
    if (pItem == nullptr)
        return !list.empty();
    switch (pItem->GetType()) {
    // A missing property becomes -1 and so takes the same path as an unknown source:
    // GetZFeedbackSourceCommand returns an empty text, which is still pushed, and the method
    // returns true. Code that walks the list must cope with an empty line.
    case kItemZPIController:
        // A source the controller does not know still gives the caller a line, an empty one.
        list.push_back(GetZFeedbackSourceCommand(
            pItem->GetPropertyValue<int32_t>(CZPIController::kParamFeedbackInput).value_or(-1)));
        break;
    // A fixed line that reads none of the item's parameters. It is the same text the connect table
    // gives for the second drive output wired to a lock-in reference.
    case kItemLmqPLL:
        list.push_back(L"BiasPaccChan PhaseAcc1 pacc-set-refchan");
        break;
    // Other types add nothing, but the result is still true if the list came in with lines.
    default:
        break;
    }
    return !list.empty();
}

// The value is the row index into kZFeedbackSources, so the order of that table is the meaning of
// the stored parameter: 0 gives "f-src 0 Z-FB-Src", 6 gives "ad3-src 0 Z-FB-Src" and 9 the second
// filter. New sources belong at the end, or existing values would select something else.
std::wstring CForthCommandGenerator::GetZFeedbackSourceCommand(int32_t nValue)
{
    // The bound follows the table's size, at present accepting 0 to 9, so an added row needs no
    // change here. The sign is tested before the cast, so the comparison only ever sees the value
    // itself and not a wrapped negative.
    if (nValue < 0 || static_cast<size_t>(nValue) >= std::size(kZFeedbackSources))
        return {};
    return kZFeedbackSources[nValue];
}
