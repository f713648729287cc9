#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "kzo/items/ConvertTo2DPage.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/PageConverterFixture.h"
#include "kzo/tests/PageEventOrder.h"
#include "qmvfileformat/ImagePage.h"

namespace {

// Records the page events, the progress the page signal carries at each line event and a copy
// of every completed page's pixels.
class C2DPageSink : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    void Execute(CKzoPin* pPin, int nValue, void*) override
    {
        m_events.push_back(nValue);
        m_order.See(pPin, nValue);
        const SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
        auto* pPageSignal = pSignal ? dynamic_cast<CSignalKyvPage*>(pSignal->m_Data.GetCustomData()) : nullptr;
        auto* pPage = pPageSignal != nullptr ? dynamic_cast<CImageDataPage*>(pPageSignal->GetPage()) : nullptr;
        if (pPage == nullptr)
            return;
        if (nValue == KZO_PAGE_LINE_COMPLETE)
            m_progress.push_back({pPageSignal->m_nCompletedCount, pPageSignal->m_nProgressCount});
        if (nValue == KZO_PAGE_COMPLETE) {
            const int32_t* pData = pPage->GetPageData();
            m_completed.emplace_back(pData, pData + pPage->GetPageDataHeld());
        }
    }
    int Count(int nEvent) const { return static_cast<int>(std::count(m_events.begin(), m_events.end(), nEvent)); }

    std::vector<int> m_events;
    std::vector<std::pair<int32_t, int32_t>> m_progress;
    std::vector<std::vector<int32_t>> m_completed;
    CPageEventOrder m_order;
};

class ConvertTo2DPageTest : public PageConverterFixture<CConvertTo2DPage, C2DPageSink> {
protected:
    void SetUp() override
    {
        ResetInterface();
        Start(DescriptorBuilder(kItemConvertTo2DPage)
                  .InPin(kPinConvertTo2DPageSettingsIn, L"Settings")
                  .InPin(kPinConvertTo2DPageXIn, L"X")
                  .InPin(kPinConvertTo2DPageYIn, L"Y")
                  .InPin(kPinConvertTo2DPageDataIn, L"Data")
                  .OutPin(kPinConvertTo2DPagePageOut, L"Page")
                  .Build(),
              kPinConvertTo2DPagePageOut, kTestKindD);
    }
    void Settings(int32_t nPoints, int32_t nLines)
    {
        tagDalvexImageSettings settings;
        settings.m_nPointsPerLine = nPoints;
        settings.m_nLines = nLines;
        auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
        pSignal->m_Data.SetCustomData(std::make_unique<CSignalScanSettings>(settings));
        Send(347, pSignal);
    }
    void Send(EKzoPinType ePin, SSignalPtr pSignal)
    {
        CKzoPin* pIn = m_pConverter->GetInputPinFromType(ePin);
        pIn->SetData(std::move(pSignal));
        m_pConverter->Execute(pIn, 0, nullptr);
    }
    void Block(EKzoPinType ePin, const std::vector<int32_t>& values)
    {
        Send(ePin, std::make_shared<tagSSignal>(100, static_cast<uint32_t>(values.size()), SIGNAL_DATA_INT32,
                                                values.data(), 1.0f, L"V", L"Ch"));
    }
    // One set as the controller delivers it: the value block first.
    void Set(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys, const std::vector<int32_t>& vs)
    {
        Block(353, vs);
        Block(349, xs);
        Block(351, ys);
    }
    const int32_t* Pixels() const
    {
        CImageDataPage* pPage = m_pConverter->GetCurrentPage();
        return pPage != nullptr ? pPage->GetPageData() : nullptr;
    }
};

}  // namespace

TEST_F(ConvertTo2DPageTest, RawPositionsAddressPixelsWithBothAxesReversed)
{
    Settings(256, 256);
    m_pConverter->OnProcedureStart();
    struct Case { int32_t nX, nY, nCol, nRow, nIndex; };
    const Case cases[] = {
        // 255 / 1048575 x 524288 + 0.5 = 128.0001
        {0, 0, 128, 128, 32639},
        {INT_MAX, 0, 255, 128, 256 * 127 + 0},
        {INT_MIN, 0, 0, 128, 256 * 127 + 255},
        {0, INT_MAX, 128, 255, 0 * 256 + 127},
        {0, INT_MIN, 128, 0, 255 * 256 + 127},
        {INT_MIN, INT_MIN, 0, 0, 256 * 256 - 1},
        // Only the top 20 bits count.
        {0xFFF, 0, 128, 128, 32639},
    };
    std::vector<int32_t> xs, ys, vs;
    for (const Case& c : cases) {
        EXPECT_EQ(CConvertTo2DPage::Map(c.nX, 255), c.nCol) << c.nX;
        EXPECT_EQ(CConvertTo2DPage::Map(c.nY, 255), c.nRow) << c.nY;
        xs.push_back(c.nX);
        ys.push_back(c.nY);
        vs.push_back(static_cast<int32_t>(vs.size()) + 1000);
    }
    Set(xs, ys, vs);
    ASSERT_NE(Pixels(), nullptr);
    // The first case's pixel is addressed again by the last; the others separate them, so the
    // later sample wins there.
    for (size_t i = 1; i + 1 < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Pixels()[cases[i].nIndex], vs[i]);
    }
    EXPECT_EQ(Pixels()[32639], vs.back());
    EXPECT_EQ(m_pConverter->GetLastPixel(), 32639);
}

