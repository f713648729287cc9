// The dashboard's procedure page as a user works it: its rows and their sizes, the runs of its
// buttons through the real workspaces and execution manager over the fake layer, the run's end,
// Escape, the "*" buttons, the selection dialog and the page's layout.

#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "app/ItemPageKinds.h"
#include "app/KzoItemPropertyPage.h"
#include "app/ProcedureItemPropertyPage.h"
#include "app/UiHandOff.h"
#include "app/tests/WorkspacesExecutionFixture.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"

namespace workspaces_execution_test {
namespace {

using Page = ProcedureItemPropertyPage;

// Fixture for the dashboard page tests. Spaces creates procedures and makes them known to the main
// form, MakePage shows a page over them by GUID, Runs waits for a given button's run, and EndRun
// ends it. A run outlasts its thread and stays on until EndRun.
class ProcedureItemPageTest : public WorkspacesExecutionTest {
protected:
    void SetUp() override
    {
        WorkspacesExecutionTest::SetUp();
        SetUiHandOffDispatcher(&m_dispatcher);
        ConnectHardware();
    }
    void TearDown() override
    {
        // The pages go while the dispatcher and the workspaces are still in place, the reverse of
        // the order in which they were set up.
        m_pages.clear();
        SetUiHandOffDispatcher(nullptr);
        WorkspacesExecutionTest::TearDown();
    }

    // Procedure spaces of the main form, by name, of the type.
    std::vector<CKzoModelDiagram*> Spaces(const std::vector<std::wstring>& names, const std::wstring& strType = L"General")
    {
        std::vector<CKzoModelDiagram*> spaces;
        for (const std::wstring& strName : names)
            spaces.push_back(&Procedure(strName, true, strType));
        // The new spaces are appended, so a test may call this several times, for instance once
        // for each type, and the main form knows them all.
        m_form.procedureSpaces.insert(m_form.procedureSpaces.end(), spaces.begin(), spaces.end());
        return spaces;
    }
    static std::vector<GUID> Guids(const std::vector<CKzoModelDiagram*>& spaces)
    {
        std::vector<GUID> guids;
        for (const CKzoModelDiagram* p : spaces)
            guids.push_back(p->GetGUID());
        return guids;
    }
    Page& MakePage(const std::vector<CKzoModelDiagram*>& spaces)
    {
        auto pPage = std::make_unique<Page>(KzoItemPropertyPageBase::kDashboardLocation);
        pPage->CreatePropetyPage(nullptr);
        // The page is given GUIDs and no diagrams, so the procedures have to be among the main
        // form's spaces for it to find them. The order of the GUIDs becomes the order of the rows.
        pPage->SetProcedureGuids(Guids(spaces));
        pPage->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pPage.get()));
        m_pages.push_back(std::move(pPage));
        // The page itself does not move when the vector grows, so references handed out earlier
        // stay usable until m_pages is cleared.
        return *m_pages.back();
    }
    static QAbstractButton* Button(Page& page, size_t n) { return page.GetRows().at(n).pmExeBtn; }
    static void Click(QAbstractButton* pButton) { QTest::mouseClick(pButton, Qt::LeftButton); }
    // The workspaces run the page's record for the button (kind 18) and its thread ended.
    bool Runs(Page& page, QAbstractButton* pButton)
    {
        return RunEventsUntil([&] {
            const auto* pRecord = static_cast<const Page::SInitiatorRecord*>(m_pWorkspaces->GetExecutionObject());
            // The kind is compared before any field of the record is read, because the execution
            // object has this type only for a run of kind 18. Button and window are both compared,
            // so a run of another row or another page does not count.
            return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindProcedureItemPage && pRecord != nullptr &&
                   pRecord->pButton == pButton && pRecord->pWindow == &page && !m_pWorkspaces->IsExecuteThreadRunning();
        });
    }
    void EndRun()
    {
        ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
        // Delivers the events posted by the stop, so that the pages can react to the run's end
        // before the next check.
        QCoreApplication::processEvents();
    }

