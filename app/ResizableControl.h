#pragma once
// A titled panel the user sizes by dragging its lower-right grip; it holds one content widget that
// fills it below the title. Never smaller than its minimum, and listeners hear each size a drag
// ends with. User-interface thread only.

#include <functional>
#include <string>

#include <QPoint>
#include <QSize>
#include <QWidget>

#include "zam/TWin.h"

namespace App {

class ResizableControl : public QWidget, public CTWin {
public:
    static constexpr int kTitleHeight = 20;
    static constexpr int kGripSize = 10;
    static constexpr int kBorder = 1;
    static constexpr QSize kDefaultMinimum{60, kTitleHeight + kGripSize + 10};

    explicit ResizableControl(const std::wstring& strTitle = {}, QWidget* pParent = nullptr);

    void SetTitle(const std::wstring& strTitle);
    std::wstring GetTitle() const { return m_strTitle; }
    // Takes the widget as its child, in place of the one before (which goes).
    void SetContent(QWidget* pContent);
    QWidget* GetContent() const { return m_pContent; }
    // The rectangle the content fills, and the grip's.
    QRect ContentRect() const;
    QRect GripRect() const;

    // A drag ended with this size.
    std::function<void(ResizableControl&, QSize)> onResized;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    std::wstring m_strTitle;
    QWidget* m_pContent = nullptr;   // child
    bool m_bDragging = false;
    QPoint m_dragStart;              // global
    QSize m_sizeAtStart;
};

}  // namespace App
