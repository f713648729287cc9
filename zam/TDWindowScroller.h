#pragma once
// Middle-button auto-scrolling for any scrollable window: a small mark under the mouse; while
// the mouse is more than 16 pixels away from it a timer scrolls the window that way at a speed
// that grows with the distance, and the cursor shows the direction. The scroller grabs the
// mouse, watches the keyboard and the wheel through an application event filter while it runs,
// and frees itself when it ends.

#include <array>
#include <memory>

#include <QCursor>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "zam/Wnd.h"

// What the scroller needs of the window it scrolls; one implementation per kind of window.
class IScrollerParent {
public:
    virtual ~IScrollerParent() = default;
    // 0 any window (scroll messages), 1 scroll area, 2 tree, 3 report list, 4 column list,
    // 5 icon list.
    virtual int GetKind() const = 0;
    virtual int GetScrollPos(int bar) const = 0;
    virtual int GetScrollLimit(int bar) const = 0;
    virtual bool CanScroll(int bar) const = 0;
    // Screen coordinates.
    virtual void GetWindowRect(RECT& rect) const = 0;
    virtual void ClientToScreen(POINT& point) const = 0;
    virtual void SetFocus() = 0;
    // The widget the mark belongs to; null without one.
    virtual QWidget* GetWidget() const = 0;
    // A scroll message with code and position (kinds 0 and 2).
    virtual void SendScroll(int bar, UINT code, int position) = 0;
    virtual void SetScrollPos(int bar, int position) = 0;
    // Kind 1: moves to x, y and lets the area scroll its contents.
    virtual void ScrollTo(int x, int y) = 0;
    // Tree rows; report rows at index; list columns (item 0's width). 0 when unknown.
    virtual int GetItemHeight() const = 0;
    virtual int GetTopIndex() const = 0;
    virtual int GetItemHeight(int index) const = 0;
    virtual int GetColumnWidth() const = 0;
    // The list views' scroll request.
    virtual void ListScroll(int dx, int dy) = 0;
};

// The parent interface of a window: by its widget's kind, else over the CWnd services.
std::unique_ptr<IScrollerParent> CreateScrollerParent(CWnd* parent);

class CTDWindowScroller : public QWidget {
public:
    static constexpr int kTimerId = 8171;
    static constexpr int kDeadZone = 16;
    static constexpr int kWidth = 27;
    static constexpr int kHeight = 26;
    static constexpr int kCursorSize = 32;
    static constexpr int kHotSpot = 15;
    static constexpr unsigned short kFaceBitmap = 59412;
    static constexpr unsigned short kShapeBitmap = 59413;
    // Windows ran no timer faster than this.
    static constexpr unsigned kMinTimerPeriod = 10;

    enum ECursor { CURSOR_NONE = -1, CURSOR_NEUTRAL, CURSOR_N, CURSOR_S, CURSOR_W, CURSOR_E, CURSOR_NW,
                   CURSOR_NE, CURSOR_SW, CURSOR_SE, CURSOR_COUNT };

    // point in the parent's client coordinates, timerPeriod in milliseconds; directions bit 0
    // vertical, bit 1 horizontal. Create with new; the object frees itself.
    CTDWindowScroller(CWnd* parent, CPoint point, int speedDivisor, unsigned timerPeriod, int directions,
                      int thumbPosition);
    // The same over a parent interface of one's own.
    CTDWindowScroller(std::unique_ptr<IScrollerParent> parent, CPoint point, int speedDivisor,
                      unsigned timerPeriod, int directions, int thumbPosition);
    ~CTDWindowScroller() override;

    // The scroller that runs now, null when none.
    static CTDWindowScroller* GetRunning();
    // Ends the scroller as losing the mouse capture does.
    void End();

protected:
    void Initialize();
    void BuildCursors();
    int GetParentWndType() const;
    void SetMyCursor();
    void SetupRegion(const QImage& shape);
    void OnTimer(int id);

    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<IScrollerParent> m_pParent;
    int m_nDirections = 0;
    CPoint m_ptOrigin{0, 0};
    int m_bMoved = 0;
    int m_nSpeedX = 0;
    int m_nSpeedY = 0;
    int m_nSpeedDivisor = 1;
    int m_nThumbCode = 0;
    int m_nParentKind = 0;
    unsigned short m_nFaceBitmap = 0;
    std::array<std::unique_ptr<QCursor>, CURSOR_COUNT> m_cursors;
    ECursor m_nCursor = CURSOR_NONE;
    QTimer m_timer;
    bool m_bRunning = false;
    bool m_bEnded = false;

    // Partial scroll amounts, shared by every scroller.
    static int ms_nTreeSum;
    static int ms_nReportSum;
    static int ms_nListSum;

private:
    void Start(CPoint point, int speedDivisor, unsigned timerPeriod, int directions, int thumbPosition);
    void ShowCursor(ECursor cursor);

    static CTDWindowScroller* ms_pRunning;
};

// The scroller's own pictures: the mark's face and its shape (black is cut away).
QImage LoadScrollerBitmap(unsigned short id);
