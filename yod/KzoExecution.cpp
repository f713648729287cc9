/*
 * Carries out the steps the base class's thread loop calls for: starting and stopping the hardware
 * and the procedures, and running queued item requests. Requests posted from other threads go into
 * a queue with a matching semaphore count, which wakes the loop to take one out. Completed
 * sequences lower a counter, and the one that brings it to 0 sets the event that leads to
 * OnSequenceComplete. The start and stop steps call their base versions, which set the event a
 * waiting caller blocks on. One lock guards the run's objects, another the requests and the action
 * item list.
 */
#include "yod/KzoExecution.h"

#include <chrono>
#include <utility>

#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/KyvFileSaver.h"
#include "kzo/items/KyvPageSaver.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/Notify.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"
#include "yod/AcqControl.h"
#include "yod/DispatcherPair.h"
#include "yod/ExtAppDataDispatcher.h"
#include "yod/HWItemManager.h"
#include "yod/ItemManager.h"
#include "yod/LumoDataDispatcher.h"
#include "yod/RunContext.h"
#include "yod/YodServices.h"

namespace {

constexpr size_t kDebugLineLimit = 2047;   // wide characters before the terminator

IHixInterface* Layer()
{
    return YodCommLayer().Hix();
}

}  // namespace

CKzoExecution::CKzoExecution(IRunContext& context) : m_context(context) {}

// The thread must end here, not first in the base destructor: it calls this class's overrides and
// uses its members, which are gone by the time the base destructor runs.
CKzoExecution::~CKzoExecution()
{
    EndThread();
}

void CKzoExecution::SetActionItems(const std::list<CKzoItem*>& items)
{
    platform::CriticalSection::Lock lock(m_csRequests);
    m_actionItems = items;
}

// The entry is queued and the semaphore released under one lock, so ClearRequests never sees an
// entry without its count. A null item fails the cast and is refused as well.
bool CKzoExecution::PostActionExecuteRequest(CKzoItem* pItem, CKzoPin* pPin, int nValue, void* pData)
{
    if (dynamic_cast<CActionPrimitive*>(pItem) == nullptr)
        return false;
    platform::CriticalSection::Lock lock(m_csRequests);
    m_executeRequests.emplace_back(pItem, pPin, nValue, pData);
    m_semExecuteRequests.Release();
    return true;
}

bool CKzoExecution::ContinueMessageItem(CKzoItem* pItem, int nValue)
{
    if (dynamic_cast<CActionPrimitive*>(pItem) == nullptr)
        return false;
    platform::CriticalSection::Lock lock(m_csRequests);
    m_continueRequests.emplace_back(pItem, nullptr, nValue, nullptr);
    m_semContinueRequests.Release();
    return true;
}

// The returned copy shares ownership, so a caller can go on using the manager after OnStopHW has
// dropped the member.
std::shared_ptr<CHWItemManager> CKzoExecution::HWItemManager() const
{
    platform::CriticalSection::Lock lock(m_csRun);
    return m_pHWItemManager;
}

bool CKzoExecution::GetActivatedChannels(std::list<CKzoConnectionPoint>& channels)
{
    const std::shared_ptr<CHWItemManager> pManager = HWItemManager();
    if (!pManager)
        return false;
    pManager->GetActivatedChannels(channels);
    return true;
}

CKzoItem* CKzoExecution::GetRTItem(EKzoItemType eType)
{
    const std::shared_ptr<CHWItemManager> pManager = HWItemManager();
    return pManager ? pManager->GetFirstItemOfType(eType) : nullptr;
}

void CKzoExecution::AddProcedureSequence(int nCount)
{
    m_nSequenceCount += nCount;
}

// Only the call that brings the count to exactly 0 goes on: with three sequences the first two
// leave 2 and 1 and return. The procedure is reset before the event is set, so the execution
// thread finds that done when it wakes.
void CKzoExecution::OnProcedureSequenceComplete()
{
    if (--m_nSequenceCount != 0)
        return;
    {
        platform::CriticalSection::Lock lock(m_csRun);
        if (m_pDispatcherPair)
            m_pDispatcherPair->ResetProcedure();
    }
    m_evSequenceComplete.Set();
}

