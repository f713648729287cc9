#pragma once
// One chart of a graph window: a plot rectangle with an X axis below it and a Y axis on either
// side. It lays its axes out, computes the ranges it shows (following the data, the window's
// shared X range or its own shared Y range) and draws itself. The window owns its charts.
// User-interface thread only.

#include "orvane/chart/ChartAxis.h"

class CGraphWnd;

class CGraphChart : public CChartClassNode, public IChartSharedYHost, public IChartPlotHost, public IChartAxisHost {
public:
    using SDataRange = CChartCurve::SDataRange;

    CGraphChart();
    // Releases the three axes.
    ~CGraphChart() override;
    CGraphChart(const CGraphChart&) = delete;
    CGraphChart& operator=(const CGraphChart&) = delete;

    // Recomputes the ranges and the curves' points, then passes the update to the window.
    void UpdateDisplay(CChartClassNode* node, const RECT* rect) override;
    // Type 0 an X axis, 1 and 2 a left and a right Y axis (a factory creator returns a
    // CChartAxis*); null for other types.
    virtual CChartAxis* CreateAxis(int type);
    virtual void SetVisible(BOOL flag) { m_bVisible = flag; }
    // The ranges the left and the right Y axis show (either may be null); 1.
    int UpdateDataRange(SDataRange* left, SDataRange* right) override;
    // The smaller of the Y axes' values; 1.0e-12 without Y axes.
    float GetLogarthmicSmallValue() const override;
    // Derived charts may widen or clamp the combined Y data range.
    virtual void ValidateYDataRange(float* /*min*/, float* /*max*/) {}
    // Derived charts may change the rectangle the grids and curves are clipped to.
    virtual void UpdateClipRect(RECT* /*rect*/) {}

    // Creates the X axis and the left Y axis.
    virtual int OnInitialUpdate();
    void SetXAxis(CChartAxis* axis);
    // Type 1 the left, 2 the right axis; other types do nothing.
    void SetYAxis(CChartYAxis* axis, int type);
    CChartAxis* GetXAxis() const { return m_pXAxis; }
    CChartYAxis* GetYAxis(int type) const;
    BOOL GetVisible() const { return m_bVisible; }
    void SetMinimumYAxisSize(int width, int type);
    int GetMinimumYAxisSize(int type) const;

    // Lays the axes out in rect (a visible chart only).
    void SetRect(const RECT& rect);
    // Plot, axes, grids, frame and curves (a visible chart only).
    void Draw(CTGraphics& dc);
    const RECT& GetClipRect() const { return m_rcClip; }
    const RECT& GetPlotRect() const { return m_rcPlot; }

    // The union of the Y axes' data ranges; 0 to 1 when none reports.
    void GetYDataRange(float* min, float* max);
    // The union of the Y axes' logarithmic data ranges; 0.1 to 1 when none reports.
    void GetYLogDataRange(float* min, float* max);
    void SetLogarthmic(BOOL flag);
    BOOL GetLogarthmic() const { return m_bLogarithmic; }

    // Both Y axes show one range (stored, or following the data with automatic scaling).
    void SetSharedYDataRange(BOOL flag) { m_bSharedY = flag; }
    void GetSharedYDataRange(float* min, float* max);
    void SetSharedYDataRange(float* min, float* max);
    void SetSharedYDataRangeAutoScale(BOOL flag);
    BOOL GetSharedYDataRangeAutoScale() const { return m_bSharedYAuto; }
    void SetYDrawRange(float min, float max);
    // Marks the Y data of every curve of both Y axes modified.
    void SetYDataModified();

    // The window the chart is in, null when it is in none.
    CGraphWnd* GetGraphWnd() const;

    int IsSharedYDataRange() const override { return m_bSharedY != 0 ? 1 : 0; }
    int IsSharedYDataRangeAutoScale() const override { return m_bSharedYAuto != 0 ? 1 : 0; }
    RECT GetCurveRect() const override { return m_rcPlot; }
    COLORREF GetGridColor() const override;

protected:
    RECT m_rcClip{0, 0, 1, 1};
    RECT m_rcPlot{0, 0, 1, 1};
    CChartAxis* m_pXAxis = nullptr;          // one reference each
    CChartYAxis* m_pLeftYAxis = nullptr;
    CChartYAxis* m_pRightYAxis = nullptr;
    BOOL m_bVisible = 1;
    int m_nMinLeftYAxisWidth = 0;
    int m_nMinRightYAxisWidth = 0;
    BOOL m_bSharedY = 0;
    BOOL m_bSharedYAuto = 0;
    float m_fSharedYMin = 0.0F;
    float m_fSharedYMax = 0.0F;
    BOOL m_bLogarithmic = 0;
};
