/*
 * Tests CCompositeItem, an item that holds child items and shows some of their pins through
 * container pins of its own. The usual order is to add children with UpdateCompositeItemList,
 * build the container pins with UpdateContainerPins, restore saved ids and only then connect from
 * outside, because a rebuild discards the old pins and their outside connections. Signals and
 * execution enter at a container pin and travel inward to the child pin behind it. Other tests
 * delete, remove or reorder items and check that no link to a vanished pin is left.
 */
#include <gtest/gtest.h>

#include <memory>

#include "kzo/items/LoopItem.h"
#include "kzo/items/Signal.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/FakeYod.h"

namespace {

constexpr EKzoItemType kCompTestBlock = kItemLockin8101;

// An item that counts what reaches it.
class CCompCountingItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // Replaces the base behaviour, so a test can count deliveries without anything else happening
    // in the item.
    void NotifyInputsArrived() override { ++m_nInputsArrived; }
    void Execute(CKzoPin* pPin, int nValue, void* pData) override
    {
        ++m_nExecuted;
        m_pLastPin = pPin;
        m_nLastValue = nValue;
        m_pLastData = pData;
    }
    // Shares the last pin with Execute but has its own counter, so a test can tell a started item
    // from an executed one.
    void BeginExecute(CKzoPin* pPin, int, void*) override
    {
        ++m_nBegun;
        m_pLastPin = pPin;
    }

    int m_nInputsArrived = 0;
    int m_nExecuted = 0;
    int m_nBegun = 0;
    CKzoPin* m_pLastPin = nullptr;
    int m_nLastValue = 0;
    void* m_pLastData = nullptr;
};

// A composite descriptor of the type, with input and output pin descriptors of the given types.
CClassRefPtr<CKzoItemInfo> CompositeDescriptor(EKzoItemType eType, std::initializer_list<EKzoPinType> inputs,
                                               std::initializer_list<EKzoPinType> outputs,
                                               const std::wstring& strFile = L"")
{
    // A composite needs its own descriptor class because the file name is stored there. The
    // builder fills in this object instead of making a plain one.
    auto* pInfo = new CKzoCompItemInfo;
    pInfo->m_strCompositeFileName = strFile;
    DescriptorBuilder builder(pInfo, eType);
    // Names are numbered separately for inputs and outputs, so a test can tell from In0 or In2
    // which descriptor a container pin took, even when two have the same type.
    int n = 0;
    for (EKzoPinType e : inputs)
        builder.InPin(e, L"In" + std::to_wstring(n++));
    n = 0;
    for (EKzoPinType e : outputs)
        builder.OutPin(e, L"Out" + std::to_wstring(n++));
    return builder.Build();
}

CClassRefPtr<CKzoItemInfo> CompBlock(std::initializer_list<EKzoPinType> inputs, std::initializer_list<EKzoPinType> outputs)
{
    DescriptorBuilder builder(kCompTestBlock);
    for (EKzoPinType e : inputs)
        builder.InPin(e);
    for (EKzoPinType e : outputs)
        builder.OutPin(e);
    return builder.Build();
}

// Gives nullptr both for an index past the end and for a pin that is not a container pin, so a
// check on the result covers the two cases.
CKzoContPin* CompContPin(CKzoItem* pItem, size_t nIndex, bool bInput)
{
    const auto& pins = bInput ? pItem->GetInputPins() : pItem->GetOutputPins();
    return nIndex < pins.size() ? dynamic_cast<CKzoContPin*>(pins[nIndex].get()) : nullptr;
}

CKzoPin* CompChildOf(CKzoContPin* pPin)
{
    // Both start as null, so a container pin whose child is gone yields nullptr.
    CKzoItem* pItem = nullptr;
    CKzoPin* pChild = nullptr;
    pPin->GetFirstChildConnection(pItem, pChild);
    return pChild;
}

std::vector<int32_t> CompPinIDs(const CKzoItem::PinList& pins)
{
    std::vector<int32_t> ids;
    for (const auto& pPin : pins)
        ids.push_back(pPin->GetId());
    return ids;
}

// Reads "PinProperties" text into the composite's saved ids.
void ReadPinProperties(CCompositeItem& composite, const wchar_t* pszXml)
{
    FakeIHLFile file;
    ASSERT_EQ(file.CreateReader(), 1);
    // The reader works on a writable buffer, so the text is copied, and the copy has to live until
    // ReadPins has finished.
    std::wstring text = pszXml;
    CTXmlReader* pReader = file.GetReader();
    pReader->Open(text.data());
    ASSERT_EQ(pReader->SetFirstChild(), 1);
    // The result is 1 even when the element is not the expected one; another test passes a Pins
    // element through here and just finds no ids.
    EXPECT_EQ(composite.ReadPins(file), 1);
}

