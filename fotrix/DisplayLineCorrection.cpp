// Line correction of the display processor: Savitzky-Golay smoothing, offset, slope and high-pass
// removal and the derivative, per scan line.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"

namespace fotrix {
namespace {

// These values select the case in both LineCorrectInto and the double overload of LineCorrect. A
// mode outside 0 to 4 acts like kModeRaw. LineMaskCorrect uses its own numbering, in which 0 is
// the mean and 1 the slope.
constexpr int kModeRaw = 0;
constexpr int kModeOffset = 1;
constexpr int kModeSlope = 2;
constexpr int kModeHighPass = 3;
constexpr int kModeDerivative = 4;

// Row of the coefficient tables for a window of `points` points on a line of n samples.
int WindowRow(int points, int n)
{
    // Row k stands for a window of 2 * k + 3 samples, so 7 points give row 2 and an even 8 falls
    // back to the same row.
    int k = std::clamp((points - 3) / 2, 0, CDisplayParams::MAX_SMOOTH_COUNT - 1);
    // Keeping 3 * k + 3 within n makes the window fit and stops the two edge zones of k + 1
    // samples from overlapping. With n = 10, row 4 would need 15, so k becomes 2 and the window 7
    // wide. Callers must pass n >= 3, since a shorter line would give row -1.
    if (3 * k + 3 > n)
        k = n / 3 - 1;
    return k;
}

// One scratch line per thread, reused from line to line.
std::vector<double>& Scratch(int n)
{
    // The vector only grows and keeps the previous line's values, so a caller must write every
    // element it later reads. A later call on the same thread with a larger n can move the
    // storage.
    thread_local std::vector<double> line;
    if (line.size() < static_cast<std::size_t>(n))
        line.resize(static_cast<std::size_t>(n));
    return line;
}


#if defined(__x86_64__)
// The centre windows four outputs at a time: each lane adds the same products in the same order
// as the scalar loop (no fused multiply-add), so every output is the same double. Returns the
// first output it left to the scalar loop.
[[gnu::target("avx2")]] int CentreAvx2(const int32_t* x, double* y, int first, int last, int w, const double* centre)
{
    int i = first;
    for (; i + 3 <= last; i += 4) {
        // x must point at the leftmost input of output `first`, not at the start of the line,
        // which is why the offset counts from `first`.
        const int32_t* from = x + (i - first);
        __m256d sum = _mm256_setzero_pd();
        for (int j = 0; j < w; ++j) {
            const __m256d v = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j)));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(centre[j]), v));
        }
        _mm256_storeu_pd(y + i, sum);
    }
    return i;
}

// The same with eight outputs at a time where AVX-512 is there.
[[gnu::target("avx512f")]] int CentreAvx512(const int32_t* x, double* y, int first, int last, int w, const double* centre)
{
    int i = first;
    for (; i + 7 <= last; i += 8) {
        const int32_t* from = x + (i - first);
        __m512d sum = _mm512_setzero_pd();
        for (int j = 0; j < w; ++j) {
            // The masked form: GCC 12 takes the plain one's undefined start for an uninitialised value.
            const __m512d v =
                _mm512_maskz_cvtepi32_pd(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + j)));
            sum = _mm512_add_pd(sum, _mm512_mul_pd(_mm512_set1_pd(centre[j]), v));
        }
        _mm512_storeu_pd(y + i, sum);
    }
    return i;
}
#endif

