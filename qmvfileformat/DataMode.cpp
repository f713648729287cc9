// Spectrum data modes: raw, smoothed, derivatives, integral and normalised derivative of one
// point, with Savitzky-Golay weights over a window that starts at the point.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "qmvfileformat/Utility.h"

namespace {

constexpr int kMaxOrder = 11;
constexpr int kMaxWidth = 2 * kMaxOrder + 3;

// Row r of a table holds its weights from the first column on; the rest is zero.
using WeightTable = std::array<std::array<int16_t, kMaxWidth>, kMaxOrder + 1>;

// Smoothing, row r over 2r + 3 points: a mean of three, then degree 2 over five and degree 4
// above; scaled by 1024.
constexpr WeightTable kSmooth = {{
    {{341, 341, 341}},
    {{-88, 351, 497, 351, -88}},
    {{22, -133, 332, 581, 332, -133, 22}},
    {{36, -131, 72, 322, 427, 322, 72, -131, 36}},
    {{43, -107, -24, 143, 286, 341, 286, 143, -24, -107, 43}},
    {{46, -83, -57, 46, 164, 253, 285, 253, 164, 46, -57, -83, 46}},
    {{48, -63, -65, -4, 83, 166, 224, 245, 224, 166, 83, -4, -65, -63, 48}},
    {{48, -48, -63, -29, 33, 101, 161, 201, 215, 201, 161, 101, 33, -29, -63, -48, 48}},
    {{47, -35, -58, -40, 2, 56, 109, 153, 182, 192, 182, 153, 109, 56, 2, -40, -58, -35, 47}},
    {{46, -25, -51, -44, -16, 25, 70, 111, 144, 166, 173, 166, 144, 111, 70, 25, -16, -44, -51, -25, 46}},
    {{45, -18, -45, -45, -26, 5, 41, 77, 110, 136, 152, 158, 152, 136, 110, 77, 41, 5, -26, -45, -45, -18, 45}},
    {{43, -12, -38, -43, -31, -9, 20, 51, 81, 108, 128, 141, 145, 141, 128, 108, 81, 51, 20, -9, -31, -43, -38, -12, 43}},
}};

// First derivative, row r over 2r + 3 points: a central difference, then degree 3; scaled
// by 1024, so data rising by one per point give about 1024.
constexpr WeightTable kFirstDerivative = {{
    {{-512, 0, 512}},
    {{85, -683, 0, 683, -85}},
    {{89, -272, -236, 0, 236, 272, -89}},
    {{74, -122, -166, -109, 0, 109, 166, 122, -74}},
    {{60, -58, -106, -100, -59, 0, 59, 100, 106, 58, -60}},
    {{48, -28, -67, -77, -63, -35, 0, 35, 63, 77, 67, 28, -48}},
    {{40, -13, -43, -56, -55, -42, -23, 0, 23, 42, 55, 56, 43, 13, -40}},
    {{33, -4, -28, -41, -44, -40, -30, -16, 0, 16, 30, 40, 44, 41, 28, 4, -33}},
    {{28, 0, -19, -30, -35, -34, -30, -21, -11, 0, 11, 21, 30, 34, 35, 30, 19, 0, -28}},
    {{24, 3, -12, -22, -27, -29, -27, -22, -16, -8, 0, 8, 16, 22, 27, 29, 27, 22, 12, -3, -24}},
    {{20, 4, -8, -16, -21, -24, -24, -21, -17, -12, -6, 0, 6, 12, 17, 21, 24, 24, 21, 16, 8, -4, -20}},
    {{18, 5, -5, -12, -17, -19, -20, -19, -17, -14, -10, -5, 0, 5, 10, 14, 17, 19, 20, 19, 17, 12, 5, -5, -18}},
}};

// Second derivative of degree 4, row r over 2r + 5 points, scaled by 512; the last row is
// unused.
constexpr WeightTable kSecondDerivative = {{
    {{-43, 683, -1280, 683, -43}},
    {{-50, 260, -74, -272, -74, 260, -50}},
    {{-38, 111, 45, -63, -110, -63, 45, 111, -38}},
    {{-27, 52, 44, 0, -41, -57, -41, 0, 44, 52, -27}},
    {{-19, 26, 31, 14, -9, -26, -33, -26, -9, 14, 31, 26, -19}},
    {{-14, 14, 21, 15, 3, -9, -18, -21, -18, -9, 3, 15, 21, 14, -14}},
    {{-11, 7, 14, 12, 6, -1, -8, -13, -14, -13, -8, -1, 6, 12, 14, 7, -11}},
    {{-8, 4, 9, 9, 7, 2, -2, -6, -9, -10, -9, -6, -2, 2, 7, 9, 9, 4, -8}},
    {{-7, 2, 6, 7, 6, 3, 0, -3, -5, -7, -7, -7, -5, -3, 0, 3, 6, 7, 6, 2, -7}},
    {{-5, 1, 4, 5, 5, 4, 2, -1, -3, -4, -5, -6, -5, -4, -3, -1, 2, 4, 5, 5, 4, 1, -5}},
    {{-4, 0, 3, 4, 4, 3, 2, 1, -1, -2, -3, -4, -4, -4, -3, -2, -1, 1, 2, 3, 4, 4, 3, 0, -4}},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
}};

// The tables as floats, so that a sum multiplies without converting each weight.
using FloatWeightTable = std::array<std::array<float, kMaxWidth>, kMaxOrder + 1>;

constexpr FloatWeightTable ToFloatWeights(const WeightTable& table)
{
    FloatWeightTable floats{};
    for (std::size_t r = 0; r < table.size(); ++r)
        for (std::size_t k = 0; k < table[r].size(); ++k)
            floats[r][k] = table[r][k];
    return floats;
}

static_assert(kMaxOrder == qmv::kMaxDataModeOrder);

enum Mode { kRaw = 0, kSmoothed = 1, kDerivative = 2, kCurvature = 3, kIntegral = 4, kDensityOfStates = 5 };

// Running integral along x, in place, from the end that x grows from.
void Integrate(float* pData, int n, float fXScale)
{
    const float step = std::fabs(fXScale);
    if (fXScale > 0) {
        pData[0] = step * pData[0];
        for (int i = 1; i < n; ++i)
            pData[i] = step * pData[i] + pData[i - 1];
    } else {
        pData[n - 1] = step * pData[n - 1];
        for (int i = n - 2; i >= 0; --i)
            pData[i] = step * pData[i] + pData[i + 1];
    }
}

}  // namespace

