/*
 * Checks how unit strings multiply and split, running a table of operand pairs through
 * MultiplyUnits and one unit through the splitter, whose lists may already hold factors.
 */
#include <gtest/gtest.h>

#include "kzo/model/KzoUtility.h"

TEST(KzoUtilityUnits, MultiplyUnitsCancelsFactorsOnceAndJoinsTheRest)
{
    struct Case { const wchar_t* a; const wchar_t* b; const wchar_t* product; };
    // In V/s times A/s nothing cancels, so the numerators V and A and the denominators s and s are
    // joined as V*A/s*s. In m*m times /m one m cancels and the other stays.
    const Case cases[] = {
        {L"V", L"A", L"V*A"},
        {L"m/s", L"s", L"m"},
        {L"1/s", L"s", L"1"},
        {L"", L"/s", L"/s"},
        {L"V", L"", L"V"},
        {L"m*m", L"/m", L"m"},
        {L"", L"", L""},
        {L"s", L"1/s", L"1"},
        {L"V/s", L"A/s", L"V*A/s*s"},
        {L"m", L"m", L"m*m"},
        {L"/s", L"s", L""},
        {L"V**A", L"", L"V*A"},
        // Factors are compared as written: a space makes another factor.
        {L"m ", L"/m", L"m /m"},
        // Only the first "/" splits; a later one stays inside a denominator factor.
        {L"m/s/s", L"s", L"m*s/s/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.a << "\" * \"" << c.b << "\"");
        EXPECT_EQ(CKzoUtility::MultiplyUnits(c.a, c.b), c.product);
    }
}

TEST(KzoUtilityUnits, SplitAppendsToBothLists)
{
    std::vector<std::wstring> numerator{L"kg"};
    std::vector<std::wstring> denominator;
    CKzoUtility::SplitNumeratorAndDemoniator(numerator, denominator, L"m*m/s*s");
    EXPECT_EQ(numerator, (std::vector<std::wstring>{L"kg", L"m", L"m"}));
    EXPECT_EQ(denominator, (std::vector<std::wstring>{L"s", L"s"}));
}
