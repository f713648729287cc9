/*
 * Builds CKzoItem objects from small hand-made descriptors and checks their pins, properties,
 * ownership rules and notifications. MakeItem supplies most items; a test then changes one through
 * its setters and reads it back, or counts what a listener received. Listeners are plain function
 * pointers with a context pointer, so the helper structs keep their results in that context. Item
 * deletion is itself a notification, which makes the lifetimes of item and listener matter: a
 * context must outlive the item or be removed first.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Creation takes two steps because Create makes the pins and calls the virtual UpdatePin for them,
// which a base constructor could not dispatch to a derived class. Until Create has run, the item
// has no pins to test.
std::unique_ptr<CKzoItem> MakeItem(DescriptorBuilder builder, int32_t nID = 1)
{
    auto info = builder.Build();
    auto item = std::make_unique<CKzoItem>(nID, info.get());
    item->Create(-1, nullptr);
    return item;
}

// Some notifications carry a number in the data pointer itself, not the address of one. The cast
// reads that number back, and the result must not be dereferenced.
intptr_t DataAsInt(void* pData)
{
    return reinterpret_cast<intptr_t>(pData);
}

}  // namespace

// --- Creation ---

TEST(KzoItem, CreatesInputPinsFromZeroAndOutputPinsFromThousand)
{
    auto item = MakeItem(DescriptorBuilder(kItemLockin8101)
                             .InPin(kTestPinIn1)
                             .InPin(kTestPinIn3)
                             .OutPin(kTestPinOut2)
                             .OutPin(kTestPinOut4)
                             .OutPin(kTestPinOut6),
                         7);

    // The sizes are asserted, not just expected, because the lines below index into both lists and
    // would read past the end if a pin were missing.
    ASSERT_EQ(item->GetInputPins().size(), 2u);
    ASSERT_EQ(item->GetOutputPins().size(), 3u);
    EXPECT_EQ(item->GetInputPins()[0]->GetId(), 0);
    EXPECT_EQ(item->GetInputPins()[1]->GetId(), 1);
    EXPECT_EQ(item->GetOutputPins()[0]->GetId(), 1000);
    EXPECT_EQ(item->GetOutputPins()[1]->GetId(), 1001);
    EXPECT_EQ(item->GetOutputPins()[2]->GetId(), 1002);
    // Ids count up from 0 on the input side, so two inputs give 0 and 1, and the last id is the
    // count less one.
    EXPECT_EQ(item->GetLastInPinID(), 1);
    EXPECT_EQ(item->GetId(), 7);   // Create(-1, ...) keeps the constructor's id
    EXPECT_EQ(item->GetOutputPins()[1]->GetOwner(), item.get());
    // These lookups take a pin id, not a type. Id 1 is the second declared input, of type 3, and
    // id 1002 is the third output, of type 6.
    EXPECT_EQ(item->GetInputPin(1)->GetType(), 3);
    EXPECT_EQ(item->GetOutputPin(1002)->GetType(), 6);
    // Three outputs use ids 1000 to 1002, so 1003 is the first free one and gives null.
    EXPECT_EQ(item->GetOutputPin(1003), nullptr);
}

TEST(KzoItem, LastInputPinIdIsMinusOneWithoutInputs)
{
    auto item = MakeItem(DescriptorBuilder(kItemLockin8101).OutPin(kTestPinOut2));
    // -1 is one below the first input id, so "last id + 1" still equals the number of inputs when
    // there are none.
    EXPECT_EQ(item->GetLastInPinID(), -1);
}

TEST(KzoItem, CreateWithAnIdReplacesIt)
{
    // Built by hand because the test needs the descriptor pointer for comparison and an id other
    // than -1 passed to Create.
    auto info = DescriptorBuilder(kItemLockin8101).Build();
    CKzoItem item(3, info.get());
    item.Create(42, nullptr);
    EXPECT_EQ(item.GetId(), 42);
    EXPECT_EQ(item.GetItemInfo(), info.get());
}

TEST(KzoItem, PinLookupByTypeSearchesInputsForOddAndOutputsForEvenTypes)
{
    // Type 7 exists on both sides only by its number: the parity decides where to look.
    auto item =
        MakeItem(DescriptorBuilder(kItemLockin8101).InPin(kTestPinIn7).OutPin(kTestPinOut8).OutPin(kTestPinOut10));
    EXPECT_EQ(item->GetPinFromType(kTestPinIn7), item->GetInputPin(0));
    EXPECT_EQ(item->GetPinFromType(kTestPinOut8), item->GetOutputPin(1000));
    // The two even types are told apart by declaration order: 8 came first and got id 1000, 10 got
    // 1001.
    EXPECT_EQ(item->GetPinFromType(kTestPinOut10), item->GetOutputPin(1001));
    EXPECT_EQ(item->GetPinFromType(kTestPinUndeclared), nullptr);
    // This lookup stays on the input side, so a type that exists only as an output is not found.
    EXPECT_EQ(item->GetInputPinFromType(kTestPinOut8), nullptr);
    // The flag picks the side to search: false looks among the outputs, true among the inputs.
    EXPECT_NE(item->GetPinInfo(kTestPinOut8, false), nullptr);
    EXPECT_EQ(item->GetPinInfo(kTestPinOut8, true), nullptr);
}

TEST(KzoItem, BuildsTheGeneralPropertiesAndCompositesWithSubParameters)
{
    DescriptorBuilder builder(kItemLockin8101);
    // SubParam belongs to the Param before it, so both sub-parameters go into composite 200 and
    // composite 150 stays empty. One sub-parameter deliberately has the same id as its composite.
    builder.GeneralProperties()
        .Param(150, L"Empty", KYV_COMPOSITE, 1)
        .Param(200, L"Control", KYV_COMPOSITE, 1)
        .SubParam(201, L"Rate", KYV_R8, 1, 2.0)
        .SubParam(200, L"Value", KYV_R8, 1, 1.5);
    auto item = MakeItem(std::move(builder));

    CKzoParam param;
    // Ids 1 to 3 are not declared above; GeneralProperties adds them. Other tests use 1 as the
    // item's name and 2 as its description.
    for (int32_t nID : {1, 2, 3}) {
        SCOPED_TRACE(nID);
        EXPECT_TRUE(item->GetProperty(nID, param));
    }
    EXPECT_FALSE(item->GetProperty(150, param));   // a composite without sub-parameters is left out

    ASSERT_TRUE(item->GetProperty(200, param));
    ASSERT_TRUE(param.m_vtValue.IsComposite());
    ASSERT_NE(param.m_vtValue.pCompParam, nullptr);
    EXPECT_EQ(param.m_vtValue.pCompParam->size(), 2u);
    // The third argument names the composite to look in. Here 200 inside 200 is the sub-parameter
    // "Value" with 1.5, not the composite itself, so equal ids on the two levels do not clash.
    ASSERT_TRUE(item->GetProperty(200, param, 200));
    EXPECT_DOUBLE_EQ(param.m_vtValue.dblVal, 1.5);
    // Filling in a default during creation does not count as a modification.
    EXPECT_FALSE(param.m_bModified);
}

TEST(KzoItem, PaletteTypeFollowsTheItemTypeRanges)
{
    struct Case {
        EKzoItemType eType;
        int nPaletteType;
    };
    // The cases sit on both sides of each boundary: 3 to 3580 gives 3, 3582 to 7926 gives 1, and
    // 7928 begins the range that gives 2. The single values 3581 and 7927 between the ranges give
    // 0, as do the types below 3.
    const Case cases[] = {{0, 0}, {2, 0}, {3, 3}, {3580, 3}, {3581, 0}, {3582, 1},
                          {7926, 1}, {7927, 0}, {7928, 2}, {kItemLockin8101, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        EXPECT_EQ(CKzoItem::GetPaletteType(c.eType), c.nPaletteType);
    }
}

TEST(KzoItem, SweepContextAndCompositeKindsComeFromTheType)
{
    for (EKzoItemType eType :
         {kItemSweepContext1, kItemSweepContext2, kItemSweepContext3, kItemSweepContext4, kItemBias}) {
        SCOPED_TRACE(eType);
        EXPECT_TRUE(MakeItem(DescriptorBuilder(eType))->IsSweepContextItem());
    }
    EXPECT_FALSE(MakeItem(DescriptorBuilder(kTestKindR))->IsSweepContextItem());
    EXPECT_TRUE(MakeItem(DescriptorBuilder(kItemActionComposite))->IsCompositeItem());
    EXPECT_FALSE(MakeItem(DescriptorBuilder(kItemLockin8101))->IsCompositeItem());
}

TEST(KzoItem, ExecuteWritesItsTraceLineToTheDebugOutput)
{
    std::vector<std::wstring> lines;
    // The sink is installed before the item is made, so the single line expected below also shows
    // that creation writes nothing.
    platform::SetDebugOutputSinkForTesting([&](std::wstring_view line) { lines.emplace_back(line); });
    auto item = MakeItem(DescriptorBuilder(kItemLockin8101), 12);
    item->Execute(nullptr, 0, nullptr);
    // The sink holds a reference to the local vector, so it is cleared before the first ASSERT,
    // which could leave the function early and let later output write into a dead vector.
    platform::SetDebugOutputSinkForTesting({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"KzoItem :12 Executed\n");
}

TEST(KzoItem, EmbeddedItemsAreOwnedByTheirHolder)
{
    auto item = MakeItem(DescriptorBuilder(kItemLockin8101));
    // The holder takes over the unique_ptr and returns the raw pointer, which stays usable only
    // while the holder keeps the item. Passing null adds nothing and returns null.
    CKzoItem* pFirst = item->AddEmbeddedItem(MakeItem(DescriptorBuilder(kTestKindL), 2));
    CKzoItem* pSecond = item->AddEmbeddedItem(MakeItem(DescriptorBuilder(kTestKindL), 3));
    EXPECT_EQ(item->AddEmbeddedItem(nullptr), nullptr);
    EXPECT_EQ(item->EmbeddedItems(), (std::list<CKzoItem*>{pFirst, pSecond}));

    // Taken out, the item belongs to the caller; an item not listed gives nothing.
    std::unique_ptr<CKzoItem> pTaken = item->RemoveEmbeddedItem(pFirst);
    EXPECT_EQ(pTaken.get(), pFirst);
    EXPECT_EQ(item->RemoveEmbeddedItem(pFirst), nullptr);
    EXPECT_EQ(item->EmbeddedItems(), std::list<CKzoItem*>{pSecond});

    // A copy has none of the original's; the holder deletes what it still holds (the sanitizers
    // see a double free or a leak).
    CKzoItem copy(*item);
    EXPECT_FALSE(copy.HaveEmbeddedItems());
    bool bDeleted = false;
    // A lambda can become a plain callback pointer only if it captures nothing, so the flag
    // travels through the context pointer.
    pSecond->AddNotifyCallBack(
        [](void* pContext, int nCode, int, void*, SSenderInfo*) {
            if (nCode == KZO_NOTIFY_ITEM_DELETED)
                *static_cast<bool*>(pContext) = true;
            return 0;
        },
        &bDeleted);
    // Deleting the holder deletes pSecond with it, so that pointer must not be used after this
    // line. The flag is the proof that the deletion took place.
    item.reset();
    EXPECT_TRUE(bDeleted);
    // The item taken out earlier outlives its former holder.
    EXPECT_EQ(pTaken->GetId(), 2);
}

TEST(KzoItem, CopyHasItsOwnPinsWithoutConnectionsAndNoListeners)
{
    DescriptorBuilder builder(kItemLockin8101);
    builder.GeneralProperties().InPin(kTestPinIn1).OutPin(kTestPinOut2);
    auto item = MakeItem(std::move(builder));
    item->SetTextPropertyValue(1, L"Source", nullptr);
    // The gain is set after creation, so finding 2.5 in the copy shows that the pin's current
    // state is carried over.
    item->GetOutputPin(1000)->SetGain(2.5f);
    // Attached before the copy is made; if listeners were copied too, the change to the copy below
    // would reach this recorder.
    ItemNotifyRecorder recorder(*item);

    CKzoItem copy(*item);
    EXPECT_EQ(copy.GetName(), L"Source");
    ASSERT_EQ(copy.GetOutputPins().size(), 1u);
    EXPECT_NE(copy.GetOutputPin(1000), item->GetOutputPin(1000));
    EXPECT_EQ(copy.GetOutputPin(1000)->GetOwner(), &copy);
    EXPECT_FLOAT_EQ(copy.GetOutputPin(1000)->GetGain(), 2.5f);
    EXPECT_FALSE(copy.GetOutputPin(1000)->IsConnected());
    EXPECT_EQ(copy.GetItemInfo(), item->GetItemInfo());

    // The sender matters: a change without one sends no property notification, and a count of zero
    // would then prove nothing about the copied listeners.
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    copy.SetTextPropertyValue(1, L"Copy", &sender);
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_PROPERTY_CHANGED), 0u);
    EXPECT_EQ(item->GetName(), L"Source");
}

// --- Callbacks ---

namespace {

// Counts its calls and keeps the last code and data. The static function finds its object through
// pContext, so one function can serve several listeners, told apart by context.
struct CountingListener {
    int nCalls = 0;
    int nLastCode = 0;
    void* pLastData = nullptr;
    static int Callback(void* pContext, int nCode, int, void* pData, SSenderInfo*)
    {
        auto* self = static_cast<CountingListener*>(pContext);
        ++self->nCalls;
        self->nLastCode = nCode;
        self->pLastData = pData;
        // An arbitrary answer that no test expects back: SendDisplayNotify must return the display
        // callback's answer or -1, never a listener's.
        return 5;
    }
};

// Derives the answer from the code, so the caller can tell where it came from: 1033 must come back
// as 1034.
int DisplayCallback(void*, int nCode, int, void*, SSenderInfo*)
{
    return nCode + 1;
}

}  // namespace

TEST(KzoItemCallbacks, OneRecordPerFunctionAndContext)
{
    auto item = MakeItem(DescriptorBuilder(kItemLockin8101));
    CountingListener a;
    CountingListener b;
    EXPECT_TRUE(item->AddNotifyCallBack(&CountingListener::Callback, &a));
    // Adding the same function and context again succeeds but makes no second record, so one
    // notification still calls a once.
    EXPECT_TRUE(item->AddNotifyCallBack(&CountingListener::Callback, &a));
    EXPECT_TRUE(item->AddNotifyCallBack(&CountingListener::Callback, &b));

    EXPECT_EQ(item->SendDisplayNotify(1009, 0, nullptr, nullptr), -1);   // no display callback
    EXPECT_EQ(a.nCalls, 1);
    EXPECT_EQ(b.nCalls, 1);

    // One removal is enough although a was added twice; the second finds nothing and returns
    // false.
    EXPECT_TRUE(item->RemoveNotifyCallBack(&CountingListener::Callback, &a));
    EXPECT_FALSE(item->RemoveNotifyCallBack(&CountingListener::Callback, &a));
    item->SendDisplayNotify(1009, 0, nullptr, nullptr);
    EXPECT_EQ(a.nCalls, 1);
    EXPECT_EQ(b.nCalls, 2);
    // Locals die in reverse order, so b goes before the item. Left registered, it would get the
    // item's deletion notification after its own lifetime had ended.
    item->RemoveNotifyCallBack(&CountingListener::Callback, &b);
}

TEST(KzoItemCallbacks, TheDisplayCallbackAnswersAfterEveryListener)
{
    auto item = MakeItem(DescriptorBuilder(kItemLockin8101));
    CountingListener listener;
    item->AddNotifyCallBack(&CountingListener::Callback, &listener);
    item->SetDisplayNotifyCallback(&DisplayCallback, nullptr);
    EXPECT_EQ(item->SendDisplayNotify(1033, 0, nullptr, nullptr), 1034);
    EXPECT_EQ(listener.nCalls, 1);
    // A null function takes the display callback away, and the answer falls back to -1 although a
    // listener is still registered.
    item->SetDisplayNotifyCallback(nullptr, nullptr);
    EXPECT_EQ(item->SendDisplayNotify(1033, 0, nullptr, nullptr), -1);
    item->RemoveNotifyCallBack(&CountingListener::Callback, &listener);
}

namespace {

// Removes itself, or another listener, when called.
struct RemovingListener {
    CKzoItem* pItem = nullptr;
    RemovingListener* pRemove = nullptr;   // null: itself
    int nCalls = 0;
    static int Callback(void* pContext, int nCode, int, void*, SSenderInfo*)
    {
        auto* self = static_cast<RemovingListener*>(pContext);
        // The deletion notice is ignored so that nCalls counts ordinary passes only and nothing is
        // removed while the item is being destroyed.
        if (nCode == KZO_NOTIFY_ITEM_DELETED)
            return 0;
        ++self->nCalls;
        // The removal runs inside the notification pass, so the pass must cope with its set of
        // listeners changing between two calls.
        self->pItem->RemoveNotifyCallBack(&Callback, self->pRemove ? self->pRemove : self);
        return 0;
    }
};

}  // namespace

TEST(KzoItemCallbacks, AListenerMayRemoveItselfOrAnotherDuringThePass)
{
    auto item = MakeItem(DescriptorBuilder(kItemLockin8101));
    RemovingListener first{item.get()};
    RemovingListener second{item.get()};
    RemovingListener third{item.get()};
    first.pRemove = &second;   // second must not be called after this
    item->AddNotifyCallBack(&RemovingListener::Callback, &first);
    item->AddNotifyCallBack(&RemovingListener::Callback, &second);
    item->AddNotifyCallBack(&RemovingListener::Callback, &third);   // removes itself

    item->SendDisplayNotify(1009, 0, nullptr, nullptr);
    EXPECT_EQ(first.nCalls, 1);
    EXPECT_EQ(second.nCalls, 0);
    EXPECT_EQ(third.nCalls, 1);

    // In the second pass first asks again for the removal of second, which is already gone; that
    // must do no harm. Only first is still registered, so its count alone goes up.
    item->SendDisplayNotify(1009, 0, nullptr, nullptr);
    EXPECT_EQ(first.nCalls, 2);
    EXPECT_EQ(third.nCalls, 1);
    item->RemoveNotifyCallBack(&RemovingListener::Callback, &first);
}

TEST(KzoItemCallbacks, DeletingAnItemTellsEachListenerOnce)
{
    auto item = MakeItem(DescriptorBuilder(kItemLockin8101));
    // Kept only to compare addresses; after the reset below it must not be dereferenced.
    CKzoItem* pItem = item.get();
    CountingListener a;
    CountingListener b;
    CountingListener display;
    item->AddNotifyCallBack(&CountingListener::Callback, &a);
    item->AddNotifyCallBack(&CountingListener::Callback, &b);
    // The display callback is held apart from the listeners, yet it must hear of the deletion as
    // well, and also just once.
    item->SetDisplayNotifyCallback(&CountingListener::Callback, &display);
    item.reset();
    for (const CountingListener* p : {&a, &b, &display}) {
        EXPECT_EQ(p->nCalls, 1);
        EXPECT_EQ(p->nLastCode, KZO_NOTIFY_ITEM_DELETED);
        // The deletion notice passes the dying item's own address as its data.
        EXPECT_EQ(p->pLastData, pItem);
    }
}

// Two threads send 2000 notifications each while a third adds and removes 300 short-lived
// contexts. The rule under test is that once RemoveNotifyCallBack has returned, no other thread is
// still calling, or will later call, with that context.
TEST(KzoItemCallbacks, NotifyingWhileListenersComeAndGoOnOtherThreads)
{
    auto item = MakeItem(DescriptorBuilder(kItemLockin8101));
    std::atomic<int> nCalls{0};
    struct Context {
        std::atomic<int>* pCalls;
        // Both flags are atomic because the third thread and the notifying threads may touch them
        // at the same time.
        std::atomic<bool> bRemoved{false};
        std::atomic<bool> bCalledAfterRemoval{false};
    };
    auto callback = [](void* pContext, int, int, void*, SSenderInfo*) -> int {
        auto* c = static_cast<Context*>(pContext);
        if (c->bRemoved.load())
            c->bCalledAfterRemoval = true;
        ++*c->pCalls;
        return 0;
    };
    // Converted to a function pointer once, so that adding and removing use the same value; a
    // record is found by function and context together.
    const KzoNotifyCallback pfn = callback;

    std::atomic<bool> bStop{false};
    auto notify = [&] {
        for (int i = 0; i < 2000; ++i)
            item->SendDisplayNotify(1009, i, nullptr, nullptr);
    };
    std::thread t1(notify);
    std::thread t2(notify);
    std::thread t3([&] {
        for (int i = 0; i < 300; ++i) {
            auto pContext = std::make_unique<Context>();
            pContext->pCalls = &nCalls;
            item->AddNotifyCallBack(pfn, pContext.get());
            item->RemoveNotifyCallBack(pfn, pContext.get());
            pContext->bRemoved = true;
            // The context dies here: a call after the removal would touch freed memory.
            EXPECT_FALSE(pContext->bCalledAfterRemoval.load());
        }
        bStop = true;
    });
    // The threads use the item and the counters by reference, so all three must be joined before
    // these locals go out of scope.
    t1.join();
    t2.join();
    t3.join();
    // Shows that the third thread finished its rounds. The notifying threads do not read this
    // flag; they end by their own count.
    EXPECT_TRUE(bStop.load());
}

// --- Storing parameters ---

namespace {

// Shared descriptor for the storage tests: a real parameter 100 with default 2.0, an integer 101
// with default 3, and composite 200 holding sub-parameters 7 and 200. GeneralProperties adds ids 1
// to 3.
DescriptorBuilder ParamKind()
{
    DescriptorBuilder builder(kItemLockin8101);
    builder.GeneralProperties()
        .Param(100, L"Gain", KYV_R8, 1, 2.0)
        .Range(0.0, 10.0)
        .Param(101, L"Count", KYV_I4, 1, int32_t{3})
        .Range(int32_t{0}, int32_t{10})
        .Param(200, L"Control", KYV_COMPOSITE, 1)
        .SubParam(7, L"Sub", KYV_I4, 1, int32_t{1})
        .SubParam(200, L"Value", KYV_R8, 1, 0.0);
    return builder;
}

}  // namespace

TEST(KzoItemStore, AnEqualParameterSendsNothingAndKeepsTheModifiedFlag)
{
    auto item = MakeItem(ParamKind());
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    CKzoParam param;
    ASSERT_TRUE(item->GetProperty(100, param));

    // The parameter goes back just as it was read. An equal value is accepted with true, but
    // nothing is stored, so neither a notification nor the modified flag follows.
    EXPECT_TRUE(item->SetProperty(100, param, &sender, true));
    EXPECT_TRUE(recorder.Records().empty());
    CKzoParam stored;
    item->GetProperty(100, stored);
    EXPECT_FALSE(stored.m_bModified);

    // With these arguments the same equal value is stored all the same: one notification is sent
    // and the parameter is marked as modified.
    SKzoParamArgs args{true, true, true};
    EXPECT_TRUE(item->SetProperty(100, -1, param, args, &sender));
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_PROPERTY_CHANGED), 1u);
    item->GetProperty(100, stored);
    EXPECT_TRUE(stored.m_bModified);
}

TEST(KzoItemStore, ACompositeIsStoredEveryTime)
{
    auto item = MakeItem(ParamKind());
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    CKzoParam composite;
    ASSERT_TRUE(item->GetProperty(200, composite));
    // Composites are not skipped as equal: storing the same unchanged one twice gives two
    // notifications.
    item->SetProperty(200, composite, &sender);
    item->SetProperty(200, composite, &sender);
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_PROPERTY_CHANGED), 2u);
}

TEST(KzoItemStore, AStringInParameterOneRenamesTheItem)
{
    auto item = MakeItem(ParamKind());
    CKzoParam name;
    ASSERT_TRUE(item->GetProperty(1, name));
    name.m_vtValue = KYVVARIANT(std::wstring(L"Lock-in 1"));
    item->SetProperty(1, name, nullptr);
    EXPECT_EQ(item->GetName(), L"Lock-in 1");

    // Only a string renames the item; an integer in the same parameter leaves the name as it was.
    name.m_vtValue = KYVVARIANT(int32_t{5});
    item->SetProperty(1, name, nullptr);
    EXPECT_EQ(item->GetName(), L"Lock-in 1");

    CKzoParam description;
    ASSERT_TRUE(item->GetProperty(2, description));
    description.m_vtValue = KYVVARIANT(std::wstring(L"near the head"));
    item->SetProperty(2, description, nullptr);
    EXPECT_EQ(item->GetDescription(), L"near the head");
}

TEST(KzoItemStore, ChangesFromExciteItemsTheControllerOrNobodySendNoPropertyChange)
{
    auto item = MakeItem(ParamKind());
    ItemNotifyRecorder recorder(*item);
    struct Case {
        const char* name;
        // No value here means that a null sender pointer is passed, which differs from a sender
        // with id 0.
        std::optional<intptr_t> sender;
        size_t nExpected;
    };
    const Case cases[] = {
        {"excite", KZO_SENDER_EXCITE, 0}, {"controller", KZO_SENDER_CONTROLLER, 0}, {"none", std::nullopt, 0},
        {"self", KZO_SENDER_SELF, 1},     {"file", KZO_SENDER_FILE, 1},
    };
    // Rises by 1 for each case, from 3.0 to 7.0, so each store is a real change within the range 0
    // to 10. With a repeated value, a count of zero could come from the equality check instead of
    // the sender.
    double dValue = 3.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        SSenderInfo sender{c.sender.value_or(0), -1};
        EXPECT_TRUE(item->SetDoublePropertyValue(100, dValue, c.sender ? &sender : nullptr));
        CKzoParam stored;
        item->GetProperty(100, stored);
        EXPECT_DOUBLE_EQ(stored.m_vtValue.dblVal, dValue);   // stored either way
        EXPECT_EQ(recorder.Count(KZO_NOTIFY_PROPERTY_CHANGED), c.nExpected);
        dValue += 1.0;
    }
}

TEST(KzoItemStore, ASubParameterChangeNamesTheCompositeAndTheSubParameter)
{
    auto item = MakeItem(ParamKind());
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    EXPECT_TRUE(item->SetIntPropertyValue(7, 9, &sender, true, 200));

    const auto records = recorder.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nCode, KZO_NOTIFY_PROPERTY_CHANGED);
    // A sub-parameter change is reported with the composite's id in the data pointer and the
    // sub-parameter's id in the index.
    EXPECT_EQ(DataAsInt(records[0].pData), 200);
    EXPECT_EQ(records[0].nIndex, 7);

    CKzoParam sub;
    ASSERT_TRUE(item->GetProperty(7, sub, 200));
    EXPECT_EQ(sub.m_vtValue.lVal, 9);
    CKzoParam composite;
    // Changing a sub-parameter also marks the composite that holds it, so a check on the top level
    // alone still sees the change.
    item->GetOriginalProperty(200, composite);
    EXPECT_TRUE(composite.m_bModified);
}

TEST(KzoItemStore, ASubParameterOfAMissingCompositeIsRefused)
{
    auto item = MakeItem(ParamKind());
    CKzoParam sub(5, L"Loose", KYVVARIANT(int32_t{1}), {}, {}, L"");
    EXPECT_FALSE(item->SetProperty(5, sub, nullptr, false, 999));
    EXPECT_FALSE(item->SetProperty(5, sub, nullptr, false, 101));   // 101 holds no composite
    CKzoParam count;
    ASSERT_TRUE(item->GetProperty(101, count));
    // The refused call must not turn 101 into a composite; it keeps its integer type.
    EXPECT_EQ(count.m_vtValue.vt, KYV_I4);
    // No entry 5 or 999 may appear as a side effect of the refused calls. The ids come back in
    // ascending order.
    EXPECT_EQ(item->GetPropertyIDs(), (std::vector<int32_t>{1, 2, 3, 100, 101, 200}));
}

TEST(KzoItemStore, SwitchingBetweenValueAndReferenceIsAnnounced)
{
    auto item = MakeItem(ParamKind());
    auto other = MakeItem(ParamKind(), 2);
    ItemNotifyRecorder recorder(*item);
    CKzoParam param;
    item->GetProperty(100, param);
    // A reference needs all three fields: the storage kind, the item it points to and the
    // parameter id there.
    param.m_nStorageKind = KZO_PARAM_REFERENCE;
    param.m_pRefItem = other.get();
    param.m_nRefParamID = 100;
    item->SetProperty(100, param, nullptr);
    // The switch is announced even though the sender is null, unlike an ordinary property change.
    ASSERT_EQ(recorder.Count(KZO_NOTIFY_STORAGE_KIND), 1u);
    EXPECT_EQ(recorder.Records()[0].nValue, 100);

    // Reading resolves the reference to the other item's value.
    other->SetDoublePropertyValue(100, 7.5, nullptr);
    CKzoParam resolved;
    EXPECT_TRUE(item->GetProperty(100, resolved));
    EXPECT_DOUBLE_EQ(resolved.m_vtValue.dblVal, 7.5);
    // The value comes from the other item, but the result still says that it is a reference, so a
    // caller can tell it from the item's own value.
    EXPECT_EQ(resolved.m_nStorageKind, KZO_PARAM_REFERENCE);
    CKzoParam original;
    // GetOriginalProperty does not follow the reference. The item's own 2.0 is still stored
    // beneath it.
    item->GetOriginalProperty(100, original);
    EXPECT_DOUBLE_EQ(original.m_vtValue.dblVal, 2.0);
}

TEST(KzoItemStore, AReferenceCycleIsAnUnresolvedReference)
{
    auto a = MakeItem(ParamKind(), 1);
    auto b = MakeItem(ParamKind(), 2);
    auto refer = [](CKzoItem& from, CKzoItem& to) {
        CKzoParam param;
        from.GetOriginalProperty(100, param);
        param.m_nStorageKind = KZO_PARAM_REFERENCE;
        param.m_pRefItem = &to;
        param.m_nRefParamID = 100;
        from.SetProperty(100, param, nullptr);
    };
    refer(*a, *b);
    // Closes the loop: a refers to b, and b back to a. GetProperty must then return false instead
    // of following the references for ever.
    refer(*b, *a);
    CKzoParam param;
    EXPECT_FALSE(a->GetProperty(100, param));
    EXPECT_FALSE(b->GetProperty(100, param));
    // The item still answers for its other parameters.
    EXPECT_TRUE(a->GetProperty(101, param));
}

TEST(KzoItemStore, ValuesAreCopiedOnlyFromAnotherItemOfTheSameType)
{
    auto target = MakeItem(ParamKind(), 1);
    auto sameType = MakeItem(ParamKind(), 2);
    // Has a parameter with the same id and type but the value 9.0, so a copy that ignored the item
    // type would show up in the check below.
    auto otherType = MakeItem(DescriptorBuilder(kTestKindL).GeneralProperties().Param(100, L"Gain", KYV_R8, 1, 9.0), 3);
    sameType->SetDoublePropertyValue(100, 4.0, nullptr);

    target->CopyProperyValuesFrom(otherType.get());
    target->CopyProperyValuesFrom(target.get());
    CKzoParam param;
    target->GetProperty(100, param);
    EXPECT_DOUBLE_EQ(param.m_vtValue.dblVal, 2.0);
    // Copying from another type or from the item itself is silently ignored, and does not even
    // mark the parameter.
    EXPECT_FALSE(param.m_bModified);

    ItemNotifyRecorder recorder(*target);
    target->CopyProperyValuesFrom(sameType.get());
    target->GetProperty(100, param);
    EXPECT_DOUBLE_EQ(param.m_vtValue.dblVal, 4.0);
    EXPECT_TRUE(param.m_bModified);
    // Only a lower bound, because the copy goes over several parameters and the test does not fix
    // how many of them notify.
    EXPECT_GE(recorder.Count(KZO_NOTIFY_PROPERTY_CHANGED), 1u);
}

TEST(KzoItemStore, SetModifiedReachesParametersAndPinProperties)
{
    DescriptorBuilder builder = ParamKind();
    // PinParam belongs to the pin just declared. Its id 100 is also used by an item parameter, but
    // the pin keeps its own set.
    builder.OutPin(kTestPinOut2).PinParam(100, L"Range", KYV_R8, 1, 1.0);
    auto item = MakeItem(std::move(builder));
    item->SetModified(1);
    CKzoParam param;
    item->GetProperty(101, param);
    EXPECT_TRUE(param.m_bModified);
    // The pin is named by its type, 2, and not by its id, which is 1000.
    ASSERT_TRUE(item->GetPinProperty(2, 100, param));
    EXPECT_TRUE(param.m_bModified);
    item->SetModified(0);
    item->GetProperty(101, param);
    EXPECT_FALSE(param.m_bModified);
}

namespace {

// Answers a query sent as a notification: pData points to a list pointer, which the listener
// redirects to the list in its context.
int FillHWItemList(void* pContext, int nCode, int, void* pData, SSenderInfo*)
{
    // The code must be checked first, because other notifications put different things in pData,
    // and writing through it would then damage memory.
    if (nCode == KZO_NOTIFY_HWITEM_LIST)
        *static_cast<std::list<CKzoItem*>**>(pData) = static_cast<std::list<CKzoItem*>*>(pContext);
    return 0;
}

}  // namespace

TEST(KzoItemStore, TheHardwareItemListComesFromAListener)
{
    auto item = MakeItem(ParamKind());
    std::list<CKzoItem*> items;
    // With no listener to answer, the caller's list stays empty.
    item->GetHWItemList(items);
    EXPECT_TRUE(items.empty());

    auto hw = MakeItem(DescriptorBuilder(kItemDAC1), 5);
    std::list<CKzoItem*> model{hw.get()};
    item->AddNotifyCallBack(&FillHWItemList, &model);
    item->GetHWItemList(items);
    EXPECT_EQ(items, model);
    item->RemoveNotifyCallBack(&FillHWItemList, &model);
}

namespace {

// Names its pins by creation order, as the small signal-chain blocks do.
class NamingItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // Called once for each new pin, inputs before outputs, so a running count is enough to pick
    // the name. The bound keeps a fourth pin from reading past the array; such a pin would keep
    // its descriptor's name.
    void UpdatePin(CKzoPin* pPin) override
    {
        static const wchar_t* const names[] = {L"Input 1", L"Input 2", L"Output"};
        if (m_nCreated < 3)
            pPin->GetPinInfo()->m_strName = names[m_nCreated];
        ++m_nCreated;
    }
    int m_nCreated = 0;
};

}  // namespace

TEST(KzoItem, UpdatePinNamesEachNewPinBeforeItsLabelIsSet)
{
    // The labels A, B and C must not survive: UpdatePin changes the name in the pin info first,
    // and the label is then taken from there.
    auto info = DescriptorBuilder(kItemSwitch8093)
                    .InPin(kTestPinIn1, L"A")
                    .InPin(kTestPinIn3, L"B")
                    .OutPin(kTestPinOut2, L"C")
                    .Build();
    NamingItem item(1, info.get());
    item.Create(-1, nullptr);
    EXPECT_EQ(item.m_nCreated, 3);
    EXPECT_EQ(item.GetInputPin(0)->GetLabel(), L"Input 1");
    EXPECT_EQ(item.GetInputPin(1)->GetLabel(), L"Input 2");
    EXPECT_EQ(item.GetOutputPin(1000)->GetLabel(), L"Output");
}

TEST(KzoItemStore, AReferenceToAStoredParameterFallsBackToTheItemsOwnMap)
{
    auto item = MakeItem(ParamKind());
    {
        // The pointers below lead straight into the item's own storage, so the lock is held for as
        // long as they are used.
        platform::CriticalSection::Lock lock(item->GetLock());
        CKzoParam* pCount = item->GetPropertyReference(101);
        ASSERT_NE(pCount, nullptr);
        // Writes to the stored parameter directly, without SetProperty; the read after the block
        // must see the 6.
        pCount->m_vtValue.lVal = 6;
        // An unknown composite id does not make the lookup fail. It falls back to the item's own
        // parameters and finds the same 101, whereas SetProperty refuses such an id.
        EXPECT_EQ(item->GetPropertyReference(101, 999), pCount);   // no such composite
        EXPECT_NE(item->GetPropertyReference(7, 200), nullptr);
        EXPECT_EQ(item->GetPropertyReference(55), nullptr);
    }
    CKzoParam count;
    item->GetProperty(101, count);
    EXPECT_EQ(count.m_vtValue.lVal, 6);
}
