#pragma once
// A pane of the graph: an X axis, a primary and an optional secondary Y axis with their curve
// groups, its Y range and colours; and the graph's title.

#include "kurvix/engine/ChartClassBase.h"

#include <string>

namespace CHART_ENGINE_NAMESPACE {

class CChartAxis;
class CChartYAxis;

inline constexpr int ALIGN_CENTER = 0;
inline constexpr int ALIGN_RIGHT = 2;

class CChartPane : public CChartClassBase {
    KURVIX_CHART_CLASS(CChartClassBase)
public:
    ~CChartPane() override;
    // Type 0 an X axis, 1 and 2 Y axes; other types none.
    virtual CChartAxis* CreateAxis(int type);
    virtual void UpdateClipRect(HDC* dc, const RECT& rect);

    int OnInitialUpdate() override;
    // Deletes the secondary axis and every group of the primary one.
    void Reset();
    CChartYAxis* GetYAxis(int type) const;
    CChartAxis* GetXAxis() const { return m_pXAxis; }
    void SetXAxis(CChartAxis* axis);
    void SetYAxis(CChartYAxis* axis, int type);
    // Creates the secondary Y axis: 1, 0 when there is one, -1 when creation fails.
    int CreateSecondaryAxis();
    void UpdateYDataModified();
    void SetXDataModified() { m_bXModified = 1; }
    void SetYDataModified() { m_bYModified = 1; }
    int UpdateXAutoRange(SDataRange* out);
    int UpdateYAutoRange(const SRange& xRange);
    // The primary Y axis's range (auto-scaling off).
    void SetYDataRange(double min, double max);
    void SetYDataRange(const SDataRange& range);
    const SDataRange& GetYDataRange() const { return m_yRange; }
    SRange GetYRange() const { return SRange{m_yRange.min, m_yRange.max}; }
    // The secondary Y axis has a range of its own, from its own curves while auto-scaling.
    void SetY2DataRange(double min, double max);
    const SDataRange& GetY2DataRange() const { return m_y2Range; }
    // The range of the Y axis of that type (CHART_AXIS_Y2 the secondary, else the primary).
    SRange GetYRange(int type) const;
    // Moves the primary range to min ... max and the secondary range along with it, so that both
    // axes show the same part of the pane (what the zoom and pan tools do).
    void ZoomYDataRange(double min, double max);
    void GetSharedXDataRange(double& min, double& max) const;
    void SetYAutoScale(int on) { m_bYAutoScale = on; }
    int GetYAutoScale() const { return m_bYAutoScale; }
    void SetYLogarithmic(int on) { m_bYLog = on; }
    int GetYLogarithmic() const { return m_bYLog; }
    void SetVisible(int visible) { m_bVisible = visible; }
    int GetVisible() const { return m_bVisible; }
    // Draws into the pane rectangle; the chart rectangle of the layout loses the strip of the
    // pane's own X axis when that is shown (the shared X axis is off).
    void Draw(HDC* dc, const RECT& paneRect, const RECT& layoutChartRect, const SRange& xRange, int xLog,
              int storeLayout);
    void DrawXGrid(HDC* dc, const RECT& chartRect, const SRange& xRange, int xLog);
    void DrawYGrid(HDC* dc, const RECT& chartRect);
    const RECT& GetPaneRect() const { return m_rcPane; }
    const RECT& GetChartRect() const { return m_rcChart; }
    void SetGridColor(COLORREF color) { m_gridColor = color; }
    COLORREF GetGridColor() const { return m_gridColor; }
    void SetAxisColor(COLORREF color) { m_axisColor = color; }
    COLORREF GetAxisColor() const { return m_axisColor; }
    void SetPaneBackColor(COLORREF color) { m_backColor = color; }
    COLORREF GetPaneBackColor() const { return m_backColor; }
    void SetPaneID(int id) { m_nPaneId = id; }
    int GetPaneID() const { return m_nPaneId; }

private:
    void ApplyYRange(const SDataRange& range);
    // The Y extent the axis's curves report within the X range, widened to a drawable one; false
    // when they report none.
    bool AxisYExtent(CChartYAxis* axis, const SRange& xRange, SDataRange& extent) const;

    CChartAxis* m_pXAxis = nullptr;
    CChartYAxis* m_pYAxis = nullptr;
    CChartYAxis* m_pY2Axis = nullptr;
    COLORREF m_gridColor = RGB(127, 127, 127);
    COLORREF m_axisColor = 0;
    COLORREF m_backColor = RGB(255, 255, 255);
    int m_bVisible = 1;
    SDataRange m_xDataInterval;
    SDataRange m_xRange;
    int m_bXModified = 1;
    SDataRange m_yDataInterval;
    int m_bYModified = 1;
    SDataRange m_yRange;
    SDataRange m_y2DataInterval;
    SDataRange m_y2Range;
    int m_bYAutoScale = 1;
    int m_bYLog = 0;
    int m_nPaneId = -1;
    RECT m_rcPane;
    RECT m_rcChart;
};

class CChartTitle : public CChartClassBase {
    KURVIX_CHART_CLASS(CChartClassBase)
public:
    CChartTitle();
    void SetText(const std::wstring& text) { m_text = text; }
    const std::wstring& GetText() const { return m_text; }
    void SetFont(const LOGFONTW& font) { m_font = font; }
    const LOGFONTW& GetFont() const { return m_font; }
    void SetColor(COLORREF color) { m_color = color; }
    COLORREF GetColor() const { return m_color; }
    // 0 centred, 2 right, anything else left.
    void SetAlignment(int alignment) { m_nAlignment = alignment; }
    int GetAlignment() const { return m_nAlignment; }
    int GetHeight() const;
    void Draw(HDC* dc, const RECT& rect, int storeLayout);
    const RECT& GetRect() const { return m_rect; }

private:
    std::wstring m_text;
    LOGFONTW m_font;
    COLORREF m_color = 0;
    int m_nAlignment = ALIGN_CENTER;
    RECT m_rect;
};

}  // namespace CHART_ENGINE_NAMESPACE
