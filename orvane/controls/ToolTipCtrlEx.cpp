/*
 * Answers Qt's tool-tip requests from a list of tools. Adding a tool puts this object's event
 * filter on the window once, and eventFilter then asks HitTest for the text at the mouse position.
 * Requests it has no text for, or that come while inactive, go on to the window.
 */
#include "orvane/controls/ToolTipCtrlEx.h"

#include <QHelpEvent>
#include <QToolTip>

#include "orvane/foundation/DrawHelpers.h"

CToolTipCtrlEx::CToolTipCtrlEx(QObject* parent) : QObject(parent) {}

void CToolTipCtrlEx::Watch(QWidget* window)
{
    for (const STool& tool : m_tools)
        if (tool.window == window)
            return;
    window->installEventFilter(this);
}

BOOL CToolTipCtrlEx::AddWindowTool(QWidget* window, const std::wstring& text)
{
    if (window == nullptr)
        return FALSE;
    // Must come before the tool is stored: Watch takes a listed window as already filtered and
    // would skip a new one.
    Watch(window);
    m_tools.push_back({window, text, std::nullopt, 0});
    return TRUE;
}

BOOL CToolTipCtrlEx::AddRectTool(QWidget* window, const std::wstring& text, const RECT& rect, UINT id)
{
    if (window == nullptr)
        return FALSE;
    Watch(window);
    m_tools.push_back({window, text, ToQRect(rect), id});
    return TRUE;
}

std::optional<std::wstring> CToolTipCtrlEx::HitTest(const QWidget* window, const QPoint& point) const
{
    const STool* whole = nullptr;
    for (const STool& tool : m_tools) {
        if (tool.window != window)
            continue;
        if (!tool.rect) {
            // The window's own tool is only remembered, since a rectangle added later may still
            // match. Among overlapping rectangles the one added first wins.
            if (whole == nullptr && window->rect().contains(point))
                whole = &tool;
        } else if (tool.rect->contains(point)) {
            return tool.text;
        }
    }
    if (whole != nullptr)
        return whole->text;
    return std::nullopt;
}

bool CToolTipCtrlEx::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || !m_bActive)
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    const auto* help = static_cast<QHelpEvent*>(event);
    const std::optional<std::wstring> text = window != nullptr ? HitTest(window, help->pos()) : std::nullopt;
    if (!text)
        return false;
    QToolTip::showText(help->globalPos(), QString::fromStdWString(*text), window);
    return true;
}
