// The property lines of the PI feedback controllers, the scan processor, the bias item, the
// piezo-motor controller item and the script block.

#include <algorithm>
#include <cstdint>
#include <string>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/ForthPropertyRule.h"
#include "hix/forth/GeneratorCommon.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "platform/Format.h"

using namespace forth_config;

namespace {

using GeneratorCommon::kParamPinChannelSpan;
using GeneratorCommon::kParamPinPhysPerVolt;

// The controllers' time constant: no kind of the delivered palette has this id, a profile's may.
static_assert(KzoParams::PIController::kTimeConstant == KzoParams::STMPI::kTimeConstant);
// AppendController hands the DissPLLPI bound ids to LimitPair for the Kelvin controller as well.
// That reads the right parameters only while both pairs of ids stay equal, so renumbering either
// pair stops the build here.
static_assert(KzoParams::KelvinPIController::kLowerBoundOld == KzoParams::DissPLLPI::kLowerBound &&
              KzoParams::KelvinPIController::kUpperBoundOld == KzoParams::DissPLLPI::kUpperBound);

// One PI controller: its words and the pin of its input source.
struct SPIController {
    // Key of the row: GetPIControllerPropertyCommands compares it with the item's type and takes
    // the first match, so a type should stand in one row.
    EKzoItemType eType;
    const wchar_t* pszController;   // in the value lines
    // Kept apart from the value word because the two can differ: the Kelvin row has "kelvinPI" for
    // values and "KelvinPi" for actions.
    const wchar_t* pszAction;       // in the action lines
    // Holds just the part before "-src"; the format strings add the rest, so "k" comes out as
    // "k-src".
    const wchar_t* pszSource;       // "<source>-src"
    EKzoPinType eInputPin;
};

// The Kelvin and STM rows both name the source "k", so their full-scale and pin lines address the
// same k-src.
const SPIController kControllers[] = {
    {kItemKelvinPIController, L"kelvinPI", L"KelvinPi", L"k", kPinKelvinPIControllerOutput},
    {kItemDissPIControl, L"disspi", L"disspi", L"d", kPinDissPIControlOutput},
    {kItemPLLPIControl, L"pllpi", L"pllpi", L"f", kPinPLLPIControlOutput},
    {kItemSTMPI, L"stmpi", L"stmpi", L"k", kPinSTMPIOutput},
    {kItemZPIController, L"topoPI", L"topoPI", L"z", kPinZPIControllerOutput},
};

// The format must take two strings, the value first and the word second. With the value 0.5, the
// word "pllpi" and the format "%s %s pi-P!", the line is "0.5 pllpi pi-P!". The word may be a
// controller word or a source prefix, whichever the format expects.
void AppendValue(CPropertyRule& rule, int32_t nID, const wchar_t* pszFormat, const wchar_t* pszWord)
{
    rule.Apply(nID, [&](const CKzoParam& param) {
        rule.Add(platform::Format(pszFormat, rule.Value(param).c_str(), pszWord));
    });
}

// These two parameters belong to the pin and not to the item, hence the Apply form that takes a
// pin type and a parameter id. For the topo controller a channel span of 2 becomes "2 z-src
// chansp!".
void AppendInputPin(CPropertyRule& rule, const SPIController& pi)
{
    rule.Apply(pi.eInputPin, kParamPinChannelSpan, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s-src chansp!", rule.Value(param).c_str(), pi.pszSource));
    });
    rule.Apply(pi.eInputPin, kParamPinPhysPerVolt, [&](const CKzoParam& param) {
        rule.Add(platform::Format(L"%s %s-src Phys/Vout!", rule.Value(param).c_str(), pi.pszSource));
    });
}

