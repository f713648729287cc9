/*
 * Tests the queue in front of the dispatcher threads: its limit, flushing and stopping with
 * packets still waiting, and CAcqControl, which passes posted records on to the dispatchers
 * currently set. Several tests leave the dispatcher stopped, so the pending count stays put and
 * can be checked exactly; those that start it use a CExecRecordingItem whose hook runs on the
 * dispatcher thread. The run log shows how many records a flush found. CAcqControl is handed plain
 * pointers, so a test clears them before the dispatchers go.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "kzo/items/CommData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/ModelTestItems.h"
#include "platform/Format.h"
#include "yod/AcqControl.h"
#include "yod/DispatcherPair.h"
#include "yod/ExtAppDataDispatcher.h"
#include "yod/LumoDataDispatcher.h"
#include "yod/LumoNotificationDispatcher.h"
#include "yod/tests/YodTestBench.h"

namespace {

constexpr uint32_t kMemScopePacket = 6;
const std::wstring kQueueFull = L"Yod Dispatcher queue full";

// A data dispatcher whose stop a test can wait for from inside an item's Execute.
class CObservedDataDispatcher : public CLumoDataDispatcher {
public:
    // Returns once Stop has asked the thread to end, leaving the request for the thread.
    void WaitForStopRequest()
    {
        // Blocks without a timeout, so it may only run when a Stop is sure to come. The wait may
        // use up the signal; setting it again lets the thread see the request once Execute
        // returns.
        m_evStop.Wait(platform::kInfinite);
        m_evStop.Set();
    }
};

std::wstring PendingLine(int n)
{
    return platform::Format(L"Dispatcher pending queue size : %d", n);
}

// Fills a stopped dispatcher to one past its limit.
template <typename TDispatcher, typename TMake>
void FillPastLimit(TDispatcher& dispatcher, TMake make)
{
    // The loop runs limit + 1 times, so just the last record is refused, provided no thread is
    // taking records out meanwhile.
    for (int32_t i = 0; i <= dispatcher.GetLimit(); ++i)
        dispatcher.Enqueue(make(i));
}

}  // namespace

TEST(DispatcherQueue, EachDispatcherTakesItsLimitAndDropsTheNextWithALog)
{
    SYodBench bench;
    CLumoDataDispatcher data;
    CLumoNotificationDispatcher notification;
    CExtAppDataDispatcher extApp;
    EXPECT_EQ(data.GetLimit(), 100000);
    EXPECT_EQ(notification.GetLimit(), 10000);
    EXPECT_EQ(extApp.GetLimit(), 5000);

    FillPastLimit(data, [](int32_t i) { return MakePacket(0, static_cast<uint64_t>(i) + 1); });
    EXPECT_EQ(data.GetPendingCount(), 100000u);
    EXPECT_EQ(CountOf(bench.RunLog(), kQueueFull), 1u);

    FillPastLimit(notification, [](int32_t i) { return MakePacket(5000, static_cast<uint64_t>(i) + 1); });
    EXPECT_EQ(notification.GetPendingCount(), 10000u);
    EXPECT_EQ(CountOf(bench.RunLog(), kQueueFull), 2u);

    FillPastLimit(extApp, [](int32_t) {
        auto pMessage = std::make_unique<tagSCommData>();
        pMessage->m_nMessageCode = 99;
        return pMessage;
    });
    EXPECT_EQ(extApp.GetPendingCount(), 5000u);
    EXPECT_EQ(CountOf(bench.RunLog(), kQueueFull), 3u);
    EXPECT_EQ(CountOf(bench.UserLog(), kQueueFull), 3u);
}

TEST(DispatcherQueue, FlushDropsWhatIsPendingAndLogsItsNumberEvenWhenNone)
{
    SYodBench bench;
    CLumoDataDispatcher dispatcher;
    dispatcher.Flush();
    for (int i = 0; i < 3; ++i)
        dispatcher.Enqueue(MakePacket(0, 1));
    dispatcher.Flush();

    EXPECT_EQ(dispatcher.GetPendingCount(), 0u);
    const auto log = bench.RunLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], PendingLine(0));
    EXPECT_EQ(log[1], PendingLine(3));
    // The counter went with the queue: the full limit fits again.
    FillPastLimit(dispatcher, [](int32_t) { return MakePacket(0, 1); });
    // A counter left at 3 would refuse four of the 100001 packets rather than one.
    EXPECT_EQ(CountOf(bench.RunLog(), kQueueFull), 1u);
}

// The thread is held inside the first packet, so the later ones are sure to be still queued when
// the stop comes. Stop must drop them, not work through them.
TEST(DispatcherQueue, StopDropsThePacketsHeldBackByABusyItemAndLogsTheirNumber)
{
    for (int nHeld : {0, 5}) {
        SCOPED_TRACE(nHeld);
        SYodBench bench;
        CTestModel model;
        auto* pScope = model.Make<CExecRecordingItem>(kItemPllMemoryScope);
        CObservedDataDispatcher dispatcher;
        dispatcher.AddMemScopeItem(pScope);
        // The first packet keeps the thread in Execute until the stop is asked for.
        pScope->SetHook([&](CExecRecordingItem&, tagSLumoAcqDataEx& packet) {
            if (packet.m_ullTimeStamp == 1)
                dispatcher.WaitForStopRequest();
        });
        dispatcher.Start();
        dispatcher.Enqueue(MakePacket(kMemScopePacket, 1));
        // Waits until the thread has taken packet 1. Stopping earlier could flush that one too,
        // and the log would then show one more than nHeld.
        ASSERT_TRUE(pScope->WaitForExecutions(1));
        for (int i = 0; i < nHeld; ++i)
            dispatcher.Enqueue(MakePacket(kMemScopePacket, 2 + static_cast<uint64_t>(i)));

        dispatcher.Stop();

        EXPECT_EQ(pScope->Executions().size(), 1u);
        EXPECT_EQ(dispatcher.GetPendingCount(), 0u);
        EXPECT_EQ(bench.RunLog(), std::vector<std::wstring>{PendingLine(nHeld)});
    }
}

// Tries the limit itself, one above and far above. With 620 pending the 120 newest go and stamps 0
// to 499 stay; at 500 nothing is dropped or logged.
TEST(DispatcherQueue, HandshakeFlushKeepsTheFiveHundredOldestInOrder)
{
    for (int nPending : {500, 501, 620}) {
        SCOPED_TRACE(nPending);
        SYodBench bench;
        CTestModel model;
        auto* pScope = model.Make<CExecRecordingItem>(kItemPllMemoryScope);
        CLumoDataDispatcher dispatcher;
        dispatcher.AddMemScopeItem(pScope);
        for (int i = 0; i < nPending; ++i)
            dispatcher.Enqueue(MakePacket(kMemScopePacket, static_cast<uint64_t>(i)));

        dispatcher.FlushDataBufferOnHandshake();

        ASSERT_EQ(dispatcher.GetPendingCount(), 500u);
        if (nPending == 500)
            EXPECT_TRUE(bench.RunLog().empty());
        else
            EXPECT_EQ(bench.RunLog(), std::vector<std::wstring>{platform::Format(
                                          L"Flushing Databuffer in IL - size : %d", nPending - 500)});
        // The counter matches the queue: the thread processes exactly the packets kept, oldest first.
        dispatcher.Start();
        ASSERT_TRUE(pScope->WaitForExecutions(500));
        dispatcher.Stop();
        const auto executions = pScope->Executions();
        ASSERT_EQ(executions.size(), 500u);
        for (size_t i = 0; i < 500; ++i)
            ASSERT_EQ(executions[i].ullTimeStamp, i);
    }
}

// The post methods take the record over by unique_ptr, so with no dispatcher set it has to be
// freed there. The payload adds a second buffer to free.
TEST(AcqControl, PostsWithoutADispatcherFreeTheRecord)
{
    SYodBench bench;
    CAcqControl control;
    control.PostAcqData(MakePacket(0, 1, 1, {1, 2}));
    control.PostNotification(MakePacket(5000, 1));
    auto pMessage = std::make_unique<tagSCommData>();
    pMessage->SetPayload(std::make_unique<uint8_t[]>(8), 8);
    control.PostExtAppMessage(std::move(pMessage));

    // A run that ended: its pointers were cleared before its dispatchers went.
    {
        CDispatcherPair pair;
        control.SetDispatcherPair(&pair);
        // control outlives pair and was given its plain address, so the pointer has to be cleared
        // before the block ends.
        control.SetDispatcherPair(nullptr);
    }
    control.PostAcqData(MakePacket(0, 2, 1, {1, 2}));
    control.PostNotification(MakePacket(5000, 2));
    // Only the ended run's dispatchers reported, with nothing pending; ASan checks the frees.
    EXPECT_EQ(bench.RunLog(), (std::vector<std::wstring>{PendingLine(0), PendingLine(0)}));
}

// Shows that each kind of record lands in its own dispatcher and that Stop empties all three. The
// acquisition packet is dropped, while the notification is still processed and so reaches the
// history.
TEST(AcqControl, PostsReachTheRunsDispatchersAndStopFlushesThem)
{
    SYodBench bench;
    CAcqControl control;
    CDispatcherPair pair;
    CExtAppDataDispatcher extApp;
    control.SetDispatcherPair(&pair);
    control.SetExtAppDispatcher(&extApp);

    control.PostAcqData(MakePacket(kMemScopePacket, 1));
    control.PostNotification(MakePacket(5000, 1));
    control.PostExtAppMessage(std::make_unique<tagSCommData>());
    EXPECT_EQ(pair.GetDataDispatcher()->GetPendingCount(), 1u);
    EXPECT_EQ(pair.GetNotificationDispatcher()->GetPendingCount(), 1u);
    EXPECT_EQ(extApp.GetPendingCount(), 1u);

    control.Stop();   // never started: each dispatcher only flushes, notifications processed

    EXPECT_EQ(pair.GetDataDispatcher()->GetPendingCount(), 0u);
    EXPECT_EQ(pair.GetNotificationDispatcher()->GetPendingCount(), 0u);
    EXPECT_EQ(extApp.GetPendingCount(), 0u);
    // The notification flushed was processed, for an item nobody registered.
    EXPECT_EQ(bench.RunLog(),
              (std::vector<std::wstring>{PendingLine(1), L"Notification dispatcher pending queue size : 1",
                                         L"Notification 5000 ignored: completion (status 0) no item waits for"}));
    EXPECT_EQ(bench.history.Count("AddNotification"), 1u);
    // Locals are destroyed in reverse order, extApp and pair before control, so control must let
    // go of both first.
    control.SetDispatcherPair(nullptr);
    control.SetExtAppDispatcher(nullptr);
}

// Stop waits for the dispatcher thread while that thread may be inside PostAcqData on the same
// control. If Stop held a lock that the post needs, neither could go on. Fifty runs let the stop
// meet the thread at different points.
TEST(AcqControl, StopReturnsWhileADispatcherThreadPostsThroughIt)
{
    SYodBench bench;
    CTestModel model;
    auto* pScope = model.Make<CExecRecordingItem>(kItemPllMemoryScope);
    CAcqControl control;
    // Every packet the item gets makes it post the next one, on the dispatcher's thread.
    pScope->SetHook([&](CExecRecordingItem&, tagSLumoAcqDataEx& packet) {
        control.PostAcqData(MakePacket(kMemScopePacket, packet.m_ullTimeStamp + 1));
    });
    for (int nRun = 0; nRun < 50; ++nRun) {
        SCOPED_TRACE(nRun);
        auto pPair = std::make_unique<CDispatcherPair>();
        pPair->AddMemScopeItem(pScope);
        control.SetDispatcherPair(pPair.get());
        control.Start();
        // The item is shared by all runs and keeps its executions, so counting starts from here.
        // Three more show that the chain of posts is under way.
        const size_t nBefore = pScope->Executions().size();
        control.PostAcqData(MakePacket(kMemScopePacket, 0));
        ASSERT_TRUE(pScope->WaitForExecutions(nBefore + 3));

        // Stop runs on another thread so that a hang shows up as a timeout after 10 seconds and
        // not as a test that never ends.
        auto stopped = std::async(std::launch::async, [&] { control.Stop(); });
        if (stopped.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "Stop did not return";
            std::_Exit(EXIT_FAILURE);   // the stuck threads cannot be joined
        }
        control.SetDispatcherPair(nullptr);
        pPair.reset();
    }
}
