/*
 * Checks the graph operations on small inputs whose results can be worked out by hand. Thin
 * helpers pass a vector to one static operation and gather its status, array and count in a
 * Result; the tests of missing input and of the integral call the operations directly. Exact
 * comparisons rely on small whole samples and on scales that are powers of two, while tolerances
 * appear where weight rounding, tracker lag or single precision shows.
 */
#include "wavix/KyvGraphProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace wavix {
namespace {

constexpr float kUnscale = 1.0f / 1024.0f;

// What one call hands back; the count starts at the caller's 0 unless a test says otherwise.
struct Result {
    int status = -1;
    std::unique_ptr<float[]> out;
    int count = 0;

    // Needs an array at least count long. A DC result has a count but no array, and a preset of -1
    // is no length, so those tests look at count alone.
    std::vector<float> Values() const { return std::vector<float>(out.get(), out.get() + count); }
};

std::vector<float> Ramp(int n, float step = 1.0f)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<float>(i) * step;
    return v;
}

Result Smooth(const std::vector<float>& in, int k, float scale)
{
    Result r;
    r.status = CKyvGraphProcess::Smooth(in.data(), static_cast<int>(in.size()), r.out, r.count, k, scale);
    return r;
}

Result Derivative(const std::vector<float>& in, int k, float scale, float step)
{
    Result r;
    r.status = CKyvGraphProcess::Derivative(in.data(), static_cast<int>(in.size()), r.out, r.count, k, scale, step);
    return r;
}

// presetCount stands in nOut before the call, so a test can tell a count left untouched from one
// set to 0.
Result SecDerivative(const std::vector<float>& in, int k, float scale, float step, int presetCount = 0)
{
    Result r;
    r.count = presetCount;
    r.status =
        CKyvGraphProcess::SecDerivative(in.data(), static_cast<int>(in.size()), r.out, r.count, k, scale, step);
    return r;
}

Result AcDc(const std::vector<float>& in, float scale, int mode, float timeConstant = 5.0f)
{
    Result r;
    r.status = CKyvGraphProcess::CalculateAcDcMode(in.data(), static_cast<int>(in.size()), r.out, r.count, scale,
                                                   mode, timeConstant);
    return r;
}

// Eight samples less the window of 3 give 5 results. The first is 341 * (0 + 3 + 6) / 1024 = 3069
// / 1024 = 2.9970703125, just under the true mean 3 because the three weights add up to 1023.
TEST(KyvGraphProcess, SmoothOfThreePointWindowIsMeanTimes1023Over1024)
{
    const Result r = Smooth({0, 3, 6, 9, 12, 15, 18, 21}, 0, kUnscale);
    EXPECT_EQ(r.status, CKyvGraphProcess::kDone);
    ASSERT_EQ(r.count, 5);
    EXPECT_EQ(r.Values(), (std::vector<float>{2.9970703125f, 5.994140625f, 8.9912109375f, 11.98828125f,
                                               14.9853515625f}));
}

TEST(KyvGraphProcess, SmoothNarrowsTheWindowToAThirdOfTheInput)
{
    // k = 5 on 10 samples becomes k = 3: one 9-point window, centred on position 4. On a ramp
    // the symmetric weights give the centre value times the row sum 1025.
    const Result r = Smooth(Ramp(10), 5, kUnscale);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.out[0], 4.0f * 1025.0f / 1024.0f);
}

TEST(KyvGraphProcess, SmoothOfConstantCarriesTheRoundedRowSum)
{
    const Result r = Smooth(std::vector<float>(20, 2.0f), 3, kUnscale);
    ASSERT_EQ(r.count, 20 - 9);
    for (float v : r.Values())
        EXPECT_EQ(v, 2.0f * 1025.0f / 1024.0f);
}

// n / 3 = 66 does not limit k here, so the table bounds do: 40 becomes 11, the 25-sample window,
// and -3 becomes 0, the 3-sample window.
TEST(KyvGraphProcess, WidthIndexOutsideTheTablesIsClampedToItsRows)
{
    const std::vector<float> in = Ramp(200, 0.37f);
    const Result wide = Smooth(in, 40, kUnscale);
    const Result widest = Smooth(in, 11, kUnscale);
    ASSERT_EQ(wide.count, 200 - 25);
    EXPECT_EQ(wide.Values(), widest.Values());

    const Result negative = Derivative(in, -3, kUnscale, 1.0f);
    const Result narrowest = Derivative(in, 0, kUnscale, 1.0f);
    ASSERT_EQ(negative.count, 200 - 3);
    EXPECT_EQ(negative.Values(), narrowest.Values());
}

