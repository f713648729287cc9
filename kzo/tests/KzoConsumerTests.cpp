/*
 * Drives CKzoSignalConsumer through its life: starting the worker, the two ways of stopping it,
 * draining the queue on request, and batching. A recording subclass writes what its callbacks do
 * into one log guarded by a mutex, and the tests compare that log with an expected one. Hooks run
 * inside the handler and hold the worker at a chosen signal, so a stop or a pump can be requested
 * while it is provably busy. Signals are numbered from 1 by time stamp, and each test keeps its
 * own reference to them, so a use count of 1 shows that the consumer has let go.
 */
#include "kzo/items/KzoSignalConsumer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Bounds the condition variable waits, so a lost signal fails the test instead of hanging it.
constexpr auto kConsumerTestTimeout = std::chrono::seconds(30);

// Records what the worker did, in order: "start", the time stamps of the signals it handled,
// "stop". A hook may run inside the handler of a chosen signal.
class CRecordingConsumer : public CKzoSignalConsumer {
public:
    // The worker calls the overrides below and uses this class's members, so it must end before
    // they are destroyed; the base destructor would run too late. The result is ignored because
    // Stop returns false when the consumer never ran or has already stopped.
    ~CRecordingConsumer() override { Stop(); }

    // Hands out a copy made under the lock, because the worker may still be appending while the
    // caller compares.
    std::vector<std::string> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    int StopCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_nStops;
    }
    size_t Handled() const
    {
        std::lock_guard lock(m_mutex);
        return m_nHandled;
    }
    // Holds a default id, equal to no running thread, until OnStart has run.
    std::thread::id StartThread() const
    {
        std::lock_guard lock(m_mutex);
        return m_startThread;
    }
    // Runs on the worker inside the handler of the signal with that time stamp; set before Start.
    void SetHook(uint64_t ullTimeStamp, std::function<void()> hook) { m_hooks[ullTimeStamp] = std::move(hook); }
    // For a hook: waits until a stop (or a pump) was asked for and leaves the request standing,
    // so the worker sees it as soon as the handler returns.
    bool WaitForStopRequest() { return WaitAndRearm(m_evStop); }
    bool WaitForPumpRequest() { return WaitAndRearm(m_evPump); }
    // Returns false on timeout. The predicate also covers signals handled before the call, and a
    // count already past n is accepted.
    bool WaitForHandled(size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kConsumerTestTimeout, [&] { return m_nHandled >= n; });
    }

protected:
    void OnStart() override
    {
        std::lock_guard lock(m_mutex);
        m_startThread = std::this_thread::get_id();
        m_events.emplace_back("start");
    }
    void OnStop() override
    {
        std::lock_guard lock(m_mutex);
        ++m_nStops;
        m_events.emplace_back("stop");
    }
    void ProcessSignal(std::shared_ptr<tagSSignal> pSignal) override
    {
        // The hook runs before the mutex is taken, so it can block for long while the test still
        // reads the log. The signal is counted and logged only after its hook has returned.
        if (const auto hook = m_hooks.find(pSignal->m_ullTimeStamp); hook != m_hooks.end())
            hook->second();
        // Count and stamp change under one lock, so a thread that saw n handled also finds n
        // stamps in the log.
        std::lock_guard lock(m_mutex);
        ++m_nHandled;
        m_events.push_back(std::to_string(pSignal->m_ullTimeStamp));
        m_cv.notify_all();
    }

private:
    static bool WaitAndRearm(platform::Event& event)
    {
        if (!event.Wait(30000))
            return false;
        // Sets the event again so that the worker's own check still finds the request, even if the
        // wait above used it up. After a timeout nothing is set, and the hook reports false.
        event.Set();
        return true;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_events;
    int m_nStops = 0;
    size_t m_nHandled = 0;
    std::thread::id m_startThread;
    std::map<uint64_t, std::function<void()>> m_hooks;
};

