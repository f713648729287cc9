// Composites in a diagram: placing one from the palette, its inner diagram written as a nested
// document and read back, the instances counted, and what fails without harm.
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoStateItemObject.h"
#include "app/tests/ContainerTestSupport.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/VtUtil.h"
#include "orvane/tests/support/TestShots.h"
#include "zam/TDCanvas.h"
#include "zam/TMModelCanvas.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeWnd.h"

namespace App {
namespace container_test {

// The inner model of the head: a source feeding a sink.
const wchar_t kHeadFile[] =
    L"<HardwareSpace Id=\"0\" ModelName=\"Head\" palettename=\"defaultpalette\""
    L" guid=\"{11111111-2222-3333-4444-555555555555}\">"
    L"<Items>"
    L"<Item TypeID=\"8000\" TypeName=\"Source\" Id=\"1\" X=\"10\" Y=\"10\"/>"
    L"<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"2\" X=\"100\" Y=\"10\"/>"
    L"</Items>"
    L"<Connectors>"
    L"<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\" EndPin-Id=\"0\""
    L" EndPin-Type=\"1\"/>"
    L"</Connectors>"
    L"</HardwareSpace>";

// Identity of the head type. SetUp stores it in the descriptor and the tests write it into guid
// attributes. The guid inside kHeadFile is a different value, so a composite that took its
// identity from its inner model would fail the comparison with this one.
const GUID kHeadGuid = *platform::GuidFromString(L"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");

// Fixture for composites on a live canvas. SetUp registers a head type in the palette together
// with an in-memory inner model, then attaches an empty hardware diagram to a canvas. Tests put
// composites there through Place or by reading XML, and check the result in the diagram, the
// palette's record of requested files, the descriptor's counters and the recorded dialogs.
class CompositeTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // The raw pointer goes to the builder, and the built descriptor is held by m_head from
        // then on; nothing here deletes it.
        auto* info = new CKzoCompItemInfo;
        info->m_guidComposite = kHeadGuid;
        info->m_strCompositeFileName = L"Head.ihl";
        // The caption goes with the folder under which the inner model is requested: this type is
        // looked up as "Ihl\Head.ihl", while the types built below without a caption are looked up
        // by their bare file name, such as "Seq.ihl".
        info->m_strCaption = CKzoCompositeItemObject::kIHLComposite;
        // One output shown on the block: the inner items' free output.
        m_head = DescriptorBuilder(info, kItemHWComposite, L"Composite_Item").DisplayName(L"Head").GeneralProperties()
                     .InPin(kTestPinIn1).OutPin(kTestPinOut2).Limit(10).Build();
        m_pPalette->AddItemInfoToMap(m_head.get());
        // The key must equal the requested path exactly, folder included. Clearing this map is how
        // a test makes the file go missing.
        m_pPalette->m_files[L"Ihl\\Head.ihl"] = kHeadFile;

        m_pCanvas = new CTMModelCanvas;
        // The reference held here keeps the canvas alive; m_pCanvas is only a shorthand for the
        // same object.
        m_canvasRef = CTRefPtr<CTMModelCanvas>(m_pCanvas);
        m_pDiagram = &NewDiagram(L"HardwareSpace");
        // The diagram is attached before the initial update, so the canvas already has its content
        // when it starts up.
        m_pCanvas->SetDiagram(m_pDiagram);
        ASSERT_EQ(m_pCanvas->OnInitialUpdate(), 1);
        m_pCanvas->SetWindow(&m_window);
    }
    void TearDown() override
    {
        // Content goes first, while the canvas and the head descriptor are still held; then the
        // canvas, the descriptor and the base fixture follow, in the reverse order of SetUp.
        m_pDiagram->ResetContent();
        m_canvasRef = CTRefPtr<CTMModelCanvas>();
        m_head = {};
        ContainerTest::TearDown();
    }

    // The cast holds because SetUp gives the builder a CKzoCompItemInfo.
    CKzoCompItemInfo& Head() { return static_cast<CKzoCompItemInfo&>(*m_head); }

