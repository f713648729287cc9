#pragma once
// The page graph window: shows line and spectrum pages as graphs, each page a curve group on a
// Y axis of one of up to four stacked charts, each line of the page a curve. It keeps the pages
// it shows grouped in channels, the selection (chart, axis, curve group, curve), the measurement
// cursors, zoom and panning, and announces every change through data-modified events.
// User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QRect>

#include "orvane/GraphWnd.h"
#include "orvane/KyvPageCurveData.h"

class CKyvGraphChart;
class CKyvPageCurveGroup;
class QPainter;

// The page items of one channel, in order (one reference each, held by the window).
struct sChannelInfo {
    std::vector<CKyvPageItem*> pageItems;
};

// The channel record of the real-time window.
struct SChannelInfo {
    int nChannelId = -1;
    int nDisplayIndex = -1;
    std::wstring strLabel;   // the channel's Y label
    std::wstring strText1;
    std::wstring strText2;
    std::vector<void*> pArray1;
    std::vector<void*> pArray2;
    int nValue = 0;
    int nSignalKind = 0;
    double dFactor = 1.0;
};

class CKyvGraphWnd : public CGraphWnd {
public:
    enum CURSOR_DIRECTION { CURSOR_LINE1 = 0, CURSOR_LINE2 = 1, CURSOR_THIRD = 2 };
    // Cursor images of the pending selection, zoom and panning (pressed and released).
    static constexpr int IDC_SELECT_PLOT = 8569;
    static constexpr int IDC_ZOOM = 6835;
    static constexpr int IDC_PAN_PRESSED = 8027;
    static constexpr int IDC_PAN = 8675;

    CKyvGraphWnd();
    // Releases every page item and deletes the channel records.
    ~CKyvGraphWnd() override;

    CGraphChart* CreateChartAt(int index) override;
    // The charts with their cursors and zoom rectangles, copied to the screen in one block.
    void OnPaint() override;

    virtual int GetRealTime() const { return 0; }
    virtual int GetSelectedChannelID(int /*channel*/) const { return -1; }
    virtual int GetDisableXScale() const { return 0; }
    virtual void UpdateCurveGroupSelection();
    virtual int GetPhaseChannelIndex() const { return -1; }
    virtual int GetAmplitudeChannelIndex() const { return -1; }

    // Channels and their page items.
    static std::unique_ptr<SChannelInfo> CreateChannelInfo() { return std::make_unique<SChannelInfo>(); }
    // Creates missing channel records and slots; the held item does nothing.
    void SetPageItem(CKyvPageItem* item, int channel, int index);
    CKyvPageItem* GetPageItem(int channel, int index) const;
    CKyvPageItem* GetPageItem(const CKyvPage* page) const;
    CKyvPageItem* GetPageItem(const GUID& id) const;
    int GetGroupSize(int channel) const;
    int GetChannelSize() const { return static_cast<int>(m_channels.size()); }
    int GetPageCount() const { return static_cast<int>(m_channelLabels.size()); }

    // Plain accessors.
    void SetFileName(const std::wstring& name) { m_strFileName = name; }
    const std::wstring& GetFileName() const { return m_strFileName; }
    void SetCurveInColor(int flag) { m_nCurveInColor = flag; }
    int GetCurveInColor() const { return m_nCurveInColor; }
    void SetDataSource(int source) { m_nDataSource = source; }
    int GetDataSource() const { return m_nDataSource; }
    void SetLineType(int type) { m_nLineType = type; }
    int GetLineType() const { return m_nLineType; }
    void SetPageTag(const std::wstring& tag) { m_strPageTag = tag; }
    const std::wstring& GetPageTag() const { return m_strPageTag; }
    void SetSelectedPageGUID(const GUID& id) { m_selectedPageGuid = id; }
    const GUID& GetSelectedPageGUID() const { return m_selectedPageGuid; }
    void SetDisplayedCurveStartIndex(int index) { m_nDisplayedCurveStartIndex = index; }
    int GetDisplayedCurveStartIndex() const { return m_nDisplayedCurveStartIndex; }
    int GetNoOfCurvesToDisplay() const { return m_nNoOfCurvesToDisplay; }
    void SetNoOfCurvesToDisplay(int n);
    void SetPrintPageInfo(int flag) { m_nPrintPageInfo = flag; }
    int GetPrintPageInfo() const { return m_nPrintPageInfo; }