// Centre and edge filter of one window; the right edge mirrors the left (sign -1 for derivatives).
void Filter(const int32_t* x, double* y, int n, int k, const double* centre, const double* edge, double rightSign)
{
    const int w = 2 * k + 3;
    int start = k + 1;
#if defined(__x86_64__)
    // Each stage continues where the previous one stopped. With n = 18 and k = 1 the centre
    // outputs are 2 to 15: the eight-wide loop does 2 to 9, the four-wide loop 10 to 13 and the
    // scalar loop 14 and 15. The second call shifts x by start - k - 1, here 8, which is the left
    // end of the window around output 10.
    if (CImageDisplayProcessor::UsesVectorUnits(CImageDisplayProcessor::EVectorUnits::Avx512))
        start = CentreAvx512(x, y, k + 1, n - k - 2, w, centre);
    if (CImageDisplayProcessor::UsesVectorUnits(CImageDisplayProcessor::EVectorUnits::Avx2))
        start = CentreAvx2(x + (start - k - 1), y, start, n - k - 2, w, centre);
#endif
    for (int i = start; i <= n - k - 2; ++i) {
        const int32_t* from = x + (i - k - 1);
        double sum = 0.0;
        for (int j = 0; j < w; ++j)
            sum += centre[j] * from[j];
        y[i] = sum;
    }
    // The outermost k + 1 outputs on each side have no full centred window. Row e of the edge
    // table weights the first w samples for output e, and the same row read backwards from the
    // line's end gives output n - 1 - e. Reading backwards turns a rising line into a falling one,
    // so a derivative needs rightSign -1.
    for (int e = 0; e <= k; ++e) {
        const double* coeff = edge + e * w;
        double left = 0.0;
        double right = 0.0;
        for (int t = 0; t < w; ++t) {
            left += coeff[t] * x[t];
            right += coeff[t] * x[n - 1 - t];
        }
        y[e] = left;
        y[n - 1 - e] = rightSign * right;
    }
}

float LineMean(const int32_t* x, int n)
{
    // A 64-bit sum holds any int count of 32-bit samples without overflow; precision is reduced
    // only at the conversion to float.
    int64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += x[i];
    return static_cast<float>(sum) / static_cast<float>(n);
}

// Float to a 32-bit sample: toward zero, saturating (NaN gives 0).
int32_t ToSample(double v)
{
    // NaN has to be caught first, because clamp would pass it through and converting it to an
    // integer is undefined.
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

void SubtractMean(int32_t* x, int n, float offset)
{
    // The shift is cut to a whole number once, so all samples move by the same amount. A mean of
    // 10.6 with offset 3 gives m = 7 and leaves the line's mean at 3.6.
    const int32_t m = ToSample(LineMean(x, n) - offset);
    // Subtracting in double keeps the difference from overflowing 32 bits before ToSample
    // saturates it.
    for (int i = 0; i < n; ++i)
        x[i] = ToSample(static_cast<double>(x[i]) - m);
}

void SubtractSlope(int32_t* x, int n, float offset)
{
    int64_t stx = 0;
    int64_t stt = 0;
    for (int i = 0; i < n; ++i) {
        // t is twice the distance from the line's centre, which keeps it whole for even n and
        // makes it sum to zero, so slope and mean can be fitted independently. Samples 10, 12, 14,
        // 16 have t = -3, -1, 1, 3, giving stx = 20, stt = 20, slope 1 and mean 13; with offset 0
        // every sample becomes 0.
        const int64_t t = 2 * i - (n - 1);
        stx += t * x[i];
        stt += t * t;
    }
    // stt is zero for a single sample, which then only has its mean removed.
    const float slope = stt != 0 ? static_cast<float>(stx) / static_cast<float>(stt) : 0.0f;
    const float m = LineMean(x, n) - offset;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(2 * i - (n - 1));
        x[i] = ToSample(static_cast<float>(x[i]) - (t * slope + m));
    }
}

void HighPass(int32_t* x, int n, float offset, float highPass, int reverse)
{
    // alpha is the share of each difference that the running level takes up. With n = 1000 and
    // highPass = 10 the exponent is -0.01 and alpha about 0.01; a larger highPass makes the level
    // follow more slowly and so removes less.
    const float alpha = 1.0f - std::exp(-100.0f / (static_cast<float>(n) * highPass));
    const int step = reverse != 0 ? -1 : 1;
    int i = reverse != 0 ? n - 1 : 0;
    // The level starts at the mean of up to four samples at the end where the pass begins, so that
    // one odd first sample does not set it alone.
    const int start = std::min(n, 4);
    int64_t first = 0;
    for (int j = 0; j < start; ++j)
        first += x[i + j * step];
    float level = static_cast<float>(first) / static_cast<float>(start);
    for (int j = 0; j < n; ++j, i += step) {
        // The line is overwritten in place, so the original sample is kept for the level update,
        // which must come after the subtraction.
        const float old = static_cast<float>(x[i]);
        x[i] = ToSample(old - level);
        level = level + (old - level) * alpha;
    }
    SubtractMean(x, n, offset);
}

