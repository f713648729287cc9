#pragma once
// The image library's process-wide display state: the default colour table and contrast, the
// grey and global colour tables, the 16-bit look-up tables shared by every pixel map, a line
// buffer and the Savitzky-Golay tables of line correction and processing. All static; Init runs
// when the library is loaded and CleanUp when it is unloaded.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/WinTypes.h"
#include "wavix/WavixParams.h"
#include "qmvfileformat/ColorRecords.h"

namespace fotrix {

class CDisplayParams {
public:
    static constexpr int32_t MAX_SMOOTH_COUNT = 12;   // windows of 3, 5, ... 25 points
    static constexpr int32_t kSGWidth = 25;           // entries of a table row (the widest window)
    static constexpr int32_t kLUTSize = 65536;
    static constexpr int32_t kLineBufferSize = 30720;

    CDisplayParams() = default;
    CDisplayParams(const CDisplayParams&) = default;
    // All state is static: assignment copies nothing.
    CDisplayParams& operator=(const CDisplayParams&) { return *this; }

    static void Init();
    static void CleanUp();
    // Fills the double tables of one kind: 0 smoothing, 1 first derivative, 2 quadratic term.
    static void FillSGCoefficients(int d);

    // 1 with the table, or 0 with count 0 when there is none.
    static int GetGrayColorTable(int& count, RGBQUAD*& table);
    // A 256-entry grey ramp, made on first use.
    static int GetGrayColorTable2(int& count, RGBQUAD*& table);
    static int GetGrayColorTableCount2() { return 256; }
    static int GetGlobalColorTable(int& count, RGBQUAD*& table);
    // Replaces the global table by a copy; 0 for an empty or null table.
    static int SetGlobalColorTable(int count, const RGBQUAD* table);
    // Entry i = (i, i, i, 0) for i below n, i taken modulo 256.
    static void CreateGrayColorTable(RGBQUAD* table, int n);

    static tagsHSVColor m_HSVStart;
    static tagsHSVColor m_HSVEnd;
    static int32_t m_nColorDirection;
    static int32_t m_nNoOfColors;
    static tagsCLUTInfo m_sDefaultCLUT;
    static tagSContrast m_sDefaultContrast;
    static std::vector<tagsCLUTInfo> m_lstCLUTInfo;   // filled by the display preferences

    static int32_t m_nGrayColorCount;
    static std::unique_ptr<RGBQUAD[]> m_pGrayColorTable;
    static int32_t m_nGlobalColorCount;
    static std::unique_ptr<RGBQUAD[]> m_pGlobalColorTable;

    // Centres of the two 65536-entry look-up tables, indexed -32768..32767; null before Init.
    static uint16_t* m_pLUTData;
    static uint16_t* m_p3DLUTData;
    static std::unique_ptr<int32_t[]> m_pLineBuffer;   // kLineBufferSize values

    // Savitzky-Golay coefficients times 1024, rounded: row k serves 2k + 3 points, entry j
    // multiplies the sample j - (k + 1) places from the centre.
    // The integer weights are the graph library's: one generated table for the whole system.
    static constexpr const int32_t (&m_pSmooth)[MAX_SMOOTH_COUNT][kSGWidth] = wavix::CWavixParams::m_pSmooth;
    static constexpr const int32_t (&m_pDeriv)[MAX_SMOOTH_COUNT][kSGWidth] = wavix::CWavixParams::m_pDeriv;
    // half the second derivative
    static constexpr const int32_t (&m_pDeriv2)[MAX_SMOOTH_COUNT][kSGWidth] = wavix::CWavixParams::m_pDeriv2;
    static float m_pfSmooth[MAX_SMOOTH_COUNT][kSGWidth];
    static float m_pfDeriv[MAX_SMOOTH_COUNT][kSGWidth];
    static float m_pfDeriv2[MAX_SMOOTH_COUNT][kSGWidth];
    static double m_pdSmoothCoeff[MAX_SMOOTH_COUNT][kSGWidth];
    static double m_pdDeriv1Coeff[MAX_SMOOTH_COUNT][kSGWidth];
    static double m_pdDeriv2Coeff[MAX_SMOOTH_COUNT][kSGWidth];
    // Row j: for each edge point e = 0..j, the 2j + 3 coefficients fitted with e points on its left.
    static std::unique_ptr<double[]> m_pdSmoothEdgeCoeff[MAX_SMOOTH_COUNT];
    static std::unique_ptr<double[]> m_pdDeriv1EdgeCoeff[MAX_SMOOTH_COUNT];
    static std::unique_ptr<double[]> m_pdDeriv2EdgeCoeff[MAX_SMOOTH_COUNT];

    static BITMAPINFOHEADER m_sBitmapHeader;

private:
    static std::unique_ptr<uint16_t[]> m_LUTStorage;
    static std::unique_ptr<uint16_t[]> m_3DLUTStorage;
    static std::unique_ptr<RGBQUAD[]> m_pGrayColorTable2;
};

}   // namespace fotrix
