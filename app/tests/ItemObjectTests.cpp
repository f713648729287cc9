// Item objects on a model diagram: binding, pin layout, tool tips, placing from a palette
// descriptor and the class registrations.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/KzoConditionItemObject.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoDACItemObject.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoHardwareItemObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemObjectTool.h"
#include "app/KzoItemPin.h"
#include "app/KzoKindTools.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/UIIHLFile.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "platform/Bitmap.h"
#include "zam/TDSelectionTool.h"
#include "zam/TMModelCanvas.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeWnd.h"

namespace App {
namespace {

// A descriptor with two selected input pins, no outputs and a 30 x 40 picture.
CClassRefPtr<CKzoItemInfo> TwoInputDescriptor(bool bStoredPositions)
{
    // Callers must keep the returned reference for the whole test, because ObjectFor and
    // CreateItem receive just the raw pointer from it.
    auto info = DescriptorBuilder(kTestKindA, L"Gain").InPin(kTestPinIn1, L"First").InPin(kTestPinIn3, L"Second").Build();
    // This flag picks the layout: 1 places pins from the positions in the descriptor, 0 leaves
    // them to the framework.
    info->m_bCustomPinPosition = bStoredPositions ? 1 : 0;
    // The picture size feeds the expected block size: 30 + 6 gives the minimum width 36, and 40 +
    // 6 gives the 46 that beats the pin side of 45.
    info->m_pLargeImage = std::make_shared<platform::Bitmap>(30, 40);
    return info;
}

std::unique_ptr<CKzoItemObject> ObjectFor(CKzoItemInfo* info)
{
    // CreateItem binds the item but leaves the pin info pending, so UpdatePinInfo has to follow
    // before a test reads pins or positions. EXPECT is used here because ASSERT works just in
    // functions returning void.
    auto object = std::make_unique<CKzoItemObject>();
    EXPECT_TRUE(object->CreateItem(7, info));
    object->UpdatePinInfo();
    return object;
}

TEST(ItemObjectTest, BindingStoresTheObjectInTheItemAndLettingGoClearsIt)
{
    auto info = TwoInputDescriptor(false);
    auto object = std::make_unique<CKzoItemObject>();
    ASSERT_TRUE(object->CreateItem(7, info.get()));
    CKzoItem* item = object->GetItem();
    EXPECT_EQ(item->GetId(), 7);
    EXPECT_EQ(item->GetUserData(CKzoItemObject::kUserDataKey), object.get());
    // Binding alone does not build the pins; the object reports that they are still due.
    EXPECT_EQ(object->NeedsPinInfo(), 1);

    // The item's display notifications reach the object; a missing object answers -1.
    EXPECT_EQ(item->SendDisplayNotify(KZO_NOTIFY_PROPERTY_CHANGED, 0, nullptr, nullptr), 0);
    EXPECT_EQ(CKzoItemObject::ItemNotify(nullptr, KZO_NOTIFY_PROPERTY_CHANGED, 0, nullptr, nullptr), -1);

    // The replaced item goes; the new one knows the object.
    std::unique_ptr<CKzoItem> other = CKzoItemManager::Instance()->CreateItem(info.get());
    // Ownership moves into the object on the next line, so the raw pointer is taken first for the
    // comparisons below. After SetItem the earlier item pointer must not be used.
    CKzoItem* otherItem = other.get();
    object->SetItem(std::move(other));
    EXPECT_EQ(object->GetItem(), otherItem);
    EXPECT_EQ(otherItem->GetUserData(CKzoItemObject::kUserDataKey), object.get());
}

TEST(ItemObjectTest, EachPinObjectStandsForTheItemsPinOfTheSameIndex)
{
    // The 2 on pin B is its data type. A and Out leave it at the default, which is what makes the
    // two shape checks below differ.
    auto info = DescriptorBuilder(kTestKindA, L"Mixer")
                    .InPin(kTestPinIn1, L"A")
                    .InPin(kTestPinIn3, L"B", 2)
                    .OutPin(kTestPinOut2, L"Out")
                    .Build();
    auto object = ObjectFor(info.get());
    CKzoItem& item = *object->GetItem();
    // The size checks are fatal because the loop and the index accesses below would otherwise read
    // past the end of the pin lists.
    ASSERT_EQ(object->GetInPin().size(), 2u);
    ASSERT_EQ(object->GetOutPin().size(), 1u);
    for (size_t i = 0; i < 2; ++i) {
        auto* pin = dynamic_cast<CKzoItemPin*>(object->GetInPin()[i].Get());
        ASSERT_NE(pin, nullptr);
        // Both directions are checked: from the pin object to its model pin by index, then from
        // the model pin back to the same pin object.
        EXPECT_EQ(pin->GetKzoPin(), item.GetInputPins()[i].get());
        EXPECT_EQ(object->GetItemPinFromKzoPin(item.GetInputPins()[i].get(), true), pin);
    }
    EXPECT_EQ(dynamic_cast<CKzoItemPin*>(object->GetOutPin()[0].Get())->GetKzoPin(), item.GetOutputPins()[0].get());
    // Shape by data type: a data pin (2) is round.
    EXPECT_EQ(object->GetInPin()[0]->GetShapeType(), 1);
    EXPECT_EQ(object->GetInPin()[1]->GetShapeType(), 0);
    // Visible while the model pin is selected.
    EXPECT_EQ(object->GetInPin()[0]->IsPinVisible(), 1);
    // The pin info is not updated again after this, so the changed answer has to come from the
    // model pin's current selection and not from a copy taken at layout time.
    item.GetInputPins()[0]->SetSelect(0, false, nullptr);
    EXPECT_EQ(object->GetInPin()[0]->IsPinVisible(), 0);
}

// With stored positions switched on but none set, pins start 30 below the top of the centred side
// and step by 15. For a name 14 high the block is 60 high, the side starts at 7.5, and the pins
// sit at 37.5 and 52.5.
TEST(ItemObjectTest, StoredPositionLayoutPlacesUnstoredPinsFromTheSideHeight)
{
    auto info = TwoInputDescriptor(true);
    auto object = ObjectFor(info.get());
    const float height = object->GetRect().Height;
    // Input side 45, H1 = max(45, 40 + 6) = 46 under the name.
    EXPECT_FLOAT_EQ(height, 46.0f + static_cast<float>(object->GetNameSizeValue().cy));
    // The width is the larger of the picture width plus 6 and the name width, so a long name
    // widens the block.
    EXPECT_FLOAT_EQ(object->GetRect().Width, std::max(36.0f, static_cast<float>(object->GetNameSizeValue().cx)));
    const auto& pins = object->GetInPin();
    EXPECT_FLOAT_EQ(pins[0]->GetPosition().X, 0.0f);
    EXPECT_FLOAT_EQ(pins[0]->GetPosition().Y, (height - 45) / 2 + 30);
    EXPECT_FLOAT_EQ(pins[1]->GetPosition().Y, (height - 45) / 2 + 45);
}

TEST(ItemObjectTest, AStoredPinPositionIsKeptAndRaisesTheCursorOfTheOthers)
{
    auto info = TwoInputDescriptor(true);
    // The position goes on the second pin and is set before ObjectFor, so that the layout run
    // there sees it.
    info->GetInPinInfo().back()->m_nX = 3;
    info->GetInPinInfo().back()->m_nY = 100;
    auto object = ObjectFor(info.get());
    const auto& pins = object->GetInPin();
    EXPECT_FLOAT_EQ(pins[1]->GetPosition().X, 3.0f);
    EXPECT_FLOAT_EQ(pins[1]->GetPosition().Y, 100.0f);
    // The first pin has no stored position and lands one pitch below the stored one, 100 + 15 =
    // 115, although it comes earlier in the list. Stored positions therefore count before the free
    // pins are placed.
    EXPECT_FLOAT_EQ(pins[0]->GetPosition().Y, 115.0f);
    // The pin below the block's bottom grew it.
    EXPECT_GT(object->GetRect().Height, 46.0f);
}

// This is the counterpart of the stored layout with the same two pins. The offsets are 15 and 30
// instead of 30 and 45, so for a block 60 high the pins sit at 22.5 and 37.5.
TEST(ItemObjectTest, WithoutStoredPositionsTheFrameworkLaysOut)
{
    auto info = TwoInputDescriptor(false);
    auto object = ObjectFor(info.get());
    const float height = object->GetRect().Height;
    // The framework centres the two pins from the side height 45 with a 15 pitch.
    EXPECT_FLOAT_EQ(object->GetInPin()[0]->GetPosition().Y, (height - 45) / 2 + 15);
    EXPECT_FLOAT_EQ(object->GetInPin()[1]->GetPosition().Y, (height - 45) / 2 + 30);
}

TEST(ItemObjectTest, TheToolTipNamesTheHoveredPinOnly)
{
    auto info = DescriptorBuilder(kTestKindA, L"Mixer").InPin(kTestPinIn1, L"A").InPin(kTestPinIn3, L"B").OutPin(kTestPinOut2, L"Out").Build();
    auto object = ObjectFor(info.get());
    // The label is changed on the model pin after the object was built, so the expected text
    // proves that the tip reads the item's pin and not the descriptor's name B.
    object->GetItem()->GetInputPins()[1]->SetLabel(L"Reference");
    struct SCase {
        unsigned nCode;
        int nResult;
        std::wstring text;
    };
    // A hit code is a base plus the pin index: kHitInPin + 1 is the second input, while kHitInPin
    // + 5 lies past the two inputs and must give 0 and no text.
    const std::vector<SCase> cases = {
        {CTMBlock::kHitInPin + 1, 1, L"Reference"},
        {CTMBlock::kHitOutPin, 1, object->GetItem()->GetOutputPins()[0]->GetLabel()},
        {CTMBlock::kHitInPin + 5, 0, L""},
        {CTDObject::kHitNothing, 0, L""},
    };
    for (const SCase& c : cases) {
        object->SetHitTest(c.nCode);
        std::wstring text;
        EXPECT_EQ(object->GetToolTipText(text), c.nResult) << c.nCode;
        EXPECT_EQ(text, c.text) << c.nCode;
    }
}

TEST(ItemObjectTest, EveryClassIsRegisteredUnderItsNameWithItsBase)
{
    // The types are held by reference because the base is compared by address; a copied CTType
    // would not match.
    struct SCase {
        const CTType& type;
        const wchar_t* name;
        const CTType& base;
    };
    const SCase cases[] = {
        {CKzoItemObject::GetClassType(), L"CKzoItemObject", CTMBlock::GetClassType()},
        {CKzoItemObjectTool::GetClassType(), L"CKzoItemObjectTool", CTMBlockTool::GetClassType()},
        {CKzoConnectorObject::GetClassType(), L"CKzoConnectorObject", CTMConnector::GetClassType()},
        {CKzoModelDiagram::GetClassType(), L"CKzoModelDiagram", CTMModelDiagram::GetClassType()},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(std::wstring(c.type.GetName()), c.name);
        EXPECT_EQ(c.type.GetBase(), &c.base);
    }
}

TEST(ModelDiagramTest, ANewDiagramHasItsDefaultsAndCountsIds)
{
    CKzoModelDiagram hardware;
    // The name passed to the constructor decides the diagram type; the default constructor gives
    // the hardware space.
    CKzoModelDiagram procedures(L"ActionSpace");
    EXPECT_EQ(hardware.GetDiagramType(), CKzoModelDiagram::kHardwareSpace);
    EXPECT_EQ(procedures.GetDiagramType(), CKzoModelDiagram::kProcedureSpace);
    EXPECT_EQ(hardware.GetTitle(), L"Untitled");
    EXPECT_EQ(hardware.GetCategory(), L"General");
    EXPECT_EQ(hardware.GetPaletteName(), L"defaultpalette");
    EXPECT_NE(platform::GuidToString(hardware.GetGUID()), platform::GuidToString(procedures.GetGUID()));
    EXPECT_EQ(hardware.GetNextUID(), 1);
    EXPECT_EQ(hardware.GetNextUID(), 2);
    // UpdateUID raises the counter past an id already in use and does not lower it: after 10 the
    // next id is 11, and the later call with 4 still leaves 12 as next.
    hardware.UpdateUID(10);
    EXPECT_EQ(hardware.GetNextUID(), 11);
    hardware.UpdateUID(4);
    EXPECT_EQ(hardware.GetNextUID(), 12);
}

// A model canvas showing an item diagram, and a main form recording what the diagram tells it.
class PlacingItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The recorder is installed before the canvas and diagram exist, so calls made while they
        // are being set up are recorded too.
        SetMainFormCallbacks(&m_form);
        m_pCanvas = new CTMModelCanvas;
        m_canvasRef = CTRefPtr<CTMModelCanvas>(m_pCanvas);
        m_pDiagram = new CKzoModelDiagram;
        m_pCanvas->SetDiagram(m_pDiagram);
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_EQ(m_pCanvas->OnInitialUpdate(), 1);
        m_pCanvas->SetWindow(&m_window);
    }
    void TearDown() override
    {
        // The fixture lets go of its canvas reference while the recorder is still installed.
        // Clearing the callbacks afterwards matters because they point at a member of this
        // fixture, which is about to be destroyed.
        m_canvasRef = CTRefPtr<CTMModelCanvas>();
        SetMainFormCallbacks(nullptr);
        // Counting is shared by the whole process, so it is switched off here, where it also
        // happens after a failed assertion.
        CKzoItemManager::EnableInstacneCounting(0);
    }

