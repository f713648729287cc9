#include "fotrix/RowKernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace fotrix::detail {
namespace {

// Four independent chains, so no addition waits on the multiplication before it.
SRowSums RowSumsPlain(const int32_t* d, int n)
{
    int64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, w0 = 0, w1 = 0, w2 = 0, w3 = 0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const int64_t a = d[i], b = d[i + 1], c = d[i + 2], e = d[i + 3];
        s0 += a;
        s1 += b;
        s2 += c;
        s3 += e;
        w0 += a * i;
        w1 += b * (i + 1);
        w2 += c * (i + 2);
        w3 += e * (i + 3);
    }
    for (; i < n; ++i) {
        s0 += d[i];
        w0 += static_cast<int64_t>(d[i]) * i;
    }
    return {s0 + s1 + s2 + s3, w0 + w1 + w2 + w3};
}

// Two comparisons in this order; the vector forms match it for every input, NaN included.
inline int32_t RampValueToInt32(double v)
{
    v = v > -2147483648.0 ? v : -2147483648.0;
    v = v < 2147483647.0 ? v : 2147483647.0;
    return static_cast<int32_t>(v);
}

void RowSubtractRampPlain(int32_t* d, int from, int n, double base, double rise)
{
    for (int i = from; i < n; ++i)
        d[i] = RampValueToInt32(static_cast<double>(d[i]) - (base + rise * i));
}

void RowSubtractTermsPlain(int32_t* d, const int64_t* term, int64_t t, int from, int n)
{
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    for (int i = from; i < n; ++i)
        d[i] = static_cast<int32_t>(std::clamp(d[i] - (term[i] + t), kLow, kHigh));
}

void RowWindowSumsPlain(const float* c, int w, const int32_t* d, int from, int n, float* y)
{
    const int half = w / 2;
    for (int i = std::max(from, half); i < n - half; ++i) {
        const int32_t* p = d + i - half;
        float s = 0.0f;
        for (int j = 0; j < w; ++j)
            s += c[j] * static_cast<float>(p[j]);
        y[i] = s;
    }
}

constexpr float kFloatLow = -2147483648.0f, kFloatHigh = 2147483520.0f;

inline int32_t FloatToInt32Held(float v)
{
    v = v == v ? v : 0.0f;
    v = v < kFloatLow ? kFloatLow : v;
    v = v > kFloatHigh ? kFloatHigh : v;
    return static_cast<int32_t>(v);
}

void RowFloatToInt32Plain(const float* y, int32_t* d, int from, int n)
{
    for (int i = from; i < n; ++i)
        d[i] = FloatToInt32Held(y[i]);
}

// The window sums over the line already in float f, each output converted to d.
void RowWindowSumsToInt32Plain(const float* c, int w, const float* f, int from, int n, int32_t* d)
{
    const int half = w / 2;
    for (int i = std::max(from, half); i < n - half; ++i) {
        const float* p = f + i - half;
        float s = 0.0f;
        for (int j = 0; j < w; ++j)
            s += c[j] * p[j];
        d[i] = FloatToInt32Held(s);
    }
}

// One scratch line per thread for the line in float.
float* RowFloatScratch(int n)
{
    thread_local std::vector<float> t_rowAsFloat;
    if (t_rowAsFloat.size() < static_cast<std::size_t>(n))
        t_rowAsFloat.resize(static_cast<std::size_t>(n));
    return t_rowAsFloat.data();
}

#if defined(__x86_64__)

// The 512-bit forms use the zero-masked instructions with every lane set: the same operations
// without an undefined source register.
constexpr __mmask8 kAll8 = 0xff;
constexpr __mmask16 kAll16 = 0xffff;

