// Display notifications of item objects: the pages and the main form hear them on the
// user-interface thread, in order, without a notifying thread waiting for them, and the changes
// are mirrored to a reference object by the model's rules.
#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoMessageItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/UIIHLFile.h"
#include "app/KzoStateItemObject.h"
#include "app/UiHandOff.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"

namespace App {
namespace {

using app_test::RunEventsUntil;

// These ids are tied to literals further down: the first test expects the main form to record a
// change of kGain as the text 100. kText is declared as a double in GainInfo in spite of its name,
// so the double setter works on it too.
constexpr int32_t kGain = 100;
constexpr int32_t kText = 104;

// A page that records what reaches it and what the base made of it.
class RecordingPage : public KzoItemPropertyPageBase {
public:
    using KzoItemPropertyPageBase::KzoItemPropertyPageBase;
    // The fields are copied out while the notification runs, so a test can check them after the
    // sender and the parameter passed in are gone. nBaseResult keeps the base class's answer, and
    // bOnUiThread is taken at the moment of the call, on the thread that delivers it.
    struct SHeard {
        intptr_t nIdentifier;
        double dValue;
        intptr_t nSender;
        int nBaseResult;
        bool bOnUiThread;
    };
    // The base handles the change first and its return value is stored with it. The tests read
    // that value to tell a change the page acts on, 1, from the page's own change coming back, 0.
    // An entry is added in both cases.
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override
    {
        const int nResult = KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender);
        heard.push_back({nIdentifier, param.m_vtValue.GetValue<double>(), sender.nSender, nResult, IsOnUiThread()});
        return nResult;
    }
    // The base is not called here: the pin and the kind of change are noted and 1 is returned, so
    // tests of pin notices see delivery alone.
    int OnPinPropertyChanged(CKzoPin* pPin, intptr_t nWhat, const SSenderInfo&) override
    {
        pins.emplace_back(pPin, nWhat);
        return 1;
    }
    // The lookup is by parameter name, so the name in GainInfo and the one here must agree. Until
    // a test sets pControl the answer is null for Gain as well.
    QWidget* GetPropertyControl(const std::wstring& strName) override
    {
        return strName == L"Gain" ? pControl : nullptr;
    }
    std::vector<SHeard> heard;
    std::vector<std::pair<CKzoPin*, intptr_t>> pins;
    // Not owned. The range test points it at a local control that dies before TearDown destroys
    // the page, so nothing may go through this pointer once the test body has ended.
    QWidget* pControl = nullptr;
};

// Both bases are needed: GetPropertyControl hands out a QWidget pointer, while the ranges arrive
// through IKzoRangeControl.
class RangeControl : public QWidget, public IKzoRangeControl {
public:
    // The flag becomes a third element, 1.0 or 0.0, so one vector comparison covers both limits
    // and the switch. A vector that is still empty means the call never came.
    void SetIncludeRange(double d1, double d2, bool bOn) override { include = {d1, d2, bOn ? 1.0 : 0.0}; }
    void SetExcludeRange(double d1, double d2, bool bOn) override { exclude = {d1, d2, bOn ? 1.0 : 0.0}; }
    std::vector<double> include;
    std::vector<double> exclude;
};

// The fixture owns the descriptors, objects and pages of a test and registers its own dispatcher
// and main form for the time the test runs. Helpers return references into these containers, which
// stay good until TearDown or until a test clears m_pages itself.
class ItemNotifyTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The registered pointers lead to members of the fixture, so TearDown has to withdraw them
        // before the fixture is destroyed.
        SetUiHandOffDispatcher(&m_dispatcher);
        SetMainFormCallbacks(&m_form);
    }
    void TearDown() override
    {
        // The order matters. Pages were given the plain address of their object, so they go first.
        // The items are then detached while dispatcher and main form are still registered for
        // whatever that sets off, and the registrations are withdrawn last.
        m_pages.clear();
        for (const CTRefPtr<CKzoItemObject>& object : m_objects)
            object->SetItem(nullptr);
        m_objects.clear();
        SetMainFormCallbacks(nullptr);
        SetUiHandOffDispatcher(nullptr);
    }

    // Gain starts at 1.0 and Text at 0.0, and the tests count on it: a first write has to differ
    // from the default to be a change, and a value that was not mirrored is recognised by still
    // being the default. The type argument lets the message test build the same parameters under
    // another kind.
    static CClassRefPtr<CKzoItemInfo> GainInfo(EKzoItemType eType = kTestKindA)
    {
        return DescriptorBuilder(eType, L"Gain")
            .Param(kGain, L"Gain", KYV_R8, 1, 1.0)
            .Range(-1000.0, 1000.0)
            .Param(kText, L"Text", KYV_R8, 1, 0.0)
            .OutPin(kTestPinOut2, L"Out")
            .Build();
    }

    // Ids follow the number of objects made so far: the first object gets 1, the second 2. T must
    // derive from CKzoItemObject, since the result is cast down without a check. A failed
    // CreateItem is reported with EXPECT because ASSERT cannot be used in a function that returns
    // a value.
    template <class T = CKzoItemObject>
    T& Object(CClassRefPtr<CKzoItemInfo> info)
    {
        m_infos.push_back(info);
        CTRefPtr<CKzoItemObject> object(new T);
        EXPECT_TRUE(object->CreateItem(static_cast<int32_t>(m_objects.size() + 1), info.get()));
        object->UpdatePinInfo();
        m_objects.push_back(object);
        return static_cast<T&>(*object);
    }

    // The unique_ptr keeps the page at a fixed address while the vector grows, so earlier
    // references stay valid. A QWidget deletes its children, so a page given a parent must be
    // cleared from m_pages while that parent still lives.
    RecordingPage& Page(CKzoItemObject& object, QWidget* pParent = nullptr)
    {
        m_pages.push_back(std::make_unique<RecordingPage>(pParent));
        m_pages.back()->SetPagePtr(&object);
        return *m_pages.back();
    }

    // A missing property reads as -1.0, a value no test here expects, so it fails the comparison
    // instead of passing for a real one.
    static double Gain(CKzoItemObject& object, int32_t nID = kGain)
    {
        return object.GetItem()->GetPropertyValue<double>(nID).value_or(-1.0);
    }

    // Declared first and so destroyed last: the dispatcher and the form outlive the pages, objects
    // and descriptors below them.
    CUiDispatcher m_dispatcher;
    RecordingMainForm m_form;
    // Not cleared in TearDown, so the descriptors are still there when the objects made from them
    // are released.
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
    std::vector<CTRefPtr<CKzoItemObject>> m_objects;
    std::vector<std::unique_ptr<RecordingPage>> m_pages;
};