    // Places one object of the descriptor at (200, 150) as the palette's new-object mode does.
    int Place(CKzoItemInfo* info)
    {
        CTRefPtr<CKzoItemObjectTool> tool(new CKzoItemObjectTool);
        tool->SetItemInfo(info);
        tool->SetCanvas(m_pCanvas);
        tool->SetState(CTMBlockTool::kStatePlacing);
        m_pCanvas->SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
        CTDObject* hit = nullptr;
        tool->HitTest(Gdiplus::Matrix(), CTPointF(1, 1), &hit);
        // The hit code is forced after the HitTest call so that it is the one in force when the
        // button goes down, whatever the hit test at (1, 1) found.
        tool->SetHitTest(CTDObject::kHitToolPoint);
        return tool->OnLButtonDown(MK_LBUTTON, CTPointF(200, 150));
    }

    std::vector<CKzoItemObject*> Objects()
    {
        // A node of another class gives a null entry instead of being skipped, so callers check
        // the pointer as well as the count.
        std::vector<CKzoItemObject*> objects;
        for (CTTreeNode* node = m_pDiagram->GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling())
            objects.push_back(dynamic_cast<CKzoItemObject*>(node));
        return objects;
    }

    CScopedFakeInputState m_input;
    CFakeWnd m_window;
    RecordingMainForm m_form;
    CTMModelCanvas* m_pCanvas = nullptr;
    CTRefPtr<CTMModelCanvas> m_canvasRef;
    CKzoModelDiagram* m_pDiagram = nullptr;   // held by the canvas
};

