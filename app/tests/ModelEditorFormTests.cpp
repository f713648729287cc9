// The model-editor forms as the user meets them: the workbench refusing to close, a procedure
// space asking while the experiment runs, saving the hardware space alone, the clipboard of a
// state's items, the palette's search and instance limits, and the pages the property sheet
// shows per form and item type.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolBox>
#include <QToolButton>

#include "app/ItemPageChoice.h"
#include "app/KzoCompItemInfoForm.h"
#include "app/KzoCompositeItemObject.h"
#include "app/KzoItemObjectTool.h"
#include "app/KzoItemPinConfigPage.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoItemPropertySheet.h"
#include "app/MainForm.h"
#include "app/ObjectChangeInfo.h"
#include "app/KzoModelEditorForm.h"
#include "app/KzoModelEditorWnd.h"
#include "app/KzoStateItemObject.h"
#include "app/ProcSpaceForm.h"
#include "app/ProcedureSpacePropertyPage.h"
#include "app/WBInitSDConfUserCtrl.h"
#include "app/WorkBenchPropertyPage.h"
#include "app/RichTextEditControl.h"
#include "app/WorkBenchForm.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/ApplicationFixture.h"
#include "app/tests/ContainerTestSupport.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/PaletteItem.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Guid.h"
#include "platform/Text.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"

namespace App {
namespace container_test {
namespace {

namespace fs = std::filesystem;

// A state holding a connected source and sink; the state's own pins unconnected.
const wchar_t kStateWithPair[] =
    L"<ActionSpace Id=\"1\" ModelName=\"Scan\" ProcedureType=\"General\" Open=\"TRUE\" CompileOnInitialize=\"TRUE\""
    L" palettename=\"defaultpalette\" guid=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\">"
    L"<Items>"
    L"<Item Width=\"300\" Height=\"220\" TypeID=\"3583\" TypeName=\"State\" Id=\"1\" X=\"10\" Y=\"10\">"
    L"<Connectors>"
    L"<Connector StartItem-Id=\"2\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"3\" EndPin-Id=\"0\""
    L" EndPin-Type=\"1\" StartCtrl-X=\"0\" StartCtrl-Y=\"0\" EndCtrl-X=\"0\" EndCtrl-Y=\"0\"/>"
    L"</Connectors>"
    L"<Items>"
    L"<Item TypeID=\"8000\" TypeName=\"Source\" Id=\"2\" X=\"20\" Y=\"30\"/>"
    L"<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"3\" X=\"150\" Y=\"40\"/>"
    L"</Items>"
    L"</Item>"
    L"</Items>"
    L"</ActionSpace>";

// Owns the editor forms a test makes, so that the references handed out by Make and MakeSpace stay
// good until TearDown. The recorders the tests read, such as m_dialogs and m_comm, come from the
// base fixture, which must therefore outlast the forms.
class ModelEditorFormTest : public ContainerTest {
protected:
    // Takes things down in a fixed order: first the forms, then the deletions they left waiting,
    // then the base fixture. Calling the base first would leave the forms to be destroyed after
    // the surroundings they were made in.
    void TearDown() override
    {
        m_forms.clear();
        // deleteLater waits for an event loop, and none is running at this point, so the waiting
        // deletions are sent by hand. A null receiver covers the objects of the calling thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ContainerTest::TearDown();
    }

    // Makes a form of a type that has a default constructor and derives from KzoModelEditorForm.
    // The reference is taken before the pointer is moved away; it stays good when m_forms grows,
    // because the vector moves pointers and not the forms. EXPECT_TRUE is used because an ASSERT
    // macro needs a function returning void.
    template <class T>
    T& Make()
    {
        auto pForm = std::make_unique<T>();
        EXPECT_TRUE(pForm->CreateEditorWindow());
        T& form = *pForm;
        m_forms.push_back(std::move(pForm));
        return form;
    }
    // The counterpart of Make for a form whose constructor takes a name. Each form made here gets
    // the same name "Scan", so a test that must tell several apart sets titles on their diagrams
    // afterwards.
    ProcSpaceForm& MakeSpace()
    {
        auto pForm = std::make_unique<ProcSpaceForm>(QStringLiteral("Scan"));
        EXPECT_TRUE(pForm->CreateEditorWindow());
        ProcSpaceForm& form = *pForm;
        m_forms.push_back(std::move(pForm));
        return form;
    }
    // Reads a diagram text straight into the form's own model and passes the reader's result on;
    // the callers here expect 1. The link from the diagram back to the form is set after the read,
    // so it names this form whatever the read left there.
    static int ReadInto(KzoModelEditorForm& form, const std::wstring& xml)
    {
        const int nRead = Read(*form.GetModelDiagram(), xml);
        form.GetModelDiagram()->SetEditorForm(&form);
        return nRead;
    }
    // Gives the texts of the recorded calls in call order, so one comparison with a vector checks
    // number, order and wording together. Calls are not filtered by kind: a test that also opens a
    // file dialog or a form has that in the list too.
    std::vector<std::wstring> Texts() const
    {
        std::vector<std::wstring> texts;
        for (const auto& call : m_dialogs.Calls())
            texts.push_back(call.text);
        return texts;
    }

