/*
 * Queues acquired signals per channel on one thread and draws them as curves, one pane per
 * channel, on the user-interface thread. A pushed signal goes into its pane's queue; the first
 * push since the last update posts a message that starts a timer, and the timer's tick posts the
 * display update that empties the queues into the curves. The pane records and the update mark are
 * shared between the threads and guarded by one lock, while the control itself is touched without
 * it. The first and last sample times are common to all panes: they place the curves on the time
 * axis and decide when the curves start again.
 */
#include "app/OscilloscopeGraph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include <QPointer>
#include <QTimerEvent>

#include "app/KzoChartWndSession.h"
#include "kzo/model/KzoInterface.h"
#include "zam/InputState.h"
#include "zam/Wnd.h"

namespace {

// lParam of the display updates this window posts itself, to tell them from others'.
constexpr LPARAM kOwnUpdate = 1;
constexpr int kShortestInterval = 1;    // ms
constexpr int kLongestInterval = 200;   // ms
constexpr int kPrimaryAxis = 0;

// The creator is shared by all windows. As a function-local static it is built on first use, so a
// registration made during start-up of another unit still finds it constructed.
COscilloscopeGraph::YRangeDialogCreator& YRangeCreator()
{
    static COscilloscopeGraph::YRangeDialogCreator creator;
    return creator;
}

// The sample time just after count samples from start, to the nearest 10 ns (a rate's interval
// is a float, a little off); the largest time for a span beyond what 64 bits hold.
uint64_t EndTime(uint64_t start, double interval, uint32_t count)
{
    // For example 1000 samples at a float interval near 1e-6 s give about 99999.9997 ticks, which
    // round to 100000; plain truncation would lose a tick.
    const double span = std::round(interval * double(count) / COscilloscopeGraph::kTickSeconds);
    constexpr double kBeyond = 18446744073709551616.0;   // 2^64
    // Written as a negated comparison so that NaN is caught too. Converting a double of 2^64 or
    // more to uint64_t is undefined, so the test has to precede the cast.
    if (!(span < kBeyond))
        return std::numeric_limits<uint64_t>::max();
    const auto ticks = static_cast<uint64_t>(span);
    // The room left above start is compared first, because the unsigned sum itself would wrap
    // round to a small time.
    return ticks > std::numeric_limits<uint64_t>::max() - start ? std::numeric_limits<uint64_t>::max() : start + ticks;
}

// Puts x in the upper and y in the lower 32 bits. Each passes through uint32_t, otherwise a
// negative y would extend its sign over x: (5, -2) becomes 0x00000005FFFFFFFE.
LPARAM PackPoint(POINT pt)
{
    return static_cast<LPARAM>((static_cast<uint64_t>(static_cast<uint32_t>(pt.x)) << 32) |
                               static_cast<uint32_t>(pt.y));
}

POINT UnpackPoint(LPARAM packed)
{
    // Goes back through the same unsigned widths, so that negative coordinates, as on a click left
    // of or above the origin, come out with their sign.
    const auto bits = static_cast<uint64_t>(packed);
    return POINT{static_cast<LONG>(static_cast<uint32_t>(bits >> 32)), static_cast<LONG>(static_cast<uint32_t>(bits))};
}

}  // namespace

COscilloscopeGraph::COscilloscopeGraph(QWidget* parent) : CTracelWnd(parent) {}

COscilloscopeGraph::~COscilloscopeGraph() = default;

// ---- the notification thread ----