TEST_F(ConvertTo2DPageTest, ConsecutiveSamplesInOnePixelKeepTheFirst)
{
    Settings(4, 4);
    m_pConverter->OnProcedureStart();
    Set({0, 0, INT_MAX, 0}, {0, 0, 0, 0}, {7, 8, 9, 10});
    // Map (0, 3) = 2 for both axes: stored at 4 x 1 + 1.
    EXPECT_EQ(Pixels()[5], 10);
    EXPECT_EQ(Pixels()[4], 9);
    // The next set starting in the last pixel written keeps the value there.
    Set({0}, {0}, {11});
    EXPECT_EQ(Pixels()[5], 10);
    EXPECT_EQ(m_pSink->Count(KZO_PAGE_LINE_COMPLETE), 1);
}

TEST_F(ConvertTo2DPageTest, ASetIsWrittenOnlyWhenAllThreeBlocksHaveArrived)
{
    Settings(256, 256);
    m_pConverter->OnProcedureStart();
    Block(kPinConvertTo2DPageDataIn, {1});
    ASSERT_NE(Pixels(), nullptr);
    Block(kPinConvertTo2DPageXIn, {0});
    EXPECT_EQ(Pixels()[32639], 0);
    EXPECT_EQ(m_pConverter->GetArrived(), CConvertTo2DPage::kArrivedValue | CConvertTo2DPage::kArrivedX);
    // Of two value blocks before the positions, the one the pin then holds is written.
    Block(kPinConvertTo2DPageDataIn, {2});
    Block(kPinConvertTo2DPageYIn, {0});
    EXPECT_EQ(Pixels()[32639], 2);
    EXPECT_EQ(m_pConverter->GetArrived(), 0);
    // Positions alone complete no set.
    Block(kPinConvertTo2DPageXIn, {INT_MIN});
    Block(kPinConvertTo2DPageYIn, {INT_MIN});
    EXPECT_EQ(Pixels()[256 * 256 - 1], 0);
    Block(kPinConvertTo2DPageDataIn, {3});
    EXPECT_EQ(Pixels()[256 * 256 - 1], 3);
}

TEST_F(ConvertTo2DPageTest, APageIsCreatedFilledLineByLineAndCompletedAfterTheStop)
{
    Settings(8, 4);
    // No procedure runs: blocks are not written and open no page.
    Set({0}, {0}, {1});
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
    EXPECT_TRUE(m_pSink->m_events.empty());

    m_pConverter->OnProcedureStart();
    Set({0}, {0}, {1});
    CImageDataPage* pPage = m_pConverter->GetCurrentPage();
    ASSERT_NE(pPage, nullptr);
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    EXPECT_EQ(rc.width, 8);
    EXPECT_EQ(rc.height, 4);
    EXPECT_EQ(pPage->GetPageDataSize(), 8u * 4u * 4u);
    EXPECT_EQ(pPage->GetScanLineCount(), 4);
    EXPECT_EQ(pPage->m_sPage.nScan, KZO_SCAN_X_FORWARD);
    EXPECT_EQ(m_pConverter->GetTimePerPoint(), 1.0f);
    // A set that writes nothing new sends no line event.
    Set({0}, {0}, {2});
    Set({INT_MAX}, {INT_MAX}, {3});
    EXPECT_EQ(m_pSink->m_events, (std::vector<int>{KZO_PAGE_CREATED, KZO_PAGE_LINE_COMPLETE, KZO_PAGE_LINE_COMPLETE}));
    EXPECT_EQ(m_pSink->m_progress.back(), (std::pair<int32_t, int32_t>{8, 3}));

    m_pConverter->OnProcedureStop();
    Block(kPinConvertTo2DPageXIn, {0});
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
    Block(kPinConvertTo2DPageXIn, {0});
    EXPECT_EQ(m_pSink->m_events, (std::vector<int>{KZO_PAGE_CREATED, KZO_PAGE_LINE_COMPLETE, KZO_PAGE_LINE_COMPLETE,
                                                   KZO_PAGE_COMPLETE, KZO_PAGE_SAVE}));
    ASSERT_EQ(m_pSink->m_completed.size(), 1u);
    // Map (0, 7) = 4, Map (0, 3) = 2: stored at 8 x 1 + 3; the top corner at 0.
    EXPECT_EQ(m_pSink->m_completed[0][8 * 1 + 3], 1);
    EXPECT_EQ(m_pSink->m_completed[0][0], 3);
}