// Counts the entries instead of testing for one, so a link left over from an earlier rebuild shows
// up as 2.
size_t CompLinksTo(const CKzoPin* pPin, const CKzoItem* pItem)
{
    size_t n = 0;
    for (const auto& info : pPin->GetConnections())
        n += info.pItem == pItem ? 1 : 0;
    return n;
}

// An action composite holding another, which holds one counting leaf with a single input;
// both composites expose that input through a container pin.
struct SCompNested {
    CCompositeItem* pOuter = nullptr;
    CCompositeItem* pInner = nullptr;
    CCompCountingItem* pLeaf = nullptr;
};

// Builds from the inside out. The outer composite can expose only pins that already exist on its
// child, so the inner composite needs its container pins before the outer one builds its own.
SCompNested MakeCompNested(CTestModel& model)
{
    SCompNested nested;
    nested.pOuter = model.Make<CCompositeItem>(CompositeDescriptor(kItemActionComposite, {5}, {}));
    nested.pInner = model.Make<CCompositeItem>(CompositeDescriptor(kItemActionComposite, {5}, {}));
    nested.pLeaf = model.Make<CCompCountingItem>(CompBlock({5}, {}));
    nested.pInner->UpdateCompositeItemList(nested.pLeaf, false);
    nested.pInner->UpdateContainerPins();
    nested.pOuter->UpdateCompositeItemList(nested.pInner, false);
    nested.pOuter->UpdateContainerPins();
    return nested;
}

} // namespace

TEST(CompositeItem, ModeAndStatusTextFollowTheCompositeFileName)
{
    struct Case { const wchar_t* file; int32_t mode; const wchar_t* status; };
    // The mode depends on the file name alone, without regard to case and after either kind of
    // path separator. The extension must be the last part: PLLMode.ihl.bak and a bare PLLMode give
    // mode 0 and an empty status text.
    const Case cases[] = {
        {L"pllmode.IHL", 3, L"PLL Mode\r\n"},
        {L"PLLMode.ihl", 3, L"PLL Mode\r\n"},
        {L"StaticMode.ihl", 1, L"Static Mode\r\n"},
        {L"C:\\Lumo\\Composites\\LOCKINMODE.ihl", 2, L"Lockin Mode\r\n"},
        {L"/data/composites/SelfOscillationMode.ihl", 4, L"Self Oscillation Mode\r\n"},
        {L"Other.ihl", 0, L""},
        {L"PLLMode.ihl.bak", 0, L""},
        {L"PLLMode", 0, L""},
        {L"", 0, L""},
    };
    CTestModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemHWComposite, {}, {}, c.file));
        EXPECT_EQ(pComposite->GetCompositeType(), c.mode);
        EXPECT_EQ(pComposite->GetStatusText(), c.status);
    }
    // A composite without a descriptor must still answer. New input ids start at 0 and output ids
    // at 1000, which is how the two are told apart in saved files.
    CCompositeItem empty;
    EXPECT_EQ(empty.GetCompositeType(), 0);
    EXPECT_EQ(empty.GetNextInputPinID(), 0);
    EXPECT_EQ(empty.GetNextOutputPinID(), 1000);
}

