/*
 * Exercises the CProcess page operations: resampling, cropping, rescaling stored values, and
 * marking spots in a float buffer. A test builds a small page from a formula in x and y, runs the
 * operation, and compares the result with values worked out independently from that formula.
 * Resampling hands back a new row-major array, while crop and rescale change the page in place, so
 * what is needed from the old state is kept beforehand. Stored integers may change as long as
 * stored value times Z scale plus Z offset still gives the same physical height, which is why
 * several checks compare heights rather than raw data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "fotrix/Process.h"
#include "fotrix/tests/support/RecordingMessageHook.h"
#include "fotrix/tests/support/TestPages.h"
#include "qmvfileformat/LoadString.h"

namespace fotrix {
namespace {

// Reads the stored integer, before scale and offset. The row stride comes from the page's current
// rectangle, so the same call works after a crop; x and y are not range-checked.
int32_t ValueAt(const CKyvPage& page, int x, int y)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    return page.GetPageData()[static_cast<std::size_t>(y) * rc.width + x];
}

// Works in double so that the comparison adds no float rounding of its own to that already in the
// page's scale and offset.
double Phys(const CKyvPage& page, int x, int y)
{
    return static_cast<double>(ValueAt(page, x, y)) * page.GetZScale() + page.GetZOffset();
}

// Bilinear interpolation reproduces a linear surface, so the expected value can be computed
// directly and the tolerance of 1 only covers conversion to integers. Output points span the
// corners inclusively, hence the division by w - 1 and h - 1: the steps are 12 / 6 = 2 in x and 7
// / 4 = 1.75 in y, so out[1 * 7 + 1] samples (5, 3.75) and gives 3800.
TEST(ProcessResample, SamplesALinearSurfaceBilinearly)
{
    auto page = test::MakeImage(20, 12, [](int x, int y) { return 10 * x + 1000 * y; });
    const int x1 = 3, y1 = 2, x2 = 15, y2 = 9, w = 7, h = 5;
    const auto out = CProcess::ResampleImage(page.get(), x1, y1, x2, y2, w, h, 0, 0);
    ASSERT_NE(out, nullptr);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double x = x1 + c * double(x2 - x1) / (w - 1), y = y1 + r * double(y2 - y1) / (h - 1);
            EXPECT_NEAR(out[r * w + c], 10 * x + 1000 * y, 1.0) << c << "," << r;
        }
    // The last column and row sample x2 and y2 themselves.
    EXPECT_EQ(out[(h - 1) * w + w - 1], 10 * x2 + 1000 * y2);
}

TEST(ProcessResample, SingleSourceColumnOrOneOutputColumnTakesTheMiddle)
{
    auto page = test::MakeImage(10, 4, [](int x, int y) { return 100 * x + y; });
    // The middle of columns 2 to 7 is taken as the whole column 4, not 4.5, so the rows read 400
    // to 403 rather than 450 and up.
    const auto narrow = CProcess::ResampleImage(page.get(), 2, 0, 7, 3, 0, 4, 0, 0);   // width 0 -> 1
    ASSERT_NE(narrow, nullptr);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(narrow[r], 400 + r);
    // With x1 equal to x2 there is no span to step through, and all three output columns repeat
    // column 5.
    const auto same = CProcess::ResampleImage(page.get(), 5, 1, 5, 2, 3, 2, 0, 0);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ((std::vector<int32_t>(same.get(), same.get() + 6)), (std::vector<int32_t>{501, 501, 501, 502, 502, 502}));
}

TEST(ProcessResample, MirrorsRowsAndColumns)
{
    auto page = test::MakeImage(3, 2, [](int x, int y) { return x + 10 * y; });
    // The last two arguments mirror columns and rows in that order. With both set, the source rows
    // 0 1 2 and 10 11 12 come out fully reversed; with only the last set, the rows swap and each
    // keeps its left-to-right order.
    const auto both = CProcess::ResampleImage(page.get(), 0, 0, 2, 1, 3, 2, 1, 1);
    EXPECT_EQ((std::vector<int32_t>(both.get(), both.get() + 6)), (std::vector<int32_t>{12, 11, 10, 2, 1, 0}));
    const auto rows = CProcess::ResampleImage(page.get(), 0, 0, 2, 1, 3, 2, 0, 1);
    EXPECT_EQ((std::vector<int32_t>(rows.get(), rows.get() + 6)), (std::vector<int32_t>{10, 11, 12, 0, 1, 2}));
}

TEST(ProcessCrop, SizesToPowersOfTwoOrToTheRegion)
{
    struct Case {
        int pow2;
        int width;
        int height;
    };
    for (const Case c : {Case{1, 128, 64}, Case{0, 100, 60}}) {
        SCOPED_TRACE(c.pow2);
        auto page = test::MakeImage(200, 100, [](int x, int y) { return x - y; });
        // Corners are inclusive: 50 to 149 is 100 columns and 20 to 79 is 60 rows. With pow2 set
        // these become 128 by 64.
        CProcess::CropImage(page.get(), 50, 20, 149, 79, c.pow2);
        tagRECT_SIZE rc;
        page->GetPageRect(rc);
        EXPECT_EQ(rc, (tagRECT_SIZE{0, 0, c.width, c.height}));
        // The data size is in bytes, four per value, while the held count is in values.
        EXPECT_EQ(page->GetPageDataSize(), static_cast<uint32_t>(c.width * c.height * 4));
        EXPECT_EQ(page->GetPageDataHeld(), static_cast<std::size_t>(c.width * c.height));
        // The same physical extent is spread over the new pixel count, so the scale shrinks when
        // pixels are added: 100 / 128 = 0.78125 in x and 60 / 64 = 0.9375 in y.
        EXPECT_FLOAT_EQ(page->GetXScale(), 100.0f / c.width);
        EXPECT_FLOAT_EQ(page->GetYScale(), 60.0f / c.height);
    }
}

TEST(ProcessCrop, KeepsTheKeptValuesAndMovesTheOffsetsToTheCropCentre)
{
    // Values near 100000 lie far outside twelve bits, so the crop may store different integers.
    // The test therefore compares physical heights, within one step of the page's Z scale after
    // the crop.
    auto page = test::MakeImage(40, 30, [](int x, int y) { return (x * 37 + y * 91) % 5000 - 2500 + 100000; });
    page->SetZScale(0.01f);
    page->SetZOffset(3.0f);
    page->SetXScale(2.0f);
    page->SetYScale(-0.5f);
    page->SetXOffset(100.0f);
    page->SetYOffset(-7.0f);
    // The crop overwrites the page, so a second page keeps the original values, scale and offset
    // for the comparison.
    const auto before = test::MakeImage(40, 30, [&](int x, int y) { return ValueAt(*page, x, y); });
    before->SetZScale(0.01f);
    before->SetZOffset(3.0f);
    // A mask sized for 40 by 30 no longer matches the cropped page, and the crop must leave it
    // empty.
    page->m_pMask.assign(40 * 30, 1);

    CProcess::CropImage(page.get(), 5, 4, 24, 19, 0);
    tagRECT_SIZE rc;
    page->GetPageRect(rc);
    ASSERT_EQ(rc, (tagRECT_SIZE{0, 0, 20, 16}));
    EXPECT_TRUE(page->m_pMask.empty());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_NEAR(Phys(*page, x, y), Phys(*before, x + 5, y + 4), page->GetZScale() * 1.001) << x << "," << y;
    // The crop's centre, (5 + 24 + 1) / 2 = 15 and (4 + 19 + 1) / 2 = 12, lies 5 and 3 pixels
    // before the old centre (20, 15).
    EXPECT_FLOAT_EQ(page->GetXOffset(), 100.0f - 5 * 2.0f);
    // The negative Y scale turns the move towards smaller rows into a rise: -7 + 1.5 = -5.5.
    EXPECT_FLOAT_EQ(page->GetYOffset(), -7.0f - 3 * -0.5f);
    EXPECT_FLOAT_EQ(page->GetXScale(), 2.0f);
}

// Corners are clamped to the page and put in order, so at least one pixel remains. On this 20 by
// 10 page, x from 50 to -5 becomes 0 to 19, while a region wholly outside collapses onto the
// nearest corner pixel. The swapped pair 12,7 and 3,2 gives 10 by 6.
TEST(ProcessCrop, OrdersAndClampsCornersOffThePage)
{
    struct Case {
        int x1, y1, x2, y2;
        int width, height;
    };
    const Case cases[] = {
        {50, -10, -5, 200, 20, 10},
        {30, 30, 25, 40, 1, 1},
        {-9, -9, -1, -1, 1, 1},
        {12, 7, 3, 2, 10, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        auto page = test::MakeImage(20, 10, [](int x, int y) { return x + 100 * y; });
        CProcess::CropImage(page.get(), c.x1, c.y1, c.x2, c.y2, 0);
        tagRECT_SIZE rc;
        page->GetPageRect(rc);
        EXPECT_EQ(rc.width, c.width);
        EXPECT_EQ(rc.height, c.height);
        EXPECT_GE(page->GetPageDataHeld(), static_cast<std::size_t>(rc.width * rc.height));
    }
}

TEST(ProcessCrop, LimitsThePartialScanLineCount)
{
    auto page = test::MakeImage(64, 64, [](int x, int y) { return x * y; });
    // A count of 50 exceeds the 20 rows kept, so it must drop to 20.
    page->SetScanLineCount(50);
    CProcess::CropImage(page.get(), 0, 0, 63, 19, 0);
    EXPECT_EQ(page->GetScanLineCount(), 20);
}

// A refused crop reports message 30142 and leaves the rectangle, mask and stored values as they
// were.
TEST(ProcessCrop, RefusesAPageWithoutStoredData)
{
    test::CRecordingMessageHook hook;
    auto page = test::MakeImage(8, 8, [](int x, int) { return x; });
    page->SetPageAsNew(-1);
    page->m_pMask.assign(64, 1);
    CProcess::CropImage(page.get(), 1, 1, 4, 4, 1);
    ASSERT_EQ(hook.Ids(), std::vector<unsigned int>{30142});
    EXPECT_EQ(hook.m_messages[0].text, CLoadString(30142).GetResourceString());
    // Comparing with the resource alone would also pass if both strings were empty.
    EXPECT_FALSE(hook.m_messages[0].text.empty());
    tagRECT_SIZE rc;
    page->GetPageRect(rc);
    EXPECT_EQ(rc.width, 8);
    EXPECT_EQ(page->m_pMask.size(), 64u);
    EXPECT_EQ(ValueAt(*page, 7, 7), 7);
}

// Values move to a range centred on zero and are scaled by a power of two to use twelve bits,
// -2048 to 2047, with scale and offset compensating. For 100 and 110 the centre is 105, and ±5
// times 256 gives ±1280; another doubling would give 2560, which does not fit. For 3000 alone the
// stored value becomes 0 and the offset must rise from 10 to about 1510. The last case has a span
// of 2^32 - 1, more than a signed 32-bit integer can hold.
TEST(ProcessImageRescale, CentresAndShiftsIntoTwelveBits)
{
    struct Case {
        int32_t lo, hi;
        int32_t newLo, newHi;
        float scaleFactor;
    };
    const Case cases[] = {
        {-5000, 5000, -1250, 1250, 4.0f},
        {100, 110, -1280, 1280, 1.0f / 256},
        {-100, 2000, -100, 2000, 1.0f},   // fits, cannot double: left alone
        {-1, 1, -1024, 1024, 1.0f / 1024},
        {3000, 3000, 0, 0, 1.0f},          // constant outside the range: centred only
        {5, 5, 5, 5, 1.0f},
        {INT32_MIN, INT32_MAX, -1024, 1023, 2097152.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        auto page = test::MakeImage(2, 1, [&](int x, int) { return x == 0 ? c.lo : c.hi; });
        page->SetZScale(0.5f);
        page->SetZOffset(10.0f);
        const double physLo = c.lo * 0.5 + 10.0, physHi = c.hi * 0.5 + 10.0;
        CProcess::ImageRescale(page.get());
        EXPECT_EQ(ValueAt(*page, 0, 0), c.newLo);
        EXPECT_EQ(ValueAt(*page, 1, 0), c.newHi);
        EXPECT_EQ(page->GetMinZValue(), c.newLo);
        EXPECT_EQ(page->GetMaxZValue(), c.newHi);
        EXPECT_FLOAT_EQ(page->GetZScale(), 0.5f * c.scaleFactor);
        // Shifting down loses up to one new step; the second term allows for float precision in
        // large offsets.
        const double tolerance = page->GetZScale() + std::fabs(physHi) * 1e-7;
        EXPECT_NEAR(Phys(*page, 0, 0), physLo, tolerance);
        EXPECT_NEAR(Phys(*page, 1, 0), physHi, tolerance);
    }
}

TEST(ProcessImageRescale, KeepsEveryPixelWithinOneZStep)
{
    // The fixed seed makes each run use the same data, and unsigned arithmetic wraps by
    // definition.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (int round = 0; round < 6; ++round) {
        const int32_t base = static_cast<int32_t>(next() % 200000) - 100000;
        // Even rounds use spreads up to 100 and odd rounds up to 400000, to cover both enlarging
        // and reducing. Adding 1 keeps the later modulo from dividing by zero.
        const int32_t spread = 1 + static_cast<int32_t>(next() % (round % 2 == 0 ? 100 : 400000));
        std::vector<int32_t> values(31 * 17);
        for (int32_t& v : values)
            v = base + static_cast<int32_t>(next() % static_cast<uint32_t>(spread));
        auto page = test::MakeImage(31, 17, [&](int x, int y) { return values[y * 31 + x]; });
        page->SetZScale(3e-10f);
        page->SetZOffset(-2e-8f);
        CProcess::ImageRescale(page.get());
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 31; ++x) {
                ASSERT_GE(ValueAt(*page, x, y), -2048);
                ASSERT_LE(ValueAt(*page, x, y), 2047);
                const double expected = values[y * 31 + x] * double(3e-10f) + double(-2e-8f);
                ASSERT_NEAR(Phys(*page, x, y), expected, page->GetZScale() * 1.01 + 1e-7 * std::fabs(expected));
            }
    }
}

TEST(ProcessPageOperations, RefuseAPageHoldingFewerValuesThanItsRectangle)
{
    auto page = test::MakeImage(6, 6, [](int x, int y) { return 5000 * x - y; });
    // The rectangle now claims 42 values while 36 are held. The operations must notice this before
    // reading and change nothing: 25000 would otherwise be brought into twelve bits, and the crop
    // would alter the height.
    page->SetPageRect({0, 0, 6, 7});
    EXPECT_EQ(CProcess::ResampleImage(page.get(), 0, 0, 5, 6, 3, 3, 0, 0), nullptr);
    CProcess::ImageRescale(page.get());
    CProcess::CropImage(page.get(), 0, 0, 2, 2, 0);
    tagRECT_SIZE rc;
    page->GetPageRect(rc);
    EXPECT_EQ(rc.height, 7);
    EXPECT_EQ(page->GetPageData()[5], 25000);
    EXPECT_EQ(page->GetZScale(), 1.0f);
}

// Turns a row-major buffer into a set of (x, y) positions, so tests compare which pixels were
// touched and not the value written.
std::set<std::pair<int, int>> Marked(const std::vector<float>& buffer, int width)
{
    std::set<std::pair<int, int>> marked;
    for (std::size_t i = 0; i < buffer.size(); ++i)
        if (buffer[i] != 0.0f)
            marked.insert({static_cast<int>(i) % width, static_cast<int>(i) / width});
    return marked;
}

TEST(ProcessPointValues, MarksDiscsRectanglesAndEllipses)
{
    auto page = test::MakeImage(20, 16, [](int, int) { return 0; });
    struct Case {
        int x, y, rx, ry, shape;
    };
    // The cases cover clipping at the page edges, zero radii and an unknown shape, which marks
    // nothing yet still returns 0. A centre of (20, 16), one past the last pixel, is also
    // accepted: its disc of radius 2 reaches only (19, 15), where 1 + 1 <= 4.
    const Case cases[] = {{10, 8, 3, 9, 0}, {10, 8, 0, 5, 0}, {1, 2, 4, 2, 1}, {18, 14, 5, 3, 2},
                          {10, 8, 4, 1, 2},  {20, 16, 2, 2, 0}, {10, 8, 0, 3, 2}, {10, 8, 3, 0, 2},
                          {10, 8, 3, 3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.rx << "," << c.ry << " shape " << c.shape);
        std::vector<float> buffer(20 * 16, 0.0f);
        EXPECT_EQ(CProcess::SetPointValues(page.get(), buffer, c.x, c.y, c.rx, c.ry, 1.0f, c.shape), 0);
        std::set<std::pair<int, int>> expected;
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 20; ++i) {
                const double dx = i - c.x, dy = j - c.y;
                // A disc takes its radius from rx alone, so ry of 9 in the first case has no
                // effect.
                const int rv = c.shape == 0 ? c.rx : c.ry;
                const bool inBox = std::abs(dx) <= c.rx && std::abs(dy) <= rv;
                bool in = false;
                if (c.shape == 0)
                    in = dx * dx + dy * dy <= double(c.rx) * c.rx;
                else if (c.shape == 1)
                    in = inBox;
                else if (c.shape == 2 && c.rx > 0 && c.ry > 0)
                    in = dx * dx / (double(c.rx) * c.rx) + dy * dy / (double(c.ry) * c.ry) <= 1.0;
                if (in && inBox)
                    expected.insert({i, j});
            }
        EXPECT_EQ(Marked(buffer, 20), expected);
    }
}

// A disc of radius 0 still marks its centre, while an ellipse with zero radii marks nothing.
// Centres beyond the accepted range and a buffer shorter than the page return 1 and write nothing.
TEST(ProcessPointValues, ZeroRadiiAndPointsOffThePage)
{
    auto page = test::MakeImage(8, 8, [](int, int) { return 0; });
    std::vector<float> buffer(64, 0.0f);
    EXPECT_EQ(CProcess::SetPointValues(page.get(), buffer, 3, 4, 0, 0, 2.0f, 0), 0);
    EXPECT_EQ(Marked(buffer, 8), (std::set<std::pair<int, int>>{{3, 4}}));
    buffer.assign(64, 0.0f);
    EXPECT_EQ(CProcess::SetPointValues(page.get(), buffer, 3, 4, 0, 0, 2.0f, 2), 0);
    EXPECT_TRUE(Marked(buffer, 8).empty());
    for (auto [x, y] : {std::pair{-1, 0}, std::pair{9, 0}, std::pair{0, -1}, std::pair{0, 9}})
        EXPECT_EQ(CProcess::SetPointValues(page.get(), buffer, x, y, 1, 1, 2.0f, 0), 1);
    std::vector<float> tooSmall(63, 0.0f);
    EXPECT_EQ(CProcess::SetPointValues(page.get(), tooSmall, 3, 3, 1, 1, 2.0f, 1), 1);
    EXPECT_TRUE(Marked(buffer, 8).empty());
}

TEST(ProcessPointLattice, MarksTheLatticeAroundTheCentreButNotTheCentre)
{
    auto page = test::MakeImage(16, 16, [](int, int) { return 0; });
    std::vector<float> buffer(256, 0.0f);
    // Centre (7, 7); spots (9, 7) and (7, 10) span a = (2, 0) and b = (0, 3).
    EXPECT_EQ(CProcess::SetPointLattice(page.get(), buffer, 9, 7, 7, 10, 0, 1.0f), 0);
    std::set<std::pair<int, int>> expected;
    // na = 16 / 2 = 8 and nb = 16 / 3 = 5: i within ±5, j within ±3.
    for (int i = -5; i <= 5; ++i)
        for (int j = -3; j <= 3; ++j) {
            const int x = 7 + 2 * i, y = 7 + 3 * j;
            if ((i != 0 || j != 0) && x >= 0 && x < 16 && y >= 0 && y < 16)
                expected.insert({x, y});
        }
    EXPECT_EQ(Marked(buffer, 16), expected);

    // A spot on the centre itself gives no vector; its multiples must not mark the centre.
    buffer.assign(256, 0.0f);
    // Here a = (0, 0), so i = 1, j = 0 also lands on (7, 7). Skipping only i = j = 0 would not
    // keep the centre clear; the vector (2, 0) still yields marks along row 7.
    CProcess::SetPointLattice(page.get(), buffer, 7, 7, 9, 7, 0, 1.0f);
    EXPECT_EQ(Marked(buffer, 16).count({7, 7}), 0u);
    EXPECT_FALSE(Marked(buffer, 16).empty());
}

}   // namespace
}   // namespace fotrix
