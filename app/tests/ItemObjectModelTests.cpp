// Item objects within their model: the context menus by kind, external items added to the
// user-defined palette, the tool each editor places an entry with, the scan area's settings
// items, the hardware watcher's channels, connectors removed by connection, the pins a composite
// exposes and the pin handles of the pin-position form.
#include <QCoreApplication>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoHWWatcherItemObject.h"
#include "app/KzoItemObjectTool.h"
#include "app/KzoItemPin.h"
#include "app/KzoItemPinObject.h"
#include "app/KzoKindTools.h"
#include "app/KzoMessageItemObject.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/KzoStateItemKinds.h"
#include "app/KzoStateItemObject.h"
#include "app/PaletteToolChoice.h"
#include "app/tests/ContainerTestSupport.h"
#include "app/tests/support/RecordingEditorForm.h"
#include "kzo/blocks/LmqHWWatcher.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "zam/InputState.h"
#include "zam/TDCanvas.h"
#include "zam/TMModelCanvas.h"
#include "zam/Wnd.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeWnd.h"

namespace App {
namespace container_test {
namespace {

// The main form of these tests names the diagram it holds as its workbench.
class WorkbenchForm : public CompositeMainForm {
public:
    // The watcher test depends on this answer: the channels offered there are those of the items
    // in this diagram.
    CKzoModelDiagram* GetWorkbenchModel() const override { return m_pWorkbench; }
    // Not owned, and null until SetUp points it at the fixture's diagram.
    CKzoModelDiagram* m_pWorkbench = nullptr;
};


// A palette that tells how many user-defined kinds it holds.
class CountingProfile : public CLItemProfile {
public:
    // The map is a member of the base that is not open to tests, hence the derived class. The
    // palette test installs an instance of it and later casts back to it.
    size_t UserDefinedCount() const { return m_mapUserDefinedHWItems.size(); }
};

// Pairs of id and text let a test compare a whole menu at once, so a missing, extra or reordered
// entry shows up as well.
std::vector<std::pair<unsigned, std::wstring>> Entries(const CMenu& menu)
{
    std::vector<std::pair<unsigned, std::wstring>> entries;
    for (const CMenu::SItem& item : menu.GetItems())
        entries.emplace_back(item.nID, item.text);
    return entries;
}

// Adds to ContainerTest a canvas on a hardware diagram, a fake window and fake input, so that
// tests place items by a simulated mouse press and look at the objects and model items that
// result.
class ItemObjectModelTest : public ContainerTest {
protected:
    void SetUp() override
    {
        // The base goes first and the fixture's own form is registered after it, replacing m_form.
        // TearDown puts m_form back before it calls the base, so the base finds what it left.
        ContainerTest::SetUp();
        SetMainFormCallbacks(&m_workbenchForm);
        m_pCanvas = new CTMModelCanvas;
        // This reference keeps the canvas alive; m_pCanvas is a plain shortcut to the same object
        // and is of no use once the reference is reset in TearDown.
        m_canvasRef = CTRefPtr<CTMModelCanvas>(m_pCanvas);
        m_pDiagram = &NewDiagram(L"HardwareSpace");
        // The canvas gets its diagram before the initial update runs on it.
        m_pCanvas->SetDiagram(m_pDiagram);
        ASSERT_EQ(m_pCanvas->OnInitialUpdate(), 1);
        m_pCanvas->SetWindow(&m_window);
        m_workbenchForm.m_pWorkbench = m_pDiagram;
    }
    void TearDown() override
    {
        // The diagram drops its objects while the canvas and the descriptors they were made from
        // still exist. Clearing m_infos earlier would take away descriptors that may still be in
        // use.
        m_pDiagram->ResetContent();
        m_canvasRef = CTRefPtr<CTMModelCanvas>();
        m_infos.clear();
        SetMainFormCallbacks(&m_form);
        ContainerTest::TearDown();
    }

    // The descriptor is kept in m_infos and also entered in the palette, where code that looks
    // kinds up can find it. The plain pointer stays valid when the vector grows, since the
    // references move and the descriptors do not.
    CKzoItemInfo* Kind(EKzoItemType type, const std::wstring& strName)
    {
        m_infos.push_back(DescriptorBuilder(type, strName).GeneralProperties().Build());
        m_pPalette->AddItemInfoToMap(m_infos.back().get());
        return m_infos.back().get();
    }

    // Placed as the palette's new-object mode places it.
    int Place(CKzoItemObjectTool& tool, CKzoItemInfo* info, float x = 200, float y = 150)
    {
        // The tool has to know its descriptor and canvas and be in the placing state before it
        // becomes the current tool. The hit test is set directly because no mouse movement goes
        // before the press. The press does the placing, and PlaceNew takes a result of 0 as a
        // refusal.
        tool.SetItemInfo(info);
        tool.SetCanvas(m_pCanvas);
        tool.SetState(CTMBlockTool::kStatePlacing);
        m_pCanvas->SetTool(&tool, CTDCanvas::TOOL_CURRENT);
        tool.SetHitTest(CTDObject::kHitToolPoint);
        return tool.OnLButtonDown(MK_LBUTTON, CTPointF(x, y));
    }
    template <class TTool = CKzoItemObjectTool>
    CKzoItemObject* PlaceNew(CKzoItemInfo* info, float x = 200, float y = 150)
    {
        // The tool class decides the class of the object: the scan area, watcher and message tests
        // pass their own tool and get the matching object back. A refused press or an empty layer
        // gives null, which callers check before using the result.
        CTRefPtr<TTool> tool(new TTool);
        if (!Place(*tool, info, x, y))
            return nullptr;
        auto objects = Children(m_pDiagram->GetBlockLayer());
        if (objects.empty())
            return nullptr;
        // The framework builds the pin objects when it first lays the block out.
        objects.back()->UpdatePinInfo();
        // The last child of the layer is taken to be the new object, which holds as long as
        // placing appends at the end.
        return objects.back();
    }

