// Editing a composite: its inner diagram opened as an editing copy, the changes recorded, and
// applied to every instance of the type (nested ones too), saved as a new type for one instance,
// or cancelled; the questions at the end of the edit; a state's share of the edit.
#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoStateItemObject.h"
#include "app/tests/ContainerTestSupport.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/NotifyCodes.h"
#include "kzo/model/PaletteItem.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "orvane/tests/support/TestShots.h"
#include "zam/TMModelCanvas.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeWnd.h"

namespace App {
namespace container_test {
namespace {

namespace fs = std::filesystem;

// The head: two sinks, the first's output feeding the second's input. The first's input and its
// output show on the block.
const wchar_t kHeadFile[] =
    L"<HardwareSpace Id=\"0\" ModelName=\"Head\" palettename=\"defaultpalette\">"
    L"<Items>"
    L"<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"1\" X=\"10\" Y=\"10\"/>"
    L"<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"2\" X=\"100\" Y=\"10\"/>"
    L"</Items>"
    L"<Connectors>"
    L"<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\" EndPin-Id=\"0\""
    L" EndPin-Type=\"1\"/>"
    L"</Connectors>"
    L"</HardwareSpace>";

// The same as a procedure space's composite.
const wchar_t kActionFile[] =
    L"<ActionSpace Id=\"0\" ModelName=\"Act\" palettename=\"defaultpalette\">"
    L"<Items>"
    L"<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"1\" X=\"10\" Y=\"10\"/>"
    L"<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"2\" X=\"100\" Y=\"10\"/>"
    L"</Items>"
    L"<Connectors>"
    L"<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\" EndPin-Id=\"0\""
    L" EndPin-Type=\"1\"/>"
    L"</Connectors>"
    L"</ActionSpace>";

// A procedure composite holding a state with two sinks and a nested connector between them.
const wchar_t kStatefulFile[] =
    L"<ActionSpace Id=\"0\" ModelName=\"Steps\" palettename=\"defaultpalette\">"
    L"<Items>"
    L"<Item Width=\"300\" Height=\"220\" TypeID=\"3583\" TypeName=\"State\" Id=\"1\" X=\"10\" Y=\"10\">"
    L"<Connectors>"
    L"<Connector StartItem-Id=\"2\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"3\" EndPin-Id=\"0\""
    L" EndPin-Type=\"1\"/>"
    L"</Connectors>"
    L"<Items>"
    L"<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"2\" X=\"20\" Y=\"30\"/>"
    L"<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"3\" X=\"150\" Y=\"30\"/>"
    L"</Items>"
    L"</Item>"
    L"</Items>"
    L"</ActionSpace>";

const wchar_t kOuterFile[] = L"<HardwareSpace Id=\"0\" ModelName=\"Outer\" palettename=\"defaultpalette\"><Items/>"
                             L"</HardwareSpace>";

// The main form over the test's open diagrams: the GUID replacement walks them, the name dialog
// gives the scripted names.
class EditingMainForm : public CompositeMainForm {
public:
    void FindAndReplaceCompositeItemGUID(CKzoCompItemInfo* pInfo, const GUID& guidNew,
                                         CompositeInstanceMap& instances) override
    {
        for (CKzoModelDiagram* diagram : m_open)
            CKzoCompositeItemObject::FindAndReplaceCompositeItemGUIDIn(*diagram, pInfo, guidNew, instances);
    }
    std::wstring AskCompositeItemName(const std::wstring&, const std::wstring& strProposed) override
    {
        m_proposals.push_back(strProposed);
        if (m_names.empty())
            return {};
        std::wstring name = m_names.front();
        m_names.pop_front();
        return name;
    }
    void OnUpdateCompositeItem(CKzoItemObject* pComposite) override { m_updated.push_back(pComposite); }
    void CloseOpenComposite(CKzoItemObject* pComposite) override { m_closed.push_back(pComposite); }

    std::vector<CKzoModelDiagram*> m_open;
    std::deque<std::wstring> m_names;
    std::vector<std::wstring> m_proposals;
    std::vector<CKzoItemObject*> m_updated;
    std::vector<CKzoItemObject*> m_closed;
};

class CompositeEditTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        SetMainFormCallbacks(&m_main);
        // The palette has its groups, so that composites can join "Lumo Composite".
        fs::create_directories(Scratch());
        const fs::path file = Scratch() / L"editing-palette.xml";
        std::ofstream(file) << kEmptyPalette;
        ASSERT_EQ(m_pPalette->LoadPalette(file.wstring().c_str()), 1);
        for (CKzoItemInfo* info : {m_source.get(), m_sink.get(), m_state.get(), m_loop.get(), m_description.get()})
            m_pPalette->AddItemInfoToMap(info);
        // The sinks are counted: the use counts show what an edit takes and gives back.
        m_sink->m_nInstanceLimit = 100;

