/*
 * Passes each record on while holding m_csLock, to whichever dispatcher is set at that moment,
 * while Start and Stop work on a snapshot of both pointers.
 */
#include "yod/AcqControl.h"

#include <utility>

#include "kzo/items/CommData.h"
#include "kzo/model/LumoAcqData.h"
#include "yod/DispatcherPair.h"
#include "yod/ExtAppDataDispatcher.h"

CAcqControl::~CAcqControl()
{
    platform::CriticalSection::Lock lock(m_csLock);
    // The dispatchers belong to their owner, so they are neither stopped nor deleted here.
    m_pDispatcherPair = nullptr;
    m_pExtAppDispatcher = nullptr;
}

void CAcqControl::PostAcqData(std::unique_ptr<tagSLumoAcqDataEx> pData)
{
    platform::CriticalSection::Lock lock(m_csLock);
    // With no pair set, pData is not moved from and frees the record on return; the sender is not
    // told.
    if (m_pDispatcherPair != nullptr)
        m_pDispatcherPair->PostAcqData(std::move(pData));
}

void CAcqControl::PostExtAppMessage(std::unique_ptr<tagSCommData> pMessage)
{
    platform::CriticalSection::Lock lock(m_csLock);
    if (m_pExtAppDispatcher != nullptr)
        m_pExtAppDispatcher->Enqueue(std::move(pMessage));
}

void CAcqControl::PostNotification(std::unique_ptr<tagSLumoAcqDataEx> pNotification)
{
    platform::CriticalSection::Lock lock(m_csLock);
    if (m_pDispatcherPair != nullptr)
        m_pDispatcherPair->PostNotification(std::move(pNotification));
}

std::pair<CDispatcherPair*, CExtAppDataDispatcher*> CAcqControl::Dispatchers()
{
    // Both pointers are copied before the lock is released, so they belong to the same moment.
    platform::CriticalSection::Lock lock(m_csLock);
    return {m_pDispatcherPair, m_pExtAppDispatcher};
}

void CAcqControl::Start()
{
    // Only the execution thread changes the pointers, and it is the caller.
    const auto [pPair, pExtApp] = Dispatchers();
    if (pExtApp != nullptr)
        pExtApp->Start();
    if (pPair != nullptr)
        pPair->Start();
}

void CAcqControl::Stop()
{
    // The snapshot stays valid without the lock because the setters run on this same thread, so
    // the owner cannot clear and delete a dispatcher halfway through.
    const auto [pPair, pExtApp] = Dispatchers();
    if (pExtApp != nullptr)
        pExtApp->Stop();
    if (pPair != nullptr)
        pPair->Stop();
}

void CAcqControl::SetDispatcherPair(CDispatcherPair* pPair)
{
    platform::CriticalSection::Lock lock(m_csLock);
    m_pDispatcherPair = pPair;
}

void CAcqControl::SetExtAppDispatcher(CExtAppDataDispatcher* pDispatcher)
{
    platform::CriticalSection::Lock lock(m_csLock);
    m_pExtAppDispatcher = pDispatcher;
}