// One arrangement is run through three composite types. The hardware kinds hide the input that a
// sibling already feeds but still show the connected output; the action composite shows both
// inputs and, although its descriptor offers an output, none of that.
TEST(CompositeItem, HardwareCompositeExposesOnlyUnconnectedInputsAndActionCompositeExposesAll)
{
    struct Case { EKzoItemType type; size_t inputs; size_t outputs; };
    // The child's second input is fed by its sibling, whose output is thus connected too.
    const Case cases[] = {{kItemHWComposite, 1, 1}, {kItemMicroscopeConfigurator, 1, 1}, {kItemActionComposite, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CTestModel model;
        auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(c.type, {5, 5}, {6}));
        auto* pChild = model.Make<CKzoItem>(CompBlock({5, 5}, {}));
        auto* pFeeder = model.Make<CKzoItem>(CompBlock({}, {6}));
        // Output ids count from 1000, so this is the feeder's first output. The link has to exist
        // before UpdateContainerPins, which decides what to show from the connections it finds.
        ASSERT_EQ(pFeeder->ConnectItem(pFeeder->GetOutputPin(1000), pChild, pChild->GetInputPin(1)), 0);
        pComposite->UpdateCompositeItemList(pChild, false);
        pComposite->UpdateCompositeItemList(pFeeder, false);
        pComposite->UpdateContainerPins();

        ASSERT_EQ(pComposite->GetInputPins().size(), c.inputs);
        // The free input is shown in all three cases and comes first, as container pins keep the
        // child's pin order.
        EXPECT_EQ(CompChildOf(CompContPin(pComposite, 0, true)), pChild->GetInputPin(0));
        if (c.inputs == 2) {
            EXPECT_EQ(CompChildOf(CompContPin(pComposite, 1, true)), pChild->GetInputPin(1));
        }
        EXPECT_EQ(pComposite->GetOutputPins().size(), c.outputs);
        EXPECT_EQ(pComposite->IsHWCompositeItem(), c.type != kItemActionComposite);
    }
}

// Every child pin takes the first unused descriptor of its own type and is left out when there is
// none. With child types 5, 9, 5, 5 and descriptors 5, 7, 5, the child pins 0 and 2 become
// container pins 0 and 1.
TEST(CompositeItem, ChildPinsTakeDescriptorsOfTheirTypeInOrder)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemActionComposite, {5, 7, 5}, {}));
    auto* pChild = model.Make<CKzoItem>(CompBlock({5, 9, 5, 5}, {}));
    pComposite->UpdateCompositeItemList(pChild, false);
    pComposite->UpdateContainerPins();

    // Type 9 has no descriptor, the third pin of type 5 finds none left.
    ASSERT_EQ(pComposite->GetInputPins().size(), 2u);
    auto* pFirst = CompContPin(pComposite, 0, true);
    auto* pSecond = CompContPin(pComposite, 1, true);
    EXPECT_EQ(pFirst->GetPinInfo()->m_strName, L"In0");
    // The second match skips In1, which is of type 7, and takes In2.
    EXPECT_EQ(pSecond->GetPinInfo()->m_strName, L"In2");
    EXPECT_EQ(CompChildOf(pFirst), pChild->GetInputPin(0));
    EXPECT_EQ(CompChildOf(pSecond), pChild->GetInputPin(2));
    EXPECT_EQ(pFirst->GetOwner(), pComposite);
    EXPECT_EQ(CompPinIDs(pComposite->GetInputPins()), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(pComposite->GetNextInputPinID(), 2);
    // Each exposed child pin is linked to its container pin, the others are not.
    EXPECT_EQ(CompLinksTo(pChild->GetInputPin(0), pComposite), 1u);
    EXPECT_EQ(CompLinksTo(pChild->GetInputPin(1), pComposite), 0u);
    EXPECT_EQ(CompLinksTo(pChild->GetInputPin(3), pComposite), 0u);
    // The lookup goes from a child pin to its container pin and gives null for a pin that is not
    // exposed.
    EXPECT_EQ(pComposite->GetInputContainerPin(pChild->GetInputPin(2)), pSecond);
    EXPECT_EQ(pComposite->GetInputContainerPin(pChild->GetInputPin(1)), nullptr);
}

// Saved ids are read before the container pins exist, kept in two lists and given to the pins in
// order once they have been built. Without this, connections stored by pin id would no longer find
// their pins.
TEST(CompositeItem, SavedPinIDsComeBackAfterTheRebuild)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemHWComposite, {5, 5}, {6, 6, 6}));
    auto* pChild = model.Make<CKzoItem>(CompBlock({5, 5}, {6, 6, 6}));
    pComposite->UpdateCompositeItemList(pChild, false);
    // Ids from 1000 up go to the output list and smaller ones to the input list. An unreadable id,
    // a missing id and an element with another name are skipped without ending the reading.
    ReadPinProperties(*pComposite, L"<PinProperties><Pin ID=\"1\"/><Pin ID=\"0\"/><Pin ID=\"1003\"/>"
                                   L"<Pin ID=\"1001\"/><Pin ID=\"x\"/><Pin/><Other ID=\"7\"/></PinProperties>");
    EXPECT_EQ(pComposite->GetSavedInputPinIDs(), (std::list<int32_t>{1, 0}));
    EXPECT_EQ(pComposite->GetSavedOutputPinIDs(), (std::list<int32_t>{1003, 1001}));

    // The order matters: the ids are handed out to existing pins, so the pins have to be built
    // first. The saved lists are empty afterwards and cannot be applied a second time.
    pComposite->UpdateContainerPins();
    pComposite->UpdateContPinWithIds();
    EXPECT_EQ(CompPinIDs(pComposite->GetInputPins()), (std::vector<int32_t>{1, 0}));
    // Three outputs share two saved ids. The third gets 1004, one above the highest saved id, so
    // it cannot clash with 1003, and the next free id moves on to 1005.
    EXPECT_EQ(CompPinIDs(pComposite->GetOutputPins()), (std::vector<int32_t>{1003, 1001, 1004}));
    EXPECT_EQ(pComposite->GetNextInputPinID(), 2);
    EXPECT_EQ(pComposite->GetNextOutputPinID(), 1005);
    EXPECT_TRUE(pComposite->GetSavedInputPinIDs().empty());
    EXPECT_TRUE(pComposite->GetSavedOutputPinIDs().empty());
}

