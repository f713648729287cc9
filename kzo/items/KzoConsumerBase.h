#pragma once
// A queue with a worker thread of its own: producers on the data path only append and count,
// the worker takes the entries out one at a time and does the slow part. Derived classes own the
// queue, guard it with m_csQueue and count each append with ReleaseSemaphore.
//
// A class that completes a consumer stops it in its own destructor (or its owner stops it
// first): once the derived part is gone the worker cannot call its handlers any more.

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/Sync.h"

class CKzoConsumerBase {
public:
    CKzoConsumerBase();
    // Ends a worker that still runs, without calling the derived handlers.
    virtual ~CKzoConsumerBase();
    CKzoConsumerBase(const CKzoConsumerBase&) = delete;
    CKzoConsumerBase& operator=(const CKzoConsumerBase&) = delete;

    // Starts the worker once; with bWait returns after OnStart ran on it. False when the thread
    // cannot be made, or the consumer was started before.
    bool Start(bool bWait);
    // Ends the worker after at most the entry in hand; what is still queued is released
    // unhandled. False when no worker runs.
    bool Stop();
    // Ends the worker after it handled every queued entry. False when no worker runs.
    bool SafeStop();
    // Returns once the worker handled every queued entry; the worker keeps running. False when
    // no worker runs.
    bool PumpAllData();

protected:
    // Empties the queue, releasing every entry (after the worker ended, on the stopping thread).
    virtual void FreeQueue() = 0;
    // Takes the oldest entry and handles it, on the worker.
    virtual void ConsumeData() = 0;
    virtual void OnStart() {}
    virtual void OnStop() {}

    // Counts one appended entry.
    void ReleaseSemaphore();
    // Takes one count for an entry that FreeQueue removes, so counter and queue stay in step.
    void TakeQueueCount();

    // Auto-reset control events. Derived classes only look at them.
    platform::Event m_evStart;
    platform::Event m_evStop;
    platform::Event m_evPump;
    platform::Event m_evSafeStop;
    platform::Event m_evDone;
    // Every queued entry is counted: the maximum lies beyond any queue, so no producer blocks
    // and no entry is left uncounted behind the worker.
    platform::Semaphore m_semQueue;
    std::recursive_mutex m_csQueue;

private:
    void WorkerLoop();
    // Sets a control event (stop, safe stop, pump) and counts it, so that the worker stops taking
    // entries without a look at the events.
    void RequestControl(platform::Event& event);
    // Handles every counted entry; false when a stop ended the drain (and the worker).
    bool Drain();
    // Ends the worker through the given event and joins it; false when none runs.
    bool StopThrough(platform::Event& event);
    // Waits until the worker signalled done or ended.
    void WaitForWorker();
    // A start's done signal must not be taken for the answer to a later request.
    void WaitUntilStarted();
    void Finish();

    // Manual reset: set once OnStart ran, and once the worker ended (which releases every
    // waiting controller).
    platform::Event m_evStarted{platform::Event::ResetMode::Manual};
    platform::Event m_evEnded{platform::Event::ResetMode::Manual};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStarted{false};
    std::atomic<bool> m_bAbandon{false};   // the destructor ends the worker: no handler calls
    std::atomic<int> m_nControlRequests{0};   // control events set and not yet taken by the worker
    std::mutex m_mutexControl;             // Start and the stops against each other
    std::mutex m_mutexPump;                // pumps against each other
    std::jthread m_worker;
};
