#include "kzo/items/KzoSignalConsumer.h"

CKzoSignalConsumer::~CKzoSignalConsumer()
{
    std::lock_guard lock(m_csQueue);
    m_SignalQueue.clear();
}

void CKzoSignalConsumer::AddSignal(std::shared_ptr<tagSSignal> pSignal)
{
    std::lock_guard lock(m_csQueue);
    m_SignalQueue.push_back(std::move(pSignal));
    ReleaseSemaphore();
}

void CKzoSignalConsumer::ConsumeData()
{
    std::shared_ptr<tagSSignal> pSignal;
    {
        std::lock_guard lock(m_csQueue);
        if (m_SignalQueue.empty())
            return;
        pSignal = std::move(m_SignalQueue.front());
        m_SignalQueue.pop_front();
    }
    ProcessSignal(std::move(pSignal));
}

void CKzoSignalConsumer::FreeQueue()
{
    std::lock_guard lock(m_csQueue);
    while (!m_SignalQueue.empty()) {
        TakeQueueCount();
        m_SignalQueue.pop_front();
    }
}