// Halves away from zero; inline here because it runs for every sample.
int32_t RoundHalfAway(double x) { return ToSample(x > 0.0 ? x + 0.5 : x - 0.5); }

// x[i] = RoundHalfAway(sign * y[i]) four at a time, each lane the same steps as the scalar form:
// the compiler leaves that loop scalar at -O2, and it runs for every pixel of a smoothed redraw.
[[gnu::target_clones("avx2", "default")]] void RoundSamples(const double* y, int32_t* x, int n, double sign)
{
    using Doubles [[gnu::vector_size(32)]] = double;
    using Samples [[gnu::vector_size(16)]] = int32_t;
    constexpr int kLanes = static_cast<int>(sizeof(Doubles) / sizeof(double));
    const Doubles zero = {};
    const Doubles half = zero + 0.5;
    const Doubles lowest = zero - 2147483648.0;
    const Doubles highest = zero + 2147483647.0;
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        Doubles v;
        // memcpy allows the scratch line and the output to have any alignment.
        std::memcpy(&v, y + i, sizeof v);
        v = v * sign;
        Doubles r = v > zero ? v + half : v - half;
        // The comparisons choose per lane. NaN becomes zero and the limits are applied before the
        // conversion, which would be undefined for values outside the 32-bit range. The conversion
        // cuts toward zero, so 2.5 becomes 3.0 and then 3, and -2.5 becomes -3.
        r = r == r ? r : zero;
        r = r < lowest ? lowest : r;
        r = highest < r ? highest : r;
        const Samples out = __builtin_convertvector(r, Samples);
        std::memcpy(x + i, &out, sizeof out);
    }
    for (; i < n; ++i)
        x[i] = RoundHalfAway(sign * y[i]);
}

}   // namespace

int32_t CImageDisplayProcessor::Round(double x) { return RoundHalfAway(x); }

int32_t* CImageDisplayProcessor::LineCorrect(int n, int smooth, int mode, int32_t* x, float offset, float highPass,
                                             int reverse, int points)
{
    return LineCorrectFloat(n, smooth, mode, x, offset, highPass, reverse, points);
}

int32_t* CImageDisplayProcessor::LineCorrectFloat(int n, int smooth, int mode, int32_t* x, float offset, float highPass,
                                                  int reverse, int points)
{
    // Passing the same line as input and output is allowed, because filtered values go through the
    // scratch line before x is written.
    LineCorrectInto(n, smooth, mode, x, x, offset, highPass, reverse, points);
    return x;
}

void CImageDisplayProcessor::LineCorrectInto(int n, int smooth, int mode, const int32_t* in, int32_t* x, float offset,
                                             float highPass, int reverse, int points)
{
    if (in == nullptr || x == nullptr || n < 1)
        return;
    // Lines shorter than the smallest window are neither smoothed nor differentiated.
    const bool longEnough = n >= 3;
    // The 0 for a short line is only a filler; both uses of k below check longEnough first.
    const int k = longEnough ? WindowRow(points, n) : 0;
    // The smooth flag has no effect in derivative mode, which filters the unsmoothed input.
    if (smooth != 0 && mode != kModeDerivative && longEnough) {
        // The smoothing reads the line where it lies: no copy of it first.
        std::vector<double>& y = Scratch(n);
        Filter(in, y.data(), n, k, CDisplayParams::m_pdSmoothCoeff[k], CDisplayParams::m_pdSmoothEdgeCoeff[k].get(), 1.0);
        RoundSamples(y.data(), x, n, 1.0);
    } else if (in != x) {
        std::copy_n(in, n, x);
    }
    switch (mode) {
    case kModeOffset:
        SubtractMean(x, n, offset);
        break;
    case kModeSlope:
        SubtractSlope(x, n, offset);
        break;
    case kModeHighPass:
        HighPass(x, n, offset, highPass, reverse);
        break;
    case kModeDerivative:
        // A line of one or two samples keeps its input values here instead of becoming a
        // derivative.
        if (longEnough) {
            std::vector<double>& y = Scratch(n);
            Filter(x, y.data(), n, k, CDisplayParams::m_pdDeriv1Coeff[k], CDisplayParams::m_pdDeriv1EdgeCoeff[k].get(), -1.0);
            // Here reverse negates the derivative; among the other modes only the high-pass looks
            // at it.
            RoundSamples(y.data(), x, n, reverse != 0 ? -1.0 : 1.0);
        }
        break;
    case kModeRaw:
    default:
        break;
    }
}

