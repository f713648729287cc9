#pragma once
// The analysis object: a processing object with the list of spectra selections, the pixel and
// physical coordinate conversions, scale-bar values, range tests, float storage into a page,
// the library-wide Fourier settings and the information text of a page.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fotrix/FFTData.h"
#include "fotrix/Process.h"

class CKyvPage;
class CLineDataPage;

namespace fotrix {

// One selected spectroscopy page: a copy of it and a flag per spectrum (1 selected). The record
// owns both; whoever takes a record out of the list takes them by moving them out.
struct tagSSpectraViewCM {
    int32_t nField1 = 0;   // four fields the library neither fills nor reads
    int32_t nField2 = 0;
    int32_t nField3 = 0;
    int32_t nField4 = 0;
    std::unique_ptr<int32_t[]> pSelected;   // nSelectedCount flags
    int32_t nSelectedCount = 0;
    std::unique_ptr<CKyvPage> pPage;

    tagSSpectraViewCM();
    tagSSpectraViewCM(tagSSpectraViewCM&&) noexcept;
    tagSSpectraViewCM& operator=(tagSSpectraViewCM&&) noexcept;
    // A copy duplicates the flags and the page (same identity).
    tagSSpectraViewCM(const tagSSpectraViewCM& other);
    tagSSpectraViewCM& operator=(const tagSSpectraViewCM& other);
    ~tagSSpectraViewCM();
};

class COrqInteractiveFFT;

class CAnalyze : public CProcess {
public:
    CAnalyze();
    CAnalyze(const CAnalyze& other);
    CAnalyze& operator=(const CAnalyze& other);
    ~CAnalyze() override;

    // Physical coordinate of a pixel on axis 0 (x) or any other (y); 0 for a page that is not an image.
    static float PixelToPhys(const CKyvPage* pPage, float px, float py, int nAxis);
    // Fractional pixel coordinate of a physical point, scaled after the rotation (the inverse of
    // PixelToPhys when XS = YS).
    static float PhysToPixel2(const CKyvPage* pPage, float x, float y, int nAxis);
    // Pixel index of a physical point, each axis scaled before the rotation (the inverse of
    // PixelToPhys at any scales), rounded half away from zero.
    static int PhysToPixel(const CKyvPage* pPage, float x, float y, int nAxis);
    // The longest round scale bar that fits the length drawn over nPixels, its text in strText;
    // 0 with an empty text for a length 0.
    static float ScalePhysUnit(float fLength, int nPixels, std::wstring_view strUnit, std::wstring& strText);
    // 1 when the page's values span at most 65536 levels. Minimum and maximum go to the
    // pointers that are not null. 0 when the page cannot be read.
    static int IsInDataRangeLimit(const CKyvPage* pPage, int32_t* pMin, int32_t* pMax);
    // Replaces every "û" by "√"; 1 when one was replaced.
    static int ChangeYUnit(std::wstring& strUnit);
    // Replaces the library-wide analysis Fourier settings.
    static void SetFFTDataStruct(tagFFT_DATA data);
    // Kept for the windows that call them; no effect.
    int DrawSpectra(CKyvPage* pPage, int, int&, int&, int, int);
    tagSSpectraViewCM* VectorPageLoad(CKyvPage* pPage, int&, int, int, int, int);

    // The page's two-dimensional Fourier amplitude spectrum (zero frequency at the centre) as a
    // new page, the plane removed first; null when the page cannot be transformed. The int is
    // not read.
    static std::unique_ptr<CKyvPage> ImagePowerFFT(CKyvPage* pPage, int);
    // Brings the interactive filter state of the page up to date for the two views its settings
    // show, computing only the stages whose settings changed. Mode -1 deletes the state, 1
    // recomputes every needed stage, 2 marks every page as changed. A page that cannot be
    // transformed gets no state.
    static void CursorModeCalculateFFT(std::unique_ptr<COrqInteractiveFFT>& pState, CKyvPage* pPage, int nMode);

    // The information text of a page: origin, kind, size, range, offsets, bias and current,
    // rate, hardware state, status texts, history folder and comments wrapped to the text width.
    void PageInfo(CKyvPage* pPage, std::wstring& strOut);
    // "Vintor Status:\n\n" and the page's controller status text, or empty.
    void VintorPageInfo(const CKyvPage* pPage, std::wstring& strOut);

    // Names of the page kinds by data source 0..34.
    static const std::array<const wchar_t*, 35> PageTypeList;
    // Scan texts by scan type 0..4.
    static const std::array<const wchar_t*, 5> scan_tag1;

    std::vector<tagSSpectraViewCM> m_vSpectraView;   // the last spectra selection

    // --- cross sections and slope images ---
    // Physical value at the display position (x, y): the weighted mean of the first n (1..25)
    // entries of a 5 x 5 kernel around the page pixel the image windows show there.
    static float SectionPixel(CKyvPage* pPage, float x, float y, int n);
    // The section from (x1, y1) towards (x2, y2): max(|dx|, |dy|) samples, the end point not
    // sampled, as a line page (title also in m_szBuffer). Null when the page cannot be read.
    std::unique_ptr<CLineDataPage> VectorCrossSection(CKyvPage* pPage, int x1, int y1, int x2, int y2, int nKernel,
                                                      const std::wstring& strName);
    // A copy of the page as its X slope (mode 0), Y slope (1) or gradient magnitude (2) image;
    // other modes give the plain copy. Null when the page cannot be read or copied.
    static std::unique_ptr<CKyvPage> SlopeOpen(CKyvPage* pPage, int nMode);

