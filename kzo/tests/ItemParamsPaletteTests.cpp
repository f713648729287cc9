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

struct SNamedParam {
    std::string strNamespace;
    std::string strName;   // without the leading k
    int32_t nID = 0;
};

// The constants as the header writes them, one "inline constexpr int32_t kName = id;" a line,
// inside "namespace Kind {".
std::vector<SNamedParam> ParamsReadHeader(const std::filesystem::path& header)
{
    std::ifstream in(header);
    std::vector<SNamedParam> params;
    const std::regex open(R"(^namespace (\w+) \{)");
    const std::regex constant(R"(^inline constexpr int32_t k(\w+) = (\d+);)");
    std::string strNamespace;
    std::string strLine;
    while (std::getline(in, strLine)) {
        std::smatch match;
        if (std::regex_search(strLine, match, open))
            strNamespace = match[1];
        else if (std::regex_search(strLine, match, constant))
            params.push_back({strNamespace, match[1], std::stoi(match[2])});
    }
    return params;
}

// "Show in Dashboard" gives "ShowInDashboard", "Output Limit 2" "OutputLimit2".
std::string ParamsConstantName(const std::wstring& strPaletteName)
{
    std::string strName;
    bool bWordStart = true;
    for (wchar_t c : strPaletteName) {
        if (c > 0x7f || std::isalnum(static_cast<int>(c)) == 0) {
            bWordStart = true;
            continue;
        }
        const char ch = static_cast<char>(c);
        strName += bWordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        bWordStart = false;
    }
    return strName;
}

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

TEST(ItemParams, EveryNameIsThePaletteNameOfItsIdInEachKindOfItsNamespace)
{
    CItemProfile profile;
    const std::filesystem::path palette = std::filesystem::path(CILUtility::GetModuleFolder()) / L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(palette.wstring().c_str()), 1);
    std::map<EKzoItemType, const CKzoItemInfo*> delivered;
    ParamsCollectDelivered(*profile.GetRootGroup(), delivered);
    ASSERT_FALSE(delivered.empty());

    std::vector<EKzoItemType> all;
    for (const auto& entry : delivered)
        all.push_back(entry.first);
    const auto listOf = [](uint32_t nFamily) {
        const std::list<EKzoItemType> types = KzoKindList(nFamily);
        return std::vector<EKzoItemType>(types.begin(), types.end());
    };
    const std::map<std::string, std::vector<EKzoItemType>> kindsOf = {
        {"Common", all},
        {"Bias", {kItemBias}},
        {"Message", {kItemMessage}},
        {"Condition", {kItemCondition, kItemWatch}},
        {"Loop", {kItemLoop}},
        {"SweepContext", listOf(kKindSweepContextBlock)},
        {"DACHVAmp", listOf(kKindDACHVAmp)},
        {"PIController", {kItemKelvinPIController, kItemDissPIControl, kItemPLLPIControl}},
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
    };

    const std::vector<SNamedParam> params = ParamsReadHeader(KZO_ITEM_PARAMS_HEADER);
    ASSERT_GT(params.size(), 30u) << "the header was not read: " << KZO_ITEM_PARAMS_HEADER;
    // The controls' namespace names the parameters of every shared "... Control" list.
    const CPaletteItem* pAnyEntry = ParamsAnyEntry(*profile.GetRootGroup());
    ASSERT_NE(pAnyEntry, nullptr);
    const std::vector<std::wstring> controlLists = {L"Controller Control", L"Frequency Control", L"Phase Control",
                                                    L"Position Control",   L"Ratio Control",     L"Voltage Control"};
    for (const SNamedParam& param : params) {
        SCOPED_TRACE(param.strNamespace + "::k" + param.strName);
        if (param.strNamespace == "Control") {
            for (const std::wstring& strList : controlLists) {
                const auto* pList = pAnyEntry->GetDefParameterList(strList);
                ASSERT_NE(pList, nullptr);
                const CKzoParamInfo* pInfo = nullptr;
                for (const auto& pParam : *pList)
                    if (pParam->m_nID == param.nID)
                        pInfo = pParam.get();
                ASSERT_NE(pInfo, nullptr) << "the list has no parameter " << param.nID;
                EXPECT_EQ(ParamsConstantName(pInfo->m_strName), param.strName);
            }
            continue;
        }
        const auto it = kindsOf.find(param.strNamespace);
        ASSERT_NE(it, kindsOf.end()) << "a namespace whose kinds this test does not know";
        ASSERT_FALSE(it->second.empty());
        for (EKzoItemType eType : it->second) {
            SCOPED_TRACE(eType);
            const auto found = delivered.find(eType);
            ASSERT_NE(found, delivered.end()) << "the kind is not delivered";
            const CKzoParamInfo* pInfo = found->second->GetParamInfo(param.nID);
            ASSERT_NE(pInfo, nullptr) << "the kind has no parameter " << param.nID;
            EXPECT_EQ(ParamsConstantName(pInfo->m_strName), param.strName);
        }
    }
    // The header's own spelling of two ids, so that a reader of the header and this test agree.
    EXPECT_EQ(KzoParams::Bias::kBias, 104);
    EXPECT_EQ(KzoParams::Bias::kBiasRate, 102);
}
