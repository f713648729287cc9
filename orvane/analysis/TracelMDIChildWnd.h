#pragma once
// The analysis program's XY graph window: curves drawn into an off-screen picture with a title,
// an X axis, one Y axis per band (stacked) or the selected curve's (overlay), a grid, curves as
// lines, points or bars, scroll bars over the data range, a zoom rubber band, two cursor lines
// with their read-out panel, and copying of the picture. The curves' points are window
// coordinates that derived windows make from their data in GenerateCoordsFromData. The main
// frame makes it through its creator table and owns it in its MDI area. User-interface thread
// only.

#include <array>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPen>

#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/chart/XYGraphData.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"
#include "platform/WinTypes.h"

class QLabel;
class QPainter;
class QScrollBar;

class CTracelMDIChildWnd : public COrvaneMDIChildWnd, public IOrqChildWindow {
public:
    static constexpr UINT ID_GRAPH_SETTINGS = 44392;
    static constexpr UINT ID_EDIT_COPY = 57634;
    static constexpr int IDD_CURSOR_PANEL = 8941;
    static constexpr std::array<int, 7> kReadoutIds = {8840, 8841, 8842, 8843, 8844, 8845, 8846};   // X1 X2 Y1 Y2 dX dY slope
    static constexpr unsigned kDrawFailedStringId = 30111;
    static constexpr int kScrollRange = 10000;
    static constexpr int kCursorPickDistance = 40;
    static constexpr int kPanelWidth = 190;
    static constexpr int kMaxBands = 8;   // a stacked layout draws at most plots per row x 8 curves
    static constexpr COLORREF kDefaultGridColor = 0xA2A2A2;
    // Layout modes.
    static constexpr int kOverlay = 0;
    static constexpr int kStacked = 1;
    static constexpr int kStackedBands = 2;
    // Graph kinds; 1 and 2 draw as lines.
    static constexpr int kLineGraph = 0;
    static constexpr int kPointGraph = 3;
    static constexpr int kOscilloscope = 4;

    explicit CTracelMDIChildWnd(QWidget* parent = nullptr);
    ~CTracelMDIChildWnd() override;

    // IOrqChildWindow
    EOrqChildKind GetOrqChildKind() const override { return EOrqChildKind::XYGraphWindow; }
    int GetListPosition() const override { return m_nListPosition; }
    void SetListPosition(int position) override { m_nListPosition = position; }
    CKyvPage* GetPage() override { return nullptr; }

    // --- the window's own operations, in their order ---
    virtual void DrawXAxis(QPainter& dc, const RECT& rect);
    // Ten divisions over the span; the line-scroll step becomes one division.
    virtual void DrawOscXAxis(QPainter& dc, const RECT& rect);
    // The Y axis of curve nIndex at the left of rect.
    virtual void DrawStackedYAxis(QPainter& dc, const RECT& rect, int nIndex);
    // The curve under a window point; -1 for none. The base knows no data.
    virtual int PickCurve(POINT point);
    virtual void MapCursorPointsToDataValues() {}
    // Makes the curves' window points from the data; the base's curves keep the points set.
    virtual void GenerateCoordsFromData() {}
    // The window point of cursor 0 or 1 on the selected curve; -1 when there is none.
    virtual int GetCursorModePoint(int nCursor, POINT* pPoint);
    // The window point of a data X on the selected curve's rectangle; -1 when there is none.
    virtual int GetCursorWindowPoint(double dX, POINT* pPoint);
    // The read-out panel from the cursor positions: the base shows X1, X2 and dX.
    virtual void UpdateCursorPosPhysValues();
    virtual void UpdateAvgDataCursorIndex() {}

    // --- curves ---
    // -1 in a stacked layout once plots per row x 8 curves exist; else the new index.
    int CreateNewCurve(int nFlag, int nIndex = -1);
    int GetCurveCount() const { return m_CurveGroup.GetCurveCount(); }
    CCurve* GetCurve(int nIndex) { return m_CurveGroup.GetCurve(nIndex); }
    const CCurveGroup& GetCurveGroup() const { return m_CurveGroup; }
    // Copies the format and remakes the curve's pen; -1 for a bad index.
    int SetCurveAttrib(int nIndex, const tagCurveAttrib& attrib);
    int ShowCurve(int nIndex, BOOL bVisible);
    int SelectCurve(int nIndex);
    int GetSelectedCurve() const { return m_nSelectedCurve; }
    // The second highlighted curve, drawn with its Y axis at the right; -1 none.
    int SetSecondCurve(int nIndex);
    int GetSecondCurve() const { return m_nSecondCurve; }
    int SetPointsToCurve(int nIndex, std::vector<POINT> points);
    int SetYAxisTitle(int nIndex, const std::wstring& title);
    int SetYUnit(int nIndex, const std::wstring& unit);
    void SetBGColor(COLORREF colour) { m_crBackground = colour; }
    COLORREF GetBGColor() const { return m_crBackground; }

