#pragma once
// The chart's mouse and key handling: a holder of up to three tools (an input tool for the left
// drag, a base tool that decorates, a graph tool over the X axis) and the tools themselves. The
// rubber band, the marker and the cursors are drawn from the tools' state in Draw; a drag asks
// the host to repaint.

#include "kurvix/engine/ChartClassBase.h"

namespace CHART_ENGINE_NAMESPACE {

class CKurvix;
class CChartPane;
class CChartCurve;

inline constexpr int HIT_NONE = 0;
inline constexpr int HIT_PAN_OVER = 1;
inline constexpr int HIT_PANNING = 2;
inline constexpr int HIT_SELECTOR_LINE = 3;
inline constexpr int HIT_SELECTOR_RANGE = 1;
inline constexpr int HIT_ZOOM_OVER = 7;
inline constexpr int HIT_ZOOMING = 8;
// Virtual key codes the tools answer, the wheel's step and the commands of their context menu
// entries (the data of the QAction each entry is).
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr int WHEEL_DELTA = 120;
inline constexpr UINT ID_CHART_ZOOM_IN = 0x7F01;
inline constexpr UINT ID_CHART_ZOOM_OUT = 0x7F02;
inline constexpr UINT ID_CHART_AUTO_SCALE = 0x7F03;
// One wheel step zooms in (or out) by this; a click or the keys zoom in by 2.5 and out by 2.
inline constexpr double WHEEL_ZOOM = 1.25;
inline constexpr double CLICK_ZOOM_IN = 2.5;
inline constexpr double CLICK_ZOOM_OUT = 0.5;

// A pane is hit within its chart rectangle inflated by these.
inline constexpr int PANE_HIT_MARGIN_X = 40;
inline constexpr int PANE_HIT_MARGIN_Y = 10;

// The input interface: non-zero results mean handled.
class CToolBase {
public:
    virtual ~CToolBase() = default;
    virtual int OnMouseMove(UINT flags, const POINT& pt);
    virtual int OnMouseWheel(UINT flags, short delta, const POINT& pt);
    virtual int OnLButtonDown(UINT flags, const POINT& pt);
    virtual int OnLButtonUp(UINT flags, const POINT& pt);
    virtual int OnLButtonDblClk(UINT flags, const POINT& pt);
    virtual int OnRButtonDown(UINT flags, const POINT& pt);
    virtual int OnRButtonUp(UINT flags, const POINT& pt);
    virtual int OnRButtonDblClk(UINT flags, const POINT& pt);
    virtual int OnKeyDown(UINT character, UINT repeat, UINT flags);
    virtual int SetCursor(UINT flags);
    virtual int OnContextMenu(UINT command);
    virtual int AddContextMenu(HMENU menu);
    virtual void Draw(HDC& dc, const RECT& rect);
};

class CActiveTools;

class CChartBaseTool : public CChartClassBase, public CToolBase {
    KURVIX_CHART_CLASS(CChartClassBase)
public:
    virtual void OnXRangeChanged(const SRange& range);
    void SetPaneId(int id);
    int GetPaneId() const;
    CChartPane* GetSelectedPane() const;

protected:
    CKurvix* GetGraph() const;
    CActiveTools* GetHolder() const;
};

class CInputTool : public CChartBaseTool {
    KURVIX_CHART_CLASS(CChartBaseTool)
public:
    virtual HITTEST GetHitTestCode(UINT flags, const POINT& pt);

protected:
    // The first visible pane whose inflated chart rectangle holds the point.
    CChartPane* HitPane(const POINT& pt) const;
};

class CChartSelectTool : public CInputTool {
    KURVIX_CHART_CLASS(CInputTool)
public:
    // Applies the X and Y extents of two corners in data units.
    virtual void SetGraphDataRange(const PointF& first, const PointF& second);

