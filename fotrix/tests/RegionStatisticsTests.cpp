// Statistics text of a region, value histograms, average profiles, 2-D histograms and A + c·B.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fotrix/AnalysisIds.h"
#include "fotrix/Analyze.h"
#include "fotrix/ProcessData.h"
#include "fotrix/tests/support/AnalyzeAccess.h"
#include "fotrix/tests/support/RecordingMessageHook.h"
#include "fotrix/tests/support/TestPages.h"
#include "platform/Text.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

using fotrix::CAnalyze;
using fotrix::CProcess;
using fotrix::test::CProcessSettingsScope;
using fotrix::test::CRecordingMessageHook;
using fotrix::test::MakeImage;
namespace pd = fotrix::processdata;

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// Expected message texts come from the same string table by id, so rewording a message does not
// break the tests.
std::wstring Catalogue(unsigned int id) { return CLoadString(id).GetResourceString(); }

// Raw value times scale plus offset, with the pixels stored row by row. The product is formed in
// double to keep float rounding out of the comparisons. x and y must lie inside the page, since
// nothing checks them here.
double PhysicalAt(const CKyvPage& page, int x, int y)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    return static_cast<double>(page.GetZScale()) * page.GetPageData()[static_cast<std::size_t>(y) * rc.width + x] +
           page.GetZOffset();
}

// A page on a 1 nm grid whose raw unit is 1e-10 m. With metres on each axis, slopes come out as
// m/m and areas as a squared length.
std::unique_ptr<CImageDataPage> MetrePage(int w, int h, const std::function<int32_t(int, int)>& value)
{
    auto page = MakeImage(w, h, value, 1e-9f, 1e-9f);
    page->SetXUnits(L"m");
    page->SetYUnits(L"m");
    page->SetZUnits(L"m");
    page->SetZScale(1e-10f);
    return page;
}

// ---- BoxStatistics ----

TEST(BoxStatistics, SlopeLineOnlyFromSixBySixPoints)
{
    auto page = MetrePage(16, 16, [](int x, int y) { return 2 * x + 3 * y; });
    struct Case {
        int x2;   // region (0, 0)-(x2, x2)
        bool slope;
    };
    // Both corners belong to the region, so x2 = 4 means 5 by 5 points and x2 = 5 means 6 by 6,
    // the smallest region here that gets the slope line.
    const Case cases[] = {{4, false}, {5, true}, {15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x2);
        std::wstring text;
        CAnalyze::BoxStatistics(page.get(), 0, 0, 0, c.x2, c.x2, text);
        EXPECT_TRUE(Contains(text, L"\nArea ")) << platform::ToUtf8(text);
        EXPECT_EQ(Contains(text, L"slope \u00F0z/\u00F0x"), c.slope) << platform::ToUtf8(text);
    }
}

TEST(BoxStatistics, TextOfAPlaneRegionHasItsValuesInOrder)
{
    // z = (2x + 3y)·1e-10 m on a 1 nm grid; region (2, 1)-(9, 8), 64 points.
    auto page = MetrePage(16, 16, [](int x, int y) { return 2 * x + 3 * y; });
    std::wstring text;
    CAnalyze::BoxStatistics(page.get(), 0, 2, 1, 9, 8, text);

    // The expected mean and deviation are computed separately from the raw formula. Over x = 2..9
    // and y = 1..8 the raw mean is 2 · 5.5 + 3 · 4.5 = 24.5, which is 2.45 nm.
    double sum = 0.0;
    for (int y = 1; y <= 8; ++y)
        for (int x = 2; x <= 9; ++x)
            sum += (2 * x + 3 * y) * 1e-10;
    const double mean = sum / 64.0;
    double dev = 0.0;
    for (int y = 1; y <= 8; ++y)
        for (int x = 2; x <= 9; ++x)
            dev += std::pow((2 * x + 3 * y) * 1e-10 - mean, 2);
    // Divided by the full count of 64, not by 63, which gives about 0.83 nm.
    const double deviation = std::sqrt(dev / 64.0);
    std::wstring tag;
    CProcess::PageTag(page.get(), tag, 80);

    // Eight points of 1 nm make a side of 8 nm, since the area counts whole pixels and not the
    // gaps between them. The slopes are 2e-10 / 1e-9 = 0.2 and 0.3. The raw extremes 42 and 7 sit
    // at opposite corners, giving 4.2 nm and 0.7 nm. The integral is the mean times 64 cells of
    // 1e-18 square metres. A perfect plane leaves both the rms error and the volume above it at
    // zero.
    const std::wstring expected =
        tag + L"\nAnalysis of 64 points from (2,1) to (9,8)\n" + L"Area " + CProcess::PhysUnit(8e-9f, L"m", 1) + L" x " +
        CProcess::PhysUnit(8e-9f, L"m", 1) + L" = (" + CProcess::PhysUnit(8e-9f, L"m", 0) + L")\u00B2\n" +
        L"slope \u00F0z/\u00F0x " + CProcess::PhysUnit(0.2f, L"m/m", -1) + L", \u00F0z/\u00F0y " +
        CProcess::PhysUnit(0.3f, L"m/m", -1) + L", rms error " + CProcess::PhysUnit(0.0f, L"m", -1) + L"\n" +
        L"Maximum " + CProcess::PhysUnit(static_cast<float>((18 + 24) * 1e-10), L"m", -1) + L" at (9,8), Minimum " +
        CProcess::PhysUnit(static_cast<float>((4 + 3) * 1e-10), L"m", -1) + L" at (2,1)\n" + L"Average " +
        CProcess::PhysUnit(static_cast<float>(mean), L"m", -1) + L", standard deviation " +
        CProcess::PhysUnit(static_cast<float>(deviation), L"m", -1) + L"\n" + L"Integral " +
        CProcess::PhysUnit(static_cast<float>(mean * 64e-18), L"m\u00ADm\u00ADm", -1) + L", volume above plane " +
        CProcess::PhysUnit(0.0f, L"m\u00ADm\u00ADm", -1);
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(platform::ToUtf8(text), platform::ToUtf8(expected));
}