        m_head = Composite(kItemHWComposite, L"Head", kHeadFile);
        m_outer = Composite(kItemHWComposite, L"Outer", kOuterFile);

        m_workbench = MakeCanvas(NewDiagram(L"HardwareSpace"));
        m_main.m_open.push_back(m_workbench.pDiagram);
    }
    void TearDown() override
    {
        // The canvases' tools hold objects: they go first, then the diagrams are emptied.
        std::vector<CKzoModelDiagram*> diagrams;
        for (auto& view : m_views)
            diagrams.push_back(view.pDiagram);
        m_views.clear();
        m_workbench = {};
        for (CKzoModelDiagram* diagram : diagrams)
            if (std::any_of(m_diagrams.begin(), m_diagrams.end(), [diagram](const auto& d) { return d.Get() == diagram; }))
                diagram->ResetContent();
        m_heads.clear();
        ContainerTest::TearDown();
    }

    struct SView {
        CTRefPtr<CTMModelCanvas> canvas;
        CKzoModelDiagram* pDiagram = nullptr;
    };

    SView MakeCanvas(CKzoModelDiagram& diagram)
    {
        SView view{CTRefPtr<CTMModelCanvas>(new CTMModelCanvas), &diagram};
        view.canvas->SetDiagram(&diagram);
        EXPECT_EQ(view.canvas->OnInitialUpdate(), 1);
        view.canvas->SetWindow(&m_window);
        m_views.push_back(view);
        return view;
    }

    // A composite descriptor in "Lumo Composite" whose file is the text.
    CKzoCompItemInfo* Composite(EKzoItemType type, const std::wstring& name, const wchar_t* file)
    {
        auto* info = new CKzoCompItemInfo;
        info->m_guidComposite = platform::NewGuid();
        info->m_strCompositeFileName = name + L".ihl";
        CClassRefPtr<CKzoItemInfo> made = DescriptorBuilder(info, type, L"Composite_Item").DisplayName(name)
                                              .GeneralProperties().InPin(kTestPinIn1).OutPin(kTestPinOut2)
                                              .Limit(10).Build();
        m_pPalette->m_files[name + L".ihl"] = file;
        m_pPalette->UpdatePaletteGroup(std::make_unique<CPaletteItem>(made.get()), CLItemProfile::kLumoCompositeGroup,
                                       false);
        m_heads.push_back(made);
        return info;
    }

    // Places a composite in the view's diagram as the palette's new-object mode does.
    CKzoCompositeItemObject* Place(const SView& view, CKzoItemInfo* info, float x, float y, int32_t nInnerType = 1)
    {
        CTRefPtr<CKzoCompositeItemObjectTool> tool(new CKzoCompositeItemObjectTool);
        tool->SetItemInfo(info);
        tool->SetInnerModelType(nInnerType);
        tool->SetCanvas(view.canvas.Get());
        tool->SetState(CTMBlockTool::kStatePlacing);
        view.canvas->SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
        tool->SetHitTest(CTDObject::kHitToolPoint);
        if (tool->OnLButtonDown(MK_LBUTTON, CTPointF(x, y)) != 1)
            return nullptr;
        return Children<CKzoCompositeItemObject>(view.pDiagram->GetBlockLayer()).back();
    }

    // Two heads in the workbench and a third inside an outer composite.
    void PlaceHeads()
    {
        m_pHead1 = Place(m_workbench, m_head, 100, 100);
        m_pHead2 = Place(m_workbench, m_head, 300, 100);
        m_pOuterObject = Place(m_workbench, m_outer, 500, 300);
        ASSERT_TRUE(m_pHead1 && m_pHead2 && m_pOuterObject);
        SView inner = MakeCanvas(*m_pOuterObject->GetInnerDiagram());
        m_pNested = Place(inner, m_head, 50, 50);
        ASSERT_TRUE(m_pNested);
        m_pOuterObject->BindInnerItems();
    }

