/*
 * Runs one thread that pings the controller and keeps the connected flag, which other threads read
 * without a lock. With no active channel each pass pings; with one, a pass pings only after the
 * channel's data has gone silent. A loss sets the interface's connection state to 0 and ends the
 * thread, and the interface is told if the flag was set before. Starting and stopping both go
 * through EndThread under one mutex, so at most one such thread exists.
 */
#include "hix/link/HWConnectionStatus.h"

#include "hix/link/CommunicationLayer.h"
#include "hix/link/LumoHWInterface.h"

CHWConnectionStatus::CHWConnectionStatus(CLumoHWInterface& hwInterface) : m_HWInterface(hwInterface) {}

CHWConnectionStatus::~CHWConnectionStatus()
{
    StopWatchdog();
}

int CHWConnectionStatus::StartWatchdog()
{
    std::lock_guard lock(m_mutexThread);
    EndThread();
    m_bStop = false;
    m_hThread = std::jthread([this] { ThreadProc(); });
    return 0;
}

int CHWConnectionStatus::StopWatchdog()
{
    std::lock_guard lock(m_mutexThread);
    EndThread();
    return 0;
}

// Callers hold m_mutexThread. It joins the watchdog thread, so it must not be called on that
// thread.
void CHWConnectionStatus::EndThread()
{
    m_bStop = true;
    if (!m_hThread.joinable())
        return;
    // The thread would otherwise finish its interval first.
    m_hWait.Set();
    m_hThread.join();
    m_hThread = std::jthread();
    // A thread that ended by itself leaves the signal unused, and it would cut short the first
    // wait of the next thread.
    m_hWait.Reset();
    // Cleared after the join, since a woken thread makes one more pass and may set the flag again.
    m_bConnected = false;
}

uint64_t CHWConnectionStatus::GetPassCount() const
{
    std::lock_guard lock(m_mutexPasses);
    return m_nPasses;
}

bool CHWConnectionStatus::WaitForPasses(uint64_t nPasses, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutexPasses);
    return m_passMade.wait_for(lock, timeout, [&] { return m_nPasses >= nPasses; });
}

void CHWConnectionStatus::CountPass()
{
    std::lock_guard lock(m_mutexPasses);
    ++m_nPasses;
    m_passMade.notify_all();
}

bool CHWConnectionStatus::Ping()
{
    // Not trimmed: the reply only has to be there. A ping refused because the interface is not
    // connected counts as unanswered.
    return m_HWInterface.ExecuteCommand(L"noop", false, true).has_value();
}

void CHWConnectionStatus::ThreadProc()
{
    const CLumoHWInterface::STiming timing = m_HWInterface.GetTiming();
    const auto interval = static_cast<uint32_t>(timing.watchdogInterval.count());
    const auto retryInterval = static_cast<uint32_t>(timing.watchdogRetryInterval.count());
    m_nWaitTime = interval;
    int nFailures = 0;
    for (;;) {
        bool bNotify = false;
        if (!m_HWInterface.IsChannelActive()) {
            if (Ping()) {
                // The exchange yields the old value, so repeated answers announce the connection
                // once.
                bNotify = !m_bConnected.exchange(true);
                m_nWaitTime = interval;
                nFailures = 0;
                if (bNotify)
                    m_HWInterface.OnConnectionStateChanged(1);
            } else if (nFailures < kFailuresBeforeLoss) {
                // With a limit of 2, the first two unanswered pings shorten the wait and the third
                // in a row declares the loss.
                ++nFailures;
                m_nWaitTime = retryInterval;
            } else {
                if (m_bConnected.exchange(false)) {
                    ICommunicationLayer::LogMessage(L"Hardware connection timed out");
                    bNotify = true;
                }
                // Set before the notification, which cleans up only if the state is already 0.
                m_HWInterface.SetConnectionState(0);
                m_bStop = true;
                nFailures = 0;
                if (bNotify)
                    m_HWInterface.OnConnectionStateChanged(0);
            }
        } else if (m_HWInterface.IsChannelDataSilent()) {
            // No retries here: one unanswered ping after silent data counts as a loss.
            if (Ping()) {
                m_HWInterface.SetChannelDataSilent(false);
            } else {
                if (m_bConnected.exchange(false)) {
                    ICommunicationLayer::LogMessage(L"Hardware connection (Channel Data) timed out");
                    bNotify = true;
                }
                m_HWInterface.SetConnectionState(0);
                m_bStop = true;
                m_HWInterface.SetChannelDataSilent(false);
                m_HWInterface.SetChannelActive(false);
                if (bNotify)
                    m_HWInterface.OnConnectionStateChanged(0);
            }
        }
        CountPass();
        if (m_bStop)
            break;
        m_hWait.Wait(m_nWaitTime.load());
    }
}
