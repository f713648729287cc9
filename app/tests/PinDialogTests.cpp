// The palette's pin dialogs of the editor forms: a composite entry's pin configuration reaching
// every placed instance, the pin-position dialog moving the placed objects' pins, the placed
// composites taking an assigned image's size.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBox>
#include <QToolButton>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoCompositeItemPinConfigForm.h"
#include "app/KzoCompositeItemPinConfigPage.h"
#include "app/KzoItemPin.h"
#include "app/KzoItemPinObject.h"
#include "app/KzoItemPinPosCustomizeForm.h"
#include "app/KzoModelEditorWnd.h"
#include "app/LItemProfile.h"
#include "app/WorkBenchForm.h"
#include "app/tests/ContainerTestSupport.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/PaletteItem.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Files.h"
#include "platform/Guid.h"

namespace App {
namespace container_test {
namespace {

namespace fs = std::filesystem;

// Both spaces are there but hold no entries, so the palette contains only what a test adds.
const char kEmptyPinPalette[] = "<Workspace Version=\"2.12\"><Workbench Name=\"Hardware\"/>"
                             "<ProcedureSpace Name=\"Procedures\"/></Workspace>";

// The main form's pin events reach the test's editor forms, as the real form sends them to its
// workbench and procedure spaces.
class PinMainForm : public CompositeMainForm {
public:
    void OnItemPinConfigChanged(CKzoItemInfo* pInfo, CKzoItemObject* pObject, bool bShowHideOnly) override
    {
        for (KzoModelEditorForm* pForm : forms)
            pForm->OnItemPinConfigChanged(pInfo, pObject, bShowHideOnly);
    }
    // A composite's change is passed on as a full pin change, with the show-or-hide-only flag off.
    void OnCompositeItemPinConfigChanged(CKzoItemInfo* pInfo, CKzoItemObject* pObject) override
    {
        OnItemPinConfigChanged(pInfo, pObject, false);
    }
    void OnItemPinPosChanged(CKzoItemInfo* pInfo, CKzoItemObject* pPreview) override
    {
        for (KzoModelEditorForm* pForm : forms)
            pForm->OnItemPinPosChanged(pInfo, pPreview);
    }
    // Resets are counted, not carried out, so that a test can check that a dialog asked for
    // exactly one.
    void ResetWorkBenchModel() override { ++nResets; }
    CKzoModelDiagram* GetEditedCompositeModel() const override { return pEditedComposite; }

    // Not owned: the fixture's unique_ptr holds the form.
    std::vector<KzoModelEditorForm*> forms;
    CKzoModelDiagram* pEditedComposite = nullptr;
    int nResets = 0;
};

// The palette group is a plain field, so a test can put its own group in place of the profile's.
// The bar follows only after another LoadItemPaletteBar().
struct SWorkbench : WorkBenchForm {
    CPaletteItemGroup* pGroup = nullptr;
    CPaletteItemGroup* GetModelPaletteGroup() const override { return pGroup; }
};

class PinDialogTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        fs::create_directories(Scratch());
        const fs::path file = Scratch() / "palette-fixture.xml";
        std::ofstream(file) << kEmptyPinPalette;
        auto palette = std::make_unique<CLItemProfile>();
        ASSERT_EQ(palette->LoadPalette(file.wstring().c_str()), 1);
        // Taken before the move below: the workspaces then own the palette, and this pointer is
        // good only as long as they keep it.
        m_pProfile = palette.get();
        CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(palette));
        // The palette file names no items, so the two descriptors of the base fixture are entered
        // into its map by hand.
        for (CKzoItemInfo* info : {m_source.get(), m_sink.get()})
            m_pProfile->AddItemInfoToMap(info);
        SetMainFormCallbacks(&m_main);
        m_pForm = std::make_unique<SWorkbench>();
        m_pForm->pGroup = m_pProfile->GetWorkbenchGroup();
        ASSERT_TRUE(m_pForm->CreateEditorWindow());
        // From here on, pin events sent to the main form arrive at this workbench.
        m_main.forms = {m_pForm.get()};
    }
    void TearDown() override
    {
        // TearDown() also runs after a failed ASSERT_ in SetUp(), when there may be no form yet.
        // The diagram is emptied while its form still exists.
        if (m_pForm && m_pForm->GetModelDiagram())
            m_pForm->GetModelDiagram()->ResetContent();
        m_pForm.reset();
        // Widgets given to deleteLater() wait for an event loop, which does not run here. Sending
        // the deferred deletes by hand, for all objects, destroys them before the base fixture is
        // taken down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ContainerTest::TearDown();
    }

