/*
 * Passes each call to the one dispatcher it concerns and fixes the order in which the two are
 * started, stopped, reset and destroyed. Records move by unique_ptr from the post into the
 * dispatcher's Enqueue, while registrations are plain direct calls.
 */
#include "yod/DispatcherPair.h"

#include <utility>

#include "yod/LumoDataDispatcher.h"
#include "yod/LumoNotificationDispatcher.h"

CDispatcherPair::CDispatcherPair(IRunContext* pContext)
{
    m_pDataDispatcher = std::make_unique<CLumoDataDispatcher>();
    m_pNotificationDispatcher = std::make_unique<CLumoNotificationDispatcher>(pContext);
}

// Defined here because deleting through the unique_ptr members needs both dispatcher types
// complete.
CDispatcherPair::~CDispatcherPair()
{
    // Left to themselves the members would be destroyed in reverse order of declaration, the
    // notification dispatcher first; the explicit resets turn that round.
    m_pDataDispatcher.reset();
    m_pNotificationDispatcher.reset();
}

void CDispatcherPair::Start()
{
    if (m_pNotificationDispatcher)
        m_pNotificationDispatcher->Start();
    if (m_pDataDispatcher)
        m_pDataDispatcher->Start();
}

// The reverse of Start: the notification dispatcher still runs while the data dispatcher is being
// stopped.
void CDispatcherPair::Stop()
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->Stop();
    if (m_pNotificationDispatcher)
        m_pNotificationDispatcher->Stop();
}

void CDispatcherPair::Reset()
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->Reset();
    if (m_pNotificationDispatcher)
        m_pNotificationDispatcher->Reset();
}

// CAcqControl calls this with its lock held, so time spent in Enqueue holds up the other posts and
// the setters.
void CDispatcherPair::PostAcqData(std::unique_ptr<tagSLumoAcqDataEx> pPacket)
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->Enqueue(std::move(pPacket));
}

void CDispatcherPair::PostNotification(std::unique_ptr<tagSLumoAcqDataEx> pPacket)
{
    if (m_pNotificationDispatcher)
        m_pNotificationDispatcher->Enqueue(std::move(pPacket));
}

void CDispatcherPair::AddChannel(const CKzoConnectionPoint& point)
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->AddChannel(point);
}

void CDispatcherPair::AddMemScopeItem(CKzoItem* pItem)
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->AddMemScopeItem(pItem);
}

void CDispatcherPair::AddPeakSearchItem(CKzoItem* pItem)
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->AddPeakSearchItem(pItem);
}

void CDispatcherPair::AddPeakMeasurementItem(CKzoItem* pItem)
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->AddPeakMeasurementItem(pItem);
}

void CDispatcherPair::AddLockGuardItem(CKzoItem* pItem)
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->AddLockGuardItem(pItem);
}

void CDispatcherPair::SortChannels()
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->SortChannels();
}

// A direct call, not a queued item, so it can coincide with work on the data dispatcher's own
// thread.
void CDispatcherPair::FlushDataBufferOnHandshake()
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->FlushDataBufferOnHandshake();
}

void CDispatcherPair::SetSampleFrequency(float fHz)
{
    if (m_pDataDispatcher)
        m_pDataDispatcher->SetSampleFrequency(fHz);
}

// Concerns the notification dispatcher alone; channels and items registered with the data
// dispatcher stay as they are.
void CDispatcherPair::ResetProcedure()
{
    if (m_pNotificationDispatcher)
        m_pNotificationDispatcher->ResetProcedure();
}

void CDispatcherPair::AddToNotifyReceiver(CKzoItem* pItem)
{
    if (m_pNotificationDispatcher)
        m_pNotificationDispatcher->AddToNotifyReceiver(pItem);
}

void CDispatcherPair::AddProcedureItem(CKzoItem* pItem)
{
    if (m_pNotificationDispatcher)
        m_pNotificationDispatcher->AddProcedureItem(pItem);
}

void CDispatcherPair::AddGlobalProcedureItem(CKzoItem* pItem)
{
    if (m_pNotificationDispatcher)
        m_pNotificationDispatcher->AddGlobalProcedureItem(pItem);
}

void CDispatcherPair::AddHWItem(CKzoItem* pItem)
{
    if (m_pNotificationDispatcher)
        m_pNotificationDispatcher->AddHWItem(pItem);
}

void CDispatcherPair::DeactivateReceivers()
{
    if (m_pNotificationDispatcher)
        m_pNotificationDispatcher->DeactivateReceivers();
}