// Time stamps run from 1 to n, so signals[0] carries stamp 1. The returned vector holds one
// reference to each signal, which the release checks count on.
std::vector<std::shared_ptr<tagSSignal>> MakeConsumerSignals(size_t n)
{
    std::vector<std::shared_ptr<tagSSignal>> signals;
    for (size_t i = 1; i <= n; ++i) {
        const int32_t sample = static_cast<int32_t>(i);
        signals.push_back(std::make_shared<tagSSignal>(i, 1, SIGNAL_DATA_INT32, &sample, 1.0f, L"V", L"ch"));
    }
    return signals;
}

void QueueAll(CKzoSignalConsumer& consumer, const std::vector<std::shared_ptr<tagSSignal>>& signals)
{
    for (const auto& pSignal : signals)
        consumer.AddSignal(pSignal);
}

// Builds the log expected of a full run: StampsThen(3, "stop") gives start, 1, 2, 3, stop.
std::vector<std::string> StampsThen(size_t n, const char* last)
{
    std::vector<std::string> events{"start"};
    for (size_t i = 1; i <= n; ++i)
        events.push_back(std::to_string(i));
    events.emplace_back(last);
    return events;
}

}  // namespace

TEST(KzoConsumer, ControlsOfANeverStartedConsumerReturnFalse)
{
    // Signals may be queued before Start; they just wait. With no worker to control, all three
    // calls report false and OnStop does not run.
    CRecordingConsumer consumer;
    const auto signals = MakeConsumerSignals(2);
    QueueAll(consumer, signals);
    EXPECT_FALSE(consumer.Stop());
    EXPECT_FALSE(consumer.SafeStop());
    EXPECT_FALSE(consumer.PumpAllData());
    EXPECT_EQ(consumer.StopCount(), 0);
    EXPECT_EQ(consumer.Handled(), 0u);
}

TEST(KzoConsumer, StartWithWaitReturnsAfterOnStartRanOnTheWorker)
{
    CRecordingConsumer consumer;
    ASSERT_TRUE(consumer.Start(true));
    // No further waiting is needed before reading the log, because Start(true) returned only after
    // OnStart had written its entry.
    EXPECT_EQ(consumer.Events(), std::vector<std::string>{"start"});
    EXPECT_NE(consumer.StartThread(), std::this_thread::get_id());
    EXPECT_FALSE(consumer.Start(true)) << "a consumer is started once";
    EXPECT_TRUE(consumer.Stop());
    EXPECT_EQ(consumer.StopCount(), 1);
}

TEST(KzoConsumer, SafeStopHandlesTheWholeQueueBeforeOnStop)
{
    // 5001 is one past the counter's old maximum: every entry must still be counted and handled.
    for (const size_t n : {size_t{10}, size_t{5001}}) {
        SCOPED_TRACE(n);
        CRecordingConsumer consumer;
        const auto signals = MakeConsumerSignals(n);
        // Queued before the start, so the whole backlog is waiting when SafeStop is called. For 10
        // signals the log must hold 12 entries: start, ten stamps, stop.
        QueueAll(consumer, signals);
        ASSERT_TRUE(consumer.Start(true));
        ASSERT_TRUE(consumer.SafeStop());
        EXPECT_EQ(consumer.Events(), StampsThen(n, "stop"));
        // Once the worker has ended, either kind of stop returns false and OnStop is not run a
        // second time.
        EXPECT_FALSE(consumer.SafeStop());
        EXPECT_FALSE(consumer.Stop());
        EXPECT_EQ(consumer.StopCount(), 1);
        for (const auto& pSignal : signals)
            ASSERT_EQ(pSignal.use_count(), 1);
    }
}

TEST(KzoConsumer, StopHandlesAtMostTheEntryInHandAndReleasesTheRest)
{
    CRecordingConsumer consumer;
    const auto signals = MakeConsumerSignals(10);
    platform::Event inHand;
    bool bSawStop = false;
    // Keeps the worker inside signal 1 until Stop has been requested. When the hook returns, the
    // request is already standing, so the worker must see it before it takes signal 2.
    consumer.SetHook(1, [&] {
        inHand.Set();
        bSawStop = consumer.WaitForStopRequest();
    });
    QueueAll(consumer, signals);
    ASSERT_TRUE(consumer.Start(true));
    // Without this wait, Stop could arrive before signal 1 was taken, and the log would then lack
    // its stamp.
    ASSERT_TRUE(inHand.Wait(30000));
    ASSERT_TRUE(consumer.Stop());
    EXPECT_TRUE(bSawStop);
    // Signals 2 to 10 were never handled, yet Stop must have dropped the queue's references to
    // them, which the loop below checks.
    EXPECT_EQ(consumer.Events(), (std::vector<std::string>{"start", "1", "stop"}));
    for (const auto& pSignal : signals)
        EXPECT_EQ(pSignal.use_count(), 1) << "queued signal " << pSignal->m_ullTimeStamp << " not released";
}

