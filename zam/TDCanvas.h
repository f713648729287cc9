#pragma once
// The view-independent heart of a diagram editor: it owns the diagram shown and its tools, maps
// canvas pixels to diagram units (scale, scroll origin, centring), draws through an off-screen
// buffer and hands the input to its current tool. It tells its parent node, the host window,
// when the scroll bars or the picture change; it never touches the window's scroll bars itself.

#include <cstdint>

#include "zam/Gdiplus.h"
#include "zam/TBase.h"
#include "zam/TDUIHandler.h"
#include "zam/TGDblBuffer.h"
#include "zam/TGeometry.h"
#include "zam/TGraphics.h"

class CTDDiagram;
class CTDSelectionTool;
class CTDUITool;

// What the canvas sends with its scroll notifications; a range fills bar, minimum, maximum, page
// and redraw, a position fills bar, position and redraw.
struct SScrollNotify : SNotify {
    int32_t nBar = 0;   // SB_HORZ or SB_VERT
    int32_t nPos = 0;
    int32_t nMin = 0;
    int32_t nMax = 0;
    int32_t nPage = 0;
    int32_t nRedraw = 0;
};

class CTDCanvas : public CTBase, public CTDUIHandler {
public:
    enum TOOL_TYPE : int {
        TOOL_CURRENT = 0,
        TOOL_SELECTION = 1,
    };

    // Notification codes sent to the parent node.
    static constexpr unsigned kNotifyRepaint = 1;
    static constexpr unsigned kNotifyScrollRange = 2;
    static constexpr unsigned kNotifyScrollPos = 3;

    // Edit-mode bit: the diagram may not be edited.
    static constexpr int kEditModeLock = 1;
    // Flag bit: a drawing smaller than the canvas is centred.
    static constexpr int kFlagCentre = 1;

    CTDCanvas();
    // A copy would share the buffer and the counted references.
    CTDCanvas(const CTDCanvas&) = delete;
    CTDCanvas& operator=(const CTDCanvas&) = delete;
    // Gives back the tools and the diagram.
    ~CTDCanvas() override;

    // A new diagram; null when none could be made.
    virtual CTDDiagram* CreateDiagram() const;
    virtual void Draw(CTDGC& gc);
    virtual void DrawBkGnd(CTDGC& gc);
    virtual void Print(CTDGC& gc);
    virtual void UpdateScrollBar();
    virtual void GetScrollableSize(float& width, float& height) const;
    virtual void GetScrollable(int& horizontal, int& vertical);
    virtual int IsScrollable(int bar);
    virtual void SetScrollRange(int bar, int minimum, int maximum, int page, int redraw);
    virtual void SetScrollPos(int bar, int position, int redraw);
    // The diagram's size; 1 x 1 without a diagram.
    virtual void GetDiagramSize(float& width, float& height) const;
    virtual void GetRenderSize(float& width, float& height) const;
    virtual void Update();
    // Kind 1 prepends the diagram-to-canvas transform; other kinds do nothing.
    virtual void GetMatrix(Gdiplus::Matrix& m, int kind) const;
    virtual void GetMatrix(Gdiplus::Matrix& m) const;
    // A new selection tool; null when none could be made.
    virtual CTDSelectionTool* CreateSelectionTool() const;
    virtual void OnKillFocus();
    using CTDUIHandler::OnLButtonDown;
    virtual int OnLButtonDown(CTMouseEvent& event);
    // The tool tip at a client point: the object's address with info filled, -1 for none.
    virtual intptr_t OnToolHitTest(CPoint point, TOOLINFO* info);

