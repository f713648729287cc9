// The Fourier amplitude spectrum of CAnalyze and the staged pipeline of the interactive Fourier
// filter.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "fotrix/Analyze.h"
#include "fotrix/FourierPlans.h"
#include "fotrix/FourierSupport.h"
#include "fotrix/Messages.h"
#include "fotrix/OrqInteractiveFFT.h"
#include "fotrix/PageValues.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {
namespace {

int AnalyzeCopyKind(int nCopy) { return nCopy != 0 ? CKyvPage::kCopyDetached : 0; }

// Window mode 1: (1 - x²)(1 - y²) over coordinates -1..1; returns the sum of the squared weights.
float ApplyParabolicWindow(int32_t* data, int W, int H)
{
    // The coordinates reach -1 and 1 on the border, so border cells become 0: with W = 5 the x
    // factors are 0, 0.75, 1, 0.75, 0.
    float norm = 0.0f;
    for (int r = 0; r < H; ++r) {
        const float y = 2.0f * static_cast<float>(r) / static_cast<float>(H - 1) - 1.0f;
        const float wy = 1.0f - y * y;
        int32_t* row = data + static_cast<std::size_t>(r) * W;
        for (int c = 0; c < W; ++c) {
            const float x = 2.0f * static_cast<float>(c) / static_cast<float>(W - 1) - 1.0f;
            const float weight = (1.0f - x * x) * wy;
            row[c] = ToPageInteger(static_cast<float>(row[c]) * weight);
            norm += weight * weight;
        }
    }
    return norm;
}

// Window mode 2: a linear taper over b pixels at the edges.
float ApplyEdgeTaper(int32_t* data, int W, int H, int nClipPoints)
{
    // The taper stays short of the middle: 10 clip points on a 16 by 16 page become min(10, 16 / 2
    // - 1) = 7. The lower bound of 1 keeps the reciprocal finite when the setting is 0 or
    // negative.
    int b = std::min(nClipPoints, std::min(W, H) / 2 - 1);
    if (b <= 1)
        b = 1;
    const float inv = 1.0f / static_cast<float>(b);
    for (int r = 0; r < H; ++r) {
        int32_t* row = data + static_cast<std::size_t>(r) * W;
        for (int c = 0; c < W; ++c) {
            // d is the distance to the edge a cell belongs to; -1 marks the interior, which keeps
            // its value. Corners are split about the diagonals, so a corner cell is tapered from
            // one edge and not by two factors. With b = 10, d = 3 leaves 0.3 of the value.
            int d = -1;
            if (c < b && ((c <= r && r < H / 2) || (c <= W - r && r > H / 2 - 1)))
                d = c;
            else if (c >= W - b && ((c >= r && r >= H / 2 - 1) || (W - c < r && r < H / 2 - 1)))
                d = W - 1 - c;
            else if (r < b)
                d = r;
            else if (r >= H - b)
                d = H - 1 - r;
            if (d >= 0)
                row[c] = ToPageInteger(static_cast<float>(d) * inv * static_cast<float>(row[c]));
        }
    }
    // The tapered ring has 2b(W + H - 2b) cells and counts half: 64 by 64 with b = 10 gives 4096 -
    // 108 * 10 = 3016.
    return static_cast<float>(W) * H - static_cast<float>(H + W - 2 * b) * b;
}

// The page's values as the first W·H floats of a buffer of H·(W + 2).
void CopyPageToFloats(const CKyvPage* pPage, float* out, std::size_t count)
{
    const int32_t* data = pPage->GetPageData();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(data[i]);
}

// Each (re, im) pair of the spectrum times its packed filter weight.
void WeightSpectrum(const float* spectrum, const float* weights, float* out, std::size_t pairs)
{
    for (std::size_t i = 0; i < pairs; ++i) {
        out[2 * i] = spectrum[2 * i] * weights[i];
        out[2 * i + 1] = spectrum[2 * i + 1] * weights[i];
    }
}

// The stage bits that a view of the filter window needs.
int32_t AnalyzeStagesOfMap(int32_t nMap)
{
    // Each view lists its whole chain, earlier stages included, because CursorModeCalculateFFT
    // runs just the stages named here. The filtered image needs the spectrum data but not the
    // spectrum page, and the filter view needs no transform.
    switch (nMap) {
    case 1: return COrqInteractiveFFT::kPrepared;
    case 2: return COrqInteractiveFFT::kFilter | COrqInteractiveFFT::kFilterPage;
    case 3: return COrqInteractiveFFT::kPrepared | COrqInteractiveFFT::kSpectrumData | COrqInteractiveFFT::kSpectrumPage;
    case 4:
        return COrqInteractiveFFT::kPrepared | COrqInteractiveFFT::kSpectrumData | COrqInteractiveFFT::kSpectrumPage |
               COrqInteractiveFFT::kFilter | COrqInteractiveFFT::kFilteredSpectrum;
    case 5:
        return COrqInteractiveFFT::kPrepared | COrqInteractiveFFT::kSpectrumData | COrqInteractiveFFT::kFilter |
               COrqInteractiveFFT::kFilteredImage;
    default: return 0;   // 0 shows nothing; other values are no view
    }
}

}   // namespace