// Lane sums without multiplications: with i = L·k + j (L values a step, lane j), adding the
// running lane sum S after every step gives W = Σ_k S_k = Σ_k (K - k)·d, so
// Σ i·d = Σ_lanes L·(K·S - W) + j·S. All of it is exact integer arithmetic: per lane |S| < 2^44
// and |W| < 2^57 for rows of kMaxExactRowSums values. The lanes are combined in unsigned
// arithmetic, where wrapping is defined, so only the exact totals matter.
SRowSums CombineLanes(const int64_t* sumLanes, const int64_t* runningLanes, int lanes, int steps)
{
    uint64_t sum = 0, weighted = 0;
    for (int j = 0; j < lanes; ++j) {
        const auto s = static_cast<uint64_t>(sumLanes[j]), w = static_cast<uint64_t>(runningLanes[j]);
        sum += s;
        const auto lane = static_cast<uint64_t>(j);
        weighted += static_cast<uint64_t>(lanes) * (static_cast<uint64_t>(steps) * s - w) + lane * s;
    }
    return {static_cast<int64_t>(sum), static_cast<int64_t>(weighted)};
}

[[gnu::target("avx2")]] SRowSums RowSumsAvx2(const int32_t* d, int n)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = s0, w0 = s0, w1 = s0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const auto* p = reinterpret_cast<const __m128i*>(d + i);
        s0 = _mm256_add_epi64(s0, _mm256_cvtepi32_epi64(_mm_loadu_si128(p)));
        s1 = _mm256_add_epi64(s1, _mm256_cvtepi32_epi64(_mm_loadu_si128(p + 1)));
        w0 = _mm256_add_epi64(w0, s0);
        w1 = _mm256_add_epi64(w1, s1);
    }
    alignas(32) int64_t sumLanes[8], runningLanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sumLanes), s0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(sumLanes + 4), s1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(runningLanes), w0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(runningLanes + 4), w1);
    SRowSums sums = CombineLanes(sumLanes, runningLanes, 8, i / 8);
    for (; i < n; ++i) {
        sums.nSum += d[i];
        sums.nWeighted += static_cast<int64_t>(d[i]) * i;
    }
    return sums;
}

[[gnu::target("avx512f")]] SRowSums RowSumsAvx512(const int32_t* d, int n)
{
    __m512i s0 = _mm512_setzero_si512(), s1 = s0, w0 = s0, w1 = s0;
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const auto* p = reinterpret_cast<const __m256i*>(d + i);
        s0 = _mm512_add_epi64(s0, _mm512_maskz_cvtepi32_epi64(kAll8, _mm256_loadu_si256(p)));
        s1 = _mm512_add_epi64(s1, _mm512_maskz_cvtepi32_epi64(kAll8, _mm256_loadu_si256(p + 1)));
        w0 = _mm512_add_epi64(w0, s0);
        w1 = _mm512_add_epi64(w1, s1);
    }
    alignas(64) int64_t sumLanes[16], runningLanes[16];
    _mm512_store_si512(sumLanes, s0);
    _mm512_store_si512(sumLanes + 8, s1);
    _mm512_store_si512(runningLanes, w0);
    _mm512_store_si512(runningLanes + 8, w1);
    SRowSums sums = CombineLanes(sumLanes, runningLanes, 16, i / 16);
    for (; i < n; ++i) {
        sums.nSum += d[i];
        sums.nWeighted += static_cast<int64_t>(d[i]) * i;
    }
    return sums;
}

// The index runs as an exact double; multiply, add and subtract as the plain loop. Only the top
// needs holding: below the range (and for NaN, which min passes on as its second operand) the
// conversion gives the lowest integer, as the plain loop does. Rows are mostly corrected one
// after the other, so the next one is fetched meanwhile (a prefetch never faults, past the page
// or not).
[[gnu::target("avx2")]] int RowSubtractRampAvx2(int32_t* d, int n, double base, double rise)
{
    const __m256d vBase = _mm256_set1_pd(base), vRise = _mm256_set1_pd(rise);
    const __m256d high = _mm256_set1_pd(2147483647.0);
    const __m256d step = _mm256_set1_pd(4.0);
    __m256d index = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __builtin_prefetch(d + n + i);
        for (int quarter = 0; quarter < 4; ++quarter) {
            auto* p = reinterpret_cast<__m128i*>(d + i + 4 * quarter);
            __m256d v = _mm256_cvtepi32_pd(_mm_loadu_si128(p));
            v = _mm256_sub_pd(v, _mm256_add_pd(vBase, _mm256_mul_pd(vRise, index)));
            v = _mm256_min_pd(high, v);
            _mm_storeu_si128(p, _mm256_cvttpd_epi32(v));
            index = _mm256_add_pd(index, step);
        }
    }
    return i;
}