    // A new sink in the diagram (or state), announced as the block tool does.
    CKzoItemObject* AddSink(CKzoModelDiagram& diagram, float x, CKzoStateItemObject* pState = nullptr)
    {
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        EXPECT_TRUE(object->CreateItem(diagram.GetNextUID(), m_sink.get()));
        object->SetRect(CTRectF(x, 150.0f, 40.0f, 40.0f));
        if (pState) {
            pState->GetItemLayer().AppendChild(*object);
            pState->AddChildItem(object->GetItem());
        } else {
            diagram.GetBlockLayer().AppendChild(*object);
            diagram.AddChildItem(object->GetItem());
        }
        object->UpdatePinInfo();
        if (pState)
            pState->OnChildObjectAdded(object.Get());
        else
            diagram.OnChildObjectAdded(object.Get());
        return object.Get();
    }

    // A connector from the start's output to the end's input, announced as the connector tool does.
    static CKzoConnectorObject* Connect(CTDObject& owner, CTDGroupObject& layer, CKzoItemObject* start, int outPin,
                                        CKzoItemObject* end, int inPin)
    {
        CTRefPtr<CKzoConnectorObject> connector(new CKzoConnectorObject);
        connector->SetSource(start, start->GetOutPin()[outPin].Get());
        connector->SetTarget(end, end->GetInPin()[inPin].Get());
        start->GetOutPin()[outPin]->AddConnector(connector.Get());
        end->GetInPin()[inPin]->AddConnector(connector.Get());
        EXPECT_EQ(CKzoItem::ConnectItem(start->GetItem(), start->GetItem()->GetOutputPins()[outPin].get(), end->GetItem(),
                                        end->GetItem()->GetInputPins()[inPin].get()),
                  0);
        layer.AppendChild(*connector);
        owner.OnChildObjectAdded(connector.Get());
        return connector.Get();
    }

    static std::vector<CKzoConnectorObject*> Connectors(CKzoModelDiagram& diagram)
    {
        return Children<CKzoConnectorObject>(diagram.GetConnectorLayer());
    }
    static std::vector<int32_t> Ids(CTDGroupObject& layer)
    {
        std::vector<int32_t> ids;
        for (CKzoItemObject* object : Children(layer))
            ids.push_back(object->GetItem()->GetId());
        return ids;
    }
    static size_t Pins(CKzoItemObject* object, bool input)
    {
        return input ? object->GetItem()->GetInputPins().size() : object->GetItem()->GetOutputPins().size();
    }

    // The copy's first inner connector removed and a new sink added, as the user does.
    CKzoItemObject* AddAnItemAndRemoveTheConnector(CKzoModelDiagram& copy)
    {
        EXPECT_EQ(Connectors(copy).size(), 1u);
        const CTRefPtr<CKzoConnectorObject> connector(Connectors(copy)[0]);
        EXPECT_EQ(copy.RemoveObject(connector.Get(), 1), 1);
        return AddSink(copy, 200);
    }

    EditingMainForm m_main;
    CScopedFakeInputState m_input;
    CFakeWnd m_window;
    std::vector<SView> m_views;
    std::vector<CClassRefPtr<CKzoItemInfo>> m_heads;
    CKzoCompItemInfo* m_head = nullptr;
    CKzoCompItemInfo* m_outer = nullptr;
    SView m_workbench;
    CKzoCompositeItemObject* m_pHead1 = nullptr;
    CKzoCompositeItemObject* m_pHead2 = nullptr;
    CKzoCompositeItemObject* m_pOuterObject = nullptr;
    CKzoCompositeItemObject* m_pNested = nullptr;
};

TEST_F(CompositeEditTest, AnEditAppliedToAllReachesEveryInstanceAndRewritesTheNestingComposite)
{
    FakeUINotify ui;
    KzoInterface::GetInstance()->RegisterUINotifier(&ui);
    PlaceHeads();
    ASSERT_EQ(Pins(m_pHead1, true), 1u);
    ASSERT_EQ(Pins(m_pHead1, false), 1u);
    const GUID before = m_head->m_guidComposite;
    // The outer type's pin descriptors are rebuilt from its inner diagram when it is rewritten.
    m_outer->m_bModified = 1;

    CKzoModelDiagram* copy = m_pHead1->BeginEditing();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsEditingCopy());
    EXPECT_EQ(copy->GetOwnerComposite(), m_pHead1);
    EXPECT_NE(copy, m_pHead1->GetInnerDiagram());
    CKzoItemObject* added = AddAnItemAndRemoveTheConnector(*copy);
    const int32_t addedId = added->GetItem()->GetId();
    EXPECT_EQ(addedId, 3);

