// The property commands of the procedure vocabulary: a PI controller's freeze and tip control,
// the controller controls (set at once or ramped by a background sweep), the controller
// variables of the hardware parameters and the per-type property-change words, then the base's
// hardware-configuration words.

#include <algorithm>
#include <cassert>
#include <iterator>
#include <memory>
#include <utility>

#include "hix/forth/GeneratorCommon.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/PIControllerBase.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::IsFirstConfiguration;
using GeneratorCommon::SubParam;
using GeneratorCommon::kFirstHardwareParamID;
using GeneratorCommon::kControlValue;

// The tip-control value that runs the tip-control sweep inside a procedure.
constexpr int32_t kTipControlRun = 5;
// Below this id a parameter is the item's own bookkeeping, not hardware.
// The bias keeps these two in controller variables of its own, which its configuration and the
// procedures write whether or not the parameters are marked as variables.
constexpr int32_t kBiasOwnVariables[] = {KzoParams::Bias::kSetByOutsideProgram,
                                         KzoParams::Bias::kSecondVariable};

// Decides whether a parameter's value is kept in a controller variable: either it is marked
// referable or it is one of the bias's two own variables, which count even without the mark.
bool LivesInVariable(const CKzoItem& item, const CKzoParam& param)
{
    return param.m_bReferable == 1 ||
           (item.GetType() == kItemBias && std::ranges::find(kBiasOwnVariables, param.m_nID) != std::end(kBiasOwnVariables));
}

struct SPIControllerWord {
    EKzoItemType eType;
    const wchar_t* pszWord;
};

// Only the types listed here have a controller word; GetPIControllerName returns an empty name for
// others, and no pi-freeze is written for them.
constexpr SPIControllerWord kPIControllerWords[] = {
    {kItemKelvinPIController, L"KelvinPI"}, {kItemZPIController, L"topoPI"}, {kItemDissPIControl, L"dissPI"},
    {kItemPLLPIControl, L"PllPI"},          {kItemAuxPIController, L"AuxPI"},
};

// The input pin whose signal a control of these kinds follows when it is wired.
struct SFollowedInput {
    EKzoItemType eType;
    EKzoPinType ePin;
};

constexpr SFollowedInput kFollowedInputs[] = {
    {kItemCHDrive1, kPinCHDrive1Input703},
    {kItemCHDrive2, kPinCHDrive2Input717},
    {kItemLmqPLL, kPinLmqPLLDriveAmplitudeIn},
};

SSenderInfo Sender()
{
    return CForthCommandGenerator::ControllerSender();
}

// nCompositeID names the composite that holds nID. With the default of -1 the flag belongs to a
// parameter of the item itself; with a control's ID it belongs to a part of that control, such as
// its value.
void ClearModified(CKzoItem* pItem, int32_t nID, int32_t nCompositeID = -1)
{
    SSenderInfo sender = Sender();
    pItem->SetPropertyModifiedFlag(nID, false, &sender, nCompositeID);
}

// The control follows the signal on its wired input pin instead of its own value.
bool FollowsWiredInput(CKzoItem* pItem, const CKzoParam& control)
{
    for (const SFollowedInput& input : kFollowedInputs) {
        if (input.eType != pItem->GetType())
            continue;
        CKzoPin* pPin = pItem->GetInputPinFromType(input.ePin);
        // A wire alone is not enough: the pin must also be linked to this very control, so another
        // control of the same item is still set by its own value.
        return pPin != nullptr && pPin->GetLinkedParamID() == control.m_nID && pPin->IsWired();
    }
    return false;
}

}  // namespace

// --- The entry point ---

