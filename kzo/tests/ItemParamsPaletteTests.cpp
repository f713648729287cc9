// The named parameter ids against the delivered palette: every constant of kzo/model/ItemParams.h
// is an id that each kind of its namespace has, under the name the constant is made from.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/PaletteItem.h"

namespace {

// How a constant stands to the palette: named after its palette name, named by what the code does
// with an id whose palette name says otherwise (the comment gives the palette's name), or an id the
// palette does not carry for its kinds.
enum class EParamPaletteName { Own, Other, Absent };

// ParamsReadHeader fills one of these for each constant line of the header, and
// ParamsExpectPaletteName compares it with the descriptor that the palette has under the same id.
struct SNamedParam {
    std::string strNamespace;
    std::string strName;   // without the leading k
    int32_t nID = 0;
    EParamPaletteName eName = EParamPaletteName::Own;
    std::string strPaletteName;   // for Other, as the comment writes it
};

// The constants as the header writes them, one "inline constexpr int32_t kName = id;" a line,
// inside "namespace Kind {", followed by // palette: "Name" or // not in the palette where the
// constant is not named after its palette name.
std::vector<SNamedParam> ParamsReadHeader(const std::filesystem::path& header)
{
    // A header that cannot be opened is not reported here: the loop does not run and the result is
    // empty, which the test catches by demanding a minimum count.
    std::ifstream in(header);
    std::vector<SNamedParam> params;
    // Closing braces are not tracked. A namespace stays current until the next matching line
    // replaces it, so an outer one is overwritten by the first inner one. Both patterns are
    // anchored, so an indented line is not seen.
    const std::regex open(R"(^namespace (\w+) \{)");
    // The trailing group is optional and the pattern is not tied to the line's end, so a constant
    // with some other remark behind it still counts as named after its palette name.
    const std::regex constant(
        R"re(^inline constexpr int32_t k(\w+) = (\d+);(?:\s*// (?:palette: "([^"]*)"|(not in the palette)))?)re");
    std::string strNamespace;
    std::string strLine;
    while (std::getline(in, strLine)) {
        std::smatch match;
        if (std::regex_search(strLine, match, open)) {
            strNamespace = match[1];
        } else if (std::regex_search(strLine, match, constant)) {
            // Inside namespace Bias, the line "inline constexpr int32_t kBiasRate = 102;" gives
            // {"Bias", "BiasRate", 102, Own, ""}. The values are copied out of the match here
            // because it points into strLine, which the next getline overwrites.
            SNamedParam param{strNamespace, match[1], std::stoi(match[2]), EParamPaletteName::Own, {}};
            if (match[3].matched) {
                param.eName = EParamPaletteName::Other;
                param.strPaletteName = match[3];
            } else if (match[4].matched) {
                param.eName = EParamPaletteName::Absent;
            }
            params.push_back(param);
        }
    }
    return params;
}

// "Show in Dashboard" gives "ShowInDashboard", "Output Limit 2" "OutputLimit2".
std::string ParamsConstantName(const std::wstring& strPaletteName)
{
    std::string strName;
    // Starting as true makes the first letter upper case even when the palette name begins with a
    // small one.
    bool bWordStart = true;
    for (wchar_t c : strPaletteName) {
        // The range test has to come first, since isalnum is defined only for values of an
        // unsigned char and EOF. Letters outside ASCII are dropped and end the word: "X-Offset µm"
        // gives "XOffsetM".
        if (c > 0x7f || std::isalnum(static_cast<int>(c)) == 0) {
            bWordStart = true;
            continue;
        }
        const char ch = static_cast<char>(c);
        // Only the first character of a word is changed, so capitals inside it stay and "PLL mode"
        // gives "PLLMode". A digit passes through toupper unchanged but still uses up the word
        // start.
        strName += bWordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        bWordStart = false;
    }
    return strName;
}

// Checks one palette parameter (null when the kind or list has none) against the constant.
void ParamsExpectPaletteName(const SNamedParam& param, const CKzoParamInfo* pInfo)
{
    // For these constants a missing parameter is the expected result, so null must be dealt with
    // before the check below that forbids it.
    if (param.eName == EParamPaletteName::Absent) {
        EXPECT_EQ(pInfo, nullptr) << "the palette carries the id: name the constant after it";
        return;
    }
    // A failed ASSERT returns from this helper only. The caller goes on with its next kind or
    // list, so one run reports all the mismatches of a constant.
    ASSERT_NE(pInfo, nullptr) << "the palette has no parameter " << param.nID;
    std::string strPaletteName;
    for (wchar_t c : pInfo->m_strName)
        strPaletteName += c < 0x80 ? static_cast<char>(c) : '?';
    if (param.eName == EParamPaletteName::Other) {
        EXPECT_EQ(strPaletteName, param.strPaletteName);
        // A palette comment is accepted only while it is needed. Once the palette name itself
        // yields the constant's name, the comment has to go.
        EXPECT_NE(ParamsConstantName(pInfo->m_strName), param.strName) << "named after the palette: drop the comment";
    } else {
        EXPECT_EQ(ParamsConstantName(pInfo->m_strName), param.strName);
    }
}

// Flattens the tree of groups into one map by kind. The pointers are borrowed from the palette's
// entries, so the map must not outlive the profile. When a kind stands in several places, the
// entry visited last wins.
void ParamsCollectDelivered(const CPaletteItemGroup& group, std::map<EKzoItemType, const CKzoItemInfo*>& kinds)
{
    for (const auto& pChild : group.GetChildren()) {
        if (const auto* pEntry = dynamic_cast<const CPaletteItem*>(pChild.get()))
            kinds[pEntry->GetItemInfo()->m_eItemType] = pEntry->GetItemInfo();
        else if (const auto* pGroup = dynamic_cast<const CPaletteItemGroup*>(pChild.get()))
            ParamsCollectDelivered(*pGroup, kinds);
    }
}

// The shared lists are reached through any entry of the palette.
const CPaletteItem* ParamsAnyEntry(const CPaletteItemGroup& group)
{
    // Searches depth first and stops at the first entry, passing over groups that hold none. The
    // result is null only for a tree without entries.
    for (const auto& pChild : group.GetChildren()) {
        if (const auto* pEntry = dynamic_cast<const CPaletteItem*>(pChild.get()))
            return pEntry;
        if (const auto* pGroup = dynamic_cast<const CPaletteItemGroup*>(pChild.get()))
            if (const CPaletteItem* pFound = ParamsAnyEntry(*pGroup))
                return pFound;
    }
    return nullptr;
}

}  // namespace

