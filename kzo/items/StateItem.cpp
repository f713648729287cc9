/*
 * Runs a state of a procedure and passes control on to the next one. ScriptGeneratable splits the
 * behaviour: the PC begins the children of an ordinary state itself and triggers its output, while
 * a scriptable state runs on the controller and registers the items whose results the PC must
 * hear. SaveState remembers the loop a state was left from, and Execute either continues that loop
 * or resets the children and starts afresh.
 */
#include "kzo/items/StateItem.h"

#include <set>

#include "kzo/items/LoopItem.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/YodInterface.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"

namespace {
constexpr int32_t kStateMonitorChannelParam = 100;
constexpr int32_t kStateFastSweepAbortOperand = -9;
constexpr int kStateWatcherNSOMVersion = 700;
constexpr int kStateWatcherVersion = 100;

// The item behind the output of the given type, unless that output leads nowhere or back into
// a state's resume input.
CKzoItem* StateFollowOutput(CKzoItem* pItem, EKzoPinType eOutput)
{
    CKzoItem* pNext = pItem->GetConnectedItem();
    if (pNext == nullptr)
        return nullptr;
    CKzoPin* pOut = pItem->GetOutputPinFromType(eOutput);
    CKzoPin* pFarPin = pOut != nullptr ? pOut->GetConnectedPin(pNext) : nullptr;
    // A resume input continues a loop that was left instead of starting the state, so the chain
    // ends there.
    if (pFarPin == nullptr || pFarPin->GetType() == kPinStateResumeIn)
        return nullptr;
    return pNext;
}
} // namespace

CStateItem::CStateItem(int32_t nID, CKzoItemInfo* pInfo) : CActionSubKzoItem(nID, pInfo) {}

CStateItem::~CStateItem() = default;

EKzoValidationError CStateItem::ValidateTarget(CKzoItem* pItem, CKzoPin* pPin, CKzoPin* pSource)
{
    if (pSource == nullptr)
        return KZO_VALN_SUCCESS;
    for (const auto& connection : pSource->GetConnections()) {
        // Only the same pair of item and pin is refused; the source may still lead to other items
        // or to another pin of this one.
        if (connection.pItem == pItem && connection.pPin == pPin)
            return KZO_VALN_INPUT_CONNECTED;
    }
    return KZO_VALN_SUCCESS;
}

bool CStateItem::IsFirstLevelItem()
{
    CKzoPin* pInit = GetInputPinFromType(kPinStateInitializeIn);
    return pInit == nullptr || !pInit->IsWired();
}

bool CStateItem::WaitForComplete(int /*nValue*/)
{
    if (ScriptGeneratable())
        return false;
    // An empty state has nothing to wait for.
    return !m_lstChildItems.empty();
}

void CStateItem::Execute(CKzoPin* pPin, int nValue, void* pData)
{
    if (pPin != nullptr && pPin->GetType() == kPinStateResumeIn && m_pResumeItem != nullptr) {
        // The loop that was left continues instead of the state starting again. Cleared first:
        // the loop may leave the state again before it returns.
        CActionPrimitive* pResume = m_pResumeItem;
        m_pResumeItem = nullptr;
        pResume->OnStateResume();
        pResume->Execute(pPin, nValue, pData);
        return;
    }
    // Also reached through the resume input when no loop was saved; the state then starts from the
    // beginning. The children are reset before the base class takes over.
    InitializeState();
    CActionSubKzoItem::Execute(pPin, nValue, pData);
}

void CStateItem::OnExecutionStart()
{
    // The controller runs the children of a scriptable state, so the PC must not begin them as
    // well.
    if (ScriptGeneratable())
        return;
    BeginExecute(nullptr, 0, nullptr);
}

void CStateItem::OnExecutionComplete(int /*nResult*/)
{
    platform::DebugOutput(platform::Format(L"Execution Complete %s\n", GetName().c_str()));
    const bool bScriptable = ScriptGeneratable();
    // A scriptable state's transitions are part of the Forth that runs on the controller.
    if (!bScriptable)
        PropagateControl(GetOutputPinFromType(kPinStateOutput), 0, nullptr);
    // A scriptable state completes the execution only when it has no parent state; a nested one
    // returns without doing so.
    if (IsLastLevelItem() && (!bScriptable || GetParentState() == nullptr))
        CompleteExecution();
}

void CStateItem::ActivateAction()
{
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->ActivateActionItem(this);
}

