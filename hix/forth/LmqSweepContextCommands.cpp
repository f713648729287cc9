// Sweep contexts of the procedure vocabulary: the contexts a compiled procedure sets up for its
// states, one context for a sweep item, a controller control or a PI controller's tip control,
// their release, the controls a context moves, and the PTGs the contexts run on.

#include <array>
#include <cassert>
#include <list>
#include <set>

#include <charconv>

#include "hix/forth/GeneratorCommon.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/PIControllerBase.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MessageItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace {

using GeneratorCommon::ControlNameOf;
using GeneratorCommon::kModeSet;
using GeneratorCommon::kModeSweep;
using GeneratorCommon::kModeWaveform;
using GeneratorCommon::kPTGInput;
using GeneratorCommon::kPTGOutput;
using GeneratorCommon::kBackgroundKey;

constexpr int kMaxChannelPins = 5;   // control pins 466, 468, .. 474; later controls reuse the first

// The text goes into the sc-add-ctrl line as it stands, so it may consist of several Forth words.
struct SControlPinName {
    EKzoPinType ePin;
    const wchar_t* pszName;
};

// The controls of target pins that carry no linked parameter.
constexpr SControlPinName kControlPinNames[] = {
    {73, L"lmq_fdac2_of_0"},      {183, L"kelvinPI pi-sp"},     {187, L"topopi pi-sp"},
    {207, L"lmq_biasmod_amp_0"},  {539, L"dissPI pi-sp"},       {543, L"dissPI pi-sp"},
    {547, L"dissPI pi-sp"},       {905, L"dissPI pi-sp"},       {541, L"PllPI pi-sp"},
    {545, L"PllPI pi-sp"},        {913, L"PllPI pi-sp"},        {551, L"lmq_stmpi_sp_0"},
    {647, L"ScanProc1 XS9Ctrl"},  {649, L"ScanProc1 YS9Ctrl"},  {651, L"ScanProc1 XO9Ctrl"},
    {653, L"ScanProc1 YO9Ctrl"},  {875, L"AuxPI pi-sp"},
};

// A property without a value reads as 0, so a sweep item without a channel count gets a context
// with no controls.
int32_t IntProperty(CKzoItem& item, int32_t nID)
{
    return item.GetPropertyValue<int32_t>(nID).value_or(0);
}

// A missing sub-parameter reads as 0, just as in IntProperty.
int32_t IntSubParam(CKzoParam& param, int32_t nSubID)
{
    CKzoParam sub;
    return param.GetParameter(nSubID, sub) ? sub.m_vtValue.GetValue<int32_t>() : 0;
}

// The hook and PTG kind of a context: waveform mode always runs on an output PTG.
int ContextHookNumber(int32_t nStateID, int nMode, int& nKind)
{
    // The background key outranks the mode: even waveform mode stays on the background hook, and
    // the kind is left as it was.
    if (nStateID == kBackgroundKey)
        return CLmqForthCmdGenerator::kBgPtgHook;
    if (nMode == kModeSet || nMode == kModeSweep)
        return CLmqForthCmdGenerator::kPtgHook;
    if (nMode == kModeWaveform) {
        // nKind is changed for the caller too, which hands it on to choose the PTG.
        nKind = kPTGOutput;
        return CLmqForthCmdGenerator::kAwgHook;
    }
    // A mode that is none of the three also uses the background hook.
    return CLmqForthCmdGenerator::kBgPtgHook;
}

bool IsStateItem(const CKzoItem* pItem)
{
    return pItem != nullptr && pItem->GetType() == kItemState;
}

}  // namespace

// Channel pins lie two apart, counted from 466: index 2 gives 466 + 4 = 470, while index 5 is past
// the last slot and falls back to 466. A bias item has one control pin, whatever the index.
EKzoPinType CLmqForthCmdGenerator::ControlPinType(CKzoItem* pItem, int nIndex)
{
    if (pItem != nullptr && pItem->GetType() == kItemBias)
        return kPinBiasOut;
    const int nSlot = nIndex >= 0 && nIndex < kMaxChannelPins ? nIndex : 0;
    return static_cast<EKzoPinType>(kPinSweepContextChannel1Out + 2 * nSlot);
}