// The full scale of the controller's input, told back to the PC as a notification.
void AppendFullScale(CPropertyRule& rule, const SPIController& pi, int32_t nID)
{
    const std::optional<CKzoParam> param = rule.Read(nID);
    // An absent or unmodified parameter adds neither the scale nor the notification, so the PC is
    // told only about a value that goes out in the same line.
    if (!param || param->m_bModified == 0)
        return;
    CKzoParam sent = *param;
    // One line does both jobs: it first stores the scale at the source, then pushes the parameter
    // id, the item id and the notification code for send-notification. The arguments must keep the
    // order of the format.
    rule.Add(platform::Format(L"%s %s-src phys/fs! %d %d %d send-notification", rule.Value(sent).c_str(), pi.pszSource,
                              nID, rule.Item().GetId(), kCtrlPropertyChanged));
    rule.Sent(sent);
}

// Serves the rows that have no function of their own: Kelvin, dissipation and PLL. The action line
// goes in before the gains here, whereas AppendTopoController puts it after them.
void AppendController(CPropertyRule& rule, const SPIController& pi)
{
    AppendFullScale(rule, pi, KzoParams::PIController::kOutputRange);
    // The Kelvin controller's bounds have the same ids ("Lower Bound Old", "Upper Bound Old").
    rule.LimitPair(KzoParams::DissPLLPI::kLowerBound, KzoParams::DissPLLPI::kUpperBound,
                   KzoParams::PIController::kLoopSetting, pi.pszController);
    rule.Action(KzoParams::PIController::kTipControl, pi.pszAction);
    AppendValue(rule, KzoParams::PIController::kProportionalGain, L"%s %s pi-P!", pi.pszController);
    AppendValue(rule, KzoParams::PIController::kIntegralGain, L"%s %s pi-I!", pi.pszController);
    AppendValue(rule, KzoParams::PIController::kInputPerOutput, L"%s %s pi-k!", pi.pszController);
    AppendValue(rule, KzoParams::PIController::kTimeConstant, L"%s %s pi-itc!", pi.pszController);
    AppendInputPin(rule, pi);
}

// Differs from AppendController in three ways: the range goes out without a notification to the
// PC, there are no lines for the proportional and integral gains, and the action depends on
// bProcedure.
void AppendSTMController(CPropertyRule& rule, const SPIController& pi, int bProcedure)
{
    // The source prefix, not the controller word, fills the second place, which gives "<value>
    // k-src phys/fs!".
    AppendValue(rule, KzoParams::STMPI::kRange, L"%s %s-src phys/fs!", pi.pszSource);
    rule.LimitPair(KzoParams::DissPLLPI::kLowerBound, KzoParams::DissPLLPI::kUpperBound,
                   KzoParams::PIController::kLoopSetting, pi.pszController);
    // An action is a procedure step; on the hardware it is dropped.
    if (bProcedure != 0) {
        rule.Action(KzoParams::PIController::kTipControl, pi.pszAction);
    } else if (std::optional<CKzoParam> action = rule.Read(KzoParams::PIController::kTipControl)) {
        // Marking the action as sent clears its flag, so an action set outside a procedure does
        // not stay pending. No test of the flag is needed before that.
        rule.Sent(*action);
    }
    AppendValue(rule, KzoParams::PIController::kInputPerOutput, L"%s %s pi-k!", pi.pszController);
    AppendValue(rule, KzoParams::STMPI::kTimeConstant, L"%s %s pi-itc!", pi.pszController);
    AppendInputPin(rule, pi);
}

// Reads its values under the ZPIController ids, not the PIController ones, so a change to the
// common ids does not reach this function.
void AppendTopoController(CPropertyRule& rule, const SPIController& pi)
{
    AppendValue(rule, KzoParams::ZPIController::kProportionalGain, L"%s %s pi-P!", pi.pszController);
    AppendValue(rule, KzoParams::ZPIController::kIntegralGain, L"%s %s pi-I!", pi.pszController);
    AppendValue(rule, KzoParams::ZPIController::kInputPerOutput, L"%s %s pi-k!", pi.pszController);
    AppendValue(rule, KzoParams::ZPIController::kTimeConstant, L"%s %s pi-itc!", pi.pszController);
    rule.Action(KzoParams::ZPIController::kTipControl, pi.pszAction);
    AppendInputPin(rule, pi);
    AppendFullScale(rule, pi, KzoParams::ZPIController::kOutputRange);
    const std::optional<CKzoParam> stm = rule.Read(KzoParams::ZPIController::kSTMMode);
    if (stm && stm->m_bModified != 0) {
        CKzoParam sent = *stm;
        std::wstring strLine = CForthCommandGenerator::GetTopoPIModeCommand(&rule.Item(), sent);
        // An empty string means that this mode has no command. The parameter is still marked as
        // sent below, so it is not tried again until it is modified anew.
        if (!strLine.empty())
            rule.Add(std::move(strLine));
        rule.Sent(sent);
    }
}

