#include "wavix/KyvGraphProcess.h"

#include "wavix/SignalDisplayProcessor.h"
#include "wavix/WavixParams.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wavix {

namespace {

constexpr int kModeDc = 1;
constexpr int kModeAcLine = 3;
constexpr int kModeAcDrift = 4;

struct Window {
    int k = 0;   // table row
    int w = 0;   // samples in the window
    int m = 0;   // complete windows evaluated (may be negative)
};

Window ClampWindow(int n, int k)
{
    // Short inputs get a narrower window; the tables have only kRows rows.
    k = std::clamp(std::min(k, n / 3), 0, CWavixParams::kRows - 1);
    const int w = 2 * k + 3;
    return {k, w, n - w};
}

bool IsMissing(const void* pIn, int n)
{
    return pIn == nullptr && n > 0;
}

std::unique_ptr<float[]> Allocate(int n)
{
    return std::make_unique<float[]>(static_cast<size_t>(n));
}

// Weighted sum over one window in single precision, rounded after every product and addition.
float WindowSum(const int32_t* weights, const float* x, int w)
{
    float sum = 0.0f;
    for (int j = 0; j < w; ++j)
        sum += static_cast<float>(weights[j]) * x[j];
    return sum;
}

// The derivatives weigh the samples in physical units and divide the scale back out, which
// keeps the weighted sums in a well-scaled range. With a scale of 0 that division has no
// meaning, so the plain product of scale, sum and reciprocal step is used instead.
void ScaledWindows(const float* pIn, Window win, const int32_t* weights, float fScale, float fInvStep, float* pOut)
{
    if (win.m < 1)
        return;
    if (fScale == 0.0f) {
        for (int i = 0; i < win.m; ++i)
            pOut[i] = fScale * WindowSum(weights, pIn + i, win.w) * fInvStep;
        return;
    }
    std::vector<float> scaled(pIn, pIn + win.m + win.w);
    for (float& x : scaled)
        x *= fScale;
    for (int i = 0; i < win.m; ++i)
        pOut[i] = (WindowSum(weights, scaled.data() + i, win.w) / fScale) * fInvStep * fScale;
}

}   // namespace

int CKyvGraphProcess::Smooth(const float* pIn, int n, std::unique_ptr<float[]>& pOut, int& nOut, int k, float fScale)
{
    if (IsMissing(pIn, n))
        return kNoInput;
    n = std::max(n, 0);
    const Window win = ClampWindow(n, k);
    pOut = Allocate(n);
    if (win.m < 1)
        return kDone;
    const int32_t* weights = CWavixParams::m_pSmooth[win.k];
    for (int i = 0; i < win.m; ++i)
        pOut[i] = fScale * WindowSum(weights, pIn + i, win.w);
    nOut = win.m;
    return kDone;
}

int CKyvGraphProcess::Derivative(const float* pIn, int n, std::unique_ptr<float[]>& pOut, int& nOut, int k,
                                 float fScale, float fStep)
{
    if (IsMissing(pIn, n))
        return kNoInput;
    n = std::max(n, 0);
    const Window win = ClampWindow(n, k);
    pOut = Allocate(n);
    const float invStep = 1.0f / (fStep == 0.0f ? 1.0f : fStep);
    ScaledWindows(pIn, win, CWavixParams::m_pDeriv[win.k], fScale, invStep, pOut.get());
    nOut = std::max(win.m, 0);
    return kDone;
}

int CKyvGraphProcess::SecDerivative(const float* pIn, int n, std::unique_ptr<float[]>& pOut, int& nOut, int k,
                                    float fScale, float fStep)
{
    if (IsMissing(pIn, n))
        return kNoInput;
    n = std::max(n, 0);
    const Window win = ClampWindow(n, k);
    pOut = Allocate(n);
    if (win.m < 1 || win.k < 1)
        return kDone;
    float stepSquared = fStep * fStep;
    if (stepSquared == 0.0f)
        stepSquared = 1.0f;
    ScaledWindows(pIn, win, CWavixParams::m_pDeriv2[win.k], fScale, 1.0f / stepSquared, pOut.get());
    nOut = win.m;
    return kDone;
}

int CKyvGraphProcess::Integral(float* pIn, int n, std::unique_ptr<float[]>& pOut, int& nOut, float fScale,
                               float fStep)
{
    if (IsMissing(pIn, n))
        return kNoInput;
    n = std::max(n, 0);
    pOut = Allocate(n);
    nOut = n;
    const float h = std::fabs(fStep);
    const bool forward = fStep > 0.0f;   // 0 and NaN run backward
    float sum = 0.0f;
    for (int j = 0; j < n; ++j) {
        const int i = forward ? j : n - 1 - j;
        const float term = h * pIn[i];
        sum = j == 0 ? term : sum + term;
        pIn[i] = sum;
    }
    // Dividing by the scale and multiplying again only rounds; a scale of 0 would turn every
    // sum into NaN, so then the sums are taken as they are.
    for (int i = 0; i < n; ++i)
        pOut[i] = fScale == 0.0f ? pIn[i] : (pIn[i] / fScale) * fScale;
    return kDone;
}

int CKyvGraphProcess::CalculateAcDcMode(const float* pIn, int n, std::unique_ptr<float[]>& pOut, int& nOut,
                                        float fScale, int nMode, float fTimeConstant)
{
    if (pIn == nullptr)
        return kNoInput;
    n = std::max(n, 0);
    if (nMode == kModeDc) {
        nOut = n;
        return kDone;
    }
    // The correction works in raw units; a scale of 0 has none, so the samples stay as given
    // and the output becomes 0 rather than NaN.
    const float divisor = fScale == 0.0f ? 1.0f : fScale;
    std::vector<double> work(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        work[i] = pIn[i] / divisor;
    const float average = static_cast<float>(CSignalDisplayProcessor().GetAverage(work.data(), n));
    if (n > 3) {
        if (nMode == kModeAcLine)
            CSignalDisplayProcessor::LineCorrect(n, FALSE, CSignalDisplayProcessor::kTypeLine, work.data(), average,
                                                 1.0f, FALSE, 0);
        else if (nMode == kModeAcDrift)
            CSignalDisplayProcessor::LineCorrect(n, FALSE, CSignalDisplayProcessor::kTypeDrift, work.data(), average,
                                                 fTimeConstant, TRUE, 0);
    }
    pOut = Allocate(n);
    for (int i = 0; i < n; ++i)
        pOut[i] = static_cast<float>(fScale * (work[i] - average));
    nOut = n;
    return kDone;
}

}   // namespace wavix
