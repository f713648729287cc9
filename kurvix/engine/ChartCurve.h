#pragma once
// Curves of a chart: the host keeps the values; a curve knows their count (and for evenly spaced
// values the X origin and step), pulls them block by block and reduces the visible ones to about
// 2048 bins of display points. Curves live in groups, which may show an average curve.

#include "kurvix/engine/ChartClassBase.h"
#include "kurvix/engine/NumberedChildren.h"

#include <vector>

namespace CHART_ENGINE_NAMESPACE {

inline constexpr int DISPLAY_POINTS_RESERVED = 8199;
// Bins per visible range of evenly spaced data.
inline constexpr int RESAMPLE_BINS = 2048;
inline constexpr int DATA_KIND_X = 0;
inline constexpr int DATA_KIND_Y = 1;

// How many values a curve has and how to get them from the host.
class CChartCurveData : public CChartClassBase {
    KURVIX_CHART_CLASS(CChartClassBase)
public:
    void SetKind(int kind) { m_nKind = kind; }
    int GetKind() const { return m_nKind; }
    void SetSize(int size) { m_nSize = size < 0 ? 0 : size; }
    int GetSize() const { return m_nSize; }
    // Sets the flag and marks the curve, group, axis and pane modified in X and Y, and the graph in X.
    void SetDataModified();
    int GetDataModified() const { return m_bModified; }
    int UpdateData() override;
    // Forward to the host with the curve's address and the data's kind; 0 without a host. A
    // library whose chart keeps the values itself answers these from them.
    virtual int GetData(double*& data, int start, int count, int block);
    virtual int ReleaseData(int block);

private:
    int m_nKind = DATA_KIND_Y;
    int m_nSize = 0;
    int m_bModified = 1;
};

class CChartCurveStyle : public CChartClassBase {
    KURVIX_CHART_CLASS(CChartClassBase)
public:
    static void SetDefault(SCurveStyle& style) { style = SCurveStyle{}; }
    SCurveStyle& GetStyle() { return m_style; }
    const SCurveStyle& GetStyle() const { return m_style; }
    void SetStyle(const SCurveStyle& style) { m_style = style; }

private:
    SCurveStyle m_style;
};

class CChartCurve : public CChartClassBase {
    KURVIX_CHART_CLASS(CChartClassBase)
public:
    CChartCurve();
    ~CChartCurve() override;
    virtual CChartCurveData* CreateCurveData();
    virtual CChartCurveStyle* CreateStyle();
    virtual void ResetContent();
    virtual void ResetDisplayData();
    virtual void SetYData(CChartCurveData* data);
    virtual void SetXData(CChartCurveData* data);
    virtual void SetXData(double x0, double dx);
    virtual double GetDataEnd() const;
    virtual double GetLogarthmicSmallValue() const;
    virtual void ResampleLineData(const SRange& xRange, SDataRange* out);
    virtual void ResampleXYData(const SRange& xRange, SDataRange* out);
    virtual int UpdateXAutoRange(SDataRange* out);
    virtual int UpdateXMinMaxRange(SDataRange* out);
    virtual int UpdateYAutoRange(const SRange& xRange, SDataRange* out);
    virtual int GetYDrawPoint(double x, double& y) const;

    int OnInitialUpdate() override;
    void ResetData();
    void ResampleData(const SRange& xRange, SDataRange* out);
    void SetXDataModified() { m_bXModified = 1; }
    void SetYDataModified() { m_bYModified = 1; }
    void SetVisible(int visible) { m_bVisible = visible; }
    int GetVisible() const { return m_bVisible; }
    void SetCurveID(int id) { m_nCurveId = id; }
    int GetCurveID() const { return m_nCurveId; }
    void SetBlockSize(int size) { m_nBlockSize = size; }
    int GetBlockSize() const { return m_nBlockSize; }
    void SetCenterLine(int on) { m_bCenterLine = on; }
    CChartCurveData* GetXData() const { return m_pXData; }
    CChartCurveData* GetYData() const { return m_pYData; }
    CChartCurveStyle* GetStyle() const { return m_pStyle; }
    void SetStyle(CChartCurveStyle* style);
    double GetX0() const { return m_x0; }
    double GetDx() const { return m_dx; }
    const std::vector<PointF>& GetData() const { return m_points; }
    const std::vector<POINT>& GetPixelPoints() const { return m_pixels; }
    // The curve's address for the host.
    SIndecise GetIndecise() const;
    void Draw(HDC* dc, const RECT* rect, const SRange* xRange, int xLog, const SRange* yRange, int yLog);
    static void DrawMarker(HDC& dc, const POINT& pt, const SCurveStyle& style);

protected:
    void StorePoint(const PointF& pt, const SRange& visible, SDataRange& extent, bool& any) const;