void COscilloscopeGraph::UpdateChannelData(const SSignalPtr& signal, int channelId)
{
    if (!signal)
        return;
    bool post = false;
    {
        // Search, push and mark share one lock, so the pane cannot be removed between being found
        // and being filled, and an update that clears the mark sees this signal or is followed by
        // another.
        std::lock_guard lock(m_lock);
        const auto pane = std::find_if(m_paneData.begin(), m_paneData.end(),
                                       [channelId](const SPaneData& data) { return data.nChannelId == channelId; });
        if (pane == m_paneData.end()) {
            ++m_nUnknownChannel;
            return;
        }
        pane->queue.push_back(signal);
        // Only the push for which Set succeeds posts a message. A burst of signals thus costs one
        // message, not one per signal, until OnUpdateDisplay clears the mark.
        post = m_updateDue.Set();
        if (post)
            m_nMostPendingUpdates = std::max(m_nMostPendingUpdates, ++m_nPendingUpdates);
    }
    // Posted after the lock is released, so the other thread is not kept waiting for it during the
    // call.
    if (post)
        PostPrivateMessage(this, WM_START_UPDATE_TIMER, 0, 0);
}

// ---- time range and timer ----

void COscilloscopeGraph::SetTimeRange(double seconds)
{
    // The finite test is needed for NaN, which would pass the comparison with 0. Zero is accepted
    // and gives the shortest timer interval. A timer already running keeps its interval; the new
    // range counts from the next start.
    if (!std::isfinite(seconds) || seconds < 0.0)
        return;
    m_dTimeRange = seconds;
}

// Limits are applied before the cast, so the int conversion is in range. 0.05 s gives 50 ms, 2 s
// gives 200 ms instead of 2000, and 0 or NaN fails the first comparison and gives 1 ms.
int COscilloscopeGraph::TimerInterval(double timeRange)
{
    const double ms = timeRange * 1000.0;
    if (!(ms >= kShortestInterval))
        return kShortestInterval;
    if (ms >= kLongestInterval)
        return kLongestInterval;
    return static_cast<int>(ms);
}

void COscilloscopeGraph::StartUpdateTimer()
{
    // Starting a QBasicTimer again would restart its wait, so repeated requests could put the
    // update off; a running timer is left alone.
    if (m_updateTimer.isActive())
        return;
    m_nLastTimerInterval = TimerInterval(m_dTimeRange);
    m_updateTimer.start(m_nLastTimerInterval, this);
}

void COscilloscopeGraph::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_updateTimer.timerId())
        OnTimer(kUpdateTimerId);
    else
        CTracelWnd::timerEvent(event);
}

void COscilloscopeGraph::OnTimer(UINT id)
{
    if (id != kUpdateTimerId)
        return;
    // A QBasicTimer repeats until stopped. Stopping it makes each start good for one update, and
    // the next pushed signal starts it again.
    m_updateTimer.stop();
    PostDisplayUpdate();
}

void COscilloscopeGraph::PostDisplayUpdate()
{
    // Counted for each post and taken back in OnPrivateMessage when the message arrives; the
    // stale-update count there relies on both sides matching. The message carries keep 0, so this
    // update may restart the curves.
    ++m_nQueuedUpdates;
    PostPrivateMessage(this, WM_UPDATE_DISPLAY, 0, kOwnUpdate);
}

// ---- messages ----

LRESULT COscilloscopeGraph::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_UPDATE_DISPLAY:
        // Updates of ours queued before this one runs are duplicates: this one shows their signals.
        if (lParam == kOwnUpdate) {
            m_nQueuedUpdates = std::max(m_nQueuedUpdates - 1, 0);
            if (m_nStaleUpdates > 0) {
                --m_nStaleUpdates;
                return 0;
            }
        }
        // What is still queued now becomes stale. With three own updates queued, the first leaves
        // 2 queued and marks 2 stale, the next two return early, and one posted later runs again.
        // This relies on messages arriving in the order they were posted.
        m_nStaleUpdates = m_nQueuedUpdates;
        OnUpdateDisplay(static_cast<int>(wParam));
        return 0;
    case WM_CHANNEL_CHANGE:
        OnChannelChange(reinterpret_cast<const std::vector<SChannel>*>(wParam));
        return 0;
    case WM_CLEAR_DATA:
        OnClearData();
        return 0;
    case WM_START_UPDATE_TIMER:
        StartUpdateTimer();
        return 0;
    case WM_PANE_MENU:
        OnPaneMenu(static_cast<int>(wParam), UnpackPoint(lParam));
        return 0;
    default:
        return CTracelWnd::OnPrivateMessage(message, wParam, lParam);
    }
}

