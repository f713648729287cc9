/*
 * Carries control through a procedure from item to item. BeginExecute runs an item at once or
 * posts it to the execution manager; ActivateAction hands it to the controller, and
 * OnExecutionComplete follows directly or on a later notification. PropagateControl then starts
 * the items behind an output. Two counts record what is still running, the manager's open paths
 * and the container's pending paths: OnNewExecutionPath raises both and CompleteExecution lowers
 * both. The chain of m_pActionContainer pointers yields the enclosing state or loop, and the state
 * decides how an item is registered for notifications.
 */
#include "kzo/items/ActionPrimitive.h"

#include "kzo/items/LoopItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/YodInterface.h"

CActionPrimitive::CActionPrimitive(int32_t nID, CKzoItemInfo* pInfo) : CKzoItem(nID, pInfo) {}

CActionPrimitive::~CActionPrimitive() = default;

void CActionPrimitive::OnExecutionStart() {}

void CActionPrimitive::OnExecutionComplete(int /*nResult*/)
{
    // When other items follow, the path lives on in them and must not be closed here.
    if (IsLastLevelItem())
        CompleteExecution();
}

void CActionPrimitive::OnNewExecutionPath(int nCount)
{
    // Paths exist only while a procedure runs, and then the execution manager is registered.
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod == nullptr)
        return;
    pYod->AddProcedureSequence(nCount);
    if (m_pActionContainer != nullptr)
        m_pActionContainer->OnNewChildItemPath(nCount);
}

void CActionPrimitive::OnStateInit() {}
void CActionPrimitive::OnStateResume() {}
void CActionPrimitive::OnStatePause() {}

void CActionPrimitive::ActivateAction()
{
    if (IYodInterface* pYod = KzoInterface::GetYodInterface()) {
        // Registration comes before activation, so that the receiver is in place when the
        // controller answers.
        AddToNotifyReceiver2();
        pYod->ActivateActionItem(this);
    }
    // An item that waits is completed by the controller's completion notification.
    if (!WaitForComplete(0))
        OnExecutionComplete(0);
}

void CActionPrimitive::DeActivateAction()
{
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->DeActivateItem(this, nullptr);
}

void CActionPrimitive::OnHWItemDelete(CKzoItem* pDeleted)
{
    platform::CriticalSection::Lock lock(GetLock());
    for (int32_t nID : GetPropertyIDs()) {
        if (CKzoParam* pParam = GetPropertyReference(nID))
            pParam->ResetParamReference(pDeleted);
    }
}

void CActionPrimitive::AddToNotifyReceiver()
{
    if (!InScriptableState())
        return;
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->AddToNotifyReceiver(this);
}

bool CActionPrimitive::WaitForComplete(int /*nValue*/)
{
    const EKzoItemType eType = GetType();
    return eType == kItemCondition || eType == kItemScriptCondition ||
           eType == kItemWatch || eType == kItemStop;
}

void CActionPrimitive::BeginExecute(CKzoPin* pPin, int nValue, void* pData)
{
    // Without an execution manager the item is not started at all, neither now nor later.
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod == nullptr)
        return;
    if (pYod->IsBlockedProcedure()) {
        pYod->PostActionExecuteRequest(this, pPin, nValue, pData);
        return;
    }
    Execute(pPin, nValue, pData);
}

// A null or unwired pin starts nothing and closes nothing: the caller still holds the path and has
// to close it.
void CActionPrimitive::PropagateControl(CKzoPin* pPin, int nValue, void* pData)
{
    if (pPin == nullptr)
        return;
    const int nPaths = pPin->GetConnectedItemsCount();
    // The incoming path serves one connection, so only the others are new: three connections open
    // two paths. They are opened before any item starts, because an item that finishes at once
    // could otherwise bring a count to zero too early.
    if (nPaths > 1)
        OnNewExecutionPath(nPaths - 1);

    CStateItem* pParentState = GetParentState();
    // A copy: the items started may rewire the pin.
    const auto connections = pPin->GetConnections();
    int nStarted = 0;
    for (const auto& connection : connections) {
        CKzoItem* pTarget = connection.pItem;
        CKzoPin* pTargetPin = connection.pPin;
        if (pTarget != nullptr && pTarget->GetType() == kItemActionComposite) {
            // The boundary pin leads to a child inside the composite. If that child is this item,
            // control is on its way out; otherwise it is on its way in, and the child is started
            // in place of the composite.
            auto* pContPin = dynamic_cast<CKzoContPin*>(pTargetPin);
            CKzoItem* pChild = nullptr;
            CKzoPin* pChildPin = nullptr;
            if (pContPin != nullptr)
                pContPin->GetFirstChildConnection(pChild, pChildPin);
            if (pChild == this) {
                // Control leaves the composite through its boundary: its connections carry the
                // paths counted for this one.
                pTarget->PropagateControl(pTargetPin, nValue, pData);
                nStarted += pTargetPin->GetConnectedItemsCount();
                continue;
            }
            pTarget = pChild;
            pTargetPin = pChildPin;
        }
        if (pTarget == nullptr)
            break;
        // A target that is no action item, or that lies in no state, gives a null state here and
        // so counts as outside the parent state.
        if (pParentState != nullptr && !pParentState->ScriptGeneratable()) {
            auto* pTargetAction = dynamic_cast<CActionPrimitive*>(pTarget);
            CStateItem* pTargetState = pTargetAction != nullptr ? pTargetAction->GetParentState() : nullptr;
            if (pTargetState != pParentState) {
                // A transition: the path of the state that is left ends here; the target state
                // opens its own paths when it executes.
                pParentState->SaveState(this);
                // Only the manager's count is lowered. The container is not told, so the state
                // being left does not complete and pass control on by itself.
                if (IYodInterface* pYod = KzoInterface::GetYodInterface()) {
                    if (GetParentLoop() != nullptr)
                        pYod->OnProcedureSequenceComplete();
                    pYod->OnProcedureSequenceComplete();
                }
            }
        }
        ++nStarted;
        pTarget->BeginExecute(pTargetPin, nValue, pData);
    }
    // Every connection not started still holds one of the paths counted above.
    for (; nStarted < nPaths; ++nStarted)
        CompleteExecution();
}

