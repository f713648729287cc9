/*
 * Forwards print requests from a hidden pane to the frame for as long as the frame exists, and
 * disposes of itself when the preview ends.
 */
#include "orvane/analysis/OrqPrintPreview.h"

#include <QMdiSubWindow>
#include <QPainter>

#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/frames/KyvPreviewView.h"

COrqPrintPreview::COrqPrintPreview(COrqMDIFrameWnd& frame, QMdiSubWindow& child)
    : CKyvView(&child), m_frame(&frame), m_child(&child)
{
    setObjectName(QStringLiteral("COrqPrintPreview"));
    setProperty("controlId", AFX_IDW_PANE_FIRST);
    // Not part of the child's layout: the child keeps showing its own window.
    hide();
}

void COrqPrintPreview::OnPrint(QPainter& painter, const QRect&)
{
    if (m_frame != nullptr)
        m_frame->PrintPage(painter);
}

void COrqPrintPreview::OnEndPrintPreview()
{
    CKyvView::OnEndPrintPreview();
    // Deletion waits for the event loop, so code still running on this view can return first.
    deleteLater();
}

void COrqPrintPreview::paintEvent(QPaintEvent*) {}
