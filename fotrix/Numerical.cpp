/*
 * Solves small dense linear systems with 1-based indices and derives smoothing and derivative
 * weights from them. savgol builds the normal equations of a polynomial least-squares fit, ludcmp
 * factors them in place, and lu_backsubstitute solves them for a unit right-hand side. The
 * factored matrix and its permutation must reach the solver unchanged. Failed checks and
 * allocations throw through numerical_error, and the working storage is then freed by its owners.
 */
#include "fotrix/Numerical.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace fotrix::numerical {

void numerical_error(const char* message)
{
    std::fprintf(stderr, "Numerical Recipes run-time error...\n%s\n...now exiting to system...\n", message);
    std::fflush(stderr);
    throw CNumericalError(message);
}

CMatrix::CMatrix(long r0, long r1, long c0, long c1) : m_r0(r0), m_c0(c0), m_nCols(c1 - c0 + 1)
{
    m_data = std::make_unique<double[]>(static_cast<std::size_t>((r1 - r0 + 1) * m_nCols));
}

DVector vector(long lo, long hi)
{
    try {
        return DVector(lo, hi);
    } catch (const std::bad_alloc&) {
        numerical_error("allocation failure in vector()");
    }
}

IVector ivector(long lo, long hi)
{
    try {
        return IVector(lo, hi);
    } catch (const std::bad_alloc&) {
        numerical_error("allocation failure in ivector()");
    }
}

CMatrix matrix(long r0, long r1, long c0, long c1)
{
    try {
        return CMatrix(r0, r1, c0, c1);
    } catch (const std::bad_alloc&) {
        numerical_error("allocation failure 2 in matrix()");
    }
}

void release_vector(DVector& v, long, long) { v.reset(); }
void release_ivector(IVector& v, long, long) { v.reset(); }
void release_matrix(CMatrix& m, long, long, long, long) { m.reset(); }

void ludcmp(CMatrix& a, int n, IVector& indx, double* d)
{
    // Replaces a zero pivot so the divisions stay defined; its reciprocal, about 4.5e307, is still
    // finite.
    constexpr double kTiny = 2.2250738585072014e-308;
    DVector vv = vector(1, n);
    *d = 1.0;
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j)
            big = std::max(big, std::fabs(a[i][j]));
        if (big == 0.0)
            numerical_error("Singular matrix in routine ludcmp");
        // Pivots are compared relative to their row's largest entry: with rows (2, 1) and (100,
        // 200) the candidates are 1 and 0.5, so the first row stays.
        vv[i] = 1.0 / big;
    }
    for (int j = 1; j <= n; ++j) {
        // Rows must go downwards, since each entry uses the finished ones above it in this column.
        for (int i = 1; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 1; k < i; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i <= n; ++i) {
            double sum = a[i][j];
            for (int k = 1; k < j; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double candidate = vv[i] * std::fabs(sum);
            if (candidate >= big) {
                big = candidate;
                imax = i;
            }
        }
        if (j != imax) {
            for (int k = 1; k <= n; ++k)
                std::swap(a[imax][k], a[j][k]);
            *d = -*d;
            // The scale follows the row moved down to imax; that of row j is not read again.
            vv[imax] = vv[j];
        }
        // Records the swap made at step j, not a final row order, so the solver must replay the
        // swaps in sequence.
        indx[j] = imax;
        if (a[j][j] == 0.0)
            a[j][j] = kTiny;
        if (j != n) {
            const double dum = 1.0 / a[j][j];
            for (int i = j + 1; i <= n; ++i)
                a[i][j] *= dum;
        }
    }
    release_vector(vv, 1, n);
}

void lu_backsubstitute(const CMatrix& a, int n, const IVector& indx, DVector& b)
{
    // First row with a nonzero value; leading zeros of b need no elimination.
    int ii = 0;
    for (int i = 1; i <= n; ++i) {
        const int ip = indx[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (ii != 0) {
            for (int j = ii; j <= i - 1; ++j)
                sum -= a[i][j] * b[j];
        } else if (sum != 0.0) {
            ii = i;
        }
        b[i] = sum;
    }
    for (int i = n; i >= 1; --i) {
        double sum = b[i];
        for (int j = i + 1; j <= n; ++j)
            sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

void savgol(std::span<double> c, int np, int nl, int nr, int ld, int m)
{
    if (np < nl + nr + 1 || nl < 0 || nr < 0 || ld > m || nl + nr < m || static_cast<int>(c.size()) < np)
        numerical_error("bad args in savgol");

    CMatrix a = matrix(1, m + 1, 1, m + 1);
    IVector indx = ivector(1, m + 1);
    DVector b = vector(1, m + 1);
    // Entry (i, j) is the sum of k^(i+j) over the window, counting exponents from 0, so one sum
    // fills a whole anti-diagonal. With nl = nr = 2 and m = 2 the sums are 5, 0, 10, 0, 34.
    for (int ipj = 0; ipj <= 2 * m; ++ipj) {
        double sum = ipj == 0 ? 1.0 : 0.0;
        for (int k = 1; k <= nr; ++k)
            sum += std::pow(static_cast<double>(k), static_cast<double>(ipj));
        for (int k = 1; k <= nl; ++k)
            sum += std::pow(static_cast<double>(-k), static_cast<double>(ipj));
        const int mm = std::min(ipj, 2 * m - ipj);
        for (int imj = -mm; imj <= mm; imj += 2)
            a[1 + (ipj + imj) / 2][1 + (ipj - imj) / 2] = sum;
    }
    double d = 0.0;
    ludcmp(a, m + 1, indx, &d);
    for (int j = 1; j <= m + 1; ++j)
        b[j] = 0.0;
    // The unit vector picks the fitted coefficient of k^ld, which is the derivative divided by
    // ld!.
    b[ld + 1] = 1.0;
    lu_backsubstitute(a, m + 1, indx, b);

    for (int k = 0; k < np; ++k)
        c[static_cast<std::size_t>(k)] = 0.0;
    for (int k = -nl; k <= nr; ++k) {
        // The solution is itself a polynomial in k whose values are the weights. For nl = nr = 2,
        // m = 2, ld = 0 they are -3, 12, 17, 12, -3, each over 35.
        double sum = b[1];
        double fac = 1.0;
        for (int p = 1; p <= m; ++p) {
            fac *= k;
            sum += b[p + 1] * fac;
        }
        c[static_cast<std::size_t>(k + nl)] = sum;
    }
}

}   // namespace fotrix::numerical