constexpr std::array<std::array<float, kMaxWidth>, kMaxOrder + 1> qmv::kSmoothingWeights = ToFloatWeights(kSmooth);

float CUtility::CalculateOtherDataMode(float* pData, int nMode, int nOrder, int n, const tagSPage& page, int nIndex, int bFloat,
                                       CKyvPage* /*pPage*/, float fThreshold)
{
    if (pData == nullptr || n <= 0 || nIndex < 0 || nIndex >= n)
        return 0.0f;

    const float xs = page.fXScale;
    const float xo = page.fXOffset;
    const float zs = page.fZScale;
    const float zo = page.fZOffset;
    const auto physical = [zs, zo](float raw) { return raw * zs + zo; };
    // Derivative modes may hold integer words; the others always read floats.
    const auto word = [pData, bFloat](int i) {
        return bFloat != 0 ? pData[i] : static_cast<float>(std::bit_cast<int32_t>(pData[i]));
    };

    int order = nOrder;
    if (nMode == kSmoothed || nMode == kDerivative || nMode == kCurvature || nMode == kDensityOfStates)
        order = std::min(order, n / 3);
    order = std::clamp(order, 0, kMaxOrder);
    const int width = 2 * order + 3;
    const bool fits = n - width >= 1 && nIndex <= n - width;
    const float* window = pData + nIndex;

    // Sum of the first-derivative weights over the physical values, scaled to x.
    const auto derivative = [&] {
        float sum = 0.0f;
        for (int k = 0; k < width; ++k)
            sum += kFirstDerivative[order][k] * (word(nIndex + k) * zs + zo);
        const float span = 1024 * xs;
        return sum * (span != 0 ? 1 / span : 1.0f);
    };

    switch (nMode) {
    case kSmoothed:
        return SmoothedDataMode(pData, nOrder, n, page, nIndex);
    case kDerivative:
        if (!fits)
            return physical(pData[nIndex]);
        // Already in physical units, so no round trip through the z scale, which may be zero.
        return derivative();
    case kCurvature: {
        if (!fits || order < 1)
            return physical(pData[nIndex]);
        float sum = 0.0f;
        for (int k = 0; k < width; ++k)
            sum += kSecondDerivative[order - 1][k] * window[k] * zs;
        const float span = 1024 * xs * xs;
        return sum * (span != 0 ? 1 / span : 1.0f);
    }
    case kIntegral:
        Integrate(pData, n, xs);
        return pData[nIndex];
    case kDensityOfStates: {
        // Without a z scale every value is the offset.
        if (zs == 0)
            return zo;
        if (!fits)
            return physical(pData[nIndex]);
        float t = (derivative() - zo) / zs;
        const float raw = word(nIndex);
        const float value = raw * zs + zo;
        const float x = xo + static_cast<float>(nIndex) * xs;
        const float h = std::fabs(fThreshold);
        if ((-h <= value && value <= h) || value == 0 || raw == 0)
            t = 0;
        else
            t = t * x / value;
        return physical(t);
    }
    case kRaw:
    default:   // an unknown mode shows the raw value
        return physical(pData[nIndex]);
    }
}