// This overload works in place and keeps fractional results, with no rounding to samples or
// saturation. It uses integer coefficient tables and shrinks the window near the ends instead of
// using edge tables.
double* CImageDisplayProcessor::LineCorrect(int n, int smooth, int mode, double* x, float offset, float highPass,
                                            int reverse, int points)
{
    if (x == nullptr || n < 1)
        return x;
    const bool longEnough = n >= 3;
    // The row comes from the argument itself; a short line takes the widest window it holds.
    const int k = longEnough ? std::min(std::clamp(points, 3, 11), (n - 3) / 2) : 0;
    // Sums stay in the scale of the integer table until the last loop adds bias and divides. The
    // two end values bypass the table, so callers pass them already scaled.
    auto filter = [&](const int32_t (*table)[CDisplayParams::kSGWidth], double lastLeft, double lastRight, double bias,
                      double divisor, double sign) {
        std::vector<double>& y = Scratch(n);
        auto window = [&](int row, int centre) {
            const int half = row + 1;
            double sum = 0.0;
            for (int j = 0; j < 2 * half + 1; ++j)
                sum += table[row][j] * x[centre - half + j];
            return sum;
        };
        for (int i = k + 1; i <= n - k - 2; ++i)
            y[i] = window(k, i);
        // Output m lies m samples from the end, so it takes the smaller row m - 1, whose half
        // width m reaches exactly to the last sample of the line.
        for (int m = 1; m <= k && m <= (n - 1) / 2; ++m) {
            y[m] = window(m - 1, m);
            y[n - 1 - m] = window(m - 1, n - 1 - m);
        }
        y[0] = lastLeft;
        y[n - 1] = lastRight;
        // The windows read x, so it is overwritten only once all of y is ready.
        for (int i = 0; i < n; ++i)
            x[i] = sign * ((y[i] + bias) / divisor);
    };
    if (smooth != 0 && mode != kModeDerivative && longEnough)
        filter(CDisplayParams::m_pSmooth, (x[0] + x[1]) * 512.0, (x[n - 2] + x[n - 1]) * 512.0, 512.0, 1024.0, 1.0);

    auto truncatedMean = [&]() {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum = std::trunc(sum + x[i]);
        return sum / n;
    };
    switch (mode) {
    case kModeOffset: {
        const double m = std::trunc(truncatedMean() - offset);
        for (int i = 0; i < n; ++i)
            x[i] -= m;
        break;
    }
    case kModeSlope: {
        double stx = 0.0;
        double stt = 0.0;
        for (int i = 0; i < n; ++i) {
            const double t = 2.0 * i - (n - 1);
            stx += t * x[i];
            stt += t * t;
        }
        const double slope = stt != 0.0 ? stx / stt : 0.0;
        // Unlike the offset and high-pass cases, the mean less offset is not cut to a whole number
        // here.
        const double m = truncatedMean() - offset;
        for (int i = 0; i < n; ++i)
            x[i] -= (2.0 * i - (n - 1)) * slope + m;
        break;
    }
    case kModeHighPass: {
        const double alpha = 1.0 - std::exp(-100.0 / (n * static_cast<double>(highPass)));
        const int step = reverse != 0 ? -1 : 1;
        int i = reverse != 0 ? n - 1 : 0;
        const int start = std::min(n, 4);
        double level = 0.0;
        for (int j = 0; j < start; ++j)
            level += x[i + j * step];
        level /= start;
        for (int j = 0; j < n; ++j, i += step) {
            const double old = x[i];
            x[i] = old - level;
            level += (old - level) * alpha;
        }
        // The mean is taken again after the high-pass, since the pass has changed it.
        const double m = std::trunc(truncatedMean() - offset);
        for (int j = 0; j < n; ++j)
            x[j] -= m;
        break;
    }
    case kModeDerivative:
        if (longEnough)
            filter(CDisplayParams::m_pDeriv, (x[1] - x[0]) * 1024.0, (x[n - 1] - x[n - 2]) * 1024.0, 32.0, 64.0,
                   reverse != 0 ? -1.0 : 1.0);
        break;
    default:
        break;
    }
    return x;
}

