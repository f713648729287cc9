/*
 * Pins the arithmetic of the in-place corrections: the truncating integer sums, the start and
 * direction of the drift tracker, and the inputs that must change nothing. Each test corrects its
 * own data, through Correct or directly, then compares the values or the returned pointer.
 * Corrected values still contain the average passed in, since the caller is to subtract it
 * afterwards.
 */
#include "wavix/SignalDisplayProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace wavix {
namespace {

double* Correct(std::vector<double>& v, int type, float average, float timeConstant = 5.0f, BOOL reverse = FALSE)
{
    return CSignalDisplayProcessor::LineCorrect(static_cast<int>(v.size()), FALSE, type, v.data(), average,
                                                timeConstant, reverse, 0);
}

TEST(SignalDisplayProcessor, LineSumsTruncateTowardZeroAfterEveryAddition)
{
    // Exact sums would give no slope; truncating each partial sum of x * v leaves Sxy = 1,
    // over Sxx = 20, and the integer total 0 makes the offset -average.
    std::vector<double> v(4, 0.5);
    // The sums of x * v go from -1.5 to -1, -1.5 to -1, -0.5 to 0 and 1.5 to 1.
    EXPECT_EQ(Correct(v, CSignalDisplayProcessor::kTypeLine, 0.5f), v.data());
    const float slope = 1.0f / 20.0f;
    const int xs[] = {-3, -1, 1, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], 0.5 - static_cast<double>(slope * static_cast<float>(xs[i]) + -0.5f)) << i;
}

// The only x is 0, so Sxx is 0, and the offset 5 - 5 is 0 as well.
TEST(SignalDisplayProcessor, SingleValueHasNoSlope)
{
    std::vector<double> v{5.0};
    Correct(v, CSignalDisplayProcessor::kTypeLine, 5.0f);
    EXPECT_EQ(v[0], 5.0);
}

TEST(SignalDisplayProcessor, DriftTrackerRunsBackwardWhenReversed)
{
    std::vector<double> forward(64);
    for (size_t i = 0; i < forward.size(); ++i)
        forward[i] = std::sin(0.3 * static_cast<double>(i)) * 40.0 + static_cast<double>(i);
    std::vector<double> backward(forward.rbegin(), forward.rend());

    Correct(forward, CSignalDisplayProcessor::kTypeDrift, 30.0f, 10.0f, FALSE);
    Correct(backward, CSignalDisplayProcessor::kTypeDrift, 30.0f, 10.0f, TRUE);
    // The tracker does the same steps in both runs, but the integer sum goes in storage order and
    // may truncate differently. Cutting the offset to a whole number hides that unless it crosses
    // an integer.
    EXPECT_EQ(forward, std::vector<double>(backward.rbegin(), backward.rend()));
}

TEST(SignalDisplayProcessor, DriftTrackerStartsAtTheMeanOfTheFirstFourValues)
{
    // A slow tracker (time constant 10 times the length) stays near its start of 4, so each
    // value keeps its difference from 4; the integer mean of those (2) less the caller's
    // average (6) is then added back.
    std::vector<double> v{3, 5, 4, 4, 14};
    Correct(v, CSignalDisplayProcessor::kTypeDrift, 6.0f, 1000.0f, FALSE);
    // The differences are about -1, 1.02, 0, 0 and 10. Their truncated sum 9 over 5, less 6, is
    // -4.2, cut to -4, so 4 is added to each.
    const double expected[] = {3, 5, 4, 4, 14};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(v[i], expected[i], 0.05) << i;
}

TEST(SignalDisplayProcessor, OtherTypesLeaveTheValuesAlone)
{
    for (int type : {0, 1, 4, 99}) {
        SCOPED_TRACE(type);
        std::vector<double> v{1.5, -2, 7};
        EXPECT_EQ(CSignalDisplayProcessor::LineCorrect(3, TRUE, type, v.data(), 1.0f, 5.0f, TRUE, 4), v.data());
        EXPECT_EQ(v, (std::vector<double>{1.5, -2, 7}));
    }
}

TEST(SignalDisplayProcessor, HugeAndNonFiniteValuesAreCorrectedWithoutFault)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int type : {CSignalDisplayProcessor::kTypeLine, CSignalDisplayProcessor::kTypeDrift}) {
        SCOPED_TRACE(type);
        std::vector<double> v{1e300, -1e300, 3e19, -9.3e18, nan, inf, 5, -inf};
        // Only the pointer is compared, because NaN and infinity stay in the data and spread
        // through it.
        EXPECT_EQ(Correct(v, type, 0.0f), v.data());
        // 1e19 lies above 2^63, so the first sum wraps to 1e19 - 2^64, about -8.4e18.
        std::vector<double> big{1e19, 1e19, 1e19, 1e19, 1e19};
        EXPECT_EQ(Correct(big, type, 1e19f), big.data());
    }
    EXPECT_EQ(CSignalDisplayProcessor::LineCorrect(0, FALSE, 2, nullptr, 0.0f, 1.0f, FALSE, 0), nullptr);
    double one = 1.0;
    CSignalDisplayProcessor::LineCorrect(-4, FALSE, 2, &one, 0.0f, 1.0f, FALSE, 0);
    EXPECT_EQ(one, 1.0);
}

TEST(SignalDisplayProcessor, AverageIsTheMeanOrZeroWithoutValues)
{
    const CSignalDisplayProcessor processor;
    const double values[] = {1, 2, 3, 4};
    EXPECT_EQ(processor.GetAverage(values, 4), 2.5);
    EXPECT_EQ(processor.GetAverage(values, 0), 0.0);
    EXPECT_EQ(processor.GetAverage(values, -1), 0.0);
    EXPECT_EQ(processor.GetAverage(nullptr, 3), 0.0);
}

}   // namespace
}   // namespace wavix