TEST_F(PlacingItemTest, APlacedDescriptorTakesTheNextIdAndIsAnnouncedOnce)
{
    auto info = TwoInputDescriptor(false);
    // Raising the counter to 4 makes the expected ids differ from those of a fresh diagram: the
    // object takes 5 and 6 is next.
    m_pDiagram->UpdateUID(4);
    EXPECT_EQ(Place(info.get()), 1);
    const std::vector<CKzoItemObject*> objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_NE(objects[0], nullptr);
    EXPECT_EQ(objects[0]->GetItem()->GetId(), 5);
    EXPECT_EQ(objects[0]->GetItem()->GetItemInfo(), info.get());
    EXPECT_EQ(m_pDiagram->PeekNextUID(), 6);
    EXPECT_EQ(m_pDiagram->GetItemObject(5), objects[0]);
    const std::vector<RecordingMainForm::SCall> expected{
        RecordingMainForm::SCall("OnItemAddedCallBack", {}, reinterpret_cast<intptr_t>(objects[0]))};
    // The whole call list is compared, so a second announcement or any other call to the main form
    // fails the test.
    EXPECT_EQ(m_form.Calls(), expected);
}

TEST_F(PlacingItemTest, ADownloadLocksTheCanvasUntilItCompletes)
{
    // The lock is checked on the canvas while the download is reported to the diagram, so the two
    // are linked first.
    m_pDiagram->SetOwnerCanvas(m_pCanvas);
    m_pDiagram->OnDownloadBegin();
    EXPECT_EQ(m_pCanvas->IsEditModeLocked(), 1);
    EXPECT_TRUE(m_pDiagram->IsDownloading());
    m_pDiagram->OnDownloadComplete();
    EXPECT_EQ(m_pCanvas->IsEditModeLocked(), 0);
    EXPECT_FALSE(m_pDiagram->IsDownloading());
}

