#include "app/UiDispatcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <QSocketNotifier>

namespace App {

CUiDispatcher::CUiDispatcher()
    : m_uiThread(std::this_thread::get_id()), m_nWakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_nWakeFd < 0)
        throw std::runtime_error("CUiDispatcher: no event descriptor for the wake-up");
    m_pWake = std::make_unique<QSocketNotifier>(static_cast<qintptr>(m_nWakeFd), QSocketNotifier::Read);
    QObject::connect(m_pWake.get(), &QSocketNotifier::activated, [this] {
        uint64_t nCount = 0;
        [[maybe_unused]] const ssize_t nRead = ::read(m_nWakeFd, &nCount, sizeof nCount);
        RunQueued();
    });
}

// The queue goes with its functions unrun.
CUiDispatcher::~CUiDispatcher()
{
    m_pWake.reset();
    ::close(m_nWakeFd);
}

void CUiDispatcher::Wake()
{
    const uint64_t nOne = 1;
    [[maybe_unused]] const ssize_t nWritten = ::write(m_nWakeFd, &nOne, sizeof nOne);
}

void CUiDispatcher::Post(CUiTask function)
{
    Queue(std::move(function));
}

bool CUiDispatcher::Queue(CUiTask function)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_bShutdown.load())
            return false;   // the function, with its payload, goes when this returns
        m_queue.push_back(std::move(function));
    }
    Wake();
    return true;
}

void CUiDispatcher::RunQueued()
{
    // Only what was queued by now: a busy thread may post again as fast as its functions run here,
    // and the event loop must still get its turn between them (their wake-up brings them next).
    std::size_t nLeft = 0;
    {
        std::lock_guard lock(m_mutex);
        nLeft = m_queue.size();
    }
    for (; nLeft > 0; --nLeft) {
        CUiTask task;
        {
            std::lock_guard lock(m_mutex);
            if (m_bShutdown.load() || m_queue.empty())
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
}

void CUiDispatcher::BeginShutdown()
{
    std::deque<CUiTask> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_bShutdown = true;
        dropped.swap(m_queue);
    }
    m_cv.notify_all();
    // The payloads of the dropped functions are freed here, outside the lock.
}

int CUiDispatcher::WaitingSends() const
{
    std::lock_guard lock(m_mutex);
    return m_nWaiting;
}

}  // namespace App