// Works on a copy, so pPage keeps its values, but writes the fitted plane into pSettings, where
// CursorModeCalculateFFT later finds it for the filtered image. pNorm, which may be null, receives
// the window sum that MakePowerPage takes as fNorm. Null comes back for null settings, a page
// without extent or a failed copy.
std::unique_ptr<CKyvPage> CAnalyze::PrepFFTPage(const CKyvPage* pPage, tagFFT_DATA* pSettings, float* pNorm,
                                                int nCopy)
{
    int W = 0;
    int H = 0;
    if (pSettings == nullptr || !ImageExtent(pPage, W, H))
        return nullptr;
    std::unique_ptr<CKyvPage> page =
        CopyPageForValues(*pPage, AnalyzeCopyKind(nCopy), static_cast<std::size_t>(W) * H, true);
    if (!page)
        return nullptr;
    page->SetZScale(std::fabs(pPage->GetZScale()));

    // Cleared first, so that a skipped or failed fit leaves a zero plane and not the one of an
    // earlier call.
    pSettings->XSlope = pSettings->YSlope = pSettings->ZAverage = 0.0f;
    // 2 leaves the plane in. Other values remove it here, and with 0 the pipeline adds it back to
    // the filtered image.
    if (pSettings->SlopeSubtract != 2) {
        float xs = 0.0f;
        float ys = 0.0f;
        float z = 0.0f;
        if (PlaneFitImage(page.get(), nullptr, xs, ys, z) == 0) {
            pSettings->XSlope = xs;
            pSettings->YSlope = ys;
            pSettings->ZAverage = z;
            PlaneSubtractImage(page.get(), xs, ys, z);
        }
    }

    float norm = static_cast<float>(W) * static_cast<float>(H);
    // The window comes after the plane: it pulls the borders to 0, so an offset still in the data
    // would put the window's own shape into the spectrum.
    if (pSettings->WindowMode == 1)
        norm = ApplyParabolicWindow(page->GetPageData(), W, H);
    else if (pSettings->WindowMode == 2)
        norm = ApplyEdgeTaper(page->GetPageData(), W, H, pSettings->ClipPoints);
    if (pNorm != nullptr)
        *pNorm = norm;
    return page;
}

namespace {

// The magnitudes of nPairs complex values and the largest of them (NaNs left out), four at a time
// where the processor's square root serves (the library's sqrt is not vectorised, as it may set
// errno).
float SpectrumMagnitudes(const float* pPairs, float* pOut, std::size_t nPairs)
{
    float largest = 0.0f;
    std::size_t i = 0;
#if defined(__x86_64__)
    __m128 best = _mm_setzero_ps();
    for (; i + 4 <= nPairs; i += 4) {
        const __m128 v0 = _mm_loadu_ps(pPairs + 2 * i);
        const __m128 v1 = _mm_loadu_ps(pPairs + 2 * i + 4);
        // v0 holds re0 im0 re1 im1 and v1 the next two pairs; the shuffles gather re0..re3 and
        // im0..im3.
        const __m128 re = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 m = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
        _mm_storeu_ps(pOut + i, m);
        best = _mm_max_ps(m, best);   // a NaN m keeps best
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, best);
    for (const float lane : lanes)
        largest = std::max(largest, lane);
#endif
    // Takes the last 0 to 3 pairs, or the whole array on other processors. std::max returns its
    // first argument when the comparison with a NaN fails, so largest must stand first.
    for (; i < nPairs; ++i) {
        const float m = std::sqrt(pPairs[2 * i] * pPairs[2 * i] + pPairs[2 * i + 1] * pPairs[2 * i + 1]);
        pOut[i] = m;
        largest = std::max(largest, m);
    }
    return largest;
}

}   // namespace