    // --- region statistics, histograms, averages, image combination ---
    // Regions are inclusive corner pixels, ordered and clamped to the page before any read.
    // The statistics text of the region (replaces strText).
    static void BoxStatistics(CKyvPage* pPage, int, int x1, int y1, int x2, int y2, std::wstring& strText);
    // Value histogram of the region of data (W values a line, normally the page's own values)
    // as a line page in percent of the region's points; null when data holds too few values.
    static std::unique_ptr<CLineDataPage> ImageHistogram(CKyvPage* pPage, std::span<const int32_t> data, int x1,
                                                         int y1, int x2, int y2, int nGroupWidth);
    // The X (direction 0) or Y average profile of the region, by the preferences' average mode.
    static std::unique_ptr<CLineDataPage> ImageAverage(CKyvPage* pPage, int nDirection, int x1, int y1, int x2,
                                                       int y2);
    // Two-dimensional histogram of the values of two pages of one size; pOwner goes to the
    // message hook.
    static std::unique_ptr<CKyvPage> Histogram2D(CKyvPage* pA, CKyvPage* pB, void* pOwner);
    // The image A + c·B (mode 0, c from the preferences) or A - B (other modes).
    static std::unique_ptr<CKyvPage> ImageAPluscB(CKyvPage* pA, CKyvPage* pB, int nMode, void* pOwner);

    // --- template correlation ---
    // Correlation of the template (x1, y1)-(x2, y2) with every position of the image; progress
    // text in m_szBuffer. Null when refused (told).
    std::unique_ptr<CKyvPage> AutoCorrelate(CKyvPage* pPage, int x1, int y1, int x2, int y2);
    // Adds the peak near (x, y) to the correlation page's record, or in remove mode removes the
    // picked point nearest to it. A record that does not fit the page changes nothing.
    static void CorrelateSearch(CKyvPage* pPage, int x, int y, int nStrict);
    // The image patches around the picked points, averaged into one template-sized page.
    static std::unique_ptr<CKyvPage> AutoCorrelateAverage(CKyvPage* pCorrelation, CKyvPage* pImage);

    // --- spectra of the image's data file ---
    // Fills m_vSpectraView with one record per spectroscopy page that has spectra inside the
    // rectangle (mode 1) or at the spectrum nearest to (x1, y1) (other modes; x1, y1 move to
    // it). 1 when a record was made, 0 when none, 3 when the file could not be read.
    int CalcSpectra(CKyvPage* pImage, int nMode, int& x1, int& y1, int x2, int y2);

protected:
    // A copy of the page (detached when nCopy is set) with a positive Z scale, the fitted plane
    // removed (unless SlopeSubtract is 2; the plane goes into the settings) and the window of the
    // settings applied; *pNorm receives the window's norm.
    static std::unique_ptr<CKyvPage> PrepFFTPage(const CKyvPage* pPage, tagFFT_DATA* pSettings, float* pNorm,
                                                 int nCopy);
    // The amplitude page of a spectrum laid out as ImageFFT leaves it: |F|·|ZS| / sqrt(W·H·norm)
    // in physical units, zero frequency at the centre; null when memory is short.
    static std::unique_ptr<CKyvPage> MakePowerPage(const CKyvPage* pPage, const float* pSpectrum, float fNorm,
                                                   int nCopy);
    // A new line page of n x m floats from the source page's header, for line types 1
    // (histogram), 2 (cross section), 9 and 10 (X and Y average); null for other types.
    static std::unique_ptr<CLineDataPage> GraphConvert(CKyvPage* pSource, int, int nLineType, int n, int m,
                                                       float fXOffset, float fXScale, const std::wstring& strZUnits,
                                                       const std::wstring& strXUnits, const std::wstring& strLabel,
                                                       const std::wstring& strXLabel, const std::wstring& strTitle,
                                                       int x1, int y1, int x2, int y2, std::span<const float> data,
                                                       float fFactor);
    // The page in place as its slope along its lines (X) or columns (Y).
    static void XSlopeImage(CKyvPage* pPage);
    static void YSlopeImage(CKyvPage* pPage);
    // Index of the spectrum nearest to pixel (x, y) in the first spectroscopy page, x and y
    // moved to it; -1 (told, x = y = -1) without positioned spectra. Status 3: unreadable file.
    static int FindSpectra(CKyvPage* pImage, int& x, int& y, int* pStatus);

    // A round value near |value| in the unit's base scale, its text in strText.
    static float ScopePhysUnit(float fValue, std::wstring_view strUnit, std::wstring& strText);
    // Stores W x H floats into the page's integers, spread over -2000..2000 with the Z scale and
    // offset taking the floats in units of the old Z scale (times factor when it is not 0).
    // Returns the page; leaves it as it is when fewer floats are given or it cannot be written.
    static CKyvPage* FloatToPage(CKyvPage* pPage, std::span<const float> data, float fFactor);

    static std::wstring PiezoSensitivityInfo(const CKyvPage* pPage);
    static std::wstring ScanProcessorInfo(const CKyvPage* pPage);
    static std::wstring PIControllerInfo(const CKyvPage* pPage);
    static std::wstring PLLInfo(const CKyvPage* pPage);
    static std::wstring LowPassFilterInfo(const CKyvPage* pPage);
    static std::wstring ChDriveInfo(const CKyvPage* pPage);
    static std::wstring LockinInfo(const CKyvPage* pPage);
    // Appends the sweep lines; true when the page is a spectrum page with a sweep record.
    static bool FrequencySweepDataInfo(const CKyvPage* pPage, std::wstring& strOut);
};

}   // namespace fotrix
