/*
 * Turns controller notifications into calls on the items of the running procedure. Process first
 * records each one in the history, then either finishes a registered waiter, reports a start or an
 * excitation to a procedure item, or passes on a hardware, scaling or background-sweep change.
 * Waiters are found by hardware type when the notification names no item, and by notify ID
 * otherwise. One lock guards the procedure's maps and another the hardware items; the two are
 * never held together, and items are started, completed and updated with neither held.
 */
#include "yod/LumoNotificationDispatcher.h"

#include <list>
#include <utility>
#include <vector>

#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/PauseContinue.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParam.h"
#include "kzohistory/HistoryRecords.h"
#include "platform/Format.h"
#include "yod/KzoExecution.h"
#include "yod/RunContext.h"
#include "yod/YodServices.h"

namespace {

constexpr size_t kHistoryTextMax = 1023;   // a buffer of 1024 with its terminator
constexpr intptr_t kSenderController = -5;

// The output pin type through which the item continues after its completion.
int CompletionOutput(EKzoItemType eType, uint32_t nStatus)
{
    // Only the explicit true status selects a true branch. A condition that reports the plain
    // kCtrlItemComplete leaves through 4, just as with kCtrlItemCompleteFalse; types without
    // branches leave through 0 whatever the status.
    const bool bTrue = nStatus == kCtrlItemCompleteTrue;
    switch (eType) {
    case kItemCondition:
        return bTrue ? 2 : 4;
    case kItemWatch:
        return bTrue ? 476 : 478;
    case kItemScriptCondition:
        return bTrue ? 644 : 646;
    default:
        return 0;
    }
}

// Accepts null, so a failed lookup can be passed straight in. A non-null result proves that the
// item is a CExcite, which ExcitationDone relies on for its cast.
CKzoItem* TargetOf(CKzoItem* pItem)
{
    if (pItem == nullptr || pItem->GetType() != kItemActivate)
        return nullptr;
    auto* pExcite = dynamic_cast<CExcite*>(pItem);
    return pExcite != nullptr ? pExcite->GetHWItem() : nullptr;
}

}  // namespace

CLumoNotificationDispatcher::~CLumoNotificationDispatcher()
{
    // Must come before the maps and this class's Process go. What is still queued afterwards is
    // dropped by the base destructor's own Flush, not processed.
    StopThread();
}

// Unlike the base, this processes what is pending, on the calling thread, so completions already
// received still reach their items.
void CLumoNotificationDispatcher::Flush()
{
    bool bFirst = true;
    // Goes round until a pass finds the queue empty. If three packets are pending and one of them
    // causes another to be posted, the passes take 3, 1 and 0, and only the first size is logged.
    for (;;) {
        std::deque<std::unique_ptr<tagSLumoAcqDataEx>> pending;
        {
            platform::CriticalSection::Lock lock(m_csQueue);
            // Takes back the semaphore counts of the packets removed here, so the dispatcher's
            // thread is not woken for them later.
            for (size_t i = 0; i < m_queue.size(); ++i)
                m_semPending.Wait(0);
            pending.swap(m_queue);
        }
        if (bFirst)
            KzoInterface::WriteToLog(0, L"Notification dispatcher pending queue size : %d",
                                     static_cast<int>(pending.size()));
        bFirst = false;
        if (pending.empty())
            return;
        // Outside the lock: an item may post a notification of its own while it is processed.
        for (auto& pPacket : pending)
            Process(std::move(pPacket));
        // The pointers were moved out but the deque keeps its length, so this still counts the
        // whole pass.
        MarkDone(pending.size());
    }
}

void CLumoNotificationDispatcher::Reset()
{
    ResetProcedure();
    {
        // This block ends before the hardware lock is taken, so the two locks never nest and need
        // no order between them.
        platform::CriticalSection::Lock lock(m_csProcedure);
        m_globalProcedureItems.clear();
    }
    platform::CriticalSection::Lock lock(m_csHW);
    m_hwItems.clear();
}

void CLumoNotificationDispatcher::ResetProcedure()
{
    platform::CriticalSection::Lock lock(m_csProcedure);
    m_waitersByType.clear();
    m_waitersByNotifyID.clear();
    m_procedureItems.clear();
    // Global procedure items and hardware items survive this; only Reset clears them. Forgetting
    // the ignored codes lets each be logged again in the next procedure.
    m_ignoredCodes.clear();
}

