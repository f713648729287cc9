// Composites as palette entries: a diagram's file added to the palette with its descriptor,
// images and boundary pins, refused when it exists or holds the other space, renamed uniquely,
// renewed and removed with its files; the pin descriptors an edit's change record gives.
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QToolBox>
#include <QToolButton>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoItemPin.h"
#include "app/LItemProfile.h"
#include "app/MainForm.h"
#include "app/ModelEditorForm.h"
#include "app/ObjectChangeInfo.h"
#include "app/WorkBenchForm.h"
#include "app/tests/ContainerTestSupport.h"
#include "app/tests/support/RecordingEditorForm.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/NotifyCodes.h"
#include "kzo/model/PaletteItem.h"
#include "orvane/controls/FileDialogEx.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "platform/Files.h"
#include "platform/Guid.h"

namespace App {
namespace container_test {
namespace {

namespace fs = std::filesystem;


// Reads the whole file in binary mode, so its bytes come back unchanged. A file that cannot be
// opened gives an empty string, so a check that some text is absent means something only once the
// file is known to exist.
std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tests drive a palette registered under the workspace's default name and look at three things
// afterwards: the palette's groups and entries, the real files under the program folder, and what
// the recording editor form and the dialog recorder noted.
class CompositePaletteTest : public ContainerTest {
protected:
    // The base fixture goes first, since the scratch folder and the descriptors used below come
    // from it. The palette starts with empty groups, so whatever a test finds in them was put
    // there by that test.
    void SetUp() override
    {
        ContainerTest::SetUp();
        m_pProfile = MakePalette(CLWorkspaces::kDefaultPalette);
        for (CKzoItemInfo* info : {m_source.get(), m_sink.get(), m_state.get(), m_loop.get(), m_description.get()})
            m_pProfile->AddItemInfoToMap(info);
    }

    // A palette of the workspace with empty hardware and procedure groups.
    CLItemProfile* MakePalette(const wchar_t* pszName)
    {
        // The folder is made first because an output stream does not create missing directories.
        fs::create_directories(Scratch());
        const fs::path file = Scratch() / (std::wstring(pszName) + L"-fixture.xml");
        // The stream is a temporary, closed and flushed at the end of this statement, so
        // LoadPalette reads a complete file.
        std::ofstream(file) << kEmptyPalette;
        auto palette = std::make_unique<CLItemProfile>();
        EXPECT_EQ(palette->LoadPalette(file.wstring().c_str()), 1);
        // The plain pointer is taken before the move empties the unique_ptr. From then on the
        // workspace owns the palette, and the pointer is good for as long as the workspace keeps
        // it.
        CLItemProfile* made = palette.get();
        CLWorkspaces::Instance()->SetPaletteForTesting(pszName, std::move(palette));
        return made;
    }

    // A diagram of two sinks, the first's output feeding the second's input, and a source.
    CKzoModelDiagram& MakeModel(const std::wstring& strSpace, const std::wstring& strTitle)
    {
        // Each sink has one input and one output, the source one output. With the first sink wired
        // to the second, one input (the first sink's) and two outputs (the second sink's and the
        // source's) stay free; the pin counts expected by the tests come from this.
        CKzoModelDiagram& model = NewDiagram(strSpace);
        model.SetTitle(strTitle);
        std::vector<CKzoItemObject*> objects;
        for (CKzoItemInfo* info : {m_sink.get(), m_sink.get(), m_source.get()}) {
            CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
            EXPECT_TRUE(object->CreateItem(model.GetNextUID(), info));
            model.GetBlockLayer().AppendChild(*object);
            model.AddChildItem(object->GetItem());
            // The block's pins are read below when the connector is attached, so they are brought
            // up to date once the item exists.
            object->UpdatePinInfo();
            objects.push_back(object.Get());
        }
        // Drawn and in the model, so that the file keeps it.
        CTRefPtr<CKzoConnectorObject> connector(new CKzoConnectorObject);
        // The wire is recorded twice: the connector joins the drawn blocks' pins, and ConnectItem
        // joins the pins of the items behind them. Both must name the same pair, or the drawing
        // and the model disagree.
        connector->SetSource(objects[0], objects[0]->GetOutPin()[0].Get());
        connector->SetTarget(objects[1], objects[1]->GetInPin()[0].Get());
        model.GetConnectorLayer().AppendChild(*connector);
        EXPECT_EQ(CKzoItem::ConnectItem(objects[0]->GetItem(), objects[0]->GetItem()->GetOutputPins().front().get(),
                                        objects[1]->GetItem(), objects[1]->GetItem()->GetInputPins().front().get()),
                  0);
        return model;
    }

