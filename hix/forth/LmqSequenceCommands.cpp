// Inside a state, and inside the branches of its conditions and watch items, a procedure is a
// sequence of action items: excitations, delays, messages, nested conditions, loops and the
// transitions to other states. These operations turn such sequences into the lines of the
// state's words, and a delay into the wait that keeps the state's watcher running.

#include <iterator>

#include "hix/forth/GeneratorCommon.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::NotifyIDOf;

constexpr EKzoItemType kNoOwner = 0;   // a sequence of nobody's: transitions name no state

bool IsBoundaryType(EKzoItemType eType)
{
    return KzoKindIs(eType, kKindStateBoundary);
}

int32_t ParentStateID(const CKzoItem& item)
{
    const auto* pAction = dynamic_cast<const CActionPrimitive*>(&item);
    const CStateItem* pState = pAction != nullptr ? pAction->GetParentState() : nullptr;
    return pState != nullptr ? pState->GetId() : -1;
}

// The owners whose sequences name the state they pass control to.
bool NamesTransitions(EKzoItemType eOwner)
{
    switch (eOwner) {
    case kItemState:
    case kItemCondition:
    case kItemLoop:
    case kItemMessage:
    case kItemScriptCondition:
        return true;
    default:
        return false;
    }
}

// The items a sequence hands to the item configuration: containers and the small action items.
bool IsConfiguredInSequence(CKzoItem& item)
{
    switch (item.GetType()) {
    case kItemDelay:
    case kItemMessage:
    case kItemStop:
    case kItemPauseContinue:
    case kItemExitLoop:
        return true;
    default:
        return item.IsItemHolder();
    }
}

}  // namespace

int CLmqForthCmdGenerator::GetConfigureItemCommands(CKzoItem* pItem, CommandHolder& holder, int bProcedure,
                                                    int32_t nStateID, ParamCommandList* pSource, int32_t nNotifyID,
                                                    CActionPrimitive* pActionItem, bool bFlag)
{
    const bool bListSupplied = holder != nullptr;
    if (!holder)
        holder = std::make_unique<CommandList>();
    if (pItem == nullptr)
        return 0;
    CommandList& list = *holder;
    const bool bBranching = IsBranchingItem(pItem);

    if (bBranching && (bListSupplied || pItem->IsItemHolder())) {
        list.splice(list.end(), GetSetPropertyCommands(pItem, bListSupplied ? 1 : 0, -1, nullptr, -1, nullptr, false));
        EKzoPinType eFirst = kPinNone;
        EKzoPinType eSecond = kPinNone;
        CActionPrimitive::GetConditionOutPinTypes(pItem->GetType(), eFirst, eSecond);
        CKzoPin* pFirstPin = pItem->GetOutputPinFromType(eFirst);
        CKzoPin* pSecondPin = pItem->GetOutputPinFromType(eSecond);
        std::list<CKzoItem*> first;
        std::list<CKzoItem*> second;
        std::list<CKzoItem*> tail;
        SplitBranchSequences(pFirstPin, pSecondPin, first, second, tail);
        const auto branch = [&](CKzoPin* pPin, const wchar_t* pszWord, std::list<CKzoItem*>& sequence) {
            if (pPin == nullptr)
                return;
            list.push_back(pszWord);
            const bool bEmpty = sequence.empty();
            GetLoopBodyCommands(pItem, std::move(sequence), holder, bProcedure, bListSupplied);
            if (bEmpty && pItem->GetType() == kItemWatch)
                list.push_back(L"drop");   // the hook the branch would have used
        };
        branch(pFirstPin, L"IF", first);
        branch(pSecondPin, L"ELSE", second);
        list.push_back(L"THEN");
        // What both branches end in is written once, after them. A tail that starts with a loop
        // belongs to the branching item: owned by the loop, it would open the loop twice and run
        // its body count times count.
        if (!tail.empty()) {
            CKzoItem* pTailOwner = tail.front()->GetType() == kItemLoop ? pItem : tail.front();
            GetLoopBodyCommands(pTailOwner, std::move(tail), holder, bProcedure, bListSupplied);
        }
        return 0;
    }
    if (pItem->IsItemHolder()) {
        if (auto* pContainer = dynamic_cast<CActionSubKzoItem*>(pItem)) {
            std::list<CKzoItem*> sequence;
            CKzoUtility::GetSequenceList(pContainer->GetChildItems(), sequence);
            GetLoopBodyCommands(pItem, std::move(sequence), holder, bProcedure, bListSupplied);
        }
        return 0;
    }
    auto* pExcite = dynamic_cast<CExcite*>(pItem);
    if (pExcite != nullptr && pExcite->GetHWItem() != nullptr) {
        // Configured on the PC while the state waits, the target gets its lines outside the
        // procedure: a procedure's own text (its pause among them) would hold the console.
        WithExciteTarget(*pExcite, [&](CHWItem& target) {
            list.splice(list.end(), GetSetPropertyCommands(&target, bListSupplied ? 1 : 0, ParentStateID(*pExcite),
                                                           nullptr, pExcite->GetNotifyID(), pExcite, bFlag));
        });
        return 0;
    }
    list.splice(list.end(),
                GetSetPropertyCommands(pItem, bListSupplied ? 1 : 0, nStateID, pSource, nNotifyID, pActionItem, false));
    return 0;
}

