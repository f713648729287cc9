/*
 * Corrects single scan lines in place and fits or subtracts a plane over a whole page. A line
 * first gets a window that fits its length, is smoothed through a scratch buffer if asked, and
 * then loses its mean, its fitted line or its drift; the derivative mode replaces these steps and
 * returns early. Masked lines take a path of their own without smoothing. The plane fit reports
 * coefficients and leaves the pixels alone, which the subtraction then changes. Its masked form
 * solves normal equations with the same quiet LU routines that the public solvers wrap with a
 * message.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/Messages.h"
#include "fotrix/Process.h"
#include "fotrix/ProcessPage.h"
#include "fotrix/RowKernels.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {
namespace {

// These numbers belong to LineCorrect; LineMaskCorrect counts differently, with 0 for the offset
// and 1 for the line.
constexpr int kLineModeOffset = 1;
constexpr int kLineModeFit = 2;
constexpr int kLineModeDrift = 3;
constexpr int kLineModeDerivative = 4;
// Slope images and flattening divide the derivative by 16.
constexpr float kLineDerivativeScale = 16.0f;


using CoefficientTable = float[CDisplayParams::MAX_SMOOTH_COUNT][CDisplayParams::kSGWidth];

// Row k limited to 0..11 and to what the line can hold (3k + 3 points at most n).
int LineWindowRow(int k, int n)
{
    // Row k has 2k + 3 coefficients. For k = 11 and n = 10 the line is too short (36 > 10), so k
    // becomes 10 / 3 - 1 = 2, a window of 7 points. With n at least 3 the result is never
    // negative.
    k = std::clamp(k, 0, CDisplayParams::MAX_SMOOTH_COUNT - 1);
    if (3 * k + 3 > n)
        k = n / 3 - 1;
    return k;
}

// Inner points of one row of w coefficients; w fixed at compile time keeps the loop unrolled.
template <int w>
void LineInnerSums(const float* c, int n, const int32_t* d, float* y)
{
    // The loop stops where the window would leave the line: w = 7 and n = 10 give half = 3 and the
    // points 3 to 6.
    constexpr int half = w / 2;
    for (int i = half; i <= n - half - 1; ++i) {
        const int32_t* p = d + i - half;
        float s = 0.0f;
        for (int j = 0; j < w; ++j)
            s += c[j] * static_cast<float>(p[j]);
        y[i] = s;
    }
}

// The fold compares k with each row number and calls the one instance whose width matches, so k =
// 2 runs LineInnerSums<7>. A k outside the sequence would leave y untouched.
template <int... rows>
void LineInnerSumsOfRow(int k, const float* c, int n, const int32_t* d, float* y,
                        std::integer_sequence<int, rows...>)
{
    ((k == rows ? LineInnerSums<2 * rows + 3>(c, n, d, y) : void()), ...);
}

// The narrower centred rows of one coefficient table at the k points next to each end.
void LineEdgeSums(const CoefficientTable& table, int n, int k, const int32_t* d, float* y)
{
    // A point e steps from an end has room for 2e + 1 centred coefficients, which table row e - 1
    // holds. For e = 2 the left sum reads d[0..4] into y[2] and the right one the last five values
    // into y[n - 3].
    for (int e = 1; e <= k; ++e) {
        const float* ce = table[e - 1];
        const int we = 2 * e + 1;
        float left = 0.0f, right = 0.0f;
        for (int j = 0; j < we; ++j) {
            left += ce[j] * static_cast<float>(d[j]);
            right += ce[j] * static_cast<float>(d[n - we + j]);
        }
        y[e] = left;
        y[n - 1 - e] = right;
    }
}

// The windowed sums of one coefficient table: row k inside, the narrower centred rows at the
// edges. The end points are left to the caller. n is at least 3.
void LineWindowSums(const CoefficientTable& table, int n, int k, const int32_t* d, float* y)
{
    if (detail::BestRowKernel() != detail::ERowKernel::kScalar)
        detail::RowWindowSums(table[k], 2 * k + 3, d, n, y);
    else
        LineInnerSumsOfRow(k, table[k], n, d, y, std::make_integer_sequence<int, CDisplayParams::MAX_SMOOTH_COUNT>{});
    // For n = 10 and k = 2 this fills points 1, 2, 7 and 8 beside the inner points 3 to 6; 0 and 9
    // remain for the caller.
    LineEdgeSums(table, n, k, d, y);
}

// Σ d and Σ i·d of a line; the products sum exactly in 64 bits up to 65536 points.
struct SLineSums {
    int64_t nSum = 0;
    double dWeighted = 0.0;
};

SLineSums LineSums(const int32_t* d, int n)
{
    SLineSums sums;
    // Up to 65536 points the indices add up to less than 2^31, so with 32-bit values the weighted
    // sum stays below 2^62. Longer lines collect it in double and accept rounding.
    if (n > detail::kMaxExactRowSums) {
        for (int i = 0; i < n; ++i) {
            sums.nSum += d[i];
            sums.dWeighted += static_cast<double>(d[i]) * i;
        }
        return sums;
    }
    const detail::SRowSums exact = detail::RowSums(d, n);
    sums.nSum = exact.nSum;
    sums.dWeighted = static_cast<double>(exact.nWeighted);
    return sums;
}

double LineMean(int n, const int32_t* d)
{
    int64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += d[i];
    return static_cast<double>(sum) / n;
}

void LineSetMean(int n, int32_t* d, float fOffset)
{
    // Values 10, 11, 15 have the mean 12; with an offset of 2 they are lowered by 10 to 0, 1, 5,
    // whose mean is 2. Keeping the amount in 64 bits stops the difference from wrapping before it
    // is clamped.
    const int64_t lower = detail::TruncToInt32(LineMean(n, d) - fOffset);
    for (int i = 0; i < n; ++i)
        d[i] = detail::ClampToInt32(d[i] - lower);
}

void LineFit(int n, int32_t* d, float fOffset)
{
    // With x = 2i + 1 - n: Σ d·x = 2 Σ i·d + (1 - n) Σ d.
    const SLineSums sums = LineSums(d, n);
    const double sumD = static_cast<double>(sums.nSum);
    const double sumDX = 2.0 * sums.dWeighted + (1.0 - n) * sumD;
    // This is Σ x², for n = 4 with x = -3, -1, 1, 3 equal to 4 · 15 / 3 = 20. Because these x sum
    // to 0, slope and level can be found independently.
    const double sumXX = static_cast<double>(n) * (static_cast<double>(n) * n - 1.0) / 3.0;
    const double slope = sumDX / sumXX;
    const double level = sumD / n - fOffset;
    // d - (slope·(2i + 1 - n) + level) = d - (base + 2·slope·i)
    const double base = slope * (1.0 - n) + level, rise = 2.0 * slope;
    detail::RowSubtractRamp(d, n, base, rise);
}

void LineDrift(int n, int32_t* d, float fOffset, float fTau, int nReverse)
{
    // fTau is the time constant in percent of the line length: 5 on a line of 400 points means 20
    // points, so alpha = 1 - exp(-1/20), about 0.049.
    const float alpha = 1.0f - std::exp(-100.0f / (static_cast<float>(n) * fTau));
    const int step = nReverse != 0 ? -1 : 1;
    int i = nReverse != 0 ? n - 1 : 0;
    // The level starts as the mean of the first four points in the direction of travel, which is
    // why LineCorrectFloat turns away shorter lines in this mode.
    float level = (static_cast<float>(d[i]) + static_cast<float>(d[i + step]) + static_cast<float>(d[i + 2 * step]) +
                   static_cast<float>(d[i + 3 * step])) / 4.0f;
    for (int count = 0; count < n; ++count, i += step) {
        // The value is read before it is overwritten, and the level moves only after the
        // subtraction, so it follows the original data and not the corrected output.
        const float v = static_cast<float>(d[i]);
        d[i] = detail::TruncToInt32(v - level);
        level += alpha * (v - level);
    }
    // Removing the running level leaves a mean that depends on the data, so the requested offset
    // has to be set at the end.
    LineSetMean(n, d, fOffset);
}

}   // namespace

int32_t* CProcess::LineCorrect(int n, int nSmooth, int nMode, int32_t* pLine, float fOffset, float fTau, int nReverse,
                               int k)
{
    return LineCorrectFloat(n, nSmooth, nMode, pLine, fOffset, fTau, nReverse, k);
}

int32_t* CProcess::LineCorrectFloat(int n, int nSmooth, int nMode, int32_t* pLine, float fOffset, float fTau,
                                    int nReverse, int k)
{
    // Shorter lines have no window and no end pair; the drift needs four points to start.
    if (pLine == nullptr || n < 3 || (nMode == kLineModeDrift && n < 4))
        return pLine;
    const int row = LineWindowRow(k, n);

    // One scratch line per thread: every row of an image passes through here.
    thread_local std::vector<float> t_lineScratch;
    // The buffer keeps values from earlier lines, so each path below must write the parts of y it
    // later reads.
    t_lineScratch.resize(static_cast<std::size_t>(n));
    float* y = t_lineScratch.data();
    // The derivative is taken from the unsmoothed line; nSmooth, fOffset and fTau have no effect
    // here.
    if (nMode == kLineModeDerivative) {
        LineWindowSums(CDisplayParams::m_pfDeriv, n, row, pLine, y);
        // The end points have no centred window and take the difference to their single neighbour.
        y[0] = static_cast<float>(pLine[1]) - static_cast<float>(pLine[0]);
        y[n - 1] = static_cast<float>(pLine[n - 1]) - static_cast<float>(pLine[n - 2]);
        // The factor keeps fractions of a slope in the integer result: 0.25 per point is stored as
        // 4, or as -4 for a reversed line.
        const float scale = nReverse != 0 ? -kLineDerivativeScale : kLineDerivativeScale;
        for (int i = 0; i < n; ++i)
            pLine[i] = detail::TruncToInt32(y[i] * scale);
        return pLine;
    }

    if (nSmooth != 0 && detail::BestRowKernel() != detail::ERowKernel::kScalar) {
        // Ends first, while the line is unchanged; the inner sums then go straight to integers.
        LineEdgeSums(CDisplayParams::m_pfSmooth, n, row, pLine, y);
        y[0] = (static_cast<float>(pLine[0]) + static_cast<float>(pLine[1])) / 2.0f;
        y[n - 1] = (static_cast<float>(pLine[n - 2]) + static_cast<float>(pLine[n - 1])) / 2.0f;
        // This overwrites pLine, so the edge and end sums above could no longer be computed from
        // the original values after it.
        detail::RowWindowSumsToInt32(CDisplayParams::m_pfSmooth[row], 2 * row + 3, pLine, n);
        // The middle of y was not filled on this path, so just row + 1 points at each end are
        // copied: 0 to 2 and 7 to 9 for n = 10 and row = 2.
        detail::RowFloatToInt32(y, pLine, row + 1);
        detail::RowFloatToInt32(y + n - 1 - row, pLine + n - 1 - row, row + 1);
    } else if (nSmooth != 0) {
        // Here all sums go to y first, and pLine is not changed until the whole line is copied
        // back.
        LineWindowSums(CDisplayParams::m_pfSmooth, n, row, pLine, y);
        y[0] = (static_cast<float>(pLine[0]) + static_cast<float>(pLine[1])) / 2.0f;
        y[n - 1] = (static_cast<float>(pLine[n - 2]) + static_cast<float>(pLine[n - 1])) / 2.0f;
        detail::RowFloatToInt32(y, pLine, n);
    }

    // The corrections work on the smoothed values if smoothing ran; with any other mode number the
    // line is left at that stage.
    switch (nMode) {
    case kLineModeOffset: LineSetMean(n, pLine, fOffset); break;
    case kLineModeFit: LineFit(n, pLine, fOffset); break;
    case kLineModeDrift: LineDrift(n, pLine, fOffset, fTau, nReverse); break;
    default: break;
    }
    return pLine;
}

int32_t* CProcess::LineMaskCorrect(int n, int nMode, int32_t* pLine, const uint8_t* pMask, float fOffset)
{
    // The mask must hold n bytes. Nonzero bytes choose the points that are measured, but the
    // correction is applied to the whole line.
    if (pLine == nullptr || pMask == nullptr || n <= 0)
        return pLine;
    int64_t count = 0, sum = 0;
    double sumX = 0.0, sumXX = 0.0, sumXD = 0.0;
    for (int i = 0; i < n; ++i) {
        if (pMask[i] == 0)
            continue;
        ++count;
        sum += pLine[i];
        sumX += i;
        sumXX += static_cast<double>(i) * i;
        sumXD += static_cast<double>(i) * pLine[i];
    }
    // Without a selected point there is no mean to divide out, and the line stays as it is.
    if (count == 0)
        return pLine;
    const double sumD = static_cast<double>(sum);
    if (nMode == 0) {
        // A masked mean of 30 and an offset of 5 give -25, added to masked and unmasked points
        // alike.
        const int64_t raise = detail::TruncToInt32(fOffset - static_cast<float>(sumD / static_cast<double>(count)));
        for (int i = 0; i < n; ++i)
            pLine[i] = detail::ClampToInt32(pLine[i] + raise);
    } else if (nMode == 1) {
        const double N = static_cast<double>(count);
        const double det = N * sumXX - sumX * sumX;
        double slope = 0.0, intercept = sumD / N;
        // A single masked point makes det 0, and the fit falls back to the plain mean. For the
        // values 1 and 5 at i = 0 and 2, det is 4, the slope 2 and the intercept 1.
        if (det != 0.0) {
            slope = (N * sumXD - sumD * sumX) / det;
            intercept = (sumD * sumXX - sumX * sumXD) / det;
        }
        for (int i = 0; i < n; ++i)
            pLine[i] = detail::TruncToInt32(pLine[i] - (i * slope + intercept - fOffset));
    }
    return pLine;
}

namespace {

// Crout's method with implicit partial pivoting; -1 for a row of zeros. Quiet: callers tell.
template <typename Real>
int LUDecomposeQuiet(Real* const* a, int n, int* pIndex, Real& d)
{
    constexpr Real kTiny = static_cast<Real>(1e-20);
    std::vector<Real> scale(static_cast<std::size_t>(n));
    d = 1;
    for (int i = 0; i < n; ++i) {
        Real big = 0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(a[i][j]));
        if (big == 0)
            return -1;
        // Pivots are compared relative to the largest entry of their row. For rows (10, 1000) and
        // (1, 1) the candidates are 0.01 and 1, so the second row is chosen although its entry is
        // smaller.
        scale[i] = 1 / big;
    }
    // The factors replace the matrix column by column: the upper one with the diagonal, the lower
    // one below it with its diagonal of ones implied.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            Real sum = a[i][j];
            for (int k = 0; k < i; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        Real big = 0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            Real sum = a[i][j];
            for (int k = 0; k < j; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const Real candidate = scale[i] * std::fabs(sum);
            if (candidate >= big) {
                big = candidate;
                imax = i;
            }
        }
        // Whole rows are exchanged, including the finished columns, so the factors stay
        // consistent. d ends as +1 or -1 for an even or odd number of exchanges.
        if (j != imax) {
            for (int k = 0; k < n; ++k)
                std::swap(a[imax][k], a[j][k]);
            d = -d;
            scale[imax] = scale[j];
        }
        pIndex[j] = imax;
        // A zero pivot is replaced to keep the divisions finite, so a singular matrix without a
        // zero row still returns 0. Callers that must detect it need their own test, as
        // PlaneFitImage has.
        if (a[j][j] == 0)
            a[j][j] = kTiny;
        if (j != n - 1) {
            const Real inverse = 1 / a[j][j];
            for (int i = j + 1; i < n; ++i)
                a[i][j] *= inverse;
        }
    }
    return 0;
}

template <typename Real>
int LUBacksubQuiet(const Real* const* a, int n, const int* pIndex, Real* b)
{
    // Index of the first nonzero right-hand value; until it is found the inner sums would only add
    // zeros and are skipped.
    int first = -1;
    for (int i = 0; i < n; ++i) {
        // The row exchanges are replayed in the order in which the decomposition made them, so a
        // and pIndex must come from the same call.
        const int ip = pIndex[i];
        if (ip < 0 || ip >= n)
            return -1;
        Real sum = b[ip];
        b[ip] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j)
                sum -= a[i][j] * b[j];
        } else if (sum != 0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        // By this point b has already been partly overwritten, so a failed call does not leave the
        // right-hand side intact.
        if (a[i][i] == 0)
            return -1;
        Real sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
    return 0;
}

template <typename Real>
int LUDecomposeTold(Real* const* a, int n, int* pIndex, Real& d)
{
    // The argument tests come first because the quiet routine dereferences the pointers without
    // checking them.
    if (a == nullptr || pIndex == nullptr || n <= 0 || LUDecomposeQuiet(a, n, pIndex, d) != 0) {
        ShowMessage(kMsgSingularMatrix);
        return -1;
    }
    return 0;
}

template <typename Real>
int LUBacksubTold(const Real* const* a, int n, const int* pIndex, Real* b)
{
    if (a == nullptr || pIndex == nullptr || b == nullptr || n <= 0 || LUBacksubQuiet(a, n, pIndex, b) != 0) {
        ShowMessage(kMsgSingularMatrix);
        return -1;
    }
    return 0;
}

}   // namespace

int CProcess::LUDecompose(float* const* a, int n, int* pIndex, float& d) { return LUDecomposeTold(a, n, pIndex, d); }
int CProcess::LUDecompose(double* const* a, int n, int* pIndex, double& d) { return LUDecomposeTold(a, n, pIndex, d); }
int CProcess::LUBacksub(const float* const* a, int n, const int* pIndex, float* b)
{
    return LUBacksubTold(a, n, pIndex, b);
}
int CProcess::LUBacksub(const double* const* a, int n, const int* pIndex, double* b)
{
    return LUBacksubTold(a, n, pIndex, b);
}

int CProcess::PlaneFitImage(CKyvPage* pPage, const uint8_t* pMask, float& fXSlope, float& fYSlope, float& fZ)
{
    // Returns 0 when done, -1 for unusable values or an unmasked page one pixel wide or high, and
    // 1 with a message when the masked pixels fix no plane. The three outputs are written only on
    // success.
    detail::SImageValues v;
    if (!detail::ImageValuesOf(pPage, v))
        return -1;
    const int W = v.nWidth, H = v.nHeight;

    if (pMask == nullptr) {
        // Coordinates from the image centre decouple the level from the slopes.
        const double cx = W * 0.5 - 0.5, cy = H * 0.5 - 0.5;
        double sum = 0.0, sumXD = 0.0, sumYD = 0.0;
        for (int r = 0; r < H; ++r) {
            const int32_t* row = v.Row(r);
            const SLineSums rowSums = LineSums(row, W);
            const int64_t rowSum = rowSums.nSum;
            const double rowXD = rowSums.dWeighted;
            sum += static_cast<double>(rowSum);
            // Shifts the row's weighted sum from index 0 to the centre without a second pass over
            // the pixels.
            sumXD += rowXD - cx * static_cast<double>(rowSum);
            sumYD += (r - cy) * static_cast<double>(rowSum);
        }
        // Sums of x'² and y'² over the rectangle; x'y' sums to 0 about the centre.
        const double sxx = static_cast<double>(H) * (static_cast<double>(W) * (static_cast<double>(W) * W - 1) / 12.0);
        // Four rows lie at -1.5, -0.5, 0.5 and 1.5, whose squares sum to 5 = 4 · 15 / 12; each
        // counts once per column.
        const double syy = static_cast<double>(W) * (static_cast<double>(H) * (static_cast<double>(H) * H - 1) / 12.0);
        if (sxx * syy == 0.0)
            return -1;
        fXSlope = static_cast<float>(sumXD / sxx);
        fYSlope = static_cast<float>(sumYD / syy);
        fZ = static_cast<float>(sum / static_cast<double>(v.Count()));
        return 0;
    }

    // Normal equations of z = xs·x + ys·y + z0 over the masked pixels.
    double s[3][3] = {}, rhs[3] = {};
    for (int r = 0; r < H; ++r) {
        const int32_t* row = v.Row(r);
        const uint8_t* mask = pMask + static_cast<std::size_t>(r) * W;
        for (int c = 0; c < W; ++c) {
            if (mask[c] == 0)
                continue;
            // The trailing 1 makes s[2][2] the number of masked pixels and rhs[2] the sum of their
            // values.
            const double p[3] = {static_cast<double>(c), static_cast<double>(r), 1.0};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    s[i][j] += p[i] * p[j];
                rhs[i] += p[i] * row[c];
            }
        }
    }
    // Masked points on one line (or fewer than three) leave the system singular; in single
    // precision that shows as a tiny pivot rather than 0, and the "solution" would be noise.
    const double det = s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
                       s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
                       s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
    const double diagonal = s[0][0] * s[1][1] * s[2][2];
    // Pixels (0,0), (1,1), (2,2) give det 0 against a diagonal of 75 and are refused. The negated
    // comparison also catches an empty mask, where both sides are 0, and NaN.
    if (!(std::fabs(det) > 1e-9 * diagonal)) {
        ShowMessage(kMsgPlaneFitSingular);
        return 1;
    }
    float m[3][3], b[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i][j] = static_cast<float>(s[i][j]);
        b[i] = static_cast<float>(rhs[i]);
    }
    float* rows[3] = {m[0], m[1], m[2]};
    int index[3] = {};
    float d = 1.0f;
    // The back substitution turns b from the right-hand side into the solution, and runs only if
    // the decomposition succeeded.
    if (LUDecomposeQuiet(rows, 3, index, d) != 0 || LUBacksubQuiet(rows, 3, index, b) != 0 ||
        !std::isfinite(b[0]) || !std::isfinite(b[1]) || !std::isfinite(b[2])) {
        ShowMessage(kMsgPlaneFitSingular);
        return 1;
    }
    fXSlope = b[0];
    fYSlope = b[1];
    fZ = b[2];
    return 0;
}

void CProcess::PlaneSubtractImage(CKyvPage* pPage, float fXSlope, float fYSlope, float fZ)
{
    detail::SImageValues v;
    if (!detail::ImageValuesOf(pPage, v))
        return;
    const int W = v.nWidth, H = v.nHeight;
    // Moves the physical offset by the height that fZ takes from the pixels: with a scale of 0.5
    // and fZ = 20 it rises by 10. The slopes are not compensated.
    pPage->SetZOffset(pPage->GetZOffset() + pPage->GetZScale() * fZ);
    std::vector<int64_t> columnTerm(static_cast<std::size_t>(W));
    // The x part is the same in each row and is computed once; it also carries fZ, so the row term
    // below must not add it again.
    for (int i = 0; i < W; ++i)
        columnTerm[i] = detail::TruncToInt32((static_cast<float>(i) - static_cast<float>(W) * 0.5f) * fXSlope + fZ);
    for (int j = 0; j < H; ++j) {
        const int64_t t = detail::TruncToInt32((static_cast<float>(j) - static_cast<float>(H) * 0.5f) * fYSlope);
        detail::RowSubtractTerms(v.Row(j), columnTerm.data(), t, W);
    }
}

}   // namespace fotrix
