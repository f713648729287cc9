// The controller's words for the choices of the signal-chain blocks (ADC inputs, receiver
// filters, oscillator modes, switch positions) and the source words that read a channel.

#include "hix/forth/ForthCommandGenerator.h"

#include <iterator>
#include <span>

#include "kzo/model/ItemKinds.h"
#include "platform/Format.h"

namespace {

// Shared lookup of the five index-based getters and the switch words: bounds are checked here
// once, so a table can grow or shrink without touching its getter. The text comes back as a copy,
// empty when the index has no entry.
std::wstring WordAt(std::span<const wchar_t* const> words, int32_t nIndex)
{
    // An index equal to the table's size is already outside: with eight words, 7 gives the last
    // one and 8 gives an empty text. The cast follows the negative test, so only a non-negative
    // index is compared with the unsigned size.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= words.size())
        return {};
    return words[static_cast<size_t>(nIndex)];
}

// The position in the array is the index the getter takes, so inserting or reordering entries
// changes the word of each index behind the change.
const wchar_t* const kADC1MuxInputs[] = {
    L"MNORMALF", L"MLASERPW", L"MLASERCR", L"MSEG_A1", L"MSEG_B1", L"MAD1_CH1", L"MSPM1", L"MPREAMPA",
};

// Same length as the first converter's table, but the two must not be swapped: index 2 is MPREAMPB
// here and MLASERCR there. The last entry is an ordinary word to the lookup, so index 7 returns
// MUNUSED and not an empty text.
const wchar_t* const kADC2MuxInputs[] = {
    L"MLATERAL", L"MTOTAL_S", L"MPREAMPB", L"MSEG_A2", L"MSEG_B2", L"MAD2_CH2", L"MSPM2", L"MUNUSED",
};

// The controller's filter names as it defines them, irregular entries (6, 31, 42, 48) included.
const wchar_t* const kReceiverFilters[] = {
    L"rec-through",
    L"5HzBut1-40dB@640Hz",
    L"5HzBut2-80dB@640Hz",
    L"5HzBut3-120dB@640Hz",
    L"10HzBut1-36dB@640Hz",
    L"10HzBut2-72dB@640Hz",
    L"10HzBut3-108db@640Hz",
    L"20HzBut1-30dB@640Hz",
    L"20HzBut2-60dB@640Hz",
    L"20HzBut3-90dB@640Hz",
    L"40HzBut1-24dB@640Hz",
    L"40HzBut2-48dB@640Hz",
    L"40HzBut3-72dB@640Hz",
    L"80HzBut1-18dB@640Hz",
    L"80HzBut2-36dB@640Hz",
    L"80HzBut3-54dB@640Hz",
    L"125HzBut1-48dB@32kHz",
    L"125HzBut2-96dB@32kHz",
    L"125HzBut3-144dB@32kHz",
    L"125HzBut4-192dB@32kHz",
    L"125HzBut5-240dB@32kHz",
    L"250HzBut1-42dB@32kHz",
    L"250HzBut2-84dB@32kHz",
    L"250HzBut3-126dB@32kHz",
    L"250HzBut4-168dB@32kHz",
    L"250HzBut5-210dB@32kHz",
    L"500HzBut1-36dB@32kHz",
    L"500HzBut2-72dB@32kHz",
    L"500HzBut3-108dB@32kHz",
    L"500HzBut4-144dB@32kHz",
    L"500HzBut5-180dB@32kHz",
    L"500HzBut5-160dB@30kHz",
    L"1kHzBut1-30dB@32kHz",
    L"1kHzBut2-60dB@32kHz",
    L"1kHzBut3-90dB@32kHz",
    L"1kHzBut4-120dB@32kHz",
    L"1kHzBut5-150dB@32kHz",
    L"2kHzBut1-24dB@32kHz",
    L"2kHzBut2-48dB@32kHz",
    L"2kHzBut3-72dB@32kHz",
    L"2kHzBut4-96dB@32kHz",
    L"2kHzBut5-120dB@32kHz",
    L"3kHzBut3-100dB@90kHz",
    L"4kHzBut1-18dB@32kHz",
    L"4kHzBut2-36dB@32kHz",
    L"4kHzBut3-54dB@32kHz",
    L"4kHzBut4-72dB@32kHz",
    L"4kHzBut5-90dB@32kHz",
    L"4kHzBut8-130dB@30kHz",
};

// A subset of the receiver filter names with its own numbering. Indices 1 to 5 here are entries
// 21, 26, 32, 37 and 43 of kReceiverFilters, so an index is valid only together with the table it
// was chosen for.
const wchar_t* const kFilterItemFilters[] = {
    L"rec-through",         L"250HzBut1-42dB@32kHz", L"500HzBut1-36dB@32kHz",
    L"1kHzBut1-30dB@32kHz", L"2kHzBut1-24dB@32kHz",  L"4kHzBut1-18dB@32kHz",
};

// By mode number; mode 0 has no word.
const wchar_t* const kOscillatorModes[] = {
    L"", L"static_mode", L"lockin-mode", L"pll-mode", L"selfosc-mode",
};

struct SSwitchWords {
    EKzoItemType eItemType;
    // A view, not a copy: it refers to one of the constant arrays below and carries its length,
    // which lets switches with two, four and five positions share one lookup.
    std::span<const wchar_t* const> positions;
};

// The number is part of the text, so each entry is a complete phrase that needs no formatting.
// Only two positions exist here; position 2 gives an empty text.
const wchar_t* const kSwitch8093[] = {L"0 rec0Insel", L"1 rec0Insel"};
const wchar_t* const kSwitch8293[] = {L"0 rec1Insel", L"1 rec1Insel", L"2 rec1Insel", L"3 rec1Insel"};
const wchar_t* const kSwitch8297[] = {L"0 rec2Insel", L"1 rec2Insel", L"2 rec2Insel", L"3 rec2Insel"};
const wchar_t* const kSwitch8329[] = {L"0 myfpgarecid DAC1Source", L"1 myfpgarecid DAC1Source",
                                      L"2 myfpgarecid DAC1Source", L"3 myfpgarecid DAC1Source"};
const wchar_t* const kSwitch8353[] = {L"0 myfpgarecid DAC2Source", L"1 myfpgarecid DAC2Source",
                                      L"2 myfpgarecid DAC2Source", L"3 myfpgarecid DAC2Source"};
// The selector is a source word instead of a number, so the order of the entries alone ties a
// position to its source: position 0 gives f-src, position 3 gives a-src.
const wchar_t* const kSwitch8363[] = {L"f-src myfpgarecid Z-FB-Src", L"p-src myfpgarecid Z-FB-Src",
                                      L"d-src myfpgarecid Z-FB-Src", L"a-src myfpgarecid Z-FB-Src"};
// Used by two rows of kSwitches; a change here affects both item types.
const wchar_t* const kModeSwitch[] = {L">ce", L">cs"};
// Position and number differ from the third entry on: positions 0 to 4 give 0, 1, 0, 1, 2. The
// number therefore can't be computed from the position, nor the position recovered from the text.
const wchar_t* const kSwitch8677[] = {L"0 myfpgarecid ScopeSource", L"1 myfpgarecid ScopeSource",
                                      L"0 myfpgarecid ScopeSource", L"1 myfpgarecid ScopeSource",
                                      L"2 myfpgarecid ScopeSource"};

// One row for each item type, since the search stops at the first match. A switch type without a
// row gets an empty text.
const SSwitchWords kSwitches[] = {
    {kItemSwitch8093, kSwitch8093}, {kItemSwitch8293, kSwitch8293},     {kItemSwitch8297, kSwitch8297},
    {kItemSwitch8329, kSwitch8329}, {kItemSwitch8353, kSwitch8353},     {kItemSwitch8363, kSwitch8363},
    {kItemCECSSwitch, kModeSwitch}, {kItemPllLockinMode, kModeSwitch}, {kItemSwitch8677, kSwitch8677},
};

// Also the row type of kDACReads, whose texts are whole commands without the trailing blank,
// because they are returned without an action word.
struct SSourceWord {
    EKzoPinType ePinType;
    const wchar_t* pszWord;   // ends in the blank before the action word
};

// Several pins may share a word, as the four with "p-src " do, but a pin belongs in one row only:
// a second row for it would never be reached.
const SSourceWord kSourceWords[] = {
    {kPinADC1Output, L"ad1-src "},
    {kPinADC2Output, L"ad2-src "},
    {kPinCHInput3Output, L"ad3-src "},
    {kPinCHInput4Output, L"ad4-src "},
    {kPinLumoADC5Output, L"AD5-src "},
    {kPinLockin8101PhaseOut, L"p-src "},
    {kPinPLLOutput54, L"p-src "},
    {kPinLmqLockin1PhaseOut, L"p-src "},
    {kPinLmqPLLPhaseOut, L"p-src "},
    {kPinLockin8101AmplitudeOut, L"a-src "},
    {kPinPLLOutput52, L"a-src "},
    {kPinLmqLockin1AmplitudeOut, L"a-src "},
    {kPinLmqPLLAmplitudeOut, L"a-src "},
    {kPinLockin8101SignalOut, L"i-src "},
    {kPinLmqLockin1SignalOut, L"i-src "},
    {kPinLmqPLLSignalVoltageOutput, L"i-src "},
    {kPinLockin8101Output, L"q-src "},
    {kPinLmqLockin1VpOut, L"q-src "},
    {kPinLmqPLLAmplitude2Out, L"q-src "},
    {kPinLockin8627PhaseOut, L"p1-src "},
    {kPinLmqLockin2PhaseOut, L"p1-src "},
    {kPinLockin8627AmplitudeOut, L"a1-src "},
    {kPinLmqLockin2AmplitudeOut, L"a1-src "},
    {kPinLockin8627SignalOut, L"i1-src "},
    {kPinLmqLockin2SignalOut, L"i1-src "},
    {kPinLockin8627Output, L"q1-src "},
    {kPinLmqLockin2VpOut, L"q1-src "},
    {kPinLockin8369PhaseOut, L"p2-src "},
    {kPinLockin8369AmplitudeOut, L"a2-src "},
    {kPinLockin8369SignalOut, L"i2-src "},
    {kPinLockin8369Output, L"q2-src "},
    {kPinPLLOutput48, L"d-src "},
    {kPinCHDrive1Output610, L"d-src "},
    {kPinCHDrive2Output612, L"d1-src "},
    {kPinLmqPLLAuxiliaryOutput, L"d1-src "},
    {kPinPLLOutput50, L"f-src "},
    {kPinPLLPIControlOutput, L"f-src "},
    {kPinLmqPLLFrequencyShiftOut, L"f-src "},
    {kPinKelvinPIControllerOutput, L"k-src "},
    {kPinZPIControllerOutput, L"z-src "},
    {kPinScanProcessorXOut, L"X_0-src "},
    {kPinScanProcessorYOut, L"Y_0-src "},
    {kPinCHDrive1Output512, L"fdac1-src "},
    {kPinCHDrive2Output516, L"fdac2-src "},
    {kPinLmqPLLDriveOutput, L"fdac2-src "},
    {kPinPiezoModulationOutput1, L"ModI_0-src "},
    {kPinPiezoModulationOutput2, L"ModQ_0-src "},
    {kPinLumoADC1Output, L"adcA1-src "},
    {kPinLumoADC2Output, L"adcA2-src "},
    {kPinLumoADC3Output, L"adcB1-src "},
    {kPinLumoADC4Output, L"adcB2-src "},
    {kPinLowPassFilter1Output, L"filt1-src "},
    {kPinLowPassFilter2Output, L"filt2-src "},
    {kPinPulseCounter1CountRateOut, L"pulsecnt1-src "},
    {kPinPulseCounter2CountRateOut, L"pulsecnt2-src "},
};

// Reads complete in themselves: the DAC controls and the digital inputs (bits 4 to 7 of ports 1
// and 3).
const SSourceWord kDACReads[] = {
    {kPinDAC1Output, L"dac-ch1 ctrl-get"},
    {kPinDAC2Output, L"dac-ch2 ctrl-get"},
    {kPinDAC3Output, L"dac-ch3 ctrl-get"},
    {kPinDAC4Output, L"dac-ch4 ctrl-get"},
};

struct SBitInput {
    EKzoPinType ePinType;
    // The shift count for the mask, not the mask itself.
    int nBit;
    // Printed in decimal as the end of the port's name, EP2817-1 or EP2817-3.
    int nPort;
};

constexpr SBitInput kBitInputs[] = {
    {kPinTTL9151Output400, 4, 1}, {kPinTTL9151Output402, 5, 1}, {kPinTTL9151Output404, 6, 1},
    {kPinTTL9151Output406, 7, 1}, {kPinTTL9157Output416, 4, 3}, {kPinTTL9157Output418, 5, 3},
    {kPinTTL9157Output420, 6, 3}, {kPinTTL9157Output422, 7, 3},
};

}  // namespace