// ---- graph and panes ----

void COscilloscopeGraph::CreateGraphObjects()
{
    m_tracel.SetTitleText(L"Chart");
    m_tracel.SetSharedXAxisLabel(L"Time");
    m_tracel.SetSharedXAxisUnit(L"s");
    m_tracel.SetBackColor(kBackColor);
    // An empty list builds the placeholder, so the chart has a pane before the first channel list
    // arrives.
    OnChannelChange(nullptr);
}

// Creates the one group and one curve that ShowSignal, ClearCurves and OnUpdateDisplay address by
// the same indices. It is also called after ResetPane, when an existing pane gets another channel.
void COscilloscopeGraph::BuildPane(int pane, const SChannel& channel)
{
    m_tracel.CreateGroup(pane, kPrimaryAxis);
    m_tracel.CreateCurve(pane, kPrimaryAxis, 0);
    m_tracel.SetYAxisLabel(channel.strLabel, pane, kPrimaryAxis);
    m_tracel.SetYAxisUnit(channel.strUnit, pane, kPrimaryAxis);
}

// Compares the list with the panes by position, then adds or removes at the end. Going from
// channels 4, 7 to 4, 9, 2 keeps pane 0 with its curve and queue, rebuilds pane 1 and creates pane
// 2. One index addresses both m_paneData and the control's panes, so the two must change together.
void COscilloscopeGraph::OnChannelChange(const std::vector<SChannel>* channels)
{
    const std::vector<SChannel> none;
    const std::vector<SChannel>& list = channels != nullptr ? *channels : none;
    const int n = static_cast<int>(list.size());
    const int m = GetPaneCount();
    // A pane whose channel changed starts again for the new one; what was queued for the old
    // channel is not the new one's.
    for (int i = 0; i < std::min(n, m); ++i) {
        const SChannel& channel = list[static_cast<size_t>(i)];
        if (m_paneData[static_cast<size_t>(i)].nChannelId == channel.nId)
            continue;
        {
            std::lock_guard lock(m_lock);
            // The interval of 1.0 only holds until the pane's first signal brings its own. From
            // here on signals of the new channel can be queued, even before the pane is rebuilt.
            m_paneData[static_cast<size_t>(i)] = SPaneData{channel.nId, {}, 1.0};
        }
        m_tracel.ResetPane(i);
        BuildPane(i, channel);
    }
    for (int i = m; i < n; ++i) {
        const SChannel& channel = list[static_cast<size_t>(i)];
        {
            std::lock_guard lock(m_lock);
            m_paneData.push_back(SPaneData{channel.nId, {}, 1.0});
        }
        const int pane = m_tracel.CreatePane();
        BuildPane(pane, channel);
    }
    // Runs from the last pane down, so that a removal does not shift the indices still to be
    // removed.
    for (int i = m - 1; i >= n; --i) {
        m_tracel.RemovePane(i);
        std::lock_guard lock(m_lock);
        m_paneData.erase(m_paneData.begin() + i);
    }
    // Reached with an empty list, also when the only pane was already the placeholder: that one
    // was removed above and is made anew.
    if (m_paneData.empty()) {
        {
            std::lock_guard lock(m_lock);
            m_paneData.push_back(SPaneData{});
        }
        const int pane = m_tracel.CreatePane();
        BuildPane(pane, SChannel{});
    }
    m_tracel.UpdateData();
    update();
}

int COscilloscopeGraph::GetPaneChannel(int pane) const
{
    if (pane < 0 || pane >= GetPaneCount())
        return -1;
    return m_paneData[static_cast<size_t>(pane)].nChannelId;
}

// ---- display update ----