    // The hardware composite "Head" of two sinks (the first feeding the second) and a source,
    // as a "Lumo Composite" entry of the palette: one input and three outputs.
    CKzoItemInfo* MakeHeadComposite()
    {
        CKzoModelDiagram& model = NewDiagram(L"HardwareSpace");
        model.SetTitle(L"Head");
        std::vector<CKzoItemObject*> objects;
        // The position comes from the number of objects placed so far: 0, 10 and 20.
        for (CKzoItemInfo* info : {m_sink.get(), m_sink.get(), m_source.get()})
            objects.push_back(&Place(model, info, 10.0f * static_cast<float>(objects.size())));
        // This feeds the second sink's input from inside, so only the first sink's input is left
        // as an input of the composite.
        Connect(model, *objects[0], *objects[1]);
        EXPECT_TRUE(CLItemProfile::CreateCompositeItemFileFromModel(model, true));
        const fs::path written = platform::FromStoredPath(model.GetFileName());
        const fs::path user = Scratch() / L"Head.ihl";
        // Copying and removing moves the file even between file systems, where a rename would
        // fail. With the written file gone, the palette entry can only come from the copy in the
        // scratch folder.
        fs::copy_file(written, user, fs::copy_options::overwrite_existing);
        fs::remove(written);
        EXPECT_TRUE(m_pProfile->AddCompositeItemToPaletteGroup(user.wstring(), CKzoModelDiagram::kHardwareSpace, m_pForm.get()));
        CPaletteItemGroup* group = m_pProfile->GetWorkbenchGroup()->GetChildGroup(CLItemProfile::kLumoCompositeGroup);
        EXPECT_NE(group, nullptr);
        // ASSERT_ needs a function returning void, so this helper records the failure and returns
        // null; callers must check for it.
        if (group == nullptr || group->GetChildren().empty())
            return nullptr;
        // The palette began empty, so the first child is the entry just added. The cast relies on
        // the group holding entries and no subgroups.
        return static_cast<CPaletteItem*>(group->GetChildren().front().get())->GetItemInfo();
    }

    // Puts the drawn object into the block layer and its item into the model; tests look at both
    // sides. The returned reference outlives the local pointer because the layer keeps the object,
    // so it ends when the diagram's content is reset.
    CKzoItemObject& Place(CKzoModelDiagram& model, CKzoItemInfo* info, float x)
    {
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        EXPECT_TRUE(object->CreateItem(model.GetNextUID(), info));
        model.GetBlockLayer().AppendChild(*object);
        model.AddChildItem(object->GetItem());
        object->UpdatePinInfo();
        object->SetXY(x, 10.0f);
        return *object;
    }

    CKzoCompositeItemObject& PlaceComposite(CKzoModelDiagram& model, CKzoItemInfo* info, float x)
    {
        CTRefPtr<CKzoCompositeItemObject> object(new CKzoCompositeItemObject);
        // Set ahead of CreateItem(), so that the kind of the inner diagram is known when the item
        // is made.
        object->SetInnerModelType(CKzoModelDiagram::kHardwareSpace);
        EXPECT_TRUE(object->CreateItem(model.GetNextUID(), info, nullptr));
        model.GetBlockLayer().AppendChild(*object);
        model.AddChildItem(object->GetItem());
        object->UpdatePinInfo();
        object->SetXY(x, 10.0f);
        return *object;
    }