// With no inputs the saved input list is empty, which must not keep the output ids from being
// restored.
TEST(CompositeItem, OutputOnlyCompositeGetsItsSavedIDsBack)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemHWComposite, {}, {6, 6}));
    auto* pChild = model.Make<CKzoItem>(CompBlock({}, {6, 6}));
    pComposite->UpdateCompositeItemList(pChild, false);
    ReadPinProperties(*pComposite, L"<PinProperties><Pin ID=\"1003\"/><Pin ID=\"1001\"/></PinProperties>");
    pComposite->UpdateContainerPins();
    pComposite->UpdateContPinWithIds();
    EXPECT_EQ(CompPinIDs(pComposite->GetOutputPins()), (std::vector<int32_t>{1003, 1001}));
    // The next id lies above the highest one, 1003, although the last pin has 1001.
    EXPECT_EQ(pComposite->GetNextOutputPinID(), 1004);
    // The document's connections find their pins by these ids.
    EXPECT_EQ(pComposite->GetOutputPin(1001), CompContPin(pComposite, 1, false));
}

TEST(CompositeItem, ReadPinsIgnoresOtherElements)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemHWComposite, {}, {}));
    // The outermost element has another name, so its Pin child is not read as a saved id.
    ReadPinProperties(*pComposite, L"<Pins><Pin ID=\"1\"/></Pins>");
    EXPECT_TRUE(pComposite->GetSavedInputPinIDs().empty());

    // An id so large that numbering new pins above it would overflow is not taken.
    ReadPinProperties(*pComposite, L"<PinProperties><Pin ID=\"2147483647\"/><Pin ID=\"1002\"/></PinProperties>");
    EXPECT_EQ(pComposite->GetSavedOutputPinIDs(), (std::list<int32_t>{1002}));
}

// A rebuild replaces the container pins and has to take the old links out of the child pins. A
// link left behind would be counted as a second connection and could deliver the same signal
// twice.
TEST(CompositeItem, RebuildingTwiceLeavesNoStaleLinkAndDeliversASignalOnce)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemHWComposite, {5}, {}));
    auto* pChild = model.Make<CCompCountingItem>(CompBlock({5}, {}));
    auto* pSource = model.Make<CKzoItem>(CompBlock({}, {6}));
    pComposite->UpdateCompositeItemList(pChild, false);
    pComposite->UpdateContainerPins();
    ASSERT_EQ(pSource->ConnectItem(pSource->GetOutputPin(1000), pComposite, CompContPin(pComposite, 0, true)), 0);
    pComposite->UpdateContainerPins();
    // The rebuilt pin lost the outside connection with the old pin; the document attaches it again.
    EXPECT_TRUE(pSource->GetOutputPin(1000)->GetConnections().empty());
    // A second rebuild in a row, now with nothing connected outside, must still leave exactly one
    // link on the child pin.
    pComposite->UpdateContainerPins();
    ASSERT_EQ(pComposite->GetInputPins().size(), 1u);
    EXPECT_EQ(pChild->GetInputPin(0)->GetConnections().size(), 1u);
    ASSERT_EQ(pSource->ConnectItem(pSource->GetOutputPin(1000), pComposite, CompContPin(pComposite, 0, true)), 0);

    const int32_t samples[] = {1, 2, 3};
    auto pSignal = std::make_shared<tagSSignal>(1, 3, SIGNAL_DATA_INT32, samples, 1.0f, L"V", L"In");
    // Data put on the source's output goes through the container pin to the child. The child is
    // told once and holds the very same signal object, not a copy.
    pSource->GetOutputPin(1000)->FillData(pSignal);
    EXPECT_EQ(pChild->m_nInputsArrived, 1);
    EXPECT_EQ(pChild->GetInputPin(0)->GetData(), pSignal);
}

