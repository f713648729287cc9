// The PI feedback controllers' property words in the procedure vocabulary: gains, modes, the
// topography controller's PI mode, polarity and feedback source, and the routing of the PLL
// item's property ranges, two of which are its built-in dissipation and PLL controllers.

#include "hix/forth/GeneratorCommon.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/ModelRecords.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::IsFirstConfiguration;

// The controllers whose gain and mode words differ only in their ids and names.
struct SPIWords {
    // These ids are numbered as in the controller's own item. PIWordsLine adds the caller's offset
    // before it compares, so the same row also serves an item that holds the controller at shifted
    // ids.
    int32_t nProportional;
    int32_t nIntegral;
    int32_t nMode;
    // Both gain texts are format patterns with exactly one %s for the value, which stands in front
    // because a Forth word takes its operand from the stack.
    const wchar_t* pszProportional;
    const wchar_t* pszIntegral;
    // Must end in a space, because PIWordsLine appends the mode word directly and does not format
    // this text.
    const wchar_t* pszMode;   // the controller name in front of the mode word
};

namespace PIParams = KzoParams::PIController;
namespace AuxParams = KzoParams::AuxPIController;

constexpr SPIWords kKelvinWords{PIParams::kProportionalGain, PIParams::kIntegralGain, PIParams::kTipControl,
                                L"%s kelvinPI pi-P!", L"%s kelvinPI pi-I!", L"KelvinPi "};
constexpr SPIWords kAuxWords{AuxParams::kProportionalGain, AuxParams::kIntegralGain, AuxParams::kTipControl,
                             L"%s AuxPI pi-P!", L"%s AuxPI pi-I!", L"AuxPi "};
// The dissipation controller's gain words set its input per output and its time constant.
constexpr SPIWords kDissWords{PIParams::kInputPerOutput, PIParams::kTimeConstant, PIParams::kTipControl,
                              L"%s disspi pi-k!", L"%s disspi pi-itc!", L"disspi "};

// PLL PI, by offset: the PLL PI controller's own ids.
constexpr int32_t kPLLGain = PIParams::kInputPerOutput;
constexpr int32_t kPLLTimeConstant = PIParams::kTimeConstant;
constexpr int32_t kPLLMode = PIParams::kTipControl;
constexpr int32_t kPLLDetectorGain = KzoParams::DissPLLPI::kDetectorGain;

// Topography controller.
constexpr int32_t kTopoRetractMode = 1;
// The highest source is itself accepted, so 0 to 9 pass the check in GetTopoPICommands.
constexpr int32_t kMaxFeedbackSource = 9;

// The PLL item's ranges: its drive output, its lock-in, its amplitude and its frequency controller.
namespace PLLParams = KzoParams::LmqPLL;
// Each First and Last pair below is inclusive at both ends. An id that falls between them goes to
// that controller's handler without a change in GetPLLItemPropertyCommands, so the numeric order
// of the PLL ids matters here.
constexpr int32_t kPLLOutputFirst = PLLParams::kDriveRange;
constexpr int32_t kPLLOutputLast = PLLParams::kAmplitudeSource;
constexpr int32_t kPLLLockinFirst = PLLParams::kFilterCutOff;
constexpr int32_t kPLLLockinLast = PLLParams::kLockInActualFrequency;
constexpr int32_t kPLLDissPIFirst = PLLParams::kAmplitudeSetpoint;
constexpr int32_t kPLLDissPILast = PLLParams::kAmplitudeHysteresis;
constexpr int32_t kPLLPLLPIFirst = PLLParams::kFrequencySetpoint;
constexpr int32_t kPLLPLLPILast = PLLParams::kFrequencyHysteresis;

// The mode value is the index into the table, so 2 gives pi-reset. Outside 0 to 3 the result is
// null, which callers must test before they build text from it.
const wchar_t* ModeWord(int32_t nMode)
{
    static const wchar_t* const kWords[] = {L"pi-freeze", L"pi-retract", L"pi-reset", L"pi-unlimit"};
    return nMode >= 0 && nMode <= 3 ? kWords[nMode] : nullptr;
}

// Gives -1 for a property the item cannot supply. That value lies outside the mode table, the
// feedback modes and the feedback source range, so those cases choose no word for it.
int32_t IntValue(CKzoItem* pItem, int32_t nID)
{
    return pItem->GetPropertyValue<int32_t>(nID).value_or(-1);
}

