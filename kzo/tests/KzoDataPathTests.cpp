/*
 * Follows what leaves an output pin: signals, which fill the pins along the wires; property
 * changes, which are reported to the items at the far end; and data, which makes those items
 * execute. Wired test items record what reaches them, so each test triggers one pin and then looks
 * at which items and pins were hit. A shared diagram puts a composite between source and target,
 * because its container pins are where the three kinds of traffic behave differently. Use counts
 * prove that a signal is passed on by reference.
 */
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnection.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/WiredTestItem.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

namespace {

// Carries four samples; the threaded test below takes a count other than 4 as a sign of a torn
// read.
SSignalPtr MakeTestSignal()
{
    const int32_t samples[4] = {1, 2, 3, 4};
    return std::make_shared<tagSSignal>(0, 4, SIGNAL_DATA_INT32, samples, 1.0f, L"V", L"s");
}

// Captures the debug output lines for the life of the object.
class DebugLines {
public:
    // The sink keeps a pointer to this object, and the lock covers lines written from other
    // threads.
    DebugLines()
    {
        platform::SetDebugOutputSinkForTesting([this](std::wstring_view line) {
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(line);
        });
    }
    // Removes the sink before the members it writes to are destroyed.
    ~DebugLines() { platform::SetDebugOutputSinkForTesting({}); }
    // A copy would not receive the lines, yet its destructor would remove the sink that the
    // original still needs.
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    std::vector<std::wstring> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_lines;
};

// Src -> [hardware composite: X's input | Y's output] -> Dst.
struct BoundaryDiagram {
    // The inner items x and y are not wired to each other, so whatever enters at x stops there,
    // and tests of the way out start at y's output.
    CWiredTestItem src{1, kTestPlainItemType, {}, {kTestPinOut22}};
    CWiredTestItem x{2, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22}};
    CWiredTestItem y{3, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22}};
    // Initialised in the constructor, since its type depends on the test; the others are fixed.
    CWiredTestItem composite;
    CWiredTestItem dst{5, kTestPlainItemType, {kTestPinIn5}, {}};
    CKzoContPin* pIn = nullptr;
    CKzoContPin* pOut = nullptr;

    explicit BoundaryDiagram(EKzoItemType eCompositeType, bool bHardware)
        : composite(4, eCompositeType, {}, {})
    {
        composite.m_bHWComposite = bHardware;
        // Expose yields the container pin that stands for an inner pin on the composite's edge.
        // The outer wires below end at these pins, so src and dst know nothing of x and y.
        pIn = composite.Expose(x, *x.In(0));
        pOut = composite.Expose(y, *y.Out(0));
        CKzoItem::ConnectItem(&src, src.Out(0), &composite, pIn);
        CKzoItem::ConnectItem(&composite, pOut, &dst, dst.In(0));
    }
};

}  // namespace

// --- Signals ---

TEST(KzoDataPath, SignalEntersAHardwareCompositeAtTheInnerPin)
{
    BoundaryDiagram d(kTestHWCompositeType, true);
    SSignalPtr pSignal = MakeTestSignal();

    d.src.Out(0)->FillData(pSignal);

    // On the way into a hardware composite the container pin is passed over: it holds no data and
    // the composite is not told, while x's input gets the signal as if wired directly to src.
    EXPECT_EQ(d.src.Out(0)->GetData(), pSignal);
    EXPECT_EQ(d.x.In(0)->GetData(), pSignal);
    EXPECT_EQ(d.x.m_nInputsArrived, 1);
    EXPECT_EQ(d.pIn->GetData(), nullptr);
    EXPECT_EQ(d.composite.m_nInputsArrived, 0);
    EXPECT_EQ(pSignal.use_count(), 3);   // ours and the two pins': shared, never copied
}