TEST(BoxStatistics, NegativeZScaleReportsTheSmallestRawValueAsTheMaximum)
{
    // With the negative scale, raw -50 at (3,4) becomes +5 nm and raw 90 at (6,1) becomes -9 nm,
    // while the background lies at -1 nm. The search has to compare physical values, or swap its
    // two results.
    auto page = MetrePage(8, 8, [](int x, int y) { return x == 3 && y == 4 ? -50 : (x == 6 && y == 1 ? 90 : 10); });
    page->SetZScale(-1e-10f);
    std::wstring text;
    CAnalyze::BoxStatistics(page.get(), 0, 0, 0, 7, 7, text);
    EXPECT_TRUE(Contains(text, L"Maximum " + CProcess::PhysUnit(5e-9f, L"m", -1) + L" at (3,4), Minimum " +
                                   CProcess::PhysUnit(-9e-9f, L"m", -1) + L" at (6,1)"))
        << platform::ToUtf8(text);
}

TEST(BoxStatistics, FirstOccurrenceOfTheExtremesWins)
{
    // A checkerboard in which each extreme occurs eight times inside the region. Reading line by
    // line from (1,1) meets a 5 at once and the first 1 at (2,1); going down the columns would
    // report (1,2) instead.
    auto page = MetrePage(6, 6, [](int x, int y) { return (x + y) % 2 == 0 ? 5 : 1; });
    std::wstring text;
    CAnalyze::BoxStatistics(page.get(), 0, 1, 1, 4, 4, text);
    EXPECT_TRUE(Contains(text, L" at (1,1), Minimum ")) << platform::ToUtf8(text);
    EXPECT_TRUE(Contains(text, L" at (2,1)\n")) << platform::ToUtf8(text);
}

