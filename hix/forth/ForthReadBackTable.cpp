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
constexpr int32_t kDACHVSources[] = {AmpParams::kXScan,       AmpParams::kYScan,      AmpParams::kZScan,
                                     AmpParams::kZModulation, AmpParams::kController, AmpParams::kAuxPI,
                                     AmpParams::kCordicX,     AmpParams::kCordicY};

struct SQuery {
    int32_t nProperty;
    const wchar_t* pszQuery;
};

}  // namespace

void CForthCommandGenerator::BuildReadBackMap()
{
    m_mapReadBack.clear();
    const auto add = [this](EKzoItemType eType, int32_t nProperty, std::wstring strQuery) {
        m_mapReadBack[platform::Format(L"%d_%d", eType, nProperty)] = std::move(strQuery);
    };
    const auto addAll = [&](EKzoItemType eType, int32_t nOffset, std::initializer_list<SQuery> queries) {
        for (const SQuery& query : queries)
            add(eType, nOffset + query.nProperty, query.pszQuery);
    };

    // Lock-ins, and the PLL item's lock-in.
    addAll(kItemLmqLockin1, 0,
           {{104, L"i-src chansp@ fe."}, {105, L"q-src chansp@ fe."},
            {102, L"PLLPaccChan PhaseAcc1 pacc-syncfact@ fe."}});
    addAll(kItemLmqLockin2, 0,
           {{104, L"i1-src chansp@ fe."}, {105, L"q1-src chansp@ fe."},
            {102, L"Rec1PaccChan PhaseAcc1 pacc-syncfact@ fe."}});
    addAll(kItemLmqPLL, CLmqPLLItem::GetLockinParamIdOffset(kItemLmqPLL),
           {{104, L"i-src chansp@ fe."}, {105, L"q-src chansp@ fe."},
            {102, L"PLLPaccChan PhaseAcc1 pacc-syncfact@ fe."}});

    // High-speed outputs.
    for (const EKzoItemType eType : KzoKindList(kKindHighSpeedOutput)) {
        const int32_t nOffset = CLmqPLLItem::GetChDriveParamIdOffset(eType);
        const int n = KzoKindNumber(eType, kKindHighSpeedOutput);
        namespace Drive = KzoParams::CHDrive;
        for (int32_t nProperty : {Drive::kInputA, Drive::kInputB, Drive::kDriveMode, Drive::kInputC})
            add(eType, nOffset + nProperty,
                platform::Format(L"FDAC%dSAU niiac-inv@ FDAC%dSAU niiac-chans@ . .", n, n));
        add(eType, nOffset + Drive::kDriveDivider, platform::Format(L"fdac%d_atten atten@ .", n));
        add(eType, nOffset + Drive::kAmplitudeDivider, platform::Format(L"fdac%d_ampatten atten@ .", n));
        add(eType, nOffset + Drive::kUpperLimit, platform::Format(L"FDAC%dSAU niiac-uplim@ .", n));
        add(eType, nOffset + Drive::kLowerLimit, platform::Format(L"FDAC%dSAU niiac-lolim@ .", n));
    }

    // Analog inputs: two high-speed, two low-speed, each numbered 1 and 2 in its words.
    add(kItemCHInput1, 105, L"HS1Fltr@ .");
    add(kItemCHInput2, 105, L"HS2Fltr@ .");
    add(kItemCHInput1, 101, L"HS1Gain adgain@ .");
    add(kItemCHInput2, 101, L"HS2Gain adgain@ .");
    add(kItemCHInput3, 101, L"LS1Gain adgain@ .");
    add(kItemCHInput4, 101, L"LS2Gain adgain@ .");

    // PI controllers.
    addAll(kItemZPIController, 0,
           {{101, L"topoPI pi-lim@ fe. fe."}, {102, L"topoPI pi-lim@ fe. fe."}, {103, L"topoPI pi-k@ fe."},
            {104, L"topoPI Pi-itc@ fe."}, {110, L"topoPI Pi-P@ fe."}, {111, L"topoPI pi-I@ fe."},
            {113, L"TopoPI Pi-lim@ fe. fe."}});
    addAll(kItemKelvinPIController, 0,
           {{101, L"kelvinPI pi-lim@ fe. fe."}, {102, L"kelvinPI pi-lim@ fe. fe."}, {103, L"kelvinPI pi-k@ fe."},
            {104, L"kelvinPI Pi-itc@ fe."}, {112, L"kelvinPI Pi-P@ fe."}, {113, L"kelvinPI Pi-I@ fe."},
            {114, L"kelvinPI Pi-lim@ fe. fe."}});
    addAll(kItemAuxPIController, 0,
           {{103, L"AuxPI pi-k@ fe."}, {104, L"AuxPI Pi-itc@ fe."}, {105, L"AuxPI Pi-P@ fe."},
            {106, L"AuxPI Pi-I@ fe."}, {107, L"AuxPI Pi-lim@ fe. fe."}});
    const std::initializer_list<SQuery> kDissPI = {
        {101, L"disspi pi-lim@ fe. fe."}, {102, L"disspi pi-lim@ fe. fe."}, {103, L"disspi pi-k@ fe."},
        {104, L"disspi Pi-itc@ fe."},     {112, L"disspi Pi-P@ fe."},       {113, L"disspi Pi-I@ fe."},
        {114, L"disspi Pi-lim@ fe. fe."}};
    const std::initializer_list<SQuery> kPllPI = {
        {101, L"pllpi pi-lim@ fe. fe."}, {102, L"pllpi pi-lim@ fe. fe."}, {103, L"pllpi pi-k@ fe."},
        {104, L"pllpi Pi-itc@ fe."},     {112, L"pllpi Pi-P@ fe."},       {113, L"pllpi Pi-I@ fe."},
        {114, L"pllpi Pi-lim@ fe. fe."}};
    addAll(kItemDissPIControl, 0, kDissPI);
    addAll(kItemPLLPIControl, 0, kPllPI);

    // High-voltage amplifiers.
    for (const EKzoItemType eType : KzoKindList(kKindDACHVAmp)) {
        // The controller counts its amplifiers from 0.
        const int n = KzoKindNumber(eType, kKindDACHVAmp) - 1;
        for (int32_t nProperty : kDACHVSources)
            add(eType, nProperty, platform::Format(L"SAU%d_0 niiac-inv@ SAU%d_0 niiac-chans@ . .", n, n));
        add(eType, 106, platform::Format(L"SAU%d_0 niiac-scale@ .", n));
        add(eType, 109, platform::Format(L"DACHVAmp%d_Gain f@ fe.", n));
        add(eType, 113, platform::Format(L"SAU%d_0 niiac-folded-positive? .", n));
    }

    // The PLL item's own PI controllers.
    addAll(kItemLmqPLL, CLmqPLLItem::GetDissPIParamIdOffset(kItemLmqPLL), kDissPI);
    addAll(kItemLmqPLL, CLmqPLLItem::GetPLLPIParamIdOffset(kItemLmqPLL), kPllPI);
}
