/*
 * Logs each call before answering it, so a callback already finds its own call in the log; a
 * callback that is set wins over the fixed result.
 */
#include "orvane/tests/support/RecordingNotifyParent.h"

RecordingNotifyParent::RecordingNotifyParent(QWidget* parent) : QWidget(parent), CTWin(this)
{
}

intptr_t RecordingNotifyParent::OnNotify(const NMHDR& header, void* record)
{
    // Only the record's pointer is kept, so it can be followed only while the sender's record
    // lives.
    notifications.push_back({header, record});
    return onNotify ? onNotify(header, record) : answer;
}

void RecordingNotifyParent::OnCommand(UINT id, UINT code, CWnd* from)
{
    commands.push_back({id, code, from});
}

LRESULT RecordingNotifyParent::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    messages.push_back({message, wParam, lParam});
    return onMessage ? onMessage(message, wParam, lParam) : messageResult;
}
