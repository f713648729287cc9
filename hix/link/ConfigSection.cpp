/*
 * Pairs a recursive mutex with an owner id and a hold count, so that the unlock() that brings the
 * count to zero also runs the actions queued meanwhile.
 */
#include "hix/link/ConfigSection.h"

#include <utility>

void CConfigSection::lock()
{
    m_mutex.lock();
    Entered();
}

bool CConfigSection::try_lock()
{
    if (!m_mutex.try_lock())
        return false;
    Entered();
    return true;
}

void CConfigSection::Entered()
{
    if (m_nDepth++ == 0)
        m_owner = std::this_thread::get_id();
}

void CConfigSection::unlock()
{
    if (--m_nDepth > 0) {
        m_mutex.unlock();
        return;
    }
    std::vector<std::function<void()>> actions;
    // Taken while the mutex is still held; once it is free, another thread may already be filling
    // m_deferred for its own hold.
    actions.swap(m_deferred);
    m_owner = std::thread::id();
    m_mutex.unlock();
    for (const std::function<void()>& action : actions)
        action();
}

void CConfigSection::RunAfterRelease(std::function<void()> action)
{
    if (!action)
        return;
    if (!IsHeldByCaller()) {
        action();
        return;
    }
    // The caller holds the mutex, so the list is its own to change.
    m_deferred.push_back(std::move(action));
}