// Turns H·(W / 2 + 1) packed pairs into a full W by H page of amplitudes, with pPage supplying the
// units and scales. The magnitudes are stretched to 4000 for the integer page, and the Z scale
// takes that factor out again.
std::unique_ptr<CKyvPage> CAnalyze::MakePowerPage(const CKyvPage* pPage, const float* pSpectrum, float fNorm,
                                                  int nCopy)
{
    int W = 0;
    int H = 0;
    if (pSpectrum == nullptr || !ImageExtent(pPage, W, H) || !IsFourierSize(W) || !IsFourierSize(H))
        return nullptr;
    const std::size_t count = static_cast<std::size_t>(W) * H;
    const std::size_t pairs = static_cast<std::size_t>(H) * (W / 2 + 1);
    CFourierScratch magnitudes(3, pairs);
    if (magnitudes.Data() == nullptr)
        return nullptr;
    const float largest = SpectrumMagnitudes(pSpectrum, magnitudes.Data(), pairs);

    std::unique_ptr<CKyvPage> page = CopyPageForValues(*pPage, AnalyzeCopyKind(nCopy), count, false);
    if (!page)
        return nullptr;
    page->SetLabel(L"FFT image");
    std::wstring unit;
    pPage->GetXUnits(unit);
    page->SetXUnits(unit + L"-1");
    pPage->GetYUnits(unit);
    page->SetYUnits(unit + L"-1");
    const float xs = pPage->GetXScale();
    const float ys = pPage->GetYScale();
    // One column is one frequency step: a pixel of 0.5 and W = 256 give 1 / 128 per column. A
    // scale of 0 counts as 1 to avoid the division.
    const float newXs = xs == 0.0f ? 1.0f / W : 1.0f / (xs * W);
    const float newYs = ys == 0.0f ? 1.0f / H : 1.0f / (ys * H);
    page->SetXScale(newXs);
    page->SetYScale(newYs);
    // The shear changes sign relative to the Y scale: XY scale 0.1 and Y scale 0.5 with H = 256
    // give -(0.1 / 0.5) / 128 = -0.0015625.
    page->SetXYscale(ys == 0.0f ? 0.0f : -(pPage->GetXYscale() / ys) * newYs);
    page->SetXOffset(0.0f);
    page->SetYOffset(0.0f);
    page->SetSource(static_cast<tagDataSource>(kFourierSourceType));

    // An all-zero spectrum shows zeros at the scale of factor 1 instead of 4000 / 0.
    const float zf = largest > 0.0f ? 4000.0f / largest : 1.0f;
    const float root = std::sqrt(static_cast<float>(W) * static_cast<float>(H) * (fNorm > 0.0f ? fNorm : 1.0f));
    // The value 4000 thus reads as largest * |Z scale| / root; without a window fNorm is W·H,
    // which makes root W·H as well.
    page->SetZScale(std::fabs(pPage->GetZScale()) / (root * zf));
    page->SetZOffset(0.0f);
    UnpackFFT(magnitudes.Data(), page->GetPageData(), W, H, zf);
    return page;
}

