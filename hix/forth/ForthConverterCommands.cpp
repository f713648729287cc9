// The property lines of the analog inputs and outputs: the two general inputs, the PLL module's
// high-speed inputs, the input amplifier, the output attenuator, the bias-modulation multiplier
// and the input and output scope boards.

#include <cstdint>
#include <iterator>
#include <string>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/ForthPropertyRule.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoPin.h"
#include "platform/Format.h"

using namespace forth_config;

namespace {

// The amplifier's gain value that selects automatic gain; it is compared with the parameter and
// never sent as a gain.
constexpr int32_t kAutoGain = 10;
// The same kind of marker for the attenuator, with a value of its own, so the two constants cannot
// be exchanged.
constexpr int32_t kAutoOutGain = 4;

// One general analog input: its source name, its multiplexer words and its output pin.
struct SAnalogInput {
    EKzoItemType eType;
    const wchar_t* pszSource;
    // Name for the admux-conv! line, which addresses a multiplexer input and not the source.
    const wchar_t* pszConversion;
    EKzoPinType ePin;
    // Turns the channel number into the multiplexer's word. It is a plain function pointer, so the
    // generator's functions put here must be static members.
    std::wstring (*muxWord)(int32_t);
};

// Every line is built from the table row, so both inputs share this code. For the first input a
// filter value of 1 gives "1 ad1-src adfltr!".
void AppendAnalogInput(CPropertyRule& rule, const SAnalogInput& input)
{
    rule.Apply(KzoParams::ADC::kChannel, [&](const CKzoParam& param) {
        const std::wstring strWord = input.muxWord(ParamInt(param));
        // A channel for which the function returns no word adds no line, since admux! would
        // otherwise lack its first operand.
        if (!strWord.empty())
            rule.Add(platform::Format(L"%s %s admux!", strWord.c_str(), input.pszSource));
    });
    rule.Apply(KzoParams::ADC::kFilter, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%d %s adfltr!", ParamInt(param), input.pszSource));
    });
    rule.Apply(KzoParams::ADC::kAveraging, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%d %s adgain!", ParamInt(param), input.pszSource));
    });
    rule.Apply(KzoParams::ADC::kOffset, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s adoffs!", rule.Value(param).c_str(), input.pszSource));
    });
    rule.Apply(input.ePin, 100, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s chansp!", rule.Value(param).c_str(), input.pszSource));
    });
    rule.Apply(input.ePin, 101, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s   Phys/Vout!", rule.Value(param).c_str(), input.pszSource));
    });
    rule.Apply(input.ePin, 102, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s admux-conv!", rule.Value(param).c_str(), input.pszConversion));
    });
}

// A high-speed input's conversion factor: the given one while a signal is wired to it, else
// the factors of the four input kinds.
void AppendHighSpeedInput(CPropertyRule& rule, const wchar_t* pszInput, EKzoPinType ePin)
{
    // The two arrays are matched by index and must stay equally long and in the same order,
    // because the loop takes its count from kConversions alone.
    static const wchar_t* const kConversions[] = {L"DIFF", L"BNC_1V_HIGH_Z", L"BNC_1V_50_OHM", L"BNC_10V_HIGH_Z"};
    static const wchar_t* const kDefaults[] = {L"1.0e", L"1.0e", L"1.0e", L"10.0e"};
    rule.Apply(KzoParams::PllHSADC::kInputGain, [&](const CKzoParam& param) {
        CKzoPin* pPin = rule.Item().GetInputPinFromType(ePin);
        // A missing pin counts as not wired, so the defaults apply.
        const bool bWired = pPin != nullptr && pPin->IsWired();
        const std::wstring strValue = rule.Value(param);
        // All four kinds get a line whichever one is in use. Unwired, the first input gets "1.0e
        // HS1IN_DIFF admux-conv!" through "10.0e HS1IN_BNC_10V_HIGH_Z admux-conv!"; wired, the
        // four lines carry the same given factor.
        for (size_t i = 0; i < std::size(kConversions); ++i)
            rule.Add(platform::Format(L"%s %s%s admux-conv!", bWired ? strValue.c_str() : kDefaults[i], pszInput,
                                      kConversions[i]));
    });
}

