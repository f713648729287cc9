#include "qmvfileformat/ValueRange.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qmv {

namespace {

// Eight lanes: one AVX2 register, two SSE registers where the processor has no AVX2. Written as
// vectors because the compiler leaves a plain min/max loop scalar at the project's -O2.
using Lanes [[gnu::vector_size(32)]] = int32_t;
constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(int32_t);

[[gnu::target_clones("avx2", "default")]] void WidenRange(const int32_t* values, std::size_t count,
                                                          int32_t& lowest, int32_t& highest)
{
    int32_t lo = lowest;
    int32_t hi = highest;
    std::size_t i = 0;
    if (count >= 2 * kLanes) {
        // Two vectors side by side, so a step does not wait on the one before.
        Lanes lo0 = Lanes{} + lo;
        Lanes hi0 = Lanes{} + hi;
        Lanes lo1 = lo0;
        Lanes hi1 = hi0;
        for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
            Lanes a;
            Lanes b;
            std::memcpy(&a, values + i, sizeof a);
            std::memcpy(&b, values + i + kLanes, sizeof b);
            lo0 = a < lo0 ? a : lo0;
            hi0 = a > hi0 ? a : hi0;
            lo1 = b < lo1 ? b : lo1;
            hi1 = b > hi1 ? b : hi1;
        }
        lo0 = lo1 < lo0 ? lo1 : lo0;
        hi0 = hi1 > hi0 ? hi1 : hi0;
        for (std::size_t k = 0; k < kLanes; ++k) {
            lo = std::min(lo, lo0[k]);
            hi = std::max(hi, hi0[k]);
        }
    }
    for (; i < count; ++i) {
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
    }
    lowest = lo;
    highest = hi;
}

}  // namespace

void WidenValueRange(std::span<const int32_t> values, int32_t& lowest, int32_t& highest)
{
    WidenRange(values.data(), values.size(), lowest, highest);
}

}  // namespace qmv