    // Kept by the base class pointer so that workbench and procedure space forms share one list.
    // Cleared in TearDown and not left to the member's destructor, which would run after the base
    // fixture's TearDown.
    std::vector<std::unique_ptr<KzoModelEditorForm>> m_forms;
};

TEST_F(ModelEditorFormTest, TheWorkbenchsCloseBoxShowsTheRefusalAndKeepsTheForm)
{
    WorkBenchForm& form = Make<WorkBenchForm>();
    form.SetAttached(false);
    form.show();
    // The close box belongs to a window really on screen, so the test waits until it is exposed.
    // Without the wait, the visibility check after the refusal would depend on the window system's
    // timing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // QWidget::close() returns false when the close event was ignored. Together with isVisible()
    // below this tells a refusal from a handler that ignores the event but hides the form, which
    // is what a floating procedure space does in the next test.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"WorkBench Form can not be closed.");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(m_dialogs.Calls()[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    // While the program ends it goes without a word.
    form.SetApplicationClosing(true);
    EXPECT_TRUE(form.close());
    // The count is still 1, the message of the first attempt, so the second close added none.
    EXPECT_EQ(m_dialogs.Calls().size(), 1u);
}

TEST_F(ModelEditorFormTest, AProcedureSpaceAsksWhileConnectedInTheTabsAndOnlyHidesOutsideThem)
{
    ProcSpaceForm& form = MakeSpace();
    form.show();
    // The connection state sits in a singleton that outlives this form, so it is set back after
    // the second close. The checks in between are EXPECT, which carry on after a failure, so a
    // failed one does not skip the reset and leave later tests connected.
    CLWorkspaces::Instance()->SetHardwareConnectedForTesting(true);
    m_dialogs.Answer(IDNO);
    // The form has not been detached, so it counts as one in the tabs. IDNO keeps it open and
    // visible; the same call after IDYES below closes it.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"Experiment is running.\r\nDo you want to exit?"}));
    EXPECT_EQ(m_dialogs.Calls()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    m_dialogs.Answer(IDYES);
    EXPECT_TRUE(form.close());
    CLWorkspaces::Instance()->SetHardwareConnectedForTesting(false);

    // Outside the tabs it hides, its model no longer open, without a question.
    ProcSpaceForm& floating = MakeSpace();
    floating.GetModelDiagram()->SetOpen(true);
    floating.SetAttached(false);
    floating.show();
    // close() returns false here as it does after the IDNO above, but for another reason: the form
    // does disappear. Hiding instead of closing keeps the form and its diagram usable, and the
    // diagram's open flag is what records that it is no longer shown.
    EXPECT_FALSE(floating.close());
    EXPECT_FALSE(floating.isVisible());
    EXPECT_FALSE(floating.GetModelDiagram()->IsOpen());
    // Two calls in total: the question answered with IDNO and the one answered with IDYES. The
    // floating form added nothing.
    EXPECT_EQ(m_dialogs.Calls().size(), 2u);
}

TEST_F(ModelEditorFormTest, SavingTheWorkbenchOfAFileWithProceduresAsksAndNoBecomesSaveAs)
{
    WorkBenchForm& form = Make<WorkBenchForm>();
    const fs::path both = UserData() / "both.ihl";
    const fs::path chosen = UserData() / "hardware.ihl";
    // The file on disk holds a procedure beside the hardware space. That content is what makes
    // saving the workbench alone a question, since overwriting the file would lose the
    // ActionSpace.
    kzo_test::WriteBytes(both, "<?xml version=\"1.0\"?><ConfigurationVector Version=\"2.12\"><HardwareSpace/>"
                               "<ActionSpace ModelName=\"Scan\"/></ConfigurationVector>");
    form.GetModelDiagram()->SetFileName(both.wstring());
    // Two answers are queued before the save and used up in the order asked: IDNO goes to the
    // overwrite question, the IDOK below to the file dialog that follows it.
    m_dialogs.Answer(IDNO);
    // Set inside the dialog handler, so it stays false when no file dialog opens. The ASSERT in
    // the handler leaves only the handler and not the test, which is why the result is checked
    // again after the save.
    bool bOffered = false;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* const pSave = dynamic_cast<CFileDialogEx*>(&dialog);
        ASSERT_NE(pSave, nullptr);
        bOffered = pSave->acceptMode() == QFileDialog::AcceptSave && pSave->GetOverwritePrompt();
        pSave->selectFile(QString::fromStdString(chosen.string()));
    });
    m_dialogs.Answer(IDOK);
    ASSERT_TRUE(form.Save(false));
    EXPECT_TRUE(bOffered);
    ASSERT_GE(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, WorkBenchForm::kOverwriteQuestion);
    EXPECT_EQ(m_dialogs.Calls()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    // The file with procedures is left as it was; the diagram alone went to the chosen file.
    EXPECT_NE(kzo_test::ReadBytes(both).find("ActionSpace"), std::string::npos);
    // The written file is checked from three sides: it has a hardware space, it has no procedure,
    // and it carries the GUID of this form's diagram. The GUID shows that the model was written
    // and not the old file copied, as the old HardwareSpace element has no GUID.
    const std::string written = kzo_test::ReadBytes(chosen);
    EXPECT_NE(written.find("<HardwareSpace"), std::string::npos);
    EXPECT_EQ(written.find("ActionSpace"), std::string::npos);
    EXPECT_NE(written.find(platform::ToUtf8(platform::GuidToString(form.GetModelDiagram()->GetGUID()))),
              std::string::npos);
    // Both the diagram and the main form's record take the chosen name. The save below depends on
    // this: it must go to hardware.ihl and not return to the file with procedures.
    EXPECT_EQ(form.GetModelDiagram()->GetFileName(), chosen.wstring());
    EXPECT_EQ(m_form.GetIHLFileName(), chosen.wstring());
    // The same file again, without procedures, is written without a question.
    const size_t nCalls = m_dialogs.Calls().size();
    // The target now holds no ActionSpace, so nothing could be lost and no question is due. The
    // call count is compared with the one taken just before, because the number of calls during
    // the first save is not pinned down above.
    ASSERT_TRUE(form.Save(false));
    EXPECT_EQ(m_dialogs.Calls().size(), nCalls);
}

TEST_F(ModelEditorFormTest, CopyingItemsOfAStateNotSelectedGivesItsConnectorOnceAndPasteReconnectsThem)
{
    ProcSpaceForm& form = MakeSpace();
    ASSERT_EQ(ReadInto(form, kStateWithPair), 1);
    // at(0) throws on an empty list, so a failed read ends the test instead of using a bad
    // pointer. The state and its nested items belong to the form's diagram and are only borrowed
    // here.
    auto* const pState = Children<CKzoStateItemObject>(form.GetModelDiagram()->GetBlockLayer()).at(0);
    const auto nested = Children(pState->GetItemLayer());
    ASSERT_EQ(nested.size(), 2u);
    CTDSelectionTool* const pSelection = form.GetCanvas()->GetSelectionTool();
    // Only the nested source and sink are selected, not the state around them. The connector
    // between them is kept by the state, so the copy has to look for it there.
    pSelection->AddObjectSelection(nested[0], 0);
    pSelection->AddObjectSelection(nested[1], 0);

    const std::wstring xml = form.Copy();
    ASSERT_FALSE(xml.empty());
    // A position of 0 means the text starts with the clipboard element. Items must come before
    // connectors in it, because a connector names its ends by item id.
    EXPECT_EQ(xml.find(L"<Clipboard>"), 0u);
    EXPECT_LT(xml.find(L"<Items>"), xml.find(L"<Connectors>"));
    // The blank after the tag name matters: "<Item " does not match "<Items>", and "<Connector "
    // does not match "<Connectors>". Two items and one connector show that the connector was not
    // written once for each of its ends.
    EXPECT_EQ(Count(xml, L"<Item "), 2u);
    EXPECT_EQ(Count(xml, L"<Connector "), 1u);
    // 3583 is the type of the state in the text read above. Not finding it shows that the
    // container did not come along with its contents.
    EXPECT_EQ(Count(xml, L"TypeID=\"3583\""), 0u);
    // In the text read, the source is at 20, 30 and the sink at 150, 40, so the first nested item
    // is the leftmost and the topmost of the two. Its corner is the origin the form remembers for
    // the copy.
    EXPECT_FLOAT_EQ(form.GetCopyOrigin().X, nested[0]->GetRect().X);
    EXPECT_FLOAT_EQ(form.GetCopyOrigin().Y, nested[0]->GetRect().Y);

    ProcSpaceForm& target = MakeSpace();
    ASSERT_TRUE(target.Paste(xml));
    const auto pasted = Children(target.GetModelDiagram()->GetBlockLayer());
    ASSERT_EQ(pasted.size(), 2u);
    // Paste shifts by 20 both ways, so an item copied from X 20 is expected at X 40. X is checked
    // on one item and Y on the other, which also shows that the shift is the same for the pair.
    EXPECT_FLOAT_EQ(pasted[0]->GetRect().X, nested[0]->GetRect().X + 20.0f);
    EXPECT_FLOAT_EQ(pasted[1]->GetRect().Y, nested[1]->GetRect().Y + 20.0f);
    const auto connectors = Children<CKzoConnectorObject>(target.GetModelDiagram()->GetConnectorLayer());
    ASSERT_EQ(connectors.size(), 1u);
    // The ends are compared as pointers: the new connector must join the pasted objects and not
    // the originals, which still exist in the other form. The direction from source to sink is
    // kept too.
    EXPECT_EQ(connectors[0]->GetSourceBlock(), pasted[0]);
    EXPECT_EQ(connectors[0]->GetTargetBlock(), pasted[1]);
    // Pasted twice, the second pair takes ids of its own.
    ASSERT_TRUE(target.Paste(xml));
    const auto twice = Children(target.GetModelDiagram()->GetBlockLayer());
    ASSERT_EQ(twice.size(), 4u);
    // The second pair follows the first in the layer, so twice[2] is its source. Ids have to
    // differ because connectors refer to items by id; with repeated ids, a connector of the second
    // pair could attach to the first.
    EXPECT_NE(twice[2]->GetItem()->GetId(), pasted[0]->GetItem()->GetId());
    EXPECT_EQ(Children<CKzoConnectorObject>(target.GetModelDiagram()->GetConnectorLayer()).size(), 2u);
    // Text that is no clipboard changes nothing.
    EXPECT_FALSE(target.Paste(L"<Other/>"));
    // The two texts fail in different ways: the one above is well-formed XML with another root,
    // this one breaks off inside the root tag. The count of 4 afterwards shows that neither left
    // part of a paste behind.
    EXPECT_FALSE(target.Paste(L"<Clipboard"));
    EXPECT_EQ(Children(target.GetModelDiagram()->GetBlockLayer()).size(), 4u);
}

TEST_F(ModelEditorFormTest, ThePageTableChoosesPagesPerFormAndItemType)
{
    // Location applies to the parameter added just before it, so this descriptor has one public
    // and one private parameter. ItemPageChoices takes the item type as an argument of its own,
    // which lets this descriptor and the bare one below serve every row, whatever type they were
    // built with.
    auto both = DescriptorBuilder(kItemADC1, L"ADC")
                    .Param(100, L"Gain", KYV_R8, 1, 2.0)
                    .Location(kPublicPage)
                    .Param(101, L"Offset", KYV_R8, 1, 0.0)
                    .Location(kPrivatePage)
                    .Build();
    auto none = DescriptorBuilder(kItemADC1, L"Bare").Build();
    using P = EItemPageClass;
    using V = std::vector<SItemPageChoice>;
    // The entry shared by the rows whose sheet has a plain general page. The last field is false
    // for workbench and procedure space and true for the microscope configuration, so those rows
    // spell their pages out.
    const SItemPageChoice general{L"General", P::ItemPage, kGeneralPage, false};
    // One row: what goes into ItemPageChoices and the pages expected, in tab order. pInfo is
    // dereferenced without a check, so a row must name one of the two descriptors above, which
    // outlive the table.
    struct SCase {
        EEditorFormKind eForm;
        EKzoItemType eType;
        const CKzoItemInfo* pInfo;
        bool bComposite;
        V expected;
    };
    // Form kind and item type pick the page class; the places of the parameters decide on further
    // pages. kItemADC1 with both places gets Public, Private and General, while kItemADC2 without
    // parameters keeps its ADC page but loses Private. External LabVIEW without parameters drops
    // to General alone. A composite page stands for the private parameters too, so no Private tab
    // follows it. Measure gets Pin Configuration in the workbench, but not with bComposite set or
    // in a procedure space; without parameters in the microscope configuration it gets no page at
    // all.
    const SCase cases[] = {
        {EEditorFormKind::Workbench, kItemADC1, both.get(), false,
         V{{L"Public", P::ADCPage, kPublicPage, false}, {L"Private", P::ItemPage, kPrivatePage, false}, general}},
        {EEditorFormKind::Workbench, kItemADC2, none.get(), false, V{{L"Public", P::ADCPage, kPublicPage, false}, general}},
        {EEditorFormKind::Workbench, kItemHWComposite, both.get(), false,
         V{{L"Public", P::CompositePage, kPublicPage, false}, general}},
        {EEditorFormKind::Workbench, kItemMicroscopeConfigurator, none.get(), false,
         V{{L"Public", P::CompositePage, kPublicPage, false}, general}},
        {EEditorFormKind::Workbench, kItemExternalLabVIEW, none.get(), false, V{general}},
        {EEditorFormKind::Workbench, kItemExternalLabVIEW, both.get(), false,
         V{{L"Public", P::LabviewPage, kPublicPage, false}, general}},
        {EEditorFormKind::Workbench, kItemMeasure, both.get(), false,
         V{{L"Public", P::ItemPage, kPublicPage, false}, {L"Private", P::ItemPage, kPrivatePage, false}, general,
           {L"Pin Configuration", P::PinConfigurationPage, kGeneralPage, false}}},
        {EEditorFormKind::Workbench, kItemMeasure, none.get(), true, V{general}},
        {EEditorFormKind::ProcedureSpace, kItemActivate, both.get(), false,
         V{{L"Hardware Item", P::ActivatePage, kPublicPage, false}, {L"Private", P::ItemPage, kPrivatePage, false}, general}},
        {EEditorFormKind::ProcedureSpace, kItemActionComposite, both.get(), false,
         V{{L"Public", P::CompositePage, kPublicPage, false}, general}},
        {EEditorFormKind::ProcedureSpace, kItemCondition, none.get(), false,
         V{{L"Public", P::ConditionPage, kPublicPage, false}, general}},
        {EEditorFormKind::ProcedureSpace, kItemWatch, both.get(), false,
         V{{L"Public", P::ConditionPage, kPublicPage, false}, {L"Private", P::ItemPage, kPrivatePage, false}, general}},
        {EEditorFormKind::ProcedureSpace, kItemMeasure, none.get(), false, V{general}},
        {EEditorFormKind::MicroscopeConfiguration, kItemHWComposite, none.get(), false,
         V{{L"Public", P::CompositePage, kPublicPage, true}, {L"General", P::ItemPage, kGeneralPage, true}}},
        {EEditorFormKind::MicroscopeConfiguration, kItemMeasure, both.get(), false,
         V{{L"Public", P::ItemPage, kPublicPage, true}, {L"Private", P::ItemPage, kPrivatePage, true}}},
        {EEditorFormKind::MicroscopeConfiguration, kItemMeasure, none.get(), false, V{}},
    };
    for (const SCase& c : cases) {
        // The rows share a single check, so a failure would not tell which one it was. The trace
        // adds the form kind and item type; the form kind needs the cast because a scoped
        // enumeration does not stream as a number.
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.eForm) << " " << c.eType);
        // Comparing whole vectors checks the order of the tabs as well as their titles, page
        // classes and places.
        EXPECT_EQ(ItemPageChoices(c.eForm, c.eType, *c.pInfo, c.bComposite), c.expected);
    }
}

TEST_F(ModelEditorFormTest, TheSheetCaptionsUntitledPagesByIndexAndSizesToTheLargestPage)
{
    KzoItemPropertySheet sheet;
    // Pages are made without a parent and handed to the sheet; the test does not delete them
    // itself.
    auto* const pFirst = new QWidget;
    pFirst->setWindowTitle(QStringLiteral("General"));
    pFirst->setMinimumSize(200, 120);
    sheet.AddPropertyPage(pFirst);
    sheet.AddPropertyPage(new QWidget);
    auto* const pThird = new QWidget;
    pThird->setMinimumSize(150, 300);
    sheet.AddPropertyPage(pThird, true);
    ASSERT_EQ(sheet.PageCount(), 3);
    EXPECT_EQ(sheet.Tabs()->tabText(0), QStringLiteral("General"));
    // A page without a window title is named after its zero-based index, with a leading blank: the
    // second page has index 1 and becomes " Tab Page 1".
    EXPECT_EQ(sheet.Tabs()->tabText(1), QStringLiteral(" Tab Page 1"));
    EXPECT_EQ(sheet.Tabs()->tabText(2), QStringLiteral(" Tab Page 2"));
    // The third page was added with true as second argument, which brings it to the front.
    EXPECT_EQ(sheet.GetCurrentPage(), pThird);
    // Three pages have the indexes 0 to 2, so 3 is the first one out of range and gives null.
    EXPECT_EQ(sheet.get_PropertyPage(3), nullptr);
    // Width and height are taken separately from the largest page in that direction, plus a fixed
    // margin. The first page is the widest at 200 and the third the highest at 300, so the sheet
    // is 225 by 400 unless the third page's size hint is wider than 200.
    EXPECT_EQ(sheet.SheetSize().width(), std::max(200, pThird->sizeHint().width()) + 25);
    EXPECT_EQ(sheet.SheetSize().height(), 300 + 100);
    int nApplied = 0;
    sheet.SetPropertyChangedHandler([&] { ++nApplied; });
    QTest::mouseClick(sheet.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(nApplied, 1);
    // Resetting empties the sheet altogether, so the page pointers above must not be used
    // afterwards.
    sheet.ResetPage();
    EXPECT_EQ(sheet.PageCount(), 0);
}


TEST_F(ModelEditorFormTest, AProcedureNameIsCutAtItsFirstForbiddenCharacterAndADuplicateTypeIsRefused)
{
    // The type is registered in the execution manager first, so that the "SCAN" typed further down
    // meets an existing one. It differs from that in case alone.
    IExecutionManager::GetInstance()->AddNewProcedureType(L"Scan");
    ProcSpaceForm& form = MakeSpace();
    ASSERT_EQ(ReadInto(form, kStateWithPair), 1);
    // The diagram passed is the one the form already has, now filled by the read. Setting it again
    // brings the page up to date, so it shows the name and the compile flag from the text; the
    // counted pointer holds the diagram for the length of the call.
    form.SetModel(CTRefPtr<CKzoModelDiagram>(form.GetModelDiagram()));
    auto* const pPage = dynamic_cast<ProcedureSpacePropertyPage*>(form.ModelPropertyPage());
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->NameField()->text(), QStringLiteral("Scan"));
    EXPECT_TRUE(pPage->CompileOnInitialize()->isChecked());
    // isVisible() is true for a child only while the window around it is shown. Without this, the
    // later check that the type list is hidden would pass in either mode.
    form.show();
    pPage->NameField()->clear();
    // keyClicks sends one character at a time, so the name is taken over after each of them: "A"
    // gives A, and "A/", "A/b" and "A/bc" are all cut at the slash and give A again. The field
    // keeps what was typed, while the diagram and the window title get the cut name.
    QTest::keyClicks(pPage->NameField(), QStringLiteral("A/bc"));
    EXPECT_EQ(form.GetModelDiagram()->GetSpaceName(), L"A");
    EXPECT_EQ(pPage->NameField()->text(), QStringLiteral("A/bc"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("A"));

    QTest::mouseClick(pPage->NewTypeButton(), Qt::LeftButton);
    ASSERT_TRUE(pPage->IsNewTypeMode());
    EXPECT_FALSE(pPage->TypeList()->isVisible());
    EXPECT_EQ(pPage->NewTypeField()->toolTip(), QStringLiteral("Enter new Procedure type and Press Enter Key"));
    QTest::keyClicks(pPage->NewTypeField(), QStringLiteral("SCAN"));
    QTest::keyClick(pPage->NewTypeField(), Qt::Key_Return);
    // The message quotes the spelling typed and not the stored one, so "SCAN" is found equal to
    // "Scan" without regard to case. The refusal keeps the field open for another try, and the
    // diagram keeps the type General from the text read.
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"The Procedure Type \"SCAN\" already exists."}));
    EXPECT_TRUE(pPage->IsNewTypeMode());
    EXPECT_EQ(form.GetModelDiagram()->GetProcedureType(), L"General");
    // Escape leaves the mode; a new name becomes the model's type.
    QTest::keyClick(pPage->NewTypeField(), Qt::Key_Escape);
    EXPECT_FALSE(pPage->IsNewTypeMode());
    QTest::mouseClick(pPage->NewTypeButton(), Qt::LeftButton);
    // Typed with a blank on either side; the type stored and the entry chosen in the list are
    // "Sweep" without them. Leaving the mode by Return is thus tied to a name that was accepted.
    QTest::keyClicks(pPage->NewTypeField(), QStringLiteral(" Sweep "));
    QTest::keyClick(pPage->NewTypeField(), Qt::Key_Return);
    EXPECT_FALSE(pPage->IsNewTypeMode());
    EXPECT_EQ(form.GetModelDiagram()->GetProcedureType(), L"Sweep");
    EXPECT_EQ(pPage->TypeList()->currentText(), QStringLiteral("Sweep"));
    // The box was checked from the text read, so one click turns it off, and the diagram follows
    // at once without a separate apply step.
    QTest::mouseClick(pPage->CompileOnInitialize(), Qt::LeftButton);
    EXPECT_FALSE(form.GetModelDiagram()->GetCompileOnInitialize());
}