// The mask only chooses which samples determine the correction; the correction itself is applied
// to the whole line. Modes other than 0 and 1 leave the line as it is.
int32_t* CImageDisplayProcessor::LineMaskCorrect(int n, int mode, int32_t* x, const uint8_t* mask, float offset)
{
    if (x == nullptr || mask == nullptr || n < 1)
        return x;
    if (mode == 0) {
        int64_t sum = 0;
        int count = 0;
        for (int i = 0; i < n; ++i) {
            if (mask[i] != 0) {
                sum += x[i];
                ++count;
            }
        }
        // With nothing selected there is no mean to take, and the division below would be by zero.
        if (count == 0)
            return x;
        // The mean is an integer division cut toward zero: a sum of 11 over 4 samples gives 2, and
        // offset 5 then makes the shift 3.
        const int32_t shift = ToSample(offset - static_cast<double>(sum / count));
        for (int i = 0; i < n; ++i)
            x[i] = ToSample(static_cast<double>(x[i]) + shift);
    } else if (mode == 1) {
        float count = 0.0f;
        float si = 0.0f;
        float sii = 0.0f;
        float sx = 0.0f;
        float six = 0.0f;
        for (int i = 0; i < n; ++i) {
            if (mask[i] == 0)
                continue;
            const auto fi = static_cast<float>(i);
            const auto fx = static_cast<float>(x[i]);
            count += 1.0f;
            si += fi;
            sii += fi * fi;
            sx += fx;
            six += fi * fx;
        }
        if (count == 0.0f)
            return x;
        // Least-squares line through the selected samples, with x measured from the line's start.
        // Samples 5 and 7 at positions 1 and 2 give det = 1, slope 2 and intercept 3. A single
        // selected sample makes det zero, and the fit falls back to slope 0 and the mean.
        const float det = count * sii - si * si;
        float slope = 0.0f;
        float intercept = sx / count;
        if (det != 0.0f) {
            slope = (count * six - sx * si) / det;
            intercept = (sx * sii - si * six) / det;
        }
        // Lowering the intercept by offset leaves the selected samples centred on offset after the
        // subtraction.
        intercept -= offset;
        for (int i = 0; i < n; ++i)
            x[i] = ToSample(static_cast<float>(x[i]) - (static_cast<float>(i) * slope + intercept));
    }
    return x;
}

// Direction 0 copies the image column into line, and any other value writes line back into the
// column. The line must hold height samples, and the image is stored row by row with no padding.
void CImageDisplayProcessor::Image_Y_Line(int direction, int column, int32_t* line, int32_t* data, int width, int height)
{
    if (line == nullptr || data == nullptr || column < 0 || column >= width)
        return;
    for (int r = 0; r < height; ++r) {
        // Widening r first keeps the index product from overflowing int on large images.
        int32_t& cell = data[static_cast<std::size_t>(r) * width + column];
        if (direction == 0)
            line[r] = cell;
        else
            cell = line[r];
    }
}

// The 16-bit counterpart of Image_Y_Line, with the same direction rule and bounds checks.
void CImageDisplayProcessor::Image_Y_LineShort(int direction, int column, int16_t* line, int16_t* data, int width,
                                               int height)
{
    if (line == nullptr || data == nullptr || column < 0 || column >= width)
        return;
    for (int r = 0; r < height; ++r) {
        int16_t& cell = data[static_cast<std::size_t>(r) * width + column];
        if (direction == 0)
            line[r] = cell;
        else
            cell = line[r];
    }
}

}   // namespace fotrix
