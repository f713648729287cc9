/*
 * Checks that CWindowMailbox keeps at most one delivery outstanding while producers go on changing
 * the waiting value, and that counted pages held in it are released. A Put that returns true means
 * a delivery has to be posted; until the next Take, further Puts return false and only alter what
 * waits. The reference tests pass SCounted objects through CCountedRef and read their counts
 * afterwards, first on one thread and then with four producers against one taker.
 */
#include "orvane/foundation/WindowMailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace window_mailbox_test {

// A counted object that records its releases.
struct SCounted {
    void AddRef() { ++refs; }
    void Release() { --refs; }
    std::atomic<int> refs{0};
};

struct SMail {
    CCountedRef<SCounted> page;
    int lines = 0;
};

// Adopt takes over the reference counted here instead of adding its own, so an object held by one
// returned handle reads 1.
CCountedRef<SCounted> Referenced(SCounted& object)
{
    object.AddRef();
    return CCountedRef<SCounted>::Adopt(&object);
}

}  // namespace window_mailbox_test

using namespace window_mailbox_test;

TEST(WindowMailbox, OneDeliveryIsPostedWhileNoneIsPendingAndTheTakeClearsIt)
{
    CWindowMailbox<int> box;
    EXPECT_EQ(box.GetMostPendingDeliveries(), 0);
    EXPECT_TRUE(box.Put(1));
    EXPECT_FALSE(box.Put(2));
    EXPECT_EQ(box.GetPendingDeliveries(), 1);
    EXPECT_EQ(box.Take(), 2) << "only the newest value";
    EXPECT_EQ(box.GetPendingDeliveries(), 0);
    EXPECT_TRUE(box.Put(3)) << "a put after the take posts again";
    EXPECT_EQ(box.GetMostPendingDeliveries(), 1);
}

TEST(WindowMailbox, ANewerPageReleasesTheUntakenOneAndMergesKeepTheMarks)
{
    SCounted first;
    SCounted second;
    CWindowMailbox<SMail> box;
    // std::exchange hands the former page out of the callable as its result, so its reference is
    // not dropped inside the callable.
    EXPECT_TRUE(box.Put([&](SMail& waiting) { return std::exchange(waiting.page, Referenced(first)); }));
    EXPECT_FALSE(box.Put([](SMail& waiting) { ++waiting.lines; }));
    EXPECT_FALSE(box.Put([&](SMail& waiting) { return std::exchange(waiting.page, Referenced(second)); }));
    EXPECT_EQ(first.refs, 0) << "the replaced page's reference is dropped";
    EXPECT_EQ(second.refs, 1);

    SMail taken = box.Take();
    EXPECT_EQ(taken.page.Get(), &second);
    EXPECT_EQ(taken.lines, 1);
    EXPECT_EQ(second.refs, 1) << "the taker owns the reference now";
    taken.page.Reset();
    EXPECT_EQ(second.refs, 0);
}

TEST(WindowMailbox, APageLeftUntakenIsReleasedWithTheMailbox)
{
    SCounted page;
    {
        CWindowMailbox<SMail> box;
        box.Put([&](SMail& waiting) { return std::exchange(waiting.page, Referenced(page)); });
        EXPECT_EQ(page.refs, 1);
    }
    EXPECT_EQ(page.refs, 0);
}

TEST(WindowMailbox, PutsFromManyThreadsPostOnceBetweenTakesAndEveryReferenceComesBack)
{
    constexpr int kThreads = 4;
    constexpr int kPuts = 2000;
    std::vector<SCounted> pages(kThreads);
    CWindowMailbox<SMail> box;
    std::atomic<int> posts{0};
    std::atomic<int> running{kThreads};
    {
        std::vector<std::jthread> producers;
        for (int t = 0; t < kThreads; ++t)
            producers.emplace_back([&, t] {
                for (int i = 0; i < kPuts; ++i) {
                    const bool post = (i % 2 == 0)
                        ? box.Put([&](SMail& waiting) { return std::exchange(waiting.page, Referenced(pages[t])); })
                        : box.Put([](SMail& waiting) { ++waiting.lines; });
                    if (post)
                        ++posts;
                }
                // Lowered after the producer's last Put: once the loop below reads 0 and then
                // finds nothing pending, no further post can arrive.
                --running;
            });
        // The window's side: take whenever something was posted, never waiting for a producer.
        int takes = 0;
        while (running.load() > 0 || box.GetPendingDeliveries() != 0) {
            if (box.GetPendingDeliveries() != 0) {
                box.Take();
                ++takes;
            } else {
                std::this_thread::yield();
            }
        }
        // A second post needs a take in between, so posts can lead takes by one at most.
        EXPECT_LE(posts.load(), takes + 1);
    }
    // The unused result is destroyed at once and releases a page it may still carry, so the counts
    // below must be 0.
    box.Take();
    EXPECT_EQ(box.GetMostPendingDeliveries(), 1);
    for (const SCounted& page : pages)
        EXPECT_EQ(page.refs, 0);
}