    // The model's composite file, written where the user keeps it; the program's copy removed.
    fs::path UserFile(CKzoModelDiagram& model)
    {
        // A fatal gtest assertion can stand only in a function returning void, so this helper uses
        // EXPECT and goes on after a failure.
        EXPECT_TRUE(CLItemProfile::CreateCompositeItemFileFromModel(model, true));
        const fs::path written = platform::FromStoredPath(model.GetFileName());
        const fs::path user = Scratch() / (model.GetTitle() + L".ihl");
        // Overwriting lets a test write a model of the same title again. The copy must come before
        // the removal, as the written file is its only source.
        fs::copy_file(written, user, fs::copy_options::overwrite_existing);
        // With the program's own copy gone, a file found later under CompositeFiles was put there
        // by the call being tested, not by this preparation.
        fs::remove(written);
        return user;
    }

    fs::path InProgram(const std::wstring& relative) const { return Module() / platform::FromStoredPath(relative); }

    CPaletteItemGroup* Group(EKzoItemType type, const std::wstring& group)
    {
        // Only kItemActionComposite leads to the procedure space; any other type is looked up in
        // the workbench's group. The result is null when the space or the named group does not
        // exist, so callers check it before use.
        CPaletteItemGroup* space = type == kItemActionComposite ? m_pProfile->GetProcedureSpaceGroup()
                                                                : m_pProfile->GetWorkbenchGroup();
        return space ? space->GetChildGroup(group) : nullptr;
    }

    std::vector<std::wstring> DialogTexts() const
    {
        // Each recorded dialog becomes one string of text and caption, with a last mark when the
        // exclamation icon was asked for, as in "The composite item Head already exists. | Lumo |
        // !". Comparing the whole list also catches a dialog too many or out of order.
        std::vector<std::wstring> texts;
        for (const auto& call : m_dialogs.Calls())
            texts.push_back(call.text + L" | " + call.caption + ((call.type & MB_ICONEXCLAMATION) ? L" | !" : L""));
        return texts;
    }

    // Not owned here: the palette belongs to CLWorkspaces, which received it in MakePalette.
    CLItemProfile* m_pProfile = nullptr;
    RecordingEditorForm m_editor;
    // Holds descriptors built inside a test until the fixture goes, and so longer than the test's
    // local items made from them.
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
};

TEST_F(CompositePaletteTest, AHardwareFileBecomesALumoCompositeWithItsImagesAndBoundaryPins)
{
    CKzoModelDiagram& model = MakeModel(L"HardwareSpace", L"Head");
    const fs::path user = UserFile(model);
    ASSERT_TRUE(m_pProfile->AddCompositeItemToPaletteGroup(user.wstring(), CKzoModelDiagram::kHardwareSpace, &m_editor));
    // The conditional keeps the message from indexing an empty list. The text is narrowed
    // character by character, which is enough for a failure message.
    EXPECT_TRUE(m_dialogs.Calls().empty()) << (DialogTexts().empty() ? "" : std::string(DialogTexts()[0].begin(), DialogTexts()[0].end()));

    CPaletteItemGroup* group = Group(kItemHWComposite, CLItemProfile::kLumoCompositeGroup);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetChildren().size(), 1u);
    auto* entry = static_cast<CPaletteItem*>(group->GetChildren().front().get());
    // The editor form is told of the very entry that the group now holds, and only once.
    EXPECT_EQ(m_editor.lumo, std::vector<CPaletteItem*>{entry});
    auto* info = dynamic_cast<CKzoCompItemInfo*>(entry->GetItemInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_eItemType, kItemHWComposite);
    EXPECT_EQ(info->m_strName, L"Composite_Item");
    EXPECT_EQ(info->m_strDisplayName, L"Head");
    EXPECT_FALSE(info->m_guidComposite == GUID{});
    // The descriptor must be found both by its composite key and type and, on the next line, as an
    // entry of its group, since other code reaches it either way.
    EXPECT_EQ(m_pProfile->GetCompositeItemInfoFromName(CLItemProfile::GetCompositeKey(*info).c_str(), kItemHWComposite),
              info);
    EXPECT_EQ(m_pProfile->GetPaletteItem(info, CLItemProfile::kLumoCompositeGroup), entry);
    // Unwired inputs (the first sink's) first, then every output (two sinks and the source).
    EXPECT_EQ(info->GetInPinInfo().size(), 1u);
    EXPECT_EQ(info->GetOutPinInfo().size(), 3u);
    // No item of this model sets a limit, so the composite reports -1, the same value an empty
    // diagram gives.
    EXPECT_EQ(info->m_nInstanceLimit, -1);
    ASSERT_NE(info->GetSmallImage(), nullptr);
    EXPECT_EQ(info->GetSmallImage()->Width(), 50);
    EXPECT_EQ(info->GetLargeImage()->Width(), 100);
    EXPECT_TRUE(fs::exists(InProgram(L"CompositeImages/Head_small.png")));
    EXPECT_TRUE(fs::exists(InProgram(L"CompositeImages/Head_large.png")));
    EXPECT_TRUE(fs::exists(InProgram(L"CompositeFiles/Head.ihl")));
    // The name in the palette's file shows that adding the composite also saved the palette, not
    // just the entry in memory.
    EXPECT_NE(FileText(InProgram(L"defaultpalette.xml")).find("Head"), std::string::npos);
    // A composite placed from the entry finds its copied file by the name the descriptor keeps.
    CTRefPtr<CKzoModelDiagram> inner =
        m_pProfile->CreateCompositeItemModel(info->m_strCompositeFileName, CKzoModelDiagram::kHardwareSpace, &m_editor);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->GetChildItemList().size(), 3u);
    EXPECT_EQ(inner->GetEditorForm(), &m_editor);
    inner->ResetContent();