void CLumoNotificationDispatcher::LogIgnored(uint32_t nCode, const std::wstring& strWhy)
{
    {
        platform::CriticalSection::Lock lock(m_csProcedure);
        // One log line per code until the next ResetProcedure, whatever the reason: a code ignored
        // first for an unknown status stays silent when a completion finds no waiter later.
        if (!m_ignoredCodes.insert(nCode).second)
            return;
    }
    KzoInterface::WriteToLog(0, L"Notification %u ignored: %s", nCode, strWhy.c_str());
}

void CLumoNotificationDispatcher::AddToNotifyReceiver(CKzoItem* pItem)
{
    auto* pAction = dynamic_cast<CActionPrimitive*>(pItem);
    if (pAction == nullptr)
        return;
    if (pAction->GetType() == kItemActivate) {
        auto* pExcite = dynamic_cast<CExcite*>(pAction);
        // An excitation without a target is not registered at all, so no completion will find it.
        if (pExcite == nullptr || pExcite->GetHWItem() == nullptr)
            return;
        CKzoItem* pTarget = pExcite->GetHWItem();
        // Notifications such as kCtrlDACDone carry no notify ID to look up, so an excitation of
        // real hardware waits under its target's type. One whose target is not real hardware falls
        // through and waits by notify ID like other actions.
        if (pTarget->IsRealHWItem()) {
            const int32_t nType = pTarget->GetType();
            platform::CriticalSection::Lock lock(m_csProcedure);
            // The first waiter of a type keeps its place; a second one added before that entry is
            // removed is not entered.
            m_waitersByType.try_emplace(nType, pAction);
            return;
        }
    }
    const int32_t nNotifyID = pAction->GetNotifyID();
    platform::CriticalSection::Lock lock(m_csProcedure);
    m_waitersByNotifyID.try_emplace(nNotifyID, pAction);
}

void CLumoNotificationDispatcher::AddProcedureItem(CKzoItem* pItem)
{
    auto* pAction = dynamic_cast<CActionPrimitive*>(pItem);
    if (pAction == nullptr)
        return;
    platform::CriticalSection::Lock lock(m_csProcedure);
    m_procedureItems.try_emplace(pAction->GetNotifyID(), pAction);
}

void CLumoNotificationDispatcher::AddGlobalProcedureItem(CKzoItem* pItem)
{
    auto* pAction = dynamic_cast<CActionPrimitive*>(pItem);
    if (pAction == nullptr)
        return;
    platform::CriticalSection::Lock lock(m_csProcedure);
    // Kept apart from the procedure's own items, so ResetProcedure leaves it in place.
    m_globalProcedureItems.try_emplace(pAction->GetNotifyID(), pAction);
}

void CLumoNotificationDispatcher::AddHWItem(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return;
    platform::CriticalSection::Lock lock(m_csHW);
    m_hwItems.try_emplace(pItem->GetId(), pItem);
}

void CLumoNotificationDispatcher::DeactivateReceivers()
{
    // The pointers are collected under the lock and called after it. The waiters stay registered,
    // so a completion arriving later still finds them.
    std::vector<CActionPrimitive*> waiters;
    {
        platform::CriticalSection::Lock lock(m_csProcedure);
        for (const auto& entry : m_waitersByType)
            waiters.push_back(entry.second);
        for (const auto& entry : m_waitersByNotifyID)
            waiters.push_back(entry.second);
    }
    for (CActionPrimitive* pWaiter : waiters)
        pWaiter->DeActivateAction();
}

CActionPrimitive* CLumoNotificationDispatcher::TakeWaiter(ActionMap& map, int32_t nKey)
{
    platform::CriticalSection::Lock lock(m_csProcedure);
    auto it = map.find(nKey);
    if (it == map.end())
        return nullptr;
    CActionPrimitive* pItem = it->second;
    // A step of a state that runs on the controller completes at every pass.
    if (!pItem->InScriptableState())
        map.erase(it);
    return pItem;
}

CActionPrimitive* CLumoNotificationDispatcher::FindProcedureItem(int32_t nNotifyID)
{
    platform::CriticalSection::Lock lock(m_csProcedure);
    // The ID alone picks the map. An item added to the map of the other range is never found, so
    // the two Add methods must be used according to the item's notify ID.
    const ActionMap& map = nNotifyID < kCtrlFirstGlobalNotifyID ? m_procedureItems : m_globalProcedureItems;
    auto it = map.find(nNotifyID);
    return it != map.end() ? it->second : nullptr;
}