std::wstring CForthCommandGenerator::GetADC1MuxInputWord(int32_t nIndex)
{
    return WordAt(kADC1MuxInputs, nIndex);
}

std::wstring CForthCommandGenerator::GetADC2MuxInputWord(int32_t nIndex)
{
    return WordAt(kADC2MuxInputs, nIndex);
}

// The item type decides which numbering the index belongs to. Index 1 is "5HzBut1-40dB@640Hz" for
// the lock-ins and the PLL, but "250HzBut1-42dB@32kHz" for the two low-pass filters. Other item
// types get an empty text.
std::wstring CForthCommandGenerator::GetReceiverFilterName(int32_t nIndex, EKzoItemType eItemType)
{
    switch (eItemType) {
    case kItemLmqLockin1:
    case kItemLmqLockin2:
    case kItemLmqPLL:
        return GetRecFilterName(nIndex);
    case kItemLowPassFilter1:
    case kItemLowPassFilter2:
        return GetFilterItemFilterName(nIndex);
    default:
        return {};
    }
}

std::wstring CForthCommandGenerator::GetRecFilterName(int32_t nIndex)
{
    return WordAt(kReceiverFilters, nIndex);
}

std::wstring CForthCommandGenerator::GetFilterItemFilterName(int32_t nIndex)
{
    return WordAt(kFilterItemFilters, nIndex);
}