TEST(KzoDataPath, SignalLeavesAHardwareCompositeThroughTheContainerPin)
{
    BoundaryDiagram d(kTestHWCompositeType, true);
    SSignalPtr pSignal = MakeTestSignal();

    d.y.Out(0)->FillData(pSignal);

    // On the way out, unlike on the way in, the container pin does keep the signal before passing
    // it on to dst.
    EXPECT_EQ(d.pOut->GetData(), pSignal);
    EXPECT_EQ(d.dst.In(0)->GetData(), pSignal);
    EXPECT_EQ(d.dst.m_nInputsArrived, 1);
    EXPECT_EQ(d.composite.m_nInputsArrived, 0);
    // The four references are the test's own, y's output, the container pin and dst's input.
    EXPECT_EQ(pSignal.use_count(), 4);
}

TEST(KzoDataPath, SoftwareCompositeContainerPinTakesTheSignalLikeAnyPin)
{
    BoundaryDiagram d(kTestSoftCompositeType, false);
    SSignalPtr pSignal = MakeTestSignal();

    d.src.Out(0)->FillData(pSignal);

    // With a software composite the signal stops at the container pin and the composite itself is
    // told; x sees nothing.
    EXPECT_EQ(d.pIn->GetData(), pSignal);
    EXPECT_EQ(d.composite.m_nInputsArrived, 1);
    EXPECT_EQ(d.x.In(0)->GetData(), nullptr);
    EXPECT_EQ(d.x.m_nInputsArrived, 0);
}

TEST(KzoDataPath, FanOutReachesEveryConnectedPinWithOneSharedSignal)
{
    CWiredTestItem src(1, kTestPlainItemType, {}, {kTestPinOut22});
    // Held by pointer so that the items stay at their addresses when the vector grows; the wires
    // are made from those addresses.
    std::vector<std::unique_ptr<CWiredTestItem>> targets;
    for (int i = 0; i < 5; ++i) {
        targets.push_back(std::make_unique<CWiredTestItem>(
            10 + i, kTestPlainItemType, std::vector<EKzoPinType>{kTestPinIn5}, std::vector<EKzoPinType>{}));
        src.ConnectItem(src.Out(0), targets.back().get(), targets.back()->In(0));
    }
    SSignalPtr pSignal = MakeTestSignal();

    src.Out(0)->FillData(pSignal);

    for (const auto& pTarget : targets) {
        EXPECT_EQ(pTarget->In(0)->GetData().get(), pSignal.get());
        EXPECT_EQ(pTarget->m_nInputsArrived, 1);
    }
    // One signal, seven references: the test's own, the source pin and the five targets.
    EXPECT_EQ(pSignal.use_count(), 7);
}

TEST(KzoDataPath, SignalsArriveWhileAnotherThreadReadsAndEditsThePinsRunClean)
{
    // The dispatcher delivers on its own thread while the user interface reads the pins' data and
    // edits their properties: both sides meet only under each pin's lock.
    BoundaryDiagram d(kTestHWCompositeType, true);
    // Signals get here from y's output through the container pin, so each delivery crosses the
    // composite's edge while the other thread works on the last pin.
    CKzoPin* pTarget = d.dst.In(0);
    constexpr int kRounds = 2000;

    std::thread dispatcher([&] {
        CKzoConnectionPoint point(&d.y, d.y.Out(0));
        for (int i = 0; i < kRounds; ++i) {
            SSignalPtr pSignal = MakeTestSignal();
            point.SetSignal(pSignal);
        }
    });
    bool bTorn = false;
    for (int i = 0; i < kRounds; ++i) {
        // Null until the first signal has arrived. Afterwards the local pointer keeps its signal
        // alive even if the dispatcher replaces the pin's data meanwhile.
        if (SSignalPtr pData = pTarget->GetData())
            bTorn = bTorn || pData->m_Data.m_nCount != 4;
        pTarget->SetProperty(7, CKzoParam(7, L"P", KYVVARIANT(int32_t{i}), {}, {}, L"", 0, 0, 0, 1, 0), nullptr, false);
        // The value read back is not compared; the read is here to overlap with deliveries and
        // edits.
        CKzoParam param;
        pTarget->GetProperty(7, param);
    }
    dispatcher.join();

    // Read after the join, when the count is final. All 2000 deliveries must have been announced,
    // even those whose signal was replaced before anyone read it.
    EXPECT_EQ(d.dst.m_nInputsArrived, kRounds);
    EXPECT_EQ(pTarget->GetData()->m_Data.m_nCount, 4u);
    EXPECT_FALSE(bTorn);
}