    // Places one composite of the descriptor at the point as the palette's new-object mode does.
    int Place(CKzoItemInfo* info, float x = 200, float y = 150)
    {
        // Calls the tool directly, without window messages. The result is that of the button
        // press: 1 when a composite was added, 0 when placing was refused. Each call uses a new
        // tool, so no state is carried from one placement to the next.
        CTRefPtr<CKzoCompositeItemObjectTool> tool(new CKzoCompositeItemObjectTool);
        tool->SetItemInfo(info);
        tool->SetInnerModelType(1);
        tool->SetCanvas(m_pCanvas);
        tool->SetState(CTMBlockTool::kStatePlacing);
        m_pCanvas->SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
        // No mouse move comes before the press here, so the hit result that the press works from
        // is set by hand.
        tool->SetHitTest(CTDObject::kHitToolPoint);
        return tool->OnLButtonDown(MK_LBUTTON, CTPointF(x, y));
    }
    std::vector<CKzoCompositeItemObject*> Composites(CKzoModelDiagram& diagram)
    {
        // Looks at the top level of the given diagram only. With two stages that each hold a head
        // it returns 2, not 4; nested ones are reached by calling it on an inner diagram.
        return Children<CKzoCompositeItemObject>(diagram.GetBlockLayer());
    }
    static void Remove(CKzoModelDiagram& diagram, CKzoItemObject* object)
    {
        // Keeps the object alive through its own removal. The reference ends with this function,
        // so callers must not use the pointer afterwards unless they hold one themselves. A failed
        // assertion leaves this helper only, not the calling test.
        const CTRefPtr<CKzoItemObject> keep(object);
        ASSERT_EQ(diagram.RemoveObject(object, 0), 1);
    }
    // The experiment GUIDs of nested documents are new with every writer.
    static std::wstring WithoutDocumentGuids(const std::wstring& xml)
    {
        // The first group keeps everything up to the opening quote of the value, and [^>]* stops
        // the match from leaving the tag. So Version="2.12" guid="{X}" becomes Version="2.12"
        // guid="", while guids on items and on the inner models stay and are still compared.
        static const std::wregex guid(L"(<ConfigurationVector [^>]*guid=\")[^\"]*\"");
        return std::regex_replace(xml, guid, L"$1\"");
    }

    CClassRefPtr<CKzoItemInfo> m_head;
    CScopedFakeInputState m_input;
    // Outlives the canvas that points to it, since TearDown drops the canvas before the members
    // are destroyed.
    CFakeWnd m_window;
    CTMModelCanvas* m_pCanvas = nullptr;
    CTRefPtr<CTMModelCanvas> m_canvasRef;
    // Obtained from NewDiagram and not deleted here; TearDown only empties it.
    CKzoModelDiagram* m_pDiagram = nullptr;
};

