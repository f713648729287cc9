// Procedure group forms and the scan page's manipulation over the real workspaces and execution
// manager (the layers around them faked): the forms are shown offscreen and clicked with QTest,
// the manipulation's thread is released as the scan page's execution-state handler does.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

#include "app/KzoItemObject.h"
#include "app/Manipulation.h"
#include "app/SAWItemProcGroupForm.h"
#include "app/SAWItemProcListConfForm.h"
#include "app/ScanAreaWindow.h"
#include "app/UIIHLFile.h"
#include "app/UiHandOff.h"
#include "app/tests/WorkspacesExecutionFixture.h"
#include "app/tests/support/FakeScanAreaPage.h"
#include "app/tests/support/InstrumentTestSupport.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Guid.h"
#include "zam/tests/support/FakeInputState.h"
#include "orvane/tests/support/TestShots.h"

namespace workspaces_execution_test {
namespace {

// Base fixture for the group form tests and, through ManipulationTest, for the manipulation tests.
// Form builds and shows a form, Click starts or stops a procedure, RunsGroupRecordOf waits until
// the start has gone through, and EndRun plays the run's end. A run stays on after its thread has
// ended, so a test that starts one has to end it with EndRun.
class ProcedureGroupTest : public WorkspacesExecutionTest {
protected:
    void SetUp() override
    {
        WorkspacesExecutionTest::SetUp();
        ConnectHardware();
    }
    void TearDown() override
    {
        // The forms go before the base fixture is torn down, the reverse of the order in which
        // they were built, because they work with the workspaces that the base provides.
        m_forms.clear();
        WorkspacesExecutionTest::TearDown();
    }

    // The group of the procedures (name, type), in a form shown offscreen.
    SAWItemProcGroupForm& Form(const std::vector<std::pair<std::wstring, std::wstring>>& procedures, int nType = 0,
                               std::shared_ptr<SAWItemProcGroup> pGroup = nullptr)
    {
        // The procedures count only when no group is passed. With a group the list is ignored, so
        // callers pass {} and the rows come from the group's own entries.
        if (!pGroup) {
            pGroup = std::make_shared<SAWItemProcGroup>();
            for (const auto& [name, type] : procedures) {
                CKzoModelDiagram& model = Procedure(name, true, type);
                pGroup->pmlistSAWItemProc->push_back({&model, L"", name});
            }
        }
        // All forms of a test share this one record, so the type given to the latest form also
        // applies to the forms made before it.
        m_groupRecord.nType = nType;
        auto pForm = std::make_unique<SAWItemProcGroupForm>(pGroup);
        pForm->m_psProcGroup = &m_groupRecord;
        pForm->Initialize();
        pForm->show();
        // A non-fatal check, since the ASSERT macros return without a value and cannot be used in
        // a method that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pForm.get()));
        m_forms.push_back(std::move(pForm));
        // The reference stays valid when further forms are added: the vector may move its
        // unique_ptrs, but the forms themselves stay where they are. It dangles once m_forms is
        // cleared.
        return *m_forms.back();
    }
    // A row that does not exist makes at() throw, which fails the test instead of reading past the
    // rows.
    static QAbstractButton* Button(SAWItemProcGroupForm& form, size_t n) { return form.Rows().at(n).pmExeBtn; }
    static void Click(QAbstractButton* pButton) { QTest::mouseClick(pButton, Qt::LeftButton); }
    // The workspaces run the form's record of a kind-13 start.
    bool RunsGroupRecordOf(SAWItemProcGroupForm& form)
    {
        // Three conditions have to hold together: the workspaces hold a group run, the thread that
        // started it has ended, and the form keeps exactly one record. The last one rules out the
        // moment when an old run's record is still waiting next to the new one. Which button was
        // pressed is not looked at.
        return RunEventsUntil([&] {
            return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindProcedureGroup &&
                   !m_pWorkspaces->IsExecuteThreadRunning() && form.InitiatorCount() == 1;
        });
    }
    // The run ends as the main form hears of it.
    void EndRun()
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
        // Events posted by the stop are delivered here, so the forms have handled the end when the
        // helper returns and the tests can check them directly.
        QCoreApplication::processEvents();
    }

