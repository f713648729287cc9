#pragma once
// The chart of the page graph window: on top of the generic chart it handles the mouse (zoom
// rectangle, measurement cursors, panning), draws the cursors, converts between pixels and data
// values, answers the cursor measurements, offers its part of the context menu (add a plot,
// slicing, page information, cross graph, change page, bar graph) and saves its page to a data
// file. The window keeps the zoom, panning and cursor state the chart reads and changes.
// User-interface thread only.

#include <functional>
#include <string>

#include "orvane/chart/GraphChart.h"
#include "orvane/pagegraph/KyvPageCurveData.h"

class CKyvGraphWnd;
class CKyvPage;
class CMenu;
class CTGraphics;

class CKyvGraphChart : public CGraphChart, public IKyvPageChartHost {
public:
    enum SELECT_TYPE { SELECT_NONE = 0, SELECT_ADD_PLOT = 1, SELECT_CROSS_GRAPH = 2 };
    static constexpr int CHART_STYLE_LINE = 0;
    static constexpr int CHART_STYLE_BAR = 1;
    static constexpr int CLICK_MARGIN = 15;   // pixels around the plot that still reach the chart
    static constexpr UINT MK_CONTROL_FLAG = 0x0008;
    static constexpr int CURSOR_RADIUS = 5;
    static constexpr COLORREF CURSOR1_COLOUR = 0x00FF00;
    static constexpr COLORREF CURSOR2_COLOUR = 0x0000FF;
    static constexpr COLORREF CURSOR3_COLOUR = 0xFF0000;
    static constexpr COLORREF HLINE_COLOUR = 0xFF9224;

    // Makes the window of "Slicing" for a copy of a page under the window's frame; registered by
    // the analysis program. Returns whether it was made.
    using SliceWindowCreator = std::function<bool(CKyvGraphWnd& window, CKyvPage* pageCopy)>;
    static void SetSliceWindowCreator(SliceWindowCreator creator);
    static bool HasSliceWindowCreator();

    CKyvGraphChart();
    ~CKyvGraphChart() override;

    void SetVisible(BOOL flag) override;
    void ValidateYDataRange(float* min, float* max) override;
    void UpdateClipRect(RECT* rect) override;

    // Mouse, in client pixels; 1 when consumed.
    int OnLButtonDown(UINT flags, POINT point);
    int OnMouseMove(UINT flags, POINT point);
    int OnLButtonUp(UINT flags, POINT point);

    // Pixel and value conversions over the shared ranges.
    float GetXPointToXRange(int px) const;
    int GetXRangeToXPoint(float x) const;
    float GetYPointToYRange(int py) const;
    int GetYRangeToYPoint(float y) const;
    int GetRectToUpdatedRange(const RECT& rect, float& x0, float& x1, float& y0, float& y1) const;

    // Cursor operations; 0 without window (or cursor-mode curve).
    CChartCurve* GetCursorModeCurve() const;
    int GetCursorPosPhysValues(float& x1, float& x2, float& y1, float& y2) const;
    int GetCursorPosPhysValues(std::wstring& x1, std::wstring& y1, std::wstring& x2, std::wstring& y2, std::wstring& dx,
                               std::wstring& dy, std::wstring& slope) const;
    int GetThirdCursorPosPhysValues(double& x3, double& y3, double& x1, double& x2) const;
    int GetXYUnits(std::wstring& xUnit, std::wstring& yUnit) const;
    int GetCursorModeCurveStatus(std::wstring& text) const;
    int GetCursorModeCurvePeaks(float& maxY, float& xAtMax, float& minY, float& xAtMin, std::wstring& xUnit,
                                std::wstring& yUnit);
    int GetXAtYMinMax(float& xAtMax, float& xAtMin) const;
    int GetHalfPowerPointFromChart(float& x, float level, float fromX, int fromStart) const;
    int GetYPointFromXPointChart(float x, float& y) const;
    int GetSetPointPolarityFromChart(float x, int& polarity) const;
    // Draws the cursors into dc (the window's memory context when null).
    void DrawCursorModeLine(CTGraphics* dc);
    // The zoom rectangle while it is dragged.
    void DrawZoomRect(CTGraphics& dc) const;
    // Which cursor is nearest point.x (0 line 1, 1 line 2, 2 third), point.x moved onto it.
    int ValidateXCursorPosition(POINT& point) const;