// Scan processor.
namespace ScanParams = KzoParams::ScanProcessor;
// The lines that start a lift sweep and those that end it ask for the hook by this one number, so
// that the end addresses the context the start has set up.
constexpr int kScanContextHook = 1;

// Piezo-motor controller item.

// Script block.

}  // namespace

// Finds the item's row in kControllers and leaves the lines to the function for its kind. An item
// whose type has no row adds no line. Only the STM controller looks at bProcedure.
void CForthCommandGenerator::GetPIControllerPropertyCommands(CKzoItem& item, int bProcedure, CommandList& list)
{
    CPropertyRule rule(*this, item, list);
    for (const SPIController& pi : kControllers) {
        if (pi.eType != item.GetType())
            continue;
        if (pi.eType == kItemSTMPI)
            AppendSTMController(rule, pi, bProcedure);
        else if (pi.eType == kItemZPIController)
            AppendTopoController(rule, pi);
        else
            AppendController(rule, pi);
        return;
    }
}

// Runs in two stages. The ranges are marked as sent in either case, without a line; the other
// parameters are cleared outside a procedure and turned into lines inside one, in the fixed order
// of the steps below. nNotifyID appears only in the drift notifications, while pActionItem serves
// the value texts and the context of a lift sweep.
void CForthCommandGenerator::GetScanProcessorPropertyCommands(CKzoItem& item, int bProcedure, int32_t nNotifyID,
                                                              CActionPrimitive* pActionItem, CommandList& list)
{
    CPropertyRule rule(*this, item, list);
    for (int32_t nID : {ScanParams::kXRange, ScanParams::kYRange, ScanParams::kZRange})
        if (std::optional<CKzoParam> param = rule.Read(nID); param && param->m_bModified != 0)
            rule.Sent(*param);
    // Must name every parameter that has a step below. One that is missing here would keep its
    // modified flag after a call outside a procedure.
    static const int32_t kProcedureOnly[] = {
        ScanParams::kXResolution, ScanParams::kYResolution, ScanParams::kLiftMode,   ScanParams::kDriftCorrection,
        ScanParams::kDriftWait,   ScanParams::kRotation,    ScanParams::kDriftUpdate};
    if (bProcedure == 0) {
        // Outside a procedure none of these is the hardware's business.
        for (int32_t nID : kProcedureOnly)
            rule.Clear(nID);
        return;
    }
    // Each step runs for a modified parameter, whose flag is cleared in every case.
    const auto step = [&](int32_t nID, auto make) {
        std::optional<CKzoParam> param = rule.Read(nID);
        if (!param || param->m_bModified == 0)
            return;
        // A return inside a step's function leaves only that function, so Sent still runs. A lift
        // mode of 7, for example, adds no line but does not stay modified.
        make(*param);
        rule.Sent(*param);
    };
    const auto value = [&](const CKzoParam& param, int32_t nIndex) {
        return FormatParamValue(param, &item, pActionItem, bProcedure, false, nIndex);
    };
    // Shared by drift correction and drift update; the parameter id at the head of the line tells
    // them apart. A parameter that is switched off adds nothing, and the pause commands always
    // follow the notification.
    const auto notify = [&](const CKzoParam& param) {
        if (!ParamFlag(param))
            return;
        list.push_back(platform::Format(L"%d %d %d send-notification", param.m_nID, 4, nNotifyID));
        GetPauseStateCommands(&item, list);
    };
    step(ScanParams::kXResolution, [&](const CKzoParam& param) {
        list.push_back(platform::Format(L"%s ScanProc1_XRes !", value(param, -1).c_str()));
    });
    step(ScanParams::kYResolution, [&](const CKzoParam& param) {
        list.push_back(platform::Format(L"%s ScanProc1_YRes !", value(param, -1).c_str()));
    });
    step(ScanParams::kLiftMode, [&](const CKzoParam& param) {
        const int32_t nMode = ParamInt(param);
        // The check comes before m_strContextText is touched, so a bad mode leaves the stored
        // context as it was. It also means that the default branch below can only be mode 3.
        if (nMode < 0 || nMode > 3)
            return;
        // Modes 0 and 2 start a lift sweep with a new context, 1 and 3 end it with the stored one.
        if (nMode == 0 || nMode == 2)
            m_strContextText = GetContextSetupText(pActionItem);
        // The text is a member and outlives the call: mode 0 stores it, and a later call with mode
        // 1 sends the same text again ahead of its own lines. When it is empty, only the hook
        // lines go out.
        if (!m_strContextText.empty())
            list.push_back(m_strContextText);
        const auto hook = [this] { return GetContextHookName(kScanContextHook); };
        switch (nMode) {
        case 0:
            // Modes 0 and 2 start the sweep with the same line and differ in the record flag after
            // it, TRUE here and FALSE for mode 2.
            list.push_back(platform::Format(L"PTGTime f@ PTG-oAWG scanproc1 ZL9ctrl %s swp-liftmode", hook().c_str()));
            list.push_back(platform::Format(L"TRUE %s swp-liftmode-record", hook().c_str()));
            break;
        case 1:
            // Recording is switched off first, then the sweep returns to linear mode, and the
            // context is buried last because the lines before it still name its hook.
            list.push_back(platform::Format(L"FALSE %s swp-liftmode-record", hook().c_str()));
            list.push_back(platform::Format(L"PTGTime f@ %s swp-linmode", hook().c_str()));
            list.push_back(platform::Format(L"%s ctxt-bury", hook().c_str()));
            break;
        case 2:
            list.push_back(platform::Format(L"PTGTime f@ PTG-oAWG scanproc1 ZL9ctrl %s swp-liftmode", hook().c_str()));
            list.push_back(platform::Format(L"FALSE %s swp-liftmode-record", hook().c_str()));
            break;
        default:
            // Ends like mode 1, but without a line for the record flag.
            list.push_back(platform::Format(L"PTGTime f@ %s swp-linmode", hook().c_str()));
            list.push_back(platform::Format(L"%s ctxt-bury", hook().c_str()));
            break;
        }
    });
    step(ScanParams::kDriftCorrection, notify);
    step(ScanParams::kDriftWait, [&](const CKzoParam& param) {
        if (!ParamFlag(param))
            return;
        // The wait has to come before the reset: with the two swapped, driftupdate would be zeroed
        // before the wait and not after it.
        list.push_back(L"WaitForDriftUpdate");
        list.push_back(L"0 driftupdate !");
    });
    step(ScanParams::kRotation, [&](const CKzoParam& param) {
        CKzoParam composite = param;
        // Sized from the id range of the sub-values, with the first id at index 0. The line below
        // uses indexes 0 to 2, so the range must cover at least three ids.
        std::wstring texts[ScanParams::kRotationLast - ScanParams::kRotationFirst + 1];
        for (int32_t nSub = ScanParams::kRotationFirst; nSub <= ScanParams::kRotationLast; ++nSub) {
            CKzoParam sub;
            if (composite.GetParameter(nSub, sub))
                texts[nSub - ScanParams::kRotationFirst] = value(sub, ScanParams::kRotation);
        }
        list.push_back(platform::Format(L"%s %s %s ScanRotateOffsWithoutMove", texts[0].c_str(), texts[1].c_str(),
                                        texts[2].c_str()));
    });
    step(ScanParams::kDriftUpdate, notify);
}

