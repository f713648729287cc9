/*
 * Checks how pins of items are wired, unwired and looked up, with composites as the hard part. A
 * connection is stored as an entry on both pins, and the items at its ends are told of changes.
 * Exposing an inner pin gives the composite a container pin and leaves an entry on the inner pin
 * too, so raw lists and followed queries give different answers. Followed queries look through
 * container pins to the items beyond them. The last tests cover pin lookup by id, type or inner
 * chain, and the names and kinds given to output pins.
 */
#include <list>
#include <string>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/WiredTestItem.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

#include <gtest/gtest.h>

namespace {

// Counts raw entries, exposures included; GetConnectedItemsCount instead counts the items reached,
// so the two can differ for an exposed pin.
size_t ConnectionCount(const CKzoPin* pPin)
{
    return pPin->GetConnections().size();
}

// A hardware composite C holding X (input exposed) and Y (output exposed), wired from Src into
// C's input and from C's output to Dst.
struct HWCompositeDiagram {
    CWiredTestItem src{1, kTestPlainItemType, {}, {kTestPinOut22}};
    CWiredTestItem x{2, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22}};
    CWiredTestItem y{3, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22}};
    CWiredTestItem composite{4, kTestHWCompositeType, {}, {}};
    CWiredTestItem dst{5, kTestPlainItemType, {kTestPinIn5}, {}};
    CKzoContPin* pIn = nullptr;
    CKzoContPin* pOut = nullptr;

    // The exposures come first because they return the container pins that the two wires end on.
    HWCompositeDiagram()
    {
        composite.m_bHWComposite = true;
        pIn = composite.Expose(x, *x.In(0));
        pOut = composite.Expose(y, *y.Out(0));
        CKzoItem::ConnectItem(&src, src.Out(0), &composite, pIn);
        CKzoItem::ConnectItem(&composite, pOut, &dst, dst.In(0));
    }
};

}  // namespace

TEST(KzoConnections, RefusedConnectionLeavesBothPinsAloneAndCallsNoHook)
{
    // The trailing 7 is the code with which this item refuses; ConnectItem must pass it on
    // unchanged, where 0 would mean success.
    CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22}, 7);
    CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5}, {});
    ItemNotifyRecorder fromNotes(from);
    ItemNotifyRecorder toNotes(to);

    EXPECT_EQ(from.ConnectItem(from.Out(0), &to, to.In(0)), 7);

    EXPECT_EQ(ConnectionCount(from.Out(0)), 0u);
    EXPECT_EQ(ConnectionCount(to.In(0)), 0u);
    EXPECT_TRUE(fromNotes.Codes().empty());
    EXPECT_TRUE(toNotes.Codes().empty());
}

TEST(KzoConnections, ConnectingAndRemovingTellsBothEndsWithTheirPinIds)
{
    // Both ends use their second pin, so a hook that reported the first one regardless would be
    // caught. Input ids count from 0 and output ids from 1000: In(1) has id 1 and Out(1) has id
    // 1001.
    CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22, kTestPinOut24});
    CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5, kTestPinIn7}, {});
    ItemNotifyRecorder fromNotes(from);
    ItemNotifyRecorder toNotes(to);

    ASSERT_EQ(CKzoItem::ConnectItem(&from, from.Out(1), &to, to.In(1)), 0);
    ASSERT_EQ(fromNotes.Records().size(), 1u);
    EXPECT_EQ(fromNotes.Records()[0].nCode, KZO_NOTIFY_OUTPUT_CONNECTED);
    EXPECT_EQ(fromNotes.Records()[0].nValue, 1001);
    EXPECT_EQ(fromNotes.Records()[0].pData, nullptr);
    EXPECT_FALSE(fromNotes.Records()[0].sender.has_value());
    ASSERT_EQ(toNotes.Records().size(), 1u);
    EXPECT_EQ(toNotes.Records()[0].nCode, KZO_NOTIFY_INPUT_CONNECTED);
    EXPECT_EQ(toNotes.Records()[0].nValue, 1);
    EXPECT_EQ(from.Out(1)->GetConnectedPin(&to), to.In(1));
    EXPECT_EQ(to.In(1)->GetConnectedPin(&from), from.Out(1));

    fromNotes.Clear();
    toNotes.Clear();
    ASSERT_EQ(from.RemoveConnection(from.Out(1), &to, to.In(1)), 0);
    ASSERT_EQ(fromNotes.Records().size(), 1u);
    EXPECT_EQ(fromNotes.Records()[0].nCode, KZO_NOTIFY_OUTPUT_REMOVED);
    EXPECT_EQ(fromNotes.Records()[0].nValue, 1001);
    // The two hooks differ for the input end: connecting reported its own id, 1, while removing
    // reports 1001.
    ASSERT_EQ(toNotes.Records().size(), 1u);
    EXPECT_EQ(toNotes.Records()[0].nCode, KZO_NOTIFY_INPUT_REMOVED);
    EXPECT_EQ(toNotes.Records()[0].nValue, 1001);   // the far pin's id
    EXPECT_EQ(ConnectionCount(from.Out(1)), 0u);
    EXPECT_EQ(ConnectionCount(to.In(1)), 0u);
}

