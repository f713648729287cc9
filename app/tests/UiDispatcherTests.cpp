#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QObject>

#include "app/UiDispatcher.h"
#include "app/tests/AppTestSupport.h"

namespace {

using App::CUiDispatcher;
using app_test::RunEventsUntil;
using app_test::SCounted;
using app_test::SpinUntil;

TEST(UiDispatcher, PostsFromAWorkerRunOnTheUiThreadInPostingOrder)
{
    CUiDispatcher dispatcher;
    const std::thread::id ui = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> bOffThread{false};
    std::jthread worker([&] {
        for (int i = 0; i < 200; ++i)
            dispatcher.Post([&, i] {
                if (std::this_thread::get_id() != ui)
                    bOffThread = true;
                std::lock_guard lock(mutex);
                order.push_back(i);
            });
    });
    ASSERT_TRUE(RunEventsUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() == 200;
    }));
    EXPECT_FALSE(bOffThread);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(order[static_cast<size_t>(i)], i);
}

// A stream of posts that refills the queue as fast as it is emptied (a busy acquisition thread)
// must not hold the user-interface thread: its other events, input and painting among them, are
// handled while the stream goes on.
TEST(UiDispatcher, AStreamOfPostsLeavesTheEventLoopItsTurn)
{
    CUiDispatcher dispatcher;
    QObject receiver;   // drops the other event should this test end before it came
    constexpr int kStreamed = 2000;
    int nRun = 0;
    int nRunWhenOtherEventCame = -1;
    std::function<void()> streamed = [&] {
        if (++nRun == 1)
            QMetaObject::invokeMethod(&receiver, [&] { nRunWhenOtherEventCame = nRun; }, Qt::QueuedConnection);
        if (nRun < kStreamed)
            dispatcher.Post(streamed);
    };
    dispatcher.Post(streamed);
    ASSERT_TRUE(RunEventsUntil([&] { return nRunWhenOtherEventCame != -1; }));
    EXPECT_LT(nRunWhenOtherEventCame, kStreamed) << "the other event waited for the whole stream";
    ASSERT_TRUE(RunEventsUntil([&] { return nRun == kStreamed; }));
}

TEST(UiDispatcher, SendFromAWorkerReturnsWhatTheUiThreadComputed)
{
    CUiDispatcher dispatcher;
    const std::thread::id ui = std::this_thread::get_id();
    std::atomic<int> nResult{-1};
    std::jthread worker([&] {
        nResult = dispatcher.Send([ui] { return std::this_thread::get_id() == ui ? 42 : 7; }, 0);
    });
    ASSERT_TRUE(RunEventsUntil([&] { return nResult.load() != -1; }));
    EXPECT_EQ(nResult.load(), 42);
}

TEST(UiDispatcher, SendOnTheUiThreadRunsAtOnce)
{
    CUiDispatcher dispatcher;
    EXPECT_EQ(dispatcher.Send([] { return 5; }, 0), 5);
}

TEST(UiDispatcher, BeginShutdownAnswersAWaitingSendWithItsDefaultAndNeverRunsIt)
{
    CUiDispatcher dispatcher;
    std::atomic<bool> bRan{false};
    std::atomic<int> nResult{-1};
    std::jthread worker([&] {
        nResult = dispatcher.Send([&bRan] {
            bRan = true;
            return 1;
        }, 0);
    });
    // The user-interface thread is busy (not running its events) while the worker waits.
    ASSERT_TRUE(SpinUntil([&] { return dispatcher.WaitingSends() == 1; }));
    dispatcher.BeginShutdown();
    worker.join();
    EXPECT_EQ(nResult.load(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bRan);
    // And every later one too, from any thread.
    std::jthread later([&] { nResult = dispatcher.Send([] { return 1; }, 9); });
    later.join();
    EXPECT_EQ(nResult.load(), 9);
    EXPECT_EQ(dispatcher.Send([] { return 1; }, 8), 8);
}

TEST(UiDispatcher, AStoppedTokenEndsTheWaitWithTheDefault)
{
    CUiDispatcher dispatcher;
    std::stop_source stop;
    std::atomic<int> nResult{-1};
    std::jthread worker([&] { nResult = dispatcher.Send([] { return 1; }, 3, stop.get_token()); });
    ASSERT_TRUE(SpinUntil([&] { return dispatcher.WaitingSends() == 1; }));
    stop.request_stop();
    worker.join();
    EXPECT_EQ(nResult.load(), 3);
    QCoreApplication::processEvents();   // the abandoned function may still run: it owns what it uses
}

TEST(UiDispatcher, DroppedPostsFreeTheirPayloads)
{
    std::atomic<int> nFreed{0};
    std::atomic<int> nRan{0};
    {
        CUiDispatcher dispatcher;
        // Queued before the shut-down: dropped by it.
        dispatcher.Post([&, p = std::make_unique<SCounted>(nFreed)] { ++nRan; });
        dispatcher.BeginShutdown();
        EXPECT_EQ(nFreed.load(), 1);
        // Posted after it: dropped at once.
        dispatcher.Post([&, p = std::make_unique<SCounted>(nFreed)] { ++nRan; });
        EXPECT_EQ(nFreed.load(), 2);
        QCoreApplication::processEvents();
        // Still queued when the dispatcher goes.
    }
    {
        CUiDispatcher dispatcher;
        dispatcher.Post([&, p = std::make_unique<SCounted>(nFreed)] { ++nRan; });
    }
    EXPECT_EQ(nFreed.load(), 3);
    EXPECT_EQ(nRan.load(), 0);
}

TEST(UiDispatcher, AShutdownWhileWorkersSendAndPostLeavesNobodyWaiting)
{
    CUiDispatcher dispatcher;
    std::atomic<int> nFreed{0};
    std::atomic<int> nDone{0};
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < 25; ++i) {
                    dispatcher.Post([p = std::make_unique<SCounted>(nFreed)] {});
                    dispatcher.Send([] { return 1; }, 0);
                }
                ++nDone;
            });
        ASSERT_TRUE(RunEventsUntil([&] { return nFreed.load() > 10; }));
        dispatcher.BeginShutdown();
    }   // the workers are joined here, with the user-interface thread not running its events
    EXPECT_EQ(nDone.load(), 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(nFreed.load(), 100);
}

}  // namespace
