#pragma once
// The host's handle on one chart: it owns the graph, forwards structure, data, range, drawing and
// input calls to it and is itself the callback interface the chart reports to (a host derives
// from it and overrides what it wants to hear).

#include "kurvix/engine/ChartTypes.h"

#include <string>

namespace NChart {

class CKurvix;
class CChartCurve;
class CChartYAxis;
class CActiveTools;

class CChartInterface : public IChartInterface {
public:
    CChartInterface();
    ~CChartInterface() override;
    CChartInterface(const CChartInterface&) = delete;
    CChartInterface& operator=(const CChartInterface&) = delete;

    // Creates the graph when there is none and runs its initial update; 0 without a graph.
    virtual int OnInitialUpdate();

    int UpdateData();
    void SetWindow(HWND window);
    HWND GetWindow() const;
    void SetInterfacePtr(IChartInterface* host);
    CKurvix* GetGraph() const { return m_pGraph; }

    int SetTitleText(const std::wstring& text);
    std::wstring GetTitleText() const;
    void SetTitleFont(const LOGFONTW& font);
    void GetTitleFont(LOGFONTW& font) const;
    void SetTitleColor(const COLORREF& color);
    void GetTitleColor(COLORREF& color) const;
    void SetBackColor(COLORREF color);
    COLORREF GetBackColor() const;
    void SetPaneBackColor(COLORREF color);
    COLORREF GetPaneBackColor() const;
    void SetGridColor(COLORREF color);
    COLORREF GetGridColor() const;
    void SetAxisColor(COLORREF color);
    COLORREF GetAxisColor() const;

    int CreatePane();
    int RemovePane(int paneId);
    int GetPaneCount() const;
    int CreateSecondaryAxis(int paneId);
    int IsSecondaryAxisPresent(int paneId) const;
    int CreateGroup(int paneId, int axis);
    int CreateCurve(int paneId, int axis, int groupId);
    int ResetAxis(int paneId, int axis);
    int ResetPane(int paneId);

    int SetXData(int paneId, int axis, int groupId, int curveId, double x0, double dx);
    int SetXData(int paneId, int axis, int groupId, int curveId);
    int SetCurveDataSize(int paneId, int axis, int groupId, int curveId, int which, int size);
    int SetCurveBlockSize(int paneId, int axis, int groupId, int curveId, int blockSize);
    int GetCurveStyle(int paneId, int axis, int groupId, int curveId, SCurveStyle& style) const;
    int SetCurveStyle(int paneId, int axis, int groupId, int curveId, const SCurveStyle& style);
    void SetGraphModified();

    void SetXRange(double min, double max);
    void GetXRange(double& min, double& max) const;
    void SetXAutoScale(int on);
    int GetXAutoScale() const;
    void SetXLogarthmic(int on);
    int SetYRange(int paneId, double min, double max);
    int GetYRange(int paneId, double& min, double& max) const;
    void SetYAutoScale(int paneId, int on);
    int GetYAutoScale(int paneId) const;
    void SetYLogarthmic(int paneId, int on);
    int GetYLogarthmic(int paneId) const;

    int SetSharedXAxisLabel(const std::wstring& text);
    int SetSharedXAxisUnit(const std::wstring& text);
    int SetYAxisLabel(const std::wstring& text, int paneId, int axis);
    const std::wstring* GetYAxisLabel(int paneId, int axis) const;
    int SetYAxisUnit(const std::wstring& text, int paneId, int axis);
    const std::wstring* GetYAxisUnit(int paneId, int axis) const;

    // Draws into rect; with both pointers given, that X range serves this drawing only.
    void Draw(HDC& dc, RECT& rect, int xLogarithmic, double* xMin, double* xMax, int storeLayout);

    int SetInputToolMode(int mode);
    int SetBaseToolMode(int mode);
    int SetGraphToolMode(int mode);
    int GetInputToolMode() const;
    int GetBaseToolMode() const;
    int GetGraphToolMode() const;
    HITTEST GetHitTestCode() const;
    CActiveTools* GetTools() const;

    int OnMouseMove(UINT flags, const POINT& pt);
    int OnMouseWheel(UINT flags, short delta, const POINT& pt);
    int OnLButtonDown(UINT flags, const POINT& pt);
    int OnLButtonUp(UINT flags, const POINT& pt);
    int OnLButtonDblClk(UINT flags, const POINT& pt);
    int OnRButtonDown(UINT flags, const POINT& pt);
    int OnRButtonUp(UINT flags, const POINT& pt);
    int OnRButtonDblClk(UINT flags, const POINT& pt);
    int OnKeyDown(UINT character, UINT repeat, UINT flags);
    int AddContextMenu(HMENU menu);
    int OnContextMenu(UINT command);

    CChartCurve* FindCurve(int paneId, int axis, int groupId, int curveId) const;
    CChartYAxis* FindAxis(int paneId, int axis) const;

protected:
    // A host whose chart is a graph of its own class installs it before the first initial update:
    // the facade holds a reference to it and is its host. False (the graph left alone) when the
    // facade has a graph already.
    bool AttachGraph(CKurvix* graph);

private:
    CKurvix* m_pGraph = nullptr;   // the tree's root, deleted by its last release
};

}  // namespace NChart
