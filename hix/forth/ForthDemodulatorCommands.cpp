// The property lines of the demodulating blocks: the three lock-ins, the PLL and its lock-in mode,
// the PLL module's phase accumulators, phase shifter, lock guard, cross coupling and drive.

#include <cstdint>
#include <iterator>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/ForthPropertyRule.h"
#include "hix/forth/GeneratorCommon.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "platform/Format.h"

using namespace forth_config;

namespace {

using GeneratorCommon::kParamPinChannelSpan;
using GeneratorCommon::kParamPinPhysPerVolt;

// One lock-in demodulator: its instance number, the source names of its outputs and their pins.
struct SLockinInstance {
    // The key that GetDemodulatorPropertyCommands compares with the item's type. The search stops
    // at the first match, so a second row with the same type would have no effect.
    EKzoItemType eType;
    // Selects the receiver in two places: as the number before myfpgarecid in the filter line, and
    // inside the mixer word, which becomes mix0-2*, mix1-2* or mix2-2*.
    int nInstance;
    const wchar_t* pszSources[4];   // p, a, i, q
    // Kept in step with pszSources. A swapped entry would send the set point and scale of one
    // output to the source of another.
    EKzoPinType ePins[4];
};

// The sources of instance 0 have no number, so its words are the same ones that AppendPLL and
// AppendPllLockinMode write. A renamed source has to change there too.
const SLockinInstance kLockins[] = {
    {kItemLockin8101, 0, {L"p", L"a", L"i", L"q"},
     {kPinLockin8101PhaseOut, kPinLockin8101AmplitudeOut, kPinLockin8101SignalOut, kPinLockin8101Output}},
    {kItemLockin8627, 1, {L"p1", L"a1", L"i1", L"q1"},
     {kPinLockin8627PhaseOut, kPinLockin8627AmplitudeOut, kPinLockin8627SignalOut, kPinLockin8627Output}},
    {kItemLockin8369, 2, {L"p2", L"a2", L"i2", L"q2"},
     {kPinLockin8369PhaseOut, kPinLockin8369AmplitudeOut, kPinLockin8369SignalOut, kPinLockin8369Output}},
};

// An output pin's set point ("chansp!") and scale ("Phys/Vout!") under the source's name.
void AppendOutputPin(CPropertyRule& rule, EKzoPinType ePin, const wchar_t* pszSource)
{
    // For the source "a1" this gives "<value> a1-src chansp!"; the value stands first because
    // Forth words take their operands from the stack.
    rule.Apply(ePin, kParamPinChannelSpan, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s-src chansp!", rule.Value(param).c_str(), pszSource));
    });
    rule.Apply(ePin, kParamPinPhysPerVolt, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s-src Phys/Vout!", rule.Value(param).c_str(), pszSource));
    });
}

// The receiver filter of a demodulator instance; an index without a name gives no line.
void AppendRecFilter(CPropertyRule& rule, int32_t nID, int nInstance)
{
    rule.Apply(nID, [&](const CKzoParam& param) {
        // The property holds an index, not a frequency; GetRecFilterName turns it into the
        // controller's name for the filter.
        const std::wstring strName = CForthCommandGenerator::GetRecFilterName(ParamInt(param));
        if (!strName.empty())
            rule.Add(platform::Format(L"%s %d myfpgarecid load-recfilter", strName.c_str(), nInstance));
    });
}

// Sends the filter, the two offsets and the mixer setting first and the four output pins last. For
// instance 1 with the mixer flag set, the mixer line reads "1 myfpgarecid mix1-2*".
void AppendLockin(CPropertyRule& rule, const SLockinInstance& lockin)
{
    AppendRecFilter(rule, KzoParams::Lockin::kReceiverFilter, lockin.nInstance);
    rule.Apply(KzoParams::Lockin::kIOffset, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s-src chansp!", rule.Value(param).c_str(), lockin.pszSources[2]));
    });
    rule.Apply(KzoParams::Lockin::kQOffset, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s-src chansp!", rule.Value(param).c_str(), lockin.pszSources[3]));
    });
    rule.Apply(KzoParams::Lockin::kMixer2x, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%d myfpgarecid mix%d-2*", ParamFlag(param) ? 1 : 0, lockin.nInstance));
    });
    // The loop is bounded by ePins, while pszSources is indexed with the same i, so both arrays
    // need the same length.
    for (size_t i = 0; i < std::size(lockin.ePins); ++i)
        AppendOutputPin(rule, lockin.ePins[i], lockin.pszSources[i]);
}