TEST_F(ModelEditorFormTest, TheSelectorsFollowTheProcedureSpacesTheirTypesAndRemovals)
{
    ProcSpaceForm& init = MakeSpace();
    ProcSpaceForm& other = MakeSpace();
    ProcSpaceForm& shutdown = MakeSpace();
    init.GetModelDiagram()->SetTitle(L"Warm up");
    init.GetModelDiagram()->SetProcedureType(L"Post-Initialize");
    other.GetModelDiagram()->SetTitle(L"Scan");
    other.GetModelDiagram()->SetProcedureType(L"Image");
    shutdown.GetModelDiagram()->SetTitle(L"Park");
    shutdown.GetModelDiagram()->SetProcedureType(L"Pre-Shutdown");
    // The provider returns the list as it is at the moment of the call, because it captures the
    // vector by reference. Taking a form out of this vector is therefore seen by a selector the
    // next time it asks.
    std::vector<ProcSpaceForm*> forms{&init, &other, &shutdown};
    const auto provider = [&forms] { return forms; };
    // The records belong to the test and the selectors get their address in Bind. They are
    // declared before the selectors, so they are destroyed after them.
    SProcedureSelection initRecord;
    SProcedureSelection shutdownRecord;
    WBInitSDConfUserCtrl initSelector;
    initSelector.SetConfigurationName(L"Post-Initialize");
    initSelector.Bind(&initRecord, provider);
    WBInitSDConfUserCtrl shutdownSelector;
    shutdownSelector.SetConfigurationName(L"Pre-Shutdown");
    shutdownSelector.Bind(&shutdownRecord, provider);
    // "None" plus the one space whose type equals the selector's configuration name. The other two
    // spaces are in the provider's list as well but have other types.
    ASSERT_EQ(initSelector.ProcedureList()->count(), 2);
    EXPECT_EQ(initSelector.ProcedureList()->itemText(0), QStringLiteral("None"));
    EXPECT_EQ(initSelector.ProcedureList()->itemText(1), QStringLiteral("Warm up"));

    // Changing the index makes the combo box emit its signal as a user's choice would, and this
    // fills the record. "None" holds index 0, so the first real procedure is 1.
    initSelector.ProcedureList()->setCurrentIndex(1);
    EXPECT_EQ(initRecord.pModel.Get(), init.GetModelDiagram());
    EXPECT_EQ(initSelector.GetSelectedProcedureIndex(), 1);
    // Removing the selected space leaves "None" and no initialisation procedure.
    forms.erase(forms.begin());
    // The space has already left the provider's list when the selector is told. A selector told
    // first could read the list again and find the space still in it.
    initSelector.OnProcedureSpaceChanged(&init, kProcedureRemoved);
    EXPECT_EQ(initSelector.ProcedureList()->currentText(), QStringLiteral("None"));
    EXPECT_EQ(initSelector.GetModelDiagram(), nullptr);
    // The form pointer in the record has to be cleared along with the model; otherwise it would go
    // on naming a form that has been removed.
    EXPECT_EQ(initRecord.pForm, nullptr);

    shutdownSelector.ProcedureList()->setCurrentIndex(1);
    EXPECT_EQ(shutdownRecord.pForm, &shutdown);
    // A rename must keep the selection: the entry gets the new title and stays the current one.
    shutdown.GetModelDiagram()->SetTitle(L"Park all");
    shutdownSelector.OnProcedureSpaceChanged(&shutdown, kProcedureRenamed);
    EXPECT_EQ(shutdownSelector.ProcedureList()->currentText(), QStringLiteral("Park all"));
    // A type away from "Pre-Shutdown" takes it out of the selector.
    shutdown.GetModelDiagram()->SetProcedureType(L"Image");
    // The procedure was selected when its type changed, so this covers two things: the entry
    // disappears, leaving "None", and the record behind it is emptied.
    shutdownSelector.OnProcedureSpaceChanged(&shutdown, kProcedureTypeChanged);
    EXPECT_EQ(shutdownSelector.ProcedureList()->count(), 1);
    EXPECT_EQ(shutdownRecord.pModel.Get(), nullptr);
    // And a type that now fits brings it in.
    other.GetModelDiagram()->SetProcedureType(L"Pre-Shutdown");
    // The notice is about a space the selector did not list before. Its type matches now, so it is
    // added after "None" under its title "Scan".
    shutdownSelector.OnProcedureSpaceChanged(&other, kProcedureTypeChanged);
    ASSERT_EQ(shutdownSelector.ProcedureList()->count(), 2);
    EXPECT_EQ(shutdownSelector.ProcedureList()->itemText(1), QStringLiteral("Scan"));
}

