// The in-place image filters on small images built in the tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/ImageProcess.h"
#include "fotrix/ProcessData.h"
#include "fotrix/tests/support/RecordingMessageHook.h"
#include "fotrix/tests/support/TestPages.h"

namespace fotrix {
namespace {

// Copies the pixels row by row, so the result stays valid as a "before" picture when a filter then
// changes the page in place.
std::vector<int32_t> Values(const CKyvPage& page)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    return {page.GetPageData(), page.GetPageData() + static_cast<std::size_t>(rc.width) * rc.height};
}

// Takes the column first, then the row, and does not check either against the page rectangle.
int32_t Pixel(const CKyvPage& page, int c, int r)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    return page.GetPageData()[static_cast<std::size_t>(r) * rc.width + c];
}

// The weights are 1 2 1, 2 4 2, 1 2 1 and add up to 16, so a constant image comes back unchanged:
// -37 x 16 shifted right by 4 is -37 again.
TEST(ImageFilter, SmoothingSpreadsAPointBinomiallyAndKeepsConstants)
{
    auto constant = test::MakeImage(6, 5, [](int, int) { return -37; });
    CImageProcess::SmoothImage(constant.get());
    EXPECT_EQ(Values(*constant), std::vector<int32_t>(30, -37));

    struct Case {
        int32_t spike;
        int32_t centre, side, corner;
    };
    // Sums are shifted right by 4: negative values round down.
    for (const Case c : {Case{16, 4, 2, 1}, Case{-1, -1, -1, -1}, Case{2000000000, 500000000, 250000000, 125000000}}) {
        SCOPED_TRACE(c.spike);
        auto page = test::MakeImage(7, 7, [&](int x, int y) { return x == 3 && y == 3 ? c.spike : 0; });
        CImageProcess::SmoothImage(page.get());
        EXPECT_EQ(Pixel(*page, 3, 3), c.centre);
        EXPECT_EQ(Pixel(*page, 3, 2), c.side);
        EXPECT_EQ(Pixel(*page, 4, 3), c.side);
        EXPECT_EQ(Pixel(*page, 2, 2), c.corner);
        EXPECT_EQ(Pixel(*page, 4, 4), c.corner);
        EXPECT_EQ(Pixel(*page, 3, 0), 0);
    }
}

TEST(ImageFilter, SmoothingAndSharpeningCopyTheEdgesFromInside)
{
    auto page = test::MakeImage(5, 5, [](int x, int y) { return x == 1 && y == 1 ? 16 : 0; });
    CImageProcess::SmoothImage(page.get());
    // Output row 1 is 2 1 ... after the column fill, so row 0 repeats it and column 0 repeats column 1.
    EXPECT_EQ(Pixel(*page, 1, 0), Pixel(*page, 1, 1));
    EXPECT_EQ(Pixel(*page, 0, 1), Pixel(*page, 1, 1));
    // The corner is reached through both copies: the interior pixel (1, 1) is 16 x 4 >> 4 = 4, and
    // that value spreads to row 0 and column 0.
    EXPECT_EQ(Pixel(*page, 0, 0), 4);
    EXPECT_EQ(Pixel(*page, 4, 4), Pixel(*page, 3, 3));
}

// Each interior pixel becomes 9 times itself minus its eight neighbours. A constant 1000 gives
// 9000 - 8000 = 1000; a lone 10 gives 90 on the spot and -10 in each neighbour.
TEST(ImageFilter, SharpeningKeepsConstantsAndLiftsAPoint)
{
    auto constant = test::MakeImage(5, 4, [](int, int) { return 1000; });
    CImageProcess::SharpImage(constant.get());
    EXPECT_EQ(Values(*constant), std::vector<int32_t>(20, 1000));

    auto page = test::MakeImage(7, 7, [](int x, int y) { return x == 3 && y == 3 ? 10 : 0; });
    CImageProcess::SharpImage(page.get());
    EXPECT_EQ(Pixel(*page, 3, 3), 90);
    EXPECT_EQ(Pixel(*page, 2, 2), -10);
    EXPECT_EQ(Pixel(*page, 4, 3), -10);
    EXPECT_EQ(Pixel(*page, 5, 5), 0);

    // 9 x a large value saturates instead of wrapping.
    auto large = test::MakeImage(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 2000000000 : 0; });
    CImageProcess::SharpImage(large.get());
    EXPECT_EQ(Pixel(*large, 1, 1), 2147483647);
}