// Without a host the answer is false, and the topography mode then goes out without a
// notification.
bool RunsGlobalProcedure(const IGeneratorHost* pHost)
{
    return pHost != nullptr && pHost->GetProcedureInfo().IsGlobalProcedure();
}

// Gains and mode of a controller of the table, its ids moved by the offset.
template <class FValue>
std::wstring PIWordsLine(CKzoItem* pItem, int32_t nParamID, const SPIWords& words, int32_t nOffset, FValue value)
{
    // value is a callable and runs just in the two gain branches, so a mode or an unknown id costs
    // no property read and no formatting. An empty result means that the id has no command.
    if (nParamID == nOffset + words.nProportional)
        return platform::Format(words.pszProportional, value().c_str());
    if (nParamID == nOffset + words.nIntegral)
        return platform::Format(words.pszIntegral, value().c_str());
    if (nParamID == nOffset + words.nMode) {
        // The mode is read as a number while the text is generated, not through value(). Inside a
        // procedure the word is therefore fixed at that moment, whereas a gain may become the
        // fetch of a variable.
        const wchar_t* pszWord = ModeWord(IntValue(pItem, nParamID));
        return pszWord != nullptr ? std::wstring(words.pszMode) + pszWord : std::wstring();
    }
    return {};
}

}  // namespace

// The result is true in every case, also for a null item, which leaves strLine untouched. Whether
// there is a command shows in strLine alone, and an id outside the table empties it.
bool CLmqForthCmdGenerator::GetKelvinPICommand(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context,
                                               int bProcedure, std::wstring& strLine)
{
    if (pItem == nullptr)
        return true;
    strLine = PIWordsLine(pItem, nParamID, kKelvinWords, 0, [&] {
        CKzoParam param;
        pItem->GetProperty(nParamID, param, -1);
        // In a procedure this may return the fetch of the procedure's variable in place of a
        // number, so the gain word then reads the value when the procedure runs.
        return FormatParamValue(param, pItem, context.pActionItem, bProcedure, true, -1);
    });
    return true;
}

bool CLmqForthCmdGenerator::GetAuxPICommand(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context,
                                            int bProcedure, std::wstring& strLine)
{
    if (pItem == nullptr)
        return true;
    strLine = PIWordsLine(pItem, nParamID, kAuxWords, 0, [&] {
        CKzoParam param;
        pItem->GetProperty(nParamID, param, -1);
        return FormatParamValue(param, pItem, context.pActionItem, bProcedure, true, -1);
    });
    return true;
}

bool CLmqForthCmdGenerator::GetDissPICommand(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context,
                                             int bProcedure, std::wstring& strLine)
{
    if (pItem == nullptr)
        return true;
    // The offset depends on the item type, as the PLL item keeps this controller among its other
    // properties. nParamID stays unshifted for the reads, because the item stores the value under
    // the full id.
    strLine = PIWordsLine(pItem, nParamID, kDissWords, CLmqPLLItem::GetDissPIParamIdOffset(pItem->GetType()), [&] {
        CKzoParam param;
        pItem->GetProperty(nParamID, param, -1);
        return FormatParamValue(param, pItem, context.pActionItem, bProcedure, true, -1);
    });
    return true;
}