// The order of the lines is the order of the calls below, which is why the rows are split into
// several tables: the limits, the sign word and the pairs of lines do not fit the one-parameter
// form of SValueRow and have to come in between.
void AppendPLL(CPropertyRule& rule)
{
    // The PLL works on receiver 0, as does the first lock-in, so the source names below are the
    // ones without a number.
    AppendRecFilter(rule, KzoParams::PLL::kReceiverFilter, 0);
    static const SValueRow kFirst[] = {
        {kItemParam, KzoParams::PLL::kIOffset, EValueText::Value, L"%s i-src chansp!"},
        {kItemParam, KzoParams::PLL::kQOffset, EValueText::Value, L"%s q-src chansp!"},
        {kItemParam, KzoParams::PLL::kMixer2x, EValueText::Flag, L"%d myfpgarecid mix0-2*"},
    };
    rule.Rows(kFirst);
    // One changed factor gives two lines: the factor is stored for channel 2 and pacc-set follows
    // it. With an unchanged factor neither is sent, unlike in the lock-in mode, where pacc-set
    // goes out at each call.
    rule.Apply(KzoParams::PLL::kSynchronisationFactor, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s 2 PhaseAcc1 pacc-syncfact!", rule.Value(param).c_str()));
        rule.Add(L"PhaseAcc1 pacc-set");
    });
    static const SValueRow kSecond[] = {
        {kItemParam, KzoParams::PLL::kPhase, EValueText::Value, L"%s PLLPhase ctrl-set"},
        {kItemParam, KzoParams::PLL::kFrequency, EValueText::Value, L"%s SetFreq"},
        {kItemParam, KzoParams::PLL::kAmplitudeSetpoint, EValueText::Value, L"%s SetAmpCtrlSP"},
    };
    rule.Rows(kSecond);
    // Lower and upper limit travel in one line, so a change of either sends both. The third id
    // just selects between pi-lim! and pi-limrel!.
    rule.LimitPair(KzoParams::PLL::kAmplitudeLowerLimit, KzoParams::PLL::kAmplitudeUpperLimit,
                   KzoParams::PLL::kAmplitudeLimitsRelative, L"dissPI");
    rule.LimitPair(KzoParams::PLL::kFrequencyLowerLimit, KzoParams::PLL::kFrequencyUpperLimit,
                   KzoParams::PLL::kFrequencyLimitsRelative, L"PllPI");
    static const SValueRow kThird[] = {
        {kItemParam, KzoParams::PLL::kAmplitudeGain, EValueText::Value, L"%s dissPI pi-k!"},
        {kItemParam, KzoParams::PLL::kFrequencyGain, EValueText::Value, L"%s PllPI pi-k!"},
        {kItemParam, KzoParams::PLL::kAmplitudeTimeConstant, EValueText::Value, L"%s dissPI pi-itc!"},
    };
    rule.Rows(kThird);
    // The sign word: 0 gives ">cs" here.
    rule.Apply(KzoParams::PLL::kPositiveSign,
               [&](const CKzoParam& param) { rule.Add(ParamInt(param) == 0 ? L">cs" : L">ce"); });
    rule.Row(KzoParams::PLL::kFrequencyTimeConstant, EValueText::Value, L"%s PllPI pi-itc!");
    // The value picks the word that follows the controller's name, for example 2 gives "PllPI
    // pi-reset".
    rule.Action(KzoParams::PLL::kFrequencyController, L"PllPI");
    // These rows name a pin type instead of kItemParam, so CPropertyRule::Read takes the value
    // from the pin and not from the item. Three of the four outputs follow the pattern of
    // AppendOutputPin; the frequency output differs in its set point word, so the rows are written
    // out.
    static const SValueRow kPins[] = {
        {kPinPLLOutput48, 100, EValueText::Value, L"%s d-src chansp!"},
        {kPinPLLOutput48, 101, EValueText::Value, L"%s d-src Phys/Vout!"},
        // The frequency output's set point is the frequency offset.
        {kPinPLLOutput50, 100, EValueText::Value, L"%s SetFreqO"},
        {kPinPLLOutput50, 101, EValueText::Value, L"%s f-src Phys/Vout!"},
        {kPinPLLOutput52, 100, EValueText::Value, L"%s a-src chansp!"},
        {kPinPLLOutput52, 101, EValueText::Value, L"%s a-src Phys/Vout!"},
        {kPinPLLOutput54, 100, EValueText::Value, L"%s p-src chansp!"},
        {kPinPLLOutput54, 101, EValueText::Value, L"%s p-src Phys/Vout!"},
    };
    rule.Rows(kPins);
}