void CLmqForthCmdGenerator::GetLoopBodyCommands(CKzoItem* pOwner, std::list<CKzoItem*> sequence, CommandHolder& holder,
                                                int /*bProcedure*/, bool bNested)
{
    if (sequence.empty())
        return;
    if (!holder)
        holder = std::make_unique<CommandList>();
    CommandList& list = *holder;
    const SProcedureInfo info = CurrentProcedureInfo();
    const EKzoItemType eOwner = pOwner != nullptr ? pOwner->GetType() : kNoOwner;
    GetLoopCommands(pOwner, &list, true, bNested);

    bool bFrozen = false;   // "dup FreezeTopCTXT" written in a watch item's sequence
    for (auto it = sequence.begin(); it != sequence.end(); ++it) {
        CKzoItem* pItem = *it;
        if (pItem == nullptr)
            continue;
        const bool bLast = std::next(it) == sequence.end();

        auto* pExcite = dynamic_cast<CExcite*>(pItem);
        if (pExcite != nullptr && pExcite->GetHWItem() != nullptr) {
            CHWItem* pTarget = pExcite->GetHWItem();
            if (pTarget->ScriptGeneratable()) {
                WithExciteTarget(*pExcite, [&](CHWItem& target) {
                    GetConfigureItemCommands(&target, holder, 1, ParentStateID(*pExcite), nullptr,
                                             pExcite->GetNotifyID(), pExcite, false);
                });
            } else {
                // The PC sets the target while the controller waits.
                list.push_back(platform::Format(L"0 %d %d  send-notification", kCtrlItemStarted,
                                                pExcite->GetNotifyID()));
                GetPauseStateCommands(nullptr, list);
            }
            continue;
        }

        const EKzoItemType eType = pItem->GetType();
        if (IsConfiguredInSequence(*pItem)) {
            if (IsBoundaryType(eType)) {
                // A transition: the state word the sequence passes control to.
                if (eOwner == kItemWatch) {
                    // The watcher runs with the context of the state it interrupts on top.
                    if (!bFrozen)
                        list.push_back(L"dup FreezeTopCTXT");
                    bFrozen = true;
                    list.push_back(GetStateName(*pItem, info));
                    if (bLast) {
                        list.push_back(L"MeltTopCTXT");
                        bFrozen = false;
                    }
                } else if (NamesTransitions(eOwner)) {
                    list.push_back(GetStateName(*pItem, info));
                }
                continue;
            }
            GetConfigureItemCommands(pItem, holder, 1, ParentStateID(*pItem), nullptr, -1, nullptr, false);
            if (eType == kItemMessage && IsBranchingItem(pItem))
                break;   // the message's own branches write the rest
            continue;
        }
        if (KzoKindIs(eType, kKindBranching)) {
            GetConfigureItemCommands(pItem, holder, 1, -1, nullptr, -1, nullptr, false);
            break;   // the branching item's own lines hold the rest of the sequence
        }
    }
    GetLoopCommands(pOwner, &list, false, bNested);
}

