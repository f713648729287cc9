/*
 * Runs a task at once when the caller is already on the Qt application's thread, else posts it to
 * a dispatcher: the one set here if there is one, otherwise the application's.
 */
#include "app/UiHandOff.h"

#include <atomic>

#include <QCoreApplication>
#include <QThread>

#include "app/LApplication.h"

namespace App {

namespace {
std::atomic<CUiDispatcher*> g_pDispatcher{nullptr};
}  // namespace

bool IsOnUiThread()
{
    const QCoreApplication* pApp = QCoreApplication::instance();
    return pApp == nullptr || QThread::currentThread() == pApp->thread();
}

CUiDispatcher* GetUiHandOffDispatcher()
{
    if (CUiDispatcher* p = g_pDispatcher.load())
        return p;
    CLApplication* pApp = CLApplication::Peek();
    return pApp != nullptr ? pApp->GetDispatcher() : nullptr;
}

// Not owned: null has to be set before that dispatcher is destroyed.
void SetUiHandOffDispatcher(CUiDispatcher* pDispatcher)
{
    g_pDispatcher = pDispatcher;
}

void RunOnUiThread(CUiTask task)
{
    if (IsOnUiThread()) {
        task();
        return;
    }
    if (CUiDispatcher* pDispatcher = GetUiHandOffDispatcher())
        pDispatcher->Post(std::move(task));
}

}  // namespace App