    std::vector<std::unique_ptr<Page>> m_pages;
};

// Checks that the choice of pages yields this page for the procedure panel, with its title and
// size limits. The equal minimum and maximum of 185 fix the width; only the height can change,
// from 30 to 2000.
TEST_F(ProcedureItemPageTest, ThePageChoiceGivesTheProcedurePanelItsPage)
{
    // The kinds are registered first, as the page choice below depends on them.
    RegisterItemPageKinds();
    std::unique_ptr<KzoItemPropertyPageBase> pPage =
        KzoItemPropertyPage::GetProcedurePage(nullptr, KzoItemPropertyPageBase::kDashboardLocation);
    auto* pProcedures = dynamic_cast<Page*>(pPage.get());
    ASSERT_NE(pProcedures, nullptr);
    EXPECT_TRUE(pProcedures->IsDashboardTile());
    EXPECT_EQ(pProcedures->windowTitle(), QStringLiteral("Procedures List"));
    EXPECT_EQ(pProcedures->size(), Page::kClientSize);
    EXPECT_EQ(pProcedures->minimumSize(), QSize(185, 30));
    EXPECT_EQ(pProcedures->maximumSize(), QSize(185, 2000));
}

// Rows are 20 high with 5 between, so row n starts at 25n and three rows need 3 * 20 + 2 * 5 = 70.
// That fits a list of 90 but not one of 30, where the buttons become narrower.
TEST_F(ProcedureItemPageTest, RowsAreTwentyHighWithFiveBetweenAndNarrowForTheScrollBar)
{
    Page& empty = MakePage({});
    EXPECT_TRUE(empty.GetNoProcedureLabel()->isVisible());
    EXPECT_EQ(empty.GetNoProcedureLabel()->text(), QStringLiteral("No Procedure Selected"));
    EXPECT_EQ(empty.GetHintLabel()->text(), QStringLiteral("These procedures are run when pressed"));

    Page& three = MakePage(Spaces({L"Approach", L"Scan", L"Retract"}));
    three.resize(185, 120);   // a list of 90: no scroll bar
    ASSERT_EQ(three.GetList()->height(), 90);
    EXPECT_FALSE(three.GetNoProcedureLabel()->isVisible());
    EXPECT_EQ(three.GetListPanel()->height(), 70);
    // The third row starts at 2 * 25 = 50. The procedure button is 153 wide, and after a gap of 2
    // the open button takes 155 to 175.
    EXPECT_EQ(Button(three, 2)->geometry(), QRect(0, 50, 153, 20));
    EXPECT_EQ(three.GetRows()[2].pmOpenBtn->geometry(), QRect(155, 50, 20, 20));
    EXPECT_EQ(Button(three, 1)->text(), QStringLiteral("Scan"));
    EXPECT_EQ(Button(three, 1)->objectName(), QStringLiteral("Scan"));
    EXPECT_FALSE(three.GetList()->verticalScrollBar()->isVisible());
    // The rows end at 175, so a viewport at least that wide shows the open buttons in full.
    EXPECT_GE(three.GetList()->viewport()->width(), 175);
    SaveTestShot(three, "procedure-page");

    // Too short for three rows: the buttons leave room for the scroll bar.
    three.resize(185, 60);
    EXPECT_EQ(three.GetList()->height(), 30);
    // 70 no longer fits into 30, so 20 pixels go to the scroll bar: 153 - 20 = 133. The open
    // button follows at 133 + 2 = 135.
    EXPECT_EQ(Button(three, 0)->width(), 133);
    EXPECT_EQ(three.GetRows()[0].pmOpenBtn->x(), 135);
}

