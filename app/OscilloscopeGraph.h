#pragma once
// The live chart of a chart display item: one pane per connected channel, fed with acquired
// signals and scrolling over a fixed time range. Signals are queued by the item's notification
// thread and drawn on the user-interface thread at most every 200 ms (every time range in
// milliseconds when that is shorter, at least every millisecond).
//
// Threads: UpdateChannelData on the chart item's notification thread (any thread); everything
// else on the user-interface thread. The window's lock guards the pane records and their queues
// and is held only to find a pane and push, to read a queue's length and to pop one signal.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QBasicTimer>

#include "app/TracelWnd.h"
#include "orvane/foundation/WindowMailbox.h"
#include "platform/Sync.h"

class CKzoChartWndSession;
class COscilloscopeGraph;
class QTimerEvent;

// One entry of the channel list a chart item sends with WM_APP+6.
struct SChannel {
    int nId = -1;
    std::wstring strLabel;
    std::wstring strUnit;
};

// The Y-range dialog of the channel displays, as the window uses it: modal, made on first use.
class IYRangeDialog {
public:
    virtual ~IYRangeDialog() = default;
    virtual void SetPane(int pane) = 0;
    virtual int DoModal() = 0;
};

// Hears the window's display updates, for tests. Called on the user-interface thread at the start
// of every display update, before the queues are read and with no lock held.
class IOscilloscopeGraphHook {
public:
    virtual ~IOscilloscopeGraphHook() = default;
    virtual void OnDisplayUpdate() {}
};

class COscilloscopeGraph : public CTracelWnd {
public:
    static constexpr UINT WM_UPDATE_DISPLAY = WM_APP + 5;   // wParam: keep (no restart)
    static constexpr UINT WM_CHANNEL_CHANGE = WM_APP + 6;   // wParam: const std::vector<SChannel>* or 0; sent
    static constexpr UINT WM_CLEAR_DATA = WM_APP + 8;
    // Posted by the notification thread: Qt timers start only on their own thread.
    static constexpr UINT WM_START_UPDATE_TIMER = WM_APP + 0x0F;
    // Posted by a right click on a pane, so that the menu runs after the control's mouse call.
    static constexpr UINT WM_PANE_MENU = WM_APP + 0x10;   // wParam: pane; lParam: client x, y
    static constexpr UINT kUpdateTimerId = 0x8002;
    static constexpr UINT ID_AUTO_SCALE_Y = 1536;
    static constexpr UINT ID_LOGARITHMIC_Y = 1537;
    static constexpr UINT ID_SET_Y_MIN_MAX = 1538;
    static constexpr double kDefaultTimeRange = 2.0;   // seconds
    static constexpr uint64_t kNoFirstTime = ~uint64_t{0};
    static constexpr double kTickSeconds = 1e-8;       // sample times count 10 ns

    explicit COscilloscopeGraph(QWidget* parent = nullptr);
    ~COscilloscopeGraph() override;

    // --- the chart item's notification thread: never waits for the user-interface thread ---
    // Queues the signal for the pane of the channel; a signal of a channel without a pane is
    // dropped. The chart item stops calling it before the window goes.
    void UpdateChannelData(const SSignalPtr& signal, int channelId);

    // --- the user-interface thread ---
    double GetTimeRange() const { return m_dTimeRange; }
    // A range that is negative or not finite keeps the old one.
    void SetTimeRange(double seconds);
    // The update timer's interval for a time range: range x 1000 ms, within 1 and 200 ms.
    static int TimerInterval(double timeRange);

    // The channel list (null: none) becomes the panes, in list order; without channels one
    // placeholder pane (channel -1) is left.
    void OnChannelChange(const std::vector<SChannel>* channels);
    // Moves the queued signals into the panes' curves; with keep 0 a span of data longer than the
    // time range first clears the curves.
    void OnUpdateDisplay(int keep);
    void OnClearData();
    // The update timer went off: posts the display update and stops the timer.
    void OnTimer(UINT id);
    // Posts a display update; those of ours still queued when one runs are dropped then.
    void PostDisplayUpdate();