TEST(BoxStatistics, LastLineFollowsTheKindOfPage)
{
    // The source is looked at as well as the unit: source 6 drops the area line and ends with the
    // total power, while "%" keeps the area but has no volume above the plane.
    struct Case {
        const wchar_t* zUnit;
        int source;
        const wchar_t* ending;   // beginning of the last line
        bool area;
    };
    const Case cases[] = {
        {L"%", 0, L"Integral ", true},
        {L"m", 0, L"Integral ", true},
        {L"V", 6, L"Total power ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.zUnit));
        auto page = MetrePage(4, 4, [](int x, int) { return x + 1; });
        page->SetZScale(1.0f);
        page->SetZUnits(c.zUnit);
        page->SetSource(tagDataSource{c.source});
        std::wstring text;
        CAnalyze::BoxStatistics(page.get(), 0, 0, 0, 3, 3, text);
        // The text does not end in a line break, so what follows the last one is the final line.
        const std::wstring last = text.substr(text.rfind(L'\n') + 1);
        // rfind with position 0 can only match at the very start, which makes this a "begins with"
        // test.
        EXPECT_EQ(last.rfind(c.ending, 0), 0u) << platform::ToUtf8(text);
        EXPECT_EQ(Contains(text, L"\nArea "), c.area);
        EXPECT_EQ(Contains(last, L"volume above plane"), c.source != 6 && std::wstring(c.zUnit) != L"%");
    }
    // The sum of the values for "%": 16 points of mean 2.5.
    auto percent = MetrePage(4, 4, [](int x, int) { return x + 1; });
    // A scale of 1 makes physical and raw values equal, so the sum is 16 · 2.5 = 40, with no pixel
    // area in it.
    percent->SetZScale(1.0f);
    percent->SetZUnits(L"%");
    std::wstring text;
    CAnalyze::BoxStatistics(percent.get(), 0, 0, 0, 3, 3, text);
    EXPECT_TRUE(text.ends_with(L"Integral " + CProcess::PhysUnit(40.0f, L"%", -1)));
    // Total power: the root of the sum of squares, and 2.8284 times it peak to peak.
    auto power = MetrePage(4, 4, [](int x, int) { return x + 1; });
    power->SetZScale(1.0f);
    power->SetZUnits(L"V");
    power->SetSource(tagDataSource{6});
    CAnalyze::BoxStatistics(power.get(), 0, 0, 0, 3, 3, text);
    // Each of the four rows adds 1 + 4 + 9 + 16 = 30, so the total is the root of 120, about
    // 10.95. The factor 2.8284 is 2·√2, the ratio of peak-to-peak to RMS for a sine, and gives
    // about 30.98.
    const float total = std::sqrt(4.0f * (1 + 4 + 9 + 16));
    EXPECT_TRUE(text.ends_with(L"Total power " + CProcess::PhysUnit(total, L"V", 0) + L" RMS, " +
                               CProcess::PhysUnit(total * 2.8284f, L"V", 0) + L" p-p"))
        << platform::ToUtf8(text);
}

TEST(BoxStatistics, DifferentLengthUnitsMakeAProductUnit)
{
    auto page = MetrePage(4, 4, [](int, int) { return 1; });
    page->SetYUnits(L"s");
    std::wstring text;
    CAnalyze::BoxStatistics(page.get(), 0, 0, 0, 3, 3, text);
    // With metres on one axis and seconds on the other there is no squared length to show, so the
    // area is the plain product 4e-9 · 4e-9 = 16e-18 with both units joined.
    EXPECT_TRUE(Contains(text, L" = " + CProcess::PhysUnit(16e-18f, L"m\u00FAs", 0) + L"\n")) << platform::ToUtf8(text);
}

TEST(BoxStatistics, RegionsOutOfOrderOrPastThePageAreReadInsideIt)
{
    auto page = MetrePage(10, 8, [](int x, int y) { return x + 10 * y; });
    struct Case {
        int x1, y1, x2, y2;
        const wchar_t* header;
    };
    // Corners are put in order and clamped to the 10 by 8 page. In the third row x runs from 5 to
    // 9 and y from 0 to 3, which makes 5 · 4 = 20 points. A region wholly outside shrinks to the
    // nearest corner pixel and is not refused.
    const Case cases[] = {
        {9, 7, 0, 0, L"Analysis of 80 points from (0,0) to (9,7)"},
        {-5, -5, 100, 100, L"Analysis of 80 points from (0,0) to (9,7)"},
        {20, 3, 5, -2, L"Analysis of 20 points from (5,0) to (9,3)"},
        {50, 60, 40, 70, L"Analysis of 1 points from (9,7) to (9,7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.header));
        std::wstring text;
        CAnalyze::BoxStatistics(page.get(), 0, c.x1, c.y1, c.x2, c.y2, text);
        EXPECT_TRUE(Contains(text, c.header)) << platform::ToUtf8(text);
    }
}

// ---- ImageHistogram ----

TEST(ImageHistogram, SmallRangeGivesOneBinPerValueInPercent)
{
    // 10 columns with values 0..9, 4 rows: each value 4 of 40 points.
    auto page = MakeImage(10, 4, [](int x, int) { return x; });
    page->SetZScale(0.5f);
    page->SetZOffset(1.0f);
    page->SetZUnits(L"V");
    page->SetLabel(L"Amplitude");
    // The pixels are passed as a span with its own length, separately from the page that supplies
    // scale, units and label.
    auto histogram = CAnalyze::ImageHistogram(page.get(), {page->GetPageData(), 40}, 0, 0, 9, 3, 1);
    ASSERT_NE(histogram, nullptr);
    ASSERT_EQ(histogram->m_pFloatData.size(), 10u);
    // Bins hold plain counts, and the Z scale of 100 / 40 = 2.5 turns the count of 4 into 10
    // percent.
    for (float count : histogram->m_pFloatData)
        EXPECT_FLOAT_EQ(count * histogram->GetZScale(), 10.0f);
    // The X axis is in physical units: the first bin is raw 0, which is 0 · 0.5 + 1 = 1, and each
    // bin is one raw step of 0.5 wide.
    EXPECT_FLOAT_EQ(histogram->GetXOffset(), 1.0f);
    EXPECT_FLOAT_EQ(histogram->GetXScale(), 0.5f);
    EXPECT_EQ(static_cast<int>(histogram->GetLineType()), fotrix::kLineTypeHistogram);
    std::wstring text;
    histogram->GetZUnits(text);
    EXPECT_EQ(text, L"%");
    histogram->GetXUnits(text);
    EXPECT_EQ(text, L"V");
    histogram->GetLabel(text);
    EXPECT_EQ(text, L"Pixel Frequency");
    histogram->GetXLabel(text);
    EXPECT_EQ(text, L"Amplitude");
    histogram->GetTitle(text);
    EXPECT_EQ(text, L"Image Histogram");
}

TEST(ImageHistogram, WideRangeIsBinnedInto65536Bins)
{
    // 100000 pixels holding 0..99999 once each: every bin is occupied, nothing is thinned.
    auto page = MakeImage(400, 250, [](int x, int y) { return y * 400 + x; });
    page->SetZScale(2.0f);
    auto histogram = CAnalyze::ImageHistogram(page.get(), {page->GetPageData(), 100000}, 0, 0, 399, 249, 0);
    ASSERT_NE(histogram, nullptr);
    ASSERT_EQ(histogram->m_pFloatData.size(), 65536u);
    // The 100000 raw values share 65536 bins, about 1.53 each, and the Z scale of 2 doubles that
    // to about 3.05.
    EXPECT_NEAR(histogram->GetXScale(), 2.0 * 100000 / 65536, 1e-4);
    double total = 0.0;
    for (float count : histogram->m_pFloatData) {
        // A bin wider than one raw step always contains at least one integer, and each integer in
        // the range occurs once.
        EXPECT_GE(count, 1.0f);
        total += count;
    }
    // Counts this small are exact in float, so the total can be compared without a tolerance.
    EXPECT_EQ(total, 100000.0);
}

TEST(ImageHistogram, BinsOfIsolatedValuesAreMergedWithoutLosingAny)
{
    // Values 0, 10, 20, ... 990, ten pixels each: 991 bins of which every tenth is occupied, so
    // the peak has empty neighbours and neighbouring bins are merged until it has company.
    auto page = MakeImage(100, 10, [](int x, int y) { return 10 * ((y * 100 + x) % 100); });
    // The value depends only on the column here, so each one occurs once in each of the ten rows.
    auto histogram = CAnalyze::ImageHistogram(page.get(), {page->GetPageData(), 1000}, 0, 0, 99, 9, 1);
    ASSERT_NE(histogram, nullptr);
    const double step = histogram->GetXScale();
    ASSERT_GT(step, 1.0);
    // Holds just for powers of two: rounding the logarithm and raising it again must return the
    // same step.
    ASSERT_EQ(step, std::exp2(std::round(std::log2(step)))) << "each merge doubles the step";
    // Bins are merged in pairs and an odd one at the end is kept, so the count rounds up. A step
    // of 8, for example, would leave 124 of the 991 bins and an offset of 7.
    EXPECT_EQ(histogram->m_pFloatData.size(), static_cast<std::size_t>(std::ceil(991.0 / step)));
    EXPECT_DOUBLE_EQ(histogram->GetXOffset(), step - 1.0);   // 1 + 2 + 4 + ...
    double total = 0.0;
    for (float count : histogram->m_pFloatData)
        total += count;
    EXPECT_EQ(total, 1000.0) << "the odd last bin, the largest value, is kept";
    // The final bin must still hold the ten pixels of 990 and nothing else.
    EXPECT_EQ(histogram->m_pFloatData.back(), 10.0f);
}

TEST(ImageHistogram, GroupsCountEachValueInEveryBinOfItsGroup)
{
    // Values 0..11 once each per row, group width 4: bins 0..3, 4..7 and 8..10 (the last bin is
    // never reached), each value counted in every bin of its group.
    auto page = MakeImage(12, 1, [](int x, int) { return x; });
    auto histogram = CAnalyze::ImageHistogram(page.get(), {page->GetPageData(), 12}, 0, 0, 11, 0, 4);
    ASSERT_NE(histogram, nullptr);
    // Three groups of four values each: the eleven bins that are reached show 4, and bin 11 stays
    // at 0.
    const std::vector<float> expected = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0};
    EXPECT_EQ(histogram->m_pFloatData, expected);
}

TEST(ImageHistogram, RegionsAreClampedAndTooFewValuesRefused)
{
    auto page = MakeImage(5, 5, [](int x, int) { return x; });
    // The corners are swapped and outside the page on both sides, so the region becomes the whole
    // 5 by 5 page.
    auto histogram = CAnalyze::ImageHistogram(page.get(), {page->GetPageData(), 25}, 7, 9, -3, -1, 1);
    ASSERT_NE(histogram, nullptr);
    // One pixel of 25 counts as 4 percent, which shows that the scale uses the clamped number of
    // points.
    EXPECT_FLOAT_EQ(histogram->GetZScale(), 100.0f / 25.0f);
    // The region needs 25 values and the span offers 24, so the call returns null before it could
    // read past the end.
    EXPECT_EQ(CAnalyze::ImageHistogram(page.get(), {page->GetPageData(), 24}, 0, 0, 4, 4, 1), nullptr);
}

// ---- ImageAverage ----

TEST(ImageAverage, PlainProfilesAverageAcrossTheRegion)
{
    CProcessSettingsScope settings;
    // ImageAverage takes no mode argument; it reads the mode from the shared settings record.
    settings.SetInt(pd::kAverageMode, 0);
    auto page = MakeImage(8, 6, [](int x, int y) { return 10 * x + y; }, 2.0f, 3.0f);
    page->SetZScale(0.5f);
    page->SetZOffset(1.0f);
    page->SetXUnits(L"m");
    page->SetYUnits(L"s");

    // Direction 0 gives one value per column, averaged over the lines of the region. The first is
    // 0.5 · (20 + 2.5) + 1 = 12.25.
    auto x = CAnalyze::ImageAverage(page.get(), 0, 2, 1, 5, 4);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->m_pFloatData.size(), 4u);
    for (int i = 0; i < 4; ++i)   // mean of y = 1..4 is 2.5
        EXPECT_FLOAT_EQ(x->m_pFloatData[static_cast<std::size_t>(i)], 0.5f * (10.0f * (2 + i) + 2.5f) + 1.0f);
    // Positions count from the middle of the page, and the half moves them to the pixel centre:
    // column 2 of 8 lies at (2 - 4 + 0.5) · 2 = -3.
    EXPECT_FLOAT_EQ(x->GetXOffset(), (2 - 4 + 0.5f) * 2.0f);
    EXPECT_FLOAT_EQ(x->GetXScale(), 2.0f);
    EXPECT_EQ(static_cast<int>(x->GetLineType()), fotrix::kLineTypeXAverage);
    std::wstring text;
    x->GetTitle(text);
    EXPECT_EQ(text, L"Image X Average");
    x->GetXLabel(text);
    EXPECT_EQ(text, L"X value");
    x->GetXUnits(text);
    EXPECT_EQ(text, L"m");

    // Direction 1 gives one value per line, averaged over x = 2..5, so the columns add 10 · 3.5 =
    // 35. The first value is 0.5 · (35 + 1) + 1 = 19.
    auto y = CAnalyze::ImageAverage(page.get(), 1, 2, 1, 5, 4);
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(y->m_pFloatData.size(), 4u);
    for (int i = 0; i < 4; ++i)   // mean of x = 2..5 is 3.5
        EXPECT_FLOAT_EQ(y->m_pFloatData[static_cast<std::size_t>(i)], 0.5f * (35.0f + (1 + i)) + 1.0f);
    // Here the page height of 6 and the Y scale apply: (1 - 3 + 0.5) · 3 = -4.5.
    EXPECT_FLOAT_EQ(y->GetXOffset(), (1 - 3 + 0.5f) * 3.0f);
    EXPECT_EQ(static_cast<int>(y->GetLineType()), fotrix::kLineTypeYAverage);
    y->GetTitle(text);
    EXPECT_EQ(text, L"Image Y Average");
    y->GetXUnits(text);
    EXPECT_EQ(text, L"s");
}