    // The same file again is refused.
    EXPECT_FALSE(m_pProfile->AddCompositeItemToPaletteGroup(user.wstring(), CKzoModelDiagram::kHardwareSpace, &m_editor));
    // This is the full list of dialogs for the test: the first add raised none, so the refusal
    // accounts for the single entry. The group keeps its one child.
    EXPECT_EQ(DialogTexts(), std::vector<std::wstring>{L"The composite item Head already exists. | Lumo | !"});
    EXPECT_EQ(group->GetChildren().size(), 1u);
}

TEST_F(CompositePaletteTest, AFileOfTheOtherSpaceIsRefusedAndLeavesNoCopy)
{
    CKzoModelDiagram& workbench = MakeModel(L"HardwareSpace", L"Bench");
    const fs::path benchFile = UserFile(workbench);
    CKzoModelDiagram& procedure = MakeModel(L"ActionSpace", L"Steps");
    const fs::path stepsFile = UserFile(procedure);

    // Each file is offered to the space it does not belong to, so both directions of the refusal
    // are covered, each with its own message.
    EXPECT_FALSE(m_pProfile->AddCompositeItemToPaletteGroup(benchFile.wstring(), CKzoModelDiagram::kProcedureSpace,
                                                            &m_editor));
    EXPECT_FALSE(m_pProfile->AddCompositeItemToPaletteGroup(stepsFile.wstring(), CKzoModelDiagram::kHardwareSpace,
                                                            &m_editor));
    EXPECT_EQ(DialogTexts(), (std::vector<std::wstring>{
                                 L"Cannot add WorkBench IHL as composite item in Procedure Space | Lumo | !",
                                 L"Cannot add Procedure Space IHL as composite item in WorkBench | Lumo | !"}));
    EXPECT_FALSE(fs::exists(InProgram(L"CompositeFiles/Bench.ihl")));
    EXPECT_FALSE(fs::exists(InProgram(L"CompositeFiles/Steps.ihl")));
    // A refusal must not reach the editor form either, or it would show an entry that the palette
    // lacks.
    EXPECT_TRUE(m_editor.lumo.empty());

    // Accepted as what it is, a procedure composite lands in the procedure space's group.
    ASSERT_TRUE(m_pProfile->AddCompositeItemToPaletteGroup(stepsFile.wstring(), CKzoModelDiagram::kProcedureSpace,
                                                           &m_editor));
    CPaletteItemGroup* group = Group(kItemActionComposite, CLItemProfile::kLumoCompositeGroup);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetChildren().size(), 1u);
    CKzoItemInfo* info = static_cast<CPaletteItem*>(group->GetChildren().front().get())->GetItemInfo();
    EXPECT_EQ(info->m_eItemType, kItemActionComposite);
    // Every input, and only the outputs that are not wired (the second sink's and the source's).
    EXPECT_EQ(info->GetInPinInfo().size(), 2u);
    EXPECT_EQ(info->GetOutPinInfo().size(), 2u);
}

TEST_F(CompositePaletteTest, InAnotherPaletteACompositeIsAMicroscopeConfigurator)
{
    CLItemProfile* microscope = MakePalette(CLWorkspaces::kMicroscopeConfPalette);
    CKzoModelDiagram& model = MakeModel(L"HardwareSpace", L"Scanner");
    // In a palette other than the default one the requested type has no influence: both requests
    // give the same configurator type and name.
    for (EKzoItemType asked : {kItemHWComposite, kItemActionComposite}) {
        std::unique_ptr<CPaletteItem> entry = microscope->CreateCompositePaletteItem(model, asked, true);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->GetItemInfo()->m_eItemType, kItemMicroscopeConfigurator);
        EXPECT_EQ(entry->GetItemInfo()->m_strName, L"Microscope_Configurator");
    }
    // The default palette honours the requested type. With false as the last argument the entry's
    // composite GUID stays null.
    std::unique_ptr<CPaletteItem> entry = m_pProfile->CreateCompositePaletteItem(model, kItemHWComposite, false);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetItemInfo()->m_eItemType, kItemHWComposite);
    EXPECT_TRUE(static_cast<CKzoCompItemInfo*>(entry->GetItemInfo())->m_guidComposite == GUID{});

    // A name that would leave its folder makes no entry.
    model.SetTitle(L"../Scanner");
    EXPECT_FALSE(m_pProfile->CreateCompositePaletteItem(model, kItemHWComposite, true));
}

