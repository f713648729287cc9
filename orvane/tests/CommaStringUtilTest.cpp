#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <string>
#include <vector>

#include "orvane/controls/CommaStringUtil.h"

namespace {

std::vector<int> Parse(const std::wstring& text, int min, int max, int offset)
{
    std::vector<int> numbers = {99};   // whatever was there goes
    EXPECT_EQ(CCommaStringUtil::ParseCommaString(text, numbers, min, max, offset), 1);
    return numbers;
}

}  // namespace

TEST(CommaStringUtil, ReadsNumbersAndRangesAsTyped)
{
    struct Case {
        const wchar_t* text;
        int min;
        int max;
        int offset;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {L" 7-3, 9, 9 ,12", 1, 10, 0, {3, 4, 5, 6, 7, 9}},   // backwards, twice, outside the limit
        {L"-5,2", 0, 10, 0, {2}},                            // a leading hyphen is a sign
        {L"-5,2", 0, 0, 0, {-5, 2}},                         // no limit
        {L"3-15", 1, 10, 1, {2, 3, 4, 5, 6, 7, 8, 9}},       // clipped, then the offset
        {L"5,1-3,2", 0, 0, 0, {5, 1, 2, 3}},                 // first-met order
        {L"-3--1", 0, 0, 0, {-3, -2, -1}},                   // a range of negative numbers
        {L"x,4,a-2,3-b,,6", 0, 0, 0, {4, 6}},                // parts that do not read are skipped
        {L"20-30", 1, 10, 0, {}},                            // a range wholly outside the limit
        {L"", 1, 10, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::wcslen(c.text)) << " [" << c.min << ", " << c.max
                                        << "] - " << c.offset);
        EXPECT_EQ(Parse(c.text, c.min, c.max, c.offset), c.expected);
    }
}

TEST(CommaStringUtil, DropsARangeOfMoreThanAMillionNumbers)
{
    EXPECT_EQ(Parse(L"1-2000000000,5", 0, 0, 0), (std::vector<int>{5}));
    EXPECT_EQ(Parse(L"-2147483648-2147483647,7", INT_MIN, INT_MAX, 0), (std::vector<int>{7}));
    // A wide range clipped by the limit to a few numbers is read.
    EXPECT_EQ(Parse(L"1-2000000000", 1, 3, 0), (std::vector<int>{1, 2, 3}));
    // The whole list is bounded as well: a part that would take it past the bound is dropped,
    // and a number it holds already is still taken as that one.
    const std::vector<int> full = Parse(L"1-999999,1000001-1000002,1000003,7", 0, 0, 0);
    EXPECT_EQ(full.size(), 1000000U);
    EXPECT_EQ(full.back(), 1000003);
    EXPECT_TRUE(Parse(L"1-1000000,1000001", 0, 0, 0).size() == 1000000U);
    EXPECT_TRUE(Parse(L"1-1000001", 0, 0, 0).empty());
}

TEST(CommaStringUtil, WritesRunsAsRangesAndFindsNumbers)
{
    struct Case {
        std::vector<int> numbers;
        int offset;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 5}, 0, L"1-3,5"},
        {{1, 2, 3, 5}, 1, L"2-4,6"},
        {{7}, 0, L"7"},
        {{}, 0, L""},
        {{3, 2, 1}, 0, L"3,2,1"},   // only rising runs are joined
        {{-2, -1, 0, 4, 5}, 0, L"-2-0,4-5"},
    };
    for (const auto& c : cases) {
        std::wstring text = L"old";
        EXPECT_EQ(CCommaStringUtil::GenerateCommaString(c.numbers, text, c.offset), 1);
        EXPECT_EQ(text, c.expected);
    }
    std::wstring text;
    CCommaStringUtil::GenerateCommaString({2, 3, 4, 9, 11, 12}, text, 0);
    EXPECT_EQ(Parse(text, 0, 0, 0), (std::vector<int>{2, 3, 4, 9, 11, 12}));

    EXPECT_TRUE(CCommaStringUtil::IsPresent({4, 8}, 8));
    EXPECT_FALSE(CCommaStringUtil::IsPresent({4, 8}, 5));
    EXPECT_FALSE(CCommaStringUtil::IsPresent({}, 0));
}
