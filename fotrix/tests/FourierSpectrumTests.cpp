// Amplitude spectra, the preparation before the transform, pass spots and the interactive
// Fourier pipeline observed through its flag word and page slots.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "fotrix/Analyze.h"
#include "fotrix/FFTData.h"
#include "fotrix/OrqInteractiveFFT.h"
#include "fotrix/tests/support/RecordingMessageHook.h"
#include "fotrix/tests/support/TestPages.h"

namespace fotrix {
namespace {

// Opens the preparation and spectrum page steps to the tests.
class CFourierTestAnalyze : public CAnalyze {
public:
    using CAnalyze::MakePowerPage;
    using CAnalyze::PrepFFTPage;
};

// Restores the library-wide analysis settings a test changes.
class CAnalyzeSettingsGuard {
public:
    // The settings are copied by value here, so m_saved holds them as they were before the test
    // changed anything. Construct the guard before the first assignment to g_sAnalyzeFFTData, or
    // the changed value is what gets restored.
    CAnalyzeSettingsGuard() : m_saved(g_sAnalyzeFFTData) {}
    // This also runs when an ASSERT macro leaves the test early, so a failing test does not pass
    // its settings on to the next one.
    ~CAnalyzeSettingsGuard() { g_sAnalyzeFFTData = m_saved; }
    // A copied guard would write the saved settings back a second time, possibly over later
    // changes.
    CAnalyzeSettingsGuard(const CAnalyzeSettingsGuard&) = delete;
    CAnalyzeSettingsGuard& operator=(const CAnalyzeSettingsGuard&) = delete;

private:
    tagFFT_DATA m_saved;
};

// Reads the stored integer, row by row with rc.width values a row and no range check, so c and r
// must lie on the page. The physical value is this integer times GetZScale() plus GetZOffset().
int32_t PagePixel(const CKyvPage& page, int c, int r)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    return page.GetPageData()[static_cast<std::size_t>(r) * rc.width + c];
}

// A constant page makes the prepared pixel 1000 times its window weight. The weight is (1 - x²)(1
// - y²) with x and y running from -1 to 1 between the outermost pixels, so it is zero on all four
// edges.
TEST(FourierSpectrum, ParabolicWindowZeroesTheBorder)
{
    auto page = test::MakeImage(16, 8, [](int, int) { return 1000; });
    tagFFT_DATA s = DefaultFFTData(1);
    s.SlopeSubtract = 2;
    float norm = 0.0f;
    auto prepared = CFourierTestAnalyze::PrepFFTPage(page.get(), &s, &norm, 1);
    ASSERT_TRUE(prepared);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(PagePixel(*prepared, c, 0), 0);
        EXPECT_EQ(PagePixel(*prepared, c, 7), 0);
    }
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(PagePixel(*prepared, 0, r), 0);
        EXPECT_EQ(PagePixel(*prepared, 15, r), 0);
    }
    // No pixel sits exactly on the centre of a 16 by 8 image. At (7, 3), x = -1/15 and y = -1/7,
    // so the weight is 224/225 · 48/49 = 0.975 and the pixel is about 975.
    EXPECT_GT(PagePixel(*prepared, 7, 3), 900);
    double expected = 0.0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c) {
            const double x = 2.0 * c / 15 - 1;
            const double y = 2.0 * r / 7 - 1;
            expected += std::pow((1 - x * x) * (1 - y * y), 2);
        }
    // norm is the sum of the squared weights, not of the weights themselves. MakePowerPage later
    // takes it together with the transform.
    EXPECT_NEAR(norm, expected, 1e-3);
    EXPECT_EQ(s.XSlope, 0.0f);
}

TEST(FourierSpectrum, EdgeTaperWidthIsLimitedByTheImage)
{
    // 3100 counts over a taper of 31 pixels make 100 counts a pixel, so an expected value is the
    // distance from the nearest edge times 100.
    auto page = test::MakeImage(64, 64, [](int, int) { return 3100; });
    tagFFT_DATA s = DefaultFFTData(2);
    s.SlopeSubtract = 2;
    // A taper of 100 pixels does not fit into 64. The width falls to 31, which leaves the two
    // middle pixels, 31 and 32, at full weight.
    s.ClipPoints = 100;
    float norm = 0.0f;
    // For b = 31 the norm expected below is 4096 - 66 · 31 = 2050.
    auto prepared = CFourierTestAnalyze::PrepFFTPage(page.get(), &s, &norm, 0);
    ASSERT_TRUE(prepared);
    // b = 31: norm = W·H - (H + W - 2b)·b.
    EXPECT_FLOAT_EQ(norm, 64.0f * 64.0f - (64 + 64 - 62) * 31.0f);
    EXPECT_EQ(PagePixel(*prepared, 0, 20), 0);
    EXPECT_NEAR(PagePixel(*prepared, 10, 20), 1000, 1);   // 10/31 of 3100
    EXPECT_EQ(PagePixel(*prepared, 32, 32), 3100);
    // This pixel is 2 away from the top edge and 23 from the right one. The nearer edge alone
    // decides, 2/31 of 3100 = 200; a product of both weights would give about 148.
    EXPECT_NEAR(PagePixel(*prepared, 40, 2), 200, 1);
}