void CActionPrimitive::SetActionContainer(CActionSubKzoItem* pContainer)
{
    m_pActionContainer = pContainer;
}

void CActionPrimitive::RuntimeInit()
{
    CKzoItem::RuntimeInit();
}

CStateItem* CActionPrimitive::GetParentState() const
{
    // A container is an action item too, so the chain continues through its own container.
    for (CActionSubKzoItem* pContainer = m_pActionContainer; pContainer;
         pContainer = pContainer->GetActionContainer()) {
        if (pContainer->GetType() == kItemState)
            return dynamic_cast<CStateItem*>(pContainer);
    }
    return nullptr;
}

bool CActionPrimitive::IsActionItem()
{
    return true;
}

CKzoItem* CActionPrimitive::GetParentStateItem() const
{
    return GetParentState();
}

CLoopItem* CActionPrimitive::GetParentLoop() const
{
    // States do not stop this walk: a loop that encloses the parent state is found as well.
    for (CActionSubKzoItem* pContainer = m_pActionContainer; pContainer;
         pContainer = pContainer->GetActionContainer()) {
        if (pContainer->GetType() == kItemLoop)
            return dynamic_cast<CLoopItem*>(pContainer);
    }
    return nullptr;
}

int CActionPrimitive::GetStackLevelInLoop(const CLoopItem* pLoop) const
{
    int nLevel = -1;
    for (CActionSubKzoItem* pContainer = m_pActionContainer; pContainer;
         pContainer = pContainer->GetActionContainer()) {
        if (pContainer->GetType() != kItemLoop)
            continue;
        // Containers other than loops add no level. For an item in loop A inside loop B, A gives 0
        // and B gives 1; a loop that is not on the chain also gives 1, so the result alone does
        // not prove that the loop encloses the item.
        ++nLevel;
        if (pContainer == pLoop)
            return nLevel;
    }
    return nLevel;
}

bool CActionPrimitive::InScriptableState() const
{
    CStateItem* pState = GetParentState();
    return pState == nullptr || pState->ScriptGeneratable();
}

bool CActionPrimitive::IsNotificationReceiver() const
{
    return GetType() == kItemMessage;
}

bool CActionPrimitive::IsGlobalProcedureItem() const
{
    return m_nNotifyID >= kCtrlFirstGlobalNotifyID && m_nNotifyID <= kCtrlLastGlobalNotifyID;
}

void CActionPrimitive::GetConditionOutPinTypes(EKzoItemType eType, EKzoPinType& eFirst, EKzoPinType& eSecond)
{
    struct SResultOutputs {
        EKzoItemType eType;
        EKzoPinType eFirst;
        EKzoPinType eSecond;
    };
    static constexpr SResultOutputs table[] = {
        {kItemCondition, kPinConditionTrueOut, kPinConditionFalseOut},
        {kItemWatch, kPinWatchTrueOut, kPinWatchFalseOut},
        {kItemMessage, kPinMessageOutput, kPinMessageNoOut},
        {kItemScriptCondition, kPinScriptConditionTrueOut, kPinScriptConditionFalseOut},
    };
    for (const SResultOutputs& row : table) {
        if (row.eType == eType) {
            eFirst = row.eFirst;
            eSecond = row.eSecond;
            return;
        }
    }
}

void CActionPrimitive::CompleteExecution()
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod == nullptr)
        return;
    // The manager is told before the container, because the container's count may reach zero in
    // the next call. It then completes in turn, and may pass control on or close its own path.
    pYod->OnProcedureSequenceComplete();
    if (m_pActionContainer != nullptr)
        m_pActionContainer->OnChildItemComplete();
}

void CActionPrimitive::AddToNotifyReceiver2()
{
    // The opposite test to AddToNotifyReceiver: in a given state only one of the two methods
    // registers the item.
    if (InScriptableState())
        return;
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->AddToNotifyReceiver(this);
}
