/*
 * Pins the settings that the library keeps in static storage and the calls that change them. The
 * first tests take the CImageProcessPreference record through reset, get and set, and reach its
 * fields by position through the processdata accessors. The later ones read the two global
 * tagFFT_DATA copies and replace one of them. This state outlives a single test, so the record is
 * reset before it is read and the replaced FFT copy is put back at the end.
 */
#include <gtest/gtest.h>

#include "fotrix/Analyze.h"
#include "fotrix/FFTData.h"
#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"

namespace fotrix {
namespace {

namespace pd = processdata;

TEST(ImageProcessPreference, FirstAccessGivesTheDefaultsInRecordOrder)
{
    // The record is static, so values set by an earlier test would still be in it without this
    // reset.
    CImageProcessPreference::ResetProcessData();
    tagSProcessData d;
    CImageProcessPreference::GetProcessData(d);
    // After a reset it is the first GetProcessData that fills in the defaults and sets this flag
    // to 1.
    EXPECT_EQ(CImageProcessPreference::m_bProcDataInit, 1);
    EXPECT_FLOAT_EQ(d.fField1, 40.0f);
    EXPECT_FLOAT_EQ(d.fField2, 1.0f);
    // Expected values for positions 3 to 19, so position 18 is ints[15] = 10, the same field that
    // dwField18 reads below.
    const int32_t ints[] = {0, 1, 0, 3, 0, 1, 1, 9, 20, 1, 0, 0, 0, 4, 4, 10, 9};
    for (int position = 3; position <= 19; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(pd::GetInt(d, position), ints[position - 3]);
    }
    EXPECT_EQ(d.dwField18, 10u);
    EXPECT_FLOAT_EQ(d.fField20, 0.9f);
    EXPECT_FLOAT_EQ(d.fField21, 5.0f);
    EXPECT_EQ(d.strFields22[0], L"myprog.exe");
    EXPECT_EQ(d.strFields22[1], L"1 50 test");
    EXPECT_EQ(d.strFields22[2], L"temp.wz2");
    EXPECT_EQ(pd::GetInt(d, 25), 0);
}

TEST(ImageProcessPreference, SetKeepsTheRecordUntilReset)
{
    CImageProcessPreference::ResetProcessData();
    tagSProcessData d;
    CImageProcessPreference::GetProcessData(d);
    pd::SetInt(d, pd::kScanSmoothingWindow, -3);
    pd::SetFloat(d, pd::kCorrelationThreshold, 12.5f);
    CImageProcessPreference::SetProcessData(d);

    // Setting up a CProcess between the set and the second get must not bring the defaults back
    // over the stored values.
    CProcess process;
    process.Initalize();
    tagSProcessData again;
    CImageProcessPreference::GetProcessData(again);
    EXPECT_EQ(pd::GetInt(again, pd::kScanSmoothingWindow), -3);   // read back signed
    EXPECT_FLOAT_EQ(pd::GetFloat(again, pd::kCorrelationThreshold), 12.5f);

    CImageProcessPreference::ResetProcessData();
    CImageProcessPreference::GetProcessData(again);
    EXPECT_EQ(pd::GetInt(again, pd::kScanSmoothingWindow), 10);
}

TEST(ProcessData, PositionsOutsideTheirKindReadZeroAndChangeNothing)
{
    tagSProcessData d;
    // Position 1 is a float and 26 lies outside the integer positions, while 3 is an integer; a
    // setter of the wrong kind has to leave the record as it was.
    pd::SetInt(d, 1, 7);
    pd::SetInt(d, 26, 7);
    pd::SetFloat(d, 3, 7.0f);
    EXPECT_EQ(pd::GetInt(d, 1), 0);
    EXPECT_EQ(pd::GetFloat(d, 3), 0.0f);
    EXPECT_EQ(d.fField1, 0.0f);
    for (DWORD v : d.dwFields3)
        EXPECT_EQ(v, 0u);
}

TEST(FFTData, LibraryCopiesHoldTheDefaultsAtLoad)
{
    // The index doubles as the expected WindowMode: 0 for the analysis copy, 1 for the image
    // filter copy. The other compared fields are the same in both.
    const tagFFT_DATA* copies[] = {&g_sAnalyzeFFTData, &g_sImageFilterFFTData};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const tagFFT_DATA& d = *copies[i];
        EXPECT_FLOAT_EQ(d.LowBand, 1e-10f);
        EXPECT_FLOAT_EQ(d.HighBand, 1e-8f);
        EXPECT_FLOAT_EQ(d.LowGain, 0.5f);
        EXPECT_FLOAT_EQ(d.HighGain, 2.0f);
        EXPECT_EQ(d.Mode, 1);
        EXPECT_EQ(d.Edge, 1);
        EXPECT_EQ(d.XNotch, 0);
        EXPECT_EQ(d.YNotch, 0);
        EXPECT_EQ(d.XNotchWide, 1);
        EXPECT_EQ(d.YNotchWide, 1);
        EXPECT_FLOAT_EQ(d.XNotchFreq, 1e-9f);
        EXPECT_FLOAT_EQ(d.YNotchFreq, 1e-9f);
        EXPECT_EQ(d.WindowMode, i);
        EXPECT_EQ(d.ClipPoints, 2);
        EXPECT_EQ(d.SlopeSubtract, 1);
        EXPECT_FLOAT_EQ(d.fReserved, 1e-10f);
        EXPECT_EQ(d.nReserved, 5);
        EXPECT_EQ(d.ZShiftOn, 0);
        EXPECT_EQ(d.ZShift, 0.0f);
        EXPECT_FLOAT_EQ(d.ZShiftInc, 1e-10f);
        EXPECT_EQ(d.LeftMap, 0);
        EXPECT_EQ(d.RightMap, 3);
        EXPECT_EQ(d.PointSearch, 4);
        EXPECT_EQ(d.PointSize, 3);
        EXPECT_EQ(d.PointsCount, 0);
        EXPECT_EQ(d.PointMode, 0);
        for (int p = 0; p < tagFFT_DATA::kMaxPoints; ++p) {
            EXPECT_EQ(d.ModeList[p], 0);
            EXPECT_EQ(d.XList[p] + d.YList[p] + d.XRadiusList[p] + d.YRadiusList[p] + d.ShapeList[p], 0.0f);
        }
        EXPECT_EQ(d.XSlope + d.YSlope + d.ZAverage, 0.0f);
    }
}

TEST(FFTData, SetFFTDataStructReplacesTheAnalysisCopyWhole)
{
    // Kept so that the last line can restore it; tests that expect the load-time defaults would
    // otherwise depend on the running order.
    const tagFFT_DATA saved = g_sAnalyzeFFTData;
    tagFFT_DATA d{};
    d.Mode = 3;
    d.ShapeList[127] = 2.0f;
    d.ZAverage = -4.0f;
    CAnalyze::SetFFTDataStruct(d);
    EXPECT_EQ(g_sAnalyzeFFTData.Mode, 3);
    EXPECT_EQ(g_sAnalyzeFFTData.LowBand, 0.0f);   // not merged with the old settings
    EXPECT_EQ(g_sAnalyzeFFTData.ShapeList[127], 2.0f);
    EXPECT_EQ(g_sAnalyzeFFTData.ZAverage, -4.0f);
    EXPECT_EQ(g_sImageFilterFFTData.Mode, 1);   // the other copy is untouched
    CAnalyze::SetFFTDataStruct(saved);
}

}   // namespace
}   // namespace fotrix