// Covers the order in which the composite dies while its child lives on. The child must lose the
// links to the container pins on both sides and its parent pointer, or it would later follow them
// to freed memory.
TEST(CompositeItem, DeletingTheCompositeFirstLeavesNoEntryInTheChildPins)
{
    CTestModel model;
    auto* pChild = model.Make<CKzoItem>(CompBlock({5}, {6}));
    // Held outside the model so that the test can choose when to delete it; for that reason Create
    // is called by hand here.
    auto pComposite = std::make_unique<CCompositeItem>(99, CompositeDescriptor(kItemHWComposite, {5}, {6}).get());
    pComposite->Create(-1, nullptr);
    pComposite->UpdateCompositeItemList(pChild, false);
    pComposite->UpdateContainerPins();
    ASSERT_EQ(CompLinksTo(pChild->GetInputPin(0), pComposite.get()), 1u);
    ASSERT_EQ(CompLinksTo(pChild->GetOutputPin(1000), pComposite.get()), 1u);
    pComposite.reset();
    EXPECT_TRUE(pChild->GetInputPin(0)->GetConnections().empty());
    EXPECT_TRUE(pChild->GetOutputPin(1000)->GetConnections().empty());
    EXPECT_EQ(pChild->GetParentCompositeItem(), nullptr);
}

// The opposite order: the child goes first. It has to leave the composite's child list and clear
// the container pin that pointed to its input.
TEST(CompositeItem, DeletingAChildFirstLeavesTheCompositeSafe)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemHWComposite, {5}, {}));
    auto pChild = std::make_unique<CKzoItem>(7, CompBlock({5}, {}).get());
    pChild->Create(-1, nullptr);
    pComposite->UpdateCompositeItemList(pChild.get(), false);
    pComposite->UpdateContainerPins();
    pChild.reset();
    EXPECT_TRUE(pComposite->GetSubKzoItemList().empty());
    // The container pin itself stays until the next rebuild, but has no child pin behind it.
    EXPECT_EQ(CompChildOf(CompContPin(pComposite, 0, true)), nullptr);
    // Rebuilding and deleting touch no freed pin (the sanitizers watch).
    pComposite->UpdateContainerPins();
    EXPECT_TRUE(pComposite->GetInputPins().empty());
}

// With false the pin only leaves nothing to the caller and stays where it is, which the second
// call proves by still finding it. With true the ownership passes to the caller, and the child pin
// loses its link.
TEST(CompositeItem, RemovePinUnlinksTheChildPinAndHandsThePinBack)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemActionComposite, {5}, {}));
    auto* pChild = model.Make<CKzoItem>(CompBlock({5}, {}));
    pComposite->UpdateCompositeItemList(pChild, false);
    pComposite->UpdateContainerPins();
    CKzoPin* pPin = CompContPin(pComposite, 0, true);
    EXPECT_EQ(pComposite->RemovePin(pPin, false), nullptr);
    std::unique_ptr<CKzoPin> pRemoved = pComposite->RemovePin(pPin, true);
    EXPECT_EQ(pRemoved.get(), pPin);
    EXPECT_TRUE(pComposite->GetInputPins().empty());
    EXPECT_TRUE(pChild->GetInputPin(0)->GetConnections().empty());
}