TEST(ImageAverage, LocalExtremaModesAverageOnlyStrictPeaksOrValleys)
{
    // Each column holds 0, 5, 0, 9, 0, 7, 0 (maxima 5, 9, 7) down the lines.
    const int column[7] = {0, 5, 0, 9, 0, 7, 0};
    // The added 20 tells a true average of zeros, which reads 20, from a column without any
    // extremum, which reads 0.
    auto page = MakeImage(3, 7, [&](int, int y) { return column[y] + 20; });
    struct Case {
        int mode;
        int halfWidth;
        float expected;
        const wchar_t* title;
    };
    const Case cases[] = {
        {1, 1, 20.0f + 7.0f, L"Image X Local Max Average"},           // 5, 9, 7
        {1, 2, 20.0f + 9.0f, L"Image X Local Max Average"},           // only 9 rises above ±2
        {2, 1, 20.0f, L"Image X Local Min Average"},                  // the zeros at 2 and 4
        {1, 4, 0.0f, L"Image X Local Max Average"},                   // window wider than half the region
        {7, 1, 20.0f + 3.0f, L"Image X Average"},                     // unknown modes average plainly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " half-width " << c.halfWidth);
        CProcessSettingsScope settings;
        settings.SetInt(pd::kAverageMode, c.mode);
        settings.SetInt(pd::kLocalHalfWidth, c.halfWidth);
        auto profile = CAnalyze::ImageAverage(page.get(), 0, 0, 0, 2, 6);
        ASSERT_NE(profile, nullptr);
        // The columns are identical, so each value of the profile must be the same.
        for (float v : profile->m_pFloatData)
            EXPECT_FLOAT_EQ(v, c.expected);
        std::wstring title;
        profile->GetTitle(title);
        EXPECT_EQ(title, c.title);
    }
}

