// The controller's analog front end when a property of one of its blocks changes: the
// high-voltage amplifiers and their switch units, the fast DAC outputs, the piezo modulation,
// the analog inputs and the receiver filters.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/GeneratorCommon.h"
#include "kzo/blocks/DACHVAmpItem.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoKinds.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::IsFirstConfiguration;
using GeneratorCommon::kSwitchDisabled;

// An amplifier's properties.
namespace Amp = KzoParams::DACHVAmp;


// The three numbers are property, item and code, as the amplitude source case of
// GetChDriveOutputCommands shows; a change of scaling belongs to no single property, so the first
// two are 0.
std::wstring ScalingNotification()
{
    return platform::Format(L"0 0 %d  send-notification", kCtrlScalingChanged);
}

// (x + R) spread over the unsigned 32-bit range and shifted to the signed one, saturated; a value
// that is not finite (R of 0) gives the lowest.
int32_t ScaleToInt32(double dValue, double dRange)
{
    // With R = 10, an x of 5 gives 15 / 20 * 4294967295 - 2147483648 = 1073741823.25, which is cut
    // to 1073741823. An x of 0 gives -0.5 and so 0, and an x of -10 gives the lowest value.
    const double dScaled = (dValue + dRange) * 4294967295.0 / (2.0 * dRange) - 2147483648.0;
    // Tested before the conversion, because casting a NaN or an out-of-range double to an integer
    // is undefined in C++. An x beyond -R also ends here.
    if (!std::isfinite(dScaled) || dScaled < -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    // At x = R the formula gives exactly 2147483647; larger values of x stay at that number
    // instead of wrapping to negative.
    if (dScaled >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(static_cast<int64_t>(dScaled));
}

// Gives 0 for a type that is not one of the four inputs, which GetInputConfigCommands uses as its
// sign to refuse the item.
int InputNumber(EKzoItemType eType)
{
    switch (eType) {
    case kItemCHInput1:
        return 1;
    case kItemCHInput2:
        return 2;
    case kItemCHInput3:
        return 3;
    case kItemCHInput4:
        return 4;
    default:
        return 0;
    }
}

}  // namespace

// Text of a property for use in a command line. The procedure flag and the action item are handed
// to FormatParamValue, which makes the text; a property that cannot be read gives an empty string.
std::wstring CForthCommandGenerator::FrontEndValueText(CKzoItem* pItem, int32_t nID, CKzoItem* pProcItem,
                                                       int bProcedure)
{
    const std::optional<CKzoParam> param = ReadParam(pItem, nID);
    return param ? FormatParamValue(*param, pItem, pProcItem, bProcedure, true, -1) : std::wstring();
}

// One changed amplifier property becomes the lines for its switch unit SAU<n>_0. Several cases
// depend on whether this is the first configuration of the run, when most scaling notifications
// are held back and the gain variable has to be created.
void CForthCommandGenerator::GetDACHVAmpPropertyCommands(CKzoItem* pItem, int32_t nPropertyID, CommandList& list,
                                                         const SProcedureContext& context, int bProcedure)
{
    auto* pAmp = dynamic_cast<CDACHVAmpItem*>(pItem);
    if (pAmp == nullptr)
        return;
    const int32_t n = CDACHVAmpItem::GetDACHVAmpID(pAmp->GetType());
    // The switch and range cases use this integer. A property that cannot be read gives -1, which
    // matches none of the tests for 1 below.
    const int32_t v = pAmp->GetPropertyValue<int32_t>(nPropertyID).value_or(-1);
    const bool bFirst = IsFirstConfiguration(pAmp);
    // Connects or disconnects one input of the switch unit. The operation comes first and niiac-en
    // follows, so the input is enabled after its operation has been set; a disabled input gets
    // just the first line.
    const auto routing = [&]() {
        std::wstring strSource;
        std::wstring strOperation;
        pAmp->GetSAUBitpatAndOperation(nPropertyID, strSource, strOperation);
        list.push_back(platform::Format(L"%s SAU%d_0 %s", strSource.c_str(), n, strOperation.c_str()));
        if (v != kSwitchDisabled)
            list.push_back(platform::Format(L"%s SAU%d_0 niiac-en", strSource.c_str(), n));
    };
    // The scale word depends on full scale and output limit together, so a change of either
    // property comes through here and reads both again from the amplifier.
    const auto scale = [&]() {
        GetSAUScaleCommand(n, pAmp->GetPropertyValue<double>(Amp::kFullScale).value_or(0.0),
                           pAmp->GetPropertyValue<double>(Amp::kOutputLimit).value_or(0.0), list);
    };
    switch (nPropertyID) {
    case Amp::kXScan:
    case Amp::kYScan:
        routing();
        if (!bFirst)
            list.push_back(ScalingNotification());
        break;
    case Amp::kZScan:
        // The routing goes out before the Z scale is worked out, and that step is skipped when the
        // input is disabled or the run is being configured for the first time.
        routing();
        if (v != kSwitchDisabled && !bFirst)
            GetZPhysFSCommands(pAmp, list);
        if (!bFirst)
            list.push_back(ScalingNotification());
        break;
    // These inputs change the signal path but not the scaling, so no notification follows.
    case Amp::kZModulation:
    case Amp::kController:
    case Amp::kAuxPI:
    case Amp::kCordicX:
    case Amp::kCordicY:
        routing();
        break;
    case Amp::kOutputLimit:
        scale();
        break;
    case Amp::kFullScale:
        // The Forth word fvariable defines a new name, so it belongs in the first configuration
        // alone; later changes store into the existing variable with f!. For amplifier 2 the first
        // form reads "fvariable DACHVAmp2_Gain <gain> DACHVAmp2_Gain f!".
        if (bFirst) {
            // The run's first configuration makes the controller variable that holds the gain.
            list.push_back(platform::Format(L"fvariable DACHVAmp%d_Gain %s DACHVAmp%d_Gain f!", n,
                                            FormatValue(pAmp->GetPropertyValue<double>(Amp::kFullScale).value_or(0.0)).c_str(),
                                            n));
        } else {
            // The switch unit's scale is computed here from the amplifier's present numbers, while
            // the gain line below takes its text through FrontEndValueText and so respects the
            // procedure flag and the action item.
            scale();
            list.push_back(platform::Format(L"%s DACHVAmp%d_Gain f!",
                                            FrontEndValueText(pAmp, Amp::kFullScale, context.pActionItem, bProcedure).c_str(),
                                            n));
        }
        break;
    // Sends the notification on the first configuration too, unlike the scan cases.
    case Amp::kHalfRange:
        list.push_back(platform::Format(L"%s SAU%d_0 niiac-fold-positive", v == 1 ? L"TRUE" : L"FALSE", n));
        list.push_back(ScalingNotification());
        break;
    case Amp::kZInputRange:
        // The notification depends on the result: if GetZPhysFSCommands reports false, the
        // listeners hear nothing.
        if (GetZPhysFSCommands(pAmp, list))
            list.push_back(ScalingNotification());
        break;
    case Amp::kOutputRange:
        GetUpdateHWScalingCommands(pAmp, list);
        if (!bFirst)
            list.push_back(ScalingNotification());
        break;
    default:
        break;
    }
}

void CForthCommandGenerator::GetSAUScaleCommand(int32_t nAmplifier, double dGain, double dValue, CommandList& list)
{
    // The range is ten times the gain, without its sign. A gain of 15 and a limit of 75 give R =
    // 150 and 225 / 300 of the span, which is 1073741823. A gain of 0, also used when the property
    // is missing, makes R zero and gives the lowest value.
    const int32_t nScale = ScaleToInt32(dValue, 10.0 * std::fabs(dGain));
    list.push_back(platform::Format(L"%d SAU%d_0 niiac-scale!", nScale, nAmplifier));
}

// Switches one signal of a fast DAC output: 0 connects it, 1 disconnects it and 2 connects it
// inverted. For "CORDIC", output 2 and value 0 the text is "fdacs-CORDIC dup FDAC2SAU niiac-uninv
// FDAC2SAU niiac-en".
std::wstring CForthCommandGenerator::GetFdacSauCommand(const std::wstring& strSignal, int32_t nOutput, int32_t nValue)
{
    switch (nValue) {
    case 0:
        // The Forth word dup copies the signal on the stack, since two words follow and each takes
        // one; the disconnecting text has one word and needs no copy.
        return platform::Format(L"fdacs-%s dup FDAC%dSAU niiac-uninv FDAC%dSAU niiac-en", strSignal.c_str(), nOutput,
                                nOutput);
    case 1:
        return platform::Format(L"fdacs-%s FDAC%dSAU niiac-dis", strSignal.c_str(), nOutput);
    case 2:
        // The controller's own text ends with a blank.
        return platform::Format(L"fdacs-%s dup FDAC%dSAU niiac-inv FDAC%dSAU niiac-en ", strSignal.c_str(), nOutput,
                                nOutput);
    default:
        return {};
    }
}

void CForthCommandGenerator::GetChDriveOutputCommands(CKzoItem* pItem, int32_t nPropertyID,
                                                      const SProcedureContext& context, CommandList& list,
                                                      int bProcedure, int32_t nNotifyID)
{
    if (pItem == nullptr)
        return;
    const EKzoItemType eType = pItem->GetType();
    // Besides the drive kind, the PLL block is let in, since it carries the same drive properties
    // under shifted ids.
    if (!KzoKindIs(eType, kKindCHDrive) && eType != kItemLmqPLL)
        return;
    // The distance between this item's property ids and those of KzoParams::CHDrive. It is taken
    // off before the switch and added again when another property of the same item is read.
    const int32_t nOffset = CLmqPLLItem::GetChDriveParamIdOffset(eType);
    // Every accepted type other than kItemCHDrive1 means output 2, the PLL block included.
    const int n = eType == kItemCHDrive1 ? 1 : 2;
    const int32_t v = pItem->GetPropertyValue<int32_t>(nPropertyID).value_or(-1);
    const auto valueText = [&]() {
        return FrontEndValueText(pItem, nPropertyID, context.pActionItem, bProcedure);
    };
    // A limit is sent as its position within plus and minus the drive range. With a range of 10
    // and a limit of 5 the word is 1073741823; a missing or zero range gives the lowest number.
    // The sign of the range is dropped.
    const auto limitWord = [&]() {
        const double dRange =
            std::fabs(pItem->GetPropertyValue<double>(nOffset + KzoParams::CHDrive::kDriveRange).value_or(0.0));
        return platform::Format(
            L"%d", ScaleToInt32(pItem->GetPropertyValue<double>(nPropertyID).value_or(0.0), dRange));
    };
    switch (nPropertyID - nOffset) {
    case KzoParams::CHDrive::kDriveRange:
        GetUpdateHWScalingCommands(pItem, list);
        list.push_back(ScalingNotification());
        break;
    case KzoParams::CHDrive::kInputA:
        list.push_back(GetFdacSauCommand(L"Lmqctrl", n, v));
        break;
    case KzoParams::CHDrive::kInputB:
        list.push_back(GetFdacSauCommand(L"CORDIC", n, v));
        break;
    case KzoParams::CHDrive::kInputC:
        list.push_back(GetFdacSauCommand(L"Kelvin", n, v));
        break;
    // This divider changes the scaling and is followed by a notification, while the amplitude
    // divider is not.
    case KzoParams::CHDrive::kDriveDivider:
        list.push_back(platform::Format(L"%s fdac%d_atten atten!", valueText().c_str(), n));
        list.push_back(ScalingNotification());
        break;
    case KzoParams::CHDrive::kDriveOffsetEnable:
        list.push_back(platform::Format(L"%s HS%dOU_OffsEn", valueText().c_str(), n));
        break;
    case KzoParams::CHDrive::kAmplitudeDivider:
        list.push_back(platform::Format(L"%s fdac%d_ampatten atten!", valueText().c_str(), n));
        break;
    case KzoParams::CHDrive::kModulationEnable:
        list.push_back(platform::Format(L"%s HS%dOU_ModEn", valueText().c_str(), n));
        break;
    case KzoParams::CHDrive::kUpperLimit:
        list.push_back(platform::Format(L"%s FDAC%dSAU niiac-uplim!", limitWord().c_str(), n));
        break;
    case KzoParams::CHDrive::kLowerLimit:
        list.push_back(platform::Format(L"%s FDAC%dSAU niiac-lolim!", limitWord().c_str(), n));
        break;
    case KzoParams::CHDrive::kHarmonicFactor: {
        // Output 1 and output 2 own different accumulator channels, the same two words that the
        // accumulator table of the demodulator commands uses.
        const wchar_t* pszChannel = n == 1 ? L"ProbeDrivePaccChan" : L"BiasPaccChan";
        list.push_back(platform::Format(L"%s %s PhaseAcc1 pacc-syncfact!", valueText().c_str(), pszChannel));
        // In a direct configuration the frequency offset is sent again with the factor and
        // pacc-set closes the group. In a procedure the factor line stands alone.
        if (bProcedure == 0) {
            // The reference frequency is a compound parameter, and its number sits in the part
            // kValue. If it cannot be read, the default-constructed part is formatted instead, so
            // the line is still written.
            std::optional<CKzoParam> offset = ReadParam(pItem, nOffset + KzoParams::CHDrive::kReferenceFrequency);
            CKzoParam sub;
            if (offset)
                offset->GetParameter(KzoParams::Control::kValue, sub);
            list.push_back(platform::Format(L"%s %s PhaseAcc1 pacc-foffs!",
                                            FormatParamValue(sub, pItem, context.pActionItem, 0, true, -1).c_str(),
                                            pszChannel));
            list.push_back(L"PhaseAcc1 pacc-set");
        }
        break;
    }
    case KzoParams::CHDrive::kAmplitudeSource:
        list.push_back(platform::Format(L"%s 0 NCO%d_Amp_Mux_Sel", v == 1 ? L"TRUE" : L"FALSE", n));
        // The two forms put different things in the second and third place: a procedure sends the
        // code kCtrlItemExciteDone and then the notify id, a direct change sends the item's id and
        // then the code kCtrlPropertyChanged.
        if (bProcedure != 0)
            list.push_back(platform::Format(L"%d %d %d send-notification", nPropertyID, kCtrlItemExciteDone, nNotifyID));
        else
            list.push_back(
                platform::Format(L"%d %d %d send-notification", nPropertyID, pItem->GetId(), kCtrlPropertyChanged));
        break;
    default:
        break;
    }
}

bool CForthCommandGenerator::GetPiezoModulationCommands(CKzoItem* pItem, int32_t nPropertyID,
                                                        const SProcedureContext& context, CommandList& list)
{
    if (pItem == nullptr)
        return false;
    // Made before the switch because both cases use it. The procedure flag comes from the context
    // here and not from a parameter of its own, as in the other methods.
    const std::wstring strValue = FrontEndValueText(pItem, nPropertyID, context.pActionItem, context.bProcedure);
    switch (nPropertyID) {
    case KzoParams::PiezoModulation::kHarmonicFactor:
        list.push_back(platform::Format(L"%s ModCORDICPaccChan PhaseAcc1 pacc-syncfact!", strValue.c_str()));
        return true;
    case KzoParams::PiezoModulation::kFullScaleExponent:
        list.push_back(platform::Format(L"%s mod_ampatten atten!", strValue.c_str()));
        list.push_back(ScalingNotification());
        return true;
    // False tells the caller that no line was added for this property.
    default:
        return false;
    }
}

bool CForthCommandGenerator::GetInputConfigCommands(CKzoItem* pItem, int32_t nPropertyID,
                                                    const SProcedureContext& context, CommandList& list,
                                                    int bProcedure)
{
    // A null item and a type that is not an input are refused by the same test, since both give 0.
    const int i = pItem != nullptr ? InputNumber(pItem->GetType()) : 0;
    if (i == 0)
        return false;
    // Inputs 1 and 2 use the HS words and 3 and 4 the LS words. The LS numbers start again at 1,
    // hence i - 2: input 3 is LS1.
    const bool bHighSpeed = i <= 2;
    const int32_t v = pItem->GetPropertyValue<int32_t>(nPropertyID).value_or(-1);
    const auto valueText = [&]() {
        return FrontEndValueText(pItem, nPropertyID, context.pActionItem, bProcedure);
    };
    switch (nPropertyID) {
    case KzoParams::CHInput::kScale:
        GetUpdateHWScalingCommands(pItem, list);
        list.push_back(ScalingNotification());
        break;
    case KzoParams::CHInput::kGain: {
        // The gain is a power of two; an exponent the controller cannot hold stays in range.
        const double dGain = std::ldexp(1.0, v);
        // An exponent of 3 gives 8. From 31 on the power no longer fits and 2147483647 is sent; a
        // negative exponent, and so also a missing property, is cut to 0.
        const int32_t nGain = dGain >= 2147483647.0 ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(dGain);
        if (bHighSpeed)
            list.push_back(platform::Format(L"%d HS%dGain adgain!", nGain, i));
        else
            list.push_back(platform::Format(L"%d LS%dGain adgain!", nGain, i - 2));
        list.push_back(ScalingNotification());
        break;
    }
    case KzoParams::CHInput::kInputType:
        list.push_back(GetInputMuxCommand(i, v));
        list.push_back(ScalingNotification());
        break;
    case KzoParams::CHInput::kOffsetEnable:
        if (bHighSpeed)
            list.push_back(platform::Format(L"%s HS%dIN_OffsEn", valueText().c_str(), i));
        else
            list.push_back(platform::Format(L"%s LS%dIN_OffsEn", valueText().c_str(), i - 2));
        break;
    case KzoParams::CHInput::kCoupling:
        // The LS inputs have no coupling word, so an empty line takes its place. For the HS inputs
        // a procedure writes the value's text, whereas a direct change writes the controller's
        // named constants for 0 and 1.
        if (!bHighSpeed)
            list.emplace_back();
        else if (bProcedure != 0)
            list.push_back(platform::Format(L"%s HS%dFltr!", valueText().c_str(), i));
        else if (v == 0)
            list.push_back(platform::Format(L"AC_COUPLE HS%dFltr!", i));
        else if (v == 1)
            list.push_back(platform::Format(L"DC_COUPLE HS%dFltr!", i));
        else
            list.emplace_back();
        break;
    default:
        break;
    }
    // True means that the item is one of the inputs, even when the property had no case and the
    // list is unchanged.
    return true;
}

// Both places in a format take the same number, so input 4 with value 1 gives "LS2IN_BNC LS2in
// mux!". A value outside the table gives an empty text.
std::wstring CForthCommandGenerator::GetInputMuxCommand(int nInput, int32_t nValue)
{
    if (nInput == 1 || nInput == 2) {
        static constexpr const wchar_t* kHighSpeed[] = {L"HS%dIN_DIFF HS%din mux!", L"HS%dIN_BNC_1V_HIGH_Z HS%din mux!",
                                                        L"HS%dIN_BNC_1V_50_OHM HS%din mux!",
                                                        L"HS%dIN_BNC_10V_HIGH_Z HS%din mux!"};
        // The bound keeps the index inside the four entries, and also catches the -1 that stands
        // for a missing property. A new entry needs a new bound.
        if (nValue >= 0 && nValue <= 3)
            return platform::Format(kHighSpeed[nValue], nInput, nInput);
    } else if (nInput == 3 || nInput == 4) {
        static constexpr const wchar_t* kLowSpeed[] = {L"LS%dIN_DIFF LS%din mux!", L"LS%dIN_BNC LS%din mux!"};
        if (nValue >= 0 && nValue <= 1)
            return platform::Format(kLowSpeed[nValue], nInput - 2, nInput - 2);
    }
    return {};
}

bool CForthCommandGenerator::GetRecFilterCommand(CKzoItem* pItem, int32_t nPropertyID, std::wstring& strLine)
{
    // Other properties are accepted without a line: strLine keeps what the caller had in it, and
    // the result is still true.
    if (pItem == nullptr || nPropertyID != KzoParams::LmqFilter::kCutOffFrequency)
        return true;
    const EKzoItemType eType = pItem->GetType();
    const std::wstring strName = GetReceiverFilterName(
        pItem->GetPropertyValue<int32_t>(KzoParams::LmqFilter::kCutOffFrequency).value_or(-1), eType);
    // Receivers 3 and 4 belong to the filter blocks, while the lock-ins and the PLL load theirs
    // into 0 to 2 through AppendRecFilter.
    if (eType == kItemLowPassFilter2)
        strLine = platform::Format(L"%s 4 myfpgarecid load-recfilter", strName.c_str());
    else
        strLine = platform::Format(L"%s 3 myfpgarecid load-recfilter", strName.c_str());
    return true;
}