CommandList CLmqForthCmdGenerator::GetSetPropertyCommands(CKzoItem* pItem, int bProcedure, int32_t nStateID,
                                                          ParamCommandList* pRecords, int32_t nNotifyID,
                                                          CActionPrimitive* pActionItem, bool bFlag)
{
    // Builds the lines in a fixed order: the tip-control run, then the item's parameters in the
    // order of GetPropertyIDs, then the base's configuration words. When pRecords is given, much
    // of the parameter text goes there instead, tied to its item and parameter, and the returned
    // list holds only the rest.
    CommandList result;
    if (pItem == nullptr)
        return result;

    // Only inside a procedure does a tip control newly set to 5 become a run. The freeze is put
    // ahead of the run's commands, so the controller meets it first.
    if (bProcedure != 0 && pItem->IsPIControlItem() && IsTipControlMode5Set(pItem)) {
        const std::wstring strName = GetPIControllerName(pItem);
        if (!strName.empty())
            result.push_back(platform::Format(L"%s pi-freeze", strName.c_str()));
        GetTipControlRunCommands(pActionItem, pItem, result, nStateID);
        // Cleared before the loop below reads the properties, so the lower bound arrives there
        // unmodified and yields no command of its own.
        if (const auto* pPI = dynamic_cast<const CPIControllerBase*>(pItem))
            ClearModified(pItem, pPI->GetLowerBoundParamId());
    }

    const SPropertyPass pass{pItem, bProcedure, nStateID, pRecords, nNotifyID, pActionItem, bFlag, &result};
    for (const int32_t nID : pItem->GetPropertyIDs()) {
        CKzoParam param;
        if (!pItem->GetProperty(nID, param, -1))
            continue;
        // The control test comes first, so a modified control takes that path even if it is a
        // referable composite too. Unmodified parameters of either kind fall through to
        // SetOrdinaryParamCommands, which writes nothing for them.
        if (param.IsLmqControl() && param.m_bModified != 0)
            SetControlParamCommands(pass, param);
        else if (param.IsReferableCompositeParam() && param.m_bModified != 0)
            SetReferableCompositeParamCommands(pass, param);
        else
            SetOrdinaryParamCommands(pass, param);
    }

    // The base gets no record list, so its lines come back in the result even when the caller
    // collects records.
    result.splice(result.end(), CForthCommandGenerator::GetSetPropertyCommands(pItem, bProcedure, nStateID, nullptr,
                                                                               nNotifyID, pActionItem, bFlag));
    return result;
}

// Single exit for text that may become a record. With a record list the text keeps its item,
// parameter and history mark; without one only the text is kept and bHistory has no effect. Empty
// text is dropped, so callers may pass on a result without checking it.
void CLmqForthCmdGenerator::EmitText(const SPropertyPass& pass, std::wstring strText, const CKzoParam& param,
                                     bool bHistory)
{
    if (strText.empty())
        return;
    if (pass.pRecords != nullptr)
        pass.pRecords->emplace_back(std::move(strText), pass.pItem, param, bHistory);
    else
        pass.pList->push_back(std::move(strText));
}

int CLmqForthCmdGenerator::VariableMask(CKzoItem* pItem) const
{
    const IGeneratorHost* pHost = GetHost();
    // The variable is defined anew only on a first configuration for which the host asks it;
    // otherwise, or without a host, a store to the existing variable is all that is requested.
    if (IsFirstConfiguration(pItem) && pHost != nullptr && pHost->IsRedefineHSVariable())
        return kVarDefine | kVarStore;
    return kVarStore;
}

// --- The three kinds of parameter ---

void CLmqForthCmdGenerator::SetControlParamCommands(const SPropertyPass& pass, CKzoParam& param)
{
    CKzoItem* pItem = pass.pItem;
    // In a procedure the change becomes a sweep run, written straight to the list even when
    // records are collected. The value, variable and release steps below apply only outside
    // procedures.
    if (pass.bProcedure != 0) {
        GetSweepRunCommands(&param, *pass.pList, pass.bProcedure != 0, pass.nStateID, false, pass.pActionItem);
        ClearModified(pItem, param.m_nID);
        return;
    }
    // The value inside the control has a modified flag of its own. The control may be modified
    // through another part, such as its ramp release, and then no set command is written.
    CKzoParam value = SubParam(param, kControlValue);
    if (dynamic_cast<CHWItem*>(pItem) != nullptr && param.m_bReferable == 1)
        EmitText(pass, GetParamVariableCommands(pItem, nullptr, VariableMask(pItem), 0, -1, param), param, true);

    if (value.m_bModified != 0) {
        // The wired signal determines the control, so no set command is written. param and value
        // are local copies, which is why the cleared flags must go back through SetProperty to
        // reach the item.
        if (FollowsWiredInput(pItem, param)) {
            value.m_bModified = 0;
            param.SetParameter(kControlValue, value);
            param.m_bModified = 0;
            SSenderInfo sender = Sender();
            pItem->SetProperty(param.m_nID, param, &sender, false, -1, false);
            return;
        }
        CommandList lines;
        // Mode 1 tells GetControlSetCommands to take name, value and ramp from the control passed
        // as the source, and not from the bias properties.
        GetControlSetCommands(lines, pItem, &param, false, pass.nStateID, 1);
        if (pass.pRecords != nullptr) {
            // One record per control, split only where the controller's command limit asks.
            for (std::wstring& strText : JoinWithinCommandLimit(lines))
                EmitText(pass, std::move(strText), param, false);
        } else {
            pass.pList->splice(pass.pList->end(), lines);
        }
        // Clears the value within the control; the control's own flag is separate and is cleared
        // at the end.
        ClearModified(pItem, kControlValue, param.m_nID);
    }

    CKzoParam release = SubParam(param, KzoParams::Control::kReleaseRamp);
    if (release.m_bModified != 0) {
        IGeneratorHost* pHost = GetHost();
        CCtxtHook* pBgHook = pHost != nullptr ? pHost->GetBgPtgHook() : nullptr;
        // The background hook is released only if its first entry belongs to this item and
        // control, so a release requested here does not stop a ramp of another control.
        if (pBgHook != nullptr && CCtxtHook::MatchesFirstEntry(pBgHook, dynamic_cast<CHWItem*>(pItem), &param))
            pHost->ReleaseContextHook(pBgHook, true);
        SSenderInfo sender = Sender();
        pItem->SetProperty(KzoParams::Control::kReleaseRamp, release, &sender, false, param.m_nID, false);
        ClearModified(pItem, KzoParams::Control::kReleaseRamp, param.m_nID);
    }
    ClearModified(pItem, param.m_nID);
}