// Three samples leave 3 - 3 = 0 windows. Smooth then returns after allocating but before writing
// nOut, while Derivative writes the larger of the window count and 0.
TEST(KyvGraphProcess, InputsShorterThanTheWindowGiveNoResults)
{
    const std::vector<float> three{1, 2, 3};
    Result smooth;
    smooth.count = 7;   // a count the caller set is left alone
    smooth.status = CKyvGraphProcess::Smooth(three.data(), 3, smooth.out, smooth.count, 0, 1.0f);
    EXPECT_EQ(smooth.status, CKyvGraphProcess::kDone);
    EXPECT_EQ(smooth.count, 7);
    EXPECT_NE(smooth.out, nullptr);

    Result derivative;
    derivative.count = 7;   // the derivative reports 0 instead
    CKyvGraphProcess::Derivative(three.data(), 3, derivative.out, derivative.count, 0, 1.0f, 1.0f);
    EXPECT_EQ(derivative.count, 0);

    // An empty vector may hand over a null pointer; with n = 0 that does not count as missing
    // input.
    const Result empty = Smooth({}, 0, 1.0f);
    EXPECT_EQ(empty.count, 0);
}

// Weights -512, 0, 512 on a unit ramp give 512 * 2 = 1024, which the scale turns into 1. Dividing
// by the step gives 1 / 0.5 = 2 or 1 / -2 = -0.5.
TEST(KyvGraphProcess, DerivativeOfRampIsSlopePerStep)
{
    struct Case { float step; float expected; };
    const Case cases[] = {{0.5f, 2.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {-2.0f, -0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const Result r = Derivative(Ramp(12), 0, kUnscale, c.step);
        ASSERT_EQ(r.count, 12 - 3);
        for (float v : r.Values())
            EXPECT_EQ(v, c.expected);
    }
}

TEST(KyvGraphProcess, DerivativeOfCubicWithWideWindowFollowsTheSlope)
{
    // The wider rows are cubic fits: the derivative of x^3 / 1000 at the window centre c is
    // 3 c^2 / 1000, up to the rounding of the weights (a line fit would be off by 0.06).
    std::vector<float> in(60);
    for (int i = 0; i < 60; ++i)
        in[i] = static_cast<float>(i) * i * i / 1000.0f;
    const int k = 6;
    const Result r = Derivative(in, k, kUnscale, 1.0f);
    ASSERT_EQ(r.count, 60 - 15);
    for (int i = 0; i < r.count; ++i) {
        const double centre = i + k + 1;
        const double expected = 3.0 * centre * centre / 1000.0;
        // The fixed part covers slopes near zero, the 3 percent the weight rounding. At the first
        // centre, 7, the slope is 0.147 and the tolerance about 0.0094, well below the error of a
        // line fit.
        EXPECT_NEAR(r.out[i], expected, 0.005 + 0.03 * expected) << i;
    }
}

// With weights -43, 683, -1280, 683, -43 the terms in c and c^2 cancel for a window centred on c,
// which leaves 2 * 683 - 2 * 4 * 43 = 1022, the same for all three windows.
TEST(KyvGraphProcess, SecDerivativeOfSquaresIsHalfTheCurvatureWithRoundedWeights)
{
    std::vector<float> squares(8);
    for (int i = 0; i < 8; ++i)
        squares[i] = static_cast<float>(i * i);
    const Result r = SecDerivative(squares, 1, kUnscale, 1.0f);
    ASSERT_EQ(r.count, 8 - 5);
    for (float v : r.Values())
        EXPECT_EQ(v, 1022.0f / 1024.0f);

    const Result threePoint = SecDerivative(squares, 0, kUnscale, 1.0f, -1);
    EXPECT_EQ(threePoint.count, -1);   // never computed; the caller's count stays

    const Result halfStep = SecDerivative(squares, 1, kUnscale, 0.5f);
    ASSERT_EQ(halfStep.count, 3);
    EXPECT_EQ(halfStep.out[0], 4.0f * 1022.0f / 1024.0f);
}

// Ten samples and k = 1 leave 10 - 5 = 5 results, each formed by the branch that does not divide
// by the scale.
TEST(KyvGraphProcess, DerivativesWithZeroScaleGiveZeroNotNaN)
{
    const Result first = Derivative(Ramp(10), 1, 0.0f, 0.1f);
    const Result second = SecDerivative(Ramp(10), 1, 0.0f, 0.1f);
    ASSERT_EQ(first.count, 5);
    ASSERT_EQ(second.count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(first.out[i], 0.0f);
        EXPECT_EQ(second.out[i], 0.0f);
    }
}

// With step -1 the sum starts at the last sample and runs 3, 5, 6, stored where it has arrived,
// hence {6, 5, 3}. Dividing by the scale 0.25 and multiplying again is exact.
TEST(KyvGraphProcess, IntegralRunsForwardOrBackwardAndLeavesSumsInTheInput)
{
    struct Case { float step; std::vector<float> expected; };
    const Case cases[] = {
        {-1.0f, {6, 5, 3}},
        {1.0f, {1, 3, 6}},
        {0.5f, {0.5f, 1.5f, 3}},
        {-0.5f, {3, 2.5f, 1.5f}},
        {0.0f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        std::vector<float> in{1, 2, 3};
        Result r;
        r.status = CKyvGraphProcess::Integral(in.data(), 3, r.out, r.count, 0.25f, c.step);
        EXPECT_EQ(r.status, CKyvGraphProcess::kDone);
        EXPECT_EQ(r.Values(), c.expected);
        EXPECT_EQ(in, c.expected);
    }
}

TEST(KyvGraphProcess, IntegralWithZeroScaleStillGivesTheSums)
{
    std::vector<float> in{1, 2, 3};
    Result r;
    CKyvGraphProcess::Integral(in.data(), 3, r.out, r.count, 0.0f, 1.0f);
    EXPECT_EQ(r.Values(), (std::vector<float>{1, 3, 6}));
}

// A negative n is raised to 0 before the loop, so the count becomes 0 and the sentinel is not
// touched.
TEST(KyvGraphProcess, IntegralOfNoSamplesReadsNothing)
{
    for (int n : {0, -5}) {
        SCOPED_TRACE(n);
        Result r;
        r.count = 9;
        float sentinel = 42.0f;
        EXPECT_EQ(CKyvGraphProcess::Integral(&sentinel, n, r.out, r.count, 1.0f, -1.0f), CKyvGraphProcess::kDone);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(sentinel, 42.0f);
        Result none;
        EXPECT_EQ(CKyvGraphProcess::Integral(nullptr, n, none.out, none.count, 1.0f, 1.0f), CKyvGraphProcess::kDone);
        EXPECT_EQ(none.count, 0);
    }
}

// The null check comes before the allocation and the first write to nOut, so one Result can serve
// all five calls.
TEST(KyvGraphProcess, MissingInputIsReportedAndNothingIsTouched)
{
    Result r;
    r.count = 3;
    EXPECT_EQ(CKyvGraphProcess::Smooth(nullptr, 10, r.out, r.count, 0, 1.0f), CKyvGraphProcess::kNoInput);
    EXPECT_EQ(CKyvGraphProcess::Derivative(nullptr, 10, r.out, r.count, 0, 1.0f, 1.0f), CKyvGraphProcess::kNoInput);
    EXPECT_EQ(CKyvGraphProcess::SecDerivative(nullptr, 10, r.out, r.count, 1, 1.0f, 1.0f),
              CKyvGraphProcess::kNoInput);
    EXPECT_EQ(CKyvGraphProcess::Integral(nullptr, 10, r.out, r.count, 1.0f, 1.0f), CKyvGraphProcess::kNoInput);
    EXPECT_EQ(CKyvGraphProcess::CalculateAcDcMode(nullptr, 10, r.out, r.count, 1.0f, 2, 5.0f),
              CKyvGraphProcess::kNoInput);
    EXPECT_EQ(r.out, nullptr);
    EXPECT_EQ(r.count, 3);
}

TEST(KyvGraphProcess, DcModeOnlyReportsTheCount)
{
    const Result r = AcDc({1, 2, 3, 4, 5}, 1.0f, 1);
    EXPECT_EQ(r.status, CKyvGraphProcess::kDone);
    EXPECT_EQ(r.count, 5);
    EXPECT_EQ(r.out, nullptr);
}

// The mean is 4. For the line, x runs -4, -2, 0, 2, 4, Sxy and Sxx are both 40 and the slope is 1,
// so each sample becomes 4 and the mean removal leaves 0.
TEST(KyvGraphProcess, AcModesOnEvenRampRemoveMeanAndLine)
{
    const std::vector<float> in{0, 2, 4, 6, 8};
    const Result ac = AcDc(in, 1.0f, 2);
    EXPECT_EQ(ac.Values(), (std::vector<float>{-4, -2, 0, 2, 4}));
    const Result line = AcDc(in, 1.0f, 3);
    EXPECT_EQ(line.Values(), (std::vector<float>{0, 0, 0, 0, 0}));
    const Result other = AcDc(in, 1.0f, 7);
    EXPECT_EQ(other.Values(), ac.Values());
}

// The corrections need more than 3 samples. Dividing {1, 2, 6} by 0.5 gives {2, 4, 12} with mean
// 6; the differences -4, -2, 6 times 0.5 are the expected values.
TEST(KyvGraphProcess, AcModesOnThreeSamplesOnlyRemoveTheMean)
{
    for (int mode : {2, 3, 4}) {
        SCOPED_TRACE(mode);
        const Result r = AcDc({1, 2, 6}, 0.5f, mode);
        EXPECT_EQ(r.Values(), (std::vector<float>{-2, -1, 3}));
    }
}

TEST(KyvGraphProcess, DriftModeFlattensConstantAndSlowDrift)
{
    // The tracker starts at 7 and stays there, so all values drop to 0; the offset 0 - 7 puts 7
    // back, and the mean removal takes it out again.
    const Result constant = AcDc(std::vector<float>(50, 7.0f), 1.0f, 4, 10.0f);
    ASSERT_EQ(constant.count, 50);
    for (float v : constant.Values())
        EXPECT_EQ(v, 0.0f);

    // A ramp over 1000 samples with a 50-sample tracker keeps only the tracker's lag.
    const std::vector<float> ramp = Ramp(1000);
    // alpha is 1 - exp(-100 / 5000), about 0.02, so the tracker settles about 50 behind the ramp
    // and the output spans little more than that.
    const Result drift = AcDc(ramp, 1.0f, 4, 5.0f);
    ASSERT_EQ(drift.count, 1000);
    const auto [low, high] = std::minmax_element(drift.out.get(), drift.out.get() + 1000);
    EXPECT_LT(*high - *low, 100.0f);
}

TEST(KyvGraphProcess, AcModeWithZeroScaleGivesZeroNotNaN)
{
    const Result r = AcDc({1, 2, 3, 9, 5}, 0.0f, 3);
    ASSERT_EQ(r.count, 5);
    for (float v : r.Values())
        EXPECT_EQ(v, 0.0f);
}

TEST(KyvGraphProcess, LineRemovalOfTenThousandSamplesMatchesDoublePrecisionFit)
{
    // Long enough that 32-bit sums of the fit overflow many times over.
    constexpr int n = 10000;
    std::vector<float> in(n);
    // Whole-number samples lose nothing when each partial sum is truncated, so the integer fit can
    // be held against the double one. The jitter of -100 to 100 is repeatable.
    for (int i = 0; i < n; ++i)
        in[i] = static_cast<float>(3 * i - 7000 + (i * 7919) % 201 - 100);

    double sum = 0.0, sxy = 0.0, sxx = 0.0;
    for (int i = 0; i < n; ++i) {
        // The abscissae of the correction, -9999 to 9999 in steps of 2; sxx reaches n * (n^2 - 1)
        // / 3, about 3.3e11.
        const double x = 2.0 * i + 1 - n;
        sum += in[i];
        sxy += x * in[i];
        sxx += x * x;
    }
    const double mean = sum / n;
    const double slope = sxy / sxx;

    const Result r = AcDc(in, 1.0f, 3);
    ASSERT_EQ(r.count, n);
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        const double expected = in[i] - mean - slope * (2.0 * i + 1 - n);
        worst = std::max(worst, std::fabs(r.out[i] - expected));
    }
    EXPECT_LT(worst, 0.02);   // the samples span about 30000; single precision rounding only
}

}   // namespace
}   // namespace wavix