TEST(FourierSpectrum, PowerPageReadsTheAmplitudeOfACosine)
{
    // z = 300 cos(2 pi · 4 (c + 1/2) / 32), even about the centre so that no plane is fitted:
    // |F| at kx = ±4 is 300 · W·H / 2, which reads 300 at Z scale 2.
    const int W = 32;
    // With this height the peak |F| is 300 · 32 · 16 / 2 = 76800. Divided by W·H = 512 and
    // multiplied by the Z scale 2, it reads 300.
    const int H = 16;
    auto page = test::MakeImage(
        W, H, [](int c, int) { return static_cast<int32_t>(std::lround(300 * std::cos(2 * std::numbers::pi * 4 * (c + 0.5) / 32))); },
        1e-9f, 1e-9f);
    page->SetZScale(2.0f);
    page->SetXUnits(L"m");
    CAnalyzeSettingsGuard guard;
    g_sAnalyzeFFTData.WindowMode = 1;   // ignored: the spectrum never takes a window
    const std::unique_ptr<CKyvPage> power = CAnalyze::ImagePowerFFT(page.get(), 0);
    ASSERT_TRUE(power);
    auto physical = [&](int c, int r) { return PagePixel(*power, c, r) * power->GetZScale() + power->GetZOffset(); };
    // The stored integers are steps of one Z scale. Two steps and a margin of 1 cover their
    // rounding and that of the source pixels.
    const double tolerance = 2 * power->GetZScale() + 1.0;
    // The zero frequency sits at pixel (W/2 - 1, H/2 - 1), here (15, 7). So kx = 4 is in column 19
    // and its mirror kx = -4 in column 11, and a real image gives both the same amplitude.
    EXPECT_NEAR(physical(W / 2 - 1 + 4, H / 2 - 1), 300.0, tolerance);
    EXPECT_NEAR(physical(W / 2 - 1 - 4, H / 2 - 1), 300.0, tolerance);
    EXPECT_NEAR(physical(W / 2 - 1 + 2, H / 2 - 1 + 3), 0.0, tolerance);
    std::wstring text;
    power->GetLabel(text);
    EXPECT_EQ(text, L"FFT image");
    power->GetXUnits(text);
    EXPECT_EQ(text, L"m-1");
    // One pixel of the spectrum is one period over the image width: 1 / (32 · 1e-9 m) = 3.125e7
    // per metre.
    EXPECT_FLOAT_EQ(power->GetXScale(), 1.0f / (1e-9f * W));
    // Source type 6 marks the page as a spectrum; CProcess::FFTValid asks the user before such a
    // page is transformed again.
    EXPECT_EQ(static_cast<int>(power->GetSource()), 6);
}

TEST(FourierSpectrum, PowerSpectrumRemovesThePlaneWhateverTheSettings)
{
    auto tilted = test::MakeImage(32, 32, [](int c, int r) { return 50 * c + 20 * r; });
    auto flat = test::MakeImage(32, 32, [](int, int) { return 0; });
    CAnalyzeSettingsGuard guard;
    // This value would keep the plane if ImagePowerFFT followed the global settings. The
    // comparison below shows that it does not.
    g_sAnalyzeFFTData.SlopeSubtract = 2;
    const std::unique_ptr<CKyvPage> power = CAnalyze::ImagePowerFFT(tilted.get(), 0);
    ASSERT_TRUE(power);
    // The same page's spectrum with the plane kept, from the steps themselves.
    tagFFT_DATA keep = DefaultFFTData(0);
    keep.SlopeSubtract = 2;
    float norm = 0.0f;
    auto kept = CFourierTestAnalyze::PrepFFTPage(tilted.get(), &keep, &norm, 1);
    ASSERT_TRUE(kept);
    // ImageFFT works in place and needs 2·H floats beyond the W·H pixels, for the real and
    // imaginary parts of the kx = W/2 column.
    std::vector<float> buffer(32 * 32 + 2 * 32, 0.0f);
    for (int i = 0; i < 32 * 32; ++i)
        buffer[i] = static_cast<float>(kept->GetPageData()[i]);
    CProcess::ImageFFT(buffer.data(), 32, 32, 1);
    const std::unique_ptr<CKyvPage> withPlane = CFourierTestAnalyze::MakePowerPage(tilted.get(), buffer.data(), norm, 0);
    ASSERT_TRUE(withPlane);
    // Away from the zero frequency, the plane's leakage is gone.
    auto largest = [](const CKyvPage& page) {
        // The two pages have Z scales of their own, so raw pixels cannot be compared directly.
        // Pixel (15, 15) is the zero frequency, which carries the mean and not the tilt, and is
        // skipped.
        float m = 0.0f;
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c)
                if (c != 15 || r != 15)
                    m = std::max(m, std::fabs(PagePixel(page, c, r) * page.GetZScale()));
        return m;
    };
    EXPECT_LT(largest(*power), largest(*withPlane) / 10.0f);

    // An all-zero image gives an all-zero page with a finite scale.
    const std::unique_ptr<CKyvPage> zero = CAnalyze::ImagePowerFFT(flat.get(), 0);
    ASSERT_TRUE(zero);
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_EQ(zero->GetPageData()[i], 0);
    // The largest magnitude is 0 here, and a scale formed by dividing by it would not be finite.
    EXPECT_TRUE(std::isfinite(zero->GetZScale()));
}

