/*
 * Runs one thread that waits on the stop event and the pending count and calls ProcessNext once
 * per count taken.
 */
#include "yod/DataDispatcher.h"

CDataDispatcher::CDataDispatcher(int32_t nLimit) : m_semPending(0, nLimit), m_nLimit(nLimit) {}

CDataDispatcher::~CDataDispatcher()
{
    StopThread();
}

void CDataDispatcher::Start()
{
    if (m_hThread.joinable())
        return;
    m_hThread = std::jthread([this] { ThreadProc(); });
}

void CDataDispatcher::Stop()
{
    StopThread();
    Flush();
}

void CDataDispatcher::StopThread()
{
    if (!m_hThread.joinable())
        return;
    // Raised before the event, so a ProcessNext busy with several items can leave early.
    m_bStopping = true;
    m_evStop.Set();
    m_evDone.Wait(platform::kInfinite);
    m_hThread.join();
    // Lowered only after the join; the next Start needs it down.
    m_bStopping = false;
}

void CDataDispatcher::ThreadProc()
{
    for (;;) {
        // The stop event is listed first: it wins over pending items.
        const int nSignalled = platform::WaitAny({&m_evStop, &m_semPending}, platform::kInfinite);
        if (nSignalled != 1)
            break;
        ProcessNext();
    }
    m_evDone.Set();
}