// The lock is held through the call because the pair has a single owner: OnStopHW must take the
// same lock to move it out, so it cannot delete the pair under a running call.
void CKzoExecution::FlushDataBufferOnHandshake()
{
    platform::CriticalSection::Lock lock(m_csRun);
    if (m_pDispatcherPair)
        m_pDispatcherPair->FlushDataBufferOnHandshake();
}

void CKzoExecution::AddToNotifyReceiver(CKzoItem* pItem)
{
    platform::CriticalSection::Lock lock(m_csRun);
    if (m_pDispatcherPair)
        m_pDispatcherPair->AddToNotifyReceiver(pItem);
}

void CKzoExecution::RegisterGlobalProcedureItems(const std::list<CKzoItem*>& items)
{
    // The item tree is flattened before the lock is taken, which keeps the locked part to the
    // registration itself.
    std::list<CKzoItem*> all;
    CKzoUtility::GetAllItems(items, all);
    platform::CriticalSection::Lock lock(m_csRun);
    if (!m_pDispatcherPair)
        return;
    for (CKzoItem* pItem : all)
        if (dynamic_cast<CActionPrimitive*>(pItem) != nullptr)
            m_pDispatcherPair->AddGlobalProcedureItem(pItem);
}

void CKzoExecution::OnPauseProcedure()
{
    if (const std::shared_ptr<CHWItemManager> pManager = HWItemManager())
        pManager->OnProcedurePause();
}

// Only the state is passed on; without an outside-program dispatcher the notification is dropped.
void CKzoExecution::BackGroundSweepNotification(CKzoItem* /*pItem*/, int /*nKind*/, int /*nValue*/,
                                                EBGSweepState eState)
{
    platform::CriticalSection::Lock lock(m_csRun);
    if (m_pExtAppDispatcher)
        m_pExtAppDispatcher->SendBackgroundSweepStatus(eState);
}

// The pointer outlives the lock, so it stays valid only while the pair does. On the execution
// thread that holds throughout a step, since the pair is made and deleted there.
CDispatcherPair* CKzoExecution::GetDispatcherPair() const
{
    platform::CriticalSection::Lock lock(m_csRun);
    return m_pDispatcherPair.get();
}

// With two requests queued, two counts are taken without blocking. A count left behind would later
// wake the loop for a request that no longer exists. The loop's own thread calls this, so it never
// falls between the loop's taking a count and the removal of that entry.
void CKzoExecution::ClearRequests()
{
    platform::CriticalSection::Lock lock(m_csRequests);
    // Every queued request holds one count: take them together.
    for (; !m_executeRequests.empty(); m_executeRequests.pop_front())
        m_semExecuteRequests.Wait(0);
    for (; !m_continueRequests.empty(); m_continueRequests.pop_front())
        m_semContinueRequests.Wait(0);
}

// The loop's wait has already taken the semaphore count, so only the entry is removed here. The
// request is copied out and the lock released before the item executes, so other threads can post
// meanwhile however long it takes.
void CKzoExecution::ExecuteNextRequest()
{
    SItemExecuteRequest request;
    {
        platform::CriticalSection::Lock lock(m_csRequests);
        if (m_executeRequests.empty())
            return;
        request = m_executeRequests.front();
        m_executeRequests.pop_front();
    }
    const std::wstring strName = request.m_pItem != nullptr ? request.m_pItem->GetName() : std::wstring();
    std::wstring strLine = platform::Format(L"Execute %s\n", strName.c_str());
    // The limit covers the whole line, prefix and line break included, so a line that is cut also
    // loses its line break.
    if (strLine.size() > kDebugLineLimit)
        strLine.resize(kDebugLineLimit);
    platform::DebugOutput(strLine);
    if (request.m_pItem != nullptr)
        request.m_pItem->Execute(request.m_pPin, request.m_nValue, request.m_pData);
}

void CKzoExecution::ContinueNextRequest()
{
    SItemExecuteRequest request;
    {
        platform::CriticalSection::Lock lock(m_csRequests);
        if (m_continueRequests.empty())
            return;
        request = m_continueRequests.front();
        m_continueRequests.pop_front();
    }
    // The cast also skips a null item; the value given to ContinueMessageItem arrives here as the
    // completion value.
    if (auto* pAction = dynamic_cast<CActionPrimitive*>(request.m_pItem))
        pAction->OnExecutionComplete(request.m_nValue);
}