// Each of the two parameters is stored in a Forth variable whose name is built from the parameter
// and the item. A value of 0.5 for a variable V gives "0.5 V !". They are handled one by one, so
// an unmodified first one does not hold back the second.
void CForthCommandGenerator::GetBiasPropertyCommands(CKzoItem& item, CommandList& list)
{
    CPropertyRule rule(*this, item, list);
    for (int32_t nID : {KzoParams::Bias::kSetByOutsideProgram, KzoParams::Bias::kSecondVariable}) {
        std::optional<CKzoParam> param = rule.Read(nID);
        if (!param || param->m_bModified == 0)
            continue;
        const std::wstring strValue = FormatParamValue(*param, nullptr, nullptr, 0, true, -1);
        const std::wstring strName = MakeParamVariableName(*param, &item, 0, -1);
        list.push_back(platform::Format(L"%s %s !", strValue.c_str(), strName.c_str()));
        rule.Sent(*param);
    }
}

void CForthCommandGenerator::GetMotrakPropertyCommands(CKzoItem& item, int bProcedure)
{
    // The rule's constructor asks for a list, but nothing put in this one would be sent.
    CommandList unused;
    // The rule only reads and stores here: the motor controller gets its command directly.
    CPropertyRule rule(*this, item, unused);
    // These parameters have no command; marking them as sent merely keeps them from staying
    // modified.
    for (int32_t nID : {225, 226, 109, 110, 227})
        if (std::optional<CKzoParam> param = rule.Read(nID); param && param->m_bModified != 0)
            rule.Sent(*param);
    std::optional<CKzoParam> command = rule.Read(KzoParams::KyvMotrak::kStartUpCommands);
    if (!command || command->m_bModified == 0)
        return;
    // The cast gives null for an item of another class, which then sends nothing.
    auto* pMotrak = dynamic_cast<CKyvMotrakItem*>(&item);
    // While the item runs, its activation sends the command; in a procedure it has no place.
    if (pMotrak != nullptr && bProcedure == 0 && pMotrak->GetHWState() != CHWItem::HWStateRunning)
        pMotrak->SendCommandToMotrak(command->GetStringValue());
    // Reached whether or not the command was sent, so one that was held back is not sent by a
    // later call unless it is modified again.
    rule.Sent(*command);
}

