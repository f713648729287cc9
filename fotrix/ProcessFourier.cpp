// The Fourier transforms, layouts, checks and filters of CProcess. FFTW computes every
// transform; the layouts and signs are those of the classic real two-dimensional FFT with the
// exponent +i forward, whose numbers the windows and stored settings rely on.

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include "fotrix/FFTData.h"
#include "fotrix/FourierSupport.h"
#include "fotrix/FourierPlans.h"
#include "fotrix/Messages.h"
#include "fotrix/PageValues.h"
#include "fotrix/Process.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {

void SProcessFree::operator()(void* p) const { CProcess::Free(p); }

void ApplyFourierFilterToHalf(std::complex<float>* pHalf, const float* pFilter, int W, int H, float fScale)
{
    const std::size_t w = static_cast<std::size_t>(W);
    const std::size_t h = static_cast<std::size_t>(H);
    const std::size_t stride = w / 2 + 1;
    for (std::size_t ry = 0; ry < h; ++ry) {
        const float* weights = pFilter + ((ry + h / 2 - 1) % h) * w + (w / 2 - 1);
        std::complex<float>* row = pHalf + ry * stride;
        for (std::size_t kx = 0; kx < stride; ++kx)
            row[kx] *= weights[kx] * fScale;
    }
    MakeEdgeColumnsHermitian(pHalf, W, H);
}

namespace {

// The half-plane weights of the last filter a thread applied, and what they were made from.
struct SHalfPlaneWeights {
    tagFFT_DATA settings;
    int nWidth = 0;
    int nHeight = 0;
    float fXScale = 0.0f;
    float fYScale = 0.0f;
    float fScale = 0.0f;
    std::vector<float> weights;   // empty until made

    // Bitwise: the same bits make the same filter, and NaNs compare as what they are.
    bool Holds(const tagFFT_DATA& s, int W, int H, float xs, float ys, float scale) const
    {
        return !weights.empty() && nWidth == W && nHeight == H && std::bit_cast<uint32_t>(fXScale) == std::bit_cast<uint32_t>(xs) &&
               std::bit_cast<uint32_t>(fYScale) == std::bit_cast<uint32_t>(ys) &&
               std::bit_cast<uint32_t>(fScale) == std::bit_cast<uint32_t>(scale) &&
               std::memcmp(&settings, &s, sizeof(tagFFT_DATA)) == 0;
    }
};

}   // namespace

bool ApplyFourierFilterToHalf(std::complex<float>* pHalf, const CKyvPage* pPage, const tagFFT_DATA& s, int W, int H,
                              float fScale)
{
    thread_local SHalfPlaneWeights kept;
    const std::size_t w = static_cast<std::size_t>(W);
    const std::size_t h = static_cast<std::size_t>(H);
    const std::size_t stride = w / 2 + 1;
    const float xs = pPage->GetXScale();
    const float ys = pPage->GetYScale();
    if (!kept.Holds(s, W, H, xs, ys, fScale)) {
        kept.weights.clear();
        CFourierScratch filter(2, w * h);
        if (filter.Data() == nullptr)
            return false;
        FillFourierFilter(pPage, s, std::span<float>(filter.Data(), w * h), W, H);
        try {
            kept.weights.resize(h * stride);
        } catch (const std::bad_alloc&) {
            kept.weights = {};
            return false;
        }
        for (std::size_t ry = 0; ry < h; ++ry) {
            const float* weights = filter.Data() + ((ry + h / 2 - 1) % h) * w + (w / 2 - 1);
            float* out = kept.weights.data() + ry * stride;
            for (std::size_t kx = 0; kx < stride; ++kx)
                out[kx] = weights[kx] * fScale;
        }
        kept.settings = s;
        kept.nWidth = W;
        kept.nHeight = H;
        kept.fXScale = xs;
        kept.fYScale = ys;
        kept.fScale = fScale;
    }
    // Real and imaginary parts times the same weight, as the complex product with a real gives.
    auto* values = reinterpret_cast<float*>(pHalf);
    const float* weights = kept.weights.data();
    for (std::size_t i = 0; i < h * stride; ++i) {
        values[2 * i] *= weights[i];
        values[2 * i + 1] *= weights[i];
    }
    MakeEdgeColumnsHermitian(pHalf, W, H);
    return true;
}