    m_pHead1->UpdateInstancesOfThisType(true);

    for (CKzoCompositeItemObject* head : {m_pHead1, m_pHead2, m_pNested}) {
        SCOPED_TRACE(head->GetName());
        CKzoModelDiagram& inner = *head->GetInnerDiagram();
        EXPECT_EQ(Ids(inner.GetBlockLayer()), (std::vector<int32_t>{1, 2, 3}));
        EXPECT_TRUE(Connectors(inner).empty());
        EXPECT_EQ(dynamic_cast<CCompositeItem*>(head->GetItem())->GetSubKzoItemList().size(), 3u);
        // The freed input of the second sink and the new sink's pins show on the block.
        EXPECT_EQ(Pins(head, true), 3u);
        EXPECT_EQ(Pins(head, false), 2u);
        EXPECT_EQ(head->GetInPin().size(), 3u);
        EXPECT_EQ(head->GetOutPin().size(), 2u);
        EXPECT_EQ(head->GetCompositeGUID(), m_head->m_guidComposite);
    }
    EXPECT_NE(m_head->m_guidComposite, before);
    // The outer composite shows its head's new pins and was written again.
    EXPECT_EQ(Pins(m_pOuterObject, true), 3u);
    EXPECT_TRUE(fs::exists(Module() / L"CompositeFiles" / L"Head.ihl"));
    EXPECT_TRUE(fs::exists(Module() / L"CompositeFiles" / L"Outer.ihl"));
    EXPECT_EQ(m_outer->m_bModified, 0);
    // Once for the head's descriptor and once for the outer one.
    ASSERT_TRUE(ui.WaitForCount(2));
    const auto records = ui.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].payload, reinterpret_cast<uintptr_t>(static_cast<CKzoItemInfo*>(m_head)));
    EXPECT_EQ(records[1].payload, reinterpret_cast<uintptr_t>(static_cast<CKzoItemInfo*>(m_outer)));
    for (const auto& record : records)
        EXPECT_EQ(record.nCode, KZO_NOTIFY_INSTANCE_LIMIT);
    EXPECT_EQ(m_main.m_updated.size(), 3u);
    EXPECT_TRUE(m_pHead1->GetChangeInfo().mapAddedItems.empty());
    SaveTestShot(m_workbench.pDiagram->GetImage(), "composite-edit-applied");

    m_pHead1->EndEditing();
    EXPECT_EQ(m_pHead1->GetEditingCopy(), nullptr);
    EXPECT_TRUE(m_pHead1->GetClearOnShow());
    KzoInterface::GetInstance()->RegisterUINotifier(nullptr);
}

TEST_F(CompositeEditTest, UnwiringAnInnerInputExposesItAndWiringAnExposedOneRemovesItsPinAndOuterConnector)
{
    PlaceHeads();
    // A sink in the workbench feeds the exposed input of the first head.
    CKzoItemObject* feeder = AddSink(*m_workbench.pDiagram, 20);
    Connect(*m_workbench.pDiagram, m_workbench.pDiagram->GetConnectorLayer(), feeder, 0, m_pHead1, 0);
    ASSERT_EQ(Connectors(*m_workbench.pDiagram).size(), 1u);

    CKzoModelDiagram* copy = m_pHead1->BeginEditing();
    ASSERT_NE(copy, nullptr);
    auto inner = Children(copy->GetBlockLayer());
    // The second sink's output wires the exposed input of the first: its container pin goes.
    Connect(*copy, copy->GetConnectorLayer(), inner[1], 0, inner[0], 0);
    EXPECT_EQ(m_pHead1->GetChangeInfo().mapInputPinsToRemove.size(), 1u);
    m_pHead1->UpdateInstancesOfThisType(true);
    for (CKzoCompositeItemObject* head : {m_pHead1, m_pHead2, m_pNested}) {
        SCOPED_TRACE(head->GetName());
        EXPECT_EQ(Pins(head, true), 0u);
        EXPECT_EQ(head->GetInPin().size(), 0u);
        EXPECT_EQ(Connectors(*head->GetInnerDiagram()).size(), 2u);
    }
    EXPECT_TRUE(Connectors(*m_workbench.pDiagram).empty());
    m_pHead1->EndEditing();

    // Unwired again in a new edit: the input shows on every instance once more.
    copy = m_pHead1->BeginEditing();
    ASSERT_NE(copy, nullptr);
    const CTRefPtr<CKzoConnectorObject> wire(Connectors(*copy)[1]);
    ASSERT_EQ(copy->RemoveObject(wire.Get(), 1), 1);
    EXPECT_EQ(m_pHead1->GetChangeInfo().mapInputPinsToExpose.size(), 1u);
    m_pHead1->UpdateInstancesOfThisType(true);
    for (CKzoCompositeItemObject* head : {m_pHead1, m_pHead2, m_pNested}) {
        SCOPED_TRACE(head->GetName());
        EXPECT_EQ(Pins(head, true), 1u);
        EXPECT_EQ(head->GetInPin().size(), 1u);
        EXPECT_TRUE(head->GetItem()->GetInputPins()[0]->IsContainerPin());
    }
    m_pHead1->EndEditing();
}