TEST_F(CompositeTest, APlacedCompositeTakesItsInnerDiagramFromThePaletteAndShowsItsPins)
{
    ASSERT_EQ(Place(m_head.get()), 1);
    const auto composites = Composites(*m_pDiagram);
    ASSERT_EQ(composites.size(), 1u);
    CKzoCompositeItemObject& composite = *composites[0];
    // Comparing the whole list also proves that the file was requested just once for one
    // placement.
    EXPECT_EQ(m_pPalette->m_asked, std::vector<std::wstring>{L"Ihl\\Head.ihl"});
    ASSERT_NE(composite.GetInnerDiagram(), nullptr);
    EXPECT_EQ(composite.GetInnerDiagram()->GetOwnerComposite(), &composite);
    EXPECT_EQ(Children(composite.GetInnerDiagram()->GetBlockLayer()).size(), 2u);
    EXPECT_EQ(composite.GetCompositeGUID(), kHeadGuid);
    EXPECT_EQ(composite.GetNodeName(), L"CompositeItem");
    EXPECT_EQ(composite.GetEditingCopy(), nullptr);
    auto* item = dynamic_cast<CCompositeItem*>(composite.GetItem());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetSubKzoItemList().size(), 2u);
    // The sink's input is wired inside; an output of the inner items shows on the block.
    EXPECT_TRUE(item->GetInputPins().empty());
    // The descriptor declares an input as well as an output, yet the block has no input: its pins
    // follow what is left free inside.
    ASSERT_EQ(item->GetOutputPins().size(), 1u);
    EXPECT_TRUE(item->GetOutputPins().front()->IsContainerPin());
    EXPECT_EQ(composite.GetOutPin().size(), 1u);
    SaveTestShot(m_pDiagram->GetImage(), "composite-diagram");
    EXPECT_EQ(m_form.m_nPaletteUpdates, 1);
    EXPECT_EQ(CKzoCompositeItemObject::GetInstanceCount(m_head.get()), 1);
    // The composite used up one id of the outer diagram. The inner items have ids 1 and 2 in their
    // own diagram and do not advance this counter.
    EXPECT_EQ(m_pDiagram->PeekNextUID(), 2);
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(CompositeTest, WithoutAnInnerModelPlacingTellsTheUserAndAddsNothing)
{
    // One instance there already; then the composite file goes missing.
    ASSERT_EQ(Place(m_head.get(), 100, 100), 1);
    // Fixes the starting count, so that the same value after the refusal means the use was
    // returned and not that uses go uncounted.
    ASSERT_EQ(m_head->m_nUseCount, 1);
    m_pPalette->m_files.clear();
    EXPECT_EQ(Place(m_head.get()), 0);
    EXPECT_EQ(Composites(*m_pDiagram).size(), 1u);
    // Still 2 as after the first placement, so the refused item consumed no id.
    EXPECT_EQ(m_pDiagram->PeekNextUID(), 2);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"The composite item(s) already exists in the workspace.");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    // The type may carry button flags too, hence the mask. The comparison is with the full value
    // because the icon codes share bits: an error icon (0x10) would give a nonzero result against
    // 0x30.
    EXPECT_EQ(m_dialogs.Calls()[0].type & MB_ICONWARNING, MB_ICONWARNING);
    // The refused item gave its use back; the instance there keeps its own.
    EXPECT_EQ(m_head->m_nUseCount, 1);
    EXPECT_EQ(CKzoCompositeItemObject::GetInstanceCount(m_head.get()), 1);
}

TEST_F(CompositeTest, TwoInstancesWriteTheirInnerDocumentsAndTheImagesOnceAndReadBackTheSame)
{
    ASSERT_EQ(Place(m_head.get(), 100, 100), 1);
    ASSERT_EQ(Place(m_head.get(), 300, 100), 1);
    ASSERT_EQ(Composites(*m_pDiagram).size(), 2u);
    const std::wstring xml = Write(*m_pDiagram);
    const std::wstring tag = OpenTag(xml, L"Item");
    // Cutting the tag at TypeID checks that the name and the guid are written first and in this
    // order, without fixing the attributes that follow.
    EXPECT_EQ(tag.substr(0, tag.find(L" TypeID")),
              L"<Item Name=\"" + Composites(*m_pDiagram)[0]->GetItem()->GetName() + L"\" guid=\"" +
                  platform::GuidToString(kHeadGuid) + L"\"");
    EXPECT_EQ(Count(xml, L"<ConfigurationVector "), 2u);
    // The expected text is 36 characters long including the space after the version, so the
    // comparison ends before the document guid, which changes with every write.
    EXPECT_EQ(OpenTag(xml, L"ConfigurationVector").substr(0, 36), L"<ConfigurationVector Version=\"2.12\" ");
    // Two nested documents but one image block: the images are shared by the whole file and not
    // repeated for each instance.
    EXPECT_EQ(Count(xml, L"<Images"), 1u);
    EXPECT_LT(xml.find(L"<ConfigurationVector "), xml.find(L"<Images"));

    // Read back, each composite takes the inner items its document holds, not the palette's file.
    m_pPalette->m_asked.clear();
    CKzoModelDiagram& again = NewDiagram(L"HardwareSpace");
    ASSERT_EQ(Read(again, xml), 1);
    // The list was cleared after the two placements, so anything in it now would come from
    // reading.
    EXPECT_TRUE(m_pPalette->m_asked.empty());
    const auto read = Composites(again);
    ASSERT_EQ(read.size(), 2u);
    for (CKzoCompositeItemObject* composite : read) {
        ASSERT_NE(composite->GetInnerDiagram(), nullptr);
        EXPECT_EQ(Children(composite->GetInnerDiagram()->GetBlockLayer()).size(), 2u);
        EXPECT_EQ(Children<CKzoConnectorObject>(composite->GetInnerDiagram()->GetConnectorLayer()).size(), 1u);
        // Reading finds the registered descriptor again by what the item says of itself, and makes
        // no second one for a known type.
        EXPECT_EQ(composite->GetCompItemInfo(), m_head.get());
        EXPECT_EQ(dynamic_cast<CCompositeItem*>(composite->GetItem())->GetSubKzoItemList().size(), 2u);
    }
    // A full round trip: any attribute lost or reordered in reading or writing shows here, apart
    // from the blanked guids.
    EXPECT_EQ(WithoutDocumentGuids(Write(again)), WithoutDocumentGuids(xml));
    again.ResetContent();
}