CKzoItem* CLumoNotificationDispatcher::FindHWItem(int32_t nItemID)
{
    platform::CriticalSection::Lock lock(m_csHW);
    auto it = m_hwItems.find(nItemID);
    return it != m_hwItems.end() ? it->second : nullptr;
}

void CLumoNotificationDispatcher::Process(std::unique_ptr<tagSLumoAcqDataEx> pPacket)
{
    if (!pPacket)
        return;
    // Done before the handling, so the history entry precedes what the notification sets off.
    // Notifications ignored further down are recorded as well.
    Record(*pPacket);
    const uint32_t nCode = pPacket->m_sMarker.m_nKind;
    const uint32_t nWord1 = pPacket->m_sMarker.m_nWord1;
    const auto nParamID = static_cast<int32_t>(pPacket->m_sMarker.m_nWord2);
    switch (nCode) {
    case kCtrlDACDone:
        // The code does not say which DAC finished, so the first type with a waiter is taken, at
        // most one per notification. With waiters for DAC2 and DAC4, DAC2 is finished and DAC4
        // waits for another notification. If none waits, nothing is logged.
        for (EKzoItemType eType : {kItemDAC1, kItemDAC2, kItemDAC3, kItemDAC4}) {
            bool bFound = false;
            {
                // Held only for the test: FinishWaiterOfType takes the lock itself and copes if
                // the waiter has gone in between.
                platform::CriticalSection::Lock lock(m_csProcedure);
                bFound = m_waitersByType.contains(eType);
            }
            if (bFound) {
                FinishWaiterOfType(eType);
                break;
            }
        }
        break;
    case kCtrlHookFired:
        BackgroundSweep(*pPacket, BG_SWEEP_STEP);
        break;
    case kCtrlPeakSearchDone:
        if (!FinishWaiterOfType(kItemPLLPeakSearch))
            LogIgnored(nCode, L"no peak search waits for it");
        break;
    case kCtrlPeakMeasureDone:
        if (!FinishWaiterOfType(kItemPLLPeakMeasurement))
            LogIgnored(nCode, L"no peak measurement waits for it");
        break;
    case kCtrlMemScopeComplete:
        if (!FinishWaiterOfType(kItemPllMemoryScope))
            LogIgnored(nCode, L"no memory scope waits for it");
        break;
    case kCtrlScalingChanged:
        UpdateFullScales(false);
        break;
    case kCtrl2DSweepScalingChanged:
        UpdateFullScales(true);
        break;
    case kCtrlPropertyChanged:
        PropertyChanged(static_cast<int32_t>(nWord1), nParamID);
        break;
    case kCtrlHookTaken:
        BackgroundSweep(*pPacket, BG_SWEEP_STARTED);
        break;
    case kCtrlHookReleased:
        BackgroundSweep(*pPacket, BG_SWEEP_COMPLETE);
        break;
    default:
        // Within this range the code is itself the notify ID of an item and word 1 is its status;
        // a code outside it belongs to no item.
        if (nCode < kCtrlFirstProcedureNotifyID || nCode > kCtrlLastGlobalNotifyID) {
            LogIgnored(nCode, L"unknown kind");
            break;
        }
        switch (nWord1) {
        case kCtrlItemComplete:
        case kCtrlItemCompleteTrue:
        case kCtrlItemCompleteFalse:
            CompleteItem(static_cast<int32_t>(nCode), nWord1);
            break;
        case kCtrlItemStarted:
            StartItem(static_cast<int32_t>(nCode));
            break;
        case kCtrlItemExciteDone:
            ExcitationDone(static_cast<int32_t>(nCode), nParamID);
            break;
        case kCtrlItemExciteRestored:
            ExcitationReadBack(static_cast<int32_t>(nCode), nParamID);
            break;
        default:
            LogIgnored(nCode, platform::Format(L"unknown status %u", nWord1));
            break;
        }
        break;
    }
    // The packet, and a hook entry still held, go here.
}

