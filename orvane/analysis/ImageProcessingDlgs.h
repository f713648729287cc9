#pragma once
// The parameter dialogs of the image window's filters and analyses: step flattening, high-pass,
// zero level, smoothing, line averages, slopes, the 2-D FFT and the histogram. Each keeps its
// values in the processing preferences where the record has a place for them, else for the
// program's run, and runs the window's operation of the same name. User-interface thread only.

#include <array>

#include "orvane/analysis/ProcessingParamDlg.h"

class QCheckBox;

// Step-wise flattening of terraced images.
class CBgStepFlattenDlg : public CProcessingParamDlg {
public:
    static constexpr int kTemplateId = 8767;
    static constexpr int IDC_FROM_RAW = 8747;
    static constexpr int IDC_METHOD = 6777;
    static constexpr int IDC_THRESHOLD = 6783;
    static constexpr int IDC_UNDO = 8799;
    static constexpr int kMethodCount = 13;

    explicit CBgStepFlattenDlg(SProcessingWindow window, QWidget* parent = nullptr);
    // The stored method of a combo entry: the last entry 0, entry n 2n + 3.
    static int MethodOfEntry(int entry) { return entry == kMethodCount - 1 ? 0 : 2 * entry + 3; }
    static int GetStoredMethod() { return ms_nMethod; }

protected:
    int Run() override;

private:
    QCheckBox* m_pFromRaw = nullptr;
    static int ms_nMethod;
};

// The drift (high-pass) correction of every line.
class CHighPassSubtractDlg : public CProcessingParamDlg {
public:
    static constexpr int kTemplateId = 8765;
    static constexpr int IDC_FROM_RAW = 8747;
    static constexpr int IDC_WIDTH = 6814;
    static constexpr int IDC_UNDO = 8801;

    explicit CHighPassSubtractDlg(SProcessingWindow window, QWidget* parent = nullptr);

protected:
    int Run() override;

private:
    QCheckBox* m_pFromRaw = nullptr;
};

// The zero level of the image by the chosen method.
class CBackGroundProcessDlg : public CProcessingParamDlg {
public:
    static constexpr int kTemplateId = 23;
    static constexpr int IDC_FROM_RAW = 8747;
    static constexpr int IDC_MODE = 6775;
    static constexpr int IDC_UNDO = 8802;

    explicit CBackGroundProcessDlg(SProcessingWindow window, QWidget* parent = nullptr);

protected:
    int Run() override;

private:
    QCheckBox* m_pFromRaw = nullptr;
};

// Fast-scan (line) smoothing with its window size, or the 3 x 3 smoothing without one.
class CImageSmoothingDlg : public CProcessingParamDlg {
public:
    static constexpr int kTemplateId = 7349;
    static constexpr int IDC_FROM_RAW = 8747;
    static constexpr int IDC_SIZE = 6790;
    static constexpr int IDC_UNDO = 8803;

    CImageSmoothingDlg(SProcessingWindow window, bool fastScan, QWidget* parent = nullptr);

protected:
    int Run() override;

private:
    QCheckBox* m_pFromRaw = nullptr;
    bool m_bFastScan;
};

// The X or Y average profile of the region, plain or of local extremes.
class CImageAverageDlg : public CProcessingParamDlg {
public:
    static constexpr int kTemplateId = 13;
    static constexpr int IDC_MODE = 6778;
    static constexpr int IDC_RANGE = 6789;

    // The region and direction: left, top, right, bottom (page pixels), direction (1: the X
    // average, each row's mean; 0: the Y average, each column's).
    CImageAverageDlg(CImageMDIChildFrm& window, const std::array<int, 5>& region, QWidget* parent = nullptr);
    // Mode 0 (plain) has no range.
    void OnModeChanged(int mode);

protected:
    int Run() override;

private:
    std::array<int, 5> m_region;
};

// X slope, Y slope or gradient image, with the slope filter.
class CImageSlopeDlg : public CProcessingParamDlg {
public:
    static constexpr int kTemplateId = 7197;
    static constexpr int IDC_KIND = 8856;

    CImageSlopeDlg(CImageMDIChildFrm& window, int direction, QWidget* parent = nullptr);

protected:
    int Run() override;

private:
    int m_nDirection;
};

// The power spectrum, its map mode and the least power shown.
class CImage2DFFTDlg : public CProcessingParamDlg {
public:
    static constexpr int kTemplateId = 7283;
    static constexpr int IDC_MAP_MODE = 9161;
    static constexpr int IDC_POWER_MIN = 9163;

    CImage2DFFTDlg(CImageMDIChildFrm& window, int option, float minimum, float maximum, int digits, QWidget* parent = nullptr);
    static int GetMapMode() { return ms_nMapMode; }
    static float GetPowerMinimum() { return ms_fPowerMinimum; }

protected:
    int Run() override;

private:
    static int ms_nMapMode;
    static float ms_fPowerMinimum;
};

// The histogram of the region or the page with a bin width in the page's Z unit.
class CHistogramAnalyzeDlg : public CProcessingParamDlg {
public:
    static constexpr int kTemplateId = 25;
    static constexpr int IDC_BIN_WIDTH = 9354;
    static constexpr int IDC_REGION = 9355;

    // region: page pixels, empty when there is none selected.
    CHistogramAnalyzeDlg(CImageMDIChildFrm& window, const RECT& region, float binWidth, float minimum, float maximum,
                         int digits, QWidget* parent = nullptr);

protected:
    int Run() override;

private:
    RECT m_region;
    QCheckBox* m_pRegion = nullptr;
};