TEST_F(CompositeTest, ACompositeWithoutGuidReadsWithAFreshOneAndANewTypeForTheFile)
{
    // The item has a name but no guid attribute, and no type called Stage is registered. Its
    // nested document is the head's model, so the content alone could suggest the head type.
    const std::wstring text =
        L"<HardwareSpace><Items><Item Name=\"Stage\" TypeID=\"8563\" Id=\"5\" X=\"0\" Y=\"0\">"
        L"<ConfigurationVector Version=\"2.12\">" + std::wstring(kHeadFile) + L"</ConfigurationVector>"
        L"</Item></Items></HardwareSpace>";
    for (const bool loading : {false, true}) {
        SCOPED_TRACE(loading ? "while an experiment file opens" : "otherwise");
        // The flag must be set before the read, since the caption of the newly made type depends
        // on it.
        m_form.m_bLoading = loading;
        CKzoModelDiagram& diagram = NewDiagram(L"HardwareSpace");
        ASSERT_EQ(Read(diagram, text), 1);
        const auto composites = Composites(diagram);
        ASSERT_EQ(composites.size(), 1u);
        const GUID guid = composites[0]->GetCompositeGUID();
        EXPECT_NE(guid, GUID{});
        EXPECT_NE(guid, kHeadGuid);
        CKzoCompItemInfo* info = composites[0]->GetCompItemInfo();
        ASSERT_NE(info, nullptr);
        // The same inner model is no reason to share a type: the item gets its own descriptor,
        // whose guid equals the composite's.
        EXPECT_NE(info, m_head.get());
        EXPECT_EQ(info->m_guidComposite, guid);
        EXPECT_EQ(info->m_strCaption, loading ? L"IHL Composite" : L"Lumo Composite");
        // The palette knows the new type by its name and GUID.
        EXPECT_EQ(m_pPalette->GetCompositeItemInfoFromName((L"Stage" + CVtUtil::GetStringFromGUID(guid)).c_str(),
                                                           kItemHWComposite),
                  info);
        EXPECT_EQ(Children(composites[0]->GetInnerDiagram()->GetBlockLayer()).size(), 2u);
        diagram.ResetContent();
    }
}