void CLumoNotificationDispatcher::Record(const tagSLumoAcqDataEx& packet)
{
    const uint32_t nCode = packet.m_sMarker.m_nKind;
    // Stays empty for global items, for an ID that is not registered and for true or false
    // completions; the entry is added all the same.
    std::wstring strText;
    if (nCode == kCtrlScalingChanged) {
        strText = L"ISCB Gain changed";
    } else if (nCode == kCtrlHookFired || nCode == kCtrlHookReleased) {
        strText = L"Background sweep Complete";
    } else if (nCode >= kCtrlFirstProcedureNotifyID && nCode < kCtrlFirstGlobalNotifyID) {
        if (CActionPrimitive* pItem = FindProcedureItem(static_cast<int32_t>(nCode))) {
            switch (packet.m_sMarker.m_nWord1) {
            case kCtrlItemComplete:
                strText = platform::Format(L"%s Complete", pItem->GetName().c_str());
                break;
            case kCtrlItemStarted:
                if (pItem->GetType() == kItemMessage) {
                    CKzoParam text;
                    pItem->GetProperty(KzoParams::Message::kMessage, text, -1);
                    // The message goes in as an argument, not as the format, so a percent sign in
                    // it is taken literally.
                    strText = platform::Format(L"%s", text.GetStringValue().c_str());
                } else {
                    strText = platform::Format(L"%s Started", pItem->GetName().c_str());
                }
                break;
            case kCtrlItemExciteDone:
                if (CKzoItem* pTarget = TargetOf(pItem)) {
                    CKzoParam param;
                    // Read for the parameter's name, which goes into the text; its value is not
                    // used.
                    pTarget->GetProperty(static_cast<int32_t>(packet.m_sMarker.m_nWord2), param, -1);
                    strText = platform::Format(L"%s->%s change completed", pTarget->GetName().c_str(),
                                               param.m_strName.c_str());
                }
                break;
            default:
                break;
            }
        }
    }
    if (strText.size() > kHistoryTextMax)
        strText.resize(kHistoryTextMax);
    YodHistory().AddNotification(SNotifData(packet.m_ullTimeStamp, nCode, std::move(strText)), false);
}

bool CLumoNotificationDispatcher::FinishWaiterOfType(int32_t nType)
{
    CActionPrimitive* pItem = TakeWaiter(m_waitersByType, nType);
    if (pItem == nullptr)
        return false;
    // Deactivated before the completion runs, in the same order as in CompleteItem. The item then
    // goes on through output 0.
    pItem->DeActivateAction();
    pItem->OnExecutionComplete(0);
    return true;
}

void CLumoNotificationDispatcher::CompleteItem(int32_t nNotifyID, uint32_t nStatus)
{
    CActionPrimitive* pItem = TakeWaiter(m_waitersByNotifyID, nNotifyID);
    // Also the case for a second completion of an item whose waiter was removed by the first.
    if (pItem == nullptr) {
        LogIgnored(static_cast<uint32_t>(nNotifyID), platform::Format(L"completion (status %u) no item waits for", nStatus));
        return;
    }
    pItem->DeActivateAction();
    pItem->OnExecutionComplete(CompletionOutput(pItem->GetType(), nStatus));
}

void CLumoNotificationDispatcher::StartItem(int32_t nNotifyID)
{
    // Looked up among the procedure's items, not the waiters, so a start uses up no waiter and the
    // completion can still find it. An unknown ID is passed over without a log entry.
    CActionPrimitive* pItem = FindProcedureItem(nNotifyID);
    if (pItem == nullptr)
        return;
    if (pItem->GetType() == kItemPauseContinue) {
        // The context hears of the pause before its message is shown; without a context the
        // message is still shown.
        if (m_pContext != nullptr)
            m_pContext->OnPauseProcedure();
        if (auto* pPause = dynamic_cast<CPauseContinue*>(pItem))
            KzoInterface::ShowLog(L"%s", pPause->GetPauseMessage().c_str());
    } else if (pItem->GetType() == kItemMessage) {
        if (auto* pMessage = dynamic_cast<CMessageItem*>(pItem))
            pMessage->ShowMessage();
    }
    // Reached by every item found, also after the special handling of a pause or a message.
    pItem->OnExecutionStart();
}

