/*
 * Passes shared signals from producers to ProcessSignal through a deque whose entries are matched
 * by semaphore counts. AddSignal appends and counts at once, or leaves the count to the batch open
 * on its thread. When a batch closes, it hands its tallies to the outer batch or, as the
 * outermost, releases them to the consumers.
 */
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
    if (CKzoSignalBatch* pBatch = CKzoSignalBatch::Current())
        pBatch->Defer(this);
    else
        ReleaseSemaphore();
}

void CKzoSignalConsumer::CountQueued(long nSignals)
{
    m_semQueue.Release(nSignals);
}

namespace {

thread_local CKzoSignalBatch* t_pOpenBatch = nullptr;

}  // namespace

CKzoSignalBatch::CKzoSignalBatch() : m_pOuter(t_pOpenBatch)
{
    t_pOpenBatch = this;
}

CKzoSignalBatch::~CKzoSignalBatch()
{
    // Tallies merge outward: 3 signals deferred here and 2 outside for the same consumer end as a
    // single release of 5 when the outer batch closes.
    t_pOpenBatch = m_pOuter;
    for (const SDeferred& deferred : m_deferred) {
        if (m_pOuter != nullptr) {
            for (long n = 0; n < deferred.nSignals; ++n)
                m_pOuter->Defer(deferred.pConsumer);
        } else {
            deferred.pConsumer->CountQueued(deferred.nSignals);
        }
    }
}

CKzoSignalBatch* CKzoSignalBatch::Current()
{
    return t_pOpenBatch;
}

void CKzoSignalBatch::Defer(CKzoSignalConsumer* pConsumer)
{
    // A batch touches few consumers: a look along them is cheaper than a map.
    for (SDeferred& deferred : m_deferred) {
        if (deferred.pConsumer == pConsumer) {
            ++deferred.nSignals;
            return;
        }
    }
    m_deferred.push_back({pConsumer, 1});
}

void CKzoSignalConsumer::ConsumeData()
{
    std::shared_ptr<tagSSignal> pSignal;
    {
        std::lock_guard lock(m_csQueue);
        // With no entry left the count is simply spent and ProcessSignal is not called.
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
