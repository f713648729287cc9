#include "yod/KzoExecutionBase.h"

#include <system_error>

CKzoExecutionBase::~CKzoExecutionBase()
{
    EndThread();
}

bool CKzoExecutionBase::StartHW(bool bWait)
{
    if (m_bHasThread)
        return false;
    m_bThreadAnswers = true;
    try {
        m_hThread = std::jthread([this] { ThreadProc(); });
    } catch (const std::system_error&) {
        m_bThreadAnswers = false;
        return false;
    }
    m_bHasThread = true;
    m_bRunning = true;
    Command(m_evStartHW, m_evHWStarted, bWait);
    return true;
}

bool CKzoExecutionBase::StartActions(bool bWait)
{
    Command(m_evStartActions, m_evActionsStarted, bWait);
    return true;
}

bool CKzoExecutionBase::StopActions(bool bWait)
{
    Command(m_evStopActions, m_evActionsStopped, bWait);
    return true;
}

bool CKzoExecutionBase::StopHW(bool bWait)
{
    if (!m_bHasThread)
        return false;
    // The thread cannot wait for its own end: from there the stop is only given.
    const bool bJoin = bWait && !IsExecutionThread();
    if (m_bRunning.exchange(false))
        Command(m_evStopHW, m_evHWStopped, bJoin);
    if (bJoin) {
        m_hThread.join();
        m_bHasThread = false;
    }
    return true;
}

bool CKzoExecutionBase::IsExecutionThread() const
{
    return m_threadId.load() == std::this_thread::get_id();
}

void CKzoExecutionBase::Command(platform::Event& command, platform::Event& completion, bool bWait)
{
    bWait = bWait && !IsExecutionThread();
    if (bWait)
        completion.Reset();
    command.Set();
    // A thread that has ended set every completion event as it went, but the reset above may
    // have cleared it again: nobody is left to answer.
    if (bWait && m_bThreadAnswers.load())
        completion.Wait(platform::kInfinite);
}

void CKzoExecutionBase::EndThread()
{
    if (!m_bHasThread)
        return;
    if (m_bRunning.exchange(false))
        m_evStopHW.Set();
    // Never on the thread itself: the execution manager keeps an object stopped from its own
    // thread until a later start or its destruction.
    m_hThread.join();
    m_bHasThread = false;
}

void CKzoExecutionBase::ThreadProc()
{
    m_threadId = std::this_thread::get_id();
    // Idle: the first command decides.
    if (platform::WaitAny({&m_evStopHW, &m_evStartHW}, platform::kInfinite) == 0) {
        OnStopHW();
    } else {
        OnStartHW();
        // Hardware running; the first listed of the signalled objects wins.
        for (bool bHardware = true; bHardware;) {
            switch (platform::WaitAny({&m_evStopActions, &m_evStopHW, &m_evStartActions}, platform::kInfinite)) {
            case 0:
                OnStopActions();
                break;
            case 1:
                OnStopHW();
                bHardware = false;
                break;
            case 2:
                OnStartActions();
                bHardware = RunActions();
                break;
            default:
                break;
            }
        }
    }
    m_bThreadAnswers = false;
    m_evHWStopped.Set();
    m_evActionsStopped.Set();
    m_evHWStarted.Set();
    m_evActionsStarted.Set();
    // Thread ids are reused: an ended thread's must not name a later one.
    m_threadId = std::thread::id();
}

bool CKzoExecutionBase::RunActions()
{
    for (;;) {
        switch (platform::WaitAny({&m_evSequenceComplete, &m_evStopActions, &m_evStopHW, &m_semContinueRequests,
                                   &m_semExecuteRequests},
                                  platform::kInfinite)) {
        case 0:
            OnSequenceComplete();
            break;
        case 1:
            OnStopActions();
            return true;
        case 2:
            // The actions are not stopped on their own.
            OnStopHW();
            return false;
        case 3:
            ContinueNextRequest();
            break;
        case 4:
            ExecuteNextRequest();
            break;
        default:
            break;
        }
    }
}

void CKzoExecutionBase::OnStartHW()
{
    m_evHWStarted.Set();
}

void CKzoExecutionBase::OnStartActions()
{
    m_evActionsStarted.Set();
}

void CKzoExecutionBase::OnStopHW()
{
    m_evHWStopped.Set();
}

void CKzoExecutionBase::OnStopActions()
{
    ClearRequests();
    m_evActionsStopped.Set();
}