    // Context menu: the chart's entries appended to menu (ids from firstId); the number added.
    int QueryContextMenu(CMenu& menu, int position, UINT firstId, POINT point);
    // 1 for a command of the chart's menu, else 0.
    int HandleContextCommands(UINT id);
    void InitiateAddPlot(int axis);
    void InitiateCrossGraph(int axis);
    // Completes a pending add-plot or cross-graph selection on this chart.
    void HandleLButtonDown(POINT point);
    // Called on the pending source chart with the axis of the chart that was clicked (this
    // chart when target is null).
    void AddPlot(int axis, CKyvGraphChart* target = nullptr);
    void OpenCrossGraph(int axis, CKyvGraphChart* target = nullptr);
    void SlicePage(int axis);
    void ShowPageInfo(int axis);
    void ShowPageParamChangeDialog(int axis);
    void HandleSwitchChartStyle();
    // Saves the page of the first Y axis's first group to a data file the user names.
    void SaveFileAs();

    // The page of the page item of group of the Y axis; null when any is missing.
    CKyvPage* GetKyvPagePageItem(int axis, int group) const;

    int GetSelectType() const { return m_nSelectType; }
    void SetSelectType(int type) { m_nSelectType = type; }
    int GetChartStyle() const override { return m_nChartStyle; }
    void SetChartStyle(int style) { m_nChartStyle = style; }
    int IsZooming() const { return m_bZooming; }
    const RECT& GetZoomRect() const { return m_rcZoom; }

    CKyvGraphWnd* GetKyvGraphWnd() const;

private:
    // The cursor-mode curve's index range and step over the cursors.
    bool GetCursorIndexRange(const CChartCurve& curve, int& i0, int& i1, float& dx) const;
    // The page data of a curve and its index range between the cursors; null without either.
    const CKyvPageCurveData* CursorSpanData(const CChartCurve* curve, int& i0, int& i1, float& dx) const;
    // The selected curve of the selected axis and group, each index 0 when out of range.
    CChartCurve* GetMeasuredCurve() const;
    // A cursor position snapped onto the curve and clamped into the plot.
    POINT SnapCursor(const CChartCurve& curve, float x) const;
    // Writes the page alone into path (the old file replaced only by a complete write).
    bool WritePageAlone(CKyvPage& page, const std::wstring& path);
    POINT ClampToPlot(POINT point) const;
    // The value of a snapped pixel, on the logarithmic scale when the axis is logarithmic.
    float PixelToX(int px) const;
    float PixelToY(int py) const;
    void ApplyRanges(const RECT& rect);
    void MoveCursors(float x);

    int m_bZooming = 0;
    RECT m_rcZoom{};
    int m_bCursorDragging = 0;
    UINT m_nNextCurveId = 0;
    UINT m_nPrevCurveId = 0;
    UINT m_nUnselectLinesId = 0;
    UINT m_nAddPlot1Id = 0;
    UINT m_nAddPlot2Id = 0;
    int m_nAddPlotAxis = 1;
    UINT m_nSlicing1Id = 0;
    UINT m_nSlicing2Id = 0;
    UINT m_nPageInfo1Id = 0;
    UINT m_nPageInfo2Id = 0;
    int m_bPanning = 0;
    POINT m_ptLastPan{};
    UINT m_nCrossGraph1Id = 0;
    UINT m_nCrossGraph2Id = 0;
    int m_nSelectType = SELECT_NONE;
    UINT m_nSwitchStyleId = 0;
    int m_nChartStyle = CHART_STYLE_LINE;
    UINT m_nChangePage1Id = 0;
    UINT m_nChangePage2Id = 0;
    float m_fXAtMax = 0.0F;
    float m_fXAtMin = 0.0F;
};
