// The states of a procedure as the controller's state machine: every state a Forth object made by
// "st:" from an action word and a completion word, with a watcher word the controller runs while
// the state waits; and the small words that start a procedure and name its start's set-up.

#include <array>
#include <set>
#include <utility>

#include "hix/forth/ControllerName.h"
#include "hix/forth/GeneratorCommon.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::NotifyIDOf;

// Cutting can make two names equal; the item id and procedure number appended after the name still
// tell the words apart.
constexpr int kStateNameLength = 10;   // characters of an item's or procedure's name in a state word
constexpr size_t kMaxBaseNameLength = 259;

bool IsTransitionType(EKzoItemType eType)
{
    return KzoKindIs(eType, kKindStateBoundary);
}

// Null both for an item that is no CActionPrimitive and for one outside any state.
// GetStateActionWord uses this to tell the end of a procedure from the end of a chain of
// sub-states.
const CStateItem* ParentStateOf(const CKzoItem& item)
{
    const auto* pAction = dynamic_cast<const CActionPrimitive*>(&item);
    return pAction != nullptr ? pAction->GetParentState() : nullptr;
}

// The output pin through which a state, start or pause/continue item passes control on.
EKzoPinType NextItemPinType(EKzoItemType eType)
{
    switch (eType) {
    case kItemState:
        return kPinStateOutput;
    case kItemStart:
        return kPinStartOutput;
    case kItemPauseContinue:
        return kPinPauseContinueOutput;
    default:
        // Stop items land here too: they pass control to nothing, so the caller finds no next item
        // through them.
        return kPinNone;
    }
}

// The item a state begins with after its start item, and nothing else leads into it.
bool IsEnteredOnlyFromStart(CKzoItem& item)
{
    CKzoPin* pPin = item.GetInputPinFromType(kPinStateInitializeIn);
    if (pPin == nullptr)
        return false;
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    pPin->GetConnectedItems(items, pins);
    // The count matters as much as the kind: a start item plus a loop back from a later state
    // makes two connections, and the answer is false.
    return items.size() == 1 && items.front() != nullptr && items.front()->GetType() == kItemStart;
}

// State 12 of procedure 3 gives Watch_12_3. The definition and the line that installs the watcher
// both take the name from here, so they cannot drift apart.
std::wstring WatcherName(int32_t nStateID, const SProcedureInfo& info)
{
    return platform::Format(L"Watch_%d_%d", nStateID, info.m_nProcNumber);
}

}  // namespace

SProcedureInfo CLmqForthCmdGenerator::CurrentProcedureInfo() const
{
    // Without a host the callers get a default-constructed info rather than an error.
    const IGeneratorHost* pHost = GetHost();
    return pHost != nullptr ? pHost->GetProcedureInfo() : SProcedureInfo{};
}

// A start item is named after the procedure, not after itself. GetStartProcedureCommands and
// GetInitializeDefinition build the same name on their own from the procedure name, the start
// item's id and the procedure number, so a change of the format here must be made there as well.
std::wstring CLmqForthCmdGenerator::GetStateName(CKzoItem& item, const SProcedureInfo& info)
{
    const std::wstring strName = item.GetType() == kItemStart ? info.m_strName : item.GetName();
    return platform::Format(L"%s_%d_%d", MakeControllerName(strName, kStateNameLength).c_str(), item.GetId(),
                            info.m_nProcNumber);
}

// Returns true only for the first line of its kind. The key folds the letters A to Z, so "st:
// Scan_7_3" and "st: SCAN_7_3" count as one, while the list keeps the spelling as it came.
bool CLmqForthCmdGenerator::AddDefinedOnce(const std::wstring& strLine, CommandList& list, std::set<std::wstring>& keys)
{
    std::wstring strKey = strLine;
    for (wchar_t& c : strKey) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    if (!keys.insert(std::move(strKey)).second)
        return false;
    list.push_back(strLine);
    return true;
}