// Gives each referable part of the composite its own variable command, with the composite's ID as
// the parent. The loop does not look at a part's own modified flag: a change anywhere in the
// composite writes all its referable parts.
void CLmqForthCmdGenerator::SetReferableCompositeParamCommands(const SPropertyPass& pass, CKzoParam& param)
{
    // Inside a procedure the composite's parts are the procedure's; it stays modified.
    if (pass.bProcedure != 0)
        return;
    CKzoItem* pItem = pass.pItem;
    if (dynamic_cast<CHWItem*>(pItem) != nullptr && param.m_vtValue.IsComposite() && param.m_vtValue.pCompParam != nullptr) {
        const int nMask = VariableMask(pItem);
        for (auto& [nSubID, sub] : *param.m_vtValue.pCompParam) {
            if (sub.m_bReferable == 1)
                EmitText(pass, GetParamVariableCommands(pItem, nullptr, nMask, 0, param.m_nID, sub), sub, true);
        }
    }
    ClearModified(pItem, param.m_nID);
}

// Works in two stages that can both produce text for one parameter: first the store to its
// controller variable, if it lives in one, then the property-change word of its type. Unmodified
// parameters and IDs below kFirstHardwareParamID yield nothing in either stage. The modified flag
// is not cleared here.
void CLmqForthCmdGenerator::SetOrdinaryParamCommands(const SPropertyPass& pass, CKzoParam& param)
{
    CKzoItem* pItem = pass.pItem;
    if (dynamic_cast<CHWItem*>(pItem) != nullptr && LivesInVariable(*pItem, param)) {
        if (param.m_bModified == 0)
            return;
        if (param.m_nID >= kFirstHardwareParamID) {
            CKzoParam current;
            if (pItem->GetProperty(param.m_nID, current, -1)) {
                const IGeneratorHost* pHost = GetHost();
                std::wstring strText;
                // Three outcomes: a first configuration with redefinition defines and stores;
                // outside a procedure, or with bFlag, it only stores; in a procedure without bFlag
                // the text stays empty and EmitText drops it.
                if (IsFirstConfiguration(pItem) && pHost != nullptr && pHost->IsRedefineHSVariable())
                    strText = GetParamVariableCommands(pItem, nullptr, kVarDefine | kVarStore, 0, -1, current);
                else if (pass.bProcedure == 0 || pass.bFlag)
                    strText = GetParamVariableCommands(pItem, nullptr, kVarStore, 0, -1, current);
                EmitText(pass, std::move(strText), current, true);
            }
        }
    }
    if (param.m_bModified == 0 || param.m_nID < kFirstHardwareParamID)
        return;

    std::wstring strText;
    CommandList lines;
    const SProcedureContext context{pass.bProcedure, pass.pActionItem};
    // The answer comes back either as one text in strText or as separate entries in lines. The
    // code below looks at strText first and uses lines only when it is empty.
    const bool bHandled = GetPropertyChangeCommands(pItem, param.m_nID, context, strText, lines, pass.bProcedure,
                                                    pass.nNotifyID, pass.bFlag);
    // Records are made only for a change reported as handled. Otherwise whatever text came back
    // goes to the plain list, even when the caller collects records.
    if (pass.pRecords != nullptr && bHandled) {
        if (!strText.empty()) {
            EmitText(pass, std::move(strText), param, false);
        } else {
            for (std::wstring& strLine : lines)
                EmitText(pass, std::move(strLine), param, false);
        }
    } else if (!strText.empty()) {
        pass.pList->push_back(std::move(strText));
    } else {
        pass.pList->splice(pass.pList->end(), lines);
    }
}