TEST_F(ConvertTo2DPageTest, NewSettingsCompleteTheOpenPageAndOpenOneOfTheNewSize)
{
    Settings(8, 4);
    m_pConverter->OnProcedureStart();
    Set({0}, {0}, {1});
    CImageDataPage* pFirst = m_pConverter->GetCurrentPage();
    Settings(8, 4);
    Set({0}, {INT_MAX}, {2});
    EXPECT_EQ(m_pConverter->GetCurrentPage(), pFirst);
    EXPECT_EQ(m_pConverter->GetLastPixel(), 3);
    Settings(16, 2);
    Block(kPinConvertTo2DPageDataIn, {3});
    ASSERT_EQ(m_pSink->m_completed.size(), 1u);
    ASSERT_NE(m_pConverter->GetCurrentPage(), nullptr);
    EXPECT_EQ(m_pConverter->GetPointsPerLine(), 16);
    EXPECT_EQ(m_pConverter->GetLines(), 2);
    EXPECT_EQ(m_pSink->Count(KZO_PAGE_CREATED), 2);
    // The new page's first sample lands where the old page's last one did, and is written.
    Block(kPinConvertTo2DPageXIn, {300000 << 12});
    Block(kPinConvertTo2DPageYIn, {0});
    EXPECT_EQ(Pixels()[3], 3);
}

TEST_F(ConvertTo2DPageTest, SettingsWithoutPointsOrLinesGiveNoPageAndNoWrite)
{
    struct Case { int32_t nPoints, nLines; };
    const Case cases[] = {{0, 256}, {256, 0}, {0, 0}, {-1, 4}, {4, -3}, {INT_MAX, INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nPoints << " x " << c.nLines);
        Settings(c.nPoints, c.nLines);
        m_pConverter->OnProcedureStart();
        Set({0, INT_MAX, INT_MIN}, {0, INT_MIN, INT_MAX}, {1, 2, 3});
        EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
        EXPECT_TRUE(m_pSink->m_events.empty());
        m_pConverter->OnProcedureStop();
    }
    // A page open when the settings lose their lines is completed, and no other opens.
    Settings(4, 4);
    m_pConverter->OnProcedureStart();
    Set({0}, {0}, {1});
    Settings(4, 0);
    Set({0}, {0}, {2});
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
    EXPECT_EQ(m_pSink->m_events, (std::vector<int>{KZO_PAGE_CREATED, KZO_PAGE_LINE_COMPLETE, KZO_PAGE_COMPLETE,
                                                   KZO_PAGE_SAVE}));
}

TEST_F(ConvertTo2DPageTest, BlocksOfUnequalLengthWriteOnlyTheInstantsAllThreeHold)
{
    struct Case { size_t nX, nY, nV; };
    const Case cases[] = {{3, 1, 2}, {1, 3, 2}, {2, 2, 0}, {3, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nX << " " << c.nY << " " << c.nV);
        Settings(4, 4);
        m_pConverter->OnProcedureStart();
        // Every instant addresses a pixel of its own, from column 0 of row 0 on.
        const std::vector<int32_t> positions = {INT_MIN, 0, INT_MAX};
        const std::vector<int32_t> xs(positions.begin(), positions.begin() + static_cast<long>(c.nX));
        const std::vector<int32_t> ys(positions.begin(), positions.begin() + static_cast<long>(c.nY));
        const std::vector<int32_t> vs(c.nV, 5);
        Set(xs, ys, vs);
        const size_t nWritten = std::min({c.nX, c.nY, c.nV});
        ASSERT_NE(Pixels(), nullptr);
        EXPECT_EQ(static_cast<size_t>(std::count(Pixels(), Pixels() + 16, 5)), nWritten);
        m_pConverter->OnProcedureStop();
        Block(kPinConvertTo2DPageXIn, {0});
    }
}

TEST_F(ConvertTo2DPageTest, BlocksOfAnotherSampleTypeAreIgnored)
{
    Settings(4, 4);
    m_pConverter->OnProcedureStart();
    const std::vector<float> floats = {0.0f};
    Block(kPinConvertTo2DPageDataIn, {1});
    Block(kPinConvertTo2DPageXIn, {0});
    Send(351, std::make_shared<tagSSignal>(100, 1, SIGNAL_DATA_FLOAT, floats.data(), 1.0f, L"V", L"Ch"));
    ASSERT_NE(Pixels(), nullptr);
    EXPECT_EQ(std::count(Pixels(), Pixels() + 16, 1), 0);
    EXPECT_EQ(m_pConverter->GetLastPixel(), -1);
}

