#pragma once
// Private window messages (WM_APP + n, the numbers kept): sent at once or posted to the
// user-interface thread's queue, received by the one handler of the window's CTWin that
// implements IPrivateMessageReceiver. User-interface thread only; other threads post through
// queued invocation onto it.

#include <cstdint>

#include "platform/WinTypes.h"

class QWidget;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr UINT WM_APP = 0x8000;

class IPrivateMessageReceiver {
public:
    virtual ~IPrivateMessageReceiver() = default;
    virtual LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Delivered now through QCoreApplication::sendEvent; the receiver's result, 0 when the widget's
// window has no receiver.
LRESULT SendPrivateMessage(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam);
// Queued; delivered when the event loop next runs, dropped when the widget is gone by then. Any
// thread may post.
void PostPrivateMessage(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam);