TEST(FourierSpectrum, PowerPageScalesEveryMagnitudeByTheLargestWhateverTheSize)
{
    // Pair counts with and without a tail after groups of four; the largest value placed in each
    // position in turn and a NaN pair that counts as neither largest nor value.
    const std::pair<int, int> sizes[] = {{2, 2}, {4, 2}, {2, 4}, {8, 2}, {4, 4}, {8, 4}, {16, 8}};
    for (const auto& [W, H] : sizes) {
        // The half-plane holds W/2 + 1 pairs for each of the H rows. The sizes give 4, 6, 8, 10,
        // 12, 20 and 72 pairs, so 6 and 10 leave a tail of two after groups of four.
        const std::size_t pairs = static_cast<std::size_t>(H) * (W / 2 + 1);
        for (std::size_t peak = 0; peak < pairs; ++peak) {
            SCOPED_TRACE(testing::Message() << W << " x " << H << " peak " << peak);
            std::vector<float> spectrum(2 * pairs);
            // The state depends on peak alone, so a failing position can be repeated with the same
            // values. The unsigned arithmetic is meant to wrap.
            uint32_t state = static_cast<uint32_t>(peak * 31 + 7);
            for (float& v : spectrum) {
                state = state * 1664525u + 1013904223u;
                // The upper 16 bits become a signed number, and after the division the values lie
                // between -4096 and 4095.875, far below the 1e6 placed next.
                v = static_cast<float>(static_cast<int32_t>(state >> 16) - 32768) / 8.0f;
            }
            spectrum[2 * peak] = 1e6f;
            // The NaN goes into the pair after the peak, or into pair 0 when the peak is last.
            // With at least four pairs it cannot land on the peak itself.
            const std::size_t nan = (peak + 1) % pairs;
            spectrum[2 * nan + 1] = std::numeric_limits<float>::quiet_NaN();
            std::vector<float> magnitudes(pairs);
            float largest = 0.0f;
            for (std::size_t i = 0; i < pairs; ++i) {
                // A NaN part makes the whole magnitude NaN. std::max(largest, NaN) compares false
                // and returns its first argument, so the running maximum survives; with the
                // arguments swapped the NaN would replace it.
                magnitudes[i] = std::sqrt(spectrum[2 * i] * spectrum[2 * i] + spectrum[2 * i + 1] * spectrum[2 * i + 1]);
                largest = std::max(largest, magnitudes[i]);
            }
            // Checks the test's own data first: the maximum must be the peak pair, whose imaginary
            // part is still the generated one.
            ASSERT_EQ(largest, std::sqrt(1e6f * 1e6f + spectrum[2 * peak + 1] * spectrum[2 * peak + 1]));
            std::vector<int32_t> expected(static_cast<std::size_t>(W) * H);
            // The factor brings the largest magnitude to 4000, and UnpackFFT unfolds the
            // half-plane to W·H pixels. MakePowerPage has to reach the same integers from the raw
            // pairs.
            CAnalyze::UnpackFFT(magnitudes.data(), expected.data(), W, H, 4000.0f / largest);

            auto page = test::MakeImage(W, H, [](int, int) { return 0; });
            const std::unique_ptr<CKyvPage> power = CFourierTestAnalyze::MakePowerPage(page.get(), spectrum.data(), 1.0f, 0);
            ASSERT_TRUE(power);
            // The comparison is exact. A peak missed in the tail, or a maximum spoilt by the NaN,
            // would change the factor and with it the pixels.
            ASSERT_EQ(std::vector<int32_t>(power->GetPageData(), power->GetPageData() + expected.size()), expected);
        }
    }
}

TEST(FourierSpectrum, PowerSpectrumRefusesPagesWithoutACentre)
{
    test::CRecordingMessageHook hook;
    // Width 1 is a power of two, but the centre column W/2 - 1 would be -1. The refusal reports
    // 30141, the same message FFTValid gives for sizes that are not powers of two.
    auto narrow = test::MakeImage(1, 64, [](int, int r) { return r; });
    EXPECT_FALSE(CAnalyze::ImagePowerFFT(narrow.get(), 0));
    EXPECT_EQ(hook.Ids(), std::vector<unsigned int>{30141});
}