    // The first output of the source object feeds the first input of the target, drawn and in
    // the model.
    static CKzoConnectorObject& Connect(CKzoModelDiagram& model, CKzoItemObject& source, CKzoItemObject& target,
                                        std::size_t nOutput = 0)
    {
        CTRefPtr<CKzoConnectorObject> connector(new CKzoConnectorObject);
        // The same output is addressed twice, by index among the object's pins and by position in
        // the item's list. Both must run in the same order, or the line drawn and the connection
        // in the model would differ.
        connector->SetSource(&source, source.GetOutPin()[nOutput].Get());
        connector->SetTarget(&target, target.GetInPin()[0].Get());
        model.GetConnectorLayer().AppendChild(*connector);
        auto outputs = source.GetItem()->GetOutputPins().begin();
        std::advance(outputs, static_cast<std::ptrdiff_t>(nOutput));
        EXPECT_EQ(CKzoItem::ConnectItem(source.GetItem(), outputs->get(), target.GetItem(),
                                        target.GetItem()->GetInputPins().front().get()),
                  0);
        return *connector;
    }

    // The whole text must match, dots included; without a match the result is null, which callers
    // check before triggering.
    static QAction* ActionOf(QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // Joins text and check mark, so one comparison covers both: a checked entry "_Out" becomes
    // "_Out [x]".
    static QStringList Entries(const QListWidget& list)
    {
        QStringList entries;
        for (int i = 0; i < list.count(); ++i)
            entries << list.item(i)->text() + (list.item(i)->checkState() == Qt::Checked ? QStringLiteral(" [x]") : QString());
        return entries;
    }

    CLItemProfile* m_pProfile = nullptr;
    PinMainForm m_main;
    std::unique_ptr<SWorkbench> m_pForm;
};

TEST_F(PinDialogTest, UnmarkingACompositesPinInItsDialogRemovesItAndItsConnectorsFromEveryInstance)
{
    CKzoItemInfo* const pInfo = MakeHeadComposite();
    ASSERT_NE(pInfo, nullptr);
    ASSERT_EQ(pInfo->GetOutPinInfo().size(), 3u);
    CKzoModelDiagram& model = *m_pForm->GetModelDiagram();
    // Two instances of one descriptor, of which only the first is connected: the change has to
    // reach both, and the connector has to go with the first.
    CKzoCompositeItemObject& first = PlaceComposite(model, pInfo, 20.0f);
    CKzoCompositeItemObject& second = PlaceComposite(model, pInfo, 200.0f);
    CKzoItemObject& sink = Place(model, m_sink.get(), 400.0f);
    Connect(model, first, sink);
    ASSERT_EQ(Children<CKzoConnectorObject>(model.GetConnectorLayer()).size(), 1u);
    // The links are made from the palette group, so the bar is loaded after the composite's entry
    // was added.
    m_pForm->LoadItemPaletteBar();
    QToolButton* const pLink = m_pForm->PaletteLink(pInfo);
    ASSERT_NE(pLink, nullptr);

    QStringList outputsShown;
    QString selectAllText;
    // The handler is set before the menu action because the dialog runs inside trigger(). It
    // stores what it sees in the locals above for checking afterwards; a failed ASSERT_ in it ends
    // only the handler, not the test.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* const pForm = dynamic_cast<KzoCompositeItemPinConfigForm*>(&dialog);
        ASSERT_NE(pForm, nullptr);
        dialog.show();
        KzoCompositeItemPinConfigPage& page = *pForm->Page();
        QListWidget& outputs = *page.Outputs().pList;
        outputsShown = Entries(outputs);
        selectAllText = page.Outputs().pSelectAll->text();
        SaveTestShot(dialog, "composite-pin-configuration");
        // The first output hidden: unchecked and set.
        outputs.item(0)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(page.Outputs().pSet, Qt::LeftButton);
        // The button is found by its caption, so a changed caption would leave the dialog without
        // this click.
        for (QPushButton* pButton : dialog.findChildren<QPushButton*>())
            if (pButton->text() == QStringLiteral("Close"))
                QTest::mouseClick(pButton, Qt::LeftButton);
    });
    QMenu* const pMenu = m_pForm->OnPaletteItemRClick(pLink, QPoint(10, 10));
    ASSERT_NE(pMenu, nullptr);
    QAction* const pAction = ActionOf(*pMenu, QStringLiteral("Pin Configuration..."));
    ASSERT_NE(pAction, nullptr);
    ASSERT_TRUE(pAction->isEnabled());
    pAction->trigger();
    pMenu->close();

    // One entry per boundary pin, named after the inner item, all checked: "Clear All" offered.
    ASSERT_EQ(outputsShown.size(), 3);
    for (const QString& entry : outputsShown) {
        // The inner items have no names here: the boundary pin's own name follows "_".
        EXPECT_EQ(entry, QStringLiteral("_Out [x]"));
    }
    EXPECT_EQ(selectAllText, QStringLiteral("Clear All"));
    EXPECT_EQ(m_main.nResets, 1);
    // The list's first row stands for the descriptor's first output, so unchecking row 0 clears
    // the mark here.
    EXPECT_EQ(pInfo->GetOutPinInfo().front()->m_bSelected, 0);
    // Both instances hide the pin; the connector went from the diagram and from the model.
    for (CKzoCompositeItemObject* pObject : {&first, &second}) {
        const auto& pins = pObject->GetItem()->GetOutputPins();
        // A hidden pin is not deleted: the list still has three and only the first is unmarked, so
        // the positions of the others stay valid.
        ASSERT_EQ(pins.size(), 3u);
        EXPECT_EQ(pins.front()->IsSelected(), 0);
        EXPECT_EQ((*std::next(pins.begin()))->IsSelected(), 1);
        EXPECT_FALSE(pObject->GetOutPin()[0]->IsPinVisible());
    }
    EXPECT_TRUE(Children<CKzoConnectorObject>(model.GetConnectorLayer()).empty());
    // Removing the drawn line is not enough: both ends in the model must be free as well.
    EXPECT_FALSE(first.GetItem()->GetOutputPins().front()->IsConnected());
    EXPECT_FALSE(sink.GetItem()->GetInputPins().front()->IsConnected());
}

