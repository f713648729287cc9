/*
 * Checks the integer weight tables against known rows and against the properties the graph
 * operations depend on: row sums, symmetry, zero padding and the response to simple polynomials.
 * Weights cuts a row to its window for comparison, while RowSum takes the full stored width. The
 * last test covers the float copies and is the one place here that calls Init.
 */
#include "wavix/WavixParams.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace wavix {
namespace {

using Row = std::vector<int32_t>;

Row Weights(const int32_t (&table)[CWavixParams::kRows][CWavixParams::kWidth], int r)
{
    return Row(table[r], table[r] + 2 * r + 3);
}

// Adds the whole stored row, so a stray value past the window would shift the sum too.
int32_t RowSum(const int32_t (&table)[CWavixParams::kRows][CWavixParams::kWidth], int r)
{
    return std::accumulate(table[r], table[r] + CWavixParams::kWidth, 0);
}

TEST(WavixParams, ShortestWindowsHoldTheKnownWeights)
{
    EXPECT_EQ(Weights(CWavixParams::m_pSmooth, 0), (Row{341, 341, 341}));
    EXPECT_EQ(Weights(CWavixParams::m_pSmooth, 1), (Row{-88, 351, 497, 351, -88}));
    EXPECT_EQ(Weights(CWavixParams::m_pSmooth, 2), (Row{22, -133, 332, 581, 332, -133, 22}));
    EXPECT_EQ(Weights(CWavixParams::m_pDeriv, 0), (Row{-512, 0, 512}));
    EXPECT_EQ(Weights(CWavixParams::m_pDeriv, 1), (Row{85, -683, 0, 683, -85}));
    EXPECT_EQ(Weights(CWavixParams::m_pDeriv2, 0), (Row{512, -1024, 512}));
    EXPECT_EQ(Weights(CWavixParams::m_pDeriv2, 1), (Row{-43, 683, -1280, 683, -43}));
    EXPECT_EQ(Weights(CWavixParams::m_pDeriv2, 2), (Row{-50, 260, -74, -272, -74, 260, -50}));
}

TEST(WavixParams, SmoothingRowsSumNearOneAndDerivativeRowsToZero)
{
    for (int r = 0; r < CWavixParams::kRows; ++r) {
        SCOPED_TRACE(r);
        // Rounding each weight moves the sum off 1024: three times 341 is 1023, and row 3 reaches
        // 1025. Smoothing scales a constant input by this sum over 1024.
        EXPECT_GE(RowSum(CWavixParams::m_pSmooth, r), 1022);
        EXPECT_LE(RowSum(CWavixParams::m_pSmooth, r), 1025);
        EXPECT_EQ(RowSum(CWavixParams::m_pDeriv, r), 0);
    }
    EXPECT_EQ(RowSum(CWavixParams::m_pSmooth, 3), 1025);
    // The 9-point quartic smoother is the classic (15, -55, 30, 135, 179, ...) / 429.
    EXPECT_EQ(Weights(CWavixParams::m_pSmooth, 3), (Row{36, -131, 72, 322, 427, 322, 72, -131, 36}));
}

TEST(WavixParams, RowsAreSymmetricAndZeroPastTheirWindow)
{
    for (int r = 0; r < CWavixParams::kRows; ++r) {
        SCOPED_TRACE(r);
        const int w = 2 * r + 3;
        for (int j = 0; j < w; ++j) {
            EXPECT_EQ(CWavixParams::m_pSmooth[r][j], CWavixParams::m_pSmooth[r][w - 1 - j]);
            EXPECT_EQ(CWavixParams::m_pDeriv2[r][j], CWavixParams::m_pDeriv2[r][w - 1 - j]);
            // At the middle position both sides name the same weight, so the centre of a
            // derivative row has to be 0.
            EXPECT_EQ(CWavixParams::m_pDeriv[r][j], -CWavixParams::m_pDeriv[r][w - 1 - j]);
        }
        for (int j = w; j < CWavixParams::kWidth; ++j) {
            EXPECT_EQ(CWavixParams::m_pSmooth[r][j], 0);
            EXPECT_EQ(CWavixParams::m_pDeriv[r][j], 0);
            EXPECT_EQ(CWavixParams::m_pDeriv2[r][j], 0);
        }
    }
}

TEST(WavixParams, RowsReproduceLowOrderPolynomialsUpToWeightRounding)
{
    // Smoothing leaves a line unchanged and the derivative row gives slope 1 (times 1024) for
    // x = -h .. h, up to the rounding of the weights: at most half a unit per weight.
    for (int r = 1; r < CWavixParams::kRows; ++r) {
        SCOPED_TRACE(r);
        const int w = 2 * r + 3;
        const int h = r + 1;
        double slope = 0.0;
        double curvature = 0.0;
        for (int j = 0; j < w; ++j) {
            const double x = j - h;
            slope += CWavixParams::m_pDeriv[r][j] * x;
            // Half the second derivative of x^2 is 1, so this sum should also come to 1024.
            curvature += CWavixParams::m_pDeriv2[r][j] * x * x;
        }
        // Each of w weights may be off by half a unit at a distance of at most h. Row 1 gives 2 *
        // 683 - 4 * 85 = 1026, within 0.5 * 5 * 2 = 5.
        EXPECT_NEAR(slope, 1024.0, 0.5 * w * h);
        EXPECT_NEAR(curvature, 1024.0, 0.5 * w * h * h);
    }
}

TEST(WavixParams, FloatCopiesAreZeroUntilInitThenTheWeightsOver1024)
{
    // Holds only while nothing in the process has called Init, since its once flag cannot be
    // reset; the graph operations do not call it.
    for (int r = 0; r < CWavixParams::kRows; ++r)
        for (int j = 0; j < CWavixParams::kWidth; ++j) {
            ASSERT_EQ(CWavixParams::m_pfSmooth[r][j], 0.0f);
            ASSERT_EQ(CWavixParams::m_pfDeriv[r][j], 0.0f);
            ASSERT_EQ(CWavixParams::m_pfDeriv2[r][j], 0.0f);
        }
    CWavixParams::Init();
    for (int r = 0; r < CWavixParams::kRows; ++r)
        for (int j = 0; j < CWavixParams::kWidth; ++j) {
            // Exact, since dividing by 1024 and multiplying by 1/1024 both change only the
            // exponent.
            EXPECT_EQ(CWavixParams::m_pfSmooth[r][j], CWavixParams::m_pSmooth[r][j] / 1024.0f);
            EXPECT_EQ(CWavixParams::m_pfDeriv[r][j], CWavixParams::m_pDeriv[r][j] / 1024.0f);
            EXPECT_EQ(CWavixParams::m_pfDeriv2[r][j], CWavixParams::m_pDeriv2[r][j] / 1024.0f);
        }
}

}   // namespace
}   // namespace wavix
