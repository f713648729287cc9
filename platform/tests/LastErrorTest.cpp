/*
 * Checks that the last error is kept per thread: a new thread starts at 0, and what it sets stays
 * invisible to others.
 */
#include <thread>

#include <gtest/gtest.h>

#include "platform/LastError.h"

TEST(LastError, IsKeptPerThread)
{
    platform::SetLastError(1756);
    // Starts at 1 so that the expected 0 must come from the thread.
    uint32_t seenOnOtherThread = 1;
    std::thread other([&] {
        seenOnOtherThread = platform::GetLastError();
        platform::SetLastError(13);
    });
    other.join();
    EXPECT_EQ(seenOnOtherThread, 0u);
    EXPECT_EQ(platform::GetLastError(), 1756u);
    platform::SetLastError(0);
    EXPECT_EQ(platform::GetLastError(), 0u);
}