TEST(ImageAverage, RegionsPastThePageAreClampedToIt)
{
    CProcessSettingsScope settings;
    // The extrema mode is used here because it looks at neighbouring lines or columns, which must
    // also stay inside the clamped region.
    settings.SetInt(pd::kAverageMode, 1);
    settings.SetInt(pd::kLocalHalfWidth, 1);
    auto page = MakeImage(5, 4, [](int x, int y) { return x + 10 * y; });
    struct Case {
        int direction;
        int x1, y1, x2, y2;
        std::size_t values;
    };
    // The length follows the clamped region: five columns or four lines for the oversized ones.
    // The third region lies beyond the corner and shrinks to a single pixel, which has no
    // neighbours to compare but still gives a profile of one value.
    const Case cases[] = {{0, -20, -20, 40, 40, 5}, {1, -20, -20, 40, 40, 4}, {0, 9, 9, 7, 7, 1}, {1, 3, 50, 1, -9, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        auto profile = CAnalyze::ImageAverage(page.get(), c.direction, c.x1, c.y1, c.x2, c.y2);
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->m_pFloatData.size(), c.values);
    }
}

TEST(ImageAverage, NoPointFoundGivesTheZOffset)
{
    CProcessSettingsScope settings;
    settings.SetInt(pd::kAverageMode, 2);
    // A half-width of 10 cannot fit into six columns, so no point qualifies.
    settings.SetInt(pd::kLocalHalfWidth, 10);
    auto page = MakeImage(6, 6, [](int x, int y) { return x * y; });
    page->SetZOffset(-4.5f);
    auto profile = CAnalyze::ImageAverage(page.get(), 1, 5, 5, 0, 0);
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->m_pFloatData.size(), 6u);
    // With nothing to average the raw mean counts as 0, and only the offset of -4.5 remains.
    for (float v : profile->m_pFloatData)
        EXPECT_FLOAT_EQ(v, -4.5f);
    std::wstring title;
    profile->GetTitle(title);
    EXPECT_EQ(title, L"Image Y Local Min Average");
}

