#pragma once
// The values of one line of a line or spectrum page as a chart curve: the page entry a page graph
// keeps for each page it shows (its own copy of the page), what the page curves ask of the window
// and chart above them, the curve data that reads one line of it through the Y axis's data mode
// (smoothing, derivatives, integral, density of states) and AC mode, the cursor measurements and
// statistics text over a curve, and the cross-graph data that plots the lines of one page against
// those of another. User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include "orvane/chart/ChartCurveData.h"
#include "platform/WinTypes.h"

class CChartAxis;
class CChartCurve;
class CEventNode;
class CKyvPage;

// The buffer line of a sequential page that holds the values its sequential type plots against;
// fallback for any other page or type.
int KyvSequentialLine(const CKyvPage& page, int fallback);
// The unit text of the axis's label; empty without axis or label.
void KyvAxisUnitText(const CChartAxis* axis, std::wstring& unit);

// What the page curve data reads of the Y axis its curve is drawn against; the page graph's Y
// axis answers it. A chart without such an axis shows raw values.
class IKyvPageAxisModes {
public:
    virtual ~IKyvPageAxisModes() = default;
    // 0 raw, 1 smoothed, 2 derivative, 3 second derivative, 4 integral, 5 density of states.
    virtual int GetDataMode() const = 0;
    // The half-width selector of the smoothing and derivative filters.
    virtual int GetDataModePoints() const = 0;
    // 0 none, 1 "AC", 2 "AC Slope", 3 "AC High Pass".
    virtual int GetAcMode() const = 0;
    // The smallest magnitude a value keeps in the density-of-states mode.
    virtual float GetThresholdValue() const = 0;
};

// A page shown by a page graph: the graph's own copy of it, shared by the window's page list,
// the curve groups and every curve data of the page (each holds a reference).
class CKyvPageItem : public CClassBase {
public:
    CKyvPageItem() = default;
    ~CKyvPageItem() override;
    CKyvPageItem(const CKyvPageItem&) = delete;
    CKyvPageItem& operator=(const CKyvPageItem&) = delete;

    // Takes the page (the copy destroyed with the item); the previous page is destroyed.
    void SetPage(CKyvPage* page);
    CKyvPage* GetPage() const { return m_pPage; }
    // One entry per page line, non-zero visible; copied.
    void SetLineVisibility(const std::vector<int>* visibility);
    const std::vector<int>* GetLineVisibility() const { return m_pVisibility.get(); }

private:
    CKyvPage* m_pPage = nullptr;                    // owned
    std::unique_ptr<std::vector<int>> m_pVisibility;
};

// What the page curve data, the page curves and groups and the page Y axis ask of the page graph
// window above them (found by the window's node name, as the chart parts find their hosts): the
// source and line type of its pages, its title and page tag, the selected curve, its page items,
// the curves of a group it shows, whether it draws them in one colour, and its shared X range's
// automatic scaling. CKyvGraphWnd answers it; under any other window the parts read their
// pages alone.
class IKyvPageGraphHost {
public:
    virtual ~IKyvPageGraphHost() = default;
    virtual int GetDataSource() const = 0;
    virtual int GetLineType() const = 0;
    virtual const std::wstring& GetTitleText() const = 0;
    virtual const std::wstring& GetPageTag() const = 0;
    virtual CChartCurve* GetSelectedCurve() const = 0;
    virtual void SelectNextCurve() = 0;
    // The window's item of the page of that id; null when it shows no such page.
    virtual CKyvPageItem* GetPageItem(const GUID& id) const = 0;
    // The first curve shown of each group (a line number from 1) and how many are shown.
    virtual void GetDisplayedCurveRange(int& start, int& count) const = 0;
    // 0 when every curve of a group is drawn in the group's first colour.
    virtual int GetCurveInColor() const = 0;
    virtual BOOL GetSharedXDataRangeAutoScale() const = 0;
};

// What the page curves ask of the page chart above them: its chart style (0 lines, else bars).
class IKyvPageChartHost {
public:
    virtual ~IKyvPageChartHost() = default;
    virtual int GetChartStyle() const = 0;
};

