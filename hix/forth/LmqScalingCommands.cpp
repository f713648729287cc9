// The physical full scale of the controller signals that follow a changed scale: "Phys/FS!" per
// dependent signal, and the Z source's when a high-voltage amplifier drives a piezo tube.

#include <optional>
#include <string>

#include "hix/forth/GeneratorCommon.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoPin.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::kSwitchDisabled;

// A high-voltage amplifier's output full scale, its Z full scale and its X, Y and Z switches.
namespace Amp = KzoParams::DACHVAmp;

bool IsHighSpeedInput(EKzoItemType eType)
{
    return KzoKindIs(eType, kKindHighSpeedInput);
}

bool IsLowSpeedInput(EKzoItemType eType)
{
    return KzoKindIs(eType, kKindLowSpeedInput);
}

// Clears with the controller as sender and -1 as the composite ID, so it reaches a parameter of
// the item itself and not a part inside a composite.
void ClearFlag(CKzoItem& item, int32_t nID)
{
    SSenderInfo sender = CForthCommandGenerator::ControllerSender();
    item.SetPropertyModifiedFlag(nID, false, &sender, -1);
}

}  // namespace

// Looks the name up by kind and 1-based range, then fills in the channel number. Range 4 of a
// high-speed input on channel 2 takes index 3 and gives HS2IN_BNC_10V_HIGH_Z. A null item, a range
// outside the kind's table or an item that is no input gives an empty string.
std::wstring CLmqForthCmdGenerator::GetInputSignalName(int nRange, CKzoItem* pItem)
{
    if (pItem == nullptr)
        return {};
    const EKzoItemType eType = pItem->GetType();
    // Inputs 1 and 3 map to channel 1 and every other type to 2. The 2 has no effect for an item
    // that is no input, because its format stays null.
    const int nChannel = eType == kItemCHInput1 || eType == kItemCHInput3 ? 1 : 2;
    const wchar_t* pszFormat = nullptr;
    if (IsHighSpeedInput(eType)) {
        static constexpr const wchar_t* kHighSpeed[] = {L"HS%dIN_DIFF", L"HS%dIN_BNC_1V_HIGH_Z",
                                                        L"HS%dIN_BNC_1V_50_OHM", L"HS%dIN_BNC_10V_HIGH_Z"};
        if (nRange >= 1 && nRange <= 4)
            pszFormat = kHighSpeed[nRange - 1];
    } else if (IsLowSpeedInput(eType)) {
        static constexpr const wchar_t* kLowSpeed[] = {L"LS%dIN_DIFF", L"LS%dIN_BNC"};
        if (nRange >= 1 && nRange <= 2)
            pszFormat = kLowSpeed[nRange - 1];
    }
    return pszFormat != nullptr ? platform::Format(pszFormat, nChannel) : std::wstring();
}

// Amplifiers are recognised by their kind number, the rest by type; amplifier 2 gives o-fdac2.
// nRange matters only for the input types, which have one signal per range. A type without a
// scaled signal gives an empty string.
std::wstring CLmqForthCmdGenerator::GetScalingSignalName(CKzoItem* pItem, int nRange)
{
    if (pItem == nullptr)
        return {};
    const EKzoItemType eType = pItem->GetType();
    if (const int nAmp = KzoKindNumber(eType, kKindDACHVAmp); nAmp != 0)
        return platform::Format(L"o-fdac%d", nAmp);
    switch (eType) {
    case kItemCHDrive1:
        return L"CH1_Drive";
    case kItemCHDrive2:
    // The PLL and the second drive share one signal, so a scale written for either sets the full
    // scale of the same CH2_Drive.
    case kItemLmqPLL:
        return L"CH2_Drive";
    case kItemLumoADC1:
        return L"adcA1-src";
    case kItemLumoADC2:
        return L"adcA2-src";
    case kItemLumoADC3:
        return L"adcB1-src";
    case kItemLumoADC4:
        return L"adcB2-src";
    case kItemLumoADC5:
        return L"AD5-src";
    case kItemCHInput1:
    case kItemCHInput2:
    case kItemCHInput3:
    case kItemCHInput4:
        return GetInputSignalName(nRange, pItem);
    default:
        return {};
    }
}

