#pragma once
// A tool-tip control for dialogs: tips for whole windows or for rectangles of a window, shown when
// the mouse rests over them. It watches each tool's window for the tool-tip request, so the
// windows need nothing of their own. User-interface thread only.

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/WinTypes.h"

class CToolTipCtrlEx : public QObject {
public:
    explicit CToolTipCtrlEx(QObject* parent = nullptr);

    // A tool for the whole of window. TRUE; FALSE for no window.
    BOOL AddWindowTool(QWidget* window, const std::wstring& text);
    // A tool for rect (client pixels) of window, known by id. TRUE; FALSE for no window.
    BOOL AddRectTool(QWidget* window, const std::wstring& text, const RECT& rect, UINT id);
    void Activate(BOOL active) { m_bActive = active != FALSE; }

    // The text of the tool at a client point of window: a rectangle tool before the window's own.
    std::optional<std::wstring> HitTest(const QWidget* window, const QPoint& point) const;
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct STool {
        QPointer<QWidget> window;
        std::wstring text;
        std::optional<QRect> rect;   // none: the whole window
        UINT id = 0;
    };
    void Watch(QWidget* window);

    std::vector<STool> m_tools;
    bool m_bActive = true;
};