TEST_F(ModelEditorFormTest, TheWorkbenchPageChecksTheAddressListsWaveformsAndDownloadsOnlyAChosenOne)
{
    fs::create_directories(UserData());
    // "sweep" lies in both folders to show that a name is listed once, and notes.txt to show that
    // other file types are left out. With "None" that makes three entries from four files.
    kzo_test::WriteBytes(UserData() / "sweep.bin", "1");
    kzo_test::WriteBytes(Module() / "sweep.bin", "2");
    kzo_test::WriteBytes(Module() / "ramp.bin", "3");
    kzo_test::WriteBytes(Module() / "notes.txt", "4");
    WorkBenchForm& form = Make<WorkBenchForm>();
    form.show();
    WorkBenchPropertyPage* const pPage = form.GetWorkBenchPage();
    ASSERT_NE(pPage, nullptr);
    QStringList names;
    for (int i = 0; i < pPage->BinFileList()->count(); ++i)
        names << pPage->BinFileList()->itemText(i);
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(names.value(0), QStringLiteral("None"));
    // The two waveforms are looked up by name because their order in the list is not fixed here.
    EXPECT_TRUE(names.contains(QStringLiteral("sweep")) && names.contains(QStringLiteral("ramp")));
    // "None" gives an empty optional, which keeps "nothing chosen" apart from a file name.
    EXPECT_EQ(pPage->GetSelAWGBinFile(), std::nullopt);

    // "None" downloads nothing; the list waits while connected.
    m_comm.Clear();
    // Connecting is what starts a download, so with "None" selected the recorder must stay empty.
    // The list is disabled for as long as the connection lasts, which keeps the choice from
    // drifting away from what the hardware was given.
    form.OnConnectHardware();
    EXPECT_FALSE(pPage->BinFileList()->isEnabled());
    EXPECT_EQ(m_comm.Count("DownloadAWGBinFile"), 0u);
    form.OnDisconnectHardware();
    EXPECT_TRUE(pPage->BinFileList()->isEnabled());
    pPage->BinFileList()->setCurrentIndex(static_cast<int>(names.indexOf(QStringLiteral("ramp"))));
    // The configuration stores the bare name, while the page returns it with the extension. Code
    // that joins the two has to add or drop ".bin".
    EXPECT_EQ(CHWConfigurationFile::GetInstance()->GetAWGFile(), L"ramp");
    EXPECT_EQ(pPage->GetSelAWGBinFile(), std::optional<std::wstring>(L"ramp.bin"));
    form.OnConnectHardware();
    ASSERT_EQ(m_comm.Count("DownloadAWGBinFile"), 1u);
    // The command's text is searched and not compared as a whole, since the file name may be part
    // of a longer path.
    EXPECT_NE(m_comm.Last("DownloadAWGBinFile").strText.find(L"ramp.bin"), std::wstring::npos);

    // An address that is none is refused and the field reloaded; a good one goes after OK.
    const QString stored = pPage->AddressField()->text();
    // The last part, 300, is above 255, the largest value one part of an IPv4 address can hold, so
    // this is no address although it has four numbers.
    pPage->AddressField()->setText(QStringLiteral("10.0.0.300"));
    QTest::mouseClick(pPage->SetAddressButton(), Qt::LeftButton);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_NE(m_dialogs.Calls()[0].text.find(L"10.0.0.300"), std::wstring::npos);
    // After the refusal the field shows the stored address again, and no command went out. A bad
    // entry therefore cannot be left on screen looking as if it had been accepted.
    EXPECT_EQ(pPage->AddressField()->text(), stored);
    EXPECT_EQ(m_comm.Count("SetSharcIP"), 0u);
    pPage->AddressField()->setText(QStringLiteral("10.0.0.3"));
    // Queued before the click, because the message opens and is answered inside it.
    m_dialogs.Answer(IDOK);
    QTest::mouseClick(pPage->SetAddressButton(), Qt::LeftButton);
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[1].text, L"Please Switch OFF and Switch ON controller to update IP Address");
    EXPECT_EQ(m_dialogs.Calls()[1].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
    // One command in total: the refused address sent none and the confirmed one sent exactly one.
    // It travels as the text typed.
    ASSERT_EQ(m_comm.Count("SetSharcIP"), 1u);
    EXPECT_EQ(m_comm.Last("SetSharcIP").bytes, "10.0.0.3");
    EXPECT_EQ(m_comm.Last("SetSharcIP").ints, (std::vector<int64_t>{1}));
}

TEST_F(ModelEditorFormTest, ADescriptionLinkOpensOnlyAWebAddressAfterTheQuestion)
{
    WorkBenchForm& form = Make<WorkBenchForm>();
    KzoModelPropertyPage* const pPage = form.ModelPropertyPage();
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->FileNameField()->text(), QStringLiteral("<Untitled>"));
    // One recorder per scheme, so the test can tell that the file link reached no opener while the
    // web link was passed on once.
    RecordingUrlHandler files(QStringLiteral("file"));
    RecordingUrlHandler web(QStringLiteral("https"));
    // A file address could start a local program, so it is turned down by its scheme with a
    // message that names the link. No answer is queued, as there is no choice to make.
    EXPECT_FALSE(pPage->OpenDescriptionLink(QUrl(QStringLiteral("file:///bin/sh"))));
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_NE(m_dialogs.Calls()[0].text.find(L"file:///bin/sh"), std::wstring::npos);
    EXPECT_TRUE(files.Urls().empty());
    m_dialogs.Answer(IDYES);
    EXPECT_TRUE(pPage->OpenDescriptionLink(QUrl(QStringLiteral("https://example.org/manual"))));
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    // The question shows the full target before anything is opened, so the user decides on the
    // real address and not on the link's caption.
    EXPECT_NE(m_dialogs.Calls()[1].text.find(L"https://example.org/manual"), std::wstring::npos);
    ASSERT_EQ(web.Urls().size(), 1u);
    EXPECT_EQ(web.Urls()[0], QUrl(QStringLiteral("https://example.org/manual")));
    // Typing the description stores it in the diagram.
    pPage->DescriptionField()->setFocus();
    QTest::keyClicks(pPage->DescriptionField(), QStringLiteral("Tip"));
    EXPECT_EQ(form.GetModelDiagram()->GetDescription(), L"Tip");
}