// An action container, here a loop, is accepted only by an action composite, which passes it on to
// its children. A hardware composite keeps null, and so do the items inside it.
TEST(CompositeItem, ActionContainerReachesChildrenOnlyOfActionComposites)
{
    CTestModel model;
    auto* pLoop = model.Make<CLoopItem>(kItemLoop);
    auto* pHardware = model.Make<CCompositeItem>(CompositeDescriptor(kItemHWComposite, {}, {}));
    auto* pAction = model.Make<CCompositeItem>(CompositeDescriptor(kItemActionComposite, {}, {}));
    auto* pInHardware = model.Make<CActionPrimitive>(kItemExitLoop);
    auto* pInAction = model.Make<CActionPrimitive>(kItemExitLoop);
    pHardware->UpdateCompositeItemList(pInHardware, false);
    pAction->UpdateCompositeItemList(pInAction, false);

    pHardware->SetActionContainer(pLoop);
    EXPECT_EQ(pHardware->GetActionContainer(), nullptr);
    EXPECT_EQ(pInHardware->GetActionContainer(), nullptr);
    pAction->SetActionContainer(pLoop);
    EXPECT_EQ(pAction->GetActionContainer(), pLoop);
    EXPECT_EQ(pInAction->GetActionContainer(), pLoop);

    // A child added later takes the container; a child taken out loses it and its parent.
    auto* pLater = model.Make<CActionPrimitive>(kItemExitLoop);
    pAction->UpdateCompositeItemList(pLater, false);
    EXPECT_EQ(pLater->GetActionContainer(), pLoop);
    EXPECT_EQ(pLater->GetParentCompositeItem(), pAction);
    // The second argument true takes the item out of the composite; false adds it.
    pAction->UpdateCompositeItemList(pLater, true);
    EXPECT_EQ(pLater->GetActionContainer(), nullptr);
    EXPECT_EQ(pLater->GetParentCompositeItem(), nullptr);
}

TEST(CompositeItem, ChildListOperations)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemActionComposite, {}, {}));
    auto* pA = model.Make(kCompTestBlock);
    auto* pB = model.Make(kCompTestBlock);
    auto* pC = model.Make(kCompTestBlock);
    const std::list<CKzoItem*> items{pA, pB, pC};
    // Setting the list also sets the parent of the items, just as adding them one by one does.
    pComposite->SetSubKzoItemList(&items);
    EXPECT_EQ(pB->GetParentCompositeItem(), pComposite);
    EXPECT_EQ(pComposite->GetChildItem(pB->GetId()), pB);
    EXPECT_EQ(pComposite->GetChildItem(999), nullptr);

    // The given list replaces the old one as it stands: pB is not named, so it is no longer among
    // the children.
    pComposite->ReorderItemList({pC, pA});
    EXPECT_EQ(pComposite->GetSubKzoItemList(), (std::list<CKzoItem*>{pC, pA}));
    pComposite->RemoveChildItem(pC->GetId());
    EXPECT_EQ(pComposite->GetSubKzoItemList(), (std::list<CKzoItem*>{pA}));
}

// Children are paired by id across the two composites. Both have a child 10, whose gain of 4 is
// copied, while child 11 exists only in the source and has no partner. The composite's own
// parameter is left alone.
TEST(CompositeItem, CopyProperyValuesFromCopiesChildrenByIdButNotTheCompositeItself)
{
    auto child = DescriptorBuilder(kCompTestBlock).Param(100, L"Gain", KYV_R8, 0, 1.0).Build();
    auto compDescriptor =
        DescriptorBuilder(new CKzoCompItemInfo, kItemActionComposite).Param(100, L"Own", KYV_R8, 0, 1.0).Build();

    CCompositeItem target(1, compDescriptor.get());
    CCompositeItem source(2, compDescriptor.get());
    target.Create(-1, nullptr);
    source.Create(-1, nullptr);
    CKzoItem targetChild(10, child.get());
    CKzoItem sourceChild(10, child.get());
    CKzoItem otherChild(11, child.get());
    for (CKzoItem* p : {&targetChild, &sourceChild, &otherChild})
        p->Create(-1, nullptr);
    target.UpdateCompositeItemList(&targetChild, false);
    source.UpdateCompositeItemList(&sourceChild, false);
    source.UpdateCompositeItemList(&otherChild, false);
    ASSERT_TRUE(sourceChild.SetDoublePropertyValue(100, 4.0, nullptr));
    ASSERT_TRUE(source.SetDoublePropertyValue(100, 9.0, nullptr));

    target.CopyProperyValuesFrom(&source);
    CKzoParam param;
    ASSERT_TRUE(targetChild.GetProperty(100, param, -1));
    EXPECT_EQ(param.m_vtValue.GetValue<double>(), 4.0);
    ASSERT_TRUE(target.GetProperty(100, param, -1));
    // The source's own value was 9, so the remaining 1 shows that only the children were copied.
    EXPECT_EQ(param.m_vtValue.GetValue<double>(), 1.0);
    // Local objects are destroyed in reverse order, children before composites, so the children
    // are taken out while both sides still exist.
    target.UpdateCompositeItemList(&targetChild, true);
    source.UpdateCompositeItemList(&sourceChild, true);
    source.UpdateCompositeItemList(&otherChild, true);
}

