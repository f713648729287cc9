#pragma once
// A dispatcher of controller packets (acquisition data or notifications): the pending packets in
// arrival order, each handled by the kind's Process on the dispatcher's thread.
//
// Threads: Enqueue on the receivers' threads (through the acquisition control); ProcessNext and
// Process on the dispatcher's thread; Flush on the thread that stops the dispatcher.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "kzo/model/LumoAcqData.h"
#include "yod/DataDispatcher.h"

class CLumoDispatcherBase : public CDataDispatcher {
public:
    using CDataDispatcher::CDataDispatcher;
    // Flushes what is still pending.
    ~CLumoDispatcherBase() override;

    // Drops every pending packet and logs how many there were (also none).
    void Flush() override;
    void ProcessNext() override;
    // Queues the packet, or drops it and logs "Yod Dispatcher queue full" when the limit is
    // reached. Never blocks beyond the queue lock.
    virtual void Enqueue(std::unique_ptr<tagSLumoAcqDataEx> pPacket);
    // Forgets the run's registrations; nothing here.
    virtual void Reset() {}
    // Handles one packet, which it owns and frees.
    virtual void Process(std::unique_ptr<tagSLumoAcqDataEx> pPacket) = 0;
    // Forgets the procedure's registrations; nothing here.
    virtual void ResetProcedure() {}

    size_t GetPendingCount();
    // The most packets that were pending at once since the dispatcher was made.
    size_t GetLargestBacklog();

    // Packets accepted into the queue so far, and those done with (processed or dropped).
    uint64_t GetQueuedCount();
    // True once nCount packets are done with; false when the time-out passes first.
    bool WaitUntilDone(uint64_t nCount, std::chrono::milliseconds timeout);

protected:
    // Counts packets done with and wakes a waiter.
    void MarkDone(uint64_t nCount);

    std::deque<std::unique_ptr<tagSLumoAcqDataEx>> m_queue;   // guarded by m_csQueue
    uint64_t m_nQueued = 0;                                   // guarded by m_csQueue
    size_t m_nLargestBacklog = 0;                             // guarded by m_csQueue

private:
    std::atomic<uint64_t> m_nDone{0};
    std::atomic<int> m_nDoneWaiters{0};
    std::mutex m_mutexDone;   // only for waiting on m_nDone
    std::condition_variable m_cvDone;
};
