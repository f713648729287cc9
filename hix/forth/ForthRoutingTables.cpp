// The controller's signal routing: the lines that plug an output into a DAC channel, a PI
// set point or an input selector when two pins are wired in the model, and unplug it again.
//
// The tables are the controller's own routing data, keyed by pin-type numbers: many of the pins
// here belong to blocks whose routing is their only use on the PC, so the numbers stand as the
// key text writes them ("%d-%d", output pin type first).

#include "hix/forth/ForthCommandGenerator.h"

#include <iterator>

#include "kzo/blocks/ZPIController.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoItem.h"
#include "platform/Format.h"

namespace {

struct SPinWord {
    EKzoPinType ePinType;
    const wchar_t* pszWord;
};

struct SRoute {
    EKzoPinType eOutput;
    EKzoPinType eInput;
    const wchar_t* pszLine;
};

// Outputs that plug into every destination of the regular block.
constexpr SPinWord kFullSources[] = {
    {38, L"p-src"},   {40, L"a-src"},   {42, L"i-src"},   {44, L"q-src"},   {172, L"p1-src"}, {174, L"a1-src"},
    {176, L"i1-src"}, {178, L"q1-src"}, {122, L"p2-src"}, {124, L"a2-src"}, {126, L"i2-src"}, {128, L"q2-src"},
    {48, L"d-src"},   {50, L"f-src"},   {52, L"a-src"},   {54, L"p-src"},   {22, L"ad1-src"}, {158, L"ad2-src"},
    {258, L"p-src"},  {260, L"a-src"},  {262, L"i-src"},  {264, L"d-src"},
};

// The DAC channels and PI set points an output can be plugged into; the first four are the slow
// DACs, the next two the fast ones.
constexpr SPinWord kDestinations[] = {
    {31, L"dac-ch1"},         {211, L"dac-ch2"},        {213, L"dac-ch3"},        {215, L"dac-ch4"},
    {125, L"fdac-1"},         {197, L"fdac-2"},         {539, L"dissPI pi-sp"},   {543, L"dissPI pi-sp"},
    {547, L"dissPI pi-sp"},   {541, L"PllPI pi-sp"},    {545, L"PllPI pi-sp"},    {183, L"kelvinPI pi-sp"},
    {551, L"stmpi pi-sp"},    {187, L"topopi pi-sp"},
};
constexpr size_t kSlowDACs = 4;
constexpr size_t kAllDACs = 6;

// The Kelvin controller's output reaches the slow DACs only, the Z controller's all DACs.
constexpr SPinWord kKelvinSource = {132, L"k-src"};
constexpr SPinWord kZSource = {134, L"z-src"};

const wchar_t* const kFastDAC1Sum =
    L"fdacs-CORDIC FDAC1SAU niiac-dis fdacs-RecPhas FDAC1SAU niiac-dis fdacs-ADCDat FDAC1SAU niiac-dis "
    L"fdacs-Kelvin FDAC1SAU niiac-dis fdacs-Lmqctrl FDAC1SAU 2dup niiac-uninv niiac-en";
const wchar_t* const kFastDAC2Sum =
    L"fdacs-CORDIC FDAC2SAU niiac-dis fdacs-RecPhas FDAC2SAU niiac-dis fdacs-ADCDat FDAC2SAU niiac-dis "
    L"fdacs-Kelvin FDAC2SAU niiac-dis fdacs-Lmqctrl FDAC2SAU 2dup niiac-uninv niiac-en";

const SRoute kConnectSpecials[] = {
    {140, 125, L"2 myfpgarecid DAC1Source"},
    {142, 197, L"0 myfpgarecid DAC2Source"},
    {102, 237, L"0 rec1InSel"},
    {102, 239, L"0 rec2InSel"},
    {102, 125, L"3 myfpgarecid DAC1Source"},
    {102, 117, L"0 0 ScopeSource"},
    {102, 67, L"0 rec0InSel"},
    {102, 57, L"0 rec0InSel"},
    {102, 173, L"0 rec2InSel"},
    {146, 57, L"1 rec0InSel"},
    {146, 237, L"1 rec1InSel"},
    {146, 239, L"1 rec1InSel"},
    {146, 197, L"3 myfpgarecid DAC2Source"},
    {146, 119, L"0 0 ScopeSource"},
    {146, 67, L"1 rec0InSel"},
    {146, 173, L"1 rec2InSel"},
    {100, 117, L"0 1 ScopeSource"},
    {144, 119, L"0 1 ScopeSource"},
    {148, 125, L"0 myfpgarecid DAC1Source"},
    {148, 267, L"0 myfpgarecid DAC1Source"},
    {150, 197, L"0 myfpgarecid DAC2Source"},
    {60, 263, L"2 myfpgarecid DAC2Source"},
    {156, 117, L"0 2 ScopeSource"},
    {156, 119, L"0 2 ScopeSource"},
    {152, 217, L"Pll-mode"},
    {154, 203, L"Selfosc-mode"},
    {132, 197, L"0 myfpgarecid DAC2Source"},
    {132, 715, L"fdacs-Kelvin FDAC1SAU niiac-en"},
    {132, 729, L"fdacs-Kelvin FDAC2SAU niiac-en"},
    {132, 893, L"fdacs-Kelvin FDAC2SAU niiac-en"},
    {466, 125, kFastDAC1Sum},
    {468, 125, kFastDAC1Sum},
    {470, 125, kFastDAC1Sum},
    {472, 125, kFastDAC1Sum},
    {474, 125, kFastDAC1Sum},
    {466, 197, kFastDAC2Sum},
    {468, 197, kFastDAC2Sum},
    {470, 197, kFastDAC2Sum},
    {472, 197, kFastDAC2Sum},
    {474, 197, kFastDAC2Sum},
    {504, 679, L"0 rec0InSel"},
    {504, 895, L"0 rec0InSel"},
    {504, 703, L"3 myfpgarecid DAC1Source"},
    {504, 117, L"0 0 ScopeSource"},
    {504, 687, L"0 rec1InSel"},
    {504, 713, L"fdacs-ADCOut FDAC1SAU niiac-en"},
    {506, 679, L"1 rec0InSel"},
    {506, 895, L"1 rec0InSel"},
    {506, 717, L"3 myfpgarecid DAC2Source"},
    {506, 119, L"0 0 ScopeSource"},
    {506, 687, L"1 rec1InSel"},
    {506, 727, L"fdacs-ADCOut FDAC2SAU niiac-en"},
    {506, 881, L"3 myfpgarecid DAC2Source"},
    {506, 891, L"fdacs-ADCOut FDAC2SAU niiac-en"},
    {514, 117, L"0 1 ScopeSource"},
    {518, 119, L"0 1 ScopeSource"},
    {592, 119, L"0 1 ScopeSource"},
    {558, 681, L"ProbeDrivePaccChan PhaseAcc1 pacc-set-refchan"},
    {558, 689, L"ProbeDrivePaccChan PhaseAcc1 pacc-set-refchan"},
    {558, 725, L"ProbeDrivePaccChan PhaseAcc1 pacc-set-refchan"},
    {558, 731, L"ProbeDrivePaccChan PhaseAcc1 pacc-set-refchan"},
    {560, 681, L"BiasPaccChan PhaseAcc1 pacc-set-refchan"},
    {560, 689, L"BiasPaccChan PhaseAcc1 pacc-set-refchan"},
    {560, 711, L"BiasPaccChan PhaseAcc1 pacc-set-refchan"},
    {560, 731, L"BiasPaccChan PhaseAcc1 pacc-set-refchan"},
    {554, 689, L"PLLPaccChan PhaseAcc1 pacc-set-refchan"},
    {554, 711, L"PLLPaccChan PhaseAcc1 pacc-set-refchan"},
    {554, 725, L"PLLPaccChan PhaseAcc1 pacc-set-refchan"},
    {556, 681, L"Rec1PaccChan PhaseAcc1 pacc-set-refchan"},
    {556, 711, L"Rec1PaccChan PhaseAcc1 pacc-set-refchan"},
    {556, 725, L"Rec1PaccChan PhaseAcc1 pacc-set-refchan"},
    {582, 873, L"filt1-src myfpgarecid aux-fb-src"},
    {584, 873, L"filt2-src myfpgarecid aux-fb-src"},
    {180, 705, L"TRUE 0 NCO1_Amp_Mux_Sel"},
    {180, 719, L"TRUE 0 NCO2_Amp_Mux_Sel"},
};

// The Z controller's feedback input (pin type 185) takes only these outputs.
const SRoute kConnectZFeedback[] = {
    {38, 185, L"p-src myfpgarecid Z-FB-Src"},
    {488, 185, L"p-src myfpgarecid Z-FB-Src"},
    {598, 185, L"p-src myfpgarecid Z-FB-Src"},
    {40, 185, L"a-src myfpgarecid Z-FB-Src"},
    {490, 185, L"a-src myfpgarecid Z-FB-Src"},
    {596, 185, L"a-src myfpgarecid Z-FB-Src"},
    {42, 185, L"i-src myfpgarecid Z-FB-Src"},
    {492, 185, L"i-src myfpgarecid Z-FB-Src"},
    {600, 185, L"i-src myfpgarecid Z-FB-Src"},
    {176, 185, L"i1-src myfpgarecid Z-FB-Src"},
    {500, 185, L"i1-src myfpgarecid Z-FB-Src"},
    {582, 185, L"filt1-src myfpgarecid Z-FB-Src"},
    {584, 185, L"filt2-src myfpgarecid Z-FB-Src"},
    {48, 185, L"d-src 0 Z-FB-Src"},
    {180, 185, L"d-src 0 Z-FB-Src"},
    {264, 185, L"d-src 0 Z-FB-Src"},
    {606, 185, L"d-src 0 Z-FB-Src"},
    {50, 185, L"f-src 0 Z-FB-Src"},
    {182, 185, L"f-src 0 Z-FB-Src"},
    {608, 185, L"f-src 0 Z-FB-Src"},
    {52, 185, L"a-src 0 Z-FB-Src"},
    {54, 185, L"p-src 0 Z-FB-Src"},
    {508, 185, L"ad3-src 0 Z-FB-Src"},
    {580, 185, L"ad5-src 0 Z-FB-Src"},
};

// The 2-D sweep's outputs (368, 370) unplug without a source word; the Z feedback keys of the
// PLL outputs answer with the connect line.
const SRoute kDisconnectSpecials[] = {
    {48, 185, L"d-src 0 Z-FB-Src"},
    {264, 185, L"d-src 0 Z-FB-Src"},
    {50, 185, L"f-src 0 Z-FB-Src"},
    {52, 185, L"a-src 0 Z-FB-Src"},
    {54, 185, L"p-src 0 Z-FB-Src"},
    {368, 31, L"dac-ch1 unplug-dac"},
    {370, 31, L"dac-ch1 unplug-dac"},
    {368, 211, L"dac-ch2 unplug-dac"},
    {370, 211, L"dac-ch2 unplug-dac"},
    {368, 213, L"dac-ch3 unplug-dac"},
    {370, 213, L"dac-ch3 unplug-dac"},
    {368, 215, L"dac-ch4 unplug-dac"},
    {370, 215, L"dac-ch4 unplug-dac"},
    {368, 125, L"fdac-1 unplug-dac"},
    {370, 125, L"fdac-1 unplug-dac"},
    {368, 197, L"fdac-2 unplug-dac"},
    {370, 197, L"fdac-2 unplug-dac"},
    {180, 705, L"FALSE 0 NCO1_Amp_Mux_Sel"},
    {180, 719, L"FALSE 0 NCO2_Amp_Mux_Sel"},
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

std::wstring PinPairKey(EKzoPinType eOutput, EKzoPinType eInput)
{
    return platform::Format(L"%d-%d", eOutput, eInput);
}

// An existing key keeps its first line.
void AddRoute(CForthCommandGenerator::PinPairLinesMap& map, EKzoPinType eOutput, EKzoPinType eInput,
              std::wstring strLine)
{
    map.try_emplace(PinPairKey(eOutput, eInput), CommandList{std::move(strLine)});
}

void AddRegularBlock(CForthCommandGenerator::PinPairLinesMap& map, const wchar_t* pszAction)
{
    const auto addSource = [&](const SPinWord& source, size_t nDestinations) {
        for (size_t i = 0; i < nDestinations; ++i) {
            const SPinWord& destination = kDestinations[i];
            AddRoute(map, source.ePinType, destination.ePinType,
                     platform::Format(L"%s %s %s", source.pszWord, destination.pszWord, pszAction));
        }
    };
    for (const SPinWord& source : kFullSources)
        addSource(source, std::size(kDestinations));
    addSource(kKelvinSource, kSlowDACs);
    addSource(kZSource, kAllDACs);
}

void AddRoutes(CForthCommandGenerator::PinPairLinesMap& map, const auto& routes)
{
    for (const SRoute& route : routes)
        AddRoute(map, route.eOutput, route.eInput, route.pszLine);
}

CommandList LinesOf(const CForthCommandGenerator::PinPairLinesMap& map, const CKzoConnectionPoint& output,
                    const CKzoConnectionPoint& input)
{
    const auto it = map.find(PinPairKey(output.GetType(), input.GetType()));
    return it == map.end() ? CommandList{} : it->second;
}

}  // namespace

const CForthCommandGenerator::PinPairLinesMap& CForthCommandGenerator::ConnectMap()
{
    static const PinPairLinesMap kMap = [] {
        PinPairLinesMap map;
        AddRegularBlock(map, L"plug-dac");
        AddRoutes(map, kConnectSpecials);
        AddRoutes(map, kConnectZFeedback);
        return map;
    }();
    return kMap;
}

const CForthCommandGenerator::PinPairLinesMap& CForthCommandGenerator::DisconnectMap()
{
    static const PinPairLinesMap kMap = [] {
        PinPairLinesMap map;
        AddRegularBlock(map, L"unplug-dac");
        AddRoutes(map, kDisconnectSpecials);
        return map;
    }();
    return kMap;
}

CommandList CForthCommandGenerator::GetConnectHardwareCommands(const CKzoConnectionPoint& output,
                                                               const CKzoConnectionPoint& input) const
{
    return LinesOf(ConnectMap(), output, input);
}

CommandList CForthCommandGenerator::GetDisconnectHardwareCommands(const CKzoConnectionPoint& output,
                                                                  const CKzoConnectionPoint& input) const
{
    return LinesOf(DisconnectMap(), output, input);
}

bool CForthCommandGenerator::GetConnectElementsCommands(CKzoItem* pItem, CommandList& list) const
{
    if (pItem == nullptr)
        return !list.empty();
    switch (pItem->GetType()) {
    case kItemZPIController:
        // A source the controller does not know still gives the caller a line, an empty one.
        list.push_back(GetZFeedbackSourceCommand(
            pItem->GetPropertyValue<int32_t>(CZPIController::kParamFeedbackInput).value_or(-1)));
        break;
    case kItemLmqPLL:
        list.push_back(L"BiasPaccChan PhaseAcc1 pacc-set-refchan");
        break;
    default:
        break;
    }
    return !list.empty();
}

std::wstring CForthCommandGenerator::GetZFeedbackSourceCommand(int32_t nValue)
{
    if (nValue < 0 || static_cast<size_t>(nValue) >= std::size(kZFeedbackSources))
        return {};
    return kZFeedbackSources[nValue];
}