void CKzoExecution::Post(SKzoNotifyCode<SKzoNotifyNone> code)
{
    kzo_notify::Post(KzoInterface::GetNotify(), code);
}

// The manager is published first, so the forwarders can reach it while the rest is still being
// built. The dispatchers are handed to the acquisition control before it starts, and the items are
// set and initialized before the manager's Start works on them.
void CKzoExecution::OnStartHW()
{
    auto pManager = std::make_shared<CHWItemManager>(m_context);
    {
        platform::CriticalSection::Lock lock(m_csRun);
        m_pHWItemManager = pManager;
    }
    CDispatcherPair* pPair = GetDispatcherPair();
    if (pPair == nullptr) {
        auto pNew = std::make_unique<CDispatcherPair>(&m_context);
        pPair = pNew.get();
        {
            platform::CriticalSection::Lock lock(m_csRun);
            m_pDispatcherPair = std::move(pNew);
        }
        if (m_pAcqControl != nullptr)
            m_pAcqControl->SetDispatcherPair(pPair);
    }
    pManager->SetDispatcherPair(pPair);
    pPair->Reset();
    std::list<CKzoItem*> hwItems;
    if (CConfigVector* pKzo = m_pKzo.load())
        pKzo->GetHWItemList(hwItems);
    pManager->SetItems(hwItems);
    pManager->RuntimeInitItems();
    // Made only when an item links to an outside program; otherwise the member stays null and the
    // forwarders that use it do nothing.
    if (pManager->HasExtAppItems()) {
        auto pExtApp = std::make_unique<CExtAppDataDispatcher>();
        CExtAppDataDispatcher* pRaw = pExtApp.get();
        {
            platform::CriticalSection::Lock lock(m_csRun);
            m_pExtAppDispatcher = std::move(pExtApp);
        }
        if (m_pAcqControl != nullptr)
            m_pAcqControl->SetExtAppDispatcher(pRaw);
        pManager->SetExtAppDispatcher(pRaw);
    }
    // The dispatcher threads run from here on.
    if (m_pAcqControl != nullptr)
        m_pAcqControl->Start();
    IHixInterface* pLayer = Layer();
    if (pLayer != nullptr)
        pLayer->InitDataAcquisition();
    // An answer of 1 marks the items and their embedded items as modified; any other answer clears
    // the mark. This comes before Start, so that Start sees the marks.
    pManager->SetModified(m_context.CheckForInitializeHW() == 1);
    pManager->Prepare();
    pManager->Start();
    CKzoExecutionBase::OnStartHW();
    m_context.SetHWRunning(true);
    Post(KZO_NOTIFY_HW_STARTED);
}

void CKzoExecution::OnStartActions()
{
    CDispatcherPair* pPair = GetDispatcherPair();
    if (pPair != nullptr)
        pPair->FlushDataBufferOnHandshake();
    if (IHixInterface* pLayer = Layer())
        pLayer->FlushDataBufferOnHandshake();
    // A procedure stopped early may leave sequences open. With 2 left over, a new one of 3 would
    // count from 5 and never come down to 0, so its end would not be signalled.
    m_nSequenceCount = 0;
    if (pPair != nullptr)
        pPair->ResetProcedure();
    const std::shared_ptr<CHWItemManager> pHWManager = HWItemManager();
    if (pHWManager)
        pHWManager->OnProcedureStart();
    if (!m_pActionItemManager) {
        m_pActionItemManager = std::make_unique<CActionItemManager>(m_context);
        m_pActionItemManager->SetDispatcherPair(pPair);
        m_pActionItemManager->SetExtAppDispatcher(m_pExtAppDispatcher.get());
    }
    std::list<CKzoItem*> actionItems;
    {
        platform::CriticalSection::Lock lock(m_csRequests);
        actionItems = m_actionItems;
    }
    m_pActionItemManager->SetItems(actionItems);
    m_pActionItemManager->RuntimeInitItems();
    if (pPair != nullptr) {
        std::list<CKzoItem*> all;
        CKzoUtility::GetAllItems(actionItems, all);
        // Registration follows ResetProcedure, which would otherwise drop these items again, and
        // precedes Start, so an item begun there is already known to the dispatchers.
        for (CKzoItem* pItem : all) {
            auto* pAction = dynamic_cast<CActionPrimitive*>(pItem);
            if (pAction == nullptr)
                continue;
            pPair->AddProcedureItem(pAction);
            pAction->AddToNotifyReceiver();
        }
    }
    m_bBlockedProcedure = true;
    m_pActionItemManager->Prepare();
    // Execute requests posted during Start stay queued until this step returns and the loop begins
    // to take them.
    m_pActionItemManager->Start();
    CKzoExecutionBase::OnStartActions();
}

