#include "orvane/foundation/ChildNotify.h"

#include <QWidget>

#include "zam/TWin.h"

namespace {

// The window whose own widget is widget; null for a plain widget.
CTWin* OwnWindow(QWidget* widget)
{
    CTWin* win = CTWin::FromWidget(widget);
    return win != nullptr && win->GetWidget() == widget ? win : nullptr;
}

}  // namespace

IChildNotify* FindNotifyParent(const QWidget* from)
{
    for (const QWidget* widget = from != nullptr ? from->parentWidget() : nullptr; widget != nullptr;
         widget = widget->parentWidget()) {
        CTWin* win = CTWin::FromWidget(widget);
        if (win == nullptr)
            return nullptr;   // no window above
        if (auto* parent = dynamic_cast<IChildNotify*>(win))
            return parent;
        // Go on above the window found, which may sit higher than widget.
        widget = win->GetWidget();
        if (widget == nullptr)
            return nullptr;
    }
    return nullptr;
}

intptr_t SendNotify(QWidget* from, UINT id, UINT code, void* record)
{
    IChildNotify* parent = FindNotifyParent(from);
    if (parent == nullptr)
        return 0;
    NMHDR header;
    header.hwndFrom = OwnWindow(from);
    header.idFrom = id;
    header.code = code;
    return parent->OnNotify(header, record);
}

void SendCommand(QWidget* from, UINT id, UINT code)
{
    if (IChildNotify* parent = FindNotifyParent(from))
        parent->OnCommand(id, code, OwnWindow(from));
}