// After SetPageAsNew(-1) the page counts as having no stored data, although its pixels can still
// be read. Each filter must then post its own message, 30134 for smoothing and 30135 for
// sharpening, and leave the pixels alone. The hook has to exist before the calls to record them.
TEST(ImageFilter, SmoothingAndSharpeningRefuseAPageWithoutStoredData)
{
    test::CRecordingMessageHook hook;
    auto page = test::MakeImage(5, 5, [](int x, int) { return x; });
    page->SetPageAsNew(-1);
    const std::vector<int32_t> before = Values(*page);
    CImageProcess::SmoothImage(page.get());
    CImageProcess::SharpImage(page.get());
    EXPECT_EQ(hook.Ids(), (std::vector<unsigned int>{30134, 30135}));
    EXPECT_EQ(Values(*page), before);
}

// Only a pixel that is the lowest or highest of its 3 x 3 neighbourhood is replaced, by the
// median. On a ramp the extremes of a neighbourhood sit at its corners, so centres and edge pixels
// stay. The image corners (7, 0) and (0, 5) are extremes themselves and survive because corners
// are left out.
TEST(ImageFilter, MedianFilterRemovesSpikesAndKeepsRamps)
{
    auto ramp = test::MakeImage(8, 6, [](int x, int y) { return 5 * x - 3 * y; });
    const std::vector<int32_t> rampBefore = Values(*ramp);
    CImageProcess::MedianFilterImage(ramp.get());
    EXPECT_EQ(Values(*ramp), rampBefore);

    struct Case {
        int x, y;
        int32_t spike;
        int32_t expected;
    };
    const Case cases[] = {
        {3, 3, 1000, 0},   // interior, maximum of its neighbourhood
        {4, 2, -1000, 0},  // interior minimum
        {3, 0, 1000, 0},   // first row: tested against the neighbourhood centred on row 1
        {7, 3, 1000, 0},   // last column
        {0, 0, 1000, 1000} // corners stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        auto page = test::MakeImage(8, 6, [&](int x, int y) { return x == c.x && y == c.y ? c.spike : 0; });
        CImageProcess::MedianFilterImage(page.get());
        EXPECT_EQ(Pixel(*page, c.x, c.y), c.expected);
    }

    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> dist(-50, 50);
    auto noisy = test::MakeImage(9, 9, [&](int, int) { return dist(rng); });
    const std::vector<int32_t> in = Values(*noisy);
    CImageProcess::MedianFilterImage(noisy.get());
    // Only interior pixels are compared here; the edges follow a different rule, which
    // ReferenceDespiking3x3 covers below.
    for (int y = 1; y < 8; ++y)
        for (int x = 1; x < 8; ++x) {
            std::vector<int32_t> n;
            for (int r = -1; r <= 1; ++r)
                for (int c = -1; c <= 1; ++c)
                    n.push_back(in[(y + r) * 9 + x + c]);
            std::sort(n.begin(), n.end());
            const int32_t centre = in[y * 9 + x];
            // The fifth of nine sorted values is the median. A centre that merely ties with the
            // lowest or highest value is replaced too.
            const int32_t want = centre == n.front() || centre == n.back() ? n[4] : centre;
            ASSERT_EQ(Pixel(*noisy, x, y), want) << x << "," << y;
        }
}