TEST_F(CompositeEditTest, CancellingRemovesTheAddedItemsAndGivesTheRemovedItemsTheirUsesBack)
{
    PlaceHeads();
    const int32_t uses = m_sink->m_nUseCount;
    CKzoModelDiagram* copy = m_pHead1->BeginEditing();
    ASSERT_NE(copy, nullptr);
    // Cloning counted nothing.
    EXPECT_EQ(m_sink->m_nUseCount, uses);
    AddSink(*copy, 200);
    AddSink(*copy, 260);
    {
        const CTRefPtr<CKzoItemObject> second(Children(copy->GetBlockLayer())[1]);
        ASSERT_EQ(copy->RemoveObject(second.Get(), 1), 1);
    }
    EXPECT_EQ(m_sink->m_nUseCount, uses + 2 - 1);
    EXPECT_EQ(m_pHead1->GetChangeInfo().mapRemovedItems.count(2), 1u);

    m_dialogs.Answer(IDCANCEL);
    m_pHead1->EndEditing();
    EXPECT_EQ(m_sink->m_nUseCount, uses);
    EXPECT_EQ(m_pHead1->GetEditingCopy(), nullptr);
    for (CKzoCompositeItemObject* head : {m_pHead1, m_pHead2, m_pNested})
        EXPECT_EQ(Ids(head->GetInnerDiagram()->GetBlockLayer()), (std::vector<int32_t>{1, 2}));
}

TEST_F(CompositeEditTest, SavingAsANewTypeAsksForAFreeNameAndMovesOneUse)
{
    PlaceHeads();
    ASSERT_EQ(m_head->m_nUseCount, 3);
    // The user had changed which pins the head shows: the new type keeps that mark.
    m_head->m_bPinConfigChanged = 1;
    CKzoModelDiagram* copy = m_pHead1->BeginEditing();
    ASSERT_NE(copy, nullptr);
    AddSink(*copy, 200);
    // The taken name first, then the dialog cancelled: the proposal.
    m_main.m_names = {L"Head", L""};
    m_pHead1->UpdateInstancesOfThisType(false);

    EXPECT_EQ(m_main.m_proposals, (std::vector<std::wstring>{L"Head1", L"Head1"}));
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"The composite item Head already exists.\nPlease provide another name.");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    auto* info = m_pHead1->GetCompItemInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info, m_head);
    EXPECT_EQ(info->m_strDisplayName, L"Head1");
    EXPECT_NE(m_pPalette->GetPaletteItem(info, CLItemProfile::kLumoCompositeGroup), nullptr);
    EXPECT_EQ(info->m_nUseCount, 1);
    EXPECT_EQ(m_head->m_nUseCount, 2);
    EXPECT_EQ(info->m_bPinConfigChanged, 1);
    EXPECT_EQ(m_pHead1->GetCompositeGUID(), info->m_guidComposite);
    EXPECT_EQ(m_pHead1->GetItem()->GetName(), L"Head1");
    EXPECT_TRUE(fs::exists(Module() / L"CompositeFiles" / L"Head1.ihl"));
    // Only this instance took the edit.
    EXPECT_EQ(Children(m_pHead1->GetInnerDiagram()->GetBlockLayer()).size(), 3u);
    EXPECT_EQ(Children(m_pHead2->GetInnerDiagram()->GetBlockLayer()).size(), 2u);
    EXPECT_EQ(Children(m_pNested->GetInnerDiagram()->GetBlockLayer()).size(), 2u);
    m_pHead1->EndEditing();
}

