#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fotrix/RowKernels.h"

namespace fotrix::detail {
namespace {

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
    uint32_t state = seed;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        switch (state % 7) {
        case 0: v[i] = kMin; break;
        case 1: v[i] = kMax; break;
        case 2: v[i] = static_cast<int32_t>(state >> 20) - 2048; break;
        default: v[i] = static_cast<int32_t>(state * 2654435761u); break;
        }
    }
    return v;
}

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
    for (int32_t value : {kMin, kMax}) {
        const std::vector<int32_t> d(kMaxExactRowSums, value);
        const auto n = static_cast<__int128>(kMaxExactRowSums);
        const auto weighted = static_cast<__int128>(value) * (n * (n - 1) / 2);
        for (ERowKernel kernel : {ERowKernel::kScalar, ERowKernel::kAvx2, ERowKernel::kAvx512}) {
            const SRowSums sums = RowSums(d.data(), kMaxExactRowSums, kernel);
            EXPECT_EQ(static_cast<__int128>(sums.nSum), static_cast<__int128>(value) * n);
            EXPECT_EQ(static_cast<__int128>(sums.nWeighted), weighted);
        }
    }
}

TEST(RowKernels, RampSubtractionOfEveryFormMatchesThePlainLoop)
{
    struct SRamp {
        double base, rise;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SRamp ramps[] = {
        {0.0, 0.0}, {0.5, -0.25}, {-1234.567, 3.1e-3}, {3.0e9, 0.0},   // pushes everything below the range
        {-3.0e9, 1.0e6},                                                 // above the range, rising past it
        {-2147483647.5, 0.0}, {2147483648.0, -1.0}, {1e300, -1e300}, {nan, 1.0}, {0.0, nan},
    };
    for (const SRamp& ramp : ramps) {
        for (int n : kLengths) {
            SCOPED_TRACE(testing::Message() << ramp.base << " " << ramp.rise << " n " << n);
            std::vector<int32_t> plain = Values(n, 5u + static_cast<uint32_t>(n));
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

TEST(RowKernels, RampSubtractionTruncatesTowardZeroAndHoldsTheRange)
{
    struct SCase {
        std::vector<int32_t> input;
        double base;
        std::vector<int32_t> expected;
    };
    const SCase cases[] = {
        {{10, -10, 0}, 0.5, {9, -10, 0}},                 // 9.5, -10.5, -0.5
        {{kMax, 5, kMax - 1}, -1.0, {kMax, 6, kMax}},     // 2^31 held at the top
        {{kMin, 5, kMin + 1}, 1.0, {kMin, 4, kMin}},      // -2^31 - 1 held at the bottom
        {{7, 7, 7}, std::numeric_limits<double>::quiet_NaN(), {kMin, kMin, kMin}},
    };
    for (const SCase& c : cases) {
        // The pattern repeated past every vector width, so the vector loops see it too.
        std::vector<int32_t> input, expected;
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
    for (int64_t t : {int64_t{0}, int64_t{7}, int64_t{kMin}, int64_t{kMax}}) {
        for (int n : kLengths) {
            SCOPED_TRACE(testing::Message() << "t " << t << " n " << n);
            const std::vector<int32_t> input = Values(n, 99u + static_cast<uint32_t>(n));
            const std::vector<int32_t> termValues = Values(n, 1234u + static_cast<uint32_t>(n));
            const std::vector<int64_t> term(termValues.begin(), termValues.end());
            std::vector<int32_t> plain = input;
            RowSubtractTerms(plain.data(), term.data(), t, n, ERowKernel::kScalar);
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

}   // namespace
}   // namespace fotrix::detail