TEST(FourierSpectrum, PassSpotsAloneOpenTheFilterAndBandsCannotReopenThem)
{
    // 64 pixels of 1/64 make the image 1 wide, so one filter pixel is a frequency step of 1 with
    // zero at pixel 31. Column 45 is then 45 - 31 = 14.
    auto page = test::MakeImage(64, 64, [](int, int) { return 0; }, 1.0f / 64, 1.0f / 64);
    tagFFT_DATA s = DefaultFFTData(0);
    s.Mode = 0;
    s.PointsCount = 1;
    // Mode 1 is a pass spot. With no band set it closes the rest of the plane, whereas a blocking
    // spot takes out its own pixels and leaves the rest open.
    s.ModeList[0] = 1;
    s.XList[0] = 45;   // fx = 14
    s.YList[0] = 31;
    s.XRadiusList[0] = 1;
    FloatBlock filter = CProcess::MakeFilter(page.get(), s);
    ASSERT_TRUE(filter);
    auto at = [&](int c, int r) { return filter.get()[r * 64 + c]; };
    EXPECT_EQ(at(45, 31), 1.0f);
    EXPECT_EQ(at(17, 31), 1.0f);   // the mirror (W - x - 2, H - y - 2)
    EXPECT_EQ(at(31, 31), 0.0f);
    EXPECT_EQ(at(0, 0), 0.0f);
    double total = 0;
    for (int i = 0; i < 64 * 64; ++i)
        total += filter.get()[i];
    // A disc of radius 1 holds its centre and the four direct neighbours, 5 pixels, and the
    // mirrored disc adds another 5.
    EXPECT_EQ(total, 10.0);   // two discs of radius 1

    s.Mode = 1;
    s.Edge = 0;
    s.LowBand = 1.0f / 10.0f;   // fL = 10: the spot at 14 lies outside
    // A pixel stays open where both the band and a spot let it through. The spot covers fx = 13 to
    // 15, wholly past the cut-off 10, and the pixels inside the band are closed by the spots, so
    // nothing remains.
    filter = CProcess::MakeFilter(page.get(), s);
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(filter.get()[i], 0.0f) << i;
}

// The pipeline of the interactive filter.
class InteractiveFourier : public testing::Test {
protected:
    // The image is a plane plus a repeating pattern of 0 to 400 counts, so there is still
    // something to filter once the plane is removed.
    void SetUp() override
    {
        m_page = test::MakeImage(32, 32, [](int c, int r) { return 30 * c + 10 * r + ((c * 7 + r * 3) % 11) * 40; },
                                 1e-9f, 1e-9f);
        // m_guard is built with the fixture, before SetUp runs, so it has already saved the
        // earlier values when they are overwritten here.
        g_sAnalyzeFFTData.LeftMap = 0;
        g_sAnalyzeFFTData.RightMap = 0;
    }

    void Views(int left, int right)
    {
        // Index 1 is the current settings and index 0 those of the last run, so the next run can
        // see the change. m_state is dereferenced here, so a run must have created it first.
        tagFFT_DATA s = m_state->GetFFTDataStruct(1);
        s.LeftMap = left;
        s.RightMap = right;
        m_state->SetFFTDataStruct(s);
    }

    // Slot 0, the source page, is left out. The state keeps ownership: once a run has replaced a
    // page, its old address serves for comparison and must not be dereferenced.
    std::vector<CKyvPage*> Slots() const
    {
        std::vector<CKyvPage*> slots;
        for (int i = 1; i <= 5; ++i)
            slots.push_back(m_state->GetPage(i));
        return slots;
    }

    // Members are destroyed in reverse order: first the state, then the page it points to, and
    // last the guard, which restores the settings.
    CAnalyzeSettingsGuard m_guard;
    std::unique_ptr<CImageDataPage> m_page;
    std::unique_ptr<COrqInteractiveFFT> m_state;
};

TEST_F(InteractiveFourier, PreparationAloneServesTwoImageViewsThenTheSpectrumIsAdded)
{
    // View 1 is the prepared page in slot 1. It needs no transform, which is why slot 3 and the
    // transform buffer stay empty after this run.
    g_sAnalyzeFFTData.LeftMap = 1;
    g_sAnalyzeFFTData.RightMap = 1;
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 1);
    ASSERT_TRUE(m_state);
    EXPECT_EQ(m_state->GetFlag(), 0x01);
    EXPECT_EQ(m_state->GetPage(0), m_page.get());
    CKyvPage* prepared = m_state->GetPage(1);
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(m_state->GetPage(3), nullptr);
    EXPECT_EQ(m_state->GetFFTData(), nullptr);
    // The step for the Z shift is set to 0.3 of the pixel size, here 3e-10.
    EXPECT_FLOAT_EQ(m_state->GetFFTDataStruct(1).ZShiftInc, 0.3f * 1e-9f);

    Views(1, 3);
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 2);
    // The flag word records what exists: 0x01 the prepared page, 0x02 the transform, 0x04 the
    // spectrum page in slot 3. The run added the missing steps and kept the prepared page.
    EXPECT_EQ(m_state->GetFlag(), 0x07);
    EXPECT_EQ(m_state->GetPage(1), prepared);
    EXPECT_NE(m_state->GetPage(3), nullptr);
    EXPECT_EQ(m_state->GetFilter(), nullptr);
}