TEST_F(CompositeTest, InstancesAreCountedAndTheLastOneRemovedTakesItsTypeOutOfThePaletteOnce)
{
    // With a limit the descriptor counts its uses; without one only the instances are counted,
    // and the type must stay in the palette all the same while one is left.
    for (const int32_t limit : {10, -1}) {
        SCOPED_TRACE(limit);
        // Set before placing, because the limit decides whether a placement counts as a use. Both
        // passes share this descriptor, and the first must leave its counters at zero for the
        // second to hold.
        m_head->m_nInstanceLimit = limit;
        m_form.m_removed.clear();
        // Expected use count for n instances: with limit 10 two instances give 2, with -1 they
        // give 0. The instance count is n in both passes.
        const auto uses = [limit](int n) { return limit == -1 ? 0 : n; };
        ASSERT_EQ(Place(m_head.get(), 100, 100), 1);
        ASSERT_EQ(Place(m_head.get(), 300, 100), 1);
        const auto composites = Composites(*m_pDiagram);
        ASSERT_EQ(composites.size(), 2u);
        EXPECT_EQ(CKzoCompositeItemObject::GetInstanceCount(m_head.get()), 2);
        EXPECT_EQ(m_head->m_nUseCount, uses(2));
        // Shown again, an instance is still one.
        composites[0]->ShowDisplay(true, false);
        EXPECT_EQ(CKzoCompositeItemObject::GetInstanceCount(m_head.get()), 2);
        EXPECT_EQ(m_head->m_nUseCount, uses(2));

        // Holds the inner diagram beyond the life of its composite, so that its state after the
        // removal can be examined.
        CTRefPtr<CKzoModelDiagram> firstInner(composites[0]->GetInnerDiagram());
        Remove(*m_pDiagram, composites[0]);
        EXPECT_EQ(CKzoCompositeItemObject::GetInstanceCount(m_head.get()), 1);
        EXPECT_EQ(m_head->m_nUseCount, uses(1));
        // One instance is left, so the type must stay. In the pass without a limit the use count
        // is already 0 here, which shows that removal cannot be decided by that count.
        EXPECT_TRUE(m_form.m_removed.empty());
        // The removed composite's inner diagram is emptied and no longer points back.
        EXPECT_EQ(firstInner->GetBlockLayer().GetFirstChild(), nullptr);
        EXPECT_EQ(firstInner->GetOwnerComposite(), nullptr);

        // Queried again, since the remaining instance is now the first child.
        Remove(*m_pDiagram, Composites(*m_pDiagram).at(0));
        EXPECT_EQ(CKzoCompositeItemObject::GetInstanceCount(m_head.get()), 0);
        ASSERT_EQ(m_form.m_removed.size(), 1u);
        EXPECT_EQ(m_form.m_removed[0], m_head.get());
        EXPECT_FALSE(m_form.m_bRemovedProcedure);
        EXPECT_EQ(m_head->m_nUseCount, 0);
    }
}

TEST_F(CompositeTest, PastingAMicroscopeConfiguratorOrAnUnreadableInnerDocumentFailsAndChangesNothing)
{
    ASSERT_EQ(Place(m_head.get()), 1);
    // Taken before the failing reads, with the document guids blanked because the later writes
    // would differ in them even if nothing changed.
    const std::wstring before = WithoutDocumentGuids(Write(*m_pDiagram));
    struct SCase {
        const char* what;
        std::wstring xml;
        bool importing;
    };
    // The last two cases name the head with its registered guid, so the type is known and the
    // failure comes from the nested document alone. In the third, the inner model is the one that
    // loads elsewhere in these tests, which leaves the version 9.1 as the only obstacle.
    const std::vector<SCase> cases = {
        {"a pasted microscope configurator",
         L"<HardwareSpace><Items><Item Name=\"Scope\" TypeID=\"9127\" Id=\"7\"/></Items></HardwareSpace>", true},
        {"a nested document with an item that cannot be made",
         L"<HardwareSpace><Items><Item Name=\"Head\" guid=\"" + platform::GuidToString(kHeadGuid) +
             L"\" TypeID=\"8563\" Id=\"7\"><ConfigurationVector Version=\"2.12\"><HardwareSpace><Items>"
             L"<Item TypeID=\"9999\" Id=\"1\"/></Items></HardwareSpace></ConfigurationVector></Item></Items>"
             L"</HardwareSpace>",
         true},
        {"a nested document of a newer version",
         L"<HardwareSpace><Items><Item Name=\"Head\" guid=\"" + platform::GuidToString(kHeadGuid) +
             L"\" TypeID=\"8563\" Id=\"7\"><ConfigurationVector Version=\"9.1\">" + std::wstring(kHeadFile) +
             L"</ConfigurationVector></Item></Items></HardwareSpace>",
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Reads into the diagram that already holds a composite. A failure must undo whatever was
        // added before the bad part was met, which the two checks below confirm.
        EXPECT_EQ(Read(*m_pDiagram, c.xml, c.importing), 0);
        EXPECT_EQ(WithoutDocumentGuids(Write(*m_pDiagram)), before);
        EXPECT_EQ(Composites(*m_pDiagram).size(), 1u);
    }
    // Read as a document of its own, the unreadable inner document fails the whole diagram.
    CKzoModelDiagram& other = NewDiagram(L"HardwareSpace");
    // Refers to the second case by position, so the order of the list matters. Here the read is
    // not an import and the target is empty; one bad nested item still leaves no composite behind.
    EXPECT_EQ(Read(other, cases[1].xml), 0);
    EXPECT_TRUE(Composites(other).empty());
}

}  // namespace container_test
}  // namespace App