void CForthCommandGenerator::GetScriptPropertyCommands(CKzoItem& item, CommandList& list)
{
    // Holds the carriage return too, so text with "\r\n" line ends leaves no stray "\r" at the end
    // of a command.
    static const wchar_t kWhiteSpace[] = L" \t\r\n\v\f";
    CPropertyRule rule(*this, item, list);
    rule.Apply(KzoParams::Script::kScript, [&](const CKzoParam& param) {
        // Each line of the user's text goes out as a command of its own.
        const std::wstring strText = param.GetStringValue();
        size_t nStart = 0;
        while (nStart <= strText.size()) {
            // Without a further line feed, find gives npos and min turns it into the text's size,
            // so the last line needs no line feed. For "a\n b " of size 5, nEnd is 1 and then 5,
            // the commands are "a" and "b", and nStart becomes 6, which ends the loop.
            const size_t nEnd = std::min(strText.find(L'\n', nStart), strText.size());
            std::wstring strLine = strText.substr(nStart, nEnd - nStart);
            const size_t nFirst = strLine.find_first_not_of(kWhiteSpace);
            // A line that is empty or all white space has no first character to find and adds no
            // command. This also covers the empty piece after a final line feed.
            if (nFirst != std::wstring::npos) {
                const size_t nLast = strLine.find_last_not_of(kWhiteSpace);
                list.push_back(strLine.substr(nFirst, nLast - nFirst + 1));
            }
            nStart = nEnd + 1;
        }
    });
}