// Walks the procedure graph depth first and appends the finished words to holder, which it creates
// if the caller has none. The return value is false on every path, so the result is to be read
// from holder alone.
bool CLmqForthCmdGenerator::GetStateDefinition(CKzoItem* pItem, CommandHolder& holder, bool bNested)
{
    if (!holder)
        holder = std::make_unique<CommandList>();
    if (pItem == nullptr)
        return false;
    const SProcedureInfo info = CurrentProcedureInfo();

    // Each state once per compile; this also ends the cycles of the procedure graph. The check
    // names the item by its own name, also a start item.
    const std::wstring strCheck =
        platform::Format(L"st: %s_%d_%d", MakeControllerName(pItem->GetName(), kStateNameLength).c_str(),
                         pItem->GetId(), info.m_nProcNumber);
    // The mark is set before any recursion below; set afterwards, a loop back to this item would
    // recurse without end.
    if (!AddDefinedOnce(strCheck, m_lstDefinedStates, m_setDefinedStateKeys))
        return false;

    const EKzoItemType eType = pItem->GetType();
    // A state that cannot be generated as script has its contents skipped here, but it still gets
    // its action and completion words below and its successor is still followed.
    if (eType == kItemState && pItem->ScriptGeneratable()) {
        // Forth finds only words that already exist, so branch targets, sub-states and the watcher
        // are put out before this state's own words.
        GetBranchTargetDefinitions(*pItem, holder);
        if (auto* pContainer = dynamic_cast<CActionSubKzoItem*>(pItem)) {
            if (CKzoItem* pSubState = pContainer->GetFirstSubState())
                GetStateDefinition(pSubState, holder, false);
        }
        GetStateWatcherDefinition(*pItem, info, holder);
        if (auto* pState = dynamic_cast<CStateItem*>(pItem))
            pState->CheckForFastSweepAbortWatcher();
    }

    // The next state is defined first, so that the later states stand before the earlier ones.
    CKzoItem* pNext = nullptr;
    CKzoPin* pNextPin = nullptr;
    if (CKzoPin* pOut = pItem->GetOutputPinFromType(NextItemPinType(eType)); pOut != nullptr)
        pOut->GetConnectedItem(pNext, pNextPin);
    // A link into a resume pin leads back into an item that is waiting, so it starts no new
    // definition. pNext stays set all the same, and the action word therefore does not take this
    // state for the last one.
    if (pNext != nullptr && pNextPin != nullptr && pNextPin->GetType() != kPinStateResumeIn &&
        IsTransitionType(pNext->GetType()))
        GetStateDefinition(pNext, holder, bNested);

    if (IsTransitionType(eType) || eType == kItemStart) {
        // The order is fixed: the action word's token goes on the stack first and the completion
        // word's on top of it.
        GetStateActionWord(*pItem, pNext, info, *holder);
        GetStateCompletionWord(*pItem, info, *holder);
        // "st:" takes the two words the anonymous definitions left on the stack.
        holder->push_back(platform::Format(L"st: %s", GetStateName(*pItem, info).c_str()));
    }
    return false;
}

// Finds the states that are reached through a decision inside this state instead of through its
// output pin. From both outputs of each branching item it follows the plain items up to the first
// transition item and has that one defined; the recursion takes care of whatever comes after it.
void CLmqForthCmdGenerator::GetBranchTargetDefinitions(CKzoItem& state, CommandHolder& holder)
{
    auto* pContainer = dynamic_cast<CActionSubKzoItem*>(&state);
    if (pContainer == nullptr)
        return;
    std::array<std::list<CKzoItem*>, 4> lists;
    pContainer->GetWatchItemList(lists[0]);
    pContainer->GetConditionItemList(lists[1]);
    pContainer->GetScriptConditionItemList(lists[2]);
    pContainer->GetYesNoMessageItemList(lists[3]);
    for (const std::list<CKzoItem*>& items : lists) {
        for (CKzoItem* pBranching : items) {
            if (pBranching == nullptr)
                continue;
            // The preset covers an item kind for which the call fills in fewer than two pins.
            EKzoPinType ePins[2] = {kPinNone, kPinNone};
            CActionPrimitive::GetConditionOutPinTypes(pBranching->GetType(), ePins[0], ePins[1]);
            for (const EKzoPinType ePin : ePins) {
                CKzoPin* pPin = pBranching->GetOutputPinFromType(ePin);
                CKzoItem* pWalk = pPin != nullptr ? pPin->GetConnectedItem() : nullptr;
                std::set<CKzoItem*> seen;   // a ring of plain items ends the walk
                while (pWalk != nullptr && seen.insert(pWalk).second) {
                    const EKzoItemType eWalk = pWalk->GetType();
                    if (IsTransitionType(eWalk)) {
                        GetStateDefinition(pWalk, holder, true);
                        break;
                    }
                    if (eWalk == kItemMessage) {
                        auto* pMessage = dynamic_cast<CMessageItem*>(pWalk);
                        if (pMessage != nullptr && pMessage->GetMessageButtonType() == CMessageItem::BUTTON_TYPE_YES_NO)
                            break;   // its own branches are walked as a yes/no message
                        // A message with a single way out is followed through its message pin, not
                        // through the general connection used for other items below.
                        CKzoPin* pOut = pWalk->GetOutputPinFromType(kPinMessageOutput);
                        pWalk = pOut != nullptr ? pOut->GetConnectedItem() : nullptr;
                        continue;
                    }
                    pWalk = pWalk->GetConnectedItem();
                }
            }
        }
    }
}

