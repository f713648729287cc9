#pragma once
// The machinery every dispatcher shares: a bounded queue of pending items counted by a
// semaphore and served by one thread of the dispatcher's own. Receive threads only append and
// return; the item is handled later on the dispatcher's thread.
//
// Threads: Start and Stop on the thread that owns the run (the execution thread); the loop on
// the dispatcher's thread; appending on any thread.

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/Sync.h"

class CDataDispatcher {
public:
    // nLimit: the most items pending at once.
    explicit CDataDispatcher(int32_t nLimit);
    virtual ~CDataDispatcher();
    CDataDispatcher(const CDataDispatcher&) = delete;
    CDataDispatcher& operator=(const CDataDispatcher&) = delete;

    // Starts the dispatcher's thread (nothing when it runs already).
    void Start();
    // Ends the thread, leaving what is pending unprocessed, then Flush. Items pending when the
    // stop arrives are flushed, never processed.
    void Stop();

    // Drops what is pending.
    virtual void Flush() = 0;
    // Handles the oldest pending item; on the dispatcher's thread, after it took one count.
    virtual void ProcessNext() = 0;

    int32_t GetLimit() const { return m_nLimit; }

protected:
    // Ends the thread without flushing; nothing when it does not run. Each concrete dispatcher
    // calls it first in its destructor, so the thread never runs into a half-destroyed object.
    void StopThread();
    // True from the moment a stop is asked for until the thread ended: a thread that handles
    // several items per wake-up takes no more.
    bool IsStopping() const { return m_bStopping.load(); }

    std::jthread m_hThread;            // not joinable while the dispatcher is stopped
    platform::Event m_evStop{platform::Event::ResetMode::Auto};
    platform::Event m_evDone{platform::Event::ResetMode::Auto};   // set by the thread as it leaves its loop
    platform::Semaphore m_semPending;  // one count per queued item; the maximum is the limit
    platform::CriticalSection m_csQueue;
    const int32_t m_nLimit;

private:
    std::atomic<bool> m_bStopping{false};
    void ThreadProc();
};
