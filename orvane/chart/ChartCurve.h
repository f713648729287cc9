#pragma once
// A line of a chart: its Y data against a uniform X scale or an X data array, its style, and the
// device points computed for the current plot rectangle (thinned to what a pixel column can
// show). It draws as a polyline, markers or bars. The average curve draws the mean of selected
// curves of its group. User-interface thread only.

#include <vector>

#include <QPen>

#include "orvane/chart/ChartCurveData.h"
#include "zam/TGeometry.h"

class CTGraphics;

// The colour of a Windows colour reference (0x00BBGGRR), opaque.
QColor ChartColor(COLORREF colour);

// The plot rectangle of the chart above a curve, where bars stand.
class IChartPlotHost {
public:
    virtual ~IChartPlotHost() = default;
    virtual RECT GetCurveRect() const = 0;
};

class CChartCurveStyle : public CClassBase, public CChartClassNode {
public:
    CChartCurveStyle() { SetDefault(); }
    void SetDefault();

    // Colour, width and dash (solid first, then the line style's dash for 1 to 5).
    void SetStyle(QPen& pen) const;
    // The marker at an integer point; nothing for marker type 0.
    void DrawMarker(CTGraphics& graphics, const CTPoint& point) const;

    COLORREF m_crLine = 0x0000FF;
    float m_fLineWidth = 1.0F;
    int m_nLineStyle = 1;      // 0 none, 1 solid, 2 dash, 3 dot, 4 dash-dot, 5 dash-dot-dot
    int m_nMarkerType = 0;     // 0 none, 1 triangle, 2 ellipse, 3 diamond, 4 rectangle
    float m_fMarkerSize = 2.0F;   // half the side
    COLORREF m_crMarkerOutline = 0x7F7F7F;   // also the fill of bars
    COLORREF m_crMarkerFill = 0xFF0000;
};

class CChartCurve : public CClassBase, public CChartClassNode, public IChartCurveDataHost {
public:
    enum CHART_DRAW_STYLE { DRAW_POLYLINE = 0, DRAW_MARKERS = 1 };
    enum CHART_STYLE { LINE_CHART = 0 };

    struct SDataRange {
        float fXMin = 0.0F, fXMax = 1.0F, fYMin = 0.0F, fYMax = 1.0F, fYLogMin = 0.0F, fYLogMax = 1.0F;
    };
    struct SUpdateDataRange {
        SDataRange range;   // what the chart shows
        float fXSpan = 0.0F, fYSpan = 0.0F, fXScale = 0.0F, fYScale = 0.0F;
        float fCurveXMin = 0.0F, fCurveXMax = 0.0F, fCurveYMin = 0.0F, fCurveYMax = 0.0F, fXStep = 0.0F;
    };

    explicit CChartCurve(int kind = 0);
    ~CChartCurve() override;

    virtual CChartCurveData* CreateCurveData();
    virtual CChartCurveStyle* CreateStyle();
    virtual int OnInitialUpdate();
    virtual void ResetContent();
    virtual void ResetDisplayData() { m_points.SetSize(0, 1); }
    virtual void SetVisible(BOOL flag) { m_bVisible = flag; }
    virtual void GetYDataRange(float* min, float* max, float* span) const;
    virtual int UpdateYRange();
    virtual void SetYData(CChartCurveData* data);
    virtual void OnYDataModified(int type, int position, int count);
    virtual void GetXDataRange(float* min, float* max, float* step, float* span) const;
    virtual int UpdateXRange();
    virtual void SetXData(float start, float end, float step);
    virtual void SetXData(CChartCurveData* data);
    virtual int UpdateDataRange(SDataRange* range);
    virtual int UpdateXDataRange(SDataRange* range);
    virtual int UpdateData(const RECT& rect, const SDataRange& range);
    virtual int UpdateLineData(const RECT& rect, const SUpdateDataRange& update);
    virtual int UpdateXYData(const RECT& rect, const SUpdateDataRange& update);
    virtual void Draw(CTGraphics& dc, const RECT& rect);
    virtual void GetYLogDataRange(float* min, float* max, float* span) const;
    virtual float GetLogarthmicSmallValue() const { return m_fXStep; }
    virtual void GetChartStyle(int* style) const { *style = m_nChartStyle; }

    static void CalculateDataRangeRatio(const RECT& rect, SUpdateDataRange* update, BOOL copyRange);

    virtual BOOL GetVisible() const { return m_bVisible; }
    CChartCurveStyle* GetStyle() const { return m_pStyle; }
    void SetStyle(CChartCurveStyle* style);
    void SetDrawStyle(int style) { m_nDrawStyle = style; }
    int GetDrawStyle() const { return m_nDrawStyle; }
    CChartCurveData* GetYData() const { return m_pYData; }
    CChartCurveData* GetXData() const { return m_pXData; }
    void GetXData(float* start, float* end, float* step) const;
    int GetKind() const { return m_nKind; }
    int GetXMode() const { return m_nXMode; }
    const CArrayEx<CTPointF, CTPointF&>& GetPoints() const { return m_points; }

    // What the curve's data asks of it.
    int IsUniformXMode() const override { return m_nXMode == 0 ? 1 : 0; }
    void GetUniformX(float* start, float* end, float* step) const override { GetXData(start, end, step); }
    void SetUniformX(float start, float end, float step) override;
    CChartCurveData* GetYCurveData() const override { return m_pYData; }
    CChartCurveData* GetXCurveData() const override { return m_pXData; }
    const std::vector<UINT>* GetAverageSelection() const override { return nullptr; }

protected:
    // Whether the axes the curve is drawn against are logarithmic (X, Y).
    void GetLogarithmicAxes(bool* logX, bool* logY) const;

    int m_nKind = 0;
    int m_nXMode = 0;           // 0 uniform X, 1 X data
    BOOL m_bVisible = 1;
    CChartCurveStyle* m_pStyle = nullptr;
    CChartCurveData* m_pYData = nullptr;
    CChartCurveData* m_pXData = nullptr;
    float m_fXStart = 0.0F;
    float m_fXEnd = 1.0F;
    float m_fXStep = 0.0F;
    CArrayEx<CTPointF, CTPointF&> m_points;   // device pixels
    int m_nDrawStyle = DRAW_POLYLINE;
    int m_nChartStyle = LINE_CHART;           // any other value draws bars
};

class CChartAverageCurve : public CChartCurve {
public:
    CChartAverageCurve() : CChartCurve(1) {}

    CChartCurveData* CreateCurveData() override;
    void Draw(CTGraphics& dc, const RECT& rect) override;
    BOOL GetVisible() const override { return m_bVisible != 0 && !m_selection.empty() ? 1 : 0; }
    const std::vector<UINT>* GetAverageSelection() const override { return &m_selection; }

    void SetAvgCurveSelection(std::vector<UINT> selection, int display = 0)
    {
        m_selection = std::move(selection);
        m_nSelectionDisplay = display;
    }
    std::vector<UINT>& GetSelection() { return m_selection; }
    const std::vector<UINT>& GetSelection() const { return m_selection; }
    int GetSelectionDisplay() const { return m_nSelectionDisplay; }
    void SetAvgCurveText(const std::wstring& text) { m_strText = text; }
    const std::wstring& GetAvgCurveText() const { return m_strText; }

private:
    std::vector<UINT> m_selection;   // indexes of the group's curves in the mean
    int m_nSelectionDisplay = 0;
    std::wstring m_strText;
};