// The 3 x 3 filters written out plainly: 64-bit binomial sums, and the spike rule with a sorted
// neighbourhood, edges one pixel in.
std::vector<int32_t> ReferenceSmoothing3x3(const std::vector<int32_t>& in, int W, int H)
{
    std::vector<int32_t> out(in.size());
    auto at = [&](int x, int y) { return static_cast<int64_t>(in[static_cast<std::size_t>(y) * W + x]); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Moving the centre inward makes an edge pixel repeat its inner neighbour: for W = 8,
            // column 0 uses 1 and column 7 uses 6. Both sides must be at least 3, since std::clamp
            // needs a lower bound no greater than the upper one.
            const int cx = std::clamp(x, 1, W - 2);
            const int cy = std::clamp(y, 1, H - 2);
            int64_t sum = 0;
            for (int r = -1; r <= 1; ++r)
                for (int c = -1; c <= 1; ++c)
                    sum += (r == 0 ? 2 : 1) * (c == 0 ? 2 : 1) * at(cx + c, cy + r);
            // The shift rounds down, where a division by 16 would round toward zero: -1 >> 4 is
            // -1, but -1 / 16 is 0.
            out[static_cast<std::size_t>(y) * W + x] = static_cast<int32_t>(sum >> 4);
        }
    return out;
}

std::vector<int32_t> ReferenceDespiking3x3(const std::vector<int32_t>& in, int W, int H)
{
    // Neighbourhoods are read from in and results go to out, so a pixel already replaced does not
    // influence the ones after it.
    std::vector<int32_t> out = in;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if ((x == 0 || x == W - 1) && (y == 0 || y == H - 1))
                continue;   // corners stay
            const int cx = std::clamp(x, 1, W - 2);
            const int cy = std::clamp(y, 1, H - 2);
            std::vector<int32_t> n;
            for (int r = -1; r <= 1; ++r)
                for (int c = -1; c <= 1; ++c)
                    n.push_back(in[static_cast<std::size_t>(cy + r) * W + cx + c]);
            std::sort(n.begin(), n.end());
            // The pixel's own value is tested, not the one at (cx, cy). On an edge the two differ:
            // the pixel is judged against a neighbourhood in which it is not the centre.
            const int32_t v = in[static_cast<std::size_t>(y) * W + x];
            // Both comparisons are strict, so a flat neighbourhood takes the median branch, which
            // gives back the same value.
            out[static_cast<std::size_t>(y) * W + x] = v > n.front() && v < n.back() ? v : n[4];
        }
    return out;
}

// Lowers the vector units the filters may use for the lifetime of the object.
class CFilterVectorLimit {
public:
    // LimitVectorUnits returns the limit it replaces, and the destructor puts that one back.
    // Nested objects therefore work as long as they end in reverse order, which scopes ensure.
    explicit CFilterVectorLimit(CImageDisplayProcessor::EVectorUnits limit)
        : m_previous(CImageDisplayProcessor::LimitVectorUnits(limit))
    {
    }
    ~CFilterVectorLimit() { CImageDisplayProcessor::LimitVectorUnits(m_previous); }
    CFilterVectorLimit(const CFilterVectorLimit&) = delete;
    CFilterVectorLimit& operator=(const CFilterVectorLimit&) = delete;

private:
    CImageDisplayProcessor::EVectorUnits m_previous;
};