void CProcess::N_FFT(float* data, const int* nn, int ndim, int isign)
{
    if (data == nullptr || nn == nullptr || ndim < 1 || (isign != 1 && isign != -1))
        return;
    CFourierPlans::Complex(data, std::span<const int>(nn, static_cast<std::size_t>(ndim)), isign);
}

void CProcess::ImageFFT(float* data, int W, int H, int isign)
{
    if (data == nullptr || !IsFourierSize(W) || !IsFourierSize(H))
        return;
    const std::size_t w = static_cast<std::size_t>(W);
    const std::size_t h = static_cast<std::size_t>(H);
    const std::size_t stride = w / 2 + 1;
    CFourierScratch scratch(0, 2 * h * stride);
    std::complex<float>* half = scratch.Complex();
    if (half == nullptr)
        return;
    float* nyquist = data + w * h;
    if (isign == 1) {
        if (!CFourierPlans::RealToHalf(data, half, W, H))
            return;
        // FFTW's exponent is -i: the conjugate is the transform with +i.
        for (std::size_t r = 0; r < h; ++r) {
            const std::complex<float>* in = half + r * stride;
            float* out = data + r * w;
            for (std::size_t kx = 0; kx < w / 2; ++kx) {
                out[2 * kx] = in[kx].real();
                out[2 * kx + 1] = -in[kx].imag();
            }
            nyquist[2 * r] = in[w / 2].real();
            nyquist[2 * r + 1] = -in[w / 2].imag();
        }
    } else if (isign == -1) {
        // Half of the conjugate: the complex-to-real transform then gives the image x W·H/2.
        for (std::size_t r = 0; r < h; ++r) {
            const float* in = data + r * w;
            std::complex<float>* out = half + r * stride;
            for (std::size_t kx = 0; kx < w / 2; ++kx)
                out[kx] = {0.5f * in[2 * kx], -0.5f * in[2 * kx + 1]};
            out[w / 2] = {0.5f * nyquist[2 * r], -0.5f * nyquist[2 * r + 1]};
        }
        MakeEdgeColumnsHermitian(half, W, H);
        CFourierPlans::HalfToReal(half, data, W, H);
    }
}

FloatBlock CProcess::PackFFT(const float* pValues, int W, int H)
{
    if (pValues == nullptr || !IsFourierSize(W) || !IsFourierSize(H))
        return nullptr;
    const std::size_t w = static_cast<std::size_t>(W);
    const std::size_t h = static_cast<std::size_t>(H);
    FloatBlock packed(static_cast<float*>(Malloc((h * w / 2 + h) * sizeof(float), 0)));
    if (!packed)
        return nullptr;
    float* out = packed.get();
    float* tail = out + h * w / 2;
    for (std::size_t ry = 0; ry < h; ++ry) {
        const float* row = pValues + ((ry + h / 2 - 1) % h) * w;
        std::copy(row + w / 2 - 1, row + w - 1, out + ry * (w / 2));
        tail[ry] = row[w - 1];
    }
    return packed;
}

