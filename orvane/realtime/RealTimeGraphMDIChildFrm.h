#pragma once
// The child frames of the real-time charts: the graph child frame with the real-time slots, and
// the one that fills the real-time main frame with its chart window and four status panes (pane 1
// and 2 notifications, pane 3 the line number). Closing the child only hides it, Ctrl+F4 does
// nothing. User-interface thread only, except UpdateStatusbarLineNumber, which any thread may
// call: only the newest line is read, with one delivery posted at a time.

#include <array>
#include <vector>
#include <memory>
#include <string>

#include <QTimer>

#include "orvane/foundation/PrivateMessage.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/realtime/RTChartUpdateQueue.h"

class CGraphView;
class CKyvGraphChart;
class CMutationEvent;
class CQuonTracelWndSession;
class CRealtimeGraphMainFrm;
class CRealTimeGraphWnd;
class QCloseEvent;
class QEvent;

class CQuonGraphMDIChildFrm : public CGraphMDIChildFrm {
public:
    using CGraphMDIChildFrm::CGraphMDIChildFrm;

    virtual BOOL IsNeedCloseWindowWarning() { return TRUE; }
    virtual void UpdateRemainingTime() {}
    virtual void SetTimerText(const std::wstring& /*text*/) {}
    // 0 after creation, 1 before the window goes.
    virtual void UpdatePersistanceInfo(int /*flag*/) {}
};

class CRealTimeGraphMDIChildFrm : public CQuonGraphMDIChildFrm {
public:
    static constexpr UINT WM_UPDATE_STATUSBAR_LINE_NUMBER = WM_APP + 0x65;
    static constexpr UINT WM_CLEAR_STATUS_BAR = WM_APP + 0xF7;
    static constexpr int kPaneCount = 4;
    static constexpr int kLineNumberPane = 3;
    // Notifier values below this are no notifiers.
    static constexpr int kMinNotifier = 5;
    // The status panes after the stretching first one; their texts are resource strings.
    static constexpr UINT ID_INDICATOR_RT_NOTIFY_SECOND = 59460;   // pane 1
    static constexpr UINT ID_INDICATOR_RT_NOTIFY_FIRST = 59461;    // pane 2
    static constexpr UINT ID_INDICATOR_RT_LINE = 59462;            // pane 3

    // graphType: 0 for the real-time main frame's child; the application's pass 2
    // (spectroscopy), 3 (oscilloscope and memory scope) or 4 (spectrum analyzer).
    explicit CRealTimeGraphMDIChildFrm(int graphType = 0, QWidget* parent = nullptr);
    ~CRealTimeGraphMDIChildFrm() override;
    CRealTimeGraphMDIChildFrm(const CRealTimeGraphMDIChildFrm&) = delete;
    CRealTimeGraphMDIChildFrm& operator=(const CRealTimeGraphMDIChildFrm&) = delete;

    // The graph child frame (bars and a real-time view with its chart window), then the
    // line-number pane and UpdatePersistanceInfo(0); -1 on failure.
    int OnCreate() override;
    // UpdatePersistanceInfo(1) and the close warning, then the graph child frame's.
    void OnDestroy() override;
    std::unique_ptr<CGraphView> CreateView() override;
    // The real-time main frame holding this child; null for a child on its own.
    CRealtimeGraphMainFrm* GetRealtimeMainFrame() const;
    // The chart title.
    void SetGraphTitleText(const std::wstring& text);
    // The view's chart window; null before OnCreate.
    CRealTimeGraphWnd* GetRealTimeGraphWnd() const { return m_pGraphWnd; }

    int IsRealTimeGraph() const override { return TRUE; }
    BOOL IsNeedCloseWindowWarning() override { return FALSE; }
    int GetFrameMinWidth() const override { return 675; }
    int GetGraphType() const override { return m_nGraphType; }

    // Done by the application's spectroscopy frame; nothing here.
    BOOL OnSelectCursorPoints() override { return FALSE; }
    virtual BOOL SetFrequencySweepItemProperty() { return FALSE; }
    virtual BOOL GetFrequencySweepItemProperty() { return FALSE; }
    virtual BOOL GetDriveItemProperty() { return FALSE; }

