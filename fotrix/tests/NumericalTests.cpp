/*
 * Checks the numerical routines behind smoothing and linear systems: savgol, which computes the
 * weights of a polynomial fit over a window, and the pair ludcmp and lu_backsubstitute. ludcmp
 * replaces a matrix by its factors and records the row exchanges, and lu_backsubstitute needs both
 * to turn a right-hand side into the solution in place. Matrices and vectors made by the helpers
 * are indexed from 1, while savgol fills an ordinary vector from 0. Failures are written to stderr
 * and thrown as CNumericalError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fotrix/Numerical.h"

namespace fotrix::numerical {
namespace {

TEST(Savgol, FivePointQuadraticSmoothingGivesTheClassicWeightsLeftmostFirst)
{
    std::vector<double> c(5);
    // The arguments after the window size are the points to the left and right, the derivative and
    // the polynomial order. The five weights add up to 35/35, so a constant keeps its value.
    savgol(c, 5, 2, 2, 0, 2);
    const double expected[] = {-3.0 / 35, 12.0 / 35, 17.0 / 35, 12.0 / 35, -3.0 / 35};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(c[static_cast<std::size_t>(i)], expected[i], 1e-12) << i;
}

TEST(Savgol, FirstDerivativeIsAntisymmetricAboutTheCentre)
{
    struct Case { int half; int order; };
    for (const Case cs : {Case{1, 1}, Case{2, 4}, Case{5, 4}, Case{12, 4}}) {
        SCOPED_TRACE(cs.half);
        const int np = 2 * cs.half + 1;
        std::vector<double> c(static_cast<std::size_t>(np));
        savgol(c, np, cs.half, cs.half, 1, cs.order);
        // k = 0 compares the centre weight with its own negative, which forces it to zero.
        for (int k = 0; k <= cs.half; ++k)
            EXPECT_NEAR(c[static_cast<std::size_t>(cs.half - k)], -c[static_cast<std::size_t>(cs.half + k)], 1e-12);
        // Differentiating the ramp x gives 1 per sample.
        double slope = 0.0;
        for (int k = -cs.half; k <= cs.half; ++k)
            slope += c[static_cast<std::size_t>(k + cs.half)] * k;
        EXPECT_NEAR(slope, 1.0, 1e-10);
    }
}

TEST(Savgol, OffCentreFitReproducesAPolynomialOfItsOrderAtItsPoint)
{
    // Two points left, six right, order 4: x^4 - 3x^2 + x at the fit point 0 is 0, its sum must be too.
    std::vector<double> c(9);
    savgol(c, 9, 2, 6, 0, 4);
    // The constant 7 is added to the polynomial, so the result also shows that the weights add up
    // to 1.
    double value = 0.0;
    for (int k = -2; k <= 6; ++k)
        value += c[static_cast<std::size_t>(k + 2)] * (std::pow(k, 4) - 3.0 * k * k + k + 7.0);
    EXPECT_NEAR(value, 7.0, 1e-9);
}

TEST(Savgol, BadArgumentsAreReportedAndThrown)
{
    std::vector<double> c(3);
    testing::internal::CaptureStderr();
    // A polynomial of order 4 has five coefficients, more than three points can determine.
    EXPECT_THROW(savgol(c, 3, 1, 1, 0, 4), CNumericalError);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bad args in savgol"), std::string::npos);
}

TEST(Ludcmp, ZeroRowWritesThreeLinesAndThrowsWhileTheProcessGoesOn)
{
    CMatrix a = matrix(1, 2, 1, 2);
    a[1][1] = 1.0;
    a[1][2] = 2.0;
    a[2][1] = 0.0;
    a[2][2] = 0.0;
    IVector indx = ivector(1, 2);
    double d = 0.0;
    testing::internal::CaptureStderr();
    EXPECT_THROW(ludcmp(a, 2, indx, &d), CNumericalError);
    // The message is compared in full, including the line about exiting, although the error
    // reaches the caller as an exception.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Numerical Recipes run-time error...\nSingular matrix in routine ludcmp\n...now exiting to system...\n");
}

TEST(Ludcmp, TiedPivotCandidatesGoToTheLaterRow)
{
    // Scaled candidates 1/3 and 2/6 are equal.
    CMatrix a = matrix(1, 2, 1, 2);
    a[1][1] = 1.0;
    a[1][2] = 3.0;
    a[2][1] = 2.0;
    a[2][2] = -6.0;
    IVector indx = ivector(1, 2);
    double d = 0.0;
    ludcmp(a, 2, indx, &d);
    // The later row wins the tie, so rows 1 and 2 are exchanged and d, the sign of the exchanges,
    // becomes -1. Keeping the first candidate would give indx[1] = 1 and d = 1.
    EXPECT_EQ(indx[1], 2);
    EXPECT_EQ(d, -1.0);
}

// Plain Gaussian elimination with partial pivoting, as the reference.
std::vector<double> Solve(std::vector<std::vector<double>> m, std::vector<double> b)
{
    // Both arguments are copies, so the elimination may overwrite them. The matrix must be
    // non-singular, as the pivots are divided by.
    const std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        std::swap(m[col], m[pivot]);
        std::swap(b[col], b[pivot]);
        for (std::size_t r = col + 1; r < n; ++r) {
            const double f = m[r][col] / m[col][col];
            for (std::size_t k = col; k < n; ++k)
                m[r][k] -= f * m[col][k];
            b[r] -= f * b[col];
        }
    }
    std::vector<double> x(n);
    // The index is unsigned; testing before the decrement runs it from n - 1 down to 0 and stops
    // without using a wrapped value.
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t k = i + 1; k < n; ++k)
            s -= m[i][k] * x[k];
        x[i] = s / m[i][i];
    }
    return x;
}

TEST(LuBacksubstitute, LeadingZerosGiveTheSameSolutionAsAFullSubstitution)
{
    const std::vector<std::vector<double>> m = {{4, -2, 1, 3}, {3, 6, -4, 2}, {2, 1, 8, -5}, {1, 7, 2, 9}};
    // The right-hand sides start with three, two, one and no zeros, to cover different starting
    // points of the forward substitution.
    const std::vector<std::vector<double>> rhs = {{0, 0, 0, 1}, {0, 0, 2.5, -1}, {0, 1, 0, 0}, {3, 1, 4, 1}};
    for (const auto& r : rhs) {
        // Built anew for each right-hand side, because ludcmp overwrites the matrix with its
        // factors.
        CMatrix a = matrix(1, 4, 1, 4);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                a[i + 1][j + 1] = m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        IVector indx = ivector(1, 4);
        double d = 0.0;
        ludcmp(a, 4, indx, &d);
        DVector b = vector(1, 4);
        for (int i = 0; i < 4; ++i)
            b[i + 1] = r[static_cast<std::size_t>(i)];
        lu_backsubstitute(a, 4, indx, b);
        const std::vector<double> x = Solve(m, r);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(b[i + 1], x[static_cast<std::size_t>(i)], 1e-12);
    }
}

}   // namespace
}   // namespace fotrix::numerical