    int OnLButtonDown(UINT flags, const POINT& pt) override;
    int OnRButtonDown(UINT flags, const POINT& pt) override;
    // The wheel over a pane selects it and zooms around the pointer, a step of WHEEL_DELTA by
    // WHEEL_ZOOM (forward in, backward out).
    int OnMouseWheel(UINT flags, short delta, const POINT& pt) override;
    // In the selected pane: the arrows move the view a tenth of the pane per repeat, the keypad's
    // plus and minus zoom around its middle.
    int OnKeyDown(UINT character, UINT repeat, UINT flags) override;
    // "Zoom In", "Zoom Out" (around the last right click) and "Auto Scale".
    int AddContextMenu(HMENU menu) override;
    int OnContextMenu(UINT command) override;
    void Draw(HDC& dc, const RECT& rect) override;
    void TranslatePoints(PointF& first, PointF& second, int toValues) const;
    PointF TranslateToValue(const POINT& pt) const;
    POINT UpdateToChartRect(const POINT& pt) const;
    int UpdateRectRange(const RECT& rect);

protected:
    void SetGraphXRange(double first, double second);
    void SetSelectedPaneYRange(double first, double second);
    // Both ranges of the graph and its panes are recomputed and the host repaints.
    void RefreshGraph();
    // Zooms the selected pane's view by the factors (above 1 in) keeping the window point where it
    // is; moves the view by window pixels. Only the axes this tool changes change.
    void ZoomAround(const PointF& pt, double xFactor, double yFactor);
    void MoveView(double dx, double dy);
    // The selected pane's chart rectangle's middle.
    PointF SelectedPaneCentre() const;

    POINT m_menuPoint{0, 0};   // the last right click, where the menu's zoom centres
    int m_bMenuPoint = 0;
};

class CChartZoomTool : public CChartSelectTool {
    KURVIX_CHART_CLASS(CChartSelectTool)
public:
    // Escape drops a zoom drag; other keys as the select tool.
    int OnKeyDown(UINT character, UINT repeat, UINT flags) override;
    int OnLButtonDown(UINT flags, const POINT& pt) override;
    int OnMouseMove(UINT flags, const POINT& pt) override;
    int OnLButtonUp(UINT flags, const POINT& pt) override;
    void Draw(HDC& dc, const RECT& rect) override;
    HITTEST GetHitTestCode(UINT flags, const POINT& pt) override;
    int IsDragging() const { return m_bDragging; }

private:
    POINT m_start;
    POINT m_end;
    int m_bDragging = 0;
};

class CChartXZoomTool : public CChartZoomTool {
    KURVIX_CHART_CLASS(CChartZoomTool)
public:
    void SetGraphDataRange(const PointF& first, const PointF& second) override;
};

class CChartYZoomTool : public CChartZoomTool {
    KURVIX_CHART_CLASS(CChartZoomTool)
public:
    void SetGraphDataRange(const PointF& first, const PointF& second) override;
};

class CChartPanTool : public CChartSelectTool {
    KURVIX_CHART_CLASS(CChartSelectTool)
public:
    int OnLButtonDown(UINT flags, const POINT& pt) override;
    int OnMouseMove(UINT flags, const POINT& pt) override;
    int OnLButtonUp(UINT flags, const POINT& pt) override;
    HITTEST GetHitTestCode(UINT flags, const POINT& pt) override;

private:
    void Pan(const POINT& pt);

    int m_bPanning = 0;
    POINT m_last;
};

class CChartXPanTool : public CChartPanTool {
    KURVIX_CHART_CLASS(CChartPanTool)
public:
    void SetGraphDataRange(const PointF& first, const PointF& second) override;
};

class CChartYPanTool : public CChartPanTool {
    KURVIX_CHART_CLASS(CChartPanTool)
public:
    void SetGraphDataRange(const PointF& first, const PointF& second) override;
};

class CChartXYMarkerTool : public CChartSelectTool {
    KURVIX_CHART_CLASS(CChartSelectTool)
public:
    int OnLButtonDown(UINT flags, const POINT& pt) override;
    int OnMouseMove(UINT flags, const POINT& pt) override;
    int OnLButtonUp(UINT flags, const POINT& pt) override;
    void Draw(HDC& dc, const RECT& rect) override;
    int IsShown() const { return m_bVisible; }

private:
    PointF m_marker;
    int m_bVisible = 0;
};

class CChartCursorTool : public CChartSelectTool {
    KURVIX_CHART_CLASS(CChartSelectTool)
public:
    int OnInitialUpdate() override;
    int OnLButtonDown(UINT flags, const POINT& pt) override;
    int OnMouseMove(UINT flags, const POINT& pt) override;
    int OnLButtonUp(UINT flags, const POINT& pt) override;
    void Draw(HDC& dc, const RECT& rect) override;
    void ValidateCursormodeRange();
    void SetCursorModeRanges(double first, double second);
    void GetCursorModeRanges(double& first, double& second) const;
    int GetActiveCursor() const { return m_nActive; }

private:
    // The window point of a cursor on the selected curve; false without a curve point.
    bool CursorPoint(double x, POINT& pt) const;
    CChartCurve* SelectedCurve() const;

