#pragma once
// The notification codes and control helpers of the display library's small controls (what
// WM_COMMAND and WM_NOTIFY carried from lists, combos and tabs).

#include <QWidget>

#include "platform/WinTypes.h"

namespace NControlCodes {

// Combo boxes, through SendCommand.
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_DROPDOWN = 7;
inline constexpr UINT CBN_SELENDOK = 9;
inline constexpr UINT CBN_SELENDCANCEL = 10;
// Common notifications and the tab control's, through SendNotify.
inline constexpr UINT NM_RETURN = static_cast<UINT>(-4);
inline constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
inline constexpr UINT TCN_SELCHANGING = static_cast<UINT>(-552);

}  // namespace NControlCodes

// Gives widget the control id that ControlId, FindControl and the help key read.
inline void SetControlId(QWidget* widget, int id)
{
    widget->setProperty("controlId", id);
}

// The control id a widget carries as its "controlId" property; 0 when it has none.
inline UINT ControlId(const QWidget* widget)
{
    return widget != nullptr ? widget->property("controlId").toUInt() : 0;
}

// The first child of parent that carries id: a direct child, or any descendant with deep.
inline QWidget* FindControl(const QWidget& parent, UINT id, bool deep = false)
{
    const auto options = deep ? Qt::FindChildrenRecursively : Qt::FindDirectChildrenOnly;
    for (QWidget* child : parent.findChildren<QWidget*>(options))
        if (ControlId(child) == id)
            return child;
    return nullptr;
}