namespace App {
namespace container_test {

TEST_F(CompositeTest, NestedCompositesAreCountedAndTakeANewGuidAndCopiesReferToTheirOriginals)
{
    // A stage whose inner diagram holds a head, written with its own nested document.
    ASSERT_EQ(Place(m_head.get()), 1);
    // The written diagram becomes the inner model of the next type: a stage read from it contains
    // a head, which in turn brings its own nested document.
    std::wstring stageFile = Write(*m_pDiagram);
    // Empties the diagram so that only the two stages are on its top level later.
    m_pDiagram->ResetContent();
    auto* info = new CKzoCompItemInfo;
    info->m_guidComposite = platform::NewGuid();
    info->m_strCompositeFileName = L"Stage.ihl";
    CClassRefPtr<CKzoItemInfo> stage =
        DescriptorBuilder(info, kItemHWComposite, L"Composite_Item").DisplayName(L"Stage").GeneralProperties().Build();
    m_pPalette->AddItemInfoToMap(stage.get());
    m_pPalette->m_files[L"Stage.ihl"] = stageFile;

    ASSERT_EQ(Place(stage.get(), 100, 100), 1);
    ASSERT_EQ(Place(stage.get(), 300, 100), 1);
    const auto stages = Composites(*m_pDiagram);
    ASSERT_EQ(stages.size(), 2u);
    CompositeInstanceMap counted;
    // The search covers the inner diagram of this stage only, so the head in the other stage is
    // not counted.
    EXPECT_EQ(stages[0]->GetChildCompositeItemCount(&Head(), counted), 1);
    EXPECT_EQ(counted.size(), 1u);

    const GUID fresh = platform::NewGuid();
    CompositeInstanceMap replaced;
    // Both calls fill the same map. The entry is keyed by the new guid, so the heads of both
    // stages gather in one entry with two instances instead of two entries.
    for (CKzoCompositeItemObject* object : stages)
        object->FindAndReplaceCompositeItemGUID(&Head(), fresh, replaced);
    ASSERT_EQ(replaced.size(), 1u);
    const tagSKzoItemObjectInstace& entry = replaced.begin()->second;
    EXPECT_EQ(replaced.begin()->first, platform::GuidToString(fresh));
    ASSERT_EQ(entry.lstInstances.size(), 2u);
    for (CKzoCompositeItemObject* head : entry.lstInstances)
        EXPECT_EQ(head->GetCompositeGUID(), fresh);

    // The second stage's inner objects refer to those of the same ids in the first.
    stages[1]->SetRefItemObject(stages[0]);
    EXPECT_EQ(stages[1]->GetRefItemObject(), stages[0]);
    // Both stages were read from the same file, so their heads have the same id, and that id is
    // what pairs them when the reference is set.
    auto* firstHead = Composites(*stages[0]->GetInnerDiagram()).at(0);
    auto* secondHead = Composites(*stages[1]->GetInnerDiagram()).at(0);
    EXPECT_EQ(secondHead->GetRefItemObject(), firstHead);
    // Done while this test still holds the stage descriptor; by the time TearDown runs, that local
    // reference is gone.
    m_pDiagram->ResetContent();
}

}  // namespace container_test
}  // namespace App