// Shares the controllers and source names with AppendPLL but uses accumulator channel 1 instead of
// 2 for the synchronisation factor. A changed factor must be in the text before pacc-set, which is
// why it sits in the first table.
void AppendPllLockinMode(CPropertyRule& rule)
{
    AppendRecFilter(rule, KzoParams::PllLockinMode::kReceiverFilter, 0);
    static const SValueRow kFirst[] = {
        {kItemParam, KzoParams::PllLockinMode::kIOffset, EValueText::Value, L"%s i-src chansp!"},
        {kItemParam, KzoParams::PllLockinMode::kQOffset, EValueText::Value, L"%s q-src chansp!"},
        {kItemParam, KzoParams::PllLockinMode::kMixer2x, EValueText::Flag, L"%d myfpgarecid mix0-2*"},
        {kItemParam, KzoParams::PllLockinMode::kSynchronisationFactor, EValueText::Value,
         L"%s 1 PhaseAcc1 pacc-syncfact!"},
        {kItemParam, KzoParams::PllLockinMode::kFrequency, EValueText::Value, L"%s SetFreq"},
    };
    rule.Rows(kFirst);
    // The accumulator settings are applied again at every configuration.
    rule.Add(L"PhaseAcc1 pacc-set");
    // Sent after pacc-set, as in AppendPhaseAccumulator; the phase goes through its own control
    // word and not through the accumulator.
    rule.Row(KzoParams::PllLockinMode::kPhase, EValueText::Value, L"%s PLLPhase ctrl-set");
    // The sign word: 0 gives ">ce" here.
    rule.Apply(KzoParams::PllLockinMode::kExcitation, [&](const CKzoParam& param) {
        // The item type is passed along because the same number stands for different words in
        // different blocks: 0 is ">ce" here and ">cs" in AppendPLL.
        std::wstring strWord = CForthCommandGenerator::GetSwitchSelectWord(ParamInt(param), kItemPllLockinMode);
        if (!strWord.empty())
            rule.Add(std::move(strWord));
    });
    // The set point is written straight into dissPI here, whereas AppendPLL uses the word
    // SetAmpCtrlSP.
    rule.Row(KzoParams::PllLockinMode::kAmplitudeSetpoint, EValueText::Value, L"%s dissPI pi-sp ctrl-set");
    rule.LimitPair(KzoParams::PllLockinMode::kAmplitudeLowerLimit, KzoParams::PllLockinMode::kAmplitudeUpperLimit,
                   KzoParams::PllLockinMode::kAmplitudeLimitsRelative, L"dissPI");
    static const SValueRow kSecond[] = {
        {kItemParam, KzoParams::PllLockinMode::kAmplitudeGain, EValueText::Value, L"%s dissPI pi-k!"},
        {kItemParam, KzoParams::PllLockinMode::kAmplitudeTimeConstant, EValueText::Value, L"%s dissPI pi-itc!"},
        {kItemParam, KzoParams::PllLockinMode::kDrive, EValueText::Value, L"%s SetDrive"},
    };
    rule.Rows(kSecond);
    // The pins come last. The set points of "i" and "q" use the same words as the offsets in the
    // first table, so with both changed the pin's value is the later one.
    AppendOutputPin(rule, kPinPllLockinModePhaseOut, L"p");
    AppendOutputPin(rule, kPinPllLockinModeAmplitudeOut, L"a");
    AppendOutputPin(rule, kPinPllLockinModeInPhaseOut, L"i");
    AppendOutputPin(rule, kPinPllLockinModeQuadratureOut, L"q");
    AppendOutputPin(rule, kPinPllLockinModeDissipationOut, L"d");
}

// A phase accumulator of the PLL module: its channel word and its phase control.
struct SPhaseAccumulator {
    EKzoItemType eType;
    // Inserted as it stands in front of PhaseAcc1, so it may be a controller word or a plain
    // number such as the "4" of the last row.
    const wchar_t* pszChannel;
    // The control that receives the phase through ctrl-set, apart from the accumulator channel.
    const wchar_t* pszPhase;
};

// Searched after kLockins by GetDemodulatorPropertyCommands. A type added here needs no case in
// the switch, but has to be of the kind that the dispatch sends to that method.
const SPhaseAccumulator kAccumulators[] = {
    {kItemPllNCO8243, L"PLLPaccChan", L"PLLPhase"},
    {kItemPllNCO8419, L"ProbeDrivePaccChan", L"ProbeDrivePhase"},
    {kItemPllNCO8423, L"BiasPaccChan", L"BiasPhase"},
    {kItemReceiverPhase8431, L"Rec1PaccChan", L"Rec1Phase"},
    {kItemReceiverPhase8443, L"4", L"Rec2Phase"},
};