    // --- ranges ---
    int SetYRange(int nIndex, double dMin, double dMax);
    // Widens the curve's data range by the report (the first replaces it); the shown range follows
    // while the curve's Y auto is on.
    int SetChangedYRange(int nIndex, double dMin, double dMax);
    int SetYDispRange(int nIndex, double dMin, double dMax);
    int SetYAutoMode(int nIndex, BOOL bAuto);
    int GetYValueDispRange(int nIndex, double* pMin, double* pMax) const;
    void SetXRange(double dMin, double dMax);
    void SetXDispRange(double dMin, double dMax);
    void GetXDispRange(double* pMin, double* pMax) const;
    void GetXDataRange(double* pMin, double* pMax) const;
    void SetXAutoMode(BOOL bAuto) { m_CurveGroup.m_bXAutoScale = bAuto; }
    BOOL GetXAutoMode() const { return m_CurveGroup.m_bXAutoScale; }
    void SetXUnit(const std::wstring& unit) { m_CurveGroup.SetXDataUnit(unit); }
    void SetLogAxes(BOOL bXLog, BOOL bYLog);
    void SetLineScrollStep(double dStep) { m_dLineScrollStep = dStep; }
    double GetLineScrollStep() const { return m_dLineScrollStep; }

    // --- layout and looks ---
    void SetLayoutMode(int nMode) { m_nLayoutMode = nMode; }
    int GetLayoutMode() const { return m_nLayoutMode; }
    void SetPlotsPerRow(int n) { m_nPlotsPerRow = n > 0 ? n : 1; }
    int GetPlotsPerRow() const { return m_nPlotsPerRow; }
    void SetGraphKind(int nKind) { m_nGraphKind = nKind; }
    int GetGraphKind() const { return m_nGraphKind; }
    void SetBarGraph(BOOL bBars) { m_bBarGraph = bBars; }
    void SetPlotOnlyCurves(BOOL bOnly) { m_bPlotOnlyCurves = bOnly; }
    void ShowGrid(BOOL bShow) { m_bShowGrid = bShow; }
    void SetTitle(const std::wstring& title) { m_CurveGroup.m_strTitle = title; }
    void SetXLabel(const std::wstring& label) { m_CurveGroup.m_XAxis.m_strTitle = label; }
    const QFont& GetTickFont() const { return m_TickFont; }
    const QFont& GetTitleFont() const { return m_TitleFont; }
    const QFont& GetAxisTitleFont() const { return m_AxisTitleFont; }
    void SetFonts(const QFont& title, const QFont& tick, const QFont& axisTitle);

    // --- geometry and drawing ---
    // The curve's rectangle of the last drawing; -1 for a bad index or an invisible curve.
    int GetCurveDrawRect(RECT* pRect, int nIndex) const;
    const RECT& GetViewPort() const { return m_rcViewPort; }
    // The client area less bars and panels.
    void GetClientRect(RECT* pRect) const;
    // Draws into the off-screen picture and shows it; -1 when nothing was drawn.
    int DrawGraph();
    // The whole graph into dc over rect; a drawing failure is told (30111) and gives -1.
    int DrawGraphView(QPainter& dc, const RECT& rect);
    const QImage& GetGraphImage() const { return m_Picture; }
    // The X positions of the last X ticks and the Y positions of the last Y ticks drawn.
    const std::vector<int>& GetXTickPositions() const { return m_XTicks; }
    const std::vector<int>& GetYTickPositions() const { return m_YTicks; }
    // The texts of the last X axis: tick labels (empty when they would overlap) and caption.
    const std::vector<std::wstring>& GetXTickLabels() const { return m_XTickLabels; }
    const std::wstring& GetXCaption() const { return m_strXCaption; }
    QWidget* GetGraphWidget() const { return m_pGraphArea; }
    QScrollBar* GetScrollBar(bool horizontal) const { return horizontal ? m_pHScroll : m_pVScroll; }
    QWidget* GetCursorPanel() const { return m_pCursorPanel; }

    // --- zoom, scrolling, cursors ---
    void SetZoomMode(BOOL bZoom) { m_bZoom = bZoom; }
    BOOL GetZoomMode() const { return m_bZoom; }
    void SetCursorMode(BOOL bOn);
    BOOL GetCursorMode() const { return m_bCursorMode; }
    // Forgets the kept cursor positions: the next cursor mode starts at the curve's ends.
    void ReSetCursorModePositions();
    double GetCursorPosition(int nCursor) const { return m_dCursorX[nCursor == 0 ? 0 : 1]; }
    void SetCursorPosition(int nCursor, double dX);
    // The selected curve's display Y values under the cursor points.
    int GetCursorModeYValues(double* pY1, double* pY2);
    void OnHScroll(int action);
    void OnVScroll(int action);
    // Commands: 44392 (the settings dialog) and 57634 (copy); FALSE for others.
    virtual BOOL OnCommand(UINT id);
    void OnEditCopy();

