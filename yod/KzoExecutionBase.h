#pragma once
// The state machine of a hardware run: the execution thread, commanded by four auto-reset events
// (start and stop hardware, start and stop actions) and answering each with a manual-reset
// completion event, and serving, while actions run, the sequence-complete signal and the two
// request counters. A thread serves one run; the next hardware start makes a new one.
//
// Threads: the commands on the execution manager's callers' threads (a waiting command given on
// the execution thread itself is only given, never waited for); the virtual operations on the
// execution thread. As the thread ends it sets every completion event, so a command given after
// the end still returns.

#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>

#include "platform/Sync.h"

class CKzoExecutionBase {
public:
    CKzoExecutionBase() = default;
    CKzoExecutionBase(const CKzoExecutionBase&) = delete;
    CKzoExecutionBase& operator=(const CKzoExecutionBase&) = delete;

    // Makes the thread and commands the start; false when no thread can be made, or while the
    // object still has one.
    bool StartHW(bool bWait);
    bool StartActions(bool bWait);
    bool StopActions(bool bWait);
    // False without a thread. Commands the stop while running; with wait, then waits for the
    // thread to end and lets its handle go.
    bool StopHW(bool bWait);

    // True on the execution thread.
    bool IsExecutionThread() const;
    // A thread exists and was commanded to start the hardware, and no stop was given since.
    bool IsRunning() const { return m_bRunning.load(); }

protected:
    virtual void ClearRequests() = 0;
    virtual void ExecuteNextRequest() = 0;
    virtual void ContinueNextRequest() = 0;
    // Each sets its completion event.
    virtual void OnStartHW();
    virtual void OnStartActions();
    virtual void OnStopHW();
    // ClearRequests, then sets actions-stopped.
    virtual void OnStopActions();
    virtual void OnSequenceComplete() = 0;

public:
    // Declared last of the virtual operations, which keep their order. Ends the thread if the
    // derived destructor has not.
    virtual ~CKzoExecutionBase();

protected:
    // Stops and joins the thread; the derived destructor calls it first, so the thread never
    // runs into a half-destroyed object.
    void EndThread();

    // The counters' maximum cannot be reached: every request is counted and runs in turn.
    static constexpr long kRequestLimit = std::numeric_limits<int32_t>::max();

    platform::Event m_evStopHW{platform::Event::ResetMode::Auto};
    platform::Event m_evStopActions{platform::Event::ResetMode::Auto};
    platform::Event m_evStartHW{platform::Event::ResetMode::Auto};
    platform::Event m_evStartActions{platform::Event::ResetMode::Auto};
    platform::Event m_evSequenceComplete{platform::Event::ResetMode::Auto};
    platform::Event m_evHWStopped{platform::Event::ResetMode::Manual};
    platform::Event m_evActionsStopped{platform::Event::ResetMode::Manual};
    platform::Event m_evHWStarted{platform::Event::ResetMode::Manual};
    platform::Event m_evActionsStarted{platform::Event::ResetMode::Manual};
    platform::Semaphore m_semExecuteRequests{0, kRequestLimit};    // one count per queued execute request
    platform::Semaphore m_semContinueRequests{0, kRequestLimit};   // one count per queued continue request
    platform::CriticalSection m_csRequests;                        // the derived class's two request queues

private:
    void ThreadProc();
    // False once the hardware stopped, true when the actions stopped.
    bool RunActions();
    // Resets the completion, sets the command and, when asked and someone will answer, waits.
    void Command(platform::Event& command, platform::Event& completion, bool bWait);

    std::jthread m_hThread;                         // the callers' (the thread never touches it)
    std::atomic<bool> m_bHasThread{false};          // m_hThread made and not yet joined
    std::atomic<std::thread::id> m_threadId{};      // set by the thread as it begins
    std::atomic<bool> m_bThreadAnswers{false};      // made, and not yet ended
    std::atomic<bool> m_bRunning{false};
};
