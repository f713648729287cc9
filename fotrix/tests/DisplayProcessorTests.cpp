/*
 * Exercises how a page of 32-bit values becomes a bitmap of colour indices: values are scaled to
 * 16 bits, looked up in a 65536-entry table and written as padded rows. The early tests check
 * scaling, rounding, row padding and index maps against hand-worked numbers. The later ones draw a
 * page through a pixmap record and compare the result with a second route that must agree: a fresh
 * record, another entry point, a table lookup or the plain scalar loops. Most of these drawing
 * tests build a page, create a record for it, adjust the record's fields and then redraw, because
 * the redraw takes its settings from the record. The vector-unit limit outlives a single call, so
 * tests that change it do so through a scoped holder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "support/RecordingMessageHook.h"
#include "support/TestPages.h"

namespace fotrix {
namespace {

using D = CImageDisplayProcessor;
using test::MakeImage;

// Holds the vector-unit limit for a scope.
class CVectorLimit {
public:
    // LimitVectorUnits hands back the limit it replaces, so one call both sets the new limit and
    // gives the destructor the value to restore. Nested holders therefore unwind in the right
    // order, even when a failed ASSERT leaves the test early.
    explicit CVectorLimit(D::EVectorUnits limit) : m_previous(D::LimitVectorUnits(limit)) {}
    ~CVectorLimit() { D::LimitVectorUnits(m_previous); }
    // A copy would restore the same saved limit a second time, at a moment when another limit
    // might be in force.
    CVectorLimit(const CVectorLimit&) = delete;
    CVectorLimit& operator=(const CVectorLimit&) = delete;

private:
    D::EVectorUnits m_previous;
};

// Takes the range by value because ScaleLongToShort overwrites its max and min arguments with the
// 16-bit limits. The caller's range stays usable for working out expected values, and the
// overwriting is checked on each call made through this helper.
std::vector<int16_t> Scaled(const std::vector<int32_t>& in, int32_t max, int32_t min)
{
    std::vector<int16_t> out(in.size());
    D::ScaleLongToShort(in.data(), out.data(), max, min, static_cast<int>(in.size()));
    EXPECT_EQ(max, 32767);
    EXPECT_EQ(min, -32768);
    return out;
}

TEST(ScaleLongToShort, ScalesWideAndNarrowRangesOntoSixteenBits)
{
    struct Case { std::vector<int32_t> in; int32_t max; int32_t min; std::vector<int16_t> out; };
    // Worked for the first row: the span is 3, so the factor is 65536 / 3 = 21845.33; value 1
    // gives 21845.33 - 32768 = -10922.67, cut towards zero to -10922. In the fourth row max equals
    // min, and a value at or above max gives 32767, so nothing is divided by the zero span. The
    // last row has values outside its range, which clamp, while 4 gives 4 * 1638.4 - 32768 =
    // -26214.4, hence -26214.
    const Case cases[] = {
        {{0, 1, 2, 3}, 3, 0, {-32768, -10922, 10922, 32767}},
        {{0, 100000, 200000}, 200000, 0, {-32768, 0, 32767}},
        {{-2147483647, 0, 2147483647}, 2147483647, -2147483647, {-32768, 0, 32767}},
        {{5, 5, 9}, 5, 5, {32767, 32767, 32767}},
        {{-10, 50, 4}, 40, 0, {-32768, 32767, -26214}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scaled(c.in, c.max, c.min), c.out);

    // With no input the call returns null but still replaces the range, so a caller can't count on
    // its max surviving a refused call.
    int32_t max = 3;
    int32_t min = 0;
    EXPECT_EQ(D::ScaleLongToShort(nullptr, max, min, 4), nullptr);
    EXPECT_EQ(max, 32767);
}

TEST(ScaleLongToShort, EveryValueMatchesTheDoubleFormulaWhateverTheRunLength)
{
    // Runs long enough for the wide path and tails of every length after it, over narrow, odd
    // and full 32-bit ranges, values inside and outside the range.
    struct Range { int32_t max; int32_t min; };
    const Range ranges[] = {{3, 0}, {255, -256}, {65535, 0}, {99991, -7}, {200000, 0}, {2147483647, -2147483647},
                            {2147483647, -2147483648}, {-1000, -1003}};
    // The generator's state runs on through all the loops, so runs get different values while the
    // test stays repeatable. The arithmetic is unsigned, where wrapping is well defined.
    uint32_t state = 99;
    for (const auto units : {D::EVectorUnits::Scalar, D::EVectorUnits::Avx2, D::EVectorUnits::Avx512}) {
        for (const Range& r : ranges) {
            for (const int n : {1, 7, 8, 9, 15, 16, 17, 1000, 1023}) {
                SCOPED_TRACE(testing::Message() << r.max << " " << r.min << " n " << n << " units " << static_cast<int>(units));
                const CVectorLimit limit(units);
                std::vector<int32_t> in(static_cast<std::size_t>(n));
                // The span needs 64 bits: 2147483647 - (-2147483648) is 4294967295, which
                // overflows a 32-bit int.
                const int64_t span = static_cast<int64_t>(r.max) - r.min;
                for (int32_t& v : in) {
                    state = state * 1664525u + 1013904223u;
                    // Spreads the values from one below the minimum to one above the maximum. For
                    // the range 0 to 3 the span is 3: a remainder of 0 gives -1, and 999 gives 999
                    // * 5 / 999 - 1 = 4.
                    const int64_t step = static_cast<int64_t>(state % 1000u) * (span + 2) / 999 - 1;
                    // At the full 32-bit range, one step beyond either end no longer fits the
                    // type, so the sum is clamped before it is narrowed.
                    v = static_cast<int32_t>(std::clamp<int64_t>(r.min + step, INT32_MIN, INT32_MAX));
                }
                // Puts both limits into the run so that the clamping branches are reached. With a
                // run of one the second assignment wins, and the single value is the maximum.
                in.front() = r.min;
                in.back() = r.max;
                const double factor = 65536.0 / static_cast<double>(span);
                std::vector<int16_t> expected;
                for (const int32_t v : in) {
                    // The upper test comes first, as it decides the result when max and min
                    // coincide. Between the limits the offset from min is taken in 64 bits,
                    // scaled, lowered by 32768 and only then cut towards zero; cutting before the
                    // subtraction would give other results for negative values.
                    if (v >= r.max)
                        expected.push_back(32767);
                    else if (v <= r.min)
                        expected.push_back(-32768);
                    else
                        expected.push_back(static_cast<int16_t>(static_cast<double>(static_cast<int64_t>(v) - r.min) * factor -
                                                                32768.0));
                }
                EXPECT_EQ(Scaled(in, r.max, r.min), expected);
            }
        }
    }
}

TEST(ScaleLongToShort, RectangleFormWritesOnlyItsRows)
{
    const std::vector<int32_t> data = {0, 1, 2, 3, 4, 5, 6, 7, 8};   // 3 x 3
    // The 77s mark entries that must stay untouched; neither of the two expected results equals
    // 77.
    std::vector<int16_t> out(9, 77);
    int32_t max = 8;
    int32_t min = 0;
    // The second rectangle picks two columns of the middle row, holding 4 and 5. With a span of 8
    // the factor is 8192, so they become 4 * 8192 - 32768 = 0 and 5 * 8192 - 32768 = 8192, written
    // at their own positions in the 3 x 3 output and not packed at its start.
    D::ScaleLongToShort(data.data(), {0, 0, 3, 3}, {1, 1, 2, 1}, out.data(), max, min);
    EXPECT_EQ(out, (std::vector<int16_t>{77, 77, 77, 77, 0, 8192, 77, 77, 77}));
}

TEST(ConvertLongToShort, ClampsWithoutScaling)
{
    // One value lies below min, one above max and two lie between them. 40000 comes out as 100,
    // the given max, and not as the 16-bit limit. Unlike the scaling call, this one leaves max and
    // min as they were.
    const std::vector<int32_t> data = {-70000, 12, 40000, -5};
    std::vector<int16_t> out(4);
    int32_t max = 100;
    int32_t min = -32768;
    D::ConvertLongToShort(data.data(), out.data(), max, min, 4);
    EXPECT_EQ(out, (std::vector<int16_t>{-32768, 12, 100, -5}));
    EXPECT_EQ(max, 100);
    EXPECT_EQ(min, -32768);
}

TEST(DisplayProcessor, RoundsHalvesAwayFromZero)
{
    struct Case { double in; int32_t out; };
    // Adding 0.5 and truncating would pass for 2.5 but turn -2.5 into -2 and -0.5 into 0, so the
    // negative halves are the cases that matter here.
    for (const Case c : {Case{2.5, 3}, Case{-2.5, -3}, Case{0.0, 0}, Case{2.49, 2}, Case{-0.5, -1}})
        EXPECT_EQ(D::Round(c.in), c.out) << c.in;
}

TEST(DisplayProcessor, MakeImageDataPadsRowsAndPutsTheLastRowFirst)
{
    const std::vector<uint16_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};   // 5 x 2
    auto rows = D::MakeImageData(pixels.data(), {0, 0, 5, 2});
    ASSERT_NE(rows, nullptr);
    // A row of 5 is padded to the next multiple of 4, which is 8, so two rows take 16 entries. The
    // padding is compared as well and has to be zero.
    EXPECT_EQ(std::vector<uint16_t>(rows.get(), rows.get() + 16),
              (std::vector<uint16_t>{6, 7, 8, 9, 10, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(D::MakeImageData(nullptr, {0, 0, 5, 2}), nullptr);
}

TEST(DisplayProcessor, RowAndColumnMapsFollowTheScaleSigns)
{
    struct Case { float xScale; float yScale; std::vector<int32_t> columns; std::vector<int32_t> rows; };
    // Eight output positions over four page positions use each page index twice. A positive X
    // scale runs the columns upwards, while a positive Y scale runs the rows downwards, so output
    // row 0 shows page row 3. A negative scale reverses its own axis and leaves the other alone.
    const Case cases[] = {
        {1.0f, 1.0f, {0, 0, 1, 1, 2, 2, 3, 3}, {3, 3, 2, 2, 1, 1, 0, 0}},
        {-1.0f, 1.0f, {3, 3, 2, 2, 1, 1, 0, 0}, {3, 3, 2, 2, 1, 1, 0, 0}},
        {1.0f, -1.0f, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xScale << " " << c.yScale);
        auto page = MakeImage(4, 4, [](int, int) { return 0; }, c.xScale, c.yScale);
        auto map = D::CreatePixmap(page.get(), &CDisplayParams::m_sDefaultContrast);
        // The mapping is built for the output size in rcImage, so this has to be set before
        // PixmapSetMapping; the checks then read 8 entries from each map.
        map->rcImage = {0, 0, 8, 8};
        D::PixmapSetMapping(map.get());
        EXPECT_EQ(std::vector<int32_t>(map->pColumnMap.get(), map->pColumnMap.get() + 8), c.columns);
        EXPECT_EQ(std::vector<int32_t>(map->pRowMap.get(), map->pRowMap.get() + 8), c.rows);
    }
}

// Steps such as 7 / 1000 have no exact binary form, so a position built up from them can drift
// past the last index. The negative X scale runs the columns downwards, which puts the lower bound
// at risk as well as the upper one. An index of 7 or -1 would address a pixel outside its row.
TEST(DisplayProcessor, MapsStayInsideThePageWhenSteppingOvershoots)
{
    auto page = MakeImage(7, 3, [](int, int) { return 0; }, -1.0f, 1.0f);
    auto map = D::CreatePixmap(page.get(), &CDisplayParams::m_sDefaultContrast);
    map->rcImage = {0, 0, 1000, 999};
    D::PixmapSetMapping(map.get());
    for (int i = 0; i < 1000; ++i) {
        ASSERT_GE(map->pColumnMap[static_cast<std::size_t>(i)], 0);
        ASSERT_LT(map->pColumnMap[static_cast<std::size_t>(i)], 7);
    }
    for (int i = 0; i < 999; ++i) {
        ASSERT_GE(map->pRowMap[static_cast<std::size_t>(i)], 0);
        ASSERT_LT(map->pRowMap[static_cast<std::size_t>(i)], 3);
    }
}

// Starts from the default contrast and turns off smoothing and the scale, map and transform modes,
// so expected pixels can be worked out by hand. The number of colours goes into nSpare5, the field
// the drawing tests read it back from.
tagSContrast PlainContrast(int colours)
{
    tagSContrast c = CDisplayParams::m_sDefaultContrast;
    c.SmoothFlag = 0;
    c.ScaleMode = 0;
    c.MapMode = 0;
    c.TransForm = 0;
    c.nSpare5 = colours;
    c.ColorMode = 1;
    c.AngleType = 0;
    return c;
}

TEST(DisplayProcessor, ConvertPage2BMPGivesBottomUpIndexRows)
{
    // Values 0..7 on 4 x 2; range 0..7 scales to t = 0, 1/7, ... 1, which 16 colours put at
    // floor(16 t) (15 at the top). A positive Y scale shows page row 0 at the bottom, which the
    // bottom-up bitmap stores first.
    auto page = MakeImage(4, 2, [](int c, int r) { return c + 4 * r; });
    const tagSContrast contrast = PlainContrast(16);
    // Value 1 lies at 1/7 of the range and gets index floor(16 / 7) = 2, and value 4 gets floor(64
    // / 7) = 9. The maximum would give 16, one past the last index, and is held at 15. Rows of 4
    // need no padding, so the 8 pixels lie next to each other.
    auto map = D::ConvertPage2BMP(page.get(), {4, 2}, &contrast, 16, 16);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->rcImage.width, 4);
    EXPECT_EQ(map->rcImage.height, 2);
    EXPECT_EQ(std::vector<uint16_t>(map->pPixels.get(), map->pPixels.get() + 8),
              (std::vector<uint16_t>{0, 2, 4, 6, 9, 11, 13, 15}));
    EXPECT_EQ(map->pContrast->MaxDisplay, 7);
    EXPECT_EQ(map->pContrast->MinDisplay, 0);
    // These two numbers turn a 16-bit value back into a page value as value * fSpare2[0] +
    // fSpare2[1]. The step is 7 / 65536 and the offset 3.5, so -32768 gives 0 and 0 gives 3.5, the
    // middle of the range.
    EXPECT_FLOAT_EQ(map->pContrast->fSpare2[0], 7.0f / 65536.0f);
    EXPECT_FLOAT_EQ(map->pContrast->fSpare2[1], 7.0f / 65536.0f * 32768.0f);

    EXPECT_EQ(D::ConvertPage2BMP(nullptr, {4, 2}, &contrast, 16, 16), nullptr);
}

// The short form of CreatePixmap takes a size and modes instead of a contrast. It has to draw what
// the long route draws from the default contrast with just those two modes replaced.
TEST(DisplayProcessor, ThumbnailFormDrawsTheDefaultContrastWithTheGivenModes)
{
    auto page = MakeImage(32, 24, [](int c, int r) { return c * c - 7 * r; });
    for (const int colorMode : {0, 1, 2}) {
        for (const int mapMode : {0, 2, 7}) {
            SCOPED_TRACE(testing::Message() << colorMode << " " << mapMode);
            auto thumbnail = D::CreatePixmap(page.get(), SIZE{40, 30}, colorMode, mapMode, 256);
            tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
            contrast.ColorMode = colorMode;
            contrast.MapMode = mapMode;
            // The last count depends on the colour mode: 256 for mode 0, and the grey count for
            // the others. The thumbnail form isn't given this number, so the comparison pins down
            // the choice it makes itself.
            auto direct = D::ConvertPage2BMP(page.get(), {40, 30}, &contrast, 256,
                                             colorMode != 0 ? CDisplayParams::m_nGrayColorCount : 256);
            ASSERT_NE(thumbnail, nullptr);
            ASSERT_NE(direct, nullptr);
            ASSERT_EQ(thumbnail->rcImage, direct->rcImage);
            // Counts stored entries and not visible pixels: the width is rounded up to a multiple
            // of 4, so 31 becomes 32. The size comes from rcImage, the size actually drawn,
            // because reading by the requested size could run past the buffer.
            const auto count = static_cast<std::size_t>((direct->rcImage.width + 3) & ~3) * direct->rcImage.height;
            EXPECT_EQ(std::vector<uint16_t>(thumbnail->pPixels.get(), thumbnail->pPixels.get() + count),
                      std::vector<uint16_t>(direct->pPixels.get(), direct->pPixels.get() + count));
        }
    }
}

TEST(DisplayProcessor, UpdateImageDataGivesTheRowsOfDrawingThenMakeImageData)
{
    struct Case { int width; int height; int outWidth; int outHeight; float yScale; };
    // The sizes cover a drawing at page size, an enlargement with a negative Y scale and a
    // reduction. Widths of 5 and 31 also bring the row padding into the comparison.
    const Case cases[] = {{5, 7, 5, 7, 1.0f}, {13, 9, 31, 17, -1.0f}, {64, 40, 30, 19, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.outWidth << "x" << c.outHeight);
        auto page = MakeImage(c.width, c.height, [](int x, int y) { return x * x * 3 - y * 11 + (x ^ y); }, 1.0f, c.yScale);
        tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
        contrast.nSpare5 = 256;
        auto updated = D::CreatePixmap(page.get(), &contrast);
        D::UpdateImageData(updated.get(), 256, c.outWidth, c.outHeight, 0);
        auto converted = D::ConvertPage2BMP(page.get(), {c.outWidth, c.outHeight}, &contrast, 256,
                                            CDisplayParams::m_nGrayColorCount);
        ASSERT_NE(converted, nullptr);
        ASSERT_EQ(updated->rcImage, converted->rcImage);
        const auto count = static_cast<std::size_t>((converted->rcImage.width + 3) & ~3) * converted->rcImage.height;
        EXPECT_EQ(std::vector<uint16_t>(updated->pPixels.get(), updated->pPixels.get() + count),
                  std::vector<uint16_t>(converted->pPixels.get(), converted->pPixels.get() + count));
    }
}

TEST(DisplayProcessor, RepeatedRedrawsOfOneRecordMatchAFreshRecord)
{
    // One record redrawn with new values, new sizes, new modes and after its rows were taken
    // draws what a record made for each redraw draws.
    struct Step { int seed; int outWidth; int outHeight; int mapMode; int smooth; bool detach; };
    // Neighbouring steps change one kind of thing or several: values alone, then mode and
    // smoothing, then the output size, then back. The fifth step takes the rows away, so the sixth
    // starts from a buffer allocated in between.
    const Step steps[] = {{1, 24, 16, 0, 0, false}, {2, 24, 16, 0, 0, false}, {3, 24, 16, 2, 1, false},
                          {4, 13, 9, 0, 0, false},  {5, 24, 16, 0, 1, true},  {6, 24, 16, 0, 0, false}};
    auto page = MakeImage(24, 16, [](int c, int r) { return c * 7 - r * 5; });
    tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
    auto reused = D::CreatePixmap(page.get(), &contrast);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.seed);
        auto values = std::make_unique<int32_t[]>(24 * 16);
        for (int i = 0; i < 24 * 16; ++i)
            values[static_cast<std::size_t>(i)] = (i * 37 * s.seed) % 1001 - s.seed * 100;
        // The page takes ownership of the new array while the record stays bound to the same page.
        // Any result the record kept from the earlier values is stale from here on.
        page->SetPageData(std::move(values), 24 * 16);
        reused->pContrast->MapMode = s.mapMode;
        reused->pContrast->SmoothFlag = s.smooth;
        D::UpdateImageData(reused.get(), 256, s.outWidth, s.outHeight, 0);

        // Built from the untouched starting contrast and not from the reused record, whose
        // contrast has been through earlier redraws. A setting leaking from one step into the next
        // therefore shows up as a difference.
        tagSContrast fresh = contrast;
        fresh.MapMode = s.mapMode;
        fresh.SmoothFlag = s.smooth;
        auto expected = D::CreatePixmap(page.get(), &fresh);
        D::UpdateImageData(expected.get(), 256, s.outWidth, s.outHeight, 0);
        ASSERT_EQ(reused->rcImage, expected->rcImage);
        const auto count = static_cast<std::size_t>((expected->rcImage.width + 3) & ~3) * expected->rcImage.height;
        EXPECT_EQ(std::vector<uint16_t>(reused->pPixels.get(), reused->pPixels.get() + count),
                  std::vector<uint16_t>(expected->pPixels.get(), expected->pPixels.get() + count));
        // The 16-bit values follow the page's size, 24 x 16, whatever the output size is.
        EXPECT_EQ(std::vector<int16_t>(reused->pShortData.get(), reused->pShortData.get() + 24 * 16),
                  std::vector<int16_t>(expected->pShortData.get(), expected->pShortData.get() + 24 * 16));
        if (s.detach) {
            // With its rows moved out the record has no pixel buffer and must allocate one. The
            // taken buffer stays alive during the redraw, so different addresses prove the record
            // isn't still writing to it, and equal contents prove that it drew the same picture.
            std::unique_ptr<uint16_t[]> taken = std::move(reused->pPixels);
            D::UpdateImageData(reused.get(), 256, s.outWidth, s.outHeight, 0);
            EXPECT_NE(reused->pPixels.get(), taken.get());
            EXPECT_EQ(std::vector<uint16_t>(taken.get(), taken.get() + count),
                      std::vector<uint16_t>(reused->pPixels.get(), reused->pPixels.get() + count));
        }
    }
}

TEST(DisplayProcessor, FirstDrawsIntoThePreviousMapsBuffersMatchFreshDraws)
{
    // A window's maps handed back draw what fresh maps draw, through pages of other sizes and
    // values, other output sizes and the smoothing of the default contrast; where the sizes stay
    // the buffers are the previous ones.
    struct Step { int width; int height; int outWidth; int outHeight; int seed; };
    // The second and fifth steps ask for the sizes of the step before them, which is where the
    // buffers can be kept. The others change the page size, the output size or both, including a
    // return to a smaller page after a larger one.
    const Step steps[] = {{24, 16, 24, 16, 1}, {24, 16, 24, 16, 2}, {13, 9, 31, 17, 3},
                          {40, 30, 20, 15, 4}, {40, 30, 20, 15, 5}, {24, 16, 24, 16, 6}};
    const tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
    std::unique_ptr<SPixMap> previous;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.seed);
        auto page = MakeImage(s.width, s.height, [&](int c, int r) { return (c * 37 * s.seed + r * 11) % 1001 - r * s.seed; });
        // The addresses and the size test must be read before the draw, since the call below takes
        // ownership of the previous map and leaves the pointer null. Afterwards the two raw
        // pointers serve for comparing addresses and are not dereferenced.
        const int16_t* oldShort = previous != nullptr ? previous->pShortData.get() : nullptr;
        const uint16_t* oldPixels = previous != nullptr ? previous->pPixels.get() : nullptr;
        // The pixel buffer depends on the output size and the 16-bit buffer on the number of page
        // values, so both must match before the old addresses can be expected.
        const bool sameSize = previous != nullptr && previous->rcImage.width == s.outWidth &&
                              previous->rcImage.height == s.outHeight &&
                              previous->nShortCount == static_cast<uint32_t>(s.width * s.height);
        // This draw gets the previous map to reuse, while the one after it gets none and allocates
        // everything. The reused one runs first, and the fresh one is its reference.
        auto drawn = D::ConvertPage2BMP(page.get(), {s.outWidth, s.outHeight}, &contrast, 256,
                                        CDisplayParams::m_nGrayColorCount, std::move(previous));
        auto expected = D::ConvertPage2BMP(page.get(), {s.outWidth, s.outHeight}, &contrast, 256,
                                           CDisplayParams::m_nGrayColorCount);
        ASSERT_NE(drawn, nullptr);
        ASSERT_NE(expected, nullptr);
        ASSERT_EQ(drawn->rcImage, expected->rcImage);
        const auto count = static_cast<std::size_t>((expected->rcImage.width + 3) & ~3) * expected->rcImage.height;
        EXPECT_EQ(std::vector<uint16_t>(drawn->pPixels.get(), drawn->pPixels.get() + count),
                  std::vector<uint16_t>(expected->pPixels.get(), expected->pPixels.get() + count));
        const auto values = static_cast<std::size_t>(s.width * s.height);
        EXPECT_EQ(std::vector<int16_t>(drawn->pShortData.get(), drawn->pShortData.get() + values),
                  std::vector<int16_t>(expected->pShortData.get(), expected->pShortData.get() + values));
        EXPECT_EQ(drawn->pContrast->MaxDisplay, expected->pContrast->MaxDisplay);
        EXPECT_EQ(drawn->pContrast->MinDisplay, expected->pContrast->MinDisplay);
        if (sameSize) {
            EXPECT_EQ(drawn->pShortData.get(), oldShort);
            EXPECT_EQ(drawn->pPixels.get(), oldPixels);
        }
        previous = std::move(drawn);
    }
    // A map whose rows were taken gives its 16-bit values only.
    std::unique_ptr<uint16_t[]> taken = std::move(previous->pPixels);
    // The page and output sizes equal those of the last step, so the pixel buffer would have been
    // reused had it still been there. Holding it in taken keeps its address occupied and makes the
    // inequality below meaningful.
    auto page = MakeImage(24, 16, [](int c, int r) { return c - r; });
    auto drawn = D::ConvertPage2BMP(page.get(), {24, 16}, &contrast, 256, CDisplayParams::m_nGrayColorCount,
                                    std::move(previous));
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(drawn->pPixels.get(), taken.get());
}

TEST(DisplayProcessor, RedrawsOfUnchangedAndChangedValuesInPlaceMatchAFreshRecord)
{
    // One record redrawn while the page's values stay, then change in place: a new maximum, a
    // minimum raised so the old one is no longer there, a change inside the range that keeps it,
    // a change outside the data range, a change drawn in the linear mode in between. After each
    // redraw its values, table, bitmap and contrast record equal those of a fresh record drawn
    // with the contrast the reused one had before.
    enum class EChange { None, NewMaximum, MinimumRaised, Inside, OutsideRange, Everything, InLinearMode };
    constexpr int kWidth = 45;
    constexpr int kHeight = 19;
    // Runs of unchanged redraws surround the changes, so a record that keeps results from one
    // redraw to the next is tested both when they may be reused and when they have just become
    // stale. A change that follows another one directly would leave the first case out.
    const EChange changes[] = {EChange::None,          EChange::None, EChange::None,         EChange::NewMaximum,
                               EChange::None,          EChange::None, EChange::MinimumRaised, EChange::None,
                               EChange::None,          EChange::None, EChange::OutsideRange, EChange::None,
                               EChange::Everything,    EChange::None, EChange::None,         EChange::Inside,
                               EChange::None,          EChange::None, EChange::InLinearMode, EChange::None,
                               EChange::None};
    struct Mode { int mapMode; tagRECT_SIZE range; float angle; };
    // The modes differ in map mode, in whether the data range is the page or a part of it, and in
    // rotation. A part range separates changes that affect the measured values from those that
    // affect the drawn ones alone.
    const Mode modes[] = {{0, {}, 0.0f}, {2, {}, 0.0f}, {4, {}, 0.0f}, {1, {4, 3, 30, 12}, 0.0f}, {0, {4, 3, 30, 12}, 0.0f},
                          {0, {}, 30.0f}};
    for (const auto units : {D::EVectorUnits::Scalar, D::EVectorUnits::Avx2, D::EVectorUnits::Avx512}) {
        for (const Mode& m : modes) {
            const CVectorLimit limit(units);
            SCOPED_TRACE(testing::Message() << "mode " << m.mapMode << " range width " << m.range.width << " angle " << m.angle
                                            << " units " << static_cast<int>(units));
            auto page = MakeImage(kWidth, kHeight, [](int x, int y) { return (x * 7919 + y * 104729) % 5003 - 2000 + x * y; });
            tagSContrast contrast = PlainContrast(256);
            contrast.MapMode = m.mapMode;
            contrast.ZRefMode = 2;
            contrast.ZLimit = 10.0f;
            contrast.AngleType = m.angle != 0.0f ? 2 : 0;
            contrast.PlotAngle = m.angle;
            auto reused = D::CreatePixmap(page.get(), &contrast);
            // Writing through this pointer alters the page in place: the array's address and size
            // stay the same and no call announces the change. A record that judged by the address
            // alone would go on showing the old picture.
            int32_t* values = page->GetPageData();
            int step = 0;
            for (const EChange change : changes) {
                SCOPED_TRACE(++step);
                // Places the changes within the area that is measured: the part range where the
                // mode has one, otherwise the whole page.
                const tagRECT_SIZE inside = m.range.width != 0 ? m.range : tagRECT_SIZE{0, 0, kWidth, kHeight};
                auto at = [&](int x, int y) -> int32_t& { return values[static_cast<std::size_t>(y) * kWidth + x]; };
                switch (change) {
                case EChange::None: break;
                // The page starts with values of at most 5002 - 2000 + 44 * 18 = 3794, so a value
                // above 9000 is sure to be a new maximum. It sits in the last corner of the range,
                // where a loop that stops short would miss it.
                case EChange::NewMaximum: at(inside.x + inside.width - 1, inside.y + inside.height - 1) = 9000 + step; break;
                case EChange::MinimumRaised: {
                    // The lowest value is taken over the whole page, and everything less than 50
                    // above it is lifted to that level. The old minimum then occurs nowhere, so
                    // keeping the earlier minimum would scale the page wrongly.
                    const int32_t lowest = *std::min_element(values, values + kWidth * kHeight);
                    for (int i = 0; i < kWidth * kHeight; ++i)
                        values[i] = std::max(values[i], lowest + 50);
                    break;
                }
                case EChange::Inside:
                case EChange::InLinearMode: at(inside.x + 1, inside.y + 1) += 3; break;
                // The last column of row 0 lies outside the part range, which covers columns 4 to
                // 33 and rows 3 to 14. There the pixel changes while the measured values don't; in
                // the modes without a part range it is an ordinary change.
                case EChange::OutsideRange: at(kWidth - 1, 0) += 7; break;
                case EChange::Everything:
                    for (int i = 0; i < kWidth * kHeight; ++i)
                        values[i] = values[i] / 3 + i;
                    break;
                }
                if (m.range.width != 0)
                    reused->rcDataRange = m.range;
                reused->pContrast->ZAuto = 1;
                reused->pContrast->MapMode = change == EChange::InLinearMode ? 0 : m.mapMode;
                // The fresh record is made before either redraw, because drawing writes results
                // such as MaxDisplay and MinDisplay into the record's contrast. Made afterwards,
                // it would start from the reused record's results and not from the same settings.
                auto fresh = D::CreatePixmap(page.get(), reused->pContrast.get());
                fresh->rcDataRange = reused->rcDataRange;

                D::UpdateImageData(reused.get(), 256, 50, 23, 0);
                // pLUT points at the middle of the table, so it is indexed directly by a signed
                // 16-bit value and its 65536 entries start at pLUT - 32768. The copy is taken
                // before the fresh record is drawn, so the comparison doesn't depend on that draw
                // leaving this table alone.
                const std::vector<uint16_t> reusedTable(reused->pLUT - 32768, reused->pLUT + 32768);
                D::UpdateImageData(fresh.get(), 256, 50, 23, 0);
                const std::vector<uint16_t> freshTable(fresh->pLUT - 32768, fresh->pLUT + 32768);

                EXPECT_TRUE(*reused->pContrast == *fresh->pContrast);
                EXPECT_EQ(reused->pContrast->MaxDisplay, fresh->pContrast->MaxDisplay);
                EXPECT_EQ(reused->pContrast->MinDisplay, fresh->pContrast->MinDisplay);
                EXPECT_EQ(reusedTable, freshTable);
                ASSERT_EQ(reused->rcImage, fresh->rcImage);
                EXPECT_EQ(std::vector<int16_t>(reused->pShortData.get(), reused->pShortData.get() + kWidth * kHeight),
                          std::vector<int16_t>(fresh->pShortData.get(), fresh->pShortData.get() + kWidth * kHeight));
                const auto count = static_cast<std::size_t>((fresh->rcImage.width + 3) & ~3) * fresh->rcImage.height;
                EXPECT_EQ(std::vector<uint16_t>(reused->pPixels.get(), reused->pPixels.get() + count),
                          std::vector<uint16_t>(fresh->pPixels.get(), fresh->pPixels.get() + count));
            }
        }
    }
}

TEST(DisplayProcessor, EveryPixelIsTheTableEntryOfItsValueIncludingBothEnds)
{
    // Rows of every length around the wide step, each holding the lowest and highest value.
    for (const int width : {15, 16, 17, 40, 63}) {
        SCOPED_TRACE(width);
        // The highest value, 5000, moves one column to the left with each row, from the last
        // column to the sixth from the end. It thus falls into different places of a wide step and
        // of the remainder after it. The lowest value, 0, stands at the very first pixel.
        auto page = MakeImage(width, 6, [width](int c, int r) { return c == width - 1 - r ? 5000 : (c * 131 + r * 17) % 3000; });
        tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
        contrast.SmoothFlag = 0;
        contrast.ScaleMode = 0;
        contrast.MapMode = 0;
        auto map = D::CreatePixmap(page.get(), &contrast);
        D::UpdateImageData(map.get(), 256, width, 6, 0);
        ASSERT_EQ(map->rcImage.width, width);
        ASSERT_EQ(map->rcImage.height, 6);
        const int stride = (width + 3) & ~3;
        bool sawLowest = false;
        bool sawHighest = false;
        for (int y = 0; y < 6; ++y) {
            // Positive Y scale: the bitmap's first row shows the page's first row.
            for (int x = 0; x < width; ++x) {
                const int16_t value = map->pShortData[static_cast<std::size_t>(y) * width + x];
                sawLowest = sawLowest || value == -32768;
                sawHighest = sawHighest || value == 32767;
                // The two buffers have different row lengths: the 16-bit values are packed by page
                // width, while the bitmap rows use the padded stride. For a width of 17 these are
                // 17 and 20.
                ASSERT_EQ(map->pPixels[static_cast<std::size_t>(y) * stride + x], map->pLUT[value]) << x << "," << y;
            }
        }
        // Guards the test itself: without both ends among the values, the lookups at -32768 and
        // 32767, the first and last table entries, would go unchecked.
        EXPECT_TRUE(sawLowest);
        EXPECT_TRUE(sawHighest);
    }
}

TEST(DisplayProcessor, RedrawShowsTheTableEntryOfEveryScaledValueWhateverTheMapModeAndMapping)
{
    // Whatever order rows are scaled, looked up and counted in, the 16-bit buffer holds the
    // scaled page, each bitmap pixel the table entry of its page pixel, and the table is the one
    // a separate PixmapSetLUT over those values builds.
    struct Case {
        int outWidth;
        int outHeight;
        float xScale;
        float yScale;
        int mapMode;
        tagRECT_SIZE range;   // zero width: the whole page
        BOOL keepLUT;
        bool fewValues = false;   // one value on hundreds of pixels, distinct values on the rest
    };
    const Case cases[] = {
        {37, 23, 1.0f, 1.0f, 0, {}, 0},     {37, 23, 1.0f, -1.0f, 0, {}, 0},   {37, 23, -1.0f, 1.0f, 0, {}, 0},
        {90, 61, 1.0f, 1.0f, 0, {}, 0},     {11, 7, 1.0f, -1.0f, 5, {}, 0},    {37, 23, 1.0f, 1.0f, 0, {3, 2, 20, 9}, 0},
        {37, 23, 1.0f, 1.0f, 2, {}, 0},     {64, 40, 1.0f, -1.0f, 2, {}, 0},   {37, 23, -1.0f, 1.0f, 2, {3, 2, 20, 9}, 0},
        {37, 23, 1.0f, 1.0f, 1, {5, 4, 17, 11}, 0}, {20, 50, 1.0f, 1.0f, 7, {}, 0}, {37, 23, 1.0f, 1.0f, 4, {}, 0},
        {37, 23, 1.0f, 1.0f, 2, {0, 0, 0, 5}, 0},   {37, 23, 1.0f, -1.0f, 0, {}, 1}, {37, 23, 1.0f, 1.0f, 2, {}, 1},
        {37, 23, 1.0f, 1.0f, 2, {}, 0, true},       {37, 23, 1.0f, 1.0f, 4, {}, 0, true},
    };
    constexpr int kWidth = 37;
    constexpr int kHeight = 23;
    const auto count = static_cast<std::size_t>(kWidth) * kHeight;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outWidth << "x" << c.outHeight << " scales " << c.xScale << " " << c.yScale
                                        << " mode " << c.mapMode << " keep " << c.keepLUT);
        // Catches the message raised for the case whose range has a height but no width, so it
        // reaches the recorder and not a user.
        test::CRecordingMessageHook hook;
        auto page = MakeImage(
            kWidth, kHeight,
            [&c](int x, int y) {
                // Three pixels in four are 0. The rest get x * 23 + y + 10, which differs from
                // pixel to pixel because y stays below 23, so one value is counted hundreds of
                // times and many others once.
                if (c.fewValues)
                    return (x + 3 * y) % 4 == 0 ? x * 23 + y + 10 : 0;
                return (x * 7919 + y * 104729) % 5003 - 2000 + x * y;
            },
            c.xScale, c.yScale);
        tagSContrast contrast = PlainContrast(256);
        contrast.MapMode = c.mapMode;
        contrast.ZRefMode = 3;
        contrast.ZLimit = 10.0f;
        auto map = D::CreatePixmap(page.get(), &contrast);
        // Tests both sides so that the range with no width but a height of 5 is really handed
        // over, while the cases with {} keep the range the record was created with.
        if (c.range.width != 0 || c.range.height != 0)
            map->rcDataRange = c.range;
        map->bKeepLUT = c.keepLUT;
        if (c.keepLUT != 0) {
            // A pattern in which neighbouring entries differ and which no contrast mode is
            // expected to produce, so a rebuilt table or a lookup one entry off is noticed.
            for (int v = -32768; v <= 32767; ++v)
                map->pLUT[v] = static_cast<uint16_t>((v * 31 + 7) & 0xff);
        }
        D::UpdateImageData(map.get(), 256, c.outWidth, c.outHeight, 1);
        ASSERT_NE(map->pPixels, nullptr);
        // The drawn size is read back from the record, since the loops below must follow what was
        // drawn and not what was asked for.
        const int iw = map->rcImage.width;
        const int ih = map->rcImage.height;
        ASSERT_GT(iw, 0);
        ASSERT_GT(ih, 0);

        // Local copies, because the scaling call overwrites both limits. The limits come from the
        // data range, so pixels outside it may lie beyond them and clamp to -32768 or 32767.
        int32_t max = map->pContrast->MaxDisplay;
        int32_t min = map->pContrast->MinDisplay;
        std::vector<int16_t> expected(count);
        D::ScaleLongToShort(page->GetPageData(), expected.data(), max, min, static_cast<int>(count));
        ASSERT_EQ(std::vector<int16_t>(map->pShortData.get(), map->pShortData.get() + count), expected);

        const int stride = (iw + 3) & ~3;
        for (int y = 0; y < ih; ++y) {
            // The maps count output rows from the top while the bitmap stores the bottom row
            // first, so output row y lies at ih - 1 - y. With ih = 23, row 0 is the last stored
            // row.
            const uint16_t* bitmapRow = map->pPixels.get() + static_cast<std::size_t>(ih - 1 - y) * stride;
            for (int x = 0; x < iw; ++x) {
                const int16_t value = expected[static_cast<std::size_t>(map->pRowMap[static_cast<std::size_t>(y)]) * kWidth +
                                               map->pColumnMap[static_cast<std::size_t>(x)]];
                ASSERT_EQ(bitmapRow[x], map->pLUT[value]) << x << "," << y;
            }
        }

        if (c.keepLUT == 0) {
            const std::vector<uint16_t> drawn(map->pLUT - 32768, map->pLUT + 32768);
            // The values in pShortData are already scaled, so the table is rebuilt over the full
            // 16-bit range. This is set explicitly because the separate call takes its limits from
            // the contrast record.
            map->pContrast->Max = 32767;
            map->pContrast->Min = -32768;
            // Overwrites the drawn table first, so an entry that PixmapSetLUT leaves out shows up
            // and does not pass on its old contents.
            std::fill(map->pLUT - 32768, map->pLUT + 32768, uint16_t{0xBEEF});
            D::PixmapSetLUT(map.get(), 256, CDisplayParams::m_nGrayColorCount);
            EXPECT_EQ(std::vector<uint16_t>(map->pLUT - 32768, map->pLUT + 32768), drawn);
        }
    }
}

TEST(DisplayProcessor, KeptTablesOfEveryShapeAreReadEntryByEntry)
{
    // Long rows over the whole 16-bit range through tables with runs, single and repeated changes
    // inside blocks of entries, falling steps, and entries wider than a byte.
    struct Case {
        const char* name;
        uint16_t (*entry)(int v);
    };
    // Many of the shapes are laid out in blocks of 256 entries, where v & 255 is the place inside
    // a block, for negative v too. In the third, a block starts with 0, holds 3 from place 1 and
    // ends with 12 at place 255; in the fourth, just the last entry differs. The wide shapes reach
    // 4095, or have 40000 at the two extreme entries alone, so results can't be held in a byte.
    const Case cases[] = {
        {"ramp of 256", [](int v) { return static_cast<uint16_t>((v + 32768) >> 8); }},
        {"falling ramp", [](int v) { return static_cast<uint16_t>(255 - ((v + 32768) * 255 / 65535)); }},
        {"changes at 1 and 255", [](int v) { return static_cast<uint16_t>(((v & 255) >= 1 ? 3 : 0) + ((v & 255) == 255 ? 9 : 0)); }},
        {"one change late", [](int v) { return static_cast<uint16_t>((v & 255) >= 255 ? 200 : 17); }},
        {"noise", [](int v) { return static_cast<uint16_t>((static_cast<uint32_t>(v + 32768) * 2654435761u) >> 24); }},
        {"wide entries", [](int v) { return static_cast<uint16_t>((v + 32768) >> 4); }},
        {"wide ends", [](int v) { return static_cast<uint16_t>(v == 32767 || v == -32768 ? 40000 : 5); }},
        {"mixed", [](int v) { return static_cast<uint16_t>(v < 0 ? (v >> 3) & 255 : (v >> 9) & 255); }},
    };
    constexpr int kWidth = 203;
    constexpr int kHeight = 9;
    // The two corners fix the range at -70000 to 70000, and the remaining values stay within it,
    // since the remainder runs from 0 to 140000. Both extreme table entries are therefore used.
    auto page = MakeImage(kWidth, kHeight, [](int x, int y) {
        if (x == 0 && y == 0)
            return -70000;
        if (x == kWidth - 1 && y == kHeight - 1)
            return 70000;
        return ((x * 7919 + y * 104729) % 140001) - 70000;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagSContrast contrast = PlainContrast(256);
        auto map = D::CreatePixmap(page.get(), &contrast);
        map->bKeepLUT = 1;
        for (int v = -32768; v <= 32767; ++v)
            map->pLUT[v] = c.entry(v);
        D::UpdateImageData(map.get(), 256, kWidth, kHeight, 1);
        ASSERT_EQ(map->rcImage.width, kWidth);
        ASSERT_EQ(map->rcImage.height, kHeight);
        const int stride = (kWidth + 3) & ~3;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int16_t value = map->pShortData[static_cast<std::size_t>(y) * kWidth + x];
                // Compares with the function and not with pLUT, so a redraw that altered the kept
                // table would fail here as well.
                ASSERT_EQ(map->pPixels[static_cast<std::size_t>(y) * stride + x], c.entry(value)) << x << "," << y;
            }
        }
    }
}

TEST(DisplayProcessor, EveryVectorUnitDrawsTheSameValues)
{
    // Each redraw, made with the plain loops only, with AVX2 and with AVX-512 where the processor
    // has them: the same 16-bit values, table and bitmap rows.
    struct Case {
        const char* name;
        int mapMode;
        int smooth;
        int scaleMode;
        BOOL keepLUT;
    };
    const Case cases[] = {
        {"linear", 0, 0, 0, 0},    {"equalised", 2, 0, 0, 0}, {"smoothed with offset", 0, 1, 1, 0},
        {"derivative", 1, 0, 4, 0}, {"kept table", 0, 0, 0, 1}, {"light shade", 3, 0, 0, 0},
    };
    // The width 203 is 12 * 16 + 11, so a row ends in a remainder after whole steps of 8 or 16
    // values.
    constexpr int kWidth = 203;
    constexpr int kHeight = 37;
    auto page = MakeImage(kWidth, kHeight, [](int x, int y) { return ((x * 7919 + y * 104729) % 140001) - 70000 + x * 300; });
    struct Drawn {
        std::vector<int16_t> values;
        std::vector<uint16_t> table;
        std::vector<uint16_t> pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](D::EVectorUnits units) {
            // Held until the lambda returns, so it covers the whole redraw and the earlier limit
            // is back before the next call. The results are copied into vectors because the map is
            // released at the same point.
            CVectorLimit limit(units);
            tagSContrast contrast = PlainContrast(256);
            contrast.MapMode = c.mapMode;
            contrast.SmoothFlag = c.smooth;
            contrast.ScaleMode = c.scaleMode;
            auto map = D::CreatePixmap(page.get(), &contrast);
            map->bKeepLUT = c.keepLUT;
            if (c.keepLUT != 0) {
                // The kept table changes every 8 values in its negative half and every 512 in its
                // positive half, giving dense and sparse changes in one redraw.
                for (int v = -32768; v <= 32767; ++v)
                    map->pLUT[v] = static_cast<uint16_t>(v < 0 ? (v >> 3) & 255 : (v >> 9) & 511);
            }
            D::UpdateImageData(map.get(), 256, kWidth, kHeight, 1);
            Drawn d;
            d.values.assign(map->pShortData.get(), map->pShortData.get() + kWidth * kHeight);
            d.table.assign(map->pLUT - 32768, map->pLUT + 32768);
            const auto count = static_cast<std::size_t>((map->rcImage.width + 3) & ~3) * map->rcImage.height;
            d.pixels.assign(map->pPixels.get(), map->pPixels.get() + count);
            return d;
        };
        // The plain loops serve as the reference that the wider units must match exactly, value by
        // value, with no tolerance.
        const Drawn plain = draw(D::EVectorUnits::Scalar);
        for (const D::EVectorUnits units : {D::EVectorUnits::Avx2, D::EVectorUnits::Avx512}) {
            SCOPED_TRACE(static_cast<int>(units));
            const Drawn wide = draw(units);
            EXPECT_EQ(wide.values, plain.values);
            EXPECT_EQ(wide.table, plain.table);
            EXPECT_EQ(wide.pixels, plain.pixels);
        }
    }
}

// With one value on the page, max equals min and there is no span to derive a scale from, so the
// page's own Z scale and offset are passed on unchanged; hence the exact float comparison. Values
// at or above max become 32767, which selects the last colour, 255.
TEST(DisplayProcessor, ConstantPageKeepsThePageScaleAndShowsTheLastColour)
{
    auto page = MakeImage(16, 16, [](int, int) { return 1234; });
    page->SetZScale(2e-9f);
    page->SetZOffset(5e-9f);
    auto map = D::CreatePixmap(page.get(), &CDisplayParams::m_sDefaultContrast);
    D::UpdateImageData(map.get(), 256, 16, 16, 0);
    EXPECT_EQ(map->pContrast->fSpare2[0], 2e-9f);
    EXPECT_EQ(map->pContrast->fSpare2[1], 5e-9f);
    for (std::size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(map->pShortData[i], 32767);
        ASSERT_EQ(map->pPixels[i], 255);
    }
}

// Ten of the 256 lines count as scanned. Index 255 is then kept for the background, so scanned
// pixels must stay below it, even the brightest one; otherwise data and missing lines would look
// the same.
TEST(DisplayProcessor, PartlyScannedImageShowsMissingLinesAsBackground)
{
    auto page = MakeImage(8, 256, [](int c, int r) { return c + 8 * r; });
    page->SetScanLineCount(10);
    auto map = D::CreatePixmap(page.get(), &CDisplayParams::m_sDefaultContrast);
    D::UpdateImageData(map.get(), 256, 8, 256, 0);
    ASSERT_EQ(map->nBackground, 255);
    ASSERT_EQ(map->rcImage.width, 8);
    ASSERT_EQ(map->rcImage.height, 256);
    // Bitmap row y shows page row y (positive Y scale, bottom-up rows).
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint16_t pixel = map->pPixels[static_cast<std::size_t>(y) * 8 + x];
            if (y >= 10)
                ASSERT_EQ(pixel, 255) << y;
            else
                ASSERT_LT(pixel, 255) << y;
        }
    }
}

// A page turned by 30 degrees leaves corners of the output uncovered, and these need a colour of
// their own. Data then gets 255 colours, 0 to 254, and index 255 is the background. With the last
// argument set, the data uses all 256, and nBackground becomes 256, which is no data index.
TEST(DisplayProcessor, BackgroundColourIsReservedForRotatedPagesUnlessRefused)
{
    auto page = MakeImage(16, 16, [](int c, int r) { return c * r; });
    page->SetAngle(30.0f);
    for (const BOOL noBackground : {0, 1}) {
        auto map = D::CreatePixmap(page.get(), &CDisplayParams::m_sDefaultContrast);
        D::UpdateImageData(map.get(), 256, 64, 64, noBackground);
        const int expected = noBackground != 0 ? 256 : 255;
        EXPECT_EQ(map->nBackground, expected);
        EXPECT_EQ(map->pContrast->nSpare5, expected);
    }
}

TEST(DisplayProcessor, MaskedColourModeWithoutMaskDrawsAsColourModeOne)
{
    auto page = MakeImage(8, 8, [](int c, int r) { return c - r; });
    tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
    contrast.ColorMode = 4;
    auto map = D::CreatePixmap(page.get(), &contrast);
    D::UpdateImageData(map.get(), 256, 8, 8, 0);
    EXPECT_EQ(map->pContrast->ColorMode, 1);

    // The mask has one entry per pixel, 8 x 8 = 64. Once it exists, mode 4 stays in the record;
    // without it the redraw replaces the mode by 1 in the record's own contrast.
    page->m_pMask.assign(64, 1);
    page->m_pMask[0] = 0;
    auto masked = D::CreatePixmap(page.get(), &contrast);
    D::UpdateImageData(masked.get(), 256, 8, 8, 0);
    EXPECT_EQ(masked->pContrast->ColorMode, 4);
}

TEST(DisplayProcessor, PageHoldingHalfItsValuesLeavesThePreviousPixels)
{
    auto page = MakeImage(16, 16, [](int c, int r) { return c + r; });
    auto map = D::CreatePixmap(page.get(), &CDisplayParams::m_sDefaultContrast);
    D::UpdateImageData(map.get(), 256, 16, 16, 0);
    const std::vector<uint16_t> before(map->pPixels.get(), map->pPixels.get() + 256);

    // The page rectangle still says 16 x 16 while the array holds 128 of the 256 values, so
    // drawing would read past its end. The redraw has to give up before touching the pixels; the
    // new values are zeros, so even a partial draw would differ from the earlier picture.
    page->SetPageData(std::make_unique<int32_t[]>(128), 128);
    D::UpdateImageData(map.get(), 256, 16, 16, 0);
    EXPECT_EQ(std::vector<uint16_t>(map->pPixels.get(), map->pPixels.get() + 256), before);
}

TEST(DisplayProcessor, RectanglesReachingPastThePageReadInsideIt)
{
    auto page = MakeImage(8, 8, [](int c, int r) { return c * 3 - r; });
    for (const int mapMode : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
        for (const int scaleMode : {0, 2, 4}) {
            SCOPED_TRACE(testing::Message() << mapMode << " " << scaleMode);
            tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
            contrast.MapMode = mapMode;
            contrast.ScaleMode = scaleMode;
            contrast.ZRefMode = 3;
            auto map = D::CreatePixmap(page.get(), &contrast);
            // Both rectangles start or end outside the 8 x 8 page. The redraw clips them in the
            // record: from x = 5 at most 3 columns remain of 100, and from y = 6 at most 2 rows of
            // 9. The loops repeat this for the map modes, with -1 as one outside the list, since a
            // mode may read the rectangles in its own way.
            map->rcDataRange = {5, -3, 100, 100};
            map->rcData = {-4, 6, 50, 9};
            D::UpdateImageData(map.get(), 256, 20, 20, 0);
            EXPECT_NE(map->pPixels, nullptr);
            EXPECT_LE(map->rcDataRange.x + map->rcDataRange.width, 8);
            EXPECT_LE(map->rcData.y + map->rcData.height, 8);
        }
    }
}

TEST(DisplayProcessor, PageWithoutSizeAndEmptyRangeAreTold)
{
    test::CRecordingMessageHook hook;
    auto page = MakeImage(8, 8, [](int c, int) { return c; });
    auto map = D::CreatePixmap(page.get(), &CDisplayParams::m_sDefaultContrast);
    D::UpdateImageData(map.get(), 256, 8, 8, 0);
    // An empty range is reported and replaced by the whole page, and work goes on. That repair
    // also matters for the second call, where the range is valid again and the page's missing size
    // is the one thing left to report.
    map->rcDataRange = {0, 0, 0, 5};
    D::PixmapSetLUT(map.get(), 256, 33);
    EXPECT_EQ(map->rcDataRange, (tagRECT_SIZE{0, 0, 8, 8}));

    page->SetPageRect({0, 0, 0, 0});
    D::PixmapSetLUT(map.get(), 256, 33);

    ASSERT_EQ(hook.Ids(), (std::vector<unsigned int>{30133, 30132}));
    EXPECT_EQ(hook.m_messages[0].text, CLoadString(30133).GetResourceString());
    EXPECT_EQ(hook.m_messages[1].text, CLoadString(30132).GetResourceString());
    // Two empty strings would also compare equal above, so this makes sure that a text was really
    // loaded.
    EXPECT_FALSE(hook.m_messages[1].text.empty());
}

TEST(DisplayProcessor, ReduceArrayAveragesBinsAndRefusesBadSizes)
{
    auto page = MakeImage(4, 4, [](int c, int r) { return c + 4 * r; });
    // The sums are divided as integers, so the halves are dropped: 10 / 4 gives 2 and 50 / 4 gives
    // 12. The last two arguments reverse the columns and the rows; with both set, the result comes
    // out back to front.
    auto reduced = D::ReduceArray(page.get(), 0, 0, 4, 4, 2, 2, 0, 0);
    ASSERT_NE(reduced, nullptr);
    // (0+1+4+5)/4 = 2, (2+3+6+7)/4 = 4, (8+9+12+13)/4 = 10, (10+11+14+15)/4 = 12
    EXPECT_EQ(std::vector<int32_t>(reduced.get(), reduced.get() + 4), (std::vector<int32_t>{2, 4, 10, 12}));
    auto turned = D::ReduceArray(page.get(), 0, 0, 4, 4, 2, 2, 1, 1);
    EXPECT_EQ(std::vector<int32_t>(turned.get(), turned.get() + 4), (std::vector<int32_t>{12, 10, 4, 2}));
    // The area starts at the last pixel and reaches past the page, so it is cut to that one pixel,
    // whose value is 3 + 4 * 3 = 15. The target is larger than what remains, yet the first bin
    // must hold this value and not an average with data from outside.
    auto single = D::ReduceArray(page.get(), 3, 3, 2, 9, 4, 4, 0, 0);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single[0], 15);
    EXPECT_EQ(D::ReduceArray(page.get(), 0, 0, 4, 4, 0, 2, 0, 0), nullptr);
    EXPECT_EQ(D::ReduceArray(page.get(), 0, 0, 4, 4, 2, -2, 0, 0), nullptr);
}

// Moving pPixels out transfers ownership of the rows, so deleting the record afterwards must not
// free them. The final read would touch released memory if the record still held the buffer.
TEST(DisplayProcessor, DetachedPixelsSurviveTheRecord)
{
    auto page = MakeImage(8, 8, [](int c, int r) { return c * r; });
    auto map = D::CreatePixmap(page.get(), &CDisplayParams::m_sDefaultContrast);
    D::UpdateImageData(map.get(), 256, 8, 8, 0);
    std::unique_ptr<uint16_t[]> pixels = std::move(map->pPixels);
    D::PixmapDelete(std::move(map));
    ASSERT_NE(pixels, nullptr);
    EXPECT_LT(pixels[0], 256);
}

}   // namespace
}   // namespace fotrix
