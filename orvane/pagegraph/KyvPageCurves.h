#pragma once
// The curve classes a page graph puts in place of the generic ones through its class factory:
// the page curve and average curve (which follow their chart's line or bar style) and the curve
// group that shows the lines of one page as one curve each. The cross-graph group plots the
// lines of its page against those of an X page. User-interface thread only.

#include <string>

#include "orvane/chart/ChartCurveGroup.h"
#include "orvane/pagegraph/KyvPageCurveData.h"

class CKyvPage;

// Snaps a pixel point onto the curve's drawn points: the first point at or right of point.x
// (the lowest on the screen's Y among points of that X), the end points beyond the ends; Y 0
// for a curve without points.
void KyvSnapPointToCurve(const CChartCurve& curve, POINT& point);

class CKyvPageChartCurve : public CChartCurve {
public:
    // The chart style that draws bars.
    static constexpr int BAR_CHART = 1;
    // The red of the first curve of a group on the second Y axis.
    static constexpr COLORREF SECOND_AXIS_COLOUR = 0x0000FF;

    CKyvPageChartCurve() = default;
    // Announces identifier 34 when it goes while still linked.
    ~CKyvPageChartCurve() override;

    // Leaving its group announces identifier 34 first, while the window can still hear it (a
    // group unlinks its curves before it releases them).
    void SetParentNode(CEventNode* parent) override;

    // The style as the base, then identifier 34; 1.
    int OnInitialUpdate() override;
    // Hiding the window's selected curve selects the next one.
    void SetVisible(BOOL flag) override;
    // The chart's style (0 without a chart).
    void GetChartStyle(int* style) const override;

    // Entry index mod 20 of the global's default curve attributes.
    void LoadDefaultStyle(int index, int flag);
    // Snaps point onto the drawn curve.
    void UpdateYCordinate(POINT& point) const;
};

class CKyvPageChartAverageCurve : public CChartAverageCurve {
public:
    void SetVisible(BOOL flag) override;
    void GetChartStyle(int* style) const override;
};

class CKyvPageCurveGroup : public CChartCurveGroup {
public:
    // The line and marker colour of every curve when the window shows curves in one colour.
    static constexpr COLORREF SINGLE_COLOUR = 0x640000;

    CKyvPageCurveGroup() = default;
    ~CKyvPageCurveGroup() override;

    virtual void AddPage(CKyvPage* page) { SetPageCurves(page); }
    virtual void GetPageYLabel(std::wstring& label) const;
    // Builds one curve per displayed line of the page (null: the group's current page item).
    virtual void SetPageCurves(CKyvPage* page);

    // The group's item, else that of the first curve whose Y data has one.
    CKyvPageItem* GetPageItem() const;
    void SetPageItem(CKyvPageItem* item);
    int GetCurveSizeEx() const;
    // The average curve at index GetCurveSize(), null outside.
    CChartCurve* GetAtCurveEx(int index) const;
    CChartCurve* GetFirstVisibleCurve() const;

protected:
    // The window's item for the page, else a new item holding a copy; null on failure.
    CKyvPageItem* TakePageItem(CKyvPage* page);
    // The displayed lines of the window: first and count.
    void GetDisplayedLines(int lines, int& first, int& count) const;
    // The default style and, in single-colour mode, the single colour.
    void ApplyStyle(CChartCurve& curve, int index) const;
    void DeleteCurvesFrom(int count);

    CKyvPageItem* m_pPageItem = nullptr;   // one reference
};

class CKyvCrossGraphPageCurveGroup : public CKyvPageCurveGroup {
public:
    ~CKyvCrossGraphPageCurveGroup() override;

    void AddPage(CKyvPage* page) override { SetPageCurves(page); }
    void SetPageCurves(CKyvPage* page) override;
    void SetXPageItem(CKyvPageItem* item);
    CKyvPageItem* GetXPageItem() const { return m_pXPageItem; }

private:
    CKyvPageItem* m_pXPageItem = nullptr;   // one reference
};