// Derives the full scale of each range's signal from the one stored scale and writes a line for
// each. With a scale of 0.5 on a high-speed input, ranges 1 to 3 get 0.5 and range 4 gets 5.
// Without a stored scale neither the list nor the modified flag changes.
void CLmqForthCmdGenerator::GetInputChannelScalingCommands(CKzoItem* pItem, CommandList& list)
{
    if (pItem == nullptr)
        return;
    const std::optional<double> fullScale = pItem->GetPropertyValue<double>(KzoParams::CHInput::kScale);
    if (!fullScale)
        return;
    const EKzoItemType eType = pItem->GetType();
    const auto scale = [&](int nRange, double dValue) {
        list.push_back(platform::Format(L"%s %s Phys/FS!", FormatValue(dValue).c_str(),
                                        GetInputSignalName(nRange, pItem).c_str()));
    };
    if (IsHighSpeedInput(eType)) {
        scale(1, *fullScale);
        scale(2, *fullScale);
        scale(3, *fullScale);
        // Range 4 names the 10V signal in GetInputSignalName's table, hence the factor of ten over
        // the 1V ranges.
        scale(4, *fullScale * 10.0);
    } else if (IsLowSpeedInput(eType)) {
        scale(1, *fullScale);
        scale(2, *fullScale * 10.0);
    } else {
        // Leaves before ClearFlag, so an item that is no input keeps its modified state.
        return;
    }
    ClearFlag(*pItem, KzoParams::CHInput::kScale);
}

void CLmqForthCmdGenerator::GetUpdateHWScalingCommands(CKzoItem* pItem, CommandList& list)
{
    if (pItem == nullptr)
        return;
    const EKzoItemType eType = pItem->GetType();
    // Writes one line and clears the flag only when the property has a value; a missing value
    // leaves the parameter marked. The range of 1 is just a filler, since the types that reach
    // this lambda have names that do not depend on it.
    const auto scale = [&](int32_t nID) {
        const std::optional<double> value = pItem->GetPropertyValue<double>(nID);
        if (!value)
            return;
        list.push_back(platform::Format(L"%s %s Phys/FS!", FormatValue(*value).c_str(),
                                        GetScalingSignalName(pItem, 1).c_str()));
        ClearFlag(*pItem, nID);
    };
    // Inputs are handled apart because one scale there feeds several signals, while the lambda
    // writes a single line.
    if (IsHighSpeedInput(eType) || IsLowSpeedInput(eType)) {
        GetInputChannelScalingCommands(pItem, list);
        return;
    }
    switch (eType) {
    case kItemCHDrive1:
    case kItemCHDrive2:
        scale(KzoParams::CHDrive::kDriveRange);
        return;
    case kItemLumoADC1:
    case kItemLumoADC2:
    case kItemLumoADC3:
    case kItemLumoADC4:
    case kItemLumoADC5:
        scale(KzoParams::LumoADC::kScale);
        return;
    case kItemLmqPLL:
        scale(KzoParams::LmqPLL::kDriveRange);
        return;
    default:
        break;
    }
    // A kind number of 0 means the item is no amplifier; past this point the Amp parameter IDs
    // apply.
    if (KzoKindNumber(eType, kKindDACHVAmp) == 0)
        return;
    scale(Amp::kOutputRange);
    GetZPhysFSCommands(pItem, list);
    ClearFlag(*pItem, Amp::kZInputRange);
}

// Returns true only when it has appended the z-src line. That takes an enabled Z switch, at least
// one of X and Y enabled, a stored Z full scale and a piezo tube connected to the high-voltage
// output.
bool CLmqForthCmdGenerator::GetZPhysFSCommands(CKzoItem* pItem, CommandList& list)
{
    if (pItem == nullptr)
        return false;
    // A switch property without a value is read as 0.
    const int32_t nX = pItem->GetPropertyValue<int32_t>(Amp::kXScan).value_or(0);
    const int32_t nY = pItem->GetPropertyValue<int32_t>(Amp::kYScan).value_or(0);
    const int32_t nZ = pItem->GetPropertyValue<int32_t>(Amp::kZScan).value_or(0);
    const std::optional<double> zFullScale = pItem->GetPropertyValue<double>(Amp::kZInputRange);
    // The Z signal does not reach this output.
    if (nZ == kSwitchDisabled || (nX == kSwitchDisabled && nY == kSwitchDisabled) || !zFullScale)
        return false;
    CKzoPin* pOutput = pItem->GetOutputPinFromType(kPinDACHVAmpHVOutput);
    if (pOutput == nullptr)
        return false;
    CKzoItem* pTube = nullptr;
    CKzoPin* pTubePin = nullptr;
    if (!pOutput->GetConnectedItem(kItemLmqPiezoTube, kPinLmqPiezoTubeInput791, pTube, pTubePin) || pTube == nullptr) {
        // Both pointers are reset before the second kind of tube is tried, so nothing left by the
        // first lookup can pass the test that follows.
        pTube = nullptr;
        pTubePin = nullptr;
        pOutput->GetConnectedItem(kItemPiezoTube, kPinPiezoTubeInput433, pTube, pTubePin);
    }
    if (pTube == nullptr || pTubePin == nullptr)
        return false;
    // The line addresses the shared Z source and not the amplifier's own o-fdac signal, which the
    // caller scales separately.
    list.push_back(platform::Format(L"%s z-src Phys/FS!", FormatValue(*zFullScale).c_str()));
    return true;
}