TEST(KzoConnections, WiringToAPinADocumentDoesNotHaveIsRefusedWithoutHooks)
{
    CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5}, {});
    ItemNotifyRecorder fromNotes(from);
    // What a reader gets for a connection naming a pin that is not there.
    CKzoPin* pMissing = to.FindInputPin(2012, 4, 0, {});
    ASSERT_EQ(pMissing, nullptr);

    // A null at either end gives -1, with nothing stored or reported. The output lookup fails
    // because the item's single output has id 1000, not 1004.
    EXPECT_EQ(CKzoItem::ConnectItem(&from, from.Out(0), &to, pMissing), -1);
    EXPECT_EQ(CKzoItem::ConnectItem(&from, from.FindOutputPin(2012, 1004, 0, {}), &to, to.In(0)), -1);
    EXPECT_EQ(CKzoItem::ConnectItem(nullptr, nullptr, &to, to.In(0)), -1);
    EXPECT_EQ(CKzoItem::RemoveConnection(&from, from.Out(0), &to, pMissing), -1);
    EXPECT_EQ(from.Out(0)->ConnectItem(&to, nullptr), -1);

    EXPECT_EQ(ConnectionCount(from.Out(0)), 0u);
    EXPECT_EQ(ConnectionCount(to.In(0)), 0u);
    EXPECT_TRUE(fromNotes.Codes().empty());
}

TEST(KzoConnections, RemoveAllConnectionsLeavesNoEntryOnEitherSide)
{
    CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem a(2, kTestPlainItemType, {kTestPinIn5}, {});
    CWiredTestItem b(3, kTestPlainItemType, {kTestPinIn5}, {});
    from.ConnectItem(from.Out(0), &a, a.In(0));
    from.ConnectItem(from.Out(0), &b, b.In(0));
    ASSERT_EQ(ConnectionCount(from.Out(0)), 2u);

    // Clearing only the near list would leave a and b pointing back at a pin that no longer knows
    // them.
    EXPECT_EQ(from.Out(0)->RemoveAllConnections(), 0);

    EXPECT_EQ(ConnectionCount(from.Out(0)), 0u);
    EXPECT_EQ(ConnectionCount(a.In(0)), 0u);
    EXPECT_EQ(ConnectionCount(b.In(0)), 0u);
}

TEST(KzoConnections, RemovingOneOfTwoEqualConnectionsKeepsTheOther)
{
    CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5}, {});
    // Duplicates are kept, so each pin now holds two identical entries. Removal must take one from
    // each side: taking all matches would give 0, and taking from one side only would give 1 and
    // 2.
    from.ConnectItem(from.Out(0), &to, to.In(0));
    from.ConnectItem(from.Out(0), &to, to.In(0));

    from.RemoveConnection(from.Out(0), &to, to.In(0));

    EXPECT_EQ(ConnectionCount(from.Out(0)), 1u);
    EXPECT_EQ(ConnectionCount(to.In(0)), 1u);
}