// Takes one page through a change of button, a click on the running button and Escape. The
// button's state and the pending record are checked apart, since a click releases the button at
// once while the record stays until the run's end.
TEST_F(ProcedureItemPageTest, ASecondButtonStopsTheFirstAndTheRunningButtonOrEscapeStopsItsRun)
{
    Page& page = MakePage(Spaces({L"Approach", L"Scan"}));
    Click(Button(page, 0));
    ASSERT_TRUE(Runs(page, Button(page, 0)));
    EXPECT_TRUE(Button(page, 0)->isChecked());

    // The second button: the first is released and its run ends before the second starts.
    Click(Button(page, 1));
    EXPECT_FALSE(Button(page, 0)->isChecked());
    EXPECT_TRUE(Button(page, 1)->isChecked());
    EXPECT_EQ(page.GetRunningButton(), Button(page, 1));
    // Ends the first run, which lets the second one start. The end must not release the button
    // that is checked by now.
    EndRun();
    ASSERT_TRUE(Runs(page, Button(page, 1)));
    EXPECT_TRUE(Button(page, 1)->isChecked()) << "the first run's end names the other button";
    EXPECT_EQ(page.GetPendingRecordCount(), 1u) << "the first run's record went with its end";

    // A click on the running button stops its run.
    const size_t nStops = m_comm.Count("StopProcedure");
    Click(Button(page, 1));
    EXPECT_GT(m_comm.Count("StopProcedure"), nStops);
    EXPECT_FALSE(Button(page, 1)->isChecked());
    EXPECT_EQ(page.GetRunningButton(), nullptr);
    EndRun();
    // The click has released the button already; what is waited for is the record, which goes only
    // when the run's end has reached the page.
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetPendingRecordCount() == 0; }));

    // Escape stops the page's run; the button waits for the run's end.
    Click(Button(page, 0));
    ASSERT_TRUE(Runs(page, Button(page, 0)));
    const size_t nBefore = m_comm.Count("StopProcedure");
    page.setFocus();
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_GT(m_comm.Count("StopProcedure"), nBefore);
    // Unlike a click on the button, Escape only asks for the stop and leaves the button checked
    // until the end arrives.
    EXPECT_TRUE(Button(page, 0)->isChecked());
    EndRun();
    ASSERT_TRUE(RunEventsUntil([&] { return !Button(page, 0)->isChecked(); }));
    EXPECT_EQ(page.GetRunningButton(), nullptr);
    EXPECT_EQ(page.GetPendingRecordCount(), 0u);
}

// Two pages listen to the same workspaces, so each has to recognise from the record whether a
// run's end is its own.
TEST_F(ProcedureItemPageTest, TheRunsEndReachesOnlyThePageThatStartedIt)
{
    Page& mine = MakePage(Spaces({L"Approach"}));
    Page& other = MakePage(Spaces({L"Scan"}));
    Click(Button(mine, 0));
    ASSERT_TRUE(Runs(mine, Button(mine, 0)));
    // A state change that keeps the run (the controls' refresh) leaves the button checked.
    m_pWorkspaces->UpdateControls();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Button(mine, 0)->isChecked());
    EXPECT_EQ(other.GetRunningButton(), nullptr);

    // The other page starts: the first run ends, and only the page that started it hears so.
    Click(Button(other, 0));
    // This ends the run of the first page. The second page's start follows it, and its button must
    // have stayed checked meanwhile.
    EndRun();
    ASSERT_TRUE(Runs(other, Button(other, 0)));
    EXPECT_FALSE(Button(mine, 0)->isChecked());
    EXPECT_EQ(mine.GetPendingRecordCount(), 0u);
    EXPECT_TRUE(Button(other, 0)->isChecked());
    EndRun();
    ASSERT_TRUE(RunEventsUntil([&] { return !Button(other, 0)->isChecked(); }));
}

TEST_F(ProcedureItemPageTest, AClickThatCannotStartChangesNothing)
{
    Page& page = MakePage(Spaces({L"Approach"}));
    // With 0 as the answer to this query the start is refused, and the click must leave no checked
    // button, no record, no thread and no message box.
    m_comm.SetResult("IsGlobalStateRunning", 0);
    Click(Button(page, 0));
    EXPECT_FALSE(Button(page, 0)->isChecked());
    EXPECT_EQ(page.GetRunningButton(), nullptr);
    EXPECT_EQ(page.GetPendingRecordCount(), 0u);
    EXPECT_FALSE(m_pWorkspaces->IsExecuteThreadRunning());
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0);
    EXPECT_TRUE(BoxTexts().empty());
}