void CProcess::UnpackFFT(const float* pHalf, int32_t* pOut, int W, int H, float fScale)
{
    if (pHalf == nullptr || pOut == nullptr || !IsFourierSize(W) || !IsFourierSize(H))
        return;
    const int cx = W / 2 - 1;
    const int cy = H / 2 - 1;
    // The last row (ky = H/2) and the last column (kx = W/2) are their own mirrors.
    auto put = [&](int kx, int ky, float v) {
        const int32_t value = ToPageInteger(static_cast<double>(v) * fScale);
        const int c = cx + kx;
        const int r = cy + ky;
        const int mc = kx == W / 2 ? c : cx - kx;
        const int mr = ky == H / 2 ? r : cy - ky;
        pOut[static_cast<std::size_t>(r) * W + c] = value;
        pOut[static_cast<std::size_t>(mr) * W + mc] = value;
    };
    const float* tail = pHalf + static_cast<std::size_t>(H) * (W / 2);
    for (int ry = 0; ry < H; ++ry) {
        const int ky = ry <= H / 2 ? ry : ry - H;
        const float* row = pHalf + static_cast<std::size_t>(ry) * (W / 2);
        for (int kx = 0; kx < W / 2; ++kx)
            put(kx, ky, row[kx]);
    }
    for (int ry = 0; ry < H; ++ry)
        put(W / 2, ry <= H / 2 ? ry : ry - H, tail[ry]);
}

CKyvPage* CProcess::FFTValid(CKyvPage* pPage)
{
    if (pPage == nullptr)
        return nullptr;
    if (pPage->IsNewPage() == -1) {
        ShowMessage(kMsgFFTNewPage);
        return nullptr;
    }
    if (pPage->GetPageSourceType() == kFourierSourceType &&
        !AskYesNo(L"You are calculating the Fourier spectrum of another. Fourier spectrum. Continue?"))
        return nullptr;
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    auto powerOfTwo = [](int n) { return n >= 1 && n <= 32768 && (n & (n - 1)) == 0; };
    if (!powerOfTwo(rc.width) || !powerOfTwo(rc.height)) {
        ShowMessage(kMsgFFTSize);
        return nullptr;
    }
    return pPage;
}

int CProcess::PreProcChange(const tagFFT_DATA& a, const tagFFT_DATA& b)
{
    return a.WindowMode != b.WindowMode || a.ClipPoints != b.ClipPoints || a.SlopeSubtract != b.SlopeSubtract ? 1 : 0;
}

int CProcess::FilterChange(const tagFFT_DATA& a, const tagFFT_DATA& b)
{
    // Every field MakeFilter reads: a change of any of them is a new filter and a new result.
    if (a.LowBand != b.LowBand || a.HighBand != b.HighBand || a.LowGain != b.LowGain || a.HighGain != b.HighGain ||
        a.Mode != b.Mode || a.Edge != b.Edge || a.XNotch != b.XNotch || a.YNotch != b.YNotch ||
        a.XNotchWide != b.XNotchWide || a.YNotchWide != b.YNotchWide || a.XNotchFreq != b.XNotchFreq ||
        a.YNotchFreq != b.YNotchFreq || a.ZShiftOn != b.ZShiftOn || a.ZShift != b.ZShift ||
        a.PointsCount != b.PointsCount || a.PointMode != b.PointMode || a.PointSize != b.PointSize)
        return 1;
    const int count = FourierPointCount(a);
    for (int i = 0; i < count; ++i)
        if (a.ModeList[i] != b.ModeList[i] || a.XList[i] != b.XList[i] || a.YList[i] != b.YList[i] ||
            a.XRadiusList[i] != b.XRadiusList[i] || a.YRadiusList[i] != b.YRadiusList[i] ||
            a.ShapeList[i] != b.ShapeList[i])
            return 1;
    return 0;
}

