// The main form's "Explorer" panel over the delivered default experiment: it shows the workbench
// and the "Scan" procedure with their items, follows items pasted and deleted in an editor and a
// renamed procedure, keeps a closed top node closed, and a double-click on an item brings its
// form forward with the item selected.
#include <QCoreApplication>
#include <QDockWidget>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/LumoPersistence.h"
#include "app/MainForm.h"
#include "app/ProcSpaceForm.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/DeliveredSession.h"
#include "app/tests/support/InstrumentTestSupport.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoValidationInfoFile.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/testing/TestFolder.h"
#include "yod/ExecutionManager.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"

namespace App {
namespace explorer_panel_test {

namespace fs = std::filesystem;

// The path is fixed at build time by a macro, and SetUp() hands it to the form as a wide string.
const fs::path kExplorerExperiment = LUMO_DEFAULT_EXPERIMENT;

// The tree as a person reads it: one line per node, indented by depth.
void DumpNode(const QTreeWidgetItem& node, int nDepth, std::string& out)
{
    // Two spaces per level: a top node at depth 0 gets none, a step nested in a state at depth 2
    // gets four. Only column 0 is read.
    out += std::string(static_cast<std::size_t>(nDepth) * 2, ' ') + node.text(0).toStdString() + "\n";
    for (int i = 0; i < node.childCount(); ++i)
        DumpNode(*node.child(i), nDepth + 1, out);
}

// Goes into the assertion messages, so a wait that ran out shows what the tree held at that
// moment.
std::string TreeText(const QTreeWidget& tree)
{
    std::string out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        DumpNode(*tree.topLevelItem(i), 0, out);
    return out;
}

// Needs the whole text of column 0 to match and gives the first such node, or null. A renamed
// procedure is therefore no longer found by its old name, which the rename test relies on.
QTreeWidgetItem* TopNode(const QTreeWidget& tree, const QString& text)
{
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (tree.topLevelItem(i)->text(0) == text)
            return tree.topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem* ChildStartingWith(const QTreeWidgetItem& parent, const QString& text)
{
    for (int i = 0; i < parent.childCount(); ++i)
        if (parent.child(i)->text(0).startsWith(text))
            return parent.child(i);
    return nullptr;
}

// Counts direct children only, and by prefix, because a node's text may go on after the item's
// name. A longer name with the same beginning counts too, so tests compare the count before and
// after a change rather than expect a fixed number.
int CountStartingWith(const QTreeWidgetItem& parent, const QString& text)
{
    int nCount = 0;
    for (int i = 0; i < parent.childCount(); ++i)
        nCount += parent.child(i)->text(0).startsWith(text) ? 1 : 0;
    return nCount;
}

class ExplorerPanel : public testing::Test {
protected:
    // Fontconfig loads its configuration before the tests move XDG_CONFIG_HOME; loaded after,
    // what it parsed is left over at the program's end and LeakSanitizer fails the run.
    static void SetUpTestSuite() { QFontDatabase::families(); }
    // The session is begun on the test's own folder before the form exists. The form is then set
    // up, given the experiment and left running until the tree has the procedure with children, so
    // every test starts from a filled tree.
    void SetUp() override
    {
        m_session.Begin(m_folder.Path());
        // A fatal assertion in a called function ends only that function, so SetUp() has to ask
        // for one itself before it goes on to build the form.
        ASSERT_FALSE(HasFatalFailure());
        m_form.emplace();
        m_form->SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
        m_form->InitialUpdate();
        m_form->SetIHDLView(MainForm::kTabbedView);
        m_form->LoadDefaultIhlFile(kExplorerExperiment.wstring());
        ASSERT_EQ(m_form->ProcedureSpaces().size(), 1u);
        ASSERT_TRUE(RunUntilTreeShows([this] { return Scan() != nullptr && Scan()->childCount() > 0; }));
    }
    // The form goes while the session is still open; left to the fixture's destructor it would
    // outlive End().
    void TearDown() override
    {
        m_form.reset();
        m_session.End();
    }
    // Callers' conditions look their nodes up anew and test Scan() for null, so no node pointer is
    // kept across a change of the tree.
    static bool RunUntilTreeShows(const std::function<bool()>& condition) { return app_test::RunEventsUntil(condition); }
    MainForm& Form() { return *m_form; }
    QTreeWidget& Tree() { return *m_form->ExplorerTree(); }
    // Found by position, unlike Scan(), which goes by name: the workbench is expected as the first
    // top node.
    QTreeWidgetItem* Bench() { return Tree().topLevelItemCount() > 0 ? Tree().topLevelItem(0) : nullptr; }
    QTreeWidgetItem* Scan() { return TopNode(Tree(), QStringLiteral("Scan")); }
    // Index 0 exists because SetUp() asserts exactly one procedure space. The result is null if
    // its form is of another kind.
    ProcSpaceForm* ScanForm() { return dynamic_cast<ProcSpaceForm*>(m_form->ProcedureSpaces()[0].pForm); }

    lumo_test::TestFolder m_folder{"explorer-panel"};
    RecordingDialogs m_dialogs;
    app_test::CDeliveredSession m_session;
    std::optional<MainForm> m_form;
};

TEST_F(ExplorerPanel, TheDefaultExperimentShowsTheWorkbenchAndTheScanProcedureWithTheirItems)
{
    const std::string tree = TreeText(Tree());
    ASSERT_EQ(Tree().topLevelItemCount(), 2) << tree;
    QTreeWidgetItem* const pBench = Bench();
    // Named as its tab is.
    EXPECT_EQ(pBench->text(0), QStringLiteral("Hardware Space")) << tree;
    auto* const pBenchWindow = qobject_cast<QMdiSubWindow*>(Form().Workbench()->parentWidget());
    ASSERT_NE(pBenchWindow, nullptr);
    EXPECT_EQ(pBench->text(0), pBenchWindow->windowTitle());
    EXPECT_TRUE(pBench->isExpanded());
    ASSERT_NE(Scan(), nullptr) << tree;
    EXPECT_TRUE(Scan()->isExpanded());

    // Every item placed in the workbench, by id, named, with its kind where that says more.
    CKzoModelDiagram* const pModel = Form().GetWorkbenchModel();
    ASSERT_EQ(pBench->childCount(), static_cast<int>(pModel->GetChildItemList().size())) << tree;
    // Starting at -1 lets an id of 0 pass. The comparison is strict, so a repeated id fails as
    // well as a wrong order: 3 after 3 is refused.
    int nPrevious = -1;
    for (int i = 0; i < pBench->childCount(); ++i) {
        // The node keeps its item's id in column 0 under Qt::UserRole + 1; the double-click test
        // reads the same role.
        const int nId = pBench->child(i)->data(0, Qt::UserRole + 1).toInt();
        EXPECT_LT(nPrevious, nId) << tree;
        nPrevious = nId;
        CKzoItemObject* const pObject = pModel->GetItemObject(nId);
        ASSERT_NE(pObject, nullptr);
        EXPECT_TRUE(pBench->child(i)->text(0).startsWith(QString::fromStdWString(pObject->GetItem()->GetName()))) << tree;
    }
    // The procedure's state holds its own steps under it, shown open.
    int nNested = 0;
    for (int i = 0; i < Scan()->childCount(); ++i) {
        nNested += Scan()->child(i)->childCount();
        if (Scan()->child(i)->childCount() > 0) {
            EXPECT_TRUE(Scan()->child(i)->isExpanded());
        }
    }
    // Without at least one nested step the loop above would have checked no expansion at all.
    EXPECT_GT(nNested, 0) << tree;

    // Looked at as a person does: the panel beside the tabs, readable.
    QDockWidget* const pDock = Form().Dock(QStringLiteral("Explorer"));
    ASSERT_NE(pDock, nullptr);
    EXPECT_TRUE(pDock->isVisible());
    EXPECT_GE(pDock->width(), 200);
    SaveTestShot(Form(), "explorer-main-form");
}

TEST_F(ExplorerPanel, AnItemPastedInTheEditorAppearsAndGoesAgainWhenDeleted)
{
    ProcSpaceForm* const pForm = ScanForm();
    ASSERT_NE(pForm, nullptr);
    // The deletion further down goes through the main form, not this editor, so the editor has to
    // be the selected one.
    Form().OnProcedureChosen(0);
    ASSERT_EQ(Form().SelectedEditor(), pForm);
    CKzoItemObject* pCopied = nullptr;
    // There is no break, so the last matching block wins. States are passed over because they
    // bring steps of their own; a plain item should add exactly one node.
    for (CTTreeNode* pNode = pForm->GetModelDiagram()->GetBlockLayer().GetFirstChild(); pNode != nullptr; pNode = pNode->GetNextSibling())
        if (auto* const pObject = dynamic_cast<CKzoItemObject*>(pNode); pObject != nullptr && dynamic_cast<CKzoStateItemObject*>(pObject) == nullptr)
            pCopied = pObject;
    ASSERT_NE(pCopied, nullptr);
    const QString name = QString::fromStdWString(pCopied->GetItem()->GetName());
    const int nBefore = CountStartingWith(*Scan(), name);
    const int nTopBefore = Scan()->childCount();

    CTDSelectionTool* const pSelection = pForm->GetCanvas()->GetSelectionTool();
    // Cleared first, so that the copy holds the chosen item and nothing selected earlier.
    pSelection->DeselectAll(1);
    pSelection->AddObjectSelection(pCopied, 1);
    ASSERT_TRUE(pForm->Paste(pForm->Copy()));
    ASSERT_TRUE(RunUntilTreeShows([&] { return Scan() != nullptr && Scan()->childCount() == nTopBefore + 1; }))
        << TreeText(Tree());
    EXPECT_EQ(CountStartingWith(*Scan(), name), nBefore + 1) << TreeText(Tree());

    // The pasted copy is the selection; deleting it takes its node away.
    Form().OnDelete();
    ASSERT_TRUE(RunUntilTreeShows([&] { return Scan() != nullptr && Scan()->childCount() == nTopBefore; }))
        << TreeText(Tree());
    EXPECT_EQ(CountStartingWith(*Scan(), name), nBefore);
}

TEST_F(ExplorerPanel, ARenamedProcedureIsRenamedInTheTreeAndAClosedNodeStaysClosed)
{
    // Closed before the rename, so the tree's update has a closed node to preserve.
    Bench()->setExpanded(false);
    ProcSpaceForm* const pForm = ScanForm();
    // The title is set before the notice goes out, so whoever reads it on the notice finds the new
    // one.
    pForm->GetModelDiagram()->SetTitle(L"Line");
    pForm->NotifyProcedureChanged(2);
    ASSERT_TRUE(RunUntilTreeShows([&] { return TopNode(Tree(), QStringLiteral("Line")) != nullptr; })) << TreeText(Tree());
    // No node under the old name: the procedure's node was renamed, not joined by a second one.
    EXPECT_EQ(Scan(), nullptr);
    EXPECT_TRUE(TopNode(Tree(), QStringLiteral("Line"))->isExpanded());
    EXPECT_GT(TopNode(Tree(), QStringLiteral("Line"))->childCount(), 0);
    EXPECT_FALSE(Bench()->isExpanded());
}

TEST_F(ExplorerPanel, ADoubleClickOnAnItemBringsItsFormForwardWithTheItemSelected)
{
    // The workbench in front first.
    auto* const pBenchWindow = qobject_cast<QMdiSubWindow*>(Form().Workbench()->parentWidget());
    ASSERT_NE(pBenchWindow, nullptr);
    // With the procedure's form already in front, the double-click could do nothing and the test
    // would still pass.
    Form().DocumentArea()->setActiveSubWindow(pBenchWindow);
    ASSERT_EQ(Form().SelectedForm(), Form().Workbench());

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form()));
    QTreeWidgetItem* const pNode = Scan()->child(0);
    ASSERT_NE(pNode, nullptr);
    // visualItemRect() is empty for a row out of view, and its coordinates are the viewport's,
    // which is why the clicks go to the viewport and not to the tree.
    Tree().scrollToItem(pNode);
    const QRect rect = Tree().visualItemRect(pNode);
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());

    ProcSpaceForm* const pForm = ScanForm();
    EXPECT_EQ(Form().SelectedForm(), pForm);
    const CTDObject* const pSelected = pForm->GetCanvas()->GetSelectionTool()->GetSelectedObject();
    const auto* const pObject = dynamic_cast<const CKzoItemObject*>(pSelected);
    // The cast gives null both for no selection and for a selected object that is no item, so this
    // one check covers both.
    ASSERT_NE(pObject, nullptr);
    EXPECT_EQ(pObject->GetItem()->GetId(), pNode->data(0, Qt::UserRole + 1).toInt());
}

}  // namespace explorer_panel_test
}  // namespace App