void CLmqForthCmdGenerator::GetLoopCommands(CKzoItem* pItem, CommandList* pList, bool bBegin, bool bNested)
{
    if (pItem == nullptr || pList == nullptr || pItem->GetType() != kItemLoop)
        return;
    if (!bBegin) {
        pList->push_back(L"NEXT");
        if (!bNested) {
            // The loop closes the anonymous word its own opening began.
            pList->push_back(platform::Format(L"0 0 %d  send-notification", NotifyIDOf(*pItem)));
            pList->push_back(L";");
        }
        return;
    }
    if (!bNested)
        LogMessage(L"Loop Alone not supported\n");
    // The count lives in a controller variable whose fetch text ends in a blank; the model keeps
    // counts at 1 or more, so FOR always has a body to run.
    CKzoParam count;
    std::wstring strCount;
    if (pItem->GetProperty(KzoParams::Loop::kCount, count, -1))
        strCount = FormatParamValue(count, nullptr, pItem, 1, true, -1);
    pList->push_back(platform::Format(L"%s1 - FOR", strCount.c_str()));
}

void CLmqForthCmdGenerator::SplitBranchSequences(CKzoPin* pFirstPin, CKzoPin* pSecondPin, std::list<CKzoItem*>& first,
                                                 std::list<CKzoItem*>& second, std::list<CKzoItem*>& tail)
{
    if (pFirstPin != nullptr)
        CKzoUtility::GetSequenceListFromPin(pFirstPin, first);
    if (pSecondPin != nullptr)
        CKzoUtility::GetSequenceListFromPin(pSecondPin, second);
    const auto ends = [](CKzoItem* pItem) {
        return pItem == nullptr || IsBranchingItem(pItem) || IsBoundaryType(pItem->GetType());
    };
    for (auto a = first.begin(); a != first.end(); ++a) {
        for (auto b = second.begin(); b != second.end(); ++b) {
            if (*b == *a) {
                tail.splice(tail.end(), first, a, first.end());
                second.erase(b, second.end());
                return;
            }
            if (ends(*b))
                break;
        }
        if (ends(*a))
            return;
    }
}

void CLmqForthCmdGenerator::GetDelayCommands(CKzoItem* pItem, CommandList& list)
{
    const auto* pAction = dynamic_cast<const CActionPrimitive*>(pItem);
    CStateItem* pState = pAction != nullptr ? pAction->GetParentState() : nullptr;
    if (pState == nullptr)
        return;
    CKzoParam delay;
    if (!pItem->GetProperty(KzoParams::Delay::kDelay, delay, -1))
        return;
    // The controller converts the seconds into samples; a frequency of 0 is replaced first.
    if (IGeneratorHost* pHost = GetHost())
        pHost->GetSampleFrequency();
    const int32_t nStateID = pState->GetId();
    const std::wstring strHook = GetStateContextHookName(nStateID);
    const SProcedureInfo info = CurrentProcedureInfo();
    const std::wstring strDelay = FormatParamValue(delay, nullptr, pItem, 1, true, -1);
    if (m_bInWatcher) {
        // Inside a watch item's branch the state's watcher is the word being defined, which the
        // controller does not find before its end: the wait runs with the default watcher.
        list.push_back(platform::Format(L"['] LmqWatch ptghook_delay %sGetTick state-delay", strDelay.c_str()));
    } else if (pState->ScriptGeneratable()) {
        // The state waits while its watcher runs with the hook.
        list.push_back(platform::Format(L"['] Watch_%d_%d %s %sGetTick state-delay", nStateID, info.m_nProcNumber,
                                        strHook.c_str(), strDelay.c_str()));
    } else {
        list.push_back(platform::Format(L"' LmqWatch ptghook_delay %s GetTick state-delay", strDelay.c_str()));
    }
}
