// The configuration lock holds back what must not run under it until its outermost holder left.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "hix/link/ConfigSection.h"

namespace {

TEST(ConfigSection, AnActionGivenUnderTheLockRunsOnlyWhenTheOutermostHoldEnds)
{
    CConfigSection section;
    std::vector<int> order;
    {
        std::lock_guard outer(section);
        {
            std::lock_guard inner(section);
            section.RunAfterRelease([&] { order.push_back(1); });
            section.RunAfterRelease([&] { order.push_back(2); });
        }
        EXPECT_TRUE(order.empty());
        EXPECT_TRUE(section.IsHeldByCaller());
        order.push_back(0);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(section.IsHeldByCaller());
}

TEST(ConfigSection, WithoutTheLockAnActionRunsAtOnce)
{
    CConfigSection section;
    int nRuns = 0;
    section.RunAfterRelease([&] { ++nRuns; });
    EXPECT_EQ(nRuns, 1);
    // Held by another thread is not held by the caller.
    std::promise<void> held;
    std::promise<void> done;
    std::thread holder([&] {
        std::lock_guard lock(section);
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    section.RunAfterRelease([&] { ++nRuns; });
    EXPECT_EQ(nRuns, 2);
    done.set_value();
    holder.join();
}

TEST(ConfigSection, AHeldBackActionMayTakeTheLockAndWaitForAnotherThreadThatTakesIt)
{
    CConfigSection section;
    bool bOtherTookIt = false;
    {
        std::lock_guard lock(section);
        section.RunAfterRelease([&] {
            // As a waiting post: the answer comes from a thread that configures first.
            std::async(std::launch::async, [&] {
                std::lock_guard other(section);
                bOtherTookIt = true;
            }).wait();
            std::lock_guard again(section);
        });
    }
    EXPECT_TRUE(bOtherTookIt);
    EXPECT_TRUE(section.try_lock());
    section.unlock();
}

}  // namespace
