#pragma once
// The state of an interactive Fourier filter window: the page being filtered, the stages made so
// far (prepared image, spectrum, filter and the pages showing them), the settings being edited
// and those of the last result. CAnalyze::CursorModeCalculateFFT fills it; the window keeps it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fotrix/FFTData.h"
#include "fotrix/Process.h"

class CKyvPage;

namespace fotrix {

class COrqInteractiveFFT {
public:
    // Stage bits of the flag word: what is valid.
    static constexpr int32_t kPrepared = 0x01;
    static constexpr int32_t kSpectrumData = 0x02;
    static constexpr int32_t kSpectrumPage = 0x04;
    static constexpr int32_t kFilter = 0x08;
    static constexpr int32_t kFilterPage = 0x10;
    static constexpr int32_t kFilteredSpectrum = 0x20;
    static constexpr int32_t kFilteredImage = 0x40;
    // Bits 0x100 << i: page slot i changed.
    static constexpr int32_t kSlotChanges = 0x3F00;
    static constexpr int kSlots = 6;   // 0 the source page, 1..5 the result pages

    COrqInteractiveFFT() = default;
    explicit COrqInteractiveFFT(CKyvPage* pSourcePage) : m_pSourcePage(pSourcePage) {}
    virtual ~COrqInteractiveFFT() = default;
    // The buffers and result pages have one owner.
    COrqInteractiveFFT(const COrqInteractiveFFT&) = delete;
    COrqInteractiveFFT& operator=(const COrqInteractiveFFT&) = delete;

    void SetFlag(int32_t n) { m_nFlag = n; }
    void ORFlag(int32_t n) { m_nFlag |= n; }
    void ANDFlag(int32_t n) { m_nFlag &= n; }
    int32_t GetFlag() const { return m_nFlag; }

    void SetSourcePage(CKyvPage* pPage) { m_pSourcePage = pPage; }
    // i = 1..5: the result page, which the state then owns, destroying the one before. Other i
    // change nothing (the page passed is destroyed); the source page is set with SetSourcePage.
    void SetPage(std::unique_ptr<CKyvPage> pPage, int i);
    // The source page (0) or a result page (1..5); null for other i.
    CKyvPage* GetPage(int i) const;
    // i = 1..5: destroys that result page and returns 1; other i return 0.
    int DeletePage(int i);

    // Replaces the FFT data by n floats whose every byte is nFill; null when memory is short.
    float* CreateNewFFTData(std::size_t n, int nFill);
    float* GetFFTData() const { return m_pFFTData.get(); }
    void DeleteFFTData() { m_pFFTData.reset(); }
    float* GetFilter() const { return m_pFilter.get(); }
    void SetFilter(FloatBlock pFilter) { m_pFilter = std::move(pFilter); }
    void DeleteFilter() { m_pFilter.reset(); }

    void SetFFTDataStruct(const tagFFT_DATA& data) { m_sFFTData = data; }
    void SetLastFFTDataStruct(const tagFFT_DATA& data) { m_sLastFFTData = data; }
    // The current settings when nWhich is not 0, the last ones when it is.
    tagFFT_DATA GetFFTDataStruct(int nWhich) const { return nWhich != 0 ? m_sFFTData : m_sLastFFTData; }
    // The source page's X scale for i = 0, otherwise 0.
    float GetPageXScale(int i) const;

    void SetButtonPage(int32_t n) { m_nButtonPage = n; }
    int32_t GetButtonPage() const { return m_nButtonPage; }