bool CLmqForthCmdGenerator::GetPLLPICommand(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context,
                                            int bProcedure, int32_t nNotifyID, std::wstring& strLine)
{
    if (pItem == nullptr)
        return true;
    const int32_t nOffset = CLmqPLLItem::GetPLLPIParamIdOffset(pItem->GetType());
    const auto value = [&] {
        CKzoParam param;
        pItem->GetProperty(nParamID, param, -1);
        return FormatParamValue(param, pItem, context.pActionItem, bProcedure, true, -1);
    };
    // The offset is taken off the id here, where PIWordsLine adds it to the table's ids; both
    // compare the same pair. The reads above and below still use the full id.
    switch (nParamID - nOffset) {
    case kPLLGain:
        strLine = platform::Format(L"%s pllpi pi-k!", value().c_str());
        break;
    case kPLLTimeConstant:
        strLine = platform::Format(L"%s pllpi pi-itc!", value().c_str());
        break;
    case kPLLMode: {
        const wchar_t* pszWord = ModeWord(IntValue(pItem, nParamID));
        // An unknown mode leaves only the notification in the line, so this case never ends with
        // an empty strLine. With mode 0 the text starts with "pllpi pi-freeze", and the space that
        // opens the notification format keeps the two parts apart.
        strLine = pszWord != nullptr ? std::wstring(L"pllpi ") + pszWord : std::wstring();
        // The user interface learns the mode the controller took, whatever it was.
        if (bProcedure != 0)
            strLine += platform::Format(L" %d %d %d send-notification", nParamID, kCtrlItemExciteDone, nNotifyID);
        else
            strLine += platform::Format(L" %d %d %d send-notification", nParamID, pItem->GetId(), kCtrlPropertyChanged);
        break;
    }
    // The stored index is raised by one to give the shift count, so index 2 sends "1 3 ashift". It
    // is read as a number at generation time, also inside a procedure. The notification carries
    // zeros in its first two places instead of ids.
    case kPLLDetectorGain:
        strLine = platform::Format(L"1 %d ashift df-gain adgain! 0 0 %d  send-notification",
                                   IntValue(pItem, nParamID) + 1, kCtrlScalingChanged);
        break;
    default:
        // Clears whatever text the caller passed in, so that an id without a command cannot send
        // an earlier line again.
        strLine.clear();
        break;
    }
    return true;
}

// Unlike the other controllers this one appends to the list itself, because a feedback input
// change in a procedure needs several entries. The other cases build one line in strLine, which is
// appended at the end if it is not empty.
bool CLmqForthCmdGenerator::GetTopoPICommands(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context,
                                              CommandList& list, int bProcedure, int32_t nNotifyID)
{
    if (pItem == nullptr)
        return true;
    // Takes the id as an argument because a feedback mode change also needs the two gains, not
    // just the parameter that was asked for.
    const auto value = [&](int32_t nID) {
        CKzoParam param;
        pItem->GetProperty(nID, param, -1);
        return FormatParamValue(param, pItem, context.pActionItem, bProcedure, true, -1);
    };
    const bool bSTM = pItem->GetPropertyValue<bool>(KzoParams::ZPIController::kSTMMode).value_or(false);
    std::wstring strLine;
    switch (nParamID) {
    case KzoParams::ZPIController::kProportionalGain:
        strLine = platform::Format(L"%s topoPI pi-P!", value(nParamID).c_str());
        break;
    case KzoParams::ZPIController::kIntegralGain:
        strLine = platform::Format(L"%s topoPI pi-I!", value(nParamID).c_str());
        break;
    case KzoParams::ZPIController::kTipControl: {
        const int32_t nMode = IntValue(pItem, nParamID);
        // Retract is tested before the table, since it has its own command builder. ModeWord's
        // entry for 1 is therefore not reached from here.
        if (nMode == kTopoRetractMode) {
            GetTopoPIRetractCommands(pItem, strLine, bProcedure);
        } else if (const wchar_t* pszWord = ModeWord(nMode)) {
            strLine = std::wstring(L"topoPI ") + pszWord;
        }
        // Only a global procedure reports the mode. The text is appended even if no mode word was
        // found, and the line is then the notification alone.
        if (bProcedure != 0 && RunsGlobalProcedure(GetHost()))
            strLine += platform::Format(L" %d %d %d send-notification", nParamID, kCtrlItemExciteDone, nNotifyID);
        break;
    }
    case KzoParams::ZPIController::kFeedbackMode: {
        const wchar_t* pszWord = nullptr;
        switch (IntValue(pItem, nParamID)) {
        case 0:
            // Mode 0 depends on the STM flag: pi-stm with it, pi-lin without it. The flag counts
            // as false if the item cannot supply it.
            pszWord = bSTM ? L"pi-stm" : L"pi-lin";
            break;
        case 1:
            pszWord = L"pi-log";
            break;
        case 2:
            pszWord = L"pi-div";
            break;
        default:
            break;
        }
        // An unknown feedback mode sends nothing, not even the gains.
        if (pszWord == nullptr)
            break;
        if (IsFirstConfiguration(pItem)) {
            // The mode first, then both gains again, which the mode change resets.
            const std::wstring strGains =
                platform::Format(L"%s topoPI pi-P! ", value(KzoParams::ZPIController::kProportionalGain).c_str()) +
                platform::Format(L"%s topoPI pi-I!", value(KzoParams::ZPIController::kIntegralGain).c_str());
            strLine = platform::Format(L"%s TopoPI pi-set-mode %s", pszWord, strGains.c_str());
        } else {
            strLine = platform::Format(L"%s TopoPI pi-set-mode", pszWord);
        }
        break;
    }
    case KzoParams::ZPIController::kPolarity: {
        // Polarity has a command only inside a procedure; a direct change adds nothing to the list
        // here.
        if (bProcedure == 0)
            break;
        const int32_t nPolarity = IntValue(pItem, nParamID);
        if (bSTM) {
            // The set point keeps its magnitude and takes the polarity's sign.
            const std::wstring strSign = std::wstring(nPolarity == 1 ? L"-1.0e0 " : L"1.0e0 ") +
                                         L"dup pi-sp ctrl-get fabs f* pi-sp ctrl-set";
            // topoPI leaves the controller on the stack and dup copies it, one for the get and one
            // for the set. With polarity 1 and a set point of 0.5, fabs gives 0.5 and the product
            // stored is -0.5. A set point that is already -0.5 stays so, which makes a repeat
            // harmless.
            strLine = platform::Format(L"topoPI %s %d %d %d send-notification", strSign.c_str(), nParamID,
                                       kCtrlItemExciteDone, nNotifyID);
        } else {
            strLine = platform::Format(L"topoPI %d setPIPolarity %d %d %d send-notification", nPolarity, nParamID,
                                       kCtrlItemExciteDone, nNotifyID);
        }
        break;
    }
    case KzoParams::ZPIController::kSTMMode:
        // During the first configuration the flag sends no command of its own; it then acts
        // through the feedback mode case, which picks pi-stm or pi-lin.
        if (!IsFirstConfiguration(pItem)) {
            CKzoParam flag;
            if (pItem->GetProperty(KzoParams::ZPIController::kSTMMode, flag, -1))
                strLine = GetTopoPIModeCommand(pItem, flag);
        }
        break;
    case KzoParams::ZPIController::kFeedbackInput:
        if (bProcedure != 0) {
            // The notification has to enter the list before the pause commands, so that it is sent
            // ahead of them.
            list.push_back(
                platform::Format(L"%d %d %d send-notification", nParamID, kCtrlItemExciteDone, nNotifyID));
            GetPauseStateCommands(pItem, list);
        } else {
            const int32_t nSource = IntValue(pItem, nParamID);
            // A missing property reads as -1 and fails the range check, so no source is selected.
            if (!IsFirstConfiguration(pItem) && nSource >= 0 && nSource <= kMaxFeedbackSource)
                strLine = GetZFeedbackSourceCommand(nSource);
        }
        break;
    default:
        break;
    }
    if (!strLine.empty())
        list.push_back(std::move(strLine));
    return true;
}