// ---- Histogram2D ----

TEST(Histogram2D, PageWithItselfFillsOnlyTheDiagonal)
{
    CProcessSettingsScope settings;
    // Exponent 0 selects the smallest grid, 32 by 32 cells.
    settings.SetInt(pd::kHistogram2DSizeExponent, 0);
    auto page = MakeImage(32, 32, [](int x, int y) { return (x * 7 + y * 3) % 64; });
    page->SetZScale(0.25f);
    page->SetZUnits(L"V");
    page->SetPath(L"/data/a.wz4");
    page->SetPageNum(2);
    // Pairing a page with itself gives both axes the same value at each pixel, so any count off
    // the diagonal would mean that the two are binned differently.
    auto result = CAnalyze::Histogram2D(page.get(), page.get(), nullptr);
    ASSERT_NE(result, nullptr);
    tagRECT_SIZE rc;
    result->GetPageRect(rc);
    ASSERT_EQ(rc, (tagRECT_SIZE{0, 0, 32, 32}));
    double total = 0.0;
    for (int line = 0; line < 32; ++line) {
        for (int column = 0; column < 32; ++column) {
            const double percent = PhysicalAt(*result, column, line);
            if (line != column) {
                EXPECT_NEAR(percent, 0.0, 1e-3) << column << ", " << line;
            }
            total += percent;
        }
    }
    // Each pixel pair lands in one cell, so the percentages add up to 100 apart from the rounding
    // of the stored integers.
    EXPECT_NEAR(total, 100.0, 0.1);
    // Values 0..63 in 32 cells, two values a cell: cell 5 holds the pixels of 10 and 11.
    int inCell5 = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            inCell5 += (x * 7 + y * 3) % 64 / 2 == 5 ? 1 : 0;
    // The result is stored in integer steps of its own Z scale, so the tolerance is one such step
    // with a small margin.
    EXPECT_NEAR(PhysicalAt(*result, 5, 5), 100.0 * inCell5 / 1024.0, std::fabs(result->GetZScale()) * 1.01 + 1e-6);
    // A cell spans two raw values of 0.25 V each, so the axis step is 0.5 V.
    EXPECT_FLOAT_EQ(result->GetXScale(), 0.25f * 2.0f);
    std::wstring text;
    result->GetLabel(text);
    EXPECT_EQ(text, L"2D Histogram");
    result->GetZUnits(text);
    EXPECT_EQ(text, L"%");
    result->GetXUnits(text);
    EXPECT_EQ(text, L"V");
    result->GetSystemText(text);
    EXPECT_EQ(text, L"2D histogram of /data/a.wz4 page 2 and /data/a.wz4 page 2");
    // The result must report its 32 lines as scanned, since a page with fewer lines than its
    // height counts as partial and would be refused as input. The cast to a reference throws if
    // the result is some other kind of page.
    EXPECT_EQ(dynamic_cast<CImagePage&>(*result).GetScanLineCount(), 32);
}