void COscilloscopeGraph::OnUpdateDisplay(int keep)
{
    ++m_nDisplayUpdates;
    if (m_pHook != nullptr)
        m_pHook->OnDisplayUpdate();
    {
        // From here on a new push asks for another update: what it queues may miss this one.
        std::lock_guard lock(m_lock);
        m_updateDue.Clear();
        m_nPendingUpdates = std::max(m_nPendingUpdates - 1, 0);
    }
    // With nothing shown the first time is the largest value and the last time 0; the subtraction
    // below would then wrap to a huge span.
    const bool bData = m_ullLastTime >= m_ullFirstTime;
    // Tested before the queues are read, so data past the range stays visible until the next
    // update. With a range of 2 s and samples from tick 0 to 250000000, which is 2.5 s, the curves
    // are cleared and begin again with the signals now waiting.
    if (keep == 0 && bData && m_dTimeRange < double(m_ullLastTime - m_ullFirstTime) * kTickSeconds)
        ClearCurves();
    int dropped = 0;
    for (int pane = 0; pane < GetPaneCount(); ++pane) {
        SPaneData& data = m_paneData[static_cast<size_t>(pane)];
        size_t waiting = 0;
        {
            std::lock_guard lock(m_lock);
            waiting = data.queue.size();
        }
        // Takes just the signals that were waiting at the start. Those pushed meanwhile have asked
        // for their own update, and a fast source cannot keep this thread in the loop.
        for (size_t k = 0; k < waiting; ++k) {
            SSignalPtr signal;
            {
                std::lock_guard lock(m_lock);
                if (data.queue.empty())
                    break;
                // The signal leaves the queue under the lock but is drawn after its release, so
                // that drawing does not hold up the notification thread.
                signal = std::move(data.queue.front());
                data.queue.pop_front();
            }
            // A signal the window cannot show is dropped; the rest of the queue goes on.
            if (!ShowSignal(pane, *signal))
                ++dropped;
        }
    }
    // Every curve starts at the first sample shown, also one that has none yet: else its origin
    // would pull the time axis back to 0.
    if (m_ullFirstTime != kNoFirstTime)
        for (int pane = 0; pane < GetPaneCount(); ++pane)
            m_tracel.SetXData(pane, kPrimaryAxis, 0, 0, double(m_ullFirstTime) * kTickSeconds,
                              m_paneData[static_cast<size_t>(pane)].dInterval);
    if (dropped > 0) {
        int total = 0;
        {
            std::lock_guard lock(m_lock);
            total = m_nDropped += dropped;
        }
        KzoInterface::ShowLog(L"Chart: %d signals it cannot show dropped (%d in all)", dropped, total);
    }
    Repaint();
}

// Checks type and interval before it changes anything, so a refused signal leaves curve, times and
// labels as they were.
bool COscilloscopeGraph::ShowSignal(int pane, const tagSSignal& signal)
{
    const ESignalDataType type = signal.m_Data.m_eType;
    if (type != SIGNAL_DATA_FLOAT && type != SIGNAL_DATA_INT32)
        return false;
    const double interval = signal.GetInterval();
    if (!std::isfinite(interval) || interval <= 0.0)
        return false;
    uint32_t bytes = 0;
    const uint8_t* values = nullptr;
    signal.GetByteData(bytes, values);
    // The count the buffer holds, and no more than the control takes at once.
    const uint32_t count = std::min({signal.m_Data.m_nCount, bytes / SignalBytesPerSample(type), uint32_t{INT_MAX}});
    // A signal without samples is not refused: it adds no points but still sets the times,
    // interval and labels below. If it announces 100 samples and its buffer holds 75, then 75 are
    // drawn.
    if (count > 0 && values != nullptr) {
        const int n = static_cast<int>(count);
        if (type == SIGNAL_DATA_FLOAT)
            m_tracel.AddContinuousData(pane, kPrimaryAxis, 0, 0, reinterpret_cast<const float*>(values), n,
                                       signal.m_Data.m_fGain, 0.0);
        else
            m_tracel.AddContinuousData(pane, kPrimaryAxis, 0, 0, reinterpret_cast<const int32_t*>(values), n,
                                       signal.m_Data.m_fGain, 0.0);
    }
    // kNoFirstTime is the largest value, so after a clear the first signal sets the start by
    // itself.
    m_ullFirstTime = std::min(m_ullFirstTime, signal.m_ullTimeStamp);
    m_ullLastTime = std::max(m_ullLastTime, EndTime(signal.m_ullTimeStamp, interval, count));
    // Kept because a later pane may bring an earlier first time; OnUpdateDisplay then sets the
    // axis of every curve again with its own interval.
    m_paneData[static_cast<size_t>(pane)].dInterval = interval;
    m_tracel.SetXData(pane, kPrimaryAxis, 0, 0, double(m_ullFirstTime) * kTickSeconds, interval);
    m_tracel.SetYAxisLabel(signal.m_Data.m_strLabel, pane, kPrimaryAxis);
    m_tracel.SetYAxisUnit(signal.m_Data.m_strUnit, pane, kPrimaryAxis);
    return true;
}