// --- The connection point ---

TEST(KzoConnectionPoint, SetSignalFillsThePinAlongItsWiresThenTellsTheItem)
{
    CWiredTestItem src(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5}, {});
    src.ConnectItem(src.Out(0), &to, to.In(0));
    CKzoConnectionPoint point(&src, src.Out(0));
    SSignalPtr pSignal = MakeTestSignal();

    point.SetSignal(pSignal);

    EXPECT_EQ(src.Out(0)->GetData(), pSignal);
    EXPECT_EQ(to.In(0)->GetData(), pSignal);
    EXPECT_EQ(to.m_nInputsArrived, 1);
    // The item owning the output is told once, with its own pin, besides the arrival that the far
    // item records.
    EXPECT_EQ(src.m_changedSignals, std::vector<CKzoPin*>{src.Out(0)});
    EXPECT_EQ(pSignal.use_count(), 3);
}

TEST(KzoConnectionPoint, PropagateDataExecutesTheConnectedItems)
{
    CWiredTestItem src(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5}, {});
    src.ConnectItem(src.Out(0), &to, to.In(0));
    CKzoConnectionPoint point(&src, src.Out(0));

    point.PropagateData();

    ASSERT_EQ(to.m_executions.size(), 1u);
    EXPECT_EQ(to.m_executions[0].pPin, to.In(0));
    // The call without arguments reaches the connected item's input as value 0 and a null data
    // pointer.
    EXPECT_EQ(to.m_executions[0].nValue, 0);
    EXPECT_EQ(to.m_executions[0].pData, nullptr);
}

TEST(KzoConnectionPoint, GainIsTheSignalGainAndRangeGoesThroughThePin)
{
    CWiredTestItem src(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5}, {});
    src.ConnectItem(src.Out(0), &to, to.In(0));
    ItemNotifyRecorder notes(src);
    CKzoConnectionPoint point(&src, src.Out(0));

    // The point's gain is kept apart from the pin's, which stays at 1, and nobody is notified. The
    // range set below is written to the pin itself, so it raises a notification and travels along
    // the wire.
    point.SetGain(2.5f);
    EXPECT_EQ(point.GetGain(), 2.5f);
    EXPECT_EQ(src.Out(0)->GetGain(), 1.0f);
    EXPECT_TRUE(notes.Codes().empty());

    point.SetRange(5.0);
    EXPECT_EQ(src.Out(0)->GetRange(), 5.0);
    EXPECT_EQ(notes.Count(KZO_NOTIFY_PIN_PROPERTY), 1u);
    ASSERT_EQ(to.m_propertyChanges.size(), 1u);
    EXPECT_EQ(to.m_propertyChanges[0].strName, L"Range");
}

TEST(KzoConnectionPoint, DataMaximumOfTheMemoryScopeIsSixteenBit)
{
    CWiredTestItem scope(1, kItemPllMemoryScope, {}, {kTestPinOut22});
    CWiredTestItem other(2, kTestKindX, {}, {kTestPinOut22});
    // 32767 is the largest signed 16-bit value, 2147483647 the largest signed 32-bit one. The
    // choice depends on the item type, as both pins are of the same type.
    EXPECT_EQ(CKzoConnectionPoint(&scope, scope.Out(0)).GetDataMax(), 32767);
    EXPECT_EQ(CKzoConnectionPoint(&other, other.Out(0)).GetDataMax(), 2147483647);
    EXPECT_EQ(CKzoConnectionPoint(&scope, scope.Out(0)).GetItemType(), kItemPllMemoryScope);
    EXPECT_EQ(CKzoConnectionPoint(&scope, scope.Out(0)).GetType(), 22);
}