TEST_F(CompositeEditTest, OpeningACompositeInsideAnotherCompositesCopyIsRefused)
{
    PlaceHeads();
    CKzoModelDiagram* copy = m_pOuterObject->BeginEditing();
    ASSERT_NE(copy, nullptr);
    auto nested = Children<CKzoCompositeItemObject>(copy->GetBlockLayer());
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0]->BeginEditing(), nullptr);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Editing a Composite from another composite is not allowed");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(nested[0]->GetEditingCopy(), nullptr);
    EXPECT_EQ(nested[0]->GetOriginalItemObject(), m_pNested);
    EXPECT_TRUE(m_pOuterObject->IsItemUsedInOpenedWindow());
    EXPECT_TRUE(m_workbench.pDiagram->IsItemUsedInOpenedComposite(m_outer));
    EXPECT_FALSE(m_workbench.pDiagram->IsItemUsedInOpenedComposite(m_head));
    m_pOuterObject->EndEditing();
    EXPECT_FALSE(m_pOuterObject->IsItemUsedInOpenedWindow());
}

// The questions at the end of an edit and where each answer leads.
TEST_F(CompositeEditTest, TheEndOfAnEditAsksByUseCountAndLimitAndEachAnswerTakesItsPath)
{
    struct SCase {
        const char* name;
        int32_t nInnerLimit;   // the inner sinks' limit: the composite's instance count
        int answer;
        const wchar_t* question;
        size_t headItems;      // inner items of the first head after the edit
        size_t otherItems;     // and of the second
        bool newType;
    };
    const std::array<SCase, 5> cases{{
        {"unlimited, Yes", -1, IDYES, CKzoCompositeItemObject::kAskUpdateAll, 3, 3, false},
        {"unlimited, No", -1, IDNO, CKzoCompositeItemObject::kAskUpdateAll, 3, 2, true},
        {"unlimited, Cancel", -1, IDCANCEL, CKzoCompositeItemObject::kAskUpdateAll, 2, 2, false},
        {"limit 1, OK", 1, IDOK, CKzoCompositeItemObject::kAskUpdateThis, 3, 2, true},
        {"limit 1, Cancel", 1, IDCANCEL, CKzoCompositeItemObject::kAskUpdateThis, 2, 2, false},
    }};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SView view = MakeCanvas(NewDiagram(L"HardwareSpace"));
        m_main.m_open = {view.pDiagram};
        // A type of its own for each case.
        CKzoCompItemInfo* head = Composite(kItemHWComposite, L"Case" + std::to_wstring(&c - cases.data()), kHeadFile);
        CKzoCompositeItemObject* first = Place(view, head, 100, 100);
        CKzoCompositeItemObject* second = Place(view, head, 300, 100);
        ASSERT_TRUE(first && second);
        CKzoCompItemInfo* const type = first->GetCompItemInfo();
        ASSERT_EQ(type->m_nUseCount, 2);
        CKzoModelDiagram* copy = first->BeginEditing();
        ASSERT_NE(copy, nullptr);
        AddSink(*copy, 200);
        // The inner items' limit read when the edit ends.
        m_sink->m_nInstanceLimit = c.nInnerLimit;
        const size_t asked = m_dialogs.Calls().size();
        m_dialogs.Answer(c.answer);
        first->EndEditing();
        ASSERT_EQ(m_dialogs.Calls().size(), asked + 1);
        EXPECT_EQ(m_dialogs.Calls()[asked].text, c.question);
        EXPECT_EQ(m_dialogs.Calls()[asked].caption, L"Lumo");
        EXPECT_EQ(m_dialogs.Calls()[asked].type & MB_ICONQUESTION, static_cast<UINT>(MB_ICONQUESTION));
        EXPECT_EQ(Children(first->GetInnerDiagram()->GetBlockLayer()).size(), c.headItems);
        EXPECT_EQ(Children(second->GetInnerDiagram()->GetBlockLayer()).size(), c.otherItems);
        EXPECT_EQ(first->GetCompItemInfo() != type, c.newType);
        EXPECT_EQ(first->GetEditingCopy(), nullptr);
        EXPECT_TRUE(first->GetClearOnShow());
        m_sink->m_nInstanceLimit = 100;
        view.pDiagram->ResetContent();
    }
}