    // --- texts ---
    static std::wstring GenerateTitleFromLineType(int nLineType);
    // The label of a unit into label: 0, or -1 for a null unit.
    static int GenerateLabelFromUnits(const wchar_t* pszUnit, std::wstring& label);
    // "1.500" -> "1.5", "2.000" -> "2", "-0.000" -> "0".
    static std::wstring SuppressZeroes(const std::wstring& text);
    // The tick step for a range over nLength pixels with at least nSpacing pixels a tick.
    static double LinePhysInc(double dRange, int nLength, int nSpacing, double* pScale, const std::wstring& unit,
                              std::wstring& label);

    // Window point <-> data of the curve's rectangle (through log10 on logarithmic axes).
    POINT DataToWindow(int nIndex, double dX, double dY) const;
    double WindowToDataX(int nIndex, int x) const;
    double WindowToDataY(int nIndex, int y) const;

    // The graph area's events.
    void OnGraphPaint(QPainter& painter);
    void OnGraphMousePress(QPoint point, Qt::MouseButton button);
    void OnGraphMouseMove(QPoint point);
    void OnGraphMouseRelease(QPoint point);
    void OnGraphResize();

protected:
    void showEvent(QShowEvent* event) override;

    void RecalcViewPortRect(QPainter& dc, const RECT& rect);
    void DrawOverlayGraph(QPainter& dc);
    void DrawStackedGraph(QPainter& dc);
    // The frame, and the grid lines strictly inside it.
    void DrawGrid(QPainter& dc, const RECT& rect);
    void DrawCurve(QPainter& dc, int nIndex);
    void DrawOverlayYAxis(QPainter& dc, const RECT& rect, int nIndex, bool bRight);
    void UpdateScrollBars();
    // The read-out field nIndex (0 to 6, kReadoutIds' order) shows text.
    void SetReadoutText(size_t nIndex, const std::wstring& text);
    int FirstVisibleFrom(int nIndex) const;

    CCurveGroup m_CurveGroup;           // the curves, their ranges and the units
    std::vector<QPen> m_Pens;           // one per curve
    std::vector<RECT> m_CurveRects;     // one per curve; empty for invisible ones
    int m_nSelectedCurve = 0;
    int m_nSecondCurve = -1;
    BOOL m_bXLog = FALSE;
    BOOL m_bYLog = FALSE;
    double m_dLineScrollStep = 0.0;     // 0: a tenth of the shown span
    RECT m_rcGraph{};
    RECT m_rcViewPort{};
    int m_nLayoutMode = kOverlay;
    int m_nPlotsPerRow = 1;
    int m_nGraphKind = kLineGraph;
    BOOL m_bBarGraph = FALSE;
    BOOL m_bPlotOnlyCurves = FALSE;
    BOOL m_bShowGrid = TRUE;
    QFont m_TitleFont;
    QFont m_TickFont;
    QFont m_AxisTitleFont;
    QFont m_YTitleFont;                 // drawn turned by 90 degrees
    QPen m_GridPen;
    QPen m_AxisPen;
    COLORREF m_crText = 0;
    COLORREF m_crBackground = 0xFFFFFF;
    // Cursor mode.
    BOOL m_bCursorMode = FALSE;
    BOOL m_bCursorsKept = FALSE;
    double m_dCursorX[2] = {0.0, 0.0};
    int m_nDragCursor = -1;
    int m_nCursorIndex[2] = {0, 0};     // the snapped cursor indexes, the derived window's
    // Zoom.
    BOOL m_bZoom = FALSE;
    BOOL m_bZooming = FALSE;
    int m_nZoomCurve = -1;
    QPoint m_ptZoomStart;
    QPoint m_ptZoomEnd;
    // The last axes drawn.
    std::vector<int> m_XTicks;
    std::vector<int> m_YTicks;
    std::vector<std::wstring> m_XTickLabels;
    std::wstring m_strXCaption;
    QImage m_Picture;

private:
    void BuildWindow();
    void ClampXDispRange();
    void ClampYDispRange(CCurve& curve);

    int m_nListPosition = 0;
    QWidget* m_pGraphArea = nullptr;    // children of the window's body
    QScrollBar* m_pHScroll = nullptr;
    QScrollBar* m_pVScroll = nullptr;
    QWidget* m_pCursorPanel = nullptr;
    std::array<QLabel*, 7> m_pReadout{};
};