    WorkbenchForm m_workbenchForm;
    CScopedFakeInputState m_input;
    CFakeWnd m_window;
    CTMModelCanvas* m_pCanvas = nullptr;
    CTRefPtr<CTMModelCanvas> m_canvasRef;
    CKzoModelDiagram* m_pDiagram = nullptr;
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
};

TEST_F(ItemObjectModelTest, TheContextMenuOffersWhatTheItemsKindHas)
{
    // extra lists what follows Properties..., the entry expected for every kind. An empty list, as
    // for the signal generator, means that entry stands alone.
    struct SRow {
        EKzoItemType type;
        std::vector<std::pair<unsigned, std::wstring>> extra;
    };
    // One id can carry different texts: 3 shows a chart, a display or an XY graph, or adds to the
    // palette. The command's meaning therefore depends on the kind as well as on the id.
    const std::vector<SRow> rows{
        {kItemChart, {{3, L"Show Chart Window"}}},
        {kItemDisplay3D, {{3, L"Show Display"}}},
        {kItemXYGraph, {{3, L"Show XY Graph Window"}}},
        {kItemActionComposite, {{2, L"Show Diagram"}}},
        {kItemHWComposite, {{2, L"Show Diagram"}}},
        {kItemLabVIEWAction, {{2, L"Show Diagram"}}},
        {kItemDiagramKind9852, {{2, L"Show Diagram"}}},
        {kItemMicroscopeConfigurator, {{2, L"New Microscope Configurator"}}},
        {kItemExternalHWOut, {{3, L"Add To Palette"}}},
        {kItemExternalHWIn, {{3, L"Add To Palette"}}},
        {kItemExternalHWInOut, {{3, L"Add To Palette"}}},
        {kItemSignalGenerator, {}},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.type);
        // The object is never put into a diagram, so the menu has to come from the item and its
        // descriptor alone.
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        ASSERT_TRUE(object->CreateItem(1, Kind(row.type, L"Kind")));
        CTRefPtr<CKzoItemObjectTool> tool(new CKzoItemObjectTool);
        tool->SetObject(object.Get());
        CMenu menu;
        tool->AddContextMenu(&menu);
        std::vector<std::pair<unsigned, std::wstring>> expected{{1, L"Properties..."}};
        expected.insert(expected.end(), row.extra.begin(), row.extra.end());
        EXPECT_EQ(Entries(menu), expected);
        // The tool lets go of the object before the two references are released at the end of the
        // turn.
        tool->SetObject(nullptr);
    }

    // An external item of a user-defined descriptor is in the palette already.
    CKzoItemInfo* defined = Kind(kItemExternalHWOut, L"Defined");
    // The kind is the same as in the table row that offers Add To Palette. The identifier set here
    // is the one difference, and it removes the entry.
    defined->SetUserDefinedHWItemGUID(platform::NewGuid());
    CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
    ASSERT_TRUE(object->CreateItem(1, defined));
    CKzoItemObjectTool tool;
    tool.SetObject(object.Get());
    CMenu menu;
    tool.AddContextMenu(&menu);
    EXPECT_EQ(Entries(menu), (std::vector<std::pair<unsigned, std::wstring>>{{1, L"Properties..."}}));
    tool.SetObject(nullptr);
}

TEST_F(ItemObjectModelTest, TheMenusCommandsOpenThePageTheDisplayAndTheComposite)
{
    CKzoItemObject* chart = PlaceNew(Kind(kItemChart, L"Chart"));
    ASSERT_NE(chart, nullptr);
    // Placing the chart makes calls of its own. They are dropped so that the list below holds just
    // what the menu commands cause.
    m_workbenchForm.ClearCalls();
    CTRefPtr<CKzoItemObjectTool> tool(new CKzoItemObjectTool);
    tool->SetObject(chart);
    // The return value is no general sign of success: Properties gives 1, while showing the
    // display gives 0 although the main form was called, and the unknown id 99 gives 0 too. The
    // recorded call tells them apart.
    EXPECT_EQ(tool->OnContextMenu(CKzoItemObjectTool::kMenuProperties), 1);
    EXPECT_EQ(tool->OnContextMenu(CKzoItemObjectTool::kMenuShowDisplay), 0);
    EXPECT_EQ(m_workbenchForm.Calls(), (std::vector<RecordingMainForm::SCall>{RecordingMainForm::SCall(
                                           "OnItemAddedCallBack", {}, reinterpret_cast<intptr_t>(chart))}));
    EXPECT_EQ(tool->OnContextMenu(99), 0);
    tool->SetObject(nullptr);

    // A composite opens in the form that edits its diagram.
    RecordingEditorForm form;
    // The form is a local, so the diagram has to forget it again before this block of steps ends.
    m_pDiagram->SetEditorForm(&form);
    CTRefPtr<CKzoCompositeItemObject> composite(new CKzoCompositeItemObject);
    // The qualified name calls the base version directly and leaves out whatever the composite's
    // own CreateItem adds.
    ASSERT_TRUE(composite->CKzoItemObject::CreateItem(7, Kind(kItemHWComposite, L"Composite_Item")));
    // The composite has to stand in the diagram, because the form that opens it is the one set on
    // that diagram.
    m_pDiagram->GetBlockLayer().AppendChild(*composite);
    tool->SetObject(composite.Get());
    EXPECT_EQ(tool->OnContextMenu(CKzoItemObjectTool::kMenuShowDiagram), 0);
    EXPECT_EQ(form.opened, std::vector<CKzoCompositeItemObject*>{composite.Get()});
    tool->SetObject(nullptr);
    m_pDiagram->GetBlockLayer().RemoveChild(*composite);
    m_pDiagram->SetEditorForm(nullptr);

    // The configurator's own tool names the delivered template as a new one.
    auto* info = new CKzoCompItemInfo;
    CClassRefPtr<CKzoItemInfo> edited = DescriptorBuilder(info, kItemMicroscopeConfigurator, L"Microscope_Configurator")
                                            .GeneralProperties()
                                            .Build();
    CTRefPtr<CKzoItemObject> configurator(new CKzoItemObject);
    ASSERT_TRUE(configurator->CreateItem(8, edited.get()));
    // The same kind shows New Microscope Configurator under the general tool in the menu table.
    // Here, with this tool and descriptor, id 2 reads Edit Microscope Configurator.
    CKzoMSConfCompObjectTool configuratorTool;
    configuratorTool.SetObject(configurator.Get());
    CMenu menu;
    configuratorTool.AddContextMenu(&menu);
    EXPECT_EQ(Entries(menu), (std::vector<std::pair<unsigned, std::wstring>>{
                                 {1, L"Properties..."}, {2, L"Edit Microscope Configurator"}}));
    configuratorTool.SetObject(nullptr);
}

TEST_F(ItemObjectModelTest, AnExternalItemJoinsTheUserDefinedPaletteOnceByName)
{
    CKzoItemInfo* external = Kind(kItemExternalHWOut, L"ExternalOut");
    // Two objects share one descriptor and are given the same name below, so the clash comes from
    // the item's name and not from its kind.
    CKzoItemObject* first = PlaceNew(external, 100, 100);
    CKzoItemObject* second = PlaceNew(external, 300, 100);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->GetItem()->SetName(L"Femto");
    second->GetItem()->SetName(L"Femto");
    // The user-defined palette is replaced by the counting one before anything is added, so its
    // count starts from a new, separate profile.
    CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kUserDefinedPalette,
                                                   std::make_unique<CountingProfile>());
    CLItemProfile* palette = CLWorkspaces::Instance()->GetPalette(CLWorkspaces::kUserDefinedPalette);
    ASSERT_NE(palette, nullptr);