TEST_F(InteractiveFourier, AFilterChangeRecomputesOnlyTheFilterAndTheFilteredImage)
{
    // This run is needed to create the state that Views then writes to.
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 0);
    Views(3, 5);
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 1);
    // To the 0x07 of a spectrum view come 0x08 and 0x40 with the filter and the filtered image.
    // 0x10 goes with the filter page in slot 2 and is absent because neither view is 2.
    EXPECT_EQ(m_state->GetFlag(), 0x4F);
    const std::vector<CKyvPage*> first = Slots();
    const float* filter = m_state->GetFilter();
    const float* spectrum = m_state->GetFFTData();
    ASSERT_NE(first[4], nullptr);

    // Nothing changed: every page stays.
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 0);
    EXPECT_EQ(Slots(), first);
    EXPECT_EQ(m_state->GetFilter(), filter);
    EXPECT_EQ(m_state->GetFlag(), 0x4F);

    // The setter writes to the current settings; the filter itself is remade by the next run,
    // which compares them with those of the run before.
    m_state->SetDataLowBand(5e-9f);
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 0);
    const std::vector<CKyvPage*> second = Slots();
    // Index i holds slot i + 1, so 0, 2 and 4 are the prepared page, the spectrum page and the
    // filtered image.
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[2], first[2]);
    EXPECT_NE(second[4], first[4]);
    EXPECT_NE(m_state->GetFilter(), filter);
    // The unfiltered transform has to survive the filtering, because the next filter change starts
    // from it again.
    EXPECT_EQ(m_state->GetFFTData(), spectrum);
    EXPECT_EQ(m_state->GetFlag(), 0x4F);
    EXPECT_EQ(m_state->GetFFTDataStruct(0).LowBand, 5e-9f);
}

// The filter view and the filtered image of the pipeline, with what each run computed.
struct SFourierRun {
    // The three pointers belong to the state and serve to tell a kept page from a replaced one.
    // The vectors below are copies of the values.
    CKyvPage* prepared = nullptr;
    CKyvPage* filterPage = nullptr;
    CKyvPage* result = nullptr;
    std::vector<float> filter;
    std::vector<int32_t> resultValues;
};

// Values are copied because the next run may free the filter and the pages. The count is fixed at
// 32 · 32, the size of the fixture's image, so a state for a smaller image would be read past its
// end. A missing filter or result leaves its vector empty.
SFourierRun FourierRunOf(const COrqInteractiveFFT& state)
{
    SFourierRun run;
    run.prepared = state.GetPage(1);
    run.filterPage = state.GetPage(2);
    run.result = state.GetPage(5);
    if (const float* filter = state.GetFilter())
        run.filter.assign(filter, filter + 32 * 32);
    if (run.result != nullptr)
        run.resultValues.assign(run.result->GetPageData(), run.result->GetPageData() + 32 * 32);
    return run;
}