// The multiplier keeps its flags: while one stays set, every configuration sends the line again.
void AppendMultiplier(CPropertyRule& rule)
{
    const std::optional<CKzoParam> mode = rule.Read(KzoParams::Multiplier::kMode);
    const std::optional<CKzoParam> amplitude = rule.Read(KzoParams::Multiplier::kAmplitude);
    const std::optional<CKzoParam> second = rule.Read(KzoParams::Multiplier::kSecondValue);
    const auto modified = [](const std::optional<CKzoParam>& param) { return param && param->m_bModified == 1; };
    // All three parameters must exist, but one modified is enough, because a line may combine
    // several of them: a change of the amplitude alone still needs the current mode and second
    // value.
    if (!mode || !amplitude || !second || !(modified(mode) || modified(amplitude) || modified(second)))
        return;
    const std::wstring strAmplitude = rule.Value(*amplitude);
    const std::wstring strSecond = rule.Value(*second);
    // Modes 0 and 1 sweep to the amplitude, 2 and 3 set it, and the odd ones also pass the second
    // value. Mode 3 with 0.1 and 2 gives "0.1 2 BiasModAmp ctrl-set-rel". Another mode adds no
    // line.
    switch (ParamInt(*mode)) {
    case 0:
        rule.Add(platform::Format(L"%s BiasModAmp ctrl-sweep", strAmplitude.c_str()));
        break;
    case 1:
        rule.Add(platform::Format(L"%s %s BiasModAmp ctrl-sweep-rel", strAmplitude.c_str(), strSecond.c_str()));
        break;
    case 2:
        rule.Add(platform::Format(L"%s BiasModAmp ctrl-set", strAmplitude.c_str()));
        break;
    case 3:
        rule.Add(platform::Format(L"%s %s BiasModAmp ctrl-set-rel", strAmplitude.c_str(), strSecond.c_str()));
        break;
    default:
        break;
    }
}

void AppendInputScopeBoard(CPropertyRule& rule, int nBoard)
{
    // Indexed by the input parameter, so the order is tied to its values 0 to 3, which are checked
    // before the access.
    static const wchar_t* const kInputs[] = {L"DIFF", L"BNC_1V_HIGH_Z", L"BNC_1V_50_OHM", L"BNC_10V_HIGH_Z"};
    rule.Apply(KzoParams::InputBlock::kCoupling, [&](const CKzoParam& param) {
        const int32_t nCoupling = ParamInt(param);
        if (nCoupling == 0 || nCoupling == 1)
            rule.Add(platform::Format(L"%s Scope%d-src adfltr!", nCoupling == 0 ? L"AC_COUPLE" : L"DC_COUPLE", nBoard));
    });
    bool bChanged = rule.Apply(KzoParams::InputBlock::kGain, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%d Scope%d-src adgain!", ParamInt(param), nBoard));
    });
    // The |= operator evaluates its right side in every case. A short-circuiting || would skip the
    // input's line whenever the gain had already changed.
    bChanged |= rule.Apply(KzoParams::InputBlock::kInput, [&](const CKzoParam& param) {
        const int32_t nInput = ParamInt(param);
        if (nInput >= 0 && nInput <= 3)
            rule.Add(platform::Format(L"HS%dIN_%s %s admux!", nBoard, kInputs[nInput], nBoard == 1 ? L"i-src" : L"i1-src"));
    });
    // Stands after both lines so that a change of gain and input together causes one notification,
    // and it comes when both are already in the list.
    if (bChanged)
        rule.Add(platform::Format(L"0 0 %d  send-notification", kCtrlScalingChanged));
    rule.Apply(KzoParams::InputBlock::kOffset, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s scope%d-src adoffs!", rule.Value(param).c_str(), nBoard));
    });
}