TEST_F(PinDialogTest, APageWithoutEntriesKeepsItsSelectAllButtonInert)
{
    // A composite descriptor whose composite cannot be made: nothing to list.
    auto* const pEmpty = new CKzoCompItemInfo;
    pEmpty->m_eItemType = kItemHWComposite;
    pEmpty->m_strCompositeFileName = L"Missing.ihl";
    // Holds a reference to the descriptor, which is released when the test ends.
    const CClassRefPtr<CKzoItemInfo> keep(pEmpty);
    KzoCompositeItemPinConfigPage page;
    // Given beforehand, as SetItemInfo() may raise a message over the missing file.
    m_dialogs.Answer(IDOK);
    page.SetItemInfo(pEmpty);
    for (KzoPinConfigurationBasePage::SSide* pSide : {&page.Inputs(), &page.Outputs()}) {
        EXPECT_EQ(pSide->pList->count(), 0);
        // With nothing to select, a click must not flip the button: it keeps its caption and the
        // next click would still mean selecting all.
        QTest::mouseClick(pSide->pSelectAll, Qt::LeftButton);
        EXPECT_EQ(pSide->pSelectAll->text(), QStringLiteral("Select All"));
        EXPECT_TRUE(pSide->bSelectAllNext);
    }
}

TEST_F(PinDialogTest, APinDraggedInThePositionDialogMovesOnEveryPlacedObjectAfterUpdate)
{
    // The sink is known to the profile's map but has no entry yet; without one there would be no
    // link to right-click.
    m_pProfile->GetWorkbenchGroup()->AddItem(std::make_unique<CPaletteItem>(m_sink.get()));
    CKzoModelDiagram& model = *m_pForm->GetModelDiagram();
    CKzoItemObject& placed = Place(model, m_sink.get(), 100.0f);
    m_pForm->LoadItemPaletteBar();
    QToolButton* const pLink = m_pForm->PaletteLink(m_sink.get());
    ASSERT_NE(pLink, nullptr);

    CTPointF before;
    CTPointF handleAt;
    CTPointF after;
    std::size_t nHandles = 0;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* const pForm = dynamic_cast<KzoItemPinPosCustomizeForm*>(&dialog);
        ASSERT_NE(pForm, nullptr);
        dialog.show();
        ASSERT_NE(pForm->Preview(), nullptr);
        ASSERT_NE(pForm->EditorWindow(), nullptr);
        float x = 0.0f;
        float y = 0.0f;
        pForm->Preview()->GetXY(x, y);
        // The handle positions checked below are offsets from this place of the preview.
        EXPECT_EQ(CTPointF(x, y), CTPointF(20.0f, 20.0f));
        nHandles = pForm->Handles().size();
        ASSERT_GE(nHandles, 1u);
        CKzoItemPinObject& input = *pForm->Handles().front();
        before = input.GetPin()->GetPosition();
        input.GetXY(handleAt.X, handleAt.Y);
        EXPECT_EQ(input.GetRect().Width, 10.0f);
        SaveTestShot(dialog, "pin-position-dialog");
        // Dragged down by 20 with the mouse on the editor window.
        QWidget& editor = *pForm->EditorWindow()->viewport();
        // Adding 5, half the handle's width of 10, aims inside it and not at its corner. The
        // position in the diagram is used directly as the position in the window.
        const QPoint from(static_cast<int>(handleAt.X) + 5, static_cast<int>(handleAt.Y) + 5);
        QTest::mousePress(&editor, Qt::LeftButton, Qt::NoModifier, from);
        // Both moves count from the starting point, so the drag ends at 20 and not at 10 + 20 =
        // 30.
        QTest::mouseMove(&editor, from + QPoint(0, 10));
        QTest::mouseMove(&editor, from + QPoint(0, 20));
        QTest::mouseRelease(&editor, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 20));
        // Read before Update is clicked: the drag alone already moves the preview's pin, and
        // Update then carries it to the descriptor and the placed objects.
        after = input.GetPin()->GetPosition();
        QTest::mouseClick(pForm->UpdateButton(), Qt::LeftButton);
        QTest::mouseClick(pForm->CloseButton(), Qt::LeftButton);
    });
    QMenu* const pMenu = m_pForm->OnPaletteItemRClick(pLink, QPoint(10, 10));
    ASSERT_NE(pMenu, nullptr);
    QAction* const pAction = ActionOf(*pMenu, QStringLiteral("Customize Pin Position"));
    ASSERT_NE(pAction, nullptr);
    ASSERT_TRUE(pAction->isEnabled());
    pAction->trigger();
    pMenu->close();

    // Input handles stand left of the pin (x + 20 - 10 + 1), all 5 above it.
    EXPECT_EQ(nHandles, 2u);
    // With the preview at 20, 20 this gives 20 - 10 + 1 = 11 across and 20 - 5 = 15 down.
    EXPECT_EQ(handleAt, CTPointF(before.X + 11.0f, before.Y + 15.0f));
    EXPECT_EQ(after, CTPointF(before.X, before.Y + 20.0f));
    const CKzoPinInfo& pinInfo = *m_sink->GetInPinInfo().front();
    // The descriptor holds whole numbers, so a fraction of the dragged position is cut off. The
    // placed sink is therefore compared with the stored values, not with the preview's.
    EXPECT_EQ(pinInfo.m_nX, static_cast<int32_t>(after.X));
    EXPECT_EQ(pinInfo.m_nY, static_cast<int32_t>(after.Y));
    EXPECT_EQ(m_sink->m_bCustomPinPosition, 1);
    EXPECT_EQ(m_main.nResets, 1);
    // The placed sink lays its pin out at the stored place.
    EXPECT_EQ(placed.GetInPin()[0]->GetPosition(),
              CTPointF(static_cast<float>(pinInfo.m_nX), static_cast<float>(pinInfo.m_nY)));
    EXPECT_EQ(m_pProfile->GetModified(), 1);
    // Cleared again, so that the palette is not left marked as changed after the test.
    m_pProfile->SetModified(0);
}