TEST(KzoConnectionPoint, MarkerPositionByPinTypeAndForTheHighVoltageOutputByItem)
{
    struct Case {
        EKzoItemType eItemType;
        EKzoPinType ePinType;
        int nMarker;
    };
    // For most rows the pin type alone decides. The high voltage output depends on the item:
    // amplifier 1 gives 24 and each further one adds 1, so amplifier 5 gives 24 + 4 = 28 and
    // amplifier 8 gives 31. The last two rows show that this needs both the amplifier item and
    // that pin; either one alone gives 0.
    const Case cases[] = {
        {kItemLockin8101, kPinLockin8369Output, 13},
        {kItemLockin8101, kPinExternalRealHWOutput, 0},
        {kItemLockin8101, kPinDigitalExcitationOutput, 1},
        {kItemLockin8101, kPinLmqPLLSignalVoltageOutput, 2},
        {kItemLockin8101, kPinPLLOutput54, 5},
        {kItemLockin8101, kPinPulseCounter1CountRateOut, 13},
        {kItemLockin8101, kPinScanProcessorZOut, 17},
        {kItemLockin8101, kPinLmqPLLAuxiliaryOutput, 22},
        {kItemLockin8101, kPinPulseCounter2CountRateOut, 36},
        {kItemLockin8101, kPinLumoADC5Output, 38},
        {kItemLockin8101, kPinLumoADC4Output, 42},
        {kItemDACHVAmp1, kPinDACHVAmpHVOutput, 24},
        {kItemDACHVAmp5, kPinDACHVAmpHVOutput, 28},
        {kItemDACHVAmp8, kPinDACHVAmpHVOutput, 31},
        {kTestKindY, kPinDACHVAmpHVOutput, 0},
        {kItemDACHVAmp5, kPinADC1Output, 0},
    };
    for (const auto& c : cases) {
        // Puts both enum values into one number, so a failure tells which row it came from.
        SCOPED_TRACE(c.eItemType * 1000 + c.ePinType);
        CWiredTestItem item(1, c.eItemType, {}, {c.ePinType});
        EXPECT_EQ(CKzoConnectionPoint(&item, item.Out(0)).GetMarkerPosition(), c.nMarker);
    }
}

TEST(KzoConnectionPoint, DefaultPointAndConnectionHoldNothing)
{
    const CKzoConnectionPoint point;
    EXPECT_EQ(point.m_pItem, nullptr);
    EXPECT_EQ(point.m_pPin, nullptr);

    CWiredTestItem a(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem b(2, kTestPlainItemType, {kTestPinIn5}, {});
    const CKzoConnection connection({&a, a.Out(0)}, {&b, b.In(0)});
    // The copy must point at the very same items and pins, not at duplicates of them.
    const CKzoConnection copy = connection;
    EXPECT_EQ(copy.m_first.m_pPin, a.Out(0));
    EXPECT_EQ(copy.m_second.m_pItem, &b);
}

// --- Pin property changes along the wires ---

TEST(KzoPinPropagation, LabelChangeReachesTheConnectedItem)
{
    CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5}, {});
    from.ConnectItem(from.Out(0), &to, to.In(0));

    from.Out(0)->SetLabel(L"Amplitude");
    // Setting the same label again is no change, so only one report may arrive.
    from.Out(0)->SetLabel(L"Amplitude");

    ASSERT_EQ(to.m_propertyChanges.size(), 1u);
    const auto& change = to.m_propertyChanges[0];
    EXPECT_EQ(change.strName, L"Label");
    EXPECT_EQ(change.value.GetString(), L"Amplitude");
    EXPECT_EQ(change.pItem, &to);
    EXPECT_EQ(change.pPin, to.In(0));
    EXPECT_EQ(change.pFromPin, from.Out(0));
}

