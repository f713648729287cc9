/*
 * Drives a CImageDriftCorrection item through its input pins with synthetic pages, checks the
 * drift offset that appears on its output pin, and then checks the row mean and the window search
 * on their own. The usual sequence is scan-area settings, a track, then pages: the first page
 * supplies the reference window and later pages are compared with it. Pixel content is a fixed
 * function of the coordinates, so a shifted page has a known answer. The fixture renews the global
 * KzoInterface around each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kzo/items/DriftSearch.h"
#include "kzo/items/ImageDriftCorrection.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "qmvfileformat/ImagePage.h"

namespace {

// With the default track, centre (20, 20) and search radius 8, the search covers pixels 12 to 28,
// so a page of this size leaves room on all four sides.
constexpr int32_t kDriftSide = 64;

// Image content defined everywhere, varied enough that every window position looks different.
int32_t DriftContent(int64_t x, int64_t y)
{
    // Shifted pages ask for negative coordinates; the conversion to unsigned wraps in a defined
    // way, so these hash like any others. The final modulo keeps values in 0 to 3999.
    uint64_t h = static_cast<uint64_t>(x * 73856093 + y * 19349663 + 1000003);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int32_t>(h % 4000);
}

struct SDriftPageSpec {
    // The defaults describe the reference page, so a test sets just the fields it is about and two
    // default specs give identical pixels.
    std::function<int32_t(int32_t, int32_t)> pixel = [](int32_t x, int32_t y) { return DriftContent(x, y); };
    int32_t nWidth = kDriftSide;
    int32_t nHeight = kDriftSide;
    float fAngle = 0.0f;
    float fXScale = 1e-8f;
    float fYScale = 1e-8f;
    int32_t nSource = 1;
};

// Content moved dx pixels towards higher x and dy towards higher y.
SDriftPageSpec DriftShifted(int32_t dx, int32_t dy)
{
    SDriftPageSpec spec;
    // A pixel shows what lay dx to its left: with dx = 2, column 10 holds the default page's
    // column 8.
    spec.pixel = [dx, dy](int32_t x, int32_t y) { return DriftContent(int64_t{x} - dx, int64_t{y} - dy); };
    return spec;
}

SSignalPtr DriftPageSignal(const SDriftPageSpec& spec)
{
    auto* pPage = new CImageDataPage();   // the signal's reference keeps it alive
    pPage->SetPageRect(tagRECT_SIZE{0, 0, spec.nWidth, spec.nHeight});
    const size_t nCount = static_cast<size_t>(spec.nWidth) * static_cast<size_t>(spec.nHeight);
    auto pValues = std::make_unique<int32_t[]>(nCount);
    // Pixels are stored row by row: with width 64, (3, 2) goes to element 2 * 64 + 3 = 131.
    for (int32_t y = 0; y < spec.nHeight; ++y)
        for (int32_t x = 0; x < spec.nWidth; ++x)
            pValues[static_cast<size_t>(y) * spec.nWidth + x] = spec.pixel(x, y);
    pPage->SetPageData(std::move(pValues), nCount);
    pPage->SetSource(static_cast<tagDataSource>(spec.nSource));
    pPage->SetAngle(spec.fAngle);
    pPage->SetXScale(spec.fXScale);
    pPage->SetYScale(spec.fYScale);
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"m", L"Topo");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalKyvPage>(pPage));
    return pSignal;
}

// The radii do not count the centre pixel. With r = 3 and s = 8 the window is 2 * 3 + 1 = 7 pixels
// wide and can move 8 - 3 = 5 pixels each way.
tagSTrack DriftTrack(int32_t r, int32_t s, int32_t cx = 20, int32_t cy = 20)
{
    tagSTrack track;
    track.m_nRefRadius = r;
    track.m_nSearchRadius = s;
    track.m_nRefCenterX = cx;
    track.m_nRefCenterY = cy;
    return track;
}

class ImageDriftCorrectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dropping a leftover instance first means the notifier is registered with a fresh one.
        // TearDown destroys that instance while m_ui still exists, because fixture members outlive
        // TearDown.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
    }
    void TearDown() override { KzoInterface::Destroy(); }

    CImageDriftCorrection* MakeItem(bool bFollow = false)
    {
        auto* pItem = m_model.Make<CImageDriftCorrection>(
            DescriptorBuilder(kItemImageDriftCorrection, L"Image Drift Correction")
                .Param(100, L"FollowReference", KYV_BOOL, 1, KYVVARIANT(bFollow))
                .InPin(kPinImageDriftCorrectionScanAreaSettingsIn)
                .InPin(kPinImageDriftCorrectionTrackIn)
                .InPin(kPinImageDriftCorrectionImageIn)
                .OutPin(kPinImageDriftCorrectionDriftOffsetOut)
                .Build());
        // The run must start before settings or tracks are sent, because RuntimeInit makes the
        // item wait for new ones.
        pItem->RuntimeInit();
        return pItem;
    }

    static void Send(CImageDriftCorrection& item, EKzoPinType eType, SSignalPtr pSignal, int nCode = 0)
    {
        CKzoPin* pPin = item.GetInputPinFromType(eType);
        ASSERT_NE(pPin, nullptr);
        // Execute is given the pin and not the signal, so the data has to be on the pin first. The
        // ASSERT above leaves only this helper; the calling test goes on.
        pPin->SetData(std::move(pSignal));
        item.Execute(pPin, nCode, nullptr);
    }

    static void SendScanArea(CImageDriftCorrection& item)
    {
        auto p = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 0.0f, L"", L"");
        p->m_Data.SetCustomData(std::make_unique<CSignalScanAreaSettings>(tagSScanAreaSettings{}));
        Send(item, 403, p);
    }

    static void SendTrack(CImageDriftCorrection& item, const tagSTrack& track)
    {
        auto p = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 0.0f, L"", L"");
        p->m_Data.SetCustomData(std::make_unique<CSignalTrack>(track));
        Send(item, 405, p);
    }

    // The drift offset the page made the item send, if any.
    static std::optional<SDriftOffset> SendPage(CImageDriftCorrection& item, const SDriftPageSpec& spec,
                                                int nCode = CImageDriftCorrection::kPageCompleteCode)
    {
        CKzoPin* pOut = item.GetOutputPinFromType(kPinImageDriftCorrectionDriftOffsetOut);
        EXPECT_NE(pOut, nullptr);
        // A new offset is recognised by a changed pointer, so two equal offsets in a row still
        // count as two. Holding the old signal here keeps its address from being reused by the new
        // one.
        const SSignalPtr pBefore = pOut->GetData();
        Send(item, 407, DriftPageSignal(spec), nCode);
        const SSignalPtr pAfter = pOut->GetData();
        if (pAfter == nullptr || pAfter == pBefore)
            return std::nullopt;
        // EXPECT is used because ASSERT cannot return from a function with a result; the null and
        // kind test below guards the cast instead.
        EXPECT_EQ(pAfter->m_Data.m_eType, SIGNAL_DATA_CUSTOM);
        const CSignalCustomData* pCustom = pAfter->m_Data.GetCustomData();
        EXPECT_NE(pCustom, nullptr);
        if (pCustom == nullptr || pCustom->m_nKind != SIGNAL_CUSTOM_DRIFT_OFFSET)
            return std::nullopt;
        return static_cast<const CSignalDriftOffset*>(pCustom)->GetDriftOffset();
    }

    CImageDriftCorrection* MakeTrackingItem(bool bFollow = false, const tagSTrack& track = DriftTrack(3, 8))
    {
        CImageDriftCorrection* pItem = MakeItem(bFollow);
        // The settings have to come before the track: a track that arrives without them is
        // ignored, and no page would then give an offset.
        SendScanArea(*pItem);
        SendTrack(*pItem, track);
        return pItem;
    }

    FakeUINotify m_ui;
    CTestModel m_model;
};

void ExpectOffset(const std::optional<SDriftOffset>& offset, float dx, float dy)
{
    // Stops before an empty optional is read. Exact float comparison is sound here since the
    // expected offsets are whole pixels.
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(offset->m_fX, dx);
    EXPECT_EQ(offset->m_fY, dy);
}

}  // namespace

TEST_F(ImageDriftCorrectionTest, FirstPageTakesTheReferenceAndAnIdenticalPageGivesNoShiftAndALogLine)
{
    auto* pItem = MakeTrackingItem();
    // The first page has nothing to be compared with, so it gives no offset and only fills the
    // reference window.
    EXPECT_FALSE(SendPage(*pItem, {}).has_value());
    EXPECT_EQ(pItem->GetTracker().m_nWindowSize, 7);
    EXPECT_EQ(pItem->GetTracker().m_nSearchMargin, 5);
    ExpectOffset(SendPage(*pItem, {}), 0.0f, 0.0f);
    ASSERT_TRUE(FlushNotifier());
    // Exactly one text for two pages: the reference page logs nothing.
    EXPECT_EQ(m_ui.Texts(), (std::vector<std::wstring>{L"Image Drift : dX 0.000000, dY 0.000000"}));
    EXPECT_EQ(pItem->GetTracker().m_llBestMatchError, 0);
}

TEST_F(ImageDriftCorrectionTest, MeasuresTheShiftOfTheContentInPixels)
{
    struct Case {
        int32_t dx, dy;
    };
    // All shifts stay within the margin of 5; (5, 5) is the last position the search can reach.
    const Case cases[] = {{2, 0}, {0, -3}, {-5, 4}, {5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        auto* pItem = MakeTrackingItem();
        SendPage(*pItem, {});
        ExpectOffset(SendPage(*pItem, DriftShifted(c.dx, c.dy)), static_cast<float>(c.dx),
                     static_cast<float>(c.dy));
    }
}

TEST_F(ImageDriftCorrectionTest, AConstantAddedToARowChangesNothing)
{
    auto* pItem = MakeTrackingItem();
    SendPage(*pItem, {});
    SDriftPageSpec offsetRows = DriftShifted(2, 0);
    // Every third row is 5000 brighter. Over 7 pixels the row sum grows by 35000 and the mean by
    // exactly 5000, so subtracting the mean cancels it.
    offsetRows.pixel = [](int32_t x, int32_t y) { return DriftContent(int64_t{x} - 2, y) + (y % 3 == 0 ? 5000 : 0); };
    ExpectOffset(SendPage(*pItem, offsetRows), 2.0f, 0.0f);
}

TEST_F(ImageDriftCorrectionTest, EqualErrorsGoToTheLowerRowThenTheLowerColumn)
{
    auto* pItem = MakeTrackingItem();
    SDriftPageSpec flat;
    flat.pixel = [](int32_t, int32_t y) { return y * 7; };   // every row mean removes all
    SendPage(*pItem, flat);
    // All candidates tie at error 0, so the winner is the first in search order, at minus the
    // margin on both axes.
    ExpectOffset(SendPage(*pItem, flat), -5.0f, -5.0f);
}

TEST_F(ImageDriftCorrectionTest, SendsNothingWithoutAUsableTrackOrCompletePage)
{
    struct Case {
        const char* pszName;
        bool bScanAreaFirst;
        tagSTrack track;
        int nCode;
    };
    // Each row spoils one condition. Centre (7, 7) with radius 8 would reach pixel -1, and radii 3
    // and 2 would give a margin of -1. The rows with codes 1003 and 1001 have a usable track, so
    // there the code alone must stop the page.
    const Case cases[] = {
        {"reference radius 0", true, DriftTrack(0, 8), 1012},
        {"track before scan-area settings", false, DriftTrack(3, 8), 1012},
        {"line complete", true, DriftTrack(3, 8), 1003},
        {"page created", true, DriftTrack(3, 8), 1001},
        {"centre closer to the edge than the search radius", true, DriftTrack(3, 8, 7, 7), 1012},
        {"search radius below the reference radius", true, DriftTrack(3, 2), 1012},
        {"negative reference radius", true, DriftTrack(-3, 8), 1012},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CImageDriftCorrection* pItem = MakeItem();
        if (c.bScanAreaFirst)
            SendScanArea(*pItem);
        SendTrack(*pItem, c.track);
        if (!c.bScanAreaFirst)
            SendScanArea(*pItem);
        // Two pages would be enough for a working item to report, one for the reference and one to
        // measure; the third leaves a spare. The null window below shows that no reference was
        // taken either.
        for (int n = 0; n < 3; ++n)
            EXPECT_FALSE(SendPage(*pItem, DriftShifted(n, 0), c.nCode).has_value()) << n;
        EXPECT_EQ(pItem->GetTracker().m_pRefWindow, nullptr);
    }
}

TEST_F(ImageDriftCorrectionTest, AngleAndScaleChangesWithinTheLimitsKeepTheReference)
{
    struct Case {
        const char* pszName;
        float fAngle, fXScale, fYScale;
        bool bKept;
    };
    // A ratio is the reference scale divided by the new one, so dividing 1e-8 by 1.5 gives 1.5. An
    // angle change of exactly 5 is still accepted, and the limit holds in both directions.
    const Case cases[] = {
        {"angle 5", 5.0f, 1e-8f, 1e-8f, true},
        {"angle 5.1", 5.1f, 1e-8f, 1e-8f, false},
        {"angle -5.1", -5.1f, 1e-8f, 1e-8f, false},
        {"x ratio 1.5", 0.0f, 1e-8f / 1.5f, 1e-8f, true},
        {"x ratio 1.96", 0.0f, 1e-8f / 1.96f, 1e-8f, false},
        {"x ratio 0.94", 0.0f, 1e-8f / 0.94f, 1e-8f, false},
        {"y ratio 1.96", 0.0f, 1e-8f, 1e-8f / 1.96f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto* pItem = MakeTrackingItem();
        SendPage(*pItem, {});
        SDriftPageSpec changed = DriftShifted(1, 0);
        changed.fAngle = c.fAngle;
        changed.fXScale = c.fXScale;
        changed.fYScale = c.fYScale;
        const auto offset = SendPage(*pItem, changed);
        EXPECT_EQ(offset.has_value(), c.bKept);
        // A rejected page also resets the tracking state to 0, whereas an accepted one leaves it
        // at 1.
        EXPECT_EQ(pItem->GetTracker().m_nTrackingState, c.bKept ? 1 : 0);
        if (c.bKept)
            ExpectOffset(offset, 1.0f, 0.0f);
    }
}

TEST_F(ImageDriftCorrectionTest, ASignFlipOfAScaleOnlyClearsTrackingValid)
{
    auto* pItem = MakeTrackingItem();
    SendPage(*pItem, {});
    SDriftPageSpec flipped;
    flipped.fXScale = -1e-8f;
    EXPECT_FALSE(SendPage(*pItem, flipped).has_value());
    EXPECT_EQ(pItem->GetTracker().m_nTrackingValid, 0);
    EXPECT_EQ(pItem->GetTracker().m_nTrackingState, 1);
    // The old window survived the flipped page: this page is measured at once, with no new
    // reference page in between.
    ExpectOffset(SendPage(*pItem, DriftShifted(3, 0)), 3.0f, 0.0f);
}

TEST_F(ImageDriftCorrectionTest, APageOfAnotherSizeStartsANewReference)
{
    auto* pItem = MakeTrackingItem();
    SendPage(*pItem, {});
    SDriftPageSpec smaller;
    smaller.nWidth = 32;
    smaller.nHeight = 32;
    // The first small page drops the old reference and the second supplies the new one, so only
    // the third can be measured. The track still fits, as 20 + 8 = 28 is below 32.
    EXPECT_FALSE(SendPage(*pItem, smaller).has_value());
    EXPECT_FALSE(SendPage(*pItem, smaller).has_value());
    ExpectOffset(SendPage(*pItem, smaller), 0.0f, 0.0f);
}

TEST_F(ImageDriftCorrectionTest, FollowReferenceReportsTheShiftFromThePreviousPage)
{
    for (bool bFollow : {true, false}) {
        SCOPED_TRACE(bFollow);
        auto* pItem = MakeTrackingItem(bFollow);
        SendPage(*pItem, {});
        // Each page moves one pixel further. Following gives 1 every time, while a fixed reference
        // gives 1, 2, 3, 4, which stays inside the margin of 5.
        for (int32_t k = 1; k <= 4; ++k)
            ExpectOffset(SendPage(*pItem, DriftShifted(k, 0)), bFollow ? 1.0f : static_cast<float>(k), 0.0f);
    }
}

TEST_F(ImageDriftCorrectionTest, PixelValuesNearTheEndOfThe32BitRangeAreMatchedWithoutOverflow)
{
    auto* pItem = MakeTrackingItem();
    SDriftPageSpec large;
    // Values alternate in a checkerboard between the maximum and something below it, so a row of 7
    // sums to about 1.5e10, far beyond 32 bits.
    large.pixel = [](int32_t x, int32_t y) {
        return std::numeric_limits<int32_t>::max() - DriftContent(x, y) * ((x + y) % 2 == 0 ? 1 : 0);
    };
    SendPage(*pItem, large);
    EXPECT_TRUE(SendPage(*pItem, large).has_value());
    SDriftPageSpec negative;
    negative.pixel = [](int32_t x, int32_t y) { return std::numeric_limits<int32_t>::min() + DriftContent(x, y); };
    SendPage(*pItem, negative);
    SendPage(*pItem, negative);
}

TEST_F(ImageDriftCorrectionTest, CopiesShareTheReferenceWindow)
{
    auto* pItem = MakeTrackingItem();
    SendPage(*pItem, {});
    ASSERT_NE(pItem->GetTracker().m_pRefWindow, nullptr);
    {
        // The copy shares the window by pointer and is destroyed at the end of the block; the
        // original must still be able to match afterwards.
        CImageDriftCorrection copy(*pItem);
        EXPECT_EQ(copy.GetTracker().m_pRefWindow, pItem->GetTracker().m_pRefWindow);
    }
    ExpectOffset(SendPage(*pItem, DriftShifted(1, 1)), 1.0f, 1.0f);
}

TEST_F(ImageDriftCorrectionTest, RuntimeInitNeedsNewSettingsButKeepsTheReference)
{
    auto* pItem = MakeTrackingItem();
    SendPage(*pItem, {});
    pItem->RuntimeInit();
    EXPECT_FALSE(SendPage(*pItem, {}).has_value());
    SendTrack(*pItem, DriftTrack(3, 8));   // ignored: no scan-area settings yet in this run
    EXPECT_FALSE(SendPage(*pItem, {}).has_value());
    SendScanArea(*pItem);
    SendTrack(*pItem, DriftTrack(3, 8));
    // An offset straight away proves that the window from before RuntimeInit was kept; otherwise
    // this page would only have become the reference.
    ExpectOffset(SendPage(*pItem, DriftShifted(2, 0)), 2.0f, 0.0f);
}

TEST(DriftSearch, RowSumsFollowTheRulesWidth)
{
    const int32_t big = std::numeric_limits<int32_t>::max();
    // The sum is 2 * (2^31 - 1) + 2 = 2^32, which is 0 in 32 bits; a third of it, truncated, is
    // 1431655765.
    const int32_t row[] = {big, big, 2};
    // 32-bit: the sum wraps to 0 and the mean is 0; 64-bit: the true mean.
    EXPECT_EQ(DriftRowMean(row, 3, SDriftSearchRules{.bRowSums64 = false}), 0);
    EXPECT_EQ(DriftRowMean(row, 3, SDriftSearchRules{.bRowSums64 = true}), 1431655765);
    const int32_t negative[] = {-7, 0};
    EXPECT_EQ(DriftRowMean(negative, 2, SDriftSearchRules{}), -3);   // truncates towards zero
}

TEST(DriftSearch, OffsetChecksSkipCandidatesOutsideThePage)
{
    // A 10 x 10 page; the 3 x 3 window taken at (0, 0) is searched with margin 2 around (0, 0).
    std::vector<int32_t> pixels(100);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = DriftContent(static_cast<int64_t>(i % 10), static_cast<int64_t>(i / 10));
    const SDriftSearchPage page{pixels, 10, 10};
    std::vector<int32_t> window(9);
    ASSERT_TRUE(DriftTakeReferenceWindow(page, 0, 0, 3, window, SDriftSearchRules{}));
    // A window of 3 starting at column 8 would need column 10, one past the last.
    EXPECT_FALSE(DriftTakeReferenceWindow(page, 8, 0, 3, window, SDriftSearchRules{}));

    const SDriftSearchResult checked =
        DriftFindBestMatch(window, 3, page, 0, 0, 2, SDriftSearchRules{.bRowSums64 = true, .bCheckOffsets = true});
    ASSERT_TRUE(checked.bFound);
    // Margin 2 gives a 5 x 5 grid of candidates, and index 12 is its centre, which means no shift.
    // Candidates at negative positions were skipped without disturbing the numbering.
    EXPECT_EQ(checked.nBestIndex, 2 * 5 + 2);
    EXPECT_EQ(checked.llBestError, 0);
    // Without the checks the caller must keep the square inside: nothing is read outside.
    EXPECT_FALSE(DriftFindBestMatch(window, 3, page, 0, 0, 2, SDriftSearchRules{}).bFound);
}