// --- Control names ---

bool CLmqForthCmdGenerator::FindControlTarget(CKzoPin* pPin, CKzoItem*& pTarget, CKzoPin*& pTargetPin)
{
    // Cleared first, so that a missing pin leaves both results null instead of values from an
    // earlier call.
    pTarget = nullptr;
    pTargetPin = nullptr;
    if (pPin == nullptr)
        return false;
    // The kinds a control pin may drive, searched as one set.
    static const auto types = KzoKindList(kKindControlTarget);
    return pPin->GetConnectedItem(types, 0, pTarget, pTargetPin) && pTarget != nullptr && pTargetPin != nullptr;
}

// Returns the controller's name for whatever the pin drives, or an empty string when there is no
// target, no table entry or no LMQ control. GetSweepContextCommands leaves out empty names, so an
// unconnected channel adds no line.
std::wstring CLmqForthCmdGenerator::GetControlName(CKzoItem* pItem, EKzoPinType ePinType)
{
    if (pItem == nullptr)
        return {};
    CKzoItem* pTarget = nullptr;
    CKzoPin* pTargetPin = nullptr;
    if (!FindControlTarget(pItem->GetPinFromType(ePinType), pTarget, pTargetPin))
        return {};
    const int32_t nLinked = pTargetPin->GetLinkedParamID();
    // Ids below 1 mean that the target pin has no parameter behind it; only then does the table
    // decide.
    if (nLinked < 1) {
        for (const SControlPinName& entry : kControlPinNames)
            if (entry.ePin == pTargetPin->GetType())
                return entry.pszName;
        return {};
    }
    CKzoParam param;
    // The linked parameter must exist and be a control of the LMQ; another kind of parameter has
    // no name the context could sweep.
    if (!pTarget->GetProperty(nLinked, param, -1) || !param.IsLmqControl())
        return {};
    return ControlNameOf(param);
}

// --- PTGs ---

std::wstring CLmqForthCmdGenerator::GetPTGVariableName(int nDirection) const
{
    // The global procedure is still running when it starts another one, so each has its own pair
    // of variables and neither overwrites the PTG the other holds.
    const bool bGlobal = CurrentProcedureInfo().IsGlobalProcedure();
    if (nDirection == kPTGInput)
        return bGlobal ? L"gfginptg" : L"fginptg";
    assert(nDirection == kPTGOutput);
    return bGlobal ? L"gfgoutptg" : L"fgoutptg";
}

// The first context of a direction takes a PTG from the pool and stores it: "idtptgs getPTG dup
// fginptg !" leaves one copy on the stack for ctxt-push. Later contexts get "fginptg @" and share
// it. The lines must therefore run in the order they were generated, as the later ones read what
// the first one stored.
bool CLmqForthCmdGenerator::GetProcedurePTGCommand(int nDirection, std::wstring& strText)
{
    if (nDirection != kPTGInput && nDirection != kPTGOutput)
        return true;   // the text stays: the context runs on the default PTG
    const std::wstring strName = GetPTGVariableName(nDirection);
    // A reference, so that setting it below marks the member. GetReleaseAllContextsCommands reads
    // the same two flags to know which PTGs to give back.
    bool& bHeld = nDirection == kPTGInput ? m_bFgInPtg : m_bFgOutPtg;
    if (bHeld) {
        strText = strName + L" @";
    } else {
        strText = (nDirection == kPTGInput ? L"idtptgs getPTG dup " : L"odtptgs getPTG dup ") + strName + L" !";
        bHeld = true;
    }
    return true;
}

