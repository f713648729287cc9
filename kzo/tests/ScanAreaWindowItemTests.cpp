/*
 * Checks a scan area window item against small hand-built models: geometry, spectroscopy points,
 * parameter changes, notifications, embedded items and XML reading. A typical test builds a bench,
 * whose probe window is made from one shared descriptor, writes parameters by numeric ID, calls
 * the window and compares parameters, output signals or recorded notifications with worked values.
 * Parameters are the shared state, so the order of writes matters, as does the sender passed with
 * them, which decides whether a change is applied, held back or announced. Tests that need
 * connections build neighbouring items in the same model. Those using process-wide singletons
 * destroy them before and after use, so that nothing carries over between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kzo/blocks/2DSweepItem.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/HistoryItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/StateItem.h"
#include "kzo/blocks/ZPIController.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/DisplayNotifyRecorder.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeYod.h"

namespace {

// Builds the descriptor that decides which parameter IDs the bench window has and what type each
// one holds. SSawBench::Get and Set fail on an ID that is not listed here, so a test for a further
// parameter has to add it first. The very wide ranges leave room for the values the tests write.
CClassRefPtr<CKzoItemInfo> SawTestInfo()
{
    DescriptorBuilder builder(kItemScanAreaWindow);
    builder.GeneralProperties();
    for (int32_t nID : {100, 101, 104, 180, 181, 182, 183, 200})
        builder.Param(nID, L"F" + std::to_wstring(nID), KYV_R4, 1, 0.0f).Range(-1.0e9f, 1.0e9f);
    // Size and ratio start non-zero because the geometry scales with them. With 1.0e-6 over 256
    // pixels one pixel is about 3.9e-9 wide, which is the scale to judge the test tolerances by.
    builder.Param(103, L"Size", KYV_R4, 1, 1.0e-6f).Range(-1.0e9f, 1.0e9f);
    builder.Param(151, L"Ratio", KYV_R4, 1, 1.0f).Range(-1.0e9f, 1.0e9f);
    for (int32_t nID : {108, 109})
        builder.Param(nID, L"Res" + std::to_wstring(nID), KYV_I4, 1, int32_t{256}).Range(int32_t{0}, int32_t{100000});
    for (int32_t nID : {116, 117, 118, 119, 120, 121, 126, 127, 128, 136, 137, 154, 155, 161, 162, 163, 164, 175,
                        176, 186, 187, 188, 189, 190, 191, 198, 199, 206})
        builder.Param(nID, L"D" + std::to_wstring(nID), KYV_R8, 1, 0.0).Range(-1.0e9, 1.0e9);
    // 20 is also the value a conversion returns to when its input has no usable source, so a bench
    // without connections starts in that same state.
    for (int32_t nID : {123, 124, 125})
        builder.Param(nID, L"Conv" + std::to_wstring(nID), KYV_R8, 1, 20.0).Range(-1.0e9, 1.0e9);
    builder.Param(152, L"Procedure", KYV_I4, 1, int32_t{1}).Range(int32_t{0}, int32_t{10});
    builder.Param(153, L"At Tip", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1});
    for (int32_t nID : {168, 169, 171, 177, 178, 185, 201})
        builder.Param(nID, L"I" + std::to_wstring(nID), KYV_I4, 1, int32_t{0}).Range(int32_t{-100000}, int32_t{100000});
    builder.Param(197, L"Pending", KYV_BOOL, 2, false);
    builder.Param(144, L"Announced", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{100});
    builder.Param(150, L"Activation", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1});
    builder.Param(170, L"Acquisition Mode", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1});
    // The range of -1 to 1 is a starting value that the mini scan test expects to see replaced by
    // the limits of the connected controller's setpoint.
    builder.Param(204, L"Mini Scan Setpoint", KYV_R8, 1, 0.0).Range(-1.0, 1.0);
    builder.InPin(kPinScanAreaWindowXPositionIn)
        .InPin(kPinScanAreaWindowYPositionIn)
        .InPin(kPinScanAreaWindowZChannelIn)
        .InPin(kPinScanAreaWindowChannelIn)
        .OutPin(kPinScanAreaWindowScanAreaSettingsOut);
    return builder.Build();
}

// Opens the recalculations the item runs on activation.
class CSawProbe : public CScanAreaWindowItem {
public:
    using CScanAreaWindowItem::CScanAreaWindowItem;
    using CScanAreaWindowItem::UpdateScanAreaRectangle;
};

// Holds one window and the model it is made in. The model must stay declared before pWindow,
// because members are initialised in declaration order and the window is created through the
// model.
struct SSawBench {
    CTestModel model;
    CSawProbe* pWindow = model.Make<CSawProbe>(SawTestInfo());

    // Writes a parameter as a double whatever its declared type. The failed assertions in here
    // leave this helper only, not the calling test, so the test goes on with the old value. The
    // default sender -100 counts as an outside change: a new size sent with it during a scan is
    // held back, while the same write from KZO_SENDER_SELF is applied at once.
    void Set(int32_t nID, double dValue, intptr_t nSender = -100)
    {
        // Reading the parameter first keeps its unit, limits and type, so that the write changes
        // nothing but the value.
        CKzoParam param;
        ASSERT_TRUE(pWindow->GetProperty(nID, param)) << nID;
        // The value is converted to the type already stored: 256.0 becomes an int32_t for a KYV_I4
        // parameter, and any non-zero number becomes true for a KYV_BOOL one. Types without a case
        // of their own receive the double itself.
        switch (param.m_vtValue.vt) {
        case KYV_R4: param.m_vtValue = KYVVARIANT(static_cast<float>(dValue)); break;
        case KYV_I4: param.m_vtValue = KYVVARIANT(static_cast<int32_t>(dValue)); break;
        case KYV_BOOL: param.m_vtValue = KYVVARIANT(dValue != 0.0); break;
        default: param.m_vtValue = KYVVARIANT(dValue); break;
        }
        SSenderInfo sender{nSender, -1};
        ASSERT_TRUE(pWindow->SetProperty(nID, param, &sender)) << nID;
    }
    double Get(int32_t nID)
    {
        CKzoParam param;
        // An EXPECT is used because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns double. Booleans come back as 0.0 or 1.0, which is
        // how the tests read the pending flag 197.
        EXPECT_TRUE(pWindow->GetProperty(nID, param)) << nID;
        return param.m_vtValue.GetValue<double>();
    }
};

// Makes a one-sample position signal. The raw sample is 1 and fValue is the scale, so the position
// read back equals fValue itself, and the stamp is what the window compares between X and Y.
SSignalPtr SawPositionSignal(uint64_t ullStamp, float fValue)
{
    const int32_t nRaw = 1;
    auto pSignal = std::make_shared<tagSSignal>(ullStamp, 1, ESignalDataType(2), &nRaw, fValue, L"m", L"");
    return pSignal;
}

// 100000 ticks to the millisecond means that one tick of a signal stamp is 10 ns.
constexpr uint64_t kSawTicksPerMs = 100000;

}  // namespace

// Pixel indexes run against the axes: pixel 0 lies at the positive end and the middle pixel 128 at
// the offset. With size 1.0e-6 and X offset 2.0e-6, pixel 0 is at 2.5e-6 and pixel 256 at 1.5e-6.
// The last argument picks the axis, 0 for X and 1 for Y.
TEST(ScanAreaWindowItem, PixelsMapToPositionsAndBack)
{
    SSawBench bench;
    bench.Set(100, 2.0e-6);
    bench.Set(101, -1.0e-6);
    EXPECT_NEAR(bench.pWindow->PixelToPhys(128.0f, 128.0f, 0), 2.0e-6, 1e-12);
    EXPECT_NEAR(bench.pWindow->PixelToPhys(128.0f, 128.0f, 1), -1.0e-6, 1e-12);
    EXPECT_NEAR(bench.pWindow->PixelToPhys(0.0f, 0.0f, 0), 2.0e-6 + 0.5e-6, 1e-12);
    EXPECT_NEAR(bench.pWindow->PixelToPhys(0.0f, 0.0f, 1), -1.0e-6 + 0.5e-6, 1e-12);
    EXPECT_EQ(bench.pWindow->PhysToPixel(2.0e-6f, -1.0e-6f, 0), 128);
    EXPECT_EQ(bench.pWindow->PhysToPixel(2.0e-6f, -1.0e-6f, 1), 128);
    // Beyond the positive end of X the index is negative; beyond the negative end it passes the resolution.
    EXPECT_LT(bench.pWindow->PhysToPixel(3.0e-6f, -1.0e-6f, 0), 0);
    // In pixels, (2.5e-6 - 1.0e-6) / 1.0e-6 * 256 gives 384, well past the last index 255; the
    // 3.0e-6 above gives -128 in the same way. Neither is clamped, so callers have to test the
    // range themselves.
    EXPECT_GE(bench.pWindow->PhysToPixel(1.0e-6f, -1.0e-6f, 0), 256);
    // A turned area: 90 degrees carries a pixel step in X onto Y.
    bench.Set(104, 90.0);
    // Unturned, pixel (0, 128) is half a size away from the centre in X and level with it in Y.
    // After the turn that 0.5e-6 shows up in Y, and X falls back to the offset.
    EXPECT_NEAR(bench.pWindow->PixelToPhys(0.0f, 128.0f, 0), 2.0e-6, 1e-9);
    EXPECT_NEAR(bench.pWindow->PixelToPhys(0.0f, 128.0f, 1), -1.0e-6 + 0.5e-6, 1e-9);
    // Half-pixel inputs keep float rounding away from a pixel border. Column 10.5 must come back
    // as index 10, which also shows that the fraction is cut off and not rounded up.
    EXPECT_EQ(bench.pWindow->PhysToPixel(bench.pWindow->PixelToPhys(10.5f, 200.5f, 0),
                                         bench.pWindow->PixelToPhys(10.5f, 200.5f, 1), 0), 10);
}

// The longer side keeps the full size and the ratio shortens the other one: ratio 2 halves the
// height, ratio 0.5 halves the width. With the procedure flag set, type 3 loses one pixel pitch on
// both sides, type 1 on the height alone and type 2 on neither.
TEST(ScanAreaWindowItem, RectangleFollowsRatioAndProcedureType)
{
    struct Case {
        double dRatio;
        int32_t nType;
        bool bProcedure;
        double dWidth, dHeight;
    };
    const double s = 1.0e-6;
    // One pitch is 3.90625e-9, far above the 1e-12 tolerance used below, so a side that wrongly
    // keeps or loses a pitch makes the case fail.
    const double pitch = s / 256.0;
    const Case cases[] = {
        {2.0, 1, false, s, s / 2.0},
        {0.5, 1, false, s / 2.0, s},
        {1.0, 3, true, s - pitch, s - pitch},
        {1.0, 1, true, s, s - pitch},
        {1.0, 2, true, s, s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.dRatio << " type " << c.nType);
        SSawBench bench;
        bench.Set(100, 1.0e-6);
        bench.Set(151, c.dRatio);
        bench.Set(152, c.nType);
        bench.pWindow->UpdateScanAreaRectangle(c.bProcedure);
        // Parameters 119 and 118 are the upper and lower X edges, 116 and 117 the upper and lower
        // Y edges. Their differences give the sides, and the mean of the X edges has to stay on
        // the offset set through 100.
        EXPECT_NEAR(bench.Get(119) - bench.Get(118), c.dWidth, 1e-12);
        EXPECT_NEAR(bench.Get(116) - bench.Get(117), c.dHeight, 1e-12);
        EXPECT_NEAR((bench.Get(119) + bench.Get(118)) / 2.0, 1.0e-6, 1e-12);
    }
}

// For procedure type 5 the record takes its size from 180 and its X offset from 181, and the ratio
// is forced to 1 although 151 holds 3. Asking with false returns the ordinary area again, with
// size 1.0e-6 and ratio 3.
TEST(ScanAreaWindowItem, LineProcedureRecordStretchesSizeByOnePitch)
{
    SSawBench bench;
    bench.Set(152, 5);
    bench.Set(180, 2.0e-6);
    bench.Set(181, 1.0e-6);
    bench.Set(151, 3.0);
    tagSScanAreaSettings s;
    bench.pWindow->GetScanAreaSettings(true, s);
    // 256 points have 255 gaps between them, so the size grows by 1/255: 2.0e-6 becomes about
    // 2.00784e-6.
    EXPECT_FLOAT_EQ(s.m_fSize, 2.0e-6f * (1.0f + 1.0f / 255.0f));
    EXPECT_FLOAT_EQ(s.m_fXOffset, 1.0e-6f);
    EXPECT_FLOAT_EQ(s.m_fAspectRatio, 1.0f);
    bench.pWindow->GetScanAreaSettings(false, s);
    EXPECT_FLOAT_EQ(s.m_fSize, 1.0e-6f);
    EXPECT_FLOAT_EQ(s.m_fAspectRatio, 3.0f);
}

TEST(ScanAreaWindowItem, SmallLookupsAndFrameTime)
{
    // The listed powers of two give their exponent less 3: 16 is 2^4 and yields 1, 256 yields 5,
    // 8192 yields 10. A value that is no power of two, zero or beyond the table yields 0.
    const std::pair<int, int> indexes[] = {{16, 1}, {256, 5}, {8192, 10}, {100, 0}, {0, 0}, {16384, 0}};
    for (const auto& [nRes, nIndex] : indexes)
        EXPECT_EQ(CScanAreaWindowItem::GetXYResolutionIndex(nRes), nIndex) << nRes;
    // From index 1 on the count is 2 to the power of index + 1, so 3 gives 16 and 9 gives 1024.
    // Index 0 breaks the pattern with 1, and indexes outside the table also fall back to 1.
    const std::pair<int, int> grid[] = {{0, 1}, {1, 4}, {3, 16}, {9, 1024}, {10, 1}, {-1, 1}};
    for (const auto& [nIndex, nPoints] : grid)
        EXPECT_EQ(CScanAreaWindowItem::GetImageSpecGridPoints(nIndex), nPoints) << nIndex;
    SSawBench bench;
    bench.Set(126, 0.01);
    bench.Set(109, 128);
    // The frame takes two line times per row plus one more: 2 * 128 * 0.01 + 0.01 = 2.57.
    EXPECT_DOUBLE_EQ(bench.pWindow->GetScanFrameDriftTime(), 0.01 + 2.0 * 128 * 0.01);
    EXPECT_EQ(bench.pWindow->GetAcqMemory(), 0u);
}

// A size change from outside during a running scan sets flag 197 and leaves 103 as it was. It is
// applied by RecalculateScanSize once a position can be read, or by OnProcedureStop.
TEST(ScanAreaWindowItem, SizeChangeDuringAScanWaitsForTheScanProcessor)
{
    // Dropping the singleton first keeps interfaces registered by an earlier test out of this one.
    // The fakes are registered by address, so the singleton is destroyed again at the end, while
    // both are still in scope, and the inner block destroys the bench before that.
    KzoInterface::Destroy();
    FakeHix hix;
    FakeYod yod;
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    {
        SSawBench bench;
        auto* pProc = bench.model.Make<CScanProcessor>(
            DescriptorBuilder(kItemScanProcessor).OutPin(kPinScanProcessorZOut).Build());
        ASSERT_EQ(CKzoItem::ConnectItem(pProc, pProc->GetOutputPinFromType(kPinScanProcessorZOut), bench.pWindow,
                                        bench.pWindow->GetInputPinFromType(kPinScanAreaWindowZChannelIn)),
                  0);
        EXPECT_EQ(bench.pWindow->GetScanProcessorItem(), pProc);
        yod.SetActionsRunning(true);
        yod.SetCurProcType(L"Scan");
        // The rest of the test rests on this state: if the window did not see an imaging
        // procedure, the size would not be held back and the pending checks would have nothing to
        // show.
        ASSERT_TRUE(bench.pWindow->IsImagingProcRunning());

        bench.Set(103, 1.0e-6);   // the same size: nothing pending
        EXPECT_EQ(bench.Get(197), 0.0);
        bench.Set(103, 2.0e-6);
        EXPECT_EQ(bench.Get(197), 1.0);
        EXPECT_FLOAT_EQ(static_cast<float>(bench.Get(103)), 1.0e-6f);
        // The window's own bookkeeping is applied at once.
        bench.Set(103, 1.5e-6, KZO_SENDER_SELF);
        EXPECT_FLOAT_EQ(static_cast<float>(bench.Get(103)), 1.5e-6f);
        // The size goes back to 1.0e-6 so that the numbers below start from a known old size, with
        // 2.0e-6 as the pending new one.
        bench.Set(103, 1.0e-6, KZO_SENDER_SELF);
        bench.Set(103, 2.0e-6);

        // No position yet: still pending.
        bench.pWindow->RecalculateScanSize();
        EXPECT_EQ(bench.Get(197), 1.0);
        // Until this reply is set the window cannot learn the current position, which is why the
        // call above leaves the change pending.
        hix.SetForthReply(L"ScanProc1 YS9Ctrl ctrl-get fe.", std::string("2.5E-07"));
        bench.pWindow->RecalculateScanSize();
        EXPECT_EQ(bench.Get(197), 0.0);
        EXPECT_NEAR(bench.Get(198), 1.0e-6, 1e-12);
        // The position read, 2.5e-7, is scaled by new size over old size: 2.0e-6 / 1.0e-6 * 2.5e-7
        // = 5.0e-7.
        EXPECT_NEAR(bench.Get(199), 2.0e-6 * 2.5e-7 / 1.0e-6, 1e-12);
        EXPECT_FLOAT_EQ(static_cast<float>(bench.Get(103)), 2.0e-6f);

        // Held back until the procedure stops.
        bench.Set(103, 3.0e-6);
        EXPECT_EQ(bench.Get(197), 1.0);
        // The fake still reports running actions here, so it is the call itself that releases the
        // held size, not a change of the running state.
        bench.pWindow->OnProcedureStop();
        EXPECT_FLOAT_EQ(static_cast<float>(bench.Get(103)), 3.0e-6f);
        yod.SetActionsRunning(false);
    }
    KzoInterface::Destroy();
}

// Embedded items move into the window, which becomes their holder and is found to return them by
// type. Copies, whether constructed or assigned, must start without them, since two owners would
// free the same item twice.
TEST(ScanAreaWindowItem, OwnsItsEmbeddedSettingsItems)
{
    SSawBench bench;
    auto pScan = std::make_unique<CScanSettingsItem>(11, DescriptorBuilder(kItemScanSettings).Build().get());
    auto pHistory = std::make_unique<CHistoryItem>(12, DescriptorBuilder(kItemHistory).Build().get());
    auto pMPIZ = std::make_unique<CMPIZItem>(13, DescriptorBuilder(kItemMPIZ).Build().get());
    auto pMPIBias = std::make_unique<CMPIBiasItem>(14, DescriptorBuilder(kItemMPIBias).Build().get());
    auto pDrift = std::make_unique<CDriftSettingsItem>(15, DescriptorBuilder(kItemDriftSettings).Build().get());
    // The raw pointers are taken before the moves below, because a moved-from unique_ptr is null.
    CScanSettingsItem* pScanRaw = pScan.get();
    CDriftSettingsItem* pDriftRaw = pDrift.get();
    bench.pWindow->AddEmbeddedItem(std::move(pScan));
    bench.pWindow->AddEmbeddedItem(std::move(pHistory));
    bench.pWindow->AddEmbeddedItem(std::move(pMPIZ));
    bench.pWindow->AddEmbeddedItem(std::move(pMPIBias));
    bench.pWindow->AddEmbeddedItem(std::move(pDrift));
    EXPECT_EQ(bench.pWindow->GetScanSettingsItem(), pScanRaw);
    EXPECT_EQ(bench.pWindow->GetDriftSettingsItem(), pDriftRaw);
    ASSERT_NE(bench.pWindow->GetHistorySaveItem(), nullptr);
    ASSERT_NE(bench.pWindow->GetMPIZItem(), nullptr);
    ASSERT_NE(bench.pWindow->GetMPIBiasItem(), nullptr);
    EXPECT_EQ(pScanRaw->GetHolderItem(), bench.pWindow);
    EXPECT_EQ(pDriftRaw->GetHolderItem(), bench.pWindow);
    EXPECT_EQ(bench.pWindow->GetMPIZItem()->GetHolderItem(), bench.pWindow);

    // Parameter 178 selects the item: 1 gives the Z item, 2 the bias item, while 0 and the
    // out-of-range 3 give none.
    const std::pair<int, CMPIItemBase*> selected[] = {
        {0, nullptr}, {1, bench.pWindow->GetMPIZItem()}, {2, bench.pWindow->GetMPIBiasItem()}, {3, nullptr}};
    for (const auto& [nMode, pExpected] : selected) {
        bench.Set(178, nMode, KZO_SENDER_CONTROLLER);
        EXPECT_EQ(bench.pWindow->GetMPIItem(), pExpected) << nMode;
    }
    bench.Set(178, 0, KZO_SENDER_CONTROLLER);
    tagMPISettings mpi;
    // Starting at 4 shows that the 1 is really written by the call when no mode is selected and is
    // not left over from the caller.
    mpi.m_nPassCount = 4;
    bench.pWindow->GetMPIScanSettings(mpi);
    EXPECT_EQ(mpi.m_nPassCount, 1);

    // A copy owns none of them; destroying both frees each item once (sanitizers watch).
    auto pCopy = std::make_unique<CScanAreaWindowItem>(*bench.pWindow);
    EXPECT_EQ(pCopy->GetScanSettingsItem(), nullptr);
    EXPECT_EQ(pCopy->GetDriftSettingsItem(), nullptr);
    EXPECT_EQ(pCopy->GetMPIZItem(), nullptr);
    EXPECT_FALSE(pCopy->HaveEmbeddedItems());
    CScanAreaWindowItem assigned;
    assigned = *bench.pWindow;
    EXPECT_EQ(assigned.GetHistorySaveItem(), nullptr);
    pCopy.reset();
    EXPECT_EQ(bench.pWindow->GetScanSettingsItem(), pScanRaw);
}

// The tip moves when the latest X and Y signals carry the same stamp and enough time has passed
// since the last accepted pair. Both pins must hold their data before Execute runs, as the pair is
// compared there.
TEST(ScanAreaWindowItem, TipFollowsEqualStampedPairsAtMostEvery200ms)
{
    SSawBench bench;
    DisplayNotifyRecorder recorder(*bench.pWindow);
    CKzoPin* pX = bench.pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn);
    CKzoPin* pY = bench.pWindow->GetInputPinFromType(kPinScanAreaWindowYPositionIn);
    auto deliver = [&](uint64_t ullX, uint64_t ullY, float fX, float fY) {
        pX->SetData(SawPositionSignal(ullX, fX));
        pY->SetData(SawPositionSignal(ullY, fY));
        bench.pWindow->Execute(pY, 0, nullptr);
    };
    const uint64_t t0 = 1000 * kSawTicksPerMs;
    deliver(t0, t0, 1.0f, 2.0f);
    ASSERT_EQ(recorder.Count(KZO_NOTIFY_TIP_POSITION), 1u);
    // The pair comes 150 ms after the first and is dropped without moving the reference time. Were
    // the reference moved, the pair at 201 ms below would be only 51 ms later and would be dropped
    // too.
    deliver(t0 + 150 * kSawTicksPerMs, t0 + 150 * kSawTicksPerMs, 5.0f, 6.0f);
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_TIP_POSITION), 1u);
    float fX = 0.0f;
    float fY = 0.0f;
    bench.pWindow->GetTipXYPosition(fX, fY);
    EXPECT_EQ(fX, 1.0f);
    EXPECT_EQ(fY, 2.0f);
    // Different blocks: skipped, and the last accepted time stays, so the next equal pair moves.
    deliver(t0 + 300 * kSawTicksPerMs, t0 + 301 * kSawTicksPerMs, 7.0f, 8.0f);
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_TIP_POSITION), 1u);
    deliver(t0 + 201 * kSawTicksPerMs, t0 + 201 * kSawTicksPerMs, 3.0f, 4.0f);
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_TIP_POSITION), 2u);
    bench.pWindow->GetTipXYPosition(fX, fY);
    EXPECT_EQ(fX, 3.0f);
    EXPECT_EQ(fY, 4.0f);
}

// A new tip position lands in the window's own parameters, 127 and 128 as well as 175 and 176, and
// in the step that drives the sweep. That step is found by going through the children of the state
// handed over as tip control procedure.
TEST(ScanAreaWindowItem, SetTipPositionMovesTheSweepStepInsideAState)
{
    SSawBench bench;
    auto* pSweep = bench.model.Make<C2DSweepItem>(DescriptorBuilder(kItem2DSweep)
                                                      .Param(100, L"X", KYV_R8, 1, 0.0).Range(-1.0, 1.0)
                                                      .Param(101, L"Y", KYV_R8, 1, 0.0).Range(-1.0, 1.0)
                                                      .Build());
    auto* pState = bench.model.Make<CStateItem>(DescriptorBuilder(kItemState).Build());
    auto* pOther = bench.model.Make<CExcite>(DescriptorBuilder(kItemActivate).Build());
    auto* pExcite = bench.model.Make<CExcite>(DescriptorBuilder(kItemActivate).Build());
    pExcite->SetHWItem(pSweep);
    // The step without a hardware item comes first, so the search has to get past it to reach the
    // one bound to the sweep.
    pState->AddChildItem(pOther);
    pState->AddChildItem(pExcite);
    bench.pWindow->SetTipControlProcedure({pState});
    bench.pWindow->SetTipPosition(2.0e-7, -3.0e-7);
    EXPECT_DOUBLE_EQ(bench.Get(127), 2.0e-7);
    EXPECT_DOUBLE_EQ(bench.Get(128), -3.0e-7);
    EXPECT_DOUBLE_EQ(bench.Get(175), 2.0e-7);
    EXPECT_DOUBLE_EQ(bench.Get(176), -3.0e-7);
    CKzoParam param;
    // The values are read through the step, not from the sweep item, since it is the step's stored
    // parameters that the call is expected to change.
    ASSERT_TRUE(pExcite->GetHWProperty(100, param, -1));
    EXPECT_DOUBLE_EQ(param.m_vtValue.GetValue<double>(), 2.0e-7);
    ASSERT_TRUE(pExcite->GetHWProperty(101, param, -1));
    EXPECT_DOUBLE_EQ(param.m_vtValue.GetValue<double>(), -3.0e-7);
}

// The area spans -5.0e-7 to 5.0e-7 on both axes, so the first entry is dropped, and the two equal
// ones collapse into one pixel. Two pixels remain, sorted by row and not in the order they were
// added.
TEST(ScanAreaWindowItem, SpecPixelsDropOutsidePointsAndDuplicates)
{
    SSawBench bench;
    tagsLithList list;
    list.AddEntry({0, 0, 5.0e-6f, 0.0f});            // outside
    list.AddEntry({0, 0, -1.0e-7f, 1.0e-7f});
    list.AddEntry({0, 0, -1.0e-7f, 1.0e-7f});
    list.AddEntry({0, 0, 2.0e-7f, 3.0e-7f});          // an earlier row
    bench.pWindow->SetSpecPixels(list);
    std::vector<SSpecPixel> pixels;
    bench.pWindow->GetSpecPointPixels(pixels);
    ASSERT_EQ(pixels.size(), 2u);
    // Rows count down from the positive Y end. The entry at 3.0e-7 falls in row 51, as 0.2 * 256 =
    // 51.2, and the one at 1.0e-7 in row 102, as 0.4 * 256 = 102.4, so the entry added last comes
    // first.
    EXPECT_LT(pixels[0].nRow, pixels[1].nRow);
    EXPECT_EQ(pixels[1], (SSpecPixel{bench.pWindow->PhysToPixel(-1.0e-7f, 1.0e-7f, 0),
                                     bench.pWindow->PhysToPixel(-1.0e-7f, 1.0e-7f, 1)}));
}

// Index 3 puts 16 points on each axis, so 256 pixels split into cells of 16 and the first point
// sits at 8.5, half a cell plus half a pixel. Index 9 stands for 1024 but is capped at the
// resolution of 512, and index 0 gives one point for each pixel.
TEST(ScanAreaWindowItem, GridPointsFollowTheIndex)
{
    struct Case {
        int32_t nRes, nIndex;
        int32_t nGridX;
        size_t nPoints;
        float fFirstColumn;
    };
    const Case cases[] = {
        {256, 3, 16, 256, 8.5f},
        {512, 9, 512, 512 * 512, 0.5f},
        {64, 0, 64, 64 * 64, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nRes << " index " << c.nIndex);
        SSawBench bench;
        bench.Set(108, c.nRes);
        bench.Set(109, c.nRes);
        bench.Set(171, c.nIndex);
        bench.Set(152, 3);
        int32_t nX = 0;
        int32_t nY = 0;
        bench.pWindow->GetImageSpecGridSize(nX, nY);
        EXPECT_EQ(nX, c.nGridX);
        EXPECT_EQ(nY, c.nGridX);
        // Four spare entries with a marker value show that the list stops after the grid's own
        // points even when the buffer has room for more.
        std::vector<float> xs(c.nPoints + 4, -99.0f);
        std::vector<float> ys(c.nPoints + 4, -99.0f);
        EXPECT_EQ(bench.pWindow->GetSpecPointList(xs.data(), ys.data(), static_cast<int>(xs.size()), 1),
                  static_cast<int>(c.nPoints));
        EXPECT_EQ(xs[c.nPoints], -99.0f);
        EXPECT_FLOAT_EQ(xs[0], bench.pWindow->PixelToPhys(c.fFirstColumn, c.fFirstColumn, 0));
    }
}

// The number of entries passed in is the hard limit on what is written, whatever the number of
// points or repeats.
TEST(ScanAreaWindowItem, SpecPointListNeverWritesPastTheCount)
{
    SSawBench bench;
    bench.Set(152, 3);
    bench.Set(171, 10);
    int32_t nX = 0;
    int32_t nY = 0;
    bench.pWindow->GetImageSpecGridSize(nX, nY);
    // Index 10 has no regular grid and reports -1 on both axes; the points then come from the
    // pixel list given to SetSpecPixels.
    EXPECT_EQ(nX, -1);
    EXPECT_EQ(nY, -1);
    tagsLithList list;
    // The X positions run from 0 to -4.0e-7, inside the area and about 25 pixels apart, so none is
    // dropped as outside or as a duplicate and the count is 5.
    for (int i = 0; i < 5; ++i)
        list.AddEntry({0, 0, -1.0e-7f * static_cast<float>(i), 0.0f});
    bench.pWindow->SetSpecPixels(list);
    ASSERT_EQ(bench.pWindow->GetSpecPointsCount(PROCEDURE_IMAGE_SPECTROSCOPY_GRID), 5u);
    // Sized for three points, repeated twice: six entries, however many pixels there are now.
    auto pX = std::make_unique<float[]>(6);
    auto pY = std::make_unique<float[]>(6);
    EXPECT_EQ(bench.pWindow->GetSpecPointList(pX.get(), pY.get(), 6, 2), 6);
    // Repeats of a point stand next to each other, so the list runs point 0, point 0, point 1,
    // point 1 and so on.
    EXPECT_EQ(pX[0], pX[1]);

    // Point spectroscopy: the tip, unless 153 says otherwise.
    bench.Set(152, 2);
    float xs[4] = {};
    float ys[4] = {};
    EXPECT_EQ(bench.pWindow->GetSpecPointList(xs, ys, 4, 3), 3);
    bench.Set(153, 1);
    EXPECT_EQ(bench.pWindow->GetSpecPointList(xs, ys, 4, 3), 0);
}

// A conversion is twice the magnitude of the source's range. Parameters 123, 124 and 125 belong to
// the X, Y and Z inputs, and one without a usable source holds 20.
TEST(ScanAreaWindowItem, ConversionsFollowConnectionsAndFallBackTo20)
{
    SSawBench bench;
    auto* pDac =
        bench.model.Make<CKzoItem>(DescriptorBuilder(kItemDAC1).InPin(kPinDAC1Input).OutPin(kTestPinOut32).Build());
    pDac->GetInputPinFromType(kPinDAC1Input)->SetRange(10.0);
    CKzoPin* pX = bench.pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn);
    ASSERT_EQ(CKzoItem::ConnectItem(pDac, pDac->GetOutputPinFromType(kTestPinOut32), bench.pWindow, pX), 0);
    EXPECT_DOUBLE_EQ(bench.Get(123), 20.0);
    bench.pWindow->SetConversions(pX, -3.0);
    // Twice the magnitude of -3 gives 6; the sign is dropped. Removing the connection below must
    // bring back 20 and not keep this value.
    EXPECT_DOUBLE_EQ(bench.Get(123), 6.0);
    ASSERT_EQ(CKzoItem::RemoveConnection(pDac, pDac->GetOutputPinFromType(kTestPinOut32), bench.pWindow, pX), 0);
    EXPECT_DOUBLE_EQ(bench.Get(123), 20.0);

    // A sweep gives its own parameter by the pin; another pin changes nothing.
    auto* pSweep = bench.model.Make<C2DSweepItem>(DescriptorBuilder(kItem2DSweep)
                                                      .Param(104, L"XRange", KYV_R8, 1, 4.0)
                                                      .Range(-10.0, 10.0)
                                                      .Param(105, L"YRange", KYV_R8, 1, 5.0)
                                                      .Range(-10.0, 10.0)
                                                      .OutPin(kPin2DSweepFirstAxisOut)
                                                      .OutPin(kPin2DSweepSecondAxisOut)
                                                      .OutPin(kTestPinOut372)
                                                      .Build());
    CKzoPin* pY = bench.pWindow->GetInputPinFromType(kPinScanAreaWindowYPositionIn);
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pSweep->GetOutputPinFromType(kPin2DSweepSecondAxisOut), bench.pWindow, pY),
              0);
    // The second axis output selects the sweep's parameter 105, and 2 * 5.0 gives 10. Had the
    // first axis been used by mistake, the 4.0 in 104 would give 8.
    EXPECT_DOUBLE_EQ(bench.Get(124), 10.0);
    CKzoPin* pZ = bench.pWindow->GetInputPinFromType(kPinScanAreaWindowZChannelIn);
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pSweep->GetOutputPinFromType(kTestPinOut372), bench.pWindow, pZ), 0);
    // This output pin is neither of the two axis outputs, so no sweep parameter applies and the Z
    // conversion stays at 20.
    EXPECT_DOUBLE_EQ(bench.Get(125), 20.0);
}

// Each of the eight calls sends one code, and the list compares them in call order. The total
// drift notification carries the first argument as its value and the window itself as sender,
// while the reset carries no sender at all.
TEST(ScanAreaWindowItem, NotificationsCarryTheirValues)
{
    SSawBench bench;
    DisplayNotifyRecorder recorder(*bench.pWindow);
    bench.pWindow->OnTotalDriftUpdate(3, 1.0, 2.0);
    bench.pWindow->NotifyDriftSelectionFailed();
    bench.pWindow->ResetDriftValues();
    bench.pWindow->OnDriftRefImageUpdate();
    bench.pWindow->OnDriftUpdate();
    bench.pWindow->RuntimeInit();
    bench.pWindow->OnProcedurePause();
    bench.pWindow->RuntimeFinalize();
    EXPECT_EQ(recorder.Codes(), (std::vector<int>{1064, 1060, 1061, 1069, 1063, 1019, 1034, 1020}));
    const auto total = recorder.Last(KZO_NOTIFY_TOTAL_DRIFT);
    ASSERT_TRUE(total.has_value());
    EXPECT_EQ(total->nValue, 3);
    EXPECT_EQ(total->sender, KZO_SENDER_SELF);
    EXPECT_FALSE(recorder.Last(KZO_NOTIFY_DRIFT_RESET)->sender.has_value());
}

// Execute without an input pin puts the current geometry on the settings output as custom data of
// a signal. The resolution of 256 is never set here and comes from the descriptor's default.
TEST(ScanAreaWindowItem, PublishesTheGeometryOnItsOutput)
{
    SSawBench bench;
    bench.Set(100, 4.0e-7);
    bench.Set(104, 30.0);
    bench.pWindow->Execute(nullptr, 10001, nullptr);
    const SSignalPtr pSignal = bench.pWindow->GetOutputPinFromType(kPinScanAreaWindowScanAreaSettingsOut)->GetData();
    ASSERT_TRUE(pSignal);
    auto* pCustom = dynamic_cast<CSignalScanAreaSettings*>(pSignal->m_Data.GetCustomData());
    ASSERT_NE(pCustom, nullptr);
    EXPECT_FLOAT_EQ(pCustom->GetScanAreaSettings().m_fXOffset, 4.0e-7f);
    EXPECT_FLOAT_EQ(pCustom->GetScanAreaSettings().m_fRotation, 30.0f);
    EXPECT_EQ(pCustom->GetScanAreaSettings().m_nXResolution, 256);
}

namespace {

// Writes one item to XML in memory, inside a root tag, and returns the text for SawRead.
std::wstring SawWrite(CKzoItem& item)
{
    FakeIHLFile file;
    file.CreateWriter();
    CTXmlWriter* pWriter = file.GetWriter();
    pWriter->Open();
    pWriter->Tag(L"Item");
    item.Write(file);
    pWriter->EndTag();
    return pWriter->GetXml();
}

// Reads an item back from such text as if it came from a file of version nVersion, which is set
// before Read so that version-dependent steps can see it. The text is passed by value because Open
// gets a pointer to writable characters, and this copy can be changed freely.
void SawRead(CKzoItem& item, std::wstring xml, int32_t nVersion)
{
    FakeIHLFile file;
    file.SetVersion(nVersion);
    file.SetFlag(1);
    file.CreateReader();
    CTXmlReader* pReader = file.GetReader();
    ASSERT_TRUE(pReader->Open(xml.data()));
    ASSERT_TRUE(pReader->SetFirstChild());
    // Nodes that are not elements are skipped, so Read starts on an element. When no further node
    // exists, the assertion ends the helper instead of looping on.
    while (pReader->GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_TRUE(pReader->Next());
    item.Read(file);
}

}  // namespace

// Version 2002 copies the procedure type from 152 into 177, giving 3, while 2003 leaves 177 at its
// default of 0. The same text is read both times, so the version number alone makes the
// difference.
TEST(ScanAreaWindowItem, OldFilesFillTheSecondProcedureType)
{
    // A file of an older program: no parameter 177 at all.
    CTestModel model;
    // This descriptor has no parameter 177, so the written text has no entry for it, and the value
    // seen after reading must come from the reading window.
    auto* pOld = model.Make<CScanAreaWindowItem>(
        DescriptorBuilder(kItemScanAreaWindow).GeneralProperties().Param(152, L"Procedure", KYV_I4, 1, int32_t{3}).Range(int32_t{0}, int32_t{10}).Build());
    const std::wstring xml = SawWrite(*pOld);
    for (const auto& [nVersion, nExpected] : {std::pair<int32_t, double>{2002, 3.0}, {2003, 0.0}}) {
        SCOPED_TRACE(nVersion);
        SSawBench bench;
        SawRead(*bench.pWindow, xml, nVersion);
        EXPECT_EQ(bench.Get(152), 3.0);
        EXPECT_EQ(bench.Get(177), nExpected);
    }
}

// Hardware read-backs of these derived parameters report success but leave the value at 0. For
// history, 100, 104 and 183 are refused outright, and 103 and 152 get the answer of the base
// class.
TEST(ScanAreaWindowItem, ReadBacksAndHistoryLeaveTheDerivedValuesAlone)
{
    SSawBench bench;
    for (int32_t nID : {116, 121, 127, 137, 154, 164, 169}) {
        CKzoParam param;
        ASSERT_TRUE(bench.pWindow->GetProperty(nID, param));
        EXPECT_TRUE(bench.pWindow->SetPropertyFromHW(param, L"1.5")) << nID;
        EXPECT_EQ(bench.Get(nID), 0.0) << nID;
    }
    const std::pair<int32_t, bool> history[] = {{100, false}, {104, false}, {183, false}, {103, true}, {152, true}};
    for (const auto& [nID, bRecorded] : history) {
        CKzoParam param;
        ASSERT_TRUE(bench.pWindow->GetProperty(nID, param));
        if (!bRecorded)
            EXPECT_FALSE(bench.pWindow->RecordHistoryOnParamChange(param, true)) << nID;
        else
            EXPECT_EQ(bench.pWindow->RecordHistoryOnParamChange(param, true),
                      bench.pWindow->CDisplayPrimitive::RecordHistoryOnParamChange(param, true))
                << nID;
    }
}

// The sender decides how far a change travels: to listeners as a notification, or on to the
// embedded settings item.
TEST(ScanAreaWindowItem, OwnChangesOfSomeParametersReachTheWindowAndTheSettingsItem)
{
    SSawBench bench;
    DisplayNotifyRecorder recorder(*bench.pWindow);
    // Bookkeeping changes carry no change notification of their own; 144 is announced anyway.
    bench.Set(144, 6, KZO_SENDER_EXCITE);
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_PROPERTY_CHANGED), 1u);
    const auto announced = recorder.Last(KZO_NOTIFY_PROPERTY_CHANGED);
    ASSERT_TRUE(announced.has_value());
    // A property notification carries the parameter ID in its pointer field. The mode notification
    // below differs: its value is the ID 178 and its pointer field holds the new mode.
    EXPECT_EQ(announced->pData, reinterpret_cast<void*>(144));

    bench.Set(178, 2);
    const auto mode = recorder.Last(KZO_NOTIFY_MPI_MODE);
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(mode->nValue, 178);
    EXPECT_EQ(mode->pData, reinterpret_cast<void*>(2));
    recorder.Clear();
    bench.Set(178, 1, KZO_SENDER_CONTROLLER);
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_MPI_MODE), 0u);

    auto pScan = std::make_unique<CScanSettingsItem>(
        11, DescriptorBuilder(kItemScanSettings).Param(105, L"Acquisition Mode", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1}).Build().get());
    pScan->Create(-1, nullptr);
    CScanSettingsItem* pScanRaw = pScan.get();
    bench.pWindow->AddEmbeddedItem(std::move(pScan));
    // With the default sender the acquisition mode stays within the window, so parameter 105 of
    // the settings item must still be 0.
    bench.Set(170, 1);   // the window's own change only
    CKzoParam param;
    ASSERT_TRUE(pScanRaw->GetProperty(105, param));
    EXPECT_EQ(param.m_vtValue.GetValue<int32_t>(), 0);
    // Going back to 0 makes the next write a real change; writing 1 over 1 could be taken as no
    // change and would prove nothing about forwarding.
    bench.Set(170, 0);
    bench.Set(170, 1, KZO_SENDER_EXCITE);
    ASSERT_TRUE(pScanRaw->GetProperty(105, param));
    EXPECT_EQ(param.m_vtValue.GetValue<int32_t>(), 1);

    // Activating parameter 150 takes the resolutions from the settings item.
    auto* pExcite = bench.model.Make<CExcite>(DescriptorBuilder(kItemActivate).Build());
    pExcite->SetHWItem(bench.pWindow);
    CKzoParam activation;
    ASSERT_TRUE(bench.pWindow->GetProperty(150, activation));
    ASSERT_TRUE(pExcite->SetHWProperty(150, activation, nullptr, -1));
    // 77 is a marker that the activation has to overwrite with the settings item's X resolution.
    // Parameter 168 then follows as the last pixel index, one less than the resolution.
    bench.Set(108, 77);
    bench.pWindow->OnActivateHardware(pExcite);
    int32_t nX = 0;
    int32_t nY = 0;
    pScanRaw->GetXYResolutions(true, nX, nY);
    EXPECT_EQ(bench.Get(108), nX);
    EXPECT_EQ(bench.Get(168), nX - 1.0);
}

// The window finds the controller in two hops, from its Z input to the scan processor and from
// that item's input to the controller. Until both connections exist there is no controller to
// return.
TEST(ScanAreaWindowItem, MiniScanSetpointFollowsTheFeedbackBehindTheScanProcessor)
{
    SSawBench bench;
    auto* pProc = bench.model.Make<CScanProcessor>(
        DescriptorBuilder(kItemScanProcessor).InPin(kPinScanProcessorInput655).OutPin(kPinScanProcessorZOut).Build());
    auto* pZPI = bench.model.Make<CKzoItem>(DescriptorBuilder(kItemZPIController)
                                                .Param(100, L"Setpoint", KYV_COMPOSITE, 0)
                                                .SubParam(200, L"Value", KYV_R8, 1, 0.0)
                                                .OutPin(kPinZPIControllerOutput)
                                                .Build());
    {
        CKzoParam setpoint;
        // The setpoint is composite: value 200 lies under parameter 100, so both the read and the
        // write have to name 100 as parent.
        ASSERT_TRUE(pZPI->GetProperty(200, setpoint, 100));
        setpoint.m_strUnit = L"A";
        // Limits of different size make a swapped or mirrored range show up in the checks at the
        // end.
        setpoint.m_vtMin = KYVVARIANT(-2.0e-9);
        setpoint.m_vtMax = KYVVARIANT(3.0e-9);
        ASSERT_TRUE(pZPI->SetProperty(200, setpoint, nullptr, false, 100));
    }
    EXPECT_EQ(bench.pWindow->GetConnectedZPIItem(), nullptr);
    ASSERT_EQ(CKzoItem::ConnectItem(pProc, pProc->GetOutputPinFromType(kPinScanProcessorZOut), bench.pWindow,
                                    bench.pWindow->GetInputPinFromType(kPinScanAreaWindowZChannelIn)),
              0);
    ASSERT_EQ(CKzoItem::ConnectItem(pZPI, pZPI->GetOutputPinFromType(kPinZPIControllerOutput), pProc,
                                    pProc->GetInputPinFromType(kPinScanProcessorInput655)),
              0);
    EXPECT_EQ(bench.pWindow->GetConnectedZPIItem(), pZPI);
    bench.pWindow->UpdateMiniScanSetpoint(nullptr);
    CKzoParam target;
    ASSERT_TRUE(bench.pWindow->GetProperty(204, target));
    EXPECT_EQ(target.m_strUnit, L"A");
    EXPECT_DOUBLE_EQ(target.m_vtMin.GetValue<double>(), -2.0e-9);
    EXPECT_DOUBLE_EQ(target.m_vtMax.GetValue<double>(), 3.0e-9);
}

// For a line the total in the spec list sets the number of points, and they are spread evenly from
// pixel 0 to the far edge on the centre row. A total of 0 gives no points.
TEST(ScanAreaWindowItem, LinePointsSpreadAcrossTheLineProcedure)
{
    SSawBench bench;
    bench.Set(152, 5);
    bench.Set(180, 1.0e-6);
    bench.Set(108, 512);
    bench.Set(109, 8);
    bench.Set(185, 1);
    // Index 1 in parameter 185 stands for 4 points, before any list is set. The list set next
    // holds 3, and that is the number the point list follows.
    EXPECT_EQ(bench.pWindow->GetSpecPointsCount(PROCEDURE_LINE_SPECTROSCOPY), 4u);
    tagsLithList list;
    list.nTotal = 3;
    bench.pWindow->SetSpecList(list);
    float xs[8] = {};
    float ys[8] = {};
    ASSERT_EQ(bench.pWindow->GetSpecPointList(xs, ys, 8, 1), 3);
    // Pixel 0, the middle and the far end of the line, all on its centre row.
    EXPECT_FLOAT_EQ(xs[0], bench.pWindow->PixelToPhys(0.0f, 4.0f, 0));
    // Three points leave two gaps of 512 / 2 = 256 pixels. The last one lies at 512, the outer
    // edge of the area and one past the last pixel index 511, and the centre row is 8 / 2 = 4.
    EXPECT_FLOAT_EQ(xs[1], bench.pWindow->PixelToPhys(256.0f, 4.0f, 0));
    EXPECT_FLOAT_EQ(xs[2], bench.pWindow->PixelToPhys(512.0f, 4.0f, 0));
    EXPECT_FLOAT_EQ(ys[2], bench.pWindow->PixelToPhys(512.0f, 4.0f, 1));
    list.nTotal = 0;
    bench.pWindow->SetSpecList(list);
    EXPECT_EQ(bench.pWindow->GetSpecPointList(xs, ys, 8, 1), 0);
}

namespace {

// Gives each test its own module folder and a hardware configuration that is not loaded yet. The
// configuration is a singleton, so it is dropped before and after the test; otherwise content read
// from one conf.xml would be used with another.
class ScanAreaWindowSaveItem : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        CHWConfigurationFile::Destroy();
    }
    void TearDown() override
    {
        CHWConfigurationFile::Destroy();
        ModuleFolderTest::TearDown();
    }
    // Makes a save item with line-by-line saving off and an interval of 4, so that a change made
    // by the window on embedding can be told from the defaults.
    std::unique_ptr<CMeasureSaveWZ4> MakeSaveItem()
    {
        auto pSave = std::make_unique<CMeasureSaveWZ4>(
            21, DescriptorBuilder(kItemMeasureSaveWZ4)
                    .Param(106, L"Line by Line", KYV_BOOL, 2, false)
                    .Param(108, L"Line Interval", KYV_I4, 1, int32_t{4}).Range(int32_t{1}, int32_t{100})
                    .Build()
                    .get());
        pSave->Create(-1, nullptr);
        return pSave;
    }
};

}  // namespace

// Embedding a save item applies the configured default: with TRUE line-by-line saving is switched
// on and the interval drops from 4 to 1, with FALSE both keep their values.
TEST_F(ScanAreaWindowSaveItem, LineByLineSavingFollowsTheHardwareConfiguration)
{
    for (const bool bDefault : {true, false}) {
        SCOPED_TRACE(bDefault);
        // The second pass writes a different conf.xml, which is picked up only if the
        // configuration held from the first pass is gone. The file must be in place before the
        // save item is embedded.
        CHWConfigurationFile::Destroy();
        kzo_test::WriteBytes(Module() / "conf.xml",
                             std::string("<?xml version=\"1.0\"?>\n<Lumo><Settings><Hardware><Connections/><Items>"
                                         "<ScanAreaWindow DefaultToLineByLineOmbrix=\"") +
                                 (bDefault ? "TRUE" : "FALSE") + "\"/></Items></Hardware></Settings></Lumo>");
        SSawBench bench;
        auto pSave = MakeSaveItem();
        CMeasureSaveWZ4* pRaw = pSave.get();
        bench.pWindow->AddEmbeddedItem(std::move(pSave));
        ASSERT_EQ(bench.pWindow->GetScanSaveItem(), pRaw);
        EXPECT_EQ(pRaw->GetHolderItem(), bench.pWindow);
        CKzoParam param;
        ASSERT_TRUE(pRaw->GetProperty(106, param));
        EXPECT_EQ(param.m_vtValue.GetValue<bool>(), bDefault);
        ASSERT_TRUE(pRaw->GetProperty(108, param));
        EXPECT_EQ(param.m_vtValue.GetValue<int32_t>(), bDefault ? 1 : 4);

        // A second save item takes the place of the first, which leaves the embedded list.
        auto pNext = MakeSaveItem();
        CMeasureSaveWZ4* pNextRaw = pNext.get();
        bench.pWindow->AddEmbeddedItem(std::move(pNext));
        EXPECT_EQ(bench.pWindow->GetScanSaveItem(), pNextRaw);
        for (CKzoItem* pEmbedded : bench.pWindow->EmbeddedItems())
            EXPECT_NE(pEmbedded, static_cast<CKzoItem*>(pRaw));
        CScanAreaWindowItem copy(*bench.pWindow);
        EXPECT_EQ(copy.GetScanSaveItem(), nullptr);
    }
}
