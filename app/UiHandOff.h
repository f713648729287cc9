#pragma once
// How the diagram's objects and pages reach the user-interface thread: at once when already on
// it, else posted through the application's dispatcher (in order, never waited for), or sent when
// an answer is needed.
//
// Threads: every function on any thread; a handed-off function runs on the user-interface thread.

#include "app/UiDispatcher.h"

namespace App {

// True on the thread of the Qt application, and when there is no Qt application.
bool IsOnUiThread();

// The dispatcher set here, else the application's; null when there is neither.
CUiDispatcher* GetUiHandOffDispatcher();
// For the tests and programs that make their own dispatcher; null goes back to the application's.
void SetUiHandOffDispatcher(CUiDispatcher* pDispatcher);

// Runs the function now on the user-interface thread, else posts it there. Off that thread
// without a dispatcher it is dropped: nothing may touch the user interface from elsewhere.
void RunOnUiThread(CUiTask task);

// The function's result from the user-interface thread; the default off that thread without a
// dispatcher or once the application shuts down. The function must own what it uses.
template <class R, class F>
R SendToUiThread(F function, R defaultResult)
{
    if (IsOnUiThread())
        return function();
    CUiDispatcher* pDispatcher = GetUiHandOffDispatcher();
    if (pDispatcher == nullptr)
        return defaultResult;
    return pDispatcher->Send(std::move(function), std::move(defaultResult));
}

}  // namespace App