TEST_F(ModelEditorFormTest, TheCompositeNameDialogRefusesTheExistingAndEmptyNamesAndCancelGivesNone)
{
    // One row: what is typed over the suggested name, how the dialog ends, the name Ask returns
    // and the message boxes that appear on the way.
    struct SCase {
        const char* name;
        QString typed;
        int nAnswer;
        std::wstring expected;
        std::vector<std::wstring> messages;   // beside the dialog itself
    };
    const SCase cases[] = {
        {"a new name", QStringLiteral("Probe Head"), IDOK, L"Probe Head", {}},
        {"the existing name", QStringLiteral("Head"), IDOK, L"", {CKzoCompItemInfoForm::kExists}},
        {"an empty name", QString(), IDOK, L"", {L"The composite name \"\" is not a valid file name."}},
        {"cancelled", QStringLiteral("Probe Head"), IDCANCEL, L"", {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a recorder of its own, so that the handler, the answers and the calls of
        // one row cannot count towards the next.
        RecordingDialogs dialogs;
        bool bShown = false;
        dialogs.OnDialog([&](QDialog& dialog) {
            auto* const pForm = dynamic_cast<CKzoCompItemInfoForm*>(&dialog);
            ASSERT_NE(pForm, nullptr);
            // True only if the dialog opened and its field started with the suggested "Head 2". It
            // has to be read before the next line overwrites the field.
            bShown = pForm->NameField()->text() == QStringLiteral("Head 2");
            pForm->NameField()->setText(c.typed);
            // OK is really clicked, because the check of the name hangs on the button. For the
            // cancelled row nothing is clicked and the queued answer alone ends the dialog.
            if (c.nAnswer == IDOK)
                QTest::mouseClick(pForm->OKButton(), Qt::LeftButton);
        });
        dialogs.Answer(c.nAnswer);
        // A refused name and a cancelled dialog both give an empty string, so a caller cannot tell
        // them apart by the result. The messages collected below are what separates the rows:
        // "Head" with OK yields the "exists" text, the cancelled row yields none.
        EXPECT_EQ(CKzoCompItemInfoForm::Ask(nullptr, L"Head", L"Head 2"), c.expected);
        EXPECT_TRUE(bShown);
        std::vector<std::wstring> messages;
        // The name dialog itself is recorded too, so the calls are filtered down to message boxes
        // before the comparison.
        for (const auto& call : dialogs.Calls())
            if (call.kind == RecordingDialogs::EKind::MessageBox)
                messages.push_back(call.text);
        EXPECT_EQ(messages, c.messages);
    }
}


TEST_F(ModelEditorFormTest, APinConfigurationListsConfigurablePinsAndItsButtonsSelectAndSet)
{
    auto info = DescriptorBuilder(kTestKindA, L"Gain")
                    .InPin(kTestPinIn1, L"Signal")
                    .InPin(kTestPinIn11, L"Hidden")
                    .OutPin(kTestPinOut2, L"Out")
                    .Build();
    // The second input is not configurable.
    std::next(info->GetInPinInfo().begin())->get()->m_bSelected = 0;
    // The item is created after the descriptor's second input was changed above; the pins start
    // from the descriptor, so the order matters.
    CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
    ASSERT_TRUE(object->CreateItem(1, info.get()));
    KzoItemPinConfigPage page;
    page.SetItemObject(object.Get());
    KzoPinConfigurationBasePage::SSide& inputs = page.Inputs();
    // Two inputs but one entry: an input that is not configurable is not shown. List positions and
    // pin positions can therefore differ, and a row number must not be used as a pin index.
    ASSERT_EQ(inputs.pList->count(), 1);
    EXPECT_EQ(inputs.pList->item(0)->text(), QStringLiteral("Signal"));
    EXPECT_EQ(inputs.pList->item(0)->checkState(), Qt::Checked);
    // Every entry checked: the button offers to clear them.
    EXPECT_EQ(inputs.pSelectAll->text(), QStringLiteral("Clear All"));
    // This button works on the check marks in the list. Its caption names the next action, so it
    // flips to "Select All" once the marks are gone.
    QTest::mouseClick(inputs.pSelectAll, Qt::LeftButton);
    EXPECT_EQ(inputs.pList->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(inputs.pSelectAll->text(), QStringLiteral("Select All"));
    // The check marks reach the item's pins through this button; the pin is examined after this
    // click.
    QTest::mouseClick(inputs.pSet, Qt::LeftButton);
    EXPECT_EQ(object->GetItem()->GetInputPins()[0]->IsSelected(), 0);
    // The pin that is not configurable is left as its descriptor made it.
    EXPECT_EQ(object->GetItem()->GetInputPins()[1]->IsSelected(), 0);
    QTest::mouseClick(inputs.pSelectAll, Qt::LeftButton);
    EXPECT_EQ(inputs.pList->item(0)->checkState(), Qt::Checked);

    // A page without entries keeps its select-all button inert.
    auto bare = DescriptorBuilder(kTestKindB, L"Bare").Build();
    CTRefPtr<CKzoItemObject> empty(new CKzoItemObject);
    ASSERT_TRUE(empty->CreateItem(2, bare.get()));
    KzoItemPinConfigPage none;
    none.SetItemObject(empty.Get());
    QTest::mouseClick(none.Outputs().pSelectAll, Qt::LeftButton);
    // In an empty list, "every entry is checked" holds trivially, which would turn the caption to
    // "Clear All". The click must therefore leave both the caption and the flag behind it alone.
    EXPECT_EQ(none.Outputs().pSelectAll->text(), QStringLiteral("Select All"));
    EXPECT_TRUE(none.Outputs().bSelectAllNext);
}

TEST_F(ModelEditorFormTest, TheRunningMainFormMakesTheFormsAndItsEditCommandsReachTheSelectedEditor)
{
    // Held by a pointer so that the test can destroy the main form itself and send the waiting
    // deletions while the fixture's recorders still exist.
    auto pMain = std::make_unique<MainForm>();
    MainForm& main = *pMain;
    // Fixes the decimal symbol to a point, so that starting up does not depend on the regional
    // settings of the machine running the test.
    main.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    main.InitialUpdate();
    main.SetIHDLView(MainForm::kTabbedView);
    ASSERT_NE(main.WorkbenchForm(), nullptr);
    EXPECT_NE(main.WorkbenchForm()->GetModelDiagram(), nullptr);
    // The main form and the workbench form must name the same diagram object. Two diagrams with
    // equal content would let edits in the form go past whatever asks the main form.
    EXPECT_EQ(main.GetWorkbenchModel(), main.WorkbenchForm()->GetModelDiagram());
    // Triggered through the ribbon's own entry, so the path from command to new form is covered.
    // The new space is expected to become the selected editor, which is how the test gets hold of
    // it.
    main.Ribbon().FileItem(QStringLiteral("New Procedure Space"))->trigger();
    ASSERT_EQ(main.ProcedureSpaces().size(), 1u);
    auto* const pSpace = dynamic_cast<ProcSpaceForm*>(main.SelectedEditor());
    ASSERT_NE(pSpace, nullptr);
    EXPECT_EQ(main.GetProcSpaceForms(), (std::vector<ProcSpaceForm*>{pSpace}));
    EXPECT_EQ(main.GetProcedureSpaceDiagrams(), (std::vector<CKzoModelDiagram*>{pSpace->GetModelDiagram()}));
    EXPECT_EQ(pSpace->GetModelDiagram()->GetSpaceName(), L"Procedure 1");

    ASSERT_EQ(ReadInto(*pSpace, kStateWithPair), 1);
    const auto nested = Children(Children<CKzoStateItemObject>(pSpace->GetModelDiagram()->GetBlockLayer()).at(0)->GetItemLayer());
    CTDSelectionTool* const pSelection = pSpace->GetCanvas()->GetSelectionTool();
    pSelection->AddObjectSelection(nested[0], 0);
    // Ctrl+C in the editor window: the fragment is the main form's, and Paste is offered.
    pSpace->GetEditorWindow()->setFocus();
    // The key goes to the editor window itself and not to the form, as it would when the user
    // works on the canvas; the focus is set first for the same reason.
    QTest::keyClick(pSpace->GetEditorWindow(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_NE(main.EditorClipboard().find(L"<Clipboard>"), std::wstring::npos);
    QToolButton* const pPaste = main.Ribbon().Button(QStringLiteral("Edit"), QStringLiteral("Paste"));
    EXPECT_TRUE(pPaste->isEnabled());
    QTest::mouseClick(pPaste, Qt::LeftButton);
    // One object is the state read from the text, the other the pasted copy of its source. The
    // paste lands on the diagram's own layer and not inside the state it was copied from.
    EXPECT_EQ(Children(pSpace->GetModelDiagram()->GetBlockLayer()).size(), 2u);

    // The pasted objects are selected: their pages show. A new name on the space's own page
    // reaches the main form's list.
    EXPECT_NE(dynamic_cast<KzoItemPropertyPageBase*>(pSpace->PropertySheet()->GetCurrentPage()), nullptr);
    // A null object takes the sheet back from the pasted item's pages to the page of the model,
    // which the rename below needs.
    pSpace->UpdatePropertyBarSelection(nullptr, false);
    auto* const pPage = dynamic_cast<ProcedureSpacePropertyPage*>(pSpace->ModelPropertyPage());
    ASSERT_NE(pPage, nullptr);
    pPage->OnNameEdited(L"Approach");
    EXPECT_EQ(main.ProcedureSpaces()[0].strName, L"Approach");
    // A fixed size keeps the saved picture comparable from run to run.
    main.resize(1280, 800);
    SaveTestShot(main, "edit-main-form");
    // The references and raw pointers into the main form end here. The deletions it posted are
    // sent right after, before the fixture is taken down.
    pMain.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// The main form answers the composites across the diagrams its forms edit: a new composite GUID
// reaches the composites of the workbench and of a procedure space, and the palettes of every
// editor form load again once the telling is over.
TEST_F(ModelEditorFormTest, TheMainFormRenewsACompositesGUIDInEveryOpenDiagramAndReloadsThePalettes)
{
    auto pMain = std::make_unique<MainForm>();
    MainForm& main = *pMain;
    main.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    main.InitialUpdate();
    main.Ribbon().FileItem(QStringLiteral("New Procedure Space"))->trigger();
    auto* const pSpace = dynamic_cast<ProcSpaceForm*>(main.SelectedEditor());
    ASSERT_NE(pSpace, nullptr);
    WorkBenchForm* const pWorkbench = main.WorkbenchForm();
    const std::vector<KzoModelEditorForm*> forms = main.EditorForms();
    // Both forms must be in the list, because the renewal below has to reach the diagrams of both.
    EXPECT_NE(std::find(forms.begin(), forms.end(), pWorkbench), forms.end());
    EXPECT_NE(std::find(forms.begin(), forms.end(), pSpace), forms.end());

    auto* const pInfo = new CKzoCompItemInfo;
    pInfo->m_eItemType = kItemHWComposite;
    pInfo->m_strName = L"Composite_Item";
    // The descriptor is made with plain new; this counted pointer keeps it alive for the whole
    // test, whatever the items and palette entries made from it do.
    const CClassRefPtr<CKzoItemInfo> keep(pInfo);
    std::vector<CTRefPtr<CKzoCompositeItemObject>> composites;
    // A braced list in a range-based for needs elements of one type, hence the casts to the common
    // base.
    for (KzoModelEditorForm* pForm : {static_cast<KzoModelEditorForm*>(pWorkbench), static_cast<KzoModelEditorForm*>(pSpace)}) {
        CTRefPtr<CKzoCompositeItemObject> composite(new CKzoCompositeItemObject);
        // The qualified name calls the base version directly, past any override in the composite
        // class. The item is thus made from the given descriptor without the rest of a composite's
        // setup.
        ASSERT_TRUE(composite->CKzoItemObject::CreateItem(pForm->GetModelDiagram()->GetNextUID(), pInfo));
        pForm->GetModelDiagram()->GetBlockLayer().AppendChild(*composite);
        // The extra reference keeps the composite alive after it is taken out of its layer at the
        // end of the test.
        composites.push_back(composite);
    }
    const GUID guidNew = platform::NewGuid();
    CompositeInstanceMap instances;
    main.FindAndReplaceCompositeItemGUID(pInfo, guidNew, instances);
    // The map is keyed so that both composites fall under a single entry: they share the
    // descriptor, though they sit in different diagrams. The entry lists the two instances.
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances.begin()->second.lstInstances.size(), 2u);
    for (const auto& composite : composites)
        EXPECT_EQ(composite->GetCompositeGUID(), guidNew);
    // The loading flag must not be left set once the replacement is over.
    EXPECT_FALSE(main.IsLoadingIHLFile());

    // The palettes reload after the call, not inside it.
    CPaletteItemGroup root;
    auto pGroup = std::make_unique<CPaletteItemGroup>();
    pGroup->SetName(CKzoCompositeItemObject::kLumoComposite);
    pGroup->AddItem(std::make_unique<CPaletteItem>(pInfo));
    root.AddItem(std::move(pGroup));
    pWorkbench->LoadItemPaletteBar(&root);
    ASSERT_GT(pWorkbench->PaletteBar()->count(), 0);
    // A QPointer turns null when its widget is destroyed, so it shows whether the old page has
    // been replaced. Comparing addresses would not do, as a new page could be given the same one.
    const QPointer<QWidget> pOldPage = pWorkbench->PaletteBar()->widget(0);
    main.UpdateCompositeItemPalettes();
    EXPECT_FALSE(pOldPage.isNull());
    // The page was still alive right after the call and is gone after the events have run. This
    // protects a caller that is itself inside a click on a palette link, whose button would
    // otherwise be deleted under it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pOldPage.isNull());
    EXPECT_GT(pWorkbench->PaletteBar()->count(), 0);

    // The palette tree and the composites belong to the test, so the bar is emptied and the
    // composites are taken out of both diagrams before the main form is destroyed.
    pWorkbench->LoadItemPaletteBar(nullptr);
    pWorkbench->GetModelDiagram()->GetBlockLayer().RemoveChild(*composites[0]);
    pSpace->GetModelDiagram()->GetBlockLayer().RemoveChild(*composites[1]);
    pMain.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ModelEditorFormTest, AssignedImagesAreNamedAfterTheCompositeAndAnImportedOneLeavesThePaletteFile)
{
    const fs::path picture = UserData() / "picture.png";
    fs::create_directories(UserData());
    // Deliberately not square, so that the size checked later shows what the small image does with
    // another shape.
    QImage source(100, 50, QImage::Format_ARGB32);
    source.fill(Qt::red);
    ASSERT_TRUE(source.save(QString::fromStdString(picture.string())));
    // Returns the descriptor in a counted pointer, so it has an owner from the moment it leaves
    // the function. The caption decides whether the composite belongs to the palette file or came
    // in with an imported one.
    auto makeComposite = [](const wchar_t* pszName, const wchar_t* pszCaption) {
        auto* const pInfo = new CKzoCompItemInfo;
        pInfo->m_eItemType = kItemActionComposite;
        pInfo->m_strName = L"Composite_Item";
        pInfo->m_strDisplayName = pszName;
        pInfo->m_strCaption = pszCaption;
        return CClassRefPtr<CKzoItemInfo>(pInfo);
    };
    const CClassRefPtr<CKzoItemInfo> first = makeComposite(L"Tip Approach", CKzoCompositeItemObject::kLumoComposite);
    const CClassRefPtr<CKzoItemInfo> second = makeComposite(L"Retract", CKzoCompositeItemObject::kIHLComposite);
    CPaletteItemGroup root;
    auto pLumo = std::make_unique<CPaletteItemGroup>();
    pLumo->SetName(CKzoCompositeItemObject::kLumoComposite);
    pLumo->AddItem(std::make_unique<CPaletteItem>(first.get()));
    auto pIhl = std::make_unique<CPaletteItemGroup>();
    pIhl->SetName(CKzoCompositeItemObject::kIHLComposite);
    pIhl->AddItem(std::make_unique<CPaletteItem>(second.get()));
    // The entries are fetched before their groups are moved into the root. Moving a unique_ptr
    // does not move the group, so these pointers stay good, while pLumo and pIhl are empty
    // afterwards.
    CPaletteItem* const pFirstEntry = pLumo->GetItem(first.get());
    CPaletteItem* const pSecondEntry = pIhl->GetItem(second.get());
    root.AddItem(std::move(pLumo));
    root.AddItem(std::move(pIhl));
    ProcSpaceForm& form = MakeSpace();
    form.LoadItemPaletteBar(&root);
    QToolButton* const pLink = form.PaletteLink(first.get());
    ASSERT_NE(pLink, nullptr);
    EXPECT_EQ(form.PaletteGroupOf(pLink), QStringLiteral("Lumo Composite"));
    // The link's menu offers the composite entries.
    QMenu* const pMenu = form.OnPaletteItemRClick(pLink, form.mapToGlobal(QPoint(10, 10)));
    ASSERT_NE(pMenu, nullptr);
    QStringList entries;
    for (QAction* pAction : pMenu->actions())
        entries << pAction->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Pin Configuration..."), QStringLiteral("Remove Composite Item"),
                                    QStringLiteral("Assign Image...")}));
    pMenu->close();

    // Puts the picture into whichever open dialog appears. The same handler serves both composites
    // below, and each use needs an IDOK of its own.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* const pOpen = dynamic_cast<CFileDialogEx*>(&dialog))
            pOpen->selectFile(QString::fromStdString(picture.string()));
    });
    // The test's palette has no tree to write: it stays due to be written.
    m_pPalette->SetModified(0);
    m_dialogs.Answer(IDOK);
    ASSERT_TRUE(form.OnCMenuCompositeAssignImageClick(pFirstEntry));
    const fs::path images = Module() / "CompositeImages";
    const QImage small(QString::fromStdString((images / "Tip Approach_small.png").string()));
    // The 100 by 50 picture comes out as 64 by 64, so the small image has a fixed square size. The
    // large one is the chosen file byte for byte.
    EXPECT_EQ(small.size(), QSize(64, 64));
    EXPECT_EQ(kzo_test::ReadBytes(images / "Tip Approach_large.png"), kzo_test::ReadBytes(picture));
    // The icon name is the composite's display name without suffix or extension; "_small.png" and
    // "_large.png" are added to find the files. Two composites with the same display name would
    // therefore share their images.
    EXPECT_EQ(first->m_strIconName, L"Tip Approach");
    EXPECT_EQ(m_pPalette->GetModified(), 1);
    // Cleared again so that the check after the second composite speaks about that one alone.
    m_pPalette->SetModified(0);

    // The same picture for an imported composite: images of its own, the palette file untouched.
    m_dialogs.Answer(IDOK);
    ASSERT_TRUE(form.OnCMenuCompositeAssignImageClick(pSecondEntry));
    EXPECT_TRUE(fs::exists(images / "Retract_small.png"));
    EXPECT_TRUE(fs::exists(images / "Tip Approach_small.png"));
    // The imported composite gets image files like the other, but its descriptor is not part of
    // the palette file, so nothing there is due to be written.
    EXPECT_EQ(m_pPalette->GetModified(), 0);
    // No picture chosen: nothing.
    m_dialogs.OnDialog({});
    // The handler was taken off just above, so no file is selected in this dialog. The function
    // reports the cancelled choice as false.
    m_dialogs.Answer(IDCANCEL);
    EXPECT_FALSE(form.OnCMenuCompositeAssignImageClick(pFirstEntry));
}