void CLumoNotificationDispatcher::ExcitationDone(int32_t nNotifyID, int32_t nParamID)
{
    CActionPrimitive* pItem = FindProcedureItem(nNotifyID);
    // A null item comes back as a null target, and a target that is not a CHWItem is passed over
    // as well.
    auto* pTarget = dynamic_cast<CHWItem*>(TargetOf(pItem));
    if (pTarget == nullptr)
        return;
    auto* pExcite = static_cast<CExcite*>(pItem);
    CKzoParam param;
    // The value comes from the excitation, not from the target, and the excitation is passed along
    // as the source of the change. ExcitationReadBack instead reads the target's own property.
    pExcite->GetOriginalHWProperty(nParamID, param, -1);
    pTarget->OnPropertyChangeFromHW(nParamID, param, pExcite);
}

void CLumoNotificationDispatcher::ExcitationReadBack(int32_t nNotifyID, int32_t nParamID)
{
    CKzoItem* pTarget = TargetOf(FindProcedureItem(nNotifyID));
    if (pTarget == nullptr)
        return;
    CKzoParam param;
    pTarget->GetProperty(nParamID, param, -1);
    // Any kind of target will do here, as UpdateParamValueFromHW is called on the plain item.
    pTarget->UpdateParamValueFromHW(param);
}

void CLumoNotificationDispatcher::UpdateFullScales(bool bSweepsOnly)
{
    IHixInterface* pLayer = YodCommLayer().Hix();
    if (m_pContext == nullptr || pLayer == nullptr)
        return;
    std::list<CKzoConnectionPoint> channels;
    m_pContext->GetActivatedChannels(channels);
    // All activated channels go to the layer in one call, even if there are none. For a sweep
    // scaling change only the points of 2D sweep items go, and without any the layer is not
    // called.
    if (!bSweepsOnly) {
        pLayer->UpdateChannelPhysFS(channels);
        return;
    }
    std::list<CKzoConnectionPoint> sweeps;
    for (const CKzoConnectionPoint& point : channels)
        if (point.m_pItem != nullptr && point.m_pItem->GetType() == kItem2DSweep)
            sweeps.push_back(point);
    if (!sweeps.empty())
        pLayer->UpdateChannelPhysFS(sweeps);
}

void CLumoNotificationDispatcher::PropertyChanged(int32_t nItemID, int32_t nParamID)
{
    auto* pItem = dynamic_cast<CHWItem*>(FindHWItem(nItemID));
    if (pItem == nullptr)
        return;
    CKzoParam param;
    // A parameter the item does not report as readable is not passed on. The null stands for a
    // change that no excitation caused.
    if (pItem->GetProperty(nParamID, param, -1))
        pItem->OnPropertyChangeFromHW(nParamID, param, nullptr);
}

void CLumoNotificationDispatcher::BackgroundSweep(tagSLumoAcqDataEx& packet, EBGSweepState eState)
{
    SCtxtHookEntry* pEntry = packet.m_pHookEntry.get();
    CKzoItem* pItem = pEntry != nullptr ? pEntry->m_pData : nullptr;
    // Without an entry or an item there is nobody to tell; an entry without an item is freed with
    // the packet.
    if (pItem == nullptr)
        return;
    const bool bBias = pItem->GetType() == kItemBias;
    CKzoParam param;
    // An entry value of 1 means that the owner ID names the property to read. Otherwise a bias
    // item reads its bias, and for other items param stays as constructed.
    if (pEntry->m_nValue == 1)
        pItem->GetProperty(pEntry->m_nOwnerID, param, -1);
    else if (bBias)
        pItem->GetProperty(KzoParams::Bias::kBias, param, -1);
    // The bias item's sweeps are told apart by the id of the value they sweep, the others' are a
    // control's value.
    const int nKind = bBias ? KzoParams::Bias::kBias : KzoParams::Control::kValue;
    // For a bias item the kind already says what is swept, so the value is -1; other items pass
    // the ID held in param after the read above.
    const int nValue = bBias ? -1 : param.m_nID;
    SSenderInfo sender{kSenderController, -1};
    // The flag is true only for a start; a step and a completion both pass false.
    pItem->OnBackGroundSweepNotification(nKind, eState == BG_SWEEP_STARTED, &sender, nValue);
    // Only the end of the sweep updates the shown value, after the item was told that the sweep is
    // over.
    if (eState == BG_SWEEP_COMPLETE)
        pItem->UpdateParamValueFromHW(param);
    // The entry is given up before the context is told, so pEntry must not be used below this
    // line; the item, kind and value were taken from it beforehand.
    packet.m_pHookEntry.reset();
    if (m_pContext != nullptr)
        m_pContext->BackGroundSweepNotification(pItem, nKind, nValue, eState);
}
