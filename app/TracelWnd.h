#pragma once
// The application's window around the XY graph control: it owns the control, paints it through a
// picture of the client area copied in one go, forwards the mouse to it and hears its callbacks.
// Live charts derive from it, build their graph in CreateGraphObjects and keep one pane record
// per pane of the control.
//
// Threads: the user-interface thread only (a derived window guards what other threads touch).

#include <deque>
#include <vector>

#include <QImage>
#include <QWidget>

#include "kzo/model/Signal.h"
#include "orvane/foundation/PrivateMessage.h"
#include "platform/WinTypes.h"
#include "tracel/Tracel.h"
#include "zam/TWin.h"

class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

class CTracelWnd : public QWidget, public CTWin, public ITracelInterface, public IPrivateMessageReceiver {
public:
    static constexpr COLORREF kBackColor = 0xE6E6E6;

    // One pane of the control, in pane order: the channel it shows and the signals waiting for it.
    struct SPaneData {
        int nChannelId = -1;   // -1: the placeholder pane of a window without channels
        std::deque<SSignalPtr> queue;
        double dInterval = 1.0;   // seconds between the samples of the curve
    };

    explicit CTracelWnd(QWidget* parent = nullptr);
    ~CTracelWnd() override;
    CTracelWnd(const CTracelWnd&) = delete;
    CTracelWnd& operator=(const CTracelWnd&) = delete;

    // Gives the control this window and this callback interface, its back colour, and builds the
    // graph (CreateGraphObjects). Called once, by the window's owner after construction, so that
    // the graph of the most derived window is built. FALSE when the control has no graph.
    BOOL Create();
    BOOL IsCreated() const { return m_bCreated ? TRUE : FALSE; }

    CTracel& GetTracel() { return m_tracel; }
    const CTracel& GetTracel() const { return m_tracel; }

    // ITracelInterface: the control changed what it shows.
    void UpdateDisplay() override;

    // None here; derived windows add theirs.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Builds panes, axes and labels; nothing in the base.
    virtual void CreateGraphObjects() {}
    // Shows the cursor for where the mouse is and what it does; the arrow in the base.
    virtual void OnSetCursor();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    CTracel m_tracel;
    std::vector<SPaneData> m_paneData;   // one per pane of the control

private:
    QImage m_picture;   // the memory picture the control draws into, the client area's size
    bool m_bCreated = false;
};