TEST_F(InteractiveFourier, EveryFilterFieldMakesANewFilterAndResultAndNothingElseDoes)
{
    enum EExpect { kNothing, kNewFilter, kNewPreparation };
    // setup goes into the global settings before the first run, change into the state's own
    // settings before the second. The members are plain function pointers, so the lambdas must not
    // capture anything.
    struct Case {
        const char* field;
        void (*setup)(tagFFT_DATA&);   // a setting in which the field counts
        void (*change)(tagFFT_DATA&);
        EExpect expect;
    };
    auto plain = [](tagFFT_DATA&) {};
    // The cut-off is 1/LowBand. Over an image 32e-9 wide, 5e-9 puts it at 32/5 = 6.4 frequency
    // steps, and the 3e-9 of the LowBand case moves it to about 10.7, so other pixels pass.
    auto lowPass = [](tagFFT_DATA& s) { s.LowBand = 5e-9f; };
    auto twoLevel = [](tagFFT_DATA& s) {
        s.Mode = 4;
        s.Edge = 0;
        s.HighBand = 1e-8f;
    };
    auto xNotch = [](tagFFT_DATA& s) {
        s.XNotch = 1;
        s.XNotchFreq = 2e-8f;
    };
    auto yNotch = [](tagFFT_DATA& s) {
        s.YNotch = 1;
        s.YNotchFreq = 2e-8f;
    };
    auto zShift = [](tagFFT_DATA& s) {
        s.ZShiftOn = 1;
        s.ZShift = 1e-9f;
    };
    // One blocked disc of radius 2 at (10, 10) and its mirror.
    auto spot = [](tagFFT_DATA& s) {
        // Pixel (10, 10) is the frequency (-5, -5) about the centre (15, 15). Its mirror is 32 -
        // 10 - 2 = 20 on both axes, the frequency (5, 5).
        s.PointsCount = 1;
        s.ModeList[0] = 0;
        s.XList[0] = 10;
        s.YList[0] = 10;
        s.XRadiusList[0] = 2;
        s.YRadiusList[0] = 2;
        s.ShapeList[0] = 0;
    };
    // A disc has one radius; an ellipse has both.
    auto ellipse = [](tagFFT_DATA& s) {
        s.PointsCount = 1;
        s.ModeList[0] = 0;
        s.XList[0] = 10;
        s.YList[0] = 10;
        s.XRadiusList[0] = 2;
        s.YRadiusList[0] = 2;
        s.ShapeList[0] = 2;
    };
    // A blocked lattice spanned by (8, 0) and (0, 8) from the centre (15, 15).
    auto lattice = [](tagFFT_DATA& s) {
        s.PointsCount = 3;
        // Mode 2 makes the points a lattice instead of single spots: the first two points give its
        // vectors, 23 - 15 = 8 columns and 23 - 15 = 8 rows. PointSize is the size of its discs.
        s.ModeList[0] = 2;
        s.XList[0] = 23;
        s.YList[0] = 15;
        s.XList[1] = 15;
        s.YList[1] = 23;
        s.PointSize = 1;
    };
    // The rows expecting kNothing change fields that do not enter the filter, such as list entries
    // at or past PointsCount. Comparing the whole structure would recompute for these too.
    const Case cases[] = {
        {"LowBand", lowPass, [](tagFFT_DATA& s) { s.LowBand = 3e-9f; }, kNewFilter},
        {"HighBand", [](tagFFT_DATA& s) { s.Mode = 2; }, [](tagFFT_DATA& s) { s.HighBand = 2e-8f; }, kNewFilter},
        {"LowGain", twoLevel, [](tagFFT_DATA& s) { s.LowGain = 0.1f; }, kNewFilter},
        {"HighGain", twoLevel, [](tagFFT_DATA& s) { s.HighGain = 3.0f; }, kNewFilter},
        {"Mode", lowPass, [](tagFFT_DATA& s) { s.Mode = 2; }, kNewFilter},
        {"Edge", lowPass, [](tagFFT_DATA& s) { s.Edge = 3; }, kNewFilter},
        {"XNotch", [](tagFFT_DATA& s) { s.XNotchFreq = 2e-8f; }, [](tagFFT_DATA& s) { s.XNotch = 1; }, kNewFilter},
        {"XNotchWide", xNotch, [](tagFFT_DATA& s) { s.XNotchWide = 3; }, kNewFilter},
        {"XNotchFreq", xNotch, [](tagFFT_DATA& s) { s.XNotchFreq = 1e-8f; }, kNewFilter},
        {"YNotch", [](tagFFT_DATA& s) { s.YNotchFreq = 2e-8f; }, [](tagFFT_DATA& s) { s.YNotch = 1; }, kNewFilter},
        {"YNotchWide", yNotch, [](tagFFT_DATA& s) { s.YNotchWide = 3; }, kNewFilter},
        {"YNotchFreq", yNotch, [](tagFFT_DATA& s) { s.YNotchFreq = 1e-8f; }, kNewFilter},
        {"ZShiftOn", [](tagFFT_DATA& s) { s.ZShift = 1e-9f; }, [](tagFFT_DATA& s) { s.ZShiftOn = 1; }, kNewFilter},
        {"ZShift", zShift, [](tagFFT_DATA& s) { s.ZShift = 2e-9f; }, kNewFilter},
        {"PointsCount", spot, [](tagFFT_DATA& s) { s.PointsCount = 0; }, kNewFilter},
        {"spot mode block to pass", spot, [](tagFFT_DATA& s) { s.ModeList[0] = 1; }, kNewFilter},
        {"spot x", spot, [](tagFFT_DATA& s) { s.XList[0] = 11; }, kNewFilter},
        {"spot y", spot, [](tagFFT_DATA& s) { s.YList[0] = 11; }, kNewFilter},
        {"spot x radius", spot, [](tagFFT_DATA& s) { s.XRadiusList[0] = 3; }, kNewFilter},
        {"ellipse y radius", ellipse, [](tagFFT_DATA& s) { s.YRadiusList[0] = 3; }, kNewFilter},
        {"spot shape disc to rectangle", spot, [](tagFFT_DATA& s) { s.ShapeList[0] = 1; }, kNewFilter},
        {"lattice disc size", lattice, [](tagFFT_DATA& s) { s.PointSize = 2; }, kNewFilter},
        {"WindowMode", plain, [](tagFFT_DATA& s) { s.WindowMode = 2; }, kNewPreparation},
        {"ClipPoints", [](tagFFT_DATA& s) { s.WindowMode = 2; }, [](tagFFT_DATA& s) { s.ClipPoints = 5; },
         kNewPreparation},
        {"SlopeSubtract", plain, [](tagFFT_DATA& s) { s.SlopeSubtract = 2; }, kNewPreparation},
        {"unchanged", spot, [](tagFFT_DATA&) {}, kNothing},
        {"ZShiftInc", plain, [](tagFFT_DATA& s) { s.ZShiftInc = 1e-9f; }, kNothing},
        {"PointSearch", plain, [](tagFFT_DATA& s) { s.PointSearch = 9; }, kNothing},
        {"a point past the count", spot, [](tagFFT_DATA& s) { s.XList[1] = 5; }, kNothing},
        {"a mode past the count", spot, [](tagFFT_DATA& s) { s.ModeList[1] = 1; }, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Without the reset the run would go on with the state of the previous case and its
        // settings instead of those prepared here.
        m_state.reset();
        // Starts from the defaults, so that fields set by an earlier case do not leak into this
        // one.
        g_sAnalyzeFFTData = DefaultFFTData(0);
        // Views 2 and 5 are the filter page and the filtered image, so the run has to make both.
        g_sAnalyzeFFTData.LeftMap = 2;
        g_sAnalyzeFFTData.RightMap = 5;
        c.setup(g_sAnalyzeFFTData);
        CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 0);
        ASSERT_TRUE(m_state);
        const SFourierRun before = FourierRunOf(*m_state);
        ASSERT_NE(before.filterPage, nullptr);
        ASSERT_NE(before.result, nullptr);

        c.change(m_state->CurrentSettings());
        // FilterChange answers for the filter fields alone. A changed preparation field gives 0
        // here, and the run below still has to notice it.
        EXPECT_EQ(CProcess::FilterChange(m_state->CurrentSettings(), m_state->GetFFTDataStruct(0)),
                  c.expect == kNewFilter ? 1 : 0);
        CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 0);
        const SFourierRun after = FourierRunOf(*m_state);
        // A new preparation brings a new result but keeps the filter page, since the filter
        // follows from the settings and the image geometry, not from the pixels.
        EXPECT_EQ(after.prepared != before.prepared, c.expect == kNewPreparation);
        EXPECT_EQ(after.filterPage != before.filterPage, c.expect == kNewFilter);
        EXPECT_EQ(after.result != before.result, c.expect != kNothing);
        if (c.expect == kNewFilter) {
            // The field counts in this setting: the filter and the filtered image differ.
            EXPECT_NE(after.filter, before.filter);
            EXPECT_NE(after.resultValues, before.resultValues);
        }
        // 0x5B is the prepared page, the transform, 0x08 and 0x40 for the filter and its result,
        // and 0x10 for the filter page. 0x04 is missing because no view shows the spectrum.
        EXPECT_EQ(m_state->GetFlag(), 0x5B);
    }
}

