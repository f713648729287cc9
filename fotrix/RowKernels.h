#pragma once
// The inner loops of the line and plane corrections over one row of page integers, in a plain
// form and in vector forms chosen at run time. Every form gives the same values: the integer
// sums are exact, and the floating-point steps are the same operations in the same order (no
// fused multiply-add). Internal to the library (built hidden).

#include <cstddef>
#include <cstdint>

namespace fotrix::detail {

// Ordered by width: a request for a form the processor lacks runs the widest it has below.
enum class ERowKernel { kScalar, kAvx2, kAvx512 };

// The widest form this processor runs.
ERowKernel BestRowKernel();

// Rows up to this length sum Σ i·d exactly in 64 bits (|d| ≤ 2^31, i < 2^16, 2^16 terms).
constexpr int kMaxExactRowSums = 65536;

struct SRowSums {
    int64_t nSum = 0;        // Σ d
    int64_t nWeighted = 0;   // Σ i·d
};

// Both sums of a row of at most kMaxExactRowSums values.
SRowSums RowSums(const int32_t* d, int n, ERowKernel kernel = BestRowKernel());

// d[i] = d[i] - (base + rise·i) in double, truncated toward zero and held to the 32-bit range.
void RowSubtractRamp(int32_t* d, int n, double base, double rise, ERowKernel kernel = BestRowKernel());

// d[i] = d[i] - (term[i] + t) in 64 bits, held to the 32-bit range; term[i] and t are 32-bit values.
void RowSubtractTerms(int32_t* d, const int64_t* term, int64_t t, int n, ERowKernel kernel = BestRowKernel());

// y[i] = Σ_j c[j]·float(d[i - w/2 + j]), summed in float from 0 in the order of j, for every
// output whose window lies inside the line (w/2 ≤ i < n - w/2); the other outputs are untouched.
// w is odd, at most 25.
void RowWindowSums(const float* c, int w, const int32_t* d, int n, float* y, ERowKernel kernel = BestRowKernel());

// The window sums of RowWindowSums over d, each converted as RowFloatToInt32 converts it and
// written back to d[i] for the same outputs; the window reads the line as it was on entry.
void RowWindowSumsToInt32(const float* c, int w, int32_t* d, int n, ERowKernel kernel = BestRowKernel());

// d[i] = y[i] truncated toward zero, held to the 32-bit range (the top at 2147483520, the
// largest float below 2^31); NaN gives 0.
void RowFloatToInt32(const float* y, int32_t* d, int n, ERowKernel kernel = BestRowKernel());

// out[k] = start after k additions of step in single precision, one after the other, as a running
// sum gives it. Within each binade every addition rounds by the same amount, so most positions
// are computed there in closed form, exactly, without the chain of additions.
void RowRunningSum(float* out, std::size_t n, float start, float step);

}   // namespace fotrix::detail