// The same eight values a step.
[[gnu::target("avx512f")]] int RowSubtractRampAvx512(int32_t* d, int n, double base, double rise)
{
    const __m512d vBase = _mm512_set1_pd(base), vRise = _mm512_set1_pd(rise);
    const __m512d high = _mm512_set1_pd(2147483647.0);
    const __m512d step = _mm512_set1_pd(8.0);
    __m512d index = _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __builtin_prefetch(d + n + i);
        for (int half = 0; half < 2; ++half) {
            auto* p = reinterpret_cast<__m256i*>(d + i + 8 * half);
            __m512d v = _mm512_maskz_cvtepi32_pd(kAll8, _mm256_loadu_si256(p));
            v = _mm512_sub_pd(v, _mm512_add_pd(vBase, _mm512_mul_pd(vRise, index)));
            v = _mm512_maskz_min_pd(kAll8, high, v);
            _mm256_storeu_si256(p, _mm512_maskz_cvttpd_epi32(kAll8, v));
            index = _mm512_add_pd(index, step);
        }
    }
    return i;
}

[[gnu::target("avx2")]] int RowSubtractTermsAvx2(int32_t* d, const int64_t* term, int64_t t, int n)
{
    const __m256i vT = _mm256_set1_epi64x(t);
    const __m256i low = _mm256_set1_epi64x(std::numeric_limits<int32_t>::min());
    const __m256i high = _mm256_set1_epi64x(std::numeric_limits<int32_t>::max());
    const __m256i evenLanes = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(d + i);
        const __m256i a = _mm256_cvtepi32_epi64(_mm_loadu_si128(p));
        const __m256i b = _mm256_add_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(term + i)), vT);
        __m256i r = _mm256_sub_epi64(a, b);
        r = _mm256_blendv_epi8(r, high, _mm256_cmpgt_epi64(r, high));
        r = _mm256_blendv_epi8(r, low, _mm256_cmpgt_epi64(low, r));
        _mm_storeu_si128(p, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(r, evenLanes)));
    }
    return i;
}

// vpmovsqd narrows with signed saturation: the clamp to the 32-bit range.
[[gnu::target("avx512f")]] int RowSubtractTermsAvx512(int32_t* d, const int64_t* term, int64_t t, int n)
{
    const __m512i vT = _mm512_set1_epi64(t);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* p = reinterpret_cast<__m256i*>(d + i);
        const __m512i a = _mm512_maskz_cvtepi32_epi64(kAll8, _mm256_loadu_si256(p));
        const __m512i b = _mm512_add_epi64(_mm512_loadu_si512(term + i), vT);
        _mm256_storeu_si256(p, _mm512_maskz_cvtsepi64_epi32(kAll8, _mm512_sub_epi64(a, b)));
    }
    return i;
}

// The line once in float, so the windows read each value w times without converting it again.
// Rows are mostly corrected one after the other: the next one is fetched meanwhile (a prefetch
// never faults, past the page or not).
[[gnu::target("avx2")]] const float* RowAsFloatAvx2(const int32_t* d, int n)
{
    float* f = RowFloatScratch(n);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __builtin_prefetch(d + n + i);
        for (int half = 0; half < 2; ++half) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + 8 * half));
            _mm256_storeu_ps(f + i + 8 * half, _mm256_cvtepi32_ps(v));
        }
    }
    for (; i < n; ++i)
        f[i] = static_cast<float>(d[i]);
    return f;
}