    // Selection.
    int GetSelectedChartIndex() const;
    int GetChartPointerToChartIndex(const CGraphChart* chart) const;
    static int GetChartPositionInArray(const std::vector<CGraphChart*>& charts, const CGraphChart* chart);
    void SetSelectedChartndex(int index, BOOL redraw);
    void SelectChart(int index);
    int GetSelectedAxis();
    void SetSelectedAxis(int axis, BOOL redraw);
    void SetSelectedGroupIndex(int index, BOOL redraw);
    void SetSelectedCurveIndex(int index, BOOL redraw);
    int GetSelectedCurveIndex() const { return m_nSelectedCurveIndex; }
    int GetSelectedGroupIndex() const { return m_nSelectedGroupIndex; }
    void SetSelectLines(BOOL on, BOOL redraw);
    BOOL GetSelectLines() const { return m_bSelectLines; }
    void SelectNextCurve();
    void SelectPreviousCurve();
    void SelectCurve(int direction);
    CChartCurve* GetSelectedCurve() const;
    CChartCurve* GetSelectedChartCurveOfChart(int chartIndex);
    int GetSelectedCurveIndices(float& x, float& y) const;
    int GetSelectedCurveDxDy(float& dx, float& dy) const;
    int GetSelectedCurveTime(float& time) const;

    // Cursors, zoom and panning.
    void SetCursorMode(BOOL on);
    BOOL GetCursorMode() const { return m_bCursorMode; }
    void SetZoomEnable(BOOL on);
    BOOL GetZoomEnable() const { return m_bZoomEnable; }
    void SetPanning(BOOL on);
    BOOL GetPanning() const { return m_bPanning; }
    void SetCursorModeRanges(float line1, float line2);
    void SetCursorModeRanges(float line1, float line2, float third);
    void GetCursorModeRanges(float& line1, float& line2) const;
    void GetCursorModeRanges(float& line1, float& line2, float& third) const;
    void SetCursorModeVLine1(BOOL on) { m_bVLine1 = on; }
    BOOL GetCursorModeVLine1() const { return m_bVLine1; }
    void SetCursorModeVLine2(BOOL on) { m_bVLine2 = on; }
    BOOL GetCursorModeVLine2() const { return m_bVLine2; }
    void SetCursorModeDLine(BOOL on) { m_bDLine = on; }
    BOOL GetCursorModeDLine() const { return m_bDLine; }
    void SetCursorModeHLines(BOOL on) { m_bHLines = on; }
    BOOL GetCursorModeHLines() const { return m_bHLines; }
    void SetShowThirdVerticalCursor(BOOL on) { m_bThirdCursor = on; }
    BOOL ShowThirdVerticalCursor() const { return m_bThirdCursor; }
    void SetCursorDirection(int direction) { m_nCursorDirection = direction; }
    int GetCursorDirection() const { return m_nCursorDirection; }
    BOOL ShowVerticalLine1Alone() const;
    void AutoScaleGraph(BOOL on);

    // The cursor image the window shows now (one of the IDC_ constants, 0 the default), and
    // puts the matching shape on the widget.
    int OnSetCursor();

    // Mouse, in client pixels with the Windows mouse flags: the press goes to the visible charts
    // around the point (selecting the chart first), the rest to the selected chart.
    virtual void OnLButtonDown(UINT flags, POINT point);
    virtual void OnLButtonUp(UINT flags, POINT point);
    virtual void OnMouseMove(UINT flags, POINT point);

    // Every group showing the page of that id rebuilds its curves, then a new layout.
    void UpdatePageChange(const GUID& id);
    // Every axis whose first group shows the page of that id takes its labels again.
    void UpdatePageLabelChange(const GUID& id);