// This thread handles no events until join returns. Had a notification waited for the
// user-interface thread, the worker would never finish and the test would hang at the join. The
// thousand notices are therefore queued first and delivered afterwards by RunEventsUntil.
TEST_F(ItemNotifyTest, AWorkerNotifyingAThousandTimesNeverWaitsAndThePageHearsThemAllInOrder)
{
    CKzoItemObject& object = Object(GainInfo());
    RecordingPage& page = Page(object);
    // The user-interface thread waits for the worker, as when it stops items or joins consumers.
    std::thread worker([&] {
        for (int i = 1; i <= 1000; ++i) {
            // This sender lives for one turn of the loop, while the notice is heard after the
            // worker has ended, so a queued notice cannot lean on this variable.
            SSenderInfo sender{7, -1};
            // The default is 1: every value is a change.
            object.GetItem()->SetDoublePropertyValue(kGain, i + 1, &sender);
        }
    });
    worker.join();
    ASSERT_TRUE(RunEventsUntil([&] { return page.heard.size() >= 1000; })) << page.heard.size();
    // The wait already ends at 1000 or more, so the exact count is what shows a notice delivered
    // twice in the same run.
    ASSERT_EQ(page.heard.size(), 1000u);
    for (size_t i = 0; i < page.heard.size(); ++i) {
        // The worker's first turn has i = 1 and writes 2, so index 0 holds 2, index 1 holds 3, and
        // so on. A swapped pair or a lost value shows at the first index where it happens.
        ASSERT_EQ(page.heard[i].dValue, static_cast<double>(i + 2)) << i;
        ASSERT_TRUE(page.heard[i].bOnUiThread);
    }
    // The main form heard each change too, after the pages.
    ASSERT_TRUE(RunEventsUntil([&] { return m_form.Calls().size() >= 1000; }));
    // The record holds the property id as text and the object's address as a number.
    EXPECT_EQ(m_form.Calls().front(), RecordingMainForm::SCall("InvokeOnItemPropertyChangeCallBack", L"100",
                                                               reinterpret_cast<intptr_t>(&object)));
    EXPECT_TRUE(m_form.AllOnUiThread());
}