TEST(KzoPinPropagation, ChangeIntoACompositeReachesTheInnerItemAndPin)
{
    BoundaryDiagram d(kTestSoftCompositeType, false);

    d.src.Out(0)->SetUnit(L"nm");

    // Unlike a signal, a property change does not stop at a software composite: it goes through
    // the container pin to x. The reported origin is still the source's output, not the container
    // pin.
    EXPECT_TRUE(d.composite.m_propertyChanges.empty());
    ASSERT_EQ(d.x.m_propertyChanges.size(), 1u);
    EXPECT_EQ(d.x.m_propertyChanges[0].strName, L"Unit");
    EXPECT_EQ(d.x.m_propertyChanges[0].pItem, &d.x);
    EXPECT_EQ(d.x.m_propertyChanges[0].pPin, d.x.In(0));
    EXPECT_EQ(d.x.m_propertyChanges[0].pFromPin, d.src.Out(0));
}

TEST(KzoPinPropagation, ChangeFromInsideACompositeContinuesOutwardThroughTheContainerPin)
{
    BoundaryDiagram d(kTestHWCompositeType, true);

    d.y.Out(0)->SetLabel(L"Inner");

    // Neither the composite nor y, whose own pin changed, is told. For dst the origin is the
    // container pin it is wired to, so the inner pin stays hidden from it.
    EXPECT_TRUE(d.composite.m_propertyChanges.empty());
    EXPECT_TRUE(d.y.m_propertyChanges.empty());
    ASSERT_EQ(d.dst.m_propertyChanges.size(), 1u);
    EXPECT_EQ(d.dst.m_propertyChanges[0].strName, L"Label");
    EXPECT_EQ(d.dst.m_propertyChanges[0].pItem, &d.dst);
    EXPECT_EQ(d.dst.m_propertyChanges[0].pPin, d.dst.In(0));
    EXPECT_EQ(d.dst.m_propertyChanges[0].pFromPin, d.pOut);
}

TEST(KzoPinPropagation, RangeTravelsOnlyFromRangeModifiableOutputs)
{
    struct Case {
        EKzoPinType eOutType;
        bool bPropagated;
    };
    // The type of the output decides whether the range travels. In every row the pin takes the new
    // range and its own item notifies; only the two marked rows also reach the connected item.
    const Case cases[] = {{kPinFastDAC2Source2Output, false},
                          {kPinADC1Output, true},
                          {kPinLockin8627Output, true},
                          {kTestPinOut24, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eOutType);
        CWiredTestItem from(1, kTestPlainItemType, {}, {c.eOutType});
        CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5}, {});
        from.ConnectItem(from.Out(0), &to, to.In(0));
        ItemNotifyRecorder notes(from);

        from.Out(0)->SetRange(2.0);

        EXPECT_EQ(from.Out(0)->GetRange(), 2.0);
        EXPECT_EQ(notes.Count(KZO_NOTIFY_PIN_PROPERTY), 1u);
        EXPECT_EQ(to.m_propertyChanges.size(), c.bPropagated ? 1u : 0u);
    }
}

TEST(KzoPinPropagation, GainAndCustomPropertyTravelWithTheirValues)
{
    CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5}, {});
    from.ConnectItem(from.Out(0), &to, to.In(0));
    // Travels as a pointer to this very object, as the last check shows, while the gain travels as
    // a float value.
    SPinCustomProperty custom{1};

    from.Out(0)->SetGain(4.0f);
    from.Out(0)->SetCustomProperty(custom);

    ASSERT_EQ(to.m_propertyChanges.size(), 2u);
    EXPECT_EQ(to.m_propertyChanges[0].strName, L"Gain");
    EXPECT_EQ(to.m_propertyChanges[0].value.vt, KYV_R4);
    EXPECT_EQ(to.m_propertyChanges[0].value.fltVal, 4.0f);
    EXPECT_EQ(to.m_propertyChanges[1].strName, L"Custom");
    EXPECT_EQ(to.m_propertyChanges[1].value.vt, KYV_PINCUSTOM);
    EXPECT_EQ(to.m_propertyChanges[1].value.byref, &custom);
}