TEST(Histogram2D, SizeExponentIsHeldTo32To1024Cells)
{
    auto page = MakeImage(4, 4, [](int x, int) { return x; });
    struct Case {
        int exponent;
        int size;
    };
    // The side is 32 doubled once per exponent, so 2 gives 32 · 4 = 128 and 5 gives 1024. Values
    // outside 0 to 5 take the nearer bound. That has to happen before any shift, because shifting
    // a 32-bit integer by 40 is undefined in C++.
    const Case cases[] = {{-3, 32}, {0, 32}, {2, 128}, {5, 1024}, {9, 1024}, {40, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exponent);
        CProcessSettingsScope settings;
        settings.SetInt(pd::kHistogram2DSizeExponent, c.exponent);
        auto result = CAnalyze::Histogram2D(page.get(), page.get(), nullptr);
        ASSERT_NE(result, nullptr);
        tagRECT_SIZE rc;
        result->GetPageRect(rc);
        EXPECT_EQ(rc.width, c.size);
        EXPECT_EQ(rc.height, c.size);
        EXPECT_EQ(result->GetPageDataHeld(), static_cast<std::size_t>(c.size) * c.size);
    }
}

TEST(Histogram2D, PartialPagesAndDifferentSizesAreRefusedWithTheirMessages)
{
    CRecordingMessageHook hook;
    // Only the address matters: the hook must receive the same owner pointer that the caller
    // passed in.
    int owner = 0;
    auto a = MakeImage(8, 8, [](int x, int) { return x; });
    auto b = MakeImage(8, 8, [](int, int y) { return y; });
    auto partial = MakeImage(8, 8, [](int, int y) { return y; });
    // Three of eight lines are scanned, which makes the page partial although all of its pixels
    // exist.
    partial->SetScanLineCount(3);
    // A single extra line is enough for the sizes to differ.
    auto other = MakeImage(8, 9, [](int, int y) { return y; });

    EXPECT_EQ(CAnalyze::Histogram2D(a.get(), partial.get(), &owner), nullptr);
    ASSERT_EQ(hook.m_messages.size(), 1u);
    EXPECT_EQ(hook.m_messages[0].text, L"2D histogram cannot be calculated for Partial Data Pages");
    EXPECT_EQ(hook.m_messages[0].caption, Catalogue(fotrix::kMsgAnalysisCaption));
    // An id missing from the string table could make both sides of the comparison above empty, so
    // the caption is also required to hold text.
    EXPECT_FALSE(hook.m_messages[0].caption.empty());
    EXPECT_EQ(hook.m_messages[0].owner, &owner);

    EXPECT_EQ(CAnalyze::Histogram2D(a.get(), other.get(), &owner), nullptr);
    ASSERT_EQ(hook.m_messages.size(), 2u);
    EXPECT_EQ(hook.m_messages[1].id, fotrix::kMsgHistogram2DMismatch);
    EXPECT_EQ(hook.m_messages[1].text, Catalogue(fotrix::kMsgHistogram2DMismatch));
    EXPECT_EQ(hook.m_messages[1].caption, Catalogue(fotrix::kMsgAnalysisCaption));

    // A complete scan (as many lines scanned as the page has) is no partial page.
    partial->SetScanLineCount(8);
    EXPECT_NE(CAnalyze::Histogram2D(a.get(), partial.get(), &owner), nullptr);
    EXPECT_EQ(CAnalyze::Histogram2D(nullptr, b.get(), &owner), nullptr);
    // Neither the successful call nor the one with a null page may add a message.
    EXPECT_EQ(hook.m_messages.size(), 2u);
}

// ---- ImageAPluscB ----

