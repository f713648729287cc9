/*
 * Exercises events, a bounded semaphore, WaitAny and a re-entrant critical section, alone and
 * across threads. A successful wait consumes what it waited for: it clears an auto-reset event or
 * takes one count from a semaphore, while a manual-reset event stays set until Reset. A time-out
 * of 0 serves as a probe that does not block but still consumes. In the event tests the waiters
 * answer through a second semaphore, so the main thread continues on an observed effect and not
 * after a guessed delay.
 */
#include "platform/Sync.h"

#include <atomic>
#include <gtest/gtest.h>
#include <chrono>
#include <unistd.h>
#include <string>
#include <fstream>
#include <thread>
#include <vector>

using namespace platform;

namespace {
constexpr uint32_t kGenerous = 10000;   // ms; only reached when something is broken
}

TEST(Event, AutoResetReleasesExactlyOneWaiterPerSet)
{
    Event event(Event::ResetMode::Auto);
    Semaphore woke(0, 100);
    std::atomic<int> released{0};
    // Declared last, so the threads are joined before the event, the semaphore and the counter
    // they use are destroyed.
    std::vector<std::jthread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(kGenerous)) {
                // Counted before the semaphore is released, so the main thread sees the new value
                // once its wait succeeds.
                ++released;
                woke.Release();
            }
        });

    event.Set();
    // Waiting for an answer between two Sets is necessary: a second Set on an event that is still
    // set adds nothing, and one waiter would stay asleep.
    ASSERT_TRUE(woke.Wait(kGenerous));
    EXPECT_FALSE(event.IsSet()) << "an auto-reset event resets when it releases a waiter";
    event.Set();
    ASSERT_TRUE(woke.Wait(kGenerous));
    // Two Sets, two of the four waiters. The loop below frees the other two.
    EXPECT_EQ(released.load(), 2);
    for (int i = 0; i < 2; ++i) {
        event.Set();
        ASSERT_TRUE(woke.Wait(kGenerous));
    }
    EXPECT_EQ(released.load(), 4);
}

TEST(Event, AutoResetSetTwiceWithoutWaiterKeepsOneSignal)
{
    Event event;
    event.Set();
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ManualResetReleasesAllWaitersUntilReset)
{
    Event event(Event::ResetMode::Manual);
    Semaphore woke(0, 100);
    std::vector<std::jthread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(kGenerous))
                woke.Release();
        });
    // One Set is enough for three waiters, including a thread that reaches its wait later, because
    // the event stays set.
    event.Set();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(woke.Wait(kGenerous));
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Semaphore, ReleasePastMaximumFailsAndChangesNothing)
{
    Semaphore s(1, 3);
    long previous = -1;
    // 1 + 2 reaches the maximum of 3 exactly. The next release would make 4, so it is refused and
    // leaves previous at the -1 put there beforehand.
    EXPECT_TRUE(s.Release(2, &previous));
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(s.Count(), 3);
    previous = -1;
    EXPECT_FALSE(s.Release(1, &previous));
    EXPECT_EQ(previous, -1);
    EXPECT_EQ(s.Count(), 3);
    // Releasing zero counts as a failure, although the count would stay in range.
    EXPECT_FALSE(s.Release(0));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(s.Wait(0));
    EXPECT_FALSE(s.Wait(0));
}

TEST(Semaphore, CountsAcrossThreads)
{
    // The maximum lies above the 2000 releases, so they succeed even if the consumer has not taken
    // anything yet.
    Semaphore s(0, 5000);
    constexpr int kItems = 2000;
    std::atomic<int> taken{0};
    std::jthread consumer([&] {
        for (int i = 0; i < kItems; ++i)
            if (s.Wait(kGenerous))
                ++taken;
    });
    for (int i = 0; i < kItems; ++i)
        ASSERT_TRUE(s.Release());
    consumer.join();
    EXPECT_EQ(taken.load(), kItems);
    EXPECT_EQ(s.Count(), 0);
}

TEST(WaitAny, ReturnsFirstListedSignalledObjectAndConsumesOnlyIt)
{
    Event a, b;
    Semaphore c(0, 10);
    b.Set();
    c.Release(2);
    // Both b and c are signalled; b stands earlier in the list, so its index 1 is returned and c
    // keeps its count of 2.
    EXPECT_EQ(WaitAny({&a, &b, &c}, 0), 1);
    EXPECT_FALSE(b.IsSet());
    EXPECT_EQ(c.Count(), 2);
    // The first call reset b, so the same list now gives c at index 2 and takes one of its two
    // counts.
    EXPECT_EQ(WaitAny({&a, &b, &c}, 0), 2);
    EXPECT_EQ(c.Count(), 1);
}

TEST(WaitAny, TimesOutWhenNothingIsSignalled)
{
    Event a;
    Semaphore b(0, 1);
    EXPECT_EQ(WaitAny({&a, &b}, 0), kWaitTimeout);
    EXPECT_EQ(WaitAny({&a, &b}, 20), kWaitTimeout);
}

namespace {

// The scheduler state of a thread of this process ('R' running, 'S' asleep in the kernel, ...).
char ThreadState(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The thread name stands in parentheses and may itself contain spaces or ')', so the last ')'
    // is the one to search for. In "7 (a) b) S 1" the state is two characters after it. An
    // unreadable file gives empty text and thus '?'.
    const size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
}

}  // namespace

TEST(WaitAny, WakesWhenAnotherThreadSignals)
{
    Event stop(Event::ResetMode::Manual);
    Semaphore work(0, 10);
    std::atomic<pid_t> waiter{0};
    std::atomic<bool> released{false};
    std::jthread signaller([&] {
        // Signals only once the waiter sleeps in the kernel, that is inside WaitAny.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The id is 0 until the waiter has stored it. After the deadline the semaphore is released
        // anyway, so the waiter is not left waiting on this thread.
        while ((waiter.load() == 0 || ThreadState(waiter.load()) != 'S') && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Set before the release, so a WaitAny ended by that release finds it true.
        released = true;
        work.Release();
    });
    waiter = static_cast<pid_t>(::gettid());
    EXPECT_EQ(WaitAny({&stop, &work}, kGenerous), 1);
    EXPECT_TRUE(released.load()) << "WaitAny returned before the semaphore was released";
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CriticalSection cs;
    // A plain int on purpose: the critical section is its sole protection, so lost increments
    // would show in the total.
    int counter = 0;
    {
        CriticalSection::Lock outer(cs);
        CriticalSection::Lock inner(cs);   // the owner may enter again
        ++counter;
    }
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CriticalSection::Lock lock(cs);
                ++counter;
            }
        });
    // Destroying the jthreads joins them, which makes the read below well defined. The total is 1
    // + 4 * 10000 = 40001.
    threads.clear();
    EXPECT_EQ(counter, 40001);
}
