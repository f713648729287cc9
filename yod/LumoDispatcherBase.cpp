/*
 * Keeps a bounded first-in, first-out queue in which the semaphore carries one count per queued
 * packet for the dispatcher's thread. Enqueue adds both together, ProcessNext takes one packet and
 * hands it to Process outside the lock, and Flush empties the queue along with its counts.
 * Processed and dropped packets alike go through MarkDone, whose running total WaitUntilDone waits
 * for.
 */
#include "yod/LumoDispatcherBase.h"

#include <algorithm>

#include "kzo/model/KzoInterface.h"

CLumoDispatcherBase::~CLumoDispatcherBase()
{
    // Only a fallback: a derived class must stop the thread in its own destructor, since its
    // Process can no longer be called here.
    StopThread();
    CLumoDispatcherBase::Flush();
}

void CLumoDispatcherBase::Enqueue(std::unique_ptr<tagSLumoAcqDataEx> pPacket)
{
    {
        platform::CriticalSection::Lock lock(m_csQueue);
        if (m_queue.size() < static_cast<size_t>(m_nLimit)) {
            m_queue.push_back(std::move(pPacket));
            ++m_nQueued;
            m_nLargestBacklog = std::max(m_nLargestBacklog, m_queue.size());
            // Released under the queue lock, so a flush never meets a packet whose count is still
            // to come.
            m_semPending.Release();
            return;
        }
    }
    KzoInterface::Log(L"Yod Dispatcher queue full");
    // The packet goes with pPacket.
}

void CLumoDispatcherBase::ProcessNext()
{
    std::unique_ptr<tagSLumoAcqDataEx> pPacket;
    {
        platform::CriticalSection::Lock lock(m_csQueue);
        // A flush on another thread may have taken the packet whose count this thread holds.
        if (m_queue.empty())
            return;
        pPacket = std::move(m_queue.front());
        m_queue.pop_front();
    }
    Process(std::move(pPacket));
    // Counted only after Process returns, so a waiter also knows that the packet's effects are
    // complete.
    MarkDone(1);
}

void CLumoDispatcherBase::Flush()
{
    std::deque<std::unique_ptr<tagSLumoAcqDataEx>> dropped;
    {
        platform::CriticalSection::Lock lock(m_csQueue);
        for (size_t i = 0; i < m_queue.size(); ++i)
            m_semPending.Wait(0);
        // Swapped out so that the packets are freed after the lock is released.
        dropped.swap(m_queue);
    }
    MarkDone(dropped.size());
    KzoInterface::WriteToLog(0, L"Dispatcher pending queue size : %d", static_cast<int>(dropped.size()));
}

size_t CLumoDispatcherBase::GetPendingCount()
{
    platform::CriticalSection::Lock lock(m_csQueue);
    return m_queue.size();
}

size_t CLumoDispatcherBase::GetLargestBacklog()
{
    platform::CriticalSection::Lock lock(m_csQueue);
    return m_nLargestBacklog;
}

uint64_t CLumoDispatcherBase::GetQueuedCount()
{
    platform::CriticalSection::Lock lock(m_csQueue);
    return m_nQueued;
}

void CLumoDispatcherBase::MarkDone(uint64_t nCount)
{
    if (nCount == 0)
        return;
    m_nDone += nCount;
    // A waiter counted before this load sees the new count or gets the notification; one
    // counted after it finds the count already raised.
    if (m_nDoneWaiters.load() != 0) {
        std::lock_guard lock(m_mutexDone);
        m_cvDone.notify_all();
    }
}

bool CLumoDispatcherBase::WaitUntilDone(uint64_t nCount, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutexDone);
    ++m_nDoneWaiters;
    // The total is tested before the first wait, so a count already reached returns at once.
    const bool bDone = m_cvDone.wait_for(lock, timeout, [&] { return m_nDone.load() >= nCount; });
    --m_nDoneWaiters;
    return bDone;
}