TEST_F(CompositePaletteTest, RemovingACompositeDeletesItsFileAndImagesWhateverTheirCase)
{
    CKzoModelDiagram& model = MakeModel(L"HardwareSpace", L"Head");
    ASSERT_TRUE(m_pProfile->AddCompositeItemToPaletteGroup(UserFile(model).wstring(), CKzoModelDiagram::kHardwareSpace,
                                                           &m_editor));
    CPaletteItemGroup* group = Group(kItemHWComposite, CLItemProfile::kLumoCompositeGroup);
    ASSERT_NE(group, nullptr);
    auto* entry = static_cast<CPaletteItem*>(group->GetChildren().front().get());
    CKzoItemInfo* info = entry->GetItemInfo();
    // The key is copied while the descriptor is certainly alive, because the removal may take the
    // descriptor away together with its entry.
    const std::wstring key = CLItemProfile::GetCompositeKey(*info);
    // Older palettes named the images by the composite with capitals; a stranger file stays.
    std::ofstream(InProgram(L"CompositeImages/HEAD_Small.PNG")) << "x";
    std::ofstream(InProgram(L"CompositeImages/Head_Large.png")) << "x";
    // This name begins with "Head" too, so matching by prefix alone would delete it; the part
    // before "_small" has to be the whole composite name.
    std::ofstream(InProgram(L"CompositeImages/Headless_small.png")) << "x";
    // With the saved palette deleted, finding the file again below proves that the removal itself
    // wrote it.
    fs::remove(InProgram(L"defaultpalette.xml"));

    m_pProfile->RemoveCompositeItem(entry, CLItemProfile::kLumoCompositeGroup);
    EXPECT_TRUE(group->GetChildren().empty());
    EXPECT_EQ(m_pProfile->GetCompositeItemInfoFromName(key.c_str(), kItemHWComposite), nullptr);
    EXPECT_FALSE(fs::exists(InProgram(L"CompositeFiles/Head.ihl")));
    for (const wchar_t* image : {L"Head_small.png", L"Head_large.png", L"HEAD_Small.PNG", L"Head_Large.png"})
        EXPECT_FALSE(fs::exists(InProgram(std::wstring(L"CompositeImages/") + image))) << fs::path(image);
    EXPECT_TRUE(fs::exists(InProgram(L"CompositeImages/Headless_small.png")));
    // Existence is asserted before the search, since FileText gives an empty string for a missing
    // file and the check for "Head" would then pass without meaning.
    ASSERT_TRUE(fs::exists(InProgram(L"defaultpalette.xml")));
    EXPECT_EQ(FileText(InProgram(L"defaultpalette.xml")).find("Head"), std::string::npos);
}

TEST_F(CompositePaletteTest, AnExperimentsCompositeStillListedKeepsItsFiles)
{
    CKzoModelDiagram& model = MakeModel(L"HardwareSpace", L"Imported");
    // Passing false writes the file to the "Ihl" subfolder, where the path checked below expects
    // it.
    ASSERT_TRUE(CLItemProfile::CreateCompositeItemFileFromModel(model, false));
    std::unique_ptr<CPaletteItem> first = m_pProfile->CreateCompositePaletteItem(model, kItemHWComposite, true);
    ASSERT_TRUE(first);
    auto* info = static_cast<CKzoCompItemInfo*>(first->GetItemInfo());
    info->m_strCaption = CLItemProfile::kIHLCompositeGroup;
    // The second entry is built on the same descriptor as the first, so the palette lists one
    // composite twice. This is the condition under which its files have to stay.
    auto second = std::make_unique<CPaletteItem>(info);
    // The palette takes over the entry and returns a plain pointer to the one it keeps, which is
    // needed later to name the entry to remove.
    CPaletteItem* firstEntry = m_pProfile->UpdatePaletteGroup(std::move(first), CLItemProfile::kIHLCompositeGroup, false);
    CPaletteItem* secondEntry = m_pProfile->UpdatePaletteGroup(std::move(second), CLItemProfile::kIHLCompositeGroup, false);
    ASSERT_TRUE(firstEntry && secondEntry);
    const fs::path file = InProgram(L"CompositeFiles/Ihl/Imported.ihl");
    ASSERT_TRUE(fs::exists(file));
    // Placed, an experiment's composite is looked for under "Ihl".
    CTRefPtr<CKzoModelDiagram> inner =
        m_pProfile->CreateCompositeItemModel(L"Ihl\\Imported", CKzoModelDiagram::kHardwareSpace, nullptr);
    ASSERT_TRUE(inner);
    inner->ResetContent();

    // One of two entries goes. The other still lists the composite, so its file and images remain.
    m_pProfile->RemoveCompositeItem(firstEntry, CLItemProfile::kIHLCompositeGroup);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(InProgram(L"CompositeImages/Imported_small.png")));
    // What the main form does when the last instance of the type went.
    EXPECT_TRUE(m_pProfile->RemoveIHLCompositeItem(info));
    // The first call took the composite out, so a second one finds nothing to remove and answers
    // false.
    EXPECT_FALSE(m_pProfile->RemoveIHLCompositeItem(info));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(InProgram(L"CompositeImages/Imported_small.png")));
}

