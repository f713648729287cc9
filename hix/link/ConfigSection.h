#pragma once
// The hardware interface's configuration lock: a re-entrant critical section that holds back
// what must not run under it (a post whose sender waits while the answer path may configure the
// controller) until its outermost holder has left it.
//
// Threads: any thread. A held-back action runs on the thread that leaves the section last, after
// the section is free, in the order the actions were given.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CConfigSection {
public:
    CConfigSection() = default;
    CConfigSection(const CConfigSection&) = delete;
    CConfigSection& operator=(const CConfigSection&) = delete;

    void Enter() { lock(); }
    void Leave() { unlock(); }

    // For std::lock_guard / std::unique_lock.
    void lock();
    void unlock();
    bool try_lock();

    // Runs the action once the calling thread no longer holds the section: now when it does
    // not hold it, else when its outermost hold ends.
    void RunAfterRelease(std::function<void()> action);
    // The calling thread holds the section.
    bool IsHeldByCaller() const { return m_owner.load() == std::this_thread::get_id(); }

private:
    void Entered();

    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_nDepth = 0;                               // holds of the owner; guarded by m_mutex
    std::vector<std::function<void()>> m_deferred;  // guarded by m_mutex
};
