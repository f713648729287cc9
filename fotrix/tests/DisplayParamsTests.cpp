/*
 * Pins down the shared static data of CDisplayParams: smoothing and derivative coefficients, the
 * default contrast, colour tables and the bitmap header. The tests read it without a set-up call,
 * so it has to be ready before they run. The coefficients exist as integers scaled by 1024, as
 * floats and as doubles, and the tests tie the three forms together. The global colour table is
 * the one piece changed here, and the test that replaces it puts the old contents back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fotrix/DisplayParams.h"

namespace fotrix {
namespace {

using P = CDisplayParams;

TEST(DisplayParams, IntegerTablesHoldTheKnownRows)
{
    // 1024 stands for 1, so -512, 0, 512 is the central difference with weights of one half. The
    // second derivative row is 0.5, -1, 0.5, which yields the x squared coefficient of the fit,
    // half the second derivative.
    EXPECT_EQ(std::vector<int>(P::m_pDeriv[0], P::m_pDeriv[0] + 3), (std::vector<int>{-512, 0, 512}));
    EXPECT_EQ(std::vector<int>(P::m_pDeriv[1], P::m_pDeriv[1] + 5), (std::vector<int>{85, -683, 0, 683, -85}));
    EXPECT_EQ(std::vector<int>(P::m_pDeriv2[0], P::m_pDeriv2[0] + 3), (std::vector<int>{512, -1024, 512}));
    for (int k = 0; k < P::MAX_SMOOTH_COUNT; ++k) {
        SCOPED_TRACE(k);
        int sum = 0;
        for (int j = 0; j < P::kSGWidth; ++j) {
            sum += P::m_pSmooth[k][j];
            // Row k has a window of 2k + 3 samples, three for row 0 and five for row 1; the
            // columns after it must be 0.
            if (j >= 2 * k + 3) {
                EXPECT_EQ(P::m_pSmooth[k][j], 0);
                EXPECT_EQ(P::m_pDeriv[k][j], 0);
            }
            EXPECT_EQ(P::m_pfSmooth[k][j], static_cast<float>(P::m_pSmooth[k][j]) / 1024.0f);
            EXPECT_EQ(P::m_pfDeriv[k][j], static_cast<float>(P::m_pDeriv[k][j]) / 1024.0f);
            EXPECT_EQ(P::m_pfDeriv2[k][j], static_cast<float>(P::m_pDeriv2[k][j]) / 1024.0f);
        }
        // The exact weights add up to 1024, but the entries are rounded one by one, so a row's sum
        // may miss it slightly.
        EXPECT_GE(sum, 1022);
        EXPECT_LE(sum, 1025);
    }
}

TEST(DisplayParams, ComputedCoefficientsRoundToTheCommittedTables)
{
    // The committed tables come from exact rational arithmetic, the doubles from the LU routine.
    for (int k = 0; k < P::MAX_SMOOTH_COUNT; ++k) {
        for (int j = 0; j < 2 * k + 3; ++j) {
            SCOPED_TRACE(testing::Message() << k << "," << j);
            // For example 17/35 * 1024 = 497.4 is stored as 497 and -3/35 * 1024 = -87.8 as -88.
            EXPECT_EQ(std::lround(P::m_pdSmoothCoeff[k][j] * 1024.0), P::m_pSmooth[k][j]);
            EXPECT_EQ(std::lround(P::m_pdDeriv1Coeff[k][j] * 1024.0), P::m_pDeriv[k][j]);
            EXPECT_EQ(std::lround(P::m_pdDeriv2Coeff[k][j] * 1024.0), P::m_pDeriv2[k][j]);
        }
    }
    EXPECT_NEAR(P::m_pdSmoothCoeff[1][0], -3.0 / 35.0, 1e-12);
    EXPECT_NEAR(P::m_pdSmoothCoeff[1][2], 17.0 / 35.0, 1e-12);
}

TEST(DisplayParams, EdgeCoefficientsFitPolynomialsAtTheirPoint)
{
    // Edge point e of window index j uses samples 0..w-1; a polynomial of the fit's order comes
    // out exactly at e (value), with slope p'(e) for the derivative kind.
    for (int j = 0; j < P::MAX_SMOOTH_COUNT; ++j) {
        const int w = 2 * j + 3;
        // The three-sample window is fitted with a straight line, the wider ones with a parabola.
        // A least-squares fit reproduces a polynomial of its own degree, so the test polynomial
        // must not go above it.
        const int order = j == 0 ? 1 : 2;
        auto p = [&](double x) { return order == 1 ? 3.0 * x - 2.0 : 0.5 * x * x - 3.0 * x + 2.0; };
        auto dp = [&](double x) { return order == 1 ? 3.0 : x - 3.0; };
        ASSERT_NE(P::m_pdSmoothEdgeCoeff[j], nullptr);
        ASSERT_NE(P::m_pdDeriv1EdgeCoeff[j], nullptr);
        // A centred window reaches j + 1 samples to either side, so samples 0 to j at the border
        // lack a full one. Each has its own row of w weights, starting at e * w.
        for (int e = 0; e <= j; ++e) {
            SCOPED_TRACE(testing::Message() << j << "," << e);
            double value = 0.0;
            double slope = 0.0;
            for (int t = 0; t < w; ++t) {
                value += P::m_pdSmoothEdgeCoeff[j][e * w + t] * p(t);
                slope += P::m_pdDeriv1EdgeCoeff[j][e * w + t] * p(t);
            }
            // For j = 1 and e = 1 the value is 0.5 - 3 + 2 = -0.5 and the slope 1 - 3 = -2.
            EXPECT_NEAR(value, p(e), 1e-8);
            EXPECT_NEAR(slope, dp(e), 1e-8);
        }
    }
}

TEST(DisplayParams, DefaultContrastHoldsTheStartUpValues)
{
    const tagSContrast& c = P::m_sDefaultContrast;
    // Fields and expected values are matched by position, so a field added or moved in one array
    // needs the same change in the other. A failure prints that position: 2 is SmoothMode,
    // expected to be 11.
    const int ints[] = {c.ScaleMode, c.SmoothFlag, c.SmoothMode, c.MapMode, c.TransForm, c.nSpare5, c.ColorMode, c.Invert,
                        c.Wrap, c.ZRefMode, c.ZAuto, c.Max, c.Min, c.MaxDisplay, c.MinDisplay, c.AngleType};
    const int expectedInts[] = {0, 1, 11, 0, 1, 192, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (std::size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(ints[i], expectedInts[i]) << i;
    const float floats[] = {c.HighPass, c.XStart, c.XStop, c.YStart, c.YStop, c.Gamma, c.Alpha, c.Theta, c.PI,
                            c.ColorLow, c.ColorHigh, c.ZHigh, c.ZLow, c.ZRef, c.ZLimit, c.Center, c.ZInclude, c.PlotAngle};
    const float expectedFloats[] = {15.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 30.0f, 15.0f,
                                    0.33f, 0.67f, 1e-6f, -1e-6f, 0.0f, 1.0f, 0.0f, 3.0f, 0.0f};
    for (std::size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(floats[i], expectedFloats[i]) << i;
    EXPECT_TRUE(c.strSpare.empty());
    EXPECT_EQ(c.fSpare2[0], 0.0f);
    EXPECT_EQ(c.fSpare2[1], 0.0f);
}

TEST(DisplayParams, DefaultColourTableIsPseudoThermal)
{
    EXPECT_EQ(P::m_sDefaultCLUT.strName, L"PseudoThermal");
    EXPECT_EQ(P::m_sDefaultCLUT.nColors, 256);
    EXPECT_EQ(P::m_HSVStart, (tagsHSVColor{2.0f, 0.96769f, 0.32778f}));
    EXPECT_EQ(P::m_HSVEnd, (tagsHSVColor{59.0f, 0.90137f, 1.0f}));

    int count = 0;
    RGBQUAD* table = nullptr;
    ASSERT_EQ(P::GetGlobalColorTable(count, table), 1);
    ASSERT_EQ(count, 256);
    // Fractions are cut off, not rounded: the start value 0.32778 * 255 = 83.6 gives red 83, the
    // third member.
    EXPECT_EQ(table[0], (RGBQUAD{2, 5, 83, 0}));
    EXPECT_EQ(table[128], (RGBQUAD{11, 91, 169, 0}));
    EXPECT_EQ(table[255], (RGBQUAD{25, 251, 255, 0}));
}

TEST(DisplayParams, GreyTablesAndBitmapHeader)
{
    int count = 0;
    RGBQUAD* table = nullptr;
    // These are 32 greys in steps of 8, ending at 248, plus white. One more step would reach 256,
    // which does not fit a byte.
    ASSERT_EQ(P::GetGrayColorTable(count, table), 1);
    ASSERT_EQ(count, 33);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(table[i], (RGBQUAD{BYTE(8 * i), BYTE(8 * i), BYTE(8 * i), 0}));
    EXPECT_EQ(table[32], (RGBQUAD{255, 255, 255, 0}));

    ASSERT_EQ(P::GetGrayColorTable2(count, table), 1);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(table[77], (RGBQUAD{77, 77, 77, 0}));

    RGBQUAD wide[300];
    P::CreateGrayColorTable(wide, 300);
    // Past 255 the grey level wraps with the byte: 299 - 256 = 43.
    EXPECT_EQ(wide[299], (RGBQUAD{43, 43, 43, 0}));

    const BITMAPINFOHEADER& h = P::m_sBitmapHeader;
    // The image size 65536 is 256 * 256 at one byte per pixel; rows of 256 bytes need no padding
    // to a multiple of four.
    EXPECT_EQ(h, (BITMAPINFOHEADER{40, 256, 256, 1, 8, 0, 65536, 2835, 2835, 0, 0}));
    EXPECT_NE(P::m_pLUTData, nullptr);
    EXPECT_NE(P::m_p3DLUTData, nullptr);
    EXPECT_NE(P::m_pLineBuffer, nullptr);
}

TEST(DisplayParams, GlobalTableRefusesEmptyTablesAndCopiesOthers)
{
    int count = 0;
    RGBQUAD* table = nullptr;
    P::GetGlobalColorTable(count, table);
    // Copied by value, because table points to shared data that the calls below replace.
    const std::vector<RGBQUAD> original(table, table + count);

    const RGBQUAD two[] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    EXPECT_EQ(P::SetGlobalColorTable(0, two), 0);
    EXPECT_EQ(P::SetGlobalColorTable(2, nullptr), 0);
    EXPECT_EQ(P::SetGlobalColorTable(2, two), 1);
    P::GetGlobalColorTable(count, table);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(table[1], two[1]);
    // A different address shows that the entries were copied, so the caller's array need not
    // outlive the call.
    EXPECT_NE(table, two);

    // DefaultColourTableIsPseudoThermal reads the same global table, so it has to be restored. The
    // checks above are EXPECT and not ASSERT, so a failed one does not skip this line.
    P::SetGlobalColorTable(static_cast<int>(original.size()), original.data());
}

}   // namespace
}   // namespace fotrix