TEST_F(ConvertTo2DPageTest, AProcedureStartForgetsHalfASetAndTheLastPixel)
{
    Settings(4, 4);
    m_pConverter->OnProcedureStart();
    Set({0}, {0}, {1});
    m_pConverter->OnProcedureStop();
    Block(kPinConvertTo2DPageXIn, {0});
    m_pConverter->OnProcedureStart();
    Block(kPinConvertTo2DPageDataIn, {2});
    Block(kPinConvertTo2DPageXIn, {0});
    m_pConverter->OnProcedureStart();
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
    // The Y block alone completes no set.
    Block(kPinConvertTo2DPageYIn, {0});
    EXPECT_EQ(m_pConverter->GetArrived(), CConvertTo2DPage::kArrivedY);
    // The same pixel as the last one of the earlier run is written on the new page.
    Set({0}, {0}, {3});
    ASSERT_NE(Pixels(), nullptr);
    EXPECT_EQ(Pixels()[5], 3);
}

TEST_F(ConvertTo2DPageTest, ACopySharesTheOpenPage)
{
    Settings(4, 4);
    m_pConverter->OnProcedureStart();
    Set({0}, {0}, {1});
    std::optional<CConvertTo2DPage> copy(*m_pConverter);
    EXPECT_EQ(copy->GetCurrentPage(), m_pConverter->GetCurrentPage());
    CConvertTo2DPage assigned;
    assigned = *copy;
    copy.reset();
    EXPECT_EQ(assigned.GetCurrentPage(), m_pConverter->GetCurrentPage());
    EXPECT_EQ(Pixels()[5], 1);
}

TEST_F(ConvertTo2DPageTest, TheRunTimeEndCompletesAPageNoBlockClosedAfterTheStop)
{
    Settings(4, 4);
    m_pConverter->OnProcedureStart();
    Set({0}, {0}, {1});
    // The hardware stops with the procedure: no block arrives after the stop.
    m_pConverter->OnProcedureStop();
    m_pConverter->RuntimeFinalize();
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
    ASSERT_EQ(m_pSink->m_completed.size(), 1u);
    EXPECT_EQ(m_pSink->m_completed[0][5], 1);
    EXPECT_EQ(m_pSink->Count(KZO_PAGE_SAVE), 1);

    // The next run neither completes it again nor drops another.
    m_pConverter->RuntimeInit();
    m_pConverter->OnProcedureStart();
    EXPECT_EQ(m_pSink->Count(KZO_PAGE_COMPLETE), 1);
}

// The data path writes sets at full speed while the procedure thread stops, starts and resizes the
// scan: every set is one whole update of the page and the sink sees each page's events in order
// (the ThreadSanitizer build sees any race left).
TEST_F(ConvertTo2DPageTest, AConverterFedAtFullSpeedWhileAProcedureStopsStartsAndResizesIt)
{
    Settings(4, 4);
    m_pConverter->OnProcedureStart();
    const std::vector<int32_t> xs{INT_MIN, 0, INT_MAX};
    const std::vector<int32_t> ys{0, INT_MAX, INT_MIN};
    const std::vector<int32_t> vs{1, 2, 3};
    std::atomic<bool> bFeeding{true};
    std::atomic<int> nSets{0};
    std::atomic<int> nCycles{0};
    auto feeder = std::async(std::launch::async, [&] {
        for (int i = 0; i < 2000 || nCycles.load() < 20; ++i) {
            Set(xs, ys, vs);
            ++nSets;
        }
        bFeeding = false;
    });
    do {
        m_pConverter->OnProcedureStop();
        Settings(nCycles.load() % 2 == 0 ? 4 : 8, 4);
        EXPECT_LE(m_pConverter->GetLastPixel(), 31);
        m_pConverter->OnProcedureStart();
        // A few sets go in while the run is on.
        const int nStart = nSets.load();
        while (bFeeding.load() && nSets.load() < nStart + 3)
            std::this_thread::yield();
        ++nCycles;
    } while (bFeeding.load());
    ASSERT_EQ(feeder.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    feeder.get();
    m_pConverter->OnProcedureStop();
    m_pConverter->RuntimeFinalize();
    EXPECT_EQ(m_pConverter->GetCurrentPage(), nullptr);
    EXPECT_GT(m_pSink->m_order.m_nEvents, 0);
    EXPECT_EQ(m_pSink->m_order.m_nFaults, 0);
}
