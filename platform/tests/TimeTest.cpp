/*
 * Checks the conversions between FILETIME ticks, SYSTEMTIME calendar fields and SystemClock times,
 * and also the tick counter, the month names and the settable local clock. Round trips turn fields
 * into ticks and back, so a wrong step shows up as a changed field. Only the last test replaces
 * the clock, and it puts the real one back before it ends.
 */
#include "platform/Time.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;

TEST(FileTime, EpochsAndRoundTrip)
{
    // 1970-01-01 is 116444736000000000 ticks after 1601-01-01.
    const FILETIME unix = ToFileTime(SystemClock::time_point{});
    EXPECT_EQ(FileTimeTicks(unix), 116444736000000000ULL);

    SYSTEMTIME st{};
    st.wYear = 2026;
    st.wMonth = 12;
    st.wDay = 15;
    st.wHour = 3;
    st.wMinute = 54;
    st.wSecond = 42;
    st.wMilliseconds = 123;
    const FILETIME ft = SystemTimeToFileTime(st);
    const SYSTEMTIME back = FileTimeToSystemTime(ft);
    EXPECT_EQ(back.wYear, 2026);
    EXPECT_EQ(back.wMonth, 12);
    EXPECT_EQ(back.wDay, 15);
    EXPECT_EQ(back.wHour, 3);
    EXPECT_EQ(back.wMinute, 54);
    EXPECT_EQ(back.wSecond, 42);
    EXPECT_EQ(back.wMilliseconds, 123);
    EXPECT_EQ(back.wDayOfWeek, 2);   // a Tuesday

    // Splitting the ticks into two 32-bit halves and joining them again must give the same
    // instant.
    EXPECT_EQ(FromFileTime(ft), FromFileTime(FileTimeFromTicks(FileTimeTicks(ft))));
}

// This time is 500 ms before the epoch. Rounding toward zero would give second 0 with negative
// milliseconds; rounding down gives second 59 plus 500 ms.
TEST(FileTime, BeforeUnixEpochKeepsMilliseconds)
{
    SYSTEMTIME st{};
    st.wYear = 1969;
    st.wMonth = 12;
    st.wDay = 31;
    st.wHour = 23;
    st.wMinute = 59;
    st.wSecond = 59;
    st.wMilliseconds = 500;
    const SYSTEMTIME back = FileTimeToSystemTime(SystemTimeToFileTime(st));
    EXPECT_EQ(back.wYear, 1969);
    EXPECT_EQ(back.wSecond, 59);
    EXPECT_EQ(back.wMilliseconds, 500);
}

TEST(FileTime, LocalTimeRoundTrip)
{
    const FILETIME now = FileTimeNow();
    const SYSTEMTIME local = FileTimeToLocalSystemTime(now);
    const FILETIME back = LocalSystemTimeToFileTime(local);
    // Local calendar fields keep milliseconds only.
    EXPECT_EQ(FileTimeTicks(back) / 10000, FileTimeTicks(now) / 10000);
}

TEST(TickCount, AdvancesMonotonically)
{
    const uint32_t a = TickCount();
    const uint32_t b = TickCount();
    // If a is 4294967295 and b is 4, the unsigned difference is 5. A step backwards would give a
    // huge number and fail.
    EXPECT_LE(uint32_t(b - a), 1000u);   // wrapping difference
}

TEST(MonthAbbreviation, EnglishWhateverTheLocale)
{
    EXPECT_STREQ(MonthAbbreviation(1), L"Jan");
    EXPECT_STREQ(MonthAbbreviation(12), L"Dec");
    EXPECT_STREQ(MonthAbbreviation(0), L"");
    EXPECT_STREQ(MonthAbbreviation(13), L"");
}

TEST(FileTime, TimesOutsideTheFileTimeRangeGiveZero)
{
    struct Case { WORD year; bool inRange; };
    const Case cases[] = {{1600, false}, {1601, true}, {30828, true}, {30829, false}, {65535, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        SYSTEMTIME st{};
        st.wYear = c.year;
        st.wMonth = 1;
        // Midnight on 1 January 1601 is tick 0, which would look like the failure result; the
        // second day is 864000000000 ticks.
        st.wDay = 2;
        const FILETIME ft = SystemTimeToFileTime(st);
        const bool zero = ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0;
        EXPECT_EQ(!zero, c.inRange);
        if (c.inRange) {
            EXPECT_EQ(FileTimeToSystemTime(ft).wYear, c.year);
        }
    }
}

TEST(LocalTime, AnswersTheTimeSetForTestingUntilCleared)
{
    SYSTEMTIME set;
    set.wYear = 2024;
    set.wMonth = 3;
    set.wDayOfWeek = 2;
    set.wDay = 5;
    set.wHour = 14;
    set.wMinute = 3;
    set.wSecond = 7;
    set.wMilliseconds = 45;
    SetLocalTimeForTesting(set);
    EXPECT_EQ(LocalTime(), set);
    EXPECT_EQ(LocalTime(), set);   // a set clock stands still

    SetLocalTimeForTesting(std::nullopt);
    // LocalTime keeps whole milliseconds, so both bounds are cut to milliseconds too; otherwise
    // the reading could fall just below before.
    const uint64_t before = FileTimeTicks(FileTimeNow()) / 10000;
    const SYSTEMTIME real = LocalTime();
    const uint64_t after = FileTimeTicks(FileTimeNow()) / 10000;
    const uint64_t read = FileTimeTicks(LocalSystemTimeToFileTime(real)) / 10000;
    EXPECT_LE(before, read);
    EXPECT_LE(read, after);
}