// Mode 3 gives "pll-mode". Mode 0 and a mode outside the table both give an empty text, so the
// result doesn't tell them apart.
std::wstring CForthCommandGenerator::GetOscillatorModeName(int32_t nMode)
{
    return WordAt(kOscillatorModes, nMode);
}

// An unknown item type and a position outside the switch's own table give the same empty text.
std::wstring CForthCommandGenerator::GetSwitchSelectWord(int32_t nPosition, EKzoItemType eItemType)
{
    for (const SSwitchWords& entry : kSwitches) {
        if (entry.eItemType == eItemType)
            return WordAt(entry.positions, nPosition);
    }
    return {};
}

// Searches three tables in turn, and the first row with the pin decides. Only the first table uses
// strAction: kPinADC1Output with "get" gives "ad1-src get", while the DAC and digital input reads
// ignore the action.
std::wstring CForthCommandGenerator::GetSourceWord(EKzoPinType ePinType, const std::wstring& strAction)
{
    for (const SSourceWord& entry : kSourceWords) {
        // The format has no separator of its own; the blank comes from the table's word.
        if (entry.ePinType == ePinType)
            return platform::Format(L"%s%s", entry.pszWord, strAction.c_str());
    }
    for (const SSourceWord& entry : kDACReads) {
        if (entry.ePinType == ePinType)
            return entry.pszWord;
    }
    for (const SBitInput& input : kBitInputs) {
        // The mask is printed in hexadecimal with Forth's $ prefix. For kPinTTL9157Output418, bit
        // 5 of port 3, 1 shifted by 5 is 32, which gives "$20 EP2817-3 bitin".
        if (input.ePinType == ePinType)
            return platform::Format(L"$%x EP2817-%d bitin", 1u << input.nBit, input.nPort);
    }
    // A pin in none of the tables has no source word, which the caller sees as an empty text.
    return {};
}