// Prepares a detached copy, transforms it, repacks the half spectrum and hands it to
// MakePowerPage. Failure at any step gives null; an unsuitable size also shows a message.
std::unique_ptr<CKyvPage> CAnalyze::ImagePowerFFT(CKyvPage* pPage, int)
{
    if (FFTValid(pPage) == nullptr)
        return nullptr;
    int W = 0;
    int H = 0;
    // Both spectrum layouts need a centre, so a 1-wide page is refused too.
    if (!ImageExtent(pPage, W, H) || !IsFourierSize(W) || !IsFourierSize(H)) {
        if (W != 0)
            ShowMessage(kMsgFFTSize);
        return nullptr;
    }
    // A local copy: PrepFFTPage writes the plane into it, and the shared settings stay unchanged.
    tagFFT_DATA settings = g_sAnalyzeFFTData;
    settings.WindowMode = 0;
    settings.SlopeSubtract = 1;
    float norm = 0.0f;
    std::unique_ptr<CKyvPage> prepared = PrepFFTPage(pPage, &settings, &norm, 1);
    if (!prepared)
        return nullptr;

    const std::size_t count = static_cast<std::size_t>(W) * H;
    const std::size_t stride = static_cast<std::size_t>(W) / 2 + 1;
    CFourierScratch real(1, count);
    CFourierScratch half(0, 2 * stride * static_cast<std::size_t>(H));
    if (real.Data() == nullptr || half.Data() == nullptr)
        return nullptr;
    CopyPageToFloats(prepared.get(), real.Data(), count);
    prepared.reset();
    if (!CFourierPlans::RealToHalf(real.Data(), half.Complex(), W, H))
        return nullptr;
    // The magnitudes need no conjugation; the packed pair order is FFTW's rows with the last
    // column moved behind them.
    CFourierScratch spectrum(2, static_cast<std::size_t>(H) * (W + 2));
    if (spectrum.Data() == nullptr)
        return nullptr;
    float* out = spectrum.Data();
    // A row has W / 2 + 1 pairs. The first W / 2 fill the W floats of row r in out, and the last
    // goes to the tail: with W = 8, pairs 0 to 3 stay in the row and pair 4 moves.
    float* tail = out + count;
    for (std::size_t r = 0; r < static_cast<std::size_t>(H); ++r) {
        const std::complex<float>* row = half.Complex() + r * stride;
        std::memcpy(out + r * W, row, sizeof(float) * static_cast<std::size_t>(W));
        tail[2 * r] = row[stride - 1].real();
        tail[2 * r + 1] = row[stride - 1].imag();
    }
    std::unique_ptr<CKyvPage> power = MakePowerPage(pPage, out, norm, 0);
    if (power)
        ImageRescale(power.get());
    return power;
}

