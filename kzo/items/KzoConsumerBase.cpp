#include "kzo/items/KzoConsumerBase.h"

#include <limits>
#include <system_error>

namespace {

enum EConsumerWait : int { kWaitStart = 0, kWaitStop, kWaitPump, kWaitQueue, kWaitSafeStop };
enum EConsumerPoll : int { kPollStop = 0, kPollQueue };

}  // namespace

CKzoConsumerBase::CKzoConsumerBase() : m_semQueue(0, std::numeric_limits<long>::max()) {}

CKzoConsumerBase::~CKzoConsumerBase()
{
    std::lock_guard lock(m_mutexControl);
    if (!m_worker.joinable())
        return;
    m_bAbandon = true;
    RequestControl(m_evStop);
    m_worker.join();
    m_bRunning = false;
}

bool CKzoConsumerBase::Start(bool bWait)
{
    std::lock_guard lock(m_mutexControl);
    if (m_bStarted.exchange(true))
        return false;
    m_evDone.Reset();
    // Signalled before the worker exists, so that OnStart runs before entries queued earlier.
    m_evStart.Set();
    try {
        m_worker = std::jthread([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        m_evStart.Reset();
        return false;
    }
    m_bRunning = true;
    if (bWait)
        WaitForWorker();
    return true;
}

bool CKzoConsumerBase::Stop() { return StopThrough(m_evStop); }

bool CKzoConsumerBase::SafeStop() { return StopThrough(m_evSafeStop); }

bool CKzoConsumerBase::StopThrough(platform::Event& event)
{
    std::lock_guard lock(m_mutexControl);
    if (!m_bRunning.exchange(false))
        return false;
    WaitUntilStarted();
    m_evDone.Reset();
    RequestControl(event);
    WaitForWorker();
    m_worker.join();
    FreeQueue();
    return true;
}

bool CKzoConsumerBase::PumpAllData()
{
    // One pump at a time: two would share one done signal. A stop still ends a pump.
    std::lock_guard lock(m_mutexPump);
    if (!m_bRunning.load())
        return false;
    WaitUntilStarted();
    m_evDone.Reset();
    RequestControl(m_evPump);
    WaitForWorker();
    return true;
}

void CKzoConsumerBase::RequestControl(platform::Event& event)
{
    // Counted before the event is set: a worker that sees the event sees the count.
    m_nControlRequests.fetch_add(1);
    event.Set();
}

void CKzoConsumerBase::ReleaseSemaphore() { m_semQueue.Release(1); }

void CKzoConsumerBase::TakeQueueCount() { m_semQueue.Wait(0); }

void CKzoConsumerBase::WaitUntilStarted() { platform::WaitAny({&m_evStarted, &m_evEnded}, platform::kInfinite); }

void CKzoConsumerBase::WaitForWorker() { platform::WaitAny({&m_evDone, &m_evEnded}, platform::kInfinite); }

void CKzoConsumerBase::Finish()
{
    if (!m_bAbandon.load())
        OnStop();
    m_evDone.Set();
    m_evEnded.Set();
}

void CKzoConsumerBase::WorkerLoop()
{
    for (;;) {
        switch (platform::WaitAny({&m_evStart, &m_evStop, &m_evPump, &m_semQueue, &m_evSafeStop}, platform::kInfinite)) {
        case kWaitStart:
            OnStart();
            m_evStarted.Set();
            m_evDone.Set();
            break;
        case kWaitStop:
        case kWaitSafeStop:
            Finish();
            return;
        case kWaitPump:
            m_nControlRequests.fetch_sub(1);
            if (!Drain())
                return;
            m_evDone.Set();
            break;
        case kWaitQueue:
            if (m_bAbandon.load())
                break;
            ConsumeData();
            // While entries wait and nothing else was asked for, the next ones are taken from the
            // queue's count alone, not by looking at every control event again for each one.
            while (m_nControlRequests.load() == 0 && !m_bAbandon.load() && m_semQueue.Wait(0))
                ConsumeData();
            break;
        default:
            break;   // a failed wait: wait again
        }
    }
}

bool CKzoConsumerBase::Drain()
{
    for (;;) {
        switch (platform::WaitAny({&m_evStop, &m_semQueue}, 0)) {
        case kPollStop:
            Finish();
            return false;
        case kPollQueue:
            ConsumeData();
            break;
        case platform::kWaitTimeout:
            return true;
        default:
            break;
        }
    }
}