namespace {

// A point coordinate or radius of the settings as a pixel number. Values far off the page are
// pulled in to where they still lie off it, so that the mirror arithmetic cannot overflow.
int FourierPointPixel(float v)
{
    return std::clamp(ToPageInteger(v), -(1 << 20), 1 << 20);
}

// Pass (value 1) or block (value 0) marks of the point lists whose mode is one of the two given.
void MarkFourierPoints(const CKyvPage* pPage, std::span<float> filter, const tagFFT_DATA& s, int nSpotMode,
                       int nLatticeMode, float fValue, int W, int H)
{
    const int count = FourierPointCount(s);
    for (int i = 0; i < count; ++i) {
        if (s.ModeList[i] == nSpotMode) {
            const int x = FourierPointPixel(s.XList[i]);
            const int y = FourierPointPixel(s.YList[i]);
            const int rx = FourierPointPixel(s.XRadiusList[i]);
            const int ry = FourierPointPixel(s.YRadiusList[i]);
            const int shape = FourierPointPixel(s.ShapeList[i]);
            CProcess::SetPointValues(pPage, filter, x, y, rx, ry, fValue, shape);
            CProcess::SetPointValues(pPage, filter, W - x - 2, H - y - 2, rx, ry, fValue, shape);
        } else if (s.ModeList[i] == nLatticeMode) {
            // A lattice takes three entries; one that runs past the list is left out.
            if (i + 2 >= count)
                break;
            CProcess::SetPointLattice(pPage, filter, FourierPointPixel(s.XList[i]), FourierPointPixel(s.YList[i]),
                                      FourierPointPixel(s.XList[i + 1]), FourierPointPixel(s.YList[i + 1]),
                                      std::clamp(s.PointSize, 0, 1 << 20), fValue);
            i += 2;
        }
    }
}

// a / b for the cut-off ratios; a zero b is an infinite ratio (or none, when a is 0 too).
double FourierRatio(double a, double b)
{
    if (b == 0.0)
        return a == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    return a / b;
}

// The squared cut-off frequency of a band wavelength; a zero wavelength is an infinite cut-off.
double FourierCutOff2(float fWavelength)
{
    if (fWavelength == 0.0f)
        return std::numeric_limits<double>::infinity();
    const double f = 1.0 / static_cast<double>(fWavelength);
    return f * f;
}

// The first-order low-pass that the image filter uses by default, with a finite cut-off.
bool IsFirstOrderLowPass(const tagFFT_DATA& s)
{
    const double fL2 = FourierCutOff2(s.LowBand);
    return s.Mode == 1 && s.Edge == 1 && fL2 > 0.0 && std::isfinite(fL2);
}

// bUnmarked: no pass marks, so every value is 1 before the band, or, for the first-order
// low-pass, not yet set at all (it writes every value then).
void ApplyFourierBand(std::span<float> filter, const tagFFT_DATA& s, int W, int H, double dfx, double dfy,
                      bool bUnmarked)
{
    if (s.Mode < 1 || s.Mode > 4)
        return;
    const double fL2 = FourierCutOff2(s.LowBand);
    const double fH2 = FourierCutOff2(s.HighBand);
    const bool lowPass = s.Mode == 1 || s.Mode == 3;
    const bool highPass = s.Mode == 2 || s.Mode == 3;
    const bool needQ = highPass || s.Mode == 4;
    const int squarings = s.Edge == 2 ? 1 : s.Edge == 3 ? 2 : 0;
    const double lowGain = s.LowGain;
    const double gainStep = static_cast<double>(s.HighGain) - s.LowGain;
    const double zeroF2 = dfx * dfx * dfy * dfy;   // stands for f² at f = 0 in q
    const int cx = W / 2 - 1;
    const int cy = H / 2 - 1;
    std::vector<double> fx2(static_cast<std::size_t>(W));
    for (int c = 0; c < W; ++c)
        fx2[static_cast<std::size_t>(c)] = ((c - cx) * dfx) * ((c - cx) * dfx);
    for (int r = 0; r < H; ++r) {
        const double fy = (r - cy) * dfy;
        const double fy2 = fy * fy;
        float* row = filter.data() + static_cast<std::size_t>(r) * W;
        if (s.Edge == 0) {
            for (int c = 0; c < W; ++c) {
                const double f2 = fx2[static_cast<std::size_t>(c)] + fy2;
                if (s.Mode == 4)
                    row[c] = f2 >= fH2 ? s.HighGain : s.LowGain;
                else if ((lowPass && f2 > fL2) || (highPass && f2 < fH2))
                    row[c] = 0.0f;
            }
            continue;
        }
        if (IsFirstOrderLowPass(s)) {
            // The plain first-order low-pass of the image filter, in a vectorisable loop.
            const double inv = 1.0 / fL2;
            if (bUnmarked && cx >= 0) {
                // Rows and columns at equal distances from the centre have equal squared
                // frequencies, so an unmarked row mirrors an earlier one or itself.
                const int mirror = 2 * cy - r;
                if (mirror >= 0 && mirror < r) {
                    std::copy_n(filter.data() + static_cast<std::size_t>(mirror) * W, W, row);
                    continue;
                }
                for (int c = cx; c < W; ++c)
                    row[c] = static_cast<float>(1.0 / (1.0 + (fx2[static_cast<std::size_t>(c)] + fy2) * inv));
                for (int c = 0; c < cx; ++c)
                    row[c] = row[2 * cx - c];
                continue;
            }
            for (int c = 0; c < W; ++c)
                row[c] = static_cast<float>(row[c] / (1.0 + (fx2[static_cast<std::size_t>(c)] + fy2) * inv));
            continue;
        }
        for (int c = 0; c < W; ++c) {
            const double f2 = fx2[static_cast<std::size_t>(c)] + fy2;
            double v = row[c];
            if (lowPass) {
                double p = FourierRatio(f2, fL2);
                for (int k = 0; k < squarings; ++k)
                    p *= p;
                v /= 1.0 + p;
            }
            if (needQ) {
                double q = FourierRatio(fH2, f2 != 0.0 ? f2 : zeroF2);
                for (int k = 0; k < squarings; ++k)
                    q *= q;
                v = highPass ? v / (1.0 + q) : lowGain + gainStep / (1.0 + q);
            }
            row[c] = static_cast<float>(v);
        }
    }
}

// Offset of a notch from the centre in pixels: the notch frequency over the frequency step, at
// most nLimit; 0 for a zero frequency and for negative ones.
int FourierNotchOffset(float fFreq, double df, int nLimit)
{
    if (fFreq == 0.0f)
        return 0;
    const double product = static_cast<double>(fFreq) * df;
    const double offset = product == 0.0 ? nLimit : std::min(1.0 / product, static_cast<double>(nLimit));
    if (!(offset > 0.0))
        return 0;
    return static_cast<int>(offset);
}

void ApplyFourierNotches(std::span<float> filter, const tagFFT_DATA& s, int W, int H, double dfx, double dfy)
{
    if (s.XNotch != 0) {
        const int n = std::clamp(s.XNotchWide, 0, H / 4);
        const int off = FourierNotchOffset(s.XNotchFreq, dfx, W / 2);
        for (int r = H / 2 - 1 - n; r <= H / 2 - 1 + n; ++r) {
            float* row = filter.data() + static_cast<std::size_t>(r) * W;
            std::fill(row, row + (W / 2 - off), 0.0f);
            std::fill(row + (W / 2 + off), row + W, 0.0f);
        }
    }
    if (s.YNotch != 0) {
        const int n = std::clamp(s.YNotchWide, 0, W / 4);
        const int off = FourierNotchOffset(s.YNotchFreq, dfy, H / 2);
        for (int r = 0; r < H - 1; ++r) {
            if (r > H / 2 - 1 - off && r < H / 2 - 1 + off)
                continue;
            float* row = filter.data() + static_cast<std::size_t>(r) * W;
            std::fill(row + (W / 2 - 1 - n), row + (W / 2 + n), 0.0f);
        }
    }
}

void ApplyFourierZShift(std::span<float> filter, const tagFFT_DATA& s, int W, int H, double dfx, double dfy)
{
    if (s.ZShiftOn == 0 || s.ZShift == 0.0f)
        return;
    const double k = -2.0 * std::numbers::pi * s.ZShift;
    for (int r = 0; r < H; ++r) {
        const double fy = (r - (H / 2 - 1)) * dfy;
        float* row = filter.data() + static_cast<std::size_t>(r) * W;
        for (int c = 0; c < W; ++c)
            row[c] = static_cast<float>(row[c] * std::exp(k * std::hypot((c - (W / 2 - 1)) * dfx, fy)));
    }
}

}   // namespace

