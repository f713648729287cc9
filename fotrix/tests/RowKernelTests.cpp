/*
 * Holds the row kernels to the same results in their scalar, AVX2 and AVX-512 forms. Many tests
 * build a row with Values, run the scalar form as the reference, then run the vector forms on the
 * same input and compare element for element. Where a result can be worked out independently, by
 * 128-bit arithmetic, a 64-bit clamp, a table of cases or a plain loop, the kernels are compared
 * with that too, so a mistake shared by all forms also shows. Several kernels write over their
 * input row, so each of those runs starts from a fresh copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "fotrix/RowKernels.h"

namespace fotrix::detail {
namespace {

// The ends of the int32 range serve both as samples in the noise and as the values that clamped
// results have to equal.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Lengths around every vector width and its tail.
const int kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 65, 2047, 2049};

// The vector forms this processor runs; requests past them fall back, so each is compared.
std::vector<ERowKernel> VectorKernels() { return {ERowKernel::kAvx2, ERowKernel::kAvx512}; }

// Full-range noise with the extremes mixed in.
std::vector<int32_t> Values(int n, uint32_t seed)
{
    std::vector<int32_t> v(static_cast<std::size_t>(n));
    // The state is unsigned, so the multiplication and addition wrap modulo 2^32 without undefined
    // behaviour. The same length and seed therefore give the same row on each run, and a failure
    // can be repeated from its trace.
    uint32_t state = seed;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        // One residue in seven gives each extreme, and one gives a small number: state >> 20 keeps
        // twelve bits, 0 to 4095, so subtracting 2048 leaves -2048 to 2047. The other four
        // residues spread over the whole range.
        switch (state % 7) {
        case 0: v[i] = kMin; break;
        case 1: v[i] = kMax; break;
        case 2: v[i] = static_cast<int32_t>(state >> 20) - 2048; break;
        default: v[i] = static_cast<int32_t>(state * 2654435761u); break;
        }
    }
    return v;
}

// The results are integers, so the forms must agree exactly, with no tolerance. Length 0 is
// included, where data() of an empty vector may be null, so a kernel must not read the row before
// looking at n.
TEST(RowKernels, SumsOfEveryFormMatchThePlainSumsValueForValue)
{
    for (int n : kLengths) {
        SCOPED_TRACE(n);
        const std::vector<int32_t> d = Values(n, 17u + static_cast<uint32_t>(n));
        const SRowSums plain = RowSums(d.data(), n, ERowKernel::kScalar);
        for (ERowKernel kernel : VectorKernels()) {
            const SRowSums vector = RowSums(d.data(), n, kernel);
            EXPECT_EQ(vector.nSum, plain.nSum);
            EXPECT_EQ(vector.nWeighted, plain.nWeighted);
        }
    }
}

TEST(RowKernels, SumsStayExactAtTheLongestRowOfExtremeValues)
{
    // Filling the row with one extreme makes the magnitudes add up without cancelling, which is
    // the worst case for the accumulators. kMin reaches one further from zero than kMax, so both
    // signs are tried.
    for (int32_t value : {kMin, kMax}) {
        const std::vector<int32_t> d(kMaxExactRowSums, value);
        // The expected values are formed in 128 bits so that the check itself cannot overflow.
        // Element i is weighted by its index from 0, which for a constant row gives value · n(n -
        // 1)/2; with n = 4 the weights 0 + 1 + 2 + 3 make 6 = 4 · 3 / 2.
        const auto n = static_cast<__int128>(kMaxExactRowSums);
        const auto weighted = static_cast<__int128>(value) * (n * (n - 1) / 2);
        for (ERowKernel kernel : {ERowKernel::kScalar, ERowKernel::kAvx2, ERowKernel::kAvx512}) {
            const SRowSums sums = RowSums(d.data(), kMaxExactRowSums, kernel);
            EXPECT_EQ(static_cast<__int128>(sums.nSum), static_cast<__int128>(value) * n);
            EXPECT_EQ(static_cast<__int128>(sums.nWeighted), weighted);
        }
    }
}

// Each element becomes d[i] - (base + rise · i), cut to an integer and held in the int32 range.
// The vector forms must reproduce the scalar result even for huge, borderline and NaN ramps.
TEST(RowKernels, RampSubtractionOfEveryFormMatchesThePlainLoop)
{
    struct SRamp {
        double base, rise;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The ramp {1e300, -1e300} passes through three outcomes in neighbouring elements: at i = 0
    // the result is held at kMin, at i = 1 the ramp is 0 and the value stays, and from i = 2 on it
    // is held at kMax. A vector therefore has to clamp its lanes separately.
    const SRamp ramps[] = {
        {0.0, 0.0}, {0.5, -0.25}, {-1234.567, 3.1e-3}, {3.0e9, 0.0},   // pushes everything below the range
        {-3.0e9, 1.0e6},                                                 // above the range, rising past it
        {-2147483647.5, 0.0}, {2147483648.0, -1.0}, {1e300, -1e300}, {nan, 1.0}, {0.0, nan},
    };
    for (const SRamp& ramp : ramps) {
        for (int n : kLengths) {
            SCOPED_TRACE(testing::Message() << ramp.base << " " << ramp.rise << " n " << n);
            std::vector<int32_t> plain = Values(n, 5u + static_cast<uint32_t>(n));
            // The kernel overwrites the row, so the input is copied before the scalar run turns it
            // into the reference.
            const std::vector<int32_t> input = plain;
            RowSubtractRamp(plain.data(), n, ramp.base, ramp.rise, ERowKernel::kScalar);
            for (ERowKernel kernel : VectorKernels()) {
                std::vector<int32_t> vector = input;
                RowSubtractRamp(vector.data(), n, ramp.base, ramp.rise, kernel);
                EXPECT_EQ(vector, plain);
            }
        }
    }
}

TEST(RowKernels, RampSubtractionRoundsTheProductBeforeTheSum)
{
    // A product p = rise·i in [1, 2) that rounded up by more than a quarter step of 1: with
    // base = 1 - p the separate roundings give u = 1 exactly, a fused multiply-add 1 - 2^-53, and
    // 0 - u truncates to -1 or to 0.
    int found = -1;
    // The search keeps the first pair that shows the difference. It stops at r = 0.1, i = 12: the
    // exact product lies halfway between two doubles and ties to even, upwards, giving p =
    // 1.2000000000000002, which is 2^-53 too large.
    double rise = 0.0, base = 0.0;
    for (double r : {0.1, 0.3, 0.7, 1.0 / 3.0, 0.11, 0.13}) {
        // Testing found here also ends the search for the remaining values of r. The bound of 64
        // matches the row length used below, so found is a valid index into that row.
        for (int i = 1; i < 64 && found < 0; ++i) {
            const double p = r * i;
            // The fused call computes r · i - p with a single rounding, which yields the rounding
            // error of p itself. It is negative when p was rounded up, and doubles in [1, 2) are
            // 2^-52 apart, so a quarter step is 2^-54.
            if (p >= 1.0 && p < 2.0 && std::fma(r, i, -p) < -std::ldexp(1.0, -54)) {
                found = i;
                rise = r;
                base = 1.0 - p;
            }
        }
    }
    // A fatal check is needed because found would otherwise be used as index -1.
    ASSERT_GE(found, 0);
    for (ERowKernel kernel : {ERowKernel::kScalar, ERowKernel::kAvx2, ERowKernel::kAvx512}) {
        // The row is all zeros, so element found becomes 0 - u. Separate roundings give -1, while
        // a single fused rounding would leave -0.99…, which truncates to 0.
        std::vector<int32_t> d(64, 0);
        RowSubtractRamp(d.data(), 64, base, rise, kernel);
        EXPECT_EQ(d[found], -1) << "at " << found;
    }
}

TEST(RowKernels, RampSubtractionTruncatesTowardZeroAndHoldsTheRange)
{
    struct SCase {
        std::vector<int32_t> input;
        double base;
        std::vector<int32_t> expected;
    };
    // A NaN ramp gives kMin here, whereas RowFloatToInt32 turns NaN into 0; the two kernels do not
    // share one rule for it.
    const SCase cases[] = {
        {{10, -10, 0}, 0.5, {9, -10, 0}},                 // 9.5, -10.5, -0.5
        {{kMax, 5, kMax - 1}, -1.0, {kMax, 6, kMax}},     // 2^31 held at the top
        {{kMin, 5, kMin + 1}, 1.0, {kMin, 4, kMin}},      // -2^31 - 1 held at the bottom
        {{7, 7, 7}, std::numeric_limits<double>::quiet_NaN(), {kMin, kMin, kMin}},
    };
    for (const SCase& c : cases) {
        // The pattern repeated past every vector width, so the vector loops see it too.
        std::vector<int32_t> input, expected;
        // Seven repeats of three values make 21 elements, more than the sixteen int32 values of a
        // 512-bit vector and not a multiple of it, so both a vector loop and its tail are reached.
        // The rise of 0 keeps the expected pattern independent of the position.
        for (int repeat = 0; repeat < 7; ++repeat) {
            input.insert(input.end(), c.input.begin(), c.input.end());
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        }
        for (ERowKernel kernel : {ERowKernel::kScalar, ERowKernel::kAvx2, ERowKernel::kAvx512}) {
            std::vector<int32_t> v = input;
            RowSubtractRamp(v.data(), static_cast<int>(v.size()), c.base, 0.0, kernel);
            EXPECT_EQ(v, expected) << c.base;
        }
    }
}

TEST(RowKernels, TermSubtractionOfEveryFormMatchesThePlainLoopAndClamps)
{
    // The extreme offsets push the terms past the int32 range. With input kMin and both term and t
    // equal to kMax, the exact result is -2147483648 - 4294967294 = -6442450942, which has to come
    // out as kMin.
    for (int64_t t : {int64_t{0}, int64_t{7}, int64_t{kMin}, int64_t{kMax}}) {
        for (int n : kLengths) {
            SCOPED_TRACE(testing::Message() << "t " << t << " n " << n);
            const std::vector<int32_t> input = Values(n, 99u + static_cast<uint32_t>(n));
            const std::vector<int32_t> termValues = Values(n, 1234u + static_cast<uint32_t>(n));
            // The terms are drawn as int32 values and then widened, so term + t and the difference
            // below stay far inside int64 and the expected value is exact.
            const std::vector<int64_t> term(termValues.begin(), termValues.end());
            std::vector<int32_t> plain = input;
            RowSubtractTerms(plain.data(), term.data(), t, n, ERowKernel::kScalar);
            // The scalar form is itself checked against the clamped exact value first, so that the
            // comparison with the vector forms rests on a proven reference.
            for (int i = 0; i < n; ++i) {
                const int64_t exact = int64_t{input[i]} - (term[i] + t);
                ASSERT_EQ(plain[i], exact < kMin ? kMin : exact > kMax ? kMax : exact) << i;
            }
            for (ERowKernel kernel : VectorKernels()) {
                std::vector<int32_t> vector = input;
                RowSubtractTerms(vector.data(), term.data(), t, n, kernel);
                EXPECT_EQ(vector, plain);
            }
        }
    }
}

TEST(RowKernels, WindowSumsOfEveryFormMatchThePlainLoopBitForBit)
{
    // Float addition depends on its order, and the rows mix extremes with small numbers. A vector
    // form that added the taps in another order would round differently and fail the exact
    // comparison.
    for (int w : {3, 5, 11, 25}) {
        std::vector<float> c(static_cast<std::size_t>(w));
        for (int j = 0; j < w; ++j)
            c[j] = 0.37f * static_cast<float>(j) - 0.11f * static_cast<float>(w) + 1.0f / 3.0f;
        for (int n : kLengths) {
            if (n < w)
                continue;
            SCOPED_TRACE(testing::Message() << "w " << w << " n " << n);
            const std::vector<int32_t> d = Values(n, 7u * static_cast<uint32_t>(n) + static_cast<uint32_t>(w));
            // Outputs whose window leaves the line must be left as they are.
            std::vector<float> plain(static_cast<std::size_t>(n), 12345.0f);
            RowWindowSums(c.data(), w, d.data(), n, plain.data(), ERowKernel::kScalar);
            // A window of w taps reaches w / 2 elements to each side of its centre. For w = 5 the
            // outputs 0, 1, n - 2 and n - 1 have no complete window and must still hold the
            // filler.
            for (int i = 0; i < w / 2; ++i) {
                EXPECT_EQ(plain[i], 12345.0f);
                EXPECT_EQ(plain[n - 1 - i], 12345.0f);
            }
            for (ERowKernel kernel : VectorKernels()) {
                std::vector<float> vector(static_cast<std::size_t>(n), 12345.0f);
                RowWindowSums(c.data(), w, d.data(), n, vector.data(), kernel);
                // Comparing the vectors compares floats by value, where -0 equals +0; FloatBits
                // serves the test that has to tell them apart.
                EXPECT_EQ(vector, plain);
            }
        }
    }
}

// The bits of each float, so -0 and +0 (and NaN patterns) count as different values.
std::vector<uint32_t> FloatBits(const std::vector<float>& y)
{
    std::vector<uint32_t> bits(y.size());
    std::memcpy(bits.data(), y.data(), y.size() * sizeof(float));
    return bits;
}

TEST(RowKernels, WindowSumsOfEveryWidthKeepThePlainLoopsBitsIncludingTheSignOfZero)
{
    struct SLine {
        const char* name;
        bool zeros;
        float tapSign;   // zeros under all-negative taps: every product is -0, the plain sum +0
    };
    const SLine lines[] = {
        {"noise with extremes", false, 1.0f}, {"noise, negated taps", false, -1.0f}, {"zeros", true, 1.0f},
        {"zeros, negated taps", true, -1.0f}};
    for (int w = 3; w <= 25; w += 2) {
        const int half = w / 2;
        // Around the blocks of 4 × 8 and 4 × 16 outputs and their single-vector and plain tails.
        for (int inner : {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 79, 80, 81, 127, 128, 129, 2047}) {
            // The length is chosen from the number of complete windows, since n - 2 · half =
            // inner. With w = 5 and inner = 32 the row has 36 elements and outputs 2 to 33 are
            // written.
            const int n = inner + 2 * half;
            for (const SLine& line : lines) {
                SCOPED_TRACE(testing::Message() << line.name << " w " << w << " n " << n);
                std::vector<float> c(static_cast<std::size_t>(w));
                for (int j = 0; j < w; ++j) {
                    // Mixed signs over noise; one sign for every tap over zeros.
                    const float sign = !line.zeros && j % 3 == 1 ? -line.tapSign : line.tapSign;
                    c[j] = sign * (0.029f * static_cast<float>(j + 1) + 1.0f / 7.0f);
                }
                const std::vector<int32_t> d =
                    line.zeros ? std::vector<int32_t>(static_cast<std::size_t>(n), 0)
                               : Values(n, 31u * static_cast<uint32_t>(n) + static_cast<uint32_t>(w));
                std::vector<float> plain(static_cast<std::size_t>(n), 12345.0f);
                RowWindowSums(c.data(), w, d.data(), n, plain.data(), ERowKernel::kScalar);
                // A sum that starts from +0 stays +0 when -0 products are added, but one that
                // starts from the first product would end as -0. Checking the sign here pins the
                // reference before the vector forms are compared with it.
                if (line.zeros) {
                    EXPECT_FALSE(std::signbit(plain[half]));
                }
                for (ERowKernel kernel : VectorKernels()) {
                    std::vector<float> vector(static_cast<std::size_t>(n), 12345.0f);
                    RowWindowSums(c.data(), w, d.data(), n, vector.data(), kernel);
                    EXPECT_EQ(FloatBits(vector), FloatBits(plain));
                }
            }
        }
    }
}

// The combined kernel replaces the row in place. Input i is still needed by the windows centred up
// to w / 2 further on, so it must not be lost when output i is stored. The expected row is built
// in a separate float buffer, which has no such overlap.
TEST(RowKernels, WindowSumsToIntegersOfEveryFormMatchTheSumsThenTheConversion)
{
    struct STaps {
        const char* name;
        float scale;   // 1e30 over full-range values overflows to ±inf and, mixed, to NaN
    };
    const STaps tapSets[] = {{"smoothing", 1.0f}, {"past the range", 3.0f}, {"overflowing", 1e30f}};
    for (const STaps& taps : tapSets) {
        for (int w : {3, 9, 23, 25}) {
            std::vector<float> c(static_cast<std::size_t>(w));
            for (int j = 0; j < w; ++j)
                c[j] = taps.scale * (j % 2 == 0 ? 1.0f : -0.75f) * (1.0f + 0.01f * static_cast<float>(j));
            for (int n : {w, w + 1, w + 63, w + 64, w + 65, 2048, 2049}) {
                SCOPED_TRACE(testing::Message() << taps.name << " w " << w << " n " << n);
                const std::vector<int32_t> d = Values(n, 13u * static_cast<uint32_t>(n) + static_cast<uint32_t>(w));
                // Outputs whose window leaves the line keep their values.
                const int half = w / 2;
                std::vector<float> y(static_cast<std::size_t>(n));
                RowWindowSums(c.data(), w, d.data(), n, y.data(), ERowKernel::kScalar);
                // The expected row starts as a copy of the input, and only its n - 2 · half middle
                // elements are converted. For n = w that is a single element.
                std::vector<int32_t> expected = d;
                RowFloatToInt32(y.data() + half, expected.data() + half, n - 2 * half, ERowKernel::kScalar);
                for (ERowKernel kernel : {ERowKernel::kScalar, ERowKernel::kAvx2, ERowKernel::kAvx512}) {
                    std::vector<int32_t> fused = d;
                    RowWindowSumsToInt32(c.data(), w, fused.data(), n, kernel);
                    EXPECT_EQ(fused, expected);
                }
            }
        }
    }
}

TEST(RowKernels, FloatToIntegerOfEveryFormTruncatesAndHoldsTheRange)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct SCase {
        float y;
        int32_t expected;
    };
    // The upper limit is 2147483520 = 2^31 - 128, the largest float below 2^31, and not kMax,
    // which a float cannot hold. The literal -16777217 is not representable either and already
    // becomes -16777216 before the kernel sees it.
    const SCase cases[] = {
        {0.5f, 0},         {-0.5f, 0},        {2.9f, 2},           {-2.9f, -2},
        {2147483520.0f, 2147483520}, {2147483648.0f, 2147483520}, {1e30f, 2147483520}, {inf, 2147483520},
        {-2147483648.0f, kMin},      {-1e30f, kMin},              {-inf, kMin},        {nan, 0},
        {-16777217.0f, -16777216},   {123456.75f, 123456},
    };
    for (int n : kLengths) {
        std::vector<float> y(static_cast<std::size_t>(n));
        std::vector<int32_t> expected(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // The step of 5 shares no factor with the 14 cases, so 14 consecutive elements visit
            // all of them. Adding n shifts the start, which brings the cases into different lanes
            // for different lengths.
            const SCase& c = cases[(i * 5 + n) % std::size(cases)];
            y[i] = c.y;
            expected[i] = c.expected;
        }
        for (ERowKernel kernel : {ERowKernel::kScalar, ERowKernel::kAvx2, ERowKernel::kAvx512}) {
            // The filler 77 is not an expected value of any case, so an element left unwritten is
            // noticed.
            std::vector<int32_t> d(static_cast<std::size_t>(n), 77);
            RowFloatToInt32(y.data(), d.data(), n, kernel);
            EXPECT_EQ(d, expected) << "n " << n;
        }
    }
}

}   // namespace
// Each value depends on the rounding of the one before it. The shortcut start + k · step rounds
// differently, so a faster form has to reproduce the chain of additions bit for bit.
TEST(RowKernels, RunningSumEqualsTheAdditionsOneAfterTheOther)
{
    // The steps of every table ramp of a short range and a spread of long ones, rising from 0 and
    // falling from 1, and steps that tie, vanish below half a spacing, cross zero or start there.
    struct Case { float start; float step; std::size_t n; };
    std::vector<Case> cases;
    // Spans up to 300 are taken one by one and longer ones in steps of 997. The length is capped
    // at 65536 values, so for spans beyond 65535 the ramp stops before its far end.
    for (int span = 1; span <= 70000; span += span < 300 ? 1 : 997) {
        const float step = 1.0f / static_cast<float>(span);
        const auto n = static_cast<std::size_t>(std::min(span, 65535)) + 1;
        cases.push_back({0.0f, step, n});
        cases.push_back({1.0f, -step, n});
    }
    // Above 1 floats are 2^-23 apart. Adding 2^-24 ties back to 1 each time, so that sum never
    // moves, while adding 3 · 2^-24 ties upwards to the even neighbour and advances two spacings
    // per step. The last entries also cover lengths of one and of zero.
    const Case odd[] = {
        {0.0f, 1.0f / 65535.0f, 65536}, {1.0f, -1.0f / 65535.0f, 65536}, {0.0f, 0.0f, 9},
        {1.0f, std::ldexp(1.0f, -24), 40},   // half a spacing above 1: ties, to even
        {1.0f, std::ldexp(3.0f, -24), 40},   // one and a half spacings: ties again
        {0.5f, std::ldexp(1.0f, -26), 100},  // below half a spacing: the sum stays
        {1000.0f, 1e-5f, 100},                {0.3f, -0.07f, 20},   // crosses zero
        {-2.0f, 0.37f, 30},                   {3.0f, 0.1f, 1},       {3.0f, 0.1f, 0},
        {1e-30f, 1e-31f, 500},                {0.75f, 0.25f, 12},    {1.0f, -0.25f, 12},
    };
    cases.insert(cases.end(), std::begin(odd), std::end(odd));
    for (const Case& c : cases) {
        std::vector<float> expected(c.n);
        float t = c.start;
        // The value is stored before the step is added, so the first element is the start itself
        // and the addition after the last element goes unused.
        for (float& e : expected) {
            e = t;
            t += c.step;
        }
        std::vector<float> got(c.n, -7.0f);
        RowRunningSum(got.data(), c.n, c.start, c.step);
        for (std::size_t k = 0; k < c.n; ++k) {
            // The bytes are compared, so a zero of the wrong sign counts as a difference.
            ASSERT_EQ(std::memcmp(&got[k], &expected[k], sizeof(float)), 0)
                << "start " << c.start << " step " << c.step << " at " << k << ": " << got[k] << " != " << expected[k];
        }
    }
}

}   // namespace fotrix::detail