    // The forms keep a pointer to this record. It is declared before m_forms and so is destroyed
    // after them.
    CKzoProcGroupItemInfo::SProcGroup m_groupRecord;
    std::vector<std::unique_ptr<SAWItemProcGroupForm>> m_forms;
};

// Checks the layout arithmetic. A row is 23 pixels high with 5 between rows, so n rows need 23n +
// 5(n - 1): 135 for five and 219 for eight. Against a list area of 170 the first fits and the
// second has to scroll.
TEST_F(ProcedureGroupTest, RowsTakeTwentyThreePixelsAndFiveBetweenAndNarrowForTheScrollBar)
{
    // Parentheses, not braces: this is a count and a value, giving five equal entries. Each of
    // them gets a diagram and a row of its own although the names are the same.
    const std::vector<std::pair<std::wstring, std::wstring>> five(5, {L"P", L"Scan"});
    const std::vector<std::pair<std::wstring, std::wstring>> eight(8, {L"P", L"Scan"});
    SAWItemProcGroupForm& small = Form(five);
    // A list area of 170 pixels.
    small.resize(SAWItemProcGroupForm::kMinWidth, small.height() - small.ScrollArea()->height() + 170);
    ASSERT_EQ(small.ScrollArea()->height(), 170);
    EXPECT_EQ(small.ListHeight(), 135);
    const int nFull = Button(small, 0)->width();
    // The 27 pixels are the open button's share of the row: a gap of 2 and a width of 25, as the
    // geometry check below shows.
    EXPECT_EQ(nFull, SAWItemProcGroupForm::kMinWidth - 16 - 27);
    // QRect::bottom() is the last pixel inside the rectangle, so 1 is added to get the edge. The
    // fifth row starts at 4 * 28 = 112 and ends at 112 + 23 = 135.
    EXPECT_EQ(Button(small, 4)->geometry().bottom() + 1, 135);
    EXPECT_EQ(small.Rows()[0].pmOpenBtn->geometry(), QRect(nFull + 2, 0, 25, 23));
    // The panel is never lower than the list area: five rows need 135 but the panel fills all 170,
    // while eight rows stretch it to 219 below.
    EXPECT_EQ(small.Panel()->height(), 170);
    EXPECT_FALSE(small.NoProcedureLabel()->isVisible());

    SAWItemProcGroupForm& large = Form(eight);
    large.resize(SAWItemProcGroupForm::kMinWidth, large.height() - large.ScrollArea()->height() + 170);
    EXPECT_EQ(large.ListHeight(), 219);
    // 219 is more than 170, so each procedure button gives up 20 pixels to the scroll bar.
    EXPECT_EQ(Button(large, 0)->width(), nFull - 20);
    EXPECT_EQ(large.Panel()->height(), 219);

    SAWItemProcGroupForm& empty = Form({});
    EXPECT_TRUE(empty.NoProcedureLabel()->isVisible());
    EXPECT_EQ(empty.NoProcedureLabel()->text(), QStringLiteral("No Procedure Selected"));
    EXPECT_EQ(empty.minimumSize(), QSize(236, 128));
    EXPECT_FALSE(empty.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // A longer description moves the list down by its extra lines.
    const int nTop = empty.ScrollArea()->y();
    const int nLabel = empty.DescriptionLabel()->height();
    empty.set_ProcExeTypeDesc(L"Press a procedure, then click on the scan area: the tip goes there and the procedure runs");
    EXPECT_GT(empty.ScrollArea()->y(), nTop);
    EXPECT_EQ(empty.ScrollArea()->y() - nTop, empty.DescriptionLabel()->height() - nLabel);
    // The list's lower edge stays 8 pixels above the configure button, so the longer description
    // is paid for by the list's height and not by the controls below it.
    EXPECT_EQ(empty.ScrollArea()->geometry().bottom() + 1 + 8, empty.ConfigureButton()->y());
}

// Follows one run from click to end: the record that the workspaces hold, the button's state and
// colours while it runs, and the release afterwards.
TEST_F(ProcedureGroupTest, ARunningButtonRunsAGroupStartAndIsDrawnYellowGreen)
{
    SAWItemProcGroupForm& form = Form({{L"Scan", L"Scan"}, {L"Approach", L"Approach"}});
    Click(Button(form, 0));
    ASSERT_TRUE(RunsGroupRecordOf(form));
    // The cast is valid only for a group run, which the assertion before it has established.
    const auto* pRecord = static_cast<const SProcExeInitiarorParam*>(m_pWorkspaces->GetExecutionObject());
    EXPECT_EQ(pRecord->hButton, Button(form, 0));
    // The form is converted to QWidget first so that the same base class address is compared as
    // the one in the record.
    EXPECT_EQ(pRecord->hWnd, static_cast<const QWidget*>(&form));
    EXPECT_TRUE(Button(form, 0)->isChecked());
    EXPECT_EQ(form.RunningButton(), Button(form, 0));

    const QImage shot = form.grab().toImage();
    SaveTestShot(shot, "procedure-group-form");
    const auto TopOf = [&](QAbstractButton* pButton) {
        // The sample lies one pixel inside the top edge, at half the button's width. It is mapped
        // to the form's coordinates because the picture shows the whole form.
        const QPoint at = pButton->mapTo(&form, QPoint(pButton->width() / 2, 1));
        // On a scaled display the grabbed image has more pixels than the form has logical units,
        // so the position is multiplied by the ratio. At a ratio of 2, (50, 10) is read at (100,
        // 20).
        return shot.pixelColor(at * shot.devicePixelRatio());
    };
    const auto BottomOf = [&](QAbstractButton* pButton) {
        const QPoint at = pButton->mapTo(&form, QPoint(pButton->width() / 2, pButton->height() - 2));
        return shot.pixelColor(at * shot.devicePixelRatio());
    };
    // The named colours are (154, 205, 50) for yellowgreen and (169, 169, 169) for darkgray. Green
    // and blue tell the two apart clearly, which is why those channels are checked on the running
    // button.
    const QColor yellowGreen(QStringLiteral("yellowgreen"));
    const QColor darkGray(QStringLiteral("darkgray"));
    // The tolerances allow for the shading, which has already begun one pixel below the edge.
    // Green may lie between 193 and 217, blue between 26 and 74.
    EXPECT_NEAR(TopOf(Button(form, 0)).green(), yellowGreen.green(), 12);
    EXPECT_NEAR(TopOf(Button(form, 0)).blue(), yellowGreen.blue(), 24);
    EXPECT_NEAR(TopOf(Button(form, 1)).red(), darkGray.red(), 12);
    EXPECT_NEAR(TopOf(Button(form, 1)).blue(), darkGray.blue(), 12);
    // Both buttons fade to nearly white at the bottom. For the running one blue is the telling
    // channel, as it has to climb from about 50 to above 230.
    EXPECT_GT(BottomOf(Button(form, 1)).red(), 240);
    EXPECT_GT(BottomOf(Button(form, 0)).blue(), 230);

    // The end of the kind-13 run releases it and frees its record.
    EndRun();
    EXPECT_FALSE(Button(form, 0)->isChecked());
    EXPECT_EQ(form.RunningButton(), nullptr);
    EXPECT_EQ(form.InitiatorCount(), 0u);
}

TEST_F(ProcedureGroupTest, AClickThatCannotStartLeavesTheButtonReleasedWithoutAMessage)
{
    SAWItemProcGroupForm& form = Form({{L"Scan", L"Scan"}});
    // The fake layer now answers 0 when asked whether the global state is running, and with that
    // answer the start is refused.
    m_comm.SetResult("IsGlobalStateRunning", 0);
    Click(Button(form, 0));
    EXPECT_FALSE(Button(form, 0)->isChecked());
    EXPECT_EQ(form.RunningButton(), nullptr);
    EXPECT_EQ(form.InitiatorCount(), 0u);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(m_pWorkspaces->IsExecuteThreadRunning());
}

// Sets the ways to stop a run against each other: a click on the running button or on another one
// releases the button at once, while Escape leaves it checked until the run's end arrives.
TEST_F(ProcedureGroupTest, ASecondClickAnotherButtonOrEscapeStopAndRelease)
{
    SAWItemProcGroupForm& form = Form({{L"Scan", L"Scan"}, {L"Approach", L"Approach"}});
    Click(Button(form, 0));
    ASSERT_TRUE(RunsGroupRecordOf(form));
    // Starting may have called StopProcedure already, so the test looks for a rise over this count
    // and not for a fixed number.
    const size_t nStops = m_comm.Count("StopProcedure");
    // A second click on the running button.
    Click(Button(form, 0));
    EXPECT_FALSE(Button(form, 0)->isChecked());
    EXPECT_EQ(form.RunningButton(), nullptr);
    EXPECT_GT(m_comm.Count("StopProcedure"), nStops);
    // The click released the button, but the record lives until the run's end, so the end is still
    // needed before the count can be 0.
    EndRun();
    EXPECT_EQ(form.InitiatorCount(), 0u);

    // Another button while one runs: the first is released at once.
    Click(Button(form, 0));
    ASSERT_TRUE(RunsGroupRecordOf(form));
    Click(Button(form, 1));
    EXPECT_FALSE(Button(form, 0)->isChecked());
    EXPECT_TRUE(Button(form, 1)->isChecked());
    // The new start waits for the old run's end.
    EndRun();
    EXPECT_TRUE(Button(form, 1)->isChecked()) << "the old record names the other button";
    // RunsGroupRecordOf would not do here, because it does not tell the two buttons apart. The
    // record is tested for null since there may be no execution object between the old run and the
    // new one.
    ASSERT_TRUE(RunEventsUntil([&] {
        const auto* pRecord = static_cast<const SProcExeInitiarorParam*>(m_pWorkspaces->GetExecutionObject());
        return pRecord != nullptr && pRecord->hButton == Button(form, 1) && !m_pWorkspaces->IsExecuteThreadRunning();
    }));
    EXPECT_EQ(form.InitiatorCount(), 1u) << "the first run's record went with its end";

    // Escape stops the run; the button waits for its end.
    const size_t nBefore = m_comm.Count("StopProcedure");
    form.activateWindow();
    // The key is sent to the form itself, not to a button.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_GT(m_comm.Count("StopProcedure"), nBefore);
    EXPECT_TRUE(Button(form, 1)->isChecked());
    EndRun();
    EXPECT_FALSE(Button(form, 1)->isChecked());
    EXPECT_EQ(form.InitiatorCount(), 0u);
}

// Removes a procedure that is running in one form and merely listed in another, then renames the
// one that remains.
TEST_F(ProcedureGroupTest, ARemovedProcedureLeavesEveryOpenForm)
{
    SAWItemProcGroupForm& first = Form({{L"Scan", L"Scan"}, {L"Approach", L"Approach"}});
    auto pShared = std::make_shared<SAWItemProcGroup>(*first.Group());
    // Copying the group copies only the shared pointer to its list. The second group gets a list
    // of its own here; otherwise removing the entry through the first form would change the second
    // form's list too.
    pShared->pmlistSAWItemProc = std::make_shared<std::vector<SAWItemProc>>(*first.Group()->pmlistSAWItemProc);
    SAWItemProcGroupForm& second = Form({}, 0, pShared);
    // Both lists point to the same diagram, so this one pointer identifies the row in either form.
    // It is fetched now because the row is gone after the removal.
    CKzoModelDiagram* pScan = first.Rows()[0].pmProc.pModelDiagram;
    ASSERT_EQ(second.Rows().size(), 2u);
    Click(Button(first, 0));
    ASSERT_TRUE(RunsGroupRecordOf(first));

    for (SAWItemProcGroupForm* pForm : {&first, &second})
        pForm->OnUpdateProcedure(pScan, SAWItemProcGroupForm::kProcedureRemoved);
    for (SAWItemProcGroupForm* pForm : {&first, &second}) {
        ASSERT_EQ(pForm->Rows().size(), 1u);
        EXPECT_EQ(pForm->Rows()[0].pmProc.sszName, L"Approach");
        EXPECT_EQ(Button(*pForm, 0)->geometry().top(), 0);
    }
    EXPECT_EQ(first.RunningButton(), nullptr) << "its run was stopped first";

    CKzoModelDiagram* pApproach = first.Rows()[0].pmProc.pModelDiagram;
    // The notification carries no name, only the diagram and the kind of change. The title
    // therefore has to be set first for the form to pick it up.
    pApproach->SetTitle(L"Coarse Approach");
    first.OnUpdateProcedure(pApproach, SAWItemProcGroupForm::kProcedureRenamed);
    EXPECT_EQ(Button(first, 0)->text(), QStringLiteral("Coarse Approach"));
    EndRun();
}

// Covers a form that is destroyed while its run is still on, then a new form over the same group.
TEST_F(ProcedureGroupTest, ClosingAFormKeepsItsPlaceAndFreesARecordWhoseEndNeverCame)
{
    auto pGroup = std::make_shared<SAWItemProcGroup>();
    {
        SAWItemProcGroupForm& form = Form({{L"Scan", L"Scan"}}, 0);
        // The test keeps the group alive after its form is gone, since the stored window place is
        // what the second form has to find.
        pGroup = form.Group();
        form.setGeometry(40, 50, 300, 260);
        Click(Button(form, 0));
        ASSERT_TRUE(RunsGroupRecordOf(form));
        form.close();
        ASSERT_TRUE(pGroup->pmWnd.has_value());
        EXPECT_EQ(pGroup->pmWnd->width, 300);
        m_forms.clear();   // the record goes with the form
    }
    // The run's end now arrives when the form that started it no longer exists.
    EndRun();
    SAWItemProcGroupForm& again = Form({}, 0, pGroup);
    EXPECT_EQ(again.size(), QSize(300, 260));
}

// Works through the selection dialog: which procedures each category offers, when the buttons are
// enabled, and that only OK carries the result over to the form and its group.
TEST_F(ProcedureGroupTest, SelectProceduresListsEachCategorysTypesAndSelectsAnEntryOnce)
{
    CKzoModelDiagram& scan = Procedure(L"Scan", true, L"Scan");
    CKzoModelDiagram& spec = Procedure(L"Spec", true, L"Spectroscopy");
    // The type differs from "Scan" only in case. Types are compared exactly, so this procedure
    // must appear under neither category.
    CKzoModelDiagram& lower = Procedure(L"Lower", true, L"scan");
    m_form.procedureSpaces = {&scan, &spec, &lower};
    auto pGroup = std::make_shared<SAWItemProcGroup>();
    pGroup->pmlistSAWItemProc->push_back({&spec, platform::GuidToString(spec.GetGUID()), L"Spec"});
    // Spectroscopy belongs to both categories, so Spec is offered twice, yet it may be selected
    // only once. Form changes only the record's type and leaves this list as it is.
    m_groupRecord.lstProcTypeGroups = {{L"Procedures", {L"Scan", L"Spectroscopy"}}, {L"Tip", {L"Spectroscopy"}}};
    SAWItemProcGroupForm& form = Form({}, 0, pGroup);
    ASSERT_EQ(form.Rows().size(), 1u);

    const auto Texts = [](QTreeWidgetItem* pParent) {
        std::vector<std::wstring> texts;
        for (int i = 0; i < pParent->childCount(); ++i)
            texts.push_back(pParent->child(i)->text(0).toStdWString());
        return texts;
    };
    // Stays false if the handler is never called, so the check after the dialog also proves that
    // it was shown.
    bool bOpenWhileShown = false;
    // The handler is registered before the click because the dialog runs inside the click on the
    // configure button, which returns only after the dialog has closed. An ASSERT in here leaves
    // the handler, not the test.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto& select = dynamic_cast<SAWItemProcListConfForm&>(dialog);
        bOpenWhileShown = form.ConfigureDialog() == &select;
        QTreeWidget* pAvailable = select.AvailableTree();
        QTreeWidget* pSelected = select.SelectedTree();
        ASSERT_EQ(pAvailable->topLevelItemCount(), 2);
        EXPECT_EQ(Texts(pAvailable->topLevelItem(0)), (std::vector<std::wstring>{L"Scan", L"Spec"})) << "exact type";
        EXPECT_EQ(Texts(pAvailable->topLevelItem(1)), (std::vector<std::wstring>{L"Spec"}));
        ASSERT_EQ(pSelected->topLevelItemCount(), 1);
        // Spec is selected already, under either category.
        pAvailable->setCurrentItem(pAvailable->topLevelItem(1)->child(0));
        EXPECT_FALSE(select.AddButton()->isEnabled());
        pAvailable->setCurrentItem(pAvailable->topLevelItem(0)->child(0));
        ASSERT_TRUE(select.AddButton()->isEnabled());
        // The new entry goes to the end, giving Spec, Scan. The node in the available tree stays
        // current, and as it is selected now the add button turns off.
        QTest::mouseClick(select.AddButton(), Qt::LeftButton);
        EXPECT_FALSE(select.AddButton()->isEnabled());
        ASSERT_EQ(pSelected->topLevelItemCount(), 2);
        // Scan goes first.
        pSelected->setCurrentItem(pSelected->topLevelItem(1));
        EXPECT_FALSE(select.MoveDownButton()->isEnabled());
        QTest::mouseClick(select.MoveUpButton(), Qt::LeftButton);
        EXPECT_EQ(pSelected->currentItem()->text(0), QStringLiteral("Scan"));
        EXPECT_FALSE(select.MoveUpButton()->isEnabled()) << "the first selected node";
        EXPECT_TRUE(select.MoveDownButton()->isEnabled());
        // Removing Spec makes it addable again.
        pAvailable->setCurrentItem(pAvailable->topLevelItem(1)->child(0));
        pSelected->setCurrentItem(pSelected->topLevelItem(1));
        // The order goes from Scan, Spec to Scan alone, and adding Spec again puts it back at the
        // end. The form's rows are checked against this order after OK.
        QTest::mouseClick(select.RemoveButton(), Qt::LeftButton);
        EXPECT_TRUE(select.AddButton()->isEnabled());
        QTest::mouseClick(select.AddButton(), Qt::LeftButton);
        SaveTestShot(select, "select-procedures");
        QTest::mouseClick(select.OkButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDOK);
    QTest::mouseClick(form.ConfigureButton(), Qt::LeftButton);
    EXPECT_TRUE(bOpenWhileShown);
    EXPECT_EQ(form.ConfigureDialog(), nullptr);
    ASSERT_EQ(form.Rows().size(), 2u);
    EXPECT_EQ(Button(form, 0)->text(), QStringLiteral("Scan"));
    EXPECT_EQ(Button(form, 1)->text(), QStringLiteral("Spec"));
    EXPECT_EQ(pGroup->pmlistSAWItemProc->size(), 2u) << "the shared list follows";

    // Cancel changes nothing.
    m_dialogs.OnDialog([](QDialog& dialog) {
        auto& select = dynamic_cast<SAWItemProcListConfForm&>(dialog);
        select.SelectedTree()->setCurrentItem(select.SelectedTree()->topLevelItem(0));
        // The removal touches only the dialog's selection, so after Cancel the form must still
        // have both rows.
        QTest::mouseClick(select.RemoveButton(), Qt::LeftButton);
        QTest::mouseClick(select.CancelButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDCANCEL);
    QTest::mouseClick(form.ConfigureButton(), Qt::LeftButton);
    EXPECT_EQ(form.Rows().size(), 2u);
    EXPECT_EQ(Button(form, 0)->text(), QStringLiteral("Scan"));
}

TEST_F(ProcedureGroupTest, TheStarButtonShowsTheProcedureSpaceFloatingOrRightPressedInPlace)
{
    CKzoModelDiagram& scan = Procedure(L"Scan", true, L"Scan");
    CKzoModelDiagram& gone = Procedure(L"Gone", true, L"Scan");
    // Gone has a diagram and a row in the group but is left out of the main form's spaces, which
    // makes its star button do nothing.
    m_form.procedureSpaces = {&scan};
    auto pGroup = std::make_shared<SAWItemProcGroup>();
    pGroup->pmlistSAWItemProc->push_back({&scan, platform::GuidToString(scan.GetGUID()), L"Scan"});
    pGroup->pmlistSAWItemProc->push_back({&gone, platform::GuidToString(gone.GetGUID()), L"Gone"});
    SAWItemProcGroupForm& form = Form({}, 0, pGroup);
    QTest::mouseClick(form.Rows()[0].pmOpenBtn, Qt::LeftButton);
    QTest::mouseClick(form.Rows()[0].pmOpenBtn, Qt::RightButton);
    QTest::mouseClick(form.Rows()[1].pmOpenBtn, Qt::LeftButton);
    std::vector<std::pair<std::wstring, intptr_t>> shown;
    // The fake main form records other calls as well, so they are filtered by name. Three clicks
    // must leave two entries: 1 for the left button and 0 for the right one.
    for (const auto& call : m_form.Calls())
        if (call.name == "ShowProcedureSpaceForm")
            shown.emplace_back(call.text, call.nValue);
    EXPECT_EQ(shown, (std::vector<std::pair<std::wstring, intptr_t>>{{L"Scan", 1}, {L"Scan", 0}}))
        << "a procedure no longer among the spaces shows nothing";
}

// ---- the manipulation ----

class ManipulationTest : public ProcedureGroupTest {
protected:
    // Asked before the tests move the program's folder.
    static void SetUpTestSuite() { ms_strPalette = app_test::DeliveredPalettePath(); }
    // Builds the chain under test: the form's callback arms the manipulation, the window takes the
    // click on the scan area, and the fake page passes the point back to StartManipProcExe.
    void SetUp() override
    {
        ProcedureGroupTest::SetUp();
        // A fatal failure in the base SetUp returns only from that method, so it has to be asked
        // for here before more is built on top of it.
        if (HasFatalFailure())
            return;
        // The manipulation thread hands its procedure start to the application's dispatcher.
        App::SetUiHandOffDispatcher(&m_dispatcher);
        m_pWindow = std::make_unique<CKzoScanAreaWindow>();
        m_pWindow->SetScanPage(&m_page);
        m_pWindow->resize(410, 410);
        // The range is 16 units wide and high around zero, so the points the tests use, such as
        // (2, -3), lie well inside it.
        const float rect[4] = {-8.0f, -8.0f, 8.0f, 8.0f};
        m_pWindow->SetScanRgnMaxRect(rect);
        m_pManipulation = std::make_unique<CKzoManipulation>(*m_pWindow, m_page);
        m_page.onStartManipProcExe = [this](float x, float y) { m_pManipulation->StartManipProcExe(x, y); };
    }
    void TearDown() override
    {
        // The manipulation refers to the window and the page and may have a thread waiting, so it
        // goes first. The dispatcher is taken away only when nothing is left to hand work to it.
        m_pManipulation.reset();
        m_pWindow.reset();
        App::SetUiHandOffDispatcher(nullptr);
        ProcedureGroupTest::TearDown();
    }
    // A form in callback mode that hands its clicks to the manipulation.
    SAWItemProcGroupForm& CallbackForm(const std::wstring& strType)
    {
        // Type 1 puts the form in callback mode: a click goes to the callback set below instead of
        // starting the procedure directly.
        SAWItemProcGroupForm& form = Form({{L"Here", strType}}, 1);
        form.m_pmExeButtonClickedCB = [this](SAWItemProcGroupForm* pForm, QAbstractButton* pButton, bool bSelectedOnly,
                                             EExeType eType, bool& bHandled) {
            // bHandled is passed on by reference, so the manipulation's answer gets back to the
            // form.
            m_pManipulation->ExeButtonClickedCB(pForm, pButton, bSelectedOnly, eType, bHandled);
        };
        return form;
    }
    size_t TipMoves() const { return m_page.CallsOf("UpdateTipPosition").size(); }
    // What the scan page's execution-state handler passes at the end of the window's tip move.
    void TipMoveFinished()
    {
        // The sender is part of the message. The manipulation reacts to the end of its own
        // window's tip move and ignores the same kind from another sender.
        m_pManipulation->UpdateProcExecCtrls(CLWorkspaces::kKindTipMove, 1, m_pManipulation->WindowSender());
    }

    static inline std::wstring ms_strPalette;
    CScopedFakeInputState m_input;
    App::test::FakeScanAreaPage m_page;
    std::unique_ptr<CKzoScanAreaWindow> m_pWindow;
    std::unique_ptr<CKzoManipulation> m_pManipulation;
};

// Arming has two sides that differ on purpose: the window takes the action kProcedureAtPoint,
// while the page shows the button for kMoveTip as checked.
TEST_F(ManipulationTest, ArmingChecksTheTipMoveButtonAndDisarmingRestoresTheAction)
{
    SAWItemProcGroupForm& form = CallbackForm(L"Scan");
    Click(Button(form, 0));
    EXPECT_EQ(m_pWindow->GetMouseAction(), CKzoScanAreaWindow::kProcedureAtPoint);
    ASSERT_EQ(m_page.CallsOf("CheckMouseActionButton").size(), 1u);
    EXPECT_EQ(m_page.CallsOf("CheckMouseActionButton")[0].nArg, CKzoScanAreaWindow::kMoveTip);
    EXPECT_TRUE(Button(form, 0)->isChecked());
    EXPECT_EQ(form.InitiatorCount(), 0u) << "nothing runs before the click on the scan area";

    // A second click on the armed button asks to stop: the action before comes back.
    Click(Button(form, 0));
    EXPECT_EQ(m_pWindow->GetMouseAction(), CKzoScanAreaWindow::kModifyScanArea);
    EXPECT_EQ(m_page.CallsOf("CheckMouseActionButton").back().nArg, CKzoScanAreaWindow::kModifyScanArea);
    // With the holder's button cleared, no armed procedure is left behind for a later click on the
    // scan area.
    EXPECT_EQ(m_pManipulation->GetHolder()->pButton, nullptr);
}

TEST_F(ManipulationTest, ASecondClickStopsThePendingThreadAndTheProcedureRunsAfterTheTipMove)
{
    SAWItemProcGroupForm& form = CallbackForm(L"Scan");
    Click(Button(form, 0));
    m_pWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    // Called directly, in place of a click on the window, so that the exact coordinates are known.
    m_pManipulation->StartManipProcExe(1.0f, 1.0f);
    ASSERT_TRUE(SpinUntil([&] { return TipMoves() == 1; }));
    // The second click while the first waits for its tip move: the first thread is stopped
    // (joined) before the second starts.
    m_pManipulation->StartManipProcExe(2.0f, -3.0f);
    ASSERT_TRUE(SpinUntil([&] { return TipMoves() == 2; }));
    EXPECT_EQ(m_page.CallsOf("UpdateTipPosition")[1].point.X, 2.0f);
    // Gives a procedure start that was handed over too early the chance to run, so that the kind
    // of 0 below means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0) << "no procedure before the tip move's end";

    TipMoveFinished();
    ASSERT_TRUE(RunsGroupRecordOf(form));
    const auto* pRecord = static_cast<const SProcExeInitiarorParam*>(m_pWorkspaces->GetExecutionObject());
    EXPECT_EQ(pRecord->hButton, Button(form, 0));
    EXPECT_EQ(pRecord->hWnd, static_cast<const QWidget*>(&form));

    // The run's end: the form tells the page, which disarms; the record is freed.
    EndRun();
    EXPECT_FALSE(Button(form, 0)->isChecked());
    EXPECT_EQ(form.InitiatorCount(), 0u);
    EXPECT_EQ(m_pWindow->GetMouseAction(), CKzoScanAreaWindow::kModifyScanArea);
}

// Goes the whole way with a real mouse click, from the window through the page's callback to the
// manipulation, where the other tests call StartManipProcExe themselves.
TEST_F(ManipulationTest, AClickInMouseActionFiveReachesTheManipulationThroughThePage)
{
    SAWItemProcGroupForm& form = CallbackForm(L"Scan");
    Click(Button(form, 0));
    m_pWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    Gdiplus::Matrix m;
    m_pWindow->RangeRect().GetMatrixToRoot(m);
    // The point (2, 3) in range units is turned into window pixels with the window's own matrix,
    // so the test does not depend on margins or on the direction of the Y axis.
    const CTPointF p = NKyvMatrix::Map(m, CTPointF(2.0f, 3.0f));
    const QPoint at(static_cast<int>(std::lround(p.X)), static_cast<int>(std::lround(p.Y)));
    QTest::mouseMove(m_pWindow.get(), at);
    QTest::mouseClick(m_pWindow.get(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(SpinUntil([&] { return TipMoves() == 1; }));
    // The click falls on a whole pixel. If the range fills the 410 pixels, one pixel is 16 / 410 =
    // 0.039 units, so the point comes back close to 3 but not exactly.
    EXPECT_NEAR(m_page.CallsOf("UpdateTipPosition")[0].point.Y, 3.0f, 0.06f);
    // A tip move of another sender does not release it.
    m_pManipulation->UpdateProcExecCtrls(CLWorkspaces::kKindTipMove, 1, &form);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.InitiatorCount(), 0u);
    TipMoveFinished();
    ASSERT_TRUE(RunsGroupRecordOf(form));
    EndRun();
}

TEST_F(ManipulationTest, AMoveTipProcedureStartsAtOnceWithoutATipMove)
{
    // The window shows a scan-area item of the delivered palette: the procedure finds the tip
    // where it was clicked, set on the item's tip position (parameters 127 and 128).
    std::unique_ptr<CItemProfile> pPalette = app_test::ReadPalette(ms_strPalette);
    ASSERT_TRUE(pPalette);
    CKzoItemInfo* pInfo = pPalette->GetItemInfoFromType(kItemScanAreaWindow);
    ASSERT_NE(pInfo, nullptr);
    CTRefPtr<CKzoItemObject> pObject = CUIIHLFile::CreateItemObject(kItemScanAreaWindow, pInfo);
    ASSERT_TRUE(pObject && pObject->CreateItem(7, pInfo));
    auto* pItem = dynamic_cast<CScanAreaWindowItem*>(pObject->GetItem());
    ASSERT_NE(pItem, nullptr);
    // From here on the window works on pItem, whose properties are read back at the end of the
    // test.
    m_pWindow->SetItemObject(pObject.Get());

    SAWItemProcGroupForm& form = CallbackForm(SAWItemProcGroupForm::kMoveTipType);
    Click(Button(form, 0));
    EXPECT_TRUE(form.IsSelectedOnly());
    m_pManipulation->StartManipProcExe(1.5f, -2.25f);
    // The run is reached without TipMoveFinished having been called, which shows that this type
    // does not wait for a tip move.
    ASSERT_TRUE(RunsGroupRecordOf(form));
    EXPECT_EQ(TipMoves(), 0u);
    // 1.5 and -2.25 have exact binary forms, so they pass from float to double unchanged and can
    // be compared for equality.
    EXPECT_EQ(pItem->GetPropertyValue<double>(127), 1.5);
    EXPECT_EQ(pItem->GetPropertyValue<double>(128), -2.25);
    EndRun();
    // The window lets go of the item before pObject and the palette, both local to this test, are
    // destroyed.
    m_pWindow->SetItemObject(nullptr);
}

TEST_F(ManipulationTest, StoppingAThreadThatWaitsForItsTipMoveReturns)
{
    SAWItemProcGroupForm& form = CallbackForm(L"Scan");
    Click(Button(form, 0));
    m_pManipulation->StartManipProcExe(1.0f, 1.0f);
    ASSERT_TRUE(SpinUntil([&] { return TipMoves() == 1; }));
    // No tip move has ended at this point, so the stop itself has to wake the waiting thread;
    // otherwise this call would block.
    m_pManipulation->StopMainpProcExeThread();
    // The tip move's end arrives late, after the thread was stopped, and must not start the
    // procedure any more.
    TipMoveFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0);
    // And the manipulation's destruction while a thread waits.
    m_pManipulation->StartManipProcExe(1.0f, 2.0f);
    ASSERT_TRUE(SpinUntil([&] { return TipMoves() == 2; }));
    m_pManipulation.reset();
    // The page's callback calls through m_pManipulation, which is null now, so it is removed along
    // with it.
    m_page.onStartManipProcExe = nullptr;
}

}  // namespace
}  // namespace workspaces_execution_test
