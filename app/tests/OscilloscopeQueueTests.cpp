// The oscilloscope window's queues, fed as a chart item feeds them: from a thread of their own,
// drawn on the user-interface thread, never waited for. No widget is shown or painted here, so
// these tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "app/OscilloscopeGraph.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/OscilloscopeFeed.h"
#include "platform/Sync.h"

using app_test::CurveValues;
using app_test::Expected;
using app_test::FeedFromThread;
using app_test::FloatSignal;
using app_test::Ramp;
using app_test::RunEventsUntil;

namespace {

// Pushes signals into an oscilloscope window with UpdateChannelData and reads back what its chart
// then holds. Connect makes the window and sends the channel list, which decides the panes; a
// signal for a channel outside the list is only counted. FeedFromThread pushes from another
// thread, DrawnAll runs the event loop until the window has caught up, and CurveValues is compared
// with Expected. Times are in ticks of 10 ns, so n samples at this rate cover n * 1000 ticks.
constexpr float kRate = 100000.0f;   // samples per second: 1000 ticks of 10 ns between samples

// A made window with the channels.
void Connect(COscilloscopeGraph& graph, const std::vector<SChannel>& channels)
{
    ASSERT_TRUE(graph.Create());
    // The message carries just the address of the list, and callers pass temporaries, so the
    // window has to be done with it when the call returns. The tests count on that too: they read
    // the panes straight afterwards without running events.
    SendPrivateMessage(&graph, COscilloscopeGraph::WM_CHANNEL_CHANGE, reinterpret_cast<WPARAM>(&channels), 0);
}

// Runs the user-interface thread until every queued signal is drawn and no update is due.
bool DrawnAll(COscilloscopeGraph& graph)
{
    return RunEventsUntil([&] {
        for (int pane = 0; pane < graph.GetPaneCount(); ++pane)
            if (graph.GetQueuedSignalCount(pane) != 0)
                return false;
        // Empty queues are not enough: a posted update may still be due, and the tests read timer
        // state and update counts right after this.
        return graph.GetPendingUpdates() == 0;
    });
}

TEST(OscilloscopeQueue, TheUpdateTimerWaitsTheTimeRangeWithinOneAnd200Milliseconds)
{
    struct Case {
        double range;
        int ms;
    };
    // The range in seconds becomes milliseconds and is then held within 1 to 200: 0.0005 s is half
    // a millisecond and gives 1, 0.1234 s gives 123 without its fraction, 2.0 s would be 2000 and
    // gives 200. Not a number counts as the lower end, infinity as the upper.
    const Case cases[] = {
        {0.0005, 1}, {0.05, 50}, {2.0, 200}, {5.0, 200}, {0.0, 1},
        {0.1234, 123}, {-1.0, 1}, {std::numeric_limits<double>::quiet_NaN(), 1},
        {std::numeric_limits<double>::infinity(), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        EXPECT_EQ(COscilloscopeGraph::TimerInterval(c.range), c.ms);
    }
    // The window's own timer, started by a signal from the feeding thread.
    const Case started[] = {{0.0005, 1}, {0.05, 50}, {2.0, 200}, {5.0, 200}};
    // A fresh window for each range, so that the interval read back can only come from this case's
    // signal.
    for (const Case& c : started) {
        SCOPED_TRACE(c.range);
        COscilloscopeGraph graph;
        Connect(graph, {{7, L"Z", L"m"}});
        graph.SetTimeRange(c.range);
        FeedFromThread(graph, {{FloatSignal(0, Ramp(0, 4), kRate), 7}});
        ASSERT_TRUE(DrawnAll(graph));
        EXPECT_EQ(graph.GetLastTimerInterval(), c.ms);
        EXPECT_FALSE(graph.IsUpdateTimerRunning()) << "the timer stops when it posts the update";
        EXPECT_EQ(CurveValues(graph.GetTracel(), 0), Expected(Ramp(0, 4)));
    }
}

TEST(OscilloscopeQueue, TheChannelListBecomesThePanesAndAnEmptyOneLeavesThePlaceholder)
{
    COscilloscopeGraph graph;
    ASSERT_TRUE(graph.Create());
    ASSERT_EQ(graph.GetPaneCount(), 1) << "a new window shows one placeholder pane";
    // -1 stands for no channel and marks the placeholder.
    EXPECT_EQ(graph.GetPaneChannel(0), -1);
    EXPECT_EQ(graph.GetTracel().GetPaneCount(), 1);

    const std::vector<SChannel> four = {{1, L"A", L"V"}, {2, L"B", L"A"}, {3, L"C", L"m"}, {4, L"D", L"Hz"}};
    SendPrivateMessage(&graph, COscilloscopeGraph::WM_CHANNEL_CHANGE, reinterpret_cast<WPARAM>(&four), 0);
    ASSERT_EQ(graph.GetPaneCount(), 4);
    ASSERT_EQ(graph.GetTracel().GetPaneCount(), 4);
    for (int pane = 0; pane < 4; ++pane) {
        SCOPED_TRACE(pane);
        EXPECT_EQ(graph.GetPaneChannel(pane), four[size_t(pane)].nId);
        EXPECT_EQ(*graph.GetTracel().GetYAxisLabel(pane, 0), four[size_t(pane)].strLabel);
        EXPECT_EQ(*graph.GetTracel().GetYAxisUnit(pane, 0), four[size_t(pane)].strUnit);
    }

    // Pane 0 keeps its channel and its curve; the others go.
    FeedFromThread(graph, {{FloatSignal(0, Ramp(10, 3), kRate), 1}});
    ASSERT_TRUE(DrawnAll(graph));
    const std::vector<SChannel> one = {{1, L"A", L"V"}};
    SendPrivateMessage(&graph, COscilloscopeGraph::WM_CHANNEL_CHANGE, reinterpret_cast<WPARAM>(&one), 0);
    ASSERT_EQ(graph.GetPaneCount(), 1);
    EXPECT_EQ(graph.GetTracel().GetPaneCount(), 1);
    EXPECT_EQ(graph.GetPaneChannel(0), 1);
    EXPECT_EQ(CurveValues(graph.GetTracel(), 0), Expected(Ramp(10, 3)));

    // Another channel in its place: the pane starts again with the new label and unit, and what
    // was queued for the old channel is not drawn for the new one.
    graph.UpdateChannelData(FloatSignal(100, Ramp(50, 2), kRate), 1);
    const std::vector<SChannel> other = {{9, L"Current", L"A"}};
    SendPrivateMessage(&graph, COscilloscopeGraph::WM_CHANNEL_CHANGE, reinterpret_cast<WPARAM>(&other), 0);
    ASSERT_EQ(graph.GetPaneCount(), 1);
    EXPECT_EQ(graph.GetPaneChannel(0), 9);
    EXPECT_EQ(*graph.GetTracel().GetYAxisLabel(0, 0), L"Current");
    EXPECT_EQ(*graph.GetTracel().GetYAxisUnit(0, 0), L"A");
    // No events ran between the push and the message, so 50 and 51 were still waiting when channel
    // 1 went. An empty queue here means they were thrown away, and the empty curve below that they
    // were not drawn first.
    EXPECT_EQ(graph.GetQueuedSignalCount(0), 0);
    EXPECT_TRUE(CurveValues(graph.GetTracel(), 0).empty());

    const std::vector<SChannel> none;
    // An empty list and a null pointer have to end the same way. The second pass starts from the
    // placeholder, which must again give a single pane.
    for (const std::vector<SChannel>* empty : {&none, static_cast<const std::vector<SChannel>*>(nullptr)}) {
        SendPrivateMessage(&graph, COscilloscopeGraph::WM_CHANNEL_CHANGE, reinterpret_cast<WPARAM>(empty), 0);
        ASSERT_EQ(graph.GetPaneCount(), 1);
        EXPECT_EQ(graph.GetTracel().GetPaneCount(), 1);
        EXPECT_EQ(graph.GetPaneChannel(0), -1);
    }
    // The placeholder takes no channel's data.
    FeedFromThread(graph, {{FloatSignal(0, Ramp(0, 2), kRate), -2}, {FloatSignal(0, Ramp(0, 2), kRate), 9}});
    // Channel 9 went with the empty list and -2 was never connected, so both signals count as
    // unknown and neither is queued.
    EXPECT_EQ(graph.GetUnknownChannelSignalCount(), 2);
    EXPECT_EQ(graph.GetQueuedSignalCount(0), 0);
}

// Holds the user-interface thread inside its first display update until the producer is through.
class CHoldingHook : public IOscilloscopeGraphHook {
public:
    void OnDisplayUpdate() override
    {
        if (m_nUpdates++ != 0)
            return;
        // Set before the wait: the producer sits on m_held after its first push and sets
        // m_produced only when all are pushed. The other way round each side would wait for the
        // other until the 30 seconds ran out.
        m_held.Set();
        if (!m_produced.Wait(30000))
            m_bHeldTooLong = true;
    }

    // Manual reset keeps an event set after a wait has passed, and the test asks both with IsSet
    // later on.
    platform::Event m_held{platform::Event::ResetMode::Manual};
    platform::Event m_produced{platform::Event::ResetMode::Manual};
    // Written by either thread, whichever wait runs out, hence atomic.
    std::atomic<bool> m_bHeldTooLong{false};
    int m_nUpdates = 0;   // user-interface thread
};

TEST(OscilloscopeQueue, APushNeverWaitsForAHeldDisplayAndEveryValueIsDrawnInOrder)
{
    constexpr int kSignals = 10000;   // over both channels
    constexpr int kSamples = 10;
    COscilloscopeGraph graph;
    Connect(graph, {{11, L"X", L"V"}, {12, L"Y", L"V"}});
    CHoldingHook hook;
    graph.SetHook(&hook);
    std::vector<float> expected[2];
    // Declared after the window, the hook and the expected values: if an assertion leaves the test
    // early, the thread is joined before any of them is destroyed.
    std::jthread producer([&] {
        for (int k = 0; k < kSignals; ++k) {
            const int channel = k % 2;
            const int index = k / 2;
            // Each channel gets its own consecutive values, so a lost, doubled or swapped signal
            // shows in the comparison. For k = 5 the channel is 1 and the index 2: values 1000020
            // to 1000029, starting at tick 20000. The highest value, 1049999, is still exact in a
            // float.
            const std::vector<float> values = Ramp(index * kSamples + channel * 1000000, kSamples);
            expected[channel].insert(expected[channel].end(), values.begin(), values.end());
            const uint64_t start = uint64_t(index) * kSamples * 1000;
            graph.UpdateChannelData(FloatSignal(start, values, kRate), 11 + channel);
            // The rest is pushed while the user-interface thread is held inside the update.
            if (k == 0 && !hook.m_held.Wait(30000))
                hook.m_bHeldTooLong = true;
        }
        hook.m_produced.Set();
    });
    // m_produced is asked first because the queues may be empty for a moment between two pushes.
    // Once it is set nothing more can arrive, and empty queues mean the end.
    ASSERT_TRUE(RunEventsUntil([&] {
        return hook.m_produced.IsSet() && graph.GetQueuedSignalCount(0) == 0 && graph.GetQueuedSignalCount(1) == 0 &&
               graph.GetPendingUpdates() == 0;
    }));
    producer.join();
    // The hook is destroyed before the window, which must not be left with a pointer to it.
    graph.SetHook(nullptr);
    EXPECT_FALSE(hook.m_bHeldTooLong) << "a push waited for the user-interface thread";
    EXPECT_TRUE(hook.m_held.IsSet());
    EXPECT_LE(graph.GetMostPendingUpdates(), 1);
    EXPECT_EQ(CurveValues(graph.GetTracel(), 0), Expected(expected[0]));
    EXPECT_EQ(CurveValues(graph.GetTracel(), 1), Expected(expected[1]));
    EXPECT_EQ(graph.GetDroppedSignalCount(), 0);
    EXPECT_EQ(graph.GetFirstSampleTime(), 0u);
    // The end of the last signal, not the start of its last sample: 5000 signals * 10 samples *
    // 1000 ticks = 50000000, half a second.
    EXPECT_EQ(graph.GetLastSampleTime(), uint64_t(kSignals / 2) * kSamples * 1000);
}

TEST(OscilloscopeQueue, ASpanBeyondTheTimeRangeStartsAgainFromTheNextSignal)
{
    COscilloscopeGraph graph;
    Connect(graph, {{1, L"A", L"V"}, {2, L"B", L"V"}});
    graph.SetTimeRange(0.001);   // 100 samples at kRate
    // Each signal spans a millisecond: the first two fill the range, the second passes it.
    FeedFromThread(graph, {{FloatSignal(0, Ramp(0, 100), kRate), 1}, {FloatSignal(0, Ramp(500, 100), kRate), 2}});
    ASSERT_TRUE(DrawnAll(graph));
    FeedFromThread(graph, {{FloatSignal(100000, Ramp(100, 100), kRate), 1}});
    ASSERT_TRUE(DrawnAll(graph));
    std::vector<float> both = Ramp(0, 200);
    // The span is checked before a signal is added. The first covers 100000 ticks, exactly the
    // range and not beyond it, so the second is appended although the curve then spans 200000.
    EXPECT_EQ(CurveValues(graph.GetTracel(), 0), Expected(both));
    EXPECT_EQ(graph.GetLastSampleTime(), 200000u);

    FeedFromThread(graph, {{FloatSignal(200000, Ramp(200, 100), kRate), 1}});
    ASSERT_TRUE(DrawnAll(graph));
    // Now 200000 ticks are shown against a range of 100000, so this signal clears the chart and
    // becomes its new start.
    EXPECT_EQ(CurveValues(graph.GetTracel(), 0), Expected(Ramp(200, 100)));
    EXPECT_TRUE(CurveValues(graph.GetTracel(), 1).empty()) << "every pane starts again";
    EXPECT_EQ(graph.GetFirstSampleTime(), 200000u);
    EXPECT_EQ(graph.GetLastSampleTime(), 300000u);

    // X runs from the first sample shown for the time range, also with a pane that has none.
    double min = 0.0;
    double max = 0.0;
    graph.GetTracel().UpdateData();
    graph.GetTracel().GetXRange(min, max);
    EXPECT_NEAR(min, 200000 * 1e-8, 1e-12);
    EXPECT_NEAR(max - min, 0.001, 1e-12);
}

TEST(OscilloscopeQueue, SignalsItCannotShowAreDroppedAndTheRestAreDrawn)
{
    COscilloscopeGraph graph;
    Connect(graph, {{1, L"A", L"V"}});
    const std::vector<char16_t> text = {u'o', u'k'};
    const std::vector<int32_t> counts = {7, -8, 9};
    auto noRate = FloatSignal(0, Ramp(0, 3), 0.0f);   // no sample interval: nowhere in time
    FeedFromThread(graph, {
                              {FloatSignal(0, Ramp(0, 3), kRate), 1},
                              {app_test::MakeSignal(3000, text, SIGNAL_DATA_WCHAR, kRate), 1},
                              {FloatSignal(3000, Ramp(3, 3), kRate), 1},
                              {noRate, 1},
                              {app_test::MakeSignal(6000, counts, SIGNAL_DATA_INT32, kRate, L"Counts", L"", 0.5f), 1},
                              {FloatSignal(9000, Ramp(100, 3), kRate), 5},
                          });
    ASSERT_TRUE(DrawnAll(graph));
    // The text and the signal without a rate leave no trace; the counts are scaled by 0.5, so 7,
    // -8 and 9 become 3.5, -4 and 4.5.
    EXPECT_EQ(CurveValues(graph.GetTracel(), 0), (std::vector<double>{0, 1, 2, 3, 4, 5, 3.5, -4, 4.5}));
    EXPECT_EQ(graph.GetDroppedSignalCount(), 2);
    EXPECT_EQ(graph.GetUnknownChannelSignalCount(), 1);
    EXPECT_EQ(*graph.GetTracel().GetYAxisLabel(0, 0), L"Counts") << "the pane takes the label of the signal shown";
    // 6000 plus three samples of 1000 ticks. The signal for channel 5 would have ended at 12000
    // and must not move this.
    EXPECT_EQ(graph.GetLastSampleTime(), 9000u);
}

TEST(OscilloscopeQueue, QueuedDuplicateUpdatesRunOnce)
{
    COscilloscopeGraph graph;
    Connect(graph, {{1, L"A", L"V"}});
    const int before = graph.GetDisplayUpdateCount();
    graph.PostDisplayUpdate();
    graph.PostDisplayUpdate();
    graph.PostDisplayUpdate();
    QCoreApplication::processEvents();
    // A second run, so that an update left over from the three posts would be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(graph.GetDisplayUpdateCount(), before + 1);
    graph.PostDisplayUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(graph.GetDisplayUpdateCount(), before + 2) << "a later one runs again";
}

TEST(OscilloscopeQueue, ClearDropsTheQueuedSignalsAndEveryCurve)
{
    COscilloscopeGraph graph;
    Connect(graph, {{1, L"A", L"V"}, {2, L"B", L"V"}});
    FeedFromThread(graph, {{FloatSignal(0, Ramp(0, 5), kRate), 1}, {FloatSignal(0, Ramp(0, 5), kRate), 2}});
    ASSERT_TRUE(DrawnAll(graph));
    // Pushed and cleared with no events between, so the signal is still queued when the message
    // comes.
    graph.UpdateChannelData(FloatSignal(5000, Ramp(5, 5), kRate), 2);
    SendPrivateMessage(&graph, COscilloscopeGraph::WM_CLEAR_DATA, 0, 0);
    EXPECT_EQ(graph.GetQueuedSignalCount(1), 0);
    EXPECT_TRUE(CurveValues(graph.GetTracel(), 0).empty());
    EXPECT_TRUE(CurveValues(graph.GetTracel(), 1).empty());
    // A marker of its own is needed, since 0 is a valid first sample time.
    EXPECT_EQ(graph.GetFirstSampleTime(), COscilloscopeGraph::kNoFirstTime);
    EXPECT_EQ(graph.GetLastSampleTime(), 0u);
    // The cleared signal may have left an update under way; it has to run on the empty queue and
    // bring nothing back.
    ASSERT_TRUE(DrawnAll(graph));
    FeedFromThread(graph, {{FloatSignal(7000, Ramp(70, 2), kRate), 1}});
    ASSERT_TRUE(DrawnAll(graph));
    EXPECT_EQ(CurveValues(graph.GetTracel(), 0), Expected(Ramp(70, 2)));
}

}  // namespace