void COscilloscopeGraph::ClearCurves()
{
    for (int pane = 0; pane < GetPaneCount(); ++pane) {
        m_tracel.ClearData(pane, kPrimaryAxis, 0, 0);
        m_paneData[static_cast<size_t>(pane)].dInterval = 1.0;
    }
    // First time above last time is the sign for no data that OnUpdateDisplay tests.
    m_ullFirstTime = kNoFirstTime;
    m_ullLastTime = 0;
}

void COscilloscopeGraph::OnClearData()
{
    {
        // The waiting signals go too, else the next update would bring old data back. An update
        // already on its way still runs and finds nothing from before.
        std::lock_guard lock(m_lock);
        for (SPaneData& data : m_paneData)
            data.queue.clear();
    }
    ClearCurves();
    Repaint();
}

void COscilloscopeGraph::Repaint()
{
    m_tracel.UpdateData();
    update();
}

void COscilloscopeGraph::ValidateXAutoRange(double& min, double& max)
{
    // Only the end is replaced: a start of 3.0 with a range of 2 s ends at 5.0, even while fewer
    // data are there.
    max = min + m_dTimeRange;
}

// ---- cursor and pane menu ----

void COscilloscopeGraph::OnSetCursor()
{
    switch (m_tracel.GetInputToolMode()) {
    case 2:
    case 6:
        GetInputState().SetCursor(IDC_ZOOM_TOOL);
        ApplyCursor();
        break;
    case 3:
    case 7:
        GetInputState().SetCursor(HasCapture() ? IDC_PANNING_TOOL : IDC_PAN_TOOL);
        ApplyCursor();
        break;
    default:
        CTracelWnd::OnSetCursor();
        break;
    }
}

void COscilloscopeGraph::OnPaneRightClick(int pane, POINT pt)
{
    // The menu runs its own event loop: not inside the control's mouse call.
    PostPrivateMessage(this, WM_PANE_MENU, static_cast<WPARAM>(pane), PackPoint(pt));
}

void COscilloscopeGraph::OnPaneMenu(int pane, POINT pt)
{
    // The message was posted, so the channels may have changed since the click.
    if (pane < 0 || pane >= m_tracel.GetPaneCount())
        return;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING | (m_tracel.GetYAutoScale(pane) ? MF_CHECKED : 0), ID_AUTO_SCALE_Y, L"Auto Scale Y");
    menu.AppendMenu(MF_STRING | (m_tracel.GetYLogarthmic(pane) ? MF_CHECKED : 0), ID_LOGARITHMIC_Y, L"Logarithmic Y");
    menu.AppendMenu(MF_STRING | (HasYRangeDialogCreator() ? 0 : MF_GRAYED), ID_SET_Y_MIN_MAX, L"Set Y Min Max...");
    ClientToScreen(pt);
    const QPointer<QWidget> alive(this);
    // With TPM_RETURNCMD the choice is returned instead of sent as a command; a dismissed menu
    // gives 0, which matches no case.
    const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt);
    // The window may have gone, or its channels changed, while the menu was open.
    if (!alive || pane >= m_tracel.GetPaneCount())
        return;
    switch (chosen) {
    case ID_AUTO_SCALE_Y:
        m_tracel.SetYAutoScale(pane, m_tracel.GetYAutoScale(pane) ? 0 : 1);
        Repaint();
        break;
    case ID_LOGARITHMIC_Y:
        m_tracel.SetYLogarthmic(pane, m_tracel.GetYLogarthmic(pane) ? 0 : 1);
        Repaint();
        break;
    case ID_SET_Y_MIN_MAX:
        // Made at the first choice and then kept for this window, which is why the pane is set
        // before every run. The creator may return null, hence the second test.
        if (!m_pYRangeDialog && HasYRangeDialogCreator())
            m_pYRangeDialog = YRangeCreator()(*this);
        if (m_pYRangeDialog) {
            m_pYRangeDialog->SetPane(pane);
            m_pYRangeDialog->DoModal();
        }
        break;
    default:
        break;
    }
}