void CLmqForthCmdGenerator::GetPLLItemPropertyCommands(CommandList& list, int32_t nParamID, CKzoItem* pItem,
                                                       const SProcedureContext& context, int bProcedure,
                                                       int32_t nNotifyID)
{
    if (pItem == nullptr)
        return;
    std::wstring strLine;
    // The four ranges are tested in turn, and an id outside all of them goes to the exception
    // handler. The output and exception handlers write to the list themselves, the two PI handlers
    // fill strLine, and the lock-in handler is given both.
    if (nParamID >= kPLLOutputFirst && nParamID <= kPLLOutputLast) {
        GetChDriveOutputCommands(pItem, nParamID, context, list, bProcedure, nNotifyID);
    } else if (nParamID >= kPLLLockinFirst && nParamID <= kPLLLockinLast) {
        GetLockinPropertyCommands(pItem, context, nParamID, strLine, list);
    } else if (nParamID >= kPLLDissPIFirst && nParamID <= kPLLDissPILast) {
        GetDissPICommand(pItem, nParamID, context, bProcedure, strLine);
    } else if (nParamID >= kPLLPLLPIFirst && nParamID <= kPLLPLLPILast) {
        GetPLLPICommand(pItem, nParamID, context, bProcedure, nNotifyID, strLine);
    } else {
        GetPLLExceptionCommands(pItem, nParamID, bProcedure, nNotifyID, list);
    }
    // Entries that a handler put in the list itself come before its strLine. An empty strLine
    // means that the handler had no single line to add.
    if (!strLine.empty())
        list.push_back(std::move(strLine));
}