TEST_F(ItemNotifyTest, ThePagesOwnChangeDoesNotComeBackAndNothingIsWrittenWhileItFillsItsControls)
{
    CKzoItemObject& object = Object(GainInfo());
    RecordingPage& page = Page(object);
    // On the user-interface thread the notice arrives before the setter returns, which is why
    // heard is checked without running any events.
    EXPECT_TRUE(page.SetDoubleProperty(kGain, 3.0));
    ASSERT_EQ(page.heard.size(), 1u);
    // The page's override does hear its own write; it is the base that answers 0 because the
    // sender is the page itself. The write from sender 42 below gets 1.
    EXPECT_EQ(page.heard[0].nBaseResult, 0);
    EXPECT_EQ(page.heard[0].nSender, page.GetSender().nSender);

    SSenderInfo other{42, -1};
    object.GetItem()->SetDoublePropertyValue(kGain, 4.0, &other);
    ASSERT_EQ(page.heard.size(), 2u);
    EXPECT_EQ(page.heard[1].nBaseResult, 1);

    // While the flag is on, both setters return false and the item stays at 4.0. The copy in
    // param, already changed to 9.0, is kept and written once the flag is off, so the same
    // argument is first refused and then accepted.
    page.SetUpdatingControls(true);
    CKzoParam param;
    ASSERT_TRUE(page.GetProperty(kGain, param));
    param.m_vtValue = KYVVARIANT(9.0);
    EXPECT_FALSE(page.SetProperty(kGain, param));
    EXPECT_FALSE(page.SetDoubleProperty(kGain, 9.0));
    EXPECT_EQ(Gain(object), 4.0);
    page.SetUpdatingControls(false);

    // A write keeps the stored limits whatever the page's copy says.
    param.m_vtMin = KYVVARIANT(5.0);
    EXPECT_TRUE(page.SetProperty(kGain, param));
    EXPECT_EQ(Gain(object), 9.0);
    CKzoParam stored;
    ASSERT_TRUE(page.GetProperty(kGain, stored));
    // -1000 is the lower limit from GainInfo. The page's copy said 5.0, so the write took over the
    // value and left the limit alone.
    EXPECT_EQ(stored.m_vtMin.GetValue<double>(), -1000.0);
    // Just the first character is compared, so number format and unit are left open.
    EXPECT_EQ(page.GetValueWithUnit(kGain).substr(0, 1), L"9");
}

TEST_F(ItemNotifyTest, ADisposedPageHearsNothingMoreEvenWhatWasQueuedBefore)
{
    CKzoItemObject& object = Object(GainInfo());
    RecordingPage& page = Page(object);
    std::thread worker([&] {
        SSenderInfo sender{7, -1};
        object.GetItem()->SetDoublePropertyValue(kGain, 2.0, &sender);
    });
    // After the join the notice is queued but not delivered, as no events have run. Dispose
    // therefore falls exactly between queueing and delivery.
    worker.join();
    page.Dispose();
    EXPECT_TRUE(object.GetPropertyPages().empty());
    // The condition is never true, so events run for the whole 50 ms and the queued notice gets
    // its chance to arrive. The result is false by design and is not checked.
    RunEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(page.heard.empty());
}