// Loads the delivered palette, reads the constants out of the header's text and checks them one by
// one. OutputPin constants are looked up on pins, Control constants in shared lists, and the
// others in the kinds that the table gives for their namespace.
TEST(ItemParams, EveryNameIsThePaletteNameOfItsIdInEachKindOfItsNamespace)
{
    // The profile is declared first because the map of kinds and the entry used for the shared
    // lists point into it.
    CItemProfile profile;
    const std::filesystem::path palette = std::filesystem::path(CILUtility::GetModuleFolder()) / L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(palette.wstring().c_str()), 1);
    std::map<EKzoItemType, const CKzoItemInfo*> delivered;
    ParamsCollectDelivered(*profile.GetRootGroup(), delivered);
    // An empty map would leave Common without kinds to check and the search for pins without pins.
    ASSERT_FALSE(delivered.empty());

    // Common parameters must exist in every delivered kind, so this list is taken from the palette
    // and grows with it.
    std::vector<EKzoItemType> all;
    for (const auto& entry : delivered)
        all.push_back(entry.first);
    // Families come from KzoKindList, so a kind added to one of them is checked here without a
    // change to the table.
    const auto listOf = [](uint64_t nFamily) {
        const std::list<EKzoItemType> types = KzoKindList(nFamily);
        return std::vector<EKzoItemType>(types.begin(), types.end());
    };
    // A constant must hold for all kinds of its row. A kind may stand in several rows:
    // kItemKelvinPIController is in PIController for what the three controllers share and in
    // KelvinPIController for its own parameters. A new namespace in the header needs a row here.
    const std::map<std::string, std::vector<EKzoItemType>> kindsOf = {
        {"Common", all},
        {"Bias", {kItemBias}},
        {"Message", {kItemMessage}},
        {"Condition", {kItemCondition, kItemWatch}},
        {"Loop", {kItemLoop}},
        {"SweepContext", listOf(kKindSweepContextBlock)},
        {"DACHVAmp", listOf(kKindDACHVAmp)},
        {"DAC", {kItemDAC1, kItemDAC2, kItemDAC3, kItemDAC4}},
        {"PllHSDAC", {kItemPllHSDAC1, kItemPllHSDAC2}},
        {"NCO1Multiplier", {kItemNCO1Multiplier8501}},
        {"PIController", {kItemKelvinPIController, kItemDissPIControl, kItemPLLPIControl}},
        {"AuxPIController", {kItemAuxPIController}},
        {"Switch",
         {kItemSwitch8093, kItemSwitch8293, kItemSwitch8297, kItemSwitch8311, kItemSwitch8317, kItemSwitch8329,
          kItemSwitch8353, kItemSwitch8363, kItemSwitch8677, kItemCECSSwitch}},
        {"PLLPeakSearch", {kItemPLLPeakSearch}},
        {"PLLPeakMeasurement", {kItemPLLPeakMeasurement}},
        {"LumoADC", listOf(kKindLumoADC)},
        {"Lockin", {kItemLockin8101, kItemLockin8627, kItemLockin8369}},
        {"PLL", {kItemPLL}},
        {"PllLockinMode", {kItemPllLockinMode}},
        {"PhaseAccumulator",
         {kItemPllNCO8243, kItemPllNCO8419, kItemPllNCO8423, kItemReceiverPhase8431, kItemReceiverPhase8443}},
        {"PllPhaseShifter", {kItemPllPhaseShifter}},
        {"PLLLockGuard", {kItemPLLLockGuard}},
        {"CrossCoupling", {kItemCrossCoupling}},
        {"AmpDAC", {kItemAmpDAC}},
        {"PllHSADC", {kItemPllHSADC1, kItemPllHSADC2}},
        {"ADC", {kItemADC1, kItemADC2}},
        {"Multiplier", {kItemMultiplier}},
        {"InputBlock", {kItemInputBlock1, kItemInputBlock2}},
        {"OutputBlock", {kItemOutputBlock1, kItemOutputBlock2}},
        {"Amplifier", {kItemAmplifier}},
        {"Attenuator", {kItemAttenuator}},
        {"DissPLLPI", {kItemDissPIControl, kItemPLLPIControl}},
        {"STMPI", {kItemSTMPI}},
        {"ZPIController", {kItemZPIController}},
        {"KelvinPIController", {kItemKelvinPIController}},
        {"CHDrive", {kItemCHDrive1, kItemCHDrive2}},
        {"CHInput", {kItemCHInput1, kItemCHInput2, kItemCHInput3, kItemCHInput4}},
        {"ExternalHWOut", {kItemExternalHWOut}},
        {"ExternalHWIn", {kItemExternalHWIn}},
        {"ExternalHWInOut", {kItemExternalHWInOut}},
        {"CantileverDetector", {kItemCantileverDetector}},
        {"LmqHWWatcher", {kItemLmqHWWatcher}},
        {"LmqPLL", {kItemLmqPLL}},
        {"LmqLockin", {kItemLmqLockin1, kItemLmqLockin2}},
        {"PiezoModulation", {kItemPiezoModulation}},
        {"LmqFilter", {kItemLowPassFilter1, kItemLowPassFilter2}},
        {"PulseCounter", {kItemPulseCounter1, kItemPulseCounter2}},
        {"HVAmplifier", {kItemHVAmplifier}},
        {"KyvUXA", {kItemKyvUXA9059, kItemKyvUXA9067, kItemKyvUXA9091}},
        {"FemtoPreAmp", {kItemFemtoPreAmp}},
        {"UXALMQ", {kItemUXALMQ}},
        {"ScanProcessor", {kItemScanProcessor}},
        {"Script", {kItemScript8681, kItemScript9860}},
        {"DriftSettings", {kItemDriftSettings}},
        {"ExternalApplication", {kItemExternalApplication}},
        {"ExternalLabVIEW", {kItemExternalLabVIEW}},
        {"ScanAreaWindow", {kItemScanAreaWindow}},
        {"TTLOut", {kItemTTLOut0, kItemTTLOut2}},
        {"LmqPiezoTube", {kItemLmqPiezoTube}},
        {"PiezoTube", {kItemPiezoTube}},
        {"ScanSettings", {kItemScanSettings}},
        {"ScriptCondition", {kItemScriptCondition}},
        {"MeasureSaveWZ4", {kItemSaveWZ4, kItemMeasureSaveWZ4}},
        {"PllMemoryScope", {kItemPllMemoryScope}},
        {"Delay", {kItemDelay}},
        {"Sweep2D", {kItem2DSweep}},
        {"KyvMotrak", {kItemKyvMotrak}},
        {"SAU",
         {kItemSAUUnit0, kItemSAUUnit1, kItemSAUUnit2, kItemSAUUnit3, kItemSAUUnit4, kItemSAUUnit5, kItemSAUUnit6,
          kItemSAUUnit7}},
        {"DigitalExcitation", {kItemDigitalExcitation}},
        {"KyvPulvor", {kItemKyvPulvor, kItemKyvPulvor9337}},
        {"ExternalCmdReceiver", {kItemExternalCmdReceiver}},
        {"SpecSettings",
         {kItemRampSpecSettings, kItemTimeSpecSettings, kItemFrequencySweepSettings, kItemFiberSweepSettings}},
        {"FrequencySweepSettings", {kItemFrequencySweepSettings}},
        {"FiberSweepSettings", {kItemFiberSweepSettings}},
    };

    // The header is parsed as text because the names and comments of constants do not exist at run
    // time.
    const std::vector<SNamedParam> params = ParamsReadHeader(KZO_ITEM_PARAMS_HEADER);
    // Without this floor, an unreadable header or a changed line format would leave nothing to
    // loop over, and the test would pass without a comparison.
    ASSERT_GT(params.size(), 30u) << "the header was not read: " << KZO_ITEM_PARAMS_HEADER;
    // The controls' namespace names the parameters of every shared "... Control" list.
    const CPaletteItem* pAnyEntry = ParamsAnyEntry(*profile.GetRootGroup());
    ASSERT_NE(pAnyEntry, nullptr);
    const std::vector<std::wstring> controlLists = {L"Controller Control", L"Frequency Control", L"Phase Control",
                                                    L"Position Control",   L"Ratio Control",     L"Voltage Control"};
    for (const SNamedParam& param : params) {
        // Names the constant in each failure below, as in "Bias::kBiasRate".
        SCOPED_TRACE(param.strNamespace + "::k" + param.strName);
        // Pins differ in their parameters, so those without the id are passed over. At least one
        // pin must have it, otherwise a wrong id would go unnoticed.
        if (param.strNamespace == "OutputPin") {
            size_t nPins = 0;
            for (const auto& entry : delivered)
                for (const auto& pPin : const_cast<CKzoItemInfo*>(entry.second)->GetOutPinInfo())
                    if (const CKzoParamInfo* pParam = pPin->GetParamInfo(param.nID)) {
                        ++nPins;
                        ParamsExpectPaletteName(param, pParam);
                    }
            EXPECT_GT(nPins, 0u) << "no pin of the palette has the parameter";
            continue;
        }
        // Each of the six lists must carry the id under the same name. A missing list ends the
        // whole test, since this ASSERT stands in the test body.
        if (param.strNamespace == "Control") {
            for (const std::wstring& strList : controlLists) {
                const auto* pList = pAnyEntry->GetDefParameterList(strList);
                ASSERT_NE(pList, nullptr);
                // Stays null when the list lacks the id, which is how ParamsExpectPaletteName is
                // told that the palette has no such parameter.
                const CKzoParamInfo* pInfo = nullptr;
                for (const auto& pParam : *pList)
                    if (pParam->m_nID == param.nID)
                        pInfo = pParam.get();
                ParamsExpectPaletteName(param, pInfo);
            }
            continue;
        }
        const auto it = kindsOf.find(param.strNamespace);
        ASSERT_NE(it, kindsOf.end()) << "a namespace whose kinds this test does not know";
        // A family that yields no kinds would let its constants pass unchecked.
        ASSERT_FALSE(it->second.empty());
        for (EKzoItemType eType : it->second) {
            SCOPED_TRACE(eType);
            const auto found = delivered.find(eType);
            ASSERT_NE(found, delivered.end()) << "the kind is not delivered";
            ParamsExpectPaletteName(param, found->second->GetParamInfo(param.nID));
        }
    }
    // The header's own spelling of two ids, so that a reader of the header and this test agree.
    EXPECT_EQ(KzoParams::Bias::kBias, 104);
    EXPECT_EQ(KzoParams::Bias::kBiasRate, 102);
}
