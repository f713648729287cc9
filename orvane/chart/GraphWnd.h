#pragma once
// The graph window: a vertical stack of charts under a title, laid out so that their plot
// rectangles line up, painted into a memory context and copied to the screen in one step. It
// keeps the X range its charts share. Its node is the root of the chart tree; a view that makes
// the node a child of its own chart node serves every creation below through its factory.
// User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "orvane/chart/GraphChart.h"
#include "orvane/controls/MemDC.h"
#include "orvane/foundation/Event.h"
#include "orvane/frames/FrameListenerConnection.h"
#include "zam/TWin.h"

class CGraphWnd : public QWidget, public CTWin, public CChartClassNode, public IChartSharedXHost {
public:
    static constexpr int CHART_GAP = 10;        // pixels between charts
    static constexpr int MIN_Y_AXIS_WIDTH = 10;

    explicit CGraphWnd(std::wstring titleText = {});
    // Removes the listeners, deletes the charts and releases the title.
    ~CGraphWnd() override;
    CGraphWnd(const CGraphWnd&) = delete;
    CGraphWnd& operator=(const CGraphWnd&) = delete;

    // Places the window at rect under parent (object name "CGraphWnd", id as the "controlId"
    // property), runs OnCreate and makes the title; 0 without a parent, when created already or
    // when OnCreate fails.
    BOOL Create(const RECT& rect, QWidget* parent, UINT id);
    BOOL IsCreated() const { return m_bCreated ? 1 : 0; }

    // Handlers of the window's life.
    virtual int OnCreate();
    virtual void OnDestroy();
    virtual void OnSize() { RecalcLayout(); }
    virtual void OnPaint();

    virtual void RecalcLayout();
    // A new chart at index (-1 appends); null when none can be made. The caller runs the chart's
    // OnInitialUpdate.
    virtual CGraphChart* CreateChartAt(int index);
    // Takes the chart, links it under the window and inserts it at index (-1 appends).
    virtual CGraphChart* InsertChartAt(int index, std::unique_ptr<CGraphChart> chart);
    virtual void UpdateDataRange();
    virtual void UpdateData();
    void GetSharedXDataRange(float* min, float* max) const override;
    virtual void SetSharedXDataRange(float* min, float* max);
    virtual void SetSharedXDataRangeAutoScale(BOOL flag);

    // The chart the factories make ("CGraphChart"), not yet inserted.
    std::unique_ptr<CGraphChart> CreateChart();
    void DeleteAllChart();
    // 0 for an index outside the list.
    int DeleteChartAt(int index);
    // 0 when the chart is not in the window.
    int DeleteChart(CGraphChart* chart);
    // Null outside the list.
    CGraphChart* GetChartAt(int index) const;
    int GetChartCount() const { return static_cast<int>(m_charts.size()); }
    int GetChartSize() const { return GetChartCount(); }
    CGraphChart* const* GetChartArray(int* count);
    const CGraphChart* const* GetChartArray(int* count) const;

    // Parts of chart number chart by axis type (0 X, 1 left, 2 right); null or 0 outside.
    CChartAxis* GetAxis(int chart, int type) const;
    int GetCurveGroupCount(int chart, int type) const;
    CChartCurveGroup* GetGroupAt(int chart, int group, int type) const;
    int GetGroupCurveSize(int chart, int group, int type) const;
    CChartCurve* GetGroupCurveAt(int chart, int group, int curve, int type) const;

    int GetVisibleChartCount() const;
    CGraphChart* GetLastVisibleChart() const;
    // The index of the n-th visible chart, counting from 1; -1 when there is none.
    int GetVisibleIndexToChartIndex(int n) const;

    CChartTitle* CreateTitle();
    void SetTitle(CChartTitle* title);
    CChartTitle* GetTitle() const { return m_pTitle; }
    const std::wstring& GetTitleText() const { return m_strTitle; }
    // The title text, also before the title part is made (it takes the text at creation).
    void SetTitleString(const std::wstring& text);

    void SetMargins(const RECT& margins) { m_rcMargins = margins; }
    const RECT& GetMargins() const { return m_rcMargins; }
    void SetGridColor(const COLORREF* colour);
    void SetAxisColor(const COLORREF* colour);
    void SetBackColor(const COLORREF* colour);
    void GetGridColor(COLORREF& colour) const { colour = m_crGrid; }
    void GetAxisColor(COLORREF& colour) const { colour = m_crAxis; }
    void GetBackColor(COLORREF& colour) const { colour = m_crBack; }

    void SetGraphItemType(int type) { m_nGraphItemType = type; }
    int GetGraphItemType() const { return m_nGraphItemType; }
    // How many charts the item type shows: 2 for types 1 and 2, else 4.
    int GetGraphMaxPane() const;

    // Invalidates rect (the whole client area when null) of a created window.
    void UpdateDisplay(CChartClassNode* node, const RECT* rect) override;
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();
    void SetYDataModified();

    // The X range every chart shows, when on.
    void SetSharedXDataRange(BOOL flag);
    BOOL GetSharedXDataRange() const { return m_bSharedX; }
    BOOL GetSharedXDataRangeAutoScale() const { return m_bSharedXAuto; }
    void SetXDrawRange(float min, float max);
    void GetXDrawRange(float* min, float* max) const;
    // The union of the visible charts' X data ranges; 0 to 1 when none reports.
    void GetXDataRange(float* min, float* max) const;
    // The union of the charts' X axis ranges (the first chart's, then the visible others').
    void UpdateSharedXDrawRange(float* min, float* max) const;
    void SetXLogarthmic(BOOL flag);

    // Listens for commands and data-modified events at the MDI main frame's node (capturing);
    // nothing without such a frame.
    void ConnectListner() { m_frameListening.ConnectToMainFrame(this); }
    void RemoveListner() { m_frameListening.Disconnect(); }

    int IsSharedXDataRange() const override { return m_bSharedX != 0 ? 1 : 0; }

    NUI::CMemDC& GetMemDC() { return m_memDC; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SyncChartView();

    RECT m_rcMargins{};                                   // insets: left, top, right, bottom
    std::vector<std::unique_ptr<CGraphChart>> m_charts;
    std::vector<CGraphChart*> m_chartView;                // the same charts, for GetChartArray
    BOOL m_bSharedX = 0;
    BOOL m_bSharedXAuto = 0;
    float m_fSharedXMin = 0.0F;
    float m_fSharedXMax = 1.0F;
    std::wstring m_strTitle;
    CChartTitle* m_pTitle = nullptr;                      // one reference
    NUI::CMemDC m_memDC;
    COLORREF m_crGrid = 0x7F7F7F;
    COLORREF m_crAxis = 0x000000;
    COLORREF m_crBack = 0xFFFFFF;
    int m_nGraphItemType = 0;
    bool m_bCreated = false;
    CFrameListenerConnection m_frameListening{*this, {CWindowEvent::COMMAND, CMutationEvent::DOMDataModified},
                                              CFrameListenerConnection::Phase::Capturing};
};