TEST_F(ModelEditorFormTest, RemovingAUserDefinedItemUsedInTheWorkbenchIsRefusedAndOtherwiseItLeavesThePalette)
{
    auto info = DescriptorBuilder(kTestKindC, L"Stage").OutPin(kTestPinOut2).Build();
    // The GUID marks the descriptor as one the user defined, and such items are the ones offered
    // for removal.
    info->SetUserDefinedHWItemGUID(platform::NewGuid());
    CPaletteItemGroup root;
    auto pGroup = std::make_unique<CPaletteItemGroup>();
    pGroup->SetName(L"Outside Hardware");
    pGroup->SetGroupType(L"Outside Hardware");
    auto pEntry = std::make_unique<CPaletteItem>(info.get());
    pEntry->SetGroupType(L"Outside Hardware");
    // pRaw and pOutside are taken before the ownership moves on, first into the group and then
    // into the root. They are used below to see whether the entry is still there.
    CPaletteItem* const pRaw = pEntry.get();
    pGroup->AddItem(std::move(pEntry));
    CPaletteItemGroup* const pOutside = pGroup.get();
    root.AddItem(std::move(pGroup));

    // Overrides the palette source so that the form works on the small tree built above. With
    // this, both the loading of the bar and the removal act on a tree the test can inspect.
    struct SWorkbench : WorkBenchForm {
        CPaletteItemGroup* pGroup = nullptr;
        CPaletteItemGroup* GetModelPaletteGroup() const override { return pGroup; }
    };
    auto pForm = std::make_unique<SWorkbench>();
    pForm->pGroup = &root;
    ASSERT_TRUE(pForm->CreateEditorWindow());
    pForm->LoadItemPaletteBar();
    QToolButton* const pLink = pForm->PaletteLink(info.get());
    ASSERT_NE(pLink, nullptr);
    QMenu* const pMenu = pForm->OnPaletteItemRClick(pLink, QPoint(10, 10));
    ASSERT_NE(pMenu, nullptr);
    // Two entries, with the removal second. The count is asserted first because the next line
    // reads the second action.
    ASSERT_EQ(pMenu->actions().size(), 2);
    EXPECT_EQ(pMenu->actions()[1]->text(), QStringLiteral("Remove Item"));
    pMenu->close();

    CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
    ASSERT_TRUE(object->CreateItem(pForm->GetModelDiagram()->GetNextUID(), info.get()));
    pForm->GetModelDiagram()->GetBlockLayer().AppendChild(*object);
    // The item is in use on the workbench diagram, so the removal is refused and the entry stays.
    // Taking the descriptor away would leave a placed item whose type no longer appears in the
    // palette.
    EXPECT_FALSE(pForm->RemoveUserDefinedItem(pRaw));
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"Item used in Hardware space. Please remove that item first"}));
    EXPECT_EQ(m_dialogs.Calls()[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(pOutside->GetItem(info.get()), pRaw);

    pForm->GetModelDiagram()->GetBlockLayer().RemoveChild(*object);
    // With the object off the diagram the same call succeeds. The group gives up the entry, so
    // pRaw must not be used past this point.
    EXPECT_TRUE(pForm->RemoveUserDefinedItem(pRaw));
    EXPECT_EQ(pOutside->GetItem(info.get()), nullptr);
    // The bar is loaded again by hand before the link is checked: the removal is judged by the
    // tree, and the buttons follow with a reload.
    pForm->ReLoadItemPaletteBar();
    EXPECT_EQ(pForm->PaletteLink(info.get()), nullptr);
    pForm.reset();
}

TEST_F(ModelEditorFormTest, AValidityFromAWorkerReachesTheFormOnTheUserInterfaceThread)
{
    // Created on the thread that runs the test, which is the user interface thread here. The
    // pointer registered below is to a local object, so it is set back to null before the function
    // ends.
    CUiDispatcher dispatcher;
    SetUiHandOffDispatcher(&dispatcher);
    ProcSpaceForm& form = MakeSpace();
    EXPECT_EQ(form.GetValidaitySatus(), KzoModelEditorForm::kNotValidated);
    // The worker hands the change over and does not wait for it.
    std::thread worker([&form] { form.SetValidity(false); });
    // After the join the worker has surely finished, yet the state is unchanged, because no events
    // have run. That shows the change was queued and not written from the worker's thread.
    worker.join();
    EXPECT_EQ(form.GetValidaitySatus(), KzoModelEditorForm::kNotValidated);
    // Running events delivers the queued change. The wait is by condition and not by a fixed time,
    // and the expectation fails if the state never arrives.
    EXPECT_TRUE(app_test::RunEventsUntil([&] { return form.GetValidaitySatus() == KzoModelEditorForm::kInvalid; }));
    EXPECT_EQ(form.ValidityIcon()->toolTip(), QStringLiteral("Invalid"));
    // Called on the user interface thread, the change takes effect at once: the icon is checked
    // without running events in between.
    form.SetValidity(true);
    EXPECT_EQ(form.ValidityIcon()->toolTip(), QStringLiteral("Valid"));
    form.ResetValidatiyStatus();
    EXPECT_EQ(form.GetValidaitySatus(), KzoModelEditorForm::kNotValidated);
    SetUiHandOffDispatcher(nullptr);
}

}  // namespace
}  // namespace container_test
}  // namespace App

namespace {

// The delivered palettes, loaded as the program loads them.
class EditorPaletteTest : public app_test::ApplicationFolderTest {
protected:
    // The callbacks are registered before OnInitialUpdate, so that anything it tells the main form
    // finds a receiver. If the ASSERT fails, the test body is skipped but TearDown still runs.
    void SetUp() override
    {
        ApplicationFolderTest::SetUp();
        App::SetMainFormCallbacks(&m_form);
        ASSERT_TRUE(CLApplication::Instance()->OnInitialUpdate());
    }
    // The callbacks point to a member of this fixture and are taken back first. Instance counting
    // is a static setting, so it is switched off here to keep it from reaching later tests.
    void TearDown() override
    {
        App::SetMainFormCallbacks(nullptr);
        CKzoItemManager::EnableInstacneCounting(0);
        ApplicationFolderTest::TearDown();
    }
    // The captions of the shown links of the group at that index.
    static QStringList ShownLinks(QToolBox& bar, int nGroup)
    {
        QStringList captions;
        // isHidden() tells whether the link itself was hidden, while isVisible() would also be
        // false for a link on a page that is not open or in a form not shown yet. The index must
        // be a valid one, as the page is used unchecked.
        for (QToolButton* pLink : bar.widget(nGroup)->findChildren<QToolButton*>())
            if (!pLink->isHidden())
                captions << pLink->text();
        return captions;
    }

