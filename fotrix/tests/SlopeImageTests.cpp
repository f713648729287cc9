// X and Y slope images and the gradient image.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "fotrix/Analyze.h"
#include "fotrix/ProcessData.h"
#include "fotrix/tests/support/AnalyzeAccess.h"
#include "fotrix/tests/support/TestPages.h"
#include "qmvfileformat/ImagePage.h"

namespace {

using fotrix::CAnalyze;
using fotrix::test::CProcessSettingsScope;
using fotrix::test::MakeImage;

// Turns a stored value into its physical one, raw · Z scale + Z offset, in double precision. The
// data is stored row by row, so the index is y · width + x.
double SlopePhysicalAt(const CKyvPage& page, int x, int y)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    return static_cast<double>(page.GetZScale()) * page.GetPageData()[static_cast<std::size_t>(y) * rc.width + x] +
           page.GetZOffset();
}

// Builds a tilted plane whose slope is the same at each pixel, which lets one number describe the
// whole result. The Z offset is not zero on purpose: a slope that let it through would be wrong by
// that amount.
std::unique_ptr<CImageDataPage> TiltedPage(int xStep, int yStep, float yScale = 1e-9f)
{
    auto page = MakeImage(12, 10, [=](int x, int y) { return xStep * x + yStep * y; }, 1e-9f, yScale);
    page->SetZScale(1e-10f);
    page->SetZOffset(4e-9f);
    page->SetXUnits(L"m");
    page->SetYUnits(L"m");
    page->SetZUnits(L"m");
    page->SetLabel(L"Topography");
    return page;
}

// The borders are checked along with the interior, so the edge pixels, which lack a neighbour on
// one side, must show the true slope too. The small absolute term keeps the tolerance above zero
// if the expected value is 0.
void ExpectEverywhere(const CKyvPage& page, double expected)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    for (int y = 0; y < rc.height; ++y)
        for (int x = 0; x < rc.width; ++x)
            ASSERT_NEAR(SlopePhysicalAt(page, x, y), expected, std::fabs(expected) * 1e-6 + 1e-9) << x << ", " << y;
}

TEST(SlopeImage, XAndYSlopesReadTheTrueSlopeInZOverTheirAxisUnits)
{
    struct Case {
        const char* name;
        int nMode;
        int xStep;
        int yStep;
        float yScale;
        double expected;
        const wchar_t* units;
        const wchar_t* label;
    };
    const Case cases[] = {
        // z = 3·i steps of 1e-10 m per 1e-9 m pixel: a slope of 0.3.
        {"X slope", 0, 3, 0, 1e-9f, 0.3, L"m/m", L"X slope Topography"},
        // z = 5·j steps of 1e-10 m per 2e-9 m line: a slope of 0.25; the X tilt does not count.
        {"Y slope", 1, 7, 5, 2e-9f, 0.25, L"m/s", L"Y slope Topography"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProcessSettingsScope settings;
        // The filter window is fixed so that the expected slopes do not hang on whatever value the
        // setting has otherwise.
        settings.SetInt(fotrix::processdata::kSlopeFilterWindow, 0);
        auto page = TiltedPage(c.xStep, c.yStep, c.yScale);
        // X and Y get different units, so the unit text shows which axis the slope was divided by.
        page->SetYUnits(L"s");
        auto slope = CAnalyze::SlopeOpen(page.get(), c.nMode);
        ASSERT_NE(slope, nullptr);
        ExpectEverywhere(*slope, c.expected);
        std::wstring text;
        slope->GetZUnits(text);
        EXPECT_EQ(text, c.units);
        slope->GetLabel(text);
        EXPECT_EQ(text, c.label);
        // The page itself is left as it was.
        EXPECT_FLOAT_EQ(static_cast<float>(SlopePhysicalAt(*page, 5, 5)),
                        static_cast<float>(5 * (c.xStep + c.yStep)) * 1e-10f + 4e-9f);
    }
}

// The two slopes combine as the root of the sum of their squares: 0.3 and 0.4 give 0.5, where
// adding them would give 0.7.
TEST(SlopeImage, GradientCombinesBothSlopes)
{
    struct Case {
        const char* name;
        int xStep;
        int yStep;
        double expected;
    };
    const Case cases[] = {
        {"plane tilted along X", 3, 0, 0.3},
        // Slopes 0.3 along X and 0.4 along Y: a gradient of 0.5.
        {"plane tilted along both", 3, 4, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProcessSettingsScope settings;
        settings.SetInt(fotrix::processdata::kSlopeFilterWindow, 0);
        auto page = TiltedPage(c.xStep, c.yStep);
        auto gradient = CAnalyze::SlopeOpen(page.get(), 2);
        ASSERT_NE(gradient, nullptr);
        ExpectEverywhere(*gradient, c.expected);
        std::wstring text;
        gradient->GetLabel(text);
        EXPECT_EQ(text, L"Gradient Topography");
    }
}

// The label is cut to 20 characters and the unit to 9, wherever that falls in a word. The unit
// nm/V/sqrtHz loses its last two letters. Only the texts are checked, so the filter setting is
// left alone.
TEST(SlopeImage, LongLabelsAndUnitsAreCut)
{
    struct Case {
        int nMode;
        const wchar_t* label;
    };
    for (const Case& c : {Case{0, L"X slope Topography f"}, Case{1, L"Y slope Topography f"}}) {
        SCOPED_TRACE(c.nMode);
        auto page = TiltedPage(1, 0);
        // The prefix takes eight of the 20 characters, which leaves room for the first twelve of
        // this label.
        page->SetLabel(L"Topography forward scan");
        page->SetZUnits(L"nm");
        page->SetXUnits(c.nMode == 0 ? L"V/sqrtHz" : L"m");
        page->SetYUnits(c.nMode == 1 ? L"V/sqrtHz" : L"m");
        auto slope = CAnalyze::SlopeOpen(page.get(), c.nMode);
        ASSERT_NE(slope, nullptr);
        std::wstring text;
        slope->GetLabel(text);
        EXPECT_EQ(text, c.label);
        slope->GetZUnits(text);
        EXPECT_EQ(text, L"nm/V/sqrt");
    }
}

TEST(SlopeImage, OtherModesGiveThePlainCopy)
{
    auto page = TiltedPage(3, 2);
    // A mode other than 0, 1 and 2 is not an error here: the caller gets a separate page with the
    // same physical values.
    auto copy = CAnalyze::SlopeOpen(page.get(), 7);
    ASSERT_NE(copy, nullptr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_DOUBLE_EQ(SlopePhysicalAt(*copy, x, y), SlopePhysicalAt(*page, x, y));
    // Without a page there is nothing to copy, and the result is null.
    EXPECT_EQ(CAnalyze::SlopeOpen(nullptr, 0), nullptr);
}

}   // namespace