// Starting a composite begins its first-level children side by side. One of them continues the
// present sequence, so only the others are announced as extra: three children report 2, and one
// child reports nothing.
TEST(CompositeItem, BeginExecuteCountsTheExtraParallelSequences)
{
    KzoInterface::Destroy();
    FakeYod yod;
    // The singleton holds a pointer to the fake. The inner scope ends the model first, and Destroy
    // drops the interface before the fake goes out of scope.
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    {
        CTestModel model;
        auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemActionComposite, {}, {}));
        std::vector<CCompCountingItem*> children;
        for (int i = 0; i < 3; ++i) {
            children.push_back(model.Make<CCompCountingItem>(CompBlock({}, {})));
            pComposite->UpdateCompositeItemList(children.back(), false);
        }
        pComposite->BeginExecute(nullptr, 0, nullptr);
        ASSERT_EQ(yod.Count("AddProcedureSequence"), 1u);
        EXPECT_EQ(yod.Last("AddProcedureSequence").ints, (std::vector<int64_t>{2}));
        for (auto* pChild : children)
            EXPECT_EQ(pChild->m_nBegun, 1);

        // One first-level child opens no extra sequence.
        auto* pSingle = model.Make<CCompositeItem>(CompositeDescriptor(kItemActionComposite, {}, {}));
        pSingle->UpdateCompositeItemList(model.Make<CCompCountingItem>(CompBlock({}, {})), false);
        pSingle->BeginExecute(nullptr, 0, nullptr);
        // Still one call in total, the one made for the composite with three children.
        EXPECT_EQ(yod.Count("AddProcedureSequence"), 1u);
    }
    KzoInterface::Destroy();
}

// Execution enters at the outer container pin, passes the inner one and arrives at the leaf. Value
// and data pointer must come through both levels unchanged.
TEST(CompositeItem, ExecuteThroughAContainerPinReachesTheInnermostChild)
{
    CTestModel model;
    const auto [pOuter, pInner, pLeaf] = MakeCompNested(model);
    ASSERT_EQ(pOuter->GetInputPins().size(), 1u);

    int data = 0;
    pOuter->Execute(CompContPin(pOuter, 0, true), 7, &data);
    EXPECT_EQ(pLeaf->m_nExecuted, 1);
    // The leaf sees its own input pin, not the container pin through which the call came in.
    EXPECT_EQ(pLeaf->m_pLastPin, pLeaf->GetInputPin(0));
    EXPECT_EQ(pLeaf->m_nLastValue, 7);
    EXPECT_EQ(pLeaf->m_pLastData, &data);

    // Without a pin every first-level child runs.
    pOuter->Execute(nullptr, 0, nullptr);
    EXPECT_EQ(pLeaf->m_nExecuted, 2);
}

// Rebuilding the inner composite destroys the pin that the outer container pin points to. The
// outer pin has to let go of it at once, before the outer composite itself is rebuilt.
TEST(CompositeItem, RebuildingAnInnerCompositeLeavesTheOuterOneNoDanglingChildPin)
{
    CTestModel model;
    const auto [pOuter, pInner, pLeaf] = MakeCompNested(model);

    pInner->UpdateContainerPins();
    EXPECT_EQ(CompChildOf(CompContPin(pOuter, 0, true)), nullptr);
    // A container pin without a child reaches nothing. It must not be treated like a call without
    // a pin, which would run the children.
    pOuter->Execute(CompContPin(pOuter, 0, true), 0, nullptr);
    EXPECT_EQ(pLeaf->m_nExecuted, 0);

    // Rebuilt from the inside out, the chain reaches the leaf again.
    pOuter->UpdateContainerPins();
    pOuter->Execute(CompContPin(pOuter, 0, true), 0, nullptr);
    EXPECT_EQ(pLeaf->m_nExecuted, 1);
}

