#pragma once
// Synchronisation with the Win32 semantics the system was designed on: re-entrant critical
// sections, manual- and auto-reset events, counting semaphores with a maximum, and waiting for
// the first of several objects.

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;   // wait without a time-out
inline constexpr int kWaitTimeout = -1;             // WaitAny's result when nothing was signalled

// A Win32 critical section: the owning thread may enter again.
class CriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }

    // Enters on construction, leaves on destruction.
    class Lock {
    public:
        explicit Lock(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
        ~Lock() { m_cs.Leave(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CriticalSection& m_cs;
    };

    // For std::lock_guard / std::unique_lock.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex m_mutex;
};

struct WaitBlock;

// Something a thread can wait for. Waiting consumes the signal where the object's kind says so.
class Waitable {
public:
    Waitable() = default;
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    virtual ~Waitable() = default;

    // true when signalled within the time-out (milliseconds, or kInfinite).
    bool Wait(uint32_t timeoutMs = kInfinite);

protected:
    // Called with m_mutex held: is the object signalled, and if so take the signal.
    virtual bool TryConsumeLocked() = 0;
    // Called with m_mutex held after the state became signalled.
    void WakeWaitersLocked();

    std::mutex m_mutex;

private:
    friend int WaitAny(std::span<Waitable* const> objects, uint32_t timeoutMs);
    std::vector<WaitBlock*> m_waiters;
};

// A Win32 event. An auto-reset event releases exactly one waiter per Set and then resets itself;
// a manual-reset event stays signalled until Reset.
class Event : public Waitable {
public:
    enum class ResetMode { Manual, Auto };
    explicit Event(ResetMode mode = ResetMode::Auto, bool initiallySet = false);

    void Set();
    void Reset();
    bool IsSet();

private:
    bool TryConsumeLocked() override;

    const bool m_bManual;
    bool m_bSet;
};

// A Win32 counting semaphore. Releasing past the maximum fails and changes nothing.
class Semaphore : public Waitable {
public:
    Semaphore(long initialCount, long maximumCount);

    // Adds count; false (and no change) when the result would pass the maximum or count < 1.
    bool Release(long count = 1, long* previousCount = nullptr);
    long Count();
    long Maximum() const { return m_nMaximum; }

private:
    bool TryConsumeLocked() override;

    long m_nCount;
    const long m_nMaximum;
};

// Waits until one of the objects is signalled; returns the index of the first-listed signalled
// object (consuming its signal where its kind consumes) or kWaitTimeout.
int WaitAny(std::span<Waitable* const> objects, uint32_t timeoutMs);
inline int WaitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs)
{
    return WaitAny(std::span<Waitable* const>(objects.begin(), objects.size()), timeoutMs);
}

}  // namespace platform