void COscilloscopeGraph::SetYRangeDialogCreator(YRangeDialogCreator creator)
{
    YRangeCreator() = std::move(creator);
}

bool COscilloscopeGraph::HasYRangeDialogCreator()
{
    return static_cast<bool>(YRangeCreator());
}

// ---- session ----

void COscilloscopeGraph::GetSession(CKzoChartWndSession& session) const
{
    session.m_dTimeRange = m_dTimeRange;
    // The old entries go first, so that storing into the same session twice does not double them;
    // the entries then follow pane order.
    session.DeleteAllNodes();
    for (int pane = 0; pane < m_tracel.GetPaneCount(); ++pane) {
        auto* info = new CTracelChartSession;
        info->m_bYAutoScale = m_tracel.GetYAutoScale(pane) ? 1 : 0;
        info->m_bYLogarithmic = m_tracel.GetYLogarthmic(pane) ? 1 : 0;
        m_tracel.GetYRange(pane, info->m_dYMin, info->m_dYMax);
        session.AddChartInfo(info);
        info->Release(0);   // the session holds it now
    }
}

void COscilloscopeGraph::SetSession(const CKzoChartWndSession& session)
{
    SetTimeRange(session.m_dTimeRange);
    // Entries and panes are matched by position. Panes beyond the stored entries keep their
    // settings, and surplus entries are ignored.
    const int count = std::min(session.GetChartInfoCount(), m_tracel.GetPaneCount());
    for (int pane = 0; pane < count; ++pane) {
        const CTracelChartSession* info = session.GetChartInfo(pane);
        if (info == nullptr)
            continue;
        // A range switches auto-scaling off: it goes first, so that a stored auto-scale holds.
        if (std::isfinite(info->m_dYMin) && std::isfinite(info->m_dYMax))
            m_tracel.SetYRange(pane, info->m_dYMin, info->m_dYMax);
        m_tracel.SetYLogarthmic(pane, info->m_bYLogarithmic ? 1 : 0);
        m_tracel.SetYAutoScale(pane, info->m_bYAutoScale ? 1 : 0);
    }
    Repaint();
}

// ---- for tests ----

int COscilloscopeGraph::GetQueuedSignalCount(int pane) const
{
    // Taken before the size is read, as a test thread may call this while the user-interface
    // thread adds or removes panes.
    std::lock_guard lock(m_lock);
    if (pane < 0 || pane >= static_cast<int>(m_paneData.size()))
        return 0;
    return static_cast<int>(m_paneData[static_cast<size_t>(pane)].queue.size());
}

int COscilloscopeGraph::GetDroppedSignalCount() const
{
    std::lock_guard lock(m_lock);
    return m_nDropped;
}

int COscilloscopeGraph::GetUnknownChannelSignalCount() const
{
    std::lock_guard lock(m_lock);
    return m_nUnknownChannel;
}

int COscilloscopeGraph::GetPendingUpdates() const
{
    std::lock_guard lock(m_lock);
    return m_nPendingUpdates;
}

int COscilloscopeGraph::GetMostPendingUpdates() const
{
    std::lock_guard lock(m_lock);
    return m_nMostPendingUpdates;
}