    // Status panes.
    const std::wstring& GetPaneText(int pane) const;
    void SetPaneText(int pane, const std::wstring& text);
    // The label and offset of the line-number pane, the label shown alone at once.
    void SetStatusPaneLineNumberParams(const std::wstring& label, int offset);
    // Pane 3: "<text> <number>" for a number of 0 or more, else the text alone.
    void SetStatusbarLineNumber(const std::wstring& text, int number);
    // Any thread: the line is shown when the user-interface thread next runs.
    void UpdateStatusbarLineNumber(int line);
    // Kind 1 goes to pane 2, kind 2 to pane 1; other kinds are ignored.
    void SetStatusPaneNotifications(const std::wstring& text, int kind);

    // Each value is kept only when it is kMinNotifier or more (the tip-move notifier also 0).
    void SetRealTimeNotifier(int realTime, int second);
    void SetTipMoveNotifier(int notifier);
    int GetRealTimeNotifier() const { return m_nRealTimeNotifier; }
    int GetSecondNotifier() const { return m_nSecondNotifier; }
    int GetTipMoveNotifier() const { return m_nTipMoveNotifier; }

    // The chart's cursor positions in physical values (x[0], y[0] the first); 0 without the
    // chart or its cursor-mode curve.
    int GetChartCursorPoints(int chart, float x[2], float y[2]) const;
    // The chart's X and Y units; 0 without the chart.
    int GetChartXYUnits(int chart, std::wstring& xUnit, std::wstring& yUnit) const;
    // Where the chart's cursor-mode curve has its least and its greatest value; 0 without the chart.
    int GetXAtYMinMax(int chart, float& xAtMin, float& xAtMax) const;

    float GetXIncr() const override { return m_fXIncr; }
    void SetXIncr(float increment) override { m_fXIncr = increment; }

    // The remaining-time timer: each tick runs UpdateRemainingTime.
    void StartTimer(int milliseconds);
    void StopTimer();
    void OnTimer();

    // The chart's look into the record: title, counts, X axis, window states, per chart its Y
    // range and the channels of both axes, the channel list and the cursor mode.
    virtual void GetSession(CQuonTracelWndSession& session);
    // Every chart rebuilt from the record (one chart when it has none); an axis shows the
    // channel of its id when the window has one, else nothing. Then data-modified 15, 17, 1, 30.
    virtual void SetSession(const CQuonTracelWndSession& session);

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnUpdateStatusbarLineNumber(int line);
    // The texts of the real-time panes; the graph frame's for its own indicators.
    std::wstring GetStatusText(UINT id) const override;

    // Data-modified 12 and 13 heard at the main frame: the event's new value is the argument.
    void OnRealTimeGraphPage(CMutationEvent& event);
    void OnRealTimeGraphLine(CMutationEvent& event);
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

protected:
    // The system menu's close and the close box hide the frame; it closes only when destroyed.
    void closeEvent(QCloseEvent* event) override;
    // Ctrl+F4 is swallowed.
    bool event(QEvent* event) override;

private:
    // A range as the user or a read session set it. While auto-scale is on the window's own
    // follows the data, and the session keeps this one instead: a saved experiment holds the
    // user's settings, not what the last data made.
    struct SSetRange {
        float fMin = 0.0f;
        float fMax = 1.0f;
    };
    SSetRange SetYRange(int chart) const;

    SSetRange m_setXRange;
    std::vector<SSetRange> m_setYRanges;   // by chart; charts beyond take the default
    int m_nRealTimeNotifier = 0;
    int m_nSecondNotifier = 0;
    int m_nTipMoveNotifier = 0;
    std::wstring m_strLineLabel = L"Line Number";
    int m_nLineOffset = 0;
    int m_nLastLine = -1;
    int m_nGraphType;
    float m_fXIncr = 90.0f;
    std::array<std::wstring, kPaneCount> m_panes;
    CKyvGraphChart* GetKyvChart(int chart) const;

    CRTLatestLine m_latestLine;
    QTimer m_timer;
    CRealTimeGraphWnd* m_pGraphWnd = nullptr;   // the view's
    bool m_bPersistenceOpen = false;            // UpdatePersistanceInfo(0) ran, (1) not yet
};