// The plain results are computed once per image and do not depend on the vector limit, so Scalar,
// Avx2 and Avx512 are all held to the same numbers, including the minimum and maximum that the
// page reports.
TEST(ImageFilter, SmoothingAndSpikeFilterGiveThePlainResultsOnEveryPathAndSize)
{
    // Widths around the vector lengths, values over narrow, spiky, tied and full 32-bit ranges
    // (sums past 32 bits and the extreme values included); every path against the plain filters.
    struct Range {
        const char* name;
        std::function<int32_t(uint32_t)> value;
    };
    // In "limits" a whole neighbourhood of maxima would sum to 16 x 2147483647, about 34 thousand
    // million, so a 32-bit sum would wrap. "ties" has only the values 0 to 2, which puts many
    // centres level with an extreme.
    const Range ranges[] = {
        {"small", [](uint32_t r) { return static_cast<int32_t>(r % 101) - 50; }},
        {"ties", [](uint32_t r) { return static_cast<int32_t>(r % 3); }},
        {"spikes", [](uint32_t r) { return r % 7 == 0 ? static_cast<int32_t>(r % 2 == 0 ? 1 << 30 : -(1 << 30)) : 5; }},
        {"full", [](uint32_t r) { return static_cast<int32_t>(r); }},
        {"limits", [](uint32_t r) {
             return r % 2 == 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min() + static_cast<int32_t>(r % 5 == 0);
         }},
    };
    // A 256-bit vector holds 8 values and a 512-bit one 16, hence the widths just below, at and
    // above those. 3 x 3 is the smallest size the plain filters accept.
    const std::pair<int, int> sizes[] = {{3, 3}, {4, 5}, {8, 3}, {9, 4}, {10, 7}, {15, 3}, {16, 6}, {17, 5}, {33, 4}, {41, 9}, {3, 19}};
    using Units = CImageDisplayProcessor::EVectorUnits;
    // The state runs on across ranges and sizes, so each image gets different values, yet the
    // sequence is the same in each run. Adding or moving an entry above changes the data of the
    // images after it.
    uint32_t state = 2024;
    for (const Range& range : ranges) {
        for (const auto& [W, H] : sizes) {
            std::vector<int32_t> in(static_cast<std::size_t>(W) * H);
            for (int32_t& v : in) {
                // Unsigned arithmetic wraps without undefined behaviour. Multiplier and increment
                // are both odd, so the state alternates between odd and even, and "limits"
                // switches between the two ends of the range at each pixel.
                state = state * 1664525u + 1013904223u;
                v = range.value(state);
            }
            const std::vector<int32_t> smoothed = ReferenceSmoothing3x3(in, W, H);
            const std::vector<int32_t> despiked = ReferenceDespiking3x3(in, W, H);
            for (const Units units : {Units::Scalar, Units::Avx2, Units::Avx512}) {
                SCOPED_TRACE(testing::Message() << range.name << " " << W << " x " << H << " units "
                                                << static_cast<int>(units));
                // Lives for one pass of the loop, so the earlier limit is back before the next one
                // is set.
                const CFilterVectorLimit limit(units);
                auto page = test::MakeImage(W, H, [&](int x, int y) { return in[static_cast<std::size_t>(y) * W + x]; });
                CImageProcess::SmoothImage(page.get());
                ASSERT_EQ(Values(*page), smoothed);
                EXPECT_EQ(page->GetMinZValue(), *std::min_element(smoothed.begin(), smoothed.end()));
                EXPECT_EQ(page->GetMaxZValue(), *std::max_element(smoothed.begin(), smoothed.end()));

                // The page is built again because smoothing has overwritten it in place.
                page = test::MakeImage(W, H, [&](int x, int y) { return in[static_cast<std::size_t>(y) * W + x]; });
                CImageProcess::MedianFilterImage(page.get());
                ASSERT_EQ(Values(*page), despiked);
                EXPECT_EQ(page->GetMinZValue(), *std::min_element(despiked.begin(), despiked.end()));
                EXPECT_EQ(page->GetMaxZValue(), *std::max_element(despiked.begin(), despiked.end()));
            }
        }
    }
}

// The values to sort include a duplicate and both ends of the 32-bit range, where comparing by
// subtraction would overflow.
TEST(ImageFilter, SortAndNeighbourhoodHelpers)
{
    std::vector<int32_t> v = {5, -2, 9, 0, -2, 2147483647, -2147483647 - 1};
    CImageProcess::SortShort(v.data(), static_cast<int>(v.size()));
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));

    auto page = test::MakeImage(4, 3, [](int x, int y) { return 10 * y + x; });
    int32_t out[9] = {};
    CImageProcess::SubArray(page.get(), out, 1, 1);
    EXPECT_EQ(std::vector<int32_t>(out, out + 9), (std::vector<int32_t>{0, 1, 2, 10, 11, 12, 20, 21, 22}));
    int32_t untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    // Column 3 is the last of 4, so the neighbourhood would need a column 4. SubArray then writes
    // nothing, and the sevens show it.
    CImageProcess::SubArray(page.get(), untouched, 3, 1);   // on the edge
    EXPECT_EQ(untouched[0], 7);
}