TEST_F(CompositePaletteTest, NamesKeysAndInstanceLimits)
{
    CKzoModelDiagram& model = MakeModel(L"HardwareSpace", L"Name");
    std::unique_ptr<CPaletteItem> entry = m_pProfile->CreateCompositePaletteItem(model, kItemHWComposite, true);
    ASSERT_TRUE(entry);
    CKzoItemInfo& info = *entry->GetItemInfo();
    // The group is still empty, yet the answer is "Name1" and not "Name": a number is appended in
    // any case, counting from 1.
    EXPECT_EQ(m_pProfile->GetUniqueCompName(info, CLItemProfile::kLumoCompositeGroup), L"Name1");
    // The palette now owns the entry, and the info reference taken before the move is used again
    // below.
    m_pProfile->UpdatePaletteGroup(std::move(entry), CLItemProfile::kLumoCompositeGroup, false);
    CKzoModelDiagram& other = MakeModel(L"HardwareSpace", L"Name1");
    m_pProfile->UpdatePaletteGroup(m_pProfile->CreateCompositePaletteItem(other, kItemHWComposite, true),
                                   CLItemProfile::kLumoCompositeGroup, false);
    EXPECT_TRUE(m_pProfile->IsItemPresent(L"Name1", CLItemProfile::kLumoCompositeGroup, kItemHWComposite));
    // The same name in the same named group is not found under the other type, because the type
    // chooses the space that is searched.
    EXPECT_FALSE(m_pProfile->IsItemPresent(L"Name1", CLItemProfile::kLumoCompositeGroup, kItemActionComposite));
    // "Name1" is taken by now, so the count moves on to the next free number.
    EXPECT_EQ(m_pProfile->GetUniqueCompName(info, CLItemProfile::kLumoCompositeGroup), L"Name2");

    // Each space and the slash give a dash and the plus gives nothing, so " + " becomes two
    // dashes. The braces are kept.
    EXPECT_EQ(CItemProfile::ReplaceSpecialChars(L"{AB + CD/E F}"), L"{AB--CD-E-F}");

    CKzoModelDiagram& limited = NewDiagram(L"HardwareSpace");
    EXPECT_EQ(CLItemProfile::GetCompositeInstanceCount(limited), -1);
    std::vector<CTRefPtr<CKzoItemObject>> objects;
    for (int32_t limit : {0, 5, 3}) {
        // The limit belongs to the descriptor, not to the item, so each item needs a descriptor of
        // its own to have a different one.
        m_infos.push_back(DescriptorBuilder(kSinkKind, L"Limited").Build());
        objects.emplace_back(new CKzoItemObject);
        ASSERT_TRUE(objects.back()->CreateItem(limited.GetNextUID(), m_infos.back().get()));
        m_infos.back()->m_nInstanceLimit = limit;
        limited.AddChildItem(objects.back()->GetItem());
    }
    // The composite takes the smallest limit among its items, with 0 not counting as one: of 0, 5
    // and 3 the result is 3.
    EXPECT_EQ(CLItemProfile::GetCompositeInstanceCount(limited), 3);
    // The objects are locals that go at the end of the test, so their items are taken out of the
    // diagram first.
    for (const auto& object : objects)
        limited.RemoveChildItem(object->GetItem());
}

