#include "fotrix/RowKernels.h"

#include <algorithm>
#include <cstddef>
#include <limits>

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

// Two comparisons in this order, so the vector forms (max, then min) match it for every input.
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

#if defined(__x86_64__)

// The 512-bit forms use the zero-masked instructions with every lane set: the same operations
// without an undefined source register.
constexpr __mmask8 kAll8 = 0xff;

// Lane sums of 64-bit integers; the 32 x 32 -> 64-bit products (vpmuldq) are exact.
[[gnu::target("avx2")]] SRowSums RowSumsAvx2(const int32_t* d, int n)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = s0, w0 = s0, w1 = s0;
    __m256i i0 = _mm256_setr_epi64x(0, 1, 2, 3), i1 = _mm256_setr_epi64x(4, 5, 6, 7);
    const __m256i step = _mm256_set1_epi64x(8);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i a = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
        const __m256i b = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 4)));
        s0 = _mm256_add_epi64(s0, a);
        s1 = _mm256_add_epi64(s1, b);
        w0 = _mm256_add_epi64(w0, _mm256_mul_epi32(a, i0));
        w1 = _mm256_add_epi64(w1, _mm256_mul_epi32(b, i1));
        i0 = _mm256_add_epi64(i0, step);
        i1 = _mm256_add_epi64(i1, step);
    }
    alignas(32) int64_t sumLanes[4], weightedLanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sumLanes), _mm256_add_epi64(s0, s1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(weightedLanes), _mm256_add_epi64(w0, w1));
    SRowSums sums{sumLanes[0] + sumLanes[1] + sumLanes[2] + sumLanes[3],
                  weightedLanes[0] + weightedLanes[1] + weightedLanes[2] + weightedLanes[3]};
    for (; i < n; ++i) {
        sums.nSum += d[i];
        sums.nWeighted += static_cast<int64_t>(d[i]) * i;
    }
    return sums;
}

[[gnu::target("avx512f")]] SRowSums RowSumsAvx512(const int32_t* d, int n)
{
    __m512i s0 = _mm512_setzero_si512(), s1 = s0, w0 = s0, w1 = s0;
    __m512i i0 = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    __m512i i1 = _mm512_setr_epi64(8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i step = _mm512_set1_epi64(16);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i a = _mm512_maskz_cvtepi32_epi64(kAll8, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i)));
        const __m512i b = _mm512_maskz_cvtepi32_epi64(kAll8, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + 8)));
        s0 = _mm512_add_epi64(s0, a);
        s1 = _mm512_add_epi64(s1, b);
        w0 = _mm512_add_epi64(w0, _mm512_maskz_mul_epi32(kAll8, a, i0));
        w1 = _mm512_add_epi64(w1, _mm512_maskz_mul_epi32(kAll8, b, i1));
        i0 = _mm512_add_epi64(i0, step);
        i1 = _mm512_add_epi64(i1, step);
    }
    alignas(64) int64_t sumLanes[8], weightedLanes[8];
    _mm512_store_si512(sumLanes, _mm512_add_epi64(s0, s1));
    _mm512_store_si512(weightedLanes, _mm512_add_epi64(w0, w1));
    SRowSums sums;
    for (int lane = 0; lane < 8; ++lane) {
        sums.nSum += sumLanes[lane];
        sums.nWeighted += weightedLanes[lane];
    }
    for (; i < n; ++i) {
        sums.nSum += d[i];
        sums.nWeighted += static_cast<int64_t>(d[i]) * i;
    }
    return sums;
}

// The index runs as an exact double; multiply, add, subtract, max and min as the plain loop.
[[gnu::target("avx2")]] int RowSubtractRampAvx2(int32_t* d, int n, double base, double rise)
{
    const __m256d vBase = _mm256_set1_pd(base), vRise = _mm256_set1_pd(rise);
    const __m256d low = _mm256_set1_pd(-2147483648.0), high = _mm256_set1_pd(2147483647.0);
    const __m256d step = _mm256_set1_pd(4.0);
    __m256d index = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(d + i);
        __m256d v = _mm256_cvtepi32_pd(_mm_loadu_si128(p));
        v = _mm256_sub_pd(v, _mm256_add_pd(vBase, _mm256_mul_pd(vRise, index)));
        v = _mm256_min_pd(_mm256_max_pd(v, low), high);
        _mm_storeu_si128(p, _mm256_cvttpd_epi32(v));
        index = _mm256_add_pd(index, step);
    }
    return i;
}

[[gnu::target("avx512f")]] int RowSubtractRampAvx512(int32_t* d, int n, double base, double rise)
{
    const __m512d vBase = _mm512_set1_pd(base), vRise = _mm512_set1_pd(rise);
    const __m512d low = _mm512_set1_pd(-2147483648.0), high = _mm512_set1_pd(2147483647.0);
    const __m512d step = _mm512_set1_pd(8.0);
    __m512d index = _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* p = reinterpret_cast<__m256i*>(d + i);
        __m512d v = _mm512_maskz_cvtepi32_pd(kAll8, _mm256_loadu_si256(p));
        v = _mm512_sub_pd(v, _mm512_add_pd(vBase, _mm512_mul_pd(vRise, index)));
        v = _mm512_maskz_min_pd(kAll8, _mm512_maskz_max_pd(kAll8, v, low), high);
        _mm256_storeu_si256(p, _mm512_maskz_cvttpd_epi32(kAll8, v));
        index = _mm512_add_pd(index, step);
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