// Before the test assigns a mask, the old 55 must be replaced by 0 rather than kept. Afterwards 2
// of 16 pixels are marked, which is 12.5 percent.
TEST(ImageFilter, MaskAreaIsTheMaskedShareInPercent)
{
    auto page = test::MakeImage(4, 4, [](int, int) { return 0; });
    page->SetMaskArea(55.0f);
    CImageProcess::MaskAreaCalc(page.get());
    EXPECT_EQ(page->GetMaskArea(), 0.0f);
    page->m_pMask.assign(16, 0);
    page->m_pMask[3] = 1;
    page->m_pMask[7] = 1;
    CImageProcess::MaskAreaCalc(page.get());
    EXPECT_FLOAT_EQ(page->GetMaskArea(), 12.5f);
}

// The coefficients stand for 1, x, y, x squared, xy and y squared, in that order. The first is
// ignored, so 123 alone changes nothing.
TEST(ImageFilter, ParabolaSubtractionLeavesTheConstant)
{
    auto page = test::MakeImage(6, 4, [](int x, int y) { return x * y; });
    const std::vector<int32_t> before = Values(*page);
    const float onlyConstant[6] = {123.0f, 0, 0, 0, 0, 0};
    CImageProcess::ParabolaSubtractImage(page.get(), onlyConstant);
    EXPECT_EQ(Values(*page), before);

    // x = i - W/2, y = j - H/2; the sum is truncated toward zero.
    const float c[6] = {0.0f, 0.5f, -1.0f, 0.25f, 0.0f, 0.0f};
    CImageProcess::ParabolaSubtractImage(page.get(), c);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i) {
            const double x = i - 3;
            const double y = j - 2;
            // Pixel (4, 3) has x = 1 and y = 1: 0.5 - 1 + 0.25 = -0.25 truncates to 0 and the
            // pixel stays 12, where rounding down would make it 13.
            EXPECT_EQ(Pixel(*page, i, j), before[j * 6 + i] - static_cast<int32_t>(0.5 * x - y + 0.25 * x * x));
        }
}

// The surface is written in i - 8 and j - 8 because the fit puts its origin at half the width and
// height. A return of 0 means that coefficients were found.
TEST(ImageFilter, ParabolaFitRecoversASecondOrderSurface)
{
    auto surface = [](double x, double y) { return 8 * x * x - 12 * x * y + 4 * y * y + 20 * x - 28 * y + 100; };
    auto page = test::MakeImage(16, 16, [&](int i, int j) { return static_cast<int32_t>(surface(i - 8, j - 8)); });
    float c[6] = {};
    ASSERT_EQ(CImageProcess::ParabolaFitImage(page.get(), nullptr, c), 0);
    // The fit runs on the rescaled integers: in physical units it is the surface.
    const float zs = page->GetZScale();
    // Only the constant term takes the Z offset; the other coefficients need the scale alone.
    EXPECT_NEAR(c[0] * zs + page->GetZOffset(), 100.0, 0.05);
    const float expected[6] = {100, 20, -28, 8, -12, 4};
    for (int k = 1; k < 6; ++k)
        EXPECT_NEAR(c[k] * zs, expected[k], 0.05) << k;

    // An empty mask leaves nothing to fit.
    test::CRecordingMessageHook hook;
    std::vector<uint8_t> mask(256, 0);
    EXPECT_EQ(CImageProcess::ParabolaFitImage(page.get(), mask.data(), c), 1);
    // The array still held the first fit, so this shows that a failed fit clears all six
    // coefficients.
    EXPECT_EQ(std::count(c, c + 6, 0.0f), 6);
}

