#pragma once
// The processing objects of the image library. A display window makes one on its stack, calls a
// few operations on a page and destroys it; the objects keep no page between calls. CProcess
// holds the shared parts: value texts with SI prefixes, page tags and comments, small page
// operations, line and plane corrections, resampling, cropping, Z rescaling and point masks.
//
// Image pages hold width x height 32-bit integers, row 0 first; physical value = integer x Z scale
// + Z offset; the X and Y offsets are the physical position of the image centre. Every operation
// on a page refuses (reads and changes nothing) a page that holds fewer values than its rectangle.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "qmvfileformat/DisplayRecords.h"

class CKyvPage;

namespace fotrix {

// Catalogue ids of the messages the processing operations show.
constexpr unsigned int kMsgPlaneFitSingular = 30130;   // masked plane fit has no solution
constexpr unsigned int kMsgSingularMatrix = 30139;     // linear system has no solution
constexpr unsigned int kMsgCropNewPage = 30142;        // a page without stored data cannot be cropped

struct tagFFT_DATA;

// Frees a block of CProcess::Malloc: the owner of the filters and half planes it hands out.
struct SProcessFree {
    void operator()(void* p) const;
};
using FloatBlock = std::unique_ptr<float, SProcessFree>;

class CProcess {
public:
    CProcess();
    CProcess(const CProcess& other);
    CProcess& operator=(const CProcess& other);
    virtual ~CProcess();

    // Copies the shared processing settings into this object's record.
    void Initalize();

    // A block of that size from the C heap whose first byte is the fill byte; null when empty
    // or out of memory. Give it back with Free.
    static void* Malloc(std::size_t nSize, int nFill);
    static void Free(void* pBlock);

    // Direction 0 copies nCount values of one column (element nColumn, then every nStride) into
    // the line; any other direction writes the line back into the column.
    static void ImageYLine(int nDirection, int nColumn, int32_t* pLine, int32_t* pData, int nStride, int nCount);

    // Physical value of pixel (x, y); 0 outside the page or when the page holds too few values.
    static float Zdata(const CKyvPage* pPage, int x, int y);
    // The value of Zdata with the page's Z unit; true.
    static bool ZdataPhys(const CKyvPage* pPage, int x, int y, std::wstring& strText);
    // Physical length of a pixel step (dx, dy) on the page (or in pixels without one).
    static float PageDist(const CKyvPage* pPage, float dx, float dy);
    // Angle in degrees at the vertex (x0, y0) between the legs to (x1, y1) and (x2, y2).
    static float PageAngle(const CKyvPage* pPage, float x0, float y0, float x1, float y1, float x2, float y2);

    // The value with SI prefix and unit ("1.50 nm", "15.0 Å", "2.00E+015Hz"). A width of 0 or
    // more drops the sign, a negative one keeps it; a width other than 0 or -1 pads or cuts the
    // text to |width| - 1 characters. Writes into strOut and returns it.
    static std::wstring& PhysUnit(float fValue, std::wstring_view strUnit, std::wstring& strOut, int nWidth);
    static std::wstring PhysUnit(float fValue, std::wstring_view strUnit, int nWidth = -1);

    // The page's one-line tag ("12:34:56/2 Reverse Y Scan Z"), at most nMax characters.
    static std::wstring& PageTag(const CKyvPage* pPage, std::wstring& strOut, int nMax);
    // Mode not 0 splits the comment at "»" into three parts; mode 0 joins the parts into it.
    static void ParseComment(std::wstring& strComment, std::wstring& strPart1, std::wstring& strPart2,
                             std::wstring& strPart3, int nMode);
    // Splits a path ("/" or "\" separated) into drive ("C:"), folder (with its last
    // separator), name and extension (up to 4 characters from the last '.').
    static void SplitPath(std::wstring_view strPath, std::wstring& strDrive, std::wstring& strFolder,
                          std::wstring& strName, std::wstring& strExt);
    // Name and extension of the path, without its folder.
    static std::wstring& PathName(std::wstring_view strPath, std::wstring& strOut);
    // Removes trailing blanks in place.
    static std::wstring& TrimString(std::wstring& strText);
    static double RoundOff(double x);

    // --- line and plane corrections ---
    // Corrects n points in place: optional Savitzky-Golay smoothing (window index k, 2k + 3
    // points) then mode 1 offset, 2 line fit, 3 drift (tau in percent of the line), 4 derivative
    // (16 x the derivative per point; no smoothing step). Lines of fewer than 3 points (4 for the
    // drift) are left as they are.
    static int32_t* LineCorrect(int n, int nSmooth, int nMode, int32_t* pLine, float fOffset, float fTau,
                                int nReverse, int k);
    static int32_t* LineCorrectFloat(int n, int nSmooth, int nMode, int32_t* pLine, float fOffset, float fTau,
                                     int nReverse, int k);
    // Mode 0 offset, 1 line fit, from the points whose mask byte is not 0.
    static int32_t* LineMaskCorrect(int n, int nMode, int32_t* pLine, const uint8_t* pMask, float fOffset);
    // Least-squares plane: 0 done; 1 when a masked fit has no solution (told); -1 when an
    // unmasked fit is degenerate or the page cannot be read. The mask holds a byte per pixel.
    static int PlaneFitImage(CKyvPage* pPage, const uint8_t* pMask, float& fXSlope, float& fYSlope, float& fZ);
    // Lowers every pixel by the plane; the Z offset keeps the level.
    static void PlaneSubtractImage(CKyvPage* pPage, float fXSlope, float fYSlope, float fZ);
    // LU decomposition in place of the n x n matrix given by its row pointers; 0, or -1 for a
    // singular matrix (told).
    static int LUDecompose(float* const* a, int n, int* pIndex, float& d);
    static int LUDecompose(double* const* a, int n, int* pIndex, double& d);
    // Solves in place with a decomposed matrix; 0, or -1 on a zero diagonal element (told).
    static int LUBacksub(const float* const* a, int n, const int* pIndex, float* b);
    static int LUBacksub(const double* const* a, int n, const int* pIndex, double* b);