    // The ASCII listing of the charts' axes into path; raw lists the pages' own values.
    // 1 when the listing was written.
    BOOL ExportToAscii(const std::wstring& path, BOOL allPanes, BOOL primary, BOOL secondary, int raw);

    // Prints the visible chart of that number (from 0) on the painter's device; 1 when printed.
    virtual int PrintPage(QPainter& painter, int visibleChart);
    // The window's last painted picture onto the clipboard.
    void CopyToClipboard();
    // Asks for a file through the chart export dialog and exports into it.
    void ExportImageToFormat(int format);
    // Writes the chart picture of chart (-1 or no visible chart: the whole window) in format;
    // 1 only when a file was written.
    int ExportImageToFormat(const std::wstring& path, int format, int chart);

    // Printing and image export: the chart picture is the band from 5 pixels above the visible
    // chart's rectangle to its bottom, with the last visible chart's X-axis band below it, both
    // across the window (the whole window for no visible chart); null without a painted window.
    QImage GetChartPicture(int chart);
    // Stretches the chart picture of chart into rect of the painter's device.
    void PrintChart(QPainter& painter, const QRect& rect, int chart);
    // The information block of the page of group 0 of the chart's Y axis into rect; the height
    // it took, 0 without such a page.
    int PrintPageInfo(QPainter& painter, const QRect& rect, int chart, int axis);

    // Announces id on the window's node with the window as new value.
    void AnnounceChange(UINT id);
    void Redraw() { UpdateDisplay(this, nullptr); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    CKyvGraphChart* GetSelectedVisibleChart() const;
    CChartYAxis* GetSelectedYAxis() const;
    // Puts axis, group and curve back into the chart's range.
    void ValidateSelection(CGraphChart* chart);
    void ReplaceHiddenSelectedCurve();
    // The next (previous) visible curve of group after (before) index, -1 when none.
    static int GetNextVisibleCurveIndex(const CKyvPageCurveGroup* group, int index);
    static int GetPrevVisibleCurveIndex(const CKyvPageCurveGroup* group, int index);
    static int GetNextGroupIndex(const CChartYAxis* axis, int index);
    static int GetPrevGroupIndex(const CChartYAxis* axis, int index);
    // The selected line's per-line record value, false without one.
    bool GetSelectedLineRecord(int value, float& out) const;
    CKyvPage* GetSelectedCurvePage(int& line) const;

    std::wstring m_strFileName;
    std::vector<std::wstring> m_channelLabels;
    std::vector<std::unique_ptr<sChannelInfo>> m_channels;
    std::wstring m_strXLabel;
    COLORREF m_crXLabel = 0x000000;
    QFont m_xLabelFont;
    int m_nXLabelTaken = 0;
    BOOL m_bZoomEnable = 0;
    BOOL m_bSelectLines = 0;
    int m_nSelectedCurveIndex = 0;
    int m_nSelectedAxis = 1;
    int m_nSelectedGroupIndex = 0;
    BOOL m_bCursorMode = 0;
    float m_fVLine1 = 0.0F;
    float m_fVLine2 = 0.0F;
    float m_fThirdCursor = 0.0F;
    int m_nCursorDirection = CURSOR_LINE1;
    std::vector<CGraphChart*> m_selectedCharts;   // at most one
    int m_nPrintPageInfo = 1;
    BOOL m_bPanning = 0;
    GUID m_selectedPageGuid{};
    int m_nNoOfCurvesToDisplay = 512;
    int m_nDisplayedCurveStartIndex = 1;
    int m_nLineType = 0;
    int m_nDataSource = 0;
    int m_nCurveInColor = 1;
    std::wstring m_strPageTag;
    BOOL m_bVLine1 = 0;
    BOOL m_bVLine2 = 0;
    BOOL m_bDLine = 0;
    BOOL m_bHLines = 0;
    BOOL m_bThirdCursor = 0;
};