TEST_F(ItemNotifyTest, ChangesAreMirroredToTheReferenceObjectByTheModelsRules)
{
    CKzoItemObject& source = Object(GainInfo());
    CKzoItemObject& mirror = Object(GainInfo());
    // The link works in one direction, from source to mirror. The two objects have different ids,
    // 1 and 2, so the mirror is found through this link and not by id.
    source.SetRefItemObject(&mirror);
    RecordingPage& mirrorPage = Page(mirror);

    // A change reaches the reference item with the same sender.
    SSenderInfo sender{77, -1};
    source.GetItem()->SetDoublePropertyValue(kGain, 12.0, &sender);
    EXPECT_EQ(Gain(mirror), 12.0);
    ASSERT_EQ(mirrorPage.heard.size(), 1u);
    EXPECT_EQ(mirrorPage.heard[0].nSender, 77);

    // A change read from a file stays with the object.
    SSenderInfo file{KZO_SENDER_FILE, -1};
    // The source moves on to 13 and the mirror stays at 12. Different values on the two sides are
    // what prove that the file sender was held back.
    source.GetItem()->SetDoublePropertyValue(kGain, 13.0, &file);
    EXPECT_EQ(Gain(source), 13.0);
    EXPECT_EQ(Gain(mirror), 12.0);

    // Limits follow, and a pin's label on the pin of the same type.
    source.GetItem()->SetMinMaxValue(kGain, KYVVARIANT(-5.0), KYVVARIANT(50.0), &sender);
    CKzoParam limits;
    ASSERT_TRUE(mirror.GetItem()->GetProperty(kGain, limits));
    EXPECT_EQ(limits.m_vtMax.GetValue<double>(), 50.0);
    source.GetItem()->GetOutputPinFromType(kTestPinOut2)->SetLabel(L"Amplitude", true, false, &sender);
    EXPECT_EQ(mirror.GetItem()->GetOutputPinFromType(kTestPinOut2)->GetLabel(), L"Amplitude");
    // The label set on the source's pin was told to the mirror's page exactly once, for the
    // mirror's own pin of that type.
    ASSERT_EQ(mirrorPage.pins.size(), 1u);
    EXPECT_EQ(mirrorPage.pins[0].second, 1);

    // Two objects mirroring each other settle.
    mirror.SetRefItemObject(&source);
    // With links in both directions, 14.0 would travel back and forth without end if nothing
    // stopped it, so the call returning at all is part of the check.
    source.GetItem()->SetDoublePropertyValue(kGain, 14.0, &sender);
    EXPECT_EQ(Gain(mirror), 14.0);
    mirror.SetRefItemObject(nullptr);
}

// Object makes plain CKzoItemObject instances here, so the exceptions follow from the item's kind
// and not from the class of the object. Gain is mirrored to show that the link itself works.
TEST_F(ItemNotifyTest, AMessageItemMirrorsNeitherItsTextNorAPinSelection)
{
    CKzoItemObject& source = Object(GainInfo(kItemMessage));
    CKzoItemObject& mirror = Object(GainInfo(kItemMessage));
    source.SetRefItemObject(&mirror);
    SSenderInfo sender{77, -1};
    source.GetItem()->SetDoublePropertyValue(kText, 3.0, &sender);
    EXPECT_EQ(Gain(mirror, kText), 0.0);
    source.GetItem()->SetDoublePropertyValue(kGain, 3.0, &sender);
    EXPECT_EQ(Gain(mirror), 3.0);
    RecordingPage& mirrorPage = Page(mirror);
    // The mirror's page was made just before, so an empty pin list means that this selection
    // notice was not passed on. The second call shows the answer for a null object, -1.
    EXPECT_EQ(CKzoItemObject::ItemNotify(&source, KZO_NOTIFY_PIN_PROPERTY, KZO_PIN_CHANGED_SELECT,
                                         source.GetItem()->GetOutputPinFromType(kTestPinOut2), &sender),
              0);
    EXPECT_TRUE(mirrorPage.pins.empty());
    EXPECT_EQ(CKzoItemObject::ItemNotify(nullptr, KZO_NOTIFY_PROPERTY_CHANGED, 0, nullptr, &sender), -1);
}

