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