TEST_F(CompositePaletteTest, AChangeRecordDecidesWhichPinDescriptorsGoAndWhichJoin)
{
    for (EKzoItemType type : {kItemActionComposite, kItemHWComposite}) {
        SCOPED_TRACE(type);
        // The composite's own pins, shown by a block whose pins stand on the same descriptors.
        CClassRefPtr<CKzoItemInfo> shown = DescriptorBuilder(kSinkKind, L"Shown")
                                               .InPin(kTestPinIn1, L"Kept in")
                                               .InPin(kTestPinIn3, L"Removed in")
                                               .OutPin(kTestPinOut2, L"Kept out")
                                               .OutPin(kTestPinOut4, L"Wired out")
                                               .Build();
        // The block supplies real pins for the change record to name. Pins are listed in the order
        // their descriptors were added, so index 1 is "Removed in" among the inputs and "Wired
        // out" among the outputs.
        CTRefPtr<CKzoItemObject> block(new CKzoItemObject);
        ASSERT_TRUE(block->CreateItem(1, shown.get()));
        block->UpdatePinInfo();
        CClassRefPtr<CKzoItemInfo> old(new CKzoCompItemInfo);
        // Copying the lists gives the old composite the same pin descriptors as the block, which
        // lets a removed pin be traced to the descriptor that has to go.
        old->GetInPinInfo() = shown->GetInPinInfo();
        old->GetOutPinInfo() = shown->GetOutPinInfo();
        // The owner's descriptor carries the type of this round. It is what separates the
        // procedure rules from the hardware rules below, as the rest of the setup is the same in
        // both rounds.
        CClassRefPtr<CKzoItemInfo> ownerInfo = DescriptorBuilder(new CKzoCompItemInfo, type, L"Composite_Item").Build();
        CTRefPtr<CKzoCompositeItemObject> owner(new CKzoCompositeItemObject);
        // The qualified name runs the base class's CreateItem on the composite and passes over any
        // override.
        ASSERT_TRUE(owner->CKzoItemObject::CreateItem(2, ownerInfo.get()));

        SCompItemObjectChangeInfo change;
        change.pOwner = owner.Get();
        // Removed inputs are filed under a number with the pin as the value, while removed outputs
        // are filed under the pin itself with its block as the value.
        change.mapRemovedInputContPins[7] = CTRefPtr<CTMBlockPin>(block->GetInPin()[1].Get());
        change.mapOutputPinsToRemove[block->GetOutPin()[1].Get()] = block;
        // Items 5 and 3 added; 3's output feeds 5's input. Item 9's output may not be exposed.
        CClassRefPtr<CKzoItemInfo> odd = DescriptorBuilder(kSourceKind, L"Odd").OutPin(kTestPinOut6, L"Odd out").Build();
        std::vector<CTRefPtr<CKzoItemObject>> added;
        for (const auto& [id, info] :
             std::vector<std::pair<int32_t, CKzoItemInfo*>>{{5, m_sink.get()}, {3, m_sink.get()}, {9, odd.get()}}) {
            added.emplace_back(new CKzoItemObject);
            ASSERT_TRUE(added.back()->CreateItem(id, info));
            change.mapAddedItems[id] = added.back();
        }
        // The vector keeps the order of insertion, 5, 3, 9, so index 1 is item 3 and index 0 is
        // item 5.
        CKzoItem* three = added[1]->GetItem();
        CKzoItem* five = added[0]->GetItem();
        ASSERT_EQ(CKzoItem::ConnectItem(three, three->GetOutputPins().front().get(), five,
                                        five->GetInputPins().front().get()),
                  0);

        // Vectors compare element by element, so checking the names also checks the order: kept
        // pins first, then the ones that joined.
        const auto names = [](CKzoPinInfoList& list) {
            std::vector<std::wstring> texts;
            for (const auto& pin : list)
                texts.push_back(pin->m_strName);
            return texts;
        };
        CClassRefPtr<CKzoItemInfo> made(new CKzoCompItemInfo);
        // The diagram is an "ActionSpace" in both rounds, so the differing results do not come
        // from its space.
        CKzoModelDiagram& model = NewDiagram(L"ActionSpace");
        CLItemProfile::CreateCompositeItemPinInfo(*made, model, *old, change);
        if (type == kItemActionComposite) {
            // A procedure composite: every input of the added items, their unwired outputs.
            EXPECT_EQ(names(made->GetInPinInfo()), (std::vector<std::wstring>{L"Kept in", L"In", L"In"}));
            EXPECT_EQ(names(made->GetOutPinInfo()), (std::vector<std::wstring>{L"Kept out", L"Out", L"Odd out"}));
            // Items 3 and 5 bring one input each, wired or not, which makes 2. Item 3's output
            // feeds item 5 and stays inside, leaving item 5's and item 9's, again 2.
            EXPECT_EQ(change.nInputsAdded, 2);
            EXPECT_EQ(change.nOutputsAdded, 2);
        } else {
            // A hardware composite: their unwired inputs, every output.
            EXPECT_EQ(names(made->GetInPinInfo()), (std::vector<std::wstring>{L"Kept in", L"In"}));
            EXPECT_EQ(names(made->GetOutPinInfo()),
                      (std::vector<std::wstring>{L"Kept out", L"Out", L"Out", L"Odd out"}));
            // Item 5's input is fed by item 3, so only item 3's joins, which makes 1. All three
            // added items show their outputs, the wired one included, which makes 3.
            EXPECT_EQ(change.nInputsAdded, 1);
            EXPECT_EQ(change.nOutputsAdded, 3);
        }

        // Nested in another composite, a procedure composite adds no inputs of its items; only
        // outputs the parent may show join.
        CClassRefPtr<CKzoItemInfo> nested(new CKzoCompItemInfo);
        int32_t nInputs = 0;
        int32_t nOutputs = 0;
        // Starting from an empty descriptor and zero counts, the counts must match the list sizes.
        // Item 9's output is left out here: a procedure composite gets only item 5's output, a
        // hardware one item 3's input and the outputs of items 3 and 5.
        CLItemProfile::AddNewPinInfoFromChildComposite(*nested, change, true, nInputs, nOutputs);
        EXPECT_EQ(nInputs, type == kItemActionComposite ? 0 : 1);
        EXPECT_EQ(nOutputs, type == kItemActionComposite ? 1 : 2);
        EXPECT_EQ(static_cast<size_t>(nInputs), nested->GetInPinInfo().size());
        EXPECT_EQ(static_cast<size_t>(nOutputs), nested->GetOutPinInfo().size());

        // The old descriptor itself updated by the record.
        CLItemProfile::UpdateCompositeItemPinInfo(*old, model, change);
        EXPECT_EQ(names(old->GetInPinInfo()), names(made->GetInPinInfo()));
        EXPECT_EQ(names(old->GetOutPinInfo()), names(made->GetOutPinInfo()));
        // Items 3 and 5 belong to this round alone, so their link is undone before the objects
        // holding them go.
        CKzoItem::RemoveConnection(three, three->GetOutputPins().front().get(), five, five->GetInputPins().front().get());
    }
}

