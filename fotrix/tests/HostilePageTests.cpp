/*
 * Draws pages with damaged header values and checks how they are turned down: no exception, a null
 * result and a single diagnostic line, at two target sizes. MakeHostile pairs such a header with
 * sound pixel data, so the header alone decides the outcome. CLogLines collects the debug output
 * while it lives, so it has to be constructed before the drawing call it watches. The remaining
 * tests cover a redraw, a moderate skew that must still draw, and a page that claims rows but has
 * no columns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "platform/DebugOutput.h"
#include "qmvfileformat/ImagePage.h"
#include "support/TestPages.h"

namespace fotrix {
namespace {

using D = CImageDisplayProcessor;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Collects the diagnostic lines for a scope.
class CLogLines {
public:
    CLogLines()
    {
        // The sink keeps this object's address and appends to its vector, which is why copying is
        // deleted below.
        platform::SetDebugOutputSinkForTesting([this](std::wstring_view line) { m_lines.emplace_back(line); });
    }
    // An empty sink is set here, not the one that was active before, so two of these must not be
    // nested.
    ~CLogLines() { platform::SetDebugOutputSinkForTesting({}); }
    CLogLines(const CLogLines&) = delete;
    CLogLines& operator=(const CLogLines&) = delete;

    std::vector<std::wstring> m_lines;
};

// The header fields of a page read from a damaged file.
struct SHostilePage {
    const char* name;
    int width;
    int height;
    float xScale;
    float yScale;
    float xyScale;
    float angle;
};

// The width and height must not be negative: the casts to size_t would turn them into a huge
// count.
std::unique_ptr<CImageDataPage> MakeHostile(const SHostilePage& h)
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageRect({0, 0, h.width, h.height});
    page->SetXScale(h.xScale);
    page->SetYScale(h.yScale);
    page->SetXYscale(h.xyScale);
    page->SetAngle(h.angle);
    page->SetZScale(1.0f);
    const auto count = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height);
    auto values = std::make_unique<int32_t[]>(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<int32_t>(i * 37 % 101);
    // This size is in bytes, while SetPageData takes the number of values: a 4 x 4 page gives 64
    // and 16.
    page->SetPageDataSize(static_cast<uint32_t>(count * 4));
    page->SetPageData(std::move(values), count);
    return page;
}

tagSContrast WithAngleType(int angleType)
{
    tagSContrast c = CDisplayParams::m_sDefaultContrast;
    c.AngleType = angleType;
    return c;
}

tagSContrast WithPageAngle() { return WithAngleType(1); }

TEST(HostilePage, IsRefusedWithOneLogLineAndNoException)
{
    // angleOnly: only the page's angle is damaged, which a contrast without the page angle leaves out.
    const struct {
        SHostilePage page;
        bool angleOnly;
    } cases[] = {
        {{"skew far past the output", 4, 4, 1.0f, 2e-9f, 0.5f, 0.0f}, false},
        {{"skew far past the output, rotated", 4, 4, 1.0f, 2e-9f, 0.5f, 30.0f}, false},
        {{"Y scale NaN with skew", 4, 4, 1.0f, kNaN, 0.1f, 0.0f}, false},
        {{"XY scale infinite", 4, 4, 1.0f, 1.0f, kInf, 0.0f}, false},
        {{"X scale NaN", 4, 4, kNaN, 1.0f, 0.0f, 0.0f}, false},
        {{"skew overflowing to infinity", 4, 4, 1.0f, 1e-30f, 1e30f, 0.0f}, false},
        {{"angle NaN", 4, 4, 1.0f, 1.0f, 0.0f, kNaN}, true},
        {{"angle infinite", 4, 4, 1.0f, 1.0f, 0.0f, -kInf}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.name);
        auto page = MakeHostile(c.page);
        for (const int angleType : {1, 0}) {
            const tagSContrast contrast = WithAngleType(angleType);
            for (const SIZE size : {SIZE{64, 64}, SIZE{300, 200}}) {
                SCOPED_TRACE(testing::Message() << angleType << " " << size.cx);
                // A new log for each draw, so the line count below belongs to this one call.
                CLogLines log;
                std::unique_ptr<SPixMap> map;
                EXPECT_NO_THROW(map = D::ConvertPage2BMP(page.get(), size, &contrast, 256, 256));
                if (angleType == 0 && c.angleOnly) {
                    ASSERT_NE(map, nullptr);
                    EXPECT_TRUE(log.m_lines.empty());
                    EXPECT_LE(map->rcImage.width, size.cx);
                    EXPECT_LE(map->rcImage.height, size.cy);
                } else {
                    EXPECT_EQ(map, nullptr);
                    ASSERT_EQ(log.m_lines.size(), 1U);
                    // With position 0, rfind can match only at the start, which makes this a
                    // prefix test.
                    EXPECT_EQ(log.m_lines[0].rfind(L"Image page not drawn: ", 0), 0U);
                }
            }
        }
    }
}

// CreatePixmap still returns a pixmap for this page; after UpdateImageData it has no pixels, and
// the two calls together have logged one line. The rectangle has to stay within the 40 x 30 target
// although the angle is NaN, which has no defined conversion to an integer.
TEST(HostilePage, RedrawOfARefusedPageKeepsItsRectangleInWholeNumbers)
{
    auto page = MakeHostile({"angle NaN", 8, 8, 1.0f, 1.0f, 0.0f, kNaN});
    const tagSContrast contrast = WithPageAngle();
    CLogLines log;
    auto map = D::CreatePixmap(page.get(), &contrast);
    ASSERT_NE(map, nullptr);
    D::UpdateImageData(map.get(), 256, 40, 30, 0);
    EXPECT_GE(map->rcImage.width, 0);
    EXPECT_LE(map->rcImage.width, 40);
    EXPECT_LE(map->rcImage.height, 30);
    EXPECT_EQ(map->pPixels, nullptr);
    EXPECT_EQ(log.m_lines.size(), 1U);
}

// Counterpart to the refusals: a skew of 0.5 together with a 30 degree page angle must give pixels
// and log nothing.
TEST(HostilePage, ModestSkewAndRotationStillDraw)
{
    auto page = MakeHostile({"skewed", 16, 16, 1.0f, 1.0f, 0.5f, 30.0f});
    const tagSContrast contrast = WithPageAngle();
    CLogLines log;
    auto map = D::ConvertPage2BMP(page.get(), {64, 64}, &contrast, 256, 256);
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->pPixels, nullptr);
    EXPECT_TRUE(log.m_lines.empty());
}

TEST(HostilePage, ClaimedRowsWithoutValuesAreNotVisited)
{
    // 0 x 1744830464 pixels hold no value: the line correction has no row to visit.
    auto page = std::make_unique<CImageDataPage>();
    // The height still fits a signed 32-bit int, so nothing overflows here, but a loop over the
    // rows alone would run 1.7 billion times.
    page->SetPageRect({0, 0, 0, 1744830464});
    page->SetXScale(1.0f);
    page->SetYScale(1.0f);
    page->SetZScale(1.0f);
    page->SetPageDataSize(4);
    page->SetPageData(std::make_unique<int32_t[]>(1), 1);
    for (const int scaleMode : {0, 2, 4}) {
        tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
        contrast.ScaleMode = scaleMode;
        auto map = D::CreatePixmap(page.get(), &contrast);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(D::PixmapArrayTransform(map.get(), 0, {0, 0, 0, 1744830464}), nullptr);
        EXPECT_EQ(D::ConvertPage2BMP(page.get(), {64, 64}, &contrast, 256, 256), nullptr);
    }
}

}   // namespace
}   // namespace fotrix
