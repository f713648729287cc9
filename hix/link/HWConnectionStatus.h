#pragma once
// The connection watchdog: once the controller is claimed it checks that the controller still
// answers, with a "noop" every interval while no data channel is active, and only when the data
// stopped while one is. A controller that stays silent is declared lost, so the connection thread
// claims it anew.
//
// Threads: StartWatchdog and StopWatchdog come from the connection thread and the interface's
// closers; the watchdog thread is owned here and pings through the interface's ExecuteCommand.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/Sync.h"

class CLumoHWInterface;

class CHWConnectionStatus {
public:
    static constexpr int kThreadStillPresent = 30;   // reserved: a thread present after the wait
    static constexpr int kFailuresBeforeLoss = 2;    // retries after an unanswered ping

    // The interface outlives the watchdog: it owns it.
    explicit CHWConnectionStatus(CLumoHWInterface& hwInterface);
    virtual ~CHWConnectionStatus();
    CHWConnectionStatus(const CHWConnectionStatus&) = delete;
    CHWConnectionStatus& operator=(const CHWConnectionStatus&) = delete;

    // Ends a thread that still runs, clears the connected flag and starts a new thread; 0.
    int StartWatchdog();
    // Ends the thread (at once: its wait is cut short) and clears the connected flag; 0.
    int StopWatchdog();
    // The last ping was answered.
    bool GetControllerConnectionStatus() const { return m_bConnected.load(); }

    // Tests: the passes the threads have made so far, and waiting for a count of them.
    uint64_t GetPassCount() const;
    bool WaitForPasses(uint64_t nPasses, std::chrono::milliseconds timeout) const;
    // Tests: the wait before the next ping, in milliseconds.
    uint32_t GetWaitTime() const { return m_nWaitTime.load(); }

private:
    void ThreadProc();
    // One ping with trimming off; whether a non-empty reply came.
    bool Ping();
    void EndThread();
    void CountPass();

    CLumoHWInterface& m_HWInterface;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bStop{false};
    platform::Event m_hWait{platform::Event::ResetMode::Auto};   // the interval between pings
    std::atomic<uint32_t> m_nWaitTime{0};
    // Serialises the starters and stoppers: the thread member is replaced by them only.
    std::mutex m_mutexThread;
    mutable std::mutex m_mutexPasses;
    mutable std::condition_variable m_passMade;
    uint64_t m_nPasses = 0;
    // Last: ended before the members it uses go.
    std::jthread m_hThread;
};