// Unlike a property notice, this command needs an answer from the main form, so the worker waits
// until the user-interface thread has handled it. Events must run before the join; joining first
// would block both threads.
TEST_F(ItemNotifyTest, AnOutsideProgramsRefusedStartIsAnsweredWithTheMainFormsReason)
{
    auto info = DescriptorBuilder(kItemExternalCmdReceiver, L"Remote").Build();
    CKzoItemObject& object = Object(info);
    auto* pReceiver = dynamic_cast<CExternalCmdReceiverItem*>(object.GetItem());
    ASSERT_NE(pReceiver, nullptr);
    struct SCase {
        bool bAccept;
        const wchar_t* pszExpected;
    };
    for (const SCase& c : {SCase{false, L"Another procedure is running"}, SCase{true, L"Done"}}) {
        m_form.externalCmdResult = c.bAccept;
        // The error text is set in the accepting case as well, so the reply Done shows that the
        // text is used for a refusal and not merely because it is there.
        m_form.externalCmdError = L"Another procedure is running";
        std::wstring strReply;
        std::atomic<bool> bDone{false};
        // A jthread joins in its destructor, and it is declared after strReply and bDone, so the
        // captured variables outlive it even when an assertion leaves the loop early.
        std::jthread worker([&] {
            pReceiver->ParseExternalCmdString(L"StartProcedure, Scan", strReply);
            bDone = true;
        });
        ASSERT_TRUE(RunEventsUntil([&] { return bDone.load(); }));
        worker.join();
        EXPECT_EQ(strReply, c.pszExpected);
    }
    // The command came in as StartProcedure, Scan and is recorded without its comma. The last call
    // belongs to the accepted case.
    EXPECT_EQ(m_form.Calls().back(), RecordingMainForm::SCall("InvokeOnProcedureManipulationExternalCmdCallBack",
                                                              L"StartProcedure Scan", 0));
    EXPECT_TRUE(m_form.AllOnUiThread());
}

TEST_F(ItemNotifyTest, AWorkerAskingForTheWorkbenchItemsGetsTheMainFormsList)
{
    CKzoItemObject& object = Object(GainInfo());
    CKzoItemObject& other = Object(GainInfo());
    // Two objects exist but the form lists one of them, so a result with just that item can have
    // come from the form alone.
    m_form.wbItems = {other.GetItem()};
    std::list<CKzoItem*> items;
    std::atomic<bool> bDone{false};
    std::jthread worker([&] {
        // The worker fills a list owned by this thread. It is compared after the join, so the two
        // threads never touch it at the same time.
        object.GetItem()->GetHWItemList(items);
        bDone = true;
    });
    ASSERT_TRUE(RunEventsUntil([&] { return bDone.load(); }));
    worker.join();
    EXPECT_EQ(items, std::list<CKzoItem*>{other.GetItem()});
}

// For a plain object the page sits directly in the tile. For a state the page's parent is the
// middle widget and the tile is the parent of that. In both cases the title must land on the tile
// and the middle widget must stay untitled.
TEST_F(ItemNotifyTest, ANewNameTitlesTheDashboardTileAndAStatesTileTwoLevelsUp)
{
    struct SCase {
        bool bState;
    };
    for (const SCase& c : {SCase{false}, SCase{true}}) {
        SCOPED_TRACE(c.bState);
        QWidget tile;
        QWidget middle(&tile);
        CKzoItemObject& object = c.bState ? Object<CKzoStateItemObject>(GainInfo()) : Object(GainInfo());
        RecordingPage& page = Page(object, c.bState ? &middle : &tile);
        page.SetDisplayLocation(KzoItemPropertyPageBase::kDashboardLocation);
        int nNamed = 0;
        page.AddNameChangedHandler([&](KzoItemPropertyPageBase&) { ++nNamed; });
        object.GetItem()->SetName(L"Approach");
        SSenderInfo sender{5, -1};
        // The notice is raised by hand, with identifier 1 carried in the pointer argument.
        CKzoItemObject::ItemNotify(&object, KZO_NOTIFY_PROPERTY_CHANGED, 0, reinterpret_cast<void*>(intptr_t{1}),
                                   &sender);
        EXPECT_EQ(tile.windowTitle(), QStringLiteral("Approach"));
        EXPECT_EQ(middle.windowTitle(), QString());
        EXPECT_EQ(nNamed, 1);
        // The tile and the middle widget are locals of this turn, so the page has to be gone
        // before they are destroyed.
        page.Dispose();
        m_pages.clear();
    }
}