[[gnu::target("avx512f")]] const float* RowAsFloatAvx512(const int32_t* d, int n)
{
    float* f = RowFloatScratch(n);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __builtin_prefetch(d + n + i);
        const __m512i v = _mm512_loadu_si512(d + i);
        _mm512_storeu_ps(f + i, _mm512_maskz_cvtepi32_ps(kAll16, v));
    }
    for (; i < n; ++i)
        f[i] = static_cast<float>(d[i]);
    return f;
}

// NaN lanes to 0 first; after that the order of the two bounds does not matter.
[[gnu::target("avx2")]] int RowFloatToInt32Avx2(const float* y, int32_t* d, int n)
{
    const __m256 low = _mm256_set1_ps(kFloatLow), high = _mm256_set1_ps(kFloatHigh);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 v = _mm256_loadu_ps(y + i);
        v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));
        v = _mm256_min_ps(_mm256_max_ps(v, low), high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_cvttps_epi32(v));
    }
    return i;
}

[[gnu::target("avx512f")]] int RowFloatToInt32Avx512(const float* y, int32_t* d, int n)
{
    const __m512 low = _mm512_set1_ps(kFloatLow), high = _mm512_set1_ps(kFloatHigh);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512 v = _mm512_loadu_ps(y + i);
        v = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, v, _CMP_ORD_Q), v);
        v = _mm512_maskz_min_ps(kAll16, _mm512_maskz_max_ps(kAll16, v, low), high);
        _mm512_storeu_si512(d + i, _mm512_maskz_cvttps_epi32(kAll16, v));
    }
    return i;
}

// Several outputs a step, one per lane: each lane multiplies and adds in the plain loop's order.
[[gnu::target("avx2")]] int RowWindowSumsAvx2(const float* c, int w, const float* f, int n, float* y)
{
    const int half = w / 2;
    int i = half;
    for (; i + 8 <= n - half; i += 8) {
        const float* p = f + i - half;
        __m256 s = _mm256_setzero_ps();
        for (int j = 0; j < w; ++j)
            s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_set1_ps(c[j]), _mm256_loadu_ps(p + j)));
        _mm256_storeu_ps(y + i, s);
    }
    return i;
}

[[gnu::target("avx512f")]] int RowWindowSumsAvx512(const float* c, int w, const float* f, int n, float* y)
{
    const int half = w / 2;
    int i = half;
    for (; i + 16 <= n - half; i += 16) {
        const float* p = f + i - half;
        __m512 s = _mm512_setzero_ps();
        for (int j = 0; j < w; ++j)
            s = _mm512_add_ps(s, _mm512_mul_ps(_mm512_set1_ps(c[j]), _mm512_loadu_ps(p + j)));
        _mm512_storeu_ps(y + i, s);
    }
    return i;
}

// The same sums with the width fixed: the taps stay in registers, the window is unrolled, and
// four independent blocks of outputs a step (then single vectors) keep the adders busy while each chain waits on its
// previous addition. Every lane still sums its own products from 0 in the order of j (starting
// from the first product would leave a sum of -0 products at -0 where the plain loop gives +0).
constexpr int kWindowBlocks = 4;

// Integers as RowFloatToInt32 gives them.
[[gnu::target("avx2")]] inline void StoreWindowSums(float* y, __m256 s) { _mm256_storeu_ps(y, s); }

[[gnu::target("avx2")]] inline void StoreWindowSums(int32_t* d, __m256 s)
{
    s = _mm256_and_ps(s, _mm256_cmp_ps(s, s, _CMP_ORD_Q));
    s = _mm256_min_ps(_mm256_max_ps(s, _mm256_set1_ps(kFloatLow)), _mm256_set1_ps(kFloatHigh));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_cvttps_epi32(s));
}

[[gnu::target("avx512f")]] inline void StoreWindowSums(float* y, __m512 s) { _mm512_storeu_ps(y, s); }

[[gnu::target("avx512f")]] inline void StoreWindowSums(int32_t* d, __m512 s)
{
    s = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(s, s, _CMP_ORD_Q), s);
    s = _mm512_maskz_min_ps(kAll16, _mm512_maskz_max_ps(kAll16, s, _mm512_set1_ps(kFloatLow)), _mm512_set1_ps(kFloatHigh));
    _mm512_storeu_si512(d, _mm512_maskz_cvttps_epi32(kAll16, s));
}