// The count is read once, so data arriving later does not prolong the wait. It lasts at most
// kDataDrainMs, 2000 ms; after that a log line is written and the procedure ends all the same.
void CKzoExecution::WaitForQueuedData()
{
    CDispatcherPair* pPair = GetDispatcherPair();
    CLumoDataDispatcher* pData = pPair != nullptr ? pPair->GetDataDispatcher() : nullptr;
    if (pData == nullptr)
        return;
    // The last packets of the procedure come on another stream than its end: what is queued now
    // reaches the items before they hear that the procedure stopped.
    if (!pData->WaitUntilDone(pData->GetQueuedCount(), std::chrono::milliseconds(kDataDrainMs)))
        KzoInterface::WriteToLog(0, L"Procedure complete before the acquired data were processed");
}

// The action items are stopped and finalized before the wait, while the hardware items hear of the
// stop only after it, so they can still take the last data. The loop then stays in the procedure
// until a stop command comes.
void CKzoExecution::OnSequenceComplete()
{
    if (m_pActionItemManager) {
        m_pActionItemManager->Stop();
        m_pActionItemManager->RuntimeFinalizeItems();
    }
    WaitForQueuedData();
    if (const std::shared_ptr<CHWItemManager> pManager = HWItemManager())
        pManager->OnProcedureStop();
    Post(KZO_NOTIFY_SEQUENCE_COMPLETE);
}

// The base version empties both request queues, so nothing posted for this procedure is executed
// in the next one, and then releases the waiting caller.
void CKzoExecution::OnStopActions()
{
    m_pActionItemManager.reset();
    CKzoExecutionBase::OnStopActions();
}

// Takes the run down from the data source inwards: acquisition, dispatcher control, hardware
// items, then the dispatchers. It also runs when the hardware was never started, which is why each
// object is tested for null.
void CKzoExecution::OnStopHW()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->CloseDataAcquisition();
    if (m_pAcqControl != nullptr)
        m_pAcqControl->Stop();
    std::shared_ptr<CHWItemManager> pManager;
    {
        platform::CriticalSection::Lock lock(m_csRun);
        // Moving the pointer out leaves the member null, so later forwarders find no manager, and
        // Stop runs without the lock. A forwarder that took a copy earlier keeps the object alive
        // past the reset below.
        pManager = std::move(m_pHWItemManager);
    }
    if (pManager) {
        pManager->Stop();
        pManager->RuntimeFinalizeItems();
        pManager.reset();
    }
    std::unique_ptr<CDispatcherPair> pPair;
    std::unique_ptr<CExtAppDataDispatcher> pExtApp;
    {
        platform::CriticalSection::Lock lock(m_csRun);
        pPair = std::move(m_pDispatcherPair);
        pExtApp = std::move(m_pExtAppDispatcher);
    }
    // The acquisition control holds plain pointers, so each is cleared before the dispatcher it
    // names is deleted.
    if (pPair && m_pAcqControl != nullptr)
        m_pAcqControl->SetDispatcherPair(nullptr);
    pPair.reset();
    if (pExtApp && m_pAcqControl != nullptr)
        m_pAcqControl->SetExtAppDispatcher(nullptr);
    pExtApp.reset();
    CKyvFileSaver::Destroy();
    CKyvPageSaver::Destroy();
    Post(KZO_NOTIFY_HW_STOPPED);
    // Comes last, so a caller waiting for the stop resumes only once the run's objects are
    // released.
    CKzoExecutionBase::OnStopHW();
}