TEST(KzoConnections, HooksAcrossACompositeBoundaryReachTheInnerItemNotTheComposite)
{
    CWiredTestItem src(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem inner(2, kTestPlainItemType, {kTestPinIn5, kTestPinIn7}, {});
    CWiredTestItem composite(3, kTestSoftCompositeType, {}, {});
    // This first exposed pin is never wired; it is there so that the reported id, 1, can only come
    // from the second.
    composite.Expose(inner, *inner.In(0));
    CKzoPin* pContainer = composite.Expose(inner, *inner.In(1));
    ItemNotifyRecorder innerNotes(inner);
    ItemNotifyRecorder compositeNotes(composite);

    src.ConnectItem(src.Out(0), &composite, pContainer);

    ASSERT_EQ(innerNotes.Records().size(), 1u);
    EXPECT_EQ(innerNotes.Records()[0].nCode, KZO_NOTIFY_INPUT_CONNECTED);
    EXPECT_EQ(innerNotes.Records()[0].nValue, 1);
    EXPECT_TRUE(compositeNotes.Codes().empty());
    // The record itself stays on the container pin.
    EXPECT_EQ(src.Out(0)->GetConnectedPin(), pContainer);
}

TEST(KzoConnections, ResolvingAnEndTellsDirectBackAndInner)
{
    HWCompositeDiagram d;
    // pAsking makes the call; pItem and pPin name the end it asks about, and the last two say
    // where the answer must point.
    struct Case {
        const char* name;
        CKzoItem* pAsking;
        CKzoItem* pItem;
        CKzoPin* pPin;
        EKzoConnectionType eExpected;
        CKzoItem* pExpectedItem;
        CKzoPin* pExpectedPin;
    };
    // In the last case Y asks about the container pin that exposes Y's own output, so the inward
    // path leads back to the asker and the result is KZO_CONNECTION_BACK_TO_ITEM, not
    // KZO_CONNECTION_INTO_COMPOSITE.
    const Case cases[] = {
        {"plain item", &d.src, &d.dst, d.dst.In(0), KZO_CONNECTION_DIRECT, &d.dst, d.dst.In(0)},
        {"into composite", &d.src, &d.composite, d.pIn, KZO_CONNECTION_INTO_COMPOSITE, &d.x, d.x.In(0)},
        {"back to asker", &d.y, &d.composite, d.pOut, KZO_CONNECTION_BACK_TO_ITEM, &d.y, d.y.Out(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both arguments are passed by reference and overwritten with the resolved end, so each
        // call works on fresh copies.
        CKzoItem* pItem = c.pItem;
        CKzoPin* pPin = c.pPin;
        EXPECT_EQ(c.pAsking->ResolveConnection(pItem, pPin), c.eExpected);
        EXPECT_EQ(pItem, c.pExpectedItem);
        EXPECT_EQ(pPin, c.pExpectedPin);
        pItem = c.pItem;
        pPin = c.pPin;
        EXPECT_EQ(c.pAsking->ResolveFirstConnection(pItem, pPin), c.eExpected);
    }
}

TEST(KzoConnections, NestedCompositeResolvesToTheInnermostItemOrOneLevel)
{
    CWiredTestItem src(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem inner(2, kTestPlainItemType, {kTestPinIn5}, {});
    CWiredTestItem middle(3, kTestSoftCompositeType, {}, {});
    CWiredTestItem outer(4, kTestSoftCompositeType, {}, {});
    // Built from the inside out: the outer composite exposes the container pin that the middle one
    // has just returned.
    CKzoContPin* pMiddle = middle.Expose(inner, *inner.In(0));
    CKzoContPin* pOuter = outer.Expose(middle, *pMiddle);

    CKzoItem* pItem = &outer;
    CKzoPin* pPin = pOuter;
    EXPECT_EQ(src.ResolveConnection(pItem, pPin), KZO_CONNECTION_INTO_COMPOSITE);
    EXPECT_EQ(pItem, &inner);
    EXPECT_EQ(pPin, inner.In(0));

    // The same start now ends one level down: outer leads to middle and pMiddle, while the full
    // walk went on to inner and its input.
    pItem = &outer;
    pPin = pOuter;
    EXPECT_EQ(src.ResolveFirstConnection(pItem, pPin), KZO_CONNECTION_INTO_COMPOSITE);
    EXPECT_EQ(pItem, &middle);
    EXPECT_EQ(pPin, pMiddle);
}

TEST(KzoConnections, AnUnconnectedPinIsNotWiredAndLeadsNowhere)
{
    CWiredTestItem item(1, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22});
    CKzoPin* pPin = item.Out(0);
    CKzoItem* pItem = nullptr;
    CKzoPin* pFar = nullptr;

    // With no connections, these lookups give null or false and the count gives 0, so callers have
    // to test the result before using it.
    EXPECT_FALSE(pPin->IsWired());
    EXPECT_FALSE(pPin->HaveParallelOutputSequence());
    EXPECT_EQ(pPin->GetConnectedItem(), nullptr);
    EXPECT_FALSE(pPin->GetConnectedItem(pItem, pFar));
    EXPECT_EQ(pPin->GetConnectedItemsCount(), 0);
    EXPECT_EQ(pPin->GetConnectedPin(), nullptr);
    EXPECT_FALSE(pPin->IsMeasuredChannel());
    EXPECT_TRUE(item.IsFirstLevelItem());
    EXPECT_TRUE(item.IsLastLevelItem());
    EXPECT_EQ(item.GetConnectedItem(), nullptr);
    EXPECT_FALSE(item.HaveParallelOutputSequence());
}

TEST(KzoConnections, WiredItemIsNoLongerFirstOrLastLevel)
{
    // Having a pin isn't enough to change the level. The first item keeps an open input and stays
    // first; the second keeps an open output and stays last.
    CWiredTestItem from(1, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22});
    CWiredTestItem to(2, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22});
    from.ConnectItem(from.Out(0), &to, to.In(0));

    EXPECT_TRUE(from.IsFirstLevelItem());
    EXPECT_FALSE(from.IsLastLevelItem());
    EXPECT_FALSE(to.IsFirstLevelItem());
    EXPECT_TRUE(to.IsLastLevelItem());
    EXPECT_EQ(from.GetConnectedItem(), &to);
}

TEST(KzoConnections, IsMeasuredChannelOnlyThroughTheMeasureItemsChannelInput)
{
    struct Case {
        EKzoItemType eItemType;
        EKzoPinType ePinType;
        bool bMeasured;
    };
    // Item type and pin type must both match: the second case fails on the pin alone, the third on
    // the item alone.
    const Case cases[] = {
        {kItemMeasure, kPinMeasureChannelIn, true},
        {kItemMeasure, 417, false},
        {kTestKindW, kPinMeasureChannelIn, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eItemType * 1000 + c.ePinType);
        CWiredTestItem channel(1, kTestPlainItemType, {}, {kTestPinOut22});
        CWiredTestItem other(2, c.eItemType, {c.ePinType}, {});
        channel.ConnectItem(channel.Out(0), &other, other.In(0));
        EXPECT_EQ(channel.Out(0)->IsMeasuredChannel(), c.bMeasured);
    }
}

TEST(KzoConnections, MeasuredChannelIsFoundInsideAComposite)
{
    CWiredTestItem channel(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem measure(2, kItemMeasure, {kPinMeasureChannelIn}, {});
    CWiredTestItem composite(3, kTestSoftCompositeType, {}, {});
    CKzoPin* pContainer = composite.Expose(measure, *measure.In(0));
    channel.ConnectItem(channel.Out(0), &composite, pContainer);

    EXPECT_TRUE(channel.Out(0)->IsMeasuredChannel());
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    // One listed type is enough: kTestKindG0 is absent from the diagram and does not spoil the
    // search. The pin type 0 sets no condition here, and the result is the measure item, not the
    // composite that the wire names.
    ASSERT_TRUE(channel.Out(0)->GetConnectedItem(std::list<EKzoItemType>{kTestKindG0, kItemMeasure}, 0, pItem, pPin));
    EXPECT_EQ(pItem, &measure);
    EXPECT_EQ(pPin, measure.In(0));
}

TEST(KzoConnections, ExposedPinQueriesFollowTheContainerPinOutward)
{
    HWCompositeDiagram d;
    CKzoPin* pInner = d.y.Out(0);   // its only entry is the exposure

    // Y holds no wire itself, yet counts as wired because the container pin over its output is
    // wired to Dst.
    EXPECT_TRUE(pInner->IsWired());
    EXPECT_EQ(pInner->GetConnectedItemsCount(), 1);
    EXPECT_EQ(pInner->GetConnectedItem(), &d.dst);
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    ASSERT_TRUE(pInner->GetConnectedItem(pItem, pPin));
    EXPECT_EQ(pItem, &d.dst);
    EXPECT_EQ(pPin, d.dst.In(0));
    EXPECT_TRUE(pInner->IsConnectedWith(kTestPlainItemType, 5));
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    EXPECT_TRUE(pInner->GetConnectedItems(items, pins));
    EXPECT_EQ(items, std::list<CKzoItem*>{&d.dst});
    EXPECT_EQ(pins, std::list<CKzoPin*>{d.dst.In(0)});
    // The raw list names the composite.
    std::list<CKzoItem*> raw;
    pInner->GetConnectedItems(raw);
    EXPECT_EQ(raw, std::list<CKzoItem*>{&d.composite});
    EXPECT_FALSE(d.y.IsLastLevelItem());
}

TEST(KzoConnections, ExposureOfAnUnwiredContainerPinDoesNotCount)
{
    CWiredTestItem inner(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem composite(2, kTestSoftCompositeType, {}, {});
    composite.Expose(inner, *inner.Out(0));
    CKzoPin* pInner = inner.Out(0);
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;

    // The exposure entry alone satisfies IsConnected, whereas IsWired needs a wire on the
    // container pin, and here there is none.
    EXPECT_TRUE(pInner->IsConnected());
    EXPECT_FALSE(pInner->IsWired());
    EXPECT_EQ(pInner->GetConnectedItemsCount(), 0);
    EXPECT_EQ(pInner->GetConnectedItem(), nullptr);
    EXPECT_FALSE(pInner->GetConnectedItem(pItem, pPin));
    EXPECT_FALSE(pInner->HaveParallelOutputSequence());
    EXPECT_TRUE(pInner->IsCompositeChildConnection(pInner->GetConnections().front()));
    EXPECT_TRUE(inner.IsLastLevelItem());
}

TEST(KzoConnections, ContainerPinCountsEveryOutsideConnectionOfTheExposure)
{
    CWiredTestItem inner(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem composite(2, kTestSoftCompositeType, {}, {});
    CWiredTestItem a(3, kTestPlainItemType, {kTestPinIn5}, {});
    CWiredTestItem b(4, kTestPlainItemType, {kTestPinIn5}, {});
    CWiredTestItem c(5, kTestPlainItemType, {kTestPinIn5}, {});
    CKzoContPin* pContainer = composite.Expose(inner, *inner.Out(0));
    composite.ConnectItem(pContainer, &a, a.In(0));
    composite.ConnectItem(pContainer, &b, b.In(0));
    // The inner pin is also wired directly, past its composite, so its own list has two entries:
    // the exposure and c.
    inner.ConnectItem(inner.Out(0), &c, c.In(0));

    // The exposure stands for the two wires on the container pin, a and b, and c adds one: 2 + 1 =
    // 3.
    EXPECT_EQ(inner.Out(0)->GetConnectedItemsCount(), 3);
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    EXPECT_TRUE(inner.Out(0)->GetConnectedItems(kTestPlainItemType, items, pins));
    // The exposure was entered first, so the items behind it come before c.
    EXPECT_EQ(items, (std::list<CKzoItem*>{&a, &b, &c}));
    EXPECT_TRUE(inner.Out(0)->HaveParallelOutputSequence());
}

TEST(KzoConnections, ConnectedItemsOfListedTypesOnly)
{
    CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22});
    CWiredTestItem a(2, kTestKindG, {kTestPinIn5}, {});
    CWiredTestItem b(3, kTestKindG2, {kTestPinIn5}, {});
    CWiredTestItem c(4, kTestKindG, {kTestPinIn7}, {});
    for (CWiredTestItem* pTo : {&a, &b, &c})
        from.ConnectItem(from.Out(0), pTo, pTo->In(0));

    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    EXPECT_TRUE(from.Out(0)->GetConnectedItems(kTestKindG, items, pins));
    EXPECT_EQ(items, (std::list<CKzoItem*>{&a, &c}));
    EXPECT_EQ(pins, (std::list<CKzoPin*>{a.In(0), c.In(0)}));

    std::list<CKzoItem*> none;
    std::list<CKzoPin*> nonePins;
    EXPECT_FALSE(from.Out(0)->GetConnectedItems(kTestKindG3, none, nonePins));

    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    // The first receiver has the right item type, but its pin is of type kTestPinIn5, so the
    // search must go on to c.
    ASSERT_TRUE(from.Out(0)->GetConnectedItem(kTestKindG, kTestPinIn7, pItem, pPin));
    EXPECT_EQ(pItem, &c);
    EXPECT_FALSE(from.Out(0)->IsConnectedWith(kTestKindG2, kTestPinIn7));
    EXPECT_EQ(from.Out(0)->GetConnectedPin(&b), b.In(0));
    EXPECT_EQ(from.Out(0)->GetConnectedPin(&from), nullptr);
}

TEST(KzoConnections, ParallelOutputSequenceNeedsTwoDifferentItems)
{
    CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22, kTestPinOut24});
    CWiredTestItem a(2, kTestPlainItemType, {kTestPinIn5, kTestPinIn7}, {});
    CWiredTestItem b(3, kTestPlainItemType, {kTestPinIn5}, {});

    // Two wires to two pins of one item are still a single sequence.
    from.ConnectItem(from.Out(0), &a, a.In(0));
    from.ConnectItem(from.Out(1), &a, a.In(1));
    EXPECT_FALSE(from.HaveParallelOutputSequence());

    from.RemoveConnection(from.Out(1), &a, a.In(1));
    from.ConnectItem(from.Out(1), &b, b.In(0));
    EXPECT_TRUE(from.HaveParallelOutputSequence());
    // The item looks across its outputs; this pin alone leads only to a.
    EXPECT_FALSE(from.Out(0)->HaveParallelOutputSequence());
}

