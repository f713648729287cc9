#pragma once
// The state number of a server thread: written whole by the thread, read by callers on any
// thread; a change wakes whoever waits for one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace nubo {

class ServerState {
public:
    int Get() const { return m_nState.load(); }

    void Set(int state)
    {
        {
            std::lock_guard lock(m_mutex);
            m_nState.store(state);
            ++m_nChanges;
        }
        m_changed.notify_all();
    }

    // Waits until the predicate holds for the state; false after the time-out.
    bool WaitFor(const std::function<bool(int)>& predicate, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return predicate(m_nState.load()); });
    }

    // Waits until the state was set again after `changes` (see Changes); false after the time-out.
    bool WaitForChangeAfter(uint64_t changes, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_nChanges > changes; });
    }

    uint64_t Changes()
    {
        std::lock_guard lock(m_mutex);
        return m_nChanges;
    }

private:
    std::atomic<int> m_nState{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_nChanges = 0;   // every Set, also of the same value
};

}  // namespace nubo
