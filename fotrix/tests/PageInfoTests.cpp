/*
 * Checks the text with which CAnalyze describes a page, from the path and date line through size,
 * range, bias and hardware records to the comments. Small helpers build a scan image or a nearly
 * empty page, the tests fill in fields, and Info runs PageInfo and returns the result. Most checks
 * look for a single line; one golden test compares the whole text, so the order of the lines and
 * their exact spacing are fixed there. Fields that are unset or switched off must add nothing, not
 * even a line break.
 */
#include <gtest/gtest.h>

#include <string>

#include "fotrix/Analyze.h"
#include "fotrix/tests/support/TestPages.h"
#include "qmvfileformat/KyvConf.h"
#include "qmvfileformat/SpectraPage.h"

namespace fotrix {
namespace {

// Makes LowPassFilterInfo callable from the tests: the using-declaration in a public section
// republishes a member that the base class lets derived classes reach.
class CPageInfoTestAccess : public CAnalyze {
public:
    using CAnalyze::LowPassFilterInfo;
};

std::unique_ptr<CImageDataPage> ScanImage(float angle)
{
    // 256 points at 1e-9 m give the 256 nm of the size line. The values x - y run from -255 to
    // 255, and the Z scale of 1e-11 set below turns them into the -2.55 nm to 2.55 nm of the
    // golden text.
    auto page = test::MakeImage(256, 256, [](int x, int y) { return x - y; }, 1e-9f, 1e-9f);
    page->SetAngle(angle);
    page->SetXUnits(L"m");
    page->SetYUnits(L"m");
    page->SetZUnits(L"m");
    page->SetZScale(1e-11f);
    page->SetSource(tagDataSource{1});
    return page;
}

std::wstring Info(CKyvPage& page)
{
    // A fresh analyzer and an empty string are used for each call, so no text carries over from
    // one page to the next.
    CAnalyze analyze;
    std::wstring text;
    analyze.PageInfo(&page, text);
    return text;
}

TEST(PageInfo, SizeLineShowsTheAngleOnlyWhenRotated)
{
    auto rotated = ScanImage(30.0f);
    // The line breaks at both ends are part of the search, so the size line must hold exactly this
    // and nothing after the angle.
    EXPECT_NE(Info(*rotated).find(L"\n256 nm x 256 nm (256 x 256) skew 0.0\u00B0 angle 30.0\u00B0\n"), std::wstring::npos)
        << Info(*rotated);
    auto straight = ScanImage(0.0f);
    const std::wstring text = Info(*straight);
    EXPECT_NE(text.find(L"\n256 nm x 256 nm (256 x 256) skew 0.0\u00B0\n"), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"angle"), std::wstring::npos);
}

TEST(PageInfo, ResistanceOnlyWithACurrent)
{
    auto page = ScanImage(0.0f);
    page->SetBias(0.5f);
    page->SetSetpointUnit(L"A");
    page->SetCurrent(0.0f);
    // Resistance is bias divided by current, which does not exist at zero current. The text must
    // end right after the current, with no third value.
    EXPECT_TRUE(Info(*page).ends_with(L"\n0.50 V, 0.00 A")) << Info(*page);
    page->SetCurrent(1e-9f);
    // 0.5 V over 1 nA is 0.5e9 ohm, shown as 0.50 G ohm.
    EXPECT_NE(Info(*page).find(L"\n0.50 V, 1.00 nA, 0.50 G ohm"), std::wstring::npos) << Info(*page);
}

// A non-image page whose only line is the first, of exactly 40 characters.
std::unique_ptr<CLineDataPage> BarePage()
{
    // Until a test sets another field, path, date and time are the whole text, so results can be
    // compared in full and the first line alone sets the wrapping width.
    auto page = std::make_unique<CLineDataPage>();
    page->SetPageDataType(OUTPUT_SEQ_DATA);
    page->SetSource(tagDataSource{99});
    page->SetPath(std::wstring(22, L'p'));   // 22 + 1 + 8 + 1 + 8 = 40
    page->SetDate(L"12/15/26");
    page->SetTime(L"10:11:12");
    return page;
}

TEST(PageInfo, CommentsWrapHardAtTheWidthOfTheWidestLine)
{
    auto page = BarePage();
    page->SetSystemText(std::wstring(100, L'a'));
    const std::wstring text = Info(*page);
    const std::wstring head = std::wstring(22, L'p') + L" 12/15/26 10:11:12";
    // A text without blanks is cut at the width. The pieces of 40, 39 and 21 characters add up to
    // the 100 that were set, so none is lost or doubled at a break. The system text is followed by
    // one mark.
    EXPECT_EQ(text, head + L"\n" + std::wstring(40, L'a') + L"\n" + std::wstring(39, L'a') + L"\n" +
                        std::wstring(21, L'a') + L"\u00BB");
}

TEST(PageInfo, CommentsWrapAtBlanks)
{
    auto page = BarePage();
    page->SetSessionText(L"the quick brown fox jumps over the lazy dog and keeps on running far away");
    const std::wstring text = Info(*page);
    const std::size_t start = text.find(L'\n');
    ASSERT_NE(start, std::wstring::npos);
    // The session text has its mark in front. Mark and words up to "lazy" fill exactly 40
    // characters, and the blank after "lazy" is replaced by the line break instead of starting the
    // next line.
    EXPECT_EQ(text.substr(start),
              L"\n\u00BBthe quick brown fox jumps over the lazy\ndog and keeps on running far away");
}

TEST(PageInfo, EmptyStatusAndNoHistoryAddNothing)
{
    auto page = BarePage();
    // With no further field set, the text ends without a trailing line break.
    EXPECT_EQ(Info(*page), std::wstring(22, L'p') + L" 12/15/26 10:11:12");
    page->SetStatusChannelText(L"status");
    page->SetCHDriveValues(L"drives");
    // The status and the drive values each start a line of their own, in this order.
    EXPECT_EQ(Info(*page), std::wstring(22, L'p') + L" 12/15/26 10:11:12\nstatus\ndrives");
}

TEST(PageInfo, ShowsTheSquareRootSignButKeepsTheStoredText)
{
    auto page = BarePage();
    page->SetSystemText(L"noise V/\u00FBHz");
    const std::wstring text = Info(*page);
    // U+00FB is shown as the square root sign U+221A. The replacement happens in the displayed
    // text only; reading the field back below must still give the original character.
    EXPECT_NE(text.find(L"noise V/\u221AHz"), std::wstring::npos) << text;
    std::wstring stored;
    page->GetSystemText(stored);
    EXPECT_EQ(stored, L"noise V/\u00FBHz");
}

TEST(PageInfo, VintorStatusIsTrimmed)
{
    CLineDataPage page;
    CAnalyze analyze;
    // The old content shows that the call replaces the string instead of appending to it.
    std::wstring text = L"old";
    page.SetVintorStatus(L" \r\n\t  \n");
    analyze.VintorPageInfo(&page, text);
    // A status made of blanks and line breaks counts as empty, so the heading is left out too.
    EXPECT_EQ(text, L"");
    page.SetVintorStatus(L"\n  ok 1\n ok 2 \r\n");
    analyze.VintorPageInfo(&page, text);
    // Only the two ends are trimmed: the blank before "ok 2" is inside the text and stays.
    EXPECT_EQ(text, L"Vintor Status:\n\nok 1\n ok 2");
}

TEST(PageInfo, PageTypeNames)
{
    EXPECT_EQ(CAnalyze::PageTypeList.size(), 35u);
    // These entries are empty but must keep their places, because the names are looked up by index
    // and the later ones would shift.
    for (int empty : {19, 20, 21, 22, 26})
        EXPECT_EQ(std::wstring(CAnalyze::PageTypeList[empty]), L"") << empty;
    EXPECT_EQ(std::wstring(CAnalyze::PageTypeList[6]), L"Fourier spatial power spectrum data page");
    EXPECT_EQ(std::wstring(CAnalyze::PageTypeList[34]), L"Electrochem data");
    // The trailing blank belongs to the text.
    EXPECT_EQ(std::wstring(CAnalyze::scan_tag1[4]), L"All ");
}

TEST(PageInfo, GoldenTextWithEveryHardwareRecord)
{
    auto page = ScanImage(0.0f);
    page->SetPath(L"/data/scan01.wz4");
    page->SetDate(L"12/15/26");
    page->SetTime(L"10:11:12");
    page->SetLabel(L"Topography");
    page->SetXOffset(1e-6f);
    page->SetYOffset(-2e-6f);
    page->SetZOffset(0.0f);
    page->SetBias(0.5f);
    page->SetCurrent(1e-9f);
    page->SetSetpointUnit(L"A");
    // With 1 nm between points and 1 ms per point, the speed line reads 1.00 um/s.
    page->SetPeriod(1e-3f);
    page->SetScan(1);

    // The record is part of the page, so writing through the reference changes the page. The
    // tube's Y and the scanner's X sensitivity stay unset and must not produce lines.
    tagSPiezoSensitivityInfo& piezo = page->m_sPiezoSensitivityInfo;
    piezo.strTubeName = L"Tube A";
    piezo.dTubeXSensitivity = 2e-8;
    piezo.strTubeXUnit = L"m/V";
    piezo.dTubeZSensitivity = 5e-9;
    piezo.strTubeZUnit = L"m/V";
    piezo.strScannerName = L"Scanner B";
    piezo.dScannerYSensitivity = 1.5e-7;
    piezo.strScannerYUnit = L"m/V";
    piezo.strActuatorName = L"Stack";
    piezo.dActuatorSensitivity = 3e-6;
    piezo.strActuatorUnit = L"m/V";

    page->m_pScanProcessorInfo = std::make_unique<tagSScanProcessorInfo>();
    // Slopes are shown with three decimals: 0.0125 becomes 0.013 and -1.5 becomes -1.500.
    page->m_pScanProcessorInfo->dXSlope = 0.0125;
    page->m_pScanProcessorInfo->strXSlopeUnit = L"%";
    page->m_pScanProcessorInfo->dYSlope = -1.5;
    page->m_pScanProcessorInfo->strYSlopeUnit = L"%";

    page->m_pZPIInfo = std::make_unique<tagPIControllerInfo>();
    page->m_pZPIInfo->dProportionalGain = 2.5;
    page->m_pZPIInfo->strProportionalGainUnit = L"V";
    page->m_pZPIInfo->dIntegralGain = 1200.0;
    page->m_pZPIInfo->strIntegralGainUnit = L"V/s";
    page->m_pZPIInfo->dSetpoint = 1e-9;
    page->m_pZPIInfo->strSetpointUnit = L"A";
    page->m_pZPIInfo->strFeedbackType = L"Log";
    page->m_pKPIInfo = std::make_unique<tagPIControllerInfo>();   // not shown
    page->m_pKPIInfo->strFeedbackType = L"Other";

    page->m_pPLLInfo = std::make_unique<tagPLLInfo>();
    tagPLLInfo& pll = *page->m_pPLLInfo;
    pll.nMode = 1;
    pll.dDriveAmplitude = 0.1;
    pll.strDriveAmplitudeUnit = L"V";
    pll.dReferenceFrequency = 300000.0;
    pll.strReferenceFrequencyUnit = L"Hz";
    pll.dFrequencyOffset = -25.0;
    pll.strFrequencyOffsetUnit = L"Hz";
    pll.dHarmonicFactor = 2.0;
    pll.dPhaseOffset = 90.0;
    pll.strPhaseOffsetUnit = L"deg";
    pll.strFilterCutOff = L"1 kHz";
    pll.dFrequencyPI[0] = 0.02;
    pll.strFrequencyPIUnits[0] = L"Hz/deg";
    // The expected text has a line for the frequency gain but none for this amplitude gain, so in
    // this mode the value must stay out.
    pll.dAmplitudePI[0] = 7.0;
    pll.strAmplitudePIUnits[0] = L"V";

    page->m_pDrive1Info = std::make_unique<tagDriveInfo>();
    // The drive is shown only when enabled; the second drive below has an amplitude but leaves
    // this flag unset.
    page->m_pDrive1Info->nEnabled = 1;
    page->m_pDrive1Info->dAmplitude = 0.25;
    page->m_pDrive1Info->strAmplitudeUnit = L"V";
    page->m_pDrive1Info->dFrequency = 1000.0;
    page->m_pDrive1Info->strFrequencyUnit = L"Hz";
    page->m_pDrive2Info = std::make_unique<tagDriveInfo>();   // disabled: not shown
    page->m_pDrive2Info->dAmplitude = 9.0;

    page->m_pLockin0Info = std::make_unique<tagLockinInfo>();
    page->m_pLockin0Info->dFrequency = 20000.0;
    page->m_pLockin0Info->strFrequencyUnit = L"Hz";
    page->m_pLockin0Info->dHarmonicFactor = 1.0;
    page->m_pLockin0Info->strPhaseOffset = L"12.5 deg";
    page->m_pLockin0Info->dCutOffFrequency = 100.0;
    page->m_pLockin0Info->strCutOffFrequencyUnit = L"Hz";
    page->m_pLockin1Info = std::make_unique<tagLockinInfo>();
    page->m_pLockin1Info->dFrequency = 40000.0;
    page->m_pLockin1Info->strFrequencyUnit = L"Hz";
    page->m_pLockin1Info->dHarmonicFactor = 2.0;
    page->m_pLockin1Info->strPhaseOffset = L"-3 deg";
    page->m_pLockin1Info->dCutOffFrequency = 0.5;
    page->m_pLockin1Info->strCutOffFrequencyUnit = L"Hz";

    page->m_pLowPassFilter0Info = std::make_unique<tagLowPassFilterInfo>();   // only in its own text
    page->m_pLowPassFilter0Info->strCutOffFrequency = L"3 kHz";
    page->m_pLowPassFilter1Info = std::make_unique<tagLowPassFilterInfo>();
    page->m_pLowPassFilter1Info->strCutOffFrequency = L"10 kHz";

    page->SetStatusChannelText(L"Status: idle");
    page->SetCHDriveValues(L"CH1 0.5 V");
    page->SetUserText(L"user note");

    // The comparison is character by character, so trailing blanks, the spelling of labels and the
    // colons count. Values take a scale letter and about three digits: 5e-9 becomes 5.00 n, 2e-8
    // becomes 20.0 n and 1.5e-7 becomes 150 n. A new or moved line in PageInfo has to be entered
    // here at the same place.
    const std::wstring expected =
        L"/data/scan01.wz4 12/15/26 10:11:12"
        L"\ntopographic data page Topography"
        L"\n256 nm x 256 nm (256 x 256) skew 0.0\u00B0"
        L"\n\u00F0Z -2.55 nm to 2.55 nm (-255 to 255)"
        L"\nOffset 1.00 um, -2.00 um"
        L"\n0.50 V, 1.00 nA, 0.50 G ohm"
        L"\n1.00 um/s Forward , 1.00 ms/point"
        L"\nPiezo Tube: Tube A"
        L"\nPiezo Tube X Sensitivity : 20.0 nm/V"
        L"\nPiezo Tube Z Sensitivity : 5.00 nm/V"
        L"\nPiezo Scanner: Scanner B"
        L"\nPiezo Scanner Y Sensitivity : 150 nm/V"
        L"\nPiezo Actuator: Stack"
        L"\nPiezo Actuator Sensitivity : 3.00 um/V"
        L"\nX Slope Compensation: 0.013%"
        L"\nY Slope Compensation: -1.500%"
        L"\nZPI Propotional Gain: 2.50 V \nZPI Integral Gain:1.20 kV/s"
        L"\nZPI Setpoint: 1.00 nA"
        L"\nZPI Feedback Type: Log"
        L"\nPLL Drive Amplitude: 100 mV"
        L"\nPLL Reference Frequency: 300 kHz"
        L"\nPLL Frequency Offset: -25.0 Hz"
        L"\nPLL Harmonic Factor: 2.00"
        L"\nPLL Phase Offset: 90.0 deg"
        L"\nPLL Filter-cutoff-frequency: 1 kHz"
        L"\nPLL Frequency PI Gain: 20.0 mHz/deg"
        L"\nDrive1 Phase Amplitude: 250 mV \nDrive1 Frequency 1.00 kHz "
        L"\nLockin0 Frequency: 20.0 kHz \nLockin0 Harmonic Factor 1.00 \nLockin0 Phase Offset: 12.5 deg "
        L"\nLockin0 Cutoff Frequency: 100 Hz"
        L"\nLockin1 Frequency: 40.0 kHz \nLockin1 Harmonic Factor: 2.00 \nLockin1 Phase Offset: -3 deg "
        L"\nLockin1 Cutoff Frequency: 0.50 Hz"
        L"\nStatus: idle"
        L"\nCH1 0.5 V"
        L"\n\u00BB\u00BBuser note";
    EXPECT_EQ(Info(*page), expected);
    // The filter records were set on the page above, yet the page text has no line for them; this
    // separate call returns them.
    EXPECT_EQ(CPageInfoTestAccess::LowPassFilterInfo(page.get()),
              L"\nFilter0 Cutoff frequency: 3 kHz\nFilter1 Cutoff frequency: 10 kHz");
}

TEST(PageInfo, SpectrumPagesShowTheirRangeAndSweep)
{
    CLineDataPage page;
    // For this page the width is the number of points and the height the number of spectra.
    page.SetPageRect({0, 0, 101, 3});
    page.SetXUnits(L"Hz");
    page.SetXOffset(1000.0f);
    // The last of 101 points lies 100 steps after the first: 1000 + 100 * 10 = 2000 Hz. Counting
    // 101 steps would give 2010 Hz.
    page.SetXScale(10.0f);
    page.SetPeriod(2e-3f);
    page.SetSource(tagDataSource{7});
    page.m_pFrequencySweepData = std::make_unique<tagSFrequencySweepData>();
    page.m_pFrequencySweepData->dQFactor = 250.0;
    page.m_pFrequencySweepData->dTotalSignal = 0.5;
    page.m_pFrequencySweepData->strTotalSignalUnit = L"V";
    const std::wstring text = Info(page);
    EXPECT_NE(text.find(L"\ninput frequency power spectrum "), std::wstring::npos) << text;
    // Frequencies take the data-file library's eight-digit form.
    EXPECT_NE(text.find(L"\n3 spectra 1.00000000 kHz to 2.00000000 kHz"), std::wstring::npos) << text;
    // Bias and current were not set on this page and are shown as 0.00.
    EXPECT_NE(text.find(L" (101 points)\nGap 0.00 V, 0.00 A\nRate 2.00 ms/point\nTotal Signal : 0.50 V"), std::wstring::npos)
        << text;
    EXPECT_NE(text.find(L"\nQ Factor: 250 "), std::wstring::npos) << text;
}

}   // namespace
}   // namespace fotrix