TEST_F(ItemNotifyTest, NewRangesReachTheControlNamedAfterTheParameter)
{
    CKzoItemObject& object = Object(GainInfo());
    RecordingPage& page = Page(object);
    RangeControl control;
    // From here on GetPropertyControl returns this control for Gain, so the ranges set below have
    // somewhere to go.
    page.pControl = &control;
    SSenderInfo sender{5, -1};
    object.GetItem()->SetIncludeLimits(kGain, -2.0, 8.0, &sender);
    // The last element is 0 because setting limits does not switch the range on. Further down,
    // SetExcludeRange turns it to 1 and the limits 1 and 2 come along unchanged.
    EXPECT_EQ(control.include, (std::vector<double>{-2.0, 8.0, 0.0}));
    object.GetItem()->SetExcludeLimits(kGain, 1.0, 2.0, &sender);
    EXPECT_EQ(control.exclude, (std::vector<double>{1.0, 2.0, 0.0}));
    object.GetItem()->SetExcludeRange(kGain, true, &sender);
    EXPECT_EQ(control.exclude, (std::vector<double>{1.0, 2.0, 1.0}));
}

TEST_F(ItemNotifyTest, AMessageItemsNoticeReachesTheMainFormFromAWorker)
{
    auto info = GainInfo(kItemMessage);
    m_infos.push_back(info);
    // The object comes from the file loader's factory, which picks the class by kind, so it is
    // entered in m_infos and m_objects by hand for TearDown to release.
    CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(kItemMessage, info.get());
    ASSERT_NE(dynamic_cast<CKzoMessageItemObject*>(made.Get()), nullptr);
    ASSERT_TRUE(made->CreateItem(30, info.get()));
    m_objects.push_back(made);
    std::thread worker([&] { CKzoItemObject::ItemNotify(made.Get(), 1035, 0, nullptr, nullptr); });
    worker.join();
    ASSERT_TRUE(RunEventsUntil([&] { return !m_form.Calls().empty(); }));
    // The number recorded here is the address of the item, not of its object as in the property
    // calls.
    EXPECT_EQ(m_form.Calls().back(),
              RecordingMainForm::SCall("OnMessageItemNotification", {}, reinterpret_cast<intptr_t>(made->GetItem())));
    EXPECT_TRUE(m_form.AllOnUiThread());
}