TEST_F(PlacingItemTest, ADescriptorAtItsInstanceLimitGivesNoObject)
{
    auto info = DescriptorBuilder(kTestKindB, L"Only").Limit(1).Build();
    // Counting is switched on before the first item is made, so that this item uses up the limit
    // of 1 and the placing below is refused.
    CKzoItemManager::EnableInstacneCounting(1);
    std::unique_ptr<CKzoItem> first = CKzoItemManager::Instance()->CreateItem(info.get());
    ASSERT_NE(first, nullptr);
    // The counter is read after the first item exists; a refused placing must leave it, the next
    // id and the main form untouched.
    const int32_t counter = CKzoItemManager::GetCounterValue();
    Place(info.get());
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(m_pDiagram->PeekNextUID(), 1);
    EXPECT_EQ(CKzoItemManager::GetCounterValue(), counter);
    EXPECT_TRUE(m_form.Calls().empty());
    first->OnRemove();
}

}  // namespace
}  // namespace App

namespace App {
namespace {

TEST(ItemKindTest, TheTypeTableGivesEachTypeItsObjectClassAndItsTool)
{
    struct SCase {
        EKzoItemType type;
        const CTType& object;
        const CTType& tool;
    };
    // Several types may share a class, as kItemDAC1 and kItemDAC4 do, and kItemMeasure gets the
    // plain item object and tool.
    const SCase cases[] = {
        {kItemState, CKzoStateItemObject::GetClassType(), CKzoStateItemObjectTool::GetClassType()},
        {kItemDAC1, CKzoDACItemObject::GetClassType(), CKzoDACItemObjectTool::GetClassType()},
        {kItemDAC4, CKzoDACItemObject::GetClassType(), CKzoDACItemObjectTool::GetClassType()},
        {kItemNavigationHWItem, CKzoHardwareItemObject::GetClassType(), CKzoHardwareItemObjectTool::GetClassType()},
        {kItemMeasure, CKzoItemObject::GetClassType(), CKzoItemObjectTool::GetClassType()},
        {kItemActivate, CKzoExciteItemObject::GetClassType(), CKzoExciteItemObjectTool::GetClassType()},
        {kItemCondition, CKzoConditionItemObject::GetClassType(), CKzoConditionItemObjectTool::GetClassType()},
    };
    for (const SCase& c : cases) {
        // The object is made from the type alone, with a null second argument, and its runtime
        // type is then compared by address with the class's registered type.
        CTRefPtr<CKzoItemObject> object = CUIIHLFile::CreateItemObject(c.type, nullptr);
        ASSERT_TRUE(object.Get()) << c.type;
        EXPECT_EQ(&object->GetType(), &c.object) << c.type;
        // The tool is asked from the object itself, which ties each object class to its matching
        // tool; the reference pointer releases it at the end of each pass.
        CTRefPtr<CTDObjectTool> tool(object->CreateObjectTool());
        ASSERT_TRUE(tool.Get()) << c.type;
        EXPECT_EQ(&tool->GetType(), &c.tool) << c.type;
    }
    // A newly made file has nothing loaded, so looking up id 1 must give null.
    CUIIHLFile file;
    EXPECT_EQ(file.GetHwItemFromId(1, kItemDAC1, false, -1), nullptr);
}

}  // namespace
}  // namespace App
