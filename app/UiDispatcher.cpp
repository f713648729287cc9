#include "app/UiDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace App {

CUiDispatcher::CUiDispatcher() : m_uiThread(std::this_thread::get_id()), m_pContext(std::make_unique<QObject>()) {}

// Destroying the context removes its queued calls, which frees their functions unrun.
CUiDispatcher::~CUiDispatcher() = default;

void CUiDispatcher::Post(CUiTask function)
{
    if (m_bShutdown.load())
        return;
    Queue(std::move(function));
}

void CUiDispatcher::Queue(CUiTask function)
{
    // Qt copies the functor it queues; the task itself travels once, through the shared pointer.
    auto pTask = std::make_shared<CUiTask>(std::move(function));
    QMetaObject::invokeMethod(
        m_pContext.get(),
        [this, pTask] {
            CUiTask task = std::move(*pTask);
            if (!m_bShutdown.load() && task)
                task();
        },
        Qt::QueuedConnection);
}

void CUiDispatcher::BeginShutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_bShutdown = true;
    }
    m_cv.notify_all();
}

int CUiDispatcher::WaitingSends() const
{
    std::lock_guard lock(m_mutex);
    return m_nWaiting;
}

}  // namespace App