    // --- resampling, cropping, rescaling, point masks ---
    // The rectangle (x1, y1)-(x2, y2), clamped to the page, resampled bilinearly to w x h
    // (each at least 1); null when the page cannot be read.
    static std::unique_ptr<int32_t[]> ResampleImage(const CKyvPage* pPage, int x1, int y1, int x2, int y2, int w,
                                                    int h, int nMirrorX, int nMirrorY);
    // Crops the page in place to the rectangle (corners clamped and ordered), resampled to
    // power-of-two sizes from 32 when bPow2 is set, then rescales it.
    static void CropImage(CKyvPage* pPage, int x1, int y1, int x2, int y2, int bPow2);
    // Refits the integers to -2047..2046 keeping the physical values.
    static void ImageRescale(CKyvPage* pPage);
    // Marks a disc (shape 0), rectangle (1) or ellipse (2) on a W x H float buffer; 1 when
    // (x, y) lies outside the page.
    static int SetPointValues(const CKyvPage* pPage, std::span<float> buffer, int x, int y, int rx, int ry,
                              float fValue, int nShape);
    // Marks discs of radius r on the lattice spanned by the spots (ax, ay) and (bx, by) around the
    // spectrum centre, leaving out the centre itself; 0.
    static int SetPointLattice(const CKyvPage* pPage, std::span<float> buffer, int ax, int ay, int bx, int by,
                               int r, float fValue);

    // --- Fourier transform and filtering ---
    // In-place complex transform of interleaved (re, im) values over the dimensions
    // nn[0..ndim-1] (slowest first), unnormalised: isign 1 uses exp(+i 2 pi j k / N), -1 exp(-i ...).
    static void N_FFT(float* data, const int* nn, int ndim, int isign);
    // Real two-dimensional transform of a W x H image in a buffer of W·H + 2·H floats. isign 1:
    // forward with exponent +i into the half plane: rows ky = 0..H/2, -(H/2-1)..-1 of W/2
    // complex values (kx = 0..W/2-1), the kx = W/2 value of each row in the 2·H floats after
    // them. isign -1: back, giving the image times W·H/2. Sizes other than 2..32768 in powers
    // of two are left as they are.
    static void ImageFFT(float* data, int W, int H, int isign);
    // The centred W x H values (zero frequency at (W/2-1, H/2-1)) in half-plane order: H·W/2
    // values, then the H of the last column; null for sizes ImageFFT does not take.
    static FloatBlock PackFFT(const float* pValues, int W, int H);
    // The centred, point-symmetric W x H plane of trunc(value · scale) from half-plane values.
    static void UnpackFFT(const float* pHalf, int32_t* pOut, int W, int H, float fScale);
    // The page when it can be transformed; otherwise null after telling why (a question for a
    // page that is a spectrum itself).
    static CKyvPage* FFTValid(CKyvPage* pPage);
    // 1 when the settings differ in what the preparation (window, plane) or the filter uses.
    static int PreProcChange(const tagFFT_DATA& a, const tagFFT_DATA& b);
    static int FilterChange(const tagFFT_DATA& a, const tagFFT_DATA& b);
    // The page's W x H Fourier filter of the settings, centred; null for a page that cannot be
    // transformed.
    static FloatBlock MakeFilter(const CKyvPage* pPage, const tagFFT_DATA& settings);
    // A page showing the page's filter in percent, with frequency scales.
    static std::unique_ptr<CKyvPage> MakeFilterPage(const CKyvPage* pPage, const float* pFilter);

    // Text the operations write into and callers read.
    std::wstring m_szBuffer;

protected:
    tagSProcessData m_sProcessData;   // this object's copy of the shared settings
};

// Processing of line pages; nothing of its own.
class CPlotProcess : public CProcess {
public:
    CPlotProcess() = default;
    CPlotProcess(const CPlotProcess&) = default;
    CPlotProcess& operator=(const CPlotProcess&) = default;
    ~CPlotProcess() override = default;
};

// The shared processing settings of the dialogs and analyses, set to their defaults on first use.
class CImageProcessPreference {
public:
    static void GetProcessData(tagSProcessData& data);
    static void SetProcessData(const tagSProcessData& data);
    // The next access restores the defaults.
    static void ResetProcessData();
    // Clears the record, sets the defaults and marks them set.
    static void InitSProcessData();

    static tagSProcessData m_sProcessData;
    static int m_bProcDataInit;
};

}   // namespace fotrix