// Rows start about 100 apart with noise of up to 500 on top. Each row is shifted by its own mean,
// and as pixels are integers the mean afterwards may be off by up to 1.
TEST(ImageFilter, BackgroundWithoutMaskZeroesEveryRowMean)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> dist(-500, 500);
    auto page = test::MakeImage(16, 8, [&](int x, int y) { return 100 * y + 3 * x + dist(rng); });
    CImageProcess::BackImage(page.get(), 0, 0, nullptr);
    for (int y = 0; y < 8; ++y) {
        double sum = 0;
        for (int x = 0; x < 16; ++x)
            sum += Pixel(*page, x, y);
        EXPECT_NEAR(sum / 16, 0.0, 1.0) << y;
    }
}

// Only the top three rows are masked, so column x has the masked mean 100x + 1. Column 0 must rise
// from 1 to 151 and column 3 must fall from 301 to 151, unlike the row mode above, which ends at
// zero.
TEST(ImageFilter, BackgroundColumnModeWithMaskSetsMaskedMeans)
{
    auto page = test::MakeImage(4, 6, [](int x, int y) { return x * 100 + y; });
    std::vector<uint8_t> mask(24, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            mask[y * 4 + x] = 1;
    CImageProcess::BackImage(page.get(), 2, 1, mask.data());
    // The masked mean over the image is 150 + 1; every column's masked mean becomes it.
    for (int x = 0; x < 4; ++x) {
        double sum = 0;
        for (int y = 0; y < 3; ++y)
            sum += Pixel(*page, x, y);
        EXPECT_NEAR(sum / 3, 151.0, 1.0) << x;
    }
}

TEST(ImageFilter, ZeroLevelReadsTheChosenLevelAsZero)
{
    // Most values are 40; the mean of 40 x 12 and 100 x 4 is 55.
    auto page = test::MakeImage(4, 4, [](int, int y) { return y == 3 ? 100 : 40; });
    page->SetZScale(0.5f);
    page->SetZOffset(7.0f);
    tagSProcessData saved;
    // The process settings are shared by the whole program, so they are saved here and put back at
    // the end.
    CImageProcessPreference::GetProcessData(saved);
    tagSProcessData settings = saved;
    // Method 3 takes the most frequent value and method 1 the mean. With the mean, the pixels of
    // 40 would read (40 - 55) x 0.5 = -7.5 instead of 0.
    processdata::SetInt(settings, processdata::kZeroLevelMethod, 3);
    CImageProcessPreference::SetProcessData(settings);
    CImageProcess::BackImage(page.get(), 4, 0, nullptr);
    std::map<int32_t, int> counts;
    for (int32_t v : Values(*page))
        ++counts[v];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_FLOAT_EQ(most->first * page->GetZScale() + page->GetZOffset(), 0.0f);

    // The mean over an empty mask: nothing changes.
    const float offset = page->GetZOffset();
    processdata::SetInt(settings, processdata::kZeroLevelMethod, 1);
    CImageProcessPreference::SetProcessData(settings);
    std::vector<uint8_t> mask(16, 0);
    CImageProcess::BackImage(page.get(), 4, 1, mask.data());
    EXPECT_EQ(page->GetZOffset(), offset);
    // The checks above are all EXPECTs, so a failing one still gets here. An ASSERT would leave
    // the test early with the changed settings in force.
    CImageProcessPreference::SetProcessData(saved);
}

TEST(ImageFilter, ScanSmoothingFollowsTheScanDirection)
{
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> dist(-400, 400);
    // Drawn once and shared by both calls of make, so the two pages start out equal and one
    // "before" serves for both.
    std::vector<int> columnNoise(64);
    for (int& v : columnNoise)
        v = dist(rng);
    // Quadratic down every column, noise across them: smoothing columns keeps the interior.
    auto make = [&] {
        return test::MakeImage(64, 64, [&](int x, int y) { return (y - 20) * (y - 20) + columnNoise[x]; });
    };
    auto largestChange = [](const CKyvPage& page, const std::vector<int32_t>& before) {
        int32_t largest = 0;
        // The outer 11 rows and columns are left out, as the claim holds for the interior only.
        for (int y = 11; y < 53; ++y)
            for (int x = 11; x < 53; ++x)
                largest = std::max(largest, std::abs(Pixel(page, x, y) - before[y * 64 + x]));
        return largest;
    };
    auto columns = make();
    // Scan 2 smooths down the columns, where the noise is constant. Scan 1 below smooths along the
    // rows, mixes the noise of neighbouring columns and so must change the data clearly.
    columns->SetScan(2);
    const std::vector<int32_t> before = Values(*columns);
    CImageProcess::ScanSmoothImage(columns.get());
    // The weights are rounded to 1/1024: a quadratic keeps its values to a few steps.
    EXPECT_LE(largestChange(*columns, before), 8);

    auto rows = make();
    rows->SetScan(1);
    CImageProcess::ScanSmoothImage(rows.get());
    EXPECT_GT(largestChange(*rows, before), 100);
}

// Two terraces with the same slope of 8 per column are separated by a jump of 3000. Each must
// become level within a row while the height difference between them remains.
TEST(ImageFilter, FlatteningLevelsTerracesAndMarksTheSteps)
{
    auto page = test::MakeImage(64, 64, [](int i, int) { return 8 * i + (i >= 32 ? 3000 : 0); });
    test::CRecordingMessageHook hook;
    CImageProcess::FlatImage(page.get());
    EXPECT_TRUE(hook.m_messages.empty());
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(Pixel(*page, x, y), Pixel(*page, x < 32 ? 0 : 63, y)) << x << "," << y;
            // Columns 31 and 32 are the ones whose left and right neighbours lie on different
            // terraces. They are marked 0 and the rest 1, so 62 of 64 columns remain, which is
            // 96.875 percent.
            ASSERT_EQ(page->m_pMask[y * 64 + x], x == 31 || x == 32 ? 0 : 1) << x << "," << y;
        }
    }
    EXPECT_NE(Pixel(*page, 0, 0), Pixel(*page, 63, 0));
    EXPECT_FLOAT_EQ(page->GetMaskArea(), 96.875f);
}