template <int w, typename Out>
[[gnu::target("avx2")]] int RowWindowSumsFixedAvx2(const float* c, const float* f, int n, Out* y)
{
    constexpr int half = w / 2;
    __m256 tap[w];
    for (int j = 0; j < w; ++j)
        tap[j] = _mm256_set1_ps(c[j]);
    int i = half;
    for (; i + 8 * kWindowBlocks <= n - half; i += 8 * kWindowBlocks) {
        const float* p = f + i - half;
        __m256 s[kWindowBlocks];
        for (int b = 0; b < kWindowBlocks; ++b)
            s[b] = _mm256_setzero_ps();
        for (int j = 0; j < w; ++j)
            for (int b = 0; b < kWindowBlocks; ++b)
                s[b] = _mm256_add_ps(s[b], _mm256_mul_ps(tap[j], _mm256_loadu_ps(p + 8 * b + j)));
        for (int b = 0; b < kWindowBlocks; ++b)
            StoreWindowSums(y + i + 8 * b, s[b]);
    }
    for (; i + 8 <= n - half; i += 8) {
        const float* p = f + i - half;
        __m256 s = _mm256_setzero_ps();
        for (int j = 0; j < w; ++j)
            s = _mm256_add_ps(s, _mm256_mul_ps(tap[j], _mm256_loadu_ps(p + j)));
        StoreWindowSums(y + i, s);
    }
    return i;
}

template <int w, typename Out>
[[gnu::target("avx512f")]] int RowWindowSumsFixedAvx512(const float* c, const float* f, int n, Out* y)
{
    constexpr int half = w / 2;
    __m512 tap[w];
    for (int j = 0; j < w; ++j)
        tap[j] = _mm512_set1_ps(c[j]);
    int i = half;
    for (; i + 16 * kWindowBlocks <= n - half; i += 16 * kWindowBlocks) {
        const float* p = f + i - half;
        __m512 s[kWindowBlocks];
        for (int b = 0; b < kWindowBlocks; ++b)
            s[b] = _mm512_setzero_ps();
        for (int j = 0; j < w; ++j)
            for (int b = 0; b < kWindowBlocks; ++b)
                s[b] = _mm512_add_ps(s[b], _mm512_mul_ps(tap[j], _mm512_loadu_ps(p + 16 * b + j)));
        for (int b = 0; b < kWindowBlocks; ++b)
            StoreWindowSums(y + i + 16 * b, s[b]);
    }
    for (; i + 16 <= n - half; i += 16) {
        const float* p = f + i - half;
        __m512 s = _mm512_setzero_ps();
        for (int j = 0; j < w; ++j)
            s = _mm512_add_ps(s, _mm512_mul_ps(tap[j], _mm512_loadu_ps(p + j)));
        StoreWindowSums(y + i, s);
    }
    return i;
}

template <typename Out>
using RowWindowSumsFixed = int (*)(const float* c, const float* f, int n, Out* y);

// The fixed-width form of each odd width from 3 to 25, or null for any other width.
template <typename Out, int... widths>
RowWindowSumsFixed<Out> PickWindowSums(int w, bool avx512, std::integer_sequence<int, widths...>)
{
    RowWindowSumsFixed<Out> picked = nullptr;
    ((w == 2 * widths + 3 ? (picked = avx512 ? &RowWindowSumsFixedAvx512<2 * widths + 3, Out>
                                            : &RowWindowSumsFixedAvx2<2 * widths + 3, Out>)
                          : nullptr),
     ...);
    return picked;
}

constexpr int kFixedWindowWidths = 12;   // 3, 5, ..., 25