// Builds one word that receives the hook on the stack and has to use it up on every path, as its
// stack comment promises; the dup and drop lines below exist for that balance.
void CLmqForthCmdGenerator::GetStateWatcherDefinition(CKzoItem& state, const SProcedureInfo& info,
                                                      CommandHolder& holder)
{
    const std::wstring strHeader = platform::Format(L": %s ( hook -- )", WatcherName(state.GetId(), info).c_str());
    if (!AddDefinedOnce(strHeader, m_lstDefinedWatchers, m_setDefinedWatcherKeys))
        return;
    holder->push_back(strHeader);

    // The global procedure's first state watches on its own; every other watcher first hands the
    // hook to the watcher that was current before.
    const bool bGlobalFirst = info.IsGlobalProcedure() && IsEnteredOnlyFromStart(state);
    // Global_Watcher will point at the first state's own word, so a call to it from there would
    // call itself without end. In the other watchers dup keeps a hook for their own part.
    if (!bGlobalFirst)
        holder->push_back(L"dup Global_Watcher");

    auto* pState = dynamic_cast<CStateItem*>(&state);
    CKzoItem* pWatch = pState != nullptr ? pState->GetWatchItem() : nullptr;
    if (pWatch == nullptr) {
        holder->push_back(L"drop");
    } else {
        // The flag tells the generator that it is inside a watcher. The guard puts the outer value
        // back on leaving the block, also when an exception passes through.
        const bool bOuter = std::exchange(m_bInWatcher, true);
        struct CRestore {
            bool& bFlag;
            bool bValue;
            ~CRestore() { bFlag = bValue; }
        } restore{m_bInWatcher, bOuter};
        // These lines have to come before IF, which takes its flag from the stack.
        holder->splice(holder->end(), GetSetPropertyCommands(pWatch, 1, -1, nullptr, -1, nullptr, false));
        for (const auto& [ePin, pszWord] : {std::pair{kPinWatchTrueOut, L"IF"}, std::pair{kPinWatchFalseOut, L"ELSE"}}) {
            CKzoPin* pPin = pWatch->GetOutputPinFromType(ePin);
            if (pPin == nullptr)
                continue;
            holder->push_back(pszWord);
            std::list<CKzoItem*> sequence;
            CKzoUtility::GetSequenceListFromPin(pPin, sequence);
            // Read before the call below, because the list is moved into it and may be empty
            // afterwards.
            const bool bEmpty = sequence.empty();
            GetLoopBodyCommands(pWatch, std::move(sequence), holder, 1, false);
            if (bEmpty)
                holder->push_back(L"drop");   // the hook the branch would have used
        }
        holder->push_back(L"THEN");
    }
    holder->push_back(L";");
    // Stands after the semicolon, since the tick can find the word only once its definition is
    // closed.
    if (bGlobalFirst)
        holder->push_back(platform::Format(L"' %s is Global_Watcher", WatcherName(state.GetId(), info).c_str()));
}

// The word first reports the item as started, then carries the item's own commands or a pause, and
// at the end of a procedure checks the nesting of states.
void CLmqForthCmdGenerator::GetStateActionWord(CKzoItem& item, CKzoItem* pNext, const SProcedureInfo& info,
                                               CommandList& list)
{
    list.push_back(L":noname ( -- )");
    list.push_back(platform::Format(L"0 %d %d  send-notification", kCtrlItemStarted, NotifyIDOf(item)));
    if (item.ScriptGeneratable()) {
        CommandHolder lines;
        GetConfigureItemCommands(&item, lines, 1, -1, nullptr, -1, nullptr, false);
        if (lines)
            list.splice(list.end(), *lines);
        if (item.GetType() == kItemState && info.IsGlobalProcedure())
            GetGlobalProcedureLoop(&item, list);
    } else {
        // The PC runs the item; the controller waits until it is resumed.
        GetPauseStateCommands(nullptr, list);
    }
    // The last sub-state of a chain has no next item either, but it has a parent state to return
    // to and so does not end the procedure.
    const bool bEnds = item.GetType() == kItemStop || (pNext == nullptr && ParentStateOf(item) == nullptr);
    // THROW does nothing on zero, so the word runs on when the level count is 2; a count of 3
    // throws 1.
    if (!info.IsGlobalProcedure() && bEnds)
        list.push_back(L"#statelevels @ 2 - throw");
    list.push_back(L";");
}