    double m_first = 0.0;
    double m_second = 1.0;
    int m_nActive = 0;
    int m_bDragging = 0;
};

class CCurveSelectTool : public CChartBaseTool {
    KURVIX_CHART_CLASS(CChartBaseTool)
public:
    CChartCurve* GetSelectedCurve() const;
    void SetSelectedCurve(int secondary, int groupId, int curveId);
    void Draw(HDC& dc, const RECT& rect) override;

private:
    int m_bSecondary = 0;
    int m_nGroupId = 0;
    int m_nCurveId = 0;
};

class CZoomSelectorTool : public CInputTool {
    KURVIX_CHART_CLASS(CInputTool)
public:
    int OnInitialUpdate() override;
    int OnLButtonDown(UINT flags, const POINT& pt) override;
    int OnMouseMove(UINT flags, const POINT& pt) override;
    int OnLButtonUp(UINT flags, const POINT& pt) override;
    void Draw(HDC& dc, const RECT& rect) override;
    HITTEST GetHitTestCode(UINT flags, const POINT& pt) override;
    void OnXRangeChanged(const SRange& range) override;
    // 0 outside, 1 start grip, 2 end grip, 3 cursor, 4 the whole range.
    int GetHitTest(const POINT& pt) const;
    void SetZoomSelectorRange(double start, double end);
    void GetZoomSelectorRange(double& start, double& end) const;
    double GetCursor() const;
    void GetFractions(double& start, double& end, double& cursor) const;

private:
    const CChartPane* FirstVisiblePane(const POINT* containing) const;
    double ToValue(double fraction) const;
    void UpdateZoomSelector(const POINT& pt, bool end);

    double m_start = -1.0;
    double m_end = -1.0;
    double m_cursor = -1.0;
    int m_nGrip = 0;
    POINT m_last;
};

class CActiveTools : public CChartBaseTool {
    KURVIX_CHART_CLASS(CChartBaseTool)
public:
    ~CActiveTools() override;
    int OnInitialUpdate() override;
    // 0 removes the tool (result 0); a known mode installs its class (result: the row index);
    // an unknown mode changes nothing (-1).
    int SetInputToolMode(int mode);
    int SetBaseToolMode(int mode);
    int SetGraphToolMode(int mode);
    int GetInputToolMode() const;
    int GetBaseToolMode() const;
    int GetGraphToolMode() const;
    void SetInpuTool(CInputTool* tool);
    void SetBaseTool(CChartBaseTool* tool);
    void SetGraphTool(CInputTool* tool);
    void ReleaseInputTool() { SetInpuTool(nullptr); }
    void ReleaseBaseTool() { SetBaseTool(nullptr); }
    void ReleaseGraphTool() { SetGraphTool(nullptr); }
    CInputTool* GetInputTool() const { return m_pInput; }
    CChartBaseTool* GetBaseTool() const { return m_pBase; }
    CInputTool* GetGraphTool() const { return m_pGraph; }
    int GetSelectedPaneId() const { return m_nPaneId; }
    void SetSelectedPaneId(int id);
    HITTEST GetHitTestCode() const { return m_nHitTest; }

    int OnMouseMove(UINT flags, const POINT& pt) override;
    int OnMouseWheel(UINT flags, short delta, const POINT& pt) override;
    int OnLButtonDown(UINT flags, const POINT& pt) override;
    int OnLButtonUp(UINT flags, const POINT& pt) override;
    int OnLButtonDblClk(UINT flags, const POINT& pt) override;
    int OnRButtonDown(UINT flags, const POINT& pt) override;
    int OnRButtonUp(UINT flags, const POINT& pt) override;
    int OnRButtonDblClk(UINT flags, const POINT& pt) override;
    int OnKeyDown(UINT character, UINT repeat, UINT flags) override;
    int OnContextMenu(UINT command) override;
    int AddContextMenu(HMENU menu) override;
    void Draw(HDC& dc, const RECT& rect) override;
    void OnXRangeChanged(const SRange& range) override;

private:
    template <typename Call>
    int Route(Call call);
    template <typename T>
    void Replace(T*& slot, T* tool);

    CInputTool* m_pInput = nullptr;
    CChartBaseTool* m_pBase = nullptr;
    int m_nPaneId = 0;
    CInputTool* m_pGraph = nullptr;
    HITTEST m_nHitTest = 0;
    int m_bButtonDown = 0;
};

}  // namespace CHART_ENGINE_NAMESPACE