// Unlike the procedure's PTGs, this one is fetched while the commands are being generated. On
// failure strText is left alone and the result is false, which makes PushContext give up before it
// has added a line.
bool CLmqForthCmdGenerator::GetBackgroundPTGCommand(int nDirection, std::wstring& strText)
{
    const std::wstring strLine =
        platform::Format(L"%s getPTG dup bgptg ! .", nDirection != kPTGInput ? L"odtptgs" : L"idtptgs");
    // The controller hands the PTG out now; the context is made only on the one it gave.
    bool bTaken = false;
    // The lambda writes to locals of this call, so it relies on the answer being handled before
    // SendAtOnce returns.
    SendAtOnce(strLine, [&](std::string_view strReply) {
        if (!IsPTGAnswer(strReply, strLine))
            return;
        strText = L"bgptg @";
        bTaken = true;
    });
    return bTaken;
}

// Accepts a reply only if the whole of it is one positive number: "3" passes, while "0", "-1", "3
// ok" and " 3" fail and are logged. An empty reply fails without a message.
bool CLmqForthCmdGenerator::IsPTGAnswer(std::string_view strReply, const std::wstring& strCommand) const
{
    if (strReply.empty())
        return false;
    int nPTG = 0;
    const auto [end, ec] = std::from_chars(strReply.data(), strReply.data() + strReply.size(), nPTG);
    if (ec == std::errc() && end == strReply.data() + strReply.size() && nPTG > 0)
        return true;
    LogMessage(L"PTG allocation \"%s\" answered \"%s\": no PTG", strCommand.c_str(),
               platform::FromWindows1252(strReply).c_str());
    return false;
}

// --- Contexts ---

CCtxtHook* CLmqForthCmdGenerator::GetSweepContextCommands(SweepSource source, CommandList& list,
                                                          CommandList* pNames, int32_t nStateID, CKzoItem* pData)
{
    CKzoItem* pItem = nullptr;
    CKzoParam* pParam = nullptr;
    // The source is either one control parameter or a whole sweep item, and exactly one of the two
    // pointers is set from here on.
    if (CKzoParam* const* ppParam = std::get_if<CKzoParam*>(&source)) {
        pParam = *ppParam;
        if (pParam == nullptr) {
            LogMessage(L"CreateNewContext Failed\n");
            return nullptr;
        }
    } else {
        pItem = std::get<CKzoItem*>(source);
        if (pItem == nullptr)
            return nullptr;
    }
    int nCount = 0;
    int nMode = 0;
    int nKind = 0;
    // Identifies the context on its hook: the parameter's id for a single control, the item's id
    // for a sweep item.
    int32_t nOwnerID = 0;
    if (pParam != nullptr) {
        nCount = IntSubParam(*pParam, KzoParams::SweepContext::kChannels);
        nMode = IntSubParam(*pParam, KzoParams::SweepContext::kMode);
        nKind = IntSubParam(*pParam, KzoParams::Control::kPTGKind);
        nOwnerID = pParam->m_nID;
    } else {
        nCount = IntProperty(*pItem, KzoParams::SweepContext::kChannels);
        nMode = IntProperty(*pItem, KzoParams::SweepContext::kMode);
        nKind = IntProperty(*pItem, pItem->GetPTGTypeParamType());
        nOwnerID = pItem->GetId();
    }
    // Must come before PushContext, because waveform mode changes nKind to the output kind here.
    const int nHook = ContextHookNumber(nStateID, nMode, nKind);
    CCtxtHook* pHook = GetContextHook(nHook);
    if (pHook == nullptr)
        return nullptr;
    const std::wstring strHook = pHook->GetName();
    std::wstring strContext;
    // Null does not have to mean an error: the owner may already have its context on this hook. In
    // either case the list has not been touched.
    if (!PushContext(pHook, nOwnerID, nStateID, pData, nKind, list, pNames, strContext))
        return nullptr;

    auto addControl = [&](const std::wstring& strControl) {
        if (!strControl.empty())
            list.push_back(platform::Format(L"0 abs-swp %s %s sc-add-ctrl", strControl.c_str(), strHook.c_str()));
    };
    // A parameter is itself the one control to move, whereas a sweep item names its controls
    // through its channel pins, one for each channel counted.
    if (pParam != nullptr) {
        addControl(ControlNameOf(*pParam));
    } else if (KzoKindIs(pItem->GetType(), kKindSweepContext)) {
        for (int i = 0; i < nCount; ++i)
            addControl(GetControlName(pItem, ControlPinType(pItem, i)));
    }

    if (nHook == kAwgHook)
        list.push_back(platform::Format(L"%s %s swp-awgmode", L"PTG-oAWG", strHook.c_str()));
    else
        list.push_back(platform::Format(L"%s PTGTime f@ swp-linmode", strHook.c_str()));

    platform::CriticalSection::Lock lock(pHook->m_csLock);
    // The entry has to be recorded before another context is pushed on this hook, since
    // PushContext numbers the names by the count of entries.
    pHook->AddEntry(nOwnerID, nStateID, pParam != nullptr ? 1 : 0, pData, strContext);
    return pHook;
}