namespace App {
namespace container_test {

TEST_F(CompositeTest, AProcedureCompositeInsideAStateReadsWritesAndTellsItsItemsInACopiedFragment)
{
    auto* info = new CKzoCompItemInfo;
    info->m_guidComposite = platform::NewGuid();
    info->m_strCompositeFileName = L"Seq.ihl";
    CClassRefPtr<CKzoItemInfo> sequence =
        DescriptorBuilder(info, kItemActionComposite, L"Composite_Item").DisplayName(L"Seq").GeneralProperties().Build();
    m_pPalette->AddItemInfoToMap(sequence.get());
    m_pPalette->m_files[L"Seq.ihl"] =
        L"<ActionSpace Id=\"0\" ModelName=\"Seq\"><Items><Item TypeID=\"8000\" Id=\"1\" X=\"0\" Y=\"0\"/>"
        L"<Item TypeID=\"8001\" Id=\"2\" X=\"90\" Y=\"0\"/></Items></ActionSpace>";
    // The composite sits inside a state and has no nested document of its own, so its inner
    // diagram has to come from the palette's file.
    const std::wstring text =
        L"<ActionSpace Id=\"1\" ModelName=\"Run\"><Items><Item TypeID=\"3583\" Id=\"1\" X=\"0\" Y=\"0\"><Items>"
        L"<Item Name=\"Seq\" guid=\"" + platform::GuidToString(info->m_guidComposite) +
        L"\" TypeID=\"3637\" Id=\"2\" X=\"20\" Y=\"20\"/></Items></Item></Items></ActionSpace>";
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(diagram, text), 1);
    EXPECT_EQ(m_pPalette->m_asked, std::vector<std::wstring>{L"Seq.ihl"});
    auto* state = dynamic_cast<CKzoStateItemObject*>(Children(diagram.GetBlockLayer()).at(0));
    ASSERT_NE(state, nullptr);
    // Items of a state lie in the state's own layer, not in the diagram's block layer, so
    // Composites would not find this one.
    auto* composite = dynamic_cast<CKzoActionCompositeItemObject*>(Children(state->GetItemLayer()).at(0));
    ASSERT_NE(composite, nullptr);
    ASSERT_NE(composite->GetInnerDiagram(), nullptr);
    EXPECT_EQ(composite->GetInnerDiagram()->GetDiagramType(), CKzoModelDiagram::kProcedureSpace);
    EXPECT_EQ(Children(composite->GetInnerDiagram()->GetBlockLayer()).size(), 2u);

    const std::wstring xml = Write(diagram);
    EXPECT_NE(xml.find(L"<ActionSpace Id=\"0\" ModelName=\"Seq\""), std::wstring::npos);
    CKzoModelDiagram& again = NewDiagram(L"ActionSpace");
    // Unlike the first text, the written one holds the nested document, so this read takes the
    // inner items from it.
    ASSERT_EQ(Read(again, xml), 1);
    EXPECT_EQ(WithoutDocumentGuids(Write(again)), WithoutDocumentGuids(xml));

    // In a copied fragment the composite's items say that they lie inside it, and only there.
    CUIIHLFile fragment;
    // Set on the file before anything is written, as the items' output depends on it.
    fragment.SetWritingFragment(true);
    fragment.CreateWriter();
    fragment.GetWriter()->Open();
    ASSERT_EQ(diagram.Write(fragment), 1);
    const std::wstring copied = fragment.GetWriter()->GetXml();
    // The two inner items, 8000 and 8001, say true; the state and the composite itself say false.
    // That makes two of each.
    EXPECT_EQ(Count(copied, L"CompositeChildItem=\"true\""), 2u);
    EXPECT_EQ(Count(copied, L"CompositeChildItem=\"false\""), 2u);
    // The mark belongs to the written text: after writing, the inner items in memory are not left
    // flagged as children.
    EXPECT_FALSE(Children(composite->GetInnerDiagram()->GetBlockLayer()).at(0)->IsCompositeChild());
    again.ResetContent();
    diagram.ResetContent();
}

}  // namespace container_test
}  // namespace App

