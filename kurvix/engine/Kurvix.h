#pragma once
// The graph at the root of a chart: title, tool holder, shared X axis and panes; it combines the
// curves' extents into the X range, lays the panes out and draws them, and talks to the host.

#include "kurvix/engine/ChartClassBase.h"
#include "kurvix/engine/NumberedChildren.h"

#include <vector>

namespace CHART_ENGINE_NAMESPACE {

class CActiveTools;
class CChartAxis;
class CChartPane;
class CChartTitle;

inline constexpr int GRAPH_INSET = 5;
inline constexpr int PANE_GAP = 20;

class CKurvix : public CChartClassBase {
    KURVIX_CHART_CLASS(CChartClassBase)
public:
    CKurvix();
    ~CKurvix() override;
    // Draws into rect; xRange and xLog serve this drawing only when given.
    virtual void Draw(HDC* dc, const RECT* rect, const SRange* xRange, int xLogarithmic, int storeLayout);

    CHART_CLASSBASE_NAMESPACE::CClassRef* CreateClassObject(const wchar_t* name,
                                                            CHART_CLASSBASE_NAMESPACE::CClassRef* parent) override;
    void UpdateDisplay(CChartClassBase* object, const RECT* rect) override;
    int UpdateData() override;
    int OnInitialUpdate() override;

    // The height of each of `visible` panes stacked in an area, PANE_GAP apart (at least 1).
    static int PaneHeight(int areaHeight, int visible);

    int AddPane(CChartPane* pane);
    int InsertPaneAt(int index, CChartPane* pane);
    CChartPane* GetPane(int id) const;
    CChartPane* GetPaneAt(int index) const;
    int GetPaneCount() const { return m_panes.Size(); }
    int DeletePane(int id);
    int DeletePane(CChartPane* pane);
    void DeleteAllPane();
    void SetXAxis(CChartAxis* axis);
    CChartAxis* GetXAxis() const { return m_pXAxis; }
    void SetChartTool(CActiveTools* tool);
    void ReleaseTool();
    CChartTitle* CreateTitle();
    CChartPane* CreatePane();
    CChartAxis* CreateXAxis();
    CActiveTools* CreateChartTool();
    CChartTitle* GetTitle() const { return m_pTitle; }

    void SetSharedXDataRange(int flag);
    int GetSharedXDataRangeFlag() const { return m_bSharedX; }
    // Switches X auto-scaling off, lets the host adjust the pair and applies it.
    void SetSharedXDataRange(double min, double max);
    // Stores the range when any of its values differs and tells the tools and the host.
    void SetXDataRange(const SDataRange& range);
    void GetSharedXDataRange(double& min, double& max) const;
    const SDataRange& GetXDataRange() const { return m_xRange; }
    const SDataRange& GetXDataInterval() const { return m_xDataInterval; }
    int UpdateXAutoRange(SDataRange* out);
    int UpdateYAutoRange(SDataRange* out);
    int GetYAxisMaxWidth(int type) const;
    int GetVisibleChartCount() const;
    void SetGraphModified();
    void SetXDataModified() { m_bXModified = 1; }

    void SetGridColor(COLORREF color);
    COLORREF GetGridColor() const { return m_gridColor; }
    void SetAxisColor(COLORREF color);
    COLORREF GetAxisColor() const { return m_axisColor; }
    void SetPaneBackColor(COLORREF color);
    COLORREF GetPaneBackColor() const { return m_paneBackColor; }
    void SetBackColor(COLORREF color) { m_backColor = color; }
    COLORREF GetBackColor() const { return m_backColor; }
    void SetWindow(HWND window) { m_hWnd = window; }
    HWND GetWindow() const { return m_hWnd; }
    void SetInterface(IChartInterface* host) { m_pInterface = host; }
    IChartInterface* GetInterface() const { return m_pInterface; }
    void SetXLogarithmic(int on) { m_bXLog = on; }
    int GetXLogarithmic() const { return m_bXLog; }
    void SetXAutoScale(int on) { m_bXAutoScale = on; }
    int GetXAutoScale() const { return m_bXAutoScale; }
    CActiveTools* GetChartTool() const { return m_pTools; }

private:
    void ResampleCurves(const SRange& range);
    void DrawLayout(HDC* dc, const RECT* rect, const SRange& range, int xLog, int storeLayout);
    // A zero smallest magnitude becomes |step|.
    static void FixMagnitude(SDataRange& range);

    CNumberedChildren<CChartPane> m_panes;
    CChartTitle* m_pTitle = nullptr;
    COLORREF m_gridColor = RGB(127, 127, 127);
    COLORREF m_axisColor = 0;
    COLORREF m_paneBackColor = RGB(255, 255, 255);
    COLORREF m_backColor;
    int m_bSharedX = 1;
    SDataRange m_xDataInterval;
    int m_bXModified = 1;
    SDataRange m_xRange;
    int m_bXAutoScale = 1;
    CChartAxis* m_pXAxis = nullptr;
    int m_bXLog = 0;
    CActiveTools* m_pTools = nullptr;
    HWND m_hWnd = nullptr;
    IChartInterface* m_pInterface = nullptr;
};

}  // namespace CHART_ENGINE_NAMESPACE
