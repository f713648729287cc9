#pragma once
// The axes of a chart: the X axis along the bottom and a left and a right Y axis. An axis takes
// a strip off the chart's rectangle for its ticks, values and label, draws its grid across the
// plot and its divisions in its strip, and keeps the range it shows. A Y axis owns the curve
// groups drawn against it. About one division per 90 pixels; values with two decimals.
// User-interface thread only.

#include <vector>

#include <QRect>

#include "orvane/chart/ChartCurveGroup.h"
#include "orvane/chart/ChartLabels.h"

// What the axes ask of their chart: its left- and right-hand ranges and the grid colour.
class IChartAxisHost {
public:
    virtual ~IChartAxisHost() = default;
    virtual int UpdateDataRange(CChartCurve::SDataRange* left, CChartCurve::SDataRange* right) = 0;
    virtual COLORREF GetGridColor() const = 0;
};

class CChartAxis : public CClassBase, public CChartClassNode {
public:
    enum CHART_AXIS_TYPE { AXIS_NONE = -1, AXIS_X = 0, AXIS_LEFT_Y = 1, AXIS_RIGHT_Y = 2 };
    static constexpr int PIXELS_PER_DIVISION = 90;

    CChartAxis() : CChartAxis(NChartNodeName::XAxis, 14) {}
    ~CChartAxis() override;
    CChartAxis(const CChartAxis&) = delete;
    CChartAxis& operator=(const CChartAxis&) = delete;

    virtual CChartAxisLabel* CreateLabel(int type);
    // Makes the label when there is none; 0 when that fails.
    virtual int OnInitialUpdate();
    virtual int UpdateData() { return 1; }
    virtual void DrawGrid(CTGraphics& dc, const RECT& rect, const CChartCurve::SUpdateDataRange& update);
    virtual void DrawGrid(CTGraphics& dc, const RECT& rect);
    virtual void DrawDivision(CTGraphics& dc, const CChartCurve::SUpdateDataRange& update);
    virtual void DrawDivision(CTGraphics& dc);
    virtual void OnSetCurveRect(RECT& rect);

    void SetLabel(CChartAxisLabel* label);
    CChartAxisLabel* GetLabel() const { return m_pLabel; }
    void SetAxisType(int type);
    int GetAxisType() const { return m_nAxisType; }
    virtual void GetSize(SIZE* size) const;

    void SetRange(float min, float max)
    {
        m_fMin = min;
        m_fMax = max;
    }
    void GetRange(float* min, float* max) const
    {
        *min = m_fMin;
        *max = m_fMax;
    }
    void SetAutoScale(BOOL flag) { m_bAutoScale = flag; }
    BOOL GetAutoScale() const { return m_bAutoScale; }
    void SetShowDivision(BOOL flag) { m_bShowDivision = flag; }
    BOOL GetShowDivision() const { return m_bShowDivision; }
    void SetLogarithmic(BOOL flag) { m_bLogarithmic = flag; }
    BOOL GetLogarithmic() const { return m_bLogarithmic; }
    void SetDivisions(int grid, int label)
    {
        m_nGridDivision = grid;
        m_nLabelDivision = label;
    }
    int GetGridDivision() const { return m_nGridDivision; }
    int GetLabelDivision() const { return m_nLabelDivision; }
    const RECT& GetAxisRect() const { return m_rcAxis; }
    // The chart narrows the X axis's strip to the plot once the Y axes have taken theirs.
    void SetAxisRect(const RECT& rect) { m_rcAxis = rect; }
    int GetTickLength() const { return m_nTickLength; }
    int GetTextOffset() const { return m_nTextOffset; }
    // The bounds of the value texts drawn at the last paint, in the painter's coordinates; empty
    // before the first or when none showed.
    QRect GetDrawnValuesBounds() const;

protected:
    CChartAxis(const wchar_t* nodeName, int textOffset);
    IChartAxisHost* GetChartHost() const;
    // Draws the value text at point with the axis's alignment, unless it would overlap one drawn
    // before it in this paint.
    void DrawValueText(CTGraphics& dc, float value, int x, int y);

    int m_nAxisType = AXIS_NONE;
    RECT m_rcAxis{};             // the strip the divisions are drawn in
    std::vector<QRect> m_drawnValues;   // the boxes of the value texts of the last paint
    int m_nGridDivision = 8;
    int m_nLabelDivision = 8;
    int m_nTextOffset = 14;      // between a tick's end and its value
    int m_nTickLength = 4;
    float m_fMin = 0.0F;
    float m_fMax = 1.0F;
    BOOL m_bAutoScale = 1;
    BOOL m_bShowDivision = 1;
    CChartAxisLabel* m_pLabel = nullptr;   // one reference
    BOOL m_bLogarithmic = 0;
};

class CChartYAxis : public CChartAxis, public IChartYAxisHost {
public:
    CChartYAxis() : CChartAxis(NChartNodeName::YAxis, 10) {}
    ~CChartYAxis() override;

    virtual void Draw(CTGraphics& dc, const RECT& rect);
    // 0 without groups; the X part starts as the X axis's stored range.
    virtual int UpdateDataRange(CChartCurve::SDataRange* range);
    virtual int UpdateXDataRange(CChartCurve::SDataRange* range);
    // The axis's own refresh stays callable beside the curves' one.
    using CChartAxis::UpdateData;
    virtual int UpdateData(const RECT& rect, const CChartCurve::SDataRange& range);
    virtual CChartCurveGroup* CreateGroup();
    void GetSize(SIZE* size) const override;
    virtual float GetLogarthmicSmallValue() const;
    void DrawGrid(CTGraphics& dc, const RECT& rect, const CChartCurve::SUpdateDataRange& update) override;
    void DrawGrid(CTGraphics& dc, const RECT& rect) override;
    void DrawDivision(CTGraphics& dc, const CChartCurve::SUpdateDataRange& update) override;
    void DrawDivision(CTGraphics& dc) override;
    void OnSetCurveRect(RECT& rect) override;

    CChartCurveGroup* CreateGroupAt(int index);
    int AddGroup(CChartCurveGroup* group);
    void DeleteAllGroup();
    // Null outside the list.
    CChartCurveGroup* GetGroupAt(int index) const;
    int GetGroupSize() const { return static_cast<int>(m_groups.size()); }
    CChartAxis* GetXAxis() const { return m_pXAxis; }
    void SetXAxis(CChartAxis* axis) { m_pXAxis = axis; }

    int IsXAxisLogarithmic() const override { return m_pXAxis != nullptr && m_pXAxis->GetLogarithmic() != 0 ? 1 : 0; }
    int IsYAxisLogarithmic() const override { return m_bLogarithmic != 0 ? 1 : 0; }

protected:
    template <class TAsk>
    int CombineGroupRanges(CChartCurve::SDataRange* range, TAsk ask);

    CChartAxis* m_pXAxis = nullptr;             // not counted
    std::vector<CChartCurveGroup*> m_groups;    // one reference each
    int m_nValueTextWidth = 20;
};
