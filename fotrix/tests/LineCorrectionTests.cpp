/*
 * Checks how CImageDisplayProcessor corrects a single image line in place: optional smoothing,
 * then removal of a mean, a fitted line or a slow drift, or the derivative. The masked variant
 * takes its fit from chosen samples but corrects the whole line, and Image_Y_Line moves columns
 * between an image and such a line buffer. Because the calls overwrite their input, tests that
 * compare before and after copy the line first. Smoothing is checked against sums formed here from
 * the weight tables in CDisplayParams, so those tables and the window rule must change together
 * with these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"

namespace fotrix {
namespace {

using D = CImageDisplayProcessor;

// Smoothing is a weighted sum, so a line that is zero but for one sample comes out as the window's
// weights times the height, centred on that sample.
std::vector<int32_t> Spike(int n, int at, int32_t height)
{
    std::vector<int32_t> line(static_cast<std::size_t>(n), 0);
    line[static_cast<std::size_t>(at)] = height;
    return line;
}

// Half-width of the smoothing window, read from how far a spike spreads.
int SpreadOf(const std::vector<int32_t>& line, int at)
{
    // Takes the farthest sample that is not zero. A weight whose product rounds to zero would go
    // unseen, so the spike has to be high.
    int spread = 0;
    for (int i = 0; i < static_cast<int>(line.size()); ++i)
        if (line[static_cast<std::size_t>(i)] != 0)
            spread = std::max(spread, std::abs(i - at));
    return spread;
}

TEST(LineCorrect, SmoothingWindowFollowsSmoothModeAndLineLength)
{
    struct Case { int n; int smoothMode; int half; };
    // The points asked for become a table index, (points - 3) / 2, held between 0 and the last
    // table, and the window reaches index + 1 samples to either side. 11 gives index 4 and reach
    // 5; 4 gives index 0 and reach 1; 40 would give 18 but is held at 11, so reach 12; -7 is
    // raised to 0.
    const Case cases[] = {{200, 11, 5}, {200, 4, 1}, {200, 3, 1}, {200, 40, 12}, {200, -7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " mode " << c.smoothMode);
        std::vector<int32_t> line = Spike(c.n, c.n / 2, 1 << 20);
        D::LineCorrect(c.n, 1, 0, line.data(), 0.0f, 15.0f, 0, c.smoothMode);
        EXPECT_EQ(SpreadOf(line, c.n / 2), c.half);
    }
}

TEST(LineCorrect, SmoothedSamplesAreTheRoundedWindowSumsInOrder)
{
    // Every centre sample is the window's products added in order, then rounded, whatever the
    // line length and window (lengths around every multiple of the wide step).
    uint32_t state = 7;
    for (const int points : {3, 5, 11, 25}) {
        for (int n = 3; n <= 70; ++n) {
            SCOPED_TRACE(testing::Message() << "points " << points << " n " << n);
            std::vector<int32_t> line(static_cast<std::size_t>(n));
            for (int32_t& v : line) {
                // The unsigned product wraps by definition, and the fixed start value gives the
                // same samples in each run.
                state = state * 1664525u + 1013904223u;
                // The shift leaves 28 bits, so the samples lie between -2^27 and 2^27 - 1.
                v = static_cast<int32_t>(state >> 4) - (1 << 27);
            }
            // The expected sums need the unsmoothed samples, and LineCorrect overwrites them.
            const std::vector<int32_t> before = line;
            D::LineCorrect(n, 1, 0, line.data(), 0.0f, 15.0f, 0, points);
            int k = std::clamp((points - 3) / 2, 0, CDisplayParams::MAX_SMOOTH_COUNT - 1);
            // A window of index k is used only when the line holds 3k + 3 samples; otherwise the
            // largest index that fits is taken. With 25 points and n = 20, k starts at 11, needs
            // 36 samples and drops to 20 / 3 - 1 = 5.
            if (3 * k + 3 > n)
                k = n / 3 - 1;
            const double* centre = CDisplayParams::m_pdSmoothCoeff[k];
            // Only samples with a full window on both sides are compared. For k = 5 and n = 20
            // these are 6 to 13; the six at either end are smoothed in another way.
            for (int i = k + 1; i <= n - k - 2; ++i) {
                // Floating-point addition depends on its order, and the comparison below is exact,
                // so the products must be added from the leftmost sample on, as LineCorrect does.
                double sum = 0.0;
                for (int j = 0; j < 2 * k + 3; ++j)
                    sum += centre[j] * before[static_cast<std::size_t>(i - k - 1 + j)];
                ASSERT_EQ(line[static_cast<std::size_t>(i)], D::Round(sum)) << i;
            }
        }
    }
}

// Sums beyond the 32-bit range saturate, sums on a half round away from zero, as Round does.
TEST(LineCorrect, SmoothedSamplesSaturateAndRoundHalvesAwayFromZero)
{
    const int n = 41;
    const int k = 4;   // the window of 11 points
    const double* centre = CDisplayParams::m_pdSmoothCoeff[k];
    // The levels 1, -1, 3 and -3 give small sums where the rounding direction shows, while the two
    // limits drive the sums towards the ends of the 32-bit range.
    for (const int32_t level : {INT32_MAX, INT32_MIN, 1, -1, 3, -3}) {
        for (const int32_t step : {0, 1, 1 << 30}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " step " << step);
            std::vector<int32_t> line(static_cast<std::size_t>(n));
            // Odd samples hold level / 2 + step. The largest case, INT32_MAX / 2 + 2^30, is
            // exactly INT32_MAX, so building the line does not overflow.
            for (int i = 0; i < n; ++i)
                line[static_cast<std::size_t>(i)] = i % 2 == 0 ? level : static_cast<int32_t>(level / 2 + step);
            const std::vector<int32_t> before = line;
            D::LineCorrect(n, 1, 0, line.data(), 0.0f, 15.0f, 0, 11);
            for (int i = k + 1; i <= n - k - 2; ++i) {
                double sum = 0.0;
                for (int j = 0; j < 2 * k + 3; ++j)
                    sum += centre[j] * before[static_cast<std::size_t>(i - k - 1 + j)];
                ASSERT_EQ(line[static_cast<std::size_t>(i)], D::Round(sum)) << i;
            }
        }
    }
}

TEST(LineCorrect, ShortLineNarrowsTheWindowToAThirdOfItsLength)
{
    // 20 samples with 25 points asked: k = 20 / 3 - 1 = 5, the 13-point window.
    std::vector<int32_t> line = Spike(20, 10, 1 << 20);
    D::LineCorrect(20, 1, 0, line.data(), 0.0f, 15.0f, 0, 25);
    // Weights of the 13-point quartic fit, worked out exactly: 677/2431 at the centre, 10/221
    // three samples off. A 25-point window would give other values at both.
    EXPECT_NEAR(line[10], 677.0 / 2431.0 * (1 << 20), 1.0);
    // Sample 7 lies three away from the spike; 10/221 of 2^20 is about 47447, and the tolerance of
    // 1 covers the rounding.
    EXPECT_NEAR(line[7], 10.0 / 221.0 * (1 << 20), 1.0);
}

TEST(LineCorrect, SmoothingKeepsQuadraticsInsideAndAtTheEdges)
{
    const int n = 64;
    std::vector<int32_t> line(n);
    for (int i = 0; i < n; ++i)
        line[static_cast<std::size_t>(i)] = 3 * i * i - 50 * i + 7;
    const std::vector<int32_t> original = line;
    D::LineCorrect(n, 1, 0, line.data(), 0.0f, 15.0f, 0, 11);
    // The loop includes the end samples, where no centred window fits. Averaging with the
    // neighbour would fail there: samples 0 and 1 are 7 and -40, whose mean is -16.5 instead of 7.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(line[static_cast<std::size_t>(i)], original[static_cast<std::size_t>(i)], 1) << i;
}

TEST(LineCorrect, DataModesOnSmallLines)
{
    struct Case { int mode; std::vector<int32_t> in; std::vector<int32_t> out; };
    // Smoothing is off, so the result is that of the mode alone. In mode 4 the integer overload
    // gives the plain step per sample, here 3, while the double overload tested further down gives
    // sixteen times the step.
    const Case cases[] = {
        {1, {1, 2, 3, 4}, {-1, 0, 1, 2}},                    // mean 2.5 truncated
        {2, {10, 13, 16, 19, 22}, {0, 0, 0, 0, 0}},          // exact ramp
        {0, {5, -7, 9}, {5, -7, 9}},
        {4, {0, 3, 6, 9, 12, 15}, {3, 3, 3, 3, 3, 3}},       // derivative per sample
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<int32_t> line = c.in;
        D::LineCorrect(static_cast<int>(line.size()), 0, c.mode, line.data(), 0.0f, 15.0f, 0, 3);
        EXPECT_EQ(line, c.out);
    }
}

TEST(LineCorrect, ReverseNegatesTheDerivative)
{
    std::vector<int32_t> forward(40);
    for (int i = 0; i < 40; ++i)
        forward[static_cast<std::size_t>(i)] = 100 * i + (i * i) / 3;
    std::vector<int32_t> backward = forward;
    D::LineCorrect(40, 0, 4, forward.data(), 0.0f, 15.0f, 0, 9);
    D::LineCorrect(40, 0, 4, backward.data(), 0.0f, 15.0f, 1, 9);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(backward[static_cast<std::size_t>(i)], -forward[static_cast<std::size_t>(i)]) << i;
    // The slope of 100 i + i² / 3 at 20 is 100 + 40 / 3, about 113.3. The tolerance covers the
    // integer division in the samples and the rounded result.
    EXPECT_NEAR(forward[20], 100 + (2 * 20) / 3.0, 2);
}

TEST(LineCorrect, HighPassWithReverseWalksFromTheLastSample)
{
    std::vector<int32_t> line(50);
    for (int i = 0; i < 50; ++i)
        line[static_cast<std::size_t>(i)] = (i * 37) % 101 + 5 * i;
    // Walking backwards must equal turning the line round, walking forwards and turning the result
    // back. The samples are uneven and rising, so the two directions would otherwise give
    // different results.
    std::vector<int32_t> reversed(line.rbegin(), line.rend());
    D::LineCorrect(50, 0, 3, line.data(), 0.0f, 2.0f, 1, 3);
    D::LineCorrect(50, 0, 3, reversed.data(), 0.0f, 2.0f, 0, 3);
    EXPECT_EQ(line, std::vector<int32_t>(reversed.rbegin(), reversed.rend()));
}

TEST(LineCorrect, HighPassRemovesADriftAndTheMean)
{
    // Level starts at the mean of the first four samples and follows with alpha = 1 - exp(-100/(n h)).
    std::vector<int32_t> line = {10, 10, 10, 10, 10, 10, 10, 10};
    // On a constant line the level starts at 10 and has nothing to follow, so each sample becomes
    // 10 - 10 = 0 whatever alpha is.
    D::LineCorrect(8, 0, 3, line.data(), 0.0f, 1.0f, 0, 3);
    EXPECT_EQ(line, std::vector<int32_t>(8, 0));
}

TEST(LineCorrect, ShortLinesReadNothingOutside)
{
    for (const int n : {1, 2}) {
        for (int mode = 0; mode <= 4; ++mode) {
            for (const int smooth : {0, 1}) {
                SCOPED_TRACE(testing::Message() << n << " " << mode << " " << smooth);
                // The buffer has exactly n elements, so a memory checker can see an access beyond
                // it. The widest window is asked for to provoke one.
                auto line = std::make_unique<int32_t[]>(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i)
                    line[static_cast<std::size_t>(i)] = 7 + 5 * i;
                D::LineCorrect(n, smooth, mode, line.get(), 0.0f, 15.0f, 1, 25);
                auto values = std::make_unique<double[]>(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i)
                    values[static_cast<std::size_t>(i)] = 7.0 + 5 * i;
                D::LineCorrect(n, smooth, mode, values.get(), 0.0f, 15.0f, 1, 25);
                // Modes 0 and 4 must leave one or two samples unchanged. The other modes may alter
                // them and are run here only for their memory accesses.
                if (mode == 0 || mode == 4) {
                    for (int i = 0; i < n; ++i) {
                        EXPECT_EQ(line[static_cast<std::size_t>(i)], 7 + 5 * i);
                        EXPECT_EQ(values[static_cast<std::size_t>(i)], 7.0 + 5 * i);
                    }
                }
            }
        }
    }
}

TEST(LineCorrectDouble, DerivativeIsSixteenTimesPerSample)
{
    std::vector<double> line(30);
    for (int i = 0; i < 30; ++i)
        line[static_cast<std::size_t>(i)] = 3.0 * i;
    D::LineCorrect(30, 0, 4, line.data(), 0.0f, 15.0f, 0, 3);
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR(line[static_cast<std::size_t>(i)], 48.0, 1.0) << i;
}

TEST(LineCorrectDouble, SmoothingKeepsAConstantAndOffsetModeRemovesTheTruncatedMean)
{
    std::vector<double> line(30, 100.0);
    D::LineCorrect(30, 1, 0, line.data(), 0.0f, 15.0f, 0, 5);
    for (double v : line)
        EXPECT_NEAR(v, 100.0, 1.0);
    // The mean 2.5 is cut to 2 for doubles as well; the exact mean would give -1.5 for the first
    // value.
    std::vector<double> small = {1.0, 2.0, 3.0, 4.0};
    D::LineCorrect(4, 0, 1, small.data(), 0.0f, 15.0f, 0, 3);
    EXPECT_EQ(small, (std::vector<double>{-1.0, 0.0, 1.0, 2.0}));
}

TEST(LineMaskCorrect, FitsOnlyTheMaskedSamples)
{
    std::vector<int32_t> line(10);
    std::vector<uint8_t> mask(10, 1);
    for (int i = 0; i < 10; ++i)
        line[static_cast<std::size_t>(i)] = 5 + 2 * i;
    line[3] = 900;   // outside the mask: not fitted, corrected like the rest
    mask[3] = 0;
    D::LineMaskCorrect(10, 1, line.data(), mask.data(), 0.0f);
    // The fit finds 5 + 2i from the nine masked samples. At i = 3 that line is 11, so the outlier
    // keeps its distance of 889.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(line[static_cast<std::size_t>(i)], i == 3 ? 900 - 11 : 0) << i;

    std::vector<int32_t> offset = {10, 20, 1000, 30};
    const std::vector<uint8_t> some = {1, 1, 0, 1};
    // Mode 0 takes the mean of the masked 10, 20 and 30, which is 20, and puts the offset 5 in its
    // place: 10 - 20 + 5 = -5, and the unmasked 1000 becomes 985.
    D::LineMaskCorrect(4, 0, offset.data(), some.data(), 5.0f);
    EXPECT_EQ(offset, (std::vector<int32_t>{-5, 5, 985, 15}));

    std::vector<int32_t> untouched = {1, 2, 3};
    const std::vector<uint8_t> none(3, 0);
    // With nothing masked there is no fit, and the line must stay as it is.
    D::LineMaskCorrect(3, 1, untouched.data(), none.data(), 0.0f);
    EXPECT_EQ(untouched, (std::vector<int32_t>{1, 2, 3}));
}

TEST(ImageYLine, CopiesAColumnOutAndBack)
{
    std::vector<int32_t> data = {1, 2, 3, 4, 5, 6};   // 3 x 2
    std::vector<int32_t> line(2);
    // The first argument gives the direction: 0 copies the column into the line, 1 writes the line
    // back. Column 1 of a 3-wide image is at indices 1 and 4, hence 2 and 5.
    D::Image_Y_Line(0, 1, line.data(), data.data(), 3, 2);
    EXPECT_EQ(line, (std::vector<int32_t>{2, 5}));
    line = {-1, -2};
    D::Image_Y_Line(1, 2, line.data(), data.data(), 3, 2);
    EXPECT_EQ(data, (std::vector<int32_t>{1, 2, -1, 4, 5, -2}));
    std::vector<int16_t> shorts = {1, 2, 3, 4};
    std::vector<int16_t> column(2);
    D::Image_Y_LineShort(0, 0, column.data(), shorts.data(), 2, 2);
    EXPECT_EQ(column, (std::vector<int16_t>{1, 3}));
}

}   // namespace
}   // namespace fotrix