TEST_F(PinDialogTest, AssignImageResizesThePlacedCompositesToTheImage)
{
    CKzoItemInfo* const pInfo = MakeHeadComposite();
    ASSERT_NE(pInfo, nullptr);
    CKzoModelDiagram& model = *m_pForm->GetModelDiagram();
    CKzoCompositeItemObject& first = PlaceComposite(model, pInfo, 20.0f);
    CKzoCompositeItemObject& second = PlaceComposite(model, pInfo, 300.0f);
    m_pForm->LoadItemPaletteBar();
    CPaletteItem* const pEntry =
        m_pProfile->GetPaletteItem(pInfo, CLItemProfile::kLumoCompositeGroup);
    ASSERT_NE(pEntry, nullptr);
    const fs::path picture = Scratch() / "wide.png";
    // Twice as wide as high, so that a mix-up of the two sides would show in the sizes below.
    QImage source(140, 70, QImage::Format_ARGB32);
    source.fill(Qt::blue);
    ASSERT_TRUE(source.save(QString::fromStdString(picture.string())));
    // The handler only picks the file, and leaves dialogs of other kinds alone; the acceptance
    // comes from the IDOK answer below.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* const pOpen = dynamic_cast<CFileDialogEx*>(&dialog))
            pOpen->selectFile(QString::fromStdString(picture.string()));
    });
    m_dialogs.Answer(IDOK);
    ASSERT_TRUE(m_pForm->OnCMenuCompositeAssignImageClick(pEntry));
    for (CKzoCompositeItemObject* pObject : {&first, &second}) {
        // The object does not take the picture's own 140 by 70, but the ratio is kept: 146 is
        // twice 73.
        EXPECT_EQ(pObject->GetRect().Width, 146.0f);
        EXPECT_EQ(pObject->GetRect().Height, 73.0f);
    }
    float x = 0.0f;
    float y = 0.0f;
    second.GetXY(x, y);
    // Only the size changes; the left edge stays where the composite was placed.
    EXPECT_EQ(x, 300.0f);
}