// --- Controller controls ---

void CLmqForthCmdGenerator::GetControlSetCommands(CommandList& list, CKzoItem* pItem, SweepSource source,
                                                  bool bActivate, int32_t nStateID, int nMode)
{
    // Collects name, value, ramp and relative mark from one of two places, then either writes a
    // set command or hands over to GetControlRampCommands. Mode 1 reads them from the control in
    // source; other modes read the bias parameters of the item.
    if (pItem == nullptr)
        return;
    std::wstring strName;
    CKzoParam value;
    CKzoParam ramp;
    CKzoParam relative;
    if (nMode == 1) {
        // get_if returns null when the source holds another alternative, so a source that does not
        // fit the mode ends the call without a command instead of throwing.
        CKzoParam* const* ppControl = std::get_if<CKzoParam*>(&source);
        CKzoParam* pControl = ppControl != nullptr ? *ppControl : nullptr;
        if (pControl == nullptr)
            return;
        if (pControl->m_pParamInfo != nullptr)
            strName = pControl->m_pParamInfo->m_strControlName;
        value = SubParam(*pControl, kControlValue);
        ramp = SubParam(*pControl, KzoParams::Control::kRamp);
        relative = SubParam(*pControl, KzoParams::Control::kRelative);
    } else {
        strName = GetControlName(pItem, kPinBiasOut);
        pItem->GetProperty(KzoParams::Bias::kBias, value, -1);
        pItem->GetProperty(KzoParams::Bias::kRamp, ramp, -1);
        pItem->GetProperty(KzoParams::Bias::kRelative, relative, -1);
    }
    if (strName.empty()) {
        LogMessage(L"No lmq control name found");
        return;
    }

    // A first configuration sets the control at once even if a ramp is marked. Later, a modified
    // ramp parameter is what selects the sweep. A value text of 0.5 for a control named X gives
    // "0.5 X ctrl-set", or "0.5 X ctrl-set-rel" when the relative mark is not 0.
    if (IsFirstConfiguration(pItem) || ramp.m_bModified == 0) {
        const std::wstring strValue =
            FormatParamValue(value, nMode == 0 ? pItem : nullptr, nullptr, bActivate ? 1 : 0, true, -1);
        const bool bRelative = relative.m_vtValue.GetValue<int32_t>() != 0;
        list.push_back(platform::Format(bRelative ? L"%s %s ctrl-set-rel" : L"%s %s ctrl-set", strValue.c_str(),
                                        strName.c_str()));
        return;
    }
    // An activation sets controls at once; it never ramps one.
    assert(!bActivate);
    // The assert vanishes when NDEBUG is defined; this return keeps an activation from ramping in
    // such builds as well.
    if (bActivate)
        return;
    GetControlRampCommands(list, pItem, source, nStateID, nMode);
}

