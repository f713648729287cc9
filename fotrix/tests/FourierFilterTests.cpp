// Fourier filters, filter pages, the settings comparisons and the Fourier image filter.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "fotrix/FFTData.h"
#include "fotrix/ImageProcess.h"
#include "fotrix/PageValues.h"
#include "fotrix/Process.h"
#include "fotrix/tests/support/RecordingMessageHook.h"
#include "fotrix/tests/support/TestPages.h"

namespace fotrix {
namespace {

// A settings record with no band, no notches and no points.
tagFFT_DATA PlainFilterSettings()
{
    // The bands, notch widths and point sizes that a test leaves alone keep their
    // DefaultFFTData(0) values, so changing those defaults can move results here.
    tagFFT_DATA s = DefaultFFTData(0);
    // With mode 0 there is no band weighting: the filter starts from 1 everywhere, which is why
    // the notch and Z shift tests can expect exactly 1 wherever nothing is cut.
    s.Mode = 0;
    return s;
}

// 64 x 64 page whose frequency steps are 1 per unit, so pixel (31 + fx, 31 + fy) has (fx, fy).
std::unique_ptr<CImageDataPage> UnitFrequencyPage()
{
    // The frequency step is 1 / (pixels · scale) = 1 / (64 · 1/64) = 1 along both axes, so pixel
    // distances and frequencies are the same numbers in the tests using this page.
    return test::MakeImage(64, 64, [](int, int) { return 0; }, 1.0f / 64.0f, 1.0f / 64.0f);
}

// Zero frequency sits at column 31 and row 31 (size / 2 - 1, not size / 2), so fx and fy must stay
// within -31..32. At(filter, 8, 0) reads index 31 · 64 + 39 = 2023.
float At(const FloatBlock& filter, int fx, int fy) { return filter.get()[(31 + fy) * 64 + 31 + fx]; }

TEST(FourierFilter, SharpBandPassKeepsFrequenciesOnBothCutOffs)
{
    auto page = UnitFrequencyPage();
    tagFFT_DATA s = PlainFilterSettings();
    // Mode 3 joins the low pass and the high pass. The bands are wavelengths, so the cut-off
    // frequency is 1 / band and the larger band gives the smaller frequency; here 4 to 8 passes.
    s.Mode = 3;
    s.Edge = 0;
    s.LowBand = 1.0f / 8.0f;    // fL = 8
    s.HighBand = 1.0f / 4.0f;   // fH = 4
    const FloatBlock filter = CProcess::MakeFilter(page.get(), s);
    ASSERT_TRUE(filter);
    struct Case {
        int fx, fy;
        float value;
    };
    // Frequencies 8 and 4 lie exactly on the cut-offs and must be kept, while 9 and 3, one step
    // outside, must be cut. The off-axis zeros and negative fy check that distance from the centre
    // decides, not the sign or the axis.
    const Case cases[] = {{8, 0, 1}, {0, -8, 1}, {9, 0, 0}, {4, 0, 1}, {0, 4, 1}, {3, 0, 0}, {6, 0, 1}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(At(filter, c.fx, c.fy), c.value) << c.fx << "," << c.fy;
}

TEST(FourierFilter, SmoothEdgesFollowTheirOrders)
{
    auto page = UnitFrequencyPage();
    struct Case {
        int mode, edge;
        int fx, fy;
        double expected;
    };
    // fL = 8, fH = 4; p = f²/fL², q = fH²/f², squared once for edge 2 and twice for edge 3.
    const Case cases[] = {
        {1, 1, 4, 0, 1.0 / (1.0 + 16.0 / 64.0)},
        {1, 2, 8, 0, 1.0 / 2.0},
        {1, 3, 16, 0, 1.0 / (1.0 + 256.0)},
        {2, 1, 2, 0, 1.0 / (1.0 + 4.0)},
        {2, 2, 8, 0, 1.0 / (1.0 + 1.0 / 16.0)},
        {3, 1, 4, 0, 1.0 / (1.0 + 0.25) / 2.0},
        {4, 1, 4, 0, 0.5 + (2.0 - 0.5) / 2.0},
        {4, 1, 0, 0, 0.5 + 1.5 / (1.0 + 16.0)},   // f = 0: the denominator is dfx²·dfy² = 1
    };
    // For mode 1, edge 3, f = 16: p = 256/64 = 4, squared twice is 256, giving 1/257. Mode 3
    // multiplies both weights: 1/1.25 · 1/2 = 0.4 at f = 4. Mode 4 lifts the high pass from a
    // floor of 0.5 to a top of 2, so q = 1 gives 1.25. The test sets neither of those two levels.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " edge " << c.edge << " f " << c.fx);
        tagFFT_DATA s = PlainFilterSettings();
        s.Mode = c.mode;
        s.Edge = c.edge;
        s.LowBand = 1.0f / 8.0f;
        s.HighBand = 1.0f / 4.0f;
        const FloatBlock filter = CProcess::MakeFilter(page.get(), s);
        ASSERT_TRUE(filter);
        // The filter holds floats and the expected values are doubles, so they are compared within
        // a tolerance.
        EXPECT_NEAR(At(filter, c.fx, c.fy), c.expected, 1e-6);
    }
}

TEST(FourierFilter, FirstOrderLowPassHoldsItsWeightAtEveryPixel)
{
    // fL = 8 and unit frequency steps make every weight 1 / (1 + f²/64) exactly as computed.
    auto page = UnitFrequencyPage();
    struct Case {
        const char* name;
        bool passSpot;
    };
    // The second case adds one pass spot, which zeroes the filter outside the marked spots but
    // must leave the low pass weights inside unchanged.
    const Case cases[] = {{"unmarked", false}, {"pass spot", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagFFT_DATA s = PlainFilterSettings();
        s.Mode = 1;
        s.Edge = 1;
        s.LowBand = 1.0f / 8.0f;
        if (c.passSpot) {
            s.PointsCount = 1;
            s.ModeList[0] = 1;
            s.XList[0] = 36.0f;
            s.YList[0] = 27.0f;
            s.XRadiusList[0] = 2.0f;
            s.YRadiusList[0] = 2.0f;
        }
        const FloatBlock filter = CProcess::MakeFilter(page.get(), s);
        ASSERT_TRUE(filter);
        int weighted = 0;
        for (int r = 0; r < 64; ++r)
            for (int col = 0; col < 64; ++col) {
                const double fx = col - 31;
                const double fy = r - 31;
                // f² is a whole number up to 32² + 32² = 2048, so f²/64 and the sum are exact in
                // float and double alike. Only the division rounds, which is what allows the exact
                // comparison below.
                const float weight = static_cast<float>(1.0 / (1.0 + (fx * fx + fy * fy) / 64.0));
                const float value = filter.get()[r * 64 + col];
                // The smallest possible weight is 1 / (1 + 2048/64) = 1/33, so a zero can only
                // come from the spot masking and is skipped without hiding a wrong weight.
                if (c.passSpot && value == 0.0f)
                    continue;
                ASSERT_EQ(value, weight) << col << "," << r;
                ++weighted;
            }
        if (c.passSpot) {
            // Zeros were skipped above, so these bounds are needed: the lower one rejects a filter
            // that is zero everywhere, the upper one a filter that ignored the spot and kept all
            // 4096 pixels.
            EXPECT_GT(weighted, 2);
            EXPECT_LT(weighted, 64 * 64 / 4);
        } else {
            EXPECT_EQ(weighted, 64 * 64);
        }
    }
}

TEST(FourierFilter, ZeroBandsAreInfiniteCutOffs)
{
    auto page = UnitFrequencyPage();
    struct Case {
        int mode, edge;
        float low, high;
        float everywhere;
    };
    // A band of 0 means a cut-off at infinity: the low pass then keeps everything (1), the high
    // pass cuts everything (0), and mode 4 is left with its floor of 0.5. The other band is 0.25,
    // which must have no influence in these single-band modes.
    const Case cases[] = {
        {1, 0, 0.0f, 0.25f, 1.0f}, {1, 1, 0.0f, 0.25f, 1.0f}, {2, 0, 0.25f, 0.0f, 0.0f},
        {2, 1, 0.25f, 0.0f, 0.0f}, {4, 0, 0.25f, 0.0f, 0.5f}, {4, 2, 0.25f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " edge " << c.edge);
        tagFFT_DATA s = PlainFilterSettings();
        s.Mode = c.mode;
        s.Edge = c.edge;
        s.LowBand = c.low;
        s.HighBand = c.high;
        const FloatBlock filter = CProcess::MakeFilter(page.get(), s);
        ASSERT_TRUE(filter);
        for (int i = 0; i < 64 * 64; ++i)
            ASSERT_EQ(filter.get()[i], c.everywhere) << i;
    }
}

TEST(FourierFilter, NotchesCutTheFrequencyAxesBeyondTheirOffsets)
{
    auto page = UnitFrequencyPage();
    tagFFT_DATA s = PlainFilterSettings();
    s.XNotch = 1;
    s.XNotchWide = 1;
    s.XNotchFreq = 0.25f;   // offset 1 / (0.25 · 1) = 4 pixels
    FloatBlock filter = CProcess::MakeFilter(page.get(), s);
    ASSERT_TRUE(filter);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            // Width 1 cuts one row on either side of centre row 31. The left part ends at 31 - 4 =
            // 27, but the right part starts one past 31 + 4, so columns 28 to 35 are kept.
            const bool cut = r >= 30 && r <= 32 && (c <= 27 || c >= 36);
            ASSERT_EQ(filter.get()[r * 64 + c], cut ? 0.0f : 1.0f) << c << "," << r;
        }

    // The record is rebuilt so that the X notch does not carry over into the Y notch check.
    s = PlainFilterSettings();
    s.YNotch = 1;
    s.YNotchWide = 1;
    s.YNotchFreq = 0.25f;
    filter = CProcess::MakeFilter(page.get(), s);
    ASSERT_TRUE(filter);
    // Rows 0..27 and 35..62: the last row is kept, unlike the X notch's last column.
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            // Here the far part starts at 31 + 4 = 35 itself, one pixel nearer the centre than the
            // X notch's far part, so the kept rows are 28 to 34 and row 63.
            const bool cut = c >= 30 && c <= 32 && (r <= 27 || (r >= 35 && r <= 62));
            ASSERT_EQ(filter.get()[r * 64 + c], cut ? 0.0f : 1.0f) << c << "," << r;
        }
}

TEST(FourierFilter, NegativeNotchSettingsStayInsideTheFilter)
{
    auto page = test::MakeImage(64, 64, [](int, int) { return 0; }, 1e-9f, 1e-9f);
    tagFFT_DATA s = PlainFilterSettings();
    s.XNotch = 1;
    s.YNotch = 1;
    // By the offset rule of the notch test, the frequency step is 1 / (64 · 1e-9) = 1.5625e7 and
    // the offset 1 / (-1e-9 · 1.5625e7) = -64 pixels, which unclamped would point outside the
    // filter.
    s.XNotchFreq = -1e-9f;
    s.YNotchFreq = -1e-9f;
    s.XNotchWide = -3;
    s.YNotchWide = -3;
    const FloatBlock filter = CProcess::MakeFilter(page.get(), s);
    ASSERT_TRUE(filter);
    // Offsets and widths clamp to 0: the centre row and column are cut (up to the Y notch's last row).
    for (int c = 0; c < 64; ++c)
        EXPECT_EQ(filter.get()[31 * 64 + c], 0.0f) << c;
    for (int r = 0; r < 63; ++r)
        EXPECT_EQ(filter.get()[r * 64 + 31], 0.0f) << r;
    EXPECT_EQ(filter.get()[63 * 64 + 31], 1.0f);
    // A corner pixel off both centre lines must stay 1, which shows that the negative widths did
    // not widen the cut.
    EXPECT_EQ(filter.get()[0], 1.0f);
}

TEST(FourierFilter, PointCountsBeyondTheListsReadInsideThem)
{
    auto page = UnitFrequencyPage();
    tagFFT_DATA s = PlainFilterSettings();
    // The count claims more points than the loop below fills, so any walk over the points has to
    // be bounded by the list size rather than by PointsCount.
    s.PointsCount = 200;
    s.PointSize = 2;
    for (int i = 0; i < tagFFT_DATA::kMaxPoints; ++i) {
        s.ModeList[i] = i < 120 ? 0 : 2;   // lattices at the end run past the lists
        s.XList[i] = static_cast<float>(i % 64);
        s.YList[i] = static_cast<float>(i % 61);
        s.XRadiusList[i] = 1.0f;
        s.YRadiusList[i] = 1.0f;
    }
    // Converting a float this large to an integer is undefined in C++, so the position has to be
    // limited before it becomes a pixel index.
    s.XList[127] = 1e30f;   // far off the page
    // Only the existence of the filter is checked; its values do not matter here, as the purpose
    // is that reading the lists stays in bounds.
    EXPECT_TRUE(CProcess::MakeFilter(page.get(), s));
    tagFFT_DATA other = s;
    // FilterChange has to walk the same oversized count, and returns 0 for two equal records.
    EXPECT_EQ(CProcess::FilterChange(s, other), 0);
}

TEST(FourierFilter, ZShiftScalesByTheExponentOfTheFrequency)
{
    auto page = UnitFrequencyPage();
    tagFFT_DATA s = PlainFilterSettings();
    s.ZShiftOn = 1;
    s.ZShift = 0.01f;
    const FloatBlock filter = CProcess::MakeFilter(page.get(), s);
    ASSERT_TRUE(filter);
    EXPECT_FLOAT_EQ(At(filter, 0, 0), 1.0f);
    // The frequency at (3, 4) is 5, so the factor is exp(-2π · 0.01 · 5), about 0.730. At zero
    // frequency the exponent is 0, hence the exact 1 above.
    EXPECT_NEAR(At(filter, 3, 4), std::exp(-2.0 * 3.14159265358979 * 0.01 * 5.0), 1e-6);
    // ZShift keeps its 0.01, so the switch alone must turn the scaling off.
    s.ZShiftOn = 0;
    const FloatBlock off = CProcess::MakeFilter(page.get(), s);
    EXPECT_EQ(At(off, 3, 4), 1.0f);
}

TEST(FourierFilter, FilterPageShowsPercentOnFrequencyScales)
{
    // Width and height differ so that swapping them in the scales or offsets would show, and the Y
    // scale of 0 exercises the fallback.
    auto page = test::MakeImage(32, 16, [](int, int) { return 7; }, 2e-9f, 0.0f);
    page->SetXUnits(L"m");
    page->SetYUnits(L"m");
    struct Case {
        float value;
        int32_t pixel;
        float zScale;
    };
    // The largest magnitude is stored as 4000 and the Z scale turns it back into percent: 4000 ·
    // 0.025 = 100 for 1, and -4000 · 0.0125 = -50 for -0.5. An all-zero filter has no peak to
    // scale by and gets a Z scale of 100.
    for (const Case c : {Case{1.0f, 4000, 0.025f}, Case{0.0f, 0, 100.0f}, Case{-0.5f, -4000, 0.0125f}}) {
        SCOPED_TRACE(c.value);
        std::vector<float> filter(32 * 16, c.value);
        const std::unique_ptr<CKyvPage> shown = CProcess::MakeFilterPage(page.get(), filter.data());
        ASSERT_TRUE(shown);
        for (int i = 0; i < 32 * 16; ++i)
            ASSERT_EQ(shown->GetPageData()[i], c.pixel) << i;
        EXPECT_FLOAT_EQ(shown->GetZScale(), c.zScale);
        EXPECT_EQ(shown->GetZOffset(), 0.0f);
        std::wstring text;
        shown->GetZUnits(text);
        EXPECT_EQ(text, L"%");
        shown->GetXUnits(text);
        EXPECT_EQ(text, L"m-1");
        shown->GetSystemText(text);
        EXPECT_EQ(text, L"Fourier filter");
        EXPECT_EQ(static_cast<int>(shown->GetSource()), 6);
        EXPECT_FLOAT_EQ(shown->GetXScale(), 1.0f / (32 * 2e-9f));
        EXPECT_FLOAT_EQ(shown->GetYScale(), 1.0f / 16);   // a zero scale gives 1/H
        // The factors 15 and 7 are 32/2 - 1 and 16/2 - 1, the column and row of zero frequency.
        EXPECT_FLOAT_EQ(shown->GetXOffset(), shown->GetXScale() * 15);
        EXPECT_FLOAT_EQ(shown->GetYOffset(), shown->GetYScale() * 7);
    }
}

TEST(FourierFilter, ImageFilterRefusesPagesItCannotTransform)
{
    test::CRecordingMessageHook hook;
    // One page is too narrow at width 1; the other has a height, 200, that is not a power of two.
    for (const auto& [W, H] : {std::pair{1, 64}, std::pair{256, 200}}) {
        SCOPED_TRACE(testing::Message() << W << " x " << H);
        // The hook outlives both cases, so its messages are cleared to let the check below see
        // exactly one from the current page.
        hook.m_messages.clear();
        auto page = test::MakeImage(W, H, [](int c, int r) { return c * 3 + r; });
        const std::vector<int32_t> before(page->GetPageData(), page->GetPageData() + W * H);
        CImageProcess::ImageFilterFFT(page.get(), 0);
        EXPECT_EQ(hook.Ids(), std::vector<unsigned int>{30141});
        EXPECT_EQ(std::vector<int32_t>(page->GetPageData(), page->GetPageData() + W * H), before);
        // A refused page must also get no undo page, since nothing was changed that could be
        // undone.
        EXPECT_EQ(page->GetUndoPage(), nullptr);
    }
}

TEST(FourierFilter, ImageFilterGivesTheNumbersOfTheStepwiseFilter)
{
    const int W = 32;
    const int H = 16;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> noise(-300, 300);
    // A cut-off of 1e-10 on steps of 1/(W · 2e-11): about six pixels out.
    auto page = test::MakeImage(W, H, [&](int c, int r) { return 40 * c - 25 * r + noise(rng); }, 2e-11f, 2e-11f);
    // A scale and offset other than 1 and 0 make the comparison cover the conversion to physical
    // values as well.
    page->SetZScale(0.5f);
    page->SetZOffset(3.0f);

    // The filter step by step through the public transforms.
    std::vector<float> buffer(static_cast<std::size_t>(W) * H + 2 * H, 0.0f);
    for (int i = 0; i < W * H; ++i)
        buffer[i] = static_cast<float>(page->GetPageData()[i]);
    // The real transform packs its result into the same buffer as W/2 + 1 complex values per row,
    // which is why 2 · H extra floats were allocated: 512 + 32 = 544 floats, or 272 complex
    // values.
    CProcess::ImageFFT(buffer.data(), W, H, 1);
    // ImageFilterFFT below takes its settings from this same global, so tests that change it must
    // put it back.
    const FloatBlock filter = CProcess::MakeFilter(page.get(), g_sImageFilterFFTData);
    // MakeFilter puts zero frequency near the middle of a W x H block; PackFFT reorders that into
    // one weight for each of the 272 complex values.
    const FloatBlock weights = CProcess::PackFFT(filter.get(), W, H);
    ASSERT_TRUE(weights);
    for (int i = 0; i < W * H / 2 + H; ++i) {
        // Real and imaginary parts get the same weight, so amplitudes change but phases do not.
        buffer[2 * i] *= weights.get()[i];
        buffer[2 * i + 1] *= weights.get()[i];
    }
    CProcess::ImageFFT(buffer.data(), W, H, -1);
    std::vector<float> expected(static_cast<std::size_t>(W) * H);
    // The inverse transform is not normalised, hence the factor 2 / (W · H) = 1/256. The result is
    // truncated to a whole pixel value before the page's original Z scale and offset are applied.
    for (int i = 0; i < W * H; ++i)
        expected[i] = std::trunc(buffer[i] * 2.0f / (W * H)) * 0.5f + 3.0f;
    // This copy must be taken before the filter overwrites the page in place.
    const std::vector<int32_t> original(page->GetPageData(), page->GetPageData() + W * H);

    CImageProcess::ImageFilterFFT(page.get(), 0);
    ASSERT_NE(page->GetUndoPage(), nullptr);
    EXPECT_EQ(std::vector<int32_t>(page->GetUndoPage()->GetPageData(), page->GetUndoPage()->GetPageData() + W * H),
              original);
    // Rescaling keeps physical values within one step of the new scale.
    const float step = page->GetZScale() + 0.5f;
    // The tolerance adds the old scale of 0.5 to the new one, leaving room for a truncation that
    // differs by one old step.
    for (int i = 0; i < W * H; ++i) {
        const float physical = page->GetPageData()[i] * page->GetZScale() + page->GetZOffset();
        ASSERT_NEAR(physical, expected[i], step) << i;
    }
}

// The filtered values of a copy of the page after the given settings, on a thread of its own so
// that nothing it kept from earlier filters takes part.
std::vector<int32_t> FilteredOnAFreshThread(const tagFFT_DATA& settings, float xScale)
{
    std::vector<int32_t> values;
    // The thread is joined at once, so the references it captures stay valid and the caller cannot
    // touch the global settings while they are swapped.
    std::thread([&] {
        // The pixel formula must match the one in the test below, otherwise the two results could
        // not be compared.
        auto page = test::MakeImage(32, 32, [](int c, int r) { return (c * 37 + r * 11) % 200 - 3 * c; }, xScale, 1e-9f);
        const tagFFT_DATA saved = g_sImageFilterFFTData;
        g_sImageFilterFFTData = settings;
        CImageProcess::ImageFilterFFT(page.get(), 0);
        g_sImageFilterFFTData = saved;
        values.assign(page->GetPageData(), page->GetPageData() + 32 * 32);
    }).join();
    return values;
}

TEST(FourierFilter, ImageFilterFollowsChangedSettingsAndScales)
{
    tagFFT_DATA lowPass = PlainFilterSettings();
    lowPass.Mode = 1;
    // At a scale of 1e-9 the frequency step is 1 / (32 · 1e-9) = 3.125e7 and the cut-off 1 / 8e-9
    // = 1.25e8, four steps from the centre. Doubling the X scale halves the X step and moves the
    // cut-off to eight steps.
    lowPass.LowBand = 8e-9f;
    tagFFT_DATA highPass = lowPass;
    highPass.Mode = 2;
    tagFFT_DATA notched = lowPass;
    notched.XNotch = 1;
    notched.XNotchFreq = 1.0f / 4e-9f;
    // One thread filters with each in turn; each must give what a thread filtering once gives.
    const struct {
        const tagFFT_DATA* settings;
        float xScale;
    } steps[] = {{&lowPass, 1e-9f}, {&lowPass, 1e-9f}, {&highPass, 1e-9f}, {&lowPass, 2e-9f}, {&notched, 2e-9f}, {&lowPass, 1e-9f}};
    const tagFFT_DATA saved = g_sImageFilterFFTData;
    std::vector<std::vector<int32_t>> results;
    // The order matters: an exact repeat first, then a change of mode alone, of mode and scale
    // together, of the notch alone, and finally a return to the first pair. A filter wrongly
    // reused from the previous step would give the wrong page.
    for (const auto& step : steps) {
        auto page = test::MakeImage(32, 32, [](int c, int r) { return (c * 37 + r * 11) % 200 - 3 * c; }, step.xScale, 1e-9f);
        g_sImageFilterFFTData = *step.settings;
        CImageProcess::ImageFilterFFT(page.get(), 0);
        results.emplace_back(page->GetPageData(), page->GetPageData() + 32 * 32);
    }
    g_sImageFilterFFTData = saved;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], FilteredOnAFreshThread(*steps[i].settings, steps[i].xScale));
    }
    // Without these checks the test would also pass if mode, scale or notch had no effect, because
    // both sides of the comparison above would be equally unaffected.
    EXPECT_NE(results[0], results[2]);
    EXPECT_NE(results[0], results[3]);
    EXPECT_NE(results[3], results[4]);
}

}   // namespace
}   // namespace fotrix

namespace fotrix {
namespace {

TEST(PageIntegers, ComputedValuesSaturateAndNaNGivesZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    // 2147483520 is the largest float below 2^31 and must convert exactly, while -2147483648 is
    // itself the lowest int32_t. The values ±2.9 show that fractions are cut towards zero.
    const float in[] = {std::nanf(""), inf, -inf, 3e9f, -3e9f, 2.9f, -2.9f, 2147483520.0f, -2147483648.0f};
    // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit a
    // 32-bit int.
    const int32_t expected[] = {0, 2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1, 2, -2, 2147483520,
                                -2147483647 - 1};
    int32_t out[9] = {};
    ToPageIntegers(in, out, 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
        // The single-value conversion must agree with the array one for the same inputs, including
        // NaN and the saturated ends.
        EXPECT_EQ(ToPageInteger(in[i]), expected[i]) << i;
    }
}

}   // namespace
}   // namespace fotrix