    // Records message boxes and dialogs, so that one raised while the delivered palettes load
    // cannot stop the run.
    RecordingDialogs m_dialogs;
    App::RecordingMainForm m_form;
};

TEST_F(EditorPaletteTest, ASearchShowsOnlyMatchingLinksAndHidesGroupsWithoutThem)
{
    App::WorkBenchForm form;
    ASSERT_TRUE(form.CreateEditorWindow());
    form.LoadItemPaletteBar();
    QToolBox& bar = *form.PaletteBar();
    ASSERT_GT(bar.count(), 3);
    const int nGroups = bar.count();
    QTest::keyClicks(form.PaletteSearch(), QStringLiteral("adc"));
    int nShownGroups = 0;
    for (int i = 0; i < bar.count(); ++i) {
        const QStringList shown = ShownLinks(bar, i);
        // Checked in both directions: a group with at least one matching link must be shown, and a
        // group without one must not be.
        EXPECT_EQ(form.IsPaletteGroupShown(i), !shown.isEmpty()) << bar.itemText(i).toStdString();
        for (const QString& caption : shown)
            EXPECT_TRUE(caption.contains(QStringLiteral("adc"), Qt::CaseInsensitive)) << caption.toStdString();
        nShownGroups += form.IsPaletteGroupShown(i) ? 1 : 0;
    }
    // Some groups but not all of them must remain. Without these two bounds, a search that hid
    // everything or filtered nothing could pass the loop above.
    EXPECT_GE(nShownGroups, 1);
    EXPECT_LT(nShownGroups, nGroups);
    // An empty search means no filter: the groups and the links hidden before have to come back,
    // not just the ones that match.
    form.PaletteSearch()->clear();
    for (int i = 0; i < bar.count(); ++i) {
        EXPECT_TRUE(form.IsPaletteGroupShown(i));
        for (QToolButton* pLink : bar.widget(i)->findChildren<QToolButton*>())
            EXPECT_FALSE(pLink->isHidden());
    }
    form.show();
    form.resize(1100, 700);
    SaveTestShot(form, "edit-workbench-form");
}

TEST_F(EditorPaletteTest, ADescriptorAtItsInstanceLimitIsDisabledWithItsPeers)
{
    App::WorkBenchForm form;
    ASSERT_TRUE(form.CreateEditorWindow());
    form.LoadItemPaletteBar();
    // A descriptor with peers in the palette, and a limit.
    CPaletteItemGroup* const pGroup = form.GetModelPaletteGroup();
    ASSERT_NE(pGroup, nullptr);
    CKzoItemInfo* pLimited = nullptr;
    std::list<CPaletteItem*> entries;
    std::vector<CKzoItemInfo*> peers;
    // A std::function and not a plain lambda, because the body calls itself by name to go down
    // into child groups.
    std::function<void(const CPaletteItemGroup&)> walk = [&](const CPaletteItemGroup& group) {
        for (const auto& pChild : group.GetChildren()) {
            if (auto* const pEntry = dynamic_cast<CPaletteItem*>(pChild.get())) {
                CKzoItemInfo* const pInfo = pEntry->GetItemInfo();
                std::list<EKzoItemType> types;
                if (pInfo != nullptr)
                    pInfo->GetPeerItemTypes(types);
                // Picks the first descriptor that fits: it has a limit above 0, names peer types
                // and has a link on this form. Once pLimited is set the condition fails, so later
                // candidates are passed over.
                if (pLimited == nullptr && pInfo != nullptr && pInfo->m_nInstanceLimit > 0 && !types.empty() &&
                    form.PaletteLink(pInfo) != nullptr) {
                    pLimited = pInfo;
                    // A peer type may lead back to the descriptor itself or to one without a link
                    // here; both are left out, since there would be no separate button to check.
                    for (EKzoItemType eType : types)
                        if (CPaletteItem* const pPeer = pGroup->GetPaletteItem(eType))
                            if (pPeer->GetItemInfo() != pInfo && form.PaletteLink(pPeer->GetItemInfo()) != nullptr)
                                peers.push_back(pPeer->GetItemInfo());
                }
            } else if (auto* const pChildGroup = dynamic_cast<CPaletteItemGroup*>(pChild.get())) {
                walk(*pChildGroup);
            }
        }
    };
    walk(*pGroup);
    ASSERT_NE(pLimited, nullptr);
    EXPECT_TRUE(form.PaletteLink(pLimited)->isEnabled());
    // The descriptors belong to the loaded palette and not to this test, so the count is
    // remembered and put back below.
    const int32_t nUses = pLimited->m_nUseCount;
    // The limit is reached by setting the count by hand instead of placing items. With a limit of
    // 1, for example, a count of 1 already disables the link, as there is no room for another.
    pLimited->m_nUseCount = pLimited->m_nInstanceLimit;
    form.UpdateItemPaletteState(pLimited);
    EXPECT_FALSE(form.PaletteLink(pLimited)->isEnabled());
    // The use counts of the peers were not touched, so their disabled links follow from the
    // limited descriptor alone: it and its peers draw on the same limit.
    for (CKzoItemInfo* pPeer : peers)
        EXPECT_FALSE(form.PaletteLink(pPeer)->isEnabled()) << platform::ToUtf8(pPeer->m_strName);
    pLimited->m_nUseCount = nUses;
    // The state is worked out anew from the count, so lowering the count is enough to enable the
    // link again.
    form.UpdateItemPaletteState(pLimited);
    EXPECT_TRUE(form.PaletteLink(pLimited)->isEnabled());
}

}  // namespace

namespace {

// What a person does to see an item's settings: a palette link clicked takes the chosen tool to
// the canvas, a click there places the item, and the right button released on it (or
// "Properties..." of its menu) shows the generated pages of its places in the property sheet.
TEST_F(EditorPaletteTest, AnItemPlacedFromThePaletteShowsItsGeneratedPagesOnTheRightButton)
{
    App::WorkBenchForm form;
    ASSERT_TRUE(form.CreateEditorWindow());
    form.LoadItemPaletteBar();
    form.resize(1200, 800);
    form.show();
    // The signal generator of the palette: its settings are public.
    CKzoItemInfo* pInfo = nullptr;
    // Goes down the palette tree and keeps the first signal generator that has a link on this
    // form. The test for a null pInfo makes later matches leave it alone.
    std::function<void(const CPaletteItemGroup&)> walk = [&](const CPaletteItemGroup& group) {
        for (const auto& pChild : group.GetChildren()) {
            if (auto* const pEntry = dynamic_cast<CPaletteItem*>(pChild.get())) {
                CKzoItemInfo* const pCandidate = pEntry->GetItemInfo();
                if (pInfo == nullptr && pCandidate != nullptr && pCandidate->m_eItemType == kItemSignalGenerator &&
                    form.PaletteLink(pCandidate) != nullptr)
                    pInfo = pCandidate;
            } else if (auto* const pChildGroup = dynamic_cast<CPaletteItemGroup*>(pChild.get())) {
                walk(*pChildGroup);
            }
        }
    };
    walk(*form.GetModelPaletteGroup());
    ASSERT_NE(pInfo, nullptr);
    QToolButton* const pLink = form.PaletteLink(pInfo);
    QTest::mouseClick(pLink, Qt::LeftButton);
    // Clicking the link replaces the canvas's current tool. The cast also proves its kind, and the
    // check below that it carries the descriptor clicked.
    auto* const pTool = dynamic_cast<App::CKzoItemObjectTool*>(form.GetCanvas()->GetTool(CTDCanvas::TOOL_CURRENT));
    ASSERT_NE(pTool, nullptr);
    EXPECT_EQ(pTool->GetItemInfo(), pInfo);
    // The canvas hands the click to its current tool, over the free canvas.
    pTool->SetHitTest(CTDObject::kHitToolPoint);
    // The tool is called directly, so its hit state had to be set by hand above. A result of 1
    // means the click was handled, and the item is then looked up in the diagram.
    EXPECT_EQ(pTool->OnLButtonDown(MK_LBUTTON, CTPointF(120, 120)), 1);
    std::vector<App::CKzoItemObject*> placed;
    // Walks the block layer by sibling links; the cast passes over nodes that are not items.
    // Exactly one item must be there, as the form started empty.
    for (CTTreeNode* pNode = form.GetModelDiagram()->GetBlockLayer().GetFirstChild(); pNode != nullptr;
         pNode = pNode->GetNextSibling())
        if (auto* const pObject = dynamic_cast<App::CKzoItemObject*>(pNode))
            placed.push_back(pObject);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->GetItem()->GetItemInfo(), pInfo);

    // The right button released over the item, through the item's own tool.
    CTRefPtr<CTDObjectTool> pObjectTool(placed[0]->CreateObjectTool());
    auto* const pItemTool = dynamic_cast<App::CKzoItemObjectTool*>(pObjectTool.Get());
    ASSERT_NE(pItemTool, nullptr);
    // The tool is used outside the canvas's own handling, so it gets its canvas and its object
    // here, before the button event that needs both.
    pItemTool->SetCanvas(form.GetCanvas());
    pItemTool->SetObject(placed[0]);
    // The point lies 5 to the right of and 5 below the place where the item was put, so the
    // release falls on the item.
    pItemTool->OnRButtonUp(0, CTPointF(125, 125));
    App::KzoItemPropertySheet& sheet = *form.PropertySheet();
    QStringList tabs;
    for (int i = 0; i < sheet.PageCount(); ++i)
        tabs << sheet.Tabs()->tabText(i);
    // Its settings are all general ones: the general page, selected, and its pin configuration.
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("General"), QStringLiteral("Pin Configuration")}));
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    // The general tab is the generated page with a control per shown parameter.
    auto* const pGeneral = dynamic_cast<App::KzoItemPropertyPage*>(sheet.get_PropertyPage(0));
    ASSERT_NE(pGeneral, nullptr);
    EXPECT_TRUE(pGeneral->HasProperties());
    EXPECT_EQ(pGeneral->GetItemObject(), placed[0]);
    EXPECT_EQ(pGeneral->findChildren<QLabel*>().isEmpty(), false);

    // "Properties..." of the item's menu shows them again after the model's page.
    form.UpdatePropertyBarSelection(nullptr, false);
    // Without an object the sheet falls back to the single page of the model. This makes the
    // return of the item's pages below a real change.
    EXPECT_EQ(sheet.PageCount(), 1);
    EXPECT_EQ(pItemTool->OnContextMenu(App::CKzoItemObjectTool::kMenuProperties), 1);
    EXPECT_EQ(sheet.PageCount(), tabs.size());
    sheet.Tabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    SaveTestShot(sheet, "integ-item-sheet");
    SaveTestShot(form, "integ-workbench-item");
    // Unbinds the tool from the placed item before either of them goes.
    pItemTool->SetObject(nullptr);
}

}  // namespace

namespace App {
namespace container_test {
namespace {

// A composite of the running workbench opened for editing from its menu entry: its copy shows in
// a form of its own; closing that form, or the main form closing the composite's form, ends the
// edit, with the question only when the copy changed.
TEST_F(ModelEditorFormTest, ACompositeOpensInItsOwnFormAndClosingItEndsTheEdit)
{
    auto pMain = std::make_unique<MainForm>();
    MainForm& main = *pMain;
    main.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    main.InitialUpdate();
    WorkBenchForm* const pWorkbench = main.WorkbenchForm();
    ASSERT_NE(pWorkbench, nullptr);
    CKzoModelDiagram& workbench = *pWorkbench->GetModelDiagram();

    // Builds a composite by hand: a descriptor held by a counted pointer, the item in the
    // workbench's layer and an inner diagram with two sinks. The qualified CreateItem goes past
    // any override in the composite class.
    auto* const pInfo = new CKzoCompItemInfo;
    pInfo->m_eItemType = kItemHWComposite;
    pInfo->m_strName = L"Composite_Item";
    pInfo->m_strDisplayName = L"Head";
    const CClassRefPtr<CKzoItemInfo> keep(pInfo);
    CTRefPtr<CKzoCompositeItemObject> composite(new CKzoCompositeItemObject);
    ASSERT_TRUE(composite->CKzoItemObject::CreateItem(workbench.GetNextUID(), pInfo));
    workbench.GetBlockLayer().AppendChild(*composite);
    CTRefPtr<CKzoModelDiagram> inner(new CKzoModelDiagram(L"HardwareSpace"));
    inner->OnInitialUpdate();
    for (float x : {20.0f, 140.0f}) {
        CTRefPtr<CKzoItemObject> sink(new CKzoItemObject);
        ASSERT_TRUE(sink->CreateItem(inner->GetNextUID(), m_sink.get()));
        // The object goes into the drawing layer and its item into the diagram's item list, and
        // the pins are updated last, with both in place. The two sinks stand at X 20 and 140 with
        // a width of 60, so they do not overlap.
        sink->SetRect(CTRectF(x, 40.0f, 60.0f, 40.0f));
        inner->GetBlockLayer().AppendChild(*sink);
        inner->AddChildItem(sink->GetItem());
        sink->UpdatePinInfo();
    }
    composite->SetInnerDiagram(inner.Get());
    // Binding works on the inner diagram, so it must follow the line that sets it.
    composite->BindInnerItems();

    // Finds the form that edits the composite by comparing diagram pointers. The copy is tested
    // first: without an open edit it is null, and a form without a diagram would otherwise match.
    const auto editingForm = [&main, &composite]() -> KzoModelEditorForm* {
        for (KzoModelEditorForm* form : main.EditorForms())
            if (composite->GetEditingCopy() && form->GetModelDiagram() == composite->GetEditingCopy())
                return form;
        return nullptr;
    };
    // The menu entry "Show Diagram" of the item's tool: through the workbench form to the main form.
    ASSERT_TRUE(composite->ShowDiagram());
    KzoModelEditorForm* form = editingForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->IsCompositeItemDiagram());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Head"));
    // The form shows a copy with the same two sinks. Edits go to that copy, so the composite's own
    // inner diagram stays as it is until the edit is accepted.
    EXPECT_EQ(Children(composite->GetEditingCopy()->GetBlockLayer()).size(), 2u);
    SaveTestShot(*form, "composite-editing-form");
    // Asked again, the open form comes forward: no second copy.
    CKzoModelDiagram* const copy = composite->GetEditingCopy();
    EXPECT_TRUE(composite->ShowDiagram());
    // The pointer is the same as before, so edits already made in the open copy are not lost by
    // asking for the diagram a second time.
    EXPECT_EQ(composite->GetEditingCopy(), copy);

