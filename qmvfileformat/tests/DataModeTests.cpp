/*
 * Exercises CUtility::CalculateDataMode, which turns one point of a spectrum into a displayed
 * value: raw, smoothed, differentiated, integrated or as a density of states. Header builds the
 * scales and offsets, and Calculate passes them on with a vector and its length. The filter modes
 * weigh a window of 2 x order + 3 points that starts at the index, with integer weights over 1024,
 * so many expected values are such fractions. The integral overwrites the array it is given, so a
 * test needs fresh data after it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "qmvfileformat/Utility.h"

namespace {

// Mode numbers in the form the function takes them, as plain integers; a number outside this range
// is treated like kRaw.
enum { kRaw = 0, kSmoothed = 1, kDerivative = 2, kCurvature = 3, kIntegral = 4, kDensityOfStates = 5 };

// A raw value v is shown as v x zScale + zOffset, and index i lies at x = i x xScale + xOffset.
// With scales of 1 and offsets of 0 the results are in raw units.
tagSPage Header(float xScale, float zScale, float zOffset, float xOffset = 0.0f)
{
    tagSPage page;
    page.fXScale = xScale;
    page.fZScale = zScale;
    page.fZOffset = zOffset;
    page.fXOffset = xOffset;
    return page;
}

float Calculate(std::vector<float>& data, int mode, int order, const tagSPage& page, int index, int isFloat = 1,
                float threshold = 0.0f)
{
    // The vector is passed by reference and not const because the integral mode writes its running
    // sums into it. A new CUtility per call keeps one calculation from affecting the next.
    return CUtility().CalculateDataMode(data.data(), mode, order, static_cast<int>(data.size()), page, index,
                                        isFloat, nullptr, threshold);
}

TEST(DataMode, SmoothingReportsTheWindowStartingAtTheIndex)
{
    std::vector<float> data = {1, 2, 3, 4, 5, 6};
    // Order 1 gives a window of 5 points, here 1 to 5 with mean 3. The weights add up to 1023
    // instead of 1024, hence 1023 x 3 = 3069.
    EXPECT_FLOAT_EQ(Calculate(data, kSmoothed, 1, Header(1, 1, 0), 0), 3069.0f / 1024);
    EXPECT_FLOAT_EQ(Calculate(data, kSmoothed, 1, Header(1, 2, 1), 0), 2 * (3069.0f / 1024) + 1);

    // Too short for the window (n - w = 0), and a window running past the end: the point itself.
    std::vector<float> five = {1, 2, 3, 4, 5};
    EXPECT_FLOAT_EQ(Calculate(five, kSmoothed, 1, Header(1, 1, 0), 0), 1.0f);
    EXPECT_FLOAT_EQ(Calculate(five, kSmoothed, 1, Header(1, 2, 1), 0), 3.0f);
    EXPECT_FLOAT_EQ(Calculate(data, kSmoothed, 1, Header(1, 1, 0), 2), 3.0f);   // index n - w + 1
    EXPECT_FLOAT_EQ(Calculate(data, kSmoothed, 0, Header(1, 1, 0), 3), 1023.0f * 5 / 1024);   // n - w
}

TEST(DataMode, FirstDerivativeOfFloatAndIntegerWords)
{
    std::vector<float> data = {0, 1, 4, 9};
    // Order 0 spans three points: 512 x (4 - 0) / 1024 = 2, and dividing by the x step of 0.5
    // gives 4.
    EXPECT_FLOAT_EQ(Calculate(data, kDerivative, 0, Header(0.5f, 1, 0), 0), 4.0f);

    std::vector<float> words;
    for (const int32_t v : {0, 1, 4, 9})
        words.push_back(std::bit_cast<float>(v));
    // The array now holds the bit patterns of integers. The isFloat argument of 0 makes the
    // function read them as 32-bit integers, so the result must equal the float case.
    EXPECT_FLOAT_EQ(Calculate(words, kDerivative, 0, Header(0.5f, 1, 0), 0, 0), 4.0f);

    // Without an x step the sum 512 x 4 stays unscaled.
    EXPECT_FLOAT_EQ(Calculate(data, kDerivative, 0, Header(0, 1, 0), 0), 2048.0f);
}

TEST(DataMode, CurvatureIsHalfTheSecondDerivativeAndNeedsAnOrder)
{
    std::vector<float> squares = {0, 1, 4, 9, 16, 25};
    // (-43 x 0 + 683 x 1 - 1280 x 4 + 683 x 9 - 43 x 16) / 1024: about 1 for x^2.
    EXPECT_FLOAT_EQ(Calculate(squares, kCurvature, 1, Header(1, 1, 0), 0), 1022.0f / 1024);
    // Doubling the x step divides a second derivative by four, so the divisor grows from 1024 to
    // 4096.
    EXPECT_FLOAT_EQ(Calculate(squares, kCurvature, 1, Header(2, 1, 0), 0), 1022.0f / 4096);
    EXPECT_FLOAT_EQ(Calculate(squares, kCurvature, 0, Header(1, 3, 1), 3), 28.0f);   // order 0: the point
}

TEST(DataMode, IntegralRunsAlongXAndRewritesTheArray)
{
    std::vector<float> forward = {1, 1, 1, 1};
    // The sum includes the point itself: 1 + 1 + 1 at index 2.
    EXPECT_FLOAT_EQ(Calculate(forward, kIntegral, 0, Header(1, 1, 0), 2), 3.0f);
    EXPECT_EQ(forward, (std::vector<float>{1, 2, 3, 4}));

    std::vector<float> backward = {1, 1, 1, 1};
    // With a negative x step the sum starts at the last point, so index 2 collects only two
    // values. The step counts by its magnitude, which keeps the result positive.
    EXPECT_FLOAT_EQ(Calculate(backward, kIntegral, 0, Header(-1, 1, 0), 2), 2.0f);
    EXPECT_EQ(backward, (std::vector<float>{4, 3, 2, 1}));

    std::vector<float> scaled = {1, 2, 3};
    // (1 + 2 + 3) x 0.5 = 3; the z scale of 4 and the offset of 7 do not enter the integral.
    EXPECT_FLOAT_EQ(Calculate(scaled, kIntegral, 0, Header(0.5f, 4, 7), 2), 3.0f);
}

TEST(DataMode, DensityOfStatesIsZeroWithinTheThreshold)
{
    // The threshold works by its magnitude: with either sign the first value, 5e-13, lies within
    // it and the result is exactly zero.
    for (const float threshold : {1e-12f, -1e-12f}) {
        SCOPED_TRACE(threshold);
        std::vector<float> data = {5e-13f, 1e-12f, 2e-12f, 3e-12f, 4e-12f, 5e-12f};
        EXPECT_EQ(Calculate(data, kDensityOfStates, 0, Header(1, 1, 0), 0, 1, threshold), 0.0f);
    }
    // x times the derivative over the value: at index 1, x = 1, value 2, derivative (4 - 2) / 2.
    std::vector<float> line = {1, 2, 3, 4, 5, 6};
    EXPECT_FLOAT_EQ(Calculate(line, kDensityOfStates, 0, Header(1, 1, 0), 1), 0.5f);
    EXPECT_FLOAT_EQ(Calculate(line, kDensityOfStates, 0, Header(1, 1, 0, 1), 1), 1.0f);   // x = 2
    // A raw zero gives zero even where the offset lifts the value above the threshold.
    std::vector<float> fromZero = {0, 1, 2, 3, 4, 5};
    // The expected 3 is the z offset added to that zero.
    EXPECT_FLOAT_EQ(Calculate(fromZero, kDensityOfStates, 0, Header(1, 1, 3), 0), 3.0f);
    // A window that does not fit passes the point.
    EXPECT_FLOAT_EQ(Calculate(line, kDensityOfStates, 0, Header(1, 2, 1), 5), 13.0f);
}

TEST(DataMode, ZeroZScaleGivesFiniteResults)
{
    std::vector<float> data = {1, 2, 4, 8, 16, 32, 64};
    const tagSPage flat = Header(1, 0, 2.5f);
    EXPECT_FLOAT_EQ(Calculate(data, kRaw, 0, flat, 3), 2.5f);
    EXPECT_FLOAT_EQ(Calculate(data, kSmoothed, 1, flat, 0), 2.5f);
    EXPECT_FLOAT_EQ(Calculate(data, kDerivative, 1, flat, 0), 0.0f);   // the derivative of a constant
    EXPECT_FLOAT_EQ(Calculate(data, kCurvature, 1, flat, 0), 0.0f);
    EXPECT_FLOAT_EQ(Calculate(data, kDensityOfStates, 1, flat, 0), 2.5f);
    // The integral ignores the z scale, so even here it gives 1 + 2 + 4.
    EXPECT_FLOAT_EQ(Calculate(data, kIntegral, 0, flat, 2), 7.0f);
}

TEST(DataMode, FiltersOfEveryOrderKeepConstantsSlopesAndCurvature)
{
    for (int order = 0; order <= 11; ++order) {
        SCOPED_TRACE(order);
        // Widths run from 3 to 25. Starting at index 10 of 100 points, even the widest window ends
        // well before the data does.
        const int width = 2 * order + 3;
        std::vector<float> constant(100, 10.0f);
        std::vector<float> ramp;
        std::vector<float> parabola;
        for (int i = 0; i < 100; ++i) {
            ramp.push_back(static_cast<float>(i));
            parabola.push_back(static_cast<float>((i - 50) * (i - 50)));
        }
        EXPECT_NEAR(Calculate(constant, kSmoothed, order, Header(1, 1, 0), 10), 10.0f, 0.03f);
        EXPECT_FLOAT_EQ(Calculate(constant, kDerivative, order, Header(1, 1, 0), 10), 0.0f);
        EXPECT_NEAR(Calculate(ramp, kDerivative, order, Header(1, 1, 0), 10), 1.0f, 0.02f);
        // Smoothing a ramp gives the value at the middle of the window: 11 for order 0 and 22 for
        // order 11. The tolerance covers weights that do not add up to exactly 1024.
        EXPECT_NEAR(Calculate(ramp, kSmoothed, order, Header(1, 1, 0), 10), 10.0f + (width - 1) / 2.0f, 0.1f);
        if (order >= 1) {
            // Starting half a window before 50 puts the centre on the lowest point of the
            // parabola, index 48 for order 1. Order 0 is left out because curvature then returns
            // the point itself.
            const float centre = 50.0f - static_cast<float>(width - 1) / 2;
            EXPECT_NEAR(Calculate(parabola, kCurvature, order, Header(1, 1, 0), static_cast<int>(centre)), 1.0f,
                        0.2f);
        }
    }
}

TEST(DataMode, OutOfRangeOrdersAndIndexesAreSafe)
{
    // Exactly sized, so the sanitizer sees any read past the spectrum.
    std::vector<float> data;
    for (int i = 0; i < 40; ++i)
        data.push_back(static_cast<float>(i % 7));
    const tagSPage page = Header(1, 1, 0);
    for (const int mode : {kRaw, kSmoothed, kDerivative, kCurvature, kIntegral, kDensityOfStates}) {
        SCOPED_TRACE(mode);
        // Each call on a fresh copy: the integral rewrites its array.
        const auto run = [&](int order, int index) {
            std::vector<float> copy = data;
            return Calculate(copy, mode, order, page, index);
        };
        // Orders are clamped to 0 to 11. With 40 points a third is 13, so the fixed upper limit is
        // the one that applies here.
        EXPECT_EQ(run(12, 0), run(11, 0));
        EXPECT_EQ(run(1000, 0), run(11, 0));
        EXPECT_EQ(run(-3, 0), run(0, 0));
        for (const int order : {0, 5, 11, 99})
            for (int index = 0; index < 40; ++index)
                EXPECT_TRUE(std::isfinite(run(order, index)));
        for (const int index : {-1, 40, 41, 1 << 30})
            EXPECT_EQ(run(3, index), 0.0f);
        // Orders are limited by a third of the points first: a short spectrum never reads past its end.
        std::vector<float> shortData = {1, 2, 3, 4, 5, 6, 7};
        // A third of 7 points is 2, so order 11 becomes 2 and its window of 7 points just matches
        // the data; unlimited it would need 25.
        EXPECT_TRUE(std::isfinite(Calculate(shortData, mode, 11, page, 0)));
    }
    CUtility utility;
    EXPECT_EQ(utility.CalculateDataMode(nullptr, kSmoothed, 1, 10, page, 0, 1, nullptr, 0), 0.0f);
    EXPECT_EQ(utility.CalculateDataMode(data.data(), kSmoothed, 1, 0, page, 0, 1, nullptr, 0), 0.0f);
    EXPECT_EQ(utility.CalculateDataMode(data.data(), kSmoothed, 1, -5, page, 0, 1, nullptr, 0), 0.0f);
}

TEST(DataMode, UnknownModeShowsTheRawValue)
{
    std::vector<float> data = {1, 2, 3};
    EXPECT_FLOAT_EQ(Calculate(data, 9, 0, Header(1, 2, 1), 1), 5.0f);
    EXPECT_FLOAT_EQ(Calculate(data, -1, 0, Header(1, 2, 1), 1), 5.0f);
    EXPECT_FLOAT_EQ(Calculate(data, kRaw, 0, Header(1, 2, 1), 1), 5.0f);
}

}  // namespace
