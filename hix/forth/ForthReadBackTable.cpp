// The fixed queries that read a front-end or PI controller property back from the controller,
// keyed "%d_%d" by item type and property id. Each prints one value, or the pair the property
// belongs to; the controller words keep their letter case exactly.

#include <initializer_list>
#include <string>
#include <utility>

#include "hix/forth/ForthCommandGenerator.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoKinds.h"
#include "platform/Format.h"

namespace {

// The switch-unit sources of an amplifier, all read back as their inversion and channel pair.
namespace AmpParams = KzoParams::DACHVAmp;
// All eight ids get the same query text for one amplifier, so the reply alone does not tell which
// of them was asked for.
constexpr int32_t kDACHVSources[] = {AmpParams::kXScan,       AmpParams::kYScan,      AmpParams::kZScan,
                                     AmpParams::kZModulation, AmpParams::kController, AmpParams::kAuxPI,
                                     AmpParams::kCordicX,     AmpParams::kCordicY};

// One row for addAll: the property id before the block's offset is added, and the query sent word
// for word, without formatting.
struct SQuery {
    int32_t nProperty;
    const wchar_t* pszQuery;
};

}  // namespace

// Refills m_mapReadBack from nothing. Single items come from literal rows, numbered kinds from
// loops that put the number into the words. A property without a row simply has no key, so a
// lookup has to expect a miss.
void CForthCommandGenerator::BuildReadBackMap()
{
    // Without this a second call would keep keys that the new fill no longer writes.
    m_mapReadBack.clear();
    // Assigning through the index means that the last query added under a key wins, unlike the
    // routing maps, where the first one stays. Type 12 with property 3 is stored as "12_3", and a
    // lookup must build exactly that text.
    const auto add = [this](EKzoItemType eType, int32_t nProperty, std::wstring strQuery) {
        m_mapReadBack[platform::Format(L"%d_%d", eType, nProperty)] = std::move(strQuery);
    };
    // The offset moves a block's ids to where a larger item keeps them: with an offset of 100, row
    // id 3 is stored under 103. Items that own the block directly pass 0.
    const auto addAll = [&](EKzoItemType eType, int32_t nOffset, std::initializer_list<SQuery> queries) {
        for (const SQuery& query : queries)
            add(eType, nOffset + query.nProperty, query.pszQuery);
    };

    // Lock-ins, and the PLL item's lock-in.
    namespace Lockin = KzoParams::LmqLockin;
    addAll(kItemLmqLockin1, 0,
           {{Lockin::kISource, L"i-src chansp@ fe."}, {Lockin::kQSource, L"q-src chansp@ fe."},
            {Lockin::kHarmonicFactor, L"PLLPaccChan PhaseAcc1 pacc-syncfact@ fe."}});
    // The property ids are those of the first lock-in; only the item type in the key and the words
    // (i1-src, q1-src, Rec1PaccChan) differ.
    addAll(kItemLmqLockin2, 0,
           {{Lockin::kISource, L"i1-src chansp@ fe."}, {Lockin::kQSource, L"q1-src chansp@ fe."},
            {Lockin::kHarmonicFactor, L"Rec1PaccChan PhaseAcc1 pacc-syncfact@ fe."}});
    // These are the same words as for the first lock-in, so both items read the same controller
    // state under different keys.
    addAll(kItemLmqPLL, CLmqPLLItem::GetLockinParamIdOffset(kItemLmqPLL),
           {{Lockin::kISource, L"i-src chansp@ fe."}, {Lockin::kQSource, L"q-src chansp@ fe."},
            {Lockin::kHarmonicFactor, L"PLLPaccChan PhaseAcc1 pacc-syncfact@ fe."}});

    // High-speed outputs.
    for (const EKzoItemType eType : KzoKindList(kKindHighSpeedOutput)) {
        // The offset depends on the item type, so it is fetched anew for each output.
        const int32_t nOffset = CLmqPLLItem::GetChDriveParamIdOffset(eType);
        const int n = KzoKindNumber(eType, kKindHighSpeedOutput);
        namespace Drive = KzoParams::CHDrive;
        // Four properties share one query. Both values are put on the Forth stack before anything
        // is printed, so the channels come out first and the inversion second.
        for (int32_t nProperty : {Drive::kInputA, Drive::kInputB, Drive::kDriveMode, Drive::kInputC})
            add(eType, nOffset + nProperty,
                platform::Format(L"FDAC%dSAU niiac-inv@ FDAC%dSAU niiac-chans@ . .", n, n));
        add(eType, nOffset + Drive::kDriveDivider, platform::Format(L"fdac%d_atten atten@ .", n));
        add(eType, nOffset + Drive::kAmplitudeDivider, platform::Format(L"fdac%d_ampatten atten@ .", n));
        add(eType, nOffset + Drive::kUpperLimit, platform::Format(L"FDAC%dSAU niiac-uplim@ .", n));
        add(eType, nOffset + Drive::kLowerLimit, platform::Format(L"FDAC%dSAU niiac-lolim@ .", n));
    }

    // Analog inputs: two high-speed, two low-speed, each numbered 1 and 2 in its words.
    namespace Input = KzoParams::CHInput;
    // Only inputs 1 and 2 get a coupling query; asking for the coupling of input 3 or 4 finds no
    // key.
    add(kItemCHInput1, Input::kCoupling, L"HS1Fltr@ .");
    add(kItemCHInput2, Input::kCoupling, L"HS2Fltr@ .");
    add(kItemCHInput1, Input::kGain, L"HS1Gain adgain@ .");
    add(kItemCHInput2, Input::kGain, L"HS2Gain adgain@ .");
    add(kItemCHInput3, Input::kGain, L"LS1Gain adgain@ .");
    add(kItemCHInput4, Input::kGain, L"LS2Gain adgain@ .");

    // PI controllers.
    namespace ZPI = KzoParams::ZPIController;
    namespace PI = KzoParams::PIController;
    namespace Kelvin = KzoParams::KelvinPIController;
    namespace Aux = KzoParams::AuxPIController;
    namespace DissPLL = KzoParams::DissPLLPI;
    // Either bound, and the tip control too, reads the whole limit pair, because pi-lim@ is
    // followed by two prints.
    addAll(kItemZPIController, 0,
           {{ZPI::kLowerBoundOld, L"topoPI pi-lim@ fe. fe."}, {ZPI::kUpperBoundOld, L"topoPI pi-lim@ fe. fe."},
            {ZPI::kInputPerOutput, L"topoPI pi-k@ fe."}, {ZPI::kTimeConstant, L"topoPI Pi-itc@ fe."},
            {ZPI::kProportionalGain, L"topoPI Pi-P@ fe."}, {ZPI::kIntegralGain, L"topoPI pi-I@ fe."},
            {ZPI::kTipControl, L"TopoPI Pi-lim@ fe. fe."}});
    addAll(kItemKelvinPIController, 0,
           {{Kelvin::kLowerBoundOld, L"kelvinPI pi-lim@ fe. fe."},
            {Kelvin::kUpperBoundOld, L"kelvinPI pi-lim@ fe. fe."},
            {PI::kInputPerOutput, L"kelvinPI pi-k@ fe."}, {PI::kTimeConstant, L"kelvinPI Pi-itc@ fe."},
            {PI::kProportionalGain, L"kelvinPI Pi-P@ fe."}, {PI::kIntegralGain, L"kelvinPI Pi-I@ fe."},
            {PI::kTipControl, L"kelvinPI Pi-lim@ fe. fe."}});
    // There are no bound rows here; the limit pair is reached through the tip control id alone.
    addAll(kItemAuxPIController, 0,
           {{Aux::kInputPerOutput, L"AuxPI pi-k@ fe."}, {Aux::kTimeConstant, L"AuxPI Pi-itc@ fe."},
            {Aux::kProportionalGain, L"AuxPI Pi-P@ fe."}, {Aux::kIntegralGain, L"AuxPI Pi-I@ fe."},
            {Aux::kTipControl, L"AuxPI Pi-lim@ fe. fe."}});
    // The list is named because it is used twice, for the stand-alone controller and for the PLL
    // item. Its backing array lives only as long as this local variable, so it must not be kept
    // beyond the function.
    const std::initializer_list<SQuery> kDissPI = {
        {DissPLL::kLowerBound, L"disspi pi-lim@ fe. fe."}, {DissPLL::kUpperBound, L"disspi pi-lim@ fe. fe."},
        {PI::kInputPerOutput, L"disspi pi-k@ fe."},        {PI::kTimeConstant, L"disspi Pi-itc@ fe."},
        {PI::kProportionalGain, L"disspi Pi-P@ fe."},      {PI::kIntegralGain, L"disspi Pi-I@ fe."},
        {PI::kTipControl, L"disspi Pi-lim@ fe. fe."}};
    const std::initializer_list<SQuery> kPllPI = {
        {DissPLL::kLowerBound, L"pllpi pi-lim@ fe. fe."}, {DissPLL::kUpperBound, L"pllpi pi-lim@ fe. fe."},
        {PI::kInputPerOutput, L"pllpi pi-k@ fe."},        {PI::kTimeConstant, L"pllpi Pi-itc@ fe."},
        {PI::kProportionalGain, L"pllpi Pi-P@ fe."},      {PI::kIntegralGain, L"pllpi Pi-I@ fe."},
        {PI::kTipControl, L"pllpi Pi-lim@ fe. fe."}};
    addAll(kItemDissPIControl, 0, kDissPI);
    addAll(kItemPLLPIControl, 0, kPllPI);

    // High-voltage amplifiers.
    for (const EKzoItemType eType : KzoKindList(kKindDACHVAmp)) {
        // The controller counts its amplifiers from 0.
        const int n = KzoKindNumber(eType, kKindDACHVAmp) - 1;
        // With n already lowered by one, amplifier 1 is asked as SAU0_0.
        for (int32_t nProperty : kDACHVSources)
            add(eType, nProperty, platform::Format(L"SAU%d_0 niiac-inv@ SAU%d_0 niiac-chans@ . .", n, n));
        add(eType, AmpParams::kOutputLimit, platform::Format(L"SAU%d_0 niiac-scale@ .", n));
        // The gain is read with the plain floating-point fetch f@, as a variable and not as a
        // property of the switch unit.
        add(eType, AmpParams::kFullScale, platform::Format(L"DACHVAmp%d_Gain f@ fe.", n));
        add(eType, AmpParams::kHalfRange, platform::Format(L"SAU%d_0 niiac-folded-positive? .", n));
    }

    // The PLL item's own PI controllers.
    addAll(kItemLmqPLL, CLmqPLLItem::GetDissPIParamIdOffset(kItemLmqPLL), kDissPI);
    // Both lists use the same PI ids for gain and time constant, so under the one PLL item type
    // only the two different offsets keep their keys apart.
    addAll(kItemLmqPLL, CLmqPLLItem::GetPLLPIParamIdOffset(kItemLmqPLL), kPllPI);
}