    int m_bHasXData = 0;
    int m_bVisible = 1;
    CChartCurveStyle* m_pStyle = nullptr;
    CChartCurveData* m_pYData = nullptr;
    CChartCurveData* m_pXData = nullptr;
    double m_x0 = 0.0;
    double m_dx = 1.0;
    std::vector<PointF> m_points;
    SDataRange m_xExtent;
    int m_bXModified = 1;
    SDataRange m_yExtent;
    int m_bYModified = 1;
    int m_bYExtentValid = 0;
    SRange m_resampledRange{0.0, 0.0};
    int m_bDisplayModified = 1;
    int m_bLastXLog = -1;
    int m_bLastYLog = -1;
    RECT m_rcLast;
    SRange m_lastDrawX{0.0, 0.0};
    SRange m_lastDrawY{0.0, 0.0};
    std::vector<POINT> m_pixels;
    int m_nBlockSize = 1;
    int m_nCurveId = -1;
    int m_bCenterLine = 0;
};

class CChartAverageCurve;

class CChartCurveGroup : public CChartClassBase {
    KURVIX_CHART_CLASS(CChartClassBase)
public:
    CChartCurveGroup();
    ~CChartCurveGroup() override;
    virtual CChartCurve* CreateCurve();
    virtual CChartAverageCurve* CreateAverageCurve();

    int OnInitialUpdate() override;
    int AddCurve(CChartCurve* curve);
    int InsertCurveAt(int index, CChartCurve* curve);
    CChartCurve* GetCurve(int id) const;
    CChartCurve* GetCurveAt(int index) const;
    int GetCurveSize() const { return m_curves.Size(); }
    // The same including the average curve as one more entry.
    CChartCurve* GetCurveEx(int id) const;
    CChartCurve* GetCurveAtEx(int index) const;
    int GetCurveSizeEx() const;
    int DeleteCurve(int id);
    int DeleteCurve(CChartCurve* curve);
    void DeleteAllCurve();
    void SetAverageCurve(CChartAverageCurve* curve);
    CChartAverageCurve* GetAverageCurve() const { return m_pAverage; }
    void SetDiscreateGraph(int on) { m_bDiscrete = on; }
    int GetDiscreateGraph() const { return m_bDiscrete; }
    void SetGroupID(int id) { m_nGroupId = id; }
    int GetGroupID() const { return m_nGroupId; }
    void SetXDataModified() { m_bXModified = 1; }
    void SetYDataModified() { m_bYModified = 1; }
    void UpdateYDataModified();
    int UpdateXAutoRange(SDataRange* out);
    int UpdateYAutoRange(const SRange& xRange, SDataRange* out);
    void Draw(HDC* dc, const RECT& rect, const SRange& xRange, int xLog, const SRange& yRange, int yLog);

private:
    CNumberedChildren<CChartCurve> m_curves;
    CChartAverageCurve* m_pAverage = nullptr;
    SDataRange m_xExtent;
    int m_bXModified = 1;
    SDataRange m_yExtent;
    int m_bYModified = 1;
    int m_bDiscrete = 0;
    int m_nGroupId = -1;
};

// The point-wise mean of chosen curves of its group.
class CChartAverageCurve : public CChartCurve {
    KURVIX_CHART_CLASS(CChartCurve)
public:
    int OnInitialUpdate() override;
    std::vector<int>& GetAvgCurveIndexArray() { return m_ids; }
    const std::vector<int>& GetAvgCurveIndexArray() const { return m_ids; }
    void AvergeData(const SRange& xRange, SDataRange* out);
    void AverageLineData(const SRange& xRange, SDataRange* out);
    void AverageDiscreateData(const SRange& xRange, SDataRange* out);
    int UpdateXAutoRange(SDataRange* out) override;
    int UpdateYAutoRange(const SRange& xRange, SDataRange* out) override;
    bool IsShown() const { return m_bVisible && !m_ids.empty(); }

private:
    struct SCollected {
        const std::vector<PointF>* points = nullptr;
        size_t cursor = 0;
    };
    std::vector<int> m_ids;
    std::vector<SCollected> m_collected;
};

// The first, lowest, highest and last Y of the points with from <= x < to, walking from cursor.
bool _GetYValuesOnXValue(const std::vector<PointF>& points, size_t& cursor, double from, double to, double& first,
                         double& min, double& max, double& last);

}  // namespace CHART_ENGINE_NAMESPACE