TEST(KzoPinPropagation, RangeRulesAnsweringEachOtherInACycleStopAtTheGuard)
{
    // Each item multiplies the range arriving at its input by ten onto its output, which feeds
    // the other: without a bound the change would travel until the stack runs out.
    CWiredTestItem a(1, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22});
    CWiredTestItem b(2, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22});
    a.ConnectItem(a.Out(0), &b, b.In(0));
    b.ConnectItem(b.Out(0), &a, a.In(0));
    // Setting 2 on a's output reports 2 to b, which sets 20 on its own output; that reports 20 to
    // a, which sets 200, and so on. Every step is a new value, so the equality check that stops
    // repeated settings never ends the chain.
    const auto rule = [](CWiredTestItem& self, const CWiredTestItem::SPropertyChange& change) {
        if (change.strName == L"Range")
            self.Out(0)->SetRange(change.value.GetValue<double>() * 10.0);
    };
    a.m_rule = rule;
    b.m_rule = rule;
    DebugLines debug;

    a.Out(0)->SetRange(2.0);   // pins start at 10, which one step would reach

    // The hops alternate between the items, so the length of the chain is the sum of both logs.
    // The bounds leave a little room in how the guard counts its first and last step.
    const size_t nChanges = a.m_propertyChanges.size() + b.m_propertyChanges.size();
    EXPECT_GE(nChanges, 30u);
    EXPECT_LE(nChanges, 32u);
    // The guard writes one line for the whole chain, not one per level while the calls return.
    EXPECT_EQ(debug.Lines().size(), 1u);

    // The next change walks the full depth again.
    a.m_propertyChanges.clear();
    b.m_propertyChanges.clear();
    // Gives 3, 30, 300 and so on, which differ from the ranges left by the first run, so each step
    // counts as a change again. An equal chain length shows that the guard's depth went back to
    // its start when the first chain unwound.
    a.Out(0)->SetRange(3.0);
    EXPECT_EQ(a.m_propertyChanges.size() + b.m_propertyChanges.size(), nChanges);
    EXPECT_EQ(debug.Lines().size(), 2u);
}

// --- Data handed to the items behind an output ---

TEST(KzoPropagateData, SkipsRealHardwareAndSpectroscopySettingsItems)
{
    CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem plain(2, kTestPlainItemType, {kTestPinIn5}, {});
    CWiredTestItem hardware(3, kTestPlainItemType, {kTestPinIn5}, {});
    CWiredTestItem settings(4, kTestPlainItemType, {kTestPinIn5}, {});
    hardware.m_bRealHW = true;
    settings.m_bSpecSettings = true;
    // The hardware item is connected first, so skipping it must not keep the plain item behind it
    // from being reached.
    for (CWiredTestItem* pTo : {&hardware, &plain, &settings})
        from.ConnectItem(from.Out(0), pTo, pTo->In(0));
    int nData = 0;

    from.PropagateData(from.Out(0), 9, &nData);

    ASSERT_EQ(plain.m_executions.size(), 1u);
    EXPECT_EQ(plain.m_executions[0].pPin, plain.In(0));
    EXPECT_EQ(plain.m_executions[0].nValue, 9);
    EXPECT_EQ(plain.m_executions[0].pData, &nData);
    EXPECT_TRUE(hardware.m_executions.empty());
    EXPECT_TRUE(settings.m_executions.empty());
}

TEST(KzoPropagateData, EntersACompositeAtItsFirstChildAndLeavesThroughTheContainerPin)
{
    BoundaryDiagram d(kTestSoftCompositeType, false);

    // The data goes through the container pin to x's input, and the composite itself does not
    // execute.
    d.src.PropagateData(d.src.Out(0), 1, nullptr);
    ASSERT_EQ(d.x.m_executions.size(), 1u);
    EXPECT_EQ(d.x.m_executions[0].pPin, d.x.In(0));
    EXPECT_TRUE(d.composite.m_executions.empty());

    // Starts inside the composite; the value 2 must arrive unchanged at dst, beyond the container
    // pin.
    d.y.PropagateData(d.y.Out(0), 2, nullptr);
    ASSERT_EQ(d.dst.m_executions.size(), 1u);
    EXPECT_EQ(d.dst.m_executions[0].pPin, d.dst.In(0));
    EXPECT_EQ(d.dst.m_executions[0].nValue, 2);
}
