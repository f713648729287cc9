#pragma once
// The page graph window: shows line and spectrum pages as graphs, each page a curve group on a
// Y axis of one of up to four stacked charts, each line of the page a curve. It keeps the pages
// it shows grouped in channels, the selection (chart, axis, curve group, curve), the measurement
// cursors, zoom and panning, and announces every change through data-modified events.
// User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

#include "orvane/chart/GraphWnd.h"
#include "orvane/pagegraph/ChannelInfo.h"
#include "orvane/pagegraph/KyvPageCurveData.h"

class CKyvGraphChart;
class CKyvPageCurveGroup;
class CMenu;
class IGraphFrameHost;
class QContextMenuEvent;
class QPainter;

// The page items of one channel, in order (one reference each, held by the window).
struct sChannelInfo {
    std::vector<CKyvPageItem*> pageItems;
};

class CKyvGraphWnd : public CGraphWnd, public IKyvPageGraphHost {
public:
    enum CURSOR_DIRECTION { CURSOR_LINE1 = 0, CURSOR_LINE2 = 1, CURSOR_THIRD = 2 };
    // Cursor images of the pending selection, zoom and panning (pressed and released).
    static constexpr int IDC_SELECT_PLOT = 8569;
    static constexpr int IDC_ZOOM = 6835;
    static constexpr int IDC_PAN_PRESSED = 8027;
    static constexpr int IDC_PAN = 8675;

    // The first command id of the window's context-menu entries.
    static constexpr UINT FIRST_MENU_ID = 1536;
    static constexpr int MEMORY_CAPTION_ID = 6026;
    static constexpr int EXPORT_QUESTION_ID = 30156;
    static constexpr int EXPORT_OPEN_FAILED_ID = 30245;
    static constexpr COLORREF SELECTION_COLOUR = 0xFF0000;   // blue
    static constexpr int SELECTED_CURVE_WIDTH = 3;
    static constexpr int SELECTED_MARKER_SIZE = 4;

    CKyvGraphWnd();
    // Releases every page item and deletes the channel records.
    ~CKyvGraphWnd() override;

    // A chart from the factory, initialised, with its shared Y range on and auto-scaled.
    CGraphChart* CreateChartAt(int index) override;
    // The generic creation, then the listeners at the MDI main frame.
    int OnCreate() override;
    // Saves and hides the frame's curve-attribute sheet when it shows this window (or none),
    // clears a pending add-plot source of this window and removes the listeners.
    void OnDestroy() override;
    // The charts with their cursors and zoom rectangles, copied to the screen in one block.
    void OnPaint() override;
    // Everything OnPaint shows, drawn into dc.
    void DrawWindow(CTGraphics& dc);
    void DrawSelectedCharts(CTGraphics& dc);
    void DrawSelectedCurve(CTGraphics& dc);
    void SetSelectionColor(COLORREF colour) { m_crSelection = colour; }
    COLORREF GetSelectionColor() const { return m_crSelection; }