// The page graph window and the page chart above node; null under other windows and charts.
IKyvPageGraphHost* FindPageGraphHost(const CEventNode& node);
const IKyvPageChartHost* FindPageChartHost(const CEventNode& node);

class CKyvPageCurveData : public CChartCurveData {
public:
    static constexpr int MAX_MODE_HALF_WIDTH = 11;   // the filter tables have 12 rows
    static constexpr float SMALL_RANGE = 1e-25F;

    CKyvPageCurveData() = default;
    ~CKyvPageCurveData() override;
    CKyvPageCurveData(const CKyvPageCurveData&) = delete;
    CKyvPageCurveData& operator=(const CKyvPageCurveData&) = delete;

    // Fills the values from the page; 1 valid, 0 without page item, page or such a line.
    int ProcessData() override;
    void ValidateDataRange(float* min, float* max) override;
    // value[i] = source[i] x scale + offset (double, stored as float), source read backward
    // when GetReverseScan is set.
    virtual int ProcessData(const float* values, int count, float scale, float offset);
    virtual int ProcessData(const int32_t* values, int count, float scale, float offset);
    virtual int GetReverseScan() const { return 0; }
    // Axis 0 the X scale and offset, others the Z scale and offset; 0 without page.
    virtual int GetDataModifiers(int axis, float& scale, float& offset) const;

    // The held item keeps everything, the index too.
    void SetPageItem(CKyvPageItem* item, int index);
    CKyvPageItem* GetPageItem() const { return m_pPageItem; }
    int GetCurveIndex() const { return m_nCurveIndex; }
    void SetCurveIndex(int index) { m_nCurveIndex = index; }

    // The Y axis's data mode and points; 0 without the chain curve, group, axis.
    int GetDataMode(int& mode, int& points) const;
    // Leaves threshold as it is without the chain.
    void GetThresholdValue(float& threshold) const;
    int GetAcMode() const;
    virtual void CalculateDataMode();
    void CalculateAcDcMode();

    // Cursor measurements over [i0, i1] (ordered, clamped to the values; 0 under 2 points) with
    // the X of index i = i x dx + X offset.
    int GetCurvePeakValues(float& maxY, float& xAtMax, float& minY, float& xAtMin, std::wstring& xUnit,
                           std::wstring& yUnit, int i0, int i1, float dx) const;
    int GetHalfPowerPointFromCurve(float& x, float level, int i0, int i1, float dx, int fromStart) const;
    int GetYPointFromXPointCurve(float x, float& y, int i0, int i1, float dx) const;
    int GetSetPointPolarityFromCurve(float x, int& polarity, int i0, int i1, float dx) const;
    int GetCurveStatus(std::wstring& text, int i0, int i1, float dx) const;

    // The window above, null outside a page graph window.
    IKyvPageGraphHost* GetGraphHost() const;

protected:
    const IKyvPageAxisModes* GetAxisModes() const;
    // Orders and clamps the range; false under 2 points or without chain or modifiers.
    bool MeasureRange(int& i0, int& i1, float& x0) const;
    // The units of the Y axis's label and of its X axis's label.
    void GetAxisUnits(std::wstring& xUnit, std::wstring& yUnit) const;
    // Reads line of page into the values; false (values emptied) for a line the page lacks.
    bool ReadLine(CKyvPage& page, int line, float scale, float offset);

    int m_nCurveIndex = 0;
    CKyvPageItem* m_pPageItem = nullptr;   // one reference
};

// The lines of the Y page item against the same lines of the X page item.
class CKyvCrossGraphPageCurveData : public CKyvPageCurveData {
public:
    CKyvCrossGraphPageCurveData() = default;
    ~CKyvCrossGraphPageCurveData() override;

    int ProcessData() override;
    void CalculateDataMode() override;
    void SetXPageItem(CKyvPageItem* item, int index);
    CKyvPageItem* GetXPageItem() const { return m_pXPageItem; }

private:
    CKyvPage* GetReadPage() const;

    CKyvPageItem* m_pXPageItem = nullptr;   // one reference
};