TEST(ImageAPluscB, KeepsThePhysicalSumWithinAStep)
{
    struct Case {
        float c;
        float zsB;
        float zoB;
    };
    const Case cases[] = {{2.0f, 1e-3f, 0.0f}, {0.5f, 4e-3f, 0.25f}, {-3.0f, 1e-4f, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        CProcessSettingsScope settings;
        // The factor c comes from the settings record and is not an argument of the call.
        settings.SetFloat(pd::kCombineFactor, c.c);
        auto a = MakeImage(16, 16, [](int x, int y) { return 100 * x - 40 * y; });
        a->SetZScale(1e-3f);
        a->SetZOffset(0.5f);
        auto b = MakeImage(16, 16, [](int x, int y) { return (x * y) % 50; });
        b->SetZScale(c.zsB);
        b->SetZOffset(c.zoB);
        // The third argument selects the operation: 0 forms A + c·B and 1 the difference A - B.
        auto sum = CAnalyze::ImageAPluscB(a.get(), b.get(), 0, nullptr);
        ASSERT_NE(sum, nullptr);
        std::wstring label;
        sum->GetLabel(label);
        EXPECT_EQ(label, L"A + cB Image");
        // The sum is formed in steps of A's step / 7.95 (times r above 1, times 1000 for pages
        // beyond the 16-bit range) and then re-spread: it is exact to the coarser of the two.
        const bool bNarrow = CAnalyze::IsInDataRangeLimit(a.get(), nullptr, nullptr) != 0 &&
                             CAnalyze::IsInDataRangeLimit(b.get(), nullptr, nullptr) != 0;
        // This is r, the size of one scaled B step measured in A steps, held to at least 1. The
        // first two cases give 2; the third gives 0.3 and is raised to 1.
        const double ratio = std::max(1.0, std::fabs(c.c * c.zsB / 1e-3));
        // For narrow pages with r = 2 this is 1e-3 / 7.95 · 2, about 2.5e-4.
        const double formed = 1e-3 / 7.95 * ratio * (bNarrow ? 1.0 : 1000.0);
        const double step = std::max(formed, static_cast<double>(std::fabs(sum->GetZScale())));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The offsets take part as well, with B's multiplied by c. In the third case pixel
                // (1,1) is 0.56 - 3 · (-0.9999) = 3.5597.
                const double expected = PhysicalAt(*a, x, y) + c.c * PhysicalAt(*b, x, y);
                EXPECT_NEAR(PhysicalAt(*sum, x, y), expected, step * 1.01) << x << ", " << y;
            }
        }
    }
}

TEST(ImageAPluscB, DifferenceOfAPageWithItselfIsZero)
{
    auto a = MakeImage(8, 8, [](int x, int y) { return 1000 * x - 7 * y; });
    // The tolerance below is far smaller than this scale of 0.1, so one wrong raw step would show,
    // and so would an offset of 3 that did not cancel.
    a->SetZScale(0.1f);
    a->SetZOffset(3.0f);
    auto difference = CAnalyze::ImageAPluscB(a.get(), a.get(), 1, nullptr);
    ASSERT_NE(difference, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_NEAR(PhysicalAt(*difference, x, y), 0.0, 1e-6);
}

TEST(ImageAPluscB, ValuesFarFromZeroStayInside32Bits)
{
    // These values lie just under the 32-bit limit of 2147483647. Multiplying them by a finer step
    // factor such as 7.95 before subtracting would overflow, so the small difference has to be
    // formed in a wider type or first.
    auto a = MakeImage(4, 4, [](int x, int) { return 2000000000 + x; });
    auto difference = CAnalyze::ImageAPluscB(a.get(), a.get(), 1, nullptr);
    ASSERT_NE(difference, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(PhysicalAt(*difference, x, y), 0.0, std::fabs(difference->GetZScale()) * 1.01);
}

TEST(ImageAPluscB, ZeroFactorAndMismatchedPagesAreRefusedWithTheirMessages)
{
    CRecordingMessageHook hook;
    int owner = 0;
    auto a = MakeImage(4, 4, [](int x, int) { return x; });
    a->SetZUnits(L"m");
    auto b = MakeImage(4, 4, [](int x, int) { return x; });
    b->SetZUnits(L"m");
    {
        // The inner block ends the life of this settings object before the mismatch checks that
        // follow.
        CProcessSettingsScope settings;
        settings.SetFloat(pd::kCombineFactor, 0.0f);
        EXPECT_EQ(CAnalyze::ImageAPluscB(a.get(), b.get(), 0, &owner), nullptr);
        // The difference mode does not use the factor.
        EXPECT_NE(CAnalyze::ImageAPluscB(a.get(), b.get(), 1, &owner), nullptr);
    }
    // Exactly one message may be present, from the refused sum. ASSERT is used because the next
    // line reads the first entry.
    ASSERT_EQ(hook.Ids(), (std::vector<unsigned int>{fotrix::kMsgCombineFactorZero}));
    EXPECT_EQ(hook.m_messages[0].text, Catalogue(fotrix::kMsgCombineFactorZero));

    // The pages have the same size but different Z units, and values in metres and volts cannot be
    // combined.
    b->SetZUnits(L"V");
    EXPECT_EQ(CAnalyze::ImageAPluscB(a.get(), b.get(), 1, &owner), nullptr);
    auto wider = MakeImage(5, 4, [](int x, int) { return x; });
    wider->SetZUnits(L"m");
    // The units agree again here and the width differs, yet the refusal carries the same message
    // id.
    EXPECT_EQ(CAnalyze::ImageAPluscB(a.get(), wider.get(), 1, &owner), nullptr);
    ASSERT_EQ(hook.Ids(), (std::vector<unsigned int>{fotrix::kMsgCombineFactorZero, fotrix::kMsgCombineMismatch,
                                                    fotrix::kMsgCombineMismatch}));
    EXPECT_EQ(hook.m_messages[1].caption, Catalogue(fotrix::kMsgAnalysisCaption));
    EXPECT_EQ(hook.m_messages[1].owner, &owner);
}

}   // namespace