// The fixed-width blocks first, then single vectors from where they stopped.
[[gnu::target("avx2")]] int RowWindowSumsAllAvx2(const float* c, int w, const float* f, int n, float* y)
{
    const auto fixed = PickWindowSums<float>(w, false, std::make_integer_sequence<int, kFixedWindowWidths>{});
    const int half = w / 2;
    const int from = fixed != nullptr ? fixed(c, f, n, y) : half;
    // The single-vector form restarts at its own first output: shift the line by what is done.
    const int skip = from - half;
    return skip + RowWindowSumsAvx2(c, w, f + skip, n - skip, y + skip);
}

[[gnu::target("avx512f")]] int RowWindowSumsAllAvx512(const float* c, int w, const float* f, int n, float* y)
{
    const auto fixed = PickWindowSums<float>(w, true, std::make_integer_sequence<int, kFixedWindowWidths>{});
    const int half = w / 2;
    const int from = fixed != nullptr ? fixed(c, f, n, y) : half;
    const int skip = from - half;
    return skip + RowWindowSumsAvx512(c, w, f + skip, n - skip, y + skip);
}

#endif

ERowKernel Runnable(ERowKernel kernel) { return std::min(kernel, BestRowKernel()); }

}   // namespace

ERowKernel BestRowKernel()
{
#if defined(__x86_64__)
    static const ERowKernel best = __builtin_cpu_supports("avx512f") ? ERowKernel::kAvx512
                                   : __builtin_cpu_supports("avx2")  ? ERowKernel::kAvx2
                                                                      : ERowKernel::kScalar;
    return best;
#else
    return ERowKernel::kScalar;
#endif
}

SRowSums RowSums(const int32_t* d, int n, ERowKernel kernel)
{
    switch (Runnable(kernel)) {
#if defined(__x86_64__)
    case ERowKernel::kAvx512: return RowSumsAvx512(d, n);
    case ERowKernel::kAvx2: return RowSumsAvx2(d, n);
#endif
    default: return RowSumsPlain(d, n);
    }
}

void RowSubtractRamp(int32_t* d, int n, double base, double rise, ERowKernel kernel)
{
    int done = 0;
    switch (Runnable(kernel)) {
#if defined(__x86_64__)
    case ERowKernel::kAvx512: done = RowSubtractRampAvx512(d, n, base, rise); break;
    case ERowKernel::kAvx2: done = RowSubtractRampAvx2(d, n, base, rise); break;
#endif
    default: break;
    }
    RowSubtractRampPlain(d, done, n, base, rise);
}

void RowSubtractTerms(int32_t* d, const int64_t* term, int64_t t, int n, ERowKernel kernel)
{
    int done = 0;
    switch (Runnable(kernel)) {
#if defined(__x86_64__)
    case ERowKernel::kAvx512: done = RowSubtractTermsAvx512(d, term, t, n); break;
    case ERowKernel::kAvx2: done = RowSubtractTermsAvx2(d, term, t, n); break;
#endif
    default: break;
    }
    RowSubtractTermsPlain(d, term, t, done, n);
}

}   // namespace fotrix::detail

namespace fotrix::detail {

void RowWindowSums(const float* c, int w, const int32_t* d, int n, float* y, ERowKernel kernel)
{
    int done = 0;
    switch (Runnable(kernel)) {
#if defined(__x86_64__)
    case ERowKernel::kAvx512: done = RowWindowSumsAllAvx512(c, w, RowAsFloatAvx512(d, n), n, y); break;
    case ERowKernel::kAvx2: done = RowWindowSumsAllAvx2(c, w, RowAsFloatAvx2(d, n), n, y); break;
#endif
    default: break;
    }
    RowWindowSumsPlain(c, w, d, done, n, y);
}

void RowWindowSumsToInt32(const float* c, int w, int32_t* d, int n, ERowKernel kernel)
{
    const ERowKernel runnable = Runnable(kernel);
    int done = 0;
    const float* f = nullptr;
    switch (runnable) {
#if defined(__x86_64__)
    case ERowKernel::kAvx512: {
        f = RowAsFloatAvx512(d, n);
        const auto fixed = PickWindowSums<int32_t>(w, true, std::make_integer_sequence<int, kFixedWindowWidths>{});
        done = fixed != nullptr ? fixed(c, f, n, d) : 0;
        break;
    }
    case ERowKernel::kAvx2: {
        f = RowAsFloatAvx2(d, n);
        const auto fixed = PickWindowSums<int32_t>(w, false, std::make_integer_sequence<int, kFixedWindowWidths>{});
        done = fixed != nullptr ? fixed(c, f, n, d) : 0;
        break;
    }
#endif
    default: {
        float* copy = RowFloatScratch(n);
        for (int i = 0; i < n; ++i)
            copy[i] = static_cast<float>(d[i]);
        f = copy;
        break;
    }
    }
    RowWindowSumsToInt32Plain(c, w, f, done, n, d);
}

}   // namespace fotrix::detail