    int OnInitialUpdate() override;
    int OnSetCursor(const CTPointF& point, unsigned hitTest) override;
    int OnContextMenu(CWnd* wnd, CPoint screenPoint) override;
    using CTDUIHandler::OnMouseMove;
    using CTDUIHandler::OnMouseWheel;
    using CTDUIHandler::OnLButtonUp;
    using CTDUIHandler::OnLButtonDblClk;
    using CTDUIHandler::OnRButtonDown;
    using CTDUIHandler::OnRButtonUp;
    using CTDUIHandler::OnRButtonDblClk;
    using CTDUIHandler::OnMButtonDown;
    using CTDUIHandler::OnMButtonUp;
    using CTDUIHandler::OnMButtonDblClk;
    using CTDUIHandler::OnXButtonDown;
    using CTDUIHandler::OnXButtonUp;
    using CTDUIHandler::OnXButtonDblClk;
    using CTDUIHandler::OnKeyDown;
    using CTDUIHandler::OnKeyUp;
    // Points in canvas pixels; the current tool gets them in diagram units.
    int OnMouseMove(unsigned flags, const CTPointF& point) override;
    int OnMouseWheel(unsigned flags, short delta, const CTPointF& point) override;
    int OnLButtonDown(unsigned flags, const CTPointF& point) override;
    int OnLButtonUp(unsigned flags, const CTPointF& point) override;
    int OnLButtonDblClk(unsigned flags, const CTPointF& point) override;
    int OnRButtonDown(unsigned flags, const CTPointF& point) override;
    int OnRButtonUp(unsigned flags, const CTPointF& point) override;
    int OnRButtonDblClk(unsigned flags, const CTPointF& point) override;
    int OnMButtonDown(unsigned flags, const CTPointF& point) override;
    int OnMButtonUp(unsigned flags, const CTPointF& point) override;
    int OnMButtonDblClk(unsigned flags, const CTPointF& point) override;
    int OnXButtonDown(unsigned flags, const CTPointF& point) override;
    int OnXButtonUp(unsigned flags, const CTPointF& point) override;
    int OnXButtonDblClk(unsigned flags, const CTPointF& point) override;
    int OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags) override;
    int OnKeyUp(unsigned nChar, unsigned nRepCnt, unsigned nFlags) override;
    using CTDUIHandler::CreateMouseEvent;
    // A CTDMouseEvent that knows this canvas and its window.
    CTRefPtr<CTDUIMouseEvent> CreateMouseEvent() override;

    void SetSize(int width, int height);
    void SetSize(const CTSize& size);
    const CTRect& GetRect() const { return m_rect; }
    void GetDiagramSize(CTSizeF& size) const;
    void GetRenderSize(CTSizeF& size) const;
    void GetScale(float& x, float& y) const;
    void GetScale(CTPointF& scale) const;
    void GetOrigin(float& x, float& y) const;
    // Scrolls to x, y (render pixels, or diagram units when renderUnits is 0), kept inside the
    // scrollable size.
    void SetOrigin(float x, float y, int renderUnits);
    void CanvasToDiagram(CTPointF& point) const;
    void DiagramToCanvas(CTPointF& point) const;

    void SetWindow(CWnd* window);
    CWnd* GetWindow() const { return m_pWindow; }
    CTDDiagram* GetDiagram() { return m_pDiagram; }
    const CTDDiagram* GetDiagram() const { return m_pDiagram; }
    // Clears the selection, then holds diagram instead of the one before.
    void SetDiagram(CTDDiagram* diagram);
    CTDUITool* GetTool(TOOL_TYPE type);
    const CTDUITool* GetTool(TOOL_TYPE type) const;
    CTDSelectionTool* GetSelectionTool();
    const CTDSelectionTool* GetSelectionTool() const;
    // Holds tool as the current or the selection tool and gives it this canvas; other types do
    // nothing. The tool's place in the object tree does not change.
    void SetTool(CTDUITool* tool, TOOL_TYPE type);
    void SetScrollBarSize(int width, int height);
    const CTSize& GetScrollBarSize() const { return m_sizeScrollBar; }

    int GetFlags() const { return m_nFlags; }
    void SetFlags(int flags) { m_nFlags = flags; }

    int GetEditMode() const { return m_nEditMode; }
    void SetEditMode(int mode) { m_nEditMode = mode; }
    // 1 when every bit of mask is set.
    int IsEditMode(int mask) const { return (m_nEditMode & mask) == mask ? 1 : 0; }
    void ModifyEditMode(int mask, int on);
    int IsEditModeLocked() const { return IsEditMode(kEditModeLock); }

    const CTPointF& GetOffset() const { return m_ptOffset; }

    // The tree and a dispatch keep the canvas alive.
    void AddRefTarget() override { AddRef(); }
    void ReleaseTarget() override { Release(0); }

protected:
    void OnAddRefChild() override { AddRef(); }
    void OnReleaseChild() override { Release(0); }

private:
    using RawHandler = int (CTDUIHandler::*)(unsigned, const CTPointF&);
    // Hands a mouse input to the current tool in diagram coordinates.
    int Route(RawHandler handler, unsigned flags, const CTPointF& point);
    // Holds replacement in slot (counted); the same object again changes nothing.
    template <class T>
    static void Replace(T*& slot, T* replacement);

    ZAM_CLASS_TYPE(CTDCanvas);

    int m_nFlags = 0;
    CWnd* m_pWindow = nullptr;            // not owned
    CTDDiagram* m_pDiagram = nullptr;     // counted
    CTRect m_rect{0, 0, 600, 400};
    CTPointF m_ptOrigin;                  // render pixels
    float m_fScale = 1.0f;
    float m_fAspect = 1.0f;
    mutable CTPointF m_ptOffset;          // the centring offset GetMatrix used last
    CTSize m_sizeScrollBar;
    CTGDblBuffer m_dblBuffer;
    CTDUITool* m_pTool = nullptr;            // counted
    CTDUITool* m_pSelectionTool = nullptr;   // counted, and a child node
    int m_nEditMode = 0;
};