void AppendOutputScopeBoard(CPropertyRule& rule, int nBoard)
{
    rule.Apply(KzoParams::OutputBlock::kAttenuation, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%d lmq_fdac%d_v_0 atten!", ParamInt(param), nBoard));
    });
    rule.Apply(KzoParams::OutputBlock::kOffset, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s lmq_fdac%d_v_0 OutOffs!", rule.Value(param).c_str(), nBoard));
    });
    rule.Apply(KzoParams::OutputBlock::kModulation, [&](const CKzoParam& param) {
        // The flag is inverted: a parameter of 0 gives "TRUE HS1OU_ModEn" on board 1, and any
        // other value gives FALSE.
        rule.Add(platform::Format(L"%s HS%dOU_ModEn", ParamInt(param) == 0 ? L"TRUE" : L"FALSE", nBoard));
    });
}

}  // namespace

// Looks for the two general inputs in the table first and picks the other kinds in the switch. An
// item of any other type adds no line.
void CForthCommandGenerator::GetConverterPropertyCommands(CKzoItem& item, CommandList& list)
{
    static const SAnalogInput kInputs[] = {
        {kItemADC1, L"ad1-src", L"MAD1_CH1", kPinADC1Output, &CForthCommandGenerator::GetADC1MuxInputWord},
        {kItemADC2, L"ad2-src", L"MAD2_CH2", kPinADC2Output, &CForthCommandGenerator::GetADC2MuxInputWord},
    };
    CPropertyRule rule(*this, item, list);
    const EKzoItemType eType = item.GetType();
    for (const SAnalogInput& input : kInputs) {
        if (input.eType == eType) {
            AppendAnalogInput(rule, input);
            return;
        }
    }
    switch (eType) {
    case kItemPllHSADC1:
        AppendHighSpeedInput(rule, L"HS1IN_", kPinPllHSADC1Input);
        return;
    case kItemPllHSADC2:
        AppendHighSpeedInput(rule, L"HS2IN_", kPinPllHSADC2Input);
        return;
    case kItemAmplifier:
        rule.Apply(KzoParams::Amplifier::kGain, [&](const CKzoParam& param) {
            if (ParamInt(param) == kAutoGain) {
                rule.Add(L"autogain on");
                return;
            }
            // Automatic gain is switched off before the fixed gain is set. A value of 3 gives
            // "autogain off" and then "3 a-src adgain!", while 10 gives only "autogain on".
            rule.Add(L"autogain off");
            rule.Add(platform::Format(L"%d a-src adgain!", ParamInt(param)));
        });
        return;
    case kItemAttenuator:
        // Follows the amplifier's pattern with its own words and marker: 4 gives only
        // "auto-outgain on", and 2 gives "auto-outgain off" and then "2 outgain!".
        rule.Apply(KzoParams::Attenuator::kGain, [&](const CKzoParam& param) {
            if (ParamInt(param) == kAutoOutGain) {
                rule.Add(L"auto-outgain on");
                return;
            }
            rule.Add(L"auto-outgain off");
            rule.Add(platform::Format(L"%d outgain!", ParamInt(param)));
        });
        return;
    case kItemMultiplier:
        AppendMultiplier(rule);
        return;
    case kItemInputBlock1:
        // The board number ends up as the digit inside the Forth words, such as Scope1-src, and
        // also selects i-src or i1-src for the multiplexer.
        AppendInputScopeBoard(rule, 1);
        return;
    case kItemInputBlock2:
        AppendInputScopeBoard(rule, 2);
        return;
    case kItemOutputBlock1:
        AppendOutputScopeBoard(rule, 1);
        return;
    case kItemOutputBlock2:
        AppendOutputScopeBoard(rule, 2);
        return;
    default:
        return;
    }
}
