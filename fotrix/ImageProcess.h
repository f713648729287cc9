#pragma once
// The in-place filters of the analysis image and 3-D windows: 3 x 3 smoothing and sharpening, the
// spike filter, scan-line smoothing, background and zero-level corrections, step-wise
// flattening, parabola fit and subtraction, the mask area and the Fourier filter. Every filter
// works on the page's integers and leaves the physical scale as it is unless it says otherwise;
// a page that holds fewer values than its rectangle is left as it is.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fotrix/Process.h"

class CKyvPage;

namespace fotrix {

// Catalogue ids of the filters' refusals.
constexpr unsigned int kMsgSmoothNewPage = 30134;   // smoothing a page without stored data
constexpr unsigned int kMsgSharpNewPage = 30135;    // sharpening a page without stored data
constexpr unsigned int kMsgFlatNoFit = 30136;       // flattening found no flat area to fit

class CImageProcess : public CProcess {
public:
    CImageProcess() = default;
    CImageProcess(const CImageProcess&) = default;
    CImageProcess& operator=(const CImageProcess&) = default;
    ~CImageProcess() override = default;

    void Initalize() { CProcess::Initalize(); }
    void InitalizePmOffsetAry() {}

    // 3 x 3 binomial smoothing (weights 4, 2, 1, divided by 16 rounding down).
    static void SmoothImage(CKyvPage* pPage);
    // 9 x centre minus the eight neighbours.
    static void SharpImage(CKyvPage* pPage);
    // Replaces every pixel that is the smallest or largest of its 3 x 3 neighbourhood by the
    // neighbourhood's median; edge pixels are tested against the neighbourhood one pixel in.
    static void MedianFilterImage(CKyvPage* pPage);
    // Savitzky-Golay smoothing of every scan line with the shared settings' window.
    static void ScanSmoothImage(CKyvPage* pPage);
    // Mode 0/1: every row's offset/line removed, 2/3 the same for columns, 5 the drift; with a
    // mask (useMask set) only the masked pixels count and the masked mean is kept. Mode 4 sets
    // the zero level by the shared settings' method.
    static void BackImage(CKyvPage* pPage, int nMode, int bUseMask, const uint8_t* pMask);
    // Step-wise flattening of terraced images; marks the flat pixels in the page's mask.
    static void FlatImage(CKyvPage* pPage);
    // Least-squares z = c0 + c1 x + c2 y + c3 x² + c4 xy + c5 y² with x = i - W/2, y = j - H/2
    // over all or the masked pixels, after rescaling the page; 0 done, 1 (all zero) when the
    // system cannot be solved.
    static int ParabolaFitImage(CKyvPage* pPage, const uint8_t* pMask, float c[6]);
    // Lowers every pixel by the surface without its constant c0.
    static void ParabolaSubtractImage(CKyvPage* pPage, const float c[6]);
    // The page-sized mask of regions given as left, top, right, bottom (page pixels, inclusive)
    // and sign (+1 include, -1 exclude), applied in list order: 1 inside an include region, 0
    // inside an exclude region. Pixels outside every region are 0 when the list has an include
    // region, else 1 (exclude regions cut out of the whole page). Regions are clipped to the
    // page. Empty when no pixel is selected or the page cannot be read.
    static std::vector<uint8_t> ImageMultiSelect(const CKyvPage* pPage, std::span<const std::array<int, 5>> regions);
    // Stores the share of masked pixels in percent (0 without a mask) as the page's mask area.
    static void MaskAreaCalc(CKyvPage* pPage);
    // The 3 x 3 neighbourhood of (x, y), row by row; nothing for a pixel on the edge.
    static void SubArray(const CKyvPage* pPage, int32_t out[9], int x, int y);
    // Ascending, by insertion.
    static void SortShort(int32_t* pValues, int nCount);
    // Filters the page in place with the library's default Fourier filter (a first-order
    // low-pass), keeping an undo copy; the int is not read.
    static void ImageFilterFFT(CKyvPage* pPage, int);
};

}   // namespace fotrix