TEST(KzoConnections, FirstNonCompositeConnectedItemEndsAtASequenceEndPin)
{
    struct Case {
        const char* name;
        EKzoPinType eTargetType;
        bool bBehindComposite;
        bool bFound;
    };
    // A target pin of type 11 ends the search with null, even though the item is wired, and the
    // rule holds behind a composite too.
    const Case cases[] = {
        {"plain", 5, false, true},
        {"sequence end", 11, false, false},
        {"inside a composite", 5, true, true},
        {"sequence end inside a composite", 11, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWiredTestItem from(1, kTestPlainItemType, {}, {kTestPinOut22});
        CWiredTestItem to(2, kTestPlainItemType, {c.eTargetType}, {});
        CWiredTestItem composite(3, kTestSoftCompositeType, {}, {});
        if (c.bBehindComposite)
            from.ConnectItem(from.Out(0), &composite, composite.Expose(to, *to.In(0)));
        else
            from.ConnectItem(from.Out(0), &to, to.In(0));
        EXPECT_EQ(from.GetFirstNonCompositeConnectedItem(), c.bFound ? &to : nullptr);
    }
}

TEST(KzoConnections, FindInputPinCountsOlderFilesWithoutTheUncountedType)
{
    CWiredTestItem item(1, kTestPlainItemType, {kTestPinIn5, kTestPinIn813, kTestPinIn7},
                        {kTestPinOut22, kTestPinOut24});
    struct Case {
        int32_t nVersion;
        int32_t nID;
        EKzoPinType eType;
        CKzoPin* pExpected;
    };
    // At version 1006 the ids skip the kTestPinIn813 pin: In(0) is 0, In(2) is 1, and id 2 finds
    // nothing. At 1007 and 2012 that pin takes part, so id 1 is In(1) and id 2 is In(2). A
    // non-zero type replaces the id: with id 0 and type 7 the answer is In(2), and type 9 gives
    // null instead of falling back to In(0).
    const Case cases[] = {
        {1006, 1, 0, item.In(2)},
        {1006, 0, 0, item.In(0)},
        {1007, 1, 0, item.In(1)},
        {2012, 2, 0, item.In(2)},
        {1006, 2, 0, nullptr},
        {2012, 9, 0, nullptr},
        {2012, 0, 7, item.In(2)},
        {2012, 0, 9, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nVersion * 100 + c.nID * 10 + c.eType);
        EXPECT_EQ(item.FindInputPin(c.nVersion, c.nID, c.eType, {}), c.pExpected);
    }
    // Outputs are counted from 1000, so 1001 is the second of two and 1002 lies past the end.
    EXPECT_EQ(item.FindOutputPin(1006, 1001, 0, {}), item.Out(1));
    EXPECT_EQ(item.FindOutputPin(1006, 1002, 0, {}), nullptr);
    EXPECT_EQ(item.FindOutputPin(2012, 0, 24, {}), item.Out(1));
    // Sub ids mean nothing to an item that is not a composite.
    EXPECT_EQ(item.FindInputPin(2012, 0, 7, {4, 5}), item.In(2));
}

TEST(KzoConnections, FindPinOnACompositeSelectsTheContainerPinByItsInnerChain)
{
    CWiredTestItem a(21, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22});
    CWiredTestItem b(22, kTestPlainItemType, {kTestPinIn5}, {kTestPinOut22});
    CWiredTestItem middle(30, kTestSoftCompositeType, {}, {});
    CWiredTestItem outer(40, kTestSoftCompositeType, {}, {});
    // A container pin's path lists the item ids from the composite inwards: pA is {21}, and pB,
    // which passes through middle, is {30, 22}.
    CKzoContPin* pA = outer.Expose(a, *a.In(0));
    CKzoContPin* pMiddle = middle.Expose(b, *b.In(0));
    CKzoContPin* pB = outer.Expose(middle, *pMiddle);
    CKzoContPin* pOutA = outer.Expose(a, *a.Out(0));

    EXPECT_EQ(outer.FindInputPin(2012, 0, 5, {21}), pA);
    EXPECT_EQ(outer.FindInputPin(2012, 0, 5, {30, 22}), pB);
    // The path must be complete. {30} stops short of the inner item, and {22} leaves out the
    // composite around it.
    EXPECT_EQ(outer.FindInputPin(2012, 0, 5, {30}), nullptr);
    EXPECT_EQ(outer.FindInputPin(2012, 0, 5, {22}), nullptr);
    EXPECT_EQ(outer.FindInputPin(2012, 0, 7, {21}), nullptr);
    // Without a path, type 5 fits both pA and pB, and the one exposed first is returned.
    EXPECT_EQ(outer.FindInputPin(2012, 0, 5, {}), pA);
    EXPECT_EQ(outer.FindOutputPin(2012, 0, 22, {21}), pOutA);
}