// Shared first half of making a context: refuse a duplicate, get a PTG, push the context and name
// it. It does not record the entry; the caller does that once the controls and the mode are in the
// list, and until then the hook does not know the context.
bool CLmqForthCmdGenerator::PushContext(CCtxtHook* pHook, int32_t nOwnerID, int32_t nStateID, CKzoItem* pData,
                                        int nKind, CommandList& list, CommandList* pNames, std::wstring& strContext)
{
    const std::wstring strHook = pHook->GetName();
    {
        platform::CriticalSection::Lock lock(pHook->m_csLock);
        if (pHook->FindEntry(nOwnerID, nStateID, pData) != -1)
            return false;   // this owner's context is already on the hook
    }

    // Stays in use for a procedure's context whose kind is neither input nor output.
    std::wstring strPTG = L"idtptg1";
    if (nStateID == kBackgroundKey) {
        if (!GetBackgroundPTGCommand(nKind, strPTG))
            return false;
    } else {
        // Marks the hook for GetReleaseAllContextsCommands, which passes over hooks without the
        // mark. Background contexts do not set it and so do not cause their hook to be emptied at
        // a procedure's start.
        pHook->m_bClearOnCompile = 1;
        GetProcedurePTGCommand(nKind, strPTG);
    }
    list.push_back(platform::Format(L"%s %s ctxt-push", strPTG.c_str(), strHook.c_str()));

    strContext.clear();
    // A background context gets no name, and strContext goes back empty.
    if (nStateID != kBackgroundKey) {
        size_t nEntries = 0;
        {
            platform::CriticalSection::Lock lock(pHook->m_csLock);
            nEntries = pHook->m_lstEntries.size();
        }
        // State 12 of procedure 3 on an empty hook gives ctxt_12_3_1, the next context on that
        // hook ends in _2.
        strContext = platform::Format(L"ctxt_%d_%d_%d", nStateID, CurrentProcedureInfo().m_nProcNumber,
                                      static_cast<int>(nEntries) + 1);
        // The bracketed tick looks the name up while the surrounding word is being compiled, so
        // the CTXT: line collected in pNames has to reach the controller before this one.
        list.push_back(platform::Format(L"%s ['] %s TopCTXT->Name", strHook.c_str(), strContext.c_str()));
        if (pNames != nullptr)
            pNames->push_back(platform::Format(L"CTXT: %s", strContext.c_str()));
    }
    return true;
}