    // Unchanged: the main form closes the composite's form and the edit ends without a question.
    main.CloseOpenComposite(composite.Get());
    // Closing posts its deletion and may queue further work, so both kinds of events are run
    // before the end of the edit is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(composite->GetEditingCopy(), nullptr);
    EXPECT_TRUE(Texts().empty());

    // Changed and closed by its own close box: the question, cancelled, leaves the type as it was.
    ASSERT_TRUE(composite->ShowDiagram());
    // The earlier form pointer belongs to the form that was closed, so the new one has to be
    // looked up.
    form = editingForm();
    ASSERT_NE(form, nullptr);
    // The extra reference keeps the object alive while it is taken out of the copy. Removing it is
    // the change that makes closing ask.
    const CTRefPtr<CKzoItemObject> first(Children(composite->GetEditingCopy()->GetBlockLayer())[0]);
    ASSERT_EQ(composite->GetEditingCopy()->RemoveObject(first.Get(), 1), 1);
    m_dialogs.Answer(IDCANCEL);
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(composite->GetEditingCopy(), nullptr);
    EXPECT_EQ(Texts(), std::vector<std::wstring>{CKzoCompositeItemObject::kAskUpdateAll});
    // One sink was removed from the copy, but the inner diagram still has two: after the cancelled
    // question the change went away with the copy.
    EXPECT_EQ(Children(inner->GetBlockLayer()).size(), 2u);

    // The composite leaves the workbench and gives up its inner diagram before the main form is
    // destroyed, as the test still holds references to both.
    workbench.GetBlockLayer().RemoveChild(*composite);
    composite->SetInnerDiagram(nullptr);
    pMain.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Removing a procedure space closes the open editors of the composites it holds, also one inside
// a state item; a composite of the workbench keeps its editor.
TEST_F(ModelEditorFormTest, RemovingAProcedureSpaceClosesTheEditorsOfItsCompositesOnly)
{
    auto pMain = std::make_unique<MainForm>();
    MainForm& main = *pMain;
    main.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    main.InitialUpdate();
    main.Ribbon().FileItem(QStringLiteral("New Procedure Space"))->trigger();
    auto* const pSpace = dynamic_cast<ProcSpaceForm*>(main.SelectedEditor());
    ASSERT_NE(pSpace, nullptr);
    ASSERT_EQ(ReadInto(*pSpace, kStateWithPair), 1);
    CKzoStateItemObject* const pState = Children<CKzoStateItemObject>(pSpace->GetModelDiagram()->GetBlockLayer()).at(0);
    CKzoModelDiagram& workbench = *main.WorkbenchForm()->GetModelDiagram();

    // Makes a composite with an empty inner diagram in the given layer. The id comes from the
    // diagram that holds the layer, not from the layer, so a composite inside a state still gets
    // an id unique in its procedure space. EXPECT_TRUE is used because the lambda returns a value.
    const auto makeComposite = [](EKzoItemType eType, CTDGroupObject& layer, CKzoModelDiagram& holder,
                                  const wchar_t* pszSpace) {
        auto* const pInfo = new CKzoCompItemInfo;
        pInfo->m_eItemType = eType;
        pInfo->m_strName = L"Composite_Item";
        pInfo->m_strDisplayName = pszSpace;
        const CClassRefPtr<CKzoItemInfo> keep(pInfo);
        CTRefPtr<CKzoCompositeItemObject> composite(new CKzoCompositeItemObject);
        EXPECT_TRUE(composite->CKzoItemObject::CreateItem(holder.GetNextUID(), pInfo));
        layer.AppendChild(*composite);
        CTRefPtr<CKzoModelDiagram> inner(new CKzoModelDiagram(pszSpace));
        inner->OnInitialUpdate();
        composite->SetInnerDiagram(inner.Get());
        composite->BindInnerItems();
        return composite;
    };
    const CTRefPtr<CKzoCompositeItemObject> nested =
        makeComposite(kItemActionComposite, pState->GetItemLayer(), *pSpace->GetModelDiagram(), L"ActionSpace");
    const CTRefPtr<CKzoCompositeItemObject> hardware =
        makeComposite(kItemHWComposite, workbench.GetBlockLayer(), workbench, L"HardwareSpace");
    // Returns a guarded pointer, which turns null when the form is deleted. The checks after the
    // removal depend on this, as a plain pointer could not tell.
    const auto editingForm = [&main](CKzoCompositeItemObject& composite) -> QPointer<KzoModelEditorForm> {
        for (KzoModelEditorForm* form : main.EditorForms())
            if (composite.GetEditingCopy() && form->GetModelDiagram() == composite.GetEditingCopy())
                return form;
        return nullptr;
    };
    // Both editors are open before the removal, one for each diagram, so that closing too few and
    // closing too many can both be seen.
    ASSERT_TRUE(nested->ShowDiagram());
    ASSERT_TRUE(hardware->ShowDiagram());
    const QPointer<KzoModelEditorForm> nestedForm = editingForm(*nested);
    const QPointer<KzoModelEditorForm> hardwareForm = editingForm(*hardware);
    ASSERT_FALSE(nestedForm.isNull());
    ASSERT_FALSE(hardwareForm.isNull());

    // The answer to the question raised by the removal; pSpace must not be used after the next
    // line.
    m_dialogs.Answer(IDYES);
    ASSERT_TRUE(main.RemoveProcedureForm(pSpace));
    pState->GetItemLayer().RemoveChild(*nested);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The nested form has been destroyed and its edit ended, although its composite sits a level
    // down, inside the state. A search through the top layer alone would have missed it.
    EXPECT_TRUE(nestedForm.isNull());
    EXPECT_EQ(nested->GetEditingCopy(), nullptr);
    // The workbench's composite was not part of the removed space. Its form must be neither
    // deleted nor hidden, hence the second check.
    ASSERT_FALSE(hardwareForm.isNull());
    EXPECT_TRUE(hardwareForm->isVisible());

    // The remaining editor is closed by hand, so that no edit is open when the composites are
    // taken apart and the main form goes.
    main.CloseOpenComposite(hardware.Get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    workbench.GetBlockLayer().RemoveChild(*hardware);
    nested->SetInnerDiagram(nullptr);
    hardware->SetInnerDiagram(nullptr);
    pMain.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A renewed composite type, told as a "Lumo Composite" or an "IHL Composite", of either kind:
// every editor form's palette loads again once the telling is over.
TEST_F(ModelEditorFormTest, ARenewedCompositeTypeReloadsThePalettesOfEveryForm)
{
    auto pMain = std::make_unique<MainForm>();
    MainForm& main = *pMain;
    main.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
    main.InitialUpdate();
    main.Ribbon().FileItem(QStringLiteral("New Procedure Space"))->trigger();
    auto* const pSpace = dynamic_cast<ProcSpaceForm*>(main.SelectedEditor());
    ASSERT_NE(pSpace, nullptr);
    WorkBenchForm* const pWorkbench = main.WorkbenchForm();

    auto* const pInfo = new CKzoCompItemInfo;
    pInfo->m_eItemType = kItemActionComposite;
    pInfo->m_strName = L"Composite_Item";
    const CClassRefPtr<CKzoItemInfo> keep(pInfo);
    CPaletteItemGroup root;
    auto pGroup = std::make_unique<CPaletteItemGroup>();
    pGroup->SetName(CKzoCompositeItemObject::kLumoComposite);
    pGroup->AddItem(std::make_unique<CPaletteItem>(pInfo));
    root.AddItem(std::move(pGroup));

    using Hook = void (MainForm::*)(CKzoItemInfo*, bool);
    // The two functions, each told once for an action and once for a hardware composite. Both have
    // the same signature, so one pointer type covers the four rows.
    const struct {
        Hook hook;
        bool bAction;
    } cases[] = {{&MainForm::OnUpdateLumoCompositeItem, true},
                 {&MainForm::OnUpdateLumoCompositeItem, false},
                 {&MainForm::OnUpdateIHLCompositeItem, true},
                 {&MainForm::OnUpdateIHLCompositeItem, false}};
    for (const auto& told : cases) {
        SCOPED_TRACE(told.bAction ? "action composite" : "hardware composite");
        std::vector<QPointer<QWidget>> pages;
        for (KzoModelEditorForm* pForm : {static_cast<KzoModelEditorForm*>(pWorkbench), static_cast<KzoModelEditorForm*>(pSpace)}) {
            // Loaded anew in each round, because the round before replaced the pages. The pointers
            // collected here must belong to pages the coming call can still throw away.
            pForm->LoadItemPaletteBar(&root);
            ASSERT_GT(pForm->PaletteBar()->count(), 0);
            pages.emplace_back(pForm->PaletteBar()->widget(0));
        }
        (main.*told.hook)(pInfo, told.bAction);
        // The reload is put off until events run, so without this the old pages would still be
        // there.
        QCoreApplication::processEvents();
        for (const QPointer<QWidget>& page : pages)
            EXPECT_TRUE(page.isNull());
    }
    // The bars were filled from a tree local to this test; they are emptied before the main form
    // and then the tree are destroyed.
    pWorkbench->LoadItemPaletteBar(nullptr);
    pSpace->LoadItemPaletteBar(nullptr);
    pMain.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace container_test
}  // namespace App