// Plays the main form's notices about changed procedures against a page with a running procedure,
// then tries the star buttons on the rows that remain.
TEST_F(ProcedureItemPageTest, RemovedAndRenamedProceduresAndStarButtons)
{
    const std::vector<CKzoModelDiagram*> spaces = Spaces({L"Approach", L"Scan", L"Retract"});
    Page& page = MakePage(spaces);
    Click(Button(page, 1));
    ASSERT_TRUE(Runs(page, Button(page, 1)));

    // Index -1 and other kinds change nothing.
    page.UpdateProcedure(spaces[1], -1, Page::kProcedureRemoved);
    page.UpdateProcedure(spaces[1], 1, 3);
    ASSERT_EQ(page.GetRows().size(), 3u);

    // The running procedure removed: its run is stopped and the rows close up.
    const size_t nStops = m_comm.Count("StopProcedure");
    page.UpdateProcedure(spaces[1], 1, Page::kProcedureRemoved);
    EXPECT_GT(m_comm.Count("StopProcedure"), nStops);
    ASSERT_EQ(page.GetRows().size(), 2u);
    EXPECT_EQ(page.GetRunningButton(), nullptr);
    EXPECT_EQ(Button(page, 1)->text(), QStringLiteral("Retract"));
    // The third row has moved up to the second place, so it starts at 25 instead of 50.
    EXPECT_EQ(Button(page, 1)->y(), 25);
    EndRun();

    spaces[2]->SetTitle(L"Withdraw");
    // The index 2 is not the row, which is 1 since the removal. The page finds the row by the
    // diagram and takes the new title from it, so the title is set beforehand.
    page.UpdateProcedure(spaces[2], 2, Page::kProcedureRenamed);
    EXPECT_EQ(Button(page, 1)->text(), QStringLiteral("Withdraw"));
    EXPECT_EQ(Button(page, 1)->objectName(), QStringLiteral("Withdraw"));

    // "*": left shows the space's form on the dashboard, right detached; a space the main form
    // no longer has shows nothing.
    m_form.ClearCalls();
    QTest::mouseClick(page.GetRows()[0].pmOpenBtn, Qt::LeftButton);
    QTest::mouseClick(page.GetRows()[1].pmOpenBtn, Qt::RightButton);
    // Withdraw is taken out of the main form's spaces while its row stays on the page, so the
    // third click finds no space to show. Three clicks therefore give two entries.
    m_form.procedureSpaces = {spaces[0]};
    QTest::mouseClick(page.GetRows()[1].pmOpenBtn, Qt::LeftButton);
    std::vector<std::pair<std::wstring, intptr_t>> shown;
    for (const auto& call : m_form.Calls())
        if (call.name == "ShowProcedureSpaceForm")
            shown.emplace_back(call.text, call.nValue);
    EXPECT_EQ(shown, (std::vector<std::pair<std::wstring, intptr_t>>{{L"Approach", 1}, {L"Withdraw", 0}}));
}