TEST(KzoConsumer, PumpAllDataReturnsAfterEveryQueuedEntryAndKeepsTheWorker)
{
    CRecordingConsumer consumer;
    ASSERT_TRUE(consumer.Start(true));
    EXPECT_TRUE(consumer.PumpAllData()) << "an empty queue";
    const auto signals = MakeConsumerSignals(20);
    // Two rounds of ten: the second shows that the worker goes on taking signals after a drain.
    // The counts are read without waiting, since the pump returns only when the queued entries are
    // handled.
    for (size_t i = 0; i < 10; ++i)
        consumer.AddSignal(signals[i]);
    ASSERT_TRUE(consumer.PumpAllData());
    EXPECT_EQ(consumer.Handled(), 10u);
    for (size_t i = 10; i < 20; ++i)
        consumer.AddSignal(signals[i]);
    ASSERT_TRUE(consumer.PumpAllData());
    EXPECT_EQ(consumer.Handled(), 20u);
    EXPECT_EQ(consumer.StopCount(), 0);
    ASSERT_TRUE(consumer.Stop());
    EXPECT_EQ(consumer.Events(), StampsThen(20, "stop"));
}

TEST(KzoConsumer, StopDuringADrainEndsTheDrainAndTheWorker)
{
    CRecordingConsumer consumer;
    const auto signals = MakeConsumerSignals(10);
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t ullInHandler = 0;
    bool bSawPump = false;
    bool bSawStop = false;
    // Publishes which hook the worker is in. The waiter tests for equality, which works because
    // each hook blocks until the test makes the request it waits for.
    const auto entered = [&](uint64_t stamp) {
        {
            std::lock_guard lock(mutex);
            ullInHandler = stamp;
        }
        cv.notify_all();
    };
    const auto waitFor = [&](uint64_t stamp) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, kConsumerTestTimeout, [&] { return ullInHandler == stamp; });
    };
    // Signal 1 is in hand when the pump is asked for; signal 2 is the drain's first.
    consumer.SetHook(1, [&] {
        entered(1);
        bSawPump = consumer.WaitForPumpRequest();
    });
    consumer.SetHook(2, [&] {
        entered(2);
        bSawStop = consumer.WaitForStopRequest();
    });
    ASSERT_TRUE(consumer.Start(true));
    // Only signal 1 is queued at first; the others follow once the worker is held in it, so they
    // are all still waiting when the pump is requested.
    consumer.AddSignal(signals[0]);
    ASSERT_TRUE(waitFor(1));
    for (size_t i = 1; i < signals.size(); ++i)
        consumer.AddSignal(signals[i]);
    bool bPumped = false;
    // PumpAllData blocks until the drain ends, so it needs its own thread while this one calls
    // Stop. The flag is read only after the join.
    std::jthread pump([&] { bPumped = consumer.PumpAllData(); });
    // Signal 2 can be reached only after the hook of signal 1 saw the pump request, so from here
    // the drain is under way.
    ASSERT_TRUE(waitFor(2));
    EXPECT_TRUE(consumer.Stop());
    pump.join();
    // The pump reports true although signals 3 to 10 were dropped: the stop ended its drain. A
    // pump requested after the worker has ended returns false, as checked below.
    EXPECT_TRUE(bPumped);
    EXPECT_TRUE(bSawPump);
    EXPECT_TRUE(bSawStop);
    EXPECT_EQ(consumer.Events(), (std::vector<std::string>{"start", "1", "2", "stop"}));
    EXPECT_FALSE(consumer.PumpAllData());
    for (const auto& pSignal : signals)
        EXPECT_EQ(pSignal.use_count(), 1);
}

