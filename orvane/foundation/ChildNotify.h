#pragma once
// The parent's side of a child window's notifications and commands (what WM_NOTIFY and
// WM_COMMAND carried): a window whose CTWin implements IChildNotify hears the notifications of
// every widget below it that no nearer such window answers. User-interface thread only.

#include <cstdint>

#include "platform/WinTypes.h"

class CWnd;
class QWidget;

// Who sends a notification and which one.
struct NMHDR {
    CWnd* hwndFrom = nullptr;   // the sending window, null for a plain widget
    uintptr_t idFrom = 0;       // the sender's control id
    UINT code = 0;              // the notification code
};

class IChildNotify {
public:
    virtual ~IChildNotify() = default;

    // record is the notification's own record (null when it has none); nonzero vetoes or answers.
    virtual intptr_t OnNotify(const NMHDR& header, void* record) = 0;
    virtual void OnCommand(UINT id, UINT code, CWnd* from) = 0;
};

// The parent that hears from's notifications: the nearest ancestor widget of from whose CTWin
// implements IChildNotify; null when none does.
IChildNotify* FindNotifyParent(const QWidget* from);
// The parent's answer; 0 when no parent hears it.
intptr_t SendNotify(QWidget* from, UINT id, UINT code, void* record = nullptr);
void SendCommand(QWidget* from, UINT id, UINT code);