void AppendPhaseAccumulator(CPropertyRule& rule, const SPhaseAccumulator& accumulator)
{
    // The PLL's own accumulator also moves the frequency; its flag is cleared with the offset.
    if (accumulator.eType == kItemPllNCO8243) {
        // Modified() reads the offset and leaves its flag set, so the pacc-foffs! line further
        // down still finds the change. One new offset on this accumulator therefore gives two
        // lines, SetFreq first.
        if (const std::optional<CKzoParam> offset = rule.Modified(KzoParams::PhaseAccumulator::kFrequencyOffset))
            rule.Add(platform::Format(L"%s SetFreq", rule.Value(*offset).c_str()));
    }
    rule.Apply(KzoParams::PhaseAccumulator::kSynchronisationFactor, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s PhaseAcc1 pacc-syncfact!", rule.Value(param).c_str(), accumulator.pszChannel));
    });
    rule.Apply(KzoParams::PhaseAccumulator::kFrequencyOffset, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s PhaseAcc1 pacc-foffs!", rule.Value(param).c_str(), accumulator.pszChannel));
    });
    // Sent even if neither factor nor offset has changed, and placed after both so that it covers
    // the values just stored.
    rule.Add(L"PhaseAcc1 pacc-set");
    rule.Apply(KzoParams::PhaseAccumulator::kPhase, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s ctrl-set", rule.Value(param).c_str(), accumulator.pszPhase));
    });
}

}  // namespace

// Turns the changed properties of one demodulating block into controller lines. The two tables are
// searched first, as their types share one routine each; the remaining types are handled in the
// switch. A type found in neither place adds nothing to the list.
void CForthCommandGenerator::GetDemodulatorPropertyCommands(CKzoItem& item, CommandList& list)
{
    CPropertyRule rule(*this, item, list);
    const EKzoItemType eType = item.GetType();
    for (const SLockinInstance& lockin : kLockins) {
        if (lockin.eType == eType) {
            AppendLockin(rule, lockin);
            return;
        }
    }
    for (const SPhaseAccumulator& accumulator : kAccumulators) {
        if (accumulator.eType == eType) {
            AppendPhaseAccumulator(rule, accumulator);
            return;
        }
    }
    switch (eType) {
    case kItemPLL:
        AppendPLL(rule);
        return;
    case kItemPllLockinMode:
        AppendPllLockinMode(rule);
        return;
    case kItemPllPhaseShifter: {
        // Each row is independent: a parameter that has not changed gives no line, and the others
        // still go out in table order.
        static const SValueRow kRows[] = {
            {kItemParam, KzoParams::PllPhaseShifter::kPhase, EValueText::Value, L"%s ps-ph-set"},
            {kItemParam, KzoParams::PllPhaseShifter::kQGain, EValueText::Value, L"%s QGain!"},
        };
        rule.Rows(kRows);
        return;
    }
    // The last row is a flag and therefore has %d in its format; the others are value texts and
    // have %s. Rows() chooses the argument's type by the third column, so the two must agree.
    case kItemPLLLockGuard: {
        static const SValueRow kRows[] = {
            {kItemParam, KzoParams::PLLLockGuard::kProtectionValue, EValueText::Value, L"%s prot-val!"},
            {kItemParam, KzoParams::PLLLockGuard::kUnlockAngle, EValueText::Value, L"%s unlock-angle!"},
            {kItemParam, KzoParams::PLLLockGuard::kMaxPhaseSlope, EValueText::Value, L"%s lg-maxphaseslope!"},
            {kItemParam, KzoParams::PLLLockGuard::kAmplitudeRatio, EValueText::Value, L"%s lg-ampratio!"},
            {kItemParam, KzoParams::PLLLockGuard::kFreezeAfterUnlock, EValueText::Flag, L"%d freeze-after-unlock"},
        };
        rule.Rows(kRows);
        return;
    }
    case kItemCrossCoupling:
        rule.Row(KzoParams::CrossCoupling::kCrossCoupling, EValueText::Value, L"%s SetChanCross");
        return;
    // Uses the same SetDrive word as the drive row of the lock-in mode.
    case kItemAmpDAC:
        rule.Row(KzoParams::AmpDAC::kDrive, EValueText::Value, L"%s SetDrive");
        return;
    default:
        return;
    }
}