// Writes a page's layout, spoils the text with entries that cannot be resolved, and reads it into
// an empty page. Bad entries are dropped one by one without failing the whole read.
TEST_F(ProcedureItemPageTest, TheLayoutRoundTripsAndDropsProceduresThatAreGone)
{
    const std::vector<CKzoModelDiagram*> spaces = Spaces({L"Approach", L"Scan"});
    // The procedures are put in the reverse of the main form's order, so the check after reading
    // shows that the order comes from the layout.
    Page& page = MakePage({spaces[1], spaces[0]});
    CTXmlWriter writer;
    writer.Open();
    page.WriteLayout(writer);
    std::wstring strXml = writer.GetXml();
    // A newly made GUID, which belongs to none of the main form's spaces.
    const std::wstring strGone = platform::GuidToString(platform::NewGuid());
    EXPECT_NE(strXml.find(L"<Group Name=\"Procedure\">"), std::wstring::npos) << strXml;
    // A procedure space that was removed since, and a malformed GUID.
    const std::wstring strFirst = L"<Procedure guid=\"";
    // The bad entries go in front of the good ones, so the test also shows that reading carries on
    // after them.
    strXml.insert(strXml.find(strFirst), L"<Procedure guid=\"" + strGone + L"\"/><Procedure guid=\"nonsense\"/>");

    Page& again = MakePage({});
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(strXml.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // Skips nodes in front of the root element, such as an XML declaration. The ASSERT ends the
    // test if the nodes run out, so the loop cannot go on for ever.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_EQ(reader.Next(), 1);
    ASSERT_TRUE(again.ReadLayout(reader));
    ASSERT_EQ(again.GetRows().size(), 2u);
    EXPECT_EQ(Button(again, 0)->text(), QStringLiteral("Scan"));
    EXPECT_EQ(Button(again, 1)->text(), QStringLiteral("Approach"));
    EXPECT_EQ(again.GetProcedureGuids(), Guids({spaces[1], spaces[0]}));

    // An empty page writes an empty group; another element is not the page's.
    CTXmlWriter empty;
    empty.Open();
    MakePage({}).WriteLayout(empty);
    EXPECT_NE(empty.GetXml().find(L"<Group Name=\"Procedure\"/>"), std::wstring::npos) << empty.GetXml();
    CTXmlReader other;
    std::wstring strOther = L"<Persistence/>";
    ASSERT_EQ(other.Open(strOther.data()), 1);
    ASSERT_EQ(other.SetFirstChild(), 1);
    // For a foreign element the method returns false and leaves the rows it already has alone.
    EXPECT_FALSE(again.ReadLayout(other));
    EXPECT_EQ(again.GetRows().size(), 2u);
}

// Takes the page's selection dialog from the context menu to the new order of rows, then repeats
// it with Cancel.
TEST_F(ProcedureItemPageTest, SelectProceduresListsTheTypesInOrderAndOkGivesTheOrderShown)
{
    IExecutionManager::GetInstance()->AddNewProcedureType(L"Scan");
    IExecutionManager::GetInstance()->AddNewProcedureType(L"Approach");
    std::list<std::wstring> types;
    IExecutionManager::GetInstance()->GetProcedureTypeList(types);
    // Other types may be registered too, so the test asks for at least two and compares the tree
    // with the list the manager returns, in that order.
    ASSERT_GE(types.size(), 2u);
    const std::vector<CKzoModelDiagram*> scans = Spaces({L"Line Scan", L"Area Scan"}, L"Scan");
    const std::vector<CKzoModelDiagram*> approaches = Spaces({L"Coarse"}, L"Approach");
    Page& page = MakePage({scans[1]});
    ASSERT_NE(page.GetPopupMenu(), nullptr);
    ASSERT_EQ(page.GetPopupMenu()->actions().size(), 1);
    QAction* pConfigure = page.GetPopupMenu()->actions()[0];
    EXPECT_EQ(pConfigure->text(), QStringLiteral("Configure..."));

    const auto Texts = [](QTreeWidgetItem* pParent) {
        std::vector<std::wstring> texts;
        for (int i = 0; i < pParent->childCount(); ++i)
            texts.push_back(pParent->child(i)->text(0).toStdWString());
        return texts;
    };
    bool bLinked = false;
    // Set up before the menu action is triggered, because the dialog is opened and closed within
    // that call.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto& select = dynamic_cast<ProcedureItemProcListConfForm&>(dialog);
        bLinked = page.GetOpenDialog() == &select;
        EXPECT_EQ(select.windowTitle(), QStringLiteral("Select Procedures"));
        QTreeWidget* pAvailable = select.AvailableTree();
        QTreeWidget* pSelected = select.SelectedTree();
        // Each type has a node of its own, whether or not any procedure has that type.
        ASSERT_EQ(pAvailable->topLevelItemCount(), static_cast<int>(types.size()));
        int nRow = 0;
        for (const std::wstring& strType : types) {
            QTreeWidgetItem* pType = pAvailable->topLevelItem(nRow++);
            EXPECT_EQ(pType->text(0).toStdWString(), strType);
            EXPECT_TRUE(pType->isExpanded());
            if (strType == L"Scan") {
                EXPECT_EQ(Texts(pType), (std::vector<std::wstring>{L"Line Scan", L"Area Scan"}));
            } else if (strType == L"Approach") {
                EXPECT_EQ(Texts(pType), (std::vector<std::wstring>{L"Coarse"}));
            }
        }
        QTreeWidgetItem* pScanType = pAvailable->findItems(QStringLiteral("Scan"), Qt::MatchExactly)[0];
        QTreeWidgetItem* pApproachType = pAvailable->findItems(QStringLiteral("Approach"), Qt::MatchExactly)[0];
        ASSERT_EQ(pSelected->topLevelItemCount(), 1);
        // The type node and a selected procedure cannot be added.
        pAvailable->setCurrentItem(pScanType);
        EXPECT_FALSE(select.AddButton()->isEnabled());
        // Area Scan, the second child, is the procedure the page started with, so it is in the
        // selection already.
        pAvailable->setCurrentItem(pScanType->child(1));
        EXPECT_FALSE(select.AddButton()->isEnabled());
        EXPECT_FALSE(select.RemoveButton()->isEnabled()) << "no selected node focused";
        pAvailable->setCurrentItem(pApproachType->child(0));
        ASSERT_TRUE(select.AddButton()->isEnabled());
        QTest::mouseClick(select.AddButton(), Qt::LeftButton);
        // A double click adds as well.
        select.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&select));
        // The line may lie below the visible part when many types are listed, and then the click
        // would miss it.
        pAvailable->scrollToItem(pScanType->child(0));
        const QRect line = pAvailable->visualItemRect(pScanType->child(0));
        ASSERT_FALSE(line.isEmpty());
        QTest::mouseClick(pAvailable->viewport(), Qt::LeftButton, {}, line.center());
        QTest::mouseDClick(pAvailable->viewport(), Qt::LeftButton, {}, line.center());
        ASSERT_EQ(pSelected->topLevelItemCount(), 3);
        // Coarse goes first.
        pSelected->setCurrentItem(pSelected->topLevelItem(1));
        QTest::mouseClick(select.MoveUpButton(), Qt::LeftButton);
        EXPECT_FALSE(select.MoveUpButton()->isEnabled()) << "the first node";
        EXPECT_TRUE(select.MoveDownButton()->isEnabled());
        SaveTestShot(select, "procedure-page-select");
        QTest::mouseClick(select.OkButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDOK);
    pConfigure->trigger();
    EXPECT_TRUE(bLinked);
    EXPECT_EQ(page.GetOpenDialog(), nullptr);
    EXPECT_EQ(page.GetProcedureGuids(), Guids({approaches[0], scans[1], scans[0]}));
    EXPECT_EQ(Button(page, 0)->text(), QStringLiteral("Coarse"));

    // Cancel changes nothing.
    m_dialogs.OnDialog([](QDialog& dialog) {
        auto& select = dynamic_cast<ProcedureItemProcListConfForm&>(dialog);
        select.SelectedTree()->setCurrentItem(select.SelectedTree()->topLevelItem(0));
        // Only the dialog's own selection loses the entry; the page still has to show three rows
        // after Cancel.
        QTest::mouseClick(select.RemoveButton(), Qt::LeftButton);
        QTest::mouseClick(select.CancelButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDCANCEL);
    pConfigure->trigger();
    EXPECT_EQ(page.GetRows().size(), 3u);
}

}  // namespace
}  // namespace workspaces_execution_test
