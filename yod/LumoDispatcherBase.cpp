#include "yod/LumoDispatcherBase.h"


#include "kzo/model/KzoInterface.h"

CLumoDispatcherBase::~CLumoDispatcherBase()
{
    StopThread();
    CLumoDispatcherBase::Flush();
}

void CLumoDispatcherBase::Enqueue(std::unique_ptr<tagSLumoAcqDataEx> pPacket)
{
    {
        platform::CriticalSection::Lock lock(m_csQueue);
        if (m_queue.size() < static_cast<size_t>(m_nLimit)) {
            m_queue.push_back(std::move(pPacket));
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
}

void CLumoDispatcherBase::Flush()
{
    std::deque<std::unique_ptr<tagSLumoAcqDataEx>> dropped;
    {
        platform::CriticalSection::Lock lock(m_csQueue);
        for (size_t i = 0; i < m_queue.size(); ++i)
            m_semPending.Wait(0);
        dropped.swap(m_queue);
    }
    KzoInterface::WriteToLog(0, L"Dispatcher pending queue size : %d", static_cast<int>(dropped.size()));
}

size_t CLumoDispatcherBase::GetPendingCount()
{
    platform::CriticalSection::Lock lock(m_csQueue);
    return m_queue.size();
}