// Brings the state up to date for the two views chosen in its settings. Mode -1 drops the state;
// otherwise it is created on first use, outdated stages lose their flags and the missing ones run.
// Once the state exists, its own page 0 is the source and pPage is no longer read.
void CAnalyze::CursorModeCalculateFFT(std::unique_ptr<COrqInteractiveFFT>& pState, CKyvPage* pPage, int nMode)
{
    if (nMode == -1) {
        pState.reset();
        return;
    }
    int W = 0;
    int H = 0;
    if (!pState) {
        // Pages that cannot be transformed get no state.
        if (!ImageExtent(pPage, W, H) || !IsFourierSize(W) || !IsFourierSize(H))
            return;
        pState = std::make_unique<COrqInteractiveFFT>(pPage);
        pState->SetFFTDataStruct(g_sAnalyzeFFTData);
        pState->SetZShiftInc(0.3f * std::fabs(pPage->GetXScale()));
    }
    COrqInteractiveFFT& state = *pState;
    const CKyvPage* source = state.GetPage(0);
    if (!ImageExtent(source, W, H) || !IsFourierSize(W) || !IsFourierSize(H))
        return;

    using S = COrqInteractiveFFT;
    tagFFT_DATA& settings = state.CurrentSettings();
    const tagFFT_DATA last = state.GetFFTDataStruct(0);
    if (PreProcChange(settings, last) != 0) {
        // A preprocessing change outdates the transform and what follows from it. The filter
        // stages keep their flags, being made from the source page and the settings rather than
        // the prepared values.
        state.ANDFlag(~(S::kPrepared | S::kSpectrumData | S::kSpectrumPage | S::kFilteredSpectrum | S::kFilteredImage));
        state.ORFlag(0x200 | 0x800 | 0x1000 | 0x2000);
    }
    if (FilterChange(settings, last) != 0) {
        state.ANDFlag(~(S::kFilter | S::kFilterPage | S::kFilteredSpectrum | S::kFilteredImage));
        state.ORFlag(0x400 | 0x1000 | 0x2000);
    }
    if (nMode == 1)
        state.SetFlag(S::kSlotChanges);
    else if (nMode == 2)
        state.ORFlag(S::kSlotChanges);

    // With view 3 on the left, view 2 on the right and just kPrepared set, this leaves the
    // spectrum data, spectrum page, filter and filter page to do.
    const int32_t needed = (AnalyzeStagesOfMap(settings.LeftMap) | AnalyzeStagesOfMap(settings.RightMap)) & ~state.GetFlag();
    const std::size_t count = static_cast<std::size_t>(W) * H;
    const std::size_t floats = static_cast<std::size_t>(H) * (W + 2);
    const std::size_t pairs = floats / 2;
    const float fullNorm = static_cast<float>(W) * static_cast<float>(H);

    // The order matters from here, since later stages read results of earlier ones. A stage sets
    // its flag after it succeeds, so a failed one is still missing, and tried again, at the next
    // call.
    if ((needed & S::kPrepared) != 0) {
        if (auto prepared = PrepFFTPage(source, &settings, nullptr, 1)) {
            state.SetPage(std::move(prepared), 1);
            state.ORFlag(S::kPrepared);
        }
    }
    if ((needed & S::kSpectrumData) != 0 && state.GetPage(1) != nullptr) {
        if (float* fft = state.CreateNewFFTData(floats, 0)) {
            // The buffer has 2H floats more than the page, room for the extra column of the
            // spectrum, so the transform can run in place.
            CopyPageToFloats(state.GetPage(1), fft, count);
            ImageFFT(fft, W, H, 1);
            state.ORFlag(S::kSpectrumData);
        }
    }
    if ((needed & S::kSpectrumPage) != 0 && state.GetFFTData() != nullptr) {
        if (auto power = MakePowerPage(source, state.GetFFTData(), fullNorm, 1)) {
            state.SetPage(std::move(power), 3);
            state.ORFlag(S::kSpectrumPage);
        }
    }
    if ((needed & S::kFilter) != 0) {
        if (FloatBlock filter = MakeFilter(source, settings)) {
            state.SetFilter(std::move(filter));
            state.ORFlag(S::kFilter);
        }
    }
    if ((needed & S::kFilterPage) != 0 && state.GetFilter() != nullptr) {
        if (auto filterPage = MakeFilterPage(source, state.GetFilter())) {
            state.SetPage(std::move(filterPage), 2);
            state.ORFlag(S::kFilterPage);
        }
    }
    const bool filtered = (needed & (S::kFilteredSpectrum | S::kFilteredImage)) != 0;
    if (filtered && state.GetFFTData() != nullptr && state.GetFilter() != nullptr) {
        FloatBlock weights = PackFFT(state.GetFilter(), W, H);
        FloatBlock work(static_cast<float*>(Malloc(floats * sizeof(float), 0)));
        if (weights && work && (needed & S::kFilteredSpectrum) != 0) {
            WeightSpectrum(state.GetFFTData(), weights.get(), work.get(), pairs);
            if (auto power = MakePowerPage(source, work.get(), fullNorm, 1)) {
                state.SetPage(std::move(power), 4);
                state.ORFlag(S::kFilteredSpectrum);
            }
        }
        if (weights && work && (needed & S::kFilteredImage) != 0) {
            // Weighted again because the stage above may not have run; the inverse transform then
            // overwrites work, while the stored spectrum stays for the next filter.
            WeightSpectrum(state.GetFFTData(), weights.get(), work.get(), pairs);
            ImageFFT(work.get(), W, H, -1);
            std::unique_ptr<CKyvPage> image = CopyPageForValues(*source, CKyvPage::kCopySameIdentity, count, false);
            if (image) {
                int32_t* data = image->GetPageData();
                const double scale = 2.0 / (static_cast<double>(W) * H);
                for (std::size_t i = 0; i < count; ++i)
                    data[i] = ToPageInteger(work.get()[i] * scale);
                // Subtracting the negated plane adds it back. The slopes may stem from an earlier
                // call, since the settings live in the state.
                if (settings.SlopeSubtract == 0)
                    PlaneSubtractImage(image.get(), -settings.XSlope, -settings.YSlope, -settings.ZAverage);
                state.SetPage(std::move(image), 5);
                state.ORFlag(S::kFilteredImage);
            }
        }
    }

    state.ANDFlag(~S::kSlotChanges);
    // Recorded last, as the next call compares the settings with these to find outdated stages.
    state.SetLastFFTDataStruct(settings);
}

}   // namespace fotrix
