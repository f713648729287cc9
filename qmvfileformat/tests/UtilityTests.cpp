/*
 * Checks the helpers of CUtility and the qmv tick functions against fixed expected results, with
 * related helpers grouped in one test. Several tests walk a table or list of inputs that share a
 * rule, so a new edge case is one more entry there. The tests share no state and can run in any
 * order.
 */
#include "qmvfileformat/Utility.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/Time.h"

namespace {

TEST(Utility, SecondsToStringUsesTheShortestForm)
{
    struct Case {
        int seconds;
        const wchar_t* text;
    };
    // 3725 s is 1 h, 2 min and 5 s, while 125 s has no hour and drops that field. A negative count
    // is not clamped: -5 keeps its sign inside the seconds field.
    const Case cases[] = {{3725, L"1:02:05"}, {125, L"2:05"}, {5, L"0:05"}, {0, L"0:00"}, {-5, L"0:-5"}, {36000, L"10:00:00"}};
    CUtility utility;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        std::wstring text;
        utility.SecondsToString(c.seconds, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(Utility, TimeAndDateTextsHaveTwoDigitFields)
{
    CUtility utility;
    std::wstring time;
    std::wstring date;
    utility.GetTime(time);
    utility.GetDate(date);
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], L':');
    EXPECT_EQ(time[5], L':');
    ASSERT_EQ(date.size(), 8u);
    EXPECT_EQ(date[2], L'/');
    EXPECT_EQ(date[5], L'/');
}

TEST(Utility, RemoveInvalidCharsKeepsTheRestInOrder)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* cleaned;
    };
    const Case cases[] = {{L"a:b/c*d", L"abcd"}, {L"plain name.wz4", L"plain name.wz4"}, {L"", L""},
                          {L"\\/:*?\"<>|", L""}, {L"x<1>|y?\"z\"", L"x1yz"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::wstring text = c.text;
        CUtility::RemoveInvalidChars(text);
        EXPECT_EQ(text, c.cleaned);
    }
}

TEST(Utility, IsPowerOf2)
{
    CUtility utility;
    for (const int n : {1, 2, 1024, 1 << 30})
        EXPECT_TRUE(utility.IsPowerOf2(n)) << n;
    // 0 has no bit set and INT_MIN has exactly one, so a bare single-bit test would accept both.
    for (const int n : {0, 6, -2, -1024, INT_MIN, INT_MAX})
        EXPECT_FALSE(utility.IsPowerOf2(n)) << n;
}

TEST(Utility, DacIndexConversions)
{
    CUtility utility;
    const int pairs[5][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}};
    for (int index = 0; index < 5; ++index) {
        int first = -1;
        int second = -1;
        utility.FillDacMux(index, first, second);
        EXPECT_EQ(first, pairs[index][0]);
        EXPECT_EQ(second, pairs[index][1]);
        // The reverse lookup takes the pair in swapped order: index 2 fills 0 and 2, and is found
        // again with (2, 0).
        EXPECT_EQ(utility.ReturnComboIndex(second, first), index);
    }
    int first = 7;
    int second = 8;
    // An index outside 0 to 4 must leave both outputs alone; 7 and 8 occur in no pair, so a write
    // would show.
    utility.FillDacMux(5, first, second);
    utility.FillDacMux(-1, first, second);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 8);
    EXPECT_EQ(utility.ReturnComboIndex(1, 1), 3);
    // The two lookups number the same pair differently, 3 against 4, so they are not
    // interchangeable. An unknown pair gives 0, the same as a real index 0.
    EXPECT_EQ(CUtility::ReturnDacIndex(1, 1), 4);
    EXPECT_EQ(utility.ReturnComboIndex(0, 5), 0);
    EXPECT_EQ(CUtility::ReturnDacIndex(0, 5), 0);
}

TEST(Utility, ElapsedSecondsBridgeAWrapOfTheTickCounter)
{
    // 2100 ms count as 2 s; the rest is dropped.
    EXPECT_EQ(qmv::SecondsBetween(1000, 3100), 2);
    EXPECT_EQ(qmv::SecondsBetween(qmv::TickToStart(0xFFFFFF00u), 0x00000F00u), 4);   // 0x1000 ms across the wrap
    EXPECT_EQ(qmv::TickToStart(0xFFFFFFFFu), 0x7FFFFFFF);
    EXPECT_GE(qmv::TickToStart(0x80000000u), 0);
}

TEST(Utility, RealTimeElapsedHandsOutAStartThatCountsFromNow)
{
    CUtility utility;
    const int start = utility.RealTimeElapsed(-1);
    EXPECT_GE(start, 0);
    EXPECT_GE(utility.RealTimeElapsed(start), 0);
}

TEST(Utility, FileTimeDifferenceInSeconds)
{
    // FILETIME counts units of 100 ns, so the gap of 30,000,000 units is 3 s.
    const FILETIME later = platform::FileTimeFromTicks(50'000'000);
    const FILETIME earlier = platform::FileTimeFromTicks(20'000'000);
    EXPECT_FLOAT_EQ(CUtility::FileTimeDifference(later, earlier), 3.0f);
    EXPECT_FLOAT_EQ(CUtility::FileTimeDifference(earlier, later), -3.0f);
}

TEST(Utility, DirectoryExists)
{
    const auto folder = std::filesystem::temp_directory_path();
    EXPECT_TRUE(CUtility::DirectoryExists(folder.wstring().c_str()));
    EXPECT_FALSE(CUtility::DirectoryExists(L"/nonexistent/folder"));
    EXPECT_FALSE(CUtility::DirectoryExists(L""));
    EXPECT_FALSE(CUtility::DirectoryExists(nullptr));
}

}  // namespace