// The parabola runs from 0 to 1024, so less than 102 may remain. Subtracting it with the wrong
// sign or twice over would leave a range at least as large as before.
TEST(ImageFilter, FlatteningRemovesACurvatureInsteadOfFlippingIt)
{
    auto page = test::MakeImage(64, 64, [](int i, int) { return (i - 32) * (i - 32); });
    const auto [lo, hi] = std::minmax_element(page->GetPageData(), page->GetPageData() + 64 * 64);
    // Has to be computed before FlatImage, because lo and hi point into the pixels that it
    // changes.
    const int32_t range = *hi - *lo;
    CImageProcess::FlatImage(page.get());
    const auto [lo2, hi2] = std::minmax_element(page->GetPageData(), page->GetPageData() + 64 * 64);
    EXPECT_LT(*hi2 - *lo2, range / 10);
}

// Without a step to stand out, the call must post message 30136 and leave the pixels as they were,
// rather than fit to an empty selection.
TEST(ImageFilter, FlatteningAFeaturelessTiltFindsNothingToFitAndKeepsTheData)
{
    test::CRecordingMessageHook hook;
    // Every pixel has the same gradient: none lies below 0.9 x the mean residual.
    auto page = test::MakeImage(16, 16, [](int i, int) { return 8 * i; });
    const std::vector<int32_t> before = Values(*page);
    CImageProcess::FlatImage(page.get());
    EXPECT_EQ(hook.Ids(), std::vector<unsigned int>{30136});
    EXPECT_EQ(Values(*page), before);
}

}   // namespace
}   // namespace fotrix
