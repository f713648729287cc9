// The property lines of the routing and digital blocks: signal switches, the signal-routing
// units, the status-bit excitation and the TTL bit outputs.

#include <cstdint>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/ForthPropertyRule.h"
#include "kzo/blocks/SAUItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "platform/Format.h"

using namespace forth_config;

namespace {

// Of the accepted values 0 to 2, this is the one that gets no enable line.
constexpr int32_t kSAUChannelDisabled = 1;
// A limit of 1 V is this many controller units; the full range is +-10 V.
constexpr double kSAULimitScale = 214748364.0;
// The first setting drives this bit and the next three follow it, so the settings cover bits 4 to
// 7.
constexpr int kTTLFirstOutputBit = 4;

// One line of a status-bit mode: set or clear one bit.
struct SStatusBitLine {
    bool bSet;
    int nBit;
};

// Runs inside the property rule, so a mode outside 0 to 15 adds no line but still has its modified
// flag cleared.
void AppendStatusBitMode(int32_t nMode, CommandList& list)
{
    // Modes 1 to 15; there is no mode that clears bit 22 alone.
    static const SStatusBitLine kModes[] = {
        {true, 18},  {false, 18}, {true, 19},  {false, 19}, {true, 20},  {false, 20}, {true, 21}, {false, 21},
        {true, 22},  {true, 23},  {false, 23}, {true, 17},  {false, 17}, {true, 16},  {false, 16},
    };
    // Mode 0 gives twelve lines: a clear for each bit from 16 to 23, then a zero for each of the
    // four i_ptgbitset numbers, in the order 2, 3, 0, 1.
    if (nMode == 0) {
        for (int nBit = 16; nBit <= 23; ++nBit)
            list.push_back(platform::Format(L"%d statbit-clr", nBit));
        for (int nPtg : {2, 3, 0, 1})
            list.push_back(platform::Format(L"0 %d i_ptgbitset", nPtg));
        return;
    }
    if (nMode < 1 || nMode > 15)
        return;
    // Mode 9 takes row 8 and sets bit 22; mode 10 sets bit 23. After that set modes are even
    // instead of odd, so the bit cannot be computed from the mode number.
    const SStatusBitLine& line = kModes[nMode - 1];
    const wchar_t* pszFormat = line.bSet ? L"%d statbit-set" : L"%d statbit-clr";
    list.push_back(platform::Format(pszFormat, line.nBit));
}

void AppendSAUCommands(CPropertyRule& rule, CSAUItem& unit)
{
    const int32_t nUnit = unit.GetSAUID();
    // Relies on the source ids being consecutive from kXScan to kController.
    for (int32_t nID = KzoParams::SAU::kXScan; nID <= KzoParams::SAU::kController; ++nID) {
        rule.Apply(nID, [&](const CKzoParam& param) {
            const int32_t nValue = ParamInt(param);
            // This leaves only the lambda; Apply still clears the flag and stores the parameter
            // back.
            if (nValue < 0 || nValue > 2)
                return;
            std::wstring strPattern;
            std::wstring strOperation;
            unit.GetSAUBitpatAndOperation(nID, strPattern, strOperation);
            rule.Add(platform::Format(L"%s SAU%d_0 %s", strPattern.c_str(), nUnit, strOperation.c_str()));
            // The operation line goes out before the enable. Values 0 and 2 thus give two lines,
            // value 1 only the first.
            if (nValue != kSAUChannelDisabled)
                rule.Add(platform::Format(L"%s SAU%d_0 niiac-en", strPattern.c_str(), nUnit));
        });
    }
    rule.Apply(KzoParams::SAU::kUpperLimit, [&](const CKzoParam& param) {
        // 10 V becomes 2147483640, just inside the 32-bit range; 11 V is held at 2147483647.
        rule.Add(platform::Format(L"%d SAU%d_0 niiac-uplim!", SaturatedInt32(ParamDouble(param) * kSAULimitScale), nUnit));
    });
    rule.Apply(KzoParams::SAU::kLowerLimit, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%d SAU%d_0 niiac-lolim!", SaturatedInt32(ParamDouble(param) * kSAULimitScale), nUnit));
    });
}

// Gathers the modified settings into one line. An unmodified setting does not touch the masks, so
// it adds nothing to their starting values.
void AppendTTLCommands(CPropertyRule& rule, int nDevice)
{
    uint32_t nValueMask = 0;
    uint32_t nKeepMask = 0xFFFFFFFFu;
    bool bAny = false;
    for (int32_t nID = KzoParams::TTLOut::kSetting1; nID <= KzoParams::TTLOut::kSetting4; ++nID) {
        // The |= always evaluates its right side; a short-circuiting || would skip the remaining
        // settings after the first modified one.
        bAny |= rule.Apply(nID, [&](const CKzoParam& param) {
            CForthCommandGenerator::UpdateBitOutMasks(
                ParamInt(param), kTTLFirstOutputBit + (nID - KzoParams::TTLOut::kSetting1), nValueMask, nKeepMask);
        });
    }
    if (bAny)
        rule.Add(platform::Format(L"EP2817-%d %d $%x bitout", nDevice, static_cast<int>(nValueMask), nKeepMask));
}

}  // namespace

// Picks the lines by item type. A type without a case of its own is treated as a switch.
void CForthCommandGenerator::GetRoutingPropertyCommands(CKzoItem& item, CommandList& list)
{
    CPropertyRule rule(*this, item, list);
    const EKzoItemType eType = item.GetType();
    switch (eType) {
    case kItemDigitalExcitation:
        // Writes straight to list, which is the same list the rule appends to, so the line order
        // holds.
        rule.Apply(KzoParams::DigitalExcitation::kStatusBitMode,
                   [&](const CKzoParam& param) { AppendStatusBitMode(ParamInt(param), list); });
        return;
    case kItemTTLOut0:
        AppendTTLCommands(rule, 0);
        return;
    case kItemTTLOut2:
        AppendTTLCommands(rule, 2);
        return;
    case kItemSAUUnit0:
    case kItemSAUUnit1:
    case kItemSAUUnit2:
    case kItemSAUUnit3:
    case kItemSAUUnit4:
    case kItemSAUUnit5:
    case kItemSAUUnit6:
    case kItemSAUUnit7:
        // If the cast fails, no parameter is read and the modified flags stay set.
        if (auto* pUnit = dynamic_cast<CSAUItem*>(&item))
            AppendSAUCommands(rule, *pUnit);
        return;
    default:
        // The switches.
        rule.Apply(KzoParams::Switch::kPosition, [&](const CKzoParam& param) {
            // An empty word gives no line, yet the parameter still counts as sent.
            std::wstring strWord = GetSwitchSelectWord(ParamInt(param), eType);
            if (!strWord.empty())
                rule.Add(std::move(strWord));
        });
        return;
    }
}