TEST(KzoConsumer, WorkerHandlesEntriesAsTheyArriveInOrder)
{
    CRecordingConsumer consumer;
    // Does not wait for the worker, so the producer's signals may arrive while it is still
    // starting; the order in the log must hold all the same.
    ASSERT_TRUE(consumer.Start(false));
    const auto signals = MakeConsumerSignals(100);
    std::jthread producer([&] { QueueAll(consumer, signals); });
    ASSERT_TRUE(consumer.WaitForHandled(100));
    producer.join();
    ASSERT_TRUE(consumer.SafeStop());
    EXPECT_EQ(consumer.Events(), StampsThen(100, "stop"));
}

TEST(KzoConsumer, DestroyingARunningConsumerEndsItsWorker)
{
    const auto signals = MakeConsumerSignals(3);
    {
        CRecordingConsumer consumer;
        ASSERT_TRUE(consumer.Start(true));
        // How many of the three get handled before the destructor stops the worker is left open;
        // only their release is checked.
        QueueAll(consumer, signals);
    }
    for (const auto& pSignal : signals)
        EXPECT_EQ(pSignal.use_count(), 1);
}

TEST(KzoConsumer, PumpsFromTwoThreadsBothReturnAfterTheQueueWasHandled)
{
    CRecordingConsumer consumer;
    ASSERT_TRUE(consumer.Start(true));
    const auto signals = MakeConsumerSignals(200);
    QueueAll(consumer, signals);
    bool bFirst = false;
    bool bSecond = false;
    {
        // Leaving the block joins both threads, so the flags are final when they are read.
        std::jthread one([&] { bFirst = consumer.PumpAllData(); });
        std::jthread two([&] { bSecond = consumer.PumpAllData(); });
    }
    EXPECT_TRUE(bFirst);
    EXPECT_TRUE(bSecond);
    EXPECT_EQ(consumer.Handled(), 200u);
    ASSERT_TRUE(consumer.Stop());
}

// Signals a producer queues inside a batch wait uncounted until it closes; then each consumer has
// them all, in the order they came, whether the batches nest or not.
TEST(KzoConsumer, ABatchHandsItsSignalsOverWhenItClosesInTheirOrder)
{
    CRecordingConsumer first;
    CRecordingConsumer second;
    ASSERT_TRUE(first.Start(true));
    ASSERT_TRUE(second.Start(true));
    const auto signals = MakeConsumerSignals(6);
    {
        const CKzoSignalBatch outer;
        // Signal 1 goes straight into the outer batch, signals 2 to 4 into the inner one. After
        // both close, the first consumer must have 1, 2, 3, 4 and the second 2, 3, 4.
        first.AddSignal(signals[0]);
        {
            const CKzoSignalBatch inner;
            EXPECT_EQ(CKzoSignalBatch::Current(), &inner);
            for (size_t i = 1; i < 4; ++i) {
                first.AddSignal(signals[i]);
                second.AddSignal(signals[i]);
            }
        }
        EXPECT_EQ(CKzoSignalBatch::Current(), &outer) << "the inner batch gave its signals to the outer one";
        // The pump succeeds at once because it waits only for counted entries, and those held by
        // the open batch are not counted yet.
        ASSERT_TRUE(first.PumpAllData());
        ASSERT_TRUE(second.PumpAllData());
        EXPECT_EQ(first.Handled(), 0u) << "nothing counted while a batch is open";
        EXPECT_EQ(second.Handled(), 0u);
    }
    EXPECT_EQ(CKzoSignalBatch::Current(), nullptr);
    // Closing the batch only hands the signals over; the workers handle them in their own time,
    // hence the wait.
    ASSERT_TRUE(first.WaitForHandled(4));
    ASSERT_TRUE(second.WaitForHandled(3));
    // Outside a batch a signal is counted at once.
    first.AddSignal(signals[4]);
    ASSERT_TRUE(first.PumpAllData());
    EXPECT_EQ(first.Handled(), 5u);
    ASSERT_TRUE(first.Stop());
    ASSERT_TRUE(second.Stop());
    EXPECT_EQ(first.Events(), StampsThen(5, "stop"));
    EXPECT_EQ(second.Events(), (std::vector<std::string>{"start", "2", "3", "4", "stop"}));
}