    // The first item enters the palette under its own name and raises no dialog, which makes the
    // single dialog further down belong to the second item.
    EXPECT_TRUE(CKzoItemObjectTool::AddToUserDefinedPalette(*first));
    EXPECT_TRUE(palette->IsUDItemAlreadyDefined(nullptr, L"Femto"));
    EXPECT_TRUE(m_dialogs.Calls().empty());
    // The item keeps its own descriptor, so its menu still offers the entry.
    CKzoItemObjectTool tool;
    tool.SetObject(second);
    CMenu menu;
    tool.AddContextMenu(&menu);
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    // The command returns 0 even though the item is refused; the message box is what reports the
    // refusal.
    EXPECT_EQ(tool.OnContextMenu(CKzoItemObjectTool::kMenuShowDisplay), 0);
    tool.SetObject(nullptr);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Another Item locked with same name");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    // The type is masked, so other flags in it, such as the choice of buttons, do not matter.
    EXPECT_EQ(m_dialogs.Calls()[0].type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    // Still one: the second locked descriptor was never made.
    EXPECT_EQ(static_cast<CountingProfile*>(palette)->UserDefinedCount(), 1u);
}

// Each row gives an editor, a kind and a palette entry, and the tool class that must come out. The
// workbench rows leave the entry empty, so there the kind alone decides. Kinds without a tool of
// their own, such as the signal generator and the delay, get the general CKzoItemObjectTool.
TEST_F(ItemObjectModelTest, EachEditorPlacesAnEntryWithItsKindsTool)
{
    struct SRow {
        EEditorFormKind editor;
        EKzoItemType type;
        std::wstring entry;
        const CTType* tool;
    };
    const std::vector<SRow> rows{
        {EEditorFormKind::Workbench, kItemScanAreaWindow, L"", &CKzoScanAreaItemObjectTool::GetClassType()},
        {EEditorFormKind::Workbench, kItemLmqHWWatcher, L"", &CKzoHWWatcherItemObjectTool::GetClassType()},
        {EEditorFormKind::Workbench, kItemLmqPLL, L"", &CKzoPLLItemObjectTool::GetClassType()},
        {EEditorFormKind::Workbench, kItemActionComposite, L"", &CKzoCompositeItemObjectTool::GetClassType()},
        {EEditorFormKind::Workbench, kItemMicroscopeConfigurator, L"", &CKzoMSConfCompObjectTool::GetClassType()},
        {EEditorFormKind::Workbench, kItemSignalGenerator, L"", &CKzoItemObjectTool::GetClassType()},
        {EEditorFormKind::ProcedureSpace, kItemState, L"State", &CKzoStateItemObjectTool::GetClassType()},
        {EEditorFormKind::ProcedureSpace, kItemLoop, L"Loop", &CKzoLoopItemObjectTool::GetClassType()},
        {EEditorFormKind::ProcedureSpace, kItemActivate, L"Activate", &CKzoExciteItemObjectTool::GetClassType()},
        {EEditorFormKind::ProcedureSpace, kItemCondition, L"Condition", &CKzoConditionItemObjectTool::GetClassType()},
        {EEditorFormKind::ProcedureSpace, kItemMessage, L"Message", &CKzoMessageItemObjectTool::GetClassType()},
        {EEditorFormKind::ProcedureSpace, kItemDescription, L"Description",
         &CKzoDescriptionItemObjectTool::GetClassType()},
        {EEditorFormKind::ProcedureSpace, kItemDelay, L"", &CKzoItemObjectTool::GetClassType()},
        {EEditorFormKind::MicroscopeConfiguration, kItemMicroscopeConfigurator, L"",
         &CKzoMSConfCompObjectTool::GetClassType()},
        {EEditorFormKind::MicroscopeConfiguration, kItemSignalGenerator, L"", &CKzoItemObjectTool::GetClassType()},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(std::to_wstring(row.type) + L" " + row.entry);
        CKzoItemInfo* info = Kind(row.type, L"Kind");
        CTRefPtr<CKzoItemObjectTool> tool = CreatePaletteTool(row.editor, info, row.entry, nullptr, nullptr);
        ASSERT_TRUE(tool);
        // The class types are compared by address, so the class has to match exactly. A derived
        // tool where the general one is expected would fail, which a dynamic_cast would let
        // through.
        EXPECT_EQ(&tool->GetType(), row.tool);
        EXPECT_EQ(tool->GetItemInfo(), info);
    }

    // The composite tools' inner diagrams: by type in the workbench, the tools' own elsewhere.
    const auto innerType = [&](EEditorFormKind editor, EKzoItemType type) {
        // A tool that is no composite tool yields -1, which none of the expectations below
        // contains, so a wrong class fails here as well.
        CTRefPtr<CKzoItemObjectTool> tool = CreatePaletteTool(editor, Kind(type, L"C"), L"", nullptr, nullptr);
        auto* composite = dynamic_cast<CKzoCompositeItemObjectTool*>(tool.Get());
        return composite ? composite->GetInnerModelType() : -1;
    };
    // Action composites get inner type 2 and hardware composites 1; the configurator goes with the
    // hardware ones in both editors that offer it.
    EXPECT_EQ(innerType(EEditorFormKind::Workbench, kItemActionComposite), 2);
    EXPECT_EQ(innerType(EEditorFormKind::Workbench, kItemHWComposite), 1);
    EXPECT_EQ(innerType(EEditorFormKind::Workbench, kItemMicroscopeConfigurator), 1);
    EXPECT_EQ(innerType(EEditorFormKind::ProcedureSpace, kItemActionComposite), 2);
    EXPECT_EQ(innerType(EEditorFormKind::MicroscopeConfiguration, kItemMicroscopeConfigurator), 1);

    // Chosen, the tool waits on the canvas to place and nothing stays selected.
    CKzoItemInfo* info = Kind(kItemSignalGenerator, L"Generator");
    RecordingEditorForm form;
    // Unlike CreatePaletteTool, this also puts the tool on the canvas. The checks below read it
    // back from there, with descriptor, state and canvas set.
    ASSERT_TRUE(SelectPaletteTool(*m_pCanvas, EEditorFormKind::Workbench, info, L"", nullptr, &form));
    auto* current = dynamic_cast<CKzoItemObjectTool*>(m_pCanvas->GetTool(CTDCanvas::TOOL_CURRENT));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetItemInfo(), info);
    EXPECT_EQ(current->GetState(), CTMBlockTool::kStatePlacing);
    EXPECT_EQ(current->GetCanvas(), m_pCanvas);

