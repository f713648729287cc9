/*
 * Blocks threads on signallable objects by pairing each object's state, guarded by its own mutex,
 * with a list of wait blocks. A waiter tries to consume a signal, registers its block with each
 * object, then alternates between trying and sleeping. A state change wakes every registered
 * block, and the woken threads compete for the signal.
 */
#include "platform/Sync.h"

#include <algorithm>
#include <chrono>

namespace platform {

// One waiting thread; objects it waits for wake it through this block.
struct WaitBlock {
    std::mutex mutex;
    std::condition_variable cv;
    bool bNotified = false;
};

// Locks run from object mutex to block mutex, so WaitAny must not hold its block's mutex while it
// locks an object.
void Waitable::WakeWaitersLocked()
{
    for (WaitBlock* block : m_waiters) {
        std::lock_guard lock(block->mutex);
        block->bNotified = true;
        block->cv.notify_one();
    }
}

bool Waitable::Wait(uint32_t timeoutMs)
{
    Waitable* self = this;
    return WaitAny(std::span<Waitable* const>(&self, 1), timeoutMs) == 0;
}

int WaitAny(std::span<Waitable* const> objects, uint32_t timeoutMs)
{
    auto tryAll = [&]() -> int {
        for (size_t i = 0; i < objects.size(); ++i) {
            std::lock_guard lock(objects[i]->m_mutex);
            if (objects[i]->TryConsumeLocked())
                return static_cast<int>(i);
        }
        return kWaitTimeout;
    };

    // A zero time-out is a pure poll and never registers a block.
    if (int index = tryAll(); index != kWaitTimeout || timeoutMs == 0)
        return index;

    WaitBlock block;
    for (Waitable* object : objects) {
        std::lock_guard lock(object->m_mutex);
        object->m_waiters.push_back(&block);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = kWaitTimeout;
    for (;;) {
        // A signal set after registration raises bNotified, so none is missed between try and wait.
        result = tryAll();
        if (result != kWaitTimeout)
            break;
        std::unique_lock lock(block.mutex);
        if (timeoutMs == kInfinite) {
            block.cv.wait(lock, [&] { return block.bNotified; });
        } else if (!block.cv.wait_until(lock, deadline, [&] { return block.bNotified; })) {
            // The block's mutex is released before the object mutexes are taken. The last try
            // picks up a signal that arrived just as the deadline passed.
            lock.unlock();
            result = tryAll();
            break;
        }
        // Another waiter may have taken the signal, so the flag is cleared and the loop tries
        // again against the same deadline.
        block.bNotified = false;
    }
    // The block lives on this stack, so each object must forget it before the return. The erase
    // also removes duplicate entries when an object was listed twice.
    for (Waitable* object : objects) {
        std::lock_guard lock(object->m_mutex);
        std::erase(object->m_waiters, &block);
    }
    return result;
}

Event::Event(ResetMode mode, bool initiallySet) : m_bManual(mode == ResetMode::Manual), m_bSet(initiallySet) {}

void Event::Set()
{
    std::lock_guard lock(m_mutex);
    m_bSet = true;
    WakeWaitersLocked();
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    m_bSet = false;
}

bool Event::IsSet()
{
    std::lock_guard lock(m_mutex);
    return m_bSet;
}

bool Event::TryConsumeLocked()
{
    if (!m_bSet)
        return false;
    if (!m_bManual)
        m_bSet = false;
    return true;
}

// The maximum is worked out twice because m_nCount is initialised before m_nMaximum. Initial 7
// with maximum 5 starts at 5; a negative maximum counts as 0.
Semaphore::Semaphore(long initialCount, long maximumCount)
    : m_nCount(std::clamp(initialCount, 0L, std::max(maximumCount, 0L))), m_nMaximum(std::max(maximumCount, 0L))
{
}

bool Semaphore::Release(long count, long* previousCount)
{
    std::lock_guard lock(m_mutex);
    // Subtracting avoids the overflow that adding count could cause: at 3 of 5, releasing 3 fails
    // because 3 > 2.
    if (count < 1 || count > m_nMaximum - m_nCount)
        return false;
    if (previousCount)
        *previousCount = m_nCount;
    m_nCount += count;
    WakeWaitersLocked();
    return true;
}

long Semaphore::Count()
{
    std::lock_guard lock(m_mutex);
    return m_nCount;
}

bool Semaphore::TryConsumeLocked()
{
    if (m_nCount <= 0)
        return false;
    --m_nCount;
    return true;
}

}  // namespace platform