TEST(KzoConnections, SubIdListsMatchOnlyWhenEqualInOrder)
{
    // Two empty lists count as equal; a list that is only the start of the other doesn't match.
    EXPECT_TRUE(CKzoItem::IsAllSubPinIDsMatching({}, {}));
    EXPECT_TRUE(CKzoItem::IsAllSubPinIDsMatching({1, 2}, {1, 2}));
    EXPECT_FALSE(CKzoItem::IsAllSubPinIDsMatching({1, 2}, {2, 1}));
    EXPECT_FALSE(CKzoItem::IsAllSubPinIDsMatching({1}, {1, 2}));
}

TEST(KzoChannelNames, SourceWordOfThePinType)
{
    struct Case {
        EKzoPinType eType;
        const wchar_t* pszExpected;   // null: no source word
    };
    // The number in a word isn't always the one in the constant's name: kPinADC1Output gives ad1,
    // but kPinPiezoModulationOutput1 gives modI_0, so the words cannot simply be built from the
    // names.
    const Case cases[] = {
        {kPinPLLPIControlOutput, L"f-src"},
        {kPinScanProcessorZOut, L"z-src"},
        {kPinADC1Output, L"ad1-src"},
        {kPinLmqPLLPhaseOut, L"p-src"},
        {kPinPllMemoryScopeChannelAOut, L"Scope1-src"},
        {kPinPiezoModulationOutput1, L"modI_0-src"},
        {kPinLmqPLLAuxiliaryOutput, L"d1-src"},
        {kPinPulseCounter2CountRateOut, L"pulsecnt2-src"},
        {kPinExternalRealHWOutput, nullptr},
        {kPinDACHVAmpHVOutput, nullptr},
        {0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        CWiredTestItem item(1, kTestPlainItemType, {}, {c.eType});
        // The preset text shows that a pin with no source word returns false and leaves the
        // caller's string untouched.
        std::wstring strSource = L"kept";
        EXPECT_EQ(item.Out(0)->GetChannelDescriptor(strSource), c.pszExpected != nullptr);
        EXPECT_EQ(strSource, c.pszExpected != nullptr ? c.pszExpected : L"kept");
    }
}

TEST(KzoChannelNames, PinKindsOfStatusConvertersAndWatchedSpeeds)
{
    struct Case {
        EKzoPinType eType;
        bool bStatusADC;
        bool bSpeedWatch;
    };
    // The cases sit on the borders: the status kind takes in kPinLumoADC4Output but not
    // kPinLumoADC5Output, and speed watching takes a phase output but not the amplitude output
    // beside it.
    const Case cases[] = {
        {kPinLumoADC1Output, true, false},          {kPinLumoADC4Output, true, false},
        {kPinLumoADC5Output, false, false},         {kPinLmqLockin1PhaseOut, false, true},
        {kPinLmqLockin2PhaseOut, false, true},      {kPinLmqPLLPhaseOut, false, true},
        {kPinLmqLockin1AmplitudeOut, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        CWiredTestItem item(1, kTestPlainItemType, {}, {c.eType});
        EXPECT_EQ(item.Out(0)->IsStatusADCPin(), c.bStatusADC);
        EXPECT_EQ(item.Out(0)->SupportSpeedOfChangeWatch(), c.bSpeedWatch);
    }
}

TEST(KzoChannelNames, UniqueChannelLabelNamesLabelItemAndOutputNumber)
{
    // Label, item id and output position are joined with underscores. The last part is the
    // position 2, not the pin id 1002.
    CWiredTestItem item(17, kTestPlainItemType, {}, {kTestPinOut22, kTestPinOut24, kTestPinOut26});
    item.Out(2)->SetLabel(L"Out");
    EXPECT_EQ(item.Out(2)->GetUniqueChannelLabel(), L"Out_17_2");

    // The result is cut at 259 characters. A label of 300 fills that by itself, so no item or
    // output number is left in it.
    item.Out(0)->SetLabel(std::wstring(300, L'x'));
    const std::wstring strLong = item.Out(0)->GetUniqueChannelLabel();
    EXPECT_EQ(strLong.size(), 259u);
    EXPECT_EQ(strLong, std::wstring(259, L'x'));
}
