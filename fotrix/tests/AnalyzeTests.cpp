/*
 * Checks CAnalyze against values worked out by hand: coordinate conversion on rotated and scaled
 * pages, round lengths for scale bars, the 16-bit range test, storing floats in a page, unit text
 * and deep copies. Most tests build a small page, call a static function and compare the result or
 * the page's new contents. The scale tests also depend on a global Angstrom flag, so they hold a
 * guard object that restores it. The object tests at the end cover who owns the pages held in the
 * spectra list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fotrix/Analyze.h"
#include "fotrix/tests/support/TestPages.h"
#include "qmvfileformat/KyvConf.h"
#include "qmvfileformat/SpectraPage.h"

namespace fotrix {
namespace {

// Opens the protected services to the tests.
class CAnalyzeTestAccess : public CAnalyze {
public:
    using CAnalyze::FloatToPage;
    using CAnalyze::ScopePhysUnit;
};

// Sets the global Angstrom flag for one scope and puts the previous value back on exit, so a
// setting made for one case does not leak into later tests. Copying is deleted because a second
// object would write the saved value back at a time of its own.
class AngstromMode {
public:
    explicit AngstromMode(bool on) : m_saved(CKyvConf::ms_sUserInt.nAngstrom) { CKyvConf::ms_sUserInt.nAngstrom = on ? 1 : 0; }
    ~AngstromMode() { CKyvConf::ms_sUserInt.nAngstrom = m_saved; }
    AngstromMode(const AngstromMode&) = delete;
    AngstromMode& operator=(const AngstromMode&) = delete;

private:
    int32_t m_saved;
};

// All pixels are zero because the coordinate tests depend on size, angle in degrees, scales and
// offsets. The scales go in when the page is made, the other values through setters afterwards.
std::unique_ptr<CImageDataPage> Geometry(int w, int h, float angle, float xs, float ys, float xo, float yo)
{
    auto page = test::MakeImage(w, h, [](int, int) { return 0; }, xs, ys);
    page->SetAngle(angle);
    page->SetXOffset(xo);
    page->SetYOffset(yo);
    return page;
}

TEST(AnalyzeCoordinates, TheCentrePixelIsTheOffsetAtAnyAngle)
{
    for (float angle : {0.0f, 30.0f, -75.0f, 180.0f}) {
        SCOPED_TRACE(angle);
        // The centre is half the width and half the height, here (32, 20), not the middle of a
        // pixel at (31.5, 19.5). At that point both distances are zero, so angle and scales have
        // nothing to act on and the offset remains.
        auto page = Geometry(64, 40, angle, 2e-9f, 3e-9f, 1e-6f, -4e-7f);
        EXPECT_FLOAT_EQ(CAnalyze::PixelToPhys(page.get(), 32.0f, 20.0f, 0), 1e-6f);
        EXPECT_FLOAT_EQ(CAnalyze::PixelToPhys(page.get(), 32.0f, 20.0f, 1), -4e-7f);
        EXPECT_FLOAT_EQ(CAnalyze::PhysToPixel2(page.get(), 1e-6f, -4e-7f, 0), 32.0f);
        EXPECT_FLOAT_EQ(CAnalyze::PhysToPixel2(page.get(), 1e-6f, -4e-7f, 1), 20.0f);
    }
}

TEST(AnalyzeCoordinates, RotationAndScalesMatchAHandWorkedPoint)
{
    // 90°: pixel (dx, dy) = (1, 0) from the centre lies at (-0·..., 1·YS) = (0, YS).
    auto page = Geometry(10, 10, 90.0f, 2.0f, 3.0f, 100.0f, 50.0f);
    // The scales belong to the physical axes and apply after the rotation: one pixel along x ends
    // up along Y and is multiplied by 3, giving 50 + 3 = 53. The comparison has a tolerance
    // because the cosine of 90° is not exactly zero in floating point.
    EXPECT_NEAR(CAnalyze::PixelToPhys(page.get(), 6.0f, 5.0f, 0), 100.0f, 1e-4f);
    EXPECT_NEAR(CAnalyze::PixelToPhys(page.get(), 6.0f, 5.0f, 1), 53.0f, 1e-4f);
    // Zero scales leave the coordinate unscaled.
    auto unscaled = Geometry(10, 10, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f);
    // A scale of zero acts as a factor of one: 1 + (7 - 5) = 3, and the way back gives 5 + (3 - 1)
    // = 7. The inverse therefore must not divide by the scale as it stands.
    EXPECT_FLOAT_EQ(CAnalyze::PixelToPhys(unscaled.get(), 7.0f, 5.0f, 0), 3.0f);
    EXPECT_FLOAT_EQ(CAnalyze::PhysToPixel2(unscaled.get(), 3.0f, 2.0f, 0), 7.0f);
}

TEST(AnalyzeCoordinates, PhysToPixelRoundsHalfAwayFromZero)
{
    auto page = Geometry(4, 4, 0.0f, 2.0f, 2.0f, 10.0f, 0.0f);
    // Pixel -0.5 lies at 10 + 2 · (-0.5 - 2) = 5, pixel +0.5 at 7.
    EXPECT_EQ(CAnalyze::PhysToPixel(page.get(), 5.0f, 0.0f, 0), -1);
    EXPECT_EQ(CAnalyze::PhysToPixel(page.get(), 7.0f, 0.0f, 0), 1);
    // 8.9 lies at pixel (8.9 - 10) / 2 + 2 = 1.45 and goes down to 1, so the conversion rounds to
    // the nearest pixel and not always upwards.
    EXPECT_EQ(CAnalyze::PhysToPixel(page.get(), 8.9f, 0.0f, 0), 1);
}

TEST(AnalyzeCoordinates, TheTwoInversesDifferOnARotatedAnisotropicPage)
{
    // Rotation and scaling can be swapped only when both axes have the same scale. The 1:3 page
    // therefore separates the two inverses, and the 2:2 page must make them agree.
    auto anisotropic = Geometry(64, 64, 30.0f, 1.0f, 3.0f, 0.0f, 0.0f);
    auto isotropic = Geometry(64, 64, 30.0f, 2.0f, 2.0f, 0.0f, 0.0f);
    int differing = 0;
    for (float px : {2.0f, 20.0f, 61.0f})
        for (float py : {3.0f, 40.0f, 60.0f})
            for (int axis : {0, 1}) {
                const float pixel = axis == 0 ? px : py;
                const float x = CAnalyze::PixelToPhys(anisotropic.get(), px, py, 0);
                const float y = CAnalyze::PixelToPhys(anisotropic.get(), px, py, 1);
                // Scaling each axis before the rotation is the true inverse.
                EXPECT_EQ(CAnalyze::PhysToPixel(anisotropic.get(), x, y, axis), static_cast<int>(std::lround(pixel)));
                // PhysToPixel2 need not recover the pixel here. The test counts its misses and
                // asks for at least one, without fixing which points or axes they fall on.
                if (std::lround(CAnalyze::PhysToPixel2(anisotropic.get(), x, y, axis)) != std::lround(pixel))
                    ++differing;
                const float xi = CAnalyze::PixelToPhys(isotropic.get(), px, py, 0);
                const float yi = CAnalyze::PixelToPhys(isotropic.get(), px, py, 1);
                EXPECT_EQ(CAnalyze::PhysToPixel(isotropic.get(), xi, yi, axis),
                          std::lround(CAnalyze::PhysToPixel2(isotropic.get(), xi, yi, axis)));
            }
    EXPECT_GT(differing, 0);
}

TEST(AnalyzeCoordinates, PagesThatAreNotImagesGiveZero)
{
    CLineDataPage line;
    // The offset is not zero, so a result of zero shows that the page kind was checked before its
    // geometry was used. A null page gets the same answer.
    line.SetXOffset(5.0f);
    EXPECT_EQ(CAnalyze::PixelToPhys(&line, 1, 1, 0), 0.0f);
    EXPECT_EQ(CAnalyze::PhysToPixel2(&line, 1, 1, 1), 0.0f);
    EXPECT_EQ(CAnalyze::PhysToPixel(&line, 1, 1, 0), 0);
    EXPECT_EQ(CAnalyze::PixelToPhys(nullptr, 1, 1, 0), 0.0f);
}

TEST(AnalyzeScale, ScopePhysUnitChoosesRoundValues)
{
    struct Case {
        float value;
        const wchar_t* unit;
        bool angstrom;
        float result;
        const wchar_t* text;
    };
    // The magnitude goes up to the next 1, 2 or 5 times a power of ten, then the text gets a
    // prefix: 0.00037 becomes 5e-4, shown as 500 um. The sign is dropped, and zero or tiny values
    // stop at 1e-18. With the Angstrom flag, metre values in the nanometre range and below are
    // shown in units of 1e-10 m, so 5e-9 reads as 50. A unit of "none" prints like an empty one
    // and leaves the trailing space.
    const Case cases[] = {
        {0.00037f, L"m", false, 5e-4f, L"500 um"},
        {0.00037f, L"m", true, 5e-4f, L"500 um"},   // k = -2 is not below -2
        {3e-9f, L"m", true, 5e-9f, L"50 \u00C5"},
        {3e-7f, L"m", true, 5e-7f, L"5000 \u00C5"},
        {1.5e-7f, L"m", true, 2e-7f, L"2000 \u00C5"},
        {8e-8f, L"m", true, 1e-7f, L"1000 \u00C5"},
        {1.5e-11f, L"m", true, 2e-11f, L".2 \u00C5"},
        {3e-9f, L"m", false, 5e-9f, L"5 nm"},
        {1.5f, L"V", false, 2.0f, L"2 V"},
        {-1.5f, L"V", false, 2.0f, L"2 V"},
        {1.5f, L"none", false, 2.0f, L"2 "},
        {1.5f, L"", false, 2.0f, L"2 "},
        {0.9f, L"V", false, 1.0f, L"1 V"},
        {1e-20f, L"V", false, 1e-18f, L"1 **V"},
        {7e4f, L"Hz", false, 1e5f, L"100 kHz"},
        {0.0f, L"V", false, 1e-18f, L"1 **V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " angstrom " << c.angstrom);
        // The flag is read from the global during the call, so it has to be set before
        // ScopePhysUnit runs and changes with each case.
        AngstromMode mode(c.angstrom);
        std::wstring text;
        EXPECT_FLOAT_EQ(CAnalyzeTestAccess::ScopePhysUnit(c.value, c.unit, text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

TEST(AnalyzeScale, ScopePhysUnitLadderRungsTakeTheNextValueJustAboveEachStep)
{
    AngstromMode mode(false);
    struct Case {
        float value;
        float result;
    };
    // A value exactly on a rung stays there, while one just above it moves on: 2 gives 2, but 2.01
    // gives 5. 24.9 gives 50, so there is no rung at 25.
    const Case cases[] = {
        {1.0f, 1.0f},     {1.01f, 2.0f},     {2.0f, 2.0f},     {2.01f, 5.0f},     {5.0f, 5.0f},
        {5.01f, 10.0f},   {10.0f, 10.0f},    {10.01f, 20.0f},  {20.0f, 20.0f},    {20.01f, 50.0f},
        {24.9f, 50.0f},   {50.0f, 50.0f},    {50.01f, 100.0f}, {100.0f, 100.0f},  {100.01f, 200.0f},
        {200.0f, 200.0f}, {200.01f, 500.0f}, {500.0f, 500.0f}, {500.01f, 1000.0f}, {0.51f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::wstring text;
        const float result = CAnalyzeTestAccess::ScopePhysUnit(c.value, L"V", text);
        EXPECT_FLOAT_EQ(result, c.result);
        // From 1000 on the text changes to the kilo prefix, so 500.01 returns 1000 but reads "1
        // kV". The cast to int loses nothing because these results are whole numbers.
        const float shown = c.result >= 1000.0f ? c.result / 1000.0f : c.result;
        EXPECT_EQ(text, std::to_wstring(static_cast<int>(shown)) + (c.result >= 1000.0f ? L" kV" : L" V"));
    }
}

TEST(AnalyzeScale, ScalePhysUnitTakesTheShortestBarLongerThanItsLabel)
{
    AngstromMode mode(false);
    // The text starts filled so that the zero-length call has to clear it; leaving it alone would
    // fail the check below.
    std::wstring text = L"old";
    EXPECT_EQ(CAnalyze::ScalePhysUnit(0.0f, 200, L"m", text), 0.0f);
    EXPECT_TRUE(text.empty());

    // 1 um over 200 pixels: 1 um fills the image, 500 nm takes 100 pixels for a 6-character
    // label (48 pixels), 200 nm would take 40.
    EXPECT_FLOAT_EQ(CAnalyze::ScalePhysUnit(1e-6f, 200, L"m", text), 5e-7f);
    EXPECT_EQ(text, L"500 nm");

    // Nothing fits 10 pixels: the last candidate's text and the length as given.
    EXPECT_FLOAT_EQ(CAnalyze::ScalePhysUnit(-1e-6f, 10, L"m", text), -1e-6f);
    // The label "1 um" needs 4 * 8 = 32 pixels, more than the 10 available even for the full bar.
    // The returned length keeps its minus sign, while the text shows the magnitude.
    EXPECT_EQ(text, L"1 um");
}

TEST(AnalyzeRange, SixteenBitRangeTest)
{
    struct Case {
        int32_t lo, hi;
        int result;
    };
    // Both ends of the 16-bit range still count as inside, and 32768, one step above, does not.
    for (const Case c : {Case{-32768, 32767, 1}, Case{-32768, 32768, 0}, Case{5, 5, 1}, Case{INT32_MIN, INT32_MAX, 0}}) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        // The high value sits in the last pixel, so a scan that stops early misses it. The sum is
        // formed in 64 bits because a general pair of 32-bit limits could overflow when added.
        auto page = test::MakeImage(3, 2, [&](int x, int y) { return x == 2 && y == 1 ? c.hi : x == 1 ? c.lo : static_cast<int32_t>((int64_t{c.lo} + c.hi) / 2); });
        int32_t lo = 0, hi = 0;
        EXPECT_EQ(CAnalyze::IsInDataRangeLimit(page.get(), &lo, &hi), c.result);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        // Both output pointers may be null when the caller needs just the answer.
        EXPECT_EQ(CAnalyze::IsInDataRangeLimit(page.get(), nullptr, nullptr), c.result);
    }
}

// Turns a stored integer back into a physical value. It works in double so that rounding in the
// check stays far below the storage step being tested.
double PhysAt(const CKyvPage& page, std::size_t i)
{
    return static_cast<double>(page.GetPageData()[i]) * page.GetZScale() + page.GetZOffset();
}

TEST(AnalyzeFloatToPage, StoresFloatsInUnitsOfTheZScale)
{
    for (float factor : {0.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        auto page = test::MakeImage(5, 4, [](int, int) { return 99; });
        page->SetZScale(1e-9f);
        // The floats are in units of the old Z scale, and the old offset is added on top. The call
        // may choose a new scale, so the test compares physical values and not raw integers.
        page->SetZOffset(3e-9f);
        std::vector<float> values(20);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = std::sin(static_cast<float>(i)) * 40.0f + 10.0f;
        EXPECT_EQ(CAnalyzeTestAccess::FloatToPage(page.get(), values, factor), page.get());
        const double f = factor == 0.0f ? 1.0 : factor;
        // The values span at most 80, from -30 to 50, and are spread over the 4000 steps from
        // -2000 to 2000. With a factor of 1 a step is 0.02 * 1e-9 = 2e-11. A factor of zero counts
        // as one.
        const double step = 80.0 / 4000.0 * 1e-9 * f;
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(PhysAt(*page, i), 3e-9 + 1e-9 * f * values[i], step * 1.01) << i;
            EXPECT_GE(page->GetPageData()[i], -2000);
            EXPECT_LE(page->GetPageData()[i], 2000);
        }
    }
}

TEST(AnalyzeFloatToPage, AConstantArrayReadsTheConstant)
{
    for (float factor : {0.0f, 4.0f}) {
        SCOPED_TRACE(factor);
        // The old pixels differ from column to column, so any that were left in place would break
        // the constant result.
        auto page = test::MakeImage(3, 3, [](int x, int) { return 1000 * x; });
        page->SetZScale(0.5f);
        page->SetZOffset(1.0f);
        const std::vector<float> values(9, 7.5f);
        CAnalyzeTestAccess::FloatToPage(page.get(), values, factor);
        // A constant array has no span from which to derive a step, yet must read back exactly:
        // 7.5 * 0.5 + 1 = 4.75, or 16 with a factor of 4.
        const double expected = 7.5 * 0.5 * (factor == 0.0f ? 1.0 : factor) + 1.0;
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_DOUBLE_EQ(PhysAt(*page, i), expected) << i;
    }
}

TEST(AnalyzeFloatToPage, TooFewFloatsLeaveThePage)
{
    auto page = test::MakeImage(3, 3, [](int x, int) { return x; });
    // Eight floats cannot fill nine pixels. The call must then leave both the pixels and the Z
    // scale as they were, not write a part.
    const std::vector<float> values(8, 1.0f);
    CAnalyzeTestAccess::FloatToPage(page.get(), values, 0.0f);
    EXPECT_EQ(page->GetPageData()[2], 2);
    EXPECT_EQ(page->GetZScale(), 1.0f);
}

TEST(AnalyzeUnits, ChangeYUnitPutsTheSquareRootSign)
{
    std::wstring unit = L"V/\u00FBHz \u00FB";
    // Both signs in the string are replaced but the result is 1, so it tells whether something
    // changed and is not a count.
    EXPECT_EQ(CAnalyze::ChangeYUnit(unit), 1);
    EXPECT_EQ(unit, L"V/\u221AHz \u221A");
    std::wstring plain = L"V/Hz";
    EXPECT_EQ(CAnalyze::ChangeYUnit(plain), 0);
    EXPECT_EQ(plain, L"V/Hz");
}

TEST(AnalyzeObject, CopiesOwnTheirOwnSpectraRecords)
{
    auto original = std::make_unique<CAnalyze>();
    tagSSpectraViewCM record;
    record.nField2 = 7;
    record.nSelectedCount = 3;
    record.pSelected = std::make_unique<int32_t[]>(3);
    record.pSelected[1] = 1;
    auto spectra = std::make_unique<CLineDataPage>();
    spectra->SetLabel(L"spectra");
    record.pPage = std::move(spectra);
    // The record holds unique pointers, so it has to be moved into the list.
    original->m_vSpectraView.push_back(std::move(record));

    auto copy = std::make_unique<CAnalyze>(*original);
    ASSERT_EQ(copy->m_vSpectraView.size(), 1u);
    // These references point into the two lists and become invalid when their owners are reset at
    // the end of the test.
    const tagSSpectraViewCM& a = original->m_vSpectraView[0];
    const tagSSpectraViewCM& b = copy->m_vSpectraView[0];
    EXPECT_NE(a.pPage.get(), b.pPage.get());
    EXPECT_NE(a.pSelected.get(), b.pSelected.get());
    EXPECT_EQ(b.nField2, 7);
    EXPECT_EQ(b.pSelected[1], 1);
    // The cloned page is a separate object but keeps the identity of its source, so the two still
    // compare equal by GUID.
    EXPECT_TRUE(a.pPage->GuidEqual(b.pPage.get()));
    std::wstring label;
    b.pPage->GetLabel(label);
    EXPECT_EQ(label, L"spectra");

    CAnalyze assigned;
    // Assignment has to copy as deeply as the constructor does. This third object outlives the
    // other two, so a page shared with them would be freed twice.
    assigned = *copy;
    EXPECT_NE(assigned.m_vSpectraView[0].pPage.get(), b.pPage.get());
    // Both owners free what they hold; the sanitizer catches a double free.
    original.reset();
    copy.reset();
}

TEST(AnalyzeObject, TakingARecordMovesItsPageAndFlagsOut)
{
    CAnalyze analyze;
    tagSSpectraViewCM record;
    record.pPage = std::make_unique<CLineDataPage>();
    analyze.m_vSpectraView.push_back(std::move(record));
    std::unique_ptr<CKyvPage> taken = std::move(analyze.m_vSpectraView[0].pPage);
    // After the move the record holds a null page, so clearing the list destroys the record but
    // not the page that was taken.
    analyze.m_vSpectraView.clear();
    EXPECT_NE(taken, nullptr);
    int a = 0, b = 0;
    // With the list empty and a null first argument, both calls return their empty result.
    EXPECT_EQ(analyze.DrawSpectra(nullptr, 0, a, b, 0, 0), 0);
    EXPECT_EQ(analyze.VectorPageLoad(nullptr, a, 0, 0, 0, 0), nullptr);
}

}   // namespace
}   // namespace fotrix
