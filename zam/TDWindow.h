#pragma once
// The window in which a diagram is edited: it owns the canvas as a child node, turns Qt input
// into the canvas's handlers, paints it, keeps its size equal to the viewport, runs the scroll
// bars from the canvas's notifications and starts middle-button auto-scrolling. The handlers are
// virtual; a derived window overrides one and calls the base for the default handling.

#include <QAbstractScrollArea>

#include "zam/TEventNode.h"
#include "zam/TGeometry.h"
#include "zam/TWin.h"

class CTDCanvas;
class CTDDiagram;

// Windows virtual-key code of a Qt key; 0 for keys without one.
unsigned VirtualKeyFromQtKey(int key);

class CTDWindow : public QAbstractScrollArea, public CTWin, public CTEventNode {
public:
    explicit CTDWindow(QWidget* parent = nullptr);
    // Removes the canvas's node; the tree releases the canvas.
    ~CTDWindow() override;

    // Stands for window creation: places the window under parent and runs OnCreate once;
    // 0 when OnCreate gives -1.
    int Create(QWidget* parent);

    // A new canvas; null when none could be made. A derived window returns its own kind.
    virtual CTDCanvas* CreateCanvas() const;
    // Makes and attaches the canvas; 1, also when no canvas could be made.
    virtual int InitialUpdate();

    CTDCanvas* GetCanvas() { return m_pCanvas; }
    const CTDCanvas* GetCanvas() const { return m_pCanvas; }
    CTDDiagram* GetDiagram();
    const CTDDiagram* GetDiagram() const;
    // The same through a window pointer that may be null.
    static CTDCanvas* GetCanvasSafe(CTDWindow* window) { return window ? window->m_pCanvas : nullptr; }
    static const CTDCanvas* GetCanvasSafe(const CTDWindow* window) { return window ? window->m_pCanvas : nullptr; }
    static CTDDiagram* GetDiagramSafe(CTDWindow* window) { return window ? window->GetDiagram() : nullptr; }
    static const CTDDiagram* GetDiagramSafe(const CTDWindow* window) { return window ? window->GetDiagram() : nullptr; }

    void Invalidate(int erase);
    void UpdateCanvasSize();
    // The low byte of scrollCode scrolls horizontally, the high byte vertically; 0xFF: no change.
    int OnScroll(unsigned scrollCode, unsigned position, int doScroll);
    int OnScrollBy(CSize delta, int doScroll);

    unsigned OnNotify(unsigned code, CTTreeNode* from, SNotify* data) override;
    intptr_t OnToolHitTest(CPoint point, TOOLINFO* info) const override;

    // Handlers; a result of 0 from a routed handler asks for the default processing.
    virtual int OnCreate();
    virtual int OnSetCursor(CPoint clientPoint, unsigned hitTest);
    virtual void OnContextMenu(CPoint screenPoint);
    virtual int OnMouseMove(unsigned flags, CPoint point);
    // point in screen coordinates.
    virtual int OnMouseWheel(unsigned flags, short delta, CPoint point);
    virtual int OnLButtonDown(unsigned flags, CPoint point);
    virtual int OnLButtonUp(unsigned flags, CPoint point);
    virtual int OnLButtonDblClk(unsigned flags, CPoint point);
    virtual int OnRButtonDown(unsigned flags, CPoint point);
    virtual int OnRButtonUp(unsigned flags, CPoint point);
    virtual int OnRButtonDblClk(unsigned flags, CPoint point);
    virtual int OnMButtonDown(unsigned flags, CPoint point);
    virtual int OnMButtonUp(unsigned flags, CPoint point);
    virtual int OnMButtonDblClk(unsigned flags, CPoint point);
    virtual int OnXButtonDown(unsigned flags, CPoint point);
    virtual int OnXButtonUp(unsigned flags, CPoint point);
    virtual int OnXButtonDblClk(unsigned flags, CPoint point);
    virtual int OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags);
    virtual int OnKeyUp(unsigned nChar, unsigned nRepCnt, unsigned nFlags);
    virtual void OnKillFocus();
    void OnHScroll(UINT code, UINT position) override;
    void OnVScroll(UINT code, UINT position) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // The canvas draws at its origin; the viewport's pixels are never moved.
    void scrollContentsBy(int dx, int dy) override;

private:
    using RawHandler = int (CTDCanvas::*)(unsigned, const CTPointF&);
    int Route(RawHandler handler, unsigned flags, CPoint point);
    // Asks the canvas for the cursor at the mouse and shows the shape it left.
    void RefreshCursor(CPoint clientPoint);
    void ConnectScrollBar(int bar);

    ZAM_CLASS_TYPE(CTDWindow);

    CTDCanvas* m_pCanvas = nullptr;
    bool m_bCreated = false;
};