TEST_F(PinDialogTest, AUserDefinedItemUsedOnlyInAnOpenCompositeIsNotRemoved)
{
    auto info = DescriptorBuilder(kTestKindC, L"Stage").OutPin(kTestPinOut2).Build();
    // The GUID is what marks this descriptor as a user-defined item.
    info->SetUserDefinedHWItemGUID(platform::NewGuid());
    CPaletteItemGroup root;
    auto pGroup = std::make_unique<CPaletteItemGroup>();
    pGroup->SetName(L"Outside Hardware");
    pGroup->SetGroupType(L"Outside Hardware");
    auto pEntry = std::make_unique<CPaletteItem>(info.get());
    pEntry->SetGroupType(L"Outside Hardware");
    // Entry and group are moved into their owners below, so the plain pointers for the later
    // checks are taken first.
    CPaletteItem* const pRaw = pEntry.get();
    pGroup->AddItem(std::move(pEntry));
    CPaletteItemGroup* const pOutside = pGroup.get();
    root.AddItem(std::move(pGroup));
    m_pForm->pGroup = &root;
    m_pForm->LoadItemPaletteBar();
    // The workbench holds none; the composite being edited does.
    CKzoModelDiagram& open = NewDiagram(L"HardwareSpace");
    // This is the item's only use, and it lies outside the workbench's own diagram: the removal
    // has to ask the main form for the edited composite to find it.
    Place(open, info.get(), 10.0f);
    m_main.pEditedComposite = &open;
    EXPECT_FALSE(m_pForm->RemoveUserDefinedItem(pRaw));
    // Exactly one message: the refusal comes without a question before it.
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, WorkBenchForm::kItemInUse);
    EXPECT_EQ(m_dialogs.Calls()[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    // After the refusal both the entry in the group and its link in the bar must still be there.
    EXPECT_EQ(pOutside->GetItem(info.get()), pRaw);
    EXPECT_NE(m_pForm->PaletteLink(info.get()), nullptr);
    m_main.pEditedComposite = nullptr;
    // The local root group is destroyed at the end of this test, so the form goes back to the
    // profile's group and rebuilds its bar before that.
    m_pForm->pGroup = m_pProfile->GetWorkbenchGroup();
    m_pForm->LoadItemPaletteBar();
}

}  // namespace
}  // namespace container_test
}  // namespace App