TEST_F(InteractiveFourier, AHighGainChangeAloneShowsTheNewFilterAndResult)
{
    g_sAnalyzeFFTData.Mode = 4;
    g_sAnalyzeFFTData.Edge = 0;
    g_sAnalyzeFFTData.HighBand = 1e-8f;
    g_sAnalyzeFFTData.LeftMap = 2;
    g_sAnalyzeFFTData.RightMap = 5;
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 0);
    ASSERT_TRUE(m_state);
    const SFourierRun before = FourierRunOf(*m_state);
    ASSERT_NE(before.filterPage, nullptr);
    // Two levels: 4000 (the larger gain, 2) above the cut-off, 1000 (0.5) below it.
    EXPECT_EQ(PagePixel(*before.filterPage, 0, 0), 4000);
    EXPECT_EQ(PagePixel(*before.filterPage, 15, 15), 1000);

    m_state->CurrentSettings().HighGain = 1.0f;
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 0);
    const SFourierRun after = FourierRunOf(*m_state);
    ASSERT_NE(after.filterPage, before.filterPage);
    EXPECT_EQ(PagePixel(*after.filterPage, 0, 0), 4000);   // now the gain 1
    // The larger gain is drawn as 4000, so 0.5 now gives 0.5 / 1 · 4000 = 2000 where it gave 0.5 /
    // 2 · 4000 = 1000. The corner reads 4000 both times and cannot show the change by itself.
    EXPECT_EQ(PagePixel(*after.filterPage, 15, 15), 2000);
    // The scale is in percent: 4000 reads 100 for the gain 1, and 2000 reads 50.
    EXPECT_FLOAT_EQ(after.filterPage->GetZScale(), 100.0f / 4000.0f);
    ASSERT_NE(after.result, before.result);
    EXPECT_NE(after.resultValues, before.resultValues);
    EXPECT_EQ(m_state->GetFFTDataStruct(0).HighGain, 1.0f);
}

TEST_F(InteractiveFourier, ViewsOutsideTheTableNeedNothing)
{
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 0);
    // Neither 7 nor -1 names a view, so the run must not use them as table indices. Afterwards no
    // flag bit and no page is left, whatever the first run made.
    Views(7, -1);
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 1);
    EXPECT_EQ(m_state->GetFlag(), 0);
    EXPECT_EQ(Slots(), std::vector<CKyvPage*>(5, nullptr));
}

TEST_F(InteractiveFourier, ModeMinusOneDeletesTheStateAndUntransformablePagesGetNone)
{
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), 0);
    ASSERT_TRUE(m_state);
    // Mode -1 empties the caller's pointer, which is passed by reference, so m_state must be
    // tested before it is used again.
    CAnalyze::CursorModeCalculateFFT(m_state, m_page.get(), -1);
    EXPECT_FALSE(m_state);

    // 200 is not a power of two, and view 5 needs the transform, so no state may be created. The
    // page of width 1 below fails for lack of a centre.
    auto odd = test::MakeImage(256, 200, [](int, int) { return 1; });
    g_sAnalyzeFFTData.LeftMap = 5;
    CAnalyze::CursorModeCalculateFFT(m_state, odd.get(), 1);
    EXPECT_FALSE(m_state);
    auto narrow = test::MakeImage(1, 64, [](int, int) { return 1; });
    CAnalyze::CursorModeCalculateFFT(m_state, narrow.get(), 1);
    EXPECT_FALSE(m_state);
}