void FillFourierFilter(const CKyvPage* pPage, const tagFFT_DATA& s, std::span<float> filter, int W, int H)
{
    bool passOnly = false;
    for (int i = 0; i < FourierPointCount(s); ++i)
        passOnly = passOnly || s.ModeList[i] == 1 || s.ModeList[i] == 3;
    // Without pass marks the first-order low-pass writes every value itself.
    if (passOnly || !IsFirstOrderLowPass(s) || W < 2)
        std::fill(filter.begin(), filter.end(), passOnly ? 0.0f : 1.0f);

    double dfx = 0.0;
    double dfy = 0.0;
    FourierFrequencySteps(pPage, W, H, dfx, dfy);
    MarkFourierPoints(pPage, filter, s, 1, 3, 1.0f, W, H);
    ApplyFourierBand(filter, s, W, H, dfx, dfy, !passOnly);
    ApplyFourierNotches(filter, s, W, H, dfx, dfy);
    MarkFourierPoints(pPage, filter, s, 0, 2, 0.0f, W, H);
    ApplyFourierZShift(filter, s, W, H, dfx, dfy);
}

FloatBlock CProcess::MakeFilter(const CKyvPage* pPage, const tagFFT_DATA& s)
{
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H) || !IsFourierSize(W) || !IsFourierSize(H))
        return nullptr;
    const std::size_t count = static_cast<std::size_t>(W) * H;
    FloatBlock block(static_cast<float*>(Malloc(count * sizeof(float), 0)));
    if (!block)
        return nullptr;
    FillFourierFilter(pPage, s, std::span<float>(block.get(), count), W, H);
    return block;
}