TEST_F(CompositePaletteTest, RenewingACompositeReportsItsDescriptorAndKeepsAnExperimentsPaletteUnwritten)
{
    FakeUINotify ui;
    KzoInterface::GetInstance()->RegisterUINotifier(&ui);
    CKzoModelDiagram& model = MakeModel(L"HardwareSpace", L"Head");
    std::unique_ptr<CPaletteItem> entry = m_pProfile->CreateCompositePaletteItem(model, kItemHWComposite, true);
    ASSERT_TRUE(entry);
    auto* info = static_cast<CKzoCompItemInfo*>(entry->GetItemInfo());
    // The palette owns the entry from here on, and the info pointer taken before the move stays in
    // use.
    m_pProfile->UpdatePaletteGroup(std::move(entry), CLItemProfile::kIHLCompositeGroup, false);
    // The caption decides where the renewed composite is written: the IHL group's name leads to
    // "CompositeFiles/Ihl" and leaves the palette's file alone, while the Lumo group's name leads
    // to "CompositeFiles" and saves the palette.
    info->m_strCaption = CLItemProfile::kIHLCompositeGroup;
    // Removed beforehand, so that the presence or absence of the file after each renewal tells
    // whether that call wrote it.
    fs::remove(InProgram(L"defaultpalette.xml"));

    ASSERT_TRUE(m_pProfile->UpdateCompositeItemInfo(model, *info));
    // The first record is read only after the wait has seen it arrive.
    ASSERT_TRUE(ui.WaitForCount(1));
    EXPECT_EQ(ui.Records()[0].nCode, KZO_NOTIFY_INSTANCE_LIMIT);
    // The payload is an address held as an integer, so both sides must use the same pointer type.
    // The cast to the base class comes first because a base pointer need not have the same value
    // as the derived one.
    EXPECT_EQ(ui.Records()[0].payload, reinterpret_cast<uintptr_t>(static_cast<CKzoItemInfo*>(info)));
    EXPECT_TRUE(fs::exists(InProgram(L"CompositeFiles/Ihl/Head.ihl")));
    EXPECT_FALSE(fs::exists(InProgram(L"defaultpalette.xml")));

    info->m_strCaption = CLItemProfile::kLumoCompositeGroup;
    ASSERT_TRUE(m_pProfile->UpdateCompositeItemInfo(model, *info));
    EXPECT_TRUE(fs::exists(InProgram(L"CompositeFiles/Head.ihl")));
    EXPECT_TRUE(fs::exists(InProgram(L"defaultpalette.xml")));
    // The notifier is a local of this test, so the interface must let go of it before it is
    // destroyed.
    KzoInterface::GetInstance()->RegisterUINotifier(nullptr);
}