// The fault: an instance whose inner diagram differs from the copy was left half updated.
TEST_F(CompositeEditTest, AnInstanceMissingAnEndTheEditNamesIsLeftAsItWasAndLogged)
{
    PlaceHeads();
    // The second head lost its inner connector by other means (a file edited by hand).
    {
        CKzoModelDiagram& inner = *m_pHead2->GetInnerDiagram();
        const CTRefPtr<CKzoConnectorObject> connector(Connectors(inner)[0]);
        ASSERT_EQ(inner.RemoveObject(connector.Get(), 0), 1);
    }
    const size_t pinsBefore = Pins(m_pHead2, true);
    CKzoModelDiagram* copy = m_pHead1->BeginEditing();
    ASSERT_NE(copy, nullptr);
    AddAnItemAndRemoveTheConnector(*copy);
    m_main.ClearCalls();
    m_pHead1->UpdateInstancesOfThisType(true);

    EXPECT_EQ(Ids(m_pHead1->GetInnerDiagram()->GetBlockLayer()), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Ids(m_pHead2->GetInnerDiagram()->GetBlockLayer()), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Pins(m_pHead2, true), pinsBefore);
    EXPECT_EQ(Ids(m_pNested->GetInnerDiagram()->GetBlockLayer()), (std::vector<int32_t>{1, 2, 3}));
    std::vector<std::wstring> lines;
    for (const auto& call : m_main.Calls())
        if (call.name == "AddOutputLines")
            lines.push_back(call.text);
    EXPECT_EQ(lines, std::vector<std::wstring>{L"Composite instance " + m_pHead2->GetName() + L" could not be updated"});
    m_pHead1->EndEditing();
}

