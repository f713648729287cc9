#pragma once
// A group of curves drawn against one Y axis, with its optional average curve, combining their
// data ranges. User-interface thread only.

#include <string>
#include <vector>

#include "orvane/chart/ChartCurve.h"

class CChartCurveGroup : public CClassBase, public CChartClassNode, public IChartCurveGroupHost {
public:
    CChartCurveGroup() : CChartClassNode(NChartNodeName::CurveGroup) {}
    ~CChartCurveGroup() override;
    CChartCurveGroup(const CChartCurveGroup&) = delete;
    CChartCurveGroup& operator=(const CChartCurveGroup&) = delete;

    // Kind 0 a curve, 1 an average curve (a factory creator returns a CChartCurve*); null for
    // other kinds.
    virtual CChartCurve* CreateCurve(int kind);
    virtual void Draw(CTGraphics& dc, const RECT& rect);
    // 0 without a visible curve that reports a range (the average's range then stands in).
    virtual int UpdateDataRange(CChartCurve::SDataRange* range);
    virtual int UpdateXDataRange(CChartCurve::SDataRange* range);
    virtual int UpdateData(const RECT& rect, const CChartCurve::SDataRange& range);
    virtual float GetLogarthmicSmallValue() const;

    // Index -1 appends. A curve inserted with no style of its own gets one; the group's n-th curve
    // (n >= 1, counted where it goes) then draws in entry n mod 20 of the global's curve
    // attributes, the first keeping the style's red.
    CChartCurve* CreateCurveAt(int index);
    void InsertCurveAt(int index, CChartCurve* curve);
    void DeleteAllCurve();
    // Nothing for an index outside the list; keeps the average's selection on the same curves.
    void DeleteAtCurve(int index);
    // Null outside the list.
    CChartCurve* GetAtCurve(int index) const;
    CChartCurve* const* GetCurveArray(int* count) const;
    int GetCurveSize() const { return static_cast<int>(m_curves.size()); }
    CChartAverageCurve* GetAvgerageCurve() const { return m_pAverage; }
    // Creates the average curve the first time; 0 when it cannot be created.
    int SetAvgerageCurveVisible(BOOL show);
    int GetAvgerageCurveVisible() const;

    void SetShowCurveSelection(int flag) { m_nShowSelection = flag; }
    int GetShowCurveSelection() const { return m_nShowSelection; }
    void SetShowCurveText(const std::wstring& text) { m_strCurveText = text; }
    const std::wstring& GetShowCurveText() const { return m_strCurveText; }
    void SetAvgCheck(int flag) { m_nAvgCheck = flag; }
    int GetAvgCheck() const { return m_nAvgCheck; }

    int GetCurveHostCount() const override { return GetCurveSize(); }
    IChartCurveDataHost* GetCurveHostAt(int index) const override { return GetAtCurve(index); }

private:
    enum class ERangeKind { Full, XOnly };
    int CombineRanges(CChartCurve::SDataRange* range, ERangeKind kind);

    std::vector<CChartCurve*> m_curves;       // one reference each
    CChartAverageCurve* m_pAverage = nullptr; // one reference, null until first shown
    int m_nShowSelection = 0;
    std::wstring m_strCurveText;
    int m_nAvgCheck = 0;
};

// The smallest box holding both ranges (X, Y and logarithmic Y).
void WidenDataRange(CChartCurve::SDataRange& range, const CChartCurve::SDataRange& other);
