#pragma once
// Pieces shared by the Fourier tools of the processing objects.

#include <algorithm>
#include <cmath>
#include <complex>
#include <span>

#include "fotrix/FFTData.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {

// Catalogue ids of the Fourier tools' refusals.
constexpr unsigned int kMsgFFTNewPage = 30140;   // a page without stored data
constexpr unsigned int kMsgFFTSize = 30141;      // sizes that are not powers of two

// Source type of pages made by Fourier processing, and data source of spectrum and filter pages.
constexpr int kFourierSourceType = 6;

// The point entries the settings use: PointsCount, kept within the lists.
inline int FourierPointCount(const tagFFT_DATA& s) { return std::clamp(s.PointsCount, 0, tagFFT_DATA::kMaxPoints); }

// Frequency steps of a W x H page in cycles per physical unit; a zero scale gives 1/W or 1/H.
inline void FourierFrequencySteps(const CKyvPage* pPage, int W, int H, double& dfx, double& dfy)
{
    const double xs = std::fabs(static_cast<double>(pPage->GetXScale()));
    const double ys = std::fabs(static_cast<double>(pPage->GetYScale()));
    dfx = xs == 0.0 ? 1.0 / W : 1.0 / (W * xs);
    dfy = ys == 0.0 ? 1.0 / H : 1.0 / (H * ys);
}

// The filter of the settings for a W x H page (sizes Fourier sizes) into its W·H floats.
void FillFourierFilter(const CKyvPage* pPage, const tagFFT_DATA& settings, std::span<float> filter, int W, int H);

// Multiplies a half plane in FFTW's layout (H rows of W/2 + 1 values) by a centred W x H filter
// times fScale, and makes its edge columns Hermitian for the way back.
void ApplyFourierFilterToHalf(std::complex<float>* pHalf, const float* pFilter, int W, int H, float fScale);

// The same for the settings' filter of the page, whose weights times fScale are kept in the half
// plane's layout for this thread: a page filtered again with the same settings, size and scales
// reuses them. False when memory is short.
bool ApplyFourierFilterToHalf(std::complex<float>* pHalf, const CKyvPage* pPage, const tagFFT_DATA& settings, int W, int H,
                              float fScale);

}   // namespace fotrix