// Makes one context that moves both bounds of a PI controller together. An item that is no PI
// controller yields null.
CCtxtHook* CLmqForthCmdGenerator::GetTipControlContextCommands(CommandList* pNames, CKzoItem* pPI,
                                                               CommandList& list, int32_t nStateID)
{
    auto* pController = dynamic_cast<CPIControllerBase*>(pPI);
    if (pController == nullptr)
        return nullptr;
    CKzoParam lower;
    CKzoParam upper;
    pPI->GetProperty(pController->GetLowerBoundParamId(), lower, -1);
    pPI->GetProperty(pController->GetUpperBoundParamId(), upper, -1);
    // One PTG drives both bounds, and its kind is taken from the lower one.
    const int nKind = IntSubParam(lower, KzoParams::Control::kPTGKind);
    // Here the sign of the state id picks the hook; there is no mode to consider, and a negative
    // id means the background.
    const int nHook = nStateID >= 0 ? kPtgHook : kBgPtgHook;
    CCtxtHook* pHook = GetContextHook(nHook);
    if (pHook == nullptr)
        return nullptr;
    const std::wstring strHook = pHook->GetName();
    std::wstring strContext;
    if (!PushContext(pHook, pPI->GetId(), nStateID, pPI, nKind, list, pNames, strContext))
        return nullptr;
    // Lower bound first, then upper, both added to the context just pushed.
    for (const CKzoParam* pBound : {&lower, &upper})
        list.push_back(
            platform::Format(L"0 abs-swp %s %s sc-add-ctrl", ControlNameOf(*pBound).c_str(), strHook.c_str()));
    list.push_back(platform::Format(L"%s PTGTime f@ swp-linmode", strHook.c_str()));
    platform::CriticalSection::Lock lock(pHook->m_csLock);
    pHook->AddEntry(pPI->GetId(), nStateID, 0, pPI, strContext);
    return pHook;
}

// Walks the same graph as GetStateDefinition, but collects contexts, and a state's own contexts
// come before those of the states after it. The result is in holder and pNames; the return value
// is false on every path.
bool CLmqForthCmdGenerator::GetContextSetupDefinition(CKzoItem* pItem, CommandHolder& holder, CommandList* pNames)
{
    if (!holder)
        holder = std::make_unique<CommandList>();
    if (pItem == nullptr)
        return false;
    if (IsStateItem(pItem)) {
        if (auto* pState = dynamic_cast<CActionSubKzoItem*>(pItem)) {
            // Each state's contexts once per compile, which also ends the graph's cycles.
            const std::wstring strKey = platform::Format(L"%s_%d", pItem->GetName().c_str(), pItem->GetId());
            // Folded like the keys of AddDefinedOnce, so names that differ only in the case of A
            // to Z count as one when the id is the same.
            std::wstring strFolded = strKey;
            for (wchar_t& c : strFolded)
                if (c >= L'A' && c <= L'Z')
                    c = static_cast<wchar_t>(c - L'A' + L'a');
            // Entered before the recursion, so a path that leads back to this state stops here.
            if (!m_setContextStateKeys.insert(strFolded).second)
                return false;
            m_lstContextStates.push_back(strKey);

            if (CKzoItem* pSubState = pState->GetFirstSubState())
                GetContextSetupDefinition(pSubState, holder, pNames);
            GetBranchContextDefinitions(*pState, holder, pNames);
            GetStateContexts(*pState, holder, pNames);
        }
    }
    CKzoItem* pNext = nullptr;
    CKzoPin* pNextPin = nullptr;
    // States and start items differ in their output pin; trying both lets the walk begin at the
    // start item.
    CKzoPin* pOut = pItem->GetOutputPinFromType(kPinStateOutput);
    if (pOut == nullptr)
        pOut = pItem->GetOutputPinFromType(kPinStartOutput);
    if (pOut != nullptr)
        pOut->GetConnectedItem(pNext, pNextPin);
    // Only a state is followed, so a stop or a pause/continue item ends this path, as does a link
    // into a resume pin.
    if (pNext != nullptr && pNextPin != nullptr && pNextPin->GetType() != kPinStateResumeIn && IsStateItem(pNext))
        GetContextSetupDefinition(pNext, holder, pNames);
    return false;
}

