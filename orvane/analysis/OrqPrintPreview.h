#pragma once
// The view that carries the analysis frame's print preview: an invisible pane of the active child
// window that draws nothing itself. The preview's pages come from the frame's PrintPage, which
// hands them to the child being previewed; the view goes when the preview ends.
// User-interface thread only.

#include <QPointer>

#include "orvane/frames/KyvView.h"
#include "platform/WinTypes.h"

class COrqMDIFrameWnd;
class QMdiSubWindow;

class COrqPrintPreview : public CKyvView {
public:
    // The pane id of a child's view.
    static constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

    // A hidden pane of child (which owns it) printing through frame.
    COrqPrintPreview(COrqMDIFrameWnd& frame, QMdiSubWindow& child);

    // The frame's PrintPage on the preview's page.
    void OnPrint(QPainter& painter, const QRect& pageRect) override;
    // Ends the preview as the base does, then the view deletes itself.
    void OnEndPrintPreview() override;

    QMdiSubWindow* GetPreviewedChild() const { return m_child.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<COrqMDIFrameWnd> m_frame;
    QPointer<QMdiSubWindow> m_child;
};