// The steps depend on their order: release the background hook, wait until the needed hook is
// free, let the sweep context take it, mark it in use, tell the host, and only then write the
// commands that run the sweep. Each early return comes before the run commands, so no sweep is
// started without its context.
void CLmqForthCmdGenerator::GetControlRampCommands(CommandList& list, CKzoItem* pItem, SweepSource source,
                                                   int32_t nStateID, int nMode)
{
    IGeneratorHost* pHost = GetHost();
    if (CCtxtHook* pBgHook = pHost != nullptr ? pHost->GetBgPtgHook() : nullptr) {
        CKzoParam* const* ppControl = std::get_if<CKzoParam*>(&source);
        // Outside mode 1 there is no control to compare, so the match is made with a null
        // parameter.
        const CKzoParam* pControl = nMode == 1 && ppControl != nullptr ? *ppControl : nullptr;
        // A ramp of the same control that replaces a running one is released without a notice.
        const bool bPost = !CCtxtHook::MatchesFirstEntry(pBgHook, dynamic_cast<CHWItem*>(pItem), pControl);
        pHost->ReleaseContextHook(pBgHook, bPost);
    }
    // Any state ID from 0 up selects the procedures' hook; a negative one, such as the -1 of a
    // change made outside a state, selects the background hook.
    CCtxtHook* pHook = GetContextHook(nStateID >= 0 ? kPtgHook : kBgPtgHook);
    assert(pHook != nullptr);
    if (pHook == nullptr)
        return;
    // The caller holds the configuration lock: a hook the controller never frees must not hang
    // every configuration after this one.
    if (!pHook->m_hFree.Wait(m_nHookWaitMs)) {
        LogMessage(L"Context hook %s is busy, ramp left out", pHook->GetName().c_str());
        return;
    }
    CCtxtHook* pRampHook = GetSweepContextCommands(source, list, nullptr, nStateID, pItem);
    if (pRampHook == nullptr) {
        // No context took the hook: it stays free for the next user.
        pHook->m_hFree.Set();
        return;
    }
    auto pEntry = std::make_unique<SCtxtHookEntry>();
    {
        // The lock covers both marking the hook and copying its first entry, so no other holder of
        // the lock sees one without the other. It ends with this block, before the host is called.
        platform::CriticalSection::Lock lock(pRampHook->m_csLock);
        pRampHook->m_bInUse = true;
        pRampHook->GetFirstEntry(*pEntry);
    }
    if (pHost != nullptr) {
        pHost->PostHookNotification(std::move(pEntry), false);
        // Registers the hook as the background one, which is how the next ramp or a ramp release
        // finds it through GetBgPtgHook.
        pHost->SetBgPtgHook(pRampHook);
    }
    GetSweepRunCommands(source, list, false, nStateID, true, nullptr);
}

// Packs the parts greedily, in order, with one blank between them. With a limit of 10, parts of 4,
// 5 and 3 characters give two texts: 4 + 1 + 5 is exactly 10 and fits, while 10 + 1 + 3 does not.
// A part is never cut, so one longer than the limit becomes a text of its own. Empty parts are
// skipped.
CommandList CLmqForthCmdGenerator::JoinWithinCommandLimit(const CommandList& parts)
{
    CommandList texts;
    std::wstring strText;
    for (const std::wstring& strPart : parts) {
        if (strPart.empty())
            continue;
        if (strText.empty()) {
            strText = strPart;
        } else if (strText.size() + 1 + strPart.size() <= IGeneratorHost::kMaxCommandBytes) {
            strText += L' ';
            strText += strPart;
        } else {
            texts.push_back(std::move(strText));
            // Gives the moved-from string a defined content again; the part that did not fit opens
            // the next text.
            strText = strPart;
        }
    }
    // The last text is still pending when the loop ends. Input that is empty, or has only empty
    // parts, returns an empty list.
    if (!strText.empty())
        texts.push_back(std::move(strText));
    return texts;
}

// --- PI controllers ---

std::wstring CLmqForthCmdGenerator::GetPIControllerName(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return {};
    for (const SPIControllerWord& word : kPIControllerWords)
        if (word.eType == pItem->GetType())
            return word.pszWord;
    return {};
}

// True only for a change still pending: a tip control that holds 5 but is no longer marked
// modified gives false, so a later pass does not write the run again.
bool CLmqForthCmdGenerator::IsTipControlMode5Set(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return false;
    const EKzoItemType eType = pItem->GetType();
    // Narrower than kPIControllerWords: the dissipation and PLL controllers have a controller word
    // but no tip-control run.
    if (eType != kItemZPIController && eType != kItemKelvinPIController && eType != kItemAuxPIController)
        return false;
    const auto* pPI = dynamic_cast<const CPIControllerBase*>(pItem);
    CKzoParam tip;
    // The parameter ID of the tip control differs by controller and comes from the controller
    // object, so an item that is no CPIControllerBase cannot be asked and counts as not set.
    if (pPI == nullptr || !pItem->GetProperty(pPI->GetTipControlParamId(), tip, -1))
        return false;
    return tip.m_bModified != 0 && tip.m_vtValue.GetValue<int32_t>() == kTipControlRun;
}