// The hardware composite keys its record by the input side, the procedure composite by the
// output side: the same edit fills mirrored maps.
TEST_F(CompositeEditTest, TheHardwareAndTheActionCompositeRecordTheSameEditOnMirroredSides)
{
    CKzoCompItemInfo* action = Composite(kItemActionComposite, L"Act", kActionFile);
    struct SCase {
        const char* name;
        CKzoCompItemInfo* info;
        const wchar_t* space;
        int32_t nInner;
        std::array<size_t, 10> sizes;
    };
    const std::array<SCase, 2> cases{{
        {"hardware", m_head, L"HardwareSpace", 1, {1, 0, 0, 0, 1, 1, 0, 0, 1, 1}},
        {"action", action, L"ActionSpace", 2, {1, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
    }};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SView view = MakeCanvas(NewDiagram(c.space));
        CKzoCompositeItemObject* composite = Place(view, c.info, 100, 100, c.nInner);
        ASSERT_NE(composite, nullptr);
        CKzoModelDiagram* copy = composite->BeginEditing();
        ASSERT_NE(copy, nullptr);
        auto inner = Children(copy->GetBlockLayer());
        ASSERT_EQ(inner.size(), 2u);
        // The connector between the sinks goes, a sink joins, and the second sink's output
        // wires the first's input.
        AddAnItemAndRemoveTheConnector(*copy);
        Connect(*copy, copy->GetConnectorLayer(), inner[1], 0, inner[0], 0);
        SCompItemObjectChangeInfo& change = composite->GetChangeInfo();
        const std::array<size_t, 10> sizes{change.mapAddedItems.size(),         change.mapRemovedItems.size(),
                                           change.mapRemovedInputContPins.size(), change.mapRemovedOutputContPins.size(),
                                           change.mapInputPinsToRemove.size(),  change.mapInputPinsToExpose.size(),
                                           change.mapOutputPinsToRemove.size(), change.mapOutputPinsToExpose.size(),
                                           change.mapAddedConnectors.size(),    change.mapRemovedConnections.size()};
        EXPECT_EQ(sizes, c.sizes);
        // The removed connection is keyed by the single-connection side's pin.
        ASSERT_EQ(change.mapRemovedConnections.size(), 1u);
        CTMBlockPin* key = change.mapRemovedConnections.begin()->first;
        EXPECT_EQ(key, c.nInner == 1 ? inner[1]->GetInPin()[0].Get() : inner[0]->GetOutPin()[0].Get());
        const SConnectionInfo& removed = change.mapRemovedConnections.begin()->second;
        EXPECT_EQ(removed.nStartItemID, 1);
        EXPECT_EQ(removed.nEndItemID, 2);
        composite->CancelChangesToCompositeItem();
        EXPECT_TRUE(change.mapAddedItems.empty());
        EXPECT_EQ(Children(copy->GetBlockLayer()).size(), 2u);
        m_dialogs.Answer(IDCANCEL);
        composite->EndEditing();
        view.pDiagram->ResetContent();
    }
}

TEST_F(CompositeEditTest, AnItemAddedInAStateAndANestedConnectorRemovedReachTheInstancesState)
{
    CKzoCompItemInfo* steps = Composite(kItemActionComposite, L"Steps", kStatefulFile);
    SView view = MakeCanvas(NewDiagram(L"ActionSpace"));
    m_main.m_open = {view.pDiagram};
    CKzoCompositeItemObject* first = Place(view, steps, 100, 100, 2);
    CKzoCompositeItemObject* second = Place(view, steps, 500, 100, 2);
    ASSERT_TRUE(first && second);
    CKzoModelDiagram* copy = first->BeginEditing();
    ASSERT_NE(copy, nullptr);
    auto* state = dynamic_cast<CKzoStateItemObject*>(Children(copy->GetBlockLayer())[0]);
    ASSERT_NE(state, nullptr);
    CKzoItemObject* added = AddSink(*copy, 60, state);
    const CTRefPtr<CKzoConnectorObject> nested(Children<CKzoConnectorObject>(state->GetConnectorLayer())[0]);
    ASSERT_EQ(state->RemoveObject(nested.Get(), 1), 1);
    EXPECT_EQ(state->GetChangeInfo().mapAddedItems.size(), 1u);
    EXPECT_EQ(state->GetChangeInfo().mapRemovedConnections.size(), 1u);
    EXPECT_TRUE(first->GetChangeInfo().mapAddedItems.empty());

    first->UpdateInstancesOfThisType(true);
    for (CKzoCompositeItemObject* instance : {first, second}) {
        auto* here = dynamic_cast<CKzoStateItemObject*>(Children(instance->GetInnerDiagram()->GetBlockLayer())[0]);
        ASSERT_NE(here, nullptr);
        EXPECT_EQ(Ids(here->GetItemLayer()), (std::vector<int32_t>{2, 3, added->GetItem()->GetId()}));
        EXPECT_TRUE(Children<CKzoConnectorObject>(here->GetConnectorLayer()).empty());
        EXPECT_NE(here->GetItemObject(added->GetItem()->GetId()), added);
    }
    m_dialogs.Answer(IDCANCEL);
    first->EndEditing();
    view.pDiagram->ResetContent();
}

// An inner pin's selection reaches the container pin showing it, and the holder's in turn.
TEST_F(CompositeEditTest, AnInnerPinsSelectionReachesTheContainerPinsShowingIt)
{
    PlaceHeads();
    CKzoItemObject* inner = m_pNested->GetInnerDiagram()->GetItemObject(1);
    ASSERT_NE(inner, nullptr);
    CKzoPin* pin = inner->GetItem()->GetOutputPins()[0].get();
    auto* nested = dynamic_cast<CCompositeItem*>(m_pNested->GetItem());
    auto* outer = dynamic_cast<CCompositeItem*>(m_pOuterObject->GetItem());
    CKzoContPin* shown = nested->GetOutputContainerPin(pin);
    ASSERT_NE(shown, nullptr);
    CKzoContPin* outward = outer->GetOutputContainerPin(shown);
    ASSERT_NE(outward, nullptr);
    for (const int32_t selected : {0, 1}) {
        SCOPED_TRACE(selected);
        pin->SetSelect(selected, false, nullptr);
        m_pNested->UpdatePinSelection(pin);
        EXPECT_EQ(shown->IsSelected() != 0, selected != 0);
        EXPECT_EQ(outward->IsSelected() != 0, selected != 0);
    }
}

// A composite removed while its copy is open closes the copy's form and applies nothing.
TEST_F(CompositeEditTest, RemovingACompositeWhileItIsEditedClosesItsFormAndAppliesNothing)
{
    PlaceHeads();
    const int32_t uses = m_sink->m_nUseCount;
    CKzoModelDiagram* copy = m_pHead1->BeginEditing();
    ASSERT_NE(copy, nullptr);
    AddAnItemAndRemoveTheConnector(*copy);
    const CTRefPtr<CKzoCompositeItemObject> removed(m_pHead1);
    ASSERT_EQ(m_workbench.pDiagram->RemoveObject(m_pHead1, 1), 1);
    EXPECT_EQ(m_main.m_closed, std::vector<CKzoItemObject*>{m_pHead1});
    EXPECT_EQ(removed->GetEditingCopy(), nullptr);
    removed->EndEditing();
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_EQ(Ids(m_pHead2->GetInnerDiagram()->GetBlockLayer()), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Connectors(*m_pHead2->GetInnerDiagram()).size(), 1u);
    // The added sink gave its use back; the removed head's own two sinks went with it.
    EXPECT_EQ(m_sink->m_nUseCount, uses - 2);
}

}  // namespace
}  // namespace container_test
}  // namespace App