namespace App {
namespace container_test {

TEST_F(CompositeTest, AnOldProcedureCompositesStoredPinLayoutGoesOntoItsFreeContainerPins)
{
    auto* info = new CKzoCompItemInfo;
    info->m_guidComposite = platform::NewGuid();
    info->m_strCompositeFileName = L"Seq.ihl";
    CClassRefPtr<CKzoItemInfo> sequence =
        DescriptorBuilder(info, kItemActionComposite, L"Composite_Item").DisplayName(L"Seq").GeneralProperties()
            .OutPin(kTestPinOut2).Build();
    m_pPalette->AddItemInfoToMap(sequence.get());
    // The inner model is a single unconnected source, so its output stays free and appears on the
    // composite as a container pin.
    m_pPalette->m_files[L"Seq.ihl"] =
        L"<ActionSpace Id=\"0\" ModelName=\"Seq\"><Items><Item TypeID=\"8000\" Id=\"1\" X=\"0\" Y=\"0\"/>"
        L"</Items></ActionSpace>";
    const std::wstring text =
        L"<ActionSpace Id=\"1\" ModelName=\"Run\"><Items><Item Name=\"Seq\" guid=\"" +
        platform::GuidToString(info->m_guidComposite) +
        L"\" TypeID=\"3637\" Id=\"2\" X=\"20\" Y=\"20\"><OutputPins><Pin ID=\"2\" TypeID=\"1\" X=\"77\" Y=\"33\""
        L" Selected=\"false\"/></OutputPins></Item></Items></ActionSpace>";
    // The two versions lie on either side of the change in how a stored layout is applied; the
    // expected values are the same for both.
    for (const int32_t version : {2005, 2006}) {
        SCOPED_TRACE(version);
        CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
        CUIIHLFile file;
        // The version is set on the file before reading, since it selects the way the stored pins
        // are taken over.
        file.SetVersion(version);
        file.CreateReader();
        // Open takes a writable buffer, so each pass works on its own copy and the text stays
        // intact for the next. The copy must live until the diagram has been read.
        std::wstring xml = text;
        ASSERT_TRUE(file.GetReader()->Open(xml.data()));
        // Moves the reader onto the root element, where the diagram's Read expects to begin.
        ASSERT_TRUE(file.GetReader()->SetFirstChild());
        ASSERT_EQ(diagram.Read(file), 1);
        auto* composite = dynamic_cast<CKzoActionCompositeItemObject*>(Children(diagram.GetBlockLayer()).at(0));
        ASSERT_NE(composite, nullptr);
        const auto& outputs = composite->GetItem()->GetOutputPins();
        ASSERT_FALSE(outputs.empty());
        CKzoPinInfo* pin = outputs.front()->GetPinInfo();
        ASSERT_NE(pin, nullptr);
        // Older files through the free container pins, newer ones through the descriptor: the
        // same place either way.
        EXPECT_EQ(pin->m_nX, 77);
        EXPECT_EQ(pin->m_nY, 33);
        EXPECT_EQ(pin->m_bSelected, 0);
        // Puts back values that differ from the stored layout. If the pin info is shared with the
        // descriptor, the second pass could otherwise succeed on what the first one left.
        pin->m_nX = pin->m_nY = -1;
        pin->m_bSelected = 1;
        // The source's own descriptor keeps its layout.
        EXPECT_EQ(m_source->GetOutPinInfo().front()->m_nX, -1);
        diagram.ResetContent();
    }
}

}  // namespace container_test
}  // namespace App