    void GetSession(CKzoChartWndSession& session) const;
    void SetSession(const CKzoChartWndSession& session);

    // ITracelInterface: the X axis spans the time range from its start.
    void ValidateXAutoRange(double& min, double& max) override;
    // The pane's menu: "Auto Scale Y", "Logarithmic Y", "Set Y Min Max...".
    void OnPaneRightClick(int pane, POINT pt) override;
    void OnPaneMenu(int pane, POINT pt);

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The chart display form registers its Y-range dialog here; without one "Set Y Min Max..." is
    // disabled. User-interface thread.
    using YRangeDialogCreator = std::function<std::unique_ptr<IYRangeDialog>(COscilloscopeGraph& window)>;
    static void SetYRangeDialogCreator(YRangeDialogCreator creator);
    static bool HasYRangeDialogCreator();

    int GetPaneCount() const { return static_cast<int>(m_paneData.size()); }
    // The pane's channel id; -1 for the placeholder or a pane that does not exist.
    int GetPaneChannel(int pane) const;
    uint64_t GetFirstSampleTime() const { return m_ullFirstTime; }
    uint64_t GetLastSampleTime() const { return m_ullLastTime; }

    // --- for tests; any thread unless said ---
    void SetHook(IOscilloscopeGraphHook* hook) { m_pHook = hook; }   // user-interface thread
    int GetQueuedSignalCount(int pane) const;
    // Signals dropped: of a kind or timing the window cannot show, of a channel without a pane.
    int GetDroppedSignalCount() const;
    int GetUnknownChannelSignalCount() const;
    // Display updates asked for and not yet run (0 or 1), and the most there ever were.
    int GetPendingUpdates() const;
    int GetMostPendingUpdates() const;
    // The user-interface thread: the interval the update timer was last started with (0 before),
    // whether it runs, and the display updates run so far.
    int GetLastTimerInterval() const { return m_nLastTimerInterval; }
    bool IsUpdateTimerRunning() const { return m_updateTimer.isActive(); }
    int GetDisplayUpdateCount() const { return m_nDisplayUpdates; }

protected:
    void CreateGraphObjects() override;
    void OnSetCursor() override;
    void timerEvent(QTimerEvent* event) override;

private:
    // A new pane's group and curve, and its Y axis labelled for the channel.
    void BuildPane(int pane, const SChannel& channel);
    void StartUpdateTimer();
    // Drops the queued signals (under the lock), empties every curve and forgets the sample times.
    void ClearCurves();
    // Appends the signal to the pane's curve; false when it is of a kind or timing not shown.
    bool ShowSignal(int pane, const tagSSignal& signal);
    void Repaint();

    double m_dTimeRange = kDefaultTimeRange;
    uint64_t m_ullFirstTime = kNoFirstTime;   // the earliest sample shown, in 10 ns
    uint64_t m_ullLastTime = 0;               // just after the latest sample shown
    IOscilloscopeGraphHook* m_pHook = nullptr;
    std::unique_ptr<IYRangeDialog> m_pYRangeDialog;

    // The window's lock: the pane records (changed on the user-interface thread only, so it reads
    // them without the lock) and their queues, the update mark and its counts.
    mutable platform::CriticalSection m_lock;
    CDeliveryMark m_updateDue;   // an update is on its way: a push posts no other
    int m_nPendingUpdates = 0;
    int m_nMostPendingUpdates = 0;
    int m_nUnknownChannel = 0;
    int m_nDropped = 0;               // guarded too: tests read it from their threads

    QBasicTimer m_updateTimer;        // user-interface thread, as every Qt timer
    int m_nLastTimerInterval = 0;
    // Display updates this window posted and not yet delivered, and those of them that came too
    // late (an update ran after they were posted); user-interface thread.
    int m_nQueuedUpdates = 0;
    int m_nStaleUpdates = 0;
    int m_nDisplayUpdates = 0;
};