    // Pages and channels.
    // Reads the file's line and sequential pages into channels of their own (the selected page
    // first) and shows them; 0 when a page cannot be taken.
    BOOL OpenGraph(const std::wstring& path);
    // A new channel labelled with the page's label, first or appended; 1 when the page was set.
    int AddPageYLabel(CKyvPage* page, BOOL first);
    // The pages into a channel (at its end, or at index 0 with replace); 0 for no pages or when
    // a page cannot be set.
    int AddPageYLabel(const std::vector<CKyvPage*>& pages, int channel, BOOL replace);
    // As AddPageYLabel (pages, channel, 0), then every item of the channel takes the visibility.
    int AddPageToChannel(const std::vector<CKyvPage*>& pages, int channel, const std::vector<int>* visibility);
    // A copy of the page at (channel, index), or the window's item of the page's id moved there;
    // 0 (after the memory message) when no copy can be made.
    int SetPage(CKyvPage* page, int channel, int index);
    // Shows the first page of the channels on new charts; 1 when there was a channel.
    int LoadGraph();
    // Every page of every channel; 1 when anything was added.
    int LoadAllGraph();
    // Shows page on chart index (-1 a new chart at the end); 0 for an index beyond the charts.
    int AddPage(CKyvPage* page, int channel, int chartIndex);
    // A new curve group for page on that Y axis (a new axis with create); the chart, or null.
    CGraphChart* SetPageAt(int channel, int chartIndex, CKyvPage* page, int axis, BOOL create);
    virtual void GetPageYLabel(std::wstring& label, int channel);
    virtual void GetPageLabel(std::wstring& label, int channel);
    // Every page of the channel on that axis of that chart; 0 for an unknown channel or no page.
    virtual int ChangeAxis(int channel, int chartIndex, int axis);
    virtual int RemoveAxis(int chartIndex, int axis);
    // The channel shown on that axis, -1 when none.
    virtual int GetPageIndex(int chartIndex, int axis);
    // A cross graph of the Y page against the X page; 0 without both.
    int OpenCrossGraph(CKyvPage* xPage, CKyvPage* yPage);

    // Titles and labels.
    void SetGraphTitle(CKyvPage* page);
    void SetTitleText(const std::wstring& text);
    // The X and Y labels and units of chart index from page (axis 1 or 2).
    void SetGraphLabel(int chartIndex, CKyvPage* page, int axis);
    void SetXLabelText(const std::wstring& text);
    void SetXLabelColor(COLORREF colour);
    void SetXLabelFont(const LOGFONTW& font);
    const std::wstring& GetXLabelText() const { return m_strXLabel; }
    COLORREF GetXLabelColor() const { return m_crXLabel; }
    const LOGFONTW& GetXLabelFont() const { return m_xLabelFont; }
    void UpdateYLabelFont();
    void UpdateXAxis();
    void SetSharedYDrawRange(CGraphChart* chart);
    void SetSharedDrawRange();
    static std::wstring GetTitleFromLineType(int lineType);
    // The axis name of a unit (case-sensitive), empty for others.
    static std::wstring GetLabelFromUnit(const std::wstring& unit);
    // Replaces the square-root placeholder by the sign; 1 when anything was replaced.
    static int CorrectYUnit(std::wstring& unit);

    // Curve attributes; a missing part gives 1.0 and changes nothing.
    float GetCurveWeight(int chartIndex, int axis, int group, int curve) const;
    void SetCurveWeight(int chartIndex, int axis, int group, int curve, float width);
    static void SetStyleColor(CChartCurveStyle* style, COLORREF colour);
    static COLORREF GetStyleColor(const CChartCurveStyle* style);
    BOOL GetLogarthmic() const;

    // Frame services: the property bar of the graph frame above (0 without a frame).
    void SetSettingsTabVisible(BOOL on);
    BOOL GetSettingsTabVisible() const;
    // The graph frame: by its node name above the window, else up the widget parents.
    IGraphFrameHost* GetGraphFrame() const;

    // Context menu: the window's entries (ids from firstId), the number added.
    virtual int QueryContextMenu(CMenu& menu, int position, UINT firstId, POINT point);
    // 1 for a command of the window's entries.
    virtual int HandleContextCommands(UINT id);
    // Builds the menu at a screen point, shows it and runs the command chosen.
    void OnContextMenu(POINT screenPoint);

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
    CKyvPageItem* GetPageItem(const GUID& id) const override;
    int GetGroupSize(int channel) const;
    int GetChannelSize() const { return static_cast<int>(m_channels.size()); }
    int GetPageCount() const { return static_cast<int>(m_channelLabels.size()); }
    // A window whose channels are not pages (the real-time chart) names them here.
    void SetPageLabels(std::vector<std::wstring> labels) { m_channelLabels = std::move(labels); }

