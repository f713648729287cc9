/*
 * Exercises four kinds of graph view: oscilloscope, spectrum, memory-scope trace and memory-scope
 * spectrum. A view may own a processing item from the start, and gets a page converter when
 * SetupPageCreationItems or RuntimeInit builds its chain; data then runs from the processing item
 * through the converter to the view's own input pin. A save item can hang on the converter's page
 * output as a second consumer, and it counts the views that hold it. The tests take items from the
 * palette fixture, drive them with signal blocks and start or stop calls, and read the outcome
 * from pins, parameters and recorded notifications.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "kzo/items/ConvertToFFTPage.h"
#include "kzo/items/ConvertToOscPage.h"
#include "kzo/items/MeasureFFTItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureMemScopeFFTItem.h"
#include "kzo/items/MeasureMemScopeItem.h"
#include "kzo/items/MeasureOscScopeItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/OscilloscopeItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DisplayNotifyRecorder.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

// At 100000 ticks per millisecond this is 10,000,000 ms. Measured from display time 0, the first
// line event of a test therefore lies far beyond the 201 ms that the slowest passing throttle case
// uses, so it passes for that kind too.
constexpr uint64_t kGraphT = 1'000'000'000'000ull;   // far from the display time 0
// One tick is 10 ns, so the 190'000 ticks of the throttle cases are 1.9 ms.
constexpr uint64_t kGraphTicksPerMs = 100000;

// Reads an integer parameter through the property interface. A null item or a failed read gives
// -1, which lies outside the run values 0 and 1 and the size exponents 0 to 14 that the tests
// compare with, so a missing parameter cannot pass for one of those.
int32_t GraphIntParam(CKzoItem* pItem, int32_t nID)
{
    CKzoParam param;
    if (pItem == nullptr || !pItem->GetProperty(nID, param))
        return -1;
    return param.m_vtValue.GetValue<int32_t>();
}

// Builds an int32 block holding the ramp 0, 1, ... nCount-1, stamped with ullStamp. nCount must
// not be negative, because it is cast to size_t for the vector; with 0 the signal gets a null data
// pointer and a count of 0.
SSignalPtr GraphBlock(uint64_t ullStamp, int32_t nCount)
{
    std::vector<int32_t> values(static_cast<size_t>(nCount));
    std::iota(values.begin(), values.end(), 0);
    auto pSignal = std::make_shared<tagSSignal>(ullStamp, static_cast<uint32_t>(nCount), SIGNAL_DATA_INT32,
                                                values.empty() ? nullptr : values.data(), 1.0f, L"V", L"Ch");
    // One sample per millisecond, so a block of 50 values covers 50 ms.
    pSignal->m_fSampleRate = 1000.0f;
    return pSignal;
}

// True when the output of pFrom of type eOut is wired to the input of pTo of type eIn.
bool GraphWired(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
{
    // A missing item or pin counts as not wired, so a test gets a failed expectation instead of a
    // null dereference.
    if (pFrom == nullptr || pTo == nullptr)
        return false;
    CKzoPin* pOut = pFrom->GetOutputPinFromType(eOut);
    CKzoPin* pIn = pTo->GetInputPinFromType(eIn);
    // Both ends must know each other. A link that only one of the two pins still lists, as after a
    // half-done disconnect, gives false.
    return pOut != nullptr && pIn != nullptr && pOut->GetConnectedPin(pTo) == pIn &&
           pIn->GetConnectedPin(pFrom) == pOut;
}

// The delivered palette as the factory's profile, and a fake Yod for the page converters; the
// interface goes after the items.
class MeasureGraphItemTest : public testing::Test {
protected:
    // The interface singleton receives plain addresses of fixture members, so the registrations
    // hold only as long as this fixture lives. A fatal failure here makes gtest skip the test
    // body, which keeps the tests from running on a palette that did not load.
    void SetUp() override
    {
        ASSERT_TRUE(m_palette.Loaded());
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
        KzoInterface::GetInstance()->SetDefItemProfile(&m_palette.Profile());
    }

    // Fetches a block of the given kind as a T. A null result is recorded as a failure but still
    // returned, because ASSERT macros need a function returning void; callers therefore assert on
    // the pointer themselves before they use it.
    template <typename T>
    T* View(EKzoItemType eType)
    {
        T* pView = m_palette.Block<T>(eType);
        EXPECT_NE(pView, nullptr) << eType;
        return pView;
    }
    // Tests that call this twice rely on getting two separate items, since they compare the
    // reference counts of the old and the new save item.
    CMeasureSaveWZ4* SaveItem() { return m_palette.Block<CMeasureSaveWZ4>(kItemMeasureSaveWZ4); }
    // A measure item whose channel input is wired, so that the views' page converters find a
    // channel; the view is attached to it.
    CMeasureItem* AttachToWiredMeasureItem(CMeasureRecieveItem& view)
    {
        // If the measure item is missing, the failure is recorded here and the view stays
        // unattached. The callers do not look at the returned pointer.
        auto* pMeasure = m_palette.Block<CMeasureItem>(kItemMeasure);
        EXPECT_NE(pMeasure, nullptr);
        if (pMeasure == nullptr)
            return nullptr;
        CScriptedTestItem* pSource =
            m_palette.Plain(DescriptorBuilder(kTestKindB).OutPin(kTestPinOut1, L"Channel").Build());
        // ConnectItem reports success as 0. The source needs nothing but one output pin, since it
        // only has to make the channel input count as wired.
        EXPECT_EQ(CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kTestPinOut1), pMeasure,
                                        pMeasure->GetInputPinFromType(CMeasureItem::CHANNEL_INPUT_PIN)),
                  0);
        view.SetMeasureItem(pMeasure);
        return pMeasure;
    }

    // Members are destroyed in reverse order of declaration: the palette first, then the fake Yod,
    // then this guard, whose destructor removes the singleton. Declaring the guard below the
    // palette would take the interface away while the palette's items are still being destroyed.
    struct SInterfaceGuard {
        ~SInterfaceGuard() { KzoInterface::Destroy(); }
    } m_guard;
    FakeYod m_yod;
    CPaletteBlockModel m_palette;
};

// What a freshly made view of one kind must look like. nRunParam has a meaning only for kinds with
// a processing item. bSettingsItem tells whether GetSettingsItem hands out that processing item.
struct SGraphKindCase {
    EKzoItemType eView;
    EKzoItemType eProcess;   // 0: none
    int32_t nRunParam;
    bool bSettingsItem;
};
// The run parameter has number 103 on the oscilloscope and 100 on the spectrum analyser. The
// memory-scope spectrum view owns an analyser but offers no settings item, so the two facts need
// separate columns.
const SGraphKindCase kGraphKindCases[] = {
    {kItemMeasureOscScope, kItemOscilloscope, 103, true},
    {kItemMeasureFFT, kItemSpectrumAnalyzer, 100, true},
    {kItemMeasureMemScope, 0, 0, false},
    {kItemMeasureMemScopeFFT, kItemSpectrumAnalyzer, 100, false},
};

}  // namespace

TEST_F(MeasureGraphItemTest, TheFactoryBuildsEachGraphViewWithAStoppedProcessingItemOfItsOwn)
{
    for (const auto& c : kGraphKindCases) {
        SCOPED_TRACE(c.eView);
        auto* pView = View<CMeasureGraphItem>(c.eView);
        ASSERT_NE(pView, nullptr);
        // The page item is not part of construction; it appears with SetupPageCreationItems or
        // RuntimeInit.
        EXPECT_EQ(pView->GetPageItem(), nullptr);
        CVirtualHWItem* pProcess = pView->GetProcessItem();
        if (c.eProcess == 0) {
            EXPECT_EQ(pProcess, nullptr);
        } else {
            ASSERT_NE(pProcess, nullptr);
            EXPECT_EQ(pProcess->GetType(), c.eProcess);
            EXPECT_EQ(pProcess->GetHolderItem(), pView);
            EXPECT_EQ(GraphIntParam(pProcess, c.nRunParam), 0);
        }
        // For the memory-scope spectrum view this expects null although pProcess is set; for the
        // memory-scope trace view both are null.
        EXPECT_EQ(pView->GetSettingsItem(), c.bSettingsItem ? pProcess : nullptr);
        EXPECT_FALSE(pView->IsRunning());
    }
    // Calls the factory directly, so the unique_ptr owns the item and frees it at the end of the
    // test, ahead of the fixture's members. A failed creation fails the check too, as a
    // dynamic_cast of null gives null.
    const std::unique_ptr<CKzoItem> pMade = CKzoItemManager::Instance()->CreateMeasureDisplayItem(
        m_palette.Profile().GetItemInfoFromType(kItemMeasureMemScopeFFT));
    EXPECT_NE(dynamic_cast<CMeasureMemScopeBase*>(pMade.get()), nullptr);
}

TEST_F(MeasureGraphItemTest, PageCreationWiresTheChainOfEachKind)
{
    // One expected link of a chain. The page item is an end of each link; bFromProcess chooses
    // whether it is the receiving end, fed by the processing item, or the sending end, feeding the
    // view.
    struct Wire {
        bool bFromProcess;   // else from the page item to the view
        EKzoPinType eOut;
        EKzoPinType eIn;
    };
    struct Case {
        EKzoItemType eView;
        EKzoItemType ePage;
        std::vector<Wire> wires;
    };
    // The oscilloscope and both spectrum kinds have two wires into the converter, one for data and
    // one for control or header, and one wire out to the view. The memory-scope trace view has no
    // processing item, so only the last wire remains and the bFromProcess branch is not reached
    // for it.
    const Case cases[] = {
        {kItemMeasureOscScope,
         kItemConvertToOscPage,
         {{true, kPinOscilloscopeChannel1Out, kPinConvertToOscPageDataIn},
          {true, kPinOscilloscopeControlOut, kPinConvertToOscPageControlIn},
          {false, kPinConvertToOscPagePageOut, kPinMeasureOscScopeOscilloscopeIn}}},
        {kItemMeasureFFT,
         kItemConvertToFFTPage,
         {{true, kPinSpectrumAnalyzerSpectrumOut, kPinConvertToFFTPageSpectrumIn},
          {true, kPinSpectrumAnalyzerPageHeaderOut, kPinConvertToFFTPageHeaderIn},
          {false, kPinConvertToFFTPagePageOut, kPinMeasureFFTSpectrumAnalyzerIn}}},
        {kItemMeasureMemScope,
         kItemConvertToOscPage,
         {{false, kPinConvertToOscPagePageOut, kPinMeasureMemScopeMemoryScopeIn}}},
        {kItemMeasureMemScopeFFT,
         kItemConvertToFFTPage,
         {{true, kPinSpectrumAnalyzerSpectrumOut, kPinConvertToFFTPageSpectrumIn},
          {true, kPinSpectrumAnalyzerPageHeaderOut, kPinConvertToFFTPageHeaderIn},
          {false, kPinConvertToFFTPagePageOut, kPinMeasureMemScopeFFTMemoryScopeFFTIn}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eView);
        auto* pView = View<CMeasureGraphItem>(c.eView);
        ASSERT_NE(pView, nullptr);
        // Called directly instead of through RuntimeInit, which shows that the wiring does not
        // depend on a run being started.
        pView->SetupPageCreationItems();
        CConvertToPage* pPage = pView->GetPageItem();
        ASSERT_NE(pPage, nullptr);
        EXPECT_EQ(pPage->GetType(), c.ePage);
        EXPECT_EQ(pPage->GetHolderItem(), pView);
        // The converter must know that it sits inside a measure view, besides naming that view as
        // its holder.
        EXPECT_TRUE(pPage->IsMeasureEmbeddedItem());
        for (const auto& wire : c.wires) {
            SCOPED_TRACE(wire.eOut);
            if (wire.bFromProcess)
                EXPECT_TRUE(GraphWired(pView->GetProcessItem(), wire.eOut, pPage, wire.eIn));
            else
                EXPECT_TRUE(GraphWired(pPage, wire.eOut, pView, wire.eIn));
        }
    }
}

TEST_F(MeasureGraphItemTest, RunStartBuildsTheChainOnceAndTellsTheWindow)
{
    auto* pView = View<CMeasureOscScopeItem>(kItemMeasureOscScope);
    ASSERT_NE(pView, nullptr);
    DisplayNotifyRecorder window(*pView);
    // The first run start builds the chain. The second one below must find it and leave it alone,
    // so RuntimeFinalize may not drop the page item.
    pView->RuntimeInit();
    CConvertToPage* pPage = pView->GetPageItem();
    ASSERT_NE(pPage, nullptr);
    pView->RuntimeFinalize();
    pView->RuntimeInit();
    EXPECT_EQ(pView->GetPageItem(), pPage);
    // The pointer comparison alone would miss a chain that kept its page item but was wired again;
    // that would show here as a second connection on the data pin.
    EXPECT_EQ(pPage->GetInputPinFromType(kPinConvertToOscPageDataIn)->GetConnections().size(), 1u);
    std::vector<int> starts;
    for (const auto& record : window.Records())
        if (record.nCode == KZO_NOTIFY_DISPLAY_RUN_START)
            starts.push_back(record.nValue);
    // One record with value 0 for each of the two run starts. Other notifications are filtered
    // out, so they may come in between without failing the test.
    EXPECT_EQ(starts, (std::vector<int>{0, 0}));

    // Without clearing, the records of the two run starts would still be there and the exact count
    // of 1 below would fail.
    window.Clear();
    pView->OnProcedureStart();
    EXPECT_TRUE(pPage->IsRunning());
    ASSERT_EQ(window.Records().size(), 1u);
    EXPECT_EQ(window.Records()[0].nCode, KZO_NOTIFY_GRAPH_PROCEDURE_START);
    pView->OnProcedureStop();
    EXPECT_FALSE(pPage->IsRunning());
    pView->RuntimeFinalize();
}

TEST_F(MeasureGraphItemTest, LineEventsPassAtTheThrottleOfTheKind)
{
    struct Case {
        EKzoItemType eView;
        EKzoPinType eOwnInput;
        uint64_t ullAfter;   // ticks after the first event
        bool bPasses;
    };
    // Each row sends two events and gives the distance between them. The memory-scope kinds hold
    // back the second event at 190'000 ticks and let it pass at exactly 200'000, so the limit of 2
    // ms is inclusive. The oscilloscope view still holds back at 2 ms and passes at 201 ms; the
    // spectrum view holds back at 200 ms.
    const Case cases[] = {
        {kItemMeasureMemScope, kPinMeasureMemScopeMemoryScopeIn, 190'000, false}, // 1.9 ms
        {kItemMeasureMemScope, kPinMeasureMemScopeMemoryScopeIn, 2 * kGraphTicksPerMs, true},
        {kItemMeasureMemScopeFFT, kPinMeasureMemScopeFFTMemoryScopeFFTIn, 190'000, false},
        {kItemMeasureMemScopeFFT, kPinMeasureMemScopeFFTMemoryScopeFFTIn, 2 * kGraphTicksPerMs, true},
        {kItemMeasureOscScope, kPinMeasureOscScopeOscilloscopeIn, 2 * kGraphTicksPerMs, false},
        {kItemMeasureOscScope, kPinMeasureOscScopeOscilloscopeIn, 201 * kGraphTicksPerMs, true},
        {kItemMeasureFFT, kPinMeasureFFTSpectrumAnalyzerIn, 200 * kGraphTicksPerMs, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eView << " after " << c.ullAfter);
        auto* pView = View<CMeasureGraphItem>(c.eView);
        ASSERT_NE(pView, nullptr);
        CKzoPin* pIn = pView->GetInputPinFromType(c.eOwnInput);
        ASSERT_NE(pIn, nullptr);
        DisplayNotifyRecorder window(*pView);
        // The block goes onto the pin before Execute, because the call itself carries only the pin
        // and the event code; the time stamp has to come from the pin's signal.
        pIn->SetData(GraphBlock(kGraphT, 1));
        pView->Execute(pIn, KZO_PAGE_LINE_COMPLETE, nullptr);
        pIn->SetData(GraphBlock(kGraphT + c.ullAfter, 1));
        pView->Execute(pIn, KZO_PAGE_LINE_COMPLETE, nullptr);
        // The first event passes in each row, so the count is 2 when the second passes as well and
        // 1 when it is held back.
        EXPECT_EQ(window.Records().size(), c.bPasses ? 2u : 1u);
        // The display time moves only with an event that passes. After a held-back event it is
        // still kGraphT, so the next distance is measured from the last line shown and a quick
        // series of events cannot postpone the display for ever.
        EXPECT_EQ(pView->GetDisplayTime(), c.bPasses ? kGraphT + c.ullAfter : kGraphT);
    }
}

TEST_F(MeasureGraphItemTest, MemoryScopeSpectrumSizeFollowsTheRecordLength)
{
    struct Case {
        uint32_t nSamples;
        int32_t nExponent;
    };
    // The exponent is the base-2 logarithm of the number of 1024-sample blocks, rounded down.
    // 65536 samples are 64 blocks and give 6; 3000 samples are 2.9 blocks and give 1; 16 << 20
    // samples are 16384 blocks and give 14.
    const Case cases[] = {
        {65536, 6}, {1024, 0}, {2048, 1}, {3000, 1}, {16u << 20, 14},
        {512, 0},   // shorter than one block: the smallest size, not log2 of a fraction
        {0, 0},
    };
    auto* pView = View<CMeasureMemScopeFFTItem>(kItemMeasureMemScopeFFT);
    ASSERT_NE(pView, nullptr);
    CSpectrumAnalyzerItem* pAnalyzer = pView->GetSpectrumAnalyzerItem();
    ASSERT_NE(pAnalyzer, nullptr);
    // The value found in the palette is the reference here, so this part of the test does not
    // depend on what that default is.
    const int32_t nBefore = GraphIntParam(pAnalyzer, CSpectrumAnalyzerItem::kSizeExponentParam);
    pView->PropagateSampleCount(65536);
    EXPECT_EQ(GraphIntParam(pAnalyzer, CSpectrumAnalyzerItem::kSizeExponentParam), nBefore)
        << "no page item yet: nothing changes";
    pView->SetupPageCreationItems();
    // 4096 samples are 4 blocks and set the exponent to 2, which no case below expects. The first
    // case can thus pass only if its own call reaches the analyser.
    pView->PropagateSampleCount(4096);   // not the palette's default, so each case below changes it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nSamples);
        // The calculation and its delivery are checked apart: first the static function alone,
        // then the parameter that PropagateSampleCount writes to the analyser.
        EXPECT_EQ(CMeasureMemScopeFFTItem::SizeExponentOf(c.nSamples), c.nExponent);
        pView->PropagateSampleCount(c.nSamples);
        EXPECT_EQ(GraphIntParam(pAnalyzer, CSpectrumAnalyzerItem::kSizeExponentParam), c.nExponent);
    }
}

TEST_F(MeasureGraphItemTest, MemoryScopeRecordsBecomePagesOfThePropagatedLength)
{
    auto* pView = View<CMeasureMemScopeItem>(kItemMeasureMemScope);
    ASSERT_NE(pView, nullptr);
    AttachToWiredMeasureItem(*pView);
    // This length is not kept for later: the record received after RuntimeInit still makes no
    // page.
    pView->PropagateSampleCount(4);   // no page item yet: nothing to tell
    pView->RuntimeInit();
    DisplayNotifyRecorder window(*pView);
    CScriptedTestItem* pSource = m_palette.Plain(DescriptorBuilder(kTestKindD).OutPin(kTestPinOut1).Build());
    CKzoPin* pSourcePin = pSource->GetOutputPinFromType(kTestPinOut1);
    // Six samples, more than the record length of 4 used below, so that the page width shows which
    // of the two numbers was taken.
    pSourcePin->SetData(GraphBlock(kGraphT, 6));
    pView->ReceiveMeasureData(pSourcePin, nullptr, 0, nullptr);
    EXPECT_TRUE(window.Records().empty()) << "no record length yet: no page";

    // The same length as before, but now RuntimeInit has made the page item that can take it, and
    // the next record produces a page.
    pView->PropagateSampleCount(4);
    pView->ReceiveMeasureData(pSourcePin, nullptr, 0, nullptr);
    std::vector<int> codes;
    for (const auto& record : window.Records())
        codes.push_back(record.nCode);
    // Only the presence of both codes matters; their order and any notifications between them are
    // left open.
    EXPECT_NE(std::find(codes.begin(), codes.end(), KZO_PAGE_CREATED), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), KZO_NOTIFY_PAGE_COMPLETE), codes.end());
    CKzoPin* pOwn = pView->GetInputPinFromType(kPinMeasureMemScopeMemoryScopeIn);
    const SSignalPtr pPageSignal = pOwn->GetData();
    ASSERT_TRUE(pPageSignal);
    // A page travels as custom data inside an ordinary signal on the view's own input pin, so it
    // must be cast back before its header can be read.
    auto* pCustom = dynamic_cast<CSignalKyvPage*>(pPageSignal->m_Data.GetCustomData());
    ASSERT_NE(pCustom, nullptr);
    ASSERT_NE(pCustom->GetPage(), nullptr);
    // The width is the propagated length 4, not the 6 samples of the block.
    EXPECT_EQ(pCustom->GetPage()->m_sPage.rcPage.width, 4);
    pView->RuntimeFinalize();
}

TEST_F(MeasureGraphItemTest, StopAtEndReachesThePageItemAndSucceedsWithoutOne)
{
    auto* pView = View<CMeasureOscScopeItem>(kItemMeasureOscScope);
    ASSERT_NE(pView, nullptr);
    // Without a page item there is nothing to stop, and that must count as success; the same goes
    // for a plain start and stop on a view whose chain is not built yet.
    EXPECT_TRUE(pView->StopMeasureAtEnd(true));
    EXPECT_TRUE(pView->StartMeasure());
    EXPECT_TRUE(pView->StopMeasure());
    pView->SetupPageCreationItems();
    EXPECT_TRUE(pView->StopMeasureAtEnd(true));
    EXPECT_TRUE(pView->GetPageItem()->IsStopAtPageEnd());
    // The flag works in both directions: passing false takes back a stop at page end requested
    // earlier.
    EXPECT_TRUE(pView->StopMeasureAtEnd(false));
    EXPECT_FALSE(pView->GetPageItem()->IsStopAtPageEnd());
}

TEST_F(MeasureGraphItemTest, ASaveItemIsCountedWhileHeldAndUnwiredWhenLetGo)
{
    auto* pView = View<CMeasureOscScopeItem>(kItemMeasureOscScope);
    CMeasureSaveWZ4* pSave = SaveItem();
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(pSave, nullptr);
    pView->SetSaveWZ4Item(pSave);
    EXPECT_EQ(pSave->GetRefCount(), 1);
    // Setting the same item again must not raise the count, otherwise the single release further
    // down would leave it at 1.
    pView->SetSaveWZ4Item(pSave);
    EXPECT_EQ(pSave->GetRefCount(), 1) << "the same view counts once";
    // Taken before RuntimeInit, because that call is expected to use up exactly this pin. Asked
    // for afterwards, the save item could no longer name it as unwired.
    CKzoPin* pFree = pSave->GetUnWiredInputPin();
    ASSERT_NE(pFree, nullptr);
    pView->RuntimeInit();
    CConvertToPage* pPage = pView->GetPageItem();
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pFree->GetConnectedItem(), pPage);
    // The converter's page output now has two consumers, the view and the save item.
    EXPECT_EQ(pFree->GetConnectedPin(), pPage->GetOutputPinFromType(kPinConvertToOscPagePageOut));
    pView->RuntimeFinalize();

    // Letting go must undo both the count and the wire. Only the branch to the save item is cut;
    // the branch from the same page output to the view stays.
    pView->SetSaveWZ4Item(nullptr);
    EXPECT_EQ(pSave->GetRefCount(), 0);
    EXPECT_EQ(pView->GetSaveWZ4Item(), nullptr);
    EXPECT_FALSE(pFree->IsConnected());
    EXPECT_TRUE(GraphWired(pPage, 244, pView, 457)) << "the view keeps its own chain";
}

TEST_F(MeasureGraphItemTest, ReplacingTheSaveItemGivesTheOldOneBack)
{
    auto* pView = View<CMeasureFFTItem>(kItemMeasureFFT);
    CMeasureSaveWZ4* pFirst = SaveItem();
    CMeasureSaveWZ4* pSecond = SaveItem();
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(pSecond, nullptr);
    pView->SetSaveWZ4Item(pFirst);
    // The run start wires the first save item, so that the replacement below has a real connection
    // to remove.
    pView->RuntimeInit();
    CKzoPin* pOut = pView->GetPageItem()->GetOutputPinFromType(kPinConvertToFFTPagePageOut);
    ASSERT_NE(pOut->GetConnectedPin(pFirst), nullptr);
    // Replacing the item does for the old one what setting null does: its count falls to 0 and its
    // wire goes, while the new one is counted at once.
    pView->SetSaveWZ4Item(pSecond);
    EXPECT_EQ(pFirst->GetRefCount(), 0);
    EXPECT_EQ(pSecond->GetRefCount(), 1);
    EXPECT_EQ(pOut->GetConnectedPin(pFirst), nullptr);
    // The wire to the new item is asked for explicitly here, without another RuntimeInit.
    pView->SetupWz4SaveConnection();
    EXPECT_NE(pOut->GetConnectedPin(pSecond), nullptr);
    pView->RuntimeFinalize();
}

TEST_F(MeasureGraphItemTest, StartAndStopRunTheProcessingItemAndLetTheSaveItemCountThePage)
{
    struct Case {
        EKzoItemType eView;
        int32_t nRunParam;
    };
    // Only the two kinds whose StartMeasure switches a processing item. The memory-scope spectrum
    // starts with the procedure and has its own test, and the memory-scope trace view has no
    // processing item.
    const Case cases[] = {{kItemMeasureOscScope, COscilloscopeItem::kRunParam},
                          {kItemMeasureFFT, CSpectrumAnalyzerItem::kRunParam}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eView);
        auto* pView = View<CMeasureGraphItem>(c.eView);
        CMeasureSaveWZ4* pSave = SaveItem();
        ASSERT_NE(pView, nullptr);
        ASSERT_NE(pSave, nullptr);
        AttachToWiredMeasureItem(*pView);
        pView->SetSaveWZ4Item(pSave);
        pView->RuntimeInit();
        CVirtualHWItem* pProcess = pView->GetProcessItem();
        // Attached before StartMeasure so that it sees whatever the processing item reports while
        // the view sets the run parameter.
        ItemNotifyRecorder settings(*pProcess);
        // The save item is wired by now, yet its bits must stay empty: they stand for pages that
        // will really come, not for wires. A bit set for a stopped view would make the save item
        // wait for a page that is never made.
        pSave->UpdateConnectedPins();
        EXPECT_TRUE(pSave->GetConnectedBits().none()) << "a stopped view makes no page to wait for";

        EXPECT_TRUE(pView->StartMeasure());
        EXPECT_EQ(GraphIntParam(pProcess, c.nRunParam), 1);
        EXPECT_TRUE(pView->IsRunning());
        // The test does not call UpdateConnectedPins again, so the start itself has to bring the
        // save item's bits up to date.
        EXPECT_TRUE(pSave->GetConnectedBits().any());
        // The change of the run parameter must not be reported as a changed property, or the
        // view's own start would look like a change of settings.
        for (const auto& record : settings.Records())
            EXPECT_NE(record.nCode, KZO_NOTIFY_PROPERTY_CHANGED) << "the view's own bookkeeping";

        EXPECT_TRUE(pView->StopMeasure());
        EXPECT_EQ(GraphIntParam(pProcess, c.nRunParam), 0);
        EXPECT_FALSE(pView->IsRunning());
        pView->RuntimeFinalize();
    }
}

TEST_F(MeasureGraphItemTest, MemoryScopeSpectrumRunsFromTheProcedureStart)
{
    auto* pView = View<CMeasureMemScopeFFTItem>(kItemMeasureMemScopeFFT);
    CMeasureSaveWZ4* pSave = SaveItem();
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(pSave, nullptr);
    AttachToWiredMeasureItem(*pView);
    pView->SetSaveWZ4Item(pSave);
    pView->RuntimeInit();
    // Before the procedure starts the analyser is stopped, so the save item expects no page from
    // this view even though it is wired.
    EXPECT_TRUE(pSave->GetConnectedBits().none());
    DisplayNotifyRecorder window(*pView);
    // StartMeasure is not called in this test. The procedure start alone has to set the analyser's
    // run parameter and refresh the save item's bits.
    pView->OnProcedureStart();
    EXPECT_EQ(GraphIntParam(pView->GetProcessItem(), CSpectrumAnalyzerItem::kRunParam), 1);
    EXPECT_TRUE(pSave->GetConnectedBits().any());
    // IsRunning stays false even though the analyser's run parameter is 1; for this kind the two
    // do not go together.
    EXPECT_FALSE(pView->IsRunning());
    ASSERT_FALSE(window.Records().empty());
    // The start notice must be the last record, so a window that reacts to it finds the analyser
    // already running.
    EXPECT_EQ(window.Records().back().nCode, KZO_NOTIFY_GRAPH_PROCEDURE_START);
    pView->OnProcedureStop();
    pView->RuntimeFinalize();
}

TEST_F(MeasureGraphItemTest, TheOscilloscopeViewShowsTheChannelAsTraces)
{
    auto* pView = View<CMeasureOscScopeItem>(kItemMeasureOscScope);
    ASSERT_NE(pView, nullptr);
    AttachToWiredMeasureItem(*pView);
    COscilloscopeItem* pScope = pView->GetOscilloscopeItem();
    ASSERT_NE(pScope, nullptr);
    pView->RuntimeInit();
    // RuntimeInit has to come first to build the chain, and the start is needed because the
    // embedded converter makes pages only while the oscilloscope's run parameter is 1.
    pView->StartMeasure();
    DisplayNotifyRecorder window(*pView);
    CScriptedTestItem* pSource = m_palette.Plain(DescriptorBuilder(kTestKindD).OutPin(kTestPinOut1).Build());
    CKzoPin* pSourcePin = pSource->GetOutputPinFromType(kTestPinOut1);
    pSourcePin->SetData(GraphBlock(kGraphT, 50));
    pView->ReceiveMeasureData(pSourcePin, nullptr, 0, nullptr);
    // Compares the signal pointers: the oscilloscope's channel input holds the very block of the
    // source pin, not one with equal contents.
    EXPECT_EQ(pScope->GetInputPinFromType(kPinOscilloscopeChannel1In)->GetData(), pSourcePin->GetData());
    std::vector<int> codes;
    for (const auto& record : window.Records())
        codes.push_back(record.nCode);
    EXPECT_NE(std::find(codes.begin(), codes.end(), KZO_PAGE_CREATED), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), KZO_PAGE_LINE_COMPLETE), codes.end());
    pView->StopMeasure();
    pView->RuntimeFinalize();
}

TEST_F(MeasureGraphItemTest, TheSpectrumViewsHandTheSignalOverAndLeaveTheAnalyserPinAlone)
{
    // Spelling out the element type gives both entries of the braced list one type, which the loop
    // needs to deduce the list.
    for (const EKzoItemType eType : {EKzoItemType{kItemMeasureFFT}, EKzoItemType{kItemMeasureMemScopeFFT}}) {
        SCOPED_TRACE(eType);
        auto* pView = View<CMeasureGraphItem>(eType);
        ASSERT_NE(pView, nullptr);
        pView->RuntimeInit();
        CScriptedTestItem* pSource = m_palette.Plain(DescriptorBuilder(kTestKindD).OutPin(kTestPinOut1).Build());
        CKzoPin* pSourcePin = pSource->GetOutputPinFromType(kTestPinOut1);
        pSourcePin->SetData(GraphBlock(kGraphT, 8));
        pView->ReceiveMeasureData(pSourcePin, nullptr, 0, nullptr);
        // A null pin must be accepted and ignored.
        pView->ReceiveMeasureData(nullptr, nullptr, 0, nullptr);
        // Unlike the oscilloscope view, which puts the block on its scope's channel pin, the
        // spectrum views leave the analyser's signal pin empty.
        EXPECT_FALSE(pView->GetProcessItem()->GetInputPinFromType(kPinSpectrumAnalyzerSignalIn)->GetData());
        pView->RuntimeFinalize();
    }
}

TEST_F(MeasureGraphItemTest, EmbeddedConvertersAskTheirViewWhetherTheyMakePages)
{
    // The page item's answer follows the run parameter of the view's own processing item; a
    // memory-scope trace view has none and always makes pages.
    struct Case {
        EKzoItemType eView;
        int32_t nRunParam;   // 0: none
    };
    const Case cases[] = {
        {kItemMeasureOscScope, COscilloscopeItem::kRunParam},
        {kItemMeasureFFT, CSpectrumAnalyzerItem::kRunParam},
        {kItemMeasureMemScopeFFT, CSpectrumAnalyzerItem::kRunParam},
        {kItemMeasureMemScope, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eView);
        auto* pView = View<CMeasureGraphItem>(c.eView);
        ASSERT_NE(pView, nullptr);
        pView->SetupPageCreationItems();
        CConvertToPage* pPage = pView->GetPageItem();
        ASSERT_NE(pPage, nullptr);
        // There is no run parameter to switch for this kind, so the answer is checked once and the
        // stopped and running steps below are skipped.
        if (c.nRunParam == 0) {
            EXPECT_TRUE(pPage->IsValidPage());
            continue;
        }
        CVirtualHWItem* pProcess = pView->GetProcessItem();
        // The processing item starts with run parameter 0. Setting it to 1 changes the converter's
        // answer with no rebuild of the chain, so the answer is worked out at the time of asking
        // and not stored when the converter is made.
        EXPECT_FALSE(pPage->IsValidPage());
        EXPECT_TRUE(pProcess->SetIntPropertyValue(c.nRunParam, 1, nullptr));
        EXPECT_TRUE(pPage->IsValidPage());
    }
}

TEST_F(MeasureGraphItemTest, ConvertersHeldByOtherMeasureItemsMakePages)
{
    auto* pMeasure = m_palette.Block<CMeasureItem>(kItemMeasure);
    ASSERT_NE(pMeasure, nullptr);
    auto* pMemScope = View<CMeasureMemScopeItem>(kItemMeasureMemScope);
    ASSERT_NE(pMemScope, nullptr);
    // The casts to the common base give the braced list a single element type. The two holders
    // stand for a measure item and a view without a processing item.
    for (CVirtualHWItem* pHolder : {static_cast<CVirtualHWItem*>(pMeasure), static_cast<CVirtualHWItem*>(pMemScope)}) {
        auto* pOsc = m_palette.Block<CConvertToOscPage>(kItemConvertToOscPage);
        auto* pFFT = m_palette.Block<CConvertToFFTPage>(kItemConvertToFFTPage);
        ASSERT_NE(pOsc, nullptr);
        ASSERT_NE(pFFT, nullptr);
        // Fresh converters are taken for each holder, so an answer cannot be left over from the
        // previous one.
        pOsc->SetHolderItem(pHolder);
        pFFT->SetHolderItem(pHolder);
        EXPECT_TRUE(pOsc->IsValidPage());
        EXPECT_TRUE(pFFT->IsValidPage());
    }
}

TEST_F(MeasureGraphItemTest, CopiesOwnTheirChainAndShareTheSaveItem)
{
    for (const auto& c : kGraphKindCases) {
        SCOPED_TRACE(c.eView);
        auto* pView = View<CMeasureGraphItem>(c.eView);
        CMeasureSaveWZ4* pSave = SaveItem();
        ASSERT_NE(pView, nullptr);
        ASSERT_NE(pSave, nullptr);
        pView->SetSaveWZ4Item(pSave);
        // One full run gives the original a page item that outlives RuntimeFinalize. Without it,
        // the null page item expected in the copy would prove nothing.
        pView->RuntimeInit();
        pView->RuntimeFinalize();
        // The original's run parameter is set to 1 so that the 0 expected in the copy shows that a
        // copy starts stopped and does not take over the running state.
        if (pView->GetProcessItem() != nullptr)
            pView->GetProcessItem()->SetIntPropertyValue(c.nRunParam, 1, nullptr);

        std::unique_ptr<CMeasureGraphItem> pCopy;
        // A copy constructor is not virtual, so the concrete class has to be named for each kind.
        // A new row in kGraphKindCases needs its own case here, since default casts to the
        // memory-scope spectrum view.
        switch (c.eView) {
        case kItemMeasureOscScope:
            pCopy = std::make_unique<CMeasureOscScopeItem>(*static_cast<CMeasureOscScopeItem*>(pView));
            break;
        case kItemMeasureFFT: pCopy = std::make_unique<CMeasureFFTItem>(*static_cast<CMeasureFFTItem*>(pView)); break;
        case kItemMeasureMemScope:
            pCopy = std::make_unique<CMeasureMemScopeItem>(*static_cast<CMeasureMemScopeItem*>(pView));
            break;
        default: pCopy = std::make_unique<CMeasureMemScopeFFTItem>(*static_cast<CMeasureMemScopeFFTItem*>(pView));
        }
        EXPECT_EQ(pCopy->GetPageItem(), nullptr);
        EXPECT_EQ(pCopy->GetSaveWZ4Item(), pSave);
        // The save item itself is shared, and original and copy each count once.
        EXPECT_EQ(pSave->GetRefCount(), 2);
        if (c.eProcess != 0) {
            ASSERT_NE(pCopy->GetProcessItem(), nullptr);
            EXPECT_NE(pCopy->GetProcessItem(), pView->GetProcessItem());
            // The copied processing item must point to the copy as its holder; pointing to the
            // original would leave it tied to the wrong view.
            EXPECT_EQ(pCopy->GetProcessItem()->GetHolderItem(), pCopy.get());
            EXPECT_EQ(GraphIntParam(pCopy->GetProcessItem(), c.nRunParam), 0);
        }
        // The copy builds its chain on its own first run, with a page item separate from the
        // original's.
        pCopy->RuntimeInit();
        ASSERT_NE(pCopy->GetPageItem(), nullptr);
        EXPECT_NE(pCopy->GetPageItem(), pView->GetPageItem());
        pCopy->RuntimeFinalize();
        pCopy.reset();
        EXPECT_EQ(pSave->GetRefCount(), 1);
        // The original's chain is untouched by the copy's going.
        EXPECT_NE(pView->GetPageItem(), nullptr);
        // Runs the original once more after the copy is gone, so that a chain damaged by the
        // copy's destruction would be used and not only looked at.
        pView->RuntimeInit();
        pView->RuntimeFinalize();
    }
}

TEST_F(MeasureGraphItemTest, AssigningAViewDropsItsOwnPageItemAndKeepsItsProcessingItem)
{
    auto* pTarget = View<CMeasureOscScopeItem>(kItemMeasureOscScope);
    auto* pSource = View<CMeasureOscScopeItem>(kItemMeasureOscScope);
    CMeasureSaveWZ4* pOld = SaveItem();
    CMeasureSaveWZ4* pShared = SaveItem();
    ASSERT_NE(pTarget, nullptr);
    ASSERT_NE(pSource, nullptr);
    ASSERT_NE(pShared, nullptr);
    pTarget->SetSaveWZ4Item(pOld);
    // Gives the target a complete chain and a wired save item, all of which the assignment has to
    // take apart. The source is not run, so it has no chain of its own.
    pTarget->RuntimeInit();
    pSource->SetSaveWZ4Item(pShared);
    // Remembered before the assignment to show afterwards that the processing item is the same
    // object and has not been replaced.
    CVirtualHWItem* pProcess = pTarget->GetProcessItem();
    CKzoPin* pOldInput = pOld->GetInputPins().front().get();
    ASSERT_TRUE(pOldInput->IsConnected());

    *pTarget = *pSource;
    EXPECT_EQ(pTarget->GetPageItem(), nullptr);
    EXPECT_EQ(pTarget->GetProcessItem(), pProcess);
    // Dropping the page item must also clear the wires at the processing item's end, or the next
    // run start would add to stale connections.
    EXPECT_TRUE(pProcess->GetOutputPinFromType(kPinOscilloscopeChannel1Out)->GetConnections().empty());
    EXPECT_FALSE(pOldInput->IsConnected());
    EXPECT_EQ(pOld->GetRefCount(), 0);
    // Source and target each hold the shared save item, while the target's old one was given back
    // and stands at 0.
    EXPECT_EQ(pShared->GetRefCount(), 2);
    // The next run start builds a new page item and joins it to the kept processing item.
    pTarget->RuntimeInit();
    EXPECT_TRUE(GraphWired(pProcess, 250, pTarget->GetPageItem(), 297));
    pTarget->RuntimeFinalize();
}

TEST_F(MeasureGraphItemTest, AViewThatGoesLeavesNoWireInTheSaveItem)
{
    CMeasureSaveWZ4* pSave = SaveItem();
    ASSERT_NE(pSave, nullptr);
    // Made through the factory and not taken from the palette, so that the test owns the view and
    // can destroy it while the save item lives on.
    CKzoItemInfo* pInfo = m_palette.Profile().GetItemInfoFromType(kItemMeasureOscScope);
    std::unique_ptr<CKzoItem> pItem = CKzoItemManager::Instance()->CreateMeasureDisplayItem(pInfo);
    auto* pView = dynamic_cast<CMeasureOscScopeItem*>(pItem.get());
    ASSERT_NE(pView, nullptr);
    pView->SetSaveWZ4Item(pSave);
    pView->RuntimeInit();
    pView->RuntimeFinalize();
    CKzoPin* pInput = pSave->GetInputPins().front().get();
    // The wire survives RuntimeFinalize. This has to be certain here, otherwise the check after
    // the view's end would pass without a wire ever having been there.
    ASSERT_TRUE(pInput->IsConnected());
    // Ends the view's life; pView dangles from here on and is not used again.
    pItem.reset();
    EXPECT_FALSE(pInput->IsConnected());
    EXPECT_EQ(pSave->GetRefCount(), 0);
    // Working out the bits again walks the save item's pins after the view is gone, and must find
    // none that expects a page.
    pSave->UpdateConnectedPins();
    EXPECT_TRUE(pSave->GetConnectedBits().none());
}