// Source and mirror are two activate objects that point at one hardware item. Each step changes
// the source and then looks at the mirror.
TEST_F(ItemNotifyTest, AnActivateItemMirrorsItsHardwareItemPropertiesAndSelectionAndForgetsARemovedItem)
{
    auto hwInfo = DescriptorBuilder(kItemADC1, L"ADC").Param(100, L"Gain", KYV_R8, 1, 1.0).Range(-10.0, 10.0).Build();
    auto exciteInfo = DescriptorBuilder(kItemActivate, L"Activate").InPin(kTestPinIn7).OutPin(kPinActivateOutput).Build();
    CKzoItemObject& hardware = Object(hwInfo);
    auto* pHardware = dynamic_cast<CHWItem*>(hardware.GetItem());
    ASSERT_NE(pHardware, nullptr);
    CTRefPtr<CKzoItemObject> madeSource = CUIIHLFile::CreateItemObject(kItemActivate, exciteInfo.get());
    CTRefPtr<CKzoItemObject> madeMirror = CUIIHLFile::CreateItemObject(kItemActivate, exciteInfo.get());
    m_infos.push_back(exciteInfo);
    ASSERT_NE(dynamic_cast<CKzoExciteItemObject*>(madeSource.Get()), nullptr);
    ASSERT_TRUE(madeSource->CreateItem(40, exciteInfo.get()));
    ASSERT_TRUE(madeMirror->CreateItem(41, exciteInfo.get()));
    m_objects.push_back(madeSource);
    m_objects.push_back(madeMirror);
    auto* pSource = dynamic_cast<CExcite*>(madeSource->GetItem());
    auto* pMirror = dynamic_cast<CExcite*>(madeMirror->GetItem());
    ASSERT_NE(pSource, nullptr);
    ASSERT_NE(pMirror, nullptr);
    madeSource->SetRefItemObject(madeMirror.Get());

    // The mirror follows the hardware item and the property selection.
    pSource->SetHWItem(pHardware);
    EXPECT_EQ(pMirror->GetHWItem(), pHardware);
    pSource->ActivateHWProperty(100, true);
    CKzoParam param;
    // Property 100 counts as selected when this returns true; after the deselection further down
    // the same query returns false.
    EXPECT_TRUE(pMirror->GetActivatedProperty(100, param));

    // 1018 names the property by its identifier, or by its argument when the identifier is 0.
    struct SCase {
        double dValue;
        int nValue;
        intptr_t nIdentifier;
    };
    for (const SCase& c : {SCase{4.5, 0, 100}, SCase{-3.0, 100, 0}}) {
        SCOPED_TRACE(c.dValue);
        ASSERT_TRUE(pSource->GetActivatedProperty(100, param));
        param.m_vtValue = KYVVARIANT(c.dValue);
        SSenderInfo file{KZO_SENDER_FILE, -1};   // stored without being mirrored
        // The file sender leaves the mirror behind on purpose, so the value found there afterwards
        // can have come just from the 1018 notice that follows.
        ASSERT_TRUE(pSource->SetHWProperty(100, param, &file, -1));
        SSenderInfo sender{77, -1};
        CKzoItemObject::ItemNotify(madeSource.Get(), 1018, c.nValue, reinterpret_cast<void*>(c.nIdentifier), &sender);
        CKzoParam mirrored;
        ASSERT_TRUE(pMirror->GetHWProperty(100, mirrored, -1));
        EXPECT_EQ(mirrored.m_vtValue.GetValue<double>(), c.dValue);
    }
    pSource->ActivateHWProperty(100, false);
    EXPECT_FALSE(pMirror->GetActivatedProperty(100, param));

    // The hardware item leaves the workbench: the activate item lets it go with its table.
    madeSource->SetRefItemObject(nullptr);
    // The link to the mirror was cut first, so this affects the source alone and the mirror still
    // refers to the hardware item.
    madeSource->OnHWItemRemovingCallBack(&hardware);
    EXPECT_EQ(pSource->GetHWItem(), nullptr);
    EXPECT_EQ(pSource->GetHWItemPropertyMap(pHardware->GetId()), nullptr);
    // The hardware object stands first in m_objects and TearDown detaches its item first, so the
    // mirror has to let go of it here.
    pMirror->SetHWItem(nullptr);
}

// Without docking, writing 0 hides the tile and the form is not asked. With docking, the form gets
// one call and the tile stays visible.
TEST_F(ItemNotifyTest, TheVisibilityFlagShowsOrHidesTheDashboardTileOrDocksThroughTheMainForm)
{
    struct SCase {
        bool bDocking;
    };
    for (const SCase& c : {SCase{false}, SCase{true}}) {
        SCOPED_TRACE(c.bDocking);
        // The flag starts at 1, so writing 0 is a change and sends a notice.
        auto info = DescriptorBuilder(kTestKindA, L"Gain").Param(3, L"Visible", KYV_I4, 0, int32_t{1}).Build();
        info->SetDockStatus(c.bDocking ? 1 : 0);
        QWidget tile;
        tile.show();
        CKzoItemObject& object = Object(info);
        RecordingPage& page = Page(object, &tile);
        page.SetDisplayLocation(KzoItemPropertyPageBase::kDashboardLocation);
        SSenderInfo sender{5, -1};
        object.GetItem()->SetIntPropertyValue(3, 0, &sender);
        EXPECT_EQ(tile.isVisible(), c.bDocking);
        const std::vector<RecordingMainForm::SCall> calls = m_form.Calls();
        const RecordingMainForm::SCall docked("SetDockPanelVisibility", L"0", reinterpret_cast<intptr_t>(&object));
        // Calls are not cleared between the two turns. The object's address keeps them apart: the
        // first object is still held in m_objects, so the second cannot have the same address.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), docked), c.bDocking ? 1 : 0);
        // A page that is no dashboard tile leaves the tile alone.
        page.SetDisplayLocation(1);
        object.GetItem()->SetIntPropertyValue(3, 1, &sender);
        // Expected is the state from before: without docking the tile stays hidden although the
        // flag is 1 again, because the page's location is no longer the dashboard.
        EXPECT_EQ(tile.isVisible(), c.bDocking);
        page.Dispose();
        m_pages.clear();
    }
}

}  // namespace
}  // namespace App