// The final notification carries 0 where the action word's carries the started code; start and
// stop items put their clean-up before it.
void CLmqForthCmdGenerator::GetStateCompletionWord(CKzoItem& item, const SProcedureInfo& info, CommandList& list)
{
    list.push_back(L":noname ( -- )");
    if (item.GetType() == kItemStart) {
        // Lists the contexts recorded up to this moment and takes them off the record, so context
        // set-up has to be generated earlier.
        GetReleaseAllContextsCommands(list);
        // Overwrites the procedure number that GetStartProcedureCommands stored, so the same start
        // is not seen again.
        list.push_back(L"-1 LmqStartProc !");
        if (info.IsGlobalProcedure())
            list.push_back(L"FALSE ShutDown? !");
    }
    if (item.GetType() == kItemStop) {
        for (const SExcitedProperty& excited : m_lstExcitedProperties)
            list.push_back(platform::Format(L"%d %d %d send-notification", excited.nParamID, kCtrlItemExciteRestored,
                                            excited.nNotifyID));
    }
    list.push_back(platform::Format(L"0 0 %d  send-notification", NotifyIDOf(item)));
    list.push_back(L";");
}

void CLmqForthCmdGenerator::GetStartProcedureCommands(CKzoItem* pItem, CommandList& list)
{
    if (pItem == nullptr)
        return;
    const SProcedureInfo info = CurrentProcedureInfo();
    const IGeneratorHost* pHost = GetHost();
    // Without a running global state nobody would read the number, so nothing is added to the list
    // and only a message is logged.
    if (pHost == nullptr || !pHost->IsGlobalStateRunning()) {
        LogMessage(L"No Global state running, Please check the Global Procedure");
        return;
    }
    // The global state's loop sees the number and runs Generic_Procedure.
    list.push_back(platform::Format(L"' %s_%d_%d is Generic_Procedure",
                                    MakeControllerName(info.m_strName, kStateNameLength).c_str(), pItem->GetId(),
                                    info.m_nProcNumber));
    // Has to follow the assignment above: the number is the signal, and set first it could start
    // the procedure assigned before. Procedure 3 gives "3 LmqStartProc !".
    list.push_back(platform::Format(L"%d LmqStartProc !", info.m_nProcNumber));
}

// Lists the names of the procedure's set-up words and then of the states along its main path. A
// start item that leads nowhere yields nothing.
void CLmqForthCmdGenerator::GetInitializeDefinition(CKzoItem* pStartItem, CommandList& list)
{
    if (pStartItem == nullptr || pStartItem->GetConnectedItem() == nullptr)
        return;
    const SProcedureInfo info = CurrentProcedureInfo();
    std::wstring strBase =
        platform::Format(L"%s_%d_%d", MakeControllerName(info.m_strName, kStateNameLength).c_str(),
                         pStartItem->GetId(), info.m_nProcNumber);
    // The limit applies to the base alone; with "_Initialize" a line can reach 270 characters.
    if (strBase.size() > kMaxBaseNameLength)
        strBase.resize(kMaxBaseNameLength);
    list.push_back(platform::Format(L"%s_Initialize", strBase.c_str()));
    list.push_back(platform::Format(L"%s_SetupCtxt", strBase.c_str()));
    std::set<CKzoItem*> seen;
    // Follows only the direct connections, up to a missing, plain or repeated item; states reached
    // through a branch are not listed.
    for (CKzoItem* pItem = pStartItem->GetConnectedItem();
         pItem != nullptr && IsTransitionType(pItem->GetType()) && seen.insert(pItem).second;
         pItem = pItem->GetConnectedItem())
        list.push_back(GetStateName(*pItem, info));
}
