#pragma once
// The view of the real-time image frame: paints the frame's off-screen picture and hands mouse
// input to the frame in the frame's coordinates (the right button opens the frame's menu).

#include <QWidget>

#include "zam/TWin.h"

class CRTImageDisplayFrameWnd;

class CRTImageDisplayView : public QWidget, public CTWin {
public:
    explicit CRTImageDisplayView(CRTImageDisplayFrameWnd* pFrame);

    // The last mouse position handed to the frame, in frame coordinates.
    QPoint GetLastFramePoint() const { return m_lastFramePoint; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Forward(const QPointF& point);

    CRTImageDisplayFrameWnd* m_pFrame;   // the parent frame
    QPoint m_lastFramePoint;
};