    // Plain accessors.
    void SetFileName(const std::wstring& name) { m_strFileName = name; }
    const std::wstring& GetFileName() const { return m_strFileName; }
    void SetCurveInColor(int flag) { m_nCurveInColor = flag; }
    int GetCurveInColor() const override { return m_nCurveInColor; }
    void SetDataSource(int source) { m_nDataSource = source; }
    int GetDataSource() const override { return m_nDataSource; }
    void SetLineType(int type) { m_nLineType = type; }
    int GetLineType() const override { return m_nLineType; }
    void SetPageTag(const std::wstring& tag) { m_strPageTag = tag; }
    const std::wstring& GetPageTag() const override { return m_strPageTag; }
    void SetSelectedPageGUID(const GUID& id) { m_selectedPageGuid = id; }
    const GUID& GetSelectedPageGUID() const { return m_selectedPageGuid; }
    void SetDisplayedCurveStartIndex(int index) { m_nDisplayedCurveStartIndex = index; }
    int GetDisplayedCurveStartIndex() const { return m_nDisplayedCurveStartIndex; }
    int GetNoOfCurvesToDisplay() const { return m_nNoOfCurvesToDisplay; }
    void SetNoOfCurvesToDisplay(int n);
    // This window's own start and count (a derived window's count of its own is not the one
    // its page groups show).
    void GetDisplayedCurveRange(int& start, int& count) const override
    {
        start = m_nDisplayedCurveStartIndex;
        count = m_nNoOfCurvesToDisplay;
    }
    const std::wstring& GetTitleText() const override { return CGraphWnd::GetTitleText(); }
    BOOL GetSharedXDataRangeAutoScale() const override { return CGraphWnd::GetSharedXDataRangeAutoScale(); }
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
    void SelectNextCurve() override;
    void SelectPreviousCurve();
    void SelectCurve(int direction);
    CChartCurve* GetSelectedCurve() const override;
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
    virtual BOOL ExportToAscii(const std::wstring& path, BOOL allPanes, BOOL primary, BOOL secondary, int raw);

    // Prints the visible chart of that number (from 0) on the painter's device; 1 when printed.
    virtual int PrintPage(QPainter& painter, int visibleChart);
    // The window's last painted picture onto the clipboard.
    void CopyToClipboard();
    // Asks for a file through the chart export dialog and exports into it.
    void ExportImageToFormat(int format);
    // Writes the chart picture of chart (-1 or no visible chart: the whole window) in format;
    // 1 only when a file was written.
    virtual int ExportImageToFormat(const std::wstring& path, int format, int chart);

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
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CKyvGraphChart* GetSelectedVisibleChart() const;
    CChartYAxis* GetSelectedYAxis() const;
    // The X-axis label of the last visible chart, the one the window's X label settings show on.
    CChartAxisLabel* GetLastXAxisLabel() const;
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
    CChartCurve* FindCurve(int chartIndex, int axis, int group, int curve) const;
    // The page of a group as the window shows it.
    static CKyvPage* GroupPage(const CChartCurveGroup* group);
    // Puts the loaded charts in order: X axis, shared range, selection, layout.
    void FinishLoad();
    // Creates the charts the layout has room for, hidden.
    void AddHiddenCharts(int slots);
    void ShowFileFolder() const;

    std::wstring m_strFileName;
    std::vector<std::wstring> m_channelLabels;
    std::vector<std::unique_ptr<sChannelInfo>> m_channels;
    std::wstring m_strXLabel;
    COLORREF m_crXLabel = 0x000000;
    LOGFONTW m_xLabelFont{};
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
    COLORREF m_crSelection = SELECTION_COLOUR;
    // Menu command identifiers of the window's entries.
    UINT m_nZoomId = 0;
    UINT m_nCursorId = 0;
    UINT m_nAutoId = 0;
    UINT m_nCopyId = 0;
    UINT m_nExplorerId = 0;
    UINT m_nSettingsTabId = 0;
    UINT m_nToolBarId = 0;
    UINT m_nStatusBarId = 0;
};