void CStateItem::AddToNotifyReceiver()
{
    if (!ScriptGeneratable())
        return;
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod == nullptr)
        return;
    pYod->AddToNotifyReceiver(this);

    IHixInterface* pHix = KzoInterface::GetHixInterface();
    // Either version being high enough is sufficient. Without it watchers and conditions are not
    // registered, but the messages below still are.
    if (pHix != nullptr &&
        (pHix->GetLmqNSOMVersion() >= kStateWatcherNSOMVersion || pHix->GetLmqVersion() >= kStateWatcherVersion)) {
        std::list<CKzoItem*> watchers;
        GetWatchItemList(watchers);
        AddWatchToNotifyReceiver(watchers, kItemWatch);
        // Watch items stay in the list; they have no pin of the condition's output types.
        GetConditionItemList(watchers);
        AddWatchToNotifyReceiver(watchers, kItemCondition);
        std::list<CKzoItem*> scriptConditions;
        GetScriptConditionItemList(scriptConditions);
        AddWatchToNotifyReceiver(scriptConditions, kItemScriptCondition);
    }

    std::list<CKzoItem*> messages;
    GetChildItemList(messages, kItemMessage);
    AddItemsToNotifyReceiver(messages);
}

CKzoItem* CStateItem::GetWatchItem()
{
    return CKzoUtility::GetFirstLevelWatchItem(m_lstChildItems);
}

void CStateItem::SaveState(CActionPrimitive* pAction)
{
    if (pAction == nullptr)
        return;
    CLoopItem* pLoop = pAction->GetParentLoop();
    if (pLoop == nullptr)
        return;
    // The interrupted iteration counts as done.
    pLoop->OnStatePause();
    // The loop is stored in its own parent state, whose Execute continues it when control comes
    // back through the resume input. An action outside a loop saves nothing.
    if (CStateItem* pState = pLoop->GetParentState())
        pState->SetResumeItem(pLoop);
}

void CStateItem::CheckForFastSweepAbortWatcher()
{
    // Cleared first, so the flag falls back to false once no watcher has the abort operand; one
    // match settles it.
    m_bFastSweepAbort = false;
    std::list<CKzoItem*> watchers;
    CKzoUtility::GetWatchItemList(m_lstChildItems, watchers, false);
    for (CKzoItem* pWatcher : watchers) {
        CKzoParam operand;
        if (pWatcher->GetProperty(kStateMonitorChannelParam, operand, -1) &&
            operand.m_vtValueEx.GetValue<int32_t>() == kStateFastSweepAbortOperand) {
            m_bFastSweepAbort = true;
            return;
        }
    }
}

void CStateItem::AddWatchToNotifyReceiver(std::list<CKzoItem*> items, EKzoItemType eType)
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod == nullptr)
        return;
    EKzoPinType eFirst = 0;
    EKzoPinType eSecond = 0;
    GetConditionOutPinTypes(eType, eFirst, eSecond);
    for (CKzoItem* pWatcher : items) {
        if (pWatcher == nullptr)
            continue;
        // A pin type of 0 stands for no output and is skipped, as are unwired outputs.
        for (EKzoPinType eOutput : {eFirst, eSecond}) {
            CKzoPin* pOut = eOutput != 0 ? pWatcher->GetOutputPinFromType(eOutput) : nullptr;
            if (pOut == nullptr || !pOut->IsWired())
                continue;
            // Chains of scriptable states may close a cycle: each item is followed once.
            std::set<CKzoItem*> visited;
            // Follows what the watcher triggers to find out whether the PC must be told. If it
            // leads through scriptable states A and B to a state C that the PC runs, the walk
            // passes A and B and registers the watcher at C.
            for (CKzoItem* pTarget = pOut->GetConnectedItem(); pTarget != nullptr;) {
                if (!visited.insert(pTarget).second)
                    break;
                const EKzoItemType eTargetType = pTarget->GetType();
                if (eTargetType == kItemState) {
                    if (!pTarget->ScriptGeneratable()) {
                        // The PC runs the target state, so it must hear the watcher's result.
                        pYod->AddToNotifyReceiver(pWatcher);
                        break;
                    }
                    pTarget = StateFollowOutput(pTarget, kPinStateOutput);
                } else if (eTargetType == kItemStop) {
                    // Here the stop item itself is registered, not the watcher that leads to it.
                    pYod->AddToNotifyReceiver(pTarget);
                    break;
                } else if (eTargetType == kItemPauseContinue) {
                    pTarget = StateFollowOutput(pTarget, kPinPauseContinueOutput);
                } else {
                    // Other kinds of item end the walk without registering anything.
                    break;
                }
            }
        }
    }
}

void CStateItem::InitializeState()
{
    // A fresh start gives up a loop left earlier; otherwise a later resume would continue that
    // loop in the middle of the new pass.
    m_pResumeItem = nullptr;
    for (CKzoItem* pChild : m_lstChildItems) {
        // Children that are not actions are passed over, as the reset is called through
        // CActionPrimitive.
        if (auto* pAction = dynamic_cast<CActionPrimitive*>(pChild))
            pAction->OnStateInit();
    }
}
