/*
 * Checks the corrections in CProcess: LineCorrect and LineMaskCorrect on a line of integers,
 * PlaneFitImage with PlaneSubtractImage on a whole page, and the LU pair LUDecompose and
 * LUBacksub. The line functions work in place; Corrected wraps LineCorrect so that a test can pass
 * a literal and compare the returned copy. A plane is first fitted and its slopes and height are
 * then handed to the subtraction, just as LUBacksub needs the rows and index left by LUDecompose.
 * Refused input shows in return codes, and a recording hook catches the messages that go with some
 * of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "fotrix/Process.h"
#include "fotrix/tests/support/RecordingMessageHook.h"
#include "fotrix/tests/support/TestPages.h"
#include "qmvfileformat/LoadString.h"

namespace fotrix {
namespace {

// Takes the line by value, so the caller's vector stays unchanged and can be corrected again with
// other settings. Here k is the index of the smoothing window, which spans 2k + 3 points, not the
// number of points.
std::vector<int32_t> Corrected(std::vector<int32_t> line, int smooth, int mode, float offset = 0.0f, float tau = 5.0f,
                               int reverse = 0, int k = 0)
{
    CProcess::LineCorrect(static_cast<int>(line.size()), smooth, mode, line.data(), offset, tau, reverse, k);
    return line;
}

std::vector<int32_t> Ramp(int n, int a, int b)
{
    std::vector<int32_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = a + b * i;
    return v;
}

TEST(ProcessLineCorrect, OffsetModeSetsTheTruncatedMean)
{
    // The mean 2.5 is cut to 2 before it is subtracted. In the next case the offset goes in before
    // the cut, so 7 is added; cutting the mean first and adding 10 afterwards would give 9 for the
    // first sample instead of 8.
    EXPECT_EQ(Corrected({1, 2, 3, 4}, 0, 1), (std::vector<int32_t>{-1, 0, 1, 2}));
    // trunc(2.5 - 10) = -7
    EXPECT_EQ(Corrected({1, 2, 3, 4}, 0, 1, 10.0f), (std::vector<int32_t>{8, 9, 10, 11}));
}

TEST(ProcessLineCorrect, LineFitRemovesAnExactRamp)
{
    for (int n : {3, 10, 11, 512, 70001}) {   // the last one past the exact 64-bit sums
        SCOPED_TRACE(n);
        for (int32_t v : Corrected(Ramp(n, -700, 13), 0, 2))
            EXPECT_EQ(v, 0);
        // Without the ramp the line is flat at the offset, whatever the sign of the slope.
        for (int32_t v : Corrected(Ramp(n, 5, -3), 0, 2, 7.0f))
            EXPECT_EQ(v, 7);
    }
}

TEST(ProcessLineCorrect, DerivativeIsSixteenTimesTheSlopePerPointAtEveryPoint)
{
    const std::vector<int32_t> forward(20, 48), backward(20, -48);
    // 3 per point times 16 is 48, at the end points as well.
    EXPECT_EQ(Corrected(Ramp(20, 0, 3), 0, 4, 0, 0, 0, 0), forward);
    EXPECT_EQ(Corrected(Ramp(20, 0, 3), 1, 4, 0, 0, 1, 0), backward);   // no smoothing step in mode 4

    // i² has the derivative 2i inside; the ends take the one-sided difference.
    std::vector<int32_t> square(9);
    for (int i = 0; i < 9; ++i)
        square[i] = i * i;
    const std::vector<int32_t> d = Corrected(square, 0, 4);
    EXPECT_EQ(d.front(), 16 * 1);
    // The last point uses the step from its only neighbour, 64 - 49 = 15.
    EXPECT_EQ(d.back(), 16 * (64 - 49));
    // Inside, the difference is taken across both neighbours: ((i + 1)² - (i - 1)²) / 2 = 2i,
    // times 16.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(d[i], 32 * i) << i;
}

TEST(ProcessLineCorrect, SlopeBelowOneStepPerPointSurvives)
{
    // 0, 0, 1, 1, 2, 2 ...: half a step per point reads 8 inside, not 0.
    std::vector<int32_t> line(12);
    for (int i = 0; i < 12; ++i)
        line[i] = i / 2;
    const std::vector<int32_t> d = Corrected(line, 0, 4);
    // The neighbours on either side of an inner point always differ by 1, so the slope is 1/2. The
    // factor 16 keeps that fraction in an integer result.
    for (int i = 1; i < 11; ++i)
        EXPECT_EQ(d[i], 8) << i;
}

TEST(ProcessLineCorrect, SmoothingUsesTheSavitzkyGolayWeightsOfTheWindow)
{
    // An impulse shows the weights: the 5-point quadratic window is -3, 12, 17, 12, -3 over 35
    // (the tables hold them to 1/1024).
    std::vector<int32_t> impulse(15, 0);
    // 35000 is 1000 times the common divisor 35, so the outputs read as the weights times 1000.
    impulse[7] = 35000;
    const std::vector<int32_t> s = Corrected(impulse, 1, 0, 0, 0, 0, 1);
    const double weights[] = {-3, 12, 17, 12, -3};
    // A weight rounded to the nearest 1/1024 is off by at most 1/2048, which is about 17 at this
    // height; the tolerance of 20 leaves room for that.
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(s[5 + j], 1000.0 * weights[4 - j], 20.0) << j;
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[14], 0);
    // The ends average with their neighbour.
    EXPECT_EQ(Corrected({10, 20, 30, 40, 50, 61}, 1, 0).front(), 15);
    // The mean of 50 and 61 is 55.5 and is cut to 55.
    EXPECT_EQ(Corrected({10, 20, 30, 40, 50, 61}, 1, 0).back(), 55);
}

TEST(ProcessLineCorrect, WindowIndexShrinksToWhatTheLineHolds)
{
    std::vector<int32_t> impulse(20, 0);
    impulse[10] = 100000;
    impulse[3] = -50000;
    // 20 points hold 3k + 3 for k = 5 at most.
    EXPECT_EQ(Corrected(impulse, 1, 0, 0, 0, 0, 11), Corrected(impulse, 1, 0, 0, 0, 0, 5));
    // Shows that windows 4 and 5 can be told apart on this line; without it the equality above
    // would prove little.
    EXPECT_NE(Corrected(impulse, 1, 0, 0, 0, 0, 4), Corrected(impulse, 1, 0, 0, 0, 0, 5));
    // Four points drop to the 3-point window, a running mean.
    EXPECT_EQ(Corrected({5, 100, -7, 9}, 1, 0, 0, 0, 0, 11), (std::vector<int32_t>{52, 32, 33, 1}));
    // An index below zero is raised to 0. In the line above, the exact mean of 100, -7 and 9 is
    // 34, but a third held to 1/1024 falls just short and the result is cut to 33.
    EXPECT_EQ(Corrected({5, 100, -7, 9}, 1, 0, 0, 0, 0, -3), Corrected({5, 100, -7, 9}, 1, 0, 0, 0, 0, 0));
}

TEST(ProcessLineCorrect, DriftFollowsTheLineFromItsStartOrItsEnd)
{
    // Follows from alpha = 1 - exp(-100 / (n tau)): with n = 4 the exponent is -ln 2.
    const float tau = static_cast<float>(100.0 / (4.0 * std::log(2.0)));   // alpha one half for 4 points
    // The level starts at the mean of the four samples, 2, and halves its distance to each sample
    // passed: 2, 1, 0.5, 0.25. The differences -2, -1, -0.5 and 7.75 have a mean of about 1.06,
    // cut to 1; removing it and cutting the fractions gives -3, -2, -1 and 6.
    EXPECT_EQ(Corrected({0, 0, 0, 8}, 0, 3, 0, tau, 0), (std::vector<int32_t>{-3, -2, -1, 6}));
    // From the end the level runs 2, 5, 2.5, 1.25, which gives 6, -5, -2.5 and -1.25. Their mean,
    // about -0.69, is cut to 0, so only the fractions fall away.
    EXPECT_EQ(Corrected({0, 0, 0, 8}, 0, 3, 0, tau, 1), (std::vector<int32_t>{-1, -2, -5, 6}));
    EXPECT_EQ(Corrected(std::vector<int32_t>(16, 77), 0, 3, 0, 5.0f, 0), std::vector<int32_t>(16, 0));
    EXPECT_EQ(Corrected(std::vector<int32_t>(16, 77), 0, 3, 5.0f, 5.0f, 1), std::vector<int32_t>(16, 5));
}

TEST(ProcessLineCorrect, TooShortLinesAreLeftAsTheyAre)
{
    // Mode 5 lies beyond the modes used in the other tests. The offset of 3 would show if a short
    // line were corrected after all.
    for (int mode = 0; mode <= 5; ++mode) {
        for (int smooth = 0; smooth <= 1; ++smooth) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " smooth " << smooth);
            // Exactly sized buffers, so the sanitizer sees any read past the line.
            auto one = std::make_unique<int32_t[]>(1);
            one[0] = 9;
            CProcess::LineCorrect(1, smooth, mode, one.get(), 3.0f, 5.0f, 1, 11);
            EXPECT_EQ(one[0], 9);
            auto two = std::make_unique<int32_t[]>(2);
            two[0] = 4;
            two[1] = 10;
            CProcess::LineCorrect(2, smooth, mode, two.get(), 3.0f, 5.0f, 1, 11);
            EXPECT_EQ(two[0], 4);
            EXPECT_EQ(two[1], 10);
        }
    }
    auto three = std::make_unique<int32_t[]>(3);
    three[0] = 1;
    three[1] = 2;
    three[2] = 30;
    CProcess::LineCorrect(3, 1, 3, three.get(), 0.0f, 5.0f, 0, 0);
    // Smoothing is requested too and would make the last sample (2 + 30) / 2 = 16, so 30 shows
    // that this step was left out as well.
    EXPECT_EQ(three[2], 30);   // the drift needs four points
    EXPECT_EQ(CProcess::LineCorrect(0, 1, 1, nullptr, 0, 0, 0, 0), nullptr);
}

TEST(ProcessLineCorrect, ExtremeValuesSaturateInsteadOfOverflowing)
{
    const std::vector<int32_t> big = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
    const std::vector<int32_t> d = Corrected(big, 0, 4);
    // The first difference is about -2^32 before the factor 16, so it must stop at the lower
    // limit.
    EXPECT_EQ(d.front(), INT32_MIN);
    EXPECT_GE(d.back(), 2147483520);   // the largest float below 2^31
    // The results of these two calls are not compared; they only have to run through, with an
    // offset far beyond the integer range and a level that moves away from the samples.
    Corrected(big, 1, 2, 1e30f);
    Corrected(big, 0, 3, 0.0f, -1.0f);   // a negative time constant
}

TEST(ProcessLineMaskCorrect, UsesOnlyTheMaskedPoints)
{
    std::vector<int32_t> line = {10, 500, 20, -300};
    const std::vector<uint8_t> none(4, 0);
    for (int mode : {0, 1}) {
        std::vector<int32_t> copy = line;
        CProcess::LineMaskCorrect(4, mode, copy.data(), none.data(), 3.0f);
        // Without masked points not even the offset is applied.
        EXPECT_EQ(copy, line) << mode;
    }
    const std::vector<uint8_t> ends = {1, 0, 1, 0};
    CProcess::LineMaskCorrect(4, 0, line.data(), ends.data(), 0.0f);
    // The mean of the masked 10 and 20 is 15, and it is subtracted from the unmasked samples too.
    EXPECT_EQ(line, (std::vector<int32_t>{-5, 485, 5, -315}));

    // Masked points on 3 + 2i; the outliers keep their distance from that line.
    std::vector<int32_t> bent = {3, 5, 1000, 9, 11, -50};
    const std::vector<uint8_t> onLine = {1, 1, 0, 1, 1, 0};
    CProcess::LineMaskCorrect(6, 1, bent.data(), onLine.data(), 2.0f);
    // At index 2 the line is 7, so 1000 becomes 1000 - 7 + 2 = 995; at index 5 it is 13, so -50
    // becomes -61.
    EXPECT_EQ(bent, (std::vector<int32_t>{2, 2, 995, 2, 2, -61}));
    // One masked point: flat at its value.
    std::vector<int32_t> single = {4, 8, 6};
    const std::vector<uint8_t> middle = {0, 1, 0};
    CProcess::LineMaskCorrect(3, 1, single.data(), middle.data(), 0.0f);
    EXPECT_EQ(single, (std::vector<int32_t>{-4, 0, -2}));
    std::vector<int32_t> other = {4, 8, 6};
    // A mode other than 0 and 1 leaves the line alone, even with a point masked.
    CProcess::LineMaskCorrect(3, 2, other.data(), middle.data(), 0.0f);
    EXPECT_EQ(other, (std::vector<int32_t>{4, 8, 6}));
}

TEST(ProcessPlaneFit, FindsTheSlopesAndMeanOfAPlane)
{
    auto page = test::MakeImage(8, 6, [](int x, int y) { return 5 + 2 * x + 3 * y; });
    float xs = 0, ys = 0, z = 0;
    ASSERT_EQ(CProcess::PlaneFitImage(page.get(), nullptr, xs, ys, z), 0);
    EXPECT_NEAR(xs, 2.0f, 1e-5f);
    EXPECT_NEAR(ys, 3.0f, 1e-5f);
    // Without a mask, z is the mean of the page, which is the plane's height at its centre, x =
    // 3.5 and y = 2.5: 19.5 here.
    EXPECT_NEAR(z, 5 + 2 * 3.5f + 3 * 2.5f, 1e-4f);
}

TEST(ProcessPlaneFit, MaskedFitIgnoresTheUnmaskedPixels)
{
    auto page = test::MakeImage(8, 6, [](int x, int y) { return (x + y) % 3 == 0 ? 9999 : -7 + 4 * x - 2 * y; });
    std::vector<uint8_t> mask(48);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            mask[y * 8 + x] = (x + y) % 3 == 0 ? 0 : 1;
    float xs = 0, ys = 0, z = 0;
    ASSERT_EQ(CProcess::PlaneFitImage(page.get(), mask.data(), xs, ys, z), 0);
    EXPECT_NEAR(xs, 4.0f, 1e-3f);
    EXPECT_NEAR(ys, -2.0f, 1e-3f);
    // With a mask, z is the plane's height at pixel (0, 0), not the mean as in the fit without
    // one. Code that uses z must know which of the two fits it came from.
    EXPECT_NEAR(z, -7.0f, 1e-2f);
}

TEST(ProcessPlaneFit, DegenerateAndSingularFitsAreRefused)
{
    test::CRecordingMessageHook hook;
    float xs = 1, ys = 1, z = 1;
    auto column = test::MakeImage(1, 5, [](int, int y) { return y; });
    // A page one pixel wide has no slope in x. It is refused with -1 and without a message, while
    // a mask that cannot carry a plane gives 1 and a message.
    EXPECT_EQ(CProcess::PlaneFitImage(column.get(), nullptr, xs, ys, z), -1);
    EXPECT_TRUE(hook.m_messages.empty());

    auto page = test::MakeImage(6, 4, [](int x, int y) { return x * y; });
    // Three points off a common line are needed to fix a plane. These masks hold no point, one
    // point, or points in one row, column or diagonal; 0, 7, 14 and 21 are (0, 0) to (3, 3) on a
    // page 6 wide.
    const struct {
        const char* name;
        std::vector<int> marked;   // pixel indices
    } masks[] = {{"none", {}}, {"one pixel", {9}}, {"first row", {0, 1, 2, 3, 4, 5}}, {"third row", {12, 13, 14, 17}},
                 {"a column", {2, 8, 14, 20}}, {"a diagonal", {0, 7, 14, 21}}};
    for (const auto& m : masks) {
        SCOPED_TRACE(m.name);
        // Emptied for each mask, so the check below means exactly one message per refused fit.
        hook.m_messages.clear();
        std::vector<uint8_t> mask(24, 0);
        for (int i : m.marked)
            mask[i] = 1;
        EXPECT_EQ(CProcess::PlaneFitImage(page.get(), mask.data(), xs, ys, z), 1);
        ASSERT_EQ(hook.Ids(), std::vector<unsigned int>{30130});
        EXPECT_EQ(hook.m_messages[0].text, CLoadString(30130).GetResourceString());
        EXPECT_FALSE(hook.m_messages[0].text.empty());
    }
    EXPECT_EQ(xs, 1.0f);   // the outputs keep what they held
}

TEST(ProcessPlaneFit, SubtractionFlattensAndKeepsTheCentreValue)
{
    auto page = test::MakeImage(16, 10, [](int x, int y) { return 1000 + 7 * x - 5 * y; });
    page->SetZScale(0.25f);
    page->SetZOffset(3.0f);
    const float before = CProcess::Zdata(page.get(), 8, 5);
    float xs = 0, ys = 0, z = 0;
    ASSERT_EQ(CProcess::PlaneFitImage(page.get(), nullptr, xs, ys, z), 0);
    CProcess::PlaneSubtractImage(page.get(), xs, ys, z);
    // Subtraction may shift the stored values, but the height at the centre pixel must stay the
    // same within one Z step.
    EXPECT_NEAR(CProcess::Zdata(page.get(), 8, 5), before, page->GetZScale());
    const int32_t* d = page->GetPageData();
    const auto [lo, hi] = std::minmax_element(d, d + 160);
    // Rounding the plane to whole steps may leave a difference of up to 2; the untouched page
    // spans 7 * 15 + 5 * 9 = 150.
    EXPECT_LE(*hi - *lo, 2);
}

TEST(ProcessPlaneFit, PagesHoldingTooFewValuesAreNotRead)
{
    auto page = test::MakeImage(4, 4, [](int x, int) { return x; });
    // The rectangle now covers 20 pixels while the page holds 16 values. Both functions must
    // notice this before they touch the data; the subtraction has no return code checked here, so
    // the Z offset and a pixel are compared instead.
    page->SetPageRect({0, 0, 4, 5});
    float xs = 0, ys = 0, z = 0;
    EXPECT_EQ(CProcess::PlaneFitImage(page.get(), nullptr, xs, ys, z), -1);
    const float offset = page->GetZOffset();
    CProcess::PlaneSubtractImage(page.get(), 1, 1, 100);
    EXPECT_EQ(page->GetZOffset(), offset);
    EXPECT_EQ(page->GetPageData()[3], 3);
}

template <typename Real>
void ExpectLUSolves()
{
    // 2x + y - z = 8, -3x - y + 2z = -11, -2x + y + 2z = -3: x = 2, y = 3, z = -1.
    Real m[3][3] = {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}};
    // The LU functions take the matrix as row pointers, and LUDecompose writes its factors into
    // the same storage.
    Real* rows[3] = {m[0], m[1], m[2]};
    int index[3];
    Real d = 0;
    ASSERT_EQ(CProcess::LUDecompose(rows, 3, index, d), 0);
    // d is the sign of the row exchanges, so a successful decomposition leaves it at 1 or -1.
    EXPECT_TRUE(d == 1 || d == -1);
    Real b[3] = {8, -11, -3};
    ASSERT_EQ(CProcess::LUBacksub(rows, 3, index, b), 0);
    EXPECT_NEAR(b[0], 2, 1e-5);
    EXPECT_NEAR(b[1], 3, 1e-5);
    EXPECT_NEAR(b[2], -1, 1e-5);
    // Leading zeros of the right-hand side: 0·col... gives the second column's solution.
    Real e[3] = {0, 0, 1};
    // The same rows and index serve for a second right-hand side; no new decomposition is needed.
    ASSERT_EQ(CProcess::LUBacksub(rows, 3, index, e), 0);
    // Check A·e = (0, 0, 1) with the original matrix.
    const Real a[3][3] = {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}};
    // The product must use a separate copy of the matrix, since m holds the factors by now. Only
    // the third component of the right-hand side was 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i][0] * e[0] + a[i][1] * e[1] + a[i][2] * e[2], i == 2 ? 1 : 0, 1e-5);
}

TEST(ProcessLU, SolvesInFloatAndDouble)
{
    test::CRecordingMessageHook hook;
    ExpectLUSolves<float>();
    ExpectLUSolves<double>();
    EXPECT_TRUE(hook.m_messages.empty());
}

TEST(ProcessLU, SingularMatricesAreTold)
{
    test::CRecordingMessageHook hook;
    double m[2][2] = {{1, 2}, {0, 0}};
    double* rows[2] = {m[0], m[1]};
    int index[2];
    double d = 0;
    // The second row holds nothing but zeros, so it has no largest element to scale by and the
    // decomposition is refused.
    EXPECT_EQ(CProcess::LUDecompose(rows, 2, index, d), -1);
    float z[2][2] = {{0, 1}, {0, 0}};
    const float* zrows[2] = {z[0], z[1]};
    // This call gets hand-made factors: the index stands for no exchanges and counts from 0. The
    // zero on the diagonal would have to be divided by, so LUBacksub must refuse with the same
    // message.
    int zindex[2] = {0, 1};
    float b[2] = {1, 1};
    EXPECT_EQ(CProcess::LUBacksub(zrows, 2, zindex, b), -1);
    ASSERT_EQ(hook.Ids(), (std::vector<unsigned int>{30139, 30139}));
    EXPECT_EQ(hook.m_messages[0].text, CLoadString(30139).GetResourceString());
    EXPECT_FALSE(hook.m_messages[0].text.empty());
}

TEST(ProcessLU, AZeroPivotIsReplacedNotDividedBy)
{
    // Columns 1 and 2 equal: the elimination meets an exact zero pivot in the last column.
    float m[3][3] = {{1, 2, 2}, {3, 1, 1}, {2, 4, 4}};
    float* rows[3] = {m[0], m[1], m[2]};
    int index[3];
    float d = 0;
    test::CRecordingMessageHook hook;
    // A zero row is refused, but a zero pivot that only appears during elimination is not: the
    // call succeeds and no message is expected from it.
    EXPECT_EQ(CProcess::LUDecompose(rows, 3, index, d), 0);
    // A division by the zero pivot would leave an infinity or a NaN among the factors.
    for (const auto& row : m)
        for (float v : row)
            EXPECT_TRUE(std::isfinite(v));
}

}   // namespace
}   // namespace fotrix