    // While the canvas takes no edits, nothing changes.
    m_pCanvas->ModifyEditMode(CTDCanvas::kEditModeLock, 1);
    // A locked canvas refuses the choice and keeps the earlier tool, compared by address. The lock
    // is lifted again before the next call, so that one fails for its null descriptor and not for
    // the lock.
    EXPECT_FALSE(SelectPaletteTool(*m_pCanvas, EEditorFormKind::ProcedureSpace, Kind(kItemLoop, L"Loop"), L"Loop",
                                   nullptr, &form));
    EXPECT_EQ(m_pCanvas->GetTool(CTDCanvas::TOOL_CURRENT), current);
    m_pCanvas->ModifyEditMode(CTDCanvas::kEditModeLock, 0);
    EXPECT_FALSE(SelectPaletteTool(*m_pCanvas, EEditorFormKind::Workbench, nullptr, L"", nullptr, &form));
}

TEST_F(ItemObjectModelTest, APlacedScanAreaHoldsItsSixSettingsItemsWithTheNextIds)
{
    const std::vector<EKzoItemType> settings{kItemScanSettings, kItemMeasureSaveWZ4, kItemHistory,
                                             kItemMPIZ,         kItemMPIBias,        kItemDriftSettings};
    // The six kinds are entered in the palette before the window is placed, so they can be found
    // when it makes its settings items.
    for (EKzoItemType type : settings)
        Kind(type, L"Settings" + std::to_wstring(type));
    // With 9 as the highest id in use, the window gets 10, its six items 11 to 16 in the order of
    // the list, and 17 is the next one free.
    m_pDiagram->UpdateUID(9);
    CKzoItemObject* window = PlaceNew<CKzoScanAreaItemObjectTool>(Kind(kItemScanAreaWindow, L"Scan Area"));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(dynamic_cast<CKzoScanAreaItemObject*>(window), nullptr);
    EXPECT_EQ(window->GetItem()->GetId(), 10);
    std::vector<std::pair<EKzoItemType, int32_t>> embedded;
    for (const CKzoItem* item : window->GetItem()->EmbeddedItems())
        embedded.emplace_back(item->GetType(), item->GetId());
    const std::vector<std::pair<EKzoItemType, int32_t>> expected{
        {kItemScanSettings, 11}, {kItemMeasureSaveWZ4, 12}, {kItemHistory, 13},
        {kItemMPIZ, 14},         {kItemMPIBias, 15},        {kItemDriftSettings, 16}};
    EXPECT_EQ(embedded, expected);
    EXPECT_EQ(m_pDiagram->PeekNextUID(), 17);

    // Read again, a window that holds them all makes none.
    auto* scanArea = static_cast<CKzoScanAreaItemObject*>(window);
    // The second call succeeds and uses up no id. That matters for a window read from a file,
    // which brings its items along and must not get them twice.
    EXPECT_TRUE(scanArea->EnsureEmbeddedItems());
    EXPECT_EQ(m_pDiagram->PeekNextUID(), 17);
}

// The option count of the first slot is followed through four moments: a lock-in there before the
// watcher, a second one placed after it, that one removed, and finally the watcher itself removed.
TEST_F(ItemObjectModelTest, APlacedWatcherOffersTheWorkbenchsChannelsUntilItIsRemoved)
{
    // The descriptor is built by hand because the watcher needs its slots: every id from
    // HWW_SLOT_FIRST to HWW_SLOT_LAST is a composite parameter with a channel inside it.
    DescriptorBuilder builder(kItemLmqHWWatcher, L"Watcher");
    builder.GeneralProperties();
    builder.Param(HWW_EXCEPTIONS_ACTIVE, L"Exceptions Active", KYV_BOOL, 2, false);
    for (int32_t nSlot = HWW_SLOT_FIRST; nSlot <= HWW_SLOT_LAST; ++nSlot)
        builder.Param(nSlot, L"Slot", KYV_COMPOSITE, 0).SubParam(HWW_CHANNEL, L"Channel", KYV_I4, 0, int32_t{0});
    CClassRefPtr<CKzoItemInfo> watcherInfo = builder.Build();
    for (int32_t nSlot = HWW_SLOT_FIRST; nSlot <= HWW_SLOT_LAST; ++nSlot) {
        // The channel's options and upper limit are written into the finished descriptor. at
        // throws if a slot has no channel parameter, so a wrongly built descriptor does not pass
        // unnoticed.
        auto& channel = *watcherInfo->GetParamInfo(nSlot)->m_pSubParamInfos->at(HWW_CHANNEL);
        channel.m_mapOptions = {{0, L"None"}};
        channel.m_vtMaxValue = KYVVARIANT(int32_t{1000});
    }
    m_infos.push_back(DescriptorBuilder(kItemLmqLockin1, L"Lockin")
                          .GeneralProperties()
                          .OutPin(kPinLmqLockin1PhaseOut, L"Phase")
                          .OutPin(kPinLmqLockin1AmplitudeOut, L"Amplitude")
                          .Build());
    CKzoItemInfo* lockin = m_infos.back().get();
    // The channel is addressed by its own id plus the slot that holds it. The size of the option
    // list stands for the channels on offer, with None counted in.
    const auto options = [](CKzoItemObject& watcher) {
        CKzoParam param;
        watcher.GetItem()->GetProperty(HWW_CHANNEL, param, HWW_SLOT_FIRST);
        return param.m_mapOptions.size();
    };

    // This lock-in is placed before the watcher, so the watcher has to pick up what is already
    // there. The second one, placed later, tests that it follows additions.
    CKzoItemObject* first = PlaceNew(lockin, 100, 100);
    ASSERT_NE(first, nullptr);
    CKzoItemObject* watcher = PlaceNew<CKzoHWWatcherItemObjectTool>(watcherInfo.get(), 300, 100);
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(CKzoHWWatcherItemObject::GetInstance(), watcher);
    // "None", then phase, its speed of change and amplitude.
    const size_t oneLockin = options(*watcher);
    // None and three channels make 4. A second lock-in adds three more, 1 + 2 * 3 = 7, and
    // removing it leads back to 4.
    EXPECT_EQ(oneLockin, 4u);

    CKzoItemObject* second = PlaceNew(lockin, 100, 300);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(options(*watcher), 7u);
    {
        // The extra reference keeps the object alive through its own removal; it is released at
        // the end of this block.
        const CTRefPtr<CKzoItemObject> keep(second);
        EXPECT_EQ(m_pDiagram->RemoveObject(second, 1), 1);
    }
    EXPECT_EQ(options(*watcher), oneLockin);

    const CTRefPtr<CKzoItemObject> keep(watcher);
    EXPECT_EQ(m_pDiagram->RemoveObject(watcher, 1), 1);
    // The watcher still lives here through keep, so it is the removal that ends its role as the
    // instance, not its destruction.
    EXPECT_EQ(CKzoHWWatcherItemObject::GetInstance(), nullptr);
}

TEST_F(ItemObjectModelTest, ConnectorsGoByTheirConnectionAndAPinLosesAllOfItsOwn)
{
    CKzoItemObject* source = PlaceNew(m_source.get(), 100, 100);
    CKzoItemObject* sinkA = PlaceNew(m_sink.get(), 300, 100);
    CKzoItemObject* sinkB = PlaceNew(m_sink.get(), 300, 300);
    ASSERT_TRUE(source && sinkA && sinkB);
    const auto connect = [&](CKzoItemObject& to) {
        // These are the steps of drawing a connector, done by hand: the diagram is told first and
        // makes the connection in the model, then the connector gets its two ends and joins the
        // layer. Without the notice there would be a line on the canvas and no connection between
        // the pins.
        CTRefPtr<CKzoConnectorObject> connector(new CKzoConnectorObject);
        STMConnectNotify record;
        record.pOwner = m_pDiagram;
        record.pSourceBlock = source;
        record.pSourcePin = source->GetOutPin()[0].Get();
        record.pTargetBlock = &to;
        record.pTargetPin = to.GetInPin()[0].Get();
        record.pConnector = connector.Get();
        // Inside the lambda a failed ASSERT leaves just the lambda. The count of two connections
        // after both calls stops the test itself.
        ASSERT_EQ(m_pDiagram->OnNotify(NTModelNotify::kConnect, source, &record), 0u);
        connector->SetSource(source, record.pSourcePin);
        connector->SetTarget(&to, record.pTargetPin);
        m_pDiagram->GetConnectorLayer().AppendChild(*connector);
    };
    connect(*sinkA);
    connect(*sinkB);
    CKzoPin* out = source->GetItem()->GetOutputPins().front().get();
    ASSERT_EQ(out->GetConnections().size(), 2u);

    const int32_t outId = out->GetId();
    const int32_t inId = sinkA->GetItem()->GetInputPins().front()->GetId();
    // A connection is named by four ids: source item, output pin, target item and input pin. With
    // the last one off by 7 nothing matches, and the call returns false.
    EXPECT_FALSE(sinkA->RemoveConnector({source->GetItem()->GetId(), outId, sinkA->GetItem()->GetId(), inId + 7}));
    // The call is made on the target although the output belongs to the source. One of the two
    // connections goes, from the pin as well as from the connector layer.
    EXPECT_TRUE(sinkA->RemoveConnector({source->GetItem()->GetId(), outId, sinkA->GetItem()->GetId(), inId}));
    EXPECT_EQ(out->GetConnections().size(), 1u);
    EXPECT_EQ(Children<CKzoConnectorObject>(m_pDiagram->GetConnectorLayer()).size(), 1u);

    // What is left on the pin goes in one call. Both ends in the model and the layer are checked,
    // because a connector could stay drawn after its connection is gone.
    source->RemoveConnections(out);
    EXPECT_TRUE(out->GetConnections().empty());
    EXPECT_FALSE(sinkB->GetItem()->GetInputPins().front()->IsConnected());
    EXPECT_TRUE(Children<CKzoConnectorObject>(m_pDiagram->GetConnectorLayer()).empty());
}

TEST_F(ItemObjectModelTest, ACompositeExposesFreeInputsInHardwareAndFreeOutputsInProcedures)
{
    // Counts are enough here: with two items of one input and one output each, 1 or 2 tells free
    // pins from all pins.
    const auto pins = [](CKzoModelDiagram& diagram) {
        std::list<CKzoPin*> inputs;
        std::list<CKzoPin*> outputs;
        diagram.GetInputPinList(inputs);
        diagram.GetOutputPinList(outputs);
        return std::make_pair(inputs.size(), outputs.size());
    };
    for (const wchar_t* space : {L"HardwareSpace", L"ActionSpace"}) {
        SCOPED_TRACE(space);
        CKzoModelDiagram& diagram = NewDiagram(space);
        // Two sinks, each with one input and one output; the first's output feeds the second.
        CTRefPtr<CKzoItemObject> a(new CKzoItemObject);
        CTRefPtr<CKzoItemObject> b(new CKzoItemObject);
        ASSERT_TRUE(a->CreateItem(diagram.GetNextUID(), m_sink.get()));
        ASSERT_TRUE(b->CreateItem(diagram.GetNextUID(), m_sink.get()));
        // The items join the diagram's model directly, without their objects entering a layer, so
        // the pin lists are gathered from items alone.
        diagram.AddChildItem(a->GetItem());
        diagram.AddChildItem(b->GetItem());
        CKzoItem::ConnectItem(a->GetItem(), a->GetItem()->GetOutputPins().front().get(), b->GetItem(),
                              b->GetItem()->GetInputPins().front().get());
        const bool bHardware = diagram.GetDiagramType() == CKzoModelDiagram::kHardwareSpace;
        // In total there are two inputs and two outputs, and one connection uses up b's input and
        // a's output. A hardware diagram exposes the one free input and both outputs; a procedure
        // diagram exposes both inputs and the one free output.
        EXPECT_EQ(pins(diagram), bHardware ? std::make_pair(size_t{1}, size_t{2}) : std::make_pair(size_t{2}, size_t{1}));
        // The items leave the diagram before a and b go out of scope at the end of the turn, since
        // the diagram lives on.
        diagram.RemoveChildItem(a->GetItem());
        diagram.RemoveChildItem(b->GetItem());
    }
}

TEST_F(ItemObjectModelTest, AnObjectRemovedFromAStateIsReportedOnceThroughTheDiagram)
{
    CKzoModelDiagram& space = NewDiagram(L"ActionSpace");
    CTRefPtr<CKzoStateItemObject> state(new CKzoStateItemObject);
    ASSERT_TRUE(state->CreateItem(space.GetNextUID(), m_state.get()));
    space.GetBlockLayer().AppendChild(*state);
    CTRefPtr<CKzoItemObject> child(new CKzoItemObject);
    ASSERT_TRUE(child->CreateItem(space.GetNextUID(), m_sink.get()));
    ASSERT_TRUE(state->AddBlock(child.Get(), CTPointF(20, 20)));
    // The child belongs to the state and, through it, to the diagram. The state stands directly in
    // the diagram and so has no parent state.
    EXPECT_EQ(child->GetParentState(), state.Get());
    EXPECT_EQ(state->GetParentState(), nullptr);
    EXPECT_EQ(child->GetParentModel(), &space);

    // Creating and adding the objects may have made calls; these are dropped so that the removal
    // stands alone.
    m_workbenchForm.ClearCalls();
    EXPECT_EQ(state->RemoveChildObject(child.Get(), 1), 1);
    std::vector<std::string> names;
    // The suffix marks calls that carry the child's address, so a call about another object would
    // show up as a different text. The comparison is exact, so order and number of the calls count
    // too.
    for (const auto& call : m_workbenchForm.Calls())
        names.push_back(call.name + (call.nValue == reinterpret_cast<intptr_t>(child.Get()) ? " child" : ""));
    // Told once that it left the model, once (by its own removal) that it leaves the state.
    EXPECT_EQ(names, (std::vector<std::string>{"OnItemRemovedFromKzo child", "OnItemRemovingCallBack child"}));
    space.GetBlockLayer().RemoveChild(*state);
}

TEST_F(ItemObjectModelTest, AChangeInsideACompositeUncompilesTheDiagramHoldingIt)
{
    CKzoModelDiagram& outer = NewDiagram(L"ActionSpace");
    CKzoModelDiagram& inner = NewDiagram(L"ActionSpace");
    CTRefPtr<CKzoItemObject> holder(new CKzoItemObject);
    ASSERT_TRUE(holder->CreateItem(outer.GetNextUID(), m_sink.get()));
    outer.GetBlockLayer().AppendChild(*holder);
    // This link is the one way from the inner diagram to the outer one: the change goes from the
    // object to its diagram, from there to the holder, and on to the diagram the holder stands in.
    inner.SetOwnerComposite(holder.Get());
    CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
    ASSERT_TRUE(object->CreateItem(inner.GetNextUID(), m_sink.get()));
    inner.GetBlockLayer().AppendChild(*object);
    // Both flags are set after everything is in place, so adding the objects cannot have cleared
    // them beforehand.
    outer.SetProceduresCompiled(true);
    inner.SetProceduresCompiled(true);

    object->UpdateProcedureCompiledFlag();
    EXPECT_FALSE(inner.AreProceduresCompiled());
    EXPECT_FALSE(outer.AreProceduresCompiled());
    // The inner diagram gives up its owner before the holder is removed and released.
    inner.SetOwnerComposite(nullptr);
    inner.GetBlockLayer().RemoveChild(*object);
    outer.GetBlockLayer().RemoveChild(*holder);
}

TEST_F(ItemObjectModelTest, ACopiedConditionWatchesTheLoopOfItsOwnDiagram)
{
    m_infos.push_back(DescriptorBuilder(kItemLoop, L"Loop")
                          .GeneralProperties()
                          .Param(KzoParams::Loop::kIndex, L"Index", KYV_I4, 1, int32_t{0})
                          .Build());
    CKzoItemInfo* loopInfo = m_infos.back().get();
    m_infos.push_back(DescriptorBuilder(kItemCondition, L"Condition")
                          .GeneralProperties()
                          .Param(KzoParams::Condition::kMonitorChannel, L"Channel", KYV_I4, 1, int32_t{0})
                          .Param(KzoParams::Condition::kValue, L"Value", KYV_R8, 1, 0.0)
                          .Build());
    CKzoItemInfo* conditionInfo = m_infos.back().get();
    // The source watches the loop 4 of its own diagram; the copy stands in a diagram with its own loop 4.
    CKzoModelDiagram& from = NewDiagram(L"ActionSpace");
    CKzoModelDiagram& to = NewDiagram(L"ActionSpace");
    std::vector<CTRefPtr<CKzoItemObject>> objects;
    // Ids are passed in rather than taken from the diagram, because the test needs the same ids, 4
    // and 5, in both diagrams. The reference kept in objects holds the returned pointer valid.
    const auto add = [&](CKzoModelDiagram& diagram, CKzoItemInfo* info, int32_t id) {
        objects.emplace_back(new CKzoItemObject);
        EXPECT_TRUE(objects.back()->CreateItem(id, info));
        diagram.GetBlockLayer().AppendChild(*objects.back());
        return objects.back().Get();
    };
    CKzoItemObject* theirLoop = add(from, loopInfo, 4);
    CKzoItemObject* source = add(from, conditionInfo, 5);
    CKzoItemObject* ownLoop = add(to, loopInfo, 4);
    CKzoItemObject* copy = add(to, conditionInfo, 5);
    {
        // The reference is written straight into the stored parameter, which sends no notice. The
        // extra block keeps the name channel free for the copy read below.
        CKzoParam* channel = source->GetItem()->GetPropertyReference(KzoParams::Condition::kMonitorChannel);
        ASSERT_NE(channel, nullptr);
        channel->m_nStorageKind = KZO_PARAM_REFERENCE;
        channel->m_pRefItem = theirLoop->GetItem();
        channel->m_nRefParamID = KzoParams::Loop::kIndex;
    }
    // An ordinary value is set next to the reference to show that plain parameters are copied as
    // they are.
    ASSERT_TRUE(source->GetItem()->SetDoublePropertyValue(KzoParams::Condition::kValue, 2.5, nullptr));

    copy->CopyParameters(source, nullptr);
    EXPECT_EQ(copy->GetItem()->GetPropertyValue<double>(KzoParams::Condition::kValue).value_or(0.0), 2.5);
    CKzoParam channel;
    // The parameter comes back as the reference it is stored as. It names the loop with id 4 in
    // the copy's own diagram; keeping the source's pointer would tie the copy to a loop in another
    // diagram.
    ASSERT_TRUE(copy->GetItem()->GetOriginalProperty(KzoParams::Condition::kMonitorChannel, channel));
    EXPECT_EQ(channel.m_nStorageKind, KZO_PARAM_REFERENCE);
    EXPECT_EQ(channel.m_pRefItem, ownLoop->GetItem());
    // The objects stand in two diagrams, so each is taken out of its own parent.
    for (const auto& object : objects)
        object->GetParentNode()->RemoveChild(*object);
}

// A condition mirrored into another diagram (a composite's instance) watches that diagram's loop
// of the same id, not the loop the source watches.
TEST_F(ItemObjectModelTest, AMirroredConditionWatchesTheLoopOfItsOwnDiagram)
{
    m_infos.push_back(DescriptorBuilder(kItemLoop, L"Loop")
                          .GeneralProperties()
                          .Param(KzoParams::Loop::kIndex, L"Index", KYV_I4, 1, int32_t{0})
                          .Build());
    CKzoItemInfo* loopInfo = m_infos.back().get();
    m_infos.push_back(DescriptorBuilder(kItemCondition, L"Condition")
                          .GeneralProperties()
                          .Param(KzoParams::Condition::kMonitorChannel, L"Channel", KYV_I4, 1, int32_t{0})
                          .Build());
    CKzoItemInfo* conditionInfo = m_infos.back().get();
    CKzoModelDiagram& from = NewDiagram(L"ActionSpace");
    CKzoModelDiagram& to = NewDiagram(L"ActionSpace");
    std::vector<CTRefPtr<CKzoItemObject>> objects;
    const auto add = [&](CKzoModelDiagram& diagram, CKzoItemInfo* info, int32_t id) {
        objects.emplace_back(new CKzoItemObject);
        EXPECT_TRUE(objects.back()->CreateItem(id, info));
        diagram.GetBlockLayer().AppendChild(*objects.back());
        return objects.back().Get();
    };
    CKzoItemObject* theirLoop = add(from, loopInfo, 4);
    CKzoItemObject* source = add(from, conditionInfo, 5);
    CKzoItemObject* ownLoop = add(to, loopInfo, 4);
    CKzoItemObject* mirror = add(to, conditionInfo, 5);
    // Linked after both conditions stand in their diagrams, so that a mirrored change can find the
    // loop next to the mirror.
    source->SetRefItemObject(mirror);

    CKzoParam channel;
    // In contrast to the copying test, this is a separate copy of the parameter. It is changed and
    // then set through SetProperty, since a write into the stored value would send no notice and
    // mirror nothing.
    ASSERT_TRUE(source->GetItem()->GetOriginalProperty(KzoParams::Condition::kMonitorChannel, channel));
    channel.m_nStorageKind = KZO_PARAM_REFERENCE;
    channel.m_pRefItem = theirLoop->GetItem();
    channel.m_nRefParamID = KzoParams::Loop::kIndex;
    // A sender other than the file sender, whose changes are not mirrored.
    SSenderInfo sender{77, -1};
    ASSERT_TRUE(source->GetItem()->SetProperty(KzoParams::Condition::kMonitorChannel, channel, &sender));

    CKzoParam mirrored;
    ASSERT_TRUE(mirror->GetItem()->GetOriginalProperty(KzoParams::Condition::kMonitorChannel, mirrored));
    EXPECT_EQ(mirrored.m_nStorageKind, KZO_PARAM_REFERENCE);
    EXPECT_EQ(mirrored.m_pRefItem, ownLoop->GetItem());
    CKzoParam kept;
    // The source must still point at its own loop. Had the reference been redirected in the
    // source's parameter instead of in what the mirror receives, this is where it would show.
    ASSERT_TRUE(source->GetItem()->GetOriginalProperty(KzoParams::Condition::kMonitorChannel, kept));
    EXPECT_EQ(kept.m_pRefItem, theirLoop->GetItem());
    // The link is cut before the objects leave their diagrams, so removing them has no mirror to
    // reach.
    source->SetRefItemObject(nullptr);
    for (const auto& object : objects)
        object->GetParentNode()->RemoveChild(*object);
}

// A message's button pin that is no longer offered takes its wires with it, and the pins are
// laid out again without it.
TEST_F(ItemObjectModelTest, AMessagesDeselectedButtonPinLosesItsConnections)
{
    m_infos.push_back(DescriptorBuilder(kItemMessage, L"Message").GeneralProperties().OutPin(kTestPinOut2, L"Yes").Build());
    // The rule is attached to the pin's descriptor before the message is placed, so the item's pin
    // is made with it. The descriptor holds a plain pointer to a member of the fixture.
    m_infos.back()->GetOutPinInfo().front()->m_pValidationInfo = &m_rule;
    CKzoItemObject* message = PlaceNew<CKzoMessageItemObjectTool>(m_infos.back().get(), 100, 100);
    CKzoItemObject* sink = PlaceNew(m_sink.get(), 300, 100);
    ASSERT_TRUE(message && sink);
    ASSERT_NE(dynamic_cast<CKzoMessageItemObject*>(message), nullptr);
    CTRefPtr<CKzoConnectorObject> connector(new CKzoConnectorObject);
    // The same hand-made connection as in the connector test: notice to the diagram, ends of the
    // connector, then the layer.
    STMConnectNotify record;
    record.pOwner = m_pDiagram;
    record.pSourceBlock = message;
    record.pSourcePin = message->GetOutPin()[0].Get();
    record.pTargetBlock = sink;
    record.pTargetPin = sink->GetInPin()[0].Get();
    record.pConnector = connector.Get();
    ASSERT_EQ(m_pDiagram->OnNotify(NTModelNotify::kConnect, message, &record), 0u);
    connector->SetSource(message, record.pSourcePin);
    connector->SetTarget(sink, record.pTargetPin);
    m_pDiagram->GetConnectorLayer().AppendChild(*connector);
    CKzoPin* yes = message->GetItem()->GetOutputPins().front().get();
    ASSERT_TRUE(yes->IsConnected());

    // Selected again: nothing goes.
    SSenderInfo sender{77, -1};
    // Selecting the pin again is the counter-check: the wire must survive a notice that does not
    // deselect. Events are run first so that a delayed removal would have had its chance.
    yes->SetSelect(1, true, &sender);
    QCoreApplication::processEvents();
    EXPECT_TRUE(yes->IsConnected());
    yes->SetSelect(0, true, &sender);
    // The removal is carried out from the event loop, not inside SetSelect. Several rounds are run
    // because handling one event may queue another.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(yes->IsConnected());
    EXPECT_FALSE(sink->GetItem()->GetInputPins().front()->IsConnected());
    // The connector object itself is still held by the local reference, so an empty layer means
    // that it was taken out of the diagram.
    EXPECT_TRUE(Children<CKzoConnectorObject>(m_pDiagram->GetConnectorLayer()).empty());
}

TEST_F(ItemObjectModelTest, APinHandleDragsItsPinAndCannotBeDeleted)
{
    CKzoItemObject* block = PlaceNew(m_sink.get(), 100, 50);
    ASSERT_NE(block, nullptr);
    // The corner is set explicitly so that the pin positions expected below can be worked out from
    // a known origin.
    block->SetXY(100, 50);
    CTMBlockPin* pin = block->GetInPin()[0].Get();
    // The pin keeps its place from the first turn. That does not disturb the second, because the
    // drag sets the position from where the handle ends up.
    for (int side : {CKzoItemPinObject::kLeftSide, 1}) {
        SCOPED_TRACE(side);
        CTRefPtr<CKzoItemPinObject> handle(new CKzoItemPinObject);
        handle->SetPin(block, pin, side);
        handle->SetXY(90, 60);
        EXPECT_EQ(handle->CanRemove(), 0);
        EXPECT_EQ(handle->SetCursor(CTDObject::kHitBody), 1);
        EXPECT_EQ(m_input->GetCursor(), IDC_UPARROW);

        CTRefPtr<CKzoItemPinObjectTool> tool(new CKzoItemPinObjectTool);
        tool->SetObject(handle.Get());
        // The hit test is set by hand, so the press counts as one on the handle's body whatever
        // its coordinates.
        tool->SetHitTest(CTDObject::kHitBody);
        // A movement without a press before it is not taken as a drag and returns 0, so the handle
        // is still at (90, 60) when the press comes.
        EXPECT_EQ(tool->OnMouseMove(0, CTPointF(5, 5)), 0);   // no drag yet
        ASSERT_EQ(tool->OnLButtonDown(MK_LBUTTON, CTPointF(0, 0)), 1);
        EXPECT_EQ(tool->GetState(), CKzoItemPinObjectTool::kStateDragging);
        EXPECT_EQ(tool->OnMouseMove(MK_LBUTTON, CTPointF(10, 20)), 1);
        float x = 0;
        float y = 0;
        handle->GetXY(x, y);
        // The drag is relative: the mouse goes from (0, 0) to (10, 20) and the handle from (90,
        // 60) to (100, 80).
        EXPECT_EQ(CTPointF(x, y), CTPointF(100, 80));
        // Pin positions are relative to the block. The handle's y of 80 is 30 below the block's
        // 50, and the pin lies 5 further, at 35. In x the handle is level with the block's 100,
        // which gives 9 on the left side and 0 on the other.
        EXPECT_EQ(pin->GetPosition(), CTPointF(side == CKzoItemPinObject::kLeftSide ? 9.0f : 0.0f, 35.0f));
        EXPECT_EQ(tool->OnLButtonUp(0, CTPointF(10, 20)), 1);
        // The release ends the drag and brings the tool back to its idle state, ready for another
        // press.
        EXPECT_EQ(tool->GetState(), 0);
        tool->SetObject(nullptr);
    }
}

}  // namespace
}  // namespace container_test
}  // namespace App