// The palette's menus of a running workbench form: the group's "Add Composite Item" takes a
// chosen file into the group and shows its link; the link's "Remove Composite Item" takes it out
// of the palette, the form and the program folder.
TEST_F(CompositePaletteTest, TheWorkbenchsPaletteMenusAddAndRemoveAComposite)
{
    CKzoModelDiagram& model = MakeModel(L"HardwareSpace", L"Head");
    const fs::path user = UserFile(model);
    // The group has to exist before the form loads its palette bar, as the bar's page for it is
    // looked up below.
    ASSERT_NE(m_pProfile->CreatePaletteItemGroup(CLItemProfile::kLumoCompositeGroup), nullptr);
    struct SWorkbench : WorkBenchForm {
        CPaletteItemGroup* pGroup = nullptr;
        // The form asks this method for the groups to show, so the override makes it use the
        // test's palette. pGroup must be set before LoadItemPaletteBar.
        CPaletteItemGroup* GetModelPaletteGroup() const override { return pGroup; }
    };
    SWorkbench form;
    form.pGroup = m_pProfile->GetWorkbenchGroup();
    ASSERT_TRUE(form.CreateEditorWindow());
    form.LoadItemPaletteBar();
    // Finds an action by its full text and returns null when the menu has none, so each result is
    // checked before use.
    const auto actionOf = [](QMenu& menu, const QString& text) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    int nGroup = -1;
    for (int i = 0; i < form.PaletteBar()->count(); ++i)
        if (form.PaletteBar()->itemText(i) == QStringLiteral("Lumo Composite"))
            nGroup = i;
    ASSERT_GE(nGroup, 0);
    QMenu* groupMenu = form.OnCompositePaletteGroupRClick(nGroup, QPoint(10, 10));
    ASSERT_NE(groupMenu, nullptr);
    QAction* add = actionOf(*groupMenu, QStringLiteral("Add Composite Item"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isEnabled());
    // The hook and the answer are set before the action is triggered, because the handler runs
    // inside trigger() and opens its dialog there. Dialogs that are not file dialogs fail the cast
    // and are left as they are.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* open = dynamic_cast<CFileDialogEx*>(&dialog))
            open->selectFile(QString::fromStdWString(user.wstring()));
    });
    m_dialogs.Answer(IDOK);
    add->trigger();
    groupMenu->close();
    CPaletteItemGroup* group = Group(kItemHWComposite, CLItemProfile::kLumoCompositeGroup);
    ASSERT_EQ(group->GetChildren().size(), 1u);
    CKzoItemInfo* info = static_cast<CPaletteItem*>(group->GetChildren().front().get())->GetItemInfo();
    // The link is looked up by descriptor, so it proves that the form shows the entry the palette
    // has just received.
    QToolButton* link = form.PaletteLink(info);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("Head"));
    const fs::path file = InProgram(L"CompositeFiles/Head.ihl");
    EXPECT_TRUE(fs::exists(file));

    QMenu* linkMenu = form.OnPaletteItemRClick(link, QPoint(10, 10));
    ASSERT_NE(linkMenu, nullptr);
    QAction* remove = actionOf(*linkMenu, QStringLiteral("Remove Composite Item"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isEnabled());
    // A reference of its own keeps the descriptor alive through the removal, since its pointer is
    // used afterwards to ask the form for the link.
    const CClassRefPtr<CKzoItemInfo> keep(info);
    remove->trigger();
    linkMenu->close();
    EXPECT_TRUE(group->GetChildren().empty());
    EXPECT_EQ(form.PaletteLink(info), nullptr);
    EXPECT_FALSE(fs::exists(file));
    // Qt carries out deleteLater only when the event is processed, and no event loop runs here, so
    // pending widget deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// An experiment's composite that the palette does not know becomes an "IHL Composite" type of
// its own, its file under "CompositeFiles/Ihl", while the main form reads the experiment file.
TEST_F(CompositePaletteTest, AnExperimentsCompositeMissingFromThePaletteBecomesAnIHLComposite)
{
    // Held by pointer so that the form can be destroyed at a chosen point, before the last
    // deferred deletions are delivered.
    auto pMain = std::make_unique<MainForm>();
    MainForm& main = *pMain;
    // The probe always answers with a point, so the test does not depend on the machine's regional
    // settings.
    main.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    main.InitialUpdate();
    const fs::path file = Scratch() / "Composite.ihl";
    // The workbench "Bench" holds one item, "Stage", which carries a complete nested configuration
    // with a single sink. The GUID on that item, not the one on the outer file, is the composite's
    // and is checked below.
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<ConfigurationVector Version=\"2.12\" BuildVersion=\"1.0\""
                           " guid=\"{99999999-8888-4777-8666-555555555556}\">"
                           "<HardwareSpace ModelName=\"Bench\"><Items>"
                           "<Item Name=\"Stage\" TypeID=\"8563\" Id=\"1\" X=\"10\" Y=\"10\""
                           " guid=\"{12345678-1234-4234-8234-123456789ABC}\">"
                           "<ConfigurationVector Version=\"2.12\"><HardwareSpace ModelName=\"Stage\"><Items>"
                           "<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"1\" X=\"10\" Y=\"10\"/>"
                           "</Items></HardwareSpace></ConfigurationVector>"
                           "</Item></Items></HardwareSpace></ConfigurationVector>";
    ASSERT_TRUE(main.OpenIhlFile(file.wstring(), TRUE, FALSE, TRUE)) << DialogTexts().size();
    EXPECT_FALSE(main.IsLoadingIHLFile());
    CKzoModelDiagram* workbench = main.GetWorkbenchModel();
    ASSERT_NE(workbench, nullptr);
    const auto composites = Children<CKzoCompositeItemObject>(workbench->GetBlockLayer());
    ASSERT_EQ(composites.size(), 1u);
    CKzoCompItemInfo* const info = composites[0]->GetCompItemInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_strCaption, L"IHL Composite");
    EXPECT_EQ(platform::GuidToString(info->m_guidComposite), L"{12345678-1234-4234-8234-123456789ABC}");
    // The new type has to be in the default palette's IHL group as well, not only on the block in
    // the diagram.
    EXPECT_NE(m_pProfile->GetPaletteItem(info, CLItemProfile::kIHLCompositeGroup), nullptr);
    EXPECT_TRUE(fs::exists(InProgram(L"CompositeFiles/Ihl/Stage.ihl")));
    ASSERT_NE(composites[0]->GetInnerDiagram(), nullptr);
    // The one sink of the nested configuration is the one block expected inside the composite.
    EXPECT_EQ(Children(composites[0]->GetInnerDiagram()->GetBlockLayer()).size(), 1u);
    EXPECT_TRUE(DialogTexts().empty());
    // The workbench is emptied while the main form still exists, then the form goes, and last the
    // deletions that both have posted are carried out.
    workbench->ResetContent();
    pMain.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace container_test
}  // namespace App
