/*
 * Exercises CDriftSettingsItem through the window that embeds it: pages are sent as created and
 * complete notifications, then parameters, tracker state, notifications and log output are read
 * back. SDsiBench sets up the hub, fakes, window, drift item and, if wanted, a scan processor.
 * Tests that track set the geometry before feeding a page, and the first page gives no match yet,
 * so a shift needs a second one. Pages are filled from DsiContent, so one drawn from shifted
 * coordinates has a known displacement.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/DisplayNotifyRecorder.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "platform/Time.h"
#include "qmvfileformat/ImagePage.h"

namespace {

// Parameter table of the drift item. The tests use 100 as the mode (0 off, 1 tracking, 2 a
// velocity set by hand) and 104 as the offset mode.
CClassRefPtr<CKzoItemInfo> DsiDriftInfo()
{
    DescriptorBuilder builder(kItemDriftSettings);
    builder.GeneralProperties();
    builder.Param(100, L"Mode", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{2});
    builder.Param(101, L"Search", KYV_R8, 1, 0.0).Range(-1.0, 1.0);
    builder.Param(102, L"Reference", KYV_R8, 1, 0.0).Range(-1.0, 1.0);
    builder.Param(103, L"Follow", KYV_BOOL, 2, false);
    builder.Param(104, L"Offset Mode", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1});
    // In the tests 105 and 106 hold the displacement, 107 and 108 the velocity and 109 the speed.
    // The bounds are far wider than the values near 1e-9 stored there.
    for (int32_t nID : {105, 106, 107, 108, 109})
        builder.Param(nID, L"D" + std::to_wstring(nID), KYV_R8, 1, 0.0).Range(-1.0e9, 1.0e9);
    for (int32_t nID : {110, 111, 112, 113})
        builder.Param(nID, L"I" + std::to_wstring(nID), KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{100000});
    return builder.Build();
}

// Other tests rely on these defaults: the expected frame time is 0.5 + 2 * 32 * 0.5 = 32.5, and
// the log test looks for the image count 4.
CClassRefPtr<CKzoItemInfo> DsiWindowInfo()
{
    return DescriptorBuilder(kItemScanAreaWindow)
        .GeneralProperties()
        .Param(109, L"Lines", KYV_I4, 1, int32_t{32})
        .Range(int32_t{0}, int32_t{100000})
        .Param(126, L"Line Time", KYV_R8, 1, 0.5)
        .Range(0.0, 1000.0)
        .Param(196, L"Image Count", KYV_I4, 1, int32_t{4})
        .Range(int32_t{0}, int32_t{100000})
        .InPin(kPinScanAreaWindowXPositionIn)
        .InPin(kPinScanAreaWindowYPositionIn)
        .InPin(kPinScanAreaWindowZChannelIn)
        .OutPin(kPinScanAreaWindowScanAreaSettingsOut)
        .Build();
}

// The end point test needs the default ranges of 1.0e-6. Parameters 107 and 108 are composites
// here, unlike the plain doubles with the same numbers on the drift item.
CClassRefPtr<CKzoItemInfo> DsiProcessorInfo()
{
    DescriptorBuilder builder(kItemScanProcessor);
    builder.GeneralProperties();
    for (int32_t nID : {100, 101})
        builder.Param(nID, L"Range " + std::to_wstring(nID), KYV_R8, 1, 1.0e-6).Range(-1.0e9, 1.0e9);
    for (int32_t nID : {107, 108})
        builder.Param(nID, L"Drift " + std::to_wstring(nID), KYV_COMPOSITE, 0).SubParam(200, L"Value", KYV_R8, 1, 0.0);
    builder.OutPin(kPinScanProcessorZOut);
    auto info = builder.Build();
    for (int32_t nControl : {107, 108})
        for (auto& [nSubID, pSub] : *info->GetParamInfo(nControl)->m_pSubParamInfos) {
            pSub->m_vtMinValue = KYVVARIANT(-1.0e9);
            pSub->m_vtMaxValue = KYVVARIANT(1.0e9);
        }
    return info;
}

// Hashes a position to a value from 0 to 999. The arguments are 64 bits wide because 39 * 73856093
// = 2880387627 already exceeds an int32_t. Negative coordinates, as in x - 2 at the left edge,
// work too: the cast to unsigned comes before the modulo. For example (1, 0) gives 93 and (0, 1)
// gives 663.
int32_t DsiContent(int64_t x, int64_t y)
{
    // A pattern without repeats inside the search square.
    const uint64_t h = static_cast<uint64_t>(x * 73856093 ^ y * 19349663);
    return static_cast<int32_t>(h % 1000);
}

// Pages are reference counted, so the smart pointer gives back the one count taken in DsiMakePage
// instead of deleting.
struct SDsiPageRelease {
    void operator()(CKyvPage* p) const { p->Release(); }
};
using DsiPage = std::unique_ptr<CImageDataPage, SDsiPageRelease>;

// Builds a complete page by calling pixel for each position; value (x, y) lands at index y * nW +
// x. With the default scales a shift of two pixels is expected as a displacement of 2.0e-9.
DsiPage DsiMakePage(int32_t nW, int32_t nH, const std::function<int32_t(int32_t, int32_t)>& pixel,
                    float fXScale = 1.0e-9f, float fYScale = 1.0e-9f, float fAngle = 0.0f)
{
    auto* pPage = new CImageDataPage();
    pPage->AddRef();
    pPage->SetPageRect(tagRECT_SIZE{0, 0, nW, nH});
    const size_t nCount = static_cast<size_t>(nW) * static_cast<size_t>(nH);
    auto pValues = std::make_unique<int32_t[]>(nCount);
    for (int32_t y = 0; y < nH; ++y)
        for (int32_t x = 0; x < nW; ++x)
            pValues[static_cast<size_t>(y) * nW + x] = pixel(x, y);
    pPage->SetPageData(std::move(pValues), nCount);
    pPage->SetXScale(fXScale);
    pPage->SetYScale(fYScale);
    pPage->SetAngle(fAngle);
    pPage->SetCompletedLineCount(std::to_wstring(nH));
    return DsiPage(pPage);
}

// A fresh hub with fakes, a window that embeds the drift item, and a scan processor on its Z input.
struct SDsiBench {
    // As the first member it clears the hub before the fakes and the model exist, and its
    // destructor runs last, after the model is gone. Dropping the test clock there keeps a fixed
    // time out of the next test.
    struct SHubReset {
        SHubReset() { KzoInterface::Destroy(); }
        ~SHubReset()
        {
            platform::SetLocalTimeForTesting(std::nullopt);
            KzoInterface::Destroy();
        }
    } hubReset;
    FakeHix hix;
    FakeYod yod;
    FakeUINotify ui;
    std::filesystem::path folder;
    CTestModel model;
    CScanAreaWindowItem* pWindow = nullptr;
    CDriftSettingsItem* pDrift = nullptr;
    CScanProcessor* pProc = nullptr;

    // Registers the fakes and the working folder before the first item is made. With bProcessor
    // false, pProc stays null and the window's Z input unconnected.
    explicit SDsiBench(bool bProcessor = true)
    {
        KzoInterface::GetInstance()->RegisterHixInterface(&hix);
        KzoInterface::GetInstance()->RegisterYodInterface(&yod);
        KzoInterface::GetInstance()->RegisterUINotifier(&ui);
        // One folder per test name, emptied for each bench, so a log left by an earlier run can't
        // satisfy a test.
        folder = std::filesystem::path(testing::TempDir()) /
                 ("drift-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        KzoInterface::GetInstance()->SetWorkingFolderPath(folder.wstring());
        pWindow = model.Make<CScanAreaWindowItem>(DsiWindowInfo());
        auto pItem = std::make_unique<CDriftSettingsItem>(90, DsiDriftInfo().get());
        pItem->Create(-1, nullptr);
        // The raw pointer is taken before ownership moves to the window.
        pDrift = pItem.get();
        pWindow->AddEmbeddedItem(std::move(pItem));
        if (bProcessor) {
            pProc = model.Make<CScanProcessor>(DsiProcessorInfo());
            EXPECT_EQ(CKzoItem::ConnectItem(pProc, pProc->GetOutputPinFromType(kPinScanProcessorZOut), pWindow,
                                            pWindow->GetInputPinFromType(kPinScanAreaWindowZChannelIn)),
                      0);
        }
    }

    // Reads the parameter first and replaces just its value, converted to the type it already has,
    // so callers can pass a double for integers and flags too. A failed ASSERT_TRUE leaves this
    // helper, not the calling test.
    void Set(CKzoItem& item, int32_t nID, double dValue, intptr_t nSender = -100)
    {
        CKzoParam param;
        ASSERT_TRUE(item.GetProperty(nID, param)) << nID;
        switch (param.m_vtValue.vt) {
        case KYV_I4: param.m_vtValue = KYVVARIANT(static_cast<int32_t>(dValue)); break;
        case KYV_BOOL: param.m_vtValue = KYVVARIANT(dValue != 0.0); break;
        default: param.m_vtValue = KYVVARIANT(dValue); break;
        }
        SSenderInfo sender{nSender, -1};
        ASSERT_TRUE(item.SetProperty(nID, param, &sender)) << nID;
    }
    void Set(int32_t nID, double dValue, intptr_t nSender = -100) { Set(*pDrift, nID, dValue, nSender); }
    double Get(int32_t nID)
    {
        CKzoParam param;
        EXPECT_TRUE(pDrift->GetProperty(nID, param)) << nID;
        return param.m_vtValue.GetValue<double>();
    }
    // Takes the reference radius, the search radius and the centre. The mode is set last, so
    // tracking starts with its geometry complete.
    void Tracking(int32_t r, int32_t s, int32_t cx, int32_t cy)
    {
        Set(113, r);
        Set(112, s);
        Set(110, cx);
        Set(111, cy);
        Set(100, 1);
    }
    // The page as a converter reports it: created, then complete.
    void Feed(CKyvPage* pPage)
    {
        pWindow->OnRefImagePageNotify(KZO_DRIFT_PAGE_CREATED, pPage, nullptr);
        pWindow->OnRefImagePageNotify(KZO_DRIFT_PAGE_COMPLETE, pPage, nullptr);
    }
    // A first image that only sets up the reference, then the tracked one.
    void Track(CKyvPage* pReference, CKyvPage* pImage)
    {
        Feed(pReference);
        Feed(pImage);
    }
    // Flushes the notifier before reading, so that messages still under way are in the list the
    // caller counts.
    std::vector<std::wstring> Logs()
    {
        EXPECT_TRUE(FlushNotifier());
        return ui.Texts();
    }
};

const auto kDsiPlain = [](int32_t x, int32_t y) { return DsiContent(x, y); };

}  // namespace

// The window side is 2 * 3 + 1 = 7. The search margin is the search radius less the reference
// radius, 8 - 3 = 5, unless the page edge is nearer: with the centre at x = 6 the window begins at
// column 3 and can move left by only 3, so the margin is 3.
TEST(DriftSettingsItem, WindowAndSearchSquareFollowTheRadiiAndThePageEdge)
{
    struct Case {
        int32_t cx;
        int32_t nMargin;
    };
    for (const Case& c : {Case{20, 5}, Case{6, 3}}) {
        SCOPED_TRACE(c.cx);
        SDsiBench bench;
        bench.Tracking(3, 8, c.cx, 20);
        auto pFirst = DsiMakePage(40, 40, kDsiPlain);
        auto pSecond = DsiMakePage(40, 40, kDsiPlain);
        bench.Track(pFirst.get(), pSecond.get());
        EXPECT_EQ(bench.pDrift->GetTracker().m_nWindowSize, 7);
        EXPECT_EQ(bench.pDrift->GetTracker().m_nSearchMargin, c.nMargin);
        // The expected index counts m full rows of 2m + 1 positions plus m more: margin 5 gives 5
        // * 11 + 5 = 60, margin 3 gives 3 * 7 + 3 = 24.
        const int32_t m = c.nMargin;
        // Identical images: the centre of the (2m + 1)^2 square, no error, no shift.
        EXPECT_EQ(bench.pDrift->GetBestMatchIndex(), 2 * m * (m + 1));
        EXPECT_EQ(bench.pDrift->GetTracker().m_llBestMatchError, 0);
        EXPECT_EQ(bench.pDrift->GetTracker().m_llFirstMatchError, 0);
        EXPECT_EQ(bench.Get(105), 0.0);
        ASSERT_NE(bench.pDrift->GetRefImage(), nullptr);
        ASSERT_NE(bench.pDrift->GetCurImage(), nullptr);
        tagRECT_SIZE rc;
        bench.pDrift->GetCurImage()->GetPageRect(rc);
        EXPECT_EQ(rc.width, 7);
        EXPECT_EQ(bench.pDrift->GetCurImage()->GetCompletedLineCount(), 7);
        EXPECT_FLOAT_EQ(bench.pDrift->GetCurImage()->GetXScale(), 1.0e-9f * 40.0f / 7.0f);
        // The first pixel is the window's top left corner, centre minus radius: (17, 17) in the
        // first case and (3, 17) in the second.
        EXPECT_EQ(bench.pDrift->GetCurImage()->GetPageData()[0], DsiContent(c.cx - 3, 17));
    }
}

// Positions are numbered row by row through an 11 by 11 square, so a shift of one pixel right adds
// 1 to the index and one row up takes away 11.
TEST(DriftSettingsItem, ShiftsAreMeasuredAfterRowMeansAndTiesGoToTheFirstPosition)
{
    struct Case {
        const char* pszName;
        std::function<int32_t(int32_t, int32_t)> image;
        int32_t nBestIndex;   // with margin 5: side 11
    };
    // Adding 1000 * y lifts a whole row alike, which the row mean takes out again, so the match
    // stays at 60. Reading x - 2 moves the pattern right, to 62; reading y + 1 moves it up, to 49.
    // In the flat image all positions have the same error and the first one wins.
    const Case cases[] = {
        {"a constant per row", [](int32_t x, int32_t y) { return DsiContent(x, y) + 1000 * y; }, 60},
        {"two pixels right", [](int32_t x, int32_t y) { return DsiContent(x - 2, y); }, 60 + 2},
        {"one row up", [](int32_t x, int32_t y) { return DsiContent(x, y + 1); }, 60 - 11},
        {"flat", [](int32_t, int32_t) { return 7; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        SDsiBench bench;
        bench.Tracking(3, 8, 20, 20);
        auto pFirst = DsiMakePage(40, 40, kDsiPlain);
        auto pSecond = DsiMakePage(40, 40, c.image);
        bench.Track(pFirst.get(), pSecond.get());
        EXPECT_EQ(bench.pDrift->GetBestMatchIndex(), c.nBestIndex);
    }
}

// The first page has nothing to be compared with, so the match stays at -1. The second is shifted
// by two pixels and would match at 62, but its Y scale has the opposite sign, so it is left out
// and the index is still -1.
TEST(DriftSettingsItem, FirstImageOnlySizesAndOppositeScaleSignIsNotTracked)
{
    SDsiBench bench;
    bench.Tracking(3, 8, 20, 20);
    auto pFirst = DsiMakePage(40, 40, kDsiPlain);
    bench.Feed(pFirst.get());
    EXPECT_EQ(bench.pDrift->GetBestMatchIndex(), -1);
    EXPECT_EQ(bench.pDrift->GetTracker().m_nRefreshPending, 0);

    auto pFlipped = DsiMakePage(40, 40, [](int32_t x, int32_t y) { return DsiContent(x - 2, y); }, 1.0e-9f, -1.0e-9f);
    bench.Feed(pFlipped.get());
    EXPECT_EQ(bench.pDrift->GetTracker().m_nTrackingValid, 0);
    EXPECT_EQ(bench.pDrift->GetBestMatchIndex(), -1);
}

// How a page differs from the drift reference, as the scan-area window may hand it over.
struct SDsiConfig {
    int32_t nWidth = 40;
    int32_t nHeight = 40;
    int32_t nSource = 0;
    float fAngle = 0.0f;
    float fXScale = 1.0e-9f;
    float fYScale = 1.0e-9f;
    // Not zero, so that a change can be given in per cent: 1.04e-6 is 4 % off.
    float fXOffset = 1.0e-6f;
    float fYOffset = 1.0e-6f;
};

// The pixels follow the plain pattern whatever the configuration, so a reference ends because of
// the settings and not the contents.
DsiPage DsiConfigPage(const SDsiConfig& c)
{
    DsiPage pPage = DsiMakePage(c.nWidth, c.nHeight, kDsiPlain, c.fXScale, c.fYScale, c.fAngle);
    pPage->SetXOffset(c.fXOffset);
    pPage->SetYOffset(c.fYOffset);
    pPage->SetSource(static_cast<tagDataSource>(c.nSource));
    return pPage;
}

// The cases lie on both sides of the limits: 5 degrees from the reference is kept, 6 from the last
// image or 8 from the reference is not. Growth of 4 % in scale or offset passes, while 6 % at once
// or 8 % in total does not.
TEST(DriftSettingsItem, APageOfAnotherConfigurationEndsTheReference)
{
    // The reference is cut from the first page; the middle page completes (or only completes,
    // as a page created before tracking began); the last one is announced. A change against the
    // last image drops the pages at once ("sudden"); one against the reference, which creeps up
    // from image to image, also ends the correction and tells the window ("drift").
    enum EOutcome { kKept, kSudden, kDrift };
    struct Case {
        const char* pszName;
        void (*middle)(SDsiConfig&);
        void (*last)(SDsiConfig&);
        EOutcome outcome;
        // When set, the middle page is not announced as created, and the reference outlives it.
        // The last page then equals the middle one, so only the comparison with the reference can
        // show the difference, hence kDrift.
        bool bMiddleOnlyCompletes = false;
    };
    const auto same = [](SDsiConfig&) {};
    // Sudden cases with a changed middle page swing around the reference: from 4 to -2 degrees is
    // 6 against the last image, yet neither is more than 5 from the reference at 0. The two-step
    // cases do the reverse: 4 and then 8 degrees are steps of 4, and only the total is too large.
    const Case cases[] = {
        {"the same configuration", same, same, kKept},
        {"another source", same, [](SDsiConfig& c) { c.nSource = 3; }, kSudden},
        {"another width", same, [](SDsiConfig& c) { c.nWidth = 48; }, kSudden},
        {"another height", same, [](SDsiConfig& c) { c.nHeight = 48; }, kSudden},
        {"turned by 6 degrees against the last image", [](SDsiConfig& c) { c.fAngle = 4.0f; },
         [](SDsiConfig& c) { c.fAngle = -2.0f; }, kSudden},
        {"X scale 6 % off the last image", [](SDsiConfig& c) { c.fXScale = 1.04e-9f; },
         [](SDsiConfig& c) { c.fXScale = 0.98e-9f; }, kSudden},
        {"Y scale 6 % off the last image", [](SDsiConfig& c) { c.fYScale = 1.04e-9f; },
         [](SDsiConfig& c) { c.fYScale = 0.98e-9f; }, kSudden},
        {"X offset 6 % off the last image", [](SDsiConfig& c) { c.fXOffset = 1.04e-6f; },
         [](SDsiConfig& c) { c.fXOffset = 0.98e-6f; }, kSudden},
        {"Y offset 6 % off the last image", [](SDsiConfig& c) { c.fYOffset = 1.04e-6f; },
         [](SDsiConfig& c) { c.fYOffset = 0.98e-6f; }, kSudden},
        {"turned by 5 degrees in two steps", [](SDsiConfig& c) { c.fAngle = 4.0f; },
         [](SDsiConfig& c) { c.fAngle = 5.0f; }, kKept},
        {"turned by 8 degrees in two steps", [](SDsiConfig& c) { c.fAngle = 4.0f; },
         [](SDsiConfig& c) { c.fAngle = 8.0f; }, kDrift},
        {"X scale grown 8 % in two steps", [](SDsiConfig& c) { c.fXScale = 1.04e-9f; },
         [](SDsiConfig& c) { c.fXScale = 1.08e-9f; }, kDrift},
        {"Y scale grown 8 % in two steps", [](SDsiConfig& c) { c.fYScale = 1.04e-9f; },
         [](SDsiConfig& c) { c.fYScale = 1.08e-9f; }, kDrift},
        // Zooming in is followed much further than zooming out.
        {"X scale shrunk 7 % in two steps", [](SDsiConfig& c) { c.fXScale = 0.97e-9f; },
         [](SDsiConfig& c) { c.fXScale = 0.93e-9f; }, kKept},
        {"X offset grown 8 % in two steps", [](SDsiConfig& c) { c.fXOffset = 1.04e-6f; },
         [](SDsiConfig& c) { c.fXOffset = 1.08e-6f; }, kDrift},
        {"Y offset grown 8 % in two steps", [](SDsiConfig& c) { c.fYOffset = 1.04e-6f; },
         [](SDsiConfig& c) { c.fYOffset = 1.08e-6f; }, kDrift},
        {"X offset shrunk 7 % in two steps", [](SDsiConfig& c) { c.fXOffset = 0.97e-6f; },
         [](SDsiConfig& c) { c.fXOffset = 0.93e-6f; }, kDrift},
        {"source changed unannounced", [](SDsiConfig& c) { c.nSource = 3; }, [](SDsiConfig& c) { c.nSource = 3; },
         kDrift, true},
        {"width changed unannounced", [](SDsiConfig& c) { c.nWidth = 48; }, [](SDsiConfig& c) { c.nWidth = 48; },
         kDrift, true},
        {"height changed unannounced", [](SDsiConfig& c) { c.nHeight = 48; }, [](SDsiConfig& c) { c.nHeight = 48; },
         kDrift, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SDsiBench bench;
        bench.Tracking(3, 8, 20, 20);
        auto pFirst = DsiConfigPage({});
        bench.Track(pFirst.get(), pFirst.get());
        ASSERT_NE(bench.pDrift->GetRefImage(), nullptr);
        SDsiConfig middle;
        c.middle(middle);
        auto pMiddle = DsiConfigPage(middle);
        if (c.bMiddleOnlyCompletes)
            bench.pWindow->OnRefImagePageNotify(KZO_DRIFT_PAGE_COMPLETE, pMiddle.get(), nullptr);
        else
            bench.Feed(pMiddle.get());
        ASSERT_NE(bench.pDrift->GetRefImage(), nullptr);

        // Starts from the middle configuration, so fields that last leaves alone count as
        // unchanged against the last image.
        SDsiConfig last = middle;
        c.last(last);
        auto pLast = DsiConfigPage(last);
        // Attached only now, so that notifications from the set-up are not counted.
        DisplayNotifyRecorder window(*bench.pWindow);
        bench.pWindow->OnRefImagePageNotify(KZO_DRIFT_PAGE_CREATED, pLast.get(), nullptr);
        const std::vector<int> codes = window.Codes();
        const bool bToldWindow =
            std::find(codes.begin(), codes.end(), KZO_NOTIFY_DRIFT_REF_IMAGE) != codes.end();
        // A sudden change drops the reference image but keeps m_pRefWindow and sends no
        // KZO_NOTIFY_DRIFT_REF_IMAGE; a drift away from the reference clears m_pRefWindow as well
        // and sends it.
        EXPECT_EQ(bench.pDrift->GetRefImage() == nullptr, c.outcome != kKept);
        EXPECT_EQ(bToldWindow, c.outcome == kDrift);
        EXPECT_EQ(bench.pDrift->GetTracker().m_pRefWindow == nullptr, c.outcome == kDrift);
    }
}

// The region around x = 3 covers columns 0 to 6 and the one around 36 covers 33 to 39, the last on
// the page; 2 and 37 each put one column outside. Rows behave alike. The outcome is read after a
// second page is announced.
TEST(DriftSettingsItem, AReferenceRegionOffThePageEndsTheReference)
{
    struct Case {
        int32_t cx;
        int32_t cy;
        bool bKept;
    };
    // Radius 3 on a 40 x 40 page: the region must keep 3 pixels to the low edges and 4 to the high.
    for (const Case& c : {Case{3, 20, true}, Case{2, 20, false}, Case{36, 20, true}, Case{37, 20, false},
                          Case{20, 3, true}, Case{20, 2, false}, Case{20, 36, true}, Case{20, 37, false}}) {
        SCOPED_TRACE(testing::Message() << c.cx << ", " << c.cy);
        SDsiBench bench;
        bench.Tracking(3, 8, c.cx, c.cy);
        auto pFirst = DsiMakePage(40, 40, kDsiPlain);
        bench.Feed(pFirst.get());
        DisplayNotifyRecorder window(*bench.pWindow);
        bench.pWindow->OnRefImagePageNotify(KZO_DRIFT_PAGE_CREATED, pFirst.get(), nullptr);
        EXPECT_EQ(bench.pDrift->GetRefImage() != nullptr, c.bKept);
        EXPECT_EQ(window.Last(KZO_NOTIFY_DRIFT_UPDATE).has_value(), !c.bKept);
    }
}

// Both pages are turned by 90 degrees, so two pixels along the image's X axis come out as (0,
// 2.0e-9) in 105 and 106. The tolerance is needed because the cosine of 90 degrees isn't exactly 0
// in floating point.
TEST(DriftSettingsItem, DisplacementTurnsWithThePageAngle)
{
    SDsiBench bench(false);
    bench.Tracking(3, 8, 20, 20);
    auto pFirst = DsiMakePage(40, 40, kDsiPlain, 1.0e-9f, 1.0e-9f, 90.0f);
    auto pSecond = DsiMakePage(40, 40, [](int32_t x, int32_t y) { return DsiContent(x - 2, y); }, 1.0e-9f, 1.0e-9f,
                               90.0f);
    bench.Track(pFirst.get(), pSecond.get());
    EXPECT_NEAR(bench.Get(105), 0.0, 1e-15);
    EXPECT_NEAR(bench.Get(106), 2.0e-9, 1e-15);
}

// Tracks the same two-pixel shift in both offset modes. Mode 0 sets 107 to the velocity and then
// back to 0, so two change notices arrive; mode 1 keeps a running sum, v after the first tracked
// image and 2v after the next. The speed in 109 is v in both.
TEST(DriftSettingsItem, OffsetModeZeroShowsEachVelocityThenHoldsZero)
{
    for (int32_t nOffsetMode : {0, 1}) {
        SCOPED_TRACE(nOffsetMode);
        SDsiBench bench;
        DisplayNotifyRecorder windowRecorder(*bench.pWindow);
        bench.Set(104, nOffsetMode);
        bench.Tracking(3, 8, 20, 20);
        ItemNotifyRecorder recorder(*bench.pDrift);
        auto pFirst = DsiMakePage(40, 40, kDsiPlain);
        auto pShifted = DsiMakePage(40, 40, [](int32_t x, int32_t y) { return DsiContent(x - 2, y); });
        bench.Track(pFirst.get(), pShifted.get());
        // Frame time from the window's defaults, 32.5, which makes v = 2.0e-9 / 32.5, about
        // 6.15e-11.
        const double T = 0.5 + 2.0 * 32 * 0.5;
        const double v = 2.0e-9 / T;
        size_t nVelocityNotes = 0;
        // A property notice carries the parameter number in its data pointer, so 107 is compared
        // as a pointer value.
        for (const auto& record : recorder.Records())
            nVelocityNotes += record.nCode == KZO_NOTIFY_PROPERTY_CHANGED && record.pData == reinterpret_cast<void*>(107);
        if (nOffsetMode == 0) {
            EXPECT_EQ(nVelocityNotes, 2u);
            EXPECT_EQ(bench.Get(107), 0.0);
        } else {
            EXPECT_NEAR(bench.Get(107), v, v * 1e-6);
        }
        EXPECT_NEAR(bench.Get(109), v, v * 1e-6);
        const auto total = windowRecorder.Last(KZO_NOTIFY_TOTAL_DRIFT);
        ASSERT_TRUE(total.has_value());
        EXPECT_EQ(total->nValue, 3);
        EXPECT_EQ(bench.hix.Count("AbortDriftCorrectionSweep"), 1u);

        // The next image, measured against the same reference, adds its step in offset mode 1.
        auto pAgain = DsiMakePage(40, 40, [](int32_t x, int32_t y) { return DsiContent(x - 2, y); });
        bench.Feed(pAgain.get());
        EXPECT_NEAR(bench.Get(107), nOffsetMode == 1 ? 2.0 * v : 0.0, v * 1e-6);
    }
}

// Mode 2 uses the velocity stored in 107 and 108, and no reference page is fed. At (1.0e-9,
// 2.0e-9) the Y axis reaches its range of 1.0e-6 first, after a time of 1000, when X has gone
// 0.5e-6; the processor receives that point. The speed is the length of the vector, sqrt(1 + 4) *
// 1.0e-9.
TEST(DriftSettingsItem, EndPointWhereTheDriftLeavesTheRange)
{
    SDsiBench bench;
    bench.Set(104, 1);
    bench.Set(100, 2);
    bench.Set(107, 1.0e-9);
    bench.Set(108, 2.0e-9);
    auto pPage = DsiMakePage(16, 16, kDsiPlain);
    bench.pWindow->OnRefImagePageNotify(KZO_DRIFT_PAGE_COMPLETE, pPage.get(), nullptr);
    double dX = 0.0;
    double dY = 0.0;
    bench.pProc->GetVectorDrift(dX, dY);
    EXPECT_NEAR(dX, 0.5e-6, 1e-15);
    EXPECT_NEAR(dY, 1.0e-6, 1e-15);
    EXPECT_NEAR(bench.Get(109), std::sqrt(5.0) * 1.0e-9, 1e-18);
}

// Covers two undefined results: without a velocity the range is not reached, and without a frame
// time a displacement gives no velocity. In both cases the stored values must survive, and the
// message must come once although its cause occurs twice.
TEST(DriftSettingsItem, UndefinedVelocityOrEndPointChangesNothingAndIsLoggedOnce)
{
    SDsiBench bench;
    // Marker values that no calculation here would give, so an unwanted write shows.
    bench.pProc->SetVectorDrift(7.0, 8.0);
    bench.Set(104, 1);
    bench.Set(100, 2);
    auto pPage = DsiMakePage(16, 16, kDsiPlain);
    for (int n = 0; n < 2; ++n)
        bench.pWindow->OnRefImagePageNotify(KZO_DRIFT_PAGE_COMPLETE, pPage.get(), nullptr);
    double dX = 0.0;
    double dY = 0.0;
    bench.pProc->GetVectorDrift(dX, dY);
    EXPECT_EQ(dX, 7.0);
    EXPECT_EQ(dY, 8.0);

    // A frame time of 0 keeps the velocity.
    bench.Set(100, 0);
    bench.Set(*bench.pWindow, 126, 0.0);
    bench.Set(107, 3.0e-9);
    bench.Tracking(3, 8, 20, 20);
    auto pFirst = DsiMakePage(40, 40, kDsiPlain);
    auto pShifted = DsiMakePage(40, 40, [](int32_t x, int32_t y) { return DsiContent(x - 2, y); });
    bench.Track(pFirst.get(), pShifted.get());
    // A second tracked image, shifted further, meets the frame time of 0 again; the single message
    // expected below depends on that.
    auto pAgain = DsiMakePage(40, 40, [](int32_t x, int32_t y) { return DsiContent(x - 4, y); });
    bench.Feed(pAgain.get());
    EXPECT_EQ(bench.Get(107), 3.0e-9);
    EXPECT_TRUE(std::isfinite(bench.Get(109)));
    size_t nVelocity = 0;
    size_t nFrame = 0;
    for (const auto& text : bench.Logs()) {
        nVelocity += text.find(L"no drift velocity") != std::wstring::npos;
        nFrame += text.find(L"frame time is 0") != std::wstring::npos;
    }
    EXPECT_EQ(nVelocity, 1u);
    EXPECT_EQ(nFrame, 1u);
}

// The value 0 is written twice and the sender makes the difference: from the controller it leaves
// the reference alone, from another sender it drops the reference and tells the window, even
// though the mode is 0 already.
TEST(DriftSettingsItem, ModeChangesFromTheControllerKeepTheReference)
{
    SDsiBench bench;
    bench.Tracking(3, 8, 20, 20);
    auto pFirst = DsiMakePage(40, 40, kDsiPlain);
    bench.Track(pFirst.get(), pFirst.get());
    ASSERT_NE(bench.pDrift->GetRefImage(), nullptr);
    bench.Set(100, 0, KZO_SENDER_CONTROLLER);
    EXPECT_NE(bench.pDrift->GetRefImage(), nullptr);
    DisplayNotifyRecorder recorder(*bench.pWindow);
    bench.Set(100, 0);
    EXPECT_EQ(bench.pDrift->GetRefImage(), nullptr);
    EXPECT_EQ(recorder.Codes(), (std::vector<int>{KZO_NOTIFY_DRIFT_REF_IMAGE, KZO_NOTIFY_DRIFT_UPDATE}));
}

// Each source gets its own value from 1.0e-9 to 6.0e-9, so a mix-up in the order shows. The page
// must carry the frame time 32.5, the displacement, the processor's drift from its composites and
// then the velocity.
TEST(DriftSettingsItem, ANewPageCarriesTheDriftValuesInOrder)
{
    SDsiBench bench;
    bench.Set(104, 1);
    bench.Set(100, 2);
    bench.Set(105, 1.0e-9);
    bench.Set(106, 2.0e-9);
    bench.Set(107, 3.0e-9);
    bench.Set(108, 4.0e-9);
    CKzoParam param;
    ASSERT_TRUE(bench.pProc->GetProperty(200, param, 107));
    param.m_vtValue = KYVVARIANT(5.0e-9);
    ASSERT_TRUE(bench.pProc->SetProperty(200, param, nullptr, false, 107));
    ASSERT_TRUE(bench.pProc->GetProperty(200, param, 108));
    param.m_vtValue = KYVVARIANT(6.0e-9);
    ASSERT_TRUE(bench.pProc->SetProperty(200, param, nullptr, false, 108));
    auto pPage = DsiMakePage(8, 8, kDsiPlain);
    bench.pDrift->UpdateImageDriftInfo(pPage.get());
    EXPECT_EQ(pPage->m_sImageDriftHeader.nCount, 2);
    EXPECT_NE(platform::FileTimeTicks(pPage->m_sImageDriftHeader.ftStartTime), 0u);
    const float expected[7] = {0.5f + 2.0f * 32 * 0.5f, 1.0e-9f, 2.0e-9f, 5.0e-9f, 6.0e-9f, 3.0e-9f, 4.0e-9f};
    for (int n = 0; n < 7; ++n)
        EXPECT_FLOAT_EQ(pPage->m_sImageDrift.fValues[n], expected[n]) << n;

    // Off, or without a scan processor: only the time, option 0.
    bench.Set(100, 0);
    auto pOff = DsiMakePage(8, 8, kDsiPlain);
    bench.pDrift->UpdateImageDriftInfo(pOff.get());
    EXPECT_EQ(pOff->m_sImageDriftHeader.nCount, 0);
    EXPECT_EQ(pOff->m_sImageDrift, tagSImageDrift{});
}

// A fixed clock makes the file name and time stamps predictable. A German locale would change
// month names and decimal points if the log followed it.
TEST(DriftSettingsItem, LogIsNamedByTheClockAndWrittenWithCrLfInAnyLocale)
{
    const char* pszOld = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the text setlocale returns may be overwritten by the next call.
    const std::string strOld = pszOld != nullptr ? pszOld : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");   // where installed; the log must not follow it
    {
        SDsiBench bench;
        SYSTEMTIME when{};
        when.wYear = 2026;
        when.wMonth = 3;
        when.wDay = 5;
        when.wHour = 14;
        when.wMinute = 3;
        when.wSecond = 9;
        platform::SetLocalTimeForTesting(when);
        bench.Tracking(3, 8, 20, 20);
        auto pFirst = DsiMakePage(40, 40, kDsiPlain);
        bench.Track(pFirst.get(), pFirst.get());
        // The stop ends the first section. The pages tracked afterwards have to open a second one
        // in the same file; the clock is not moved in between.
        bench.pDrift->OnProcedureStop();
        auto pNext = DsiMakePage(40, 40, kDsiPlain);
        bench.Track(pNext.get(), pNext.get());

        const auto path = bench.folder / "Drift" / "Drift_Log_2026_Mar_05_14_03_09.log";
        // Binary mode, since text mode would turn CR LF into LF on Windows and hide what is being
        // checked.
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file.is_open()) << path;
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string banner = "\r\n\t\t***********Drift Correction Started on 05 March 2026 14:03:09s *********\r\n";
        const std::string header =
            "\r\n\t System Time \t Image Count \t ErrorX \t ErrorY \t\t Drift Error \t PixelFitPoint \t\t XRate \t\t "
            "YRate\r\n\t " +
            std::string(86, '-') + "\r\n\r\n";
        const std::string stop = "\r\n\t\t**********Drift Correction Stopped********\r\n\r\n\r\n\r\n\r\n";
        ASSERT_EQ(text.rfind(banner + header, 0), 0u) << text;
        const size_t nStop = text.find(stop);
        ASSERT_NE(nStop, std::string::npos);
        // Searching from behind the header makes sure a data line is hit. The 4 is the window's
        // image count; in the next check 0 is the error and 60 the centre of the search square, as
        // expected for an identical image.
        EXPECT_NE(text.find("\r\n\t 14:03:09 \t\t 4 \t\t ", banner.size() + header.size()), std::string::npos);
        EXPECT_NE(text.find(" \t\t 0 \t 60 ", banner.size() + header.size()), std::string::npos) << text;
        // The next line starts a new banner in the same file.
        EXPECT_EQ(text.find(banner + header, nStop), nStop + stop.size());
        EXPECT_EQ(text.find("\n\n"), std::string::npos);   // no bare line feeds
        size_t nBareLf = 0;
        for (size_t n = 0; n < text.size(); ++n)
            nBareLf += text[n] == '\n' && (n == 0 || text[n - 1] != '\r');
        EXPECT_EQ(nBareLf, 0u);
    }
    std::setlocale(LC_ALL, strOld.c_str());
}

// A copy takes the pointer to the reference window but starts without images. Both copies go at
// the end of the inner block, and the original is fed once more afterwards to show that their end
// took nothing from it.
TEST(DriftSettingsItem, CopiesShareTheReferenceWindowAndOwnNoPages)
{
    SDsiBench bench;
    bench.Tracking(3, 8, 20, 20);
    auto pFirst = DsiMakePage(40, 40, kDsiPlain);
    bench.Track(pFirst.get(), pFirst.get());
    ASSERT_NE(bench.pDrift->GetTracker().m_pRefWindow, nullptr);
    {
        CDriftSettingsItem copy(*bench.pDrift);
        EXPECT_EQ(copy.GetRefImage(), nullptr);
        EXPECT_EQ(copy.GetCurImage(), nullptr);
        EXPECT_EQ(copy.GetTracker().m_pRefWindow, bench.pDrift->GetTracker().m_pRefWindow);
        CDriftSettingsItem assigned;
        assigned = copy;
        EXPECT_EQ(assigned.GetRefImage(), nullptr);
    }
    // The original still tracks with its own window and pages.
    EXPECT_NE(bench.pDrift->GetRefImage(), nullptr);
    bench.Feed(pFirst.get());
    EXPECT_EQ(bench.pDrift->GetBestMatchIndex(), 60);
}