    float GetDataLowBand() const { return m_sFFTData.LowBand; }
    void SetDataLowBand(float f) { m_sFFTData.LowBand = f; }
    float GetDataHighBand() const { return m_sFFTData.HighBand; }
    void SetDataHighBand(float f) { m_sFFTData.HighBand = f; }
    int32_t GetDataMode() const { return m_sFFTData.Mode; }
    void SetDataMode(int32_t n) { m_sFFTData.Mode = n; }
    int32_t GetDataEdge() const { return m_sFFTData.Edge; }
    void SetDataEdge(int32_t n) { m_sFFTData.Edge = n; }
    int32_t GetDataXNotch() const { return m_sFFTData.XNotch; }
    void SetDataXNotch(int32_t n) { m_sFFTData.XNotch = n; }
    int32_t GetDataYNotch() const { return m_sFFTData.YNotch; }
    void SetDataYNotch(int32_t n) { m_sFFTData.YNotch = n; }
    int32_t GetDataXNotchWide() const { return m_sFFTData.XNotchWide; }
    void SetDataXNotchWide(int32_t n) { m_sFFTData.XNotchWide = n; }
    int32_t GetDataYNotchWide() const { return m_sFFTData.YNotchWide; }
    void SetDataYNotchWide(int32_t n) { m_sFFTData.YNotchWide = n; }
    float GetDataXNotchFreq() const { return m_sFFTData.XNotchFreq; }
    void SetDataXNotchFreq(float f) { m_sFFTData.XNotchFreq = f; }
    float GetDataYNotchFreq() const { return m_sFFTData.YNotchFreq; }
    void SetDataYNotchFreq(float f) { m_sFFTData.YNotchFreq = f; }
    int32_t GetDataWindowMode() const { return m_sFFTData.WindowMode; }
    void SetDataWindowMode(int32_t n) { m_sFFTData.WindowMode = n; }
    int32_t GetDataClipPoints() const { return m_sFFTData.ClipPoints; }
    void SetDataClipPoints(int32_t n) { m_sFFTData.ClipPoints = n; }
    int32_t GetSlopeSubtract() const { return m_sFFTData.SlopeSubtract; }
    int32_t GetDataSlopeSubtract() const { return m_sFFTData.SlopeSubtract; }
    void SetDataSlopeSubtract(int32_t n) { m_sFFTData.SlopeSubtract = n; }
    int32_t GetDataZShiftOn() const { return m_sFFTData.ZShiftOn; }
    void SetDataZShiftOn(int32_t n) { m_sFFTData.ZShiftOn = n; }
    float GetDataZShift() const { return m_sFFTData.ZShift; }
    void SetDataZShift(float f) { m_sFFTData.ZShift = f; }
    void SetZShiftInc(float f) { m_sFFTData.ZShiftInc = f; }
    int32_t GetDataRightMap() const { return m_sFFTData.RightMap; }
    void SetDataRightMap(int32_t n) { m_sFFTData.RightMap = n; }
    int32_t GetDataPointSearch() const { return m_sFFTData.PointSearch; }
    void SetDataPointSearch(int32_t n) { m_sFFTData.PointSearch = n; }
    int32_t GetDataPointSize() const { return m_sFFTData.PointSize; }
    void SetDataPointSize(int32_t n) { m_sFFTData.PointSize = n; }
    int32_t GetDataPointMode() const { return m_sFFTData.PointMode; }
    void SetDataPointMode(int32_t n) { m_sFFTData.PointMode = n; }
    int32_t GetDataPointsCount() const { return m_sFFTData.PointsCount; }
    void SetDataPointsCount(int32_t n) { m_sFFTData.PointsCount = n; }

    // Entries of the point lists; indices outside 0..127 change nothing and read 0.
    void SetDataModeList(int32_t nMode, int i);
    int32_t GetAtModeList(int i) const;
    void SetDataXAndYList(int x, int y, int i);
    void SetDataXAndYList(int x, int y, int rx, int i);
    void SetDataXAndYList(int x, int y, int rx, int ry, int i, int nShape);
    // Truncated to integers.
    int GetAtXList(int i) const;
    int GetAtYList(int i) const;

    float GetXSlope() const { return m_sFFTData.XSlope; }
    float GetYSlope() const { return m_sFFTData.YSlope; }
    float GetZAverage() const { return m_sFFTData.ZAverage; }

    // The current settings, updated in place by the preparation stage.
    tagFFT_DATA& CurrentSettings() { return m_sFFTData; }

private:
    static bool IsPointIndex(int i) { return i >= 0 && i < tagFFT_DATA::kMaxPoints; }

    int32_t m_nFlag = 0;
    FloatBlock m_pFFTData;   // H·(W + 2) floats of the source page's spectrum
    FloatBlock m_pFilter;    // centred layout
    CKyvPage* m_pSourcePage = nullptr;   // not owned
    std::array<std::unique_ptr<CKyvPage>, kSlots - 1> m_pPages;   // slots 1..5
    tagFFT_DATA m_sFFTData;       // being edited
    tagFFT_DATA m_sLastFFTData;   // of the last computed result
    int32_t m_nButtonPage = 0;    // the result page the window shows
};

}   // namespace fotrix
