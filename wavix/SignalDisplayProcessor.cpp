#include "wavix/SignalDisplayProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace wavix {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Truncates toward zero. Outside the 64-bit range the integer wraps in two's complement
// (a conversion would be undefined there); a non-finite value counts as 0.
int64_t TruncateToInteger(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double whole = std::trunc(value);
    if (whole >= -kTwoTo63 && whole < kTwoTo63)
        return static_cast<int64_t>(whole);
    double wrapped = std::fmod(whole, kTwoTo64);
    if (wrapped < 0.0)
        wrapped += kTwoTo64;
    return static_cast<int64_t>(static_cast<uint64_t>(wrapped));
}

// Integer running sums truncate after every addition, as the correction has always done; 64 bits
// keep them exact far past the lengths where 32 bits overflowed.
int64_t AddTruncated(int64_t sum, double value)
{
    return TruncateToInteger(static_cast<double>(sum) + value);
}

int64_t TruncatedSum(std::span<const double> values)
{
    int64_t total = 0;
    for (double v : values)
        total = AddTruncated(total, v);
    return total;
}

// Mean of the truncated integer sum, minus the mean the caller removes afterwards.
float MeanOffset(std::span<const double> values, float fAverage)
{
    return static_cast<float>(TruncatedSum(values)) / static_cast<float>(values.size()) - fAverage;
}

// Abscissae 1 - n, 3 - n ... n - 1 are symmetric about 0, so the line's slope needs only Sxy / Sxx.
void RemoveLine(std::span<double> values, float fAverage)
{
    const int64_t n = static_cast<int64_t>(values.size());
    const float offset = MeanOffset(values, fAverage);
    int64_t sxy = 0;
    uint64_t sxx = 0;   // unsigned: wraps rather than overflows beyond any realistic length
    for (int64_t i = 0; i < n; ++i) {
        const int64_t x = 2 * i + 1 - n;
        sxy = AddTruncated(sxy, static_cast<double>(x) * values[i]);
        sxx += static_cast<uint64_t>(x) * static_cast<uint64_t>(x);
    }
    const int64_t sxxSigned = static_cast<int64_t>(sxx);
    // A single value has no slope.
    const float slope = sxxSigned == 0 ? 0.0f : static_cast<float>(sxy) / static_cast<float>(sxxSigned);
    for (int64_t i = 0; i < n; ++i)
        values[i] -= slope * static_cast<float>(2 * i + 1 - n) + offset;
}

// A one-pole tracker follows the slow drift and is subtracted as it goes; the integer mean of
// what is left is then taken out so the caller's mean removal re-centres the result.
void RemoveDrift(std::span<double> values, float fAverage, float fTimeConstant, bool reverse)
{
    const size_t n = values.size();
    const float samples = static_cast<float>(n) * fTimeConstant;
    // Without a positive time constant the tracker follows every value at once.
    const float alpha = samples > 0.0f ? 1.0f - std::exp(-100.0f / samples) : 1.0f;
    auto at = [&](size_t j) -> double& { return reverse ? values[n - 1 - j] : values[j]; };

    // The tracker starts at the mean of the first four values in running order (or all of them).
    const size_t head = std::min<size_t>(n, 4);
    double headSum = 0.0;
    for (size_t j = 0; j < head; ++j)
        headSum += at(j);
    float tracker = static_cast<float>(headSum / static_cast<double>(head));

    for (size_t j = 0; j < n; ++j) {
        double& value = at(j);
        const float x = static_cast<float>(value);
        value -= tracker;
        tracker = tracker + alpha * (x - tracker);
    }

    const float offset = MeanOffset(values, fAverage);
    const double whole = std::isfinite(offset) ? std::trunc(offset) : 0.0;
    for (double& value : values)
        value -= whole;
}

}   // namespace

double* CSignalDisplayProcessor::LineCorrect(int n, BOOL /*bSmooth*/, int nType, double* pData, float fAverage,
                                             float fTimeConstant, BOOL bReverse, int /*nSmoothWidth*/)
{
    if (pData == nullptr || n <= 0)
        return pData;
    const std::span<double> values(pData, static_cast<size_t>(n));
    if (nType == kTypeLine)
        RemoveLine(values, fAverage);
    else if (nType == kTypeDrift)
        RemoveDrift(values, fAverage, fTimeConstant, bReverse != FALSE);
    return pData;
}

double CSignalDisplayProcessor::GetAverage(const double* pData, int n) const
{
    if (pData == nullptr || n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += pData[i];
    return sum / n;
}

}   // namespace wavix
