// Line pages, cross sections and slope images.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fotrix/AnalysisIds.h"
#include "fotrix/Analyze.h"
#include "fotrix/ProcessData.h"
#include "fotrix/tests/support/AnalyzeAccess.h"
#include "fotrix/tests/support/TestPages.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

using fotrix::CAnalyze;
using fotrix::test::CAnalyzeAccess;
using fotrix::test::CProcessSettingsScope;
using fotrix::test::MakeImage;

// The section must read the pixel that the image windows show at a position, so the signs of the
// scales decide whether columns and rows are mirrored. A positive Y scale shows the page rows
// upside down.
TEST(SectionPixel, OneEntryReadsThePixelTheWindowsShowThere)
{
    constexpr int W = 7;
    constexpr int H = 5;
    struct Case {
        float xScale;
        float yScale;
        bool mirrorX;   // page column W - 1 - i is shown at i
        bool flipY;     // page row H - 1 - j is shown at j
    };
    const Case cases[] = {
        {1.0f, 1.0f, false, true},
        {1.0f, -1.0f, false, false},
        {-1.0f, 1.0f, true, true},
        {-1.0f, -1.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scales " << c.xScale << ", " << c.yScale);
        // The value 100 · y + x names its own pixel, because x stays below 100. With both scales
        // positive, display (1, 0) reads page pixel (1, 4), raw value 401, and the result is 0.5 ·
        // 401 + 2 = 202.5.
        auto page = MakeImage(W, H, [](int x, int y) { return 100 * y + x; }, c.xScale, c.yScale);
        page->SetZScale(0.5f);
        page->SetZOffset(2.0f);
        for (int j = 0; j < H; ++j) {
            for (int i = 0; i < W; ++i) {
                const int px = c.mirrorX ? W - 1 - i : i;
                const int py = c.flipY ? H - 1 - j : j;
                EXPECT_FLOAT_EQ(CAnalyze::SectionPixel(page.get(), static_cast<float>(i), static_cast<float>(j), 1),
                                0.5f * static_cast<float>(100 * py + px) + 2.0f)
                    << "at " << i << ", " << j;
            }
        }
    }
}

TEST(SectionPixel, KernelAtACornerUsesOnlyTheEntriesInsideTheImage)
{
    // Display (0, 0) of a negative Y scale is page pixel (0, 0); of the 25 entries only the
    // nine of the 3 x 3 block to the lower right lie inside: weights 8, 4, 4, 3, 2, 2, 1, 1, 1.
    auto page = MakeImage(10, 10, [](int x, int y) { return 10 * x + 1000 * y; }, 1.0f, -1.0f);
    // The centre pixel holds 0, so its weight of 8 appears only in the divisor. The sum is 16160
    // and the used weights add up to 26, giving about 621.5. Dividing by the full kernel weight of
    // 56 would darken the corners.
    const double weighted = 4 * 10 + 4 * 1000 + 3 * 1010 + 2 * 2000 + 2 * 20 + 2020 + 2010 + 1020;
    EXPECT_NEAR(CAnalyze::SectionPixel(page.get(), 0.0f, 0.0f, 25), weighted / 26.0, 1e-3);
}

TEST(SectionPixel, KernelCountsGrowTheNeighbourhoodRingByRing)
{
    // v = x² along a line: the entries weigh the neighbours of the centre x = 4 differently.
    auto page = MakeImage(9, 9, [](int x, int) { return x * x; }, 1.0f, -1.0f);
    // Entries 14 to 25 at x = 6, 5, 3, 2, 6, 2, 6, 2, 6, 5, 3, 2.
    const double whole = (8 * 16 + 4 * (25 + 9 + 16 + 16) + 3 * (25 + 25 + 9 + 9) + 2 * (16 + 16 + 36 + 4) +
                          (36 + 25 + 9 + 4 + 36 + 4 + 36 + 4 + 36 + 25 + 9 + 4)) /
                         56.0;
    struct Case {
        int n;
        double expected;
    };
    // The divisor grows with the entries used: 8, then 24, 36, 44 and 56. For five entries the sum
    // is 128 + 4 · 66 = 392, and 392 / 24 = 16.33 against the centre value of 16.
    const Case cases[] = {
        {1, 16.0},
        {5, (8 * 16 + 4 * (25 + 9 + 16 + 16)) / 24.0},
        {9, (8 * 16 + 4 * (25 + 9 + 16 + 16) + 3 * (25 + 25 + 9 + 9)) / 36.0},
        {13, (8 * 16 + 4 * (25 + 9 + 16 + 16) + 3 * (25 + 25 + 9 + 9) + 2 * (16 + 16 + 36 + 4)) / 44.0},
        {25, whole},
        // Counts outside 1..25 are held to the nearest valid count.
        {0, 16.0},
        {-3, 16.0},
        {1000, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_NEAR(CAnalyze::SectionPixel(page.get(), 4.0f, 4.0f, c.n), c.expected, 1e-4);
    }
}

// No kernel entry lies inside the image here, so there is no weight to divide by. The result must
// be a raw value of 0 with the Z offset added, neither NaN nor the value of the nearest edge
// pixel.
TEST(SectionPixel, PositionFarOutsideTheImageGivesTheZOffset)
{
    auto page = MakeImage(4, 4, [](int, int) { return 7; });
    page->SetZOffset(-3.0f);
    EXPECT_FLOAT_EQ(CAnalyze::SectionPixel(page.get(), 100.0f, -50.0f, 25), -3.0f);
}

TEST(VectorCrossSection, SamplesOnePixelAStepAlongTheLongerAxis)
{
    // A negative Y scale shows page rows as they are, so the samples read rows int(y + 0.5).
    auto page = MakeImage(32, 32, [](int x, int y) { return 7 * x + 1000 * y; }, 1.0f, -1.0f);
    page->SetLabel(L"Topography");
    page->SetZUnits(L"m");
    page->SetXUnits(L"m");
    CAnalyze analyze;
    // The line spans 10 columns and 5 rows, so it gets 10 samples. They start at the first point
    // and stop one step before the second, whose pixel (20, 15) is not read.
    auto section = analyze.VectorCrossSection(page.get(), 10, 10, 20, 15, 1, L"scan");
    ASSERT_NE(section, nullptr);
    tagRECT_SIZE rc;
    section->GetPageRect(rc);
    ASSERT_EQ(rc.width, 10);
    EXPECT_EQ(rc.height, 1);
    ASSERT_EQ(section->m_pFloatData.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        // Y moves half a row per sample and is rounded by adding 0.5 and cutting. Sample 1 lies at
        // y = 10.5, reads row 11, and so expects 7 · 11 + 1000 · 11 = 11077.
        const double y = 10.0 + 0.5 * k;
        const int row = static_cast<int>(y + 0.5);
        EXPECT_FLOAT_EQ(section->m_pFloatData[static_cast<std::size_t>(k)], static_cast<float>(7 * (10 + k) + 1000 * row))
            << "sample " << k;
    }
    // The X scale is the physical length of the line over the number of samples: the root of 10² +
    // 5², divided by 10, about 1.118 per sample.
    EXPECT_NEAR(section->GetXScale(), std::sqrt(125.0) / 10.0, 1e-6);
    EXPECT_FLOAT_EQ(section->GetXOffset(), 0.0f);
    EXPECT_EQ(static_cast<int>(section->GetLineType()), fotrix::kLineTypeCrossSection);
    std::wstring text;
    section->GetXLabel(text);
    EXPECT_EQ(text, L"distance");
    section->GetTitle(text);
    EXPECT_EQ(text, L"Section scan, (10,10) to (20,15)");
    // The call leaves the title in the object's own buffer as well as on the page.
    EXPECT_EQ(analyze.m_szBuffer, L"Section scan, (10,10) to (20,15)");
    section->GetLabel(text);
    EXPECT_EQ(text, L"Topography");
    section->GetZUnits(text);
    EXPECT_EQ(text, L"m");
}

TEST(VectorCrossSection, SteepLineStepsAlongYAndHasThePhysicalStepLength)
{
    auto page = MakeImage(16, 16, [](int x, int y) { return x + 100 * y; }, 2.0f, -3.0f);
    CAnalyze analyze;
    // The line goes 2 columns back and 8 rows down, so Y is the longer axis and sets 8 samples,
    // while the column falls by 0.25 each time. Sample 2 still rounds to column 3 and sample 3
    // reads column 2, giving 403 and 502.
    auto section = analyze.VectorCrossSection(page.get(), 3, 2, 1, 10, 1, L"s");
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->m_pFloatData.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        const int column = static_cast<int>(3.0 - 0.25 * k + 0.5);
        EXPECT_FLOAT_EQ(section->m_pFloatData[static_cast<std::size_t>(k)], static_cast<float>(column + 100 * (2 + k)));
    }
    // |(2·(3 - 1), -3·(2 - 10))| over 8 samples.
    EXPECT_NEAR(section->GetXScale(), std::sqrt(16.0 + 576.0) / 8.0, 1e-5);
}

// Equal end points leave zero samples, and dividing the length by that count would be 0 / 0. The
// caller gets a valid page of width 0 with a scale of 0, not a null pointer.
TEST(VectorCrossSection, EqualEndPointsGiveAnEmptySectionWithoutAStep)
{
    auto page = MakeImage(10, 10, [](int x, int) { return x; });
    CAnalyze analyze;
    auto section = analyze.VectorCrossSection(page.get(), 5, 5, 5, 5, 9, L"dot");
    ASSERT_NE(section, nullptr);
    tagRECT_SIZE rc;
    section->GetPageRect(rc);
    EXPECT_EQ(rc.width, 0);
    EXPECT_TRUE(section->m_pFloatData.empty());
    EXPECT_EQ(section->GetXScale(), 0.0f);
    EXPECT_FALSE(std::isnan(section->GetXScale()));
}

TEST(VectorCrossSection, PageHoldingTooFewValuesGivesNull)
{
    auto page = MakeImage(10, 10, [](int, int) { return 1; });
    // The rectangle now claims 400 pixels while the page still holds 100 values. The section has
    // to be refused, since reading the far end point would run past the data.
    page->SetPageRect({0, 0, 20, 20});
    CAnalyze analyze;
    EXPECT_EQ(analyze.VectorCrossSection(page.get(), 0, 0, 19, 19, 25, L"x"), nullptr);
}

TEST(GraphConvert, MakesLinePagesOnlyForTheFourLineTypes)
{
    auto image = MakeImage(4, 4, [](int, int) { return 0; });
    image->SetLabel(L"Image");
    image->SetPageNum(3);
    image->SetSystemText(L"acquired");
    GUID imageId;
    image->GetPageId(imageId);
    const std::vector<float> data = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    struct Case {
        int lineType;
        bool made;
        const wchar_t* label;    // label the page gets
        float zScale;
        const wchar_t* system;   // system text
    };
    // The line type decides more than whether a page is made. Only type 1 keeps the Z scale passed
    // in, the other three get 1, and only type 2 takes its label from the image instead of the
    // argument. The system text of the image is appended after the generated description.
    const Case cases[] = {
        {1, true, L"Counts", 0.25f, L"Histogram of page 3, (1,2) to (3,4). acquired"},
        {2, true, L"Image", 1.0f, L"Section page 3, (1,2) to (3,4). acquired"},
        {9, true, L"Counts", 1.0f, L"Average of page 3, (1,2) to (3,4). acquired"},
        {10, true, L"Counts", 1.0f, L"Average of page 3, (1,2) to (3,4). acquired"},
        {0, false, L"", 0.0f, L""},
        {3, false, L"", 0.0f, L""},
        {8, false, L"", 0.0f, L""},
        {11, false, L"", 0.0f, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineType);
        auto page = CAnalyzeAccess::GraphConvert(image.get(), 0, c.lineType, 3, 2, 1.5f, 0.5f, L"V", L"s", L"Counts",
                                                 L"time", L"Title", 1, 2, 3, 4, data, 0.25f);
        if (!c.made) {
            EXPECT_EQ(page, nullptr);
            continue;
        }
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(static_cast<int>(page->GetLineType()), c.lineType);
        EXPECT_EQ(page->GetPageDataType(), OUTPUT_LINE_DATA);
        tagRECT_SIZE rc;
        page->GetPageRect(rc);
        EXPECT_EQ(rc, (tagRECT_SIZE{0, 0, 3, 2}));
        // The size is counted in bytes: 3 · 2 values of 4 bytes each.
        EXPECT_EQ(page->GetPageDataSize(), 24u);
        EXPECT_EQ(page->m_pFloatData, data);
        EXPECT_FLOAT_EQ(page->GetZScale(), c.zScale);
        EXPECT_FLOAT_EQ(page->GetXOffset(), 1.5f);
        EXPECT_FLOAT_EQ(page->GetXScale(), 0.5f);
        GUID id;
        page->GetPageId(id);
        // The line page must get an id of its own, although much of its text comes from the image.
        EXPECT_NE(std::memcmp(&id, &imageId, sizeof(GUID)), 0);
        std::wstring text;
        page->GetLabel(text);
        EXPECT_EQ(text, c.label);
        page->GetSystemText(text);
        EXPECT_EQ(text, c.system);
        page->GetTitle(text);
        EXPECT_EQ(text, L"Title");
        page->GetXUnits(text);
        EXPECT_EQ(text, L"s");
        page->GetZUnits(text);
        EXPECT_EQ(text, L"V");
    }
}

TEST(GraphConvert, SystemTextIsCutAt160Characters)
{
    auto image = MakeImage(2, 2, [](int, int) { return 0; });
    // The image text alone is longer than the limit, so the cut has to fall inside it, and the
    // generated description at the front survives whole.
    image->SetSystemText(std::wstring(300, L'x'));
    const float value = 1.0f;
    auto page = CAnalyzeAccess::GraphConvert(image.get(), 0, 9, 1, 1, 0.0f, 1.0f, L"", L"", L"", L"", L"", 0, 0, 1, 1,
                                             std::span<const float>(&value, 1), 1.0f);
    ASSERT_NE(page, nullptr);
    std::wstring text;
    page->GetSystemText(text);
    EXPECT_EQ(text.size(), 160u);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind(L"Average of page ", 0), 0u);
}

// A page of 3 by 2 needs six values and five are given. The conversion must return null before it
// copies anything past the end of the data.
TEST(GraphConvert, FewerValuesThanThePageNeedsGiveNull)
{
    auto image = MakeImage(2, 2, [](int, int) { return 0; });
    const std::vector<float> data(5);
    EXPECT_EQ(CAnalyzeAccess::GraphConvert(image.get(), 0, 2, 3, 2, 0.0f, 1.0f, L"", L"", L"", L"", L"", 0, 0, 1, 1,
                                           data, 1.0f),
              nullptr);
}

}   // namespace