// Reordering takes three steps: the child list, then the container pins to match it, then the ids.
// Connections stored by id depend on that last step, so it is kept apart from the other two.
TEST(CompositeItem, ReorderKeepsContainerPinsInChildOrderAndRenumbers)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemActionComposite, {5, 5}, {}));
    auto* pA = model.Make<CKzoItem>(CompBlock({5}, {}));
    auto* pB = model.Make<CKzoItem>(CompBlock({5}, {}));
    pComposite->UpdateCompositeItemList(pA, false);
    pComposite->UpdateCompositeItemList(pB, false);
    pComposite->UpdateContainerPins();
    pComposite->ReorderItemList({pB, pA});
    pComposite->ReorderContPinList();
    EXPECT_EQ(CompChildOf(CompContPin(pComposite, 0, true)), pB->GetInputPin(0));
    EXPECT_EQ(CompChildOf(CompContPin(pComposite, 1, true)), pA->GetInputPin(0));
    // Ids are given again by position, so the pin of pB, now first, gets 0 and that of pA gets 1.
    // The next input id is 2, and with no outputs the next output id is back at 1000.
    pComposite->ReorderPinId();
    EXPECT_EQ(CompPinIDs(pComposite->GetInputPins()), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(pComposite->GetNextInputPinID(), 2);
    EXPECT_EQ(pComposite->GetNextOutputPinID(), 1000);
}

namespace {

// Records the order in which the procedure hooks reach items.
class CCompHookOrderItem : public CKzoItem {
public:
    CCompHookOrderItem(int32_t nID, CKzoItemInfo* pInfo, std::vector<std::string>* pLog) : CKzoItem(nID, pInfo), m_pLog(pLog) {}
    void RuntimeInit() override { m_pLog->push_back("init " + std::to_string(GetId())); }
    void RuntimeFinalize() override { m_pLog->push_back("final " + std::to_string(GetId())); }
    bool ScriptGeneratable() override { return m_bScriptable; }

    // Not owned; the log has to outlive the item, which is why the test declares it first.
    std::vector<std::string>* m_pLog;
    bool m_bScriptable = true;
};

} // namespace

TEST(SubKzoItem, ChildrenRunAfterTheItemOnStartAndBeforeItOnFinish)
{
    std::vector<std::string> log;
    auto info = CompBlock({5}, {});
    CCompositeItem composite(1, CompositeDescriptor(kItemActionComposite, {}, {}).get());
    composite.Create(-1, nullptr);
    CCompHookOrderItem first(2, info.get(), &log);
    CCompHookOrderItem second(3, info.get(), &log);
    composite.UpdateCompositeItemList(&first, false);
    composite.UpdateCompositeItemList(&second, false);
    composite.RuntimeInit();
    composite.RuntimeFinalize();
    // Both hooks visit the children in list order, so finishing does not reverse the order of
    // starting.
    EXPECT_EQ(log, (std::vector<std::string>{"init 2", "init 3", "final 2", "final 3"}));

    EXPECT_TRUE(composite.ScriptGeneratable());
    // A single child that cannot be scripted makes the whole composite unscriptable.
    second.m_bScriptable = false;
    EXPECT_FALSE(composite.ScriptGeneratable());
    composite.UpdateCompositeItemList(&first, true);
    composite.UpdateCompositeItemList(&second, true);
}

// Control leaving one output pin must reach two kinds of target: an item connected directly and
// one inside a composite, found through the container pin.
TEST(CompositeItem, PropagateControlStartsTheItemsBehindThePin)
{
    CTestModel model;
    // source -> [composite: inner] and source -> plain; inner's output leaves the composite.
    auto* pSource = model.Make<CKzoItem>(CompBlock({}, {14}));
    auto* pComposite = model.Make<CCompositeItem>(CompositeDescriptor(kItemActionComposite, {9}, {}));
    auto* pInner = model.Make<CCompCountingItem>(CompBlock({9}, {}));
    auto* pPlain = model.Make<CCompCountingItem>(CompBlock({9}, {}));
    pComposite->UpdateCompositeItemList(pInner, false);
    pComposite->UpdateContainerPins();
    ASSERT_EQ(pComposite->GetInputPins().size(), 1u);
    ASSERT_EQ(pSource->ConnectItem(pSource->GetOutputPin(1000), pComposite, CompContPin(pComposite, 0, true)), 0);
    ASSERT_EQ(pSource->ConnectItem(pSource->GetOutputPin(1000), pPlain, pPlain->GetInputPin(0)), 0);

    // The pin passed in belongs to the source, not to the composite on which the call is made; its
    // connections decide who is started. Both items are begun once and receive their own input
    // pin.
    pComposite->PropagateControl(pSource->GetOutputPin(1000), 0, nullptr);
    EXPECT_EQ(pInner->m_nBegun, 1);
    EXPECT_EQ(pInner->m_pLastPin, pInner->GetInputPin(0));
    EXPECT_EQ(pPlain->m_nBegun, 1);
    EXPECT_EQ(pPlain->m_pLastPin, pPlain->GetInputPin(0));
}