std::unique_ptr<CKyvPage> CProcess::MakeFilterPage(const CKyvPage* pPage, const float* pFilter)
{
    int W = 0;
    int H = 0;
    if (pFilter == nullptr || !ImageExtent(pPage, W, H) || !IsFourierSize(W) || !IsFourierSize(H))
        return nullptr;
    const std::size_t count = static_cast<std::size_t>(W) * H;
    std::unique_ptr<CKyvPage> page = CopyPageForValues(*pPage, CKyvPage::kCopyDetached, count, false);
    if (!page)
        return nullptr;
    const auto [lo, hi] = std::minmax_element(pFilter, pFilter + count);
    float scale = *hi == 0.0f ? 1.0f : 4000.0f / std::max(std::fabs(*hi), std::fabs(*lo));
    // A filter of infinities (a strong negative Z shift) shows saturated rather than 0 / 0.
    if (!std::isfinite(scale) || scale <= 0.0f)
        scale = 1.0f;
    int32_t* values = page->GetPageData();
    for (std::size_t i = 0; i < count; ++i)
        values[i] = ToPageInteger(static_cast<double>(pFilter[i]) * scale);
    page->SetZOffset(0.0f);
    page->SetZScale(100.0f / scale);
    page->SetZUnits(L"%");
    std::wstring unit;
    pPage->GetXUnits(unit);
    page->SetXUnits(unit + L"-1");
    pPage->GetYUnits(unit);
    page->SetYUnits(unit + L"-1");
    const float xs = pPage->GetXScale() == 0.0f ? 1.0f / W : 1.0f / std::fabs(W * pPage->GetXScale());
    const float ys = pPage->GetYScale() == 0.0f ? 1.0f / H : 1.0f / std::fabs(H * pPage->GetYScale());
    page->SetXScale(xs);
    page->SetYScale(ys);
    page->SetXOffset(xs * static_cast<float>(W / 2 - 1));
    page->SetYOffset(ys * static_cast<float>(H / 2 - 1));
    page->SetSystemText(L"Fourier filter");
    page->SetSource(static_cast<tagDataSource>(kFourierSourceType));
    page->MaxMin();
    return page;
}

}   // namespace fotrix
