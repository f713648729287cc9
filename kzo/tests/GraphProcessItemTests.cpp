/*
 * Exercises the graph processing item from the outside: samples are put on its input pin, the item
 * is executed, and the result is read from its output pin. The helpers cover that path, from
 * building the item with its settings to turning the output buffer into floats. Samples wait
 * inside the item until the block size is reached, so a null result means it is still collecting.
 * The remaining tests check the operations, their units and the DC level table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kzo/items/GraphProcessItem.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"

namespace {

// The defaults ask for no operation and no DC removal. A block size of 0 makes the first signal
// give a result at once, so tests that are not about collecting need a single feed.
struct SGraphSetup {
    int nWindow = 2;
    int nDataMode = 0;
    int nDcMode = 0;
    int nDcLevel = 0;
    double dBlock = 0.0;
};

CGraphProcessItem* MakeGraphItem(CTestModel& model, const SGraphSetup& setup)
{
    auto* pItem = model.Make<CGraphProcessItem>(DescriptorBuilder(kItemGraphProcess, L"Graph Processing")
                                                    .Param(100, L"Window", KYV_I4, 1, int32_t{setup.nWindow})
                                                    .Param(101, L"DataMode", KYV_I4, 1, int32_t{setup.nDataMode})
                                                    .Param(102, L"DCMode", KYV_I4, 1, int32_t{setup.nDcMode})
                                                    .Param(103, L"DCLevel", KYV_I4, 1, int32_t{setup.nDcLevel})
                                                    .Param(104, L"BlockSize", KYV_R8, 1, setup.dBlock)
                                                    .InPin(kPinGraphProcessSignalIn)
                                                    .OutPin(kPinGraphProcessResultOut)
                                                    .Build());
    // Run once after the parameters are in place, so every test starts from an initialised item
    // with nothing pending.
    pItem->RuntimeInit();
    return pItem;
}

// The gain of 0.5 is deliberately not 1, so a test can tell a gain that is passed on from one that
// is multiplied into the samples.
SSignalPtr GraphIntSignal(const std::vector<int32_t>& values, uint64_t ullStamp = 7, std::wstring strUnit = L"V")
{
    auto p = std::make_shared<tagSSignal>(ullStamp, static_cast<uint32_t>(values.size()), SIGNAL_DATA_INT32,
                                          values.data(), 0.5f, std::move(strUnit), L"Topo");
    p->m_fSampleRate = 1000.0f;
    return p;
}

void GraphFeed(CGraphProcessItem& item, const SSignalPtr& pSignal)
{
    CKzoPin* pIn = item.GetInputPinFromType(kPinGraphProcessSignalIn);
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its own
    // checks.
    ASSERT_NE(pIn, nullptr);
    // The data must be on the pin before Execute runs, because Execute is given only the pin and
    // not the signal.
    pIn->SetData(pSignal);
    item.Execute(pIn, 0, nullptr);
}

SSignalPtr GraphResult(const CGraphProcessItem& item)
{
    CKzoPin* pOut = item.GetOutputPinFromType(kPinGraphProcessResultOut);
    return pOut != nullptr ? pOut->GetData() : nullptr;
}

// Reads the buffer as floats without looking at m_eType, so it fits only signals of type
// SIGNAL_DATA_FLOAT. m_nCount is taken as a number of samples, not of bytes.
std::vector<float> GraphValues(const tagSSignal& signal)
{
    std::vector<float> values(signal.m_Data.m_nCount);
    const auto* p = reinterpret_cast<const float*>(signal.m_Data.GetBuffer());
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = p[i];
    return values;
}

}  // namespace

TEST(GraphProcessItem, CollectsBlocksUntilTheBlockSizeAndProcessesAllPendingSamples)
{
    CTestModel model;
    auto* pItem = MakeGraphItem(model, {.dBlock = 1000.0});
    const std::vector<int32_t> block(300, 1);
    // After three blocks 300, 600 and 900 samples are pending, all below 1000, so there is no
    // result yet.
    for (int n = 1; n <= 3; ++n) {
        GraphFeed(*pItem, GraphIntSignal(block, static_cast<uint64_t>(n)));
        EXPECT_EQ(GraphResult(*pItem), nullptr) << n;
        EXPECT_EQ(pItem->GetPendingCount(), 300u * static_cast<uint32_t>(n));
    }
    // The fourth block brings the total to 1200. All of them are processed, not just the first
    // 1000, and none is held back. The stamp 44 is out of sequence so that the result's stamp can
    // be traced to the last block.
    GraphFeed(*pItem, GraphIntSignal(block, 44));
    const SSignalPtr pResult = GraphResult(*pItem);
    ASSERT_NE(pResult, nullptr);
    EXPECT_EQ(pResult->m_Data.m_nCount, 1200u);
    EXPECT_EQ(pResult->m_ullTimeStamp, 44u);
    EXPECT_EQ(pItem->GetPendingCount(), 0u);
}

TEST(GraphProcessItem, WithoutOperationsSendsTheSamplesAsFloatsWithTheSourceUnitGainAndLabel)
{
    CTestModel model;
    auto* pItem = MakeGraphItem(model, {});
    GraphFeed(*pItem, GraphIntSignal({3, -4, 2147483647, 0}, 99));
    const SSignalPtr pResult = GraphResult(*pItem);
    ASSERT_NE(pResult, nullptr);
    EXPECT_EQ(pResult->m_Data.m_eType, SIGNAL_DATA_FLOAT);
    // The samples stay unscaled: 3 remains 3.0 although the gain is 0.5. 2147483647 has no exact
    // float, so both sides of the comparison round to 2147483648.
    EXPECT_EQ(GraphValues(*pResult), (std::vector<float>{3.0f, -4.0f, 2147483647.0f, 0.0f}));
    EXPECT_EQ(pResult->m_Data.m_strUnit, L"V");
    EXPECT_EQ(pResult->m_Data.m_strLabel, L"Topo");
    EXPECT_FLOAT_EQ(pResult->m_Data.m_fGain, 0.5f);
    EXPECT_EQ(pResult->m_ullTimeStamp, 99u);
}

TEST(GraphProcessItem, TakesFloatSignalsAndSkipsTheSamplesOfOtherTypes)
{
    CTestModel model;
    // The block size of 5 is reached only if the skipped bytes count too: 2 floats + 2 bytes + 1
    // integer = 5. The result nevertheless holds just the three samples of the supported types.
    auto* pItem = MakeGraphItem(model, {.dBlock = 5.0});
    const std::vector<float> floats = {1.5f, 2.5f};
    const std::vector<uint8_t> bytes = {9, 9};
    GraphFeed(*pItem, std::make_shared<tagSSignal>(1, 2, SIGNAL_DATA_FLOAT, floats.data(), 1.0f, L"V", L""));
    GraphFeed(*pItem, std::make_shared<tagSSignal>(2, 2, SIGNAL_DATA_UINT8, bytes.data(), 1.0f, L"V", L""));
    GraphFeed(*pItem, GraphIntSignal({7}));
    const SSignalPtr pResult = GraphResult(*pItem);
    ASSERT_NE(pResult, nullptr);
    EXPECT_EQ(GraphValues(*pResult), (std::vector<float>{1.5f, 2.5f, 7.0f}));
}

TEST(GraphProcessItem, UnitsOfTheOperationsArePerSecondAndTimesSecond)
{
    struct Case {
        int nOperation;
        std::wstring strUnit;
        std::wstring strExpected;
        int nResult;
    };
    // The unit is changed in place and the return value tells whether it could be handled.
    // Smoothing and no operation leave it alone and still return 1; an empty unit stays empty and
    // returns 0, so no bare "/s" appears.
    const Case cases[] = {
        {CGraphProcessItem::OP_DERIVATIVE, L"V", L"V/s", 1},
        {CGraphProcessItem::OP_SEC_DERIVATIVE, L"V", L"V/s^2", 1},
        {CGraphProcessItem::OP_INTEGRAL, L"V", L"V.s", 1},
        {CGraphProcessItem::OP_SMOOTH, L"nm", L"nm", 1},
        {CGraphProcessItem::OP_NONE, L"nm", L"nm", 1},
        {CGraphProcessItem::OP_DERIVATIVE, L"", L"", 0},
        {CGraphProcessItem::OP_INTEGRAL, L"", L"", 0},
    };
    for (const auto& c : cases) {
        std::wstring strUnit = c.strUnit;
        EXPECT_EQ(CGraphProcessItem::ModifyUnit(strUnit, c.nOperation), c.nResult) << c.nOperation;
        EXPECT_EQ(strUnit, c.strExpected) << c.nOperation;
    }
}

TEST(GraphProcessItem, ADerivedSignalCarriesTheDerivedUnit)
{
    CTestModel model;
    auto* pItem = MakeGraphItem(model, {.nWindow = 1, .nDataMode = 2});
    std::vector<int32_t> ramp(40);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int32_t>(i);
    GraphFeed(*pItem, GraphIntSignal(ramp));
    const SSignalPtr pResult = GraphResult(*pItem);
    ASSERT_NE(pResult, nullptr);
    EXPECT_EQ(pResult->m_Data.m_strUnit, L"V/s");
    // The result has to be shorter than the 40 input samples; the exact length is left open.
    EXPECT_LT(pResult->m_Data.m_nCount, 40u);
}

TEST(GraphProcessItem, DcLevelIndexSelectsFromTheTableAndIsClampedToIt)
{
    struct Case {
        int nIndex;
        float fLevel;
    };
    // The levels at 0, 4 and 9 fit 5 * (index + 1). Indices past the end take the last entry, so
    // 12 gives 50, and negative ones take the first, so -3 gives 5.
    const Case cases[] = {{0, 5.0f}, {4, 25.0f}, {9, 50.0f}, {12, 50.0f}, {-3, 5.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CGraphProcessItem::GetDcLevel(c.nIndex), c.fLevel) << c.nIndex;
}

TEST(GraphProcessItem, DcRemovalWithAnOutOfTableLevelIndexStillGivesAResult)
{
    CTestModel model;
    // Level index 12 lies past the table and is used as its last entry. Only the sample count is
    // checked, so this covers the clamping on the processing path and not the resulting values.
    auto* pItem = MakeGraphItem(model, {.nDcMode = 3, .nDcLevel = 12});
    std::vector<int32_t> values(64, 10);
    GraphFeed(*pItem, GraphIntSignal(values));
    const SSignalPtr pResult = GraphResult(*pItem);
    ASSERT_NE(pResult, nullptr);
    EXPECT_EQ(pResult->m_Data.m_nCount, 64u);
}

TEST(GraphProcessItem, MeanRemovalTakesTheDcPartAway)
{
    CTestModel model;
    auto* pItem = MakeGraphItem(model, {.nDcMode = 1});
    GraphFeed(*pItem, GraphIntSignal({10, 12, 14, 16}));
    const SSignalPtr pResult = GraphResult(*pItem);
    ASSERT_NE(pResult, nullptr);
    const std::vector<float> values = GraphValues(*pResult);
    ASSERT_EQ(values.size(), 4u);
    // The mean of the four samples is 52 / 4 = 13, so the first becomes 10 - 13 = -3 and the last
    // 16 - 13 = 3.
    EXPECT_NEAR(values[0], -3.0f, 1e-4f);
    EXPECT_NEAR(values[3], 3.0f, 1e-4f);
}

TEST(GraphProcessItem, RuntimeInitDropsPendingSamples)
{
    CTestModel model;
    // A block size above the three samples fed keeps them pending, so there is something for the
    // second RuntimeInit to drop.
    auto* pItem = MakeGraphItem(model, {.dBlock = 10.0});
    GraphFeed(*pItem, GraphIntSignal({1, 2, 3}));
    EXPECT_EQ(pItem->GetPendingCount(), 3u);
    pItem->RuntimeInit();
    EXPECT_EQ(pItem->GetPendingCount(), 0u);
}