TEST_F(InteractiveFourier, FilteredImageGetsThePlaneBackOnlyWhenAsked)
{
    // An all-pass filter: the filtered image is the prepared one, plane and all when asked.
    auto tilted = test::MakeImage(32, 32, [](int c, int r) { return 40 * c - 15 * r + 500; }, 1e-9f, 1e-9f);
    g_sAnalyzeFFTData.Mode = 0;
    g_sAnalyzeFFTData.LeftMap = 5;
    // 1 removes the plane for good; 0 removes it before the transform and adds it back to the
    // filtered image.
    for (int slope : {1, 0}) {
        SCOPED_TRACE(slope);
        g_sAnalyzeFFTData.SlopeSubtract = slope;
        // A state of its own for each pass makes the run take up the slope setting just written to
        // the global settings.
        std::unique_ptr<COrqInteractiveFFT> state;
        CAnalyze::CursorModeCalculateFFT(state, tilted.get(), 1);
        ASSERT_TRUE(state);
        const CKyvPage* image = state->GetPage(5);
        ASSERT_NE(image, nullptr);
        // The tilt of the filtered image against the source: none left with the plane added
        // back, the whole plane without.
        float lo = 1e30f;
        float hi = -1e30f;
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c) {
                const float physical = PagePixel(*image, c, r) * image->GetZScale() + image->GetZOffset();
                const float source = PagePixel(*tilted, c, r) * tilted->GetZScale() + tilted->GetZOffset();
                lo = std::min(lo, physical - source);
                hi = std::max(hi, physical - source);
            }
        // The spread hi - lo ignores a constant offset. The plane 40c - 15r spans 40 · 31 + 15 ·
        // 31 = 1705 counts, so leaving it out exceeds 1500, while rounding alone stays below 5.
        if (slope == 0)
            EXPECT_LT(hi - lo, 5.0f);
        else
            EXPECT_GT(hi - lo, 1500.0f);
    }
}

TEST_F(InteractiveFourier, StrongNegativeZShiftStaysDefined)
{
    g_sAnalyzeFFTData.ZShiftOn = 1;
    // With pixels of 1e-9 a shift of -1 is a billion pixels. Both pages must still be made, and
    // the filter page must get a finite scale.
    g_sAnalyzeFFTData.ZShift = -1.0f;
    g_sAnalyzeFFTData.LeftMap = 2;
    g_sAnalyzeFFTData.RightMap = 5;
    auto page = test::MakeImage(64, 64, [](int c, int r) { return c * r; }, 1e-9f, 1e-9f);
    CAnalyze::CursorModeCalculateFFT(m_state, page.get(), 1);
    ASSERT_TRUE(m_state);
    EXPECT_NE(m_state->GetPage(2), nullptr);
    EXPECT_NE(m_state->GetPage(5), nullptr);
    EXPECT_TRUE(std::isfinite(m_state->GetPage(2)->GetZScale()));
}

TEST(InteractiveFourierState, AccessorsReadAndWriteTheirFields)
{
    auto page = test::MakeImage(8, 8, [](int, int) { return 0; }, 2.5f);
    COrqInteractiveFFT state(page.get());
    EXPECT_EQ(state.GetPageXScale(0), 2.5f);
    // Slot 1 is still empty, and an empty slot reads as scale 0.
    EXPECT_EQ(state.GetPageXScale(1), 0.0f);
    state.SetFlag(0x3);
    state.ORFlag(0x10);
    state.ANDFlag(0x12);
    // 0x3 | 0x10 = 0x13, and 0x13 & 0x12 = 0x12.
    EXPECT_EQ(state.GetFlag(), 0x12);
    EXPECT_EQ(state.GetPage(6), nullptr);
    EXPECT_EQ(state.GetPage(-1), nullptr);
    // The unique_ptr takes over the raw pointer from GetCopy and passes ownership to the state.
    state.SetPage(std::unique_ptr<CKyvPage>(page->GetCopy(0)), 2);
    EXPECT_NE(state.GetPage(2), nullptr);
    EXPECT_EQ(state.DeletePage(2), 1);
    EXPECT_EQ(state.GetPage(2), nullptr);
    // Slot 0 is the source page, which belongs to the caller, so it is not deleted here. 6 lies
    // past the last slot. Both return 0.
    EXPECT_EQ(state.DeletePage(0), 0);
    EXPECT_EQ(state.DeletePage(6), 0);

    float* data = state.CreateNewFFTData(10, 0);
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(data[i], 0.0f);
    state.DeleteFFTData();
    EXPECT_EQ(state.GetFFTData(), nullptr);

    // The arguments are x, y, x radius, y radius, index and shape. In the short form used below,
    // the third argument is the index.
    state.SetDataXAndYList(3, 4, 5, 6, 7, 2);
    EXPECT_EQ(state.GetAtXList(7), 3);
    EXPECT_EQ(state.GetAtYList(7), 4);
    EXPECT_EQ(state.GetFFTDataStruct(1).YRadiusList[7], 6.0f);
    EXPECT_EQ(state.GetFFTDataStruct(1).ShapeList[7], 2.0f);
    state.SetDataXAndYList(1, 1, 128);   // outside the lists: nothing
    // 127 is the last valid index of the lists. Reading at 128 returns 0 instead of going past the
    // end.
    state.SetDataModeList(3, 127);
    EXPECT_EQ(state.GetAtModeList(127), 3);
    EXPECT_EQ(state.GetAtModeList(128), 0);

    state.SetDataMode(4);
    state.SetDataHighBand(3e-9f);
    // Stores a copy as the last-run settings, so the later SetDataMode(2) changes index 1 and
    // leaves Mode 4 at index 0.
    state.SetLastFFTDataStruct(state.GetFFTDataStruct(1));
    state.SetDataMode(2);
    EXPECT_EQ(state.GetFFTDataStruct(0).Mode, 4);
    EXPECT_EQ(state.GetDataMode(), 2);
    EXPECT_EQ(state.GetDataHighBand(), 3e-9f);
}

}   // namespace
}   // namespace fotrix
