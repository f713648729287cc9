#pragma once
// The one hand-off onto the user-interface thread: what the lower layers' threads want done there
// is posted (in order, not waited for) or sent (waited for, with its result). At close the
// application stops every hand-off at once, so that no lower thread can hold the user-interface
// thread while that thread joins it.
//
// Threads: Post, Send and WaitingSends on any thread; the constructor, the destructor and
// BeginShutdown on the user-interface thread (the thread that makes the dispatcher). A posted or
// sent function runs on the user-interface thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

class QSocketNotifier;

namespace App {

// A move-only function with no arguments: a posted function may own its payload.
class CUiTask {
public:
    CUiTask() = default;
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, CUiTask> && std::is_invocable_v<F&>)
    CUiTask(F function) : m_pBody(std::make_unique<SBody<F>>(std::move(function)))   // implicit: a lambda converts
    {
    }
    explicit operator bool() const { return m_pBody != nullptr; }
    void operator()() { m_pBody->Run(); }

private:
    struct SBase {
        virtual ~SBase() = default;
        virtual void Run() = 0;
    };
    template <class F>
    struct SBody final : SBase {
        explicit SBody(F f) : function(std::move(f)) {}
        void Run() override { function(); }
        F function;
    };
    std::unique_ptr<SBase> m_pBody;
};

class CUiDispatcher {
public:
    CUiDispatcher();
    ~CUiDispatcher();   // posted functions not yet run are dropped (and their payloads freed)
    CUiDispatcher(const CUiDispatcher&) = delete;
    CUiDispatcher& operator=(const CUiDispatcher&) = delete;

    // Queues the function onto the user-interface thread; functions run in posting order. Dropped
    // (destroyed unrun) after BeginShutdown, also when it was posted before.
    void Post(CUiTask function);

    // Runs the function on the user-interface thread and returns its result: at once on that
    // thread, else by waiting until it ran. Waiting ends with the default when the dispatcher
    // shuts down, the token stops or the limit passes; the function may then still run later or
    // be running, so it must own everything it uses (capture by value, never the caller's stack).
    template <class R, class F>
    R Send(F function, R defaultResult, std::stop_token token = {},
           std::chrono::milliseconds limit = std::chrono::hours(24));

    // From now on every waiting or new Send returns its default at once and every Post is dropped.
    void BeginShutdown();
    bool IsShuttingDown() const { return m_bShutdown.load(); }

    // Sends from other threads waiting now, for tests to wait on.
    int WaitingSends() const;

    // The calling thread is the user-interface thread.
    bool OnUiThread() const { return std::this_thread::get_id() == m_uiThread; }

private:
    // Queues the function and wakes the user-interface thread; false (the function dropped) once
    // shutting down.
    bool Queue(CUiTask function);
    void Wake();
    // On the user-interface thread: runs the functions queued so far, oldest first, one at a time
    // (a function may run a nested event loop, which goes on with the next); those queued
    // meanwhile wait for the next pass of the event loop.
    void RunQueued();

    const std::thread::id m_uiThread;
    // The wake-up: a write to an event descriptor, which a socket notifier on the user-interface
    // thread hears. No Qt object crosses threads: the functions travel through m_queue under
    // m_mutex, a hand-over every race checker sees (Qt's own event queue it cannot follow).
    int m_nWakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_pWake;
    std::atomic<bool> m_bShutdown{false};
    mutable std::mutex m_mutex;            // guards the queue, the results of sends and the count
    std::condition_variable_any m_cv;      // a send completed, or shutting down
    std::deque<CUiTask> m_queue;
    int m_nWaiting = 0;
};

template <class R, class F>
R CUiDispatcher::Send(F function, R defaultResult, std::stop_token token, std::chrono::milliseconds limit)
{
    if (m_bShutdown.load())
        return defaultResult;
    if (OnUiThread())
        return function();
    struct SState {
        std::optional<R> result;
    };
    auto pState = std::make_shared<SState>();
    const bool bQueued = Queue([this, pState, f = std::move(function)]() mutable {
        R result = f();
        std::lock_guard lock(m_mutex);
        pState->result = std::move(result);
        m_cv.notify_all();
    });
    if (!bQueued)
        return defaultResult;
    std::unique_lock lock(m_mutex);
    ++m_nWaiting;
    m_cv.wait_for(lock, token, limit, [&] { return pState->result.has_value() || m_bShutdown.load(); });
    --m_nWaiting;
    if (!pState->result || m_bShutdown.load())
        return defaultResult;
    return std::move(*pState->result);
}

}  // namespace App