// The counterpart of GetBranchTargetDefinitions for contexts, with the same four lists and the
// same walk over plain items. It looks for states alone, since they are what
// GetContextSetupDefinition makes contexts for.
void CLmqForthCmdGenerator::GetBranchContextDefinitions(CActionSubKzoItem& state, CommandHolder& holder,
                                                        CommandList* pNames)
{
    std::array<std::list<CKzoItem*>, 4> lists;
    state.GetWatchItemList(lists[0]);
    state.GetConditionItemList(lists[1]);
    state.GetScriptConditionItemList(lists[2]);
    state.GetYesNoMessageItemList(lists[3]);
    for (const std::list<CKzoItem*>& items : lists) {
        for (CKzoItem* pBranching : items) {
            if (pBranching == nullptr)
                continue;
            EKzoPinType ePins[2] = {kPinNone, kPinNone};
            CActionPrimitive::GetConditionOutPinTypes(pBranching->GetType(), ePins[0], ePins[1]);
            for (const EKzoPinType ePin : ePins) {
                CKzoPin* pPin = pBranching->GetOutputPinFromType(ePin);
                CKzoItem* pWalk = pPin != nullptr ? pPin->GetConnectedItem() : nullptr;
                std::set<CKzoItem*> seen;   // a ring of plain items ends the walk
                while (pWalk != nullptr && seen.insert(pWalk).second) {
                    const EKzoItemType eWalk = pWalk->GetType();
                    if (eWalk == kItemState) {
                        GetContextSetupDefinition(pWalk, holder, pNames);
                        break;
                    }
                    // These end the path without a context; what follows a pause/continue item is
                    // not searched from here.
                    if (eWalk == kItemStop || eWalk == kItemPauseContinue)
                        break;
                    if (eWalk == kItemMessage) {
                        auto* pMessage = dynamic_cast<CMessageItem*>(pWalk);
                        // A yes/no message is in the fourth list itself, so its two outputs get a
                        // walk of their own.
                        if (pMessage != nullptr && pMessage->GetMessageButtonType() == CMessageItem::BUTTON_TYPE_YES_NO)
                            break;
                        CKzoPin* pMessageOut = pWalk->GetOutputPinFromType(kPinMessageOutput);
                        pWalk = pMessageOut != nullptr ? pMessageOut->GetConnectedItem() : nullptr;
                        continue;
                    }
                    pWalk = pWalk->GetConnectedItem();
                }
            }
        }
    }
}

// Makes the contexts for the hardware this state excites. The target is lent the excite item's
// values, the contexts are read off it, and RestoreParams then gives it its own values back. Each
// way out of a pass after the loan has to go through that call.
void CLmqForthCmdGenerator::GetStateContexts(CActionSubKzoItem& state, CommandHolder& holder, CommandList* pNames)
{
    const int32_t nStateID = state.GetId();
    std::list<CKzoItem*> activates;
    state.GetActivateItemList(activates);
    for (CKzoItem* pActivate : activates) {
        auto* pExcite = dynamic_cast<CExcite*>(pActivate);
        CHWItem* pTarget = pExcite != nullptr ? pExcite->GetHWItem() : nullptr;
        // Activated items that excite no hardware need no context.
        if (pTarget == nullptr)
            continue;
        if (KzoKindIs(pTarget->GetType(), kKindSweepContextBlock)) {
            pExcite->CopyHWProperties(true);
            // The cast picks the item side of the source variant, so that the block gets one
            // context for all its channels.
            GetSweepContextCommands(static_cast<CKzoItem*>(pTarget), *holder, pNames, nStateID, pTarget);
            pTarget->RestoreParams();
            continue;
        }
        if (!pTarget->IsRealHWItem())
            continue;
        // Lent without configuring, as for the state's own lines: configured now, the controller
        // would get the values outside the procedure and hand them back with their marks cleared,
        // and a tip control to run would make no context.
        pExcite->CopyHWProperties(true, false);
        if (pTarget->IsPIControlItem() && IsTipControlMode5Set(pTarget)) {
            GetTipControlContextCommands(pNames, pTarget, *holder, nStateID);
            // The tip control's context already moves this bound. Clearing its mark keeps the loop
            // below from making a second context for it.
            if (auto* pPI = dynamic_cast<CPIControllerBase*>(static_cast<CKzoItem*>(pTarget))) {
                SSenderInfo sender = ControllerSender();
                pTarget->SetPropertyModifiedFlag(pPI->GetLowerBoundParamId(), false, &sender);
            }
        }
        for (const int32_t nID : pTarget->GetPropertyIDs()) {
            CKzoParam param;
            // Only controls the excite item has changed get a context; an unmodified one has
            // nothing to sweep to.
            if (!pTarget->GetProperty(nID, param, -1) || !param.IsLmqControl() || param.m_bModified == 0)
                continue;
            // param lives for this pass only. That is enough, because the hook's entry is given
            // the parameter's id and the target, not this address.
            GetSweepContextCommands(&param, *holder, pNames, nStateID, pTarget);
        }
        pTarget->RestoreParams();
    }
}

