#pragma once
// The user interface's receiver as the application's bridge works: a notice goes on at once (the
// application posts a window message for it); a question is handed to the test's user-interface
// thread, the thread that made the bridge, and its delivery blocks until that thread ran it: at
// once when the delivery is on that thread already, else when the thread calls RunPending. A
// question the notifier withdraws meanwhile is never shown. A backstop ends a wait that nothing
// else ends, so that a deadlock fails its test instead of hanging it.
//
// Threads: the receiver's operations on any thread; RunPending and the destructor on the
// user-interface thread.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "kzo/model/Notify.h"

class CUIThreadBridge : public IUINotify {
public:
    struct SShown {
        unsigned int nCode;
        bool bOnUIThread;
        bool operator==(const SShown&) const = default;
    };

    // Becomes the notifier's user-interface receiver, with the calling thread as the
    // user-interface thread; `next` is shown what the user interface would show.
    CUIThreadBridge(CNotify& notify, IUINotify& next, std::chrono::milliseconds backstop = std::chrono::seconds(10))
        : m_notify(notify), m_next(next), m_backstop(backstop), m_uiThread(std::this_thread::get_id())
    {
        m_notify.SetUIThread(m_uiThread);
        m_notify.SetUINotifier(this);
    }
    // Gives the receiver back to `next` once no delivery is inside the bridge.
    ~CUIThreadBridge() override { m_notify.SetUINotifier(&m_next); }
    CUIThreadBridge(const CUIThreadBridge&) = delete;
    CUIThreadBridge& operator=(const CUIThreadBridge&) = delete;

    void ILNotification(unsigned int nCode, uintptr_t payload, int* pResult) override
    {
        Receive(&IUINotify::ILNotification, nCode, payload, pResult);
    }
    void HixNotification(unsigned int nCode, uintptr_t payload, int* pResult) override
    {
        Receive(&IUINotify::HixNotification, nCode, payload, pResult);
    }

    // On the user-interface thread: shows the questions handed over so far.
    void RunPending()
    {
        std::unique_lock lock(m_mutex);
        while (!m_pending.empty()) {
            std::shared_ptr<STask> pTask = m_pending.front();
            m_pending.pop_front();
            pTask->bRunning = true;
            lock.unlock();
            Show(*pTask);
            lock.lock();
            pTask->bDone = true;
            m_cv.notify_all();
        }
    }
    // True once the question waits for the user-interface thread; false after the backstop.
    bool WaitUntilHolding(unsigned int nCode)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, m_backstop, [&] {
            return std::any_of(m_pending.begin(), m_pending.end(),
                               [&](const std::shared_ptr<STask>& pTask) { return pTask->nCode == nCode; });
        });
    }

    // The questions the user-interface thread showed, those withdrawn before it could, and
    // whether a wait ended by the backstop alone.
    std::vector<SShown> Shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    std::vector<unsigned int> Withdrawn() const
    {
        std::lock_guard lock(m_mutex);
        return m_withdrawn;
    }
    bool BackstopFired() const
    {
        std::lock_guard lock(m_mutex);
        return m_bBackstop;
    }

private:
    using Operation = void (IUINotify::*)(unsigned int, uintptr_t, int*);
    struct STask {
        Operation operation;
        unsigned int nCode;
        uintptr_t payload;
        int* pResult;
        bool bRunning = false;
        bool bDone = false;
    };

    void Receive(Operation operation, unsigned int nCode, uintptr_t payload, int* pResult)
    {
        STask task{operation, nCode, payload, pResult};
        if (!KzoNotifyWaits(nCode) || std::this_thread::get_id() == m_uiThread) {
            Show(task);
            return;
        }
        auto pTask = std::make_shared<STask>(task);
        const std::stop_token token = m_notify.DeliveryStopToken();
        // Made before the lock: a token stopped already runs the callback at once.
        const std::stop_callback wake(token, [this] {
            std::lock_guard lock(m_mutex);
            m_cv.notify_all();
        });
        std::unique_lock lock(m_mutex);
        m_pending.push_back(pTask);
        m_cv.notify_all();
        // A question the user-interface thread has begun is finished before the delivery ends.
        const bool bEnded = m_cv.wait_for(lock, m_backstop, [&] {
            return pTask->bDone || (token.stop_requested() && !pTask->bRunning);
        });
        if (!bEnded && pTask->bRunning)
            m_cv.wait(lock, [&] { return pTask->bDone; });
        if (pTask->bDone)
            return;
        m_pending.erase(std::find(m_pending.begin(), m_pending.end(), pTask));
        if (bEnded)
            m_withdrawn.push_back(nCode);
        else
            m_bBackstop = true;
        lock.unlock();
        // Delivered, the payload is the user interface's, shown or not.
        kzo_notify::TakeText(nCode, payload);
        kzo_notify::TakeVersionConflict(nCode, payload);
    }

    void Show(STask& task)
    {
        if (KzoNotifyWaits(task.nCode)) {
            std::lock_guard lock(m_mutex);
            m_shown.push_back({task.nCode, std::this_thread::get_id() == m_uiThread});
        }
        (m_next.*task.operation)(task.nCode, task.payload, task.pResult);
    }

    CNotify& m_notify;
    IUINotify& m_next;
    const std::chrono::milliseconds m_backstop;
    const std::thread::id m_uiThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::shared_ptr<STask>> m_pending;
    std::vector<SShown> m_shown;
    std::vector<unsigned int> m_withdrawn;
    bool m_bBackstop = false;
};
