#pragma once
// Small helpers of the application library's tests.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>

namespace app_test {

// Runs the user-interface thread's event loop until the condition holds; false after the time-out.
inline bool RunEventsUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Without running the event loop: waits until the condition holds; false after the time-out.
inline bool SpinUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Counts its destructions: stands for a payload that must be freed whatever becomes of it.
struct SCounted {
    explicit SCounted(std::atomic<int>& n) : nFreed(n) {}
    ~SCounted() { ++nFreed; }
    SCounted(const SCounted&) = delete;
    SCounted& operator=(const SCounted&) = delete;
    std::atomic<int>& nFreed;
};

}  // namespace app_test