// --- Release ---

void CLmqForthCmdGenerator::GetReleaseContextCommands(CCtxtHook* pHook, CommandList& list)
{
    if (pHook == nullptr)
        return;
    // A background PTG belongs to its hook and is released along with the context. A procedure's
    // PTGs are shared by several contexts, so GetReleaseAllContextsCommands releases them once for
    // all.
    if (pHook == GetContextHook(kBgPtgHook))
        list.push_back(L"bgptg @ ReleasePTG");
    else if (pHook == GetContextHook(kDriftBgHook))
        list.push_back(L"driftbgptg @ ReleasePTG");
    list.push_back(platform::Format(L"%s ctxt-drop", pHook->GetName().c_str()));
}

// Writes the lines that undo a procedure's contexts and empties the records while doing so. A
// second call finds no entries left on the marked hooks and adds no more drop lines for them.
void CLmqForthCmdGenerator::GetReleaseAllContextsCommands(CommandList& list)
{
    if (m_bFgInPtg)
        list.push_back(GetPTGVariableName(kPTGInput) + L" @ ReleasePTG");
    if (m_bFgOutPtg)
        list.push_back(GetPTGVariableName(kPTGOutput) + L" @ ReleasePTG");
    // Only hooks that PushContext marked for a state are emptied.
    for (auto& [nNumber, pHook] : m_mapContextHooks) {
        if (!pHook->m_bClearOnCompile)
            continue;
        for (;;) {
            SCtxtHookEntry entry;
            {
                platform::CriticalSection::Lock lock(pHook->m_csLock);
                // The entry is copied out before it is popped, so its name can still be used after
                // the lock is gone.
                if (pHook->GetFirstEntry(entry) == 0)
                    break;
                pHook->m_lstEntries.pop_front();
            }
            // Each entry gives its name and then the drop: two entries on the foreground hook make
            // four lines.
            list.push_back(entry.m_strName);
            GetReleaseContextCommands(pHook.get(), list);
        }
    }
}

// Looks for the owner's context on every hook, as the caller does not say which one holds it. The
// key and the data item must match as well as the owner's id.
void CLmqForthCmdGenerator::ReleaseContextHookEntry(int32_t nOwnerID, CommandList& list, int32_t nKey,
                                                    CKzoItem* pData, bool bRemove)
{
    for (auto& [nNumber, pHook] : m_mapContextHooks) {
        bool bTop = false;
        {
            platform::CriticalSection::Lock lock(pHook->m_csLock);
            // ctxt-drop names the hook but no context, so the line is written only when the entry
            // is the first on the hook, at index 0. An entry further down, or a missing one (-1),
            // gives no line.
            bTop = pHook->FindEntry(nOwnerID, nKey, pData) == 0;
        }
        if (bTop)
            GetReleaseContextCommands(pHook.get(), list);
        // Independent of the drop: with bRemove the record goes even if no line was written, and
        // without it the record stays although the drop was.
        if (bRemove) {
            platform::CriticalSection::Lock lock(pHook->m_csLock);
            pHook->RemoveEntry(nOwnerID, nKey, pData);
        }
    }
}