namespace fotrix::detail {

void RowFloatToInt32(const float* y, int32_t* d, int n, ERowKernel kernel)
{
    int done = 0;
    switch (Runnable(kernel)) {
#if defined(__x86_64__)
    case ERowKernel::kAvx512: done = RowFloatToInt32Avx512(y, d, n); break;
    case ERowKernel::kAvx2: done = RowFloatToInt32Avx2(y, d, n); break;
#endif
    default: break;
    }
    RowFloatToInt32Plain(y, d, done, n);
}

}   // namespace fotrix::detail

namespace fotrix::detail {
namespace {

// How many further positions after t follow by adding step in closed form: while t and each
// exact sum stay in t's binade, every sum rounds to the same grid by the same amount, so the
// positions are t + m * increment exactly. Zero where that does not hold (t not positive, a
// rounding tie, a sum leaving the binade at the next step).
std::size_t StepsInBinadeOf(float t, float step, std::size_t most, double& increment)
{
    if (!(t > 0.0f) || !std::isfinite(t) || !std::isfinite(step) || step == 0.0f || most == 0)
        return 0;
    int exponent = 0;
    std::frexp(t, &exponent);
    const double bottom = std::ldexp(1.0, exponent - 1);   // t lies in [bottom, 2 bottom)
    const double top = std::ldexp(1.0, exponent);
    const double grid = std::ldexp(1.0, exponent - 24);    // the float spacing there
    const double size = std::fabs(static_cast<double>(step));
    // With the step no finer than this, every sum and difference below is exact in double.
    if (size < std::ldexp(1.0, exponent - 28))
        return 0;
    const double whole = std::floor(size / grid);
    const double rest = size - whole * grid;   // exact: both are multiples of step's spacing
    if (2.0 * rest == grid)
        return 0;
    const double move = (whole + (2.0 * rest > grid ? 1.0 : 0.0)) * grid;
    const double at = t;
    // Room for the exact sums: at + (m - 1) move + step must stay inside the binade, below its
    // top when rising, at or above its bottom when falling.
    std::size_t count = most;
    if (step > 0.0f) {
        const double room = top - at - size;
        if (!(room > 0.0))
            return 0;
        if (move > 0.0)
            count = static_cast<std::size_t>(std::min<double>(static_cast<double>(most), std::ceil(room / move)));
        while (count > 0 && static_cast<double>(count - 1) * move >= room)
            --count;
    } else {
        const double room = at - size - bottom;
        if (room < 0.0)
            return 0;
        if (move > 0.0)
            count = static_cast<std::size_t>(std::min<double>(static_cast<double>(most), std::floor(room / move) + 1.0));
        while (count > 0 && static_cast<double>(count - 1) * move > room)
            --count;
    }
    increment = step > 0.0f ? move : -move;
    return count;
}

}   // namespace

void RowRunningSum(float* out, std::size_t n, float start, float step)
{
    float t = start;
    std::size_t k = 0;
    while (k < n) {
        out[k] = t;
        double increment = 0.0;
        const std::size_t jump = StepsInBinadeOf(t, step, n - 1 - k, increment);
        const double from = t;
        for (std::size_t m = 1; m <= jump; ++m)
            out[k + m] = static_cast<float>(from + static_cast<double>(m) * increment);
        k += jump;
        t = out[k] + step;
        ++k;
    }
}

}   // namespace fotrix::detail
